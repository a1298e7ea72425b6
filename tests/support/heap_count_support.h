// Measuring helper: counts the bytes the process holds, on the heap and in
// the platform's large blocks, and the most it held at once since a mark.
// Include it in one source of a program only: it defines the malloc family
// over glibc's own entry points, which every allocation of the process goes
// through (under the address sanitizer, whose allocator takes malloc's
// place, it installs the sanitizer's hooks instead). Heap bytes count as
// malloc_usable_size gives them (the sanitizer: as asked for).
#pragma once

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "platform/Platform_Memory.h"

namespace heap_count {

inline std::atomic<size_t> held{0};
inline std::atomic<size_t> most{0};

inline void Added(size_t bytes) {
  const size_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  size_t seen = most.load(std::memory_order_relaxed);
  while (now > seen && !most.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}
inline void Removed(size_t bytes) { held.fetch_sub(bytes, std::memory_order_relaxed); }

inline void LargeBlocksChanged(std::ptrdiff_t change) {
  if (change >= 0) {
    Added(static_cast<size_t>(change));
  } else {
    Removed(static_cast<size_t>(-change));
  }
}

// The bytes held now.
inline size_t Held() { return held.load(std::memory_order_relaxed); }
// Starts counting the most held from what is held now.
inline void MarkPeak() { most.store(Held(), std::memory_order_relaxed); }
// The most held at once since the mark.
inline size_t Peak() { return most.load(std::memory_order_relaxed); }

}  // namespace heap_count

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer's allocator interface (not every compiler ships its header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}

namespace heap_count {
inline void MallocHook(const volatile void*, size_t size) { Added(size); }
inline void FreeHook(const volatile void* block) {
  if (block != nullptr) Removed(__sanitizer_get_allocated_size(block));
}
[[maybe_unused]] static const bool installed = [] {
  __sanitizer_install_malloc_and_free_hooks(&MallocHook, &FreeHook);
  platform::SetLargeBlockListener(&LargeBlocksChanged);
  return true;
}();
}  // namespace heap_count

#else

extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* block);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace heap_count {
inline void* Counted(void* block) {
  if (block != nullptr) Added(malloc_usable_size(block));
  return block;
}
inline void Uncounted(void* block) {
  if (block != nullptr) Removed(malloc_usable_size(block));
}
[[maybe_unused]] static const bool installed = [] {
  platform::SetLargeBlockListener(&LargeBlocksChanged);
  return true;
}();
}  // namespace heap_count

extern "C" {
void* malloc(size_t size) { return heap_count::Counted(__libc_malloc(size)); }
void free(void* block) {
  heap_count::Uncounted(block);
  __libc_free(block);
}
void* calloc(size_t count, size_t size) { return heap_count::Counted(__libc_calloc(count, size)); }
void* realloc(void* block, size_t size) {
  const size_t before = block != nullptr ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  if (moved != nullptr || size == 0) heap_count::Removed(before);
  return heap_count::Counted(moved);
}
void* memalign(size_t alignment, size_t size) {
  return heap_count::Counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
void* valloc(size_t size) { return heap_count::Counted(__libc_valloc(size)); }
void* pvalloc(size_t size) { return heap_count::Counted(__libc_pvalloc(size)); }
}

#endif

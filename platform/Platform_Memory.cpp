// Large blocks: anonymous mappings aligned to a huge page and advised to be
// backed by huge pages.
#include "platform/Platform_Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace platform {
namespace {

constexpr size_t kHugePage = kHugePageBytes;
constexpr size_t kPage = 4096;

std::atomic<size_t> held{0};
std::atomic<LargeBlockListener> listener{nullptr};

// The leak checker looks for pointers to the heap in the mappings it is
// told of only.
void TellLeakChecker(void* block, size_t size, bool mapped) {
#if defined(__SANITIZE_ADDRESS__)
  if (mapped) {
    __lsan_register_root_region(block, size);
  } else {
    __lsan_unregister_root_region(block, size);
  }
#else
  static_cast<void>(block);
  static_cast<void>(size);
  static_cast<void>(mapped);
#endif
}

void Changed(std::ptrdiff_t change) {
  held.fetch_add(static_cast<size_t>(change), std::memory_order_relaxed);
  if (LargeBlockListener tell = listener.load(std::memory_order_relaxed)) tell(change);
}

}  // namespace

void KeepLargeBuffersOnHeap() {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void GrowHeapInHugePages(size_t bytes) {
  static bool grown = false;
  if (grown) return;
  grown = true;
  KeepLargeBuffersOnHeap();
  // Taken from the top of the heap and given back at once: the span stays
  // the heap's, untouched until the allocations after it write to it.
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t from = (start + kHugePage - 1) / kHugePage * kHugePage;
  const uintptr_t to = (start + bytes) / kHugePage * kHugePage;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  std::free(block);
}

size_t LargeBlockBytes(size_t bytes) {
  if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
  return (bytes + kPage - 1) / kPage * kPage;
}

void* TakeLargeBlock(size_t bytes) {
  const size_t size = LargeBlockBytes(bytes);
  // Mapped a huge page longer, then cut to the aligned part.
  void* mapped =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto from = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t start = (from + kHugePage - 1) / kHugePage * kHugePage;
  if (start > from) munmap(mapped, start - from);
  const uintptr_t tail = from + size + kHugePage - (start + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(start + size), tail);
  void* block = reinterpret_cast<void*>(start);
  // Advice only: where huge pages are not offered, small ones serve.
  if (size >= kHugePage) madvise(block, size / kHugePage * kHugePage, MADV_HUGEPAGE);
  TellLeakChecker(block, size, true);
  Changed(static_cast<std::ptrdiff_t>(size));
  return block;
}

void GiveLargeBlock(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  const size_t size = LargeBlockBytes(bytes);
  TellLeakChecker(block, size, false);
  munmap(block, size);
  Changed(-static_cast<std::ptrdiff_t>(size));
}

namespace {

// The huge blocks given back, linked through their first bytes.
constexpr size_t kMostWaiting = 2;
struct Waiting {
  Waiting* next;
};
std::mutex waiting_lock;
Waiting* waiting = nullptr;
size_t waiting_count = 0;

}  // namespace

void* TakeHugeBlock() {
  {
    std::lock_guard<std::mutex> hold(waiting_lock);
    if (waiting != nullptr) {
      --waiting_count;
      return std::exchange(waiting, waiting->next);
    }
  }
  return TakeLargeBlock(kHugePage);
}

void GiveHugeBlock(void* block) noexcept {
  if (block == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(waiting_lock);
    if (waiting_count < kMostWaiting) {
      waiting = new (block) Waiting{waiting};
      ++waiting_count;
      return;
    }
  }
  GiveLargeBlock(block, kHugePage);
}

void ReleaseWaitingHugeBlocks() noexcept {
  Waiting* list;
  {
    std::lock_guard<std::mutex> hold(waiting_lock);
    list = std::exchange(waiting, nullptr);
    waiting_count = 0;
  }
  while (list != nullptr) GiveLargeBlock(std::exchange(list, list->next), kHugePage);
}

size_t LargeBlocksHeld() { return held.load(std::memory_order_relaxed); }

void SetLargeBlockListener(LargeBlockListener listener_function) {
  listener.store(listener_function, std::memory_order_relaxed);
}

}  // namespace platform

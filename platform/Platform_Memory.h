// Large blocks of memory: mapped whole from the system in huge pages where
// it offers them. Fresh memory costs a fault per page when first written,
// and a small page's fault costs about as much as a huge page's on many
// machines (virtual ones above all).
#pragma once

#include <cstddef>
#include <new>

namespace platform {

// The huge page large blocks are aligned to.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// The bytes a large block of at least `bytes` holds: a whole number of
// (small) pages.
size_t LargeBlockBytes(size_t bytes);
// A large block of LargeBlockBytes(bytes), aligned to a huge page, the
// whole huge pages in it advised to be huge; throws std::bad_alloc when
// there is no memory.
void* TakeLargeBlock(size_t bytes);
// Gives back a block from TakeLargeBlock with the `bytes` it was taken for.
void GiveLargeBlock(void* block, size_t bytes) noexcept;

// A huge block: a large block of one huge page. Those given back wait for
// the next taker, a few at most, so that memory let go of in one part of a
// long task serves the next part without being mapped afresh.
void* TakeHugeBlock();
void GiveHugeBlock(void* block) noexcept;
// Unmaps the huge blocks waiting, at the end of such a task.
void ReleaseWaitingHugeBlocks() noexcept;

// Blocks up to 64 MB come from the heap and stay there when freed, up to
// 256 MB of them: Mesa's software pipeline allocates and frees frame-sized
// buffers on every draw, and memory kept spares a fault per page each time.
void KeepLargeBuffersOnHeap();
// Grows the heap by `bytes` ahead of its use (with the heap kept as above),
// that span advised to be backed by huge pages: what a process allocates
// first (a GL driver's compiler, textures and buffers at its start) then
// takes a fault per huge page, not one per page. Once a process; the rest
// of the heap grows as before.
void GrowHeapInHugePages(size_t bytes);

// Large blocks are not the heap's, so the heap's counts miss them: the
// bytes they hold now (the huge blocks waiting included), and a function
// told of every change of that (for counting the most memory held at
// once), or none.
size_t LargeBlocksHeld();
using LargeBlockListener = void (*)(std::ptrdiff_t change);
void SetLargeBlockListener(LargeBlockListener listener);

// An allocator for containers that may grow large and are written from end
// to end once they are: arrays of a huge page or more are large blocks.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() noexcept = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    return static_cast<T*>(bytes >= kHugePageBytes ? TakeLargeBlock(bytes) : ::operator new(bytes));
  }
  void deallocate(T* block, size_t count) noexcept {
    if (count * sizeof(T) >= kHugePageBytes) {
      GiveLargeBlock(block, count * sizeof(T));
    } else {
      ::operator delete(block);
    }
  }
  friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) noexcept {
    return true;
  }
};

}  // namespace platform

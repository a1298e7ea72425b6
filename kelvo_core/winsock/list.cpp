// CList storage and entry operations.
#include "kelvo_core/winsock/list.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps untyped pointers packed in one heap array, where positions below count are live and
// capacity is the room allocated. The pointees are not owned: removing, clearing or destroying the
// list frees only the array, and a stored null counts as an entry like any other.
constexpr int kGrowth = 5;

void** Allocate(int n) {
  return static_cast<void**>(std::calloc(static_cast<std::size_t>(n), sizeof(void*)));
}

}  // namespace

CList::CList() : CList(kGrowth) {}

CList::CList(int n) : capacity(n < 1 ? 1 : n), count(0) {
  items = Allocate(capacity);
  if (items == nullptr) capacity = 0;
}

CList::~CList() { std::free(items); }

int CList::Add(void* pointer) {
  if (count == capacity) {
    const int grown = capacity + kGrowth;
    auto* bigger =
        static_cast<void**>(std::realloc(items, static_cast<std::size_t>(grown) * sizeof(void*)));
    // A failed realloc leaves the old array intact, so the unchanged count is the caller's only
    // sign that nothing was added.
    if (bigger == nullptr) return count;
    items = bigger;
    capacity = grown;
  }
  items[count++] = pointer;
  return count;
}

void CList::Remove(void* pointer) {
  for (int i = 0; i < count; ++i) {
    if (items[i] == pointer) {
      Remove(i);
      return;
    }
  }
}

void CList::Remove(int position) {
  if (position < 0 || position >= count) return;
  if (count == 1) {
    Clear();
    return;
  }
  std::memmove(items + position, items + position + 1,
               static_cast<std::size_t>(count - position - 1) * sizeof(void*));
  --count;
}

void CList::set(int position, void* pointer) {
  if (position >= 0 && position < count) items[position] = pointer;
}

void CList::Clear() {
  void** fresh = Allocate(kGrowth);
  // The old array goes only once its replacement exists; if allocation fails, the list keeps its
  // storage and merely drops count to 0.
  if (fresh != nullptr) {
    std::free(items);
    items = fresh;
    capacity = kGrowth;
  }
  count = 0;
}

void* CList::find(void* pointer) const {
  for (int i = 0; i < count; ++i) {
    if (items[i] == pointer) return pointer;
  }
  return nullptr;
}

void* CList::item(int position) const {
  if (position < 0 || position >= count) return nullptr;
  return items[position];
}

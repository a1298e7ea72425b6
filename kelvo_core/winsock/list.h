// CList: a growable array of untyped pointers. The network library keeps its
// handle tables in three of them; an entry may be null (a freed handle).
#pragma once

#include <cstdint>

class CList {
 public:
  CList();
  explicit CList(int n);
  ~CList();
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  // Appends the pointer, growing by 5 entries when full; returns the count.
  int Add(void* pointer);
  void Remove(void* pointer);
  void Remove(int position);
  void set(int position, void* pointer);
  void Clear();
  void* find(void* pointer) const;
  void* item(int position) const;
  void* operator[](int position) const { return item(position); }

  void** items;
  std::int32_t capacity;
  std::int32_t count;
};

// A regular file mapped read-only into memory, so that a reader of the whole
// file (the game file) gets its bytes without copying them into memory of its
// own.
//
// A mapped file that shrinks while it is mapped would make a read of a page
// past its new end fault (SIGBUS). A handler of that signal puts a page of
// zeros in the place of such a page and marks the mapping damaged, so the
// reader goes on and learns afterwards that what it read is not the file;
// faults outside the mappings go on as they would without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the file at path (links followed), after unmapping what was mapped.
  // False, mapping nothing, for anything but a non-empty regular file (a
  // folder, FIFO or device is never opened for reading), or when it cannot be
  // opened or mapped; the caller may then read it the ordinary way.
  bool Open(const std::string& path);
  void Close();

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // Whether a page of the mapping was lost (the file shrank under it) since it
  // was opened: such pages read as zeros.
  bool Damaged() const;

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t length_ = 0;  // of the mapping, in whole pages
  int slot_ = -1;      // in the table the fault handler looks through
};

}  // namespace platform

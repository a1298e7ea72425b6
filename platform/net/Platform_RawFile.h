// Raw file handles for the network library's file helpers: open-always,
// positioned reads and writes, offsets and sizes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::net {

using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

enum class FileAccess { Read, Write, ReadWrite };

// Opens the file, creating it when missing (also for reading).
FileHandle OpenFile(const char* path, FileAccess access);
// Opens an existing regular file for reading only; nothing is created.
FileHandle OpenFileForReading(const char* path);
// Creates the file, or empties it when it exists, for writing.
FileHandle CreateFileForWriting(const char* path);
bool CloseFile(FileHandle f);
// Byte counts transferred at the current offset; 0 on failure.
std::size_t WriteFile(FileHandle f, const void* data, std::size_t n);
std::size_t ReadFile(FileHandle f, void* data, std::size_t n);
// Offsets from the start of the file; -1 on failure.
std::int64_t FileOffset(FileHandle f);
std::int64_t SetFileOffset(FileHandle f, std::int64_t offset);
std::int64_t FileSize(FileHandle f);

}  // namespace platform::net

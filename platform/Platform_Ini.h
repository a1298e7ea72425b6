// INI files with the semantics of Windows' private-profile functions.
//
// "[section]" lines open sections; "key=value" lines inside them hold values;
// lines starting with ";" are comments. Section and key names compare without
// regard to case and are trimmed of blanks, as are values; a value enclosed
// in one pair of double or single quotes loses them when read. When a
// section or a key appears twice, the first one is the one read, written and
// deleted. A section without keys counts as absent.
//
// Every read sees the file as it is now (it is re-read when it changed);
// every write reaches the file at once, changes only the lines it concerns
// and keeps every other byte, and replaces the file atomically (temporary
// file and rename, under a lock shared by our processes).
//
// A file that is not a regular file (a FIFO, a device, a link to one) or is
// larger than kMaxIniFileBytes reads as empty and is never written: a write
// would destroy it or lose the part that could not be read.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Far beyond what games keep in INI files, and a bound on the line model's memory.
constexpr size_t kMaxIniFileBytes = size_t{1} << 20;

class IniFile {
 public:
  // The file at this native path; it need not exist yet.
  explicit IniFile(std::string path);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::string& Path() const { return path_; }

  std::optional<std::string> Read(std::string_view section, std::string_view key);
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value);
  bool KeyExists(std::string_view section, std::string_view key);
  bool SectionExists(std::string_view section);
  std::vector<std::string> KeyNames(std::string_view section);
  std::vector<std::string> SectionNames();

  // Replaces the key's value, adds the key at the end of its section, or adds
  // the section at the end of the file. Line breaks in the names or the value
  // end them, so a value can never add lines of its own. False when the file
  // cannot be read or written, or would grow beyond the cap.
  bool Write(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

  struct Contents;

 private:
  // Brings the contents up to date; false when the file is there but cannot be read.
  bool Refresh();
  bool Commit();

  std::string path_;
  std::unique_ptr<Contents> contents_;
};

}  // namespace platform

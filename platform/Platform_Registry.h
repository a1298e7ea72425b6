// The registry: a typed key/value store with Windows' naming rules, kept in
// one file per user.
//
// Keys sit under one of four roots and are paths of components split by "\"
// only ("/" is an ordinary character of a name). Key and value names compare
// without regard to case (Windows-1252 letters) and keep the case they were
// created with. A key may be empty; creating a key creates its parents.
//
// Every operation re-reads the file when another process changed it; every
// change takes an exclusive lock on "<file>.lock", re-reads, edits, writes a
// temporary file beside the store and renames it over the store, so readers
// never see a half-written file and two processes never lose each other's
// writes. A store that cannot be parsed, or is larger than
// kMaxRegistryStoreBytes, reads as empty and is set aside as "<file>.corrupt"
// by the next write. A store that is not a regular file (a FIFO, a device, a
// link to one) reads as empty and is never written.
//
// Names keep to the Windows registry's own limits; a longer or deeper name is
// refused by every change and makes a store that holds it corrupt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr size_t kMaxRegistryKeyNameLength = 255;      // characters of one key path component
constexpr size_t kMaxRegistryKeyDepth = 512;           // components below the root
constexpr size_t kMaxRegistryValueNameLength = 16383;  // characters of a value name
// Far beyond what games keep in the registry; a store is read whole.
constexpr size_t kMaxRegistryStoreBytes = size_t{16} << 20;

enum class RegistryRoot : int { ClassesRoot, CurrentUser, LocalMachine, Users };

// The value types games use, numbered as Windows numbers them.
enum class RegistryType : uint32_t { String = 1, ExpandString = 2, Binary = 3, Dword = 4 };

struct RegistryValue {
  RegistryType type = RegistryType::String;
  std::string data;  // raw bytes: the text of a string, 4 little-endian bytes of a DWORD

  static RegistryValue FromString(std::string_view text);
  static RegistryValue FromDouble(double value);  // 8-byte binary holding the IEEE double
  static RegistryValue FromDword(uint32_t value);
};

class RegistryStore {
 public:
  // A store kept in the given file (created on the first write).
  explicit RegistryStore(std::string file);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The current user's store: $KELVO_REGISTRY_FILE when set, else
  // $XDG_CONFIG_HOME/kelvo/registry (XDG_CONFIG_HOME defaulting to ~/.config).
  // The environment is read on each call; a reference stays valid until the
  // variables change.
  static RegistryStore& User();
  static std::string DefaultFile();

  const std::string& File() const { return file_; }

  bool KeyExists(RegistryRoot root, std::string_view key);
  // Creates the key and its missing parents; true when it exists afterwards.
  // Changes fail when the names are beyond the limits or the store would
  // grow beyond its cap.
  bool CreateKey(RegistryRoot root, std::string_view key);
  bool DeleteKey(RegistryRoot root, std::string_view key);  // with its subkeys

  bool ValueExists(RegistryRoot root, std::string_view key, std::string_view name);
  std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view key,
                                         std::string_view name);
  // Creates the key when missing; replaces a value of the same name whatever its type.
  bool WriteValue(RegistryRoot root, std::string_view key, std::string_view name,
                  const RegistryValue& value);
  // Several values of one key in one change, written in the order given (the
  // file is locked, read and replaced once); nothing is written when one name
  // is beyond the limits.
  struct NamedValue {
    std::string name;
    RegistryValue value;
  };
  bool WriteValues(RegistryRoot root, std::string_view key, const std::vector<NamedValue>& values);
  bool DeleteValue(RegistryRoot root, std::string_view key, std::string_view name);

  // Typed reads: nothing when the key or value is missing or of another type.
  std::optional<std::string> ReadString(RegistryRoot root, std::string_view key,
                                        std::string_view name);  // String or ExpandString
  std::optional<double> ReadDouble(RegistryRoot root, std::string_view key,
                                   std::string_view name);  // 8-byte Binary
  std::optional<uint32_t> ReadDword(RegistryRoot root, std::string_view key, std::string_view name);

  // Names of the values and of the direct subkeys of a key, in creation order.
  std::vector<std::string> ValueNames(RegistryRoot root, std::string_view key);
  std::vector<std::string> SubkeyNames(RegistryRoot root, std::string_view key);

  struct Contents;

 private:
  // Brings contents_ up to date with the file; called under a lock.
  void Refresh();
  bool Commit();

  std::string file_;
  std::unique_ptr<Contents> contents_;
};

// The root's Windows name ("HKEY_CURRENT_USER").
std::string_view RegistryRootName(RegistryRoot root);

}  // namespace platform

// The registry store: parsing, printing and the locked, atomic file updates.
#include "platform/Platform_Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Platform_Path.h"
#include "platform/Platform_RegularFile.h"

namespace platform {

namespace {

// Keeps a tree of registry keys and typed values in one text file that several processes may
// share. Reads take the store's mutex and call Refresh, which loads the file again when it has
// changed, then look the key up in Contents. Changes also hold a FileLock from Refresh through the
// edit to Commit, so no other writer's work is lost between reading and writing. Parse and Print
// are the two directions of the text form and must change together. Names are compared without
// regard to case but stored as spelled.
constexpr std::string_view kHeader = "KELVO REGISTRY 1";

// Indexed by the number of a RegistryRoot, both when printing and when parsing, so the order here
// must follow the enum's values.
constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                           "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

struct StoredValue {
  std::string name;
  RegistryValue value;
};

// Also the answer of a failed lookup and, in Remove, the mark of a dropped key.
constexpr size_t kNoParent = static_cast<size_t>(-1);

// One key: its own name under its parent, so a deep key costs one entry per
// level rather than a copy of its whole path at every level.
struct StoredKey {
  // Held by every key, not just the root entries, so AppendPath can print the root name without
  // looking at the top of the chain.
  RegistryRoot root;
  size_t parent = kNoParent;  // position of the parent key; none for a root
  std::string name;           // the key's own component; empty for a root
  std::vector<StoredValue> values;
};

// Key path components: "\" separates, empty components (a leading "\", "\\") vanish.
std::vector<std::string> SplitKey(std::string_view key) {
  // "\A\\B\" gives A and B. An empty key gives an empty list, which the callers take as the root
  // itself.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) parts.emplace_back(key.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The index and Parse's check for repeated names compare this form, while value lookups use
// EqualsIgnoreCase1252; both must agree on which names are equal.
std::string Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ToLower1252(static_cast<unsigned char>(c)));
  return out;
}

// Guards the array index into kRootNames, since an enum variable can hold a number outside its
// named values.
bool ValidRoot(RegistryRoot root) {
  int r = static_cast<int>(root);
  return r >= 0 && r < 4;
}

// The depth does not count the root. Parse applies the same limits as the writing calls, so a key
// that was accepted for writing is also accepted when the file is read back.
bool KeyWithinLimits(const std::vector<std::string>& path) {
  if (path.size() > kMaxRegistryKeyDepth) return false;
  for (const std::string& part : path)
    if (part.size() > kMaxRegistryKeyNameLength) return false;
  return true;
}

bool ValueNameWithinLimits(std::string_view name) {
  return name.size() <= kMaxRegistryValueNameLength;
}

// --- text form -------------------------------------------------------------

const char kHex[] = "0123456789abcdef";

// Upper case digits are read too, although printing uses lower case only.
int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Key components: '%', '\', ']' and control bytes become %HH; other bytes stay raw.
void AppendComponent(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    // A name "50%" is written as 50%25, because '%' is byte 0x25. Escaping control bytes keeps a
    // line break in a name from splitting the key line.
    if (c < 0x20 || c == 0x7f || c == '%' || c == '\\' || c == ']') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

bool ParseComponent(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      // Two digits must follow the '%': "a%41" gives aA, while "a%4" is refused.
      if (i + 2 >= text.size()) return false;
      int hi = HexDigit(static_cast<unsigned char>(text[i + 1]));
      int lo = HexDigit(static_cast<unsigned char>(text[i + 2]));
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return true;
}

// Quoted text: '"' and '\' escaped with '\', control bytes as \xHH.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  // The bytes are taken as unsigned, so those from 0x80 up are not mistaken for control bytes and
  // stay raw. A line break becomes \x0a, which keeps the value on one line, as Parse needs.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Reads a quoted text at pos; pos ends after the closing quote.
bool ParseQuoted(std::string_view line, size_t& pos, std::string& out) {
  out.clear();
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= line.size()) return false;
    char e = line[pos++];
    if (e == '"' || e == '\\') {
      out += e;
    } else if (e == 'x') {
      // Both digits must lie within the line; what follows them is left to the next turn.
      if (pos + 2 > line.size()) return false;
      int hi = HexDigit(static_cast<unsigned char>(line[pos]));
      int lo = HexDigit(static_cast<unsigned char>(line[pos + 1]));
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      pos += 2;
    } else {
      return false;
    }
  }
  // The text ended before a closing quote, as in a line that was cut off.
  return false;
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

// The inverse of AppendHexBytes: "01,ff" gives two bytes and an empty text gives none. A comma
// must be followed by another byte, so "01," is refused.
bool ParseHexBytes(std::string_view text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  size_t pos = 0;
  while (true) {
    if (pos + 2 > text.size()) return false;
    int hi = HexDigit(static_cast<unsigned char>(text[pos]));
    int lo = HexDigit(static_cast<unsigned char>(text[pos + 1]));
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    pos += 2;
    if (pos == text.size()) return true;
    if (text[pos] != ',') return false;
    ++pos;
  }
}

// Creates every missing folder of the file's parent, private to the user.
void CreateParentFolders(const std::string& file) {
  // The search starts at 1 to skip a leading '/': "/a/b/f" creates /a, then /a/b. Results of mkdir
  // are ignored because the folders usually exist; a real failure shows when the lock file cannot
  // be opened.
  for (size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1)) {
    ::mkdir(file.substr(0, pos).c_str(), 0700);
  }
}

// Keeps other processes from changing the store while it lives. The lock sits on a file of its own
// because Commit may rename or replace the store, and a lock taken on the old file would not stop
// a writer opening the new one. It belongs to one open of the file, so a second FileLock on the
// same store inside a method that already holds one would wait forever.
class FileLock {
 public:
  explicit FileLock(const std::string& store) {
    CreateParentFolders(store);
    std::string lock = store + ".lock";
    // Only a regular file of our own is taken as the lock: never a link, a
    // FIFO or a device, which opening could block on or disturb.
    struct stat st {};
    if (::lstat(lock.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0600);
    if (fd_ < 0) return;
    // Checked again on the opened file, since the path may have come to name something else after
    // lstat.
    bool ok = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    while (ok && ::flock(fd_, LOCK_EX) != 0) ok = errno == EINTR;
    if (!ok) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  // Must be asked before any change; the constructor reports failure in no other way.
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

// The parsed store as a flat list. Positions in keys serve as identities: parents, index entries
// and Parse's current key all refer to them, so keys may only be appended or taken out through
// Remove, which renumbers them.
struct RegistryStore::Contents {
  // In creation order, so a key always comes after its parent.
  std::vector<StoredKey> keys;
  // (parent position + 1, or 0 for a root; folded name, or the root's digit) -> position
  std::map<std::pair<size_t, std::string>, size_t> index;
  // Identity of the file the contents came from; a change means another writer.
  platform::FileIdentity identity;
  // Also set when the file is too large or cannot be read. The keys are then empty, and the next
  // Commit moves the old file aside.
  bool corrupt = false;  // the file exists but could not be parsed
  // Keeps threads of this process apart; FileLock does the same between processes.
  std::recursive_mutex mutex;

  // Leaves identity and corrupt alone, as they describe the file and not the keys.
  void Clear() {
    keys.clear();
    index.clear();
  }

  static std::pair<size_t, std::string> RootEntry(RegistryRoot root) {
    return {0, std::string(1, static_cast<char>('0' + static_cast<int>(root)))};
  }

  static std::pair<size_t, std::string> ChildEntry(size_t parent, std::string_view name) {
    // Adding 1 keeps children apart from the roots, which use 0: the children of the key at
    // position 0 are filed under 1.
    return {parent + 1, Fold(name)};
  }

  std::pair<size_t, std::string> EntryOf(size_t position) const {
    const StoredKey& key = keys[position];
    return key.parent == kNoParent ? RootEntry(key.root) : ChildEntry(key.parent, key.name);
  }

  void Reindex() {
    index.clear();
    // The positions in the index are stale once keys have moved, so all entries are built anew.
    for (size_t i = 0; i < keys.size(); ++i) index[EntryOf(i)] = i;
  }

  size_t Lookup(const std::pair<size_t, std::string>& entry) const {
    auto it = index.find(entry);
    return it == index.end() ? kNoParent : it->second;
  }

  // Position of the key, or kNoParent when it does not exist.
  size_t Find(RegistryRoot root, const std::vector<std::string>& path) const {
    size_t at = Lookup(RootEntry(root));
    // Goes down one level per turn and must stop at the first key not found: kNoParent + 1 wraps
    // to 0, the group of the roots, where a component "1" would match the root numbered 1.
    for (size_t i = 0; i < path.size() && at != kNoParent; ++i)
      at = Lookup(ChildEntry(at, path[i]));
    return at;
  }

  StoredKey* FindKey(RegistryRoot root, const std::vector<std::string>& path) {
    size_t at = Find(root, path);
    // The pointer lasts only until keys are added, removed or read again.
    return at == kNoParent ? nullptr : &keys[at];
  }

  // The parent must already be in the list, which keeps parents ahead of children. Duplicates are
  // not checked here; Create looks first.
  size_t Add(StoredKey key) {
    keys.push_back(std::move(key));
    size_t at = keys.size() - 1;
    index[EntryOf(at)] = at;
    return at;
  }

  // Creates the key and its parents; true when something was added. The path
  // must be within the limits.
  bool Create(RegistryRoot root, const std::vector<std::string>& path, size_t* position = nullptr) {
    bool added = false;
    size_t at = Lookup(RootEntry(root));
    if (at == kNoParent) {
      at = Add(StoredKey{root, kNoParent, {}, {}});
      added = true;
    }
    // With A present, A\B\C adds B and then C. Keys that exist keep the spelling they were created
    // with.
    for (const std::string& part : path) {
      size_t child = Lookup(ChildEntry(at, part));
      if (child == kNoParent) {
        child = Add(StoredKey{root, at, part, {}});
        added = true;
      }
      at = child;
    }
    if (position) *position = at;
    return added;
  }

  // Removes the key at position with every key below it.
  void Remove(size_t position) {
    // Maps each old position to its new one, or to kNoParent when dropped. With root 0, A 1, A\B 2
    // and C 3, removing 1 drops A, then B because its parent was dropped; C moves to 2 and its
    // parent stays 0.
    std::vector<size_t> moved(keys.size(), kNoParent);
    size_t kept = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      // Parents come first, so a removed parent is known before its children.
      bool removed = i == position || (keys[i].parent != kNoParent && keys[i].parent >= position &&
                                       moved[keys[i].parent] == kNoParent);
      if (removed) continue;
      moved[i] = kept;
      // The parent has its new position by now, since it was visited earlier.
      if (keys[i].parent != kNoParent) keys[i].parent = moved[keys[i].parent];
      // Skipped when the place is the same, because moving a key onto itself could lose its name
      // and values.
      if (kept != i) keys[kept] = std::move(keys[i]);
      ++kept;
    }
    keys.resize(kept);
    Reindex();
  }

  void AppendPath(std::string& out, size_t position) const {
    // Collected from the key upwards and printed in reverse; the root is left out, as its name
    // comes from kRootNames.
    std::vector<size_t> chain;
    for (size_t at = position; keys[at].parent != kNoParent; at = keys[at].parent)
      chain.push_back(at);
    out += kRootNames[static_cast<int>(keys[position].root)];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      out += '\\';
      AppendComponent(out, keys[*it].name);
    }
  }

  // A key without values that is followed at once by its first child needs
  // no line of its own: reading the child creates it in the same place.
  bool Implied(size_t position) const {
    // For a root, A and A\B created in that order without other values, only the line of A\B is
    // printed. An empty key without children keeps its line, or it would vanish at the next read.
    return keys[position].values.empty() && position + 1 < keys.size() &&
           keys[position + 1].parent == position;
  }

  std::string Print() const {
    std::string out(kHeader);
    out += '\n';
    // Printing in list order lets Parse create the keys in the same order again.
    for (size_t i = 0; i < keys.size(); ++i) {
      if (Implied(i)) continue;
      out += '[';
      AppendPath(out, i);
      out += "]\n";
      for (const StoredValue& v : keys[i].values) {
        AppendQuoted(out, v.name);
        out += '=';
        switch (v.value.type) {
          case RegistryType::String:
            out += "sz:";
            AppendQuoted(out, v.value.data);
            break;
          case RegistryType::ExpandString:
            out += "expand:";
            AppendQuoted(out, v.value.data);
            break;
          case RegistryType::Binary:
            out += "hex:";
            AppendHexBytes(out, v.value.data);
            break;
          // Types without a form of their own, Dword among them, are written with their number, so
          // a type this code does not know survives being read and written back.
          default:
            out += "hex(";
            out += std::to_string(static_cast<uint32_t>(v.value.type));
            out += "):";
            AppendHexBytes(out, v.value.data);
            break;
        }
        out += '\n';
      }
    }
    return out;
  }

  bool Parse(std::string_view text) {
    // Any malformed line fails the whole text and leaves the keys read so far, which Refresh then
    // clears. An empty text is a valid store without keys.
    Clear();
    size_t pos = 0;
    bool header = false;
    size_t current = kNoParent;
    // (key position, folded value name) -> position among the key's values
    std::map<std::pair<size_t, std::string>, size_t> seen;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      // The last line may lack its line break.
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      if (line.empty()) continue;
      if (!header) {
        if (line != kHeader) return false;
        header = true;
        continue;
      }
      if (line.front() == '[') {
        // A line that is just "[" fails here, so the size() - 2 below cannot wrap around.
        if (line.back() != ']') return false;
        std::vector<std::string> parts;
        std::string_view body = line.substr(1, line.size() - 2);
        size_t start = 0;
        while (start <= body.size()) {
          size_t sep = body.find('\\', start);
          // Split before the escapes are decoded, so a %5c stays part of its component. Empty
          // components are refused, which also rejects "[]" and guarantees that parts[0] exists.
          if (sep == std::string_view::npos) sep = body.size();
          std::string part;
          if (!ParseComponent(body.substr(start, sep - start), part) || part.empty()) return false;
          parts.push_back(std::move(part));
          start = sep + 1;
        }
        int root = -1;
        for (int r = 0; r < 4; ++r)
          if (parts[0] == kRootNames[r]) root = r;
        if (root < 0) return false;
        parts.erase(parts.begin());
        if (!KeyWithinLimits(parts)) return false;
        // A key listed twice is found again instead of added, and the values that follow join its
        // earlier ones.
        Create(static_cast<RegistryRoot>(root), parts, &current);
        continue;
      }
      // A value line before the first key line belongs to nothing.
      if (current == kNoParent) return false;
      size_t p = 0;
      StoredValue value;
      if (!ParseQuoted(line, p, value.name) || !ValueNameWithinLimits(value.name)) return false;
      if (p >= line.size() || line[p] != '=') return false;
      std::string_view rest = line.substr(p + 1);
      if (rest.starts_with("sz:") || rest.starts_with("expand:")) {
        value.value.type = rest[0] == 's' ? RegistryType::String : RegistryType::ExpandString;
        size_t q = rest.find(':') + 1;
        // The closing quote has to end the line; anything after it is refused.
        if (!ParseQuoted(rest, q, value.value.data) || q != rest.size()) return false;
      } else if (rest.starts_with("hex:")) {
        value.value.type = RegistryType::Binary;
        if (!ParseHexBytes(rest.substr(4), value.value.data)) return false;
      } else if (rest.starts_with("hex(")) {
        size_t close = rest.find("):");
        if (close == std::string_view::npos) return false;
        uint32_t type = 0;
        auto [ptr, ec] = std::from_chars(rest.data() + 4, rest.data() + close, type);
        // All characters up to the parenthesis must be digits of a number that fits 32 bits:
        // "hex(4x):" stops at the x and is refused.
        if (ec != std::errc() || ptr != rest.data() + close) return false;
        value.value.type = static_cast<RegistryType>(type);
        if (!ParseHexBytes(rest.substr(close + 2), value.value.data)) return false;
      } else {
        return false;
      }
      // A name given twice keeps its first place and its last value.
      std::vector<StoredValue>& values = keys[current].values;
      // values.size() is the place the value will take if its name is new to this key.
      auto [it, fresh] = seen.try_emplace({current, Fold(value.name)}, values.size());
      if (fresh) {
        values.push_back(std::move(value));
      } else {
        // The whole entry is replaced, so the later spelling of the name stays too, unlike in
        // WriteValues.
        values[it->second] = std::move(value);
      }
    }
    return true;
  }
};

RegistryValue RegistryValue::FromString(std::string_view text) {
  return RegistryValue{RegistryType::String, std::string(text)};
}

RegistryValue RegistryValue::FromDouble(double value) {
  // Holds the bytes of the double in the machine's own order; ReadDouble expects exactly this type
  // and size.
  RegistryValue v{RegistryType::Binary, std::string(sizeof value, '\0')};
  std::memcpy(v.data.data(), &value, sizeof value);
  return v;
}

RegistryValue RegistryValue::FromDword(uint32_t value) {
  RegistryValue v{RegistryType::Dword, std::string(4, '\0')};
  // Lowest byte first on any machine: 258 is 0x102 and gives 02 01 00 00.
  for (int i = 0; i < 4; ++i) v.data[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return v;
}

std::string_view RegistryRootName(RegistryRoot root) {
  return ValidRoot(root) ? kRootNames[static_cast<int>(root)] : std::string_view();
}

RegistryStore::RegistryStore(std::string file)
    : file_(std::move(file)), contents_(std::make_unique<Contents>()) {}

// Defined here because destroying the contents needs the full definition of Contents.
RegistryStore::~RegistryStore() = default;

std::string RegistryStore::DefaultFile() {
  const char* explicit_file = std::getenv("KELVO_REGISTRY_FILE");
  if (explicit_file && *explicit_file) return explicit_file;
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative path is ignored and HOME is used instead; with HOME unset or empty the file is
  // /tmp/.config/kelvo/registry.
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  return base + "/kelvo/registry";
}

RegistryStore& RegistryStore::User() {
  // Follows the environment, so a test that points it elsewhere gets its own store.
  static std::unique_ptr<RegistryStore> store;
  std::string file = DefaultFile();
  // A changed path destroys the earlier store, so references from former calls must not be kept
  // across a change of the environment.
  if (!store || store->File() != file) store = std::make_unique<RegistryStore>(file);
  return *store;
}

// The caller holds the mutex. Pointers and positions taken before the call may no longer be valid
// after it.
void RegistryStore::Refresh() {
  Contents& c = *contents_;
  std::string text;
  switch (RefreshRegularFile(file_, kMaxRegistryStoreBytes, c.identity, text)) {
    // The outcome of the last read still stands, including the corrupt flag.
    case FileRead::Unchanged:
      return;
    case FileRead::Read:
      c.corrupt = !c.Parse(text);
      break;
    case FileRead::Missing:
    case FileRead::NotRegular:
      // Nothing to keep; a store that is not a regular file also refuses writes.
      c.corrupt = false;
      c.Clear();
      break;
    case FileRead::TooLarge:
    case FileRead::Failed:
      c.corrupt = true;
      break;
  }
  // An unreadable store looks empty to readers, while the flag stays set for Commit.
  if (c.corrupt) c.Clear();
}

// Call with the mutex and the FileLock held, after a Refresh made under that lock; otherwise
// another writer's changes would be overwritten.
bool RegistryStore::Commit() {
  Contents& c = *contents_;
  // On failure the next access re-reads what the file really holds.
  c.identity.Forget();
  // Written through a symbolic link to the file it names, never onto anything else.
  std::optional<std::string> target = RegularWriteTarget(file_);
  if (!target) return false;
  std::string data = c.Print();
  // A store the next read would refuse would lose everything in it.
  if (data.size() > kMaxRegistryStoreBytes) return false;
  // Comes after the size check, so a refused write leaves the unreadable file where it was.
  if (c.corrupt) {
    // Keep the unreadable file for inspection instead of overwriting it.
    std::rename(target->c_str(), (*target + ".corrupt").c_str());
    c.corrupt = false;
  }
  if (!ReplaceRegularFile(*target, data, 0600, false)) return false;
  // The lock keeps other writers out, so the file now is the one just written.
  struct stat st {};
  if (::stat(target->c_str(), &st) != 0) return false;
  // Remembers the file just written, so the next Refresh need not parse our own output.
  c.identity.Take(st);
  return true;
}

bool RegistryStore::KeyExists(RegistryRoot root, std::string_view key) {
  if (!ValidRoot(root)) return false;
  std::lock_guard guard(contents_->mutex);
  Refresh();
  std::vector<std::string> path = SplitKey(key);
  // A root counts as existing even when the store holds no entry for it.
  return path.empty() || contents_->Find(root, path) != kNoParent;
}

bool RegistryStore::CreateKey(RegistryRoot root, std::string_view key) {
  if (!ValidRoot(root)) return false;
  std::lock_guard guard(contents_->mutex);
  std::vector<std::string> path = SplitKey(key);
  if (!KeyWithinLimits(path)) return false;
  Refresh();
  // A key that is already there costs neither the lock nor a write.
  if (contents_->Find(root, path) != kNoParent) return true;
  FileLock lock(file_);
  if (!lock.Held()) return false;
  // Another process may have changed the file before the lock was obtained, so the earlier look no
  // longer counts.
  Refresh();
  if (!contents_->Create(root, path)) return true;
  return Commit();
}

bool RegistryStore::DeleteKey(RegistryRoot root, std::string_view key) {
  if (!ValidRoot(root)) return false;
  std::lock_guard guard(contents_->mutex);
  std::vector<std::string> path = SplitKey(key);
  if (path.empty()) return false;  // a root cannot be deleted
  FileLock lock(file_);
  if (!lock.Held()) return false;
  Refresh();
  size_t at = contents_->Find(root, path);
  if (at == kNoParent) return false;
  // Takes the subkeys and their values along with the key.
  contents_->Remove(at);
  return Commit();
}

bool RegistryStore::ValueExists(RegistryRoot root, std::string_view key, std::string_view name) {
  return ReadValue(root, key, name).has_value();
}

std::optional<RegistryValue> RegistryStore::ReadValue(RegistryRoot root, std::string_view key,
                                                      std::string_view name) {
  if (!ValidRoot(root)) return std::nullopt;
  std::lock_guard guard(contents_->mutex);
  Refresh();
  const StoredKey* k = contents_->FindKey(root, SplitKey(key));
  if (!k) return std::nullopt;
  for (const StoredValue& v : k->values)
    if (EqualsIgnoreCase1252(v.name, name)) return v.value;
  return std::nullopt;
}

bool RegistryStore::WriteValue(RegistryRoot root, std::string_view key, std::string_view name,
                               const RegistryValue& value) {
  // A batch of one, so it shares the limits, the locking and the creation of the key.
  return WriteValues(root, key, {NamedValue{std::string(name), value}});
}

bool RegistryStore::WriteValues(RegistryRoot root, std::string_view key,
                                const std::vector<NamedValue>& values) {
  if (!ValidRoot(root)) return false;
  std::lock_guard guard(contents_->mutex);
  std::vector<std::string> path = SplitKey(key);
  if (!KeyWithinLimits(path)) return false;
  // All names are checked before anything changes, so one bad name refuses the whole batch.
  for (const NamedValue& v : values)
    if (!ValueNameWithinLimits(v.name)) return false;
  FileLock lock(file_);
  if (!lock.Held()) return false;
  Refresh();
  Contents& c = *contents_;
  size_t at = kNoParent;
  // The key is created even when the list of values is empty.
  c.Create(root, path, &at);
  // The reference holds because no key is added between here and Commit.
  StoredKey& k = c.keys[at];
  for (const NamedValue& written : values) {
    bool replaced = false;
    for (StoredValue& v : k.values) {
      if (EqualsIgnoreCase1252(v.name, written.name)) {
        v.value = written.value;  // the name keeps the case it was created with
        replaced = true;
        break;
      }
    }
    // Appended at once, so a name given twice in the batch finds its first entry and the last
    // value wins.
    if (!replaced) k.values.push_back(StoredValue{written.name, written.value});
  }
  return Commit();
}

bool RegistryStore::DeleteValue(RegistryRoot root, std::string_view key, std::string_view name) {
  if (!ValidRoot(root)) return false;
  std::lock_guard guard(contents_->mutex);
  FileLock lock(file_);
  if (!lock.Held()) return false;
  Refresh();
  StoredKey* k = contents_->FindKey(root, SplitKey(key));
  if (!k) return false;
  size_t removed = std::erase_if(
      k->values, [&](const StoredValue& v) { return EqualsIgnoreCase1252(v.name, name); });
  // The file is left untouched when no value matched. A key that loses its last value remains.
  return removed > 0 && Commit();
}

std::optional<std::string> RegistryStore::ReadString(RegistryRoot root, std::string_view key,
                                                     std::string_view name) {
  auto v = ReadValue(root, key, name);
  if (!v || (v->type != RegistryType::String && v->type != RegistryType::ExpandString))
    return std::nullopt;
  // An ExpandString comes back as stored, with nothing expanded in it.
  return v->data;
}

std::optional<double> RegistryStore::ReadDouble(RegistryRoot root, std::string_view key,
                                                std::string_view name) {
  auto v = ReadValue(root, key, name);
  if (!v || v->type != RegistryType::Binary || v->data.size() != sizeof(double))
    return std::nullopt;
  double out;
  std::memcpy(&out, v->data.data(), sizeof out);
  return out;
}

std::optional<uint32_t> RegistryStore::ReadDword(RegistryRoot root, std::string_view key,
                                                 std::string_view name) {
  auto v = ReadValue(root, key, name);
  if (!v || v->type != RegistryType::Dword || v->data.size() != 4) return std::nullopt;
  uint32_t out = 0;
  // The cast to unsigned char matters: a byte 0xff taken as a negative char would set all higher
  // bits. 02 01 00 00 gives 2 + 256 = 258.
  for (int i = 0; i < 4; ++i)
    out |= static_cast<uint32_t>(static_cast<unsigned char>(v->data[i])) << (8 * i);
  return out;
}

std::vector<std::string> RegistryStore::ValueNames(RegistryRoot root, std::string_view key) {
  std::vector<std::string> names;
  if (!ValidRoot(root)) return names;
  std::lock_guard guard(contents_->mutex);
  Refresh();
  // A key that does not exist and a key without values both give an empty list.
  if (const StoredKey* k = contents_->FindKey(root, SplitKey(key)))
    for (const StoredValue& v : k->values) names.push_back(v.name);
  return names;
}

std::vector<std::string> RegistryStore::SubkeyNames(RegistryRoot root, std::string_view key) {
  std::vector<std::string> names;
  if (!ValidRoot(root)) return names;
  std::lock_guard guard(contents_->mutex);
  Refresh();
  const Contents& c = *contents_;
  size_t at = c.Find(root, SplitKey(key));
  if (at == kNoParent) return names;
  // The scan can start after the key because children always follow their parent. Only direct
  // children match, in the order they were created.
  for (size_t i = at + 1; i < c.keys.size(); ++i)
    if (c.keys[i].parent == at) names.push_back(c.keys[i].name);
  return names;
}

}  // namespace platform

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

#include "platform/Platform_FileIdentity.h"
#include "platform/Platform_Path.h"

namespace platform {

namespace {

constexpr std::string_view kHeader = "KELVO REGISTRY 1";

constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                           "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

struct StoredValue {
  std::string name;
  RegistryValue value;
};

struct StoredKey {
  RegistryRoot root;
  std::vector<std::string> path;
  std::vector<StoredValue> values;
};

// Key path components: "\" separates, empty components (a leading "\", "\\") vanish.
std::vector<std::string> SplitKey(std::string_view key) {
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

std::string Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ToLower1252(static_cast<unsigned char>(c)));
  return out;
}

std::string FoldedPath(RegistryRoot root, const std::vector<std::string>& path, size_t count) {
  std::string out(1, static_cast<char>('0' + static_cast<int>(root)));
  for (size_t i = 0; i < count; ++i) {
    out += '\\';
    out += Fold(path[i]);
  }
  return out;
}

bool ValidRoot(RegistryRoot root) {
  int r = static_cast<int>(root);
  return r >= 0 && r < 4;
}

// --- text form -------------------------------------------------------------

const char kHex[] = "0123456789abcdef";

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Key components: '%', '\', ']' and control bytes become %HH; other bytes stay raw.
void AppendComponent(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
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

bool ReadWholeFd(int fd, std::string& out) {
  out.clear();
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
  }
}

bool WriteAllFd(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Creates every missing folder of the file's parent, private to the user.
void CreateParentFolders(const std::string& file) {
  for (size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1)) {
    ::mkdir(file.substr(0, pos).c_str(), 0700);
  }
}

class FileLock {
 public:
  explicit FileLock(const std::string& store) {
    CreateParentFolders(store);
    fd_ = ::open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
          ::close(fd_);
          fd_ = -1;
          break;
        }
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

struct RegistryStore::Contents {
  std::vector<StoredKey> keys;          // in creation order
  std::map<std::string, size_t> index;  // folded path -> position in keys
  // Identity of the file the contents came from; a change means another writer.
  platform::FileIdentity identity;
  bool corrupt = false;  // the file exists but could not be parsed
  std::recursive_mutex mutex;

  void Clear() {
    keys.clear();
    index.clear();
  }

  void Reindex() {
    index.clear();
    for (size_t i = 0; i < keys.size(); ++i)
      index[FoldedPath(keys[i].root, keys[i].path, keys[i].path.size())] = i;
  }

  StoredKey* Find(RegistryRoot root, const std::vector<std::string>& path) {
    auto it = index.find(FoldedPath(root, path, path.size()));
    return it == index.end() ? nullptr : &keys[it->second];
  }

  // Creates the key and its parents; true when something was added.
  bool Create(RegistryRoot root, const std::vector<std::string>& path) {
    bool added = false;
    for (size_t n = 0; n <= path.size(); ++n) {
      std::string folded = FoldedPath(root, path, n);
      if (index.count(folded)) continue;
      keys.push_back(StoredKey{root, std::vector<std::string>(path.begin(), path.begin() + n), {}});
      index[folded] = keys.size() - 1;
      added = true;
    }
    return added;
  }

  std::string Print() const {
    std::string out(kHeader);
    out += '\n';
    for (const StoredKey& key : keys) {
      out += '[';
      out += kRootNames[static_cast<int>(key.root)];
      for (const std::string& part : key.path) {
        out += '\\';
        AppendComponent(out, part);
      }
      out += "]\n";
      for (const StoredValue& v : key.values) {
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
    Clear();
    size_t pos = 0;
    bool header = false;
    StoredKey* current = nullptr;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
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
        if (line.back() != ']') return false;
        std::vector<std::string> parts;
        std::string_view body = line.substr(1, line.size() - 2);
        size_t start = 0;
        while (start <= body.size()) {
          size_t sep = body.find('\\', start);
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
        Create(static_cast<RegistryRoot>(root), parts);
        current = Find(static_cast<RegistryRoot>(root), parts);
        continue;
      }
      if (!current) return false;
      size_t p = 0;
      StoredValue value;
      if (!ParseQuoted(line, p, value.name)) return false;
      if (p >= line.size() || line[p] != '=') return false;
      std::string_view rest = line.substr(p + 1);
      if (rest.starts_with("sz:") || rest.starts_with("expand:")) {
        value.value.type = rest[0] == 's' ? RegistryType::String : RegistryType::ExpandString;
        size_t q = rest.find(':') + 1;
        if (!ParseQuoted(rest, q, value.value.data) || q != rest.size()) return false;
      } else if (rest.starts_with("hex:")) {
        value.value.type = RegistryType::Binary;
        if (!ParseHexBytes(rest.substr(4), value.value.data)) return false;
      } else if (rest.starts_with("hex(")) {
        size_t close = rest.find("):");
        if (close == std::string_view::npos) return false;
        uint32_t type = 0;
        auto [ptr, ec] = std::from_chars(rest.data() + 4, rest.data() + close, type);
        if (ec != std::errc() || ptr != rest.data() + close) return false;
        value.value.type = static_cast<RegistryType>(type);
        if (!ParseHexBytes(rest.substr(close + 2), value.value.data)) return false;
      } else {
        return false;
      }
      bool replaced = false;
      for (StoredValue& v : current->values) {
        if (EqualsIgnoreCase1252(v.name, value.name)) {
          v = value;
          replaced = true;
        }
      }
      if (!replaced) current->values.push_back(std::move(value));
    }
    return true;
  }
};

RegistryValue RegistryValue::FromString(std::string_view text) {
  return RegistryValue{RegistryType::String, std::string(text)};
}

RegistryValue RegistryValue::FromDouble(double value) {
  RegistryValue v{RegistryType::Binary, std::string(sizeof value, '\0')};
  std::memcpy(v.data.data(), &value, sizeof value);
  return v;
}

RegistryValue RegistryValue::FromDword(uint32_t value) {
  RegistryValue v{RegistryType::Dword, std::string(4, '\0')};
  for (int i = 0; i < 4; ++i) v.data[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return v;
}

std::string_view RegistryRootName(RegistryRoot root) {
  return ValidRoot(root) ? kRootNames[static_cast<int>(root)] : std::string_view();
}

RegistryStore::RegistryStore(std::string file)
    : file_(std::move(file)), contents_(std::make_unique<Contents>()) {}

RegistryStore::~RegistryStore() = default;

std::string RegistryStore::DefaultFile() {
  const char* explicit_file = std::getenv("KELVO_REGISTRY_FILE");
  if (explicit_file && *explicit_file) return explicit_file;
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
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
  if (!store || store->File() != file) store = std::make_unique<RegistryStore>(file);
  return *store;
}

void RegistryStore::Refresh() {
  Contents& c = *contents_;
  // One stat answers the common case: nobody changed the file since it was read.
  struct stat now {};
  if (c.identity.known && ::stat(file_.c_str(), &now) == 0 && c.identity.Matches(now)) return;
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    c.Clear();
    c.identity.Forget();
    c.corrupt = false;
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && c.identity.Matches(st)) {
    ::close(fd);
    return;
  }
  std::string text;
  bool read = ReadWholeFd(fd, text);
  ::close(fd);
  c.corrupt = !read || !c.Parse(text);
  if (c.corrupt) c.Clear();
  c.identity.Take(st);
  if (!read) c.identity.Forget();
}

bool RegistryStore::Commit() {
  Contents& c = *contents_;
  if (c.corrupt) {
    // Keep the unreadable file for inspection instead of overwriting it.
    std::rename(file_.c_str(), (file_ + ".corrupt").c_str());
    c.corrupt = false;
  }
  std::string temp = file_ + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  bool ok = fd >= 0;
  if (ok) {
    ::fchmod(fd, 0600);
    ok = WriteAllFd(fd, c.Print());
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), file_.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
  }
  // The lock keeps other writers out, so the file now is the one just written.
  struct stat st {};
  if (ok && ::stat(file_.c_str(), &st) == 0) {
    c.identity.Take(st);
  } else {
    ok = false;
  }
  // On failure the next access re-reads what the file really holds.
  if (!ok) c.identity.Forget();
  return ok;
}

bool RegistryStore::KeyExists(RegistryRoot root, std::string_view key) {
  if (!ValidRoot(root)) return false;
  std::lock_guard guard(contents_->mutex);
  Refresh();
  std::vector<std::string> path = SplitKey(key);
  return path.empty() || contents_->Find(root, path) != nullptr;
}

bool RegistryStore::CreateKey(RegistryRoot root, std::string_view key) {
  if (!ValidRoot(root)) return false;
  std::lock_guard guard(contents_->mutex);
  std::vector<std::string> path = SplitKey(key);
  Refresh();
  if (contents_->Find(root, path)) return true;
  FileLock lock(file_);
  if (!lock.Held()) return false;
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
  Contents& c = *contents_;
  std::string prefix = FoldedPath(root, path, path.size());
  size_t before = c.keys.size();
  std::erase_if(c.keys, [&](const StoredKey& k) {
    std::string folded = FoldedPath(k.root, k.path, k.path.size());
    return folded == prefix || folded.starts_with(prefix + '\\');
  });
  if (c.keys.size() == before) return false;
  c.Reindex();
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
  const StoredKey* k = contents_->Find(root, SplitKey(key));
  if (!k) return std::nullopt;
  for (const StoredValue& v : k->values)
    if (EqualsIgnoreCase1252(v.name, name)) return v.value;
  return std::nullopt;
}

bool RegistryStore::WriteValue(RegistryRoot root, std::string_view key, std::string_view name,
                               const RegistryValue& value) {
  if (!ValidRoot(root)) return false;
  std::lock_guard guard(contents_->mutex);
  std::vector<std::string> path = SplitKey(key);
  FileLock lock(file_);
  if (!lock.Held()) return false;
  Refresh();
  Contents& c = *contents_;
  c.Create(root, path);
  StoredKey* k = c.Find(root, path);
  bool replaced = false;
  for (StoredValue& v : k->values) {
    if (EqualsIgnoreCase1252(v.name, name)) {
      v.value = value;  // the name keeps the case it was created with
      replaced = true;
      break;
    }
  }
  if (!replaced) k->values.push_back(StoredValue{std::string(name), value});
  return Commit();
}

bool RegistryStore::DeleteValue(RegistryRoot root, std::string_view key, std::string_view name) {
  if (!ValidRoot(root)) return false;
  std::lock_guard guard(contents_->mutex);
  FileLock lock(file_);
  if (!lock.Held()) return false;
  Refresh();
  StoredKey* k = contents_->Find(root, SplitKey(key));
  if (!k) return false;
  size_t removed = std::erase_if(
      k->values, [&](const StoredValue& v) { return EqualsIgnoreCase1252(v.name, name); });
  return removed > 0 && Commit();
}

std::optional<std::string> RegistryStore::ReadString(RegistryRoot root, std::string_view key,
                                                     std::string_view name) {
  auto v = ReadValue(root, key, name);
  if (!v || (v->type != RegistryType::String && v->type != RegistryType::ExpandString))
    return std::nullopt;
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
  for (int i = 0; i < 4; ++i)
    out |= static_cast<uint32_t>(static_cast<unsigned char>(v->data[i])) << (8 * i);
  return out;
}

std::vector<std::string> RegistryStore::ValueNames(RegistryRoot root, std::string_view key) {
  std::vector<std::string> names;
  if (!ValidRoot(root)) return names;
  std::lock_guard guard(contents_->mutex);
  Refresh();
  if (const StoredKey* k = contents_->Find(root, SplitKey(key)))
    for (const StoredValue& v : k->values) names.push_back(v.name);
  return names;
}

std::vector<std::string> RegistryStore::SubkeyNames(RegistryRoot root, std::string_view key) {
  std::vector<std::string> names;
  if (!ValidRoot(root)) return names;
  std::lock_guard guard(contents_->mutex);
  Refresh();
  std::vector<std::string> path = SplitKey(key);
  std::string folded = FoldedPath(root, path, path.size());
  for (const StoredKey& k : contents_->keys) {
    if (k.root == root && k.path.size() == path.size() + 1 &&
        FoldedPath(k.root, k.path, path.size()) == folded)
      names.push_back(k.path.back());
  }
  return names;
}

}  // namespace platform

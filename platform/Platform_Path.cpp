// Windows-1252 <-> UTF-8, and game paths resolved on a case-sensitive file system.
#include "platform/Platform_Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

// Code points of bytes 0x80..0x9F; the undefined five map to themselves.
constexpr char32_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte for a code point, or -1 when the code page has none.
int EncodeCodePoint(char32_t cp) {
  // Outside 0x80..0x9F a byte and its code point have the same value, so only those 32 need the
  // table: U+20AC is entry 0 and gives 0x80, while U+0100 is in neither range nor table and gives
  // -1.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDriveLetter(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  unsigned char c = static_cast<unsigned char>(path[0]);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// lstat looks at the entry itself and does not follow a symbolic link, so a link whose target is
// gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` (UTF-8) without regard to
// case, or empty when there is none.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
  // ResolveBelow passes an empty folder for the first component of a relative path, which is
  // looked up in the current directory.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  // EqualsIgnoreCase1252 folds single bytes, so both names are compared in the 8-bit form, where
  // an accented letter is one byte.
  std::string wanted = Utf8ToWindows1252(name);
  std::string best;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // An entry whose name the code page cannot hold can still match by its
    // bytes; comparing the converted forms only would let '?' match anything.
    std::string converted = Utf8ToWindows1252(candidate);
    // Only a name that survives the round trip goes on to the comparison. A character outside the
    // code page comes back as '?', so its entry is skipped, while a real '?' in a name survives.
    if (Windows1252ToUtf8(converted) != candidate) continue;
    if (!EqualsIgnoreCase1252(converted, wanted)) continue;
    // readdir promises no order, so the whole folder is read and the least name kept: with "DATA"
    // and "Data" on disk, "data" finds "DATA" whichever is read first.
    if (best.empty() || candidate < best) best = candidate;
  }
  closedir(dir);
  return best;
}

}  // namespace

char32_t Windows1252ToCodePoint(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) return kHigh[c - 0x80];
  return c;
}

// The limits follow from the payload bits that fit: 7 in one byte, 11 in two, 16 in three. U+20AC
// takes three and becomes E2 82 AC. Surrogates and values above 0x10FFFF are not checked for here;
// ruling them out is up to the caller.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  // The extra quarter is only an estimate for bytes from 0x80 up, which take two or three bytes
  // each; the string still grows when it is too small.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) AppendUtf8(out, Windows1252ToCodePoint(static_cast<unsigned char>(ch)));
  return out;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so the range starts at 0xC2. They,
    // stray continuation bytes and 0xF5 and up leave `len` at 0, which marks the sequence
    // malformed.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
      min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
      min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
      min = 0x10000;
    }
    // The length is checked before the loop reads ahead, so a sequence cut off by the end of the
    // text is rejected without reading past it.
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
      } else {
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    // `min` catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800, so it yields question
    // marks and not a "/".
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      // One '?' for the lead byte; the continuation bytes that follow are
      // taken one by one and each gives its own '?'.
      out.push_back('?');
      ++i;
      continue;
    }
    // A well-formed character that the code page lacks gives a single '?' and is skipped whole,
    // unlike a malformed sequence.
    int byte = EncodeCodePoint(cp);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += len;
  }
  return out;
}

unsigned char ToLower1252(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // 0xD7 is the multiplication sign, not a letter, and the range ends before 0xDF, the sharp s,
  // which has no capital in this code page.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A:
      return 0x9A;
    case 0x8C:
      return 0x9C;
    case 0x8E:
      return 0x9E;
    case 0x9F:
      return 0xFF;
    default:
      return c;
  }
}

unsigned char ToUpper1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // The mirror of ToLower1252: 0xF7 is the division sign, and 0xFF is left to the switch because
  // its capital is 0x9F, not 0xDF.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

bool EqualsIgnoreCase1252(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLower1252(static_cast<unsigned char>(a[i])) !=
        ToLower1252(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string NativeSeparators(std::string_view game_path) {
  if (HasDriveLetter(game_path)) game_path.remove_prefix(2);
  std::string out(game_path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

namespace {

// Resolves the components of a native path below `base` (empty, or a native
// folder ending in "/", taken as it stands); the result keeps the base.
std::string ResolveBelow(const std::string& base, const std::string& native) {
  if (native.empty()) return native;

  // A leading "/" means the root only without a base; ResolvePathIn therefore passes absolute
  // paths with an empty one.
  const bool absolute = base.empty() && native.front() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    // Empty pieces are dropped, so "a//b" splits into "a" and "b".
    if (end > start) parts.emplace_back(native.substr(start, end - start));
    start = end + 1;
  }
  // The split loses a final separator, so it is noted here and "Saves/" keeps its slash in the
  // result.
  const bool trailing = native.size() > 1 && native.back() == '/';

  std::string result = absolute ? "/" : base;
  bool missing = false;  // once a component is missing, nothing below it exists
  for (const std::string& part : parts) {
    std::string name = part;
    if (!missing && part != "." && part != "..") {
      std::string candidate = result + part;
      // An exact name wins over one that differs in case, and the folder is scanned only when the
      // exact name is absent.
      if (!Exists(candidate)) {
        // `result` already holds the names found on disk, so each lookup runs in the real folder.
        // With "/data/level1.txt" on disk, "/Data/LEVEL1.TXT" grows from "/" to "/data/" and then
        // to the full name.
        std::string found = FindIgnoringCase(result, part);
        if (found.empty()) {
          missing = true;
        } else {
          name = found;
        }
      }
    }
    result += name;
    result += '/';
  }
  // The loop puts a "/" after each component, so the last one is removed unless the path came with
  // it.
  if (!parts.empty() && !trailing) result.pop_back();
  if (result.empty()) result.push_back(absolute ? '/' : '.');
  return result;
}

}  // namespace

std::string ResolvePath(std::string_view game_path) {
  return ResolveBelow(std::string(), Windows1252ToUtf8(NativeSeparators(game_path)));
}

std::string ResolvePathIn(std::string_view folder, std::string_view game_path) {
  std::string native = Windows1252ToUtf8(NativeSeparators(game_path));
  if (native.empty()) return native;
  // The drive letter is gone by now: "C:\a.txt" has become "/a.txt" and ignores the folder, while
  // "C:a.txt" has become "a.txt" and is joined to it.
  if (native.front() == '/' || folder.empty()) return ResolveBelow(std::string(), native);
  std::string base(folder);
  // ResolveBelow appends names straight to the base, so the base must end in "/".
  if (base.back() != '/') base.push_back('/');
  return ResolveBelow(base, native);
}

bool IsContainedRelativePath(std::string_view game_path) {
  if (game_path.empty() || IsSeparator(game_path.front()) || HasDriveLetter(game_path))
    return false;
  size_t start = 0;
  bool any = false;
  while (start <= game_path.size()) {
    size_t end = start;
    while (end < game_path.size() && !IsSeparator(game_path[end])) ++end;
    std::string_view part = game_path.substr(start, end - start);
    // Whole components are compared, so "a..b" passes, while "a/../b" is refused even though it
    // would end up inside the folder.
    if (part == "..") return false;
    if (!part.empty() && part != ".") any = true;
    start = end + 1;
  }
  // A path made only of "." components and separators names the folder itself, not something in
  // it, and gives false.
  return any;
}

std::string FolderOfNativePath(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// For a path ending in "/" the leaf is empty: "a/b/" splits into the folder "a/b" and "".
std::string LeafOfNativePath(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gets no "/", which would turn the relative name into an absolute one. Unlike
  // ResolvePathIn, nothing is looked up on disk, so the name keeps its case.
  if (!out.empty() && out.back() != '/') out.push_back('/');
  size_t skip = 0;
  while (skip < name.size() && IsSeparator(name[skip])) ++skip;
  out += Windows1252ToUtf8(NativeSeparators(name.substr(skip)));
  return out;
}

}  // namespace platform

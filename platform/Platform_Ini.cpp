// INI files: a line model of the file, lookups over it, and in-place edits.
#include "platform/Platform_Ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_RegularFile.h"

namespace platform {

namespace {

enum class LineKind { Blank, Comment, Section, Key, Other };

// text and eol hold the raw bytes that Print writes back; kind, name and value are derived from
// text by Classify. Code that changes text must call Classify again, or lookups go on using the
// old name and value.
struct Line {
  std::string text;  // without its line break
  std::string eol;   // "\r\n", "\n" or "" for a last line without one
  LineKind kind = LineKind::Blank;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed, quotes kept
};

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && IsBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

void Classify(Line& line) {
  std::string_view t = Trim(line.text);
  line.name.clear();
  line.value.clear();
  if (t.empty()) {
    line.kind = LineKind::Blank;
  } else if (t.front() == ';') {
    line.kind = LineKind::Comment;
  } else if (t.front() == '[') {
    line.kind = LineKind::Section;
    size_t close = t.find(']');
    // For "[abc]" close is 4, so three characters from index 1 are taken. Without a "]" the rest
    // of the line is the name.
    line.name =
        Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  } else {
    line.kind = LineKind::Key;
    // The first "=" splits the line: "a=b=c" gives name "a" and value "b=c". With no "=" the whole
    // line becomes a key with an empty value.
    size_t eq = t.find('=');
    line.name = Trim(t.substr(0, eq));
    if (eq != std::string_view::npos) line.value = Trim(t.substr(eq + 1));
    if (line.name.empty()) line.kind = LineKind::Other;  // "=value" names nothing
  }
}

// A lone quote or a mismatched pair stays as it is; the length check keeps a single quote
// character from matching itself as both ends.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

// Names and values end at a line break: what follows could only become lines of its own.
std::string_view OneLine(std::string_view text) {
  size_t end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// Exclusive lock on the folder rather than the file, because a write replaces the file and a
// waiter would end up holding the old one. Calls that take it must not nest: a second lock on the
// same folder in one thread would wait for the first forever.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path) {
    fd_ = ::open(FolderOfNativePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

}  // namespace

struct IniFile::Contents {
  std::vector<Line> lines;
  platform::FileIdentity identity;
  bool readable = true;  // lines hold the whole file, or there is no file

  // For "a=1\r\nb=2" the "\n" is at 4 and stop moves back to 3, so text is "a=1" and eol "\r\n";
  // "b=2" follows with an empty eol.
  void Parse(std::string_view text) {
    lines.clear();
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      Line line;
      if (end == std::string_view::npos) {
        line.text = text.substr(pos);
        pos = text.size();
      } else {
        size_t stop = end;
        // The stop > pos test keeps an empty first line from reading before the start of the text.
        // Only one "\r" belongs to the break; others stay in text.
        if (stop > pos && text[stop - 1] == '\r') --stop;
        line.text = text.substr(pos, stop - pos);
        line.eol = text.substr(stop, end + 1 - stop);
        pos = end + 1;
      }
      Classify(line);
      lines.push_back(std::move(line));
    }
  }

  std::string Print() const {
    std::string out;
    for (const Line& line : lines) {
      out += line.text;
      out += line.eol;
    }
    return out;
  }

  // Index of the first header of the section, or -1.
  long FindSection(std::string_view section) const {
    std::string_view name = Trim(section);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == LineKind::Section && EqualsIgnoreCase1252(lines[i].name, name))
        return static_cast<long>(i);
    return -1;
  }

  // One past the last line of the section that starts at header.
  size_t SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Section) ++i;
    return i;
  }

  // Passes a missing section (-1) straight through, so callers can nest it around FindSection. The
  // search starts below the header, which leaves keys above the file's first header out of reach.
  long FindKey(long header, std::string_view key) const {
    if (header < 0) return -1;
    std::string_view name = Trim(key);
    size_t end = SectionEnd(static_cast<size_t>(header));
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
      if (lines[i].kind == LineKind::Key && EqualsIgnoreCase1252(lines[i].name, name))
        return static_cast<long>(i);
    return -1;
  }

  // A new line goes after a last line that lacks its break.
  void EndLastLine() {
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = "\r\n";
  }

  static Line MakeLine(std::string text) {
    Line line;
    line.text = std::move(text);
    line.eol = "\r\n";
    Classify(line);
    return line;
  }
};

IniFile::IniFile(std::string path)
    : path_(std::move(path)), contents_(std::make_unique<Contents>()) {}

IniFile::~IniFile() = default;

bool IniFile::Refresh() {
  Contents& c = *contents_;
  std::string text;
  switch (RefreshRegularFile(path_, kMaxIniFileBytes, c.identity, text)) {
    case FileRead::Unchanged:
      // Both lines and readable keep what the last refresh left.
      break;
    case FileRead::Read:
      c.Parse(text);
      c.readable = true;
      break;
    case FileRead::Missing:
      c.lines.clear();
      c.readable = true;  // a write creates it
      break;
    case FileRead::NotRegular:
    case FileRead::TooLarge:
    case FileRead::Failed:
      // Reads as empty; a write would lose what could not be read.
      c.lines.clear();
      c.readable = false;
      break;
  }
  return c.readable;
}

bool IniFile::Commit() {
  Contents& c = *contents_;
  // The model may hold an edit that the cap or a failed replace keeps off the disk; forgetting the
  // identity makes the next Refresh read the file again and drop that edit.
  c.identity.Forget();  // the next access takes the new file's identity
  std::string data = c.Print();
  if (data.size() > kMaxIniFileBytes) return false;
  // Written through a symbolic link to the file it names, as an in-place write would.
  std::optional<std::string> target = RegularWriteTarget(path_);
  return target && ReplaceRegularFile(*target, data, 0644, true);
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) {
  // The result needs no check: an unreadable file leaves no lines, so the lookup finds nothing.
  Refresh();
  const Contents& c = *contents_;
  long line = c.FindKey(c.FindSection(section), key);
  if (line < 0) return std::nullopt;
  return Unquote(c.lines[static_cast<size_t>(line)].value);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) {
  auto value = Read(section, key);
  // A key that is present with an empty value gives "", not the default.
  return value ? *value : std::string(default_value);
}

bool IniFile::KeyExists(std::string_view section, std::string_view key) {
  Refresh();
  return contents_->FindKey(contents_->FindSection(section), key) >= 0;
}

bool IniFile::SectionExists(std::string_view section) { return !KeyNames(section).empty(); }

std::vector<std::string> IniFile::KeyNames(std::string_view section) {
  Refresh();
  const Contents& c = *contents_;
  std::vector<std::string> names;
  long header = c.FindSection(section);
  if (header < 0) return names;
  size_t end = c.SectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
    if (c.lines[i].kind == LineKind::Key) names.push_back(c.lines[i].name);
  return names;
}

std::vector<std::string> IniFile::SectionNames() {
  Refresh();
  std::vector<std::string> names;
  for (const Line& line : contents_->lines)
    if (line.kind == LineKind::Section) names.push_back(line.name);
  return names;
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view sec = Trim(OneLine(section));
  std::string_view k = Trim(OneLine(key));
  // Not trimmed, so outer blanks reach the file, but Classify drops them from the value that is
  // read back unless they stand inside quotes.
  std::string_view v = OneLine(value);
  // Taken before Refresh and held until Commit has returned, so no other holder of this lock can
  // change the file between the read and the replace.
  FolderLock lock(path_);
  if (!Refresh()) return false;
  Contents& c = *contents_;
  long header = c.FindSection(sec);
  long line = c.FindKey(header, k);
  if (line >= 0) {
    Line& old = c.lines[static_cast<size_t>(line)];
    // The key keeps the file's spelling and the line its own break, but blanks around the name go:
    // writing 2 to "KEY" turns "  Key = 1" into "Key=2".
    old.text = old.name + "=" + std::string(v);
    Classify(old);
  } else if (header >= 0) {
    // After the section's last non-blank line, so blank separators stay before the next one.
    size_t at = c.SectionEnd(static_cast<size_t>(header));
    while (at > static_cast<size_t>(header) + 1 && c.lines[at - 1].kind == LineKind::Blank) --at;
    // Without a break on the file's last line, the new key would run on in that line when printed.
    if (at == c.lines.size()) c.EndLastLine();
    // With the header at 0, a key at 1, a blank at 2 and the next header at 3, at goes from 3 to 2
    // and the new key lands before the blank.
    c.lines.insert(c.lines.begin() + static_cast<long>(at),
                   Contents::MakeLine(std::string(k) + "=" + std::string(v)));
  } else {
    c.EndLastLine();
    c.lines.push_back(Contents::MakeLine("[" + std::string(sec) + "]"));
    c.lines.push_back(Contents::MakeLine(std::string(k) + "=" + std::string(v)));
  }
  return Commit();
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  FolderLock lock(path_);
  if (!Refresh()) return false;
  Contents& c = *contents_;
  long line = c.FindKey(c.FindSection(section), key);
  // A key that is not there counts as deleted, and the file is neither rewritten nor created.
  if (line < 0) return true;
  c.lines.erase(c.lines.begin() + line);
  return Commit();
}

bool IniFile::DeleteSection(std::string_view section) {
  FolderLock lock(path_);
  if (!Refresh()) return false;
  Contents& c = *contents_;
  long header = c.FindSection(section);
  if (header < 0) return true;
  size_t end = c.SectionEnd(static_cast<size_t>(header));
  // Takes the header and all lines up to the next one, comments and blanks included. A later
  // section of the same name stays and is the one found from then on.
  c.lines.erase(c.lines.begin() + header, c.lines.begin() + static_cast<long>(end));
  return Commit();
}

}  // namespace platform

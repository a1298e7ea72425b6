// Built-in functions for files, folders, programs, the environment, the
// registry and INI files.
#include "functions/Function_File.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "base/Support_File.h"
#include "base/Support_Number.h"
#include "base/Support_RealText.h"
#include "platform/Platform_Environment.h"
#include "platform/Platform_File.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Ini.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Registry.h"
#include "runtime/Game_Data.h"
#include "runtime/Runner_Form.h"
#include "script/Code_Error.h"

namespace {

using platform::RegistryRoot;
using platform::RegistryStore;
using platform::RegistryValue;

// Reporting does not end the routine that calls it. Each caller returns by itself after a report
// when it must not go on, and some go on deliberately, such as the open routines that report a
// failure and still hand out a file number.
void Report(const std::string& message) { ReportRuntimeError(message, false); }

// --- State --------------------------------------------------------------------

constexpr int kSlots = 33;  // 0 .. 32; the built-ins use 1 .. 32

// The option is only an input to ReadSecureMode, while the checks in this unit read secure_mode.
// Setting the option therefore has no effect until ReadSecureMode runs, and before that run
// secure_mode is false.
bool secure_mode_option = false;
bool secure_mode = false;

std::string program_path;                     // 8-bit, "\" separators
std::vector<std::string> program_parameters;  // 8-bit

// A file of one-byte records: an unbuffered position over the file and a
// read-ahead block so byte-by-byte reading does not cost a call per byte.
struct BinaryFile {
  // in_use follows the script's view of the slot, not the state of the handle. After a failed open
  // it is true while the handle is closed, so the slot stays taken until the script closes it.
  bool in_use = false;
  platform::FileHandle handle;
  // Both spellings are kept because F_FileBinRewrite needs them in a later call: the script's name
  // for the secure mode check and the resolved one for opening the file again.
  std::string name;    // as the script gave it
  std::string native;  // resolved
  int64_t position = 0;
  std::array<unsigned char, 4096> block{};
  // The block holds the bytes from block_start up to, not including, block_start + block_length. A
  // length of 0 makes that range empty, so the next read has to go to the file.
  int64_t block_start = 0;
  size_t block_length = 0;

  // Only the handle, the flag and the block length are reset; the position and the names stay
  // behind. F_FileBinOpen therefore assigns a fresh BinaryFile before it uses the slot again.
  void Close() {
    handle.Close();
    in_use = false;
    block_length = 0;
  }
};

// A slot is open for one direction only. The read routines accept kReading and the write routines
// accept kWriting, so changing direction takes a close and a new open.
enum TextState { kFree = 0, kReading = 1, kWriting = 2 };

struct TextFile {
  TextState state = kFree;
  platform::FileHandle handle;
  std::array<unsigned char, 65536> buffer{};
  // The unread bytes are buffer[next] up to buffer[length - 1]. Both counters go back to 0 on each
  // open and close, so bytes of one file cannot turn up in the next one that uses the slot.
  size_t next = 0;
  size_t length = 0;

  // Both markers are negative because Peek returns bytes as 0 to 255. Even a byte of 255 stays
  // distinct from kEnd, which would not hold if the result were narrowed to a signed char before
  // the test.
  static constexpr int kEnd = -1;
  static constexpr int kError = -2;

  // The next byte without taking it, kEnd at the end, kError when reading fails.
  int Peek() {
    // The file is read only when the buffer is used up, and at most 65536 bytes at a time. A
    // failed read leaves next and length alone, so a later Peek tries again; a read of 0 bytes
    // empties the buffer and reports the end.
    if (next < length) return buffer[next];
    if (!handle.IsOpen()) return kError;
    int64_t n = handle.Read(buffer.data(), buffer.size());
    if (n < 0) return kError;
    next = 0;
    length = static_cast<size_t>(n);
    return n == 0 ? kEnd : buffer[0];
  }
  // Call this only after a Peek that returned a byte. It does no check of its own, and Peek is
  // what guarantees that there is a byte at next.
  void Take() { ++next; }

  bool Write(std::string_view bytes) { return handle.Write(bytes); }

  // Closes; false when the file was not open (a failed open) or close failed.
  bool Close() {
    // The slot is freed whatever the handle answers, so a failed close cannot keep a file number
    // occupied. The caller gets the outcome only to report it.
    bool ok = handle.Close();
    state = kFree;
    next = length = 0;
    return ok;
  }
};

std::array<BinaryFile, kSlots>& BinaryFiles() {
  // The array is created on first use and never deleted, so it can be used at any point of startup
  // or shutdown. Binary and text files have separate arrays: file 1 can be open in both at once as
  // two unrelated files.
  static auto* files = new std::array<BinaryFile, kSlots>();
  return *files;
}

std::array<TextFile, kSlots>& TextFiles() {
  // With 65536 bytes of buffer in each of the 33 slots, this array takes over 2 MB, which is
  // allocated only once a text file routine or the reset needs it.
  static auto* files = new std::array<TextFile, kSlots>();
  return *files;
}

// The file_* routines without a number use slot 0 of the text array. ValidSlot and FreeTextSlot
// both start at 1, so a script cannot reach this file by passing 0 to the numbered routines, nor
// can it be handed out as a number.
constexpr int kLegacySlot = 0;

// The whole result of a search is collected at the start and then handed out by index. Files
// created or removed between two calls do not change the remaining names. There is one search at a
// time; starting another drops the first.
struct Search {
  bool active = false;
  std::vector<platform::FoundFile> found;
  size_t next = 0;
};
Search search;

// Only the registry routines ending in Ext use this root. The plain ones name CurrentUser
// themselves, so F_RegistrySetRoot does not move a game's own values.
RegistryRoot registry_root = RegistryRoot::CurrentUser;
std::unique_ptr<platform::IniFile> ini_file;

// --- Arguments -----------------------------------------------------------------

int32_t IntArg(const RValue* args, int i) { return number::RoundToInt32(args[i].real); }
// The view points into the argument's string and copies nothing. Text that has to outlive the
// call, such as BinaryFile::name, must be copied into a std::string.
std::string_view StrArg(const RValue* args, int i) { return args[i].string.view(); }

void SetString(RValue& result, std::string_view text) { result.SetString(RString(text)); }

// Every file number from a script must pass this before it is used as an index. A negative number
// or one above 32 would otherwise index outside the arrays.
bool ValidSlot(int32_t file) { return file >= 1 && file <= 32; }

bool HasSeparator(std::string_view name) {
  return name.find_first_of("\\/") != std::string_view::npos;
}

std::string Native(std::string_view game_path) { return platform::ResolvePath(game_path); }

// --- Text forms of reals ---------------------------------------------------------

char decimal_separator_override = 0;

std::string WithSeparator(std::string text) {
  // The text comes in with a point, and each point is replaced, so pass only the text of a single
  // number. ParseDecimal does the reverse step when such text is read back.
  char separator = DecimalSeparator();
  if (separator != '.')
    for (char& c : text)
      if (c == '.') c = separator;
  return text;
}

// --- File reading helpers ----------------------------------------------------------

bool IsLineBreak(int c) { return c == '\r' || c == '\n'; }

// The rest of the line, the line break left in place.
bool ReadLineRest(TextFile& file, std::string& out) {
  // At the end of the file this succeeds with whatever was collected, possibly nothing. Since the
  // line break is not taken, a second call at the same place gives an empty string; SkipLine has
  // to run between two lines.
  out.clear();
  while (true) {
    int c = file.Peek();
    if (c == TextFile::kError) return false;
    if (c == TextFile::kEnd || IsLineBreak(c)) return true;
    out += static_cast<char>(c);
    file.Take();
  }
}

// Past the end of the current line (CR, LF or CR LF).
bool SkipLine(TextFile& file) {
  while (true) {
    int c = file.Peek();
    if (c == TextFile::kError) return false;
    if (c == TextFile::kEnd) return true;
    file.Take();
    if (c == '\n') return true;
    if (c == '\r') {
      // The break may be split over two buffer fills, with CR as the last byte of one and LF as
      // the first of the next. Peek refills in between, so the pair still counts as one line
      // break. A CR at the very end of the file is a complete break too.
      int d = file.Peek();
      if (d == TextFile::kError) return false;
      if (d == '\n') file.Take();
      return true;
    }
  }
}

// A decimal number: optional sign, digits with an optional point (the
// locale's separator accepted too, so files written here read back), an
// optional exponent. The whole token must be the number.
bool ParseDecimal(std::string_view token, double& value) {
  // The separator is turned into a point first because std::from_chars ignores the locale and
  // knows only the point. With a comma as separator, "2,5" becomes "2.5", and a token written with
  // a point is accepted as well.
  std::string text(token);
  char separator = DecimalSeparator();
  if (separator != '.')
    for (char& c : text)
      if (c == separator) c = '.';
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  size_t start = pos;
  bool digits = false;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos, digits = true;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos, digits = true;
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, while ".", "-"
  // and an empty token fail here. That also guarantees that the body taken below is not empty.
  if (!digits) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    size_t e = pos + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e >= text.size() || text[e] < '0' || text[e] > '9') return false;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
    pos = e;
  }
  // Anything left over makes the token invalid: "12abc" stops at position 2 of 5 and is refused as
  // a whole, not read as 12. On every failure value keeps what the caller had in it.
  if (pos != text.size()) return false;
  // The sign is cut off because std::from_chars does not accept a leading plus, and it is put back
  // at the end. For "-2.5e1" the body is "2.5e1", which gives 25 and then -25.
  std::string body = text.substr(start);
  if (body[0] == '.') body.insert(0, "0");
  // from_chars takes no "+" in the exponent either way; it is parsed as given.
  double parsed = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), parsed);
  if (ec == std::errc::result_out_of_range) return false;
  if (ec != std::errc() || end != body.data() + body.size()) return false;
  value = negative ? -parsed : parsed;
  return true;
}

enum class RealRead { Ok, End, Error };

// Leading blanks and line breaks are skipped, so numbers may be spread over several lines. The
// byte after the number stays in the file: with "12 34" the first call leaves the space, which the
// second call skips. After the last number of a line the break is still pending, so a string read
// there gives an empty string until SkipLine runs.
RealRead ReadReal(TextFile& file, double& value) {
  while (true) {
    int c = file.Peek();
    if (c == TextFile::kError) return RealRead::Error;
    if (c == TextFile::kEnd) return RealRead::End;
    if (c != ' ' && c != '\t' && !IsLineBreak(c)) break;
    file.Take();
  }
  std::string token;
  // A token ends at the first byte below 33, which covers the space, tab and line breaks, or after
  // 64 bytes. The bytes of a token that turns out not to be a number have been taken by then and
  // are not put back.
  while (token.size() < 64) {
    int c = file.Peek();
    if (c == TextFile::kError) return RealRead::Error;
    if (c == TextFile::kEnd || c < 33) break;
    token += static_cast<char>(c);
    file.Take();
  }
  return ParseDecimal(token, value) ? RealRead::Ok : RealRead::Error;
}

// --- Opening -----------------------------------------------------------------------

int FreeTextSlot() {
  // The slot is only found here, not reserved. It becomes taken when OpenTextRead or OpenTextWrite
  // sets its state, so a caller that stops in between has nothing to undo.
  auto& files = TextFiles();
  for (int i = 1; i <= 32; ++i)
    if (files[i].state == kFree) return i;
  return 0;
}

// Writes reach only regular files; in secure mode a link must not carry a
// write to a file elsewhere either.
bool OpenForWriting(platform::FileHandle& handle, const std::string& native,
                    platform::FileAccess access, platform::FileCreation creation) {
  return handle.Open(native, access, creation, !secure_mode);
}

// Opens a text slot for reading. Returns false (and opens nothing) for a missing file.
bool OpenTextRead(int slot, std::string_view name, const char* failure) {
  std::string native = Native(name);
  // A missing file is not an error: nothing is reported, the slot stays free and the caller sees
  // false. Only a file that exists and still cannot be opened leads to a report.
  if (!platform::FileExists(native)) return false;
  TextFile& file = TextFiles()[slot];
  bool opened =
      file.handle.Open(native, platform::FileAccess::Read, platform::FileCreation::OpenExisting);
  file.next = file.length = 0;
  // The state is set even when opening failed, so the slot is taken and its number valid. Reads
  // then fail in Peek because the handle is not open, EofOf answers 1, and the script is expected
  // to close the number.
  file.state = kReading;
  if (!opened) Report(failure);
  return true;
}

void OpenTextWrite(int slot, std::string_view name, bool append, const char* failure) {
  // The caller must have run RefuseTextWrite first, since opening with CreateOrTruncate already
  // empties an existing file and a check made afterwards would come too late.
  TextFile& file = TextFiles()[slot];
  bool opened = OpenForWriting(
      file.handle, Native(name), platform::FileAccess::Write,
      append ? platform::FileCreation::CreateOrAppend : platform::FileCreation::CreateOrTruncate);
  file.next = file.length = 0;
  file.state = kWriting;
  if (!opened) Report(failure);
}

bool RefuseTextWrite(std::string_view name, bool append) {
  if (!SecureModeRefusesName(name)) return false;
  Report(std::string(append ? "In secure mode you cannot append to file "
                            : "In secure mode you cannot write file ") +
         std::string(name));
  return true;
}

void WriteText(TextFile& file, std::string_view bytes) {
  if (!file.Write(bytes)) Report("Error writing to file.");
}

// --- Binary file helpers -------------------------------------------------------------

BinaryFile* OpenBinary(const RValue* args) {
  // Despite the name nothing is opened: this turns the script's number into a slot and reports
  // when it is not in use. A slot whose open failed still gets through, so callers have to cope
  // with a closed handle.
  int32_t file = IntArg(args, 0);
  if (!ValidSlot(file) || !BinaryFiles()[file].in_use) {
    Report("File is not opened.");
    return nullptr;
  }
  return &BinaryFiles()[file];
}

bool ReadBinaryByte(BinaryFile& file, unsigned char& byte) {
  if (!file.handle.IsOpen() || file.position < 0) return false;
  // A position outside the block, before or after it, causes a new fill that begins exactly there.
  // At position 5000 a full fill covers 5000 to 9095, so reading forward stays in the block, while
  // stepping back to 4999 costs another fill.
  if (file.position < file.block_start ||
      file.position >= file.block_start + static_cast<int64_t>(file.block_length)) {
    int64_t n = file.handle.ReadAt(file.position, file.block.data(), file.block.size());
    // The end of the file and a failed read are treated alike, and both give false. Emptying the
    // block makes the next attempt ask the file again, which matters when bytes have been written
    // at the end meanwhile.
    if (n <= 0) {
      file.block_length = 0;
      return false;
    }
    file.block_start = file.position;
    file.block_length = static_cast<size_t>(n);
  }
  byte = file.block[static_cast<size_t>(file.position - file.block_start)];
  ++file.position;
  return true;
}

bool WriteBinaryByte(BinaryFile& file, unsigned char byte) {
  if (!file.handle.IsOpen() || file.position < 0) return false;
  if (!file.handle.WriteAt(file.position, &byte, 1)) return false;
  // The write goes to the file first and is then copied into the block if it falls inside. Without
  // this, seeking back and reading would return the old byte from the block. A write outside needs
  // no copy, as a read there refills.
  if (file.position >= file.block_start &&
      file.position < file.block_start + static_cast<int64_t>(file.block_length))
    file.block[static_cast<size_t>(file.position - file.block_start)] = byte;
  ++file.position;
  return true;
}

// --- Registry ----------------------------------------------------------------------

std::string GameKey() { return "\\Software\\Lorvane\\" + std::to_string(GameId); }

// Every registry routine goes through this one function, so the store they work on is chosen in a
// single place.
RegistryStore& Registry() { return RegistryStore::User(); }

// --- filename_* ----------------------------------------------------------------------

size_t LastDelimiter(std::string_view name) { return name.find_last_of("\\:"); }

}  // namespace

// --- Secure mode ------------------------------------------------------------------------

void SetSecureModeOption(bool on) { secure_mode_option = on; }

void ReadSecureMode() {
  // The mode starts as off and stays off when the key or its first value is absent. The second
  // value is looked at only if the first turned the mode on, and then replaces it: 1 followed by 0
  // gives off. An option that is on wins over both.
  bool secure = false;
  RegistryStore& store = Registry();
  constexpr std::string_view kKey = "\\Software\\Lorvane\\Version 6\\Preferences";
  if (store.KeyExists(RegistryRoot::CurrentUser, kKey)) {
    // A value that is not a 32-bit integer cannot be trusted to mean "off".
    auto flag = [&](std::string_view name) -> std::optional<bool> {
      auto value = store.ReadValue(RegistryRoot::CurrentUser, kKey, name);
      if (!value) return std::nullopt;
      auto dword = store.ReadDword(RegistryRoot::CurrentUser, kKey, name);
      return dword ? *dword != 0 : true;
    };
    if (auto warning = flag("Warning")) secure = *warning;
    if (secure)
      if (auto running = flag("LorvaneRunning")) secure = *running;
  }
  secure_mode = secure || secure_mode_option;
}

bool SecureMode() { return secure_mode; }

// Only names with a folder part are refused: in secure mode "save.txt" passes and "data\save.txt"
// does not. Outside secure mode no name is refused.
bool SecureModeRefusesName(std::string_view name) { return secure_mode && HasSeparator(name); }

bool RefuseSecureWrite(std::string_view name) {
  // Returns true when the write was refused, and the report has then already been made. A caller
  // should simply stop and not report again.
  if (!SecureModeRefusesName(name)) return false;
  Report("In secure mode you cannot write file " + std::string(name));
  return true;
}

// --- Text forms of reals -------------------------------------------------------------------

char DecimalSeparator() {
  // Zero means that no override is set, so passing 0 to SetDecimalSeparator goes back to the
  // locale. The locale is asked on each call, and nothing is remembered here.
  if (decimal_separator_override) return decimal_separator_override;
  return platform::LocaleDecimalSeparator();
}

void SetDecimalSeparator(char separator) { decimal_separator_override = separator; }

// The leading space separates numbers written one after another: without it two writes would run
// together into one token. ReadReal skips it, so the numbers can be read back one by one.
std::string FileRealText(double x) { return " " + WithSeparator(realtext::FourDecimals(x)); }

std::string IniRealText(double x) {
  // Zero and non-finite values are handled before the exponent is computed, as they have no
  // decimal exponent. Non-finite text is returned without the separator replacement.
  if (!std::isfinite(x)) return realtext::NonFinite(x);
  if (x == 0) return "0";
  int exponent = realtext::DecimalExponent(x, 15);
  std::string text;
  if (exponent < -4 || exponent >= 15) {
    text = realtext::Scientific(x, 15, false);
  } else {
    // The number of decimals is chosen to give 15 significant digits. For 2.5 the exponent is 0,
    // so 14 decimals are printed and the trailing zeros then cut to "2.5". At exponent 14 there
    // are no decimals left.
    text = realtext::ToChars(x, std::chars_format::fixed, 14 - exponent);
    // Zeros are cut only when there is a point. A whole number of 15 digits is printed without
    // one, and trimming it would remove zeros that belong to its value.
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
  }
  return WithSeparator(text);
}

// Reading never fails: the scan stops at the first character that does not fit and uses what it
// has. "12x" gives 12, "abc" gives 0, and "1.5e2" gives 1.5 times 100, so 150. Point and comma
// both count as the decimal mark whatever the locale, and a second mark ends the scan, so "1.2.3"
// gives 1.2.
double ParseIniReal(std::string_view text) {
  double mantissa = 0, place = 1;
  int exponent = 0;
  double mantissa_sign = 1, exponent_sign = 1;
  bool point = false, has_exponent = false;
  for (unsigned char c : text) {
    if (c == '.' || c == ',') {
      if (point || has_exponent) break;
      point = true;
    } else if (c == 'E' || c == 'e') {
      if (has_exponent) break;
      has_exponent = true;
    } else if (c == '-') {
      // Each minus flips a sign instead of setting it, so "--5" is 5. Which sign is flipped
      // depends on whether the exponent letter has been seen yet.
      if (has_exponent)
        exponent_sign = -exponent_sign;
      else
        mantissa_sign = -mantissa_sign;
    } else if (c >= '0' && c <= '9') {
      int d = c - '0';
      // The limit also protects the int: the last step that is allowed starts from at most 99999
      // and gives at most 999999. Further digits are read but ignored, so a long run of them
      // cannot overflow.
      if (has_exponent) {
        if (exponent < 100000) exponent = exponent * 10 + d;  // far beyond any double already
      } else if (point) {
        // place is divided before it is used, so the first digit after the mark counts as tenths.
        // "0.25" adds 2 times 0.1 and then 5 times 0.01.
        place /= 10;
        mantissa += d * place;
      } else {
        mantissa = mantissa * 10 + d;
      }
    } else {
      break;
    }
  }
  // No digits before the exponent mean zero, however large the exponent (no 0 * inf).
  if (mantissa == 0) return 0;
  return std::pow(10.0, exponent_sign * exponent) * mantissa_sign * mantissa;
}

void ResetFileFunctionState() {
  // Files left open are closed without reporting failures, and the loops include slot 0, so the
  // file without a number is closed too. The secure mode and the decimal separator are not touched
  // and carry over.
  for (BinaryFile& file : BinaryFiles()) file.Close();
  for (TextFile& file : TextFiles()) file.Close();
  search = Search{};
  registry_root = RegistryRoot::CurrentUser;
  ini_file.reset();
}

// --- Binary files -----------------------------------------------------------------------------

void F_FileBinOpen(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto& files = BinaryFiles();
  int slot = 0;
  for (int i = 1; i <= 32 && !slot; ++i)
    if (!files[i].in_use) slot = i;
  if (!slot) {
    Report("Cannot open another file (maximum exceeded).");
    return;
  }
  // The free slot is looked for before the name is examined, so with all 32 in use that error
  // comes first even for a name that would be refused.
  std::string_view name = StrArg(args, 0);
  int32_t mode = IntArg(args, 1);
  // Writing a binary file elsewhere is as dangerous as writing a text file there.
  if (mode != 0 && SecureModeRefusesName(name)) {
    Report("In secure mode you cannot write file " + std::string(name));
    return;
  }
  BinaryFile& file = files[slot];
  // A fresh object clears the position and block that the previous user left in the slot. Without
  // it, a new file could start at an old position or serve bytes of another file.
  file = BinaryFile{};
  file.in_use = true;
  file.name = std::string(name);
  file.native = Native(name);
  bool opened = false;
  // Mode 0 reads, 1 writes, and any other value does both. None of them creates a file, so opening
  // a missing one is an error here; F_FileBinRewrite is the routine that can create it.
  if (mode == 0) {
    opened = file.handle.Open(file.native, platform::FileAccess::Read,
                              platform::FileCreation::OpenExisting);
  } else {
    opened =
        OpenForWriting(file.handle, file.native,
                       mode == 1 ? platform::FileAccess::Write : platform::FileAccess::ReadWrite,
                       platform::FileCreation::OpenExisting);
  }
  if (!opened) Report("Error opening binary file.");
  // The number is returned even after a failed open, because the slot is in use from this point
  // and the script needs the number to close it.
  result.SetReal(slot);
}

void F_FileBinRewrite(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  int32_t slot = IntArg(args, 0);
  if (!ValidSlot(slot) || !BinaryFiles()[slot].in_use) {
    Report("Trying to rewrite unopened file.");
    return;
  }
  BinaryFile& file = BinaryFiles()[slot];
  // The check is repeated because opening with mode 0 accepts names with folders even in secure
  // mode. A file opened only for reading could otherwise be emptied and written through this
  // routine.
  if (SecureModeRefusesName(file.name)) {
    Report("In secure mode you cannot write file " + file.name);
    return;
  }
  bool opened = OpenForWriting(file.handle, file.native, platform::FileAccess::ReadWrite,
                               platform::FileCreation::CreateOrTruncate);
  // The old contents are gone after truncation, so both the position and the block must be
  // dropped. Bytes still held in the block would otherwise be returned for a file that is now
  // empty.
  file.position = 0;
  file.block_length = 0;
  if (!opened) Report("Error rewriting file.");
}

void F_FileBinClose(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  int32_t slot = IntArg(args, 0);
  if (!ValidSlot(slot) || !BinaryFiles()[slot].in_use) {
    Report("Trying to close unopened file.");
    return;
  }
  BinaryFile& file = BinaryFiles()[slot];
  // The handle is closed here first to get its answer, since BinaryFile::Close returns nothing.
  // The second call then clears the flag and the block, so the slot is free even if closing
  // failed.
  bool ok = file.handle.Close();
  file.Close();
  if (!ok) Report("Error closing file.");
}

void F_FileBinPosition(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  BinaryFile* file = OpenBinary(args);
  if (!file) return;
  if (!file->handle.IsOpen()) {
    Report("Error retrieving file position.");
    return;
  }
  // This is the position kept in the slot, not one asked from the system. The read-ahead of up to
  // 4096 bytes therefore does not show: after one byte is read from the start, the answer is 1.
  result.SetReal(static_cast<double>(file->position));
}

void F_FileBinSize(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  BinaryFile* file = OpenBinary(args);
  if (!file) return;
  int64_t size = file->handle.Size();
  // A negative size stands for failure, so a size of 0 is a valid answer for an empty file.
  if (size < 0) {
    Report("Error retrieving file size.");
    return;
  }
  result.SetReal(static_cast<double>(size));
}

void F_FileBinSeek(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  BinaryFile* file = OpenBinary(args);
  if (!file) return;
  // The file itself is not touched; only the slot's position changes, and the block stays usable
  // if the new position is inside it. A position beyond the end is accepted here and shows up at
  // the next read, which fails.
  int64_t position = number::RoundToInt64(args[1].real);
  if (!file->handle.IsOpen() || position < 0) {
    Report("Error seeking.");
    return;
  }
  file->position = position;
}

void F_FileBinReadByte(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  BinaryFile* file = OpenBinary(args);
  if (!file) return;
  unsigned char byte = 0;
  if (!ReadBinaryByte(*file, byte)) {
    Report("Error reading byte.");
    return;
  }
  result.SetReal(byte);
}

void F_FileBinWriteByte(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  BinaryFile* file = OpenBinary(args);
  if (!file) return;
  // Only the low eight bits are written, so values outside 0 to 255 wrap around: 256 becomes 0,
  // 300 becomes 44 and -1 becomes 255.
  unsigned char byte = static_cast<unsigned char>(IntArg(args, 1) & 0xff);
  if (!WriteBinaryByte(*file, byte)) Report("Error writing byte.");
}

// --- Text files ---------------------------------------------------------------------------------

namespace {

TextFile* ReadingFile(int32_t slot, const char* message) {
  // The range test must come first, as it guards the index in the second half. A number open for
  // writing gets the same message as one that is not open at all.
  if (!ValidSlot(slot) || TextFiles()[slot].state != kReading) {
    Report(message);
    return nullptr;
  }
  return &TextFiles()[slot];
}

TextFile* WritingFile(int32_t slot, const char* message) {
  if (!ValidSlot(slot) || TextFiles()[slot].state != kWriting) {
    Report(message);
    return nullptr;
  }
  return &TextFiles()[slot];
}

// The pointer must not be null; callers pass what ReadingFile or LegacyFor returned after testing
// it. When reading fails the partial line is dropped and result is left as it was.
void ReadStringFrom(TextFile* file, RValue& result) {
  std::string line;
  if (!ReadLineRest(*file, line)) {
    Report("Error reading string.");
    return;
  }
  SetString(result, line);
}

void ReadRealFrom(TextFile* file, RValue& result) {
  double value = 0;
  switch (ReadReal(*file, value)) {
    case RealRead::Ok:
      result.SetReal(value);
      break;
    // Reaching the end without finding a number is not reported, and result stays untouched. A
    // script that needs to tell this from a number has to ask for the end of the file first.
    case RealRead::End:
      break;
    case RealRead::Error:
      Report("Error reading real.");
      break;
  }
}

void EofOf(TextFile* file, RValue& result) {
  // A file that failed to open has nothing more to give.
  int c = file->Peek();
  result.SetReal(c == TextFile::kEnd || c == TextFile::kError ? 1 : 0);
}

void OpenTextNumbered(const RValue* args, RValue& result, bool append) {
  int slot = FreeTextSlot();
  if (!slot) {
    Report("Cannot open another file (maximum exceeded).");
    return;
  }
  std::string_view name = StrArg(args, 0);
  // The refusal comes before anything is opened, so the file stays as it is, the slot stays free
  // and result keeps its value.
  if (RefuseTextWrite(name, append)) return;
  OpenTextWrite(slot, name, append,
                append ? "Error opening file for appending." : "Error opening file for writing.");
  result.SetReal(slot);
}

}  // namespace

void F_FileTextOpenRead(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  int slot = FreeTextSlot();
  if (!slot) {
    Report("Cannot open another file (maximum exceeded).");
    return;
  }
  // For a missing file result is not set, so no file number is given and there is nothing to
  // close.
  if (OpenTextRead(slot, StrArg(args, 0), "Error opening file for reading.")) result.SetReal(slot);
}

void F_FileTextOpenWrite(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  OpenTextNumbered(args, result, false);
}

void F_FileTextOpenAppend(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  OpenTextNumbered(args, result, true);
}

void F_FileTextClose(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  int32_t slot = IntArg(args, 0);
  if (!ValidSlot(slot)) {
    Report("Trying to close unexisting text file.");
    return;
  }
  TextFile& file = TextFiles()[slot];
  // Closing a number that is in range but not open does nothing and is not reported, so closing
  // twice is harmless. Only a number outside 1 to 32 is an error.
  if (file.state == kFree) return;
  if (!file.Close()) Report("Error closing file.");
}

void F_FileTextReadString(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (TextFile* file = ReadingFile(IntArg(args, 0), "File is not opened for reading."))
    ReadStringFrom(file, result);
}

void F_FileTextReadReal(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (TextFile* file = ReadingFile(IntArg(args, 0), "File is not opened for reading."))
    ReadRealFrom(file, result);
}

void F_FileTextReadln(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (TextFile* file = ReadingFile(IntArg(args, 0), "File is not opened for reading."))
    if (!SkipLine(*file)) Report("Error reading line.");
}

void F_FileTextEof(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (TextFile* file = ReadingFile(IntArg(args, 0), "File is not opened for reading."))
    EofOf(file, result);
}

void F_FileTextWriteString(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The text is written as given, with no line break added. A script ends a line with
  // F_FileTextWriteln, which always writes CR LF.
  if (TextFile* file = WritingFile(IntArg(args, 0), "File is not opened."))
    WriteText(*file, StrArg(args, 1));
}

void F_FileTextWriteReal(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (TextFile* file = WritingFile(IntArg(args, 0), "File is not opened."))
    WriteText(*file, FileRealText(args[1].real));
}

void F_FileTextWriteln(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (TextFile* file = WritingFile(IntArg(args, 0), "File is not opened."))
    WriteText(*file, "\r\n");
}

// --- The legacy file ----------------------------------------------------------------------------

namespace {

// Each open of the unnumbered file goes through here first, since there is only one slot for it.
// With nothing open this does nothing, so F_FileClose can be called at any time.
void CloseLegacy() {
  TextFile& file = TextFiles()[kLegacySlot];
  if (file.state != kFree && !file.Close()) Report("Error closing file.");
}

TextFile* LegacyFor(TextState state, const char* message) {
  TextFile& file = TextFiles()[kLegacySlot];
  if (file.state != state) {
    Report(message);
    return nullptr;
  }
  return &file;
}

void OpenLegacyWrite(const RValue* args, bool append) {
  // The previous file is closed before the name is checked, so a refused name leaves no file open.
  // It also lets a script reopen the file it has just been using.
  CloseLegacy();
  std::string_view name = StrArg(args, 0);
  if (RefuseTextWrite(name, append)) return;
  OpenTextWrite(kLegacySlot, name, append,
                append ? "Error opening file for appending." : "Error opening file for writing.");
}

}  // namespace

void F_FileOpenRead(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CloseLegacy();
  // The outcome is ignored because the unnumbered form has no number to return. If the file is
  // missing the slot stays free, and the first read reports that nothing is open for reading.
  OpenTextRead(kLegacySlot, StrArg(args, 0), "Error opening file for reading.");
}

void F_FileOpenWrite(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  OpenLegacyWrite(args, false);
}

void F_FileOpenAppend(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  OpenLegacyWrite(args, true);
}

void F_FileClose(CInstance*, CInstance*, int, const RValue*, RValue&) { CloseLegacy(); }

void F_FileReadString(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  if (TextFile* file = LegacyFor(kReading, "File not opened for reading."))
    ReadStringFrom(file, result);
}

void F_FileReadReal(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  if (TextFile* file = LegacyFor(kReading, "File not opened for reading."))
    ReadRealFrom(file, result);
}

void F_FileReadln(CInstance*, CInstance*, int, const RValue*, RValue&) {
  if (TextFile* file = LegacyFor(kReading, "File not opened for reading."))
    if (!SkipLine(*file)) Report("Error reading line.");
}

void F_FileEof(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  if (TextFile* file = LegacyFor(kReading, "File is not opened for reading.")) EofOf(file, result);
}

void F_FileWriteString(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (TextFile* file = LegacyFor(kWriting, "File not opened for writing."))
    WriteText(*file, StrArg(args, 0));
}

void F_FileWriteReal(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (TextFile* file = LegacyFor(kWriting, "File not opened for writing."))
    WriteText(*file, FileRealText(args[0].real));
}

void F_FileWriteln(CInstance*, CInstance*, int, const RValue*, RValue&) {
  if (TextFile* file = LegacyFor(kWriting, "File not opened for writing."))
    WriteText(*file, "\r\n");
}

// --- Files and folders
// ----------------------------------------------------------------------------

void F_FileExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(platform::FileExists(Native(StrArg(args, 0))) ? 1 : 0);
}

void F_FileDelete(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  std::string_view name = StrArg(args, 0);
  // The name is checked as the script wrote it, before Native resolves it. The outcome of the
  // deletion itself is not passed on; a script can find out with F_FileExists.
  if (SecureModeRefusesName(name)) {
    Report("In Secure mode you cannot delete file " + std::string(name));
    return;
  }
  platform::DeleteFileAt(Native(name));
}

void F_FileRename(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  std::string_view from = StrArg(args, 0);
  std::string_view to = StrArg(args, 1);
  if (SecureModeRefusesName(from) || SecureModeRefusesName(to)) {
    Report("In Secure mode you cannot rename file " + std::string(from) + " into " +
           std::string(to));
    return;
  }
  std::string source = Native(from);
  std::string target = Native(to);
  // Renaming "Save.txt" to "SAVE.TXT" is the case meant here: when Native finds the existing file
  // for both names, a plain rename would have the same source and target and the change of case
  // would be lost.
  if (platform::SameFile(source, target)) {
    // The resolver found the file itself under the new name's other spelling:
    // this is a change of case, which gets the new name as written.
    size_t cut = to.find_last_of("\\/:");
    std::string leaf =
        platform::Windows1252ToUtf8(cut == std::string_view::npos ? to : to.substr(cut + 1));
    // Only the last part is replaced by the script's spelling; the resolved folder before it is
    // kept. The part was converted to UTF-8 above because script text is Windows-1252 while native
    // paths are UTF-8.
    size_t slash = target.rfind('/');
    target = slash == std::string::npos ? leaf : target.substr(0, slash + 1) + leaf;
    if (target == source) return;
  }
  platform::RenameNoReplace(source, target);  // never replaces an existing file
}

void F_FileCopy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  std::string_view from = StrArg(args, 0);
  std::string_view to = StrArg(args, 1);
  // Both names have to pass, so in secure mode a file from another folder cannot be copied in
  // under a plain name either.
  if (SecureModeRefusesName(from) || SecureModeRefusesName(to)) {
    Report("In Secure mode you cannot copy file " + std::string(from) + " to " + std::string(to));
    return;
  }
  platform::CopyFileOver(Native(from), Native(to));
}

void F_DirectoryExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(platform::DirectoryExists(Native(StrArg(args, 0))) ? 1 : 0);
}

void F_DirectoryCreate(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  std::string_view name = StrArg(args, 0);
  if (SecureModeRefusesName(name)) {
    Report("In Secure mode you cannot create directory " + std::string(name));
    return;
  }
  platform::CreateDirectories(Native(name));
}

namespace {

void NextFound(RValue& result) {
  if (!search.active) {
    SetString(result, "");
    return;
  }
  // Running out of names clears the search, so further calls keep returning an empty string
  // through the first test. An empty string is the script's sign to stop.
  if (search.next >= search.found.size()) {
    search = Search{};
    SetString(result, "");
    return;
  }
  SetString(result, search.found[search.next++].name);
}

}  // namespace

void F_FileFindFirst(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The old search is dropped before the new one is prepared, so names of the two never mix, even
  // if the new one finds nothing.
  search = Search{};
  std::string_view mask = StrArg(args, 0);
  size_t cut = mask.find_last_of("\\/:");
  std::string folder = ".";
  std::string_view leaf = mask;
  // The mask is split at the last separator: "saves\*.txt" gives the folder "saves\" and the
  // pattern "*.txt". Only the folder part goes through Native; the pattern is handed on as
  // written.
  if (cut != std::string_view::npos) {
    leaf = mask.substr(cut + 1);
    // "C:*.txt" is drive-relative: the current folder.
    if (mask[cut] != ':') folder = Native(mask.substr(0, cut + 1));
    if (folder.empty()) folder = ".";
  }
  uint32_t attributes = static_cast<uint32_t>(IntArg(args, 1));
  search.found = platform::FindFiles(folder, leaf, attributes);
  search.active = !search.found.empty();
  NextFound(result);
}

void F_FileFindNext(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  NextFound(result);
}

void F_FileFindClose(CInstance*, CInstance*, int, const RValue*, RValue&) { search = Search{}; }

void F_FileAttributes(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // -1 means that the attributes could not be obtained. Otherwise the answer is 1 when at least
  // one of the requested bits is set, not necessarily all: a file with 0x21 asked for 0x03 gives
  // 1. A request of 0 gives 0.
  auto attributes = platform::FileAttributes(Native(StrArg(args, 0)));
  if (!attributes) {
    result.SetReal(-1);
    return;
  }
  result.SetReal((*attributes & static_cast<uint32_t>(IntArg(args, 1))) != 0 ? 1 : 0);
}

void F_FilenameName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view name = StrArg(args, 0);
  // For "C:\games\run.exe" the last delimiter is at 8, which gives "run.exe". F_FilenamePath cuts
  // at the same place and gives "C:\games\", so joining the two restores the full name.
  size_t cut = LastDelimiter(name);
  SetString(result, cut == std::string_view::npos ? name : name.substr(cut + 1));
}

void F_FilenamePath(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view name = StrArg(args, 0);
  size_t cut = LastDelimiter(name);
  SetString(result, cut == std::string_view::npos ? std::string_view() : name.substr(0, cut + 1));
}

void F_FilenameDir(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view name = StrArg(args, 0);
  size_t cut = LastDelimiter(name);
  if (cut == std::string_view::npos) {
    SetString(result, "");
    return;
  }
  // The delimiter is included at first and dropped only for an ordinary folder: "C:\games\run.exe"
  // gives "C:\games", while "C:\run.exe" gives "C:\" and "C:run.exe" gives "C:".
  size_t length = cut + 1;
  // The "\" of a root ("C:\", "\") stays; any other trailing "\" goes.
  if (cut > 0 && name[cut] == '\\' && name[cut - 1] != '\\' && name[cut - 1] != ':') length = cut;
  SetString(result, name.substr(0, length));
}

void F_FilenameDrive(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view name = StrArg(args, 0);
  if (name.size() >= 2 && name[1] == ':') {
    SetString(result, name.substr(0, 2));
  } else if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') {
    // "\\server\share": up to the separator after the share name.
    size_t server_end = name.find('\\', 2);
    size_t share_end = server_end == std::string_view::npos ? std::string_view::npos
                                                            : name.find('\\', server_end + 1);
    SetString(result, name.substr(0, share_end));
  } else {
    SetString(result, "");
  }
}

void F_FilenameExt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view name = StrArg(args, 0);
  // Searching for the delimiters together with the dot keeps a dot in a folder name out of it: in
  // "a.b\readme" the last match is the separator, so there is no extension. "x.tar.gz" gives
  // ".gz", with its dot.
  size_t dot = name.find_last_of(".\\:");
  SetString(result, dot != std::string_view::npos && name[dot] == '.' ? name.substr(dot)
                                                                      : std::string_view());
}

void F_FilenameChangeExt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string_view name = StrArg(args, 0);
  size_t dot = name.find_last_of(".\\:");
  std::string_view stem =
      dot != std::string_view::npos && name[dot] == '.' ? name.substr(0, dot) : name;
  // The new extension is attached as it is and must bring its own dot: "run.exe" with ".bak" gives
  // "run.bak", but with "bak" it gives "runbak". A name without extension gets it appended.
  SetString(result, std::string(stem) + std::string(StrArg(args, 1)));
}

// --- Programs, command line and environment
// ----------------------------------------------------------

void F_ExecuteProgram(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  std::string_view program = StrArg(args, 0);
  // Starting programs is refused for every name in secure mode, not just for names with a folder,
  // because a started program is not bound by the checks made here.
  if (secure_mode) {
    Report("In Secure mode you cannot execute program " + std::string(program));
    return;
  }
  // The program stays one argument of its own and the arguments are split
  // the Windows way: nothing reaches a shell, so no text becomes a command.
  if (!RunProgram(program, StrArg(args, 1), "", args[2].real >= 0.5))
    Report("Cannot execute " + std::string(program));
}

void F_ExecuteShell(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  std::string_view file = StrArg(args, 0);
  if (secure_mode) {
    Report("In Secure mode you cannot execute program " + std::string(file));
    return;
  }
  if (!ShellOpen(file, StrArg(args, 1), "")) Report("Cannot execute " + std::string(file));
}

// GameParameters holds the game's path and the arguments after it, as the system gave them.
void F_ParameterCount(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  // The game's own path is not counted: three entries give 2, and F_ParameterString then accepts 0
  // to 2. The test for an empty list is needed because size() - 1 is unsigned and would wrap to a
  // huge number.
  result.SetReal(GameParameters.empty() ? 0 : static_cast<double>(GameParameters.size() - 1));
}

void F_ParameterString(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  int32_t n = IntArg(args, 0);
  // The negative test has to precede the cast, which would turn -1 into a very large index. Entry
  // 0 is a path and gets "\" separators, while the others are only converted to 8-bit text, so a
  // "/" in them survives.
  if (n < 0 || static_cast<size_t>(n) >= GameParameters.size())
    SetString(result, "");
  else if (n == 0)
    SetString(result, ScriptPath(GameParameters[0]));
  else
    SetString(result, platform::Utf8ToWindows1252(GameParameters[static_cast<size_t>(n)]));
}

void F_EnvironmentGetVariable(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  std::string name = platform::Windows1252ToUtf8(StrArg(args, 0));
  // The empty string is set first so that each of the later ways out leaves a string in result. An
  // exact spelling wins over the search below, which matters where names differing only in case
  // can exist side by side.
  SetString(result, "");
  if (std::optional<std::string> value = platform::EnvironmentVariable(name)) {
    SetString(result, platform::Utf8ToWindows1252(*value));
    return;
  }
  // Windows names ignore case ("Path", "temp"): take the first spelling that matches.
  if (name.empty() || name.find('=') != std::string::npos) return;
  for (const auto& [variable, value] : platform::EnvironmentVariables()) {
    if (platform::EqualsIgnoreCase1252(variable, name)) {
      SetString(result, platform::Utf8ToWindows1252(value));
      return;
    }
  }
}

// --- Registry
// ---------------------------------------------------------------------------------------

void F_RegistryWriteString(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The key is built from the game's number, so games with different numbers do not see each
  // other's values. As a script cannot choose the key here, the write is allowed in secure mode
  // too.
  Registry().WriteValue(RegistryRoot::CurrentUser, GameKey(), StrArg(args, 0),
                        RegistryValue::FromString(StrArg(args, 1)));
}

void F_RegistryWriteReal(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  Registry().WriteValue(RegistryRoot::CurrentUser, GameKey(), StrArg(args, 0),
                        RegistryValue::FromDouble(args[1].real));
}

void F_RegistryReadString(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto value = Registry().ReadString(RegistryRoot::CurrentUser, GameKey(), StrArg(args, 0));
  // A missing value reads as an empty string, and in F_RegistryReadReal as 0. A script that must
  // tell missing from empty has to call F_RegistryExists.
  SetString(result, value ? *value : std::string());
}

void F_RegistryReadReal(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto value = Registry().ReadDouble(RegistryRoot::CurrentUser, GameKey(), StrArg(args, 0));
  result.SetReal(value ? *value : 0);
}

void F_RegistryExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  RegistryStore& store = Registry();
  // Asking has a side effect: the game's key is created before the value is looked up. The key
  // alone does not make the answer 1, because only the value is tested.
  store.CreateKey(RegistryRoot::CurrentUser, GameKey());
  result.SetReal(store.ValueExists(RegistryRoot::CurrentUser, GameKey(), StrArg(args, 0)) ? 1 : 0);
}

void F_RegistryWriteStringExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Here the script chooses the key, and with F_RegistrySetRoot the root as well, so secure mode
  // refuses the write whatever the key. Reading through the Ext routines stays possible.
  if (secure_mode) {
    Report("In Secure mode you cannot write registry entries in " + std::string(StrArg(args, 0)));
    return;
  }
  Registry().WriteValue(registry_root, StrArg(args, 0), StrArg(args, 1),
                        RegistryValue::FromString(StrArg(args, 2)));
}

void F_RegistryWriteRealExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (secure_mode) {
    Report("In Secure mode you cannot write registry entries in " + std::string(StrArg(args, 0)));
    return;
  }
  Registry().WriteValue(registry_root, StrArg(args, 0), StrArg(args, 1),
                        RegistryValue::FromDouble(args[2].real));
}

void F_RegistryReadStringExt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto value = Registry().ReadString(registry_root, StrArg(args, 0), StrArg(args, 1));
  SetString(result, value ? *value : std::string());
}

void F_RegistryReadRealExt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  auto value = Registry().ReadDouble(registry_root, StrArg(args, 0), StrArg(args, 1));
  result.SetReal(value ? *value : 0);
}

void F_RegistryExistsExt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  RegistryStore& store = Registry();
  // Opening with creation allowed creates the key, which secure mode forbids.
  if (!secure_mode) store.CreateKey(registry_root, StrArg(args, 0));
  result.SetReal(store.ValueExists(registry_root, StrArg(args, 0), StrArg(args, 1)) ? 1 : 0);
}

void F_RegistrySetRoot(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Any number other than 1 to 3, including 0 and negative ones, selects CurrentUser. The choice
  // stays in force for later Ext calls until it is changed or the state is reset.
  switch (IntArg(args, 0)) {
    case 1:
      registry_root = RegistryRoot::LocalMachine;
      break;
    case 2:
      registry_root = RegistryRoot::ClassesRoot;
      break;
    case 3:
      registry_root = RegistryRoot::Users;
      break;
    default:
      registry_root = RegistryRoot::CurrentUser;
      break;
  }
}

// --- INI files
// ----------------------------------------------------------------------------------------

namespace {

platform::IniFile* Ini(const char* message) {
  // With no file open this reports and returns null, and the callers then leave result as it is.
  // The pointer belongs to ini_file and is valid only until the next open, close or reset.
  if (!ini_file) Report(message);
  return ini_file.get();
}

constexpr const char* kReadUndefined = "Trying to read from undefined INI file";
constexpr const char* kWriteUndefined = "Trying to write to undefined INI file";
constexpr const char* kChangeUndefined = "Trying to change undefined INI file";

void ReportIniWrite(bool ok) {
  if (!ok) Report("Error writing to INI file.");
}

}  // namespace

void F_IniOpen(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  std::string_view name = StrArg(args, 0);
  // A refused name leaves the INI file that was open before in place, so later reads and writes
  // still go to that one.
  if (HasSeparator(name)) {
    Report("INI files must be located in the same directory as the program");
    return;
  }
  // Fixed to the current folder now, as an absolute name, so a later change of folder keeps it.
  std::string folder = platform::CurrentDirectory();
  std::string native = Native(name);
  // Assigning the new object releases the one before it, so one INI file is open at a time and no
  // close is needed between two opens. If the current folder is not known the name stays relative.
  ini_file = std::make_unique<platform::IniFile>(folder.empty() ? native : folder + "/" + native);
}

void F_IniClose(CInstance*, CInstance*, int, const RValue*, RValue&) { ini_file.reset(); }

void F_IniReadString(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (platform::IniFile* ini = Ini(kReadUndefined))
    SetString(result, ini->ReadString(StrArg(args, 0), StrArg(args, 1), StrArg(args, 2)));
}

void F_IniReadReal(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The default is turned into text and parsed like a stored value, so it comes back with at most
  // 15 significant digits. It is used only when there is no stored text: a stored "abc" gives 0,
  // not the default.
  if (platform::IniFile* ini = Ini(kReadUndefined))
    result.SetReal(
        ParseIniReal(ini->ReadString(StrArg(args, 0), StrArg(args, 1), IniRealText(args[2].real))));
}

void F_IniWriteString(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (platform::IniFile* ini = Ini(kWriteUndefined))
    ReportIniWrite(ini->Write(StrArg(args, 0), StrArg(args, 1), StrArg(args, 2)));
}

void F_IniWriteReal(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The value is written in the same form that F_IniReadReal parses. A comma from the locale does
  // no harm, because ParseIniReal accepts both marks, so a file can be read under another locale.
  if (platform::IniFile* ini = Ini(kWriteUndefined))
    ReportIniWrite(ini->Write(StrArg(args, 0), StrArg(args, 1), IniRealText(args[2].real)));
}

void F_IniKeyExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (platform::IniFile* ini = Ini(kReadUndefined))
    result.SetReal(ini->KeyExists(StrArg(args, 0), StrArg(args, 1)) ? 1 : 0);
}

void F_IniSectionExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (platform::IniFile* ini = Ini(kReadUndefined))
    result.SetReal(ini->SectionExists(StrArg(args, 0)) ? 1 : 0);
}

void F_IniKeyDelete(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Deleting uses its own message for a missing file, but a failure is reported like a failed
  // write, since removing a key changes the file.
  if (platform::IniFile* ini = Ini(kChangeUndefined))
    ReportIniWrite(ini->DeleteKey(StrArg(args, 0), StrArg(args, 1)));
}

void F_IniSectionDelete(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (platform::IniFile* ini = Ini(kChangeUndefined))
    ReportIniWrite(ini->DeleteSection(StrArg(args, 0)));
}

// --- Registration
// ------------------------------------------------------------------------------------

std::span<const RFunctionRow> FileFunctionRows() {
  // Each row ties a script name to its routine and the number of arguments. The routines index
  // args without looking at a count, so the number must cover the highest index used:
  // F_ExecuteProgram reads args[2] and needs 3. The table is static, so the returned span stays
  // valid after the call.
  static constexpr RFunctionRow kRows[] = {
      {"file_bin_open", F_FileBinOpen, 2},
      {"file_bin_rewrite", F_FileBinRewrite, 1},
      {"file_bin_close", F_FileBinClose, 1},
      {"file_bin_position", F_FileBinPosition, 1},
      {"file_bin_size", F_FileBinSize, 1},
      {"file_bin_seek", F_FileBinSeek, 2},
      {"file_bin_read_byte", F_FileBinReadByte, 1},
      {"file_bin_write_byte", F_FileBinWriteByte, 2},
      {"file_text_open_read", F_FileTextOpenRead, 1},
      {"file_text_open_write", F_FileTextOpenWrite, 1},
      {"file_text_open_append", F_FileTextOpenAppend, 1},
      {"file_text_close", F_FileTextClose, 1},
      {"file_text_read_string", F_FileTextReadString, 1},
      {"file_text_read_real", F_FileTextReadReal, 1},
      {"file_text_readln", F_FileTextReadln, 1},
      {"file_text_eof", F_FileTextEof, 1},
      {"file_text_write_string", F_FileTextWriteString, 2},
      {"file_text_write_real", F_FileTextWriteReal, 2},
      {"file_text_writeln", F_FileTextWriteln, 1},
      {"file_open_read", F_FileOpenRead, 1},
      {"file_open_write", F_FileOpenWrite, 1},
      {"file_open_append", F_FileOpenAppend, 1},
      {"file_close", F_FileClose, 0},
      {"file_read_string", F_FileReadString, 0},
      {"file_read_real", F_FileReadReal, 0},
      {"file_readln", F_FileReadln, 0},
      {"file_eof", F_FileEof, 0},
      {"file_write_string", F_FileWriteString, 1},
      {"file_write_real", F_FileWriteReal, 1},
      {"file_writeln", F_FileWriteln, 0},
      {"file_exists", F_FileExists, 1},
      {"file_delete", F_FileDelete, 1},
      {"file_rename", F_FileRename, 2},
      {"file_copy", F_FileCopy, 2},
      {"directory_exists", F_DirectoryExists, 1},
      {"directory_create", F_DirectoryCreate, 1},
      {"file_find_first", F_FileFindFirst, 2},
      {"file_find_next", F_FileFindNext, 0},
      {"file_find_close", F_FileFindClose, 0},
      {"file_attributes", F_FileAttributes, 2},
      {"filename_name", F_FilenameName, 1},
      {"filename_path", F_FilenamePath, 1},
      {"filename_dir", F_FilenameDir, 1},
      {"filename_drive", F_FilenameDrive, 1},
      {"filename_ext", F_FilenameExt, 1},
      {"filename_change_ext", F_FilenameChangeExt, 2},
      {"execute_program", F_ExecuteProgram, 3},
      {"execute_shell", F_ExecuteShell, 2},
      {"parameter_count", F_ParameterCount, 0},
      {"parameter_string", F_ParameterString, 1},
      {"environment_get_variable", F_EnvironmentGetVariable, 1},
      {"registry_write_string", F_RegistryWriteString, 2},
      {"registry_write_real", F_RegistryWriteReal, 2},
      {"registry_read_string", F_RegistryReadString, 1},
      {"registry_read_real", F_RegistryReadReal, 1},
      {"registry_exists", F_RegistryExists, 1},
      {"registry_write_string_ext", F_RegistryWriteStringExt, 3},
      {"registry_write_real_ext", F_RegistryWriteRealExt, 3},
      {"registry_read_string_ext", F_RegistryReadStringExt, 2},
      {"registry_read_real_ext", F_RegistryReadRealExt, 2},
      {"registry_exists_ext", F_RegistryExistsExt, 2},
      {"registry_set_root", F_RegistrySetRoot, 1},
      {"ini_open", F_IniOpen, 1},
      {"ini_close", F_IniClose, 0},
      {"ini_read_string", F_IniReadString, 3},
      {"ini_read_real", F_IniReadReal, 3},
      {"ini_write_string", F_IniWriteString, 3},
      {"ini_write_real", F_IniWriteReal, 3},
      {"ini_key_exists", F_IniKeyExists, 2},
      {"ini_section_exists", F_IniSectionExists, 1},
      {"ini_key_delete", F_IniKeyDelete, 2},
      {"ini_section_delete", F_IniSectionDelete, 1},
  };
  return kRows;
}

// Script-visible form of a native path: 8-bit text with "\" separators.
std::string ScriptPath(std::string_view native) {
  // The conversion comes first, so the loop works on text with one byte per character.
  // F_ParameterString uses this for the game's own path, which gives scripts the separators that
  // the filename routines split at.
  std::string out = platform::Utf8ToWindows1252(native);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

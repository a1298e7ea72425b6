// The miscellaneous built-ins: events, run-time code, external functions,
// the window handle, debug messages, priorities, variables by name, the
// clipboard and dates.
#include "functions/Function_Misc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "functions/Function_File.h"
#include "functions/Support_DLL.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Clipboard.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Environment.h"
#include "platform/Platform_File.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Priority.h"
#include "runtime/Debug_Main.h"
#include "runtime/Event_Main.h"
#include "runtime/Instance_Class.h"
#include "base/Support_Number.h"
#include "runtime/Variable_Class.h"
#include "script/Code_Error.h"
#include "runtime/Code_Exec.h"
#include "script/Code_Variable.h"
#include "runtime/Variable_Main.h"

namespace function_misc {
namespace {

// A user event is an event of type 7 whose number is the script's number plus 10, so event_user(0)
// runs type 7, number 10.
constexpr int32_t kOtherEvent = 7;
constexpr int32_t kFirstUserEvent = 10;

constexpr const char* kSecureDllMessage = "In secure mode you cannot use DLLs";
constexpr const char* kDefineFailedMessage = "Error defining an external function.";
constexpr const char* kArrayIndexMessage = "Array index >= 32000";

// These readers make an argument usable whatever its type: a non-real gives 0 here rather than an
// error, and a real is rounded, not cut.
int32_t IntArg(const RValue* args, int i) {
  return args[i].IsReal() ? number::RoundToInt32(args[i].real) : 0;
}
int64_t LongArg(const RValue* args, int i) {
  return args[i].IsReal() ? number::RoundToInt64(args[i].real) : 0;
}
double RealArg(const RValue* args, int i) { return args[i].IsReal() ? args[i].real : 0.0; }
// The view borrows the argument's text, so it must not be kept after the call that owns args.
// Unlike the number readers, this one does not test the argument's type.
std::string_view StrArg(const RValue* args, int i) { return args[i].string.view(); }

// --- Events ---------------------------------------------------------------------------

void F_EventInherited(CInstance* self, CInstance* other, int, const RValue*, RValue&) {
  // Events run for an instance, so without one the event built-ins do nothing and report nothing.
  if (self == nullptr) return;
  ExecuteInheritedEvent(self, other);
}

void F_EventPerform(CInstance* self, CInstance* other, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  ExecuteInstanceEvent(self, other, IntArg(args, 0), IntArg(args, 1));
}

void F_EventUser(CInstance* self, CInstance* other, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  // A number beyond any event's names none.
  const int64_t number = LongArg(args, 0) + kFirstUserEvent;
  // The sum is held in 64 bits and tested before the cast, so a large argument cannot wrap round
  // to the number of some other event. Arguments from -10 to -1 pass the test and reach numbers 0
  // to 9.
  if (number < 0 || number > INT32_MAX) return;
  ExecuteInstanceEvent(self, other, kOtherEvent, static_cast<int32_t>(number));
}

void F_EventPerformObject(CInstance* self, CInstance* other, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  // The argument after self and other comes first here, ahead of the two numbers that
  // event_perform also takes.
  ExecuteEvent(self, other, IntArg(args, 0), IntArg(args, 1), IntArg(args, 2));
}

// --- External functions ---------------------------------------------------------------

// The type a type argument stands for: exactly 1 is a string, all else real.
int32_t TypeArg(const RValue* args, int i) {
  return IntArg(args, i) == kExternalString ? kExternalString : kExternalReal;
}

// Secure mode refuses every external built-in; a definition then gives -1,
// never an id that another definition holds.
bool RefusedBySecureMode(RValue& result, bool definition) {
  // A true return means that the refusal is already reported and the caller must leave at once.
  // For calls and frees the result is left as it was.
  if (!SecureMode()) return false;
  ReportRuntimeError(kSecureDllMessage, false);
  if (definition) result.SetReal(-1);
  return true;
}

// Turns the id from ExternalDefine into the script's result. The script receives -1 on failure as
// well as the error, so it can test the value itself.
void Defined(int32_t id, RValue& result) {
  result.SetReal(id);
  if (id == -1) ReportRuntimeError(kDefineFailedMessage, false);
}

// (library, name, call type, result type, argument count, types...)
void F_ExternalDefine(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  // The secure mode test stands before the argument checks, so in that mode a malformed definition
  // reports only the refusal.
  if (RefusedBySecureMode(result, true)) return;
  // Set ahead of the checks, so that each early return below already leaves -1 as the answer.
  result.SetReal(-1);
  // With fewer than five arguments there is no count to read, and -1 stands in. Otherwise the
  // count must match what was passed: two typed arguments need argc 7, the five fixed ones plus
  // two. Past this test n cannot be negative.
  const int64_t n = argc >= 5 ? LongArg(args, 4) : -1;
  if (argc < 5 || n + 5 != argc) {
    ReportRuntimeError("Wrong number of arguments to external_define()", false);
    return;
  }
  // This bound must come before the loop, because types has room for just kMaxExternalArguments
  // entries and is indexed by i < n.
  if (n > kMaxExternalArguments) {
    ReportRuntimeError("DLL functions can have at most 12 arguments", false);
    return;
  }
  std::array<int32_t, kMaxExternalArguments> types{};
  for (int32_t i = 0; i < n; ++i) {
    // The test is for any type other than 0, not just for the string type. A type of 2 therefore
    // counts as real in a definition with three arguments, but is refused in one with five.
    if (n > kMaxExternalStringArguments && IntArg(args, 5 + i) != 0) {
      ReportRuntimeError("DLL functions with more than 4 arguments cannot have string arguments",
                         false);
      return;
    }
    types[size_t(i)] = TypeArg(args, 5 + i);
  }
  // The script gives the result type as its fourth argument, before the count, while
  // ExternalDefine takes it last.
  Defined(ExternalDefine(StrArg(args, 0), StrArg(args, 1), IntArg(args, 2), int32_t(n),
                         types.data(), TypeArg(args, 3)),
          result);
}

void F_ExternalCall(CInstance*, CInstance*, int argc, const RValue* args, RValue& result) {
  if (RefusedBySecureMode(result, false)) return;
  // A call without an id, or with more values than a definition can have, returns silently and
  // leaves the result untouched.
  if (argc < 1 || argc - 1 > kMaxExternalArguments) return;
  // The first argument is the id, so the values for the external function begin at args + 1 and
  // number argc - 1.
  ExternalCall(IntArg(args, 0), argc - 1, args + 1, result);
}

void F_ExternalFree(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (RefusedBySecureMode(result, false)) return;
  // Freeing goes by library name, not by the id of one definition.
  ExternalFree(StrArg(args, 0));
}

// external_defineN: (library, name, N types when N <= 4, result type).
template <int N>
void F_ExternalDefineN(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (RefusedBySecureMode(result, true)) return;
  // Past the limit for string arguments no types are passed, and the result type moves forward to
  // fill the gap. With N = 3 it is args[5] of six arguments; with N = 6 it is args[2] of three.
  // The counts in kRows must follow the same rule.
  constexpr int kTyped = N <= kMaxExternalStringArguments ? N : 0;
  std::array<int32_t, kMaxExternalArguments> types{};
  for (int i = 0; i < kTyped; ++i) types[size_t(i)] = TypeArg(args, 2 + i);
  // The numbered forms have no argument for the call type, so it is fixed to kExternalCdecl here;
  // external_define lets the script choose it.
  Defined(ExternalDefine(StrArg(args, 0), StrArg(args, 1), kExternalCdecl, N, types.data(),
                         TypeArg(args, 2 + kTyped)),
          result);
}

// Needs no look at argc, since the row of each of these in kRows declares N + 1 arguments: the id
// and N values.
template <int N>
void F_ExternalCallN(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (RefusedBySecureMode(result, false)) return;
  ExternalCall(IntArg(args, 0), N, args + 1, result);
}

// --- Code -----------------------------------------------------------------------------

// Compiles the text as a program and runs it for self and other with the
// built-in's result as its result. A run that fails because code nests too
// deeply ends the game: every level above it would fail the same way.
void ExecuteText(CInstance* self, CInstance* other, std::string_view text,
                 const char* compile_failure, RValue& result) {
  // After a fatal error nothing more runs: the levels of a recursion that
  // ended so unwind at once instead of starting it again.
  if (ErrorAborted()) return;
  // The owner with its own deleter releases the code on each way out: failed compilation, failed
  // run or success.
  std::unique_ptr<CCode, CCodeRelease> code(CCode::Create(text, false));
  if (!code->Compile()) {
    // A text that does not compile is reported and the game goes on; the result stays as the
    // caller set it.
    ReportError(std::string(compile_failure) + CodeErrorText(), false);
    // The error text is shared state. Left in place, it could be taken for the failure of code
    // that runs later.
    ClearCodeError();
    return;
  }
  if (ExecuteCode(self, other, code.get(), result)) return;
  // The text is copied out before it is cleared, because both the depth test and the report below
  // still need it.
  const std::string failure = CodeErrorText();
  ClearCodeError();
  // The depth failure is recognised by its message alone, so the code that raises it must keep
  // using kNestedTooDeeplyMessage. The flag then makes the report fatal, which ErrorAborted shows
  // to the outer levels.
  const bool too_deep = failure.find(kNestedTooDeeplyMessage) != std::string::npos;
  ReportRuntimeError(failure, too_deep);
  // Cleared a second time so that this level returns with no error pending, even if the reporting
  // has set one.
  ClearCodeError();
}

void F_ExecuteString(CInstance* self, CInstance* other, int, const RValue* args, RValue& result) {
  // The carriage return ends the heading, so the compiler's own error text starts on a new line.
  ExecuteText(self, other, StrArg(args, 0), "COMPILATION ERROR in string to be executed\r", result);
}

// The file's lines, each followed by a carriage return; a line ends at CR,
// LF or CR LF.
std::string LinesOf(std::string_view bytes) {
  std::string text;
  // The output is at most one character longer than the input, which happens when the last line
  // has no line end: "a" becomes "a" and CR. CR LF pairs only make it shorter.
  text.reserve(bytes.size() + 1);
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", i);
    // The last line has no line end of its own and gets one here. A file that does end in one
    // leaves the loop by its condition instead, so no extra blank line appears.
    if (end == std::string_view::npos) {
      text.append(bytes.substr(i));
      text += '\r';
      break;
    }
    text.append(bytes.substr(i, end - i));
    text += '\r';
    i = end + 1;
    // Skips the LF of a CR LF pair, so "a\r\nb" gives two lines, not three. In the opposite order,
    // LF then CR, the two count as separate line ends.
    if (bytes[end] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
  }
  return text;
}

void F_ExecuteFile(CInstance* self, CInstance* other, int, const RValue* args, RValue& result) {
  const std::string path = platform::ResolvePath(StrArg(args, 0));
  std::string bytes;
  // A file that cannot be read counts as missing.
  if (!platform::ReadWholeFile(path, bytes)) {
    ReportRuntimeError("Trying to execute non-existing file.", false);
    return;
  }
  // The text handed over is a temporary that lives until ExecuteText returns, so the view of it
  // stays valid for the whole run.
  ExecuteText(self, other, LinesOf(bytes), "COMPILATION ERROR in file to be executed\r", result);
}

// --- Window, debug messages, priority ----------------------------------------------------

void F_WindowHandle(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  // A script number is a double, which holds a handle exactly as long as its value stays within 53
  // bits.
  result.SetReal(static_cast<double>(WindowHandle()));
}

void F_ShowDebugMessage(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  AddDebugMessage(StrArg(args, 0));
}

void F_SetProgramPriority(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  using platform::ProgramPriority;
  // Normal is what 0 gives, and also any number outside -3 to 3, since the switch has no case for
  // them.
  ProgramPriority priority = ProgramPriority::Normal;
  switch (IntArg(args, 0)) {
    case -3:
      priority = ProgramPriority::Idle;
      break;
    case -2:
      priority = ProgramPriority::Lowest;
      break;
    case -1:
      priority = ProgramPriority::BelowNormal;
      break;
    case 1:
      priority = ProgramPriority::AboveNormal;
      break;
    case 2:
    case 3:  // real time would let a busy game starve the machine
      priority = ProgramPriority::Highest;
      break;
    default:
      break;
  }
  platform::SetProgramPriority(priority);
}

// --- Variables by name -------------------------------------------------------------------

int32_t IdArg(const RValue* args, int i) { return VariableIdOfName(StrArg(args, i)); }

// The cell index of one or two array indices; false (reported) when one is
// outside 0 to 31999.
bool CellArg(const RValue* args, int first, int count, int32_t& cell) {
  // With no indices the loop does not run and the cell is 0: a plain variable and the first cell
  // of an array are the same place.
  int64_t index = 0;
  for (int k = 0; k < count; ++k) {
    const int64_t i = LongArg(args, first + k);
    // Each index is tested on its own before it is combined. Otherwise a second index of 32000
    // would silently land in the next row.
    if (i < 0 || i >= kArrayRowLength) {
      ReportRuntimeError(kArrayIndexMessage, false);
      return false;
    }
    // Rows lie one after another, 32000 cells each: the indices 2 and 5 give 2 * 32000 + 5 =
    // 64005. The largest pair gives 1023999999, so the cast below cannot overflow.
    index = index * kArrayRowLength + i;
  }
  cell = static_cast<int32_t>(index);
  return true;
}

void GlobalGet(const RValue* args, int indices, RValue& result) {
  int32_t cell = 0;
  if (!CellArg(args, 1, indices, cell)) return;
  RValue value;
  // The value is read into a local first, so a failed lookup leaves the result as the caller set
  // it.
  if (GlobalVariables().GetValue(IdArg(args, 0), cell, value)) result = value;
}

void GlobalSet(const RValue* args, int indices) {
  int32_t cell = 0;
  if (!CellArg(args, 1, indices, cell)) return;
  // The new value follows the indices: args[1] for a plain variable, args[2] with one index and
  // args[3] with two.
  GlobalVariables().SetValue(IdArg(args, 0), cell, args[1 + indices]);
}

void LocalGet(CInstance* self, const RValue* args, int indices, RValue& result) {
  int32_t cell = 0;
  // The indices are checked before self, so a bad index is reported even when there is no instance
  // to read from.
  if (!CellArg(args, 1, indices, cell) || self == nullptr) return;
  RValue value;
  if (GetInstanceVariable(self, IdArg(args, 0), cell, value)) result = value;
}

void LocalSet(CInstance* self, const RValue* args, int indices) {
  int32_t cell = 0;
  // As in LocalGet, an index out of range is reported first, while a missing instance is passed
  // over in silence.
  if (!CellArg(args, 1, indices, cell) || self == nullptr) return;
  // A read-only built-in variable refuses the write silently.
  SetInstanceVariable(self, IdArg(args, 0), cell, args[1 + indices]);
}

void F_VariableGlobalExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  RValue value;
  // Existence is tested by reading cell 0; the value itself is thrown away.
  result.SetReal(GlobalVariables().GetValue(IdArg(args, 0), 0, value) ? 1 : 0);
}

// Indices is 0 for a plain variable, 1 or 2 for an array. The row in kRows must declare 1 +
// Indices arguments for a get and one more for a set, as args is indexed without a look at argc.
template <int Indices>
void F_VariableGlobalGet(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  GlobalGet(args, Indices, result);
}

template <int Indices>
void F_VariableGlobalSet(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GlobalSet(args, Indices);
}

void F_VariableLocalExists(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  RValue value;
  // The test of self must stay on the left, so that the lookup is skipped when there is no
  // instance.
  result.SetReal(self != nullptr && GetInstanceVariable(self, IdArg(args, 0), 0, value) ? 1 : 0);
}

template <int Indices>
void F_VariableLocalGet(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  LocalGet(self, args, Indices, result);
}

template <int Indices>
void F_VariableLocalSet(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  LocalSet(self, args, Indices);
}

// --- Clipboard --------------------------------------------------------------------------

void F_ClipboardHasText(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(platform::ClipboardHasText() ? 1 : 0);
}

void F_ClipboardSetText(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  platform::SetClipboardText(StrArg(args, 0));
}

void F_ClipboardGetText(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetString(RString(platform::ClipboardText()));
}

// --- Dates ------------------------------------------------------------------------------

constexpr double kMillisecondsPerDay = 86400000.0;
// Days from 1 January of the year 1 (day 1) to 30 December 1899.
constexpr int64_t kDateDelta = 693594;
// Days of the year 1 to 9999 counted from 1 January of the year 1, and a
// bound of day numbers beyond which nothing is decoded.
constexpr int64_t kLastDecodedDay = int64_t{400} * 146097 * 2500;

// Century years are leap years only when 400 divides them: 1900 is not one, 2000 is.
bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int32_t DaysInMonth(int64_t year, int32_t month) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month of 0 comes from a date that could not be decoded; it gives 0 days here and keeps the
  // table index in range.
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Limits years to 1 to 9999, although CivilOf decodes later ones too. A date read back from a
// large number can therefore be one that the script could not have created.
bool ValidDate(int32_t year, int32_t month, int32_t day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool ValidTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond) {
  // 24:00:00 is accepted as the end of the day, but 24:00:01 is not. Callers that encode a time
  // must treat hour 24 themselves.
  if (hour == 24 && minute == 0 && second == 0 && millisecond == 0) return true;
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         millisecond >= 0 && millisecond < 1000;
}

// The day number of a valid date.
int64_t DayNumber(int64_t year, int32_t month, int32_t day) {
  // Counts the days within the year: the day itself plus the full length of each month before it.
  // The date must be valid, as nothing is checked here.
  int64_t days = day;
  for (int32_t m = 1; m < month; ++m) days += DaysInMonth(year, m);
  // Only the years before this one count in full, each with 365 days plus a day for each leap year
  // among them. For 1 January 1900, y is 1899, which gives 693595 days; adding 1 and taking off
  // kDateDelta makes day number 2.
  const int64_t y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + days - kDateDelta;
}

// The time as a share of the day: 18:00 is 64800000 milliseconds, so 0.75.
double TimeFraction(int32_t hour, int32_t minute, int32_t second, int32_t millisecond) {
  return (double(hour) * 3600000.0 + double(minute) * 60000.0 + double(second) * 1000.0 +
          double(millisecond)) /
         kMillisecondsPerDay;
}

// A date and a time of day joined: below 0 the time counts away from zero.
double Join(double date, double time) { return date < 0 ? date - time : date + time; }

// The whole day (toward zero) and the time of day in whole milliseconds.
void Split(double value, int64_t& day, int64_t& milliseconds) {
  // NaN and the infinities keep these zeros, so they decode as midnight of day 0, 30 December
  // 1899.
  day = 0;
  milliseconds = 0;
  if (!std::isfinite(value)) return;
  // Cutting toward zero matches Join: -1.25 is day -1 with a time of 0.25, so 6:00 on 29 December
  // 1899. Between -1 and 0 the day is 0, so -0.25 and 0.25 mean the same moment.
  const double whole = std::trunc(value);
  day = number::TruncToInt64(whole);
  milliseconds = number::RoundToInt64(std::fabs(value - whole) * kMillisecondsPerDay);
  // Rounding can reach a full day: 1.9999999999 gives 86400000 milliseconds, which becomes day 2
  // at 0. The carry goes away from zero, so -1.9999999999 becomes day -2. After this the time is
  // below one day, which keeps the decoded hour under 24.
  if (milliseconds >= int64_t(kMillisecondsPerDay)) {
    milliseconds -= int64_t(kMillisecondsPerDay);
    day += value < 0 ? -1 : 1;
  }
}

// A year of 0 marks a day number that could not be decoded; users must test year < 1 before
// relying on the other fields.
struct CivilDate {
  int64_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t day_of_year = 0;  // from 1
};

// The reverse of DayNumber: takes off whole 400-year, 100-year, 4-year and single-year spans in
// turn, then walks through the months with what is left.
CivilDate CivilOf(int64_t day_number) {
  CivilDate c;
  const int64_t t = day_number + kDateDelta;  // 1 is 1 January of the year 1
  // The upper bound is a million spans of 400 years, so a decoded year is at most 400000000 and
  // fits in 32 bits.
  if (t < 1 || t > kLastDecodedDay) return c;
  // From here on n counts from 0, so that the divisions give the number of whole spans already
  // past.
  int64_t n = t - 1;
  const int64_t y400 = n / 146097;
  n %= 146097;
  int64_t y100 = n / 36524;
  // 400 years hold one day more than four times 36524. On the last day of the span n is 146096,
  // which divides to 4, though the day still belongs to the fourth century, number 3.
  if (y100 == 4) y100 = 3;
  n -= y100 * 36524;
  const int64_t y4 = n / 1461;
  n %= 1461;
  int64_t y1 = n / 365;
  // The same case at the end of a leap year: its 366th day has n = 1460, and 1460 / 365 is 4
  // instead of 3.
  if (y1 == 4) y1 = 3;
  n -= y1 * 365;
  c.year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
  c.day_of_year = int32_t(n) + 1;
  // n is now the day within the year, counted from 0, and each month it has passed is taken off.
  // In a leap year n = 60 loses 31 and 29, leaving month 3 and day 1.
  int32_t month = 1;
  while (n >= DaysInMonth(c.year, month)) n -= DaysInMonth(c.year, month++);
  c.month = month;
  c.day = int32_t(n) + 1;
  return c;
}

int32_t Saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Day of the week, Sunday 1 to Saturday 7.
int32_t WeekdayOf(int64_t day_number) {
  // The remainder of a negative number is negative in C++, so 7 is added and the remainder taken
  // again. Day number 0 gives 693594 % 7 = 6 and thus 7, a Saturday.
  return int32_t(((day_number + kDateDelta) % 7 + 7) % 7) + 1;
}

// ISO day of the week, Monday 1 to Sunday 7.
int32_t IsoWeekdayOf(int64_t day_number) { return (WeekdayOf(day_number) + 5) % 7 + 1; }

// Week of the year after ISO 8601.
int32_t WeekOf(int64_t day_number) {
  const CivilDate c = CivilOf(day_number);
  if (c.year < 1) return 0;
  const int64_t january_first = DayNumber(c.year, 1, 1);
  const int32_t w = IsoWeekdayOf(january_first);
  int32_t d = c.day_of_year;
  // If 1 January falls on Monday to Thursday, its week is week 1 and the day count is stretched
  // back to that Monday. From Friday on, the days up to Sunday belong to the old year and are
  // taken off.
  if (w <= 4)
    d += w - 1;
  else
    d -= 8 - w;
  // Such a day lies in the last week of the year before, so 31 December of that year is asked
  // instead. 1 January 2021, a Friday, gives d = -2 and then week 53 of 2020. The second call
  // cannot recurse again, since its day is late in the year.
  if (d <= 0) return c.year > 1 ? WeekOf(january_first - 1) : 0;
  int32_t week = (d + 6) / 7;
  // A 53rd week that ends the year on Monday to Wednesday has most of its days in the next year,
  // and so is that year's week 1. 31 December 2019, a Tuesday, is such a day.
  if (week == 53) {
    const int32_t last = IsoWeekdayOf(DayNumber(c.year, 12, 31));
    if (last <= 3) week = 1;
  }
  return week;
}

// Today's day number from the local clock.
int64_t Today(const platform::LocalDateTime& now) {
  return DayNumber(now.year, now.month, now.day);
}

// A date part from a script: rounded and taken modulo 65536.
int32_t PartArg(const RValue* args, int i) {
  // The part ends up in 0 to 65535: -1 becomes 65535, which the date and time checks refuse, while
  // 65537 becomes 1 and can pass.
  return static_cast<uint16_t>(static_cast<uint64_t>(LongArg(args, i)));
}

void F_DateCurrentDatetime(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  // The clock is read once for both halves. Two readings around midnight could join the old date
  // with the new time.
  const platform::LocalDateTime now = platform::LocalNow();
  result.SetReal(
      Join(double(Today(now)), TimeFraction(now.hour, now.minute, now.second, now.millisecond)));
}

void F_DateCurrentDate(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(double(Today(platform::LocalNow())));
}

void F_DateCurrentTime(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  const platform::LocalDateTime now = platform::LocalNow();
  result.SetReal(TimeFraction(now.hour, now.minute, now.second, now.millisecond));
}

void F_DateCreateDatetime(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  double value = 0;
  // An invalid part leaves the result untouched. Scripts give no milliseconds, hence the fixed 0.
  if (EncodeDateTime(PartArg(args, 0), PartArg(args, 1), PartArg(args, 2), PartArg(args, 3),
                     PartArg(args, 4), PartArg(args, 5), 0, value))
    result.SetReal(value);
}

void F_DateCreateDate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t y = PartArg(args, 0), m = PartArg(args, 1), d = PartArg(args, 2);
  if (ValidDate(y, m, d)) result.SetReal(double(DayNumber(y, m, d)));
}

void F_DateCreateTime(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t h = PartArg(args, 0), m = PartArg(args, 1), s = PartArg(args, 2);
  // 24:00:00 is a whole day.
  if (ValidTime(h, m, s, 0)) result.SetReal(h == 24 ? 1.0 : TimeFraction(h, m, s, 0));
}

void F_DateValidDatetime(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Applies the same two checks as EncodeDateTime, so it answers 1 exactly when
  // date_create_datetime would set a value.
  result.SetReal(ValidDate(PartArg(args, 0), PartArg(args, 1), PartArg(args, 2)) &&
                         ValidTime(PartArg(args, 3), PartArg(args, 4), PartArg(args, 5), 0)
                     ? 1
                     : 0);
}

void F_DateValidDate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(ValidDate(PartArg(args, 0), PartArg(args, 1), PartArg(args, 2)) ? 1 : 0);
}

void F_DateValidTime(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(ValidTime(PartArg(args, 0), PartArg(args, 1), PartArg(args, 2), 0) ? 1 : 0);
}

// The same day n months later, the day cut to the month's last; 0 when the
// year leaves 1 to 9999.
double IncMonth(double date, int64_t months) {
  int64_t day_number = 0, milliseconds = 0;
  Split(date, day_number, milliseconds);
  const CivilDate c = CivilOf(day_number);
  if (c.year < 1) return 0;
  const int64_t sign = months < 0 ? -1 : 1;
  // Division and remainder both go toward zero, so the month moves by at most 11 either way and
  // one step of 12 brings it back into range. From January 2024, -14 months gives year 2023 and
  // month -1, corrected to November 2022.
  int64_t year = c.year + months / 12;
  int64_t month = c.month + months % 12;
  if (month < 1 || month > 12) {
    year += sign;
    month -= 12 * sign;
  }
  // Tested before the year is used further; the 0 returned here reads as 30 December 1899 if a
  // script takes it for a date.
  if (year < 1 || year > 9999) return 0;
  // The target month may be shorter: 31 January 2023 plus one month is 28 February.
  const int32_t day = std::min(c.day, DaysInMonth(year, int32_t(month)));
  const double whole = double(DayNumber(year, int32_t(month), day));
  // The time is taken without its sign, because the move can cross day 0; Join then applies the
  // sign that the new date needs.
  const double time = std::fabs(date - std::trunc(date));
  return Join(whole, time);
}

void F_DateIncYear(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Keeps the multiplication by 12 far from overflow. For a date in the years 1 to 9999 the limit
  // changes nothing, as a step of 100000 years leaves that range anyway.
  const int64_t years = std::clamp<int64_t>(LongArg(args, 1), -100000, 100000);
  result.SetReal(IncMonth(RealArg(args, 0), years * 12));
}

void F_DateIncMonth(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The limit equals the 100000 years of date_inc_year, counted in months.
  const int64_t months = std::clamp<int64_t>(LongArg(args, 1), -1200000, 1200000);
  result.SetReal(IncMonth(RealArg(args, 0), months));
}

// date + n units, where `per_day` units make a day.
template <int PerDay>
void F_DateIncUnits(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const double n = double(LongArg(args, 1));
  // Other units are added on the scale of the unit and divided back: 1.5 plus 6 hours is (36 + 6)
  // / 24 = 1.75. Whole days need no scaling.
  if constexpr (PerDay == 1)
    result.SetReal(RealArg(args, 0) + n);
  else
    result.SetReal((RealArg(args, 0) * PerDay + n) / PerDay);
}

void F_DateIncWeek(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(RealArg(args, 0) + 7.0 * double(LongArg(args, 1)));
}

// The getters share this decoding, so they agree on rounding: a time within half a millisecond of
// midnight already counts as the next day for all of them.
RDateParts Parts(const RValue* args) { return DecodeDateTime(RealArg(args, 0)); }

void F_DateGetYear(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(Parts(args).year);
}
void F_DateGetMonth(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(Parts(args).month);
}
void F_DateGetWeek(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The decoded parts hold no day number, which WeekOf needs, so the date is split here directly.
  // Only the day is used.
  int64_t day = 0, ms = 0;
  Split(RealArg(args, 0), day, ms);
  result.SetReal(WeekOf(day));
}
void F_DateGetDay(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(Parts(args).day);
}
void F_DateGetHour(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(Parts(args).hour);
}
void F_DateGetMinute(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(Parts(args).minute);
}
void F_DateGetSecond(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(Parts(args).second);
}
void F_DateGetWeekday(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  int64_t day = 0, ms = 0;
  Split(RealArg(args, 0), day, ms);
  result.SetReal(WeekdayOf(day));
}

// Whole days since 1 January of the date's year, plus 1.
double DayOfYear(double date) {
  const RDateParts p = DecodeDateTime(date);
  if (p.year < 1) return 0;
  // Cuts off the time of day and counts from 1: the date 15.75 less 2 for 1 January 1900 is 13.75,
  // which makes day 14.
  return std::trunc(date - double(DayNumber(p.year, 1, 1))) + 1;
}

void F_DateGetDayOfYear(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(DayOfYear(RealArg(args, 0)));
}
// Hours, minutes and seconds of the year count from 0, while the day counts from 1, hence the - 1.
// Each builds on the one before: 2 January 03:04:05 gives hour 27, minute 1624 and second 97445.
double HourOfYear(double date) { return DecodeDateTime(date).hour + (DayOfYear(date) - 1) * 24; }
double MinuteOfYear(double date) { return DecodeDateTime(date).minute + HourOfYear(date) * 60; }
void F_DateGetHourOfYear(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(HourOfYear(RealArg(args, 0)));
}
void F_DateGetMinuteOfYear(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(MinuteOfYear(RealArg(args, 0)));
}
void F_DateGetSecondOfYear(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const double date = RealArg(args, 0);
  result.SetReal(DecodeDateTime(date).second + MinuteOfYear(date) * 60);
}

// The absolute difference in days times `scale` (a fraction for the long spans).
template <int Numerator, int Denominator>
void F_DateSpan(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const double days = std::fabs(RealArg(args, 0) - RealArg(args, 1));
  // The multiplication stands first so that the whole expression is done in double; Numerator /
  // Denominator alone would be 0 for 1 and 7. The fraction is kept: 3.5 days are 0.5 weeks or 84
  // hours.
  result.SetReal(days * Numerator / Denominator);
}

void F_DateYearSpan(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Uses the mean length of a year, not the calendar, so a span from one 1 January to the next is
  // not exactly 1.
  result.SetReal(std::fabs(RealArg(args, 0) - RealArg(args, 1)) / 365.25);
}
void F_DateMonthSpan(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // 30.4375 is 365.25 / 12, so twelve of these months make one year of date_year_span.
  result.SetReal(std::fabs(RealArg(args, 0) - RealArg(args, 1)) / 30.4375);
}

// Gives -1 when a comes first, 1 when b does, and 0 when neither is smaller, which includes NaN.
int32_t Sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

void F_DateCompareDatetime(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const double a = RealArg(args, 0), b = RealArg(args, 1);
  // Moments less than a millisecond apart count as equal, so the rounding left by date arithmetic
  // does not make equal times differ.
  result.SetReal(std::fabs(a - b) < 1.0 / kMillisecondsPerDay ? 0 : Sign(a, b));
}
void F_DateCompareDate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const double a = RealArg(args, 0), b = RealArg(args, 1);
  // Only the whole days decide whether the dates are equal, so two times on one day give 0.
  result.SetReal(std::trunc(a) == std::trunc(b) ? 0 : Sign(a, b));
}
void F_DateCompareTime(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const double a = RealArg(args, 0) - std::trunc(RealArg(args, 0));
  const double b = RealArg(args, 1) - std::trunc(RealArg(args, 1));
  result.SetReal(std::fabs(a - b) < 1.0 / kMillisecondsPerDay ? 0 : Sign(a, b));
}
void F_DateDateOf(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Adding 0.0 turns a negative zero into a plain one: -0.25 is cut to -0.0, and the sum is 0.0.
  result.SetReal(std::trunc(RealArg(args, 0)) + 0.0);
}
void F_DateTimeOf(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The fraction keeps the sign of the date, so -1.25 gives -0.25.
  result.SetReal(RealArg(args, 0) - std::trunc(RealArg(args, 0)));
}

std::string DateText(const RDateParts& p) {
  return platform::LocaleDateText(p.year, p.month, p.day);
}
std::string TimeText(const RDateParts& p) {
  return platform::LocaleTimeText(p.hour, p.minute, p.second);
}

void F_DateDatetimeString(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const RDateParts p = Parts(args);
  std::string text = DateText(p);
  // At exact midnight the text is the date alone. A few milliseconds are enough to add the time,
  // although the time text is built from hour, minute and second only.
  if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.millisecond != 0)
    text += " " + TimeText(p);
  result.SetString(RString(text));
}
void F_DateDateString(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetString(RString(DateText(Parts(args))));
}
void F_DateTimeString(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetString(RString(TimeText(Parts(args))));
}
void F_DateDaysInMonth(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const RDateParts p = Parts(args);
  result.SetReal(DaysInMonth(p.year, p.month));
}
void F_DateDaysInYear(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const RDateParts p = Parts(args);
  // The year must be tested first: a date that cannot be decoded has year 0, which IsLeapYear
  // would accept because 400 divides 0.
  result.SetReal(p.year < 1 ? 0 : IsLeapYear(p.year) ? 366 : 365);
}
void F_DateLeapYear(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const RDateParts p = Parts(args);
  result.SetReal(p.year >= 1 && IsLeapYear(p.year) ? 1 : 0);
}
void F_DateIsToday(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const double today = double(Today(platform::LocalNow()));
  const double date = RealArg(args, 0);
  // Midnight at the start of today belongs to the day, and midnight at its end does not.
  result.SetReal(today <= date && date < today + 1 ? 1 : 0);
}

// Each row gives the script name, the routine and its argument count. Routines with a fixed count
// index args without checking argc, so the count must cover the highest index they use. Only
// external_define and external_call take any number, and they check argc themselves.
constexpr RFunctionRow kRows[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
    {"external_define", F_ExternalDefine, kAnyArgumentCount},
    {"external_call", F_ExternalCall, kAnyArgumentCount},
    {"external_free", F_ExternalFree, 1},
    {"external_define0", F_ExternalDefineN<0>, 3},
    {"external_call0", F_ExternalCallN<0>, 1},
    {"external_define1", F_ExternalDefineN<1>, 4},
    {"external_call1", F_ExternalCallN<1>, 2},
    {"external_define2", F_ExternalDefineN<2>, 5},
    {"external_call2", F_ExternalCallN<2>, 3},
    {"external_define3", F_ExternalDefineN<3>, 6},
    {"external_call3", F_ExternalCallN<3>, 4},
    {"external_define4", F_ExternalDefineN<4>, 7},
    {"external_call4", F_ExternalCallN<4>, 5},
    {"external_define5", F_ExternalDefineN<5>, 3},
    {"external_call5", F_ExternalCallN<5>, 6},
    {"external_define6", F_ExternalDefineN<6>, 3},
    {"external_call6", F_ExternalCallN<6>, 7},
    {"external_define7", F_ExternalDefineN<7>, 3},
    {"external_call7", F_ExternalCallN<7>, 8},
    {"external_define8", F_ExternalDefineN<8>, 3},
    {"external_call8", F_ExternalCallN<8>, 9},
    {"execute_string", F_ExecuteString, 1},
    {"execute_file", F_ExecuteFile, 1},
    {"window_handle", F_WindowHandle, 0},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"set_program_priority", F_SetProgramPriority, 1},
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet<0>, 1},
    {"variable_global_array_get", F_VariableGlobalGet<1>, 2},
    {"variable_global_array2_get", F_VariableGlobalGet<2>, 3},
    {"variable_global_set", F_VariableGlobalSet<0>, 2},
    {"variable_global_array_set", F_VariableGlobalSet<1>, 3},
    {"variable_global_array2_set", F_VariableGlobalSet<2>, 4},
    {"variable_local_exists", F_VariableLocalExists, 1},
    {"variable_local_get", F_VariableLocalGet<0>, 1},
    {"variable_local_array_get", F_VariableLocalGet<1>, 2},
    {"variable_local_array2_get", F_VariableLocalGet<2>, 3},
    {"variable_local_set", F_VariableLocalSet<0>, 2},
    {"variable_local_array_set", F_VariableLocalSet<1>, 3},
    {"variable_local_array2_set", F_VariableLocalSet<2>, 4},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_current_date", F_DateCurrentDate, 0},
    {"date_current_time", F_DateCurrentTime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncUnits<1>, 2},
    {"date_inc_hour", F_DateIncUnits<24>, 2},
    {"date_inc_minute", F_DateIncUnits<1440>, 2},
    {"date_inc_second", F_DateIncUnits<86400>, 2},
    {"date_get_year", F_DateGetYear, 1},
    {"date_get_month", F_DateGetMonth, 1},
    {"date_get_week", F_DateGetWeek, 1},
    {"date_get_day", F_DateGetDay, 1},
    {"date_get_hour", F_DateGetHour, 1},
    {"date_get_minute", F_DateGetMinute, 1},
    {"date_get_second", F_DateGetSecond, 1},
    {"date_get_weekday", F_DateGetWeekday, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateSpan<1, 7>, 2},
    {"date_day_span", F_DateSpan<1, 1>, 2},
    {"date_hour_span", F_DateSpan<24, 1>, 2},
    {"date_minute_span", F_DateSpan<1440, 1>, 2},
    {"date_second_span", F_DateSpan<86400, 1>, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDatetimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
};
// A row added or dropped by accident stops the build; a deliberate change has to update this
// number too.
static_assert(std::size(kRows) == 94);

}  // namespace
}  // namespace function_misc

// The table is constant data that lasts for the whole run, so the span never dangles.
std::span<const RFunctionRow> MiscFunctionRows() { return function_misc::kRows; }

bool EncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                    int32_t second, int32_t millisecond, double& value) {
  using namespace function_misc;
  // On an invalid part the caller's value stays untouched; only a true return means that it was
  // written.
  if (!ValidDate(year, month, day) || !ValidTime(hour, minute, second, millisecond)) return false;
  const int64_t day_number = DayNumber(year, month, day);
  // 24:00:00 is the next day's midnight.
  value = hour == 24 ? double(day_number + 1)
                     : Join(double(day_number), TimeFraction(hour, minute, second, millisecond));
  return true;
}

RDateParts DecodeDateTime(double value) {
  using namespace function_misc;
  RDateParts p;
  int64_t day = 0, ms = 0;
  Split(value, day, ms);
  const CivilDate c = CivilOf(day);
  // Date and time are decoded separately, so a day number outside the decodable range leaves the
  // date fields at their defaults while the time fields are still filled in.
  if (c.year >= 1) {
    p.year = Saturate32(c.year);
    p.month = c.month;
    p.day = c.day;
  }
  // Each unit is divided out and the larger ones dropped by the remainder: 45296789 milliseconds
  // become 12:34:56 and 789.
  p.hour = int32_t(ms / 3600000);
  p.minute = int32_t(ms / 60000 % 60);
  p.second = int32_t(ms / 1000 % 60);
  p.millisecond = int32_t(ms % 1000);
  return p;
}

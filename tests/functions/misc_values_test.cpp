// Variables by name, the clipboard, dates and times, the program's priority,
// the window handle and debug messages, called as the interpreter calls the
// built-ins.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/Option_Main.h"
#include "functions/Function_Misc.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Environment.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Priority.h"
#include "platform/Platform_Services.h"
#include "runtime/Debug_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Variable_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Variable.h"
#include "start/Run_State.h"
#include "tests/functions/math_test_support.h"
#include "tests/support/bounded_child_support.h"
#include "tests/support/scoped_env_support.h"

namespace misc_values_test {
namespace {

using builtin_test::R;
using builtin_test::S;
using builtin_test::SameValue;

class MiscValues : public ::testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override {
    ResetRunState();
    GameSettings.TreatUninitializedAsZero = false;
  }

  RValue Call(const char* name, std::initializer_list<RValue> args) {
    return builtin_test::CallFor(&self_, builtin_test::RoutineNamed(name, MiscFunctionRows()),
                                 args);
  }
  double Real(const char* name, std::initializer_list<RValue> args) {
    return Call(name, args).real;
  }
  std::vector<std::string> Reports() {
    std::vector<std::string> messages;
    for (const std::string& text : sink_.Texts()) {
      const size_t body = text.find("\r\n\r\n");
      messages.push_back(body == std::string::npos ? text : text.substr(body + 4));
    }
    sink_.Clear();
    return messages;
  }

  CInstance self_{100007, 5, 6, 0};
  platform::ScriptedMessageSink sink_;
  platform::ScopedServices services_{{.messages = &sink_}};
};

TEST_F(MiscValues, GlobalVariablesByName) {
  Call("variable_global_set", {S("g"), R(3)});
  Call("variable_global_array_set", {S("ga"), R(5), S("five")});
  Call("variable_global_array2_set", {S("gb"), R(2), R(3), R(7)});
  EXPECT_EQ(Real("variable_global_exists", {S("g")}), 1);
  EXPECT_TRUE(SameValue(R(3), Call("variable_global_get", {S("g")})));
  EXPECT_TRUE(SameValue(S("five"), Call("variable_global_array_get", {S("ga"), R(5)})));
  EXPECT_TRUE(SameValue(R(7), Call("variable_global_array2_get", {S("gb"), R(2), R(3)})));
  // Two indices address the cell index1 * 32000 + index2.
  const RValue* cell = GlobalVariables().Find(UserVariableId("gb"), 2 * 32000 + 3);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->real, 7);
  // A name nobody set, and a built-in variable's name, which the global list
  // looks up like any other.
  EXPECT_EQ(Real("variable_global_exists", {S("never_set")}), 0);
  EXPECT_TRUE(SameValue(R(0), Call("variable_global_get", {S("never_set")})));
  EXPECT_EQ(Real("variable_global_exists", {S("x")}), 0);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(MiscValues, LocalVariablesByNameReachBuiltInsThroughTheirAccess) {
  Call("variable_local_set", {S("hp"), R(10)});
  Call("variable_local_array_set", {S("bag"), R(1), S("key")});
  Call("variable_local_array2_set", {S("map"), R(3), R(4), R(2)});
  EXPECT_EQ(Real("variable_local_exists", {S("hp")}), 1);
  EXPECT_TRUE(SameValue(R(10), Call("variable_local_get", {S("hp")})));
  EXPECT_TRUE(SameValue(S("key"), Call("variable_local_array_get", {S("bag"), R(1)})));
  EXPECT_TRUE(SameValue(R(2), Call("variable_local_array2_get", {S("map"), R(3), R(4)})));
  EXPECT_EQ(Real("variable_local_exists", {S("nothing")}), 0);
  // Built-in variables of the instance.
  EXPECT_EQ(Real("variable_local_exists", {S("x")}), 1);
  EXPECT_TRUE(SameValue(R(6), Call("variable_local_get", {S("y")})));
  Call("variable_local_set", {S("x"), R(9)});
  EXPECT_EQ(self_.x, 9);
  // A read-only one refuses the write without a word.
  Call("variable_local_set", {S("id"), R(5)});
  EXPECT_EQ(self_.id, 100007);
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(MiscValues, ArrayIndicesOutsideTheRowsAreReportedAndChangeNothing) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
  };
  const std::vector<Case> cases = {
      {"variable_global_array_get", {S("a"), R(32000)}},
      {"variable_global_array_get", {S("a"), R(-1)}},
      {"variable_global_array_set", {S("a"), R(32000), R(1)}},
      {"variable_global_array2_get", {S("a"), R(1), R(32000)}},
      {"variable_global_array2_set", {S("a"), R(-1), R(0), R(1)}},
      {"variable_local_array_get", {S("a"), R(40000)}},
      {"variable_local_array_set", {S("a"), R(-0.6), R(1)}},
      {"variable_local_array2_set", {S("a"), R(32000), R(0), R(1)}},
  };
  for (const Case& c : cases) {
    const RValue result = builtin_test::CallFor(
        &self_, builtin_test::RoutineNamed(c.name, MiscFunctionRows()), c.args);
    EXPECT_TRUE(SameValue(R(0), result)) << c.name;
    EXPECT_EQ(Reports(), std::vector<std::string>{"Array index >= 32000"}) << c.name;
  }
  EXPECT_EQ(GlobalVariables().count(), 0);
  EXPECT_EQ(self_.variables.count(), 0);
}

TEST_F(MiscValues, UninitialisedVariablesCountAsZeroWhenTheGameSaysSo) {
  GameSettings.TreatUninitializedAsZero = true;
  EXPECT_EQ(Real("variable_global_exists", {S("never_set")}), 1);
  EXPECT_TRUE(SameValue(R(0), Call("variable_global_get", {S("never_set")})));
  EXPECT_EQ(Real("variable_local_exists", {S("never_set")}), 1);
  EXPECT_TRUE(SameValue(R(0), Call("variable_local_get", {S("never_set")})));
}

TEST_F(MiscValues, TheClipboardHoldsEightBitText) {
  Call("clipboard_set_text", {S("caf\xe9 \x80 line\r\nnext")});
  EXPECT_EQ(Real("clipboard_has_text", {}), 1);
  EXPECT_TRUE(SameValue(S("caf\xe9 \x80 line\r\nnext"), Call("clipboard_get_text", {})));
  Call("clipboard_set_text", {S("")});
  EXPECT_EQ(Real("clipboard_has_text", {}), 0);
  EXPECT_TRUE(SameValue(S(""), Call("clipboard_get_text", {})));
}

// The day number of a date, worked out by the standard library.
double Day(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  return double((sys_days{year{y} / month{m} / day{d}} - sys_days{1899y / December / 30d}).count());
}

TEST_F(MiscValues, DatesAreMadeFromValidPartsOnly) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double expected;
  };
  const std::vector<Case> cases = {
      {"date_create_date", {R(2004), R(2), R(29)}, Day(2004, 2, 29)},
      {"date_create_date", {R(2004), R(2), R(30)}, 0},
      {"date_create_date", {R(1899), R(12), R(30)}, 0},
      {"date_create_date", {R(1), R(1), R(1)}, Day(1, 1, 1)},
      {"date_create_date", {R(9999), R(12), R(31)}, Day(9999, 12, 31)},
      {"date_create_date", {R(2003), R(2), R(29)}, 0},
      {"date_valid_date", {R(2004), R(2), R(29)}, 1},
      {"date_valid_date", {R(1900), R(2), R(29)}, 0},
      {"date_valid_date", {R(2000), R(2), R(29)}, 1},
      // Parts are taken modulo 65536: 67540 is 2004, -1 is 65535.
      {"date_valid_date", {R(67540), R(1), R(1)}, 1},
      {"date_valid_date", {R(-1), R(1), R(1)}, 0},
      {"date_valid_date", {R(0), R(1), R(1)}, 0},
      {"date_valid_date", {R(10000), R(1), R(1)}, 0},
      {"date_valid_date", {R(2004), R(13), R(1)}, 0},
      {"date_valid_date", {R(2004), R(4), R(31)}, 0},
      {"date_valid_time", {R(24), R(0), R(0)}, 1},
      {"date_valid_time", {R(24), R(0), R(1)}, 0},
      {"date_valid_time", {R(23), R(59), R(59)}, 1},
      {"date_valid_time", {R(12), R(60), R(0)}, 0},
      {"date_valid_datetime", {R(2004), R(2), R(29), R(23), R(59), R(59)}, 1},
      {"date_valid_datetime", {R(2004), R(2), R(30), R(12), R(0), R(0)}, 0},
      {"date_create_time", {R(12), R(0), R(0)}, 0.5},
      {"date_create_time", {R(6), R(30), R(0)}, (6 * 60 + 30) / 1440.0},
      {"date_create_time", {R(24), R(0), R(0)}, 1},
      {"date_create_time", {R(25), R(0), R(0)}, 0},
      {"date_create_datetime", {R(2004), R(2), R(29), R(12), R(0), R(0)}, Day(2004, 2, 29) + 0.5},
      {"date_create_datetime", {R(2004), R(2), R(29), R(24), R(0), R(0)}, Day(2004, 3, 1)},
      {"date_create_datetime", {R(2004), R(2), R(29), R(12), R(0), R(60)}, 0},
      // Before day 0 the time counts away from zero.
      {"date_create_datetime", {R(1899), R(12), R(29), R(6), R(0), R(0)}, -1.25},
  };
  for (const Case& c : cases) {
    const RValue result = builtin_test::CallFor(
        &self_, builtin_test::RoutineNamed(c.name, MiscFunctionRows()), c.args);
    EXPECT_TRUE(SameValue(R(c.expected), result)) << c.name << " " << c.args[0].real;
  }
}

TEST_F(MiscValues, DatesAreTakenApartAndCountedAfterTheCalendar) {
  const double leap_noon = Day(2004, 2, 29) + 0.5;
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double expected;
  };
  const std::vector<Case> cases = {
      {"date_get_year", {R(leap_noon)}, 2004},
      {"date_get_month", {R(leap_noon)}, 2},
      {"date_get_day", {R(leap_noon)}, 29},
      {"date_get_hour", {R(leap_noon)}, 12},
      {"date_get_minute", {R(leap_noon + 5.0 / 1440)}, 5},
      {"date_get_second", {R(leap_noon + 9.0 / 86400)}, 9},
      {"date_get_weekday", {R(0)}, 7},                 // 30 December 1899, a Saturday
      {"date_get_weekday", {R(Day(2004, 2, 29))}, 1},  // a Sunday
      {"date_get_week", {R(Day(2005, 1, 1))}, 53},
      {"date_get_week", {R(Day(2003, 12, 31))}, 1},
      {"date_get_week", {R(Day(2005, 1, 3))}, 1},
      {"date_get_day_of_year", {R(Day(2004, 12, 31) + 0.75)}, 366},
      {"date_get_hour_of_year", {R(Day(2004, 1, 2) + 0.5)}, 36},
      {"date_get_minute_of_year", {R(Day(2004, 1, 1) + 61.0 / 1440)}, 61},
      {"date_get_second_of_year", {R(Day(2004, 1, 1) + 62.0 / 86400)}, 62},
      // The time of day is rounded to milliseconds, into the next day here.
      {"date_get_day", {R(Day(2004, 2, 29) + 0.9999999999)}, 1},
      {"date_get_month", {R(Day(2004, 2, 29) + 0.9999999999)}, 3},
      {"date_get_hour", {R(Day(2004, 2, 29) + 0.9999999999)}, 0},
      // -1.25 is 29 December 1899 at 06:00.
      {"date_get_day", {R(-1.25)}, 29},
      {"date_get_hour", {R(-1.25)}, 6},
      {"date_days_in_month", {R(leap_noon)}, 29},
      {"date_days_in_month", {R(Day(2003, 2, 1))}, 28},
      {"date_days_in_year", {R(leap_noon)}, 366},
      {"date_days_in_year", {R(Day(1900, 6, 1))}, 365},
      {"date_leap_year", {R(Day(2000, 6, 1))}, 1},
      {"date_leap_year", {R(Day(1900, 6, 1))}, 0},
      {"date_date_of", {R(10.75)}, 10},
      {"date_time_of", {R(10.75)}, 0.75},
      {"date_date_of", {R(-1.25)}, -1},
      {"date_time_of", {R(-1.25)}, -0.25},
  };
  for (const Case& c : cases) {
    const RValue result = builtin_test::CallFor(
        &self_, builtin_test::RoutineNamed(c.name, MiscFunctionRows()), c.args);
    EXPECT_TRUE(SameValue(R(c.expected), result)) << c.name << " " << c.args[0].real;
  }
}

// ISO 8601 weeks by the Thursday rule, over the turns of the years 1901 to
// 2100, against the week of the date's Thursday.
TEST_F(MiscValues, WeeksFollowTheThursdayRule) {
  using namespace std::chrono;
  const sys_days epoch = sys_days{1899y / December / 30d};
  for (int y = 1901; y <= 2100; ++y) {
    for (sys_days d = sys_days{year{y} / December / 25d}; d <= sys_days{year{y + 1} / January / 7d};
         d += days{1}) {
      const weekday w{d};
      const int iso = w.iso_encoding();  // Monday 1 .. Sunday 7
      const sys_days thursday = d + days{4 - iso};
      const year_month_day t{thursday};
      const int expected = int((thursday - sys_days{t.year() / January / 1d}).count()) / 7 + 1;
      const double date = double((d - epoch).count());
      ASSERT_EQ(Real("date_get_week", {R(date)}), expected) << date;
    }
  }
}

TEST_F(MiscValues, DateArithmeticKeepsTheDayInTheMonthAndTheTimeOfDay) {
  struct Case {
    const char* name;
    double date;
    double n;
    double expected;
  };
  const std::vector<Case> cases = {
      {"date_inc_month", Day(2003, 3, 31), 1, Day(2003, 4, 30)},
      {"date_inc_month", Day(2003, 3, 31), -1, Day(2003, 2, 28)},
      {"date_inc_month", Day(2003, 3, 31) + 0.5, 14, Day(2004, 5, 31) + 0.5},
      {"date_inc_month", Day(2003, 3, 31), -14, Day(2002, 1, 31)},
      {"date_inc_month", Day(2003, 1, 15), -1, Day(2002, 12, 15)},
      {"date_inc_month", Day(2003, 12, 15), 1, Day(2004, 1, 15)},
      {"date_inc_year", Day(2004, 2, 29), 1, Day(2005, 2, 28)},
      {"date_inc_year", Day(2004, 2, 29) + 0.25, -4, Day(2000, 2, 29) + 0.25},
      // Beyond the years 1 to 9999 nothing is left.
      {"date_inc_year", Day(9999, 6, 1), 1, 0},
      {"date_inc_month", Day(1, 1, 15), -1, 0},
      {"date_inc_week", 100, 2, 114},
      {"date_inc_day", 100.5, -3, 97.5},
      {"date_inc_hour", 100, 6, (100 * 24 + 6) / 24.0},
      {"date_inc_minute", 100, 90, (100 * 1440 + 90) / 1440.0},
      {"date_inc_second", 100, 30, (100 * 86400.0 + 30) / 86400.0},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameValue(R(c.expected), Call(c.name, {R(c.date), R(c.n)})))
        << c.name << " " << c.date << " " << c.n;
}

TEST_F(MiscValues, SpansAndComparisonsOfDates) {
  const double a = Day(2004, 1, 1);
  const double b = a + 61;
  const double ms = 1.0 / 86400000;
  struct Case {
    const char* name;
    double first;
    double second;
    double expected;
  };
  const std::vector<Case> cases = {
      {"date_year_span", a, b, 61 / 365.25},
      {"date_month_span", a, b, 61 / 30.4375},
      {"date_month_span", b, a, 61 / 30.4375},
      {"date_week_span", a, b, 61 / 7.0},
      {"date_day_span", b, a, 61},
      {"date_hour_span", a, a + 0.5, 12},
      {"date_minute_span", a, a + 0.5, 720},
      {"date_second_span", a, a + 0.5, 43200},
      {"date_compare_datetime", a, a + 0.5 * ms, 0},
      {"date_compare_datetime", a, a + 2 * ms, -1},
      {"date_compare_datetime", a + 2 * ms, a, 1},
      {"date_compare_date", 10.2, 10.9, 0},
      {"date_compare_date", 10.9, 11.0, -1},
      {"date_compare_date", 11.0, 10.9, 1},
      {"date_compare_time", 0.25, 5.25, 0},
      {"date_compare_time", 0.3, 5.2, 1},
      {"date_compare_time", 3.2, 0.3, -1},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameValue(R(c.expected), Call(c.name, {R(c.first), R(c.second)})))
        << c.name << " " << c.first << " " << c.second;
}

TEST_F(MiscValues, DateTextsUseTheFixedFormsUnderTheCLocale) {
  ScopedEnv all("LC_ALL", "C");
  const double noon = Day(2004, 2, 29) + (13 * 3600 + 5 * 60 + 9) / 86400.0;
  EXPECT_TRUE(SameValue(S("2004-02-29 13:05:09"), Call("date_datetime_string", {R(noon)})));
  EXPECT_TRUE(SameValue(S("2004-02-29"), Call("date_datetime_string", {R(Day(2004, 2, 29))})));
  EXPECT_TRUE(SameValue(S("2004-02-29"), Call("date_date_string", {R(noon)})));
  EXPECT_TRUE(SameValue(S("13:05:09"), Call("date_time_string", {R(noon)})));
  EXPECT_TRUE(SameValue(S("00:00:00"), Call("date_time_string", {R(Day(2004, 2, 29))})));
  EXPECT_EQ(platform::DateTextIn("POSIX", 1, 2, 3), "0001-02-03");
  EXPECT_EQ(platform::DateTextIn("C.UTF-8", 9999, 12, 31), "9999-12-31");
  // A locale that is not there gives the fixed form too.
  EXPECT_EQ(platform::DateTextIn("xx_NO.WHERE", 2004, 2, 29), "2004-02-29");
  EXPECT_EQ(platform::TimeTextIn("xx_NO.WHERE", 7, 8, 9), "07:08:09");
}

TEST_F(MiscValues, TheCurrentDateAndTimeComeFromTheLocalClock) {
  const platform::LocalDateTime before = platform::LocalNow();
  const double now = Real("date_current_datetime", {});
  const double today = Real("date_current_date", {});
  const double time = Real("date_current_time", {});
  const platform::LocalDateTime after = platform::LocalNow();
  if (before.day != after.day) GTEST_SKIP() << "the day turned during the test";
  EXPECT_EQ(today, Day(before.year, unsigned(before.month), unsigned(before.day)));
  EXPECT_EQ(std::floor(now), today);
  EXPECT_NEAR(now - today, time, 2.0 / 86400);
  EXPECT_GE(time, (before.hour * 3600 + before.minute * 60 + before.second) / 86400.0);
  EXPECT_EQ(Real("date_is_today", {R(now)}), 1);
  EXPECT_EQ(Real("date_is_today", {R(today)}), 1);
  EXPECT_EQ(Real("date_is_today", {R(today + 1)}), 0);
  EXPECT_EQ(Real("date_is_today", {R(today - 0.001)}), 0);
}

// A thread of its own runs as an ordinary user's: without the capability to raise priorities
// beyond the process's nice limit.
void DropPriorityCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
  data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
  ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}

// The calling thread's nice value after the built-in took each priority in turn.
int NiceAfterTaking(std::initializer_list<double> priorities) {
  for (double priority : priorities) {
    RValue args[kMaxCallArguments] = {R(priority)};
    RValue result;
    builtin_test::RoutineNamed("set_program_priority", MiscFunctionRows())(nullptr, nullptr, 1,
                                                                           args, result);
  }
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// The nice value of a thread of its own (which starts at the process's) after the built-in
// took each priority in turn; as an ordinary user's thread, with the usual nice limit of 0 for
// the process meanwhile, when `ordinary`.
int NiceAfter(std::initializer_list<double> priorities, bool ordinary = false) {
  rlimit limit{};
  getrlimit(RLIMIT_NICE, &limit);
  if (ordinary) {
    rlimit none = limit;
    none.rlim_cur = 0;
    EXPECT_EQ(setrlimit(RLIMIT_NICE, &none), 0);
  }
  int nice_value = 0;
  std::thread thread([&] {
    if (ordinary) DropPriorityCapability();
    nice_value = NiceAfterTaking(priorities);
  });
  thread.join();
  if (ordinary) {
    EXPECT_EQ(setrlimit(RLIMIT_NICE, &limit), 0);
  }
  return nice_value;
}

// Whether the normal priority, the nice value the process started with, can be had back from a
// lower one.
bool MayRestoreNormal(int start) {
  rlimit limit{};
  getrlimit(RLIMIT_NICE, &limit);
  return geteuid() == 0 || limit.rlim_cur == RLIM_INFINITY || rlim_t(20 - start) <= limit.rlim_cur;
}

// The nice value of a level a number of steps from the normal one, within the system's range.
int NiceOfStep(int start, int step) { return std::clamp(start + step, -20, 19); }

TEST_F(MiscValues, PrioritiesMapToNiceValuesAndNeverToRealTime) {
  const int start = getpriority(PRIO_PROCESS, 0);
  struct Case {
    double priority;
    int step;  // from the normal nice value, the process's at its start
  };
  // Idle is the least priority from any start.
  const Case cases[] = {{-3, 39}, {-2, 10}, {-1, 5},  {0, 0},   {7, 0},
                        {0.4, 0}, {1, -5},  {2, -15}, {3, -15}, {2.5, -15}};
  for (const Case& c : cases) {
    const int nice_value = NiceOfStep(start, c.step);
    // Only a privileged user may run ahead of the process's own priority, and a priority below
    // normal is taken only where the normal one can be had back.
    if (nice_value < start && geteuid() != 0) continue;
    const bool refused = nice_value > start && !MayRestoreNormal(start);
    EXPECT_EQ(NiceAfter({c.priority}), refused ? start : nice_value) << c.priority;
  }
}

// 0 and 7 give the normal priority again after any lower one, also to an ordinary user, who
// may not raise a priority once lowered: the lower one is then not taken at all.
TEST_F(MiscValues, AnOrdinaryUserGetsTheNormalPriorityBack) {
  const int start = getpriority(PRIO_PROCESS, 0);
  for (double lower : {-3.0, -2.0, -1.0}) {
    for (double back : {0.0, 7.0}) {
      EXPECT_EQ(NiceAfter({lower, back}, true), start) << lower << " then " << back;
      if (geteuid() == 0) {
        EXPECT_EQ(NiceAfter({lower, back}), start) << lower << " then " << back;
      }
    }
  }
}

// A process started under `nice` has the priority it started with as its normal one, and the
// levels are steps from it: a privileged user gets each level; an ordinary user whose nice
// limit reaches the start lowers the priority and gets the start back, and one whose limit
// falls short keeps the start. Each case runs in a child that starts five nice steps below this
// process.
TEST_F(MiscValues, UnderNiceTheStartingPriorityIsTheNormalOne) {
  enum class User { kPrivileged, kLimitReachesStart, kLimitShortOfStart, kNoLimit };
  constexpr int kSkipped = 255;
  struct Case {
    const char* what;
    std::initializer_list<double> priorities;
    User user;
    int step;  // of the nice value at the end, from the start
  };
  const Case cases[] = {
      {"normal", {0}, User::kPrivileged, 0},
      {"below normal", {-1}, User::kPrivileged, 5},
      {"lowest, then 7", {-2, 7}, User::kPrivileged, 0},
      {"above normal", {1}, User::kPrivileged, -5},
      {"idle", {-3}, User::kPrivileged, 39},
      {"below normal, reachable", {-1}, User::kLimitReachesStart, 5},
      {"below normal, then normal", {-1, 0}, User::kLimitReachesStart, 0},
      {"idle, then 7", {-3, 7}, User::kLimitReachesStart, 0},
      {"above normal is out of reach", {1}, User::kLimitReachesStart, 0},
      {"a limit short of the start", {-1}, User::kLimitShortOfStart, 0},
      {"no limit", {-2}, User::kNoLimit, 0},
  };
  const int start = std::min(getpriority(PRIO_PROCESS, 0) + 5, 19);
  int skipped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = RunInBoundedChild([&] {
      errno = 0;
      if (setpriority(PRIO_PROCESS, 0, start) != 0 || getpriority(PRIO_PROCESS, 0) != start)
        return kSkipped;
      if (c.user == User::kPrivileged) {
        if (geteuid() != 0) return kSkipped;
      } else {
        rlimit limit{};
        getrlimit(RLIMIT_NICE, &limit);
        limit.rlim_cur = c.user == User::kNoLimit             ? 0
                         : c.user == User::kLimitShortOfStart ? rlim_t(19 - start)
                                                              : rlim_t(20 - start);
        // A limit above the hard one needs a privilege of its own.
        if (setrlimit(RLIMIT_NICE, &limit) != 0) return kSkipped;
        DropPriorityCapability();
      }
      platform::TakeNormalPriority();
      return NiceAfterTaking(c.priorities) - start + 100;
    });
    if (status == kSkipped) {
      ++skipped;
      continue;
    }
    EXPECT_EQ(status - 100, NiceOfStep(start, c.step) - start);
  }
  if (skipped == int(std::size(cases))) GTEST_SKIP() << "no case can be set up here";
  if (skipped > 0) std::printf("%d cases skipped: their user cannot be set up here\n", skipped);
}

TEST_F(MiscValues, WindowHandleAndDebugMessages) {
  EXPECT_EQ(Real("window_handle", {}), double(WindowHandle()));
  Call("show_debug_message", {S("first")});
  Call("show_debug_message", {S("second")});
  ASSERT_NE(ExistingDebugForm(), nullptr);
  TDebugInfoForm* messages = DebugForm().MessagesWindow();
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(messages->Text(), "first\r\n\r\nsecond\r\n\r\n");
  EXPECT_EQ(messages->Caption(), "Messages");
  // Kept, not shown, until the debug window shows it.
  EXPECT_FALSE(messages->Visible());
}

}  // namespace
}  // namespace misc_values_test

// External functions called from games: a test library with a function of
// every shape a game can define, the mapping of a game's library names to
// files, the failures of a definition, calls that are refused, secure mode,
// and kelvo_core's physics stepped from script against direct calls.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "functions/Function_File.h"
#include "functions/Support_DLL.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Process.h"
#include "tests/functions/math_test_support.h"
#include "tests/functions/misc_game_fixture.h"
#include "tests/support/bounded_child_support.h"

namespace external_test {
namespace {

class ExternalFunctions : public misc_test::MiscGameTest {};

// The value a test argument i of a type gives, as script text and as the
// library sees it. Halves: the script reads numbers digit by digit, which
// gives other numbers the last bit of a library conversion may not.
double RealArgument(int i) { return 1.5 * (i + 1); }
std::string StringArgument(int i) { return std::string(size_t(i + 1), char('a' + i)); }

std::string RealText(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

// One function of the library: its argument types ('r' or 's') and result.
struct Shape {
  std::string args;
  bool string_result;

  std::string Name() const {
    std::string name = std::string("shape_") + (string_result ? "s" : "r");
    if (!args.empty()) name += "_" + args;
    return name;
  }
  // What the library gives back for the test arguments.
  RValue Expected() const {
    double sum = 0.25;
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
      const int n = int(i);
      if (args[i] == 'r') {
        sum += (n + 1) * RealArgument(n);
        text += "r:" + RealText(RealArgument(n)) + "|";
      } else {
        const std::string s = StringArgument(n);
        sum += (n + 1) * (double(s.size()) * 100.0 + (unsigned char)s[0]);
        text += "s:" + s + "|";
      }
    }
    if (!string_result) return RValue::Real(sum);
    return RValue::String(text.empty() ? "none" : text);
  }
  std::string ScriptArguments() const {
    std::string out;
    for (size_t i = 0; i < args.size(); ++i)
      out += ", " + (args[i] == 'r' ? RealText(RealArgument(int(i)))
                                    : "\"" + StringArgument(int(i)) + "\"");
    return out;
  }
};

// Every shape of up to four arguments with both results.
std::vector<Shape> AllShapes() {
  std::vector<Shape> shapes;
  for (bool string_result : {false, true})
    for (int n = 0; n <= 4; ++n)
      for (int bits = 0; bits < (1 << n); ++bits) {
        std::string args;
        for (int i = n - 1; i >= 0; --i) args += (bits >> i) & 1 ? 's' : 'r';
        shapes.push_back({args, string_result});
      }
  return shapes;
}

// Every shape through the direct call and through libffi's interface.
class ExternalShapes : public ExternalFunctions, public ::testing::WithParamInterface<bool> {};

TEST_P(ExternalShapes, AllShapesAndRealsAreCalledFromAGame) {
  UseLibffiCalls(GetParam());
  PlaceLibrary("Shapes.so");
  const std::vector<Shape> shapes = AllShapes();
  ASSERT_EQ(shapes.size(), 62u);
  std::string code;
  for (size_t k = 0; k < shapes.size(); ++k) {
    const Shape& s = shapes[k];
    const std::string result = s.string_result ? "ty_string" : "ty_real";
    const std::string index = std::to_string(k);
    std::string types;
    for (char c : s.args) types += c == 'r' ? ", ty_real" : ", ty_string";
    // The fixed-arity built-ins, and both call types of the general ones.
    if (k % 3 == 0) {
      code += "global.fid[" + index + "] = external_define" + std::to_string(s.args.size()) +
              "(\"Shapes.dll\", \"" + s.Name() + "\"" + types + ", " + result + ");\r";
      code += "global.v[" + index + "] = external_call" + std::to_string(s.args.size()) +
              "(global.fid[" + index + "]" + s.ScriptArguments() + ");\r";
    } else {
      code += "global.fid[" + index + "] = external_define(\"Shapes.dll\", \"" + s.Name() + "\", " +
              (k % 3 == 1 ? "dll_cdecl" : "dll_stdcall") + ", " + result + ", " +
              std::to_string(s.args.size()) + types + ");\r";
      code += "global.v[" + index + "] = external_call(global.fid[" + index + "]" +
              s.ScriptArguments() + ");\r";
    }
  }
  // Five to eleven reals through external_define, five to eight through the
  // fixed-arity forms, with both results.
  std::string reals;
  for (int n = 1; n <= 11; ++n) reals += ", " + RealText(RealArgument(n - 1));
  for (int n = 5; n <= 11; ++n) {
    const std::string count = std::to_string(n);
    std::string types;
    for (int i = 0; i < n; ++i) types += ", ty_real";
    std::string args;
    for (int i = 0; i < n; ++i) args += ", " + RealText(RealArgument(i));
    code += "i = external_define(\"Shapes.dll\", \"reals" + count + "\", dll_cdecl, ty_real, " +
            count + types + ");\rglobal.r[" + count + "] = external_call(i" + args + ");\r";
    code += "i = external_define(\"Shapes.dll\", \"reals" + count +
            "_s\", dll_stdcall, ty_string, " + count + types + ");\rglobal.t[" + count +
            "] = external_call(i" + args + ");\r";
    if (n <= 8) {
      code += "i = external_define" + count + "(\"Shapes.dll\", \"reals" + count +
              "\", ty_real);\rglobal.fr[" + count + "] = external_call" + count + "(i" + args +
              ");\r";
      code += "i = external_define" + count + "(\"Shapes.dll\", \"reals" + count +
              "_s\", ty_string);\rglobal.ft[" + count + "] = external_call" + count + "(i" + args +
              ");\r";
    }
  }
  ASSERT_TRUE(StartWith(code));
  EXPECT_EQ(Reports(), std::vector<std::string>{});

  for (size_t k = 0; k < shapes.size(); ++k) {
    EXPECT_EQ(Global("fid", int32_t(k)).real, double(k)) << shapes[k].Name();
    EXPECT_TRUE(builtin_test::SameValue(shapes[k].Expected(), Global("v", int32_t(k))))
        << shapes[k].Name();
  }
  for (int n = 5; n <= 11; ++n) {
    double sum = 0.25;
    std::string text;
    for (int i = 0; i < n; ++i) {
      sum += (i + 1) * RealArgument(i);
      text += "r:" + RealText(RealArgument(i)) + "|";
    }
    EXPECT_TRUE(builtin_test::SameValue(RValue::Real(sum), Global("r", n))) << n;
    EXPECT_TRUE(builtin_test::SameValue(RValue::String(text), Global("t", n))) << n;
    if (n > 8) continue;
    EXPECT_TRUE(builtin_test::SameValue(RValue::Real(sum), Global("fr", n))) << n;
    EXPECT_TRUE(builtin_test::SameValue(RValue::String(text), Global("ft", n))) << n;
  }

  // Twelve reals, which only a definition from C++ reaches.
  const std::vector<int32_t> types(12, kExternalReal);
  const int32_t id = ExternalDefine("Shapes.dll", "reals12", kExternalCdecl, 12, types.data(), 0);
  ASSERT_GE(id, 0);
  std::vector<RValue> args;
  double sum = 0.25;
  for (int i = 0; i < 12; ++i) {
    args.push_back(RValue::Real(RealArgument(i)));
    sum += (i + 1) * RealArgument(i);
  }
  RValue result;
  ExternalCall(id, 12, args.data(), result);
  EXPECT_TRUE(builtin_test::SameValue(RValue::Real(sum), result));
}

INSTANTIATE_TEST_SUITE_P(CallPaths, ExternalShapes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "libffi" : "direct"; });

TEST_F(ExternalFunctions, LibraryNamesMapToFilesOfTheGamesAndTheWorkingFolder) {
  const std::string other = folder_ + "/elsewhere";
  std::filesystem::create_directories(other);
  PlaceLibrary("Shapes.so");
  PlaceLibrary("Sub Dir/Inner.so");
  PlaceLibrary("noext.so");
  PlaceLibrary("both.so");
  PlaceFile("both.dll", "MZ\x90\x00 a Windows library");
  PlaceFile("windows.dll", "MZ\x90\x00 a Windows library");
  PlaceFile("text.so", "not a library at all, but long enough for a header .......");
  PlaceLibrary("elsewhere/Game Folder.so");
  struct Case {
    const char* name;
    std::string found;  // relative to the scratch folder, "" for none
  };
  const Case cases[] = {
      {"Shapes.dll", "Shapes.so"},
      {"SHAPES.DLL", "Shapes.so"},
      {"shapes.so", "Shapes.so"},
      {"sub dir\\INNER.dll", "Sub Dir/Inner.so"},
      {"noext", "noext.so"},
      {"both.dll", "both.so"},  // the Windows file is passed over
      {"windows.dll", ""},
      {"text.so", ""},
      {"missing.dll", ""},
      {"kernel32.dll", ""},
      {"user32", ""},
  };
  for (const Case& c : cases) {
    const std::string expected = c.found.empty() ? "" : folder_ + "/" + c.found;
    EXPECT_EQ(FindExternalLibrary(c.name), expected) << c.name;
  }
  // The game's folder comes before the working folder.
  GameFilePath = other + "/game.exe";
  EXPECT_EQ(FindExternalLibrary("game folder.dll"), other + "/Game Folder.so");
  EXPECT_EQ(FindExternalLibrary("shapes.dll"), folder_ + "/Shapes.so");
  // A path with a drive letter and backslashes.
  const std::string windows_path = "C:" + folder_ + "\\Sub Dir\\inner.DLL";
  EXPECT_EQ(FindExternalLibrary(windows_path), folder_ + "/Sub Dir/Inner.so");
  // kelvo_core.dll is the engine library beside the runner, whatever its case.
  const std::string engine =
      platform::FolderOfNativePath(platform::OwnExecutablePath()) + "/kelvo_core.so";
  ASSERT_TRUE(std::filesystem::exists(engine)) << engine;
  EXPECT_EQ(FindExternalLibrary("kelvo_core.dll"), engine);
  EXPECT_EQ(FindExternalLibrary("Data\\KELVO_CORE.DLL"), engine);
  EXPECT_EQ(FindExternalLibrary("kelvo_core"), engine);
}

// Until `done`, lets go of every read that waits on the FIFO once `bound` has passed, by
// opening its writing end: a read that would wait for good then sees the end. True when it had
// to.
bool ReleaseWaitingReaders(const std::string& fifo, const std::atomic<bool>& done,
                           std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  bool released = false;
  while (!done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (std::chrono::steady_clock::now() < end) continue;
    // Without a reader this fails at once.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      released = true;
    }
  }
  return released;
}

TEST_F(ExternalFunctions, FailedDefinitionsGiveMinusOneWithTheirMessage) {
  PlaceLibrary("Shapes.so");
  // A library is a regular file: a FIFO of a library's name is no library, and is never waited
  // on.
  const std::string fifo = folder_ + "/fifo.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* call;
    const char* message;
  };
  const Case cases[] = {
      {"external_define(\"Shapes.dll\", \"shape_r\", 0, 0)",
       "Wrong number of arguments to external_define()"},
      {"external_define(\"Shapes.dll\", \"shape_r_rrr\", 0, 0, 3, 0, 0, 0, 0, 0)",
       "Wrong number of arguments to external_define()"},
      {"external_define(\"Shapes.dll\", \"reals5\", 0, 0, 5, 0, 0, 1, 0, 0)",
       "DLL functions with more than 4 arguments cannot have string arguments"},
      {"external_define(\"Shapes.dll\", \"reals5\", 0, 0, 5, 0, 0, 2, 0, 0)",
       "DLL functions with more than 4 arguments cannot have string arguments"},
      {"external_define(\"Shapes.dll\", \"no_such_export\", 0, 0, 0)",
       "Error defining an external function."},
      {"external_define(\"nothere.dll\", \"shape_r\", 0, 0, 0)",
       "Error defining an external function."},
      {"external_define(\"kernel32.dll\", \"GetTickCount\", 1, 0, 0)",
       "Error defining an external function."},
      {"external_define0(\"Shapes.dll\", \"no_such_export\", 0)",
       "Error defining an external function."},
      {"external_define5(\"nothere.dll\", \"reals5\", 0)", "Error defining an external function."},
      {"external_define(\"fifo.so\", \"shape_r\", 0, 0, 0)",
       "Error defining an external function."},
      {"external_define0(\"FIFO.dll\", \"shape_r\", 0)", "Error defining an external function."},
  };
  std::string code;
  for (size_t i = 0; i < std::size(cases); ++i)
    code += "global.r[" + std::to_string(i) + "] = " + cases[i].call + ";\r";
  // With at most four arguments a type of 2 counts as real; the next good
  // definition gets the id the failed ones never took.
  code += "global.good = external_define(\"Shapes.dll\", \"shape_r_r\", 0, 0, 1, 2);\r";
  code += "global.value = external_call(global.good, 2);\r";
  std::atomic<bool> done = false;
  bool released = false;
  std::thread watchdog(
      [&] { released = ReleaseWaitingReaders(fifo, done, std::chrono::seconds(5)); });
  const bool started = StartWith(code);
  done = true;
  watchdog.join();
  EXPECT_FALSE(released) << "a definition waited on the FIFO";
  ASSERT_TRUE(started);
  std::vector<std::string> expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Global("r", int32_t(i)).real, -1) << cases[i].call;
    expected.push_back(cases[i].message);
  }
  EXPECT_EQ(Reports(), expected);
  EXPECT_EQ(Global("good").real, 0);
  EXPECT_EQ(Global("value").real, 0.25 + 2);  // 2 is exact in any reading
}

// The library's handle when it is loaded, else null; a handle it gives is
// closed again at once, so it counts no opening.
bool Loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST_F(ExternalFunctions, ALibraryLoadedOnlyForAFailedDefinitionIsUnloadedAgain) {
  PlaceLibrary("Solo.so");
  const std::string path = folder_ + "/Solo.so";
  ASSERT_TRUE(StartWith(""));
  const std::vector<int32_t> none;
  EXPECT_EQ(ExternalDefine("Solo.dll", "no_such_export", 0, 0, none.data(), 0), -1);
  EXPECT_FALSE(Loaded(path));
  const int32_t calls = ExternalDefine("Solo.dll", "calls", 0, 0, none.data(), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(Loaded(path));
  // A failure on a library already loaded leaves it loaded for the others.
  EXPECT_EQ(ExternalDefine("solo.DLL", "no_such_export", 0, 0, none.data(), 0), -1);
  EXPECT_TRUE(Loaded(path));
  EXPECT_EQ(ExternalFunctionCount(), 1);
  ExternalFree("SOLO.dll");
  EXPECT_FALSE(Loaded(path));
}

// The real result of a call of a function of no arguments.
double CallWithoutArguments(int32_t id) {
  RValue args[1];
  RValue result;
  ExternalCall(id, 0, args, result);
  return result.real;
}

// One function defined from two libraries (two copies of one file, each with its own call
// counter), many times and in turn: each id calls its own library's copy, and freeing one
// library leaves the other's definitions working.
TEST_F(ExternalFunctions, DefinitionsFromTwoLibrariesKeepTheirOwnLibrary) {
  PlaceLibrary("One.so");
  PlaceLibrary("Two.so");
  ASSERT_TRUE(StartWith(""));
  const std::vector<int32_t> none;
  constexpr int32_t kRounds = 500;
  std::vector<int32_t> one_calls, two_calls, one_shape;
  for (int32_t k = 0; k < kRounds; ++k) {
    one_calls.push_back(
        ExternalDefine(k % 2 ? "one.dll" : "ONE.DLL", "calls", 0, 0, none.data(), 0));
    two_calls.push_back(ExternalDefine("Two.dll", "calls", 0, 0, none.data(), 0));
    one_shape.push_back(ExternalDefine("One.dll", "shape_r", 0, 0, none.data(), 0));
  }
  for (int32_t k = 0; k < kRounds; ++k) {
    ASSERT_EQ(one_calls[size_t(k)], 3 * k);
    ASSERT_EQ(two_calls[size_t(k)], 3 * k + 1);
    ASSERT_EQ(one_shape[size_t(k)], 3 * k + 2);
  }
  // shape_r counts its calls in its own copy.
  EXPECT_EQ(CallWithoutArguments(one_shape[kRounds - 1]), 0.25);
  EXPECT_EQ(CallWithoutArguments(one_shape[0]), 0.25);
  EXPECT_EQ(CallWithoutArguments(one_calls[kRounds / 2]), 2);
  EXPECT_EQ(CallWithoutArguments(one_calls[0]), 2);
  EXPECT_EQ(CallWithoutArguments(two_calls[kRounds - 1]), 0);
  // Freed: One's ids do nothing, Two's go on.
  ExternalFree("ONE.dll");
  EXPECT_FALSE(Loaded(folder_ + "/One.so"));
  EXPECT_TRUE(Loaded(folder_ + "/Two.so"));
  EXPECT_EQ(CallWithoutArguments(one_shape[0]), 0);
  const int32_t two_shape = ExternalDefine("two.DLL", "shape_r", 0, 0, none.data(), 0);
  EXPECT_EQ(two_shape, 3 * kRounds);
  EXPECT_EQ(CallWithoutArguments(two_shape), 0.25);
  EXPECT_EQ(CallWithoutArguments(two_calls[0]), 1);
  // Defined again, One is loaded anew, with a counter of its own.
  const int32_t again = ExternalDefine("One.dll", "calls", 0, 0, none.data(), 0);
  EXPECT_EQ(again, 3 * kRounds + 1);
  EXPECT_EQ(CallWithoutArguments(again), 0);
  EXPECT_EQ(CallWithoutArguments(one_calls[1]), 0);  // the old ids stay freed
  ExternalFree("Two.dll");
  EXPECT_FALSE(Loaded(folder_ + "/Two.so"));
  EXPECT_TRUE(Loaded(folder_ + "/One.so"));
}

// 100,000 definitions from two libraries, then a free: each definition costs the same however
// many went before. They run in a child with a deadline, where definitions that went through
// every earlier one would take over a minute.
TEST_F(ExternalFunctions, ManyDefinitionsCostNoMoreAsTheyGrow) {
  PlaceLibrary("One.so");
  PlaceLibrary("Two.so");
  ASSERT_TRUE(StartWith(""));
  const int status = RunInBoundedChild(
      [&] {
        const std::vector<int32_t> none;
        constexpr int32_t kDefinitions = 100000;
        for (int32_t k = 0; k < kDefinitions; ++k)
          if (ExternalDefine(k % 2 ? "One.dll" : "Two.dll", "calls", 0, 0, none.data(), 0) != k)
            return 1;
        ExternalFree("two.dll");
        if (Loaded(folder_ + "/Two.so") || !Loaded(folder_ + "/One.so")) return 2;
        return CallWithoutArguments(kDefinitions - 1) == 0 ? 0 : 3;
      },
      BuildScaledDeadline(std::chrono::seconds(10)));
  EXPECT_NE(status, -1) << "the definitions did not end in time";
  EXPECT_EQ(status, 0);
}

TEST_F(ExternalFunctions, CallsThatDoNotMatchTheirDefinitionDoNothing) {
  PlaceLibrary("Shapes.so");
  const std::string code =
      "calls = external_define(\"Shapes.dll\", \"calls\", 0, 0, 0);\r"
      "three = external_define(\"Shapes.dll\", \"shape_r_rrr\", 0, 0, 3, 0, 0, 0);\r"
      "text = external_define(\"Shapes.dll\", \"shape_s_s\", 0, 1, 1, 1);\r"
      "another = external_define(\"SHAPES.DLL\", \"calls\", 0, 0, 0);\r"
      "global.twice = (another != calls);\r"
      "global.wrong_count = external_call2(three, 1, 2);\r"
      "global.too_many = external_call(three, 1, 2, 3, 4);\r"
      "global.bad_id = external_call(99, 1);\r"
      "global.negative_id = external_call(-1);\r"
      "global.counted = external_call(calls);\r"
      "external_call(text, \"x\");\r"
      "global.same_module = external_call(another);\r"
      // A real where a string is defined goes as an empty string, a string
      // where a real is defined as 0.
      "global.real_as_text = external_call(text, 5);\r"
      "real_arg = external_define(\"Shapes.dll\", \"shape_s_r\", 0, 1, 1, 0);\r"
      "global.text_as_real = external_call(real_arg, \"abc\");\r"
      "nothing = external_define(\"Shapes.dll\", \"null_text\", 0, 1, 0);\r"
      "global.null_result = external_call(nothing);\r"
      // The library writes over its argument; the script's string stays.
      "scribble = external_define(\"Shapes.dll\", \"scribble\", 0, 0, 1, 1);\r"
      "s = \"hello\";\r"
      "global.length = external_call(scribble, s);\r"
      "global.kept = s;\r"
      "external_free(\"shapes.dll\");\r"
      "global.freed = external_call(calls);\r"
      "global.freed_text = external_call(text, \"x\");\r"
      "again = external_define(\"Shapes.dll\", \"calls\", 0, 0, 0);\r"
      "global.again_new = (again > another);\r"
      "global.again = external_call(again);\r";
  ASSERT_TRUE(StartWith(code));
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  EXPECT_EQ(Global("twice").real, 1);
  EXPECT_TRUE(builtin_test::SameValue(RValue::Real(0), Global("wrong_count")));
  EXPECT_TRUE(builtin_test::SameValue(RValue::Real(0), Global("too_many")));
  EXPECT_TRUE(builtin_test::SameValue(RValue::Real(0), Global("bad_id")));
  EXPECT_TRUE(builtin_test::SameValue(RValue::Real(0), Global("negative_id")));
  // No refused call reached the library: the counter saw only itself.
  EXPECT_EQ(Global("counted").real, 0);
  // Both names share one copy of the library, and its counter.
  EXPECT_EQ(Global("same_module").real, 1);
  EXPECT_TRUE(builtin_test::SameValue(RValue::String("s:|"), Global("real_as_text")));
  EXPECT_TRUE(builtin_test::SameValue(RValue::String("r:0|"), Global("text_as_real")));
  EXPECT_TRUE(builtin_test::SameValue(RValue::String(""), Global("null_result")));
  EXPECT_EQ(Global("length").real, 5);
  EXPECT_TRUE(builtin_test::SameValue(RValue::String("hello"), Global("kept")));
  // Freed: calls give real 0, a string result too; defined again it works,
  // in a fresh copy of the library.
  EXPECT_TRUE(builtin_test::SameValue(RValue::Real(0), Global("freed")));
  EXPECT_TRUE(builtin_test::SameValue(RValue::Real(0), Global("freed_text")));
  EXPECT_EQ(Global("again_new").real, 1);
  EXPECT_EQ(Global("again").real, 0);
}

TEST_F(ExternalFunctions, SecureModeRefusesEveryExternalBuiltin) {
  PlaceLibrary("Shapes.so");
  SetSecureModeOption(true);
  ReadSecureMode();
  std::string code =
      "global.d = external_define(\"Shapes.dll\", \"shape_r\", 0, 0, 0);\r"
      "global.c = external_call(0);\r"
      "external_free(\"Shapes.dll\");\r";
  for (int n = 0; n <= 8; ++n) {
    const std::string count = std::to_string(n);
    std::string types;
    for (int i = 0; i < n && n <= 4; ++i) types += ", 0";
    std::string args;
    for (int i = 0; i < n; ++i) args += ", 1";
    code += "global.d" + count + " = external_define" + count + "(\"Shapes.dll\", \"shape_r\"" +
            types + ", 0);\r";
    code += "global.c" + count + " = external_call" + count + "(0" + args + ");\r";
  }
  const bool started = StartWith(code);
  SetSecureModeOption(false);
  ReadSecureMode();
  ASSERT_TRUE(started);
  EXPECT_EQ(Reports(), std::vector<std::string>(21, "In secure mode you cannot use DLLs"));
  EXPECT_EQ(Global("d").real, -1);
  EXPECT_EQ(Global("c").real, 0);
  for (int n = 0; n <= 8; ++n) {
    EXPECT_EQ(Global("d" + std::to_string(n)).real, -1) << n;
    EXPECT_EQ(Global("c" + std::to_string(n)).real, 0) << n;
  }
  EXPECT_EQ(ExternalFunctionCount(), 0);
}

// kelvo_core's physics: substances under gravity stepped from script, and
// the same world built and stepped by direct calls into a fresh copy.
TEST_F(ExternalFunctions, KelvoCorePhysicsFromScriptMatchesDirectCalls) {
  struct Body {
    double x, y, z, mass;
  };
  const Body bodies[] = {{0, 0, 0, 2.5}, {10, 0, 0, 1.5}, {3, 7, -2, 0.5}, {-4, 2, 6, 3}};
  constexpr int kSteps = 5;
  std::string code =
      "create = external_define(\"kelvo_core.dll\", \"kelvo_core_substance_create\", 0, 0, 0);\r"
      "place = external_define(\"kelvo_core.dll\", \"kelvo_core_substance_set_position\", 0, 0, "
      "4, 0, 0, 0, 0);\r"
      "mass = external_define2(\"kelvo_core.dll\", \"kelvo_core_substance_set_mass\", 0, 0, 0);\r"
      "setting = external_define2(\"KELVO_CORE.DLL\", \"kelvo_core_set_double\", 0, 0, 0);\r"
      "update = external_define0(\"kelvo_core.dll\", \"kelvo_core_physic_update\", 0);\r"
      "get = external_define2(\"kelvo_core.dll\", \"kelvo_core_substance_get\", 0, 0, 0);\r"
      "external_call2(setting, 192, 1);\r";
  for (size_t i = 0; i < std::size(bodies); ++i) {
    const Body& b = bodies[i];
    const std::string k = std::to_string(i);
    code += "s[" + k + "] = external_call(create);\r";
    code += "external_call(place, s[" + k + "], " + RealText(b.x) + ", " + RealText(b.y) + ", " +
            RealText(b.z) + ");\r";
    code += "external_call2(mass, s[" + k + "], " + RealText(b.mass) + ");\r";
  }
  code += "repeat (" + std::to_string(kSteps) + ") external_call0(update);\r";
  for (size_t i = 0; i < std::size(bodies); ++i)
    for (int axis = 0; axis < 3; ++axis)
      code += "global.p[" + std::to_string(i * 3 + size_t(axis)) + "] = external_call2(get, s[" +
              std::to_string(i) + "], " + std::to_string(234 + axis) + ");\r";
  ASSERT_TRUE(StartWith(code));
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  const std::string engine = FindExternalLibrary("kelvo_core.dll");
  // Unloaded, so the direct calls start from an empty world.
  ResetExternalFunctions();
  void* library = dlopen(engine.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto fn = [&](const char* name) { return dlsym(library, name); };
  auto create = reinterpret_cast<double (*)()>(fn("kelvo_core_substance_create"));
  auto place = reinterpret_cast<double (*)(double, double, double, double)>(
      fn("kelvo_core_substance_set_position"));
  auto mass = reinterpret_cast<double (*)(double, double)>(fn("kelvo_core_substance_set_mass"));
  auto setting = reinterpret_cast<double (*)(double, double)>(fn("kelvo_core_set_double"));
  auto update = reinterpret_cast<double (*)()>(fn("kelvo_core_physic_update"));
  auto get = reinterpret_cast<double (*)(double, double)>(fn("kelvo_core_substance_get"));
  ASSERT_TRUE(create && place && mass && setting && update && get);
  setting(192, 1);
  std::vector<double> ids;
  for (const Body& b : bodies) {
    ids.push_back(create());
    place(ids.back(), b.x, b.y, b.z);
    mass(ids.back(), b.mass);
  }
  for (int step = 0; step < kSteps; ++step) update();
  bool moved = false;
  for (size_t i = 0; i < std::size(bodies); ++i)
    for (int axis = 0; axis < 3; ++axis) {
      const double direct = get(ids[i], 234 + axis);
      EXPECT_EQ(Global("p", int32_t(i * 3 + size_t(axis))).real, direct) << i << " " << axis;
      moved = moved || direct != (&bodies[i].x)[axis];
    }
  EXPECT_TRUE(moved) << "gravity moved nothing: the comparison proves little";
  dlclose(library);
}

}  // namespace
}  // namespace external_test

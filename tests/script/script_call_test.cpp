// Scripts: reading them from the game data, compiling them at start and
// calling them with arguments and results.
#include <memory>

#include "base/Support_Stream.h"
#include "exec_fixture.h"
#include "platform/Platform_Services.h"
#include "script/Code_Constant.h"
#include "script_support.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Script_Record.h"

namespace exec_test {
namespace {

class ScriptCall : public ExecTest {
 protected:
  // Adds and compiles in one step, so scripts that this one calls must have been added before it.
  // Its own name is already known by then, which lets a script call itself. EXPECT is used because
  // ASSERT cannot appear in a function that returns a value.
  int32_t Add(const char* name, const char* text) {
    int32_t index = AddScript(name, text);
    EXPECT_TRUE(GetScript(index)->Compile()) << CodeErrorText();
    return index;
  }
};

TEST_F(ScriptCall, ArgumentsInResultOutAndSlotsRestored) {
  Add("sum", "return argument0 + argument1 + argument[2]");
  Add("third", "return argument3");
  Add("last", "a = argument0 * 2");
  Add("nothing", "if (0) a = 1");
  ArgumentSlots[0] = RValue::Real(9);
  // An argument that was not passed reads as 0, so third gives 0. last has no return and gives its
  // last assignment, 4 * 2 = 8. nothing assigns nothing, and its result is 0.
  Outcome outcome = Run("r = sum(1, 2, 3); s = third(1, 2, 3); t = last(4); u = nothing()");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(Get("r").real, 6);
  EXPECT_EQ(Get("s").real, 0);
  EXPECT_EQ(Get("t").real, 8);
  EXPECT_EQ(Get("u").real, 0);
  // The slots are shared by all calls, so the 9 put there before the run must be back afterwards.
  EXPECT_EQ(ArgumentSlots[0].real, 9);
  EXPECT_EQ(ArgumentSlots[1].real, 0);
}

TEST_F(ScriptCall, NestedCallsSeeTheirOwnArguments) {
  Add("inner", "return argument0 * 10");
  // inner gets 2 and returns 20. argument0 must then be outer's own 1 again, giving 21; with
  // inner's value still in the slot the result would be 22.
  Add("outer", "a = inner(argument1); return a + argument0");
  ASSERT_TRUE(Run("r = outer(1, 2)").ok);
  EXPECT_EQ(Get("r").real, 21);
}

TEST_F(ScriptCall, RecursionWorks) {
  Add("fact", "if (argument0 <= 1) return 1; return argument0 * fact(argument0 - 1)");
  ASSERT_TRUE(Run("r = fact(10)").ok);
  EXPECT_EQ(Get("r").real, 3628800);
}

TEST_F(ScriptCall, FailureNamesTheScriptsOutermostFirst) {
  AddScript("outer", "return inner()");
  AddScript("inner", "return q");
  // outer calls a script that is added after it, so both are added first and compiled together.
  ASSERT_TRUE(CompileScripts());
  Outcome outcome = Run("r = outer()");
  ASSERT_FALSE(outcome.ok);
  // rfind with start 0 matches only at the beginning, so this is a prefix test: the callers' lines
  // must come before the error itself.
  EXPECT_EQ(
      outcome.error.rfind("In script outer:\rIn script inner:\rError in code at line 1:\r", 0), 0u)
      << outcome.error;
  EXPECT_EQ(MessageOf(outcome.error), "Unknown variable q");
  RValue result;
  EXPECT_FALSE(CallScript(FindScript("outer"), self_, other_, 0, nullptr, result));
  EXPECT_EQ(result.string, "ERROR");
  ClearCodeError();
}

// An index with no script is no failure of a script: unlike a failed run, it leaves the result,
// the slots and the error flag as they were.
TEST_F(ScriptCall, BadIndexDoesNothing) {
  ArgumentSlots[0] = RValue::Real(3);
  RValue result = RValue::Real(7);
  EXPECT_FALSE(CallScript(42, self_, other_, 0, nullptr, result));
  EXPECT_EQ(result.real, 7);
  EXPECT_EQ(ArgumentSlots[0].real, 3);
  EXPECT_FALSE(CodeErrorFlag());
}

TEST_F(ScriptCall, ArgumentsThatAreSlotsThemselvesArePassedIntact) {
  Add("second", "return argument1");
  ArgumentSlots[0] = RValue::Real(4);
  ArgumentSlots[1] = RValue::Real(5);
  RValue result;
  // The arguments point at the slots that the call is about to fill. They have to be taken over
  // before any slot is cleared, or argument1 would no longer be 5.
  ASSERT_TRUE(CallScript(0, self_, other_, 2, ArgumentSlots.data(), result));
  EXPECT_EQ(result.real, 5);
  EXPECT_EQ(ArgumentSlots[1].real, 5);
}

TEST_F(ScriptCall, NamesResolveBuiltinsFirstAndTheFirstScript) {
  AddScript("t_echo", "return 1");
  const int32_t first = AddScript("twin", "return 1");
  AddScript("twin", "return 2");
  int32_t id = 0;
  ASSERT_TRUE(FindFunction("t_echo", id));
  // Built-in functions have ids below kFirstScriptId, so the script of the same name is not
  // reached by name.
  EXPECT_LT(id, kFirstScriptId);
  ASSERT_TRUE(FindFunction("twin", id));
  // A script's function id is its index plus kFirstScriptId. Of two scripts with one name the
  // earlier index wins.
  EXPECT_EQ(id, kFirstScriptId + first);
  EXPECT_EQ(ScriptName(99), "<undefined>");
  EXPECT_FALSE(ScriptExists(-1));
}

TEST_F(ScriptCall, RunawayRecursionEndsInAnErrorNotACrash) {
  Add("down", "return down(argument0 + 1)");
  Outcome outcome = Run("r = down(0)");
  // The nesting depth is limited, so the endless recursion comes back as an ordinary error and
  // does not use up the stack.
  ASSERT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find(kNestedTooDeeplyMessage), std::string::npos);
  EXPECT_EQ(outcome.error.rfind("In script down:\r", 0), 0u);
  // The collector records the next error again.
  EXPECT_EQ(MessageOf(Run("r = q").error), "Unknown variable q");
  EXPECT_TRUE(Run("r = 1").ok);
}

// A call that fails while its arguments are evaluated leaves none of them
// behind for the calls of later runs, whose unused slots are real 0.
TEST_F(ScriptCall, ArgumentsOfAFailedCallReachNoLaterCall) {
  Add("five", "return argument5 + argument7 * 2");
  Add("fail", "return argument0 - 'a'");
  // Both calls have evaluated eight arguments when the ninth fails, once in the calling code and
  // once inside another script. The 7 and the 5 sit where five reads, so leftovers would give 7 +
  // 5 * 2 = 17 in the later call instead of 0.
  for (const char* failing : {"var l; l = 'a'; r = five(0, 0, 0, 0, 0, 7, 0, 5, l - 1)",
                              "r = five(0, 0, 0, 0, 0, 7, 0, 5, fail(1))"}) {
    EXPECT_FALSE(Run(failing).ok) << failing;
    const Outcome later = Run("r = five()");
    ASSERT_TRUE(later.ok) << later.error;
    EXPECT_EQ(Get("r").real, 0) << failing;
  }
}

// Builds the bytes of a scripts chapter. An empty name becomes an empty entry that still takes up
// an index. The record version is separate from the chapter's 400, so a test can make only the
// records wrong.
std::string ScriptsChapter(const std::vector<std::pair<std::string, std::string>>& scripts,
                           int32_t record_version = 400) {
  gamewriter::TableChapter chapter(400);
  for (const auto& [name, text] : scripts) {
    if (name.empty())
      chapter.AddEmpty();
    else
      chapter.Add(name, gamewriter::ScriptRecord(text, record_version));
  }
  gamewriter::ByteWriter out;
  gamewriter::WriteTableChapter(out, chapter);
  return out.Take();
}

TEST_F(ScriptCall, LoadScriptsReadsTheWritersChapter) {
  // The byte E9 alone is not valid UTF-8, so finding it unchanged in the text shows that the
  // reader does no conversion.
  const std::string bytes =
      ScriptsChapter({{"first", "return 1\r\n// \xE9"}, {"", ""}, {"two", ""}});
  CStream stream(bytes.data(), bytes.size());
  ASSERT_TRUE(LoadScripts(stream));
  EXPECT_EQ(ScriptCount(), 3);
  EXPECT_EQ(GetScript(0)->text, "return 1\r\n// \xE9");
  EXPECT_FALSE(ScriptExists(1));
  // The gap at index 1 is kept, so the third entry has index 2. Closing gaps would break
  // references made by index.
  EXPECT_EQ(FindScript("two"), 2);
  ASSERT_TRUE(CompileScripts());
  // An empty text is an empty program.
  EXPECT_EQ(GetScript(2)->code->root.kind, RToken::kEmptyProgram);
  ASSERT_TRUE(Run("r = first() + two()").ok);
  EXPECT_EQ(Get("r").real, 1);
}

TEST_F(ScriptCall, LoadScriptsRefusesBadVersionsAndCounts) {
  std::string bytes = ScriptsChapter({{"a", "x = 1"}}, 401);
  CStream wrong_record(bytes.data(), bytes.size());
  EXPECT_FALSE(LoadScripts(wrong_record));
  bytes = ScriptsChapter({{"a", "x = 1"}});
  bytes[0] = 1;  // chapter version 401 - 400 + 1
  CStream wrong_chapter(bytes.data(), bytes.size());
  EXPECT_FALSE(LoadScripts(wrong_chapter));
  gamewriter::ByteWriter huge;
  huge.Integer(400);
  // The chapter claims the largest positive 32-bit count but holds no entries. The reader runs out
  // of data and throws, unlike a wrong version, which returns false. No script may remain after
  // either.
  huge.Integer(0x7FFFFFFF);
  CStream counted(huge.Data().data(), huge.Size());
  EXPECT_THROW(LoadScripts(counted), StreamReadError);
  EXPECT_EQ(ScriptCount(), 0);
}

TEST_F(ScriptCall, CompileErrorIsFatalAndNamesTheScript) {
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scope({.messages = &sink});
  AddScript("good", "a = 1");
  AddScript("bad", "a = ");
  // This text has the same mistake as the one before it. The single message shown below proves
  // that compiling stops at the first bad script.
  AddScript("never", "a = ");
  EXPECT_FALSE(CompileScripts());
  ASSERT_EQ(sink.Shown().size(), 1u);
  EXPECT_EQ(
      sink.Shown()[0].text.rfind("COMPILATION ERROR in Script: bad\rError in code at line 1:\r", 0),
      0u)
      << sink.Shown()[0].text;
  EXPECT_EQ(sink.Shown()[0].buttons, platform::MessageButtons::Abort);
  EXPECT_TRUE(ErrorAborted());
  // The error has been shown and the abort recorded, so the collector is left empty.
  EXPECT_FALSE(CodeErrorFlag());
}

TEST_F(ScriptCall, UnfoldedUserConstantsAreComputed) {
  InstallConstantEvaluator();
  // The script has to exist and be compiled before the constants are defined, because working out
  // C_SEVEN calls it: 7 + 1 = 8.
  Add("seven", "return 7");
  ASSERT_TRUE(DefineConstants({{"C_SEVEN", "seven() + 1"}}));
  RValue value;
  ASSERT_TRUE(FindConstant("C_SEVEN", value));
  EXPECT_EQ(value.real, 8);
}

}  // namespace
}  // namespace exec_test

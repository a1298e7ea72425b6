// Programs against the tree walk: generated and written programs (loops,
// calls, strings, arrays, with, switch, errors) run once by walking the tree
// and once as programs, each time in the same fresh world, leave the same
// outcome, result, error text, variables of every instance and of the global
// scope, argument slots and log of built-in calls.
#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "exec_fixture.h"
#include "runtime/Code_Program.h"

namespace exec_test {
namespace exec_program_test {
namespace {

// Reals are written as the hex of their 64 bits, so two runs agree only when the doubles are
// identical: 1.0 gives r3ff0000000000000, and 0.0 and -0.0 give different text although they
// compare equal. Strings are quoted, which keeps the string '1' apart from the number 1. A value
// of another kind is shown by its kind number alone.
std::string Describe(const RValue& value) {
  if (value.kind == RValue::kString) return "'" + value.string.str() + "'";
  char digits[24];
  // At most 16 hex digits are written, so the buffer cannot run out. to_chars adds no terminating
  // zero, so the text must be cut at end.ptr.
  auto end = std::to_chars(digits, digits + sizeof digits, std::bit_cast<uint64_t>(value.real), 16);
  return value.kind == RValue::kReal ? "r" + std::string(digits, end.ptr)
                                     : "<kind " + std::to_string(value.kind) + ">";
}

// Variables are listed in the order the list holds them, so two runs that create the same
// variables in a different order do not match.
std::string Describe(const CVariableList& list) {
  std::string out;
  for (const RVariable& variable : list.items()) {
    out += VariableNameOfId(variable.id) + "=" + Describe(variable.value);
    // All the cells held are printed, not just those a program assigned. An array that grew
    // further in one run than in the other therefore shows up as a difference.
    for (size_t row = 0; row < variable.rows.size(); ++row) {
      for (size_t cell = 0; cell < variable.rows[row].size(); ++cell)
        out += " [" + std::to_string(row) + "," + std::to_string(cell) + "]" +
               Describe(variable.rows[row][cell]);
    }
    out += "; ";
  }
  return out;
}

// Everything a run leaves that code can see.
struct RunRecord {
  // When this is false only error is filled in; the other fields keep their defaults.
  bool compiled = false;
  bool ok = false;
  std::string result;
  std::string error;
  std::string world;

  // Compares all the fields, so a new field takes part in the check without further code. It must
  // then also be added to the output operator below, or a mismatch in it would print two records
  // that look alike.
  bool operator==(const RunRecord&) const = default;
};

// EXPECT_EQ uses this to print both records when they differ. The labels and line breaks let the
// two be compared part by part.
std::ostream& operator<<(std::ostream& out, const RunRecord& o) {
  return out << "compiled " << o.compiled << " ok " << o.ok << "\nresult " << o.result << "\nerror "
             << o.error << "\nworld " << o.world;
}

// Scripts the programs call, from a leaf to ones that fail, recurse, run
// with statements and write argument slots beyond those passed.
struct ScriptText {
  const char* name;
  const char* text;
};
// Some of these depend on each other through the argument slots: scr_dirty writes slots 5 and 7,
// and scr_five reads the same two without being passed them, so calling one after the other shows
// how each way of running treats slots beyond the call. scr_rec adds up its argument and all below
// it, so scr_rec(3) is 3 + 2 + 1 = 6. scr_last and scr_exit(1) end without a return value.
const ScriptText kScripts[] = {
    {"scr_add", "return argument0 + argument1"},
    {"scr_join", "var s; s = argument0; repeat (argument1) s += 'x'; return s"},
    {"scr_rec", "if (argument0 <= 0) return 0; return scr_rec(argument0 - 1) + argument0"},
    {"scr_dirty", "argument5 = 'dirty'; argument[7] = 3; return argument0"},
    {"scr_five", "return argument5 + argument7 * 2"},
    {"scr_fail", "return argument0 - 'a'"},
    {"scr_all", "n = 0; with (all) { n += 1; t_log() } return n"},
    {"scr_last", "q = argument0 * 2"},
    {"scr_exit", "if (argument0) exit; return 5"},
    {"scr_self", "u0 += 1; return u0"},
    {"scr_calls_dirty", "return scr_dirty(argument0) + argument5"},
    {"scr_cells",
     "a[argument0] = argument1; b[argument0, 2] = a[argument0]; return b[argument0, 2]"},
};

class ExecProgram : public ExecTest {
 protected:
  // The world both runs start from: the fixture's, three more instances
  // (objects 1, 2 and 3) and the scripts.
  void Prepare(bool uninitialized_as_zero) {
    // t_spawn() takes ids from this global, and SetUp() leaves it alone. Without the reset, the
    // second run would number its instances from where the first stopped, and the worlds would
    // differ for that reason alone.
    next_instance_id = 200000;
    room_.AddInstanceWithId(100003, 1, 0, 0);
    // Object 2 has object 1 as its parent, so programs that name object 1 also meet an instance of
    // a child object.
    room_.AddInstanceWithId(100004, 2, 0, 0);
    room_.AddInstanceWithId(100005, 3, 0, 0);
    for (const ScriptText& s : kScripts) AddScript(s.name, s.text);
    ASSERT_TRUE(CompileScripts()) << CodeErrorText();
    // Assigned on every call, for false as well as true, so a program does not inherit the choice
    // made for the one before it.
    GameSettings.TreatUninitializedAsZero = uninitialized_as_zero;
  }

  // Runs text in the current world and records what it leaves. It changes that world, so the
  // caller must build a fresh one before each call. The tree walking switch outlives the call,
  // which is why both ways out set it back to false.
  RunRecord RunOnce(const std::string& text, bool expression, bool walk) {
    SetTreeWalking(walk);
    RunRecord o;
    CCode code(text, expression);
    o.compiled = code.Compile();
    // A text that does not compile is still compared: both runs must then fail to compile with the
    // same error text.
    if (!o.compiled) {
      o.error = CodeErrorText();
      ClearCodeError();
      SetTreeWalking(false);
      return o;
    }
    // The marker shows whether the code wrote its result slot at all: if it did not, the record
    // still says 'start'.
    RValue result = RValue::String("start");
    o.ok = ExecuteCode(self_, other_, &code, result);
    // Run twice: the second run of a code object uses what the first built.
    RValue again;
    // The second execution starts from the variables, argument slots and log that the first left,
    // so a program that adds 1 to an instance variable adds it twice. After a failure it is
    // skipped and again keeps its default value. ok is true only when both executions succeed.
    if (o.ok) o.ok = ExecuteCode(self_, other_, &code, again);
    if (!o.ok) o.error = CodeErrorText();
    ClearCodeError();
    SetTreeWalking(false);
    o.result = Describe(result) + " then " + Describe(again);
    // Walks the room's list in order, so the position of spawned instances counts too. Instances
    // marked deleted but still in the list are included, with a d after the id.
    for (int32_t i = 0; i < room_.InstanceCount(); ++i) {
      const CInstance* instance = room_.GetInstance(i);
      o.world += std::to_string(instance->id) + (instance->deleted ? "d" : "") + " obj " +
                 std::to_string(instance->object_index) + " x " +
                 Describe(RValue::Real(instance->x)) + ": " + Describe(instance->variables) + "\n";
    }
    o.world += "global: " + Describe(GlobalVariables()) + "\nslots:";
    // The slots are shared by all calls, so their contents after the run show values that calls
    // left behind, even where the program never reads them.
    for (RValue& slot : ArgumentSlots) o.world += " " + Describe(slot);
    o.world += "\nlog:";
    for (int32_t id : visits) o.world += " " + std::to_string(id);
    return o;
  }

  // Must be entered with a world just made by SetUp(), and returns with the one used by the second
  // run. A caller that checks several texts has to call TearDown() and SetUp() between them. The
  // tree walk goes first and serves as the expected value; zero is passed to both preparations so
  // the two runs follow the same rule for variables without a value.
  void ExpectSame(const std::string& text, bool expression = false, bool zero = false) {
    Prepare(zero);
    const RunRecord walked = RunOnce(text, expression, true);
    TearDown();
    // Besides building new instances, this clears the log of visits and points self_ and other_ at
    // the new room's instances. The old pointers must not be used after TearDown() has reset the
    // room.
    SetUp();
    Prepare(zero);
    const RunRecord run = RunOnce(text, expression, false);
    EXPECT_EQ(walked, run) << (expression ? "expression: " : "program: ") << text;
  }
};

// Written programs for the rules a program could get wrong: result slots,
// jumps out of loops, with and switch, strings joined in place while other
// holders keep their text, argument areas, and parts too deep for a program.
const char* const kWritten[] = {
    // Result slots.
    "a = 1; b = 2",
    "t_echo(7)",
    "scr_last(4)",
    "for ({ return 5 }; 1; 1) {}",
    "for (i = 0; i < 3; i += 1) {} ",
    "var l; l = 3; l += 1",
    "var l; l = 'ab'; l += 'c'",
    "return scr_add(1, 2) + 'x'",
    // Loops, break and continue through with and switch.
    "r = 0; for (i = 0; i < 5; i += 1) { with (self) if (i == 2) break; r += 1 }",
    "r = 0; for (i = 0; i < 5; i += 1) { with (all) if (i == 2) break; r += 1 }",
    "r = 0; for (i = 0; i < 5; i += 1) { with (self) if (i == 2) continue; r += 1 }",
    "r = 0; for (i = 0; i < 3; i += 1) { with (all) { switch (id) { case 100003: continue } "
    "r += 1 } }",
    "r = 0; while (r < 9) { r += 1; switch (r) { case 3: break; default: continue } r += 10 }",
    "r = 0; for (i = 0; i < 4; { i += 1; if (i == 2) break }) r += 1",
    "r = 0; do { r += 1; if (r < 3) continue } until (r > 5)",
    "r = 0; repeat (3) { r += 1; break } r += 10",
    "break; r = 1",
    "continue; r = 1",
    "with (self) break; r = 1",
    "r = 0; repeat (2) with (other) with (all) { r += 1; if (id == 100004) exit }",
    "with (1) u0 = id; with (2) { u1 = other.id; with (other) u2 = 1 }",
    "with (100004) u0 = 9; with (100099) u0 = 9; with (noone) u0 = 9",
    "with (local) u0 = 1",
    "with (global) u0 = 1",
    "with ('a') u0 = 1",
    "t_spawn(1); with (1) { t_log(); t_spawn(1) }",
    "switch (scr_add(1, 1)) { case t_echo(1): r = 1; case 2: r = 2; case t_log(): r = 3 }",
    "var k; switch (1) { case k: r = 1 }",
    "var k; k = 2; switch (2) { case k: r = 1 }",
    "switch ('a') { default: r = 0; case 'a': r += 1; case 'b': r += 2 }",
    "case 1: r = 1",
    "default: r = 1",
    "if ('a') r = 1",
    "while ('a') {}",
    "repeat ('a') {}",
    "repeat (2.5) r += 1",
    "r = 0; repeat (-3) r += 1",
    // Strings joined in place.
    "var t, u; t = 'ab'; t = t + 'c'; u = t; t = t + 'd'; r = u + '|' + t",
    "var t; t = 'x'; t = t + t; t = t + t; r = t",
    "var t; t = 'abc'; t = 'z' + t; r = t",
    "var t, u; t = 'abc'; u = t; t = u + 'd'; r = u + t",
    "var t, u; t = 'ab'; u = t; t += 'c'; t += t; r = u + t",
    "var t; t = 'ab'; x = t; t = t + 'c'",
    "var t, i; t = ''; for (i = 0; i < 40; i += 1) t += 'ab'; r = t",
    "var t, i; for (i = 0; i < 5; i += 1) { t = 'a' + 'b'; t = t + string_tail; }",
    "var a, b, t; a = 'p'; b = 'q'; for (i = 0; i < 3; i += 1) { t = a + b; r = t; t = t + '!' }",
    "var t; t = 'a'; r = t; t += 'b'; s = r",
    // Arrays, owners and indices.
    "a[3] = 1; a[1, 2] = 'x'; r = a[3] + a[1]; s = a[1, 2]",
    "var v; v[2] = 5; v[0] = 1; r = v[2] + v",
    "a[-1] = 1",
    "a[32000] = 1",
    "a['x'] = 1",
    "r = a[2]",
    "o = 100003; o.u0 = 4; r = o.u0 + (100003).u0",
    "o = 'x'; o.u0 = 1",
    "(other).u0 = 3; r = other.u0",
    "1.u0 = 1",
    "2.u3 = 'q'; r = 1.u3",
    "all.u1 = 7; r = all.u1",
    "id = 3",
    "noone.u0 = 1",
    "r = noone.u0",
    "global.g = 1; global.g += 'x'",
    "var l; local.l = 2; r = l",
    "r = local.l",
    // Self's variables and arrays, rounded indices and missing cells.
    "a[2.5] = 1; a[3.5] = 2; r = a[2] + a[4]; s = a[2.5] + a[3.5]",
    "a[-0.4] = 'z'; r = a; s = a[0, 0]",
    "a[31999.6] = 1",
    "r = a[31999.4]",
    "a[5] = 1; r = a[-0.6]",
    "b[3, 4] = 5; b[3] = 2; r = b[3, 4] + b[3] + b[0, 3]; s = b[96004]",
    "b[1, 2] = 1; r = b[1, 3]",
    "b[1, 2] = 1; r = b[2, 2]",
    "b[1, 2] = 1; r = b[1, -1]",
    "b[1, 2] = 1; r = b[1, 32000]",
    "var l; a[l] = 1",
    "var l; r = a[l]",
    "var l; l = 'x'; r = a[l]",
    "var l; l = 'x'; a[0] = 1; r = a[0, l]",
    "var l; l = 1.5; a[2] = 'two'; b[2, 2] = 3; r = a[l]; s = b[l, l]",
    "a[0] = 3; a[0, 2] = 4; r = a[argument0] + a[argument1, 2]",
    "self.a[1] = 2; r = self.a[1] + a[1]; other.a[1] = 3; s = other.a[1] + (self).a[1]",
    "a[1] = 1; a[1] += 2; r = a[1]; a[1] -= 'x'",
    "a[1] = 'p'; a[1] += 'q'; r = a[1]",
    "a[2] += 1",
    "a[1] = 2; a[1] /= 0",
    "x0 = 1; x0 += 1; r = x0; x0 = 'v'; x0 += 'w'; s = x0; x0 *= 2",
    "with (all) { u0 = id; a[id mod 3] = id } r = 0; with (all) r += a[id mod 3] + u0",
    "with (all) { if (id mod 2) w1 = 1; w2 = id } r = 0; with (all) { r += w2; w2 = 0 }",
    "var i; for (i = 0; i < 40; i += 1) { c[i] = i * i; d[i div 8, i mod 8] = c[i] } "
    "r = c[39] + d[4, 7]",
    "r = scr_cells(3, 'v') + scr_cells(4, '!'); s = a[3] + b[4, 2]",
    // Calls and argument areas.
    "r = scr_calls_dirty(1); s = scr_five()",
    "r = scr_add(scr_add(1, 2), t_echo(3, scr_add(4, 5)))",
    "r = scr_dirty(1); s = scr_five()",
    "r = t_echo(scr_dirty(1), scr_five(), 3)",
    "r = scr_rec(30)",
    "r = scr_join('a', 3) + scr_join('', 2)",
    "r = scr_fail(1)",
    "r = scr_fail(scr_fail(1))",
    "r = scr_all()",
    "r = scr_exit(1) + scr_exit(0)",
    "r = scr_self() + scr_self()",
    "argument0 = 5; r = scr_five() + argument0",
    "r = t_echo() + t_echo(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)",
    "r = t_echo(t_echo('a'), t_echo(t_echo(t_echo(2))))",
    // Errors in the middle of work.
    "var l; l = 1; r = l + 'a'",
    "var l; r = l",
    "var l; l += 1",
    "r = 1 + q",
    "r = 'a' * 'b'",
    "var l; l = 0; r = 1 / l",
    "var l; l = 0; r = 5 mod l",
    "var l; l = 0; r = 5 div l",
    "var l; l = 'a'; r = -l",
    "var l; l = 'a'; r = !l",
    "var l; l = 'a'; r = ~l",
    "var l; l = 1; r = l < 'a'",
    "var l; l = 'a'; if (l == 1) r = 1",
    "x = 'a'; r = x",
    "var l; l = 3; l *= 'a'",
    "var l; l = 'ab'; l -= 'a'",
    "var l; l = 2; l |= 'a'",
};

TEST_F(ExecProgram, WrittenProgramsMatchTheWalk) {
  for (const char* text : kWritten) {
    ExpectSame(text);
    // Replaces the used world before the next text. The pair keeps the calls balanced, as the test
    // framework itself calls SetUp() before the first text and TearDown() after the last.
    TearDown();
    SetUp();
  }
}

// Checks only that both ways agree, not that the values are right: a mistake made by both would
// pass. The texts read locals, instance variables and array cells before anything is assigned to
// them, also as an index, a condition and a switch value.
TEST_F(ExecProgram, UninitializedAsZeroMatchesTheWalk) {
  for (const char* text : {"var l; r = l + 1; l += 2; s = l", "r = q * 2; q += 1; s = q",
                           "var l; switch (l) { case 0: r = 1 }", "var l; while (l < 3) l += 1",
                           "var l; r = l[4] + a[2, 3]", "var l; if (l) r = 1 else r = 2",
                           "var l; r = a[l] + b[1, l]; a[l] = 2; a[3] += 1; s = a[3] + a[0]"}) {
    ExpectSame(text, false, true);
    TearDown();
    SetUp();
  }
}

// Parts nested deeper than a program follows are walked, and their breaks
// and continues still act on the loops around them.
TEST_F(ExecProgram, DeeplyNestedPartsMatchTheWalk) {
  // With l at 1, sum has one l and then 260 more, so it should come to 261. The nesting here comes
  // from the chain of additions, while opened and closed nest a statement in 260 pairs of braces.
  std::string opened, closed, sum = "var l; l = 1; r = l";
  for (int i = 0; i < 260; ++i) {
    opened += "{";
    closed += "}";
    sum += "+l";
  }
  // In the second text the deep part runs on every pass, with r going from 1 to 5, so s ends at 1
  // + 2 + 3 + 4 + 5 = 15. The last text puts a string at the end of the long sum, so its error
  // comes from the deep expression.
  for (const std::string& text :
       {"r = 0; while (r < 5) { r += 1; " + opened +
            "if (r == 3) break; if (r == 1) continue; s += r" + closed + " }",
        "s = 0; r = 0; while (r < 5) { r += 1; " + opened + "s += r" + closed + " }", sum,
        sum + " + 'a'"}) {
    ExpectSame(text);
    TearDown();
    SetUp();
  }
}

// Random programs of every statement and operator over locals, instance,
// other and global variables, arrays, strings and calls. Loops are bounded
// by their own counters; most programs fail somewhere, at a random place.
class ProgramGenerator {
 public:
  // The seed alone decides the text, within one build: several calls that draw numbers are
  // operands of the same +, and C++ leaves their order to the compiler. Adding or removing a
  // choice changes the programs of nearly all seeds.
  explicit ProgramGenerator(uint32_t seed) : random_(seed) {}

  // The opening lines give the names used later a known start. u0 becomes id mod 7, which is 6, 0,
  // 1, 2 and 3 for instances 100001 to 100005, so reading the wrong instance is likely to show;
  // self's is then set to 3. Between three and seven random statements follow.
  std::string Program() {
    loop_ = 0;
    std::string text =
        "var l0, l1, l2, l3; l0 = 1; l1 = 'ab'; l2 = 2.5; l3 = 0; "
        "with (all) { u0 = id mod 7; u1 = 'cd'; u2 = 0.5; } u0 = 3; global.g0 = 4; global.g1 = 1; "
        "a[0] = 1; a[1] = 'e'; o1 = 100003; ";
    const int count = 3 + Pick(5);
    for (int i = 0; i < count; ++i) text += Statement(0) + " ";
    // Locals are not part of the record, so they are copied to variables of self. A program that
    // fails or leaves early does not get here, and its locals go uncompared.
    return text + "r0 = l0; r1 = l1; r2 = l2; r3 = l3";
  }

  // Nesting is bounded: from depth 4 on only leaves are made, and before that one draw in three is
  // a leaf as well. Of the remaining draws, five in eight build a binary operation, which is put
  // in parentheses so that the text fixes the grouping.
  std::string Expression(int depth) {
    if (depth > 3 || Pick(3) == 0) return Leaf();
    switch (Pick(8)) {
      case 0:
        return std::string(Choose({"-", "!", "~", "+"})) + Expression(depth + 1);
      case 1:
        return Call(depth);
      case 2:
        // The owner is itself computed in several ways. With l3 at its starting 0, l3 + 100003
        // names instance 100003; after one l3 += 1 it names 100004.
        return std::string(Choose({"(l0).", "o1.", "(a[0]).", "(t_echo(o1)).", "(l3 + 100003)."})) +
               Choose({"u0", "u1", "u2"});
      default:
        // Repeated entries raise the odds of an operator: + stands three times in the list, * and
        // < twice.
        return "(" + Expression(depth + 1) + " " +
               Choose({"+",  "-",  "*", "/", "div", "mod", "<",  "<=", "==", "!=", ">=", ">", "&&",
                       "||", "^^", "|", "&", "^",   "<<",  ">>", "+",  "+",  "*",  "<",  "="}) +
               " " + Expression(depth + 1) + ")";
    }
  }

 private:
  // Gives 0 to n - 1, and n must be above zero. The remainder is taken unsigned, so it cannot be
  // negative.
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  const char* Choose(std::initializer_list<const char*> items) {
    return items.begin()[Pick(static_cast<int>(items.size()))];
  }

  // The three cases for l0 to l3 and the default, which covers three more draws, make locals and
  // plain numbers the most frequent operands. No generated statement assigns u9 or l5, so reading
  // them tests variables without a value.
  std::string Leaf() {
    switch (Pick(13)) {
      case 0:
        return Choose({"0", "1", "2", "3", "0.5", "2.5", "-1", "$10", "1.5", "100000"});
      case 1:
        return Pick(2) ? Choose({"''", "'a'", "'bc'", "\"d'e\""}) : "l1";
      case 2:
      case 3:
      case 4:
        return Choose({"l0", "l1", "l2", "l3"});
      case 5:
        return Choose({"u0", "u1", "u2", "x", "id", "other.u0", "other.x"});
      case 6:
        return Choose({"global.g0", "global.g1"});
      case 7:
        return std::string("a[") + Choose({"0", "1", "2", "l3", "l0"}) + "]";
      case 8:
        return Choose({"o1.u0", "o1.u9", "all.u0", "(1).u0", "self.u1"});
      case 9:
        return Choose({"l4", "l5"});
      default:
        return Choose({"1", "2", "l0", "l2"});
    }
  }

  // Script arguments that set an amount of work are fixed numbers: scr_join repeats twice and
  // scr_rec goes three levels down. A random value there could make a program run very long.
  std::string Call(int depth) {
    switch (Pick(6)) {
      case 0:
        return "t_echo(" + Expression(depth + 1) + ", " + Expression(depth + 1) + ")";
      case 1:
        return "scr_add(" + Expression(depth + 1) + ", " + Expression(depth + 1) + ")";
      case 2:
        return "scr_join(" + Expression(depth + 1) + ", 2)";
      case 3:
        return std::string(Choose({"scr_dirty(1)", "scr_five()", "scr_self()", "scr_rec(3)"}));
      case 4:
        return "scr_fail(" + Expression(depth + 1) + ")";
      default:
        return "t_echo(" + Expression(depth + 1) + ")";
    }
  }

  // The loop counters must stay out of these lists. If a random statement could assign one, a loop
  // might never reach its limit.
  std::string Target() {
    switch (Pick(7)) {
      case 0:
      case 1:
        return Choose({"l0", "l1", "l2", "l3"});
      case 2:
        return Choose({"u0", "u1", "u2", "x"});
      case 3:
        return Choose({"global.g0", "global.g1", "other.u0"});
      case 4:
        return std::string("a[") + Choose({"0", "1", "2", "l3", "l0", "-1"}) + "]";
      case 5:
        return Choose({"o1.u0", "(1).u1", "all.u2", "l4", "id"});
      default:
        return Choose({"l0", "l2"});
    }
  }

  std::string Statement(int depth) {
    // Below depth 3 any of the 16 kinds can come up. From there on only the first three are drawn,
    // and since none of them contains another statement, the recursion ends.
    const int kind = depth > 2 ? Pick(3) : Pick(16);
    switch (kind) {
      case 0:
      case 1:
        return Target() + " " + Choose({"=", "=", "+=", "-=", "*=", "/=", "|=", "&=", "^="}) + " " +
               Expression(0) + ";";
      case 2:
        return Choose({"t_log();", "t_echo(l1);", "scr_last(l0);", "t_spawn(1);"});
      case 3:
        return "if (" + Expression(0) + ") " + Statement(depth + 1) +
               (Pick(2) ? " else " + Statement(depth + 1) : "");
      case 4: {
        // Each loop gets its own number, so a loop inside another does not reset the outer one's
        // count: the first may use lf0 and one in its body lw1.
        const std::string c = "lf" + std::to_string(loop_++);
        return "for (" + c + " = 0; " + c + " < 3; " + c + " += 1) " + Block(depth);
      }
      case 5: {
        const std::string c = "lw" + std::to_string(loop_++);
        // The counter goes up before the random statement, so a continue in that statement cannot
        // skip it and leave the loop running forever. The do loop below keeps the same order.
        return "{ " + c + " = 0; while (" + c + " < 3) { " + c + " += 1; " + Statement(depth + 1) +
               " } }";
      }
      case 6: {
        const std::string c = "ld" + std::to_string(loop_++);
        return "{ " + c + " = 0; do { " + c + " += 1; " + Statement(depth + 1) + " } until (" + c +
               " >= 2) }";
      }
      case 7:
        // The remainder keeps the count small however large the expression's value is.
        return "repeat (" + Expression(1) + " mod 3) " + Block(depth);
      case 8:
        return std::string("with (") +
               Choose({"self", "other", "all", "1", "2", "100004", "noone", "o1", "l0"}) + ") " +
               Block(depth);
      case 9:
        // The first case has no break of its own, so unless its statement jumps away it runs on
        // into the second. The closing break and the default are each present in half of the
        // programs.
        return "switch (" + Expression(1) + ") { case " + Leaf() + ": " + Statement(depth + 1) +
               " case " + Leaf() + ": " + Statement(depth + 1) + (Pick(2) ? " break;" : "") +
               (Pick(2) ? " default: " + Statement(depth + 1) : "") + " }";
      case 10:
        // Drawn without regard to where the statement stands, so these also land in with, in
        // switch and outside any loop.
        return Choose({"break;", "continue;", "break;"});
      case 11:
        // Three draws in four only raise l3, which shifts the array cells and instances that later
        // expressions choose. The rest end the code early, and are kept rare so that most
        // statements after them still run.
        return Pick(4) ? "l3 += 1;" : std::string(Choose({"exit;", "return l1;"}));
      case 12:
        // Declares the name in the middle of a program, so uses before and after it are both
        // tested.
        return "var " + std::string(Choose({"l4", "l5"})) + ";";
      default:
        return Block(depth);
    }
  }

  // Makes one to three statements, each a level deeper than the block, so nested blocks move
  // towards the depth limit in Statement().
  std::string Block(int depth) {
    std::string text = "{ ";
    const int count = 1 + Pick(3);
    for (int i = 0; i < count; ++i) text += Statement(depth + 1) + " ";
    return text + "}";
  }

  std::mt19937 random_;
  // Number for the next loop counter. Program() sets it back to 0, so names start again at 0 in
  // each program.
  int loop_ = 0;
};

TEST_F(ExecProgram, GeneratedProgramsMatchTheWalk) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    ProgramGenerator generator(seed);
    // Every fifth seed, 80 of the 400, treats variables without a value as zero. Such programs can
    // get past reads that would otherwise stop them, and so reach more of their statements.
    ExpectSame(generator.Program(), false, seed % 5 == 0);
    TearDown();
    SetUp();
  }
}

TEST_F(ExecProgram, GeneratedExpressionsMatchTheWalk) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    // The smallest product is 7919, so no seed of the test above is used again.
    ProgramGenerator generator(seed * 7919);
    // An expression comes without the opening lines of Program(), so nothing has assigned l0, o1
    // or a[0] when it reads them. The 50 seeds divisible by 4 read them as zero, which lets more
    // of the operators around them be reached.
    ExpectSame(generator.Expression(0), true, seed % 4 == 0);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace exec_program_test
}  // namespace exec_test

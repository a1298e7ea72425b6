/*
 * Turns compiled trees and collected error texts into short strings and numbers that tests can
 * compare directly. DumpTree walks a tree from the root down and takes operator and statement
 * names from two lookup functions. CompileText compiles a text and returns either that dump or the
 * collected error, from which MessageOf and PositionOf then pick the message and the column. A
 * global test environment starts the run state and registers a few functions before the first
 * test, so that texts calling them compile.
 */
#include "script_support.h"

#include <gtest/gtest.h>

#include <charconv>

#include "functions/Variable_BuiltIn.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "start/Run_State.h"

namespace {

// Writes nothing to the result, so a call leaves there whatever its caller put in.
void NoOp(CInstance*, CInstance*, int, const RValue*, RValue&) {}

// The runner's start, then built-ins of every argument count for the tests'
// calls.
class ScriptEnvironment : public ::testing::Environment {
 public:
  // googletest calls this before the first test. The run state is started first, and the test
  // functions are then added to its function table.
  void SetUp() override {
    StartRunState();
    for (const auto& [name, count] : {std::pair{"f0", 0}, std::pair{"f1", 1}, std::pair{"f2", 2},
                                      std::pair{"fany", kAnyArgumentCount}}) {
      int32_t id = 0;
      // Registering a known name again would add a second row that lookup by name never returns,
      // so existing names are left alone.
      if (!FindFunction(name, id)) RegisterFunction(name, &NoOp, count);
    }
  }
};

// The initialiser runs before main, which is early enough for the environment to be used.
// googletest owns the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScriptEnvironment);

// to_chars writes the shortest text that reads back as the same double, whatever the locale: 5
// becomes "5" and 3.5 stays "3.5". That needs at most 24 characters, so the buffer cannot be too
// small.
std::string Real(double v) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return std::string(text, end);
}

// Unary and binary nodes share these ids. 211 is a minus in both, and only the number of operands
// in the dump tells them apart. An unlisted id gives "?", so the dump still works.
const char* Symbol(int32_t op) {
  switch (op) {
    case 101:
      return "=";
    case 102:
      return "+=";
    case 103:
      return "-=";
    case 104:
      return "*=";
    case 105:
      return "/=";
    case 114:
      return "|=";
    case 115:
      return "&=";
    case 116:
      return "^=";
    case 201:
      return "&&";
    case 202:
      return "||";
    case 203:
      return "!";
    case 204:
      return "<";
    case 205:
      return "<=";
    case 206:
      return "==";
    case 207:
      return "!=";
    case 208:
      return ">=";
    case 209:
      return ">";
    case 210:
      return "+";
    case 211:
      return "-";
    case 212:
      return "*";
    case 213:
      return "/";
    case 214:
      return "div";
    case 215:
      return "mod";
    case 216:
      return "^^";
    case 217:
      return "|";
    case 218:
      return "&";
    case 219:
      return "^";
    case 220:
      return "~";
    case 221:
      return "<<";
    case 222:
      return ">>";
    default:
      return "?";
  }
}

// Takes the kind of a node, whereas Symbol takes its id.
const char* StatementName(int32_t kind) {
  switch (kind) {
    case RToken::kEmptyProgram:
      return "empty-program";
    case RToken::kEmptyStatement:
      return "empty";
    case RToken::kIf:
      return "if";
    case RToken::kWhile:
      return "while";
    case RToken::kDo:
      return "do";
    case RToken::kFor:
      return "for";
    case RToken::kRepeat:
      return "repeat";
    case RToken::kExit:
      return "exit";
    case RToken::kBreak:
      return "break";
    case RToken::kContinue:
      return "continue";
    case RToken::kWith:
      return "with";
    case RToken::kReturn:
      return "return";
    case RToken::kSwitch:
      return "switch";
    case RToken::kCase:
      return "case";
    case RToken::kDefault:
      return "default";
    case RToken::kVar:
      return "var";
    case RToken::kBlock:
      return "block";
    default:
      return "?";
  }
}

}  // namespace

std::string DumpTree(const RToken& node) {
  std::string out;
  // Puts a space before each child, not after it, so a node without children closes cleanly, as in
  // "(exit)".
  auto children = [&](size_t from) {
    for (size_t i = from; i < node.children.size(); ++i) out += " " + DumpTree(node.children[i]);
  };
  switch (node.kind) {
    case RToken::kConstant:
      // The quotes tell the string '5' from the number 5. Quotes inside the string are not
      // escaped.
      if (node.value.kind == RValue::kString) return "'" + node.value.string.str() + "'";
      return Real(node.value.real);
    case RToken::kCall:
      // Scripts are shown by index, so the id kFirstScriptId + 2 prints as "script2". Built-in
      // functions print their table name: f2(1, 2) gives "(f2 1 2)".
      out = "(" + (node.id >= kFirstScriptId ? "script" + std::to_string(node.id - kFirstScriptId)
                                             : GetFunction(node.id)->name);
      children(0);
      return out + ")";
    case RToken::kVariable:
      out = "(" + VariableNameOfId(node.id);
      children(0);
      return out + ")";
    case RToken::kFixedVariable:
      // The owner is a number held in the node, not a child, so it follows an @ and no brackets
      // are needed.
      return VariableNameOfId(node.id) + "@" + std::to_string(node.owner);
    case RToken::kUnary:
    case RToken::kBinary:
    case RToken::kAssign:
      out = std::string("(") + Symbol(node.id);
      children(0);
      return out + ")";
    case RToken::kVar:
      out = "(var";
      // The children of a var node only carry the declared names, so their ids are printed
      // directly without going through DumpTree.
      for (const RToken& name : node.children) out += " " + VariableNameOfId(name.id);
      return out + ")";
    default:
      out = std::string("(") + StatementName(node.kind);
      children(0);
      return out + ")";
  }
}

RCompileResult CompileText(std::string_view text, bool expression) {
  CCode code(text, expression);
  RCompileResult result;
  result.ok = code.Compile();
  // Copied before the outcome is looked at, so a failed compile reports its kind too.
  result.kind = code.kind;
  if (result.ok) {
    result.tree = DumpTree(code.root);
  } else {
    result.error = CodeErrorText();
  }
  return result;
}

std::string MessageOf(const std::string& collected) {
  size_t at = collected.find("position ");
  if (at == std::string::npos) return collected;
  size_t colon = collected.find(": ", at);
  return colon == std::string::npos ? collected : collected.substr(colon + 2);
}

int PositionOf(const std::string& collected) {
  size_t at = collected.find("position ");
  if (at == std::string::npos) return -1;
  int value = 0;
  // 9 is the length of "position ". Parsing stops at the colon by itself, and value stays 0 if no
  // digit follows.
  std::from_chars(collected.data() + at + 9, collected.data() + collected.size(), value);
  return value;
}

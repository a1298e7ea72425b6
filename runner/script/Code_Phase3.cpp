// The parser: recursive descent with precedence climbing for the binary
// levels. Every step takes the index of its first token and gives the index of
// the first token it did not consume; the end token is never consumed.
#include "script/Code_Phase3.h"

#include <algorithm>

#include "platform/Platform_Memory.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"

namespace {

// Limits that keep the parser and every later walk of the tree off the end of
// the stack: the recursion of the parser (blocks, parentheses, operands), and
// the height of an expression tree (long operator chains nest too).
constexpr int kMaxNesting = 1000;
constexpr int kMaxExpressionHeight = 10000;
constexpr const char* kTooDeep = "Code is too deeply nested.";

// Binary precedence levels 1 (lowest) to 6; 0 for any other token.
struct LevelTable {
  int8_t level[224] = {};
  constexpr LevelTable() {
    for (int k : {201, 202, 216}) level[k] = 1;
    for (int k : {101, 204, 205, 206, 207, 208, 209}) level[k] = 2;
    for (int k : {217, 218, 219}) level[k] = 3;
    for (int k : {221, 222}) level[k] = 4;
    for (int k : {210, 211}) level[k] = 5;
    for (int k : {212, 213, 214, 215}) level[k] = 6;
  }
};
constexpr LevelTable kLevels;

int LevelOf(int32_t kind) { return kind >= 0 && kind < 224 ? kLevels.level[kind] : 0; }

bool IsAssignmentOperator(int32_t kind) {
  return (kind >= tok::kAssign && kind <= tok::kDivideAssign) ||
         (kind >= tok::kOrAssign && kind <= tok::kXorAssign);
}

bool IsUnaryOperator(int32_t kind) {
  return kind == 203 || kind == 210 || kind == 211 || kind == 220;
}

// Nodes waiting to become the children of a list: a stack in chunks that
// never move, the first ones small and the later ones huge blocks, so that
// a long list (the statements of a long code) costs no copies.
class PendingNodes {
 public:
  PendingNodes() = default;
  PendingNodes(const PendingNodes&) = delete;
  PendingNodes& operator=(const PendingNodes&) = delete;
  ~PendingNodes() {
    Truncate(0);
    for (const Chunk& chunk : chunks_) {
      if (chunk.huge) {
        platform::GiveHugeBlock(chunk.nodes);
      } else {
        ::operator delete(chunk.nodes);
      }
    }
  }

  size_t size() const { return size_; }
  void push_back(RToken&& node) {
    while (current_ < chunks_.size() && size_ == chunks_[current_].end) ++current_;
    if (current_ == chunks_.size()) AddChunk();
    const Chunk& chunk = chunks_[current_];
    new (chunk.nodes + (size_ - chunk.first)) RToken(std::move(node));
    ++size_;
  }
  // The nodes from `first` on become the list's children, in one block of
  // their number, and leave the stack.
  void MoveInto(RTokenList& list, size_t first) {
    if (first == size_) return;
    list.reserve(size_ - first);
    size_t k = current_;
    while (chunks_[k].first > first) --k;
    for (size_t i = first; i < size_; ++i) {
      if (i == chunks_[k].end) ++k;
      list.push_back(std::move(chunks_[k].nodes[i - chunks_[k].first]));
    }
    Truncate(first);
  }

 private:
  struct Chunk {
    RToken* nodes;
    size_t first;  // the index of its first node
    size_t end;    // and of the node after its last
    bool huge;
  };
  // Chunks double from kFirstChunk nodes up to those of a huge block.
  static constexpr size_t kFirstChunk = 64;
  static constexpr size_t kHugeChunk = platform::kHugePageBytes / sizeof(RToken);

  void AddChunk() {
    const size_t first = chunks_.empty() ? 0 : chunks_.back().end;
    const size_t count =
        chunks_.empty() ? kFirstChunk : std::min(2 * (first - chunks_.back().first), kHugeChunk);
    const bool huge = count == kHugeChunk;
    void* nodes = huge ? platform::TakeHugeBlock() : ::operator new(count * sizeof(RToken));
    chunks_.push_back({static_cast<RToken*>(nodes), first, first + count, huge});
  }
  void Truncate(size_t first) {
    size_t k = current_;
    for (size_t i = size_; i > first; --i) {
      if (k > 0 && i - 1 < chunks_[k].first) --k;
      chunks_[k].nodes[i - 1 - chunks_[k].first].~RToken();
    }
    size_ = first;
    current_ = k;
  }

  std::vector<Chunk> chunks_;
  size_t size_ = 0;
  size_t current_ = 0;  // the chunk the next node goes to, or one before it
};

class Parser {
 public:
  Parser(const CCode* code, RCompactTokens& tokens) : code_(code), t_(tokens) {}

  bool Program(RToken& root) {
    root = RToken(t_[0].position);
    if (Kind(0) == tok::kEnd) {
      root.kind = RToken::kEmptyProgram;
      return true;
    }
    if (Kind(0) == tok::kBegin) {
      size_t i = Block(0, root);
      if (!failed_ && Kind(i) != tok::kEnd) Error(i, "Program ends before end of the code.");
      return !failed_;
    }
    root.kind = RToken::kBlock;
    const size_t first = pending_.size();
    size_t i = 0;
    while (!failed_ && Kind(i) != tok::kEnd) i = PendingStatement(i);
    if (!failed_) Adopt(root, first);
    return !failed_;
  }

  bool Expression(RToken& root) {
    root = RToken(t_[0].position);
    if (Kind(0) == tok::kEnd) {
      root.MakeConstant(RValue::Real(0));
      return true;
    }
    Expr(0, root, 1);
    return !failed_;
  }

 private:
  int32_t Kind(size_t i) const { return t_[i].kind; }

  size_t Error(size_t i, const char* message) {
    RecordCodeError(code_, t_[i].position, message);
    failed_ = true;
    return i;
  }

  // ---- Statements ----

  size_t Statement(size_t i, RToken& node) {
    // Nothing before a statement is read again.
    t_.ReleaseBefore(i);
    if (++nesting_ > kMaxNesting) {
      --nesting_;
      return Error(i, kTooDeep);
    }
    i = StatementBody(i, node);
    --nesting_;
    if (failed_) return i;
    while (Kind(i) == tok::kSemicolon) ++i;
    return i;
  }

  size_t StatementBody(size_t i, RToken& node) {
    node = RToken(t_[i].position);
    const int32_t kind = Kind(i);
    switch (kind) {
      case tok::kCall:
        return Call(i, node);
      case tok::kSemicolon:
        return i;  // an empty statement; the separators are skipped after it
      case tok::kEnd:
        return Error(i, "Unexpected end of code reached.");
      case tok::kConstant:
      case tok::kVariable:
        return Assignment(i, node);
      default:
        break;
    }
    if (kind < tok::kBegin || kind > tok::kVar) return Assignment(i, node);
    // Keyword statements carry the position of the token after the keyword.
    node.position = t_[i + 1].position;
    switch (kind) {
      case tok::kBegin:
        return Block(i, node);
      case tok::kIf:
        node.kind = RToken::kIf;
        node.children.reserve(2);
        i = Expr(i + 1, Child(node), 1);
        if (failed_) return i;
        if (Kind(i) == tok::kThen) ++i;
        i = Statement(i, Child(node));
        if (failed_ || Kind(i) != tok::kElse) return i;
        return Statement(i + 1, Child(node));
      case tok::kWhile:
      case tok::kWith:
        node.kind = kind;
        node.children.reserve(2);
        i = Expr(i + 1, Child(node), 1);
        if (failed_) return i;
        if (Kind(i) == tok::kDo) ++i;
        return Statement(i, Child(node));
      case tok::kDo:
        node.kind = RToken::kDo;
        node.children.reserve(2);
        i = Statement(i + 1, Child(node));
        if (failed_) return i;
        if (Kind(i) != tok::kUntil) return Error(i, "Keyword until expected.");
        return Expr(i + 1, Child(node), 1);
      case tok::kFor:
        node.kind = RToken::kFor;
        node.children.reserve(4);
        if (Kind(i + 1) != tok::kOpenParen) return Error(i + 1, "Symbol ( expected.");
        i = Statement(i + 2, Child(node));
        if (failed_) return i;
        if (Kind(i) == tok::kSemicolon) ++i;
        i = Expr(i, Child(node), 1);
        if (failed_) return i;
        if (Kind(i) == tok::kSemicolon) ++i;
        i = Statement(i, Child(node));
        if (failed_) return i;
        if (Kind(i) != tok::kCloseParen) return Error(i, "Symbol ) expected.");
        return Statement(i + 1, Child(node));
      case tok::kRepeat:
        node.kind = RToken::kRepeat;
        node.children.reserve(2);
        i = Expr(i + 1, Child(node), 1);
        if (failed_) return i;
        return Statement(i, Child(node));
      case tok::kExit:
      case tok::kBreak:
      case tok::kContinue:
        node.kind = kind;
        return i + 1;
      case tok::kReturn:
        node.kind = RToken::kReturn;
        return Expr(i + 1, Child(node), 1);
      case tok::kSwitch: {
        node.kind = RToken::kSwitch;
        const size_t first = pending_.size();
        {
          RToken value;
          i = Expr(i + 1, value, 1);
          pending_.push_back(std::move(value));
        }
        if (failed_) return i;
        if (Kind(i) != tok::kBegin) return Error(i, "Symbol { expected.");
        ++i;
        while (Kind(i) != tok::kEndBlock) {
          if (Kind(i) == tok::kEnd) return Error(i, "Symbol } expected.");
          i = PendingStatement(i);
          if (failed_) return i;
        }
        Adopt(node, first);
        return i + 1;
      }
      case tok::kCase:
        node.kind = RToken::kCase;
        i = Expr(i + 1, Child(node), 1);
        if (failed_) return i;
        if (Kind(i) != tok::kColon) return Error(i, "Symbol : expected.");
        return i + 1;
      case tok::kDefault:
        node.kind = RToken::kDefault;
        if (Kind(i + 1) != tok::kColon) return Error(i + 1, "Symbol : expected.");
        return i + 2;
      case tok::kVar: {
        node.kind = RToken::kVar;
        const size_t first = pending_.size();
        ++i;
        while (Kind(i) == tok::kVariable) {
          if (t_[i].data < kFirstUserVariableId) {
            return Error(i, "Cannot redeclare a builtin variable.");
          }
          RToken name(t_[i].position);
          name.kind = RToken::kConstant;
          name.id = t_[i].data;
          pending_.push_back(std::move(name));
          ++i;
          if (Kind(i) == tok::kComma) ++i;
        }
        Adopt(node, first);
        return i;
      }
      default:  // "end", "then", "else", "until": not a statement start
        node.position = t_[i].position;
        return Assignment(i, node);
    }
  }

  static RToken& Child(RToken& node) { return node.children.emplace_back(); }

  // The children of a list whose length is known only once it is parsed
  // wait among the pending nodes, and move into one block of their number
  // at its end. A statement is parsed on its own and then added, as the
  // lists inside it add to the pending ones meanwhile.
  size_t PendingStatement(size_t i) {
    RToken statement;
    i = Statement(i, statement);
    pending_.push_back(std::move(statement));
    return i;
  }
  void Adopt(RToken& node, size_t first) { pending_.MoveInto(node.children, first); }

  // "{" or "begin", statements, "}" or "end".
  size_t Block(size_t i, RToken& node) {
    node.kind = RToken::kBlock;
    const size_t first = pending_.size();
    ++i;
    while (Kind(i) != tok::kEndBlock) {
      if (Kind(i) == tok::kEnd) return Error(i, "Symbol } expected.");
      i = PendingStatement(i);
      if (failed_) return i;
    }
    Adopt(node, first);
    return i + 1;
  }

  size_t Assignment(size_t i, RToken& node) {
    node.kind = RToken::kAssign;
    node.children.reserve(2);
    RToken& target = Child(node);
    i = Dotted(i, target);
    if (failed_) return i;
    if (target.kind != RToken::kVariable) return Error(i, "Variable name expected.");
    if (!IsAssignmentOperator(Kind(i))) return Error(i, "Assignment operator expected.");
    node.id = Kind(i);
    return Expr(i + 1, Child(node), 1);
  }

  // ---- Expressions ----
  // Each expression step leaves the height of the tree it built in height_.

  // Binary levels from min_level up, left-associative.
  size_t Expr(size_t i, RToken& node, int min_level) {
    const int32_t start = t_[i].position;
    i = Dotted(i, node);
    int height = height_;
    for (;;) {
      if (failed_) return i;
      const int level = LevelOf(Kind(i));
      if (level < min_level) break;
      RToken binary(start);
      binary.kind = RToken::kBinary;
      binary.id = Kind(i);
      binary.children.reserve(2);
      binary.children.push_back(std::move(node));
      i = Expr(i + 1, binary.children.emplace_back(), level + 1);
      node = std::move(binary);
      height = std::max(height, height_) + 1;
      if (height > kMaxExpressionHeight) return Error(i, kTooDeep);
    }
    height_ = height;
    return i;
  }

  // A primary followed by any number of "." accesses.
  size_t Dotted(size_t i, RToken& node) {
    if (++nesting_ > kMaxNesting) {
      --nesting_;
      return Error(i, kTooDeep);
    }
    i = Primary(i, node);
    int height = height_;
    while (!failed_ && Kind(i) == tok::kDot) {
      if (Kind(i + 1) != tok::kVariable) {
        Error(i + 1, "Variable name expected.");
        break;
      }
      RToken access;
      i = Variable(i + 1, access, true);
      if (failed_) break;
      height = std::max(height, height_) + 1;
      access.children[0] = std::move(node);
      node = std::move(access);
      if (height > kMaxExpressionHeight) {
        Error(i, kTooDeep);
        break;
      }
    }
    height_ = height;
    --nesting_;
    return i;
  }

  size_t Primary(size_t i, RToken& node) {
    const RCompactToken& token = t_[i];
    height_ = 1;
    switch (token.kind) {
      case tok::kConstant:
      case tok::kNumber:
      case tok::kString:
        node = RToken(token.position);
        node.kind = RToken::kConstant;
        node.value = ConstantValue(token);
        return i + 1;
      case tok::kCall:
        return Call(i, node);
      case tok::kVariable:
        return Variable(i, node, false);
      case tok::kOpenParen:
        i = Expr(i + 1, node, 1);
        if (failed_) return i;
        if (Kind(i) != tok::kCloseParen) return Error(i, "Symbol ) expected.");
        return i + 1;
      default:
        break;
    }
    if (IsUnaryOperator(token.kind)) {
      node = RToken(token.position);
      node.kind = RToken::kUnary;
      node.id = token.kind;
      i = Dotted(i + 1, Child(node));
      ++height_;
      return i;
    }
    return Error(i, "Unexpected symbol in expression.");
  }

  // The value of a constant token: a named constant's, or that of the
  // number or string it writes.
  RValue ConstantValue(const RCompactToken& token) const {
    RValue value;
    if (token.kind == tok::kNumber) {
      value.SetReal(NumberValue(TokenText(t_.text, token)));
    } else if (token.kind == tok::kString) {
      value.SetString(StringTokenText(t_.text, token));
    } else {
      FindConstantById(token.data, value);
    }
    return value;
  }

  size_t Call(size_t i, RToken& node) {
    node = RToken(t_[i].position);
    node.kind = RToken::kCall;
    node.id = t_[i].data;
    int height = 1;
    i += 2;  // the name and its "("
    while (Kind(i) != tok::kCloseParen && Kind(i) != tok::kEnd) {
      i = Expr(i, Child(node), 1);
      if (failed_) return i;
      height = std::max(height, height_ + 1);
      if (Kind(i) == tok::kComma) {
        ++i;
      } else if (Kind(i) != tok::kCloseParen) {
        return Error(i, "Symbol , or ) expected.");
      }
    }
    if (Kind(i) == tok::kEnd) return Error(i, "Symbol ) expected.");
    const int32_t count = node.child_count();
    if (count > kMaxCallArguments) {
      return Error(i, "Wrong number of arguments to function or script.");
    }
    if (node.id < kFirstScriptId) {
      const int32_t wanted = FunctionArgCount(node.id);
      if (wanted != kAnyArgumentCount && wanted != count) {
        return Error(i, "Wrong number of arguments to function or script.");
      }
    }
    height_ = height;
    return i + 1;
  }

  // A variable, with its owner first among its children where it is dotted
  // (the caller puts the owner there) or has indices (the owner written
  // without a prefix). A plain one has no children: its owner is the one
  // written without a prefix too, which simplification gives it.
  size_t Variable(size_t i, RToken& node, bool dotted) {
    node = RToken(t_[i].position);
    node.kind = RToken::kVariable;
    node.id = t_[i].data;
    ++i;
    const bool indexed = Kind(i) == tok::kOpenBracket;
    if (dotted || indexed) {
      RToken& owner_node = Child(node);
      owner_node = RToken(t_[i].position);
      owner_node.MakeConstant(RValue::Real(owner::kUnprefixed));
    }
    int height = 2;
    if (indexed) {
      ++i;
      while (Kind(i) != tok::kCloseBracket && Kind(i) != tok::kEnd) {
        i = Expr(i, Child(node), 1);
        if (failed_) return i;
        height = std::max(height, height_ + 1);
        if (Kind(i) == tok::kComma) {
          ++i;
        } else if (Kind(i) != tok::kCloseBracket) {
          return Error(i, "Symbol , or ] expected.");
        }
      }
      if (Kind(i) == tok::kEnd) return Error(i, "Symbol ] expected.");
      ++i;
      if (node.child_count() > 3) {
        return Error(i, "Only 1- and 2-dimensional arrays are supported.");
      }
    }
    height_ = height;
    return i;
  }

  const CCode* code_;
  RCompactTokens& t_;
  PendingNodes pending_;
  bool failed_ = false;
  int nesting_ = 0;
  int height_ = 0;
};

}  // namespace

bool ParseProgram(const CCode* code, RCompactTokens& tokens, RToken& root) {
  ClearCodeError();
  return Parser(code, tokens).Program(root);
}

bool ParseExpression(const CCode* code, RCompactTokens& tokens, RToken& root) {
  ClearCodeError();
  return Parser(code, tokens).Expression(root);
}

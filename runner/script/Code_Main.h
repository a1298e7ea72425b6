// Values, tree nodes and code objects: the records the script language is
// built from, and the code object that joins the compiler to the interpreter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An immutable 8-bit byte string shared by reference count. The empty string
// holds no buffer, so a fresh value allocates nothing; copying bumps a count.
// Every buffer keeps a zero byte after its text, so c_str() is always valid.
// The runner's script code runs on one thread: the count is not atomic.
// Texts longer than kMaxLength are cut at kMaxLength.
class RString {
 public:
  // Longest text a string may hold; operators refuse results beyond it.
  static constexpr size_t kMaxLength = 0x7FFFFFFF;

  RString() noexcept = default;
  RString(std::string_view text) : buffer_(Make(text.data(), text.size())) {}  // NOLINT
  RString(const char* text) : RString(std::string_view(text)) {}               // NOLINT
  RString(const std::string& text) : RString(std::string_view(text)) {}        // NOLINT
  RString(const RString& other) noexcept : buffer_(other.buffer_) { Retain(); }
  RString(RString&& other) noexcept : buffer_(std::exchange(other.buffer_, nullptr)) {}
  ~RString() { Release(); }

  RString& operator=(const RString& other) noexcept {
    if (buffer_ != other.buffer_) {
      other.Retain();
      Release();
      buffer_ = other.buffer_;
    }
    return *this;
  }
  RString& operator=(RString&& other) noexcept {
    if (this != &other) {
      Release();
      buffer_ = std::exchange(other.buffer_, nullptr);
    }
    return *this;
  }

  size_t size() const noexcept { return buffer_ ? buffer_->length : 0; }
  bool empty() const noexcept { return buffer_ == nullptr; }
  const char* data() const noexcept { return buffer_ ? buffer_->text : ""; }
  const char* c_str() const noexcept { return data(); }
  std::string_view view() const noexcept { return {data(), size()}; }
  std::string str() const { return std::string(view()); }
  unsigned char operator[](size_t i) const noexcept {
    return static_cast<unsigned char>(buffer_->text[i]);
  }

  // A string of `length` bytes whose text the caller writes through the
  // returned pointer before the string is shared. Length 0 gives the empty
  // string and a null pointer.
  static RString Uninitialized(size_t length, char** text);

  // Appends in place when this string holds the only reference and its
  // buffer has room, otherwise builds a new buffer with spare room, so a
  // loop of appends is linear. The caller checks kMaxLength.
  void Append(std::string_view tail);

  // Byte-wise ordinal comparison (bytes unsigned), a prefix before the longer.
  friend int Compare(const RString& a, const RString& b) noexcept {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  friend bool operator==(const RString& a, const RString& b) noexcept {
    return a.buffer_ == b.buffer_ || a.view() == b.view();
  }
  friend bool operator==(const RString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const RString& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend bool operator==(const RString& a, const std::string& b) noexcept {
    return a.view() == std::string_view(b);
  }

  // Number of holders of the buffer (0 for the empty string).
  uint32_t use_count() const noexcept { return buffer_ ? buffer_->refs : 0; }
  // Whether both hold the same buffer (two empty strings hold none).
  bool SharesBufferWith(const RString& other) const noexcept {
    return buffer_ != nullptr && buffer_ == other.buffer_;
  }
  // Makes the text `head` followed by `tail` inside this string's own buffer,
  // without allocating, where the buffer has room; false, with nothing
  // changed, where it has not or where a part lies in the buffer elsewhere
  // than head at its start. Every holder of the buffer sees the new text:
  // the caller makes sure none of them must keep the old one.
  bool ConcatenateInPlace(std::string_view head, std::string_view tail) noexcept;

 private:
  struct Buffer {
    uint32_t refs;
    uint32_t length;
    uint32_t capacity;  // bytes of text room, the terminating zero excluded
    char text[1];
  };
  static Buffer* Make(const char* text, size_t length, size_t capacity = 0);
  void Retain() const noexcept {
    if (buffer_) ++buffer_->refs;
  }
  void Release() noexcept {
    if (buffer_ && --buffer_->refs == 0) Free(buffer_);
    buffer_ = nullptr;
  }
  static void Free(Buffer* buffer) noexcept;

  Buffer* buffer_ = nullptr;
};

// A value of the script language. Readers decide by `kind` alone; the field of
// the other kind carries no meaning.
struct RValue {
  static constexpr int32_t kReal = 0;
  static constexpr int32_t kString = 1;

  int32_t kind = kReal;
  double real = 0.0;
  RString string;

  RValue() noexcept = default;
  static RValue Real(double value) noexcept {
    RValue v;
    v.real = value;
    return v;
  }
  static RValue String(RString text) noexcept {
    RValue v;
    v.kind = kString;
    v.string = std::move(text);
    return v;
  }
  bool IsReal() const noexcept { return kind == kReal; }
  bool IsString() const noexcept { return kind == kString; }
  void SetReal(double value) noexcept {
    kind = kReal;
    real = value;
  }
  void SetString(RString text) noexcept {
    kind = kString;
    string = std::move(text);
  }
};

// The value of a constant node: a real or a string, in sixteen bytes, so
// that a node holds it at less than a value's cost. Reads go by kind as a
// value's do; the field of the other kind is not there to read.
class RNodeValue {
 public:
  union {
    double real;
    RString string;
  };
  int32_t kind = RValue::kReal;

  RNodeValue() noexcept : real(0.0) {}
  RNodeValue(const RNodeValue& other) noexcept : real(0.0) { *this = other; }
  RNodeValue(RNodeValue&& other) noexcept : real(0.0) { *this = std::move(other); }
  ~RNodeValue() { Reset(); }

  RNodeValue& operator=(const RNodeValue& other) noexcept { return CopyFrom(other); }
  RNodeValue& operator=(RNodeValue&& other) noexcept {
    return this == &other ? *this : MoveFrom(other);
  }
  RNodeValue& operator=(const RValue& value) noexcept { return CopyFrom(value); }
  RNodeValue& operator=(RValue&& value) noexcept { return MoveFrom(value); }
  // The value as a value of the language (a string's real is 0).
  operator RValue() const {  // NOLINT: reads as the value it is
    return kind == RValue::kString ? RValue::String(string) : RValue::Real(real);
  }

 private:
  // From a node value or a value, whose string is taken or copied.
  template <typename Value>
  RNodeValue& CopyFrom(const Value& value) noexcept {
    if (value.kind == RValue::kString) {
      SetString(value.string);
    } else {
      SetReal(value.real);
    }
    return *this;
  }
  template <typename Value>
  RNodeValue& MoveFrom(Value& value) noexcept {
    if (value.kind == RValue::kString) {
      SetString(std::move(value.string));
    } else {
      SetReal(value.real);
    }
    return *this;
  }
  void Reset() noexcept {
    if (kind == RValue::kString) string.~RString();
    kind = RValue::kReal;
    real = 0.0;
  }
  void SetReal(double value) noexcept {
    Reset();
    real = value;
  }
  void SetString(RString text) noexcept {
    Reset();
    new (&string) RString(std::move(text));
    kind = RValue::kString;
  }
};

class RNodeArena;
struct RToken;

// Memory for the children of tree nodes. A code object's tree takes its
// blocks from the code object's arena while it is compiled: a scope makes
// the arena current for the thread, and keeps the blocks the compilation
// lets go by size for its next ones. Blocks taken outside a scope come from
// the heap.
namespace node_storage {
class Scope {
 public:
  explicit Scope(RNodeArena& arena) noexcept;
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  friend void* Take(size_t bytes, bool& in_arena);
  friend void Give(void* block, size_t bytes, bool in_arena) noexcept;
  struct FreeBlock {
    FreeBlock* next;
  };
  // Blocks of up to this many bytes are kept for reuse, by size in steps of
  // eight bytes.
  static constexpr size_t kLargestKept = 512;
  RNodeArena& arena_;
  Scope* outer_;
  FreeBlock* free_[kLargestKept / 8 + 1] = {};
};
// A block of `bytes`, a multiple of 8; in_arena tells where it came from.
void* Take(size_t bytes, bool& in_arena);
// Gives back a block from Take. An arena's block is kept for reuse while
// the scope that cut it is current, or stays in its arena until that goes.
void Give(void* block, size_t bytes, bool in_arena) noexcept;
}  // namespace node_storage

// The chunks a code object's tree is cut from, all freed together.
class RNodeArena {
 public:
  RNodeArena() noexcept = default;
  ~RNodeArena() { Clear(); }
  RNodeArena(const RNodeArena&) = delete;
  RNodeArena& operator=(const RNodeArena&) = delete;

  // `bytes` (a multiple of 8) from the current chunk, or from a new one.
  void* Take(size_t bytes) {
    if (static_cast<size_t>(end_ - next_) < bytes) NewChunk(bytes);
    void* block = next_;
    next_ += bytes;
    return block;
  }
  // Whether the block lies in the chunk blocks are cut from now.
  bool InCurrentChunk(const void* block) const noexcept {
    const char* at = static_cast<const char*>(block);
    return last_ != nullptr && at >= reinterpret_cast<const char*>(last_ + 1) && at < end_;
  }
  // The size of the first chunk, for a tree of about `bytes` in all.
  void Expect(size_t bytes) noexcept;
  // Frees every chunk; the trees cut from them must be gone.
  void Clear() noexcept;

 private:
  struct Chunk {
    Chunk* previous;
    size_t bytes : 63;
    size_t large : 1;  // a large block
  };
  void NewChunk(size_t at_least);

  Chunk* last_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t next_chunk_ = 0;
  size_t held_ = 0;  // bytes of the chunks
};

// The children of a node: one block that holds their count, its capacity
// and the nodes, or no block while there are none. Small lists grow one
// node at a time, so most blocks fit exactly.
class RTokenList {
 public:
  RTokenList() noexcept = default;
  RTokenList(RTokenList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  RTokenList& operator=(RTokenList&& other) noexcept;
  RTokenList(const RTokenList&) = delete;
  RTokenList& operator=(const RTokenList&) = delete;
  ~RTokenList() { clear(); }

  size_t size() const noexcept { return block_ ? block_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  RToken* begin() noexcept { return Nodes(); }
  RToken* end() noexcept;
  const RToken* begin() const noexcept { return Nodes(); }
  const RToken* end() const noexcept;
  RToken& operator[](size_t i) noexcept;
  const RToken& operator[](size_t i) const noexcept;
  RToken& back() noexcept;

  // A fresh node appended; references to earlier ones stay valid unless the
  // block grows.
  RToken& emplace_back();
  void push_back(RToken&& node);
  // Room for `count` nodes in all.
  void reserve(size_t count);
  // Frees the children and the block.
  void clear() noexcept;

 private:
  struct Block {
    uint32_t size;
    uint32_t capacity : 31;
    uint32_t in_arena : 1;
  };
  static constexpr size_t BlockBytes(size_t capacity);
  RToken* Nodes() const noexcept {
    return block_ ? reinterpret_cast<RToken*>(block_ + 1) : nullptr;
  }
  void Grow(size_t capacity);

  Block* block_ = nullptr;
};

// A node of a compiled tree. Statement kinds reuse the keyword token codes.
struct RToken {
  enum Kind : int32_t {
    kEmptyProgram = -2,
    kEmptyStatement = -1,  // also the kind of a fresh node
    kConstant = 5,
    kCall = 6,
    kVariable = 7,
    kFixedVariable = 8,
    kIf = 13,
    kWhile = 16,
    kDo = 17,
    kFor = 18,
    kRepeat = 20,
    kExit = 21,
    kBreak = 22,
    kContinue = 23,
    kWith = 24,
    kReturn = 25,
    kSwitch = 26,
    kCase = 27,
    kDefault = 28,
    kVar = 29,
    kAssign = 101,
    kBlock = 1000,
    kUnary = 1010,
    kBinary = 1011,
  };

  int32_t kind = kEmptyStatement;
  int32_t id = 0;        // operator token, function id, variable id or assignment operator
  int32_t owner = 0;     // owner designator of a fixed variable
  int32_t position = 0;  // 1-based byte position of the construct's first token
  // The value of a constant; the slot takes the room its kind leaves.
  [[no_unique_address]] RNodeValue value;
  int32_t slot = -1;  // a declared local's slot in its code, once known
  // Last, so that a node moved onto from one of its own children has taken
  // everything else before its old children go.
  RTokenList children;

  RToken() = default;
  explicit RToken(int32_t at) : position(at) {}

  int32_t child_count() const noexcept { return static_cast<int32_t>(children.size()); }
  // Frees the children, then makes the node fresh again (kind -1, value real 0).
  void Free() noexcept;
  // Turns the node into a constant with the given value, freeing its children.
  void MakeConstant(RValue v) noexcept;
};
static_assert(sizeof(RToken) == 40, "a node takes forty bytes");

constexpr size_t RTokenList::BlockBytes(size_t capacity) {
  static_assert(sizeof(Block) % alignof(RToken) == 0, "the nodes follow the header aligned");
  return sizeof(Block) + capacity * sizeof(RToken);
}

inline RToken* RTokenList::end() noexcept { return Nodes() + size(); }
inline const RToken* RTokenList::end() const noexcept { return Nodes() + size(); }
inline RToken& RTokenList::operator[](size_t i) noexcept { return Nodes()[i]; }
inline const RToken& RTokenList::operator[](size_t i) const noexcept { return Nodes()[i]; }
inline RToken& RTokenList::back() noexcept { return Nodes()[size() - 1]; }

inline RTokenList& RTokenList::operator=(RTokenList&& other) noexcept {
  if (this != &other) {
    Block* taken = std::exchange(other.block_, nullptr);
    clear();
    block_ = taken;
  }
  return *this;
}

inline RToken& RTokenList::emplace_back() {
  const size_t count = size();
  if (block_ == nullptr || count == block_->capacity) Grow(count < 4 ? count + 1 : count * 2);
  RToken* node = new (Nodes() + count) RToken();
  ++block_->size;
  return *node;
}

inline void RTokenList::push_back(RToken&& node) { emplace_back() = std::move(node); }

inline void RTokenList::reserve(size_t count) {
  if (count > (block_ ? block_->capacity : 0)) Grow(count);
}

// Owner designators of variables and with statements.
namespace owner {
inline constexpr int32_t kSelf = -1;
inline constexpr int32_t kOther = -2;
inline constexpr int32_t kAll = -3;
inline constexpr int32_t kNoone = -4;
inline constexpr int32_t kGlobal = -5;
inline constexpr int32_t kUnprefixed = -6;  // self, or a local once declared
inline constexpr int32_t kLocal = -7;
inline constexpr int32_t kFirstInstanceId = 100000;
}  // namespace owner

// The owner a real designates: rounded to nearest, ties to even. A real that
// is not a 32-bit integer once rounded (NaN, infinities, huge values) names no
// instance and gives noone, so it never aliases a real owner.
int32_t OwnerOfReal(double value) noexcept;

// The form the interpreter runs a code object in (runtime/Code_Program),
// built from its tree at the first run. The unit that builds programs says
// how one is freed before it hands out the first.
class CProgram;
struct CProgramRelease {
  void operator()(CProgram* program) const noexcept;
};
using ProgramFreer = void (*)(CProgram* program);
void SetProgramFreer(ProgramFreer freer);

// One piece of script text, compiled once and run any number of times. Owned
// by whatever created it (script, action, room, instance, built-in).
class CCode {
 public:
  enum Kind : int32_t { kProgram = 1, kExpression = 2, kConstantExpression = 3 };

  CCode(std::string_view source, bool is_expression)
      : kind(is_expression ? kExpression : kProgram), text(source) {}
  static CCode* Create(std::string_view source, bool is_expression) {
    return new CCode(source, is_expression);
  }
  ~CCode() = default;
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  // Runs the compiler phases once. On false the first message waits in the
  // error collector and the object stays uncompiled. Running a compiled
  // object is the interpreter's (ExecuteCode and its reporting forms).
  bool Compile();

  // Frees the object, or, while it is being run, marks it so that the
  // outermost run frees it when it returns: code that frees the code running
  // it keeps running on a live tree. Owners free code through this.
  static void Release(CCode* code);
  // Runs of this object in progress (kept by the interpreter).
  int32_t running = 0;
  // Set by Release while running.
  bool release_pending = false;

  int32_t kind;
  bool compiled = false;
  std::string text;  // 8-bit, as written
  // Where the tree's blocks are cut from; before the tree, which goes first.
  RNodeArena nodes;
  RToken root;
  RValue constant;  // the value of a constant expression
  // The ids declared with var anywhere in the code, each once; a local's
  // position here is its slot in a run.
  std::vector<int32_t> local_ids;
  // Built from the tree at the first run, which keeps the tree for its
  // messages and rare steps.
  std::unique_ptr<CProgram, CProgramRelease> program;
};

// Deleter for owners that keep code in a std::unique_ptr.
struct CCodeRelease {
  void operator()(CCode* code) const { CCode::Release(code); }
};

// The 16 argument values behind argument0..argument15 and argument. A script
// call makes a frame of its own current for the length of the call, so the
// caller's values stay where they are and nothing is copied back.
inline constexpr int kArgumentSlotCount = 16;
class RArgumentSlots {
 public:
  RArgumentSlots() = default;
  RArgumentSlots(const RArgumentSlots&) = delete;
  RArgumentSlots& operator=(const RArgumentSlots&) = delete;

  RValue& operator[](size_t i) noexcept { return frame_[i]; }
  RValue* begin() noexcept { return frame_; }
  RValue* end() noexcept { return frame_ + kArgumentSlotCount; }
  RValue* data() noexcept { return frame_; }
  static constexpr size_t size() noexcept { return kArgumentSlotCount; }
  // Makes `frame` (kArgumentSlotCount values) current; gives the frame to
  // put back with Leave.
  RValue* Enter(RValue* frame) noexcept { return std::exchange(frame_, frame); }
  void Leave(RValue* previous) noexcept { frame_ = previous; }

 private:
  std::array<RValue, kArgumentSlotCount> base_{};
  RValue* frame_ = base_.data();
};
extern RArgumentSlots ArgumentSlots;

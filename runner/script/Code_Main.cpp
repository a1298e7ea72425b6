// Values, tree nodes and code objects.
#include "script/Code_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "base/Support_Number.h"
#include "platform/Platform_Memory.h"
#include "script/Code_Error.h"
#include "script/Code_Phase1.h"
#include "script/Code_Phase2.h"
#include "script/Code_Phase3.h"
#include "script/Code_Phase4.h"

RArgumentSlots ArgumentSlots;

RString::Buffer* RString::Make(const char* text, size_t length, size_t capacity) {
  // Texts beyond the longest string are cut there; operators refuse such
  // results before they get here, and readers of outside data check first.
  if (length > kMaxLength) length = kMaxLength;
  if (length == 0 && capacity == 0) return nullptr;
  if (capacity < length) capacity = length;
  if (capacity > kMaxLength) capacity = kMaxLength;
  void* raw = std::malloc(offsetof(Buffer, text) + capacity + 1);
  if (raw == nullptr) throw std::bad_alloc();
  auto* buffer = static_cast<Buffer*>(raw);
  buffer->refs = 1;
  buffer->length = static_cast<uint32_t>(length);
  buffer->capacity = static_cast<uint32_t>(capacity);
  if (length) std::memcpy(buffer->text, text, length);
  buffer->text[length] = '\0';
  return buffer;
}

void RString::Free(Buffer* buffer) noexcept { std::free(buffer); }

RString RString::Uninitialized(size_t length, char** text) {
  RString s;
  if (length > kMaxLength) length = kMaxLength;
  if (length == 0) {
    *text = nullptr;
    return s;
  }
  s.buffer_ = Make(nullptr, 0, length);
  s.buffer_->length = static_cast<uint32_t>(length);
  s.buffer_->text[length] = '\0';
  *text = s.buffer_->text;
  return s;
}

void RString::Append(std::string_view tail) {
  size_t old_length = size();
  if (tail.size() > kMaxLength - old_length) tail = tail.substr(0, kMaxLength - old_length);
  if (tail.empty()) return;
  size_t length = old_length + tail.size();
  if (buffer_ && buffer_->refs == 1 && length <= buffer_->capacity) {
    std::memcpy(buffer_->text + old_length, tail.data(), tail.size());
    buffer_->length = static_cast<uint32_t>(length);
    buffer_->text[length] = '\0';
    return;
  }
  // Grow by half again so repeated appends stay linear.
  size_t capacity = length + length / 2;
  Buffer* grown = Make(data(), old_length, capacity);
  std::memcpy(grown->text + old_length, tail.data(), tail.size());
  grown->length = static_cast<uint32_t>(length);
  grown->text[length] = '\0';
  Release();
  buffer_ = grown;
}

bool RString::ConcatenateInPlace(std::string_view head, std::string_view tail) noexcept {
  if (buffer_ == nullptr) return false;
  const size_t length = head.size() + tail.size();
  if (length < head.size() || length > buffer_->capacity) return false;
  const char* begin = buffer_->text;
  const char* end = begin + buffer_->capacity + 1;
  auto inside = [&](std::string_view part) {
    return !part.empty() && part.data() < end && part.data() + part.size() > begin;
  };
  const bool head_is_prefix = head.data() == begin && head.size() <= buffer_->length;
  if (inside(head) && !head_is_prefix) return false;
  // A tail inside the buffer survives only behind the text it follows.
  if (inside(tail) && !head_is_prefix) return false;
  if (!head_is_prefix && !head.empty()) std::memcpy(buffer_->text, head.data(), head.size());
  if (!tail.empty()) std::memmove(buffer_->text + head.size(), tail.data(), tail.size());
  buffer_->length = static_cast<uint32_t>(length);
  buffer_->text[length] = '\0';
  return true;
}

namespace node_storage {
namespace {

// The scope of the compilation in progress on the thread, if any.
thread_local Scope* current = nullptr;

}  // namespace

Scope::Scope(RNodeArena& arena) noexcept : arena_(arena), outer_(current) { current = this; }

Scope::~Scope() { current = outer_; }

void* Take(size_t bytes, bool& in_arena) {
  Scope* scope = current;
  in_arena = scope != nullptr;
  if (scope == nullptr) return ::operator new(bytes);
  if (bytes <= Scope::kLargestKept) {
    Scope::FreeBlock*& list = scope->free_[bytes / 8];
    if (list != nullptr) return std::exchange(list, list->next);
  }
  return scope->arena_.Take(bytes);
}

void Give(void* block, size_t bytes, bool in_arena) noexcept {
  if (!in_arena) {
    ::operator delete(block);
    return;
  }
  // Only a block of the chunk the scope cuts from now is surely its own.
  Scope* scope = current;
  if (scope == nullptr || bytes > Scope::kLargestKept || !scope->arena_.InCurrentChunk(block))
    return;
  Scope::FreeBlock*& list = scope->free_[bytes / 8];
  list = new (block) Scope::FreeBlock{list};
}

}  // namespace node_storage

namespace {

// Chunks are at least this large, and grow to a huge block as the tree
// does, so that a large tree is a few chunks and a small one wastes little.
// A block longer than a huge block has a large block of its own.
constexpr size_t kLeastChunk = 256;
constexpr size_t kLargestChunk = platform::kHugePageBytes;

}  // namespace

void RNodeArena::Expect(size_t bytes) noexcept {
  next_chunk_ = std::min(std::max(bytes, kLeastChunk), kLargestChunk);
}

void RNodeArena::NewChunk(size_t at_least) {
  // A chunk as large as the tree so far (the first as expected), so that
  // the tail left unused is a small part of the whole.
  size_t bytes =
      next_chunk_ != 0 ? next_chunk_ : std::min(std::max(held_, kLeastChunk), kLargestChunk);
  next_chunk_ = 0;
  bytes = std::max(bytes, at_least + sizeof(Chunk));
  const bool large = bytes >= kLargestChunk;
  void* block;
  if (bytes == kLargestChunk) {
    block = platform::TakeHugeBlock();
  } else if (large) {
    bytes = platform::LargeBlockBytes(bytes);
    block = platform::TakeLargeBlock(bytes);
  } else {
    block = ::operator new(bytes);
  }
  auto* chunk = static_cast<Chunk*>(block);
  chunk->previous = last_;
  chunk->bytes = bytes;
  chunk->large = large;
  last_ = chunk;
  next_ = reinterpret_cast<char*>(chunk + 1);
  end_ = reinterpret_cast<char*>(chunk) + bytes;
  held_ += bytes;
}

void RNodeArena::Clear() noexcept {
  while (last_ != nullptr) {
    Chunk* chunk = std::exchange(last_, last_->previous);
    if (chunk->large && chunk->bytes == kLargestChunk) {
      platform::GiveHugeBlock(chunk);
    } else if (chunk->large) {
      platform::GiveLargeBlock(chunk, chunk->bytes);
    } else {
      ::operator delete(chunk);
    }
  }
  next_ = end_ = nullptr;
  next_chunk_ = 0;
  held_ = 0;
}

void RTokenList::Grow(size_t capacity) {
  bool in_arena = false;
  auto* grown = static_cast<Block*>(node_storage::Take(BlockBytes(capacity), in_arena));
  const size_t count = size();
  grown->size = static_cast<uint32_t>(count);
  grown->capacity = static_cast<uint32_t>(capacity);
  grown->in_arena = in_arena;
  RToken* to = reinterpret_cast<RToken*>(grown + 1);
  RToken* from = Nodes();
  for (size_t i = 0; i < count; ++i) {
    new (to + i) RToken(std::move(from[i]));
    from[i].~RToken();
  }
  if (block_ != nullptr) node_storage::Give(block_, BlockBytes(block_->capacity), block_->in_arena);
  block_ = grown;
}

void RTokenList::clear() noexcept {
  if (block_ == nullptr) return;
  Block* block = std::exchange(block_, nullptr);
  RToken* nodes = reinterpret_cast<RToken*>(block + 1);
  for (uint32_t i = 0; i < block->size; ++i) nodes[i].~RToken();
  node_storage::Give(block, BlockBytes(block->capacity), block->in_arena);
}

void RToken::Free() noexcept {
  children.clear();
  kind = kEmptyStatement;
  slot = -1;
  value = RNodeValue();
}

void RToken::MakeConstant(RValue v) noexcept {
  children.clear();
  kind = kConstant;
  id = 0;
  slot = -1;
  value = std::move(v);
}

int32_t OwnerOfReal(double value) noexcept {
  double rounded = std::nearbyint(value);
  // NaN fails both tests.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return owner::kNoone;
  return number::RoundToInt32(value);
}

void CCode::Release(CCode* code) {
  if (code == nullptr) return;
  if (code->running > 0) {
    code->release_pending = true;
    return;
  }
  delete code;
}

namespace code_main {
namespace {

// The bytes of the tree a text of these tokens is about to take: a node for
// most tokens (brackets and separators make none), most with a block of
// children after them.
size_t ExpectedTreeBytes(const RCompactTokens& tokens) {
  size_t nodes = 1;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const int32_t kind = tokens[k].kind;
    nodes += kind < tok::kOpenParen || kind > tok::kColon ? 1 : 0;
  }
  return nodes * (sizeof(RToken) + 4);
}

}  // namespace
}  // namespace code_main

bool CCode::Compile() {
  if (compiled) {
    // A stale flag from an unreported error would hide this message.
    ClearCodeError();
    RecordCodeError(this, 0, "Internal Error: Recompiling compiled code.");
    return false;
  }
  // The tokens of one compilation keep some of their memory for the next
  // one, so a large text leaves little behind (compiling never starts
  // another compilation, but is ready to).
  static RCompactTokens kept_tokens;
  static bool kept_in_use = false;
  RCompactTokens own_tokens;
  const bool keep = !kept_in_use;
  RCompactTokens& tokens = keep ? kept_tokens : own_tokens;
  kept_in_use = true;
  struct Release {
    bool keep;
    RCompactTokens& tokens;
    ~Release() {
      tokens.clear();
      // The huge blocks the tokens let go of have served the tree.
      platform::ReleaseWaitingHugeBlocks();
      if (keep) kept_in_use = false;
    }
  } release{keep, tokens};
  bool built = false;
  {
    // The tree's blocks come from this object's arena.
    node_storage::Scope scope(nodes);
    RToken tree;
    if (Tokenize(this, tokens) && ResolveNames(this, tokens)) {
      nodes.Expect(code_main::ExpectedTreeBytes(tokens));
      built =
          kind == kProgram ? ParseProgram(this, tokens, tree) : ParseExpression(this, tokens, tree);
    }
    tokens.clear();
    if (built) built = Simplify(this, tree, local_ids);
    if (built) root = std::move(tree);
  }
  if (!built) {
    // What the failed tree took is gone with it.
    nodes.Clear();
    return false;
  }
  if (kind == kExpression && root.kind == RToken::kConstant) {
    constant = root.value;
    kind = kConstantExpression;
  }
  compiled = true;
  return true;
}

namespace code_main {
namespace {
ProgramFreer program_freer = nullptr;
}  // namespace
}  // namespace code_main

void SetProgramFreer(ProgramFreer freer) { code_main::program_freer = freer; }

void CProgramRelease::operator()(CProgram* program) const noexcept {
  // A program exists only once its builder has set the freer.
  if (program != nullptr) code_main::program_freer(program);
}

// Values, tree nodes and code objects.
#include "script/Code_Main.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "base/Support_Number.h"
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

// Blocks up to kLargest bytes, kept by size in steps of kStep: at most
// kMostIdleOfASize bytes of one size, so that the blocks a large tree leaves
// of one size do not crowd out the others, and kMostIdle in all.
constexpr size_t kStep = 8;
constexpr size_t kLargest = 1024;
constexpr size_t kMostIdleOfASize = size_t{512} << 10;
constexpr size_t kMostIdle = size_t{4} << 20;
constexpr size_t kSizes = kLargest / kStep + 1;

struct FreeBlock {
  FreeBlock* next;
};

// Kept to the end of the thread (and so reachable to the end).
thread_local FreeBlock* free_lists[kSizes] = {};
thread_local size_t idle_of_size[kSizes] = {};
thread_local size_t idle_bytes = 0;

size_t Rounded(size_t bytes) { return (bytes + kStep - 1) / kStep * kStep; }

}  // namespace

void* Take(size_t bytes) {
  if (bytes == 0 || bytes > kLargest) return ::operator new(bytes);
  const size_t size = Rounded(bytes);
  FreeBlock*& list = free_lists[size / kStep];
  if (list == nullptr) return ::operator new(size);
  idle_of_size[size / kStep] -= size;
  idle_bytes -= size;
  return std::exchange(list, list->next);
}

void Give(void* block, size_t bytes) noexcept {
  const size_t size = Rounded(bytes);
  if (bytes == 0 || bytes > kLargest || idle_of_size[size / kStep] + size > kMostIdleOfASize ||
      idle_bytes + size > kMostIdle) {
    ::operator delete(block);
    return;
  }
  FreeBlock*& list = free_lists[size / kStep];
  list = new (block) FreeBlock{list};
  idle_of_size[size / kStep] += size;
  idle_bytes += size;
}

}  // namespace node_storage

void RTokenList::Grow(size_t capacity) {
  auto* grown = static_cast<Block*>(node_storage::Take(BlockBytes(capacity)));
  const size_t count = size();
  grown->size = static_cast<uint32_t>(count);
  grown->capacity = static_cast<uint32_t>(capacity);
  RToken* to = reinterpret_cast<RToken*>(grown + 1);
  RToken* from = Nodes();
  for (size_t i = 0; i < count; ++i) {
    new (to + i) RToken(std::move(from[i]));
    from[i].~RToken();
  }
  if (block_ != nullptr) node_storage::Give(block_, BlockBytes(block_->capacity));
  block_ = grown;
}

void RTokenList::clear() noexcept {
  if (block_ == nullptr) return;
  Block* block = std::exchange(block_, nullptr);
  RToken* nodes = reinterpret_cast<RToken*>(block + 1);
  for (uint32_t i = 0; i < block->size; ++i) nodes[i].~RToken();
  node_storage::Give(block, BlockBytes(block->capacity));
}

void RToken::Free() noexcept {
  children.clear();
  kind = kEmptyStatement;
  slot = -1;
  value = RValue();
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

// Bytes of token memory kept from one compilation for the next.
constexpr size_t kKeptTokenBytes = size_t{1} << 20;

// Empties the list (letting the constants' strings go), keeping its memory
// only up to the bound.
void ReleaseTokens(RCompactTokens& tokens) {
  tokens.constants.clear();
  if (tokens.constants.capacity() * sizeof(RValue) > kKeptTokenBytes / 4)
    std::vector<RValue>().swap(tokens.constants);
  if (tokens.tokens.capacity() * sizeof(RCompactToken) > kKeptTokenBytes)
    std::vector<RCompactToken>().swap(tokens.tokens);
  if (tokens.work.capacity() > kKeptTokenBytes / 4) std::string().swap(tokens.work);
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
  // The tokens of one compilation keep their memory for the next one, up to
  // a bound, so a large text leaves nothing behind (compiling never starts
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
      code_main::ReleaseTokens(tokens);
      if (keep) kept_in_use = false;
    }
  } release{keep, tokens};
  if (!Tokenize(this, tokens)) return false;
  if (!ResolveNames(this, tokens)) return false;
  RToken tree;
  bool parsed =
      kind == kProgram ? ParseProgram(this, tokens, tree) : ParseExpression(this, tokens, tree);
  if (!parsed) return false;
  code_main::ReleaseTokens(tokens);
  if (!Simplify(this, tree, local_ids)) return false;
  root = std::move(tree);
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

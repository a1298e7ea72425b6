// Encoding and checked decoding of the multiplayer wire, little-endian.
#include "media/DPlay_Low.h"

#include <algorithm>
#include <cstring>

namespace dplay_low {
namespace {

// Where a writer puts its bytes: a growing vector, or a fixed array for the
// heads of the frames sent most.
template <size_t N>
struct FixedBytes {
  // Grows only by Append, so the first `size` bytes are the ones written and the rest are still
  // zero.
  std::array<uint8_t, N> bytes{};
  size_t size = 0;
};

void Append(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
  out.insert(out.end(), p, p + n);
}

// Checks no bounds: N has to be the exact total of the fields written. EncodeDataHead's 6 is kind
// 1, id 4 and guaranteed 1; EncodeDeliverHead's 5 is kind 1 and id 4. A field added to either
// needs a larger N, or memcpy writes past the array.
template <size_t N>
void Append(FixedBytes<N>& out, const uint8_t* p, size_t n) {
  std::memcpy(out.bytes.data() + out.size, p, n);
  out.size += n;
}

// Writes little-endian fields into `Out`.
template <typename Out>
class BasicWriter {
 public:
  // Keeps a reference only, so `out` has to outlive the writer.
  explicit BasicWriter(Out& out) : out_(out) {}
  void U8(uint8_t v) { Bytes(&v, 1); }
  void U16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Bytes(b, 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // The bits go through memcpy into an integer, then low half first, which makes the eight bytes
  // little-endian on any machine; ParseMessage puts the halves together in the same order.
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(uint32_t(bits));
    U32(uint32_t(bits >> 32));
  }
  // Every field ends up here, and the type of `Out` picks the Append: one grows the vector, the
  // other fills the fixed array.
  void Bytes(const void* data, size_t n) { Append(out_, static_cast<const uint8_t*>(data), n); }
  void Guid(const RGuid& g) { Bytes(g.data(), g.size()); }
  // A name: one length byte and at most kMaxNameBytes bytes.
  void Name(std::string_view name) {
    // Counted in bytes, so a cut may fall inside a multi-byte character. kMaxNameBytes must not
    // pass 255, or the length byte would wrap and no longer match the bytes after it.
    const size_t n = name.size() < kMaxNameBytes ? name.size() : kMaxNameBytes;
    U8(uint8_t(n));
    Bytes(name.data(), n);
  }

 private:
  Out& out_;
};

// A writer of a frame or datagram of its own.
class Writer : public BasicWriter<std::vector<uint8_t>> {
 public:
  // The base is built before bytes_ and may only bind the reference; the kind byte is written in
  // the body, when the vector exists. A copied Writer would still write into the buffer of the one
  // it was copied from.
  explicit Writer(FrameKind kind) : BasicWriter(bytes_) { U8(static_cast<uint8_t>(kind)); }
  Writer() : BasicWriter(bytes_) {}
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads fields in order; any read past the end makes the reader fail, and
// Done() is true only when every byte was read and nothing failed.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  // The byte is read before ok_ is looked at, so an empty frame, whose read gives 0 and clears
  // ok_, matches no kind.
  bool Kind(FrameKind kind) { return U8() == static_cast<uint8_t>(kind) && ok_; }
  // A failed read gives 0 rather than an error, here and in the wider reads, so a parser can read
  // all its fields and ask Done() once. Until then the values mean nothing.
  uint8_t U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? uint16_t(p[0] | p[1] << 8) : 0;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    // Each byte is widened before the shift; a plain p[3] << 24 would be done in int and could run
    // into the sign bit.
    return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
             : 0;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void Guid(RGuid& g) {
    if (const uint8_t* p = Take(g.size())) std::memcpy(g.data(), p, g.size());
  }
  void Name(std::string& name) {
    // If the length byte itself is missing, n is 0 but ok_ is already false, so Take still fails
    // and the name stays as it was.
    const size_t n = U8();
    if (const uint8_t* p = Take(n)) name.assign(reinterpret_cast<const char*>(p), n);
  }
  // The result points into the reader's input and copies nothing, so it lasts only as long as
  // those bytes. An earlier failure still shows in Done(), since ok_ is left alone.
  std::span<const uint8_t> Rest() {
    std::span<const uint8_t> rest = data_.subspan(at_);
    at_ = data_.size();
    return rest;
  }
  bool Done() const { return ok_ && at_ == data_.size(); }

 private:
  const uint8_t* Take(size_t n) {
    // at_ never passes the size, so the subtraction cannot wrap, while at_ + n could for a huge n.
    // Failure sticks: after a 4-byte read fails with 2 bytes left, a 1-byte read must not succeed
    // on bytes that belong to another field.
    if (!ok_ || data_.size() - at_ < n) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_.data() + at_;
    at_ += n;
    return p;
  }
  std::span<const uint8_t> data_;
  size_t at_ = 0;
  bool ok_ = true;
};

constexpr uint8_t kMagic[4] = {'K', 'V', 'M', 'P'};
constexpr uint8_t kEnumRequestKind = 1;
constexpr uint8_t kEnumReplyKind = 2;

void DatagramHead(Writer& w, uint8_t kind) {
  w.Bytes(kMagic, sizeof kMagic);
  w.U8(kProtocolVersion);
  w.U8(kind);
}

// The largest reply: head, identifier, nonce, session, port, flags, most
// and players now, and the longest name.
constexpr size_t kMaxEnumReplyBytes = 6 + 16 + 4 + 16 + 2 + 4 + 4 + 4 + 1 + kMaxNameBytes;
// ParseDatagram accepts requests of exactly kEnumRequestBytes, so this keeps any reply within
// twice the size of the request it answers. A new reply field has to be counted in the sum above.
static_assert(kMaxEnumReplyBytes <= 2 * kEnumRequestBytes);

// Consumes the head in the order DatagramHead wrote it and stops at the first mismatch; on success
// the reader stands at the application identifier.
bool ReadDatagramHead(Reader& r, uint8_t kind) {
  for (uint8_t m : kMagic)
    if (r.U8() != m) return false;
  return r.U8() == kProtocolVersion && r.U8() == kind;
}

// A message carrying a player id must name a player: ids are positive.
bool ValidPlayerField(int32_t id) { return id >= 0; }

}  // namespace
}  // namespace dplay_low

using dplay_low::Reader;
using dplay_low::Writer;

std::vector<uint8_t> EncodeMessage(uint8_t flag, int32_t id, const RValue& value) {
  std::vector<uint8_t> out;
  EncodeMessage(flag, id, value, out);
  return out;
}

// Replaces what `out` held but keeps its memory, so a caller that passes the same vector again
// seldom allocates.
void EncodeMessage(uint8_t flag, int32_t id, const RValue& value, std::vector<uint8_t>& out) {
  // A longer string is cut, not refused, because ParseMessage rejects any text above
  // kMaxMessageString.
  const size_t n = value.IsString() ? std::min(value.string.size(), kMaxMessageString) : 0;
  out.clear();
  // Flag 1, id 4, type 1 and length 4 make 10 bytes before the text. A real has no length but 8
  // bytes of value: 6 + 8 = 14, hence 10 + 4.
  out.reserve(10 + (value.IsString() ? n : 4));
  dplay_low::BasicWriter<std::vector<uint8_t>> w(out);
  w.U8(flag);
  w.I32(id);
  w.U8(value.IsString() ? 1 : 0);
  if (value.IsString()) {
    w.U32(uint32_t(n));
    w.Bytes(value.string.data(), n);
  } else {
    w.F64(value.real);
  }
}

// Fills a local view and assigns it only when every check has passed, so `message` is unchanged on
// failure. A string's text points into `data` and must not be used after those bytes are gone or
// overwritten.
bool ParseMessage(std::span<const uint8_t> data, RMessageView& message) {
  Reader r(data);
  RMessageView m;
  m.flag = r.U8();
  m.id = r.I32();
  const uint8_t is_string = r.U8();
  if (is_string == 1) {
    const uint32_t n = r.U32();
    const std::span<const uint8_t> text = r.Rest();
    // The text must fill the rest exactly. If the length field is cut short, n reads as 0; with
    // nothing left the sizes agree, and Done() below refuses the message instead.
    if (n > kMaxMessageString || text.size() != n) return false;
    m.is_string = true;
    m.text = std::string_view(reinterpret_cast<const char*>(text.data()), text.size());
  } else if (is_string == 0) {
    // Two statements, because the operands of | may be evaluated in either order, and two reads in
    // one expression could swap the halves.
    const uint64_t low = r.U32();
    const uint64_t bits = low | uint64_t(r.U32()) << 32;
    std::memcpy(&m.real, &bits, sizeof bits);
  } else {
    return false;
  }
  if (!r.Done()) return false;
  if (m.flag != kUserMessageFlag && m.flag != kSharedDataFlag) return false;
  // Only shared data has its id bounded, to 0 through kMaxSharedIndex; a user message may carry
  // any id, negative ones too.
  if (m.flag == kSharedDataFlag && (m.id < 0 || m.id > kMaxSharedIndex)) return false;
  message = m;
  return true;
}

// Leaves all checking to ParseMessage and touches `message` only after it succeeded.
bool DecodeMessage(std::span<const uint8_t> data, TMess& message) {
  RMessageView view;
  if (!ParseMessage(data, view)) return false;
  message.flag = view.flag;
  message.id = view.id;
  if (view.is_string)
    message.value = RValue::String(RString(view.text));
  else
    message.value = RValue::Real(view.real);
  return true;
}

bool FrameKindOf(std::span<const uint8_t> frame, FrameKind& kind) {
  // A range test, so the kinds must stay contiguous from kJoin to kKeepAlive; one added after
  // kKeepAlive is turned away until the bound moves. The frame's other bytes are left for
  // ParseFrame to check.
  if (frame.empty() || frame[0] < uint8_t(FrameKind::kJoin) ||
      frame[0] > uint8_t(FrameKind::kKeepAlive))
    return false;
  kind = static_cast<FrameKind>(frame[0]);
  return true;
}

// Fields carry no tags or lengths apart from a name's length byte, so each encoder and the
// ParseFrame for the same type must keep the same order and widths.
std::vector<uint8_t> EncodeFrame(const RJoinFrame& f) {
  Writer w(FrameKind::kJoin);
  w.Guid(f.application);
  w.Guid(f.session);
  w.U8(f.version);
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RSessionFrame& f) {
  Writer w(FrameKind::kSession);
  w.Guid(f.session);
  w.U32(f.flags);
  w.I32(f.max_players);
  w.Name(f.name);
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RRefuseFrame& f) {
  Writer w(FrameKind::kRefuse);
  w.U8(static_cast<uint8_t>(f.reason));
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RCreatePlayerFrame& f) {
  Writer w(FrameKind::kCreatePlayer);
  w.Name(f.name);
  w.U16(f.listen_port);
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RPlayerCreatedFrame& f) {
  Writer w(FrameKind::kPlayerCreated);
  w.I32(f.id);
  w.I32(f.host_id);
  w.Guid(f.secret);
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RSessionPlayer& f) {
  Writer w(FrameKind::kPlayerJoined);
  w.I32(f.id);
  w.U32(f.address);
  w.U16(f.port);
  w.Guid(f.check);
  w.Name(f.name);
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RPlayerLeftFrame& f) {
  Writer w(FrameKind::kPlayerLeft);
  w.I32(f.id);
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RRejoinFrame& f) {
  Writer w(FrameKind::kRejoin);
  w.Guid(f.session);
  w.Guid(f.secret);
  w.I32(f.id);
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RHostFrame& f) {
  Writer w(FrameKind::kHost);
  w.I32(f.host_id);
  return w.Take();
}

std::vector<uint8_t> EncodeByeFrame() { return Writer(FrameKind::kBye).Take(); }

std::vector<uint8_t> EncodeKeepAliveFrame() { return Writer(FrameKind::kKeepAlive).Take(); }

// Only the head: the message's bytes follow it directly in the frame, where ParseFrame takes them
// as the rest. Returned by value in an array, it needs no heap memory for each message sent.
std::array<uint8_t, 6> EncodeDataHead(int32_t to, bool guaranteed) {
  dplay_low::FixedBytes<6> head;
  dplay_low::BasicWriter w(head);
  w.U8(uint8_t(FrameKind::kData));
  w.I32(to);
  w.U8(guaranteed ? 1 : 0);
  return head.bytes;
}

std::array<uint8_t, 5> EncodeDeliverHead(int32_t from) {
  dplay_low::FixedBytes<5> head;
  dplay_low::BasicWriter w(head);
  w.U8(uint8_t(FrameKind::kDeliver));
  w.I32(from);
  return head.bytes;
}

// The pattern of the parsers below: read into a local, let Done() refuse both short frames and
// trailing bytes, then assign, so a bad frame leaves `f` untouched. The version is passed on
// uncompared.
bool ParseFrame(std::span<const uint8_t> frame, RJoinFrame& f) {
  Reader r(frame);
  RJoinFrame g;
  if (!r.Kind(FrameKind::kJoin)) return false;
  r.Guid(g.application);
  r.Guid(g.session);
  g.version = r.U8();
  if (!r.Done()) return false;
  f = g;
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RSessionFrame& f) {
  Reader r(frame);
  RSessionFrame g;
  if (!r.Kind(FrameKind::kSession)) return false;
  r.Guid(g.session);
  g.flags = r.U32();
  g.max_players = r.I32();
  r.Name(g.name);
  // 0 is allowed, as it stands for a session without a limit.
  if (!r.Done() || g.max_players < 0) return false;
  f = std::move(g);
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RRefuseFrame& f) {
  Reader r(frame);
  if (!r.Kind(FrameKind::kRefuse)) return false;
  const uint8_t reason = r.U8();
  if (!r.Done()) return false;
  f.reason = static_cast<RefuseReason>(reason);  // any reason refuses
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RCreatePlayerFrame& f) {
  Reader r(frame);
  RCreatePlayerFrame g;
  if (!r.Kind(FrameKind::kCreatePlayer)) return false;
  r.Name(g.name);
  g.listen_port = r.U16();
  if (!r.Done()) return false;
  f = std::move(g);
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RPlayerCreatedFrame& f) {
  Reader r(frame);
  RPlayerCreatedFrame g;
  if (!r.Kind(FrameKind::kPlayerCreated)) return false;
  g.id = r.I32();
  g.host_id = r.I32();
  r.Guid(g.secret);
  // Both ids must be positive, since 0 means "every other player" as an addressee and no player at
  // all elsewhere.
  if (!r.Done() || g.id <= 0 || g.host_id <= 0) return false;
  f = g;
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RSessionPlayer& f) {
  Reader r(frame);
  RSessionPlayer g;
  if (!r.Kind(FrameKind::kPlayerJoined)) return false;
  g.id = r.I32();
  g.address = r.U32();
  g.port = r.U16();
  r.Guid(g.check);
  r.Name(g.name);
  if (!r.Done() || g.id <= 0) return false;
  f = std::move(g);
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RPlayerLeftFrame& f) {
  Reader r(frame);
  if (!r.Kind(FrameKind::kPlayerLeft)) return false;
  const int32_t id = r.I32();
  if (!r.Done() || id <= 0) return false;
  f.id = id;
  return true;
}

// `message` is a view into `frame`, not a copy, and its content is not looked at here; that is
// ParseMessage's work. A frame of just the 6-byte head parses, with an empty message.
bool ParseFrame(std::span<const uint8_t> frame, RDataFrame& f) {
  Reader r(frame);
  RDataFrame g;
  if (!r.Kind(FrameKind::kData)) return false;
  g.to = r.I32();
  const uint8_t guaranteed = r.U8();
  g.message = r.Rest();
  // Here 0 passes, meaning every other player, and only negative ids are refused. The guaranteed
  // byte must be exactly 0 or 1.
  if (!r.Done() || guaranteed > 1 || !dplay_low::ValidPlayerField(g.to)) return false;
  g.guaranteed = guaranteed == 1;
  f = g;
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RDeliverFrame& f) {
  Reader r(frame);
  RDeliverFrame g;
  if (!r.Kind(FrameKind::kDeliver)) return false;
  g.from = r.I32();
  g.message = r.Rest();
  // Unlike an addressee, a sender is always one player, so 0 is refused.
  if (!r.Done() || g.from <= 0) return false;
  f = g;
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RRejoinFrame& f) {
  Reader r(frame);
  RRejoinFrame g;
  if (!r.Kind(FrameKind::kRejoin)) return false;
  r.Guid(g.session);
  r.Guid(g.secret);
  g.id = r.I32();
  if (!r.Done() || g.id <= 0) return false;
  f = g;
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RHostFrame& f) {
  Reader r(frame);
  if (!r.Kind(FrameKind::kHost)) return false;
  const int32_t id = r.I32();
  if (!r.Done() || id <= 0) return false;
  f.host_id = id;
  return true;
}

// Done() right after the kind means the frame has to be exactly one byte long.
bool ParseByeFrame(std::span<const uint8_t> frame) {
  Reader r(frame);
  return r.Kind(FrameKind::kBye) && r.Done();
}

bool ParseKeepAliveFrame(std::span<const uint8_t> frame) {
  Reader r(frame);
  return r.Kind(FrameKind::kKeepAlive) && r.Done();
}

std::vector<uint8_t> EncodeDatagram(const REnumRequest& d) {
  Writer w;
  dplay_low::DatagramHead(w, dplay_low::kEnumRequestKind);
  w.Guid(d.application);
  w.U32(d.nonce);
  std::vector<uint8_t> bytes = w.Take();
  // The fields take 6 + 16 + 4 = 26 bytes; kEnumRequestBytes must not be less, or this would cut
  // them off instead of padding.
  bytes.resize(kEnumRequestBytes);  // zeros
  return bytes;
}

std::vector<uint8_t> EncodeDatagram(const REnumReply& d) {
  Writer w;
  dplay_low::DatagramHead(w, dplay_low::kEnumReplyKind);
  w.Guid(d.application);
  // Request and reply both have the nonce after the application identifier, which lets a searcher
  // match a reply to its own question.
  w.U32(d.nonce);
  w.Guid(d.session);
  w.U16(d.port);
  w.U32(d.flags);
  w.I32(d.max_players);
  w.I32(d.players);
  w.Name(d.name);
  return w.Take();
}

bool ParseDatagram(std::span<const uint8_t> data, REnumRequest& d) {
  Reader r(data);
  REnumRequest g;
  // The size is checked before anything is read, so a short request is refused even when all its
  // fields are there.
  if (data.size() != kEnumRequestBytes ||
      !dplay_low::ReadDatagramHead(r, dplay_low::kEnumRequestKind))
    return false;
  r.Guid(g.application);
  g.nonce = r.U32();
  r.Rest();  // the padding, whatever it holds
  if (!r.Done()) return false;
  d = g;
  return true;
}

bool ParseDatagram(std::span<const uint8_t> data, REnumReply& d) {
  Reader r(data);
  REnumReply g;
  if (!dplay_low::ReadDatagramHead(r, dplay_low::kEnumReplyKind)) return false;
  r.Guid(g.application);
  g.nonce = r.U32();
  r.Guid(g.session);
  g.port = r.U16();
  g.flags = r.U32();
  g.max_players = r.I32();
  g.players = r.I32();
  r.Name(g.name);
  // Replies vary in length with the name, so Done() is the only length check. Port 0 is refused
  // because nothing can be connected to there.
  if (!r.Done() || g.port == 0 || g.max_players < 0 || g.players < 0) return false;
  d = std::move(g);
  return true;
}

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes) {
  static constexpr uint32_t kRound[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // n must be 1 to 31, as a shift by 32 is undefined; the calls below use 2 to 25.
  auto rotate = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  // The message, a 1 bit, zeros, and its length in bits: whole 64-byte blocks.
  std::vector<uint8_t> padded(bytes.begin(), bytes.end());
  // A 16-byte secret becomes 17 bytes, then 56 with 39 zeros, then 64 with the length: one block.
  // An input of 56 bytes no longer leaves room and pads to 120 + 8 = 128, two blocks.
  padded.push_back(0x80);
  while (padded.size() % 64 != 56) padded.push_back(0);
  const uint64_t bits = uint64_t(bytes.size()) * 8;
  // Highest byte first, as are the words read below and the digest, the opposite of the wire's
  // order.
  for (int i = 7; i >= 0; --i) padded.push_back(uint8_t(bits >> (8 * i)));
  for (size_t block = 0; block < padded.size(); block += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const uint8_t* p = &padded[block + 4 * size_t(i)];
      w[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // Each word builds on words up to 16 places earlier, so the loop has to run upwards.
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t v[8];
    // The rounds work on a copy, because h is still needed afterwards to be added to the result.
    std::copy(std::begin(h), std::end(h), v);
    for (int i = 0; i < 64; ++i) {
      const uint32_t s1 = rotate(v[4], 6) ^ rotate(v[4], 11) ^ rotate(v[4], 25);
      const uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const uint32_t t1 = v[7] + s1 + choice + kRound[i] + w[i];
      const uint32_t s0 = rotate(v[0], 2) ^ rotate(v[0], 13) ^ rotate(v[0], 22);
      const uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      // Moves the words up one place, from the end because the ranges overlap. t1, s0 and majority
      // must be computed before this; v[4] then holds the old v[3], and v[0] is overwritten.
      std::copy_backward(v, v + 7, v + 8);
      v[4] += t1;
      v[0] = t1 + s0 + majority;
    }
    // Carries the state into the next block; the unsigned sums are meant to wrap at 32 bits.
    for (int i = 0; i < 8; ++i) h[i] += v[i];
  }
  std::array<uint8_t, 32> digest;
  // Four bytes from each word, highest first: i = 5 takes h[1] >> 16, its second byte.
  for (int i = 0; i < 32; ++i) digest[size_t(i)] = uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

// Keeps the leading bytes of the digest, as many as an RGuid holds. The same secret always gives
// the same check, but the secret cannot practically be worked out from it, so a check can be shown
// to others while the secret stays with its owner.
RGuid RejoinCheck(const RGuid& secret) {
  const std::array<uint8_t, 32> digest = Sha256(secret);
  RGuid check;
  std::copy_n(digest.begin(), check.size(), check.begin());
  return check;
}

// Encoding and checked decoding of the multiplayer wire, little-endian.
#include "media/DPlay_Low.h"

#include <algorithm>
#include <cstring>

namespace dplay_low {
namespace {

class Writer {
 public:
  explicit Writer(FrameKind kind) { U8(static_cast<uint8_t>(kind)); }
  Writer() = default;
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void Guid(const RGuid& g) { Bytes(g.data(), g.size()); }
  // A name: one length byte and at most kMaxNameBytes bytes.
  void Name(std::string_view name) {
    const size_t n = name.size() < kMaxNameBytes ? name.size() : kMaxNameBytes;
    U8(uint8_t(n));
    Bytes(name.data(), n);
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads fields in order; any read past the end makes the reader fail, and
// Done() is true only when every byte was read and nothing failed.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  bool Kind(FrameKind kind) { return U8() == static_cast<uint8_t>(kind) && ok_; }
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
    return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
             : 0;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void Guid(RGuid& g) {
    if (const uint8_t* p = Take(g.size())) std::memcpy(g.data(), p, g.size());
  }
  void Name(std::string& name) {
    const size_t n = U8();
    if (const uint8_t* p = Take(n)) name.assign(reinterpret_cast<const char*>(p), n);
  }
  std::span<const uint8_t> Rest() {
    std::span<const uint8_t> rest = data_.subspan(at_);
    at_ = data_.size();
    return rest;
  }
  bool Done() const { return ok_ && at_ == data_.size(); }

 private:
  const uint8_t* Take(size_t n) {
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

void EncodeMessage(uint8_t flag, int32_t id, const RValue& value, std::vector<uint8_t>& out) {
  const size_t n = value.IsString() ? std::min(value.string.size(), kMaxMessageString) : 8;
  out.resize(10 + (value.IsString() ? n : 4));
  uint8_t* p = out.data();
  auto put32 = [&p](uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
  };
  *p++ = flag;
  put32(static_cast<uint32_t>(id));
  *p++ = value.IsString() ? 1 : 0;
  if (value.IsString()) {
    put32(uint32_t(n));
    if (n > 0) std::memcpy(p, value.string.data(), n);
  } else {
    uint64_t bits;
    std::memcpy(&bits, &value.real, sizeof bits);
    put32(uint32_t(bits));
    put32(uint32_t(bits >> 32));
  }
}

bool ParseMessage(std::span<const uint8_t> data, RMessageView& message) {
  Reader r(data);
  RMessageView m;
  m.flag = r.U8();
  m.id = r.I32();
  const uint8_t is_string = r.U8();
  if (is_string == 1) {
    const uint32_t n = r.U32();
    const std::span<const uint8_t> text = r.Rest();
    if (n > kMaxMessageString || text.size() != n) return false;
    m.is_string = true;
    m.text = std::string_view(reinterpret_cast<const char*>(text.data()), text.size());
  } else if (is_string == 0) {
    const uint64_t low = r.U32();
    const uint64_t bits = low | uint64_t(r.U32()) << 32;
    std::memcpy(&m.real, &bits, sizeof bits);
  } else {
    return false;
  }
  if (!r.Done()) return false;
  if (m.flag != kUserMessageFlag && m.flag != kSharedDataFlag) return false;
  if (m.flag == kSharedDataFlag && (m.id < 0 || m.id > kMaxSharedIndex)) return false;
  message = m;
  return true;
}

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
  if (frame.empty() || frame[0] < uint8_t(FrameKind::kJoin) || frame[0] > uint8_t(FrameKind::kHost))
    return false;
  kind = static_cast<FrameKind>(frame[0]);
  return true;
}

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
  w.Guid(f.key);
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RSessionPlayer& f) {
  Writer w(FrameKind::kPlayerJoined);
  w.I32(f.id);
  w.U32(f.address);
  w.U16(f.port);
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
  w.Guid(f.key);
  w.I32(f.id);
  return w.Take();
}

std::vector<uint8_t> EncodeFrame(const RHostFrame& f) {
  Writer w(FrameKind::kHost);
  w.I32(f.host_id);
  return w.Take();
}

std::vector<uint8_t> EncodeByeFrame() { return Writer(FrameKind::kBye).Take(); }

std::array<uint8_t, 6> EncodeDataHead(int32_t to, bool guaranteed) {
  const auto u = static_cast<uint32_t>(to);
  return {uint8_t(FrameKind::kData), uint8_t(u),       uint8_t(u >> 8),
          uint8_t(u >> 16),          uint8_t(u >> 24), uint8_t(guaranteed ? 1 : 0)};
}

std::array<uint8_t, 5> EncodeDeliverHead(int32_t from) {
  const auto u = static_cast<uint32_t>(from);
  return {uint8_t(FrameKind::kDeliver), uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16),
          uint8_t(u >> 24)};
}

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
  r.Guid(g.key);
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

bool ParseFrame(std::span<const uint8_t> frame, RDataFrame& f) {
  Reader r(frame);
  RDataFrame g;
  if (!r.Kind(FrameKind::kData)) return false;
  g.to = r.I32();
  const uint8_t guaranteed = r.U8();
  g.message = r.Rest();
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
  if (!r.Done() || g.from <= 0) return false;
  f = g;
  return true;
}

bool ParseFrame(std::span<const uint8_t> frame, RRejoinFrame& f) {
  Reader r(frame);
  RRejoinFrame g;
  if (!r.Kind(FrameKind::kRejoin)) return false;
  r.Guid(g.session);
  r.Guid(g.key);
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

bool ParseByeFrame(std::span<const uint8_t> frame) {
  Reader r(frame);
  return r.Kind(FrameKind::kBye) && r.Done();
}

std::vector<uint8_t> EncodeDatagram(const REnumRequest& d) {
  Writer w;
  dplay_low::DatagramHead(w, dplay_low::kEnumRequestKind);
  w.Guid(d.application);
  w.U32(d.nonce);
  return w.Take();
}

std::vector<uint8_t> EncodeDatagram(const REnumReply& d) {
  Writer w;
  dplay_low::DatagramHead(w, dplay_low::kEnumReplyKind);
  w.Guid(d.application);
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
  if (!dplay_low::ReadDatagramHead(r, dplay_low::kEnumRequestKind)) return false;
  r.Guid(g.application);
  g.nonce = r.U32();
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
  if (!r.Done() || g.port == 0 || g.max_players < 0 || g.players < 0) return false;
  d = std::move(g);
  return true;
}

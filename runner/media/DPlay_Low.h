// The wire of the multiplayer sessions (docs/Multiplayer_Protocol.md): the
// bytes of a game's message, the frames of a session's connections and the
// datagrams of the search for sessions. Every reader checks what it reads
// against the length it was given and the protocol's limits, and refuses
// the whole piece when anything is out of place.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/Code_Main.h"

using RGuid = std::array<uint8_t, 16>;

// Longest string a message carries; longer ones are cut to it.
inline constexpr size_t kMaxMessageString = 32000;
// Bytes of the largest message: flag, id, string mark, length and the string.
inline constexpr size_t kMaxMessageBytes = 10 + kMaxMessageString;
inline constexpr int32_t kMaxSharedIndex = 1000000;
// Longest session or player name; longer ones are cut to it.
inline constexpr size_t kMaxNameBytes = 255;
inline constexpr uint8_t kProtocolVersion = 2;
// The session flag that lets the host's role pass on when the host leaves.
inline constexpr uint32_t kSessionMigrateHost = 4;

inline constexpr uint8_t kSharedDataFlag = 0;
inline constexpr uint8_t kUserMessageFlag = 1;

// A message: player (the sender of a received one, the addressee of a sent
// one, 0 all), flag (1 user message, 0 shared data), id (message id or
// shared value index) and value.
struct TMess {
  int32_t player = 0;
  uint8_t flag = kUserMessageFlag;
  int32_t id = 0;
  RValue value;
};

// The bytes of a message; a string value is cut to kMaxMessageString.
std::vector<uint8_t> EncodeMessage(uint8_t flag, int32_t id, const RValue& value);
// The same into `out`, whose memory is reused.
void EncodeMessage(uint8_t flag, int32_t id, const RValue& value, std::vector<uint8_t>& out);

// The fields of a message's bytes, checked, without making script values
// (script strings belong to the main thread; the network thread checks the
// messages it relays with this).
struct RMessageView {
  uint8_t flag = 0;
  int32_t id = 0;
  bool is_string = false;
  double real = 0;
  std::string_view text;
};
// False unless the bytes are exactly one message: a known flag, a string mark
// of 0 or 1, a string length up to kMaxMessageString that the bytes hold, and
// for shared data an index in 0..kMaxSharedIndex.
bool ParseMessage(std::span<const uint8_t> data, RMessageView& message);
// Fills flag, id and value of `message` from checked bytes; false (and
// `message` untouched) when ParseMessage refuses them.
bool DecodeMessage(std::span<const uint8_t> data, TMess& message);

// --- Frames of a session's connections -------------------------------------

enum class FrameKind : uint8_t {
  kJoin = 1,
  kSession = 2,
  kRefuse = 3,
  kCreatePlayer = 4,
  kPlayerCreated = 5,
  kPlayerJoined = 6,
  kPlayerLeft = 7,
  kData = 8,
  kDeliver = 9,
  kBye = 10,
  kRejoin = 11,
  kHost = 12,
  kKeepAlive = 13,
};

enum class RefuseReason : uint8_t {
  kWrongGame = 1,
  kNoSession = 2,
  kFull = 3,
  kBadRequest = 4,
};

struct RJoinFrame {
  RGuid application{};
  RGuid session{};
  uint8_t version = kProtocolVersion;
};
struct RSessionFrame {
  RGuid session{};
  uint32_t flags = 0;
  int32_t max_players = 0;
  std::string name;
};
struct RRefuseFrame {
  RefuseReason reason = RefuseReason::kBadRequest;
};
struct RCreatePlayerFrame {
  std::string name;
  uint16_t listen_port = 0;  // where this player takes the host's role over; 0 none
};
struct RPlayerCreatedFrame {
  int32_t id = 0;
  int32_t host_id = 0;
  RGuid secret{};  // the player's own, shown when it rejoins a new host
};
// A player of the session: id, where its takeover listener is, name, and
// what its rejoin secret gives through RejoinCheck.
struct RSessionPlayer {
  int32_t id = 0;
  uint32_t address = 0;
  uint16_t port = 0;
  std::string name;
  RGuid check{};
};
struct RPlayerLeftFrame {
  int32_t id = 0;
};
struct RDataFrame {
  int32_t to = 0;
  bool guaranteed = false;
  std::span<const uint8_t> message;
};
struct RDeliverFrame {
  int32_t from = 0;
  std::span<const uint8_t> message;
};
struct RRejoinFrame {
  RGuid session{};
  RGuid secret{};
  int32_t id = 0;
};
struct RHostFrame {
  int32_t host_id = 0;
};

// The kind byte of a frame; false for an empty frame or an unknown kind.
bool FrameKindOf(std::span<const uint8_t> frame, FrameKind& kind);

std::vector<uint8_t> EncodeFrame(const RJoinFrame& f);
std::vector<uint8_t> EncodeFrame(const RSessionFrame& f);
std::vector<uint8_t> EncodeFrame(const RRefuseFrame& f);
std::vector<uint8_t> EncodeFrame(const RCreatePlayerFrame& f);
std::vector<uint8_t> EncodeFrame(const RPlayerCreatedFrame& f);
std::vector<uint8_t> EncodeFrame(const RSessionPlayer& f);  // a player-joined frame
std::vector<uint8_t> EncodeFrame(const RPlayerLeftFrame& f);
std::vector<uint8_t> EncodeFrame(const RRejoinFrame& f);
std::vector<uint8_t> EncodeFrame(const RHostFrame& f);
std::vector<uint8_t> EncodeByeFrame();
std::vector<uint8_t> EncodeKeepAliveFrame();
// The fixed head of a data or deliver frame; the message's bytes follow it
// in the same frame.
std::array<uint8_t, 6> EncodeDataHead(int32_t to, bool guaranteed);
std::array<uint8_t, 5> EncodeDeliverHead(int32_t from);

// Each reader takes a whole frame, kind byte included, and is false unless
// the frame is of its kind and holds exactly its fields within their limits.
bool ParseFrame(std::span<const uint8_t> frame, RJoinFrame& f);
bool ParseFrame(std::span<const uint8_t> frame, RSessionFrame& f);
bool ParseFrame(std::span<const uint8_t> frame, RRefuseFrame& f);
bool ParseFrame(std::span<const uint8_t> frame, RCreatePlayerFrame& f);
bool ParseFrame(std::span<const uint8_t> frame, RPlayerCreatedFrame& f);
bool ParseFrame(std::span<const uint8_t> frame, RSessionPlayer& f);
bool ParseFrame(std::span<const uint8_t> frame, RPlayerLeftFrame& f);
bool ParseFrame(std::span<const uint8_t> frame, RDataFrame& f);  // the message unchecked
bool ParseFrame(std::span<const uint8_t> frame, RDeliverFrame& f);
bool ParseFrame(std::span<const uint8_t> frame, RRejoinFrame& f);
bool ParseFrame(std::span<const uint8_t> frame, RHostFrame& f);
bool ParseByeFrame(std::span<const uint8_t> frame);
bool ParseKeepAliveFrame(std::span<const uint8_t> frame);

// What a player's rejoin secret is checked against: the first 16 bytes of
// its SHA-256, which every player is told and from which nobody can find
// the secret.
RGuid RejoinCheck(const RGuid& secret);
// SHA-256 of the bytes.
std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes);

// --- Datagrams of the search for sessions ----------------------------------

// A request is padded to kEnumRequestBytes, so that no answer is more than
// twice the request that asked for it.
inline constexpr size_t kEnumRequestBytes = 160;
struct REnumRequest {
  RGuid application{};
  uint32_t nonce = 0;
};
struct REnumReply {
  RGuid application{};
  uint32_t nonce = 0;
  RGuid session{};
  uint16_t port = 0;  // of the host's listener
  uint32_t flags = 0;
  int32_t max_players = 0;
  int32_t players = 0;
  std::string name;
};

std::vector<uint8_t> EncodeDatagram(const REnumRequest& d);
std::vector<uint8_t> EncodeDatagram(const REnumReply& d);
bool ParseDatagram(std::span<const uint8_t> data, REnumRequest& d);
bool ParseDatagram(std::span<const uint8_t> data, REnumReply& d);

// The multiplayer layer's state and operations over the session peer.
#include "media/DPlay_Main.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>
#include <vector>

#include "media/DPlay_Connect.h"
#include "platform/Platform_Network.h"
#include "platform/Platform_QuitSignal.h"
#include "platform/net/Platform_Socket.h"

namespace dplay_main {
namespace {

constexpr size_t kMaxPortText = 99;
constexpr char kUnknownPlayer[] = "(unknown)";

struct RQueuedMessage {
  TMess message;
  bool taken = false;
};

struct MultiplayerState {
  int32_t connection = kConnectionNone;
  int32_t session = kSessionNone;
  bool host_migration = false;
  bool shared_guaranteed = true;
  std::string host;  // empty: the whole local network
  uint16_t port = kDefaultSessionPort;
  int32_t search_time = kDefaultSessionSearchTime;
  RGuid game{};  // the identifier every session of this game carries
  std::unique_ptr<CSessionPeer> peer;
  std::vector<RFoundSession> sessions;
  std::vector<RSessionPlayer> players;
  TMess current;
  std::vector<RQueuedMessage> queue;
  size_t first_untaken = 0;
  size_t taken = 0;  // records taken but not yet compacted away
  std::vector<RValue> shared;
  size_t shared_string_bytes = 0;  // of the strings the shared values hold
  RInboundBatch arrivals;          // its memory is reused by every take-in
  std::vector<uint8_t> outgoing;   // and this one's by every send
};

MultiplayerState& State() {
  static MultiplayerState state;
  return state;
}

RSessionTimes& Times() {
  static RSessionTimes times;
  return times;
}

// A port text: decimal digits only, a number from 1 to 65535.
bool ParsePort(std::string_view text, uint16_t& port) {
  if (text.empty() || text.size() > kMaxPortText) return false;
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [last, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || last != end || value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// The address the connection's host text names: the broadcast address for
// an empty text; false when the name cannot be resolved.
bool TargetHost(uint32_t& host) {
  const MultiplayerState& s = State();
  if (s.host.empty()) {
    host = platform::kBroadcastHost;
    return true;
  }
  std::unique_ptr<platform::NetworkPeers> peers = platform::MakeNetworkPeers();
  return peers && peers->Resolve(s.host, host);
}

// A wait of the multiplayer layer (a search, a join) ends when a quit
// signal came, as every wait of the runner does.
bool QuitAsked() { return platform::QuitSignal() != 0; }

bool Accepts(int32_t filter, int32_t sender) {
  return filter == 0 || (filter > 0 && sender == filter);
}

void CompactMessageQueue() {
  MultiplayerState& s = State();
  size_t kept = 0;
  for (size_t i = s.first_untaken; i < s.queue.size(); ++i)
    if (!s.queue[i].taken) s.queue[kept++] = std::move(s.queue[i]);
  s.queue.resize(kept);
  s.first_untaken = 0;
  s.taken = 0;
}

// Whether a message arriving now would be kept: a full queue is compacted
// only when some of it was taken, so a flood into a queue the game does not
// read costs nothing per message.
bool QueueHasRoom() {
  const MultiplayerState& s = State();
  return s.queue.size() < kMessageQueueSize || s.taken > 0;
}

size_t StringBytes(const RValue& value) { return value.IsString() ? value.string.size() : 0; }

// Whether the shared strings would stay within their bound with `bytes` of
// string at `index` in place of what is there.
bool SharedStringsFit(int32_t index, size_t bytes) {
  const MultiplayerState& s = State();
  const size_t old = size_t(index) < s.shared.size() ? StringBytes(s.shared[size_t(index)]) : 0;
  return s.shared_string_bytes - old + bytes <= kMaxSharedStringBytes;
}

void PutSharedValue(int32_t index, RValue value) {
  MultiplayerState& s = State();
  if (s.shared.size() <= size_t(index)) s.shared.resize(size_t(index) + 1);
  RValue& entry = s.shared[size_t(index)];
  s.shared_string_bytes = s.shared_string_bytes - StringBytes(entry) + StringBytes(value);
  entry = std::move(value);
}

void TakeInMessages() {
  MultiplayerState& s = State();
  if (!s.peer) return;
  s.arrivals.clear();
  s.peer->TakeInbound(s.arrivals);
  for (const RInbound& in : s.arrivals) {
    // Skipped: what no player sent; and, before any string is made, a user
    // message for a full queue or a shared value past the strings' bound.
    RMessageView view;
    if (in.from <= 0 || !ParseMessage(in.message, view)) continue;
    if (view.flag == kUserMessageFlag ? !QueueHasRoom()
                                      : !SharedStringsFit(view.id, view.text.size()))
      continue;
    TMess m;
    DecodeMessage(in.message, m);
    m.player = in.from;
    if (m.flag == kUserMessageFlag)
      QueueMessage(std::move(m));
    else
      PutSharedValue(m.id, std::move(m.value));
  }
  s.arrivals.clear();
}

// A session whose host left with no one to take over is over: what it
// delivered is kept, the session is closed.
void NoteLostSession() {
  MultiplayerState& s = State();
  if (!s.peer || !s.peer->Lost()) return;
  TakeInMessages();
  s.peer->Leave();
  s.peer.reset();
  s.session = kSessionNone;
}

bool InSession() {
  NoteLostSession();
  const MultiplayerState& s = State();
  return s.connection != kConnectionNone && s.session != kSessionNone && s.peer != nullptr;
}

bool Send(int32_t player, int32_t id, const RValue& value, bool guaranteed) {
  if (!InSession()) return false;
  MultiplayerState& s = State();
  EncodeMessage(kUserMessageFlag, id, value, s.outgoing);
  return s.peer->Send(player, s.outgoing, guaranteed);
}

// The id of the first listed player with exactly this name, after a fresh
// listing.
bool PlayerNamed(std::string_view name, int32_t& id) {
  FindPlayers();
  for (const RSessionPlayer& p : State().players) {
    if (p.name == name) {
      id = p.id;
      return true;
    }
  }
  return false;
}

// Opens a session through `open` and creates the local player in it; a
// session whose player could not be created is closed again.
template <typename Open>
bool OpenWithPlayer(Open open, std::string_view player_name, int32_t state) {
  MultiplayerState& s = State();
  auto peer = std::make_unique<CSessionPeer>(s.game, Times(), QuitAsked);
  if (!open(*peer)) return false;
  if (!peer->CreateLocalPlayer(player_name)) {
    peer->Leave();
    return false;
  }
  s.peer = std::move(peer);
  s.session = state;
  return true;
}

}  // namespace
}  // namespace dplay_main

using dplay_main::State;

bool InitIpxConnection() {
  // There is no IPX network to initialise.
  return false;
}

bool InitTcpipConnection(std::string_view address) {
  dplay_main::MultiplayerState& s = State();
  if (s.connection != kConnectionNone) return false;
  std::string_view host = address;
  uint16_t port = kDefaultSessionPort;
  const size_t colon = address.find(':');
  if (colon != std::string_view::npos) {
    host = address.substr(0, colon);
    if (!dplay_main::ParsePort(address.substr(colon + 1), port)) return false;
  }
  s.host = std::string(host);
  s.port = port;
  s.connection = kConnectionTcpip;
  return true;
}

bool InitModemConnection(std::string_view, std::string_view) {
  // Nor modems: the connection cannot be made.
  return false;
}

bool InitSerialConnection(int32_t, int32_t, int32_t, int32_t, int32_t) {
  // Nor serial links.
  return false;
}

void EndConnection() {
  dplay_main::MultiplayerState& s = State();
  if (s.connection == kConnectionNone) return;
  EndSession();
  s.connection = kConnectionNone;
}

int32_t ConnectionKind() { return State().connection; }

void SetHostMigration(bool migrate) { State().host_migration = migrate; }

bool CreateSession(std::string_view session_name, int32_t max_players,
                   std::string_view player_name) {
  dplay_main::MultiplayerState& s = State();
  dplay_main::NoteLostSession();
  if (s.connection == kConnectionNone || s.session != kSessionNone) return false;
  // A session offered over loopback is served to this machine alone.
  uint32_t named = 0;
  const bool loopback =
      !s.host.empty() && dplay_main::TargetHost(named) && platform::IsLoopbackHost(named);
  const platform::NetAddress local{loopback ? platform::kLoopbackHost : platform::kAnyHost, s.port};
  const int32_t max = max_players > 0 ? max_players : 0;
  const bool migrate = s.host_migration;
  return dplay_main::OpenWithPlayer(
      [&](CSessionPeer& peer) { return peer.Create(local, session_name, max, migrate); },
      player_name, kSessionCreated);
}

int32_t FindSessions() {
  dplay_main::MultiplayerState& s = State();
  if (s.connection == kConnectionNone) return 0;
  s.sessions.clear();
  uint32_t host = 0;
  if (!dplay_main::TargetHost(host)) return 0;
  s.sessions = CSessionPeer::Search(s.game, {host, s.port}, s.search_time, dplay_main::QuitAsked);
  return static_cast<int32_t>(s.sessions.size());
}

std::string FoundSessionName(int32_t index) {
  const dplay_main::MultiplayerState& s = State();
  if (s.connection == kConnectionNone || index < 0 || size_t(index) >= s.sessions.size()) return {};
  return s.sessions[size_t(index)].name;
}

bool JoinSession(int32_t index, std::string_view player_name) {
  dplay_main::MultiplayerState& s = State();
  dplay_main::NoteLostSession();
  if (s.connection == kConnectionNone || s.session != kSessionNone || index < 0 ||
      size_t(index) >= s.sessions.size())
    return false;
  const RFoundSession found = s.sessions[size_t(index)];
  return dplay_main::OpenWithPlayer([&](CSessionPeer& peer) { return peer.Join(found); },
                                    player_name, kSessionJoined);
}

void EndSession() {
  dplay_main::MultiplayerState& s = State();
  if (s.connection == kConnectionNone) return;
  if (s.peer) s.peer->Leave();
  s.peer.reset();
  s.session = kSessionNone;
}

int32_t SessionState() {
  dplay_main::NoteLostSession();
  return State().session;
}

int32_t FindPlayers() {
  dplay_main::MultiplayerState& s = State();
  s.players.clear();
  if (!dplay_main::InSession()) return 0;
  // The local player first, the others in the session's order.
  const int32_t local = s.peer->LocalId();
  s.players = s.peer->Players();
  std::stable_partition(s.players.begin(), s.players.end(),
                        [local](const RSessionPlayer& p) { return p.id == local; });
  return static_cast<int32_t>(s.players.size());
}

std::string FoundPlayerName(int32_t index) {
  const dplay_main::MultiplayerState& s = State();
  if (index < 0 || size_t(index) >= s.players.size()) return {};
  return s.players[size_t(index)].name;
}

int32_t FoundPlayerId(int32_t index) {
  const dplay_main::MultiplayerState& s = State();
  if (index < 0 || size_t(index) >= s.players.size()) return 0;
  return s.players[size_t(index)].id;
}

void SetSharedDataGuaranteed(bool guaranteed) { State().shared_guaranteed = guaranteed; }

bool WriteSharedValue(int32_t index, const RValue& value) {
  dplay_main::MultiplayerState& s = State();
  if (!dplay_main::InSession() || index < 0 || index > kMaxSharedIndex) return false;
  if (!dplay_main::SharedStringsFit(index, dplay_main::StringBytes(value))) return false;
  EncodeMessage(kSharedDataFlag, index, value, s.outgoing);
  if (!s.peer->Send(0, s.outgoing, s.shared_guaranteed)) return false;
  dplay_main::PutSharedValue(index, value);
  return true;
}

RValue ReadSharedValue(int32_t index) {
  dplay_main::MultiplayerState& s = State();
  if (!dplay_main::InSession() || index < 0 || index > kMaxSharedIndex) return RValue();
  dplay_main::TakeInMessages();
  // Entries beyond the array were never written: real 0, as a grown entry.
  return size_t(index) < s.shared.size() ? s.shared[size_t(index)] : RValue();
}

bool SendPlayerMessage(int32_t player, int32_t id, const RValue& value) {
  return dplay_main::Send(player, id, value, false);
}

bool SendPlayerMessageGuaranteed(int32_t player, int32_t id, const RValue& value) {
  return dplay_main::Send(player, id, value, true);
}

bool SendPlayerMessageByName(std::string_view name, int32_t id, const RValue& value) {
  int32_t player = 0;
  return dplay_main::PlayerNamed(name, player) && dplay_main::Send(player, id, value, false);
}

bool SendPlayerMessageGuaranteedByName(std::string_view name, int32_t id, const RValue& value) {
  int32_t player = 0;
  return dplay_main::PlayerNamed(name, player) && dplay_main::Send(player, id, value, true);
}

bool ReceivePlayerMessage(int32_t player) {
  if (!dplay_main::InSession()) return false;
  dplay_main::TakeInMessages();
  TMess m;
  if (!TakeQueuedMessage(player, m)) return false;
  State().current = std::move(m);
  return true;
}

bool ReceivePlayerMessageByName(std::string_view name) {
  int32_t player = 0;
  return dplay_main::PlayerNamed(name, player) && ReceivePlayerMessage(player);
}

int32_t ReceivedMessageId() { return State().current.id; }
RValue ReceivedMessageValue() { return State().current.value; }
int32_t ReceivedMessagePlayer() { return State().current.player; }

std::string ReceivedMessagePlayerName() {
  FindPlayers();
  std::string name = dplay_main::kUnknownPlayer;
  for (const RSessionPlayer& p : State().players)
    if (p.id == State().current.player) name = p.name;
  return name;
}

int32_t PlayerMessageCount(int32_t player) {
  if (!dplay_main::InSession()) return 0;
  dplay_main::TakeInMessages();
  return CountQueuedMessages(player);
}

void ClearPlayerMessages(int32_t player) {
  if (!dplay_main::InSession()) return;
  dplay_main::TakeInMessages();
  DropQueuedMessages(player);
}

void QueueMessage(const TMess& message) { QueueMessage(TMess(message)); }

void QueueMessage(TMess&& message) {
  dplay_main::MultiplayerState& s = State();
  if (!dplay_main::QueueHasRoom()) return;
  if (s.queue.size() >= kMessageQueueSize) dplay_main::CompactMessageQueue();
  s.queue.push_back({std::move(message), false});
}

bool TakeQueuedMessage(int32_t player, TMess& message) {
  dplay_main::MultiplayerState& s = State();
  for (size_t i = s.first_untaken; i < s.queue.size(); ++i) {
    dplay_main::RQueuedMessage& q = s.queue[i];
    if (q.taken || !dplay_main::Accepts(player, q.message.player)) continue;
    // Taken records keep their place until the queue is compacted, but not
    // their values.
    message = std::move(q.message);
    q.taken = true;
    ++s.taken;
    while (s.first_untaken < s.queue.size() && s.queue[s.first_untaken].taken) ++s.first_untaken;
    return true;
  }
  return false;
}

int32_t CountQueuedMessages(int32_t player) {
  const dplay_main::MultiplayerState& s = State();
  int32_t count = 0;
  for (size_t i = s.first_untaken; i < s.queue.size(); ++i)
    if (!s.queue[i].taken && dplay_main::Accepts(player, s.queue[i].message.player)) ++count;
  return count;
}

void DropQueuedMessages(int32_t player) {
  dplay_main::MultiplayerState& s = State();
  for (size_t i = s.first_untaken; i < s.queue.size(); ++i)
    if (dplay_main::Accepts(player, s.queue[i].message.player)) s.queue[i].taken = true;
  dplay_main::CompactMessageQueue();
}

size_t QueuedRecordCount() { return State().queue.size(); }

std::string LocalIpAddress() {
  std::unique_ptr<platform::NetworkPeers> peers = platform::MakeNetworkPeers();
  if (!peers) return {};
  for (uint32_t a : peers->InterfaceAddresses()) {
    if (a == 0 || platform::IsLoopbackHost(a)) continue;
    return platform::net::FormatDotted(htonl(a));
  }
  return {};
}

bool WaitForArrivals(int32_t milliseconds) {
  if (!dplay_main::InSession()) return false;
  return State().peer->WaitForInbound(milliseconds);
}

void SetSessionSearchTime(int32_t milliseconds) {
  State().search_time = milliseconds > 0 ? milliseconds : 0;
}

void SetSessionTimes(const RSessionTimes& times) { dplay_main::Times() = times; }
const RSessionTimes& SessionTimes() { return dplay_main::Times(); }

void ResetMultiplayer() {
  EndConnection();
  State() = dplay_main::MultiplayerState();
}

void SetMultiplayerGame(const RGuid& game) { State().game = game; }

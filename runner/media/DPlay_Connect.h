// One computer's part in a multiplayer session over the sessions' network
// (docs/Multiplayer_Protocol.md): the host, which answers searches, lets
// players join, gives each a positive id and carries every message in a
// star, or a client joined to it. The network thread serves the session
// while the game calls nothing; what arrives waits in an inbound queue that
// the game's calls take in. When the host goes, a session created with host
// migration passes to the remaining player that joined first and the others
// reconnect to it; otherwise the session is lost for everyone.
//
// All public calls are for one thread (the runner's main thread); the
// handler's are the network thread's. One lock keeps them apart.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/DPlay_Low.h"
#include "platform/Platform_Network.h"

// A session a search found: its instance, name and the host's listener.
struct RFoundSession {
  RGuid instance{};
  std::string name;
  platform::NetAddress host;
};

// A message taken from the network: its sender as the host stamped it, and
// its bytes (already checked once).
struct RInbound {
  int32_t from = 0;
  std::span<const uint8_t> message;
};

// Messages in arrival order, their bytes kept end to end in one buffer that
// is handed back and forth with the network thread, so taking messages in
// allocates nothing once the buffers have grown.
class RInboundBatch {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  size_t bytes() const { return bytes_.size(); }
  // Empties the batch; its memory stays for the next.
  void clear() {
    entries_.clear();
    bytes_.clear();
  }
  void Add(int32_t from, std::span<const uint8_t> message) {
    entries_.push_back({from, bytes_.size(), message.size()});
    bytes_.insert(bytes_.end(), message.begin(), message.end());
  }
  void Append(const RInboundBatch& other) {
    for (size_t i = 0; i < other.size(); ++i) Add(other[i].from, other[i].message);
  }
  RInbound operator[](size_t i) const {
    const Entry& e = entries_[i];
    return {e.from, std::span<const uint8_t>(bytes_.data() + e.offset, e.size)};
  }

  class Iterator {
   public:
    Iterator(const RInboundBatch* batch, size_t i) : batch_(batch), i_(i) {}
    RInbound operator*() const { return (*batch_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return i_ != other.i_; }

   private:
    const RInboundBatch* batch_;
    size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  struct Entry {
    int32_t from;
    size_t offset;
    size_t size;
  };
  std::vector<uint8_t> bytes_;
  std::vector<Entry> entries_;
};

// Waits and bounds of the protocol, in milliseconds.
struct RSessionTimes {
  // For the host's answers to a join or a player's creation, and for a new
  // connection to say who it is.
  int handshake = 3000;
  // For a connection to a player that would take the host's role over.
  int connect = 1000;
  // After the host left, for the players to come back to the new host.
  int rejoin = 5000;
  // A player from whom no whole frame came for this long is cut off.
  int idle = 30000;
  // A player that sent its host nothing for this long sends a keep-alive.
  int keep_alive = 10000;
  // A player that has not taken what the host sent it for this long is
  // cut off.
  int lag = 10000;
};

// Limits the host keeps, whatever its peers send. Players are fewer still
// when the network may hold fewer connections (its share of the process's
// open descriptors).
inline constexpr size_t kMaxSessionPlayers = 1024;
inline constexpr size_t kMaxPendingConnections = 32;
inline constexpr size_t kMaxPendingPerAddress = 8;
// Bytes and messages that may wait in the inbound queue; past them the
// connections they come on are not read until the game takes some in. They
// also bound what one take-in of the game's has to go through.
inline constexpr size_t kMaxInboundBytes = size_t{4} << 20;
inline constexpr size_t kMaxInboundMessages = 20000;
inline constexpr size_t kInboundHardFactor = 8;
// A player whose guaranteed message the host relays to a player that then
// has this many bytes unsent is not read until that player has taken all
// but kRelayResumeBytes: a flood at another player slows its sender down
// instead of filling the addressee's queue until it is cut off.
inline constexpr size_t kRelayHoldBytes = size_t{1} << 20;
inline constexpr size_t kRelayResumeBytes = size_t{256} << 10;
// The port the sessions use when the address names none.
inline constexpr uint16_t kDefaultSessionPort = 47624;

class CSessionPeer final : public platform::NetworkHandler {
 public:
  // `cancelled` ends the waits of a search, a join or a player's creation
  // early (they fail).
  explicit CSessionPeer(const RGuid& application, RSessionTimes times = {},
                        platform::CancelCheck cancelled = {});
  ~CSessionPeer() override;
  CSessionPeer(const CSessionPeer&) = delete;
  CSessionPeer& operator=(const CSessionPeer&) = delete;

  // Asks `to` (one host, or the broadcast address) for sessions of the
  // application, asking again every so often, until `wait_ms` passed or,
  // for one host, it answered. Full sessions are left out.
  static std::vector<RFoundSession> Search(const RGuid& application, platform::NetAddress to,
                                           int wait_ms,
                                           const platform::CancelCheck& cancelled = {});

  // Opens a new session hosted here, with its listener and its answers to
  // searches at `local`; max_players 0 is no limit.
  bool Create(platform::NetAddress local, std::string_view name, int32_t max_players, bool migrate);
  // Opens a found session: connects and is let in by its host.
  bool Join(const RFoundSession& session);
  // Creates this computer's player in the open session; false when the host
  // refused it (the session stays open for the caller to leave).
  bool CreateLocalPlayer(std::string_view name);
  // Leaves the session, telling the others, and ends the network.
  void Leave();

  // Sends a message's bytes from the local player to player `to` (0: every
  // other player); false without a session or player, for a player not in
  // the session, or when the connection cannot take it. A host's message
  // to every player is sent: a player that cannot take it misses it, or is
  // cut off when it is guaranteed.
  bool Send(int32_t to, std::span<const uint8_t> message, bool guaranteed);
  // Moves the messages that arrived, in arrival order, to the end of `into`
  // (an empty batch is swapped with the waiting one, memory and all).
  void TakeInbound(RInboundBatch& into);
  // Waits up to `ms` for a message to arrive (or the session to be lost);
  // whether one is there.
  bool WaitForInbound(int ms);

  // The players in the order they joined, the local one among them.
  std::vector<RSessionPlayer> Players() const;
  int32_t LocalId() const;
  int32_t HostId() const;
  bool IsHost() const;
  // The session ended without this computer leaving it.
  bool Lost() const;
  // The port of the session's listener (the one searches reach).
  uint16_t SessionPort() const;

  // The network thread's calls.
  void OnAccepted(platform::LinkId listener, platform::LinkId connection) override;
  void OnFrame(platform::LinkId connection, std::span<const uint8_t> frame) override;
  void OnDatagram(platform::LinkId socket, platform::NetAddress from,
                  std::span<const uint8_t> data) override;
  void OnClosed(platform::LinkId connection) override;
  void OnArrivalsDone() override;
  void OnTick(int64_t now_ms) override;

 private:
  enum class Role { kNone, kHost, kClient, kRejoining };
  struct Player {
    RSessionPlayer info;
    platform::LinkId link = platform::kNoLink;  // the host's connection to it
    int64_t rejoin_by = 0;                      // waiting for it after a takeover
    int64_t heard = 0;                          // its last whole frame came then
  };
  // A connection that is not a player yet.
  struct Pending {
    int64_t deadline = 0;
    uint32_t address = 0;                // where it comes from
    bool joined = false;                 // its join was answered
    std::optional<RRejoinFrame> rejoin;  // kept until this computer is the host
  };
  using Lock = std::unique_lock<std::mutex>;

  Player* FindPlayer(int32_t id);
  Player* PlayerOnLink(platform::LinkId link);
  bool Waiting(Lock& lock, const std::function<bool()>& done);
  bool Cancelled() const;
  void CutOffIdleAndLagging(int64_t now_ms);
  void ClientFrame(Lock& lock, FrameKind kind, std::span<const uint8_t> frame);
  void HostFrame(int32_t from, FrameKind kind, std::span<const uint8_t> frame);
  void PendingFrame(platform::LinkId link, Pending& pending, FrameKind kind,
                    std::span<const uint8_t> frame);
  void AdmitPlayer(platform::LinkId link, const RCreatePlayerFrame& request);
  bool Rejoin(platform::LinkId link, const RRejoinFrame& rejoin);
  void Refuse(platform::LinkId link, RefuseReason reason);
  void Relay(int32_t from, int32_t to, std::span<const uint8_t> message, bool guaranteed);
  void RemovePlayer(int32_t id);
  void Broadcast(std::span<const uint8_t> body, int32_t except);
  void PushInbound(int32_t from, std::span<const uint8_t> message, platform::LinkId source);
  void Hold(platform::LinkId sender, platform::LinkId addressee);
  void ReleaseHolds();
  bool Unread(platform::LinkId link) const;
  void Resume(platform::LinkId link);
  void HostLost(Lock& lock);
  void TryNextHost(Lock& lock);
  void BecomeHost();
  void EndLost();

  const RGuid application_;
  const RSessionTimes times_;
  const platform::CancelCheck cancelled_;
  std::unique_ptr<platform::NetworkPeers> peers_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Role role_ = Role::kNone;
  bool started_ = false;
  // Read without the lock, so a game that asks every step (or in a loop)
  // does not keep the network thread from the lock while nothing happens.
  std::atomic<bool> lost_{false};
  std::atomic<size_t> inbound_count_{0};
  bool refused_ = false;
  bool session_known_ = false;  // a client's join was answered
  RGuid session_{};
  RGuid secret_{};  // the local player's, for rejoining a new host
  std::string name_;
  std::string creating_name_;  // of the local player while the host creates it
  uint32_t flags_ = 0;
  int32_t max_players_ = 0;
  uint16_t port_ = 0;
  uint32_t public_host_ = platform::kAnyHost;
  int32_t local_id_ = 0;
  int32_t host_id_ = 0;
  int32_t max_seen_id_ = 0;
  size_t player_limit_ = kMaxSessionPlayers;
  int64_t last_sent_ = 0;  // a client's last frame to its host
  std::vector<Player> players_;
  std::map<platform::LinkId, Pending> pending_;
  platform::LinkId listener_ = platform::kNoLink;
  platform::LinkId datagram_ = platform::kNoLink;
  platform::LinkId takeover_ = platform::kNoLink;
  platform::LinkId host_link_ = platform::kNoLink;
  int64_t rejoin_by_ = 0;
  int64_t next_bind_ = 0;
  std::vector<int32_t> candidates_;
  size_t next_candidate_ = 0;
  RInboundBatch inbound_;
  std::vector<platform::LinkId> paused_;  // not read until the game takes messages in
  // Senders not read while what the host relayed from them waits on the
  // addressee's connection.
  struct Held {
    platform::LinkId sender;
    platform::LinkId addressee;
  };
  std::vector<Held> held_;
  std::atomic<bool> holding_{false};  // held_ is not empty
  std::atomic<bool> arrived_{false};  // the game's thread is to be told
};

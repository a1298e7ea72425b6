// The session peer: the host's admissions and relays, a client's join, and
// the takeover of the host's role.
#include "media/DPlay_Connect.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

namespace dplay_connect {
namespace {

using platform::kNoLink;
using platform::LinkId;
using platform::NetAddress;
using SteadyClock = std::chrono::steady_clock;

// How long Leave lets the peers take to stop, so that the bye frames it has just queued can still
// go out.
constexpr int kFlushMilliseconds = 500;
// A search datagram may be lost, so the request is repeated: a wait of 1000 ms sends at about 0,
// 250, 500 and 750 ms.
constexpr int kSearchRepeatMilliseconds = 250;
// The least time between two tries of OnTick to listen on the session's port after a takeover.
constexpr int64_t kRebindMilliseconds = 1000;
// Waits are cut into slices this long, so a cancellation is seen soon.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// 16 bytes from the system's source of randomness; nothing when it fails.
std::optional<RGuid> RandomGuid() {
  // Both making the random_device and drawing from it can throw. The callers then give up, rather
  // than go on with an id or secret that could be guessed.
  try {
    std::random_device source;
    RGuid g;
    // Four draws of 32 bits fill the 16 bytes; memcpy is used because the byte array need not be
    // aligned for a uint32_t.
    for (size_t i = 0; i < g.size(); i += 4) {
      const uint32_t v = source();
      std::memcpy(g.data() + i, &v, 4);
    }
    return g;
  } catch (...) {
    return std::nullopt;
  }
}

// As many players as the network's connections allow, with room for the
// connections that are not players yet (the host itself needs none).
size_t PlayerLimit(size_t connections) {
  // The added 1 is the host. With 64 connections and a pending limit of 8 this gives 57 players.
  // The comparison also keeps the unsigned subtraction from wrapping when there are few
  // connections; then the host is alone.
  const size_t players =
      connections > kMaxPendingConnections ? connections - kMaxPendingConnections + 1 : 1;
  return std::min(players, kMaxSessionPlayers);
}

// The limit is in bytes, not characters. A shorter name is copied whole, and an empty one stays
// empty.
std::string Cut(std::string_view name) {
  return std::string(name.substr(0, std::min(name.size(), kMaxNameBytes)));
}

// Collects the answers to one search.
class SearchHandler final : public platform::NetworkHandler {
 public:
  SearchHandler(const RGuid& application, uint32_t nonce)
      : application_(application), nonce_(nonce) {}
  void OnAccepted(LinkId, LinkId) override {}
  void OnFrame(LinkId, std::span<const uint8_t>) override {}
  void OnClosed(LinkId) override {}
  void OnTick(int64_t) override {}
  // Called while Search waits. A reply counts when it names the same application and echoes this
  // search's nonce, so answers to another search are dropped.
  void OnDatagram(LinkId, NetAddress from, std::span<const uint8_t> data) override {
    REnumReply reply;
    if (!ParseDatagram(data, reply) || reply.application != application_ || reply.nonce != nonce_)
      return;
    // A max_players of 0 means no limit, so such a session is not treated as full. With a limit of
    // 4, a session of 3 is kept and one of 4 is left out.
    if (reply.max_players > 0 && reply.players >= reply.max_players) return;  // full
    std::lock_guard<std::mutex> lock(mutex);
    // The request is sent repeatedly, so one host may answer several times; its first answer is
    // kept.
    for (const RFoundSession& s : found)
      if (s.instance == reply.session) return;
    if (found.size() >= 1000) return;
    // The address is where the datagram came from, but the port is the one named in the reply,
    // since that is where the host listens for connections.
    found.push_back({reply.session, std::move(reply.name), NetAddress{from.host, reply.port}});
    changed.notify_all();
  }

  // Guards found while the network is running. Search reads the list without it once the peers
  // have been stopped.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<RFoundSession> found;

 private:
  const RGuid application_;
  const uint32_t nonce_;
};

}  // namespace
}  // namespace dplay_connect

using dplay_connect::Cut;
using platform::kNoLink;
using platform::LinkId;
using platform::NetAddress;

CSessionPeer::CSessionPeer(const RGuid& application, RSessionTimes times,
                           platform::CancelCheck cancelled)
    : application_(application), times_(times), cancelled_(std::move(cancelled)) {}

// Leave stops the network first, so no handler call can reach an object whose members are being
// destroyed.
CSessionPeer::~CSessionPeer() { Leave(); }

// Uses peers and a handler of its own, so it needs no session and disturbs none. A broadcast
// search runs for the whole wait, as more hosts may answer; a search of one address ends with its
// first answer.
std::vector<RFoundSession> CSessionPeer::Search(const RGuid& application, NetAddress to,
                                                int wait_ms,
                                                const platform::CancelCheck& cancelled) {
  const uint32_t nonce = std::random_device()();
  dplay_connect::SearchHandler handler(application, nonce);
  // Declared after the handler and so destroyed before it, which matters for the early returns:
  // the peers hold a reference to the handler.
  std::unique_ptr<platform::NetworkPeers> peers = platform::MakeNetworkPeers();
  if (!peers) return {};
  const bool broadcast = to.host == platform::kBroadcastHost;
  const LinkId socket = peers->OpenDatagram({platform::kAnyHost, 0}, broadcast);
  if (socket == kNoLink || !peers->Start(handler)) return {};
  // Encoded once with one nonce, so a late reply to an earlier request is still accepted after a
  // repeat.
  const std::vector<uint8_t> request = EncodeDatagram(REnumRequest{application, nonce});
  using dplay_connect::SteadyClock;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(wait_ms);
  {
    // The lock is given up during wait_until, which is when OnDatagram can add a session.
    std::unique_lock<std::mutex> lock(handler.mutex);
    auto answered = [&] { return !broadcast && !handler.found.empty(); };
    auto next_request = SteadyClock::now();
    while (!answered() && SteadyClock::now() < deadline && !(cancelled && cancelled())) {
      if (SteadyClock::now() >= next_request) {
        peers->SendDatagram(socket, to, request);
        next_request = SteadyClock::now() +
                       std::chrono::milliseconds(dplay_connect::kSearchRepeatMilliseconds);
      }
      // Sleeps until the nearest of the deadline, the next request and one slice. With 200 ms to
      // the next request it still wakes after 50 ms to ask about cancellation.
      handler.changed.wait_until(
          lock, std::min({deadline, next_request, SteadyClock::now() + dplay_connect::kWaitSlice}),
          answered);
    }
  }
  // The handler and its list are locals, so the network must be stopped before the list is moved
  // out without the lock.
  peers->Stop(0);
  return std::move(handler.found);
}

// Fails without touching anything when the object already has peers. Any later failure goes
// through Leave, which undoes what was opened, so the object can be used again. The host's own
// player is not made here but by CreateLocalPlayer.
bool CSessionPeer::Create(NetAddress local, std::string_view name, int32_t max_players,
                          bool migrate) {
  Lock lock(mutex_);
  if (started_ || peers_) return false;
  peers_ = platform::MakeNetworkPeers();
  bool ok = peers_ != nullptr;
  if (ok) listener_ = peers_->Listen(local);
  if (ok && listener_ != kNoLink) {
    // A listener on any free port gives the search socket that port too.
    port_ = peers_->LocalAddress(listener_).port;
    datagram_ = peers_->OpenDatagram({local.host, port_}, false);
  }
  // The session id is told to whoever searches or joins. The secret stays here; other players get
  // just the check computed from it.
  const std::optional<RGuid> session = dplay_connect::RandomGuid();
  const std::optional<RGuid> secret = dplay_connect::RandomGuid();
  ok = ok && listener_ != kNoLink && datagram_ != kNoLink && session && secret;
  if (ok) {
    // The role and the session's data are in place before Start, because handler calls may begin
    // at once and read them.
    session_ = *session;
    secret_ = *secret;
    player_limit_ = dplay_connect::PlayerLimit(peers_->ConnectionLimit());
    name_ = Cut(name);
    flags_ = migrate ? kSessionMigrateHost : 0;
    // Zero stands for no limit set by the game, and a negative number is stored as zero;
    // player_limit_ still applies.
    max_players_ = max_players > 0 ? max_players : 0;
    public_host_ = local.host;
    role_ = Role::kHost;
    ok = peers_->Start(*this);
  }
  started_ = ok;
  // Leave takes this lock itself and waits for the network thread, which may need the lock to
  // finish.
  lock.unlock();
  if (!ok) Leave();
  return ok;
}

// Connects, sends the join frame and waits for the host's session frame or a refusal. Success
// makes this a client without a player; CreateLocalPlayer must follow before Send works.
bool CSessionPeer::Join(const RFoundSession& session) {
  Lock lock(mutex_);
  if (started_ || peers_) return false;
  peers_ = platform::MakeNetworkPeers();
  if (!peers_ || !peers_->Start(*this)) {
    lock.unlock();
    Leave();
    return false;
  }
  started_ = true;
  role_ = Role::kClient;
  session_ = session.instance;
  port_ = session.host.port;
  // Kept for a takeover: a session joined over loopback is later served on loopback alone, any
  // other on all addresses.
  public_host_ =
      platform::IsLoopbackHost(session.host.host) ? platform::kLoopbackHost : platform::kAnyHost;
  // Connect can take as long as times_.handshake, and handler calls need the lock meanwhile.
  lock.unlock();
  const LinkId link = peers_->Connect(session.host, times_.handshake, cancelled_);
  lock.lock();
  bool ok = link != kNoLink;
  if (ok) {
    // Set before the join frame goes out, since OnFrame recognises the host's answer by this link.
    host_link_ = link;
    last_sent_ = peers_->NowMilliseconds();
    ok = peers_->SendFrame(link, EncodeFrame(RJoinFrame{application_, session_, kProtocolVersion}));
  }
  // The wait also ends on a refusal, so session_known_ is tested once more; a timeout or a
  // cancellation makes Waiting itself return false.
  ok = ok && Waiting(lock, [&] { return session_known_ || refused_; }) && session_known_;
  lock.unlock();
  if (!ok) Leave();
  return ok;
}

// The host numbers its own player directly; a client asks the host and waits for the id. There is
// one local player at a time, so a second call fails while local_id_ is set.
bool CSessionPeer::CreateLocalPlayer(std::string_view name) {
  Lock lock(mutex_);
  if (local_id_ != 0) return false;
  if (role_ == Role::kHost) {
    // Ids go up from max_seen_id_ and are not reused: from 0 the host's player becomes 1 and the
    // first one admitted 2.
    local_id_ = host_id_ = ++max_seen_id_;
    players_.push_back(Player{RSessionPlayer{local_id_, 0, 0, Cut(name), RejoinCheck(secret_)}});
    return true;
  }
  if (role_ != Role::kClient || !session_known_) return false;
  uint16_t port = 0;
  if ((flags_ & kSessionMigrateHost) && takeover_ == kNoLink) {
    // Where the others reach this player should it take the host's role over.
    takeover_ = peers_->Listen({peers_->LocalAddress(host_link_).host, 0});
    if (takeover_ != kNoLink) port = peers_->LocalAddress(takeover_).port;
  }
  // Clears an earlier refusal, which would otherwise end the wait below before the host has
  // answered.
  refused_ = false;
  // The host's answer carries the id and the secret but no name, so ClientFrame takes the name
  // from here for the player's own entry.
  creating_name_ = Cut(name);
  last_sent_ = peers_->NowMilliseconds();
  if (!peers_->SendFrame(host_link_, EncodeFrame(RCreatePlayerFrame{creating_name_, port})))
    return false;
  // The result is not needed: local_id_ is set exactly when the host has let the player in,
  // whatever ended the wait.
  Waiting(lock, [&] { return local_id_ != 0 || refused_; });
  return local_id_ != 0;
}

// Says goodbye, stops the network and then resets the state, in that order. It may be called at
// any stage, also after a failed start or a second time, and leaves the object ready for another
// Create or Join.
void CSessionPeer::Leave() {
  {
    Lock lock(mutex_);
    if (started_ && peers_) {
      const std::vector<uint8_t> bye = EncodeByeFrame();
      if (role_ == Role::kHost)
        Broadcast(bye, local_id_);
      else if (role_ == Role::kClient && host_link_ != kNoLink)
        peers_->SendFrame(host_link_, bye);
    }
    // With no role, handler calls that still come do nothing of weight, and a TryNextHost
    // returning from Connect drops its link. The lock must be free before Stop, as those calls
    // take it.
    role_ = Role::kNone;
    started_ = false;
  }
  // The network thread ends before the state it reads goes. After a quit
  // the peers are not waited for.
  if (peers_) peers_->Stop(Cancelled() ? 0 : dplay_connect::kFlushMilliseconds);
  // From here on no handler call can come, so the fields are reset without the lock.
  peers_.reset();
  lost_ = false;
  refused_ = session_known_ = false;
  local_id_ = host_id_ = max_seen_id_ = 0;
  secret_ = {};
  player_limit_ = kMaxSessionPlayers;
  last_sent_ = 0;
  flags_ = 0;
  max_players_ = 0;
  port_ = 0;
  players_.clear();
  pending_.clear();
  listener_ = datagram_ = takeover_ = host_link_ = kNoLink;
  candidates_.clear();
  next_candidate_ = 0;
  inbound_.clear();
  inbound_count_ = 0;
  paused_.clear();
  held_.clear();
  holding_ = false;
}

bool CSessionPeer::Send(int32_t to, std::span<const uint8_t> message, bool guaranteed) {
  Lock lock(mutex_);
  // During a takeover the role is kRejoining, so sending fails until a new host has answered or
  // this computer has become the host.
  if (local_id_ == 0 || (role_ != Role::kHost && role_ != Role::kClient)) return false;
  // Zero addresses every player but the sender; any other number must be the id of a listed
  // player.
  if (to < 0 || (to != 0 && FindPlayer(to) == nullptr)) return false;
  if (role_ == Role::kHost) {
    // A message to one other player fails when it has no room, and the game
    // may send it again; one to every player goes as those the host relays,
    // so that a player that cannot take it never holds up the others.
    const Player* q = to == 0 || to == local_id_ ? nullptr : FindPlayer(to);
    // Relay also covers a message to the host's own player, which goes straight to the inbound
    // queue.
    if (q == nullptr) {
      Relay(local_id_, to, message, guaranteed);
      return true;
    }
    // A player not yet back after a takeover has no link: its message is dropped and the call
    // still reports success, much as Relay passes over such players.
    return q->link == kNoLink || peers_->SendFrame(q->link, EncodeDeliverHead(local_id_), message);
  }
  // Stays on this computer. With no link as its source, it pauses no connection when the queue is
  // full.
  if (to == local_id_) {
    PushInbound(local_id_, message, kNoLink);
    return true;
  }
  // Game data shows the host that this player is there, so the next keep-alive is put off.
  last_sent_ = peers_->NowMilliseconds();
  const auto head = EncodeDataHead(to, guaranteed);
  return peers_->SendFrame(host_link_, head, message);
}

void CSessionPeer::TakeInbound(RInboundBatch& into) {
  // inbound_count_ mirrors the queue's size, so a game that polls often takes no lock when nothing
  // has come.
  if (inbound_count_.load() == 0) return;
  Lock lock(mutex_);
  // An empty batch is swapped with the queue, which moves no single message; otherwise the new
  // ones are appended behind those the caller still has, keeping their order.
  if (into.empty()) {
    into.clear();
    std::swap(into, inbound_);
  } else {
    into.Append(inbound_);
    inbound_.clear();
  }
  inbound_count_ = 0;
  std::vector<LinkId> paused;
  // The list must be emptied before Unread is asked, or every link would still count as paused. A
  // link that is also held for a slow addressee stays unread until ReleaseHolds.
  paused.swap(paused_);
  for (LinkId link : paused)
    if (!Unread(link)) Resume(link);
}

bool CSessionPeer::WaitForInbound(int ms) {
  if (inbound_count_.load() != 0) return true;
  Lock lock(mutex_);
  // The loss of the session ends the wait early too; the result is then true only if messages are
  // still queued.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    return !inbound_.empty() || lost_;
  }) && !inbound_.empty();
}

std::vector<RSessionPlayer> CSessionPeer::Players() const {
  Lock lock(mutex_);
  std::vector<RSessionPlayer> list;
  list.reserve(players_.size());
  for (const Player& p : players_) list.push_back(p.info);
  return list;
}

int32_t CSessionPeer::LocalId() const {
  Lock lock(mutex_);
  return local_id_;
}

int32_t CSessionPeer::HostId() const {
  Lock lock(mutex_);
  return host_id_;
}

bool CSessionPeer::IsHost() const {
  Lock lock(mutex_);
  return role_ == Role::kHost;
}

bool CSessionPeer::Lost() const { return lost_.load(); }

uint16_t CSessionPeer::SessionPort() const {
  Lock lock(mutex_);
  return port_;
}

// --- The network thread ------------------------------------------------------

void CSessionPeer::OnAccepted(LinkId listener, LinkId connection) {
  // A new connection starts as pending and must become a player before its deadline, or OnTick
  // closes it.
  Lock lock(mutex_);
  const bool ours = (listener == listener_ && role_ == Role::kHost) || listener == takeover_;
  // Connections that are not players yet are few, and fewer from any one
  // address, so one peer cannot keep everyone else out.
  const uint32_t address = peers_->PeerAddress(connection).host;
  const size_t from_there =
      size_t(std::count_if(pending_.begin(), pending_.end(),
                           [&](const auto& p) { return p.second.address == address; }));
  if (!ours || pending_.size() >= kMaxPendingConnections || from_there >= kMaxPendingPerAddress) {
    peers_->Close(connection);
    return;
  }
  // A connection to the takeover listener may come before this computer
  // knows the host has gone.
  const int wait = listener == takeover_ ? times_.rejoin : times_.handshake;
  Pending& pending = pending_[connection];
  pending.deadline = peers_->NowMilliseconds() + wait;
  pending.address = address;
}

// Sorts frames by the link they came on: from the host, from a player, or from a connection that
// is not a player yet. Frames of unknown kind or from other links are dropped.
void CSessionPeer::OnFrame(LinkId connection, std::span<const uint8_t> frame) {
  FrameKind kind;
  if (!FrameKindOf(frame, kind)) return;
  Lock lock(mutex_);
  if (role_ == Role::kNone) return;
  if (connection == host_link_ && role_ != Role::kHost) {
    ClientFrame(lock, kind, frame);
  } else if (Player* p = role_ == Role::kHost ? PlayerOnLink(connection) : nullptr) {
    // Any frame of a known kind counts as a sign of life, even if its contents are then rejected.
    p->heard = peers_->NowMilliseconds();
    // The id is passed, not the pointer, because handling the frame may remove players and move
    // the entries of players_.
    HostFrame(p->info.id, kind, frame);
  } else if (auto it = pending_.find(connection); it != pending_.end()) {
    PendingFrame(connection, it->second, kind, frame);
  }
}

void CSessionPeer::OnArrivalsDone() {
  // An atomic flag, so a round without holds skips the lock.
  if (holding_.load()) {
    Lock lock(mutex_);
    ReleaseHolds();
  }
  // The game's thread is woken once per round, and once the lock is free, or
  // it would wake only to wait for the lock.
  if (arrived_.exchange(false)) changed_.notify_all();
}

void CSessionPeer::OnDatagram(LinkId socket, NetAddress from, std::span<const uint8_t> data) {
  REnumRequest request;
  if (!ParseDatagram(data, request) || request.application != application_) return;
  Lock lock(mutex_);
  // Only the host answers searches; it returns the request's nonce so that the searcher can match
  // the reply.
  if (socket != datagram_ || role_ != Role::kHost) return;
  REnumReply reply{
      application_, request.nonce, session_, port_, flags_, max_players_, int32_t(players_.size()),
      name_};
  peers_->SendDatagram(socket, from, EncodeDatagram(reply));
}

void CSessionPeer::OnClosed(LinkId connection) {
  Lock lock(mutex_);
  if (connection == host_link_ && role_ != Role::kHost && role_ != Role::kNone) {
    // Cleared first, so that HostLost does not close a link that is already gone.
    host_link_ = kNoLink;
    if (local_id_ == 0) {
      // Still being let in: the join or the player's creation failed.
      refused_ = true;
      changed_.notify_all();
      return;
    }
    HostLost(lock);
    return;
  }
  if (role_ == Role::kHost) {
    if (Player* p = PlayerOnLink(connection)) {
      // Cleared so that RemovePlayer does not close the link a second time.
      p->link = kNoLink;
      RemovePlayer(p->info.id);
      return;
    }
  }
  pending_.erase(connection);
}

// Handles everything that depends on time: late pending connections, players missing after a
// takeover, idle or lagging ones, the session's port, an unanswered rejoin and a client's
// keep-alive.
void CSessionPeer::OnTick(int64_t now_ms) {
  Lock lock(mutex_);
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (now_ms >= it->second.deadline) {
      peers_->Close(it->first);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  if (role_ == Role::kHost) {
    // The ids are collected first, since RemovePlayer changes the vector being walked.
    std::vector<int32_t> gone;
    for (const Player& p : players_)
      if (p.rejoin_by != 0 && p.link == kNoLink && now_ms >= p.rejoin_by) gone.push_back(p.info.id);
    for (int32_t id : gone) RemovePlayer(id);
    CutOffIdleAndLagging(now_ms);
    if (listener_ == kNoLink && port_ != 0 && now_ms >= next_bind_) {
      // A new host serves the session's port once its old host let it go.
      next_bind_ = now_ms + dplay_connect::kRebindMilliseconds;
      listener_ = peers_->Listen({public_host_, port_});
    }
    if (listener_ != kNoLink && datagram_ == kNoLink)
      datagram_ = peers_->OpenDatagram({public_host_, port_}, false);
  } else if (role_ == Role::kRejoining && now_ms >= rejoin_by_) {
    // This candidate took the connection but did not say in time that it is the host, so the next
    // one is tried.
    peers_->Close(host_link_);
    host_link_ = kNoLink;
    TryNextHost(lock);
  } else if (role_ == Role::kClient && local_id_ != 0 && host_link_ != kNoLink &&
             now_ms - last_sent_ >= times_.keep_alive) {
    // So that the host knows this player is there while its game says nothing.
    last_sent_ = now_ms;
    peers_->SendFrame(host_link_, EncodeKeepAliveFrame());
  }
}

void CSessionPeer::CutOffIdleAndLagging(int64_t now_ms) {
  std::vector<int32_t> gone;
  // Players that do not take what is sent to them: the others never wait.
  for (LinkId link : peers_->Lagging(times_.lag))
    if (const Player* p = PlayerOnLink(link)) gone.push_back(p->info.id);
  // Players from whom no whole frame came for long (half a frame, or nothing,
  // not even a keep-alive), while they were read.
  for (const Player& p : players_)
    if (p.link != kNoLink && now_ms - p.heard >= times_.idle && !Unread(p.link))
      gone.push_back(p.info.id);
  // A player may be listed twice, as lagging and as idle; the second RemovePlayer finds no entry
  // and does nothing.
  for (int32_t id : gone) RemovePlayer(id);
}

// --- Helpers (the lock held) -----------------------------------------------

CSessionPeer::Player* CSessionPeer::FindPlayer(int32_t id) {
  // The pointer holds only until players_ next grows or shrinks.
  for (Player& p : players_)
    if (p.info.id == id) return &p;
  return nullptr;
}

CSessionPeer::Player* CSessionPeer::PlayerOnLink(LinkId link) {
  // The local player and those not yet back have no link, so without this test kNoLink would match
  // one of them.
  if (link == kNoLink) return nullptr;
  for (Player& p : players_)
    if (p.link == link) return &p;
  return nullptr;
}

// Gives up the lock while it sleeps, so handler calls can make the condition true. The condition
// is tested before the deadline, so an answer that came at the last moment still counts.
bool CSessionPeer::Waiting(Lock& lock, const std::function<bool()>& done) {
  using dplay_connect::SteadyClock;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(times_.handshake);
  while (!done()) {
    if (SteadyClock::now() >= deadline || Cancelled()) return false;
    changed_.wait_until(lock, std::min(deadline, SteadyClock::now() + dplay_connect::kWaitSlice));
  }
  return true;
}

bool CSessionPeer::Cancelled() const { return cancelled_ && cancelled_(); }

void CSessionPeer::ClientFrame(Lock& lock, FrameKind kind, std::span<const uint8_t> frame) {
  switch (kind) {
    case FrameKind::kSession: {
      RSessionFrame f;
      // The first session frame for the session asked for is taken; later ones are ignored.
      if (session_known_ || !ParseFrame(frame, f) || f.session != session_) return;
      name_ = std::move(f.name);
      flags_ = f.flags;
      max_players_ = f.max_players;
      session_known_ = true;
      changed_.notify_all();
      return;
    }
    case FrameKind::kRefuse: {
      RRefuseFrame f;
      if (!ParseFrame(frame, f)) return;
      // The candidate will not take this player back, so the search for the new host goes on with
      // the next.
      if (role_ == Role::kRejoining) {
        peers_->Close(host_link_);
        host_link_ = kNoLink;
        TryNextHost(lock);
        return;
      }
      if (local_id_ == 0) {
        refused_ = true;
        changed_.notify_all();
      }
      return;
    }
    case FrameKind::kPlayerJoined: {
      RSessionPlayer f;
      if (!ParseFrame(frame, f) || FindPlayer(f.id) != nullptr ||
          players_.size() >= kMaxSessionPlayers)
        return;
      // Followed on clients too, so that one that becomes host goes on numbering: after seeing 1,
      // 2 and 5 it gives out 6.
      max_seen_id_ = std::max(max_seen_id_, f.id);
      players_.push_back(Player{std::move(f)});
      return;
    }
    case FrameKind::kPlayerCreated: {
      RPlayerCreatedFrame f;
      if (local_id_ != 0 || !session_known_ || !ParseFrame(frame, f) || FindPlayer(f.id) != nullptr)
        return;
      local_id_ = f.id;
      host_id_ = f.host_id;
      // Needed to prove to a new host, in the rejoin frame, that this is the same player.
      secret_ = f.secret;
      max_seen_id_ = std::max(max_seen_id_, f.id);
      // The host has already sent the earlier players, so appending keeps the list in join order,
      // the same as elsewhere. The choice of a new host relies on that.
      players_.push_back(Player{RSessionPlayer{f.id, 0, 0, creating_name_, RejoinCheck(secret_)}});
      changed_.notify_all();
      return;
    }
    case FrameKind::kPlayerLeft: {
      RPlayerLeftFrame f;
      // On a client this just takes the entry off the list; the local player's own entry is kept.
      if (ParseFrame(frame, f) && f.id != local_id_) RemovePlayer(f.id);
      return;
    }
    case FrameKind::kDeliver: {
      RDeliverFrame f;
      RMessageView view;
      // Parsed only to reject a malformed message; the raw bytes are queued. Naming the host's
      // link lets a full queue stop reading from it.
      if (local_id_ != 0 && ParseFrame(frame, f) && ParseMessage(f.message, view))
        PushInbound(f.from, f.message, host_link_);
      return;
    }
    case FrameKind::kBye:
      if (ParseByeFrame(frame) && local_id_ != 0) HostLost(lock);
      return;
    case FrameKind::kHost: {
      RHostFrame f;
      // Completes a takeover: the candidate confirms that it is the host, and Send works again.
      if (role_ == Role::kRejoining && ParseFrame(frame, f) && f.host_id == host_id_) {
        role_ = Role::kClient;
        changed_.notify_all();
      }
      return;
    }
    default:
      return;  // not for a client
  }
}

// The sender's id comes from the link, not from the frame, so a player cannot send under another's
// id.
void CSessionPeer::HostFrame(int32_t from, FrameKind kind, std::span<const uint8_t> frame) {
  if (kind == FrameKind::kData) {
    RDataFrame f;
    RMessageView view;
    if (ParseFrame(frame, f) && ParseMessage(f.message, view))
      Relay(from, f.to, f.message, f.guaranteed);
  } else if (kind == FrameKind::kBye && ParseByeFrame(frame)) {
    RemovePlayer(from);
  }
  // A keep-alive only says the player is there, which its arrival did.
}

// Refuse, AdmitPlayer and Rejoin erase the pending entry, so the reference must not be used after
// them.
void CSessionPeer::PendingFrame(LinkId link, Pending& pending, FrameKind kind,
                                std::span<const uint8_t> frame) {
  switch (kind) {
    case FrameKind::kJoin: {
      if (role_ != Role::kHost || pending.joined) return;
      RJoinFrame f;
      // The first check that fails decides the reason: format or version, then the application,
      // then the session.
      if (!ParseFrame(frame, f) || f.version != kProtocolVersion) {
        Refuse(link, RefuseReason::kBadRequest);
      } else if (f.application != application_) {
        Refuse(link, RefuseReason::kWrongGame);
      } else if (f.session != session_) {
        Refuse(link, RefuseReason::kNoSession);
      } else {
        pending.joined = true;
        // The join is done; the connection gets a fresh period in which to ask for its player.
        pending.deadline = peers_->NowMilliseconds() + times_.handshake;
        peers_->SendFrame(link, EncodeFrame(RSessionFrame{session_, flags_, max_players_, name_}));
      }
      return;
    }
    case FrameKind::kCreatePlayer: {
      RCreatePlayerFrame f;
      if (role_ != Role::kHost || !pending.joined) return;
      if (!ParseFrame(frame, f))
        Refuse(link, RefuseReason::kBadRequest);
      else
        AdmitPlayer(link, f);
      return;
    }
    case FrameKind::kRejoin: {
      RRejoinFrame f;
      if (!ParseFrame(frame, f)) return;
      if (role_ != Role::kHost)
        pending.rejoin = f;  // answered once this computer is the host, if it becomes it
      else if (!Rejoin(link, f))
        Refuse(link, RefuseReason::kNoSession);
      return;
    }
    default:
      return;  // nothing else before a connection is a player
  }
}

void CSessionPeer::AdmitPlayer(LinkId link, const RCreatePlayerFrame& request) {
  // With a max_players_ of 4 the fifth player is refused, the host's own being counted. Nobody is
  // admitted before the host has its own player, as the answer must carry host_id_.
  if ((max_players_ > 0 && players_.size() >= size_t(max_players_)) ||
      players_.size() >= player_limit_ || local_id_ == 0) {
    Refuse(link, RefuseReason::kFull);
    return;
  }
  // Its own secret, sent to it alone; the others learn what it checks to.
  const std::optional<RGuid> secret = dplay_connect::RandomGuid();
  if (!secret) {
    Refuse(link, RefuseReason::kBadRequest);
    return;
  }
  pending_.erase(link);
  // The address is the one seen on the connection; the port is the takeover listener the player
  // named, 0 if it has none.
  Player p{RSessionPlayer{++max_seen_id_, peers_->PeerAddress(link).host, request.listen_port,
                          request.name, RejoinCheck(*secret)},
           link, 0, peers_->NowMilliseconds()};
  // The order matters. With players 1 and 2 present, the newcomer gets 1 and 2, then its own id 3;
  // player 2 is told of 3. It is listed last, so the broadcast does not send it its own arrival.
  for (const Player& q : players_) peers_->SendFrame(link, EncodeFrame(q.info));
  peers_->SendFrame(link, EncodeFrame(RPlayerCreatedFrame{p.info.id, host_id_, *secret}));
  Broadcast(EncodeFrame(p.info), local_id_);
  players_.push_back(std::move(p));
}

bool CSessionPeer::Rejoin(LinkId link, const RRejoinFrame& rejoin) {
  if (rejoin.session != session_ || rejoin.id == local_id_) return false;
  // Only the player itself knows the secret behind its check.
  Player* p = FindPlayer(rejoin.id);
  // A player that still has a link is refused as well, so a second connection cannot take its
  // place.
  if (p == nullptr || p->link != kNoLink || RejoinCheck(rejoin.secret) != p->info.check)
    return false;
  // The old entry is kept, with its id and its place in the order; clearing rejoin_by stops OnTick
  // from removing it.
  p->link = link;
  p->rejoin_by = 0;
  p->heard = peers_->NowMilliseconds();
  pending_.erase(link);
  peers_->SendFrame(link, EncodeFrame(RHostFrame{local_id_}));
  return true;
}

void CSessionPeer::Refuse(LinkId link, RefuseReason reason) {
  peers_->SendFrame(link, EncodeFrame(RRefuseFrame{reason}));
  peers_->Close(link);
  pending_.erase(link);
}

// Passes a message on from any player, the host's own included. To 0 it reaches everyone but the
// sender; to one id it reaches that player, even if that is the sender.
void CSessionPeer::Relay(int32_t from, int32_t to, std::span<const uint8_t> message,
                         bool guaranteed) {
  const Player* sender = FindPlayer(from);
  // The host's own messages have no source link, so neither a full queue nor a slow addressee
  // stops any reading for them.
  const LinkId source = sender ? sender->link : kNoLink;
  // One frame for every addressee, made when the first needs it.
  platform::SharedFrame frame;
  std::vector<int32_t> cut;
  auto deliver = [&](const Player& q) {
    if (q.info.id == local_id_) {
      PushInbound(from, message, source);
      return;
    }
    if (q.link == kNoLink) return;  // not back after a takeover yet
    if (!frame) frame = platform::MakeFrame(EncodeDeliverHead(from), message);
    if (!peers_->SendFrame(q.link, frame)) {
      // A player too far behind misses what is not guaranteed, and is cut
      // off rather than silently missing what is.
      if (guaranteed) cut.push_back(q.info.id);
    } else if (guaranteed && source != kNoLink && peers_->QueuedBytes(q.link) >= kRelayHoldBytes) {
      Hold(source, q.link);
    }
  };
  if (to == 0) {
    for (const Player& q : players_)
      if (q.info.id != from) deliver(q);
  } else if (const Player* q = FindPlayer(to)) {
    deliver(*q);
  }
  // Done after the delivery, because removing a player while deliver walks players_ would
  // invalidate the loop.
  for (int32_t id : cut) RemovePlayer(id);
}

void CSessionPeer::RemovePlayer(int32_t id) {
  auto it = std::find_if(players_.begin(), players_.end(),
                         [&](const Player& p) { return p.info.id == id; });
  if (it == players_.end() || id == local_id_) return;
  // Copied because erasing destroys the entry. The entry goes before the broadcast, which may
  // itself call RemovePlayer for others; each such call shortens the list, so this ends.
  const LinkId link = it->link;
  players_.erase(it);
  // A client only keeps its list up to date; closing links and telling the others is the host's
  // part.
  if (role_ != Role::kHost) return;
  if (link != kNoLink) peers_->Close(link);
  Broadcast(EncodeFrame(RPlayerLeftFrame{id}), local_id_);
}

void CSessionPeer::Broadcast(std::span<const uint8_t> body, int32_t except) {
  const platform::SharedFrame frame = platform::MakeFrame(body);
  std::vector<int32_t> cut;
  for (const Player& q : players_)
    if (q.info.id != except && q.link != kNoLink && !peers_->SendFrame(q.link, frame))
      cut.push_back(q.info.id);
  // A player that cannot take the session's news would see a wrong session.
  for (int32_t id : cut) RemovePlayer(id);
}

void CSessionPeer::PushInbound(int32_t from, std::span<const uint8_t> message, LinkId source) {
  // Past the limit the connection it came on is no longer read until the
  // game takes messages in: its sender is slowed down, nothing is lost. Only
  // what the last read of each connection brought can still come; beyond
  // kInboundHardFactor times the limit (never, unless many connections do
  // that at once or the game sends itself that much) messages are dropped.
  if (inbound_.size() >= kInboundHardFactor * kMaxInboundMessages ||
      inbound_.bytes() + message.size() > kInboundHardFactor * kMaxInboundBytes)
    return;
  inbound_.Add(from, message);
  inbound_count_ = inbound_.size();
  // The waiting game thread is not woken here but by OnArrivalsDone, once for all messages of the
  // round.
  arrived_ = true;
  if (source != kNoLink &&
      (inbound_.size() >= kMaxInboundMessages || inbound_.bytes() >= kMaxInboundBytes) &&
      std::find(paused_.begin(), paused_.end(), source) == paused_.end()) {
    peers_->SetReading(source, false);
    paused_.push_back(source);
  }
}

// Stops reading a sender while an addressee has too much queued. Each pair is kept once, and one
// sender may be held for several addressees.
void CSessionPeer::Hold(LinkId sender, LinkId addressee) {
  for (const Held& h : held_)
    if (h.sender == sender && h.addressee == addressee) return;
  if (!Unread(sender)) peers_->SetReading(sender, false);
  held_.push_back({sender, addressee});
  holding_ = true;
}

void CSessionPeer::ReleaseHolds() {
  std::vector<LinkId> released;
  for (auto it = held_.begin(); it != held_.end();) {
    // A hold also ends when either player has gone; otherwise it would keep the other from being
    // read for good.
    if (PlayerOnLink(it->sender) == nullptr || PlayerOnLink(it->addressee) == nullptr ||
        peers_->QueuedBytes(it->addressee) <= kRelayResumeBytes) {
      released.push_back(it->sender);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  holding_ = !held_.empty();
  // Asked after all ended holds are erased: a sender held for players 7 and 8 is not read again
  // when only 7 has caught up.
  for (LinkId link : released)
    if (!Unread(link)) Resume(link);
}

// A link goes unread for two independent reasons, the full inbound queue and a slow addressee;
// both must be gone before Resume.
bool CSessionPeer::Unread(LinkId link) const {
  return std::find(paused_.begin(), paused_.end(), link) != paused_.end() ||
         std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.sender == link; });
}

void CSessionPeer::Resume(LinkId link) {
  peers_->SetReading(link, true);
  // Not read meanwhile, so not silent.
  if (Player* p = PlayerOnLink(link)) p->heard = peers_->NowMilliseconds();
}

// Starts the takeover, or ends the session if it does not allow one. With host 1 gone and 2, 3 and
// 4 left, each tries 2 first: 2 finds itself and becomes host, while 3 and 4 connect to it.
void CSessionPeer::HostLost(Lock& lock) {
  if (host_link_ != kNoLink) peers_->Close(host_link_);
  host_link_ = kNoLink;
  if (role_ == Role::kRejoining) {
    TryNextHost(lock);
    return;
  }
  if (role_ != Role::kClient) return;
  // Without this flag the session cannot outlive its host.
  if (!(flags_ & kSessionMigrateHost)) {
    EndLost();
    return;
  }
  // Everyone left computes the same order: the players as they joined.
  const int32_t old_host = host_id_;
  players_.erase(std::remove_if(players_.begin(), players_.end(),
                                [&](const Player& p) { return p.info.id == old_host; }),
                 players_.end());
  candidates_.clear();
  for (const Player& p : players_) candidates_.push_back(p.info.id);
  next_candidate_ = 0;
  role_ = Role::kRejoining;
  TryNextHost(lock);
}

// Goes through the candidates until this computer's turn comes, a rejoin frame is sent, or none is
// left. The answer arrives later in ClientFrame; a refusal, a closed link or a timeout calls this
// again.
void CSessionPeer::TryNextHost(Lock& lock) {
  while (role_ == Role::kRejoining && next_candidate_ < candidates_.size()) {
    // Advanced before the attempt, so a later call goes on with the next candidate instead of
    // repeating this one.
    const int32_t id = candidates_[next_candidate_++];
    const Player* p = FindPlayer(id);
    if (p == nullptr) continue;
    if (id == local_id_) {
      BecomeHost();
      return;
    }
    // This player had no takeover listener to name, so it cannot be reached as a host.
    if (p->info.port == 0) continue;
    // Copied while the lock is held: p may point nowhere once other calls can change players_.
    const NetAddress to{p->info.address, p->info.port};
    // Not under the lock: the game's calls go on meanwhile.
    lock.unlock();
    const LinkId link = peers_->Connect(to, times_.connect, cancelled_);
    lock.lock();
    // Leave may have run during the connect; the new link then belongs to no session and is
    // closed.
    if (role_ != Role::kRejoining) {
      if (link != kNoLink) peers_->Close(link);
      return;
    }
    if (link == kNoLink) continue;
    host_link_ = link;
    // Set before the answer comes, because ClientFrame accepts a host frame only from the id
    // expected here.
    host_id_ = id;
    rejoin_by_ = last_sent_ = peers_->NowMilliseconds();
    rejoin_by_ += times_.handshake;
    if (peers_->SendFrame(link, EncodeFrame(RRejoinFrame{session_, secret_, local_id_}))) return;
    peers_->Close(link);
    host_link_ = kNoLink;
  }
  if (role_ == Role::kRejoining) EndLost();
}

// Turns a client into the host with the players, ids and session data it already has. The takeover
// listener stays open, so the others can return even while the session's port is still taken.
void CSessionPeer::BecomeHost() {
  role_ = Role::kHost;
  host_id_ = local_id_;
  host_link_ = kNoLink;
  player_limit_ = dplay_connect::PlayerLimit(peers_->ConnectionLimit());
  const int64_t now = peers_->NowMilliseconds();
  // The others stay listed without a link and have times_.rejoin to come back before OnTick
  // removes them.
  for (Player& p : players_) {
    if (p.info.id == local_id_) continue;
    p.link = kNoLink;
    p.rejoin_by = now + times_.rejoin;
  }
  listener_ = peers_->Listen({public_host_, port_});
  if (listener_ != kNoLink) datagram_ = peers_->OpenDatagram({public_host_, port_}, false);
  next_bind_ = now + dplay_connect::kRebindMilliseconds;
  // The players that came back before this computer knew it was the host.
  std::vector<std::pair<LinkId, RRejoinFrame>> early;
  // Copied out first, as Rejoin and Refuse erase from pending_ and would break the loop over it.
  for (const auto& [link, pending] : pending_)
    if (pending.rejoin) early.emplace_back(link, *pending.rejoin);
  for (const auto& [link, rejoin] : early)
    if (!Rejoin(link, rejoin)) Refuse(link, RefuseReason::kNoSession);
  changed_.notify_all();
}

// Ends the session but keeps the peers and the queued messages: the game can still take those in,
// and must call Leave before it creates or joins again.
void CSessionPeer::EndLost() {
  role_ = Role::kNone;
  lost_ = true;
  changed_.notify_all();
}

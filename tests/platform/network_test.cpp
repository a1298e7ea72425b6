// The sessions' network on 127.0.0.1: frames arrive whole and in order
// however the bytes are cut, lengths outside the framing cut the peer off,
// a peer that reads nothing cannot make sends pile up without bound, and
// closing or stopping sends what was queued first.
#include "platform/Platform_Network.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_socket_support.h"

namespace platform {
namespace {

using raw_socket::Eventually;
using raw_socket::Framed;
using raw_socket::RawPeer;

class RecordingHandler final : public NetworkHandler {
 public:
  void OnAccepted(LinkId, LinkId connection) override {
    std::lock_guard<std::mutex> lock(mutex_);
    accepted_.push_back(connection);
  }
  void OnFrame(LinkId, std::span<const uint8_t> frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.emplace_back(frame.begin(), frame.end());
  }
  void OnDatagram(LinkId, NetAddress, std::span<const uint8_t>) override {}
  void OnClosed(LinkId connection) override {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.push_back(connection);
  }
  void OnTick(int64_t) override {}
  void OnArrivalsDone() override { rounds_.fetch_add(1); }

  // The rounds the network thread went through so far.
  int64_t Rounds() const { return rounds_.load(); }
  std::vector<LinkId> Accepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
  }
  std::vector<std::vector<uint8_t>> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::vector<LinkId> Closed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

 private:
  std::mutex mutex_;
  std::vector<LinkId> accepted_;
  std::vector<std::vector<uint8_t>> frames_;
  std::vector<LinkId> closed_;
  std::atomic<int64_t> rounds_{0};
};

class NetworkTest : public testing::Test {
 protected:
  void SetUp() override {
    listener_ = peers_.Listen({kLoopbackHost, 0});
    ASSERT_NE(listener_, kNoLink);
    port_ = peers_.LocalAddress(listener_).port;
    ASSERT_TRUE(peers_.Start(handler_));
  }
  // A raw peer connected to the listener, and its link here.
  LinkId Accept(RawPeer& raw, int receive_buffer = 0) {
    const size_t before = handler_.Accepted().size();
    EXPECT_TRUE(raw.Connect(port_, INADDR_LOOPBACK, receive_buffer));
    EXPECT_TRUE(Eventually([&] { return handler_.Accepted().size() > before; }));
    return handler_.Accepted().empty() ? kNoLink : handler_.Accepted().back();
  }

  RecordingHandler handler_;  // outlives the network, whose thread calls it
  SocketPeers peers_;
  LinkId listener_ = kNoLink;
  uint16_t port_ = 0;
};

TEST_F(NetworkTest, FramesArriveWholeAndInOrderHoweverTheBytesAreCut) {
  RawPeer raw;
  Accept(raw);
  std::vector<uint8_t> stream;
  const std::vector<size_t> sizes{1, 300, NetworkPeers::kMaxFrame, 2};
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::vector<uint8_t> f = Framed(std::vector<uint8_t>(sizes[i], uint8_t('a' + i)));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  // The first part a byte at a time, the rest in one write.
  for (size_t i = 0; i < 40; ++i) ASSERT_TRUE(raw.SendRaw(std::span(&stream[i], 1)));
  ASSERT_TRUE(raw.SendRaw(std::span(stream).subspan(40)));
  ASSERT_TRUE(Eventually([&] { return handler_.Frames().size() == sizes.size(); }));
  const auto frames = handler_.Frames();
  for (size_t i = 0; i < sizes.size(); ++i)
    EXPECT_EQ(frames[i], std::vector<uint8_t>(sizes[i], uint8_t('a' + i))) << i;
  EXPECT_TRUE(handler_.Closed().empty());
}

TEST_F(NetworkTest, ALengthOutsideTheFramingCutsThePeerOff) {
  for (uint32_t length : {0u, uint32_t(NetworkPeers::kMaxFrame + 1), 0xFFFFFFFFu}) {
    RawPeer raw;
    const LinkId link = Accept(raw);
    const uint8_t head[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                             uint8_t(length >> 24)};
    ASSERT_TRUE(raw.SendRaw(head));
    EXPECT_TRUE(raw.Closed()) << length;
    EXPECT_TRUE(Eventually([&] {
      const auto closed = handler_.Closed();
      return !closed.empty() && closed.back() == link;
    }));
  }
  EXPECT_TRUE(handler_.Frames().empty());
}

TEST_F(NetworkTest, SendsAreRefusedOutsideTheFramingAndOnceTooMuchIsQueued) {
  RawPeer raw;
  const LinkId link = Accept(raw);
  EXPECT_FALSE(peers_.SendFrame(link, std::span<const uint8_t>{}));
  EXPECT_FALSE(peers_.SendFrame(link, std::vector<uint8_t>(NetworkPeers::kMaxFrame + 1)));
  EXPECT_FALSE(peers_.SendFrame(link, SharedFrame{}));
  EXPECT_FALSE(peers_.SendFrame(listener_, std::vector<uint8_t>(1)));
  EXPECT_FALSE(peers_.SendFrame(9999, std::vector<uint8_t>(1)));
  // The raw peer reads nothing: the socket's buffers fill, then the queue.
  const std::vector<uint8_t> block(NetworkPeers::kMaxFrame, 7);
  size_t sent = 0;
  while (peers_.SendFrame(link, block) && sent < 4 * NetworkPeers::kMaxQueuedBytes)
    sent += block.size();
  EXPECT_GE(sent, NetworkPeers::kMaxQueuedBytes / 2);
  EXPECT_LT(sent, 4 * NetworkPeers::kMaxQueuedBytes);
  // Once the peer reads, there is room again.
  size_t read = 0;
  while (read < sent) {
    auto frame = raw.ReadFrame();
    ASSERT_TRUE(frame);
    read += frame->size();
  }
  EXPECT_TRUE(peers_.SendFrame(link, block));
}

// A peer that reads nothing holds the queue's bound and the system's fixed
// room for what it has not read, not the megabytes the system would let a
// connection's room grow to.
TEST_F(NetworkTest, APeerThatReadsNothingHoldsTheQueueAndTheSystemsFixedRoom) {
  RawPeer raw;
  constexpr int kPeerBuffer = 4096;
  const LinkId link = Accept(raw, kPeerBuffer);
  const std::vector<uint8_t> block(NetworkPeers::kMaxFrame, 7);
  size_t sent = 0;
  while (peers_.SendFrame(link, block) && sent < 4 * NetworkPeers::kMaxQueuedBytes)
    sent += block.size() + 4;
  // What the system took: twice the room asked for, and the peer's buffer
  // (which the system may double too).
  const size_t taken = sent - peers_.QueuedBytes(link);
  EXPECT_LE(taken,
            2 * size_t(NetworkPeers::kSocketSendBytes) + 2 * kPeerBuffer + NetworkPeers::kMaxFrame);
  EXPECT_GE(peers_.QueuedBytes(link), NetworkPeers::kMaxQueuedBytes - block.size() - 4);
}

TEST_F(NetworkTest, ClosingAndStoppingSendWhatWasQueuedFirst) {
  RawPeer closed_raw, stopped_raw;
  const LinkId closed = Accept(closed_raw);
  const LinkId stopped = Accept(stopped_raw);
  const std::vector<uint8_t> body(40000, 3);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(peers_.SendFrame(closed, body));
    ASSERT_TRUE(peers_.SendFrame(stopped, body, std::vector<uint8_t>{9}));
  }
  peers_.Close(closed);
  EXPECT_FALSE(peers_.SendFrame(closed, body));
  for (int i = 0; i < 20; ++i) {
    auto frame = closed_raw.ReadFrame();
    ASSERT_TRUE(frame) << i;
    EXPECT_EQ(frame->size(), body.size());
  }
  EXPECT_TRUE(closed_raw.Closed());
  // Stopping waits (up to its time) for the reading peer to take it all.
  std::thread reader([&] {
    for (int i = 0; i < 20; ++i) {
      auto frame = stopped_raw.ReadFrame();
      ASSERT_TRUE(frame) << i;
      EXPECT_EQ(frame->size(), body.size() + 1);
      EXPECT_EQ(frame->back(), 9);
    }
    EXPECT_TRUE(stopped_raw.Closed());
    stopped_raw.Close();
  });
  peers_.Stop(3000);
  reader.join();
  // Links the handler closed itself were not reported; nor were any after Stop.
  EXPECT_TRUE(handler_.Closed().empty());
}

// A frame sent to many connections is queued once: what they wait for
// together counts each frame once, and only once nothing holds it.
TEST_F(NetworkTest, AFrameSentToManyConnectionsIsQueuedOnce) {
  constexpr int kPeers = 4;
  std::vector<RawPeer> raws(kPeers);
  std::vector<LinkId> links;
  for (RawPeer& raw : raws) links.push_back(Accept(raw, 4096));
  const std::vector<uint8_t> block(NetworkPeers::kMaxFrame - 8, 5);
  // One new frame for all each round, as a broadcast each step.
  size_t rounds = 0;
  std::vector<size_t> taken(kPeers, 0);
  for (bool any = true; any; ++rounds) {
    any = false;
    const SharedFrame frame = MakeFrame(block);
    for (int i = 0; i < kPeers; ++i)
      if (peers_.SendFrame(links[size_t(i)], frame)) {
        taken[size_t(i)] += block.size();
        any = true;
      }
  }
  for (size_t t : taken) EXPECT_GE(t, NetworkPeers::kMaxQueuedBytes / 2);
  EXPECT_LE(peers_.QueuedBytesInAll(), NetworkPeers::kMaxQueuedBytes + 2 * NetworkPeers::kMaxFrame);
  EXPECT_GE(peers_.QueuedBytesInAll(), NetworkPeers::kMaxQueuedBytes / 2);
  // All of them wait, none for long.
  std::vector<LinkId> lagging = peers_.Lagging(0);
  std::sort(lagging.begin(), lagging.end());
  EXPECT_EQ(lagging, links);
  EXPECT_TRUE(peers_.Lagging(60000).empty());
  // Once everything was read nothing waits.
  for (size_t i = 0; i < raws.size(); ++i) {
    const int quick = 1 << 20;
    setsockopt(raws[i].fd(), SOL_SOCKET, SO_RCVBUF, &quick, sizeof quick);
    size_t read = 0;
    while (read < taken[i]) {
      auto frame = raws[i].ReadFrame();
      ASSERT_TRUE(frame);
      read += frame->size();
    }
  }
  EXPECT_TRUE(Eventually([&] { return peers_.QueuedBytesInAll() == 0; }));
}

// Different frames to many connections that read nothing: past the bound
// for all of them together, a connection that already waits takes no more.
TEST_F(NetworkTest, WhatAllConnectionsWaitForTogetherIsBounded) {
  constexpr int kPeers = 12;
  static_assert(kPeers * NetworkPeers::kMaxQueuedBytes > NetworkPeers::kMaxQueuedBytesInAll);
  std::vector<RawPeer> raws(kPeers);
  std::vector<LinkId> links;
  for (RawPeer& raw : raws) links.push_back(Accept(raw, 4096));
  const std::vector<uint8_t> block(NetworkPeers::kMaxFrame, 6);
  for (bool any = true; any;) {
    any = false;
    for (LinkId link : links) any = peers_.SendFrame(link, block) || any;
  }
  // Each connection alone could have taken more.
  EXPECT_LE(peers_.QueuedBytesInAll(),
            NetworkPeers::kMaxQueuedBytesInAll + kPeers * (NetworkPeers::kMaxFrame + 4));
  EXPECT_GE(peers_.QueuedBytesInAll(),
            NetworkPeers::kMaxQueuedBytesInAll - NetworkPeers::kMaxFrame);
}

// Past the bound for all connections, a connection that has something
// waiting still takes what it is sent: the connections that hold the most
// are cut off (and reported closed) to make room, not the one sent to.
TEST_F(NetworkTest, PastTheBoundForAllTheConnectionsHoldingTheMostAreCutOff) {
  constexpr int kHogs = 12;
  std::vector<RawPeer> hogs(kHogs);
  std::vector<LinkId> hog_links;
  for (RawPeer& raw : hogs) hog_links.push_back(Accept(raw, 4096));
  const std::vector<uint8_t> block(NetworkPeers::kMaxFrame, 6);
  for (bool any = true; any;) {
    any = false;
    for (LinkId link : hog_links) any = peers_.SendFrame(link, block) || any;
  }
  ASSERT_GE(peers_.QueuedBytesInAll(),
            NetworkPeers::kMaxQueuedBytesInAll - NetworkPeers::kMaxFrame);
  // The good peer reads, but not at once: its frames wait a while too.
  RawPeer good;
  const LinkId good_link = Accept(good, 4096);
  // As many frames as its socket takes and 4 MB more, within its own bound.
  int frames = 0;
  for (; peers_.QueuedBytes(good_link) < NetworkPeers::kMaxQueuedBytes / 2; ++frames)
    ASSERT_TRUE(peers_.SendFrame(good_link, block)) << frames;
  EXPECT_LE(peers_.QueuedBytesInAll(), NetworkPeers::kMaxQueuedBytesInAll + block.size() + 4);
  for (int i = 0; i < frames; ++i) {
    auto frame = good.ReadFrame();
    ASSERT_TRUE(frame) << i;
    EXPECT_EQ(frame->size(), block.size());
  }
  // Hogs went, as many as made room; the good peer did not.
  const std::vector<LinkId> closed = handler_.Closed();
  EXPECT_FALSE(closed.empty());
  EXPECT_EQ(std::count(closed.begin(), closed.end(), good_link), 0);
  for (LinkId link : closed) {
    EXPECT_NE(std::find(hog_links.begin(), hog_links.end(), link), hog_links.end());
    EXPECT_EQ(peers_.QueuedBytes(link), 0u);
  }
  EXPECT_LT(closed.size(), size_t(kHogs));
  EXPECT_TRUE(
      hogs[size_t(std::find(hog_links.begin(), hog_links.end(), closed[0]) - hog_links.begin())]
          .Closed());
}

// Reads go through the network thread's own buffer: a connection holds only
// the start of a frame that has not come whole, and gives the room back once
// it has.
TEST_F(NetworkTest, AConnectionHoldsOnlyTheStartOfAFrameNotYetWhole) {
  constexpr int kPeers = 16;
  std::vector<RawPeer> raws(kPeers);
  for (RawPeer& raw : raws) Accept(raw);
  const std::vector<uint8_t> whole = Framed(std::vector<uint8_t>(NetworkPeers::kMaxFrame, 4));
  const size_t half = whole.size() / 2;
  for (RawPeer& raw : raws) {
    ASSERT_TRUE(raw.SendRaw(whole));
    ASSERT_TRUE(raw.SendRaw(std::span(whole).first(half)));
  }
  ASSERT_TRUE(Eventually([&] {
    return handler_.Frames().size() == size_t(kPeers) &&
           peers_.UnfinishedReadBytes() >= kPeers * half;
  }));
  EXPECT_LE(peers_.UnfinishedReadBytes(), kPeers * whole.size());
  const std::vector<uint8_t> tiny = Framed(std::vector<uint8_t>{1});
  for (RawPeer& raw : raws) {
    ASSERT_TRUE(raw.SendRaw(std::span(whole).subspan(half)));
    ASSERT_TRUE(raw.SendRaw(tiny));
  }
  ASSERT_TRUE(Eventually([&] { return handler_.Frames().size() == size_t(3 * kPeers); }));
  EXPECT_TRUE(Eventually([&] {
    return peers_.UnfinishedReadBytes() <= NetworkPeers::kKeptReadBytes;
  })) << peers_.UnfinishedReadBytes();
}

// Out of descriptors, connections wait in the listener's queue: the network
// thread tries again now and then instead of finding the listener ready at
// every turn, and takes them once descriptors are free.
TEST_F(NetworkTest, OutOfDescriptorsTheListenerWaitsInsteadOfSpinning) {
  constexpr int kWaiting = 4;
  std::vector<int> clients;
  for (int i = 0; i < kWaiting; ++i) clients.push_back(socket(AF_INET, SOCK_STREAM, 0));
  // Every descriptor number below the limit is taken, so none can be made.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  for (int fd = 0; fd < 4096; ++fd)
    if (fcntl(fd, F_GETFD) != -1) highest = fd;
  rlimit low = saved;
  low.rlim_cur = rlim_t(highest) + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
  const sockaddr_in to = raw_socket::Sockaddr(port_);
  for (int fd : clients) connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int64_t before = handler_.Rounds();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int64_t rounds = handler_.Rounds() - before;
  const size_t accepted_while_out = handler_.Accepted().size();
  for (int fd : fillers) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(accepted_while_out, 0u);
  // Ticks and a retry now and then; a spinning thread goes round thousands
  // of times.
  EXPECT_LT(rounds, 100);
  EXPECT_TRUE(Eventually([&] { return handler_.Accepted().size() == size_t(kWaiting); }));
  for (int fd : clients) close(fd);
}

}  // namespace
}  // namespace platform

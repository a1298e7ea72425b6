// The sessions' network on 127.0.0.1: frames arrive whole and in order
// however the bytes are cut, lengths outside the framing cut the peer off,
// a peer that reads nothing cannot make sends pile up without bound, and
// closing or stopping sends what was queued first.
#include "platform/Platform_Network.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_socket_support.h"

namespace platform {
namespace {

using raw_socket::Eventually;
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
};

std::vector<uint8_t> Framed(std::vector<uint8_t> body) {
  const uint32_t n = uint32_t(body.size());
  body.insert(body.begin(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
  return body;
}

class NetworkTest : public testing::Test {
 protected:
  void SetUp() override {
    listener_ = peers_.Listen({kLoopbackHost, 0});
    ASSERT_NE(listener_, kNoLink);
    port_ = peers_.LocalAddress(listener_).port;
    ASSERT_TRUE(peers_.Start(handler_));
  }
  // A raw peer connected to the listener, and its link here.
  LinkId Accept(RawPeer& raw) {
    const size_t before = handler_.Accepted().size();
    EXPECT_TRUE(raw.Connect(port_));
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
  EXPECT_FALSE(peers_.SendFrame(link, {}));
  EXPECT_FALSE(peers_.SendFrame(link, std::vector<uint8_t>(NetworkPeers::kMaxFrame + 1)));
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

}  // namespace
}  // namespace platform

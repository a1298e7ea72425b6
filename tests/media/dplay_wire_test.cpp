// The multiplayer wire: a message's bytes for reals and strings, strings cut
// to 32000, and every malformed message, frame and datagram refused.
#include "media/DPlay_Low.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

namespace dplay_wire_test {
namespace {

// Pins the byte layout of multiplayer messages, frames and search datagrams by building valid ones
// with the encoders, reading them back, and then damaging them to check that the parsers refuse
// them. Expected bytes are written as plain integers and narrowed by this helper. The tests share
// no state and can run in any order, but within a test the output objects are reused, so a later
// check may start from the values of an earlier read. The last test compares the digest behind
// rejoin checks with known SHA-256 results.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> v;
  for (int x : values) v.push_back(uint8_t(x));
  return v;
}

// The layout is the flag in byte 0, the id in bytes 1 to 4 with the low byte first, and a mark in
// byte 5, 0 for a real and 1 for a string. A real then takes eight bytes, 6 + 8 = 14. A string
// takes a four-byte length and its text, so "hey" gives 10 + 3 = 13.
TEST(MultiplayerWire, MessagesAreFourteenBytesForARealAndTenPlusTheStringOtherwise) {
  const std::vector<uint8_t> real = EncodeMessage(kUserMessageFlag, 0x01020304, RValue::Real(1.5));
  // 1.5 as a double is 0x3FF8000000000000, so with the low byte first it ends in F8 3F.
  EXPECT_EQ(real, Bytes({1, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
  const std::vector<uint8_t> text = EncodeMessage(kSharedDataFlag, 7, RValue::String("hey"));
  EXPECT_EQ(text, Bytes({0, 7, 0, 0, 0, 1, 3, 0, 0, 0, 'h', 'e', 'y'}));
  TMess m;
  m.player = 42;
  ASSERT_TRUE(DecodeMessage(text, m));
  EXPECT_EQ(m.player, 42);  // the sender is not in the bytes
  EXPECT_EQ(m.flag, kSharedDataFlag);
  EXPECT_EQ(m.id, 7);
  EXPECT_EQ(m.value.string.str(), "hey");
  // The same object held a string a moment ago, so this also shows that decoding replaces the kind
  // of the value.
  ASSERT_TRUE(DecodeMessage(real, m));
  EXPECT_TRUE(m.value.IsReal());
  EXPECT_EQ(m.value.real, 1.5);
  // An empty string stays a string.
  ASSERT_TRUE(DecodeMessage(EncodeMessage(kUserMessageFlag, 1, RValue::String("")), m));
  EXPECT_TRUE(m.value.IsString());

  const std::string longer(32001, 'x');
  const std::vector<uint8_t> cut = EncodeMessage(kUserMessageFlag, 1, RValue::String(longer));
  // The longest message is the 10 bytes before the text plus 32000 of text, 32010 in all.
  EXPECT_EQ(cut.size(), kMaxMessageBytes);
  ASSERT_TRUE(DecodeMessage(cut, m));
  EXPECT_EQ(m.value.string.size(), 32000u);
}

TEST(MultiplayerWire, MalformedMessagesAreRefused) {
  const std::vector<uint8_t> good = EncodeMessage(kUserMessageFlag, 1, RValue::String("abc"));
  // Copies the good message before changing one byte, so each case built with it has a single
  // fault. Offsets 6 to 9 are the length: 200 there claims far more than the three bytes present,
  // and 0x80 in byte 9 makes it 0x80000003, which is negative if read as signed.
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  // The encoder cuts text at 32000, so an overlong message has to be made by hand. The length
  // 0x7D00 becomes 0x7D01 and one more character is added, which leaves the limit itself as the
  // reason to refuse.
  std::vector<uint8_t> over =
      EncodeMessage(kUserMessageFlag, 1, RValue::String(std::string(32000, 'a')));
  over.push_back('a');
  over[6] = 0x01;  // 32001, and all of it there
  over[7] = 0x7D;
  std::vector<uint8_t> real_long = EncodeMessage(kUserMessageFlag, 1, RValue::Real(2));
  real_long.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"shorter than a head", Bytes({1, 1, 0, 0, 0})},
      {"a real cut short", Bytes({1, 1, 0, 0, 0, 0, 1, 2, 3})},
      {"a real with a byte more", real_long},
      {"a string longer than it says", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"a string length beyond the bytes", with(6, 200)},
      {"a string length with its top bit", with(9, 0x80)},
      {"a string over 32000", over},
      {"an unknown flag", with(0, 2)},
      {"an unknown string mark", with(5, 2)},
      {"a shared index above 1000000", EncodeMessage(kSharedDataFlag, 1000001, RValue::Real(0))},
      {"a negative shared index", EncodeMessage(kSharedDataFlag, -1, RValue::Real(0))},
  };
  for (const Case& c : cases) {
    RMessageView view;
    EXPECT_FALSE(ParseMessage(c.bytes, view)) << c.what;
    TMess m;
    // A marker value: a refused message must leave the id as it was.
    m.id = 5;
    EXPECT_FALSE(DecodeMessage(c.bytes, m)) << c.what;
    EXPECT_EQ(m.id, 5) << c.what;
  }
  RMessageView view;
  // The limit is inclusive: index 1000000 passes where 1000001 failed above.
  EXPECT_TRUE(ParseMessage(EncodeMessage(kSharedDataFlag, 1000000, RValue::Real(0)), view));
  // User messages may carry any id.
  EXPECT_TRUE(ParseMessage(EncodeMessage(kUserMessageFlag, -7, RValue::Real(0)), view));
}

TEST(MultiplayerWire, FramesReadBackAndRefuseAnythingOutOfPlace) {
  const RSessionPlayer player{9, 0x7F000001, 4000, std::string(300, 'n')};
  RSessionPlayer back;
  ASSERT_TRUE(ParseFrame(EncodeFrame(player), back));
  EXPECT_EQ(back.id, 9);
  EXPECT_EQ(back.port, 4000);
  EXPECT_EQ(back.name, std::string(kMaxNameBytes, 'n'));  // names are cut

  const std::vector<uint8_t> message = EncodeMessage(kUserMessageFlag, 3, RValue::Real(3));
  const auto head = EncodeDataHead(6, true);
  std::vector<uint8_t> data = message;
  // A data frame is its head followed directly by the encoded message, so the parser must hand
  // back what remains after the head, here 14 bytes.
  data.insert(data.begin(), head.begin(), head.end());
  RDataFrame d;
  ASSERT_TRUE(ParseFrame(data, d));
  EXPECT_EQ(d.to, 6);
  EXPECT_TRUE(d.guaranteed);
  EXPECT_EQ(d.message.size(), message.size());

  FrameKind kind;
  EXPECT_FALSE(FrameKindOf({}, kind));
  EXPECT_FALSE(FrameKindOf(Bytes({0}), kind));
  EXPECT_FALSE(FrameKindOf(Bytes({14}), kind));
  ASSERT_TRUE(FrameKindOf(Bytes({int(FrameKind::kBye)}), kind));
  EXPECT_EQ(kind, FrameKind::kBye);

  std::vector<uint8_t> joined = EncodeFrame(player);
  std::vector<uint8_t> trailing = joined;
  trailing.push_back(0);
  std::vector<uint8_t> no_player = EncodeFrame(RSessionPlayer{0, 0, 0, "x"});
  std::vector<uint8_t> created = EncodeFrame(RPlayerCreatedFrame{-4, 1, {}});
  std::vector<uint8_t> bad_guarantee = data;
  // The guarantee is byte 5 of the head, and a value of 2 there is refused.
  bad_guarantee[5] = 2;
  RPlayerCreatedFrame c;
  RDeliverFrame deliver;
  RRefuseFrame refuse;
  EXPECT_FALSE(ParseFrame(std::vector<uint8_t>(joined.begin(), joined.end() - 1), back));
  EXPECT_FALSE(ParseFrame(trailing, back));
  EXPECT_FALSE(ParseFrame(no_player, back));
  EXPECT_FALSE(ParseFrame(created, c));
  EXPECT_FALSE(ParseFrame(bad_guarantee, d));
  EXPECT_FALSE(ParseFrame(data, deliver));  // another kind
  // A valid kind byte with no body after it is not enough.
  EXPECT_FALSE(ParseFrame(Bytes({int(FrameKind::kRefuse)}), refuse));
  // A bye frame is the kind byte alone, so one extra byte makes it invalid.
  EXPECT_FALSE(ParseByeFrame(Bytes({int(FrameKind::kBye), 0})));
}

TEST(MultiplayerWire, SearchDatagramsReadBackAndRefuseAnythingOutOfPlace) {
  RGuid app{};
  app[0] = 1;
  const REnumReply reply{app, 77, {}, 2300, kSessionMigrateHost, 4, 2, "room"};
  const std::vector<uint8_t> bytes = EncodeDatagram(reply);
  REnumReply back;
  ASSERT_TRUE(ParseDatagram(bytes, back));
  EXPECT_EQ(back.nonce, 77u);
  EXPECT_EQ(back.port, 2300);
  EXPECT_EQ(back.name, "room");
  REnumRequest request;
  EXPECT_FALSE(ParseDatagram(bytes, request));  // a reply is no request
  // Differs from a usable reply in having port 0, which is refused.
  std::vector<uint8_t> no_port = EncodeDatagram(REnumReply{app, 77, {}, 0, 0, 0, 0, ""});
  std::vector<uint8_t> name_past_end = bytes;
  // Dropping the last byte leaves the name one character short of its stated length.
  name_past_end.pop_back();
  EXPECT_FALSE(ParseDatagram(no_port, back));
  EXPECT_FALSE(ParseDatagram(name_past_end, back));
  // Requests are padded to their fixed size, whatever the padding holds.
  std::vector<uint8_t> asked = EncodeDatagram(REnumRequest{app, 5});
  EXPECT_EQ(asked.size(), kEnumRequestBytes);
  asked.back() = 9;
  EXPECT_TRUE(ParseDatagram(asked, request));
  EXPECT_EQ(request.nonce, 5u);
  // One byte below the fixed size is refused even though the lost byte was padding.
  asked.pop_back();
  EXPECT_FALSE(ParseDatagram(asked, request));
}

TEST(MultiplayerWire, RejoinChecksAreTheSecretsSha256) {
  auto hex = [](std::span<const uint8_t> bytes) {
    std::string text;
    // The high half of the byte comes first, so 0xE3 becomes "e3".
    for (uint8_t b : bytes) {
      text += "0123456789abcdef"[b >> 4];
      text += "0123456789abcdef"[b & 15];
    }
    return text;
  };
  auto digest = [&](const std::string& text) {
    return hex(Sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  };
  EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 characters need a second 64-byte block, because SHA-256 adds at least one padding
  // byte and an eight-byte length: 56 + 9 = 65.
  EXPECT_EQ(digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  RGuid secret{};
  secret[0] = 1;
  const std::array<uint8_t, 32> full = Sha256(secret);
  const RGuid check = RejoinCheck(secret);
  // The comparison runs for the length of the check, so the check must be the leading bytes of the
  // full digest.
  EXPECT_TRUE(std::equal(check.begin(), check.end(), full.begin()));
  EXPECT_NE(RejoinCheck(RGuid{}), check);

  // A player's check travels in the frame that introduces it.
  const RSessionPlayer player{3, 0x7F000001, 5000, "p", check};
  RSessionPlayer back;
  ASSERT_TRUE(ParseFrame(EncodeFrame(player), back));
  EXPECT_EQ(back.check, check);
  EXPECT_TRUE(ParseKeepAliveFrame(EncodeKeepAliveFrame()));
  EXPECT_FALSE(ParseKeepAliveFrame(Bytes({int(FrameKind::kKeepAlive), 0})));
}

}  // namespace
}  // namespace dplay_wire_test

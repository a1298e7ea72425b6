// The game writer against the runner's own readers: encodings, game data and
// containers written here must read back exactly.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "base/Graphics_Bitmap32.h"
#include "base/Option_Main.h"
#include "base/Support_Stream.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "runtime/Room_Class.h"
#include "start/Run_State.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace {

// Each test builds bytes with the writer and hands them to the runner's CStream or loader, so the
// two sides check each other with no stored sample files. The tests climb from single values
// through the scrambled game data to the whole container. The stream has to be read in exactly the
// order it was written, since each read starts where the last one stopped.
TEST(GameWriterEncodings, ReadBackByTheStream) {
  gamewriter::ByteWriter w;
  w.Integer(INT32_MIN);
  w.Integer(123456789);
  w.Real(6.02214076e23);
  w.Real(-0.0);
  w.Boolean(true);
  w.Boolean(false);
  // The length is given because a plain literal would stop at the zero byte and test only "x".
  w.String(std::string("x\0y", 3));
  w.Block("inflate me, inflate me, inflate me");
  w.Bitmap(std::nullopt);
  const std::string bytes = w.Take();
  CStream s(bytes.data(), bytes.size());
  EXPECT_EQ(s.ReadInteger(), INT32_MIN);
  EXPECT_EQ(s.ReadInteger(), 123456789);
  EXPECT_EQ(s.ReadReal(), 6.02214076e23);
  const double zero = s.ReadReal();
  // Negative zero compares equal to 0.0, so only the sign bit shows that it survived.
  EXPECT_TRUE(zero == 0.0 && std::signbit(zero));
  EXPECT_TRUE(s.ReadBoolean());
  EXPECT_FALSE(s.ReadBoolean());
  EXPECT_EQ(s.ReadString(), std::string("x\0y", 3));
  EXPECT_EQ(s.ReadCompressedStream()->View(), "inflate me, inflate me, inflate me");
  EXPECT_EQ(s.ReadBitmap(), nullptr);
  // Nothing may be left over: a stray byte after the last value would pass every check above.
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(GameWriterGameData, ScramblesEverythingAfterTheOpeningFields) {
  gamewriter::GameBuilder game;
  game.rooms.AddEmpty();
  const std::string plain = game.PlainGameData();
  const std::string scrambled = game.GameData();
  // Equal sizes let one start offset split both strings at the same place.
  ASSERT_EQ(plain.size(), scrambled.size());
  const size_t start = game.ScrambleStart();
  EXPECT_EQ(plain.substr(0, start), scrambled.substr(0, start));
  EXPECT_NE(plain.substr(start), scrambled.substr(start));
  // The runner's descrambler gives the plain bytes back.
  CStream s(scrambled.data(), scrambled.size());
  // The seed and start must be the ones the builder used, or other bytes come out.
  CStream::Descramble(s, game.seed, static_cast<int64_t>(start), 0);
  EXPECT_TRUE(s.View() == plain);
}

TEST(GameWriterGameData, LoadsWithEverySeedAndSettings) {
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped({.messages = &sink});
  StartRunState();
  // The seeds cover zero, both signs and both ends of the range; INT32_MIN has no positive
  // counterpart in 32 bits.
  for (int32_t seed : {0, 1, -1, 250, -250, INT32_MIN, INT32_MAX}) {
    gamewriter::GameBuilder game;
    game.seed = seed;
    game.rooms.Add("room0", gamewriter::RoomRecordBytes({}));
    game.rooms.Add("room1", gamewriter::RoomRecordBytes({}));
    // Reversed on purpose, so a loader that merely listed the rooms by index would fail.
    game.room_order = {1, 0};
    game.settings.Priority = 2;
    game.settings.constants = {{"a", "1"}};
    const std::string data = game.GameData();
    CStream s(data.data(), data.size());
    ASSERT_TRUE(LoadGameData(s)) << seed;
    EXPECT_EQ(GameSettings.Priority, 2);
    EXPECT_EQ(GameSettings.UserConstantNames, std::vector<std::string>{"a"});
    EXPECT_EQ(RoomOrder, (std::vector<int32_t>{1, 0}));
  }
  // One sink serves all seven loads, so a message during any of them fails here.
  EXPECT_TRUE(sink.Texts().empty());
  ResetRunState();
}

TEST(GameWriterContainer, PadsToTheOffset) {
  gamewriter::ContainerBuilder file;
  file.image = std::string(10, 'I');
  const std::string bytes = file.Build();
  ASSERT_GT(bytes.size(), gamewriter::kContainerOffset);
  EXPECT_EQ(bytes.substr(0, 10), std::string(10, 'I'));
  CStream s(bytes.data(), bytes.size());
  s.SetPosition(static_cast<int64_t>(gamewriter::kContainerOffset));
  EXPECT_EQ(s.ReadInteger(), 11537363);
  EXPECT_EQ(s.ReadInteger(), 11955279);
  // An image longer than the offset is cut to it.
  file.image = std::string(gamewriter::kContainerOffset + 50, 'I');
  const std::string cut = file.Build();
  CStream t(cut.data(), cut.size());
  t.SetPosition(static_cast<int64_t>(gamewriter::kContainerOffset));
  // Without the cut, this position would hold image bytes, four letters I, instead of the
  // container's first integer.
  EXPECT_EQ(t.ReadInteger(), 11537363);
}

}  // namespace

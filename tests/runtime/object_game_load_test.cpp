// A game with sprites, backgrounds, paths, time lines and objects written by
// the game writer loads through the game data loader into every table.
#include <gtest/gtest.h>

#include "base/Support_Stream.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Object_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Resource_Chapters.h"
#include "runtime/Room_Class.h"
#include "runtime/Sprite_Class.h"
#include "runtime/TimeLine_Class.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

// Every test begins with a fresh run state and a builder that already holds one room, so a test
// adds only the chapters it is about. Load() turns the builder into bytes and runs the loader on
// them.
class GameLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    game.rooms.Add("room0", gamewriter::RoomRecordBytes({}));
  }
  void TearDown() override { ResetRunState(); }
  bool Load() {
    const std::string data = game.GameData();
    CStream stream(data.data(), data.size());
    return LoadGameData(stream);
  }
  platform::ScriptedMessageSink sink;
  // Declared after sink because it takes the sink's address; members are destroyed in reverse
  // order, so the services go before the sink they point to.
  platform::ScopedServices services{{.messages = &sink}};
  gamewriter::GameBuilder game;
};

TEST_F(GameLoadTest, EveryChapterFillsItsTable) {
  gamewriter::SpriteRecord sprite;
  sprite.width = 2;
  sprite.height = 2;
  sprite.frames = {gamewriter::Image32{540, true, 2, 2, {0xFF000000, 0, 0, 0xFF000000}}};
  // The empty entry takes index 0, so spr_ball must land at 1: gaps in the table are kept, not
  // closed up.
  game.sprites.AddEmpty();
  game.sprites.Add("spr_ball", gamewriter::SpriteRecordBytes(sprite));
  gamewriter::BackgroundRecord background;
  game.backgrounds.Add("bg_sky", gamewriter::BackgroundRecordBytes(background));
  gamewriter::PathRecord path;
  path.points = {{0, 0, 100}, {10, 0, 100}};
  game.paths.Add("pth_line", gamewriter::PathRecordBytes(path));
  gamewriter::TimeLineRecord line;
  gamewriter::ActionList moment;
  moment.actions.push_back(gamewriter::ActionRecord::Code("x = 1"));
  line.moments = {{3, moment}};
  game.time_lines.Add("tl_intro", gamewriter::TimeLineRecordBytes(line));
  gamewriter::ObjectRecord parent;
  parent.events.push_back({0, 0, moment});
  gamewriter::ObjectRecord child;
  child.sprite = 1;
  // Index 0 is obj_parent, because it is added first below.
  child.parent = 0;
  game.objects.Add("obj_parent", gamewriter::ObjectRecordBytes(parent));
  game.objects.Add("obj_child", gamewriter::ObjectRecordBytes(child));

  ASSERT_TRUE(Load()) << (sink.Texts().empty() ? "" : sink.Texts()[0]);
  EXPECT_EQ(SpriteCount(), 2);
  EXPECT_FALSE(SpriteExists(0));
  EXPECT_EQ(FindSprite("spr_ball"), 1);
  EXPECT_TRUE(GetSprite(1)->HasMasks());
  EXPECT_EQ(FindBackground("bg_sky"), 0);
  // The points are 10 apart and the length is 20, so the record loaded as a closed path: 10 out
  // and 10 back.
  EXPECT_EQ(GetPathResource(FindPathResource("pth_line"))->Length(), 20);
  EXPECT_EQ(GetTimeLine(FindTimeLine("tl_intro"))->MomentStep(0), 3);
  const int32_t child_index = FindObjectResource("obj_child");
  ASSERT_EQ(child_index, 1);
  int32_t owner = -1;
  // The child has no events of its own, so the search has to climb to its parent. Starting owner
  // at -1 shows that the 0 was written by the call.
  EXPECT_NE(FindObjectEvent(child_index, 0, 0, &owner), nullptr);
  EXPECT_EQ(owner, 0);
  EXPECT_TRUE(CompileObjectResources());
  EXPECT_TRUE(CompileTimeLines());
}

TEST_F(GameLoadTest, AFailingRecordFailsTheGameData) {
  gamewriter::PathRecord path;
  // One record with a version the loader rejects is enough to fail the whole load, and the last
  // message reported names the resource data.
  path.version = 529;
  game.paths.Add("bad", gamewriter::PathRecordBytes(path));
  EXPECT_FALSE(Load());
  ASSERT_FALSE(sink.Texts().empty());
  EXPECT_EQ(sink.Texts().back(), "Error: Error in resource data.");
}

}  // namespace

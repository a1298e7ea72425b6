// The demo game (examples/demo) played in process with scripted keys: its
// library actions move the player, bounce the spark off the walls, play the
// sounds, keep the score, take the coins and, once the vault is emptied, show
// the winning message and start the game again, beside its code actions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../runtime/game_loop_fixture.h"
#include "functions/Function_Sound.h"
#include "media/Sound_DirectX.h"
#include "media/Sound_Main.h"
#include "platform/Platform_Audio.h"
#include "platform/Platform_Dialog.h"
#include "runtime/IO_Main.h"
#include "runtime/Run_Command.h"
#include "tests/support/build_paths_support.h"
#include "tools/writer/Game_Folder.h"

namespace demo_game_test {
namespace {

constexpr int32_t kRight = 39;
constexpr int32_t kDown = 40;

class DemoGame : public game_loop_test::GameLoopTest {
 protected:
  void SetUp() override {
    GameLoopTest::SetUp();
    ASSERT_TRUE(InitSoundSystem(nullptr));
    std::string error;
    auto folder =
        gamewriter::ReadGameFolder(std::string(kelvo_test::SourceDir()) + "/examples/demo", &error);
    ASSERT_TRUE(folder) << error;
    game = folder->game;
    ASSERT_TRUE(Start());
    player = FindObjectResource("obj_player");
    spark = FindObjectResource("obj_spark");
    coin = FindObjectResource("obj_coin");
    ASSERT_GE(player, 0);
    ASSERT_GE(spark, 0);
    ASSERT_GE(coin, 0);
  }

  bool Playing(const char* sound) { return SoundResourcePlaying(FindSound(sound)); }

  // Holds the key for the steps.
  void Hold(int32_t key, int steps) {
    InputKeyDown(key);
    Steps(steps);
    InputKeyUp(key);
    Steps(1);
  }

  int32_t player = -1, spark = -1, coin = -1;
  platform::ManualAudioDevice audio;
  platform::ScriptedDialogDriver dialogs;
  platform::ScopedServices more{{.audio = &audio, .dialogs = &dialogs}};
};

TEST_F(DemoGame, ItsActionsPlay) {
  // The arrow keys move the player by the library's relative move.
  CInstance* hero = FirstOf(player);
  ASSERT_NE(hero, nullptr);
  const double x = hero->x, y = hero->y;
  Hold(kRight, 5);
  EXPECT_EQ(hero->x, x + 5 * 4);
  Hold(kDown, 3);
  EXPECT_EQ(hero->y, y + 3 * 4);

  // The spark starts on a diagonal at speed 3 and keeps bouncing inside the
  // hall's walls.
  CInstance* bolt = FirstOf(spark);
  ASSERT_NE(bolt, nullptr);
  EXPECT_EQ(bolt->speed, 3);
  EXPECT_EQ(std::fmod(bolt->direction, 90), 45) << bolt->direction;
  for (int i = 0; i < 300; ++i) {
    Steps(1);
    ASSERT_TRUE(bolt->bbox_left >= 16 && bolt->bbox_right < 624 && bolt->bbox_top >= 16 &&
                bolt->bbox_bottom < 464)
        << bolt->x << "," << bolt->y << " at step " << i;
  }
  EXPECT_EQ(bolt->speed, 3);

  // A coin sounds, scores 10 and goes.
  bolt->SetSpeed(0);
  bolt->SetPosition(580, 420);
  hero = FirstOf(player);
  const int32_t coins = CountOf(coin);
  const CInstance* first = FirstOf(coin);
  ASSERT_NE(first, nullptr);
  hero->SetPosition(first->x, first->y);
  Steps(1);
  EXPECT_EQ(Score, 10);
  EXPECT_EQ(CountOf(coin), coins - 1);
  EXPECT_TRUE(Playing("snd_coin"));

  // The spark costs 5 points and sends the player back to the start.
  hero->SetPosition(440, 60);
  bolt->SetPosition(440, 60);
  Steps(1);
  EXPECT_EQ(Score, 5);
  EXPECT_EQ(hero->x, hero->xstart);
  EXPECT_EQ(hero->y, hero->ystart);
  EXPECT_TRUE(Playing("snd_bump"));

  // Emptying the vault wins: the sound, the message, and the game starts
  // again in the hall with no score.
  GotoRoom(FindRoom("room_vault"), 0);
  Steps(1);
  ASSERT_EQ(CurrentRoomIndex, FindRoom("room_vault"));
  int32_t score = Score;
  for (int taken = 0; taken < 10 && CurrentRoomIndex == FindRoom("room_vault"); ++taken) {
    const CInstance* target = FirstOf(coin);
    ASSERT_NE(target, nullptr);
    FirstOf(player)->SetPosition(target->x, target->y);
    Steps(1);
    if (CurrentRoomIndex == FindRoom("room_vault")) {
      score += 10;
      EXPECT_EQ(Score, score);
    }
  }
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Last<platform::MessageDialogRequest>().text,
            "You emptied the vault: you win!\rThe game starts again.");
  EXPECT_TRUE(Playing("snd_win"));
  EXPECT_EQ(CurrentRoomIndex, FindRoom("room_hall"));
  EXPECT_EQ(Score, 0);
  EXPECT_EQ(CountOf(coin), coins);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace demo_game_test

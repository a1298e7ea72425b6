// The library actions that show the runner's windows, replace resources from
// files, save the game, run scripts and the inherited event, run through the
// action-list interpreter in games built with the game writer and answered
// by a scripted dialog driver.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "action_game_fixture.h"
#include "media/Sound_Main.h"
#include "runtime/IO_Main.h"
#include "runtime/Run_Score.h"
#include "runtime/Sprite_Class.h"
#include "tests/support/scoped_env_support.h"

namespace action_test {
namespace {

// Runs dialog, resource, save and script actions as a game would and checks what reached the
// scripted dialog driver, the global variables and the runtime's own state. PlayEach turns each
// list into one of the actor's user events and starts the game; Perform(n) then runs the list at
// position n, so the order inside the braces fixes the numbers used later. Play has to come before
// Run or Perform, because the cast pointers are null until the room has started. Answers are
// queued before the action that asks for them, since the action takes its answer while it runs.
class WindowActions : public ActionGame {
 protected:
  // The parameter has a single type, so a braced group of lists needs no choice between the
  // overloads of Play.
  bool PlayEach(std::vector<ActionList> lists) { return Play(lists); }
  static ActionList One(ActionRecord action) {
    ActionList list;
    list.actions.push_back(std::move(action));
    return list;
  }
  // Performs the list with a key held; whether the key was let go.
  bool ClearsInput(int32_t list) {
    // The key goes down right before the list and no step is run in between, so a key found up
    // afterwards was let go by the list itself.
    InputKeyDown(65);
    Perform(list);
    return !KeyIsDown(65);
  }
};

TEST_F(WindowActions, MessagesAndQuestionsAskTheDriverAndClearTheInput) {
  // A # in the text starts a new line and reaches the driver as \r, in messages and questions
  // alike.
  ASSERT_TRUE(PlayEach({One(Library("action_message", {"one#two"})),
                        Asking(Library("action_if_question", {"Sure?#Really?"}))}));
  EXPECT_TRUE(ClearsInput(0));
  const auto& message = dialogs.Last<platform::MessageDialogRequest>();
  EXPECT_EQ(message.text, "one\rtwo");
  // A message fills only the middle caption; a question uses the two outer ones and leaves the
  // middle empty.
  EXPECT_EQ(message.captions, (std::array<std::string, 3>{"", "OK", ""}));
  // Yes is the first button, No the third; Escape answers no.
  for (const auto& [button, answer] : {std::pair{1, 1}, {3, 0}, {0, 0}}) {
    dialogs.Queue(button);
    // The -1 overwrites the last round's answer. Without it the Escape round, which expects 0,
    // could pass on the 0 left by No.
    Run(actor_, "global.answer = -1;");
    EXPECT_TRUE(ClearsInput(1));
    EXPECT_EQ(GlobalReal("answer"), answer) << button;
    const auto& question = dialogs.Last<platform::MessageDialogRequest>();
    EXPECT_EQ(question.text, "Sure?\rReally?");
    EXPECT_EQ(question.captions, (std::array<std::string, 3>{"Yes", "", "No"}));
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowActions, InformationAndVideo) {
  // Set ahead of PlayEach, which ends by starting the game.
  game.information.text = "{\\rtf1 About}";
  ASSERT_TRUE(PlayEach({One(Library("action_show_info", {})),
                        One(Library("action_show_video", {folder.Path("none.avi"), "-1", "0"}))}));
  EXPECT_TRUE(ClearsInput(0));
  EXPECT_EQ(dialogs.Last<platform::InformationRequest>().rich_text, "{\\rtf1 About}");
  // Input is cleared even when there is no video to show; the missing file is then reported as a
  // message.
  EXPECT_TRUE(ClearsInput(1));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Video file not found (or name too long)."});
}

TEST_F(WindowActions, TheHighscoreTableTakesItsLookAndTheScore) {
  ScopedEnv registry("KELVO_REGISTRY_FILE", folder.Path("registry").c_str());
  // The last argument packs the whole font: "Courier New,14,0,1,1" gives the name, size 14 and,
  // from the two closing 1s, bold and italic.
  ASSERT_TRUE(PlayEach({One(Library("action_highscore_show",
                                    {"bg_tile", "1", "255", "65280", "Courier New,14,0,1,1"})),
                        One(Library("action_highscore_clear", {}))}));
  Run(actor_, "score = 70;");
  // The queued text is the name typed for the new entry, so it must be waiting before the table
  // opens.
  dialogs.QueueText("Ann");
  EXPECT_TRUE(ClearsInput(0));
  const auto& shown = dialogs.Last<platform::HighscoreRequest>();
  // The score of 70 earns first place, which is why a name is asked for and stored with it.
  EXPECT_EQ(shown.new_place, 1);
  EXPECT_EQ(shown.new_color, 255);
  EXPECT_EQ(shown.other_color, 65280);
  EXPECT_TRUE(shown.border);
  EXPECT_FALSE(shown.background.Empty());
  const HighscoreSettings& look = HighscoreLook();
  // bg_tile is the first background added, hence index 0.
  EXPECT_EQ(look.background, 0);
  EXPECT_EQ(look.font_name, "Courier New");
  EXPECT_EQ(look.font_size, 14);
  EXPECT_TRUE(look.bold);
  EXPECT_TRUE(look.italic);
  EXPECT_EQ(HighscoreValue(1), 70);
  EXPECT_EQ(HighscoreName(1), "Ann");
  Perform(1);
  EXPECT_EQ(HighscoreValue(1), 0);
}

TEST_F(WindowActions, ResourcesAreReplacedFromFilesKeepingTheirSettings) {
  // The strip is 6 pixels wide and is loaded as 2 frames, so each frame ends up 6 / 2 = 3 wide.
  folder.Put("strip.bmp", gamewriter::MakeBmp(6, 3, std::vector<uint32_t>(18, 0xFF0000)));
  folder.Put("back.bmp", gamewriter::MakeBmp(5, 7, std::vector<uint32_t>(35, 0x00FF00)));
  folder.Put("other.wav", gamewriter::MakeToneWav(220, 100, 0.5));
  const std::string strip = folder.Path("strip.bmp");
  ASSERT_TRUE(PlayEach({
      One(Library("action_replace_sprite", {"spr_small", strip, "2"})),
      One(Library("action_replace_background", {"bg_tile", folder.Path("back.bmp")})),
      One(Library("action_replace_sound", {"snd_beep", folder.Path("other.wav")})),
      One(Library("action_replace_sprite", {"99", strip, "1"})),
      One(Library("action_replace_sound", {"snd_beep", folder.Path("none.wav")})),
      One(Library("action_replace_background", {"7", folder.Path("back.bmp")})),
  }));
  // The offset is set before the replacement, so finding 2, 1 afterwards shows that new frames
  // leave it alone.
  Run(actor_, "sprite_set_offset(spr_small, 2, 1);");
  for (int32_t i = 0; i < 3; ++i) Perform(i);
  const CSprite* sprite = GetSprite(1);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->FrameCount(), 2);
  EXPECT_EQ(sprite->width, 3);
  EXPECT_EQ(sprite->xoffset, 2);
  EXPECT_EQ(sprite->yoffset, 1);
  // The child shows the sprite: its box follows the new frames.
  EXPECT_EQ(child_->bbox_left, 338);
  EXPECT_EQ(child_->bbox_right, 340);
  EXPECT_TRUE(Holds(actor_,
                    "background_get_width(bg_tile) == 5 && "
                    "background_get_height(bg_tile) == 7"));
  EXPECT_EQ(GetSound(0)->file_name, "other.wav");
  // Checked before the failing lists run, so the three messages below belong to lists 3 to 5
  // alone.
  EXPECT_TRUE(Messages().empty());
  for (int32_t i = 3; i < 6; ++i) Perform(i);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Trying to replace non-existing resource.",
                                                  "File does not exist.",
                                                  "Trying to replace non-existing resource."}));
  // The file that was missing left the sound as it was.
  EXPECT_EQ(GetSound(0)->file_name, "other.wav");
}

TEST_F(WindowActions, TheGameIsSavedAtOnce) {
  const std::string file = folder.Path("slot.sav");
  ASSERT_TRUE(PlayEach(
      {One(Library("action_save_game", {file})), One(Library("action_load_game", {file}))}));
  Perform(0);
  EXPECT_TRUE(std::filesystem::exists(file));
  // Saving is finished inside the action and leaves no change pending.
  EXPECT_EQ(PendingChangeCode, kNoChange);
  Perform(1);
  // Loading only records the change code and the file name. Perform runs just the event, so the
  // load itself is not carried out here.
  EXPECT_EQ(PendingChangeCode, kChangeLoadGame);
  EXPECT_EQ(LoadFileName, file);
}

TEST_F(WindowActions, AFailingScriptIsReportedAndTheListGoesOn) {
  ActionList list;
  // The script reads a variable that does not exist. With AbortOnError off in SetUp, that costs
  // one message and the next action still runs.
  list.actions = {Library("action_execute_script", {"scr_broken", "0", "0", "0", "0", "0"}),
                  CodeAction("global.after = 1;")};
  ASSERT_TRUE(Play(list));
  Perform();
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("scr_broken"), std::string::npos) << messages[0];
  EXPECT_EQ(GlobalReal("after"), 1);
  EXPECT_EQ(PendingChangeCode, kNoChange);
}

// The child's event calls the inherited event: the parent's event runs for
// the child, and the rest of the child's list after it.
TEST_F(WindowActions, InheritedRunsTheParentsEvent) {
  ObjectRecord::Event parents = game_loop_test::CodeEvent(7, 11, "global.inherited_by = id;");
  ObjectRecord::Event childs;
  childs.type = 7;
  childs.number = 11;
  childs.list.actions = {Library("action_inherited", {}), CodeAction("global.after = id;")};
  // The extra events follow the order of the cast, so the third slot is the target, the parent,
  // and the fourth its child.
  ASSERT_TRUE(Play(std::vector<ActionList>{}, {{}, {}, {parents}, {childs}, {}}));
  ExecuteInstanceEvent(child_, partner_, 7, 11);
  // Both ids are the child's: the target's code ran with the child as self, not with the target
  // instance in the room.
  EXPECT_EQ(GlobalReal("inherited_by"), child_->id);
  EXPECT_EQ(GlobalReal("after"), child_->id);
}

}  // namespace
}  // namespace action_test

// The dialog drivers without a display: standard error with its default
// answers, the scripted driver, and the choice of the driver in force.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Platform_Dialog.h"
#include "platform/Platform_Services.h"
#include "tests/support/scoped_env_support.h"

namespace platform {
namespace {

// Only captions 1 and 3 are set, so answers and prompts must number buttons by position: the first
// test expects "1 &Yes/3 &No", not 1 and 2. The \r in the text has to reach standard error as a
// newline.
MessageDialogRequest Question() {
  MessageDialogRequest r;
  r.text = "Play again?\rReally";
  r.captions = {"&Yes", "", "&No"};
  r.look.caption = "Game";
  return r;
}

TEST(StderrDialogDriver, WritesEachDialogAndTakesItsDefaultAnswer) {
  StderrDialogDriver driver;
  testing::internal::CaptureStderr();
  const MessageDialogAnswer yes = driver.ShowMessage(Question());
  MessageDialogRequest input = Question();
  input.input = true;
  input.input_text = "player";
  const MessageDialogAnswer typed = driver.ShowMessage(input);
  // The separator "-" is written like the other items, so the expected line is "Yes | - | No".
  const int32_t menu = driver.ShowPopupMenu({0, 0, {"Yes", "-", "No"}});
  const int32_t color = driver.ChooseColor({255});
  const std::string file = driver.ChooseFile({true, {}, "save.txt", "/tmp", "txt"});
  const std::string folder = driver.ChooseFolder({"Pick", "/tmp", ""});
  HighscoreRequest scores;
  scores.caption = "Top Ten Players";
  scores.places[0] = {"Ann", 500};
  // new_place counts from 1 while places is indexed from 0: places[0] is written as "1. Ann  500"
  // and a new_place of 2 as "2. (new)".
  scores.new_place = 2;
  const std::string name = driver.ShowHighscore(scores);
  SplashRequest text;
  text.kind = SplashKind::Text;
  // The RTF control words must drop out together with the blank that ends them, which leaves
  // "Hello world" with a single space.
  text.rich_text = "{\\rtf1 Hello \\b world\\par}";
  driver.ShowSplash(text);
  InformationRequest info;
  info.caption = "About";
  info.rich_text = "{\\rtf1 How to play\\par}";
  driver.ShowInformation(info);
  const std::optional<std::string> query =
      driver.InputQuery({"Execute some code.", "Please type in the code", "x = 1"});
  // Ends the capture and returns what was written since it began, so each dialog whose output is
  // checked has to be shown before this.
  const std::string written = testing::internal::GetCapturedStderr();

  EXPECT_EQ(yes.button, 1);  // what Enter gives
  EXPECT_EQ(typed.button, 1);
  EXPECT_EQ(typed.text, "player");
  EXPECT_EQ(menu, -1);
  // The initial colour 255 is not handed back as if it had been chosen; the suggested file name
  // and folder below are not either.
  EXPECT_EQ(color, -1);
  EXPECT_EQ(file, "");
  EXPECT_EQ(folder, "");
  EXPECT_EQ(name, "");
  EXPECT_EQ(query, std::nullopt);  // nobody there to confirm it
  // Each part is looked for on its own, so neither the order of the parts nor the text between
  // them is fixed here.
  for (const char* part :
       {"Game: Play again?\nReally", "1 &Yes/3 &No", "answered 1", "input \"player\"",
        "Yes | - | No", "save.txt", "Top Ten Players", "1. Ann  500", "2. (new)", "Hello world",
        "[About]", "How to play", "[Execute some code.] Please type in the code \"x = 1\""})
    EXPECT_NE(written.find(part), std::string::npos) << part << " in\n" << written;
}

TEST(ScriptedDialogDriver, RecordsRequestsAndAnswersFromTheQueueThenByDefault) {
  ScriptedDialogDriver driver;
  int during = 0;
  // Runs once for each dialog shown, whether its answer is queued or a default: four queued and
  // two default answers make the 6 checked below.
  driver.during = [&] { ++during; };
  driver.Queue(3);
  driver.Queue(1, "typed");
  driver.Queue(2);
  // The file dialog takes its answer from the queued text, while the popup menu above it in the
  // queue takes the number.
  driver.Queue(0, "/tmp/a.txt");
  EXPECT_EQ(driver.ShowMessage(Question()).button, 3);
  MessageDialogRequest input = Question();
  input.input = true;
  input.input_text = "default";
  const MessageDialogAnswer typed = driver.ShowMessage(input);
  EXPECT_EQ(typed.button, 1);
  EXPECT_EQ(typed.text, "typed");
  EXPECT_EQ(driver.ShowPopupMenu({5, 6, {"a", "b", "c"}}), 2);
  EXPECT_EQ(driver.ChooseFile({}), "/tmp/a.txt");
  // The queue is empty: default answers.
  EXPECT_EQ(driver.ShowMessage(input).text, "default");
  EXPECT_EQ(driver.ChooseColor({5}), -1);
  EXPECT_EQ(during, 6);
  ASSERT_EQ(driver.Shown().size(), 6u);
  // Requests are kept in the order shown, so index 2 is the menu after two messages. std::get
  // throws if another kind of request is stored there.
  EXPECT_EQ(std::get<PopupMenuRequest>(driver.Shown()[2]).x, 5);
  EXPECT_EQ(driver.Last<ColorRequest>().initial, 5);
  driver.CloseInformation();
  EXPECT_EQ(driver.ClosedInformation(), 1);
}

TEST(ScriptedDialogDriver, InputQueriesAreConfirmedOnlyByAnAnswerOfOne) {
  ScriptedDialogDriver driver;
  const InputQueryRequest request{"Title", "Prompt", "start"};
  driver.Queue(1, "typed");
  // Confirmed without a text, so the query gives back the request's own value, "start".
  driver.Queue(1);
  // The number decides, not the text: 0 cancels the query and "ignored" is dropped.
  driver.Queue(0, "ignored");
  EXPECT_EQ(driver.InputQuery(request), "typed");
  EXPECT_EQ(driver.InputQuery(request), "start");  // confirmed as it was
  EXPECT_EQ(driver.InputQuery(request), std::nullopt);
  EXPECT_EQ(driver.InputQuery(request), std::nullopt);  // nothing queued: cancelled
  EXPECT_EQ(driver.Last<InputQueryRequest>().prompt, "Prompt");
  // No driver but the desktop's shows the debug window or its text windows.
  StderrDialogDriver standard_error;
  EXPECT_EQ(driver.CreateDebugWindow({}, {}), nullptr);
  EXPECT_EQ(standard_error.CreateTextWindow({}), nullptr);
}

TEST(DialogsInForce, HeadlessRunsUseStandardErrorUnlessATestSetsADriver) {
  ScopedEnv headless("KELVO_HEADLESS", "1");
  EXPECT_NE(dynamic_cast<StderrDialogDriver*>(&Dialogs()), nullptr);
  // Declared outside the inner block so that it outlives the scope that puts it in force. Once
  // that scope ends, Dialogs() must give the standard error driver again.
  ScriptedDialogDriver scripted;
  {
    ScopedServices scope({.dialogs = &scripted});
    EXPECT_EQ(&Dialogs(), &scripted);
  }
  EXPECT_NE(dynamic_cast<StderrDialogDriver*>(&Dialogs()), nullptr);
}

TEST(FormPicture, BottomLeftPixelPicksTheTransparentColour) {
  FormPicture p;
  p.width = 2;
  p.height = 2;
  p.argb = {1, 2, 3, 4};
  // Rows are stored from the top down, so the bottom left pixel is at (2 - 1) * 2 = 2, which holds
  // 3. A picture without pixels gives 0 instead of reading argb.
  EXPECT_EQ(p.BottomLeft(), 3u);
  EXPECT_EQ(FormPicture{}.BottomLeft(), 0u);
}

}  // namespace
}  // namespace platform

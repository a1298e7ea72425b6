// The debug window without a display: its actions on a game in debug mode,
// the watches evaluated after every step, typed code, the room speed, the
// text windows and the status bar, with its questions answered by a
// scripted dialog driver.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/Platform_Dialog.h"
#include "runtime/Debug_Info.h"
#include "runtime/Debug_Main.h"
#include "tests/runtime/game_loop_fixture.h"
#include "tests/support/scoped_env_support.h"

namespace debug_window_test {
namespace {

using game_loop_test::CodeEvent;
using platform::InputQueryRequest;

// A variable's line in a text window: the name and a colon padded to 20
// characters, the value, CR LF.
std::string Line(const std::string& name, const std::string& value) {
  // The resize pads and also cuts: "n" becomes "n:" and 18 blanks, while a name of 20 characters
  // or more would lose its colon. The value starts at column 20 either way.
  std::string line = name + ":";
  line.resize(20, ' ');
  return line + value + "\r\n";
}

TEST(DebugValueText, RealsShowAsFewDecimalsAsTheyNeed) {
  struct Case {
    double value;
    const char* text;
  };
  // The decimals come in steps of none, two, four or ten: 0.5 fits in two, 0.125 needs four, and
  // 1/3 takes ten. Values that round to nothing show as "0" without a sign. For 123.456789012345
  // the ten decimals end in zeros, where plain rounding to ten places would give 0123.
  const Case cases[] = {
      {7, "7"},
      {-3, "-3"},
      {0.5, "0.50"},
      {-0.25, "-0.25"},
      {0.125, "0.1250"},
      {1.0 / 3, "0.3333333333"},
      {2.0 / 3, "0.6666666667"},
      {1e-13, "0"},
      {-1e-13, "0"},
      {123.456789012345, "123.4567890000"},
      {1e20, "100000000000000000000"},
      {1234567.125, "1234567.1250"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueToText(RValue::Real(c.value)), c.text) << c.value;
  // A string passes through unchanged, even one that begins like a number.
  EXPECT_EQ(ValueToText(RValue::String("0.5 as text")), "0.5 as text");
}

// A text window that keeps what it was handed, and how much.
class RecordingTextFace final : public platform::TextWindowFace {
 public:
  void Show() override { shown = true; }
  void Hide() override { shown = false; }
  bool Visible() const override { return shown; }
  void SetCaption(const std::string&) override {}
  void SetText(const std::string& t) override {
    // Counts every byte passed in, by replacing or by appending, and never goes down. Replacing
    // the whole text therefore costs its full length again, which is what the tests on messages
    // measure.
    handed += t.size();
    text = t;
  }
  void AppendText(const std::string& t) override {
    handed += t.size();
    text += t;
  }
  bool shown = false;
  size_t handed = 0;
  std::string text;
};

// Dialogs that answer nothing and text windows that record; the faces stay
// with the driver.
class TextWindowDriver final : public platform::DialogDriver {
 public:
  platform::MessageDialogAnswer ShowMessage(const platform::MessageDialogRequest& r) override {
    // Gives the answer the platform defines as the default, so no test stops at a message.
    return platform::DefaultMessageDialogAnswer(r);
  }
  int32_t ShowPopupMenu(const platform::PopupMenuRequest&) override { return -1; }
  int32_t ChooseColor(const platform::ColorRequest&) override { return -1; }
  std::string ChooseFile(const platform::FileDialogRequest&) override { return {}; }
  std::string ChooseFolder(const platform::FolderDialogRequest&) override { return {}; }
  std::string ShowHighscore(const platform::HighscoreRequest&) override { return {}; }
  void ShowSplash(const platform::SplashRequest&) override {}
  void ShowInformation(const platform::InformationRequest&) override {}
  void CloseInformation() override {}
  std::optional<std::string> InputQuery(const platform::InputQueryRequest&) override {
    return std::nullopt;
  }
  std::unique_ptr<platform::TextWindowFace> CreateTextWindow(
      const platform::TextWindowRequest&) override {
    auto face = std::make_unique<RecordingTextFace>();
    // The caller owns the face through the returned pointer; the raw one kept here is valid only
    // as long as the window that holds the face.
    faces.push_back(face.get());
    return face;
  }
  std::vector<RecordingTextFace*> faces;
};

// The debug window outlives a single test, so TearDown resets it. That happens before the members
// are destroyed, while the driver and its services are still in place.
class DebugMessages : public testing::Test {
 protected:
  void TearDown() override { ResetDebugWindow(); }
  // The messages window, opened as its menu entry opens it; its face.
  RecordingTextFace& OpenMessages() {
    DebugForm().Perform(TDebugForm::kShowMessages);
    // Expects exactly one face, so a test that opens the window a second time has to clear the
    // list first.
    EXPECT_EQ(driver.faces.size(), 1u);
    return *driver.faces.back();
  }
  TextWindowDriver driver;
  platform::ScopedServices services{{.dialogs = &driver}};
};

// Each message hands the open window only the new text, never all the text
// so far.
TEST_F(DebugMessages, AnOpenWindowIsHandedOnlyWhatIsNew) {
  RecordingTextFace& face = OpenMessages();
  const std::string message(1000, 'm');
  for (int i = 0; i < 500; ++i) AddDebugMessage(message);
  // A message is stored with two CR LF pairs, so 500 of them make 500 * 1004 = 502000 bytes, and
  // the bound allows twice that. Handing over the whole text each time would add up to about 125
  // million.
  EXPECT_LE(face.handed, 2u * 500 * (message.size() + 4));
  EXPECT_EQ(face.text, DebugForm().MessagesWindow()->Text());
  EXPECT_EQ(face.text.size(), 500 * (message.size() + 4));
}

// Shown or not, the window keeps the latest messages, whole, up to a few
// megabytes: the oldest go first.
TEST_F(DebugMessages, OnlyTheLastFewMegabytesAreKept) {
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "never shown");
    // Starts the second round with an empty window. The face pointers are dropped with it, as they
    // belong to the window that was reset.
    ResetDebugWindow();
    driver.faces.clear();
    RecordingTextFace* face = open ? &OpenMessages() : nullptr;
    const std::string filler(1000, 'x');
    // One and a half times the limit, counted in messages of 1000 bytes; each is a little longer
    // than that, so the oldest must have been dropped by the end.
    const int count = int(kDebugMessageTextKept * 3 / 2 / 1000);
    for (int i = 0; i < count; ++i) AddDebugMessage("message " + std::to_string(i) + filler);
    const std::string& text = DebugForm().MessagesWindow()->Text();
    EXPECT_LE(text.size(), kDebugMessageTextKept);
    // Dropping old messages may free room in larger pieces, but at least half of the limit has to
    // remain.
    EXPECT_GE(text.size(), kDebugMessageTextKept / 2);
    EXPECT_EQ(text.rfind("message ", 0), 0u);  // a whole message first
    const std::string last = "message " + std::to_string(count - 1) + filler + "\r\n\r\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    if (face != nullptr) {
      EXPECT_EQ(face->text, text);
      // About four times the size of all the messages: the window may be given its text anew now
      // and then after a cut, but not with every message.
      EXPECT_LE(face->handed, 4 * size_t(count) * (filler.size() + 20));
    }
    // One message longer than all that is kept leaves its own end.
    std::string longest(kDebugMessageTextKept + 10, 'y');
    // Marks the end of the text. Followed by the two CR LF pairs, the mark makes up the last 8
    // characters checked below.
    longest.replace(longest.size() - 4, 4, "last");
    AddDebugMessage(longest);
    const std::string& tail = DebugForm().MessagesWindow()->Text();
    EXPECT_LE(tail.size(), kDebugMessageTextKept);
    // The first character other than 'y' is the mark, so nothing of the earlier messages is left
    // and the cut fell inside this message.
    EXPECT_EQ(tail.find_first_not_of('y'), tail.size() - 8);
    EXPECT_EQ(tail.substr(tail.size() - 8), "last\r\n\r\n");
    if (face != nullptr) {
      EXPECT_EQ(face->text, tail);
    }
  }
}

// Without a display the messages also go to standard error, one line each,
// as a program's own messages do; where windows are, they stay in them.
TEST(DebugMessagesWithoutWindows, GoToStandardErrorToo) {
  ScopedEnv headless("KELVO_HEADLESS", "1");
  {
    // The driver is installed for this block only; the messages after it find no dialogs to go to.
    platform::ScriptedDialogDriver windows;
    platform::ScopedServices services{{.dialogs = &windows}};
    testing::internal::CaptureStderr();
    AddDebugMessage("through the windows");
    // The capture has to be fetched before the next one starts, since googletest allows one
    // capture of standard error at a time.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  testing::internal::CaptureStderr();
  AddDebugMessage("first\rsecond");
  AddDebugMessage("caf\xe9");
  // On the way out a CR becomes a line feed and the single byte E9 becomes its UTF-8 pair C3 A9.
  // The window below keeps both as they were given.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\nsecond\ncaf\xc3\xa9\n");
  // All three messages are in the window's text, including the one that did not reach standard
  // error.
  EXPECT_EQ(DebugForm().MessagesWindow()->Text(),
            "through the windows\r\n\r\nfirst\rsecond\r\n\r\ncaf\xe9\r\n\r\n");
  // This test has no fixture to do it, and the messages would otherwise be there for the next
  // test.
  ResetDebugWindow();
}

// Fixture for a whole game with its debug window. StartCounting builds and starts the game, the
// queued answers in dialogs stand for the user, and Perform then runs an action as its menu entry
// would. An answer must be queued before the action that asks for it, because the question is
// asked and answered inside Perform.
class DebugWindow : public game_loop_test::GameLoopTest {
 protected:
  void SetUp() override {
    GameLoopTest::SetUp();
    // Has to be set before a test calls Start, which takes the game as it is then.
    game.debug = true;
  }

  // A game in debug mode whose instance counts its steps in global.n, with
  // the debug window shown as the runner shows it.
  bool StartCounting(int32_t instances = 1) {
    gamewriter::ObjectRecord counter;
    // global.n starts at 0 and grows by one per step for each instance, so with a single instance
    // it equals the number of steps. The logged "game end" shows that the end event ran, and how
    // often.
    counter.events.push_back(CodeEvent(0, 0, "global.n = 0; hp = 3;"));
    counter.events.push_back(CodeEvent(3, 0, "global.n += 1;"));
    counter.events.push_back(CodeEvent(7, 3, "gl_log(\"game end\");"));
    const int32_t object = AddObject("counter", counter);
    gamewriter::RoomRecord room;
    // The instances stand 10 apart, so their x tells them apart: 0 for the first, 10 for the
    // second.
    for (int32_t i = 0; i < instances; ++i) room.instances.push_back(Instance(object, 10 * i, 0));
    AddRoom("room0", room);
    if (!Start()) return false;
    ShowDebugForm();
    // Returns the flag rather than true, so the assertion in each test also proves that the game
    // came up in debug mode.
    return DebugMode;
  }

  TDebugForm& Form() { return DebugForm(); }

  // Adds a watch through the question the window asks.
  void Watch(const std::string& expression) {
    dialogs.QueueText(expression);
    // The last row is the empty one below the watches; adding from there puts the new watch at the
    // end.
    Form().SelectRow(Form().RowCount() - 1);
    Form().Perform(TDebugForm::kWatchAdd);
  }

  std::vector<std::string> Values() {
    std::vector<std::string> values;
    for (int32_t i = 0; i < Form().WatchCount(); ++i) values.push_back(Form().WatchValue(i));
    return values;
  }
  std::vector<std::string> Expressions() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < Form().WatchCount(); ++i) out.push_back(Form().WatchExpression(i));
    return out;
  }

  platform::ScriptedDialogDriver dialogs;
  platform::ScopedServices dialog_services{{.dialogs = &dialogs}};
};

TEST_F(DebugWindow, WatchesAreEvaluatedAfterEveryStepOfADebugGame) {
  ASSERT_TRUE(StartCounting());
  EXPECT_TRUE(Form().Visible());
  Watch("global.n");
  Watch("global.n * 2 + 0.5");
  Watch("1 +");                    // does not compile
  Watch("no_such_variable_here");  // fails when run
  Watch("\"text\"");
  const auto& asked = dialogs.Last<InputQueryRequest>();
  EXPECT_EQ(asked.title, "Provide an expression.");
  EXPECT_EQ(asked.prompt, "Please type in the expression");
  // The watches have values as soon as they are added, before any step: 0 * 2 + 0.5 shows as
  // "0.50". A bad expression shows its error as its value and raises no message.
  EXPECT_EQ(Values(), (std::vector<std::string>{"0", "0.50", "COMPILE ERROR", "ERROR", "text"}));
  // The game loop refreshes them after each step, in debug mode.
  Steps(3);
  // After three steps n is 3, and 3 * 2 + 0.5 gives "6.50". The two broken watches keep their
  // places and do not stop the ones after them.
  EXPECT_EQ(Values(), (std::vector<std::string>{"3", "6.50", "COMPILE ERROR", "ERROR", "text"}));
  // An empty answer adds nothing; neither does a cancelled question.
  dialogs.QueueText("");
  Form().Perform(TDebugForm::kWatchAdd);
  dialogs.Queue(0);
  Form().Perform(TDebugForm::kWatchAdd);
  EXPECT_EQ(Form().WatchCount(), 5);
  // Five watches and the empty row below them.
  EXPECT_EQ(Form().RowCount(), 6);
}

TEST_F(DebugWindow, WatchesAreChangedDeletedAndClearedByRow) {
  ASSERT_TRUE(StartCounting());
  Watch("1");
  Watch("2");
  Watch("3");
  // Change the middle one; the question starts from its expression.
  Form().SelectRow(1);
  dialogs.QueueText("20");
  Form().Perform(TDebugForm::kWatchChange);
  // The text field of the request holds what the question started with, not the answer given.
  EXPECT_EQ(dialogs.Last<InputQueryRequest>().text, "2");
  EXPECT_EQ(Expressions(), (std::vector<std::string>{"1", "20", "3"}));
  EXPECT_EQ(Values(), (std::vector<std::string>{"1", "20", "3"}));
  // On the empty last row a change adds, and a delete does nothing.
  Form().SelectRow(3);
  dialogs.QueueText("4");
  Form().Perform(TDebugForm::kWatchChange);
  EXPECT_EQ(dialogs.Last<InputQueryRequest>().text, "");
  // The added watch took row 3, so the empty row is now row 4.
  Form().SelectRow(4);
  Form().Perform(TDebugForm::kWatchDelete);
  EXPECT_EQ(Expressions(), (std::vector<std::string>{"1", "20", "3", "4"}));
  // The rows below a deleted one move up.
  Form().SelectRow(0);
  Form().Perform(TDebugForm::kWatchDelete);
  EXPECT_EQ(Expressions(), (std::vector<std::string>{"20", "3", "4"}));
  Form().Perform(TDebugForm::kWatchClear);
  EXPECT_EQ(Form().WatchCount(), 0);
  // The empty row remains after a clear, so there is still a row to add from.
  EXPECT_EQ(Form().RowCount(), 1);
}

TEST_F(DebugWindow, WatchesAreSavedToAndLoadedFromTextFiles) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kelvo-watches-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "watches.txt").string();
  ASSERT_TRUE(StartCounting());
  Watch("global.n");
  Watch("room_speed");
  // For a file dialog the queued text is the file name chosen.
  dialogs.QueueText(file);
  Form().Perform(TDebugForm::kWatchSave);
  const auto& save = dialogs.Last<platform::FileDialogRequest>();
  EXPECT_TRUE(save.save);
  EXPECT_EQ(save.default_extension, "txt");
  ASSERT_EQ(save.filters.size(), 2u);
  EXPECT_EQ(save.filters[0].description, "Text Files");
  // Read in binary, so that the CR LF line ends can be compared exactly on any system.
  std::ifstream in(file, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, "global.n\r\nroom_speed\r\n");
  // Loading appends every line, whatever ends it, and evaluates them.
  std::ofstream(file, std::ios::binary) << "1 + 1\nscore\r\n\r\nlives";
  dialogs.QueueText(file);
  Form().Perform(TDebugForm::kWatchLoad);
  EXPECT_FALSE(dialogs.Last<platform::FileDialogRequest>().save);
  // The file mixes LF, CR LF and a last line without an end, and each gives one expression. The
  // blank line gives none, and the watches already there stay in front.
  EXPECT_EQ(Expressions(),
            (std::vector<std::string>{"global.n", "room_speed", "1 + 1", "score", "lives"}));
  EXPECT_EQ(Values(), (std::vector<std::string>{"0", "30", "2", "0", "-1"}));
  // Cancelled dialogs change nothing.
  Form().Perform(TDebugForm::kWatchLoad);
  // No answer was queued for this second load, so the dialog came back cancelled.
  EXPECT_EQ(Form().WatchCount(), 5);
  std::filesystem::remove_all(folder);
}

TEST_F(DebugWindow, TypedCodeRunsOnceAndACompileErrorIsShown) {
  ASSERT_TRUE(StartCounting());
  Watch("global.z");
  dialogs.QueueText("global.z = 42");
  Form().Perform(TDebugForm::kExecute);
  const auto& asked = dialogs.Last<InputQueryRequest>();
  EXPECT_EQ(asked.title, "Execute some code.");
  EXPECT_EQ(asked.prompt, "Please type in the code");
  EXPECT_EQ(asked.text, "");
  // Running typed code refreshes the watches by itself; no step has run since.
  EXPECT_EQ(Values(), std::vector<std::string>{"42"});
  // The last text is offered again.
  dialogs.QueueText("global.z = (");
  Form().Perform(TDebugForm::kExecute);
  EXPECT_EQ(dialogs.Last<InputQueryRequest>().text, "global.z = 42");
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"COMPILE ERROR"});
  // Code that does not compile changes nothing, so z is still 42.
  EXPECT_EQ(Values(), std::vector<std::string>{"42"});
}

TEST_F(DebugWindow, TheSpeedTakesWholeNumbersAboveZeroOnly) {
  ASSERT_TRUE(StartCounting());
  // Words, zero, a negative number, a fraction, an empty text and a number too large for 32 bits
  // all leave the speed at 30; 12.5 is not rounded.
  for (const char* answer : {"abc", "0", "-5", "12.5", "", "99999999999"}) {
    dialogs.QueueText(answer);
    Form().Perform(TDebugForm::kSpeed);
    EXPECT_EQ(CurrentRoom->room_speed, 30) << answer;
  }
  // The question offers the present speed, which none of the answers changed.
  EXPECT_EQ(dialogs.Last<InputQueryRequest>().text, "30");
  EXPECT_EQ(dialogs.Last<InputQueryRequest>().title, "Changing Game Speed.");
  // Blanks around the number are accepted.
  dialogs.QueueText(" 45 ");
  Form().Perform(TDebugForm::kSpeed);
  EXPECT_EQ(CurrentRoom->room_speed, 45);
}

TEST_F(DebugWindow, PauseStepRunRestartAndStopDriveTheGame) {
  ASSERT_TRUE(StartCounting());
  using A = TDebugForm::Action;
  auto enabled = [&] {
    std::string out;
    // One digit per action, in the order run, pause, step, restart, stop.
    for (A a : {A::kRun, A::kPause, A::kStep, A::kRestart, A::kStop})
      out += Form().Enabled(a) ? '1' : '0';
    return out;
  };
  // Running: pause, restart and stop.
  EXPECT_EQ(enabled(), "01011");
  Form().Perform(A::kStep);  // not paused: nothing
  EXPECT_EQ(GlobalReal("n"), 0);
  Form().Perform(A::kPause);
  EXPECT_TRUE(PausedFlag);
  // Paused, everything but pause is possible.
  EXPECT_EQ(enabled(), "10111");
  Watch("global.n");
  Form().Perform(A::kStep);
  Form().Perform(A::kStep);
  // Each step action runs exactly one step and leaves the game paused.
  EXPECT_EQ(GlobalReal("n"), 2);
  EXPECT_EQ(Values(), std::vector<std::string>{"2"});
  // Run resumes the main loop, which a step limit ends here.
  SetSkipWaits(true);
  // The limit counts from here, not from the start of the game: n goes from 2 to 5. Without it,
  // the run action would not return, as the main loop runs inside it.
  SetStepLimit(3);
  Form().Perform(A::kRun);
  EXPECT_EQ(GlobalReal("n"), 5);
  EXPECT_FALSE(RunningFlag);
  // Reaching the limit ends the game properly, with its end event.
  EXPECT_EQ(Joined(), "game end");
  // With the game over, no action is offered, not even a restart.
  EXPECT_EQ(enabled(), "00000");
  // A stopped game: nothing runs.
  Form().Perform(A::kRun);
  Form().Perform(A::kStop);
  EXPECT_EQ(GlobalReal("n"), 5);
}

TEST_F(DebugWindow, RestartWhilePausedStartsAgainAndStopEndsAPausedGame) {
  ASSERT_TRUE(StartCounting());
  using A = TDebugForm::Action;
  Form().Perform(A::kPause);
  Form().Perform(A::kStep);
  EXPECT_EQ(GlobalReal("n"), 1);
  SetSkipWaits(true);
  // The game stands at n = 1 here. The restart sets n to 0 before the two steps, so the result is
  // 2; going on without a restart would give 3.
  SetStepLimit(2);
  Form().Perform(A::kRestart);
  // The restart ran the game end, cleared the globals and counted anew.
  EXPECT_EQ(GlobalReal("n"), 2);
  // One end comes from the restart and the other from the step limit that stops the new run.
  EXPECT_EQ(Joined(), "game end game end");
  // The log is shared by both games in this test; emptied, it shows only the end of the second
  // one.
  game_loop_test::log.clear();
  ASSERT_TRUE(Start());
  PausedFlag = true;
  Form().Perform(A::kStop);
  // No main loop is running that could act on a request, so the stop action has to end the paused
  // game itself before it returns.
  EXPECT_FALSE(RunningFlag);
  EXPECT_FALSE(PausedFlag);
  EXPECT_EQ(Joined(), "game end");
  EXPECT_EQ(CurrentRoom, nullptr);
}

TEST_F(DebugWindow, ClosingTheWindowStopsTheGameAndAHiddenWindowIsNotRefreshed) {
  ASSERT_TRUE(StartCounting());
  Watch("global.n");
  Form().Hide();
  Steps(2);
  // The steps did run and n is 2, but the hidden window still has the value from when the watch
  // was added.
  EXPECT_EQ(Values(), std::vector<std::string>{"0"});
  Form().Show();
  Steps(1);
  // Shown again, the next step brings the watch up to date, with the two steps it missed included.
  EXPECT_EQ(Values(), std::vector<std::string>{"3"});
  // Closing while paused has to end the game within the call, as no step follows that could do it.
  PausedFlag = true;
  Form().Close();
  EXPECT_FALSE(Form().Visible());
  EXPECT_FALSE(RunningFlag);
  EXPECT_EQ(Joined(), "game end");
}

TEST_F(DebugWindow, TheGlobalWindowListsTheKeyVariablesThenTheGames) {
  ASSERT_TRUE(StartCounting());
  // The length 9 is given because the text has a NUL inside; made from the plain literal, it would
  // end at "gold".
  GlobalVariables().SetValue(UserVariableId("treasure"), 0,
                             RValue::String(RString(std::string_view("gold\0coin", 9))));
  Form().Perform(TDebugForm::kShowGlobal);
  TDebugInfoForm* window = Form().GlobalWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->Caption(), "Global Variables");
  const std::string& text = window->Text();
  const std::string separator = std::string(32, '_') + "\r\n";
  const std::string mouse_x = Line("mouse_x", "");
  // The mouse position is not known here, so the CR LF is cut off and only the 20 characters of
  // the padded name are compared.
  EXPECT_EQ(text.rfind(mouse_x.substr(0, mouse_x.size() - 2), 0), 0u) << text;
  // The CR LF in front ties the name to the start of a line, so a longer name with the same ending
  // would not match.
  EXPECT_NE(text.find("\r\n" + Line("room_speed", "30")), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n" + Line("lives", "-1")), std::string::npos) << text;
  // A line of 32 underscores separates the groups: keyboard_string closes one and score opens the
  // next.
  EXPECT_NE(text.find(Line("keyboard_string", "") + separator + "score:"), std::string::npos)
      << text;
  EXPECT_NE(text.find(Line("error_occurred", "0") + "error_last:"), std::string::npos) << text;
  // The game's globals come last, in the order of the list, NUL bytes dropped.
  EXPECT_NE(text.find(separator + Line("n", "0") + Line("treasure", "goldcoin")), std::string::npos)
      << text;
  Steps(2);
  // The pointer taken before the steps is still good, as an open window is refreshed in place
  // after each step.
  EXPECT_NE(window->Text().find(Line("n", "2")), std::string::npos);
}

TEST_F(DebugWindow, LocalWindowsFollowAnInstanceByIdOrItsObjectsName) {
  ASSERT_TRUE(StartCounting(2));
  // Ids are given out in order, so the first instance has the id just below the last one.
  const std::string first_id = std::to_string(game.last_instance_id - 1);
  dialogs.QueueText(std::to_string(game.last_instance_id));
  Form().Perform(TDebugForm::kShowLocal);
  EXPECT_EQ(dialogs.Last<InputQueryRequest>().title, "Showing Local Variables.");
  EXPECT_EQ(dialogs.Last<InputQueryRequest>().prompt,
            "Please provide the instance id or object name.");
  dialogs.QueueText("counter");
  Form().Perform(TDebugForm::kShowLocal);
  dialogs.QueueText("nobody");
  Form().Perform(TDebugForm::kShowLocal);
  // The name that matches nothing opened a window too, so there are three.
  ASSERT_EQ(Form().LocalWindowCount(), 3);
  const std::string by_id = Form().LocalWindow(0)->Text();
  EXPECT_EQ(Form().LocalWindow(0)->Caption(),
            "Local Variables for " + std::to_string(game.last_instance_id));
  // x is 10, so the id led to the second instance.
  EXPECT_EQ(by_id.rfind(Line("x", "10") + Line("y", "0") + Line("direction", "0"), 0), 0u) << by_id;
  EXPECT_NE(by_id.find(Line("id", std::to_string(game.last_instance_id))), std::string::npos);
  // The variables the object's own code set, here hp, follow the built-in ones after a separator.
  EXPECT_NE(by_id.find(Line("path_scale", "1") + std::string(32, '_') + "\r\n" + Line("hp", "3")),
            std::string::npos)
      << by_id;
  // By name: the first instance of the object.
  const std::string by_name = Form().LocalWindow(1)->Text();
  EXPECT_EQ(by_name.rfind(Line("x", "0"), 0), 0u) << by_name;
  EXPECT_NE(by_name.find(Line("id", first_id)), std::string::npos);
  EXPECT_EQ(Form().LocalWindow(2)->Text(), "NO SUCH INSTANCE EXISTS");
  // A window the user closed is used again for the next question.
  Form().LocalWindow(2)->Hide();
  dialogs.QueueText("counter");
  Form().Perform(TDebugForm::kShowLocal);
  // The count stays at 3: the hidden window takes the new question and changes its caption, and no
  // fourth one is made.
  EXPECT_EQ(Form().LocalWindowCount(), 3);
  EXPECT_EQ(Form().LocalWindow(2)->Caption(), "Local Variables for counter");
}

TEST_F(DebugWindow, AtMostAHundredLocalWindowsAreOpen) {
  ASSERT_TRUE(StartCounting());
  // The same name each time still opens a new window, since only a hidden one is used again.
  for (int32_t i = 0; i < TDebugForm::kMaxLocalWindows; ++i) {
    dialogs.QueueText("counter");
    Form().Perform(TDebugForm::kShowLocal);
  }
  EXPECT_EQ(Form().LocalWindowCount(), 100);
  dialogs.QueueText("counter");
  Form().Perform(TDebugForm::kShowLocal);
  EXPECT_EQ(Form().LocalWindowCount(), 100);
  // A cancelled question opens nothing either.
  Form().LocalWindow(5)->Hide();
  // With window 5 hidden there is room for another, so it is the cancelled question, not the
  // limit, that keeps it closed.
  dialogs.Queue(0);
  Form().Perform(TDebugForm::kShowLocal);
  EXPECT_FALSE(Form().LocalWindow(5)->Visible());
}

TEST_F(DebugWindow, TheInstancesWindowAndTheStatusBar) {
  game.sprites.Add("spr_box", gamewriter::SpriteRecordBytes([] {
                     gamewriter::SpriteRecord sprite;
                     sprite.width = 8;
                     sprite.height = 8;
                     sprite.bbox_right = 7;
                     // The box spans 0 to 7 both ways, the full 8 by 8 image, and precise is off,
                     // so the whole rectangle counts as the instance.
                     sprite.bbox_bottom = 7;
                     sprite.transparent = false;
                     sprite.precise = false;
                     gamewriter::Image32 frame;
                     frame.width = 8;
                     frame.height = 8;
                     frame.pixels.assign(64, 0xFFFFFFFFu);
                     sprite.frames.push_back(frame);
                     return sprite;
                   }()));
  gamewriter::ObjectRecord boxed;
  boxed.sprite = 0;
  const int32_t box = AddObject("a_rather_long_object_name", boxed);
  gamewriter::RoomRecord room;
  room.instances.push_back(Instance(box, 100, 100));
  room.instances.push_back(Instance(box, 200, 100));
  AddRoom("room0", room);
  ASSERT_TRUE(Start());
  // A point inside the second instance, which covers x 200 to 207 and y 100 to 107.
  int32_t mouse_x = 203, mouse_y = 104;
  // The lambda holds references, so assigning mouse_x later moves the mouse without installing a
  // new service.
  platform::ScopedServices mouse{{.room_mouse = [&](int32_t& x, int32_t& y) {
    x = mouse_x;
    y = mouse_y;
  }}};
  ShowDebugForm();
  Form().Perform(TDebugForm::kShowInstances);
  const std::string id1 = std::to_string(game.last_instance_id - 1);
  const std::string id2 = std::to_string(game.last_instance_id);
  char line1[80], line2[80];
  // The width 14 pads short names but does not cut: the object name has 25 characters, is printed
  // whole and pushes the sprite name to the right.
  std::snprintf(line1, sizeof line1, "%6s %14s %14s\r\n", id1.c_str(), "a_rather_long_object_name",
                "spr_box");
  std::snprintf(line2, sizeof line2, "%6s %14s %14s\r\n", id2.c_str(), "a_rather_long_object_name",
                "spr_box");
  // The underline is as wide as the columns without overlong names: 6 + 1 + 14 + 1 + 14 = 36.
  EXPECT_EQ(Form().InstancesWindow()->Text(), "   Id     Object Name    Sprite Name\r\n" +
                                                  std::string(36, '_') + "\r\n" + line1 + line2);
  EXPECT_EQ(Form().InstancesWindow()->Caption(), "All Instances");
  Steps(1);
  EXPECT_EQ(Form().Status()[1], "2 inst");
  // The frame rate depends on the machine, so only the unit after it is compared.
  EXPECT_EQ(Form().Status()[0].substr(Form().Status()[0].size() - 4), " fps");
  EXPECT_EQ(Form().Status()[2], "mouse id: " + id2);
  mouse_x = 50;
  // Tick refreshes the status bar without a step of the game.
  Form().Tick();
  // At x = 50 the mouse is left of both boxes; the label stays and the id is empty.
  EXPECT_EQ(Form().Status()[2], "mouse id: ");
}

}  // namespace
}  // namespace debug_window_test

// The interaction built-ins answered by a scripted dialog driver: what each
// dialog is asked and what the game gets back, the high-score table in a
// scratch registry, the look of the message dialog, keyboard, mouse and
// joystick checks with scripted input, and the waits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "functions/Function_Interaction.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Text.h"
#include "media/Graphics_Window.h"
#include "media/Sound_DirectX.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Audio.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Joystick.h"
#include "platform/Platform_Services.h"
#include "runtime/Game_Data.h"
#include "runtime/IO_Main.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Score.h"
#include "runtime/Support_Message.h"
#include "tests/functions/file_test_support.h"
#include "tests/functions/math_test_support.h"
#include "tests/support/fake_window_support.h"

namespace {

using builtin_test::R;
using builtin_test::S;
using platform::ScriptedDialogDriver;

// Runs the interaction built-ins without a desktop. A test queues answers on the scripted driver,
// calls a built-in by name and then examines the request the driver recorded, the returned value
// and the reports. Files go to the scratch folder of the base class.
class Interaction : public file_test::ScratchFolderTest {
 protected:
  void SetUp() override {
    file_test::ScratchFolderTest::SetUp();
    GameId = 4711;
    // A menu opened without a position is expected at this point.
    screen.SetMousePosition(300, 200);
  }

  // Calls a built-in by name with a key held, and says whether the input
  // state was cleared afterwards.
  RValue Call(const char* name, std::initializer_list<RValue> args) {
    return builtin_test::Call(builtin_test::RoutineNamed(name, InteractionFunctionRows()), args);
  }
  // Holds key 65 down, makes the call and tells whether the key was let go by it. The built-in's
  // own result is dropped.
  bool ClearsInput(const char* name, std::initializer_list<RValue> args) {
    InputKeyDown(65);
    Call(name, args);
    return !KeyIsDown(65);
  }

  // Declared before the services that point at them: members are destroyed in reverse order, so
  // the services are withdrawn before the driver and the display go.
  ScriptedDialogDriver dialogs;
  FakeDisplay screen;
  platform::ScopedServices services{{.display = &screen, .dialogs = &dialogs}};
};

TEST_F(Interaction, MessagesAndQuestionsAskTheDriverAndClearTheInput) {
  // The answer is the button's number, counted from 1 over all three caption slots, with 0 for a
  // dialog closed by Escape. The result is what the script receives.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::array<std::string, 3> captions;
    int32_t answer;
    double result;
  };
  // show_message returns 0 even when its button, number 2, is pressed. In show_message_ext the
  // empty second caption keeps its slot, so "C" still answers 3.
  const std::vector<Case> cases = {
      {"show_message", {S("one#two")}, {"", "OK", ""}, 2, 0},
      {"show_question", {S("one#two")}, {"Yes", "", "No"}, 1, 1},
      {"show_question", {S("one#two")}, {"Yes", "", "No"}, 3, 0},
      {"show_question", {S("one#two")}, {"Yes", "", "No"}, 0, 0},  // Escape
      {"show_message_ext", {S("one#two"), S("&A"), S(""), S("C")}, {"&A", "", "C"}, 3, 3},
      {"show_message_ext", {S("one#two"), S("&A"), S(""), S("C")}, {"&A", "", "C"}, 0, 0},
  };
  for (const Case& c : cases) {
    // The answer is queued first because the call returns only once the dialog is answered.
    dialogs.Queue(c.answer);
    InputKeyDown(65);
    RValue result;
    // Goes through the table row directly: the arguments are in a vector, which the fixture's
    // Call, taking an initializer list, can't accept.
    builtin_test::RoutineNamed(c.name, InteractionFunctionRows())(
        nullptr, nullptr, int(c.args.size()), c.args.data(), result);
    EXPECT_EQ(result.real, c.result) << c.name << " " << c.answer;
    EXPECT_FALSE(KeyIsDown(65)) << c.name;
    const auto& shown = dialogs.Last<platform::MessageDialogRequest>();
    // The script's # becomes a line break before the driver sees the text.
    EXPECT_EQ(shown.text, "one\rtwo") << c.name;
    EXPECT_EQ(shown.captions, c.captions) << c.name;
    EXPECT_FALSE(shown.input);
  }
  EXPECT_TRUE(file_test::Reports().empty());
}

TEST_F(Interaction, InputDialogsReadTheirAnswers) {
  struct Case {
    std::string answer;
    double default_value;
    std::string shown_default;
    double result;
  };
  // Blanks around a number are accepted. Empty text, letters, a number with a tail and a number
  // too big for 32 bits all give the default, which is itself rounded to a whole number first: 2.5
  // is shown and returned as 2, 3.5 as 4.
  for (const Case& c : std::vector<Case>{{"42", 7, "7", 42},
                                         {" -13 ", 7, "7", -13},
                                         {"abc", 2.5, "2", 2},  // ties to even
                                         {"", 3.5, "4", 4},
                                         {"12x", -1, "-1", -1},
                                         {"99999999999", 5, "5", 5}}) {
    dialogs.QueueText(c.answer);
    EXPECT_EQ(Call("get_integer", {S("How many?#"), R(c.default_value)}).real, c.result)
        << c.answer;
    const auto& shown = dialogs.Last<platform::MessageDialogRequest>();
    EXPECT_EQ(shown.text, "How many?\r");
    EXPECT_TRUE(shown.input);
    EXPECT_EQ(shown.input_text, c.shown_default);
    EXPECT_EQ(shown.captions, (std::array<std::string, 3>{"", "OK", ""}));
  }
  // Queued for a single dialog: the next get_string finds no answer left and so acts as a closed
  // dialog.
  dialogs.QueueText("Zoe");
  EXPECT_EQ(Call("get_string", {S("Name?"), S("player")}).string.str(), "Zoe");
  // Closed without an answer: the field's text as given.
  EXPECT_EQ(Call("get_string", {S("Name?"), S("player")}).string.str(), "player");
  EXPECT_TRUE(ClearsInput("get_string", {S("Name?"), S("")}));
}

TEST_F(Interaction, MenusNumberTheirItemsWithoutSeparatorsAndFallBackToTheDefault) {
  dialogs.Queue(2);  // the third line, "No"
  EXPECT_EQ(Call("show_menu_pos", {R(10), R(20), S("Yes|-|No"), R(-5)}).real, 1);
  const auto& menu = dialogs.Last<platform::PopupMenuRequest>();
  EXPECT_EQ(menu.items, (std::vector<std::string>{"Yes", "-", "No"}));
  EXPECT_EQ(menu.x, 10);
  EXPECT_EQ(menu.y, 20);
  // -1 stands for a menu closed without a choice. The default then comes back exactly as given,
  // 2.5 and not rounded.
  dialogs.Queue(-1);
  // The empty item in the middle is kept as a line, while the bar at the end adds none.
  EXPECT_EQ(Call("show_menu", {S("a||b|"), R(2.5)}).real, 2.5);
  EXPECT_EQ(dialogs.Last<platform::PopupMenuRequest>().items,
            (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(dialogs.Last<platform::PopupMenuRequest>().x, 300);  // at the mouse
  dialogs.Queue(0);
  EXPECT_EQ(Call("show_menu", {S(""), R(7)}).real, 7);  // no items: nothing to choose
  EXPECT_TRUE(ClearsInput("show_menu", {S("a"), R(0)}));
}

TEST_F(Interaction, PickersGiveScriptPathsOrNothing) {
  dialogs.Queue(0x336699);
  // The initial colour is rounded, 255.4 to 255, before the picker gets it.
  EXPECT_EQ(Call("get_color", {R(255.4)}).real, 0x336699);
  EXPECT_EQ(dialogs.Last<platform::ColorRequest>().initial, 255);
  // A cancelled picker returns -1, which no colour value equals.
  dialogs.Queue(-1);
  EXPECT_EQ(Call("get_color", {R(1)}).real, -1);

  dialogs.QueueText(folder_ + "/levels/one.lvl");
  // The filter text alternates between a description and its patterns, with semicolons between
  // patterns, so these four parts make two filters.
  const RValue open = Call("get_open_filename", {S("Levels|*.lvl;*.txt|All|*.*"), S("one.lvl")});
  std::string want = folder_ + "\\levels\\one.lvl";
  // The scratch folder's own path has forward slashes as well, so the whole expected string is
  // converted, not just the part added to it.
  for (char& ch : want)
    if (ch == '/') ch = '\\';
  EXPECT_EQ(open.string.str(), want);
  const auto& request = dialogs.Last<platform::FileDialogRequest>();
  EXPECT_FALSE(request.save);
  EXPECT_EQ(request.file_name, "one.lvl");
  EXPECT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].patterns, (std::vector<std::string>{"*.lvl", "*.txt"}));
  // The folder argument is absent here, so the dialog is expected to open in the current
  // directory.
  EXPECT_EQ(std::filesystem::path(request.folder), std::filesystem::current_path());
  // Nothing is queued from here on, so these dialogs end without a choice and return an empty
  // string.
  EXPECT_EQ(Call("get_save_filename", {S(""), S("x")}).string.str(), "");
  EXPECT_TRUE(dialogs.Last<platform::FileDialogRequest>().save);
  EXPECT_EQ(Call("get_directory", {S("")}).string.str(), "");
  Call("get_directory_alt", {S("Where?"), S("")});
  EXPECT_EQ(dialogs.Last<platform::FolderDialogRequest>().caption, "Where?");
  EXPECT_TRUE(ClearsInput("get_color", {R(0)}));
}

// Empty places count as a score of 0 under the name "<nobody>". An entry goes below all scores
// equal to or above its own, and whatever is pushed past place ten is lost.
TEST_F(Interaction, HighscoresAreOrderedAndTiesDoNotMoveIn) {
  for (int32_t place = 1; place <= 10; ++place) {
    EXPECT_EQ(Call("highscore_name", {R(place)}).string.str(), "<nobody>");
    EXPECT_EQ(Call("highscore_value", {R(place)}).real, 0);
  }
  Call("highscore_add", {S("Ann"), R(500)});
  Call("highscore_add", {S("Ben"), R(900)});
  Call("highscore_add", {S("Cat"), R(500)});  // a tie goes below
  Call("highscore_add", {S("Dan"), R(-20)});  // below every empty place's 0
  const std::vector<std::pair<std::string, int32_t>> want = {
      {"Ben", 900}, {"Ann", 500}, {"Cat", 500}, {"<nobody>", 0}};
  // Places are numbered from 1, the list from 0.
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(Call("highscore_name", {R(double(i + 1))}).string.str(), want[i].first);
    EXPECT_EQ(Call("highscore_value", {R(double(i + 1))}).real, want[i].second);
  }
  // Fill the table with 100s: 900, 500, 500, then seven of 100.
  for (int i = 0; i < 7; ++i) Call("highscore_add", {S("x"), R(100)});
  EXPECT_EQ(Call("highscore_value", {R(10)}).real, 100);
  // Equal to the lowest score in a full table, it would belong below place ten and is dropped.
  Call("highscore_add", {S("same"), R(100)});
  EXPECT_EQ(Call("highscore_name", {R(10)}).string.str(), "x");
  // 101 beats the seven 100s but not the 500s, so it takes place 4 right above them.
  Call("highscore_add", {S("more"), R(101)});
  EXPECT_EQ(Call("highscore_name", {R(4)}).string.str(), "more");
  // Places outside 1 to 10 give 0 and an empty name, not the "<nobody>" of an empty place.
  EXPECT_EQ(Call("highscore_value", {R(0)}).real, 0);
  EXPECT_EQ(Call("highscore_name", {R(11)}).string.str(), "");
  Call("highscore_clear", {});
  EXPECT_EQ(Call("highscore_value", {R(1)}).real, 0);
  EXPECT_EQ(Call("highscore_name", {R(1)}).string.str(), "<nobody>");
}

TEST_F(Interaction, StoredEntriesRoundTripNegativeScoresAndCutLongNames) {
  // The scores cross a byte boundary at 255 and 256 and include both ends of the 32-bit range. The
  // lowest is written as a subtraction because 2147483648 does not fit an int before its sign is
  // applied.
  for (int32_t score : {0, 1, -1, 255, 256, -40000, 2147483647, int32_t(-2147483647 - 1)}) {
    std::string name;
    int32_t back = 0;
    // The name ends in a byte above 127, which must survive encoding although the stored text uses
    // plain letters.
    const std::string text = EncodeHighscoreEntry("Zo\xEB", score, 12);
    // The stored form uses just sixteen letters, A to P.
    for (char c : text) EXPECT_TRUE(c >= 'A' && c <= 'P');
    // Decoding takes the same third argument, 12, as encoding did. Fatal, since the name and score
    // mean nothing if it fails.
    ASSERT_TRUE(DecodeHighscoreEntry(text, 12, name, back));
    EXPECT_EQ(back, score);
    EXPECT_EQ(name, "Zo\xEB");
  }
  // Writes the place directly, past the ordering of highscore_add, which would never put -5 above
  // the empty places' 0.
  WriteHighscore(1, "below", -5);
  EXPECT_EQ(Call("highscore_value", {R(1)}).real, -5);
  EXPECT_EQ(Call("highscore_name", {R(1)}).string.str(), "below");
  const std::string longest(300, 'n');
  // 5 beats both the -5 and the zeros, so the long name takes place 1, where it is read back cut
  // to 240 characters.
  Call("highscore_add", {S(longest), R(5)});
  EXPECT_EQ(Call("highscore_name", {R(1)}).string.str(), longest.substr(0, 240));
  // Text that is no entry reads as an empty place.
  std::string name;
  int32_t score = 0;
  EXPECT_FALSE(DecodeHighscoreEntry("not an entry", 12, name, score));
  // Both letters are within A to P, so this one has to be rejected for something other than its
  // characters.
  EXPECT_FALSE(DecodeHighscoreEntry("AB", 12, name, score));
}

TEST_F(Interaction, HighscoreShowAsksForTheNameAtTheNewPlace) {
  Call("highscore_add", {S("Ann"), R(900)});
  // The order is window, new entry, other entries, as the request shows below.
  Call("highscore_set_colors", {R(1), R(2), R(3)});
  Call("highscore_set_strings", {S("Best"), S("-"), S("bye")});
  // Style 3 is bold and italic together. The next call changes the name and size, but its style 5
  // is not taken over.
  Call("highscore_set_font", {S("Arial"), R(14), R(3)});
  Call("highscore_set_font", {S("Courier"), R(9), R(5)});  // style kept
  dialogs.QueueText("Bob");
  // The score is rounded to 650 and falls below 900, so the dialog opens with place 2 ready for a
  // name. The typed "Bob" is stored there afterwards.
  Call("highscore_show", {R(650.4)});
  const auto& shown = dialogs.Last<platform::HighscoreRequest>();
  EXPECT_EQ(shown.new_place, 2);
  // The list counts from 0, so index 1 is place 2.
  EXPECT_EQ(shown.places[1].score, 650);
  EXPECT_EQ(shown.places[0].name, "Ann");
  EXPECT_EQ(shown.places[2].name, "<nobody>");  // as stored when Ann came in
  EXPECT_EQ(shown.caption, "Best");
  EXPECT_EQ(shown.close_hint, "bye");
  EXPECT_EQ(shown.window_color, 1);
  EXPECT_EQ(shown.new_color, 2);
  EXPECT_EQ(shown.other_color, 3);
  EXPECT_EQ(shown.font.name, "Courier");
  EXPECT_EQ(shown.font.size, 9);
  EXPECT_TRUE(shown.font.bold && shown.font.italic);
  EXPECT_EQ(Call("highscore_name", {R(2)}).string.str(), "Bob");
  EXPECT_EQ(Call("highscore_value", {R(2)}).real, 650);
  // A score that earns no place shows the table without a name to type.
  for (int i = 0; i < 8; ++i) Call("highscore_add", {S("y"), R(700)});
  // The table is full by now: 900, eight times 700 and 650. A score of 1 gets no place, shown as
  // -1. The colours 4 and 5 replace those of new and other entries, while the window colour 1 set
  // earlier remains.
  Call("highscore_show_ext", {R(1), R(-1), R(0), R(4), R(5), S("Times"), R(11)});
  EXPECT_EQ(dialogs.Last<platform::HighscoreRequest>().new_place, -1);
  EXPECT_FALSE(dialogs.Last<platform::HighscoreRequest>().border);
  EXPECT_EQ(dialogs.Last<platform::HighscoreRequest>().new_color, 4);
  EXPECT_EQ(dialogs.Last<platform::HighscoreRequest>().window_color, 1);
  EXPECT_TRUE(ClearsInput("highscore_show", {R(0)}));
}

// The table drawn into the room on the recording device.
class InteractionDrawing : public Interaction {
 protected:
  // Adds a drawing device to the dialog fixture: a window is attached first, then a 640 x 480
  // device is started, so that text can be drawn and its vertices recorded.
  void SetUp() override {
    Interaction::SetUp();
    AttachWindow(nullptr);
    ASSERT_TRUE(InitDevice(0, 640, 480, false));
  }

  // The corners of every glyph quad drawn since the log was cleared.
  std::vector<std::array<float, 2>> DrawnCorners() const {
    std::vector<std::array<float, 2>> corners;
    // Corners are kept in drawing order, so comparing two such lists also compares the order in
    // which the texts were drawn.
    for (const platform::RecordingDevice::Call* call : rec->Calls("DrawPrimitiveUP"))
      for (const platform::RecordingDevice::Vertex& v : call->vertices)
        corners.push_back({v.x, v.y});
    return corners;
  }

  // Stands before the member whose initialiser passes it to the factory. Members are initialised
  // in declaration order, so the null set here can't overwrite what the factory puts in.
  platform::RecordingDevice* rec = nullptr;
  platform::ScopedServices drawing{{.device = platform::FakeFactory(rec)}};
};

// Draws the table with the built-in, then draws the same texts one by one at the expected places,
// and demands the same corners from both. This keeps glyph sizes out of the test.
TEST_F(InteractionDrawing, DrawHighscoreWritesNamesAtTheLeftAndScoresEndingAtTheRight) {
  Call("highscore_add", {S("Ann"), R(900)});
  Call("highscore_add", {S("Ben"), R(-35)});  // below every empty place's 0: not shown
  Call("highscore_add", {S("Cy"), R(70)});
  struct Case {
    double x1, y1, x2, y2;
    // For the first case: left 10.5 rounds to 10, the width 210.4 - 10.5 = 199.9 to 200, and a
    // tenth of the height, (145 - 20) / 10 = 12.5, to a step of 12.
    int32_t left, top, width, step;  // rounded, ties to even
  };
  // The width and step come from the rounded differences, not from differences
  // of rounded corners: the third case tells the two apart (10 against 11), and
  // its step of 12.5 rounds to the even 12.
  for (const Case& c :
       {Case{10.5, 20, 210.4, 145, 10, 20, 200, 12}, Case{11.5, 0.5, 111.5, 100.5, 12, 0, 100, 10},
        Case{10.4, 0, 20.8, 125, 10, 0, 10, 12}}) {
    // Cleared before each of the two drawings, so that each list holds one drawing alone.
    rec->ClearLog();
    Call("draw_highscore", {R(c.x1), R(c.y1), R(c.x2), R(c.y2)});
    const std::vector<std::array<float, 2>> drawn = DrawnCorners();
    rec->ClearLog();
    // All ten places are drawn, the empty ones as "<nobody>" and 0.
    std::vector<std::pair<std::string, int32_t>> places(10, {"<nobody>", 0});
    places[0] = {"Ann", 900};
    places[1] = {"Cy", 70};
    for (size_t i = 0; i < places.size(); ++i) {
      const double y = c.top + double(i) * c.step;
      DrawTextBlock(places[i].first, -1, -1, c.left, y);
      const std::string score = std::to_string(places[i].second);
      // The score's own width is taken off the right edge, so scores of any length end at the same
      // x.
      DrawTextBlock(score, -1, -1, c.left + c.width - TextBlockWidth(score, -1), y);
    }
    const std::vector<std::array<float, 2>> expected = DrawnCorners();
    // Without this, two empty lists would compare equal and the test would pass with nothing
    // drawn.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(drawn, expected) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
  }
}

// The dialog is decided by place ten alone, with an equal score included; whether the name then
// enters is left to the ordering rule, where a tie loses.
TEST_F(Interaction, HighscoreAddCurrentAsksWhenTheScoreReachesPlaceTen) {
  for (int i = 0; i < 10; ++i) Call("highscore_add", {S("z"), R(100)});
  // One below place ten, so the player is not asked at all.
  Score = 99;
  Call("highscore_add_current", {});
  EXPECT_TRUE(dialogs.Shown().empty());
  Score = 100;  // equal to place 10: asked, but a tie does not move in
  dialogs.QueueText("Eve");
  Call("highscore_add_current", {});
  const auto& asked = dialogs.Last<platform::MessageDialogRequest>();
  EXPECT_EQ(asked.text, "You reached a place in the highscore table.\rPlease provide your name.");
  EXPECT_EQ(asked.input_text, "player");
  EXPECT_EQ(Call("highscore_name", {R(10)}).string.str(), "z");
  // Above every stored 100, so the name goes to place 1.
  Score = 150;
  dialogs.QueueText("Fay");
  Call("highscore_add_current", {});
  EXPECT_EQ(Call("highscore_name", {R(1)}).string.str(), "Fay");
  // Score is a global and would carry over into later tests.
  Score = 0;
}

// The opacity is scaled by 255 and rounded, 0.5 giving 127.5 and so 128. Values too large for an
// integer and infinities end at the nearer limit, and NaN gives 0. Blending is on for every alpha
// below 255.
TEST_F(Interaction, MessageAlphaIsTheRoundedOpacityClampedToAByte) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    int32_t alpha;
  } cases[] = {
      {1.2, 255}, {1, 255},   {0.5, 128},        {0, 0}, {-3, 0}, {1e300, 255},
      {-inf, 0},  {inf, 255}, {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Call("message_alpha", {R(c.value)});
    EXPECT_EQ(MessageDialogLook().alpha, c.alpha);
    EXPECT_EQ(MessageDialogLook().alpha_blend, c.alpha < 255);
  }
}

// The message settings are kept between calls and handed along with the next dialog's request, so
// they are set first and examined on the request afterwards.
TEST_F(Interaction, MessageLookGoesWithEveryLaterDialog) {
  Call("message_alpha", {R(0.5)});
  // The empty name and size -1 end up as Arial 10; colour 255 and style 1, bold, are taken as
  // given.
  Call("message_text_font", {S(""), R(-1), R(255), R(1)});
  // Colour -1 ends up as 0xFFFFFF, its low 24 bits.
  Call("message_button_font", {S("Courier"), R(14), R(-1), R(9)});
  Call("message_mouse_color", {R(65280)});
  Call("message_input_color", {R(12)});
  Call("message_position", {R(40), R(50)});
  Call("message_size", {R(300), R(0)});
  // The first argument turns the border on, the second is the caption.
  Call("message_caption", {R(1), S("Note")});
  Call("show_message", {S("hi")});
  const platform::MessageLook& look = dialogs.Last<platform::MessageDialogRequest>().look;
  EXPECT_EQ(look.text_font.name, "Arial");
  EXPECT_EQ(look.text_font.size, 10);
  EXPECT_EQ(look.text_font.color, 255);
  EXPECT_TRUE(look.text_font.bold);
  EXPECT_EQ(look.button_font.name, "Courier");
  EXPECT_EQ(look.button_font.size, 14);
  EXPECT_EQ(look.button_font.color, 0xFFFFFF);
  EXPECT_TRUE(look.button_font.bold);  // style 9 keeps the bold buttons
  EXPECT_EQ(look.mouse_color, 65280);
  EXPECT_EQ(look.input_color, 12);
  EXPECT_TRUE(look.fixed_position);
  EXPECT_EQ(look.left, 40);
  EXPECT_EQ(look.width, 300);
  EXPECT_TRUE(look.border);
  EXPECT_EQ(look.caption, "Note");
  EXPECT_EQ(look.alpha, 128);
  // Missing resources change nothing and say so.
  Call("message_background", {R(3)});
  Call("message_button", {R(-1)});
  EXPECT_EQ(file_test::Reports(),
            (std::vector<std::string>{"Trying to set a non-existing message background",
                                      "Trying to set a non-existing message button"}));
  // Number 3 names no background, so the look still has none after the call.
  EXPECT_TRUE(MessageDialogLook().background.Empty());
  // Puts the look back to its defaults, full opacity and no fixed position, which also keeps these
  // settings from later tests.
  ResetMessageLook();
  EXPECT_EQ(MessageDialogLook().alpha, 255);
  EXPECT_FALSE(MessageDialogLook().fixed_position);
}

// A missing file is reported in words. A file that exists but is no picture passes silently, with
// neither a report nor a window.
TEST_F(Interaction, SplashWindowsReportMissingFilesAndShowNothingForUnreadableOnes) {
  Call("show_image", {S("missing.png"), R(1), R(0)});
  Call("show_video", {S("missing.avi"), R(0), R(0)});
  Call("show_text", {S("missing.rtf"), R(0), R(0), R(0)});
  EXPECT_EQ(
      file_test::Reports(),
      (std::vector<std::string>{"Image file not found.", "Video file not found (or name too long).",
                                "Text file not found."}));
  Put("broken.png", "not a picture");
  Call("show_image", {S("broken.png"), R(1), R(0)});
  // Reading the reports also empties them, so the three from the missing files are gone and an
  // empty list means that the broken picture added none.
  EXPECT_TRUE(file_test::Reports().empty());
  EXPECT_TRUE(dialogs.Shown().empty());
  // The content does not matter: the file has to exist, and its path is handed to the driver.
  Put("clip.avi", "x");
  // The flag is rounded, so 0.6 counts as 1 and means full screen, while the 0.4 given to
  // show_text below counts as 0.
  Call("show_video", {S("clip.avi"), R(0.6), R(1)});
  const auto& video = dialogs.Last<platform::SplashRequest>();
  EXPECT_EQ(video.kind, platform::SplashKind::Video);
  EXPECT_TRUE(video.full_screen);
  EXPECT_TRUE(video.loop);
  // Compares the files, not the spelling of the paths, since the request may name the same file
  // another way.
  EXPECT_TRUE(std::filesystem::equivalent(video.file, std::filesystem::path(folder_) / "clip.avi"));
  // 123 letters and the extension make a name of 127 characters. The file is really there, so the
  // report comes from the length.
  const std::string long_name = std::string(123, 'v') + ".avi";
  Put(long_name, "x");
  Call("show_video", {S(long_name), R(0), R(0)});
  EXPECT_EQ(file_test::Reports(),
            (std::vector<std::string>{"Video file not found (or name too long)."}));
  Put("story.rtf", "{\\rtf1 Once}");
  Call("show_text", {S("story.rtf"), R(0.4), R(0x800000), R(1500)});
  const auto& text = dialogs.Last<platform::SplashRequest>();
  EXPECT_EQ(text.kind, platform::SplashKind::Text);
  EXPECT_EQ(text.rich_text, "{\\rtf1 Once}");
  EXPECT_FALSE(text.full_screen);
  EXPECT_EQ(text.background_color, 0x800000);
  EXPECT_EQ(text.delay_ms, 1500);
  EXPECT_TRUE(ClearsInput("show_text", {S("story.rtf"), R(0), R(0), R(0)}));
}

// The same video is shown before and after the sound system starts. The first request carries no
// mixer, the second the mixer of the running sound system.
TEST_F(Interaction, VideosPlayTheirSoundOnTheSoundSystemsMixer) {
  Put("clip.avi", "x");
  Call("show_video", {S("clip.avi"), R(0), R(0)});
  EXPECT_EQ(dialogs.Last<platform::SplashRequest>().mixer, nullptr);  // no sound system
  // Declared before the scope that points at it, and the sound system is closed at the end of the
  // test while both still exist.
  platform::ManualAudioDevice device;
  platform::ScopedServices audio({.audio = &device});
  ASSERT_TRUE(InitSoundSystem(nullptr));
  Call("show_video", {S("clip.avi"), R(0), R(0)});
  EXPECT_NE(SoundMixer(), nullptr);
  EXPECT_EQ(dialogs.Last<platform::SplashRequest>().mixer, SoundMixer());
  CloseSoundSystem();
}

TEST_F(Interaction, GameInformationIsPlacedOnTheScreenAndLoadedFromFiles) {
  // A left of -1 asks for centring: on the 1024-wide screen a 600-wide window starts at (1024 -
  // 600) / 2 = 212. The top is used as given, and the height of 2000 is cut to the screen's 768.
  GameInformation.left = -1;
  GameInformation.top = 10;
  GameInformation.width = 600;
  GameInformation.height = 2000;
  // Not pausing the game makes the window non-modal, and not sizeable gives it the single border.
  GameInformation.pause_game = false;
  GameInformation.sizeable = false;
  Call("show_info", {});
  const auto& shown = dialogs.Last<platform::InformationRequest>();
  EXPECT_EQ(shown.place, (platform::FormRect{212, 10, 600, 768}));
  EXPECT_FALSE(shown.modal);
  EXPECT_EQ(shown.border, platform::FormBorder::Single);
  Put("help.rtf", "{\\rtf1 Help}");
  EXPECT_EQ(Call("load_info", {S("help.rtf")}).real, 1);
  // The failed load leaves the earlier text in place, as the next show_info proves.
  EXPECT_EQ(Call("load_info", {S("nothing.rtf")}).real, 0);
  Call("show_info", {});
  EXPECT_EQ(dialogs.Last<platform::InformationRequest>().rich_text, "{\\rtf1 Help}");
  EXPECT_TRUE(ClearsInput("show_info", {}));
}

// Anything but an ordinary file of acceptable size must be turned away with a result of 0 and the
// present text untouched.
TEST_F(Interaction, InformationIsReadOnlyFromRegularFiles) {
  Put("help.rtf", "{\\rtf1 Help}");
  // Opening a pipe for reading waits until someone writes to it, so a load that simply opened this
  // name would hang the test.
  ASSERT_EQ(::mkfifo("pipe.rtf", 0600), 0);
  std::filesystem::create_directory("folder.rtf");
  // Beyond the cap of a whole-file read (sparse: no disk is used).
  Put("huge.rtf", "{\\rtf1 Huge}");
  // One byte over the limit, the smallest size that has to be refused.
  std::filesystem::resize_file("huge.rtf", uintmax_t{platform::kMaxWholeFileBytes} + 1);
  const struct {
    const char* name;
    double loads;
  } cases[] = {
      {"help.rtf", 1},  {"pipe.rtf", 0},  {"folder.rtf", 0},
      {"/dev/null", 0}, {"/dev/zero", 0}, {"huge.rtf", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set afresh for each case, because the successful load of help.rtf replaces it.
    GameInformation.text = "kept";
    EXPECT_EQ(Call("load_info", {S(c.name)}).real, c.loads);
    if (c.loads == 0) {
      EXPECT_EQ(GameInformation.text, "kept");
    }
  }
}

TEST_F(Interaction, KeyAndButtonChecksReadTheGamesInputState) {
  // Code 0 asks for no key and 1 for any key, so with nothing held they answer 1 and 0.
  EXPECT_EQ(Call("keyboard_check", {R(0)}).real, 1);
  EXPECT_EQ(Call("keyboard_check", {R(1)}).real, 0);
  // Presses the key as far as the game can tell: it counts as held and as newly pressed until
  // released.
  Call("keyboard_key_press", {R(65)});
  struct Case {
    const char* name;
    double arg;
    double result;
  };
  // With 65 held, "any key" turns true and "no key" false. Codes outside the key range, 300 and
  // -3, answer 0, and code 0 in the released check means that no key was released.
  for (const Case& c : std::vector<Case>{{"keyboard_check", 65, 1},
                                         {"keyboard_check", 1, 1},
                                         {"keyboard_check", 0, 0},
                                         {"keyboard_check", 66, 0},
                                         {"keyboard_check", 300, 0},
                                         {"keyboard_check", -3, 0},
                                         {"keyboard_check_pressed", 65, 1},
                                         {"keyboard_check_released", 65, 0},
                                         {"keyboard_check_released", 0, 1}}) {
    EXPECT_EQ(Call(c.name, {R(c.arg)}).real, c.result) << c.name << " " << c.arg;
  }
  Call("keyboard_key_release", {R(65)});
  EXPECT_EQ(Call("keyboard_check", {R(65)}).real, 0);
  EXPECT_EQ(Call("keyboard_check_released", {R(1)}).real, 1);
  // Maps key 37 to 65. After the unset every key stands for itself again, so 37 maps to 37.
  Call("keyboard_set_map", {R(37), R(65)});
  EXPECT_EQ(Call("keyboard_get_map", {R(37)}).real, 65);
  Call("keyboard_unset_map", {});
  EXPECT_EQ(Call("keyboard_get_map", {R(37)}).real, 37);

  // For the mouse -1 means any button and 0 none, unlike the keyboard, where any key is 1.
  EXPECT_EQ(Call("mouse_check_button", {R(-1)}).real, 0);
  EXPECT_EQ(Call("mouse_check_button", {R(0)}).real, 1);
  InputMouseDown(2);
  for (const Case& c : std::vector<Case>{{"mouse_check_button", -1, 1},
                                         {"mouse_check_button", 0, 0},
                                         {"mouse_check_button", 2, 1},
                                         {"mouse_check_button", 1, 0},
                                         {"mouse_check_button", 4, 0},
                                         {"mouse_check_button_pressed", 2, 1},
                                         {"mouse_check_button_released", -1, 0}}) {
    EXPECT_EQ(Call(c.name, {R(c.arg)}).real, c.result) << c.name << " " << c.arg;
  }
  // Clears one button; keyboard_clear does the same for one key, and io_clear lets go of
  // everything at once.
  Call("mouse_clear", {R(2)});
  EXPECT_EQ(Call("mouse_check_button", {R(2)}).real, 0);
  Call("keyboard_key_press", {R(70)});
  Call("keyboard_clear", {R(70)});
  EXPECT_EQ(Call("keyboard_check", {R(70)}).real, 0);
  Call("keyboard_key_press", {R(71)});
  Call("io_clear", {});
  EXPECT_EQ(Call("keyboard_check", {R(1)}).real, 0);
  // Without video nothing is held on the desktop's keyboard.
  EXPECT_EQ(Call("keyboard_check_direct", {R(65)}).real, 0);
}

TEST_F(Interaction, NumLockPressesFlipTheStateTheGameReads) {
  // The starting state is taken as found, and the test checks changes against it instead of
  // assuming on or off.
  const double before = Call("keyboard_get_numlock", {}).real;
  Call("keyboard_set_numlock", {R(before)});  // already so: nothing pressed
  EXPECT_EQ(Call("keyboard_check_released", {R(144)}).real, 0);
  // Asking for the opposite state makes a full key press, so 144, the Num Lock key, counts as both
  // pressed and released.
  Call("keyboard_set_numlock", {R(1 - before)});
  EXPECT_EQ(Call("keyboard_get_numlock", {}).real, 1 - before);
  EXPECT_EQ(Call("keyboard_check_pressed", {R(144)}).real, 1);
  EXPECT_EQ(Call("keyboard_check_released", {R(144)}).real, 1);
  ResetInteractionState();
  // The flip is undone by the reset, back to the state found at the start.
  EXPECT_EQ(Call("keyboard_get_numlock", {}).real, before);
}

TEST_F(Interaction, JoysticksAnswerFromTheirSource) {
  platform::JoystickState stick;
  std::vector<int32_t> asked;
  bool present = true;
  platform::JoystickSource source;
  // The source captures the local variables by reference, so changing stick or present between
  // calls changes what the built-ins see, and asked records each joystick number that was read.
  source.read = [&](int32_t number, platform::JoystickState& state) {
    asked.push_back(number);
    if (!present) return false;
    state = stick;
    return true;
  };
  source.caps = [&](int32_t, platform::JoystickCaps& caps) {
    if (!present) return false;
    caps = {"Pad", 4, 12, true};
    return true;
  };
  platform::ScopedServices scope({.joysticks = &source});
  struct Direction {
    uint32_t x, y;
    double key;
  };
  // Directions come back as numeric keypad codes, 96 plus the digit: 104 is 8, up, and 101 is 5,
  // centred. An axis leaves the centre below 20000 or above 44000, which the rows at 19999, 20000,
  // 44000 and 44001 pin down.
  for (const Direction& d : std::vector<Direction>{{30000, 10000, 104},
                                                   {50000, 50000, 99},
                                                   {20000, 32767, 101},
                                                   {19999, 32767, 100},
                                                   {44001, 19999, 105},
                                                   {0, 44000, 100}}) {
    stick.x = d.x;
    stick.y = d.y;
    EXPECT_EQ(Call("joystick_direction", {R(1)}).real, d.key) << d.x << "," << d.y;
  }
  stick.x = 0;
  // The axis range 0 to 65534 maps to -1 to 1, with 32767 in the middle.
  stick.z = 65534;
  // The source gives hundredths of a degree, the script gets degrees.
  stick.pov = 9000;
  // Button n is bit n - 1, so buttons 1 and 3 are down. Button 33 is past the last of the 32 bits
  // and reads as up.
  stick.buttons = 0b101;
  EXPECT_EQ(Call("joystick_xpos", {R(1)}).real, -1);
  EXPECT_NEAR(Call("joystick_zpos", {R(1)}).real, 1, 1e-9);
  EXPECT_EQ(Call("joystick_pov", {R(1)}).real, 90);
  EXPECT_EQ(Call("joystick_check_button", {R(1), R(1)}).real, 1);
  EXPECT_EQ(Call("joystick_check_button", {R(1), R(2)}).real, 0);
  EXPECT_EQ(Call("joystick_check_button", {R(1), R(3)}).real, 1);
  EXPECT_EQ(Call("joystick_check_button", {R(1), R(33)}).real, 0);
  EXPECT_EQ(Call("joystick_name", {R(1)}).string.str(), "Pad");
  EXPECT_EQ(Call("joystick_axes", {R(1)}).real, 4);
  EXPECT_EQ(Call("joystick_buttons", {R(1)}).real, 12);
  EXPECT_EQ(Call("joystick_has_pov", {R(1)}).real, 1);
  stick.pov = platform::kJoystickPovCentred;
  EXPECT_EQ(Call("joystick_pov", {R(1)}).real, -1);
  asked.clear();
  // Just an exact 2 selects the second joystick; 2.5 is not rounded to it and, like 0, asks the
  // first.
  Call("joystick_exists", {R(2.5)});
  Call("joystick_exists", {R(2)});
  Call("joystick_exists", {R(0)});
  EXPECT_EQ(asked, (std::vector<int32_t>{1, 2, 1}));
  // With no joystick present, each query falls back to a resting answer: direction 101 for
  // centred, 0 for axes and buttons, -1 for the hat and an empty name.
  present = false;
  EXPECT_EQ(Call("joystick_exists", {R(1)}).real, 0);
  EXPECT_EQ(Call("joystick_direction", {R(1)}).real, 101);
  EXPECT_EQ(Call("joystick_xpos", {R(1)}).real, 0);
  EXPECT_EQ(Call("joystick_pov", {R(1)}).real, -1);
  EXPECT_EQ(Call("joystick_name", {R(1)}).string.str(), "");
  EXPECT_EQ(Call("joystick_axes", {R(1)}).real, 0);
  EXPECT_EQ(Call("joystick_check_button", {R(1), R(1)}).real, 0);
}

// Runs the waits on a fake clock, so no real time passes. Timers deliver the awaited input, and
// the clock's log of waits, in microseconds, shows how often the loop polled.
TEST_F(Interaction, WaitsPollEveryFiftyMillisecondsUntilANewKeyOrClick) {
  platform::FakeClock clock(1000000);
  platform::ScopedServices scope({.clock = &clock});
  {
    // Due after 120 ms, so polls at 50 and 100 ms find nothing and the third, at 150 ms, sees the
    // key: three waits of 50000.
    platform::Timer key(120, true, [] { InputKeyDown(75); });
    InputKeyDown(74);  // an earlier key does not end the wait
    Call("keyboard_wait", {});
    EXPECT_EQ(KeyboardLastKey(), 75);
  }
  EXPECT_EQ(clock.Waits(), (std::vector<int64_t>{50000, 50000, 50000}));
  {
    // Due after 60 ms, so the wait for the mouse takes two polls, which brings the log to five in
    // all.
    platform::Timer click(60, true, [] { InputMouseDown(1); });
    // A button already pressed before the call must not end the wait, as with the key above.
    InputMouseDown(3);
    Call("mouse_wait", {});
    EXPECT_EQ(MouseLastButton(), 1);
  }
  EXPECT_EQ(clock.Waits().size(), 5u);
}

}  // namespace

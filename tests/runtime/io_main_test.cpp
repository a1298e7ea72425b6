// The keyboard and mouse state: the handlers' rules across steps, the typed
// text, the key map, the close query, the setters; and the whole path from
// SDL events on a hooked window through Pump().
#include "runtime/IO_Main.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "media/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Display.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_Window.h"
#include "start/Run_State.h"
#include "tests/support/fake_window_support.h"
#include "tests/support/sdl_event_support.h"

namespace {

// The handlers and readers are free functions over shared state, so each test starts a run state
// and resets it afterwards. A key left held or a map entry left set would otherwise show up in the
// next test.
class InputTest : public testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }
};

// What happens between two checks: handler calls and step ends.
struct Op {
  // The meaning of a and b depends on the kind: Down and Up take the key code in a, Map takes the
  // source code in a and the target in b, and Step, Close and Clear use neither.
  enum Kind { Down, Up, Step, Map, Close, Clear } kind;
  int32_t a = 0;
  int32_t b = 0;
};

// Plays the steps in order without checking anything between them, so a case sees only the state
// after its last step. A flag that was set and then cleared by a later Step leaves no trace here.
void RunOps(const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::Down:
        InputKeyDown(op.a);
        break;
      case Op::Up:
        InputKeyUp(op.a);
        break;
      case Op::Step:
        ResetStepInput();
        break;
      case Op::Map:
        SetKeyMap(op.a, op.b);
        break;
      case Op::Close:
        InputCloseQuery();
        break;
      case Op::Clear:
        ClearInput();
        break;
    }
  }
}

Op D(int32_t k) { return {Op::Down, k}; }
Op U(int32_t k) { return {Op::Up, k}; }
const Op kStep{Op::Step};
const Op kClose{Op::Close};
const Op kClear{Op::Clear};

// One history and the state expected at its end. The three flags belong to the one code in key,
// while current and last describe the whole keyboard, so a case can check code 65 and still expect
// 66 in both.
struct KeyCase {
  const char* name;
  std::vector<Op> ops;
  int32_t key;  // the code whose flags are checked
  bool down, pressed, released;
  int32_t current, last;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyStateTest : public InputTest, public testing::WithParamInterface<KeyCase> {};

// All five readers are checked in each case, so a handler that sets the right flag but moves the
// current or last key wrongly still fails.
TEST_P(KeyStateTest, FlagsAndKeysFollowTheHandlers) {
  const KeyCase& c = GetParam();
  RunOps(c.ops);
  EXPECT_EQ(KeyIsDown(c.key), c.down);
  EXPECT_EQ(KeyWasPressed(c.key), c.pressed);
  EXPECT_EQ(KeyWasReleased(c.key), c.released);
  EXPECT_EQ(KeyboardKey(), c.current);
  EXPECT_EQ(KeyboardLastKey(), c.last);
}

// With 65 and then 66 down, releasing 65 keeps 66 as the current key, but releasing 66 gives 0:
// the current key does not fall back to 65, although that is still down. The last key stays 66 in
// both. The case for code 300 checks 44, because 300 - 256 = 44 is the flag that would be hit if
// the code were cut to a byte. A close query sets down without pressed, and a later step does not
// end it.
const KeyCase kKeyCases[] = {
    {"FirstStepSeesDownAndPressed", {D(65)}, 65, true, true, false, 65, 65},
    {"LaterStepsSeeOnlyDown", {D(65), kStep, kStep}, 65, true, false, false, 65, 65},
    {"AutoRepeatMarksNoNewPress", {D(65), kStep, D(65), D(65)}, 65, true, false, false, 65, 65},
    {"ReleaseGivesReleasedAndNoCurrentKey", {D(65), kStep, U(65)}, 65, false, false, true, 0, 65},
    {"ReleasedLastsOneStep", {D(65), kStep, U(65), kStep}, 65, false, false, false, 0, 65},
    {"DownAndUpBetweenTwoSteps", {D(65), U(65)}, 65, false, true, true, 0, 65},
    {"PressAgainAfterRelease", {D(65), kStep, U(65), kStep, D(65)}, 65, true, true, false, 65, 65},
    {"AThenBThenReleaseAKeepsB", {D(65), D(66), U(65)}, 66, true, true, false, 66, 66},
    {"AThenBThenReleaseAReleasesA", {D(65), D(66), U(65)}, 65, false, true, true, 66, 66},
    {"AThenBThenReleaseBClearsTheCurrentKey", {D(65), D(66), U(66)}, 65, true, true, false, 0, 66},
    {"ReleaseOfAKeyNeverDown", {U(70)}, 70, false, false, true, 0, 0},
    {"MappedKeySetsTheNewCode", {{Op::Map, 37, 65}, D(37)}, 65, true, true, false, 65, 65},
    {"MappedKeyLeavesItsOwnCode", {{Op::Map, 37, 65}, D(37)}, 37, false, false, false, 65, 65},
    {"MappedKeyReleasesTheNewCode",
     {{Op::Map, 37, 65}, D(37), U(37)},
     65,
     false,
     true,
     true,
     0,
     65},
    {"KeyOutsideTheRangeChangesNothing", {D(300), U(300)}, 44, false, false, false, 0, 0},
    {"NegativeKeyChangesNothing", {D(-1)}, 0, false, false, false, 0, 0},
    {"KeyMappedOutsideTheRangeChangesNothing",
     {{Op::Map, 65, 300}, D(65)},
     65,
     false,
     false,
     false,
     0,
     0},
    {"MapOfACodeOutsideTheRangeIsIgnored",
     {{Op::Map, 300, 65}, D(44)},
     65,
     false,
     false,
     false,
     44,
     44},
    {"CloseQueryHoldsEscapeWithoutAPress", {kClose}, 27, true, false, false, 27, 27},
    {"CloseQueryKeepsEscapeHeldAcrossSteps",
     {kClose, kStep, kStep, kStep},
     27,
     true,
     false,
     false,
     27,
     27},
    {"CloseQueryWithEscapeHeld", {D(27), kStep, kClose}, 27, true, false, false, 27, 27},
    {"CloseQueryWhileAnotherKeyIsHeld", {D(65), kClose}, 65, true, true, false, 27, 27},
    {"CloseQueryIgnoresTheKeyMap", {{Op::Map, 27, 65}, kClose}, 27, true, false, false, 27, 27},
    {"EscapeUpEndsTheCloseQuery", {kClose, kStep, U(27)}, 27, false, false, true, 0, 27},
    {"ClearInputEndsTheCloseQuery", {kClose, kClear}, 27, false, false, false, 0, 0},
};

// The case names become part of the test names. GoogleTest requires them to be unique within the
// suite and made of letters, digits and underscores, so a new row needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Keys, KeyStateTest, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

struct TextCase {
  const char* name;
  // Set through SetKeyboardString, which accepts a text longer than 1024 and leaves it uncut; the
  // cut comes with the next character.
  std::string before;  // the typed text set first
  std::string typed;   // characters, in order
  std::string text;
  // Stays 0 when nothing is typed, because setting the text does not touch the last character.
  uint8_t last;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TypedTextTest : public InputTest, public testing::WithParamInterface<TextCase> {};

TEST_P(TypedTextTest, KeepsPrintableCharactersAndTheLastOne) {
  const TextCase& c = GetParam();
  SetKeyboardString(c.before);
  // Where char is signed, '\xe9' is negative; the cast turns it into 233, the code the handler is
  // meant to get.
  for (const char ch : c.typed) InputKeyPress(static_cast<uint8_t>(ch));
  EXPECT_EQ(KeyboardString(), c.text);
  EXPECT_EQ(KeyboardLastChar(), c.last);
}

// The cut keeps the last 1024 characters and comes before the new character is handled. 2000 x and
// a y are 2001, cut to 1023 x and the y, and z makes 1025. 1024 x with "ab" are 1026, cut to 1022
// x and "ab", and the backspace then removes the b. A text of exactly 1024 is not cut, so it too
// grows to 1025. Codes below 32 become the last character without being added, while 127 and above
// are added.
const TextCase kTextCases[] = {
    {"Letters", "", "abc", "abc", 'c'},
    {"Space", "", "a b", "a b", 'b'},
    {"BackspaceDeletesTheLastCharacter", "", "ab\b", "a", 8},
    {"BackspaceOnEmptyTextLeavesItEmpty", "", "\b", "", 8},
    {"BackspaceAfterEverythingWasDeleted", "", "a\b\b", "", 8},
    {"TabIsTheLastCharacterButNotAdded", "", "a\t", "a", 9},
    {"EnterIsTheLastCharacterButNotAdded", "", "a\r", "a", 13},
    {"EscapeIsNotAdded", "x", "\x1b", "x", 27},
    {"CtrlLetterIsNotAdded", "", "\x01", "", 1},
    {"CharacterThirtyOneIsNotAdded", "", "\x1f", "", 31},
    {"DeleteAndHighCharactersAreAdded", "", "\x7f\xe9\xff", "\x7f\xe9\xff", 0xff},
    {"TypingAppendsToTextSetByTheGame", "hi", "!", "hi!", '!'},
    {"ALongTextIsCutBeforeTheNextCharacter", std::string(2000, 'x') + "y", "z",
     std::string(1023, 'x') + "yz", 'z'},
    {"ALongTextIsCutBeforeABackspace", std::string(1024, 'x') + "ab", "\b",
     std::string(1022, 'x') + "a", 8},
    {"TextOf1024IsNotCut", std::string(1024, 'x'), "z", std::string(1024, 'x') + "z", 'z'},
    {"ATextSetLongStaysUntilTheNextCharacter", std::string(1500, 'q'), "", std::string(1500, 'q'),
     0},
};

INSTANTIATE_TEST_SUITE_P(Text, TypedTextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

// The first 1025 characters all fit, since the text is cut only when it is longer than 1024 before
// a character arrives. Each of the other five drops one from the front and adds one at the end, so
// the result starts at index 5.
TEST_F(InputTest, Typing1030CharactersLeavesTheLast1025) {
  std::string typed;
  // The codes run from 65 to 114, all printable, and repeat only every 50, so a text shifted by a
  // few characters would not compare equal.
  for (int i = 0; i < 1030; ++i) typed.push_back(static_cast<char>('A' + i % 50));
  for (const char ch : typed) InputKeyPress(static_cast<uint8_t>(ch));
  EXPECT_EQ(KeyboardString().size(), 1025u);
  EXPECT_EQ(KeyboardString(), typed.substr(5));
}

// Unlike the table cases, this looks at the key in each step of one hold, so it also catches a
// flag that is right at the end but wrong on the way.
TEST_F(InputTest, HoldingAKeyAcrossSteps) {
  // Step by step, as the keyboard phase sees the key.
  struct Seen {
    bool down, pressed, released;
    int32_t current;
  };
  std::vector<Seen> seen;
  // Reads first and resets afterwards, as the reset drops the pressed and released flags. In the
  // other order the first row would already have lost its press.
  auto step = [&] {
    seen.push_back({KeyIsDown(40), KeyWasPressed(40), KeyWasReleased(40), KeyboardKey()});
    ResetStepInput();
  };
  InputKeyDown(40);
  step();
  InputKeyDown(40);  // auto-repeat
  step();
  step();
  InputKeyUp(40);
  step();
  step();
  // Must stop the test on a mismatch, because the loop below uses the index into seen for two
  // arrays of five entries.
  ASSERT_EQ(seen.size(), 5u);
  // Columns are down, pressed and released. The second row shows that the auto-repeat brings no
  // new press, and the fourth that a release is seen for one step only.
  const bool expected[5][3] = {{true, true, false},
                               {true, false, false},
                               {true, false, false},
                               {false, false, true},
                               {false, false, false}};
  const int32_t current[5] = {40, 40, 40, 0, 0};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].down, expected[i][0]) << "step " << i;
    EXPECT_EQ(seen[i].pressed, expected[i][1]) << "step " << i;
    EXPECT_EQ(seen[i].released, expected[i][2]) << "step " << i;
    EXPECT_EQ(seen[i].current, current[i]) << "step " << i;
  }
  EXPECT_EQ(KeyboardLastKey(), 40);
}

struct MouseOp {
  // Only Down and Up read the button; Step and the two wheel kinds leave it at 0.
  enum Kind { Down, Up, Step, WheelUp, WheelDown } kind;
  int32_t button = 0;
};

struct MouseCase {
  const char* name;
  std::vector<MouseOp> ops;
  // The button whose three flags are read. The wheel cases pass 1 here just to show that the wheel
  // leaves the button flags alone.
  int32_t button;
  bool down, pressed, released;
  int32_t current, last;
  bool wheel_up, wheel_down;
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class MouseStateTest : public InputTest, public testing::WithParamInterface<MouseCase> {};

// Replays the history and then reads everything at once, including both wheel flags, so a button
// case also proves that no wheel turn was recorded.
TEST_P(MouseStateTest, FlagsAndButtonsFollowTheHandlers) {
  const MouseCase& c = GetParam();
  for (const MouseOp& op : c.ops) {
    switch (op.kind) {
      case MouseOp::Down:
        InputMouseDown(op.button);
        break;
      case MouseOp::Up:
        InputMouseUp(op.button);
        break;
      case MouseOp::Step:
        ResetStepInput();
        break;
      case MouseOp::WheelUp:
        InputWheelUp();
        break;
      case MouseOp::WheelDown:
        InputWheelDown();
        break;
    }
  }
  EXPECT_EQ(MouseButtonIsDown(c.button), c.down);
  EXPECT_EQ(MouseButtonWasPressed(c.button), c.pressed);
  EXPECT_EQ(MouseButtonWasReleased(c.button), c.released);
  EXPECT_EQ(MouseButton(), c.current);
  EXPECT_EQ(MouseLastButton(), c.last);
  EXPECT_EQ(MouseWheelUp(), c.wheel_up);
  EXPECT_EQ(MouseWheelDown(), c.wheel_down);
}

MouseOp MD(int32_t b) { return {MouseOp::Down, b}; }
MouseOp MU(int32_t b) { return {MouseOp::Up, b}; }
const MouseOp kMStep{MouseOp::Step};

// Releases differ from the keyboard: with 1 and 2 down, releasing 1 sets the current button to 0
// although 2 was pressed last and is still down. The same order of keys would keep the second one.
// Only buttons 1 to 3 count; 0 and 4 change neither flags nor the current and last button.
const MouseCase kMouseCases[] = {
    {"PressLeft", {MD(1)}, 1, true, true, false, 1, 1, false, false},
    {"HeldButtonStaysAcrossSteps",
     {MD(3), kMStep, kMStep},
     3,
     true,
     false,
     false,
     3,
     3,
     false,
     false},
    {"Release", {MD(2), kMStep, MU(2)}, 2, false, false, true, 0, 2, false, false},
    {"ReleasedLastsOneStep",
     {MD(2), kMStep, MU(2), kMStep},
     2,
     false,
     false,
     false,
     0,
     2,
     false,
     false},
    {"ClickBetweenTwoSteps", {MD(1), MU(1)}, 1, false, true, true, 0, 1, false, false},
    {"ReleaseOfAnotherButtonClearsTheCurrentOne",
     {MD(1), MD(2), MU(1)},
     2,
     true,
     true,
     false,
     0,
     2,
     false,
     false},
    {"ButtonZeroChangesNothing", {MD(0)}, 0, false, false, false, 0, 0, false, false},
    {"ButtonFourChangesNothing", {MD(4), MU(4)}, 4, false, false, false, 0, 0, false, false},
    {"WheelUp", {{MouseOp::WheelUp}}, 1, false, false, false, 0, 0, true, false},
    {"WheelDown", {{MouseOp::WheelDown}}, 1, false, false, false, 0, 0, false, true},
    {"WheelLastsOneStep",
     {{MouseOp::WheelUp}, {MouseOp::WheelDown}, kMStep},
     1,
     false,
     false,
     false,
     0,
     0,
     false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Mouse, MouseStateTest, testing::ValuesIn(kMouseCases),
                         [](const testing::TestParamInfo<MouseCase>& info) {
                           return std::string(info.param.name);
                         });

// Each row first sets a valid value and then the one under test, so an ignored value shows as the
// earlier one and not as a default. Keys take 0 to 255, while buttons refuse 0 as well:
// SetMouseButton(0) leaves 2.
TEST_F(InputTest, SettersIgnoreValuesOutsideTheirRange) {
  struct Case {
    void (*set)(int32_t);
    int32_t (*get)();
    int32_t value;
    int32_t expected;  // after the value was set over 5 (keys) or 2 (buttons)
  };
  const Case cases[] = {
      {SetKeyboardLastKey, KeyboardLastKey, 255, 255},
      {SetKeyboardLastKey, KeyboardLastKey, 0, 0},
      {SetKeyboardLastKey, KeyboardLastKey, 256, 5},
      {SetKeyboardLastKey, KeyboardLastKey, -1, 5},
      {SetKeyboardKey, KeyboardKey, 13, 13},
      {SetKeyboardKey, KeyboardKey, 300, 5},
      {SetKeyboardKey, KeyboardKey, -27, 5},
      {SetMouseButton, MouseButton, 3, 3},
      {SetMouseButton, MouseButton, 0, 2},
      {SetMouseButton, MouseButton, 4, 2},
      {SetMouseLastButton, MouseLastButton, 1, 1},
      {SetMouseLastButton, MouseLastButton, -1, 2},
  };
  for (const Case& c : cases) {
    // The starting value has to be accepted by the setter itself. 5 is a valid key code but lies
    // outside the button range, so the button setters start from 2.
    const bool key = c.set == SetKeyboardLastKey || c.set == SetKeyboardKey;
    c.set(key ? 5 : 2);
    c.set(c.value);
    EXPECT_EQ(c.get(), c.expected) << c.value;
  }
  SetKeyboardLastChar(200);
  EXPECT_EQ(KeyboardLastChar(), 200);
}

// Every valid key and button is put down first, so a reader that wrapped or clamped a bad code
// would land on a held one and return true. The extreme integers also cover a range check that
// does arithmetic on the code.
TEST_F(InputTest, ReadersOutsideTheRangeAreFalse) {
  for (int32_t k = 0; k < 256; ++k) InputKeyDown(k);
  for (int32_t b = 1; b <= 3; ++b) InputMouseDown(b);
  for (int32_t code : {-1, 256, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(KeyIsDown(code));
    EXPECT_FALSE(KeyWasPressed(code));
    EXPECT_FALSE(KeyWasReleased(code));
  }
  for (int32_t button : {-1, 0, 4}) {
    EXPECT_FALSE(MouseButtonIsDown(button));
    EXPECT_FALSE(MouseButtonWasPressed(button));
    EXPECT_FALSE(MouseButtonWasReleased(button));
  }
  // Both ends of the valid range still read as held, so the checks above do not pass merely
  // because the readers return false for everything.
  EXPECT_TRUE(KeyIsDown(0));
  EXPECT_TRUE(KeyIsDown(255));
}

// Key 66 goes down and up within one step, so it has both its pressed and its released flag set
// when ClearKey removes them. The calls with codes outside the range must leave 65 and button 1 as
// they are.
TEST_F(InputTest, ClearKeyAndClearMouseButtonClearOnlyTheirOwnFlags) {
  InputKeyDown(65);
  InputKeyDown(66);
  InputKeyUp(66);
  InputMouseDown(1);
  InputMouseDown(3);
  ClearKey(66);
  ClearKey(300);
  ClearKey(-1);
  ClearMouseButton(3);
  ClearMouseButton(0);
  ClearMouseButton(4);
  EXPECT_FALSE(KeyWasPressed(66));
  EXPECT_FALSE(KeyWasReleased(66));
  EXPECT_TRUE(KeyIsDown(65));
  EXPECT_TRUE(KeyWasPressed(65));
  EXPECT_EQ(KeyboardLastKey(), 66);  // keys are left as they were
  EXPECT_FALSE(MouseButtonIsDown(3));
  EXPECT_FALSE(MouseButtonWasPressed(3));
  EXPECT_TRUE(MouseButtonIsDown(1));
  // The flags of button 3 are gone, yet it is still the current button: ClearMouseButton does not
  // touch the current one.
  EXPECT_EQ(MouseButton(), 3);
}

// A code outside 0 to 255 has no entry and maps to itself, so setting one for 300 or -1 has no
// effect.
TEST_F(InputTest, KeyMap) {
  EXPECT_EQ(MapKey(37), 37);
  EXPECT_EQ(MapKey(300), 300);
  EXPECT_EQ(MapKey(-4), -4);
  SetKeyMap(37, 65);
  SetKeyMap(300, 1);
  SetKeyMap(-1, 1);
  EXPECT_EQ(MapKey(37), 65);
  EXPECT_EQ(MapKey(300), 300);
  EXPECT_EQ(MapKey(-1), -1);
  // Only the source code is range-checked. A target of 1000 is stored and returned, and it is the
  // key handler that then ignores such a code.
  SetKeyMap(38, 1000);
  EXPECT_EQ(MapKey(38), 1000);
  ResetKeyMap();
  for (int32_t k = 0; k < 256; ++k) EXPECT_EQ(MapKey(k), k);
}

// Compares how far each clear reaches, from the step reset, which drops only what lasts one step,
// to ClearInput, which drops keys, text and mouse but not the map.
TEST_F(InputTest, ClearsAndTheStepReset) {
  // Leaves 65 and button 1 held, 66 and button 2 both pressed and released in the same step, both
  // wheel flags set, and one x added to the text.
  auto fill = [] {
    InputKeyDown(65);
    InputKeyDown(66);
    InputKeyUp(66);
    InputKeyPress('x');
    InputMouseDown(1);
    InputMouseDown(2);
    InputMouseUp(2);
    InputWheelUp();
    InputWheelDown();
  };
  fill();
  ResetStepInput();
  EXPECT_TRUE(KeyIsDown(65));
  EXPECT_FALSE(KeyWasPressed(65));
  EXPECT_FALSE(KeyWasReleased(66));
  EXPECT_TRUE(MouseButtonIsDown(1));
  EXPECT_FALSE(MouseButtonWasPressed(1));
  EXPECT_FALSE(MouseButtonWasReleased(2));
  EXPECT_FALSE(MouseWheelUp() || MouseWheelDown());
  EXPECT_EQ(KeyboardLastKey(), 66);
  EXPECT_EQ(KeyboardString(), "x");

  ClearKeys();
  EXPECT_FALSE(KeyIsDown(65));
  EXPECT_EQ(KeyboardLastKey(), 0);
  EXPECT_EQ(KeyboardLastChar(), 0);
  EXPECT_EQ(KeyboardString(), "x");  // the text is apart
  EXPECT_TRUE(MouseButtonIsDown(1));

  ClearKeyboardString();
  EXPECT_EQ(KeyboardString(), "");

  // Fills again because the clears above emptied the keyboard; KeyIsDown(65) below then shows that
  // ClearMouse leaves keys alone.
  fill();
  ClearMouse();
  EXPECT_FALSE(MouseButtonIsDown(1));
  EXPECT_FALSE(MouseButtonWasPressed(1));
  EXPECT_EQ(MouseButton(), 0);
  EXPECT_EQ(MouseLastButton(), 0);
  EXPECT_FALSE(MouseWheelUp() || MouseWheelDown());
  EXPECT_TRUE(KeyIsDown(65));

  fill();
  SetKeyMap(37, 65);
  ClearInput();
  EXPECT_FALSE(KeyIsDown(65));
  EXPECT_FALSE(KeyWasPressed(65));
  EXPECT_EQ(KeyboardString(), "");
  EXPECT_FALSE(MouseButtonIsDown(1));
  EXPECT_FALSE(MouseWheelUp());
  EXPECT_EQ(MapKey(37), 65);  // the map outlives the clear
}

// ---------------------------------------------------------------------------
// SDL events on a hooked window

// The game window's host over a real SDL window; the window settings are
// remembered and not applied, so only the input path is exercised.
struct InputHost : FakeWindowHost {
  // The handle is the id of the real SDL window, so events pushed with that id belong to the
  // window that gets hooked. The 640 by 480 size is the host's own and is not that of the real
  // window.
  explicit InputHost(uint32_t id) {
    handle = id;
    w = 640, h = 480;
  }
};

class InputWindowTest : public InputTest {
 protected:
  // A skip here keeps the test body from running, but GoogleTest still calls TearDown, possibly
  // with window_ null; reset() on a null pointer does nothing.
  void SetUp() override {
    if (!platform::EnsureVideo()) GTEST_SKIP() << "no video driver";
    platform::WindowOptions options;
    options.title = "input";
    options.width = 64;
    options.height = 48;
    window_ = platform::Window::Create(options);
    if (window_ == nullptr) GTEST_SKIP() << "no window";
    // Comes after window_ is filled, since the host factory below reads the id from window_ and
    // ignores the argument it is given.
    AttachWindow(nullptr);
    platform::Pump();  // whatever the driver queued on creation
    // The map entry and the held key are set before hooking, so that the first test can see
    // HookInput remove them.
    SetKeyMap(37, 65);
    InputKeyDown(50);
    HookInput();
  }
  // The run state is reset while the window still exists, and only then is the window destroyed.
  void TearDown() override {
    InputTest::TearDown();
    window_.reset();
  }

  uint32_t Id() const { return window_->Id(); }

  // A window id of 0 stands for the hooked window; another id sends the key elsewhere. The event
  // is only queued, so it has no effect until Pump() runs.
  void Key(bool down, SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = 0, bool repeat = false,
           uint32_t window = 0) {
    sdl_event::PushKey(window != 0 ? window : Id(), down, scancode, sym, mod, repeat);
  }
  void Text(const char* utf8) { sdl_event::PushText(Id(), utf8); }
  void Button(bool down, uint8_t button) { sdl_event::PushButton(Id(), down, button); }
  void Wheel(int32_t y, uint32_t direction = SDL_MOUSEWHEEL_NORMAL) {
    // Zeroed so that fields not set below hold no stray values. SDL copies the event into its
    // queue, so the local may end with the function.
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = Id();
    e.wheel.y = y;
    e.wheel.direction = direction;
    SDL_PushEvent(&e);
  }
  // Queues the request that a click on the close button would make. SDL does not destroy a window
  // on this event by itself, so what happens next is up to the handler.
  void CloseWindow() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
  }

  std::unique_ptr<platform::Window> window_;
  // Declared after window_, so it is destroyed before it. The lambda looks at window_ when it is
  // called, not when the fixture is built, which is why the window can be created later in SetUp.
  platform::ScopedServices services_{
      {.window_host = [this](platform::Window*) -> std::unique_ptr<platform::WindowHost> {
        return std::make_unique<InputHost>(window_->Id());
      }}};
};

TEST_F(InputWindowTest, HookingClearsTheStateAndTheKeyMap) {
  EXPECT_EQ(HookedInputWindow(), Id());
  EXPECT_FALSE(KeyIsDown(50));
  EXPECT_EQ(KeyboardLastKey(), 0);
  // Hooking resets the map as well, unlike ClearInput, which keeps it. Tests on a hooked window
  // must therefore set their map after the hook.
  EXPECT_EQ(MapKey(37), 37);
}

TEST_F(InputWindowTest, KeysThroughThePump) {
  // SDLK_a is the code of the lower-case letter, but the key arrives as 65, the upper-case one.
  Key(true, SDLK_a, SDL_SCANCODE_A);
  platform::Pump();
  EXPECT_TRUE(KeyIsDown(65));
  EXPECT_TRUE(KeyWasPressed(65));
  EXPECT_EQ(KeyboardKey(), 65);
  ResetStepInput();

  // Auto-repeat, then the release.
  Key(true, SDLK_a, SDL_SCANCODE_A, 0, true);
  platform::Pump();
  EXPECT_TRUE(KeyIsDown(65));
  EXPECT_FALSE(KeyWasPressed(65));
  Key(false, SDLK_a, SDL_SCANCODE_A);
  platform::Pump();
  EXPECT_FALSE(KeyIsDown(65));
  EXPECT_TRUE(KeyWasReleased(65));
  EXPECT_EQ(KeyboardKey(), 0);
  EXPECT_EQ(KeyboardLastKey(), 65);

  // Both shift keys are one code; the keypad follows NumLock.
  Key(true, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT);
  // With NumLock on, keypad 8 arrives as 104; without it, keypad 4 arrives as 37. F1 is pushed
  // last, so its code 112 is the last key.
  Key(true, SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM);
  Key(true, SDLK_KP_4, SDL_SCANCODE_KP_4);
  Key(true, SDLK_F1, SDL_SCANCODE_F1);
  platform::Pump();
  EXPECT_TRUE(KeyIsDown(16));
  EXPECT_TRUE(KeyIsDown(104));
  EXPECT_TRUE(KeyIsDown(37));
  EXPECT_EQ(KeyboardLastKey(), 112);

  // The key map applies to window keys.
  SetKeyMap(39, 65);
  Key(true, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  platform::Pump();
  EXPECT_FALSE(KeyIsDown(39));
  EXPECT_TRUE(KeyIsDown(65));
}

// SDL delivers UTF-8, while the typed text holds one byte per character: C3 A9 becomes E9, E2 82
// AC becomes 80, and a character without a code becomes a question mark. A single text event can
// carry several characters.
TEST_F(InputWindowTest, TypedTextThroughThePump) {
  Text("ab");
  Text("\xC3\xA9\xE2\x82\xAC");  // e acute, euro sign
  Text("\xE6\x97\xA5");          // not in the code page
  platform::Pump();
  EXPECT_EQ(KeyboardString(), "ab\xE9\x80?");
  EXPECT_EQ(KeyboardLastChar(), '?');

  // Keys that type without text input: Backspace deletes, Enter and Tab
  // become the last character only, Ctrl with a letter gives its control code.
  Key(true, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  // Only the question mark goes, so one Backspace removes one stored character. The same event
  // also sets the key flag for 8.
  platform::Pump();
  EXPECT_EQ(KeyboardString(), "ab\xE9\x80");
  EXPECT_EQ(KeyboardLastChar(), 8);
  EXPECT_TRUE(KeyWasPressed(8));
  Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN);
  platform::Pump();
  EXPECT_EQ(KeyboardLastChar(), 13);
  Key(true, SDLK_TAB, SDL_SCANCODE_TAB);
  platform::Pump();
  EXPECT_EQ(KeyboardLastChar(), 9);
  // The letter C with Ctrl gives 3, its place in the alphabet, as the last character. The text
  // does not change, yet key 67 goes down like any other.
  Key(true, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
  platform::Pump();
  EXPECT_EQ(KeyboardLastChar(), 3);
  EXPECT_EQ(KeyboardString(), "ab\xE9\x80");
  EXPECT_TRUE(KeyIsDown(67));
  EXPECT_FALSE(KeyIsDown(17));  // the Ctrl key itself was never sent
}

// SDL numbers the middle button 2 and the right one 3, while the game counts right as 2 and middle
// as 3, so the two have to be swapped on the way.
TEST_F(InputWindowTest, MouseThroughThePump) {
  Button(true, SDL_BUTTON_RIGHT);
  platform::Pump();
  EXPECT_TRUE(MouseButtonIsDown(2));
  EXPECT_EQ(MouseButton(), 2);
  Button(true, SDL_BUTTON_MIDDLE);
  Button(true, SDL_BUTTON_X1);  // not a game button
  platform::Pump();
  EXPECT_TRUE(MouseButtonIsDown(3));
  EXPECT_EQ(MouseLastButton(), 3);
  // Three events in one pump: the left click leaves both its pressed and released flags set and
  // becomes the last button. The current button ends at 0 although the middle one is still held.
  Button(false, SDL_BUTTON_RIGHT);
  Button(true, SDL_BUTTON_LEFT);
  Button(false, SDL_BUTTON_LEFT);
  platform::Pump();
  EXPECT_TRUE(MouseButtonWasReleased(2));
  EXPECT_TRUE(MouseButtonWasPressed(1));
  EXPECT_TRUE(MouseButtonWasReleased(1));
  EXPECT_FALSE(MouseButtonIsDown(1));
  EXPECT_TRUE(MouseButtonIsDown(3));
  EXPECT_EQ(MouseButton(), 0);
  EXPECT_EQ(MouseLastButton(), 1);

  Wheel(1);
  platform::Pump();
  EXPECT_TRUE(MouseWheelUp());
  EXPECT_FALSE(MouseWheelDown());
  // Clears the wheel-up flag of the first turn; otherwise it would still be set after the flipped
  // turn, which has to count as down only.
  ResetStepInput();
  Wheel(1, SDL_MOUSEWHEEL_FLIPPED);
  platform::Pump();
  EXPECT_FALSE(MouseWheelUp());
  EXPECT_TRUE(MouseWheelDown());
  ResetStepInput();
  Wheel(0);  // a sideways turn
  platform::Pump();
  EXPECT_FALSE(MouseWheelUp() || MouseWheelDown());
}

// Escape is really held first, so the close query meets a key that is already down and must not
// mark a new press for it.
TEST_F(InputWindowTest, ClosingTheWindowHoldsEscapeAndKeepsItOpen) {
  Key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  platform::Pump();
  EXPECT_TRUE(KeyWasPressed(27));
  EXPECT_EQ(KeyboardLastChar(), 27);
  ResetStepInput();
  CloseWindow();
  platform::Pump();
  EXPECT_TRUE(KeyIsDown(27));
  EXPECT_FALSE(KeyWasPressed(27));
  EXPECT_EQ(KeyboardKey(), 27);
  EXPECT_EQ(KeyboardLastKey(), 27);
  // SDL finds a window by its id only while it exists, so this shows that the close query did not
  // destroy it.
  EXPECT_EQ(SDL_GetWindowFromID(Id()), window_->Native());

  // With Escape up first, the close query still holds it.
  Key(false, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  platform::Pump();
  ResetStepInput();
  EXPECT_FALSE(KeyIsDown(27));
  CloseWindow();
  platform::Pump();
  // Two steps without an Escape release do not end the hold. It takes a key-up for 27 or a clear
  // of the input to do so.
  ResetStepInput();
  ResetStepInput();
  EXPECT_TRUE(KeyIsDown(27));
  EXPECT_EQ(KeyboardKey(), 27);
}

TEST_F(InputWindowTest, OtherWindowsAndASecondHookChangeNothing) {
  // A second handler on the same window would add the x twice and give "xx".
  HookInput();  // the same window: still one handler
  Text("x");
  Key(true, SDLK_b, SDL_SCANCODE_B, 0, false, Id() + 1000);
  platform::Pump();
  EXPECT_EQ(KeyboardString(), "x");
  EXPECT_FALSE(KeyIsDown(66));

  UnhookInput();
  // With nothing hooked the id is 0, which SDL never gives to a window. Unhooking keeps the text
  // typed so far, and the y pushed afterwards is not added to it.
  EXPECT_EQ(HookedInputWindow(), 0u);
  Text("y");
  platform::Pump();
  EXPECT_EQ(KeyboardString(), "x");
}

}  // namespace

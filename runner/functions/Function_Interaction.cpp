/*
 * Gives scripts their ways of talking to the player: message boxes, pictures, video and text, the
 * highscore table, menus and pickers, then keyboard, mouse and joystick state. A row in the table
 * at the end ties a script name to a routine, which reads its arguments through small helpers,
 * calls the layer that does the work and writes the answer into result. After a message box, menu,
 * picker or input dialog comes ClearInput, so keys and clicks meant for it do not carry over into
 * the game. The highscore and message settings live outside; the only changing state kept here is
 * the NumLock flip, which ResetInteractionState clears.
 */
#include "functions/Function_Interaction.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "base/Graphics_Bitmap32.h"
#include "base/Support_Number.h"
#include "base/Support_Various.h"
#include "functions/Function_File.h"
#include "media/Graphics_Text.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Joystick.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Path.h"
#include "runtime/Background_Class.h"
#include "runtime/Help_Main.h"
#include "runtime/IO_Main.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Score.h"
#include "runtime/Runner_Splash.h"
#include "runtime/Sprite_Class.h"
#include "runtime/Support_Message.h"
#include "script/Code_Error.h"
#include "script/Code_Operator.h"

namespace function_interaction {
namespace {

constexpr int32_t kKeyNumLock = 144;
// In microseconds, the unit WaitMicroseconds takes. It bounds the pause between two message pumps
// while WaitFor blocks the script, so a larger value makes the window respond more slowly.
constexpr int64_t kWaitPollMicroseconds = 50000;

// NumLock presses the game simulated: they reach our own input, never the
// desktop's keyboard, so the state the game reads flips with each of them.
bool g_numlock_flipped = false;

// Reads the real field and nothing else: a string passed for a number is not parsed. Rounding goes
// through RoundToInt32, so 2.6 arrives as 3.
int32_t IntArg(const RValue* args, int i) { return number::RoundToInt32(args[i].real); }
// Hands over the real unrounded and leaves the threshold to IsTrue, whereas PositiveArg below
// rounds first: there 0.4 becomes 0 and counts as off, and so does any negative value.
bool BoolArg(const RValue* args, int i) { return IsTrue(args[i].real); }
// Flags that count as on when their rounded value is above 0.
bool PositiveArg(const RValue* args, int i) { return IntArg(args, i) > 0; }
// The view points into the argument itself, so it holds only as long as args does; anything meant
// to outlive the call needs its own copy.
std::string_view StrArg(const RValue* args, int i) { return args[i].string.view(); }
void SetString(RValue& result, std::string_view text) { result.SetString(RString(text)); }

// --- Messages and windows -------------------------------------------------------

void F_ShowMessage(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // No ClearInput here because ShowMessageText already does it; the same goes for the other
  // routines that hand over to the shared functions at the end.
  ShowMessageText(StrArg(args, 0));
}

void F_ShowQuestion(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(AskQuestion(StrArg(args, 0)) ? 1 : 0);
}

void F_ShowMessageExt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Only the message body has its line breaks converted; the three button texts go through as
  // given. The script receives the button number exactly as ShowMessageBox returns it, 1 being the
  // first button, as AskQuestion relies on.
  result.SetReal(ShowMessageBox(ConvertLineBreaks(StrArg(args, 0)), StrArg(args, 1),
                                StrArg(args, 2), StrArg(args, 3)));
  ClearInput();
}

void F_ShowError(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The second argument is the flag that the other reports here pass as false, so a script can
  // raise either kind of error.
  ReportRuntimeError(StrArg(args, 0), BoolArg(args, 1));
}

void F_ShowImage(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // A failure is reported but does not end the routine: the input is cleared after the report too,
  // so keys pressed during either one are dropped.
  if (!ShowImageFile(StrArg(args, 0), PositiveArg(args, 1), IntArg(args, 2)))
    ReportRuntimeError("Image file not found.", false);
  ClearInput();
}

void F_ShowVideo(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ShowVideoReporting(StrArg(args, 0), PositiveArg(args, 1), PositiveArg(args, 2));
}

void F_ShowText(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (!ShowTextFile(StrArg(args, 0), PositiveArg(args, 1), IntArg(args, 2), IntArg(args, 3)))
    ReportRuntimeError("Text file not found.", false);
  ClearInput();
}

void F_ShowInfo(CInstance*, CInstance*, int, const RValue*, RValue&) { ShowInformation(); }

void F_LoadInfo(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(LoadGameInformationFile(StrArg(args, 0)) ? 1 : 0);
}

// --- High scores ------------------------------------------------------------------

void F_HighscoreShow(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ShowHighscoreTable(IntArg(args, 0));
}

void F_HighscoreSetBackground(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Only the number is stored, in the settings that HighscoreLook shares by reference; whether
  // such a background exists is not checked here.
  HighscoreLook().background = IntArg(args, 0);
}

void F_HighscoreSetBorder(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  HighscoreLook().border = BoolArg(args, 0);
}

// Styles 0 normal, 1 bold, 2 italic, 3 both; others leave the style.
template <typename Font>
void ApplyStyle(int32_t style, Font& bold, Font& italic) {
  // The style is a pair of bits, 1 for bold and 2 for italic, so style 2 clears bold and sets
  // italic. Out-of-range values return before either flag is touched. The flag type is a template
  // parameter because both the highscore settings and TFontRecord are passed in.
  if (style < 0 || style > 3) return;
  bold = (style & 1) != 0;
  italic = (style & 2) != 0;
}

void F_HighscoreSetFont(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  HighscoreSettings& look = HighscoreLook();
  // Name and size are stored whatever they are, unlike ChangedFont below, where an empty name or a
  // negative size keeps the old one. Only the style can be left alone here, by a value outside
  // 0..3.
  look.font_name = StrArg(args, 0);
  look.font_size = IntArg(args, 1);
  ApplyStyle(IntArg(args, 2), look.bold, look.italic);
}

void F_HighscoreSetStrings(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  HighscoreSettings& look = HighscoreLook();
  look.caption = StrArg(args, 0);
  look.nobody = StrArg(args, 1);
  look.close_hint = StrArg(args, 2);
}

void F_HighscoreSetColors(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  HighscoreSettings& look = HighscoreLook();
  look.window_color = IntArg(args, 0);
  look.new_color = IntArg(args, 1);
  look.other_color = IntArg(args, 2);
}

void F_HighscoreShowExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The look is written before the table opens so that this showing already uses it, and it stays
  // in force for later highscore_show calls. Bold, italic, the window colour and the three texts
  // are not arguments here and keep their earlier values.
  HighscoreSettings& look = HighscoreLook();
  look.background = IntArg(args, 1);
  look.border = BoolArg(args, 2);
  look.new_color = IntArg(args, 3);
  look.other_color = IntArg(args, 4);
  look.font_name = StrArg(args, 5);
  look.font_size = IntArg(args, 6);
  ShowHighscoreTable(IntArg(args, 0));
}

void F_HighscoreClear(CInstance*, CInstance*, int, const RValue*, RValue&) { ClearHighscores(); }

void F_HighscoreAdd(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  AddHighscore(StrArg(args, 0), IntArg(args, 1));
}

void F_HighscoreAddCurrent(CInstance*, CInstance*, int, const RValue*, RValue&) {
  // Compared with the last place, so only a lower score is turned away: if that place holds 100, a
  // Score of 99 returns without a question, while 100 still asks for a name.
  if (Score < HighscoreValue(kHighscorePlaces)) return;
  const std::string name = GetInputText(
      "You reached a place in the highscore table.\rPlease provide your name.", "player");
  // Whatever GetInputText returned is entered as the name; there is no check here for an empty
  // one.
  AddHighscore(name, Score);
  ClearInput();
}

void F_HighscoreValue(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(HighscoreValue(IntArg(args, 0)));
}

void F_HighscoreName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetString(result, HighscoreName(IntArg(args, 0)));
}

// The ten places in the room with the current font, colour and alignment:
// each name at the left edge, its score ending at the right edge, one row
// every tenth of the height.
void F_DrawHighscore(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t left = IntArg(args, 0);
  const int32_t top = IntArg(args, 1);
  // Width and step are rounded from the unrounded differences, not from rounded corners. With y
  // from 100 to 304 the step is 20.4, rounded to 20, so the rows start at 100, 120 and so on up to
  // 280.
  const int32_t width = number::RoundToInt32(args[2].real - args[0].real);
  const int32_t step = number::RoundToInt32((args[3].real - args[1].real) / 10.0);
  // Read once before the loop, so all the rows come from the same reading of the table.
  const HighscoreTable table = ReadHighscores();
  for (int32_t i = 0; i < kHighscorePlaces; ++i) {
    const platform::HighscorePlace& place = table[size_t(i)];
    const double y = double(top) + double(i) * double(step);
    DrawTextBlock(place.name, -1, -1, left, y);
    const std::string score = std::to_string(place.score);
    // The text is placed by its left edge, so its own width is taken off the right edge. With left
    // 10, width 200 and a score 30 wide it starts at 180. The -1 given for the measuring matches
    // the one used for drawing; the two must agree or the column loses its straight edge.
    DrawTextBlock(score, -1, -1, double(left) + double(width) - TextBlockWidth(score, -1), y);
  }
}

// --- Look of the message dialog ----------------------------------------------------

void F_MessageBackground(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const CBackground* background = GetBackground(IntArg(args, 0));
  // One test covers both a missing background and one without an image. Past it, background cannot
  // be null, which the read of its transparent flag depends on.
  std::unique_ptr<TBitmap> image = background != nullptr ? background->ImageBitmap() : nullptr;
  if (image == nullptr) {
    ReportRuntimeError("Trying to set a non-existing message background", false);
    return;
  }
  SetMessageBackground(*image, background->transparent);
}

void F_MessageButton(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const CSprite* sprite = GetSprite(IntArg(args, 0));
  if (sprite == nullptr) {
    ReportRuntimeError("Trying to set a non-existing message button", false);
    return;
  }
  // A missing frame takes a copy of the one before it.
  std::unique_ptr<TBitmap> frames[3];
  // The frames must be filled in rising order, since a missing one copies its predecessor, which
  // by then is never null. A sprite that yields only frame 0 gives three equal images; if frame 0
  // itself is missing, an empty bitmap stands in and is passed on the same way.
  for (int32_t i = 0; i < 3; ++i) {
    frames[i] = sprite->FrameBitmap(i);
    if (frames[i] == nullptr)
      frames[i] = std::make_unique<TBitmap>(i > 0 ? *frames[i - 1] : TBitmap{});
  }
  SetMessageButtonImages(*frames[0], *frames[1], *frames[2], sprite->transparent);
}

void F_MessageAlpha(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetMessageAlpha(args[0].real);
}

// A non-empty name, a size of 0 or more and a colour of 0 or more replace
// the font's; the style as highscore_set_font reads it.
TFontRecord ChangedFont(TFontRecord font, const RValue* args) {
  // The font is a by-value copy, so nothing changes until the caller hands the result back to its
  // setter. For example, size 12, colour -1 and style 1 set the size and make the font bold and
  // not italic, while the colour stays as it was.
  if (!StrArg(args, 0).empty()) font.Name = StrArg(args, 0);
  if (IntArg(args, 1) >= 0) font.Size = IntArg(args, 1);
  if (IntArg(args, 2) >= 0) font.Color = IntArg(args, 2);
  ApplyStyle(IntArg(args, 3), font.Bold, font.Italic);
  return font;
}

void F_MessageTextFont(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetMessageTextFont(ChangedFont(MessageTextFont(), args));
}

void F_MessageButtonFont(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetMessageButtonFont(ChangedFont(MessageButtonFont(), args));
}

void F_MessageInputFont(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetMessageInputFont(ChangedFont(MessageInputFont(), args));
}

void F_MessageMouseColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetMessageMouseColor(IntArg(args, 0));
}

void F_MessageInputColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetMessageInputColor(IntArg(args, 0));
}

void F_MessagePosition(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetMessagePosition(IntArg(args, 0), IntArg(args, 1));
}

void F_MessageSize(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetMessageSize(IntArg(args, 0), IntArg(args, 1));
}

void F_MessageCaption(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetMessageBorder(BoolArg(args, 0));
  SetMessageCaption(StrArg(args, 1));
}

// --- Menus and input dialogs --------------------------------------------------------

void MenuResult(int32_t chosen, const RValue& fallback, RValue& result) {
  // A negative choice means no item was taken, and the script's default is then returned as the
  // raw real: a default of 2.5 comes back as 2.5, not rounded. Item 0 is a valid choice, hence the
  // test for 0 or more.
  result.SetReal(chosen >= 0 ? double(chosen) : fallback.real);
  ClearInput();
}

void F_ShowMenu(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  MenuResult(ShowPopupMenuAtMouse(StrArg(args, 0)), args[1], result);
}

void F_ShowMenuPos(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  MenuResult(ShowPopupMenu(IntArg(args, 0), IntArg(args, 1), StrArg(args, 2)), args[3], result);
}

// A decimal integer with an optional sign, blanks around it allowed.
bool ParseInteger(std::string_view text, int32_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars accepts a leading minus but not a plus, so the plus has to be removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be consumed, so "12a" and "4.5" are refused rather than read as 12 and 4.
  // Text with no digits and numbers beyond 32 bits, such as 3000000000, come back as errors from
  // std::from_chars.
  return error == std::errc() && end == last && first != last;
}

void F_GetInteger(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The default is rounded once and serves twice, as the text first shown in the box and as the
  // result when the answer is not an integer. A default of 2.6 shows "3", and an answer of "abc"
  // returns 3.
  const int32_t fallback = IntArg(args, 1);
  const std::string answer =
      GetInputText(ConvertLineBreaks(StrArg(args, 0)), std::to_string(fallback));
  int32_t value = 0;
  result.SetReal(ParseInteger(answer, value) ? value : fallback);
  ClearInput();
}

void F_GetString(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetString(result, GetInputText(ConvertLineBreaks(StrArg(args, 0)), StrArg(args, 1)));
  ClearInput();
}

void F_GetColor(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The dialog's result goes to the script unchanged; no default is put in its place here.
  result.SetReal(platform::Dialogs().ChooseColor({IntArg(args, 0)}));
  ClearInput();
}

// The pickers never change the current directory, so there is nothing to
// put back afterwards.
void ChooseFile(bool save, const RValue* args, RValue& result) {
  platform::FileDialogRequest request;
  request.save = save;
  request.filters = platform::ParseFileFilter(StrArg(args, 0));
  request.file_name = StrArg(args, 1);
  request.folder = platform::CurrentDirectory();
  const std::string chosen = platform::Dialogs().ChooseFile(request);
  // An empty answer is passed on as empty text and never reaches ScriptPath, so a script can test
  // for it to learn that no file was chosen.
  SetString(result, chosen.empty() ? std::string() : ScriptPath(chosen));
  ClearInput();
}

void F_GetOpenFilename(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  ChooseFile(false, args, result);
}

void F_GetSaveFilename(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  ChooseFile(true, args, result);
}

void ChooseFolder(std::string_view caption, std::string_view start, std::string_view root,
                  RValue& result) {
  platform::FolderDialogRequest request;
  request.caption = caption;
  // An empty start means the current directory, while an empty root stays empty and so sets no
  // root in the request. Names that are given are resolved to full paths first.
  request.start = start.empty() ? platform::CurrentDirectory() : platform::ResolvePath(start);
  request.root = root.empty() ? std::string() : platform::ResolvePath(root);
  const std::string chosen = platform::Dialogs().ChooseFolder(request);
  SetString(result, chosen.empty() ? std::string() : ScriptPath(chosen));
  ClearInput();
}

void F_GetDirectory(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  ChooseFolder("", StrArg(args, 0), "", result);
}

void F_GetDirectoryAlt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  ChooseFolder(StrArg(args, 0), "", StrArg(args, 1), result);
}

// --- Keyboard ----------------------------------------------------------------------

bool NumLockState() { return platform::NumLockOn() != g_numlock_flipped; }

void F_KeyboardGetNumlock(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(NumLockState() ? 1 : 0);
}

void F_KeyboardSetNumlock(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Acts only when the state has to change, because a NumLock press can only toggle it. After the
  // flip NumLockState gives the wanted value: with the real NumLock off and true asked for, the
  // flag becomes true, and off combined with a flip reads as on.
  if (NumLockState() == BoolArg(args, 0)) return;
  InputKeyDown(kKeyNumLock);
  InputKeyUp(kKeyNumLock);
  g_numlock_flipped = !g_numlock_flipped;
}

void F_KeyboardKeyPress(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Sends only the downward half of a key press; keyboard_key_release is its counterpart. Both
  // feed the game's own input through the same calls as the simulated NumLock.
  InputKeyDown(IntArg(args, 0));
}

void F_KeyboardKeyRelease(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  InputKeyUp(IntArg(args, 0));
}

void F_KeyboardSetMap(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetKeyMap(IntArg(args, 0), IntArg(args, 1));
}

void F_KeyboardGetMap(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(MapKey(IntArg(args, 0)));
}

void F_KeyboardUnsetMap(CInstance*, CInstance*, int, const RValue*, RValue&) { ResetKeyMap(); }

// Key 0 is no key, 1 any key, 2..255 themselves; other values give 0.
double CheckKey(int32_t key, bool (*state)(int32_t)) {
  // Both special values need the same scan, which stops at the first active code. The comparison
  // then turns it round for key 0: with nothing active, key 1 gives 0 and key 0 gives 1. Codes 0
  // and 1 therefore cannot be asked for on their own.
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t code = 0; code <= 255 && !any; ++code) any = state(code);
    return (key == 1) == any ? 1 : 0;
  }
  return key >= 2 && key <= 255 && state(key) ? 1 : 0;
}

void F_KeyboardCheck(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(CheckKey(IntArg(args, 0), KeyIsDown));
}

void F_KeyboardCheckPressed(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(CheckKey(IntArg(args, 0), KeyWasPressed));
}

void F_KeyboardCheckReleased(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(CheckKey(IntArg(args, 0), KeyWasReleased));
}

void F_KeyboardCheckDirect(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t key = IntArg(args, 0);
  // Asks the platform instead of the game's input state, and 0 and 1 are plain codes here, not "no
  // key" and "any key". The range test comes first so that other codes never reach the platform
  // call.
  result.SetReal(key >= 0 && key <= 255 && platform::VirtualKeyHeld(key) ? 1 : 0);
}

// --- Mouse ----------------------------------------------------------------------------

// Button -1 is any button, 0 none, 1..3 themselves; other values give 0.
double CheckButton(int32_t button, bool (*state)(int32_t)) {
  // The same scheme as CheckKey with different special values: with only button 2 active, -1 gives
  // 1, 0 gives 0, 2 gives 1 and 3 gives 0.
  if (button == -1 || button == 0) {
    const bool any = state(1) || state(2) || state(3);
    return (button == -1) == any ? 1 : 0;
  }
  return button >= 1 && button <= 3 && state(button) ? 1 : 0;
}

void F_MouseCheckButton(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(CheckButton(IntArg(args, 0), MouseButtonIsDown));
}

void F_MouseCheckButtonPressed(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(CheckButton(IntArg(args, 0), MouseButtonWasPressed));
}

void F_MouseCheckButtonReleased(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(CheckButton(IntArg(args, 0), MouseButtonWasReleased));
}

// --- Joysticks ----------------------------------------------------------------------

// The value 2 exactly is the second joystick; every other value the first.
int32_t JoystickNumber(const RValue* args) { return args[0].real == 2.0 ? 2 : 1; }

bool ReadStick(const RValue* args, platform::JoystickState& state) {
  return platform::ReadJoystick(JoystickNumber(args), state);
}

bool ReadCaps(const RValue* args, platform::JoystickCaps& caps) {
  return platform::ReadJoystickCaps(JoystickNumber(args), caps);
}

void F_JoystickExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  platform::JoystickState state;
  // A joystick counts as present when its state can be read at this moment; its capabilities are
  // not consulted.
  result.SetReal(ReadStick(args, state) ? 1 : 0);
}

void F_JoystickDirection(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  platform::JoystickState state;
  if (!ReadStick(args, state)) {
    // The same value as a centred stick, so a script cannot tell a missing joystick from one at
    // rest by this function alone; joystick_exists can.
    result.SetReal(101);
    return;
  }
  // Each axis is cut into three bands, with 20000 and 44000 themselves in the middle one. The sum
  // runs from 97 to 105: x 10000 and y 50000 give 96 + 0 + 1 = 97, a centred stick gives 96 + 3 +
  // 2 = 101, and a small y with a large x gives 96 + 6 + 3 = 105.
  const int32_t row = state.y < 20000 ? 6 : state.y > 44000 ? 0 : 3;
  const int32_t column = state.x < 20000 ? 1 : state.x > 44000 ? 3 : 2;
  result.SetReal(96 + row + column);
}

void F_JoystickName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  platform::JoystickCaps caps;
  // Both branches become one temporary std::string, which lives until SetString returns; that is
  // needed because SetString takes only a view. Longer names are cut to kJoystickNameMax.
  SetString(result, ReadCaps(args, caps) ? caps.name.substr(0, platform::kJoystickNameMax) : "");
}

void F_JoystickAxes(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  platform::JoystickCaps caps;
  result.SetReal(ReadCaps(args, caps) ? caps.axes : 0);
}

void F_JoystickButtons(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  platform::JoystickCaps caps;
  result.SetReal(ReadCaps(args, caps) ? caps.buttons : 0);
}

void F_JoystickHasPov(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  platform::JoystickCaps caps;
  result.SetReal(ReadCaps(args, caps) && caps.has_pov ? 1 : 0);
}

void F_JoystickCheckButton(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t button = IntArg(args, 1);
  platform::JoystickState state;
  // The range test must come before the shift: it keeps the shift between 0 and 31, as a 32-bit
  // value requires. Button 1 is bit 0 and button 32 is bit 31. An unreadable joystick gives 0.
  result.SetReal(button >= 1 && button <= 32 && ReadStick(args, state) &&
                         (state.buttons >> (button - 1) & 1u) != 0
                     ? 1
                     : 0);
}

template <uint32_t platform::JoystickState::*Axis>
void F_JoystickAxis(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  platform::JoystickState state;
  // Maps the unsigned reading so that 0 becomes -1, 32767 becomes 0 and 65534 becomes 1. A
  // joystick that cannot be read gives 0, the same as a centred axis.
  result.SetReal(ReadStick(args, state) ? double(state.*Axis) / 32767.0 - 1.0 : 0.0);
}

void F_JoystickPov(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  platform::JoystickState state;
  // The reading is in hundredths of a degree, so 9000 gives 90. Anything above 360 becomes -1, for
  // instance 65535, which would be 655.35; an unreadable joystick gives -1 as well.
  const double angle = ReadStick(args, state) ? double(state.pov) / 100.0 : -1.0;
  result.SetReal(angle > 360.0 ? -1.0 : angle);
}

// --- Clearing and waiting --------------------------------------------------------------

void F_KeyboardClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Pumping first lets waiting messages arrive before the clear; otherwise a press still in the
  // queue would show up right after it. mouse_clear and io_clear keep the same order.
  platform::Pump();
  ClearKey(IntArg(args, 0));
}

void F_MouseClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  platform::Pump();
  ClearMouseButton(IntArg(args, 0));
}

void F_IoClear(CInstance*, CInstance*, int, const RValue*, RValue&) {
  platform::Pump();
  ClearInput();
}

// Pumps without clearing, so a script that loops on its own can see fresh key and mouse states.
void F_IoHandle(CInstance*, CInstance*, int, const RValue*, RValue&) { platform::Pump(); }

// Polls every 50 ms, pumping the window messages, until `last` is not 0.
void WaitFor(int32_t (*last)()) {
  // The first pump comes before the first test, so input already queued can end the wait without a
  // pause. The caller must have reset the value that last reads, or an older key or button would
  // end it at once.
  platform::Pump();
  while (last() == 0) {
    platform::WaitMicroseconds(kWaitPollMicroseconds);
    platform::Pump();
  }
}

void F_KeyboardWait(CInstance*, CInstance*, int, const RValue*, RValue&) {
  SetKeyboardLastKey(0);
  WaitFor(KeyboardLastKey);
}

void F_MouseWait(CInstance*, CInstance*, int, const RValue*, RValue&) {
  // Has to come before WaitFor, as the zeroing of the last key does in keyboard_wait: the wait
  // ends on any button value other than 0, including one left from earlier.
  ForgetMouseLastButton();
  WaitFor(MouseLastButton);
}

using platform::JoystickState;

}  // namespace
}  // namespace function_interaction

std::span<const RFunctionRow> InteractionFunctionRows() {
  using namespace function_interaction;
  // The number in a row is the argument count. The routines ignore the count passed to them and
  // index args directly, so it must cover the highest index they read: show_menu_pos uses args[3]
  // and needs 4. The array is static, so the returned span stays valid after the call.
  static constexpr RFunctionRow kRows[] = {
      {"show_message", F_ShowMessage, 1},
      {"show_question", F_ShowQuestion, 1},
      {"show_error", F_ShowError, 2},
      {"show_image", F_ShowImage, 3},
      {"show_video", F_ShowVideo, 3},
      {"show_text", F_ShowText, 4},
      {"show_info", F_ShowInfo, 0},
      {"load_info", F_LoadInfo, 1},
      {"highscore_show", F_HighscoreShow, 1},
      {"highscore_set_background", F_HighscoreSetBackground, 1},
      {"highscore_set_border", F_HighscoreSetBorder, 1},
      {"highscore_set_font", F_HighscoreSetFont, 3},
      {"highscore_set_strings", F_HighscoreSetStrings, 3},
      {"highscore_set_colors", F_HighscoreSetColors, 3},
      {"highscore_show_ext", F_HighscoreShowExt, 7},
      {"highscore_clear", F_HighscoreClear, 0},
      {"highscore_add", F_HighscoreAdd, 2},
      {"highscore_add_current", F_HighscoreAddCurrent, 0},
      {"highscore_value", F_HighscoreValue, 1},
      {"highscore_name", F_HighscoreName, 1},
      {"draw_highscore", F_DrawHighscore, 4},
      {"show_message_ext", F_ShowMessageExt, 4},
      {"message_background", F_MessageBackground, 1},
      {"message_button", F_MessageButton, 1},
      {"message_alpha", F_MessageAlpha, 1},
      {"message_text_font", F_MessageTextFont, 4},
      {"message_button_font", F_MessageButtonFont, 4},
      {"message_input_font", F_MessageInputFont, 4},
      {"message_mouse_color", F_MessageMouseColor, 1},
      {"message_input_color", F_MessageInputColor, 1},
      {"message_position", F_MessagePosition, 2},
      {"message_size", F_MessageSize, 2},
      {"message_caption", F_MessageCaption, 2},
      {"show_menu", F_ShowMenu, 2},
      {"show_menu_pos", F_ShowMenuPos, 4},
      {"get_integer", F_GetInteger, 2},
      {"get_string", F_GetString, 2},
      {"get_color", F_GetColor, 1},
      {"get_open_filename", F_GetOpenFilename, 2},
      {"get_save_filename", F_GetSaveFilename, 2},
      {"get_directory", F_GetDirectory, 1},
      {"get_directory_alt", F_GetDirectoryAlt, 2},
      {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
      {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
      {"keyboard_key_press", F_KeyboardKeyPress, 1},
      {"keyboard_key_release", F_KeyboardKeyRelease, 1},
      {"keyboard_set_map", F_KeyboardSetMap, 2},
      {"keyboard_get_map", F_KeyboardGetMap, 1},
      {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
      {"keyboard_check", F_KeyboardCheck, 1},
      {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
      {"keyboard_check_released", F_KeyboardCheckReleased, 1},
      {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
      {"mouse_check_button", F_MouseCheckButton, 1},
      {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
      {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
      {"joystick_exists", F_JoystickExists, 1},
      {"joystick_direction", F_JoystickDirection, 1},
      {"joystick_name", F_JoystickName, 1},
      {"joystick_axes", F_JoystickAxes, 1},
      {"joystick_buttons", F_JoystickButtons, 1},
      {"joystick_has_pov", F_JoystickHasPov, 1},
      {"joystick_check_button", F_JoystickCheckButton, 2},
      {"joystick_xpos", F_JoystickAxis<&JoystickState::x>, 1},
      {"joystick_ypos", F_JoystickAxis<&JoystickState::y>, 1},
      {"joystick_zpos", F_JoystickAxis<&JoystickState::z>, 1},
      {"joystick_rpos", F_JoystickAxis<&JoystickState::r>, 1},
      {"joystick_upos", F_JoystickAxis<&JoystickState::u>, 1},
      {"joystick_vpos", F_JoystickAxis<&JoystickState::v>, 1},
      {"joystick_pov", F_JoystickPov, 1},
      {"keyboard_clear", F_KeyboardClear, 1},
      {"mouse_clear", F_MouseClear, 1},
      {"io_clear", F_IoClear, 0},
      {"io_handle", F_IoHandle, 0},
      {"keyboard_wait", F_KeyboardWait, 0},
      {"mouse_wait", F_MouseWait, 0},
  };
  // Stops the build when a row is added or lost without this number being changed to match.
  static_assert(std::size(kRows) == 76);
  return kRows;
}

// Drops the simulated NumLock presses, so the state read by the game agrees with the real keyboard
// again.
void ResetInteractionState() { function_interaction::g_numlock_flipped = false; }

void ShowMessageText(std::string_view text) {
  ShowMessageBox(ConvertLineBreaks(text), "", "OK", "");
  ClearInput();
}

bool AskQuestion(std::string_view text) {
  // "Yes" is the first button, which ShowMessageBox answers with 1; any other result counts as no.
  // The number is kept in a variable so that the input can be cleared before returning.
  const int32_t button = ShowMessageBox(ConvertLineBreaks(text), "Yes", "", "No");
  ClearInput();
  return button == 1;
}

void ShowInformation() {
  ShowGameInformation();
  ClearInput();
}

void ShowVideoReporting(std::string_view file, bool full_screen, bool loop) {
  // A failed start is reported and the routine then carries on, so the input is cleared whether or
  // not the video was shown.
  if (!ShowVideoFile(file, full_screen, loop))
    ReportRuntimeError("Video file not found (or name too long).", false);
  ClearInput();
}

void ShowHighscoreTable(int32_t score) {
  ShowHighscore(score);
  ClearInput();
}

// Readable event names.
#include "script/Event_Name.h"

#include <charconv>

#include "script/Code_Constant.h"

namespace {

// Builds the display text of an event from its type and number. EventName picks the wording by
// type and hands the number to the helper for that type, which tries a table of fixed names or a
// numeric range and falls back to a placeholder text. No state is kept, and numbers without a name
// still give a printable string.
std::string Number(int32_t n) {
  // The longest int32_t text, "-2147483648", has 11 characters, so the conversion always fits and
  // ec needs no check. The string is built from the end pointer because to_chars writes no
  // terminator.
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  return std::string(digits, end);
}

struct RNamedNumber {
  int32_t number;
  const char* name;
};

constexpr RNamedNumber kKeyNames[] = {
    {0, "<no key>"},   {1, "<any key>"},  {8, "<Backspace>"}, {9, "<Tab>"},
    {13, "<Enter>"},   {16, "<Shift>"},   {17, "<Ctrl>"},     {18, "<Alt>"},
    {27, "<Escape>"},  {32, "<Space>"},   {33, "<Page Up>"},  {34, "<Page Down>"},
    {35, "<End>"},     {36, "<Home>"},    {37, "<Left>"},     {38, "<Up>"},
    {39, "<Right>"},   {40, "<Down>"},    {45, "<Insert>"},   {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"}, {109, "Keypad -"},  {110, "Keypad ."},
    {111, "Keypad /"},
};

constexpr RNamedNumber kMouseNames[] = {
    {0, "Left Button"},           {1, "Right Button"},
    {2, "Middle Button"},         {3, "No Button"},
    {4, "Left Pressed"},          {5, "Right Pressed"},
    {6, "Middle Pressed"},        {7, "Left Released"},
    {8, "Right Released"},        {9, "Middle Released"},
    {10, "Mouse Enter"},          {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},      {17, "Joystick 1 Right"},
    {18, "Joystick 1 Up"},        {19, "Joystick 1 Down"},
    {31, "Joystick 2 Left"},      {32, "Joystick 2 Right"},
    {33, "Joystick 2 Up"},        {34, "Joystick 2 Down"},
    {50, "Glob Left Button"},     {51, "Glob Right Button"},
    {52, "Glob Middle Button"},   {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"},   {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"},   {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},
    {61, "Mouse Wheel Down"},
};

constexpr const char* kOtherNames[] = {
    "Outside Room", "Intersect Boundary", "Game Start",    "Game End",    "Room Start",
    "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health",
};

// Scans the table in order. Null tells the caller to go on to its numeric ranges, so the tables
// hold only the names that can't be computed.
template <size_t N>
const char* Lookup(const RNamedNumber (&table)[N], int32_t number) {
  for (const RNamedNumber& row : table) {
    if (row.number == number) return row.name;
  }
  return nullptr;
}

std::string MouseName(int32_t number) {
  if (const char* name = Lookup(kMouseNames, number)) return name;
  // Buttons count from 1: 21 gives "Joystick 1 Button 1" and 28 gives button 8. The second
  // joystick does the same from 36 to 43.
  if (number >= 21 && number <= 28) return "Joystick 1 Button " + Number(number - 20);
  if (number >= 36 && number <= 43) return "Joystick 2 Button " + Number(number - 35);
  return "<unknown>";
}

std::string OtherName(int32_t number) {
  // The bounds match the ten entries of kOtherNames; change both together, or the index runs past
  // the array.
  if (number >= 0 && number <= 9) return kOtherNames[number];
  // These count from 0: 10 gives "User Defined 0" and 25 gives "User Defined 15".
  if (number >= 10 && number <= 25) return "User Defined " + Number(number - 10);
  return "<unknown>";
}

const char* StepName(int32_t number) {
  switch (number) {
    case 0:
      return "";
    case 1:
      return "Begin";
    case 2:
      return "End";
    default:
      return "<unknown>";
  }
}

}  // namespace

std::string EventKeyName(int32_t key) {
  if (const char* name = Lookup(kKeyNames, key)) return name;
  // These codes equal the ASCII digits and capital letters, so the code itself is the character:
  // 65 gives "A-key".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    return std::string(1, static_cast<char>(key)) + "-key";
  }
  if (key >= 96 && key <= 105) return "Keypad " + Number(key - 96);
  if (key >= 112 && key <= 123) return "F" + Number(key - 111);
  return "<unknown>";
}

// What `number` means depends on the type: an alarm, a step kind, an object index, a key code or a
// button. Create, destroy and draw ignore it.
std::string EventName(int32_t type, int32_t number) {
  switch (type) {
    case 0:
      return "Create Event";
    case 1:
      return "Destroy Event";
    case 2:
      return "Alarm Event for alarm " + Number(number);
    case 3:
      return std::string(StepName(number)) + " Step Event";
    case 4:
      return "Collision Event with object " + ResourceName(ResourceKind::kObject, number);
    case 5:
      return "Keyboard Event for " + EventKeyName(number) + " Key";
    case 6:
      return "Mouse Event for " + MouseName(number);
    case 7:
      return "Other Event: " + OtherName(number);
    case 8:
      return "Draw Event";
    case 9:
      return "Key Press Event for " + EventKeyName(number) + " Key";
    case 10:
      return "Key Release Event for " + EventKeyName(number) + " Key";
    default:
      return "<Unknown Event>";
  }
}

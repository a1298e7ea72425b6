// The built-in variables: one getter and, for writable rows, one setter per
// row, registered in the order that fixes the variables' numbers.
#include "functions/Variable_BuiltIn.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/Support_File.h"
#include "base/Support_Number.h"
#include "functions/Function_File.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Path.h"
#include "runtime/Background_Class.h"
#include "runtime/Event_Main.h"
#include "runtime/Game_Data.h"
#include "runtime/IO_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Room_Draw.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "runtime/Sprite_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"

namespace {

// ---- Reading values ----

// A string value counts as 0 where a number is wanted, a real as the empty
// text where a text is wanted: the other field of a value carries no meaning.
double NumberOf(const RValue& value) { return value.IsReal() ? value.real : 0.0; }
// The view points into the value's own string, so it must be used or copied before that value is
// changed or goes away. The setters below copy it within the same call.
std::string_view TextOf(const RValue& value) {
  return value.IsString() ? value.string.view() : std::string_view();
}
// Integer writes pass through here, so a script's 2.5 becomes 2, 3.5 becomes 4 and a string
// becomes 0.
int32_t RoundedOf(const RValue& value) { return number::RoundToInt32(NumberOf(value)); }
// True when the value rounds (ties to even) to 1 or more: 0.5 is false, 0.6 true.
bool FlagOf(const RValue& value) { return RoundedOf(value) >= 1; }

// A field stored as a real, an integer or a flag, read as a real.
template <typename T>
void Put(RValue& value, T field) {
  // Picks the conversion from the field's declared type at compile time, so changing a field's
  // type in its class also changes how its variable reads, with no edit to the table.
  if constexpr (std::is_same_v<T, bool>) {
    value.SetReal(field ? 1.0 : 0.0);
  } else {
    // A 32-bit integer fits a double exactly, so scripts read integer fields back without loss.
    value.SetReal(static_cast<double>(field));
  }
}

// A value written into a field by the field's type: reals as they are,
// integers rounded, flags by the boolean rule.
template <typename T>
void Take(T& field, const RValue& value) {
  // The flag test must not be a plain conversion to bool: that would make 0.3 or -1 true, while
  // the rounding rule makes both false.
  if constexpr (std::is_same_v<T, bool>) {
    field = FlagOf(value);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    // Rounds where an ordinary conversion would cut the fraction off: 2.7 is stored as 3, not 2.
    field = RoundedOf(value);
  } else {
    // The condition depends on T, so it is checked only when this branch is instantiated. A field
    // of another type, such as float or a 64-bit integer, stops the build here until it gets a
    // conversion rule of its own.
    static_assert(std::is_same_v<T, double>);
    field = NumberOf(value);
  }
}

// The argument of a one-argument setter of CInstance, from the value.
template <typename T>
T ArgumentOf(const RValue& value) {
  // Setters come in two kinds, whole numbers and reals. A setter taking a bool fails the assertion
  // below, so the flag rule would have to be added here first.
  if constexpr (std::is_same_v<T, int32_t>) {
    return RoundedOf(value);
  } else {
    static_assert(std::is_same_v<T, double>);
    return NumberOf(value);
  }
}

// Left without a body on purpose of matching: a method that is not a void, non-const CInstance
// member with one argument finds no usable type, and a table row naming it does not compile.
template <typename Method>
struct MethodArgument;
// Pulls the parameter type out of a setter's signature, so SetInstanceThrough can convert the
// value by the setter's own type without the table row repeating it.
template <typename T>
struct MethodArgument<void (CInstance::*)(T)> {
  using type = T;
};

// A string value of a text that rarely changes, rebuilt only when the text
// differs from the last one read, so repeated reads allocate nothing.
void PutText(RValue& value, std::string_view text, RString& cache) {
  // The comparison is by content, so a text changed elsewhere is still noticed at the next read.
  // Give each variable its own cache: two texts sharing one would replace each other and rebuild
  // the string on every alternate read.
  if (cache.view() != text) cache = RString(text);
  value.SetString(cache);
}

// ---- Instance variables ----

template <auto Field>
bool GetInstanceField(CInstance* instance, int32_t, RValue& value) {
  // Every getter and setter of an instance variable begins with this test. Without an instance it
  // returns false and leaves the value as it was, whereas the game-wide variables ignore the
  // instance argument altogether.
  if (instance == nullptr) return false;
  Put(value, instance->*Field);
  return true;
}

// A plain store with no side effects, right for fields from which nothing else is derived. A field
// that other state depends on belongs in SetInstanceThrough, or its row would leave that state out
// of date.
template <auto Field>
bool SetInstanceField(CInstance* instance, int32_t, const RValue& value) {
  if (instance == nullptr) return false;
  Take(instance->*Field, value);
  return true;
}

// Writes through a setter of CInstance, which keeps the derived state right.
template <auto Method>
bool SetInstanceThrough(CInstance* instance, int32_t, const RValue& value) {
  // The null test has to come before the call, because calling a member function through a null
  // pointer is undefined even if the method touches no field.
  if (instance == nullptr) return false;
  using Argument = typename MethodArgument<decltype(Method)>::type;
  (instance->*Method)(ArgumentOf<Argument>(value));
  return true;
}

// SetPosition takes both coordinates, so the current y is handed back unchanged. x therefore
// cannot use SetInstanceThrough, which passes a single argument, and a plain store would bypass
// SetPosition.
bool SetX(CInstance* instance, int32_t, const RValue& value) {
  if (instance == nullptr) return false;
  instance->SetPosition(NumberOf(value), instance->y);
  return true;
}

// The mirror of SetX: x is passed on as it stands and only y takes the new value.
bool SetY(CInstance* instance, int32_t, const RValue& value) {
  if (instance == nullptr) return false;
  instance->SetPosition(instance->x, NumberOf(value));
  return true;
}

// An index outside the alarms falls back to alarm 0 instead of failing, so a script writing
// alarm[-1] sets alarm[0]. Reads and writes share this rule and so reach the same alarm for the
// same index.
int32_t AlarmIndex(int32_t index) { return index >= 0 && index < kAlarmCount ? index : 0; }

bool ReadAlarm(CInstance* instance, int32_t index, RValue& value) {
  if (instance == nullptr) return false;
  value.SetReal(instance->Alarm(AlarmIndex(index)));
  return true;
}

bool WriteAlarm(CInstance* instance, int32_t index, const RValue& value) {
  if (instance == nullptr) return false;
  // Alarms count in whole numbers, so the value is rounded first: 0.4 sets the alarm to 0 and 1.6
  // sets it to 2.
  instance->SetAlarm(AlarmIndex(index), RoundedOf(value));
  return true;
}

bool GetImageSingle(CInstance* instance, int32_t, RValue& value) {
  if (instance == nullptr) return false;
  // There is no stored field behind image_single: it is worked out from two others. Speed 0 with
  // index 3 reads as 3, while any other speed, negative ones included, reads as -1.
  value.SetReal(instance->image_speed != 0 ? -1.0 : instance->image_index);
  return true;
}

// 0 or more shows that frame and stops the animation; anything else (NaN
// too) restarts it at speed 1.
bool SetImageSingle(CInstance* instance, int32_t, const RValue& value) {
  if (instance == nullptr) return false;
  const double frame = NumberOf(value);
  // Written as frame >= 0 and not as its opposite because comparisons with NaN are false, which
  // sends NaN to the branch that restarts. A string value counts as 0, so it stops the animation
  // on frame 0.
  if (frame >= 0) {
    instance->image_index = frame;
    instance->image_speed = 0;
  } else {
    // The frame stays where it was; only the speed changes. Assigning -1 after 3 therefore goes on
    // from frame 3 at speed 1, and an earlier speed such as 0.5 is not brought back.
    instance->image_speed = 1;
  }
  return true;
}

bool GetImageNumber(CInstance* instance, int32_t, RValue& value) {
  if (instance == nullptr) return false;
  value.SetReal(instance->ImageNumber());
  return true;
}

// The sprite's size or origin scaled by the instance; 0 without a sprite.
enum class SpriteMeasure { kWidth, kHeight, kXOffset, kYOffset };

// The measure is a template argument because a getter's signature has no room for it. Each of the
// four table rows gets its own function, with the switch decided by a constant.
template <SpriteMeasure Measure>
bool GetSpriteMeasure(CInstance* instance, int32_t, RValue& value) {
  if (instance == nullptr) return false;
  const CSprite* sprite = GetSprite(instance->sprite_index);
  double result = 0;
  // A sprite index that names no sprite is a normal state, so the read still succeeds and gives 0.
  if (sprite != nullptr) {
    switch (Measure) {
      case SpriteMeasure::kWidth:
        // The sign of the scale is kept: a sprite 32 wide with a scale of -2 reads as -64. Scripts
        // that want a size have to take the absolute value themselves.
        result = sprite->width * instance->image_xscale;
        break;
      case SpriteMeasure::kHeight:
        result = sprite->height * instance->image_yscale;
        break;
      case SpriteMeasure::kXOffset:
        result = sprite->xoffset * instance->image_xscale;
        break;
      case SpriteMeasure::kYOffset:
        result = sprite->yoffset * instance->image_yscale;
        break;
    }
  }
  value.SetReal(result);
  return true;
}

// ---- Arguments ----

int32_t SlotIndex(int32_t index) { return index >= 0 && index < kArgumentSlotCount ? index : 0; }

// This row has no setter, so scripts can read the flag but not assign it.
bool GetArgumentRelative(CInstance*, int32_t, RValue& value) {
  Put(value, RelativeFlag);
  return true;
}

// argument[3] and argument3 reach the same slot, so a value written by one name is seen through
// the other. An index outside the slots reads slot 0, the same rule the setter uses.
bool GetArgumentArray(CInstance*, int32_t index, RValue& value) {
  value = ArgumentSlots[static_cast<size_t>(SlotIndex(index))];
  return true;
}

bool SetArgumentArray(CInstance*, int32_t index, const RValue& value) {
  // The index is brought into range while still signed. Cast first, -1 would become a huge size_t
  // and write far outside the slots.
  ArgumentSlots[static_cast<size_t>(SlotIndex(index))] = value;
  return true;
}

// The slot number is fixed when the table is compiled, so no range test is needed at run time and
// the index argument is ignored. The table must keep N below kArgumentSlotCount.
template <size_t N>
bool GetArgument(CInstance*, int32_t, RValue& value) {
  value = ArgumentSlots[N];
  return true;
}

// The value is stored whole, string or real, without the conversions of Take: an argument keeps
// the type the script gave it.
template <size_t N>
bool SetArgument(CInstance*, int32_t, const RValue& value) {
  ArgumentSlots[N] = value;
  return true;
}

// ---- Game state ----

template <auto* Variable>
bool GetGlobal(CInstance*, int32_t, RValue& value) {
  Put(value, *Variable);
  return true;
}

// Stores straight into the variable and triggers nothing. lives and health pair the plain getter
// with setters of their own, because reaching 0 there has to run an event.
template <auto* Variable>
bool SetGlobal(CInstance*, int32_t, const RValue& value) {
  Take(*Variable, value);
  return true;
}

template <std::string* Variable>
bool GetGlobalText(CInstance*, int32_t, RValue& value) {
  // A static inside a template exists once per instantiation, so caption_score, caption_lives and
  // caption_health each have their own cache and do not push one another out.
  static RString cache;
  PutText(value, *Variable, cache);
  return true;
}

template <std::string* Variable>
bool SetGlobalText(CInstance*, int32_t, const RValue& value) {
  // A real counts as the empty text here, so assigning 5 to a caption clears it; it does not
  // become the text 5.
  Variable->assign(TextOf(value));
  return true;
}

// Pairs with WriteRoom, which passes the number to GotoRoom and does not store it in
// CurrentRoomIndex itself.
bool ReadRoom(CInstance*, int32_t, RValue& value) {
  value.SetReal(CurrentRoomIndex);
  return true;
}

// The room changes at the end of the step, with the current transition.
bool WriteRoom(CInstance*, int32_t, const RValue& value) {
  GotoRoom(RoundedOf(value), TransitionKind);
  return true;
}

bool GetRoomFirst(CInstance*, int32_t, RValue& value) {
  value.SetReal(FirstRoom());
  return true;
}

bool GetRoomLast(CInstance*, int32_t, RValue& value) {
  value.SetReal(LastRoom());
  return true;
}

// Goes through SetLivesValue so that a script's assignment runs the same event as a change made
// from other code.
bool SetLives(CInstance*, int32_t, const RValue& value) {
  SetLivesValue(RoundedOf(value));
  return true;
}

// Health is a real and is not rounded: 0.4 stays 0.4 and still counts as above 0.
bool SetHealth(CInstance*, int32_t, const RValue& value) {
  SetHealthValue(NumberOf(value));
  return true;
}

bool ReadGameId(CInstance*, int32_t, RValue& value) {
  value.SetReal(GameId);
  return true;
}

// Scripts see folder names as 8-bit text and hand them back to the path
// resolver, which turns them into native names again.
bool GetWorkingDirectory(CInstance*, int32_t, RValue& value) {
  static RString cache;
  // The converted text is a temporary that lives until the end of this statement, so the view
  // passed to PutText stays valid for the whole call. The conversion runs on every read; what the
  // cache saves is building the RString.
  PutText(value, platform::Utf8ToWindows1252(platform::CurrentDirectory()), cache);
  return true;
}

bool GetTempDirectory(CInstance*, int32_t, RValue& value) {
  static RString cache;
  PutText(value, platform::Utf8ToWindows1252(TempDirectory()), cache);
  return true;
}

bool GetInstanceCount(CInstance*, int32_t, RValue& value) {
  // With no room entered yet the count is 0, so a script looping over instance_id up to
  // instance_count does no passes.
  value.SetReal(CurrentRoom != nullptr ? CurrentRoom->InstanceCount() : 0);
  return true;
}

// The id at that position of the room's list, -4 (noone) outside it.
bool GetInstanceId(CInstance*, int32_t index, RValue& value) {
  // The index is handed on as it is. Unlike alarms, layers and views, a wrong one is not turned
  // into position 0, since that would name an unrelated instance.
  const CInstance* instance = CurrentRoom != nullptr ? CurrentRoom->GetInstance(index) : nullptr;
  value.SetReal(instance != nullptr ? instance->id : -4);
  return true;
}

// ---- The current room, its layers and views ----
//
// Before the first room is entered there is nothing to show: reads give 0
// and writes are accepted and dropped.

template <auto Field>
bool GetRoomField(CInstance*, int32_t, RValue& value) {
  // The pointer has to be tested before the member access below. Returning true with 0 keeps the
  // read a success, unlike an instance variable read without an instance.
  if (CurrentRoom == nullptr) {
    value.SetReal(0);
    return true;
  }
  Put(value, CurrentRoom->*Field);
  return true;
}

template <auto Field>
bool SetRoomField(CInstance*, int32_t, const RValue& value) {
  // Without a room the value is dropped but true is still returned, so the assignment does not
  // count as failed.
  if (CurrentRoom != nullptr) Take(CurrentRoom->*Field, value);
  return true;
}

bool GetRoomCaption(CInstance*, int32_t, RValue& value) {
  static RString cache;
  // The view refers to the room's own caption, or to a literal, and is used up within the call.
  // The cache is shared by all rooms: after a room change the texts differ and the string is
  // rebuilt once.
  PutText(value, CurrentRoom != nullptr ? std::string_view(CurrentRoom->room_caption) : "", cache);
  return true;
}

bool SetRoomCaption(CInstance*, int32_t, const RValue& value) {
  if (CurrentRoom != nullptr) CurrentRoom->room_caption.assign(TextOf(value));
  return true;
}

// A speed of 0 or less is refused with a report; the assignment then fails.
bool SetRoomSpeed(CInstance*, int32_t, const RValue& value) {
  // The limit applies to the rounded number: 0.5 becomes 0 and is refused, 0.6 becomes 1 and is
  // accepted. The test comes before the room is looked at, so a bad speed fails even when there is
  // no room.
  const int32_t speed = RoundedOf(value);
  if (speed <= 0) {
    ReportError("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  if (CurrentRoom != nullptr) CurrentRoom->room_speed = speed;
  return true;
}

// Layer and view indices outside 0..7 address number 0.
size_t LayerIndex(int32_t index) {
  // The range is tested on the signed index, before the cast, so negative numbers are caught too.
  return index >= 0 && index < kRoomLayerCount ? static_cast<size_t>(index) : 0;
}
size_t ViewIndex(int32_t index) {
  return index >= 0 && index < kRoomViewCount ? static_cast<size_t>(index) : 0;
}

template <auto Field>
bool GetBackField(CInstance*, int32_t index, RValue& value) {
  if (CurrentRoom == nullptr) {
    value.SetReal(0);
    return true;
  }
  // Layers are reached through the current room on every access and no pointer to one is kept, so
  // a room change cannot leave this code with a stale layer.
  Put(value, CurrentRoom->backgrounds[LayerIndex(index)].*Field);
  return true;
}

template <auto Field>
bool SetBackField(CInstance*, int32_t index, const RValue& value) {
  if (CurrentRoom != nullptr) Take(CurrentRoom->backgrounds[LayerIndex(index)].*Field, value);
  return true;
}

// The size of the background resource the layer shows, 0 when it does not
// exist.
template <bool Width>
bool GetBackSize(CInstance*, int32_t index, RValue& value) {
  // Two different gaps end in the same null: no current room, and a layer whose index names no
  // existing background. The line below turns both into 0. The size is that of the resource
  // itself; the layer's scales are not applied.
  const CBackground* background =
      CurrentRoom != nullptr
          ? GetBackground(CurrentRoom->backgrounds[LayerIndex(index)].background_index)
          : nullptr;
  value.SetReal(background == nullptr ? 0 : (Width ? background->width : background->height));
  return true;
}

template <auto Field>
bool GetViewField(CInstance*, int32_t index, RValue& value) {
  if (CurrentRoom == nullptr) {
    value.SetReal(0);
    return true;
  }
  Put(value, CurrentRoom->views[ViewIndex(index)].*Field);
  return true;
}

// The same pattern as SetBackField, with the view rule for the index: view_xview[9] writes view 0.
template <auto Field>
bool SetViewField(CInstance*, int32_t index, const RValue& value) {
  if (CurrentRoom != nullptr) Take(CurrentRoom->views[ViewIndex(index)].*Field, value);
  return true;
}

bool GetViewCurrent(CInstance*, int32_t, RValue& value) {
  value.SetReal(ViewCurrent);
  return true;
}

// ---- Input ----

template <int32_t (*Read)()>
bool GetInput(CInstance*, int32_t, RValue& value) {
  // The reader is a template argument, so the call goes directly to it and nothing is cached
  // between reads.
  value.SetReal(Read());
  return true;
}

template <void (*Write)(int32_t)>
bool SetInput(CInstance*, int32_t, const RValue& value) {
  // The setters take whole numbers, so fractions are rounded and a string arrives as 0.
  Write(RoundedOf(value));
  return true;
}

// One prebuilt one-byte string per character, so reading allocates nothing.
bool ReadKeyboardLastChar(CInstance*, int32_t, RValue& value) {
  // The table is filled once, on the first read, and is constant afterwards.
  static const std::array<RString, 256> kCharacters = [] {
    std::array<RString, 256> characters;
    for (size_t c = 0; c < characters.size(); ++c) {
      const char byte = static_cast<char>(static_cast<unsigned char>(c));
      // The length is given explicitly, so character 0 becomes a string holding one zero byte.
      // Built from a terminated C string, it would come out empty.
      characters[c] = RString(std::string_view(&byte, 1));
    }
    return characters;
  }();
  value.SetString(kCharacters[KeyboardLastChar()]);
  return true;
}

// The first byte of the text; an empty text changes nothing.
bool WriteKeyboardLastChar(CInstance*, int32_t, const RValue& value) {
  const std::string_view text = TextOf(value);
  // Going through unsigned char keeps bytes from 128 up in the range 0 to 255 where char is
  // signed: the byte 0xE9 is stored as 233, not -23. That value is also a valid index into the
  // table of 256 strings.
  if (!text.empty()) SetKeyboardLastChar(static_cast<uint8_t>(static_cast<unsigned char>(text[0])));
  return true;
}

bool ReadKeyboardString(CInstance*, int32_t, RValue& value) {
  static RString cache;
  PutText(value, KeyboardString(), cache);
  return true;
}

bool WriteKeyboardString(CInstance*, int32_t, const RValue& value) {
  // Hands over a string of its own, since the view refers to the script's value and must not be
  // kept.
  SetKeyboardString(std::string(TextOf(value)));
  return true;
}

// Assigning show_score also makes the caption show the score while it is 0.
bool SetShowScore(CInstance*, int32_t, const RValue& value) {
  ShowScore = FlagOf(value);
  // Set whatever the value is: assigning false raises it just as assigning true does. This extra
  // store is why show_score has its own setter while show_lives and show_health use the plain one.
  ShowScoreSet = true;
  return true;
}

// ---- Time ----

bool GetCurrentTime(CInstance*, int32_t, RValue& value) {
  // The division comes before the conversion to a real, so scripts see milliseconds.
  value.SetReal(static_cast<double>(platform::NowMicroseconds() / 1000));
  return true;
}

// One field of the local date and time.
template <int32_t platform::LocalDateTime::*Field>
bool GetDatePart(CInstance*, int32_t, RValue& value) {
  // The clock is asked again on each read. current_minute and current_second read one after the
  // other come from two moments, and may fall on either side of a minute change.
  value.SetReal(platform::LocalNow().*Field);
  return true;
}

// ---- Action context, secure mode and errors ----

template <int32_t RActionContext::*Field>
bool GetContext(CInstance*, int32_t, RValue& value) {
  // Reads the context as it stands at that moment, so the four event variables change along with
  // it. Their rows have no setters.
  value.SetReal(ActionContext.*Field);
  return true;
}

bool ReadSecureFlag(CInstance*, int32_t, RValue& value) {
  Put(value, SecureMode());
  return true;
}

bool ReadErrorOccurred(CInstance*, int32_t, RValue& value) {
  Put(value, ErrorOccurred());
  return true;
}

// The one flag that compares the value itself with 0.5.
bool WriteErrorOccurred(CInstance*, int32_t, const RValue& value) {
  // At exactly 0.5 this gives true where FlagOf gives false, because 0.5 rounds to 0. Replacing it
  // with Take would change what scripts get for that value.
  SetErrorOccurred(NumberOf(value) >= 0.5);
  return true;
}

bool ReadErrorLast(CInstance*, int32_t, RValue& value) {
  static RString cache;
  PutText(value, LastErrorText(), cache);
  return true;
}

bool WriteErrorLast(CInstance*, int32_t, const RValue& value) {
  SetLastErrorText(std::string(TextOf(value)));
  return true;
}

// ---- The table ----

struct RBuiltinRow {
  const char* name;
  VariableGetter getter;
  // Registration derives the writable mark from this pointer, so a row becomes read-only simply by
  // leaving it null.
  VariableSetter setter;  // none for a read-only row
};

template <auto Field>
constexpr RBuiltinRow InstanceField(const char* name) {
  return {name, &GetInstanceField<Field>, &SetInstanceField<Field>};
}
// For fields that scripts may see but not change; the reader is the same as for writable fields.
template <auto Field>
constexpr RBuiltinRow InstanceFieldReadOnly(const char* name) {
  return {name, &GetInstanceField<Field>, nullptr};
}
// Reads take the field directly and writes go through the method. Nothing checks that the two
// belong together, so a row must name a field and the setter of that same field.
template <auto Field, auto Method>
constexpr RBuiltinRow InstanceThrough(const char* name) {
  return {name, &GetInstanceField<Field>, &SetInstanceThrough<Method>};
}
template <auto* Variable>
constexpr RBuiltinRow Global(const char* name) {
  return {name, &GetGlobal<Variable>, &SetGlobal<Variable>};
}
template <std::string* Variable>
constexpr RBuiltinRow GlobalText(const char* name) {
  return {name, &GetGlobalText<Variable>, &SetGlobalText<Variable>};
}
template <auto Field>
constexpr RBuiltinRow RoomField(const char* name) {
  return {name, &GetRoomField<Field>, &SetRoomField<Field>};
}
template <auto Field>
constexpr RBuiltinRow BackField(const char* name) {
  return {name, &GetBackField<Field>, &SetBackField<Field>};
}
template <auto Field>
constexpr RBuiltinRow ViewField(const char* name) {
  return {name, &GetViewField<Field>, &SetViewField<Field>};
}
// Both functions are fixed at compile time. A value with a reader but no writer, such as mouse_x,
// gets a plain row instead.
template <int32_t (*Read)(), void (*Write)(int32_t)>
constexpr RBuiltinRow Input(const char* name) {
  return {name, &GetInput<Read>, &SetInput<Write>};
}

// The order fixes the numbers; compiled code and save files rely on it.
const RBuiltinRow kRows[] = {
    {"x", &GetInstanceField<&CInstance::x>, &SetX},
    {"y", &GetInstanceField<&CInstance::y>, &SetY},
    InstanceField<&CInstance::xprevious>("xprevious"),
    InstanceField<&CInstance::yprevious>("yprevious"),
    InstanceField<&CInstance::xstart>("xstart"),
    InstanceField<&CInstance::ystart>("ystart"),
    InstanceThrough<&CInstance::hspeed, &CInstance::SetHSpeed>("hspeed"),
    InstanceThrough<&CInstance::vspeed, &CInstance::SetVSpeed>("vspeed"),
    InstanceThrough<&CInstance::direction, &CInstance::SetDirection>("direction"),
    InstanceThrough<&CInstance::speed, &CInstance::SetSpeed>("speed"),
    InstanceField<&CInstance::friction>("friction"),
    InstanceField<&CInstance::gravity>("gravity"),
    InstanceField<&CInstance::gravity_direction>("gravity_direction"),
    InstanceFieldReadOnly<&CInstance::object_index>("object_index"),
    InstanceFieldReadOnly<&CInstance::id>("id"),
    {"alarm", &ReadAlarm, &WriteAlarm},
    InstanceField<&CInstance::solid>("solid"),
    InstanceField<&CInstance::visible>("visible"),
    InstanceField<&CInstance::persistent>("persistent"),
    InstanceField<&CInstance::depth>("depth"),
    InstanceFieldReadOnly<&CInstance::bbox_left>("bbox_left"),
    InstanceFieldReadOnly<&CInstance::bbox_right>("bbox_right"),
    InstanceFieldReadOnly<&CInstance::bbox_top>("bbox_top"),
    InstanceFieldReadOnly<&CInstance::bbox_bottom>("bbox_bottom"),
    InstanceThrough<&CInstance::sprite_index, &CInstance::SetSpriteIndex>("sprite_index"),
    InstanceField<&CInstance::image_index>("image_index"),
    {"image_single", &GetImageSingle, &SetImageSingle},
    {"image_number", &GetImageNumber, nullptr},
    {"sprite_width", &GetSpriteMeasure<SpriteMeasure::kWidth>, nullptr},
    {"sprite_height", &GetSpriteMeasure<SpriteMeasure::kHeight>, nullptr},
    {"sprite_xoffset", &GetSpriteMeasure<SpriteMeasure::kXOffset>, nullptr},
    {"sprite_yoffset", &GetSpriteMeasure<SpriteMeasure::kYOffset>, nullptr},
    InstanceThrough<&CInstance::image_xscale, &CInstance::SetImageXScale>("image_xscale"),
    InstanceThrough<&CInstance::image_yscale, &CInstance::SetImageYScale>("image_yscale"),
    InstanceThrough<&CInstance::image_angle, &CInstance::SetImageAngle>("image_angle"),
    InstanceField<&CInstance::image_alpha>("image_alpha"),
    InstanceField<&CInstance::image_blend>("image_blend"),
    InstanceField<&CInstance::image_speed>("image_speed"),
    InstanceThrough<&CInstance::mask_index, &CInstance::SetMaskIndex>("mask_index"),
    InstanceFieldReadOnly<&CInstance::path_index>("path_index"),
    InstanceThrough<&CInstance::path_position, &CInstance::SetPathPosition>("path_position"),
    InstanceThrough<&CInstance::path_positionprevious, &CInstance::SetPathPositionPrevious>(
        "path_positionprevious"),
    InstanceThrough<&CInstance::path_speed, &CInstance::SetPathSpeed>("path_speed"),
    InstanceField<&CInstance::path_scale>("path_scale"),
    InstanceField<&CInstance::path_orientation>("path_orientation"),
    InstanceField<&CInstance::path_endaction>("path_endaction"),
    InstanceField<&CInstance::timeline_index>("timeline_index"),
    InstanceField<&CInstance::timeline_position>("timeline_position"),
    InstanceField<&CInstance::timeline_speed>("timeline_speed"),

    {"argument_relative", &GetArgumentRelative, nullptr},
    {"argument", &GetArgumentArray, &SetArgumentArray},
    {"argument0", &GetArgument<0>, &SetArgument<0>},
    {"argument1", &GetArgument<1>, &SetArgument<1>},
    {"argument2", &GetArgument<2>, &SetArgument<2>},
    {"argument3", &GetArgument<3>, &SetArgument<3>},
    {"argument4", &GetArgument<4>, &SetArgument<4>},
    {"argument5", &GetArgument<5>, &SetArgument<5>},
    {"argument6", &GetArgument<6>, &SetArgument<6>},
    {"argument7", &GetArgument<7>, &SetArgument<7>},
    {"argument8", &GetArgument<8>, &SetArgument<8>},
    {"argument9", &GetArgument<9>, &SetArgument<9>},
    {"argument10", &GetArgument<10>, &SetArgument<10>},
    {"argument11", &GetArgument<11>, &SetArgument<11>},
    {"argument12", &GetArgument<12>, &SetArgument<12>},
    {"argument13", &GetArgument<13>, &SetArgument<13>},
    {"argument14", &GetArgument<14>, &SetArgument<14>},
    {"argument15", &GetArgument<15>, &SetArgument<15>},
    {"room", &ReadRoom, &WriteRoom},
    {"room_first", &GetRoomFirst, nullptr},
    {"room_last", &GetRoomLast, nullptr},
    Global<&TransitionKind>("transition_kind"),
    Global<&Score>("score"),
    {"lives", &GetGlobal<&Lives>, &SetLives},
    {"health", &GetGlobal<&Health>, &SetHealth},
    {"game_id", &ReadGameId, nullptr},
    {"working_directory", &GetWorkingDirectory, nullptr},
    {"temp_directory", &GetTempDirectory, nullptr},
    {"instance_count", &GetInstanceCount, nullptr},
    {"instance_id", &GetInstanceId, nullptr},
    {"room_width", &GetRoomField<&CRoom::room_width>, nullptr},
    {"room_height", &GetRoomField<&CRoom::room_height>, nullptr},
    {"room_caption", &GetRoomCaption, &SetRoomCaption},
    {"room_speed", &GetRoomField<&CRoom::room_speed>, &SetRoomSpeed},
    RoomField<&CRoom::room_persistent>("room_persistent"),
    RoomField<&CRoom::background_color>("background_color"),
    RoomField<&CRoom::background_showcolor>("background_showcolor"),
    BackField<&CBack::background_visible>("background_visible"),
    BackField<&CBack::background_foreground>("background_foreground"),
    BackField<&CBack::background_index>("background_index"),
    BackField<&CBack::background_x>("background_x"),
    BackField<&CBack::background_y>("background_y"),
    {"background_width", &GetBackSize<true>, nullptr},
    {"background_height", &GetBackSize<false>, nullptr},
    BackField<&CBack::background_htiled>("background_htiled"),
    BackField<&CBack::background_vtiled>("background_vtiled"),
    BackField<&CBack::background_xscale>("background_xscale"),
    BackField<&CBack::background_yscale>("background_yscale"),
    BackField<&CBack::background_hspeed>("background_hspeed"),
    BackField<&CBack::background_vspeed>("background_vspeed"),
    BackField<&CBack::background_blend>("background_blend"),
    BackField<&CBack::background_alpha>("background_alpha"),
    RoomField<&CRoom::view_enabled>("view_enabled"),
    {"view_current", &GetViewCurrent, nullptr},
    ViewField<&CView::view_visible>("view_visible"),
    ViewField<&CView::view_xview>("view_xview"),
    ViewField<&CView::view_yview>("view_yview"),
    ViewField<&CView::view_wview>("view_wview"),
    ViewField<&CView::view_hview>("view_hview"),
    ViewField<&CView::view_xport>("view_xport"),
    ViewField<&CView::view_yport>("view_yport"),
    ViewField<&CView::view_wport>("view_wport"),
    ViewField<&CView::view_hport>("view_hport"),
    ViewField<&CView::view_angle>("view_angle"),
    ViewField<&CView::view_hborder>("view_hborder"),
    ViewField<&CView::view_vborder>("view_vborder"),
    ViewField<&CView::view_hspeed>("view_hspeed"),
    ViewField<&CView::view_vspeed>("view_vspeed"),
    ViewField<&CView::view_object>("view_object"),
    {"mouse_x", &GetInput<&RoomMouseX>, nullptr},
    {"mouse_y", &GetInput<&RoomMouseY>, nullptr},
    Input<&MouseButton, &SetMouseButton>("mouse_button"),
    Input<&MouseLastButton, &SetMouseLastButton>("mouse_lastbutton"),
    Input<&KeyboardKey, &SetKeyboardKey>("keyboard_key"),
    Input<&KeyboardLastKey, &SetKeyboardLastKey>("keyboard_lastkey"),
    {"keyboard_lastchar", &ReadKeyboardLastChar, &WriteKeyboardLastChar},
    {"keyboard_string", &ReadKeyboardString, &WriteKeyboardString},
    Global<&CursorSprite>("cursor_sprite"),
    {"show_score", &GetGlobal<&ShowScore>, &SetShowScore},
    Global<&ShowLives>("show_lives"),
    Global<&ShowHealth>("show_health"),
    GlobalText<&CaptionScore>("caption_score"),
    GlobalText<&CaptionLives>("caption_lives"),
    GlobalText<&CaptionHealth>("caption_health"),
    {"fps", &GetGlobal<&Fps>, nullptr},
    {"current_time", &GetCurrentTime, nullptr},
    {"current_year", &GetDatePart<&platform::LocalDateTime::year>, nullptr},
    {"current_month", &GetDatePart<&platform::LocalDateTime::month>, nullptr},
    {"current_day", &GetDatePart<&platform::LocalDateTime::day>, nullptr},
    {"current_weekday", &GetDatePart<&platform::LocalDateTime::weekday>, nullptr},
    {"current_hour", &GetDatePart<&platform::LocalDateTime::hour>, nullptr},
    {"current_minute", &GetDatePart<&platform::LocalDateTime::minute>, nullptr},
    {"current_second", &GetDatePart<&platform::LocalDateTime::second>, nullptr},
    {"event_type", &GetContext<&RActionContext::event_type>, nullptr},
    {"event_number", &GetContext<&RActionContext::event_number>, nullptr},
    {"event_object", &GetContext<&RActionContext::object_index>, nullptr},
    {"event_action", &GetContext<&RActionContext::action_index>, nullptr},
    {"secure_mode", &ReadSecureFlag, nullptr},
    {"error_occurred", &ReadErrorOccurred, &WriteErrorOccurred},
    {"error_last", &ReadErrorLast, &WriteErrorLast},
};
// Adding or removing a row without changing the count stops the build. It cannot notice two rows
// being swapped, which would shift their numbers unseen.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kBuiltinVariableCount);

// The rows of argument, argument0 .. argument15.
constexpr size_t kFirstArgumentRow = 50;
// The last row is included: with 16 slots this is 50 + 16 = 66, the row of argument15, as row 50
// is argument itself and row 51 is argument0. A row inserted before argument means changing the 50
// as well.
constexpr size_t kLastArgumentRow = kFirstArgumentRow + kArgumentSlotCount;

// Marks argument0 .. argument15 as the argument rows when they were found
// sixteen in a row.
void MarkArgumentRowsFound() {
  // Positions in kRows are used only to get the names. The numbers come from the lookup, so the
  // check holds for where the variables really were registered.
  const int32_t first = FindBuiltinVariable(kRows[kFirstArgumentRow + 1].name);
  for (int32_t i = 1; i < kArgumentSlotCount; ++i) {
    // Leaves at the first gap without marking anything. If argument0 has number 51, then argument1
    // must be 52 and so on up to argument15 at 66.
    if (FindBuiltinVariable(kRows[kFirstArgumentRow + 1 + size_t(i)].name) != first + i) return;
  }
  MarkArgumentRows(first);
}

}  // namespace

// Registers in table order, which is what gives the variables their numbers. The argument rows can
// be marked only after the loop, because the marking looks their names up.
void RegisterBuiltinVariables() {
  for (const RBuiltinRow& row : kRows) {
    RegisterVariable(row.name, row.getter, row.setter, row.setter != nullptr);
  }
  MarkArgumentRowsFound();
}

// Points argument and argument0 to argument15 at the accessors in this table again, 17 rows in
// all. The variables must already be registered, as each is found by name; argument_relative, the
// row before, is left alone.
void InstallArgumentVariables() {
  for (size_t row = kFirstArgumentRow; row <= kLastArgumentRow; ++row) {
    SetVariableAccess(FindBuiltinVariable(kRows[row].name), kRows[row].getter, kRows[row].setter);
  }
  // Marked again after the accessors are in place, by the same test for consecutive numbers as at
  // registration.
  MarkArgumentRowsFound();
}

// The event runs only on the step from above 0 to 0 or below: 3 to 0 runs it, 0 to -1 does not,
// and neither does 0 to 5. Losing lives again after they have run out therefore does not repeat
// it.
void SetLivesValue(int32_t lives) {
  const int32_t old = Lives;
  // Stored before the event runs, so code in the event reads the new number, and may assign lives
  // again: a nested call then starts from the value set here.
  Lives = lives;
  if (old > 0 && Lives <= 0) ExecuteEventForAll(7, 6);
}

// The same crossing rule as for lives, on a real: 100 to 0.4 runs nothing, and 0.4 to 0 runs the
// event. A NaN fails both comparisons, so neither moving to it nor away from it runs the event.
void SetHealthValue(double health) {
  const double old = Health;
  Health = health;
  if (old > 0 && Health <= 0) ExecuteEventForAll(7, 9);
}

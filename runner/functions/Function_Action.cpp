// The action library's built-ins: adapters over the instance and room
// commands, the sound, interaction, graphics, particle and resource units'
// entry points, with the few rules of the actions' own (the direction pad of
// action_move, dice, the variable comparison, the health bar's colours and
// the particle system the actions share).
#include "functions/Function_Action.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "base/Function_Random.h"
#include "base/Support_File.h"
#include "base/Support_Number.h"
#include "base/Support_Various.h"
#include "functions/Function_File.h"
#include "functions/Function_Game.h"
#include "functions/Function_Graphics.h"
#include "functions/Function_Interaction.h"
#include "functions/Function_Resource.h"
#include "functions/Function_Resource_Assets.h"
#include "functions/Function_Sound.h"
#include "functions/Motion_Potential.h"
#include "functions/Variable_BuiltIn.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Text.h"
#include "media/Graphics_Window.h"
#include "media/Sound_Main.h"
#include "media/Support_CD.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Path.h"
#include "runtime/Background_Class.h"
#include "runtime/Event_Main.h"
#include "runtime/IO_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Score.h"
#include "runtime/Sprite_Class.h"
#include "script/Code_Error.h"

namespace function_action {
namespace {

// White has the same value in RGB and BGR order, so it suits the sprite and background draws below
// as well as the BGR colours of the health bar, where bar code 1 uses it for high health.
constexpr uint32_t kWhite = 0xFFFFFF;
// The two cursor codes action_set_cursor hands to SetGameCursor: this one hides the system cursor,
// the next one shows it.
constexpr int32_t kNoCursor = -1;
constexpr int32_t kDefaultCursor = 0;

// Neither the index nor the kind of the value is checked in these readers. A body must therefore
// keep its indexes below the argument count in its row of kRows, and a change to that count has to
// be made in both places.
inline double Num(const RValue* args, int i) { return args[i].real; }
inline int32_t Int(const RValue* args, int i) { return number::RoundToInt32(args[i].real); }
// Negative numbers are false here, while flags read as Int(args, i) != 0 count -1 as true. The two
// forms are not interchangeable.
inline bool Truth(const RValue* args, int i) { return args[i].real >= 0.5; }
// Colours keep the low 32 bits of the rounded value, as the drawing built-ins do.
inline uint32_t Color(const RValue* args, int i) {
  // Rounding to 64 bits first keeps colours above 2147483647 whole: 4294967295 becomes 0xFFFFFFFF.
  // The cast then wraps modulo 2^32, so -1 gives the same value.
  return uint32_t(number::RoundToInt64(args[i].real));
}
// The string part of an argument; a real is an empty text.
inline std::string_view Text(const RValue* args, int i) {
  // The view does not own its characters and holds only as long as the argument does. A body that
  // keeps or extends the text must copy it first, as DrawCounter and the replace actions do.
  return args[i].IsString() ? args[i].string.view() : std::string_view();
}

// Answers go back to the script as the reals 1 and 0. Bodies that leave their result parameter
// unnamed answer nothing, and the result stays as the caller set it.
void SetTruth(RValue& result, bool value) { result.SetReal(value ? 1 : 0); }
// Reporting does not end the calling body. Each caller has to return, or set its own result, once
// the message is out.
void Report(const char* message) { ReportRuntimeError(message, false); }

// What a relative action adds to its argument: the current value while the
// relative flag is set.
inline double Rel(double current) { return RelativeFlag ? current : 0; }
// Without an instance the offset is 0, so a relative position is read as an absolute one. This
// lets actions such as creating an instance or drawing run when self is null.
inline double RelX(const CInstance* self) { return RelativeFlag && self != nullptr ? self->x : 0; }
inline double RelY(const CInstance* self) { return RelativeFlag && self != nullptr ? self->y : 0; }

// Integer sums of counters (score, lives, alarms) stay in range.
int32_t AddSaturated(int32_t a, int32_t b) {
  // The sum is formed in 64 bits because overflow of a signed 32-bit sum is undefined. It fits a
  // double exactly and is then clamped: 2147483647 + 1 gives 2147483648, which comes back as
  // 2147483647.
  return number::SaturateToInt<int32_t>(static_cast<double>(int64_t{a} + b));
}
// Used for score and lives, which always have a current value to add to. Alarms call AddSaturated
// themselves, since a stopped alarm must not be added.
int32_t RelInt(int32_t value, int32_t current) {
  return RelativeFlag ? AddSaturated(value, current) : value;
}

// The longest value, -2147483648, takes 11 characters, so 16 are enough and the error code needs
// no test. std::to_chars writes no terminating zero, hence the text is built from the end pointer.
std::string Decimal(int32_t value) {
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

// Operation 1 below, 2 above, anything else equal.
bool Compare(double value, double against, int32_t operation) {
  // Operation codes other than 1 and 2 fall through to the exact equality at the end, which has no
  // tolerance: 2 and 2.0001 differ. A NaN on either side makes the answer false for each
  // operation.
  if (operation == 1) return value < against;
  if (operation == 2) return value > against;
  return value == against;
}

// Shared by six rows of kRows that differ only in name and argument count. Calls to those names
// are accepted, read no argument and leave the result alone.
void F_Nothing(CInstance*, CInstance*, int, const RValue*, RValue&) {}

// ---- Motion ----

// The direction pad of action_move, read from the bottom row up; -1 stops.
constexpr std::array<double, 9> kPadDirections = {225, 270, 315, 180, -1, 0, 135, 90, 45};
// The pad text must have exactly this length, because one position indexes both the text and
// kPadDirections. The check on the length is what keeps the reads in the loop within the text.
constexpr size_t kPadSize = kPadDirections.size();

void F_ActionMove(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const std::string_view pad = Text(args, 0);
  // Tested before self, so a pad of the wrong length is reported even when there is no instance to
  // move.
  if (pad.size() != kPadSize) {
    Report("Wrong argument to action_move().");
    return;
  }
  // The search for a '1' guarantees that the drawing loop ends; a pad of nine zeros would keep it
  // running for good. Such a pad leaves speed and direction untouched.
  if (self == nullptr || pad.find('1') == std::string_view::npos) return;
  self->SetSpeed(Num(args, 1) + Rel(self->speed));
  size_t position = 0;
  // Drawing again until a marked cell comes up gives the marked cells equal chances. For
  // "000101000" only positions 3 and 5 are accepted, so the instance goes to 180 or 0 degrees. The
  // number of draws varies, which also shifts the random numbers that later code gets.
  do {
    position = static_cast<size_t>(random_gen::RandomInteger(kPadSize));
  } while (pad[position] != '1');
  const double direction = kPadDirections[position];
  // Only the centre cell, position 4, holds -1. It undoes the speed set above and turns the
  // direction to 0, so the former heading is not kept.
  if (direction < 0) {
    self->SetDirection(0);
    self->SetSpeed(0);
  } else {
    self->SetDirection(direction);
  }
}

void F_ActionSetMotion(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  // With the flag set, direction and speed go to AddMotion together as one motion. They are not
  // added one by one to the current direction and speed, as the other relative actions here do
  // with their values.
  if (RelativeFlag) {
    self->AddMotion(Num(args, 0), Num(args, 1));
  } else {
    self->SetDirection(Num(args, 0));
    self->SetSpeed(Num(args, 1));
  }
}

void F_ActionSetHSpeed(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // A relative 2 at an hspeed of 3 sets 5. The change goes through the instance's setter rather
  // than the field, as do the other changes of speed and direction in this section.
  if (self != nullptr) self->SetHSpeed(Num(args, 0) + Rel(self->hspeed));
}

void F_ActionSetVSpeed(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self != nullptr) self->SetVSpeed(Num(args, 0) + Rel(self->vspeed));
}

void F_ActionSetGravity(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  // Both values follow the relative flag, and the direction is not brought back into one turn
  // here: 270 added to 180 is stored as 450.
  self->gravity_direction = Num(args, 0) + Rel(self->gravity_direction);
  self->gravity = Num(args, 1) + Rel(self->gravity);
}

void F_ActionSetFriction(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self != nullptr) self->friction = Num(args, 0) + Rel(self->friction);
}

void F_ActionMovePoint(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The relative offset moves the target point only. The speed in argument 2 is taken as given
  // even when the flag is set.
  MoveTowardsPoint(self, Num(args, 0) + RelX(self), Num(args, 1) + RelY(self), Num(args, 2));
}

void F_ActionMoveTo(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self != nullptr) self->SetPosition(Num(args, 0) + RelX(self), Num(args, 1) + RelY(self));
}

void F_ActionMoveStart(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  if (self != nullptr) self->SetPosition(self->xstart, self->ystart);
}

void F_ActionMoveRandom(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  MoveRandom(self, Num(args, 0), Num(args, 1));
}

void F_ActionSnap(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  MoveSnap(self, Num(args, 0), Num(args, 1));
}

// 0 horizontal, 1 vertical, 2 both.
void F_ActionWrap(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // Any code other than 0, 1 or 2 passes false for both directions, so no wrapping is asked for.
  const int32_t which = Int(args, 0);
  MoveWrap(self, which == 0 || which == 2, which == 1 || which == 2);
}

void F_ActionReverseXDir(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  if (self != nullptr) self->SetHSpeed(-self->hspeed);
}

void F_ActionReverseYDir(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  if (self != nullptr) self->SetVSpeed(-self->vspeed);
}

void F_ActionMoveContact(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The callee's order differs from the script's: argument 2 goes first, as a truth, followed by
  // arguments 0 and 1.
  MoveContact(self, Truth(args, 2), Num(args, 0), Num(args, 1));
}

// Against all instances only for exactly 1.
void F_ActionBounce(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // Argument 1 is compared without rounding, so 1.2 does not count as 1, whereas argument 0 is
  // true from 0.5 on.
  MoveBounce(self, Truth(args, 0), Num(args, 1) == 1);
}

void F_ActionPath(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // Argument 3 is inverted on its way: a script's 0 becomes true for StartPath, and 1 becomes
  // false. The relative flag plays no part in this action.
  if (self != nullptr)
    self->StartPath(Int(args, 0), !Truth(args, 3), Num(args, 1), 1, 0, Int(args, 2));
}

void F_ActionPathEnd(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  // A path is ended through the same entry that starts one, by giving it the path number -1 and a
  // speed of 0.
  if (self != nullptr) self->StartPath(-1, false, 0, 1, 0, 0);
}

void F_ActionPathPosition(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The sum is not limited here: a relative 0.5 at position 0.75 hands 1.25 to SetPathPosition.
  if (self != nullptr) self->SetPathPosition(Num(args, 0) + Rel(self->path_position));
}

void F_ActionPathSpeed(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self != nullptr) self->SetPathSpeed(Num(args, 0) + Rel(self->path_speed));
}

void F_ActionLinearStep(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // This step and the potential one below take the same arguments and look at instances of all
  // objects. Arguments 0 and 1 are the goal, which follows the relative flag, and argument 2 is
  // the step's size, which does not.
  LinearStep(self, kDesignatorAll, Truth(args, 3), Num(args, 0) + RelX(self),
             Num(args, 1) + RelY(self), Num(args, 2));
}

void F_ActionPotentialStep(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  PotentialStep(self, kDesignatorAll, Truth(args, 3), Num(args, 0) + RelX(self),
                Num(args, 1) + RelY(self), Num(args, 2));
}

// ---- Instances and sprites ----

void F_ActionKillObject(CInstance* self, CInstance*, int, const RValue*, RValue&) {
  DestroyInstance(self);
}

void F_ActionCreateObject(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The new instance's id is not handed back, so a script cannot learn it from this call.
  CreateInstance(Int(args, 0), Num(args, 1) + RelX(self), Num(args, 2) + RelY(self));
}

void F_ActionCreateObjectMotion(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  CreateMovingInstance(Int(args, 0), Num(args, 1) + RelX(self), Num(args, 2) + RelY(self),
                       Num(args, 3), Num(args, 4));
}

// One of the four objects that exist, drawn at random.
void F_ActionCreateObjectRandom(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  std::array<int32_t, 4> objects{};
  bool any = false;
  for (size_t i = 0; i < objects.size(); ++i) {
    objects[i] = Int(args, int(i));
    any = any || ObjectResourceExists(objects[i]);
  }
  // The loop below ends only on an object that exists, so the case where none of the four does has
  // to leave here. Nothing is created or reported then.
  if (!any) return;
  int32_t chosen = -1;
  // Missing objects are drawn again instead of giving an empty result. An object named twice
  // counts twice: with 5, 5, 7 and a missing number, object 5 comes up in two of three cases and
  // object 7 in one.
  do {
    chosen = objects[size_t(random_gen::RandomInteger(int64_t(objects.size())))];
  } while (!ObjectResourceExists(chosen));
  CreateInstance(chosen, Num(args, 4) + RelX(self), Num(args, 5) + RelY(self));
}

void F_ActionChangeObject(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The flag is on when argument 1 rounds to 1 or more, so -1 is off here, unlike the flags tested
  // with != 0.
  ChangeInstance(self, Int(args, 0), Int(args, 1) >= 1);
}

void F_ActionKillPosition(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  DestroyAtPosition(Num(args, 0) + RelX(self), Num(args, 1) + RelY(self));
}

void F_ActionSetSprite(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  SetInstanceSprite(self, Int(args, 0));
  const double scale = Num(args, 1);
  // A scale of 0 or less keeps the instance's present scales, so 0 serves as "leave as it is". A
  // positive one goes to both axes and so also ends any mirroring from an earlier negative scale.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}

void F_ActionSpriteSet(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  SetInstanceSprite(self, Int(args, 0));
  // A negative subimage such as -1 keeps the image now shown, so the sprite can change without
  // restarting the animation. The image speed is set in either case.
  if (Num(args, 1) >= 0) self->image_index = Num(args, 1);
  self->image_speed = Num(args, 2);
}

// Mirror 1 flips horizontally, 2 vertically, 3 both.
void F_ActionSpriteTransform(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  // The scales are set before the mirroring because the flip negates what the instance then holds.
  // Scale 2 with mirror 1 ends at -2, and scale -2 with mirror 1 at 2. As each call starts from
  // its arguments, repeated calls do not flip back and forth.
  self->SetImageXScale(Num(args, 0));
  self->SetImageYScale(Num(args, 1));
  self->SetImageAngle(Num(args, 2));
  const int32_t mirror = Int(args, 3);
  if (mirror == 1 || mirror == 3) self->SetImageXScale(-self->image_xscale);
  if (mirror == 2 || mirror == 3) self->SetImageYScale(-self->image_yscale);
}

void F_ActionSpriteColor(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  self->image_blend = Int(args, 0);
  self->image_alpha = Num(args, 1);
}

// ---- Sounds and rooms ----

void F_ActionSound(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // There is no separate test for the sound: the call's own false answer is what gets reported.
  if (!PlaySoundResource(Int(args, 0), Truth(args, 1)))
    Report("Trying to play non-existing sound.");
}

void F_ActionEndSound(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (!StopSoundResource(Int(args, 0))) Report("Trying to stop non-existing sound.");
}

void F_ActionIfSound(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Unlike playing and stopping, asking about a sound never leads to a report from here, whatever
  // number is given.
  SetTruth(result, SoundResourcePlaying(Int(args, 0)));
}

void F_ActionAnotherRoom(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GotoRoom(Int(args, 0), Int(args, 1));
}

void F_ActionCurrentRoom(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  RestartRoom(Int(args, 0));
}

void F_ActionPreviousRoom(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GotoPreviousRoom(Int(args, 0));
}

void F_ActionNextRoom(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  GotoNextRoom(Int(args, 0));
}

void F_ActionIfPreviousRoom(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  // Compares the current room's index with that of the first room and looks up no neighbour. Any
  // room other than the first one therefore answers true. The question for the next room works the
  // same way with the last room.
  SetTruth(result, CurrentRoomIndex != FirstRoom());
}

void F_ActionIfNextRoom(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  SetTruth(result, CurrentRoomIndex != LastRoom());
}

// ---- Timing, messages and the game ----

// Relative adds the alarm's value only while it runs (0 or more); the
// instance ignores alarm numbers outside 0..11.
void F_ActionSetAlarm(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  const int32_t alarm = Int(args, 1);
  int32_t steps = Int(args, 0);
  const int32_t current = self->Alarm(alarm);
  // A stopped alarm reads as a negative number, and adding it would shorten the wait: 30 steps on
  // a value of -1 must give 30, not 29. On a running alarm with 10 steps left, the relative 30
  // gives 40.
  if (RelativeFlag && current >= 0) steps = AddSaturated(steps, current);
  self->SetAlarm(alarm, steps);
}

void F_ActionSleep(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The redraw comes before the wait, so that the screen shows the current state while the game
  // stands still.
  if (Truth(args, 1)) RedrawScreen(0);
  // The argument is in seconds and is multiplied before rounding, which keeps its fraction: 0.5
  // becomes 500 and 0.0004 becomes 0.
  SleepUnlessClosed(number::RoundToInt64(Num(args, 0) * 1000));
}

void F_ActionSetTimeline(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (self == nullptr) return;
  // Index and position are both replaced, whatever the relative flag says. Only
  // action_set_timeline_position moves the position relative to the current one.
  self->timeline_index = Int(args, 0);
  self->timeline_position = Int(args, 1);
}

void F_ActionSetTimelinePosition(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The argument is rounded before the addition, so relative moves go by whole steps: 2.4 adds 2.
  if (self != nullptr) self->timeline_position = Int(args, 0) + Rel(self->timeline_position);
}

void F_ActionMessage(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ShowMessageText(Text(args, 0));
}

void F_ActionShowInfo(CInstance*, CInstance*, int, const RValue*, RValue&) { ShowInformation(); }

// The flags count as on when their rounded value is not 0.
void F_ActionShowVideo(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ShowVideoReporting(Text(args, 0), Int(args, 1) != 0, Int(args, 2) != 0);
}

void F_ActionEndGame(CInstance*, CInstance*, int, const RValue*, RValue&) { RequestGameEnd(); }

void F_ActionRestartGame(CInstance*, CInstance*, int, const RValue*, RValue&) {
  RequestGameRestart();
}

void F_ActionSaveGame(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SaveGame(Text(args, 0));
}

void F_ActionLoadGame(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  RequestGameLoad(Text(args, 0));
}

// Whether a replace action goes on: a missing resource or file is reported.
bool ReplaceAllowed(bool resource_exists, std::string_view file) {
  // The resource is tested before the file, so a call that fails both tests gives one message.
  // Callers rely on a true answer meaning that their resource pointer is not null.
  if (!resource_exists) {
    Report("Trying to replace non-existing resource.");
    return false;
  }
  // The path is resolved for this test only. The replace functions receive the file text as the
  // script gave it.
  if (!platform::FileExists(platform::ResolvePath(file))) {
    Report("File does not exist.");
    return false;
  }
  return true;
}

// Each replacement keeps the resource's own settings.
void F_ActionReplaceSprite(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t index = Int(args, 0);
  const CSprite* sprite = GetSprite(index);
  const std::string file(Text(args, 1));
  // The sprite may be read only past this line, since a null pointer makes ReplaceAllowed answer
  // false. The pointer is not used again after the replacement, and the sound and background
  // actions below keep to the same order.
  if (!ReplaceAllowed(sprite != nullptr, file)) return;
  ReplaceSpriteResource(index, file, Int(args, 2), sprite->precise, sprite->transparent,
                        sprite->smooth, sprite->preload, sprite->xoffset, sprite->yoffset);
}

void F_ActionReplaceSound(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t index = Int(args, 0);
  const CSound* sound = GetSound(index);
  const std::string file(Text(args, 1));
  if (!ReplaceAllowed(sound != nullptr, file)) return;
  ReplaceSound(index, file, sound->kind, sound->preload);
}

void F_ActionReplaceBackground(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t index = Int(args, 0);
  const CBackground* background = GetBackground(index);
  const std::string file(Text(args, 1));
  if (!ReplaceAllowed(background != nullptr, file)) return;
  ReplaceBackground(index, file, background->transparent, background->smooth, background->preload);
}

// ---- Questions, code and variables ----

// Free of every instance when argument 2 is not 0, else of solid ones.
bool PlaceIsEmpty(CInstance* self, const RValue* args) {
  // Both place questions go through here, so for the same arguments action_if_empty and
  // action_if_collision give opposite answers.
  const double x = Num(args, 0) + RelX(self);
  const double y = Num(args, 1) + RelY(self);
  return Int(args, 2) != 0 ? PlaceEmpty(self, x, y) : PlaceFree(self, x, y);
}

void F_ActionIfEmpty(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, PlaceIsEmpty(self, args));
}

void F_ActionIfCollision(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, !PlaceIsEmpty(self, args));
}

// The executor takes the value's truth.
void F_ActionIf(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The value goes back unchanged, strings included, and is not reduced to 1 or 0 as the other
  // questions do.
  result = args[0];
}

void F_ActionIfNumber(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The count is compared with the unrounded argument: 2 instances are below 2.5 and equal neither
  // 2.5 nor 1.9.
  SetTruth(result, Compare(CountInstances(Int(args, 0)), Num(args, 1), Int(args, 2)));
}

void F_ActionIfObject(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result,
           PlaceMeeting(self, Int(args, 0), Num(args, 1) + RelX(self), Num(args, 2) + RelY(self)));
}

void F_ActionIfQuestion(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, AskQuestion(Text(args, 0)));
}

// A chance of 1 in sides: 1001 of sides * 1000 draws.
void F_ActionIfDice(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const double sides = Num(args, 0);
  // Written as a negation so that a NaN lands here too. With 1 side or fewer the answer is yes and
  // no random number is drawn, and the bound passed on below is at least 1000.
  if (!(sides > 1)) {
    SetTruth(result, true);
    return;
  }
  // Working in thousandths lets the number of sides have a fraction: 2.5 draws from 2500 values.
  // With 6 sides, 0 to 1000 out of 6000 values say yes, which is about 0.1668.
  SetTruth(result, random_gen::RandomInteger(number::RoundToInt64(sides * 1000)) < 1001);
}

// Buttons 1 left, 2 right, 3 middle: held or released in this step; any
// other value: no button held.
void F_ActionIfMouse(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t button = Int(args, 0);
  if (button >= 1 && button <= 3) {
    // A release counts as well, so a click that has already ended when the question is asked still
    // gets a yes in that step.
    SetTruth(result, MouseButtonIsDown(button) || MouseButtonWasReleased(button));
    return;
  }
  // Releases are left out here. In the step where the left button goes up, both the question for
  // button 1 and the one for no button can be true.
  SetTruth(result, !MouseButtonIsDown(1) && !MouseButtonIsDown(2) && !MouseButtonIsDown(3));
}

void F_ActionIfAligned(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  // The null test must stay on the left: it stops the evaluation before self is dereferenced.
  // Without an instance the answer is no.
  SetTruth(result, self != nullptr && InstanceSnapped(*self, Num(args, 0), Num(args, 1)));
}

// The action's arguments 1 to 5 are the script's first five.
void F_ActionExecuteScript(CInstance* self, CInstance* other, int, const RValue* args,
                           RValue& result) {
  // The row in kRows has six arguments: the script's number and these five. args + 1 skips the
  // number, so the action's argument 1 becomes the script's first. The count and the row have to
  // change together.
  constexpr int32_t kScriptArguments = 5;
  ExecuteScriptOrReport(Int(args, 0), self, other, kScriptArguments, args + 1, result);
}

void F_ActionInherited(CInstance* self, CInstance* other, int, const RValue*, RValue&) {
  ExecuteInheritedEvent(self, other);
}

// Strings compare byte by byte, reals by their difference; values of two
// kinds cannot be compared.
void F_ActionIfVariable(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const RValue& a = args[0];
  const RValue& b = args[1];
  // Mixed kinds answer false for each operation, equality included. The result is set explicitly
  // because the body goes on after the report.
  if (a.IsString() != b.IsString()) {
    Report("Cannot compare arguments.");
    SetTruth(result, false);
    return;
  }
  // Either kind is reduced to a number whose sign Compare sets against 0. As strings, "9" is above
  // "10" because the first byte decides, and "ab" is below "abc"; as reals, 9 - 10 is -1 and so
  // below.
  const double difference = a.IsString()
                                ? static_cast<double>(a.string.view().compare(b.string.view()))
                                : a.real - b.real;
  SetTruth(result, Compare(difference, 0, Int(args, 2)));
}

// ---- Score, lives and health ----

void F_ActionSetScore(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The score is assigned directly, while lives and health go through SetLivesValue and
  // SetHealthValue. Code that changes those two should use the functions and not the variables.
  Score = RelInt(Int(args, 0), Score);
}

void F_ActionIfScore(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, Compare(Score, Num(args, 0), Int(args, 1)));
}

// The caption (argument 2) and the counter's value, at (x, y).
void DrawCounter(const CInstance* self, const RValue* args, int32_t value) {
  // The view from Text cannot be extended, so the caption is copied before the number is appended.
  // No space is added between them: "Score: " with 150 gives "Score: 150". A real as caption
  // leaves the number alone.
  std::string text(Text(args, 2));
  text += Decimal(value);
  DrawTextBlock(text, -1, -1, Num(args, 0) + RelX(self), Num(args, 1) + RelY(self));
}

void F_ActionDrawScore(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  DrawCounter(self, args, Score);
}

void F_ActionHighscoreShow(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The look is a reference to shared settings, so what is set here stays in force after this
  // call. It has to be filled before the table is shown, because ShowHighscoreTable is given
  // nothing but the score.
  HighscoreSettings& look = HighscoreLook();
  look.background = Int(args, 0);
  look.border = Int(args, 1) == 1;
  look.new_color = Int(args, 2);
  look.other_color = Int(args, 3);
  // Argument 4 holds the whole font as one text. Only the name, size, bold and italic parts of the
  // parsed record are taken over.
  const TFontRecord font = CreateFontFromText(Text(args, 4));
  look.font_name = font.Name;
  look.font_size = font.Size;
  look.bold = font.Bold;
  look.italic = font.Italic;
  ShowHighscoreTable(Score);
}

void F_ActionHighscoreClear(CInstance*, CInstance*, int, const RValue*, RValue&) {
  ClearHighscores();
}

void F_ActionSetLife(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetLivesValue(RelInt(Int(args, 0), Lives));
}

void F_ActionIfLife(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, Compare(Lives, Num(args, 0), Int(args, 1)));
}

void F_ActionDrawLife(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  DrawCounter(self, args, Lives);
}

// Images whose left edge lies this far from the first one are beyond any
// room or view the game shows, so huge counts of lives end the row there.
constexpr double kLifeImagesSpan = 1 << 20;

void F_ActionDrawLifeImages(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const CSprite* sprite = GetSprite(Int(args, 2));
  // A missing sprite draws nothing and is not reported, unlike in action_draw_sprite.
  if (sprite == nullptr) return;
  const double x = Num(args, 0) + RelX(self);
  const double y = Num(args, 1) + RelY(self);
  // Held as a double so that i * width cannot overflow an integer when the number of lives is
  // huge.
  const double width = sprite->width;
  // A sprite without a width would put every image in one place: it is drawn once.
  const int32_t count = width == 0 ? std::min(Lives, 1) : Lives;
  // A count of 0 or below draws nothing. With a width of 32 the last image drawn is number 32768,
  // as 32768 * 32 is just 1048576, so at most 32769 images appear. A width of 0 would never reach
  // that limit, which is why the count is cut to 1 above.
  for (int32_t i = 0; i < count && std::abs(i * width) <= kLifeImagesSpan; ++i)
    sprite->DrawExt(0, x + i * width, y, 1, 1, 0, kWhite, 1);
}

void F_ActionSetHealth(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Health keeps its fraction, unlike score and lives, which are rounded and kept in the 32-bit
  // range.
  SetHealthValue(Num(args, 0) + Rel(Health));
}

void F_ActionIfHealth(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetTruth(result, Compare(Health, Num(args, 0), Int(args, 1)));
}

// The sixteen colours of the health bar's lists (BGR): black, grey, silver,
// white, maroon, green, olive, navy, purple, teal, red, lime, yellow, blue,
// fuchsia, aqua.
constexpr std::array<uint32_t, 16> kBarColors = {
    0,       8421504, 12632256, 16777215, 128,   32768,    32896,    8388608,
    8388736, 8421376, 255,      65280,    65535, 16711680, 16711935, 16776960,
};
// Red is in the lowest byte, so 255 is red and 65535 is red with green, which is yellow. The
// values repeat entries of kBarColors and should stay equal to them.
constexpr uint32_t kRed = 255, kYellow = 65535, kLime = 65280;
constexpr uint32_t kBlack = 0, kGrey = 8421504;

// Back code 1 is the first colour of the list; 0 shows no back and codes
// beyond the list are black.
uint32_t HealthBackColor(int32_t code) {
  // Back codes start one lower than the bar's list codes: red, at index 10, is back code 11 but
  // bar code 12.
  return code >= 1 && code <= 16 ? kBarColors[size_t(code - 1)] : kBlack;
}

void F_ActionDrawHealth(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const int32_t back = Int(args, 4);
  const int32_t bar = Int(args, 5);
  // Black in all three is also the outcome for bar codes below 0 and above 17, which match none of
  // the branches.
  uint32_t low = kBlack, middle = kBlack, high = kBlack;
  if (bar == 0) {
    // The three colours stand for low, medium and high health. Codes 0 and 1 give a bar that
    // changes with health, while a list colour below fills all three and so looks the same at any
    // level.
    low = kRed, middle = kYellow, high = kLime;
  } else if (bar == 1) {
    low = kBlack, middle = kGrey, high = kWhite;
  } else if (bar >= 2 && bar <= 17) {
    // Codes 0 and 1 are taken by the blends, so the list starts at 2: code 2 is black and code 17
    // is aqua, the last entry.
    low = middle = high = kBarColors[size_t(bar - 2)];
  }
  const double dx = RelX(self), dy = RelY(self);
  // For back codes of 0 and below the colour passed is black, but the flag back >= 1 is false and
  // no back is shown.
  DrawHealthbar(Num(args, 0) + dx, Num(args, 1) + dy, Num(args, 2) + dx, Num(args, 3) + dy, Health,
                HealthBackColor(back), low, middle, high, 0, back >= 1, true);
}

// The flags are on only for exactly 1 (rounded).
void F_ActionSetCaption(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ShowScore = Int(args, 0) == 1;
  // A real given as a caption becomes an empty text, since Text reads strings only.
  CaptionScore = Text(args, 1);
  ShowLives = Int(args, 2) == 1;
  CaptionLives = Text(args, 3);
  ShowHealth = Int(args, 4) == 1;
  CaptionHealth = Text(args, 5);
  // Raised on each call, even when it turns all three displays off.
  ShowScoreSet = true;
}

// ---- The actions' particle system ----

struct ActionParticles {
  // In this struct -1 means "not made", for the system as for the types and emitters. The tests
  // below use < 0, so 0 counts as a made id.
  int32_t system = -1;
  std::array<int32_t, kActionParticleSlots> types;
  std::array<int32_t, kActionParticleSlots> emitters;
  // The arrays have no initial values of their own. Zeros in them would pass as made ids, so both
  // are filled with -1.
  ActionParticles() {
    types.fill(-1);
    emitters.fill(-1);
  }
};
// The one shared set, used by the particle actions and by the lookups at the end. ResetActionState
// puts it back to its first state.
ActionParticles particles;

// Type and emitter numbers are 0..15: an action given another number does nothing at all, and
// makes not even the shared system.
bool InSlots(int32_t number) { return number >= 0 && number < kActionParticleSlots; }

void EnsureSystem() {
  // Can be called any number of times, since only the first call without a system makes one. Code
  // that uses particles.system for an emitter has to come after it.
  if (particles.system < 0) particles.system = CreateParticleSystem();
}

// The type of the number with the shared system, made when missing; -1, making nothing, for a
// number outside 0..15.
int32_t EnsureType(int32_t number) {
  if (!InSlots(number)) return -1;
  EnsureSystem();
  // A reference into the table, so the new id is kept there. Later actions with the same number
  // then change the same type and make no second one.
  int32_t& slot = particles.types[size_t(number)];
  if (slot < 0) slot = CreateParticleType();
  return slot;
}

// The type an action number stands for, -1 when not made.
int32_t TypeOf(int32_t number) { return InSlots(number) ? particles.types[size_t(number)] : -1; }

// The emitter of the number with the shared system, made when missing; -1, making nothing, for a
// number outside 0..15.
int32_t EnsureEmitter(int32_t number) {
  if (!InSlots(number)) return -1;
  EnsureSystem();
  int32_t& slot = particles.emitters[size_t(number)];
  // An emitter belongs to a system, so the system's id must be valid by now. Types are made
  // without one and can outlast it.
  if (slot < 0) slot = CreateParticleEmitter(particles.system);
  return slot;
}

void F_ActionPartsystCreate(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // A system that already exists is emptied and given the new depth; no second one is made beside
  // it.
  EnsureSystem();
  ClearParticleSystem(particles.system);
  SetParticleSystemDepth(particles.system, Int(args, 0));
  // From here on the action numbers stand for nothing, and the next action that sets up a type or
  // an emitter makes a new one in its slot.
  particles.types.fill(-1);
  particles.emitters.fill(-1);
}

// The emitters go with the system, so the next system gets its own.
void F_ActionPartsystDestroy(CInstance*, CInstance*, int, const RValue*, RValue&) {
  if (particles.system >= 0) DestroyParticleSystem(particles.system);
  // The type numbers stay valid and can be used with the next system; only the system and its
  // emitters are forgotten.
  particles.system = -1;
  particles.emitters.fill(-1);
}

void F_ActionPartsystClear(CInstance*, CInstance*, int, const RValue*, RValue&) {
  // Removes particles only: the types and emitters keep their numbers. No system is made just to
  // be cleared.
  if (particles.system >= 0) ClearParticles(particles.system);
}

void F_ActionParttypeCreateOld(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Works on a type already made under this number as well, so the action both creates and
  // changes. The other parttype actions share this, and none of them needs to come first.
  const int32_t type = EnsureType(Int(args, 0));
  if (type < 0) return;
  SetParticleTypeShape(type, Int(args, 1));
  // The newer action passes argument 5 in the place of the first 0; here the size gets no such
  // extra value.
  SetParticleTypeSize(type, Num(args, 2), Num(args, 3), 0, 0);
  SetParticleTypeColor2(type, Int(args, 4), Int(args, 5));
}

void F_ActionParttypeCreate(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t type = EnsureType(Int(args, 0));
  if (type < 0) return;
  SetParticleTypeShape(type, Int(args, 1));
  SetParticleTypeSprite(type, Int(args, 2), true, false, false);
  SetParticleTypeSize(type, Num(args, 3), Num(args, 4), Num(args, 5), 0);
}

// Kind 0 mixes the two colours at random, any other changes them over the life.
void F_ActionParttypeColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t type = EnsureType(Int(args, 0));
  if (type < 0) return;
  if (Int(args, 1) != 0) {
    SetParticleTypeColor2(type, Int(args, 2), Int(args, 3));
  } else {
    SetParticleTypeColorMix(type, Int(args, 2), Int(args, 3));
  }
  // The two alpha values apply to either kind of colouring, hence after the branch.
  SetParticleTypeAlpha2(type, Num(args, 4), Num(args, 5));
}

void F_ActionParttypeLife(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t type = EnsureType(Int(args, 0));
  if (type >= 0) SetParticleTypeLife(type, Int(args, 1), Int(args, 2));
}

// The friction slows the speed every step.
void F_ActionParttypeSpeed(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t type = EnsureType(Int(args, 0));
  if (type < 0) return;
  // The friction is the script's last argument but belongs to the speed, where it goes in negated
  // as the change per step: 0.1 becomes -0.1.
  SetParticleTypeSpeed(type, Num(args, 1), Num(args, 2), -Num(args, 5), 0);
  SetParticleTypeDirection(type, Num(args, 3), Num(args, 4), 0, 0);
}

void F_ActionParttypeGravity(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t type = EnsureType(Int(args, 0));
  if (type >= 0) SetParticleTypeGravity(type, Num(args, 1), Num(args, 2));
}

void F_ActionParttypeSecondary(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t step = Int(args, 1), death = Int(args, 3);
  // Both secondary numbers are checked before EnsureType, so a bad one makes no type and leaves an
  // existing one unchanged.
  if (!InSlots(step) || !InSlots(death)) return;
  const int32_t type = EnsureType(Int(args, 0));
  if (type < 0) return;
  // Secondary types are looked up and not made: one that has not been set up goes in as -1, so
  // they should be set up before this action. A type may name itself, because EnsureType has
  // already made it.
  SetParticleTypeStep(type, Int(args, 2), TypeOf(step));
  SetParticleTypeDeath(type, Int(args, 4), TypeOf(death));
}

void F_ActionPartemitCreate(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Creating a number a second time gives the existing emitter a new region and does not replace
  // the emitter.
  const int32_t emitter = EnsureEmitter(Int(args, 0));
  if (emitter < 0) return;
  SetParticleEmitterRegion(particles.system, emitter, Num(args, 2), Num(args, 3), Num(args, 4),
                           Num(args, 5), Int(args, 1), 0);
}

void F_ActionPartemitDestroy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t number = Int(args, 0);
  if (!InSlots(number)) return;
  EnsureSystem();
  int32_t& slot = particles.emitters[size_t(number)];
  if (slot < 0) return;
  DestroyParticleEmitter(particles.system, slot);
  // Clearing the slot through the reference makes the number count as not made: a burst then
  // reports, and a new create makes a new emitter.
  slot = -1;
}

// The emitter of a burst or a stream (arguments 0 and 1: emitter and type numbers); -1 when a
// number is outside 0..15, and -1 reported when the emitter was not made.
int32_t MadeEmitter(const RValue* args) {
  const int32_t number = Int(args, 0);
  // A bad type number is silently refused here along with a bad emitter number, before the shared
  // system is made. Both callers can then pass argument 1 to TypeOf knowing that it is in range.
  if (!InSlots(number) || !InSlots(Int(args, 1))) return -1;
  EnsureSystem();
  const int32_t emitter = particles.emitters[size_t(number)];
  // Bursting does not make an emitter on demand, because a new one would have no region set by the
  // script. The caller stops on the -1.
  if (emitter < 0) Report("The particle emitter must first be created.");
  return emitter;
}

void F_ActionPartemitBurst(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t emitter = MadeEmitter(args);
  if (emitter < 0) return;
  BurstParticleEmitter(particles.system, emitter, TypeOf(Int(args, 1)),
                       number::RoundToInt64(Num(args, 2)));
}

void F_ActionPartemitStream(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t emitter = MadeEmitter(args);
  if (emitter < 0) return;
  SetParticleEmitterStream(particles.system, emitter, TypeOf(Int(args, 1)), Int(args, 2));
}

// ---- CD, cursor and web ----

void F_ActionCdPlay(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  PlayCd(Int(args, 0), Int(args, 1));
}
void F_ActionCdStop(CInstance*, CInstance*, int, const RValue*, RValue&) { StopCd(); }
void F_ActionCdPause(CInstance*, CInstance*, int, const RValue*, RValue&) { PauseCd(); }
void F_ActionCdResume(CInstance*, CInstance*, int, const RValue*, RValue&) { ResumeCd(); }
void F_ActionCdPresent(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  SetTruth(result, CdPresent());
}
void F_ActionCdPlaying(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  SetTruth(result, CdPlaying());
}

void F_ActionSetCursor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CursorSprite = Int(args, 0);
  // The system cursor is shown or hidden independently of the cursor sprite, so a script can have
  // both, either or neither.
  SetGameCursor(Truth(args, 1) ? kDefaultCursor : kNoCursor);
}

// The address goes to the desktop's handler as one argument, never through a
// shell.
void F_ActionWebpage(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Checked first, so that in secure mode the address is not used at all.
  if (SecureMode()) {
    Report("In secure mode you cannot open webpages.");
    return;
  }
  if (!ShellOpen(Text(args, 0), "", "")) Report("Failed to open the webpage.");
}

// ---- Drawing ----

// A subimage below 0 is the instance's own image; frames are taken rounded down.
void F_ActionDrawSprite(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const CSprite* sprite = GetSprite(Int(args, 0));
  if (sprite == nullptr) {
    Report("Trying to draw a non-existing sprite.");
    return;
  }
  double image = Num(args, 3);
  // Without an instance, a negative subimage falls back to image 0.
  if (image < 0) image = self != nullptr ? self->image_index : 0;
  // Rounding down comes first, so an image index of 2.9 draws frame 2. Saturating then guards the
  // conversion, since casting a double outside the 32-bit range is undefined.
  sprite->DrawExt(number::SaturateToInt<int32_t>(std::floor(image)), Num(args, 1) + RelX(self),
                  Num(args, 2) + RelY(self), 1, 1, 0, kWhite, 1);
}

// Tiled over the current room when argument 3 is true.
void F_ActionDrawBackground(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const CBackground* background = GetBackground(Int(args, 0));
  if (background == nullptr) {
    Report("Trying to draw a non-existing background.");
    return;
  }
  const bool tiled = Truth(args, 3);
  // Outside any room the size passed on is 0 by 0. One argument switches the tiling in both
  // directions.
  const double width = CurrentRoom != nullptr ? CurrentRoom->room_width : 0;
  const double height = CurrentRoom != nullptr ? CurrentRoom->room_height : 0;
  background->DrawTiled(Num(args, 1) + RelX(self), Num(args, 2) + RelY(self), 1, 1, tiled, tiled,
                        kWhite, 1, 0, 0, width, height);
}

// Texts are drawn as they are; a real as the drawing built-ins draw values.
void F_ActionDrawText(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // Text would turn a real into an empty text, so the whole value goes to DrawValueText. This is
  // what lets action_draw_variable use the same body.
  DrawTextBlock(DrawValueText(args[0]), -1, -1, Num(args, 1) + RelX(self),
                Num(args, 2) + RelY(self));
}

void F_ActionDrawTextTransformed(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  DrawTextBlockTransformed(DrawValueText(args[0]), -1, -1, Num(args, 1) + RelX(self),
                           Num(args, 2) + RelY(self), Num(args, 3), Num(args, 4), Num(args, 5));
}

// The box of arguments 0 to 3 with the relative offset on both corners.
struct Box {
  double x1, y1, x2, y2;
};
Box BoxOf(const CInstance* self, const RValue* args) {
  // Adding one offset to both corners moves the box without resizing it: 0, 0, 10, 10 for an
  // instance at 100, 50 becomes 100, 50, 110, 60. The corners are not sorted, so a line or an
  // arrow keeps its direction.
  const double dx = RelX(self), dy = RelY(self);
  return {Num(args, 0) + dx, Num(args, 1) + dy, Num(args, 2) + dx, Num(args, 3) + dy};
}

void F_ActionDrawRectangle(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const Box b = BoxOf(self, args);
  DrawRectangle(b.x1, b.y1, b.x2, b.y2, Truth(args, 4));
}

// Colour 1 on the left, colour 2 on the right.
void F_ActionDrawGradientHor(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const Box b = BoxOf(self, args);
  const uint32_t left = Color(args, 4), right = Color(args, 5);
  // The four colours go round the corners from the top left: top left, top right, bottom right,
  // bottom left. Left, right, right, left therefore gives a horizontal change, and the vertical
  // version passes top, top, bottom, bottom.
  DrawRectangleColor(b.x1, b.y1, b.x2, b.y2, left, right, right, left, false);
}

// Colour 1 at the top, colour 2 at the bottom.
void F_ActionDrawGradientVert(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const Box b = BoxOf(self, args);
  const uint32_t top = Color(args, 4), bottom = Color(args, 5);
  DrawRectangleColor(b.x1, b.y1, b.x2, b.y2, top, top, bottom, bottom, false);
}

void F_ActionDrawEllipse(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const Box b = BoxOf(self, args);
  DrawEllipse(b.x1, b.y1, b.x2, b.y2, Truth(args, 4));
}

// Colour 1 in the centre, colour 2 at the edge.
void F_ActionDrawEllipseGradient(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const Box b = BoxOf(self, args);
  DrawEllipseColor(b.x1, b.y1, b.x2, b.y2, Color(args, 4), Color(args, 5), false);
}

void F_ActionDrawLine(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const Box b = BoxOf(self, args);
  DrawLine(b.x1, b.y1, b.x2, b.y2);
}

void F_ActionDrawArrow(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  const Box b = BoxOf(self, args);
  DrawArrow(b.x1, b.y1, b.x2, b.y2, Num(args, 4));
}

void F_ActionColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetDrawColor(Color(args, 0));
}

void F_ActionFont(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetDrawFont(Int(args, 0));
  SetTextHAlign(Int(args, 1));
}

// ---- Window and effects ----

// 1 a window, 2 full screen, anything else switches.
void F_ActionFullscreen(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t mode = Int(args, 0);
  if (mode == 1) {
    SetWindowFullscreen(false);
  } else if (mode == 2) {
    SetWindowFullscreen(true);
  } else {
    // Switching reads the window's present state, so it also works after the mode was changed in
    // some other way.
    SetWindowFullscreen(!WindowFullscreen());
  }
}

void F_ActionSnapshot(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SaveScreenPicture(Text(args, 0));
}

// Below the instances unless argument 5 is true.
void F_ActionEffect(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The truth is inverted because argument 5 asks for an effect above the instances, while
  // CreateEffect takes whether it lies below.
  CreateEffect(!Truth(args, 5), Int(args, 0), Int(args, 3), Int(args, 4), Num(args, 1) + RelX(self),
               Num(args, 2) + RelY(self));
}

// Each row gives the script's name, the body and the argument count that the body's indexes rely
// on. The 3D unit's table of the same row type fixes function ids by its order, so rows here
// should keep their places too.
constexpr RFunctionRow kRows[] = {
    // Obsolete names that do nothing; action_set_sprite stands among them.
    {"action_path_old", F_Nothing, 3},
    {"action_set_sprite", F_ActionSetSprite, 2},
    {"action_draw_font", F_Nothing, 1},
    {"action_draw_font_old", F_Nothing, 6},
    {"action_fill_color", F_Nothing, 1},
    {"action_line_color", F_Nothing, 1},
    {"action_highscore", F_Nothing, 0},
    {"action_move", F_ActionMove, 2},
    {"action_set_motion", F_ActionSetMotion, 2},
    {"action_set_hspeed", F_ActionSetHSpeed, 1},
    {"action_set_vspeed", F_ActionSetVSpeed, 1},
    {"action_set_gravity", F_ActionSetGravity, 2},
    {"action_set_friction", F_ActionSetFriction, 1},
    {"action_move_point", F_ActionMovePoint, 3},
    {"action_move_to", F_ActionMoveTo, 2},
    {"action_move_start", F_ActionMoveStart, 0},
    {"action_move_random", F_ActionMoveRandom, 2},
    {"action_snap", F_ActionSnap, 2},
    {"action_wrap", F_ActionWrap, 1},
    {"action_reverse_xdir", F_ActionReverseXDir, 0},
    {"action_reverse_ydir", F_ActionReverseYDir, 0},
    {"action_move_contact", F_ActionMoveContact, 3},
    {"action_bounce", F_ActionBounce, 2},
    {"action_path", F_ActionPath, 4},
    {"action_path_end", F_ActionPathEnd, 0},
    {"action_path_position", F_ActionPathPosition, 1},
    {"action_path_speed", F_ActionPathSpeed, 1},
    {"action_linear_step", F_ActionLinearStep, 4},
    {"action_potential_step", F_ActionPotentialStep, 4},
    {"action_kill_object", F_ActionKillObject, 0},
    {"action_create_object", F_ActionCreateObject, 3},
    {"action_create_object_motion", F_ActionCreateObjectMotion, 5},
    {"action_create_object_random", F_ActionCreateObjectRandom, 6},
    {"action_change_object", F_ActionChangeObject, 2},
    {"action_kill_position", F_ActionKillPosition, 2},
    {"action_sprite_set", F_ActionSpriteSet, 3},
    {"action_sprite_transform", F_ActionSpriteTransform, 4},
    {"action_sprite_color", F_ActionSpriteColor, 2},
    {"action_sound", F_ActionSound, 2},
    {"action_end_sound", F_ActionEndSound, 1},
    {"action_if_sound", F_ActionIfSound, 1},
    {"action_another_room", F_ActionAnotherRoom, 2},
    {"action_current_room", F_ActionCurrentRoom, 1},
    {"action_previous_room", F_ActionPreviousRoom, 1},
    {"action_next_room", F_ActionNextRoom, 1},
    {"action_if_previous_room", F_ActionIfPreviousRoom, 0},
    {"action_if_next_room", F_ActionIfNextRoom, 0},
    {"action_set_alarm", F_ActionSetAlarm, 2},
    {"action_sleep", F_ActionSleep, 2},
    {"action_set_timeline", F_ActionSetTimeline, 2},
    {"action_set_timeline_position", F_ActionSetTimelinePosition, 1},
    {"action_message", F_ActionMessage, 1},
    {"action_show_info", F_ActionShowInfo, 0},
    {"action_show_video", F_ActionShowVideo, 3},
    {"action_end_game", F_ActionEndGame, 0},
    {"action_restart_game", F_ActionRestartGame, 0},
    {"action_save_game", F_ActionSaveGame, 1},
    {"action_load_game", F_ActionLoadGame, 1},
    {"action_replace_sprite", F_ActionReplaceSprite, 3},
    {"action_replace_sound", F_ActionReplaceSound, 2},
    {"action_replace_background", F_ActionReplaceBackground, 2},
    {"action_if_empty", F_ActionIfEmpty, 3},
    {"action_if_collision", F_ActionIfCollision, 3},
    {"action_if", F_ActionIf, 1},
    {"action_if_number", F_ActionIfNumber, 3},
    {"action_if_object", F_ActionIfObject, 3},
    {"action_if_question", F_ActionIfQuestion, 1},
    {"action_if_dice", F_ActionIfDice, 1},
    {"action_if_mouse", F_ActionIfMouse, 1},
    {"action_if_aligned", F_ActionIfAligned, 2},
    {"action_execute_script", F_ActionExecuteScript, 6},
    {"action_inherited", F_ActionInherited, 0},
    {"action_if_variable", F_ActionIfVariable, 3},
    {"action_draw_variable", F_ActionDrawText, 3},  // a value is drawn as a text is
    {"action_set_score", F_ActionSetScore, 1},
    {"action_if_score", F_ActionIfScore, 2},
    {"action_draw_score", F_ActionDrawScore, 3},
    {"action_highscore_show", F_ActionHighscoreShow, 5},
    {"action_highscore_clear", F_ActionHighscoreClear, 0},
    {"action_set_life", F_ActionSetLife, 1},
    {"action_if_life", F_ActionIfLife, 2},
    {"action_draw_life", F_ActionDrawLife, 3},
    {"action_draw_life_images", F_ActionDrawLifeImages, 3},
    {"action_set_health", F_ActionSetHealth, 1},
    {"action_if_health", F_ActionIfHealth, 2},
    {"action_draw_health", F_ActionDrawHealth, 6},
    {"action_set_caption", F_ActionSetCaption, 6},
    {"action_partsyst_create", F_ActionPartsystCreate, 1},
    {"action_partsyst_destroy", F_ActionPartsystDestroy, 0},
    {"action_partsyst_clear", F_ActionPartsystClear, 0},
    {"action_parttype_create_old", F_ActionParttypeCreateOld, 6},
    {"action_parttype_create", F_ActionParttypeCreate, 6},
    {"action_parttype_color", F_ActionParttypeColor, 6},
    {"action_parttype_life", F_ActionParttypeLife, 3},
    {"action_parttype_speed", F_ActionParttypeSpeed, 6},
    {"action_parttype_gravity", F_ActionParttypeGravity, 3},
    {"action_parttype_secondary", F_ActionParttypeSecondary, 5},
    {"action_partemit_create", F_ActionPartemitCreate, 6},
    {"action_partemit_destroy", F_ActionPartemitDestroy, 1},
    {"action_partemit_burst", F_ActionPartemitBurst, 3},
    {"action_partemit_stream", F_ActionPartemitStream, 3},
    {"action_cd_play", F_ActionCdPlay, 2},
    {"action_cd_stop", F_ActionCdStop, 0},
    {"action_cd_pause", F_ActionCdPause, 0},
    {"action_cd_resume", F_ActionCdResume, 0},
    {"action_cd_present", F_ActionCdPresent, 0},
    {"action_cd_playing", F_ActionCdPlaying, 0},
    {"action_set_cursor", F_ActionSetCursor, 2},
    {"action_webpage", F_ActionWebpage, 1},
    {"action_draw_sprite", F_ActionDrawSprite, 4},
    {"action_draw_background", F_ActionDrawBackground, 4},
    {"action_draw_text", F_ActionDrawText, 3},
    {"action_draw_text_transformed", F_ActionDrawTextTransformed, 6},
    {"action_draw_rectangle", F_ActionDrawRectangle, 5},
    {"action_draw_gradient_hor", F_ActionDrawGradientHor, 6},
    {"action_draw_gradient_vert", F_ActionDrawGradientVert, 6},
    {"action_draw_ellipse", F_ActionDrawEllipse, 5},
    {"action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6},
    {"action_draw_line", F_ActionDrawLine, 4},
    {"action_draw_arrow", F_ActionDrawArrow, 5},
    {"action_color", F_ActionColor, 1},
    {"action_font", F_ActionFont, 2},
    {"action_fullscreen", F_ActionFullscreen, 1},
    {"action_snapshot", F_ActionSnapshot, 1},
    {"action_effect", F_ActionEffect, 6},
};
// Stops the build when a row is added or removed without changing kActionFunctionCount to match.
static_assert(std::size(kRows) == kActionFunctionCount);

}  // namespace
}  // namespace function_action

// The table is a constant with static storage, so the span stays valid for the whole run.
std::span<const RFunctionRow> ActionFunctionRows() { return function_action::kRows; }

// Gives -1 while no action has made the shared system. Asking does not make one, and neither do
// the two lookups below.
int32_t ActionParticleSystem() { return function_action::particles.system; }

// Gives -1 both for a number outside the slots and for a type not made yet.
int32_t ActionParticleType(int32_t number) { return function_action::TypeOf(number); }

int32_t ActionParticleEmitter(int32_t number) {
  // The range test must come before the indexing, as the number comes from the caller unchecked.
  return function_action::InSlots(number) ? function_action::particles.emitters[size_t(number)]
                                          : -1;
}

// Only the ids are forgotten; no system, type or emitter is destroyed here. The next particle
// action that needs the shared system makes a new one.
void ResetActionState() { function_action::particles = function_action::ActionParticles(); }

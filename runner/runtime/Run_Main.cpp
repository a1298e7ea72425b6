// The game loop: start and end of the game, room entry and exit with
// persistent rooms and carried instances, the step with its phases in order,
// and the main loop that keeps the room speed.
#include "runtime/Run_Main.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "base/Function_Random.h"
#include "base/Option_Main.h"
#include "base/Support_Various.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Window.h"
#include "runtime/Code_Exec.h"
#include "runtime/Debug_Main.h"
#include "runtime/Event_Main.h"
#include "runtime/Game_Data.h"
#include "runtime/Help_Main.h"
#include "runtime/IO_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"
#include "runtime/Room_Class.h"
#include "runtime/Room_Draw.h"
#include "runtime/Run_Command.h"
#include "runtime/Run_Global.h"
#include "runtime/Run_Handle.h"
#include "runtime/Runner_Form.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"

namespace run_main {
namespace {

// Event addresses the loop performs itself.
constexpr int32_t kCreateEvent = 0;
constexpr int32_t kOtherEvent = 7;
constexpr int32_t kGameStart = 2;
constexpr int32_t kGameEnd = 3;
constexpr int32_t kRoomStart = 4;
constexpr int32_t kRoomEnd = 5;
constexpr int32_t kAnimationEnd = 7;
constexpr int32_t kEndOfPath = 8;

// Key codes the runner answers itself.
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyF1 = 112;
constexpr int32_t kKeyF4 = 115;
constexpr int32_t kKeyF5 = 116;
constexpr int32_t kKeyF6 = 117;

// Window cursors: the default arrow and none.
constexpr int32_t kDefaultCursor = 0;
constexpr int32_t kNoCursor = -1;

constexpr int64_t kMicrosPerSecond = 1000000;

int64_t g_step_limit = 0;
int64_t g_step_count = 0;
bool g_skip_waits = false;
// Set by a step that FreezeWhenInactive skipped: nothing new was drawn, so
// nothing is presented either.
bool g_step_skipped = false;

// Whether the game window has the keyboard focus; a window that has never
// told (no window system) counts as active.
bool g_window_active = true;
platform::HandlerId g_focus_handler = 0;
uint32_t g_focus_window = 0;

void WatchWindowFocus() {
  TRunnerForm* form = RunnerForm();
  platform::Window* window = form != nullptr ? form->Window() : nullptr;
  const uint32_t id = window != nullptr ? window->Id() : 0;
  if (id == g_focus_window) return;
  if (g_focus_handler != 0) platform::RemoveHandler(g_focus_handler);
  g_focus_handler = 0;
  g_focus_window = id;
  g_window_active = true;
  if (window == nullptr) return;
  g_focus_handler = window->AddHandler([](const platform::WindowEvent& e) {
    if (e.type == platform::WindowEvent::Type::FocusGained) g_window_active = true;
    if (e.type == platform::WindowEvent::Type::FocusLost) g_window_active = false;
  });
}

void OnFatalError() { PendingChangeCode = kChangeAbort; }

// The frame drawn in the step goes to the window with the transition kind,
// and the next one opens.
void PresentStepFrame() {
  FinishFrame(TransitionKind);
  StartFrame();
  TransitionKind = 0;
}

// Runs an instance's or a room's creation code; a compile error is reported
// with the caption given, and the room start goes on.
void RunCreationCode(const std::string& text, const char* failure, CInstance* self) {
  if (text.empty()) return;
  std::unique_ptr<CCode, CCodeRelease> code(CCode::Create(text, false));
  if (!code->Compile()) {
    ReportError(std::string(failure) + "\r" + CodeErrorText(), false);
    ClearCodeError();
    return;
  }
  RValue result;
  ExecuteCodeReporting(self, self, code.get(), result);
}

// Acts on the pending change code between steps. Returns false when the
// main loop must stop (the game ends or aborts).
bool ActOnPendingChange() {
  const int32_t code = PendingChangeCode;
  switch (code) {
    case kNoChange:
      break;
    case kChangeEndGame:
    case kChangeAbort:
      RunningFlag = false;
      return false;
    case kChangeRestart:
      EndGame();
      // The new game starts with no change waiting, so that its library
      // code runs as at the first start; a fatal error of the end events
      // stays.
      if (PendingChangeCode == kChangeRestart) PendingChangeCode = kNoChange;
      StartGame();
      break;
    case kChangeLoadGame:
      LoadPendingGame();
      break;
    default:
      SwitchRoom(code);
      break;
  }
  // A fatal error while the rooms changed ends the game at once.
  if (PendingChangeCode == kChangeAbort) {
    RunningFlag = false;
    return false;
  }
  return true;
}

// Motion of one step: friction and gravity, the path (whose end performs the
// end-of-path event), then the speeds. No check follows: every instance
// moves even when an event set a change.
void MotionPhase() {
  // A destroyed instance neither moves nor performs events.
  ForEachLiveInstanceAtStart(CurrentRoomInstances{}, [](CInstance* instance) {
    instance->ApplyFrictionGravity();
    if (instance->PathStep()) {
      ExecuteInstanceEvent(instance, instance, kOtherEvent, kEndOfPath);
      if (instance->deleted) return;
    }
    instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
  });
}

// Destroyed instances still animate but perform no event; instances created
// by an event animate in the same pass.
void AnimationPhase() {
  ForEachInstance(CurrentRoomInstances{}, [](CInstance* instance) {
    instance->image_index += instance->image_speed;
    const int32_t frames = instance->ImageNumber();
    if (std::floor(instance->image_index) >= frames) {
      instance->image_index -= frames;
      if (!instance->deleted) ExecuteInstanceEvent(instance, instance, kOtherEvent, kAnimationEnd);
    }
  });
}

void RememberPreviousPositions() {
  ForEachInstance(CurrentRoomInstances{}, [](CInstance* instance) {
    instance->xprevious = instance->x;
    instance->yprevious = instance->y;
    instance->SetPathPositionPrevious(instance->path_position);
  });
}

}  // namespace
}  // namespace run_main

void InstallFatalErrorHandler() { SetFatalErrorHandler(run_main::OnFatalError); }

void SetStepLimit(int64_t max_steps) {
  run_main::g_step_limit = std::max<int64_t>(0, max_steps);
  run_main::g_step_count = 0;
}

int64_t StepCount() { return run_main::g_step_count; }

void SetSkipWaits(bool skip) { run_main::g_skip_waits = skip && platform::IsHeadless(); }

void ResetGameLoop() {
  SetStepLimit(0);
  run_main::g_skip_waits = false;
  run_main::g_step_skipped = false;
  if (run_main::g_focus_handler != 0) platform::RemoveHandler(run_main::g_focus_handler);
  run_main::g_focus_handler = 0;
  run_main::g_focus_window = 0;
  run_main::g_window_active = true;
}

void RunGame() {
  RunnerBusyScope busy;
  InstallFatalErrorHandler();
  run_main::WatchWindowFocus();
  if (!RunningFlag) {
    RunningFlag = true;
    StartGame();
  }
  RunningFlag = true;
  PausedFlag = false;
  MainLoop();
  if (!RunningFlag) EndGame();
}

void StartGame() {
  InstallFatalErrorHandler();
  BuildEventLists();
  GlobalVariables().Clear();
  Score = 0;
  Lives = -1;
  CursorSprite = -1;
  CursorFrame = 0;
  TransitionKind = 0;
  random_gen::SeedRandomFromClock();
  RunLibraryInitCode();
  SetWindowCursor(GameSettings.ShowCursor ? run_main::kDefaultCursor : run_main::kNoCursor);
  RunRooms.clear();
  RunRooms.resize(static_cast<size_t>(std::max<int32_t>(0, RoomCount())));
  CarriedInstances.clear();
  EnterRoom(FirstRoom(), true);
}

void EndGame() {
  RunnerBusyScope busy;
  LeaveRoom(true);
  RunRooms.clear();
  CurrentRoom = nullptr;
  CarriedInstances.clear();
  SetWindowCursor(run_main::kDefaultCursor);
}

void EnterRoom(int32_t index, bool game_start) {
  // A fatal error stays pending until the main loop ends the game.
  const bool aborted = PendingChangeCode == kChangeAbort;
  if (!aborted) PendingChangeCode = kNoChange;
  ClearInput();
  ClearEffects();
  if (index < 0) {
    // No room to play (the room order names none): the game ends.
    if (!aborted) PendingChangeCode = kChangeEndGame;
    return;
  }
  if (RunRooms.size() < static_cast<size_t>(index) + 1) RunRooms.resize(size_t(index) + 1);
  std::unique_ptr<CRoom>& slot = RunRooms[static_cast<size_t>(index)];
  CurrentRoomIndex = index;
  const bool revisited = slot != nullptr;
  if (!revisited) {
    slot = std::make_unique<CRoom>();
    slot->Assign(GetRoom(index));
    // A definition may place objects that were deleted since, or never
    // existed (instances added at run time take any index): none of those
    // enters the room.
    ForEachInstance(RoomInstances{*slot}, [](CInstance* instance) {
      if (!ObjectResourceExists(instance->object_index)) instance->deleted = true;
    });
    slot->FreeDeleted();
  }
  CurrentRoom = slot.get();
  CRoom* room = CurrentRoom;
  // A room played runs at least one step per second.
  if (room->room_speed < 1) room->room_speed = 1;
  AdaptRegionToRoom();

  const int32_t own_count = room->InstanceCount();
  for (std::unique_ptr<CInstance>& carried : CarriedInstances) {
    auto replaced = [&](CInstance* instance) {
      if (instance->id == carried->id) instance->deleted = true;
    };
    ForEachInstance(RoomInstances{*room}, replaced);
    ForEachInstance(DeactivatedInstances{*room}, replaced);
    CInstance* copy = room->AddInstance(carried->object_index, carried->x, carried->y);
    if (copy != nullptr) copy->Assign(*carried);
    carried.reset();
  }

  if (!revisited && !aborted) {
    // The room's own instances, not the carried ones behind them.
    ForEachLiveInstanceBelow(RoomInstances{*room}, own_count, [&](CInstance* instance) {
      run_main::RunCreationCode(instance->creation_code,
                                "COMPILATION ERROR in initialization code for instance", instance);
      if (!instance->deleted) ExecuteInstanceEvent(instance, instance, run_main::kCreateEvent, 0);
      return CurrentRoom == room;
    });
  }
  CarriedInstances.clear();

  if (game_start) ExecuteEventForAll(run_main::kOtherEvent, run_main::kGameStart);
  if (!revisited && !aborted && !room->creation_code.empty()) {
    CInstance temporary(0, 0, 0, 0);
    run_main::RunCreationCode(room->creation_code, "COMPILATION ERROR in room script", &temporary);
  }
  ExecuteEventForAll(run_main::kOtherEvent, run_main::kRoomStart);

  if (!ChangePending() && AutomaticDraw) {
    RefreshScreen();
    run_main::PresentStepFrame();
  }
  SetWindowVisible(true);
}

void LeaveRoom(bool game_ending) {
  CRoom* room = CurrentRoom;
  if (room == nullptr) return;
  room->FreeDeleted();

  // The end events run even while a change waits; the change is kept, and a
  // fatal error raised by them is kept over it.
  const int32_t saved = PendingChangeCode;
  PendingChangeCode = kNoChange;
  ExecuteEventForAll(run_main::kOtherEvent, run_main::kRoomEnd);
  if (game_ending) ExecuteEventForAll(run_main::kOtherEvent, run_main::kGameEnd);
  const bool aborted = PendingChangeCode == kChangeAbort || saved == kChangeAbort;
  PendingChangeCode = aborted ? kChangeAbort : saved;

  CarriedInstances.clear();
  ForEachLiveInstance(RoomInstances{*room}, [](CInstance* instance) {
    if (!instance->persistent) return;
    auto copy =
        std::make_unique<CInstance>(instance->id, instance->x, instance->y, instance->object_index);
    copy->Assign(*instance);
    CarriedInstances.push_back(std::move(copy));
    instance->deleted = true;
  });

  if (!room->room_persistent) {
    for (std::unique_ptr<CRoom>& slot : RunRooms) {
      if (slot.get() == room) slot.reset();
    }
    CurrentRoom = nullptr;
  }
}

void SwitchRoom(int32_t index) {
  LeaveRoom(false);
  EnterRoom(index, false);
}

void LoadPendingGame() {
  PendingChangeCode = kNoChange;
  ClearInput();
  LoadGame(LoadFileName);
}

void HandleFunctionKeys() {
  const int32_t key = KeyboardLastKey();
  if (key == run_main::kKeyF1 && GameSettings.LetF1) {
    SetKeyboardLastKey(0);
    ShowGameInformation();
    ClearInput();
  } else if (key == run_main::kKeyEscape && GameSettings.LetEsc) {
    SetKeyboardLastKey(0);
    if (PendingChangeCode != kChangeAbort) PendingChangeCode = kChangeEndGame;
  } else if (key == run_main::kKeyF4 && GameSettings.LetF4) {
    SetKeyboardLastKey(0);
    SetWindowFullscreen(!WindowFullscreen());
  } else if (key == run_main::kKeyF5 && GameSettings.LetF5F6) {
    SetKeyboardLastKey(0);
    SaveGame(FunctionKeySaveName());
  } else if (key == run_main::kKeyF6 && GameSettings.LetF5F6) {
    // At once: the rest of the step runs on the loaded rooms.
    SetKeyboardLastKey(0);
    LoadGame(FunctionKeySaveName());
  }
}

void GameStep() {
  run_main::g_step_skipped = false;
  if (GameSettings.FreezeWhenInactive && !run_main::g_window_active) {
    run_main::g_step_skipped = true;
    return;
  }
  HandleFunctionKeys();
  run_main::RememberPreviousPositions();

  StepPhase(1);
  if (ChangePending()) return;
  TimeLinePhase();
  if (ChangePending()) return;
  AlarmPhase();
  if (ChangePending()) return;
  KeyboardPhase();
  if (ChangePending()) return;
  JoystickPhase();
  if (ChangePending()) return;
  MousePhase();
  if (ChangePending()) return;
  StepPhase(0);
  if (ChangePending()) return;
  run_main::MotionPhase();
  BoundaryPhase();
  if (ChangePending()) return;
  CollisionPhase();
  if (ChangePending()) return;
  StepPhase(2);
  if (ChangePending()) return;

  UpdateAllParticleSystems();
  if (CurrentRoom != nullptr) CurrentRoom->FreeDeleted();
  if (AutomaticDraw) RefreshScreen();
  if (CurrentRoom != nullptr) CurrentRoom->ScrollBackgrounds();
  run_main::AnimationPhase();
  ++CursorFrame;
  if (DebugMode) RefreshDebugWindows();
  ResetStepInput();
}

void MainLoop() {
  if (!run_main::ActOnPendingChange()) return;
  InitTiming();
  int64_t v = CurrentMicroseconds();  // start of the counting second
  int64_t u = v;                      // planned start of the next step
  int32_t count = 0;
  Fps = 0;
  platform::Pump();
  while (RunningFlag && !PausedFlag) {
    try {
      GameStep();
      ++run_main::g_step_count;
      int64_t w = CurrentMicroseconds();
      if (w < u) u = w;
      int32_t speed = 1;
      if (CurrentRoom != nullptr) {
        if (CurrentRoom->room_speed < 1) CurrentRoom->room_speed = 1;
        speed = CurrentRoom->room_speed;
      }
      const int64_t d = run_main::kMicrosPerSecond / speed;
      const int64_t t =
          std::min<int64_t>(run_main::kMicrosPerSecond, std::max<int64_t>(0, u + d - w));
      if (run_main::g_skip_waits) {
        platform::Pump();
      } else {
        SleepMicroseconds(t);
      }
      u = w + t;
      if (u < v) v = u;
      if (u / run_main::kMicrosPerSecond > v / run_main::kMicrosPerSecond) {
        Fps = count;
        count = 0;
        v = u;
      }
      ++count;
      if (!ChangePending() && AutomaticDraw && !run_main::g_step_skipped)
        run_main::PresentStepFrame();
      if (!run_main::ActOnPendingChange()) break;
      if (run_main::g_step_limit > 0 && run_main::g_step_count >= run_main::g_step_limit) {
        // The limit ends the game as its end code would.
        RunningFlag = false;
        break;
      }
      platform::Pump();
    } catch (...) {
      // A failure inside a step must not end the game: the next pass goes on.
    }
  }
}

void PauseGame() { PausedFlag = true; }

void StepGame() {
  if (RunningFlag && PausedFlag) SingleStep();
}

void StopGame() {
  if (PausedFlag && RunningFlag) EndGame();
  RunningFlag = false;
  PausedFlag = false;
}

void SingleStep() {
  platform::Pump();
  GameStep();
  ++run_main::g_step_count;
  if (!ChangePending() && AutomaticDraw && !run_main::g_step_skipped) run_main::PresentStepFrame();
  // Ending the game from a single step runs its end events too, so a later
  // run starts afresh instead of over the old rooms.
  if (!run_main::ActOnPendingChange()) EndGame();
  platform::Pump();
}

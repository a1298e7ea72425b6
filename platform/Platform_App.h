// The application: SDL start and stop, the one Pump() that delivers pending
// window events and due timers on the main thread, timers, the message loop
// and nested modal loops.
//
// Everything runs on one thread. Long work (loading, the game loop, waiting
// for a program) calls Pump() itself so windows stay responsive; timers fire
// only from Pump(), never from another thread, as window-message timers do.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

union SDL_Event;

namespace platform {

// Starts SDL's event and timer parts. Video starts only when a window asks
// for it (EnsureVideo), so a run without a display never touches it.
bool InitApplication();
// Starts SDL video once; false when no video driver can be opened (no
// display and no offscreen driver). Later calls return the first result.
bool EnsureVideo();
bool VideoAvailable();
// False when windows reach no screen: SDL_VIDEODRIVER is offscreen or dummy,
// or it is not set and neither DISPLAY nor WAYLAND_DISPLAY names a display
// (EnsureVideo then takes the offscreen driver).
bool WindowsCanBeSeen();
// Keeps the GL libraries loaded so far (the loaders, the vendor libraries and
// the driver) for the rest of the process. SDL and the vendor libraries unload
// them with the last GL window and load them again for the next: the driver
// loses its state each time and leaves what it kept for the process behind as
// leaked memory. The platform calls it once a GL window or context exists.
void KeepGraphicsLibraries();
// Stops SDL. Windows must be gone by then.
void ShutdownApplication();

// What happened to a window, in the window's own terms. `sdl` is the raw
// event for the platform code that needs it (GL and UI backends); runner code
// reads the other fields.
struct WindowEvent {
  enum class Type {
    KeyDown,
    KeyUp,
    Text,  // text typed, UTF-8
    MouseDown,
    MouseUp,
    MouseMove,
    MouseWheel,
    Close,  // the user asks to close the window
    FocusGained,
    FocusLost,
    Resized,
    Moved,
    Exposed,
    Shown,
    Hidden,
    Other,
  };
  Type type = Type::Other;
  uint32_t window_id = 0;
  int32_t scancode = 0;  // keys: SDL scancode
  int32_t keycode = 0;   // keys: SDL key code
  uint16_t modifiers = 0;
  bool repeat = false;
  int32_t x = 0;  // mouse position in the window; new size or position for Resized/Moved
  int32_t y = 0;
  int32_t button = 0;  // 1 left, 2 middle, 3 right (SDL's numbering)
  int32_t wheel = 0;   // positive away from the user
  std::string text;
  const SDL_Event* sdl = nullptr;
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;
using HandlerId = uint64_t;

// Handlers of one window's events (by SDL window id); several may listen to
// one window. Events are delivered in registration order.
HandlerId AddWindowHandler(uint32_t window_id, WindowEventHandler handler);
// Handlers of every raw event, window or not (quit, joysticks, devices).
HandlerId AddEventHandler(std::function<void(const SDL_Event&)> handler);
// Handlers of the request to quit the application (the desktop or a signal asks).
HandlerId AddQuitHandler(std::function<void()> handler);
void RemoveHandler(HandlerId id);

// Delivers a quit signal's request and every pending event, reaps finished
// background processes, runs the posted tasks and fires the timers that are
// due. Safe to call from inside a handler.
void Pump();
// Runs the task once from a later Pump(), outside every frame a form is
// drawing and outside every timer: a task may run a loop that pumps (a game
// run, a modal dialog), and the tasks posted meanwhile run in that loop.
void PostTask(std::function<void()> task);
// How many times Pump() has run (tests count pumps).
uint64_t PumpCount();

// A timer that fires from Pump() every `interval` milliseconds while enabled.
// Enabling it, or changing its interval, starts the count again. A timer
// that falls behind fires once, not once per missed interval. A handler that
// is still running (it pumps) is not entered a second time.
class Timer {
 public:
  Timer();
  Timer(uint32_t interval_ms, bool enabled, std::function<void()> handler);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetInterval(uint32_t interval_ms);
  uint32_t Interval() const { return interval_ms_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  void SetOnTimer(std::function<void()> handler) { handler_ = std::move(handler); }

 private:
  friend void FireDueTimers();
  friend int64_t MicrosecondsToNextTimer();
  void Restart();

  uint32_t interval_ms_ = 1000;
  bool enabled_ = false;
  bool running_ = false;
  int64_t due_ = 0;  // microseconds on the platform clock
  std::function<void()> handler_;
};

// Fires the timers that are due (part of Pump()).
void FireDueTimers();
// Microseconds until the next enabled timer is due; -1 when none is enabled.
int64_t MicrosecondsToNextTimer();

// Modal forms: while one is up, the input events (keys, text, mouse, close
// requests) of every other window are dropped, as a desktop disables the
// windows under a modal dialog; their paint, size and focus events still
// arrive, so a blocked game window still repaints. Raw handlers see every
// event. The last window pushed is the one that takes input.
void PushModalWindow(uint32_t window_id);
void PopModalWindow(uint32_t window_id);
// The window that takes input while modal forms are up; 0 when none is.
uint32_t TopModalWindow();

// Pumps until Terminate(), sleeping between events and timers.
void RunMessageLoop();
// Pumps until done() gives true or the application terminates; nests.
// `each_pass`, when given, runs once a pass, after the pass's events and
// timers while done() is still false; done() only answers.
void RunModalLoop(const std::function<bool()>& done,
                  const std::function<void()>& each_pass = nullptr);
void Terminate();
bool Terminated();
// Clears the terminated flag (tests that run several loops).
void ResetTerminated();

}  // namespace platform

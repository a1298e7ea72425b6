// SDL start-up, event delivery, timers and the message loop.
#include "platform/Platform_App.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform_Clock.h"
#include "platform/Platform_Process.h"
#include "platform/Platform_QuitSignal.h"

namespace platform {
namespace {

struct HandlerEntry {
  HandlerId id = 0;
  bool raw = false;  // every raw event rather than one window's
  uint32_t window_id = 0;
  WindowEventHandler window_handler;
  std::function<void(const SDL_Event&)> raw_handler;
  bool alive = true;
};

bool g_events_started = false;
bool g_video_tried = false;
bool g_video_ok = false;
bool g_terminated = false;
uint64_t g_pump_count = 0;
HandlerId g_next_handler = 1;
// unique_ptr keeps an entry where it is while its handler runs and the
// table grows; entries removed during delivery are dropped afterwards.
std::vector<std::unique_ptr<HandlerEntry>> g_handlers;
int g_dispatch_depth = 0;
std::vector<Timer*> g_timers;
std::vector<uint32_t> g_modal_windows;
int g_timer_depth = 0;
std::deque<std::function<void()>> g_tasks;

constexpr int64_t kIdleWaitMicros = 10'000;

void CompactHandlers() {
  if (g_dispatch_depth != 0) return;
  std::erase_if(g_handlers, [](const std::unique_ptr<HandlerEntry>& e) { return !e->alive; });
}

void CompactTimers() {
  if (g_timer_depth != 0) return;
  std::erase(g_timers, nullptr);
}

WindowEvent::Type WindowEventType(uint8_t event) {
  switch (event) {
    case SDL_WINDOWEVENT_CLOSE:
      return WindowEvent::Type::Close;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      return WindowEvent::Type::FocusGained;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      return WindowEvent::Type::FocusLost;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      return WindowEvent::Type::Resized;
    case SDL_WINDOWEVENT_MOVED:
      return WindowEvent::Type::Moved;
    case SDL_WINDOWEVENT_EXPOSED:
      return WindowEvent::Type::Exposed;
    case SDL_WINDOWEVENT_SHOWN:
      return WindowEvent::Type::Shown;
    case SDL_WINDOWEVENT_HIDDEN:
      return WindowEvent::Type::Hidden;
    default:
      return WindowEvent::Type::Other;
  }
}

// The window event of an SDL event; false when it concerns no window.
bool Translate(const SDL_Event& e, WindowEvent& out) {
  out.sdl = &e;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.type = e.type == SDL_KEYDOWN ? WindowEvent::Type::KeyDown : WindowEvent::Type::KeyUp;
      out.window_id = e.key.windowID;
      out.scancode = e.key.keysym.scancode;
      out.keycode = e.key.keysym.sym;
      out.modifiers = e.key.keysym.mod;
      out.repeat = e.key.repeat != 0;
      return true;
    case SDL_TEXTINPUT:
      out.type = WindowEvent::Type::Text;
      out.window_id = e.text.windowID;
      out.text = e.text.text;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.type =
          e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Type::MouseDown : WindowEvent::Type::MouseUp;
      out.window_id = e.button.windowID;
      out.button = e.button.button;
      out.x = e.button.x;
      out.y = e.button.y;
      return true;
    case SDL_MOUSEMOTION:
      out.type = WindowEvent::Type::MouseMove;
      out.window_id = e.motion.windowID;
      out.x = e.motion.x;
      out.y = e.motion.y;
      return true;
    case SDL_MOUSEWHEEL:
      out.type = WindowEvent::Type::MouseWheel;
      out.window_id = e.wheel.windowID;
      out.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      return true;
    case SDL_WINDOWEVENT:
      out.type = WindowEventType(e.window.event);
      out.window_id = e.window.windowID;
      out.x = e.window.data1;
      out.y = e.window.data2;
      return true;
    default:
      return false;
  }
}

// Input of a window that a modal form blocks.
bool Blocked(const WindowEvent& we) {
  if (g_modal_windows.empty() || we.window_id == g_modal_windows.back()) return false;
  switch (we.type) {
    case WindowEvent::Type::KeyDown:
    case WindowEvent::Type::KeyUp:
    case WindowEvent::Type::Text:
    case WindowEvent::Type::MouseDown:
    case WindowEvent::Type::MouseUp:
    case WindowEvent::Type::MouseMove:
    case WindowEvent::Type::MouseWheel:
    case WindowEvent::Type::Close:
      return true;
    default:
      return false;
  }
}

void Dispatch(const SDL_Event& e) {
  WindowEvent we;
  bool windowed = Translate(e, we) && !Blocked(we);
  ++g_dispatch_depth;
  // Index loop over a live count: handlers may add or remove handlers.
  for (size_t i = 0; i < g_handlers.size(); ++i) {
    HandlerEntry* h = g_handlers[i].get();
    if (!h->alive) continue;
    if (h->raw) {
      if (h->raw_handler) h->raw_handler(e);
    } else if (windowed && h->window_id == we.window_id && h->window_handler) {
      h->window_handler(we);
    }
  }
  --g_dispatch_depth;
  CompactHandlers();
}

// The GL loaders (libGL, libGLX, libGLdispatch, libEGL, libOpenGL), Mesa's
// dispatch table and drivers (libglapi, "*_dri.so", libgallium) and the
// vendors' own libraries (libGLX_mesa, libEGL_nvidia, libnvidia-*).
bool IsGraphicsLibrary(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::string_view prefix :
       {"libGL", "libEGL", "libOpenGL", "libglapi", "libgallium", "libnvidia-"})
    if (leaf.starts_with(prefix)) return true;
  return leaf.find("_dri.so") != std::string_view::npos;
}

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// True when the environment names an X11 or a Wayland display.
bool DisplayNamed() { return IsSet(SDL_getenv("DISPLAY")) || IsSet(SDL_getenv("WAYLAND_DISPLAY")); }

void IdleWait(int64_t micros) {
  if (micros <= 0) return;
  if (g_events_started && dynamic_cast<SystemClock*>(&CurrentClock()) != nullptr) {
    // Wakes early for an event; the event stays queued for the next Pump().
    SDL_WaitEventTimeout(nullptr, static_cast<int>((micros + 999) / 1000));
  } else {
    CurrentClock().WaitMicroseconds(micros);
  }
}

}  // namespace

bool InitApplication() {
  if (g_events_started) return true;
  g_events_started = SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0;
  return g_events_started;
}

bool EnsureVideo() {
  if (g_video_tried) return g_video_ok;
  g_video_tried = true;
  if (!InitApplication()) return false;
  // With no display to reach, the offscreen driver still gives windows and
  // GL contexts (nothing is shown), instead of failing on X11 and Wayland.
  // Over an empty SDL_VIDEODRIVER too, which SDL would take for "any".
  if (!IsSet(SDL_getenv("SDL_VIDEODRIVER")) && !DisplayNamed())
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  // Windows that show composed pixels use the window system's own frame
  // buffer, not a hidden GL renderer of SDL's that would compete with the
  // game's context.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  g_video_ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return g_video_ok;
}

bool VideoAvailable() { return g_video_ok; }

bool WindowsCanBeSeen() {
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  if (!IsSet(driver)) return DisplayNamed();
  return SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0;
}

void KeepGraphicsLibraries() {
  // Each library is kept once; the list only grows.
  static std::vector<std::string>& kept = *new std::vector<std::string>;
  std::vector<std::string> found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && IsGraphicsLibrary(info->dlpi_name))
          static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
        return 0;
      },
      &found);
  // Not from inside the walk, which holds the loader's lock.
  for (const std::string& path : found) {
    if (std::find(kept.begin(), kept.end(), path) != kept.end()) continue;
    if (dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr)
      kept.push_back(path);
  }
}

void ShutdownApplication() {
  if (!g_events_started) return;
  SDL_Quit();
  g_events_started = false;
  g_video_tried = false;
  g_video_ok = false;
}

HandlerId AddWindowHandler(uint32_t window_id, WindowEventHandler handler) {
  auto entry = std::make_unique<HandlerEntry>();
  entry->id = g_next_handler++;
  entry->window_id = window_id;
  entry->window_handler = std::move(handler);
  HandlerId id = entry->id;
  g_handlers.push_back(std::move(entry));
  return id;
}

HandlerId AddEventHandler(std::function<void(const SDL_Event&)> handler) {
  auto entry = std::make_unique<HandlerEntry>();
  entry->id = g_next_handler++;
  entry->raw = true;
  entry->raw_handler = std::move(handler);
  HandlerId id = entry->id;
  g_handlers.push_back(std::move(entry));
  return id;
}

HandlerId AddQuitHandler(std::function<void()> handler) {
  return AddEventHandler([handler = std::move(handler)](const SDL_Event& e) {
    if (e.type == SDL_QUIT && handler) handler();
  });
}

void RemoveHandler(HandlerId id) {
  for (auto& h : g_handlers)
    if (h->id == id) h->alive = false;
  CompactHandlers();
}

void Pump() {
  ++g_pump_count;
  ReapBackgroundProcesses();
  if (TakeQuitRequest()) {
    // A quit signal asks as the desktop's quit request does.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Dispatch(quit);
  }
  if (g_events_started) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) Dispatch(e);
  }
  // Taken off the queue before it runs: a task that pumps runs the later ones.
  for (size_t n = g_tasks.size(); n > 0 && !g_tasks.empty(); --n) {
    std::function<void()> task = std::move(g_tasks.front());
    g_tasks.pop_front();
    if (task) task();
  }
  FireDueTimers();
}

void PostTask(std::function<void()> task) { g_tasks.push_back(std::move(task)); }

uint64_t PumpCount() { return g_pump_count; }

Timer::Timer() { g_timers.push_back(this); }

Timer::Timer(uint32_t interval_ms, bool enabled, std::function<void()> handler)
    : interval_ms_(interval_ms), handler_(std::move(handler)) {
  g_timers.push_back(this);
  SetEnabled(enabled);
}

Timer::~Timer() {
  auto it = std::find(g_timers.begin(), g_timers.end(), this);
  if (it != g_timers.end()) *it = nullptr;
  CompactTimers();
}

void Timer::Restart() {
  due_ = CurrentClock().NowMicroseconds() + static_cast<int64_t>(interval_ms_) * 1000;
}

void Timer::SetInterval(uint32_t interval_ms) {
  interval_ms_ = interval_ms;
  if (enabled_) Restart();
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_) Restart();
}

void FireDueTimers() {
  bool any = false;
  for (Timer* t : g_timers)
    if (t != nullptr && t->enabled_ && t->interval_ms_ > 0 && !t->running_) any = true;
  if (!any) return;
  int64_t now = CurrentClock().NowMicroseconds();
  ++g_timer_depth;
  for (size_t i = 0; i < g_timers.size(); ++i) {
    Timer* t = g_timers[i];
    if (t == nullptr || !t->enabled_ || t->interval_ms_ == 0 || t->running_) continue;
    if (now < t->due_) continue;
    t->Restart();
    if (!t->handler_) continue;
    t->running_ = true;
    // The handler may destroy the timer; check it is still in the table.
    t->handler_();
    if (i < g_timers.size() && g_timers[i] == t) t->running_ = false;
  }
  --g_timer_depth;
  CompactTimers();
}

int64_t MicrosecondsToNextTimer() {
  int64_t now = CurrentClock().NowMicroseconds();
  int64_t best = -1;
  for (Timer* t : g_timers) {
    if (t == nullptr || !t->enabled_ || t->interval_ms_ == 0 || t->running_) continue;
    int64_t left = std::max<int64_t>(0, t->due_ - now);
    if (best < 0 || left < best) best = left;
  }
  return best;
}

void PushModalWindow(uint32_t window_id) { g_modal_windows.push_back(window_id); }

void PopModalWindow(uint32_t window_id) {
  auto it = std::find(g_modal_windows.rbegin(), g_modal_windows.rend(), window_id);
  if (it != g_modal_windows.rend()) g_modal_windows.erase(std::next(it).base());
}

uint32_t TopModalWindow() { return g_modal_windows.empty() ? 0 : g_modal_windows.back(); }

void RunMessageLoop() {
  RunModalLoop([] { return false; });
}

void RunModalLoop(const std::function<bool()>& done, const std::function<void()>& each_pass) {
  while (!g_terminated && !done()) {
    Pump();
    if (g_terminated || done()) break;
    if (each_pass) {
      each_pass();
      if (g_terminated || done()) break;
    }
    int64_t wait = MicrosecondsToNextTimer();
    if (wait < 0 || wait > kIdleWaitMicros) wait = kIdleWaitMicros;
    if (!g_tasks.empty()) wait = 0;
    IdleWait(wait);
  }
}

void Terminate() { g_terminated = true; }

bool Terminated() { return g_terminated; }

void ResetTerminated() { g_terminated = false; }

}  // namespace platform

// The debug window of a game started in debug mode: it runs, pauses,
// single-steps, restarts and stops the game, evaluates watch expressions
// after every step, executes typed code, changes the room speed and opens
// text windows with the global variables, the variables of one instance,
// all instances and the game's debug messages. Everything runs on the
// game's thread between steps.
//
// The window's state lives here, shown through the platform's debug window
// where one can be shown; without a display it is kept all the same.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform_App.h"
#include "runtime/Debug_Info.h"
#include "script/Code_Main.h"

namespace platform {
class DebugWindowFace;
struct DebugWindowContent;
}  // namespace platform

class TDebugForm {
 public:
  enum Action : int32_t {
    kRun,
    kPause,
    kStep,
    kStop,
    kRestart,
    kWatchAdd,
    kWatchChange,
    kWatchDelete,
    kWatchClear,
    kWatchLoad,
    kWatchSave,
    kExecute,
    kSpeed,
    kShowGlobal,
    kShowLocal,
    kShowInstances,
    kShowMessages,
    kActionCount,
  };
  // At most this many local-variables windows.
  static constexpr int32_t kMaxLocalWindows = 100;

  TDebugForm();
  ~TDebugForm();
  TDebugForm(const TDebugForm&) = delete;
  TDebugForm& operator=(const TDebugForm&) = delete;

  // Showing starts the 50 ms timer.
  void Show();
  void Hide();
  bool Visible() const;
  // What the window's close box does: the window hides and the game stops.
  void Close();

  // Runs an action as its menu item does (each one checks the game's state
  // itself, so a disabled action does nothing).
  void Perform(Action action);
  // Whether the action is enabled now (by the timer's rule).
  bool Enabled(Action action) const;

  // The watch grid: the watches and the empty last row.
  int32_t RowCount() const { return static_cast<int32_t>(watches_.size()) + 1; }
  int32_t WatchCount() const { return static_cast<int32_t>(watches_.size()); }
  const std::string& WatchExpression(int32_t i) const { return watches_[size_t(i)].expression; }
  const std::string& WatchValue(int32_t i) const { return watches_[size_t(i)].value; }
  void SelectRow(int32_t row);
  int32_t SelectedRow() const { return selected_; }

  // Status bar panels: fps, instances, the instance under the mouse.
  const std::array<std::string, 3>& Status() const { return status_; }

  // The text windows; null until first used.
  TDebugInfoForm* GlobalWindow() const { return global_.get(); }
  TDebugInfoForm* InstancesWindow() const { return instances_.get(); }
  TDebugInfoForm* MessagesWindow() const { return messages_.get(); }
  int32_t LocalWindowCount() const { return static_cast<int32_t>(locals_.size()); }
  TDebugInfoForm* LocalWindow(int32_t i) const { return locals_[size_t(i)].form.get(); }

  // Status bar, watches and every open text window.
  void Refresh();
  void AddMessage(std::string_view text);
  // What the timer does: the mouse panel and the action states.
  void Tick();

 private:
  struct Watch {
    std::string expression;
    std::string value;
    bool failed = false;
  };
  // One local-variables window: the instance it follows by id or by its
  // object's name.
  struct RInfoRec {
    std::unique_ptr<TDebugInfoForm> form;
    int32_t instance_id = -1;
    std::string object_name;
  };

  void Run();
  void Pause();
  void Step();
  void Stop();
  void Restart();
  void AddWatch();
  void ChangeWatch();
  void DeleteWatch();
  void ClearWatches();
  void LoadWatches();
  void SaveWatches();
  void ExecuteCode();
  void SetSpeed();
  void ShowGlobal();
  void ShowLocal();
  void ShowInstances();
  void ShowMessages();

  void RefreshStatus();
  void RefreshMousePanel();
  void RefreshWatches();
  void RefreshGlobal();
  void RefreshLocal(RInfoRec& rec);
  void RefreshInstances();
  // Hands the state to the window when it changed.
  void Present();
  platform::DebugWindowContent Content() const;

  std::vector<Watch> watches_;
  int32_t selected_ = 0;
  std::array<std::string, 3> status_;
  std::array<bool, kActionCount> enabled_{};
  std::string last_code_;
  std::unique_ptr<TDebugInfoForm> global_;
  std::unique_ptr<TDebugInfoForm> instances_;
  std::unique_ptr<TDebugInfoForm> messages_;
  std::vector<RInfoRec> locals_;
  bool visible_ = false;
  std::unique_ptr<platform::DebugWindowFace> face_;
  std::unique_ptr<platform::DebugWindowContent> shown_;
  platform::Timer timer_;
};

// The one debug window, made on first use.
TDebugForm& DebugForm();
// The debug window when it has been made, else null.
TDebugForm* ExistingDebugForm();
// Shows the debug window (a game started in debug mode).
void ShowDebugForm();
// What the game loop calls after each step in debug mode: refreshes the
// window and its text windows while it is visible.
void RefreshDebugWindows();
// The messages window keeps the last messages up to this much text.
inline constexpr size_t kDebugMessageTextKept = size_t{4} << 20;

// Appends the text and an empty line to the messages window (show_debug_message).
void AddDebugMessage(std::string_view text);
// Closes the debug window and its text windows and forgets them.
void ResetDebugWindow();

// The text of a value as the debug window shows it: a string unchanged; a
// real without decimals when it is an integer to within 1e-12, else with the
// first of 2, 4, 6 or 8 decimals that shows it to within 1e-12, else with
// 10; at most 10 significant digits, with the locale's decimal separator.
std::string ValueToText(const RValue& value);

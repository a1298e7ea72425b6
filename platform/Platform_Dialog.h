// The runner's dialogs and forms behind one interface: the message dialog
// (with or without an input field), the popup menu, the colour, file and
// folder pickers, the high-score window, the splash window (picture, video or
// rich text) and the game-information window.
//
// A request carries everything the form shows, already decided by the runner
// (captions, look, place); the driver shows it and gives the answer. Three
// drivers exist: the desktop's forms (Platform_Forms.h), standard error when
// there is no display (each dialog written out, its default answer taken, as
// the message sink does), and a scripted one for tests.
//
// Texts are the runner's 8-bit strings (Windows-1252); file and folder names
// are native paths (UTF-8, "/" separators).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

namespace audio {
class Mixer;  // Platform_Mixer.h
}

// A picture given to a form: 0xAARRGGBB pixels, rows top first. Empty means
// the form's own picture.
struct FormPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;

  bool Empty() const { return width <= 0 || height <= 0 || argb.empty(); }
  // The colour of the bottom-left pixel, which picks the transparent colour.
  uint32_t BottomLeft() const;
};

// A font as forms are told it: a face name, a size in points and a colour
// (a Windows BGR value, red in the low byte).
struct FormFont {
  std::string name = "Arial";
  int32_t size = 10;
  int32_t color = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool operator==(const FormFont&) const = default;
};

// A place on the screen.
struct FormRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const FormRect&) const = default;
};

// --- The message dialog -------------------------------------------------------

struct MessageLook {
  std::string caption;  // shown in the caption bar when there is a border
  bool border = false;
  int32_t alpha = 255;  // 0..255
  bool alpha_blend = false;
  FormPicture background;  // empty: the form's own picture
  bool background_transparent = false;
  // Normal, mouse-over and pressed pictures of the buttons; empty: the form's own.
  std::array<FormPicture, 3> buttons;
  bool buttons_masked = false;
  FormFont text_font;
  FormFont button_font;
  FormFont input_font;
  int32_t input_color = 0;  // the input field's background (BGR)
  int32_t mouse_color = 0;  // button text under the mouse (BGR)
  bool fixed_position = false;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;  // fixed client size; below 1 automatic
  int32_t height = 0;
};

struct MessageDialogRequest {
  std::string text;
  // Button captions 1..3; an empty caption hides its button.
  std::array<std::string, 3> captions;
  bool input = false;
  std::string input_text;  // the field's first text (all selected)
  MessageLook look;
};

struct MessageDialogAnswer {
  int32_t button = 0;  // 1..3; 0 for Escape or closing
  std::string text;    // the input field's text when the dialog closed
};

// --- Popup menu, pickers --------------------------------------------------------

struct PopupMenuRequest {
  int32_t x = 0;  // screen point of the menu's top-left corner
  int32_t y = 0;
  // Captions in order; a caption of exactly "-" is a separator.
  std::vector<std::string> items;
};

// One filter of a file dialog: "Pictures" with {"*.bmp", "*.jpg"}.
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
  bool operator==(const FileFilter&) const = default;
};

// Reads a filter text "desc|*.a;*.b|desc2|*.c": pairs of a description and
// patterns split at ";" (blanks around them dropped). A pair missing its
// patterns matches every file; an empty text gives no filter.
std::vector<FileFilter> ParseFileFilter(std::string_view text);

struct FileDialogRequest {
  bool save = false;
  std::vector<FileFilter> filters;
  std::string file_name;  // the initial name (8-bit)
  std::string folder;     // where it opens (native)
  // Added (after a ".") to a name typed without an extension; empty: none.
  std::string default_extension;
};

struct FolderDialogRequest {
  std::string caption;  // 8-bit; empty for the plain folder dialog
  std::string start;    // where it opens (native)
  std::string root;     // the folder it cannot leave (native); empty: none
};

struct ColorRequest {
  int32_t initial = 0;  // BGR
};

// --- High scores ----------------------------------------------------------------

struct HighscorePlace {
  std::string name;
  int32_t score = 0;
};

struct HighscoreRequest {
  std::array<HighscorePlace, 10> places;
  int32_t new_place = -1;  // 1..10 when a name is to be typed there, else -1
  int32_t window_color = 0;
  int32_t new_color = 0;
  int32_t other_color = 0;
  FormFont font;  // its colour is not used
  bool border = true;
  std::string caption;
  std::string close_hint;
  FormPicture background;  // empty: none
};

// --- Splash window ----------------------------------------------------------------

enum class SplashKind { Image, Video, Text };

struct SplashRequest {
  SplashKind kind = SplashKind::Image;
  FormPicture picture;            // Image: the picture read from the file (empty when unreadable)
  std::string file;               // Video: the native file
  bool loop = false;              // Video: play again when it ends
  audio::Mixer* mixer = nullptr;  // Video: where its sound plays; none: it plays silently
  std::string rich_text;          // Text: the file's bytes
  int32_t background_color = 0;   // Text (BGR)
  bool full_screen = false;
  int32_t delay_ms = 0;  // closes by itself after that long; 0: only a key or a click
  bool show_cursor = true;
  // Text without full screen: exactly the game window's client area.
  FormRect game_client;
};

// --- Game information ------------------------------------------------------------

enum class FormBorder { None, Single, Sizeable };

struct InformationRequest {
  std::string rich_text;
  int32_t background_color = 0;  // BGR
  std::string caption;
  FormRect place;
  FormBorder border = FormBorder::Sizeable;
  bool stay_on_top = false;
  bool modal = true;  // shown modally (the game waits); else shown beside the game
};

// --- Input query ----------------------------------------------------------------------

// A small window with a caption, a prompt, one text field and OK and Cancel.
struct InputQueryRequest {
  std::string title;   // 8-bit
  std::string prompt;  // 8-bit
  std::string text;    // the field's first text
};

// --- The debug window and its text windows -----------------------------------------------

// What the debug window shows, decided by the runner: its actions (run from
// the menus, the toolbar and their shortcuts), the watch grid and the status
// bar. Texts are 8-bit; an "&" in a caption marks its access key.
struct DebugWindowContent {
  struct Action {
    std::string caption;
    std::string hint;
    int32_t shortcut = 0;  // a key code with kShortcut* bits; 0 for none
    bool enabled = true;
    bool operator==(const Action&) const = default;
  };
  struct Menu {
    std::string caption;
    std::vector<int32_t> items;  // action indices; -1 is a separator
    bool operator==(const Menu&) const = default;
  };
  static constexpr int32_t kShortcutShift = 0x2000;
  static constexpr int32_t kShortcutCtrl = 0x4000;
  static constexpr int32_t kShortcutAlt = 0x8000;

  std::string caption;
  std::vector<Action> actions;
  std::vector<Menu> menus;
  std::vector<int32_t> toolbar;  // action indices; -1 is a separator
  std::array<std::string, 2> header;
  // The grid's rows below the header (the runner keeps an empty last row).
  std::vector<std::array<std::string, 2>> rows;
  // Values drawn as failures (in red): parallel to rows.
  std::vector<bool> failed;
  int32_t selected = 0;
  // The status bar's panels.
  std::array<std::string, 3> status;
  bool operator==(const DebugWindowContent&) const = default;
};

// What the debug window tells the runner. Each call comes from a later
// Pump() than the input behind it (see PostTask), so it may run the game or
// show a modal dialog.
struct DebugWindowCallbacks {
  std::function<void(int32_t action)> action;
  // A row was selected by a click.
  std::function<void(int32_t row)> select;
  // A row was double-clicked (after its select).
  std::function<void(int32_t row)> open_row;
  // The window's close box.
  std::function<void()> close;
};

// A window shown beside the game, repainted from the pump.
class DebugWindowFace {
 public:
  virtual ~DebugWindowFace() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  // The content to show from the next frame on.
  virtual void Update(const DebugWindowContent& content) = 0;
};

// A read-only text window in a fixed-pitch font, shown beside the game.
class TextWindowFace {
 public:
  virtual ~TextWindowFace() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // Lines end in CR LF (or a lone CR or LF).
  virtual void SetText(const std::string& text) = 0;
  // Adds text at the end, converting only what is new.
  virtual void AppendText(const std::string& text) = 0;
};

struct TextWindowRequest {
  std::string caption;  // 8-bit
  FormRect place;
  FormFont font;
  bool stay_on_top = true;
};

struct DebugWindowRequest {
  FormRect place;
  int32_t min_width = 0;
  int32_t min_height = 0;
  bool stay_on_top = true;
};

// --- The driver ----------------------------------------------------------------------

class DialogDriver {
 public:
  virtual ~DialogDriver() = default;
  virtual MessageDialogAnswer ShowMessage(const MessageDialogRequest& request) = 0;
  // The index in items of the one chosen, -1 when the menu was dismissed.
  virtual int32_t ShowPopupMenu(const PopupMenuRequest& request) = 0;
  // The colour chosen (BGR), -1 when cancelled.
  virtual int32_t ChooseColor(const ColorRequest& request) = 0;
  // The full native name chosen, "" when cancelled.
  virtual std::string ChooseFile(const FileDialogRequest& request) = 0;
  virtual std::string ChooseFolder(const FolderDialogRequest& request) = 0;
  // Shows the table until Escape or Enter; the name typed at the new place.
  virtual std::string ShowHighscore(const HighscoreRequest& request) = 0;
  // Returns once the window has closed (a key, a click, the delay, the
  // video's end); a picture, video or text that cannot be read shows nothing.
  virtual void ShowSplash(const SplashRequest& request) = 0;
  // Modal: returns once the window has closed. Otherwise shows it (or
  // brings it to the front with the new contents) and returns at once.
  virtual void ShowInformation(const InformationRequest& request) = 0;
  // Closes the information window when it is open beside the game.
  virtual void CloseInformation() = 0;
  // The text confirmed with OK; nothing when cancelled or closed.
  virtual std::optional<std::string> InputQuery(const InputQueryRequest& request) = 0;
  // The debug window and the text windows beside it; null where no window
  // can be shown (the runner keeps their contents all the same), which is
  // what every driver but the desktop's gives.
  virtual std::unique_ptr<DebugWindowFace> CreateDebugWindow(const DebugWindowRequest& request,
                                                             DebugWindowCallbacks callbacks) {
    return nullptr;
  }
  virtual std::unique_ptr<TextWindowFace> CreateTextWindow(const TextWindowRequest& request) {
    return nullptr;
  }
  // A message the game wrote for its debug window (8-bit text), which keeps
  // it; a driver without windows may also write it where its dialogs go.
  virtual void ShowDebugMessage(std::string_view text) {}
};

// The answers a dialog takes when nobody is there to answer: what Enter
// gives in the message dialog (button 1, the input field's text as given),
// dismissal for the menu and the pickers, an empty name for a high score.
MessageDialogAnswer DefaultMessageDialogAnswer(const MessageDialogRequest& request);

// Writes each dialog to standard error and takes its default answer.
class StderrDialogDriver final : public DialogDriver {
 public:
  MessageDialogAnswer ShowMessage(const MessageDialogRequest& request) override;
  int32_t ShowPopupMenu(const PopupMenuRequest& request) override;
  int32_t ChooseColor(const ColorRequest& request) override;
  std::string ChooseFile(const FileDialogRequest& request) override;
  std::string ChooseFolder(const FolderDialogRequest& request) override;
  std::string ShowHighscore(const HighscoreRequest& request) override;
  void ShowSplash(const SplashRequest& request) override;
  void ShowInformation(const InformationRequest& request) override;
  void CloseInformation() override {}
  std::optional<std::string> InputQuery(const InputQueryRequest& request) override;
  // One line of its own on standard error.
  void ShowDebugMessage(std::string_view text) override;
};

// One dialog as a scripted driver saw it.
using DialogRecord = std::variant<MessageDialogRequest, PopupMenuRequest, ColorRequest,
                                  FileDialogRequest, FolderDialogRequest, HighscoreRequest,
                                  SplashRequest, InformationRequest, InputQueryRequest>;

// An answer queued for the next dialog: `number` is the button, menu index
// or colour (for an input query 1 is OK, anything else Cancel); `text` the
// input field's text, the file or folder, or the name typed (unset: an input
// field keeps its text).
struct ScriptedAnswer {
  int32_t number = 0;
  std::optional<std::string> text;
};

// Records every dialog and answers from a queue; with the queue empty it
// takes the default answer. `during` runs while a dialog is up, before it
// answers (a test presses the key that closes it, say).
class ScriptedDialogDriver final : public DialogDriver {
 public:
  MessageDialogAnswer ShowMessage(const MessageDialogRequest& request) override;
  int32_t ShowPopupMenu(const PopupMenuRequest& request) override;
  int32_t ChooseColor(const ColorRequest& request) override;
  std::string ChooseFile(const FileDialogRequest& request) override;
  std::string ChooseFolder(const FolderDialogRequest& request) override;
  std::string ShowHighscore(const HighscoreRequest& request) override;
  void ShowSplash(const SplashRequest& request) override;
  void ShowInformation(const InformationRequest& request) override;
  void CloseInformation() override { ++closed_information_; }
  std::optional<std::string> InputQuery(const InputQueryRequest& request) override;

  void Queue(int32_t number, std::optional<std::string> text = std::nullopt) {
    ScriptedAnswer& answer = answers_.emplace_back();
    answer.number = number;
    answer.text = std::move(text);
  }
  void QueueText(std::string text) { Queue(1, std::move(text)); }
  const std::vector<DialogRecord>& Shown() const { return shown_; }
  // The last dialog shown, which must be of kind T.
  template <typename T>
  const T& Last() const {
    return std::get<T>(shown_.back());
  }
  int32_t ClosedInformation() const { return closed_information_; }
  void Clear() {
    shown_.clear();
    answers_.clear();
  }
  std::function<void()> during;

 private:
  std::optional<ScriptedAnswer> Next(DialogRecord record);

  std::vector<DialogRecord> shown_;
  std::deque<ScriptedAnswer> answers_;
  int32_t closed_information_ = 0;
};

// The driver in force: the services record's `dialogs` when a test has put
// one there, else the desktop's forms when there is a display and standard
// error without one.
DialogDriver& Dialogs();

}  // namespace platform

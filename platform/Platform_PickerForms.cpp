// The colour, file and folder pickers. Our own dialogs: they never change the
// current directory.
#include <SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <utility>

#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Form.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Path.h"

namespace platform {
namespace {

// Each form registers this key with AddFont in its constructor and asks FontOf for the same key
// when drawing, so the two must stay equal.
const FormFontKey kPickerFont{"Arial", 13, false, false};

FormOptions PickerOptions(const std::string& title, int32_t width, int32_t height) {
  FormOptions o;
  o.title = title;
  o.centered = true;
  o.rect = {0, 0, width, height};
  o.on_top = true;
  return o;
}

// Gives the virtual key code of a key event, which the forms compare with 13 for Enter and 27 for
// Escape.
int32_t KeyOf(const WindowEvent& e) { return VirtualKeyOf(e.keycode, e.scancode, e.modifiers); }

// --- Colour -----------------------------------------------------------------------

class ColorForm final : public Form {
 public:
  explicit ColorForm(const ColorRequest& request) : Form(PickerOptions("Color", 340, 330)) {
    AddFont(kPickerFont);
    SetBackground(0xF0F0F0);
    // The packed colour holds red in its low byte, then green, then blue, while ImGui edits floats
    // from 0 to 1: 0x0000FF becomes {1, 0, 0}. Run packs the result in the same order.
    rgb_[0] = float(request.initial & 0xFF) / 255.0f;
    rgb_[1] = float((request.initial >> 8) & 0xFF) / 255.0f;
    rgb_[2] = float((request.initial >> 16) & 0xFF) / 255.0f;
  }

  // Returns the packed colour, or -1 when the form is not valid or was left without accepting.
  // Colours run from 0 to 0xFFFFFF, so -1 cannot be mistaken for one.
  int32_t Run() {
    if (!Valid()) return -1;
    ShowModal();
    if (!ok_) return -1;
    // Rounding to nearest brings an unchanged byte back as it was; truncation could turn 128 into
    // 127 when the division by 255 lands slightly low.
    auto byte = [](float v) { return int32_t(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(rgb_[0]) + 256 * byte(rgb_[1]) + 65536 * byte(rgb_[2]);
  }

 private:
  const char* Kind() const override { return "color"; }

  void OnEvent(const WindowEvent& e) override {
    if (e.type == WindowEvent::Type::KeyDown) {
      const int32_t key = KeyOf(e);
      if (key == 27) Close();
      if (key == 13) Accept();
    }
    if (e.type == WindowEvent::Type::Close) Close();
  }

  void Accept() {
    // Only this sets `ok_`. Escape, Cancel and the window's close button call Close alone, so Run
    // then reports -1.
    ok_ = true;
    Close();
  }

  void Draw() override {
    ImGui::PushFont(FontOf(kPickerFont));
    ImGui::SetCursorPos(ImVec2(10, 10));
    ImGui::PushItemWidth(320);
    // The picker edits `rgb_` in place, so the value is current whenever OK or Enter is handled.
    ImGui::ColorPicker3("##color", rgb_, ImGuiColorEditFlags_NoSidePreview);
    ImGui::PopItemWidth();
    ImGui::SetCursorPos(ImVec2(150, 296));
    if (ImGui::Button("OK", ImVec2(80, 24))) Accept();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(80, 24))) Close();
    ImGui::PopFont();
  }

  float rgb_[3] = {0, 0, 0};
  bool ok_ = false;
};

// --- Folder listing shared by the file and folder pickers ------------------------

struct Entry {
  std::string label;   // UTF-8
  // Paths are built from this and not from the label, which has brackets around folders and is
  // made from the 8-bit form of the name.
  std::string native;  // the entry's native name within the folder
  bool folder = false;
};

// One level up, stopping at the root: "/home/a" gives "/home", and "/home" gives "/". A name
// without any separator also leads to the root.
std::string Parent(const std::string& folder) {
  if (folder == "/" || folder.empty()) return "/";
  const std::string parent = FolderOfNativePath(folder);
  return parent.empty() || parent == "." ? "/" : parent;
}

// The root already ends in its separator, so it is handled apart to avoid "//name".
std::string Join(const std::string& folder, const std::string& native_name) {
  return folder == "/" ? "/" + native_name : folder + "/" + native_name;
}

// Makes the folder absolute, since Parent could not climb above a relative one: "saves" under
// "/home/u" becomes "/home/u/saves". An empty or missing folder falls back to the current
// directory, and to "/" when that is unknown.
std::string StartFolder(const std::string& folder) {
  if (!folder.empty() && DirectoryExists(folder)) {
    if (folder.front() == '/') return folder;
    const std::string cwd = CurrentDirectory();
    if (!cwd.empty()) return folder == "." ? cwd : Join(cwd, folder);
  }
  const std::string cwd = CurrentDirectory();
  return cwd.empty() ? std::string("/") : cwd;
}

// The folders of `folder`, with ".." first unless it is `top`, then (when
// `patterns` is given) the files matching one of them.
std::vector<Entry> List(const std::string& folder, const std::string& top,
                        const std::vector<std::string>* patterns) {
  std::vector<Entry> out;
  // The scan's own "." and ".." are dropped below, so this is the only way up, and leaving it out
  // at `top` keeps the user from climbing above it. An empty `top` sets no limit short of the
  // root.
  if (folder != "/" && folder != top) out.push_back({"..", "..", true});
  // One scan gives the folders and the plain files alike.
  std::vector<Entry> files;
  // The scan asks for everything and the patterns are applied to files only, so folders stay
  // reachable under any filter.
  for (const FoundFile& f : FindFiles(folder, "*", kAttrDirectory)) {
    if ((f.attributes & kAttrDirectory) != 0) {
      if (f.native_name != "." && f.native_name != "..")
        out.push_back({"[" + Windows1252ToUtf8(f.name) + "]", f.native_name, true});
      continue;
    }
    if (patterns == nullptr) continue;
    // Testing one scan against all patterns lists a file once even when several of them match it.
    const bool match = std::any_of(patterns->begin(), patterns->end(), [&](const std::string& p) {
      return MatchesWildcard(f.name, p);
    });
    if (match) files.push_back({Windows1252ToUtf8(f.name), f.native_name, false});
  }
  out.insert(out.end(), std::make_move_iterator(files.begin()),
             std::make_move_iterator(files.end()));
  return out;
}

// --- File -------------------------------------------------------------------------

class FileForm final : public Form {
 public:
  explicit FileForm(const FileDialogRequest& request)
      : Form(PickerOptions(request.save ? "Save As" : "Open", 520, 380)), request_(request) {
    AddFont(kPickerFont);
    SetBackground(0xF0F0F0);
    filters_ = request.filters;
    // At least one filter must exist, because `filter_` starts at 0 and Refresh indexes `filters_`
    // with it unchecked.
    if (filters_.empty()) filters_.push_back({"All files", {"*"}});
    for (const FileFilter& f : filters_) filter_names_.push_back(Windows1252ToUtf8(f.description));
    folder_ = StartFolder(request.folder);
    name_ = Windows1252ToUtf8(request.file_name);
    // Comes after the filters and the folder are set, as the listing reads both.
    Refresh();
  }

  // Gives the chosen native path, or an empty string when the form is not valid or was cancelled.
  std::string Run() {
    if (!Valid()) return {};
    ShowModal();
    return chosen_;
  }

 private:
  const char* Kind() const override { return "file"; }

  void Refresh() {
    entries_ = List(folder_, std::string(), &filters_[size_t(filter_)].patterns);
    // The selection is an index into the list just replaced, so the old one would point at another
    // entry or past the end.
    selected_ = -1;
  }

  void Enter(const std::string& folder) {
    // The name field is left alone, so a file name typed for saving survives a move to another
    // folder.
    folder_ = folder;
    Refresh();
  }

  void Accept() {
    if (name_.empty()) return;
    // A file picked from the list keeps its name as it is on disk.
    const bool picked = selected_ >= 0 && entries_[size_t(selected_)].label == name_ &&
                        !entries_[size_t(selected_)].folder;
    // A typed name that starts with "/" is taken as a full path; other names are relative to the
    // folder shown.
    std::string path = picked                 ? Join(folder_, entries_[size_t(selected_)].native)
                       : name_.front() == '/' ? name_
                                              : Join(folder_, name_);
    // Only a typed name without a dot gets the extension: with "txt", "level1" becomes
    // "level1.txt" and "level1.dat" stays. An existing folder's name is left as typed so that the
    // next step can enter it.
    if (!picked && !request_.default_extension.empty() && !DirectoryExists(path) &&
        LeafOfNativePath(path).find('.') == std::string::npos)
      path += "." + request_.default_extension;
    if (DirectoryExists(path)) {
      Enter(path);
      name_.clear();
      return;
    }
    // Opening a name that does not exist does nothing, and the dialog stays up with the name still
    // in its field.
    if (!request_.save && !FileExists(path)) return;
    if (request_.save && FileExists(path)) {
      // Nothing is chosen yet; a non-empty `confirm_` makes the next Draw show the question in
      // place of the list.
      confirm_ = path;
      return;
    }
    chosen_ = path;
    Close();
  }

  void OnEvent(const WindowEvent& e) override {
    if (e.type == WindowEvent::Type::KeyDown) {
      // Enter and Escape act in the order they came, one a frame, once the
      // typing before them has reached the name field: a second Enter
      // answers the question the first one asked.
      const int32_t key = KeyOf(e);
      if (key == 13 || key == 27) keys_.push_back(key);
    }
    if (e.type == WindowEvent::Type::Close) Close();
  }

  void Tick() override {
    // Draw takes a single key per frame, so further frames are requested while keys are still
    // waiting.
    if (!keys_.empty()) Invalidate(1);
  }

  // The oldest Enter or Escape not acted on yet (0 when there is none).
  int32_t NextKey() {
    if (keys_.empty()) return 0;
    const int32_t key = keys_.front();
    keys_.pop_front();
    return key;
  }

  void Draw() override {
    ImGui::PushFont(FontOf(kPickerFont));
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // Taken once per frame and passed on, so the Enter that raises the replace question cannot
    // also answer it.
    const int32_t key = NextKey();
    if (!confirm_.empty()) {
      DrawConfirm(size, key);
      // This early return needs its own PopFont to balance the push above.
      ImGui::PopFont();
      return;
    }
    ImGui::SetCursorPos(ImVec2(10, 10));
    ImGui::TextUnformatted(folder_.c_str());
    ImGui::SetCursorPos(ImVec2(10, 32));
    if (ImGui::BeginListBox("##entries", ImVec2(size.x - 20, size.y - 120))) {
      for (size_t i = 0; i < entries_.size(); ++i) {
        // ImGui derives a widget's identity from its label, and two entries may show the same
        // text, so the index keeps them apart.
        ImGui::PushID(int(i));
        if (ImGui::Selectable(entries_[i].label.c_str(), selected_ == int32_t(i),
                              ImGuiSelectableFlags_AllowDoubleClick)) {
          selected_ = int32_t(i);
          if (!entries_[i].folder) name_ = entries_[i].label;
          if (ImGui::IsMouseDoubleClicked(0)) {
            // The ID is popped here because `break` skips the pop below. The loop has to stop
            // after Open, which may have replaced `entries_`.
            ImGui::PopID();
            Open(i);
            break;
          }
        }
        ImGui::PopID();
      }
      ImGui::EndListBox();
    }
    ImGui::SetCursorPos(ImVec2(10, size.y - 80));
    ImGui::TextUnformatted("File name:");
    ImGui::SameLine(90);
    ImGui::PushItemWidth(size.x - 100);
    ImGui::InputText("##name", &name_);
    ImGui::PopItemWidth();
    ImGui::SetCursorPos(ImVec2(10, size.y - 50));
    ImGui::TextUnformatted("Files of type:");
    ImGui::SameLine(90);
    ImGui::PushItemWidth(size.x - 290);
    if (ImGui::BeginCombo("##filter", filter_names_[size_t(filter_)].c_str())) {
      for (size_t i = 0; i < filter_names_.size(); ++i) {
        if (ImGui::Selectable(filter_names_[i].c_str(), int32_t(i) == filter_)) {
          filter_ = int32_t(i);
          // Refresh changes `entries_` but not the names this loop walks, so the loop may go on;
          // the new list appears on the next frame.
          Refresh();
        }
      }
      ImGui::EndCombo();
    }
    ImGui::PopItemWidth();
    ImGui::SameLine();
    // Handled after the name field has run, so `name_` includes the typing of this frame. The
    // button stands first in the condition because `||` would otherwise skip drawing it when the
    // key is Enter.
    if (ImGui::Button(request_.save ? "Save" : "Open", ImVec2(80, 24)) || key == 13) Accept();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(80, 24)) || key == 27) Close();
    ImGui::PopFont();
  }

  void Open(size_t i) {
    const Entry& e = entries_[i];
    if (e.folder) {
      // The new path is built as a temporary before Enter replaces the entries, so `e` is not used
      // once it has become invalid.
      Enter(e.native == ".." ? Parent(folder_) : Join(folder_, e.native));
    } else {
      // Setting selection and name together makes Accept see a picked entry and use its native
      // name.
      selected_ = int32_t(i);
      name_ = e.label;
      Accept();
    }
  }

  void DrawConfirm(const ImVec2& size, int32_t key) {
    ImGui::SetCursorPos(ImVec2(20, size.y / 2 - 40));
    ImGui::PushTextWrapPos(size.x - 20);
    const std::string question =
        LeafOfNativePath(confirm_) + " already exists.\nDo you want to replace it?";
    ImGui::TextUnformatted(question.c_str());
    ImGui::PopTextWrapPos();
    ImGui::SetCursorPos(ImVec2(size.x / 2 - 85, size.y / 2 + 10));
    if (ImGui::Button("Yes", ImVec2(80, 24)) || key == 13) {
      // The path was settled in Accept, so it is returned as it is, without another check.
      chosen_ = confirm_;
      Close();
    }
    ImGui::SameLine();
    // Clearing the path brings the list back with the folder and name unchanged, so another name
    // can be tried.
    if (ImGui::Button("No", ImVec2(80, 24)) || key == 27) confirm_.clear();
  }

  FileDialogRequest request_;
  std::vector<FileFilter> filters_;
  std::vector<std::string> filter_names_;
  // Index into both `filters_` and `filter_names_`, which are filled in the same order.
  int32_t filter_ = 0;
  std::string folder_;
  std::string name_;
  std::vector<Entry> entries_;
  int32_t selected_ = -1;
  // The path awaiting an answer to the replace question; empty when none is being asked.
  std::string confirm_;
  std::string chosen_;
  std::deque<int32_t> keys_;
};

// --- Folder -------------------------------------------------------------------------

class FolderForm final : public Form {
 public:
  explicit FolderForm(const FolderDialogRequest& request)
      : Form(PickerOptions("Select Folder", 420, 380)), request_(request) {
    AddFont(kPickerFont);
    SetBackground(0xF0F0F0);
    // An empty root sets no limit, so it is not passed to StartFolder, which would turn it into
    // the current directory.
    root_ = request.root.empty() ? std::string() : StartFolder(request.root);
    folder_ = StartFolder(request.start.empty() ? request.root : request.start);
    // A start outside the root opens at the root.
    if (!root_.empty() && folder_.rfind(root_, 0) != 0) folder_ = root_;
    caption_ = Windows1252ToUtf8(request.caption);
    Refresh();
  }

  std::string Run() {
    if (!Valid()) return {};
    ShowModal();
    return chosen_;
  }

 private:
  const char* Kind() const override { return "folder"; }

  void Refresh() {
    // Without patterns List leaves files out, and passing the root as `top` hides ".." there.
    entries_ = List(folder_, root_, nullptr);
    selected_ = -1;
  }

  void Accept() {
    // A highlighted subfolder wins over the folder shown: in "/home/u" with "saves" selected the
    // result is "/home/u/saves". With ".." or nothing selected it is "/home/u".
    if (selected_ >= 0 && entries_[size_t(selected_)].native != "..")
      chosen_ = Join(folder_, entries_[size_t(selected_)].native);
    else
      chosen_ = folder_;
    Close();
  }

  void OnEvent(const WindowEvent& e) override {
    if (e.type == WindowEvent::Type::KeyDown) {
      const int32_t key = KeyOf(e);
      // Keys act at once here, unlike in FileForm, as there is no typed text to wait for and no
      // second question to answer.
      if (key == 27) Close();
      if (key == 13) Accept();
    }
    if (e.type == WindowEvent::Type::Close) Close();
  }

  void Draw() override {
    ImGui::PushFont(FontOf(kPickerFont));
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    float top = 10;
    if (!caption_.empty()) {
      ImGui::SetCursorPos(ImVec2(10, top));
      ImGui::PushTextWrapPos(size.x - 10);
      ImGui::TextUnformatted(caption_.c_str());
      ImGui::PopTextWrapPos();
      // A wrapped caption can take several lines, so the rest is placed below wherever it ended.
      top = ImGui::GetCursorPosY() + 4;
    }
    ImGui::SetCursorPos(ImVec2(10, top));
    ImGui::TextUnformatted(folder_.c_str());
    ImGui::SetCursorPos(ImVec2(10, top + 22));
    // The height leaves room for the buttons: with a height of 380 and no caption the list runs
    // from 32 to 332, and the buttons start at 344.
    if (ImGui::BeginListBox("##folders", ImVec2(size.x - 20, size.y - top - 70))) {
      for (size_t i = 0; i < entries_.size(); ++i) {
        ImGui::PushID(int(i));
        if (ImGui::Selectable(entries_[i].label.c_str(), selected_ == int32_t(i),
                              ImGuiSelectableFlags_AllowDoubleClick)) {
          selected_ = int32_t(i);
          if (ImGui::IsMouseDoubleClicked(0)) {
            const Entry& e = entries_[i];
            // `e` points into `entries_`, so the new folder is worked out before Refresh replaces
            // the list, and the loop ends right after.
            folder_ = e.native == ".." ? Parent(folder_) : Join(folder_, e.native);
            ImGui::PopID();
            Refresh();
            break;
          }
        }
        ImGui::PopID();
      }
      ImGui::EndListBox();
    }
    ImGui::SetCursorPos(ImVec2(size.x - 180, size.y - 36));
    if (ImGui::Button("OK", ImVec2(80, 24))) Accept();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(80, 24))) Close();
    ImGui::PopFont();
  }

  FolderDialogRequest request_;
  std::string root_;
  std::string folder_;
  std::string caption_;
  std::vector<Entry> entries_;
  int32_t selected_ = -1;
  std::string chosen_;
};

}  // namespace

// The form lives for one request only, and the call returns once its modal run is over.
int32_t RunColorForm(const ColorRequest& request) {
  ColorForm form(request);
  return form.Run();
}

std::string RunFileForm(const FileDialogRequest& request) {
  FileForm form(request);
  return form.Run();
}

std::string RunFolderForm(const FolderDialogRequest& request) {
  FolderForm form(request);
  return form.Run();
}

}  // namespace platform

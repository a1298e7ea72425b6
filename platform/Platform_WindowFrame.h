// The frame a game window shows when another GL user of the window presented it: a library
// such as kelvo_core renders into the runner's window with GL contexts of its own. Such a user
// keeps a note on the window of whether it presented last and of how to show its frame again;
// after the window is exposed, the frame presented last is shown again, whoever presented it.
// The note is kept on the SDL window itself, so a library with its own copy of this header
// (which uses nothing of the runner) shares it with the runner. The runner's own presents mark
// the window as showing the runner's frame.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

struct ForeignFrame {
  // Set by the user when it presents a frame, cleared when the runner presents its own.
  std::atomic<bool> shown{false};
  // Presents the user's last frame once more; false when it cannot (the window then gets the
  // runner's own). Called on the runner's thread while it handles the window's events.
  bool (*show_again)(ForeignFrame* frame) = nullptr;
};

// The name of the note among the SDL window's data; the user sets it to its ForeignFrame on the
// runner's thread, and takes it away before the frame goes.
inline constexpr char kForeignFrameKey[] = "kelvo.foreign_frame";

// The runner presented its own frame into the window (an SDL window id).
void NoteOwnFrame(uint32_t window_id);

// Whether another user presented into the window (an SDL window id) since the runner's own
// frame.
bool ForeignFrameShown(uint32_t window_id);

// Shows the frame another user presented last into the window again; false, doing nothing,
// when the runner's own frame was presented last (or nobody keeps a note, or it cannot).
bool ShowForeignFrameAgain(uint32_t window_id);

}  // namespace platform

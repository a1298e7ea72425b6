// The note of another GL user's frame, on SDL's window data.
#include "platform/Platform_WindowFrame.h"

#include <SDL.h>

namespace platform {

namespace {

// Looks up the note on an SDL window and reads, clears or replays it. The functions share NoteOf,
// which gives null for id 0, an unknown window or a window without a note. No pointer is kept
// between calls, so the note can be withdrawn.
ForeignFrame* NoteOf(uint32_t window_id) {
  SDL_Window* window = window_id != 0 ? SDL_GetWindowFromID(window_id) : nullptr;
  return window != nullptr ? static_cast<ForeignFrame*>(SDL_GetWindowData(window, kForeignFrameKey))
                           : nullptr;
}

}  // namespace

void NoteOwnFrame(uint32_t window_id) {
  if (ForeignFrame* frame = NoteOf(window_id)) frame->shown.store(false, std::memory_order_release);
}

bool ForeignFrameShown(uint32_t window_id) {
  const ForeignFrame* frame = NoteOf(window_id);
  return frame != nullptr && frame->shown.load(std::memory_order_acquire);
}

bool ShowForeignFrameAgain(uint32_t window_id) {
  ForeignFrame* frame = NoteOf(window_id);
  // The shown flag is tested last, because show_again may replay only while the other user's frame
  // is the latest.
  if (frame == nullptr || frame->show_again == nullptr || !ForeignFrameShown(window_id))
    return false;
  return frame->show_again(frame);
}

}  // namespace platform

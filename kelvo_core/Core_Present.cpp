// Core_Present.cpp: the engine's frames kept as they are presented, and shown again when the
// runner's window is exposed over them.
#include <SDL.h>
#include <SDL_opengl.h>

#include "Core_Frame.h"

namespace kelvo {
namespace {

// The framebuffer entry points past GL 1.1, looked up once (they are the same for every
// context); all null when the driver lacks one, and then no frame is kept.
struct FramebufferCalls {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
  bool ok = false;
};

template <class F>
void Look(F& f, const char* name) {
  f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

const FramebufferCalls& Calls() {
  static const FramebufferCalls calls = [] {
    FramebufferCalls c;
    if (!SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object")) return c;
    Look(c.gen_framebuffers, "glGenFramebuffers");
    Look(c.delete_framebuffers, "glDeleteFramebuffers");
    Look(c.bind_framebuffer, "glBindFramebuffer");
    Look(c.gen_renderbuffers, "glGenRenderbuffers");
    Look(c.delete_renderbuffers, "glDeleteRenderbuffers");
    Look(c.bind_renderbuffer, "glBindRenderbuffer");
    Look(c.renderbuffer_storage, "glRenderbufferStorage");
    Look(c.framebuffer_renderbuffer, "glFramebufferRenderbuffer");
    Look(c.blit_framebuffer, "glBlitFramebuffer");
    c.ok = c.gen_framebuffers && c.delete_framebuffers && c.bind_framebuffer &&
           c.gen_renderbuffers && c.delete_renderbuffers && c.bind_renderbuffer &&
           c.renderbuffer_storage && c.framebuffer_renderbuffer && c.blit_framebuffer;
    return c;
  }();
  return calls;
}

// The GL state a copy between framebuffers touches, put back when it goes: the copies leave
// the game's state as they found it.
class CopyState {
 public:
  explicit CopyState(const FramebufferCalls& c) : c_(c) {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
    glGetIntegerv(GL_READ_BUFFER, &read_buffer_);
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer_);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask_);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  ~CopyState() {
    c_.bind_framebuffer(GL_READ_FRAMEBUFFER, GLuint(read_));
    c_.bind_framebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_));
    if (read_ == 0) glReadBuffer(GLenum(read_buffer_));
    if (draw_ == 0) glDrawBuffer(GLenum(draw_buffer_));
    glColorMask(mask_[0], mask_[1], mask_[2], mask_[3]);
    if (scissor_) glEnable(GL_SCISSOR_TEST);
  }
  // Copies the colour of a width x height area from one framebuffer to the other (0 is the
  // window's back buffer).
  void Copy(GLuint from, GLuint to, int32_t width, int32_t height) const {
    c_.bind_framebuffer(GL_READ_FRAMEBUFFER, from);
    c_.bind_framebuffer(GL_DRAW_FRAMEBUFFER, to);
    if (from == 0) glReadBuffer(GL_BACK);
    if (to == 0) glDrawBuffer(GL_BACK);
    c_.blit_framebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }

 private:
  const FramebufferCalls& c_;
  GLint read_ = 0, draw_ = 0, read_buffer_ = 0, draw_buffer_ = 0;
  GLboolean mask_[4] = {};
  GLboolean scissor_ = GL_FALSE;
};

// A colour framebuffer of the size, in the context current here; false when none is made.
bool MakeCopy(const FramebufferCalls& c, KeptFrame::Copy& copy, int32_t width, int32_t height,
              uint64_t generation) {
  GLint bound = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
  GLuint framebuffer = 0, color = 0;
  c.gen_renderbuffers(1, &color);
  c.bind_renderbuffer(GL_RENDERBUFFER, color);
  c.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  c.bind_renderbuffer(GL_RENDERBUFFER, GLuint(bound));
  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  c.gen_framebuffers(1, &framebuffer);
  c.bind_framebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  c.framebuffer_renderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  c.bind_framebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawn));
  copy = KeptFrame::Copy{framebuffer, color, width, height, generation};
  return framebuffer != 0 && color != 0;
}

void DeleteCopy(const FramebufferCalls& c, KeptFrame::Copy& copy) {
  if (copy.framebuffer != 0) c.delete_framebuffers(1, &copy.framebuffer);
  if (copy.color != 0) c.delete_renderbuffers(1, &copy.color);
  copy = KeptFrame::Copy{};
}

// Shows the kept frame of the slot presented last; the worker is held meanwhile.
bool ShowKept(Render& r) {
  const FramebufferCalls& c = Calls();
  const KeptFrame::Copy& kept = r.kept.copies[static_cast<size_t>(r.kept.last)];
  SDL_Window* w = r.gl.Window();
  Gl::Context context = r.kept.last == ContextSlot::Virtual ? r.gl.second() : r.gl.main();
  if (!c.ok || w == nullptr || context == nullptr || kept.framebuffer == 0 ||
      kept.generation != r.gl.generation())
    return false;
  SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  if (SDL_GL_MakeCurrent(w, context) != 0) return false;
  {
    // What the game has drawn since it presented stays in the back buffer.
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(w, &width, &height);
    KeptFrame::Copy drawing;
    const CopyState state(c);
    const bool aside = width > 0 && height > 0 && MakeCopy(c, drawing, width, height, 0);
    if (aside) state.Copy(0, drawing.framebuffer, width, height);
    state.Copy(kept.framebuffer, 0, kept.width, kept.height);
    SDL_GL_SwapWindow(w);
    if (aside) state.Copy(drawing.framebuffer, 0, width, height);
    DeleteCopy(c, drawing);
  }
  if (previous != nullptr) {
    SDL_GL_MakeCurrent(previous_window, previous);
  } else {
    SDL_GL_MakeCurrent(nullptr, nullptr);
  }
  return true;
}

// The note's way back in: on the runner's thread, while it handles the window's events.
bool ShowAgain(platform::ForeignFrame*) {
  Engine& e = TheEngine();
  // Held, the worker cannot start a render that takes the context or writes the kept frame
  // while this reads it; a start meanwhile is refused, so presenting never waits for this.
  // Work on the worker already: a render there presents a frame of its own soon.
  if (!e.worker.Hold(Job::ShowAgain)) return true;
  const bool shown = ShowKept(e.render);
  e.worker.Free();
  return shown;
}

}  // namespace

void NoteKeptFrames(Render& r) {
  SDL_Window* w = r.gl.Window();
  if (w == nullptr) return;
  r.kept.note.shown.store(false, std::memory_order_release);
  r.kept.note.show_again = &ShowAgain;
  SDL_SetWindowData(w, platform::kForeignFrameKey, &r.kept.note);
  r.kept.window_id = r.gl.window_id();
}

void ForgetKeptFrames(Render& r) {
  if (r.kept.window_id != 0) {
    SDL_Window* w = SDL_GetWindowFromID(r.kept.window_id);
    if (w != nullptr && SDL_GetWindowData(w, platform::kForeignFrameKey) == &r.kept.note)
      SDL_SetWindowData(w, platform::kForeignFrameKey, nullptr);
  }
  r.kept.note.shown.store(false, std::memory_order_release);
  r.kept.window_id = 0;
  // The copies go with the contexts that hold them.
  for (KeptFrame::Copy& copy : r.kept.copies) copy = KeptFrame::Copy{};
}

void PresentKeptFrame(Render& r) {
  SDL_Window* w = r.gl.Window();
  if (w == nullptr) return;
  const FramebufferCalls& c = Calls();
  const ContextSlot slot = r.gl.SelectedSlot();
  KeptFrame::Copy& kept = r.kept.copies[static_cast<size_t>(slot)];
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(w, &width, &height);
  if (c.ok && width > 0 && height > 0) {
    if (kept.generation != r.gl.generation()) kept = KeptFrame::Copy{};  // its context went
    if (kept.framebuffer != 0 && (kept.width != width || kept.height != height))
      DeleteCopy(c, kept);
    if (kept.framebuffer != 0 || MakeCopy(c, kept, width, height, r.gl.generation())) {
      const CopyState state(c);
      state.Copy(0, kept.framebuffer, width, height);
    }
  }
  r.gl.Swap();
  r.kept.last = slot;
  r.kept.note.shown.store(r.kept.window_id != 0, std::memory_order_release);
}

}  // namespace kelvo

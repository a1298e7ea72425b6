// Core_Render.cpp: the engine's rendering contexts on the game's window, GL names of its
// elements, and the render queue.
#include "Core_Render.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <charconv>
#include <cstring>

namespace kelvo {

SDL_Window* Gl::Window() const {
  return window_id_ != 0 ? SDL_GetWindowFromID(window_id_) : nullptr;
}

Gl::Context Gl::CurrentContext() { return SDL_GL_GetCurrentContext(); }

bool Gl::MakeCurrent(Context c) {
  SDL_Window* w = Window();  // by id: a window the runner closed is never touched
  return w != nullptr && SDL_GL_MakeCurrent(w, c) == 0;
}

bool Gl::Open(uint32_t window_id) {
  SDL_Window* w = window_id != 0 ? SDL_GetWindowFromID(window_id) : nullptr;
  if (w == nullptr || (SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL) == 0) return false;
  // The contexts take the window's pixel format from the attributes the runner made the window
  // with (depth, stencil, accumulation). Only the profile is the engine's own, for immediate
  // mode, with no lists shared; both are put back at once.
  int profile = 0, share = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
  SDL_GL_GetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, &share);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
  Context previous = SDL_GL_GetCurrentContext();
  Context a = SDL_GL_CreateContext(w);
  Context b = a != nullptr ? SDL_GL_CreateContext(w) : nullptr;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share);
  if (b == nullptr) {
    if (a != nullptr) SDL_GL_DeleteContext(a);
    SDL_GL_MakeCurrent(previous != nullptr ? previous_window : nullptr, previous);
    return false;
  }
  window_id_ = window_id;
  main_ = a;
  second_ = b;
  selected_ = a;
  // Making a context makes it current: the main one is the one left current.
  if (!MakeCurrent(a)) {
    Close();
    return false;
  }
  // The driver lists what it offers; an entry point outside the list stays null, since the
  // loader hands out an address for every name.
  if (SDL_GL_ExtensionSupported("GL_ARB_multitexture")) {
    active_texture =
        reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glActiveTextureARB"));
    multi_tex_coord_2d = reinterpret_cast<void (*)(unsigned, double, double)>(
        SDL_GL_GetProcAddress("glMultiTexCoord2dARB"));
  }
  // The version text starts "major.minor".
  int major = 0, minor = 0;
  if (const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION))) {
    const char* end = v + std::strlen(v);
    auto [p, ec] = std::from_chars(v, end, major);
    if (ec == std::errc() && p < end && *p == '.') std::from_chars(p + 1, end, minor);
  }
  if (major > 1 || (major == 1 && minor >= 4) || SDL_GL_ExtensionSupported("GL_EXT_fog_coord"))
    fog_coord_d = reinterpret_cast<void (*)(double)>(SDL_GL_GetProcAddress("glFogCoordd"));
  return true;
}

void Gl::Close() {
  if (main_ == nullptr && second_ == nullptr) return;
  Context current = CurrentContext();
  if (current != nullptr && (current == main_ || current == second_))
    SDL_GL_MakeCurrent(nullptr, nullptr);
  if (main_ != nullptr) SDL_GL_DeleteContext(main_);
  if (second_ != nullptr) SDL_GL_DeleteContext(second_);
  main_ = second_ = selected_ = nullptr;
  window_id_ = 0;
  active_texture = nullptr;
  multi_tex_coord_2d = nullptr;
  fog_coord_d = nullptr;
  ++generation_;
}

void Gl::Select(int32_t target) {
  if (target == 18 && main_ != nullptr) selected_ = main_;
  if (target == 19 && second_ != nullptr) selected_ = second_;
  if (target == 18 || target == 19) Bind();
}

void Gl::Release() {
  Context current = CurrentContext();
  if (current == nullptr) return;
  if (current == main_ || current == second_) glFinish();
  // Whatever holds the window on this thread lets go of it, the runner's context too (it
  // makes its own current again before it draws): a window's surface is current to one
  // thread at a time.
  SDL_GL_MakeCurrent(nullptr, nullptr);
}

void Gl::Swap() {
  if (SDL_Window* w = Window()) SDL_GL_SwapWindow(w);
}

uint32_t Gl::Name(GlName& n, bool texture) {
  if (uint32_t live = Live(n)) return live;
  GLuint name = 0;
  if (texture) {
    glGenTextures(1, &name);
  } else {
    name = glGenLists(1);
  }
  n = GlName{name, generation_, SelectedSlot()};
  return name;
}

void Gl::Delete(GlName& n, bool texture) {
  const GLuint name = Live(n);
  const ContextSlot slot = n.owner;
  n = GlName{};
  if (name == 0) return;
  Context owner = slot == ContextSlot::Virtual ? second_ : main_;
  const bool elsewhere = CurrentContext() != owner;
  if (elsewhere && !MakeCurrent(owner)) return;
  if (texture) {
    glDeleteTextures(1, &name);
  } else {
    glDeleteLists(name, 1);
  }
  if (elsewhere) MakeCurrent(selected_);
}

void RenderQueue::Add(double id, double depth) { entries_.push_back({id, depth}); }

void RenderQueue::Remove(double id) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->id == id) {
      if (it == current_) current_ = entries_.end();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void RenderQueue::Change(double id, double depth) {
  if (id > -2.0 && id <= -1.0) {
    if (current_ != entries_.end()) current_->depth = depth;
    return;
  }
  for (KELVO_CORE_RENDERQUEUE& e : entries_)
    if (e.id == id) e.depth = depth;
}

void RenderQueue::Sort() {
  // A merge sort; the nodes keep their places in memory, so the cursor stays on its entry.
  entries_.sort([](const KELVO_CORE_RENDERQUEUE& a, const KELVO_CORE_RENDERQUEUE& b) {
    return a.depth > b.depth;
  });
}

void RenderQueue::Clear() {
  entries_.clear();
  current_ = entries_.end();
}

const KELVO_CORE_RENDERQUEUE* RenderQueue::Current() const {
  return current_ != entries_.end() ? &*current_ : nullptr;
}

void RenderQueue::CursorReset() { current_ = entries_.begin(); }

bool RenderQueue::CursorNext() {
  if (current_ == entries_.end()) {
    current_ = entries_.begin();
    return false;
  }
  if (++current_ == entries_.end()) {
    current_ = entries_.begin();
    return false;
  }
  return true;
}

bool RenderQueue::CursorBack() {
  if (entries_.empty()) return false;
  if (current_ == entries_.end() || current_ == entries_.begin()) {
    current_ = std::prev(entries_.end());
    return false;
  }
  --current_;
  return true;
}

void RenderQueue::CursorSet(double id) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->id == id) current_ = it;
}

double RenderQueue::CurrentId() const { return current_ != entries_.end() ? current_->id : -1.0; }

void Render::Clear() {
  for (auto& node : texture.active()) gl.Delete(node.rec.gl, true);
  texture.Clear();
  for (auto& node : displaylist.active()) gl.Delete(node.rec.gl, false);
  displaylist.Clear();
  renderqueue.Clear();
}

const LayerState* Render::KeyedLayer(uint32_t window_id) const {
  auto it = layers.find(window_id);
  return it != layers.end() && it->second.Keyed() ? &it->second : nullptr;
}

}  // namespace kelvo

// Core_Frame.cpp: the engine record, initiation and closure, the frame and worker exports, and
// the unload path that closes the engine fully before its globals go.
#include "Core_Frame.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>

#include "Core_Number.h"
#include "kelvo_core.h"
#include "winsock/network.h"

namespace kelvo {

namespace {

// Made when the library is loaded and destroyed by the unload path below, so that the full
// closure at unload finds the engine whole: constructor and destructor functions run outside
// the order of C++ static objects, which at process exit are destroyed first.
Engine* g_engine = nullptr;

constexpr char kDescription[] =
    "Kelvo Core\nVANTOR\nby Dromlet <http://www.dromlet.net/>\nSmall worlds that move and glow.";
constexpr char kRights[] = "Copyright (c) 2006-2009 Kelvo Core, Dromlet. All rights reserved";
static_assert(sizeof(kDescription) - 1 == 87 && sizeof(kRights) - 1 == 64);

const char kEmpty[] = "";

}  // namespace

Engine& TheEngine() { return *g_engine; }

KELVO_CORE::KELVO_CORE() {
  std::memset(name, 0, sizeof name);
  std::memset(edition, 0, sizeof edition);
  std::memset(author, 0, sizeof author);
  std::memset(version, 0, sizeof version);
  std::memset(description, 0, sizeof description);
  std::memset(rights, 0, sizeof rights);
  std::strcpy(name, "Kelvo Core");
  std::strcpy(edition, "Vantor");
  std::strcpy(author, "Dromlet");
  std::strcpy(version, "0.8.1.7");
  std::strcpy(description, kDescription);
  std::strcpy(rights, kRights);
}

Engine::~Engine() { worker.Wait(); }

int Engine::Initiation(int window, int flags) {
  worker.Wait();
  // A second initiation without closure lets go of the first contexts instead of keeping
  // them for nothing; their names turn stale as after a closure.
  ForgetKeptFrames(render);
  render.gl.Close();
  // The window handle is the runner's SDL window id. The device context has no counterpart:
  // the window stands in for it. A handle that names no GL window fails and leaves the
  // engine without contexts, so its GL calls never reach another context.
  hwnd = window;
  if (window <= 0 || !render.gl.Open(static_cast<uint32_t>(window))) {
    hdc = hrc = virt = 0;
    record.active = 0.0;
    return 0;
  }
  hdc = window;
  hrc = reinterpret_cast<intptr_t>(render.gl.main());
  virt = reinterpret_cast<intptr_t>(render.gl.second());
  record.active = 1.0;
  NoteKeptFrames(render);
  glDisable(GL_DITHER);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
  return 1;
}

bool Engine::Closure(bool full) {
  worker.Wait();
  if (full) {
    // The elements' GL names go while the context that made each is current.
    BindGl();
    render.Clear();
    auto g = LockWorld();
    world.ClearActive();
  }
  record.active = 0.0;
  ForgetKeptFrames(render);
  render.gl.Close();
  if (full) NetworkTeardown();
  return true;
}

double Engine::ApplyCamera() {
  if (record.active == 0.0) return 0.0;
  if (BindGl()) LoadCamera(params.render, camera);
  return 1.0;
}

CursorList* Engine::Kind(int32_t kind) {
  switch (kind) {
    case kKindTexture:
      return &render.texture;
    case kKindDisplayList:
      return &render.displaylist;
    case kKindRenderQueue:
      return &render.renderqueue;
    default:
      return world.Kind(kind);
  }
}

double Engine::GetDouble(int32_t selector) {
  switch (selector) {
    case kSelWindow:
      return static_cast<double>(hwnd);
    case kSelDeviceContext:
      return static_cast<double>(hdc);
    case kSelMainContext:
      return static_cast<double>(hrc);
    case kSelVirtualContext:
      return static_cast<double>(virt);
    default:
      break;
  }
  if (selector >= kSelFirstCount && selector <= kSelLast) {
    const bool count = selector < kSelFirstCurrent;
    const int32_t kind = selector - (count ? kSelFirstCount : kSelFirstCurrent) + kKindTexture;
    auto g = LockKind(kind);
    CursorList* l = Kind(kind);
    return count ? l->Count() : l->CurrentId();
  }
  double v = 0.0;
  return params.Get(selector, &v) ? v : 0.0;
}

void Engine::SetDouble(int32_t selector, double value) {
  if (selector >= 192 && selector <= 219) {
    // A step on the worker reads the switches.
    auto g = LockWorld();
    params.Set(selector, value);
    return;
  }
  params.Set(selector, value);
  ApplySetting(*this, selector, value);
}

void Engine::PhysicUpdate() {
  auto g = LockWorld();
  world.Step(params.physics);
}

bool Engine::ThreadPhysicUpdate() {
  return worker.Start(Job::Physics, [this] {
    std::lock_guard<std::mutex> g(world.lock);
    world.Step(params.physics);
  });
}

bool Engine::ThreadSceneRender(const paramsSceneRenderClass& p) {
  if (worker.Busy()) return false;
  render.scene = p;
  // The worker takes the context: this thread lets go of the window first, and the start
  // returns once the worker holds it, so no drawing on this thread comes in between.
  if (render.gl.Opened()) render.gl.Release();
  render_taken.store(0, std::memory_order_relaxed);
  const bool started = worker.Start(Job::Render, [this] {
    const bool taken = render.gl.Opened() && render.gl.Take();
    render_taken.store(1, std::memory_order_release);
    render_taken.notify_all();
    if (taken) {
      SceneRender(render.scene);
      render.gl.Release();
    }
    SDL_TLSCleanup();  // SDL's record of this thread's context
  });
  if (started) render_taken.wait(0, std::memory_order_acquire);
  return started;
}

}  // namespace kelvo

using kelvo::g_engine;
using kelvo::TruncInt32;

__attribute__((constructor)) static void KelvoCoreAttach() { g_engine = new kelvo::Engine; }

// Unloading the library (or ending the process) closes the engine fully, waiting for a
// running worker, before the engine goes.
__attribute__((destructor)) static void KelvoCoreDetach() {
  g_engine->Closure(true);
  delete g_engine;
  g_engine = nullptr;
}

extern "C" {

int kelvo_core_initiation_di(int window, int flags) { return g_engine->Initiation(window, flags); }
double kelvo_core_initiation(double window, double flags) {
  return kelvo_core_initiation_di(TruncInt32(window), TruncInt32(flags));
}

bool kelvo_core_closure_di(bool full) { return g_engine->Closure(full); }
double kelvo_core_closure(double full) { return kelvo::Truth(kelvo_core_closure_di(full != 0.0)); }

const char* kelvo_core_get_char_di(int selector) {
  const kelvo::KELVO_CORE& r = g_engine->record;
  switch (selector) {
    case 20:
      return r.name;
    case 21:
      return r.edition;
    case 22:
      return r.author;
    case 23:
      return r.version;
    case 24:
      return r.description;
    case 25:
      return r.rights;
    case 29:
    case 30:
      // Only a context of the engine's own answers; without one there is no GL text.
      if (g_engine->BindGl())
        if (const GLubyte* t = glGetString(selector == 29 ? GL_VERSION : GL_EXTENSIONS))
          return reinterpret_cast<const char*>(t);
      return kelvo::kEmpty;
    default:
      return kelvo::kEmpty;
  }
}
const char* kelvo_core_get_char(double selector) {
  return kelvo_core_get_char_di(TruncInt32(selector));
}

intptr_t kelvo_core_get_hdc_di(int selector) { return selector == 17 ? g_engine->hdc : 0; }
intptr_t kelvo_core_get_hdc(double selector) { return kelvo_core_get_hdc_di(TruncInt32(selector)); }

intptr_t kelvo_core_get_hglrc_di(int selector) {
  if (selector == 18) return g_engine->hrc;
  if (selector == 19) return g_engine->virt;
  return 0;
}
intptr_t kelvo_core_get_hglrc(double selector) {
  return kelvo_core_get_hglrc_di(TruncInt32(selector));
}

double kelvo_core_lock_access(void) { return 1.0; }
double kelvo_core_unlock_access(void) { return 0.0; }

double kelvo_core_physic_update(void) {
  g_engine->PhysicUpdate();
  return 1.0;
}

uint8_t kelvo_core_thread_executed_di(void) { return g_engine->worker.Busy(); }
double kelvo_core_thread_executed(void) { return kelvo_core_thread_executed_di() ? 1.0 : 0.0; }

int kelvo_core_thread_physic_update_di(void) { return g_engine->ThreadPhysicUpdate() ? 1 : 0; }
double kelvo_core_thread_physic_update(void) {
  return static_cast<double>(kelvo_core_thread_physic_update_di());
}

int kelvo_core_thread_scene_render_di(double swap, double clear_color, double clear_depth,
                                      double clear_stencil, double clear_accum,
                                      double reset_modelview) {
  kelvo::paramsSceneRenderClass p;
  p.set(swap, clear_color, clear_depth, clear_stencil, clear_accum, reset_modelview);
  return g_engine->ThreadSceneRender(p) ? 1 : 0;
}
double kelvo_core_thread_scene_render(double swap, double clear_color, double clear_depth,
                                      double clear_stencil, double clear_accum,
                                      double reset_modelview) {
  return static_cast<double>(kelvo_core_thread_scene_render_di(
      swap, clear_color, clear_depth, clear_stencil, clear_accum, reset_modelview));
}

}  // extern "C"

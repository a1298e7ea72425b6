// Core_Frame.h: the engine as one process-wide record: identity, frame handles, settings,
// camera, physics world, rendering side, octtree and the one-shot worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "Core_Camera.h"
#include "Core_Octtree.h"
#include "Core_Params.h"
#include "Core_Physics.h"
#include "Core_Render.h"

namespace kelvo {

struct KELVO_CORE {
  double active = 0.0;
  char name[64];
  char edition[64];
  char author[64];
  char version[16];
  char description[1024];
  char rights[1024];
  KELVO_CORE();
};

// The work a worker runs: a physics step or a scene render. Exports wait only for the work
// that touches what they touch: the object lists wait for a step, GL exports for a render.
// Showing the kept frame again holds the worker on the runner's thread instead.
enum class Job : uint8_t { Idle = 0, Physics = 1, Render = 2, ShowAgain = 3 };

// One piece of work at a time on a one-shot thread. The busy flag is raised by the start
// itself, so a poll right after a successful start already sees the work as running, and a
// second start is refused instead of being reported as started.
class Worker {
 public:
  ~Worker() { Wait(); }
  template <class F>
  bool Start(Job job, F work) {
    uint8_t idle = 0;
    if (!state_.compare_exchange_strong(idle, static_cast<uint8_t>(job), std::memory_order_acq_rel))
      return false;
    if (thread_.joinable()) thread_.join();  // finished: it cleared the flag before ending
    try {
      thread_ = std::thread([this, work]() mutable {
        work();
        state_.store(0, std::memory_order_release);
        state_.notify_all();
      });
    } catch (...) {
      state_.store(0, std::memory_order_release);
      state_.notify_all();
      return false;
    }
    return true;
  }
  // Holds the worker for work on the calling thread: until Free no start succeeds (it is
  // refused as while work runs, and waits for nothing). False when work runs or is held.
  bool Hold(Job job) {
    uint8_t idle = 0;
    return state_.compare_exchange_strong(idle, static_cast<uint8_t>(job),
                                          std::memory_order_acq_rel);
  }
  void Free() {
    state_.store(0, std::memory_order_release);
    state_.notify_all();
  }
  // kelvo_core_crsec: 1 while a worker runs its work.
  uint8_t Busy() const { return state_.load(std::memory_order_acquire) != 0 ? 1 : 0; }
  // Returns once no work runs and the thread has left the library's code.
  void Wait() {
    for (uint8_t v; (v = state_.load(std::memory_order_acquire)) != 0;)
      state_.wait(v, std::memory_order_acquire);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  // Returns once no work of this kind runs.
  void WaitFor(Job job) {
    const uint8_t j = static_cast<uint8_t>(job);
    while (state_.load(std::memory_order_acquire) == j) state_.wait(j, std::memory_order_acquire);
  }

 private:
  std::atomic<uint8_t> state_{0};  // the Job running
  std::thread thread_;
};

class Engine {
 public:
  KELVO_CORE record;
  intptr_t hwnd = 0;  // the game window: the runner's SDL window id
  intptr_t hdc = 0;   // its drawable; the window itself stands in for a device context
  intptr_t hrc = 0;   // main rendering context (an SDL GL context)
  intptr_t virt = 0;  // second rendering context
  Params params;
  Camera camera;
  World world;
  Render render;
  KELVO_CORE_OCTTREE octtree;
  Worker worker;
  std::atomic<uint8_t> render_taken{0};  // set by a render worker once it holds the context

  ~Engine();

  int Initiation(int window, int flags);
  bool Closure(bool full);

  double GetDouble(int32_t selector);
  void SetDouble(int32_t selector, double value);

  // The world for an export: a step started on the worker finishes first, so no export reads
  // or changes the lists under it, even before the worker has begun.
  std::unique_lock<std::mutex> LockWorld() {
    worker.WaitFor(Job::Physics);
    return std::unique_lock<std::mutex>(world.lock);
  }

  // The lock for a cursor export on a kind: the physics kinds' lists, or none for the
  // textures, display lists and render queue, which no step touches.
  std::unique_lock<std::mutex> LockKind(int32_t kind) {
    if (kind >= kKindTexture && kind <= kKindRenderQueue) return {};
    return LockWorld();
  }

  // Readies GL for an export: a render on the worker finishes first, then the engine's
  // selected context is made current here. False when the engine has no context.
  bool BindGl() {
    worker.WaitFor(Job::Render);
    return render.gl.Bind();
  }

  // Erases the texture or display list with exactly this id, its GL name deleted in the
  // context that made it.
  template <class R>
  void EraseNamed(ElementList<R>& l, double id, bool texture) {
    if (R* r = l.FindId(id)) {
      BindGl();
      render.gl.Delete(r->gl, texture);
      l.EraseId(id);
    }
  }

  // Rebuilds the rendering context's matrices from the camera; 1.0 when active, else 0.0.
  double ApplyCamera();

  // One physics step on the calling thread, or on the worker.
  void PhysicUpdate();
  bool ThreadPhysicUpdate();

  // Presents and clears as a frame ends (the context is current); false when not active.
  bool SceneRender(const paramsSceneRenderClass& p);
  // The same on the worker, which takes the context from this thread for the time.
  bool ThreadSceneRender(const paramsSceneRenderClass& p);

  // The cursor list of any kind number 220 to 231, or null.
  CursorList* Kind(int32_t kind);
};

Engine& TheEngine();

}  // namespace kelvo

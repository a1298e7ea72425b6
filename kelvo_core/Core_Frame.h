// Core_Frame.h: the engine as one process-wide record: identity, frame handles, settings,
// camera, physics world, octtree and the one-shot physics worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "Core_Camera.h"
#include "Core_Octtree.h"
#include "Core_Params.h"
#include "Core_Physics.h"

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

// One piece of work at a time on a one-shot thread. The busy flag is raised by the start
// itself, so a poll right after a successful start already sees the work as running, and a
// second start is refused instead of being reported as started.
class Worker {
 public:
  ~Worker() { Wait(); }
  template <class F>
  bool Start(F work) {
    uint8_t idle = 0;
    if (!busy_.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return false;
    if (thread_.joinable()) thread_.join();  // finished: it cleared the flag before ending
    try {
      thread_ = std::thread([this, work]() mutable {
        work();
        busy_.store(0, std::memory_order_release);
        busy_.notify_all();
      });
    } catch (...) {
      busy_.store(0, std::memory_order_release);
      busy_.notify_all();
      return false;
    }
    return true;
  }
  uint8_t Busy() const { return busy_.load(std::memory_order_acquire); }
  // Returns once no work runs and the thread has left the library's code.
  void Wait() {
    while (Busy()) busy_.wait(1, std::memory_order_acquire);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  std::atomic<uint8_t> busy_{0};  // kelvo_core_crsec
  std::thread thread_;
};

class Engine {
 public:
  KELVO_CORE record;
  intptr_t hwnd = 0;  // the game window: the runner's SDL window id
  intptr_t hdc = 0;   // its drawable; the window itself stands in for a device context
  intptr_t hrc = 0;   // main rendering context
  intptr_t virt = 0;  // second rendering context
  Params params;
  Camera camera;
  World world;
  KELVO_CORE_OCTTREE octtree;
  Worker worker;

  ~Engine();

  int Initiation(int window, int flags);
  bool Closure(bool full);

  double GetDouble(int32_t selector);
  void SetDouble(int32_t selector, double value);
  template <class F>
  void SetParams(F f) {
    auto g = LockWorld();
    f(params);
  }

  // The world for an export: a step started on the worker finishes first, so no export reads
  // or changes the lists under it, even before the worker has begun.
  std::unique_lock<std::mutex> LockWorld() {
    worker.Wait();
    return std::unique_lock<std::mutex>(world.lock);
  }

  // Rebuilds the rendering context's matrices from the camera; 1.0 when active, else 0.0.
  double ApplyCamera();

  // One physics step on the calling thread, or on the worker.
  void PhysicUpdate();
  bool ThreadPhysicUpdate();

  // The cursor list of any kind number 220 to 231, or null.
  CursorList* Kind(int32_t kind);
};

Engine& TheEngine();

}  // namespace kelvo

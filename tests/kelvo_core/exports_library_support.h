// A freshly loaded kelvo_core.so for one test, with its exports called by name.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/build_paths_support.h"

class CoreLibrary {
 public:
  CoreLibrary() { Load(); }
  ~CoreLibrary() { Unload(); }
  CoreLibrary(const CoreLibrary&) = delete;
  CoreLibrary& operator=(const CoreLibrary&) = delete;

  void Load() {
    // RTLD_LOCAL keeps the library's names to itself, so a dlclose really unloads it.
    handle_ = dlopen(kelvo_test::BuiltFile("kelvo_core.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  // True when a dlclose took the library out of the process.
  static bool Resident() {
    return dlopen(kelvo_test::BuiltFile("kelvo_core.so").c_str(), RTLD_NOW | RTLD_NOLOAD) !=
           nullptr;
  }

  void* Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

  // Calls export `name` with the argument types given; a missing export fails the test and
  // gives a value-initialised result.
  template <class R = double, class... A>
  R Call(const char* name, A... args) const {
    void* f = Symbol(name);
    if (!f) {
      ADD_FAILURE() << "missing export " << name;
      return R{};
    }
    return reinterpret_cast<R (*)(A...)>(f)(args...);
  }

  // Shorthand for the game-facing exports: every argument a double.
  template <class... A>
  double D(const char* name, A... args) const {
    return Call<double>(name, static_cast<double>(args)...);
  }

 private:
  void* handle_ = nullptr;
};

// System libraries the platform opens at their first use instead of at start:
// a library and what it needs cost every run the loader's time, whether the
// run uses them or not. A user lists the functions it takes in an X-macro of
// X(library, name) entries (the library only says where the name is from),
// declares its table of pointers with KELVO_LIBRARY_MEMBER and defines the
// function that fills it with KELVO_LIBRARY_LOADER:
//
//   struct Api { KELVO_FOO_FUNCTIONS(KELVO_LIBRARY_MEMBER) };
//   Api foo;
//   KELVO_LIBRARY_LOADER(LoadFoo, Api, foo, KELVO_FOO_FUNCTIONS, "libfoo.so.1")
//
// The declarations come from the library's own headers; nothing links it.
#pragma once

#include <dlfcn.h>

#include <initializer_list>
#include <vector>

// A member of the table: a pointer typed as the function the header declares.
#define KELVO_LIBRARY_MEMBER(library, name) decltype(&::name) name = nullptr;

// Finds `name` in the opened `handles` for the table `api`; `all` turns false
// when it is missing.
#define KELVO_LIBRARY_FIND(library, name)                                                        \
  api.name = reinterpret_cast<decltype(api.name)>(platform::FindSystemFunction(handles, #name)); \
  all = all && api.name != nullptr;

// Defines `bool loader()`: the first call opens the libraries named after
// FUNCTIONS and fills `table` with every function of FUNCTIONS; true from
// then on when all were found, false (the table left empty) when a library or
// a function is missing.
#define KELVO_LIBRARY_LOADER(loader, Api, table, FUNCTIONS, ...)                       \
  bool loader() {                                                                      \
    static const bool loaded = [] {                                                    \
      const std::vector<void*> handles = platform::OpenSystemLibraries({__VA_ARGS__}); \
      if (handles.empty()) return false;                                               \
      Api api;                                                                         \
      bool all = true;                                                                 \
      FUNCTIONS(KELVO_LIBRARY_FIND)                                                    \
      if (all) table = api;                                                            \
      return all;                                                                      \
    }();                                                                               \
    return loaded;                                                                     \
  }

namespace platform {

// Opens the libraries by file name along the loader's search path, with every
// symbol bound at once and their names kept to themselves; empty when one is
// not there. They stay loaded for the rest of the process.
inline std::vector<void*> OpenSystemLibraries(std::initializer_list<const char*> file_names) {
  std::vector<void*> handles;
  for (const char* name : file_names) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) return {};
    handles.push_back(handle);
  }
  return handles;
}

// The address of the name in the first of the libraries that has it, or null.
inline void* FindSystemFunction(const std::vector<void*>& handles, const char* name) {
  for (void* handle : handles)
    if (void* found = dlsym(handle, name)) return found;
  return nullptr;
}

}  // namespace platform

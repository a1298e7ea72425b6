// System libraries the platform opens at their first use instead of at start:
// a library and what it needs cost every run the loader's time, whether the
// run uses them or not. A user lists the functions it takes from a library in
// an X-macro, X(library, name), and fills a table of pointers with them:
//
//   struct Api { KELVO_LIBRARY_FUNCTIONS(KELVO_LIBRARY_MEMBER) };
//   bool all = true;
//   KELVO_LIBRARY_FUNCTIONS(KELVO_LIBRARY_FIND)  // with `api` and the handles in scope
//
// The declarations come from the library's own headers; nothing links it.
#pragma once

#include <dlfcn.h>

// A member of the table: a pointer typed as the function the header declares.
#define KELVO_LIBRARY_MEMBER(library, name) decltype(&::name) name = nullptr;

// Finds `name` in the handle `library` for the table `api`; `all` turns false
// when it is missing.
#define KELVO_LIBRARY_FIND(library, name)                                 \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name)); \
  all = all && api.name != nullptr;

namespace platform {

// Opens a library by its file name along the loader's search path, with
// every symbol bound at once and its names kept to itself; null when it is
// not there. It stays loaded for the rest of the process.
inline void* OpenSystemLibrary(const char* file_name) {
  return dlopen(file_name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

}  // namespace platform

// Under AddressSanitizer SDL and the GL vendor library unload the GL libraries
// and the driver they loaded when SDL quits, and what those keep for the
// process would be reported as leaked from code whose frames can no longer be
// read. The test program loads them first and for good, so the leak check
// reads their frames like any others.
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>

namespace {

// The software driver an X server without a GPU gets, from the drivers'
// folder Mesa is told of, else the "dri" folder beside its GLX library.
std::string SoftwareDriver(void* glx) {
  if (const char* dirs = std::getenv("LIBGL_DRIVERS_PATH"); dirs != nullptr && *dirs != '\0') {
    const std::string first(dirs, std::string(dirs).find(':') == std::string::npos
                                      ? std::string(dirs).size()
                                      : std::string(dirs).find(':'));
    return first + "/swrast_dri.so";
  }
  link_map* map = nullptr;
  if (glx == nullptr || dlinfo(glx, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
  const std::string path = map->l_name;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash) + "/dri/swrast_dri.so";
}

const bool kLibrariesKept = [] {
  dlopen("libGL.so.1", RTLD_LAZY | RTLD_NODELETE);
  dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NODELETE);
  void* glx = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_NODELETE);
  const std::string driver = SoftwareDriver(glx);
  if (!driver.empty()) dlopen(driver.c_str(), RTLD_LAZY | RTLD_NODELETE);
  return true;
}();

}  // namespace
#endif

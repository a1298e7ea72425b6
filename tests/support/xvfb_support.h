// Test helper: an X server of its own (Xvfb) for tests that draw real
// windows, screenshots of its screen, and PNG files of them for a person to
// look at.
//
// The server picks a free display number itself (-displayfd). While the
// helper lives, DISPLAY names it and the variables that make the runner
// headless are cleared, and SDL starts again on it; afterwards SDL stops and
// the variables come back. A server for other programs only leaves the test's
// own SDL and variables as they are.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform_App.h"
#include "tests/support/build_paths_support.h"
#include "tests/support/scoped_env_support.h"

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// A screenshot: RGB pixels of a part of the screen, rows top first.
struct Screenshot {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Rgb> pixels;

  // A pixel by its place on the screen.
  Rgb At(int32_t x, int32_t y) const {
    const int32_t cx = x - left;
    const int32_t cy = y - top;
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) return {-1, -1, -1};
    return pixels[size_t(cy) * size_t(width) + size_t(cx)];
  }
  // How many pixels of a screen rectangle are within `tolerance` of a colour.
  int32_t Count(int32_t x0, int32_t y0, int32_t w, int32_t h, Rgb c, int tolerance = 24) const {
    int32_t n = 0;
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) {
        const Rgb p = At(x, y);
        if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
            std::abs(p.b - c.b) <= tolerance)
          ++n;
      }
    return n;
  }

  // Writes the shot as an 8-bit RGB PNG.
  bool SavePng(const std::string& path) const {
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
      auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xFF));
      };
      be32(uint32_t(data.size()));
      std::string body = std::string(type, 4) + data;
      out += body;
      be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string raw;
    for (int32_t y = 0; y < height; ++y) {
      raw.push_back(0);
      for (int32_t x = 0; x < width; ++x) {
        const Rgb& p = pixels[size_t(y) * size_t(width) + size_t(x)];
        raw.push_back(char(p.r));
        raw.push_back(char(p.g));
        raw.push_back(char(p.b));
      }
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                 reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size())) != Z_OK)
      return false;
    packed.resize(size);
    std::string header;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
      for (int s = 24; s >= 0; s -= 8) header.push_back(char((v >> s) & 0xFF));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
  }
};

class XvfbDisplay {
 public:
  XvfbDisplay(int32_t width = 1024, int32_t height = 768) { Start(width, height, true); }
  // A server for the programs a test starts (with DISPLAY naming it) and for its screenshots:
  // the test's own SDL stays as it is, with its windows.
  struct ForOtherPrograms {};
  explicit XvfbDisplay(ForOtherPrograms) { Start(1024, 768, false); }

  ~XvfbDisplay() {
    if (sdl_) platform::ShutdownApplication();
    if (x_ != nullptr) XCloseDisplay(x_);
    env_display_.reset();
    env_driver_.reset();
    env_headless_.reset();
    env_wayland_.reset();
    env_bus_.reset();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

 private:
  void Start(int32_t width, int32_t height, bool sdl) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      int null = ::open(std::getenv("KELVO_XVFB_LOG") ? std::getenv("KELVO_XVFB_LOG") : "/dev/null",
                        O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten",
               "tcp", "+extension", "GLX", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    x_ = XOpenDisplay(display_.c_str());
    if (!sdl) {
      ok_ = x_ != nullptr;
      return;
    }
    sdl_ = true;
    platform::ShutdownApplication();
    env_display_.emplace("DISPLAY", display_.c_str());
    env_driver_.emplace("SDL_VIDEODRIVER", nullptr);
    env_headless_.emplace("KELVO_HEADLESS", nullptr);
    env_wayland_.emplace("WAYLAND_DISPLAY", nullptr);
    // No session bus: SDL would otherwise start one on this server, whose
    // launcher outlives the server and complains when it goes.
    env_bus_.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvo-test-bus");
    ok_ = x_ != nullptr && platform::InitApplication() && platform::EnsureVideo();
  }

 public:
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Name() const { return display_; }

  // What the screen shows in a rectangle, once the server has drawn what
  // every client sent it.
  Screenshot Grab(int32_t left, int32_t top, int32_t width, int32_t height) const {
    Screenshot shot;
    if (x_ == nullptr || width <= 0 || height <= 0) return shot;
    XSync(x_, False);
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), left, top, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.left = left;
    shot.top = top;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        shot.pixels[size_t(y) * size_t(width) + size_t(x)] = {int((p >> 16) & 0xFF),
                                                              int((p >> 8) & 0xFF), int(p & 0xFF)};
      }
    XDestroyImage(image);
    return shot;
  }

  // Where the screenshots of a test go: the build folder's "screenshots".
  static std::string ShotPath(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(kelvo_test::BinaryDir()) / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / (name + ".png")).string();
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
  Display* x_ = nullptr;
  bool ok_ = false;
  bool sdl_ = false;  // the test's SDL runs on the server
  std::optional<ScopedEnv> env_display_;
  std::optional<ScopedEnv> env_driver_;
  std::optional<ScopedEnv> env_headless_;
  std::optional<ScopedEnv> env_wayland_;
  std::optional<ScopedEnv> env_bus_;
};

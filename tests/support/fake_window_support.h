// Test stand-ins for the desktop and the game window's host: they remember
// what the runner asked of them and answer from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform_Display.h"

// A desktop of 1024 x 768 at 60 Hz whose mouse is where it was last put.
class FakeDisplay : public platform::DisplayBackend {
 public:
  platform::DisplayModeInfo mode{1024, 768, 32, 60};
  int32_t mouseX = 0, mouseY = 0;
  platform::DisplayModeInfo CurrentMode() override { return mode; }
  void MousePosition(int32_t& x, int32_t& y) override { x = mouseX, y = mouseY; }
  void SetMousePosition(int32_t x, int32_t y) override { mouseX = x, mouseY = y; }
};

// A frameless form whose client area is where it was last put; full screen
// it covers a screen of screenW x screenH. Tests set the fields they need
// (a frame, a handle, a first size) before the runner attaches it.
class FakeWindowHost : public platform::WindowHost {
 public:
  uint32_t handle = 1;
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t frameW = 0, frameH = 0;
  int32_t screenW = 1024, screenH = 768;
  int32_t placements = 0;
  bool fullscreen = false;
  platform::BorderStyle border = platform::BorderStyle::Sizeable;
  int32_t minW = 0, minH = 0;
  bool visible = true, onTop = false;
  std::string caption;
  int32_t captions = 0;
  int32_t cursor = 0;

  uint32_t Handle() const override { return handle; }
  void ClientRect(int32_t& ox, int32_t& oy, int32_t& ow, int32_t& oh) const override {
    if (fullscreen) {
      ox = oy = 0, ow = screenW, oh = screenH;
      return;
    }
    ox = x, oy = y, ow = w, oh = h;
  }
  void FrameExtra(int32_t& fw, int32_t& fh) const override {
    fw = fullscreen ? 0 : frameW;
    fh = fullscreen ? 0 : frameH;
  }
  void SetClientRect(int32_t nx, int32_t ny, int32_t nw, int32_t nh) override {
    x = nx, y = ny, w = nw, h = nh;
    ++placements;
  }
  void SetBorderStyle(platform::BorderStyle style) override { border = style; }
  void SetFullscreen(bool on) override { fullscreen = on; }
  void SetMinimumClientSize(int32_t mw, int32_t mh) override { minW = mw, minH = mh; }
  void SetVisible(bool v) override { visible = v; }
  bool Visible() const override { return visible; }
  void SetStayOnTop(bool on) override { onTop = on; }
  bool StayOnTop() const override { return onTop; }
  void SetCaption(std::string_view text) override {
    caption = std::string(text);
    ++captions;
  }
  void SetCursor(int32_t c) override { cursor = c; }
};

// The desktop's display mode and the global cursor, and the game window's host:
// what the window unit asks of the form (client rectangle, frame, border,
// full screen, cursor, caption). SDL implementations, replaceable by fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Window;

struct DisplayModeInfo {
  int32_t width = 1024;
  int32_t height = 768;
  int32_t bitsPerPixel = 32;  // 16 or 32 (a 24-bit desktop reports 32)
  int32_t refreshRate = 60;   // a rate the system does not know reports 60
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual DisplayModeInfo CurrentMode() = 0;
  virtual void MousePosition(int32_t& x, int32_t& y) = 0;
  virtual void SetMousePosition(int32_t x, int32_t y) = 0;
};

// The backend of the services record, or SDL's desktop.
DisplayBackend& Display();

// Maps SDL's report to what games are told: 24 bits as 32, other depths below 16
// as 16 and above as 32; a rate of 0 (unknown) as 60.
DisplayModeInfo NormalizeMode(int32_t width, int32_t height, int32_t bitsPerPixel,
                              int32_t refreshRate);

enum class BorderStyle { None, Single, Sizeable };

// The form as the window unit sees it. Coordinates are on the screen; the client
// area is the part inside the frame.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual uint32_t Handle() const = 0;
  virtual void ClientRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const = 0;
  // Form size minus client size.
  virtual void FrameExtra(int32_t& width, int32_t& height) const = 0;
  virtual void SetClientRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void SetBorderStyle(BorderStyle style) = 0;
  virtual void SetFullscreen(bool on) = 0;
  // The smallest client size the user may drag the window to (0, 0: no limit).
  virtual void SetMinimumClientSize(int32_t width, int32_t height) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  virtual void SetStayOnTop(bool on) = 0;
  virtual bool StayOnTop() const = 0;
  virtual void SetCaption(std::string_view caption8bit) = 0;
  // Windows cursor numbers: 0 default, -1 none, -2 arrow, ... -22.
  virtual void SetCursor(int32_t cursor) = 0;
};

// A host over an SDL window of the platform (null gives a host that remembers
// what it is told, as a window without a display would).
std::unique_ptr<WindowHost> MakeWindowHost(Window* window);

}  // namespace platform

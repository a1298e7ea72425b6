// The game window: border, icons, sizing, full screen, caption, cursor and colour;
// the window region that shows the drawing area at a size and scale; and the view
// mapping that turns screen positions into room positions and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Window;
class WindowHost;
}

struct TRegionRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const TRegionRect&) const = default;
};

struct TPoint32 {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TPoint32&) const = default;
};

// Attaches the runner's game window (or none): resets the window state, makes
// the host over the window (through the platform services' factory when it
// holds one), hooks the paint and resize events, then applies the window
// settings.
void AttachWindow(platform::Window* window);
void DetachWindow();
// Detaches and puts every window setting, the region and the view mapping
// back to their first values.
void ResetWindow();
platform::WindowHost* WindowHost();
// The SDL window id of the game window (0 without one).
uint32_t WindowHandle();

void SetWindowVisible(bool visible);
bool WindowVisible();
void SetWindowFullscreen(bool on);
bool WindowFullscreen();
void SetWindowShowBorder(bool on);
bool WindowShowBorder();
void SetWindowShowIcons(bool on);
bool WindowShowIcons();
void SetWindowSizeable(bool on);
bool WindowSizeable();
void SetWindowStayOnTop(bool on);
bool WindowStayOnTop();
void SetWindowCaption(const std::string& text);
const std::string& WindowCaption();
void SetWindowCursor(int32_t cursor);
int32_t WindowCursor();
void SetWindowColor(uint32_t color);
uint32_t WindowColor();

void SetWindowPosition(int32_t x, int32_t y);
void SetWindowSize(int32_t width, int32_t height);
void SetWindowRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
void CenterWindow();
void SetDefaultWindow();
int32_t WindowX();
int32_t WindowY();
int32_t WindowWidth();
int32_t WindowHeight();

void SetRegionSize(int32_t width, int32_t height, bool adapt);
void SetRegionScale(double scale, bool adapt);
int32_t RegionWidth();
int32_t RegionHeight();
double RegionScale();
TRegionRect RegionRectangle();

int32_t WindowMouseX();
int32_t WindowMouseY();
void SetWindowMouse(int32_t x, int32_t y);

// The window's handlers.
void RememberWindowRect();
void ApplyWindowSettings();
void PaintWindow();
void ResizeWindow();
// Adjusts a proposed form size so the client area never gets smaller than the
// scaled region; false when no limit applies.
bool CanResizeWindow(int32_t& newWidth, int32_t& newHeight);

// View mapping: 32 slots filled by room drawing.
constexpr int kViewSlots = 32;
void SetViewMapping(int32_t slot, double portX, double portY, double portWidth, double portHeight,
                    double viewX, double viewY, double viewWidth, double viewHeight, double angle);
void ClearViewMapping(int32_t slot);
void ClearViewMappings();
int32_t VisibleViewCount();

TPoint32 ScreenToRegion(int32_t screenX, int32_t screenY);
TPoint32 ScreenToRoom(int32_t slot, int32_t screenX, int32_t screenY);
TPoint32 ScreenToRoomAnyView(int32_t screenX, int32_t screenY);
TPoint32 RoomToRegion(int32_t slot, double roomX, double roomY);

int32_t RoomMouseX();
int32_t RoomMouseY();
int32_t ViewMouseX(int32_t slot);
int32_t ViewMouseY(int32_t slot);
void SetViewMouse(int32_t slot, double x, double y);
void SetRoomMouse(double x, double y);
void SetRegionMouse(double x, double y);

// The drawing device on OpenGL (compatibility profile) through SDL's GL context
// on the game window. It keeps a desktop-sized off-screen back buffer (RGB, so
// its alpha reads as 1) that survives presents, and a kept image of the window
// into which presents copy, so a present of part of the frame leaves the rest
// of the window showing the previous picture. Consecutive draws that share state
// are merged into one GL draw, order kept.
#pragma once

#include <memory>

#include "platform/Platform_Device.h"

struct SDL_Window;

namespace platform {

// A GL device on the window (which must have been made for OpenGL), or null when
// no context can be made. The back buffer starts at the given size.
std::unique_ptr<Device> CreateGLDevice(SDL_Window* window, int32_t backWidth, int32_t backHeight,
                                       bool depthBuffer);

// Makes the GL device of the window ahead of its first use, while the runner
// waits to start: its context and the program of its first state, whose
// compiler the driver starts on its first use. CreateGLDevice on the same
// window takes it, with the back buffer it asks for; the window's destruction
// frees it when nothing did. Nothing is kept when no context can be made.
void PrepareGLDevice(SDL_Window* window);
void DiscardPreparedGLDevice(SDL_Window* window);

}  // namespace platform

namespace platform {

// The same on the SDL window with this id (the runner's window handle).
std::unique_ptr<Device> CreateGLDeviceForWindow(uint32_t windowId, int32_t backWidth,
                                                int32_t backHeight, bool depthBuffer);
void PrepareGLDeviceForWindow(uint32_t windowId);

}  // namespace platform

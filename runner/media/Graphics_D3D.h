// The runner's one drawing device: creation and reset, frames and their
// presentation into the game window (whole or as one of 13 transitions), the
// render settings scripts change (kept and re-applied after a reset), the 2D
// view and projection of one view, and reading back the drawing area.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/Graphics_Bitmap32.h"
#include "platform/Platform_Device.h"

// The device, or null before InitDevice and after FreeDevice.
platform::Device* D3DDevice();

// The D3DX functions are built in: nothing to free (LoadD3DX, which always
// succeeds, is declared with the start-up in runtime/Game_Executable.h).
bool FreeD3DX();

// Counts the devices put in place; texture ids from an older one name nothing.
uint64_t DeviceGeneration();

// Creates the device on the window with a back buffer of the display's size
// (through the platform services' device factory when it holds one) and a
// drawing area of width x height, then sets the drawing area up.
bool InitDevice(uint32_t windowHandle, int32_t width, int32_t height, bool synchronise);
// Frees every drawing surface, then remakes the back buffer (with a depth
// buffer in 3D mode) and re-applies the render settings.
bool ResetDevice();
void FreeDevice();
// Frees the device and puts the drawing area's size and the render settings
// back to their first values (3D mode is Reset3DDrawing's).
void ResetDrawingDevice();

// Set by 3D drawing: whether 3D mode is on (the back buffer then has depth).
extern bool Mode3D;
// Set by 3D drawing: the z every 2D vertex gets.
extern float DrawDepth;

int32_t DrawingWidth();
int32_t DrawingHeight();
void SetDrawingSize(int32_t width, int32_t height);
void SetDrawViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void SetProjection(double x, double y, double width, double height, double angle);

// The part of the plane at depth z, in the coordinates drawing is given in,
// that the current target shows: the viewport cut to the target, taken back
// through the projection, view and world transforms. A bounding box; empty
// (right <= left) when nothing is shown.
struct TShownArea {
  double left = 0, top = 0, right = 0, bottom = 0;
};
// Nothing when no bound is known: no device, or a perspective in which the
// plane reaches the horizon.
std::optional<TShownArea> ShownArea(double z);

bool StartFrame();
bool EndFrame();
bool FinishFrame(int32_t kind);
bool PresentFrame();
// Paints part of the window outside the region (client coordinates) in a BGR colour.
void FillWindowArea(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color);

void SetSynchronization(bool on);
bool Synchronization();
void SetPerspective(bool on);
bool Perspective();
void SetHiddenSurfaceRemoval(bool on);
bool HiddenSurfaceRemoval();
void SetLighting(bool on);
bool Lighting();
void SetShading(bool on);
bool Shading();
void SetFog(bool on, uint32_t color, double start, double end);
bool FogEnabled();
void SetBlendMode(int32_t kind);
void SetBlendModeExt(int32_t source, int32_t destination);
int32_t BlendSource();
int32_t BlendDestination();
void SetCulling(bool on);
bool Culling();
void SetTextureInterpolation(bool on);
bool TextureInterpolation();
void SetTextureBlending(bool on);
bool TextureBlending();
void SetTextureRepeat(bool on);
bool TextureRepeat();
// Puts the device's texture addressing back to the stored repeat flag (quads
// leave it at clamp); the primitive builders call it before they draw.
void ApplyTextureRepeat();
void ApplyRenderStates();

// A 32-bit bitmap of part of a render target (0 for the back buffer) of
// sourceWidth x sourceHeight (the position moved inside it, the size cut at its
// edges), or null when nothing is left of it or there is no device.
std::unique_ptr<TBitmap> GrabPixels(platform::TextureHandle source, int32_t sourceWidth,
                                    int32_t sourceHeight, int32_t x, int32_t y, int32_t width,
                                    int32_t height);
// A 32-bit bitmap of part of the drawing area, or null when nothing is left of it.
std::unique_ptr<TBitmap> GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height);
std::unique_ptr<TBitmap> GrabWholeScreen();
// The BGR colour of a pixel of the drawing area; 0 outside it on every side
// (never the edge pixel a grab moved inside would give).
uint32_t ScreenPixel(int32_t x, int32_t y);

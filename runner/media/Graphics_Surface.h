// Drawing surfaces: off-screen render targets in the texture table that
// drawing can be sent into, that draw like sprites, read back into bitmaps and
// copy into each other. Ids are slots of one table, the lowest free slot
// reused. A reset of the device frees them all.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/Graphics_Bitmap32.h"

struct RSurface {
  int32_t texture = -1;  // its render-target texture, -1 once freed
  int32_t width = 0;     // the size asked for (the texture may be larger)
  int32_t height = 0;
  bool exists = false;
};

// A new surface, cleared to transparent black; -1 when the size is 0 or less,
// beyond the device's largest texture, or there is no device.
int32_t CreateSurface(int32_t width, int32_t height);
bool SurfaceExists(int32_t id);
// Frees a surface (the back buffer becomes the target again when it was the
// target); nothing for a bad id.
void FreeSurface(int32_t id);
void FreeAllSurfaces();
// The device is gone with its textures: every surface is dropped without
// calling it.
void ForgetSurfaceTable();

// The value, or -1 for an id that does not exist.
int32_t SurfaceWidth(int32_t id);
int32_t SurfaceHeight(int32_t id);
int32_t SurfaceTexture(int32_t id);
// The surface drawing goes into, or -1 for the back buffer.
int32_t SurfaceTarget();
int32_t SurfaceCount();

// Sends drawing into the surface, with its size as viewport and a 2D
// projection of it; the viewport and projection in force before are restored
// by ResetSurfaceTarget. Surfaces have no depth buffer: the back buffer keeps
// its own meanwhile.
bool SetSurfaceTarget(int32_t id);
bool ResetSurfaceTarget();

// Drawing a surface as a picture; nothing for a bad id. Angles in degrees,
// colours BGR.
void DrawSurface(int32_t id, double x, double y);
void DrawSurfaceExt(int32_t id, double x, double y, double xscale, double yscale, double angle,
                    uint32_t color, double alpha);
void DrawSurfaceStretched(int32_t id, double x, double y, double width, double height,
                          uint32_t color, double alpha);
void DrawSurfacePart(int32_t id, double left, double top, double width, double height, double x,
                     double y, double xscale, double yscale, uint32_t color, double alpha);
void DrawSurfaceGeneral(int32_t id, double left, double top, double width, double height, double x,
                        double y, double xscale, double yscale, double angle, uint32_t colorTopLeft,
                        uint32_t colorTopRight, uint32_t colorBottomRight, uint32_t colorBottomLeft,
                        double alpha);
void DrawSurfaceTiled(int32_t id, bool tileHorizontally, bool tileVertically, double x, double y,
                      double xscale, double yscale, double regionLeft, double regionTop,
                      double regionWidth, double regionHeight, uint32_t color, double alpha);

// A 32-bit bitmap of part of a surface (the position moved inside it, the size
// cut at its edges), or null when nothing is left of it.
std::unique_ptr<TBitmap> GrabSurface(int32_t id, int32_t x, int32_t y, int32_t width,
                                     int32_t height);
std::unique_ptr<TBitmap> GrabWholeSurface(int32_t id);
// The BGR colour of a pixel of a surface; 0 outside it or for a bad id.
uint32_t SurfacePixel(int32_t id, int32_t x, int32_t y);

// Copies a rectangle of the source into the destination at (x, y), clipped to
// both; a copy within one surface reads the rectangle as it was.
void CopySurfacePart(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t xs,
                     int32_t ys, int32_t ws, int32_t hs);
void CopySurface(int32_t destination, int32_t x, int32_t y, int32_t source);

// The texture table: every drawn picture lives in one device texture named by a
// plain id (-1 none; freed ids are reused, lowest first), made from images or
// alpha maps with a one-texel edge copy, and drawn as quads in five ways.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Graphics_Bitmap32.h"
#include "platform/Platform_Device.h"

struct RTexture {
  platform::TextureHandle texture = 0;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  bool exists = false;
};

// The 2D vertex: position, diffuse ARGB, texture coordinates (24 bytes).
struct TVertex2D {
  float x, y, z;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(TVertex2D) == 24);

int32_t NewTexture(int32_t width, int32_t height, bool renderTarget);
bool FillTexture(int32_t id, const uint32_t* pixels);
void ClearTextureTable();
// The device is gone with its textures: every entry is dropped without calling it.
void ForgetTextureTable();
bool TextureExists(int32_t id);
int32_t TextureFromBitmap(const CBitmap32* image);
int32_t TextureFromAlphaMap(int32_t width, int32_t height, const unsigned char* alpha);
void FreeTexture(int32_t id);
double TextureWidthFraction(int32_t id);
double TextureHeightFraction(int32_t id);
void PreloadTexture(int32_t id);
void SetTexturePriority(int32_t id, int32_t priority);
void SetDrawTexture(int32_t id);
// The device texture behind an id (0 for a bad id).
platform::TextureHandle TextureSurface(int32_t id);
const RTexture* TextureEntry(int32_t id);
int32_t TextureCount();

void DrawTexture(int32_t id, double x, double y);
void DrawTextureExt(int32_t id, uint32_t color, double xorigin, double yorigin, double x, double y,
                    double xscale, double yscale, double angle, double alpha);
// Of what DrawTextureExt draws, only the pixels `keep` of the image (inclusive,
// within the image), in the same place: a quad no larger than the picture's
// visible part.
void DrawTextureExtWithin(int32_t id, uint32_t color, double xorigin, double yorigin, double x,
                          double y, double xscale, double yscale, double angle, double alpha,
                          const TRect32& keep);
void DrawTexturePart(int32_t id, uint32_t color, double left, double top, double width,
                     double height, double x, double y, double xscale, double yscale, double angle,
                     double alpha);
void DrawTextureGeneral(int32_t id, uint32_t colorTopLeft, uint32_t colorTopRight, double left,
                        double top, double width, double height, double x, double y, double xscale,
                        double yscale, double angle, uint32_t colorBottomRight,
                        uint32_t colorBottomLeft, double alpha);
// Tiles on the grid through the rounded (x, y) over the region, in each
// direction asked. A region beyond what the target shows (ShownArea) is cut
// to it, widened by a tile's reach so that every tile that shows is drawn:
// a vast region costs what the screen holds.
void DrawTextureTiled(int32_t id, bool tileHorizontally, bool tileVertically, double xorigin,
                      double yorigin, double x, double y, double xscale, double yscale,
                      double regionLeft, double regionTop, double regionWidth, double regionHeight,
                      uint32_t color, double alpha);

// Our own implementation of the few D3DX functions the graphics layer uses:
// left-handed row-vector matrices (32-bit floats) and texture size checks,
// creation and loading on the device.
#pragma once

#include <cstdint>

#include "platform/Platform_Device.h"

using TMatrix = platform::Matrix;

struct TVector3 {
  float x = 0, y = 0, z = 0;
};

TMatrix D3DXMatrixIdentity();
TMatrix D3DXMatrixScaling(float sx, float sy, float sz);
TMatrix D3DXMatrixTranslation(float x, float y, float z);
TMatrix D3DXMatrixRotationX(float angle);
TMatrix D3DXMatrixRotationY(float angle);
TMatrix D3DXMatrixRotationZ(float angle);
TMatrix D3DXMatrixRotationAxis(const TVector3& axis, float angle);
TMatrix D3DXMatrixMultiply(const TMatrix& a, const TMatrix& b);
TMatrix D3DXMatrixLookAtLH(const TVector3& eye, const TVector3& at, const TVector3& up);
TMatrix D3DXMatrixPerspectiveFovLH(float fovy, float aspect, float zn, float zf);
TMatrix D3DXMatrixPerspectiveLH(float w, float h, float zn, float zf);
TMatrix D3DXMatrixOrthoLH(float w, float h, float zn, float zf);
// Transforms a point (w = 1) by a row-vector matrix, with the perspective divide.
TVector3 D3DXVec3TransformCoord(const TVector3& v, const TMatrix& m);

// The size the device accepts for a texture: each side raised to a power of two.
// False when a side is not positive or beyond the device's largest texture.
bool D3DXCheckTextureRequirements(const platform::Device& device, int32_t& width, int32_t& height);
platform::TextureHandle D3DXCreateTexture(platform::Device& device, int32_t width, int32_t height,
                                          bool renderTarget);
// Loads width x height texels (pitch in texels) into the top-left of a texture.
bool D3DXLoadSurfaceFromMemory(platform::Device& device, platform::TextureHandle texture,
                               const uint32_t* texels, int32_t width, int32_t height,
                               int32_t pitch);

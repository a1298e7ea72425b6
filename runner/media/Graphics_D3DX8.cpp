// Matrix maths and texture helpers in the D3DX conventions (left-handed, row vectors).
#include "media/Graphics_D3DX8.h"

#include <cmath>

namespace {

// Builds 4x4 matrices and prepares textures for the device. The matrices are flat arrays of 16
// floats read row by row, and a point is a row multiplied from the left, so a translation sits in
// elements 12 to 14 and the axes of a view matrix sit in columns. The small vector helpers feed
// the axis rotation and the look-at matrix. For textures, the size check comes first because it
// rewrites the sides to what creation should be given; loading then copies texels into the
// texture's corner.
TVector3 Sub(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVector3 Cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged, which avoids a division by zero.
TVector3 Normalize(const TVector3& v) {
  const float len = std::sqrt(Dot(v, v));
  if (len == 0) return v;
  return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

TMatrix D3DXMatrixIdentity() { return platform::IdentityMatrix(); }

TMatrix D3DXMatrixScaling(float sx, float sy, float sz) {
  TMatrix m = D3DXMatrixIdentity();
  m[0] = sx;
  m[5] = sy;
  m[10] = sz;
  return m;
}

TMatrix D3DXMatrixTranslation(float x, float y, float z) {
  TMatrix m = D3DXMatrixIdentity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// Row vectors put the sine above the diagonal: a quarter turn takes (0, 1, 0) to (0, 0, 1).
TMatrix D3DXMatrixRotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  TMatrix m = D3DXMatrixIdentity();
  m[5] = c;
  m[6] = s;
  m[9] = -s;
  m[10] = c;
  return m;
}

// The signs are mirrored against the X and Z rotations: a quarter turn takes (0, 0, 1) to (1, 0,
// 0).
TMatrix D3DXMatrixRotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  TMatrix m = D3DXMatrixIdentity();
  m[0] = c;
  m[2] = -s;
  m[8] = s;
  m[10] = c;
  return m;
}

TMatrix D3DXMatrixRotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  TMatrix m = D3DXMatrixIdentity();
  m[0] = c;
  m[1] = s;
  m[4] = -s;
  m[5] = c;
  return m;
}

// The axis is scaled to length 1 first; any other length would make the matrix scale as well as
// turn.
TMatrix D3DXMatrixRotationAxis(const TVector3& axis, float angle) {
  const TVector3 v = Normalize(axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  TMatrix m = D3DXMatrixIdentity();
  m[0] = t * v.x * v.x + c;
  m[1] = t * v.x * v.y + s * v.z;
  m[2] = t * v.x * v.z - s * v.y;
  m[4] = t * v.x * v.y - s * v.z;
  m[5] = t * v.y * v.y + c;
  m[6] = t * v.y * v.z + s * v.x;
  m[8] = t * v.x * v.z + s * v.y;
  m[9] = t * v.y * v.z - s * v.x;
  m[10] = t * v.z * v.z + c;
  return m;
}

// With row vectors the product applies a first and then b.
TMatrix D3DXMatrixMultiply(const TMatrix& a, const TMatrix& b) {
  return platform::MultiplyMatrices(a, b);
}

TMatrix D3DXMatrixLookAtLH(const TVector3& eye, const TVector3& at, const TVector3& up) {
  // Points are measured along three axes at right angles: z towards the target, x to the right, y
  // up. y needs no scaling because z and x already have length 1. The last row moves the eye to
  // the origin.
  const TVector3 z = Normalize(Sub(at, eye));
  const TVector3 x = Normalize(Cross(up, z));
  const TVector3 y = Cross(z, x);
  return TMatrix{x.x, y.x, z.x, 0, x.y,          y.y,          z.y,          0,
                 x.z, y.z, z.z, 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
}

TMatrix D3DXMatrixPerspectiveFovLH(float fovy, float aspect, float zn, float zf) {
  // The 1 in element 11 copies the view z into w, so the later divide shrinks distant points.
  // Depth runs from 0 at zn to 1 at zf: with 1 and 101, z = 101 gives (102.01 - 1.01) / 101 = 1.
  const float ys = 1 / std::tan(fovy / 2), xs = ys / aspect;
  return TMatrix{xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0};
}

// Here w and h are the size of the visible area at the near plane: x = w / 2 at z = zn becomes zn,
// and dividing by zn gives 1.
TMatrix D3DXMatrixPerspectiveLH(float w, float h, float zn, float zf) {
  return TMatrix{2 * zn / w,          0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0,
                 zn * zf / (zn - zf), 0};
}

TMatrix D3DXMatrixOrthoLH(float w, float h, float zn, float zf) {
  return TMatrix{2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1};
}

TVector3 D3DXVec3TransformCoord(const TVector3& v, const TMatrix& m) {
  const float x = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
  const float y = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
  const float z = v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14];
  const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
  // A point with w = 0 has no finite image, so its undivided coordinates are returned.
  if (w == 0) return {x, y, z};
  return {x / w, y / w, z / w};
}

bool D3DXCheckTextureRequirements(const platform::Device& device, int32_t& width, int32_t& height) {
  const int32_t max = device.MaxTextureSize();
  // A refusal here leaves both sides as they were; past this line they are overwritten.
  if (width <= 0 || height <= 0 || width > max || height > max) return false;
  auto pow2 = [](int32_t v) {
    // Doubles from 1 until v is reached: 100 becomes 128, while 128 stays 128.
    int32_t p = 1;
    while (p < v) p <<= 1;
    return p;
  };
  width = pow2(width);
  height = pow2(height);
  // Rounding up can pass the limit when that is not itself a power of two, so the sides are tested
  // again.
  return width <= max && height <= max;
}

platform::TextureHandle D3DXCreateTexture(platform::Device& device, int32_t width, int32_t height,
                                          bool renderTarget) {
  return device.CreateTexture(width, height, renderTarget);
}

bool D3DXLoadSurfaceFromMemory(platform::Device& device, platform::TextureHandle texture,
                               const uint32_t* texels, int32_t width, int32_t height,
                               int32_t pitch) {
  return device.UpdateTexture(texture, 0, 0, width, height, texels, pitch);
}

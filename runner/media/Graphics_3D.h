// 3D drawing on the device: the 3D mode switch (depth buffer, hidden-surface
// removal, perspective), the depth 2D drawing gets, cameras, the world
// transform with its set and add operations and a stack of saved transforms,
// lights by number, a primitive builder with normals and texture coordinates,
// and the shapes block, cylinder, cone, ellipsoid, wall and floor. Angles are
// in degrees; colours are BGR colour values.
#pragma once

#include <cstdint>

#include "platform/Platform_Device.h"

// Switching resets the device (which frees every drawing surface); when that
// fails "Failed to use 3D mode." is shown and the runner stays in 2D.
void Set3DMode(bool on);
bool Is3DMode();
// Clears the depth buffer to 1 (in 3D mode only).
void ClearZBuffer();
// The depth 2D drawing gets: z clamped to -16000 .. 16000 in 3D mode, else 0.
void SetDrawDepth(double z);

// Cameras; nothing without a device.
void SetProjectionLookAt(double xfrom, double yfrom, double zfrom, double xto, double yto,
                         double zto, double xup, double yup, double zup);
void SetProjectionExt(double xfrom, double yfrom, double zfrom, double xto, double yto, double zto,
                      double xup, double yup, double zup, double angle, double aspect, double znear,
                      double zfar);
// A room area seen straight on, turned by angle: orthographically (y down), or
// in perspective from a distance of its width.
void SetProjectionOrtho(double x, double y, double width, double height, double angle);
void SetProjectionPerspective(double x, double y, double width, double height, double angle);

// The world transform. Set operations replace it; add operations apply the new
// matrix after it. Rotations turn by -angle, as the game's y axis points down.
void SetTransformIdentity();
void SetTransformTranslation(double x, double y, double z);
void SetTransformScaling(double x, double y, double z);
void SetTransformRotationX(double angle);
void SetTransformRotationY(double angle);
void SetTransformRotationZ(double angle);
void SetTransformRotationAxis(double x, double y, double z, double angle);
void AddTransformTranslation(double x, double y, double z);
void AddTransformScaling(double x, double y, double z);
void AddTransformRotationX(double angle);
void AddTransformRotationY(double angle);
void AddTransformRotationZ(double angle);
void AddTransformRotationAxis(double x, double y, double z, double angle);

// The stack of 1001 saved world transforms.
constexpr int32_t kTransformStackSize = 1001;
void ClearTransformStack();
bool TransformStackEmpty();
bool PushTransform();
bool PopTransform();
bool ApplyTopTransform();
bool DiscardTransform();

// Lights by the game's numbers; a number below 0 is ignored.
void DefineDirectionalLight(int32_t n, uint32_t color, double dx, double dy, double dz);
void DefinePointLight(int32_t n, uint32_t color, double x, double y, double z, double range);
void EnableLight(int32_t n, bool on);

// The 3D vertex: position, normal, diffuse ARGB, texture coordinates (36 bytes).
struct TVertex3D {
  float x, y, z;
  float nx, ny, nz;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(TVertex3D) == 36);

// The builder keeps up to 1001 vertices; kinds are those of the 2D builder.
constexpr int32_t kBuilder3DSize = 1001;
void BeginPrimitive3D(int32_t kind, int32_t texture);
void AddVertex3D(double x, double y, double z);
void AddVertex3DColor(double x, double y, double z, uint32_t color, double alpha);
void AddVertex3DTexture(double x, double y, double z, double u, double v);
void AddVertex3DTextureColor(double x, double y, double z, double u, double v, uint32_t color,
                             double alpha);
void AddVertex3DNormal(double x, double y, double z, double nx, double ny, double nz);
void AddVertex3DNormalColor(double x, double y, double z, double nx, double ny, double nz,
                            uint32_t color, double alpha);
void AddVertex3DNormalTexture(double x, double y, double z, double nx, double ny, double nz,
                              double u, double v);
void AddVertex3DNormalTextureColor(double x, double y, double z, double nx, double ny, double nz,
                                   double u, double v, uint32_t color, double alpha);
// Draws what was added (the vertices stay: ending again draws them again), with
// texture addressing as the stored repeat flag says.
void EndPrimitive3D();
int32_t Primitive3DVertexCount();

// Shapes in the drawing colour, textured with repeat on for their own draw;
// the repeats count texture copies along each direction.
void DrawBlock(int32_t texture, double x1, double y1, double z1, double x2, double y2, double z2,
               double hrepeat, double vrepeat);
void DrawCylinder(int32_t texture, bool closed, int32_t steps, double x1, double y1, double z1,
                  double x2, double y2, double z2, double hrepeat, double vrepeat);
void DrawCone(int32_t texture, bool closed, int32_t steps, double x1, double y1, double z1,
              double x2, double y2, double z2, double hrepeat, double vrepeat);
void DrawEllipsoid(int32_t texture, int32_t steps, double x1, double y1, double z1, double x2,
                   double y2, double z2, double hrepeat, double vrepeat);
void DrawWall(int32_t texture, double x1, double y1, double z1, double x2, double y2, double z2,
              double hrepeat, double vrepeat);
void DrawFloor(int32_t texture, double x1, double y1, double z1, double x2, double y2, double z2,
               double hrepeat, double vrepeat);

// Back to the state at start: 2D mode, depth 0, an empty stack and builder.
// The device is left alone.
void Reset3DDrawing();

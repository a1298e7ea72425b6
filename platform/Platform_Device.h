// The drawing device: the operations the graphics layer issues, shaped after the
// fixed-function device it was written for (render and texture-stage states,
// transforms, viewport, clears, primitives drawn from user memory, textures,
// render targets, read-back, present). Implemented on OpenGL (Platform_GLDevice)
// and by a recording device for tests (below).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform_Lights.h"

namespace platform {

// Render states; values are the fixed-function numbers (blend factors 1..13,
// cull 1 none / 2 clockwise / 3 counter-clockwise, shade 1 flat / 2 Gouraud,
// compare functions 1 never .. 8 always, fog modes 0 none / 3 linear).
enum class RenderState : uint8_t {
  ZEnable,
  ZWriteEnable,
  ZFunc,
  AlphaTestEnable,
  AlphaRef,
  AlphaFunc,
  AlphaBlendEnable,
  SrcBlend,
  DestBlend,
  CullMode,
  Lighting,
  ShadeMode,
  FogEnable,
  FogColor,
  FogStart,  // float bits
  FogEnd,    // float bits
  FogTableMode,
  FogVertexMode,
  RangeFogEnable,
  Count
};

// Stage-0 states: colour and alpha operations (1 disable, 2 select argument 1,
// 3 select argument 2, 4 modulate) and arguments (0 diffuse, 1 current, 2 texture),
// filters (1 point, 2 linear), addressing (1 wrap, 3 clamp).
enum class StageState : uint8_t {
  ColorOp,
  ColorArg1,
  ColorArg2,
  AlphaOp,
  AlphaArg1,
  AlphaArg2,
  MagFilter,
  MinFilter,
  AddressU,
  AddressV,
  Count
};

enum class TransformKind : uint8_t { World, View, Projection };

enum class PrimitiveType : uint8_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6
};

// Vertex formats: position + diffuse (16 bytes), + one texture coordinate pair
// (24 bytes), position + normal + diffuse + texture (36 bytes).
constexpr uint32_t kFvfXyzDiffuse = 0x42;
constexpr uint32_t kFvfXyzDiffuseTex1 = 0x142;
constexpr uint32_t kFvfXyzNormalDiffuseTex1 = 0x152;

// Row-vector 4 x 4 matrix, rows first (m[row * 4 + column]).
using Matrix = std::array<float, 16>;
Matrix IdentityMatrix();
// a x b: with row vectors, a's transform first, then b's.
Matrix MultiplyMatrices(const Matrix& a, const Matrix& b);

struct Viewport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float minZ = 0;
  float maxZ = 1;
  bool operator==(const Viewport&) const = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// A texture of the device; 0 is none (and the back buffer as a render target).
using TextureHandle = uint32_t;

class Device {
 public:
  virtual ~Device() = default;

  // (Re)makes the back buffer at this size, with a depth buffer or not, and clears
  // it to black. Textures survive; render-target contents need not.
  virtual bool Reset(int32_t backWidth, int32_t backHeight, bool depthBuffer) = 0;
  virtual int32_t BackBufferWidth() const = 0;
  virtual int32_t BackBufferHeight() const = 0;
  virtual int32_t MaxTextureSize() const = 0;
  virtual bool SupportsTableFog() const = 0;

  virtual void BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual void SetRenderState(RenderState state, uint32_t value) = 0;
  virtual void SetStageState(StageState state, uint32_t value) = 0;
  virtual void SetTransform(TransformKind kind, const Matrix& m) = 0;
  virtual Matrix GetTransform(TransformKind kind) const = 0;
  virtual void SetViewport(const Viewport& viewport) = 0;
  virtual Viewport GetViewport() const = 0;
  // Clears the target and/or depth inside the viewport only.
  virtual void Clear(bool target, bool zbuffer, uint32_t argb, float z) = 0;
  virtual void DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride, uint32_t fvf) = 0;
  // Lights are kept by number, any number; at most 8 are on at a time (enabling
  // a ninth does nothing). Enabling a number never set gives it a white light
  // shining along +z. Lighting takes the material from the vertex colour, with
  // no ambient or specular part.
  virtual void SetLight(uint32_t index, const Light& light) = 0;
  virtual void LightEnable(uint32_t index, bool on) = 0;

  // Textures hold 0xAARRGGBB texels, cleared to 0 when made.
  virtual TextureHandle CreateTexture(int32_t width, int32_t height, bool renderTarget) = 0;
  virtual void FreeTexture(TextureHandle texture) = 0;
  // Writes width x height texels at (x, y); pitch in texels.
  virtual bool UpdateTexture(TextureHandle texture, int32_t x, int32_t y, int32_t width,
                             int32_t height, const uint32_t* texels, int32_t pitch) = 0;
  virtual void SetTexture(TextureHandle texture) = 0;
  // Draws into a render-target texture, or into the back buffer for 0 (the
  // viewport becomes the whole target).
  virtual bool SetRenderTarget(TextureHandle texture) = 0;
  virtual TextureHandle RenderTarget() const = 0;
  // Copies a rectangle between render targets (0: the back buffer); a copy onto
  // an overlapping part of the same target reads the rectangle as it was.
  virtual bool CopyRect(TextureHandle source, const Rect& from, TextureHandle target, int32_t x,
                        int32_t y) = 0;
  // Reads a rectangle of a render target (0: the back buffer) as 0xAARRGGBB, rows
  // top first. The back buffer's alpha reads as 255.
  virtual bool ReadPixels(TextureHandle source, const Rect& rect, uint32_t* out) = 0;

  // Shows the source rectangle of the back buffer in the destination rectangle of
  // the window (scaled when sizes differ). The rest of the window keeps what it
  // showed before.
  virtual bool Present(const Rect& source, const Rect& destination) = 0;
  // Paints a rectangle of the window's kept image (the strips around the region).
  virtual void FillWindowRect(int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t argb) = 0;

  // Reads a rectangle of the window's kept image (what the window shows), rows top
  // first; false when there is none.
  virtual bool ReadWindowImage(const Rect& rect, uint32_t* out) = 0;

  // Draw calls sent to the backend so far (after batching).
  virtual uint64_t BackendDrawCalls() const = 0;
};

// A device that keeps its state and records each call, for tests of what the
// graphics layer asks without a GPU. Textures are kept in memory, copies move
// their texels and reads return them; the back buffer reads as opaque black.
class RecordingDevice : public Device {
 public:
  struct Vertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;  // 0 for formats without normals
    uint32_t color = 0;
    float u = 0, v = 0;
  };
  struct Call {
    std::string name;
    std::vector<double> args;
    std::vector<Vertex> vertices;  // DrawPrimitiveUP
  };

  std::vector<Call> calls;
  uint32_t renderStates[size_t(RenderState::Count)] = {};
  uint32_t stageStates[size_t(StageState::Count)] = {};
  Matrix transforms[3];
  LightTable lights;
  TextureHandle texture = 0;
  int32_t maxTextureSize = 4096;
  bool tableFog = true;
  bool presentResult = true;
  bool resetResult = true;

  RecordingDevice();
  std::vector<const Call*> Calls(const std::string& name) const;
  void ClearLog() { calls.clear(); }

  bool Reset(int32_t backWidth, int32_t backHeight, bool depthBuffer) override;
  int32_t BackBufferWidth() const override { return backWidth_; }
  int32_t BackBufferHeight() const override { return backHeight_; }
  int32_t MaxTextureSize() const override { return maxTextureSize; }
  bool SupportsTableFog() const override { return tableFog; }
  void BeginScene() override;
  void EndScene() override;
  void SetRenderState(RenderState state, uint32_t value) override;
  void SetStageState(StageState state, uint32_t value) override;
  void SetTransform(TransformKind kind, const Matrix& m) override;
  Matrix GetTransform(TransformKind kind) const override { return transforms[size_t(kind)]; }
  void SetViewport(const Viewport& viewport) override;
  Viewport GetViewport() const override { return viewport_; }
  void Clear(bool target, bool zbuffer, uint32_t argb, float z) override;
  void DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                       uint32_t stride, uint32_t fvf) override;
  void SetLight(uint32_t index, const Light& light) override;
  void LightEnable(uint32_t index, bool on) override;
  TextureHandle CreateTexture(int32_t width, int32_t height, bool renderTarget) override;
  void FreeTexture(TextureHandle texture) override;
  bool UpdateTexture(TextureHandle texture, int32_t x, int32_t y, int32_t width, int32_t height,
                     const uint32_t* texels, int32_t pitch) override;
  void SetTexture(TextureHandle texture) override;
  bool SetRenderTarget(TextureHandle texture) override;
  TextureHandle RenderTarget() const override { return target_; }
  bool CopyRect(TextureHandle source, const Rect& from, TextureHandle target, int32_t x,
                int32_t y) override;
  bool ReadPixels(TextureHandle source, const Rect& rect, uint32_t* out) override;
  bool Present(const Rect& source, const Rect& destination) override;
  void FillWindowRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb) override;
  bool ReadWindowImage(const Rect&, uint32_t*) override { return false; }
  uint64_t BackendDrawCalls() const override { return draws_; }

  // The texels of a texture (empty for an unknown handle).
  struct TextureData {
    int32_t width = 0, height = 0;
    bool renderTarget = false;
    std::vector<uint32_t> texels;
  };
  const TextureData* Texture(TextureHandle handle) const;
  size_t LiveTextures() const;

 private:
  void Log(std::string name, std::vector<double> args);
  int32_t backWidth_ = 0, backHeight_ = 0;
  Viewport viewport_;
  TextureHandle target_ = 0;
  uint64_t draws_ = 0;
  TextureHandle nextHandle_ = 1;
  std::vector<std::pair<TextureHandle, std::unique_ptr<TextureData>>> textures_;
};

}  // namespace platform

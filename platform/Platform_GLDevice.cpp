// The OpenGL device.
//
// Conventions that make GL behave like the fixed-function device the callers
// expect:
// - clip control upper-left with depth 0..1: rows of every render target run top
//   first and depth matches the projection matrices given;
// - every projection gets a half-pixel post-translation, so pixel centres sit at
//   integer coordinates;
// - clears are scissored to the viewport;
// - blending uses one factor pair for colour and alpha;
// - lighting, the stage-0 combine, the alpha test and fog are done by one GLSL
//   program in variants (Platform_GLProgram); when no texture is bound the stage
//   passes the diffuse colour through;
// - lights live in a table by the caller's numbers, of which at most 8 are on;
// - lines also light their last pixel;
// - a present that would show the window what it shows already (its source is
//   all one colour, as the last present showed it, and nothing painted or
//   damaged the window since) copies and swaps nothing.
#include "platform/Platform_GLDevice.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_GLHeaders.h"
#include "platform/Platform_GLProgram.h"
#include "platform/Platform_Memory.h"
#include "platform/Platform_WindowFrame.h"

namespace platform {
namespace {

// One vertex of a batch, whatever format it came in.
struct BatchVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t color;
  float u, v;
};

enum class BatchKind : uint8_t { None, Points, Lines, Triangles };

// Vertices merged into one draw at most (a few draws per frame of 10,000 quads).
constexpr size_t kBatchVertices = 16384;

GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case 1:
      return GL_ZERO;
    case 2:
      return GL_ONE;
    case 3:
      return GL_SRC_COLOR;
    case 4:
      return GL_ONE_MINUS_SRC_COLOR;
    case 5:
      return GL_SRC_ALPHA;
    case 6:
      return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
      return GL_DST_ALPHA;
    case 8:
      return GL_ONE_MINUS_DST_ALPHA;
    case 9:
      return GL_DST_COLOR;
    case 10:
      return GL_ONE_MINUS_DST_COLOR;
    case 11:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_NONE;
  }
}

bool ValidBlend(uint32_t v) { return v >= 1 && v <= 13; }

GLenum CompareFunc(uint32_t v) {
  static const GLenum kFuncs[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return v <= 8 ? kFuncs[v] : GL_ALWAYS;
}

// Channels of an ARGB value as 0..1 floats, red first.
void Channels(uint32_t argb, float out[3]) {
  out[0] = float((argb >> 16) & 0xFF) / 255;
  out[1] = float((argb >> 8) & 0xFF) / 255;
  out[2] = float(argb & 0xFF) / 255;
}

struct GLTexture {
  GLuint id = 0;
  GLuint fbo = 0;
  int32_t width = 0, height = 0;
  bool renderTarget = false;
};

static_assert(gl::kMaxLights == kMaxEnabledLights);

// The inverse of a matrix's upper 3 x 3, rows first; zero when it is singular.
std::array<float, 9> Inverse3(const Matrix& m) {
  const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9],
              i = m[10];
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  std::array<float, 9> r{};
  if (det == 0 || !std::isfinite(det)) return r;
  const float k = 1 / det;
  r = {A * k, -(b * i - c * h) * k, (b * f - c * e) * k,
       B * k, (a * i - c * g) * k,  -(a * f - c * d) * k,
       C * k, -(a * h - b * g) * k, (a * e - b * d) * k};
  return r;
}

// Whether a projection has no perspective divide (its last column is 0, 0, 0, 1).
bool Affine(const Matrix& p) { return p[3] == 0 && p[7] == 0 && p[11] == 0 && p[15] == 1; }

class GLDevice final : public Device {
 public:
  GLDevice(SDL_Window* window, SDL_GLContext context)
      : window_(window), windowId_(SDL_GetWindowID(window)), context_(context) {
    SDL_AddEventWatch(&GLDevice::WatchWindow, this);
  }
  ~GLDevice() override {
    SDL_DelEventWatch(&GLDevice::WatchWindow, this);
    SDL_GL_MakeCurrent(window_, context_);
    for (auto& [h, t] : textures_) DeleteTexture(t);
    DeleteBuffers();
    if (windowFbo_) glDeleteFramebuffers(1, &windowFbo_);
    if (windowColor_) glDeleteTextures(1, &windowColor_);
    if (sampler_) glDeleteSamplers(1, &sampler_);
    if (copyCorners_) glDeleteVertexArrays(1, &copyCorners_);
    if (copyCornerBuffer_) glDeleteBuffers(1, &copyCornerBuffer_);
    glUseProgram(0);
    if (copyProgram_) glDeleteProgram(copyProgram_);
    for (auto& [key, program] : programs_) glDeleteProgram(program.id);
    SDL_GL_DeleteContext(context_);
  }

  bool Init(int32_t w, int32_t h, bool depth) {
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture_);
    fillsTextures_ = SDL_GL_ExtensionSupported("GL_ARB_clear_texture") == SDL_TRUE;
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_DITHER);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGenSamplers(1, &sampler_);
    glBindSampler(0, sampler_);
    glActiveTexture(GL_TEXTURE0);
    glEnableVertexAttribArray(gl::kPosition);
    glEnableVertexAttribArray(gl::kColor);
    batch_.reserve(65536);
    indices_.reserve(98304);
    // The fixed-function device's defaults.
    rs_[size_t(RenderState::ZFunc)] = 4;
    rs_[size_t(RenderState::ZWriteEnable)] = 1;
    rs_[size_t(RenderState::AlphaFunc)] = 8;
    rs_[size_t(RenderState::SrcBlend)] = 2;
    rs_[size_t(RenderState::DestBlend)] = 1;
    rs_[size_t(RenderState::CullMode)] = 3;
    rs_[size_t(RenderState::ShadeMode)] = 2;
    rs_[size_t(RenderState::Lighting)] = 1;
    rs_[size_t(RenderState::FogEnd)] = FloatBits(1.0f);
    ss_[size_t(StageState::ColorOp)] = 4;
    ss_[size_t(StageState::ColorArg1)] = 2;
    ss_[size_t(StageState::ColorArg2)] = 1;
    ss_[size_t(StageState::AlphaOp)] = 2;
    ss_[size_t(StageState::AlphaArg1)] = 2;
    ss_[size_t(StageState::AlphaArg2)] = 1;
    ss_[size_t(StageState::MagFilter)] = 1;
    ss_[size_t(StageState::MinFilter)] = 1;
    ss_[size_t(StageState::AddressU)] = 1;
    ss_[size_t(StageState::AddressV)] = 1;
    for (Matrix& m : transforms_) m = IdentityMatrix();
    for (size_t i = 0; i < size_t(RenderState::Count); ++i) ApplyRenderState(RenderState(i));
    for (size_t i = 0; i < size_t(StageState::Count); ++i) ApplyStageState(StageState(i));
    // The program every state starts with must build, or this is no device.
    if (CurrentProgram() == nullptr) return false;
    return Reset(w, h, depth);
  }

  // A device made ahead, taken for use with a back buffer of this size.
  bool TakeOver(int32_t w, int32_t h, bool depth) {
    Own();
    return Reset(w, h, depth);
  }

  bool Reset(int32_t w, int32_t h, bool depth) override {
    Flush();
    if (w <= 0 || h <= 0) return false;
    DeleteBuffers();
    MakeColorTarget(GL_RGB8, w, h, backFbo_, backColor_);
    if (depth) {
      glGenRenderbuffers(1, &backDepth_);
      glBindRenderbuffer(GL_RENDERBUFFER, backDepth_);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, backDepth_);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    backWidth_ = w;
    backHeight_ = h;
    hasDepth_ = depth;
    target_ = 0;
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
    glDepthMask(rs_[size_t(RenderState::ZWriteEnable)] ? GL_TRUE : GL_FALSE);
    backSolid_ = SolidArea{Rect{0, 0, w, h}, 0};
    SetViewport(Viewport{0, 0, w, h, 0, 1});
    ApplyViewport();
    return true;
  }

  int32_t BackBufferWidth() const override { return backWidth_; }
  int32_t BackBufferHeight() const override { return backHeight_; }
  int32_t MaxTextureSize() const override { return maxTexture_; }
  bool SupportsTableFog() const override { return true; }
  void BeginScene() override {}
  void EndScene() override { Flush(); }

  void SetRenderState(RenderState state, uint32_t value) override {
    const size_t i = size_t(state);
    if (i >= size_t(RenderState::Count) || rs_[i] == value) return;
    Flush();
    rs_[i] = value;
    ApplyRenderState(state);
  }

  void SetStageState(StageState state, uint32_t value) override {
    const size_t i = size_t(state);
    if (i >= size_t(StageState::Count) || ss_[i] == value) return;
    Flush();
    ss_[i] = value;
    ApplyStageState(state);
  }

  void SetTransform(TransformKind kind, const Matrix& m) override {
    Matrix& slot = transforms_[size_t(kind)];
    if (slot == m) return;
    Flush();
    slot = m;
    matricesDirty_ = true;
    if (kind == TransformKind::View) lightsDirty_ = true;
  }
  Matrix GetTransform(TransformKind kind) const override { return transforms_[size_t(kind)]; }

  void SetViewport(const Viewport& viewport) override {
    if (viewport == viewport_) return;
    Flush();
    viewport_ = viewport;
    viewportDirty_ = true;
    matricesDirty_ = true;  // the half-pixel shift depends on the viewport size
  }
  Viewport GetViewport() const override { return viewport_; }

  void Clear(bool target, bool zbuffer, uint32_t argb, float z) override {
    Flush();
    if (viewportDirty_) ApplyViewport();
    GLbitfield bits = 0;
    if (target) bits |= GL_COLOR_BUFFER_BIT;
    if (zbuffer && TargetHasDepth()) bits |= GL_DEPTH_BUFFER_BIT;
    if (bits == 0) return;
    const Rect area{viewport_.x, viewport_.y, viewport_.x + viewport_.width,
                    viewport_.y + viewport_.height};
    if (target && target_ == 0) {
      const Rect cleared{std::max(area.left, 0), std::max(area.top, 0),
                         std::min(area.right, backWidth_), std::min(area.bottom, backHeight_)};
      // A clear in the colour of a one-colour area inside it keeps that area.
      const uint32_t rgb = argb & 0xFFFFFF;
      if (!(backSolid_ && backSolid_->rgb == rgb && Contains(backSolid_->rect, cleared)))
        backSolid_ = SolidArea{cleared, rgb};
    }
    if (target && FillTargetArea(area, argb)) bits &= ~GLbitfield(GL_COLOR_BUFFER_BIT);
    if (bits == 0) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    float rgb[3];
    Channels(argb, rgb);
    glClearColor(rgb[0], rgb[1], rgb[2], float(argb >> 24) / 255);
    glClearDepth(z);
    glDepthMask(GL_TRUE);
    glClear(bits);
    glDepthMask(rs_[size_t(RenderState::ZWriteEnable)] ? GL_TRUE : GL_FALSE);
    glDisable(GL_SCISSOR_TEST);
  }

  void DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices, uint32_t stride,
                       uint32_t fvf) override {
    if (count == 0 || vertices == nullptr) return;
    BatchKind kind = BatchKind::Triangles;
    if (type == PrimitiveType::PointList) kind = BatchKind::Points;
    if (type == PrimitiveType::LineList || type == PrimitiveType::LineStrip)
      kind = BatchKind::Lines;
    if (requestedTexture_ != texture_) {
      Flush();
      texture_ = requestedTexture_;
      textureDirty_ = true;
    }
    // Batches are capped so the buffers behind one draw stay bounded. The
    // first full one of a frame goes to the driver at once, so a software
    // rasteriser starts on it while the rest is gathered. The rest goes as one
    // pass: a pass ends only when its busiest tile is done, and the later draws
    // of a frame (often crowded into a few tiles) keep more threads busy together.
    if (batch_.size() >= kBatchVertices) {
      Flush();
      if (!sentEarly_) glFlush();
      sentEarly_ = true;
    }
    if (kind != batchKind_ || fvf != batchFvf_) Flush();
    batchKind_ = kind;
    batchFvf_ = fvf;
    const auto* base = static_cast<const unsigned char*>(vertices);
    auto at = [&](uint32_t i) { return Decode(base + size_t(i) * stride, fvf); };
    // Vertices go in once; indices say how they join, so a quad costs four
    // vertices, not six.
    const uint32_t first = uint32_t(batch_.size());
    auto append = [&](uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) batch_.push_back(at(i));
    };
    switch (type) {
      case PrimitiveType::PointList:
        append(count);
        for (uint32_t i = 0; i < count; ++i) indices_.push_back(first + i);
        break;
      case PrimitiveType::LineList:
        append(count * 2);
        for (uint32_t i = 0; i < count; ++i) AddLine(first + 2 * i, first + 2 * i + 1);
        break;
      case PrimitiveType::LineStrip:
        append(count + 1);
        for (uint32_t i = 0; i < count; ++i) AddLine(first + i, first + i + 1);
        break;
      case PrimitiveType::TriangleList:
        append(count * 3);
        for (uint32_t i = 0; i < count * 3; ++i) indices_.push_back(first + i);
        break;
      case PrimitiveType::TriangleStrip:
        append(count + 2);
        // Odd triangles keep their first vertex first (it sets flat colour) and
        // their winding.
        for (uint32_t i = 0; i < count; ++i) {
          indices_.push_back(first + i);
          indices_.push_back(first + (i % 2 == 0 ? i + 1 : i + 2));
          indices_.push_back(first + (i % 2 == 0 ? i + 2 : i + 1));
        }
        break;
      case PrimitiveType::TriangleFan:
        append(count + 2);
        // Triangle i of a fan takes its flat colour from vertex i + 1.
        for (uint32_t i = 0; i < count; ++i) {
          indices_.push_back(first + i + 1);
          indices_.push_back(first + i + 2);
          indices_.push_back(first);
        }
        break;
    }
  }

  void SetLight(uint32_t index, const Light& light) override {
    if (lights_.IsEnabled(index)) {
      Flush();
      lightsDirty_ = true;
    }
    lights_.Set(index, light);
  }

  void LightEnable(uint32_t index, bool on) override {
    if (!lights_.EnableChanges(index, on)) return;
    Flush();
    lights_.Enable(index, on);
    lightsDirty_ = true;
  }

  TextureHandle CreateTexture(int32_t w, int32_t h, bool renderTarget) override {
    if (w <= 0 || h <= 0 || w > maxTexture_ || h > maxTexture_) return 0;
    Flush();
    GLTexture t;
    t.width = w;
    t.height = h;
    t.renderTarget = renderTarget;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    std::vector<uint32_t> zero(size_t(w) * size_t(h), 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, zero.data());
    if (renderTarget) {
      glGenFramebuffers(1, &t.fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.id, 0);
      BindTarget();
    }
    RebindTexture();
    const TextureHandle handle = nextHandle_++;
    textures_.emplace(handle, t);
    return handle;
  }

  void FreeTexture(TextureHandle handle) override {
    auto it = textures_.find(handle);
    if (it == textures_.end()) return;
    Flush();
    if (target_ == handle) SetRenderTarget(0);
    if (texture_ == handle) texture_ = 0, textureDirty_ = true;
    if (requestedTexture_ == handle) requestedTexture_ = 0;
    DeleteTexture(it->second);
    textures_.erase(it);
  }

  bool UpdateTexture(TextureHandle handle, int32_t x, int32_t y, int32_t w, int32_t h,
                     const uint32_t* texels, int32_t pitch) override {
    auto it = textures_.find(handle);
    if (it == textures_.end() || texels == nullptr) return false;
    const GLTexture& t = it->second;
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > t.width || y + h > t.height || pitch < w)
      return false;
    if (w == 0 || h == 0) return true;
    Flush();
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    RebindTexture();
    return true;
  }

  // The texture takes effect with the next draw, so setting one and putting
  // the old one back in between draws (as each builder primitive does) keeps
  // the batch.
  void SetTexture(TextureHandle handle) override {
    if (handle == requestedTexture_) return;
    if (handle != 0 && textures_.find(handle) == textures_.end()) handle = 0;
    requestedTexture_ = handle;
  }

  bool SetRenderTarget(TextureHandle handle) override {
    if (handle != 0) {
      auto it = textures_.find(handle);
      if (it == textures_.end() || !it->second.renderTarget) return false;
    }
    Flush();
    target_ = handle;
    BindTarget();
    int32_t w = backWidth_, h = backHeight_;
    if (handle != 0) w = textures_[handle].width, h = textures_[handle].height;
    SetViewport(Viewport{0, 0, w, h, 0, 1});
    return true;
  }
  TextureHandle RenderTarget() const override { return target_; }

  bool CopyRect(TextureHandle source, const Rect& from, TextureHandle target, int32_t x,
                int32_t y) override {
    Flush();
    GLuint srcFbo = 0, dstFbo = 0;
    if (!FboOf(source, srcFbo) || !FboOf(target, dstFbo)) return false;
    const int32_t w = from.Width(), h = from.Height();
    if (w <= 0 || h <= 0) return true;
    if (target == 0) backSolid_.reset();
    const bool overlaps = source == target && x < from.right && from.left < x + w &&
                          y < from.bottom && from.top < y + h;
    if (overlaps) {
      // A blit onto an overlapping part of its own target is undefined: go
      // through a copy of the rectangle.
      const GLuint scratch = ScratchTarget(w, h);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, srcFbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch);
      glBlitFramebuffer(from.left, from.top, from.right, from.bottom, 0, 0, w, h,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, scratch);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dstFbo);
      glBlitFramebuffer(0, 0, w, h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, srcFbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dstFbo);
      glBlitFramebuffer(from.left, from.top, from.right, from.bottom, x, y, x + w, y + h,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    BindTarget();
    return true;
  }

  bool ReadPixels(TextureHandle source, const Rect& rect, uint32_t* out) override {
    Flush();
    GLuint fbo = 0;
    if (!FboOf(source, fbo) || out == nullptr) return false;
    if (rect.Width() <= 0 || rect.Height() <= 0) return true;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(rect.left, rect.top, rect.Width(), rect.Height(), GL_BGRA, GL_UNSIGNED_BYTE, out);
    BindTarget();
    return true;
  }

  bool Present(const Rect& s, const Rect& d) override {
    Flush();
    sentEarly_ = false;
    if (ShowsAlready(s, d)) return true;
    shownSolid_.reset();
    windowDamaged_.store(false, std::memory_order_relaxed);
    if (!EnsureWindowImage()) return false;
    const bool any = s.Width() > 0 && s.Height() > 0 && d.Width() > 0 && d.Height() > 0;
    const bool scaled = s.Width() != d.Width() || s.Height() != d.Height();
    // A scaled copy filters across the source's edges: it shows one colour
    // only when all of the back buffer is that colour.
    const Rect whole{0, 0, backWidth_, backHeight_};
    if (any && SolidSource(scaled ? whole : s) && Contains(whole, s)) {
      // A source of one colour (the frames shown before the first room
      // draws, an empty room) is shown by filling in that colour: the same
      // pixels, without the shader a scaled copy needs compiled on its first use.
      ClearWindowArea(d.left, d.top, d.Width(), d.Height(), 0xFF000000 | backSolid_->rgb);
    } else if (any) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, windowFbo_);
      glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                        GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
      windowPlain_ = false;
    }
    ShowWindowImage();
    NoteOwnFrame(windowId_);
    // Only a present that showed one colour through all of d can be skipped
    // next time: a scaled one of a one-colour part filtered in its surroundings.
    if (SolidSource(scaled ? whole : s))
      shownSolid_ = ShownSolid{s, d, backSolid_->rgb, windowWidth_, windowHeight_};
    BindTarget();
    return true;
  }

  void FillWindowRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) override {
    Flush();
    if (w <= 0 || h <= 0 || !EnsureWindowImage()) return;
    shownSolid_.reset();
    ClearWindowArea(x, y, w, h, argb);
    BindTarget();
  }

  bool ReadWindowImage(const Rect& rect, uint32_t* out) override {
    Flush();
    if (windowFbo_ == 0 || out == nullptr) return false;
    if (rect.Width() <= 0 || rect.Height() <= 0) return true;
    // Bound for drawing too: Mesa's software driver can read a framebuffer
    // bound only for reading before a clear made into it has been done.
    glBindFramebuffer(GL_FRAMEBUFFER, windowFbo_);
    glReadPixels(rect.left, rect.top, rect.Width(), rect.Height(), GL_BGRA, GL_UNSIGNED_BYTE, out);
    BindTarget();
    return true;
  }

  uint64_t BackendDrawCalls() const override { return drawCalls_; }

 private:
  static uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  static float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }

  static BatchVertex Decode(const unsigned char* p, uint32_t fvf) {
    BatchVertex v{};
    std::memcpy(&v.x, p, 12);
    size_t at = 12;
    if (fvf == kFvfXyzNormalDiffuseTex1) {
      std::memcpy(&v.nx, p + 12, 12);
      at = 24;
    }
    std::memcpy(&v.color, p + at, 4);
    if (fvf != kFvfXyzDiffuse) std::memcpy(&v.u, p + at + 4, 8);
    return v;
  }

  // A framebuffer of one colour texture, left bound. A texture, not a
  // renderbuffer, so that a part of it can be filled without a draw (see
  // FillTexture); the next draw binds its own texture again.
  void MakeColorTarget(GLenum format, int32_t w, int32_t h, GLuint& fbo, GLuint& color) {
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    textureDirty_ = true;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  }

  // Fills the part of a colour texture of w x h texels within the area with
  // an opaque or translucent colour, as a scissored clear of its framebuffer
  // would, but without one: a driver that draws a scissored clear as a
  // rectangle (Mesa's software pipeline) compiles a program for that on its
  // first use, where filling texels needs none. False when the driver cannot.
  bool FillTexture(GLuint texture, int32_t w, int32_t h, const Rect& area, uint32_t argb) {
    if (!fillsTextures_) return false;
    const int32_t left = std::max(area.left, 0), top = std::max(area.top, 0);
    const int32_t right = std::min(area.right, w), bottom = std::min(area.bottom, h);
    if (left >= right || top >= bottom) return true;
    // In memory the colour's bytes are blue, green, red, alpha.
    glClearTexSubImage(texture, 0, left, top, 0, right - left, bottom - top, 1, GL_BGRA,
                       GL_UNSIGNED_BYTE, &argb);
    return true;
  }

  // The same on the current render target.
  bool FillTargetArea(const Rect& area, uint32_t argb) {
    if (target_ == 0) return FillTexture(backColor_, backWidth_, backHeight_, area, argb);
    auto it = textures_.find(target_);
    if (it == textures_.end()) return false;
    return FillTexture(it->second.id, it->second.width, it->second.height, area, argb);
  }

  // A segment, and its end point once more as a point: lines light their last pixel.
  void AddLine(uint32_t a, uint32_t b) {
    indices_.push_back(a);
    indices_.push_back(b);
    lineEnds_.push_back(b);
  }

  // Surfaces have no depth buffer; the back buffer keeps its own while they
  // are drawn into.
  bool TargetHasDepth() const { return target_ == 0 && hasDepth_; }

  bool FboOf(TextureHandle handle, GLuint& fbo) {
    if (handle == 0) {
      fbo = backFbo_;
      return backFbo_ != 0;
    }
    auto it = textures_.find(handle);
    if (it == textures_.end() || !it->second.renderTarget) return false;
    fbo = it->second.fbo;
    return true;
  }

  void BindTarget() {
    GLuint fbo = backFbo_;
    if (target_ != 0) FboOf(target_, fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    viewportDirty_ = true;
  }

  void RebindTexture() {
    auto it = textures_.find(texture_);
    glBindTexture(GL_TEXTURE_2D, it != textures_.end() ? it->second.id : 0);
  }

  void DeleteTexture(GLTexture& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.id) glDeleteTextures(1, &t.id);
    t = GLTexture{};
  }

  void DeleteBuffers() {
    if (backFbo_) glDeleteFramebuffers(1, &backFbo_);
    if (backColor_) glDeleteTextures(1, &backColor_);
    if (backDepth_) glDeleteRenderbuffers(1, &backDepth_);
    backFbo_ = backColor_ = backDepth_ = 0;
    if (scratchFbo_) glDeleteFramebuffers(1, &scratchFbo_);
    if (scratchColor_) glDeleteTextures(1, &scratchColor_);
    scratchFbo_ = scratchColor_ = 0;
    scratchWidth_ = scratchHeight_ = 0;
  }

  // The framebuffer copies within one target go through, at least w x h; it
  // only grows.
  GLuint ScratchTarget(int32_t w, int32_t h) {
    if (w > scratchWidth_ || h > scratchHeight_) {
      if (scratchFbo_) glDeleteFramebuffers(1, &scratchFbo_);
      if (scratchColor_) glDeleteTextures(1, &scratchColor_);
      scratchWidth_ = std::max(w, scratchWidth_);
      scratchHeight_ = std::max(h, scratchHeight_);
      MakeColorTarget(GL_RGBA8, scratchWidth_, scratchHeight_, scratchFbo_, scratchColor_);
    }
    return scratchFbo_;
  }

  // Whether the rectangle of the back buffer is all one colour, that of the
  // last clear, nothing having gone into the back buffer since.
  bool SolidSource(const Rect& s) const { return backSolid_ && Contains(backSolid_->rect, s); }
  static bool Contains(const Rect& outer, const Rect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  }

  // Whether the window shows what presenting the back buffer through these
  // rectangles would show: the source is the one colour the last present
  // showed through them, at the window's size, and since then the window was
  // not painted, remade or damaged, nor did another GL user present into it.
  bool ShowsAlready(const Rect& s, const Rect& d) {
    if (!SolidSource(s) || !shownSolid_ || windowDamaged_.load(std::memory_order_relaxed))
      return false;
    const ShownSolid& shown = *shownSolid_;
    if (backSolid_->rgb != shown.rgb || !(s == shown.source) || !(d == shown.destination))
      return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w == shown.width && h == shown.height && !ForeignFrameShown(windowId_);
  }

  // Notes the window events after which the window may show something other
  // than the last present: it was shown, exposed, moved, resized, minimised
  // and so on. SDL calls this as it queues each event.
  static int WatchWindow(void* data, SDL_Event* e) {
    auto* self = static_cast<GLDevice*>(data);
    if (e->type != SDL_WINDOWEVENT || e->window.windowID != self->windowId_) return 0;
    switch (e->window.event) {
      case SDL_WINDOWEVENT_ENTER:
      case SDL_WINDOWEVENT_LEAVE:
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST:
      case SDL_WINDOWEVENT_TAKE_FOCUS:
      case SDL_WINDOWEVENT_HIT_TEST:
      case SDL_WINDOWEVENT_CLOSE:
        break;
      default:
        self->windowDamaged_.store(true, std::memory_order_relaxed);
    }
    return 0;
  }

  bool EnsureWindowImage() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return false;
    if (windowFbo_ != 0 && w == windowWidth_ && h == windowHeight_) return true;
    shownSolid_.reset();
    GLuint fbo = 0, color = 0;
    MakeColorTarget(GL_RGB8, w, h, fbo, color);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (windowFbo_ == 0) {
      windowPlain_ = true;
      windowPlainColor_ = 0xFF000000;
    } else {
      // Keep what the window showed where the sizes overlap.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, windowFbo_);
      const int cw = std::min(w, windowWidth_), ch = std::min(h, windowHeight_);
      glBlitFramebuffer(0, 0, cw, ch, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      // One colour stays one colour where the old image covers the new or is black.
      if (windowPlain_ && !(cw == w && ch == h)) {
        windowPlain_ = windowPlainColor_ == 0xFF000000;
      }
      glDeleteFramebuffers(1, &windowFbo_);
      glDeleteTextures(1, &windowColor_);
    }
    windowFbo_ = fbo;
    windowColor_ = color;
    windowWidth_ = w;
    windowHeight_ = h;
    BindTarget();
    return true;
  }

  // Fills a rectangle of the kept window image with an opaque colour.
  void ClearWindowArea(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) {
    const uint32_t color = 0xFF000000 | argb;
    const bool whole = x <= 0 && y <= 0 && x + w >= windowWidth_ && y + h >= windowHeight_;
    windowPlain_ = whole || (windowPlain_ && color == windowPlainColor_);
    windowPlainColor_ = color;
    if (FillTexture(windowColor_, windowWidth_, windowHeight_, Rect{x, y, x + w, y + h}, color))
      return;
    glBindFramebuffer(GL_FRAMEBUFFER, windowFbo_);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    SetClearColor(color);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }

  // Shows the kept image in the window's framebuffer by drawing it with the
  // copy program, not by a flipped framebuffer copy: Mesa's software
  // pipeline does that copy as a draw of its own, whose code it generates
  // anew in every process, where the code of this program's draw comes from
  // its shader cache after the first run. False when the program cannot be
  // made; the framebuffer copy does then.
  bool DrawWindowImage() {
    if (copyProgram_ == 0 && !copyRefused_) MakeWindowCopy();
    if (copyProgram_ == 0) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth_, windowHeight_);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(copyProgram_);
    glBindTexture(GL_TEXTURE_2D, windowColor_);
    glBindSampler(0, 0);
    glBindVertexArray(copyCorners_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glBindSampler(0, sampler_);
    // The device's own state again: its program, texture and viewport at the
    // next draw, the capabilities the copy turned off now.
    program_ = nullptr;
    textureDirty_ = true;
    viewportDirty_ = true;
    ApplyRenderState(RenderState::ZEnable);
    ApplyRenderState(RenderState::AlphaBlendEnable);
    ApplyRenderState(RenderState::CullMode);
    return true;
  }

  // The copy program and the corners of the window in a vertex array of
  // their own, so the device's arrays (client memory, vertex array 0) stay
  // as they are.
  void MakeWindowCopy() {
    copyProgram_ = gl::BuildWindowCopyProgram();
    if (copyProgram_ == 0) {
      copyRefused_ = true;
      return;
    }
    static constexpr float kCorners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &copyCorners_);
    glBindVertexArray(copyCorners_);
    glGenBuffers(1, &copyCornerBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, copyCornerBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof kCorners, kCorners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  static void SetClearColor(uint32_t argb) {
    glClearColor(float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255,
                 float(argb & 0xFF) / 255, 1);
  }

  // The window's framebuffer runs bottom row first; the kept image top row first.
  // A kept image of one colour is shown by clearing the window to it: the
  // same pixels, without the flipped copy's shader (compiled at its first use,
  // for each kind of picture it reads).
  void ShowWindowImage() {
    if (windowPlain_) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      SetClearColor(windowPlainColor_);
      glClear(GL_COLOR_BUFFER_BIT);
    } else if (!DrawWindowImage()) {
      // Bound for drawing first, so that a clear made into it is done before
      // it is read (see ReadWindowImage).
      glBindFramebuffer(GL_FRAMEBUFFER, windowFbo_);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, windowWidth_, windowHeight_, 0, windowHeight_, windowWidth_, 0,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    SDL_GL_SwapWindow(window_);
  }

  // States GL keeps itself are set at once; those the program does are read
  // when the next draw picks its variant and uniforms.
  void ApplyRenderState(RenderState state) {
    const uint32_t v = rs_[size_t(state)];
    auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    switch (state) {
      case RenderState::ZEnable:
        enable(GL_DEPTH_TEST, v != 0);
        break;
      case RenderState::ZWriteEnable:
        glDepthMask(v ? GL_TRUE : GL_FALSE);
        break;
      case RenderState::ZFunc:
        glDepthFunc(CompareFunc(v));
        break;
      case RenderState::AlphaRef:
        ++alphaVersion_;
        break;
      case RenderState::AlphaBlendEnable:
        enable(GL_BLEND, v != 0);
        break;
      case RenderState::SrcBlend:
      case RenderState::DestBlend:
        ApplyBlend();
        break;
      case RenderState::CullMode:
        enable(GL_CULL_FACE, v == 2 || v == 3);
        // With rows top first GL's winding reads as on screen: cull mode 3 removes
        // counter-clockwise triangles, 2 clockwise ones.
        glFrontFace(v == 2 ? GL_CCW : GL_CW);
        break;
      case RenderState::FogColor:
      case RenderState::FogStart:
      case RenderState::FogEnd:
        ++fogVersion_;
        break;
      default:
        break;
    }
  }

  void ApplyBlend() {
    const uint32_t s = rs_[size_t(RenderState::SrcBlend)];
    const uint32_t d = rs_[size_t(RenderState::DestBlend)];
    GLenum gs = BlendFactor(s), gd = BlendFactor(d);
    // 12 and 13 set both factors from the source alpha.
    if (s == 12) gs = GL_SRC_ALPHA, gd = GL_ONE_MINUS_SRC_ALPHA;
    if (s == 13) gs = GL_ONE_MINUS_SRC_ALPHA, gd = GL_SRC_ALPHA;
    if (!ValidBlend(s) || !ValidBlend(d)) return;
    glBlendFunc(gs, gd);
  }

  void ApplyStageState(StageState state) {
    const uint32_t v = ss_[size_t(state)];
    switch (state) {
      case StageState::MagFilter:
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, v == 1 ? GL_NEAREST : GL_LINEAR);
        break;
      case StageState::MinFilter:
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, v == 1 ? GL_NEAREST : GL_LINEAR);
        break;
      case StageState::AddressU:
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, v == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        break;
      case StageState::AddressV:
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, v == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        break;
      default:
        break;  // the combine is the program's
    }
  }

  // The variant the current states ask for.
  gl::ProgramKey Key() const {
    gl::ProgramKey k;
    k.lighting = rs_[size_t(RenderState::Lighting)] != 0;
    if (k.lighting) k.lights = uint8_t(lights_.EnabledCount());
    if (rs_[size_t(RenderState::FogEnable)] != 0)
      k.fog = Affine(transforms_[size_t(TransformKind::Projection)]) ? gl::FogDepth::Device
                                                                     : gl::FogDepth::Eye;
    if (rs_[size_t(RenderState::AlphaTestEnable)] != 0) {
      const uint32_t f = rs_[size_t(RenderState::AlphaFunc)];
      k.alphaFunc = uint8_t(f == 0 ? 1 : std::min<uint32_t>(f, 8));
    }
    k.flat = rs_[size_t(RenderState::ShadeMode)] == 1;
    // The matrices the program takes are computed before it is picked.
    k.affine = Affine(projection_) && Affine(worldView_);
    k.textured = texture_ != 0;
    if (k.textured) {
      auto op = [](uint32_t v) { return uint8_t(v >= 1 && v <= 4 ? v : 4); };
      auto arg = [](uint32_t v) { return uint8_t((v & 0xF) == 2 ? 2 : 0); };
      k.colorOp = op(ss_[size_t(StageState::ColorOp)]);
      k.colorArg1 = arg(ss_[size_t(StageState::ColorArg1)]);
      k.colorArg2 = arg(ss_[size_t(StageState::ColorArg2)]);
      k.alphaOp = op(ss_[size_t(StageState::AlphaOp)]);
      k.alphaArg1 = arg(ss_[size_t(StageState::AlphaArg1)]);
      k.alphaArg2 = arg(ss_[size_t(StageState::AlphaArg2)]);
    }
    return k;
  }

  gl::Program* CurrentProgram() {
    const gl::ProgramKey key = Key();
    const uint32_t packed = key.Packed();
    if (program_ != nullptr && packed == programKey_) return program_;
    auto it = programs_.find(packed);
    if (it == programs_.end()) {
      gl::Program p;
      if (!gl::BuildProgram(key, p)) return nullptr;
      it = programs_.emplace(packed, p).first;
    }
    program_ = &it->second;
    programKey_ = packed;
    glUseProgram(program_->id);
    return program_;
  }

  void ApplyViewport() {
    glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    glDepthRange(viewport_.minZ, viewport_.maxZ);
    viewportDirty_ = false;
  }

  // The matrices the program takes: world x view, the projection with the
  // half-pixel shift, and the inverse transpose of world x view for normals.
  void ComputeMatrices() {
    // Row-vector matrices read column-major are GL's column-vector ones.
    Matrix proj = transforms_[size_t(TransformKind::Projection)];
    // Half a pixel right and down after projection: clip x += w_clip / width,
    // clip y -= w_clip / height (rows run top first). Untextured draws go down a
    // rasteriser step short of half a pixel, so a centre on a top edge is inside
    // and one on a bottom edge outside, as with pixel centres at integers; textured
    // draws keep the exact half pixel so texel centres meet pixel centres (their
    // edges lie between pixel centres, where the tie never arises).
    projectionTextured_ = texture_ != 0;
    if (viewport_.width > 0 && viewport_.height > 0) {
      const float tx = 1.0f / float(viewport_.width);
      const float down = projectionTextured_ ? 1.0f : 1.0f - 2.0f / 256;
      const float ty = -down / float(viewport_.height);
      for (int r = 0; r < 4; ++r) {
        proj[r * 4 + 0] += proj[r * 4 + 3] * tx;
        proj[r * 4 + 1] += proj[r * 4 + 3] * ty;
      }
    }
    projection_ = proj;
    worldView_ = MultiplyMatrices(transforms_[size_t(TransformKind::World)],
                                  transforms_[size_t(TransformKind::View)]);
    normalMatrix_ = Inverse3(worldView_);
    matricesDirty_ = false;
    ++matrixVersion_;
  }

  // The enabled lights in number order, in eye space: lights are given in
  // world space and placed by the view alone.
  void ComputeLights() {
    const Matrix& v = transforms_[size_t(TransformKind::View)];
    int n = 0;
    for (const Light* light : lights_.EnabledLights()) {
      const Light& l = *light;
      float* color = &lightColor_[size_t(n) * 3];
      color[0] = l.diffuse[0], color[1] = l.diffuse[1], color[2] = l.diffuse[2];
      float* pos = &lightPosition_[size_t(n) * 4];
      float* range = &lightRange_[size_t(n) * 4];
      if (l.type == 3) {
        // Towards the light: against its direction, normalised.
        float d[3] = {-l.direction[0], -l.direction[1], -l.direction[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len > 0) d[0] /= len, d[1] /= len, d[2] /= len;
        for (int c = 0; c < 3; ++c) pos[c] = d[0] * v[0 + c] + d[1] * v[4 + c] + d[2] * v[8 + c];
        pos[3] = 0;
        range[0] = 0, range[1] = 1, range[2] = 0, range[3] = 0;
      } else {
        const float* p = l.position;
        for (int c = 0; c < 3; ++c)
          pos[c] = p[0] * v[0 + c] + p[1] * v[4 + c] + p[2] * v[8 + c] + v[12 + c];
        pos[3] = 1;
        range[0] = l.range, range[1] = l.attenuation0, range[2] = l.attenuation1,
        range[3] = l.attenuation2;
      }
      ++n;
    }
    lightsDirty_ = false;
    ++lightVersion_;
  }

  void SendUniforms(gl::Program& p) {
    if (p.matrices != matrixVersion_) {
      glUniformMatrix4fv(p.worldView, 1, GL_FALSE, worldView_.data());
      glUniformMatrix4fv(p.projection, 1, GL_FALSE, projection_.data());
      if (p.normalMatrix >= 0) glUniformMatrix3fv(p.normalMatrix, 1, GL_TRUE, normalMatrix_.data());
      p.matrices = matrixVersion_;
    }
    if (p.lights != lightVersion_ && p.lightColor >= 0) {
      const GLsizei n = lights_.EnabledCount();
      glUniform3fv(p.lightColor, n, lightColor_.data());
      glUniform4fv(p.lightPosition, n, lightPosition_.data());
      glUniform4fv(p.lightRange, n, lightRange_.data());
      p.lights = lightVersion_;
    }
    if (p.fog != fogVersion_ && p.fogColor >= 0) {
      float c[3];
      Channels(rs_[size_t(RenderState::FogColor)], c);
      glUniform3fv(p.fogColor, 1, c);
      glUniform2f(p.fogRange, BitsFloat(rs_[size_t(RenderState::FogStart)]),
                  BitsFloat(rs_[size_t(RenderState::FogEnd)]));
      p.fog = fogVersion_;
    }
    if (p.alpha != alphaVersion_ && p.alphaRef >= 0) {
      glUniform1f(p.alphaRef, float(rs_[size_t(RenderState::AlphaRef)] & 0xFF));
      p.alpha = alphaVersion_;
    }
  }

  // Readies GL for a draw; false when no program can be made for the states.
  bool Prepare() {
    if (viewportDirty_) ApplyViewport();
    if (projectionTextured_ != (texture_ != 0)) matricesDirty_ = true;
    if (matricesDirty_) ComputeMatrices();
    if (lightsDirty_) ComputeLights();
    if (textureDirty_) {
      auto it = textures_.find(texture_);
      glBindTexture(GL_TEXTURE_2D, it != textures_.end() ? it->second.id : 0);
      textureDirty_ = false;
    }
    gl::Program* p = CurrentProgram();
    if (p == nullptr) return false;
    SendUniforms(*p);
    return true;
  }

  void Flush() {
    Own();
    if (indices_.empty() || !Prepare()) {
      batch_.clear();
      indices_.clear();
      lineEnds_.clear();
      batchKind_ = BatchKind::None;
      return;
    }
    const GLsizei stride = sizeof(BatchVertex);
    glVertexAttribPointer(gl::kPosition, 3, GL_FLOAT, GL_FALSE, stride, &batch_[0].x);
    glVertexAttribPointer(gl::kColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, &batch_[0].color);
    // Arrays a format does not carry stay off: less for the vertex stage to fetch.
    if (batchFvf_ == kFvfXyzNormalDiffuseTex1) {
      glEnableVertexAttribArray(gl::kNormal);
      glVertexAttribPointer(gl::kNormal, 3, GL_FLOAT, GL_FALSE, stride, &batch_[0].nx);
    } else {
      glDisableVertexAttribArray(gl::kNormal);
      glVertexAttrib3f(gl::kNormal, 0, 0, 0);
    }
    if (batchFvf_ != kFvfXyzDiffuse) {
      glEnableVertexAttribArray(gl::kTexCoord);
      glVertexAttribPointer(gl::kTexCoord, 2, GL_FLOAT, GL_FALSE, stride, &batch_[0].u);
    } else {
      glDisableVertexAttribArray(gl::kTexCoord);
      glVertexAttrib2f(gl::kTexCoord, 0, 0);
    }
    const GLenum mode = batchKind_ == BatchKind::Points  ? GL_POINTS
                        : batchKind_ == BatchKind::Lines ? GL_LINES
                                                         : GL_TRIANGLES;
    const GLuint last = GLuint(batch_.size() - 1);
    if (target_ == 0) backSolid_.reset();
    glDrawRangeElements(mode, 0, last, GLsizei(indices_.size()), GL_UNSIGNED_INT, indices_.data());
    ++drawCalls_;
    if (!lineEnds_.empty()) {
      glDrawRangeElements(GL_POINTS, 0, last, GLsizei(lineEnds_.size()), GL_UNSIGNED_INT,
                          lineEnds_.data());
      ++drawCalls_;
    }
    batch_.clear();
    indices_.clear();
    lineEnds_.clear();
    batchKind_ = BatchKind::None;
  }

  // Every GL call of the device goes through Flush first, which makes the device's context
  // current again when another one took this thread's place (a library such as kelvo_core
  // renders into the same window with contexts of its own). SDL keeps the record of the
  // current context, so the check is one read while nothing changed.
  void Own() {
    if (SDL_GL_GetCurrentContext() != context_) MakeOwnCurrent();
  }
  void MakeOwnCurrent() {
    // A window's surface is current to one thread at a time: while another thread renders
    // into it (a library's worker) the switch is refused, and tried again for a while.
    for (int tries = 0; tries < 1000; ++tries) {
      if (SDL_GL_MakeCurrent(window_, context_) == 0) return;
      SDL_Delay(1);
    }
  }

  SDL_Window* window_;
  uint32_t windowId_;
  SDL_GLContext context_;
  GLint maxTexture_ = 0;
  GLuint sampler_ = 0;
  // Whether parts of textures can be filled with a colour (ARB_clear_texture).
  bool fillsTextures_ = false;
  // What shows the window image (see DrawWindowImage); refused: the driver
  // would not build the program.
  GLuint copyProgram_ = 0, copyCorners_ = 0, copyCornerBuffer_ = 0;
  bool copyRefused_ = false;
  GLuint backFbo_ = 0, backColor_ = 0, backDepth_ = 0;
  int32_t backWidth_ = 0, backHeight_ = 0;
  bool hasDepth_ = false;
  GLuint windowFbo_ = 0, windowColor_ = 0;
  // Only clears of the whole window image (or of the colour it has) have
  // reached it since it was made: it holds the one colour (opaque) of the last.
  bool windowPlain_ = false;
  uint32_t windowPlainColor_ = 0;
  GLuint scratchFbo_ = 0, scratchColor_ = 0;
  int32_t scratchWidth_ = 0, scratchHeight_ = 0;
  int32_t windowWidth_ = 0, windowHeight_ = 0;
  // The part of the back buffer the last clear made one colour (RGB), while
  // nothing else went into the back buffer since.
  struct SolidArea {
    Rect rect;
    uint32_t rgb;
  };
  std::optional<SolidArea> backSolid_;
  // What the last present showed when its source was one colour: through
  // which rectangles, which colour, at which window size; none when it showed
  // anything else or the window image was painted or remade since.
  struct ShownSolid {
    Rect source, destination;
    uint32_t rgb;
    int32_t width, height;
  };
  std::optional<ShownSolid> shownSolid_;
  // Set by a window event after which the window may show something else than
  // the last present (see WatchWindow); cleared when presenting.
  std::atomic<bool> windowDamaged_{false};
  uint32_t rs_[size_t(RenderState::Count)] = {};
  uint32_t ss_[size_t(StageState::Count)] = {};
  Matrix transforms_[3];
  Viewport viewport_;
  LightTable lights_;
  bool projectionTextured_ = false;
  bool viewportDirty_ = true, matricesDirty_ = true, lightsDirty_ = true, textureDirty_ = true;
  // What the program's uniforms are made from, and their versions.
  Matrix worldView_{}, projection_{};
  std::array<float, 9> normalMatrix_{};
  std::array<float, 3 * gl::kMaxLights> lightColor_{};
  std::array<float, 4 * gl::kMaxLights> lightPosition_{}, lightRange_{};
  uint64_t matrixVersion_ = 1, lightVersion_ = 1, fogVersion_ = 1, alphaVersion_ = 1;
  std::unordered_map<uint32_t, gl::Program> programs_;
  gl::Program* program_ = nullptr;
  uint32_t programKey_ = 0;
  // The texture of the batch being gathered, and the one the next draw takes.
  TextureHandle texture_ = 0, requestedTexture_ = 0;
  TextureHandle target_ = 0, nextHandle_ = 1;
  std::unordered_map<TextureHandle, GLTexture> textures_;
  std::vector<BatchVertex> batch_;
  std::vector<uint32_t> indices_, lineEnds_;
  BatchKind batchKind_ = BatchKind::None;
  uint32_t batchFvf_ = 0;
  uint64_t drawCalls_ = 0;
  // A full batch went to the driver at once since the last present.
  bool sentEarly_ = false;
};

// The device made ahead for a window, until it is taken or the window goes.
struct PreparedDevice {
  SDL_Window* window = nullptr;
  std::unique_ptr<GLDevice> device;
};

// Never destroyed at exit, when the GL libraries may be gone already.
PreparedDevice& Prepared() {
  static PreparedDevice& prepared = *new PreparedDevice;
  return prepared;
}

std::unique_ptr<GLDevice> MakeGLDevice(SDL_Window* window, int32_t backWidth, int32_t backHeight,
                                       bool depthBuffer) {
  KeepLargeBuffersOnHeap();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return nullptr;
  KeepGraphicsLibraries();
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetSwapInterval(0);  // presents are paced by the refresh clock
  auto device = std::make_unique<GLDevice>(window, context);
  if (!device->Init(backWidth, backHeight, depthBuffer)) return nullptr;
  return device;
}

}  // namespace

std::unique_ptr<Device> CreateGLDevice(SDL_Window* window, int32_t backWidth, int32_t backHeight,
                                       bool depthBuffer) {
  if (window == nullptr) return nullptr;
  if (Prepared().window == window) {
    std::unique_ptr<GLDevice> device = std::move(Prepared().device);
    Prepared().window = nullptr;
    if (device->TakeOver(backWidth, backHeight, depthBuffer)) return device;
  }
  return MakeGLDevice(window, backWidth, backHeight, depthBuffer);
}

void PrepareGLDevice(SDL_Window* window) {
  if (window == nullptr) return;
  DiscardPreparedGLDevice(Prepared().window);
  std::unique_ptr<GLDevice> device = MakeGLDevice(window, 1, 1, false);
  if (device == nullptr) return;
  Prepared().window = window;
  Prepared().device = std::move(device);
}

void DiscardPreparedGLDevice(SDL_Window* window) {
  if (window == nullptr || Prepared().window != window) return;
  Prepared().device.reset();
  Prepared().window = nullptr;
}

}  // namespace platform

namespace platform {

std::unique_ptr<Device> CreateGLDeviceForWindow(uint32_t windowId, int32_t backWidth,
                                                int32_t backHeight, bool depthBuffer) {
  return CreateGLDevice(SDL_GetWindowFromID(windowId), backWidth, backHeight, depthBuffer);
}

void PrepareGLDeviceForWindow(uint32_t windowId) { PrepareGLDevice(SDL_GetWindowFromID(windowId)); }

}  // namespace platform

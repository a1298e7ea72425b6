// The recording device: state kept, calls logged, textures in memory.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Platform_Device.h"

namespace platform {

// Provides the matrix helpers and a device that draws nothing but remembers what it was asked.
// State setters store the value and append a Call, so a test can check either the final state or
// the sequence of requests. Textures live in a list keyed by handle, and updates, copies and reads
// work on their texels. Handles start at 1, so looking up 0, the back buffer, finds no texture,
// and the copy and read methods treat that case apart. Refused requests are mostly logged too;
// CreateTexture logs only those it accepts.
Matrix IdentityMatrix() {
  Matrix m{};
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

Matrix MultiplyMatrices(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      // Row i of a meets column j of b. A translation by 5 times a scale by 2 therefore moves the
      // origin to 10: a acts first, then b.
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  return r;
}

RecordingDevice::RecordingDevice() {
  for (Matrix& m : transforms) m = IdentityMatrix();
}

// The pointers lead into the calls vector. They are valid only until another call is logged or the
// log is cleared, so use them before driving the device further.
std::vector<const RecordingDevice::Call*> RecordingDevice::Calls(const std::string& name) const {
  std::vector<const Call*> out;
  for (const Call& c : calls)
    if (c.name == name) out.push_back(&c);
  return out;
}

// Arguments are stored as double, which holds each 32-bit integer exactly, so colours and handles
// can be compared without rounding. The vertex list stays empty; DrawPrimitiveUP builds its own
// entry to fill it.
void RecordingDevice::Log(std::string name, std::vector<double> args) {
  calls.push_back(Call{std::move(name), std::move(args), {}});
}

bool RecordingDevice::Reset(int32_t backWidth, int32_t backHeight, bool depthBuffer) {
  backWidth_ = backWidth;
  backHeight_ = backHeight;
  Log("Reset", {double(backWidth), double(backHeight), depthBuffer ? 1.0 : 0.0});
  // The outcome is whatever the test put in resetResult. The new size and the log entry are kept
  // even when that is false.
  return resetResult;
}

void RecordingDevice::BeginScene() { Log("BeginScene", {}); }
void RecordingDevice::EndScene() { Log("EndScene", {}); }

void RecordingDevice::SetRenderState(RenderState state, uint32_t value) {
  renderStates[size_t(state)] = value;
  Log("SetRenderState", {double(state), double(value)});
}

void RecordingDevice::SetStageState(StageState state, uint32_t value) {
  stageStates[size_t(state)] = value;
  Log("SetStageState", {double(state), double(value)});
}

void RecordingDevice::SetTransform(TransformKind kind, const Matrix& m) {
  transforms[size_t(kind)] = m;
  // Only the kind is logged; the matrix itself is found in transforms, which holds the latest one
  // for each kind.
  Log("SetTransform", {double(kind)});
}

void RecordingDevice::SetViewport(const Viewport& viewport) {
  viewport_ = viewport;
  Log("SetViewport",
      {double(viewport.x), double(viewport.y), double(viewport.width), double(viewport.height)});
}

void RecordingDevice::Clear(bool target, bool zbuffer, uint32_t argb, float z) {
  Log("Clear", {target ? 1.0 : 0.0, zbuffer ? 1.0 : 0.0, double(argb), double(z)});
}

// Turns the primitive count into a vertex count and unpacks that many vertices from the caller's
// memory, which must hold count times stride bytes. The values are copied, so the log stays valid
// after the caller reuses its buffer. The texture bound at this moment is logged as the last
// argument.
void RecordingDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                      const void* vertices, uint32_t stride, uint32_t fvf) {
  uint32_t count = 0;
  switch (type) {
    case PrimitiveType::PointList:
      count = primitiveCount;
      break;
    case PrimitiveType::LineList:
      count = primitiveCount * 2;
      break;
    case PrimitiveType::LineStrip:
      count = primitiveCount + 1;
      break;
    case PrimitiveType::TriangleList:
      count = primitiveCount * 3;
      break;
    // Strips and fans share this case: the first triangle takes three vertices and each further
    // one adds a single vertex, so 4 triangles need 6.
    default:
      count = primitiveCount + 2;
      break;
  }
  Call call{"DrawPrimitiveUP",
            {double(type), double(primitiveCount), double(stride), double(fvf), double(texture)},
            {}};
  const auto* bytes = static_cast<const unsigned char*>(vertices);
  const bool normals = fvf == kFvfXyzNormalDiffuseTex1;
  const bool tex = fvf != kFvfXyzDiffuse;
  for (uint32_t i = 0; i < count; ++i) {
    // The stride alone sets the distance between vertices; the format decides which fields are
    // read within each.
    const unsigned char* p = bytes + size_t(i) * stride;
    Vertex v;
    // Copies x, y and z in one go, which relies on the three floats lying side by side in Vertex.
    // memcpy also works when the source is not aligned.
    std::memcpy(&v.x, p, 12);
    if (normals) std::memcpy(&v.nx, p + 12, 12);
    // The colour follows the position, or the normal if there is one. In the 36-byte format it
    // sits at 24, with u at 28 and v at 32; in the 24-byte format they are at 12, 16 and 20.
    size_t at = normals ? 24 : 12;
    std::memcpy(&v.color, p + at, 4);
    if (tex) {
      std::memcpy(&v.u, p + at + 4, 4);
      std::memcpy(&v.v, p + at + 8, 4);
    }
    call.vertices.push_back(v);
  }
  calls.push_back(std::move(call));
  ++draws_;
}

void RecordingDevice::SetLight(uint32_t index, const Light& light) {
  lights.Set(index, light);
  Log("SetLight", {double(index), double(light.type)});
}

void RecordingDevice::LightEnable(uint32_t index, bool on) {
  lights.Enable(index, on);
  Log("LightEnable", {double(index), on ? 1.0 : 0.0});
}

TextureHandle RecordingDevice::CreateTexture(int32_t width, int32_t height, bool renderTarget) {
  // An empty or oversized request gives 0, the handle for no texture, and uses up no handle
  // number.
  if (width <= 0 || height <= 0 || width > maxTextureSize || height > maxTextureSize) return 0;
  auto data = std::make_unique<TextureData>();
  data->width = width;
  data->height = height;
  data->renderTarget = renderTarget;
  data->texels.assign(size_t(width) * size_t(height), 0);
  // Numbers are handed out in rising order and not taken back when a texture is freed, so an old
  // handle does not come to mean a newer texture.
  const TextureHandle handle = nextHandle_++;
  textures_.emplace_back(handle, std::move(data));
  Log("CreateTexture", {double(width), double(height), renderTarget ? 1.0 : 0.0});
  return handle;
}

void RecordingDevice::FreeTexture(TextureHandle handle) {
  Log("FreeTexture", {double(handle)});
  std::erase_if(textures_, [&](const auto& t) { return t.first == handle; });
  // Freeing the bound texture unbinds it, so later draws do not log a handle that is gone.
  if (texture == handle) texture = 0;
}

const RecordingDevice::TextureData* RecordingDevice::Texture(TextureHandle handle) const {
  for (const auto& t : textures_)
    if (t.first == handle) return t.second.get();
  return nullptr;
}

size_t RecordingDevice::LiveTextures() const { return textures_.size(); }

bool RecordingDevice::UpdateTexture(TextureHandle handle, int32_t x, int32_t y, int32_t width,
                                    int32_t height, const uint32_t* texels, int32_t pitch) {
  Log("UpdateTexture", {double(handle), double(x), double(y), double(width), double(height)});
  // Texture is a const lookup shared with the tests; the cast is needed because this method writes
  // to the texels it finds.
  auto* t = const_cast<TextureData*>(Texture(handle));
  // The whole rectangle must fit, as nothing is clipped. A pitch below the width is refused
  // because source rows would overlap.
  if (t == nullptr || x < 0 || y < 0 || width < 0 || height < 0 || x + width > t->width ||
      y + height > t->height || pitch < width)
    return false;
  for (int32_t r = 0; r < height; ++r)
    std::copy_n(texels + size_t(r) * size_t(pitch), size_t(width),
                &t->texels[size_t(y + r) * size_t(t->width) + size_t(x)]);
  return true;
}

void RecordingDevice::SetTexture(TextureHandle handle) {
  texture = handle;
  Log("SetTexture", {double(handle)});
}

bool RecordingDevice::SetRenderTarget(TextureHandle handle) {
  Log("SetRenderTarget", {double(handle)});
  // Handle 0 selects the back buffer and needs no entry in the list. A refused handle leaves the
  // previous target in place.
  if (handle != 0 && Texture(handle) == nullptr) return false;
  target_ = handle;
  return true;
}

bool RecordingDevice::CopyRect(TextureHandle source, const Rect& from, TextureHandle target,
                               int32_t x, int32_t y) {
  Log("CopyRect", {double(source), double(from.left), double(from.top), double(from.right),
                   double(from.bottom), double(target), double(x), double(y)});
  // Texels move between textures kept here; the back buffer holds none.
  const TextureData* src = Texture(source);
  auto* dst = const_cast<TextureData*>(Texture(target));
  if (src == nullptr || dst == nullptr) return true;
  const int32_t w = from.Width(), h = from.Height();
  // An empty or inverted rectangle copies nothing and counts as success; the size computed for the
  // buffer below relies on both sides being positive.
  if (w <= 0 || h <= 0) return true;
  if (from.left < 0 || from.top < 0 || from.right > src->width || from.bottom > src->height ||
      x < 0 || y < 0 || x + w > dst->width || y + h > dst->height)
    return false;
  // The rectangle passes through a buffer, because writing directly could overwrite source rows
  // not yet read when both places overlap in one texture.
  std::vector<uint32_t> rect(size_t(w) * size_t(h));
  for (int32_t r = 0; r < h; ++r)
    std::copy_n(&src->texels[size_t(from.top + r) * size_t(src->width) + size_t(from.left)],
                size_t(w), &rect[size_t(r) * size_t(w)]);
  for (int32_t r = 0; r < h; ++r)
    std::copy_n(&rect[size_t(r) * size_t(w)], size_t(w),
                &dst->texels[size_t(y + r) * size_t(dst->width) + size_t(x)]);
  return true;
}

bool RecordingDevice::ReadPixels(TextureHandle source, const Rect& rect, uint32_t* out) {
  Log("ReadPixels", {double(source), double(rect.left), double(rect.top), double(rect.right),
                     double(rect.bottom)});
  // An inverted rectangle counts as empty, so no negative size reaches the fill or the copy.
  const int32_t w = std::max(0, rect.Width()), h = std::max(0, rect.Height());
  const TextureData* t = Texture(source);
  if (t == nullptr) {
    // The output is packed without gaps: out must have room for w times h texels, here and in the
    // row copy below.
    std::fill_n(out, size_t(w) * size_t(h), 0xFF000000u);
    return true;
  }
  if (rect.left < 0 || rect.top < 0 || rect.left + w > t->width || rect.top + h > t->height)
    return false;
  for (int32_t r = 0; r < h; ++r)
    std::copy_n(&t->texels[size_t(rect.top + r) * size_t(t->width) + size_t(rect.left)], size_t(w),
                out + size_t(r) * size_t(w));
  return true;
}

bool RecordingDevice::Present(const Rect& s, const Rect& d) {
  Log("Present", {double(s.left), double(s.top), double(s.right), double(s.bottom), double(d.left),
                  double(d.top), double(d.right), double(d.bottom)});
  // The test chooses the result through presentResult, so a failing present can be played through.
  return presentResult;
}

void RecordingDevice::FillWindowRect(int32_t x, int32_t y, int32_t width, int32_t height,
                                     uint32_t argb) {
  Log("FillWindowRect", {double(x), double(y), double(width), double(height), double(argb)});
}

}  // namespace platform

// Core_Texture.cpp: texture elements, the KVT and raw RGBA file readers, the KVT writer and
// the texture exports.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>
#include <string_view>

#include "Core_Frame.h"
#include "Core_Number.h"
#include "kelvo_core.h"
#include "platform/net/Platform_RawFile.h"

namespace kelvo {
namespace {

namespace file = platform::net;

// Each load builds the whole image in memory first and only then lets Upload replace the element's
// GL texture, so a file that cannot be read leaves the old texture in place. The exports that need
// an element find it first and bind the engine's GL context before any GL call. The parameter and
// mode calls act on whatever texture and unit are current, so activate or unit has to come before
// them. texture_multi must succeed before texture_unit accepts a number, since it records how many
// units there are.
constexpr int64_t kKvtHeader = 16;

// Assembles the value byte by byte because the header fields sit at odd offsets and the result
// must not depend on the host's byte order. Widening before the shift keeps a top byte of 128 or
// more out of a signed int's sign bit. Bytes 0, 1, 0, 0 give 256.
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The bytes of width x height RGBA pixels, or 0 for sizes no texture may have.
int64_t PixelBytes(int64_t width, int64_t height) {
  // Both sides are bounded before the multiplication, so callers need only test for 0. A 2 x 3
  // image gives 24.
  if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) return 0;
  return width * height * 4;
}

// Closes the file when it goes out of scope.
struct OpenFile {
  file::FileHandle f;
  // Runs on every early return of the readers and the writer, so none of them closes the file
  // itself.
  ~OpenFile() {
    if (f != file::kInvalidFile) file::CloseFile(f);
  }
};

Engine& E() { return TheEngine(); }

// The element a load addresses: the current one for -1, else the first with the id.
KELVO_CORE_TEXTURE* LoadTarget(double id) { return E().render.texture.Address(id, true); }

// Gives the element a new GL texture holding the pixels, mipmaps built, filters nearest.
void Upload(Engine& e, KELVO_CORE_TEXTURE& t, const KELVO_CORE_KVT& image, bool alpha) {
  // The old texture goes first, so the image is not loaded over it under the same name.
  e.render.gl.Delete(t.gl, true);
  glBindTexture(GL_TEXTURE_2D, e.render.gl.Name(t.gl, true));
  // Has to precede glTexImage2D: GL derives the smaller levels at the moment level 0 is specified.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  // Four-byte pixels make every row a multiple of 4, so this alignment adds no padding; setting it
  // here overrides a value left by other GL code.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The source always has four bytes per pixel; without alpha only the internal format changes,
  // and GL drops the fourth channel.
  glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA : GL_RGB, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Unlisted names fall back to the minifying filter. Name 171 never gets here, because
// texture_parameter takes it first.
GLenum ParameterName(int32_t name) {
  switch (name) {
    case 168:
      return GL_TEXTURE_MAG_FILTER;
    case 169:
      return GL_TEXTURE_WRAP_S;
    case 170:
      return GL_TEXTURE_WRAP_T;
    default:
      return GL_TEXTURE_MIN_FILTER;
  }
}

GLint ParameterValue(int32_t value) {
  static const GLint kValues[] = {GL_NEAREST,
                                  GL_LINEAR,
                                  GL_NEAREST_MIPMAP_NEAREST,
                                  GL_LINEAR_MIPMAP_NEAREST,
                                  GL_NEAREST_MIPMAP_LINEAR,
                                  GL_LINEAR_MIPMAP_LINEAR,
                                  GL_REPEAT,
                                  GL_CLAMP_TO_EDGE};
  // The table order is the numbering: 173 is index 1, GL_LINEAR, and 178 is index 6, GL_REPEAT.
  // The range test keeps the index inside the table.
  return value >= 172 && value <= 179 ? kValues[value - 172] : GL_NEAREST;
}

GLint EnvironmentMode(int32_t mode) {
  static const GLint kModes[] = {GL_ADD, GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE, GL_COMBINE};
  // Mode 181 is index 1, GL_MODULATE; anything outside 180 to 185 replaces the fragment colour.
  return mode >= 180 && mode <= 185 ? kModes[mode - 180] : GL_REPLACE;
}

}  // namespace

bool KELVO_CORE_KVT::load(const char* filename) {
  // Emptied up front and filled only after the last read succeeds, so a failed load leaves a 0 x 0
  // image, never a half-read one.
  width = height = 0;
  pixels.clear();
  if (filename == nullptr) return false;
  OpenFile in{file::OpenFileForReading(filename)};
  if (in.f == file::kInvalidFile) return false;
  unsigned char h[kKvtHeader];
  // The header is 3 signature bytes, then payload size, width and height of 4 bytes each at
  // offsets 3, 7 and 11, and a zero byte at 15.
  if (file::ReadFile(in.f, h, sizeof h) != sizeof h || std::memcmp(h, "KVT", 3) != 0 || h[15] != 0)
    return false;
  const int64_t payload = Le32(h + 3);
  // Read as signed, so a side of 2^31 or more turns negative and PixelBytes refuses it.
  const int64_t w = static_cast<int32_t>(Le32(h + 7));
  const int64_t ht = static_cast<int32_t>(Le32(h + 11));
  const int64_t need = PixelBytes(w, ht);
  // A 2 x 2 image needs 16 bytes, so its file must hold at least 32. A payload larger than the
  // pixels is accepted and the surplus left unread.
  const int64_t size = file::FileSize(in.f);
  // The header sizes nothing until the file is known to hold what it declares.
  if (need == 0 || payload < need || size < 0 || payload > size - kKvtHeader) return false;
  std::vector<unsigned char> data(static_cast<size_t>(need));
  if (file::ReadFile(in.f, data.data(), data.size()) != data.size()) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(ht);
  pixels = std::move(data);
  return true;
}

// Sizes and pixels are checked before the file is created, so a refused call touches nothing on
// disk.
bool SaveKvt(const char* filename, int32_t width, int32_t height, const unsigned char* rgba) {
  const int64_t bytes = PixelBytes(width, height);
  if (bytes == 0 || rgba == nullptr) return false;
  // The remaining bytes start at zero, and byte 15 stays so, as load requires.
  unsigned char h[kKvtHeader] = {'K', 'V', 'T'};
  PutLe32(h + 3, static_cast<uint32_t>(bytes));
  PutLe32(h + 7, static_cast<uint32_t>(width));
  PutLe32(h + 11, static_cast<uint32_t>(height));
  OpenFile out{file::CreateFileForWriting(filename)};
  if (out.f == file::kInvalidFile) return false;
  return file::WriteFile(out.f, h, sizeof h) == sizeof h &&
         file::WriteFile(out.f, rgba, size_t(bytes)) == size_t(bytes);
}

// The file has no header, so the caller's width and height alone decide how much is read. The
// output vector is replaced only on success.
bool LoadRgba(const char* filename, int32_t width, int32_t height,
              std::vector<unsigned char>* pixels) {
  const int64_t need = PixelBytes(width, height);
  if (need == 0 || filename == nullptr) return false;
  OpenFile in{file::OpenFileForReading(filename)};
  if (in.f == file::kInvalidFile) return false;
  const int64_t size = file::FileSize(in.f);
  // need is positive here, so a negative size fails this test as well.
  if (size < need) return false;
  // Only the pixels the texture takes are read, whatever follows them.
  std::vector<unsigned char> data(static_cast<size_t>(need));
  if (file::ReadFile(in.f, data.data(), data.size()) != data.size()) return false;
  *pixels = std::move(data);
  return true;
}

}  // namespace kelvo

using kelvo::E;
using kelvo::TruncInt32;

extern "C" {

double kelvo_core_texture_create(void) { return E().render.texture.Create().id; }

// Returns 1 whether or not an element had the id.
double kelvo_core_texture_destroy(double id) {
  kelvo::Engine& e = E();
  e.EraseNamed(e.render.texture, id, true);
  return 1.0;
}

double kelvo_core_texture_load(double id, const char* filename, double alpha) {
  kelvo::Engine& e = E();
  kelvo::KELVO_CORE_TEXTURE* t = kelvo::LoadTarget(id);
  // Without a context of its own the engine has nowhere to put the image: a failure.
  if (t == nullptr || !e.BindGl()) return 0.0;
  kelvo::KELVO_CORE_KVT image;
  if (!image.load(filename)) return 0.0;
  kelvo::Upload(e, *t, image, alpha != 0.0);
  return 1.0;
}

double kelvo_core_texture_load_rgba(double id, const char* filename, double width, double height) {
  kelvo::Engine& e = E();
  kelvo::KELVO_CORE_TEXTURE* t = kelvo::LoadTarget(id);
  if (t == nullptr || !e.BindGl()) return 0.0;
  kelvo::KELVO_CORE_KVT image;
  if (!kelvo::LoadRgba(filename, TruncInt32(width), TruncInt32(height), &image.pixels)) return 0.0;
  // The same truncation as in the LoadRgba call, so the sides match the number of bytes read.
  image.width = TruncInt32(width);
  image.height = TruncInt32(height);
  kelvo::Upload(e, *t, image, true);
  return 1.0;
}

double kelvo_core_texture_from_render(double id, double x, double y, double width, double height) {
  kelvo::Engine& e = E();
  kelvo::KELVO_CORE_TEXTURE* t = kelvo::LoadTarget(id);
  if (t == nullptr || !e.BindGl()) return 0.0;
  // An element with no texture yet gets one of its own, rather than copying into the default
  // texture that every such element would then share.
  glBindTexture(GL_TEXTURE_2D, e.render.gl.Name(t->gl, true));
  // Copies from the current read buffer, with x and y at the lower left corner, and respecifies
  // level 0 in the requested size. No alpha is kept.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, TruncInt32(x), TruncInt32(y), TruncInt32(width),
                   TruncInt32(height), 0);
  // GL's default minifying filter expects mipmaps; a new texture here has only level 0 and would
  // be incomplete under it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return 1.0;
}

// Returns 1 even when there is no context or no such element; the earlier binding then stays.
double kelvo_core_texture_activate(double id) {
  kelvo::Engine& e = E();
  if (!e.BindGl()) return 1.0;
  if (kelvo::KELVO_CORE_TEXTURE* t = e.render.texture.Address(id, true))
    glBindTexture(GL_TEXTURE_2D, e.render.gl.Live(t->gl));
  return 1.0;
}

double kelvo_core_texture_parameter(double name, double value) {
  if (!E().BindGl()) return 1.0;
  // Priority is a number in its own right, so it bypasses the table of GL constants.
  if (TruncInt32(name) == 171) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, static_cast<float>(value));
  } else {
    glTexParameteri(GL_TEXTURE_2D, kelvo::ParameterName(TruncInt32(name)),
                    kelvo::ParameterValue(TruncInt32(value)));
  }
  return 1.0;
}

double kelvo_core_texture_mode(double mode) {
  if (E().BindGl())
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kelvo::EnvironmentMode(TruncInt32(mode)));
  return 1.0;
}

double kelvo_core_texture_multi(void) {
  kelvo::Engine& e = E();
  kelvo::RenderSettings& r = e.params.render;
  // Cleared before the checks, so after a failed call texture_unit refuses every unit.
  r.texture_multi_mode = false;
  if (!e.BindGl()) return 0.0;
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (ext == nullptr ||
      std::string_view(ext).find("GL_ARB_multitexture") == std::string_view::npos ||
      e.render.gl.active_texture == nullptr)
    return 0.0;
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  r.texture_multi_mode = true;
  r.texture_unit_count = units;
  return 1.0;
}

double kelvo_core_texture_unit(double unit) {
  kelvo::Engine& e = E();
  const kelvo::RenderSettings& r = e.params.render;
  const int32_t u = TruncInt32(unit);
  // With 4 units, 0 to 3 pass. Testing the mode first means a unit count is used only after
  // texture_multi has stored it.
  if (!r.texture_multi_mode || u < 0 || u >= r.texture_unit_count || !e.BindGl() ||
      e.render.gl.active_texture == nullptr)
    return 0.0;
  // GL numbers the unit constants consecutively, so the index can be added to the first.
  e.render.gl.active_texture(GL_TEXTURE0_ARB + static_cast<GLenum>(u));
  return 1.0;
}

}  // extern "C"

// The GL device's one GLSL program, built in variants for the states in force.
// It does what the fixed-function device did for the subset the runner uses:
// per-vertex lighting by up to 8 directional and point lights (point lights cut
// at their range, no ambient or specular part, the material taken from the
// vertex colour), the stage-0 combine of texture and diffuse colour, the alpha
// test and linear table fog. Each variant has its choices compiled in; the
// values that change often (matrices, lights, fog range, alpha reference) are
// uniforms.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform_GLHeaders.h"

namespace platform::gl {

// Fog depth: eye depth for projections with a perspective divide, the depth
// buffer's value for affine (orthographic) ones, as the fixed-function device
// chose between them.
enum class FogDepth : uint8_t { Off, Eye, Device };

struct ProgramKey {
  bool lighting = false;
  uint8_t lights = 0;  // enabled lights, 0 .. 8 (only with lighting)
  FogDepth fog = FogDepth::Off;
  uint8_t alphaFunc = 0;  // 0 no test, else the compare function 1 .. 8
  bool textured = false;
  bool flat = false;
  // Stage 0 (only with a texture): operations 1 disable, 2 select argument 1,
  // 3 select argument 2, 4 modulate; arguments 0 diffuse, 1 current, 2 texture.
  uint8_t colorOp = 0, colorArg1 = 0, colorArg2 = 0;
  uint8_t alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
  // World, view and projection keep w at 1 (no perspective divide anywhere).
  bool affine = false;

  uint32_t Packed() const;
};

constexpr int kMaxLights = 8;

// Attribute locations the device binds its vertex arrays to.
enum Attribute : GLuint { kPosition = 0, kNormal = 1, kColor = 2, kTexCoord = 3 };

struct Program {
  GLuint id = 0;
  GLint worldView = -1, projection = -1, normalMatrix = -1;
  GLint lightColor = -1, lightPosition = -1, lightRange = -1;
  GLint alphaRef = -1, fogColor = -1, fogRange = -1;
  // The versions of each uniform group last sent to this program.
  uint64_t matrices = 0, lights = 0, fog = 0, alpha = 0;
};

std::string VertexSource(const ProgramKey& key);
std::string FragmentSource(const ProgramKey& key);

// Compiles and links the variant; false (nothing kept) when the driver refuses.
bool BuildProgram(const ProgramKey& key, Program& out);

// The program that shows the window image (top row first, bound to texture
// unit 0) in the window's framebuffer (bottom row first), drawn over the
// window's rectangle: a texel for each pixel, no filtering. 0 when the
// driver refuses it.
GLuint BuildWindowCopyProgram();

}  // namespace platform::gl

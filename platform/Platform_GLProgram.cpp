// Sources of the device's program variants, and their building.
#include "platform/Platform_GLProgram.h"

#include <SDL.h>

#include <string_view>
#include <vector>

namespace platform::gl {

// Packs the fields into 28 bits, the first one put ending up highest and affine in bit 0: a key
// with only alphaArg2 = 2 and affine set gives (2 << 1) | 1 = 5. Fields go in as they stand, so
// two unlit keys with different light counts pack differently although their sources are the same.
uint32_t ProgramKey::Packed() const {
  uint32_t k = 0;
  // The mask keeps a value out of its neighbours' bits but drops what doesn't fit. The widths
  // cover the documented ranges, such as 4 bits for 0 .. 8 lights; a wider range or a new field
  // needs its width here.
  auto put = [&](uint32_t value, int bits) { k = (k << bits) | (value & ((1u << bits) - 1)); };
  put(lighting, 1);
  put(lights, 4);
  put(uint32_t(fog), 2);
  put(alphaFunc, 4);
  put(textured, 1);
  put(flat, 1);
  put(colorOp, 3);
  put(colorArg1, 2);
  put(colorArg2, 2);
  put(alphaOp, 3);
  put(alphaArg1, 2);
  put(alphaArg2, 2);
  put(affine, 1);
  return k;
}

namespace {

std::string Defines(const ProgramKey& key) {
  // GLSL wants the version directive ahead of everything but blanks and comments, so this text has
  // to head both sources.
  std::string s = "#version 330 core\n";
  auto define = [&](std::string_view name, int value) {
    s += "#define ";
    s += name;
    s += ' ';
    s += std::to_string(value);
    s += '\n';
  };
  define("LIGHTING", key.lighting ? 1 : 0);
  // An unlit variant gets 0 whatever the key says, which leaves out the light arrays and their
  // loop.
  define("LIGHTS", key.lighting ? key.lights : 0);
  define("FOG", int(key.fog));
  define("ALPHA_FUNC", key.alphaFunc);
  define("TEXTURED", key.textured ? 1 : 0);
  define("FLAT", key.flat ? 1 : 0);
  // Where every vertex has w 1 the perspective correction multiplies by 1:
  // interpolating without it gives the same values for less work a fragment.
  s += key.affine ? "#define INTERP noperspective\n" : "#define INTERP smooth\n";
  return s;
}

// One argument of the combine: the texture, or the diffuse colour (which is
// also the current colour at stage 0, and stands in for the arguments the
// runner never uses).
std::string Argument(uint8_t arg, std::string_view part) {
  std::string s = arg == 2 ? "tex" : "diffuse";
  s += part;
  return s;
}

// Builds the GLSL expression for one part of the stage. Operation 4 with arguments 2 and 0 on
// ".rgb" gives "(tex.rgb * diffuse.rgb)"; operation 1 ignores its arguments and passes the diffuse
// colour. Values outside 1 .. 3 all multiply.
std::string Combine(uint8_t op, uint8_t arg1, uint8_t arg2, std::string_view part) {
  switch (op) {
    case 1:
      return Argument(0, part);
    case 2:
      return Argument(arg1, part);
    case 3:
      return Argument(arg2, part);
    default:
      return "(" + Argument(arg1, part) + " * " + Argument(arg2, part) + ")";
  }
}

// The test that keeps a fragment, on the alpha as a byte against the reference.
std::string_view AlphaKeeps(uint8_t func) {
  // The results are text that names a8 and uAlphaRef, so they only compile where both are in
  // scope. 0 and 8 both end in "true".
  switch (func) {
    case 1:
      return "false";
    case 2:
      return "a8 < uAlphaRef";
    case 3:
      return "a8 == uAlphaRef";
    case 4:
      return "a8 <= uAlphaRef";
    case 5:
      return "a8 > uAlphaRef";
    case 6:
      return "a8 != uAlphaRef";
    case 7:
      return "a8 >= uAlphaRef";
    default:
      return "true";
  }
}

// The colour is clamped after the material is multiplied in: light 1.5 on material 0.5 gives 0.75,
// not 0.5. A point light still counts at exactly its range, and one at the vertex itself adds
// nothing. With factors 1, 0 and 0.01 at distance 10, f is 2 and the light is halved.
constexpr std::string_view kVertexBody = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aTexCoord;
uniform mat4 uWorldView;
uniform mat4 uProjection;
#if LIGHTING
uniform mat3 uNormalMatrix;
#endif
#if LIGHTS > 0
uniform vec3 uLightColor[LIGHTS];
// w 0: the unit vector towards a directional light; w 1: a point light's
// position. Both in eye space.
uniform vec4 uLightPosition[LIGHTS];
// range, then the constant, linear and quadratic attenuation.
uniform vec4 uLightRange[LIGHTS];
#endif
INTERP out vec4 vColor;
flat out vec4 vFlatColor;
INTERP out vec2 vTexCoord;
INTERP out float vEyeDepth;
void main() {
  vec4 eye = uWorldView * vec4(aPosition, 1.0);
  gl_Position = uProjection * eye;
  vec4 color = aColor;
#if LIGHTING
  // Normals are not renormalised, as the fixed-function device left them.
  vec3 n = uNormalMatrix * aNormal;
  vec3 lit = vec3(0.0);
#if LIGHTS > 0
  for (int i = 0; i < LIGHTS; ++i) {
    vec3 l = uLightPosition[i].xyz;
    float attenuation = 1.0;
    if (uLightPosition[i].w != 0.0) {
      vec3 d = uLightPosition[i].xyz - eye.xyz;
      float dist = length(d);
      if (dist > uLightRange[i].x) continue;
      l = dist > 0.0 ? d / dist : vec3(0.0);
      float f = uLightRange[i].y + uLightRange[i].z * dist + uLightRange[i].w * dist * dist;
      attenuation = f > 0.0 ? 1.0 / f : 1.0;
    }
    lit += attenuation * max(dot(n, l), 0.0) * uLightColor[i];
  }
#endif
  color = vec4(clamp(lit * aColor.rgb, 0.0, 1.0), aColor.a);
#endif
  vColor = color;
  vFlatColor = color;
  vTexCoord = aTexCoord;
  vEyeDepth = gl_Position.w;
}
)";

// Ends inside the open TEXTURED branch, which FragmentSource continues and closes.
constexpr std::string_view kFragmentHead = R"(
INTERP in vec4 vColor;
flat in vec4 vFlatColor;
INTERP in vec2 vTexCoord;
INTERP in float vEyeDepth;
uniform sampler2D uTexture;
uniform float uAlphaRef;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
layout(location = 0) out vec4 fragColor;
void main() {
#if FLAT
  vec4 diffuse = vFlatColor;
#else
  vec4 diffuse = vColor;
#endif
#if TEXTURED
  vec4 tex = texture(uTexture, vTexCoord);
)";

// Expects the combined colour in c. The alpha test comes first, and fog leaves alpha alone. With a
// fog range of 100 .. 300, depth 150 gives f = 150 / 200 = 0.75, so three quarters of the colour
// stays. The value 1 tested here is FogDepth::Eye, so the enum's order matters.
constexpr std::string_view kFragmentTail = R"(
#if ALPHA_FUNC
  float a8 = floor(c.a * 255.0 + 0.5);
  if (!(ALPHA_KEEPS)) discard;
#endif
#if FOG
#if FOG == 1
  float depth = vEyeDepth;
#else
  float depth = gl_FragCoord.z;
#endif
  float span = uFogRange.y - uFogRange.x;
  float f = span != 0.0 ? clamp((uFogRange.y - depth) / span, 0.0, 1.0)
                        : (depth < uFogRange.y ? 1.0 : 0.0);
  c.rgb = mix(uFogColor, c.rgb, f);
#endif
  fragColor = c;
}
)";

// Returns a shader the caller must delete, or 0 after logging the driver's message.
GLuint Compile(GLenum kind, const std::string& source) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    SDL_Log("GL shader refused: %s", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

std::string VertexSource(const ProgramKey& key) { return Defines(key) + std::string(kVertexBody); }

std::string FragmentSource(const ProgramKey& key) {
  std::string s = Defines(key);
  // A macro is expanded where it is used, so this can precede the declaration of a8 in the tail.
  s += "#define ALPHA_KEEPS ";
  s += AlphaKeeps(key.alphaFunc);
  s += '\n';
  s += kFragmentHead;
  s += "  vec4 c = vec4(" + Combine(key.colorOp, key.colorArg1, key.colorArg2, ".rgb") + ", " +
       Combine(key.alphaOp, key.alphaArg1, key.alphaArg2, ".a") + ");\n";
  // Without a texture the stage passes the diffuse colour on.
  s += "#else\n  vec4 c = diffuse;\n#endif\n";
  s += kFragmentTail;
  return s;
}

namespace {

// The program of the two sources linked; 0 when the driver refuses either.
GLuint Link(const std::string& vertex, const std::string& fragment) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
  // A refused vertex shader skips the fragment one, so fs == 0 covers both failures.
  const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragment) : 0;
  if (fs == 0) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  const GLuint id = glCreateProgram();
  glAttachShader(id, vs);
  glAttachShader(id, fs);
  glLinkProgram(id);
  // An attached shader is only marked for deletion; it goes when the program does, so deleting the
  // program is enough from here on.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(id);
    return 0;
  }
  return id;
}

// The copy of the window image: corners in clip space; each pixel of the
// window takes the texel of its row counted from the top.
constexpr std::string_view kWindowCopyVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
void main() { gl_Position = vec4(aCorner, 0.0, 1.0); }
)";

// In an image 480 rows high, the window's bottom pixel row 0 reads row 479. The flip uses the
// image's height, so the image and window must be equally high for the rows to line up.
constexpr std::string_view kWindowCopyFragment = R"(#version 330 core
uniform sampler2D uImage;
out vec4 fragColor;
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  fragColor = texelFetch(uImage, ivec2(at.x, textureSize(uImage, 0).y - 1 - at.y), 0);
}
)";

}  // namespace

GLuint BuildWindowCopyProgram() {
  const GLuint id = Link(std::string(kWindowCopyVertex), std::string(kWindowCopyFragment));
  if (id == 0) return 0;
  // glUniform1i writes to the program in use, so this comes first. The program stays in use on
  // return, replacing the caller's.
  glUseProgram(id);
  glUniform1i(glGetUniformLocation(id, "uImage"), 0);
  return id;
}

// Needs a current GL context. On failure out is untouched; on success it is replaced whole, its
// version counters back at 0, and the new program is left in use.
bool BuildProgram(const ProgramKey& key, Program& out) {
  const GLuint id = Link(VertexSource(key), FragmentSource(key));
  if (id == 0) return false;
  Program p;
  p.id = id;
  // A uniform the variant leaves out gets location -1, which the glUniform calls silently ignore.
  p.worldView = glGetUniformLocation(id, "uWorldView");
  p.projection = glGetUniformLocation(id, "uProjection");
  p.normalMatrix = glGetUniformLocation(id, "uNormalMatrix");
  p.lightColor = glGetUniformLocation(id, "uLightColor");
  p.lightPosition = glGetUniformLocation(id, "uLightPosition");
  p.lightRange = glGetUniformLocation(id, "uLightRange");
  p.alphaRef = glGetUniformLocation(id, "uAlphaRef");
  p.fogColor = glGetUniformLocation(id, "uFogColor");
  p.fogRange = glGetUniformLocation(id, "uFogRange");
  glUseProgram(id);
  glUniform1i(glGetUniformLocation(id, "uTexture"), 0);
  out = p;
  return true;
}

}  // namespace platform::gl

// Core_RenderState.cpp: the GL state the parameter exports set, by selector and value constant.
#include <SDL_opengl.h>

#include <initializer_list>

#include "Core_Frame.h"
#include "Core_Number.h"

namespace kelvo {
namespace {

// What a value outside a table of value constants maps to (GL_ZERO is 0, so 0 cannot say it).
constexpr GLenum kNoEnum = ~GLenum(0);

// Value constants in the order the selectors take them.
GLenum FromTable(int32_t v, int32_t first, std::initializer_list<GLenum> table) {
  // The subtraction is done in 64 bits because a v near the lowest int32 would overflow in 32:
  // -2147483648 - 104 does not fit.
  const int64_t i = int64_t(v) - first;
  return i >= 0 && i < int64_t(table.size()) ? table.begin()[i] : kNoEnum;
}

// The caller gives the constant that stands for GL_NEVER, since each test numbers its functions
// from its own base: 76 for depth, 87 for alpha, 135 for stencil. With first 76, v 79 is index 3,
// GL_LEQUAL.
GLenum CompareFunc(int32_t v, int32_t first) {
  return FromTable(
      v, first,
      {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS});
}

// Covers 104 to 118, so 110 is index 6, GL_SRC_ALPHA. Outside that range the result is kNoEnum,
// and ApplySetting2 puts in a default that differs for source and destination.
GLenum BlendFactor(int32_t v) {
  return FromTable(v, 104,
                   {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR,
                    GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                    GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_CONSTANT_COLOR,
                    GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA});
}

// Unlike the other lookups this one never returns kNoEnum, so ApplySetting3 can pass the result
// straight to GL.
GLenum StencilOp(int32_t v) {
  const GLenum op = FromTable(v, 146, {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT});
  return op != kNoEnum ? op : GL_KEEP;
}

// The capability a switch selector turns on (value 1) and off (value 0).
GLenum Capability(int32_t selector) {
  // ApplySetting asks here first and returns on a match, so a selector listed here never reaches
  // its own switch.
  switch (selector) {
    case 53:
      return GL_DITHER;
    case 54:
      return GL_TEXTURE_2D;
    case 55:
      return GL_NORMALIZE;
    case 59:
      return GL_LIGHTING;
    case 74:
      return GL_DEPTH_TEST;
    case 84:
      return GL_ALPHA_TEST;
    case 95:
      return GL_CULL_FACE;
    case 100:
      return GL_BLEND;
    case 119:
      return GL_FOG;
    case 131:
      return GL_STENCIL_TEST;
    default:
      return kNoEnum;
  }
}

// GL_LIGHT0 + a for lights 0 to 7.
GLenum Light(double a) {
  // The range is checked before the sum, so no enum past GL_LIGHT7 can come out.
  const int32_t n = TruncInt32(a);
  return n >= 0 && n < 8 ? GLenum(GL_LIGHT0 + n) : kNoEnum;
}

// Material faces count from 56; the cull face of selector 96 has the same three values but counts
// from 97.
GLenum Face(double a) {
  return FromTable(TruncInt32(a), 56, {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK});
}

}  // namespace

void ApplySetting(Engine& e, int32_t selector, double value) {
  const int32_t v = TruncInt32(value);
  if (GLenum cap = Capability(selector); cap != kNoEnum) {
    // The value is tested before BindGl, so one that has no effect does not switch contexts.
    // Anything but 0 and 1 leaves the capability as it is.
    if ((v == 0 || v == 1) && e.BindGl()) v == 1 ? glEnable(cap) : glDisable(cap);
    return;
  }
  switch (selector) {
    case 38:
      if ((v == 39 || v == 40) && e.BindGl()) glFrontFace(v == 39 ? GL_CW : GL_CCW);
      break;
    case 48:
      if ((v == 0 || v == 1) && e.BindGl()) glDepthMask(v == 1 ? GL_TRUE : GL_FALSE);
      break;
    case 75:
      // A value outside 76 to 83 keeps the depth function already set.
      if (GLenum f = CompareFunc(v, 76); f != kNoEnum && e.BindGl()) glDepthFunc(f);
      break;
    case 96:
      if (GLenum f = FromTable(v, 97, {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK});
          f != kNoEnum && e.BindGl())
        glCullFace(f);
      break;
    case 121:
    case 122:
    case 123:
      // The fog distances and density take the untruncated value, as fractions matter: a density
      // of 0.35 would become 0 as v.
      if (e.BindGl())
        glFogf(selector == 121   ? GL_FOG_START
               : selector == 122 ? GL_FOG_END
                                 : GL_FOG_DENSITY,
               static_cast<float>(value));
      break;
    case 124:
      if (e.BindGl()) {
        // Each value other than 129 and 130 selects linear fog, so this selector always sets a
        // mode.
        const GLenum mode = v == 129 ? GL_EXP : v == 130 ? GL_EXP2 : GL_LINEAR;
        glFogi(GL_FOG_MODE, static_cast<GLint>(mode));
      }
      break;
    case 125:
      // Any other value names no source, and GL keeps its own.
      if ((v == 126 || v == 127) && e.BindGl())
        glFogi(GL_FOG_COORD_SRC, v == 126 ? GL_FRAGMENT_DEPTH : GL_FOG_COORD);
      break;
    case 132:
      // GL keeps only as many low bits as the stencil buffer has, so -1 clears to all ones.
      if (e.BindGl()) glClearStencil(v);
      break;
    case 159:
    case 160:
    case 161:
    case 162:
    case 163: {
      static const GLenum kTargets[] = {GL_FOG_HINT, GL_PERSPECTIVE_CORRECTION_HINT,
                                        GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT,
                                        GL_POLYGON_SMOOTH_HINT};
      // The case labels keep selector - 159 within the five targets: 161 gives index 2,
      // GL_POINT_SMOOTH_HINT. A new label here needs an entry in kTargets as well.
      if (GLenum h = FromTable(v, 164, {GL_NICEST, GL_FASTEST, GL_DONT_CARE});
          h != kNoEnum && e.BindGl())
        glHint(kTargets[selector - 159], h);
      break;
    }
    default:
      break;
  }
}

void ApplySetting2(Engine& e, int32_t selector, double a, double b) {
  switch (selector) {
    case 60:
      if (GLenum l = Light(a); l != kNoEnum && e.BindGl()) {
        // A value other than 0 or 1 leaves the light unchanged.
        const int32_t on = TruncInt32(b);
        if (on == 1) glEnable(l);
        if (on == 0) glDisable(l);
      }
      break;
    case 66:
    case 67:
      if (GLenum l = Light(a); l != kNoEnum && e.BindGl())
        glLightf(l, selector == 66 ? GL_SPOT_EXPONENT : GL_SPOT_CUTOFF, static_cast<float>(b));
      break;
    case 73:
      if (GLenum f = Face(a); f != kNoEnum && e.BindGl())
        glMateriali(f, GL_SHININESS, TruncInt32(b));
      break;
    case 85:
      if (GLenum f = CompareFunc(TruncInt32(a), 87); f != kNoEnum && e.BindGl())
        glAlphaFunc(f, static_cast<float>(b));
      break;
    case 101:
      // Bound before the factors are looked up, because every pair has an effect: unknown ones
      // fall back to ordinary alpha blending. A source of 104 is GL_ZERO, which differs from
      // kNoEnum and so is kept.
      if (e.BindGl()) {
        GLenum s = BlendFactor(TruncInt32(a)), d = BlendFactor(TruncInt32(b));
        if (s == kNoEnum) s = GL_SRC_ALPHA;
        if (d == kNoEnum) d = GL_ONE_MINUS_SRC_ALPHA;
        glBlendFunc(s, d);
      }
      break;
    case 152:
      // This is an operation and not a setting: glAccum works on the accumulation buffer at once,
      // with b as its factor.
      if (e.BindGl()) {
        const GLenum op =
            FromTable(TruncInt32(a), 154, {GL_ACCUM, GL_LOAD, GL_RETURN, GL_MULT, GL_ADD});
        glAccum(op != kNoEnum ? op : GL_ACCUM, static_cast<float>(b));
      }
      break;
    default:
      break;
  }
}

void ApplySetting3(Engine& e, int32_t selector, double a, double b, double c) {
  if (selector == 133 && e.BindGl()) {
    const GLenum f = CompareFunc(TruncInt32(a), 135);
    // Goes through 64 bits so that a full mask of 4294967295, too large for an int32, keeps all
    // its bits; only the low 32 are passed on.
    const uint32_t mask = static_cast<uint32_t>(static_cast<uint64_t>(TruncInt64(c)));
    glStencilFunc(f != kNoEnum ? f : GL_ALWAYS, TruncInt32(b), mask);
  } else if (selector == 145 && e.BindGl()) {
    // In GL's order: stencil test failed, depth test failed, both passed.
    glStencilOp(StencilOp(TruncInt32(a)), StencilOp(TruncInt32(b)), StencilOp(TruncInt32(c)));
  }
}

void ApplySetting4(Engine& e, int32_t selector, double a, double b, double c, double d) {
  // Selectors 47 and 120 read the stored settings instead of the arguments, so the store must come
  // before this call.
  const RenderSettings& r = e.params.render;
  switch (selector) {
    case 47:
      if (e.BindGl())
        glColorMask(r.mask_red ? GL_TRUE : GL_FALSE, r.mask_green ? GL_TRUE : GL_FALSE,
                    r.mask_blue ? GL_TRUE : GL_FALSE, r.mask_alpha ? GL_TRUE : GL_FALSE);
      break;
    case 65:
      if (GLenum l = Light(a); l != kNoEnum && e.BindGl()) {
        // GL transforms the direction by the modelview matrix current at this call, so a later
        // change of the matrix does not move it.
        const float dir[3] = {float(b), float(c), float(d)};
        glLightfv(l, GL_SPOT_DIRECTION, dir);
      }
      break;
    case 68:
      if (e.BindGl()) {
        const float ambient[4] = {float(a), float(b), float(c), float(d)};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
      }
      break;
    case 120:
      if (e.BindGl()) glFogfv(GL_FOG_COLOR, r.fog_color);
      break;
    case 153:
      if (e.BindGl()) glClearAccum(float(a), float(b), float(c), float(d));
      break;
    case 188:
      if (e.BindGl()) glClearColor(float(a), float(b), float(c), float(d));
      break;
    case 189:
      if (e.BindGl()) glColor4d(a, b, c, d);
      break;
    default:
      break;
  }
}

void ApplySetting5(Engine& e, int32_t selector, double a, double b, double c, double d, double f) {
  // The first argument picks the light or face; the other four are the vector.
  const float v[4] = {float(b), float(c), float(d), float(f)};
  if (selector >= 61 && selector <= 64) {
    static const GLenum kProperties[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION};
    // For GL_POSITION (selector 64) the modelview matrix of this moment applies, and a fourth
    // component of 0 makes the light directional.
    if (GLenum l = Light(a); l != kNoEnum && e.BindGl()) glLightfv(l, kProperties[selector - 61], v);
  } else if (selector >= 69 && selector <= 72) {
    // Differs from the light table in its last entry: 72 is emission, where 64 is position.
    static const GLenum kProperties[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
    if (GLenum face = Face(a); face != kNoEnum && e.BindGl())
      glMaterialfv(face, kProperties[selector - 69], v);
  }
}

}  // namespace kelvo

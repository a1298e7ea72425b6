// The GL state the engine's exports set in its own context on the game window: render
// settings, matrices, the two contexts, textures and the checks of texture files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game_window_support.h"
#include "kelvo_core/Core_Render.h"
#include "tests/support/scratch_folder_support.h"

namespace gl_state {
namespace {

using game_window::EngineContext;
using game_window::EnginePixel;
using game_window::SceneTest;

// Sets engine state through the numbered exports, then mostly asks GL what came of it, so a wrong
// mapping shows even when the export reports success. The fixture initiates the engine before each
// test and closes it fully afterwards, but stored settings survive that, so a test that changes
// one outside the fixture's list has to put it back. The helpers make the engine's context current
// before they query; bare gl calls in the tests rely on an earlier helper or export having done
// so. Many steps build on state left by the previous one, so their order matters.
class KelvoState : public SceneTest {};

// Starting from 0 means that a name GL rejects reads as 0, since a failed query leaves the
// variable alone.
GLint Int(GLenum what) {
  EngineContext();
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

// n must cover every value GL writes for the name, such as 4 for GL_VIEWPORT, or the query runs
// past the vector. Entries GL does not write stay at -1, which stands out from the expected
// values.
std::vector<GLfloat> Floats(GLenum what, int n) {
  EngineContext();
  std::vector<GLfloat> v(size_t(n), -1.0f);
  glGetFloatv(what, v.data());
  return v;
}

bool Enabled(GLenum cap) {
  EngineContext();
  return glIsEnabled(cap) == GL_TRUE;
}

// Each switch goes through on, an odd value and off in that order: 2 is tried while the capability
// is on, so treating it as off would show, and 0.7 then has something to turn off.
TEST_F(KelvoState, SwitchSelectorsTurnCapabilitiesOnAndOffOnlyForOneAndZero) {
  struct Switch {
    double selector;
    GLenum cap;
    // Where this is false the test leaves the getter out and checks the capability alone.
    bool readable;  // the getter answers for it
  };
  const Switch switches[] = {{53, GL_DITHER, true},     {54, GL_TEXTURE_2D, true},
                             {55, GL_NORMALIZE, true},  {59, GL_LIGHTING, true},
                             {74, GL_DEPTH_TEST, true}, {84, GL_ALPHA_TEST, false},
                             {95, GL_CULL_FACE, false}, {100, GL_BLEND, false},
                             {119, GL_FOG, false},      {131, GL_STENCIL_TEST, true}};
  for (const Switch& s : switches) {
    kelvo_core_set_double(s.selector, 1);
    EXPECT_TRUE(Enabled(s.cap)) << s.selector;
    kelvo_core_set_double(s.selector, 2);  // stored, nothing else
    EXPECT_TRUE(Enabled(s.cap)) << s.selector;
    if (s.readable) {
      EXPECT_EQ(kelvo_core_get_double(s.selector), 2.0) << s.selector;
    }
    kelvo_core_set_double(s.selector, 0.7);  // truncates to 0
    EXPECT_FALSE(Enabled(s.cap)) << s.selector;
  }
  // Initiation turns dithering off and sets the blend and stencil functions.
  kelvo_core_closure(0.0);
  // GL enables dithering in a new context, so finding it off after this start shows that
  // initiation itself disables it.
  ASSERT_EQ(kelvo_core_initiation(id_, 0), 1.0);
  EXPECT_FALSE(Enabled(GL_DITHER));
  EXPECT_EQ(Int(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(Int(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(Int(GL_STENCIL_FUNC), GL_ALWAYS);
  EXPECT_EQ(Int(GL_STENCIL_REF), 1);
  EXPECT_EQ(Int(GL_STENCIL_VALUE_MASK), 0x7FFFFFFF);  // all 32 bits, clamped as GL reports them
}

TEST_F(KelvoState, ValueSelectorsMapTheirConstants) {
  struct Case {
    // Held as a callable so that the setter runs in the loop below, right before its query, and
    // not while the table is being built.
    std::function<void()> set;
    GLenum query;
    GLint expected;
  };
  // Rows run in order on one context, so a "kept" row depends on its neighbour: selector 125 with
  // 127 sets GL_FOG_COORD, and 5 must then leave it. Other selectors fall back instead: source
  // factor 3 for 101 gives GL_SRC_ALPHA, and function 1 for 133 gives GL_ALWAYS. Numbers are
  // truncated, 7.9 to 7, and a mask of 2^32 + 15 keeps its low 32 bits, 15. Rows that repeat a
  // setter check another part of the same call.
  const Case cases[] = {
      {[] { kelvo_core_set_double(38, 39); }, GL_FRONT_FACE, GL_CW},
      {[] { kelvo_core_set_double(38, 40); }, GL_FRONT_FACE, GL_CCW},
      {[] { kelvo_core_set_double(48, 0); }, GL_DEPTH_WRITEMASK, GL_FALSE},
      {[] { kelvo_core_set_double(75, 77); }, GL_DEPTH_FUNC, GL_LESS},
      {[] { kelvo_core_set_double(75, 90); }, GL_DEPTH_FUNC, GL_LESS},  // outside: kept
      {[] { kelvo_core_set_double(96, 97); }, GL_CULL_FACE_MODE, GL_FRONT},
      {[] { kelvo_core_set_double(96, 99); }, GL_CULL_FACE_MODE, GL_FRONT_AND_BACK},
      {[] { kelvo_core_set_double(124, 129); }, GL_FOG_MODE, GL_EXP},
      {[] { kelvo_core_set_double(124, 131); }, GL_FOG_MODE, GL_LINEAR},  // any other: linear
      {[] { kelvo_core_set_double(125, 127); }, GL_FOG_COORD_SRC, GL_FOG_COORD},
      {[] { kelvo_core_set_double(125, 5); }, GL_FOG_COORD_SRC, GL_FOG_COORD},  // kept
      {[] { kelvo_core_set_double(132, 3); }, GL_STENCIL_CLEAR_VALUE, 3},
      {[] { kelvo_core_set_double(160, 164); }, GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
      {[] { kelvo_core_set_double(159, 165); }, GL_FOG_HINT, GL_FASTEST},
      {[] { kelvo_core_set_2double(85, 91, 0.5); }, GL_ALPHA_TEST_FUNC, GL_GREATER},
      {[] { kelvo_core_set_2double(101, 105, 118); }, GL_BLEND_SRC, GL_ONE},
      {[] { kelvo_core_set_2double(101, 105, 118); }, GL_BLEND_DST, GL_ONE_MINUS_CONSTANT_ALPHA},
      {[] { kelvo_core_set_2double(101, 3, 104); }, GL_BLEND_SRC, GL_SRC_ALPHA},
      {[] { kelvo_core_set_2double(101, 3, 104); }, GL_BLEND_DST, GL_ZERO},
      {[] { kelvo_core_set_3double(133, 137, 7.9, 255); }, GL_STENCIL_FUNC, GL_EQUAL},
      {[] { kelvo_core_set_3double(133, 137, 7.9, 255); }, GL_STENCIL_REF, 7},
      {[] { kelvo_core_set_3double(133, 137, 7.9, 255); }, GL_STENCIL_VALUE_MASK, 255},
      {[] { kelvo_core_set_3double(133, 1, 0, 4294967296.0 + 15); }, GL_STENCIL_VALUE_MASK, 15},
      {[] { kelvo_core_set_3double(133, 1, 0, 0); }, GL_STENCIL_FUNC, GL_ALWAYS},
      {[] { kelvo_core_set_3double(145, 147, 151, 9); }, GL_STENCIL_FAIL, GL_ZERO},
      {[] { kelvo_core_set_3double(145, 147, 151, 9); }, GL_STENCIL_PASS_DEPTH_FAIL, GL_INVERT},
      {[] { kelvo_core_set_3double(145, 147, 151, 9); }, GL_STENCIL_PASS_DEPTH_PASS, GL_KEEP},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].set();
    // The index is printed because a callable has no readable form to show on failure.
    EXPECT_EQ(Int(cases[i].query), cases[i].expected) << "case " << i;
  }
  // 47's flags are what 49 to 52 read back.
  kelvo_core_set_4double(47, 1, 0, 1.9, 0);
  GLboolean mask[4] = {};
  // No helper is needed here, as the loop's last query left the engine's context current.
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
  EXPECT_EQ(kelvo_core_get_double(50), 0.0);
  // The flag passed as 1.9 reads back as 1.0, whereas the switch selectors above return the number
  // they were given.
  EXPECT_EQ(kelvo_core_get_double(51), 1.0);
  // The fixture's teardown does not reset 47, so all four channels are turned on again here;
  // otherwise later drawing could inherit a partial mask.
  kelvo_core_set_4double(47, 1, 1, 1, 1);
}

TEST_F(KelvoState, ColoursLightsAndMaterials) {
  using V = std::vector<GLfloat>;
  // Exact comparison works in this test because most values are binary fractions, and the others,
  // such as 0.1, round to the same float as the literal they are compared with.
  kelvo_core_set_4double(120, 0.25, 0.5, 0.75, 0.5);
  EXPECT_EQ(Floats(GL_FOG_COLOR, 4), (V{0.25f, 0.5f, 0.75f, 0.5f}));
  kelvo_core_set_double(121, 2.5);
  EXPECT_EQ(Floats(GL_FOG_START, 1), V{2.5f});
  kelvo_core_set_4double(188, 0.5, 0, 1, 1);
  EXPECT_EQ(Floats(GL_COLOR_CLEAR_VALUE, 4), (V{0.5f, 0, 1, 1}));
  kelvo_core_set_4double(153, 0.25, 0.25, 0, 1);
  EXPECT_EQ(Floats(GL_ACCUM_CLEAR_VALUE, 4), (V{0.25f, 0.25f, 0, 1}));
  kelvo_core_set_4double(189, 1, 0.5, 0, 1);
  EXPECT_EQ(Floats(GL_CURRENT_COLOR, 4), (V{1, 0.5f, 0, 1}));
  kelvo_core_set_4double(68, 0.1, 0.2, 0.3, 1);
  EXPECT_EQ(Floats(GL_LIGHT_MODEL_AMBIENT, 4), (V{0.1f, 0.2f, 0.3f, 1}));

  kelvo_core_set_2double(60, 3, 1);
  EXPECT_TRUE(Enabled(GL_LIGHT3));
  kelvo_core_set_2double(60, 3, 0);
  EXPECT_FALSE(Enabled(GL_LIGHT3));
  kelvo_core_set_2double(60, 8, 1);  // no light 8: nothing, no error
  // glGetError keeps an error until it is asked, so this also covers the calls before it. Passing
  // an out-of-range light on to GL would have recorded one.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The first number picks the light and the other four are the colour, so this sets the diffuse
  // colour of light 2 and leaves the rest of that light alone.
  kelvo_core_set_5double(62, 2, 0.5, 0.25, 1, 1);
  EngineContext();
  GLfloat diffuse[4] = {};
  glGetLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse);
  EXPECT_EQ(V(diffuse, diffuse + 4), (V{0.5f, 0.25f, 1, 1}));
  kelvo_core_set_2double(67, 2, 30);
  GLfloat cutoff = 0;
  glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &cutoff);
  EXPECT_EQ(cutoff, 30.0f);
  // GL transforms a spot direction by the modelview matrix at the moment it is set. It comes back
  // as 0, -1, 0 here because that matrix does not turn or scale it; a rotation left over from
  // earlier calls would break the check.
  kelvo_core_set_4double(65, 2, 0, -1, 0);
  GLfloat direction[3] = {};
  glGetLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, direction);
  EXPECT_EQ(V(direction, direction + 3), (V{0, -1, 0}));
  kelvo_core_set_5double(72, 57, 0.5, 0, 0, 1);  // back face emission
  GLfloat emission[4] = {};
  glGetMaterialfv(GL_BACK, GL_EMISSION, emission);
  EXPECT_EQ(V(emission, emission + 4), (V{0.5f, 0, 0, 1}));
  // 58 picks the front face, where 57 above picked the back. The shininess is cut to a whole
  // number, 20.7 to 20.
  kelvo_core_set_2double(73, 58, 20.7);
  GLfloat shininess = 0;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_EQ(shininess, 20.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// GL returns the matrix column by column: elements 12 to 14 hold the translation, and element 1 is
// the second row of the first column.
std::vector<double> Matrix(GLenum which) {
  EngineContext();
  std::vector<double> m(16);
  glGetDoublev(which, m.data());
  return m;
}

TEST_F(KelvoState, MatrixOperationsOnTheSelectedMatrix) {
  kelvo_core_matrix_mode(190);
  EXPECT_EQ(Int(GL_MATRIX_MODE), GL_PROJECTION);
  kelvo_core_matrix_mode(5);  // every other value: modelview
  EXPECT_EQ(Int(GL_MATRIX_MODE), GL_MODELVIEW);
  kelvo_core_matrix_identity();
  // The identity is saved here so that the pop further down has a known matrix to return to.
  kelvo_core_matrix_push();
  kelvo_core_matrix_translate(1, 2, 3);
  // Each operation multiplies on the right, so the scale does not touch the translation already
  // made: element 0 becomes 2 while element 12 stays 1. In the opposite order element 12 would be
  // 2.
  kelvo_core_matrix_scale(2, 2, 2);
  std::vector<double> m = Matrix(GL_MODELVIEW_MATRIX);
  EXPECT_EQ(m[0], 2.0);
  EXPECT_EQ(m[12], 1.0);
  EXPECT_EQ(m[14], 3.0);
  kelvo_core_matrix_rotate(90, 0, 0, 1);
  m = Matrix(GL_MODELVIEW_MATRIX);
  // A quarter turn about z moves the scaled first column from (2, 0) to (0, 2). The tolerance
  // allows for rounding in the sine and cosine.
  EXPECT_NEAR(m[1], 2.0, 1e-12);
  kelvo_core_matrix_pop();
  EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX)[12], 0.0);
  kelvo_core_set_double(32, 320);
  kelvo_core_set_double(33, 200);
  kelvo_core_render_viewport();
  const std::vector<GLfloat> viewport = Floats(GL_VIEWPORT, 4);
  EXPECT_EQ(viewport[2], 320.0f);
  EXPECT_EQ(viewport[3], 200.0f);
  // The camera's look-at goes into the projection matrix; a scene render resets only the
  // modelview matrix, so the camera stays.
  kelvo_core_set_double(32, 640);
  kelvo_core_set_double(33, 480);
  kelvo_core_camera_set(0, 0, 0, 0, 0, 0, 1, 0);
  const std::vector<double> projection = Matrix(GL_PROJECTION_MATRIX);
  EXPECT_EQ(Int(GL_MATRIX_MODE), GL_MODELVIEW);
  // Gives the scene render something to reset; without this move element 12 would be 0 whether or
  // not the reset happened.
  kelvo_core_matrix_translate(5, 5, 5);
  kelvo_core_scene_render(0, 0, 0, 0, 0, 1);
  EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX)[12], 0.0);
  EXPECT_EQ(Matrix(GL_PROJECTION_MATRIX), projection);
  // The camera itself is not set again: camera_update alone has to carry the changed setting into
  // the projection. The fixture's teardown puts 45 back.
  kelvo_core_set_double(34, 90);
  kelvo_core_camera_update();
  EXPECT_NE(Matrix(GL_PROJECTION_MATRIX), projection);
}

TEST_F(KelvoState, ContextsHandlesAndTexts) {
  // The selector is truncated, so 18.9 names the main context as 18 does. The variant on the next
  // line takes 19 for the second one.
  const intptr_t main = kelvo_core_get_hglrc(18.9);
  const intptr_t second = kelvo_core_get_hglrc_di(19);
  EXPECT_NE(main, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(main, second);
  EXPECT_EQ(kelvo_core_get_hglrc(20), 0);
  EXPECT_EQ(kelvo_core_get_double(18), double(main));
  // Both 17 here and get_double's 16 give back the window's id, but get_hdc does not answer to 16.
  EXPECT_EQ(kelvo_core_get_hdc(17.9), intptr_t(id_));
  EXPECT_EQ(kelvo_core_get_hdc(16), 0);
  EXPECT_EQ(kelvo_core_get_double(16), double(id_));
  EXPECT_EQ(reinterpret_cast<intptr_t>(SDL_GL_GetCurrentContext()), main);
  const std::string version = kelvo_core_get_char(29);
  // Ties this test to Mesa's GL: under another driver the version text would not match.
  EXPECT_NE(version.find("Mesa"), std::string::npos) << version;
  EXPECT_NE(std::string(kelvo_core_get_char(30)).find("GL_ARB_multitexture"), std::string::npos);

  // The second context is selected by 19 and answers GL for the exports from then on.
  EXPECT_EQ(kelvo_core_render_set_target(19), 1.0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(SDL_GL_GetCurrentContext()), second);
  kelvo_core_set_double(74, 1);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  kelvo_core_render_set_target(7);  // other values change nothing
  EXPECT_EQ(reinterpret_cast<intptr_t>(SDL_GL_GetCurrentContext()), second);
  kelvo_core_render_set_target(18);
  EXPECT_EQ(reinterpret_cast<intptr_t>(SDL_GL_GetCurrentContext()), main);
  // Enable flags belong to a context, so the depth test turned on in the second one is still off
  // in the main one.
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

  // Closure lets go of both contexts; the texts are empty without them, and the engine's
  // GL exports then touch nothing.
  kelvo_core_closure(0.0);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_EQ(std::string(kelvo_core_get_char(29)), "");
  EXPECT_EQ(kelvo_core_camera_update(), 0.0);
  EXPECT_EQ(kelvo_core_scene_render(1, 1, 1, 0, 0, 1), 0.0);
  kelvo_core_set_double(53, 1);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
  // An old handle therefore says nothing about whether a context is alive; the 0.0 returned by
  // camera_update above does.
  EXPECT_EQ(kelvo_core_get_hglrc(18), main);  // the handles keep their old values
  // A handle that names no window fails; a second initiation lets go of the first contexts.
  EXPECT_EQ(kelvo_core_initiation(id_ + 1000, 0), 0.0);
  EXPECT_EQ(kelvo_core_initiation(-3, 0), 0.0);
  // The failed initiations must leave the engine without a context, not with a half-made one.
  EXPECT_EQ(kelvo_core_camera_update(), 0.0);
  ASSERT_EQ(kelvo_core_initiation(id_, 0), 1.0);
  // Initiates again without a closure in between, through the integer variant, and the engine must
  // still work afterwards.
  ASSERT_EQ(kelvo_core_initiation_di(int(id_), 0), 1);
  EXPECT_EQ(kelvo_core_camera_update(), 1.0);
}

// Reads level 0 of whatever texture is bound, so it depends on the load or activation before it
// leaving the right one bound.
GLint TexLevel(GLenum what) {
  EngineContext();
  GLint v = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
  return v;
}

GLint TexParameter(GLenum what) {
  EngineContext();
  GLint v = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
  return v;
}

TEST_F(KelvoState, TexturesFromFilesAndTheFrame) {
  ScratchFolder folder;
  const std::vector<unsigned char> px = {255, 0, 0,   128, 0,   255, 0,   255,
                                         0,   0, 255, 255, 255, 255, 255, 0};
  const std::string kvt = folder.Write("two.kvt", game_window::KvtBytes(16, 2, 2, 0, px));
  // The header is 3 bytes of magic, three 4-byte numbers and a flag byte, 16 in all, followed by 2
  // x 2 x 4 = 16 bytes of pixels.
  EXPECT_EQ(folder.Get("two.kvt").size(), 32u);
  const double t = kelvo_core_texture_create();
  struct Load {
    double alpha;
    GLint alpha_bits;
  };
  // Alpha is tested against zero and not truncated: 0.5 keeps 8 alpha bits. That row must come
  // last, because the read-back below compares the alpha bytes too and needs the texture that
  // stores them.
  for (const Load& l : {Load{0, 0}, Load{0.5, 8}}) {
    ASSERT_EQ(kelvo_core_texture_load(t, kvt.c_str(), l.alpha), 1.0);
    EXPECT_EQ(TexLevel(GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(TexLevel(GL_TEXTURE_ALPHA_SIZE), l.alpha_bits) << l.alpha;
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  }
  std::vector<unsigned char> back(16);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, px);

  // Raw RGBA: the caller gives the size; a file too short for it is refused.
  const std::string raw = folder.Write("raw.rgba", px);
  // Two by two pixels take 16 bytes, so this file is a single byte short.
  const std::string short_raw =
      folder.Write("short.rgba", std::vector<unsigned char>(px.begin(), px.begin() + 15));
  EXPECT_EQ(kelvo_core_texture_load_rgba(t, short_raw.c_str(), 2, 2), 0.0);
  // A 2 x 1 image needs 8 of the file's 16 bytes; the surplus is accepted.
  EXPECT_EQ(kelvo_core_texture_load_rgba(t, raw.c_str(), 2, 1), 1.0);
  EXPECT_EQ(TexLevel(GL_TEXTURE_HEIGHT), 1);
  EXPECT_EQ(kelvo_core_texture_load(t + 100, kvt.c_str(), 1), 0.0);  // no such element

  // Parameters and modes of the bound texture.
  kelvo_core_texture_parameter(168, 173);
  EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  // Unknown numbers fall back instead of failing: a first argument of 5 addresses the minifying
  // filter, and a second argument of 5 chooses GL_NEAREST.
  kelvo_core_texture_parameter(5, 177);
  EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  kelvo_core_texture_parameter(5, 5);
  EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  kelvo_core_texture_parameter(169, 179);
  EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  kelvo_core_texture_mode(181);
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);
  kelvo_core_texture_mode(0);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_REPLACE);

  // From the frame: an element with no texture yet gets its own, not the default texture.
  game_window::EngineClear(0x00FF00);
  // Two elements and two clear colours are needed to tell the cases apart: if both copies went
  // into the default texture, the blue one would overwrite the green.
  const double a = kelvo_core_texture_create(), b = kelvo_core_texture_create();
  EXPECT_EQ(kelvo_core_texture_from_render(a, 0, 0, 4, 4), 1.0);
  game_window::EngineClear(0x0000FF);
  EXPECT_EQ(kelvo_core_texture_from_render(b, 0, 0, 4, 4), 1.0);
  kelvo_core_texture_activate(a);
  EXPECT_NE(Int(GL_TEXTURE_BINDING_2D), 0);
  // The copied frame is 4 x 4 texels, 64 bytes, and GL would write past the 16 bytes left from the
  // earlier read-back.
  back.resize(4 * 4 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back[1], 255);  // a kept its green
  // Counts t, a and b; textures left over from an earlier test would upset it.
  EXPECT_EQ(kelvo_core_get_double(323), 3.0);
  kelvo_core_physic_set(220, b);
  EXPECT_EQ(kelvo_core_get_double(335), b);
  EXPECT_EQ(kelvo_core_texture_destroy(b), 1.0);
  // Destroying the current element clears the selection, so 335 reports -1 and not the old id.
  EXPECT_EQ(kelvo_core_get_double(335), -1.0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(KelvoState, TextureFileHeadersAreCheckedBeforeUse) {
  ScratchFolder folder;
  const std::vector<unsigned char> px16(16, 200);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  // This becomes a function pointer, which carries no default arguments, so each call below has to
  // pass the magic itself.
  auto kvt = game_window::KvtBytes;
  // Most rows are consistent except for one fault, so a single missing check shows. With both
  // sides negative the product -2 x -2 x 4 is still 16 and matches the payload, so the signs need
  // their own test. The 16385-wide file has all its pixels and fails on the side limit alone.
  const Case bad[] = {
      {"flag 1", kvt(16, 2, 2, 1, px16, "KVT")},
      {"magic", kvt(16, 2, 2, 0, px16, "KVX")},
      {"zero width", kvt(16, 0, 2, 0, px16, "KVT")},
      {"negative height", kvt(16, 2, -2, 0, px16, "KVT")},
      {"both negative", kvt(16, -2, -2, 0, px16, "KVT")},
      {"payload below the pixels", kvt(15, 2, 2, 0, px16, "KVT")},
      {"payload past the file", kvt(17, 2, 2, 0, px16, "KVT")},
      {"file ends in the pixels", kvt(16, 2, 2, 0, std::vector<unsigned char>(12, 1), "KVT")},
      // 65536 x 16384 x 4 overflows 32 bits to 0; and sides past 16384.
      {"overflowing size", kvt(0, 65536, 16384, 0, px16, "KVT")},
      {"too wide", kvt(16385 * 4, 16385, 1, 0, std::vector<unsigned char>(16385 * 4, 1), "KVT")},
      {"header only", std::vector<unsigned char>{'K', 'V', 'T', 16, 0}},
  };
  const std::string good = folder.Write("good.kvt", kvt(16, 2, 2, 0, px16, "KVT"));
  const double t = kelvo_core_texture_create();
  ASSERT_EQ(kelvo_core_texture_load(t, good.c_str(), 1), 1.0);
  kelvo_core_texture_activate(t);
  // Remembered so that the loop can tell a kept texture from one replaced or deleted by a failed
  // load.
  const GLint name = Int(GL_TEXTURE_BINDING_2D);
  for (const Case& c : bad) {
    const std::string path = folder.Write("bad.kvt", c.bytes);
    EXPECT_EQ(kelvo_core_texture_load(t, path.c_str(), 1), 0.0) << c.what;
    // Activated again so that the query sees this element's texture, whatever the failed load left
    // bound.
    kelvo_core_texture_activate(t);
    EXPECT_EQ(Int(GL_TEXTURE_BINDING_2D), name) << c.what;  // the element keeps its texture
  }
  EXPECT_EQ(kelvo_core_texture_load(t, folder.Path("missing.kvt").c_str(), 1), 0.0);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("missing.kvt")));     // reading creates nothing
  EXPECT_EQ(kelvo_core_texture_load(t, folder.Root().c_str(), 1), 0.0);  // not a file
  EXPECT_EQ(kelvo_core_texture_load(t, nullptr, 1), 0.0);
  // A payload longer than the pixels is allowed; what follows it is not read.
  std::vector<unsigned char> longer = px16;
  // The first 16 bytes are the pixels and the other 24 are filler that the payload of 40 counts as
  // well.
  longer.resize(40, 7);
  EXPECT_EQ(kelvo_core_texture_load(
                t, folder.Write("long.kvt", kvt(40, 2, 2, 0, longer, "KVT")).c_str(), 1),
            1.0);
  // The sizes would slip through careless arithmetic: the first wraps to 0 bytes in 32 bits and
  // the second multiplies out to 16, both within the 32-byte file.
  EXPECT_EQ(kelvo_core_texture_load_rgba(t, good.c_str(), 65536, 16384), 0.0);
  EXPECT_EQ(kelvo_core_texture_load_rgba(t, good.c_str(), -2, -2), 0.0);
}

TEST_F(KelvoState, KvtFilesWrittenAreReadBack) {
  ScratchFolder folder;
  std::vector<unsigned char> px(3 * 2 * 4);
  // The largest value is 23 x 9 = 207, so the bytes do not wrap and all differ, and a misplaced
  // one shows.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 9);
  const std::string path = folder.Path("written.kvt");
  ASSERT_TRUE(kelvo::SaveKvt(path.c_str(), 3, 2, px.data()));
  // The length, 16 + 24 = 40, is given explicitly because the header contains zero bytes that
  // would end a plain C string early.
  EXPECT_EQ(
      folder.Get("written.kvt"),
      std::string(reinterpret_cast<const char*>(game_window::KvtBytes(24, 3, 2, 0, px).data()),
                  16 + px.size()));
  kelvo::KELVO_CORE_KVT image;
  ASSERT_TRUE(image.load(path.c_str()));
  // Width and height differ, so swapping them on either side would be noticed.
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.pixels, px);
  EXPECT_FALSE(kelvo::SaveKvt(path.c_str(), 0, 2, px.data()));
}

TEST_F(KelvoState, MultitextureUnits) {
  // Depends on the fixture's teardown having switched multitexturing off after any earlier test
  // that used it.
  EXPECT_EQ(kelvo_core_put_multitexvertex(0, 0.5, 0.5), 0.0);  // off until asked for
  EXPECT_EQ(kelvo_core_texture_unit(0), 0.0);
  ASSERT_EQ(kelvo_core_texture_multi(), 1.0);
  const double units = kelvo_core_get_double(187);
  EXPECT_EQ(kelvo_core_get_double(186), 1.0);
  EXPECT_GE(units, 2.0);
  EXPECT_EQ(Int(GL_MAX_TEXTURE_UNITS_ARB), GLint(units));
  EXPECT_EQ(kelvo_core_texture_unit(1.9), 1.0);
  EXPECT_EQ(Int(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE1_ARB);
  // Units count from 0, so the count itself is the first number out of range.
  EXPECT_EQ(kelvo_core_texture_unit(units), 0.0);
  EXPECT_EQ(kelvo_core_texture_unit(-1), 0.0);
  EXPECT_EQ(kelvo_core_put_multitexvertex(1, 0.25, 0.75), 1.0);
  // GL answers this query for the active unit. It reads unit 1 because the two refused selections
  // above left that one active.
  std::vector<GLfloat> coord = Floats(GL_CURRENT_TEXTURE_COORDS, 4);
  EXPECT_EQ(coord[0], 0.25f);
  EXPECT_EQ(coord[1], 0.75f);
  EXPECT_EQ(kelvo_core_put_fogvertex(0.5), 1.0);
  EXPECT_EQ(Floats(GL_CURRENT_FOG_COORD, 1)[0], 0.5f);
  kelvo_core_texture_unit(0);
}

}  // namespace
}  // namespace gl_state

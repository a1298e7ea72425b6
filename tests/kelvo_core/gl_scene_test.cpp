// Scenes the engine renders into a game window made as the runner makes its own, read back
// from the window: camera and projection, primitives, display lists, the render queue's
// order, glyph-sheet text from a texture file, and the runner's own drawing beside them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game_window_support.h"
#include "tests/support/scratch_folder_support.h"

namespace gl_scene {
namespace {

using game_window::EngineClear;
using game_window::EngineColor;
using game_window::EnginePixel;
using game_window::EngineRect;
using game_window::RunnerPixel;
using game_window::SceneTest;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0;

class KelvoScene : public SceneTest {};

TEST_F(KelvoScene, CameraProjectsWorldPointsWhereTheyAreDrawn) {
  EngineClear(kBlack);
  // At the origin looking along +x: up is +z, and +y lies to the left.
  ASSERT_EQ(kelvo_core_camera_set(0, 0, 0, 0, 0, 0, 1, 0), 1.0);
  EXPECT_EQ(kelvo_core_camera_to_ortho(10, 0, 0), 1.0);
  EXPECT_NEAR(kelvo_core_camera_ortho_x(), 320.0, 1e-9);
  EXPECT_NEAR(kelvo_core_camera_ortho_y(), 240.0, 1e-9);
  EXPECT_EQ(kelvo_core_camera_to_ortho(-5, 0, 0), -1.0);
  const std::array<std::array<double, 3>, 3> points = {{{10, 2, 1}, {10, -3, -2}, {20, 0, 4}}};
  for (const auto& p : points) {
    EngineColor(kGreen);
    kelvo_core_primitive_begin(9);  // a square of 0.2 around the point, facing the camera
    kelvo_core_put_vertex(p[0], p[1] - 0.1, p[2] - 0.1);
    kelvo_core_put_vertex(p[0], p[1] + 0.1, p[2] - 0.1);
    kelvo_core_put_vertex(p[0], p[1] + 0.1, p[2] + 0.1);
    kelvo_core_put_vertex(p[0], p[1] - 0.1, p[2] + 0.1);
    kelvo_core_primitive_end();
  }
  for (const auto& p : points) {
    ASSERT_EQ(kelvo_core_camera_to_ortho(p[0], p[1], p[2]), 1.0);
    const int x = int(std::floor(kelvo_core_camera_ortho_x()));
    const int y = int(std::floor(kelvo_core_camera_ortho_y()));
    EXPECT_EQ(EnginePixel(x, y), kGreen) << p[0] << " " << p[1] << " " << p[2];
  }
  // Left of the screen is +y: nothing was drawn at the mirror image of the first point.
  kelvo_core_camera_to_ortho(10, -2, 1);
  EXPECT_EQ(EnginePixel(int(kelvo_core_camera_ortho_x()), int(kelvo_core_camera_ortho_y())),
            kBlack);
  // Orbiting the same point at the same distance looks back from +x.
  kelvo_core_camera_set(0, 0, 0, 0, 0, 0, 10, 1);
  EXPECT_EQ(kelvo_core_camera_from_x(), 10.0);
  EXPECT_EQ(kelvo_core_camera_to_ortho(10, 0, 0), 0.0);  // on the eye's plane
}

TEST_F(KelvoScene, PrimitivesByKind) {
  struct Case {
    double kind;
    std::vector<std::array<double, 2>> vertices;
    std::array<int, 2> inside, outside;
  };
  const Case cases[] = {
      {6, {{10, 10}, {110, 10}, {10, 110}}, {20, 20}, {100, 100}},
      // 6.9 is triangles: of four vertices only the first three make one.
      {6.9, {{500, 10}, {600, 10}, {500, 110}, {600, 110}}, {510, 20}, {590, 100}},
      {7, {{500, 200}, {600, 200}, {500, 300}, {600, 300}}, {590, 290}, {620, 250}},
      {9.9, {{150, 10}, {250, 10}, {250, 60}, {150, 60}}, {240, 50}, {260, 50}},
      // Any kind past the table begins a polygon: the fifth vertex makes the roof.
      {12, {{300, 10}, {400, 10}, {400, 100}, {350, 150}, {300, 100}}, {350, 130}, {310, 140}},
      {3, {{10, 300.5}, {200, 300.5}}, {100, 300}, {100, 310}},
  };
  for (const Case& c : cases) {
    EngineClear(kBlack);
    ASSERT_EQ(kelvo_core_camera_ortho(640, 480), 1.0);
    EngineColor(kRed);
    EXPECT_EQ(kelvo_core_primitive_begin(c.kind), 1.0);
    for (const auto& v : c.vertices) kelvo_core_put_vertex(v[0], v[1], 0);
    EXPECT_EQ(kelvo_core_primitive_end(), 1.0);
    EXPECT_EQ(EnginePixel(c.inside[0], c.inside[1]), kRed) << c.kind;
    EXPECT_EQ(EnginePixel(c.outside[0], c.outside[1]), kBlack) << c.kind;
  }
}

TEST_F(KelvoScene, DisplayListsKeepWhatEachCompiled) {
  // Made while the engine has no context: the list gets its name when first compiled.
  kelvo_core_closure(0.0);
  const double early = kelvo_core_displaylist_create();
  ASSERT_EQ(kelvo_core_initiation(id_, 0), 1.0);
  const double second = kelvo_core_displaylist_create();
  EXPECT_NE(early, second);
  EngineClear(kBlack);
  kelvo_core_camera_ortho(640, 480);
  kelvo_core_displaylist_begin(early);
  EngineColor(kRed);
  EngineRect(10, 10, 100, 100);
  kelvo_core_displaylist_end();
  kelvo_core_displaylist_begin(second);
  EngineColor(kGreen);
  EngineRect(200, 10, 300, 100);
  kelvo_core_displaylist_end();
  // Compiling draws nothing.
  EXPECT_EQ(EnginePixel(50, 50), kBlack);
  kelvo_core_displaylist_call(early);
  EXPECT_EQ(EnginePixel(50, 50), kRed);
  EXPECT_EQ(EnginePixel(250, 50), kBlack);
  kelvo_core_displaylist_call(second);
  EXPECT_EQ(EnginePixel(250, 50), kGreen);
  // -1 names the current element; a destroyed list draws nothing.
  kelvo_core_physic_set(221, early);
  EngineClear(kBlack);
  kelvo_core_camera_ortho(640, 480);
  kelvo_core_displaylist_call(-1.5);
  EXPECT_EQ(EnginePixel(50, 50), kRed);
  EXPECT_EQ(kelvo_core_displaylist_destroy(early), 1.0);
  EXPECT_EQ(kelvo_core_get_double(324), 1.0);
  EngineClear(kBlack);
  kelvo_core_camera_ortho(640, 480);
  kelvo_core_displaylist_call(early);
  kelvo_core_displaylist_call(second);
  EXPECT_EQ(EnginePixel(50, 50), kBlack);
  EXPECT_EQ(EnginePixel(250, 50), kGreen);
}

// The ids of the queue as a game walks it with the cursor.
std::vector<double> QueueWalk() {
  std::vector<double> ids;
  const int n = int(kelvo_core_get_double(325));
  kelvo_core_physic_reset(222);
  for (int i = 0; i < n; ++i) {
    ids.push_back(kelvo_core_renderqueue_get());
    kelvo_core_physic_next(222);
  }
  return ids;
}

TEST_F(KelvoScene, RenderQueueDrawsFarthestFirst) {
  const std::vector<std::pair<double, uint32_t>> things = {{10, kRed}, {20, kGreen}, {30, kBlue}};
  kelvo_core_renderqueue_add(10, 1);
  kelvo_core_renderqueue_add(20, 5);
  kelvo_core_renderqueue_add(30, 3);
  kelvo_core_renderqueue_sort();
  EXPECT_EQ(QueueWalk(), (std::vector<double>{20, 30, 10}));
  kelvo_core_renderqueue_change(20, 0);
  kelvo_core_renderqueue_sort();
  EXPECT_EQ(QueueWalk(), (std::vector<double>{30, 10, 20}));
  // Each thing drawn over the same square in queue order: the nearest shows.
  EngineClear(kBlack);
  kelvo_core_camera_ortho(640, 480);
  for (double id : QueueWalk()) {
    for (const auto& [thing, color] : things)
      if (thing == id) EngineColor(color);
    EngineRect(100, 100, 200, 200);
  }
  EXPECT_EQ(EnginePixel(150, 150), kGreen);
  kelvo_core_renderqueue_add(30, 9);  // ids may repeat; remove takes every entry of one
  kelvo_core_renderqueue_remove(30);
  EXPECT_EQ(QueueWalk(), (std::vector<double>{10, 20}));
  kelvo_core_renderqueue_clear();
  EXPECT_EQ(kelvo_core_get_double(325), 0.0);
}

// A 256 x 256 glyph sheet: cell c has red c and green 255 - c, blue 64 in its top half and
// 192 in its bottom half (rows from t = 0 on).
std::vector<unsigned char> GlyphSheet() {
  std::vector<unsigned char> p(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int code = (y / 16) * 16 + x / 16;
      unsigned char* q = &p[size_t(y * 256 + x) * 4];
      q[0] = static_cast<unsigned char>(code);
      q[1] = static_cast<unsigned char>(255 - code);
      q[2] = (y % 16) < 8 ? 64 : 192;
      q[3] = 255;
    }
  return p;
}

uint32_t Cell(int code, bool top) {
  return uint32_t(code) << 16 | uint32_t(255 - code) << 8 | (top ? 64u : 192u);
}

TEST_F(KelvoScene, TextFromAGlyphSheetFile) {
  ScratchFolder folder;
  const std::vector<unsigned char> sheet = GlyphSheet();
  const std::string path =
      folder.Write("glyphs.kvt", game_window::KvtBytes(uint32_t(sheet.size()), 256, 256, 0, sheet));
  const double tex = kelvo_core_texture_create();
  ASSERT_EQ(kelvo_core_texture_load(tex, path.c_str(), 0), 1.0);
  EngineClear(kBlack);
  kelvo_core_camera_ortho(640, 480);
  kelvo_core_set_double(54, 1);
  kelvo_core_texture_activate(tex);
  kelvo_core_texture_mode(184);
  kelvo_core_set_4double(41, 16, 16, 0, 4);
  kelvo_core_set_double(46, 10);
  EXPECT_EQ(kelvo_core_render_text("AB\nC", 100, 50), 1.0);
  kelvo_core_set_double(54, 0);
  struct Glyph {
    int code, x, y;
  };
  // A in column 0, B in column 1, C back in column 0 one glyph and the separation lower.
  for (const Glyph& g : {Glyph{65, 100, 50}, Glyph{66, 116, 50}, Glyph{67, 100, 70}}) {
    EXPECT_EQ(EnginePixel(g.x + 8, g.y + 3), Cell(g.code, true)) << g.code;
    EXPECT_EQ(EnginePixel(g.x + 8, g.y + 12), Cell(g.code, false)) << g.code;
  }
  EXPECT_EQ(EnginePixel(140, 58), kBlack);  // nothing after B
  EXPECT_EQ(EnginePixel(108, 68), kBlack);  // the separation between the rows
}

// A square of the runner's device in its pixel coordinates, textured or in a colour.
void RunnerQuad(platform::Device& d, float x0, float y0, float x1, float y1, uint32_t argb,
                platform::TextureHandle texture) {
  platform::Matrix m = platform::IdentityMatrix();
  m[0] = 2.0f / game_window::kWidth;
  m[5] = -2.0f / game_window::kHeight;
  m[12] = -1.0f;
  m[13] = 1.0f;
  d.SetTransform(platform::TransformKind::Projection, m);
  d.SetTransform(platform::TransformKind::View, platform::IdentityMatrix());
  d.SetTransform(platform::TransformKind::World, platform::IdentityMatrix());
  d.SetRenderState(platform::RenderState::Lighting, 0);
  d.SetRenderState(platform::RenderState::CullMode, 1);
  struct V {
    float x, y, z;
    uint32_t color;
    float u, v;
  };
  const V v[4] = {{x0, y0, 0, argb, 0, 0},
                  {x1, y0, 0, argb, 1, 0},
                  {x0, y1, 0, argb, 0, 1},
                  {x1, y1, 0, argb, 1, 1}};
  d.SetTexture(texture);
  d.DrawPrimitiveUP(platform::PrimitiveType::TriangleStrip, 2, v, sizeof(V),
                    platform::kFvfXyzDiffuseTex1);
  d.SetTexture(0);
  d.EndScene();
}

void RunnerFill(platform::Device& d, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) {
  d.SetViewport(platform::Viewport{x, y, w, h, 0, 1});
  d.Clear(true, false, argb, 1);
  d.SetViewport(platform::Viewport{0, 0, game_window::kWidth, game_window::kHeight, 0, 1});
}

TEST_F(KelvoScene, RunnersDrawingStaysItsOwnAroundTheEngines) {
  platform::Device& d = *game_->device;
  const platform::TextureHandle green = d.CreateTexture(4, 4, false);
  std::vector<uint32_t> texels(16, 0xFF00FF00);
  ASSERT_TRUE(d.UpdateTexture(green, 0, 0, 4, 4, texels.data(), 4));

  // The engine makes textures of its own (their GL names are the runner's numbers too) and
  // leaves its context in states that would spoil the runner's drawing.
  ScratchFolder folder;
  std::vector<unsigned char> red(4 * 4, 0);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
  const std::string path = folder.Write("red.kvt", game_window::KvtBytes(16, 2, 2, 0, red));
  for (int i = 0; i < 3; ++i) {
    const double t = kelvo_core_texture_create();
    ASSERT_EQ(kelvo_core_texture_load(t, path.c_str(), 1), 1.0);
  }
  EngineClear(kBlack);
  kelvo_core_camera_ortho(640, 480);
  EngineColor(0xFFFF00);
  EngineRect(200, 200, 260, 260);
  kelvo_core_set_4double(47, 0, 0, 0, 0);  // no colour written
  kelvo_core_set_double(100, 1);
  kelvo_core_set_2double(101, 104, 104);  // blending to black
  kelvo_core_set_double(54, 1);

  RunnerFill(d, 0, 0, 640, 480, 0xFF0000FF);
  RunnerQuad(d, 10, 10, 50, 50, 0xFFFFFFFF, green);
  RunnerFill(d, 100, 100, 50, 50, 0xFFFF0000);
  EXPECT_EQ(RunnerPixel(d, 20, 20), kGreen);
  EXPECT_EQ(RunnerPixel(d, 120, 120), kRed);
  EXPECT_EQ(RunnerPixel(d, 300, 300), kBlue);
  // The engine's square is in the engine's frame only, and its states stayed in its context.
  EXPECT_EQ(RunnerPixel(d, 230, 230), kBlue);
  EXPECT_EQ(EnginePixel(230, 230), 0xFFFF00u);
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(mask[0] || mask[1] || mask[2] || mask[3]);

  // The engine's full closure, made while the runner's context is current, deletes its own
  // names only: the runner's texture still draws.
  RunnerFill(d, 0, 0, 640, 480, 0xFF000000);
  EXPECT_EQ(kelvo_core_closure(1.0), 1.0);
  RunnerQuad(d, 10, 10, 50, 50, 0xFFFFFFFF, green);
  EXPECT_EQ(RunnerPixel(d, 20, 20), kGreen);
  ASSERT_TRUE(d.Present(platform::Rect{0, 0, 640, 480}, platform::Rect{0, 0, 640, 480}));
  uint32_t shown = 0;
  ASSERT_TRUE(d.ReadWindowImage(platform::Rect{20, 20, 21, 21}, &shown));
  EXPECT_EQ(shown & 0xFFFFFF, kGreen);
  d.FreeTexture(green);
}

}  // namespace
}  // namespace gl_scene

// 3D mode, cameras, world transforms and their stack, lights, the 3D builder and
// the shapes, on the recording device.
#include "media/Graphics_3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "media/Graphics_D3D.h"
#include "media/Graphics_D3DX8.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Surface.h"
#include "media/Graphics_Texture.h"
#include "platform/Platform_Message.h"
#include "recording_3d_fixture.h"

using platform::PrimitiveType;
using platform::StageState;
using platform::TransformKind;

namespace {

// Adds two ways of reading the recorder to the shared fixture: World looks at the transform held
// right now, AddressingAtDraws at the log since it was last cleared.
class ThreeDTest : public Recording3DTest {
 protected:
  // Sends a point through the recorded world matrix, so the tests state where a point lands
  // instead of comparing sixteen matrix elements.
  TVector3 World(float x, float y, float z) const {
    return D3DXVec3TransformCoord(TVector3{x, y, z}, rec->transforms[size_t(TransformKind::World)]);
  }

  // The texture addressing the device held when each primitive was drawn.
  std::vector<uint32_t> AddressingAtDraws() const {
    std::vector<uint32_t> out;
    // The replay starts from 0 and not from what the device holds. After ClearLog, a draw
    // therefore reports 0 until a new AddressU call is logged.
    uint32_t address = 0;
    for (const auto& c : rec->calls) {
      if (c.name == "SetStageState" && c.args[0] == double(StageState::AddressU))
        address = uint32_t(c.args[1]);
      if (c.name == "DrawPrimitiveUP") out.push_back(address);
    }
    return out;
  }
};

// The tolerance is there for the rotations: the sine and cosine of a quarter turn are not exact in
// floating point, so a coordinate meant to be 0 comes out as a tiny remainder.
void ExpectNear(const TVector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4);
  EXPECT_NEAR(v.y, y, 1e-4);
  EXPECT_NEAR(v.z, z, 1e-4);
}

}  // namespace

TEST_F(ThreeDTest, DrawDepthIsClampedInThreeDAndZeroInTwoD) {
  struct Case {
    double z;
    float in3D;
  } cases[] = {{20000, 16000}, {-20000, -16000}, {5.5, 5.5f}, {16000, 16000}, {0, 0}};
  for (const Case& c : cases) {
    // In 2D even a depth within the limits, such as 5.5, is stored as 0. The same table runs again
    // after the switch to 3D, where 20000 becomes 16000 and 5.5 is kept.
    SetDrawDepth(c.z);
    EXPECT_EQ(DrawDepth, 0) << c.z;
  }
  Set3DMode(true);
  for (const Case& c : cases) {
    SetDrawDepth(c.z);
    EXPECT_EQ(DrawDepth, c.in3D) << c.z;
  }
}

TEST_F(ThreeDTest, ThreeDModeResetsTheDeviceWithDepthAndFreesSurfaces) {
  // Made before the mode changes, so that the reset has a surface to free.
  const int32_t surface = CreateSurface(16, 16);
  ASSERT_TRUE(SurfaceExists(surface));
  Set3DMode(true);
  EXPECT_TRUE(Is3DMode());
  EXPECT_TRUE(Perspective());
  EXPECT_TRUE(HiddenSurfaceRemoval());
  ASSERT_EQ(rec->Calls("Reset").size(), 1u);
  EXPECT_EQ(rec->Calls("Reset")[0]->args[2], 1);  // with a depth buffer
  EXPECT_EQ(rec->renderStates[size_t(platform::RenderState::ZEnable)], 1u);
  EXPECT_FALSE(SurfaceExists(surface));
  // Unchanged: nothing happens.
  Set3DMode(true);
  // Still one reset: asking for the mode already in force must not go through the device again, as
  // a reset costs the game its surfaces.
  EXPECT_EQ(rec->Calls("Reset").size(), 1u);
  Set3DMode(false);
  EXPECT_FALSE(Is3DMode());
  EXPECT_FALSE(Perspective());
  // Entry 1 is the reset made on leaving 3D. The log was not cleared, so entry 0 is still the one
  // made on entering.
  EXPECT_EQ(rec->Calls("Reset")[1]->args[2], 0);
  EXPECT_EQ(rec->renderStates[size_t(platform::RenderState::ZEnable)], 0u);
}

TEST_F(ThreeDTest, AFailedResetShowsTheMessageAndStaysInTwoD) {
  // Declared before the scope that points to it, so it is destroyed after that scope has ended.
  platform::ScriptedMessageSink sink;
  platform::ScopedServices scoped({.messages = &sink});
  // The flag is not set back, so the second attempt in 2D runs under it too, and still just one
  // message is expected.
  rec->resetResult = false;
  Set3DMode(true);
  EXPECT_FALSE(Is3DMode());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Failed to use 3D mode."});
  ASSERT_EQ(rec->Calls("Reset").size(), 2u);  // once more, in 2D
  EXPECT_EQ(rec->Calls("Reset")[1]->args[2], 0);
}

TEST_F(ThreeDTest, TheDepthBufferIsClearedOnlyInThreeD) {
  ClearZBuffer();
  EXPECT_TRUE(rec->Calls("Clear").empty());
  Set3DMode(true);
  // Drops what the mode switch logged, so the single Clear counted below can only come from
  // ClearZBuffer.
  rec->ClearLog();
  ClearZBuffer();
  ASSERT_EQ(rec->Calls("Clear").size(), 1u);
  const auto& c = *rec->Calls("Clear")[0];
  EXPECT_EQ(c.args[0], 0);  // the target is kept
  EXPECT_EQ(c.args[1], 1);
  // Depth is cleared to 1.0, the far end of Direct3D's depth range, so that whatever is drawn next
  // lies in front of it.
  EXPECT_EQ(c.args[3], 1.0);
}

TEST_F(ThreeDTest, TransformsSetAndAdd) {
  // Scaling comes first and the added translation after it: x = 1 becomes 2, then 12. The other
  // order would give (1 + 10) * 2 = 22.
  SetTransformScaling(2, 2, 2);
  AddTransformTranslation(10, 0, 0);
  ExpectNear(World(1, 0, 0), 12, 0, 0);
  // Turned by 90 degrees, +x goes to -y: up on a screen whose y points down.
  SetTransformRotationZ(90);
  ExpectNear(World(1, 0, 0), 0, -1, 0);
  // The axis has length 5 and gives the same turn as the unit z axis, so callers need not
  // normalise it.
  SetTransformRotationAxis(0, 0, 5, 90);
  ExpectNear(World(1, 0, 0), 0, -1, 0);
  SetTransformRotationX(90);
  ExpectNear(World(0, 1, 0), 0, 0, -1);
  SetTransformRotationY(90);
  ExpectNear(World(0, 0, 1), -1, 0, 0);
  // Added rotations apply after what is there.
  SetTransformTranslation(5, 0, 0);
  // The origin sits at (5, 0, 0) when the turn is added, and swings to (0, -5, 0); the scaling by
  // 3 then takes it to (0, -15, 0). Had the turn gone in front, the origin would have stayed at
  // (5, 0, 0).
  AddTransformRotationZ(90);
  ExpectNear(World(0, 0, 0), 0, -5, 0);
  AddTransformScaling(1, 3, 1);
  ExpectNear(World(0, 0, 0), 0, -15, 0);
  SetTransformIdentity();
  ExpectNear(World(7, 8, 9), 7, 8, 9);
}

TEST_F(ThreeDTest, TheTransformStackHoldsAThousandAndOne) {
  EXPECT_TRUE(TransformStackEmpty());
  // On an empty stack, taking, applying and discarding report false instead of touching the world
  // transform.
  EXPECT_FALSE(PopTransform());
  EXPECT_FALSE(ApplyTopTransform());
  EXPECT_FALSE(DiscardTransform());
  SetTransformTranslation(1, 2, 3);
  // Fills the stack to its last place; the push after the loop is the first to be refused.
  for (int i = 0; i < kTransformStackSize; ++i) ASSERT_TRUE(PushTransform()) << i;
  EXPECT_FALSE(PushTransform());
  EXPECT_FALSE(TransformStackEmpty());
  ClearTransformStack();
  EXPECT_TRUE(TransformStackEmpty());

  // Pop takes the saved transform back off; top keeps it; discard drops it.
  ASSERT_TRUE(PushTransform());
  // What was just pushed is the (1, 2, 3) set before the stack was filled, since clearing the
  // stack leaves the world transform alone. Moving to (9, 9, 9) makes the return to it visible.
  SetTransformTranslation(9, 9, 9);
  ASSERT_TRUE(ApplyTopTransform());
  ExpectNear(World(0, 0, 0), 1, 2, 3);
  SetTransformTranslation(9, 9, 9);
  ASSERT_TRUE(PopTransform());
  ExpectNear(World(0, 0, 0), 1, 2, 3);
  EXPECT_TRUE(TransformStackEmpty());
  ASSERT_TRUE(PushTransform());
  ASSERT_TRUE(DiscardTransform());
  EXPECT_TRUE(TransformStackEmpty());
}

TEST_F(ThreeDTest, CamerasAreTheMatricesTheyName) {
  // These point into the recorder, so they show the matrices as they are after each later call.
  // Values to compare against must be copied, as with "before".
  const TMatrix* view = &rec->transforms[size_t(TransformKind::View)];
  const TMatrix* projection = &rec->transforms[size_t(TransformKind::Projection)];
  const TMatrix before = *projection;
  SetProjectionLookAt(0, 0, -10, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(*view, D3DXMatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0}));
  EXPECT_EQ(*projection, before);
  SetProjectionExt(1, 2, 3, 4, 5, 6, 0, 0, 1, 60, 1.5, 2, 500);
  EXPECT_EQ(*view, D3DXMatrixLookAtLH({1, 2, 3}, {4, 5, 6}, {0, 0, 1}));
  // The angle is passed in degrees and reaches the matrix in radians: 60 becomes about 1.0472.
  EXPECT_EQ(*projection,
            D3DXMatrixPerspectiveFovLH(float(60 * std::numbers::pi / 180), 1.5f, 2, 500));

  // The area cameras are the two projections a view gets.
  SetProjectionOrtho(10, 20, 300, 200, 30);
  const TMatrix orthoView = *view, ortho = *projection;
  // SetProjection chooses by mode: in 2D it must match the orthographic camera just copied, and
  // after Set3DMode(true) the same arguments must give the perspective one.
  SetProjection(10, 20, 300, 200, 30);
  EXPECT_EQ(*view, orthoView);
  EXPECT_EQ(*projection, ortho);
  SetProjectionPerspective(10, 20, 300, 200, 30);
  const TMatrix perspectiveView = *view, perspective = *projection;
  Set3DMode(true);
  SetProjection(10, 20, 300, 200, 30);
  EXPECT_EQ(*view, perspectiveView);
  EXPECT_EQ(*projection, perspective);
  // The view's width is scaled to 1 and its height to the aspect, 200 / 300 or about 0.667, with
  // the near plane at 1 and the far plane at 32000.
  EXPECT_EQ(perspective, D3DXMatrixPerspectiveLH(1, 200.0f / 300, 1, 32000));
}

TEST_F(ThreeDTest, LightRecords) {
  DefinePointLight(2, 0x204080, 1, 2, 3, 50);
  // A range of 0 is the edge case of the falloff, which is 4 / range: 50 gives 0.08, while 0 must
  // give 0 and not a division by zero.
  DefinePointLight(3, 0xFFFFFF, 0, 0, 0, 0);
  DefineDirectionalLight(0, 0x0000FF, 0, 0, 1);
  DefineDirectionalLight(-1, 0x0000FF, 0, 0, 1);  // ignored
  EnableLight(-4, true);                          // ignored
  EnableLight(2, true);
  // Ids 0, 2 and 3. The negative ids leave no entry, and the counts at the end show that they do
  // not reach the device either.
  ASSERT_EQ(rec->lights.Entries().size(), 3u);
  const platform::Light& point = rec->lights.Entries().at(2).light;
  // Direct3D's light types: 1 is a point light and 3, further down, a directional one.
  EXPECT_EQ(point.type, 1);
  EXPECT_FLOAT_EQ(point.diffuse[0], 0x80 / 255.0f);  // red is the low byte
  EXPECT_FLOAT_EQ(point.diffuse[1], 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(point.diffuse[2], 0x20 / 255.0f);
  EXPECT_EQ(point.diffuse[3], 0);
  EXPECT_EQ(point.position[2], 3);
  EXPECT_EQ(point.range, 50);
  EXPECT_EQ(point.attenuation0, 1);
  EXPECT_FLOAT_EQ(point.attenuation1, 4.0f / 50);
  EXPECT_EQ(point.attenuation2, 0);
  EXPECT_TRUE(rec->lights.Entries().at(2).enabled);
  EXPECT_EQ(rec->lights.Entries().at(3).light.attenuation1, 0);  // range 0
  const platform::Light& sun = rec->lights.Entries().at(0).light;
  EXPECT_EQ(sun.type, 3);
  EXPECT_EQ(sun.direction[2], 1);
  EXPECT_EQ(sun.attenuation0, 0);
  EXPECT_EQ(rec->Calls("SetLight").size(), 3u);
  EXPECT_EQ(rec->Calls("LightEnable").size(), 1u);
}

TEST_F(ThreeDTest, TheBuilderKeepsAThousandAndOneVerticesOfThirtySixBytes) {
  // Used by the adders that take no colour. Alpha 0.5 is 127.5 of 255 and is stored as 128, hence
  // the 0x80 on top of vertex 0.
  SetDrawColor(0x00FF00);
  SetDrawAlpha(0.5);
  BeginPrimitive3D(1, -1);
  AddVertex3D(1, 2, 3);
  AddVertex3DColor(0, 0, 0, 0x0000FF, 1);
  AddVertex3DTexture(0, 0, 0, 0.25, 0.75);
  AddVertex3DTextureColor(0, 0, 0, 1, 2, 0xFF0000, 0);
  AddVertex3DNormal(0, 0, 0, 0, 0, -1);
  AddVertex3DNormalColor(0, 0, 0, 1, 0, 0, 0xFFFFFF, 1);
  AddVertex3DNormalTexture(0, 0, 0, 0, 1, 0, 3, 4);
  AddVertex3DNormalTextureColor(4, 5, 6, 0, 0, 1, 5, 6, 0x000000, 1);
  // Eight vertices are already in, so this loop's vertex i lands at index 8 + i. The last to fit
  // is i = 992 at index 1000; the rest are dropped without disturbing those before them.
  for (int i = 0; i < 1500; ++i) AddVertex3D(i, 0, 0);
  EXPECT_EQ(Primitive3DVertexCount(), kBuilder3DSize);
  EndPrimitive3D();
  const auto& d = *Draws().back();
  EXPECT_EQ(d.args[0], double(PrimitiveType::PointList));
  EXPECT_EQ(d.args[1], kBuilder3DSize);
  // Position 12 bytes, normal 12, colour 4 and texture coordinates 8 make 36. The device walks the
  // vertices by this stride, so it must agree with the format flags checked next.
  EXPECT_EQ(d.args[2], 36);
  EXPECT_EQ(d.args[3], double(platform::kFvfXyzNormalDiffuseTex1));
  const auto& v = d.vertices;
  EXPECT_EQ(v[0].z, 3);
  EXPECT_EQ(v[0].color, 0x8000FF00u);  // the drawing colour
  // Game colours hold red in the low byte and device colours hold it above green and blue, so
  // 0x0000FF with alpha 1 becomes 0xFFFF0000.
  EXPECT_EQ(v[1].color, 0xFFFF0000u);
  EXPECT_EQ(v[2].u, 0.25f);
  EXPECT_EQ(v[2].v, 0.75f);
  EXPECT_EQ(v[3].color, 0x000000FFu);
  EXPECT_EQ(v[4].nz, -1);
  EXPECT_EQ(v[5].nx, 1);
  EXPECT_EQ(v[6].ny, 1);
  EXPECT_EQ(v[6].u, 3);
  EXPECT_EQ(v[7].x, 4);
  EXPECT_EQ(v[7].nz, 1);
  EXPECT_EQ(v[7].v, 6);
  EXPECT_EQ(v[7].color, 0xFF000000u);
  EXPECT_EQ(v[1000].x, 992);
  // The vertices stay: a second end draws them again.
  EndPrimitive3D();
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(ThreeDTest, BuilderCountsAndTextures) {
  // Leftover vertices do not count. For n vertices the kinds 1 to 6 give n, n / 2, n - 1, n / 3, n
  // - 2 and n - 2 primitives, so 7 vertices of kind 4 make 2 triangles. Kinds 0 and 7 are outside
  // the range and draw nothing.
  struct Case {
    int kind, vertices, primitives;
  } cases[] = {{1, 4, 4}, {2, 5, 2}, {3, 1, 0}, {3, 3, 2}, {4, 7, 2},
               {5, 2, 0}, {5, 5, 3}, {6, 4, 2}, {0, 9, 0}, {7, 9, 0}};
  for (const Case& c : cases) {
    rec->ClearLog();
    BeginPrimitive3D(c.kind, -1);
    for (int i = 0; i < c.vertices; ++i) AddVertex3D(i, i, i);
    EndPrimitive3D();
    // With nothing complete to draw, the device must get no draw call at all, not one with a count
    // of 0.
    if (c.primitives == 0) {
      EXPECT_TRUE(Draws().empty()) << c.kind << " " << c.vertices;
    } else {
      ASSERT_EQ(Draws().size(), 1u);
      EXPECT_EQ(Draws()[0]->args[1], c.primitives) << c.kind;
    }
  }
  // The texture is set for the draw and taken off after it; addressing follows
  // the stored repeat flag, whatever a quad left.
  const int32_t tex = NewTexture(8, 8, false);
  SetTextureRepeat(true);
  DrawTexture(tex, 0, 0);  // leaves clamp
  // Clearing here removes the quad's addressing calls. The 1 (wrap) found at the draw must then
  // have been sent by the builder itself.
  rec->ClearLog();
  BeginPrimitive3D(4, tex);
  for (int i = 0; i < 3; ++i) AddVertex3D(i, 0, 0);
  EndPrimitive3D();
  EXPECT_EQ(Draws()[0]->args[4], double(TextureSurface(tex)));
  EXPECT_EQ(rec->texture, 0u);
  EXPECT_EQ(AddressingAtDraws(), std::vector<uint32_t>{1});
}

TEST_F(ThreeDTest, BlockFacesNormalsAndCorners) {
  DrawBlock(-1, 0, 0, 0, 10, 20, 30, 2, 3);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 6u);
  // Listed in drawing order: low z, high z, high y, high x, low y, low x. Both faces and corners
  // are compared by index, so a change in either order fails here even if the block looks the
  // same.
  struct Face {
    float nx, ny, nz;
    float corners[4][3];
  } faces[] = {
      {0, 0, -1, {{0, 0, 0}, {0, 20, 0}, {10, 20, 0}, {10, 0, 0}}},
      {0, 0, 1, {{0, 0, 30}, {10, 0, 30}, {10, 20, 30}, {0, 20, 30}}},
      {0, 1, 0, {{0, 20, 0}, {0, 20, 30}, {10, 20, 30}, {10, 20, 0}}},
      {1, 0, 0, {{10, 20, 0}, {10, 20, 30}, {10, 0, 30}, {10, 0, 0}}},
      {0, -1, 0, {{10, 0, 0}, {10, 0, 30}, {0, 0, 30}, {0, 0, 0}}},
      {-1, 0, 0, {{0, 0, 0}, {0, 0, 30}, {0, 20, 30}, {0, 20, 0}}},
  };
  for (size_t f = 0; f < 6; ++f) {
    const auto& d = *draws[f];
    EXPECT_EQ(d.args[0], double(PrimitiveType::TriangleFan));
    ASSERT_EQ(d.vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const auto& v = d.vertices[i];
      EXPECT_EQ(v.x, faces[f].corners[i][0]) << f << " " << i;
      EXPECT_EQ(v.y, faces[f].corners[i][1]) << f << " " << i;
      EXPECT_EQ(v.z, faces[f].corners[i][2]) << f << " " << i;
      EXPECT_EQ(v.nx, faces[f].nx);
      EXPECT_EQ(v.ny, faces[f].ny);
      EXPECT_EQ(v.nz, faces[f].nz);
      EXPECT_EQ(v.color, 0xFFFFFFFFu);
    }
  }
  // Texture coordinates: face 2 runs along x first, the others along the second corner.
  const float first[4][2] = {{0, 0}, {0, 3}, {2, 3}, {2, 0}};
  const float second[4][2] = {{0, 0}, {2, 0}, {2, 3}, {0, 3}};
  // The horizontal repeat, 2, goes to u and the vertical one, 3, to v. The tables differ in which
  // of them has been reached at the second corner.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(draws[0]->vertices[i].u, first[i][0]);
    EXPECT_EQ(draws[0]->vertices[i].v, first[i][1]);
    EXPECT_EQ(draws[1]->vertices[i].u, second[i][0]);
    EXPECT_EQ(draws[1]->vertices[i].v, second[i][1]);
    EXPECT_EQ(draws[5]->vertices[i].u, first[i][0]);
  }
}

TEST_F(ThreeDTest, ShapesRepeatTheirTextureAndPutTheSettingBack) {
  DrawBlock(-1, 0, 0, 0, 1, 1, 1, 1, 1);
  DrawCylinder(-1, true, 8, 0, 0, 0, 1, 1, 1, 1, 1);
  DrawFloor(-1, 0, 0, 0, 1, 1, 1, 1, 1);
  // The stored setting is off, yet the shapes must draw with 1, wrap; afterwards the device has to
  // be back at 3, clamp.
  for (uint32_t a : AddressingAtDraws()) EXPECT_EQ(a, 1u);
  // Six block faces, three parts of a closed cylinder and one floor. The count also keeps the loop
  // above from passing on an empty list.
  EXPECT_EQ(AddressingAtDraws().size(), 6u + 3u + 1u);
  EXPECT_FALSE(TextureRepeat());
  EXPECT_EQ(rec->stageStates[size_t(StageState::AddressU)], 3u);
  // A wall without length draws nothing and leaves the setting as it was.
  rec->ClearLog();
  // Both ends are at (5, 5), so there is no direction to take a normal from. The log must stay
  // empty, without even a state change.
  DrawWall(-1, 5, 5, 0, 5, 5, 10, 1, 1);
  EXPECT_TRUE(rec->calls.empty());
}

TEST_F(ThreeDTest, CylinderStepsAndVertices) {
  struct Case {
    int steps, used;
  } cases[] = {{2, 3}, {3, 3}, {16, 16}, {500, 128}};
  // Steps are held between 3 and 128. A closed cylinder is a fan, a strip and a fan: 16 steps give
  // 16 triangles in each cap and 32 around the side.
  for (const Case& c : cases) {
    rec->ClearLog();
    DrawCylinder(-1, true, c.steps, 0, 0, 0, 10, 20, 5, 4, 2);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0]->args[0], double(PrimitiveType::TriangleFan));
    EXPECT_EQ(draws[0]->args[1], c.used);
    EXPECT_EQ(draws[1]->args[0], double(PrimitiveType::TriangleStrip));
    EXPECT_EQ(draws[1]->args[1], 2 * c.used);
    EXPECT_EQ(draws[2]->args[1], c.used);
  }
  rec->ClearLog();
  // The box 10 by 20 has its centre at (5, 10) and radii 5 and 10, so with four steps the second
  // pair stands at (5, 20) and its u is 4 * 1 / 4 = 1.
  DrawCylinder(-1, false, 4, 0, 0, 0, 10, 20, 5, 4, 2);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);  // open: the side only
  const auto& side = draws[0]->vertices;
  // Pairs top then bottom; i = 1 is a quarter turn: (cx, cy + ry).
  EXPECT_EQ(side[2].x, 5 + 5 * float(std::cos(std::numbers::pi / 2)));
  EXPECT_EQ(side[2].y, 20);
  EXPECT_EQ(side[2].z, 5);
  EXPECT_EQ(side[2].u, 1);
  EXPECT_EQ(side[2].v, 2);
  EXPECT_EQ(side[3].z, 0);
  EXPECT_EQ(side[3].v, 0);
  EXPECT_EQ(side[2].ny, 1);
  // The fifth pair closes the ring at the place of the first, but needs vertices of its own: its u
  // is 4 where the first has 0.
  EXPECT_EQ(side[8].u, 4);
}

TEST_F(ThreeDTest, CapsAndCones) {
  DrawCylinder(-1, true, 4, 0, 0, 0, 10, 10, 5, 1, 3);
  auto draws = Draws();
  // The top cap at z2 faces +z with v = vrepeat; the bottom runs the rim backwards.
  EXPECT_EQ(draws[0]->vertices[0].x, 5);
  EXPECT_EQ(draws[0]->vertices[0].z, 5);
  EXPECT_EQ(draws[0]->vertices[0].nz, 1);
  for (const auto& v : draws[0]->vertices) EXPECT_EQ(v.v, 3);
  // Running the rim backwards reverses the winding, which lets the bottom cap face down while the
  // top one faces up.
  EXPECT_EQ(draws[2]->vertices[1].x, draws[0]->vertices.back().x);
  EXPECT_EQ(draws[2]->vertices[0].nz, -1);
  EXPECT_EQ(draws[2]->vertices[0].z, 0);
  rec->ClearLog();
  DrawCone(-1, true, 4, 0, 0, 0, 10, 10, 5, 1, 3);
  draws = Draws();
  ASSERT_EQ(draws.size(), 2u);  // no top cap
  const auto& side = draws[0]->vertices;
  EXPECT_EQ(side[0].x, 5);  // the apex
  EXPECT_EQ(side[0].z, 5);
  EXPECT_EQ(side[0].nz, 1);
  EXPECT_EQ(side[1].x, 10);
  // The rim's normal points straight out, as on a cylinder; it does not lean with the slope of the
  // cone.
  EXPECT_EQ(side[1].nx, 1);
  rec->ClearLog();
  DrawCone(-1, false, 4, 0, 0, 0, 10, 10, 5, 1, 3);
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(ThreeDTest, EllipsoidBands) {
  DrawEllipsoid(-1, 24, 0, 0, 0, 10, 20, 40, 2, 6);
  const auto draws = Draws();
  // There are half as many bands as steps, 12 for 24, and each is a strip of 25 pairs, the last
  // pair closing the ring.
  ASSERT_EQ(draws.size(), 12u);
  for (const auto* d : draws) {
    EXPECT_EQ(d->args[0], double(PrimitiveType::TriangleStrip));
    EXPECT_EQ(d->vertices.size(), 50u);
  }
  // The first vertex is the pole at z1 + 2 rz; normals are the unit sphere's.
  const auto& v0 = draws[0]->vertices[0];
  EXPECT_EQ(v0.z, 40);
  EXPECT_EQ(v0.nz, 1);
  EXPECT_EQ(draws[11]->vertices[1].z, 0);
  EXPECT_NEAR(draws[11]->vertices[1].nz, -1, 1e-6);
  // Each band spans one twelfth of the vertical repeat: band 3 runs from 6 * 3 / 12 = 1.5 to 2,
  // where band 4 takes over.
  EXPECT_EQ(draws[3]->vertices[0].v, 6 * 3 / 12.0f);
  EXPECT_EQ(draws[3]->vertices[1].v, 6 * 4 / 12.0f);
  // Steps are clamped as for the cylinder: 3 gives 2 bands of 4 pairs.
  rec->ClearLog();
  // One step is raised to 3, and half of an odd count is rounded up, giving 2 bands.
  DrawEllipsoid(-1, 1, 0, 0, 0, 1, 1, 1, 1, 1);
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0]->vertices.size(), 8u);
}

TEST_F(ThreeDTest, WallAndFloor) {
  // The wall covers (3, 4), a length of 5, and its normal is (dy, -dx) / 5 = (0.8, -0.6). Swapping
  // the two ends would turn it to face the other way.
  DrawWall(-1, 0, 0, 0, 3, 4, 10, 2, 1);
  const auto& wall = Draws().back()->vertices;
  ASSERT_EQ(wall.size(), 4u);
  EXPECT_FLOAT_EQ(wall[0].nx, 0.8f);
  EXPECT_FLOAT_EQ(wall[0].ny, -0.6f);
  EXPECT_EQ(wall[1].x, 3);
  EXPECT_EQ(wall[1].z, 0);
  EXPECT_EQ(wall[1].u, 2);
  EXPECT_EQ(wall[2].z, 10);
  EXPECT_EQ(wall[3].x, 0);
  EXPECT_EQ(wall[3].v, 1);
  DrawFloor(-1, 0, 0, 1, 10, 20, 7, 2, 3);
  const auto& floor = Draws().back()->vertices;
  // The normal stays straight up although this floor climbs from 1 to 7; it is not tilted with the
  // slope.
  EXPECT_EQ(floor[0].nz, 1);
  EXPECT_EQ(floor[1].y, 20);
  EXPECT_EQ(floor[1].z, 1);  // the height runs from z1 at x1 ..
  EXPECT_EQ(floor[2].z, 7);  // .. to z2 at x2
  EXPECT_EQ(floor[3].x, 10);
  EXPECT_EQ(floor[3].u, 2);
  EXPECT_EQ(floor[3].v, 0);
}

TEST_F(ThreeDTest, NothingWithoutADevice) {
  // The calls that follow have no results to check: the test is that they return without a device
  // to talk to.
  FreeDevice();
  SetTransformTranslation(1, 1, 1);
  SetProjectionOrtho(0, 0, 10, 10, 0);
  DefinePointLight(0, 0, 0, 0, 0, 10);
  DrawBlock(-1, 0, 0, 0, 1, 1, 1, 1, 1);
  EXPECT_TRUE(PushTransform());  // the stack keeps working
  EXPECT_TRUE(PopTransform());
}

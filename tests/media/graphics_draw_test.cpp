// 2D shapes and the primitive builder, on the recording device.
#include "media/Graphics_Draw.h"

#include <gtest/gtest.h>

#include "media/Graphics_D3D.h"
#include "media/Graphics_Texture.h"
#include "recording_device_fixture.h"

using platform::PrimitiveType;

using DrawTest = RecordingTest;

// Colours are given with red in the low byte and combined with the alpha into ARGB. Changing
// either part must keep the other, and alpha is clamped to 0 to 1.
TEST_F(DrawTest, ColourAndAlphaTogether) {
  SetDrawAlpha(1.5);
  EXPECT_EQ(DrawingAlpha(), 1);
  SetDrawColor(0x0000FF);
  EXPECT_EQ(DrawingColorARGB(), 0xFFFF0000u);
  SetDrawAlpha(0.5);
  // 0.5 x 255 = 127.5, which rounds up to 0x80.
  EXPECT_EQ(DrawingColorARGB(), 0x80FF0000u);
  SetDrawColor(0x00FF00);
  EXPECT_EQ(DrawingColorARGB(), 0x8000FF00u);
  EXPECT_EQ(DrawingColor(), 0x00FF00u);
  SetDrawAlpha(-3);
  EXPECT_EQ(DrawingColorARGB() >> 24, 0u);
}

// The logged arguments are primitive type, primitive count, vertex stride, vertex format and
// texture. Sixteen bytes hold three float coordinates and one colour; positions must arrive
// exactly as given.
TEST_F(DrawTest, ShapesUseTheSixteenByteVertexUnshifted) {
  DrawRectangle(1, 2, 3, 4, false);
  const auto& d = LastDraw();
  EXPECT_EQ(d.args[0], double(PrimitiveType::TriangleFan));
  EXPECT_EQ(d.args[2], 16);
  EXPECT_EQ(d.args[3], double(platform::kFvfXyzDiffuse));
  EXPECT_EQ(d.args[4], 0);  // no texture
  EXPECT_FLOAT_EQ(d.vertices[0].x, 1);
  EXPECT_FLOAT_EQ(d.vertices[2].y, 4);
  DrawRectangle(1, 2, 3, 4, true);
  EXPECT_EQ(LastDraw().args[0], double(PrimitiveType::LineStrip));
  // Four lines need five vertices, so the last one repeats the first corner to close the outline.
  EXPECT_EQ(LastDraw().args[1], 4);
  EXPECT_FLOAT_EQ(LastDraw().vertices[4].x, 1);
  DrawTriangle(0, 0, 1, 0, 0, 1, true);
  EXPECT_EQ(LastDraw().args[1], 3);
  DrawLineColor(0, 0, 5, 5, 0x0000FF, 0xFF0000);
  EXPECT_EQ(LastDraw().vertices[0].color, 0xFFFF0000u);
  EXPECT_EQ(LastDraw().vertices[1].color, 0xFF0000FFu);
}

TEST_F(DrawTest, CirclePrecision) {
  // The value is cut to a multiple of 4 and held within 4 to 64: 30 gives 28, 3 gives 4 and 100
  // gives 64.
  const std::pair<int, int> cases[] = {{3, 4}, {30, 28}, {100, 64}, {24, 24}, {-5, 4}};
  for (auto [in, out] : cases) {
    SetCirclePrecision(in);
    EXPECT_EQ(CirclePrecision(), out) << in;
  }
}

TEST_F(DrawTest, EllipseFanAndClosedOutline) {
  SetCirclePrecision(24);
  DrawEllipseColor(0, 0, 20, 10, 0x0000FF, 0xFF0000, false);
  const auto& fan = LastDraw();
  EXPECT_EQ(fan.args[0], double(PrimitiveType::TriangleFan));
  // 24 triangles take 26 vertices: the centre, 24 rim points and the first rim point again at
  // index 25. The centre has the first colour and the rim the second.
  EXPECT_EQ(fan.args[1], 24);
  EXPECT_FLOAT_EQ(fan.vertices[0].x, 10);
  EXPECT_FLOAT_EQ(fan.vertices[0].y, 5);
  EXPECT_EQ(fan.vertices[0].color, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(fan.vertices[1].x, 20);
  EXPECT_EQ(fan.vertices[1].color, 0xFF0000FFu);
  // Compared with a tolerance because a full turn in floating point need not return to exactly the
  // same point.
  EXPECT_NEAR(fan.vertices[25].x, fan.vertices[1].x, 1e-4);

  DrawEllipse(0, 0, 20, 10, true);
  const auto& ring = LastDraw();
  EXPECT_EQ(ring.args[0], double(PrimitiveType::LineStrip));
  EXPECT_EQ(ring.args[1], 24);
  // Starts at rim point 23 and ends there: a closed polygon of 24 sides.
  EXPECT_NEAR(ring.vertices[0].x, ring.vertices[24].x, 1e-4);
  EXPECT_NEAR(ring.vertices[0].y, ring.vertices[24].y, 1e-4);
}

TEST_F(DrawTest, RoundRectangle) {
  SetCirclePrecision(24);
  DrawRoundRect(0, 0, 6, 40, false);
  const auto& d = LastDraw();
  // 28 triangles take 30 vertices: the centre, 28 rim points and the first rim point repeated at
  // index 29.
  EXPECT_EQ(d.args[1], 24 + 4);
  ASSERT_EQ(d.vertices.size(), 24u + 6);
  // A box 6 wide uses a corner width of 6: the arcs meet in x at the centre.
  EXPECT_FLOAT_EQ(d.vertices[1].x, 3 + 3);
  // The first rim point is on the right side where the lower corner begins, 5 above the bottom
  // edge: 40 - 5 = 35.
  EXPECT_FLOAT_EQ(d.vertices[1].y, 20 + 15);
  EXPECT_FLOAT_EQ(d.vertices[29].x, d.vertices[1].x);
  DrawRoundRect(0, 0, 6, 40, true);
  EXPECT_EQ(LastDraw().args[1], 24 + 5);
  // The first two outline vertices share their x, so the outline opens with a straight vertical
  // side.
  EXPECT_FLOAT_EQ(LastDraw().vertices[0].x, LastDraw().vertices[1].x);
}

TEST_F(DrawTest, Arrow) {
  rec->ClearLog();
  // The requested head of 50 is longer than the line, so it is cut to 20. The head then starts at
  // x = 0 and its tip is the end point.
  DrawArrow(0, 0, 20, 0, 50);
  auto draws = rec->Calls("DrawPrimitiveUP");
  // The line is drawn first and the head second.
  ASSERT_EQ(draws.size(), 2u);
  const auto& head = draws[1]->vertices;
  // Head of length 20 (the line's) and half-width 20/3.
  EXPECT_FLOAT_EQ(head[0].x, 0);
  EXPECT_FLOAT_EQ(head[0].y, 20.0f / 3);
  EXPECT_FLOAT_EQ(head[1].x, 20);
  EXPECT_FLOAT_EQ(head[2].y, -20.0f / 3);
  rec->ClearLog();
  // A line of no length has no direction to point in, so nothing at all is drawn.
  DrawArrow(5, 5, 5, 5, 10);
  EXPECT_TRUE(rec->Calls("DrawPrimitiveUP").empty());
}

TEST_F(DrawTest, HealthBar) {
  struct Case {
    double amount;
    float right;
    uint32_t color;
  };
  // min red, mid green, max blue (BGR values); a bar 100 wide.
  const Case cases[] = {
      {150, 100, 0xFF0000FF}, {-5, 0, 0xFFFF0000}, {50, 50, 0xFF00FF00}, {75, 75, 0xFF008080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    rec->ClearLog();
    DrawHealthbar(0, 0, 100, 10, c.amount, 0x808080, 0x0000FF, 0x00FF00, 0xFF0000, 0, true, true);
    auto draws = rec->Calls("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 4u);  // back, its border, the bar, its border
    const auto& bar = draws[2]->vertices;
    EXPECT_FLOAT_EQ(bar[1].x, c.right);
    EXPECT_EQ(bar[0].color, c.color);
    EXPECT_EQ(draws[3]->vertices[0].color, 0xFF000000u);
  }
  rec->ClearLog();
  // With back and border both off only the bar itself is drawn, hence a single call.
  DrawHealthbar(0, 0, 100, 10, 40, 0, 0, 0, 0, 3, false, false);
  auto draws = rec->Calls("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FLOAT_EQ(draws[0]->vertices[0].y, 6);  // from the bottom: y1 = 10 - 10 x 0.4
}

TEST_F(DrawTest, Button) {
  SetDrawColor(0x0000FF);
  rec->ClearLog();
  DrawButton(0, 0, 10, 10, false);
  auto draws = rec->Calls("DrawPrimitiveUP");
  // Two edge shapes come first and the face last, inset by 2 so that the edges stay visible. The
  // face must use the current drawing colour even though the edges were drawn in others.
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0]->vertices[0].color, 0xFF808080u);  // pressed: dark first
  EXPECT_EQ(draws[1]->vertices[0].color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(draws[2]->vertices[0].x, 2);
  EXPECT_EQ(draws[2]->vertices[0].color, 0xFFFF0000u);
}

TEST_F(DrawTest, PrimitiveBuilder) {
  const int32_t tex = NewTexture(4, 4, false);
  BeginPrimitive(3, tex);
  for (int i = 0; i < 1500; ++i) AddVertex(i, 0);
  // The builder keeps at most 1001 vertices and drops the rest, which makes a line strip of
  // exactly 1000 lines.
  EXPECT_EQ(PrimitiveVertexCount(), 1001);
  rec->ClearLog();
  EndPrimitive();
  auto draws = rec->Calls("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->args[1], 1000);
  EXPECT_EQ(draws[0]->args[4], double(TextureSurface(tex)));
  EXPECT_EQ(rec->texture, 0u);  // the texture is taken off again
  // The count stays: a second end draws the same vertices.
  EndPrimitive();
  EXPECT_EQ(rec->Calls("DrawPrimitiveUP").size(), 2u);

  // Kind and primitive count for seven vertices. Separate lines use two each and separate
  // triangles three, with leftovers ignored: 7 / 2 = 3 and 7 / 3 = 2. A line strip gives 7 - 1 =
  // 6, and the triangle strip and fan 7 - 2 = 5.
  const std::pair<int, int> counts[] = {{1, 7}, {2, 3}, {3, 6}, {4, 2}, {5, 5}, {6, 5}};
  for (auto [kind, primitives] : counts) {
    BeginPrimitive(kind, -1);
    for (int i = 0; i < 7; ++i) AddVertexColor(i, i, 0xFF0000, 0.5);
    rec->ClearLog();
    EndPrimitive();
    EXPECT_EQ(LastDraw().args[1], primitives) << kind;
    EXPECT_EQ(LastDraw().vertices[0].color, 0x800000FFu);
  }
  // A line strip of one vertex and an unknown kind draw nothing.
  BeginPrimitive(3, -1);
  AddVertexTexture(0, 0, 0.5, 0.5);
  // The log is not cleared again below, so the final check covers both the lone vertex and the
  // unknown kind.
  rec->ClearLog();
  EndPrimitive();
  BeginPrimitive(9, -1);
  AddVertex(0, 0);
  AddVertex(1, 1);
  EndPrimitive();
  EXPECT_TRUE(rec->Calls("DrawPrimitiveUP").empty());
}

// Drawing a texture changes the device's addressing but not the stored flag. Ending a primitive
// must therefore send the flag again, or coordinates beyond 1, such as the 2 used here, would be
// clamped.
TEST_F(DrawTest, BuilderUsesTheStoredRepeatFlag) {
  const int32_t tex = NewTexture(4, 4, false);
  SetTextureRepeat(true);
  DrawTexture(tex, 0, 0);  // quads leave the device at clamp
  EXPECT_EQ(rec->stageStates[size_t(platform::StageState::AddressU)], 3u);
  BeginPrimitive(4, tex);
  for (int i = 0; i < 3; ++i) AddVertexTexture(i, 0, 2, 2);
  EndPrimitive();
  EXPECT_EQ(rec->stageStates[size_t(platform::StageState::AddressU)], 1u);
  SetTextureRepeat(false);
}

// The plain clear is fully opaque, while the second form passes on the alpha it is given, here 0.
TEST_F(DrawTest, ClearsCarryTheirAlpha) {
  ClearToColor(0x0000FF);
  EXPECT_EQ(rec->Calls("Clear").back()->args[2], double(0xFFFF0000u));
  ClearToColorAlpha(0x0000FF, 0);
  EXPECT_EQ(rec->Calls("Clear").back()->args[2], double(0x00FF0000u));
}

// 2D shapes on the 16-byte vertex, drawn untextured at the drawing depth.
#include "media/Graphics_Draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Support_Color.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Texture.h"

namespace {

// Draws 2D shapes by writing corners into one shared vertex array and handing it straight to the
// device. Each shape overwrites the array from slot 0, so it must be drawn before the next one is
// built. The current colour is kept as ARGB with the current alpha already in it, while shapes
// given their own colours combine them with that alpha. Round shapes read a cosine and sine table
// sized by the circle precision. The primitive builder has its own array and state: begin empties
// it, the add calls fill it, and end draws it.
struct TShapeVertex {
  float x, y, z;
  uint32_t color;
};
// The device steps through the array by this size, reading a position and a colour, so padding or
// another field would need a different vertex format.
static_assert(sizeof(TShapeVertex) == 16);

constexpr int kMaxPrecision = 64;
constexpr int kBuilderSize = kPrimitiveVertexLimit;

constexpr uint32_t kFirstColor = 0xFF000000;
constexpr int kFirstPrecision = 24;

// Already includes g_alpha, so SetDrawColor and SetDrawAlpha must both keep it up to date.
uint32_t g_color = kFirstColor;
double g_alpha = 1.0;
int g_precision = kFirstPrecision;
// One entry more than the segments, because the closing point is stored too.
double g_cos[kMaxPrecision + 1], g_sin[kMaxPrecision + 1];
bool g_tableReady = false;
// Sized for the largest user, the rounded rectangle: at precision 64 it fills 64 + 6 = 70 slots.
TShapeVertex g_shape[kMaxPrecision + 6];

int32_t g_builderKind = 0;
int32_t g_builderTexture = -1;
TVertex2D g_builder[kBuilderSize];
int32_t g_builderCount = 0;

// Entry g_precision is a full turn and repeats entry 0, so loops can close a circle without
// wrapping the index.
void FillCircleTable() {
  for (int c = 0; c <= g_precision; ++c) {
    g_cos[c] = std::cos(2 * std::numbers::pi * c / g_precision);
    g_sin[c] = std::sin(2 * std::numbers::pi * c / g_precision);
  }
  g_tableReady = true;
}

// Fills the table on first use. Later changes of precision refill it themselves, so the flag never
// has to be cleared.
void EnsureTable() {
  if (!g_tableReady) FillCircleTable();
}

uint32_t WithAlpha(uint32_t bgr) { return ColorToARGB(bgr, g_alpha); }

void Put(int i, double x, double y, uint32_t argb) {
  g_shape[i] = TShapeVertex{float(x), float(y), DrawDepth, argb};
}

// The count is in primitives, not vertices. Texture 0 is set first so that a texture left bound by
// earlier drawing does not colour the shape.
void DrawShape(platform::PrimitiveType type, uint32_t count) {
  platform::Device* dev = D3DDevice();
  if (dev == nullptr || count == 0) return;
  dev->SetTexture(0);
  dev->DrawPrimitiveUP(type, count, g_shape, sizeof(TShapeVertex), platform::kFvfXyzDiffuse);
}

void Triangle(double x1, double y1, double x2, double y2, double x3, double y3, uint32_t c1,
              uint32_t c2, uint32_t c3, bool outline) {
  Put(0, x1, y1, c1);
  Put(1, x2, y2, c2);
  Put(2, x3, y3, c3);
  if (outline) {
    // A line strip does not close itself: three sides need four vertices, the first one repeated.
    Put(3, x1, y1, c1);
    DrawShape(platform::PrimitiveType::LineStrip, 3);
  } else {
    DrawShape(platform::PrimitiveType::TriangleList, 1);
  }
}

void Rectangle(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, uint32_t c3,
               uint32_t c4, bool outline) {
  // The corners go round the edge, starting at (x1, y1). That order serves both the closed outline
  // and the fan, whose two triangles share the diagonal from slot 0.
  Put(0, x1, y1, c1);
  Put(1, x2, y1, c2);
  Put(2, x2, y2, c3);
  Put(3, x1, y2, c4);
  if (outline) {
    Put(4, x1, y1, c1);
    DrawShape(platform::PrimitiveType::LineStrip, 4);
  } else {
    DrawShape(platform::PrimitiveType::TriangleFan, 2);
  }
}

void AddBuilderVertex(double x, double y, uint32_t argb, double u, double v) {
  // Vertices past the limit are dropped silently. The depth is taken as a vertex is added, so
  // changing DrawDepth later does not move it.
  if (g_builderCount > kBuilderSize - 1) return;
  g_builder[g_builderCount++] = TVertex2D{float(x), float(y), DrawDepth, argb, float(u), float(v)};
}

}  // namespace

// Folds in the current alpha, so colour and alpha may be set in either order.
void SetDrawColor(uint32_t color) { g_color = ColorToARGB(color, g_alpha); }

void SetDrawAlpha(double alpha) {
  // NaN is handled apart because std::clamp would let it through; it becomes fully transparent.
  g_alpha = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
  g_color = SetARGBAlpha(g_color, g_alpha);
}

uint32_t DrawingColor() { return ARGBToColor(g_color); }
double DrawingAlpha() { return g_alpha; }
uint32_t DrawingColorARGB() { return g_color; }

void ClearToColor(uint32_t color) {
  // Clears with full alpha whatever the drawing alpha is.
  if (platform::Device* dev = D3DDevice()) dev->Clear(true, false, ColorToARGB(color, 1.0), 0);
}

void ClearToColorAlpha(uint32_t color, double alpha) {
  if (platform::Device* dev = D3DDevice()) dev->Clear(true, false, ColorToARGB(color, alpha), 0);
}

void DrawPoint(double x, double y) {
  Put(0, x, y, g_color);
  DrawShape(platform::PrimitiveType::PointList, 1);
}

void DrawPointColor(double x, double y, uint32_t color) {
  Put(0, x, y, WithAlpha(color));
  DrawShape(platform::PrimitiveType::PointList, 1);
}

void DrawLine(double x1, double y1, double x2, double y2) {
  Put(0, x1, y1, g_color);
  Put(1, x2, y2, g_color);
  DrawShape(platform::PrimitiveType::LineList, 1);
}

void DrawLineColor(double x1, double y1, double x2, double y2, uint32_t color1, uint32_t color2) {
  Put(0, x1, y1, WithAlpha(color1));
  Put(1, x2, y2, WithAlpha(color2));
  DrawShape(platform::PrimitiveType::LineList, 1);
}

void DrawTriangle(double x1, double y1, double x2, double y2, double x3, double y3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, g_color, g_color, g_color, outline);
}

void DrawTriangleColor(double x1, double y1, double x2, double y2, double x3, double y3,
                       uint32_t color1, uint32_t color2, uint32_t color3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, WithAlpha(color1), WithAlpha(color2), WithAlpha(color3),
           outline);
}

void DrawRectangle(double x1, double y1, double x2, double y2, bool outline) {
  Rectangle(x1, y1, x2, y2, g_color, g_color, g_color, g_color, outline);
}

void DrawRectangleColor(double x1, double y1, double x2, double y2, uint32_t color1,
                        uint32_t color2, uint32_t color3, uint32_t color4, bool outline) {
  Rectangle(x1, y1, x2, y2, WithAlpha(color1), WithAlpha(color2), WithAlpha(color3),
            WithAlpha(color4), outline);
}

void DrawEllipseShape(uint32_t centerArgb, uint32_t rimArgb, bool outline, double x1, double y1,
                      double x2, double y2) {
  EnsureTable();
  const int n = g_precision;
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  // The absolute values let the two corners be given in either order.
  const double rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
  Put(0, cx, cy, centerArgb);
  // The rim takes slots 1 to n + 1, its last point repeating the first. With the centre in slot 0,
  // that is the n + 2 vertices a fan of n triangles needs.
  for (int c = 0; c <= n; ++c) Put(c + 1, cx + rx * g_cos[c], cy + ry * g_sin[c], rimArgb);
  if (outline) {
    // An outline has no use for the centre, so slot 0 takes the last distinct rim point and the
    // strip runs n - 1, 0, 1, ... n - 1. With 24 segments, that is 25 vertices and 24 lines.
    g_shape[0] = g_shape[n];  // rim point n - 1
    DrawShape(platform::PrimitiveType::LineStrip, uint32_t(n));
  } else {
    DrawShape(platform::PrimitiveType::TriangleFan, uint32_t(n));
  }
}

void DrawRoundRectShape(uint32_t centerArgb, uint32_t rimArgb, bool outline, double x1, double y1,
                        double x2, double y2, double cornerWidth, double cornerHeight) {
  EnsureTable();
  // The quarter is exact because SetCirclePrecision keeps the precision a multiple of 4.
  const int n = g_precision, q = n / 4;
  const double w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  // A corner cannot be wider or higher than the rectangle; at the full size the straight edges
  // vanish and an ellipse is left.
  const double cw = std::min(cornerWidth, w), ch = std::min(cornerHeight, h);
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  // Distance from the middle to the corner centres: a width of 100 with corners of 10 gives 45.
  const double mx = w / 2 - cw / 2, my = h / 2 - ch / 2;
  Put(0, cx, cy, centerArgb);
  int k = 1;
  // Listed in the order the table's angles sweep: both offsets positive for the first quarter
  // turn, then x negative, then both, then y.
  const double centres[4][2] = {
      {cx + mx, cy + my}, {cx - mx, cy + my}, {cx - mx, cy - my}, {cx + mx, cy - my}};
  // Both ends of each arc are included, so the step from one arc to the next draws the straight
  // edge. With 24 segments, q is 6 and the four arcs give 28 points, in slots 1 to 28.
  for (int arc = 0; arc < 4; ++arc)
    for (int c = arc * q; c <= (arc + 1) * q; ++c)
      Put(k++, centres[arc][0] + g_cos[c] * cw / 2, centres[arc][1] + g_sin[c] * ch / 2, rimArgb);
  g_shape[k++] = g_shape[1];
  // k is now n + 6.
  if (outline) {
    // Replaces the centre with the first rim point, so the strip opens with a line of no length
    // instead of a spoke from the middle.
    g_shape[0] = g_shape[1];
    DrawShape(platform::PrimitiveType::LineStrip, uint32_t(n + 5));
  } else {
    DrawShape(platform::PrimitiveType::TriangleFan, uint32_t(n + 4));
  }
}

void DrawCircle(double x, double y, double r, bool outline) {
  DrawEllipseShape(g_color, g_color, outline, x - r, y - r, x + r, y + r);
}

void DrawCircleColor(double x, double y, double r, uint32_t centerColor, uint32_t edgeColor,
                     bool outline) {
  DrawEllipseShape(WithAlpha(centerColor), WithAlpha(edgeColor), outline, x - r, y - r, x + r,
                   y + r);
}

void DrawEllipse(double x1, double y1, double x2, double y2, bool outline) {
  DrawEllipseShape(g_color, g_color, outline, x1, y1, x2, y2);
}

void DrawEllipseColor(double x1, double y1, double x2, double y2, uint32_t centerColor,
                      uint32_t edgeColor, bool outline) {
  DrawEllipseShape(WithAlpha(centerColor), WithAlpha(edgeColor), outline, x1, y1, x2, y2);
}

void DrawRoundRect(double x1, double y1, double x2, double y2, bool outline) {
  // The 10s are the full width and height of the corner ellipse, so the corners have a radius of
  // 5.
  DrawRoundRectShape(g_color, g_color, outline, x1, y1, x2, y2, 10, 10);
}

void DrawRoundRectColor(double x1, double y1, double x2, double y2, uint32_t centerColor,
                        uint32_t edgeColor, bool outline) {
  DrawRoundRectShape(WithAlpha(centerColor), WithAlpha(edgeColor), outline, x1, y1, x2, y2, 10, 10);
}

void DrawArrow(double x1, double y1, double x2, double y2, double size) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double len = std::sqrt(dx * dx + dy * dy);
  // Leaves before the divisions by the length below.
  if (len == 0) return;
  // The head is never longer than the arrow.
  size = std::min(size, len);
  DrawLine(x1, y1, x2, y2);
  // The head's length as a vector along the arrow; a third of it, turned sideways, is half the
  // base. From (0, 0) to (10, 0) with size 6, the base runs from (4, 2) to (4, -2) and the tip is
  // (10, 0).
  const double gx = dx * size / len, gy = dy * size / len;
  DrawTriangle(x2 - gx - gy / 3, y2 - gy + gx / 3, x2, y2, x2 - gx + gy / 3, y2 - gy - gx / 3,
               false);
}

void DrawButton(double x1, double y1, double x2, double y2, bool up) {
  // Two triangles fill the whole rectangle, light towards (x1, y1) and dark towards (x2, y2). The
  // face, in the current colour, then covers all but a rim 2 units wide. Swapping the shades makes
  // the button look pressed.
  uint32_t light = WithAlpha(0xFFFFFF), dark = WithAlpha(0x808080);
  if (!up) std::swap(light, dark);
  Triangle(x1, y1, x2, y1, x1, y2, light, light, light, false);
  Triangle(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
  DrawRectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

void DrawHealthbar(double x1, double y1, double x2, double y2, double amount, uint32_t backColor,
                   uint32_t minColor, uint32_t midColor, uint32_t maxColor, int32_t direction,
                   bool showBack, bool showBorder) {
  const uint32_t black = WithAlpha(0);
  if (showBack) {
    const uint32_t back = WithAlpha(backColor);
    Rectangle(x1, y1, x2, y2, back, back, back, back, false);
    // Drawn before the corners are moved, so this border goes round the full area; the one at the
    // end goes round the filled part.
    if (showBorder) Rectangle(x1, y1, x2, y2, black, black, black, black, true);
  }
  // Written as a negated test so that NaN also becomes 0.
  if (!(amount >= 0)) amount = 0;
  amount = std::min(amount, 100.0);
  const double f = amount / 100;
  // One side moves and the opposite one stays put: 1 keeps x2, 2 keeps y1, 3 keeps y2, and other
  // values keep x1. From x1 = 0 to x2 = 200 at 25, the default bar ends at 50.
  switch (direction) {
    case 1:
      x1 = x2 - (x2 - x1) * f;
      break;
    case 2:
      y2 = y1 + (y2 - y1) * f;
      break;
    case 3:
      y1 = y2 - (y2 - y1) * f;
      break;
    default:
      x2 = x1 + (x2 - x1) * f;
      break;
  }
  // Two blends meet at midColor: 75 is halfway from mid to max, 25 halfway from min to mid.
  const uint32_t bgr = amount > 50 ? BlendColors(midColor, maxColor, (amount - 50) / 50)
                                   : BlendColors(minColor, midColor, amount / 50);
  const uint32_t bar = WithAlpha(bgr);
  Rectangle(x1, y1, x2, y2, bar, bar, bar, bar, false);
  if (showBorder) Rectangle(x1, y1, x2, y2, black, black, black, black, true);
}

void SetCirclePrecision(int32_t n) {
  n = std::clamp(n, 4, kMaxPrecision);
  // Rounds down to a multiple of 4, which the quarter arcs of rounded rectangles rely on: 30
  // becomes 28. The table is refilled at once because its angles depend on the precision.
  g_precision = n - n % 4;
  FillCircleTable();
}

int32_t CirclePrecision() { return g_precision; }

void ResetDrawState() {
  g_color = kFirstColor;
  g_alpha = 1.0;
  // Skips refilling the table when the precision is already the first one.
  if (g_precision != kFirstPrecision) SetCirclePrecision(kFirstPrecision);
  BeginPrimitive(0, -1);
}

// Discards vertices not yet drawn.
void BeginPrimitive(int32_t kind, int32_t texture) {
  g_builderKind = kind;
  g_builderTexture = texture;
  g_builderCount = 0;
}

void AddVertex(double x, double y) { AddBuilderVertex(x, y, g_color, 0, 0); }

void AddVertexColor(double x, double y, uint32_t color, double alpha) {
  // Uses the alpha given for this vertex, not the current drawing alpha.
  AddBuilderVertex(x, y, ColorToARGB(color, alpha), 0, 0);
}

void AddVertexTexture(double x, double y, double u, double v) {
  AddBuilderVertex(x, y, g_color, u, v);
}

void AddVertexTextureColor(double x, double y, double u, double v, uint32_t color, double alpha) {
  AddBuilderVertex(x, y, ColorToARGB(color, alpha), u, v);
}

void EndPrimitive() {
  // The vertices stay in place, so the count can still be read until the next begin.
  DrawBuilderVertices(g_builderKind, g_builderCount, g_builderTexture, g_builder, sizeof(TVertex2D),
                      platform::kFvfXyzDiffuseTex1);
}

void DrawBuilderVertices(int32_t kind, int32_t n, int32_t texture, const void* vertices,
                         uint32_t stride, uint32_t fvf) {
  int32_t count = 0;
  // Turns vertices into primitives, and leftovers are dropped: 7 vertices make 7 points, 3
  // separate lines, 6 joined lines, 2 separate triangles or 5 in a strip or fan.
  switch (kind) {
    case 1:
      count = n;
      break;
    case 2:
      count = n / 2;
      break;
    case 3:
      count = n - 1;
      break;
    case 4:
      count = n / 3;
      break;
    case 5:
    case 6:
      count = n - 2;
      break;
    default:
      return;
  }
  platform::Device* dev = D3DDevice();
  // Too few vertices can make the count negative (0 vertices of kind 5 give -2), so it is tested
  // before the conversion to unsigned.
  if (count < 1 || dev == nullptr) return;
  SetDrawTexture(texture);
  ApplyTextureRepeat();
  // The kind is cast directly, so the numbers in the switch must match the values of
  // PrimitiveType.
  dev->DrawPrimitiveUP(platform::PrimitiveType(kind), uint32_t(count), vertices, stride, fvf);
  SetDrawTexture(-1);
}

int32_t PrimitiveVertexCount() { return g_builderCount; }

// Untextured 2D shapes in the open frame (points, lines, triangles, rectangles,
// ellipses, rounded rectangles, arrows, buttons, health bars), the drawing colour
// and alpha, and the primitive builder.
#pragma once

#include <cstdint>

void SetDrawColor(uint32_t color);
void SetDrawAlpha(double alpha);
uint32_t DrawingColor();
double DrawingAlpha();
uint32_t DrawingColorARGB();

void ClearToColor(uint32_t color);
void ClearToColorAlpha(uint32_t color, double alpha);

void DrawPoint(double x, double y);
void DrawPointColor(double x, double y, uint32_t color);
void DrawLine(double x1, double y1, double x2, double y2);
void DrawLineColor(double x1, double y1, double x2, double y2, uint32_t color1, uint32_t color2);
void DrawTriangle(double x1, double y1, double x2, double y2, double x3, double y3, bool outline);
void DrawTriangleColor(double x1, double y1, double x2, double y2, double x3, double y3,
                       uint32_t color1, uint32_t color2, uint32_t color3, bool outline);
void DrawRectangle(double x1, double y1, double x2, double y2, bool outline);
void DrawRectangleColor(double x1, double y1, double x2, double y2, uint32_t color1,
                        uint32_t color2, uint32_t color3, uint32_t color4, bool outline);
void DrawCircle(double x, double y, double r, bool outline);
void DrawCircleColor(double x, double y, double r, uint32_t centerColor, uint32_t edgeColor,
                     bool outline);
void DrawEllipse(double x1, double y1, double x2, double y2, bool outline);
void DrawEllipseColor(double x1, double y1, double x2, double y2, uint32_t centerColor,
                      uint32_t edgeColor, bool outline);
void DrawRoundRect(double x1, double y1, double x2, double y2, bool outline);
void DrawRoundRectColor(double x1, double y1, double x2, double y2, uint32_t centerColor,
                        uint32_t edgeColor, bool outline);
// The shapes behind the ellipse and rounded-rectangle calls; colours are ARGB.
void DrawEllipseShape(uint32_t centerArgb, uint32_t rimArgb, bool outline, double x1, double y1,
                      double x2, double y2);
void DrawRoundRectShape(uint32_t centerArgb, uint32_t rimArgb, bool outline, double x1, double y1,
                        double x2, double y2, double cornerWidth, double cornerHeight);

void DrawArrow(double x1, double y1, double x2, double y2, double size);
void DrawButton(double x1, double y1, double x2, double y2, bool up);
void DrawHealthbar(double x1, double y1, double x2, double y2, double amount, uint32_t backColor,
                   uint32_t minColor, uint32_t midColor, uint32_t maxColor, int32_t direction,
                   bool showBack, bool showBorder);

void SetCirclePrecision(int32_t n);
int32_t CirclePrecision();
// Black, opaque, 24 segments to a circle and no primitive begun.
void ResetDrawState();

// The most vertices a primitive holds; later ones are ignored.
inline constexpr int32_t kPrimitiveVertexLimit = 1001;

void BeginPrimitive(int32_t kind, int32_t texture);
void AddVertex(double x, double y);
void AddVertexColor(double x, double y, uint32_t color, double alpha);
void AddVertexTexture(double x, double y, double u, double v);
void AddVertexTextureColor(double x, double y, double u, double v, uint32_t color, double alpha);
void EndPrimitive();
int32_t PrimitiveVertexCount();
// Draws what a primitive builder holds: the primitives of its kind (1 .. 6)
// that so many vertices make (nothing when none), with its texture and the
// stored texture addressing; the texture is taken off afterwards.
void DrawBuilderVertices(int32_t kind, int32_t count, int32_t texture, const void* vertices,
                         uint32_t stride, uint32_t fvf);

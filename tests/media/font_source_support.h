// A font source whose faces have glyphs of sizes the test chooses, fully
// covered, so atlas layouts can be checked exactly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform_Font.h"

class FakeFontSource : public platform::FontSource {
 public:
  // The glyph of a code at a pixel size: a, b and c widths, and its bitmap height.
  struct Shape {
    int32_t a = 0, b = 0, c = 0, height = 0;
  };
  std::function<Shape(unsigned char code, int32_t pixels)> shape = [](unsigned char, int32_t px) {
    return Shape{0, px / 2, 1, px};
  };
  // Line height at a pixel size.
  std::function<int32_t(int32_t pixels)> line_height = [](int32_t px) { return px + px / 4; };
  std::vector<platform::FontRequest> requests;
  int64_t rendered_pixels = 0;

  std::unique_ptr<platform::FontFace> Open(const platform::FontRequest& request) override {
    requests.push_back(request);
    return std::make_unique<Face>(*this, request.pixelSize);
  }

 private:
  class Face : public platform::FontFace {
   public:
    Face(FakeFontSource& source, int32_t pixels) : source_(source), pixels_(pixels) {}
    std::string FamilyName() const override { return "Fake"; }
    int32_t Ascent() const override { return source_.line_height(pixels_); }
    int32_t Descent() const override { return 0; }
    bool SyntheticBold() const override { return false; }
    bool SyntheticItalic() const override { return false; }
    bool Render(unsigned char code, platform::GlyphImage& out) override {
      const Shape s = source_.shape(code, pixels_);
      out = platform::GlyphImage{};
      out.a = s.a;
      out.b = s.b;
      out.c = s.c;
      out.width = s.b;
      out.height = s.height;
      out.coverage.assign(size_t(s.b) * size_t(s.height), 255);
      source_.rendered_pixels += int64_t(s.b) * s.height;
      return true;
    }

   private:
    FakeFontSource& source_;
    int32_t pixels_;
  };
};

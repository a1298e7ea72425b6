// Colour conversions: HSV, blending and the ARGB helpers.
#include "base/Support_Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SupportColor, RgbToHsv) {
  struct Case {
    uint32_t rgb;
    uint8_t hue, saturation, value;
  };
  const Case cases[] = {
      {0xFF0000, 0, 255, 255},    // red
      {0x0000FF, 170, 255, 255},  // blue: trunc(240 x 255 / 360)
      {0x00FF00, 85, 255, 255},   // green
      {0x808080, 0, 0, 128},      // grey
      {0xFF00FF, 212, 255, 255},  // magenta: (255 - 0) x 60 / 1 + 240 = 300 -> 212.5
      {0xFF0080, 233, 255, 255},  // rose: negative hue raised by 360
      {0x000000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rgb);
    const THSV hsv = RGBToHSV(c.rgb);
    EXPECT_EQ(hsv.hue, c.hue);
    EXPECT_EQ(hsv.saturation, c.saturation);
    EXPECT_EQ(hsv.value, c.value);
  }
  // A script colour is BGR: 0xFF0000 there is blue.
  EXPECT_EQ(ColorToHSV(0xFF0000).hue, 170);
}

TEST(SupportColor, HsvToColor) {
  EXPECT_EQ(HSVToColor(PackHSV(0, 0, 255).Packed()), 0xFFFFFFu);
  EXPECT_EQ(HSVToColor(PackHSV(0, 255, 255).Packed()), 0x0000FFu);    // red as BGR
  EXPECT_EQ(HSVToColor(PackHSV(170, 255, 255).Packed()), 0xFF0000u);  // h = 240: blue
  EXPECT_EQ(HSVToColor(PackHSV(255, 255, 255).Packed()), 0x0000FFu);  // 360 wraps to 0
  EXPECT_EQ(HSVToColor(PackHSV(85, 255, 128).Packed()), 0x008000u);
}

TEST(SupportColor, BlendAndSwap) {
  EXPECT_EQ(BlendColors(0x000000, 0xFFFFFF, 0.5), 0x808080u);  // 127.5 -> even 128
  EXPECT_EQ(BlendColors(0x102030, 0x405060, 0), 0x102030u);
  EXPECT_EQ(BlendColors(0x102030, 0x405060, 1), 0x405060u);
  // Not clamped, but a channel never spills into the next one.
  EXPECT_EQ(BlendColors(0x000080, 0x0000FF, 3), 0x0000FFu);
  EXPECT_EQ(BlendColors(0x000080, 0x0000FF, -2), 0x000000u);
  EXPECT_EQ(BlendRGB(0x000000, 0x0A0A0A, 0.25), 0x020202u);  // 2.5 -> 2
  EXPECT_EQ(SwapRedBlue(0xAA112233), 0x332211u);
  EXPECT_EQ(ColorToRGB(0x0000FF).Packed(), 0xFF0000u);
}

TEST(SupportColor, ArgbHelpers) {
  EXPECT_EQ(ColorToARGB(0x0000FF, 1), 0xFFFF0000u);
  EXPECT_EQ(ColorToARGB(0xFF0000, 0.5), 0x800000FFu);  // 127.5 -> 128
  EXPECT_EQ(ColorToARGB(0, 7), 0xFF000000u);
  EXPECT_EQ(ColorToARGB(0, -1), 0x00000000u);
  EXPECT_EQ(ColorToARGB(0, std::numeric_limits<double>::quiet_NaN()), 0x00000000u);
  EXPECT_EQ(SetARGBAlpha(0x12345678, 0), 0x00345678u);
  EXPECT_EQ(ARGBToColor(0x80112233), 0x332211u);
}

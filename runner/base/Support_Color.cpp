// Colour conversions shared by the whole graphics layer.
#include "base/Support_Color.h"

#include <algorithm>

#include "base/Support_Number.h"

// Converts colours between packed BGR, RGB, HSV and ARGB, and blends them a channel at a time,
// without shared state. A BGR colour reaches HSV by way of RGB and comes back the same way, ending
// in a swap of red and blue. The HSV arithmetic runs on doubles, with channels as 0..1 and hue in
// degrees, and is scaled back to bytes last.
TRGB TRGB::FromPacked(uint32_t packed) {
  return TRGB{uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16)};
}

THSV THSV::FromPacked(uint32_t packed) {
  return THSV{uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16)};
}

// The record stores blue first, so the arguments go in reversed: red 1, green 2, blue 3 packs to
// 0x010203.
TRGB PackRGB(uint8_t red, uint8_t green, uint8_t blue) { return TRGB{blue, green, red}; }

TRGB ColorToRGB(uint32_t color) {
  return PackRGB(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

uint32_t SwapRedBlue(uint32_t value) {
  return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

THSV PackHSV(uint8_t hue, uint8_t saturation, uint8_t value) {
  return THSV{hue, saturation, value};
}

// The clamp comes before the narrowing, since a plain cast would wrap 256 to 0.
static uint8_t TruncByte(double v) { return uint8_t(std::clamp(number::TruncToInt32(v), 0, 255)); }

THSV RGBToHSV(uint32_t packedRgb) {
  const double r = double((packedRgb >> 16) & 0xFF) / 255.0;
  const double g = double((packedRgb >> 8) & 0xFF) / 255.0;
  const double b = double(packedRgb & 0xFF) / 255.0;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double d = mx - mn;
  const double s = mx != 0 ? d / mx : 0.0;
  double h = 0;
  // Black and greys have s = 0 and keep hue 0; any other colour has d above 0, so the divisions
  // are defined. Pure green gives 120 degrees, stored as 120 * 255 / 360 = 85.
  if (s != 0) {
    if (r == mx)
      h = (g - b) * 60 / d;
    else if (g == mx)
      h = (b - r) * 60 / d + 120;
    else
      h = (r - g) * 60 / d + 240;
    // Reds leaning to blue come out negative: 0xFF00FF gives -60, which becomes 300.
    if (h < 0) h += 360;
  }
  return THSV{TruncByte(h * 255 / 360), TruncByte(s * 255), TruncByte(mx * 255)};
}

TRGB HSVToRGB(uint32_t packedHsv) {
  const THSV in = THSV::FromPacked(packedHsv);
  double h = double(in.hue) * 360 / 255;
  // Hue byte 255 is exactly 360 degrees, the same as 0. Left alone it would fall into the default
  // case and turn pure red into magenta.
  if (h == 360) h = 0;
  const double s = double(in.saturation) / 255;
  const double v = double(in.value) / 255;
  double r = v, g = v, b = v;
  if (s != 0) {
    const int sector = number::TruncToInt32(h / 60);
    // f is the position within the 60-degree sector: q falls and t rises as f grows, while p is
    // the lowest channel. Hue 85 at full saturation and value is sector 2 with f = 0, giving pure
    // green.
    const double f = h / 60 - sector;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (sector) {
      case 0:
        r = v, g = t, b = p;
        break;
      case 1:
        r = q, g = v, b = p;
        break;
      case 2:
        r = p, g = v, b = t;
        break;
      case 3:
        r = p, g = q, b = v;
        break;
      case 4:
        r = t, g = p, b = v;
        break;
      // Sector 5, as h is below 360 here.
      default:
        r = v, g = p, b = q;
        break;
    }
  }
  return PackRGB(TruncByte(r * 255), TruncByte(g * 255), TruncByte(b * 255));
}

THSV ColorToHSV(uint32_t color) { return RGBToHSV(ColorToRGB(color).Packed()); }

uint32_t HSVToColor(uint32_t packedHsv) { return SwapRedBlue(HSVToRGB(packedHsv).Packed()); }

static uint32_t BlendChannel(uint32_t c1, uint32_t c2, double amount) {
  const double v = (1 - amount) * double(c1) + amount * double(c2);
  return uint32_t(std::clamp(number::RoundToInt32(v), 0, 255));
}

// Blends the three low bytes of two values, whatever their order.
static uint32_t Blend3(uint32_t a, uint32_t b, double amount) {
  // The top bytes of both inputs are ignored and the result's is 0, so an alpha does not survive a
  // blend.
  return BlendChannel(a & 0xFF, b & 0xFF, amount) |
         (BlendChannel((a >> 8) & 0xFF, (b >> 8) & 0xFF, amount) << 8) |
         (BlendChannel((a >> 16) & 0xFF, (b >> 16) & 0xFF, amount) << 16);
}

uint32_t BlendColors(uint32_t color1, uint32_t color2, double amount) {
  return Blend3(color1, color2, amount);
}

uint32_t BlendRGB(uint32_t rgb1, uint32_t rgb2, double amount) {
  return Blend3(rgb1, rgb2, amount);
}

uint8_t AlphaByte(double alpha) {
  const double v = alpha * 255;
  if (!(v > 0)) return 0;  // also NaN
  // Returning here keeps huge and infinite values away from the integer conversion.
  if (v >= 255) return 255;
  return uint8_t(number::RoundToInt32(v));
}

uint32_t ColorToARGB(uint32_t color, double alpha) {
  return MakeARGB(AlphaByte(alpha), ColorRed(color), ColorGreen(color), ColorBlue(color));
}

uint32_t SetARGBAlpha(uint32_t argb, double alpha) {
  return (uint32_t(AlphaByte(alpha)) << 24) | (argb & 0xFFFFFF);
}

uint32_t ARGBToColor(uint32_t argb) { return SwapRedBlue(argb & 0xFFFFFF); }

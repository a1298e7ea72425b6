// Colour values and their conversions: script colours (BGR, 0x00BBGGRR), device
// colours (ARGB, 0xAARRGGBB), packed RGB and HSV records, and blending.
#pragma once

#include <cstdint>

// Three bytes in memory order blue, green, red; packed it reads 0x00RRGGBB.
struct TRGB {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint32_t Packed() const { return (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue; }
  static TRGB FromPacked(uint32_t packed);
};

// Three bytes in memory order hue, saturation, value (hue 0..255 covers 0..360 degrees);
// packed the hue is the low byte.
struct THSV {
  uint8_t hue = 0;
  uint8_t saturation = 0;
  uint8_t value = 0;
  uint32_t Packed() const { return (uint32_t(value) << 16) | (uint32_t(saturation) << 8) | hue; }
  static THSV FromPacked(uint32_t packed);
};

TRGB PackRGB(uint8_t red, uint8_t green, uint8_t blue);
TRGB ColorToRGB(uint32_t color);
// Exchanges the low and the third byte and clears the top byte (BGR <-> RGB).
uint32_t SwapRedBlue(uint32_t value);

THSV PackHSV(uint8_t hue, uint8_t saturation, uint8_t value);
THSV RGBToHSV(uint32_t packedRgb);
TRGB HSVToRGB(uint32_t packedHsv);
THSV ColorToHSV(uint32_t color);
uint32_t HSVToColor(uint32_t packedHsv);

// (1 - amount) x colour 1 + amount x colour 2 per channel, ties to even. The amount is
// not clamped; a channel that leaves 0..255 is held at the nearer end so it never spills
// into its neighbour.
uint32_t BlendColors(uint32_t color1, uint32_t color2, double amount);
uint32_t BlendRGB(uint32_t rgb1, uint32_t rgb2, double amount);

// Alpha byte = alpha x 255 clamped to 0..255 and rounded.
uint8_t AlphaByte(double alpha);
uint32_t ColorToARGB(uint32_t color, double alpha);
uint32_t SetARGBAlpha(uint32_t argb, double alpha);
uint32_t ARGBToColor(uint32_t argb);

inline uint8_t ColorRed(uint32_t bgr) { return uint8_t(bgr); }
inline uint8_t ColorGreen(uint32_t bgr) { return uint8_t(bgr >> 8); }
inline uint8_t ColorBlue(uint32_t bgr) { return uint8_t(bgr >> 16); }
inline uint32_t MakeARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// CFont: a font of the game, either a desktop face rendered once into an alpha
// atlas that becomes one texture, or a sprite whose frames are the characters.
// It keeps six metrics per character code, measures and draws single lines of
// 8-bit text (plain, transformed, with a colour gradient, both), and reads
// its record from the game data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CBitmap32;
class CStream;

// A font made from a sprite reads the sprite's frames and draws them through
// these. The sprite table sits above media; it installs them at the runner's
// start (InstallFontSprites), and until then every sprite is missing.
struct RFontSprites {
  // The sprite's size and frame count; false when there is no such sprite.
  bool (*describe)(int32_t sprite, int32_t& width, int32_t& height, int32_t& frames) = nullptr;
  // A frame's picture, or null.
  const CBitmap32* (*frame)(int32_t sprite, int32_t frame) = nullptr;
  // Draws a frame at (x, y) scaled and turned by angle degrees: blended with
  // colors[0], or, when general, the whole frame with the four corner colours.
  void (*draw)(int32_t sprite, int32_t frame, bool general, double x, double y, double xscale,
               double yscale, double angle, const uint32_t colors[4], double alpha) = nullptr;
};
void SetFontSprites(const RFontSprites& sprites);

class CFont {
 public:
  static constexpr int32_t kRecordVersion = 540;
  // The point size a size of 0 or less stands for.
  static constexpr int32_t kDefaultSize = 12;
  // The atlas is never wider or taller than this (nor than the device allows).
  static constexpr int32_t kMaxAtlasSize = 4096;

  // Where a character sits in the atlas and how it moves the pen.
  struct RGlyph {
    int32_t x = 0;  // cell in the atlas
    int32_t y = 0;
    int32_t w = 0;        // cell width
    int32_t h = 0;        // glyph height
    int32_t advance = 0;  // pen movement
    int32_t offset = 0;   // cell left relative to the pen
  };

  CFont() { Clear(); }
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Name empty, size 12, plain, characters 32 .. 128, no sprite, atlas or texture.
  void Clear();
  // A desktop face; first and last are clamped to 0 .. 255. The atlas is built and
  // its texture made at once (when the device is there).
  void CreateSystem(const std::string& face_name, int32_t point_size, bool bold_flag,
                    bool italic_flag, int32_t first_code, int32_t last_code);
  // Characters from first on are the sprite's frames; a missing sprite leaves the
  // font cleared.
  void CreateFromSprite(int32_t sprite_index, int32_t first_code, bool proportional,
                        int32_t separation);
  // The game data record. False on another version, and on an atlas whose size is
  // negative or larger than its block holds; the texture is made later.
  bool Read(CStream& stream);

  void MakeTexture();
  void FreeTexture();

  // No character at all (first > last).
  bool Empty() const { return first > last; }
  bool HasCode(unsigned char code) const { return code >= first && code <= last; }
  const RGlyph& Glyph(unsigned char code) const { return glyphs[code]; }
  int32_t CharAdvance(unsigned char code) const;
  int32_t LineWidth(std::string_view text) const;
  int32_t LineHeight() const;

  // Colours are BGR, alpha 0 .. 1, angles in degrees; (x, y) is the pen's start
  // at the top of the line.
  void DrawLine(std::string_view text, uint32_t color, double alpha, double x, double y) const;
  void DrawLineTransformed(std::string_view text, uint32_t color, double alpha, double x, double y,
                           double xscale, double yscale, double angle) const;
  void DrawLineColor(std::string_view text, uint32_t color_top_left, uint32_t color_top_right,
                     uint32_t color_bottom_right, uint32_t color_bottom_left, double alpha,
                     double x, double y) const;
  void DrawLineTransformedColor(std::string_view text, uint32_t color_top_left,
                                uint32_t color_top_right, uint32_t color_bottom_right,
                                uint32_t color_bottom_left, double alpha, double x, double y,
                                double xscale, double yscale, double angle) const;

  std::string name;  // empty for a sprite font
  int32_t size;
  bool bold;
  bool italic;
  int32_t first;
  int32_t last;
  int32_t sprite;
  std::array<RGlyph, 256> glyphs;
  int32_t atlas_width;
  int32_t atlas_height;
  std::vector<unsigned char> atlas;  // atlas_width x atlas_height alpha bytes, rows top first
  int32_t texture = -1;

 private:
  void BuildAtlas();
  // Draws one character with its anchor at (x, y); corner colours are BGR.
  void DrawGlyph(unsigned char code, double x, double y, double xscale, double yscale, double angle,
                 const uint32_t colors[4], double alpha, bool general) const;
  void DrawLineGeneral(std::string_view text, const uint32_t corners[4], bool gradient,
                       double alpha, double x, double y, double xscale, double yscale,
                       double angle) const;
};

// Faces found by fontconfig and rendered by FreeType.
#include "platform/Platform_Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/Platform_Path.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_SystemLibrary.h"

namespace platform {
namespace {

// A Windows face name and the family asked of fontconfig in its place. Both views point at string
// literals, so a row owns nothing.
struct Substitute {
  std::string_view windows;
  std::string_view family;
};

// SubstituteFamily compares the whole name without case, from the top; a name that equals no row
// goes to fontconfig as the game wrote it.
constexpr Substitute kSubstitutes[] = {
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

// FreeType and fontconfig are opened at the first font, not at start (see
// Platform_SystemLibrary.h).
#define KELVO_FONT_FUNCTIONS(X)           \
  X(freetype, FT_Done_Face)               \
  X(freetype, FT_Done_FreeType)           \
  X(freetype, FT_Get_Char_Index)          \
  X(freetype, FT_Get_Sfnt_Table)          \
  X(freetype, FT_GlyphSlot_Embolden)      \
  X(freetype, FT_GlyphSlot_Oblique)       \
  X(freetype, FT_Init_FreeType)           \
  X(freetype, FT_Load_Glyph)              \
  X(freetype, FT_New_Face)                \
  X(freetype, FT_Render_Glyph)            \
  X(freetype, FT_Select_Size)             \
  X(freetype, FT_Set_Pixel_Sizes)         \
  X(fontconfig, FcConfigDestroy)          \
  X(fontconfig, FcConfigSubstitute)       \
  X(fontconfig, FcDefaultSubstitute)      \
  X(fontconfig, FcFontMatch)              \
  X(fontconfig, FcInitLoadConfigAndFonts) \
  X(fontconfig, FcPatternAddBool)         \
  X(fontconfig, FcPatternAddInteger)      \
  X(fontconfig, FcPatternAddString)       \
  X(fontconfig, FcPatternCreate)          \
  X(fontconfig, FcPatternDestroy)         \
  X(fontconfig, FcPatternGetInteger)      \
  X(fontconfig, FcPatternGetString)

// Holds the function pointers named in the list above. A further FreeType or fontconfig call needs
// its row there first, then goes through fonts_api.
struct FontApi {
  KELVO_FONT_FUNCTIONS(KELVO_LIBRARY_MEMBER)
};

// Filled by LoadFontLibraries, which Library's constructor runs. Until that has succeeded the
// pointers must not be called; Open checks this through Library::Get.
FontApi fonts_api;

// False when a library or a function is missing: then no font opens.
KELVO_LIBRARY_LOADER(LoadFontLibraries, FontApi, fonts_api, KELVO_FONT_FUNCTIONS,
                     KELVO_FREETYPE_LIBRARY, KELVO_FONTCONFIG_LIBRARY)

// One FreeType library for every face; faces keep it alive.
class Library {
 public:
  // The order matters: FT_Init_FreeType is itself reached through the loaded table. Failure of
  // either step leaves a null handle, which Open takes as "no fonts" and the destructor skips.
  Library() {
    if (!LoadFontLibraries() || fonts_api.FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~Library() {
    if (library_ != nullptr) fonts_api.FT_Done_FreeType(library_);
  }
  // A copy would hold the same handle and release it a second time.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  FT_Library Get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
};

// A value of the face's design units at the face's pixel size, rounded.
int32_t ScaleUnits(int64_t units, int32_t pixelSize, int32_t unitsPerEm) {
  if (unitsPerEm <= 0) return 0;
  // The product is taken in 64 bits, so large design values cannot overflow before the division.
  const int64_t scaled = units * pixelSize;
  const int64_t half = unitsPerEm / 2;
  // Halves round away from zero. Division truncates toward zero, so a negative value is negated,
  // rounded and negated back: 1024 units at 1 pixel and 2048 units per em give 1, and -1024 gives
  // -1.
  return int32_t(scaled >= 0 ? (scaled + half) / unitsPerEm : -((-scaled + half) / unitsPerEm));
}

// Owns its FT_Face and shares the Library. The destructor's body runs before library_ is let go,
// so the face is closed while FreeType still exists, even if the font source went first.
class FreeTypeFace final : public FontFace {
 public:
  FreeTypeFace(std::shared_ptr<Library> library, FT_Face face, std::string family, bool bold,
               bool italic, int32_t pixelSize)
      : library_(std::move(library)), face_(face), family_(std::move(family)) {
    // A style is imitated only when it was asked for and the matched face lacks it, so a face that
    // is already bold is not thickened again.
    syntheticBold_ = bold && (face_->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    syntheticItalic_ = italic && (face_->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
    SetSize(pixelSize);
  }
  ~FreeTypeFace() override { fonts_api.FT_Done_Face(face_); }

  std::string FamilyName() const override { return family_; }
  int32_t Ascent() const override { return ascent_; }
  int32_t Descent() const override { return descent_; }
  bool SyntheticBold() const override { return syntheticBold_; }
  bool SyntheticItalic() const override { return syntheticItalic_; }

  // Loads the glyph, slants or thickens its outline where needed, rasterises it and copies the
  // pixels out. The result is cleared first, so a failed call leaves an empty image and not the
  // previous character's.
  bool Render(unsigned char code, GlyphImage& out) override {
    out = GlyphImage{};
    // Characters the face lacks draw its missing-glyph shape, as on Windows.
    const FT_UInt index = fonts_api.FT_Get_Char_Index(face_, Windows1252ToCodePoint(code));
    // Embedded bitmaps are refused at first, because the synthetic styles below work on outlines.
    // A face that has nothing but bitmaps fails that load and gets the second one.
    if (fonts_api.FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 &&
        fonts_api.FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0)
      return false;
    // The slot belongs to the face and the next load overwrites it, which is why the pixels are
    // copied into the result.
    FT_GlyphSlot slot = face_->glyph;
    // The advance is the design width scaled and rounded, as the face's metrics
    // promise; hinting may move it by a pixel, which would change layouts.
    int32_t advance = int32_t((slot->linearHoriAdvance + 0x8000) >> 16);
    // A bitmap face has no design width to scale, so its own advance is used, in 64ths of a pixel:
    // 608 (9.5 pixels) plus 32, shifted by 6, gives 10.
    if (!FT_IS_SCALABLE(face_)) advance = int32_t((slot->advance.x + 32) >> 6);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (syntheticItalic_) fonts_api.FT_GlyphSlot_Oblique(slot);
      if (syntheticBold_) {
        // Emboldening widens the glyph and its advance by the same amount.
        const FT_Pos before = slot->advance.x;
        fonts_api.FT_GlyphSlot_Embolden(slot);
        // Only the growth is added, keeping the design width as the base: 40 more 64ths become (40
        // + 32) >> 6 = 1 pixel.
        advance += int32_t((slot->advance.x - before + 32) >> 6);
      }
    }
    if (fonts_api.FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.width = int32_t(bitmap.width);
    out.height = int32_t(bitmap.rows);
    // Starts transparent; a pixel format handled by neither branch below stays so, and a blank
    // gives an empty vector.
    out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
    for (int32_t y = 0; y < out.height; ++y) {
      // FreeType's rows may be padded, so they are stepped by pitch, while the result is packed to
      // exactly its width.
      const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
      unsigned char* dst = out.coverage.data() + size_t(y) * size_t(out.width);
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        std::copy_n(row, size_t(out.width), dst);
      } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Eight pixels share a byte, leftmost in the highest bit: x = 10 reads byte 1 with mask
        // 0x20.
        for (int32_t x = 0; x < out.width; ++x)
          dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
    }
    out.a = slot->bitmap_left;
    out.b = out.width;
    // Chosen so that a + b + c is the advance again. With a = -1, b = 10 and an advance of 8, c is
    // -1: the box overhangs the next pen position.
    out.c = advance - out.a - out.b;
    // bitmap_top counts upward from the baseline, top downward from the line's top: ascent 14 and
    // bitmap_top 12 give 2.
    out.top = ascent_ - slot->bitmap_top;
    return true;
  }

 private:
  // The size must be set before the metrics are read, since the fallback below takes them from the
  // active size.
  void SetSize(int32_t pixelSize) {
    if (FT_IS_SCALABLE(face_)) {
      fonts_api.FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelSize));
    } else if (face_->num_fixed_sizes > 0) {
      // The nearest fixed size wins and a tie keeps the earlier one: for 14, sizes 12 and 16 in
      // that order give 12.
      int best = 0;
      for (int i = 1; i < face_->num_fixed_sizes; ++i)
        if (std::abs(face_->available_sizes[i].height - pixelSize) <
            std::abs(face_->available_sizes[best].height - pixelSize))
          best = i;
      fonts_api.FT_Select_Size(face_, best);
    }
    // Windows measures lines by the face's Windows ascent and descent.
    const auto* os2 = static_cast<const TT_OS2*>(fonts_api.FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    // Version 0xFFFF is FreeType's mark for an absent table. Two zero values are refused too, as
    // they would make a line without height.
    if (FT_IS_SCALABLE(face_) && os2 != nullptr && os2->version != 0xFFFF &&
        os2->usWinAscent + os2->usWinDescent > 0) {
      // The two are rounded separately: 1854 and 434 units of 2048 at 16 pixels give 14 and 3, a
      // line of 17, where rounding their sum would give 18.
      ascent_ = ScaleUnits(os2->usWinAscent, pixelSize, face_->units_per_EM);
      descent_ = ScaleUnits(os2->usWinDescent, pixelSize, face_->units_per_EM);
    } else {
      // These are 64ths of a pixel, rounded up so that no row is cut; the descender is negative
      // below the baseline, so -200 becomes 4.
      ascent_ = int32_t((face_->size->metrics.ascender + 63) >> 6);
      descent_ = int32_t((-face_->size->metrics.descender + 63) >> 6);
    }
  }

  std::shared_ptr<Library> library_;
  FT_Face face_;
  std::string family_;
  bool syntheticBold_ = false;
  bool syntheticItalic_ = false;
  int32_t ascent_ = 0;
  int32_t descent_ = 0;
};

class SystemFontSource final : public FontSource {
 public:
  SystemFontSource() : library_(std::make_shared<Library>()) {}
  ~SystemFontSource() override {
    if (config_ != nullptr) fonts_api.FcConfigDestroy(config_);
  }

  // Null comes back when the libraries or configuration are missing, the size is not positive,
  // nothing matches or FreeType cannot open the file.
  std::unique_ptr<FontFace> Open(const FontRequest& request) override {
    if (library_->Get() == nullptr || request.pixelSize <= 0) return nullptr;
    // The configuration is our own, loaded on first need and destroyed with the
    // source. Fontconfig's parser keeps a few blocks of it past the destruction,
    // which the leak checker is told to pass over.
    if (!configured_) {
      // Set before loading, so a configuration that failed to load is not tried again at every
      // font.
      configured_ = true;
#if defined(__SANITIZE_ADDRESS__)
      __lsan_disable();
#endif
      config_ = fonts_api.FcInitLoadConfigAndFonts();
#if defined(__SANITIZE_ADDRESS__)
      __lsan_enable();
#endif
    }
    if (config_ == nullptr) return nullptr;
    const std::string family = Windows1252ToUtf8(SubstituteFamily(request.name));
    FcPattern* pattern = fonts_api.FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    fonts_api.FcPatternAddString(pattern, FC_FAMILY,
                                 reinterpret_cast<const FcChar8*>(family.c_str()));
    fonts_api.FcPatternAddInteger(pattern, FC_WEIGHT,
                                  request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fonts_api.FcPatternAddInteger(pattern, FC_SLANT,
                                  request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // A preference and not a filter: a bitmap face can still be matched, which FreeTypeFace allows
    // for.
    fonts_api.FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Fontconfig requires both substitutions, the configuration's and then the defaults, before a
    // match.
    fonts_api.FcConfigSubstitute(config_, pattern, FcMatchPattern);
    fonts_api.FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fonts_api.FcFontMatch(config_, pattern, &result);
    fonts_api.FcPatternDestroy(pattern);
    if (match == nullptr) return nullptr;
    // Both strings point into the match, so it is destroyed only after the face has been made and
    // the family name copied.
    FcChar8* file = nullptr;
    FcChar8* found = nullptr;
    int index = 0;
    std::unique_ptr<FontFace> face;
    if (fonts_api.FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      fonts_api.FcPatternGetInteger(match, FC_INDEX, 0, &index);
      fonts_api.FcPatternGetString(match, FC_FAMILY, 0, &found);
      FT_Face ft = nullptr;
      if (fonts_api.FT_New_Face(library_->Get(), reinterpret_cast<const char*>(file), index, &ft) ==
          0)
        face = std::make_unique<FreeTypeFace>(
            library_, ft, found ? reinterpret_cast<const char*>(found) : ft->family_name,
            request.bold, request.italic, request.pixelSize);
    }
    fonts_api.FcPatternDestroy(match);
    return face;
  }

 private:
  std::shared_ptr<Library> library_;
  bool configured_ = false;
  FcConfig* config_ = nullptr;
};

}  // namespace

std::string SubstituteFamily(std::string_view name) {
  for (const Substitute& s : kSubstitutes)
    if (EqualsIgnoreCase1252(name, s.windows)) return std::string(s.family);
  return std::string(name);
}

// Adding 1 before dividing by 3 rounds to the nearest: 10 points give 41 / 3 = 13, 11 give 45 / 3
// = 15. Negative sizes mirror positive ones.
int32_t PointsToPixels(int32_t points) {
  // points x 4 / 3 never ends in exactly one half, so rounding has no ties.
  const int64_t magnitude = (std::abs(int64_t(points)) * 4 + 1) / 3;
  // Four thirds of a large 32-bit size no longer fits in 32 bits, so it stops at the maximum.
  const int64_t clamped = std::min<int64_t>(magnitude, std::numeric_limits<int32_t>::max());
  return int32_t(points < 0 ? -clamped : clamped);
}

std::unique_ptr<FontSource> CreateSystemFontSource() {
  return std::make_unique<SystemFontSource>();
}

// The services record is looked at on every call, so a source placed there later takes effect; the
// desktop's is created once, at first need.
FontSource& Fonts() {
  if (FontSource* source = Services().fonts) return *source;
  static const std::unique_ptr<FontSource> system = CreateSystemFontSource();
  return *system;
}

}  // namespace platform

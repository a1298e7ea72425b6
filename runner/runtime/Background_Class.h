// CBackground: one image (for room layers and tiles) with its texture, and
// the background table with its names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/Graphics_Bitmap32.h"

// Declares an owning image record, a CBitmap32 held by unique_ptr beside an integer texture handle
// with a size and three flags, and the functions that reach a table of such records by int32_t
// index. A record gets its picture from a loading, Make or Assign method. The drawing methods are
// const, so they cannot replace the image, the handle or the public fields held here.
class CStream;

class CBackground {
 public:
  static constexpr int32_t kRecordVersion = 543;

  CBackground() = default;
  ~CBackground();
  // Copying is off because the image has a single owner and a memberwise copy would put the same
  // texture number in two objects. Declaring these also suppresses the implicit moves, so a
  // container cannot relocate a CBackground held by value; Assign takes the contents of another
  // one instead.
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // Frees the image and the texture; size 0 x 0, flags false.
  void Clear();
  void Assign(const CBackground& source);
  bool Load(CStream& stream);
  bool LoadFromFile(const std::string& file_name, bool transparent_flag, bool smooth_flag,
                    bool preload_flag);
  bool LoadFromBitmap(const TBitmap& picture, bool transparent_flag, bool smooth_flag,
                      bool preload_flag, bool has_alpha);
  void MakeSolid(int32_t w, int32_t h, uint32_t color, bool preload_flag);
  void MakeGradient(int32_t w, int32_t h, uint32_t color1, uint32_t color2, int32_t kind,
                    bool preload_flag);
  void SetAlphaFromBackground(const CBackground& other);
  void BuildTexture();
  void FreeTexture();
  int32_t Texture() const { return texture; }
  // The pointer is borrowed and null while no image is held. Do not delete it or keep it past a
  // call that replaces or frees the image.
  const CBitmap32* Image() const { return image.get(); }
  // Unlike Image(), this hands the caller an object of its own.
  std::unique_ptr<TBitmap> ImageBitmap() const;

  // Drawing (colours are BGR, the origin is the top-left corner).
  void Draw(double x, double y) const;
  void DrawExt(double x, double y, double xscale, double yscale, double angle, uint32_t color,
               double alpha) const;
  void DrawStretched(double x, double y, double w, double h, uint32_t color, double alpha) const;
  void DrawPart(double left, double top, double w, double h, double x, double y, double xscale,
                double yscale, uint32_t color, double alpha) const;
  void DrawGeneral(double left, double top, double w, double h, double x, double y, double xscale,
                   double yscale, double angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                   double alpha) const;
  void DrawTiled(double x, double y, double xscale, double yscale, bool horizontal, bool vertical,
                 uint32_t color, double alpha, double region_left, double region_top,
                 double region_width, double region_height) const;

  int32_t width = 0;
  int32_t height = 0;
  bool transparent = false;
  bool smooth = false;
  bool preload = false;

 private:
  // Taking the unique_ptr by value makes the caller give up ownership with std::move.
  void TakeImage(std::unique_ptr<CBitmap32> picture);
  std::unique_ptr<CBitmap32> image;
  // Starts at -1, which Texture() passes on unchanged.
  int32_t texture = -1;
};

void ClearBackgrounds();
bool LoadBackgrounds(CStream& stream);
void ResizeBackgrounds(int32_t count);
bool ReadBackground(CStream& stream, int32_t index, const std::string& name);
void PrepareBackgroundTextures();
int32_t BackgroundCount();
bool BackgroundExists(int32_t index);
CBackground* GetBackground(int32_t index);
const std::string& BackgroundName(int32_t index);
int32_t FindBackground(std::string_view name);
int32_t AddBackground(const std::string& file_name, bool transparent, bool smooth, bool preload);
bool ReplaceBackground(int32_t index, const std::string& file_name, bool transparent, bool smooth,
                       bool preload);
bool DeleteBackground(int32_t index);
int32_t DuplicateBackground(int32_t index);
bool AssignBackground(int32_t dest, int32_t source);
int32_t NewBackground();

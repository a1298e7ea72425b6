// CSprite: an animated image (equally sized frames, origin, bounding box),
// its per-frame collision masks and the pixel-exact collision tests, its
// textures and drawing, and the sprite table with its names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Graphics_Bitmap32.h"

class CStream;

// One frame's solid pixels, one bit each, row by row.
class CMask {
 public:
  CMask() = default;
  // Solid where the frame's alpha is not 0; the frame must be width x height.
  CMask(const CBitmap32& frame);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The caller keeps x and y inside the mask.
  bool Get(int32_t x, int32_t y) const {
    const size_t bit = size_t(y) * size_t(width_) + size_t(x);
    return (bits_[bit >> 6] >> (bit & 63)) & 1u;
  }
  // Where pixel (x, y) is among the bits, row after row; the caller keeps x
  // and y inside the mask. The next row's pixel is Width() bits on.
  size_t BitIndex(int32_t x, int32_t y) const { return size_t(y) * size_t(width_) + size_t(x); }
  // The 64 bits from bit on, bit in the lowest; those past its row are the
  // next row's (or zeros past the last), for the caller to mask off.
  uint64_t BitsFrom(size_t bit) const {
    const size_t word = bit >> 6, shift = bit & 63;
    // Shifted in two steps so that a shift of 0 takes nothing of the next word.
    return bits_[word] >> shift | (bits_[word + 1] << 1) << (63 - shift);
  }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint64_t> bits_;  // row after row, and a word of zeros past them
};

// The placement of a sprite's frame in the room for a collision test: the
// instance position rounded to integers, its scales and its angle in degrees.
struct RMaskPlacement {
  int32_t x = 0;
  int32_t y = 0;
  double xscale = 1;
  double yscale = 1;
  double angle = 0;
};

class CSprite {
 public:
  static constexpr int32_t kRecordVersion = 542;

  CSprite() { Clear(); }
  ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Frees frames, textures and masks; every field back to a new sprite's.
  void Clear();
  void Assign(const CSprite& source);
  bool Load(CStream& stream);

  // --- Geometry and masks ---
  void SetBoundingBoxMode(int32_t mode);
  void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetPrecise(bool flag);
  void ComputeBoundingBox();
  void BuildMasks();
  void FreeMasks();
  bool HasMasks() const { return masks_built; }
  const CMask* FrameMask(int32_t frame) const;
  TRect32 FrameBounds(int32_t frame) const;
  std::unique_ptr<TBitmap> FrameBitmap(int32_t frame) const;
  // The frame index a test or drawing uses: modulo the count, negatives
  // wrapping to the end; -1 without frames.
  int32_t WrapFrame(int32_t frame) const;

  // --- Collision tests (boxes are the instances' bounding boxes) ---
  bool CollidesPointMask(int32_t frame, const RMaskPlacement& at, int32_t px, int32_t py) const;
  bool CollidesRectangleMask(int32_t frame, const TRect32& box, const TRect32& rectangle,
                             const RMaskPlacement& at) const;
  bool CollidesEllipseMask(int32_t frame, const TRect32& box, const TRect32& rectangle,
                           const RMaskPlacement& at) const;
  bool CollidesLineMask(int32_t frame, const TRect32& box, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, const RMaskPlacement& at) const;
  bool CollidesMasks(int32_t frame, const TRect32& box, const RMaskPlacement& at,
                     const CSprite& other, int32_t other_frame, const TRect32& other_box,
                     const RMaskPlacement& other_at) const;

  // --- Frames and textures ---
  bool LoadFromFile(const std::string& file_name, int32_t frame_count, bool precise_flag,
                    bool transparent_flag, bool smooth_flag, bool preload_flag, int32_t xorigin,
                    int32_t yorigin);
  bool LoadFromBitmap(const TBitmap& picture, bool precise_flag, bool transparent_flag,
                      bool smooth_flag, bool preload_flag, int32_t xorigin, int32_t yorigin,
                      bool has_alpha);
  void AddFrame(const TBitmap& picture, bool has_alpha);
  void Merge(const CSprite& other);
  void SetAlphaFromSprite(const CSprite& other);
  void BuildTextures();
  void FreeTextures();
  // Drops the texture ids without freeing them: the table they were in has
  // gone with its device.
  void ForgetTextures();
  int32_t FrameTexture(int32_t frame) const;
  int32_t FrameCount() const { return static_cast<int32_t>(frames.size()); }
  const CBitmap32* Frame(int32_t index) const {
    return index >= 0 && index < FrameCount() ? frames[size_t(index)].get() : nullptr;
  }

  // --- Drawing (colours are BGR) ---
  void Draw(int32_t frame, double x, double y) const;
  void DrawExt(int32_t frame, double x, double y, double xscale, double yscale, double angle,
               uint32_t color, double alpha) const;
  // DrawExt of only the frame's pixels `keep` (inclusive), in the same place.
  void DrawExtWithin(int32_t frame, double x, double y, double xscale, double yscale, double angle,
                     uint32_t color, double alpha, const TRect32& keep) const;
  void DrawStretched(int32_t frame, double x, double y, double w, double h, uint32_t color,
                     double alpha) const;
  void DrawPart(int32_t frame, double left, double top, double w, double h, double x, double y,
                double xscale, double yscale, uint32_t color, double alpha) const;
  void DrawGeneral(int32_t frame, double left, double top, double w, double h, double x, double y,
                   double xscale, double yscale, double angle, uint32_t c1, uint32_t c2,
                   uint32_t c3, uint32_t c4, double alpha) const;
  // Tiles over the region (left, top, width, height) that is drawn.
  void DrawTiled(int32_t frame, double x, double y, double xscale, double yscale, bool horizontal,
                 bool vertical, uint32_t color, double alpha, double region_left, double region_top,
                 double region_width, double region_height) const;

  int32_t bbox_mode;
  int32_t bbox_left, bbox_top, bbox_right, bbox_bottom;
  int32_t number;
  int32_t width, height;
  int32_t xoffset, yoffset;
  bool precise;
  bool transparent;
  bool smooth;
  bool preload;

 private:
  // Whether the room pixel is solid in the frame placed there; without masks
  // only the frame rectangle decides.
  bool SolidAt(int32_t frame, const RMaskPlacement& at, double c, double s, double px,
               double py) const;
  // The pair test when neither frame is rotated, over the overlap area of
  // the boxes, with frames already wrapped.
  bool CollidesUnrotated(int32_t f, const TRect32& area, const RMaskPlacement& at,
                         const CSprite& other, int32_t g, const RMaskPlacement& other_at) const;
  bool RectangleHit(int32_t frame, const TRect32& area, const RMaskPlacement& at,
                    const TRect32* ellipse) const;
  // Frames of another size are resized to the sprite's, so masks and parts
  // never index outside an image.
  void FitFrames();
  void Rebuild();
  // Takes frames loaded from a file with the settings of the load, and
  // rebuilds bounding box and masks from them.
  void AdoptLoadedFrames(std::vector<std::unique_ptr<CBitmap32>> loaded, int32_t w, int32_t h,
                         bool precise_flag, bool transparent_flag, bool smooth_flag,
                         bool preload_flag, int32_t xorigin, int32_t yorigin);

  std::vector<std::unique_ptr<CBitmap32>> frames;
  std::vector<CMask> masks;
  std::vector<int32_t> textures;
  bool masks_built = false;
};

// --- The sprite table ---------------------------------------------------------

void ClearSprites();
bool LoadSprites(CStream& stream);
void ResizeSprites(int32_t count);
bool ReadSprite(CStream& stream, int32_t index, const std::string& name);
void PrepareSpriteTextures();
int32_t SpriteCount();
bool SpriteExists(int32_t index);
CSprite* GetSprite(int32_t index);
const std::string& SpriteName(int32_t index);
int32_t FindSprite(std::string_view name);
int32_t AddSprite(const std::string& file_name, int32_t frame_count, bool precise, bool transparent,
                  bool smooth, bool preload, int32_t xorigin, int32_t yorigin);
bool ReplaceSprite(int32_t index, const std::string& file_name, int32_t frame_count, bool precise,
                   bool transparent, bool smooth, bool preload, int32_t xorigin, int32_t yorigin);
bool DeleteSprite(int32_t index);
int32_t DuplicateSprite(int32_t index);
bool AssignSprite(int32_t dest, int32_t source);
int32_t NewSprite();

// Gives fonts made from sprites (media/Font_Class) their way to the sprites;
// the runner's start calls it.
void InstallFontSprites();

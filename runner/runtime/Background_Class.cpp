// Backgrounds: records, creation from files, pictures, colours and
// gradients, textures, drawing and the background table.
#include "runtime/Background_Class.h"

#include <numbers>
#include <vector>

#include "base/Support_Stream.h"
#include "media/Graphics_Picture.h"
#include "media/Graphics_Texture.h"
#include "platform/Platform_Path.h"
#include "script/Code_Constant.h"

namespace {
// Callers give angles in degrees while the texture functions take radians: 90 becomes about
// 1.5708.
double Radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }
}  // namespace

// The texture is held as a number, not as an object that frees itself, so it has to be given back
// here.
CBackground::~CBackground() { FreeTexture(); }

void CBackground::Clear() {
  FreeTexture();
  image.reset();
  width = height = 0;
  transparent = smooth = preload = false;
}

// The size is taken only from an image that exists. Otherwise it stays at the 0 set by Clear,
// which each caller runs first.
void CBackground::TakeImage(std::unique_ptr<CBitmap32> picture) {
  image = std::move(picture);
  if (image && image->exists) {
    width = image->width;
    height = image->height;
  }
}

void CBackground::Assign(const CBackground& source) {
  // Clear would destroy the source before it could be copied.
  if (&source == this) return;
  Clear();
  width = source.width;
  height = source.height;
  transparent = source.transparent;
  smooth = source.smooth;
  preload = source.preload;
  // The pixels are copied and a texture of its own is built from them, so either background can
  // later be changed or freed without touching the other.
  if (source.image) image = CBitmap32::CreateCopy(source.image.get());
  BuildTexture();
}

// No texture is built here; PrepareBackgroundTextures does that for the whole table. A record
// without a usable image still succeeds and keeps the size it read.
bool CBackground::Load(CStream& stream) {
  Clear();
  if (stream.ReadInteger() != kRecordVersion) return false;
  width = stream.ReadInteger();
  height = stream.ReadInteger();
  transparent = stream.ReadBoolean();
  smooth = stream.ReadBoolean();
  preload = stream.ReadBoolean();
  if (stream.ReadBoolean()) {
    image = CBitmap32::CreateFromStream(stream);
    // The image decides what is drawn; a record size that disagrees with it
    // would send tiles and parts outside the pixels.
    if (image->exists) {
      width = image->width;
      height = image->height;
    } else {
      image.reset();
    }
  }
  return true;
}

bool CBackground::LoadFromFile(const std::string& file_name, bool transparent_flag,
                               bool smooth_flag, bool preload_flag) {
  TBitmap picture;
  // The file is read before anything is cleared, so on failure the background keeps its old
  // picture and texture. ReplaceBackground relies on this.
  if (!LoadPictureFile(platform::ResolvePath(file_name), picture) || picture.Empty()) return false;
  Clear();
  transparent = transparent_flag;
  smooth = smooth_flag;
  preload = preload_flag;
  TakeImage(CBitmap32::CreateFromGraphic(&picture, transparent_flag, smooth_flag));
  BuildTexture();
  return true;
}

bool CBackground::LoadFromBitmap(const TBitmap& picture, bool transparent_flag, bool smooth_flag,
                                 bool preload_flag, bool has_alpha) {
  // An empty picture is refused before Clear, which leaves the background as it was.
  if (picture.Empty()) return false;
  Clear();
  transparent = transparent_flag;
  smooth = smooth_flag;
  preload = preload_flag;
  TakeImage(has_alpha ? CBitmap32::CreateFrom32BitBitmap(&picture, transparent_flag, smooth_flag)
                      : CBitmap32::CreateFromBitmap(&picture, transparent_flag, smooth_flag));
  BuildTexture();
  return true;
}

// Transparent and smooth stay false, as Clear leaves them; only the preload flag is the caller's.
void CBackground::MakeSolid(int32_t w, int32_t h, uint32_t color, bool preload_flag) {
  Clear();
  preload = preload_flag;
  TakeImage(CBitmap32::CreateSolid(w, h, color));
  BuildTexture();
}

void CBackground::MakeGradient(int32_t w, int32_t h, uint32_t color1, uint32_t color2, int32_t kind,
                               bool preload_flag) {
  Clear();
  preload = preload_flag;
  TakeImage(CBitmap32::CreateGradient(w, h, color1, color2, kind));
  BuildTexture();
}

void CBackground::SetAlphaFromBackground(const CBackground& other) {
  if (!image || !other.image) return;
  if (&other == this) {
    // The alpha is taken from a copy here, so that the image is not read while it is being
    // changed.
    auto copy = CBitmap32::CreateCopy(other.image.get());
    image->SetAlphaFromBitmap(copy.get());
  } else {
    image->SetAlphaFromBitmap(other.image.get());
  }
  // The texture was made from the old pixels and would go on showing them.
  BuildTexture();
}

// Must follow every change to the image, as drawing uses only the texture. The old texture is
// freed first, so repeated calls do not pile up textures; without an image the number stays -1 and
// nothing is drawn.
void CBackground::BuildTexture() {
  FreeTexture();
  texture = image ? TextureFromBitmap(image.get()) : -1;
  if (preload && texture >= 0) PreloadTexture(texture);
}

void CBackground::FreeTexture() {
  // The leading colons reach the global function, which the method of the same name hides. Setting
  // -1 afterwards makes a second call do nothing.
  if (texture >= 0) ::FreeTexture(texture);
  texture = -1;
}

// The caller owns the new bitmap; null means there is no image.
std::unique_ptr<TBitmap> CBackground::ImageBitmap() const {
  return image ? image->ToBitmap() : nullptr;
}

void CBackground::Draw(double x, double y) const {
  if (texture >= 0) DrawTexture(texture, x, y);
}

void CBackground::DrawExt(double x, double y, double xscale, double yscale, double angle,
                          uint32_t color, double alpha) const {
  if (texture >= 0)
    DrawTextureExt(texture, color, 0, 0, x, y, xscale, yscale, Radians(angle), alpha);
}

void CBackground::DrawStretched(double x, double y, double w, double h, uint32_t color,
                                double alpha) const {
  // Written as !(w > 0) so that NaN is refused along with zero and negative sizes. The tests on
  // width and height guard the divisions below: a 64 pixel wide background drawn 320 wide gets a
  // scale of 5.
  if (texture < 0 || !(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
  DrawTextureExt(texture, color, 0, 0, x, y, w / width, h / height, 0, alpha);
}

void CBackground::DrawPart(double left, double top, double w, double h, double x, double y,
                           double xscale, double yscale, uint32_t color, double alpha) const {
  if (texture >= 0)
    DrawTexturePart(texture, color, left, top, w, h, x, y, xscale, yscale, 0, alpha);
}

// The four colours do not travel together: c1 and c2 go before the source rectangle, c3 and c4
// after the angle.
void CBackground::DrawGeneral(double left, double top, double w, double h, double x, double y,
                              double xscale, double yscale, double angle, uint32_t c1, uint32_t c2,
                              uint32_t c3, uint32_t c4, double alpha) const {
  if (texture >= 0)
    DrawTextureGeneral(texture, c1, c2, left, top, w, h, x, y, xscale, yscale, Radians(angle), c3,
                       c4, alpha);
}

void CBackground::DrawTiled(double x, double y, double xscale, double yscale, bool horizontal,
                            bool vertical, uint32_t color, double alpha, double region_left,
                            double region_top, double region_width, double region_height) const {
  if (texture >= 0)
    DrawTextureTiled(texture, horizontal, vertical, 0, 0, x, y, xscale, yscale, region_left,
                     region_top, region_width, region_height, color, alpha);
}

// --- The background table -------------------------------------------------------

namespace {

// The two lists run in parallel and must always have the same length. A null slot is an index
// without a background; it keeps its place so that later indices do not shift.
struct BackgroundTable {
  std::vector<std::unique_ptr<CBackground>> slots;
  std::vector<std::string> names;
};

BackgroundTable& Table() {
  static BackgroundTable table;
  return table;
}

const std::string kUndefined = "<undefined>";

// The index is the old count, which also numbers the name: with 12 entries the new one is 12,
// "__newbackground12". The new entry is always the last, which AddBackground needs to undo it.
int32_t AppendBackground(std::unique_ptr<CBackground> background) {
  const int32_t index = BackgroundCount();
  Table().slots.push_back(std::move(background));
  Table().names.push_back("__newbackground" + std::to_string(index));
  SetResourceName(ResourceKind::kBackground, index, Table().names.back());
  return index;
}

}  // namespace

// Emptying the slots destroys the backgrounds, and each one frees its texture. The registered
// names go as well, so that none leads to an index that is gone.
void ClearBackgrounds() {
  Table().slots.clear();
  Table().names.clear();
  ClearResourceNames(ResourceKind::kBackground);
}

void ResizeBackgrounds(int32_t count) {
  ClearBackgrounds();
  if (count < 0) count = 0;
  Table().slots.resize(size_t(count));
  Table().names.resize(size_t(count));
}

// The background is read aside and enters the table only when its record is good, so a failed read
// leaves the slot, its name and the registered names unchanged.
bool ReadBackground(CStream& stream, int32_t index, const std::string& name) {
  if (index < 0 || index >= BackgroundCount()) return false;
  auto background = std::make_unique<CBackground>();
  if (!background->Load(stream)) return false;
  Table().slots[size_t(index)] = std::move(background);
  Table().names[size_t(index)] = name;
  SetResourceName(ResourceKind::kBackground, index, name);
  return true;
}

bool LoadBackgrounds(CStream& stream) {
  ClearBackgrounds();
  if (stream.ReadInteger() != 400) return false;
  const int32_t count = stream.ReadInteger();
  // Each entry takes at least the four bytes of its flag, so a damaged count is caught before the
  // table is sized by it. The product is 64-bit because a count of 1000000000 would overflow 32
  // bits. A negative count gives an empty table and success.
  if (count > 0) stream.Require(int64_t(count) * 4);
  ResizeBackgrounds(count);
  for (int32_t i = 0; i < count; ++i) {
    // A false flag has no name or record after it; the index stays empty.
    if (!stream.ReadBoolean()) continue;
    const std::string name = stream.ReadString();
    // The entries read before the failure stay in the table.
    if (!ReadBackground(stream, i, name)) return false;
  }
  return true;
}

// Run after loading, since reading a record leaves its background without a texture. Running it
// again replaces the textures with new ones.
void PrepareBackgroundTextures() {
  for (auto& background : Table().slots)
    if (background) background->BuildTexture();
}

int32_t BackgroundCount() { return static_cast<int32_t>(Table().slots.size()); }

bool BackgroundExists(int32_t index) {
  return index >= 0 && index < BackgroundCount() && Table().slots[size_t(index)] != nullptr;
}

// The table keeps ownership. The pointer survives growth of the table, but not deletion of the
// entry or clearing of the table.
CBackground* GetBackground(int32_t index) {
  return BackgroundExists(index) ? Table().slots[size_t(index)].get() : nullptr;
}

const std::string& BackgroundName(int32_t index) {
  // The name is a reference into the table, so copy it before adding, deleting or clearing
  // backgrounds.
  return BackgroundExists(index) ? Table().names[size_t(index)] : kUndefined;
}

// The match is exact, including case, and the lowest index wins when two backgrounds share a name.
int32_t FindBackground(std::string_view name) {
  for (int32_t i = 0; i < BackgroundCount(); ++i)
    if (BackgroundExists(i) && Table().names[size_t(i)] == name) return i;
  return -1;
}

int32_t AddBackground(const std::string& file_name, bool transparent, bool smooth, bool preload) {
  const int32_t index = AppendBackground(std::make_unique<CBackground>());
  // The entry is appended before the file is read, so a failure has to take back the slot, the
  // name and the registered name. The index is then free for the next background added.
  if (!Table().slots[size_t(index)]->LoadFromFile(file_name, transparent, smooth, preload)) {
    Table().slots.pop_back();
    Table().names.pop_back();
    EraseResourceName(ResourceKind::kBackground, index);
    return -1;
  }
  return index;
}

bool ReplaceBackground(int32_t index, const std::string& file_name, bool transparent, bool smooth,
                       bool preload) {
  // The index must lie within the table but may be empty. The entry's name is not changed.
  if (index < 0 || index >= BackgroundCount()) return false;
  auto& slot = Table().slots[size_t(index)];
  // A background made for an empty slot goes again when the file fails, so
  // nothing half-made stays in the table.
  const bool made = slot == nullptr;
  if (made) slot = std::make_unique<CBackground>();
  const bool loaded = slot->LoadFromFile(file_name, transparent, smooth, preload);
  if (!loaded && made) slot.reset();
  return loaded;
}

// The entry is emptied, not removed, so the indices held by the game for later backgrounds stay
// right.
bool DeleteBackground(int32_t index) {
  if (!BackgroundExists(index)) return false;
  Table().slots[size_t(index)].reset();
  Table().names[size_t(index)].clear();
  EraseResourceName(ResourceKind::kBackground, index);
  return true;
}

int32_t DuplicateBackground(int32_t index) {
  if (!BackgroundExists(index)) return -1;
  auto copy = std::make_unique<CBackground>();
  // The copy has its own pixels and texture, and AppendBackground gives it a new generated name in
  // place of the source's.
  copy->Assign(*Table().slots[size_t(index)]);
  return AppendBackground(std::move(copy));
}

bool AssignBackground(int32_t dest, int32_t source) {
  // The source must exist, while the destination may be an empty slot, which is then filled.
  if (!BackgroundExists(source) || dest < 0 || dest >= BackgroundCount()) return false;
  if (dest == source) return true;
  auto& slot = Table().slots[size_t(dest)];
  if (!slot) slot = std::make_unique<CBackground>();
  slot->Assign(*Table().slots[size_t(source)]);
  return true;
}

// The new background has no image and size 0, yet it counts as existing, so it can be fetched by
// index and filled afterwards.
int32_t NewBackground() { return AppendBackground(std::make_unique<CBackground>()); }

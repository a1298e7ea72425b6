// The font table.
#include "media/Font_Main.h"

#include <memory>
#include <vector>

#include "base/Support_Stream.h"
#include "media/Font_Class.h"
#include "script/Code_Constant.h"

namespace {

// Keeps the game's fonts in numbered slots, each with a name that is also registered as a font
// resource name. LoadFonts empties the table, sizes it and fills the slots through ReadFont;
// BuildFontTextures must follow, because reading makes no textures. Added fonts go at the end, and
// deleting one leaves a null slot, so the other indices stay valid.
constexpr int32_t kChapterVersion = 540;
constexpr int32_t kGrowth = 5;

// slots and names run in parallel and must change length together; a null slot is a missing font.
struct FontTable {
  std::vector<std::unique_ptr<CFont>> slots;
  std::vector<std::string> names;
  int32_t capacity = 0;
};

FontTable& Table() {
  static FontTable table;
  return table;
}

const std::string kUndefined = "<undefined>";

int32_t Append(std::unique_ptr<CFont> font) {
  FontTable& table = Table();
  const int32_t index = FontCount();
  // Capacity is a reported number, not reserved memory. A table loaded with 3 fonts reports 8
  // after the first addition and 13 after the sixth.
  if (index >= table.capacity) table.capacity += kGrowth;
  table.slots.push_back(std::move(font));
  table.names.push_back("__newfont" + std::to_string(index));
  SetResourceName(ResourceKind::kFont, index, table.names.back());
  return index;
}

// Puts a font built elsewhere into a slot, freeing the one there; the slot's
// name stays what it was.
bool Store(int32_t index, std::unique_ptr<CFont> font) {
  if (index < 0 || index >= FontCount()) return false;
  Table().slots[size_t(index)] = std::move(font);
  return true;
}

}  // namespace

void ClearFonts() {
  // Replacing the table destroys its fonts, and their destructors free the textures.
  Table() = FontTable{};
  ClearResourceNames(ResourceKind::kFont);
}

// Keeps nothing: old fonts are dropped and all new slots start null. A negative count gives an
// empty table.
void ResizeFonts(int32_t count) {
  ClearFonts();
  if (count < 0) count = 0;
  Table().slots.resize(size_t(count));
  Table().names.resize(size_t(count));
  Table().capacity = count;
}

bool ReadFont(CStream& stream, int32_t index, const std::string& name) {
  if (index < 0 || index >= FontCount()) return false;
  auto font = std::make_unique<CFont>();
  // Reads into a separate font, so a bad record leaves the slot and its name untouched.
  if (!font->Read(stream)) return false;
  Table().slots[size_t(index)] = std::move(font);
  Table().names[size_t(index)] = name;
  SetResourceName(ResourceKind::kFont, index, name);
  return true;
}

bool LoadFonts(CStream& stream) {
  ClearFonts();
  if (stream.ReadInteger() != kChapterVersion) return false;
  const int32_t count = stream.ReadInteger();
  // Asks for 4 bytes per slot before a count from the data sizes the table.
  if (count > 0) stream.Require(int64_t(count) * 4);
  ResizeFonts(count);
  for (int32_t i = 0; i < count; ++i) {
    // An absent font still uses up its index, which keeps later fonts at their numbers.
    if (!stream.ReadBoolean()) continue;
    const std::string name = stream.ReadString();
    if (!ReadFont(stream, i, name)) return false;
  }
  return true;
}

int32_t FontCount() { return int32_t(Table().slots.size()); }
int32_t FontCapacity() { return Table().capacity; }

bool FontExists(int32_t index) {
  return index >= 0 && index < FontCount() && Table().slots[size_t(index)] != nullptr;
}

CFont* GetFont(int32_t index) {
  return FontExists(index) ? Table().slots[size_t(index)].get() : nullptr;
}

const std::string& FontName(int32_t index) {
  return FontExists(index) ? Table().names[size_t(index)] : kUndefined;
}

// The lowest matching index wins. Null slots are skipped, so their cleared names cannot match an
// empty search.
int32_t FindFont(std::string_view name) {
  for (int32_t i = 0; i < FontCount(); ++i)
    if (FontExists(i) && Table().names[size_t(i)] == name) return i;
  return -1;
}

int32_t AddFont(const std::string& name, int32_t size, bool bold, bool italic, int32_t first,
                int32_t last) {
  auto font = std::make_unique<CFont>();
  font->CreateSystem(name, size, bold, italic, first, last);
  return Append(std::move(font));
}

// A missing sprite still takes a slot: the font is appended cleared and its index returned.
int32_t AddSpriteFont(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  auto font = std::make_unique<CFont>();
  font->CreateFromSprite(sprite, first, proportional, separation);
  return Append(std::move(font));
}

bool ReplaceFont(int32_t index, const std::string& name, int32_t size, bool bold, bool italic,
                 int32_t first, int32_t last) {
  // Checked before building, so a bad index does not cost a rendered atlas.
  if (index < 0 || index >= FontCount()) return false;
  auto font = std::make_unique<CFont>();
  font->CreateSystem(name, size, bold, italic, first, last);
  return Store(index, std::move(font));
}

bool ReplaceSpriteFont(int32_t index, int32_t sprite, int32_t first, bool proportional,
                       int32_t separation) {
  if (index < 0 || index >= FontCount()) return false;
  auto font = std::make_unique<CFont>();
  font->CreateFromSprite(sprite, first, proportional, separation);
  return Store(index, std::move(font));
}

bool DeleteFont(int32_t index) {
  if (!FontExists(index)) return false;
  Table().slots[size_t(index)].reset();
  Table().names[size_t(index)].clear();
  EraseResourceName(ResourceKind::kFont, index);
  return true;
}

void BuildFontTextures() {
  for (auto& font : Table().slots)
    if (font) font->MakeTexture();
}

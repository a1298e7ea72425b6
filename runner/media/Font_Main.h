// The font table: the game's fonts with their names, read from the fonts
// chapter, and fonts added, replaced and deleted at run time. An index is a
// font id; deleted slots stay empty and are never reused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CFont;
class CStream;

// The chapter: version 540, a count, then per slot an exists flag and, when set,
// the name and the font record. False on another version or a failing record.
bool LoadFonts(CStream& stream);
// The chapter reader's hooks.
void ClearFonts();
void ResizeFonts(int32_t count);
bool ReadFont(CStream& stream, int32_t index, const std::string& name);

int32_t FontCount();
// Slots the table holds before it grows (by 5 at a time).
int32_t FontCapacity();
bool FontExists(int32_t index);
CFont* GetFont(int32_t index);
// "<undefined>" when there is no font.
const std::string& FontName(int32_t index);
// The first existing font with exactly that name, or -1.
int32_t FindFont(std::string_view name);

// Append a font named "__newfont" followed by its index; give the index.
int32_t AddFont(const std::string& name, int32_t size, bool bold, bool italic, int32_t first,
                int32_t last);
int32_t AddSpriteFont(int32_t sprite, int32_t first, bool proportional, int32_t separation);
// Build a new font in an existing slot (empty or not), keeping the slot's name;
// false outside the table.
bool ReplaceFont(int32_t index, const std::string& name, int32_t size, bool bold, bool italic,
                 int32_t first, int32_t last);
bool ReplaceSpriteFont(int32_t index, int32_t sprite, int32_t first, bool proportional,
                       int32_t separation);
// False when out of range or already empty.
bool DeleteFont(int32_t index);

// Makes every font's texture (once the device exists).
void BuildFontTextures();

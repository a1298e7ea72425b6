// Reading a game folder's game.json into the game writer's builders.
#include "tools/writer/Game_Folder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/Platform_File.h"
#include "platform/Platform_Path.h"
#include "runtime/Game_Executable.h"
#include "tools/writer/Action_Library.h"
#include "tools/writer/Event_Numbers.h"
#include "tools/writer/Picture_Writer.h"
#include "tools/writer/Resource_Writer.h"
#include "tools/writer/Script_Record.h"

namespace gamewriter {

namespace {

using nlohmann::json;

// A mistake in the folder, with the place it was found.
struct FolderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file named in game.json: relative names are taken inside the folder.
std::string ReadFolderFile(const std::string& folder, const std::string& name) {
  // The folder "games/a" with "x.bmp" gives "games/a/x.bmp", and "games/a/" gives the same with no
  // second slash. A name that begins with "/" is taken as it stands, and an empty folder leaves
  // the name relative to the current directory.
  std::string path = name;
  if (!folder.empty() && (name.empty() || name.front() != '/'))
    path = folder.back() == '/' ? folder + name : folder + "/" + name;
  // The bytes come back raw, with no text conversion, since pictures and sounds pass through here
  // as well as text. A caller that wants Windows-1252 text must convert them itself, as CodeText
  // does.
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) throw FolderError("cannot read " + path);
  return bytes;
}

// JSON strings are UTF-8 while the game's strings are Windows-1252, so text bound for a record
// goes through here. NamesOf and Reference both use it too, which lets a name with accented
// letters compare equal on both sides.
std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) throw FolderError(where + ": expected a string");
  return platform::Utf8ToWindows1252(value.get<std::string>());
}

// A number written with a decimal point, such as 3.0, is held by the JSON library as floating
// point and is refused here even though it is whole.
int32_t Integer(const json& value, const std::string& where) {
  if (!value.is_number_integer()) throw FolderError(where + ": expected an integer");
  // The value is read as 64 bits first so the range can be tested before narrowing: 4294967295 is
  // reported as out of range instead of turning into -1 in the cast.
  const auto v = value.get<int64_t>();
  if (v < INT32_MIN || v > INT32_MAX) throw FolderError(where + ": out of the int32 range");
  return static_cast<int32_t>(v);
}

// Whole numbers pass as well, so a path point may be written [10, 20] without decimal points.
double Number(const json& value, const std::string& where) {
  if (!value.is_number()) throw FolderError(where + ": expected a number");
  return value.get<double>();
}

// The numbers 0 and 1 are not taken as false and true; only the JSON words are.
bool Boolean(const json& value, const std::string& where) {
  if (!value.is_boolean()) throw FolderError(where + ": expected true or false");
  return value.get<bool>();
}

// Every key of an object must be one the reader knows, so a misspelt setting
// is an error rather than a silent default.
void CheckKeys(const json& object, const std::string& where,
               std::initializer_list<const char*> known) {
  // This test has to come first, because items() also walks a list, with its indices as keys, and
  // a list would then be reported as having the unknown key "0". Once CheckKeys returns, the
  // caller can count on having an object.
  if (!object.is_object()) throw FolderError(where + ": expected an object");
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    // The comparison is by content, std::string against a C string, and it is case sensitive, so
    // "Width" is not "width".
    for (const char* k : known) found = found || key == k;
    // The first unknown key ends the reading of the whole folder, so an optional key added to a
    // reader must also be added to the list it passes here, or each use of it is an error.
    if (!found) throw FolderError(where + ": unknown key \"" + key + "\"");
  }
}

// The names, separated by commas.
template <typename Names>
std::string Listed(const Names& names) {
  // The separator goes in front of a name once there is text before it, so three names give "a, b,
  // c" and an empty list gives an empty string.
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

using BoolField = bool Settings::*;
using IntField = int32_t Settings::*;
using PictureField = std::optional<std::string> Settings::*;

using SettingField = std::variant<BoolField, IntField, PictureField>;

// The settings by the runner's names, in the order of the settings record.
const std::vector<std::pair<std::string_view, SettingField>>& SettingFields() {
  // Each setting pairs its name with a pointer to the member it fills, and the variant's
  // alternative tells ReadSettings which JSON type to ask for. A new setting of one of these three
  // types needs only a row here. The table is built on the first call and shared afterwards.
  static const std::vector<std::pair<std::string_view, SettingField>> fields = {
      {"StartFullscreen", &Settings::StartFullscreen},
      {"Interpolate", &Settings::Interpolate},
      {"NoBorder", &Settings::NoBorder},
      {"ShowCursor", &Settings::ShowCursor},
      {"ScalePercent", &Settings::ScalePercent},
      {"AllowResize", &Settings::AllowResize},
      {"StayOnTop", &Settings::StayOnTop},
      {"WindowColor", &Settings::WindowColor},
      {"SetResolution", &Settings::SetResolution},
      {"ColorDepthCode", &Settings::ColorDepthCode},
      {"ResolutionCode", &Settings::ResolutionCode},
      {"FrequencyCode", &Settings::FrequencyCode},
      {"NoButtons", &Settings::NoButtons},
      {"UseSync", &Settings::UseSync},
      {"LetF4", &Settings::LetF4},
      {"LetF1", &Settings::LetF1},
      {"LetEsc", &Settings::LetEsc},
      {"LetF5F6", &Settings::LetF5F6},
      {"Priority", &Settings::Priority},
      {"FreezeWhenInactive", &Settings::FreezeWhenInactive},
      {"ShowProgressBar", &Settings::ShowProgressBar},
      {"ProgressBarBackImage", &Settings::ProgressBarBackImage},
      {"ProgressBarImage", &Settings::ProgressBarImage},
      {"LoadingImage", &Settings::LoadingImage},
      {"LoadingTransparent", &Settings::LoadingTransparent},
      {"LoadingAlpha", &Settings::LoadingAlpha},
      {"ScaleProgressBar", &Settings::ScaleProgressBar},
      {"DisplayErrors", &Settings::DisplayErrors},
      {"WriteErrors", &Settings::WriteErrors},
      {"AbortOnError", &Settings::AbortOnError},
      {"TreatUninitializedAsZero", &Settings::TreatUninitializedAsZero},
  };
  return fields;
}

// The loop goes over the keys the folder gives and not over the table, so a setting left out keeps
// the value it already has in settings.
void ReadSettings(const json& object, const std::string& folder, Settings& settings) {
  if (!object.is_object()) throw FolderError("settings: expected an object");
  for (const auto& [key, value] : object.items()) {
    const std::string where = "settings." + key;
    // The constants are a list of pairs and have no row in SettingFields, so they are taken out
    // before the lookup, which would otherwise report them as an unknown setting.
    if (key == "constants") {
      if (!value.is_array()) throw FolderError(where + ": expected a list of [name, value]");
      for (const json& pair : value) {
        if (!pair.is_array() || pair.size() != 2) {
          throw FolderError(where + ": each constant is [name, value]");
        }
        // Both halves must be strings: ["LIVES", "3"] is accepted and ["LIVES", 3] is not. Pairs
        // are appended in the order they are listed.
        settings.constants.emplace_back(Text(pair[0], where), Text(pair[1], where));
      }
      continue;
    }
    const auto& fields = SettingFields();
    const auto field =
        std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
    // The message is built from the same table as the lookup, so the names it offers cannot differ
    // from the ones accepted. The constants are added by hand because they are not in the table.
    if (field == fields.end()) {
      std::vector<std::string_view> known;
      for (const auto& f : fields) known.push_back(f.first);
      throw FolderError(where + ": unknown setting; the settings are " + Listed(known) +
                        " and the constants");
    }
    // get_if yields null when the row holds another type, so the chain picks the reader by the
    // row. The last branch takes the picture for granted: a fourth alternative in SettingField
    // needs its own branch, or std::get would throw std::bad_variant_access.
    if (const auto* b = std::get_if<BoolField>(&field->second)) {
      settings.*(*b) = Boolean(value, where);
    } else if (const auto* i = std::get_if<IntField>(&field->second)) {
      settings.*(*i) = Integer(value, where);
    } else {
      const auto picture = std::get<PictureField>(field->second);
      // A null clears the optional, which is different from leaving the key out: that keeps
      // whatever settings held before.
      if (value.is_null()) {
        (settings.*picture).reset();
      } else {
        if (!value.is_string()) throw FolderError(where + ": expected a BMP file name");
        // The setting holds the file's bytes as read, unlike sprites and backgrounds, whose
        // pictures are decoded into images by Picture.
        settings.*picture = ReadFolderFile(folder, value.get<std::string>());
      }
    }
  }
}

void ReadInformation(const json& object, const std::string& folder, GameInformation& info) {
  CheckKeys(object, "information",
            {"background_color", "show_in_game_window", "caption", "left", "top", "width", "height",
             "border", "sizeable", "stay_on_top", "pause_game", "text", "text_file"});
  // A null pointer means the key is absent, so each line below touches its member only when the
  // folder gives a value, and info keeps its own defaults otherwise. A key that is present with
  // the value null still gives a pointer, and the typed reader then refuses it.
  const auto get = [&](const char* key) -> const json* {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  };
  const std::string w = "information.";
  if (const json* v = get("background_color")) info.background_color = Integer(*v, w + "colour");
  if (const json* v = get("show_in_game_window")) info.show_in_game_window = Boolean(*v, w);
  if (const json* v = get("caption")) info.caption = Text(*v, w + "caption");
  if (const json* v = get("left")) info.left = Integer(*v, w + "left");
  if (const json* v = get("top")) info.top = Integer(*v, w + "top");
  if (const json* v = get("width")) info.width = Integer(*v, w + "width");
  if (const json* v = get("height")) info.height = Integer(*v, w + "height");
  if (const json* v = get("border")) info.border = Boolean(*v, w + "border");
  if (const json* v = get("sizeable")) info.sizeable = Boolean(*v, w + "sizeable");
  if (const json* v = get("stay_on_top")) info.stay_on_top = Boolean(*v, w + "stay_on_top");
  if (const json* v = get("pause_game")) info.pause_game = Boolean(*v, w + "pause_game");
  // This text is converted to Windows-1252 by Text, while the file read below is stored
  // unconverted.
  if (const json* v = get("text")) info.text = Text(*v, w + "text");
  // A rich-text file is taken byte for byte.
  if (const json* v = get("text_file")) {
    if (!v->is_string()) throw FolderError(w + "text_file: expected a file name");
    // Being read after "text", the file replaces that text when both keys are given.
    info.text = ReadFolderFile(folder, v->get<std::string>());
  }
}

// ---- Resources ----------------------------------------------------------------

// The names of each kind of resource, so entries may name one another before
// or after they are defined.
struct ResourceNames {
  // Each map goes from a name, in Windows-1252 as Text returns it, to the entry's position in its
  // list. That position is also the slot index the written records refer to, so empty slots have
  // to be counted.
  std::map<std::string, int32_t> sounds;
  std::map<std::string, int32_t> sprites;
  std::map<std::string, int32_t> backgrounds;
  std::map<std::string, int32_t> paths;
  std::map<std::string, int32_t> fonts;
  std::map<std::string, int32_t> scripts;
  std::map<std::string, int32_t> time_lines;
  std::map<std::string, int32_t> objects;
  std::map<std::string, int32_t> rooms;
};

// The pointer lets callers tell an absent key (null pointer) from a key that holds JSON null
// (pointer to a null value). It points into the parsed document and stays good while that document
// is alive and unchanged.
const json* Find(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A resource given by its index (-1 none) or by its name.
int32_t Reference(const json& value, const std::map<std::string, int32_t>& names,
                  const std::string& where) {
  // The name is converted before the lookup because the map's keys were converted too. The error
  // message quotes the original UTF-8 text instead.
  if (value.is_string()) {
    const std::string name = Text(value, where);
    const auto it = names.find(name);
    if (it == names.end())
      throw FolderError(where + ": no resource named \"" + value.get<std::string>() + "\"");
    return it->second;
  }
  // A null reads as "none", the same as writing -1. Callers that need a real resource test for a
  // negative result, as EventNumber and ReadRoom do.
  if (value.is_null()) return -1;
  // An index is not compared with the number of entries. ReadView depends on this, since an
  // instance id given as a view's object passes through here unchanged.
  return Integer(value, where);
}

// Reads the names of a list of entries (null entries are empty slots);
// every entry but null needs a unique name.
std::map<std::string, int32_t> NamesOf(const json& root, const char* key) {
  // This pass runs over a list before its entries are read, and it also does the checks that
  // ReadList and NameOf rely on: that the key holds a list, and that each entry is null or an
  // object with a string name.
  std::map<std::string, int32_t> names;
  const json* list = Find(root, key);
  // A missing list is the same as an empty one. A key present with the value null is not missing
  // and fails the next test.
  if (list == nullptr) return names;
  if (!list->is_array()) throw FolderError(std::string(key) + ": expected a list");
  for (size_t i = 0; i < list->size(); ++i) {
    const json& entry = (*list)[i];
    // The slot is skipped but i still counts it, so [null, {"name": "a"}] maps "a" to 1 and not to
    // 0.
    if (entry.is_null()) continue;
    const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
    if (!entry.is_object()) throw FolderError(where + ": expected an object or null");
    const json* name = Find(entry, "name");
    if (name == nullptr) throw FolderError(where + ": needs a name");
    const std::string text = Text(*name, where + ".name");
    // emplace leaves the first entry in place and returns false for a second one of the same name,
    // since a reference by that name could not tell them apart. Names are compared within one list
    // only, so a sprite and an object may share one.
    if (!names.emplace(text, static_cast<int32_t>(i)).second) {
      throw FolderError(where + ": the name \"" + name->get<std::string>() + "\" is taken");
    }
  }
  return names;
}

std::string NameOf(const json& entry, const std::string& where) {
  // operator[] on a const object requires the key to exist. NamesOf has already gone over the same
  // list and refused entries without a name, so this may only be called after it.
  return Text(entry["name"], where + ".name");
}

// Exchanges the lowest byte with the third and keeps the middle one: 0xFF8000 becomes 0x0080FF.
// Applying it twice restores the colour, and anything above the low 24 bits is dropped.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// A colour as the game keeps it (BGR, red in the low byte): an integer as it
// stands, or "#RRGGBB".
uint32_t Colour(const json& value, const std::string& where) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // Only the form with six digits is taken; a short "#F80" or a name such as "red" ends at the
    // error after this block.
    if (text.size() == 7 && text[0] == '#') {
      uint32_t rgb = 0;
      for (size_t i = 1; i < 7; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
          digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
          digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
          digit = c - 'A' + 10;
        } else {
          throw FolderError(where + ": expected #RRGGBB");
        }
        // Each digit moves the earlier ones up by four bits, so "#FF8000" grows from 0xF through
        // 0xFF and 0xFF8 to 0xFF8000. Six digits fill 24 bits and cannot overflow.
        rgb = rgb << 4 | digit;
      }
      // The text has red first, so the bytes are exchanged for the game's order: "#FF0000" is
      // returned as 0x0000FF.
      return SwapRedBlue(rgb);
    }
    throw FolderError(where + ": expected #RRGGBB");
  }
  // An integer gets no exchange of bytes, so 255 is pure red, the same as "#FF0000", while
  // 16711680 (0xFF0000) is blue.
  const int32_t v = Integer(value, where);
  if (v < 0 || v > 0xFFFFFF) throw FolderError(where + ": a colour is 0 to 0xFFFFFF");
  return static_cast<uint32_t>(v);
}

// A picture file of the folder as an image.
CBitmap32 Picture(const json& file, const std::string& where, const std::string& folder,
                  bool transparent, bool smooth) {
  if (!file.is_string()) throw FolderError(where + ": expected a file name");
  CBitmap32 image;
  // A file that cannot be read is reported by ReadFolderFile with its path; the error here is only
  // for a file that was read but not accepted as a BMP.
  if (!ImageFromBmp(ReadFolderFile(folder, file.get<std::string>()), transparent, smooth, image))
    throw FolderError(where + ": not a BMP file");
  return image;
}

// A block of one colour ("width", "height", "color" white) as an image; a
// gradient to "color2" of the runner's kind "gradient" (0 to 5) when given.
CBitmap32 ColourBlock(const json& entry, const std::string& where, bool gradients) {
  // Both sizes are required, and the message also mentions a bmp because the callers come here
  // when the entry has none.
  const json* w = Find(entry, "width");
  const json* h = Find(entry, "height");
  if (w == nullptr || h == nullptr)
    throw FolderError(where + ": needs a width and a height, or a bmp");
  const int32_t width = Integer(*w, where + ".width");
  const int32_t height = Integer(*h, where + ".height");
  // The bounds are tested before anything is created, which keeps a block to at most 4096 * 4096 =
  // 16777216 pixels.
  if (width < 1 || height < 1 || width > 4096 || height > 4096)
    throw FolderError(where + ": width and height are 1 to 4096");
  uint32_t colour = 0xFFFFFF;
  if (const json* c = Find(entry, "color")) colour = Colour(*c, where + ".color");
  // Sprites pass gradients as false, so both pointers stay null and a plain block follows; only
  // backgrounds look for the two keys.
  const json* kind = gradients ? Find(entry, "gradient") : nullptr;
  const json* colour2 = gradients ? Find(entry, "color2") : nullptr;
  // The two tests differ when just one of the keys is given. Past this line either both pointers
  // are set or neither is, so the branch below may use colour2 after testing only kind.
  if ((kind == nullptr) != (colour2 == nullptr))
    throw FolderError(where + ": a gradient needs both its kind and color2");
  if (kind != nullptr) {
    const int32_t k = Integer(*kind, where + ".gradient");
    if (k < 0 || k > 5) throw FolderError(where + ".gradient: 0 to 5");
    return std::move(
        *CBitmap32::CreateGradient(width, height, colour, Colour(*colour2, where + ".color2"), k));
  }
  return std::move(*CBitmap32::CreateSolid(width, height, colour));
}

// The default stands in only for an absent key. A key present with null or a wrong type goes to
// Boolean and is an error, named by its full place such as "sprites[2].smooth". IntegerOr follows
// the same rule.
bool FlagOr(const json& entry, const char* key, const std::string& where, bool otherwise) {
  const json* v = Find(entry, key);
  return v != nullptr ? Boolean(*v, where + "." + key) : otherwise;
}

int32_t IntegerOr(const json& entry, const char* key, const std::string& where, int32_t otherwise) {
  const json* v = Find(entry, key);
  return v != nullptr ? Integer(*v, where + "." + key) : otherwise;
}

void ReadSprite(const json& entry, const std::string& where, const std::string& folder,
                TableChapter& sprites) {
  CheckKeys(entry, where,
            {"name", "width", "height", "color", "frames", "bmp", "xoffset", "yoffset",
             "transparent", "precise", "smooth", "preload", "bbox"});
  SpriteRecord sprite;
  const json* bmp = Find(entry, "bmp");
  // The count is read before the picture because both ways of making the frames need it: it says
  // how many pieces a strip is cut into, or how many copies of a colour block there are.
  const int32_t frames = IntegerOr(entry, "frames", where, 1);
  if (frames < 1 || frames > 256) throw FolderError(where + ".frames: 1 to 256");
  // A picture is transparent unless it says otherwise; a colour block is
  // one opaque colour, and nothing of it is keyed out.
  sprite.transparent = FlagOr(entry, "transparent", where, bmp != nullptr);
  sprite.smooth = FlagOr(entry, "smooth", where, false);
  sprite.precise = FlagOr(entry, "precise", where, true);
  sprite.preload = FlagOr(entry, "preload", where, true);
  sprite.xoffset = IntegerOr(entry, "xoffset", where, 0);
  sprite.yoffset = IntegerOr(entry, "yoffset", where, 0);
  if (bmp != nullptr) {
    // CheckKeys accepts the keys of both forms, so the mixture has to be refused here; otherwise
    // the size or colour beside a bmp would be silently ignored.
    if (Find(entry, "width") || Find(entry, "height") || Find(entry, "color")) {
      throw FolderError(where + ": a sprite is either a BMP file or a width, height and colour");
    }
    // The whole strip is keyed by its bottom-left pixel, then cut.
    const CBitmap32 strip =
        Picture(*bmp, where + ".bmp", folder, sprite.transparent, sprite.smooth);
    // An empty result means the strip could not be cut into that many frames. It has to be caught
    // before the size is taken from frames[0] below.
    sprite.frames = StripFrames(strip, frames);
    if (sprite.frames.empty()) {
      throw FolderError(where + ".frames: the picture is " + std::to_string(strip.width) +
                        " pixels wide, too narrow for " + std::to_string(frames) + " frames");
    }
  } else {
    // The block is made and converted once, then copied for each frame, so the frames are
    // identical. ColourBlock asks for a width and a height, which makes them required for a sprite
    // without a bmp.
    sprite.frames.assign(size_t(frames), ImageRecordOf(ColourBlock(entry, where, false)));
  }
  // The frames, not the entry, give the size, so for a strip the width is that of one frame and
  // not of the whole picture. At least one frame exists here: the count is 1 or more and an empty
  // cut has thrown.
  sprite.width = sprite.frames[0].width;
  sprite.height = sprite.frames[0].height;
  // The right and bottom edges are inclusive, so a sprite 32 pixels wide has its right edge at 31.
  // They are set before "bbox" is read because they are the defaults for a box that names only
  // some of its edges.
  sprite.bbox_right = sprite.width - 1;
  sprite.bbox_bottom = sprite.height - 1;
  if (const json* box = Find(entry, "bbox")) {
    const std::string at = where + ".bbox";
    // An object selects mode 2, with any edge left out kept as it was: for a 32 by 32 sprite,
    // {"left": 4} leaves right and bottom at 31. Without a "bbox" key the record keeps its own
    // mode.
    if (box->is_object()) {
      CheckKeys(*box, at, {"left", "top", "right", "bottom"});
      sprite.bbox_mode = 2;
      sprite.bbox_left = IntegerOr(*box, "left", at, sprite.bbox_left);
      sprite.bbox_top = IntegerOr(*box, "top", at, sprite.bbox_top);
      sprite.bbox_right = IntegerOr(*box, "right", at, sprite.bbox_right);
      sprite.bbox_bottom = IntegerOr(*box, "bottom", at, sprite.bbox_bottom);
    } else if (box->is_string() && box->get<std::string>() == "automatic") {
      sprite.bbox_mode = 0;
    } else if (box->is_string() && box->get<std::string>() == "full") {
      sprite.bbox_mode = 1;
    } else {
      throw FolderError(at + ": \"automatic\", \"full\" or {left, top, right, bottom}");
    }
  }
  // The call is given the whole record, so it comes after the frames, the size, the mode and the
  // edges are set, and before the record is turned into bytes.
  ComputeBoundingBox(sprite);
  sprites.Add(NameOf(entry, where), SpriteRecordBytes(sprite));
}

// The size of each background read so far, by index, for the tiles.
using BackgroundSizes = std::map<int32_t, std::pair<int32_t, int32_t>>;

void ReadBackground(const json& entry, const std::string& where, const std::string& folder,
                    TableChapter& backgrounds, BackgroundSizes& sizes) {
  CheckKeys(entry, where,
            {"name", "bmp", "width", "height", "color", "color2", "gradient", "transparent",
             "smooth", "preload"});
  BackgroundRecord background;
  // A background is opaque unless it asks otherwise, even when it is a picture; a sprite made from
  // a bmp has the opposite default.
  background.transparent = FlagOr(entry, "transparent", where, false);
  background.smooth = FlagOr(entry, "smooth", where, false);
  background.preload = FlagOr(entry, "preload", where, false);
  CBitmap32 image;
  if (const json* bmp = Find(entry, "bmp")) {
    // Any of the colour block's keys beside a bmp is an error, for the same reason as in
    // ReadSprite: the picture would win and the setting would have no effect.
    for (const char* key : {"width", "height", "color", "color2", "gradient"}) {
      if (Find(entry, key))
        throw FolderError(where + ": a background is either a BMP file or a size and colours");
    }
    image = Picture(*bmp, where + ".bmp", folder, background.transparent, background.smooth);
  } else {
    image = ColourBlock(entry, where, true);
  }
  background.width = image.width;
  background.height = image.height;
  background.image = ImageRecordOf(image);
  // The index that Add returns is the key for the size, and ReadTile looks sizes up by the index
  // that names.backgrounds gives. The two agree only while null entries take up a slot, which
  // ReadList sees to with AddEmpty.
  const int32_t index = backgrounds.Add(NameOf(entry, where), BackgroundRecordBytes(background));
  sizes[index] = {background.width, background.height};
}

// A path: its control points [x, y] or [x, y, speed], straight or smooth.
void ReadPath(const json& entry, const std::string& where, TableChapter& paths) {
  CheckKeys(entry, where, {"name", "kind", "closed", "precision", "points"});
  PathRecord path;
  if (const json* kind = Find(entry, "kind")) {
    // A kind may be a word or its number. Any other word falls through to Integer and is reported
    // as not being an integer; numbers other than 0 and 1 are caught after that.
    if (kind->is_string() && kind->get<std::string>() == "straight") {
      path.kind = 0;
    } else if (kind->is_string() && kind->get<std::string>() == "smooth") {
      path.kind = 1;
    } else {
      path.kind = Integer(*kind, where + ".kind");
      if (path.kind != 0 && path.kind != 1)
        throw FolderError(where + ".kind: \"straight\" (0) or \"smooth\" (1)");
    }
  }
  // A path is closed unless it says otherwise, so an open one needs "closed": false.
  path.closed = FlagOr(entry, "closed", where, true);
  path.precision = IntegerOr(entry, "precision", where, 4);
  if (path.precision < 0 || path.precision > 8) throw FolderError(where + ".precision: 0 to 8");
  if (const json* list = Find(entry, "points")) {
    if (!list->is_array()) throw FolderError(where + ".points: expected a list of [x, y, speed]");
    // Points keep their listed order. A path with no "points" key, or with an empty list, is still
    // written, with no points.
    for (size_t i = 0; i < list->size(); ++i) {
      const json& p = (*list)[i];
      const std::string at = where + ".points[" + std::to_string(i) + "]";
      if (!p.is_array() || p.size() < 2 || p.size() > 3)
        throw FolderError(at + ": a point is [x, y] or [x, y, speed]");
      PathRecord::Point point;
      point.x = Number(p[0], at);
      point.y = Number(p[1], at);
      // With only [x, y] the point keeps the speed that PathRecord::Point starts with.
      if (p.size() == 3) point.speed = Number(p[2], at);
      path.points.push_back(point);
    }
  }
  paths.Add(NameOf(entry, where), PathRecordBytes(path));
}

// A font: a face rendered now, as the runner renders a font it adds.
void ReadFont(const json& entry, const std::string& where, TableChapter& fonts) {
  // Every key but the name has a default, so {"name": "f"} alone gives 12 point Arial, neither
  // bold nor italic, with characters 32 to 127.
  CheckKeys(entry, where, {"name", "face", "size", "bold", "italic", "first", "last"});
  std::string face = "Arial";
  if (const json* v = Find(entry, "face")) face = Text(*v, where + ".face");
  const int32_t size = IntegerOr(entry, "size", where, 12);
  if (size < 1 || size > 500) throw FolderError(where + ".size: 1 to 500 points");
  const int32_t first = IntegerOr(entry, "first", where, 32);
  const int32_t last = IntegerOr(entry, "last", where, 127);
  // Three comparisons bound both ends: with first at least 0, last at most 255 and first not above
  // last, neither can leave 0 to 255. Equal values are accepted and give a font of one character.
  if (first < 0 || last > 255 || first > last)
    throw FolderError(where + ": characters first to last within 0 to 255");
  const FontRecord font = FontRecord::Rendered(face, size, FlagOr(entry, "bold", where, false),
                                               FlagOr(entry, "italic", where, false), first, last);
  // A face that could not be rendered shows as an empty atlas rather than as an exception, so it
  // is tested before the record is written.
  if (font.atlas.empty()) throw FolderError(where + ".face: no font renders \"" + face + "\"");
  fonts.Add(NameOf(entry, where), FontRecordBytes(font));
}

// A sound: a file beside game.json, or a tone the writer makes
// ({"frequency": Hz, "milliseconds": n, "volume": 0..1}).
void ReadSound(const json& entry, const std::string& where, const std::string& folder,
               TableChapter& sounds) {
  CheckKeys(entry, where, {"name", "file", "tone", "kind", "volume", "pan", "preload"});
  const json* file = Find(entry, "file");
  const json* tone = Find(entry, "tone");
  // The two tests are equal when both keys are given or both are missing, and either case is an
  // error. Past this line a null file means that tone is set.
  if ((file == nullptr) == (tone == nullptr))
    throw FolderError(where + ": needs exactly one of file and tone");
  SoundRecord sound;
  if (file != nullptr) {
    if (!file->is_string()) throw FolderError(where + ".file: expected a file name");
    const std::string name = file->get<std::string>();
    sound.data = ReadFolderFile(folder, name);
    // Only the part after the last slash is stored as the file name: "sfx/hit.wav" is read from
    // its subfolder and recorded as "hit.wav". A name without a slash is kept whole.
    const size_t slash = name.find_last_of('/');
    sound.file_name =
        platform::Utf8ToWindows1252(slash == std::string::npos ? name : name.substr(slash + 1));
    // The type keeps its dot, so "hit.wav" gives ".wav" and "a.b.ogg" gives ".ogg". A name with no
    // dot gives an empty type.
    const size_t dot = sound.file_name.find_last_of('.');
    sound.file_type = dot == std::string::npos ? std::string() : sound.file_name.substr(dot);
  } else {
    const std::string at = where + ".tone";
    CheckKeys(*tone, at, {"frequency", "milliseconds", "volume"});
    double frequency = 440, volume = 0.5;
    int32_t milliseconds = 200;
    if (const json* v = Find(*tone, "frequency")) frequency = Number(*v, at + ".frequency");
    if (const json* v = Find(*tone, "milliseconds"))
      milliseconds = Integer(*v, at + ".milliseconds");
    if (const json* v = Find(*tone, "volume")) volume = Number(*v, at + ".volume");
    // The lower end is exclusive and the upper one inclusive, so 0 is refused while 11025 is
    // accepted. A fraction such as 261.63 is allowed, since Number reads it as a double.
    if (!(frequency > 0 && frequency <= 11025)) throw FolderError(at + ".frequency: 0 to 11025 Hz");
    if (milliseconds < 1 || milliseconds > 60000)
      throw FolderError(at + ".milliseconds: 1 to 60000");
    if (!(volume >= 0 && volume <= 1)) throw FolderError(at + ".volume: 0 to 1");
    // The tone's own volume goes into making the wave data. The entry's "volume", read further
    // down, is a separate value stored in the sound record, and both may be given.
    sound.data = MakeToneWav(frequency, milliseconds, volume);
    // A tone has no file to take a name from, so the resource's name stands in: a sound called
    // "beep" is recorded as "beep.wav".
    sound.file_name = NameOf(entry, where) + ".wav";
    sound.file_type = ".wav";
  }
  // Kind, volume and pan are set only when given and otherwise keep the values SoundRecord starts
  // with. They apply to files and tones alike.
  if (const json* v = Find(entry, "kind")) {
    sound.kind = Integer(*v, where + ".kind");
    if (sound.kind < 0 || sound.kind > 3) throw FolderError(where + ".kind: 0 to 3");
  }
  if (const json* v = Find(entry, "volume")) {
    sound.volume = Number(*v, where + ".volume");
    if (!(sound.volume >= 0 && sound.volume <= 1)) throw FolderError(where + ".volume: 0 to 1");
  }
  if (const json* v = Find(entry, "pan")) {
    sound.pan = Number(*v, where + ".pan");
    if (!(sound.pan >= -1 && sound.pan <= 1)) throw FolderError(where + ".pan: -1 to 1");
  }
  if (const json* v = Find(entry, "preload")) sound.preload = Boolean(*v, where + ".preload");
  sounds.Add(NameOf(entry, where), SoundRecordBytes(sound));
}

// A script's or a piece of code's text: "code" inline or "code_file" beside.
std::string CodeText(const json& entry, const std::string& where, const std::string& folder) {
  const json* code = Find(entry, "code");
  const json* file = Find(entry, "code_file");
  // Both pointers null or both set makes the two sides equal, so giving neither or giving both is
  // refused. An empty string counts as given, so "code": "" is an empty script.
  if ((code == nullptr) == (file == nullptr)) {
    throw FolderError(where + ": needs exactly one of code and code_file");
  }
  if (code != nullptr) return Text(*code, where + ".code");
  if (!file->is_string()) throw FolderError(where + ".code_file: expected a file name");
  // A code file is read as UTF-8 and converted, so the same text gives the same bytes whether it
  // stands in the JSON or in a file of its own.
  return platform::Utf8ToWindows1252(ReadFolderFile(folder, file->get<std::string>()));
}

// Action kinds written by name.
int32_t ActionKind(const std::string& name, const std::string& where) {
  // The numbers are the values stored in the action's kind, so a name may be added but the
  // existing pairs must stay as they are.
  static const std::map<std::string, int32_t> kinds = {
      {"normal", 0}, {"begin", 1}, {"end", 2}, {"else", 3}, {"exit", 4}, {"repeat", 5},
  };
  const auto it = kinds.find(name);
  if (it == kinds.end()) throw FolderError(where + ": unknown action kind \"" + name + "\"");
  return it->second;
}

// An action: {"code": text}, {"function": name, "arguments": [...]}, a
// library action {"action": name, "arguments": [...]}, or a structural
// {"kind": "begin" | "end" | "else" | "exit" | "repeat"}; code, function and
// library actions may say "applies_to" (self, other or an object) and
// "relative", functions and library questions "not", functions also
// "question" and the argument "kinds". A library action takes its kinds,
// question flag and options from the library, and refuses an option it does
// not offer.
ActionRecord ReadAction(const json& entry, const std::string& where, const ResourceNames& names) {
  CheckKeys(entry, where,
            {"code", "function", "action", "arguments", "kinds", "applies_to", "relative",
             "question", "not", "kind"});
  ActionRecord action;
  const json* code = Find(entry, "code");
  const json* function = Find(entry, "function");
  const json* library = Find(entry, "action");
  const json* kind = Find(entry, "kind");
  // The four tests add up as 0 or 1 each and the sum is compared with 1, since + binds tighter
  // than !=. This is what lets the last branch below use kind without testing it for null.
  if ((code != nullptr) + (function != nullptr) + (library != nullptr) + (kind != nullptr) != 1) {
    throw FolderError(where + ": an action has exactly one of code, function, action and kind");
  }
  std::vector<std::string> arguments;
  if (const json* list = Find(entry, "arguments")) {
    if (!list->is_array()) throw FolderError(where + ".arguments: expected a list of texts");
    // Arguments are texts even when they hold numbers: ["5", "x + 1"] is accepted and [5] is
    // refused. They are gathered before the branches because three of the four forms use them.
    for (const json& a : *list) arguments.push_back(Text(a, where + ".arguments"));
  }
  if (arguments.size() > 8) throw FolderError(where + ".arguments: at most 8");
  if (code != nullptr) {
    if (!arguments.empty()) throw FolderError(where + ": a code action takes no arguments");
    action = ActionRecord::Code(Text(*code, where + ".code"));
  } else if (function != nullptr) {
    action = ActionRecord::Function(Text(*function, where + ".function"), arguments);
    // A function call may be relative, so the flag is raised here. The option test near the end of
    // this method concerns library actions only.
    action.relative_allowed = true;
    if (const json* kinds = Find(entry, "kinds")) {
      // The counts must match because the loop below writes argument_kinds by position; it needs
      // one slot for each argument in the record that ActionRecord::Function returned.
      if (!kinds->is_array() || kinds->size() != arguments.size()) {
        throw FolderError(where + ".kinds: one kind per argument");
      }
      for (size_t i = 0; i < kinds->size(); ++i) {
        action.argument_kinds[i] = Integer((*kinds)[i], where + ".kinds");
      }
    }
    if (const json* v = Find(entry, "question")) action.question = Boolean(*v, where + ".question");
    if (const json* v = Find(entry, "not")) action.negate = Boolean(*v, where + ".not");
  } else if (library != nullptr) {
    // These two are refused instead of ignored, because the record built from the library already
    // holds its own values for them.
    if (Find(entry, "kinds") || Find(entry, "question")) {
      throw FolderError(where + ": a library action takes its kinds and question from the library");
    }
    const std::string name = Text(*library, where + ".action");
    // The library reports a bad call as std::invalid_argument, which knows nothing of the folder.
    // It is rethrown as a FolderError so that the message says where the action stands.
    try {
      action = LibraryActionRecord(name, arguments);
    } catch (const std::invalid_argument& e) {
      throw FolderError(where + ": " + e.what());
    }
    if (const json* v = Find(entry, "not")) {
      action.negate = Boolean(*v, where + ".not");
      // Only a "not" that is true needs a question; "not": false is harmless on any library action
      // and is accepted. The test has to follow LibraryActionRecord, which is where the question
      // flag comes from.
      if (action.negate && !action.question) throw FolderError(where + ".not: not a question");
    }
    // The presence of the key is enough to refuse it, so even "applies_to": "self" is an error for
    // an action that has no such option.
    if (Find(entry, "applies_to") && !action.applies_to_allowed) {
      throw FolderError(where + ".applies_to: " + name + " applies to no instance");
    }
  } else {
    if (!kind->is_string()) throw FolderError(where + ".kind: expected a name");
    action.kind = ActionKind(kind->get<std::string>(), where + ".kind");
    action.applies_to_allowed = false;
    // The count, the kinds and the texts describe the same arguments and must have the same
    // length. A structural action such as a repeat gives its arguments no kinds, so each is set to
    // 0.
    action.argument_count = static_cast<int32_t>(arguments.size());
    action.argument_kinds.assign(arguments.size(), 0);
    action.argument_texts = arguments;
  }
  if (const json* v = Find(entry, "applies_to")) {
    // The words self and other are tested before the object names, so an object with either name
    // can be reached here only by its index.
    if (v->is_string() && v->get<std::string>() == "self") {
      action.applies_to = -1;
    } else if (v->is_string() && v->get<std::string>() == "other") {
      action.applies_to = -2;
    } else {
      action.applies_to = Reference(*v, names.objects, where + ".applies_to");
      // Reference turns null into -1 and lets negative integers through, and -1 and -2 mean self
      // and other here. Refusing them leaves the two words as the only way to ask for those.
      if (action.applies_to < 0) throw FolderError(where + ".applies_to: self, other or an object");
    }
  }
  if (const json* v = Find(entry, "relative")) {
    action.relative = Boolean(*v, where + ".relative");
    // As with "not", only a true value needs the library's permission; "relative": false is
    // accepted for any action.
    if (library != nullptr && action.relative && !action.relative_allowed) {
      throw FolderError(where + ".relative: " + action.function_name + " has no relative option");
    }
  }
  return action;
}

// Object events and time line moments share this reader. The actions keep their listed order, and
// the place grows with each level, as in "objects[0].events[1].actions[2]".
ActionList ReadActions(const json& list, const std::string& where, const ResourceNames& names) {
  if (!list.is_array()) throw FolderError(where + ": expected a list of actions");
  ActionList actions;
  for (size_t i = 0; i < list.size(); ++i) {
    actions.actions.push_back(ReadAction(list[i], where + "[" + std::to_string(i) + "]", names));
  }
  return actions;
}

// Event types by name, in number order.
constexpr std::array<std::string_view, 11> kEventTypes = {
    "create", "destroy", "alarm", "step",     "collision",  "keyboard",
    "mouse",  "other",   "draw",  "keypress", "keyrelease",
};

// A type's number is its position in kEventTypes, so "step" gives 3 and "keyrelease" gives 10. The
// order of that array must not change, and the upper bound of 10 below has to follow its length.
int32_t EventType(const json& value, const std::string& where) {
  if (value.is_string()) {
    const std::string name = value.get<std::string>();
    const auto it = std::find(kEventTypes.begin(), kEventTypes.end(), name);
    if (it == kEventTypes.end()) {
      throw FolderError(where + ": unknown event type \"" + name + "\"; the types are " +
                        Listed(kEventTypes));
    }
    return static_cast<int32_t>(it - kEventTypes.begin());
  }
  const int32_t type = Integer(value, where);
  if (type < 0 || type > 10) throw FolderError(where + ": event types are 0 to 10");
  return type;
}

int32_t EventNumber(int32_t type, const json* value, const std::string& where,
                    const ResourceNames& names) {
  // An event without a number gets 0, so a create event needs only its type. A collision has no
  // sensible default, as 0 would silently mean the first object.
  if (value == nullptr) {
    if (type == 4) throw FolderError(where + ": a collision event names the other object");
    return 0;
  }
  // For a collision the number is the other object's index, so the value is read as a reference
  // and not through the event names. Names were gathered beforehand, so the other object may be
  // defined later in the list.
  if (type == 4) {
    const int32_t object = Reference(*value, names.objects, where);
    if (object < 0) throw FolderError(where + ": a collision event names the other object");
    return object;
  }
  if (value->is_string()) {
    const std::string name = value->get<std::string>();
    // The name is tried before the test for digits, so a text that the type's table knows is used
    // even if it looks like a number. The steps after this line only choose which error to give.
    if (const std::optional<int32_t> number = NamedEventNumber(type, name)) return *number;
    const std::string events = std::string(kEventTypes[size_t(type)]) + " events";
    const std::vector<std::string>& accepted = EventNumberNames(type);
    // A quoted number such as "5" is a likely slip, so it gets a message of its own that shows the
    // number without quotes. The test for an empty name is needed because all_of is true for no
    // characters at all.
    const bool digits = !name.empty() && std::all_of(name.begin(), name.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    // Create, destroy, alarm and draw events have no names to offer, so the message asks for a
    // number and gives no list.
    if (accepted.empty())
      throw FolderError(where + ": \"" + name + "\" is text: " + events + " take a number");
    if (digits) {
      throw FolderError(where + ": \"" + name + "\" is text: give the number " + name +
                        " unquoted, or one of " + Listed(accepted));
    }
    throw FolderError(where + ": unknown event number \"" + name + "\": " + events +
                      " take a number or one of " + Listed(accepted));
  }
  const int32_t number = Integer(*value, where);
  if (number < 0) throw FolderError(where + ": event numbers are not negative");
  return number;
}

void ReadObject(const json& entry, const std::string& where, const ResourceNames& names,
                TableChapter& objects) {
  CheckKeys(
      entry, where,
      {"name", "sprite", "solid", "visible", "depth", "persistent", "parent", "mask", "events"});
  ObjectRecord object;
  if (const json* v = Find(entry, "sprite"))
    object.sprite = Reference(*v, names.sprites, where + ".sprite");
  if (const json* v = Find(entry, "solid")) object.solid = Boolean(*v, where + ".solid");
  if (const json* v = Find(entry, "visible")) object.visible = Boolean(*v, where + ".visible");
  if (const json* v = Find(entry, "depth")) object.depth = Integer(*v, where + ".depth");
  if (const json* v = Find(entry, "persistent"))
    object.persistent = Boolean(*v, where + ".persistent");
  // The parent may stand later in the list, because the names of the whole list were gathered
  // before the first object was read. The same holds for collisions and for actions applied to an
  // object.
  if (const json* v = Find(entry, "parent"))
    object.parent = Reference(*v, names.objects, where + ".parent");
  if (const json* v = Find(entry, "mask"))
    object.mask = Reference(*v, names.sprites, where + ".mask");
  if (const json* list = Find(entry, "events")) {
    if (!list->is_array()) throw FolderError(where + ".events: expected a list");
    // The record groups events by type; within a type they keep their order.
    std::vector<ObjectRecord::Event> events;
    // The pair is compared after names are turned into numbers, so {"type": "step", "number":
    // "normal"} and {"type": 3} are both (3, 0) and count as the same event.
    std::set<std::pair<int32_t, int32_t>> seen;
    for (size_t i = 0; i < list->size(); ++i) {
      const json& e = (*list)[i];
      const std::string at = where + ".events[" + std::to_string(i) + "]";
      CheckKeys(e, at, {"type", "number", "actions"});
      const json* type_value = Find(e, "type");
      if (type_value == nullptr) throw FolderError(at + ": needs a type");
      ObjectRecord::Event event;
      event.type = EventType(*type_value, at + ".type");
      event.number = EventNumber(event.type, Find(e, "number"), at + ".number", names);
      if (!seen.emplace(event.type, event.number).second) {
        throw FolderError(at + ": the object already has this event");
      }
      if (const json* actions = Find(e, "actions"))
        event.list = ReadActions(*actions, at + ".actions", names);
      events.push_back(std::move(event));
    }
    // A plain sort could exchange events of equal type. With the stable one, step 2, create 0,
    // step 1 becomes create 0, step 2, step 1: grouped by type, with the steps still as listed.
    std::stable_sort(
        events.begin(), events.end(),
        [](const ObjectRecord::Event& a, const ObjectRecord::Event& b) { return a.type < b.type; });
    object.events = std::move(events);
  }
  objects.Add(NameOf(entry, where), ObjectRecordBytes(object));
}

void ReadTimeLine(const json& entry, const std::string& where, const ResourceNames& names,
                  TableChapter& time_lines) {
  CheckKeys(entry, where, {"name", "moments"});
  TimeLineRecord line;
  if (const json* list = Find(entry, "moments")) {
    if (!list->is_array()) throw FolderError(where + ".moments: expected a list");
    // Starting below 0 lets the first moment be at step 0 while the loop still demands that each
    // one is greater than the last.
    int32_t last = -1;
    for (size_t i = 0; i < list->size(); ++i) {
      const json& m = (*list)[i];
      const std::string at = where + ".moments[" + std::to_string(i) + "]";
      CheckKeys(m, at, {"step", "actions"});
      const json* step = Find(m, "step");
      if (step == nullptr) throw FolderError(at + ": needs a step");
      const int32_t moment = Integer(*step, at + ".step");
      // The order must be strict: 0, 5, 9 is accepted, while 0, 5, 5 and 5, 0 are refused. All
      // actions of one step therefore belong in a single moment.
      if (moment < 0 || moment <= last) throw FolderError(at + ".step: moments ascend from 0");
      last = moment;
      // A moment without "actions" is kept with an empty list and not dropped.
      ActionList actions;
      if (const json* a = Find(m, "actions")) actions = ReadActions(*a, at + ".actions", names);
      line.moments.emplace_back(moment, std::move(actions));
    }
  }
  time_lines.Add(NameOf(entry, where), TimeLineRecordBytes(line));
}

// A room's list of at most eight layers or views, each read into the next
// of the record's eight.
template <typename Entry, typename ReadEntry>
void ReadEight(const json& room, const char* key, const std::string& where,
               std::vector<Entry>& entries, ReadEntry read) {
  // With no such key the entries stay as the record made them.
  const json* list = Find(room, key);
  if (list == nullptr) return;
  const std::string at = where + "." + key;
  if (!list->is_array() || list->size() > 8) throw FolderError(at + ": a list of at most 8");
  // Entries are written in place and not appended, so the vector must already hold its eight. A
  // list of two fills the first two and leaves the other six with the record's defaults. The limit
  // of 8 above is what keeps i inside.
  for (size_t i = 0; i < list->size(); ++i)
    read((*list)[i], at + "[" + std::to_string(i) + "]", entries[i]);
}

void ReadLayer(const json& entry, const std::string& at, const ResourceNames& names,
               RoomRecord::Background& layer) {
  CheckKeys(entry, at,
            {"background", "visible", "foreground", "x", "y", "htiled", "vtiled", "hspeed",
             "vspeed", "stretch"});
  // The background is optional: a layer without one keeps the index it started with. The settings
  // below do not keep the record's values but take the defaults written here.
  if (const json* v = Find(entry, "background"))
    layer.index = Reference(*v, names.backgrounds, at + ".background");
  // A layer the room lists shows unless it says otherwise.
  layer.visible = FlagOr(entry, "visible", at, true);
  layer.foreground = FlagOr(entry, "foreground", at, false);
  layer.x = IntegerOr(entry, "x", at, 0);
  layer.y = IntegerOr(entry, "y", at, 0);
  layer.htiled = FlagOr(entry, "htiled", at, true);
  layer.vtiled = FlagOr(entry, "vtiled", at, true);
  layer.hspeed = IntegerOr(entry, "hspeed", at, 0);
  layer.vspeed = IntegerOr(entry, "vspeed", at, 0);
  layer.stretch = FlagOr(entry, "stretch", at, false);
}

void ReadView(const json& entry, const std::string& at, const ResourceNames& names,
              RoomRecord::View& view) {
  CheckKeys(entry, at,
            {"visible", "xview", "yview", "wview", "hview", "xport", "yport", "wport", "hport",
             "hborder", "vborder", "hspeed", "vspeed", "object"});
  // A view the room lists shows unless it says otherwise; its port has the
  // view's size unless it gives its own.
  view.visible = FlagOr(entry, "visible", at, true);
  view.xview = IntegerOr(entry, "xview", at, 0);
  view.yview = IntegerOr(entry, "yview", at, 0);
  view.wview = IntegerOr(entry, "wview", at, 640);
  view.hview = IntegerOr(entry, "hview", at, 480);
  view.xport = IntegerOr(entry, "xport", at, 0);
  view.yport = IntegerOr(entry, "yport", at, 0);
  // The port's defaults come from the view's size, so wview and hview have to be read first. With
  // "wview": 320 and no "wport", the port is 320 wide too and the view is not scaled.
  view.wport = IntegerOr(entry, "wport", at, view.wview);
  view.hport = IntegerOr(entry, "hport", at, view.hview);
  view.hborder = IntegerOr(entry, "hborder", at, 32);
  view.vborder = IntegerOr(entry, "vborder", at, 32);
  view.hspeed = IntegerOr(entry, "hspeed", at, -1);
  view.vspeed = IntegerOr(entry, "vspeed", at, -1);
  // An object by name or index, or an instance id (above 99999).
  if (const json* v = Find(entry, "object"))
    view.object = Reference(*v, names.objects, at + ".object");
}

RoomRecord::Tile ReadTile(const json& entry, const std::string& at, const ResourceNames& names,
                          const BackgroundSizes& sizes) {
  CheckKeys(entry, at, {"background", "x", "y", "left", "top", "width", "height", "depth"});
  const json* background = Find(entry, "background");
  // The key is required, but null is accepted as its value and gives -1. Such a tile has no known
  // size and must then state its own width and height.
  if (background == nullptr) throw FolderError(at + ": needs a background");
  RoomRecord::Tile tile;
  tile.background = Reference(*background, names.backgrounds, at + ".background");
  tile.x = IntegerOr(entry, "x", at, 0);
  tile.y = IntegerOr(entry, "y", at, 0);
  tile.left = IntegerOr(entry, "left", at, 0);
  tile.top = IntegerOr(entry, "top", at, 0);
  tile.depth = IntegerOr(entry, "depth", at, 1000000);
  // Without a size the tile takes the rest of its background from its corner.
  const auto size = sizes.find(tile.background);
  // Each missing dimension needs the background's size, so one of the two is enough to make the
  // lookup matter. When both are given, a background without a known size is accepted.
  if ((!Find(entry, "width") || !Find(entry, "height")) && size == sizes.end())
    throw FolderError(at + ": needs a width and a height (its background is not in the folder)");
  // For a background 128 wide and a "left" of 32, the default width is 128 - 32 = 96. The 0 in the
  // other arm is never used, because the test above has already thrown if the width is missing
  // there.
  tile.width =
      IntegerOr(entry, "width", at, size != sizes.end() ? size->second.first - tile.left : 0);
  tile.height =
      IntegerOr(entry, "height", at, size != sizes.end() ? size->second.second - tile.top : 0);
  // This catches a size given as 0 or less, and also a corner at or past the edge of the
  // background: a "left" of 128 in a width of 128 leaves 0 pixels.
  if (tile.width < 1 || tile.height < 1) throw FolderError(at + ": the tile has no pixels");
  return tile;
}

// Holds the last ids handed out. Read shares one of these among the rooms, so ids go on counting
// from room to room and do not start again in each.
struct IdCounters {
  int32_t instance;
  int32_t tile;
};

void ReadRoom(const json& entry, const std::string& where, const ResourceNames& names,
              const BackgroundSizes& sizes, IdCounters& ids, TableChapter& rooms) {
  CheckKeys(entry, where,
            {"name", "caption", "width", "height", "speed", "persistent", "color", "show_color",
             "creation_code", "backgrounds", "views_enabled", "views", "tiles", "instances"});
  RoomRecord room;
  if (const json* v = Find(entry, "caption")) room.caption = Text(*v, where + ".caption");
  // The record's own value is passed as the default, so a setting left out of the folder changes
  // nothing in the room.
  room.width = IntegerOr(entry, "width", where, room.width);
  room.height = IntegerOr(entry, "height", where, room.height);
  room.speed = IntegerOr(entry, "speed", where, room.speed);
  room.persistent = FlagOr(entry, "persistent", where, room.persistent);
  if (const json* v = Find(entry, "color")) {
    // Colour returns at most 0xFFFFFF, so the conversion to a signed number cannot change the
    // value.
    room.color = static_cast<int32_t>(Colour(*v, where + ".color"));
  }
  room.show_color = FlagOr(entry, "show_color", where, room.show_color);
  if (const json* v = Find(entry, "creation_code"))
    room.creation_code = Text(*v, where + ".creation_code");
  ReadEight(entry, "backgrounds", where, room.backgrounds,
            [&](const json& e, const std::string& at, RoomRecord::Background& layer) {
              ReadLayer(e, at, names, layer);
            });
  ReadEight(entry, "views", where, room.views,
            [&](const json& e, const std::string& at, RoomRecord::View& view) {
              ReadView(e, at, names, view);
            });
  // Listing views enables them.
  room.views_enabled = FlagOr(entry, "views_enabled", where, Find(entry, "views") != nullptr);
  if (const json* list = Find(entry, "tiles")) {
    if (!list->is_array()) throw FolderError(where + ".tiles: expected a list");
    for (size_t i = 0; i < list->size(); ++i) {
      RoomRecord::Tile tile =
          ReadTile((*list)[i], where + ".tiles[" + std::to_string(i) + "]", names, sizes);
      // The counter is raised before it is used, since it holds the last id already taken: from
      // 500 the first tile gets 501. Ids follow the order of the rooms and, within a room, of the
      // list.
      tile.id = ++ids.tile;
      room.tiles.push_back(tile);
    }
  }
  if (const json* list = Find(entry, "instances")) {
    if (!list->is_array()) throw FolderError(where + ".instances: expected a list");
    for (size_t i = 0; i < list->size(); ++i) {
      const json& in = (*list)[i];
      const std::string at = where + ".instances[" + std::to_string(i) + "]";
      CheckKeys(in, at, {"object", "x", "y", "creation_code"});
      const json* object = Find(in, "object");
      if (object == nullptr) throw FolderError(at + ": needs an object");
      RoomRecord::Instance instance;
      instance.object = Reference(*object, names.objects, at + ".object");
      // Null and negative indices mean no object, which an instance cannot do without, so they are
      // refused here rather than in Reference.
      if (instance.object < 0) throw FolderError(at + ".object: needs an object");
      instance.x = IntegerOr(in, "x", at, 0);
      instance.y = IntegerOr(in, "y", at, 0);
      if (const json* v = Find(in, "creation_code"))
        instance.creation_code = Text(*v, at + ".creation_code");
      instance.id = ++ids.instance;
      room.instances.push_back(std::move(instance));
    }
  }
  rooms.Add(NameOf(entry, where), RoomRecordBytes(room));
}

// Reads one resource list: null entries are empty slots, the others go to
// read (entry, where).
template <typename ReadEntry>
void ReadList(const json& root, const char* key, TableChapter& chapter, ReadEntry read) {
  // There is no test that the key holds a list, because NamesOf has made it. A new kind of
  // resource therefore needs its NamesOf call before its ReadList call.
  const json* list = Find(root, key);
  if (list == nullptr) return;
  for (size_t i = 0; i < list->size(); ++i) {
    const json& entry = (*list)[i];
    if (entry.is_null()) {
      // The empty slot keeps the later entries at their list positions, which are the indices
      // NamesOf gave out. Skipping it would make each later reference point one slot too far.
      chapter.AddEmpty();
      continue;
    }
    read(entry, std::string(key) + "[" + std::to_string(i) + "]");
  }
}

GameFolder Read(const std::string& folder) {
  json root;
  {
    const std::string text = ReadFolderFile(folder, "game.json");
    // The parser's message holds the position of the mistake; it is passed on with the file's name
    // in front, as the other errors name their place.
    try {
      root = json::parse(text);
    } catch (const json::parse_error& e) {
      throw FolderError(std::string("game.json: ") + e.what());
    }
  }
  // A misspelt list such as "sprite" is refused here; otherwise the game would be written without
  // its sprites.
  CheckKeys(root, "game.json",
            {"game_id", "debug", "seed", "settings", "information", "library_init", "container",
             "included_files", "sounds", "sprites", "backgrounds", "paths", "scripts", "fonts",
             "time_lines", "objects", "rooms", "room_order"});
  GameFolder out;
  GameBuilder& game = out.game;
  ContainerBuilder& container = out.container;
  // root is not const, and operator[] on it would insert a null for a missing key, so contains()
  // is asked first here and in the lines below.
  if (root.contains("game_id")) game.game_id = Integer(root["game_id"], "game_id");
  if (root.contains("debug")) game.debug = Boolean(root["debug"], "debug");
  if (root.contains("seed")) game.seed = Integer(root["seed"], "seed");
  if (root.contains("settings")) ReadSettings(root["settings"], folder, game.settings);
  if (root.contains("information")) ReadInformation(root["information"], folder, game.information);
  if (root.contains("library_init")) {
    const json& list = root["library_init"];
    if (!list.is_array()) throw FolderError("library_init: expected a list of texts");
    for (const json& code : list) game.library_init.push_back(Text(code, "library_init"));
  }
  if (root.contains("container")) {
    const json& c = root["container"];
    CheckKeys(c, "container", {"delete_at_end", "overwrite", "target"});
    if (c.contains("delete_at_end"))
      container.delete_at_end = Boolean(c["delete_at_end"], "container");
    if (c.contains("overwrite")) container.overwrite = Boolean(c["overwrite"], "container");
    if (c.contains("target")) container.target = Integer(c["target"], "container.target");
  }
  if (root.contains("included_files")) {
    const json& list = root["included_files"];
    if (!list.is_array()) throw FolderError("included_files: expected a list");
    for (const json& entry : list) {
      CheckKeys(entry, "included_files", {"name", "source"});
      if (!entry.contains("name") || !entry.contains("source")) {
        throw FolderError("included_files: each entry needs a name and a source");
      }
      const std::string name = Text(entry["name"], "included_files.name");
      // The marker ends the list of files in the container, so a file of that name would be read
      // as the end of the list and hide the files after it.
      if (name == container.end_marker) {
        throw FolderError("included_files: \"READY\" ends the list and cannot name a file");
      }
      // The runner extracts only such names, into their folders inside its
      // own folder or the temporary one.
      if (!IsIncludedFileName(name)) {
        throw FolderError("included_files.name: \"" + name +
                          "\" is not a file's name inside the folder it goes to (relative, "
                          "without \"..\" or a drive)");
      }
      if (!entry["source"].is_string()) throw FolderError("included_files.source: expected a file");
      container.files.push_back({name, ReadFolderFile(folder, entry["source"].get<std::string>())});
    }
  }
  // All names are gathered before any resource is read, so a time line may apply an action to an
  // object, or an object name a parent, that stands later in game.json.
  ResourceNames names;
  names.sounds = NamesOf(root, "sounds");
  names.sprites = NamesOf(root, "sprites");
  names.backgrounds = NamesOf(root, "backgrounds");
  names.paths = NamesOf(root, "paths");
  names.fonts = NamesOf(root, "fonts");
  names.scripts = NamesOf(root, "scripts");
  names.time_lines = NamesOf(root, "time_lines");
  names.objects = NamesOf(root, "objects");
  names.rooms = NamesOf(root, "rooms");
  ReadList(root, "sounds", game.sounds, [&](const json& entry, const std::string& where) {
    ReadSound(entry, where, folder, game.sounds);
  });
  ReadList(root, "sprites", game.sprites, [&](const json& entry, const std::string& where) {
    ReadSprite(entry, where, folder, game.sprites);
  });
  // Filled while the backgrounds are read and used by ReadRoom for tiles without a size, so the
  // backgrounds must be read before the rooms.
  BackgroundSizes background_sizes;
  ReadList(root, "backgrounds", game.backgrounds, [&](const json& entry, const std::string& where) {
    ReadBackground(entry, where, folder, game.backgrounds, background_sizes);
  });
  ReadList(root, "paths", game.paths, [&](const json& entry, const std::string& where) {
    ReadPath(entry, where, game.paths);
  });
  ReadList(root, "scripts", game.scripts, [&](const json& entry, const std::string& where) {
    CheckKeys(entry, where, {"name", "code", "code_file"});
    game.scripts.Add(NameOf(entry, where), ScriptRecord(CodeText(entry, where, folder)));
  });
  ReadList(root, "fonts", game.fonts, [&](const json& entry, const std::string& where) {
    ReadFont(entry, where, game.fonts);
  });
  ReadList(root, "time_lines", game.time_lines, [&](const json& entry, const std::string& where) {
    ReadTimeLine(entry, where, names, game.time_lines);
  });
  ReadList(root, "objects", game.objects, [&](const json& entry, const std::string& where) {
    ReadObject(entry, where, names, game.objects);
  });
  // The counters start from the builder's last ids and are written back after the rooms, so the
  // builder's values match the ids in use by the time GameData is called.
  IdCounters ids{game.last_instance_id, game.last_tile_id};
  ReadList(root, "rooms", game.rooms, [&](const json& entry, const std::string& where) {
    ReadRoom(entry, where, names, background_sizes, ids, game.rooms);
  });
  game.last_instance_id = ids.instance;
  game.last_tile_id = ids.tile;
  if (root.contains("room_order")) {
    const json& list = root["room_order"];
    if (!list.is_array()) throw FolderError("room_order: expected a list of rooms");
    // A given order replaces the builder's instead of adding to it. Without the key, what the
    // builder already holds in room_order stands and goes through the same tests below.
    game.room_order.clear();
    for (const json& room : list)
      game.room_order.push_back(Reference(room, names.rooms, "room_order"));
  }
  if (game.room_order.empty()) throw FolderError("room_order: a game needs at least one room");
  // The tests run on the final order, wherever it came from. Reference returns null entries as -1
  // and indices unchecked, so this loop is what refuses them, along with a slot that a null entry
  // left empty.
  for (int32_t index : game.room_order) {
    if (index < 0 || index >= static_cast<int32_t>(game.rooms.slots.size())) {
      throw FolderError("room_order: " + std::to_string(index) + " is not a room index");
    }
    if (!game.rooms.slots[static_cast<size_t>(index)]) {
      throw FolderError("room_order: " + std::to_string(index) + " is an empty room slot");
    }
  }
  // This has to be the last step: the bytes are made from the builder as it is now, and a change
  // to game after this would not reach container.game_data.
  container.game_data = game.GameData();
  return out;
}

}  // namespace

// Readers report mistakes by throwing from any depth, and this is where that ends: a caller gets
// nothing and a message instead of an exception. Catching std::exception also covers errors of the
// JSON library. error may be null, and it is left untouched on success.
std::optional<GameFolder> ReadGameFolder(const std::string& folder, std::string* error) {
  try {
    return Read(folder);
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return std::nullopt;
  }
}

// When the folder cannot be read, ReadGameFolder has already set error, so it is not overwritten
// here. The output file is not touched until the whole folder has been read without a mistake.
bool WriteGameFromFolder(const std::string& folder, const std::string& out, std::string* error) {
  const std::optional<GameFolder> game = ReadGameFolder(folder, error);
  if (!game) return false;
  if (!game->container.WriteFile(out)) {
    if (error != nullptr) *error = "cannot write " + out;
    return false;
  }
  return true;
}

}  // namespace gamewriter

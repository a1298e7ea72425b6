// Record writers of the sound, sprite, background, path, time-line, object and room
// resources (with their action lists and actions) and of 32-bit images.
// Each struct carries the authoring tool's defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Graphics_Bitmap32.h"
#include "media/Font_Class.h"
#include "media/Sound_Class.h"
#include "runtime/Action_Class.h"
#include "runtime/Background_Class.h"
#include "runtime/Event_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Sprite_Class.h"
#include "runtime/TimeLine_Class.h"
#include "tools/writer/Game_Writer.h"

namespace gamewriter {

// An image record: width x height pixels 0xAARRGGBB, top row first.
struct Image32 {
  int32_t version = CBitmap32::kRecordVersion;
  bool exists = true;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};
void WriteImage32(ByteWriter& out, const Image32& image);

struct SpriteRecord {
  int32_t version = CSprite::kRecordVersion;
  int32_t width = 1;
  int32_t height = 1;
  int32_t bbox_left = 0;
  int32_t bbox_right = 0;
  int32_t bbox_bottom = 0;
  int32_t bbox_top = 0;
  bool transparent = true;
  bool smooth = false;
  bool preload = true;
  int32_t bbox_mode = 0;
  bool precise = true;
  int32_t xoffset = 0;
  int32_t yoffset = 0;
  std::vector<Image32> frames;
};
std::string SpriteRecordBytes(const SpriteRecord& sprite);

struct SoundRecord {
  int32_t version = CSound::kRecordVersion;
  int32_t kind = 0;  // 0 normal, 1 background music, 2 3D, 3 multimedia
  std::string file_type = ".wav";
  std::string file_name = "sound.wav";
  std::optional<std::string> data;  // the sound file's bytes
  int32_t effects = 0;
  double volume = 1;
  double pan = 0;
  bool preload = true;
};
std::string SoundRecordBytes(const SoundRecord& sound);

struct BackgroundRecord {
  int32_t version = CBackground::kRecordVersion;
  int32_t width = 0;
  int32_t height = 0;
  bool transparent = false;
  bool smooth = false;
  bool preload = false;
  std::optional<Image32> image;
};
std::string BackgroundRecordBytes(const BackgroundRecord& background);

struct PathRecord {
  int32_t version = CPath::kRecordVersion;
  int32_t kind = 0;
  bool closed = true;
  int32_t precision = 4;
  struct Point {
    double x = 0, y = 0, speed = 100;
  };
  std::vector<Point> points;
};
std::string PathRecordBytes(const PathRecord& path);

// The font record: a face with its character range, six metrics per code and
// the alpha atlas the glyphs were rendered into.
struct FontRecord {
  int32_t version = CFont::kRecordVersion;
  std::string name = "Arial";
  int32_t size = 12;
  bool bold = false;
  bool italic = false;
  int32_t first = 32;
  int32_t last = 127;
  struct Glyph {
    int32_t x = 0, y = 0, w = 0, h = 0, advance = 0, offset = 0;
  };
  std::vector<Glyph> glyphs = std::vector<Glyph>(256);
  int32_t atlas_width = 0;
  int32_t atlas_height = 0;
  std::string atlas;  // atlas_width x atlas_height alpha bytes, rows top first

  // A font whose characters first .. last are solid cells of width x height in one
  // row of the atlas, each moving the pen by advance.
  static FontRecord SolidCells(int32_t first, int32_t last, int32_t width, int32_t height,
                               int32_t advance);
  // The face's characters first .. last rendered into the atlas as the
  // runner renders a font it adds, through the platform's font lookup (which
  // takes the nearest face it has); no atlas when nothing renders.
  static FontRecord Rendered(std::string face, int32_t size, bool bold, bool italic, int32_t first,
                             int32_t last);
};
std::string FontRecordBytes(const FontRecord& font);

struct ActionRecord {
  int32_t version = CAction::kRecordVersion;
  int32_t library_id = 1;
  int32_t action_id = 0;
  int32_t kind = 0;
  bool relative_allowed = false;
  bool question = false;
  bool applies_to_allowed = true;
  int32_t execution = 0;
  std::string function_name;
  std::string code_text;
  int32_t argument_count = 0;
  std::vector<int32_t> argument_kinds;
  int32_t applies_to = -1;
  bool relative = false;
  std::vector<std::string> argument_texts;
  bool negate = false;

  // A code action (kind 7, execution 2) holding the text.
  static ActionRecord Code(std::string text);
  // A call of a built-in function with the given arguments (all expressions).
  static ActionRecord Function(std::string name, std::vector<std::string> arguments);
};
void WriteAction(ByteWriter& out, const ActionRecord& action);

struct ActionList {
  int32_t version = CEvent::kRecordVersion;
  std::vector<ActionRecord> actions;
};
void WriteActionList(ByteWriter& out, const ActionList& list);

struct TimeLineRecord {
  int32_t version = CTimeLine::kRecordVersion;
  std::vector<std::pair<int32_t, ActionList>> moments;
};
std::string TimeLineRecordBytes(const TimeLineRecord& line);

struct ObjectRecord {
  int32_t version = CObject::kRecordVersion430;
  int32_t sprite = -1;
  bool solid = false;
  bool visible = true;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -1;
  int32_t mask = -1;
  // Version 430 writes this many types (0..last_type); version 400 always 0..8.
  int32_t last_type = 10;
  // (type, number, list); written grouped by type in the order given.
  struct Event {
    int32_t type = 0;
    int32_t number = 0;
    ActionList list;
    // An event whose whole list is one code action of that text.
    static Event Code(int32_t type, int32_t number, std::string code);
  };
  std::vector<Event> events;
};
std::string ObjectRecordBytes(const ObjectRecord& object);

// The room definition record. The authoring tool always writes 8 layers and
// 8 views; tests may write other counts to build damaged records.
struct RoomRecord {
  int32_t version = CRoom::kDefinitionVersion;
  std::string caption;
  int32_t width = 640;
  int32_t height = 480;
  int32_t speed = 30;
  bool persistent = false;
  int32_t color = 0xC0C0C0;
  bool show_color = true;
  std::string creation_code;
  struct Background {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0;
    int32_t y = 0;
    bool htiled = true;
    bool vtiled = true;
    int32_t hspeed = 0;
    int32_t vspeed = 0;
    bool stretch = false;
  };
  std::vector<Background> backgrounds = std::vector<Background>(8);
  bool views_enabled = false;
  struct View {
    bool visible = false;
    int32_t xview = 0;
    int32_t yview = 0;
    int32_t wview = 640;
    int32_t hview = 480;
    int32_t xport = 0;
    int32_t yport = 0;
    int32_t wport = 640;
    int32_t hport = 480;
    int32_t hborder = 32;
    int32_t vborder = 32;
    int32_t hspeed = -1;
    int32_t vspeed = -1;
    int32_t object = -1;
  };
  std::vector<View> views = std::vector<View>(8);
  struct Instance {
    int32_t x = 0;
    int32_t y = 0;
    int32_t object = 0;
    int32_t id = 100001;
    std::string creation_code;
  };
  std::vector<Instance> instances;
  struct Tile {
    int32_t x = 0;
    int32_t y = 0;
    int32_t background = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 16;
    int32_t height = 16;
    int32_t depth = 1000000;
    int32_t id = 10000001;
  };
  std::vector<Tile> tiles;
  // Written instead of the real counts (to build damaged records).
  std::optional<int32_t> background_count;
  std::optional<int32_t> view_count;
  std::optional<int32_t> instance_count;
  std::optional<int32_t> tile_count;
};
std::string RoomRecordBytes(const RoomRecord& room);

// The saved-room record of save files. Instance records are taken already
// encoded (the instance's own record writer, or CInstance::Save in tests).
struct RoomStateRecord {
  int32_t version = CRoom::kStateVersion;
  std::string caption;
  int32_t width = 640;
  int32_t height = 480;
  int32_t speed = 30;
  bool persistent = false;
  int32_t color = 0xC0C0C0;
  bool show_color = true;
  std::string creation_code;
  struct Background {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    double x = 0;
    double y = 0;
    bool htiled = true;
    bool vtiled = true;
    double xscale = 1;
    double yscale = 1;
    double hspeed = 0;
    double vspeed = 0;
    int32_t blend = 0xFFFFFF;
    double alpha = 1;
  };
  std::vector<Background> backgrounds = std::vector<Background>(8);
  bool views_enabled = false;
  struct View {
    bool visible = false;
    int32_t xview = 0;
    int32_t yview = 0;
    int32_t wview = 640;
    int32_t hview = 480;
    int32_t xport = 0;
    int32_t yport = 0;
    int32_t wport = 640;
    int32_t hport = 480;
    double angle = 0;
    int32_t hborder = 32;
    int32_t vborder = 32;
    int32_t hspeed = -1;
    int32_t vspeed = -1;
    int32_t object = -1;
  };
  std::vector<View> views = std::vector<View>(8);
  std::vector<std::string> instances;
  std::vector<std::string> deactivated;
  struct Tile {
    double x = 0;
    double y = 0;
    int32_t background = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 16;
    int32_t height = 16;
    double depth = 1000000;
    int32_t id = 10000001;
    double xscale = 1;
    double yscale = 1;
    int32_t blend = 0xFFFFFF;
    double alpha = 1;
    bool visible = true;
  };
  std::vector<Tile> tiles;
  // Written instead of the real counts (to build damaged records).
  std::optional<int32_t> background_count;
  std::optional<int32_t> view_count;
  std::optional<int32_t> instance_count;
  std::optional<int32_t> deactivated_count;
  std::optional<int32_t> tile_count;
};
std::string RoomStateRecordBytes(const RoomStateRecord& room);

}  // namespace gamewriter

// The resource record writers.
#include "tools/writer/Resource_Writer.h"

#include <algorithm>

namespace gamewriter {

// Encodes each kind of resource into the byte string that a table slot holds beside its name.
// Every record begins with its version and goes on with untagged fields in a fixed order, so
// adding, dropping or swapping a field shifts the meaning of what follows. Smaller writers nest in
// larger ones: images in sprites and backgrounds, actions in the lists of time lines and object
// events. The functions that make fonts, actions and events only fill in records; nothing is
// encoded until the matching writer runs. An image marked as not existing ends right after that
// flag.
void WriteImage32(ByteWriter& out, const Image32& image) {
  out.Integer(image.version);
  out.Boolean(image.exists);
  if (!image.exists) return;
  out.Integer(image.width);
  out.Integer(image.height);
  std::string raw;
  raw.reserve(image.pixels.size() * 4);
  // Each pixel goes out low byte first, so 0x80FF0000 becomes 00 00 FF 80. The number of pixels is
  // not compared with width x height; the caller keeps them in agreement.
  for (uint32_t p : image.pixels)
    for (int i = 0; i < 4; ++i) raw.push_back(static_cast<char>((p >> (8 * i)) & 0xFF));
  out.Block(raw);
}

std::string SoundRecordBytes(const SoundRecord& s) {
  ByteWriter out;
  out.Integer(s.version);
  out.Integer(s.kind);
  out.String(s.file_type);
  out.String(s.file_name);
  // The flag tells whether a block follows. Without data the record goes straight on to effects,
  // while data that is present but empty still gets its block.
  out.Boolean(s.data.has_value());
  if (s.data) out.Block(*s.data);
  out.Integer(s.effects);
  out.Real(s.volume);
  out.Real(s.pan);
  out.Boolean(s.preload);
  return out.Take();
}

std::string SpriteRecordBytes(const SpriteRecord& s) {
  ByteWriter out;
  out.Integer(s.version);
  out.Integer(s.width);
  out.Integer(s.height);
  // The box is stored as left, right, bottom, top. A swap here would keep the record's length and
  // so show up only as a wrong box.
  out.Integer(s.bbox_left);
  out.Integer(s.bbox_right);
  out.Integer(s.bbox_bottom);
  out.Integer(s.bbox_top);
  out.Boolean(s.transparent);
  out.Boolean(s.smooth);
  out.Boolean(s.preload);
  out.Integer(s.bbox_mode);
  out.Boolean(s.precise);
  out.Integer(s.xoffset);
  out.Integer(s.yoffset);
  out.Integer(static_cast<int32_t>(s.frames.size()));
  for (const Image32& frame : s.frames) WriteImage32(out, frame);
  return out.Take();
}

std::string BackgroundRecordBytes(const BackgroundRecord& b) {
  ByteWriter out;
  out.Integer(b.version);
  out.Integer(b.width);
  out.Integer(b.height);
  out.Boolean(b.transparent);
  out.Boolean(b.smooth);
  out.Boolean(b.preload);
  // An image can be missing in two ways: no image at all ends the record at this flag, while one
  // whose exists is false still adds its version and its own flag.
  out.Boolean(b.image.has_value());
  if (b.image) WriteImage32(out, *b.image);
  return out.Take();
}

std::string PathRecordBytes(const PathRecord& p) {
  ByteWriter out;
  out.Integer(p.version);
  out.Integer(p.kind);
  out.Boolean(p.closed);
  out.Integer(p.precision);
  out.Integer(static_cast<int32_t>(p.points.size()));
  for (const auto& point : p.points) {
    out.Real(point.x);
    out.Real(point.y);
    out.Real(point.speed);
  }
  return out.Take();
}

// Makes a font without rendering: each character from first to last is a filled box, which gives
// glyphs of known size. The cells stand side by side in a single row of the atlas.
FontRecord FontRecord::SolidCells(int32_t first, int32_t last, int32_t width, int32_t height,
                                  int32_t advance) {
  FontRecord font;
  font.first = first;
  font.last = last;
  const int32_t count = std::max(0, last - first + 1);
  // Each cell gets one extra column, left empty so that neighbours do not touch: 3 characters 8
  // wide need 3 * 9 = 27 columns, with glyphs at x 0, 9 and 18. When last is below first there are
  // no cells and the atlas is 1 wide.
  font.atlas_width = std::max(1, count * (width + 1));
  font.atlas_height = height;
  font.atlas.assign(size_t(font.atlas_width) * size_t(height), '\0');
  for (int32_t i = 0; i < count; ++i) {
    // The glyph table is indexed by character code without a bounds check, so first through last
    // must lie within it.
    Glyph& g = font.glyphs[size_t(first + i)];
    g = Glyph{i * (width + 1), 0, width, height, advance, 0};
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        font.atlas[size_t(y) * size_t(font.atlas_width) + size_t(g.x + x)] = '\xFF';
  }
  return font;
}

FontRecord FontRecord::Rendered(std::string face, int32_t size, bool bold, bool italic,
                                int32_t first, int32_t last) {
  CFont rendered;
  // This has to come before face is moved into the record below, which leaves the string's
  // contents unspecified.
  rendered.CreateSystem(face, size, bold, italic, first, last);
  FontRecord font;
  font.name = std::move(face);
  font.size = size;
  font.bold = bold;
  font.italic = italic;
  // The range is read back from the rendered font rather than taken from the arguments, so it
  // agrees with the glyphs and atlas copied next.
  font.first = rendered.first;
  font.last = rendered.last;
  for (size_t code = 0; code < font.glyphs.size(); ++code) {
    const CFont::RGlyph& g = rendered.glyphs[code];
    font.glyphs[code] = Glyph{g.x, g.y, g.w, g.h, g.advance, g.offset};
  }
  font.atlas_width = rendered.atlas_width;
  font.atlas_height = rendered.atlas_height;
  font.atlas.assign(rendered.atlas.begin(), rendered.atlas.end());
  return font;
}

std::string FontRecordBytes(const FontRecord& f) {
  ByteWriter out;
  out.Integer(f.version);
  out.String(f.name);
  out.Integer(f.size);
  out.Boolean(f.bold);
  out.Boolean(f.italic);
  out.Integer(f.first);
  out.Integer(f.last);
  // The table is always 256 entries of 6 integers, 6144 bytes, with no count before it. Codes
  // beyond the record's own glyphs get a default glyph to keep that size.
  for (size_t i = 0; i < 256; ++i) {
    const FontRecord::Glyph g = i < f.glyphs.size() ? f.glyphs[i] : FontRecord::Glyph{};
    for (int32_t v : {g.x, g.y, g.w, g.h, g.advance, g.offset}) out.Integer(v);
  }
  out.Integer(f.atlas_width);
  out.Integer(f.atlas_height);
  out.Block(f.atlas);
  return out.Take();
}

// The code travels as the action's single argument, not in code_text. The argument count, the
// kinds and the texts all have to say one.
ActionRecord ActionRecord::Code(std::string text) {
  ActionRecord a;
  a.kind = 7;
  a.execution = 2;
  a.argument_count = 1;
  a.argument_kinds = {1};
  a.argument_texts = {std::move(text)};
  return a;
}

ObjectRecord::Event ObjectRecord::Event::Code(int32_t type, int32_t number, std::string code) {
  Event event;
  event.type = type;
  event.number = number;
  event.list.actions.push_back(ActionRecord::Code(std::move(code)));
  return event;
}

ActionRecord ActionRecord::Function(std::string name, std::vector<std::string> arguments) {
  ActionRecord a;
  a.execution = 1;
  a.function_name = std::move(name);
  // The count and the kinds are taken from arguments before it is moved away; after the move its
  // size could not be relied on.
  a.argument_count = static_cast<int32_t>(arguments.size());
  a.argument_kinds.assign(arguments.size(), 0);
  a.argument_texts = std::move(arguments);
  return a;
}

void WriteAction(ByteWriter& out, const ActionRecord& a) {
  out.Integer(a.version);
  out.Integer(a.library_id);
  out.Integer(a.action_id);
  out.Integer(a.kind);
  out.Boolean(a.relative_allowed);
  out.Boolean(a.question);
  out.Boolean(a.applies_to_allowed);
  out.Integer(a.execution);
  out.String(a.function_name);
  out.String(a.code_text);
  // This count is a field of its own, apart from the sizes written before the two lists below, so
  // a record may hold lists longer or shorter than the count it states.
  out.Integer(a.argument_count);
  out.Integer(static_cast<int32_t>(a.argument_kinds.size()));
  for (int32_t k : a.argument_kinds) out.Integer(k);
  out.Integer(a.applies_to);
  out.Boolean(a.relative);
  out.Integer(static_cast<int32_t>(a.argument_texts.size()));
  for (const std::string& text : a.argument_texts) out.String(text);
  out.Boolean(a.negate);
}

void WriteActionList(ByteWriter& out, const ActionList& list) {
  out.Integer(list.version);
  out.Integer(static_cast<int32_t>(list.actions.size()));
  for (const ActionRecord& action : list.actions) WriteAction(out, action);
}

std::string TimeLineRecordBytes(const TimeLineRecord& line) {
  ByteWriter out;
  out.Integer(line.version);
  out.Integer(static_cast<int32_t>(line.moments.size()));
  for (const auto& [step, list] : line.moments) {
    out.Integer(step);
    WriteActionList(out, list);
  }
  return out.Take();
}

std::string ObjectRecordBytes(const ObjectRecord& o) {
  ByteWriter out;
  out.Integer(o.version);
  out.Integer(o.sprite);
  out.Boolean(o.solid);
  out.Boolean(o.visible);
  out.Integer(o.depth);
  out.Boolean(o.persistent);
  out.Integer(o.parent);
  out.Integer(o.mask);
  // A record of version kRecordVersion400 has the fixed event types 0 to 8 and stores no last
  // type; any other version writes its last type first, so a reader knows how many groups follow.
  const int32_t last = o.version == CObject::kRecordVersion400 ? 8 : o.last_type;
  if (o.version != CObject::kRecordVersion400) out.Integer(last);
  for (int32_t type = 0; type <= last; ++type) {
    // Scanning all events once for each type groups them by type and keeps their given order
    // within a group. With last 2 and one event of type 1, number 0, the output is -1, then 0 and
    // its action list, -1, and -1. Events of a type above last are not written.
    for (const auto& event : o.events) {
      if (event.type != type) continue;
      out.Integer(event.number);
      WriteActionList(out, event.list);
    }
    // Ends the group in place of a count, even when the group is empty, so -1 cannot serve as an
    // event number.
    out.Integer(-1);
  }
  return out.Take();
}

namespace {

// Gives the stated count when there is one, otherwise the real size. The loops after it still
// write all the items, so a stated count can disagree with what follows.
int32_t CountOf(std::optional<int32_t> written, size_t real) {
  return written.value_or(static_cast<int32_t>(real));
}

// The fields both room records start with, through the count of layers.
template <typename Record>
void WriteRoomStart(ByteWriter& out, const Record& r) {
  out.Integer(r.version);
  out.String(r.caption);
  out.Integer(r.width);
  out.Integer(r.height);
  out.Integer(r.speed);
  out.Boolean(r.persistent);
  out.Integer(r.color);
  out.Boolean(r.show_color);
  out.String(r.creation_code);
  // The shared part stops at this count because the layers differ: a room record stores their
  // positions and speeds as integers, a room state as reals with scale, blend and alpha added.
  out.Integer(CountOf(r.background_count, r.backgrounds.size()));
}

}  // namespace

std::string RoomRecordBytes(const RoomRecord& r) {
  ByteWriter out;
  WriteRoomStart(out, r);
  for (const auto& b : r.backgrounds) {
    out.Boolean(b.visible);
    out.Boolean(b.foreground);
    out.Integer(b.index);
    out.Integer(b.x);
    out.Integer(b.y);
    out.Boolean(b.htiled);
    out.Boolean(b.vtiled);
    out.Integer(b.hspeed);
    out.Integer(b.vspeed);
    out.Boolean(b.stretch);
  }
  out.Boolean(r.views_enabled);
  out.Integer(CountOf(r.view_count, r.views.size()));
  for (const auto& v : r.views) {
    out.Boolean(v.visible);
    // The order in this list is the order in the file: the view's area, its port, the borders, the
    // speeds and last the object followed.
    for (int32_t value : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport,
                          v.hborder, v.vborder, v.hspeed, v.vspeed, v.object})
      out.Integer(value);
  }
  out.Integer(CountOf(r.instance_count, r.instances.size()));
  for (const auto& i : r.instances) {
    out.Integer(i.x);
    out.Integer(i.y);
    out.Integer(i.object);
    out.Integer(i.id);
    out.String(i.creation_code);
  }
  out.Integer(CountOf(r.tile_count, r.tiles.size()));
  for (const auto& t : r.tiles) {
    for (int32_t value : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id})
      out.Integer(value);
  }
  return out.Take();
}

std::string RoomStateRecordBytes(const RoomStateRecord& r) {
  ByteWriter out;
  WriteRoomStart(out, r);
  for (const auto& b : r.backgrounds) {
    out.Boolean(b.visible);
    out.Boolean(b.foreground);
    out.Integer(b.index);
    out.Real(b.x);
    out.Real(b.y);
    out.Boolean(b.htiled);
    out.Boolean(b.vtiled);
    out.Real(b.xscale);
    out.Real(b.yscale);
    out.Real(b.hspeed);
    out.Real(b.vspeed);
    out.Integer(b.blend);
    out.Real(b.alpha);
  }
  out.Boolean(r.views_enabled);
  out.Integer(CountOf(r.view_count, r.views.size()));
  for (const auto& v : r.views) {
    out.Boolean(v.visible);
    // The integers that a room record writes in one run are split here, because the angle, a real,
    // comes between the port and the borders.
    for (int32_t value : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport})
      out.Integer(value);
    out.Real(v.angle);
    for (int32_t value : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object}) out.Integer(value);
  }
  out.Integer(CountOf(r.instance_count, r.instances.size()));
  // Instances arrive already encoded and are joined without lengths, so each string must be
  // exactly one whole record. The deactivated ones follow in the same way under a count of their
  // own.
  for (const std::string& record : r.instances) out.Bytes(record);
  out.Integer(CountOf(r.deactivated_count, r.deactivated.size()));
  for (const std::string& record : r.deactivated) out.Bytes(record);
  out.Integer(CountOf(r.tile_count, r.tiles.size()));
  for (const auto& t : r.tiles) {
    out.Real(t.x);
    out.Real(t.y);
    out.Integer(t.background);
    out.Integer(t.left);
    out.Integer(t.top);
    out.Integer(t.width);
    out.Integer(t.height);
    // Depth is a real here but an integer in a room record's tiles, so the two tile layouts cannot
    // share a writer.
    out.Real(t.depth);
    out.Integer(t.id);
    out.Real(t.xscale);
    out.Real(t.yscale);
    out.Integer(t.blend);
    out.Real(t.alpha);
    out.Boolean(t.visible);
  }
  return out.Take();
}

}  // namespace gamewriter

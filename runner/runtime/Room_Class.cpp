// Rooms: the instance lists with their per-object lists, the definition and
// saved-room records, the room table and the room order.
#include "runtime/Room_Class.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/Support_Stream.h"
#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Object_Class.h"
#include "script/Code_Constant.h"

// Builds rooms from two kinds of stream record, keeps their instance lists, and holds the global
// table through which the rest of the program reaches rooms by index. A room owns its instances in
// an active and a deactivated list; the per-object lists hold bare pointers into the active one,
// so code that frees or moves instances must rebuild them before anyone reads them again. Changes
// to the lists draw numbers from one shared counter, which lets holders of cached positions notice
// them. LoadRooms sizes the table, fills it slot by slot through ReadRoom, then sets the id
// counters that later additions continue from. Room order queries read RoomOrder alone and never
// consult the table.
CRoom* CurrentRoom = nullptr;

namespace room_class {
namespace {

// LoadRooms accepts exactly this number; it is separate from the versions inside each room record.
constexpr int32_t kRoomChapterVersion = 420;

// Smallest encodings of the counted entries of the records, so a count the
// rest of the stream cannot hold fails before it sizes anything.
constexpr int64_t kDefinitionInstanceBytes = 5 * 4;
// Nine integers, 36 bytes, matching the reads of the tile loop in Load; a field added there
// belongs here too.
constexpr int64_t kDefinitionTileBytes = 9 * 4;
// A floor only, since the real size of a saved instance is decided by CInstance::Save.
constexpr int64_t kStateInstanceBytes = 4;
// 48 bytes of reals and 28 of integers make 76. A lower bound is enough, because the check only
// has to stop counts the stream cannot possibly hold.
constexpr int64_t kStateTileBytes = 6 * 8 + 7 * 4;

// A count of entries the stream must still hold; false when negative.
bool CountFits(const CStream& stream, int32_t count, int64_t entry_bytes) {
  if (count < 0) return false;
  // Widened before multiplying: 100,000,000 tiles of 36 bytes are 3,600,000,000 bytes, which does
  // not fit in an int32_t.
  stream.Require(static_cast<int64_t>(count) * entry_bytes);
  return true;
}

// The authoring tool writes at most 8 layers and views; more is not a room
// it wrote, and the chapter is rejected rather than guessed at.
bool LayerCountValid(int32_t count) { return count >= 0 && count <= kRoomLayerCount; }

// The versions of every room's lists: a room made where a freed one stood
// never shows one of the old room's versions.
uint64_t NextListVersion() {
  static uint64_t last = 0;
  // The first number handed out is 1, so 0 never stands for a real state of the lists.
  return ++last;
}

}  // namespace
}  // namespace room_class

// Climbs the parent chain from object until it meets ancestor. A chain without a cycle has at most
// as many links as there are objects, so the step limit cuts off no valid answer: with three
// objects chained 2 to 1 to 0, asking for 0 from 2 succeeds on the third and last step. Existence
// is tested before equality, so an object that does not exist gives false even when both arguments
// are the same.
bool ObjectIsOrDescends(int32_t object, int32_t ancestor) {
  const int32_t limit = ObjectResourceCount();
  for (int32_t steps = 0; steps < limit && ObjectResourceExists(object); ++steps) {
    if (object == ancestor) return true;
    object = GetObjectResource(object)->parent;
  }
  return false;
}

// ---- CRoom ----

void CRoom::Reset() {
  // These values repeat the member initialisers in the class; change both together, as the
  // constructor runs Reset too.
  room_caption.clear();
  room_speed = 30;
  room_width = 640;
  room_height = 480;
  room_persistent = false;
  background_color = 0xC0C0C0;
  background_showcolor = true;
  backgrounds.fill(CBack{});
  view_enabled = false;
  views.fill(CView{});
  creation_code.clear();
  instances_.clear();
  deactivated_.clear();
  tiles.ClearTiles();
  tiles.Reset();
  // Must follow the clearing of instances_, because until then the per-object lists still point at
  // freed instances. It also sizes the lists to the current object table, so a new room is ready
  // for AddInstance.
  RebuildObjectLists();
}

void CRoom::Assign(const CRoom* source) {
  // Without this test, Reset would wipe the source before anything was copied from it.
  if (source == this) return;
  Reset();
  if (source == nullptr) return;
  room_caption = source->room_caption;
  room_speed = source->room_speed;
  room_width = source->room_width;
  room_height = source->room_height;
  room_persistent = source->room_persistent;
  background_color = source->background_color;
  background_showcolor = source->background_showcolor;
  backgrounds = source->backgrounds;
  view_enabled = source->view_enabled;
  views = source->views;
  creation_code = source->creation_code;
  // Each instance is copied into a new object, so the two rooms share no instance and either can
  // be freed first.
  auto copy_list = [](const std::vector<std::unique_ptr<CInstance>>& from,
                      std::vector<std::unique_ptr<CInstance>>& to) {
    to.reserve(from.size());
    for (const auto& instance : from) {
      auto copy = std::make_unique<CInstance>();
      copy->Assign(*instance);
      to.push_back(std::move(copy));
    }
  };
  copy_list(source->instances_, instances_);
  copy_list(source->deactivated_, deactivated_);
  tiles = source->tiles;
  tiles.Reset();
  // The per-object lists are derived again from the copies; taking them over from source would
  // leave this room pointing at the other room's instances.
  RebuildObjectLists();
}

// The pointer leads into the room's own array, which Reset and Assign overwrite in place, so it
// stays valid as long as the room does.
CBack* CRoom::GetBack(int32_t index) {
  return index >= 0 && index < kRoomLayerCount ? &backgrounds[static_cast<size_t>(index)] : nullptr;
}

CView* CRoom::GetView(int32_t index) {
  return index >= 0 && index < kRoomViewCount ? &views[static_cast<size_t>(index)] : nullptr;
}

// Bounded by the size of the lists, not of the object table: an object newer than the lists counts
// 0 until AddObjectLists or a rebuild makes room for it.
int32_t CRoom::OwnInstanceCount(int32_t object) const {
  if (object < 0 || static_cast<size_t>(object) >= object_lists_.size()) return 0;
  return static_cast<int32_t>(object_lists_[static_cast<size_t>(object)].size());
}

CInstance* CRoom::OwnInstance(int32_t object, int32_t n) const {
  // Also covers a bad object index, since its count is 0 and no n passes.
  if (n < 0 || n >= OwnInstanceCount(object)) return nullptr;
  return object_lists_[static_cast<size_t>(object)][static_cast<size_t>(n)];
}

int32_t CRoom::ObjectInstanceCount(int32_t object) const {
  if (object < 0 || static_cast<size_t>(object) >= family_lists_.size()) return 0;
  return static_cast<int32_t>(family_lists_[static_cast<size_t>(object)].size());
}

CInstance* CRoom::ObjectInstance(int32_t object, int32_t n) const {
  if (n < 0 || n >= ObjectInstanceCount(object)) return nullptr;
  return family_lists_[static_cast<size_t>(object)][static_cast<size_t>(n)];
}

// Expects instance to be the last entry of instances_, because appending here is what keeps the
// per-object lists in the order of the active list.
void CRoom::EnterObjectLists(CInstance* instance) {
  // Drawn before the index check: an instance with an unusable object index enters no per-object
  // list, but the active list has still grown.
  list_version_ = room_class::NextListVersion();
  const int32_t count = static_cast<int32_t>(object_lists_.size());
  int32_t index = instance->object_index;
  if (index < 0 || index >= count) return;
  object_lists_[static_cast<size_t>(index)].push_back(instance);
  // One step per object at most; a parent cycle also shows as the instance
  // already standing at the end of the family list it comes back to.
  for (int32_t steps = 0; steps < count && index >= 0 && index < count; ++steps) {
    const CObject* object = GetObjectResource(index);
    if (object == nullptr) break;
    std::vector<CInstance*>& family = family_lists_[static_cast<size_t>(index)];
    // With objects A and B each naming the other as parent, an instance of A enters the families
    // of A and B, then comes back to A and finds itself at the end. Stopping there keeps it from
    // being listed twice.
    if (!family.empty() && family.back() == instance) break;
    family.push_back(instance);
    index = object->parent;
  }
}

void CRoom::RebuildObjectLists() {
  // All three marks get the same new number, which tells holders of cached positions to start
  // over. Entering the instances below then raises list_version_ further, while the two layout
  // marks stay put.
  list_version_ = room_class::NextListVersion();
  object_lists_layout_ = list_version_;
  active_list_layout_ = list_version_;
  const size_t count = static_cast<size_t>(ObjectResourceCount());
  object_lists_.resize(count);
  family_lists_.resize(count);
  // clear() keeps each list's capacity, so a rebuild per step allocates
  // nothing once the lists have grown.
  for (auto& list : object_lists_) list.clear();
  for (auto& list : family_lists_) list.clear();
  // Walking the active list from front to back gives the per-object lists its order.
  for (const auto& instance : instances_) EnterObjectLists(instance.get());
}

void CRoom::AddObjectLists() {
  const size_t count = static_cast<size_t>(ObjectResourceCount());
  // Nothing to add leaves the version alone, so caches stay good.
  if (object_lists_.size() >= count && family_lists_.size() >= count) return;
  list_version_ = room_class::NextListVersion();
  // The lists only grow here and existing entries keep their index, so the layout marks are not
  // renewed. Afterwards the sizes match the object table again, and the next AddInstanceWithId can
  // append instead of rebuilding.
  object_lists_.resize(std::max(object_lists_.size(), count));
  family_lists_.resize(std::max(family_lists_.size(), count));
}

CInstance* CRoom::AddInstance(int32_t object, double px, double py) {
  // The counter holds the last id given out, hence the increment first: at 100000 the new instance
  // gets 100001.
  return AddInstanceWithId(++LastInstanceId, object, px, py);
}

// Leaves LastInstanceId as it is; the caller answers for the id being unused.
CInstance* CRoom::AddInstanceWithId(int32_t instance_id, int32_t object, double px, double py) {
  instances_.push_back(std::make_unique<CInstance>(instance_id, px, py, object));
  // Points at the instance itself, not at its slot in the vector, so it survives later growth and
  // sorting of the list.
  CInstance* added = instances_.back().get();
  // Objects created since the lists were sized need their own entries.
  if (object_lists_.size() != static_cast<size_t>(ObjectResourceCount()))
    RebuildObjectLists();
  else
    EnterObjectLists(added);
  return added;
}

void CRoom::ClearInstances() {
  instances_.clear();
  // Needed in the same call, since the per-object lists still point at the instances just freed.
  RebuildObjectLists();
}

// An insertion sort by swapping neighbours: depths 0, 10, 5 become 10, 0, 5 and then 10, 5, 0. It
// is cheap when few instances are out of place, and the check up front leaves the versions
// untouched when there is nothing to do.
void CRoom::SortInstancesByDepth() {
  const size_t n = instances_.size();
  bool sorted = true;
  for (size_t i = 1; i < n && sorted; ++i)
    if (instances_[i]->depth > instances_[i - 1]->depth) sorted = false;
  if (sorted) return;
  list_version_ = room_class::NextListVersion();
  // Only positions in the active list change. The per-object lists are not rebuilt here, so
  // object_lists_layout_ keeps its value.
  active_list_layout_ = list_version_;
  // Strictly greater moves forward, so equal depths keep their order and a
  // NaN depth never moves.
  for (size_t i = 1; i < n; ++i) {
    size_t j = i;
    while (j > 0 && instances_[j]->depth > instances_[j - 1]->depth) {
      std::swap(instances_[j], instances_[j - 1]);
      --j;
    }
  }
}

// Closes the gaps in one pass, keeping the order. With A, B, C and B deleted, C moves into B's
// slot, which frees B, and the list is cut to two. Pointers to the freed instances are dead
// afterwards. Only the active list is searched.
void CRoom::FreeDeleted() {
  size_t kept = 0;
  for (size_t i = 0; i < instances_.size(); ++i) {
    if (instances_[i]->deleted) continue;
    if (kept != i) instances_[kept] = std::move(instances_[i]);
    ++kept;
  }
  if (kept == instances_.size()) return;
  instances_.resize(kept);
  RebuildObjectLists();
}

// Example with active A, B and deactivated C, D, where B is newly flagged and C no longer is: C
// goes behind B, D closes up, then B goes behind D. The result is active A, C and deactivated D,
// B.
void CRoom::ApplyDeactivation() {
  size_t to_deactivate = 0;
  size_t to_reactivate = 0;
  for (const auto& instance : instances_)
    if (instance->deactivated) ++to_deactivate;
  for (const auto& instance : deactivated_)
    if (!instance->deactivated) ++to_reactivate;
  // Usually no flag has changed, and returning here saves the rebuild and keeps the versions.
  if (to_deactivate == 0 && to_reactivate == 0) return;

  // Reactivation first: those coming back go to the end of the active list
  // and are then not taken out again by the deactivation pass.
  const size_t active_before = instances_.size();
  size_t kept = 0;
  for (size_t i = 0; i < deactivated_.size(); ++i) {
    if (!deactivated_[i]->deactivated) {
      instances_.push_back(std::move(deactivated_[i]));
    } else {
      if (kept != i) deactivated_[kept] = std::move(deactivated_[i]);
      ++kept;
    }
  }
  // Cut before the second pass appends to this list; otherwise the emptied slots would be left
  // between the kept and the new entries.
  deactivated_.resize(kept);

  kept = 0;
  for (size_t i = 0; i < instances_.size(); ++i) {
    if (i < active_before && instances_[i]->deactivated) {
      deactivated_.push_back(std::move(instances_[i]));
    } else {
      if (kept != i) instances_[kept] = std::move(instances_[i]);
      ++kept;
    }
  }
  instances_.resize(kept);
  RebuildObjectLists();
}

void CRoom::ScrollBackgrounds() {
  // Hidden layers move as well, and positions are not wrapped to the image or the room here.
  for (CBack& layer : backgrounds) {
    layer.background_x += layer.background_hspeed;
    layer.background_y += layer.background_vspeed;
  }
}

// ---- Records ----

bool CRoom::ReadHeader(CStream& stream, int32_t version) {
  // Comes before the version check, so a rejected record leaves a default room and not a mixture.
  Reset();
  if (stream.ReadInteger() != version) return false;
  stream.ReadString(room_caption);
  room_width = stream.ReadInteger();
  room_height = stream.ReadInteger();
  room_speed = stream.ReadInteger();
  room_persistent = stream.ReadBoolean();
  background_color = stream.ReadInteger();
  background_showcolor = stream.ReadBoolean();
  stream.ReadString(creation_code);
  return true;
}

bool CRoom::ReadViews(CStream& stream, bool with_angle) {
  view_enabled = stream.ReadBoolean();
  const int32_t view_count = stream.ReadInteger();
  // The layer limit serves for the views too because both arrays have eight entries; it must never
  // exceed kRoomViewCount, or views would be indexed past its end. Views beyond the stored count
  // keep their defaults.
  if (!room_class::LayerCountValid(view_count)) return false;
  for (int32_t i = 0; i < view_count; ++i) {
    CView& view = views[static_cast<size_t>(i)];
    view.view_visible = stream.ReadBoolean();
    view.view_xview = stream.ReadInteger();
    view.view_yview = stream.ReadInteger();
    view.view_wview = stream.ReadInteger();
    view.view_hview = stream.ReadInteger();
    view.view_xport = stream.ReadInteger();
    view.view_yport = stream.ReadInteger();
    view.view_wport = stream.ReadInteger();
    view.view_hport = stream.ReadInteger();
    view.view_angle = with_angle ? stream.ReadReal() : 0;
    view.view_hborder = stream.ReadInteger();
    view.view_vborder = stream.ReadInteger();
    view.view_hspeed = stream.ReadInteger();
    view.view_vspeed = stream.ReadInteger();
    view.view_object = stream.ReadInteger();
  }
  return true;
}

bool CRoom::Load(CStream& stream) {
  if (!ReadHeader(stream, kDefinitionVersion)) return false;

  const int32_t layer_count = stream.ReadInteger();
  if (!room_class::LayerCountValid(layer_count)) return false;
  for (int32_t i = 0; i < layer_count; ++i) {
    CBack& layer = backgrounds[static_cast<size_t>(i)];
    layer.background_visible = stream.ReadBoolean();
    layer.background_foreground = stream.ReadBoolean();
    layer.background_index = stream.ReadInteger();
    layer.background_x = stream.ReadInteger();
    layer.background_y = stream.ReadInteger();
    layer.background_htiled = stream.ReadBoolean();
    layer.background_vtiled = stream.ReadBoolean();
    layer.background_hspeed = stream.ReadInteger();
    layer.background_vspeed = stream.ReadInteger();
    const bool stretch = stream.ReadBoolean();
    layer.background_xscale = 1;
    layer.background_yscale = 1;
    // Looked up while loading, so the backgrounds must already be in their table; with no image
    // found, the scale stays 1.
    const CBackground* image = GetBackground(layer.background_index);
    if (stretch && image != nullptr) {
      // Stretching is turned into a scale: a 320 wide image in a 640 wide room gets 640 / 320 = 2.
      // It relies on ReadHeader having read the room size. An image without width or height keeps
      // 1 and avoids a division by zero.
      if (image->width > 0)
        layer.background_xscale = static_cast<double>(room_width) / image->width;
      if (image->height > 0)
        layer.background_yscale = static_cast<double>(room_height) / image->height;
    }
  }

  if (!ReadViews(stream, false)) return false;

  const int32_t instance_count = stream.ReadInteger();
  if (!room_class::CountFits(stream, instance_count, room_class::kDefinitionInstanceBytes))
    return false;
  instances_.reserve(static_cast<size_t>(instance_count));
  for (int32_t i = 0; i < instance_count; ++i) {
    const int32_t px = stream.ReadInteger();
    const int32_t py = stream.ReadInteger();
    const int32_t object = stream.ReadInteger();
    const int32_t instance_id = stream.ReadInteger();
    auto instance = std::make_unique<CInstance>(instance_id, px, py, object);
    stream.ReadString(instance->creation_code);
    // Appended directly and not through AddInstanceWithId, so the per-object lists are built once
    // at the end and not touched for each instance.
    instances_.push_back(std::move(instance));
  }

  const int32_t tile_count = stream.ReadInteger();
  if (!room_class::CountFits(stream, tile_count, room_class::kDefinitionTileBytes)) return false;
  for (int32_t i = 0; i < tile_count; ++i) {
    RTile tile;
    tile.x = stream.ReadInteger();
    tile.y = stream.ReadInteger();
    tile.background = stream.ReadInteger();
    tile.left = stream.ReadInteger();
    tile.top = stream.ReadInteger();
    tile.width = stream.ReadInteger();
    tile.height = stream.ReadInteger();
    tile.depth = stream.ReadInteger();
    tile.id = stream.ReadInteger();
    tiles.AddTileWithId(tile);
  }
  tiles.Reset();
  RebuildObjectLists();
  return true;
}

// The order of the writes is the format: LoadState, ReadHeader and ReadViews must read in the same
// order. The per-object lists and versions are not written, as loading rebuilds them.
void CRoom::SaveState(CStream& stream) const {
  // Differs from kDefinitionVersion, so neither loader accepts the other's record.
  stream.WriteInteger(kStateVersion);
  stream.WriteString(room_caption);
  stream.WriteInteger(room_width);
  stream.WriteInteger(room_height);
  stream.WriteInteger(room_speed);
  stream.WriteBoolean(room_persistent);
  stream.WriteInteger(background_color);
  stream.WriteBoolean(background_showcolor);
  stream.WriteString(creation_code);
  stream.WriteInteger(kRoomLayerCount);
  for (const CBack& layer : backgrounds) {
    stream.WriteBoolean(layer.background_visible);
    stream.WriteBoolean(layer.background_foreground);
    stream.WriteInteger(layer.background_index);
    // Real here but an integer in the definition, because scrolling by fractional speeds leaves
    // positions between pixels.
    stream.WriteReal(layer.background_x);
    stream.WriteReal(layer.background_y);
    stream.WriteBoolean(layer.background_htiled);
    stream.WriteBoolean(layer.background_vtiled);
    stream.WriteReal(layer.background_xscale);
    stream.WriteReal(layer.background_yscale);
    stream.WriteReal(layer.background_hspeed);
    stream.WriteReal(layer.background_vspeed);
    stream.WriteInteger(layer.background_blend);
    stream.WriteReal(layer.background_alpha);
  }
  stream.WriteBoolean(view_enabled);
  stream.WriteInteger(kRoomViewCount);
  for (const CView& view : views) {
    stream.WriteBoolean(view.view_visible);
    stream.WriteInteger(view.view_xview);
    stream.WriteInteger(view.view_yview);
    stream.WriteInteger(view.view_wview);
    stream.WriteInteger(view.view_hview);
    stream.WriteInteger(view.view_xport);
    stream.WriteInteger(view.view_yport);
    stream.WriteInteger(view.view_wport);
    stream.WriteInteger(view.view_hport);
    stream.WriteReal(view.view_angle);
    stream.WriteInteger(view.view_hborder);
    stream.WriteInteger(view.view_vborder);
    stream.WriteInteger(view.view_hspeed);
    stream.WriteInteger(view.view_vspeed);
    stream.WriteInteger(view.view_object);
  }
  stream.WriteInteger(InstanceCount());
  // Instances marked deleted are written too, so the count before them is the full length of the
  // list.
  for (const auto& instance : instances_) instance->Save(stream);
  stream.WriteInteger(DeactivatedCount());
  for (const auto& instance : deactivated_) instance->Save(stream);
  stream.WriteInteger(tiles.Count());
  for (const RTile& tile : tiles.Tiles()) {
    stream.WriteReal(tile.x);
    stream.WriteReal(tile.y);
    stream.WriteInteger(tile.background);
    stream.WriteInteger(tile.left);
    stream.WriteInteger(tile.top);
    stream.WriteInteger(tile.width);
    stream.WriteInteger(tile.height);
    stream.WriteReal(tile.depth);
    stream.WriteInteger(tile.id);
    stream.WriteReal(tile.xscale);
    stream.WriteReal(tile.yscale);
    stream.WriteInteger(tile.blend);
    stream.WriteReal(tile.alpha);
    stream.WriteBoolean(tile.visible);
  }
}

bool CRoom::LoadState(CStream& stream) {
  if (!ReadHeader(stream, kStateVersion)) return false;

  const int32_t layer_count = stream.ReadInteger();
  if (!room_class::LayerCountValid(layer_count)) return false;
  for (int32_t i = 0; i < layer_count; ++i) {
    CBack& layer = backgrounds[static_cast<size_t>(i)];
    layer.background_visible = stream.ReadBoolean();
    layer.background_foreground = stream.ReadBoolean();
    layer.background_index = stream.ReadInteger();
    layer.background_x = stream.ReadReal();
    layer.background_y = stream.ReadReal();
    layer.background_htiled = stream.ReadBoolean();
    layer.background_vtiled = stream.ReadBoolean();
    layer.background_xscale = stream.ReadReal();
    layer.background_yscale = stream.ReadReal();
    layer.background_hspeed = stream.ReadReal();
    layer.background_vspeed = stream.ReadReal();
    layer.background_blend = stream.ReadInteger();
    layer.background_alpha = stream.ReadReal();
  }

  if (!ReadViews(stream, true)) return false;

  auto read_instances = [&stream](std::vector<std::unique_ptr<CInstance>>& list) {
    const int32_t count = stream.ReadInteger();
    if (!room_class::CountFits(stream, count, room_class::kStateInstanceBytes)) return false;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      auto instance = std::make_unique<CInstance>(0, 0, 0, 0);
      if (!instance->Load(stream)) return false;
      list.push_back(std::move(instance));
    }
    return true;
  };
  // The active list comes first, as SaveState wrote it, and a failure there skips the second. On
  // failure the rebuild brings the per-object lists in line with the instances already read; the
  // earlier returns need none, since no instance had been read.
  if (!read_instances(instances_) || !read_instances(deactivated_)) {
    RebuildObjectLists();
    return false;
  }

  const int32_t tile_count = stream.ReadInteger();
  if (!room_class::CountFits(stream, tile_count, room_class::kStateTileBytes)) {
    RebuildObjectLists();
    return false;
  }
  for (int32_t i = 0; i < tile_count; ++i) {
    RTile tile;
    tile.x = stream.ReadReal();
    tile.y = stream.ReadReal();
    tile.background = stream.ReadInteger();
    tile.left = stream.ReadInteger();
    tile.top = stream.ReadInteger();
    tile.width = stream.ReadInteger();
    tile.height = stream.ReadInteger();
    tile.depth = stream.ReadReal();
    tile.id = stream.ReadInteger();
    tile.xscale = stream.ReadReal();
    tile.yscale = stream.ReadReal();
    tile.blend = stream.ReadInteger();
    tile.alpha = stream.ReadReal();
    tile.visible = stream.ReadBoolean();
    tiles.AddTileWithId(tile);
  }
  tiles.Reset();
  RebuildObjectLists();
  return true;
}

// ---- The room table ----

namespace room_class {
namespace {

// The two vectors run in parallel: entry i of names belongs to slot i, so they must be resized
// together. A null slot is a room index that holds no room.
struct RoomTable {
  std::vector<std::unique_ptr<CRoom>> slots;
  std::vector<std::string> names;
};

// Created on first use, so it does not depend on the order in which other globals are initialised.
RoomTable& Table() {
  static RoomTable table;
  return table;
}

// A lasting object, because RoomName returns a reference.
const std::string kUndefined = "<undefined>";

int32_t AppendRoom(std::unique_ptr<CRoom> room) {
  RoomTable& table = Table();
  // Taken before the push, so it is the new room's index: with three slots in the table the room
  // becomes 3, named __newroom3.
  const int32_t index = static_cast<int32_t>(table.slots.size());
  table.slots.push_back(std::move(room));
  table.names.push_back("__newroom" + std::to_string(index));
  SetResourceName(ResourceKind::kRoom, index, table.names.back());
  return index;
}

}  // namespace
}  // namespace room_class

// Frees every room in the table, so pointers from GetRoom are dead afterwards. CurrentRoom and
// RoomOrder are not changed.
void ClearRooms() {
  room_class::Table().slots.clear();
  room_class::Table().names.clear();
  ClearResourceNames(ResourceKind::kRoom);
}

void ResizeRooms(int32_t count) {
  // Resizing alone would keep the old rooms in the slots that remain.
  ClearRooms();
  if (count < 0) count = 0;
  room_class::Table().slots.resize(static_cast<size_t>(count));
  room_class::Table().names.resize(static_cast<size_t>(count));
}

// The table must already have been sized, as a slot is filled and never added. The record is read
// into a new room that enters the table only on success, so a failed read leaves the slot as it
// was.
bool ReadRoom(CStream& stream, int32_t index, const std::string& name) {
  if (index < 0 || index >= RoomCount()) return false;
  auto room = std::make_unique<CRoom>();
  if (!room->Load(stream)) return false;
  room_class::Table().slots[static_cast<size_t>(index)] = std::move(room);
  room_class::Table().names[static_cast<size_t>(index)] = name;
  SetResourceName(ResourceKind::kRoom, index, name);
  return true;
}

bool LoadRooms(CStream& stream) {
  ClearRooms();
  if (stream.ReadInteger() != room_class::kRoomChapterVersion) return false;
  const int32_t count = stream.ReadInteger();
  // Each slot takes at least its four-byte presence flag, even when it is empty.
  if (!room_class::CountFits(stream, count, 4)) return false;
  ResizeRooms(count);
  std::string name;
  for (int32_t i = 0; i < count; ++i) {
    // An absent room keeps its empty slot, so the rooms after it keep their indices.
    if (!stream.ReadBoolean()) continue;
    stream.ReadString(name);
    if (!ReadRoom(stream, i, name)) return false;
  }
  // Stored behind the rooms. New instances and tiles count on from these values, not from the ids
  // seen in the records.
  LastInstanceId = stream.ReadInteger();
  LastTileId = stream.ReadInteger();
  return true;
}

int32_t RoomCount() { return static_cast<int32_t>(room_class::Table().slots.size()); }

bool RoomExists(int32_t index) {
  return index >= 0 && index < RoomCount() &&
         room_class::Table().slots[static_cast<size_t>(index)] != nullptr;
}

CRoom* GetRoom(int32_t index) {
  return RoomExists(index) ? room_class::Table().slots[static_cast<size_t>(index)].get() : nullptr;
}

const std::string& RoomName(int32_t index) {
  return RoomExists(index) ? room_class::Table().names[static_cast<size_t>(index)]
                           : room_class::kUndefined;
}

int32_t FindRoom(std::string_view name) {
  // Empty slots are passed over, so searching for an empty name does not hit their blank entries.
  for (int32_t i = 0; i < RoomCount(); ++i)
    if (RoomExists(i) && room_class::Table().names[static_cast<size_t>(i)] == name) return i;
  return -1;
}

int32_t NewRoom() { return room_class::AppendRoom(std::make_unique<CRoom>()); }

// The copy is finished before the table grows, and it gets a generated name, not that of its
// source.
int32_t DuplicateRoom(int32_t index) {
  const CRoom* source = GetRoom(index);
  if (source == nullptr) return -1;
  auto copy = std::make_unique<CRoom>();
  copy->Assign(source);
  return room_class::AppendRoom(std::move(copy));
}

bool AssignRoom(int32_t dest, int32_t source) {
  const CRoom* from = GetRoom(source);
  if (from == nullptr || dest < 0 || dest >= RoomCount()) return false;
  if (dest == source) return true;
  std::unique_ptr<CRoom>& slot = room_class::Table().slots[static_cast<size_t>(dest)];
  // An empty destination slot is allowed and gets its room here. An existing room is overwritten
  // in place, so pointers to it stay valid while its former instances are freed.
  if (!slot) slot = std::make_unique<CRoom>();
  slot->Assign(from);
  return true;
}

// ---- The room order ----

int32_t FirstRoom() { return RoomOrder.empty() ? -1 : RoomOrder.front(); }

int32_t LastRoom() { return RoomOrder.empty() ? -1 : RoomOrder.back(); }

// Searches from the front: in the order 4, 7, 2 the room before 7 is 4, and 4 has none. A room
// listed twice is taken at its first place.
int32_t PreviousRoom(int32_t room) {
  const size_t n = RoomOrder.size();
  if (n < 2) return -1;
  size_t i = 0;
  while (i < n - 1 && RoomOrder[i] != room) ++i;
  // A room not in the order stops the scan on the last entry.
  return i == 0 ? -1 : RoomOrder[i - 1];
}

int32_t NextRoom(int32_t room) {
  const size_t n = RoomOrder.size();
  // Also keeps n - 1 from wrapping round to a huge index when the order is empty.
  if (n < 2) return -1;
  // Searches from the back, so a room listed twice is taken at its last place: in the order 4, 7,
  // 4, 2 the room after 4 is 2.
  size_t i = n - 1;
  while (i > 0 && RoomOrder[i] != room) --i;
  // A room not in the order stops the scan on the first entry.
  return i == n - 1 ? -1 : RoomOrder[i + 1];
}

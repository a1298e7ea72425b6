// The object and room resource built-ins.
#include "functions/Function_Resource_World.h"

#include <iterator>
#include <string>

#include "functions/Function_Resource_Assets.h"
#include "functions/Function_Resource_Support.h"
#include "runtime/Background_Class.h"
#include "runtime/Event_Class.h"
#include "runtime/Event_Main.h"
#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Tile_Class.h"
#include "script/Code_Error.h"

namespace function_resource_world {
namespace {

using resource_args::AtLeastHalf;
using resource_args::Color;
using resource_args::Flag;
using resource_args::Int;
using resource_args::Real;
using resource_args::SetText;
using resource_args::Text;

// --- Objects --------------------------------------------------------------------------

CObject* ObjectArg(const RValue* args) { return GetObjectResource(Int(args[0])); }

void F_ObjectExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, ObjectResourceExists(Int(args[0])));
}

void F_ObjectName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, ObjectResourceName(Int(args[0])));
}

template <int32_t (*Answer)(const CObject&)>
void F_ObjectQuestion(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const CObject* object = ObjectArg(args);
  result.SetReal(object != nullptr ? Answer(*object) : -1);
}

int32_t Sprite(const CObject& o) { return o.sprite; }
int32_t Solid(const CObject& o) { return o.solid ? 1 : 0; }
int32_t Visible(const CObject& o) { return o.visible ? 1 : 0; }
int32_t Depth(const CObject& o) { return o.depth; }
int32_t Persistent(const CObject& o) { return o.persistent ? 1 : 0; }
int32_t Mask(const CObject& o) { return o.mask; }
int32_t Parent(const CObject& o) { return o.parent; }

void F_ObjectIsAncestor(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const CObject* object = ObjectArg(args);
  if (object == nullptr) {
    result.SetReal(-1);
    return;
  }
  // Up the chain while the index reached exists; the index is compared
  // before it is looked up, so a chain ending in -1 (or in a deleted object)
  // still answers for that index. Bounded, so no chain can hang it.
  const int32_t other = Int(args[1]);
  const int32_t limit = ObjectResourceCount();
  int32_t index = object->parent;
  for (int32_t steps = 0; steps <= limit; ++steps) {
    if (index == other) {
      Flag(result, true);
      return;
    }
    const CObject* reached = GetObjectResource(index);
    if (reached == nullptr) break;
    index = reached->parent;
  }
  Flag(result, false);
}

// A setter of an object's field; nothing for a missing object. Instances
// take these when they are created.
template <void (*Set)(CObject&, const RValue&)>
void F_ObjectSet(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (CObject* object = ObjectArg(args)) Set(*object, args[1]);
}

void SetSprite(CObject& o, const RValue& v) { o.sprite = Int(v); }
void SetSolid(CObject& o, const RValue& v) { o.solid = AtLeastHalf(v); }
void SetVisible(CObject& o, const RValue& v) { o.visible = AtLeastHalf(v); }
void SetDepth(CObject& o, const RValue& v) { o.depth = Int(v); }
void SetPersistent(CObject& o, const RValue& v) { o.persistent = AtLeastHalf(v); }
void SetMask(CObject& o, const RValue& v) { o.mask = Int(v); }

void F_ObjectSetParent(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetObjectParent(Int(args[0]), Int(args[1]));
}

void F_ObjectAdd(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  const int32_t index = NewObjectResource();
  // Without events the new object changes no event list; the rooms' lists
  // get an entry for it, and no other list changes.
  resource_args::ForEachPlayedRoom([](CRoom& room) { room.AddObjectLists(); });
  result.SetReal(index);
}

// Whether the object is in no event list and no room's list: it has no events, nor an ancestor
// with any (so its children inherit nothing through it), and no instance is of it or of a
// descendant of it. Deleting such an object changes no list. The cost is that of the instances
// and their parent chains, not of the object table, which deleted objects never leave.
bool StandsAlone(int32_t index) {
  const CObject* object = GetObjectResource(index);
  if (object == nullptr) return false;
  for (int32_t type = 0; type < kEventTypeCount; ++type)
    if (object->HasEventTypeWithParents(type)) return false;
  const int32_t limit = ObjectResourceCount();
  bool listed = false;
  int32_t walked = -1;  // the object whose chain was walked last: instances come in runs
  resource_args::ForEachPlayedInstance([&](CInstance* instance) {
    if (listed || instance->object_index == walked) return;
    walked = instance->object_index;
    // One step per object at most, so a parent cycle ends too.
    int32_t at = walked;
    for (int32_t steps = 0; !listed && steps <= limit; ++steps) {
      const CObject* in_chain = GetObjectResource(at);
      if (in_chain == nullptr) break;
      listed = at == index;
      at = in_chain->parent;
    }
  });
  return !listed;
}

// An object whose event is running stays allocated until the event ends.
void F_ObjectDelete(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  // The many objects a game adds and deletes again cost no rebuilding of every list.
  const bool alone = StandsAlone(index);
  if (!DeleteObjectResource(index)) {
    ReportRuntimeError("Trying to delete non-existing object.", false);
    return;
  }
  if (!alone) ObjectResourcesChanged();
  Flag(result, true);
}

void F_ObjectEventClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ClearObjectEvent(Int(args[0]), Int(args[1]), Int(args[2]));
}

void F_ObjectEventAdd(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  AddObjectEventCode(Int(args[0]), Int(args[1]), Int(args[2]), Text(args[3]));
}

// --- Rooms ------------------------------------------------------------------------------

CRoom* RoomArg(const RValue* args) { return GetRoom(Int(args[0])); }

void F_RoomExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, RoomExists(Int(args[0])));
}

void F_RoomName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, RoomName(Int(args[0])));
}

// A change of a room definition; nothing for a missing room.
template <void (*Change)(CRoom&, const RValue*)>
void F_RoomChange(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (CRoom* room = RoomArg(args)) Change(*room, args);
}

void SetWidth(CRoom& r, const RValue* args) { r.room_width = Int(args[1]); }
void SetHeight(CRoom& r, const RValue* args) { r.room_height = Int(args[1]); }
void SetCaption(CRoom& r, const RValue* args) { r.room_caption = Text(args[1]); }
void SetRoomPersistent(CRoom& r, const RValue* args) { r.room_persistent = AtLeastHalf(args[1]); }
void SetCode(CRoom& r, const RValue* args) { r.creation_code = Text(args[1]); }
void SetBackgroundColor(CRoom& r, const RValue* args) {
  r.background_color = static_cast<int32_t>(Color(args[1]));
  r.background_showcolor = AtLeastHalf(args[2]);
}
void SetViewEnabled(CRoom& r, const RValue* args) { r.view_enabled = AtLeastHalf(args[1]); }
void ClearInstances(CRoom& r, const RValue*) { r.ClearInstances(); }
void ClearTiles(CRoom& r, const RValue*) { r.tiles.ClearTiles(); }

// (room, layer, visible, foreground, background, x, y, htiled, vtiled,
// hspeed, vspeed, alpha); the scales go back to 1, the blend stays.
void SetBackground(CRoom& r, const RValue* args) {
  CBack* layer = r.GetBack(Int(args[1]));
  if (layer == nullptr) return;
  layer->background_visible = AtLeastHalf(args[2]);
  layer->background_foreground = AtLeastHalf(args[3]);
  layer->background_index = Int(args[4]);
  layer->background_x = Real(args[5]);
  layer->background_y = Real(args[6]);
  layer->background_htiled = AtLeastHalf(args[7]);
  layer->background_vtiled = AtLeastHalf(args[8]);
  layer->background_hspeed = Real(args[9]);
  layer->background_vspeed = Real(args[10]);
  layer->background_alpha = Real(args[11]);
  layer->background_xscale = 1;
  layer->background_yscale = 1;
}

// (room, view, visible, xview, yview, wview, hview, xport, yport, wport,
// hport, hborder, vborder, hspeed, vspeed, object); the angle stays.
void SetView(CRoom& r, const RValue* args) {
  CView* view = r.GetView(Int(args[1]));
  if (view == nullptr) return;
  view->view_visible = AtLeastHalf(args[2]);
  view->view_xview = Int(args[3]);
  view->view_yview = Int(args[4]);
  view->view_wview = Int(args[5]);
  view->view_hview = Int(args[6]);
  view->view_xport = Int(args[7]);
  view->view_yport = Int(args[8]);
  view->view_wport = Int(args[9]);
  view->view_hport = Int(args[10]);
  view->view_hborder = Int(args[11]);
  view->view_vborder = Int(args[12]);
  view->view_hspeed = Int(args[13]);
  view->view_vspeed = Int(args[14]);
  view->view_object = Int(args[15]);
}

void F_RoomAdd(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(NewRoom());
}

void F_RoomDuplicate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  if (!RoomExists(index)) {
    ReportRuntimeError("Trying to duplicate non-existing room.", false);
    return;
  }
  result.SetReal(DuplicateRoom(index));
}

void F_RoomAssign(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (!AssignRoom(Int(args[0]), Int(args[1]))) ReportRuntimeError("Error assigning a room.", false);
}

// Any object index is taken; room entry leaves out instances of objects that
// do not exist then.
void F_RoomInstanceAdd(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  CRoom* room = RoomArg(args);
  if (room == nullptr) {
    result.SetReal(-1);
    return;
  }
  const CInstance* instance = room->AddInstance(Int(args[3]), Real(args[1]), Real(args[2]));
  result.SetReal(instance->id);
}

// Adds the tile (room, background, left, top, width, height, x, y, depth,
// then the optional xscale, yscale and alpha); the result is its position in
// the room's tile list, or `failure`.
void AddTile(const RValue* args, bool extended, double failure, RValue& result) {
  result.SetReal(failure);
  const int32_t background = Int(args[1]);
  if (!BackgroundExists(background)) {
    ReportRuntimeError("Background does not exist.", false);
    return;
  }
  RTile tile;
  tile.background = background;
  tile.left = Int(args[2]);
  tile.top = Int(args[3]);
  tile.width = Int(args[4]);
  tile.height = Int(args[5]);
  tile.x = Real(args[6]);
  tile.y = Real(args[7]);
  tile.depth = Real(args[8]);
  if (extended) {
    tile.xscale = Real(args[9]);
    tile.yscale = Real(args[10]);
    tile.alpha = Real(args[11]);
  }
  CRoom* room = RoomArg(args);
  if (room == nullptr) return;
  result.SetReal(room->tiles.AddTile(tile, LastTileId));
}

void F_RoomTileAdd(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  AddTile(args, false, -1, result);
}

void F_RoomTileAddExt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  AddTile(args, true, 0, result);
}

constexpr RFunctionRow kRows[] = {
    {"object_name", F_ObjectName, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectName, 1},
    {"object_get_sprite", F_ObjectQuestion<Sprite>, 1},
    {"object_get_solid", F_ObjectQuestion<Solid>, 1},
    {"object_get_visible", F_ObjectQuestion<Visible>, 1},
    {"object_get_depth", F_ObjectQuestion<Depth>, 1},
    {"object_get_persistent", F_ObjectQuestion<Persistent>, 1},
    {"object_get_mask", F_ObjectQuestion<Mask>, 1},
    {"object_get_parent", F_ObjectQuestion<Parent>, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSet<SetSprite>, 2},
    {"object_set_solid", F_ObjectSet<SetSolid>, 2},
    {"object_set_visible", F_ObjectSet<SetVisible>, 2},
    {"object_set_depth", F_ObjectSet<SetDepth>, 2},
    {"object_set_persistent", F_ObjectSet<SetPersistent>, 2},
    {"object_set_mask", F_ObjectSet<SetMask>, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
    {"room_name", F_RoomName, 1},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomName, 1},
    {"room_set_width", F_RoomChange<SetWidth>, 2},
    {"room_set_height", F_RoomChange<SetHeight>, 2},
    {"room_set_caption", F_RoomChange<SetCaption>, 2},
    {"room_set_persistent", F_RoomChange<SetRoomPersistent>, 2},
    {"room_set_code", F_RoomChange<SetCode>, 2},
    {"room_set_background_color", F_RoomChange<SetBackgroundColor>, 3},
    {"room_set_background", F_RoomChange<SetBackground>, 12},
    {"room_set_view", F_RoomChange<SetView>, 16},
    {"room_set_view_enabled", F_RoomChange<SetViewEnabled>, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomChange<ClearInstances>, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomChange<ClearTiles>, 1},
};
static_assert(std::size(kRows) == kObjectRoomFunctionCount);

}  // namespace
}  // namespace function_resource_world

std::span<const RFunctionRow> ObjectRoomFunctionRows() { return function_resource_world::kRows; }

void ObjectResourcesChanged() {
  BuildEventLists();
  resource_args::ForEachPlayedRoom([](CRoom& room) { room.RebuildObjectLists(); });
  resource_args::ForEachPlayedInstance(
      [](CInstance* instance) { instance->object = GetObjectResource(instance->object_index); });
}

bool SetObjectParent(int32_t object, int32_t parent) {
  CObject* resource = GetObjectResource(object);
  if (resource == nullptr || ParentMakesCycle(object, parent)) return false;
  resource->parent = parent;
  ObjectResourcesChanged();
  return true;
}

bool AddObjectEventCode(int32_t object, int32_t type, int32_t number, std::string_view code) {
  CObject* resource = GetObjectResource(object);
  if (resource == nullptr) return false;
  CEvent* event = resource->GetOrCreateEvent(type, number);
  if (event == nullptr || !AppendCodeAction(*event, code)) return false;
  // A new event takes part in dispatch at once.
  BuildEventLists();
  return true;
}

void ClearObjectEvent(int32_t object, int32_t type, int32_t number) {
  const CObject* resource = GetObjectResource(object);
  CEvent* event = resource != nullptr ? resource->GetEvent(type, number) : nullptr;
  if (event == nullptr) return;
  event->Clear();
  BuildEventLists();
}

// A room: size, speed, caption and colour, eight background layers, eight
// views, creation code, the active and deactivated instances with their
// per-object lists, and the tiles. The room table holds the definitions read
// from the game data; the game loop plays a separate copy. The walks at the
// end go over a room's lists while the code they run changes them.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/Instance_Class.h"
#include "runtime/Tile_Class.h"

class CStream;

inline constexpr int32_t kRoomLayerCount = 8;
inline constexpr int32_t kRoomViewCount = 8;

// Whether object is ancestor or one of its descendants in the object table.
// Parent chains are followed for a bounded number of steps, so a cycle cannot
// hang the game.
bool ObjectIsOrDescends(int32_t object, int32_t ancestor);

// One background layer.
struct CBack {
  bool background_visible = false;
  bool background_foreground = false;
  int32_t background_index = -1;
  double background_x = 0;
  double background_y = 0;
  bool background_htiled = true;
  bool background_vtiled = true;
  double background_hspeed = 0;
  double background_vspeed = 0;
  double background_xscale = 1;
  double background_yscale = 1;
  int32_t background_blend = 0xFFFFFF;
  double background_alpha = 1;
};

// One view.
struct CView {
  bool view_visible = false;
  int32_t view_xview = 0;
  int32_t view_yview = 0;
  int32_t view_wview = 640;
  int32_t view_hview = 480;
  int32_t view_xport = 0;
  int32_t view_yport = 0;
  int32_t view_wport = 640;
  int32_t view_hport = 480;
  double view_angle = 0;
  int32_t view_hborder = 32;
  int32_t view_vborder = 32;
  int32_t view_hspeed = -1;
  int32_t view_vspeed = -1;
  // An object index, or an instance id when above 99999; -1 none.
  int32_t view_object = -1;
};

class CRoom {
 public:
  static constexpr int32_t kDefinitionVersion = 541;
  static constexpr int32_t kStateVersion = 540;

  CRoom() { Reset(); }
  virtual ~CRoom() = default;
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Every field back to its default; frees all instances and tiles.
  void Reset();
  // Reset, then a deep copy of source (instances keep their ids); a null
  // source leaves the room reset.
  void Assign(const CRoom* source);

  // Layer or view 0..7, null otherwise.
  CBack* GetBack(int32_t index);
  CView* GetView(int32_t index);

  // Active and deactivated instances, nil out of range.
  int32_t InstanceCount() const { return static_cast<int32_t>(instances_.size()); }
  CInstance* GetInstance(int32_t i) const {
    return i >= 0 && i < InstanceCount() ? instances_[static_cast<size_t>(i)].get() : nullptr;
  }
  int32_t DeactivatedCount() const { return static_cast<int32_t>(deactivated_.size()); }
  CInstance* GetDeactivatedInstance(int32_t i) const {
    return i >= 0 && i < DeactivatedCount() ? deactivated_[static_cast<size_t>(i)].get() : nullptr;
  }
  // Active instances whose object index is exactly object (0 / null for a
  // bad index).
  int32_t OwnInstanceCount(int32_t object) const;
  CInstance* OwnInstance(int32_t object, int32_t n) const;
  // Changes whenever any list changes: the active list, an object or a
  // family list. Versions are drawn from one counter for all rooms, so no two
  // states of any rooms share one.
  uint64_t ListVersion() const { return list_version_; }
  // Change whenever the lists change other than by appending an instance:
  // the object and family lists when they are rebuilt, the active list when
  // it is also reordered.
  uint64_t ObjectListsLayout() const { return object_lists_layout_; }
  uint64_t ActiveListLayout() const { return active_list_layout_; }
  // Active instances of object and its descendants, in list order.
  int32_t ObjectInstanceCount(int32_t object) const;
  CInstance* ObjectInstance(int32_t object, int32_t n) const;

  // Creates an instance with the next id from the room table's counter,
  // appends it and enters it into the per-object lists. No event is run.
  CInstance* AddInstance(int32_t object, double px, double py);
  // Appends an instance that already has its id (room definitions, tests).
  CInstance* AddInstanceWithId(int32_t instance_id, int32_t object, double px, double py);
  // Frees every active instance (the deactivated list is untouched).
  void ClearInstances();
  // Descending depth, stable for equal depths; nothing when already sorted.
  void SortInstancesByDepth();
  // Frees the instances marked deleted (after the step, never while code
  // runs) and rebuilds the lists when any was freed.
  void FreeDeleted();
  // Moves instances between the active and deactivated lists by their flags.
  void ApplyDeactivation();
  void ScrollBackgrounds();
  // Rebuilds the object and family lists from the active list; the object
  // table calls it when objects or parents change.
  void RebuildObjectLists();
  // Gives the objects added to the table since the lists were made their (empty) lists: a new
  // object has no instances and no children yet.
  void AddObjectLists();

  // The room definition record of the game data; false on a wrong version.
  bool Load(CStream& stream);
  // The saved-room record of save files.
  void SaveState(CStream& stream) const;
  bool LoadState(CStream& stream);

  std::string room_caption;
  int32_t room_speed = 30;
  int32_t room_width = 640;
  int32_t room_height = 480;
  bool room_persistent = false;
  int32_t background_color = 0xC0C0C0;
  bool background_showcolor = true;
  std::array<CBack, kRoomLayerCount> backgrounds;
  bool view_enabled = false;
  std::array<CView, kRoomViewCount> views;
  std::string creation_code;
  CTileList tiles;

 private:
  // Reset, then the record's version and the fields both room records start
  // with (caption through creation code); false on another version.
  bool ReadHeader(CStream& stream, int32_t version);
  // The view flag and the views; the saved-room record gives each view its
  // angle after the port, the definition has none (0). False for a bad count.
  bool ReadViews(CStream& stream, bool with_angle);
  // Appends instance to its object list and to the family lists of its
  // object and every ancestor.
  void EnterObjectLists(CInstance* instance);

  std::vector<std::unique_ptr<CInstance>> instances_;
  std::vector<std::unique_ptr<CInstance>> deactivated_;
  // Per object index: its own instances, and those of it and its
  // descendants, both in active-list order.
  std::vector<std::vector<CInstance*>> object_lists_;
  uint64_t list_version_ = 0;
  uint64_t object_lists_layout_ = 0;
  uint64_t active_list_layout_ = 0;
  std::vector<std::vector<CInstance*>> family_lists_;
};

// ---- The room table ----

void ClearRooms();
// The room chapter.
bool LoadRooms(CStream& stream);
// The chapter reader's hooks: count empty slots, and the definition record
// of slot index under that name.
void ResizeRooms(int32_t count);
bool ReadRoom(CStream& stream, int32_t index, const std::string& name);
int32_t RoomCount();
bool RoomExists(int32_t index);
CRoom* GetRoom(int32_t index);
// "<undefined>" when out of range or empty.
const std::string& RoomName(int32_t index);
// First existing room with exactly that name, -1 if none.
int32_t FindRoom(std::string_view name);
int32_t NewRoom();
int32_t DuplicateRoom(int32_t index);
bool AssignRoom(int32_t dest, int32_t source);
// The id counters are LastInstanceId and LastTileId of the game data,
// advanced by AddInstance and by adding tiles.

// The room order (RoomOrder of the game data, whose chapter fails on an entry
// that names no room).
int32_t FirstRoom();
int32_t LastRoom();
int32_t PreviousRoom(int32_t room);
int32_t NextRoom(int32_t room);

// The room being played, or null before the first room is entered.
extern CRoom* CurrentRoom;

// ---- Walking a room's lists ----
//
// Code run for one instance may create, destroy, deactivate or reorder
// instances, which changes the lists under a walk. The walks below therefore
// fetch every entry afresh by its index and re-read the list's live count at
// every turn, so a shortened list ends the walk instead of being read past its
// end. A visit gives void, or a bool that stops the walk when false; a walk
// gives false when a visit stopped it.

// The lists a walk can go over.
struct RoomInstances {  // the active list
  const CRoom& room;
  int32_t Count() const { return room.InstanceCount(); }
  CInstance* At(int32_t i) const { return room.GetInstance(i); }
};
struct DeactivatedInstances {
  const CRoom& room;
  int32_t Count() const { return room.DeactivatedCount(); }
  CInstance* At(int32_t i) const { return room.GetDeactivatedInstance(i); }
};
struct ObjectInstances {  // object and its descendants
  const CRoom& room;
  int32_t object;
  int32_t Count() const { return room.ObjectInstanceCount(object); }
  CInstance* At(int32_t i) const { return room.ObjectInstance(object, i); }
};
struct OwnInstances {  // exactly that object
  const CRoom& room;
  int32_t object;
  int32_t Count() const { return room.OwnInstanceCount(object); }
  CInstance* At(int32_t i) const { return room.OwnInstance(object, i); }
};
// The active list of whichever room is current at each turn; empty once no
// room is.
struct CurrentRoomInstances {
  int32_t Count() const { return CurrentRoom != nullptr ? CurrentRoom->InstanceCount() : 0; }
  CInstance* At(int32_t i) const { return CurrentRoom->GetInstance(i); }
};

namespace room_walk {

template <typename Visit>
bool GoOn(Visit& visit, CInstance* instance) {
  if constexpr (std::is_void_v<std::invoke_result_t<Visit&, CInstance*>>) {
    visit(instance);
    return true;
  } else {
    return static_cast<bool>(visit(instance));
  }
}

// Entries below limit, and below the live count at each turn.
template <bool kSkipDeleted, typename List, typename Visit>
bool Walk(const List& list, int32_t limit, Visit& visit) {
  for (int32_t i = 0; i < limit && i < list.Count(); ++i) {
    CInstance* instance = list.At(i);
    if (instance == nullptr || (kSkipDeleted && instance->deleted)) continue;
    if (!GoOn(visit, instance)) return false;
  }
  return true;
}

}  // namespace room_walk

// Every live (not deleted) instance of the list, in list order, those added
// during the walk included.
template <typename List, typename Visit>
bool ForEachLiveInstance(const List& list, Visit&& visit) {
  return room_walk::Walk<true>(list, std::numeric_limits<int32_t>::max(), visit);
}

// The live instances among the list's first limit entries: those added behind
// them during the walk are not visited.
template <typename List, typename Visit>
bool ForEachLiveInstanceBelow(const List& list, int32_t limit, Visit&& visit) {
  return room_walk::Walk<true>(list, limit, visit);
}

// The live instances among the entries the list has when the walk starts.
template <typename List, typename Visit>
bool ForEachLiveInstanceAtStart(const List& list, Visit&& visit) {
  return room_walk::Walk<true>(list, list.Count(), visit);
}

// Every instance of the list, deleted ones too, those added during the walk
// included.
template <typename List, typename Visit>
bool ForEachInstance(const List& list, Visit&& visit) {
  return room_walk::Walk<false>(list, std::numeric_limits<int32_t>::max(), visit);
}

// The first live instance of the list for which test gives true, or null.
template <typename List, typename Test>
CInstance* FindLiveInstance(const List& list, Test&& test) {
  CInstance* found = nullptr;
  ForEachLiveInstance(list, [&](CInstance* instance) {
    if (!test(instance)) return true;
    found = instance;
    return false;
  });
  return found;
}

// The first live instance of the list, or null.
template <typename List>
CInstance* FirstLiveInstance(const List& list) {
  return FindLiveInstance(list, [](const CInstance*) { return true; });
}

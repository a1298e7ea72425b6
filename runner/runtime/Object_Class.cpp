// Objects: records, the event search up the parent chain, preparation and
// the object table.
#include "runtime/Object_Class.h"

#include <string>
#include <vector>

#include "base/Support_Stream.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"

namespace {

// Keeps the game's objects in one table indexed by object number and answers which event an object
// responds to, its own or an inherited one. Slots and names run in parallel, and a null slot marks
// an index with no object. Parents are stored as indexes, so each walk up a chain looks the next
// object up again and stops at a missing one. The walks are also bounded by the table size, so a
// loop of parents cannot hang them. Loading fills the table first; compiling then visits the
// objects in index order.
struct ObjectTable {
  std::vector<std::unique_ptr<CObject>> slots;
  std::vector<std::string> names;
};

ObjectTable& Table() {
  static ObjectTable table;
  return table;
}

const std::string kUndefined = "<undefined>";

// Finds the index by comparing addresses, since an object does not store its own number; -1 means
// it is not in the table.
int32_t IndexOf(const CObject* object) {
  const auto& slots = Table().slots;
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].get() == object) return static_cast<int32_t>(i);
  return -1;
}

// Walks from object index up its parents (at most one step per object) and
// gives the first one whose own event (type, number) has actions.
CEvent* FindInChain(int32_t index, int32_t type, int32_t number, int32_t* owner) {
  const int32_t limit = ObjectResourceCount();
  for (int32_t steps = 0; steps <= limit && ObjectResourceExists(index); ++steps) {
    const CObject* object = Table().slots[size_t(index)].get();
    if (CEvent* event = object->GetEvent(type, number)) {
      if (owner) *owner = index;
      return event;
    }
    index = object->parent;
  }
  return nullptr;
}

}  // namespace

void CObject::Clear() {
  sprite = -1;
  solid = false;
  visible = true;
  depth = 0;
  persistent = false;
  parent = -1;
  mask = -1;
  for (auto& type : events_) type.clear();
}

// Returning false can leave this object partly filled, so callers should load into a fresh one, as
// ReadObjectResource does.
bool CObject::LoadFromStream(CStream& stream) {
  Clear();
  const int32_t version = stream.ReadInteger();
  if (version != kRecordVersion400 && version != kRecordVersion430) return false;
  sprite = stream.ReadInteger();
  solid = stream.ReadBoolean();
  visible = stream.ReadBoolean();
  depth = stream.ReadInteger();
  persistent = stream.ReadBoolean();
  parent = stream.ReadInteger();
  mask = stream.ReadInteger();
  // The older record has no type count and always holds types 0 to 8; the newer one stores its
  // highest type, and a negative value there means no events at all.
  const int32_t last_type = version == kRecordVersion400 ? 8 : stream.ReadInteger();
  for (int32_t type = 0; type <= last_type; ++type) {
    if (type >= kEventTypeCount) return false;
    // Each type is a list of event numbers, each followed by its event, closed by a negative
    // number.
    for (int32_t number = stream.ReadInteger(); number >= 0; number = stream.ReadInteger()) {
      CEvent* event = GetOrCreateEvent(type, number);
      if (event == nullptr || !event->LoadFromStream(stream)) return false;
    }
  }
  return true;
}

CEvent* CObject::GetOrCreateEvent(int32_t type, int32_t number) {
  if (type < 0 || type >= kEventTypeCount || number < 0 || number > kMaxEventNumber) return nullptr;
  // The map's operator[] adds an empty slot for a new number, which is filled right below.
  auto& slot = events_[size_t(type)][number];
  if (!slot) slot.reset(new CEvent());
  return slot.get();
}

CEvent* CObject::GetEvent(int32_t type, int32_t number) const {
  if (type < 0 || type >= kEventTypeCount) return nullptr;
  const auto& events = events_[size_t(type)];
  const auto it = events.find(number);
  // An event without actions counts as absent, so the search goes on to the parent instead of
  // stopping at an empty override.
  if (it == events.end() || !it->second || it->second->Empty()) return nullptr;
  return it->second.get();
}

bool CObject::HasEventType(int32_t type) const {
  if (type < 0 || type >= kEventTypeCount) return false;
  for (const auto& [number, event] : events_[size_t(type)])
    if (event && !event->Empty()) return true;
  return false;
}

bool CObject::HasEventTypeWithParents(int32_t type) const {
  if (HasEventType(type)) return true;
  const int32_t limit = ObjectResourceCount();
  int32_t index = parent;
  for (int32_t steps = 0; steps < limit && ObjectResourceExists(index); ++steps) {
    const CObject* object = GetObjectResource(index);
    if (object->HasEventType(type)) return true;
    index = object->parent;
  }
  return false;
}

// An object in the table is searched by index, so that collision events also get the fallback to
// the other object's ancestors.
CEvent* CObject::FindEvent(int32_t type, int32_t number) const {
  const int32_t index = IndexOf(this);
  if (index >= 0) return FindObjectEvent(index, type, number);
  // An object outside the table: its own event, then its parents'.
  if (CEvent* event = GetEvent(type, number)) return event;
  return FindInChain(parent, type, number, nullptr);
}

// The object itself does not count as its own ancestor, and an index whose slot is empty is never
// matched.
bool CObject::HasAncestor(int32_t index) const {
  const int32_t limit = ObjectResourceCount();
  int32_t current = parent;
  for (int32_t steps = 0; steps < limit && ObjectResourceExists(current); ++steps) {
    if (current == index) return true;
    current = GetObjectResource(current)->parent;
  }
  return false;
}

bool CObject::Compile() {
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    for (auto& [number, event] : events_[size_t(type)]) {
      // Set before the event compiles, so the context names the event in hand; after a failure it
      // still names the one that failed.
      ActionContext.event_type = type;
      ActionContext.event_number = number;
      if (event && !event->Compile()) return false;
    }
  }
  return true;
}

// For a collision, number is the other object's index. With object 5 (parent 2) meeting object 7
// (parent 3), the order tried is 5 with 7, 2 with 7, 5 with 3, 2 with 3. An inherited event for
// the exact object therefore wins over an own event for its parent.
CEvent* FindObjectEvent(int32_t index, int32_t type, int32_t number, int32_t* owner) {
  if (owner) *owner = -1;
  if (CEvent* event = FindInChain(index, type, number, owner)) return event;
  if (type != kCollisionEvent || !ObjectResourceExists(number)) return nullptr;
  const int32_t limit = ObjectResourceCount();
  int32_t ancestor = GetObjectResource(number)->parent;
  for (int32_t steps = 0; steps < limit && ObjectResourceExists(ancestor); ++steps) {
    if (CEvent* event = FindInChain(index, type, ancestor, owner)) return event;
    ancestor = GetObjectResource(ancestor)->parent;
  }
  return nullptr;
}

// --- The object table ---------------------------------------------------------

void ClearObjectResources() {
  Table().slots.clear();
  Table().names.clear();
  ClearResourceNames(ResourceKind::kObject);
}

// Drops all present objects and names, even when growing; a negative count gives an empty table.
void ResizeObjectResources(int32_t count) {
  ClearObjectResources();
  if (count < 0) count = 0;
  Table().slots.resize(size_t(count));
  Table().names.resize(size_t(count));
}

bool ReadObjectResource(CStream& stream, int32_t index, const std::string& name) {
  if (index < 0 || index >= ObjectResourceCount()) return false;
  // Built aside and moved in only after a full read, so a failed record leaves the slot and its
  // name as they were.
  auto object = std::make_unique<CObject>();
  if (!object->LoadFromStream(stream)) return false;
  Table().slots[size_t(index)] = std::move(object);
  Table().names[size_t(index)] = name;
  SetResourceName(ResourceKind::kObject, index, name);
  return true;
}

bool LoadObjectResources(CStream& stream) {
  ClearObjectResources();
  if (stream.ReadInteger() != 400) return false;
  const int32_t count = stream.ReadInteger();
  // Asks for four bytes per slot before the table is sized by a count read from the stream; the
  // product is 64-bit because a count such as 600000000 would overflow 32 bits.
  if (count > 0) stream.Require(int64_t(count) * 4);
  ResizeObjectResources(count);
  for (int32_t i = 0; i < count; ++i) {
    // A false flag stands for an unused index: nothing more is read for it, and the slot stays
    // null so later objects keep their numbers.
    if (!stream.ReadBoolean()) continue;
    const std::string name = stream.ReadString();
    if (!ReadObjectResource(stream, i, name)) return false;
  }
  return true;
}

bool CompileObjectResources() {
  for (int32_t i = 0; i < ObjectResourceCount(); ++i) {
    CObject* object = GetObjectResource(i);
    if (!object) continue;
    ActionContext.object_index = i;
    if (!object->Compile()) return false;
  }
  return true;
}

int32_t ObjectResourceCount() { return static_cast<int32_t>(Table().slots.size()); }

bool ObjectResourceExists(int32_t index) {
  return index >= 0 && index < ObjectResourceCount() && Table().slots[size_t(index)] != nullptr;
}

CObject* GetObjectResource(int32_t index) {
  return ObjectResourceExists(index) ? Table().slots[size_t(index)].get() : nullptr;
}

// Returns a reference, so the fallback has to be a lasting string; a table name's reference should
// not be held across changes to the table.
const std::string& ObjectResourceName(int32_t index) {
  return ObjectResourceExists(index) ? Table().names[size_t(index)] : kUndefined;
}

// The lowest index wins when names repeat; the existence check keeps an empty name from matching
// deleted slots.
int32_t FindObjectResource(std::string_view name) {
  for (int32_t i = 0; i < ObjectResourceCount(); ++i)
    if (ObjectResourceExists(i) && Table().names[size_t(i)] == name) return i;
  return -1;
}

// Always appends and never reuses a deleted slot: with three slots the new object gets index 3 and
// the name "__newobject3".
int32_t NewObjectResource() {
  const int32_t index = ObjectResourceCount();
  Table().slots.push_back(std::make_unique<CObject>());
  Table().names.push_back("__newobject" + std::to_string(index));
  SetResourceName(ResourceKind::kObject, index, Table().names.back());
  return index;
}

// The slot is emptied but not removed, so other indexes stay valid; children keep the parent
// number, and their chains end there. Pointers to the object become invalid.
bool DeleteObjectResource(int32_t index) {
  if (!ObjectResourceExists(index)) return false;
  Table().slots[size_t(index)].reset();
  Table().names[size_t(index)].clear();
  EraseResourceName(ResourceKind::kObject, index);
  return true;
}

// To be asked before the parent is set, as nothing is changed here. An object as its own parent
// gives true, a missing parent false.
bool ParentMakesCycle(int32_t index, int32_t parent) {
  // The chain from the new parent upwards, bounded by the object count: it
  // comes back to index exactly when the parent descends from it.
  const int32_t limit = ObjectResourceCount();
  for (int32_t steps = 0; steps <= limit && ObjectResourceExists(parent); ++steps) {
    if (parent == index) return true;
    parent = GetObjectResource(parent)->parent;
  }
  return false;
}

// Gives only the direct parent, from which an inherited event's search can start; it does not
// check that an event exists there.
int32_t InheritedEventParent(int32_t context_object, int32_t context_type) {
  if (context_type < 0 || context_type >= kEventTypeCount) return -1;
  const CObject* object = GetObjectResource(context_object);
  if (!object || !ObjectResourceExists(object->parent)) return -1;
  return object->parent;
}

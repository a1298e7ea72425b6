// The room's instance lists.
#include "runtime/Room_Class.h"

#include <algorithm>

CRoom* CurrentRoom = nullptr;

namespace {

ObjectParentLookup parent_lookup = nullptr;
// More parent steps than any object table holds means a cycle.
constexpr int kMaxParentSteps = 100000;

}  // namespace

void SetObjectParentLookup(ObjectParentLookup lookup) {
  parent_lookup = lookup;
  if (CurrentRoom != nullptr) CurrentRoom->InvalidateFamilies();
}

bool ObjectIsOrDescends(int32_t object, int32_t ancestor) {
  for (int step = 0; object >= 0 && step < kMaxParentSteps; ++step) {
    if (object == ancestor) return true;
    if (parent_lookup == nullptr) return false;
    object = parent_lookup(object);
  }
  return false;
}

const std::vector<CInstance*>& CRoom::Family(int32_t object) {
  static const std::vector<CInstance*> kNone;
  if (object < 0) return kNone;
  const size_t slot = static_cast<size_t>(object);
  if (slot >= families_.size()) {
    // Object indices come from scripts: only objects with instances get a
    // cache slot, so a huge index costs nothing.
    bool any = false;
    for (const auto& instance : instances_) {
      if (ObjectIsOrDescends(instance->object_index, object)) {
        any = true;
        break;
      }
    }
    if (!any) return kNone;
    families_.resize(slot + 1);
  }
  std::unique_ptr<std::vector<CInstance*>>& family = families_[slot];
  if (!family) {
    family = std::make_unique<std::vector<CInstance*>>();
    for (const auto& instance : instances_) {
      if (ObjectIsOrDescends(instance->object_index, object)) family->push_back(instance.get());
    }
  }
  return *family;
}

int32_t CRoom::ObjectInstanceCount(int32_t object) {
  return static_cast<int32_t>(Family(object).size());
}

CInstance* CRoom::ObjectInstance(int32_t object, int32_t n) {
  const std::vector<CInstance*>& family = Family(object);
  return n >= 0 && n < static_cast<int32_t>(family.size()) ? family[static_cast<size_t>(n)]
                                                           : nullptr;
}

CInstance* CRoom::AddInstance(std::unique_ptr<CInstance> instance) {
  instances_.push_back(std::move(instance));
  families_.clear();
  return instances_.back().get();
}

void CRoom::RemoveDeletedInstances() {
  auto gone = std::remove_if(instances_.begin(), instances_.end(),
                             [](const std::unique_ptr<CInstance>& i) { return i->deleted; });
  if (gone == instances_.end()) return;
  instances_.erase(gone, instances_.end());
  families_.clear();
}

void CRoom::ClearInstances() {
  instances_.clear();
  families_.clear();
}

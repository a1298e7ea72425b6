// The lights of a drawing device.
#include "platform/Platform_Lights.h"

namespace platform {

// Keeps lights in a sparse table where setting a light and switching it on are separate steps,
// with a running count that moves in Enable, so the limit is checked without a scan.
Light DefaultLight() {
  Light l;
  l.type = 3;
  l.diffuse[3] = 0;
  l.direction[0] = 0, l.direction[1] = 0, l.direction[2] = 1;
  return l;
}

bool LightTable::IsEnabled(uint32_t index) const {
  const auto it = entries_.find(index);
  return it != entries_.end() && it->second.enabled;
}

// Keeps the on/off state; a new number starts off.
void LightTable::Set(uint32_t index, const Light& light) { entries_[index].light = light; }

bool LightTable::EnableChanges(uint32_t index, bool on) const {
  if (IsEnabled(index) == on) return false;
  return !on || enabled_ < kMaxEnabledLights;
}

void LightTable::Enable(uint32_t index, bool on) {
  if (!EnableChanges(index, on)) return;
  auto it = entries_.find(index);
  if (it == entries_.end()) it = entries_.emplace(index, Entry{DefaultLight(), false}).first;
  it->second.enabled = on;
  enabled_ += on ? 1 : -1;
}

std::vector<const Light*> LightTable::EnabledLights() const {
  // These pointers lead into the table, so a later Set shows through them.
  std::vector<const Light*> out;
  for (const auto& [index, entry] : entries_)
    if (entry.enabled) out.push_back(&entry.light);
  return out;
}

}  // namespace platform

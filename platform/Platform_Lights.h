// The lights of a drawing device, kept by the caller's numbers: any number may
// be set, at most kMaxEnabledLights are on at a time, and a number enabled
// before it was ever set gets DefaultLight.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace platform {

// A light in world space. Point lights reach as far as their range and fade by
// 1 / (attenuation0 + attenuation1 d + attenuation2 d^2) at distance d.
struct Light {
  int32_t type = 1;  // 1 point, 3 directional
  float diffuse[4] = {1, 1, 1, 1};
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 1};
  float range = 0;
  float attenuation0 = 1, attenuation1 = 0, attenuation2 = 0;
};

constexpr int kMaxEnabledLights = 8;

// White, directional, shining along +z.
Light DefaultLight();

class LightTable {
 public:
  struct Entry {
    Light light;
    bool enabled = false;
  };

  bool IsEnabled(uint32_t index) const;
  void Set(uint32_t index, const Light& light);
  // Whether Enable(index, on) changes anything: not for a light already so, for
  // turning off a number never set, nor for turning on one more than the most.
  bool EnableChanges(uint32_t index, bool on) const;
  void Enable(uint32_t index, bool on);
  // The lights that are on, in number order.
  std::vector<const Light*> EnabledLights() const;
  int EnabledCount() const { return enabled_; }
  const std::map<uint32_t, Entry>& Entries() const { return entries_; }

 private:
  std::map<uint32_t, Entry> entries_;
  int enabled_ = 0;
};

}  // namespace platform

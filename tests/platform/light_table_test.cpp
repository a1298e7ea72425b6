// The lights a drawing device keeps by number: which are on, in what order,
// and what a number never set shines with.
#include "platform/Platform_Lights.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::Light;
using platform::LightTable;

Light PointAt(float z) {
  Light l;
  l.position[2] = z;
  return l;
}

// The z position of each enabled light, in the order the table gives them.
std::vector<float> EnabledZ(const LightTable& table) {
  std::vector<float> out;
  for (const Light* l : table.EnabledLights()) out.push_back(l->position[2]);
  return out;
}

TEST(LightTable, EnabledLightsComeInNumberOrderAndStopAtEight) {
  LightTable table;
  for (uint32_t n : {40u, 3u, 17u, 0u, 9u, 25u, 1u, 12u, 30u}) table.Set(n, PointAt(float(n)));
  for (uint32_t n : {40u, 3u, 17u, 0u, 9u, 25u, 1u, 12u}) {
    EXPECT_TRUE(table.EnableChanges(n, true)) << n;
    table.Enable(n, true);
  }
  EXPECT_FALSE(table.EnableChanges(30, true));  // a ninth does nothing
  table.Enable(30, true);
  EXPECT_FALSE(table.IsEnabled(30));
  EXPECT_EQ(table.EnabledCount(), 8);
  EXPECT_EQ(EnabledZ(table), (std::vector<float>{0, 1, 3, 9, 12, 17, 25, 40}));
  // One off makes room again.
  table.Enable(17, false);
  table.Enable(30, true);
  EXPECT_EQ(EnabledZ(table), (std::vector<float>{0, 1, 3, 9, 12, 25, 30, 40}));
}

TEST(LightTable, WhatEnablingChanges) {
  struct Case {
    const char* name;
    bool set, enabled, on, changes;
  };
  const Case cases[] = {
      {"never set, on", false, false, true, true},
      {"never set, off", false, false, false, false},
      {"set, on", true, false, true, true},
      {"set and on, on again", true, true, true, false},
      {"set and on, off", true, true, false, true},
  };
  for (const Case& c : cases) {
    LightTable table;
    if (c.set) table.Set(5, PointAt(2));
    if (c.enabled) table.Enable(5, true);
    EXPECT_EQ(table.EnableChanges(5, c.on), c.changes) << c.name;
    table.Enable(5, c.on);
    EXPECT_EQ(table.IsEnabled(5), c.on) << c.name;
    EXPECT_EQ(table.EnabledCount(), c.on ? 1 : 0) << c.name;
    // Turning off a number never set leaves no entry behind.
    EXPECT_EQ(table.Entries().size(), c.set || c.on ? 1u : 0u) << c.name;
  }
}

TEST(LightTable, ANumberNeverSetShinesWhiteAlongZ) {
  LightTable table;
  table.Enable(7, true);
  ASSERT_EQ(table.EnabledLights().size(), 1u);
  const Light& l = *table.EnabledLights()[0];
  EXPECT_EQ(l.type, 3);
  EXPECT_EQ(l.diffuse[0], 1);
  EXPECT_EQ(l.diffuse[1], 1);
  EXPECT_EQ(l.diffuse[2], 1);
  EXPECT_EQ(l.direction[0], 0);
  EXPECT_EQ(l.direction[1], 0);
  EXPECT_EQ(l.direction[2], 1);
  // Setting it later replaces the default, and it stays on.
  table.Set(7, PointAt(4));
  EXPECT_EQ(EnabledZ(table), std::vector<float>{4});
}

}  // namespace

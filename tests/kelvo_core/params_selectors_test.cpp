// Selector-driven settings: load values, stores, truncation and the unusual rules.
#include <gtest/gtest.h>

#include <cmath>

#include "exports_library_support.h"
#include "kelvo_core/Core_Params.h"

namespace {

// Selector numbers pick the settings here, and the tests check what each one holds at load, what a
// store keeps of its value, and what happens for numbers that have no value. All but the last test
// go through a CoreLibrary's exports, mostly by a set followed by a get. The last works on a
// kelvo::Params directly and inspects its fields. The setters' return value cannot prove a store,
// since unknown selectors also return 1, so the read-back carries the check.
TEST(ParamsSelectors, LoadValues) {
  CoreLibrary lib;
  struct Load {
    int selector;
    // Held as a double because selector 144 loads as 4294967295, which a 32-bit signed int cannot
    // hold.
    double value;
  };
  const Load loads[] = {
      {32, 0},  {33, 0},  {34, 45},   {35, 1},    {36, 1024}, {37, 0},     {38, 40},
      {42, 32}, {43, 32}, {44, 0},    {46, 0},    {48, 1},    {49, 1},     {52, 1},
      {53, 0},  {74, 0},  {125, 126}, {131, 0},   {134, 142}, {143, 1},    {144, 4294967295.0},
      {186, 0}, {187, 0}, {192, 0},   {201, 202}, {206, 207}, {209, 1024}, {211, 1},
      {218, 1}, {219, 0}, {323, 0},   {326, 0},   {346, -1},  {16, 0},     {19, 0}};
  for (const Load& l : loads)
    EXPECT_EQ(lib.D("kelvo_core_get_double", l.selector), l.value) << l.selector;
}

TEST(ParamsSelectors, EveryPhysicsSwitchStoresTruncated) {
  CoreLibrary lib;
  const int ints[] = {192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 204,
                      205, 206, 210, 212, 213, 214, 215, 216, 217, 219};
  for (int s : ints) {
    // The setter returns the value 1 for success, not the stored number. Truncation goes toward
    // zero: 1.9 reads back as 1, and -2.5 as -2 where rounding down would give -3.
    EXPECT_EQ(lib.D("kelvo_core_set_double", s, 1.9), 1.0);
    EXPECT_EQ(lib.D("kelvo_core_get_double", s), 1.0) << s;
    lib.D("kelvo_core_set_double", s, -2.5);
    EXPECT_EQ(lib.D("kelvo_core_get_double", s), -2.0) << s;
  }
  // These three keep their fraction, so they must not join the truncating list above.
  for (int s : {209, 211, 218}) {
    lib.D("kelvo_core_set_double", s, 2.5);
    EXPECT_EQ(lib.D("kelvo_core_get_double", s), 2.5) << s;
  }
  EXPECT_TRUE(lib.Call<bool>("kelvo_core_set_double_di", 213, 7.0));
  EXPECT_EQ(lib.Call<double>("kelvo_core_get_double_di", 213), 7.0);
}

TEST(ParamsSelectors, SpecialRules) {
  CoreLibrary lib;
  // Storing 3 first matters: the load value is 1, so a reading of 3 shows that the later zero was
  // ignored rather than replaced by the default.
  lib.D("kelvo_core_set_double", 218, 3);
  lib.D("kelvo_core_set_double", 218, 0);  // the inertion factor never becomes zero
  EXPECT_EQ(lib.D("kelvo_core_get_double", 218), 3.0);
  lib.D("kelvo_core_set_double", 53, 2);  // stored even without a capability change
  EXPECT_EQ(lib.D("kelvo_core_get_double", 53), 2.0);
  lib.D("kelvo_core_set_double", 124, 131);
  lib.D("kelvo_core_set_double", 125, 127.8);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 125), 127.0);
  // One call on 47 fills selectors 49 to 52 in argument order; 1.7 reads back as 1.
  lib.D("kelvo_core_set_4double", 47, 1, 0, 1.7, 0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 49), 1.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 50), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 51), 1.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 52), 0.0);
  lib.D("kelvo_core_set_4double", 41, 8, 9, 1, 2);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 43), 9.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 45), 2.0);
  // The three values land on selectors that are not adjacent: 134, 143 and 144.
  EXPECT_EQ(lib.D("kelvo_core_set_3double", 133, 136.5, 3, 255), 1.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 134), 136.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 143), 3.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 144), 255.0);
  lib.D("kelvo_core_set_double", 32, 640.5);
  // The selector itself is truncated, so 32.9 reads 32, while the stored 640.5 keeps its fraction.
  EXPECT_EQ(lib.D("kelvo_core_get_double", 32.9), 640.5);
}

TEST(ParamsSelectors, SelectorsWithoutAValue) {
  CoreLibrary lib;
  // Selector 40 accepts the store but still reads 0 below.
  lib.D("kelvo_core_set_double", 40, 5);
  for (double s : {40.7, 20.0, 31.0, 85.0, 101.0, 202.0, 220.0, 322.0, 15.0, 347.0, -1.0, 1e300})
    EXPECT_EQ(lib.D("kelvo_core_get_double", s), 0.0) << s;
  for (double s : {0.0, 15.0, 999.0, double(NAN)}) {
    EXPECT_EQ(lib.D("kelvo_core_set_double", s, 1), 1.0);
    EXPECT_EQ(lib.D("kelvo_core_set_2double", s, 1, 1), 1.0);
    EXPECT_EQ(lib.D("kelvo_core_set_3double", s, 1, 1, 1), 1.0);
    EXPECT_EQ(lib.D("kelvo_core_set_4double", s, 1, 1, 1, 1), 1.0);
    EXPECT_EQ(lib.D("kelvo_core_set_5double", s, 1, 1, 1, 1, 1), 1.0);
  }
}

// The stores themselves, without the library.
TEST(ParamsSelectors, StoresKeepTheirTypes) {
  kelvo::Params p;
  p.Set2(85, 90.9, 0.25);
  EXPECT_EQ(p.render.alpha_type, 90);
  EXPECT_EQ(p.render.alpha_ref, 0.25);
  p.Set2(101, 104, 118.2);
  EXPECT_EQ(p.render.blend_src, 104);
  EXPECT_EQ(p.render.blend_dst, 118);
  p.Set4(120, 0.5, 0.25, 1, 0.75);
  EXPECT_EQ(p.render.fog_color[3], 0.75f);
  p.Set(159, 165.5);
  EXPECT_EQ(p.render.hint[0], 165);
  p.Set(38, 1e12);  // out of range: a defined value, not undefined behaviour
  EXPECT_EQ(p.render.orientation, INT32_MIN);
}

}  // namespace

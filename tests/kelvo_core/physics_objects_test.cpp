// Physics elements through the loaded library: ids, addressing, fields, links, node handles,
// cursors and activation by owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports_library_support.h"

namespace {

// These tests create physics elements of nine kinds through the library's exports and read the
// effects back by selector number. An element is named by its id as a double, by -1 for the one
// under its kind's cursor, or by a node handle in the exports ending in _di. Setters return 1 even
// when they change nothing, so the checks rest on later reads, element counts and cursor
// positions. Links between elements, cursors and activation by owner are tested on top of these
// basics.
const char* const kKinds[] = {"substance",    "ray",        "covalence_force",
                              "force",        "surface",    "particle",
                              "global_force", "black_hole", "wave_force"};

// Joins the parts of an export name: "ray" and "get" give "kelvo_core_ray_get". The result is a
// temporary, so a c_str() taken from it directly is valid only within that same call expression.
std::string Fn(const std::string& kind, const char* op) { return "kelvo_core_" + kind + "_" + op; }

// GoogleTest builds a new fixture object for each test, so each test has its own CoreLibrary
// member. Many expectations rely on ids starting at 0 in every test.
class PhysicsObjects : public ::testing::Test {
 protected:
  CoreLibrary lib;
  // Reads one field. An id that matches no element gives 0, so a test must store something other
  // than 0 to tell a live element from a missing one.
  double Get(const char* kind, double id, double sel) {
    return lib.D(Fn(kind, "get").c_str(), id, sel);
  }
  double Create(const char* kind) { return lib.D(Fn(kind, "create").c_str()); }
  // Number of active elements of a kind. Kinds are numbered from 223 and their counts from 326, so
  // kind 227 is read at 326 + 4 = 330.
  double Count(int kind) { return lib.D("kelvo_core_get_double", 326 + (kind - 223)); }
  // Id under a kind's cursor, or -1 when the cursor is unset. The cursors are numbered from 338 in
  // the same order as the kinds, so kind 227 is read at 342.
  double Current(int kind) { return lib.D("kelvo_core_get_double", 338 + (kind - 223)); }
};

TEST_F(PhysicsObjects, IdsStartAtZeroAndNeverRepeat) {
  for (const char* k : kKinds) {
    // Each kind has its own id counter: the library is shared by the whole loop, yet every kind
    // still begins at 0.
    EXPECT_EQ(Create(k), 0.0) << k;
    // The only element of the kind is destroyed, and the next create must still give 1, not the
    // freed 0.
    EXPECT_EQ(lib.D(Fn(k, "destroy").c_str(), 0), 1.0);
    EXPECT_EQ(Create(k), 1.0) << k;
    lib.D("kelvo_core_closure", 1);
    EXPECT_EQ(Create(k), 2.0) << k;  // not even a full closure resets the counter
  }
}

TEST_F(PhysicsObjects, MinusOneAddressesTheCurrentElementAndIdsMatchExactly) {
  double a = Create("substance");
  double b = Create("substance");
  lib.D("kelvo_core_physic_set", 223, b);
  // Negative ids are truncated before the test for -1, so -1.5 and, below, -1.9 both mean the
  // current element, which is b.
  EXPECT_EQ(lib.D("kelvo_core_substance_set_mass", -1.5, 3), 1.0);
  EXPECT_EQ(Get("substance", b, 238), 3.0);
  EXPECT_EQ(Get("substance", -1.9, 238), 3.0);
  // Ids that are not negative are compared as they are. If 0.5 were truncated to 0, the mass of a
  // would become 4 and the next check would fail.
  EXPECT_EQ(lib.D("kelvo_core_substance_set_mass", 0.5, 4), 1.0);  // no id is 0.5
  EXPECT_EQ(Get("substance", a, 238), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_substance_set_mass", -0.0, 5), 1.0);  // -0 is id 0
  EXPECT_EQ(Get("substance", a, 238), 5.0);
  EXPECT_EQ(lib.D("kelvo_core_substance_destroy", -1), 1.0);  // never the current element
  EXPECT_EQ(Count(223), 2.0);
  lib.D("kelvo_core_substance_destroy", b);
  EXPECT_EQ(Current(223), -1.0);  // the cursor's element is gone
  // With the cursor unset, -1 names nothing. The call still returns 1, and a keeps its 5.
  EXPECT_EQ(lib.D("kelvo_core_substance_set_mass", -1, 9), 1.0);
  EXPECT_EQ(Get("substance", a, 238), 5.0);
}

// Ids are found among thousands whatever was destroyed in between: runs of ids gone,
// strides of survivors (as many in each run of 64 ids, or one in each 1,024), and ids
// handed out after.
TEST_F(PhysicsObjects, IdsAreFoundAmongThousandsAfterDestructionsInStrides) {
  constexpr int kMany = 6000;
  // The test's own model of the list: the index is the id, which works because ids are handed out
  // without gaps, and an entry is never removed, only set to false.
  std::vector<bool> alive;
  // Creates n substances with mass id + 1, so that even id 0 has a mass different from the 0 a
  // missing id reads. A failed ASSERT leaves only this lambda, not the test.
  auto create = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const double id = Create("substance");
      ASSERT_EQ(id, double(alive.size()));
      lib.D("kelvo_core_substance_set_mass", id, id + 1);
      alive.push_back(true);
    }
  };
  // Destroys each live id for which keep is false. Ids already gone are skipped, so the stages add
  // up: a survivor has passed every filter so far.
  auto destroy_unless = [&](auto keep) {
    for (size_t id = 0; id < alive.size(); ++id) {
      if (!alive[id] || keep(id)) continue;
      EXPECT_EQ(lib.D("kelvo_core_substance_destroy", double(id)), 1.0);
      alive[id] = false;
    }
  };
  // Looks up every id ever handed out, not just the live ones. Destroyed ids must read 0, and the
  // number of live entries must match the library's count.
  auto check = [&](const char* stage) {
    double count = 0;
    for (size_t id = 0; id < alive.size(); ++id) {
      ASSERT_EQ(Get("substance", double(id), 238), alive[id] ? double(id) + 1 : 0.0)
          << stage << " id " << id;
      count += alive[id];
    }
    EXPECT_EQ(Count(223), count) << stage;
  };
  create(kMany);
  check("all");
  // Keeps 20 ids in each run of 64 below 4000 and all from 4000 on, which leaves 1,260 + 2,000 =
  // 3,260 elements.
  destroy_unless([](size_t id) { return id % 64 < 20 || id >= 4000; });
  check("runs of 20 in 64");
  // Thins the survivors to single ids: 5 multiples of 1024 and 79 ids of the form 64k + 1 below
  // 5000, plus the 1,000 from 5000 on, 1,084 in all.
  destroy_unless([](size_t id) { return id % 1024 == 0 || id % 64 == 1 || id >= 5000; });
  check("strides");
  // The new ids run from 6000 to 8999, continuing after the highest id ever given instead of
  // filling the gaps.
  create(kMany / 2);
  check("created after");
  destroy_unless([](size_t id) { return id % 3 == 0; });
  check("thirds");
}

// One setter call and the one selector that is read after it. A setter with several values may
// have several rows, one for each slot checked.
struct FieldCase {
  const char* kind;
  const char* op;
  // How many entries of args are passed after the id; the rest are zero and unused.
  int nargs;
  double args[4];
  int selector;
  double expected;
};

// Distinct arguments show which one reached a slot: after a position of 1, 2, 3, substance
// selector 236 reads the third and black_hole selector 305 the second. The rows also pin down
// conversions. Textures truncate toward zero (9.9 to 9, -3.5 to -3), solid turns 0.2 into 1 and so
// is not truncated, and mirror gives 1 for 7 but 0 for -2.
const FieldCase kFields[] = {
    {"substance", "set_object", 1, {7}, 233, 7},
    {"substance", "set_position", 3, {1, 2, 3}, 236, 3},
    {"substance", "set_range", 1, {4}, 237, 4},
    {"substance", "set_energy", 1, {6}, 239, 6},
    {"substance", "set_solid", 1, {0.2}, 240, 1},
    {"substance", "add_inertion", 3, {1, 2, 3}, 242, 2},
    {"ray", "set_position", 3, {1, 2, 3}, 245, 1},
    {"ray", "set_alpha", 1, {10}, 248, 10},
    {"ray", "set_beta", 1, {11}, 249, 11},
    {"ray", "set_angle", 1, {12}, 250, 12},
    {"ray", "set_energy", 1, {13}, 251, 13},
    {"ray", "set_frequency", 1, {14}, 252, 14},
    {"covalence_force", "set_force", 1, {3}, 256, 3},
    {"covalence_force", "set_resilience", 1, {2}, 257, 2},
    {"force", "set_position", 3, {1, 2, 3}, 261, 3},
    {"force", "set_alpha", 1, {5}, 262, 5},
    {"force", "set_beta", 1, {6}, 263, 6},
    {"force", "set_force", 1, {7}, 264, 7},
    {"force", "set_speed", 1, {8}, 265, 8},
    {"surface", "set_texture", 2, {4, 9.9}, 275, 9},
    {"surface", "set_texture", 2, {4, 9.9}, 274, 4},
    {"surface", "set_texture_coord", 4, {272, 1, 2, 3}, 280, 2},  // second value, vertex 2
    {"surface", "set_texture_coord", 4, {273, 1, 2, 3}, 284, 3},
    {"surface", "set_texture_coord", 4, {274, 1, 2, 3}, 278, 0},  // no vertex 274
    {"surface", "set_diffusion", 1, {0.5}, 285, 0.5},
    {"surface", "set_mirror", 1, {7}, 286, 1},
    {"surface", "set_mirror", 1, {-2}, 286, 0},
    {"surface", "set_orientation", 1, {289.7}, 287, 289},
    {"particle", "set_size", 2, {3, 4}, 293, 4},
    {"particle", "set_texture", 2, {2, -3.5}, 295, -3},
    {"global_force", "set_alpha", 1, {30}, 300, 30},
    {"global_force", "set_beta", 1, {31}, 301, 31},
    {"global_force", "set_force", 1, {32}, 302, 32},
    {"global_force", "set_force", 1, {32}, 298, 0},  // selectors 297 to 299 read nothing
    {"black_hole", "set_position", 3, {1, 2, 3}, 305, 2},
    {"black_hole", "set_force", 1, {4}, 307, 4},
    {"black_hole", "set_range", 1, {5}, 308, 5},
    {"wave_force", "set_position", 3, {1, 2, 3}, 311, 1},
    {"wave_force", "set_force", 1, {4}, 314, 4},
    {"wave_force", "set_range", 1, {5}, 315, 5},
    {"wave_force", "set_length", 1, {6}, 316, 6},
    {"wave_force", "set_speed", 1, {7}, 317, 7},
    {"wave_force", "set_orientation", 1, {321.2}, 318, 321},
};

TEST_F(PhysicsObjects, SettersStoreWhatTheirSelectorsRead) {
  for (const FieldCase& c : kFields) {
    // A new element for every row, so a value left by an earlier row cannot satisfy a later one.
    double id = Create(c.kind);
    std::string op = Fn(c.kind, c.op);
    const double* a = c.args;
    double r = 0;
    // The number of arguments is fixed where a call is compiled, so each count needs its own call.
    // A row with a count outside 1 to 4 would leave r at 0 and fail the check below.
    switch (c.nargs) {
      case 1:
        r = lib.D(op.c_str(), id, a[0]);
        break;
      case 2:
        r = lib.D(op.c_str(), id, a[0], a[1]);
        break;
      case 3:
        r = lib.D(op.c_str(), id, a[0], a[1], a[2]);
        break;
      case 4:
        r = lib.D(op.c_str(), id, a[0], a[1], a[2], a[3]);
        break;
    }
    // Holds also for rows whose setter stores nothing, such as vertex 274.
    EXPECT_EQ(r, 1.0) << op;
    EXPECT_EQ(Get(c.kind, id, c.selector), c.expected) << op << " read by " << c.selector;
  }
}

TEST_F(PhysicsObjects, LoadValuesOfTheRecords) {
  struct Load {
    const char* kind;
    int selector;
    double value;
  };
  // Links and textures that are not set read -1 rather than 0, because 0 is a valid element id.
  const Load loads[] = {
      {"substance", 233, -1}, {"covalence_force", 254, -1}, {"covalence_force", 257, 1},
      {"force", 266, -1},     {"surface", 268, -1},         {"surface", 274, -1},
      {"surface", 275, -1},   {"surface", 287, 288},        {"particle", 291, -1},
      {"particle", 295, -1},  {"black_hole", 309, -1},      {"wave_force", 318, -1}};
  for (const Load& l : loads) {
    double id = Create(l.kind);
    EXPECT_EQ(Get(l.kind, id, l.selector), l.value) << l.kind << " " << l.selector;
  }
}

TEST_F(PhysicsObjects, LinkSettersNeedAnExistingTargetAndAKnownSlot) {
  double s = Create("substance");
  double c = Create("covalence_force");
  // Selector 256 is the force value, not one of the link slots 254 and 255, so nothing is linked.
  lib.D("kelvo_core_covalence_force_set_substance", c, 256, s);
  EXPECT_EQ(Get("covalence_force", c, 254), -1.0);
  lib.D("kelvo_core_covalence_force_set_substance", c, 254, 99);
  EXPECT_EQ(Get("covalence_force", c, 254), -1.0);
  // The slot number is truncated, 254.9 to 254. The target s has id 0, which is still distinct
  // from the unset -1.
  lib.D("kelvo_core_covalence_force_set_substance", c, 254.9, s);
  EXPECT_EQ(Get("covalence_force", c, 254), s);
  lib.D("kelvo_core_covalence_force_set_substance", c, 255, -1);  // cannot clear
  lib.D("kelvo_core_covalence_force_set_substance", c, 255, s);
  EXPECT_EQ(Get("covalence_force", c, 255), s);
  double h = Create("black_hole");
  double exit = Create("black_hole");
  lib.D("kelvo_core_black_hole_set_anchor", h, exit);
  EXPECT_EQ(Get("black_hole", h, 309), exit);
  // No black hole has id 100, and a refused target leaves the earlier anchor in place instead of
  // clearing it.
  lib.D("kelvo_core_black_hole_set_anchor", h, s + 100);
  EXPECT_EQ(Get("black_hole", h, 309), exit);
}

TEST_F(PhysicsObjects, ElementExportMovesTheCursorAlongALink) {
  double s0 = Create("substance");
  double s1 = Create("substance");
  double s2 = Create("substance");
  double f = Create("surface");
  lib.D("kelvo_core_surface_set_substance", f, 268, s1);
  lib.D("kelvo_core_surface_set_substance", f, 270, s2);
  // Puts the surface cursor on f, the only surface, so that the -1 in the next call means f.
  lib.D("kelvo_core_physic_reset", 227);
  // Follows link 268 of the surface and places the cursor read by selector 338, the substance one,
  // on the linked element.
  EXPECT_EQ(lib.D("kelvo_core_element_export", 268, 338, -1), 1.0);
  EXPECT_EQ(Current(223), s1);
  // Moves the cursor off s1, so that a wrong export that still acted would show as a change from
  // s0.
  lib.D("kelvo_core_physic_set", 223, s0);
  lib.D("kelvo_core_element_export", 268, 339, -1);  // wrong target: nothing
  EXPECT_EQ(Current(223), s0);
  lib.D("kelvo_core_element_export", 269, 338, f);  // an unset link unsets the cursor
  EXPECT_EQ(Current(223), -1.0);
  lib.D("kelvo_core_element_export", 270, 338, f);
  EXPECT_EQ(Current(223), s2);
  // A destroyed target leaves the link naming nothing, though its id stays recorded.
  lib.D("kelvo_core_substance_destroy", s2);
  lib.D("kelvo_core_element_export", 270, 338, f);
  EXPECT_EQ(Current(223), -1.0);
  // Reading the link gives the recorded id whether or not its target lives; only the export needs
  // a live target.
  EXPECT_EQ(Get("surface", f, 270), s2);

  double h = Create("black_hole");
  double e = Create("black_hole");
  lib.D("kelvo_core_black_hole_set_anchor", h, e);
  // Here the link leads to the same kind it starts from, so the source h is given by id and the
  // cursor at 345 moves to its anchor.
  lib.D("kelvo_core_element_export", 309, 345, h);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 345), e);
}

TEST_F(PhysicsObjects, CursorWalksAndWraps) {
  for (int i = 0; i < 3; ++i) Create("substance");
  // Creating elements does not place the cursor; it stays unset until a reset or a set.
  EXPECT_EQ(Current(223), -1.0);
  EXPECT_EQ(lib.D("kelvo_core_physic_reset", 223), 1.0);
  EXPECT_EQ(Current(223), 0.0);
  // The result is 1 for a plain step and 0 for a wrap. From 0 the three calls reach 1, 2 and then
  // 0 again, and the two back calls below reach 2 by wrapping and then 1.
  EXPECT_EQ(lib.D("kelvo_core_physic_next", 223), 1.0);
  EXPECT_EQ(lib.D("kelvo_core_physic_next", 223), 1.0);
  EXPECT_EQ(lib.D("kelvo_core_physic_next", 223), 0.0);
  EXPECT_EQ(Current(223), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_physic_back", 223), 0.0);
  EXPECT_EQ(Current(223), 2.0);
  EXPECT_EQ(lib.D("kelvo_core_physic_back", 223), 1.0);
  EXPECT_EQ(Current(223), 1.0);
  // Id 7 does not exist, so the cursor stays where it was.
  lib.D("kelvo_core_physic_set", 223, 7);
  EXPECT_EQ(Current(223), 1.0);
  // An unset cursor goes to the first (next) or last (back) element and reports a wrap.
  lib.D("kelvo_core_substance_destroy", 1);
  EXPECT_EQ(lib.D("kelvo_core_physic_next", 223), 0.0);
  EXPECT_EQ(Current(223), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_physic_reset", 224), 1.0);  // empty list: unset
  EXPECT_EQ(lib.D("kelvo_core_get_double", 339), -1.0);
  EXPECT_EQ(lib.D("kelvo_core_physic_next", 224), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_physic_next", 219), 0.0);  // no such kind
  EXPECT_EQ(lib.D("kelvo_core_get_double", 335), -1.0);  // no texture cursor yet
}

TEST_F(PhysicsObjects, DeactivationByOwnerMovesCopiesOut) {
  double ids[4];
  for (double& id : ids) id = Create("substance");
  // Substances 0 and 2 get owner 5, while 1 and 3 keep the load value -1 and must stay active
  // throughout.
  lib.D("kelvo_core_substance_set_object", ids[0], 5);
  lib.D("kelvo_core_substance_set_object", ids[2], 5);
  lib.D("kelvo_core_substance_set_mass", ids[2], 8);
  double c = Create("covalence_force");
  lib.D("kelvo_core_covalence_force_set_substance", c, 254, ids[2]);
  // Places the cursor on an element about to be deactivated; the check below expects this to unset
  // it.
  lib.D("kelvo_core_physic_set", 223, ids[0]);

  lib.D("kelvo_core_object_deactivate", 5);
  EXPECT_EQ(Count(223), 2.0);
  EXPECT_EQ(Current(223), -1.0);
  EXPECT_EQ(Get("substance", ids[2], 238), 0.0);  // not addressable while inactive
  // This write must be lost: after activation the mass is expected to be 8, not 99.
  lib.D("kelvo_core_substance_set_mass", ids[2], 99);
  lib.D("kelvo_core_object_activate", -1);  // does nothing
  EXPECT_EQ(Count(223), 2.0);
  lib.D("kelvo_core_object_activate", 5);
  EXPECT_EQ(Count(223), 4.0);
  EXPECT_EQ(Get("substance", ids[2], 238), 8.0);  // fields and id kept
  // Back at the end of the list, in their old order.
  lib.D("kelvo_core_physic_reset", 223);
  double order[4];
  // Reads before stepping, so four rounds cover the list once, and the last step wraps the cursor
  // to the first element.
  for (double& o : order) {
    o = Current(223);
    lib.D("kelvo_core_physic_next", 223);
  }
  EXPECT_EQ(order[0], ids[1]);
  EXPECT_EQ(order[1], ids[3]);
  EXPECT_EQ(order[2], ids[0]);
  EXPECT_EQ(order[3], ids[2]);
  // The moved substance is a new element: the old link no longer names it.
  lib.D("kelvo_core_element_export", 254, 338, c);
  // The walk above left the cursor on an element, so -1 shows that the export itself unset it.
  EXPECT_EQ(Current(223), -1.0);
  // Both calls return 1 and leave the number of active substances at 4.
  EXPECT_EQ(lib.D("kelvo_core_element_activate", 223, ids[0]), 1.0);
  EXPECT_EQ(lib.D("kelvo_core_element_deactivate", 223, ids[0]), 1.0);
  EXPECT_EQ(Count(223), 4.0);
}

TEST_F(PhysicsObjects, TwinsActOnLiveNodesOfTheirOwnKindOnly) {
  // The _di creates return a node handle instead of an id. The ids still count underneath: s is
  // substance 0 and t is substance 1.
  intptr_t s = lib.Call<intptr_t>("kelvo_core_substance_create_di");
  intptr_t t = lib.Call<intptr_t>("kelvo_core_substance_create_di");
  intptr_t r = lib.Call<intptr_t>("kelvo_core_ray_create_di");
  ASSERT_NE(s, 0);
  ASSERT_NE(s, t);
  EXPECT_EQ(lib.Call<int>("kelvo_core_substance_set_mass_di", s, 2.0), 1);
  EXPECT_EQ(lib.Call<double>("kelvo_core_substance_get_di", s, 238), 2.0);
  // The plain export finds the same element by id 0, so both ways of addressing share one record.
  EXPECT_EQ(lib.Call<double>("kelvo_core_substance_get", 0.0, 238.0), 2.0);
  EXPECT_EQ(lib.Call<int>("kelvo_core_substance_set_solid_di", s, true), 1);
  EXPECT_EQ(lib.Call<double>("kelvo_core_substance_get_di", s, 240), 1.0);
  // A ray node means nothing to the substance twins, nor do made-up handles.
  for (intptr_t bad : {r, intptr_t{0}, intptr_t{-1}, s + 1000, intptr_t{0x7fff12345678}}) {
    // Setting and destroying through a bad handle still return 1, so the proof that nothing
    // happened is s keeping its mass and the count staying at 2 after the loop. A handle must be
    // recognised as a live node of the right kind before it is used.
    EXPECT_EQ(lib.Call<int>("kelvo_core_substance_set_mass_di", bad, 9.0), 1);
    EXPECT_EQ(lib.Call<double>("kelvo_core_substance_get_di", bad, 238), 0.0);
    EXPECT_EQ(lib.Call<int>("kelvo_core_substance_destroy_di", bad), 1);
  }
  EXPECT_EQ(lib.Call<double>("kelvo_core_substance_get_di", s, 238), 2.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 326), 2.0);
  // Link twins take nodes on both sides.
  intptr_t c = lib.Call<intptr_t>("kelvo_core_covalence_force_create_di");
  lib.Call<int>("kelvo_core_covalence_force_set_substance_di", c, 255, t);
  // The link is set with a handle but reads back as the target's id, 1 for t.
  EXPECT_EQ(lib.Call<double>("kelvo_core_covalence_force_get_di", c, 255), 1.0);
  lib.Call<int>("kelvo_core_covalence_force_set_substance_di", c, 254, r);  // not a substance
  EXPECT_EQ(lib.Call<double>("kelvo_core_covalence_force_get_di", c, 254), -1.0);
  // A destroyed node is dead for good.
  EXPECT_EQ(lib.Call<int>("kelvo_core_substance_destroy_di", s), 1);
  // A stale handle is treated like the made-up ones: the call returns 1, the field reads 0, and
  // only t is still counted.
  EXPECT_EQ(lib.Call<int>("kelvo_core_substance_set_mass_di", s, 4.0), 1);
  EXPECT_EQ(lib.Call<double>("kelvo_core_substance_get_di", s, 238), 0.0);
  EXPECT_EQ(lib.D("kelvo_core_get_double", 326), 1.0);
}

}  // namespace

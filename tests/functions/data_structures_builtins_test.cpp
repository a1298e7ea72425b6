// The data-structure built-ins: ids, the bad-id report, argument order and
// rounding, called directly and through the function table by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions/Function_Data_Structures.h"
#include "math_test_support.h"
#include "start/Run_State.h"

namespace {

using builtin_test::R;
using builtin_test::S;
using builtin_test::SameValue;

// These tests run the ds_ built-ins the way a script call does: a name is looked up, the argument
// count is checked against the function table, and the routine gets an argument array and fills in
// a result. The fixture starts the runner's state before a test and resets it after, so ids count
// from 0 and the precision is back at its default. Containers are known to the tests only by the
// numeric id that a create call returns, which later calls pass as their first argument. The last
// test stands apart and checks the registered rows themselves: their number, order and argument
// counts.
constexpr const char* kBadId = "Data structure with index does not exist.";

// Tests in this fixture may assume empty tables, so literal ids such as R(0) are valid right after
// the first create of a kind.
class DataStructureBuiltins : public ::testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }

  // Calls a built-in by its script name through the function table.
  RValue Do(const char* name, std::vector<RValue> values) {
    // The routine comes from the rows, while the id and the argument count come from the function
    // table, so a call also checks that the name is registered there with the arity the test uses.
    FunctionRoutine routine = builtin_test::RoutineNamed(name, DataStructureFunctionRows());
    int32_t id = -1;
    EXPECT_TRUE(FindFunction(name, id));
    // These are EXPECT checks, so a wrong count is reported but the routine still runs with the
    // arguments given.
    EXPECT_EQ(FunctionArgCount(id), static_cast<int32_t>(values.size())) << name;
    // The array has a fixed size and the copy loop has no bounds check: a test must not pass more
    // than kMaxCallArguments values. Slots past the given values stay default-constructed.
    std::array<RValue, kMaxCallArguments> args;
    for (size_t i = 0; i < values.size(); ++i) args[i] = values[i];
    RValue result;
    routine(nullptr, nullptr, static_cast<int>(values.size()), args.data(), result);
    return result;
  }
};

TEST_F(DataStructureBuiltins, IdsPerKindLowestFreeFirst) {
  EXPECT_TRUE(SameValue(R(0), Do("ds_stack_create", {})));
  EXPECT_TRUE(SameValue(R(1), Do("ds_stack_create", {})));
  // Stack 0 is freed while stack 1 lives, which leaves a gap below the highest id. The next stack
  // must fill that gap, and the one after it gets 2 because 0 and 1 are then both taken.
  Do("ds_stack_destroy", {R(0)});
  EXPECT_TRUE(SameValue(R(0), Do("ds_list_create", {})));  // tables are separate
  EXPECT_TRUE(SameValue(R(0), Do("ds_stack_create", {})));
  EXPECT_TRUE(SameValue(R(2), Do("ds_stack_create", {})));
  for (const char* create : {"ds_queue_create", "ds_map_create", "ds_priority_create"}) {
    EXPECT_TRUE(SameValue(R(0), Do(create, {}))) << create;
  }
  EXPECT_TRUE(SameValue(R(0), Do("ds_grid_create", {R(2), R(3)})));
}

TEST_F(DataStructureBuiltins, IdsAreRoundedTiesToEven) {
  // Three stacks exist so that a wrongly rounded id still names a real one. Stack 1 stays empty:
  // rounding 0.5 up or cutting 1.5 down would reach it and pop 0 instead of the text.
  for (int i = 0; i < 3; ++i) Do("ds_stack_create", {});
  Do("ds_stack_push", {R(0), S("zero")});
  Do("ds_stack_push", {R(2), S("two")});
  EXPECT_TRUE(SameValue(S("zero"), Do("ds_stack_pop", {R(0.5)})));
  EXPECT_TRUE(SameValue(S("two"), Do("ds_stack_pop", {R(1.5)})));
}

TEST_F(DataStructureBuiltins, BadIdsReportAndGiveZero) {
  // Creating and destroying one stack makes id 0 a freed slot, so the first two cases test a used
  // and released id and not just one that was never given out.
  Do("ds_stack_create", {});
  Do("ds_stack_destroy", {R(0)});
  struct Case {
    const char* name;
    std::vector<RValue> args;
  };
  // The cases cover a freed id, ids never created, a negative one, one far beyond the integer
  // range and a string. No grid exists here, so the string fails whatever number is read from it.
  const Case cases[] = {
      {"ds_stack_size", {R(0)}},
      {"ds_stack_destroy", {R(0)}},
      {"ds_stack_pop", {R(7)}},
      {"ds_queue_size", {R(0)}},
      {"ds_list_find_value", {R(-1), R(0)}},
      {"ds_map_find_first", {R(1e300)}},
      {"ds_priority_find_min", {R(0)}},
      {"ds_grid_width", {R(0)}},
      {"ds_grid_get", {S("0"), R(0), R(0)}},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the messages apart. Comparing with a one-element vector
    // demands exactly one report, so a second message for the same call fails too.
    builtin_test::RuntimeErrorCapture errors;
    EXPECT_TRUE(SameValue(R(0), Do(c.name, c.args))) << c.name;
    EXPECT_EQ(errors.messages(), std::vector<std::string>{kBadId}) << c.name;
  }
  builtin_test::RuntimeErrorCapture none;
  Do("ds_list_create", {});
  EXPECT_TRUE(SameValue(R(0), Do("ds_list_find_value", {R(0), R(5)})));  // silent: out of range
  EXPECT_TRUE(none.messages().empty());
}

// The table keeps the container it found last at hand: a destroy, a create
// and a clear of the tables must each let go of it.
TEST_F(DataStructureBuiltins, AnIdInUseFollowsDestroyCreateAndClear) {
  // The second list keeps id 1 valid throughout, so the destroy of list 0 can be shown to leave
  // its neighbour reachable.
  Do("ds_list_create", {});
  Do("ds_list_create", {});
  Do("ds_list_add", {R(0), S("old")});
  // This lookup makes list 0 the one found last, just before it is destroyed.
  EXPECT_TRUE(SameValue(R(1), Do("ds_list_size", {R(0)})));
  Do("ds_list_destroy", {R(0)});
  {
    builtin_test::RuntimeErrorCapture errors;
    EXPECT_TRUE(SameValue(R(0), Do("ds_list_size", {R(0)})));
    EXPECT_EQ(errors.messages(), std::vector<std::string>{kBadId});
  }
  EXPECT_TRUE(SameValue(R(0), Do("ds_list_size", {R(1)})));
  EXPECT_TRUE(SameValue(R(0), Do("ds_list_create", {})));  // the freed id again
  // A size of 0 shows that the id leads to the new list; the old one held an entry.
  EXPECT_TRUE(SameValue(R(0), Do("ds_list_size", {R(0)})));
  Do("ds_list_add", {R(0), S("new")});
  EXPECT_TRUE(SameValue(S("new"), Do("ds_list_find_value", {R(0), R(0)})));
  // A game's restart clears the tables; the id names nothing until created.
  ResetRunState();
  // List 0 was the last one looked up before the reset, so a container still held from then would
  // answer 1 here instead of giving the error.
  StartRunState();
  builtin_test::RuntimeErrorCapture errors;
  EXPECT_TRUE(SameValue(R(0), Do("ds_list_size", {R(0)})));
  EXPECT_EQ(errors.messages(), std::vector<std::string>{kBadId});
}

TEST_F(DataStructureBuiltins, StackQueueAndListThroughTheTable) {
  double s = Do("ds_stack_create", {}).real;
  EXPECT_TRUE(SameValue(R(1), Do("ds_stack_empty", {R(s)})));
  Do("ds_stack_push", {R(s), R(1)});
  // A real and a string go into the same stack, so the test also covers mixed kinds in one
  // container.
  Do("ds_stack_push", {R(s), S("b")});
  EXPECT_TRUE(SameValue(R(2), Do("ds_stack_size", {R(s)})));
  EXPECT_TRUE(SameValue(S("b"), Do("ds_stack_top", {R(s)})));
  Do("ds_stack_clear", {R(s)});
  EXPECT_TRUE(SameValue(R(0), Do("ds_stack_size", {R(s)})));

  double q = Do("ds_queue_create", {}).real;
  Do("ds_queue_enqueue", {R(q), S("first")});
  Do("ds_queue_enqueue", {R(q), R(2)});
  EXPECT_TRUE(SameValue(S("first"), Do("ds_queue_head", {R(q)})));
  EXPECT_TRUE(SameValue(R(2), Do("ds_queue_tail", {R(q)})));
  EXPECT_TRUE(SameValue(S("first"), Do("ds_queue_dequeue", {R(q)})));
  EXPECT_TRUE(SameValue(R(1), Do("ds_queue_size", {R(q)})));
  EXPECT_TRUE(SameValue(R(0), Do("ds_queue_empty", {R(q)})));

  double l = Do("ds_list_create", {}).real;
  // The list goes from 3, 1, 2 to front, 3, 1, 2 by the insert, to front, 30, 1, 2 by the replace,
  // and to front, 30, 2 by the delete. The size of 3 and the index 2 for the value 2 follow from
  // that.
  for (double v : {3.0, 1.0, 2.0}) Do("ds_list_add", {R(l), R(v)});
  Do("ds_list_insert", {R(l), R(0.5), S("front")});  // position 0 (ties to even)
  Do("ds_list_replace", {R(l), R(1), R(30)});
  Do("ds_list_delete", {R(l), R(2)});
  EXPECT_TRUE(SameValue(R(3), Do("ds_list_size", {R(l)})));
  EXPECT_TRUE(SameValue(R(2), Do("ds_list_find_index", {R(l), R(2)})));
  EXPECT_TRUE(SameValue(R(-1), Do("ds_list_find_index", {R(l), R(99)})));
  // Strings sort above reals, so descending gives front, 30, 2 and ascending gives 2, 30, front.
  // The flags 0.4 and 0.5 sit on either side of the limit.
  Do("ds_list_sort", {R(l), R(0.4)});  // below 0.5: descending
  EXPECT_TRUE(SameValue(S("front"), Do("ds_list_find_value", {R(l), R(0)})));
  EXPECT_TRUE(SameValue(R(30), Do("ds_list_find_value", {R(l), R(1)})));
  Do("ds_list_sort", {R(l), R(0.5)});  // ascending
  EXPECT_TRUE(SameValue(R(2), Do("ds_list_find_value", {R(l), R(0)})));
  EXPECT_TRUE(SameValue(S("front"), Do("ds_list_find_value", {R(l), R(2)})));
}

TEST_F(DataStructureBuiltins, MapAndPriorityThroughTheTable) {
  double m = Do("ds_map_create", {}).real;
  Do("ds_map_add", {R(m), S("k"), R(1)});
  // The real key is added second but must come first in key order, because reals sort before
  // strings. The find_first to find_previous checks rely on this.
  Do("ds_map_add", {R(m), R(5), S("five")});
  EXPECT_TRUE(SameValue(R(1), Do("ds_map_exists", {R(m), S("k")})));
  EXPECT_TRUE(SameValue(R(0), Do("ds_map_exists", {R(m), S("K")})));
  Do("ds_map_replace", {R(m), S("k"), R(2)});
  EXPECT_TRUE(SameValue(R(2), Do("ds_map_find_value", {R(m), S("k")})));
  EXPECT_TRUE(SameValue(R(5), Do("ds_map_find_first", {R(m)})));
  EXPECT_TRUE(SameValue(S("k"), Do("ds_map_find_last", {R(m)})));
  EXPECT_TRUE(SameValue(S("k"), Do("ds_map_find_next", {R(m), R(5)})));
  EXPECT_TRUE(SameValue(R(5), Do("ds_map_find_previous", {R(m), S("k")})));
  Do("ds_map_delete", {R(m), R(5)});
  EXPECT_TRUE(SameValue(R(1), Do("ds_map_size", {R(m)})));
  Do("ds_map_clear", {R(m)});
  EXPECT_TRUE(SameValue(R(1), Do("ds_map_empty", {R(m)})));

  double p = Do("ds_priority_create", {}).real;
  // The value comes before the priority in the arguments. b and c tie at priority 1, and the
  // earlier position wins the minimum.
  Do("ds_priority_add", {R(p), S("a"), R(5)});
  Do("ds_priority_add", {R(p), S("b"), R(1)});
  Do("ds_priority_add", {R(p), S("c"), R(1)});
  EXPECT_TRUE(SameValue(S("b"), Do("ds_priority_find_min", {R(p)})));
  EXPECT_TRUE(SameValue(S("b"), Do("ds_priority_delete_min", {R(p)})));
  EXPECT_TRUE(SameValue(S("c"), Do("ds_priority_find_min", {R(p)})));
  // Raising c from 1 to 9 puts it above a, which has 5, so the maximum changes without an add or a
  // delete.
  Do("ds_priority_change_priority", {R(p), S("c"), R(9)});
  EXPECT_TRUE(SameValue(R(9), Do("ds_priority_find_priority", {R(p), S("c")})));
  EXPECT_TRUE(SameValue(S("c"), Do("ds_priority_find_max", {R(p)})));
  Do("ds_priority_delete_value", {R(p), S("a")});
  EXPECT_TRUE(SameValue(R(1), Do("ds_priority_size", {R(p)})));
  EXPECT_TRUE(SameValue(S("c"), Do("ds_priority_delete_max", {R(p)})));
  EXPECT_TRUE(SameValue(R(1), Do("ds_priority_empty", {R(p)})));
  // The queue has just been emptied, so a pair is added to give the clear something to remove.
  Do("ds_priority_add", {R(p), S("x"), R(0)});
  Do("ds_priority_clear", {R(p)});
  EXPECT_TRUE(SameValue(R(0), Do("ds_priority_size", {R(p)})));
}

TEST_F(DataStructureBuiltins, PrecisionIsSharedByEveryContainer) {
  double l = Do("ds_list_create", {}).real;
  Do("ds_list_add", {R(l), R(1.0)});
  // No precision has been set yet: the default already treats a difference of 1e-9 as equal.
  EXPECT_TRUE(SameValue(R(0), Do("ds_list_find_index", {R(l), R(1.000000001)})));
  Do("ds_set_precision", {R(0)});
  EXPECT_TRUE(SameValue(R(-1), Do("ds_list_find_index", {R(l), R(1.000000001)})));
  // The sign is dropped, so the precision becomes 0.5, and 1.4 then matches 1.0 because they
  // differ by only 0.4.
  Do("ds_set_precision", {R(-0.5)});
  EXPECT_EQ(DSPrecision(), 0.5);
  EXPECT_TRUE(SameValue(R(0), Do("ds_list_find_index", {R(l), R(1.4)})));
}

TEST_F(DataStructureBuiltins, GridArgumentOrders) {
  double g = Do("ds_grid_create", {R(5), R(5)}).real;
  EXPECT_TRUE(SameValue(R(5), Do("ds_grid_width", {R(g)})));
  Do("ds_grid_set_disk", {R(g), R(2), R(2), R(1), R(7)});  // (id, xm, ym, r, value)
  // Radius 1 covers the centre and its four direct neighbours: 5 cells of 7 make 35, and the
  // full-grid sum shows that nothing else was written.
  EXPECT_TRUE(SameValue(R(35), Do("ds_grid_get_sum", {R(g), R(0), R(0), R(4), R(4)})));
  for (auto [x, y] : {std::pair{2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3}}) {
    EXPECT_TRUE(SameValue(R(7), Do("ds_grid_get", {R(g), R(x), R(y)})));
  }
  EXPECT_TRUE(SameValue(R(35), Do("ds_grid_get_disk_sum", {R(g), R(2), R(2), R(1)})));
  // Radius 0 touches the centre alone: 7 + 1 = 8, then 8 * 2 = 16. The disk of radius 1 now holds
  // 16 and four 7s, which is 44 over 5 cells for the mean.
  Do("ds_grid_add_disk", {R(g), R(2), R(2), R(0), R(1)});
  Do("ds_grid_multiply_disk", {R(g), R(2), R(2), R(0), R(2)});
  EXPECT_TRUE(SameValue(R(16), Do("ds_grid_get", {R(g), R(2), R(2)})));
  EXPECT_TRUE(SameValue(R(16), Do("ds_grid_get_disk_max", {R(g), R(2), R(2), R(1)})));
  EXPECT_TRUE(SameValue(R(7), Do("ds_grid_get_disk_min", {R(g), R(2), R(2), R(1)})));
  EXPECT_TRUE(SameValue(R(44.0 / 5), Do("ds_grid_get_disk_mean", {R(g), R(2), R(2), R(1)})));

  Do("ds_grid_set", {R(g), R(4), R(0), S("tag")});
  Do("ds_grid_add", {R(g), R(4), R(0), S("!")});
  Do("ds_grid_multiply", {R(g), R(2), R(1), R(3)});
  EXPECT_TRUE(SameValue(S("tag!"), Do("ds_grid_get", {R(g), R(4), R(0)})));
  EXPECT_TRUE(SameValue(R(21), Do("ds_grid_get", {R(g), R(2), R(1)})));
  // The rectangle search skips string cells, so it gives 0 although (4, 0) lies inside it. The
  // disk searches below do find the same text.
  EXPECT_TRUE(
      SameValue(R(0), Do("ds_grid_value_exists", {R(g), R(0), R(0), R(4), R(4), S("tag!")})));
  EXPECT_TRUE(
      SameValue(R(1), Do("ds_grid_value_disk_exists", {R(g), R(4), R(0), R(0), S("tag!")})));
  EXPECT_TRUE(SameValue(R(4), Do("ds_grid_value_disk_x", {R(g), R(4), R(0), R(0), S("tag!")})));
  EXPECT_TRUE(SameValue(R(0), Do("ds_grid_value_disk_y", {R(g), R(4), R(0), R(0), S("tag!")})));
  // 21 stands only at (2, 1), and its column and row differ, so swapped coordinates would show.
  EXPECT_TRUE(SameValue(R(2), Do("ds_grid_value_x", {R(g), R(0), R(0), R(4), R(4), R(21)})));
  EXPECT_TRUE(SameValue(R(1), Do("ds_grid_value_y", {R(g), R(0), R(0), R(4), R(4), R(21)})));

  // Row 4 is set to five 1s, columns 0 and 1 rise to 2, and column 0 is multiplied to 10. The row
  // 10, 2, 1, 1, 1 has maximum 10, minimum 1 and mean 15 / 5 = 3.
  Do("ds_grid_set_region", {R(g), R(0), R(4), R(4), R(4), R(1)});
  Do("ds_grid_add_region", {R(g), R(0), R(4), R(1), R(4), R(1)});
  Do("ds_grid_multiply_region", {R(g), R(0), R(4), R(0), R(4), R(5)});
  EXPECT_TRUE(SameValue(R(10), Do("ds_grid_get_max", {R(g), R(0), R(4), R(4), R(4)})));
  EXPECT_TRUE(SameValue(R(1), Do("ds_grid_get_min", {R(g), R(0), R(4), R(4), R(4)})));
  EXPECT_TRUE(SameValue(R(3), Do("ds_grid_get_mean", {R(g), R(0), R(4), R(4), R(4)})));

  Do("ds_grid_resize", {R(g), R(2), R(3)});
  EXPECT_TRUE(SameValue(R(2), Do("ds_grid_width", {R(g)})));
  EXPECT_TRUE(SameValue(R(3), Do("ds_grid_height", {R(g)})));
  Do("ds_grid_clear", {R(g), R(-1)});
  // The corner (9, 9) is clipped to the 2 by 3 grid, so six cells of -1 are summed.
  EXPECT_TRUE(SameValue(R(-6), Do("ds_grid_get_sum", {R(g), R(0), R(0), R(9), R(9)})));
  // Absurd sizes change nothing and allocate nothing.
  Do("ds_grid_resize", {R(g), R(1e9), R(1e9)});
  EXPECT_TRUE(SameValue(R(2), Do("ds_grid_width", {R(g)})));
  // A refused size still gives a valid id, naming a grid of 0 by 0, so the width and height calls
  // below have a container to ask.
  double huge = Do("ds_grid_create", {R(1e9), R(1e9)}).real;
  EXPECT_TRUE(SameValue(R(0), Do("ds_grid_width", {R(huge)})));
  EXPECT_TRUE(SameValue(R(0), Do("ds_grid_height", {R(huge)})));
  // A grid of no rows but 2^31 - 1 columns holds nothing, and visiting it
  // must not walk its empty columns.
  double flat = Do("ds_grid_create", {R(1e300), R(-1e300)}).real;
  // 1e300 is held to the largest 32-bit integer, while the negative height counts as 0.
  EXPECT_TRUE(SameValue(R(2147483647), Do("ds_grid_width", {R(flat)})));
  EXPECT_TRUE(SameValue(R(0), Do("ds_grid_height", {R(flat)})));
  Do("ds_grid_resize", {R(flat), R(1e300), R(0)});
  Do("ds_grid_set_region", {R(flat), R(0), R(0), R(1e300), R(1e300), R(1)});
  Do("ds_grid_add_disk", {R(flat), R(0), R(0), R(1e300), R(1)});
  EXPECT_TRUE(SameValue(R(0), Do("ds_grid_get_sum", {R(flat), R(0), R(0), R(1e300), R(1e300)})));
  Do("ds_grid_destroy", {R(g)});
  builtin_test::RuntimeErrorCapture errors;
  Do("ds_grid_get", {R(g), R(0), R(0)});
  EXPECT_EQ(errors.messages(), std::vector<std::string>{kBadId});
}

TEST(DataStructureRegistration, EightySevenRowsInTheirFixedOrder) {
  // The expected ids start at 0 and the count must be exactly 87, so the rows have to be
  // registered into a table that holds nothing else.
  ScopedFunctionTable table;
  RegisterFunctionRows(DataStructureFunctionRows());
  ASSERT_EQ(DataStructureFunctionRows().size(), size_t{87});
  ASSERT_EQ(FunctionCount(), 87);
  struct Row {
    int32_t id;
    const char* name;
    int32_t argc;
  };
  // The sample takes the first row of each container kind, some rows in between and the last one,
  // id 86. A row added, dropped or moved ahead of a sampled one shifts its id and fails the check.
  const Row rows[] = {
      {0, "ds_set_precision", 1},      {1, "ds_stack_create", 0}, {9, "ds_queue_create", 0},
      {18, "ds_list_create", 0},       {29, "ds_list_sort", 2},   {30, "ds_map_create", 0},
      {44, "ds_priority_create", 0},   {57, "ds_grid_create", 2}, {66, "ds_grid_set_region", 6},
      {69, "ds_grid_set_disk", 5},     {72, "ds_grid_get", 3},    {81, "ds_grid_value_exists", 6},
      {86, "ds_grid_value_disk_y", 5},
  };
  for (const Row& row : rows) {
    // This has to be an ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(GetFunction(row.id), nullptr);
    EXPECT_EQ(GetFunction(row.id)->name, row.name);
    EXPECT_EQ(FunctionArgCount(row.id), row.argc) << row.name;
  }
}

}  // namespace

// The data-structure classes and their value comparison, driven directly.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "functions/Support_Data_Structures.h"
#include "math_test_support.h"
#include "start/Run_State.h"

namespace {

using builtin_test::R;
using builtin_test::S;
using builtin_test::SameValue;

// The process-wide precision goes back with the runner's state after each test.
class DataStructures : public ::testing::Test {
 protected:
  void TearDown() override { ResetRunState(); }
};

TEST_F(DataStructures, ComparisonToleranceKindsAndText) {
  struct Case {
    RValue a, b;
    double precision;
    int32_t expected;
  };
  const Case cases[] = {
      {R(1.000000001), R(1.0), 1e-8, 0},
      {R(1.000000001), R(1.0), 0, 1},
      {R(1.0), R(1.0 + 1e-13), 0, 0},
      {R(1e6), R(1e6 + 1e-7), 0, 0},  // relative: 1e-12 of the smaller magnitude
      {R(1e6), R(1e6 + 1e-5), 0, -1},
      {R(0), R(5e-13), 0, 0},   // but at least 1e-12
      {R(1), R(1.5), -0.5, 0},  // the precision is the absolute value
      {R(1), R(2), 1e-8, -1},
      {R(5), S(""), 1e-8, -1},
      {S(""), R(5), 1e-8, 1},
      {S("abc"), S("abd"), 1e-8, -1},
      {S("ab"), S("abc"), 1e-8, -1},
      {S("B"), S("a"), 1e-8, -1},
      {S("\xE9"), S("z"), 1e-8, 1},  // bytes compare unsigned
      {S("same"), S("same"), 1e-8, 0},
  };
  for (const Case& c : cases) {
    SetDSPrecision(c.precision);
    EXPECT_EQ(CompareDSValues(c.a, c.b), c.expected) << (&c - cases);
  }
}

TEST_F(DataStructures, StackAndQueueOrder) {
  CDS_Stack stack;
  EXPECT_TRUE(SameValue(R(0), stack.Pop()));
  stack.Push(R(1));
  stack.Push(S("two"));
  EXPECT_TRUE(SameValue(S("two"), stack.Top()));
  EXPECT_TRUE(SameValue(S("two"), stack.Pop()));
  EXPECT_TRUE(SameValue(R(1), stack.Pop()));
  EXPECT_TRUE(stack.Empty());

  CDS_Queue queue;
  EXPECT_TRUE(SameValue(R(0), queue.Dequeue()));
  EXPECT_TRUE(SameValue(R(0), queue.Head()));
  for (int i = 0; i < 30; ++i) queue.Enqueue(R(i));
  EXPECT_TRUE(SameValue(R(29), queue.Tail()));
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(SameValue(R(i), queue.Dequeue()));
  EXPECT_EQ(queue.head_index(), 16);  // 16 is not above 16: no compaction yet
  EXPECT_TRUE(SameValue(R(16), queue.Dequeue()));
  EXPECT_EQ(queue.head_index(), 0);  // head 17 > 15: the 13 left moved to the front
  EXPECT_EQ(queue.Size(), 13);
  for (int i = 17; i < 20; ++i) EXPECT_TRUE(SameValue(R(i), queue.Dequeue()));
  EXPECT_EQ(queue.Size(), 10);
  EXPECT_TRUE(SameValue(R(20), queue.Head()));
  EXPECT_TRUE(SameValue(R(29), queue.Tail()));
  queue.Enqueue(S("last"));
  EXPECT_TRUE(SameValue(S("last"), queue.Tail()));
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Size(), 0);
}

TEST_F(DataStructures, ListEditsAndFinds) {
  CDS_List list;
  list.Add(R(1));
  list.Add(R(3));
  list.Insert(1, R(2));
  list.Insert(3, R(4));   // at count: appends
  list.Insert(9, R(99));  // beyond: nothing
  list.Insert(-1, R(99));
  ASSERT_EQ(list.count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameValue(R(i + 1), list.FindValue(i)));
  list.Replace(0, S("one"));
  list.Replace(4, R(99));
  list.Delete(2);
  list.Delete(7);
  EXPECT_TRUE(SameValue(S("one"), list.FindValue(0)));
  EXPECT_TRUE(SameValue(R(4), list.FindValue(2)));
  EXPECT_TRUE(SameValue(R(0), list.FindValue(3)));
  EXPECT_TRUE(SameValue(R(0), list.FindValue(-1)));
  EXPECT_EQ(list.FindIndex(R(4.000000001)), 2);
  EXPECT_EQ(list.FindIndex(S("one")), 0);
  EXPECT_EQ(list.FindIndex(R(5)), -1);
}

// Inserts and deletes in the middle shift entries; every copy of a string
// must stay owned exactly once (a lost or doubled reference shows in the count
// and, under the sanitizers, as a leak or a double free).
TEST_F(DataStructures, ShiftingKeepsEveryStringOwnedOnce) {
  RString text("shared text");
  const RValue value = RValue::String(text);
  CDS_List list;
  for (int i = 0; i < 40; ++i) list.Add(i % 2 ? value : R(i));
  list.Insert(0, value);
  list.Insert(20, value);
  list.Insert(list.count(), value);
  list.Delete(0);
  list.Delete(5);
  list.Delete(list.count() - 1);
  list.Insert(3, list.FindValue(1));
  int32_t strings = 0;
  for (int i = 0; i < list.count(); ++i) strings += list.FindValue(i).IsString();
  EXPECT_EQ(text.use_count(), 2u + static_cast<uint32_t>(strings));  // text and value
  EXPECT_TRUE(SameValue(value, list.FindValue(1)));
  EXPECT_TRUE(SameValue(value, list.FindValue(3)));

  CDS_Map map;
  for (int i = 0; i < 30; ++i) map.Add(R((i * 7) % 30), value);
  for (int i = 0; i < 30; i += 3) map.Delete(R(i));
  map.Add(R(4.5), value);
  EXPECT_EQ(text.use_count(), 2u + static_cast<uint32_t>(strings + map.count()));
  for (int i = 1; i < 30; ++i) {
    EXPECT_EQ(map.Exists(R(i)), i % 3 != 0) << i;
  }
  list.Clear();
  map.Clear();
  EXPECT_EQ(text.use_count(), 2u);
}

TEST_F(DataStructures, ListSortIsStableAscendingAndReversesTiesDescending) {
  CDS_List list;
  list.Add(R(3));
  list.Add(S("a"));
  list.Add(R(1));
  list.Sort(true);
  EXPECT_TRUE(SameValue(R(1), list.FindValue(0)));
  EXPECT_TRUE(SameValue(R(3), list.FindValue(1)));
  EXPECT_TRUE(SameValue(S("a"), list.FindValue(2)));
  list.Sort(false);
  EXPECT_TRUE(SameValue(S("a"), list.FindValue(0)));
  EXPECT_TRUE(SameValue(R(3), list.FindValue(1)));
  EXPECT_TRUE(SameValue(R(1), list.FindValue(2)));

  // Equal within the precision: ascending keeps the order, descending reverses it.
  CDS_List ties;
  for (double v : {2.0, 1.0, 2.000000001, 1.000000001}) ties.Add(R(v));
  ties.Sort(true);
  const double ascending[] = {1.0, 1.000000001, 2.0, 2.000000001};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ties.FindValue(i).real, ascending[i]);
  ties.Sort(false);
  const double descending[] = {2.000000001, 2.0, 1.000000001, 1.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ties.FindValue(i).real, descending[i]);
}

TEST_F(DataStructures, MapDuplicatesNeighboursAndBisection) {
  CDS_Map map;
  EXPECT_TRUE(SameValue(R(0), map.FindPrevious(R(1))));
  EXPECT_TRUE(SameValue(R(0), map.FindFirst()));
  map.Add(R(2), S("first 2"));
  map.Add(R(3), S("3"));
  map.Add(R(1), S("1"));
  map.Add(R(2), S("second 2"));
  map.Add(R(2), S("third 2"));  // after both earlier 2s
  ASSERT_EQ(map.count(), 5);
  EXPECT_TRUE(SameValue(S("first 2"), map.FindValue(R(2))));
  map.Delete(R(2));  // removes the first 2
  EXPECT_TRUE(SameValue(S("second 2"), map.FindValue(R(2))));
  map.Replace(R(2), S("replaced"));
  EXPECT_TRUE(SameValue(S("replaced"), map.FindValue(R(2))));
  EXPECT_EQ(map.count(), 4);
  EXPECT_TRUE(SameValue(R(3), map.FindPrevious(R(5))));
  EXPECT_TRUE(SameValue(R(0), map.FindPrevious(R(1))));
  EXPECT_TRUE(SameValue(R(1), map.FindPrevious(R(2))));
  EXPECT_TRUE(SameValue(R(1), map.FindNext(R(0))));
  EXPECT_TRUE(SameValue(R(3), map.FindNext(R(2))));
  EXPECT_TRUE(SameValue(R(0), map.FindNext(R(3))));
  EXPECT_TRUE(SameValue(R(1), map.FindFirst()));
  EXPECT_TRUE(SameValue(R(3), map.FindLast()));
  EXPECT_TRUE(map.Exists(R(3.000000001)));
  EXPECT_FALSE(map.Exists(S("3")));
  EXPECT_TRUE(SameValue(R(0), map.FindValue(R(4))));
  map.Delete(R(4));
  map.Replace(R(4), R(1));
  EXPECT_EQ(map.count(), 4);

  // Large maps go through the bisection: keys stay sorted, strings after reals.
  CDS_Map big;
  for (int i = 0; i < 500; ++i) big.Add(R((i * 7919) % 500), R(i));
  big.Add(S("b"), R(-1));
  big.Add(S("a"), R(-2));
  for (int k = 0; k < 500; ++k) {
    ASSERT_TRUE(big.Exists(R(k))) << k;
    EXPECT_EQ(big.LowerIndex(R(k), 0, big.count() - 1), k);
    EXPECT_EQ(big.UpperIndex(R(k), 0, big.count() - 1), k);
  }
  EXPECT_EQ(big.LowerIndex(R(-1), 0, big.count() - 1), 0);
  EXPECT_EQ(big.UpperIndex(R(-1), 0, big.count() - 1), -1);
  EXPECT_EQ(big.LowerIndex(R(499.5), 0, big.count() - 1), 500);
  EXPECT_TRUE(SameValue(S("a"), big.FindNext(R(499))));
  EXPECT_TRUE(SameValue(S("b"), big.FindLast()));
  EXPECT_TRUE(SameValue(R(499), big.FindPrevious(S("a"))));
  EXPECT_EQ(big.LowerIndex(R(1), 5, 3), -1);
}

TEST_F(DataStructures, PriorityTiesAndSwapWithLast) {
  CDS_Priority pq;
  EXPECT_TRUE(SameValue(R(0), pq.DeleteMin()));
  pq.Add(S("a"), R(5));
  pq.Add(S("b"), R(1));
  pq.Add(S("c"), R(1));
  EXPECT_TRUE(SameValue(S("b"), pq.FindMin()));
  EXPECT_TRUE(SameValue(S("a"), pq.FindMax()));
  EXPECT_TRUE(SameValue(S("b"), pq.DeleteMin()));  // c moves into b's place
  EXPECT_TRUE(SameValue(S("c"), pq.FindMin()));
  pq.Add(S("d"), R(1));  // equal: the earlier position keeps the minimum
  EXPECT_TRUE(SameValue(S("c"), pq.FindMin()));
  pq.Add(S("e"), R(0.5));
  EXPECT_TRUE(SameValue(S("e"), pq.FindMin()));
  pq.Add(S("s"), S("high"));  // a string priority is above every real
  EXPECT_TRUE(SameValue(S("s"), pq.FindMax()));
  pq.ChangePriority(S("a"), R(-1));
  EXPECT_TRUE(SameValue(S("a"), pq.FindMin()));
  EXPECT_TRUE(SameValue(R(-1), pq.FindPriority(S("a"))));
  EXPECT_TRUE(SameValue(R(0), pq.FindPriority(S("zz"))));
  pq.DeleteValue(S("a"));  // the last pair (s) moves to position 0
  EXPECT_EQ(pq.count(), 4);
  EXPECT_TRUE(SameValue(S("s"), pq.DeleteMax()));
  EXPECT_TRUE(SameValue(S("e"), pq.DeleteMin()));
  // d moved into e's place, before c: on equal priorities the earlier position wins.
  EXPECT_TRUE(SameValue(S("d"), pq.DeleteMin()));
  EXPECT_TRUE(SameValue(S("c"), pq.DeleteMax()));
  EXPECT_TRUE(pq.Empty());
  EXPECT_TRUE(SameValue(R(0), pq.FindMax()));
}

// The cached extreme must give what a fresh scan gives, whatever the edits
// and precision changes.
TEST_F(DataStructures, PriorityExtremesMatchAFullScan) {
  CDS_Priority pq;
  std::vector<std::pair<double, double>> model;  // (value, priority) in array order
  uint32_t state = 12345;
  auto next = [&] { return (state = state * 1103515245 + 12345) >> 16; };
  auto scan = [&](bool below) {
    size_t best = 0;
    for (size_t b = 1; b < model.size(); ++b) {
      int32_t c = CompareDSValues(R(model[b].second), R(model[best].second));
      if (below ? c < 0 : c > 0) best = b;
    }
    return model[best].first;
  };
  const double precisions[] = {0, 1e-8, 0.3, 2};
  for (int step = 0; step < 3000; ++step) {
    uint32_t op = next() % 6;
    if (op == 5) {
      SetDSPrecision(precisions[next() % 4]);
    } else if (op <= 1 || model.empty()) {
      double value = step;
      // Steps of a quarter, so some pairs are equal under one precision and not another.
      double priority = static_cast<double>(next() % 50) / 4;
      pq.Add(R(value), R(priority));
      model.emplace_back(value, priority);
    } else if (op == 2) {
      ASSERT_EQ(pq.FindMin().real, scan(true));
      ASSERT_EQ(pq.FindMax().real, scan(false));
    } else {
      bool below = op == 3;
      double expected = scan(below);
      ASSERT_EQ((below ? pq.DeleteMin() : pq.DeleteMax()).real, expected);
      size_t at = 0;
      while (model[at].first != expected) ++at;
      model[at] = model.back();
      model.pop_back();
    }
    ASSERT_EQ(pq.count(), static_cast<int32_t>(model.size()));
  }
}

// Extremes found under one precision are looked for again under a new one,
// also when a pair is added before the next question.
TEST_F(DataStructures, PriorityExtremesFollowThePrecision) {
  struct Case {
    double first_precision;
    double first_priority, second_priority;  // of "a" and "b"
    bool below;
    const char* before;  // under the first precision
    double new_precision;
    bool add_far_pair;  // ("c", 100) or ("c", -100), never the extreme looked for
    const char* after;
  };
  const Case cases[] = {
      {1e-8, 1.000000001, 1.0, true, "a", 0, false, "b"},
      {1e-8, 1.000000001, 1.0, true, "a", 0, true, "b"},
      {1e-8, 1.0, 1.000000001, false, "a", 0, false, "b"},
      {1e-8, 1.0, 1.000000001, false, "a", 0, true, "b"},
      {0, 1.000000001, 1.0, true, "b", 1e-8, false, "a"},
      {0, 1.0, 1.000000001, false, "b", 1e-8, true, "a"},
      {1e-8, 1.0, 1.5, true, "a", 1, false, "a"},
      {1, 1.5, 1.0, true, "a", 0.1, true, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first_precision) + " -> " + std::to_string(c.new_precision) +
                 (c.below ? " min" : " max") + (c.add_far_pair ? " with an add" : ""));
    SetDSPrecision(c.first_precision);
    CDS_Priority pq;
    pq.Add(S("a"), R(c.first_priority));
    pq.Add(S("b"), R(c.second_priority));
    EXPECT_TRUE(SameValue(S(c.before), c.below ? pq.FindMin() : pq.FindMax()));
    SetDSPrecision(c.new_precision);
    if (c.add_far_pair) pq.Add(S("c"), R(c.below ? 100 : -100));
    EXPECT_TRUE(SameValue(S(c.after), c.below ? pq.FindMin() : pq.FindMax()));
    EXPECT_TRUE(SameValue(S(c.after), c.below ? pq.DeleteMin() : pq.DeleteMax()));
  }
}

TEST_F(DataStructures, GridCellsResizeAndKinds) {
  CDS_Grid grid(3, 2);
  EXPECT_TRUE(SameValue(R(0), grid.GetCell(2, 1)));
  grid.SetCell(2, 1, R(5));
  grid.SetCell(3, 0, R(9));  // outside: nothing
  grid.SetCell(0, -1, R(9));
  EXPECT_TRUE(SameValue(R(0), grid.GetCell(3, 0)));
  grid.AddCell(2, 1, S("ignored text, number 0"));
  EXPECT_TRUE(SameValue(R(5), grid.GetCell(2, 1)));
  grid.SetCell(0, 0, S("ab"));
  grid.AddCell(0, 0, S("cd"));
  grid.AddCell(0, 0, R(7));  // a real adds its (empty) text to a string cell
  grid.MultiplyCell(0, 0, R(3));
  EXPECT_TRUE(SameValue(S("abcd"), grid.GetCell(0, 0)));
  grid.MultiplyCell(2, 1, R(3));
  EXPECT_TRUE(SameValue(R(15), grid.GetCell(2, 1)));

  ASSERT_TRUE(grid.Resize(4, 1));
  EXPECT_EQ(grid.width(), 4);
  EXPECT_EQ(grid.height(), 1);
  EXPECT_TRUE(SameValue(S("abcd"), grid.GetCell(0, 0)));
  EXPECT_TRUE(SameValue(R(0), grid.GetCell(3, 0)));
  EXPECT_TRUE(SameValue(R(0), grid.GetCell(2, 1)));
  ASSERT_TRUE(grid.Resize(4, 3));
  EXPECT_TRUE(SameValue(R(0), grid.GetCell(2, 1)));  // dropped cells come back as 0

  // Absurd or negative sizes never allocate: refused, or counted as 0.
  EXPECT_FALSE(grid.Resize(1 << 30, 1 << 30));
  EXPECT_EQ(grid.width(), 4);
  EXPECT_TRUE(SameValue(S("abcd"), grid.GetCell(0, 0)));
  CDS_Grid huge(2000000000, 2000000000);
  EXPECT_EQ(huge.width(), 0);
  EXPECT_EQ(huge.height(), 0);
  EXPECT_TRUE(SameValue(R(0), huge.GetCell(0, 0)));
  CDS_Grid negative(-3, 5);
  EXPECT_EQ(negative.width(), 0);
  EXPECT_EQ(negative.height(), 5);
  EXPECT_EQ(negative.GetSum(0, 0, 10, 10), 0);
  ASSERT_TRUE(negative.Resize(2, -1));
  EXPECT_EQ(negative.height(), 0);
}

TEST_F(DataStructures, GridRectanglesClipInAnyCornerOrder) {
  CDS_Grid grid(4, 4);
  grid.SetRegion(5, 5, -3, 2, R(1));  // columns 0..3, rows 2..3
  EXPECT_EQ(grid.GetSum(0, 0, 3, 3), 8);
  EXPECT_EQ(grid.GetSum(0, 0, 3, 1), 0);
  grid.AddRegion(1, 1, 2, 2, R(2));
  EXPECT_EQ(grid.GetSum(0, 0, 3, 3), 16);
  grid.MultiplyRegion(2, 2, 1, 1, R(10));   // (1,1),(2,1) 2 -> 20; (1,2),(2,2) 3 -> 30
  EXPECT_EQ(grid.GetSum(0, 0, 3, 3), 106);  // six 1s, two 20s, two 30s
  EXPECT_EQ(grid.GetMax(0, 0, 3, 3), 30);
  EXPECT_EQ(grid.GetMin(0, 0, 3, 3), 0);
  EXPECT_EQ(grid.GetMean(0, 2, 3, 3), (1 + 30 + 30 + 1 + 4) / 8.0);
  EXPECT_EQ(grid.GetSum(10, 10, 20, 20), 0);  // entirely outside: touches nothing
  EXPECT_EQ(grid.GetMean(10, 10, 20, 20), 0);

  CDS_Grid strings(2, 2);
  strings.Clear(S("s"));
  EXPECT_EQ(strings.GetMax(0, 0, 1, 1), -100000000);
  EXPECT_EQ(strings.GetMin(0, 0, 1, 1), 100000000);
  EXPECT_EQ(strings.GetMean(0, 0, 1, 1), 0);
  strings.AddRegion(0, 0, 1, 0, S("!"));
  EXPECT_TRUE(SameValue(S("s!"), strings.GetCell(1, 0)));
  EXPECT_TRUE(SameValue(S("s"), strings.GetCell(1, 1)));  // shared text copied, not changed
  strings.MultiplyRegion(0, 0, 1, 1, R(2));
  EXPECT_TRUE(SameValue(S("s"), strings.GetCell(0, 1)));
}

TEST_F(DataStructures, GridDisksAndSearches) {
  CDS_Grid grid(5, 5);
  grid.SetDisk(R(7), 2, 2, 1);  // the centre and its four neighbours
  EXPECT_EQ(grid.GetSum(0, 0, 4, 4), 35);
  for (auto [x, y] : {std::pair{2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3}}) {
    EXPECT_TRUE(SameValue(R(7), grid.GetCell(x, y))) << x << "," << y;
  }
  EXPECT_EQ(grid.GetDiskSum(2, 2, 1), 35);
  EXPECT_EQ(grid.GetDiskMean(2, 2, 1.5), 35 / 9.0);
  EXPECT_EQ(grid.GetDiskMax(2, 2, 0.5), 7);
  EXPECT_EQ(grid.GetDiskMin(2, 2, 1), 7);

  CDS_Grid small(3, 3);
  small.SetDisk(R(1), 1, 1, 0);
  EXPECT_EQ(small.GetSum(0, 0, 2, 2), 1);
  EXPECT_TRUE(SameValue(R(1), small.GetCell(1, 1)));
  small.SetDisk(R(5), 1.5, 1, 0);  // radius 0 between cells: nothing
  EXPECT_EQ(small.GetSum(0, 0, 2, 2), 1);
  small.AddDisk(R(1), 1, 1, -1);  // a negative radius covers nothing
  EXPECT_EQ(small.GetSum(0, 0, 2, 2), 1);
  small.MultiplyDisk(R(4), 1, 1, 5);
  EXPECT_EQ(small.GetDiskSum(1, 1, 5), 4);

  CDS_Grid find(4, 4);
  find.SetCell(3, 0, R(2));
  find.SetCell(1, 3, R(2));
  find.SetCell(2, 2, S("gem"));
  EXPECT_EQ(find.ValueExists(0, 0, 3, 3, R(2)), 1);
  EXPECT_EQ(find.ValueX(0, 0, 3, 3, R(2)), 1);  // column by column: (1,3) before (3,0)
  EXPECT_EQ(find.ValueY(0, 0, 3, 3, R(2)), 3);
  EXPECT_EQ(find.ValueX(2, 0, 3, 3, R(2)), 3);
  EXPECT_EQ(find.ValueExists(0, 0, 3, 3, R(9)), 0);
  EXPECT_EQ(find.ValueX(0, 0, 3, 3, R(9)), 0);
  EXPECT_EQ(find.ValueExists(0, 0, 3, 3, S("gem")), 0);  // rectangles skip string cells
  EXPECT_EQ(find.ValueDiskExists(S("gem"), 2, 2, 0.5), 1);
  EXPECT_EQ(find.ValueDiskX(S("gem"), 2, 2, 3), 2);
  EXPECT_EQ(find.ValueDiskY(S("gem"), 2, 2, 3), 2);
  EXPECT_EQ(find.ValueDiskX(R(2), 3, 0, 1), 3);
  EXPECT_EQ(find.ValueDiskExists(R(2), 0, 0, 1), 0);
}

TEST_F(DataStructures, IdTablesReuseTheLowestFreeId) {
  CDS_Table<CDS_Stack> table;
  EXPECT_EQ(table.Add(std::make_unique<CDS_Stack>()), 0);
  EXPECT_EQ(table.Add(std::make_unique<CDS_Stack>()), 1);
  EXPECT_EQ(table.Add(std::make_unique<CDS_Stack>()), 2);
  EXPECT_TRUE(table.Remove(1));
  EXPECT_TRUE(table.Remove(0));
  EXPECT_FALSE(table.Remove(0));
  EXPECT_EQ(table.used_count(), 3);
  EXPECT_EQ(table.Find(0), nullptr);
  EXPECT_NE(table.Find(2), nullptr);
  EXPECT_NE(table.Find(2.5), nullptr);  // ties to even: 2
  EXPECT_EQ(table.Find(1.5), table.Find(2));
  EXPECT_EQ(table.Find(-0.4), nullptr);
  EXPECT_EQ(table.Find(3), nullptr);
  EXPECT_EQ(table.Find(1e300), nullptr);
  EXPECT_EQ(table.Find(std::numeric_limits<double>::quiet_NaN()), nullptr);
  EXPECT_EQ(table.Add(std::make_unique<CDS_Stack>()), 0);
  EXPECT_EQ(table.Add(std::make_unique<CDS_Stack>()), 1);
  EXPECT_EQ(table.Add(std::make_unique<CDS_Stack>()), 3);
  EXPECT_EQ(table.used_count(), 4);
  // Ids as RoundToInt32 takes them, with entry 0 present: NaN and the
  // halves about 0 name it; negative, past the end and beyond any integer
  // name none.
  const struct {
    double id;
    CDS_Stack* found;
  } ids[] = {{std::numeric_limits<double>::quiet_NaN(), table.Find(0)},
             {-0.5, table.Find(0)},
             {0.5, table.Find(0)},
             {-0.6, nullptr},
             {-1e300, nullptr},
             {3.5, nullptr},  // ties to even: 4, past the end
             {4, nullptr},
             {9223372036854775808.0, nullptr},
             {-std::numeric_limits<double>::infinity(), nullptr},
             {std::numeric_limits<double>::infinity(), nullptr}};
  ASSERT_NE(table.Find(0), nullptr);
  for (const auto& c : ids) {
    EXPECT_EQ(table.Find(c.id), c.found) << c.id;
    if (c.found == nullptr) {
      EXPECT_FALSE(table.Remove(c.id)) << c.id;
    }
  }
  EXPECT_TRUE(table.Remove(std::numeric_limits<double>::quiet_NaN()));  // id 0
  EXPECT_EQ(table.Find(0), nullptr);
  EXPECT_EQ(table.used_count(), 4);
}

}  // namespace

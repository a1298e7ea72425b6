// Sorted maps and priority queues keep, in their trees, every order their
// arrays gave: which of equal keys an operation finds, where a key within the
// tolerance of others goes, which of equal priorities comes first, also as
// the precision changes. Long random runs over tables of ties, near ties and
// duplicates are checked step by step against the arrays, operation for
// operation as the containers are defined.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "functions/Support_Data_Structures.h"
#include "math_test_support.h"
#include "start/Run_State.h"

namespace {

using builtin_test::R;
using builtin_test::S;
using builtin_test::SameValue;

int32_t Cmp(const RValue& a, const RValue& b) { return CompareDSValues(a, b); }

// The sorted map as two arrays.
struct ArrayMap {
  std::vector<RValue> keys, values;

  int32_t n() const { return static_cast<int32_t>(keys.size()); }
  int32_t Lower(const RValue& key, int32_t lo, int32_t hi) const {
    while (hi - lo >= 8) {
      const int32_t mid = (lo + hi) / 2;
      if (Cmp(keys[size_t(mid)], key) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    for (int32_t i = lo; i <= hi; ++i)
      if (Cmp(keys[size_t(i)], key) >= 0) return i;
    return -1;
  }
  int32_t Upper(const RValue& key, int32_t lo, int32_t hi) const {
    while (hi - lo >= 8) {
      const int32_t mid = (lo + hi) / 2;
      if (Cmp(keys[size_t(mid)], key) > 0) {
        hi = mid - 1;
      } else {
        lo = mid;
      }
    }
    for (int32_t i = hi; i >= lo; --i)
      if (Cmp(keys[size_t(i)], key) <= 0) return i;
    return -1;
  }
  int32_t Equal(const RValue& key) const {
    const int32_t i = Lower(key, 0, n() - 1);
    return i >= 0 && Cmp(keys[size_t(i)], key) == 0 ? i : -1;
  }
  void Add(const RValue& key, const RValue& value) {
    const size_t p = size_t(Upper(key, 0, n() - 1) + 1);
    keys.insert(keys.begin() + ptrdiff_t(p), key);
    values.insert(values.begin() + ptrdiff_t(p), value);
  }
  void Delete(const RValue& key) {
    const int32_t i = Equal(key);
    if (i < 0) return;
    keys.erase(keys.begin() + i);
    values.erase(values.begin() + i);
  }
  RValue Previous(const RValue& key) const {
    if (keys.empty()) return R(0);
    const int32_t i = Lower(key, 0, n() - 1);
    if (i > 0) return keys[size_t(i - 1)];
    return i == -1 ? keys.back() : R(0);
  }
  RValue Next(const RValue& key) const {
    const int32_t j = Upper(key, 0, n() - 1);
    return j + 1 < n() ? keys[size_t(j + 1)] : R(0);
  }
};

// A map and its arrays, edited alike; each added or replacing value is new,
// every third one a text.
struct MapPair {
  CDS_Map map;
  ArrayMap ref;
  double next_value = 0;

  RValue NewValue() {
    const double v = next_value++;
    return std::fmod(v, 3) == 2 ? S("value " + std::to_string(v)) : R(v);
  }
  void Add(const RValue& key) {
    const RValue value = NewValue();
    map.Add(key, value);
    ref.Add(key, value);
  }
  void Delete(const RValue& key) {
    map.Delete(key);
    ref.Delete(key);
  }
  void Replace(const RValue& key) {
    const RValue value = NewValue();
    map.Replace(key, value);
    if (const int32_t i = ref.Equal(key); i >= 0) ref.values[size_t(i)] = value;
  }
};

// The priority queue as two unsorted arrays.
struct ArrayPriority {
  std::vector<RValue> values, priorities;

  int32_t Extreme(bool below) const {
    if (values.empty()) return -1;
    size_t best = 0;
    for (size_t b = 1; b < priorities.size(); ++b) {
      const int32_t c = Cmp(priorities[b], priorities[best]);
      if (below ? c < 0 : c > 0) best = b;
    }
    return int32_t(best);
  }
  int32_t Match(const RValue& value) const {
    for (size_t i = 0; i < values.size(); ++i)
      if (Cmp(values[i], value) == 0) return int32_t(i);
    return -1;
  }
  void RemoveAt(int32_t i) {
    values[size_t(i)] = values.back();
    priorities[size_t(i)] = priorities.back();
    values.pop_back();
    priorities.pop_back();
  }
  RValue Take(bool below) {
    const int32_t i = Extreme(below);
    if (i < 0) return R(0);
    RValue v = values[size_t(i)];
    RemoveAt(i);
    return v;
  }
};

// Keys and priorities: exact duplicates, chains of values each within the
// tolerance of the next but not of the one after, both zeros, values equal
// only by the relative tolerance, strings with duplicates and prefixes.
std::vector<RValue> TieTable() {
  std::vector<RValue> table;
  for (int k = 0; k < 8; ++k) table.push_back(R(1.0 + k * 0.6e-8));
  for (int k = 0; k < 8; ++k) table.push_back(R(5.0 - k * 0.6e-8));
  for (double v : {2.0, 2.0, 2.0, -0.0, 0.0, 3.5, 1e-13, 5e-13, -4e-13, 1e6, 1e6 + 1e-7, 1e6 + 2e-6,
                   -1e6, -1e6 - 1e-7})
    table.push_back(R(v));
  for (const char* text : {"", "a", "a", "b", "ab", "b"}) table.push_back(S(text));
  return table;
}

class DataStructureOrders : public ::testing::Test {
 protected:
  void TearDown() override { ResetRunState(); }

  // A key or priority: mostly whole numbers with many duplicates, often from
  // the table of ties.
  RValue Pick(std::mt19937& rng, int whole) const {
    if (rng() % 2 == 0) return table_[rng() % table_.size()];
    return R(double(rng() % uint32_t(whole)));
  }
  static void MaybeChangePrecision(std::mt19937& rng) {
    if (rng() % 300 != 0) return;
    const double precisions[] = {1e-8, 0, 0.5, 1e-9, 1e-8};
    SetDSPrecision(precisions[rng() % 5]);
  }

  const std::vector<RValue> table_ = TieTable();
};

TEST_F(DataStructureOrders, MapsFindAndPlaceAsTheirArraysDid) {
  // Seeds 1 to 3 draw from the table of ties, so keys soon go in out of
  // their exact order; seed 4 draws only whole numbers and text, whose
  // duplicates keep the exact order (the map's quicker way) all along.
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const bool ties = seed != 4;
    MapPair pair;
    CDS_Map& map = pair.map;
    ArrayMap& ref = pair.ref;
    // Grow to a few thousand entries (several levels of the tree), then
    // shrink and grow again.
    for (int step = 0; step < 30000; ++step) {
      MaybeChangePrecision(rng);
      const bool growing = (step / 6000) % 2 == 0;
      RValue key = Pick(rng, 400);
      if (!ties && key.IsReal()) key = R(std::floor(key.real));
      const uint32_t op = rng() % 16;
      if (op < (growing ? 8u : 3u)) {
        pair.Add(key);
      } else if (op < 10) {
        pair.Delete(key);
      } else if (op == 10) {
        pair.Replace(key);
      } else if (op == 11) {
        ASSERT_EQ(map.Exists(key), ref.Equal(key) >= 0) << step;
      } else if (op == 12) {
        const int32_t i = ref.Equal(key);
        ASSERT_TRUE(SameValue(i >= 0 ? ref.values[size_t(i)] : R(0), map.FindValue(key))) << step;
      } else if (op == 13) {
        ASSERT_TRUE(SameValue(ref.Previous(key), map.FindPrevious(key))) << step;
        ASSERT_TRUE(SameValue(ref.Next(key), map.FindNext(key))) << step;
      } else if (op == 14 && ref.n() > 0) {
        const int32_t lo = int32_t(rng() % uint32_t(ref.n()));
        const int32_t hi = lo + int32_t(rng() % uint32_t(ref.n() - lo)) - 1;
        ASSERT_EQ(map.LowerIndex(key, lo, hi), ref.Lower(key, lo, hi)) << step;
        ASSERT_EQ(map.UpperIndex(key, lo, hi), ref.Upper(key, lo, hi)) << step;
      } else if (op == 15) {
        ASSERT_TRUE(SameValue(ref.n() ? ref.keys.front() : R(0), map.FindFirst())) << step;
        ASSERT_TRUE(SameValue(ref.n() ? ref.keys.back() : R(0), map.FindLast())) << step;
      }
      ASSERT_EQ(map.count(), ref.n()) << step;
    }
    EXPECT_GT(pair.next_value, 5000);
  }
}

// Keys about the edges of the bands that a map's index hashes reals by (at
// the first precision a band is 2^-24 wide): halves of a band and a
// tolerance either side; a rising chain each within the tolerance of the
// next, which keeps the exact order; reals about 2^51 bands, where the
// bands are the reals themselves; huge, tiny and infinite reals; both zeros;
// strings with duplicates.
std::vector<RValue> BandEdgeTable() {
  std::vector<RValue> table;
  const double band = 0x1p-24;
  for (int k = -3; k <= 3; ++k) {
    for (double d : {-1e-8, -0.5e-8, 0.0, 0.5e-8, 1e-8}) table.push_back(R(0.5 + k * band / 2 + d));
  }
  for (int k = 0; k < 6; ++k) table.push_back(R(7.0 + k * 0.9e-8));
  for (double v :
       {0x1p27, 0x1p27 + 0x1p-26, 0x1p27 - 0x1p-26, 0x1p27 - 0x1p-27, 0x1p28, 0x1p28 + 0x1p-24,
        -0x1p27 - 0x1p-27, 1e300, -1e300, 1e-310, 0.0, -0.0, double(INFINITY), -double(INFINITY)})
    table.push_back(R(v));
  // Texts of every length the hash reads differently, some differing in
  // one byte only.
  for (const char* text :
       {"", "k", "k", "key", "kez", "abcd", "abcdefgh", "abcdefgi", "abcdefghi", "key 500.5",
        "key 500.6", "abcdefghijklmnop", "abcdefghijklmnoq", "abcdefghijklmnopq",
        "player_inventory_slot_12_item", "player_inventory_slot_13_item"})
    table.push_back(S(text));
  return table;
}

TEST_F(DataStructureOrders, MapsFindByTheirIndexWhatTheirArraysFound) {
  // Mostly edits and searches for equal keys, which the index answers while
  // the order waits; now and then a search that needs the order, a change
  // of precision (to tolerances the index works with and to ones it cannot)
  // or a clear, after which the exact order holds again.
  const std::vector<RValue> edges = BandEdgeTable();
  const double precisions[] = {1e-8, 0.6e-8, 0.5, 1e-9, 0, 2e-8, 1e-300, 1e300};
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    MapPair pair;
    CDS_Map& map = pair.map;
    ArrayMap& ref = pair.ref;
    for (int step = 0; step < 20000; ++step) {
      SCOPED_TRACE(step);
      if (rng() % 700 == 0) SetDSPrecision(precisions[rng() % 8]);
      if (rng() % 2500 == 0) {
        map.Clear();
        ref = ArrayMap();
      }
      RValue key = rng() % 4 != 0 ? edges[rng() % edges.size()] : R(double(rng() % 40));
      // Half the texts in a buffer of their own, as a key made at run time.
      if (key.IsString() && rng() % 2 == 0) key = S(key.string.view());
      const uint32_t op = rng() % 64;
      if (op < 28) {
        pair.Add(key);
      } else if (op < 40) {
        pair.Delete(key);
      } else if (op < 46) {
        pair.Replace(key);
      } else if (op < 52) {
        ASSERT_EQ(map.Exists(key), ref.Equal(key) >= 0);
      } else if (op < 62) {
        const int32_t i = ref.Equal(key);
        ASSERT_TRUE(SameValue(i >= 0 ? ref.values[size_t(i)] : R(0), map.FindValue(key)));
      } else if (op == 62) {
        ASSERT_TRUE(SameValue(ref.Previous(key), map.FindPrevious(key)));
        ASSERT_TRUE(SameValue(ref.Next(key), map.FindNext(key)));
        ASSERT_TRUE(SameValue(ref.n() ? ref.keys.front() : R(0), map.FindFirst()));
      } else {
        ASSERT_EQ(map.LowerIndex(key, 0, ref.n() - 1), ref.Lower(key, 0, ref.n() - 1));
        ASSERT_EQ(map.UpperIndex(key, 0, ref.n() - 1), ref.Upper(key, 0, ref.n() - 1));
      }
      ASSERT_EQ(map.count(), ref.n());
    }
    // The whole order at the end, key by key.
    for (int32_t i = 0; i < ref.n(); ++i) {
      const RValue& key = ref.keys[size_t(i)];
      ASSERT_EQ(map.LowerIndex(key, i, i), ref.Lower(key, i, i)) << i;
    }
    SetDSPrecision(kDefaultDSPrecision);
  }
}

TEST_F(DataStructureOrders, PriorityQueuesTakeThePairsTheirScansTook) {
  // The last table holds priorities that are not finite, where the queue
  // goes back to the scan.
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<RValue> extra;
    if (seed == 4) {
      extra = {R(std::numeric_limits<double>::quiet_NaN()), R(INFINITY), R(-INFINITY), R(INFINITY)};
    }
    CDS_Priority pq;
    ArrayPriority ref;
    double next_value = 0;
    for (int step = 0; step < 30000; ++step) {
      MaybeChangePrecision(rng);
      RValue priority = Pick(rng, 60);
      if (!extra.empty() && rng() % 20 == 0) priority = extra[rng() % extra.size()];
      const bool growing = (step / 5000) % 2 == 0;
      const uint32_t op = rng() % 18;
      if (op < (growing ? 8u : 4u)) {
        const RValue value = R(next_value++);
        pq.Add(value, priority);
        ref.values.push_back(value);
        ref.priorities.push_back(priority);
      } else if (op < 10) {
        ASSERT_TRUE(SameValue(ref.Take(true), pq.DeleteMin())) << step;
      } else if (op < 12) {
        ASSERT_TRUE(SameValue(ref.Take(false), pq.DeleteMax())) << step;
      } else if (op == 12) {
        const int32_t lo = ref.Extreme(true), hi = ref.Extreme(false);
        ASSERT_TRUE(SameValue(lo >= 0 ? ref.values[size_t(lo)] : R(0), pq.FindMin())) << step;
        ASSERT_TRUE(SameValue(hi >= 0 ? ref.values[size_t(hi)] : R(0), pq.FindMax())) << step;
      } else if (op == 13 && next_value > 0) {
        const RValue value = R(double(rng() % uint32_t(next_value)));
        pq.ChangePriority(value, priority);
        if (const int32_t i = ref.Match(value); i >= 0) ref.priorities[size_t(i)] = priority;
      } else if (op == 14 && next_value > 0) {
        const RValue value = R(double(rng() % uint32_t(next_value)));
        pq.DeleteValue(value);
        if (const int32_t i = ref.Match(value); i >= 0) ref.RemoveAt(i);
      } else if (op == 15 && next_value > 0) {
        const RValue value = R(double(rng() % uint32_t(next_value)));
        const int32_t i = ref.Match(value);
        ASSERT_TRUE(SameValue(i >= 0 ? ref.priorities[size_t(i)] : R(0), pq.FindPriority(value)));
      } else if (op == 16) {
        // A pair taken and given back at once, after the extremes were asked
        // for, so that the queue keeps its answers across both.
        ASSERT_TRUE(SameValue(ref.values.empty() ? R(0) : ref.values[size_t(ref.Extreme(true))],
                              pq.FindMin()));
        const RValue value = R(next_value++);
        pq.Add(value, priority);
        ref.values.push_back(value);
        ref.priorities.push_back(priority);
        if (rng() % 2 == 0) {
          pq.DeleteValue(value);
          ref.RemoveAt(ref.Match(value));
        } else {
          const bool below = rng() % 2 == 0;
          ASSERT_TRUE(SameValue(ref.Take(below), below ? pq.DeleteMin() : pq.DeleteMax()));
        }
      } else if (op == 17) {
        const int32_t lo = ref.Extreme(true), hi = ref.Extreme(false);
        ASSERT_TRUE(SameValue(lo >= 0 ? ref.values[size_t(lo)] : R(0), pq.FindMin())) << step;
        ASSERT_TRUE(SameValue(hi >= 0 ? ref.values[size_t(hi)] : R(0), pq.FindMax())) << step;
      }
      ASSERT_EQ(pq.count(), int32_t(ref.values.size())) << step;
    }
  }
}

// Priorities each within the tolerance of the next, falling: the scan steps
// to every later one that is below the one it holds, a long way through the
// queue, and the queue follows it.
TEST_F(DataStructureOrders, PriorityChainsWithinTheToleranceEndWhereTheScanEnds) {
  for (double step : {0.6e-8, 0.3e-8, 1.1e-8}) {
    SCOPED_TRACE(step);
    CDS_Priority pq;
    ArrayPriority ref;
    for (int i = 0; i < 400; ++i) {
      const RValue priority = R(1.0 - i * step + (i % 3 == 0 ? 0.2e-8 : 0));
      pq.Add(R(i), priority);
      ref.values.push_back(R(i));
      ref.priorities.push_back(priority);
    }
    while (!ref.values.empty()) {
      const bool lowest = ref.values.size() % 2 == 0;
      const RValue expected = ref.Take(lowest);
      ASSERT_TRUE(SameValue(expected, lowest ? pq.DeleteMin() : pq.DeleteMax()));
    }
  }
}

}  // namespace

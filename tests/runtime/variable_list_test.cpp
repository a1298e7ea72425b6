// Variable lists: lazy arrays, missing values and the saved record.
#include <gtest/gtest.h>

#include "base/Option_Main.h"
#include "base/Support_Stream.h"
#include "runtime/Variable_Class.h"
#include "start/Run_State.h"

namespace {

// Checks how a variable list stores scalars and array elements under numeric ids, and how it
// copies, saves and loads them. Each test starts with an empty list_ and reads through value_,
// which GetValue fills when it returns true. Some tests also look at the stored rows directly,
// since their sizes show how much a write allocated. Run state is reset after each test.
class VariableList : public ::testing::Test {
 protected:
  void TearDown() override { ResetRunState(); }
  CVariableList list_;
  RValue value_;
};

TEST_F(VariableList, ArrayWritesCreateTheScalarAndGrowOneRow) {
  list_.SetValue(7, 5, RValue::Real(1));
  ASSERT_TRUE(list_.GetValue(7, 0, value_));
  EXPECT_EQ(value_.real, 0);
  ASSERT_TRUE(list_.GetValue(7, 4, value_));
  EXPECT_EQ(value_.real, 0);
  ASSERT_TRUE(list_.GetValue(7, 5, value_));
  EXPECT_EQ(value_.real, 1);
  // The write to index 5 made the row six long, zero-filled before it, so index 6 is still
  // missing.
  EXPECT_FALSE(list_.GetValue(7, 6, value_));
  EXPECT_FALSE(list_.GetValue(7, 32000, value_));
  EXPECT_FALSE(list_.GetValue(8, 0, value_));
  ASSERT_EQ(list_.items()[0].rows.size(), 1u);
  EXPECT_EQ(list_.items()[0].rows[0].size(), 6u);
}

TEST_F(VariableList, IndexZeroIsTheScalarAndRowsAreSparse) {
  list_.SetValue(1, 0, RValue::String("a"));
  ASSERT_TRUE(list_.GetValue(1, 0, value_));
  EXPECT_EQ(value_.string, "a");
  // The index splits into row 2, column 3: three rows exist, the last is four long and the skipped
  // ones stay empty.
  list_.SetValue(1, 2 * kArrayRowLength + 3, RValue::Real(9));
  ASSERT_EQ(list_.items()[0].rows.size(), 3u);
  EXPECT_TRUE(list_.items()[0].rows[0].empty());
  EXPECT_EQ(list_.items()[0].rows[2].size(), 4u);
  EXPECT_FALSE(list_.GetValue(1, 1, value_));
  // A negative index stores nothing that can be read back.
  list_.SetValue(1, -1, RValue::Real(1));
  EXPECT_FALSE(list_.GetValue(1, -1, value_));
}

TEST_F(VariableList, MissingValuesReadAsZeroUnderTheSetting) {
  GameSettings.TreatUninitializedAsZero = true;
  // Starting from a string shows that the missing read overwrites the output with a real zero.
  value_ = RValue::String("x");
  ASSERT_TRUE(list_.GetValue(3, 0, value_));
  EXPECT_TRUE(value_.IsReal());
  EXPECT_EQ(value_.real, 0);
}

TEST_F(VariableList, AssignCopiesDeeply) {
  list_.SetValue(2, 0, RValue::Real(1));
  list_.SetValue(4, 40000, RValue::String("s"));
  CVariableList copy;
  copy.SetValue(9, 0, RValue::Real(1));
  // Assign replaces the old contents, so id 9 disappears. The later write to the source must not
  // reach the copy.
  copy.Assign(list_);
  list_.SetValue(4, 40000, RValue::Real(5));
  ASSERT_EQ(copy.count(), 2);
  EXPECT_EQ(copy.items()[0].id, 2);
  ASSERT_TRUE(copy.GetValue(4, 40000, value_));
  EXPECT_EQ(value_.string, "s");
  EXPECT_FALSE(copy.GetValue(9, 0, value_));
}

TEST_F(VariableList, RecordIsByteExactAndRoundTrips) {
  list_.SetValue(100001, 0, RValue::String("hi"));
  // The smaller id is added second, and the record keeps that order instead of sorting by id.
  list_.SetValue(100000, 2, RValue::Real(0.5));
  CStream stream;
  list_.SaveToStream(stream);
  // version, count; id, value (kind, real, string), rows; ...
  CStream expected;
  expected.WriteInteger(440);
  expected.WriteInteger(2);
  expected.WriteInteger(100001);
  expected.WriteInteger(1);
  // Both the real and the string are written whatever the kind, so the unused one appears as 0 or
  // as an empty string.
  expected.WriteReal(0);
  expected.WriteString("hi");
  expected.WriteInteger(0);
  expected.WriteInteger(100000);
  expected.WriteInteger(0);
  expected.WriteReal(0);
  expected.WriteString("");
  // One row of three elements: writing index 2 also filled 0 and 1.
  expected.WriteInteger(1);
  expected.WriteInteger(3);
  for (double v : {0.0, 0.0, 0.5}) {
    expected.WriteInteger(0);
    expected.WriteReal(v);
    expected.WriteString("");
  }
  EXPECT_EQ(stream.View(), expected.View());

  stream.SetPosition(0);
  CVariableList loaded;
  EXPECT_TRUE(loaded.LoadFromStream(stream));
  CStream again;
  loaded.SaveToStream(again);
  EXPECT_EQ(again.View(), stream.View());
}

TEST_F(VariableList, OtherVersionsAndDamagedRecordsLeaveTheListEmpty) {
  list_.SetValue(1, 0, RValue::Real(1));
  CStream wrong;
  wrong.WriteInteger(441);
  wrong.WriteInteger(1);
  wrong.SetPosition(0);
  EXPECT_FALSE(list_.LoadFromStream(wrong));
  // A rejected version still discards what the list held before.
  EXPECT_EQ(list_.count(), 0);
  EXPECT_EQ(wrong.Position(), 4);  // nothing after the version is read

  CStream huge;
  huge.WriteInteger(440);
  huge.WriteInteger(1);
  huge.WriteInteger(5);
  WriteValue(huge, RValue::Real(1));
  huge.WriteInteger(0x7FFFFFFF);  // rows the stream cannot hold
  huge.SetPosition(0);
  list_.SetValue(1, 0, RValue::Real(1));
  // An impossible row count throws instead of returning false, and the entry already begun must
  // not remain in the list.
  EXPECT_THROW(list_.LoadFromStream(huge), StreamReadError);
  EXPECT_EQ(list_.count(), 0);
}

}  // namespace

// Instances: the saved-room record (field order, round trip, truncation)
// and copying one instance into another.
#include <gtest/gtest.h>

#include <string>

#include "base/Support_Stream.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "start/Run_State.h"

namespace {

class InstanceRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }

  // Every field away from a new instance's value, the box deliberately not
  // the one the geometry would give.
  static void Fill(CInstance& instance) {
    instance.id = 100123;
    instance.sprite_index = 4;
    instance.image_index = 2.5;
    instance.image_speed = 0.25;
    instance.image_xscale = -2;
    instance.image_yscale = 3;
    instance.image_angle = 33;
    instance.image_alpha = 0.5;
    instance.image_blend = 0x123456;
    instance.mask_index = 6;
    instance.depth = -7.5;
    instance.precise = true;
    instance.x = 11.25;
    instance.y = -12.5;
    instance.xstart = 1;
    instance.ystart = 2;
    instance.xprevious = 3;
    instance.yprevious = 4;
    instance.direction = 45;
    instance.speed = 2;
    instance.friction = 0.125;
    instance.gravity_direction = 180;
    instance.gravity = 0.75;
    // The fields are written directly and disagree with speed 2 at 45 degrees, which would give
    // about 1.414. Load or Assign recomputing one representation from the other would therefore
    // show up.
    instance.hspeed = 1.5;
    instance.vspeed = -1.5;
    instance.bbox_left = 10;
    instance.bbox_top = 20;
    instance.bbox_right = 30;
    instance.bbox_bottom = 40;
    instance.visible = false;
    instance.solid = true;
    instance.persistent = true;
    instance.object_index = 0;
    // The values run -1, 9, 19 and so on, different in each slot, so alarms stored in the wrong
    // order would be noticed.
    for (int32_t i = 0; i < kAlarmCount; ++i) instance.alarm[size_t(i)] = i * 10 - 1;
    instance.deleted = true;
    instance.deactivated = true;
    instance.path_index = 3;
    instance.path_position = 0.375;
    instance.path_positionprevious = 0.25;
    instance.path_speed = -4;
    instance.path_scale = 2;
    instance.path_orientation = 90;
    instance.path_endaction = 3;
    instance.path_xorigin = 100;
    instance.path_yorigin = 200;
    instance.timeline_index = 2;
    instance.timeline_position = 17;
    instance.timeline_speed = 0.5;
    instance.creation_code = "score += 1;";
    // One real and one string value, the second at a nonzero second index, so both kinds and both
    // parts of the key go through the record.
    instance.variables.SetValue(7, 0, RValue::Real(42));
    instance.variables.SetValue(8, 3, RValue::String("text"));
  }

  // Compares the saved bytes, so it covers just what Save writes. Anything resolved on loading,
  // such as the object pointer, needs a check of its own.
  static void ExpectSame(const CInstance& a, const CInstance& b) {
    CStream first, second;
    a.Save(first);
    b.Save(second);
    EXPECT_EQ(first.View(), second.View());
  }
};

TEST_F(InstanceRecordTest, RoundTripKeepsEveryFieldAndTheBoxAsRead) {
  const int32_t object = NewObjectResource();
  CInstance source;
  Fill(source);
  // Load looks the object up again from its index, so a live one is needed to test the pointer
  // below.
  source.object_index = object;
  CStream stream;
  source.Save(stream);

  // Save leaves the position at the end of the record, so the stream has to be rewound before
  // loading.
  stream.SetPosition(0);
  CInstance loaded(1, 0, 0, -1);
  ASSERT_TRUE(loaded.Load(stream));
  // Nothing may be left over: in a stream holding several records, unread bytes would shift the
  // start of the next one.
  EXPECT_EQ(stream.Remaining(), 0);
  ExpectSame(source, loaded);
  EXPECT_EQ(loaded.object, GetObjectResource(object));
  // No sprites exist in this test, so recomputing the box would give the no-box value and clear
  // precise. Seeing 10, 30 and true shows that Load keeps what the record held.
  EXPECT_EQ(loaded.bbox_left, 10);
  EXPECT_EQ(loaded.bbox_right, 30);
  EXPECT_TRUE(loaded.precise);
  RValue value;
  ASSERT_TRUE(loaded.variables.GetValue(8, 3, value));
  EXPECT_EQ(value.string, "text");
}

// Reads the record at fixed offsets. The round trip alone would still pass if Save and Load
// changed their order together, which would break rooms saved earlier.
TEST_F(InstanceRecordTest, FieldLayout) {
  CInstance source;
  Fill(source);
  CStream stream;
  source.Save(stream);
  // Thirteen fields (76 bytes), six positions, seven motion reals, then the
  // box as left, right, top, bottom.
  stream.SetPosition(76 + 48 + 56);
  EXPECT_EQ(stream.ReadInteger(), 10);
  EXPECT_EQ(stream.ReadInteger(), 30);
  EXPECT_EQ(stream.ReadInteger(), 20);
  EXPECT_EQ(stream.ReadInteger(), 40);
  EXPECT_TRUE(stream.ReadBoolean() == false);  // visible
  EXPECT_TRUE(stream.ReadBoolean());           // solid
  EXPECT_TRUE(stream.ReadBoolean());           // persistent
  EXPECT_EQ(stream.ReadInteger(), 0);          // object_index
  for (int32_t i = 0; i < kAlarmCount; ++i) EXPECT_EQ(stream.ReadInteger(), i * 10 - 1);
  // Past deleted, deactivated, the path and the time line to the code.
  stream.SetPosition(352);
  // The offset adds up with four-byte integers and booleans and eight-byte reals: 180 up to the
  // box, 16 for the box, 12 for three flags, 4 for the object, 48 for the alarms, 8 for two more
  // flags and 84 for the path and the time line.
  EXPECT_EQ(stream.ReadString(), "score += 1;");
  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadInteger(), 100123);
  EXPECT_EQ(stream.ReadInteger(), 4);
  EXPECT_EQ(stream.ReadReal(), 2.5);
}

TEST_F(InstanceRecordTest, TruncatedRecordChangesNothing) {
  CInstance source;
  Fill(source);
  CStream full;
  source.Save(full);
  CInstance untouched(5, 1, 2, -1);
  CStream reference;
  untouched.Save(reference);
  // Tries each cut from 0 bytes to one short of the full record. Since even the last cut must
  // leave the target untouched, Load may change the instance only after the whole record has been
  // read.
  for (int64_t size = 0; size < full.Size(); ++size) {
    CStream cut(full.Memory(), size_t(size));
    CInstance target(5, 1, 2, -1);
    EXPECT_FALSE(target.Load(cut)) << size;
    CStream after;
    target.Save(after);
    EXPECT_EQ(after.View(), reference.View()) << size;
  }
}

// The variable list ends the record; one of another version would leave the
// records after it misread, so the instance refuses the record.
TEST_F(InstanceRecordTest, VariableListOfAnotherVersionFailsAndChangesNothing) {
  CInstance source;
  Fill(source);
  CStream stream;
  source.Save(stream);
  // The code string is stored as a four-byte length and its characters, so the list starts at 352
  // + 4 + 11 = 367.
  const int64_t list_start = 352 + 4 + int64_t(source.creation_code.size());
  stream.SetPosition(list_start);
  // Confirms that the offset really points at the version before it is overwritten. Reading moves
  // the position on, hence the second SetPosition.
  ASSERT_EQ(stream.ReadInteger(), kVariableListVersion);
  stream.SetPosition(list_start);
  stream.WriteInteger(kVariableListVersion + 1);
  stream.SetPosition(0);
  CInstance target(5, 1, 2, -1);
  CStream reference;
  target.Save(reference);
  // The fields before the list are all valid here, so the failure comes after they have been read,
  // and still none of them may reach the target.
  EXPECT_FALSE(target.Load(stream));
  CStream after;
  target.Save(after);
  EXPECT_EQ(after.View(), reference.View());
}

TEST_F(InstanceRecordTest, AssignCopiesEverythingDeeply) {
  CInstance source;
  Fill(source);
  CInstance copy(9, 0, 0, -1);
  copy.Assign(source);
  ExpectSame(source, copy);
  EXPECT_EQ(copy.id, 100123);
  EXPECT_EQ(copy.path_xorigin, 100);
  // Changing the source afterwards must not reach the copy. If the two shared their variables, the
  // copy would read 1 instead of 42.
  source.variables.SetValue(7, 0, RValue::Real(1));
  RValue value;
  ASSERT_TRUE(copy.variables.GetValue(7, 0, value));
  EXPECT_EQ(value.real, 42);
  // Assigning an instance to itself must not empty the list, as clearing the target before copying
  // from the source would.
  copy.Assign(copy);
  EXPECT_EQ(copy.variables.count(), 2);
}

}  // namespace

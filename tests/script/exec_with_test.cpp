// with over instance lists that the body changes, access by owner, the
// instance cache, and code that outlives its release.
#include "exec_fixture.h"
#include "script_support.h"

namespace exec_test {
namespace {

class ExecWith : public ExecTest {
 protected:
  // The base set-up comes first because it puts self and other into the room. The order of these
  // calls is the order of the active list, which the visit lists below depend on.
  void SetUp() override {
    ExecTest::SetUp();
    // self and other (object 0), then objects 1, 2 (a child of 1), 1, 3.
    a_ = room_.AddInstanceWithId(100010, 1, 0, 0);
    b_ = room_.AddInstanceWithId(100011, 2, 0, 0);
    c_ = room_.AddInstanceWithId(100012, 1, 0, 0);
    d_ = room_.AddInstanceWithId(100013, 3, 0, 0);
  }
  CInstance *a_ = nullptr, *b_ = nullptr, *c_ = nullptr, *d_ = nullptr;
};

TEST_F(ExecWith, AllVisitsTheActiveListInOrderAndSkipsDeleted) {
  // The instance stays in the list and is only marked, so the walk itself has to pass over it.
  c_->deleted = true;
  ASSERT_TRUE(Run("with (all) t_log()").ok);
  EXPECT_EQ(visits, (std::vector<int32_t>{100001, 100002, 100010, 100011, 100013}));
}

TEST_F(ExecWith, ObjectVisitsItsFamily) {
  ASSERT_TRUE(Run("with (1) t_log()").ok);
  // 100011 belongs to object 2 and is visited as a child of object 1. The order is that of the ids
  // here, not grouped by object.
  EXPECT_EQ(visits, (std::vector<int32_t>{100010, 100011, 100012}));
  visits.clear();
  // An instance id gives one visit. An id that nobody has and noone give no visits, and neither is
  // an error.
  ASSERT_TRUE(Run("with (100011) t_log(); with (100099) t_log(); with (noone) t_log()").ok);
  EXPECT_EQ(visits, (std::vector<int32_t>{100011}));
}

TEST_F(ExecWith, BodyRunsWithTheTargetAsSelfAndThePreviousSelfAsOther) {
  ASSERT_TRUE(Run("tag = 5; with (3) { mark = other.tag; other.seen = 1 }").ok);
  EXPECT_EQ(Get("mark", d_).real, 5);
  EXPECT_EQ(Get("seen").real, 1);
  // Self and other are restored after the body.
  ASSERT_TRUE(Run("with (3) {} after = 1; other.after2 = 1").ok);
  EXPECT_EQ(Get("after").real, 1);
  EXPECT_EQ(Get("after2", other_).real, 1);
}

TEST_F(ExecWith, BreakEndsOnlyAListWithButTheLoopAroundASingleTarget) {
  // The break leaves the inner walk after one instance, so each of the three passes logs once and
  // still reaches the addition to k.
  ASSERT_TRUE(
      Run("global.k = 0; for (i = 0; i < 3; i += 1) { with (all) { t_log(); break } global.k += "
          "1 }")
          .ok);
  EXPECT_EQ(Global("k"), 3);
  EXPECT_EQ(visits.size(), 3u);
  // A single target is not a loop of its own, so the break goes on to the for and ends it in the
  // first pass, before k is raised.
  ASSERT_TRUE(
      Run("global.k = 0; for (i = 0; i < 3; i += 1) { with (other) break; global.k += 1 }").ok);
  EXPECT_EQ(Global("k"), 0);
  // continue goes to the next instance, and in a single target it is spent.
  visits.clear();
  ASSERT_TRUE(
      Run("global.k = 0; with (1) { continue; t_log() } with (self) continue; global.k = 1").ok);
  EXPECT_TRUE(visits.empty());
  EXPECT_EQ(Global("k"), 1);
}

TEST_F(ExecWith, ExitInsideWithStopsTheWholeCode) {
  ASSERT_TRUE(Run("with (all) { t_log(); exit } global.after = 1").ok);
  EXPECT_EQ(visits.size(), 1u);
  // Global gives -999 for this name because the assignment after the with never ran.
  EXPECT_EQ(Global("after"), -999);
}

TEST_F(ExecWith, InstancesCreatedByTheBodyAreNotVisited) {
  ASSERT_TRUE(Run("with (all) { t_log(); t_spawn(1) }").ok);
  EXPECT_EQ(visits.size(), 6u);
  // Six instances were in the room and each of the six bodies added one, so the count is 12.
  // Walking the new ones as well would never end.
  EXPECT_EQ(room_.InstanceCount(), 12);
  visits.clear();
  ASSERT_TRUE(Run("with (2) { t_log(); t_spawn(2) }").ok);
  EXPECT_EQ(visits.size(), 1u);
}

TEST_F(ExecWith, InstancesRemovedByTheBodyEndTheWalkSafely) {
  // Each body removes its instance from the list at once; the walk re-reads
  // the live count and never reads past the shrunken list.
  ASSERT_TRUE(Run("with (all) t_purge()").ok);
  EXPECT_EQ(visits.size(), 3u);
  EXPECT_EQ(room_.InstanceCount(), 3);
  visits.clear();
  // The first walk may have removed the usual self, so this run takes one that is still in the
  // room.
  ASSERT_TRUE(Run("with (1) t_purge()", room_.GetInstance(0)).ok);
  EXPECT_LE(visits.size(), 2u);
}

TEST_F(ExecWith, WritesByObjectReachEveryLiveInstanceAndReadsTakeTheFirst) {
  c_->deleted = true;
  // The write through object 1 reaches a_ and b_ but not the deleted c_. b_ is then changed to 6,
  // so reading 5 proves that the first live instance answers.
  ASSERT_TRUE(Run("(1).v = 5; a = 1; with (100011) v = 6; r = (1).v; (all).w = 2").ok);
  EXPECT_EQ(Get("v", a_).real, 5);
  EXPECT_EQ(Get("v", b_).real, 6);
  EXPECT_EQ(Get("v", c_).string, "<missing>");
  EXPECT_EQ(Get("r").real, 5);
  EXPECT_EQ(Get("w", d_).real, 2);
  EXPECT_EQ(Get("w", c_).string, "<missing>");
}

TEST_F(ExecWith, MissingInstanceIdWritesNothingButReadingFails) {
  Outcome outcome = Run("(100099).v = 1; r = (100099).v");
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(MessageOf(outcome.error), "Unknown variable v");
  RValue value;
  // For a missing instance a store counts as done although nothing is written, while a read has no
  // value to give and fails.
  EXPECT_TRUE(SetVariableOf(100099, UserVariableId("v"), 0, RValue::Real(1)));
  EXPECT_FALSE(GetVariableOf(-1, UserVariableId("v"), 0, value));
  EXPECT_FALSE(SetVariableOf(-4, UserVariableId("v"), 0, value));
}

TEST_F(ExecWith, AlternatingInstanceIdsAreAnsweredFromTheCache) {
  // Both ids are looked up once here, before the search count is taken. The 200 alternating reads
  // that follow must add no search, which a cache holding only the latest id could not manage. The
  // sum is 100 * (1 + 2) = 300.
  ASSERT_TRUE(Run("(100010).n = 1; (100013).n = 2").ok);
  const int64_t before = InstanceSearchCount();
  ASSERT_TRUE(Run("r = 0; repeat (100) { r += (100010).n; r += (100013).n }").ok);
  EXPECT_EQ(Get("r").real, 300);
  EXPECT_EQ(InstanceSearchCount(), before);
}

TEST_F(ExecWith, ReadOnlyBuiltinRefusesStores) {
  EXPECT_FALSE(SetInstanceVariable(self_, FindBuiltinVariable("id"), 0, RValue::Real(1)));
  EXPECT_FALSE(SetInstanceVariable(self_, 9999, 0, RValue::Real(1)));
  RValue value;
  EXPECT_FALSE(GetInstanceVariable(self_, 9999, 0, value));
}

TEST_F(ExecWith, CodeReleasedWhileItRunsFinishesFirst) {
  CCode* code = CCode::Create("a = 1; t_release(); b = 2; with (all) c = 3", false);
  ASSERT_TRUE(code->Compile());
  // This has to be set before the run, since t_release() acts on it from inside the code.
  code_to_release = code;
  RValue result;
  // The release takes effect when this call returns, so code must not be used after it. The with
  // statement at the end of the text makes the run walk the tree well after the release was asked
  // for.
  EXPECT_TRUE(ExecuteCode(self_, other_, code, result));
  EXPECT_EQ(Get("b").real, 2);
  EXPECT_EQ(Get("c", d_).real, 3);
  // Freed on return; running the next code works as ever.
  EXPECT_TRUE(Run("z = 1").ok);
}

}  // namespace
}  // namespace exec_test

// Time lines: moment insertion and deletion order, the moment search from a
// position, records and the compile context.
#include <gtest/gtest.h>

#include <vector>

#include "base/Support_Stream.h"
#include "runtime/TimeLine_Class.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "start/Run_State.h"
#include "tools/writer/Resource_Writer.h"

namespace {

// Checks that a time line keeps its moments sorted by step with their events attached, then that
// time lines load from written records, compile and stay findable by name. Steps lists the moments
// in index order, so one comparison covers both order and uniqueness. The table tests share global
// run state, which their fixture starts before each test and resets after it. Load turns a chapter
// into bytes and passes them to LoadTimeLines, whose result it returns.
std::vector<int32_t> Steps(const CTimeLine& line) {
  std::vector<int32_t> steps;
  for (int32_t i = 0; i < line.Count(); ++i) steps.push_back(line.MomentStep(i));
  return steps;
}

TEST(TimeLineTest, AddKeepsStepsAscendingAndUnique) {
  CTimeLine line;
  line.AddMoment(5);
  line.AddMoment(1);
  line.AddMoment(3);
  // Kept to show that adding step 3 again leaves the existing event in place instead of replacing
  // it.
  CEvent* three = line.GetMomentEvent(1);
  line.AddMoment(3);
  EXPECT_EQ(Steps(line), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(line.GetMomentEvent(1), three);
  EXPECT_EQ(line.FindMoment(5), 2);
  EXPECT_EQ(line.FindMoment(4), -1);
  EXPECT_EQ(line.GetMomentEvent(3), nullptr);
  // A bad index gives step 0, which is also a valid step, so the result alone doesn't tell the two
  // apart.
  EXPECT_EQ(line.MomentStep(-1), 0);
}

TEST(TimeLineTest, DeleteFirstMiddleAndLastKeepTheirNeighbours) {
  for (int32_t doomed : {1, 3, 5}) {
    SCOPED_TRACE(doomed);
    CTimeLine line;
    for (int32_t s : {1, 3, 5}) {
      line.AddMoment(s);
      // Each event carries its own step in its code, so a deletion that shifted steps and events
      // differently would show up below.
      line.GetMomentEvent(line.FindMoment(s))->AddCodeAction("step = " + std::to_string(s));
    }
    line.DeleteMoment(doomed);
    line.DeleteMoment(4);  // no such moment
    ASSERT_EQ(line.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_NE(line.MomentStep(i), doomed);
      EXPECT_EQ(line.GetMomentEvent(i)->GetAction(0)->argument_texts[0],
                "step = " + std::to_string(line.MomentStep(i)));
    }
    EXPECT_LT(line.MomentStep(0), line.MomentStep(1));
  }
}

TEST(TimeLineTest, FirstMomentFromPosition) {
  CTimeLine line;
  EXPECT_EQ(line.FirstMomentFrom(0), 0);
  for (int32_t s : {0, 2, 3}) line.AddMoment(s);
  // The result is the first index whose step is at or after the position: 0.5 gives 1 (step 2),
  // and 3.5 gives 3, the count, as no moment is left.
  const std::pair<double, int32_t> cases[] = {{-1, 0},  {0, 0}, {0.5, 1}, {2, 1},
                                              {2.5, 2}, {3, 2}, {3.5, 3}};
  for (const auto& [position, index] : cases) EXPECT_EQ(line.FirstMomentFrom(position), index);
}

class TimeLineTableTest : public testing::Test {
 protected:
  void SetUp() override { StartRunState(); }
  void TearDown() override { ResetRunState(); }
  bool Load(const gamewriter::TableChapter& chapter) {
    gamewriter::ByteWriter out;
    gamewriter::WriteTableChapter(out, chapter);
    CStream stream(out.Data().data(), out.Size());
    return LoadTimeLines(stream);
  }
};

TEST_F(TimeLineTableTest, RecordsRoundTripAndCompileWithTheMomentContext) {
  gamewriter::TimeLineRecord record;
  gamewriter::ActionList good;
  good.actions.push_back(gamewriter::ActionRecord::Code("a = 1"));
  gamewriter::ActionList bad;
  bad.actions.push_back(gamewriter::ActionRecord::Code("a = 1"));
  bad.actions.push_back(gamewriter::ActionRecord::Code("a = ("));
  record.moments = {{4, good}, {9, bad}};
  gamewriter::TableChapter chapter(500);
  // The empty entry takes index 0, so tl_main must load as index 1 and the gap must read as not
  // existing.
  chapter.AddEmpty();
  chapter.Add("tl_main", gamewriter::TimeLineRecordBytes(record));
  ASSERT_TRUE(Load(chapter));
  ASSERT_EQ(TimeLineCount(), 2);
  EXPECT_FALSE(TimeLineExists(0));
  EXPECT_EQ(FindTimeLine("tl_main"), 1);
  EXPECT_EQ(FindResourceName(ResourceKind::kTimeLine, "tl_main"), 1);
  const CTimeLine* line = GetTimeLine(1);
  EXPECT_EQ(Steps(*line), (std::vector<int32_t>{4, 9}));
  EXPECT_EQ(line->GetMomentEvent(1)->Count(), 2);

  ResetErrorReporting();
  EXPECT_FALSE(CompileTimeLines());
  EXPECT_EQ(ActionContext.object_index, 1);
  EXPECT_EQ(ActionContext.event_type, kTimeLineEvent);
  EXPECT_EQ(ActionContext.event_number, 9);
  EXPECT_EQ(ActionContext.action_index, 1);
  ResetErrorReporting();
}

TEST_F(TimeLineTableTest, WrongVersionsFail) {
  gamewriter::TimeLineRecord record;
  // The chapter's version is accepted elsewhere with 500, so here the record's own version causes
  // the failure. The second chapter has no records and fails by its own number.
  record.version = 501;
  gamewriter::TableChapter chapter(500);
  chapter.Add("t", gamewriter::TimeLineRecordBytes(record));
  EXPECT_FALSE(Load(chapter));
  gamewriter::TableChapter wrong_chapter(400);
  EXPECT_FALSE(Load(wrong_chapter));
}

TEST_F(TimeLineTableTest, NewAndDeleteKeepNamesInStep) {
  EXPECT_EQ(NewTimeLine(), 0);
  EXPECT_EQ(TimeLineName(0), "__newtimeline0");
  EXPECT_TRUE(DeleteTimeLine(0));
  EXPECT_FALSE(DeleteTimeLine(0));
  EXPECT_EQ(FindTimeLine("__newtimeline0"), -1);
  // The name is held in the time line lookup and the shared resource lookup, and deletion must
  // clear it from both.
  EXPECT_EQ(FindResourceName(ResourceKind::kTimeLine, "__newtimeline0"), -1);
  EXPECT_EQ(TimeLineName(0), "<undefined>");
}

}  // namespace

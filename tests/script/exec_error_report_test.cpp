// Run-time errors reported with their action context: the box, the log file,
// error_last and the end of the game after a fatal error.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "exec_fixture.h"
#include "platform/Platform_Services.h"
#include "script/Code_Constant.h"
#include "script_support.h"
#include "tests/support/scratch_folder_support.h"

namespace exec_test {
namespace {

// Runs failing code through ExecuteCodeReporting and checks what the error leaves behind: the
// message box, the log file, the last error text and the flags. A test queues the answer to a box
// before the run that shows it. Answering Abort calls EndGame, which puts -400 here, while SetUp
// starts each test at -1. The working directory, settings and action context belong to the whole
// process, so the fixture sets them up for each test.
int32_t pending_change = -1;
void EndGame() { pending_change = -400; }

class ExecReport : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    previous_dir_ = std::filesystem::current_path();
    // A folder of the test's own: two runs of the tests at once never meet.
    scratch_ = std::make_unique<ScratchFolder>();
    dir_ = scratch_->Root();
    // The log is opened by its bare name, so the working directory decides where it is written and
    // read.
    std::filesystem::current_path(dir_);
    GameSettings.WriteErrors = true;
    SetFatalErrorHandler(&EndGame);
    pending_change = -1;
    SetResourceName(ResourceKind::kObject, 3, "obj_ball");
    // Object 3, event type 3 with number 0, and action 1, which counts from 0 and is reported as
    // action number 2.
    ActionContext = RActionContext{3, 3, 0, 1};
  }
  void TearDown() override {
    ExecTest::TearDown();
    // Leave the folder before it is released: Windows does not delete a directory that is some
    // process's current one.
    std::filesystem::current_path(previous_dir_);
    scratch_.reset();
  }
  bool RunReporting(const char* text) {
    CCode code(text, false);
    // Compiling has to succeed, so that a false result below can only come from running the code.
    EXPECT_TRUE(code.Compile());
    RValue result;
    return ExecuteCodeReporting(self_, other_, &code, result);
  }
  static std::string Log() {
    std::ifstream in("game_errors.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  platform::ScriptedMessageSink sink_;
  // Holds a pointer to the sink, so the sink must be declared first: it is then built earlier and
  // destroyed later.
  platform::ScopedServices services_{{.messages = &sink_}};
  std::unique_ptr<ScratchFolder> scratch_;
  std::filesystem::path previous_dir_, dir_;
};

// The two blanks before Step are right, as the event name itself starts with one. The report's own
// lines end in \r\n, the code excerpt's in \r, and the comparison is exact.
constexpr const char* kFirstReport =
    "ERROR in\r\naction number 2\r\nof  Step Event\r\nfor object obj_ball:\r\n\r\n"
    "Error in code at line 1:\r   r = q\r\rat position 5: Unknown variable q";

TEST_F(ExecReport, ShowsLogsAndKeepsTheTextWithItsContext) {
  {
    // The first error replaces the file, so this text must be gone from the log afterwards.
    std::ofstream old("game_errors.log");
    old << "older run";
  }
  sink_.QueueAnswer(platform::MessageResult::Ignore);
  EXPECT_FALSE(RunReporting("r = q"));
  ASSERT_EQ(sink_.Texts(), std::vector<std::string>{kFirstReport});
  EXPECT_EQ(sink_.Shown()[0].buttons, platform::MessageButtons::AbortIgnore);
  EXPECT_EQ(LastErrorText(), kFirstReport);
  EXPECT_TRUE(ErrorOccurred());
  EXPECT_FALSE(CodeErrorFlag());
  EXPECT_EQ(pending_change, -1);
  EXPECT_EQ(Log(), std::string(kFirstReport) + "\r\n\r\n\r\n");
  // The next error is recorded afresh and appended.
  sink_.QueueAnswer(platform::MessageResult::Ignore);
  EXPECT_FALSE(RunReporting("a = 'x'; b = a * a"));
  ASSERT_EQ(sink_.Shown().size(), 2u);
  EXPECT_NE(sink_.Shown()[1].text.find("Wrong type of arguments"), std::string::npos);
  EXPECT_EQ(Log(),
            std::string(kFirstReport) + "\r\n\r\n\r\n" + sink_.Shown()[1].text + "\r\n\r\n\r\n");
}

TEST_F(ExecReport, AbortEndsTheGameAndSilencesLaterErrors) {
  sink_.QueueAnswer(platform::MessageResult::Abort);
  EXPECT_FALSE(RunReporting("r = q"));
  EXPECT_EQ(pending_change, -400);
  EXPECT_TRUE(ErrorAborted());
  // No answer is queued, because no box may appear. The run still fails, but the kept text goes on
  // naming q and not q2.
  EXPECT_FALSE(RunReporting("r = q2"));
  EXPECT_EQ(sink_.Shown().size(), 1u);
  EXPECT_EQ(LastErrorText(), kFirstReport);
  EXPECT_FALSE(CodeErrorFlag());
}

TEST_F(ExecReport, TimeLineMomentsNameTheirStep) {
  // With the box switched off the error text is still built and kept.
  GameSettings.DisplayErrors = false;
  SetResourceName(ResourceKind::kTimeLine, 0, "tl_intro");
  ActionContext = RActionContext{0, kTimeLineEvent, 30, 0};
  EXPECT_FALSE(RunReporting("r = q"));
  // Searching backwards from index 0 can match only at the start, so this tests the prefix and
  // leaves the code excerpt open.
  EXPECT_EQ(
      LastErrorText().rfind(
          "ERROR in\r\naction number 1\r\nat time step 30\r\nof time line tl_intro:\r\n\r\n", 0),
      0u);
  EXPECT_TRUE(sink_.Shown().empty());
  ClearResourceNames(ResourceKind::kTimeLine);
}

}  // namespace
}  // namespace exec_test

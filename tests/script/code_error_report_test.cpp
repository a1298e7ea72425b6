// Run-time error reports and the error sink: box, log, error variables, abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/Option_Main.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "script/Code_Constant.h"
#include "script/Code_Error.h"
#include "start/Run_State.h"
#include "tests/support/scratch_folder_support.h"

namespace {

// Drives the run-time error reporter from the report call to its visible effects. The fixture
// gives each test its own working folder, a fresh run state and a message sink with scripted
// answers. A test sets switches in GameSettings, reports an error, then reads back the stored
// text, the boxes shown, the log file and this counter, which the installed fatal handler raises.
// SetUp zeroes the counter, so a test counts only its own aborts.
int fatal_calls = 0;
void CountFatal() { ++fatal_calls; }

class ErrorSink : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the folder changes, as TearDown needs it to go back.
    previous_dir_ = std::filesystem::current_path();
    // A folder of the test's own: two runs of the tests at once never meet.
    scratch_ = std::make_unique<ScratchFolder>();
    dir_ = scratch_->Root();
    std::filesystem::current_path(dir_);
    StartRunState();
    GameSettings.DisplayErrors = false;
    SetFatalErrorHandler(&CountFatal);
    fatal_calls = 0;
  }
  void TearDown() override {
    ResetRunState();
    // The process steps out of the scratch folder before its owner is released, so it is not left
    // in a folder that may be gone.
    std::filesystem::current_path(previous_dir_);
    scratch_.reset();
  }
  static std::string Log() {
    // Binary mode keeps each \r and \n as written. The relative name resolves in the scratch
    // folder, and a missing file reads as an empty string.
    std::ifstream in("game_errors.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  platform::ScriptedMessageSink sink_;
  platform::ScopedServices services_{{.messages = &sink_}};
  std::unique_ptr<ScratchFolder> scratch_;
  std::filesystem::path previous_dir_, dir_;
};

TEST_F(ErrorSink, WrapsTheActionContext) {
  SetResourceName(ResourceKind::kObject, 3, "obj_hero");
  // The last field counts actions from 0, so 1 is reported as action number 2.
  ActionContext = RActionContext{3, 3, 0, 1};
  ReportRuntimeError("Bad thing.", false);
  EXPECT_EQ(
      LastErrorText(),
      "ERROR in\r\naction number 2\r\nof  Step Event\r\nfor object obj_hero:\r\n\r\nBad thing.");
  ReportRuntimeError("Worse.", true);
  EXPECT_EQ(LastErrorText(),
            "FATAL ERROR in\r\naction number 2\r\nof  Step Event\r\nfor object obj_hero:\r\n\r\n"
            "Worse.");
}

TEST_F(ErrorSink, TimeLineMoment) {
  SetResourceName(ResourceKind::kTimeLine, 1, "tl_intro");
  // For a time line the third field is the time step, here 40, and action 0 is reported as number
  // 1.
  ActionContext = RActionContext{1, kTimeLineEvent, 40, 0};
  ReportRuntimeError("Oops.", false);
  EXPECT_EQ(
      LastErrorText(),
      "ERROR in\r\naction number 1\r\nat time step 40\r\nof time line tl_intro:\r\n\r\nOops.");
}

TEST_F(ErrorSink, SilentSettingsOnlyStoreTheError) {
  ReportError("quiet", false);
  EXPECT_TRUE(sink_.Shown().empty());
  EXPECT_FALSE(std::filesystem::exists("game_errors.log"));
  EXPECT_EQ(LastErrorText(), "quiet");
  EXPECT_TRUE(ErrorOccurred());
  EXPECT_FALSE(ErrorAborted());
  EXPECT_EQ(fatal_calls, 0);
}

TEST_F(ErrorSink, BoxOffersAbortAndIgnore) {
  GameSettings.DisplayErrors = true;
  // Queued before the report, because the box is answered inside the call.
  sink_.QueueAnswer(platform::MessageResult::Ignore);
  ReportError("first", false);
  ASSERT_EQ(sink_.Shown().size(), 1u);
  EXPECT_EQ(sink_.Shown()[0].buttons, platform::MessageButtons::AbortIgnore);
  EXPECT_EQ(sink_.Shown()[0].caption, "Error");
  EXPECT_FALSE(ErrorAborted());
  sink_.QueueAnswer(platform::MessageResult::Abort);
  ReportError("second", false);
  EXPECT_TRUE(ErrorAborted());
  EXPECT_EQ(fatal_calls, 1);
  ReportError("third", false);  // nothing after the abort
  EXPECT_EQ(sink_.Shown().size(), 2u);
  EXPECT_EQ(LastErrorText(), "second");
}

TEST_F(ErrorSink, FatalOffersOnlyAbort) {
  GameSettings.DisplayErrors = true;
  ReportError("fatal", true);
  ASSERT_EQ(sink_.Shown().size(), 1u);
  EXPECT_EQ(sink_.Shown()[0].buttons, platform::MessageButtons::Abort);
  EXPECT_TRUE(ErrorAborted());
  EXPECT_EQ(fatal_calls, 1);
}

TEST_F(ErrorSink, AbortOnAllErrorsMakesEveryErrorFatal) {
  // SetUp left DisplayErrors off, so this abort happens without a box.
  GameSettings.AbortOnError = true;
  ReportError("any", false);
  EXPECT_TRUE(ErrorAborted());
  EXPECT_EQ(fatal_calls, 1);
}

TEST_F(ErrorSink, LogStartsAnewThenAppends) {
  { std::ofstream("game_errors.log") << "old run"; }
  GameSettings.WriteErrors = true;
  ReportError("one\rline", false);
  EXPECT_EQ(Log(), "one\rline\r\n\r\n\r\n");
  ReportError("two", false);
  EXPECT_EQ(Log(), "one\rline\r\n\r\n\r\ntwo\r\n\r\n\r\n");
}

}  // namespace

// The message sinks: standard error without a display, the scripted recorder,
// and the choice of the default sink.
#include <gtest/gtest.h>

#include "tests/support/scoped_env_support.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"

namespace platform {
namespace {

// Each test installs a sink through ScopedServices, or leaves the default one, then calls
// MessageBox, ShowMessage or AskYesNo and checks the answer together with what was written or
// recorded. The sink is declared before the ScopedServices that points to it, so it is destroyed
// after it. Standard error is captured around the calls alone, as gtest allows one capture at a
// time. The final test changes the environment and asks IsHeadless directly.
TEST(StderrMessageSink, WritesTextAndTakesTheDefault) {
  StderrMessageSink sink;
  ScopedServices scoped({.messages = &sink});
  testing::internal::CaptureStderr();
  MessageResult answer = MessageBox("Error: Cannot read the file.", "Game", MessageButtons::YesNo,
                                    MessageResult::No, MessageKind::Error);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, MessageResult::No);
  EXPECT_NE(written.find("Error: Cannot read the file."), std::string::npos) << written;
  EXPECT_NE(written.find("Game"), std::string::npos);
}

// Yes is not a button of AbortIgnore, so it cannot be the answer; Abort stands in for it.
TEST(StderrMessageSink, DefaultOutsideTheButtonsTakesTheFirstButton) {
  StderrMessageSink sink;
  ScopedServices scoped({.messages = &sink});
  testing::internal::CaptureStderr();
  MessageResult answer =
      MessageBox("x", "", MessageButtons::AbortIgnore, MessageResult::Yes, MessageKind::Error);
  // The text is not checked, but the capture must end here or the next CaptureStderr fails.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, MessageResult::Abort);
}

TEST(StderrMessageSink, ConvertsTextToUtf8AndLineBreaks) {
  StderrMessageSink sink;
  ScopedServices scoped({.messages = &sink});
  testing::internal::CaptureStderr();
  // Byte E9 is e acute in Windows-1252 and comes out as C3 A9; the lone carriage return comes out
  // as a line feed.
  ShowMessage("caf\xE9\rnext");
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("caf\xC3\xA9\nnext"), std::string::npos) << written;
}

TEST(DefaultMessageSink, HeadlessRunWritesToStandardError) {
  // No sink is installed in this test, so the variable decides where the question goes, even on a
  // machine with a display.
  ScopedEnv headless("KELVO_HEADLESS", "1");
  testing::internal::CaptureStderr();
  bool yes = AskYesNo("Should I switch to a valid color mode?", false);
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(yes);
  EXPECT_NE(written.find("Should I switch to a valid color mode?"), std::string::npos);
}

TEST(ScriptedMessageSink, RecordsAndAnswersFromTheQueueThenByDefault) {
  ScriptedMessageSink sink;
  ScopedServices scoped({.messages = &sink});
  // Answers leave in the order queued: No makes the first question false, Ignore goes to the
  // second.
  sink.QueueAnswer(MessageResult::No);
  sink.QueueAnswer(MessageResult::Ignore);
  EXPECT_FALSE(AskYesNo("first"));
  EXPECT_EQ(MessageBox("second", "cap", MessageButtons::AbortIgnore, MessageResult::Abort),
            MessageResult::Ignore);
  EXPECT_TRUE(AskYesNo("third"));  // queue empty: the default Yes
  ShowMessage("fourth", MessageKind::Warning);
  ASSERT_EQ(sink.Shown().size(), 4u);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"first", "second", "third", "fourth"}));
  EXPECT_EQ(sink.Shown()[1].caption, "cap");
  EXPECT_EQ(sink.Shown()[1].buttons, MessageButtons::AbortIgnore);
  EXPECT_EQ(sink.Shown()[3].kind, MessageKind::Warning);
  EXPECT_EQ(sink.Shown()[3].buttons, MessageButtons::Ok);
}

struct HeadlessCase {
  const char* headless;
  const char* driver;
  const char* display;
  const char* wayland;
  bool expected;
};

TEST(IsHeadless, FollowsTheEnvironment) {
  // The offscreen and dummy drivers win over a display, in capitals too. Empty display names count
  // as none, and "0" does not force a headless run.
  const HeadlessCase cases[] = {
      {"1", nullptr, ":0", nullptr, true},
      {nullptr, "offscreen", ":0", nullptr, true},
      {nullptr, "DUMMY", ":0", nullptr, true},
      {nullptr, "x11", ":0", nullptr, false},
      {nullptr, nullptr, nullptr, "wayland-0", false},
      {nullptr, nullptr, nullptr, nullptr, true},
      {nullptr, nullptr, "", "", true},
      {"0", nullptr, ":0", nullptr, false},
  };
  for (const HeadlessCase& c : cases) {
    // All four are set for each case, so the machine's own display cannot change the result.
    ScopedEnv a("KELVO_HEADLESS", c.headless);
    ScopedEnv b("SDL_VIDEODRIVER", c.driver);
    ScopedEnv d("DISPLAY", c.display);
    ScopedEnv w("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(IsHeadless(), c.expected)
        << (c.headless ? c.headless : "-") << " " << (c.driver ? c.driver : "-") << " "
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-");
  }
}

}  // namespace
}  // namespace platform

// Quit signals: one quit request through Pump(), and the watchdog that ends
// a process that does not end by itself. Each case runs in a child process,
// which installs the handlers and is signalled by the test.
#include "platform/Platform_QuitSignal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform_App.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class QuitSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quit-signal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts a child that installs the handlers with the grace period, says it
  // is ready and then runs body (which does not return when it spins). A
  // signal `ignored` is ignored before, as a parent such as nohup leaves it.
  pid_t StartChild(int grace_ms, const std::function<int()>& body, int ignored = 0) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      if (ignored != 0) ::signal(ignored, SIG_IGN);
      platform::InstallQuitSignals(grace_ms);
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(100);
      ::_exit(body());
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    const bool started = ::poll(&wait, 1, 10'000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started && pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    return pid;
  }

  // The child's exit status, or -1 when it had not ended by the deadline.
  static int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
};

// A program that pumps gets one quit request and ends in its own way, with
// its own status, before the watchdog would act.
TEST_F(QuitSignalTest, PumpDeliversOneQuitRequest) {
  pid_t pid = StartChild(10'000, [] {
    int requests = 0;
    platform::AddQuitHandler([&] { ++requests; });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (requests == 0 && Clock::now() < deadline) {
      platform::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 3; ++i) platform::Pump();
    if (requests != 1) return 1;
    if (platform::QuitSignal() != SIGTERM) return 2;
    return 7;
  });
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(8)), 7);
}

// A program stuck in a loop ends after the grace period, or at once on a
// second signal, with 128 + the first signal; the registered folder goes
// with it (its files and links, never what the links name).
TEST_F(QuitSignalTest, TheWatchdogEndsAStuckProgramAndRemovesTheFolder) {
  struct Case {
    const char* name;
    int grace_ms;
    std::vector<int> signals;
    int status;
  };
  const Case cases[] = {
      {"SIGTERM after the grace", 200, {SIGTERM}, 128 + SIGTERM},
      {"SIGHUP after the grace", 200, {SIGHUP}, 128 + SIGHUP},
      // The grace is far beyond the wait: only the second signal can end it.
      {"a second SIGINT at once", 60'000, {SIGINT, SIGINT}, 128 + SIGINT},
  };
  for (const Case& c : cases) {
    const std::string folder = dir_ + "/lv_ttt_1";
    const std::string outside = dir_ + "/outside.txt";
    fs::create_directory(folder);
    std::ofstream(folder + "/sound.wav") << "data";
    std::ofstream(outside) << "kept";
    fs::create_symlink(outside, folder + "/link");
    pid_t pid = StartChild(c.grace_ms, [&] {
      platform::RegisterCleanupFolder(folder);
      volatile bool spinning = true;
      while (spinning) {
      }
      return 0;
    });
    ASSERT_GT(pid, 0) << c.name;
    ::kill(pid, c.signals.front());
    // Two signals of one kind sent before the child runs merge into one, so
    // the second goes again until the child has ended.
    int status = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (int raw = 0;;) {
      if (::waitpid(pid, &raw, WNOHANG) == pid) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        break;
      }
      if (Clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (c.signals.size() > 1) ::kill(pid, c.signals.back());
    }
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << c.name;
    EXPECT_TRUE(fs::exists(outside)) << c.name;
    fs::remove_all(folder);
  }
}

// A hangup or an interrupt that the program was started ignoring (nohup, a
// background job of a shell) stays ignored; the other quit signals still end
// it, with their own status.
TEST_F(QuitSignalTest, AnInheritedIgnoreIsKept) {
  for (const int ignored : {SIGHUP, SIGINT}) {
    pid_t pid = StartChild(
        100,
        [] {
          while (true) ::pause();
          return 0;
        },
        ignored);
    ASSERT_GT(pid, 0) << ignored;
    ::kill(pid, ignored);
    // Several grace periods pass: the signal was not taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "signal " << ignored << " ended the program";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(5)), 128 + SIGTERM) << ignored;
  }
}

// A program that is ending keeps its own status when it ends in time; one
// that hangs at its end (a thread that will not stop, a lock held for good)
// is ended by the watchdog with the status it was given, says so, and its
// folder goes.
TEST_F(QuitSignalTest, AnEndThatHangsIsEndedWithItsStatus) {
  struct Case {
    const char* name;
    bool hangs;
    int status;
  };
  const Case cases[] = {{"an end in time", false, 7}, {"an end that hangs", true, 9}};
  for (const Case& c : cases) {
    const std::string folder = dir_ + "/lv_ttt_3";
    const std::string output = dir_ + "/stderr.txt";
    fs::create_directory(folder);
    std::ofstream(folder + "/file") << "x";
    const auto start = Clock::now();
    pid_t pid = StartChild(60'000, [&] {
      platform::RegisterCleanupFolder(folder);
      const int err = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0 || ::dup2(err, 2) < 0) return 100;
      platform::EndWithin(300, 9);
      if (c.hangs) {
        while (true) ::pause();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return 7;
    });
    ASSERT_GT(pid, 0) << c.name;
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(5)), c.status) << c.name;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << c.name;
    std::ifstream in(output);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(said.find("did not end in time") != std::string::npos, c.hangs) << c.name << said;
    EXPECT_EQ(fs::exists(folder), !c.hangs) << c.name;
    fs::remove_all(folder);
  }
}

// Without a registered folder, or after it was withdrawn, the watchdog
// removes nothing.
TEST_F(QuitSignalTest, AWithdrawnFolderIsLeftAlone) {
  const std::string folder = dir_ + "/lv_ttt_2";
  fs::create_directory(folder);
  std::ofstream(folder + "/file") << "x";
  pid_t pid = StartChild(100, [&] {
    platform::RegisterCleanupFolder(folder);
    platform::RegisterCleanupFolder({});
    while (true) ::pause();
    return 0;
  });
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(5)), 128 + SIGTERM);
  EXPECT_TRUE(fs::exists(folder + "/file"));
}

}  // namespace

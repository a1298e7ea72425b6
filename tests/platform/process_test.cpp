// Programs started without a shell, waited for while pumping, and reaped.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Platform_App.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Process.h"

namespace platform {
namespace {

TEST(StartProcess, WaitGivesTheExitCode) {
  ProcessResult r = StartProcess({"sh", "-c", "exit 3"}, {}, true);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 3);
}

TEST(StartProcess, ExitCodeOfTheStillActiveValueDoesNotHang) {
  // 259 is Windows' "still active"; an exit status is taken modulo 256 here,
  // and the wait ends on the process ending, whatever its code.
  ProcessResult r = StartProcess({"sh", "-c", "exit 259"}, {}, true);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 259 % 256);
}

TEST(StartProcess, WaitPumpsWhileTheProgramRuns) {
  uint64_t before = PumpCount();
  ProcessResult r = StartProcess({"sleep", "0.3"}, {}, true);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0);
  // 300 ms at one pump per 50 ms.
  EXPECT_GE(PumpCount() - before, 4u);
}

TEST(StartProcess, MissingProgramIsNotStarted) {
  ProcessResult r = StartProcess({"kelvo-no-such-program-xyz"}, {}, true);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_TRUE(r.not_found);
  ProcessResult none = StartProcess({}, {}, false);
  EXPECT_FALSE(none.started);
  EXPECT_TRUE(none.not_found);
  // A file that is there but cannot run is no missing program.
  const std::filesystem::path plain =
      std::filesystem::temp_directory_path() / ("kelvo_plain_" + std::to_string(getpid()));
  std::ofstream(plain) << "not a program\n";
  std::filesystem::permissions(
      plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ProcessResult refused = StartProcess({plain.string()}, {}, true);
  std::filesystem::remove(plain);
  EXPECT_FALSE(refused.started);
  EXPECT_FALSE(refused.not_found);
}

TEST(StartProcess, ArgumentsAreNotGivenToAShell) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kelvo_proc_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // With a shell, "; touch injected" would create a file.
  ProcessResult r = StartProcess({"test", "; touch injected"}, dir.string(), true);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
  std::filesystem::remove_all(dir);
}

TEST(StartProcess, RunsInTheGivenFolder) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kelvo_cwd_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ProcessResult r = StartProcess({"sh", "-c", "pwd > where.txt"}, dir.string(), true);
  ASSERT_TRUE(r.started);
  std::ifstream in(dir / "where.txt");
  std::string where;
  std::getline(in, where);
  EXPECT_EQ(std::filesystem::canonical(where), std::filesystem::canonical(dir));
  EXPECT_FALSE(StartProcess({"true"}, (dir / "missing").string(), true).started);
  std::filesystem::remove_all(dir);
}

TEST(StartProcess, ChildrenStartedWithoutWaitAreReapedByPump) {
  size_t before = BackgroundProcessCount();
  ProcessResult r = StartProcess({"true"}, {}, false);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(BackgroundProcessCount(), before + 1);
  SystemClock clock;
  int64_t deadline = clock.NowMicroseconds() + 5'000'000;
  while (BackgroundProcessCount() > before && clock.NowMicroseconds() < deadline) {
    Pump();
    clock.WaitMicroseconds(10'000);
  }
  EXPECT_EQ(BackgroundProcessCount(), before);
  // Reaped: no zombie is left behind.
  errno = 0;
  EXPECT_EQ(waitpid(r.pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace platform

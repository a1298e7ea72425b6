// The command lines of the built programs: the usage the README gives, the
// version, and options they do not know.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/build_paths_support.h"
#include "tests/support/scratch_folder_support.h"

namespace command_line_test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int status = -1;  // -1: it did not end by itself within the bound
  std::string out;
  std::string err;
};

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of the test's own: two runs of the tests at once never meet.
    scratch_ = std::make_unique<ScratchFolder>();
    folder_ = scratch_->Root();
  }
  void TearDown() override { scratch_.reset(); }

  // Runs the program of the build with the arguments (plain words) in the
  // scratch folder, without a display and bounded in time.
  Outcome Run(const std::string& program, const std::string& arguments) {
    const std::string path = std::string(kelvo_test::BinaryDir()) + "/bin/" + program;
    const std::string command = "cd '" + folder_.string() +
                                "' && KELVO_HEADLESS=1 SDL_VIDEODRIVER=offscreen "
                                "SDL_AUDIODRIVER=dummy KELVO_STEP_LIMIT=3 timeout -s KILL 60 '" +
                                path + "' " + arguments + " >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    if (raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) != 137) outcome.status = WEXITSTATUS(raw);
    outcome.out = ReadText(folder_ / "out.txt");
    outcome.err = ReadText(folder_ / "err.txt");
    return outcome;
  }

  std::unique_ptr<ScratchFolder> scratch_;
  fs::path folder_;
};

// The README's usage line of the program ("    build/bin/runner ..."),
// without the folder.
std::string ReadmeUsage(const std::string& program) {
  std::istringstream readme(ReadText(fs::path(kelvo_test::SourceDir()) / "README.md"));
  const std::string start = "    build/bin/" + program + " ";
  for (std::string line; std::getline(readme, line);)
    if (line.starts_with(start)) return line.substr(start.size() - program.size() - 1);
  return {};
}

// The version the build gives the programs, from the top CMakeLists.txt.
std::string ProjectVersion() {
  const std::string text = ReadText(fs::path(kelvo_test::SourceDir()) / "CMakeLists.txt");
  const std::string key = "project(kelvo VERSION ";
  const size_t at = text.find(key);
  if (at == std::string::npos) return {};
  const size_t begin = at + key.size();
  return text.substr(begin, text.find_first_of(" )", begin) - begin);
}

TEST_F(CommandLineTest, HelpShowsTheReadmesUsage) {
  for (const std::string program : {"runner", "gamewriter"}) {
    const std::string usage = ReadmeUsage(program);
    ASSERT_FALSE(usage.empty()) << "the README gives no usage of " << program;
    const Outcome help = Run(program, "--help");
    EXPECT_EQ(help.status, 0) << program << ": " << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: " + usage + "\n")) << program << ":\n" << help.out;
    EXPECT_EQ(help.err, "") << program;
  }
}

TEST_F(CommandLineTest, BothProgramsShowTheBuildsVersion) {
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty());
  for (const std::string program : {"runner", "gamewriter"}) {
    const Outcome shown = Run(program, "--version");
    EXPECT_EQ(shown.status, 0) << program << ": " << shown.err;
    EXPECT_EQ(shown.out, program + " " + version + "\n");
  }
}

TEST_F(CommandLineTest, OptionsTheProgramsDoNotKnowAreRefusedWithTheUsage) {
  struct Case {
    const char* program;
    const char* arguments;
    int status;
    const char* message;  // in the error output
  };
  const Case cases[] = {
      {"runner", "--fullscreen", 2, "unknown option --fullscreen"},
      {"runner", "--secure -v", 2, "unknown option -v"},
      {"gamewriter", "-q folder out.game", 2, "unknown option -q"},
      {"gamewriter", "folder out.game --force", 2, "unknown option --force"},
      // Neither an option nor two operands.
      {"gamewriter", "folder", 2, "usage: gamewriter"},
      // After "--" an argument is a name, never an option.
      {"runner", "-- --help", 1, "Error: Cannot read the file."},
      {"gamewriter", "-- --version out.game", 1, "gamewriter: "},
  };
  for (const Case& c : cases) {
    const Outcome run = Run(c.program, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.program << " " << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos)
        << c.program << " " << c.arguments << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.program << " " << c.arguments;
    if (c.status == 2) {
      EXPECT_NE(run.err.find(std::string("usage: ") + c.program), std::string::npos)
          << c.program << " " << c.arguments << ": " << run.err;
    }
  }
}

// A game's own parameters may look like options: after GAME they are the
// game's, whatever they look like.
TEST_F(CommandLineTest, ArgumentsAfterTheGameAreNotTheRunnersOptions) {
  const Outcome run = Run("runner", "missing.game --help --version");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Error: Cannot read the file."), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace command_line_test

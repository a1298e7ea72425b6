// The folders of the runner are layers: a source includes headers of its own
// folder and of the folders below it, never of one above. kelvo_core is a
// library apart: it includes nothing of the runner, and the runner nothing of
// it. The order here is the one docs/ARCHITECTURE.md draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/build_paths_support.h"
#include "tests/support/source_files_support.h"

namespace {

namespace fs = std::filesystem;

// From the bottom up. A source belongs to the longest of these its path
// starts with (runner/Runner.cpp to "runner", the main block at the top of
// the runner); the game writer may use every layer of the runner.
constexpr std::string_view kLayers[] = {
    "platform",         "runner/base",  "runner/script", "runner/media", "runner/runtime",
    "runner/functions", "runner/start", "runner",        "tools",
};
constexpr std::string_view kCore = "kelvo_core";

bool Within(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

// The folder a path (relative to the source root) belongs to: a layer, the
// engine library, or none.
std::string_view FolderOf(std::string_view path) {
  if (Within(path, kCore)) return kCore;
  std::string_view best;
  for (std::string_view layer : kLayers)
    if (Within(path, layer) && layer.size() > best.size()) best = layer;
  return best;
}

int RankOf(std::string_view folder) {
  auto it = std::find(std::begin(kLayers), std::end(kLayers), folder);
  return it == std::end(kLayers) ? -1 : static_cast<int>(it - std::begin(kLayers));
}

// What is wrong with the source including the header (both relative to the
// source root), or nothing.
std::optional<std::string> Violation(std::string_view source, std::string_view header) {
  const std::string_view from = FolderOf(source);
  const std::string_view to = FolderOf(header);
  if (from.empty() || to.empty() || from == to) return std::nullopt;
  if (from == kCore) {
    if (to == "platform") return std::nullopt;
    return std::string(kCore) + " includes " + std::string(header);
  }
  if (to == kCore) return std::string(from) + " includes " + std::string(header) + " of kelvo_core";
  if (RankOf(to) > RankOf(from))
    return std::string(from) + " includes " + std::string(header) + " from above";
  return std::nullopt;
}

struct RInclude {
  int line;
  bool quoted;  // "name" rather than <name>
  std::string name;
};

// The #include lines of a source text.
std::vector<RInclude> IncludesOf(std::string_view text) {
  std::vector<RInclude> found;
  std::istringstream in{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
    at = line.find_first_of("\"<", at + 7);
    if (at == std::string::npos) continue;
    const size_t end = line.find(line[at] == '"' ? '"' : '>', at + 1);
    if (end == std::string::npos) continue;
    found.push_back({number, line[at] == '"', line.substr(at + 1, end - at - 1)});
  }
  return found;
}

// The project header an include names, relative to the root, as the
// compiler finds it: a quoted name beside the source first, then through the
// include folders (the root and runner/ for everyone, kelvo_core/ for the
// engine library). Empty for a header outside the project.
std::string Resolve(const fs::path& root, std::string_view source, const RInclude& include) {
  std::vector<fs::path> bases;
  if (include.quoted) bases.push_back(fs::path(source).parent_path());
  bases.push_back({});
  bases.push_back("runner");
  if (FolderOf(source) == kCore) bases.push_back(std::string(kCore));
  for (const fs::path& base : bases) {
    const fs::path candidate = (base / include.name).lexically_normal();
    if (fs::is_regular_file(root / candidate)) return candidate.generic_string();
  }
  return {};
}

TEST(SystemLayers, OnlyIncludesFromAboveAndAcrossTheEngineLibraryAreFaults) {
  struct Case {
    const char* source;
    const char* header;
    bool fault;
  };
  const Case cases[] = {
      {"runner/runtime/Run_Main.cpp", "runner/runtime/Event_Main.h", false},
      {"runner/runtime/Run_Main.cpp", "runner/media/Graphics_D3D.h", false},
      {"runner/media/Font_Main.cpp", "runner/script/Code_Constant.h", false},
      {"runner/base/Support_Stream.cpp", "platform/Platform_File.h", false},
      {"runner/Runner.cpp", "runner/start/Run_State.h", false},
      {"tools/writer/Game_Writer.cpp", "runner/runtime/Game_Data.h", false},
      {"kelvo_core/winsock/socket.cpp", "platform/net/Platform_Socket.h", false},
      {"kelvo_core/Core_Step.cpp", "kelvo_core/Core_Params.h", false},
      {"runner/media/Font_Class.cpp", "runner/runtime/Sprite_Class.h", true},
      {"runner/script/Code_Exec.cpp", "runner/runtime/Instance_Class.h", true},
      {"runner/base/Support_Stream.cpp", "runner/media/Graphics_Texture.h", true},
      {"runner/functions/Function_Game.cpp", "runner/start/Run_State.h", true},
      {"runner/start/Run_State.cpp", "runner/Runner.cpp", true},
      {"platform/Platform_App.cpp", "runner/base/Support_Number.h", true},
      {"runner/runtime/Run_Main.cpp", "tools/writer/Game_Writer.h", true},
      {"kelvo_core/Core_Step.cpp", "runner/base/Support_Number.h", true},
      {"runner/media/Graphics_D3D.cpp", "kelvo_core/kelvo_core.h", true},
      {"tools/writer/Game_Writer.cpp", "kelvo_core/Core_Number.h", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Violation(c.source, c.header).has_value(), c.fault) << c.source << " " << c.header;
}

TEST(SystemLayers, IncludesAreReadFromTheirLinesAndFoundAsTheCompilerFindsThem) {
  const std::vector<RInclude> found = IncludesOf(
      "#include \"runtime/Room_Class.h\"\n"
      "  #  include <vector>\n"
      "// #include \"not/read.h\" is text\n"
      "#define INCLUDE 1\n"
      "#include \"Core_Params.h\"  // beside the source\n");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].line, 1);
  EXPECT_TRUE(found[0].quoted);
  EXPECT_EQ(found[0].name, "runtime/Room_Class.h");
  EXPECT_EQ(found[1].line, 2);
  EXPECT_FALSE(found[1].quoted);
  EXPECT_EQ(found[1].name, "vector");
  EXPECT_EQ(found[2].name, "Core_Params.h");

  const fs::path root = kelvo_test::SourceDir();
  EXPECT_EQ(Resolve(root, "runner/runtime/Run_Main.cpp", found[0]), "runner/runtime/Room_Class.h");
  EXPECT_EQ(Resolve(root, "runner/runtime/Run_Main.cpp", found[1]), "");
  EXPECT_EQ(Resolve(root, "kelvo_core/Core_Step.cpp", found[2]), "kelvo_core/Core_Params.h");
  EXPECT_EQ(Resolve(root, "kelvo_core/winsock/socket.cpp", found[2]), "kelvo_core/Core_Params.h");
  EXPECT_EQ(Resolve(root, "runner/media/Font_Class.cpp", {1, false, "runtime/Sprite_Class.h"}),
            "runner/runtime/Sprite_Class.h");
}

TEST(SystemLayers, EveryIncludeOfTheSourcesPointsDown) {
  const fs::path root = kelvo_test::SourceDir();
  std::vector<std::string> found;
  int resolved = 0;
  const std::vector<RSourceFile> files =
      ReadSourceFiles(root, {"platform", "runner", "kelvo_core", "tools"});
  for (const RSourceFile& file : files) {
    for (const RInclude& include : IncludesOf(file.text)) {
      const std::string header = Resolve(root, file.path, include);
      if (header.empty()) continue;
      ++resolved;
      if (std::optional<std::string> fault = Violation(file.path, header))
        found.push_back(file.path + ":" + std::to_string(include.line) + ": " + *fault);
    }
  }
  EXPECT_GT(files.size(), 300u) << "the scan did not reach the sources under " << root;
  EXPECT_GT(resolved, 500) << "the scan found too few of the project's own headers";
  EXPECT_EQ(found, std::vector<std::string>{})
      << "a layer reaches up through an interface or a registration the start fills, "
         "never by including the folder above (docs/ARCHITECTURE.md)";
}

TEST(SystemLayers, EveryFolderOfTheRunnerIsALayer) {
  const fs::path root = kelvo_test::SourceDir();
  std::vector<std::string> missing;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "runner")) {
    if (!entry.is_directory()) continue;
    const std::string folder = "runner/" + entry.path().filename().string();
    if (RankOf(folder) < 0) missing.push_back(folder);
  }
  EXPECT_EQ(missing, std::vector<std::string>{}) << "a new folder takes its place in kLayers";
}

TEST(SystemLayers, TheArchitectureNotesDrawTheSameOrder) {
  std::ifstream in(fs::path(kelvo_test::SourceDir()) / "docs" / "ARCHITECTURE.md");
  std::string line;
  while (std::getline(in, line) && line != "## Layers") {
  }
  while (std::getline(in, line) && line.substr(0, 3) != "```") {
  }
  // The diagram draws the layers from the top down, one line each, the folder
  // (or runner/Runner.cpp) as its first word; indented lines go on the line
  // above.
  std::vector<std::string> drawn;
  while (std::getline(in, line) && line.substr(0, 3) != "```") {
    if (line.empty() || line[0] == ' ') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "runner/Runner.cpp") word = "runner";
    while (!word.empty() && word.back() == '/') word.pop_back();
    if (RankOf(word) >= 0) drawn.push_back(word);
  }
  const std::vector<std::string> order(std::rbegin(kLayers), std::rend(kLayers));
  EXPECT_EQ(drawn, order);
}

}  // namespace

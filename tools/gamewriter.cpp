// gamewriter FOLDER GAME: builds the game file GAME from FOLDER/game.json.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/writer/Game_Folder.h"

namespace {

// Turns the command line into two paths and hands them to WriteGameFromFolder, which does the
// building. The exit status is 0 for success, help or version, 1 when the game could not be
// written and 2 for a wrong command line.
constexpr const char* kUsage =
    "usage: gamewriter FOLDER GAME\n"
    "       gamewriter --help | --version\n"
    "Builds the game file GAME from the folder FOLDER and its game.json manifest.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  // Options may come anywhere; "--" ends them.
  std::vector<std::string> operands;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone dash is shorter than two characters, so it counts as an operand. After "--"
    // everything does, even --help or a second "--".
    if (!options || argument.size() < 2 || argument[0] != '-') {
      operands.emplace_back(argument);
    } else if (argument == "--") {
      options = false;
    } else if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argument == "--version") {
      std::fputs("gamewriter " KELVO_VERSION "\n", stdout);
      return 0;
    } else {
      std::fprintf(stderr, "gamewriter: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (operands.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  if (!gamewriter::WriteGameFromFolder(operands[0], operands[1], &error)) {
    std::fprintf(stderr, "gamewriter: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// gamewriter FOLDER OUT: builds the game file OUT from FOLDER/game.json.
#include <cstdio>
#include <string>

#include "tools/writer/Game_Folder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gamewriter FOLDER OUT\n");
    return 2;
  }
  std::string error;
  if (!gamewriter::WriteGameFromFolder(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "gamewriter: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

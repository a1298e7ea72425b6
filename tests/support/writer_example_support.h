// Test helper: the game folder that tools/writer/Game_Folder.h shows as its
// example, taken from the header's own comment, with small stand-ins for the
// files it names. Tests build it so that the example stays one that works.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/build_paths_support.h"
#include "tools/writer/Game_Writer.h"

namespace writer_example {

// The example's JSON: the comment lines from "{" to "}", without the comment marks.
inline std::string ExampleJson() {
  std::ifstream in(std::string(kelvo_test::SourceDir()) + "/tools/writer/Game_Folder.h");
  std::string line, json;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line == "//   {") inside = true;
    if (inside) json += line.substr(line.size() < 5 ? line.size() : 5) + "\n";
    if (inside && line == "//   }") break;
  }
  return json;
}

// Writes the example's game.json and the files it names into folder.
inline void WriteExampleFolder(const std::filesystem::path& folder) {
  auto put = [&](const char* name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  };
  put("game.json", ExampleJson());
  put("loading.bmp", gamewriter::MakeBmp(4, 4, std::vector<uint32_t>(16, 0x808080)));
  // A strip of two frames: a green square on a background keyed out.
  std::vector<uint32_t> hero;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      hero.push_back(x % 8 >= 2 && x % 8 <= 5 && y >= 4 && y <= 11 ? 0x00FF00 : 0xFF00FF);
  put("hero.bmp", gamewriter::MakeBmp(16, 16, hero));
  put("info.rtf", "{\\rtf1 About the example}");
  put("level.txt", "level one");
  put("music.wav", gamewriter::MakeToneWav(440, 200, 1));
  put("ai.gml", "x += 1;");
}

}  // namespace writer_example

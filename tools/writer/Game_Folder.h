// A game described by a folder: FOLDER/game.json with the settings, the game
// information, the included files, the rooms and the room order, and the files
// it names beside it. The gamewriter command and the tests read it the same way.
//
//   {
//     "game_id": 1, "debug": false, "seed": 4711,
//     "settings": { "ShowCursor": false, "LoadingImage": "loading.bmp",
//                   "constants": [["speed", "4"]] },
//     "information": { "caption": "About", "text_file": "info.rtf" },
//     "library_init": ["global.score = 0"],
//     "container": { "delete_at_end": true, "overwrite": false, "target": 1 },
//     "included_files": [ { "name": "data\\level.txt", "source": "level.txt" } ],
//     "rooms": [ null ],
//     "room_order": [0]
//   }
//
// Settings take the runner's names; pictures are BMP files in the folder.
// Texts are UTF-8 in the folder and become Windows-1252 in the game. A null
// entry of "rooms" is an empty slot.
#pragma once

#include <optional>
#include <string>

#include "tools/writer/Game_Writer.h"

namespace gamewriter {

struct GameFolder {
  GameBuilder game;
  ContainerBuilder container;  // its game_data filled from game
};

// Reads FOLDER/game.json and the files it names; on failure returns nothing
// and says why in error.
std::optional<GameFolder> ReadGameFolder(const std::string& folder, std::string* error);

// Reads the folder and writes the game file; false with the reason in error.
bool WriteGameFromFolder(const std::string& folder, const std::string& out, std::string* error);

}  // namespace gamewriter

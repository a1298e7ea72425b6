// A game described by a folder: FOLDER/game.json with the settings, the game
// information, the included files, the sounds, sprites, scripts, time lines,
// objects, rooms and the room order, and the files it names beside it. The gamewriter
// command and the tests read it the same way.
//
//   {
//     "game_id": 1, "debug": false, "seed": 4711,
//     "settings": { "ShowCursor": false, "LoadingImage": "loading.bmp",
//                   "constants": [["speed", "4"]] },
//     "information": { "caption": "About", "text_file": "info.rtf" },
//     "library_init": ["global.score = 0"],
//     "container": { "delete_at_end": true, "overwrite": false, "target": 1 },
//     "included_files": [ { "name": "data\\level.txt", "source": "level.txt" } ],
//     "sounds": [ { "name": "snd_coin", "tone": { "frequency": 880, "milliseconds": 120 } },
//                 { "name": "snd_music", "file": "music.wav", "kind": 1, "volume": 0.8 } ],
//     "sprites": [ { "name": "spr_box", "width": 16, "height": 16, "color": "#FF8000" },
//                  { "name": "spr_hero", "bmp": "hero.bmp", "xoffset": 8 } ],
//     "scripts": [ { "name": "scr_hit", "code": "score += argument0" },
//                  { "name": "scr_ai", "code_file": "ai.gml" } ],
//     "time_lines": [ { "name": "tl_intro",
//                       "moments": [ { "step": 30, "actions": [ { "code": "x = 0" } ] } ] } ],
//     "objects": [ { "name": "obj_hero", "sprite": "spr_hero", "solid": false,
//                    "visible": true, "depth": 0, "persistent": false,
//                    "parent": null, "mask": null,
//                    "events": [
//                      { "type": "keyboard", "number": "left",
//                        "actions": [ { "code": "x -= 4" } ] },
//                      { "type": "keyboard", "number": "right",
//                        "actions": [ { "action": "action_move_to", "arguments": ["4", "0"],
//                                       "relative": true } ] },
//                      { "type": "collision", "number": "obj_wall",
//                        "actions": [ { "function": "instance_destroy", "arguments": [],
//                                       "applies_to": "other", "relative": false } ] } ] },
//                  { "name": "obj_wall", "sprite": "spr_box", "solid": true } ],
//     "rooms": [ { "name": "room_first", "caption": "One", "width": 640, "height": 480,
//                  "speed": 30, "persistent": false, "color": "#000000",
//                  "creation_code": "score = 0",
//                  "instances": [ { "object": "obj_hero", "x": 32, "y": 32 } ] },
//                null ],
//     "room_order": ["room_first"]
//   }
//
// An included file's name is relative to the folder the runner extracts it
// to (the current one, or the temporary one with "target" non-zero); folders
// in it ("data\\level.txt") are made there when missing. A name that would
// leave that folder ("..", a drive, a leading separator) is refused.
// Settings take the runner's names; pictures are BMP files in the folder
// (sprites: uncompressed 24- or 32-bit). Resources refer to one another by
// name or by index; a null entry of a resource list is an empty slot. Event
// types are named (create, destroy, alarm, step, collision, keyboard, mouse,
// other, draw, keypress, keyrelease) or numbered; keyboard numbers may be key
// names (left, space, A, F1, ...), step numbers normal, begin or end. An
// action is a code action, a function action (with optional "kinds",
// "question", "not"), an action of the standard library named by its
// function ({"action": "action_sound", "arguments": ["snd_coin", "0"]},
// which takes the argument kinds, the question flag and the options it
// offers from the library: texts stay texts, the rest are expressions; a
// question may say "not"), or a structural one ({"kind": "begin"}, "end",
// "else", "exit", "repeat" with its "arguments"). Code, function and library
// actions may say "applies_to" (self, other or an object) and "relative".
// Sounds are files beside game.json or tones the writer makes. Colours are
// "#RRGGBB" or the game's integer values (red in the low byte). Texts are
// UTF-8 in the folder and become Windows-1252 in the game.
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

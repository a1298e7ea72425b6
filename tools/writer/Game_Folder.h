// A game described by a folder: FOLDER/game.json with the settings, the game
// information, the included files, the resources and the room order, and the
// files it names beside it. The gamewriter command and the tests read it the
// same way.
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
//                  { "name": "spr_hero", "bmp": "hero.bmp", "xoffset": 8, "frames": 2 } ],
//     "backgrounds": [ { "name": "bg_floor", "width": 64, "height": 64, "color": "#202830",
//                        "color2": "#304050", "gradient": 2 } ],
//     "paths": [ { "name": "pth_patrol", "kind": "smooth",
//                  "points": [[32, 32], [320, 32, 50], [320, 240]] } ],
//     "scripts": [ { "name": "scr_hit", "code": "score += argument0" },
//                  { "name": "scr_ai", "code_file": "ai.gml" } ],
//     "fonts": [ { "name": "fnt_score", "face": "Arial", "size": 14, "bold": true } ],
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
//                      { "type": "other", "number": "room_start",
//                        "actions": [ { "code": "path_start(pth_patrol, 2, 1, true)",
//                                       "applies_to": "obj_wall" } ] },
//                      { "type": "collision", "number": "obj_wall",
//                        "actions": [ { "function": "instance_destroy", "arguments": [],
//                                       "applies_to": "other", "relative": false } ] } ] },
//                  { "name": "obj_wall", "sprite": "spr_box", "solid": true } ],
//     "rooms": [ { "name": "room_first", "caption": "One", "width": 1280, "height": 480,
//                  "speed": 30, "persistent": false, "color": "#000000",
//                  "creation_code": "score = 0",
//                  "backgrounds": [ { "background": "bg_floor" } ],
//                  "views": [ { "wview": 640, "hview": 480, "object": "obj_hero" } ],
//                  "tiles": [ { "background": "bg_floor", "x": 320, "y": 64, "width": 32,
//                               "height": 32, "depth": 100 } ],
//                  "instances": [ { "object": "obj_hero", "x": 32, "y": 32 },
//                                 { "object": "obj_wall", "x": 32, "y": 96 } ] },
//                null ],
//     "room_order": ["room_first"]
//   }
//
// Every object of the file takes only the keys below, so a misspelt key is an
// error, not a silent default. Each key is shown with its default; one without
// a default must be given. Resources refer to one another by name or by index
// (null or -1: none); a null entry of a resource list is an empty slot, and
// every other entry needs a unique "name". Colours are "#RRGGBB" or the game's
// integer values (red in the low byte). Texts are UTF-8 in the folder and
// become Windows-1252 in the game. Files are named relative to the folder.
//
// game.json: "game_id" 1 (the game's id: its save files and registry keys);
// "debug" false (the game runs with the debug window); "seed" 1234567 (the
// seed that scrambles the game data); "settings", "information" and
// "container" (below); "library_init" [] (library initialization code, a
// list of texts); "included_files" []; the resource lists "sounds",
// "sprites", "backgrounds", "paths", "scripts", "fonts", "time_lines",
// "objects" and "rooms" (each []); "room_order" [0] (rooms by name or index,
// at least one).
//
// "settings" take the runner's names: "StartFullscreen" false, "Interpolate"
// false, "NoBorder" false, "ShowCursor" true, "ScalePercent" 100,
// "AllowResize" false, "StayOnTop" false, "WindowColor" 16777215 (white),
// "SetResolution" false, "ColorDepthCode" 0, "ResolutionCode" 0,
// "FrequencyCode" 0, "NoButtons" false, "UseSync" false, "LetF4" true,
// "LetF1" true, "LetEsc" true, "LetF5F6" true, "Priority" 0,
// "FreezeWhenInactive" false, "ShowProgressBar" true, "ProgressBarBackImage",
// "ProgressBarImage" and "LoadingImage" null (BMP files; the bar's two are
// written only with the bar shown), "LoadingTransparent" false,
// "LoadingAlpha" 255, "ScaleProgressBar" true, "DisplayErrors" true,
// "WriteErrors" false, "AbortOnError" false, "TreatUninitializedAsZero"
// false, and "constants" [] (pairs [name, value text]).
//
// "information": "caption" "Game Information", "text" "" or "text_file" (a
// rich-text file taken byte for byte), "background_color" 16777215,
// "show_in_game_window" false, "left" -1, "top" -1, "width" 600, "height"
// 400, "border" true, "sizeable" true, "stay_on_top" false, "pause_game" true.
//
// "container": "delete_at_end" false (the extracted files go when the game
// ends), "overwrite" false, "target" 1 (non-zero: the temporary folder; 0: the
// current one). An included file is {"name", "source"}: "source" is the file
// in the folder, "name" its name relative to the folder the runner extracts
// it to; folders in it ("data\\level.txt") are made there when missing, and a
// name that would leave that folder ("..", a drive, a leading separator) is
// refused.
//
// A sound is a "file" of the folder or a "tone" the writer makes
// ({"frequency" 440 Hz, "milliseconds" 200, "volume" 0.5}), with "kind" 0
// (0 normal, 1 background music, 2 3D, 3 multimedia), "volume" 1, "pan" 0
// and "preload" true.
//
// A sprite is a picture ("bmp": a BMP file of any depth) or a colour block
// ("width", "height", "color" "#FFFFFF"), with "frames" 1, "xoffset" 0,
// "yoffset" 0 (the origin), "transparent" (true for a picture, false for a
// block), "precise" true (collisions by the frames' opaque pixels),
// "smooth" false, "preload" true and "bbox" "automatic". A picture is made
// as the runner makes one from a file: when transparent, every pixel of the
// colour of its bottom-left pixel becomes see-through, the edges softened
// when smooth; a 32-bit picture whose alpha marks see-through pixels keeps
// that alpha instead. A picture holding several frames is a strip of them
// side by side, each its width div "frames" wide; a block's frames are
// copies of it, which nothing keys out. "bbox" "automatic" is the rectangle
// of the opaque pixels of every frame (the whole frame when not
// transparent), "full" the whole frame, {"left", "top", "right", "bottom"}
// (edges included, default the whole frame) a box of its own.
//
// A background is a picture ("bmp") or a block ("width", "height", "color"
// "#FFFFFF", and for a gradient from "color" to "color2" its "gradient":
// the runner's kinds 0 left to right, 1 top to bottom, 2 in rectangles and
// 3 in ellipses from the edges to the centre, 4 from the left and right
// edges to the middle, 5 from the top and bottom ones), with "transparent"
// false (keyed as a sprite's picture), "smooth" false and "preload" false.
//
// A path is "points" [] (each [x, y] or [x, y, speed], speed 100 percent),
// "kind" "straight" ("smooth", or 0 and 1), "closed" true and "precision" 4
// (0 to 8). A font is a "face" "Arial" (the nearest face the machine has is
// rendered), "size" 12 points, "bold" false, "italic" false and the
// characters "first" 32 to "last" 127.
//
// A script is "code" (a text) or "code_file" (a file). A time line is
// "moments" [], each {"step", "actions" []} with ascending steps. An object
// is "sprite" null, "solid" false, "visible" true, "depth" 0, "persistent"
// false, "parent" null, "mask" null (a sprite) and "events" [], each
// {"type", "number" 0, "actions" []}. Event types are named (create,
// destroy, alarm, step, collision, keyboard, mouse, other, draw, keypress,
// keyrelease) or numbered. Numbers are numbers, or names: a collision's
// number is the other object (it has no default); step numbers are normal, begin or end; mouse
// and other numbers take the runner's names of the events (left_button,
// mouse_wheel_up, room_start, user_defined_0, ..., written also as the
// runner writes them, "Room Start"); keyboard, keypress and keyrelease
// numbers take key names (left, space, enter, page_up, a, 7, f1, keypad_0,
// ...).
//
// An action is one of:
// - {"code"}: a code action;
// - {"function", "arguments" [], "kinds" (0 each: expressions), "question"
//   false, "not" false}: a call of a built-in function;
// - {"action", "arguments" [], "not" false}: an action of the standard
//   library named by its function ({"action": "action_sound", "arguments":
//   ["snd_coin", "0"]}), which takes the argument kinds, the question flag and
//   the options it offers from the library: texts stay texts, the rest are
//   expressions, and only a question may say "not";
// - {"kind", "arguments" []}: a structural one (begin, end, else, exit,
//   repeat).
// Code, function and library actions may say "applies_to" "self" ("other"
// or an object) and "relative" false. At most 8 arguments.
//
// A room is "caption" "", "width" 640, "height" 480, "speed" 30,
// "persistent" false, "color" "#C0C0C0", "show_color" true, "creation_code"
// "", and these lists:
// - "backgrounds" [] (at most 8 layers), each "background" null, "visible"
//   true, "foreground" false, "x" 0, "y" 0, "htiled" true, "vtiled" true,
//   "hspeed" 0, "vspeed" 0 and "stretch" false (scaled to the room);
// - "views" [] (at most 8), each "visible" true, "xview" 0, "yview" 0,
//   "wview" 640, "hview" 480 (the part of the room shown), "xport" 0,
//   "yport" 0, "wport" and "hport" the view's size (where the window shows
//   it), "hborder" 32, "vborder" 32, "hspeed" -1, "vspeed" -1 (-1: as fast as
//   needed) and "object" null (the object, or instance id, the view follows);
//   "views_enabled" is true when the room lists views, false otherwise;
// - "tiles" [], each "background" (a part of it drawn at a depth), "x" 0,
//   "y" 0, "left" 0, "top" 0, "width" and "height" the rest of the
//   background from that corner, "depth" 1000000;
// - "instances" [], each "object", "x" 0, "y" 0, "creation_code" "".
// Instance and tile ids follow the game's counters.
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

// Game folders: game.json read into a game file that the runner loads, the
// mistakes the reader refuses, the gamewriter command and the demo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/Option_Main.h"
#include "base/Support_File.h"
#include "functions/Function_Action.h"
#include "media/Sound_Main.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "runtime/Action_Class.h"
#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Game_Executable.h"
#include "runtime/Object_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Script_Main.h"
#include "runtime/Sprite_Class.h"
#include "runtime/TimeLine_Class.h"
#include "runtime/Variable_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "start/Run_State.h"
#include "tests/support/build_paths_support.h"
#include "tests/support/scratch_folder_support.h"
#include "tests/support/writer_example_support.h"
#include "tests/tools/game_folder_fixture.h"
#include "tools/writer/Action_Library.h"
#include "tools/writer/Game_Folder.h"

namespace fs = std::filesystem;

namespace {

using game_folder_fixture::GameFolderTest;
using game_folder_fixture::Read;
using game_folder_fixture::Write;

// Feeds JSON descriptions to the game writer and checks what comes out. Accepted folders are
// written to a game file and loaded, after which the tests read the runner's global tables;
// refused folders go only through the reader, and the error text is checked. Other tests compare
// the writer's action library with the runner's functions and start the gamewriter program. The
// tables are shared by the whole process, so the tests rely on the fixture to start and reset the
// run state around each one. Files that game.json refers to must exist before it is read.
TEST_F(GameFolderTest, EverythingItDescribesReachesTheRunner) {
  // The 16 colours fill 8 x 2 pixels. The file must be there before the folder is converted,
  // because the ProgressBarImage setting names it.
  Write(folder / "bar.bmp", gamewriter::MakeBmp(8, 2, std::vector<uint32_t>(16, 0x00FF00)));
  Write(folder / "help.rtf", "{\\rtf1 help}");
  Write(folder / "level.txt", "level one");
  Write(folder / "game.json", R"({
    "game_id": 77, "debug": true, "seed": -99,
    "settings": { "ShowCursor": false, "ScalePercent": 200, "ProgressBarImage": "bar.bmp",
                  "LoadingAlpha": 200, "constants": [["caf\u00e9", "1"]] },
    "information": { "caption": "Help", "width": 320, "text_file": "help.rtf" },
    "library_init": ["a = 1", "b = 2"],
    "container": { "delete_at_end": true, "overwrite": true, "target": 1 },
    "included_files": [ { "name": "level.txt", "source": "level.txt" } ],
    "rooms": [{"name": "first"}, null, {"name": "third"}],
    "room_order": [2, 0]
  })");
  std::string error;
  ASSERT_TRUE(WriteAndLoad(&error)) << error;
  // Loading can report trouble through messages, and the sink would have collected them.
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_EQ(GameId, 77);
  EXPECT_TRUE(DebugMode);
  EXPECT_FALSE(GameSettings.ShowCursor);
  EXPECT_EQ(GameSettings.ScalePercent, 200);
  EXPECT_EQ(GameSettings.LoadingAlpha, 200);
  // UTF-8 in the folder, Windows-1252 in the game.
  EXPECT_EQ(GameSettings.UserConstantNames, std::vector<std::string>{"caf\xE9"});
  EXPECT_EQ(GameInformation.caption, "Help");
  EXPECT_EQ(GameInformation.width, 320);
  EXPECT_EQ(GameInformation.text, "{\\rtf1 help}");
  EXPECT_EQ(LibraryInitCode, (std::vector<std::string>{"a = 1", "b = 2"}));
  // The empty slot counts, so there are three slots for two rooms.
  EXPECT_EQ(ResourceSlotCount(ResourceChapter::Room), 3);
  // The order is kept as given and need not ascend: play starts in "third".
  EXPECT_EQ(RoomOrder, (std::vector<int32_t>{2, 0}));
  EXPECT_TRUE(DeleteAtEnd);
  ASSERT_EQ(IncludedFiles.size(), 1u);
  // IncludedFiles holds the paths of the extracted files, so this reads the copy made by loading.
  // The fixture's TearDown deletes it through the same list.
  EXPECT_EQ(Read(IncludedFiles[0]), "level one");
}

// Only the reader runs here; no game file is written or loaded. Some cases hinge on defaults or
// limits: {"type": 3} means step with number 0, so it clashes with {"type": "step", "number": 0};
// 4294967296 is 2^32 and does not fit an int32; two moments at step 5 fail because steps must
// strictly ascend.
TEST_F(GameFolderTest, MistakesAreRefusedWithTheirPlace) {
  // Cases that refer to x.txt find a real file, so they have to fail for their own reason and not
  // because a file is missing. Its content is not a BMP, which one case depends on.
  Write(folder / "x.txt", "x");
  const struct {
    const char* json;
    // A fragment the error must contain. It names the place or the accepted values, so a case that
    // is refused for another reason still fails the test.
    const char* says;
  } cases[] = {
      {"{", "game.json"},
      {R"({"setings": {}})", "unknown key \"setings\""},
      {R"({"settings": {"ShowCursr": true}, "rooms": [null]})", "settings.ShowCursr"},
      {R"({"settings": {"ShowCursor": 1}, "rooms": [null]})", "expected true or false"},
      {R"({"settings": {"ScalePercent": 4294967296}, "rooms": [null]})", "int32"},
      {R"({"settings": {"LoadingImage": "missing.bmp"}, "rooms": [null]})", "missing.bmp"},
      {R"({"rooms": [null], "room_order": []})", "at least one room"},
      {R"({"rooms": [null], "room_order": [1]})", "1 is not a room index"},
      {R"({"rooms": [null], "room_order": [0]})", "0 is an empty room slot"},
      {R"({"room_order": [0]})", "0 is not a room index"},
      {R"({"rooms": [{}], "room_order": [0]})", "rooms[0]: needs a name"},
      {R"({"rooms": [{"name": "r"}, {"name": "r"}]})", "is taken"},
      {R"({"rooms": [{"name": "r", "instances": [{"object": "nobody"}]}]})",
       "no resource named \"nobody\""},
      {R"({"rooms": [{"name": "r"}], "room_order": ["s"]})", "room_order: no resource named"},
      {R"({"sprites": [{"name": "s"}], "rooms": [null]})", "needs a width and a height"},
      {R"({"sprites": [{"name": "s", "width": 0, "height": 2}], "rooms": [null]})", "1 to 4096"},
      {R"({"sprites": [{"name": "s", "bmp": "x.txt"}], "rooms": [null]})", "not a BMP file"},
      {R"({"sprites": [{"name": "s", "width": 2, "height": 2, "color": "red"}], "rooms": [null]})",
       "#RRGGBB"},
      {R"({"objects": [{"name": "o", "events": [{"type": "jump"}]}], "rooms": [null]})",
       "unknown event type"},
      {R"({"objects": [{"name": "o", "events": [{"type": "collision"}]}], "rooms": [null]})",
       "names the other object"},
      {R"({"objects": [{"name": "o", "events": [{"type": "keyboard", "number": "F13"}]}],
          "rooms": [null]})",
       "unknown event number"},
      // Event numbers by name, and what each kind of event accepts.
      {R"({"objects": [{"name": "o", "events": [{"type": "other", "number": "4"}]}],
          "rooms": [null]})",
       "\"4\" is text: give the number 4 unquoted, or one of outside_room, "
       "intersect_boundary, game_start, game_end, room_start"},
      {R"({"objects": [{"name": "o", "events": [{"type": "other", "number": "room_begin"}]}],
          "rooms": [null]})",
       "unknown event number \"room_begin\": other events take a number or one of "
       "outside_room, intersect_boundary, game_start, game_end, room_start, room_end"},
      {R"({"objects": [{"name": "o", "events": [{"type": "mouse", "number": "left"}]}],
          "rooms": [null]})",
       "mouse events take a number or one of left_button, right_button, middle_button"},
      {R"({"objects": [{"name": "o", "events": [{"type": "keyboard", "number": "jump"}]}],
          "rooms": [null]})",
       "keyboard events take a number or one of no_key, any_key, backspace"},
      {R"({"objects": [{"name": "o", "events": [{"type": "step", "number": "late"}]}],
          "rooms": [null]})",
       "step events take a number or one of normal, begin, end"},
      {R"({"objects": [{"name": "o", "events": [{"type": "alarm", "number": "3"}]}],
          "rooms": [null]})",
       "\"3\" is text: alarm events take a number"},
      {R"({"settings": {"ShowCursr": true}, "rooms": [null]})",
       "unknown setting; the settings are StartFullscreen, Interpolate, NoBorder, ShowCursor, "},
      {R"({"settings": {"ShowCursr": true}, "rooms": [null]})", ", TreatUninitializedAsZero"},
      {R"({"objects": [{"name": "o", "events": [{"type": 3}, {"type": "step", "number": 0}]}],
          "rooms": [null]})",
       "already has this event"},
      {R"({"objects": [{"name": "o", "events": [{"type": 0, "actions": [{"code": "a", "function": "b"}]}]}],
          "rooms": [null]})",
       "exactly one of code, function, action and kind"},
      {R"({"objects": [{"name": "o", "events": [{"type": 0, "actions": [{"kind": "loop"}]}]}],
          "rooms": [null]})",
       "unknown action kind"},
      {R"({"time_lines": [{"name": "t", "moments": [{"step": 5}, {"step": 5}]}], "rooms": [null]})",
       "moments ascend"},
      {R"({"scripts": [{"name": "s"}], "rooms": [null]})", "exactly one of code and code_file"},
      {R"({"objects": [{"name": "o", "events": [{"type": 0, "actions": [{"action": "action_fly"}]}]}],
          "rooms": [null]})",
       "no action of the library"},
      {R"({"objects": [{"name": "o", "events": [{"type": 0, "actions": [{"action": "action_move",
          "arguments": ["000010000"]}]}]}], "rooms": [null]})",
       "action_move takes 2 arguments"},
      {R"({"objects": [{"name": "o", "events": [{"type": 0, "actions": [{"action": "action_sound",
          "arguments": ["0", "0"], "applies_to": "other"}]}]}], "rooms": [null]})",
       "applies to no instance"},
      {R"({"objects": [{"name": "o", "events": [{"type": 0, "actions": [{"action": "action_message",
          "arguments": ["hi"], "relative": true}]}]}], "rooms": [null]})",
       "action_message has no relative option"},
      {R"({"objects": [{"name": "o", "events": [{"type": 0, "actions": [{"action": "action_message",
          "arguments": ["hi"], "not": true}]}]}], "rooms": [null]})",
       "not a question"},
      {R"({"objects": [{"name": "o", "events": [{"type": 0, "actions": [{"action": "action_if",
          "arguments": ["1"], "question": false}]}]}], "rooms": [null]})",
       "from the library"},
      {R"({"sounds": [{"name": "s"}], "rooms": [null]})", "exactly one of file and tone"},
      {R"({"sounds": [{"name": "s", "tone": {"frequency": 0}}], "rooms": [null]})",
       "0 to 11025 Hz"},
      {R"({"sounds": [{"name": "s", "tone": {"pitch": 3}}], "rooms": [null]})", "unknown key"},
      {R"({"sounds": [{"name": "s", "file": "missing.wav"}], "rooms": [null]})", "missing.wav"},
      {R"({"sounds": [{"name": "s", "file": "x.txt", "kind": 4}], "rooms": [null]})", "0 to 3"},
      {R"({"rooms": [null], "included_files": [{"name": "READY", "source": "x.txt"}]})", "READY"},
      {R"({"rooms": [null], "included_files": [{"name": "a"}]})", "needs a name and a source"},
      // An included file goes inside the folder it is extracted to, as a file.
      {R"({"rooms": [null], "included_files": [{"name": "..\\up.txt", "source": "x.txt"}]})",
       "included_files.name: \"..\\up.txt\""},
      {R"({"rooms": [null], "included_files": [{"name": "a\\..\\..\\up.txt", "source": "x.txt"}]})",
       "included_files.name"},
      {R"({"rooms": [null], "included_files": [{"name": "C:\\x.txt", "source": "x.txt"}]})",
       "included_files.name"},
      {R"({"rooms": [null], "included_files": [{"name": "\\x.txt", "source": "x.txt"}]})",
       "included_files.name"},
      {R"({"rooms": [null], "included_files": [{"name": "/x.txt", "source": "x.txt"}]})",
       "included_files.name"},
      {R"({"rooms": [null], "included_files": [{"name": "data\\", "source": "x.txt"}]})",
       "included_files.name"},
      {R"({"rooms": [null], "included_files": [{"name": "", "source": "x.txt"}]})",
       "included_files.name"},
  };
  // The checks inside do not stop at the first failure, so one run lists each case that goes
  // wrong.
  for (const auto& c : cases) {
    Write(folder / "game.json", c.json);
    // A fresh string for each case, so that text left by the case before cannot satisfy the
    // search.
    std::string error;
    EXPECT_FALSE(gamewriter::ReadGameFolder(folder.string(), &error)) << c.json;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.json << " said: " << error;
  }
  std::string error;
  // A folder that does not exist is reported as a game.json that cannot be read, the same file
  // name a syntax error gives.
  EXPECT_FALSE(gamewriter::ReadGameFolder((folder / "none").string(), &error));
  EXPECT_NE(error.find("game.json"), std::string::npos);
}

// Every kind of resource the folder describes arrives in the runner's tables
// with its values, names resolved to indices.
TEST_F(GameFolderTest, ResourcesReachTheRunnerWithTheirReferencesResolved) {
  // A 2 x 2 BMP: red, green on top; blue, white below.
  Write(folder / "hero.bmp", gamewriter::MakeBmp(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
  // A script's text can come from a file beside game.json; scr_ai takes this one through
  // code_file.
  Write(folder / "ai.gml", "return argument0 * 2;");
  // References appear in different forms: obj_child names its parent obj_base, which is listed
  // after it, one instance gives its object by name and the other by index 1, and the room order
  // uses a room's name. Names therefore have to be resolved against the full lists, not just the
  // entries read so far.
  Write(folder / "game.json", R"({
    "sprites": [ { "name": "spr_box", "width": 3, "height": 2, "color": "#FF8000", "frames": 2 },
                 null,
                 { "name": "spr_hero", "bmp": "hero.bmp", "xoffset": 1, "yoffset": 1,
                   "transparent": false } ],
    "scripts": [ { "name": "scr_inline", "code": "return 1;" },
                 { "name": "scr_ai", "code_file": "ai.gml" } ],
    "time_lines": [ { "name": "tl", "moments": [ { "step": 0, "actions": [{ "code": "a = 0" }] },
                                                 { "step": 30, "actions": [] } ] } ],
    "objects": [
      { "name": "obj_child", "parent": "obj_base", "sprite": "spr_hero", "mask": "spr_box",
        "solid": true, "visible": false, "depth": -5, "persistent": true,
        "events": [
          { "type": "keyboard", "number": "left", "actions": [ { "code": "x -= 4" } ] },
          { "type": "create", "actions": [ { "code": "n = 1" } ] },
          { "type": "collision", "number": "obj_base",
            "actions": [ { "function": "string_length", "arguments": ["'abc'"],
                           "applies_to": "other", "relative": true },
                         { "kind": "begin" }, { "code": "m = 2", "applies_to": "obj_base" },
                         { "kind": "end" } ] },
          { "type": "step", "number": "end", "actions": [] },
          { "type": "keypress", "number": "F2", "actions": [] } ] },
      { "name": "obj_base" } ],
    "rooms": [ null,
               { "name": "room_main", "caption": "Main", "width": 320, "height": 200,
                 "speed": 60, "persistent": true, "color": "#102030",
                 "creation_code": "score = 5",
                 "instances": [ { "object": "obj_child", "x": 10, "y": 20,
                                  "creation_code": "k = 3" },
                                { "object": 1, "x": 30, "y": 40 } ] } ],
    "room_order": ["room_main"]
  })");
  std::string error;
  ASSERT_TRUE(WriteAndLoad(&error)) << error;
  EXPECT_TRUE(sink.Texts().empty());

  // The null entry is counted, which keeps spr_hero at index 2.
  ASSERT_EQ(SpriteCount(), 3);
  EXPECT_FALSE(SpriteExists(1));
  const CSprite* box = GetSprite(0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->width, 3);
  EXPECT_EQ(box->height, 2);
  EXPECT_EQ(box->FrameCount(), 2);
  ASSERT_NE(box->Frame(1), nullptr);
  // The colour block #FF8000 gets full alpha on top of its red, green and blue bytes. Looking at
  // frame 1 shows that the second frame was filled too.
  EXPECT_EQ(box->Frame(1)->pixels[0], 0xFFFF8000u);
  const CSprite* hero = GetSprite(2);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->xoffset, 1);
  ASSERT_NE(hero->Frame(0), nullptr);
  // The pixels come back top row first with full alpha. "transparent" is false here, so the blue
  // of the bottom-left pixel is not keyed out and all four colours survive.
  EXPECT_EQ(hero->Frame(0)->pixels,
            (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));

  // FindScript gives the slot index, and scr_ai is second in the list.
  EXPECT_EQ(FindScript("scr_ai"), 1);
  ASSERT_NE(GetScript(1), nullptr);
  EXPECT_EQ(GetScript(1)->text, "return argument0 * 2;");

  ASSERT_NE(GetTimeLine(0), nullptr);
  // The second moment has no actions and is stored all the same.
  EXPECT_EQ(GetTimeLine(0)->Count(), 2);
  EXPECT_EQ(GetTimeLine(0)->MomentStep(1), 30);

  const CObject* child = GetObjectResource(0);
  ASSERT_NE(child, nullptr);
  // obj_base is in slot 1 although it is listed after its child.
  EXPECT_EQ(child->parent, 1);
  // spr_hero's index counts the empty slot before it, so it is 2 and not 1.
  EXPECT_EQ(child->sprite, 2);
  EXPECT_EQ(child->mask, 0);
  EXPECT_TRUE(child->solid);
  EXPECT_FALSE(child->visible);
  EXPECT_EQ(child->depth, -5);
  EXPECT_TRUE(child->persistent);
  EXPECT_NE(child->GetEvent(5, 37), nullptr);  // keyboard left
  EXPECT_NE(child->GetEvent(0, 0), nullptr);
  ASSERT_EQ(child->Events(3).count(2), 1u);    // end step, written even when empty
  ASSERT_EQ(child->Events(9).count(113), 1u);  // key press F2
  // Type 4 is a collision, and its number is the index of the other object, here obj_base in slot
  // 1.
  const CEvent* hit = child->GetEvent(4, 1);
  ASSERT_NE(hit, nullptr);
  // The count is asserted before the actions are fetched by position.
  ASSERT_EQ(hit->Count(), 4);
  const CAction* call = hit->GetAction(0);
  EXPECT_EQ(call->execution, CAction::kFunction);
  // The function's name has been resolved to an id in the runner's function table.
  EXPECT_GE(call->function_id, 0);
  // "other" is stored as -2, while an object's name becomes its index, as the third action shows
  // with obj_base.
  EXPECT_EQ(call->applies_to, -2);
  EXPECT_TRUE(call->relative);
  EXPECT_EQ(call->argument_count, 1);
  // The kinds "begin" and "end" are stored as 1 and 2; they enclose the code action between them.
  EXPECT_EQ(hit->GetAction(1)->kind, 1);
  EXPECT_EQ(hit->GetAction(2)->applies_to, 1);
  EXPECT_EQ(hit->GetAction(3)->kind, 2);

  // The room's name has become its index 1, since the empty slot before it holds index 0.
  EXPECT_EQ(RoomOrder, std::vector<int32_t>{1});
  EXPECT_FALSE(RoomExists(0));
  const CRoom* room = GetRoom(1);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->room_caption, "Main");
  EXPECT_EQ(room->room_width, 320);
  EXPECT_EQ(room->room_speed, 60);
  EXPECT_TRUE(room->room_persistent);
  // #102030 has red 0x10, green 0x20 and blue 0x30; the runner keeps red in the lowest byte.
  EXPECT_EQ(room->background_color, 0x302010);  // BGR
  EXPECT_EQ(room->creation_code, "score = 5");
  ASSERT_EQ(room->InstanceCount(), 2);
  const CInstance* first = room->GetInstance(0);
  EXPECT_EQ(first->object_index, 0);
  EXPECT_EQ(first->x, 10);
  EXPECT_EQ(first->creation_code, "k = 3");
  // Instance ids follow the game's counter and are unique.
  EXPECT_NE(first->id, room->GetInstance(1)->id);
  EXPECT_GT(first->id, 100000);
}

// The example the folder reader's header shows: its included file, named
// with a folder, is extracted into that folder in the temporary folder.
TEST_F(GameFolderTest, TheHeadersExampleLoads) {
  // The support helper writes the example's files into the scratch folder, from where it is
  // converted like any other folder.
  writer_example::WriteExampleFolder(folder);
  std::string error;
  ASSERT_TRUE(WriteAndLoad(&error)) << error;
  EXPECT_TRUE(sink.Texts().empty());
  ASSERT_EQ(IncludedFiles.size(), 1u);
  const fs::path extracted = fs::path(TempDirectory()) / "data" / "level.txt";
  // This asks whether both paths lead to the same file instead of comparing their text, so two
  // spellings of one path still match.
  EXPECT_TRUE(fs::equivalent(IncludedFiles[0], extracted)) << IncludedFiles[0];
  EXPECT_EQ(Read(extracted), "level one");
}

// Library actions take their argument kinds, question flag and options from
// the library; sounds come from files beside game.json or from tones.
TEST_F(GameFolderTest, LibraryActionsAndSoundsReachTheRunner) {
  // snd_file needs a real WAV file beside game.json, so one is generated.
  Write(folder / "boom.wav", gamewriter::MakeToneWav(200, 50, 1));
  // The actions cover a relative one, a negated question aimed at an object, a text with and
  // without quotes, and one whose argument is a resource name. None of them gives its argument
  // kinds or question flag.
  Write(folder / "game.json", R"({
    "sounds": [ { "name": "snd_tone", "tone": { "frequency": 880, "milliseconds": 100 } },
                { "name": "snd_file", "file": "boom.wav", "kind": 3, "volume": 0.5, "pan": -1,
                  "preload": false } ],
    "objects": [ { "name": "obj_a", "events": [ { "type": "create", "actions": [
        { "action": "action_move", "arguments": ["000010000", "2 + 2"], "relative": true },
        { "action": "action_if_variable", "arguments": ["x", "'a'", "0"], "not": true,
          "applies_to": "obj_a" },
        { "action": "action_draw_text", "arguments": ["plain", "0", "0"] },
        { "action": "action_draw_text", "arguments": ["'quoted' + 's'", "0", "0"] },
        { "action": "action_sound", "arguments": ["snd_file", "1"] } ] } ] } ],
    "rooms": [ { "name": "r" } ]
  })");
  std::string error;
  ASSERT_TRUE(WriteAndLoad(&error)) << error;
  EXPECT_TRUE(sink.Texts().empty());

  ASSERT_EQ(SoundCount(), 2);
  const CSound* tone = GetSound(0);
  ASSERT_NE(tone, nullptr);
  // The tone gives no kind and gets 0, while snd_file sets its own.
  EXPECT_EQ(tone->kind, 0);
  // A tone has no file of its own, so its file name is made from the resource's name.
  EXPECT_EQ(tone->file_name, "snd_tone.wav");
  ASSERT_NE(tone->data, nullptr);
  // The 44 bytes are the WAV header. 22050 samples a second for 0.1 seconds are 2205 samples of 2
  // bytes, so the data has 4454 bytes in all.
  EXPECT_EQ(tone->data->Size(), 44 + 2205 * 2);  // 100 ms of 16-bit samples at 22050 Hz
  const CSound* file = GetSound(1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind, 3);
  EXPECT_EQ(file->file_name, "boom.wav");
  // The file type is the extension with its dot.
  EXPECT_EQ(file->file_type, ".wav");
  EXPECT_EQ(file->volume, 0.5);
  EXPECT_EQ(file->pan, -1);
  EXPECT_FALSE(file->preload);

  // Type 0, number 0 is the create event.
  const CEvent* create = GetObjectResource(0)->GetEvent(0, 0);
  ASSERT_NE(create, nullptr);
  ASSERT_EQ(create->Count(), 5);
  // These action pointers are used again after CompileObjectResources, which prepares the actions
  // in place. The checks before that call see the loaded form, the ones after it the prepared
  // form.
  const CAction* move = create->GetAction(0);
  EXPECT_EQ(move->library_id, gamewriter::kStandardLibraryId);
  EXPECT_EQ(move->argument_kinds[0], CAction::kArgumentText);
  EXPECT_EQ(move->argument_kinds[1], CAction::kArgumentExpression);
  // Whether an action may be relative or have a target is a property of its library entry; whether
  // it is relative comes from the JSON.
  EXPECT_TRUE(move->relative_allowed && move->relative && move->applies_to_allowed);
  EXPECT_FALSE(move->question);
  const CAction* compare = create->GetAction(1);
  // "not" is stored as negate and is allowed here because action_if_variable is a question.
  EXPECT_TRUE(compare->question && compare->negate);
  // obj_a is in slot 0, so the target is index 0.
  EXPECT_EQ(compare->applies_to, 0);
  EXPECT_FALSE(compare->relative_allowed);
  const CAction* sound = create->GetAction(4);
  // action_sound has none of these options, which is why the reader refuses a target for it.
  EXPECT_FALSE(sound->relative_allowed || sound->applies_to_allowed || sound->question);

  // Prepared: texts are constants, a text-or-expression argument is a text
  // unless it starts with a quote, and the rest are expressions.
  ASSERT_TRUE(CompileObjectResources()) << CodeErrorText();
  EXPECT_EQ(move->argument_kinds[0], CAction::kArgumentConstant);
  // Taken as an expression this would be the number 10000; as a text it keeps its leading zeros.
  EXPECT_EQ(move->argument_values[0].string.str(), "000010000");
  // "2 + 2" has been evaluated while preparing, so the value is ready before the action runs.
  EXPECT_EQ(move->argument_values[1].real, 4);
  EXPECT_EQ(create->GetAction(2)->argument_values[0].string.str(), "plain");
  // The leading quote makes the argument an expression, and 'quoted' + 's' joins to quoteds.
  EXPECT_EQ(create->GetAction(3)->argument_values[0].string.str(), "quoteds");
  // A resource's name in an expression stands for its index, and snd_file is the second sound.
  EXPECT_EQ(sound->argument_values[0].real, 1);
}

// The writer's library names exactly the runner's action built-ins, each
// with the runner's argument count.
TEST_F(GameFolderTest, TheLibraryMatchesTheRunnersActions) {
  const auto library = gamewriter::LibraryActions();
  // Equal sizes here and a successful lookup of each runner function below leave no room for a
  // library entry the runner lacks.
  ASSERT_EQ(library.size(), ActionFunctionRows().size());
  for (const RFunctionRow& row : ActionFunctionRows()) {
    const gamewriter::LibraryAction* action = gamewriter::FindLibraryAction(row.name);
    // The row's name is added to the failure text because the loop stops here.
    ASSERT_NE(action, nullptr) << row.name;
    // The kinds string has one character for each argument, so its length is the argument count.
    EXPECT_EQ(int32_t(std::string_view(action->kinds).size()), row.argument_count) << row.name;
    // Questions are the actions whose names ask.
    const std::string_view name = row.name;
    // The flag has to match in both directions: a question without it fails just as a plain action
    // with it does.
    EXPECT_EQ(action->question, name.starts_with("action_if") || name == "action_cd_present" ||
                                    name == "action_cd_playing")
        << row.name;
  }
  // action_move takes two arguments, so an empty list is refused with an exception, not filled up.
  EXPECT_THROW(gamewriter::LibraryActionRecord("action_move", {}), std::invalid_argument);
  // The name has to be complete; "move" is not taken as short for action_move.
  EXPECT_THROW(gamewriter::LibraryActionRecord("move", {}), std::invalid_argument);
  // One argument is what action_if_dice takes, so this record is built, and the question flag
  // comes from the library without being asked for.
  const gamewriter::ActionRecord dice = gamewriter::LibraryActionRecord("action_if_dice", {"6"});
  EXPECT_TRUE(dice.question);
  EXPECT_EQ(dice.function_name, "action_if_dice");
  EXPECT_EQ(dice.execution, CAction::kFunction);
}

// The demo is read from the source tree but its game file is written to the scratch folder, so the
// source tree stays unchanged. That is why WriteAndLoad, which uses the scratch folder for both,
// is not called here.
TEST_F(GameFolderTest, TheDemoLoads) {
  const std::string demo = std::string(kelvo_test::SourceDir()) + "/examples/demo";
  const std::string out = (folder / "demo.game").string();
  std::string error;
  ASSERT_TRUE(gamewriter::WriteGameFromFolder(demo, out, &error)) << error;
  ASSERT_TRUE(LoadGameExecutable(out));
  EXPECT_TRUE(sink.Texts().empty());
  EXPECT_EQ(RoomOrder, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(GameSettings.UserConstantNames.size(), 2u);
  // A player in each room, and the vault keeps its coins taken.
  const int32_t player = FindObjectResource("obj_player");
  // A missing object has to stop the test here, since the loop below compares instances with this
  // index.
  ASSERT_GE(player, 0);
  for (int32_t r : {0, 1}) {
    const CRoom* room = GetRoom(r);
    ASSERT_NE(room, nullptr);
    int32_t players = 0;
    // The count goes through all instances, so a second player in a room is caught as well as a
    // missing one.
    for (int32_t i = 0; i < room->InstanceCount(); ++i)
      players += room->GetInstance(i)->object_index == player ? 1 : 0;
    EXPECT_EQ(players, 1) << r;
  }
  EXPECT_TRUE(GetRoom(1)->room_persistent);
  // Each room lays a floor: a background of the folder, tiled over the room.
  for (int32_t r : {0, 1}) {
    // The rooms can be dereferenced without a check because the loop above has asserted that both
    // exist.
    const CBack& floor = GetRoom(r)->backgrounds[0];
    EXPECT_TRUE(floor.background_visible) << r;
    EXPECT_TRUE(floor.background_htiled && floor.background_vtiled) << r;
    EXPECT_TRUE(BackgroundExists(floor.background_index)) << r;
  }
  ASSERT_EQ(IncludedFiles.size(), 1u);
  // Only the file name is compared, as the folder it is extracted to depends on the machine.
  EXPECT_EQ(fs::path(IncludedFiles[0]).filename(), "readme.txt");
}

// Runs the built program through the shell, so its argument handling and exit status are tested
// along with the writer. The program has to be built before this test runs.
TEST_F(GameFolderTest, TheCommand) {
  const std::string command = std::string(kelvo_test::BinaryDir()) + "/bin/gamewriter";
  // Checking first gives a missing program its own message, with the path, instead of a failed
  // shell command.
  ASSERT_TRUE(fs::exists(command)) << command;
  const std::string demo = std::string(kelvo_test::SourceDir()) + "/examples/demo";
  const std::string out = (folder / "cmd.game").string();
  // Status 0 is the program's sign of success. The paths are quoted because they may contain
  // spaces.
  EXPECT_EQ(std::system(("'" + command + "' '" + demo + "' '" + out + "'").c_str()), 0);
  // The exit status alone does not show that the file is usable, so the game is loaded as well.
  EXPECT_TRUE(LoadGameExecutable(out));
  // A folder without game.json and a wrong argument count both fail.
  EXPECT_NE(std::system(
                ("'" + command + "' '" + folder.string() + "' '" + out + "' 2>/dev/null").c_str()),
            0);
  // With no arguments at all the program has to end with a nonzero status. Its error output is
  // discarded to keep the test log readable.
  EXPECT_NE(std::system(("'" + command + "' 2>/dev/null").c_str()), 0);
}

}  // namespace

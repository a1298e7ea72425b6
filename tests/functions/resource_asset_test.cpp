// The sound, font, script, path and time-line resource built-ins in games
// played headless: a WAV added, discarded, restored, replaced and deleted; a
// font added and used to measure text, and one made of a sprite; scripts
// called by index with their arguments; a path built, edited and followed by
// an instance; time-line moments added at run time that then run in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../media/font_source_support.h"
#include "functions/Function_Resource_Assets.h"
#include "media/Font_Class.h"
#include "media/Font_Main.h"
#include "media/Sound_DirectX.h"
#include "media/Sound_Main.h"
#include "platform/Platform_Audio.h"
#include "resource_game_fixture.h"
#include "runtime/Path_Class.h"
#include "runtime/TimeLine_Class.h"
#include "tests/support/audio_support.h"

namespace resource_test {
namespace {

// Plays small games with a sound device and a font source made for tests, and checks the resource
// built-ins from both sides: the values that scripts leave in globals and the engine's own
// objects. A test first adds its sprites and scripts to the game, then starts it with Play, and
// may go on with RunCode or Steps in the same running game. Text, Real and Messages read back what
// the scripts stored and which errors were raised. The services are members, so they are in place
// before SetUp starts the sound system.
class AssetResources : public ResourceGame {
 protected:
  void SetUp() override {
    // The base fixture comes first, since the folder written to below is part of what it prepares.
    ResourceGame::SetUp();
    // A failed assertion here also keeps the test body from running.
    ASSERT_TRUE(InitSoundSystem(nullptr));
    // The two files differ in pitch and length, so the second can stand in as a replacement for
    // the first.
    folder.Write("tone.wav", audio_fixtures::SineWav(440, 0.1));
    folder.Write("hum.wav", audio_fixtures::SineWav(110, 0.2));
  }

  // A sprite of `frames` frames of 6 x 8, each opaque from column 1 to 3.
  int32_t AddLetterSprite(int32_t frames) {
    // Makes a sprite whose letter edges are known, so that text widths can be worked out by hand.
    // It returns the sprite's index and has to be called before Play, because it adds to the game
    // that Play starts.
    gamewriter::SpriteRecord sprite;
    sprite.width = 6;
    sprite.height = 8;
    for (int32_t f = 0; f < frames; ++f) {
      gamewriter::Image32 frame;
      frame.width = 6;
      frame.height = 8;
      // Pixels are added row by row. All bits set is opaque white and 0 is fully transparent, so
      // the visible part of each row has its left edge at 1 and its right edge at 3.
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 6; ++x) frame.pixels.push_back(x >= 1 && x <= 3 ? ~0u : 0u);
      sprite.frames.push_back(frame);
    }
    return game.sprites.Add("spr_letters", gamewriter::SpriteRecordBytes(sprite));
  }

  // The scoped services hold pointers to the device and the font source, so each is declared after
  // the object it points to. Members are destroyed in reverse order, so a service goes before its
  // object does.
  platform::ManualAudioDevice audio_device;
  platform::ScopedServices audio{{.audio = &audio_device}};
  FakeFontSource fonts;
  platform::ScopedServices font_source{{.fonts = &fonts}};
};

// Checks the rows where each group begins and some in between, rather than the complete list.
// Adding a row shifts all the indices after it.
TEST_F(AssetResources, TheUnitRegistersItsSixtyNineRowsInOrder) {
  const auto rows = AssetFunctionRows();
  ASSERT_EQ(rows.size(), 69u);
  EXPECT_STREQ(rows[0].name, "sound_name");
  EXPECT_STREQ(rows[10].name, "font_name");
  EXPECT_STREQ(rows[20].name, "font_replace");
  EXPECT_STREQ(rows[21].name, "font_add_sprite");
  EXPECT_STREQ(rows[24].name, "script_name");
  EXPECT_STREQ(rows[28].name, "script_execute");
  // script_execute takes any number of arguments, so its row carries the special count instead of
  // a fixed one.
  EXPECT_EQ(rows[28].argument_count, kAnyArgumentCount);
  EXPECT_STREQ(rows[29].name, "path_name");
  EXPECT_STREQ(rows[61].name, "path_shift");
  EXPECT_STREQ(rows[62].name, "timeline_name");
  EXPECT_STREQ(rows[68].name, "timeline_moment_add");
  // In each of the five groups the first row and the one two places later are two names for the
  // same routine.
  for (size_t i : {0u, 10u, 24u, 29u, 62u}) EXPECT_EQ(rows[i].routine, rows[i + 2].routine);
  int32_t first = -1, last = -1;
  ASSERT_TRUE(FindFunction("sound_name", first));
  ASSERT_TRUE(FindFunction("timeline_moment_add", last));
  // 69 rows without a gap span 68 ids from first to last.
  EXPECT_EQ(last - first, 68);
}

// Takes one sound through its life at index 0. The engine object is fetched once and watched while
// the script changes it.
TEST_F(AssetResources, ASoundAddedDiscardedRestoredReplacedAndDeleted) {
  // The preload argument 0.5 counts as true, which is why preload reads back as 1.
  ASSERT_TRUE(Play("global.s = sound_add(" + FileArg("tone.wav") +
                   ", 0, 0.5);"
                   "global.kind = sound_get_kind(global.s);"
                   "global.preload = sound_get_preload(global.s);"
                   "global.name = sound_get_name(global.s);"
                   "global.missing = sound_add(" +
                   FileArg("none.wav") +
                   ", 0, 1);"
                   "global.missing_kind = sound_get_kind(global.missing);"));
  const int32_t index = int32_t(Real("s"));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Real("kind"), 0);
  EXPECT_EQ(Real("preload"), 1);
  // A sound added at run time gets a name made from its index.
  EXPECT_EQ(Text("name"), "__newsound0");
  // A file that cannot be found gives -1, and asking for the kind of sound -1 gives -1 again.
  EXPECT_EQ(Real("missing"), -1);
  EXPECT_EQ(Real("missing_kind"), -1);
  // The failed add leaves no entry behind.
  EXPECT_EQ(SoundCount(), 1);
  // This pointer is used up to the replace below, and must not be read once sound_delete has run.
  CSound* sound = GetSound(index);
  ASSERT_NE(sound, nullptr);
  // A preloaded sound has its slot in the sound system straight away.
  EXPECT_GE(sound->slot, 0);

  // Discarded, the data stays; restored, it plays again.
  RunCode("sound_discard(0);");
  // Only the slot is given up. The sound object stays, which is what makes restoring possible.
  EXPECT_EQ(sound->slot, -1);
  RunCode("sound_restore(0); sound_play(0); global.playing = sound_isplaying(0);");
  EXPECT_GE(sound->slot, 0);
  EXPECT_EQ(Real("playing"), 1);
  // Replacing keeps index 0 and changes its file, kind and preload setting, all of which now
  // differ from the first add.
  RunCode("global.r = sound_replace(0, " + FileArg("hum.wav") +
          ", 1, 0); global.kind = sound_get_kind(0);"
          "global.preload = sound_get_preload(0);");
  EXPECT_EQ(Real("r"), 1);
  EXPECT_EQ(Real("kind"), 1);
  EXPECT_EQ(Real("preload"), 0);
  EXPECT_EQ(sound->file_name, "hum.wav");
  // Goes on using index 0 after the delete, to see what each call answers for a sound that is
  // gone.
  RunCode(
      "global.d = sound_delete(0); global.e = sound_exists(0); global.n = sound_name(0);"
      "global.d2 = sound_delete(0); global.r2 = sound_replace(0, " +
      FileArg("hum.wav") + ", 0, 0);");
  EXPECT_EQ(Real("d"), 1);
  EXPECT_EQ(Real("e"), 0);
  EXPECT_EQ(Text("n"), "<undefined>");
  EXPECT_EQ(Real("d2"), 0);
  EXPECT_EQ(Real("r2"), 0);
  // The second delete and the late replace each raise a message, while sound_exists and sound_name
  // answer quietly.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Trying to delete non-existing sound.",
                                                  "Trying to replace non-existing sound."}));
}

// Widths are compared with one another rather than with fixed numbers, except for the sprite font,
// whose letters are known exactly.
TEST_F(AssetResources, AFontAddedIsUsedToMeasureTextAndASpriteBecomesAFont) {
  // Added before Play so that the script can refer to it as spr_letters.
  const int32_t letters = AddLetterSprite(3);
  ASSERT_TRUE(
      Play("global.f = font_add(\"Arial\", 12, 0, 0.5, 32, 127);"
           "global.face = font_get_fontname(global.f);"
           "global.size = font_get_size(global.f);"
           "global.bold = font_get_bold(global.f);"
           "global.italic = font_get_italic(global.f);"
           "global.first = font_get_first(global.f);"
           "global.last = font_get_last(global.f);"
           "draw_set_font(global.f);"
           "global.w1 = string_width(\"W\"); global.w2 = string_width(\"WW\");"
           "global.g = font_add(\"Arial\", 24, 1, 0, 32, 127);"
           "draw_set_font(global.g); global.big = string_width(\"W\");"
           "global.rep = font_replace(global.g, \"Courier New\", 6, 0, 0, 40, 300);"
           "global.rep_last = font_get_last(global.g);"
           "global.rep_name = font_get_name(global.g);"
           "global.small = string_width(\"W\");"
           "global.s = font_add_sprite(spr_letters, 65, 1, 2);"
           "global.s_first = font_get_first(global.s); global.s_last = font_get_last(global.s);"
           "draw_set_font(global.s); global.s_width = string_width(\"AB\");"
           "global.fixed = font_add_sprite(spr_letters, 250, 0, 0);"
           "global.fixed_last = font_get_last(global.fixed);"
           "global.none = font_add_sprite(99, 65, 1, 0);"
           "global.rs = font_replace_sprite(global.s, spr_letters, 97, 0, 1);"
           "global.rs_first = font_get_first(global.s);"
           "global.rs_missing_sprite = font_replace_sprite(global.s, 99, 97, 0, 1);"
           "global.del = font_delete(global.f);"
           "global.gone = font_get_fontname(global.f) + font_name(global.f);"
           "global.gone_size = font_get_size(global.f);"
           "global.del2 = font_delete(global.f);"
           "global.rep_missing = font_replace(global.f, \"Arial\", 10, 0, 0, 32, 127);"
           "global.rsm = font_replace_sprite(global.f, spr_letters, 65, 0, 0);"));
  EXPECT_EQ(Text("face"), "Arial");
  EXPECT_EQ(Real("size"), 12);
  EXPECT_EQ(Real("bold"), 0);
  // The italic argument was 0.5, which counts as true.
  EXPECT_EQ(Real("italic"), 1);
  EXPECT_EQ(Real("first"), 32);
  EXPECT_EQ(Real("last"), 127);
  EXPECT_GT(Real("w1"), 0);
  // No extra space is added between letters, so two take exactly twice the width of one.
  EXPECT_EQ(Real("w2"), 2 * Real("w1"));
  EXPECT_GT(Real("big"), Real("w1"));
  EXPECT_EQ(Real("rep"), 1);
  // The range asked for ended at 300 and is cut to 255, the last character code.
  EXPECT_EQ(Real("rep_last"), 255);
  // The replaced font keeps the name made from its index when it was added.
  EXPECT_EQ(Text("rep_name"), "__newfont" + std::to_string(int32_t(Real("g"))));
  // Size 6 is narrower than the size 12 of the first font, so the replacement really is used for
  // measuring.
  EXPECT_LT(Real("small"), Real("w1"));
  // Proportional: each letter advances by its right edge less its left edge
  // (3 - 1) plus the separation 2.
  EXPECT_EQ(Real("s_first"), 65);
  // One character for each frame: three frames from 65 end at 67.
  EXPECT_EQ(Real("s_last"), 67);
  // Each letter takes 2 + 2 = 4, so AB takes 8. The space after the last letter is counted as
  // well.
  EXPECT_EQ(Real("s_width"), 8);
  // 250 + 3 - 1 = 252.
  EXPECT_EQ(Real("fixed_last"), 252);
  // A failed font_add_sprite gives 0, unlike sound_add, which gives -1. As 0 can also be a valid
  // index, a script cannot tell from this value alone that it failed.
  EXPECT_EQ(Real("none"), 0);
  EXPECT_EQ(Real("rs"), 1);
  EXPECT_EQ(Real("rs_first"), 97);
  EXPECT_EQ(Real("rs_missing_sprite"), 0);
  EXPECT_EQ(Real("del"), 1);
  // Two answers are joined here, and the result shows one of them to be <undefined> and the other
  // empty.
  EXPECT_EQ(Text("gone"), "<undefined>");
  EXPECT_EQ(Real("gone_size"), -1);
  EXPECT_EQ(Real("del2"), 0);
  EXPECT_EQ(Real("rep_missing"), 0);
  EXPECT_EQ(Real("rsm"), 0);
  // The messages come in the order of the failing calls: the add and the replace with sprite 99,
  // then the second delete and the two replaces of the deleted font.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Trying to create font from non-existing sprite.",
                            "Trying to replace font from non-existing sprite.",
                            "Trying to delete non-existing font.",
                            "Trying to replace non-existing font.",
                            "Trying to replace non-existing font.",
                        }));
  // The failed replace with sprite 99 came after the good one, so this also shows that a failure
  // leaves the font's sprite as it was.
  EXPECT_EQ(GetFont(int32_t(Real("s")))->sprite, letters);
}

// Covers what a called script sees in its arguments, what the caller gets back, and what happens
// when the script is missing or fails.
TEST_F(AssetResources, ScriptsCalledByIndexGetTheirArguments) {
  // Copies its two highest arguments to globals, because the return value tells about the first
  // two alone.
  game.scripts.Add("scr_sum",
                   gamewriter::ScriptRecord("global.a14 = argument14; global.a15 = argument15;"
                                            "return argument0 + argument1;"));
  // Reads a variable that nothing sets, so running it raises an error.
  game.scripts.Add("scr_bad", gamewriter::ScriptRecord("return undefined_thing + 1;"));
  // The caller sets its own argument0 first, so that the calls after it can be shown to leave it
  // alone.
  ASSERT_TRUE(Play(
      "argument0 = 77;"
      "global.full = script_execute(scr_sum, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);"
      "global.full14 = global.a14; global.full15 = global.a15;"
      "global.none = script_execute(scr_sum);"
      "global.none14 = global.a14;"
      "global.mine = argument0;"
      "global.text = script_get_text(scr_sum);"
      "global.name = script_get_name(scr_sum) + \"/\" + script_name(5);"
      "global.exists = script_exists(scr_bad) + script_exists(5);"
      "global.missing_text = script_get_text(5);"
      "global.missing = script_execute(5, 1);"
      "global.bad = script_execute(scr_bad);"));
  // With 16 arguments in all the script receives 15: argument15 stays 0.
  EXPECT_EQ(Real("full"), 3);
  // Arguments count from 0, so argument14 is the fifteenth value, 15.
  EXPECT_EQ(Real("full14"), 15);
  EXPECT_EQ(Real("full15"), 0);
  // Arguments that are not passed read as 0, giving 0 + 0.
  EXPECT_EQ(Real("none"), 0);
  // The call before had 15 here, so a 0 shows that values do not carry over from one call to the
  // next.
  EXPECT_EQ(Real("none14"), 0);
  // The calls gave argument0 other values, yet the caller's own 77 is back afterwards.
  EXPECT_EQ(Real("mine"), 77);
  EXPECT_EQ(Text("text"),
            "global.a14 = argument14; global.a15 = argument15;return argument0 + argument1;");
  EXPECT_EQ(Text("name"), "scr_sum/<undefined>");
  // The existing script adds 1 and the missing one 0.
  EXPECT_EQ(Real("exists"), 1);
  EXPECT_EQ(Text("missing_text"), "");
  EXPECT_EQ(Real("missing"), 0);
  // A script that fails gives the text ERROR as its result, while a missing one gives 0.
  EXPECT_EQ(Text("bad"), "ERROR");
  const std::vector<std::string> messages = Messages();
  // Has to stop on a wrong count, since both entries are read below.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Trying to execute non-existing script.");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves the rest of the message open.
  EXPECT_EQ(messages[1].rfind("In script scr_bad:", 0), 0u) << messages[1];
}

// Edits are made on the copies q and r, so that p keeps its two points for the instance to follow
// at the end.
TEST_F(AssetResources, APathBuiltAndEditedAtRunTimeIsFollowed) {
  ASSERT_TRUE(Play(
      "global.p = path_add(); path_set_closed(global.p, 0.5); path_set_closed(global.p, 0.4);"
      "path_add_point(global.p, 0, 0, 100); path_add_point(global.p, 100, 0, 100);"
      "global.length = path_get_length(global.p);"
      "global.mid = path_get_x(global.p, 0.5);"
      "global.number = path_get_number(global.p);"
      "global.beyond_x = path_get_point_x(global.p, 5);"
      "global.beyond_speed = path_get_point_speed(global.p, 5);"
      "global.missing_x = path_get_point_x(99, 0) + path_get_point_speed(99, 0);"
      "global.missing_length = path_get_length(99);"
      "path_set_kind(global.p, 7); global.kind = path_get_kind(global.p);"
      "path_set_precision(global.p, 12); global.precision = path_get_precision(global.p);"
      "global.q = path_duplicate(global.p);"
      "path_insert_point(global.q, 1, 50, 50, 200);"
      "global.q_y = path_get_point_y(global.q, 1); global.q_s = path_get_point_speed(global.q, 1);"
      "path_change_point(global.q, 1, 50, -50, 100); global.q_y2 = path_get_point_y(global.q, 1);"
      "path_delete_point(global.q, 0); global.q_n = path_get_number(global.q);"
      "path_append(global.q, 99); global.q_n2 = path_get_number(global.q);"
      "path_append(99, global.q);"
      "path_append(global.q, global.p); global.q_n3 = path_get_number(global.q);"
      "path_clear_points(global.q); global.q_len = path_get_length(global.q);"
      "global.r = path_duplicate(global.p); path_shift(global.r, 10, 20);"
      "global.r_x = path_get_point_x(global.r, 0); global.r_y = path_get_point_y(global.r, 0);"
      "path_reverse(global.r); global.rev_x = path_get_point_x(global.r, 0);"
      "path_mirror(global.r); global.mir_x = path_get_point_x(global.r, 0);"
      "path_scale(global.r, 2, 1); global.sc_x = path_get_point_x(global.r, 0);"
      "path_rotate(global.r, 90); global.rot_y = path_get_point_y(global.r, 0);"
      "path_flip(global.r); global.flip_y = path_get_point_y(global.r, 0);"
      "path_assign(global.r, global.p); global.as_x = path_get_point_x(global.r, 1);"
      "path_assign(global.r, 99);"
      "global.dup = path_duplicate(99);"
      "global.del = path_delete(global.q) + path_delete(global.q);"
      "global.qname = path_get_name(global.q) + \"/\" + path_name(global.p);"
      "path_start(global.p, 4, 0, 1);"));
  // Closing with 0.5 and then 0.4 leaves the path open. A closed one would also count the way back
  // and give 200.
  EXPECT_EQ(Real("length"), 100);
  EXPECT_EQ(Real("mid"), 50);
  EXPECT_EQ(Real("number"), 2);
  // A point index past the end gives position 0 and speed 1 instead of an error.
  EXPECT_EQ(Real("beyond_x"), 0);
  EXPECT_EQ(Real("beyond_speed"), 1);
  // The sum of two answers for a path that does not exist.
  EXPECT_EQ(Real("missing_x"), -2);
  EXPECT_EQ(Real("missing_length"), -1);
  // Kind 7 is not accepted as such and reads back as 0.
  EXPECT_EQ(Real("kind"), 0);
  // The precision asked for was 12 and is held to 8.
  EXPECT_EQ(Real("precision"), 8);
  EXPECT_EQ(Real("q_y"), 50);
  EXPECT_EQ(Real("q_s"), 200);
  EXPECT_EQ(Real("q_y2"), -50);
  // Two copied points, one inserted and one deleted leave two.
  EXPECT_EQ(Real("q_n"), 2);
  EXPECT_EQ(Real("q_n2"), 2);  // appending a missing path changes nothing
  // The two points of p are added to the two of q.
  EXPECT_EQ(Real("q_n3"), 4);
  EXPECT_EQ(Real("q_len"), 0);
  EXPECT_EQ(Real("r_x"), 10);
  EXPECT_EQ(Real("r_y"), 20);
  // Shifting moved the points to (10, 20) and (110, 20), and reversing puts the second one first.
  EXPECT_EQ(Real("rev_x"), 110);
  EXPECT_EQ(Real("mir_x"), 10);           // about the centre x 60
  EXPECT_EQ(Real("sc_x"), -40);           // 60 + 2 * (10 - 60)
  EXPECT_NEAR(Real("rot_y"), 120, 1e-9);  // (-40, 20) a quarter turn about (60, 20)
  // Flipped about the centre y of 20: 2 * 20 - 120 = -80.
  EXPECT_NEAR(Real("flip_y"), -80, 1e-9);
  // The assign replaces the edited points of r with those of p. The 100 also shows that editing
  // the copy did not touch p.
  EXPECT_EQ(Real("as_x"), 100);
  EXPECT_EQ(Real("dup"), 0);
  // The first delete gives 1 and the second 0, as q is gone by then.
  EXPECT_EQ(Real("del"), 1);
  EXPECT_EQ(Text("qname"), "<undefined>/__newpath" + std::to_string(int32_t(Real("p"))));
  // Reading from a missing path raises no message, but appending, assigning, duplicating and
  // deleting do, in the order the script makes the calls.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Appending a non-existing path.",
                            "Appending to non-existing path.",
                            "Error assigning a path.",
                            "Trying to duplicate non-existing path.",
                            "Trying to delete non-existing path.",
                        }));
  // Speed 4 along a path of 100 pixels: 4 pixels a step.
  Steps(10);
  // Stops the test if there is no instance to read.
  ASSERT_NE(Probe(), nullptr);
  // 10 steps of 4 pixels each.
  EXPECT_NEAR(Probe()->x, 40, 1e-9);
  EXPECT_EQ(Probe()->y, 0);
}

// Moments are added out of step order, and each one adds its own letter to a log, so the log shows
// the order in which they ran.
TEST_F(AssetResources, MomentsAddedAtRunTimeRunInOrder) {
  ASSERT_TRUE(
      Play("global.log = \"\";"
           "global.t = timeline_add();"
           "timeline_moment_add(global.t, 10, \"global.log = global.log + 'a';\");"
           "timeline_moment_add(global.t, 10, \"global.log = global.log + 'b';\");"
           "timeline_moment_add(global.t, 2, \"global.log = global.log + 'c';\");"
           "timeline_moment_clear(global.t, 5);"
           "timeline_moment_add(99, 1, \"global.log = global.log + 'x';\");"
           "global.name = timeline_get_name(global.t) + \"/\" + timeline_name(99);"
           "global.exists = timeline_exists(global.t) + timeline_exists(99);"
           "global.missing = timeline_delete(99);"
           "timeline_index = global.t; timeline_position = 0; timeline_speed = 1;"));
  // Looks at the stored time line before any steps are run.
  const CTimeLine* line = GetTimeLine(int32_t(Real("t")));
  ASSERT_NE(line, nullptr);
  // Three additions at two different steps make two moments. Clearing step 5, where there was
  // none, does not create one.
  ASSERT_EQ(line->Count(), 2);
  // Moments are kept sorted by step, so step 2 comes first although it was added last.
  EXPECT_EQ(line->MomentStep(0), 2);
  // Both pieces of code added at step 10 belong to the same moment, and the second does not
  // replace the first.
  EXPECT_EQ(line->GetMomentEvent(1)->Count(), 2);
  EXPECT_EQ(Text("name"), "__newtimeline" + std::to_string(int32_t(Real("t"))) + "/<undefined>");
  EXPECT_EQ(Real("exists"), 1);
  EXPECT_EQ(Real("missing"), 0);
  // Enough steps at speed 1 to pass both positions, 2 and 10.
  Steps(12);
  // The c runs at step 2, then a and b at step 10 in the order they were added.
  EXPECT_EQ(Text("log"), "cab");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Trying to delete non-existing timeline."}));
}

}  // namespace
}  // namespace resource_test

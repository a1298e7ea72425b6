// The one start and the one reset: a second start changes nothing, a start
// refills tables a test emptied, and after a game has run and changed what
// it can, the reset leaves exactly what a reset without a game leaves.
#include "start/Run_State.h"

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "functions/Function_Data_Structures.h"
#include "functions/Support_Data_Structures.h"
#include "game_loop_fixture.h"
#include "media/Font_Main.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Text.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "media/Sound_DirectX.h"
#include "media/Sound_Main.h"
#include "platform/Platform_Audio.h"
#include "platform/Platform_CdDrive.h"
#include "platform/Platform_Mci.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"
#include "platform/Platform_FileSystem.h"
#include "runtime/Room_Draw.h"
#include "base/Support_File.h"
#include "tests/media/gl_window_fixture.h"
#include "tests/support/audio_support.h"
#include "tests/support/scoped_function_table_support.h"

namespace game_loop_test {
namespace {

using gamewriter::ObjectRecord;
using gamewriter::RoomRecord;

TEST(RunState, AStartAgainChangesNothingAndRefillsWhatATestEmptied) {
  StartRunState();
  // The counts are compared because registering the same constants, variables or functions twice
  // would make them grow.
  const int32_t constants = ConstantCount();
  const int32_t variables = BuiltinVariableCount();
  const int32_t functions = FunctionCount();
  StartRunState();
  EXPECT_EQ(ConstantCount(), constants);
  EXPECT_EQ(BuiltinVariableCount(), variables);
  EXPECT_EQ(FunctionCount(), functions);

  // The function table and the resource tables are emptied behind the back of the start, which
  // must notice this and fill them again instead of relying on having run once.
  ScopedFunctionTable emptied;
  ClearResourceTables();
  StartRunState();
  int32_t id = -1;
  EXPECT_TRUE(FindFunction("ds_stack_create", id));
  // The chapter readers are plugged in again: a game with a sprite and a
  // script loads into their tables.
  gamewriter::GameBuilder game;
  gamewriter::SpriteRecord sprite;
  // A single pixel is enough, as the test only needs a sprite chapter that loads.
  sprite.frames.push_back(gamewriter::Image32{.width = 1, .height = 1, .pixels = {0xFF000000u}});
  game.sprites.Add("spr", gamewriter::SpriteRecordBytes(sprite));
  game.scripts.Add("scr", gamewriter::ScriptRecord("return 1"));
  game.rooms.Add("room", gamewriter::RoomRecordBytes({}));
  const std::string data = game.GameData();
  CStream stream(data.data(), data.size());
  // The sink must outlive the services that point to it, so it is declared first.
  platform::ScriptedMessageSink sink;
  platform::ScopedServices services({.messages = &sink});
  // The last message is added to a failure to show why the load was refused. The check for an
  // empty list is needed because back() on an empty vector is undefined.
  ASSERT_TRUE(LoadGameData(stream)) << (sink.Texts().empty() ? "" : sink.Texts().back());
  EXPECT_EQ(SpriteCount(), 1);
  EXPECT_EQ(ScriptCount(), 1);
  ResetRunState();
  EXPECT_EQ(SpriteCount(), 0);
  EXPECT_EQ(ScriptCount(), 0);
}

// What a probe reads of the runner's state, as text.
using Probe = std::pair<const char*, std::function<std::string()>>;

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// different numbers never look equal and the locale plays no part. That text takes at most 24
// characters, which fits the buffer.
std::string Text(double value) {
  char digits[32];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

// The list is built once, but its functions read the state when they are called. Names must be
// unique because Snapshot uses them as keys. Whoever adds a probe must also make the game below
// change its value, or the test fails.
const std::vector<Probe>& Probes() {
  static const std::vector<Probe> probes = {
      {"drawing size", [] { return Text(DrawingWidth()) + "x" + Text(DrawingHeight()); }},
      {"region", [] { return Text(RegionWidth()) + "x" + Text(RegionHeight()); }},
      {"window caption", [] { return WindowCaption(); }},
      {"device", [] { return Text(D3DDevice() != nullptr); }},
      {"textures", [] { return Text(TextureCount()); }},
      {"lighting", [] { return Text(Lighting()); }},
      {"draw colour", [] { return Text(DrawingColor()) + " " + Text(DrawingAlpha()); }},
      {"circle precision", [] { return Text(CirclePrecision()); }},
      {"fonts",
       [] {
         // Values joined in one text form a single probe, which counts as changed as soon as one
         // part differs, while after the end all parts must match again.
         return Text(FontCount()) + " " + Text(DrawFont()) + " " + Text(TextHAlign()) + " " +
                Text(TextVAlign());
       }},
      {"view", [] { return Text(ViewCurrent); }},
      {"settings", [] { return Text(GameSettings.ScalePercent); }},
      {"user constants", [] { return Text(double(GameSettings.UserConstantNames.size())); }},
      {"constants", [] { return Text(ConstantCount()); }},
      {"user variables", [] { return Text(UserVariableCount()); }},
      {"globals", [] { return Text(GlobalVariables().count()); }},
      {"score", [] { return Text(Score) + " " + Text(Lives) + " " + Text(Health); }},
      {"caption score", [] { return CaptionScore; }},
      {"room", [] { return Text(CurrentRoom != nullptr) + " " + Text(double(RunRooms.size())); }},
      {"running", [] { return Text(RunningFlag); }},
      {"pending change", [] { return Text(PendingChangeCode); }},
      {"resources",
       [] {
         return Text(SpriteCount()) + " " + Text(ObjectResourceCount()) + " " + Text(RoomCount()) +
                " " + Text(ScriptCount());
       }},
      {"resource names", [] { return Text(FindResourceName(ResourceKind::kObject, "obj_probe")); }},
      {"game data",
       [] {
         return Text(DebugMode) + " " + Text(GameId) + " " + Text(LastInstanceId) + " " +
                Text(double(RoomOrder.size())) + " " + Text(double(LibraryInitCode.size()));
       }},
      {"stacks", [] { return Text(StackTable().used_count()); }},
      {"precision", [] { return Text(DSPrecision()); }},
      {"particles",
       [] {
         return Text(ParticleTypeCount()) + " " + Text(ParticleSystemCount()) + " " +
                Text(EffectSystem(true));
       }},
      {"errors", [] { return Text(ErrorOccurred()) + " " + LastErrorText(); }},
      {"code error", [] { return CodeErrorText(); }},
      {"keys", [] { return Text(MapKey(65)) + " " + Text(KeyIsDown(67)); }},
      {"action", [] { return Text(ActionContext.object_index); }},
      {"argument", [] { return Text(ArgumentSlots[0].real); }},
      {"sounds",
       [] {
         return Text(SoundCount()) + " " + Text(SoundSlotCount()) + " " +
                Text(SoundMixer() != nullptr) + " " + Text(FindSound("snd_probe"));
       }},
      {"sound levels", [] { return Text(MasterVolumeValue()) + " " + Text(MasterTempoValue()); }},
      {"sound folder", [] { return SoundSearchDirectory(); }},
      {"MCI devices", [] { return platform::Mci().Send("status probe mode"); }},
  };
  return probes;
}

// Reads the probes in list order and keeps the texts by name, so that two moments can be compared
// entry by entry.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> values;
  for (const auto& [name, read] : Probes()) values[name] = read();
  return values;
}

class RunStateAfterAGame : public GameLoopTest {
 protected:
  // Plays a game that changes what every probe reads, ends it with `end` and
  // expects every probe to read what it read after a reset without a game.
  void ExpectTheEndLeavesWhatAResetWithoutAGameLeaves(void (*end)());
};

void RunStateAfterAGame::ExpectTheEndLeavesWhatAResetWithoutAGameLeaves(void (*end)()) {
  platform::ManualAudioDevice audio;
  platform::FakeCdDrive drive;
  drive.Insert(platform::FakeCdDrive::Disc(2));
  // The services are declared after the devices they point to and are therefore released before
  // them.
  platform::ScopedServices services({.audio = &audio, .cd_drive = &drive});
  // The baseline is taken after a reset with the same audio device and drive in place, so a
  // difference found later comes from the game and not from the surroundings.
  ResetRunState();
  const std::map<std::string, std::string> before = Snapshot();

  game.debug = true;
  game.game_id = 4242;
  game.settings.ScalePercent = 200;
  game.settings.DisplayErrors = false;
  // The code of the object uses C_TEN, so the game can only set its total if user constants are
  // resolved.
  game.settings.constants = {{"C_TEN", "10"}};
  game.library_init = {"global.seen = 1;"};
  const int32_t sprite = AddBoxSprite("spr_probe", 8, 8);
  ObjectRecord probe;
  probe.sprite = sprite;
  // These statements cover what script code can change: globals, score, captions, data structures
  // and particles. State that is easier to reach from C++ is changed by direct calls after the
  // first step.
  probe.events = {CodeEvent(0, 0,
                            "global.total = C_TEN; score = 10; lives = 3; health = 50;"
                            "caption_score = \"S\"; d = ds_stack_create(); ds_set_precision(0.5);"
                            "room_caption = \"probe\"; part_type_create(); part_system_create();"
                            "effect_create_below(ef_ring, 10, 10, 1, c_white);")};
  RoomRecord room;
  // The room is smaller than the 640 by 480 given to the device, so the drawing size and the
  // region leave their initial values.
  room.width = 100;
  room.height = 80;
  // AddObject returns the index of the new object, which the instance in the room refers to.
  room.instances = {Instance(AddObject("obj_probe", probe))};
  AddRoom("room", room);
  const audio_fixtures::Bytes wav = audio_fixtures::SineWav(440, 0.1);
  gamewriter::SoundRecord sound;
  sound.data = std::string(wav.begin(), wav.end());
  game.sounds.Add("snd_probe", gamewriter::SoundRecordBytes(sound));
  AttachWindow(nullptr);
  InitDevice(WindowHandle(), 640, 480, false);
  ASSERT_TRUE(Start());
  Steps(1);
  // What built-ins of other kinds change.
  GetSprite(sprite)->BuildTextures();
  SetLighting(true);
  SetDrawColor(0x123456);
  SetDrawAlpha(0.5);
  SetCirclePrecision(8);
  // The font is made from the probe sprite and selected at once, so both the font count and the
  // current font change.
  SetDrawFont(AddSpriteFont(sprite, 32, false, 0));
  SetTextHAlign(1);
  SetTextVAlign(2);
  ViewCurrent = 3;
  SetKeyMap(65, 66);
  // Key 67 is held while 65 is the remapped one, so the map and the held key are tested apart.
  InputKeyDown(67);
  ReportError("probe error", false);
  RecordCodeError(nullptr, 0, "probe code error");
  ActionContext.object_index = 5;
  ArgumentSlots[0] = RValue::Real(9);
  // No step follows, so the restart is not carried out but stays pending, and the end has to
  // cancel it.
  PendingChangeCode = kChangeRestart;
  ASSERT_TRUE(InitSoundSystem(nullptr));
  PreloadSounds();
  SetMasterVolume(0.5);
  SetMasterTempo(2);
  SetSoundSearchDirectory("probe");
  // Once the alias is open, the status query of the MCI probe gets a different answer than before;
  // the end must close the device for the old answer to return.
  platform::Mci().Send("open cdaudio alias probe");
  const std::map<std::string, std::string> during = Snapshot();

  end();
  const std::map<std::string, std::string> after = Snapshot();
  for (const auto& [name, read] : Probes()) {
    // Without this check, a probe the game never touched would match the baseline trivially and
    // prove nothing about the reset.
    EXPECT_NE(during.at(name), before.at(name)) << name << " was not changed by the game";
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
}

TEST_F(RunStateAfterAGame, TheResetLeavesWhatAResetWithoutAGameLeaves) {
  ExpectTheEndLeavesWhatAResetWithoutAGameLeaves(ResetRunState);
}

// The end of a run frees all a reset frees, and the temporary folder goes
// with the files written there.
TEST_F(RunStateAfterAGame, TheEndOfARunFreesWhatAResetFreesAndTheTemporaryFolder) {
  // The name is fetched before the run ends so that the same folder can be looked up afterwards.
  const std::string folder = TempDirectory();
  // The folder must exist at this point, or its absence at the end would say nothing.
  ASSERT_TRUE(platform::DirectoryExists(folder));
  ExpectTheEndLeavesWhatAResetWithoutAGameLeaves(ShutdownRunState);
  EXPECT_FALSE(platform::DirectoryExists(folder));
}

TEST_F(RunStateAfterAGame, TheNextGameDrawsOnTheWholeAreaWithTheFirstSettings) {
  // A room narrower than the drawing area shrinks it while the game runs,
  // and the game draws nothing visible: no alpha, a blend that keeps the target.
  RoomRecord room;
  room.width = 100;
  AddRoom("narrow", room);
  ASSERT_TRUE(Start());
  Steps(1);
  // This confirms that the room really shrank the drawing area; otherwise the pixel at x = 600
  // could not show whether the reset restored it.
  ASSERT_EQ(DrawingWidth(), 100);
  // If this alpha or the blend mode survived the reset, the rectangle drawn later would leave no
  // trace and the pixels would stay yellow.
  SetDrawAlpha(0);
  SetBlendModeExt(1, 2);
  ResetRunState();

  // Leak checks are off while the GL device is in use and have to be turned on again on both ways
  // out, the skip and the normal end.
  gltest::IgnoreLeaks(true);
  if (!gltest::InstallGLDevice()) {
    gltest::IgnoreLeaks(false);
    GTEST_SKIP() << "no GL context";
  }
  // Drawing colours keep red in the lowest byte, so 0x0000FF is red, while Pixel returns alpha,
  // red, green, blue, which makes the same red 0xFFFF0000.
  ClearToColor(0x00FFFF);  // yellow
  SetDrawColor(0x0000FF);  // red
  DrawRectangle(0, 0, 640, 480, false);
  // The point (50, 50) lies inside the old width of 100 and (600, 400) outside it. The second one
  // is red only if the drawing area is back to its full width.
  EXPECT_EQ(gltest::Pixel(50, 50), 0xFFFF0000u);
  EXPECT_EQ(gltest::Pixel(600, 400), 0xFFFF0000u);
  // The device is released by this reset before leak checks resume.
  ResetRunState();
  gltest::IgnoreLeaks(false);
}

}  // namespace
}  // namespace game_loop_test

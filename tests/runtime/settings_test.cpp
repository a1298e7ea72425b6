// The settings chapter: defaults, every field in its place, the optional
// pictures and the user constants.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/Graphics_Bitmap32.h"
#include "base/Option_Main.h"
#include "base/Support_Stream.h"
#include "tools/writer/Game_Writer.h"

namespace {

// Reads a settings chapter followed by a marker; true when the marker is next.
bool LoadWithMarker(const gamewriter::Settings& written, bool* loaded) {
  // The marker sits directly behind the chapter, so a loader that reads one field too few or too
  // many leaves the stream misaligned and the next integer is no longer the marker.
  gamewriter::ByteWriter w;
  gamewriter::WriteSettings(w, written);
  w.Integer(0x5EA1ED);
  // The bytes stay in a named local so that the buffer outlives every read made through the stream
  // below.
  const std::string bytes = w.Take();
  CStream stream(bytes.data(), bytes.size());
  *loaded = LoadSettings(stream);
  // The marker is read only after a successful load; a refused chapter gives false without
  // touching the stream again.
  return *loaded && stream.ReadInteger() == 0x5EA1ED;
}

std::string Bmp(int32_t w, int32_t h) {
  // All pixels share one colour, so tests can tell these pictures apart only by size: Bmp(5, 6)
  // fills 30 pixels. The product is taken in int32_t before the cast, so sizes must stay small.
  return gamewriter::MakeBmp(w, h, std::vector<uint32_t>(size_t(w * h), 0x123456));
}

class SettingsTest : public testing::Test {
 protected:
  // GameSettings is shared by all tests in the process, so what one test loads must be cleared
  // before the next one runs.
  void TearDown() override { ResetSettings(); }
};

TEST_F(SettingsTest, ResetGivesTheDefaults) {
  // These fields are moved off their defaults first; otherwise a reset that did nothing could pass
  // for them.
  GameSettings.ShowCursor = false;
  GameSettings.ScalePercent = 3;
  GameSettings.LoadingImage = std::make_unique<TBitmap>();
  GameSettings.UserConstantNames = {"x"};
  GameSettings.UserConstantValues = {"1"};
  ResetSettings();
  const TGameSettings& s = GameSettings;
  EXPECT_FALSE(s.StartFullscreen || s.Interpolate || s.NoBorder || s.AllowResize || s.StayOnTop ||
               s.SetResolution || s.NoButtons || s.UseSync || s.FreezeWhenInactive ||
               s.LoadingTransparent || s.WriteErrors || s.AbortOnError ||
               s.TreatUninitializedAsZero);
  EXPECT_TRUE(s.ShowCursor && s.LetF4 && s.LetF1 && s.LetEsc && s.LetF5F6 && s.ShowProgressBar &&
              s.ScaleProgressBar && s.DisplayErrors);
  EXPECT_EQ(s.ScalePercent, 100);
  // 16777215 is 0xFFFFFF, all three colour bytes at 255.
  EXPECT_EQ(s.WindowColor, 16777215);
  EXPECT_EQ(s.ColorDepthCode, 0);
  EXPECT_EQ(s.ResolutionCode, 0);
  EXPECT_EQ(s.FrequencyCode, 0);
  EXPECT_EQ(s.Priority, 0);
  EXPECT_EQ(s.LoadingAlpha, 255);
  EXPECT_EQ(s.LoadingImage, nullptr);
  EXPECT_EQ(s.ProgressBarImage, nullptr);
  EXPECT_EQ(s.ProgressBarBackImage, nullptr);
  EXPECT_TRUE(s.UserConstantNames.empty() && s.UserConstantValues.empty());
}

TEST_F(SettingsTest, EveryFieldLandsInItsPlace) {
  // Every field away from its default, with values no neighbour shares.
  gamewriter::Settings w;
  w.StartFullscreen = w.Interpolate = w.NoBorder = true;
  w.ShowCursor = false;
  // A negative percentage must come back with its sign and unclamped.
  w.ScalePercent = -7;
  w.AllowResize = w.StayOnTop = true;
  // Three different bytes, so a swapped order would show: 0x102030 would turn into 0x302010.
  w.WindowColor = 0x102030;
  w.SetResolution = true;
  w.ColorDepthCode = 2;
  w.ResolutionCode = 5;
  w.FrequencyCode = 4;
  w.NoButtons = w.UseSync = true;
  w.LetF4 = w.LetF1 = w.LetEsc = w.LetF5F6 = false;
  w.Priority = 2;
  w.FreezeWhenInactive = true;
  // The widths 4, 3 and 5 differ, so a mix-up of the three pictures shows in the width alone.
  w.ProgressBarBackImage = Bmp(4, 2);
  w.ProgressBarImage = Bmp(3, 1);
  w.LoadingImage = Bmp(5, 6);
  w.LoadingTransparent = true;
  w.LoadingAlpha = 128;
  w.ScaleProgressBar = w.DisplayErrors = false;
  w.WriteErrors = w.AbortOnError = w.TreatUninitializedAsZero = true;
  // The last pair is empty on both sides and must still take its slot, so names and values stay
  // parallel, three entries each.
  w.constants = {{"speed", "4"}, {"name", "\"ab\""}, {"", ""}};
  bool loaded = false;
  ASSERT_TRUE(LoadWithMarker(w, &loaded));
  const TGameSettings& s = GameSettings;
  // ShowProgressBar is left untouched above, because the bar pictures are loaded only when the bar
  // is on.
  EXPECT_TRUE(s.StartFullscreen && s.Interpolate && s.NoBorder && s.AllowResize && s.StayOnTop &&
              s.SetResolution && s.NoButtons && s.UseSync && s.FreezeWhenInactive &&
              s.ShowProgressBar && s.LoadingTransparent && s.WriteErrors && s.AbortOnError &&
              s.TreatUninitializedAsZero);
  EXPECT_FALSE(s.ShowCursor || s.LetF4 || s.LetF1 || s.LetEsc || s.LetF5F6 || s.ScaleProgressBar ||
               s.DisplayErrors);
  EXPECT_EQ(s.ScalePercent, -7);
  EXPECT_EQ(s.WindowColor, 0x102030);
  EXPECT_EQ(s.ColorDepthCode, 2);
  EXPECT_EQ(s.ResolutionCode, 5);
  EXPECT_EQ(s.FrequencyCode, 4);
  EXPECT_EQ(s.Priority, 2);
  EXPECT_EQ(s.LoadingAlpha, 128);
  // This must be an ASSERT, since the lines below dereference all three pointers.
  ASSERT_TRUE(s.ProgressBarBackImage && s.ProgressBarImage && s.LoadingImage);
  EXPECT_EQ(s.ProgressBarBackImage->width, 4);
  EXPECT_EQ(s.ProgressBarImage->width, 3);
  EXPECT_EQ(s.LoadingImage->width, 5);
  EXPECT_EQ(s.LoadingImage->height, 6);
  EXPECT_EQ(s.UserConstantNames, (std::vector<std::string>{"speed", "name", ""}));
  EXPECT_EQ(s.UserConstantValues, (std::vector<std::string>{"4", "\"ab\"", ""}));
}

TEST_F(SettingsTest, BarPicturesOnlyWithTheBar) {
  gamewriter::Settings w;
  w.ShowProgressBar = false;
  w.LoadingImage = Bmp(2, 2);
  // One below the default of 255, so a value that was never read cannot pass for a loaded one.
  w.LoadingAlpha = 254;
  bool loaded = false;
  ASSERT_TRUE(LoadWithMarker(w, &loaded));
  EXPECT_FALSE(GameSettings.ShowProgressBar);
  EXPECT_EQ(GameSettings.ProgressBarBackImage, nullptr);
  EXPECT_EQ(GameSettings.ProgressBarImage, nullptr);
  ASSERT_NE(GameSettings.LoadingImage, nullptr);
  EXPECT_EQ(GameSettings.LoadingImage->width, 2);
  EXPECT_EQ(GameSettings.LoadingAlpha, 254);
}

TEST_F(SettingsTest, DamagedPicturesAreAbsent) {
  gamewriter::Settings w;
  // The data begins with the two letters of a bitmap signature, so checking those alone would not
  // reject it.
  w.ProgressBarBackImage = std::string("BMgarbage");
  w.ProgressBarImage = Bmp(1, 1);
  w.LoadingImage = std::string();
  w.LoadingAlpha = 77;
  bool loaded = false;
  // A picture that fails to decode becomes null; the load itself still succeeds and the stream
  // still ends at the marker.
  ASSERT_TRUE(LoadWithMarker(w, &loaded));
  EXPECT_EQ(GameSettings.ProgressBarBackImage, nullptr);
  EXPECT_NE(GameSettings.ProgressBarImage, nullptr);
  EXPECT_EQ(GameSettings.LoadingImage, nullptr);
  EXPECT_EQ(GameSettings.LoadingAlpha, 77);
}

TEST_F(SettingsTest, VersionAndConstantCount) {
  // 599 and 601 lie on either side of 600, so both an older and a newer number must be refused.
  for (int32_t version : {599, 601, 0}) {
    gamewriter::Settings w;
    w.version = version;
    // Starts as true so that only the loader's own answer can make it false. The helper's return
    // value is ignored because a missed marker would make that false too.
    bool loaded = true;
    LoadWithMarker(w, &loaded);
    EXPECT_FALSE(loaded) << version;
  }
  // A count the data cannot hold is a read past the end.
  gamewriter::ByteWriter w;
  gamewriter::WriteSettings(w, gamewriter::Settings{});
  std::string bytes = w.Take();
  // With no constants written, the chapter ends in their count, so cutting four bytes removes
  // exactly that integer and the new count takes its place.
  bytes.resize(bytes.size() - 4);
  gamewriter::ByteWriter count;
  count.Integer(INT32_MAX);
  bytes += count.Data();
  CStream stream(bytes.data(), bytes.size());
  // Running out of data throws, whereas a wrong version is reported by returning false.
  EXPECT_THROW(LoadSettings(stream), StreamReadError);
}

}  // namespace

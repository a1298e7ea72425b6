// The runner's start-up support: temporary folder, timing and waiting,
// message line breaks, fonts from text, and the loading form.
#include <gtest/gtest.h>

#include "tests/support/scoped_env_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "base/Option_Main.h"
#include "base/Support_File.h"
#include "base/Support_Various.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Clock.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Process.h"
#include "platform/Platform_QuitSignal.h"
#include "platform/Platform_Services.h"
#include "platform/Platform_Window.h"
#include "runtime/Debug_Main.h"
#include "runtime/Game_Executable.h"
#include "runtime/Load_Form.h"
#include "runtime/Run_Main.h"
#include "runtime/Runner_Form.h"
#include "start/Run_State.h"
#include "tests/support/bounded_child_support.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define STARTUP_LSAN 1
#endif

namespace {

namespace fs = std::filesystem;

// A scratch TMPDIR; the runner's temporary folder is made anew inside it.
class TempFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("kelvo_tmp_" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    RemoveTempDirectory();  // forget any folder an earlier test made
  }
  void TearDown() override {
    RemoveTempDirectory();
    fs::remove_all(scratch_);
  }

  fs::path scratch_;
};

TEST_F(TempFolderTest, IsMadeUnderTmpdirWithModeOwnerOnly) {
  ScopedEnv tmpdir("TMPDIR", scratch_.c_str());
  ASSERT_TRUE(InitTempDirectory());
  fs::path folder = TempDirectory();
  EXPECT_EQ(folder.parent_path(), scratch_);
  std::string name = folder.filename().string();
  ASSERT_EQ(name.rfind("lv_ttt_", 0), 0u) << name;
  int number = std::stoi(name.substr(7));
  EXPECT_GE(number, 0);
  EXPECT_LT(number, 100000);
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(folder.string().back(), '/');
}

TEST_F(TempFolderTest, FallsBackToTmpWhenTheBaseCannotBeMade) {
  std::ofstream(scratch_ / "plain") << "x";
  std::string bad = (scratch_ / "plain" / "sub").string();
  ScopedEnv tmpdir("TMPDIR", bad.c_str());
  ASSERT_TRUE(InitTempDirectory());
  EXPECT_EQ(fs::path(TempDirectory()).parent_path(), fs::path("/tmp"));
}

TEST_F(TempFolderTest, RemovalDeletesFilesAndLinksButNeverFollowsThem) {
  ScopedEnv tmpdir("TMPDIR", scratch_.c_str());
  ASSERT_TRUE(InitTempDirectory());
  fs::path folder = TempDirectory();
  fs::path outside = scratch_ / "keep.txt";
  std::ofstream(outside) << "keep";
  std::ofstream(folder / "a.wav") << "x";
  fs::create_symlink(outside, folder / "link.txt");
  fs::create_directory_symlink(scratch_, folder / "dirlink");
  RemoveTempDirectory();
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(TempFolderTest, RemovalLeavesSubfoldersAndSoTheFolder) {
  ScopedEnv tmpdir("TMPDIR", scratch_.c_str());
  ASSERT_TRUE(InitTempDirectory());
  fs::path folder = TempDirectory();
  fs::create_directory(folder / "sub");
  std::ofstream(folder / "sub" / "inner.txt") << "x";
  std::ofstream(folder / "top.txt") << "x";
  RemoveTempDirectory();
  EXPECT_TRUE(fs::exists(folder / "sub" / "inner.txt"));
  EXPECT_FALSE(fs::exists(folder / "top.txt"));
  fs::remove_all(folder);
}

TEST_F(TempFolderTest, MakeTempFileNameNamesAFreshFileInTheFolder) {
  ScopedEnv tmpdir("TMPDIR", scratch_.c_str());
  ASSERT_TRUE(InitTempDirectory());
  std::string folder = TempDirectory();
  for (int i = 0; i < 20; ++i) {
    std::string name = MakeTempFileName(".wav");
    ASSERT_EQ(name.rfind(folder + "/a", 0), 0u) << name;
    ASSERT_GE(name.size(), folder.size() + 2 + 4);
    EXPECT_EQ(name.substr(name.size() - 4), ".wav");
    std::string digits = name.substr(folder.size() + 2, name.size() - folder.size() - 6);
    EXPECT_LT(std::stoi(digits), 100000);
    EXPECT_FALSE(fs::exists(name));
    std::ofstream(name) << "x";  // taken: the next name differs
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 20);
}

TEST(ConvertLineBreaks, MessageTextConvention) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\\b\\c", "a\\b\\c"},
      {"#", "\r"},
      {"a#b", "a\rb"},
      {"a\\#b", "a#b"},
      {"\\#", "#"},
      {"##", "\r\r"},
      {"\\\\#", "\\#"},
      {"end#", "end\r"},
      {"#\\#\\", "\r#\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertLineBreaks(c.in), c.out) << c.in;
}

TEST(CreateFontFromText, ReadsItemsAndFallsBackPerItem) {
  struct Case {
    const char* text;
    TFontRecord font;
  };
  const Case cases[] = {
      {"Courier New,12,255,1,0,1,0", {"Courier New", 12, 255, true, false, true, false}},
      {"\"Times New Roman\",14,16711680,0,1,0,1",
       {"Times New Roman", 14, 16711680, false, true, false, true}},
      {"\"say \"\"hi\"\"\",8", {"say \"hi\"", 8, 0}},
      {"Verdana", {"Verdana", 10, 0}},
      {"Verdana,16", {"Verdana", 16, 0}},
      {"", {"Arial", 10, 0}},
      {",,,1", {"Arial", 10, 0, true}},
      {"Tahoma,12.5,abc", {"Tahoma", 10, 0}},
      {"Tahoma,99999999999,-1", {"Tahoma", 10, -1}},
      {"  Tahoma  , 12 ,+3", {"Tahoma", 12, 3}},
      {"Tahoma,12,0,true,2,yes,1", {"Tahoma", 12, 0, false, false, false, true}},
      {"Tahoma,12,0,1,1,1,1,extra", {"Tahoma", 12, 0, true, true, true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(CreateFontFromText(c.text), c.font) << c.text;
}

class SleepTest : public testing::Test {
 protected:
  void SetUp() override { InitTiming(); }
  platform::FakeClock clock_{1'000'000, 10};
  platform::ScopedServices services_{{.clock = &clock_}};
};

TEST_F(SleepTest, ZeroAndNegativeReturnAtOnce) {
  uint64_t pumps = platform::PumpCount();
  int64_t readings = clock_.Readings();
  SleepMicroseconds(0);
  SleepMicroseconds(-250);
  EXPECT_EQ(platform::PumpCount(), pumps);
  EXPECT_EQ(clock_.Readings(), readings);
  EXPECT_TRUE(clock_.Waits().empty());
}

TEST_F(SleepTest, ShortWaitsOnlyPumpUntilTheTarget) {
  uint64_t pumps = platform::PumpCount();
  int64_t start = CurrentMicroseconds();
  SleepMicroseconds(1999);
  EXPECT_GE(CurrentMicroseconds() - start, 1999);
  EXPECT_GT(platform::PumpCount(), pumps);
  // No blocking wait of a millisecond or more: only short naps between pumps.
  for (int64_t w : clock_.Waits()) EXPECT_LT(w, 1000);
}

TEST_F(SleepTest, LongWaitsBlockForAllButAboutAMillisecond) {
  struct Case {
    int64_t n;
    int64_t block;
  };
  const Case cases[] = {{2000, 1000}, {2999, 1000}, {5000, 4000}, {16667, 15000}};
  for (const Case& c : cases) {
    clock_.Set(1'000'000);
    InitTiming();
    std::vector<int64_t> before = clock_.Waits();
    SleepMicroseconds(c.n);
    ASSERT_GT(clock_.Waits().size(), before.size());
    EXPECT_EQ(clock_.Waits()[before.size()], c.block) << c.n;
    EXPECT_GE(CurrentMicroseconds(), c.n);
    EXPECT_LT(CurrentMicroseconds(), c.n + 1000);
  }
}

// The end of a wait naps up to the target rather than pumping without a pause:
// a handful of pumps, each but the first after a nap, and it ends at the
// target.
TEST_F(SleepTest, TheEndOfAWaitSleepsToTheTargetRatherThanSpinning) {
  for (const int64_t n : {int64_t{1999}, int64_t{16667}}) {
    SCOPED_TRACE(n);
    clock_.Set(1'000'000);
    InitTiming();
    const uint64_t pumps = platform::PumpCount();
    const size_t waits = clock_.Waits().size();
    SleepMicroseconds(n);
    const uint64_t pumped = platform::PumpCount() - pumps;
    EXPECT_GE(pumped, 1u);
    EXPECT_LE(pumped, 6u);
    EXPECT_GE(clock_.Waits().size() - waits + 1, pumped);
    EXPECT_GE(CurrentMicroseconds(), n);
    EXPECT_LT(CurrentMicroseconds(), n + 100);
  }
}

TEST_F(SleepTest, StopsWhenTheClockGoesBack) {
  // A timer that sets the clock back while the wait pumps.
  platform::Timer back(1, true, [this] { clock_.Set(0); });
  SleepMicroseconds(1'000'000'000);
  EXPECT_LT(CurrentMicroseconds(), 0);
}

// However long a wait, it blocks at most 50 ms at a time and pumps the
// messages between, so the windows stay responsive; the longest wait there
// is keeps its target without overflowing. A timer ends the longer waits by
// setting the clock back.
TEST_F(SleepTest, LongWaitsPumpTheMessagesEveryFiftyMilliseconds) {
  const int64_t cases[] = {50'000, 2'000'000, 2'000'000'000'000,
                           std::numeric_limits<int64_t>::max()};
  for (const int64_t n : cases) {
    SCOPED_TRACE(n);
    clock_.Set(1'000'000);
    InitTiming();
    platform::Timer back(3000, true, [this] { clock_.Set(0); });
    const size_t waits = clock_.Waits().size();
    const uint64_t pumps = platform::PumpCount();
    SleepMicroseconds(n);
    ASSERT_GT(clock_.Waits().size(), waits);
    for (size_t i = waits; i < clock_.Waits().size(); ++i) EXPECT_LE(clock_.Waits()[i], 50'000);
    // About one pump per 50 ms of the wait, up to the timer's 3 s.
    EXPECT_GE(platform::PumpCount() - pumps, uint64_t(std::min<int64_t>(n, 3'000'000) / 50'000));
    if (n <= 2'000'000) {
      EXPECT_GE(CurrentMicroseconds(), n);
      EXPECT_LT(CurrentMicroseconds(), n + 1000);
    }
  }
}

// A quit signal ends a wait at once, so the program ends the usual way
// (through its end events) long before the watchdog's grace is up. The
// wait runs in a child, which the signal and the watchdog would otherwise
// end.
TEST(SleepQuitTest, AQuitSignalEndsTheLongestWait) {
  for (const int64_t n : {int64_t{2'000'000'000'000}, std::numeric_limits<int64_t>::max()}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(RunInBoundedChild(
                  [n] {
                    platform::InstallQuitSignals();
                    InitTiming();
                    std::thread([] {
                      std::this_thread::sleep_for(std::chrono::milliseconds(100));
                      ::kill(::getpid(), SIGTERM);
                    }).detach();
                    SleepMicroseconds(n);
                    return platform::QuitSignal() == SIGTERM ? 0 : 1;
                  },
                  std::chrono::seconds(10)),
              0);
  }
}

// The loading form, without a display: no window, state kept.
class LoadFormTest : public testing::Test {
 protected:
  void TearDown() override { ResetRunState(); }

  static TBitmap Picture(int32_t w, int32_t h, uint32_t fill) {
    TBitmap b;
    EXPECT_TRUE(b.SetSize(w, h));
    for (uint32_t& p : b.pixels) p = fill;
    return b;
  }
};

TEST_F(LoadFormTest, BarWidthIsRoundedHalfToEven) {
  // A 58-pixel picture leaves a 10-pixel bar: every 5 percent is half a pixel.
  TBitmap picture = Picture(58, 40, 0xFF000000);
  LoadForm().SetUp(TLoadFormSettings{}, &picture, nullptr, nullptr, false);
  ASSERT_EQ(LoadForm().LoadEmptyShape().width, 10);
  struct Case {
    int32_t percent;
    int32_t width;
  };
  const Case cases[] = {{0, 0},  {5, 0},  {15, 2},   {25, 2},  {35, 4},
                        {49, 5}, {50, 5}, {100, 10}, {-20, 0}, {150, 15}};
  for (const Case& c : cases) {
    ShowLoadProgress(c.percent, "x");
    EXPECT_EQ(LoadForm().LoadFullShape().width, c.width) << c.percent;
  }
}

TEST_F(LoadFormTest, ProgressSetsTheCaptionAndPumps) {
  LoadForm().SetUp(TLoadFormSettings{}, nullptr, nullptr, nullptr, true);
  EXPECT_EQ(LoadForm().Caption(), "Loading");
  EXPECT_EQ(LoadForm().LoadFullShape().width, 0);
  uint64_t pumps = platform::PumpCount();
  ShowLoadProgress(38, "Loading objects");
  EXPECT_EQ(LoadForm().Caption(), "Loading objects");
  EXPECT_EQ(LoadForm().LoadFullShape().width, 108);  // 38% of 284 = 107.92
  EXPECT_GT(platform::PumpCount(), pumps);
}

TEST_F(LoadFormTest, DefaultLayoutWithoutPictures) {
  LoadForm().SetUp(TLoadFormSettings{}, nullptr, nullptr, nullptr, false);
  const TLoadForm& f = LoadForm();
  EXPECT_TRUE(f.Visible());
  EXPECT_FALSE(f.HasWindow());
  EXPECT_EQ(f.ClientWidth(), 332);
  EXPECT_EQ(f.ClientHeight(), 92);
  EXPECT_EQ(f.LoadEmptyShape().left, 24);
  EXPECT_EQ(f.LoadEmptyShape().top, 92 - 32);
  EXPECT_EQ(f.LoadEmptyShape().width, 332 - 48);
  EXPECT_EQ(f.LoadFullShape().left, 24);
  EXPECT_EQ(f.LoadFullShape().top, 92 - 30);
  EXPECT_EQ(f.LoadLabel().top, 92 - 32);
  platform::DisplaySize screen = platform::DesktopSize();
  EXPECT_EQ(f.Left(), (screen.width - 332) / 2);
  EXPECT_EQ(f.Top(), (screen.height - 92) / 2);
  EXPECT_EQ(f.Frame().size(), size_t(332) * 92);
}

TEST_F(LoadFormTest, VisibilityFollowsTheBarSettingAndDebugMode) {
  struct Case {
    bool bar;
    bool caption;
    bool shapes_visible;
    bool label_visible;
  };
  const Case cases[] = {
      {true, true, true, true},
      {true, false, true, false},
      {false, true, false, false},
      {false, false, false, false},
  };
  TBitmap back = Picture(4, 4, 0xFF112233);
  TBitmap bar = Picture(4, 4, 0xFF445566);
  for (const Case& c : cases) {
    TLoadFormSettings s;
    s.ShowProgressBar = c.bar;
    LoadForm().SetUp(s, nullptr, &back, &bar, c.caption);
    EXPECT_EQ(LoadForm().LoadEmptyShape().visible, c.shapes_visible);
    EXPECT_EQ(LoadForm().LoadFullShape().visible, c.shapes_visible);
    EXPECT_EQ(LoadForm().LoadLabel().visible, c.label_visible);
    // Without the bar its pictures are not used.
    EXPECT_EQ(LoadForm().HasEmptyPicture(), c.bar);
    EXPECT_EQ(LoadForm().HasFullPicture(), c.bar);
    CloseLoadForm();
    EXPECT_FALSE(LoadForm().Visible());
    EXPECT_FALSE(LoadForm().HasEmptyPicture());
  }
}

TEST_F(LoadFormTest, AlphaAndTransparency) {
  TBitmap picture = Picture(100, 50, 0xFF0000FF);
  picture.pixels[size_t(49) * 100] = 0xFF123456;  // bottom-left
  struct Case {
    int32_t alpha;
    bool blend;
  };
  for (const Case& c : {Case{255, false}, Case{254, true}, Case{0, true}}) {
    TLoadFormSettings s;
    s.LoadingAlpha = c.alpha;
    s.LoadingTransparent = true;
    LoadForm().SetUp(s, &picture, nullptr, nullptr, false);
    EXPECT_EQ(LoadForm().AlphaBlend(), c.blend) << c.alpha;
    EXPECT_TRUE(LoadForm().Transparent());
    EXPECT_EQ(LoadForm().TransparentColor() & 0xFFFFFF, 0x123456u);
  }
}

TEST_F(LoadFormTest, FrameShowsPictureAndBar) {
  TBitmap picture = Picture(100, 60, 0xFF0000FF);
  TBitmap back = Picture(2, 2, 0xFF00FF00);
  TBitmap bar = Picture(2, 2, 0xFFFF0000);
  TLoadFormSettings s;
  LoadForm().SetUp(s, &picture, &back, &bar, false);
  ShowLoadProgress(50, "half");
  const TLoadForm& f = LoadForm();
  auto pixel = [&](int x, int y) { return f.Frame()[size_t(y) * 100 + size_t(x)] & 0xFFFFFF; };
  const int bar_y = 60 - 30 + 2;
  EXPECT_EQ(pixel(5, 5), 0x0000FFu);              // the picture
  EXPECT_EQ(pixel(24, bar_y), 0xFF0000u);         // the bar's start
  EXPECT_EQ(pixel(24 + 25, bar_y), 0xFF0000u);    // 50% of 52 = 26 wide
  EXPECT_EQ(pixel(24 + 26, bar_y), 0x00FF00u);    // the bar's background
  EXPECT_EQ(pixel(24 + 26, 60 - 32), 0x00FF00u);  // background above the bar
}

TEST_F(LoadFormTest, UnstretchedBarPictureIsCutNotScaled) {
  TBitmap picture = Picture(100, 60, 0xFF000000);
  TBitmap bar = Picture(10, 16, 0xFFFF0000);
  TLoadFormSettings s;
  s.ScaleProgressBar = false;
  LoadForm().SetUp(s, &picture, nullptr, &bar, false);
  ShowLoadProgress(100, "all");
  const TLoadForm& f = LoadForm();
  auto pixel = [&](int x, int y) { return f.Frame()[size_t(y) * 100 + size_t(x)] & 0xFFFFFF; };
  const int bar_y = 60 - 30 + 1;
  EXPECT_EQ(pixel(24 + 9, bar_y), 0xFF0000u);
  EXPECT_NE(pixel(24 + 10, bar_y), 0xFF0000u);  // the picture is only 10 wide
}

TEST_F(LoadFormTest, WindowedFormShowsAndCloses) {
  if (!platform::EnsureVideo()) GTEST_SKIP() << "no video driver";
  TBitmap picture = Picture(120, 50, 0xFF204060);
  TLoadFormSettings s;
  s.LoadingTransparent = true;  // shaped where the system can, else opaque
  s.LoadingAlpha = 128;
  LoadForm().SetWindowWithoutDisplay(true);
  LoadForm().SetUp(s, &picture, nullptr, nullptr, true);
  ASSERT_TRUE(LoadForm().HasWindow());
  ShowLoadProgress(45, "Loading help");
  EXPECT_EQ(LoadForm().LoadFullShape().width, 32);  // 45% of 72 = 32.4
  CloseLoadForm();
  EXPECT_FALSE(LoadForm().HasWindow());
  EXPECT_FALSE(LoadForm().Visible());
  LoadForm().SetWindowWithoutDisplay(false);
}

TEST_F(LoadFormTest, SetUpFromTheSettingsTakesTheirPictures) {
  ResetSettings();
  GameSettings.LoadingImage = std::make_unique<TBitmap>(Picture(200, 80, 0xFF101010));
  GameSettings.ProgressBarBackImage = std::make_unique<TBitmap>(Picture(3, 3, 0xFF202020));
  GameSettings.ProgressBarImage = std::make_unique<TBitmap>(Picture(3, 3, 0xFF303030));
  SetUpLoadForm(false);
  EXPECT_EQ(LoadForm().ClientWidth(), 200);
  EXPECT_EQ(LoadForm().ClientHeight(), 80);
  EXPECT_TRUE(LoadForm().HasEmptyPicture());
  EXPECT_EQ(GameSettings.LoadingImage, nullptr);
  EXPECT_EQ(GameSettings.ProgressBarBackImage, nullptr);
  EXPECT_EQ(GameSettings.ProgressBarImage, nullptr);
  ResetSettings();
}

}  // namespace

namespace {

// The main form's start chain in-process, on a fake clock, boxes recorded.
class RunnerFormTest : public testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    platform::InitApplication();
    platform::ResetTerminated();
    scratch_ = fs::temp_directory_path() / ("kelvo_form_" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  void TearDown() override {
    platform::ResetTerminated();
    ResetRunState();
    fs::remove_all(scratch_);
  }

  std::string WriteGame(bool debug) {
    gamewriter::GameBuilder game;
    game.debug = debug;
    game.rooms.Add("room0", gamewriter::RoomRecordBytes({}));
    gamewriter::ContainerBuilder file;
    file.game_data = game.GameData();
    std::string path = (scratch_ / "game.exe").string();
    EXPECT_TRUE(file.WriteFile(path));
    return path;
  }

  // Runs the message loop with a main form until the runner terminates.
  void RunToEnd() {
    // The game itself never ends: two steps without waits stand in for its
    // end (the fake clock does not move while the loop spins).
    SetStepLimit(2);
    SetSkipWaits(true);
#ifdef STARTUP_LSAN
    // A game that loads opens the GL device; Mesa keeps a few blocks past its
    // shut-down, so what the run allocates is left out of the leak check.
    __lsan_disable();
#endif
    TRunnerForm form;
    EXPECT_TRUE(form.StartTimer.Enabled());
    EXPECT_EQ(form.StartTimer.Interval(), 100u);
    EXPECT_FALSE(form.EndTimer.Enabled());
    EXPECT_EQ(form.EndTimer.Interval(), 100u);
    platform::RunMessageLoop();
    SetStepLimit(0);
    SetSkipWaits(false);
#ifdef STARTUP_LSAN
    __lsan_enable();
#endif
    EXPECT_FALSE(form.StartTimer.Enabled());
    end_timer_enabled_ = form.EndTimer.Enabled();
  }

  fs::path scratch_;
  bool end_timer_enabled_ = false;
  platform::FakeClock clock_{0, 0};
  platform::ScriptedMessageSink sink_;
  platform::ScopedServices services_{{.clock = &clock_, .messages = &sink_}};
};

TEST_F(RunnerFormTest, FailedStartShowsOneMessageAndEndsWithFailure) {
  GameFilePath = (scratch_ / "missing.exe").string();
  RunToEnd();
  EXPECT_EQ(sink_.Texts(), std::vector<std::string>{"Error: Cannot read the file."});
  EXPECT_EQ(RunnerExitCode(), 1);
  EXPECT_TRUE(platform::Terminated());
}

TEST_F(RunnerFormTest, GameThatLoadsIsPreparedAndEnds) {
  GameFilePath = WriteGame(false);
  RunToEnd();
  EXPECT_TRUE(sink_.Texts().empty()) << sink_.Texts().front();
  EXPECT_EQ(RunnerExitCode(), 0);
  // Not in debug mode: no debug window.
  EXPECT_EQ(ExistingDebugForm(), nullptr);
  // The start waited for the first tick of the start timer.
  EXPECT_GE(clock_.NowMicroseconds(), 100'000);
  // Preparation ended with the full bar and closed the form.
  EXPECT_EQ(LoadForm().Caption(), "Ready");
  EXPECT_EQ(LoadForm().LoadFullShape().width, LoadForm().LoadEmptyShape().width);
  EXPECT_FALSE(LoadForm().Visible());
}

TEST_F(RunnerFormTest, DebugModeEndsThroughTheEndTimerWithin100Ms) {
  GameFilePath = WriteGame(true);
  int64_t started = -1;
  // The end timer's first tick comes 100 ms after the start timer's.
  platform::Timer watch(100, true, [&] {
    if (started < 0) started = clock_.NowMicroseconds();
  });
  RunToEnd();
  EXPECT_EQ(RunnerExitCode(), 0);
  EXPECT_FALSE(end_timer_enabled_);
  // The debug window was shown before the game ran.
  ASSERT_NE(ExistingDebugForm(), nullptr);
  EXPECT_TRUE(ExistingDebugForm()->Visible());
  ASSERT_GE(started, 0);
  EXPECT_LE(clock_.NowMicroseconds() - started, 100'000 + 10'000);
}

TEST_F(RunnerFormTest, EndTimerWaitsWhileGameCodeIsActive) {
  TRunnerForm form;
  form.EndTimer.SetEnabled(true);
  {
    RunnerBusyScope busy;
    form.EndTimerTimer();
    EXPECT_TRUE(form.EndTimer.Enabled());
    EXPECT_FALSE(platform::Terminated());
  }
  form.EndTimerTimer();
  EXPECT_FALSE(form.EndTimer.Enabled());
  EXPECT_TRUE(platform::Terminated());
}

TEST_F(RunnerFormTest, CleanUpDeletesIncludedFilesOnlyWhenAsked) {
  std::string a = (scratch_ / "a.dat").string();
  std::string b = (scratch_ / "b.dat").string();
  for (bool delete_at_end : {false, true}) {
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    DeleteAtEnd = delete_at_end;
    IncludedFiles = {a, (scratch_ / "already-gone.dat").string(), b};
    CleanUpRunner();
    EXPECT_EQ(fs::exists(a), !delete_at_end);
    EXPECT_EQ(fs::exists(b), !delete_at_end);
  }
  DeleteAtEnd = false;
  IncludedFiles.clear();
}

}  // namespace

namespace {

// Programs and documents started from game paths.
class RunProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("kelvo_run_" + std::to_string(getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "Work");
    // A program that writes its arguments, one a line, to args.txt where it runs.
    script_ = scratch_ / "Tool.sh";
    std::ofstream(script_) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > args.txt\n";
    fs::permissions(script_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(scratch_); }

  std::vector<std::string> WrittenArgs() {
    std::ifstream in(scratch_ / "Work" / "args.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path scratch_;
  fs::path script_;
};

TEST_F(RunProgramTest, SplitsArgumentsTheWindowsWayAndRunsInTheFolder) {
  // The game names the program and the folder in its own case and separators.
  std::string program = scratch_.string() + "\\tool.SH";
  std::string folder = scratch_.string() + "\\work";
  ASSERT_TRUE(RunProgram(program, R"(one "two words" a\"b $(id) ;x)", folder, true));
  EXPECT_EQ(WrittenArgs(), (std::vector<std::string>{"one", "two words", "a\"b", "$(id)", ";x"}));
}

TEST_F(RunProgramTest, WindowsProgramNamesFindTheirLinuxCommand) {
  EXPECT_TRUE(RunProgram("sh.exe", "-c \"exit 0\"", "", true));
  fs::copy_file(script_, scratch_ / "plain");
  fs::permissions(scratch_ / "plain", fs::perms::owner_all);
  EXPECT_TRUE(
      RunProgram(scratch_.string() + "\\plain.exe", "x", scratch_.string() + "\\Work", true));
  EXPECT_EQ(WrittenArgs(), std::vector<std::string>{"x"});
}

TEST_F(RunProgramTest, FailuresToStartGiveFalse) {
  EXPECT_FALSE(RunProgram("", "", "", true));
  EXPECT_FALSE(RunProgram("kelvo-no-such-tool", "", "", true));
  EXPECT_FALSE(RunProgram(scratch_.string() + "\\missing.exe", "", "", false));
  EXPECT_FALSE(RunProgram("sh", "-c true", scratch_.string() + "\\NoSuchFolder", true));
}

TEST_F(RunProgramTest, ShellOpenStartsProgramsWithTheirParameters) {
  ASSERT_TRUE(ShellOpen("tool.sh", "p1 \"p 2\"", scratch_.string()));
  // Started without wait: poll until it has ended (Pump reaps it) and left
  // the file it writes in its own folder, the folder given.
  for (int i = 0;
       i < 200 && (platform::BackgroundProcessCount() > 0 || !fs::exists(scratch_ / "args.txt"));
       ++i) {
    platform::Pump();
    platform::SystemClock().WaitMicroseconds(10'000);
  }
  std::ifstream in(scratch_ / "args.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"p1", "p 2"}));
}

TEST_F(RunProgramTest, ShellOpenOfAMissingFileFails) {
  EXPECT_FALSE(ShellOpen(scratch_.string() + "\\nothing.txt", "", ""));
  EXPECT_FALSE(ShellOpen("", "", ""));
}

}  // namespace

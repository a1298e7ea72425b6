// The particle, CD, cursor, web page, drawing, window and effect actions run
// through the action-list interpreter in games built with the game writer:
// the particle system all particle actions share and its type and emitter
// slots, the CD drive they drive, the cursor and the window they set, the
// address the desktop's handler is given, and what each draw action puts on
// the device compared with the drawing built-in it stands for.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "action_game_fixture.h"
#include "base/Option_Main.h"
#include "functions/Function_Action.h"
#include "functions/Function_File.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Text.h"
#include "media/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Clock.h"
#include "runtime/IO_Main.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"
#include "runtime/Sprite_Class.h"
#include "tests/support/scoped_env_support.h"

namespace action_test {
namespace {

using Calls = std::vector<platform::RecordingDevice::Call>;

// Compares with plain equality and no tolerance, so an action and its reference must reach their
// coordinates by arithmetic that gives identical values. Depth and texture coordinates count as
// well as position and colour.
bool SameVertex(const platform::RecordingDevice::Vertex& a,
                const platform::RecordingDevice::Vertex& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.color == b.color && a.u == b.u && a.v == b.v;
}

// What the device was asked to draw.
std::string Describe(const Calls& calls) {
  // Builds the text for failure messages. It leaves out z, u and v, so two drawings that differ
  // just in those print alike although SameDrawing tells them apart.
  std::string text;
  for (const auto& call : calls) {
    text += call.name + "(";
    for (double a : call.args) text += std::to_string(a) + " ";
    text += ")";
    for (const auto& v : call.vertices)
      text += " [" + std::to_string(v.x) + "," + std::to_string(v.y) + " #" +
              std::to_string(v.color) + "]";
    text += "\n";
  }
  return text;
}

// The order of the calls counts: the same shapes drawn in another order are a different drawing.
// Two empty logs compare as the same, so callers check separately that something was drawn.
bool SameDrawing(const Calls& a, const Calls& b) {
  // Must come before the loop, which indexes b with a's positions. The vertex counts are compared
  // ahead of the inner loop for the same reason.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].args != b[i].args ||
        a[i].vertices.size() != b[i].vertices.size())
      return false;
    for (size_t k = 0; k < a[i].vertices.size(); ++k)
      if (!SameVertex(a[i].vertices[k], b[i].vertices[k])) return false;
  }
  return true;
}

// The helpers take the number of a user event, which is the position of its action in the list
// given to PlayEach. A test can thus play an action and the code it is compared with as two events
// of one game, under the same instances and room.
class ActionWorld : public ActionGame {
 protected:
  // Plays a game whose user events 0, 1, ... hold one action each.
  bool PlayEach(std::vector<ActionRecord> actions) {
    // Wraps each action in a list of its own, since Play takes one list for each user event. The
    // actions are moved out of the by-value parameter, so a caller that passes a named vector with
    // std::move can't use it afterwards.
    std::vector<ActionList> lists;
    for (ActionRecord& action : actions) {
      ActionList list;
      list.actions.push_back(std::move(action));
      lists.push_back(std::move(list));
    }
    return Play(lists);
  }
  // The draw calls a user event puts on the device.
  Calls DrawsOf(int32_t list) {
    // Drops what starting the game or an earlier event drew, so the result holds this event's
    // calls alone.
    recording->ClearLog();
    Perform(list);
    // The calls are copied out of the log. The first event's drawing can then still be compared
    // after a second DrawsOf has cleared the log.
    Calls draws;
    for (const auto* call : recording->Calls("DrawPrimitiveUP")) draws.push_back(*call);
    return draws;
  }
  // Sets the global to -1 before performing the event, so an event that stores no answer gives -1,
  // which can't be mistaken for the 0 or 1 the tests expect or for the answer of an earlier
  // question.
  double Answer(int32_t list) {
    Run(actor_, "global.answer = -1;");
    Perform(list);
    return GlobalReal("answer");
  }
};

// ---- Drawing ----

struct DrawCase {
  // Also becomes the name of the test case, so it must be unique in the table and made of letters
  // and digits.
  const char* label;
  const char* action;
  std::vector<std::string> args;
  // When set, the expected code adds the x and y of the instance that draws to the coordinates. A
  // rectangle has both corners moved, not just the first.
  bool relative = false;
  Target target = Target::kSelf;
  // Code run by each instance of the cast before either drawing, so that the action and its
  // reference start from the same variables.
  const char* setup = "";
  // The drawing built-ins that draw the same, run by the same instances.
  const char* same_as = "";
};

// GoogleTest finds this by its name and signature and prints the label in its messages instead of
// the bytes of the structure.
void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.label; }

// An empty same_as means that nothing may reach the device. Image numbers are cut, not rounded:
// "1.7" draws image 1, and "-1" takes the instance's image_index, where 2.6 gives image 2. A text
// such as hello is drawn as it stands, while one that begins with a quote is evaluated, so 'n' +
// string(3) draws n3. Health colours are list positions: as the back, 0 draws none and 3 gives
// 12632256, while 17 and 18 lie past the lists and give 0.
const DrawCase kDrawCases[] = {
    {.label = "SpriteFrameRoundedDown",
     .action = "action_draw_sprite",
     .args = {"spr_anim", "5", "6", "1.7"},
     .relative = true,
     .same_as = "draw_sprite_ext(spr_anim, 1, x + 5, y + 6, 1, 1, 0, c_white, 1)"},
    {.label = "SpriteOfTheInstancesImage",
     .action = "action_draw_sprite",
     .args = {"spr_anim", "5", "6", "-1"},
     .relative = true,
     .target = Target::kOther,
     .setup = "image_index = 2.6;",
     .same_as = "draw_sprite_ext(spr_anim, 2, x + 5, y + 6, 1, 1, 0, c_white, 1)"},
    {.label = "SpriteAbsoluteForAnObject",
     .action = "action_draw_sprite",
     .args = {"spr_box", "5", "6", "0"},
     .target = Target::kObject,
     .same_as = "draw_sprite(spr_box, 0, 5, 6)"},
    {.label = "MissingSpriteDrawsNothing",
     .action = "action_draw_sprite",
     .args = {"99", "5", "6", "0"}},
    {.label = "BackgroundOnce",
     .action = "action_draw_background",
     .args = {"bg_tile", "4", "8", "0"},
     .relative = true,
     .same_as = "draw_background_ext(bg_tile, x + 4, y + 8, 1, 1, 0, c_white, 1)"},
    {.label = "BackgroundTiledOverTheRoom",
     .action = "action_draw_background",
     .args = {"bg_tile", "4", "8", "1"},
     .same_as = "draw_background_tiled(bg_tile, 4, 8)"},
    {.label = "Text",
     .action = "action_draw_text",
     .args = {"hello", "10", "20"},
     .relative = true,
     .same_as = "draw_text(x + 10, y + 20, 'hello')"},
    {.label = "TextOfAnExpression",
     .action = "action_draw_text",
     .args = {"'n' + string(3)", "0", "0"},
     .same_as = "draw_text(0, 0, 'n3')"},
    {.label = "TextTransformed",
     .action = "action_draw_text_transformed",
     .args = {"hi", "1", "2", "2", "3", "45"},
     .relative = true,
     .target = Target::kOther,
     .same_as = "draw_text_transformed(x + 1, y + 2, 'hi', 2, 3, 45)"},
    {.label = "RectangleOutline",
     .action = "action_draw_rectangle",
     .args = {"10", "20", "30", "40", "1"},
     .relative = true,
     .target = Target::kOther,
     .same_as = "draw_rectangle(x + 10, y + 20, x + 30, y + 40, 1)"},
    {.label = "RectangleFilled",
     .action = "action_draw_rectangle",
     .args = {"10", "20", "30", "40", "0"},
     .same_as = "draw_rectangle(10, 20, 30, 40, 0)"},
    {.label = "GradientLeftToRight",
     .action = "action_draw_gradient_hor",
     .args = {"0", "0", "50", "20", "c_red", "c_blue"},
     .same_as = "draw_rectangle_color(0, 0, 50, 20, c_red, c_blue, c_blue, c_red, 0)"},
    {.label = "GradientTopToBottom",
     .action = "action_draw_gradient_vert",
     .args = {"0", "0", "50", "20", "c_red", "c_blue"},
     .relative = true,
     .same_as = "draw_rectangle_color(x, y, x + 50, y + 20, c_red, c_red, c_blue, c_blue, 0)"},
    {.label = "EllipseOutline",
     .action = "action_draw_ellipse",
     .args = {"0", "0", "50", "20", "1"},
     .relative = true,
     .target = Target::kObject,
     .same_as = "draw_ellipse(x, y, x + 50, y + 20, 1)"},
    {.label = "EllipseGradient",
     .action = "action_draw_ellipse_gradient",
     .args = {"0", "0", "50", "20", "c_red", "c_blue"},
     .same_as = "draw_ellipse_color(0, 0, 50, 20, c_red, c_blue, 0)"},
    {.label = "Line",
     .action = "action_draw_line",
     .args = {"0", "0", "10", "5"},
     .relative = true,
     .target = Target::kObject,
     .same_as = "draw_line(x, y, x + 10, y + 5)"},
    {.label = "Arrow",
     .action = "action_draw_arrow",
     .args = {"0", "0", "40", "5", "8"},
     .relative = true,
     .same_as = "draw_arrow(x, y, x + 40, y + 5, 8)"},
    {.label = "VariableOfAFraction",
     .action = "action_draw_variable",
     .args = {"2.5", "3", "4"},
     .relative = true,
     .same_as = "draw_text(x + 3, y + 4, '2.50')"},
    {.label = "VariableOfAWholeNumber",
     .action = "action_draw_variable",
     .args = {"3", "3", "4"},
     .same_as = "draw_text(3, 4, '3')"},
    {.label = "VariableOfAText",
     .action = "action_draw_variable",
     .args = {"'abc'", "3", "4"},
     .same_as = "draw_text(3, 4, 'abc')"},
    {.label = "Score",
     .action = "action_draw_score",
     .args = {"5", "6", "Score: "},
     .relative = true,
     .setup = "score = 42;",
     .same_as = "draw_text(x + 5, y + 6, 'Score: 42')"},
    {.label = "Lives",
     .action = "action_draw_life",
     .args = {"0", "0", "Lives "},
     .setup = "lives = 3;",
     .same_as = "draw_text(0, 0, 'Lives 3')"},
    {.label = "LifeImagesSideBySide",
     .action = "action_draw_life_images",
     .args = {"10", "20", "spr_small"},
     .relative = true,
     .setup = "lives = 3;",
     .same_as = "for (i = 0; i < 3; i += 1) "
                "draw_sprite_ext(spr_small, 0, x + 10 + i * 8, y + 20, 1, 1, 0, c_white, 1)"},
    {.label = "LifeImagesOfAMissingSprite",
     .action = "action_draw_life_images",
     .args = {"10", "20", "99"},
     .setup = "lives = 3;"},
    {.label = "HealthSilverBackWhiteBar",
     .action = "action_draw_health",
     .args = {"0", "0", "100", "10", "3", "5"},
     .setup = "health = 40;",
     .same_as = "draw_healthbar(0, 0, 100, 10, 40, 12632256, 16777215, 16777215, 0, 1, 1)"},
    {.label = "HealthWithoutBackFromRedToLime",
     .action = "action_draw_health",
     .args = {"0", "0", "100", "10", "0", "0"},
     .relative = true,
     .setup = "health = 100;",
     .same_as = "draw_healthbar(x, y, x + 100, y + 10, 100, 0, c_red, c_lime, 0, 0, 1)"},
    {.label = "HealthFromBlackOverGrey",
     .action = "action_draw_health",
     .args = {"0", "0", "100", "10", "1", "1"},
     .setup = "health = 50;",
     .same_as = "draw_healthbar(0, 0, 100, 10, 50, 0, 0, c_white, 0, 1, 1)"},
    {.label = "HealthCodesBeyondTheListsAreBlack",
     .action = "action_draw_health",
     .args = {"0", "0", "100", "10", "17", "18"},
     .setup = "health = 30;",
     .same_as = "draw_healthbar(0, 0, 100, 10, 30, 0, 0, 0, 0, 1, 1)"},
};

// Joins the game fixture with the table, so that each row runs as a test with a game of its own.
class DrawActions : public ActionWorld, public testing::WithParamInterface<DrawCase> {};

// Plays the library action as event 0 and the equivalent code as event 1, then compares what the
// two put on the device. Nothing is checked against stored coordinates, so a change in a built-in
// moves both sides together and the test still judges the action alone.
TEST_P(DrawActions, DrawWhatTheirBuiltInsDraw) {
  const DrawCase& c = GetParam();
  ActionRecord same = CodeAction(c.same_as);
  // The reference must run as the instances the action applies to, or its x and y would be those
  // of another instance. -2 stands for other and kTarget for the object; for kSelf the record
  // stays as CodeAction made it.
  if (c.target == Target::kOther) same.applies_to = -2;
  if (c.target == Target::kObject) same.applies_to = kTarget;
  ASSERT_TRUE(PlayEach({Library(c.action, c.args, c.relative, c.target), same}));
  // The setup goes to the whole cast because the drawing instance differs with the target: the
  // event's own instance, the other one, or those of an object.
  for (CInstance* instance : Cast()) Run(instance, c.setup);
  const Calls drawn = DrawsOf(0);
  const Calls expected = DrawsOf(1);
  EXPECT_TRUE(SameDrawing(drawn, expected)) << "drawn:\n"
                                            << Describe(drawn) << "expected:\n"
                                            << Describe(expected);
  // Ties the two sides to the table: a drawing is required exactly when same_as has code. Without
  // it, a reference that failed to draw would match an action that also drew nothing.
  EXPECT_EQ(drawn.empty(), *c.same_as == '\0');
}

INSTANTIATE_TEST_SUITE_P(Actions, DrawActions, testing::ValuesIn(kDrawCases),
                         [](const testing::TestParamInfo<DrawCase>& info) {
                           // The suite's test names come from the labels instead of running
                           // numbers, so a failing case can be found and filtered by name.
                           return std::string(info.param.label);
                         });

// A sprite as wide as nothing draws its images all in one place, once; one
// that reaches left ends its row as far out as a row reaching right does.
TEST_F(ActionWorld, LifeImagesOfSpritesWithoutAWidthEndTheirRow) {
  struct Case {
    const char* what;
    int32_t width;
    const char* same_as;
  };
  // With 1000 lives the rows must end for a reason other than the number of lives. At width 0 a
  // single image is expected at x = 10. At width -65536 the loop runs i from 0 to 16, so 17 images
  // are expected, the last at 10 - 16 * 65536 = -1048566.
  const Case cases[] = {
      {"zero wide", 0, "draw_sprite_ext(spr_small, 0, 10, 20, 1, 1, 0, c_white, 1)"},
      {"reaching left", -65536,
       "for (i = 0; i <= 16; i += 1) "
       "draw_sprite_ext(spr_small, 0, 10 - i * 65536, 20, 1, 1, 0, c_white, 1)"},
  };
  // Event 0 is the action, shared by the cases, and event k + 1 holds the reference of case k. The
  // order of cases must therefore match the order in which they are pushed here.
  std::vector<ActionRecord> actions = {
      Library("action_draw_life_images", {"10", "20", "spr_small"})};
  for (const Case& c : cases) actions.push_back(CodeAction(c.same_as));
  ASSERT_TRUE(PlayEach(std::move(actions)));
  Run(actor_, "lives = 1000;");
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].what);
    // Changes the loaded sprite itself, before either drawing is made, so that the action and the
    // reference see the same width. The next pass overwrites it.
    GetSprite(FindSprite("spr_small"))->width = cases[k].width;
    const Calls drawn = DrawsOf(0);
    const Calls expected = DrawsOf(int32_t(k) + 1);
    // Makes sure the reference drew something, because SameDrawing would accept two empty logs.
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(SameDrawing(drawn, expected)) << "drawn:\n"
                                              << Describe(drawn) << "expected:\n"
                                              << Describe(expected);
  }
}

// The table above checks that a missing sprite leaves the device alone; this checks that it is
// also reported. Each event performed must add one message, in the order of the events, and the
// background is asked for tiled.
TEST_F(ActionWorld, DrawingMissingResourcesIsReported) {
  ASSERT_TRUE(PlayEach({Library("action_draw_sprite", {"99", "0", "0", "0"}),
                        Library("action_draw_background", {"99", "0", "0", "1"})}));
  Perform(0);
  Perform(1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Trying to draw a non-existing sprite.",
                                                  "Trying to draw a non-existing background."}));
}

TEST_F(ActionWorld, VariablesAreDrawnWithTheSystemsDecimalSeparator) {
  // Set before either text is drawn, so that 2.5 becomes 2,50 in event 0. Event 1 draws that text
  // as a literal, which the separator doesn't touch.
  SetDecimalSeparator(',');
  ASSERT_TRUE(PlayEach(
      {Library("action_draw_variable", {"2.5", "0", "0"}), CodeAction("draw_text(0, 0, '2,50')")}));
  const Calls drawn = DrawsOf(0);
  EXPECT_TRUE(SameDrawing(drawn, DrawsOf(1))) << Describe(drawn);
  // Takes the comma out of force again, so that tests run later in the same process don't draw
  // their numbers with it.
  SetDecimalSeparator(0);
}

TEST_F(ActionWorld, ColourAndFontAreSetRounded) {
  // Two fonts are needed to show the rounding: "0.6" must select font 1, and if it were cut to 0
  // it would still name an existing font and be caught by the comparison.
  gamewriter::FontRecord font;
  game.fonts.Add("fnt_first", gamewriter::FontRecordBytes(font));
  game.fonts.Add("fnt_second", gamewriter::FontRecordBytes(font));
  ASSERT_TRUE(PlayEach({Library("action_color", {"255.4"}), Library("action_font", {"0.6", "1.6"}),
                        Library("action_font", {"-1", "7"})}));
  Perform(0);
  EXPECT_EQ(DrawingColor(), 255u);
  // The alignment "1.6" rounds to 2. It is set before event 2 so that the 0 expected there shows a
  // real change, not a value that was never touched.
  Perform(1);
  EXPECT_EQ(DrawFont(), 1);
  EXPECT_EQ(TextHAlign(), 2);
  Perform(2);
  EXPECT_EQ(DrawFont(), -1);
  EXPECT_EQ(TextHAlign(), 0);  // another kind is left
}

TEST_F(ActionWorld, SleepRedrawsWhenAskedAndWaits) {
  // The sleeps run on a fake clock for as long as the ScopedServices object lives, so the test
  // measures simulated time and doesn't depend on the speed of the machine.
  platform::FakeClock clock(1000, 10);
  platform::ScopedServices timing{{.clock = &clock}};
  ASSERT_TRUE(
      PlayEach({Library("action_sleep", {"30", "0"}), Library("action_sleep", {"0", "1"})}));
  // Forgets what was presented while the game started. A Present found later can then come only
  // from the events performed here.
  recording->ClearLog();
  const int64_t start = clock.NowMicroseconds();
  Perform(0);
  // The clock counts microseconds: a sleep of 30 ms must take at least 30000 and less than 32000,
  // which leaves under 2 ms for the calls around it.
  EXPECT_GE(clock.NowMicroseconds() - start, 30000);
  EXPECT_LT(clock.NowMicroseconds() - start, 32000);
  EXPECT_TRUE(recording->Calls("Present").empty());
  // A sleep of 0 ms that asks for a redraw must still present the screen, so the redraw can't
  // depend on there being time to wait.
  Perform(1);
  EXPECT_FALSE(recording->Calls("Present").empty());
}

// However long a sleep, asking to close the window ends it at once, and the
// game then sees the request as always (Escape held); no wait blocks the
// window's messages for more than 50 ms.
TEST_F(ActionWorld, LongSleepsEndWhenTheWindowIsAskedToClose) {
  platform::FakeClock clock(1000, 10);
  platform::ScopedServices timing{{.clock = &clock}};
  const char* const sleeps[] = {"the action for 2e9 ms", "sleep for 2e9 ms", "sleep for ever"};
  // The three ways to ask for a long sleep: the action and the built-in with 2000000000 ms, about
  // 23 days, and the built-in with power(10, 400), which is beyond the range of a double. None may
  // run its full length.
  ASSERT_TRUE(PlayEach({Library("action_sleep", {"2000000000", "0"}),
                        CodeAction("sleep(2000000000)"), CodeAction("sleep(power(10, 400))")}));
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(sleeps[k]);
    // Releases the Escape key that the previous pass left held; otherwise the check at the end of
    // this pass would succeed without a new close request.
    ClearInput();
    // Asks to close the window after 100 ms of the fake clock. The timer belongs to this pass and
    // goes with it, so it can't fire into the next sleep.
    platform::Timer close(100, true, [] { InputCloseQuery(); });
    // Remembers how many waits the clock has already recorded, so that the loop below judges just
    // those of this sleep.
    const size_t waits = clock.Waits().size();
    const int64_t start = clock.NowMicroseconds();
    Perform(k);
    // Leaves ample room above the 100 ms at which the request comes, yet far less than any of the
    // sleeps asked for.
    EXPECT_LT(clock.NowMicroseconds() - start, 1'000'000);
    for (size_t i = waits; i < clock.Waits().size(); ++i) EXPECT_LE(clock.Waits()[i], 50'000);
    EXPECT_TRUE(KeyIsDown(27));
  }
  EXPECT_TRUE(Messages().empty());
}

// ---- Particles ----

class ParticleActions : public ActionWorld {
 protected:
  // Goes from the slot number used in actions to the index in the table of types, and from there
  // to the type. The two numbers need not agree, so tests must not use a slot number as a type
  // index.
  const RParticleType* Type(int32_t number) { return GetParticleType(ActionParticleType(number)); }
  // Finds the emitter behind a slot, or null if there is no system, the slot is empty or the entry
  // is no longer used. The result points into the system's own vector, so it must not be read
  // after the system has gone or the vector has grown.
  const RParticleEmitter* Emitter(int32_t number) {
    RParticleSystem* system = GetParticleSystem(ActionParticleSystem());
    const int32_t e = ActionParticleEmitter(number);
    // An empty slot gives -1, which has to be caught before the cast to size_t would turn it into
    // a huge index.
    if (system == nullptr || e < 0 || e >= int32_t(system->emitters.size())) return nullptr;
    return system->emitters[size_t(e)].used ? &system->emitters[size_t(e)] : nullptr;
  }
};

TEST_F(ParticleActions, ATypeBeforeAnySystemMakesBoth) {
  ASSERT_TRUE(
      PlayEach({Library("action_parttype_create", {"0", "1", "spr_small", "0.5", "2", "0.1"}),
                Library("action_parttype_create_old", {"1", "3", "1", "1.5", "c_red", "c_blue"})}));
  // Shows that starting the game makes no particle system, so the one found after event 0 was made
  // by the type action.
  EXPECT_EQ(ActionParticleSystem(), -1);
  Perform(0);
  EXPECT_TRUE(ParticleSystemExists(ActionParticleSystem()));
  const RParticleType* type = Type(0);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->shape, 1);
  EXPECT_EQ(type->sprite, 1);
  EXPECT_TRUE(type->animate);
  EXPECT_FALSE(type->stretch || type->random_start);
  EXPECT_EQ(type->size_min, 0.5);
  EXPECT_EQ(type->size_max, 2);
  EXPECT_EQ(type->size_wiggle, 0);
  Perform(1);
  const RParticleType* old = Type(1);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->shape, 3);
  EXPECT_EQ(old->size_increment, 0);
  // Colours keep red in the lowest byte, so c_red is 255 and c_blue is 255 * 65536 = 16711680.
  EXPECT_EQ(old->color[0], 255);
  EXPECT_EQ(old->color[1], 16711680);
  // Each slot must get a type of its own; the second action may not reuse the type that the first
  // one made.
  EXPECT_NE(ActionParticleType(0), ActionParticleType(1));
}

TEST_F(ParticleActions, TypeSettings) {
  // No slot is created explicitly: the first setting applied to a slot makes its type. The second
  // action fills slot 2, which has to happen before the secondary action in event 5 refers to it.
  ASSERT_TRUE(PlayEach({
      Library("action_parttype_color", {"0", "1", "c_red", "c_blue", "1", "0.5"}),
      Library("action_parttype_color", {"2", "0", "c_red", "c_blue", "0.25", "0"}),
      Library("action_parttype_life", {"0", "10.5", "20"}),
      Library("action_parttype_speed", {"0", "1", "3", "10", "80", "0.25"}),
      Library("action_parttype_gravity", {"0", "0.5", "180"}),
      Library("action_parttype_secondary", {"0", "2", "3", "7", "4"}),
      Library("action_parttype_life", {"16", "1", "1"}),
  }));
  // Performs the six valid settings and holds back event 6, the one aimed at slot 16, until the
  // number of types has been noted.
  for (int32_t i = 0; i < 6; ++i) Perform(i);
  const RParticleType* type = Type(0);
  const RParticleType* mixed = Type(2);
  ASSERT_NE(type, nullptr);
  ASSERT_NE(mixed, nullptr);
  EXPECT_NE(type->color_mode, mixed->color_mode);  // over the life, or a random mix
  EXPECT_EQ(type->alpha_start, 1);
  EXPECT_EQ(type->alpha_end, 0.5);
  EXPECT_EQ(type->life_min, 10);  // rounded, ties to even
  EXPECT_EQ(type->life_max, 20);
  EXPECT_EQ(type->speed_min, 1);
  EXPECT_EQ(type->speed_max, 3);
  EXPECT_EQ(type->speed_increment, -0.25);  // the friction slows it
  EXPECT_EQ(type->direction_min, 10);
  EXPECT_EQ(type->direction_max, 80);
  EXPECT_EQ(type->gravity_amount, 0.5);
  EXPECT_EQ(type->gravity_direction, 180);
  // Spawned and dying into the types of the slots: slot 2 is made, slot 7 not.
  EXPECT_EQ(type->step_number, 3);
  EXPECT_EQ(type->step_type, ActionParticleType(2));
  EXPECT_EQ(type->death_number, 4);
  EXPECT_EQ(type->death_type, -1);
  // Numbers outside 0..15 make nothing.
  const int32_t types = ParticleTypeCount();
  // Both checks are needed: the count shows that no stray type entered the table, and the slot
  // lookup shows that 16 itself leads nowhere.
  Perform(6);
  EXPECT_EQ(ParticleTypeCount(), types);
  EXPECT_EQ(ActionParticleType(16), -1);
}

TEST_F(ParticleActions, EmittersBurstAndStreamTheTypesOfTheirSlots) {
  ASSERT_TRUE(PlayEach({
      Library("action_parttype_life", {"0", "50", "50"}),
      Library("action_partemit_create", {"0", "1", "10", "20", "30", "40"}),
      Library("action_partemit_burst", {"0", "0", "5.5"}),
      Library("action_partemit_stream", {"0", "0", "3"}),
      Library("action_partemit_burst", {"0", "9", "4"}),
      Library("action_partsyst_clear", {}),
      Library("action_partemit_destroy", {"0"}),
  }));
  // Performs just the type and the emitter, so that the emitter's shape and region can be checked
  // before anything is emitted. The arguments run xmin, xmax, ymin, ymax, not corner by corner.
  for (int32_t i = 0; i < 2; ++i) Perform(i);
  const RParticleEmitter* emitter = Emitter(0);
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(emitter->xmin, 10);
  EXPECT_EQ(emitter->xmax, 20);
  EXPECT_EQ(emitter->ymin, 30);
  EXPECT_EQ(emitter->ymax, 40);
  EXPECT_EQ(emitter->shape, 1);
  EXPECT_EQ(emitter->distribution, 0);
  const int32_t system = ActionParticleSystem();
  Perform(2);
  EXPECT_EQ(ParticleCount(system), 6);  // 5.5 rounds to even
  // Sets the stream without emitting at once. The count is still 6 after the next event, because
  // no game step runs in between.
  Perform(3);
  EXPECT_EQ(emitter->stream_number, 3);
  EXPECT_EQ(emitter->stream_type, ActionParticleType(0));
  // A type slot never made passes -1: no particle.
  Perform(4);
  EXPECT_EQ(ParticleCount(system), 6);
  Perform(5);
  EXPECT_EQ(ParticleCount(system), 0);
  // Ends the life of the emitter that the local pointer refers to, so the pointer isn't read from
  // here on and the slot is looked up instead.
  Perform(6);
  EXPECT_EQ(ActionParticleEmitter(0), -1);
  EXPECT_TRUE(Messages().empty());
  // Now the emitter must be made again first.
  Perform(2);
  EXPECT_EQ(Messages(), std::vector<std::string>{"The particle emitter must first be created."});
  Perform(1);
  // The particles were cleared earlier, so the 6 expected next come from this burst alone and show
  // that the new emitter works with the type still held in slot 0.
  Perform(2);
  EXPECT_EQ(ParticleCount(system), 6);
}

// Actions given a type or emitter number outside 0..15, each in one of its places.
struct OutsideCase {
  const char* action;
  std::vector<std::string> args;
};
// The remaining slot arguments of each row are 0, which is a working slot in the first test below,
// so the outside number alone can be what stops the action. Both edges are tried, -1 and 16, as
// well as 99. The secondary action names three slots, its own, the step type and the death type,
// and each has a row.
const OutsideCase kOutsideSlots[] = {
    {"action_partemit_stream", {"0", "99", "5"}},
    {"action_partemit_stream", {"16", "0", "5"}},
    {"action_partemit_burst", {"0", "-1", "4"}},
    {"action_partemit_burst", {"99", "0", "4"}},
    {"action_parttype_secondary", {"0", "99", "1", "0", "1"}},
    {"action_parttype_secondary", {"0", "0", "1", "16", "1"}},
    {"action_parttype_secondary", {"16", "0", "1", "0", "1"}},
    {"action_parttype_life", {"16", "1", "1"}},
    {"action_parttype_create", {"-1", "1", "spr_small", "1", "1", "0"}},
    {"action_partemit_create", {"16", "0", "0", "10", "0", "10"}},
    {"action_partemit_destroy", {"-1"}},
};

// Keeps the order of the table, so that the event number, less any events put in front, is also
// the index of the row that describes it.
std::vector<ActionRecord> OutsideActions() {
  std::vector<ActionRecord> actions;
  for (const OutsideCase& c : kOutsideSlots) actions.push_back(Library(c.action, c.args));
  return actions;
}

// Names a row in failure traces by its action and arguments, for example "action_partemit_stream 0
// 99 5".
std::string Label(const OutsideCase& c) {
  std::string label = c.action;
  for (const std::string& a : c.args) label += " " + a;
  return label;
}

// Such an action does nothing: a working emitter keeps its stream, a type its secondary
// particles, and nothing is made or reported.
TEST_F(ParticleActions, NumbersOutsideTheSlotsChangeNothing) {
  // Gives slot 0 values that a wrongly accepted action would overwrite: secondary particles of its
  // own type, 2 each step and 3 at death, and a stream of 3.
  std::vector<ActionRecord> actions = {
      Library("action_parttype_life", {"0", "50", "50"}),
      Library("action_parttype_secondary", {"0", "0", "2", "0", "3"}),
      Library("action_partemit_create", {"0", "0", "0", "10", "0", "10"}),
      Library("action_partemit_stream", {"0", "0", "3"}),
  };
  // The number of preparing events, here 4, and so the event number of the first outside action.
  const int32_t first = int32_t(actions.size());
  for (ActionRecord& a : OutsideActions()) actions.push_back(std::move(a));
  ASSERT_TRUE(PlayEach(std::move(actions)));
  for (int32_t i = 0; i < first; ++i) Perform(i);
  const int32_t system = ActionParticleSystem();
  const int32_t type = ActionParticleType(0);
  const RParticleEmitter* emitter = Emitter(0);
  ASSERT_NE(emitter, nullptr);
  ASSERT_EQ(emitter->stream_type, type);
  const int32_t types = ParticleTypeCount();
  for (size_t i = 0; i < std::size(kOutsideSlots); ++i) {
    SCOPED_TRACE(Label(kOutsideSlots[i]));
    Perform(first + int32_t(i));
    EXPECT_EQ(ActionParticleSystem(), system);
    // Nothing valid has burst in this game and no step runs, so a single particle here would come
    // from an outside burst.
    EXPECT_EQ(ParticleCount(system), 0);
    EXPECT_EQ(ParticleTypeCount(), types);
    // The same address means the emitter was neither destroyed nor moved. It is asserted because
    // the lines after it read through the pointer.
    ASSERT_EQ(Emitter(0), emitter);
    EXPECT_EQ(emitter->stream_type, type);
    EXPECT_EQ(emitter->stream_number, 3);
    EXPECT_EQ(Type(0)->step_type, type);
    EXPECT_EQ(Type(0)->step_number, 2);
    EXPECT_EQ(Type(0)->death_type, type);
    EXPECT_EQ(Type(0)->death_number, 3);
    // An outside number must not end up in a neighbouring slot either.
    EXPECT_EQ(ActionParticleEmitter(1), -1);
  }
  EXPECT_TRUE(Messages().empty());
}

// A valid type action makes the system when there is none, so the slot number has to be checked
// before that happens. Here nothing is prepared, and the system must still be absent after each
// row.
TEST_F(ParticleActions, NumbersOutsideTheSlotsMakeNoSystem) {
  ASSERT_TRUE(PlayEach(OutsideActions()));
  const int32_t types = ParticleTypeCount();
  for (size_t i = 0; i < std::size(kOutsideSlots); ++i) {
    SCOPED_TRACE(Label(kOutsideSlots[i]));
    Perform(int32_t(i));
    EXPECT_EQ(ActionParticleSystem(), -1);
    EXPECT_EQ(ParticleTypeCount(), types);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ParticleActions, CreatingTheSystemAgainEmptiesItAndForgetsTheSlots) {
  ASSERT_TRUE(PlayEach({
      Library("action_partsyst_create", {"5.5"}),
      Library("action_parttype_life", {"0", "50", "50"}),
      Library("action_partemit_create", {"0", "0", "0", "10", "0", "10"}),
      Library("action_partemit_burst", {"0", "0", "4"}),
  }));
  for (int32_t i = 0; i < 4; ++i) Perform(i);
  const int32_t system = ActionParticleSystem();
  // Kept because the slot is forgotten when the system is created again, after which the slot can
  // no longer lead to this type.
  const int32_t type = ActionParticleType(0);
  ASSERT_EQ(ParticleCount(system), 4);
  // The depth 5.5 rounds to the even 6, as the number of particles in a burst does.
  EXPECT_EQ(GetParticleSystem(system)->depth, 6);
  // Performs the create action a second time. It must empty and reuse the existing system, so its
  // number stays while particles and slots go.
  Perform(0);
  EXPECT_EQ(ActionParticleSystem(), system);
  EXPECT_EQ(ParticleCount(system), 0);
  EXPECT_EQ(ActionParticleType(0), -1);
  EXPECT_EQ(ActionParticleEmitter(0), -1);
  // The types made before stay in the table.
  EXPECT_TRUE(ParticleTypeExists(type));
}

// Destroying the system forgets its emitters too, so the next system gets
// emitters of its own and bursts work again.
TEST_F(ParticleActions, AfterDestroyingTheSystemEmittersWorkInTheNextOne) {
  ASSERT_TRUE(PlayEach({
      Library("action_parttype_life", {"0", "50", "50"}),
      Library("action_partemit_create", {"0", "0", "0", "10", "0", "10"}),
      Library("action_partemit_burst", {"0", "0", "4"}),
      Library("action_partsyst_destroy", {}),
  }));
  for (int32_t i = 0; i < 3; ++i) Perform(i);
  // Saved before the destroy event, since afterwards the action's system reads -1 and the old
  // number couldn't be checked.
  const int32_t first = ActionParticleSystem();
  Perform(3);
  EXPECT_EQ(ActionParticleSystem(), -1);
  EXPECT_FALSE(ParticleSystemExists(first));
  EXPECT_EQ(ActionParticleEmitter(0), -1);
  EXPECT_NE(ActionParticleType(0), -1);  // types are not the system's
  Perform(2);                            // the emitter must be made again first
  EXPECT_EQ(Messages(), std::vector<std::string>{"The particle emitter must first be created."});
  Perform(1);
  Perform(2);
  // Read after the emitter action, which makes a system when none exists. The number isn't
  // compared with the first one; what counts is that the system exists and holds the 4 particles
  // of the last burst.
  const int32_t second = ActionParticleSystem();
  ASSERT_TRUE(ParticleSystemExists(second));
  EXPECT_EQ(ParticleCount(second), 4);
  EXPECT_NE(Emitter(0), nullptr);
}

// ---- CD, cursor, web page, window and effects ----

TEST_F(ActionWorld, CdActionsDriveTheDrive) {
  cd.Insert(platform::FakeCdDrive::Disc(3));
  ASSERT_TRUE(PlayEach({Library("action_cd_play", {"1", "2.5"}), Library("action_cd_pause", {}),
                        Library("action_cd_resume", {}), Library("action_cd_stop", {})}));
  for (int32_t i = 0; i < 4; ++i) Perform(i);
  std::string calls;
  for (const std::string& call : cd.Calls()) calls += call + "; ";
  const size_t play = calls.find("play");
  const size_t pause = calls.find("pause");
  const size_t resume = calls.find("resume");
  // Searches from the end because a stop may also be logged earlier, before the disc plays; the
  // one meant here is the last.
  const size_t stop = calls.rfind("stop");
  ASSERT_NE(play, std::string::npos) << calls;
  // A missing name gives npos, the largest size_t. The chain of strict comparisons together with
  // the final check on stop therefore also proves that each of the calls was found.
  EXPECT_TRUE(play < pause && pause < resume && resume < stop && stop != std::string::npos)
      << calls;
}

TEST_F(ActionWorld, CdQuestions) {
  cd.Insert(platform::FakeCdDrive::Disc(3));
  ActionList play;
  play.actions.push_back(Library("action_cd_play", {"1", "3"}));
  // The questions are wrapped by Asking so that their result can be read with Answer, while event
  // 2 simply plays. The list is built by hand because PlayEach takes bare actions.
  ASSERT_TRUE(
      Play(std::vector<ActionList>{Asking(LibraryActionRecord("action_cd_present", {})),
                                   Asking(LibraryActionRecord("action_cd_playing", {})), play}));
  EXPECT_EQ(Answer(0), 1);
  EXPECT_EQ(Answer(1), 0);
  // The same question is asked before and after playing, so the answer must follow the drive and
  // can't be a constant.
  Perform(2);
  EXPECT_EQ(Answer(1), 1);
  // Removes the disc while it is playing; the presence question must notice this without any
  // further action.
  cd.Eject();
  EXPECT_EQ(Answer(0), 0);
}

TEST_F(ActionWorld, TheCursorIsHiddenOrShownAndItsSpriteSet) {
  ASSERT_TRUE(PlayEach({Library("action_set_cursor", {"spr_small", "0"}),
                        Library("action_set_cursor", {"-1", "1"})}));
  Perform(0);
  // Sprite 1 is spr_small. Hiding affects the window's own cursor, whose number becomes -1, while
  // the cursor sprite remains set.
  EXPECT_EQ(CursorSprite, 1);
  EXPECT_FALSE(GameSettings.ShowCursor);
  EXPECT_EQ(WindowCursor(), -1);
  Perform(1);
  EXPECT_EQ(CursorSprite, -1);
  EXPECT_TRUE(GameSettings.ShowCursor);
  EXPECT_EQ(WindowCursor(), 0);
  // Hidden, the cursor stays hidden when the game starts again.
  Perform(0);
  // The restart is only requested here and is carried out by the step that follows, so the cursor
  // can't be checked before that step has run.
  PendingChangeCode = kChangeRestart;
  Steps(1);
  EXPECT_EQ(WindowCursor(), -1);
}

TEST_F(ActionWorld, FullScreenSwitchesForAnythingButOneAndTwo) {
  ASSERT_TRUE(PlayEach({Library("action_fullscreen", {"1"}), Library("action_fullscreen", {"2"}),
                        Library("action_fullscreen", {"0"}), Library("action_fullscreen", {"3"})}));
  // Starts from a known state, since the events below depend on the one before: the values 0 and 3
  // switch whatever is in force.
  SetWindowFullscreen(false);
  Perform(0);
  EXPECT_FALSE(WindowFullscreen());  // a window stays one
  Perform(1);
  EXPECT_TRUE(WindowFullscreen());
  // Performed twice on purpose: the value 2 sets full screen, so a repeat must leave it on where a
  // switch would turn it off.
  Perform(1);
  EXPECT_TRUE(WindowFullscreen());
  Perform(2);
  EXPECT_FALSE(WindowFullscreen());
  Perform(3);
  EXPECT_TRUE(WindowFullscreen());
  Perform(0);
  EXPECT_FALSE(WindowFullscreen());
}

TEST_F(ActionWorld, SnapshotsSaveTheScreenAsABitmap) {
  const std::string file = folder.Path("shot.bmp");
  ASSERT_TRUE(PlayEach({Library("action_snapshot", {""}), Library("action_snapshot", {file})}));
  Perform(0);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Trying to save screen to empty image file name."});
  Perform(1);
  // A bitmap file begins with the letters BM, so this tells a written picture from an empty or
  // foreign file without comparing pixels.
  EXPECT_EQ(folder.Get("shot.bmp").substr(0, 2), "BM");
}

TEST_F(ActionWorld, EffectsGoBelowOrAboveTheInstances) {
  // The last argument picks the layer: 0 puts the effect into EffectSystem(true) and 1 into
  // EffectSystem(false). Two systems are needed because the effects of one are drawn below the
  // instances and those of the other above.
  ASSERT_TRUE(PlayEach({Library("action_effect", {"0", "10", "20", "1", "c_red", "0"}, true),
                        Library("action_effect", {"6", "10", "20", "0", "c_red", "1"})}));
  Perform(0);
  ASSERT_GE(EffectSystem(true), 0);
  EXPECT_GT(ParticleCount(EffectSystem(true)), 0);
  // The other layer must still be without particles, which shows that the first effect went to one
  // system and not to both.
  EXPECT_EQ(ParticleCount(EffectSystem(false)), 0);
  Perform(1);
  ASSERT_GE(EffectSystem(false), 0);
  EXPECT_GT(ParticleCount(EffectSystem(false)), 0);
}

// The address reaches the desktop's handler as one argument: nothing in it
// is taken as a command.
TEST_F(ActionWorld, WebPagesOpenWithTheDesktopsHandlerWithoutAShell) {
  folder.Folder("bin");
  const std::string seen = folder.Path("seen.txt");
  const std::string pwned = folder.Path("pwned");
  // Puts a script in place of the desktop's handler that stores its first argument. It writes to a
  // .part file and then renames it, so once seen.txt exists it is complete and the waiting loop
  // can't read half an address.
  folder.Put("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen + ".part' && mv '" + seen +
                                 ".part' '" + seen + "'\n");
  std::filesystem::permissions(folder.Path("bin/xdg-open"), std::filesystem::perms::owner_all);
  // Holds characters that a shell would act on: the ampersand and semicolon would split the line,
  // and the bracketed touch would create the file pwned. Passed as one argument, they arrive
  // unchanged.
  const std::string address = "http://example.com/a?b=1&c=$(touch " + pwned + ");d";
  ASSERT_TRUE(PlayEach({Library("action_webpage", {address})}));
  {
    // The test's folder comes first so that its xdg-open is found before the desktop's. The system
    // folders stay in the path because the script needs mv.
    ScopedEnv path("PATH", (folder.Path("bin") + ":/usr/bin:/bin").c_str());
    Perform(0);
  }
  // The handler is a process of its own and may finish after the action returns, so the test waits
  // for its file, for at most 10 seconds of real time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(seen) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(folder.Get("seen.txt"), address);
  EXPECT_FALSE(std::filesystem::exists(pwned));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ActionWorld, WebPagesReportWhatStopsThem) {
  folder.Folder("empty");
  ASSERT_TRUE(PlayEach({Library("action_webpage", {"http://example.com/"})}));
  {
    // The path holds just an empty folder, so no handler can be found and the action must report
    // the failure.
    ScopedEnv path("PATH", folder.Path("empty").c_str());
    Perform(0);
  }
  // Setting the option isn't enough by itself: ReadSecureMode has to follow for it to take effect.
  // The pair is repeated with false afterwards, so that later tests don't run in secure mode.
  SetSecureModeOption(true);
  ReadSecureMode();
  Perform(0);
  SetSecureModeOption(false);
  ReadSecureMode();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to open the webpage.",
                                                  "In secure mode you cannot open webpages."}));
}

}  // namespace
}  // namespace action_test

// The particle built-ins: their rows in order, the rounding and truth of
// their arguments, the arguments they reorder, and their results, called
// through the function table by name.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "base/Function_Random.h"
#include "functions/Function_Particles.h"
#include "math_test_support.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "start/Run_State.h"

namespace {

using builtin_test::R;

// Runs the particle built-ins the way a script reaches them, by name and with loosely typed
// numbers, and then reads the particle types, systems and elements directly to see what was
// stored. Each test starts from a fresh run state, so the first type, system or element made gets
// id 0, and the tests use that 0 to fetch the object behind it. Do links the two sides: it turns
// plain doubles into script values, runs the routine and hands back its numeric result. What one
// call stores stays for the next, so the order of calls inside a test matters.
class ParticleBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run state has to be up before the first Do, which looks names up in the function table
    // and expects new ids to count from 0.
    StartRunState();
    // A fixed seed makes any random draw come out the same on every run.
    random_gen::SeedRandom(5);
  }
  // Ends the run state after each test so that types and systems left behind cannot shift the ids
  // the next test expects.
  void TearDown() override { ResetRunState(); }

  // Calls a built-in by its script name with as many arguments as it takes.
  double Do(const char* name, std::vector<double> values = {}) {
    // The routine comes from the particle unit's own rows, while the argument count below comes
    // from the registered table, so a name has to be present in both.
    FunctionRoutine routine = builtin_test::RoutineNamed(name, ParticleFunctionRows());
    // Stays -1 if the name is not found, which no valid row uses.
    int32_t id = -1;
    EXPECT_TRUE(FindFunction(name, id));
    // Catches a test that passes too few or too many values for the row. The failure names the
    // built-in but does not stop the call.
    EXPECT_EQ(FunctionArgCount(id), int32_t(values.size())) << name;
    // Sized for the largest call, so values must hold no more than kMaxCallArguments entries.
    // Slots past the given values keep their default.
    std::array<RValue, kMaxCallArguments> args;
    for (size_t i = 0; i < values.size(); ++i) args[i] = R(values[i]);
    RValue result;
    // Both instance pointers are null, as these calls are made outside any instance.
    routine(nullptr, nullptr, int(values.size()), args.data(), result);
    EXPECT_FALSE(result.IsString());
    // For built-ins that merely change something the caller ignores this number.
    return result.real;
  }
};

// Pins the complete list, because the order of the rows fixes the order in which they are
// registered. A new row has to be added here at the same place, and the count below raised with
// it.
TEST_F(ParticleBuiltins, RowsInTheirFixedOrder) {
  const std::vector<std::string> expected = {"part_type_create",
                                             "part_type_destroy",
                                             "part_type_exists",
                                             "part_type_clear",
                                             "part_type_shape",
                                             "part_type_sprite",
                                             "part_type_size",
                                             "part_type_scale",
                                             "part_type_life",
                                             "part_type_step",
                                             "part_type_death",
                                             "part_type_speed",
                                             "part_type_direction",
                                             "part_type_orientation",
                                             "part_type_gravity",
                                             "part_type_color_mix",
                                             "part_type_color_rgb",
                                             "part_type_color_hsv",
                                             "part_type_color1",
                                             "part_type_color2",
                                             "part_type_color3",
                                             "part_type_color",
                                             "part_type_alpha1",
                                             "part_type_alpha2",
                                             "part_type_alpha3",
                                             "part_type_alpha",
                                             "part_type_blend",
                                             "part_system_create",
                                             "part_system_destroy",
                                             "part_system_exists",
                                             "part_system_clear",
                                             "part_system_draw_order",
                                             "part_system_depth",
                                             "part_system_position",
                                             "part_system_automatic_update",
                                             "part_system_automatic_draw",
                                             "part_system_update",
                                             "part_system_drawit",
                                             "part_particles_create",
                                             "part_particles_create_color",
                                             "part_particles_clear",
                                             "part_particles_count",
                                             "part_emitter_create",
                                             "part_emitter_destroy",
                                             "part_emitter_destroy_all",
                                             "part_emitter_exists",
                                             "part_emitter_clear",
                                             "part_emitter_region",
                                             "part_emitter_burst",
                                             "part_emitter_stream",
                                             "part_attractor_create",
                                             "part_attractor_destroy",
                                             "part_attractor_destroy_all",
                                             "part_attractor_exists",
                                             "part_attractor_clear",
                                             "part_attractor_position",
                                             "part_attractor_force",
                                             "part_destroyer_create",
                                             "part_destroyer_destroy",
                                             "part_destroyer_destroy_all",
                                             "part_destroyer_exists",
                                             "part_destroyer_clear",
                                             "part_destroyer_region",
                                             "part_deflector_create",
                                             "part_deflector_destroy",
                                             "part_deflector_destroy_all",
                                             "part_deflector_exists",
                                             "part_deflector_clear",
                                             "part_deflector_region",
                                             "part_deflector_kind",
                                             "part_deflector_friction",
                                             "part_changer_create",
                                             "part_changer_destroy",
                                             "part_changer_destroy_all",
                                             "part_changer_exists",
                                             "part_changer_clear",
                                             "part_changer_region",
                                             "part_changer_kind",
                                             "part_changer_types",
                                             "effect_create_below",
                                             "effect_create_above",
                                             "effect_clear"};
  const auto rows = ParticleFunctionRows();
  // Stops here on a wrong count, before the long comparison of names.
  ASSERT_EQ(rows.size(), 82u);
  std::vector<std::string> names;
  // Collecting the names first lets one comparison catch a missing, extra or swapped row.
  for (const RFunctionRow& row : rows) names.push_back(row.name);
  EXPECT_EQ(names, expected);
  // Looks a row up by name. An unknown name gives an empty row, and two empty rows would compare
  // equal below, but the comparison of names above has already failed in that case.
  auto row = [&](const char* name) {
    for (const RFunctionRow& r : rows)
      if (std::string(r.name) == name) return r;
    return RFunctionRow{};
  };
  // The names without a digit are second names for the three-value forms, so both rows must point
  // to the same routine.
  EXPECT_EQ(row("part_type_color").routine, row("part_type_color3").routine);
  EXPECT_EQ(row("part_type_alpha").routine, row("part_type_alpha3").routine);
  // Eight is system, emitter, four bounds, shape and distribution.
  EXPECT_EQ(row("part_emitter_region").argument_count, 8);
  // Six is the type, four numbers and the relative flag.
  EXPECT_EQ(row("part_type_orientation").argument_count, 6);
  EXPECT_EQ(row("effect_clear").argument_count, 0);
}

// Follows one type from creation to reuse of its id. Most settings are read back from the type
// itself, with values picked so that a swapped or wrongly rounded argument shows.
TEST_F(ParticleBuiltins, TypesAndTheirArguments) {
  const double t = Do("part_type_create");
  EXPECT_EQ(t, 0);
  EXPECT_EQ(Do("part_type_exists", {t}), 1);
  EXPECT_EQ(Do("part_type_exists", {0.4}), 1);  // ids are rounded
  // 0.6 rounds to id 1, which does not exist, whereas cutting off the fraction would have found
  // type 0.
  EXPECT_EQ(Do("part_type_exists", {0.6}), 0);
  // 0.4 is false, 0.5 true.
  Do("part_type_sprite", {t, 3, 0.4, 1, 0.5});
  // One reference serves for all the checks below. It must not be read after part_type_destroy.
  const RParticleType& type = *GetParticleType(0);
  EXPECT_EQ(type.sprite, 3);
  EXPECT_FALSE(type.animate);
  EXPECT_TRUE(type.stretch);
  EXPECT_TRUE(type.random_start);
  // The pair tells the rounding rules apart: ties to even gives 10 and 12, rounding halves up
  // would give 11 and 12, and cutting off would give 10 and 11.
  Do("part_type_life", {t, 10.5, 11.5});  // ties to even
  EXPECT_EQ(type.life_min, 10);
  EXPECT_EQ(type.life_max, 12);
  // The negative number is stored as given, without being clamped to 0.
  Do("part_type_step", {t, -3, 7});  // number, then type
  EXPECT_EQ(type.step_number, -3);
  EXPECT_EQ(type.step_type, 7);
  Do("part_type_death", {t, 2, 5});
  EXPECT_EQ(type.death_number, 2);
  EXPECT_EQ(type.death_type, 5);
  // The first and last values land in size_min and size_wiggle without rounding.
  Do("part_type_size", {t, 0.25, 0.75, -0.01, 0.5});  // reals pass as they are
  EXPECT_EQ(type.size_min, 0.25);
  EXPECT_EQ(type.size_wiggle, 0.5);
  // 0.7 is at least 0.5, so the flag is true.
  Do("part_type_orientation", {t, 1, 2, 3, 4, 0.7});
  EXPECT_TRUE(type.orientation_relative);
  Do("part_type_gravity", {t, 0.2, 45.5});
  EXPECT_EQ(type.gravity_direction, 45.5);
  // Sprite 3 was set above, so the -1 below shows that choosing a shape drops it.
  Do("part_type_shape", {t, 4});
  EXPECT_EQ(type.shape, 4);
  EXPECT_EQ(type.sprite, -1);  // the sprite is discarded
  // The six values after the type fill color[0] to color[5] in order, and the last, 6.5, is a tie
  // that goes to the even 6.
  Do("part_type_color_rgb", {t, 1, 2, 3, 4, 5, 6.5});
  EXPECT_EQ(type.color_mode, 3);
  EXPECT_EQ(type.color[5], 6);
  // Replaces the mode set just above, and 255.4 is rounded to 255.
  Do("part_type_color_mix", {t, 255.4, 65280});
  EXPECT_EQ(type.color_mode, 5);
  EXPECT_EQ(type.color[0], 255);
  // The two-value form has no middle argument, so the middle becomes the mean of both ends: (1 +
  // 0) / 2 = 0.5.
  Do("part_type_alpha2", {t, 1, 0});
  EXPECT_EQ(type.alpha_middle, 0.5);
  Do("part_type_blend", {t, 1});
  EXPECT_TRUE(type.additive);
  // Clearing resets the settings but keeps the type alive under its id, so the reference still
  // holds.
  Do("part_type_clear", {t});
  EXPECT_FALSE(type.additive);
  // Destroying frees id 0, and the next create hands out that id instead of 1.
  Do("part_type_destroy", {t});
  EXPECT_EQ(Do("part_type_exists", {t}), 0);
  EXPECT_EQ(Do("part_type_create"), t);  // the freed id again
}

// Gives two types the same values through the two names of each shared routine and compares what
// was stored.
TEST_F(ParticleBuiltins, SharedRoutinesBehaveAlike) {
  // The first create gives id 0 and the second id 1, which the lookups by number below rely on.
  const double a = Do("part_type_create"), b = Do("part_type_create");
  Do("part_type_color", {a, 1, 2, 3});
  Do("part_type_color3", {b, 1, 2, 3});
  Do("part_type_alpha", {a, 0.1, 0.2, 0.3});
  Do("part_type_alpha3", {b, 0.1, 0.2, 0.3});
  const RParticleType &x = *GetParticleType(0), &y = *GetParticleType(1);
  // Checking a fixed mode as well keeps the comparison from passing when both calls did nothing.
  EXPECT_EQ(x.color_mode, 2);
  EXPECT_EQ(x.color_mode, y.color_mode);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(x.color[i], y.color[i]);
  EXPECT_EQ(x.alpha_middle, 0.2);
  EXPECT_EQ(x.alpha_end, y.alpha_end);
}

// Script order and engine order differ for creating particles, so distinct values in each position
// show where every argument ends up.
TEST_F(ParticleBuiltins, SystemsParticlesAndTheirReorderedArguments) {
  const double s = Do("part_system_create");
  const double t = Do("part_type_create");
  // A life of exactly 50 steps outlasts the single update made below, so the counts change through
  // creating and clearing alone.
  Do("part_type_life", {t, 50, 50});
  EXPECT_EQ(Do("part_particles_count", {s + 1}), 0);  // no such system
  // (system, x, y, type, number)
  Do("part_particles_create", {s, 12, 34, t, 3});
  EXPECT_EQ(Do("part_particles_count", {s}), 3);
  EXPECT_EQ(GetParticleSystem(0)->particles[0].x, 12);
  EXPECT_EQ(GetParticleSystem(0)->particles[0].y, 34);
  // (system, x, y, type, colour, number)
  Do("part_particles_create_color", {s, 5, 6, t, 0x00FF00, 2});
  // The two new particles are added after the three already there: 3 + 2 = 5.
  EXPECT_EQ(Do("part_particles_count", {s}), 5);
  // Index 4 is the last of the second batch, so its colour comes from the call with a colour.
  EXPECT_EQ(GetParticleSystem(0)->particles[4].color, 0x00FF00);
  Do("part_system_depth", {s, -12.5});
  Do("part_system_position", {s, 1.5, 2.5});
  // 0.2 rounds to false, which turns old_to_new off.
  Do("part_system_draw_order", {s, 0.2});
  const RParticleSystem& system = *GetParticleSystem(0);
  EXPECT_EQ(system.depth, -12.5);
  EXPECT_EQ(system.x, 1.5);
  EXPECT_FALSE(system.old_to_new);
  // A system that does not update itself still steps when asked.
  Do("part_system_automatic_update", {s, 0});
  // The update of all systems passes over this one because its automatic update was just turned
  // off, so the age stays 0.
  UpdateAllParticleSystems();
  EXPECT_EQ(system.particles[0].age, 0);
  // Updating by id ignores that switch and moves the age from 0 to 1.
  Do("part_system_update", {s});
  EXPECT_EQ(system.particles[0].age, 1);
  Do("part_system_automatic_draw", {s, 0});
  EXPECT_FALSE(system.auto_draw);
  Do("part_system_drawit", {s});  // no device: draws nothing, does not fail
  Do("part_particles_clear", {s});
  EXPECT_EQ(Do("part_particles_count", {s}), 0);
  // Puts the automatic update, turned off above, back to its default of true while the system
  // itself goes on existing.
  Do("part_system_clear", {s});
  EXPECT_TRUE(GetParticleSystem(0)->auto_update);
  EXPECT_EQ(Do("part_system_exists", {s}), 1);
  Do("part_system_destroy", {s});
  EXPECT_EQ(Do("part_system_exists", {s}), 0);
}

// The five element kinds share the same life cycle calls, so one loop drives them by building the
// names. The setters differ from kind to kind and are checked one by one afterwards.
TEST_F(ParticleBuiltins, ElementsOfEveryKind) {
  const char* kinds[] = {"emitter", "attractor", "destroyer", "deflector", "changer"};
  const double s = Do("part_system_create");
  for (const char* kind : kinds) {
    // Names the kind in any failure, since the lines in the loop are the same for all five.
    SCOPED_TRACE(kind);
    const std::string p = std::string("part_") + kind + "_";
    // A failed create answers -1 because 0 is a valid element id.
    EXPECT_EQ(Do((p + "create").c_str(), {s + 1}), -1);  // no such system
    const double e = Do((p + "create").c_str(), {s});
    EXPECT_EQ(e, 0);
    EXPECT_EQ(Do((p + "exists").c_str(), {s, e}), 1);
    // Clearing resets an element but does not remove it, unlike destroy below.
    Do((p + "clear").c_str(), {s, e});
    EXPECT_EQ(Do((p + "exists").c_str(), {s, e}), 1);
    Do((p + "destroy").c_str(), {s, e});
    EXPECT_EQ(Do((p + "exists").c_str(), {s, e}), 0);
    // Destroy has just emptied the list, so this gives destroy_all something to remove.
    Do((p + "create").c_str(), {s});
    Do((p + "destroy_all").c_str(), {s});
    EXPECT_EQ(Do((p + "exists").c_str(), {s, 0}), 0);
    // Leaves one element of each kind at index 0 for the setters after the loop.
    Do((p + "create").c_str(), {s});
  }
  const RParticleSystem& system = *GetParticleSystem(0);
  // The bounds stay real, with xmax second, while 1.4 and 0.6 both round to 1.
  Do("part_emitter_region", {s, 0, 1.5, 2.5, 3.5, 4.5, 1.4, 0.6});
  EXPECT_EQ(system.emitters[0].xmax, 2.5);
  EXPECT_EQ(system.emitters[0].shape, 1);
  EXPECT_EQ(system.emitters[0].distribution, 1);
  // Here the type comes before the number, the reverse of part_type_step. The negative number is
  // kept as given.
  Do("part_emitter_stream", {s, 0, 3, -4});
  EXPECT_EQ(system.emitters[0].stream_type, 3);
  EXPECT_EQ(system.emitters[0].stream_number, -4);
  Do("part_attractor_position", {s, 0, 7, 8});
  // Force is the first value after the ids, the kind is third, and 0.4 makes additive false.
  Do("part_attractor_force", {s, 0, 0.5, 40, 2, 0.4});
  EXPECT_EQ(system.attractors[0].y, 8);
  EXPECT_EQ(system.attractors[0].force, 0.5);
  EXPECT_EQ(system.attractors[0].kind, 2);
  EXPECT_FALSE(system.attractors[0].additive);
  Do("part_destroyer_region", {s, 0, 1, 2, 3, 4, 2});
  EXPECT_EQ(system.destroyers[0].shape, 2);
  // The deflector's region has no shape argument, unlike those of the destroyer and the changer.
  Do("part_deflector_region", {s, 0, 1, 2, 3, 4});
  Do("part_deflector_kind", {s, 0, 1});
  Do("part_deflector_friction", {s, 0, 0.25});
  EXPECT_EQ(system.deflectors[0].ymax, 4);
  EXPECT_EQ(system.deflectors[0].kind, 1);
  EXPECT_EQ(system.deflectors[0].friction, 0.25);
  Do("part_changer_region", {s, 0, 1, 2, 3, 4, 3});
  Do("part_changer_kind", {s, 0, 2});
  Do("part_changer_types", {s, 0, 5, 6});
  EXPECT_EQ(system.changers[0].shape, 3);
  EXPECT_EQ(system.changers[0].kind, 2);
  EXPECT_EQ(system.changers[0].type_from, 5);
  EXPECT_EQ(system.changers[0].type_to, 6);
  // A burst of -1 always makes one particle.
  const double t = Do("part_type_create");
  // No step has run, so the stream set above has made nothing and the count of 1 is due to this
  // burst.
  Do("part_emitter_burst", {s, 0, t, -1});
  EXPECT_EQ(Do("part_particles_count", {s}), 1);
}

// The below and above effects go to separate systems, picked by passing true or false to
// EffectSystem.
TEST_F(ParticleBuiltins, EffectsTakeKindXYSizeColour) {
  CRoom room;
  CurrentRoom = &room;
  // (kind, x, y, size, colour)
  Do("effect_create_below", {6, 30, 40, 2, 255});
  Do("effect_create_above", {1, 50, 60, 0, 65280});
  // The at call throws on an empty list, so an effect that made no particle fails the test instead
  // of reading past the end.
  const RParticle& star = GetParticleSystem(EffectSystem(true))->particles.at(0);
  EXPECT_EQ(star.x, 30);
  EXPECT_EQ(star.y, 40);
  EXPECT_EQ(star.color, 255);
  EXPECT_EQ(star.size, 1.2);  // large
  const RParticle& ring = GetParticleSystem(EffectSystem(false))->particles.at(0);
  EXPECT_EQ(ring.x, 50);
  EXPECT_EQ(ring.color, 65280);
  // Empties both effect systems, so star and ring must not be read after this. Counts cannot be
  // negative, so a sum of 0 means both are empty.
  Do("effect_clear");
  EXPECT_EQ(ParticleCount(EffectSystem(true)) + ParticleCount(EffectSystem(false)), 0);
}

}  // namespace

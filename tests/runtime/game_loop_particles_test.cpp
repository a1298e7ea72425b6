// Particles in the game's course: systems that update themselves step once
// per step after the end step, the effects are cleared when a room starts,
// and scripts' systems live on across rooms.
#include <gtest/gtest.h>

#include "game_loop_fixture.h"
#include "runtime/Particle_Effect.h"
#include "runtime/Particle_Main.h"

namespace game_loop_test {
namespace {

using gamewriter::ObjectRecord;
using gamewriter::RoomRecord;

class GameLoopParticles : public GameLoopTest {};

TEST_F(GameLoopParticles, SystemsStepAfterTheEndStep) {
  ObjectRecord object;
  object.events = {
      CodeEvent(0, 0,
                "global.ps = part_system_create(); global.still = part_system_create();"
                "part_system_automatic_update(global.still, 0);"
                "t = part_type_create(); part_type_life(t, 2, 2);"
                "part_particles_create(global.ps, 0, 0, t, 1);"
                "part_particles_create(global.still, 0, 0, t, 1);"),
      CodeEvent(3, 1, "gl_log(\"b\" + string(part_particles_count(global.ps)));"),
      CodeEvent(3, 2,
                "gl_log(\"e\" + string(part_particles_count(global.ps)) +"
                "string(part_particles_count(global.still)));"),
  };
  const int32_t index = AddObject("obj", object);
  RoomRecord room;
  room.instances = {Instance(index)};
  AddRoom("room", room);
  ASSERT_TRUE(Start());
  Steps(3);
  // A life of two: aged to 1 after the first end step, gone after the second.
  EXPECT_EQ(Joined(), "b1 e11 b1 e11 b0 e01");
}

TEST_F(GameLoopParticles, EffectsAreClearedWhenARoomStartsAndScriptSystemsStay) {
  ObjectRecord first;
  first.events = {
      CodeEvent(0, 0,
                "effect_create_below(ef_explosion, 10, 10, 0, c_red);"
                "effect_create_above(ef_star, 10, 10, 0, c_red);"
                "global.ps = part_system_create(); t = part_type_create();"
                "part_particles_create(global.ps, 0, 0, t, 3);"),
      CodeEvent(3, 0, "gl_change(1);"),
  };
  const int32_t a = AddObject("first", first);
  ObjectRecord second;
  second.events = {CodeEvent(0, 0, "gl_log(string(part_particles_count(global.ps)));")};
  const int32_t b = AddObject("second", second);
  RoomRecord one;
  one.instances = {Instance(a)};
  AddRoom("one", one);
  RoomRecord two;
  two.instances = {Instance(b)};
  AddRoom("two", two);
  ASSERT_TRUE(Start());
  EXPECT_EQ(ParticleCount(EffectSystem(true)), 21);
  EXPECT_EQ(ParticleCount(EffectSystem(false)), 1);
  Steps(1);
  ASSERT_EQ(CurrentRoomIndex, 1);
  EXPECT_TRUE(ParticleSystemExists(EffectSystem(true)));
  EXPECT_EQ(ParticleCount(EffectSystem(true)), 0);
  EXPECT_EQ(ParticleCount(EffectSystem(false)), 0);
  EXPECT_EQ(Joined(), "3");
}

}  // namespace
}  // namespace game_loop_test

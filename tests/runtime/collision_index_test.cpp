// The collision phase's index of boxes: it answers as a scan of the list
// does, follows moved, created and re-listed instances, and the phase gives
// the same events in the same order with it as with a scan of every
// instance, in rooms where boxes cover many cells, move far within a step
// and instances are created and destroyed by collision events.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "event_world_fixture.h"
#include "base/Function_Random.h"
#include "runtime/Instance_Box_Index.h"

namespace {

using evtest::calls;
using evtest::EventWorld;

bool BoxesMeet(const CInstance& i, int32_t l, int32_t t, int32_t r, int32_t b) {
  return !(r < i.bbox_left || i.bbox_right < l || b < i.bbox_top || i.bbox_bottom < t);
}

class BoxIndexTest : public EventWorld {};

TEST_F(BoxIndexTest, MeetingGivesWhatAScanOfTheListGives) {
  std::mt19937 rng(3);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int32_t object = NewObject();
  GetObjectResource(object)->sprite = SquareSprite(10);
  auto shape = [&](CInstance* instance) {
    switch (pick(0, 9)) {
      case 0:
        instance->SetImageXScale(pick(20, 200));  // covers many cells
        break;
      case 1:
        instance->SetSpriteIndex(-1);  // no shape: the far-away box
        break;
      case 2:
        instance->SetImageAngle(pick(1, 359));
        break;
      default:
        instance->SetImageYScale(pick(1, 4));
    }
  };
  for (int i = 0; i < 300; ++i) shape(Add(object, pick(-500, 1500), pick(-500, 1500)));

  CBoxChangeWatch watch;
  CBoxIndex index;
  index.Track(room_, object);
  std::vector<int32_t> found;
  uint64_t moves = 0;
  for (int round = 0; round < 600; ++round) {
    const int32_t count = room_.OwnInstanceCount(object);
    CInstance* some = room_.OwnInstance(object, pick(0, count - 1));
    switch (pick(0, 19)) {
      case 0:
        shape(room_.AddInstance(object, pick(-500, 1500), pick(-500, 1500)));
        break;
      case 1:
        room_.RebuildObjectLists();
        break;
      case 2:
        // A box read back from a saved game, edges in the wrong order.
        some->bbox_left = pick(0, 1000);
        some->bbox_right = some->bbox_left - pick(1, 50);
        NoteBoundingBoxChange(some);
        break;
      default:
        some->SetPosition(some->x + pick(-800, 800), some->y + pick(-20, 20));
        ++moves;
    }
    index.Refresh();
    ASSERT_FALSE(index.Stale());
    for (int q = 0; q < 4; ++q) {
      const int32_t l = pick(-600, 1600), t = pick(-600, 1600);
      const int32_t r = l + pick(-5, q == 3 ? 3000 : 80), b = t + pick(-5, 80);
      const int32_t from = pick(0, 40), limit = pick(from, room_.OwnInstanceCount(object) + 5);
      index.Meeting(l, t, r, b, from, limit, found);
      std::vector<int32_t> expected;
      for (int32_t p = from; p < limit && p < room_.OwnInstanceCount(object); ++p)
        if (BoxesMeet(*room_.OwnInstance(object, p), l, t, r, b)) expected.push_back(p);
      ASSERT_EQ(found, expected) << "round " << round << " query " << q;
    }
  }
  // Moves are followed, not rebuilt for: far fewer builds than moves.
  EXPECT_GT(moves, 400u);
  EXPECT_LT(index.Builds(), moves / 8);
}

// --- The phase with the index against the phase scanning every instance ----

struct Start {
  int32_t object;
  double x, y, hspeed, vspeed, xscale, angle;
  bool solid;
};

class CollisionIndexTest : public EventWorld {
 protected:
  void SetUp() override {
    EventWorld::SetUp();
    const int32_t square = SquareSprite(8, true);
    const int32_t block = SquareSprite(40, false);
    a_ = NewObject();
    b_ = NewObject();
    c_ = NewObject();    // no sprite: it never collides
    d_ = NewObject(a_);  // inherits a's events
    GetObjectResource(a_)->sprite = square;
    GetObjectResource(b_)->sprite = block;
    GetObjectResource(d_)->sprite = square;
    for (const auto& [self, other] : std::vector<std::pair<int32_t, int32_t>>{
             {a_, a_}, {a_, b_}, {b_, b_}, {b_, c_}, {c_, a_}, {d_, b_}}) {
      Event(self, kCollisionEvent, other)->AddAction(Code(EventCode(self, other)));
    }
    BuildEventLists();
  }
  void TearDown() override {
    UseCollisionIndex(true);
    EventWorld::TearDown();
  }

  // Records the call, then, by a random draw, destroys self or other,
  // creates an instance, moves one far away or changes a box's size or angle.
  static std::string EventCode(int32_t self, int32_t other) {
    const std::string tag = std::to_string(self) + "-" + std::to_string(other);
    return "ev_probe('" + tag +
           "', other.id); var r; r = random(100);"
           " if (r < 4) instance_destroy()"
           " else if (r < 8) with (other) instance_destroy()"
           " else if (r < 14) instance_create(x + random(80) - 40, y + random(80) - 40,"
           " object_index)"
           " else if (r < 22) x += random(900) - 450"
           " else if (r < 28) with (other) y += random(900) - 450"
           " else if (r < 33) image_xscale = 0.5 + random(30)"
           " else if (r < 36) with (other) image_angle = random(360)";
  }

  std::vector<Start> RandomStarts(uint32_t seed) const {
    std::mt19937 rng(seed);
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng); };
    const int32_t objects[] = {a_, a_, a_, b_, b_, c_, d_};
    std::vector<Start> starts;
    for (int i = 0; i < 200; ++i) {
      Start s{
          objects[rng() % 7], real(-50, 650), real(-50, 650), real(-50, 50), real(-50, 50), 1, 0,
          rng() % 4 == 0};
      if (rng() % 10 == 0) s.xscale = real(20, 150);  // across many cells
      if (rng() % 10 == 0) s.angle = real(0, 360);
      starts.push_back(s);
    }
    return starts;
  }

  // Plays a few steps of motion and collisions from the starts; gives every
  // call made and the instances' final state.
  std::string Play(const std::vector<Start>& starts, uint32_t seed, bool indexed) {
    UseCollisionIndex(indexed);
    room_.ClearInstances();
    next_id_ = 100001;
    LastInstanceId = 500000;
    calls.clear();
    random_gen::SeedRandom(seed);
    for (const Start& s : starts) {
      CInstance* instance = Add(s.object, s.x, s.y);
      instance->SetHSpeed(s.hspeed);
      instance->SetVSpeed(s.vspeed);
      instance->SetImageXScale(s.xscale);
      instance->SetImageAngle(s.angle);
      instance->solid = s.solid;
    }
    for (int step = 0; step < 6; ++step) {
      ForEachInstance(RoomInstances{room_}, [](CInstance* instance) {
        instance->xprevious = instance->x;
        instance->yprevious = instance->y;
      });
      ForEachInstance(RoomInstances{room_}, [](CInstance* instance) {
        instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
      });
      CollisionPhase();
      room_.FreeDeleted();
    }
    std::string log;
    for (const auto& call : calls) {
      log += call.tag + " " + std::to_string(call.self) + ">" + std::to_string(call.other) + " " +
             std::to_string(call.context.event_number) + "\n";
    }
    ForEachInstance(RoomInstances{room_}, [&](CInstance* i) {
      log += std::to_string(i->id) + " " + std::to_string(i->x) + "," + std::to_string(i->y) +
             " [" + std::to_string(i->bbox_left) + " " + std::to_string(i->bbox_top) + " " +
             std::to_string(i->bbox_right) + " " + std::to_string(i->bbox_bottom) + "]\n";
    });
    return log;
  }

  int32_t a_ = -1, b_ = -1, c_ = -1, d_ = -1;
};

TEST_F(CollisionIndexTest, RandomRoomsGiveTheEventsOfAScanInItsOrder) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    const std::vector<Start> starts = RandomStarts(seed);
    const std::string scanned = Play(starts, seed, false);
    const size_t events = calls.size();
    const std::string indexed = Play(starts, seed, true);
    EXPECT_GT(events, 200u);  // a busy room, not an empty comparison
    EXPECT_EQ(indexed, scanned);
  }
}

// An instance created by a collision event joins the list behind the count
// taken for the instance whose event made it: later instances meet it, the
// maker does not.
TEST_F(CollisionIndexTest, InstancesMadeByCollisionEventsMeetOnlyLaterOnes) {
  const int32_t mover = NewObject();
  const int32_t wall = NewObject();
  GetObjectResource(mover)->sprite = SquareSprite(10);
  GetObjectResource(wall)->sprite = SquareSprite(10);
  CInstance* m1 = Add(mover, 0, 0);
  CInstance* m2 = Add(mover, 2, 0);
  CInstance* w1 = Add(wall, 4, 0);
  Event(mover, kCollisionEvent, wall)
      ->AddAction(Code("ev_probe('hit', other.id); if (other.id == " + std::to_string(w1->id) +
                       ") instance_create(x, y, " + std::to_string(wall) + ")"));
  BuildEventLists();
  CollisionPhase();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(std::make_tuple(calls[0].self, calls[0].other), std::make_tuple(m1->id, w1->id));
  EXPECT_EQ(std::make_tuple(calls[1].self, calls[1].other), std::make_tuple(m2->id, w1->id));
  // The wall m1 made; the one m2 made stands behind m2's count.
  EXPECT_EQ(calls[2].self, m2->id);
  EXPECT_EQ(calls[2].other, room_.OwnInstance(wall, 1)->id);
  EXPECT_EQ(room_.OwnInstanceCount(wall), 3);
}

}  // namespace

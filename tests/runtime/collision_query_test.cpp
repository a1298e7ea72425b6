// The collision queries with the box index against the same queries scanning
// every instance: over random rooms, between random changes of the room
// (moves, creation, destruction, deactivation, solid flags, sprites, masks,
// frames, angles, scales, depth order, object and parent changes, boxes
// changed behind the instances' backs), every answer and every place a
// contact, outside or bounce move reaches is the same, bit for bit; and so
// are the events of steps whose code asks the queries while it changes the
// room.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/Function_Random.h"
#include "event_world_fixture.h"
#include "runtime/Run_Command.h"

namespace collision_query {
namespace {

using evtest::calls;
using evtest::EventWorld;

std::string Hex(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// The first line where two logs differ, with its number; empty when they
// are the same.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t line = 1, at = 0;
  while (at < a.size() || at < b.size()) {
    const size_t a_end = a.find('\n', at), b_end = b.find('\n', at);
    const std::string la =
        a.substr(at, a_end == std::string::npos ? std::string::npos : a_end - at);
    const std::string lb =
        b.substr(at, b_end == std::string::npos ? std::string::npos : b_end - at);
    if (la != lb || a_end != b_end) return "line " + std::to_string(line) + ": " + la + " | " + lb;
    if (a_end == std::string::npos) break;
    at = a_end + 1;
    ++line;
  }
  return "";
}

// A sprite of size pixels whose frames are the given masks (true: solid),
// with its box set by hand so the tests can change it.
int32_t MaskSprite(int32_t size, int32_t xorigin, bool precise,
                   const std::vector<std::vector<bool>>& frames) {
  gamewriter::SpriteRecord record;
  record.width = size;
  record.height = size;
  record.bbox_mode = 2;
  record.bbox_right = size - 1;
  record.bbox_bottom = size - 1;
  record.precise = precise;
  record.xoffset = xorigin;
  record.yoffset = xorigin;
  for (const std::vector<bool>& mask : frames) {
    gamewriter::Image32 image;
    image.width = size;
    image.height = size;
    for (const bool solid : mask) image.pixels.push_back(solid ? 0xFF204060u : 0u);
    record.frames.push_back(image);
  }
  return test_support::LoadTableSprite(record);
}

std::vector<bool> Mask(int32_t size, bool (*solid)(int32_t x, int32_t y, int32_t size)) {
  std::vector<bool> mask;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) mask.push_back(solid(x, y, size));
  return mask;
}

class CollisionQueryTest : public EventWorld {
 protected:
  void SetUp() override {
    EventWorld::SetUp();
    const auto all = [](int32_t, int32_t, int32_t) { return true; };
    const auto left = [](int32_t x, int32_t, int32_t size) { return x < size / 2; };
    const auto top = [](int32_t, int32_t y, int32_t size) { return y < size / 3; };
    const auto disc = [](int32_t x, int32_t y, int32_t size) {
      const int32_t dx = 2 * x + 1 - size, dy = 2 * y + 1 - size;
      return dx * dx + dy * dy <= size * size;
    };
    sprites_ = {MaskSprite(16, 0, false, {Mask(16, all)}),
                MaskSprite(16, 0, true, {Mask(16, left)}),
                MaskSprite(20, 10, true, {Mask(20, disc), Mask(20, top), Mask(20, left)}),
                MaskSprite(8, 4, true, {Mask(8, all)})};
    wall_ = NewObject();
    half_ = NewObject();
    child_ = NewObject(wall_);
    grandchild_ = NewObject(child_);
    few_ = NewObject();
    bare_ = NewObject();  // no sprite: collides with nothing
    GetObjectResource(wall_)->sprite = sprites_[0];
    GetObjectResource(wall_)->solid = true;
    GetObjectResource(half_)->sprite = sprites_[1];
    GetObjectResource(child_)->sprite = sprites_[2];
    GetObjectResource(child_)->solid = true;
    GetObjectResource(grandchild_)->sprite = sprites_[3];
    GetObjectResource(few_)->sprite = sprites_[2];
    objects_ = {wall_, wall_, half_, child_, child_, grandchild_, bare_};
  }
  void TearDown() override {
    UseQueryIndex(true);
    EventWorld::TearDown();
  }

  // Puts the room and the resources back where every play starts.
  void Restart(bool indexed) {
    UseQueryIndex(indexed);
    room_.Reset();
    next_id_ = 100001;
    LastInstanceId = 500000;
    calls.clear();
    GetObjectResource(child_)->parent = wall_;
    GetObjectResource(grandchild_)->parent = child_;
    for (const int32_t sprite : sprites_) {
      CSprite* s = GetSprite(sprite);
      s->SetBoundingBox(0, 0, s->width - 1, s->height - 1);
      s->SetPrecise(sprite != sprites_[0]);
    }
    room_.RebuildObjectLists();
  }

  // Plays a random sequence of changes and queries in a random room; gives
  // every answer, every place a move reached and the instances' final state,
  // and counts in found_ the answers that name an instance.
  std::string Play(uint32_t seed, bool indexed);
  int found_ = 0;

  std::vector<int32_t> sprites_;
  std::vector<int32_t> objects_;
  int32_t wall_ = -1, half_ = -1, child_ = -1, grandchild_ = -1, few_ = -1, bare_ = -1;
};

std::string CollisionQueryTest::Play(uint32_t seed, bool indexed) {
  Restart(indexed);
  std::mt19937 rng(seed);
  auto pick = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  // Coordinates, now and then on a half, where rounding ties.
  auto coordinate = [&](int32_t lo, int32_t hi) {
    return pick(lo, hi) + (pick(0, 3) == 0 ? 0.5 : pick(0, 99) / 100.0);
  };
  auto shape = [&](CInstance* instance) {
    switch (pick(0, 11)) {
      case 0:
        instance->SetImageXScale(pick(10, 60));  // across many cells
        break;
      case 1:
        instance->SetImageAngle(pick(0, 359));
        break;
      case 2:
        instance->SetImageYScale(-pick(1, 3));
        break;
      case 3:
        instance->SetMaskIndex(sprites_[size_t(pick(0, 3))]);
        break;
      case 4:
        instance->image_index = pick(-2, 5);
        break;
      default:
        break;
    }
  };
  auto add = [&](int32_t object) {
    CInstance* instance = room_.AddInstance(object, coordinate(-50, 450), coordinate(-50, 450));
    shape(instance);
    if (pick(0, 5) == 0) instance->solid = !instance->solid;
    return instance;
  };
  for (int i = 0; i < 160; ++i) add(objects_[size_t(pick(0, int32_t(objects_.size()) - 1))]);
  for (int i = 0; i < 6; ++i) add(few_);

  // A live active instance, or null in an empty room.
  auto some = [&]() -> CInstance* {
    const int32_t n = room_.InstanceCount();
    for (int tries = 0; tries < 8 && n > 0; ++tries) {
      CInstance* instance = room_.GetInstance(pick(0, n - 1));
      if (!instance->deleted) return instance;
    }
    return nullptr;
  };
  // Any designator: all, an object (with its descendants, or one of few
  // instances, or none), an instance id (now and then a gone one), or one
  // that selects nothing.
  auto designator = [&]() -> int32_t {
    switch (pick(0, 9)) {
      case 0:
      case 1:
      case 2:
        return kDesignatorAll;
      case 3:
        return wall_;
      case 4:
        return child_;
      case 5:
        return few_;
      case 6:
        return pick(0, 1) == 0 ? grandchild_ : bare_;
      case 7:
      case 8:
        return pick(100001, 100001 + 200);
      default:
        return pick(-2, -1);
    }
  };

  std::string log;
  found_ = 0;
  auto id_text = [&](const CInstance* instance) -> std::string {
    if (instance == nullptr) return "-4";
    ++found_;
    return std::to_string(instance->id);
  };
  auto note = [&](const char* what, const std::string& answer) {
    log += what;
    log += ' ';
    log += answer;
    log += '\n';
  };
  auto place = [](const CInstance* instance) {
    return Hex(instance->x) + "," + Hex(instance->y) + " " + Hex(instance->hspeed) + "," +
           Hex(instance->vspeed);
  };
  const double directions[] = {0, 45, 90, 180, 270, 315, 30};
  const double distances[] = {0, -1, 3, 40, 10.5, 300, 2500};
  // Each round acts a few times in a row with one instance, so that it is
  // changed right after its own queries and queried right after its changes.
  CInstance* self = nullptr;
  for (int round = 0; round < 6000; ++round) {
    if (self == nullptr || self->deleted || self->deactivated || pick(0, 2) == 0) self = some();
    if (self == nullptr) break;
    // Now and then the answer is looked for near where self just went.
    if (pick(0, 3) == 0) {
      if (CInstance* other = some()) {
        note("nearby", id_text(FindCollisionPoint(other, kDesignatorAll, true, true,
                                                  self->x + pick(0, 8), self->y + pick(0, 8))));
        note("nearby free", std::to_string(PlaceFree(other, self->x + pick(-4, 4), self->y)));
      }
    }
    const int32_t which = designator();
    const bool precise = pick(0, 1) == 1, notme = pick(0, 1) == 1;
    // Mostly near self, where the instances stand close.
    const bool near = pick(0, 2) > 0;
    const double x1 = near ? self->x + coordinate(-24, 24) : coordinate(-60, 460);
    const double y1 = near ? self->y + coordinate(-24, 24) : coordinate(-60, 460);
    const double x2 = x1 + coordinate(-80, pick(0, 9) == 0 ? 900 : 80);
    const double y2 = y1 + coordinate(-80, 80);
    switch (pick(0, 39)) {
      // ---- Changes ----
      case 0:
      case 1:
      case 2:
        self->SetPosition(self->x + coordinate(-30, 30), self->y + coordinate(-30, 30));
        break;
      case 3:
        self->SetPosition(coordinate(-50, 450), coordinate(-50, 450));
        break;
      case 4:
        add(objects_[size_t(pick(0, int32_t(objects_.size()) - 1))]);
        break;
      case 5:
        self->deleted = true;
        break;
      case 6:
        room_.FreeDeleted();
        self = nullptr;  // perhaps freed
        break;
      case 7:
        self->deactivated = true;
        if (pick(0, 2) == 0) {
          ForEachInstance(DeactivatedInstances{room_},
                          [](CInstance* instance) { instance->deactivated = false; });
        }
        room_.ApplyDeactivation();
        break;
      case 8:
        self->solid = !self->solid;
        break;
      case 9:
        self->SetSpriteIndex(pick(0, 5) == 0 ? -1 : sprites_[size_t(pick(0, 3))]);
        break;
      case 10:
        shape(self);
        break;
      case 11:
        self->depth = pick(-5, 5);
        room_.SortInstancesByDepth();
        break;
      case 12:
        ChangeInstance(self, objects_[size_t(pick(0, int32_t(objects_.size()) - 1))], false);
        break;
      case 13:
        // A parent changed: the family lists are rebuilt.
        GetObjectResource(grandchild_)->parent = pick(0, 1) == 0 ? child_ : half_;
        room_.RebuildObjectLists();
        break;
      case 14: {
        // A sprite's box and precise flag changed: the instances keep their
        // boxes and flags until their next update.
        CSprite* sprite = GetSprite(sprites_[size_t(pick(0, 3))]);
        sprite->SetBoundingBox(pick(0, 4), pick(0, 4), pick(4, sprite->width + 6),
                               pick(4, sprite->height + 6));
        sprite->SetPrecise(pick(0, 1) == 1);
        if (pick(0, 1) == 0) self->SetSpriteIndex(self->sprite_index);
        break;
      }
      case 15: {
        // A box read back from a saved game, edges in either order.
        self->bbox_left = pick(0, 600);
        self->bbox_right = self->bbox_left + pick(-20, 40);
        NoteBoundingBoxChange(self);
        break;
      }
      case 16: {
        // A copy of an instance.
        CInstance* copy = room_.AddInstance(self->object_index, self->x, self->y);
        const int32_t id = copy->id;
        copy->Assign(*self);
        copy->id = id;
        break;
      }
      // ---- Queries ----
      case 17:
      case 18:
        note("point", id_text(FindCollisionPoint(self, which, precise, notme, x1, y1)));
        break;
      case 19:
      case 20:
        note("rectangle",
             id_text(FindCollisionRectangle(self, which, precise, notme, x1, y1, x2, y2)));
        break;
      case 21:
        note("ellipse", id_text(FindCollisionEllipse(self, which, precise, notme, x1, y1, x2, y2)));
        break;
      case 22:
        note("line", id_text(FindCollisionLine(self, which, precise, notme, x1, y1, x2, y2)));
        break;
      case 23:
        note("position", id_text(FindInstanceAtPosition(which, x1, y1)));
        break;
      case 24:
        note("position meeting", std::to_string(PositionMeeting(which, x1, y1)));
        break;
      case 25:
      case 26:
      case 27:
        note("at place", id_text(FindInstanceAtPlace(self, which, x1, y1)));
        break;
      case 28:
        note("meeting", std::to_string(PlaceMeeting(self, which, self->x + pick(-20, 20),
                                                    self->y + pick(-20, 20))));
        break;
      case 29:
      case 30:
      case 31:
        note("free", std::to_string(PlaceFree(self, x1, y1)) +
                         std::to_string(PlaceFree(self, self->x + 1, self->y)));
        break;
      case 32:
        note("empty", std::to_string(PlaceEmpty(self, x1, y1)));
        break;
      // ---- Moves ----
      case 33:
      case 34:
      case 35: {
        const double direction = pick(0, 2) == 0 ? coordinate(0, 359) : directions[pick(0, 6)];
        MoveContact(self, pick(0, 1) == 1, direction, distances[pick(0, 6)]);
        note("contact", place(self));
        break;
      }
      case 36: {
        const bool outside =
            MoveOutside(self, pick(0, 1) == 1, directions[pick(0, 6)], distances[pick(0, 4)]);
        note("outside", std::to_string(outside) + " " + place(self));
        break;
      }
      case 37:
      case 38:
        self->SetHSpeed(coordinate(-6, 6));
        self->SetVSpeed(coordinate(-6, 6));
        self->xprevious = self->x - self->hspeed;
        self->yprevious = self->y - self->vspeed;
        MoveBounce(self, pick(0, 1) == 1, pick(0, 1) == 1);
        note("bounce", place(self));
        break;
      default:
        MoveRandom(self, pick(0, 2) * 8, pick(0, 2) * 8);
        note("random", place(self));
        break;
    }
  }
  auto state = [&](CInstance* instance) {
    log += std::to_string(instance->id) + (instance->deleted ? " deleted " : " ") +
           place(instance) + " [" + std::to_string(instance->bbox_left) + " " +
           std::to_string(instance->bbox_top) + " " + std::to_string(instance->bbox_right) + " " +
           std::to_string(instance->bbox_bottom) + "]\n";
  };
  ForEachInstance(RoomInstances{room_}, state);
  ForEachInstance(DeactivatedInstances{room_}, state);
  return log;
}

TEST_F(CollisionQueryTest, RandomQueriesBetweenChangesAnswerAsAScan) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    random_gen::SeedRandom(seed);
    const std::string scanned = Play(seed, false);
    random_gen::SeedRandom(seed);
    const std::string indexed = Play(seed, true);
    // A busy comparison: a hundred and more of the answers name an instance.
    EXPECT_GT(found_, 150);
    EXPECT_EQ(FirstDifference(indexed, scanned), "");
  }
}

// An object added to the table gives the rooms' lists an entry of its own
// (object_add); an index asked after that still finds an instance created
// next.
TEST_F(CollisionQueryTest, AnInstanceMadeAfterAnObjectIsAddedIsFound) {
  Restart(true);
  for (int i = 0; i < 20; ++i) room_.AddInstance(wall_, 1000 + 40 * i, 1000);
  CInstance* self = room_.AddInstance(half_, 0, 0);
  NewObject();
  room_.AddObjectLists();
  ASSERT_TRUE(PlaceFree(self, 200, 200));  // the index is made here
  const CInstance* wall = room_.AddInstance(wall_, 200, 200);
  EXPECT_FALSE(PlaceFree(self, 200, 200));
  EXPECT_EQ(FindInstanceAtPlace(self, kDesignatorAll, 200, 200), wall);
  EXPECT_EQ(FindCollisionPoint(self, wall_, false, true, 205, 205), wall);
}

// Step events that ask every query built-in and change the room as they go:
// each instance asks, then moves, turns, changes its sprite or solid flag,
// makes or destroys instances, deactivates and activates others, or walks to
// a contact; every answer is recorded.
TEST_F(CollisionQueryTest, StepEventsAskingAndChangingAnswerAsAScan) {
  const std::string wall = std::to_string(wall_), child = std::to_string(child_);
  const std::string few = std::to_string(few_), half = std::to_string(half_);
  const std::string disc = std::to_string(sprites_[2]), dot = std::to_string(sprites_[3]);
  const std::string code =
      "var r, a, b; a = random(60) - 30; b = random(60) - 30; r = random(100);"
      "ev_probe('free', id, place_free(x + a, y + b), place_empty(x + b, y));"
      "ev_probe('place', id, instance_place(x + a, y, choose(-3, " +
      wall + ", " + child +
      ")), place_meeting(x, y + b, -3), place_meeting(x + 2, y, other));"
      "ev_probe('point', id, collision_point(x + a, y + b, -3, true, true),"
      " instance_position(x + b, y + a, " +
      child + "), position_meeting(x, y, " + few +
      "),"
      " position_empty(x + 3, y + 3));"
      "ev_probe('shape', id, collision_rectangle(x - a, y - b, x + a + b, y + 40, " +
      wall +
      ", r < 50, true), collision_circle(x, y, abs(a), -3, true, r < 30),"
      " collision_ellipse(x - 20, y, x + b, y + a, " +
      child +
      ", true, false),"
      " collision_line(x, y, x + a * 8, y + b * 8, -3, r < 70, true));"
      "if (r < 4) instance_destroy()"
      " else if (r < 9) instance_create(x + a, y + b, choose(" +
      wall + ", " + half + ", " + few +
      "))"
      " else if (r < 25) { x += a; y += b }"
      " else if (r < 29) solid = !solid"
      " else if (r < 33) image_angle = random(360)"
      " else if (r < 36) sprite_index = choose(" +
      disc + ", " + dot +
      ", -1)"
      " else if (r < 38) image_xscale = 0.5 + random(4)"
      " else if (r < 40) instance_deactivate_object(" +
      few +
      ")"
      " else if (r < 43) instance_activate_all()"
      " else if (r < 46) depth = random(10)"
      " else if (r < 52) { move_contact_solid(random(360), choose(0, 12, 200)); ev_probe('to', x, "
      "y) }"
      " else if (r < 55) { move_contact_all(choose(0, 90, 180, 270), -1); ev_probe('to', x, y) }"
      " else if (r < 58) { hspeed = a / 5; vspeed = b / 5; move_bounce_solid(r < 56);"
      "   ev_probe('bounce', hspeed, vspeed, direction) }"
      " else if (r < 60) { move_outside_all(random(360), 40); ev_probe('out', x, y) }";
  for (const int32_t object : {wall_, half_, child_, few_})
    Event(object, 3, 0)->AddAction(Code(code));
  BuildEventLists();
  size_t named = 0;  // answers that name an instance
  auto play = [&](bool indexed) {
    Restart(indexed);
    named = 0;
    random_gen::SeedRandom(5);
    std::mt19937 rng(5);
    auto at = [&] { return std::uniform_real_distribution<double>(0, 400)(rng); };
    for (int i = 0; i < 120; ++i)
      room_.AddInstance(objects_[size_t(i) % objects_.size()], at(), at());
    for (int i = 0; i < 20; ++i) room_.AddInstance(few_, at(), at());
    for (int step = 0; step < 10; ++step) {
      StepPhase(0);
      room_.FreeDeleted();
      room_.SortInstancesByDepth();
    }
    std::string log;
    for (const auto& call : calls) {
      log += call.tag;
      for (size_t i = 1; i < call.args.size(); ++i) {
        log += ' ' + Hex(call.args[i].real);
        if (i > 1 && call.args[i].real >= 100000) ++named;  // past the asker's id
      }
      log += '\n';
    }
    return log;
  };
  const std::string scanned = play(false);
  const std::string indexed = play(true);
  EXPECT_GT(calls.size(), 3000u);
  EXPECT_GT(named, 1000u) << "of " << calls.size();
  EXPECT_EQ(FirstDifference(indexed, scanned), "");
}

}  // namespace
}  // namespace collision_query

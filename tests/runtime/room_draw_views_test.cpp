// View following, the hand-over of views to the window's mapping, the window
// caption and the sizing of the drawing region to a room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "media/Graphics_D3D.h"
#include "media/Graphics_Window.h"
#include "room_draw_fixture.h"
#include "runtime/Room_Draw.h"
#include "runtime/Run_Global.h"

namespace {

using roomdraw::RecordedRoom;
using ViewFollowing = RecordedRoom;
using RoomCaption = RecordedRoom;
using RegionSizing = RecordedRoom;

// One axis of following: the room, the view and the followed position.
struct FollowCase {
  // Becomes the suffix of the test's name, so it must be unique within the table and hold just
  // letters, digits and underscores.
  const char* name;
  int32_t room_size;
  int32_t view_pos;
  int32_t view_size;
  // Distance from an edge of the view at which the view starts to move; once twice this reaches
  // view_size, the view centres instead.
  int32_t border;
  // Largest change of the view position in one update: -1 sets no limit, 0 holds the view.
  int32_t speed;
  double instance_pos;
  int32_t expected;
};

// Inside the borders the view stays; past one it moves just far enough: 630 + 32 - 640 = 22 to the
// right, 510 - 32 = 478 to the left. The result is held to 0..room_size - view_size, so 1990 - 320
// = 1670 becomes 2000 - 640 = 1360. The speed then limits the step from the old position: 420 is
// centred at 100, but at speed 4 the view gets from 0 to 4.
const FollowCase kFollowCases[] = {
    // 2 x 400 >= 640: the instance is centred whatever the view held.
    {"BorderOfHalfTheViewCentres", 2000, 0, 640, 400, -1, 1000, 680},
    {"StaysWhileInsideTheBorders", 2000, 0, 640, 32, -1, 100, 0},
    {"MovesRightNearTheRightEdge", 2000, 0, 640, 32, -1, 630, 22},
    {"MovesLeftNearTheLeftEdge", 2000, 500, 640, 32, -1, 510, 478},
    {"ClampedAtTheRoomsLeftEdge", 2000, 100, 640, 400, -1, 10, 0},
    {"ClampedAtTheRoomsRightEdge", 2000, 0, 640, 400, -1, 1990, 1360},
    // A view wider than its room ends at room width - view width.
    {"WiderThanTheRoomEndsNegative", 300, 0, 640, 400, -1, 150, -340},
    {"SpeedLimitsAJumpRight", 2000, 0, 640, 400, 4, 420, 4},
    {"SpeedLimitsAJumpLeft", 2000, 100, 640, 400, 4, 320, 96},
    {"SpeedAboveTheJumpIsNoLimit", 2000, 0, 640, 400, 150, 420, 100},
    {"SpeedZeroHoldsTheView", 2000, 50, 640, 400, 0, 1000, 50},
    // The position is rounded, ties to even: 340.5 -> 340.
    {"PositionRoundsTiesToEven", 2000, 0, 640, 400, -1, 340.5, 20},
};

// Each case runs once per axis, so both axes must give the same numbers.
class FollowAxes : public RecordedRoom, public testing::WithParamInterface<FollowCase> {};

}  // namespace

// The room is as tall as the view, so 0 is the one vertical position its bounds allow; the last
// check shows that following on x leaves y alone.
TEST_P(FollowAxes, Horizontally) {
  const FollowCase& c = GetParam();
  room->room_width = c.room_size;
  room->room_height = 480;
  room->view_enabled = true;
  CView& view = room->views[0];
  view.view_visible = true;
  view.view_xview = c.view_pos;
  view.view_wview = c.view_size;
  view.view_hview = 480;
  view.view_hborder = c.border;
  view.view_hspeed = c.speed;
  // The object has no sprite; the expected numbers count from the instance's position itself.
  const int32_t object = AddObject(-1);
  view.view_object = object;
  Place(object, c.instance_pos, 240);
  UpdateViews();
  EXPECT_EQ(view.view_xview, c.expected);
  EXPECT_EQ(view.view_yview, 0);
}

// The same cases with the axes swapped, on view 3: an update that handled just the first view
// would leave view_yview at its start value.
TEST_P(FollowAxes, Vertically) {
  const FollowCase& c = GetParam();
  room->room_width = 640;
  room->room_height = c.room_size;
  room->view_enabled = true;
  CView& view = room->views[3];
  view.view_visible = true;
  view.view_yview = c.view_pos;
  view.view_hview = c.view_size;
  view.view_wview = 640;
  view.view_vborder = c.border;
  view.view_vspeed = c.speed;
  const int32_t object = AddObject(-1);
  view.view_object = object;
  Place(object, 320, c.instance_pos);
  UpdateViews();
  EXPECT_EQ(view.view_yview, c.expected);
  EXPECT_EQ(view.view_xview, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowAxes, testing::ValuesIn(kFollowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The speed limit applies to each UpdateViews call: 4 x 25 = 100 is reached at the 25th, and the
// last five calls must not overshoot. ASSERT stops at the first wrong step, since the later ones
// build on it.
TEST_F(ViewFollowing, ALimitedViewCatchesUpStepByStep) {
  room->room_width = 2000;
  room->view_enabled = true;
  CView& view = room->views[0];
  view.view_visible = true;
  view.view_hborder = 400;
  view.view_hspeed = 4;
  const int32_t object = AddObject(-1);
  view.view_object = object;
  Place(object, 420, 240);  // centred would be 100
  for (int32_t step = 1; step <= 30; ++step) {
    UpdateViews();
    ASSERT_EQ(view.view_xview, std::min(4 * step, 100)) << "step " << step;
  }
}

// view_object takes either an object index or an instance id. A centred view ends at the
// instance's x - 320, so the position tells which instance was picked.
TEST_F(ViewFollowing, WhatAViewFollows) {
  room->room_width = 4000;
  room->view_enabled = true;
  CView& view = room->views[0];
  view.view_visible = true;
  view.view_hborder = 400;  // centres on what it follows
  const int32_t parent = AddObject(-1);
  const int32_t child = AddObject(-1, 0, parent);
  const int32_t other = AddObject(-1);
  // Brings the room's lists up to date with the new objects and the parent link before instances
  // are placed.
  room->RebuildObjectLists();
  CInstance* gone = Place(other, 700, 0);
  CInstance* first = Place(other, 1000, 0);
  CInstance* kid = Place(child, 2000, 0);
  // Marked but still in the list, ahead of first: a search that ignored the flag would give 700 -
  // 320 = 380.
  gone->deleted = true;

  // An object: its first instance that is not destroyed.
  view.view_object = other;
  UpdateViews();
  EXPECT_EQ(view.view_xview, 1000 - 320);

  // A parent object: the instances of its descendants count.
  view.view_object = parent;
  UpdateViews();
  EXPECT_EQ(view.view_xview, 2000 - 320);

  // An instance id, and a destroyed one, which is not followed.
  view.view_object = first->id;
  UpdateViews();
  EXPECT_EQ(view.view_xview, 1000 - 320);
  view.view_object = gone->id;
  // A start value that none of the instances would give, so a view that stayed can be told from
  // one that moved.
  view.view_xview = 5;
  UpdateViews();
  EXPECT_EQ(view.view_xview, 5);

  // No object, an object that does not exist, an unknown id: the view stays.
  for (int32_t designator : {-1, 77, 123456}) {
    view.view_object = designator;
    UpdateViews();
    EXPECT_EQ(view.view_xview, 5) << designator;
  }

  // An invisible view does not follow.
  view.view_object = kid->id;
  // The instance is live and would give 2000 - 320 = 1680, so visibility alone keeps the view at
  // 5.
  view.view_visible = false;
  UpdateViews();
  EXPECT_EQ(view.view_xview, 5);
}

// UpdateViews fills the mapping slot of a visible view and clears that of a hidden one; slots
// beyond the room's views stay as they are.
TEST_F(ViewFollowing, VisibleViewsAreHandedToTheMapping) {
  room->view_enabled = true;
  CView& left = room->views[0];
  left.view_visible = true;
  left.view_wview = left.view_wport = 320;
  CView& right = room->views[5];
  right.view_visible = true;
  right.view_xview = 1000;
  right.view_yview = 50;
  right.view_wview = 160;
  right.view_hview = 120;
  right.view_xport = 320;
  right.view_wport = 320;
  right.view_hport = 240;
  SetViewMapping(2, 0, 0, 10, 10, 0, 0, 10, 10, 0);   // a stale slot of a view now hidden
  SetViewMapping(12, 0, 0, 10, 10, 0, 0, 10, 10, 0);  // beyond the room's views
  UpdateViews();
  // Views 0 and 5 plus slot 12; slot 2 was cleared because view 2 is hidden.
  EXPECT_EQ(VisibleViewCount(), 3);
  // Room (1000, 50) is view 5's corner, shown at port (320, 0); its view is
  // half the port's size.
  EXPECT_EQ(RoomToRegion(5, 1000, 50), (TPoint32{320, 0}));
  // x is 320 + (1080 - 1000) x 320 / 160 = 480, y is (110 - 50) x 240 / 120 = 120.
  EXPECT_EQ(RoomToRegion(5, 1080, 110), (TPoint32{480, 120}));
  EXPECT_EQ(RoomToRegion(0, 100, 100), (TPoint32{100, 100}));

  // Views off: the eight views' slots are cleared, the others are not.
  room->view_enabled = false;
  UpdateViews();
  EXPECT_EQ(VisibleViewCount(), 1);
  // UpdateViews leaves slot 12 alone, so the test frees it itself.
  ClearViewMapping(12);
}

// Twice the border and room width minus view width are both 4294966000, beyond 32 bits, so results
// must be held in range instead of wrapping.
TEST_F(ViewFollowing, ExtremeValuesStayInRange) {
  room->view_enabled = true;
  room->room_width = 2147483000;
  CView& view = room->views[0];
  view.view_visible = true;
  view.view_wview = -2147483000;
  view.view_hborder = 2147483000;
  const int32_t object = AddObject(-1);
  view.view_object = object;
  CInstance* inst = Place(object, 1e300, -1e300);
  UpdateViews();
  EXPECT_EQ(view.view_xview, 2147483647);
  // A NaN position counts as 0: centred, 0 - (-2147483000 div 2).
  inst->x = std::nan("");
  UpdateViews();
  EXPECT_EQ(view.view_xview, 1073741500);
}

// ---- Caption ----

struct CaptionCase {
  const char* name;
  // The score needs show_score and, besides it, either score_set or a value above 0.
  bool show_score, score_set;
  int32_t score;
  bool show_lives;
  int32_t lives;
  bool show_health;
  double health;
  const char* expected;
};

// Parts follow the room's caption in the order score, lives, health, each after a space. Health is
// shown as a whole number, and -0.4 gives 0 without a minus sign.
const CaptionCase kCaptionCases[] = {
    {"ScoreZeroNotSetIsHidden", true, false, 0, false, 3, false, 100, "Level"},
    {"ScoreAboveZeroShows", true, false, 5, false, 3, false, 100, "Level Score: 5"},
    {"ScoreSetShowsEvenAtZero", true, true, 0, false, 3, false, 100, "Level Score: 0"},
    {"NegativeScoreShowsOnceSet", true, true, -12, false, 3, false, 100, "Level Score: -12"},
    {"ScoreOffHides", false, true, 9, false, 3, false, 100, "Level"},
    {"Lives", false, false, 0, true, 3, false, 100, "Level Lives: 3"},
    {"HealthRoundsTiesToEven", false, false, 0, false, 3, true, 48.5, "Level Health: 48"},
    {"HealthRoundsToNearest", false, false, 0, false, 3, true, 33.7, "Level Health: 34"},
    {"AllThree", true, false, 7, true, 2, true, -0.4, "Level Score: 7 Lives: 2 Health: 0"},
};

class CaptionParts : public RecordedRoom, public testing::WithParamInterface<CaptionCase> {};

// The caption is composed from these globals during RefreshScreen, so they are set first. Both the
// caption the window reports and the one that reached the host are checked.
TEST_P(CaptionParts, Compose) {
  const CaptionCase& c = GetParam();
  room->room_caption = "Level";
  ShowScore = c.show_score;
  ShowScoreSet = c.score_set;
  Score = c.score;
  ShowLives = c.show_lives;
  Lives = c.lives;
  ShowHealth = c.show_health;
  Health = c.health;
  RefreshScreen();
  EXPECT_EQ(WindowCaption(), c.expected);
  EXPECT_EQ(host->caption, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptionParts, testing::ValuesIn(kCaptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Label and value are joined with nothing between them: "Pts=" and 10 give "Pts=10".
TEST_F(RoomCaption, OwnCaptionTextsAndOnlyChangesReachTheWindow) {
  room->room_caption = "R";
  ShowScoreSet = true;
  ShowLives = true;
  CaptionScore = "Pts=";
  CaptionLives = "";
  Lives = 4;
  RefreshScreen();
  EXPECT_EQ(host->caption, "R Pts=0 4");
  // The host counts the captions it receives; a refresh with unchanged text must not add one.
  const int32_t before = host->captions;
  RefreshScreen();
  EXPECT_EQ(host->captions, before);
  Score = 10;
  RefreshScreen();
  EXPECT_EQ(host->caption, "R Pts=10 4");
  EXPECT_EQ(ViewCurrent, 0);
}

// ---- Region sizing ----

TEST_F(RegionSizing, ViewsOffTakeTheRoomSizeWithinTheScreen) {
  struct Case {
    int32_t w, h, region_w, region_h;
  };
  // Each axis is cut separately to the 1024 x 768 screen: 2000 x 300 becomes 1024 x 300. The cases
  // share one window, so each starts from the region the previous one left.
  for (const Case& c : {Case{800, 600, 800, 600}, Case{2000, 300, 1024, 300},
                        Case{100, 5000, 100, 768}, Case{640, 480, 640, 480}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    room->room_width = c.w;
    room->room_height = c.h;
    AdaptRegionToRoom();
    EXPECT_EQ(RegionWidth(), c.region_w);
    EXPECT_EQ(RegionHeight(), c.region_h);
    EXPECT_EQ(DrawingWidth(), c.region_w);
    EXPECT_EQ(DrawingHeight(), c.region_h);
    // The window is centred on the screen at the region's size.
    EXPECT_EQ(host->w, c.region_w);
    // A region 800 wide puts the window at x = 112, one as wide as the screen at 0.
    EXPECT_EQ(host->x, (1024 - c.region_w) / 2);
  }
}

// With views on, the room's size does not count: the region reaches to the furthest right and
// bottom port edges of the visible views.
TEST_F(RegionSizing, ViewsOnTakeTheirPortsAtLeastEight) {
  room->view_enabled = true;
  room->room_width = 3000;
  room->room_height = 3000;
  AdaptRegionToRoom();  // no visible view
  EXPECT_EQ(RegionWidth(), 8);
  EXPECT_EQ(RegionHeight(), 8);

  CView& a = room->views[1];
  a.view_visible = true;
  a.view_xport = 0;
  a.view_wport = 300;
  a.view_yport = 10;
  a.view_hport = 200;
  CView& b = room->views[6];
  b.view_visible = true;
  b.view_xport = 300;
  b.view_wport = 200;
  b.view_yport = 0;
  b.view_hport = 100;
  room->views[7].view_xport = 900;  // invisible: left out
  AdaptRegionToRoom();
  // Right edges 0 + 300 and 300 + 200 give 500; bottom edges 10 + 200 and 0 + 100 give 210.
  EXPECT_EQ(RegionWidth(), 500);
  EXPECT_EQ(RegionHeight(), 210);
  EXPECT_EQ(DrawingWidth(), 500);

  b.view_wport = 5000;
  AdaptRegionToRoom();
  // 300 + 5000 = 5300 is cut to the screen's width.
  EXPECT_EQ(RegionWidth(), 1024);
}

// The region already has the room's size. The window is moved before the counter is read, so that
// move is not counted; centring it again would put it at (192, 144) and lose the chosen position.
TEST_F(RegionSizing, AnUnchangedSizeLeavesTheWindowAlone) {
  room->room_width = 640;
  room->room_height = 480;
  SetWindowPosition(5, 7);
  const int32_t placements = host->placements;
  AdaptRegionToRoom();
  EXPECT_EQ(host->placements, placements);
  EXPECT_EQ(host->x, 5);
  EXPECT_EQ(host->y, 7);
}

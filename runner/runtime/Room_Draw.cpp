// Drawing of the current room and its views, and the window caption.
#include "runtime/Room_Draw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/Support_Number.h"
#include "base/Support_Scope.h"
#include "media/Graphics_3D.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Display.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Window.h"
#include "runtime/Background_Class.h"
#include "runtime/Event_Main.h"
#include "runtime/Instance_Class.h"
#include "runtime/Object_Class.h"
#include "runtime/Particle_Main.h"
#include "runtime/Room_Class.h"
#include "runtime/Run_Global.h"
#include "runtime/Sprite_Class.h"

int32_t ViewCurrent = 0;

namespace {

constexpr int32_t kDrawEvent = 8;
constexpr int32_t kDrawEventNumber = 0;
// view_object values above this name an instance id, not an object.
constexpr int32_t kLastObjectDesignator = 99999;
// Particle systems at this depth or below are left out of the merge.
constexpr double kParticleDepthFloor = -1e8;
// The depths 3D mode draws the room's parts at: backgrounds behind everything,
// tiles and instances in front of them (however deep), then foregrounds and
// the cursor.
constexpr double kBackgroundDepth = 12000;
constexpr double kMergedDepthLimit = 11000;
constexpr double kForegroundDepth = -12000;
constexpr double kCursorDepth = -13000;

// Set while a room region is being drawn. Draw events run inside it, and a
// redraw they ask for would draw (and run) them again without end, so nested
// requests are ignored.
bool drawing_region = false;

int32_t ClampToInt32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// The instance a view follows, or null: an instance id above 99999, else the
// first live instance of an object's family.
CInstance* FollowedInstance(const CRoom& room, int32_t designator) {
  if (designator > kLastObjectDesignator) {
    return FindLiveInstance(RoomInstances{room},
                            [&](const CInstance* inst) { return inst->id == designator; });
  }
  if (!ObjectResourceExists(designator)) return nullptr;
  return FirstLiveInstance(ObjectInstances{room, designator});
}

// The new view position along one axis: pos is the followed instance's
// rounded coordinate, view the current position, size the view's extent,
// border the distance the instance keeps from the edges, room the room's
// extent and speed the largest move per step (negative: none).
int32_t FollowAxis(int64_t pos, int64_t view, int64_t size, int64_t border, int64_t room,
                   int64_t speed) {
  int64_t h;
  if (2 * border < size) {
    h = pos - border;
    if (h >= view) h = view + size < pos + border ? pos + border - size : view;
  } else {
    h = pos - size / 2;
  }
  if (h < 0) h = 0;
  if (room < size + h) h = room - size;
  if (speed >= 0 && std::abs(h - view) > speed) h = h < view ? view - speed : view + speed;
  return ClampToInt32(h);
}

void DrawLayers(const CRoom& room, bool foreground, int32_t left, int32_t top, int32_t right,
                int32_t bottom) {
  for (const CBack& layer : room.backgrounds) {
    if (!layer.background_visible || layer.background_foreground != foreground) continue;
    const CBackground* background = GetBackground(layer.background_index);
    if (background == nullptr) continue;
    background->DrawTiled(layer.background_x, layer.background_y, layer.background_xscale,
                          layer.background_yscale, layer.background_htiled, layer.background_vtiled,
                          uint32_t(layer.background_blend), layer.background_alpha, left, top,
                          double(right) - left, double(bottom) - top);
  }
}

void DrawTile(const RTile& tile, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!(tile.x <= right && tile.y <= bottom && tile.x + tile.width * tile.xscale >= left &&
        tile.y + tile.height * tile.yscale >= top))
    return;
  const CBackground* background = GetBackground(tile.background);
  if (background == nullptr) return;
  background->DrawPart(tile.left, tile.top, tile.width, tile.height, tile.x, tile.y, tile.xscale,
                       tile.yscale, uint32_t(tile.blend), tile.alpha);
}

void DrawInstance(CInstance* inst) {
  if (FindObjectEvent(inst->object_index, kDrawEvent, kDrawEventNumber) != nullptr) {
    ExecuteEvent(inst, inst, inst->object_index, kDrawEvent, kDrawEventNumber);
    return;
  }
  const CSprite* sprite = GetSprite(inst->sprite_index);
  if (sprite == nullptr) return;
  const int32_t frame = number::SaturateToInt<int32_t>(std::floor(inst->image_index));
  if (inst->image_xscale == 1 && inst->image_yscale == 1 && inst->image_angle == 0 &&
      inst->image_blend == 0xFFFFFF && inst->image_alpha == 1) {
    sprite->Draw(frame, inst->x, inst->y);
  } else {
    sprite->DrawExt(frame, inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                    inst->image_angle, uint32_t(inst->image_blend), inst->image_alpha);
  }
}

// Tiles, instances and particle systems by descending depth; on equal depth
// particle systems first, then instances, then tiles. Draw events may create,
// destroy or move instances and tiles, so both lists are re-read every turn;
// instances created meanwhile are drawn at the end of the pass. A merge of
// two lists, it keeps its own positions in both rather than walk one.
void DrawMerged(CRoom& room, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  int32_t t = 0;
  int32_t i = 0;
  BeginParticleDrawPass();
  double d = MaxParticleSystemDepth();
  for (;;) {
    while (i < room.InstanceCount() &&
           (room.GetInstance(i)->deleted || !room.GetInstance(i)->visible))
      ++i;
    while (t < room.tiles.Count() && !room.tiles.Tiles()[size_t(t)].visible) ++t;
    const bool instance_left = i < room.InstanceCount();
    const bool tile_left = t < room.tiles.Count();
    if (!instance_left && !tile_left && !(d > kParticleDepthFloor)) break;

    const double instance_depth = instance_left ? room.GetInstance(i)->depth : 0;
    const double tile_depth = tile_left ? room.tiles.Tiles()[size_t(t)].depth : 0;
    if (d > kParticleDepthFloor && (!instance_left || d >= instance_depth) &&
        (!tile_left || d >= tile_depth)) {
      // Systems within reach of two depths are drawn at the first only.
      SetDrawDepth(std::min(d, kMergedDepthLimit));
      DrawParticleSystemsAtDepthOnce(d);
      d = MaxParticleSystemDepthBelow(d);
    } else if (!instance_left || (tile_left && tile_depth > instance_depth)) {
      SetDrawDepth(std::min(tile_depth, kMergedDepthLimit));
      const RTile tile = room.tiles.Tiles()[size_t(t)];
      DrawTile(tile, left, top, right, bottom);
      ++t;
    } else {
      SetDrawDepth(std::min(instance_depth, kMergedDepthLimit));
      DrawInstance(room.GetInstance(i));
      ++i;
    }
  }
}

void AppendNumber(std::string& text, int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

// The caption of the room with the score, lives and health that are shown.
void ComposeCaption(const CRoom& room, std::string& caption) {
  caption = room.room_caption;
  if (ShowScore && (ShowScoreSet || Score > 0)) {
    caption += ' ';
    caption += CaptionScore;
    AppendNumber(caption, Score);
  }
  if (ShowLives) {
    caption += ' ';
    caption += CaptionLives;
    AppendNumber(caption, Lives);
  }
  if (ShowHealth) {
    caption += ' ';
    caption += CaptionHealth;
    AppendNumber(caption, number::RoundToInt64(Health));
  }
}

}  // namespace

void UpdateViews() {
  CRoom* room = CurrentRoom;
  if (room == nullptr) return;
  if (!room->view_enabled) {
    for (int32_t v = 0; v < kRoomViewCount; ++v) ClearViewMapping(v);
    return;
  }
  for (CView& view : room->views) {
    if (!view.view_visible) continue;
    const CInstance* inst = FollowedInstance(*room, view.view_object);
    if (inst == nullptr) continue;
    const int64_t x = number::RoundToInt32(inst->x);
    const int64_t y = number::RoundToInt32(inst->y);
    const int32_t h = FollowAxis(x, view.view_xview, view.view_wview, view.view_hborder,
                                 room->room_width, view.view_hspeed);
    const int32_t v = FollowAxis(y, view.view_yview, view.view_hview, view.view_vborder,
                                 room->room_height, view.view_vspeed);
    view.view_xview = h;
    view.view_yview = v;
  }
  for (int32_t index = 0; index < kRoomViewCount; ++index) {
    const CView& view = room->views[size_t(index)];
    ClearViewMapping(index);
    if (view.view_visible)
      SetViewMapping(index, view.view_xport, view.view_yport, view.view_wport, view.view_hport,
                     view.view_xview, view.view_yview, view.view_wview, view.view_hview,
                     view.view_angle);
  }
}

void DrawRoomRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CRoom* room = CurrentRoom;
  if (room == nullptr || drawing_region) return;
  drawing_region = true;
  const ScopeExit leave([] { drawing_region = false; });
  ClearZBuffer();
  if (room->background_showcolor) ClearToColor(uint32_t(room->background_color));
  SetDrawDepth(kBackgroundDepth);
  DrawLayers(*room, false, left, top, right, bottom);
  DrawMerged(*room, left, top, right, bottom);
  SetDrawDepth(kForegroundDepth);
  DrawLayers(*room, true, left, top, right, bottom);
  SetDrawDepth(kCursorDepth);
  if (const CSprite* cursor = GetSprite(CursorSprite))
    cursor->DrawExt(CursorFrame, RoomMouseX(), RoomMouseY(), 1, 1, 0, 0xFFFFFF, 1);
}

void RefreshScreen() {
  CRoom* room = CurrentRoom;
  if (room == nullptr || drawing_region) return;
  UpdateViews();
  room->SortInstancesByDepth();
  room->tiles.SortTilesByDepth();

  if (room->view_enabled) {
    SetDrawViewport(0, 0, RegionWidth(), RegionHeight());
    ClearToColor(WindowColor());
    for (int32_t index = 0; index < kRoomViewCount; ++index) {
      ViewCurrent = index;
      const CView& view = room->views[size_t(index)];
      if (!view.view_visible) continue;
      SetDrawViewport(view.view_xport, view.view_yport, view.view_wport, view.view_hport);
      SetProjection(view.view_xview, view.view_yview, view.view_wview, view.view_hview,
                    view.view_angle);
      const int64_t x = view.view_xview, y = view.view_yview;
      const int64_t w = view.view_wview, h = view.view_hview;
      if (std::abs(view.view_angle) < 0.01) {
        DrawRoomRegion(ClampToInt32(x), ClampToInt32(y), ClampToInt32(x + w), ClampToInt32(y + h));
      } else {
        // A turned view shows room parts beyond its rectangle's corners.
        DrawRoomRegion(ClampToInt32(x - h / 2), ClampToInt32(y - w / 2),
                       ClampToInt32(x + w + h / 2), ClampToInt32(y + h + w / 2));
      }
    }
    SetDrawViewport(0, 0, RegionWidth(), RegionHeight());
    SetProjection(0, 0, RegionWidth(), RegionHeight(), 0);
  } else {
    ViewCurrent = 0;
    SetDrawViewport(0, 0, room->room_width, room->room_height);
    SetProjection(0, 0, room->room_width, room->room_height, 0);
    DrawRoomRegion(0, 0, room->room_width, room->room_height);
  }

  // Kept between steps so composing the caption allocates nothing once it
  // has grown to size.
  static std::string caption;
  ComposeCaption(*room, caption);
  if (caption != WindowCaption()) SetWindowCaption(caption);
  ViewCurrent = 0;
}

void AdaptRegionToRoom() {
  const CRoom* room = CurrentRoom;
  if (room == nullptr) return;
  int64_t width = room->room_width;
  int64_t height = room->room_height;
  if (room->view_enabled) {
    width = 8;
    height = 8;
    for (const CView& view : room->views) {
      if (!view.view_visible) continue;
      width = std::max<int64_t>(width, int64_t(view.view_xport) + view.view_wport);
      height = std::max<int64_t>(height, int64_t(view.view_yport) + view.view_hport);
    }
  }
  const int32_t w = ClampToInt32(std::min<int64_t>(width, DisplayWidth()));
  const int32_t h = ClampToInt32(std::min<int64_t>(height, DisplayHeight()));
  if (w == RegionWidth() && h == RegionHeight()) return;
  SetRegionSize(w, h, true);
  SetDefaultWindow();
  SetDrawingSize(w, h);
}

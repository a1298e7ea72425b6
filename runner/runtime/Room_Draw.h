// Drawing the current room: view following, depth sorting, and per visible
// view (or the whole room) the background layers, tiles, instances and
// particle systems merged by depth, the foreground layers and the cursor
// sprite; then the window caption.
#pragma once

#include <cstdint>

// The view being drawn (view_current): 0..7, 0 outside drawing.
extern int32_t ViewCurrent;

void RefreshScreen();
void UpdateViews();
void DrawRoomRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Sizes the drawing region to the current room or its visible views.
void AdaptRegionToRoom();

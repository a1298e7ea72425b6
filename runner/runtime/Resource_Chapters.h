// Plugs the sprite, background, path, time-line and object tables into the
// game data loader's chapters.
#pragma once

void RegisterResourceChapters();

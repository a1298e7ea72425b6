// Plugs the sprite, background, path, font, time-line, object and room tables into
// the game data loader's chapters. The sound chapter gets no table yet: it reads
// empty slots only, and a slot that holds a resource fails.
#pragma once

void RegisterResourceChapters();

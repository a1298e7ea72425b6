// Plugs the sprite, background, path, time-line, object and room tables into
// the game data loader's chapters. The sound and font chapters get no table
// yet: they read empty slots only, and a slot that holds a resource fails.
#pragma once

void RegisterResourceChapters();

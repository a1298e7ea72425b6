// Plugs the sound, sprite, background, path, font, time-line, object and room
// tables into the game data loader's chapters.
#pragma once

void RegisterResourceChapters();

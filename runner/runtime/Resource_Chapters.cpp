// The chapter hooks of the resource tables. Kept apart from the tables so
// the loader's kinds and the name registry's kinds never meet in one unit.
#include "runtime/Resource_Chapters.h"

#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Object_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Sprite_Class.h"
#include "runtime/TimeLine_Class.h"

namespace {

void Register(ResourceChapter kind, void (*clear)(), void (*resize)(int32_t),
              bool (*read)(CStream&, int32_t, const std::string&)) {
  ResourceTableHooks hooks;
  hooks.clear = clear;
  hooks.resize = resize;
  hooks.read_record = read;
  RegisterResourceTable(kind, std::move(hooks));
}

}  // namespace

void RegisterResourceChapters() {
  RegisterResourceTable(ResourceChapter::Sound, {});
  RegisterResourceTable(ResourceChapter::Font, {});
  Register(ResourceChapter::Sprite, ClearSprites, ResizeSprites, ReadSprite);
  Register(ResourceChapter::Background, ClearBackgrounds, ResizeBackgrounds, ReadBackground);
  Register(ResourceChapter::Path, ClearPaths, ResizePaths, ReadPath);
  Register(ResourceChapter::TimeLine, ClearTimeLines, ResizeTimeLines, ReadTimeLine);
  Register(ResourceChapter::Object, ClearObjectResources, ResizeObjectResources,
           ReadObjectResource);
  Register(ResourceChapter::Room, ClearRooms, ResizeRooms, ReadRoom);
}

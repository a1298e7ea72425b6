// The sprite and background resource built-ins.
#include "functions/Function_Resource.h"

#include <iterator>
#include <memory>
#include <string>

#include "functions/Function_Resource_Support.h"
#include "base/Graphics_Bitmap32.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Surface.h"
#include "runtime/Background_Class.h"
#include "runtime/Instance_Class.h"
#include "runtime/Sprite_Class.h"
#include "script/Code_Error.h"

namespace function_resource {
namespace {

using resource_args::AboveHalf;
using resource_args::AtLeastHalf;
using resource_args::Color;
using resource_args::Flag;
using resource_args::Int;
using resource_args::SetText;
using resource_args::Text;

// --- Sprites: questions -----------------------------------------------------------

// The sprite argument i names, or null.
CSprite* SpriteArg(const RValue* args, int i = 0) { return GetSprite(Int(args[i])); }

// Asks the sprite table itself instead of going through SpriteArg, so a missing sprite is a plain
// false and not the -1 of the questions further down.
void F_SpriteExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, SpriteExists(Int(args[0])));
}

// Serves two rows, sprite_name and sprite_get_name. No check is made here: what a missing index is
// called is left to SpriteName.
void F_SpriteName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, SpriteName(Int(args[0])));
}

// A question about a sprite: the answer, or -1 for a missing sprite.
template <int32_t (*Answer)(const CSprite&)>
void F_SpriteQuestion(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Answer is a template argument, so F_SpriteQuestion<Width> is an ordinary function whose
  // address fits in a table row. The reader takes a reference and needs no null check of its own,
  // because it runs only after the one below.
  const CSprite* sprite = SpriteArg(args);
  // An offset can itself be -1, since sprite_set_offset stores what it is given. A script that
  // must tell the two apart has to ask sprite_exists first.
  result.SetReal(sprite != nullptr ? Answer(*sprite) : -1);
}

// The readers from here to Precise exist to be template arguments of F_SpriteQuestion, so they
// must keep this exact signature.
int32_t FrameNumber(const CSprite& s) { return s.FrameCount(); }
int32_t Width(const CSprite& s) { return s.width; }
int32_t Height(const CSprite& s) { return s.height; }
// Flags are answered as 1 or 0, which keeps them distinct from the -1 of a missing sprite.
int32_t Transparent(const CSprite& s) { return s.transparent ? 1 : 0; }
int32_t Smooth(const CSprite& s) { return s.smooth ? 1 : 0; }
int32_t Preload(const CSprite& s) { return s.preload ? 1 : 0; }
int32_t XOffset(const CSprite& s) { return s.xoffset; }
int32_t YOffset(const CSprite& s) { return s.yoffset; }
int32_t BoxMode(const CSprite& s) { return s.bbox_mode; }
int32_t BoxLeft(const CSprite& s) { return s.bbox_left; }
int32_t BoxRight(const CSprite& s) { return s.bbox_right; }
int32_t BoxTop(const CSprite& s) { return s.bbox_top; }
int32_t BoxBottom(const CSprite& s) { return s.bbox_bottom; }
int32_t Precise(const CSprite& s) { return s.precise ? 1 : 0; }

// --- Sprites: setters ---------------------------------------------------------------

void F_SpriteSetOffset(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CSprite* sprite = SpriteArg(args);
  if (sprite == nullptr) return;
  // The origin is stored as given: it may be negative or lie outside the picture, as nothing here
  // clamps it.
  sprite->xoffset = Int(args[1]);
  sprite->yoffset = Int(args[2]);
  // Must come after both fields are written, because the boxes are recomputed during this call.
  // Done earlier, the instances would keep boxes built from the old origin.
  SpriteGeometryChanged(Int(args[0]));
}

void F_SpriteSetBboxMode(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CSprite* sprite = SpriteArg(args);
  if (sprite == nullptr) return;
  // The mode number is handed over as read, without a range check here.
  sprite->SetBoundingBoxMode(Int(args[1]));
  SpriteGeometryChanged(Int(args[0]));
}

void F_SpriteSetBbox(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CSprite* sprite = SpriteArg(args);
  if (sprite == nullptr) return;
  sprite->SetBoundingBox(Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]));
  SpriteGeometryChanged(Int(args[0]));
}

void F_SpriteSetPrecise(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CSprite* sprite = SpriteArg(args);
  if (sprite == nullptr) return;
  // This flag is read with AtLeastHalf, while the grabbing built-ins read theirs with AboveHalf.
  // The two helpers are not interchangeable, so keep the one each argument has.
  sprite->SetPrecise(AtLeastHalf(args[1]));
  // Needed although no edge moved: instances take the precise flag from their sprite in the same
  // update as the box.
  SpriteGeometryChanged(Int(args[0]));
}

void F_SpriteSetAlphaFromSprite(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CSprite* sprite = SpriteArg(args);
  const CSprite* other = SpriteArg(args, 1);
  // Either sprite missing makes the call do nothing, without a message. That differs from
  // sprite_merge, which reports which of its two sprites is absent.
  if (sprite != nullptr && other != nullptr) sprite->SetAlphaFromSprite(*other);
}

// --- Sprites: grabbing ----------------------------------------------------------------

// The settings a grab creates a sprite with.
struct GrabbedSprite {
  // GrabSettings fills these fields by position, so their order here and the order of its
  // initialiser must change together.
  bool precise, transparent, smooth, preload;
  int32_t xorigin, yorigin;
};

// Takes a pointer to the first setting, not to the start of the arguments, because the two callers
// have a different number of values in front. It reads six values: four flags, then the origin.
GrabbedSprite GrabSettings(const RValue* flags) {
  return GrabbedSprite{AboveHalf(flags[0]), AboveHalf(flags[1]), AboveHalf(flags[2]),
                       AboveHalf(flags[3]), Int(flags[4]),       Int(flags[5])};
}

// Appends a sprite and loads it from the grabbed picture. A grab that gave
// nothing (no device, no such surface, a rectangle outside the picture)
// leaves the new sprite without frames but with the settings asked for, so
// frames added later are made the same way.
int32_t CreateSpriteFromGrab(const TBitmap* picture, const GrabbedSprite& s, bool has_alpha) {
  // The sprite is made before the picture is looked at, so a failed grab still uses up an index
  // and the script still gets one it can add frames to.
  const int32_t index = NewSprite();
  // Used below without a null check, since NewSprite has just put an entry at this index.
  CSprite* sprite = GetSprite(index);
  // The null test comes first and guards the dereference. A successful load has received the
  // settings as arguments, so it can return at once.
  if (picture != nullptr && sprite->LoadFromBitmap(*picture, s.precise, s.transparent, s.smooth,
                                                   s.preload, s.xorigin, s.yorigin, has_alpha))
    return index;
  // Reached in two ways, with no picture at all or with a load that returned false. The settings
  // are then written field by field, as no load has stored them.
  sprite->precise = s.precise;
  sprite->transparent = s.transparent;
  sprite->smooth = s.smooth;
  sprite->preload = s.preload;
  sprite->xoffset = s.xorigin;
  sprite->yoffset = s.yorigin;
  return index;
}

// Shared by the screen and the surface variant, so both report a missing sprite in the same words.
constexpr const char* kAddToMissingSprite = "Trying to add to non-existing sprite.";

// Appends the grabbed picture to the existing sprite index as a frame; a grab
// that gave nothing adds nothing.
void AddGrabbedFrame(int32_t index, const TBitmap* picture, bool has_alpha) {
  // The caller must have checked that the sprite exists: index is dereferenced below without a
  // test. An empty grab leaves before the sprite or any instance box is touched.
  if (picture == nullptr) return;
  GetSprite(index)->AddFrame(*picture, has_alpha);
  // A frame belongs to what instance boxes are derived from, so the users of this sprite are
  // updated after each frame handed over.
  SpriteGeometryChanged(index);
}

void F_SpriteCreateFromScreen(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The local smart pointer owns the picture. The function called next only borrows it through
  // get(), and the picture is freed on return.
  const auto picture = GrabScreen(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3]));
  // Of the ten arguments, 0 to 3 are the rectangle, 4 to 7 the flags and 8 and 9 the origin, hence
  // args + 4. A screen grab passes false for has_alpha, where a surface grab passes true.
  result.SetReal(CreateSpriteFromGrab(picture.get(), GrabSettings(args + 4), false));
}

void F_SpriteAddFromScreen(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t index = Int(args[0]);
  // Checked before grabbing, because AddGrabbedFrame relies on it and a grab for a missing sprite
  // would be wasted work.
  if (!SpriteExists(index)) {
    ReportRuntimeError(kAddToMissingSprite, false);
    return;
  }
  // The rectangle starts at argument 1 here, since argument 0 is the sprite that receives the
  // frame.
  const auto picture = GrabScreen(Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]));
  AddGrabbedFrame(index, picture.get(), false);
}

void F_SpriteCreateFromSurface(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Argument 0 names the surface, so the rectangle moves to 1 to 4 compared with the screen
  // variant.
  const auto picture =
      GrabSurface(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]));
  // The surface argument pushes the settings one place further: flags at 5 to 8 and origin at 9
  // and 10, eleven arguments in total.
  result.SetReal(CreateSpriteFromGrab(picture.get(), GrabSettings(args + 5), true));
}

void F_SpriteAddFromSurface(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t index = Int(args[0]);
  if (!SpriteExists(index)) {
    ReportRuntimeError(kAddToMissingSprite, false);
    return;
  }
  // Two arguments precede the rectangle: the sprite at 0 and the surface at 1. The rectangle is
  // therefore at 2 to 5.
  const auto picture =
      GrabSurface(Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]), Int(args[5]));
  AddGrabbedFrame(index, picture.get(), true);
}

// --- Sprites: files, copies and deletion --------------------------------------------------

void F_SpriteAdd(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The first two flags are read with AtLeastHalf and the last two with AboveHalf. sprite_replace
  // reads the same settings in the same way, one place further on because of its leading index.
  result.SetReal(AddSprite(Text(args[0]), Int(args[1]), AtLeastHalf(args[2]), AtLeastHalf(args[3]),
                           AboveHalf(args[4]), AboveHalf(args[5]), Int(args[6]), Int(args[7])));
}

void F_SpriteReplace(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  // Tested here so that a missing sprite gets a message. On this path result is left as the caller
  // set it.
  if (!SpriteExists(index)) {
    ReportRuntimeError("Trying to replace non-existing sprite.", false);
    return;
  }
  // A file that cannot be loaded gives false without a message here. The instance boxes need no
  // separate update, as ReplaceSpriteResource does that on success.
  Flag(result, ReplaceSpriteResource(index, Text(args[1]), Int(args[2]), AtLeastHalf(args[3]),
                                     AtLeastHalf(args[4]), AboveHalf(args[5]), AboveHalf(args[6]),
                                     Int(args[7]), Int(args[8])));
}

void F_SpriteDelete(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  // DeleteSprite's own answer serves as the existence test, so the table is asked just once.
  if (!DeleteSprite(index)) {
    ReportRuntimeError("Trying to delete non-existing sprite.", false);
    return;
  }
  // Instances may still hold the deleted index as sprite or mask. Updating them after the deletion
  // makes them drop the box they had from it.
  SpriteGeometryChanged(index);
  Flag(result, true);
}

void F_SpriteDuplicate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  if (!SpriteExists(index)) {
    ReportRuntimeError("Trying to duplicate non-existing sprite.", false);
    return;
  }
  result.SetReal(DuplicateSprite(index));
}

void F_SpriteAssign(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t index = Int(args[0]);
  // The first argument is the sprite that changes and the second the one it is copied from. Any
  // refusal gives the same message, whichever index was at fault.
  if (!AssignSprite(index, Int(args[1]))) {
    ReportRuntimeError("Error assigning a sprite.", false);
    return;
  }
  // Only the receiving sprite has changed, so only its users are updated.
  SpriteGeometryChanged(index);
}

void F_SpriteMerge(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t index = Int(args[0]);
  CSprite* sprite = GetSprite(index);
  if (sprite == nullptr) {
    ReportRuntimeError("Trying to merge to non-existing sprite.", false);
    return;
  }
  // The target was tested first, so when both are missing the message is about merging to, not
  // from.
  const CSprite* other = SpriteArg(args, 1);
  if (other == nullptr) {
    ReportRuntimeError("Trying to merge from non-existing sprite.", false);
    return;
  }
  // Both arguments may name the same sprite. Merge is then handed the very sprite it works on.
  sprite->Merge(*other);
  SpriteGeometryChanged(index);
}

// --- Backgrounds ----------------------------------------------------------------------

CBackground* BackgroundArg(const RValue* args, int i = 0) { return GetBackground(Int(args[i])); }

// Like sprite_exists, this answers false for a missing index and not -1.
void F_BackgroundExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, BackgroundExists(Int(args[0])));
}

// Serves both background_name and background_get_name.
void F_BackgroundName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, BackgroundName(Int(args[0])));
}

// The background twin of F_SpriteQuestion: one instantiation per row, with the null check made
// once here for each reader.
template <int32_t (*Answer)(const CBackground&)>
void F_BackgroundQuestion(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const CBackground* background = BackgroundArg(args);
  result.SetReal(background != nullptr ? Answer(*background) : -1);
}

// The Back prefix keeps these readers apart from the sprite readers of the same properties above,
// which share the namespace.
int32_t BackWidth(const CBackground& b) { return b.width; }
int32_t BackHeight(const CBackground& b) { return b.height; }
int32_t BackTransparent(const CBackground& b) { return b.transparent ? 1 : 0; }
int32_t BackSmooth(const CBackground& b) { return b.smooth ? 1 : 0; }
int32_t BackPreload(const CBackground& b) { return b.preload ? 1 : 0; }

void F_BackgroundSetAlphaFromBackground(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CBackground* background = BackgroundArg(args);
  const CBackground* other = BackgroundArg(args, 1);
  // Needs both backgrounds; with either missing nothing changes and nothing is reported.
  if (background != nullptr && other != nullptr) background->SetAlphaFromBackground(*other);
}

// Appends a background and loads it from the grabbed picture; a grab that
// gave nothing leaves it empty (0 x 0) with the flags asked for.
int32_t CreateBackgroundFromGrab(const TBitmap* picture, const RValue* flags, bool has_alpha) {
  // As with grabbed sprites, the entry is made first, so the script gets a usable index even when
  // the grab fails.
  const int32_t index = NewBackground();
  CBackground* background = GetBackground(index);
  // flags points at the first of three flags, not at the start of the arguments. They are read
  // before the test because the load and the fallback both need them.
  const bool transparent = AboveHalf(flags[0]), smooth = AboveHalf(flags[1]);
  const bool preload = AboveHalf(flags[2]);
  // The test is the reverse of the sprite version: success skips the block, and both outcomes
  // share the return below.
  if (picture == nullptr ||
      !background->LoadFromBitmap(*picture, transparent, smooth, preload, has_alpha)) {
    background->transparent = transparent;
    background->smooth = smooth;
    background->preload = preload;
  }
  return index;
}

void F_BackgroundCreateFromScreen(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const auto picture = GrabScreen(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3]));
  // Seven arguments: the rectangle at 0 to 3, then three flags from 4. Backgrounds take no origin
  // and no precise flag.
  result.SetReal(CreateBackgroundFromGrab(picture.get(), args + 4, false));
}

void F_BackgroundCreateFromSurface(CInstance*, CInstance*, int, const RValue* args,
                                   RValue& result) {
  const auto picture =
      GrabSurface(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4]));
  // One place further than for the screen, as argument 0 is the surface: eight arguments in total.
  result.SetReal(CreateBackgroundFromGrab(picture.get(), args + 5, true));
}

void F_BackgroundCreateColor(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = NewBackground();
  // The new entry is used without a null check, and the index is returned whatever size was asked
  // for.
  GetBackground(index)->MakeSolid(Int(args[0]), Int(args[1]), Color(args[2]), AboveHalf(args[3]));
  result.SetReal(index);
}

void F_BackgroundCreateGradient(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = NewBackground();
  GetBackground(index)->MakeGradient(Int(args[0]), Int(args[1]), Color(args[2]), Color(args[3]),
                                     Int(args[4]), AboveHalf(args[5]));
  result.SetReal(index);
}

void F_BackgroundAdd(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The split differs from sprite_add: two flags are read with AtLeastHalf and only the last with
  // AboveHalf.
  result.SetReal(
      AddBackground(Text(args[0]), AtLeastHalf(args[1]), AtLeastHalf(args[2]), AboveHalf(args[3])));
}

void F_BackgroundReplace(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  if (!BackgroundExists(index)) {
    ReportRuntimeError("Trying to replace non-existing background.", false);
    return;
  }
  // No instance update follows a change of a background, because instance boxes are taken from
  // sprites and masks.
  Flag(result, ReplaceBackground(index, Text(args[1]), AtLeastHalf(args[2]), AtLeastHalf(args[3]),
                                 AboveHalf(args[4])));
}

void F_BackgroundDelete(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (!DeleteBackground(Int(args[0]))) {
    ReportRuntimeError("Trying to delete non-existing background.", false);
    return;
  }
  Flag(result, true);
}

void F_BackgroundDuplicate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  if (!BackgroundExists(index)) {
    ReportRuntimeError("Trying to duplicate non-existing background.", false);
    return;
  }
  result.SetReal(DuplicateBackground(index));
}

void F_BackgroundAssign(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The first argument is the background that changes. A single message covers any refusal.
  if (!AssignBackground(Int(args[0]), Int(args[1])))
    ReportRuntimeError("Error assigning a background.", false);
}

// Append or move rows with care: ids follow position, so a row put in here shifts the later rows
// and the units registered afterwards. The last value is the argument count, and it must cover the
// highest args index the function reads. sprite_add_from_surface, for example, reads up to args[5]
// and so has 6.
constexpr RFunctionRow kRows[] = {
    {"sprite_name", F_SpriteName, 1},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteName, 1},
    {"sprite_get_number", F_SpriteQuestion<FrameNumber>, 1},
    {"sprite_get_width", F_SpriteQuestion<Width>, 1},
    {"sprite_get_height", F_SpriteQuestion<Height>, 1},
    {"sprite_get_transparent", F_SpriteQuestion<Transparent>, 1},
    {"sprite_get_smooth", F_SpriteQuestion<Smooth>, 1},
    {"sprite_get_preload", F_SpriteQuestion<Preload>, 1},
    {"sprite_get_xoffset", F_SpriteQuestion<XOffset>, 1},
    {"sprite_get_yoffset", F_SpriteQuestion<YOffset>, 1},
    {"sprite_get_bbox_mode", F_SpriteQuestion<BoxMode>, 1},
    {"sprite_get_bbox_left", F_SpriteQuestion<BoxLeft>, 1},
    {"sprite_get_bbox_right", F_SpriteQuestion<BoxRight>, 1},
    {"sprite_get_bbox_top", F_SpriteQuestion<BoxTop>, 1},
    {"sprite_get_bbox_bottom", F_SpriteQuestion<BoxBottom>, 1},
    {"sprite_get_precise", F_SpriteQuestion<Precise>, 1},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBboxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBbox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 10},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 5},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 11},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 6},
    {"sprite_add", F_SpriteAdd, 8},
    {"sprite_replace", F_SpriteReplace, 9},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"background_name", F_BackgroundName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_name", F_BackgroundName, 1},
    {"background_get_width", F_BackgroundQuestion<BackWidth>, 1},
    {"background_get_height", F_BackgroundQuestion<BackHeight>, 1},
    {"background_get_transparent", F_BackgroundQuestion<BackTransparent>, 1},
    {"background_get_smooth", F_BackgroundQuestion<BackSmooth>, 1},
    {"background_get_preload", F_BackgroundQuestion<BackPreload>, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 7},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 8},
    {"background_create_color", F_BackgroundCreateColor, 4},
    {"background_create_gradient", F_BackgroundCreateGradient, 6},
    {"background_add", F_BackgroundAdd, 4},
    {"background_replace", F_BackgroundReplace, 5},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
};
// Stops the build when a row is added or lost without the constant in the header being changed. It
// checks the number of rows, not their order or argument counts.
static_assert(std::size(kRows) == kSpriteBackgroundFunctionCount);

}  // namespace
}  // namespace function_resource

// The span points into a static array, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const RFunctionRow> SpriteBackgroundFunctionRows() { return function_resource::kRows; }

bool ReplaceSpriteResource(int32_t index, const std::string& file_name, int32_t frame_count,
                           bool precise, bool transparent, bool smooth, bool preload,
                           int32_t xorigin, int32_t yorigin) {
  // On failure the old sprite is still in place, so existing boxes are still right and the update
  // is skipped.
  if (!ReplaceSprite(index, file_name, frame_count, precise, transparent, smooth, preload, xorigin,
                     yorigin))
    return false;
  // Kept in this wrapper so that the built-in and the action library cannot replace a sprite and
  // forget the instances.
  SpriteGeometryChanged(index);
  return true;
}

void SpriteGeometryChanged(int32_t sprite) {
  // The index is captured by value; the sprite itself is never looked up here, so the call also
  // works for one that has just been deleted.
  resource_args::ForEachPlayedInstance([sprite](CInstance* instance) {
    // A match on either index is enough, since an instance can show one sprite and collide through
    // another. For sprite 7, an instance with sprite 4 and mask 7 is updated, while one with
    // sprite 4 and mask 5 is skipped.
    if (instance->sprite_index == sprite || instance->mask_index == sprite)
      instance->UpdateBoundingBox();
  });
}

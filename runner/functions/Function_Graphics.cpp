// The graphics built-ins.
#include "functions/Function_Graphics.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

#include "base/Graphics_Bitmap32.h"
#include "base/Option_Main.h"
#include "base/Support_Color.h"
#include "base/Support_Number.h"
#include "functions/Function_File.h"
#include "functions/Function_Math.h"
#include "media/Graphics_D3D.h"
#include "media/Graphics_Display.h"
#include "media/Graphics_Draw.h"
#include "media/Graphics_Surface.h"
#include "media/Graphics_Sync.h"
#include "media/Graphics_Text.h"
#include "media/Graphics_Texture.h"
#include "media/Graphics_Window.h"
#include "runtime/Background_Class.h"
#include "runtime/Game_Data.h"
#include "runtime/Instance_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Room_Class.h"
#include "runtime/Room_Draw.h"
#include "runtime/Run_Global.h"
#include "runtime/Sprite_Class.h"
#include "script/Code_Error.h"

namespace function_graphics {
namespace {

// Blend colour that leaves a picture's own colours as they are. The variants that take no colour
// argument pass it with alpha 1, so they can share one drawing method with their _ext versions.
constexpr uint32_t kWhite = 0xFFFFFF;

// Messages for ReportRuntimeError. Each one is reported by the adapter, which then returns
// normally, so the code after a report must itself see to it that the missing thing is not used.
constexpr const char* kEmptyScreenName = "Trying to save screen to empty image file name.";
constexpr const char* kMissingPath = "Trying to drawn non-existing path.";
constexpr const char* kTextureOfMissingSprite = "Trying to get texture from non-existing sprite.";
constexpr const char* kTextureOfMissingBackground =
    "Trying to get texture from non-existing background.";
constexpr const char* kMissingSprite = "Trying to draw non-existing sprite.";
constexpr const char* kMissingBackground = "Trying to draw non-existing background.";
constexpr const char* kMissingTile = "Tile does not exist.";
constexpr const char* kNoBackground = "Background does not exist.";
constexpr const char* kMissingSurface = "Trying to use non-existing surface.";
constexpr const char* kEmptySurfaceName = "Trying to save surface to empty image file name.";

// Ids, kinds, sizes and counts are rounded, ties to even.
inline int32_t Int(const RValue& v) { return number::RoundToInt32(v.real); }
// Colours keep the low 32 bits of the rounded value, as a Windows colour does.
inline uint32_t Color(const RValue& v) { return uint32_t(number::RoundToInt64(v.real)); }
// 0.5 and above is true. 0.49, 0 and every negative number are false, so a script value of -1
// counts as false here, unlike in C++.
inline bool Truth(const RValue& v) { return v.real >= 0.5; }
// The value as the script gave it, with no rounding or range check. Positions, scales, angles and
// alphas go through here, so limits on them are up to the called drawing routine.
inline double Real(const RValue& v) { return v.real; }
// The string part of an argument; a real is an empty text.
inline std::string_view Text(const RValue& v) {
  // The view borrows the characters of the argument and copies nothing, so it may be used only
  // while the argument lives. Code that keeps the text must make its own string.
  return v.IsString() ? v.string.view() : std::string_view();
}
// Script truths are plain reals, so a C++ bool must become exactly 1 or 0 before it can be a
// result.
inline void Flag(RValue& result, bool on) { result.SetReal(on ? 1 : 0); }

// --- Display and window ----------------------------------------------------------

void F_DisplayGetWidth(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(DisplayWidth());
}
void F_DisplayGetHeight(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(DisplayHeight());
}
void F_DisplayGetColordepth(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(DisplayColorDepth());
}
void F_DisplayGetFrequency(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(DisplayFrequency());
}

// A display change answers whether it worked; the device is reset either way, which
// frees every drawing surface.
void DisplayChanged(RValue& result, bool changed) {
  // The mode change has already been tried when this runs, because the callers make it while
  // evaluating the argument for changed. That puts the device reset after the change.
  Flag(result, changed);
  ResetDevice();
}

// Each setter of this group hands its outcome to DisplayChanged, so the device reset can't be
// forgotten. A new setter that changes the display mode should take the same way.
void F_DisplaySetSize(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  DisplayChanged(result, SetDisplaySize(Int(args[0]), Int(args[1])));
}
void F_DisplaySetColordepth(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  DisplayChanged(result, SetDisplayColorDepth(Int(args[0])));
}
void F_DisplaySetFrequency(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  DisplayChanged(result, SetDisplayFrequency(Int(args[0])));
}
void F_DisplaySetAll(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  DisplayChanged(result, SetDisplayMode(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3])));
}
// Only asks whether the mode would work. It does not go through DisplayChanged, so this built-in
// resets no device and a script can test several modes without losing its surfaces.
void F_DisplayTestAll(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, TestDisplayMode(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3])));
}
void F_DisplayReset(CInstance*, CInstance*, int, const RValue*, RValue&) {
  // The display goes back first and the device is reset second, the same order as in
  // DisplayChanged. No result is set, so the script's result stays as the caller prepared it.
  ResetDisplay();
  ResetDevice();
}
void F_DisplayMouseGetX(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(DisplayMouseX());
}
void F_DisplayMouseGetY(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(DisplayMouseY());
}
void F_DisplayMouseSet(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetDisplayMouse(Int(args[0]), Int(args[1]));
}

// The window's flags: a setter taking a truth and a getter answering 1 or 0.
template <void (*Set)(bool)>
void SetFlag(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The wrapped function is a template argument, so every instance is an ordinary function with
  // the built-in signature and can stand in kRows without an adapter of its own.
  Set(Truth(args[0]));
}
// The reading half of the pair with SetFlag. Get must take no arguments and return bool; a getter
// of a number belongs in GetNumber, which does not reduce its value to 1 or 0.
template <bool (*Get)()>
void GetFlag(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  Flag(result, Get());
}
// Getters of integers and reals.
template <auto Get>
void GetNumber(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  // The auto parameter lets one template take getters with different return types. The cast to
  // double turns them all into the one number type of scripts, and 32-bit integers pass through it
  // exactly.
  result.SetReal(double(Get()));
}
// Routines with no arguments and no result.
template <void (*Do)()>
void Perform(CInstance*, CInstance*, int, const RValue*, RValue&) {
  // The result is left untouched, so what the script sees after such a call is what the caller put
  // there beforehand.
  Do();
}

void F_WindowSetCaption(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // A real gives an empty caption and not its digits, because Text has no characters for reals.
  // Routines that should show numbers go through ValueText instead.
  SetWindowCaption(std::string(Text(args[0])));
}
void F_WindowGetCaption(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetString(RString(WindowCaption()));
}
void F_WindowSetCursor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Goes through SetGameCursor, defined at the end of this unit, and not straight to
  // SetWindowCursor, so that GameSettings.ShowCursor stays in step with the cursor.
  SetGameCursor(Int(args[0]));
}
void F_WindowSetColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetWindowColor(Color(args[0]));
}
void F_WindowSetPosition(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetWindowPosition(Int(args[0]), Int(args[1]));
}
void F_WindowSetSize(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetWindowSize(Int(args[0]), Int(args[1]));
}
void F_WindowSetRectangle(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetWindowRectangle(Int(args[0]), Int(args[1]), Int(args[2]), Int(args[3]));
}
void F_WindowSetRegionSize(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The sizes are whole pixels and are rounded, while the last argument is a truth. The scale
  // built-in below keeps its first argument as a real, since a scale such as 1.5 must not be
  // rounded.
  SetRegionSize(Int(args[0]), Int(args[1]), Truth(args[2]));
}
void F_WindowSetRegionScale(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetRegionScale(Real(args[0]), Truth(args[1]));
}
void F_WindowMouseSet(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetWindowMouse(Int(args[0]), Int(args[1]));
}
void F_WindowViewMouseGetX(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(ViewMouseX(Int(args[0])));
}
void F_WindowViewMouseGetY(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(ViewMouseY(Int(args[0])));
}
void F_WindowViewMouseSet(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The view number is rounded, but the position keeps its fraction. The window version above
  // rounds its position, since it is counted in whole pixels.
  SetViewMouse(Int(args[0]), Real(args[1]), Real(args[2]));
}
void F_WindowViewsMouseSet(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetRoomMouse(Real(args[0]), Real(args[1]));
}

// --- Screen ---------------------------------------------------------------------

void SetAutomaticDraw(bool on) { AutomaticDraw = on; }

// Redraws through the shared RedrawScreen, which also finishes the current frame and opens a new
// one. A script may therefore call it in the middle of its own loop and go on drawing.
void F_ScreenRedraw(CInstance*, CInstance*, int, const RValue*, RValue&) {
  // The transition kind stays set: the next step's frame plays it again.
  RedrawScreen(TransitionKind);
}
// Only presents what has been drawn. It runs none of the three steps of RedrawScreen, so nothing
// in the room is drawn again. It is a plain void function so that Perform can wrap it.
void ScreenRefresh() { PresentFrame(); }

// Whether a picture may be written under the name; reports why not.
bool MayWritePicture(std::string_view name, const char* empty_message) {
  // The empty name is tested first, so it gets the caller's own message and never reaches the
  // write check below.
  if (name.empty()) {
    ReportRuntimeError(empty_message, false);
    return false;
  }
  // RefuseSecureWrite answers true when the write is refused, hence the negation. This function
  // adds no message of its own in that case.
  return !RefuseSecureWrite(name);
}

// Writes a grabbed picture; failures while writing are not reported.
void WritePicture(std::string_view name, const std::unique_ptr<TBitmap>& bitmap) {
  // A null bitmap means the grab gave no picture. Then no file is written and the call ends
  // quietly. The bitmap stays owned by the caller, where it is usually a temporary that is freed
  // right after the call.
  if (bitmap) SaveBitmapFile(*bitmap, name);
}

void F_ScreenSave(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The name check, the grab and the writing are in SaveScreenPicture, which is outside the inner
  // namespace so that other units can take the same picture under the same rules.
  SaveScreenPicture(Text(args[0]));
}
void F_ScreenSavePart(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const std::string_view name = Text(args[0]);
  // The grab is part of the guarded statement, so an empty or refused name costs no reading of the
  // screen. The name comes first in the argument list and the four numbers of the area follow it.
  if (MayWritePicture(name, kEmptyScreenName))
    WritePicture(name, GrabScreen(Int(args[1]), Int(args[2]), Int(args[3]), Int(args[4])));
}
void F_DrawGetpixel(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The position is given in room coordinates and turned into a region pixel through the current
  // view. The same arguments can therefore read another pixel while another view is being drawn.
  const TPoint32 p = RoomToRegion(ViewCurrent, Real(args[0]), Real(args[1]));
  result.SetReal(ScreenPixel(p.x, p.y));
}

// --- Colours ----------------------------------------------------------------------

void F_DrawSetColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetDrawColor(Color(args[0]));
}
void F_DrawSetAlpha(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The alpha is passed on as it is. This adapter does not hold it between 0 and 1.
  SetDrawAlpha(Real(args[0]));
}
// Red is the lowest byte, then green, then blue. make_color(255, 128, 0) gives 255 + 128 * 256 + 0
// = 33023. A part above 255 spills into the next one: make_color(256, 0, 0) gives 256, the same as
// a green of 1. Serves both make_color and make_color_rgb.
void F_MakeColor(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Rounded parts summed in 64 bits, never clamped (a product that would leave
  // 64 bits saturates).
  const __int128 sum = __int128(number::RoundToInt64(args[0].real)) +
                       __int128(number::RoundToInt64(args[1].real)) * 256 +
                       __int128(number::RoundToInt64(args[2].real)) * 65536;
  // The limits are applied before narrowing, because a plain cast from 128 to 64 bits would keep
  // only the low bits. With a blue of 1e18 the product is about 6.5e22, so the sum becomes
  // INT64_MAX and not an unrelated number.
  const __int128 lo = INT64_MIN, hi = INT64_MAX;
  result.SetReal(double(int64_t(sum < lo ? lo : sum > hi ? hi : sum)));
}
void F_MakeColorHsv(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Each cast to uint8_t keeps the low 8 bits, so parts wrap and are not clamped: a hue of 300
  // becomes 44, 256 becomes 0 and -1 becomes 255. This differs from F_MakeColor, where large parts
  // carry over.
  const THSV hsv = PackHSV(uint8_t(number::RoundToInt64(args[0].real)),
                           uint8_t(number::RoundToInt64(args[1].real)),
                           uint8_t(number::RoundToInt64(args[2].real)));
  result.SetReal(HSVToColor(hsv.Packed()));
}
// The channels keep the colour's sign: the remainder of a negative colour is negative.
void F_ColorGetRed(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The remainder picks the lowest byte: 33023 % 256 is 255. For -1 it is -1, because C++ gives
  // the remainder the sign of the dividend.
  result.SetReal(double(number::RoundToInt64(args[0].real) % 256));
}
void F_ColorGetGreen(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The division drops the red byte and the remainder drops everything above green: 33023 / 256 is
  // 128, and 128 % 256 stays 128. Division cuts towards zero, so -300 gives -1 and not -2.
  result.SetReal(double(number::RoundToInt64(args[0].real) / 256 % 256));
}
void F_ColorGetBlue(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The remainder is needed here too, since the value may have more than 24 bits: 16777216 / 65536
  // is 256, and 256 % 256 is 0. Without it, anything above the blue byte would show up in the
  // result.
  result.SetReal(double(number::RoundToInt64(args[0].real) / 65536 % 256));
}
void F_ColorGetHue(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // This getter and the next two go through Color, so they work on the low 32 bits without a sign.
  // The red, green and blue getters above work on the signed 64-bit value, so negative colours are
  // treated differently by the two groups.
  result.SetReal(ColorToHSV(Color(args[0])).hue);
}
void F_ColorGetSaturation(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(ColorToHSV(Color(args[0])).saturation);
}
void F_ColorGetValue(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(ColorToHSV(Color(args[0])).value);
}
void F_MergeColor(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Both colours are cut to 32 bits first, while the amount stays a real and is not limited here.
  // F_DrawHealthbar uses the same blend with 0.5 for the colour halfway.
  result.SetReal(BlendColors(Color(args[0]), Color(args[1]), Real(args[2])));
}
void F_DrawSetBlendMode(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetBlendMode(Int(args[0]));
}
void F_DrawSetBlendModeExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetBlendModeExt(Int(args[0]), Int(args[1]));
}
void F_DrawClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ClearToColor(Color(args[0]));
}
void F_DrawClearAlpha(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ClearToColorAlpha(Color(args[0]), Real(args[1]));
}

// --- Shapes -------------------------------------------------------------------------

#define XY2 Real(args[0]), Real(args[1]), Real(args[2]), Real(args[3])

void F_DrawPoint(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawPoint(Real(args[0]), Real(args[1]));
}
// XY2 stands for the first four arguments as reals. It relies on the parameter being called args
// and is undefined again after the shapes, so it can't leak into the code below.
void F_DrawLine(CInstance*, CInstance*, int, const RValue* args, RValue&) { DrawLine(XY2); }
void F_DrawRectangle(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawRectangle(XY2, Truth(args[4]));
}
void F_DrawRoundrect(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawRoundRect(XY2, Truth(args[4]));
}
void F_DrawTriangle(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // XY2 holds the first two corners and arguments 4 and 5 the third. The truth comes after all
  // coordinates, here as in the other shapes that have one.
  DrawTriangle(XY2, Real(args[4]), Real(args[5]), Truth(args[6]));
}
void F_DrawCircle(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawCircle(Real(args[0]), Real(args[1]), Real(args[2]), Truth(args[3]));
}
void F_DrawEllipse(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawEllipse(XY2, Truth(args[4]));
}
void F_DrawArrow(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawArrow(XY2, Real(args[4]));
}
void F_DrawButton(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawButton(XY2, Truth(args[4]));
}
void F_DrawHealthbar(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The script gives only the two end colours. The middle one that DrawHealthbar also wants is
  // their even blend, which is why both are kept in locals: each is used twice.
  const uint32_t min_color = Color(args[6]), max_color = Color(args[7]);
  DrawHealthbar(XY2, Real(args[4]), Color(args[5]), min_color,
                BlendColors(min_color, max_color, 0.5), max_color, Int(args[8]), Truth(args[9]),
                Truth(args[10]));
}
void F_DrawPath(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The pointer is null when no path has the number. That is reported and nothing is drawn, since
  // the call to Draw below needs a real object.
  const CPath* path = GetPathResource(Int(args[0]));
  if (path == nullptr) {
    ReportRuntimeError(kMissingPath, false);
    return;
  }
  // Draw wants the truth first and the position after it, while the script gives the position in
  // arguments 1 and 2 and the truth in 3. Keep the indices crossed like this when changing either
  // side.
  path->Draw(Truth(args[3]), Real(args[1]), Real(args[2]));
}
void F_DrawPointColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawPointColor(Real(args[0]), Real(args[1]), Color(args[2]));
}
void F_DrawLineColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawLineColor(XY2, Color(args[4]), Color(args[5]));
}
void F_DrawRectangleColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The four corner colours are passed in the order the script gives them. Any meaning of that
  // order is settled in DrawRectangleColor, so don't rearrange them here.
  DrawRectangleColor(XY2, Color(args[4]), Color(args[5]), Color(args[6]), Color(args[7]),
                     Truth(args[8]));
}
void F_DrawRoundrectColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawRoundRectColor(XY2, Color(args[4]), Color(args[5]), Truth(args[6]));
}
void F_DrawTriangleColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawTriangleColor(XY2, Real(args[4]), Real(args[5]), Color(args[6]), Color(args[7]),
                    Color(args[8]), Truth(args[9]));
}
void F_DrawCircleColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawCircleColor(Real(args[0]), Real(args[1]), Real(args[2]), Color(args[3]), Color(args[4]),
                  Truth(args[5]));
}
void F_DrawEllipseColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawEllipseColor(XY2, Color(args[4]), Color(args[5]), Truth(args[6]));
}
void F_DrawSetCirclePrecision(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetCirclePrecision(Int(args[0]));
}

#undef XY2

// --- Primitives and textures ----------------------------------------------------------

void F_DrawPrimitiveBegin(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // -1 in the place of the texture number starts a primitive without a texture. The next built-in
  // takes the number from the script.
  BeginPrimitive(Int(args[0]), -1);
}
void F_DrawPrimitiveBeginTexture(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  BeginPrimitive(Int(args[0]), Int(args[1]));
}
void F_DrawVertex(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The vertex calls name no primitive. They add to the one started by the last BeginPrimitive, so
  // a script has to call begin, then the vertices, then draw_primitive_end, which is EndPrimitive
  // wrapped in Perform.
  AddVertex(Real(args[0]), Real(args[1]));
}
void F_DrawVertexColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  AddVertexColor(Real(args[0]), Real(args[1]), Color(args[2]), Real(args[3]));
}
void F_DrawVertexTexture(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  AddVertexTexture(Real(args[0]), Real(args[1]), Real(args[2]), Real(args[3]));
}
void F_DrawVertexTextureColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Arguments 2 and 3 are the place in the texture, so colour and alpha move back to 4 and 5. In
  // the version without a texture they are at 2 and 3.
  AddVertexTextureColor(Real(args[0]), Real(args[1]), Real(args[2]), Real(args[3]), Color(args[4]),
                        Real(args[5]));
}

// A frame argument: rounded; below 0 the calling instance's image, rounded down.
int32_t FrameOf(const CInstance* self, const RValue& frame) {
  // The argument is rounded before its sign is tested, so -0.4 becomes 0 and means frame 0, while
  // -0.6 becomes -1 and means the instance's own image.
  const int32_t f = Int(frame);
  if (f >= 0) return f;
  // An image_index of 2.7 gives frame 2 here, but the same 2.7 passed as the argument would be
  // rounded to 3. Saturating keeps a huge image_index within 32 bits. Without a calling instance
  // the frame is 0. A negative image_index stays negative, and no upper limit is applied; the
  // sprite gets the number as it is.
  return self != nullptr ? number::SaturateToInt<int32_t>(std::floor(self->image_index)) : 0;
}

void F_SpriteGetTexture(CInstance* self, CInstance*, int, const RValue* args, RValue& result) {
  // A missing sprite is reported and the result is left unset. FrameOf is reached only afterwards,
  // so the special meaning of a negative frame applies to sprites that exist.
  const CSprite* sprite = GetSprite(Int(args[0]));
  if (sprite == nullptr) {
    ReportRuntimeError(kTextureOfMissingSprite, false);
    return;
  }
  result.SetReal(sprite->FrameTexture(FrameOf(self, args[1])));
}
void F_BackgroundGetTexture(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const CBackground* background = GetBackground(Int(args[0]));
  if (background == nullptr) {
    ReportRuntimeError(kTextureOfMissingBackground, false);
    return;
  }
  // A background has no frames, so this needs neither the calling instance nor FrameOf, unlike the
  // sprite version.
  result.SetReal(background->Texture());
}
void F_TextureExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, TextureExists(Int(args[0])));
}
void F_TextureGetWidth(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(TextureWidthFraction(Int(args[0])));
}
void F_TextureGetHeight(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(TextureHeightFraction(Int(args[0])));
}
void F_TexturePreload(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  PreloadTexture(Int(args[0]));
}
void F_TextureSetPriority(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetTexturePriority(Int(args[0]), Int(args[1]));
}

// --- Text -------------------------------------------------------------------------------

void F_DrawSetFont(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetDrawFont(Int(args[0]));
}
void F_DrawSetHalign(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetTextHAlign(Int(args[0]));
}
void F_DrawSetValign(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  SetTextVAlign(Int(args[0]));
}
void F_StringWidth(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // -1 takes the place of the width that only the _ext version has as an argument, so the text is
  // measured without a width to wrap at. F_DrawText passes the same value, so both treat line
  // breaks alike.
  result.SetReal(TextBlockWidth(Text(args[0]), -1));
}
void F_StringHeight(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The first -1 stands for the line separation and the second for the wrapping width, in the
  // order in which string_height_ext takes them.
  result.SetReal(TextBlockHeight(Text(args[0]), -1, -1));
}
void F_StringWidthExt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Argument 1, the line separation, is not read, since the distance between lines has no bearing
  // on the width. The row still asks for 3 arguments, so a script can give both _ext measures the
  // same list.
  result.SetReal(TextBlockWidth(Text(args[0]), Int(args[2])));
}
void F_StringHeightExt(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  result.SetReal(TextBlockHeight(Text(args[0]), Int(args[1]), Int(args[2])));
}

// The text to draw, built only for reals (strings are drawn as they are).
class ValueText {
 public:
  // Meant to be made as a temporary inside the drawing call, where it lives until that call has
  // returned. view_ may point into built_ of the same object, so an instance must not be copied or
  // moved and then read.
  explicit ValueText(const RValue& value) {
    if (value.IsString()) {
      // Strings take this way without a copy, which matters for long texts drawn every step. The
      // view then depends on the argument, which outlives the built-in's call.
      view_ = value.string.view();
    } else {
      built_ = DrawValueText(value);
      // The view is taken only after built_ has its final content. Assigning to built_ later could
      // move or change the characters under the view.
      view_ = built_;
    }
  }
  std::string_view view() const { return view_; }

 private:
  // Stays empty when the argument is a string, and otherwise owns the characters that view_ shows.
  std::string built_;
  std::string_view view_;
};

void F_DrawText(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Scripts give x and y before the text, while DrawTextBlock takes the text first, then
  // separation and width, then the position. The two -1 values mean the default separation and no
  // wrapping.
  DrawTextBlock(ValueText(args[2]).view(), -1, -1, Real(args[0]), Real(args[1]));
}
void F_DrawTextExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawTextBlock(ValueText(args[2]).view(), Int(args[3]), Int(args[4]), Real(args[0]),
                Real(args[1]));
}
void F_DrawTextTransformed(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Arguments 3 to 5 are the two scales and the angle. In the _ext version below separation and
  // width come in between, so the same three are found at 5 to 7.
  DrawTextBlockTransformed(ValueText(args[2]).view(), -1, -1, Real(args[0]), Real(args[1]),
                           Real(args[3]), Real(args[4]), Real(args[5]));
}
void F_DrawTextExtTransformed(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawTextBlockTransformed(ValueText(args[2]).view(), Int(args[3]), Int(args[4]), Real(args[0]),
                           Real(args[1]), Real(args[5]), Real(args[6]), Real(args[7]));
}
void F_DrawTextColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // One colour for each corner in arguments 3 to 6, then one alpha for the whole text. With
  // separation and width given, all of them move up by two.
  DrawTextBlockColor(ValueText(args[2]).view(), -1, -1, Real(args[0]), Real(args[1]),
                     Color(args[3]), Color(args[4]), Color(args[5]), Color(args[6]), Real(args[7]));
}
void F_DrawTextTransformedColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawTextBlockTransformedColor(ValueText(args[2]).view(), -1, -1, Real(args[0]), Real(args[1]),
                                Real(args[3]), Real(args[4]), Real(args[5]), Color(args[6]),
                                Color(args[7]), Color(args[8]), Color(args[9]), Real(args[10]));
}
void F_DrawTextExtColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  DrawTextBlockColor(ValueText(args[2]).view(), Int(args[3]), Int(args[4]), Real(args[0]),
                     Real(args[1]), Color(args[5]), Color(args[6]), Color(args[7]), Color(args[8]),
                     Real(args[9]));
}
void F_DrawTextExtTransformedColor(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The longest text list: position, text, separation and width, two scales and angle, four
  // colours and alpha, 13 in all. The simpler versions are this list with parts left out, so the
  // indices of the rest shift down.
  DrawTextBlockTransformedColor(ValueText(args[2]).view(), Int(args[3]), Int(args[4]),
                                Real(args[0]), Real(args[1]), Real(args[5]), Real(args[6]),
                                Real(args[7]), Color(args[8]), Color(args[9]), Color(args[10]),
                                Color(args[11]), Real(args[12]));
}

// --- Sprites and backgrounds ---------------------------------------------------------------

// The sprite argument 0 names, or null after reporting that it does not exist.
const CSprite* SpriteArgument(const RValue* args) {
  const CSprite* sprite = GetSprite(Int(args[0]));
  if (sprite == nullptr) ReportRuntimeError(kMissingSprite, false);
  return sprite;
}
// Same contract as SpriteArgument: a null answer has already been reported, so callers just skip
// the drawing and add no message of their own.
const CBackground* BackgroundArgument(const RValue* args) {
  const CBackground* background = GetBackground(Int(args[0]));
  if (background == nullptr) ReportRuntimeError(kMissingBackground, false);
  return background;
}
// Tiled drawing covers the current room.
double RoomWidth() { return CurrentRoom != nullptr ? CurrentRoom->room_width : 0; }
// Gives 0 without a current room, as the width does, so tiled drawing then gets an area of no size
// instead of reading through a null pointer.
double RoomHeight() { return CurrentRoom != nullptr ? CurrentRoom->room_height : 0; }

void F_DrawSprite(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The frame is worked out only once the sprite is known to exist. The other sprite built-ins
  // follow the same pattern: look up, then draw with FrameOf for argument 1.
  if (const CSprite* s = SpriteArgument(args))
    s->Draw(FrameOf(self, args[1]), Real(args[2]), Real(args[3]));
}
void F_DrawSpriteExt(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (const CSprite* s = SpriteArgument(args))
    s->DrawExt(FrameOf(self, args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
               Real(args[6]), Color(args[7]), Real(args[8]));
}
void F_DrawSpriteStretched(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The plain version is the _ext one with white and alpha 1. The colour and alpha set with
  // draw_set_color and draw_set_alpha are not passed here.
  if (const CSprite* s = SpriteArgument(args))
    s->DrawStretched(FrameOf(self, args[1]), Real(args[2]), Real(args[3]), Real(args[4]),
                     Real(args[5]), kWhite, 1);
}
void F_DrawSpriteStretchedExt(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (const CSprite* s = SpriteArgument(args))
    s->DrawStretched(FrameOf(self, args[1]), Real(args[2]), Real(args[3]), Real(args[4]),
                     Real(args[5]), Color(args[6]), Real(args[7]));
}
void F_DrawSpritePart(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // Arguments 2 to 5 are the part of the picture and 6 and 7 the place to draw it. The scales of 1
  // keep its size; the _ext version takes them from arguments 8 and 9.
  if (const CSprite* s = SpriteArgument(args))
    s->DrawPart(FrameOf(self, args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
                Real(args[6]), Real(args[7]), 1, 1, kWhite, 1);
}
void F_DrawSpritePartExt(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (const CSprite* s = SpriteArgument(args))
    s->DrawPart(FrameOf(self, args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
                Real(args[6]), Real(args[7]), Real(args[8]), Real(args[9]), Color(args[10]),
                Real(args[11]));
}
void F_DrawSpriteGeneral(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // Everything at once: part, position, two scales, angle, four corner colours and alpha. It reads
  // up to args[15], so its row must ask for 16 arguments.
  if (const CSprite* s = SpriteArgument(args))
    s->DrawGeneral(FrameOf(self, args[1]), Real(args[2]), Real(args[3]), Real(args[4]),
                   Real(args[5]), Real(args[6]), Real(args[7]), Real(args[8]), Real(args[9]),
                   Real(args[10]), Color(args[11]), Color(args[12]), Color(args[13]),
                   Color(args[14]), Real(args[15]));
}
void F_DrawSpriteTiled(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  // The two truths ask for tiling in both directions, and the area is the whole room from 0, 0,
  // not the current view. Arguments 2 and 3 only set where the pattern starts.
  if (const CSprite* s = SpriteArgument(args))
    s->DrawTiled(FrameOf(self, args[1]), Real(args[2]), Real(args[3]), 1, 1, true, true, kWhite, 1,
                 0, 0, RoomWidth(), RoomHeight());
}
void F_DrawSpriteTiledExt(CInstance* self, CInstance*, int, const RValue* args, RValue&) {
  if (const CSprite* s = SpriteArgument(args))
    s->DrawTiled(FrameOf(self, args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
                 true, true, Color(args[6]), Real(args[7]), 0, 0, RoomWidth(), RoomHeight());
}

void F_DrawBackground(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Backgrounds have no frame argument, so every later argument sits one place lower than in the
  // sprite version: the position is in 1 and 2 and not in 2 and 3. The same holds for all
  // background built-ins below.
  if (const CBackground* b = BackgroundArgument(args)) b->Draw(Real(args[1]), Real(args[2]));
}
void F_DrawBackgroundExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (const CBackground* b = BackgroundArgument(args))
    b->DrawExt(Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
               Color(args[6]), Real(args[7]));
}
void F_DrawBackgroundStretched(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (const CBackground* b = BackgroundArgument(args))
    b->DrawStretched(Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), kWhite, 1);
}
void F_DrawBackgroundStretchedExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (const CBackground* b = BackgroundArgument(args))
    b->DrawStretched(Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Color(args[5]),
                     Real(args[6]));
}
void F_DrawBackgroundPart(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (const CBackground* b = BackgroundArgument(args))
    b->DrawPart(Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
                Real(args[6]), 1, 1, kWhite, 1);
}
void F_DrawBackgroundPartExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (const CBackground* b = BackgroundArgument(args))
    b->DrawPart(Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
                Real(args[6]), Real(args[7]), Real(args[8]), Color(args[9]), Real(args[10]));
}
void F_DrawBackgroundGeneral(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (const CBackground* b = BackgroundArgument(args))
    b->DrawGeneral(Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
                   Real(args[6]), Real(args[7]), Real(args[8]), Real(args[9]), Color(args[10]),
                   Color(args[11]), Color(args[12]), Color(args[13]), Real(args[14]));
}
void F_DrawBackgroundTiled(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The same room-sized area and the same defaults as in F_DrawSpriteTiled, so a background and a
  // sprite tiled from one position cover the same part of the room.
  if (const CBackground* b = BackgroundArgument(args))
    b->DrawTiled(Real(args[1]), Real(args[2]), 1, 1, true, true, kWhite, 1, 0, 0, RoomWidth(),
                 RoomHeight());
}
void F_DrawBackgroundTiledExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (const CBackground* b = BackgroundArgument(args))
    b->DrawTiled(Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), true, true,
                 Color(args[5]), Real(args[6]), 0, 0, RoomWidth(), RoomHeight());
}

// --- Tiles of the current room ------------------------------------------------------------

CTileList* RoomTiles() { return CurrentRoom != nullptr ? &CurrentRoom->tiles : nullptr; }

// The index of the tile argument 0 names, or -1 after reporting that no tile has it.
int32_t TileArgument(const RValue* args) {
  CTileList* tiles = RoomTiles();
  // Without a room the index is -1 as well, so the script gets the same message as for an unknown
  // id. The index is a place in the list and not the id, so it must be used before tiles are added
  // or deleted.
  const int32_t index = tiles != nullptr ? tiles->TileIndexOfId(Int(args[0])) : -1;
  if (index < 0) ReportRuntimeError(kMissingTile, false);
  return index;
}

// A getter of one field of the tile's record.
template <auto Field>
void TileGet(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // For a missing tile the result is left unset. After this test RoomTiles needs no null check,
  // because an index of 0 or more can only have come from an existing room.
  const int32_t index = TileArgument(args);
  if (index < 0) return;
  RTile tile;
  RoomTiles()->GetTile(index, tile);
  // Field is a pointer to a member, so one template serves every numeric field of RTile. A bool
  // such as visible comes out as 1 or 0 through the cast.
  result.SetReal(double(tile.*Field));
}

void F_TileGetBackground(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = TileArgument(args);
  // Answers -1 for a missing tile, where TileGet leaves the result alone. It reads the stored tile
  // directly instead of having GetTile fill a record.
  result.SetReal(index < 0 ? -1 : RoomTiles()->Tiles()[size_t(index)].background);
}

// Reads the tile's record, lets the change work on it and writes it back.
template <typename Change>
void ChangeTile(const RValue* args, Change change) {
  // The change sees the full record, so fields it doesn't touch are written back with their old
  // values. It returns whether to store the record; on false the tile in the room stays as it was,
  // even if the local copy was altered.
  const int32_t index = TileArgument(args);
  if (index < 0) return;
  RTile tile;
  RoomTiles()->GetTile(index, tile);
  if (change(tile)) RoomTiles()->SetTile(index, tile);
}

void F_TileSetVisible(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Capturing by reference is enough, since ChangeTile calls the lambda before it returns and
  // keeps nothing of it.
  ChangeTile(args, [&](RTile& t) {
    t.visible = Truth(args[1]);
    return true;
  });
}
void F_TileSetBackground(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ChangeTile(args, [&](RTile& t) {
    const int32_t background = Int(args[1]);
    // Checked inside the change, after the tile has been found. A call with both a bad tile and a
    // bad background therefore reports only the tile.
    if (!BackgroundExists(background)) {
      ReportRuntimeError(kNoBackground, false);
      return false;
    }
    t.background = background;
    return true;
  });
}
void F_TileSetRegion(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ChangeTile(args, [&](RTile& t) {
    // The region is in whole pixels of the background picture and is rounded. Position, depth and
    // scale in the setters below are reals and keep their fractions.
    t.left = Int(args[1]);
    t.top = Int(args[2]);
    t.width = Int(args[3]);
    t.height = Int(args[4]);
    return true;
  });
}
void F_TileSetPosition(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ChangeTile(args, [&](RTile& t) {
    t.x = Real(args[1]);
    t.y = Real(args[2]);
    return true;
  });
}
void F_TileSetDepth(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ChangeTile(args, [&](RTile& t) {
    t.depth = Real(args[1]);
    return true;
  });
}
void F_TileSetScale(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ChangeTile(args, [&](RTile& t) {
    t.xscale = Real(args[1]);
    t.yscale = Real(args[2]);
    return true;
  });
}
void F_TileSetBlend(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ChangeTile(args, [&](RTile& t) {
    // The record holds the colour as a signed number. Up to 0xFFFFFF nothing changes, but
    // 0xFFFFFFFF is stored as -1, and tile_get_blend then answers -1.
    t.blend = int32_t(Color(args[1]));
    return true;
  });
}
void F_TileSetAlpha(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  ChangeTile(args, [&](RTile& t) {
    t.alpha = Real(args[1]);
    return true;
  });
}
void F_TileAdd(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Set before the checks, so both early returns answer -1. An unknown background is also
  // reported, while a call without a current room just gives -1.
  result.SetReal(-1);
  const int32_t background = Int(args[0]);
  if (!BackgroundExists(background)) {
    ReportRuntimeError(kNoBackground, false);
    return;
  }
  CTileList* tiles = RoomTiles();
  if (tiles == nullptr) return;
  // Visibility, scales, blend and alpha are not among the arguments, so they keep the values a new
  // RTile has.
  RTile tile;
  tile.background = background;
  tile.left = Int(args[1]);
  tile.top = Int(args[2]);
  tile.width = Int(args[3]);
  tile.height = Int(args[4]);
  tile.x = Real(args[5]);
  tile.y = Real(args[6]);
  tile.depth = Real(args[7]);
  const int32_t index = tiles->AddTile(tile, LastTileId);
  // AddTile answers an index, but scripts work with ids, so the id is read from the tile as stored
  // in the list. The local record is not used for it.
  result.SetReal(tiles->Tiles()[size_t(index)].id);
}
// The id of a tile index, or -1.
double TileId(int32_t index) { return index < 0 ? -1 : RoomTiles()->Tiles()[size_t(index)].id; }
void F_TileFind(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  CTileList* tiles = RoomTiles();
  // Finding nothing is a normal answer of -1 and no error, so a script can use this to ask whether
  // a tile is there.
  result.SetReal(tiles ? TileId(tiles->TileIndexAt(Real(args[0]), Real(args[1]), Truth(args[2])))
                       : -1);
}
void F_TileExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  CTileList* tiles = RoomTiles();
  // Looks the id up itself, because TileArgument would report an error for exactly the case this
  // built-in is meant to answer with 0.
  Flag(result, tiles != nullptr && tiles->TileIndexOfId(Int(args[0])) >= 0);
}
void F_TileDelete(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t index = TileArgument(args);
  // Deleting shifts nothing the script holds, since it knows tiles by id, but an index taken
  // before this call must not be used after it.
  if (index >= 0) RoomTiles()->DeleteTile(index);
}
void F_TileDeleteAt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Works on a position and not on a tile id, so there is nothing to report when no tile lies
  // there. Without a room the call does nothing.
  if (CTileList* tiles = RoomTiles())
    tiles->DeleteTilesAt(Real(args[0]), Real(args[1]), Truth(args[2]));
}
void F_TileLayerHide(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // A layer is named by its depth alone, and the depth is passed unrounded, so 10 and 10.5 are
  // different values here. The layer built-ins below treat it the same way.
  if (CTileList* tiles = RoomTiles()) tiles->HideTileLayer(Real(args[0]));
}
void F_TileLayerShow(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (CTileList* tiles = RoomTiles()) tiles->ShowTileLayer(Real(args[0]));
}
void F_TileLayerDelete(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (CTileList* tiles = RoomTiles()) tiles->DeleteTileLayer(Real(args[0]));
}
void F_TileLayerShift(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The layer's depth comes first and the two distances after it. In the built-ins that find or
  // delete at a position, the depth comes first as well.
  if (CTileList* tiles = RoomTiles())
    tiles->ShiftTileLayer(Real(args[0]), Real(args[1]), Real(args[2]));
}
void F_TileLayerFind(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  CTileList* tiles = RoomTiles();
  // Like tile_find, but the first argument is the layer's depth and the position moves to 1 and 2.
  // Nothing found and no room both give -1.
  result.SetReal(
      tiles ? TileId(tiles->LayerTileIndexAt(Real(args[0]), Real(args[1]), Real(args[2]))) : -1);
}
void F_TileLayerDeleteAt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  if (CTileList* tiles = RoomTiles())
    tiles->DeleteLayerTilesAt(Real(args[0]), Real(args[1]), Real(args[2]));
}
void F_TileLayerDepth(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Argument 0 is the depth that picks the layer and argument 1 the depth it gets, so later calls
  // must name the layer by the new value.
  if (CTileList* tiles = RoomTiles()) tiles->SetTileLayerDepth(Real(args[0]), Real(args[1]));
}

// --- Drawing surfaces ---------------------------------------------------------------

void F_SurfaceCreate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The answer of CreateSurface is passed on as the surface's number. Display changes free all
  // surfaces, so a script should ask surface_exists before it draws with a number it has kept.
  result.SetReal(CreateSurface(Int(args[0]), Int(args[1])));
}
void F_SurfaceFree(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  FreeSurface(Int(args[0]));
}
void F_SurfaceExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, SurfaceExists(Int(args[0])));
}
template <int32_t (*Get)(int32_t)>
void SurfaceGet(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The number goes to Get without a check and without a message. What an unknown surface gives is
  // decided in Get, in contrast to the drawing built-ins, which go through SurfaceArgument.
  result.SetReal(Get(Int(args[0])));
}
void F_SurfaceSetTarget(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Answers whether the target was changed. The target is shared drawing state, so what a script
  // draws afterwards goes to the surface until surface_reset_target is called.
  Flag(result, SetSurfaceTarget(Int(args[0])));
}
void F_SurfaceResetTarget(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  Flag(result, ResetSurfaceTarget());
}

// The surface argument n names, or -1 after reporting that it does not exist.
int32_t SurfaceArgument(const RValue* args, int n = 0) {
  // Argument 0 is the default since most surface built-ins start with the surface. The copying
  // ones also pass 3 for the source. Callers test for 0 or more, so -1 reliably stops the work.
  const int32_t id = Int(args[n]);
  if (SurfaceExists(id)) return id;
  ReportRuntimeError(kMissingSurface, false);
  return -1;
}

void F_DrawSurface(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t id = SurfaceArgument(args);
  if (id >= 0) DrawSurface(id, Real(args[1]), Real(args[2]));
}
void F_DrawSurfaceExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t id = SurfaceArgument(args);
  if (id >= 0)
    DrawSurfaceExt(id, Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
                   Color(args[6]), Real(args[7]));
}
void F_DrawSurfaceStretched(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Same pattern as for sprites and backgrounds, but with a number in place of a pointer. The
  // surface is looked up again by number in the drawing routine.
  const int32_t id = SurfaceArgument(args);
  if (id >= 0)
    DrawSurfaceStretched(id, Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), kWhite, 1);
}
void F_DrawSurfaceStretchedExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t id = SurfaceArgument(args);
  if (id >= 0)
    DrawSurfaceStretched(id, Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]),
                         Color(args[5]), Real(args[6]));
}
void F_DrawSurfacePart(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // Arguments 1 to 4 are the part and 5 and 6 the position. The scales of 1, white and alpha 1 are
  // the fixed values that the _ext version takes from the script.
  const int32_t id = SurfaceArgument(args);
  if (id >= 0)
    DrawSurfacePart(id, Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
                    Real(args[6]), 1, 1, kWhite, 1);
}
void F_DrawSurfacePartExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t id = SurfaceArgument(args);
  if (id >= 0)
    DrawSurfacePart(id, Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), Real(args[5]),
                    Real(args[6]), Real(args[7]), Real(args[8]), Color(args[9]), Real(args[10]));
}
void F_DrawSurfaceGeneral(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t id = SurfaceArgument(args);
  if (id >= 0)
    DrawSurfaceGeneral(id, Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]),
                       Real(args[5]), Real(args[6]), Real(args[7]), Real(args[8]), Real(args[9]),
                       Color(args[10]), Color(args[11]), Color(args[12]), Color(args[13]),
                       Real(args[14]));
}
void F_DrawSurfaceTiled(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // DrawSurfaceTiled has its own order: the two tiling truths come right after the number, and
  // colour and alpha come last, after the room area. Don't copy the argument order of the sprite
  // or background calls.
  const int32_t id = SurfaceArgument(args);
  if (id >= 0)
    DrawSurfaceTiled(id, true, true, Real(args[1]), Real(args[2]), 1, 1, 0, 0, RoomWidth(),
                     RoomHeight(), kWhite, 1);
}
void F_DrawSurfaceTiledExt(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t id = SurfaceArgument(args);
  if (id >= 0)
    DrawSurfaceTiled(id, true, true, Real(args[1]), Real(args[2]), Real(args[3]), Real(args[4]), 0,
                     0, RoomWidth(), RoomHeight(), Color(args[5]), Real(args[6]));
}
void F_SurfaceSave(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t id = SurfaceArgument(args);
  const std::string_view name = Text(args[1]);
  // The conditions stop at the first failure, so a missing surface with an empty name gives one
  // message and not two. The surface is grabbed only after both the number and the name have
  // passed.
  if (id >= 0 && MayWritePicture(name, kEmptySurfaceName)) WritePicture(name, GrabWholeSurface(id));
}
void F_SurfaceSavePart(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t id = SurfaceArgument(args);
  const std::string_view name = Text(args[1]);
  if (id >= 0 && MayWritePicture(name, kEmptySurfaceName))
    WritePicture(name, GrabSurface(id, Int(args[2]), Int(args[3]), Int(args[4]), Int(args[5])));
}
void F_SurfaceGetpixel(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t id = SurfaceArgument(args);
  // For a missing surface the result stays unset. The position is in whole pixels of the surface
  // itself, so unlike draw_getpixel no view is involved.
  if (id >= 0) result.SetReal(SurfacePixel(id, Int(args[1]), Int(args[2])));
}
void F_SurfaceCopy(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t destination = SurfaceArgument(args, 0);
  // The source is looked up only when the destination exists, so a call with two bad numbers
  // reports once. If either is missing, source is -1 and nothing is copied.
  const int32_t source = destination >= 0 ? SurfaceArgument(args, 3) : -1;
  if (source >= 0) CopySurface(destination, Int(args[1]), Int(args[2]), source);
}
void F_SurfaceCopyPart(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  const int32_t destination = SurfaceArgument(args, 0);
  const int32_t source = destination >= 0 ? SurfaceArgument(args, 3) : -1;
  // Arguments 1 and 2 are the place in the destination, 3 the source surface and 4 to 7 the area
  // taken from it. CopySurfacePart is given them in that same order.
  if (source >= 0)
    CopySurfacePart(destination, Int(args[1]), Int(args[2]), source, Int(args[4]), Int(args[5]),
                    Int(args[6]), Int(args[7]));
}

// Each row gives the script name, the function and the number of arguments. The functions index
// args without looking at the count they are passed, so the number must be at least one more than
// the highest index read: F_DrawTextExtTransformedColor reads args[12] and asks for 13. One
// function may serve several names, as F_MakeColor does.
constexpr RFunctionRow kRows[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColordepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColordepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 0},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"window_set_visible", SetFlag<SetWindowVisible>, 1},
    {"window_get_visible", GetFlag<WindowVisible>, 0},
    {"window_set_fullscreen", SetFlag<SetWindowFullscreen>, 1},
    {"window_get_fullscreen", GetFlag<WindowFullscreen>, 0},
    {"window_set_showborder", SetFlag<SetWindowShowBorder>, 1},
    {"window_get_showborder", GetFlag<WindowShowBorder>, 0},
    {"window_set_showicons", SetFlag<SetWindowShowIcons>, 1},
    {"window_get_showicons", GetFlag<WindowShowIcons>, 0},
    {"window_set_stayontop", SetFlag<SetWindowStayOnTop>, 1},
    {"window_get_stayontop", GetFlag<WindowStayOnTop>, 0},
    {"window_set_sizeable", SetFlag<SetWindowSizeable>, 1},
    {"window_get_sizeable", GetFlag<WindowSizeable>, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", GetNumber<WindowCursor>, 0},
    {"window_set_color", F_WindowSetColor, 1},
    {"window_get_color", GetNumber<WindowColor>, 0},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", Perform<CenterWindow>, 0},
    {"window_default", Perform<SetDefaultWindow>, 0},
    {"window_get_x", GetNumber<WindowX>, 0},
    {"window_get_y", GetNumber<WindowY>, 0},
    {"window_get_width", GetNumber<WindowWidth>, 0},
    {"window_get_height", GetNumber<WindowHeight>, 0},
    {"window_set_region_size", F_WindowSetRegionSize, 3},
    {"window_get_region_width", GetNumber<RegionWidth>, 0},
    {"window_get_region_height", GetNumber<RegionHeight>, 0},
    {"window_set_region_scale", F_WindowSetRegionScale, 2},
    {"window_get_region_scale", GetNumber<RegionScale>, 0},
    {"window_mouse_get_x", GetNumber<WindowMouseX>, 0},
    {"window_mouse_get_y", GetNumber<WindowMouseY>, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_WindowViewMouseSet, 3},
    {"window_views_mouse_get_x", GetNumber<RoomMouseX>, 0},
    {"window_views_mouse_get_y", GetNumber<RoomMouseY>, 0},
    {"window_views_mouse_set", F_WindowViewsMouseSet, 2},
    {"set_synchronization", SetFlag<SetSynchronization>, 1},
    {"set_automatic_draw", SetFlag<SetAutomaticDraw>, 1},
    {"screen_redraw", F_ScreenRedraw, 0},
    {"screen_refresh", Perform<ScreenRefresh>, 0},
    {"screen_wait_vsync", Perform<WaitVerticalBlank>, 0},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel", F_DrawGetpixel, 2},
    {"draw_set_color", F_DrawSetColor, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", GetNumber<DrawingColor>, 0},
    {"draw_get_alpha", GetNumber<DrawingAlpha>, 0},
    {"make_color", F_MakeColor, 3},
    {"make_color_rgb", F_MakeColor, 3},
    {"make_color_hsv", F_MakeColorHsv, 3},
    {"color_get_red", F_ColorGetRed, 1},
    {"color_get_green", F_ColorGetGreen, 1},
    {"color_get_blue", F_ColorGetBlue, 1},
    {"color_get_hue", F_ColorGetHue, 1},
    {"color_get_saturation", F_ColorGetSaturation, 1},
    {"color_get_value", F_ColorGetValue, 1},
    {"merge_color", F_MergeColor, 3},
    {"draw_set_blend_mode", F_DrawSetBlendMode, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundrect, 5},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_point_color", F_DrawPointColor, 3},
    {"draw_line_color", F_DrawLineColor, 6},
    {"draw_rectangle_color", F_DrawRectangleColor, 9},
    {"draw_roundrect_color", F_DrawRoundrectColor, 7},
    {"draw_triangle_color", F_DrawTriangleColor, 10},
    {"draw_circle_color", F_DrawCircleColor, 6},
    {"draw_ellipse_color", F_DrawEllipseColor, 7},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", Perform<EndPrimitive>, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColor, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColor, 6},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"background_get_texture", F_BackgroundGetTexture, 1},
    {"texture_exists", F_TextureExists, 1},
    {"texture_set_interpolation", SetFlag<SetTextureInterpolation>, 1},
    {"texture_set_blending", SetFlag<SetTextureBlending>, 1},
    {"texture_set_repeat", SetFlag<SetTextureRepeat>, 1},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    // Text, sprites, backgrounds, tiles and surfaces.
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_set_halign", F_DrawSetHalign, 1},
    {"draw_set_valign", F_DrawSetValign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColor, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColor, 11},
    {"draw_text_ext_color", F_DrawTextExtColor, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColor, 13},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
    {"tile_get_x", TileGet<&RTile::x>, 1},
    {"tile_get_y", TileGet<&RTile::y>, 1},
    {"tile_get_left", TileGet<&RTile::left>, 1},
    {"tile_get_top", TileGet<&RTile::top>, 1},
    {"tile_get_width", TileGet<&RTile::width>, 1},
    {"tile_get_height", TileGet<&RTile::height>, 1},
    {"tile_get_depth", TileGet<&RTile::depth>, 1},
    {"tile_get_visible", TileGet<&RTile::visible>, 1},
    {"tile_get_xscale", TileGet<&RTile::xscale>, 1},
    {"tile_get_yscale", TileGet<&RTile::yscale>, 1},
    {"tile_get_blend", TileGet<&RTile::blend>, 1},
    {"tile_get_alpha", TileGet<&RTile::alpha>, 1},
    {"tile_get_background", F_TileGetBackground, 1},
    {"tile_set_visible", F_TileSetVisible, 2},
    {"tile_set_background", F_TileSetBackground, 2},
    {"tile_set_region", F_TileSetRegion, 5},
    {"tile_set_position", F_TileSetPosition, 3},
    {"tile_set_depth", F_TileSetDepth, 2},
    {"tile_set_scale", F_TileSetScale, 3},
    {"tile_set_blend", F_TileSetBlend, 2},
    {"tile_set_alpha", F_TileSetAlpha, 2},
    {"tile_add", F_TileAdd, 8},
    {"tile_find", F_TileFind, 3},
    {"tile_exists", F_TileExists, 1},
    {"tile_delete", F_TileDelete, 1},
    {"tile_delete_at", F_TileDeleteAt, 3},
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", SurfaceGet<SurfaceWidth>, 1},
    {"surface_get_height", SurfaceGet<SurfaceHeight>, 1},
    {"surface_get_texture", SurfaceGet<SurfaceTexture>, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetpixel, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

}  // namespace
}  // namespace function_graphics

// The text that drawing shows for a value. Strings come back as a copy, whole numbers as plain
// digits and all other reals through RealToText. ValueText calls it for reals only, but it accepts
// both kinds.
std::string DrawValueText(const RValue& value) {
  if (value.IsString()) return value.string.str();
  const double x = value.real;
  // Whole numbers print as integers at any size a 64-bit integer holds.
  if (x == std::nearbyint(x) && std::fabs(x) < 9.2e18) {
    // The longest text here has a sign and 19 digits, 20 characters, so 24 is enough and the error
    // code needs no test. The limit of 9.2e18 lies below the largest int64_t, about 9.22e18, so
    // the cast can't overflow. 3.0 gives 3 and -0.0 gives 0.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, int64_t(x));
    // std::to_chars writes no closing zero, so the string is built from the start and the end it
    // returns.
    return std::string(buffer, end);
  }
  // Fractions come here, such as 2.5, and also what the test above lets through: whole numbers
  // from 9.2e18 up, infinities, which fail the size limit, and NaN, which is not equal to itself.
  std::string text = RealToText(x);
  // The point is replaced by the separator in use, so 2.5 is drawn as 2,5 where that is a comma.
  // Whole numbers have no point and skip this by returning earlier.
  const char separator = DecimalSeparator();
  if (separator != '.')
    for (char& c : text)
      if (c == '.') c = separator;
  return text;
}

// The span refers to the constant table and copies nothing. The table lasts as long as the
// program, so the caller may keep the span.
std::span<const RFunctionRow> GraphicsFunctionRows() { return function_graphics::kRows; }

// Draws the room, finishes the frame with the given transition and then opens the next frame. The
// order matters: finishing first would show the old picture, and without the new frame later
// drawing would have none to go to.
void RedrawScreen(int32_t transition) {
  RefreshScreen();
  FinishFrame(transition);
  StartFrame();
}

void SaveScreenPicture(std::string_view name) {
  using function_graphics::kEmptyScreenName;
  // The same check and message as for screen_save_part, so an empty or refused name stops the call
  // before the whole screen is grabbed.
  if (function_graphics::MayWritePicture(name, kEmptyScreenName))
    function_graphics::WritePicture(name, GrabWholeScreen());
}

// Sets the cursor and records in the settings whether one is shown. Only -1 counts as no cursor:
// it makes ShowCursor false, and every other number, 0 included, makes it true. Calling
// SetWindowCursor alone would leave the setting behind.
void SetGameCursor(int32_t cursor) {
  SetWindowCursor(cursor);
  GameSettings.ShowCursor = cursor != -1;
}

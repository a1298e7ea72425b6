// The message dialog's look lives here for the whole run; each dialog takes
// a copy of it with its texts.
#include "runtime/Support_Message.h"

#include <algorithm>

#include "base/Graphics_Bitmap32.h"
#include "platform/Platform_Display.h"
#include "base/Support_Number.h"

namespace {

// Fields not set here keep the defaults of platform::MessageLook. ResetMessageLook builds its look
// from this too, so a start value changed here changes both.
platform::MessageLook NewLook() {
  platform::MessageLook look;
  look.text_font.color = 0xFFFFFF;
  look.button_font.color = 0xFFFFFF;
  look.button_font.bold = true;
  look.input_font.color = 0xFFFFFF;
  look.input_color = 3947580;
  // The buttons' mouse colour starts as their text colour.
  look.mouse_color = look.button_font.color;
  return look;
}

// Built on the first call, so it is ready however early a setter runs. A reset assigns into this
// same object, which keeps references from MessageDialogLook valid.
platform::MessageLook& Look() {
  static platform::MessageLook look = NewLook();
  return look;
}

// The inverse of FormFontOf. A field carried by only one of the two would be lost between setting
// a font and reading it back.
TFontRecord RecordOf(const platform::FormFont& f) {
  TFontRecord r;
  r.Name = f.name;
  r.Size = f.size;
  r.Color = f.color;
  r.Bold = f.bold;
  r.Italic = f.italic;
  r.Underline = f.underline;
  r.StrikeOut = f.strikeout;
  return r;
}

}  // namespace

platform::FormPicture FormPictureOf(const TBitmap& picture) {
  platform::FormPicture out;
  // The pixel count is compared as size_t, so a large width times height does not overflow 32
  // bits. An empty picture or one with too few pixels gives a default FormPicture.
  if (picture.Empty() || picture.pixels.size() < size_t(picture.width) * size_t(picture.height))
    return out;
  out.width = picture.width;
  out.height = picture.height;
  out.argb = picture.pixels;
  // Plain bitmaps carry no alpha: every pixel is opaque.
  if (!picture.masked)
    for (uint32_t& p : out.argb) p |= 0xFF000000u;
  return out;
}

// Keep its fields in step with RecordOf, which the font getters use for the way back.
platform::FormFont FormFontOf(const TFontRecord& font) {
  platform::FormFont f;
  f.name = font.Name;
  f.size = font.Size;
  f.color = font.Color;
  f.bold = font.Bold;
  f.italic = font.Italic;
  f.underline = font.Underline;
  f.strikeout = font.StrikeOut;
  return f;
}

int32_t ShowMessageBox(std::string_view text, std::string_view caption1, std::string_view caption2,
                       std::string_view caption3) {
  platform::MessageDialogRequest request;
  request.text = text;
  request.captions = {std::string(caption1), std::string(caption2), std::string(caption3)};
  // The request gets its own copy of the look, so setters called later affect the next dialog, not
  // this one.
  request.look = Look();
  return platform::Dialogs().ShowMessage(request).button;
}

std::string GetInputText(std::string_view prompt, std::string_view default_text) {
  platform::MessageDialogRequest request;
  request.text = prompt;
  // Only the middle caption is filled, which leaves "OK" as the single button.
  request.captions = {"", "OK", ""};
  request.input = true;
  request.input_text = default_text;
  request.look = Look();
  return platform::Dialogs().ShowMessage(request).text;
}

void SetMessageCaption(std::string_view caption) { Look().caption = caption; }
void SetMessageBorder(bool on) { Look().border = on; }

void SetMessageAlpha(double value) {
  // NaN gives 0, as the checked conversion makes it.
  Look().alpha = std::clamp(number::RoundToInt32(value * 255.0), 0, 255);
  // Derived from the clamped alpha, so a value of 1 or more switches blending off again after an
  // earlier translucent setting.
  Look().alpha_blend = Look().alpha < 255;
}

void SetMessageBackground(const TBitmap& picture, bool transparent) {
  // FormPictureOf copies the pixels, so the caller may change or free its picture afterwards.
  Look().background = FormPictureOf(picture);
  Look().background_transparent = transparent;
}

void SetMessageButtonImages(const TBitmap& normal, const TBitmap& over, const TBitmap& pressed,
                            bool masked) {
  Look().buttons = {FormPictureOf(normal), FormPictureOf(over), FormPictureOf(pressed)};
  Look().buttons_masked = masked;
}

void SetMessageTextFont(const TFontRecord& font) { Look().text_font = FormFontOf(font); }
// Leaves the mouse colour alone: the two are equal only in a new look, and a new button font
// colour needs its own SetMessageMouseColor to match.
void SetMessageButtonFont(const TFontRecord& font) { Look().button_font = FormFontOf(font); }
void SetMessageInputFont(const TFontRecord& font) { Look().input_font = FormFontOf(font); }
TFontRecord MessageTextFont() { return RecordOf(Look().text_font); }
TFontRecord MessageButtonFont() { return RecordOf(Look().button_font); }
TFontRecord MessageInputFont() { return RecordOf(Look().input_font); }
void SetMessageInputColor(int32_t color) { Look().input_color = color; }
void SetMessageMouseColor(int32_t color) { Look().mouse_color = color; }

// Nothing but ResetMessageLook returns to the centred position once this was called.
void SetMessagePosition(int32_t x, int32_t y) {
  Look().fixed_position = true;
  Look().left = x;
  Look().top = y;
}

void SetMessageSize(int32_t width, int32_t height) {
  Look().width = width;
  Look().height = height;
}

const platform::MessageLook& MessageDialogLook() { return Look(); }
void ResetMessageLook() { Look() = NewLook(); }

int32_t ShowPopupMenu(int32_t x, int32_t y, std::string_view items) {
  platform::PopupMenuRequest request;
  request.x = x;
  request.y = y;
  // Each piece between bars is an item; a trailing bar adds none.
  size_t start = 0;
  // "A||B" gives three items, the middle one empty, and that one takes a number since only "-" is
  // a separator. For "A|" start reaches the size after the first item, and the loop ends.
  while (start < items.size()) {
    const size_t bar = items.find('|', start);
    const size_t end = bar == std::string_view::npos ? items.size() : bar;
    request.items.emplace_back(items.substr(start, end - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  // The driver answers with the place in the list; separators take no number.
  const int32_t chosen = platform::Dialogs().ShowPopupMenu(request);
  // The range test must come first, as both the lookup here and the count below use chosen as an
  // index.
  if (chosen < 0 || size_t(chosen) >= request.items.size() || request.items[size_t(chosen)] == "-")
    return -1;
  // Counts the real items before the chosen one: in "Open|-|Quit", Quit is at place 2 and the
  // result is 1.
  return int32_t(std::count_if(request.items.begin(), request.items.begin() + chosen,
                               [](const std::string& item) { return item != "-"; }));
}

int32_t ShowPopupMenuAtMouse(std::string_view items) {
  // The zeros place the menu at the screen origin should the display leave them unset.
  int32_t x = 0, y = 0;
  platform::Display().MousePosition(x, y);
  return ShowPopupMenu(x, y, items);
}

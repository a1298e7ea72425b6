// The message dialog and the popup menu as the game uses them: the look the
// built-ins set for every later dialog, the box with up to three buttons,
// the input question, and the menu at a point or at the mouse. The dialogs
// themselves are drawn by the platform's dialog driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Support_Various.h"
#include "platform/Platform_Dialog.h"

struct TBitmap;

// Shows the text with up to three buttons (an empty caption hides its
// button); the number of the button chosen, 1 for Enter or Space, 0 for
// Escape or closing.
int32_t ShowMessageBox(std::string_view text, std::string_view caption1, std::string_view caption2,
                       std::string_view caption3);
// The prompt with an input field holding the default text and one "OK"
// button; the field's text when the dialog closed, whatever closed it.
std::string GetInputText(std::string_view prompt, std::string_view default_text);

void SetMessageCaption(std::string_view caption);
void SetMessageBorder(bool on);
// Opacity round(value * 255) clamped to 0..255, blended below 255.
void SetMessageAlpha(double value);
void SetMessageBackground(const TBitmap& picture, bool transparent);
void SetMessageButtonImages(const TBitmap& normal, const TBitmap& over, const TBitmap& pressed,
                            bool masked);
void SetMessageTextFont(const TFontRecord& font);
void SetMessageButtonFont(const TFontRecord& font);
void SetMessageInputFont(const TFontRecord& font);
TFontRecord MessageTextFont();
TFontRecord MessageButtonFont();
TFontRecord MessageInputFont();
void SetMessageInputColor(int32_t color);
void SetMessageMouseColor(int32_t color);
// A fixed screen position instead of the screen's centre.
void SetMessagePosition(int32_t x, int32_t y);
// A fixed client size; values below 1 are automatic.
void SetMessageSize(int32_t width, int32_t height);
// The look as the next dialog takes it.
const platform::MessageLook& MessageDialogLook();
// Back to the look of a new run.
void ResetMessageLook();

// A picture of the runner as forms take it.
platform::FormPicture FormPictureOf(const TBitmap& picture);
platform::FormFont FormFontOf(const TFontRecord& font);

// Shows the items ("|" between them, "-" a separator) as a menu at the
// screen point; the number of the item chosen (separators take none), -1
// when the menu was dismissed.
int32_t ShowPopupMenu(int32_t x, int32_t y, std::string_view items);
int32_t ShowPopupMenuAtMouse(std::string_view items);

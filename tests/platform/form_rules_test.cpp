// The forms' rules without a display: message layout, button shortcuts and
// keys, splash placement, high-score typing, menu accelerators and file
// filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform_Dialog.h"
#include "platform/Platform_FormRules.h"

namespace platform {
namespace {

TEST(ButtonShortcut, IsTheCharacterAfterTheLastAmpersandBeforeTheEnd) {
  struct Case {
    const char* caption;
    unsigned char shortcut;
  };
  // In "a&b&" the last ampersand has nothing after it and is passed over, so the one before it
  // marks 'b'. "ab&" has no other, so it gives 0, the value for no shortcut.
  for (const Case& c : {Case{"&Yes", 'Y'}, Case{"N&o", 'o'}, Case{"&a&b", 'b'}, Case{"ab&", 0},
                        Case{"a&b&", 'b'}, Case{"Yes", 0}, Case{"", 0}, Case{"&", 0}})
    EXPECT_EQ(ButtonShortcut(c.caption), c.shortcut) << c.caption;
}

TEST(ButtonLabel, DropsMarkersAndUnderlinesTheMarkedCharacter) {
  int32_t u = 0;
  EXPECT_EQ(ButtonLabel("&Yes", u), "Yes");
  EXPECT_EQ(u, 0);
  EXPECT_EQ(ButtonLabel("Save && &Quit", u), "Save & Quit");
  // The index counts in the finished label, not in the caption: "Save & " takes positions 0 to 6,
  // so Q is at 7. The next call must set u back to -1 and not leave the 7.
  EXPECT_EQ(u, 7);
  EXPECT_EQ(ButtonLabel("OK", u), "OK");
  EXPECT_EQ(u, -1);
}

// The underlined character's bytes in the UTF-8 label: characters beyond
// ASCII take two or three of them.
TEST(LabelOfCaption, UnderlinesTheBytesOfTheMarkedOrTheAcceleratorCharacter) {
  struct Case {
    const char* caption;
    unsigned char accelerator;
    const char* text;
    size_t begin, end;
  };
  // Captions hold one byte per character in Windows-1252 and the label is UTF-8, so positions
  // shift. In "\xE9t&\xE9" the first letter takes bytes 0 and 1 and the t byte 2, so the marked
  // letter covers 3 up to 5, the end not included.
  for (const Case& c : {
           Case{"&Yes", 0, "Yes", 0, 1},
           Case{"Save && &Quit", 0, "Save & Quit", 7, 8},
           Case{"OK", 0, "OK", 0, 0},
           Case{"Caf&\xE9!", 0, "Caf\xC3\xA9!", 3, 5},
           Case{"\xE9t&\xE9", 0, "\xC3\xA9t\xC3\xA9", 3, 5},
           Case{"&\x80uro", 0, "\xE2\x82\xACuro", 0, 3},
           Case{"N&o", 'N', "No", 1, 2},                            // the marker wins
           Case{"Ann\xE9\xE9", 0xC9, "Ann\xC3\xA9\xC3\xA9", 3, 5},  // first, any case
           Case{"Yes", 'x', "Yes", 0, 0},
       }) {
    const FormLabel label = LabelOfCaption(c.caption, c.accelerator);
    EXPECT_EQ(label.text, c.text) << c.caption;
    // Only the length is compared for labels without an underline: it must be 0, wherever the
    // empty range lies.
    EXPECT_EQ(label.underline_end - label.underline_begin, c.end - c.begin) << c.caption;
    if (c.end > c.begin) {
      EXPECT_EQ(label.underline_begin, c.begin) << c.caption;
    }
  }
}

TEST(MessageLayout, AutomaticSizeFromPictureTextButtonsAndInput) {
  MessageLayoutInput in;
  in.picture_width = 400;
  in.button_width = 96;
  in.button_height = 28;
  int32_t asked_width = 0;
  // Stands in for text measuring: it gives the label's height for a width and notes the width
  // asked for. The layout must settle its width before it calls this, as the height of wrapped
  // text depends on it.
  auto label = [&](int32_t width) {
    asked_width = width;
    return 32;
  };
  MessageLayout out = ArrangeMessageForm(in, label);
  EXPECT_EQ(asked_width, 352);  // 400 - 48
  EXPECT_EQ(out.width, 400);
  // The 48 are three gaps of 16: above the label, between label and buttons, and below the
  // buttons. The total is 108, so the buttons start at 108 - 28 - 16 = 64.
  EXPECT_EQ(out.height, 32 + 28 + 48);
  EXPECT_EQ(out.label, (FormRect{24, 16, 352, 32}));
  const int32_t top = out.height - 28 - 16;
  EXPECT_EQ(out.buttons[0], (FormRect{24, top, 96, 28}));
  EXPECT_EQ(out.buttons[1], (FormRect{152, top, 96, 28}));  // (400 - 96) div 2
  EXPECT_EQ(out.buttons[2], (FormRect{280, top, 96, 28}));  // 400 - 96 - 24

  in.input = true;
  in.input_height = 22;
  out = ArrangeMessageForm(in, label);
  // The field adds its height of 22 and one more gap of 16, for 146 in all. The buttons move down
  // to 102 and the field takes the place at 64 where they were.
  EXPECT_EQ(out.height, 32 + 28 + 48 + 22 + 16);
  EXPECT_EQ(out.input, (FormRect{24, out.buttons[0].top - 22 - 16, 352, 22}));

  // Fixed sizes win over the picture and the contents.
  in.fixed_width = 300;
  in.fixed_height = 250;
  out = ArrangeMessageForm(in, label);
  EXPECT_EQ(asked_width, 252);
  EXPECT_EQ(out.width, 300);
  EXPECT_EQ(out.height, 250);
  EXPECT_EQ(out.buttons[1].left, 102);
  // Buttons are placed from the bottom edge, so a taller fixed form puts the spare room above
  // them: they start at 206.
  EXPECT_EQ(out.buttons[1].top, 250 - 28 - 16);

  // Sizes beyond what the screen and the drawing hold are cut to them, fixed
  // or taken from a picture or the contents.
  const struct {
    int32_t fixed_width, fixed_height, picture_width, label_height;
    int32_t width, height;
  } limits[] = {
      {33000, 33000, 400, 32, 1024, 768},
      {0, 0, 40000, 32, 1024, 32 + 28 + 48 + 22 + 16},
      {0, 0, 400, 100000, 400, 768},
      {300, 250, 400, 32, 300, 250},
  };
  in.max_width = 1024;
  in.max_height = 768;
  // The input field is still on, which is why the second row's height includes 22 + 16. A fixed
  // size of 0 means that the size is worked out from the picture and the contents.
  for (const auto& c : limits) {
    in.fixed_width = c.fixed_width;
    in.fixed_height = c.fixed_height;
    in.picture_width = c.picture_width;
    out = ArrangeMessageForm(in, [&](int32_t width) {
      asked_width = width;
      return c.label_height;
    });
    EXPECT_EQ(out.width, c.width) << c.fixed_width << " " << c.picture_width;
    EXPECT_EQ(out.height, c.height) << c.fixed_height << " " << c.label_height;
    // The label must be measured at the width after the cut: 1024 - 48 = 976 for the picture of
    // 40000. Measured at the uncut width, the text would be given too little height.
    EXPECT_EQ(asked_width, c.width - 48);
    EXPECT_EQ(out.buttons[2].left, c.width - 96 - 24);
    EXPECT_EQ(out.buttons[2].top, c.height - 28 - 16);
  }
}

MessageKeys Keys(const char* c1, const char* c2, const char* c3, bool input = false) {
  MessageDialogRequest r;
  r.captions = {c1, c2, c3};
  r.input = input;
  return MessageKeysOf(r);
}

TEST(MessageKeys, EscapeEnterAndAltShortcuts) {
  const MessageKeys keys = Keys("&Yes", "", "&No");
  EXPECT_EQ(MessageKeyDown(keys, 27, false), 0);
  EXPECT_EQ(MessageKeyDown(keys, 13, false), 1);
  // The third button answers 3 although the second is hidden: answers go by position, not by a
  // count of the visible buttons.
  EXPECT_EQ(MessageKeyDown(keys, 'N', true), 3);
  EXPECT_EQ(MessageKeyDown(keys, 'N', false), -1);  // without Alt the key types "n"
  // -1 means that the key gives no answer and the dialog stays open; 0 cannot serve for this, as
  // it is what Escape answers.
  EXPECT_EQ(MessageKeyDown(keys, 'Q', true), -1);
  // Enter answers 1 even when only the second button shows.
  EXPECT_EQ(MessageKeyDown(Keys("", "OK", ""), 13, false), 1);
}

TEST(MessageKeys, TypedShortcutsAndSpaceOnlyWithoutAnInputField) {
  const MessageKeys keys = Keys("&Yes", "Maybe", "&No");
  EXPECT_EQ(MessageCharacter(keys, 'y'), 1);
  EXPECT_EQ(MessageCharacter(keys, 'Y'), 1);
  EXPECT_EQ(MessageCharacter(keys, 'n'), 3);
  EXPECT_EQ(MessageCharacter(keys, ' '), 1);
  EXPECT_EQ(MessageCharacter(keys, 'm'), -1);  // "Maybe" has no "&"
  const MessageKeys typing = Keys("", "&OK", "", true);
  // With an input field, letters and spaces belong to the text being typed, so "o" may not press
  // "&OK". Enter still answers.
  EXPECT_EQ(MessageCharacter(typing, 'o'), -1);
  EXPECT_EQ(MessageCharacter(typing, ' '), -1);
  EXPECT_EQ(MessageKeyDown(typing, 13, false), 1);
}

TEST(MessageKeys, HiddenButtonsNeverAnswerTheirShortcut) {
  // A button whose caption is empty is hidden; a caption of "&" alone marks
  // nothing either.
  MessageKeys keys = Keys("&Yes", "", "&No");
  // Only the flag is cleared and the shortcut 'Y' stays in keys, so this shows that both key
  // functions look at visible before they accept a match.
  keys.visible[0] = false;
  EXPECT_EQ(MessageCharacter(keys, 'y'), -1);
  EXPECT_EQ(MessageKeyDown(keys, 'Y', true), -1);
  EXPECT_EQ(MessageCharacter(keys, 'n'), 3);
}

TEST(SplashPlacement, FullScreenScalesAndCentresTheContent) {
  struct Case {
    int32_t w, h, screen_w, screen_h;
    FormRect content;
  };
  // The factor is the smaller of the two screen to content ratios, so the whole content fits. For
  // 200 x 100 these are 5.12 and 7.68: the size becomes 1024 x 512, and (768 - 512) / 2 leaves 128
  // above it.
  for (const Case& c : {
           Case{320, 240, 1024, 768, {0, 0, 1024, 768}},    // factor 3.2
           Case{200, 100, 1024, 768, {0, 128, 1024, 512}},  // width limits: 5.12
           Case{100, 300, 1024, 768, {384, 0, 256, 768}},   // height limits: 2.56
           Case{3, 2, 5, 5, {0, 1, 5, 3}},                  // 3.333.. rounds to 3
           Case{4, 3, 10, 10, {0, 1, 10, 8}},               // 7.5 rounds to 8 (ties to even)
       }) {
    const SplashPlacement p = PlaceSplash(c.w, c.h, true, c.screen_w, c.screen_h);
    EXPECT_EQ(p.form, (FormRect{0, 0, c.screen_w, c.screen_h}));
    EXPECT_EQ(p.content, c.content) << c.w << " x " << c.h;
  }
}

TEST(SplashPlacement, WindowedTakesTheContentSizeCentred) {
  const SplashPlacement p = PlaceSplash(320, 240, false, 1024, 768);
  // The form is centred on the screen, with (1024 - 320) / 2 = 352 and (768 - 240) / 2 = 264. The
  // content's rectangle is relative to the form and so starts at 0, 0.
  EXPECT_EQ(p.form, (FormRect{352, 264, 320, 240}));
  EXPECT_EQ(p.content, (FormRect{0, 0, 320, 240}));
}

TEST(HighscoreTyping, BackspaceRemovesAndPrintableCharactersAppend) {
  std::string name;
  // "AB" loses the B and becomes "Ac"; tab, Enter and Escape add nothing, and 0xE9 makes three
  // characters. The four backspaces then do one more than needed, which must be harmless on an
  // empty name, and the space is all that remains.
  for (int c : {65, 98, 8, 99, 9, 13, 27, 0xE9, 8, 8, 8, 8, 32})
    TypeHighscoreName(name, static_cast<unsigned char>(c));
  EXPECT_EQ(name, " ");
  std::string other;
  for (int c : {74, 111, 0xEB, 108}) TypeHighscoreName(other, static_cast<unsigned char>(c));
  // The name keeps one byte per character, as typed, so a single backspace can remove an accented
  // letter whole.
  EXPECT_EQ(other, "Jo\xEBl");
}

TEST(MenuAccelerators, MarkedFirstThenFirstFreeLetterOrDigit) {
  const std::vector<std::string> items = {"Yes", "-", "No", "&Nothing", "yellow", "99", "!?", ""};
  const std::vector<unsigned char> keys = MenuAccelerators(items);
  // Each item has an entry, 0 where it gets no key, so keys and items share their index. The size
  // is asserted because the lines below index into the result.
  ASSERT_EQ(keys.size(), items.size());
  EXPECT_EQ(keys[0], 'Y');
  EXPECT_EQ(keys[1], 0);    // separator
  EXPECT_EQ(keys[2], 'o');  // N is marked by "&Nothing"
  EXPECT_EQ(keys[3], 'N');
  // The y of "yellow" is already taken by "Yes": letters are compared without regard to case,
  // though the key keeps the case it has in the item.
  EXPECT_EQ(keys[4], 'e');
  EXPECT_EQ(keys[5], '9');
  EXPECT_EQ(keys[6], 0);
  EXPECT_EQ(keys[7], 0);
}

TEST(FileFilter, PairsOfDescriptionAndPatterns) {
  // Bars separate descriptions and patterns in turn, and semicolons separate the patterns of one
  // entry, whose surrounding blanks are dropped.
  EXPECT_EQ(ParseFileFilter("Pictures|*.bmp; *.jpg|All files|*.*"),
            (std::vector<FileFilter>{{"Pictures", {"*.bmp", "*.jpg"}}, {"All files", {"*.*"}}}));
  // The bar at the end starts no further entry.
  EXPECT_EQ(ParseFileFilter("Text files|*.txt|"),
            (std::vector<FileFilter>{{"Text files", {"*.txt"}}}));
  // A description without patterns, with or without its bar, gets "*", so choosing it hides no
  // files.
  EXPECT_EQ(ParseFileFilter("Only a name"), (std::vector<FileFilter>{{"Only a name", {"*"}}}));
  EXPECT_EQ(ParseFileFilter("Saves|"), (std::vector<FileFilter>{{"Saves", {"*"}}}));
  EXPECT_TRUE(ParseFileFilter("").empty());
}

}  // namespace
}  // namespace platform

// The font chooser: the LOGFONT goes into the dialog and the chosen font
// comes back in it; Cancel leaves it; a handler answers instead.
#include "platform/ui/dialogs/font_dialog.h"

#include <gtest/gtest.h>

#include <QFontDialog>
#include <cstring>

#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace {

// Checks how a LOGFONT travels into the font chooser and back. The tests start from one fixed
// font, whose quality and character set serve as markers for fields that must survive. One test
// answers the real dialog through a modal driver, one checks the conversion both ways without a
// dialog, and one replaces the dialog with a handler.
LOGFONT StartFont() {
  LOGFONT font;
  font.lfHeight = -16;
  font.lfWeight = 700;
  font.lfQuality = 4;
  font.lfCharSet = 1;
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  return font;
}

TEST(ChooseFontTest, TheFontGoesInAndTheChosenOneComesBack) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    // A fresh font for each pass, so what the accepted pass writes cannot hide a change made by
    // the cancelled one.
    LOGFONT font = StartFont();
    CHOOSEFONT choose;
    choose.lpLogFont = &font;
    choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    QFont shown;
    ModalDriver<QFontDialog> driver([&](QFontDialog& dialog) {
      // Read before the new font is set, so it shows what the LOGFONT put into the dialog.
      shown = dialog.currentFont();
      QFont chosen("DejaVu Serif");
      chosen.setPixelSize(24);
      chosen.setBold(false);
      chosen.setItalic(true);
      dialog.setCurrentFont(chosen);
      if (accept) {
        dialog.accept();
      } else {
        dialog.reject();
      }
    });
    EXPECT_EQ(ChooseFont(&choose), accept ? TRUE : FALSE);
    ASSERT_TRUE(driver.Acted());
    EXPECT_EQ(shown.family(), "DejaVu Sans");
    EXPECT_TRUE(shown.bold());
    if (accept) {
      EXPECT_STREQ(font.lfFaceName, "DejaVu Serif");
      EXPECT_LT(font.lfHeight, 0);  // a character height
      EXPECT_EQ(font.lfWeight, 400);
      EXPECT_EQ(font.lfItalic, 1);
    } else {
      EXPECT_STREQ(font.lfFaceName, "DejaVu Sans");
      EXPECT_EQ(font.lfHeight, -16);
      EXPECT_EQ(font.lfWeight, 700);
    }
    EXPECT_EQ(font.lfQuality, 4);  // fields the dialog does not choose are kept
    EXPECT_EQ(font.lfCharSet, 1);
  }
}

TEST(ChooseFontTest, TheChoiceMapsHeightsAndWeights) {
  const struct {
    LONG height, weight;
    int pixels;
    // The sign of the height is dropped, 0 gives 11 pixels, and bold begins at weight 600: 599 is
    // still plain.
    bool bold;
  } kCases[] = {{-16, 700, 16, true}, {20, 400, 20, false}, {0, 600, 11, true}, {-9, 599, 9, false}};
  for (const auto& c : kCases) {
    LOGFONT font = StartFont();
    font.lfHeight = c.height;
    font.lfWeight = c.weight;
    const FontChoice choice = FontChoiceOf(font);
    EXPECT_EQ(choice.pixels, c.pixels);
    EXPECT_EQ(choice.bold, c.bold);
    LOGFONT back = StartFont();
    ApplyFontChoice(choice, back);
    // The way back is normalised, not exact: height 20 returns as -20, and weight 600 returns as
    // 700.
    EXPECT_EQ(back.lfHeight, -c.pixels);
    EXPECT_EQ(back.lfWeight, c.bold ? 700 : 400);
  }
}

TEST(ChooseFontTest, AHandlerAnswersAndNoLogFontIsRefused) {
  CHOOSEFONT none;
  EXPECT_EQ(ChooseFont(&none), FALSE);
  EXPECT_EQ(ChooseFont(nullptr), FALSE);
  int calls = 0;
  ChooseFontHandler previous = SetChooseFontHandler([&](CHOOSEFONT& choose) {
    ++calls;
    choose.lpLogFont->lfHeight = -30;
    return TRUE;
  });
  LOGFONT font = StartFont();
  CHOOSEFONT choose;
  choose.lpLogFont = &font;
  EXPECT_EQ(ChooseFont(&choose), TRUE);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(font.lfHeight, -30);
  // The handler holds a reference to the local counter, so it must be taken out before this test
  // ends.
  SetChooseFontHandler(std::move(previous));
}

}  // namespace

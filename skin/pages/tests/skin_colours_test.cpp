// The skin's colours for dialogs: read from the packed default skin and
// made the system colours, so that a dialog shows the skin's face.

#include "skin/pages/skin_colours.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/package/wui_package.h"
#include "testing/build_paths.h"
#include "testing/ui/gui_test_environment.h"

namespace {

TEST(SkinColoursTest, DialogsShowTheSkinsFaceOnceTheColoursAreApplied) {
  SetSkinFolder(CORVALA_UI_DIR);
  const std::optional<SkinColours> colours = LoadSkinColours();
  ASSERT_TRUE(colours.has_value());
  // The default skin's page and border colours.
  EXPECT_EQ(colours->face, RGB(0xF4, 0xF6, 0xF8));
  EXPECT_EQ(colours->border, RGB(0xA7, 0xB1, 0xBF));

  const QPalette desktop = QApplication::palette();
  ASSERT_TRUE(ApplySkinColours());
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), colours->face);
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), colours->border);
  CDialogBase dialog(100, "Colours", SIZE{120, 80});
  ASSERT_TRUE(dialog.CreateModeless());
  const QImage image = dialog.GetWidget()->grab().toImage();
  EXPECT_EQ(image.pixelColor(60, 40), QColor(0xF4, 0xF6, 0xF8));
  dialog.EndDialog(IDCANCEL);
  QApplication::setPalette(desktop);
}

TEST(SkinColoursTest, WithoutTheSectionNothingChanges) {
  SetSkinFolder("/nonexistent");
  const QPalette desktop = QApplication::palette();
  EXPECT_FALSE(LoadSkinColours().has_value());
  EXPECT_FALSE(ApplySkinColours());
  EXPECT_EQ(QApplication::palette(), desktop);
  SetSkinFolder(CORVALA_UI_DIR);
}

}  // namespace

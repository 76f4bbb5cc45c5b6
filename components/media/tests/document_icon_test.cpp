// Document icons from the icon themes, and the built-in picture.

#include <gtest/gtest.h>

#include <cstdlib>

#include "components/media/document_icon.h"
#include "testing/scoped_env.h"

// The checks pin that the extension's case does not matter, and that a name without an extension
// gives an empty string.
TEST(DocumentIcon, MimeTypesByExtension) {
  EXPECT_EQ(DocumentMimeType("a/Report.PDF"), "application/pdf");
  EXPECT_EQ(DocumentMimeType("notes.txt"), "text/plain");
  EXPECT_EQ(DocumentMimeType("sheet.xls"), "application/vnd.ms-excel");
  EXPECT_EQ(DocumentMimeType("noext"), "");
}

TEST(DocumentIcon, ThemeIconOrFallbackAtTheAskedSize) {
  CIconPixels icon;
  std::string found;
  const bool fromTheme = LoadDocumentIcon("notes.txt", 32, icon, &found);
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.bgra.size(), 32u * 32u * 4u);
  // Whether a theme is installed depends on the machine, so the path is checked only when one
  // answered; the size above must hold either way.
  if (fromTheme) {
    EXPECT_NE(found.find("/mimetypes/"), std::string::npos);
  }
}

TEST(DocumentIcon, NoThemeGivesTheBuiltInPicture) {
  corvala::testing::CScopedEnv dirs("XDG_DATA_DIRS", "/nonexistent");
  CIconPixels icon;
  // Starts non-empty so that the check below proves the call clears it.
  std::string found = "x";
  EXPECT_FALSE(LoadDocumentIcon("letter.doc", 32, icon, &found));
  EXPECT_TRUE(found.empty());
  const CIconPixels fallback = MakeFallbackDocumentIcon(32);
  EXPECT_EQ(icon.bgra, fallback.bgra);
  // Opaque page inside, transparent outside.
  EXPECT_EQ(icon.bgra[(16 * 32 + 16) * 4 + 3], 0xFF);
  // Byte 3 is the alpha of the corner pixel; the centre's alpha above is byte (16 * 32 + 16) * 4 +
  // 3 = 2115.
  EXPECT_EQ(icon.bgra[3], 0);
}

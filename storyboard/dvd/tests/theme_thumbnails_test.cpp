// The theme thumbnails rendered from the shipped templates: 140 x 77, 32
// bits, bottom-up; kept until the file changes; none for a damaged file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/menutemplate/template_thumbnail_server.h"
#include "storyboard/dvd/menu_theme_list.h"
#include "storyboard/dvd/theme_thumbnails.h"
#include "testing/test_support.h"

TEST(TemplateServerThumbnailsTest, TheServerDrawsEachShippedTemplate) {
    // The class is registered before the thumbnails object is made, and HasServer is checked
    // before any picture is asked for.
    RegisterDvdTemplateThumbnailClass();
    CTemplateServerThumbnails thumbnails;
    ASSERT_TRUE(thumbnails.HasServer());
    CMenuThemeList themes;
    themes.ScanFolders(CORVALA_THEME_DIR);
    for (int folder = 0; folder < themes.GetFolderCount(); ++folder) {
        std::string name;
        ASSERT_TRUE(themes.GetFolderName(folder, &name));
        // Sets the folder that the template count and paths below refer to, so it runs again for
        // each folder.
        themes.ScanTemplates(name);
        for (int index = 0; index < themes.GetTemplateCount(); ++index) {
            std::string path;
            ASSERT_TRUE(themes.GetTemplatePath(index, &path));
            SCOPED_TRACE(path);
            const BITMAPINFOHEADER* dib = thumbnails.GetThumbnail(path);
            // Stops the test on null, since the header is read through this pointer next; the
            // trace names the template.
            ASSERT_NE(dib, nullptr);
            EXPECT_EQ(dib->biWidth, 140);
            EXPECT_EQ(dib->biHeight, 77);
            EXPECT_EQ(dib->biBitCount, 32);
        }
    }
    // This path lies straight under the theme folder, outside the folders walked above, and has to
    // give null.
    EXPECT_EQ(thumbnails.GetThumbnail((CORVALA_THEME_DIR + std::string("/none.qmt"))), nullptr);
}

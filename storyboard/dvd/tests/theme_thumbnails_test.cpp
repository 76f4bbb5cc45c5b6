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

TEST(ThemeThumbnailRendererTest, TemplatesAreDrawnSmallAndKeptUntilTheirFileChanges) {
    CMenuThemeList themes;
    themes.ScanFolders(CORVALA_THEME_DIR);
    themes.ScanTemplates("General");
    std::string shipped;
    ASSERT_TRUE(themes.GetTemplatePath(0, &shipped));
    const std::filesystem::path folder = corvala::testing::MakeTempDir("theme_thumbnails");
    const std::filesystem::path copy = folder / "copy.qmt";
    std::filesystem::copy_file(shipped, copy);

    CThemeThumbnailRenderer renderer;
    const BITMAPINFOHEADER* first = renderer.GetThumbnail(copy.string());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->biWidth, CThemeThumbnailRenderer::kThumbnailWidth);
    EXPECT_EQ(first->biHeight, CThemeThumbnailRenderer::kThumbnailHeight);
    EXPECT_EQ(first->biBitCount, 32);
    EXPECT_EQ(renderer.GetRenderCount(), 1);
    // The page is not one flat colour.
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(first + 1);
    bool varied = false;
    for (int i = 1; i < 140 * 77 && !varied; ++i) varied = pixels[i] != pixels[0];
    EXPECT_TRUE(varied);

    EXPECT_EQ(renderer.GetThumbnail(copy.string()), first);
    EXPECT_EQ(renderer.GetRenderCount(), 1);

    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(copy) + std::chrono::seconds(5));
    ASSERT_NE(renderer.GetThumbnail(copy.string()), nullptr);
    EXPECT_EQ(renderer.GetRenderCount(), 2);

    const std::filesystem::path broken = folder / "broken.qmt";
    std::ofstream(broken) << "not a template";
    EXPECT_EQ(renderer.GetThumbnail(broken.string()), nullptr);
    EXPECT_EQ(renderer.GetThumbnail((folder / "missing.qmt").string()), nullptr);
    // A good template still answers after a failed one.
    EXPECT_NE(renderer.GetThumbnail(shipped), nullptr);
}

TEST(TemplateServerThumbnailsTest, TheServerDrawsEachShippedTemplate) {
    RegisterDvdTemplateThumbnailClass();
    CTemplateServerThumbnails thumbnails;
    ASSERT_TRUE(thumbnails.HasServer());
    CMenuThemeList themes;
    themes.ScanFolders(CORVALA_THEME_DIR);
    for (int folder = 0; folder < themes.GetFolderCount(); ++folder) {
        std::string name;
        ASSERT_TRUE(themes.GetFolderName(folder, &name));
        themes.ScanTemplates(name);
        for (int index = 0; index < themes.GetTemplateCount(); ++index) {
            std::string path;
            ASSERT_TRUE(themes.GetTemplatePath(index, &path));
            SCOPED_TRACE(path);
            const BITMAPINFOHEADER* dib = thumbnails.GetThumbnail(path);
            ASSERT_NE(dib, nullptr);
            EXPECT_EQ(dib->biWidth, 140);
            EXPECT_EQ(dib->biHeight, 77);
            EXPECT_EQ(dib->biBitCount, 32);
        }
    }
    EXPECT_EQ(thumbnails.GetThumbnail((CORVALA_THEME_DIR + std::string("/none.qmt"))), nullptr);
}

// The default themes as the program finds them beside itself: each loads,
// renders with a title and a scene text, and matches its golden picture.
// CORVALA_UPDATE_GOLDEN=1 writes the golden pictures anew (then check them
// by eye before committing).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "components/menutemplate/image_buf32.h"
#include "components/menutemplate/png_bytes.h"
#include "imaging/model/image_buffer.h"
#include "libs/menurender/menu_page_renderer.h"
#include "libs/menurender/tests/menu_dib.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

struct ThemeCase {
  const char* category;
  const char* file;
  const char* name;
  bool imageHighlights;
};
const ThemeCase kThemes[] = {
    {"General", "General1.qmt", "General-1", false},
    {"General", "General2.qmt", "General-2", true},
    {"birthday", "birthday1.qmt", "Birthday-1", false},
    {"birthday", "birthday2.qmt", "Birthday-2", true},
    {"Festivities", "Festivities1.qmt", "Festivities-1", false},
    {"Festivities", "Festivities2.qmt", "Festivities-2", true},
};

int AnswerSceneText(int kind, unsigned long, unsigned long answer, void*) {
  if (kind != kMenuSceneText) return 0;
  *reinterpret_cast<std::string*>(answer) = "Our trip";
  return 1;
}

std::filesystem::path GoldenPath(const ThemeCase& theme) {
  return std::filesystem::path(CORVALA_MENU_GOLDEN_DIR) / (std::string(theme.category) + "_" + theme.file + ".png");
}

// The DIB as a top-down 32-bit buffer.
std::unique_ptr<K32Buffer> FromDib(const BITMAPINFOHEADER* dib) {
  std::unique_ptr<K32Buffer> buffer(NewBuf32(24, dib->biWidth, dib->biHeight));
  for (int y = 0; y < dib->biHeight; ++y) {
    for (int x = 0; x < dib->biWidth; ++x) {
      const std::uint32_t c = DibPixel(dib, x, y);
      std::uint8_t* p = buffer->Row(y) + x * 4;
      p[0] = static_cast<std::uint8_t>(c >> 16);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c);
      p[3] = 255;
    }
  }
  return buffer;
}

}  // namespace

TEST(DefaultThemes, EachLoadsRendersAndMatchesItsGoldenPicture) {
  const bool update = std::getenv("CORVALA_UPDATE_GOLDEN") != nullptr;
  for (const ThemeCase& theme : kThemes) {
    const std::filesystem::path path = std::filesystem::path(CORVALA_THEME_DIR) / theme.category / theme.file;
    CMenuPageRenderer renderer;
    renderer.SetCallback(AnswerSceneText, nullptr);
    ASSERT_TRUE(renderer.Load(path.string(), 8, "My Title", true)) << path;
    EXPECT_EQ(renderer.TemplateName(), theme.name);
    EXPECT_EQ(renderer.SlotsPerPage(), 6);
    EXPECT_EQ(renderer.Highlights().scene.image, theme.imageHighlights);
    EXPECT_EQ(renderer.Highlights().nav.pair, 1);
    ASSERT_TRUE(renderer.SetPageTitle("Summer 2026"));
    ASSERT_TRUE(renderer.PreparePage(0, true, true, true));
    ASSERT_TRUE(renderer.ShowSceneNumbers(true));
    // Six slots and the four buttons.
    EXPECT_EQ(renderer.ButtonTable().size(), 10u);
    BITMAPINFOHEADER* dib = nullptr;
    ASSERT_TRUE(renderer.RenderPicture(&dib));
    const std::unique_ptr<K32Buffer> picture = FromDib(dib);
    if (update) {
      std::vector<std::uint8_t> png;
      ASSERT_TRUE(EncodePngBytes(*picture, png));
      std::ofstream(GoldenPath(theme), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
      continue;
    }
    const std::vector<std::uint8_t> png = corvala::testing::ReadFileBytes(GoldenPath(theme));
    const std::unique_ptr<K32Buffer> golden(DecodePngBytes(png));
    ASSERT_TRUE(golden) << GoldenPath(theme);
    ASSERT_EQ(golden->width, 720);
    ASSERT_EQ(golden->height, 480);
    // Small differences (rounding in the scaler or the rasteriser) on a few
    // pixels are allowed; a moved text or a missing object is not.
    int off = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 720; ++x) {
        const std::uint8_t* a = picture->Row(y) + x * 4;
        const std::uint8_t* b = golden->Row(y) + x * 4;
        for (int c = 0; c < 3; ++c) {
          if (std::abs(a[c] - b[c]) > 24) {
            ++off;
            break;
          }
        }
      }
    }
    EXPECT_LT(off, 720 * 480 / 500) << theme.file;
  }
}

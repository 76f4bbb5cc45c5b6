// The whole guide grid offscreen against its golden picture: a fixture
// guide of three networks under TZ=Europe/Berlin with the guide clock at
// 21:40 UTC (the grid at 23:30 local, so the time bar shows the next day's
// date at 0:00), both pairs of navigation buttons, category colours with a
// gradient, a programme that began before the range, one that ends after
// it, a gap, a programme hidden by the age filter and a short information.
// The picture is compared pixel for pixel: drawing faster must not change
// a pixel. CORVALA_UPDATE_GOLDEN=1 writes it anew (after a deliberate
// change of the look); a mismatch leaves what was drawn next to the test's
// temporary files.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "libs/teletext/windows/epg_window.h"
#include "libs/teletext/windows/tests/epg_test_support.h"

namespace epg_test {
namespace {

const SEpgWindowTexts kGoldenTexts{"Guide", "Information", "Time bar", "Navigate", "No information", "Hidden"};

struct SGoldenGrid {
  CZoneAndClock zone{At(21, 40)};
  CFixtureGuide guide;
  CHost host;
  CEPGWindow window{&guide.database};

  SGoldenGrid() {
    guide.Networks({{0x1234, "ARD"}, {0x5678, "ZDF"}, {0x9ABC, "ARTE"}}, "Videotext Guide");
    // ARD: began before the range, a gap, a film hidden by age, one past the end.
    guide.Programme(0, At(20, 45), At(21, 50), "Tagesthemen", "Mit dem Wetter", "", 0x11);
    guide.Programme(0, At(22, 15), At(23, 15), "Spielfilm", "", "", 0x22, 8);  // age 16
    guide.Programme(0, At(23, 15), At(1, 30, 27), "Nachtkonzert", "", "", 0x31);
    // ZDF: short pieces, one without a category colour.
    guide.Programme(1, At(21, 30), At(22, 0), "heute journal", "", "", 0x12);
    guide.Programme(1, At(22, 0), At(22, 45), "Markus Lanz", "Gespr\xE4" "ch", "", 0x05);
    guide.Programme(1, At(22, 45), At(23, 45), "Dokumentation \xFC" "ber B\xE4ume", "", "", 0x45);
    // ARTE: nothing but one programme late in the range.
    guide.Programme(2, At(23, 0), At(23, 20), "Kurzfilm", "", "", 0x53);
    EXPECT_TRUE(host.Make(620, 320));
    EXPECT_EQ(window.Create(RECT{0, 0, 600, 300}, &host, kGoldenTexts), 1);
    EXPECT_EQ(window.SetNavigationButtons(0, 16, 16, 101, 102, 103, 104), S_OK);
    EXPECT_EQ(window.SetNavigationButtons(1, 14, 16, 105, 106, 107, 108), S_OK);
    window.SetColours(129, RGB(0xFF, 0xFF, 0xFF), RGB(0, 0x40, 0x80), RGB(0, 0x80, 0xFF), 0x808080, RGB(0xFF, 0xFF, 0));
    window.SetColours(130, RGB(0xFF, 0xFF, 0xFF), RGB(0x60, 0, 0x20), kEpgNoColour, 0x808080, RGB(0xFF, 0xFF, 0xFF));
    window.SetColours(131, RGB(0xFF, 0xFF, 0xFF), RGB(0x50, 0x30, 0), kEpgNoColour, 0x808080, RGB(0xFF, 0xFF, 0xFF));
    window.SetColours(132, RGB(0xC0, 0xC0, 0xC0), RGB(0x20, 0x50, 0x20), RGB(0x60, 0x90, 0x20), 0, RGB(0xFF, 0xFF, 0xFF));
    window.SetColours(133, RGB(0xFF, 0xFF, 0xFF), RGB(0x30, 0x30, 0x30), RGB(0x80, 0x80, 0x80), 0, RGB(0xFF, 0xFF, 0xFF));
    window.SetFilter(0, 12, 0);
    EXPECT_EQ(window.AttachDatabase(), S_OK);
    PumpPending();
  }
};

TEST(EpgGridGolden, TheWholeGridMatchesItsPicture) {
  SGoldenGrid g;
  ASSERT_EQ(g.window.RowCount(), 3u);
  ASSERT_EQ(g.window.TimeBar().GridTime(), At(21, 30));
  const QImage drawn = Grab(g.window);
  ASSERT_EQ(drawn.size(), QSize(600, 300));
  const std::string path = std::string(EPG_GOLDEN_DIR) + "/epg_grid.png";
  if (std::getenv("CORVALA_UPDATE_GOLDEN")) {
    ASSERT_TRUE(drawn.save(QString::fromStdString(path), "PNG"));
    return;
  }
  QImage golden;
  ASSERT_TRUE(golden.load(QString::fromStdString(path), "PNG")) << path;
  golden = golden.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(golden.size(), drawn.size());
  int differing = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (Pixel(drawn, x, y) == Pixel(golden, x, y)) continue;
      if (differing++ == 0) first = QPoint(x, y);
    }
  }
  if (differing) {
    const std::string kept = (corvala::testing::MakeTempDir("epg_golden") / "epg_grid_drawn.png").string();
    drawn.save(QString::fromStdString(kept), "PNG");
    ADD_FAILURE() << differing << " pixels differ, the first at (" << first.x() << ", " << first.y()
                  << "); drawn: " << kept;
  }

  // Drawn again after the grid moved there and back: the same picture.
  ASSERT_EQ(g.window.Navigate(kEpgIdLater, 30), S_OK);
  Grab(g.window);
  ASSERT_EQ(g.window.Navigate(kEpgIdEarlier, 30), S_OK);
  const QImage again = Grab(g.window);
  EXPECT_TRUE(again == drawn);
}

}  // namespace
}  // namespace epg_test

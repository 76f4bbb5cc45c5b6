/*
 * Turns a MenuFixture into a template in memory, then saves it as a file that the renderer can
 * load. Objects are appended in a fixed order: background and marker, the slots with their parts,
 * navigation, title, page number and finally the extras. Tests depend on that order, for instance
 * when they put a duplicate or a late marker in extra, or take the last object's index.
 */
#include "libs/menurender/tests/menu_fixtures.h"

#include <gtest/gtest.h>

#include "components/menutemplate/qmt_builder.h"
#include "testing/test_support.h"

QmtTemplate BuildMenu(const MenuFixture& f) {
  QmtTemplate qmt;
  qmt.width = static_cast<std::uint32_t>(f.width);
  qmt.height = static_cast<std::uint32_t>(f.height);
  // Fixture coordinates are given at 720 x 480 and scaled to the template.
  const auto sx = [&](int v) { return v * f.width / 720; };
  // Multiplies before dividing: at height 240, 120 becomes 60, whereas 240 / 480 first would give
  // 0.
  const auto sy = [&](int v) { return v * f.height / 480; };
  auto& objects = qmt.objects;
  const QmtObject marker = QmtPicture(f.marker, 0, 0, sx(40), sy(40), SolidPng(2, 2, 0x000000FF));
  if (f.markerFirst) objects.push_back(marker);
  objects.push_back(QmtPicture(f.background, 0, 0, f.width, f.height, SolidPng(8, 8, kFixtureBackground)));
  if (!f.markerFirst) objects.push_back(marker);
  for (int k = 1; k <= f.slots; ++k) {
    // Stays in 720 x 480 units until sx is applied: slot 2 starts at 60 + 220 = 280.
    const int x = f.slotX0 + (k - 1) * f.slotStep;
    const std::string n = std::to_string(k);
    if (f.sceneHighlights) {
      objects.push_back(QmtPicture("HLI_" + n, sx(x - 4), sy(f.slotY - 4), sx(f.slotWidth + 8), sy(f.slotHeight + 8),
                                   SolidPng(2, 2, 0x00FF00FF)));
    }
    if (f.frames) {
      objects.push_back(QmtPicture("FRAME_" + n, sx(x - 6), sy(f.slotY - 6), sx(f.slotWidth + 12),
                                   sy(f.slotHeight + 12), SolidPng(2, 2, 0x00C0C0C0)));
    }
    // Names may be given for the first slots alone; the rest fall back to SCENE_<k>.
    const std::string sceneName = static_cast<std::size_t>(k) <= f.sceneNames.size() ? f.sceneNames[k - 1]
                                                                                      : "SCENE_" + n;
    objects.push_back(QmtPicture(sceneName, sx(x), sy(f.slotY), sx(f.slotWidth), sy(f.slotHeight),
                                 SolidPng(4, 4, kFixtureSlot)));
    if (f.labels) {
      // The anchor is the slot's middle, 60 + 160 / 2 = 140 for slot 1, ten pixels below its lower
      // edge.
      objects.push_back(QmtText("TEXT_" + n, "Scene " + n, "DejaVu Sans", 16, kFixtureLabel, 2,
                                sx(x + f.slotWidth / 2), sy(f.slotY + f.slotHeight + 10)));
    }
    if (f.numbers) {
      objects.push_back(QmtText("NUMBER_" + n, n, "DejaVu Sans", 14, 0x0000FF00, 0, sx(x + 4), sy(f.slotY + 4)));
    }
  }
  for (std::size_t i = 0; i < f.navWords.size(); ++i) {
    const int x = 80 + static_cast<int>(i) * 160;
    // The whole word goes into the name, so a word may carry options such as /NOTXT.
    objects.push_back(QmtPicture("BTN_" + f.navWords[i], sx(x), sy(400), sx(100), sy(40), SolidPng(2, 2, 0x00A0A0A0)));
    objects.push_back(QmtText("BTNTXT_" + f.navWords[i], f.navWords[i], "DejaVu Sans", 12, 0, 2, sx(x + 50),
                              sy(410)));
  }
  if (f.title) {
    objects.push_back(QmtText("TITLE_1", "Template title", "DejaVu Sans", 28, kFixtureTitle, 2, sx(360), sy(30), 1));
  }
  if (f.pageNumber) objects.push_back(QmtText("OBJ_PAGENO", "1/1", "DejaVu Sans", 14, 0x00FFFFFF, 1, sx(690), sy(450)));
  // Extras are not scaled; they must be given in the template's own coordinates.
  for (const QmtObject& object : f.extra) objects.push_back(object);
  return qmt;
}

// A failed write is reported without stopping, and the path is returned all the same.
std::string WriteMenu(const QmtTemplate& qmt, const std::string& fileName) {
  const std::string path = (corvala::testing::MakeTempDir("menu") / fileName).string();
  std::string error;
  EXPECT_TRUE(WriteQmtFile(path, qmt, error)) << error;
  return path;
}

// Loading templates: which objects are required, how they are found, and
// that a failed load leaves nothing behind.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/menutemplate/qmt_builder.h"
#include "libs/menurender/menu_page_renderer.h"
#include "libs/menurender/tests/menu_fixtures.h"

namespace {

// Returning 0 means "not answered" for whatever kind is asked.
int NoAnswer(int, unsigned long, unsigned long, void*) { return 0; }

// Record lists keep empty places for slot numbers without an object, so size() gives the highest
// number and not how many there are.
int CountPresent(const MenuRecordList& list) {
  int n = 0;
  for (const auto& r : list) n += r.has_value();
  return n;
}

// Current page -1 tells "no template" from page 0. EXPECT is used throughout so that one leftover
// does not hide the others.
void ExpectCleared(const CMenuPageRenderer& renderer, const char* what) {
  EXPECT_EQ(renderer.Component(), nullptr) << what;
  EXPECT_EQ(renderer.PageCount(), 0) << what;
  EXPECT_EQ(renderer.CurrentPage(), -1) << what;
  EXPECT_EQ(renderer.SlotsPerPage(), 0) << what;
  EXPECT_TRUE(renderer.Scenes().empty()) << what;
  EXPECT_TRUE(renderer.TemplateName().empty()) << what;
}

// For objects whose name is what matters; the place, size and black pixel are arbitrary.
QmtObject Picture(const std::string& name) { return QmtPicture(name, 10, 10, 20, 20, SolidPng(1, 1, 0)); }

}  // namespace

// Each row makes its change to a fixture that loads as it stands, so a failing load can be put
// down to that change.
TEST(MenuLoad, RequiredObjectsTable) {
  struct Case {
    const char* what;
    std::function<void(MenuFixture&)> change;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"complete", [](MenuFixture&) {}, true},
      {"no background", [](MenuFixture& f) { f.background = "BACKDROP"; }, false},
      {"background without /S1", [](MenuFixture& f) { f.background = "IMG_BG /A1:00FF00,1 /CP1:S1,A1"; }, false},
      {"background without /A1", [](MenuFixture& f) { f.background = "IMG_BG /S1:FF0000,50 /CP1:S1,A1"; }, false},
      {"background without /CP1", [](MenuFixture& f) { f.background = "IMG_BG /S1:FF0000,50 /A1:00FF00,1"; }, false},
      {"background with /NAME", [](MenuFixture& f) { f.background += " /NAME:x"; }, false},
      {"no template marker", [](MenuFixture& f) { f.marker = "MARKER"; }, false},
      {"marker without /NAME", [](MenuFixture& f) { f.marker = "IMG_TEMPLATE"; }, false},
      {"no scene slot", [](MenuFixture& f) { f.slots = 0; }, false},
      {"no number", [](MenuFixture& f) { f.numbers = false; }, false},
      {"no PREVIOUS", [](MenuFixture& f) { f.navWords = {"NEXT", "PLAYALL", "MENU"}; }, false},
      {"no NEXT", [](MenuFixture& f) { f.navWords = {"PREVIOUS", "PLAYALL", "MENU"}; }, false},
      {"no PLAYALL", [](MenuFixture& f) { f.navWords = {"PREVIOUS", "NEXT", "MENU"}; }, false},
      {"no MENU", [](MenuFixture& f) { f.navWords = {"PREVIOUS", "NEXT", "PLAYALL"}; }, false},
      {"size 0", [](MenuFixture& f) { f.width = 0; }, false},
      {"marker first (second pass)", [](MenuFixture& f) { f.markerFirst = true; }, true},
      {"no labels, frames, highlights, page number or title",
       [](MenuFixture& f) {
         // Numbers stay on here, because a template without any of them is refused by the row
         // above.
         f.labels = f.frames = f.sceneHighlights = f.pageNumber = f.title = false;
       },
       true},
      {"a template twice the size", [](MenuFixture& f) { f.width = 1440; f.height = 960; }, true},
  };
  for (const Case& c : cases) {
    // Fixture and renderer are new for each row, so ExpectCleared sees what this load left and not
    // the state of an earlier one.
    MenuFixture fixture;
    c.change(fixture);
    const std::string path = WriteMenu(BuildMenu(fixture), "load.qmt");
    CMenuPageRenderer renderer;
    renderer.SetCallback(NoAnswer, nullptr);
    // EXPECT rather than ASSERT, so that the remaining rows still run after a wrong result.
    EXPECT_EQ(renderer.Load(path, 4, "Title", true), c.loads) << c.what;
    if (c.loads) {
      EXPECT_EQ(renderer.CurrentPage(), 0) << c.what;
      EXPECT_EQ(renderer.TemplateName(), "Fixture") << c.what;
      EXPECT_EQ(renderer.SlotsPerPage(), fixture.slots) << c.what;
    } else {
      ExpectCleared(renderer, c.what);
    }
  }
}

TEST(MenuLoad, BackgroundWithoutA1IsPassedOverForALaterCompleteOne) {
  MenuFixture fixture;
  // Has /S1 and /CP1 but lacks /A1, so the loader has to go on to the background among the extras.
  fixture.background = "IMG_BG /S1:FF0000,50 /CP1:S1,A1";
  fixture.extra.push_back(Picture("IMG_BG /S1:00FF00,20 /A1:0000FF,100 /CP1:S1,A1"));
  // The marker must come after the background for the first pass; put it last.
  fixture.marker = "DECOR";
  fixture.extra.push_back(Picture("IMG_TEMPLATE /NAME:Late"));
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(fixture), "bg.qmt"), 1, "", true));
  ASSERT_TRUE(renderer.Highlights().sSets[0]);
  // 00FF00 is the second background's /S1. Had the first been used, this would be 0x000000FF.
  EXPECT_EQ(renderer.Highlights().sSets[0]->color, 0x0000FF00u);
  EXPECT_EQ(renderer.TemplateName(), "Late");
}

TEST(MenuLoad, NamesAndSlotNumbers) {
  MenuFixture fixture;
  fixture.slots = 4;
  // Case is ignored, so scene_1 counts. The numbers 0 and 100 and the letter X do not make a slot.
  fixture.sceneNames = {"scene_1", "SCENE_0", "SCENE_100", "SCENE_X"};
  fixture.extra.push_back(Picture("SCENE_1 /HL:CP1"));  // slot 1 taken already
  fixture.extra.push_back(Picture("Scene_9"));
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(fixture), "names.qmt"), 1, "", true));
  EXPECT_EQ(renderer.SlotsPerPage(), 2);  // scene_1 and Scene_9
  EXPECT_EQ(CountPresent(renderer.Scenes()), 2);
  // A slot's place is its number less one: Scene_9 lands at index 8, and indexes 1 to 7 stay
  // empty.
  ASSERT_EQ(renderer.Scenes().size(), 9u);
  EXPECT_TRUE(renderer.Scenes()[0]);
  // The duplicate carries /HL:CP1, so a pair here would mean that it had taken the place of the
  // first.
  EXPECT_FALSE(renderer.Scenes()[0]->own.HasPair());  // the later duplicate did not replace it
  EXPECT_TRUE(renderer.Scenes()[8]);
}

TEST(MenuLoad, EmptyTemplateNameStillLoads) {
  // The name is empty after both passes; the third pass classifies anyway.
  for (const bool markerFirst : {false, true}) {
    MenuFixture fixture;
    // The option is present but has no value. That differs from a marker without /NAME, which the
    // table above expects to fail.
    fixture.marker = "IMG_TEMPLATE /NAME";
    fixture.markerFirst = markerFirst;
    CMenuPageRenderer renderer;
    ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(fixture), "noname.qmt"), 1, "", true)) << markerFirst;
    EXPECT_EQ(renderer.TemplateName(), "");
    EXPECT_EQ(renderer.SlotsPerPage(), 3);
  }
}

TEST(MenuLoad, LongTemplateNameIsCutAtACharacter) {
  MenuFixture fixture;
  // The two-byte character takes bytes 39 and 40 of the name. The expected 38 letters show that it
  // is dropped whole, with no stray first byte left at the end.
  fixture.marker = "IMG_TEMPLATE /NAME:" + std::string(38, 'a') + "\xC3\xA9xyz";
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(fixture), "longname.qmt"), 1, "", true));
  EXPECT_EQ(renderer.TemplateName(), std::string(38, 'a'));
}

TEST(MenuLoad, DamagedFilesFailAndAFailedReloadClearsThePreviousTemplate) {
  const QmtTemplate good = BuildMenu(MenuFixture{});
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(SerializeQmt(good, bytes, error));
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(WriteMenu(good, "good.qmt"), 3, "", true));
  // Three missing bytes at the end are enough to make the file unreadable while its start stays
  // intact.
  bytes.resize(bytes.size() - 3);
  // Used for its path alone: the empty template written here is overwritten with the shortened
  // bytes below.
  const std::string truncated = WriteMenu(QmtTemplate{}, "truncated.qmt");
  {
    std::FILE* file = std::fopen(truncated.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  // A file the engine cannot read fails before anything is cleared.
  EXPECT_FALSE(renderer.Load(truncated, 3, "", true));
  // The component of good.qmt is still there, so a caller keeps a working menu after this kind of
  // failure.
  EXPECT_NE(renderer.Component(), nullptr);
  // A file that reads but lacks a required object clears everything.
  MenuFixture noNumbers;
  noNumbers.numbers = false;
  EXPECT_FALSE(renderer.Load(WriteMenu(BuildMenu(noNumbers), "nonumbers.qmt"), 3, "", true));
  ExpectCleared(renderer, "after a failed load");
  // With nothing loaded, preparing a page has to fail and not work on old records.
  EXPECT_FALSE(renderer.PreparePage(0, true, true, true));
}

TEST(MenuLoad, ShortWayKeepsTheComponentAndTakesTheSceneCount) {
  const std::string path = WriteMenu(BuildMenu(MenuFixture{}), "short.qmt");
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(path, 7, "", true));
  // Seven scenes on three slots need three pages; the four scenes given later need two.
  EXPECT_EQ(renderer.PageCount(), 3);
  // The second argument switches PLAYALL off; the checks after the reload look for that choice.
  ASSERT_TRUE(renderer.PreparePage(2, false, true, false));
  const HWCCOMP component = renderer.Component();
  // The last argument, false, asks for the short way: same template, new scene count.
  ASSERT_TRUE(renderer.Load(path, 4, "", false));
  EXPECT_EQ(renderer.Component(), component);
  EXPECT_EQ(renderer.PageCount(), 2);
  EXPECT_EQ(renderer.CurrentPage(), 1);  // moved back to the last page
  ASSERT_TRUE(renderer.Nav(kNavPlayAll));
  // The button stays hidden across the reload, both in the renderer's record and, as checked
  // below, in the engine's object.
  EXPECT_FALSE(renderer.Nav(kNavPlayAll)->shown);
  WcObjectInfo info;
  ASSERT_NE(wcGetObjInfo(component, renderer.Nav(kNavPlayAll)->index, &info), 0);
  EXPECT_EQ(info.shown, 0);
}

// BuildMenu halves slot 1 to 30, 60, 80 x 50, and loading must double it back to 60, 120, 160 x
// 100.
TEST(MenuLoad, ObjectsAreScaledToTheDvdFrame) {
  MenuFixture fixture;
  fixture.width = 360;
  fixture.height = 240;
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(fixture), "half.qmt"), 1, "", true));
  const auto& slot = renderer.Scenes()[0];
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->x, kSlotX0);
  EXPECT_EQ(slot->y, kSlotY);
  EXPECT_EQ(slot->width, kSlotWidth);
  EXPECT_EQ(slot->height, kSlotHeight);
}

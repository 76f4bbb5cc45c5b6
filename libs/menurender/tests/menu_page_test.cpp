// Preparing pages: visibility in preview and page form, label texts and
// styles through the callback, titles and the safe text box.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "components/menutemplate/qmt_builder.h"
#include "libs/menurender/menu_page_renderer.h"
#include "libs/menurender/tests/menu_fixtures.h"

// What the callback should answer, and a count of what it was asked. A test fills it in between
// calls to PreparePage to change the next page's answers.
struct MenuPageAnswers {
  // Keyed by scene index from 0; a scene without an entry is left unanswered.
  std::map<unsigned long, std::string> texts;
  // -1 stands for no answer, because 0 is a colour in its own right (black).
  int color = -1;
  int size = 0;
  // Indexed by kind, 1 to 6; place 0 stays unused.
  int calls[7] = {};
};

namespace {

// A callback that answers the kinds it is given, per scene index for kind 2.

int Answer(int kind, unsigned long scene, unsigned long answer, void* user) {
  // user is the pointer given to SetCallback, and answer is the address of the caller's variable
  // as an integer. Its type depends on the kind: a string for texts, an int for colour and size.
  auto* a = static_cast<MenuPageAnswers*>(user);
  // The range check keeps an unexpected kind from writing outside calls.
  if (kind >= 1 && kind <= 6) ++a->calls[kind];
  if (kind == kMenuSceneText) {
    auto found = a->texts.find(scene);
    // Returns 0 without touching the caller's string, which is how "unanswered" differs from an
    // empty text.
    if (found == a->texts.end()) return 0;
    *reinterpret_cast<std::string*>(answer) = found->second;
    return 1;
  }
  if (kind == kMenuLabelColor && a->color != -1) {
    *reinterpret_cast<int*>(answer) = a->color;
    return 1;
  }
  if (kind == kMenuLabelSize && a->size > 0) {
    *reinterpret_cast<int*>(answer) = a->size;
    return 1;
  }
  return 0;
}

// Reads the engine's object and not the renderer's record, so the tests see what would be drawn.
std::string Text(const CMenuPageRenderer& r, int index) {
  std::string text;
  EXPECT_NE(wcGetTextString(r.Component(), index, &text), 0);
  return text;
}

// Visibility is held twice, in the record and in the engine's object. Each call also checks that
// the two agree, so a test using Shown covers both.
bool Shown(const CMenuPageRenderer& r, const std::optional<MenuObjectRecord>& record) {
  WcObjectInfo info;
  EXPECT_TRUE(record.has_value());
  // A missing record has already been reported above; leaving here avoids dereferencing it.
  if (!record || !wcGetObjInfo(r.Component(), record->index, &info)) return false;
  EXPECT_EQ(info.shown != 0, record->shown);
  return info.shown != 0;
}

int Color(const CMenuPageRenderer& r, int index) {
  WcColorBlock block;
  EXPECT_NE(wcGetObjColor(r.Component(), index, &block), 0);
  // The text colour is the third word of the block, in 0x00BBGGRR order.
  return static_cast<int>(block.words[2]);
}

int Size(const CMenuPageRenderer& r, int index) {
  int size = 0;
  EXPECT_NE(wcGetObjFontSize(r.Component(), index, &size), 0);
  return size;
}

}  // namespace

class MenuPage : public ::testing::Test {
 protected:
  // A failed ASSERT leaves this helper but not the test that called it, so later checks in that
  // test may fail as well.
  void Load(const MenuFixture& fixture, int scenes) {
    renderer.SetCallback(Answer, &answers);
    ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(fixture), "page.qmt"), scenes, "Default", true));
  }
  // Declared before renderer and therefore destroyed after it, so the pointer handed to
  // SetCallback stays valid for the renderer's whole life.
  MenuPageAnswers answers;
  CMenuPageRenderer renderer;
};


TEST_F(MenuPage, FiveScenesOnThreeSlots) {
  Load(MenuFixture{}, 5);
  EXPECT_EQ(renderer.PageCount(), 2);
  // The arguments are the page, PLAYALL wanted, MENU wanted, and preview.
  ASSERT_TRUE(renderer.PreparePage(1, true, true, false));
  EXPECT_EQ(renderer.CurrentPage(), 1);
  EXPECT_TRUE(Shown(renderer, renderer.Scenes()[0]));
  EXPECT_TRUE(Shown(renderer, renderer.Scenes()[1]));
  // Page 1 holds scenes 3 and 4 in the first two slots. The third is empty, so its picture, frame,
  // label and number must disappear together.
  EXPECT_FALSE(Shown(renderer, renderer.Scenes()[2]));
  EXPECT_FALSE(Shown(renderer, renderer.Frames()[2]));
  EXPECT_FALSE(Shown(renderer, renderer.Labels()[2]));
  EXPECT_FALSE(Shown(renderer, renderer.Numbers()[2]));
  EXPECT_TRUE(Shown(renderer, renderer.Nav(kNavPrevious)));
  EXPECT_TRUE(Shown(renderer, renderer.NavLabel(kNavPrevious)));
  EXPECT_FALSE(Shown(renderer, renderer.Nav(kNavNext)));
  EXPECT_FALSE(Shown(renderer, renderer.NavLabel(kNavNext)));
  EXPECT_TRUE(Shown(renderer, renderer.Nav(kNavMenu)));
  EXPECT_TRUE(Shown(renderer, renderer.PageNumber()));
  // Pages count from 0 in calls and from 1 in the text shown.
  EXPECT_EQ(Text(renderer, renderer.PageNumber()->index), "2/2");
  // Page 0: NEXT, no PREVIOUS, every slot; the MENU flag is taken.
  ASSERT_TRUE(renderer.PreparePage(0, true, false, false));
  EXPECT_FALSE(Shown(renderer, renderer.Nav(kNavPrevious)));
  EXPECT_TRUE(Shown(renderer, renderer.Nav(kNavNext)));
  EXPECT_FALSE(Shown(renderer, renderer.Nav(kNavMenu)));
  EXPECT_TRUE(Shown(renderer, renderer.Scenes()[2]));
  EXPECT_EQ(Text(renderer, renderer.PageNumber()->index), "1/2");
  // The button table of page 0: three slots, then NEXT and PLAYALL.
  EXPECT_EQ(renderer.ButtonTable().size(), 5u);
  // A hidden button gets no entry, and -1 says so. The entries after it close up, which puts NEXT
  // at 3, right behind slots 0 to 2.
  EXPECT_EQ(renderer.NavEntry(kNavPrevious), -1);
  EXPECT_EQ(renderer.NavEntry(kNavNext), 3);
  EXPECT_EQ(renderer.NavEntry(kNavPlayAll), 4);
  EXPECT_EQ(renderer.ButtonTable()[0].number, 1);
  EXPECT_EQ(renderer.ButtonTable()[0].rightNeighbour, 1);
}

TEST_F(MenuPage, OnePageHidesTheNumberAndPageOneFails) {
  Load(MenuFixture{}, 2);
  ASSERT_EQ(renderer.PageCount(), 1);
  ASSERT_TRUE(renderer.PreparePage(0, true, true, false));
  EXPECT_FALSE(Shown(renderer, renderer.PageNumber()));
  EXPECT_TRUE(Shown(renderer, renderer.Scenes()[1]));
  EXPECT_FALSE(Shown(renderer, renderer.Scenes()[2]));
  EXPECT_FALSE(renderer.PreparePage(1, true, true, false));
  // A refused page leaves the current one as it was.
  EXPECT_EQ(renderer.CurrentPage(), 0);
  EXPECT_FALSE(renderer.PreparePage(-1, true, true, false));
}

TEST_F(MenuPage, PreviewShowsEverySlotAndNinetyNine) {
  Load(MenuFixture{}, 1);
  ASSERT_TRUE(renderer.PreparePage(0, true, true, false));
  // With one scene the third slot is hidden in page form; the same call with preview set brings it
  // back.
  EXPECT_FALSE(Shown(renderer, renderer.Scenes()[2]));
  ASSERT_TRUE(renderer.PreparePage(0, true, true, true));
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(Shown(renderer, renderer.Scenes()[k]));
    EXPECT_TRUE(Shown(renderer, renderer.Labels()[k]));
    EXPECT_TRUE(Shown(renderer, renderer.Numbers()[k]));
  }
  EXPECT_TRUE(Shown(renderer, renderer.PageNumber()));
  EXPECT_EQ(Text(renderer, renderer.PageNumber()->index), "99/99");
  EXPECT_TRUE(Shown(renderer, renderer.Nav(kNavPrevious)));
  EXPECT_TRUE(Shown(renderer, renderer.Nav(kNavNext)));
  // Hidden numbers stay hidden in preview once switched off.
  ASSERT_TRUE(renderer.ShowSceneNumbers(false));
  EXPECT_FALSE(Shown(renderer, renderer.Numbers()[0]));
  // The switch is kept by the renderer, so preparing a page does not turn the numbers on again.
  ASSERT_TRUE(renderer.PreparePage(0, true, true, true));
  EXPECT_FALSE(Shown(renderer, renderer.Numbers()[0]));
}

TEST_F(MenuPage, LabelsTakeTheFirstLabelsStyleUnlessAnswered) {
  MenuFixture fixture;
  fixture.labels = false;
  // The same place that BuildMenu would give its own labels: 120 + 100 + 10 = 230.
  const int y = kSlotY + kSlotHeight + 10;
  for (int k = 1; k <= 3; ++k) {
    const int x = kSlotX0 + (k - 1) * kSlotStep + kSlotWidth / 2;
    // Label 1 is white at 16 points, the others red at 30.
    fixture.extra.push_back(QmtText("TEXT_" + std::to_string(k), "t", "DejaVu Sans", k == 1 ? 16 : 30,
                                    k == 1 ? 0x00FFFFFF : 0x000000FF, 2, x, y));
  }
  Load(fixture, 3);
  // Label 1 supplies the defaults, so the red and the 30 points of the other two must not show up
  // on the page.
  EXPECT_EQ(renderer.LabelDefaults().color, 0x00FFFFFF);
  EXPECT_EQ(renderer.LabelDefaults().size, 16);
  // Scene 1 is left out on purpose to see what its label falls back to.
  answers.texts = {{0, "First"}, {2, "Third"}};
  ASSERT_TRUE(renderer.PreparePage(0, false, true, true));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Color(renderer, renderer.Labels()[k]->index), 0x00FFFFFF) << k;
    EXPECT_EQ(Size(renderer, renderer.Labels()[k]->index), 16) << k;
  }
  EXPECT_EQ(Text(renderer, renderer.Labels()[0]->index), "First");
  EXPECT_EQ(Text(renderer, renderer.Labels()[1]->index), "First");  // unanswered: the previous label's text
  EXPECT_EQ(Text(renderer, renderer.Labels()[2]->index), "Third");
  // One question per label. The count runs from the start of the test, so it also shows that
  // loading did not ask for a colour.
  EXPECT_EQ(answers.calls[kMenuLabelColor], 3);
  answers.color = 0x00123456;
  answers.size = 12;
  ASSERT_TRUE(renderer.PreparePage(0, false, true, true));
  // An answer from the callback goes before the first label's style.
  EXPECT_EQ(Color(renderer, renderer.Labels()[1]->index), 0x00123456);
  EXPECT_EQ(Size(renderer, renderer.Labels()[1]->index), 12);
}

TEST_F(MenuPage, FirstLabelTextUnansweredIsEmpty) {
  Load(MenuFixture{}, 3);
  ASSERT_TRUE(renderer.PreparePage(0, false, true, true));
  // There is no earlier label to take a text from, and the template's own "Scene 1" must not
  // remain.
  EXPECT_EQ(Text(renderer, renderer.Labels()[0]->index), "");
}

TEST_F(MenuPage, SafeTextBoxes) {
  MenuFixture fixture;
  // Number 9 puts this label at index 8 of Labels(), beyond the three of the fixture.
  fixture.extra.push_back(QmtText("TEXT_9", "left", "DejaVu Sans", 16, 0, 0, 100, 200));
  fixture.extra.push_back(QmtText("EXTRA_RIGHT", "right", "DejaVu Sans", 16, 0, 1, 500, 100));
  Load(fixture, 1);
  const WcSize left = renderer.SafeTextBox(renderer.Labels()[8]->index);
  // A left-aligned text may run from its anchor to the right margin of 36 pixels.
  EXPECT_EQ(left.cx, 584);          // 720 - 36 - 100
  EXPECT_EQ(left.cy, 480 - 24 - 200);
  const WcSize title = renderer.SafeTextBox(renderer.Title()->index);
  EXPECT_EQ(title.cx, 648);         // centred at 360: min(648, 720)
  // BuildMenu appends the extras last, so EXTRA_RIGHT is the object with the highest index.
  const int rightIndex = wcGetObjCount(renderer.Component()) - 1;
  // A right-aligned text grows to the left, from 500 back to the margin at 36: 464 pixels.
  EXPECT_EQ(renderer.SafeTextBox(rightIndex).cx, 500 - 36);
  EXPECT_EQ(renderer.SafeTextBox(-5).cx, 0);
}

TEST_F(MenuPage, AnchorFarOutsideTheFrameGivesNoBoxAndFailsThePage) {
  MenuFixture fixture;
  fixture.labels = false;
  // A centred label anchored two thousand million pixels to the left.
  fixture.extra.push_back(QmtText("TEXT_1", "far", "DejaVu Sans", 16, 0, 2, -2000000000, 200));
  Load(fixture, 1);
  const WcSize box = renderer.SafeTextBox(renderer.Labels()[0]->index);
  // A negative width means that there is no room at all for the text.
  EXPECT_LT(box.cx, 0);
  // Gives the label something to fit, so that the missing box matters to PreparePage.
  answers.texts = {{0, "Far"}};
  EXPECT_FALSE(renderer.PreparePage(0, false, true, true));
}

TEST_F(MenuPage, TitlesDefaultAndCallerSet) {
  Load(MenuFixture{}, 5);
  ASSERT_TRUE(renderer.PreparePage(0, false, true, false));
  EXPECT_EQ(Text(renderer, renderer.Title()->index), "Default");
  ASSERT_EQ(renderer.TitleRecords().size(), 1u);
  // The record came from the default title passed to Load and not from SetPageTitle.
  EXPECT_FALSE(renderer.TitleRecords()[0]->callerSet);
  // Applies to the current page, which is page 0 here.
  ASSERT_TRUE(renderer.SetPageTitle("Holiday 2026"));
  ASSERT_TRUE(renderer.PreparePage(1, false, true, false));
  EXPECT_EQ(Text(renderer, renderer.Title()->index), "Default");  // page 1 has no title of its own
  ASSERT_TRUE(renderer.PreparePage(0, false, true, false));
  EXPECT_EQ(Text(renderer, renderer.Title()->index), "Holiday 2026");
  // Changing the text leaves the template's title colour in place.
  EXPECT_EQ(Color(renderer, renderer.Title()->index), static_cast<int>(kFixtureTitle));
  // A title that cannot fit its box fails the page.
  ASSERT_TRUE(renderer.SetPageTitle(std::string(200, 'W')));
  // 200 wide letters at the fixture's 28 points do not fit, and the page is refused rather than
  // shown with a cut title.
  EXPECT_FALSE(renderer.PreparePage(0, false, true, false));
}

TEST_F(MenuPage, NoTitleObjectAndNoRecordRefusesATitle) {
  MenuFixture fixture;
  fixture.title = false;
  Load(fixture, 1);
  EXPECT_FALSE(renderer.SetPageTitle("x"));
  EXPECT_TRUE(renderer.TitleRecords().empty());
}

TEST_F(MenuPage, SceneHighlightPairIgnoresImagesAndSceneOptions) {
  MenuFixture fixture;
  fixture.sceneHighlights = true;
  fixture.marker = "IMG_TEMPLATE /NAME:Fixture /SCENEHL:CP1";
  fixture.sceneNames = {"SCENE_1 /HL:I"};
  Load(fixture, 3);
  // The fixture does contain HLI_ pictures, but with a colour pair for the scenes they are not
  // collected.
  EXPECT_TRUE(renderer.SceneHighlights().empty());
  EXPECT_FALSE(renderer.Scenes()[0]->own.image);
  // With /SCENEHL:I the highlight image joins the slot's area.
  MenuFixture image = fixture;
  image.marker = "IMG_TEMPLATE /NAME:Fixture /SCENEHL:I";
  Load(image, 3);
  ASSERT_TRUE(renderer.PreparePage(0, true, true, true));
  ASSERT_EQ(renderer.SceneHighlights().size(), 3u);
  // The picture stays hidden on the page, yet its rectangle counts towards the button's area.
  EXPECT_FALSE(Shown(renderer, renderer.SceneHighlights()[0]));
  // 60 - 4 = 56. The frame reaches out to 54, so this also shows that frames are not joined
  // without /FRAMEHL.
  EXPECT_EQ(renderer.ButtonTable()[0].left, kSlotX0 - 4);
  EXPECT_EQ(renderer.ButtonTable()[0].top, kSlotY - 4);
}

TEST_F(MenuPage, OwnPairsAndNoTextShapeTheAreas) {
  MenuFixture fixture;
  fixture.frames = true;
  // The options become part of the names of both the button and its label.
  fixture.navWords = {"PREVIOUS /HL:CP1 /NOTXT", "NEXT", "PLAYALL", "MENU"};
  fixture.marker = "IMG_TEMPLATE /NAME:Fixture /FRAMEHL:CP1";
  Load(fixture, 3);
  ASSERT_TRUE(renderer.PreparePage(0, true, true, true));
  // Frames joined (template-wide pair): the area grows by the frame's 6 pixels.
  EXPECT_EQ(renderer.ButtonTable()[0].left, kSlotX0 - 6);
  // PREVIOUS keeps its label out; NEXT's label lies inside its button anyway.
  ASSERT_TRUE(renderer.Nav(kNavPrevious)->noText);
  const ButtonEntry& previous = renderer.ButtonTable()[renderer.NavEntry(kNavPrevious)];
  // Exactly the button's picture: x 80 and width 100, with nothing added for the label.
  EXPECT_EQ(previous.left, 80);
  EXPECT_EQ(previous.right, 180);
}

TEST_F(MenuPage, EntryNumbersFollowTheNumberObjects) {
  MenuFixture fixture;
  // Drops the fixture's own numbers so that slot 2 can be left without one. Loading still works
  // because others are present.
  fixture.numbers = false;
  fixture.extra.push_back(QmtText("NUMBER_1", "1", "DejaVu Sans", 14, 0, 0, kSlotX0 + 4, kSlotY + 4));
  fixture.extra.push_back(QmtText("NUMBER_3", "3", "DejaVu Sans", 14, 0, 0, kSlotX0 + 2 * kSlotStep + 4, kSlotY + 4));
  Load(fixture, 3);
  ASSERT_TRUE(renderer.PreparePage(0, true, true, true));
  // Guards the three indexed checks that follow.
  ASSERT_GE(renderer.ButtonTable().size(), 3u);
  EXPECT_EQ(renderer.ButtonTable()[0].number, 1);
  // The entry itself exists; it is the number that is missing, and slot 3 keeps 3 instead of
  // moving up.
  EXPECT_EQ(renderer.ButtonTable()[1].number, -1);  // no NUMBER_2
  EXPECT_EQ(renderer.ButtonTable()[2].number, 3);
  // The slots in a row link left and right; the buttons below are reached downwards.
  EXPECT_EQ(renderer.ButtonTable()[1].leftNeighbour, 0);
  EXPECT_EQ(renderer.ButtonTable()[1].rightNeighbour, 2);
  const int down = renderer.ButtonTable()[0].down;
  // Entries 0 to 2 are the slots, so 3 or more is a navigation button. Which one is left open.
  EXPECT_GE(down, 3);
  // The link has to work both ways: up from that button leads back to the first slot.
  EXPECT_EQ(renderer.ButtonTable()[down].up, 0);
}

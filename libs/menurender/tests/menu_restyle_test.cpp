// Restyling a loaded template from layout, button style and frame style
// templates.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "components/menutemplate/qmt_builder.h"
#include "libs/menurender/button_arrangement.h"
#include "libs/menurender/menu_page_renderer.h"
#include "libs/menurender/tests/menu_fixtures.h"

namespace {

// Four rectangles of a row with a leading and a trailing margin in 720.
std::array<MemberRect, 4> Row(int leading, int width, int spacing) {
  std::array<MemberRect, 4> row;
  // Height 40 at y = 400 puts the centre line at 420, which the arrangement tests count on.
  for (int i = 0; i < 4; ++i) row[i] = {leading + i * (width + spacing), 400, width, 40};
  return row;
}

// Every object as (name, x, y, width, height, shown).
std::vector<std::string> Objects(HWCCOMP component) {
  // Keeps the component's order, so comparing two such lists also notices objects that were
  // reordered, added or removed.
  std::vector<std::string> all;
  for (int i = 0; i < wcGetObjCount(component); ++i) {
    WcObjectInfo info;
    wcGetObjInfo(component, i, &info);
    all.push_back(std::string(info.name) + " " + std::to_string(info.x) + "," + std::to_string(info.y) + " " +
                  std::to_string(info.width) + "x" + std::to_string(info.height) + (info.shown ? "" : " hidden"));
  }
  return all;
}

// The object named exactly `name`; its information, or an empty name.
WcObjectInfo Named(HWCCOMP component, const std::string& name) {
  for (int i = 0; i < wcGetObjCount(component); ++i) {
    WcObjectInfo info;
    wcGetObjInfo(component, i, &info);
    if (name == info.name) return info;
  }
  // Callers take an id of 0 as proof that the object does not exist.
  return WcObjectInfo{};
}

int PresentCount(const MenuRecordList& list) {
  int n = 0;
  for (const auto& r : list) n += r.has_value();
  return n;
}

// Slots of 120 at a step of 130 leave gaps of 10. Highlights are switched on so that the layout
// tests can also see them removed or copied along with their slots.
MenuFixture FiveSlots() {
  MenuFixture f;
  f.slots = 5;
  f.slotStep = 130;
  f.slotWidth = 120;
  f.slotHeight = 80;
  f.sceneHighlights = true;
  return f;
}

}  // namespace

TEST(MenuRestyle, RowAlignmentFromTheMargins) {
  struct Case {
    int leading, width, spacing;
    int alignment;
  };
  // 720 = leading + 4 width + 3 spacing + trailing.
  const Case cases[] = {
      {130, 115, 10, 1},  // 130 / 100 = 1.3: towards the end
      {76, 121, 20, 0},   // 76 / 100 = 0.76: towards the start
      {100, 115, 20, 2},  // 100 / 100: centred
  };
  // The trailing margin is 100 in every case, for example 720 - 130 - 4 x 115 - 3 x 10 = 100, so
  // the ratio that decides is simply the leading margin over 100.
  for (const Case& c : cases) {
    const RowArrangement row = FindRowArrangement(Row(c.leading, c.width, c.spacing), 720, 480);
    EXPECT_TRUE(row.horizontal);
    EXPECT_EQ(row.alignment, c.alignment) << c.leading;
    EXPECT_EQ(row.spacing, c.spacing);
  }
  // A column: by y within the height.
  std::array<MemberRect, 4> column;
  // The y values run 300, 240, 180, 120. The margins and the spacing (60 - 40 = 20) come out right
  // only if the members are taken by position, not by array order.
  for (int i = 0; i < 4; ++i) column[i] = {600, 300 - i * 60, 80, 40};  // given bottom first
  const RowArrangement vertical = FindRowArrangement(column, 720, 480);
  EXPECT_FALSE(vertical.horizontal);
  EXPECT_EQ(vertical.spacing, 20);
  EXPECT_EQ(vertical.alignment, 2);  // 120 above, 140 below: 0.857, centred
}

TEST(MenuRestyle, ArrangeButtonsByAlignment) {
  // Deliberately out of order: by x these are the fourth, first, second and third of the row. The
  // results must stay in the order given while the places follow x.
  const std::array<MemberRect, 4> buttons = {MemberRect{300, 10, 50, 20}, {0, 10, 50, 20}, {100, 10, 50, 20},
                                             {200, 10, 50, 20}};
  const std::array<MemberRect, 4> reference = Row(100, 100, 20);  // 100 .. 560, centre line y = 420
  struct Case {
    int alignment;
    std::array<int, 4> x;  // of the buttons in the order given
  };
  // Each step is a width of 50 plus the spacing of 10. Alignment 0 starts at the reference's left
  // end, 100; alignment 1 ends at its right end, 560; alignment 2 spreads from the middle of the
  // reference's central gap, which runs from 320 to 340.
  const Case cases[] = {
      {0, {100 + 3 * 60, 100, 160, 220}},
      {1, {560 - 50, 560 - 50 - 3 * 60, 560 - 50 - 2 * 60, 560 - 50 - 60}},
      // m = (340 + 220 + 100) / 2 = 330: the second ends at 325, the third starts at 335.
      {2, {335 + 60, 325 - 50 - 60, 325 - 50, 335}},
  };
  for (const Case& c : cases) {
    RowArrangement row;
    row.alignment = c.alignment;
    row.spacing = 10;
    const auto placed = ArrangeButtons(buttons, reference, row);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(placed[i].x, c.x[i]) << c.alignment << " " << i;
      // The buttons' own y of 10 is dropped: each is centred on the reference's line, half its
      // height of 20 above 420.
      EXPECT_EQ(placed[i].y, 420 - 10);
    }
  }
}

TEST(MenuRestyle, LayoutWithThreeSlotsOnFive) {
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(FiveSlots()), "five.qmt"), 10, "", true));
  ASSERT_EQ(renderer.SlotsPerPage(), 5);
  MenuFixture layout;
  layout.slots = 3;
  layout.slotX0 = 100;
  layout.slotStep = 200;
  layout.slotY = 150;
  layout.slotWidth = 150;
  layout.slotHeight = 90;
  ASSERT_TRUE(renderer.RestyleLayout(WriteMenu(BuildMenu(layout), "three.qmt")));
  EXPECT_EQ(renderer.SlotsPerPage(), 3);
  // Ten scenes on three slots need four pages, the last holding one; the five slots needed two.
  EXPECT_EQ(renderer.PageCount(), 4);
  EXPECT_EQ(PresentCount(renderer.Frames()), 3);
  EXPECT_EQ(PresentCount(renderer.SceneHighlights()), 3);
  EXPECT_EQ(PresentCount(renderer.Numbers()), 3);
  EXPECT_EQ(PresentCount(renderer.Labels()), 3);
  // Objects of the surplus slots must be deleted, not merely hidden: Named would still find a
  // hidden one.
  for (const char* gone : {"SCENE_4", "SCENE_5", "FRAME_4", "FRAME_5", "HLI_4", "HLI_5", "TEXT_5", "NUMBER_4"}) {
    EXPECT_EQ(Named(renderer.Component(), gone).id, 0) << gone;
  }
  const WcObjectInfo scene2 = Named(renderer.Component(), "SCENE_2");
  EXPECT_EQ(scene2.x, 300);
  EXPECT_EQ(scene2.y, 150);
  EXPECT_EQ(scene2.width, 150);
  EXPECT_EQ(scene2.height, 90);
  // The frame keeps its 6-pixel border, scaled by the slot's ratios (150 / 120, 90 / 80).
  const WcObjectInfo frame2 = Named(renderer.Component(), "FRAME_2");
  // The unscaled frame is 120 + 2 x 6 = 132 wide and 80 + 2 x 6 = 92 high. Sizes are rounded but
  // positions truncated, so 103.5 becomes 104 while 292.5 becomes 292; using one rule for both
  // would shift these values.
  EXPECT_EQ(frame2.width, 165);   // 132 x 1.25
  EXPECT_EQ(frame2.height, 104);  // 92 x 1.125 = 103.5, half away from zero
  EXPECT_EQ(frame2.x, 292);       // 300 - 6 x 1.25 = 292.5, truncated
  EXPECT_EQ(frame2.y, 143);       // 150 - 6 x 1.125 = 143.25
}

TEST(MenuRestyle, LayoutWithSevenSlotsOnFiveAndTheSamePathTwice) {
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(FiveSlots()), "five.qmt"), 10, "", true));
  MenuFixture layout;
  layout.slots = 7;
  layout.slotX0 = 20;
  // The seventh slot starts at 20 + 6 x 98 = 608 and ends at 698, still inside the 720 frame.
  layout.slotStep = 98;
  layout.slotWidth = 90;
  layout.slotHeight = 60;
  const std::string path = WriteMenu(BuildMenu(layout), "seven.qmt");
  ASSERT_TRUE(renderer.RestyleLayout(path));
  EXPECT_EQ(renderer.SlotsPerPage(), 7);
  EXPECT_EQ(PresentCount(renderer.Frames()), 7);
  EXPECT_EQ(PresentCount(renderer.SceneHighlights()), 7);
  EXPECT_EQ(PresentCount(renderer.Labels()), 7);
  EXPECT_EQ(PresentCount(renderer.Numbers()), 7);
  const WcObjectInfo scene7 = Named(renderer.Component(), "SCENE_7");
  EXPECT_EQ(scene7.x, 20 + 6 * 98);
  EXPECT_EQ(scene7.y, kSlotY);
  EXPECT_EQ(scene7.width, 90);  // a copy of slot 5 as resized
  std::string number;
  // Index 6 is slot 7. Slots 6 and 7 had no objects in the loaded template, and a number copied
  // unchanged from slot 5 would still read "5", so the text must be set anew.
  ASSERT_NE(wcGetTextString(renderer.Component(), renderer.Numbers()[6]->index, &number), 0);
  EXPECT_EQ(number, "7");
  const std::vector<std::string> before = Objects(renderer.Component());
  // Applying the same layout again must change nothing: no further slots, no second scaling.
  ASSERT_TRUE(renderer.RestyleLayout(path));
  EXPECT_EQ(Objects(renderer.Component()), before);
  // The restyled template still prepares and renders.
  EXPECT_TRUE(renderer.PreparePage(1, true, true, false));
  EXPECT_FALSE(renderer.RestyleLayout(""));
  EXPECT_FALSE(renderer.RestyleLayout("/no/such/layout.qmt"));
}

TEST(MenuRestyle, FrameStyleWithUnnumberedSceneAndFrame) {
  CMenuPageRenderer renderer;
  MenuFixture fixture;
  // Without frames in the template, the restyle has to create them instead of replacing existing
  // ones.
  fixture.frames = false;
  ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(fixture), "noframes.qmt"), 3, "", true));
  QmtTemplate style;
  style.width = 720;
  style.height = 480;
  // The frame stands 10 pixels outside the scene on every side. Without numbers in their names,
  // this one pair serves as the pattern for all slots.
  style.objects.push_back(QmtPicture("FRAME", 90, 90, 220, 120, SolidPng(2, 2, 0x00FFFFFF)));
  style.objects.push_back(QmtPicture("SCENE", 100, 100, 200, 100, SolidPng(2, 2, 0)));
  const std::string path = WriteMenu(style, "framestyle.qmt");
  ASSERT_TRUE(renderer.RestyleFrames(path));
  ASSERT_EQ(PresentCount(renderer.Frames()), 3);
  // In front of each slot: the frame's index is the slot's minus one.
  EXPECT_EQ(renderer.Frames()[1]->index + 1, renderer.Scenes()[1]->index);
  const WcObjectInfo frame = Named(renderer.Component(), "FRAME_2");
  EXPECT_EQ(frame.width, 176);  // 220 x 160 / 200
  EXPECT_EQ(frame.height, 120);
  // The style's scene is 200 x 100 and the slot 160 x 100, so the border scales by 0.8 across and
  // by 1 down: 8 pixels left, 10 above.
  EXPECT_EQ(frame.x, kSlotX0 + kSlotStep - 8);
  EXPECT_EQ(frame.y, kSlotY - 10);
  const std::vector<std::string> before = Objects(renderer.Component());
  ASSERT_TRUE(renderer.RestyleFrames(path));
  EXPECT_EQ(Objects(renderer.Component()), before);
}

TEST(MenuRestyle, FrameStyleWithHighlightImagesOnly) {
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(MenuFixture{}), "plain.qmt"), 3, "", true));
  QmtTemplate style;
  style.width = 720;
  style.height = 480;
  style.objects.push_back(QmtPicture("SCENE_1", 100, 100, 160, 100, SolidPng(2, 2, 0)));
  // The highlight stands 4 pixels outside a scene of the slot's own size, so it is carried over
  // unscaled. Slot 1 alone is given, yet all three slots receive a highlight.
  style.objects.push_back(QmtPicture("HLI_1", 96, 96, 168, 108, SolidPng(2, 2, 0x00FF00FF)));
  ASSERT_TRUE(renderer.RestyleFrames(WriteMenu(style, "hlistyle.qmt")));
  EXPECT_EQ(PresentCount(renderer.Frames()), 0);  // the old frames are gone
  ASSERT_EQ(PresentCount(renderer.SceneHighlights()), 3);
  EXPECT_TRUE(renderer.Highlights().scene.image);  // the marker's name gained /SCENEHL:I
  const WcObjectInfo hli = Named(renderer.Component(), "HLI_1");
  EXPECT_EQ(hli.x, kSlotX0 - 4);
  EXPECT_EQ(hli.width, 168);
  // Added highlights start hidden, like those a template brings itself.
  EXPECT_EQ(hli.shown, 0);
}

TEST(MenuRestyle, ButtonStyleReplacesTheFourButtons) {
  CMenuPageRenderer renderer;
  ASSERT_TRUE(renderer.Load(WriteMenu(BuildMenu(MenuFixture{}), "buttons.qmt"), 3, "", true));
  const int count = wcGetObjCount(renderer.Component());
  QmtTemplate style;
  style.width = 720;
  style.height = 480;
  for (const char* word : {"PREVIOUS", "NEXT", "PLAYALL", "MENU"}) {
    // All four lie at 0,0 because the style supplies only pictures and sizes; the places come from
    // the row being replaced.
    style.objects.push_back(QmtPicture(std::string("BTN_") + word, 0, 0, 60, 30, SolidPng(2, 2, 0x0000FFFF)));
  }
  ASSERT_TRUE(renderer.RestyleButtons(WriteMenu(style, "buttonstyle.qmt")));
  // An unchanged count shows that the old buttons were removed rather than left beneath the new
  // ones.
  EXPECT_EQ(wcGetObjCount(renderer.Component()), count);
  // The old row (80 .. 620 at 720) has margins 80 and 100: centred, spacing 60.
  const auto& previous = renderer.Nav(kNavPrevious);
  const auto& next = renderer.Nav(kNavNext);
  ASSERT_TRUE(previous && next);
  EXPECT_EQ(previous->width, 60);
  EXPECT_EQ(previous->height, 30);
  EXPECT_EQ(previous->y, 420 - 15);
  // The gap is the old row's, although the buttons are now narrower. The margins' ratio of 80 /
  // 100 = 0.8 still counts as centred, whereas 0.76 in RowAlignmentFromTheMargins does not.
  EXPECT_EQ(next->x - (previous->x + previous->width), 60);
  EXPECT_EQ(Named(renderer.Component(), "BTN_PREVIOUS").width, 60);
  QmtTemplate partial = style;
  // Drops BTN_MENU, the last one added: a style lacking one of the four buttons is refused.
  partial.objects.pop_back();
  EXPECT_FALSE(renderer.RestyleButtons(WriteMenu(partial, "partial.qmt")));
}

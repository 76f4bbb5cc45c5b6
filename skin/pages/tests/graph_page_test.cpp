// Skinned pages: loading a section through the control table, the origin
// shift, lookups, anchors on resize, creation at resolved edges and the
// painting of the groups' background pictures.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/graph_layout.h"
#include "skin/pages/graph_wnd.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"
#include "testing/test_support.h"

namespace {

using ColourAt = std::function<COLORREF(int x, int y)>;

// Builds a 24-bit picture pixel by pixel from the colour function, so a test can give single
// columns their own colour. Solid goes through here with a function that ignores the position.
std::shared_ptr<CImageBuffer> Picture(int width, int height, const ColourAt& colour) {
  auto image = std::make_shared<CImageBuffer>(width, height, 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are stepped by the pitch rather than by width * 3, because a row may be padded: 10
      // pixels take 30 bytes, yet the next row can start later.
      BYTE* p = image->GetBits() + y * image->GetPitch() + x * 3;
      const COLORREF c = colour(x, y);
      // Bytes are stored blue, green, red, while a COLORREF has red in its lowest byte, hence the
      // split into parts. RGB(9, 8, 7) is stored as 7, 8, 9.
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  }
  return image;
}

std::shared_ptr<CImageBuffer> Solid(int width, int height, COLORREF colour) {
  return Picture(width, height, [colour](int, int) { return colour; });
}

// Positions are in page coordinates even for an element inside a group: a child at (15, 25) in a
// group at (10, 20) ends up at (5, 5) on the page. Pictures, children and value are left for the
// caller to add.
WuiElementSpec Element(std::string name, std::int32_t kind, int x, int y, int w, int h, std::int32_t anchor = 0) {
  WuiElementSpec e;
  e.name = std::move(name);
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.width = w;
  e.height = h;
  e.anchor = anchor;
  return e;
}

// Writes the package of a section into a fresh skin folder and points the
// skin folder at it.
void WriteSection(const std::string& section, const WuiPackageSpec& spec) {
  // Being static, the folder is made on the first call and shared by the later ones, so sections
  // are kept apart by name and writing the same name again replaces its package.
  static const std::filesystem::path folder = corvala::testing::MakeTempDir("skin");
  SetSkinFolder(folder.string());
  FlushWuiPackageCache();
  std::string error;
  // A failing ASSERT leaves this helper, not the test that called it, so the test carries on to
  // its own checks.
  ASSERT_TRUE(WriteWuiPackage(spec, (folder / (section + ".WUI")).string(), &error)) << error;
}

// A control with a window, made by the test's control maker.
class TestControl : public CWindow, public CGraphImageElement {
 public:
  // Uses the rectangle, id and name held by the element, so all three must be set before the
  // window is made. MakeTestControl sets just the id.
  BOOL CreateWnd(CWindow* parent) override {
    if (!Create(parent, WS_CHILD | WS_VISIBLE, GetRect(), static_cast<UINT>(GetControlId()), GetName())) {
      return FALSE;
    }
    // The handle is passed on after Create has succeeded; a failed creation returns earlier and
    // records none.
    SetHwnd(GetSafeHwnd());
    return TRUE;
  }
  // Borrowed, not owned: it points at the table row the control was made from and stays null until
  // MakeTestControl sets it. The tables here are constants at namespace scope, so the row outlives
  // the control.
  const GraphControlRow* row = nullptr;
};

// The group is not needed for a test control, so that parameter has no name. Ownership passes to
// the caller.
std::unique_ptr<CGraphElement> MakeTestControl(const GraphControlRow& row, CGraphGroup*) {
  auto control = std::make_unique<TestControl>();
  control->SetControlId(row.controlId);
  control->row = &row;
  return control;
}

// Counts calls of the linked maker. The counter is global because the maker is a plain function
// pointer and cannot carry state, so a test must reset it before loading a page.
int g_linkedMade = 0;
std::unique_ptr<CGraphElement> MakeLinkedTestControl(const GraphControlRow& row, CGraphGroup* group) {
  ++g_linkedMade;
  return MakeTestControl(row, group);
}

// Installs the test's button maker for one test.
class MakerScope {
 public:
  // SetGraphControlMaker hands back the maker it replaces, and both are kept for the destructor.
  // The linked kind starts with no maker; a test that wants one installs it after this object is
  // built.
  MakerScope() {
    m_button = SetGraphControlMaker(0, &MakeTestControl);
    m_linked = SetGraphControlMaker(kGraphKindLinkedButton, nullptr);
  }
  // Puts back both saved makers, which also undoes a linked maker installed by the test in the
  // meantime. It runs on an early return from a failed ASSERT too.
  ~MakerScope() {
    SetGraphControlMaker(0, m_button);
    SetGraphControlMaker(kGraphKindLinkedButton, m_linked);
  }
  // A copy would restore the makers a second time, possibly while the first scope is still in use.
  MakerScope(const MakerScope&) = delete;
  MakerScope& operator=(const MakerScope&) = delete;

 private:
  GraphControlMaker m_button;
  GraphControlMaker m_linked;
};

// Takes a position and a size, while RECT holds edges: Rect(30, 40, 20, 10) is {30, 40, 50, 50}.
RECT Rect(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// Drops the alpha byte so that the result can be compared with Qrgb, which leaves that byte zero.
QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// Swaps red and blue: COLORREF has red in the low byte, QRgb in bits 16 to 23. RGB(200, 10, 10)
// becomes 0xC80A0A.
constexpr QRgb Qrgb(COLORREF c) {
  return (static_cast<QRgb>(GetRValue(c)) << 16) | (static_cast<QRgb>(GetGValue(c)) << 8) | GetBValue(c);
}

// ---- loading, origin and lookups --------------------------------------------------------------

const GraphControlRow kLoadTable[] = {
    {"Top", 3, 0, 0, 0, 0, 0},
    {"Back", 0, 1000, -1, 12440, 30, -1},
    {"PreviewRect", 4, 0, 0, 0, 0, 0},
    {"InnerRect", 4, 0, 0, 0, 0, 0},
    {"Far", 0, 1001, 0, 0, 0, 0},
    {"Left", 0, 1002, 0, 0, 0, 0},
    {""},
};

// The page's bounds are expected to come from Top and PreviewRect, not from the 500 and 400 in the
// header. The other records are there to show what is skipped or moved to 0.
WuiPackageSpec LoadSpec() {
  WuiPackageSpec spec;
  spec.header = {500, 400, 3, 4};
  WuiElementSpec top = Element("Top", kWuiKindGroup, 10, 20, 200, 50);
  top.pictures.push_back(Solid(200, 50, RGB(1, 2, 3)));
  top.children.push_back(Element("Back", kWuiKindButton, 15, 25, 40, 20, kAnchorRight));
  top.children.push_back(Element("InnerRect", kWuiKindRect, 100, 30, 10, 10));
  // back() means InnerRect just until the next push_back, so the value has to be set here.
  top.children.back().value = 55;
  top.children.push_back(Element("NotInTable", kWuiKindButton, 60, 25, 40, 20));
  top.children.push_back(Element("Far", kWuiKindButton, 2100, 30, 5, 5));   // beyond 2000 after the shift
  top.children.push_back(Element("Left", kWuiKindButton, 4, 15, 5, 5));     // left of and above the bounds
  // The record is copied into the list, so the children must be complete by now; later changes to
  // top would not reach the package.
  spec.records.push_back(top);
  WuiElementSpec preview = Element("PreviewRect", kWuiKindRect, 30, 80, 120, 90);
  preview.value = 7;
  spec.records.push_back(preview);
  spec.records.push_back(Element("Unnamed", kWuiKindRect, 0, 0, 900, 900));  // not in the table
  spec.records.push_back(Element("Back", kWuiKindButton, 0, 0, 1, 1));       // top-level button: ignored
  return spec;
}

// Follows one package through loading: records are matched with the table, bounds are taken,
// positions are shifted by the corner of the bounds, and lookups return the shifted values. The
// children Far and Left lie outside the bounds without widening them.
TEST(GraphPage, LoadsTheNamedRecordsAndShiftsThemToTheOrigin) {
  WriteSection("load_page", LoadSpec());
  CGraphWnd page("load_page", kLoadTable);
  // Bounds: Top (10, 20, 210, 70) and PreviewRect (30, 80, 150, 170).
  EXPECT_EQ(page.GetDesignRect(), (RECT{10, 20, 210, 170}));
  const CGraphLayout& layout = page.GetLayout();
  // The size of the bounds: 210 - 10 = 200 wide and 170 - 20 = 150 high.
  EXPECT_EQ(layout.GetDesignWidth(), 200);
  EXPECT_EQ(layout.GetDesignHeight(), 150);
  // GetUpper acts as a count here: 1 for the one group, and 0 on the empty page in a later test.
  // InnerRect is a child of Top and is not counted among the page's own rectangles.
  EXPECT_EQ(layout.GetGroups().GetUpper(), 1);
  EXPECT_EQ(layout.GetRects().GetUpper(), 1);  // "Unnamed" is not in the table

  RECT r;
  std::int32_t value = -1;
  ASSERT_TRUE(layout.FindRect("previewrect", &r, &value));  // names compare without case
  // The record's (30, 80, 150, 170) less the corner (10, 20).
  EXPECT_EQ(r, (RECT{20, 60, 140, 150}));
  EXPECT_EQ(value, 7);
  ASSERT_TRUE(layout.FindRect("TOP", &r, &value));
  EXPECT_EQ(r, (RECT{0, 0, 200, 50}));
  // The variable still held 7 from the lookup before, so this also proves that a record without a
  // value writes 0.
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(layout.FindRect("InnerRect", &r, &value));
  EXPECT_EQ(r, (RECT{90, 10, 100, 20}));
  EXPECT_EQ(value, 55);
  ASSERT_TRUE(layout.FindRect("Back", &r));
  // Buttons can be found by FindRect as well: 15 - 10 = 5, 25 - 20 = 5, size 40 x 20. The value
  // argument may be left out.
  EXPECT_EQ(r, (RECT{5, 5, 45, 25}));
  EXPECT_FALSE(layout.FindRect("NotInTable", &r));
  EXPECT_FALSE(layout.FindRect("Unnamed", &r));

  // Beyond 2000 or before the corner: placed at 0 on that axis.
  const CGraphElement* far = layout.FindElement("Far");
  ASSERT_NE(far, nullptr);
  // 2100 - 10 = 2090 is beyond 2000, so x becomes 0, while y keeps 30 - 20 = 10: each axis is
  // judged by itself.
  EXPECT_EQ(far->GetX(), 0);
  EXPECT_EQ(far->GetY(), 10);
  const CGraphElement* left = layout.FindElement("Left");
  ASSERT_NE(left, nullptr);
  // 4 - 10 = -6 and 15 - 20 = -5 are both negative, so both axes become 0.
  EXPECT_EQ(left->GetX(), 0);
  EXPECT_EQ(left->GetY(), 0);

  // Lookups by kind, id and group.
  EXPECT_NE(layout.FindButtonElement("back"), nullptr);
  EXPECT_EQ(layout.FindButtonElement("InnerRect"), nullptr);  // a rectangle, found by FindRect only
  EXPECT_EQ(layout.FindElementById(1000), layout.FindButtonElement("Back"));
  EXPECT_EQ(layout.FindElementById(1000, "Top"), layout.FindButtonElement("Back"));
  // A group name that does not match gives null, with no fallback to a search of the whole page.
  EXPECT_EQ(layout.FindElementById(1000, "Other"), nullptr);
  EXPECT_EQ(layout.FindElement("Back", "Other"), nullptr);
  EXPECT_NE(layout.FindGroup("top"), nullptr);
  EXPECT_EQ(layout.FindGroup("Back"), nullptr);
  EXPECT_EQ(layout.FindElementById(1000)->GetAnchor(), kAnchorRight);
}

// With no maker for the kind, loading falls back to an image element that holds the id and
// pictures but has no window.
TEST(GraphPage, ButtonsWithoutAButtonClassKeepTheirPictures) {
  WuiPackageSpec spec;
  WuiElementSpec group = Element("Top", kWuiKindGroup, 0, 0, 50, 50);
  WuiElementSpec button = Element("Back", kWuiKindButton, 1, 2, 4, 3);
  // The null in the middle must keep its place, or the third picture would move from index 2 to
  // index 1.
  button.pictures = {Solid(4, 3, RGB(9, 8, 7)), nullptr, Solid(4, 3, RGB(1, 1, 1))};
  group.children.push_back(button);
  spec.records.push_back(group);
  WriteSection("plain_buttons", spec);

  // The maker is consulted while the layout is being built, so it is removed just for that and put
  // back before the first ASSERT could leave the test.
  const GraphControlMaker previous = SetGraphControlMaker(0, nullptr);
  CGraphLayout layout("plain_buttons", kLoadTable);
  SetGraphControlMaker(0, previous);
  auto* element = dynamic_cast<CGraphImageElement*>(layout.FindButtonElement("Back"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetControlId(), 1000);
  ASSERT_NE(element->GetPicture(0), nullptr);
  EXPECT_EQ(element->GetPicture(0)->GetWidth(), 4);
  EXPECT_EQ(element->GetPicture(0)->GetBits()[0], 7);  // blue byte of RGB(9, 8, 7)
  EXPECT_EQ(element->GetPicture(1), nullptr);
  EXPECT_NE(element->GetPicture(2), nullptr);
  // An index with no picture behind it gives null, so callers can ask for a state without checking
  // the count first.
  EXPECT_EQ(element->GetPicture(8), nullptr);
  // A layout used directly keeps the package's design size and coordinates.
  EXPECT_EQ(layout.FindButton("Back"), nullptr);  // no window object
}

TEST(GraphPage, MissingPackageIsAUiErrorAndAnEmptyPackageMakesAnEmptyPage) {
  // Writing a package first makes sure the skin folder exists, so the errors below come from the
  // absent section.
  WriteSection("present", WuiPackageSpec{});
  EXPECT_THROW(CGraphWnd("absent_section", kLoadTable), EMyUIError);
  EXPECT_THROW(CGraphLayout("absent_section", kLoadTable), EMyUIError);

  // The magic alone: no records, no elements.
  {
    // The inner scope closes the stream, so the bytes are on disk before the page reads the file.
    std::ofstream file(std::filesystem::path(GetSkinFolder()) / "magic_only.WUI", std::ios::binary);
    file.write(kWuiMagic, static_cast<std::streamsize>(kWuiMagicLength));
  }
  CGraphWnd page("magic_only", kLoadTable);
  EXPECT_EQ(page.GetLayout().GetGroups().GetUpper(), 0);
  EXPECT_EQ(page.GetLayout().GetRects().GetUpper(), 0);
  // With no elements to measure, the bounds must come out as zeros rather than as leftover
  // starting values.
  EXPECT_EQ(page.GetDesignRect(), (RECT{0, 0, 0, 0}));
  RECT r;
  EXPECT_FALSE(page.GetLayout().FindRect("Top", &r));
}

TEST(GraphPage, SharedPackageIsUsedAndNotFreed) {
  WriteSection("shared_page", LoadSpec());
  // Declared outside the inner scope, so the package outlives both pages that point to it. After
  // they are gone it must still be open.
  CWuiPackage package("shared_page");
  ASSERT_EQ(package.Open(), 1);
  {
    CGraphWnd first(&package, kLoadTable);
    CGraphWnd second(&package, kLoadTable);
    EXPECT_TRUE(first.IsPackageShared());
    EXPECT_EQ(second.GetDesignRect(), first.GetDesignRect());
  }
  EXPECT_TRUE(package.IsOpen());
}

// ---- groups -------------------------------------------------------------------------------------

TEST(GraphPage, GroupsPassStateAndBasicAnchorsToTheirChildren) {
  CGraphGroup group;
  auto a = std::make_unique<CGraphElement>();
  auto b = std::make_unique<CGraphElement>();
  b->SetAnchor(kAnchorCentreX);
  // The raw pointers are taken before the moves, since the group owns the children afterwards;
  // they are valid as long as the group is.
  CGraphElement* pa = a.get();
  CGraphElement* pb = b.get();
  group.AddChild(std::move(a));
  group.AddChild(std::move(b));
  group.SetAnchor(kAnchorRight | kAnchorBottom | kAnchorCentreY);
  // 1 + 2 + 8 = 11. The group keeps the full value for itself, while the children receive 11 & 3 =
  // 3.
  EXPECT_EQ(group.GetAnchor(), 11);
  EXPECT_EQ(pa->GetAnchor(), 3);   // only the edge bits pass on
  // Added to the child's own flag, not put in its place: 4 | 3 = 7.
  EXPECT_EQ(pb->GetAnchor(), 7);
  group.SetEnabled(FALSE, FALSE);
  group.SetVisible(FALSE);
  EXPECT_FALSE(pa->IsEnabled());
  EXPECT_FALSE(pb->IsVisible());
}

// ---- anchors and resizing -----------------------------------------------------------------------------

TEST(GraphAnchors, OffsetTableForEveryFlagCombination) {
  // Growing by 41 in both directions: h = v = 20.
  const POINT grow[16] = {{0, 0},   {41, 0},  {0, 41},  {41, 41}, {20, 0},  {20, 0},  {20, 41}, {20, 41},
                          {0, 20},  {41, 20}, {0, 20},  {41, 20}, {20, 20}, {41, 20}, {20, 41}, {41, 20}};
  // A single centre flag overrides the edge on its axis: 5 gives x = 20, not 41. With both centre
  // flags set, an edge flag wins on its axis: 13 gives (41, 20) and 14 gives (20, 41). With all
  // four, the right edge wins but the bottom does not, so 15 gives (41, 20).
  for (int flags = 0; flags < 16; ++flags) {
    EXPECT_EQ(AnchorOffset(flags, 41, 41), grow[flags]) << "flags " << flags;
  }
  // Shrinking by 41: halving by arithmetic shift gives -21.
  EXPECT_EQ(AnchorOffset(4, -41, 0), (POINT{-21, 0}));
  // Dividing would round -41 / 2 to -20. The halves are therefore uneven: +20 when growing by 41,
  // -21 when shrinking by 41.
  EXPECT_EQ(AnchorOffset(8, 0, -41), (POINT{0, -21}));
  EXPECT_EQ(AnchorOffset(12, -41, -41), (POINT{-21, -21}));
  EXPECT_EQ(AnchorOffset(1 | 16, 5, 5), (POINT{5, 0}));  // higher bits ignored
}

const GraphControlRow kResizeTable[] = {
    {"Body", 3, 0, 0, 0, 0, 0},
    {"Fixed", 0, 2000, 0, 0, 0, 0},
    {"Right", 0, 2001, 0, 0, 0, 0},
    {"Bottom", 0, 2002, 0, 0, 0, 0},
    {"Centre", 0, 2003, 0, 0, 0, 0},
    {"RightCentred", 0, 2004, 0, 0, 0, 0},
    {"RightMiddle", 0, 2005, 0, 0, 0, 0},
    {"Linked", 5, 2006, 0, 0, 0, 0},
    {""},
};

// The anchors in the package records are plain numbers: 1 right, 2 bottom, 4 centred across, 8
// centred down, and sums of these.
TEST(GraphAnchors, ControlsFollowTheirAnchorsWhenThePageIsResized) {
  // Must come before the page is built, because the controls are made during loading.
  MakerScope makers;
  WuiPackageSpec spec;
  // The page's elements start at (10, 20): everything moves by (-10, -20).
  WuiElementSpec body = Element("Body", kWuiKindGroup, 10, 20, 200, 100);
  body.pictures.push_back(Solid(200, 100, RGB(40, 40, 40)));
  body.children.push_back(Element("Fixed", kWuiKindButton, 20, 30, 10, 10, 0));
  body.children.push_back(Element("Right", kWuiKindButton, 180, 30, 10, 10, 1));
  body.children.push_back(Element("Bottom", kWuiKindButton, 20, 100, 10, 10, 2));
  body.children.push_back(Element("Centre", kWuiKindButton, 100, 60, 10, 10, 12));
  body.children.push_back(Element("RightCentred", kWuiKindButton, 150, 40, 10, 10, 5));
  body.children.push_back(Element("RightMiddle", kWuiKindButton, 150, 70, 10, 10, 9));
  body.children.push_back(Element("Linked", kWuiKindButton, 50, 50, 10, 10, 0));
  spec.records.push_back(body);
  WriteSection("resize_page", spec);

  g_linkedMade = 0;
  // Installed after the MakerScope, whose constructor clears this kind and whose destructor will
  // remove this maker again.
  SetGraphControlMaker(kGraphKindLinkedButton, &MakeLinkedTestControl);
  CGraphWnd page("resize_page", kResizeTable);
  // Checked before Create: the control object is made on loading, its window later.
  EXPECT_EQ(g_linkedMade, 1);
  // With no rectangle given, the page takes its design size, 200 x 100.
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
  RECT client;
  page.GetClientRect(&client);
  EXPECT_EQ(client, (RECT{0, 0, 200, 100}));

  // Reports with EXPECT because ASSERT needs a function that returns void. A missing control is
  // reported and then gives (0, 0).
  auto placed = [&page](const char* name) {
    CWindow* control = page.GetLayout().FindButton(name);
    RECT r{};
    EXPECT_NE(control, nullptr) << name;
    if (control) {
      EXPECT_TRUE(GetChildRectInParent(control, &r));
    }
    return POINT{r.left, r.top};
  };
  // Created at their design rectangles, with their ids and names.
  EXPECT_EQ(placed("Fixed"), (POINT{10, 10}));
  EXPECT_EQ(placed("Centre"), (POINT{90, 40}));
  CWindow* right = page.GetLayout().FindButton("Right");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->GetDlgCtrlID(), 2001u);
  EXPECT_EQ(right->GetParent(), &page);
  EXPECT_EQ(page.GetDlgItem(2003), page.GetLayout().FindButton("Centre"));
  const auto* rightRow = dynamic_cast<TestControl*>(right)->row;
  ASSERT_NE(rightRow, nullptr);
  EXPECT_STREQ(rightRow->name, "Right");

  // Grow by 41 both ways.
  const int countBefore = page.GetSizeCount();
  ASSERT_TRUE(page.MoveWindow(0, 0, 241, 141));
  EXPECT_EQ(page.GetSizeCount(), countBefore + 1);
  EXPECT_EQ(placed("Fixed"), (POINT{10, 10}));
  // Right starts at 180 - 10 = 170 after the shift to the origin and takes the full growth across,
  // none of it down.
  EXPECT_EQ(placed("Right"), (POINT{170 + 41, 10}));
  EXPECT_EQ(placed("Bottom"), (POINT{10, 80 + 41}));
  EXPECT_EQ(placed("Centre"), (POINT{90 + 20, 40 + 20}));
  EXPECT_EQ(placed("RightCentred"), (POINT{140 + 20, 20}));  // 5: centred, not following the edge
  EXPECT_EQ(placed("RightMiddle"), (POINT{140 + 41, 50 + 20}));  // 9: right edge, centred vertically

  // Shrink by 41: the centred control moves by -21.
  ASSERT_TRUE(page.MoveWindow(0, 0, 159, 59));
  // 159 x 59 is the design size less 41 on both axes.
  EXPECT_EQ(placed("Centre"), (POINT{90 - 21, 40 - 21}));
  EXPECT_EQ(placed("Right"), (POINT{170 - 41, 10}));
  EXPECT_EQ(placed("Fixed"), (POINT{10, 10}));

  // A control that has no window any more is left alone.
  page.GetLayout().FindButton("Right")->DestroyWindow();
  ASSERT_TRUE(page.MoveWindow(0, 0, 200, 100));
  // Offsets count from the design size, not from the last size. Adding up the steps would give 20
  // - 41 + 20 = -1 and leave the control at 89 instead of 90.
  EXPECT_EQ(placed("Centre"), (POINT{90, 40}));
}

TEST(GraphAnchors, CreateAtResolvesMissingEdgesFromTheDesignRectangle) {
  WriteSection("edges_page", LoadSpec());
  CGraphWnd page("edges_page", kLoadTable);
  // Design rectangle (10, 20, 210, 170), design size 200 x 150.
  struct Case {
    // In these cases a negative left or top, or a zero right or bottom, means the edge is missing.
    // It is worked out from the opposite edge and the design size, or from the design rectangle if
    // both are missing.
    int left, top, right, bottom;
    RECT expected;
  };
  const Case cases[] = {
      {-1, -1, 0, 0, {10, 20, 210, 170}},     // both from D
      {-1, 5, 300, 0, {100, 5, 300, 155}},    // left from right; bottom from top
      {7, -1, 0, 400, {7, 250, 207, 400}},    // right from left; top from bottom
      {7, 8, 50, 60, {7, 8, 50, 60}},         // all given
      {-5, -5, 0, 0, {10, 20, 210, 170}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page.ResolveEdges(c.left, c.top, c.right, c.bottom), c.expected)
        << c.left << "," << c.top << "," << c.right << "," << c.bottom;
  }
  ASSERT_TRUE(page.CreateAt(nullptr, WS_POPUP, -1, 5, 300, 0));
  RECT client;
  page.GetClientRect(&client);
  // The second case above: left is 300 - 200 = 100 and bottom 5 + 150 = 155, so the client area
  // keeps the design size.
  EXPECT_EQ(client, (RECT{0, 0, 200, 150}));
}

// ---- painting -------------------------------------------------------------------------------------------

const GraphControlRow kPaintTable[] = {
    {"Plain", 3, 0, 0, 0, 0, 0},
    {"Stretched", 3, 0, 0, 0, 0, 0},
    {"Anchored", 3, 0, 0, 0, 0, 0},
    {"Hidden", 3, 0, 0, 0, 0, 0},
    {""},
};

TEST(GraphPagePaint, GroupsPaintTheirPicturesAtTheirAnchoredPositions) {
  WuiPackageSpec spec;
  // 100 x 60 page.
  WuiElementSpec plain = Element("Plain", kWuiKindGroup, 0, 0, 100, 20);
  plain.pictures.push_back(Solid(100, 20, RGB(200, 10, 10)));
  spec.records.push_back(plain);
  // Columns 0-3 blue, column 4 green (stretched), columns 5-9 white.
  WuiElementSpec stretched = Element("Stretched", kWuiKindGroup, 0, 20, 10, 20);
  // Column 4 is the one repeated when the group grows across. The 4 columns before it and the 5
  // after it keep their width: 4 + 31 + 5 = 40.
  stretched.stretch = 4;
  stretched.orientation = 1;
  stretched.pictures.push_back(Picture(10, 20, [](int x, int) {
    return x < 4 ? RGB(0, 0, 255) : x == 4 ? RGB(0, 255, 0) : RGB(255, 255, 255);
  }));
  spec.records.push_back(stretched);
  WuiElementSpec anchored = Element("Anchored", kWuiKindGroup, 80, 40, 20, 20, kAnchorRight | kAnchorBottom);
  anchored.pictures.push_back(Solid(20, 20, RGB(250, 250, 0)));
  spec.records.push_back(anchored);
  WuiElementSpec hidden = Element("Hidden", kWuiKindGroup, 0, 40, 20, 20);
  hidden.pictures.push_back(Solid(20, 20, RGB(0, 128, 128)));
  spec.records.push_back(hidden);
  WriteSection("paint_page", spec);

  CGraphWnd page("paint_page", kPaintTable);
  // Hidden before the window exists, so the group is left out from the first paint on.
  page.GetLayout().FindGroup("Hidden")->SetVisible(FALSE);
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr));
  // Wider by 30, taller by 10.
  ASSERT_TRUE(page.MoveWindow(0, 0, 130, 70));
  const QImage shot = page.GetWidget()->grab().toImage();
  // The pixel checks below rely on one image pixel per page unit; on a scaled display the image
  // would be larger and the positions would not match.
  ASSERT_EQ(shot.width(), 130);

  EXPECT_EQ(Pixel(shot, 50, 10), Qrgb(RGB(200, 10, 10)));  // unscaled: 100 wide
  // Ten pixels beyond the picture's right end: Plain has no stretch, so the page's extra width
  // stays unpainted by it.
  EXPECT_NE(Pixel(shot, 110, 10), Qrgb(RGB(200, 10, 10)));
  // Stretched across to 10 + 30 = 40 columns: column 4 repeated 31 times.
  EXPECT_EQ(Pixel(shot, 3, 25), Qrgb(RGB(0, 0, 255)));
  EXPECT_EQ(Pixel(shot, 4, 25), Qrgb(RGB(0, 255, 0)));
  // Column 34 is the last green one and 35 the first white one, so a stretch that is off by one
  // column fails here.
  EXPECT_EQ(Pixel(shot, 34, 25), Qrgb(RGB(0, 255, 0)));
  EXPECT_EQ(Pixel(shot, 35, 25), Qrgb(RGB(255, 255, 255)));
  EXPECT_EQ(Pixel(shot, 39, 25), Qrgb(RGB(255, 255, 255)));
  // Anchored right and bottom: at (80 + 30, 40 + 10).
  EXPECT_EQ(Pixel(shot, 110, 50), Qrgb(RGB(250, 250, 0)));
  // The last pixel of the picture, 110 + 19 and 50 + 19, is also the bottom right corner of the
  // page.
  EXPECT_EQ(Pixel(shot, 129, 69), Qrgb(RGB(250, 250, 0)));
  // This point lies inside the group's design position, so a picture left or painted twice there
  // would show.
  EXPECT_NE(Pixel(shot, 85, 45), Qrgb(RGB(250, 250, 0)));
  // The hidden group is not painted.
  EXPECT_NE(Pixel(shot, 5, 45), Qrgb(RGB(0, 128, 128)));
}

TEST(GraphPagePaint, FocusMarkIsADottedRectangleAroundTheEdges) {
  auto image = std::make_unique<CImageBuffer>(40, 30, 32);
  image->Clear();
  // The device context draws straight into the image's memory, so the image must live longer. It
  // is declared first and therefore destroyed last.
  std::unique_ptr<CDC> dc = CDC::CreateOnBits(image->GetBits(), 40, 30, image->GetPitch(), 32);
  ASSERT_NE(dc, nullptr);
  CGraphElement element;
  element.DrawFocus(*dc, RECT{10, 10, 30, 20});
  const COLORREF mark = kFocusMarkColour;
  // The rectangle starts at (10, 10), so the mark reaches one pixel outside it.
  EXPECT_EQ(dc->GetPixel(9, 9), mark);    // the dot at the top-left corner
  EXPECT_EQ(dc->GetPixel(10, 10), mark);
  EXPECT_EQ(dc->GetPixel(13, 10), mark);  // next dot along the top
  EXPECT_EQ(dc->GetPixel(11, 10), RGB(0, 0, 0));  // gap
  EXPECT_EQ(dc->GetPixel(20, 15), RGB(0, 0, 0));  // inside stays
  EXPECT_EQ(dc->GetPixel(9, 13), mark);   // left edge
  // Right and bottom are exclusive: for 30 and 20 the last pixels inside are 29 and 19, and the
  // mark covers them.
  EXPECT_EQ(dc->GetPixel(29, 13), mark);  // right edge
  EXPECT_EQ(dc->GetPixel(13, 19), mark);  // bottom edge

  // Nothing for an empty rectangle.
  image->Clear();
  // Left equals right, so the width is 0; the height of 20 must not cause a line to be drawn.
  element.DrawFocus(*dc, RECT{5, 5, 5, 25});
  for (int y = 0; y < 30; ++y) {
    // ASSERT stops at the first wrong pixel instead of reporting up to 1200 of them.
    for (int x = 0; x < 40; ++x) ASSERT_EQ(dc->GetPixel(x, y), RGB(0, 0, 0));
  }
}

// The parent stands away from the screen's corner so that a helper returning screen coordinates,
// such as (130, 90), would fail.
TEST(GraphPage, ChildGeometryHelpers) {
  CWindow top;
  ASSERT_TRUE(top.Create(nullptr, WS_POPUP | WS_VISIBLE, Rect(100, 50, 200, 100)));
  CWindow child;
  ASSERT_TRUE(child.Create(&top, WS_CHILD | WS_VISIBLE, Rect(30, 40, 20, 10)));
  RECT r;
  ASSERT_TRUE(GetChildRectInParent(&child, &r));
  EXPECT_EQ(r, Rect(30, 40, 20, 10));
  POINT p{5, 6};
  ClientPointToParent(&child, &p);
  // The child's position is added to the point: 5 + 30 = 35 and 6 + 40 = 46.
  EXPECT_EQ(p, (POINT{35, 46}));
  CWindow none;
  // A window that was never created has no place in a parent, and the helper reports this by
  // returning false.
  EXPECT_FALSE(GetChildRectInParent(&none, &r));
}

}  // namespace

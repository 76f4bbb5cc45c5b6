// The captured picture strip as a window, offscreen: its geometry as the
// window changes size, clicks with Shift and Ctrl, the keys at both ends
// of the list, the rubber band with auto-scroll past the edges and the
// correction at button up, deleting with and without a selection, double
// clicks and the wheel, thumbnails of files, and what it paints.
#include "capture/devices/captured_list_view.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

constexpr DWORD kStripPlaceholderRgb = 0x30A050;
constexpr COLORREF kStripBackground = RGB(0x10, 0x20, 0x30);

class StripOwnerFake : public ICapturedListOwner {
 public:
  void EnableSelectionButtons(bool enable) override { enables.push_back(enable); }
  void RunDeleteCommand() override { ++deletes; }
  void RunPreviewCommand() override { ++previews; }
  std::vector<bool> enables;
  int deletes = 0;
  int previews = 0;
};

// Records the focus ring reports it is sent.
class StripRingOwner : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_FOCUS_RING) rings.emplace_back(static_cast<UINT>(wParam), reinterpret_cast<CWindow*>(lParam));
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<std::pair<UINT, CWindow*>> rings;
};

class CapturedStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::MakeTempDir("captured_strip");
    CImageBuffer placeholder(64, 48, 24);
    FillImageRect(placeholder, 0, 0, 64, 48, kStripPlaceholderRgb);
    ASSERT_TRUE(SaveBmpFile24(placeholder, (m_folder / "cameraBg.UI").string().c_str()));
    SetSkinFolder(m_folder.string());
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 700, 400}));
    m_view = std::make_unique<CCapturedPictureView>(&m_owner, kStripBackground);
    ASSERT_TRUE(m_view->Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 280 + Bar(), 300}));
    PumpPending();
  }
  void TearDown() override {
    m_view.reset();
    m_parent.DestroyWindow();
  }
  static int Bar() { return GetSystemMetrics(SM_CXVSCROLL); }
  POINT Centre(int index) const {
    const RECT r = m_view->GetLayout().ViewCell(index);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // A click on the entry (-1: on empty space left of the first cell).
  void Click(int index, WPARAM keys = 0) {
    const POINT p = index >= 0 ? Centre(index) : POINT{2, 5};
    m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MakePointLParam(p.x, p.y));
    m_view->SendMessage(WM_LBUTTONUP, keys, MakePointLParam(p.x, p.y));
  }
  void Key(UINT vk) { m_view->SendMessage(WM_KEYDOWN, vk, 0); }
  void Move(int x, int y) { m_view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(x, y)); }
  std::set<int> Selected() {
    std::set<int> selected;
    for (int i = 0; i < m_view->GetList().GetCount(); ++i) {
      if (m_view->GetList().IsSelected(i)) selected.insert(i);
    }
    return selected;
  }
  static std::set<int> Range(int from, int to) {
    std::set<int> range;
    for (int i = from; i <= to; ++i) range.insert(i);
    return range;
  }
  QImage Shown() {
    m_view->Invalidate(FALSE);
    PumpPending();
    return m_view->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  std::string WriteJpeg(const std::string& name, int w, int h, DWORD rgb) {
    CImageBuffer picture(w, h, 24);
    FillImageRect(picture, 0, 0, w, h, rgb);
    const std::string path = (m_folder / name).string();
    EXPECT_TRUE(SaveJpegFile(picture, path.c_str(), 95, nullptr));
    return path;
  }

  std::filesystem::path m_folder;
  StripOwnerFake m_owner;
  CWindow m_parent;
  std::unique_ptr<CCapturedPictureView> m_view;
};

TEST_F(CapturedStripTest, GeometryFollowsTheWindow) {
  EXPECT_EQ(m_view->GetFocusIndex(), 0);  // after creation
  EXPECT_EQ(m_view->GetLayout().GetColumns(), 3);
  EXPECT_EQ(m_view->GetLayout().GetWidth(), 280);
  m_view->MoveWindow(0, 0, 460 + Bar(), 300);
  EXPECT_EQ(m_view->GetLayout().GetColumns(), 5);
  EXPECT_EQ(m_view->GetLayout().GetMargin(), 8);
  m_view->MoveWindow(0, 0, 470 + Bar(), 300);
  EXPECT_EQ(m_view->GetLayout().GetMargin(), 6);
  ASSERT_NE(m_view->GetBackBuffer(), nullptr);
  EXPECT_EQ(m_view->GetBackBuffer()->GetWidth(), 470 + Bar());

  m_view->MoveWindow(0, 0, 280 + Bar(), 300);
  for (int count : {6, 7}) {
    m_view->ResetList(count);
    EXPECT_EQ(m_view->GetLayout().GetScrollMaximum(), 293) << count;
    EXPECT_EQ(m_view->GetFocusIndex(), -1);
    EXPECT_EQ(m_view->GetList().GetAt(0)->path, "Unknown");
  }
  // Position 0 draws the first row at 18, position 1 at -1 (the stored
  // cells lie one pixel inside).
  EXPECT_EQ(m_view->GetList().GetAt(0)->cell.top, 19);
  m_view->ResetList(20);
  m_view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1), 0);
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 1);
  EXPECT_EQ(m_view->GetList().GetAt(0)->cell.top, 0);

  // Narrower than one column: one column from the left edge, still drawn.
  m_view->MoveWindow(0, 0, 60 + Bar(), 300);
  m_view->ResetList(3);
  EXPECT_EQ(m_view->GetLayout().GetColumns(), 1);
  EXPECT_EQ(m_view->GetLayout().GetMargin(), 0);
  EXPECT_EQ(m_view->GetList().GetAt(1)->cell.left, 1);
  const QImage shown = Shown();
  EXPECT_EQ(shown.pixelColor(30, 40), QColor(0x30, 0xA0, 0x50));
}

TEST_F(CapturedStripTest, ClicksWithShiftAndCtrl) {
  struct Step {
    int index;
    WPARAM keys;
    std::set<int> selected;
    int focus;
  };
  const std::vector<Step> steps = {
      {7, 0, {7}, 7},
      {2, MK_SHIFT, Range(2, 7), 7},           // focus 7 kept
      {4, MK_CONTROL, {2, 3, 5, 6, 7}, 7},     // toggled off, focus stays
      {9, MK_CONTROL, {2, 3, 5, 6, 7, 9}, 9},  // toggled on: the new focus
      {-1, MK_SHIFT, {2, 3, 5, 6, 7, 9}, 9},   // Shift on empty space: nothing
      {-1, MK_CONTROL, {2, 3, 5, 6, 7, 9}, 9},
      {3, 0, {3}, 3},
      {3, 0, {3}, 3},          // the only selected entry clicked again
      {3, MK_SHIFT, {3}, 3},   // Shift on the focus: nothing
      {-1, 0, {}, -1},         // empty space clears
      {5, MK_SHIFT, {5}, 5},   // Shift without a focus
      {5, MK_CONTROL, {}, -1}, // nothing selected: no focus
  };
  m_view->ResetList(12);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    Click(s.index, s.keys);
    EXPECT_EQ(Selected(), s.selected) << "step " << i;
    EXPECT_EQ(m_view->GetFocusIndex(), s.focus) << "step " << i;
    EXPECT_EQ(m_view->GetSelectedCount(), static_cast<int>(s.selected.size())) << "step " << i;
    ASSERT_FALSE(m_owner.enables.empty());
    EXPECT_EQ(m_owner.enables.back(), !s.selected.empty()) << "step " << i;
  }
}

TEST_F(CapturedStripTest, KeysAtBothEnds) {
  m_view->ResetList(8);  // rows 0-2, 3-5, 6-7
  Key(VK_LEFT);           // no focus: the first visible entry
  EXPECT_EQ(Selected(), (std::set<int>{0}));
  EXPECT_FALSE(m_view->CanGoPrevious());
  EXPECT_TRUE(m_view->CanGoNext());
  Key(VK_LEFT);
  Key(VK_UP);
  EXPECT_EQ(Selected(), (std::set<int>{0}));
  EXPECT_EQ(m_view->GetFocusIndex(), 0);

  Click(7);
  EXPECT_TRUE(m_view->CanGoPrevious());
  EXPECT_FALSE(m_view->CanGoNext());
  Key(VK_RIGHT);
  Key(VK_DOWN);
  EXPECT_EQ(Selected(), (std::set<int>{7}));
  struct Move {
    UINT vk;
    int focus;
  };
  for (const Move& m : {Move{VK_LEFT, 6}, Move{VK_UP, 3}, Move{VK_RIGHT, 4}, Move{VK_DOWN, 7}, Move{VK_UP, 4},
                        Move{VK_LEFT, 3}, Move{VK_DOWN, 6}, Move{VK_DOWN, 7}}) {
    Key(m.vk);
    EXPECT_EQ(m_view->GetFocusIndex(), m.focus) << m.vk;
    EXPECT_EQ(Selected(), (std::set<int>{m.focus})) << m.vk;
  }
  EXPECT_TRUE(m_owner.enables.back());

  // Ctrl+A from the keyboard selects every entry.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
  QCoreApplication::sendEvent(m_view->GetWidget(), &press);
  EXPECT_EQ(Selected(), Range(0, 7));
  EXPECT_EQ(m_view->GetFocusIndex(), 0);
  EXPECT_EQ(m_view->GetSelectedCount(), 8);
  Key('A');  // without Ctrl: nothing
  EXPECT_EQ(m_view->GetSelectedCount(), 8);

  Key(VK_DELETE);
  Key(VK_BACK);
  EXPECT_EQ(m_owner.deletes, 2);
  EXPECT_EQ(m_view->GetList().GetCount(), 8);

  StripRingOwner ring;
  ASSERT_TRUE(ring.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  GetGraphFocusManager().SetOwnerWindow(ring.GetSafeHwnd());
  Key(VK_TAB);
  GetGraphFocusManager().SetOwnerWindow(nullptr);
  ASSERT_EQ(ring.rings.size(), 1u);
  EXPECT_EQ(ring.rings[0].first, VK_TAB);
  EXPECT_EQ(ring.rings[0].second, m_view.get());

  m_view->ResetList(40);  // 14 rows: maximum 1371, last position 1072
  Key(VK_NEXT);
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 300);
  Key(VK_END);
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 1072);
  Key(VK_PRIOR);
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 772);
  Key(VK_HOME);
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 0);
  // Right without a focus takes the first visible entry and shows it.
  Key(VK_END);
  Key(VK_RIGHT);
  EXPECT_EQ(m_view->GetFocusIndex(), m_view->GetLayout().GetFirstVisible());
}

TEST_F(CapturedStripTest, RubberBandScrollsPastTheEdgeAndBack) {
  m_view->ResetList(30);  // 10 rows, last position 778
  m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(2, 5));
  Move(150, 150);
  EXPECT_TRUE(m_view->IsBandMoving());
  EXPECT_FALSE(m_view->IsAutoScrolling());
  EXPECT_EQ(Selected(), (std::set<int>{0, 1, 3, 4}));
  EXPECT_EQ(m_view->GetFocusIndex(), 0);

  // Below the view: one row down per move while the pointer stays there.
  Move(150, 320);
  EXPECT_TRUE(m_view->IsAutoScrolling());
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 98);
  EXPECT_EQ(Selected(), (std::set<int>{0, 1, 3, 4, 6, 7, 9, 10, 12, 13}));
  EXPECT_EQ(m_view->GetFocusIndex(), 3);
  Move(150, 320);
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 196);
  EXPECT_EQ(Selected(), (std::set<int>{0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16}));

  // Keys and the wheel wait while the band moves.
  Key(VK_HOME);
  m_view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_LBUTTON, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 196);

  // Back inside: the scrolling stops and the band shrinks to the top row.
  Move(150, 100);
  EXPECT_FALSE(m_view->IsAutoScrolling());
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 196);
  EXPECT_EQ(Selected(), (std::set<int>{0, 1, 3, 4, 6, 7}));
  EXPECT_EQ(m_view->GetFocusIndex(), 6);

  // Button up: the rows that scrolled out get the band in list
  // coordinates (from y 5 to 296): rows 0 and 1, columns 0 and 1.
  m_view->SendMessage(WM_LBUTTONUP, 0, MakePointLParam(150, 100));
  EXPECT_FALSE(m_view->IsBandMoving());
  EXPECT_FALSE(m_view->IsAutoScrolling());
  EXPECT_EQ(Selected(), (std::set<int>{0, 1, 3, 4, 6, 7}));
  EXPECT_EQ(m_view->GetSelectedCount(), 6);
  EXPECT_TRUE(m_owner.enables.back());
}

TEST_F(CapturedStripTest, RubberBandUpwardsStaysInsideTheList) {
  m_view->ResetList(30);
  Key(VK_END);
  ASSERT_EQ(m_view->GetLayout().GetPosition(), 778);
  ASSERT_EQ(m_view->GetLayout().GetFirstVisible(), 21);
  // y 0 lies between the rows at -92 and 6.
  m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(2, 0));
  EXPECT_TRUE(Selected().empty());
  Move(150, -20);
  EXPECT_TRUE(m_view->IsAutoScrolling());
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 680);
  // The band reaches from the origin (list y 778, below row 7) up to the
  // pointer (list y 660, in row 6) at the position after this move's
  // scroll: rows 6 and 7, columns 0 and 1.
  EXPECT_EQ(Selected(), (std::set<int>{18, 19, 21, 22}));
  EXPECT_EQ(m_view->GetFocusIndex(), 18);
  // The rows that scrolled out lie past the list's end: nothing else
  // changes.
  m_view->SendMessage(WM_LBUTTONUP, 0, MakePointLParam(150, -20));
  EXPECT_EQ(Selected(), (std::set<int>{18, 19, 21, 22}));
  EXPECT_EQ(m_view->GetSelectedCount(), 4);
  EXPECT_EQ(m_view->GetList().GetCount(), 30);

  // A press and release on empty space without a move clears everything.
  Click(-1);
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(m_view->GetFocusIndex(), -1);
}

TEST_F(CapturedStripTest, DeleteSelectedAndTheBeep) {
  int beeps = 0;
  MessageBeepHandler previous = SetMessageBeepHandler([&](UINT type) {
    EXPECT_EQ(type, 0u);
    ++beeps;
  });
  m_view->ResetList(5);
  for (int i = 0; i < 5; ++i) m_view->SetPicture(i, m_folder.string() + "/missing" + std::to_string(i) + ".jpg");
  m_view->DeleteSelected();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(m_view->GetList().GetCount(), 5);
  EXPECT_EQ(m_view->GetFocusIndex(), -1);

  Click(1);
  Click(3, MK_CONTROL);
  m_view->DeleteSelected();
  EXPECT_EQ(beeps, 1);
  ASSERT_EQ(m_view->GetList().GetCount(), 3);
  int first = -2;
  const std::vector<std::string> paths = m_view->GetAllPaths(&first);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_NE(paths[1].find("missing2.jpg"), std::string::npos);
  EXPECT_NE(paths[2].find("missing4.jpg"), std::string::npos);
  // The focus (3) is past the end: the last entry alone is selected.
  EXPECT_EQ(m_view->GetFocusIndex(), 2);
  EXPECT_EQ(Selected(), (std::set<int>{2}));
  EXPECT_EQ(first, 2);
  ASSERT_EQ(m_view->GetSelectedPaths().size(), 1u);
  EXPECT_EQ(*m_view->GetSelectedPaths()[0], paths[2]);

  m_view->SelectAll();
  m_view->DeleteSelected();
  EXPECT_EQ(m_view->GetList().GetCount(), 0);
  EXPECT_EQ(m_view->GetFocusIndex(), -1);
  EXPECT_EQ(m_view->GetSelectedCount(), 0);
  m_view->DeleteSelected();
  EXPECT_EQ(beeps, 2);
  SetMessageBeepHandler(previous);
}

TEST_F(CapturedStripTest, DoubleClickWheelAndThumbnails) {
  m_view->ResetList(0);
  const std::string picture = WriteJpeg("shot1.jpg", 160, 120, 0x2060C0);
  m_view->SetPicture(4, picture);  // past the end: appended
  ASSERT_EQ(m_view->GetList().GetCount(), 1);
  const CCapturedPicture* entry = m_view->GetList().GetAt(0);
  EXPECT_EQ(entry->path, picture);
  ASSERT_TRUE(entry->thumbnail);
  EXPECT_LE(entry->thumbnail->GetWidth(), kCapturedThumbWidth);
  EXPECT_LE(entry->thumbnail->GetHeight(), kCapturedThumbHeight);
  EXPECT_EQ(m_view->GetFocusIndex(), -1);

  m_view->SetPicture(-1, picture);
  EXPECT_EQ(m_view->GetList().GetCount(), 1);
  // A file that cannot be read leaves the entry without a thumbnail.
  m_view->SetPicture(0, m_folder.string() + "/gone.jpg");
  EXPECT_FALSE(m_view->GetList().GetAt(0)->thumbnail);

  for (int i = 0; i < 20; ++i) m_view->SetPicture(i + 1, picture);
  Click(1);
  EXPECT_EQ(m_view->GetSelectedCount(), 1);
  m_view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MakePointLParam(Centre(1).x, Centre(1).y));
  EXPECT_EQ(m_owner.previews, 1);
  m_view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MakePointLParam(2, 5));
  EXPECT_EQ(m_owner.previews, 1);
  // An append clears the selection.
  m_view->SetPicture(m_view->GetList().GetCount(), picture);
  EXPECT_EQ(m_view->GetSelectedCount(), 0);
  EXPECT_TRUE(Selected().empty());

  m_view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 196);
  m_view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(m_view->GetLayout().GetPosition(), 98);
}

TEST_F(CapturedStripTest, PaintsFramePlaceholderAndName) {
  m_view->ResetList(2);
  m_view->SetPicture(0, WriteJpeg("blue.jpg", 160, 120, 0x2060C0));
  Click(1);
  const QImage shown = Shown();
  const RECT cell1 = m_view->GetList().GetAt(1)->cell;
  const RECT cell0 = m_view->GetList().GetAt(0)->cell;
  // The frame of the selected entry, as DrawImageFrame reads 0x2BD0FF.
  EXPECT_EQ(shown.pixelColor(cell1.left, cell1.top), QColor(0xFF, 0xD0, 0x2B));
  EXPECT_EQ(shown.pixelColor(cell1.left + 1, cell1.top + 20), QColor(0xFF, 0xD0, 0x2B));
  // The placeholder in the middle of the picture area, never enlarged: its
  // 64 x 48 leave the area's edges black.
  const int midX = (cell1.left + cell1.right) / 2;
  const int midY = (cell1.top + cell1.bottom - 20) / 2;
  EXPECT_EQ(shown.pixelColor(midX, midY), QColor(0x30, 0xA0, 0x50));
  EXPECT_EQ(shown.pixelColor(cell1.left + 3, midY), QColor(0, 0, 0));
  // The unselected thumbnail has no frame; its middle is the picture.
  EXPECT_NE(shown.pixelColor(cell0.left, cell0.top), QColor(0xFF, 0xD0, 0x2B));
  const QColor blue = shown.pixelColor((cell0.left + cell0.right) / 2, (cell0.top + cell0.bottom - 20) / 2);
  EXPECT_NEAR(blue.red(), 0x20, 8);
  EXPECT_NEAR(blue.green(), 0x60, 8);
  EXPECT_NEAR(blue.blue(), 0xC0, 8);
  // Outside the cells: the background colour.
  EXPECT_EQ(shown.pixelColor(2, 5), QColor(0x10, 0x20, 0x30));

  // "Unknown" in the band below the placeholder: the inked pixels lie
  // between the background and the name colour.
  const int bandTop = cell1.bottom - 20;
  int inked = 0;
  int best = 0;
  QColor strongest;
  for (int y = bandTop; y < bandTop + 20; ++y) {
    for (int x = cell1.left; x < cell1.right; ++x) {
      const QColor c = shown.pixelColor(x, y);
      const int lift = c.blue() - 0x30;
      if (lift <= 0) continue;
      ++inked;
      if (lift > best) {
        best = lift;
        strongest = c;
      }
    }
  }
  EXPECT_GT(inked, 10);
  ASSERT_GT(best, 40);
  // (c - background) is a share of (ink - background) = (70, 90, 115).
  const double share = (strongest.blue() - 0x30) / 115.0;
  EXPECT_NEAR(strongest.red() - 0x10, 70 * share, 4);
  EXPECT_NEAR(strongest.green() - 0x20, 90 * share, 4);
  // The name is centred: ink on both halves of the cell.
  bool left = false;
  bool right = false;
  for (int y = bandTop; y < bandTop + 20; ++y) {
    for (int x = cell1.left; x < cell1.right; ++x) {
      if (shown.pixelColor(x, y).blue() > 0x50) (x < midX ? left : right) = true;
    }
  }
  EXPECT_TRUE(left);
  EXPECT_TRUE(right);
}

}  // namespace

// The skinned column header (face, edge lines, left-aligned texts, the
// horizontal scroll it sends its list while the mouse is dragged, owner
// drawing with the pressed offset), the media drag source's begin-drag
// wait, and the menu bar's colour setters.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "testing/ui/canvas.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/controls/graph_menu_bar.h"
#include "skin/controls/media_drag_source.h"
#include "skin/controls/skin_header_ctrl.h"
#include "skin/controls/tests/control_test_support.h"

namespace {

using namespace control_test;

// The header is a child of a recording list window, so what it sends to its parent can be read
// back from m_list. Two items of 100 pixels in a header 300 wide leave columns 200 to 299 without
// an item, which the painting test needs. m_header is declared after m_list and is therefore
// destroyed first, the child before its parent.
class SkinHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_list.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 100}));
    ASSERT_TRUE(m_header.Create(&m_list, WS_CHILD | WS_VISIBLE | HDS_BUTTONS, RECT{0, 0, 300, 20}, 3));
    AddItem(0, "Name", HDF_CENTER | HDF_STRING);
    AddItem(1, "Size", HDF_RIGHT | HDF_STRING);
  }
  void AddItem(int index, const char* text, int fmt) {
    HDITEM item;
    // The mask tells the header which members hold data; a member set below without its flag here
    // would be ignored.
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = const_cast<char*>(text);
    item.cxy = 100;
    item.fmt = fmt;
    m_header.InsertItem(index, &item);
  }
  // Whether any pixel of the columns x0..x1 (rows 0..15) is dark (text).
  static bool Ink(const QImage& shot, int x0, int x1) {
    // The scan ends at row 15 so that the edge lines in rows 18 and 19 cannot count as text.
    for (int y = 0; y < 16; ++y) {
      // x1 itself is not scanned: a range ending at 96 stays clear of the edge lines in columns 98
      // and 99.
      for (int x = x0; x < x1; ++x) {
        if (qGray(shot.pixel(x, y)) < 128) return true;
      }
    }
    return false;
  }

  RecordingWindow m_list;
  CSkinHeaderCtrl m_header{RGB(1, 2, 3)};
};

// One picture of the 300 x 20 header serves every pixel check. The items cover columns 0 to 99 and
// 100 to 199, so the expected positions follow from right edges at 100 and 200 and a bottom at 20.
TEST_F(SkinHeaderTest, FaceEdgesAndLeftAlignedText) {
  const QImage shot = Shot(m_header);
  // The face inside an item and past the last one.
  EXPECT_EQ(Pixel(shot, 95, 10), Rgb(CSkinHeaderCtrl::kFace));
  EXPECT_EQ(Pixel(shot, 250, 5), Rgb(CSkinHeaderCtrl::kFace));
  // Bottom edge: outer line at bottom - 2, inner at bottom - 1, on to the
  // client's right edge.
  for (int x : {5, 50, 150, 250, 299}) {
    EXPECT_EQ(Pixel(shot, x, 18), Rgb(CSkinHeaderCtrl::kOuterEdge)) << x;
    EXPECT_EQ(Pixel(shot, x, 19), Rgb(CSkinHeaderCtrl::kInnerEdge)) << x;
  }
  // Right edges at right - 2 and right - 1.
  for (int y : {2, 10}) {
    EXPECT_EQ(Pixel(shot, 98, y), Rgb(CSkinHeaderCtrl::kOuterEdge));
    EXPECT_EQ(Pixel(shot, 99, y), Rgb(CSkinHeaderCtrl::kInnerEdge));
    EXPECT_EQ(Pixel(shot, 198, y), Rgb(CSkinHeaderCtrl::kOuterEdge));
    EXPECT_EQ(Pixel(shot, 199, y), Rgb(CSkinHeaderCtrl::kInnerEdge));
  }
  // The centred and the right-aligned item both start at the indent.
  EXPECT_TRUE(Ink(shot, 2, 30));
  EXPECT_FALSE(Ink(shot, 70, 96));
  // The second item starts at column 100. Right-aligned text would leave its ink in 170 to 195
  // instead, the range that must stay empty.
  EXPECT_TRUE(Ink(shot, 102, 130));
  EXPECT_FALSE(Ink(shot, 170, 196));
  EXPECT_EQ(m_header.GetClientWidth(), 300);
  EXPECT_EQ(m_header.GetClientHeight(), 20);
  EXPECT_EQ(m_header.GetHeaderLogFont().lfHeight, -11);
  EXPECT_EQ(m_header.GetHeaderLogFont().lfQuality, 6);
  EXPECT_EQ(m_header.GetColor(), RGB(1, 2, 3));
}

TEST_F(SkinHeaderTest, DraggingADividerScrollsTheListToZeroOnEveryMove) {
  Move(m_header, QPoint(150, 10));  // no button: nothing
  EXPECT_TRUE(m_list.Of(WM_HSCROLL).empty());
  // Column 100 is the right edge of item 0, so this press takes hold of the divider between the
  // two items.
  SendMouse(m_header, QEvent::MouseButtonPress, QPoint(100, 10), Qt::LeftButton);
  for (int x : {110, 120, 130}) Move(m_header, QPoint(x, 10), Qt::LeftButton);
  Release(m_header, QPoint(130, 10));
  const auto scrolls = m_list.Of(WM_HSCROLL);
  ASSERT_EQ(scrolls.size(), 4u);  // three moves and the release
  for (const Msg& m : scrolls) {
    // WM_HSCROLL carries the request in the low word of wParam and the position in the high word,
    // so a plain 4 means position 0 however far the mouse went.
    EXPECT_EQ(m.wParam, 4u);
    EXPECT_EQ(m.lParam, 0);
  }
  RECT r{};
  m_header.GetItemRect(0, &r);
  // The item follows the pointer: pressed at 100 and released at 130, it grows from 100 to 130
  // pixels.
  EXPECT_EQ(r.right, 130);
}

struct DrawCase {
  const char* name;
  UINT state;
  bool offset;
};

TEST_F(SkinHeaderTest, DrawItemMovesAPressedItem) {
  // The third case rules out a plain test of the ODS_SELECTED bit: with ODS_FOCUS set as well, the
  // item must be drawn unmoved.
  const DrawCase cases[] = {{"normal", 0, false},
                            {"pressed", ODS_SELECTED, true},
                            {"pressed_and_focused", ODS_SELECTED | ODS_FOCUS, false}};
  // The paper must differ from the face colour, since a pixel still showing it is how the checks
  // below recognise a place that was not painted.
  constexpr COLORREF kPaper = RGB(0, 0, 0);
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(140, 30, 32);
    canvas.Clear(kPaper);
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_HEADER;
    draw.itemID = 0;
    draw.itemState = c.state;
    draw.hDC = canvas.dc.get();
    // The item is smaller than the canvas and starts at column 10, which leaves paper on both
    // sides to show painting outside it.
    draw.rcItem = RECT{10, 0, 110, 20};
    m_header.DrawItem(&draw);
    EXPECT_EQ(canvas.At(10, 5), c.offset ? kPaper : CSkinHeaderCtrl::kFace);
    EXPECT_EQ(canvas.At(110, 5), kPaper);  // clipped to the item
    // For a pressed item the face ends one row earlier at the bottom: row 18 stays paper while row
    // 17 is still filled. Column 10 stays paper too, at the left.
    EXPECT_EQ(canvas.At(60, 18), c.offset ? kPaper : CSkinHeaderCtrl::kFace);
    EXPECT_EQ(canvas.At(60, 17), CSkinHeaderCtrl::kFace);
  }
}

// ---- media drag source --------------------------------------------------------------------------------

struct DragStep {
  // Counted from the moment the steps are queued, not from the previous step, because all timers
  // of a case are started together.
  int delayMs;
  enum Kind { kMove, kRelease, kRightPress, kEsc, kOtherKey } kind;
  // Offset from the press point, not from the previous step: -5 and then -6 is a total of 6 pixels
  // to the left.
  int dx, dy;
};

struct DragCase {
  const char* name;
  std::vector<DragStep> steps;
  bool drag;
};

TEST(MediaDragSource, BeginsOnlyByLeavingTheStartRectangle) {
  RecordingWindow window;
  ASSERT_TRUE(MakeTopWindow(window, 200, 200));
  const QPoint press(100, 100);
  // A distance of 5 pixels is still inside the start rectangle and 6 is outside. After Esc, a
  // second button or a release the mouse moves 20 pixels, enough to begin a drag if the wait were
  // still running.
  const DragCase cases[] = {
      // Held well past the usual drag delay, then released.
      {"held_still", {{400, DragStep::kRelease, 0, 0}}, false},
      {"move_5_right", {{0, DragStep::kMove, 5, 0}, {10, DragStep::kRelease, 5, 0}}, false},
      {"move_5_up_left", {{0, DragStep::kMove, -5, -5}, {10, DragStep::kRelease, -5, -5}}, false},
      {"move_6_right", {{0, DragStep::kMove, 6, 0}}, true},
      {"move_6_up", {{0, DragStep::kMove, 0, -6}}, true},
      {"move_5_then_6_left", {{0, DragStep::kMove, -5, 0}, {10, DragStep::kMove, -6, 0}}, true},
      {"esc", {{0, DragStep::kEsc, 0, 0}, {10, DragStep::kMove, 20, 0}}, false},
      {"other_key_ignored", {{0, DragStep::kOtherKey, 0, 0}, {10, DragStep::kMove, 20, 0}}, true},
      {"second_button", {{0, DragStep::kRightPress, 0, 0}, {10, DragStep::kMove, 20, 0}}, false},
      {"release", {{0, DragStep::kRelease, 0, 0}, {10, DragStep::kMove, 20, 0}}, false},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = window.GetWidget();
    const QPoint global = widget->mapToGlobal(press);
    CMediaDragSource source;
    // The rectangle is in screen coordinates, so the press point is mapped before it is handed
    // over.
    source.SetStartRect(CMediaDragSource::DragStartRect(POINT{global.x(), global.y()}));
    for (const DragStep& step : c.steps) {
      // OnBeginDrag returns only once the wait is decided, so the input must be queued before the
      // call and arrive through the events handled during it. The step is captured by value, and
      // the widget as context drops the timer if the widget goes away.
      QTimer::singleShot(step.delayMs, widget, [widget, step, press] {
        const QPoint local = press + QPoint(step.dx, step.dy);
        const QPointF globalPos(widget->mapToGlobal(local));
        switch (step.kind) {
          case DragStep::kMove: {
            // A move changes no button, hence NoButton, but the left one is reported as still
            // held.
            QMouseEvent e(QEvent::MouseMove, QPointF(local), globalPos, Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &e);
            break;
          }
          case DragStep::kRelease: {
            QMouseEvent e(QEvent::MouseButtonRelease, QPointF(local), globalPos, Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &e);
            break;
          }
          case DragStep::kRightPress: {
            // The right button goes down while the left is held, so the state lists both.
            QMouseEvent e(QEvent::MouseButtonPress, QPointF(local), globalPos, Qt::RightButton,
                          Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &e);
            break;
          }
          case DragStep::kEsc:
          case DragStep::kOtherKey: {
            QKeyEvent e(QEvent::KeyPress, step.kind == DragStep::kEsc ? Qt::Key_Escape : Qt::Key_A,
                        Qt::NoModifier, step.kind == DragStep::kEsc ? QString() : QString("a"));
            QCoreApplication::sendEvent(widget, &e);
            break;
          }
        }
      });
    }
    EXPECT_EQ(source.OnBeginDrag(&window) != FALSE, c.drag);
    EXPECT_EQ(COleDropSource::GetDragDelay(), CMediaDragSource::kDragDelay);
    // The mouse capture must be gone after every outcome, drag or no drag.
    EXPECT_EQ(GetCapture(), nullptr);
    // Let the remaining steps of the case pass before the next one.
    PumpUntil([] { return false; }, 30);
    window.messages.clear();
  }
  // The drag delay is static and shared by all drop sources, so the default is put back for the
  // tests that follow.
  COleDropSource::SetDragDelay(COleDropSource::kDefaultDragDelay);
}

// The bar is never created, so the setters and getters have to work without a window. The three
// colours differ, which would reveal a mix-up between them.
TEST(MenuBarSetters, StoreWithoutRedrawing) {
  CGraphMenuBar bar;
  bar.SetBkColor(0xAE6930);
  bar.SetTextColors(0xFFFFFF, 0x7FEAFF);
  EXPECT_EQ(bar.GetBkColor(), 0xAE6930u);
  EXPECT_EQ(bar.GetTextColor(), 0xFFFFFFu);
  EXPECT_EQ(bar.GetHotTextColor(), 0x7FEAFFu);
}

}  // namespace

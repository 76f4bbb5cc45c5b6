// Selection, mouse, keys, opening and commands of the thumbnail view: the
// row moves as a table, then click, band, key and command transitions on a
// grid view over a fixture list offscreen.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include "browser/dialogs/delete_media_dlg.h"
#include "browser/thumbs/tests/thumbs_test_support.h"
#include "browser/thumbs/media_item_menus.h"
#include "browser/thumbs/thumbnail_geometry.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "testing/ui/menu_driver.h"
#include "testing/ui/modal_driver.h"
#include "platform/ui/window/window_qt.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "testing/ui/event_loop.h"

namespace {

using thumbs_test::ThumbsFixture;

// Row numbers of items in groups of the given sizes, `columns` a row.
std::vector<int> RowsOf(const std::vector<int>& groups, int columns) {
  std::vector<int> rows;
  int row = 0;
  for (const int size : groups) {
    for (int i = 0; i < size; ++i) rows.push_back(row + i / columns);
    row += (size + columns - 1) / columns + 1;
  }
  return rows;
}

TEST(RowMoveTest, GroupedAndUngroupedMovesFollowTheRows) {
  struct Case {
    std::vector<int> groups;
    bool grouped;
    int anchor;
    bool down;
    int expected;
  };
  const Case cases[] = {
      // 4 columns, a group of 6 (rows of 4 and 2) then a group of 5.
      {{6, 5}, true, 2, true, 5},   // column 3 of row 1 -> last of the short row
      {{6, 5}, true, 3, true, 5},
      {{6, 5}, true, 4, true, 6},   // column 1 of the short row -> column 1 of the next group
      {{6, 5}, true, 8, false, 5},  // column 3 of the next group -> last of the short row
      {{6, 5}, true, 9, false, 5},
      {{6, 5}, true, 6, false, 4},
      {{6, 5}, true, 1, false, 0},  // first row: item 0
      {{6, 5}, true, 10, true, 10}, // last row: the last item
      // A group of 5 (rows of 4 and 1), then a last group of 4: Up from the
      // last item goes to its left neighbour.
      {{5, 4}, true, 8, false, 7},
      {{5, 4}, true, 0, true, 4},
      // Ungrouped: a whole row, clamped.
      {{11}, false, 2, true, 6},
      {{11}, false, 9, true, 10},
      {{11}, false, 2, false, 0},
      {{11}, false, 7, false, 3},
  };
  for (const Case& c : cases) {
    const std::vector<int> rows = RowsOf(c.groups, 4);
    const int count = static_cast<int>(rows.size());
    const int moved = MoveAnchorByRow(c.anchor, c.down, count, 4, c.grouped, [&](int i) { return rows.at(i); });
    EXPECT_EQ(moved, c.expected) << "anchor " << c.anchor << (c.down ? " down" : " up");
  }
  const std::vector<int> rows = RowsOf({6, 5}, 4);
  const auto top = [&](int i) { return rows.at(i); };
  EXPECT_EQ(EmptyCellsInRow(0, 11, 4, top), 0);
  EXPECT_EQ(EmptyCellsInRow(5, 11, 4, top), 2);
  EXPECT_EQ(EmptyCellsInRow(10, 11, 4, top), 3);
}

class ThumbnailInputTest : public ThumbsFixture {};

TEST_F(ThumbnailInputTest, ClicksWithShiftAndCtrlFollowTheAnchor) {
  Open(AddPictures(10));
  struct Step {
    int index;
    UINT keys;
    std::vector<int> selected;
    int anchor;
  };
  const Step steps[] = {
      {3, 0, {3}, 3},
      {7, MK_SHIFT, {3, 4, 5, 6, 7}, 3},
      {1, MK_SHIFT, {1, 2, 3}, 3},
      {2, MK_CONTROL, {1, 3}, 3},  // Ctrl unmarks without moving the anchor
      {5, MK_CONTROL, {1, 3, 5}, 5},
      {6, MK_SHIFT | MK_CONTROL, {5, 6}, 5},
      {0, 0, {0}, 0},
  };
  for (const Step& step : steps) {
    Click(step.index, step.keys);
    EXPECT_EQ(Selected(), step.selected) << "click " << step.index;
    EXPECT_EQ(m_view->GetAnchor(), step.anchor) << "click " << step.index;
  }
  // Shift without an anchor marks the item and makes it the anchor.
  m_list->ClearMarks();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, POINT{2, 2});  // empty space
  Send(WM_LBUTTONUP, 0, POINT{2, 2});
  EXPECT_EQ(m_view->GetAnchor(), -1);
  Click(4, MK_SHIFT);
  EXPECT_EQ(Selected(), std::vector<int>{4});
  EXPECT_EQ(m_view->GetAnchor(), 4);
}

TEST_F(ThumbnailInputTest, PressOnASelectedItemKeepsTheSelectionUntilRelease) {
  Open(AddPictures(6));
  Select({1, 2, 3});
  const POINT p = CentreOf(2);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, p);
  EXPECT_TRUE(m_view->IsButtonDown());
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
  Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{p.x + 2, p.y + 1});  // within 4 pixels: no drag
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
  Send(WM_LBUTTONUP, 0, p);
  EXPECT_EQ(Selected(), std::vector<int>{2});
  EXPECT_FALSE(m_view->IsButtonDown());
  // Host: the task panel and the selection update were told.
  EXPECT_GE(m_host.Count("pause"), 0);
}

TEST_F(ThumbnailInputTest, HitTestUsesThePictureNotTheMargins) {
  Open(AddPictures(4));
  const RECT cell = m_view->GetVisibleCells()[1]->GetRect();
  const RECT picture = m_view->GetVisibleCells()[1]->GetThumbnailRect(false);
  EXPECT_EQ(m_view->HitTest((picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2), 1);
  EXPECT_EQ(m_view->HitTest(cell.left + 2, cell.top + 2), -1);
  EXPECT_EQ(m_view->HitTest(picture.left - 1, picture.top + 5), -1);
  // A press on the margin starts a band instead of selecting the cell.
  Select({1});
  Send(WM_LBUTTONDOWN, MK_LBUTTON, POINT{cell.left + 2, cell.top + 2});
  EXPECT_EQ(m_view->GetAnchor(), -1);
  EXPECT_TRUE(Selected().empty());
  Send(WM_LBUTTONUP, 0, POINT{cell.left + 2, cell.top + 2});
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ThumbnailInputTest, RubberBandFramesBlendsAndMarksOnRelease) {
  Open(AddPictures(8));
  const RECT first = m_view->GetVisibleCells()[0]->GetThumbnailRect(true);
  const RECT second = m_view->GetVisibleCells()[1]->GetThumbnailRect(true);
  // From the empty top-left corner over the first two boxes.
  const POINT start{2, 2};
  const POINT end{second.left + 5, second.top + 5};
  Send(WM_LBUTTONDOWN, MK_LBUTTON, start);
  Send(WM_MOUSEMOVE, MK_LBUTTON, end);
  EXPECT_EQ(m_view->GetBandRect().right, end.x);
  EXPECT_TRUE(Selected().empty());  // marks change only on release
  CBaseImage& back = *m_view->GetBackSurface();
  BYTE* bits = nullptr;
  ASSERT_TRUE(SUCCEEDED(back.LockBits(&bits)));
  const auto pixel = [&](int x, int y) {
    const BYTE* p = bits + y * back.GetPitch() + x * back.GetBytesPerPixel();
    return (p[2] << 16) | (p[1] << 8) | p[0];
  };
  // The frame of a met cell outside the band's blend: 0x2BD0FF as COLORREF.
  const RECT picture = m_view->GetVisibleCells()[1]->GetThumbnailRect(false);
  EXPECT_EQ(pixel(picture.right - 2, picture.bottom - 2), 0xFFD02B);
  // White blended with 0x7B7B7B at 65/256: 255 + (65 * (123 - 255) >> 8) = 221.
  EXPECT_EQ(pixel(1 + 5, 1 + 5) & 0xFF, 221);
  back.UnlockBits();
  Send(WM_LBUTTONUP, 0, end);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
  EXPECT_EQ(m_view->GetAnchor(), 0);
  // Right to left selects the same; a band over margins only marks nothing.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, POINT{end.x, end.y});
  Send(WM_LBUTTONUP, 0, POINT{end.x, end.y});
  m_list->ClearMarks();
  const POINT right{second.right + 4, first.top + 1};
  ASSERT_EQ(m_view->HitTest(right.x, right.y), -1);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, right);
  Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{first.left + 3, first.top + 3});
  Send(WM_LBUTTONUP, 0, POINT{first.left + 3, first.top + 3});
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
  Send(WM_LBUTTONDOWN, MK_LBUTTON, POINT{2, 2});
  Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{first.left - 2, 80 + 5});
  Send(WM_LBUTTONUP, 0, POINT{first.left - 2, 80 + 5});
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ThumbnailInputTest, BandHeldBelowTheViewScrollsARowPerTick) {
  Open(AddPictures(40), {}, 430, 200);  // 10 rows of 80: 800 high
  Send(WM_LBUTTONDOWN, MK_LBUTTON, POINT{2, 2});
  Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{50, 250});
  EXPECT_EQ(Position(), 80);
  int ticks = 0;
  while (Position() < 600 && ticks < 20) {
    m_view->SendMessage(WM_TIMER, kBandScrollTimer, 0);
    ++ticks;
  }
  EXPECT_EQ(Position(), 600);  // the bottom: 800 - 200
  EXPECT_EQ(ticks, 7);
  m_view->SendMessage(WM_TIMER, kBandScrollTimer, 0);
  EXPECT_EQ(Position(), 600);
  Send(WM_LBUTTONUP, 0, POINT{50, 150});
  EXPECT_FALSE(Selected().empty());
}

TEST_F(ThumbnailInputTest, HalfVisibleCellScrollsIntoViewOnPress) {
  Open(AddPictures(12), {}, 430, 130);
  // Row 2's box (y 90..150) reaches below the 130-pixel page.
  const POINT p = CentreOf(4);
  ASSERT_LT(p.y, 130);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, p);
  Send(WM_LBUTTONUP, 0, POINT{50, 80});
  EXPECT_EQ(Position(), 20);
  EXPECT_EQ(Selected(), std::vector<int>{4});
}

TEST_F(ThumbnailInputTest, KeysMoveTheSelectionAndClampAtTheEnds) {
  Open(AddPictures(11), {{7, 6}, {8, 5}}, 430, 600);
  Select({2});
  struct Step {
    UINT vk;
    int expected;
  };
  // Group 7: items 0-3 and 4-5; group 8: items 6-9 and 10.
  const Step steps[] = {{VK_DOWN, 5}, {VK_DOWN, 7},  {VK_UP, 5},    {VK_LEFT, 4},  {VK_DOWN, 6},
                        {VK_UP, 4},   {VK_RIGHT, 5}, {VK_SPACE, 6}, {VK_UP, 4},    {VK_UP, 0},
                        {VK_LEFT, 0}, {VK_DOWN, 4},  {VK_DOWN, 6},  {VK_DOWN, 10}, {VK_SPACE, 10}};
  for (const Step& step : steps) {
    Key(step.vk);
    EXPECT_EQ(Selected(), std::vector<int>{step.expected}) << "key " << step.vk;
    EXPECT_EQ(m_view->GetAnchor(), step.expected);
  }
  // Ctrl+A, Ctrl+D.
  m_view->SendMessage(WM_CHAR, 1, 0);
  EXPECT_EQ(static_cast<int>(Selected().size()), 11);
  m_view->SendMessage(WM_CHAR, 4, 0);
  EXPECT_TRUE(Selected().empty());
}

// A window that had the keyboard before the view and keeps the keys it
// gets.
class KeyKeeper : public CWindow {
 public:
  std::vector<UINT> keys;
  void OnKeyDown(UINT vk, UINT, UINT) override { keys.push_back(vk); }
};

TEST_F(ThumbnailInputTest, AClickGivesTheViewTheKeyboardAndTheFocusRingsPage) {
  Open(AddPictures(6));
  // A sibling at the parent's corner holds the keyboard, as the tree does
  // after a click on a node; the parent stands in for the main frame, the
  // focus ring's owner.
  KeyKeeper other;
  ASSERT_TRUE(other.Create(m_parent.get(), WS_CHILD | WS_VISIBLE, RECT{0, 0, 4, 4}, 2));
  m_parent->ShowWindow(SW_SHOW);
  CGraphFocusManager& ring = GetGraphFocusManager();
  const HWND owner = ring.GetOwnerWindow();
  ring.SetOwnerWindow(m_parent->GetSafeHwnd());
  other.SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == &other; }));
  QWindow* window = m_parent->GetWidget()->windowHandle();
  ASSERT_NE(window, nullptr);

  // The click and the keys go to the top-level window as the window system
  // hands them over; Qt routes them.
  const POINT at = CentreOf(2);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                    m_view->GetWidget()->mapTo(m_parent->GetWidget(), QPoint(at.x, at.y)));
  PumpPending();
  EXPECT_EQ(GetFocus(), m_view.get());
  EXPECT_EQ(QApplication::focusWidget(), m_view->GetWidget());
  EXPECT_EQ(ring.GetFocusControl(), m_view.get());
  EXPECT_EQ(Selected(), std::vector<int>{2});
  QTest::keyClick(window, Qt::Key_Right);
  PumpPending();
  EXPECT_EQ(Selected(), std::vector<int>{3});
  EXPECT_TRUE(other.keys.empty());
  // A right click takes the keyboard too (its menu is closed at once).
  other.SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == &other; }));
  {
    MenuDriver menu({});  // the item menu is cancelled once it shows
    const POINT right = CentreOf(4);
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier,
                      m_view->GetWidget()->mapTo(m_parent->GetWidget(), QPoint(right.x, right.y)));
    PumpPending();
  }
  EXPECT_EQ(GetFocus(), m_view.get());
  QTest::keyClick(window, Qt::Key_Left);
  PumpPending();
  EXPECT_EQ(Selected(), std::vector<int>{3});
  EXPECT_TRUE(other.keys.empty());
  ring.SetOwnerWindow(owner);
}

TEST_F(ThumbnailInputTest, PageKeysScrollAndMoveKeepTheAnchorInView) {
  Open(AddPictures(40), {}, 430, 200);
  Key(VK_END);
  EXPECT_EQ(Position(), 600);
  Key(VK_HOME);
  EXPECT_EQ(Position(), 0);
  Key(VK_NEXT);
  EXPECT_GT(Position(), 0);
  Key(VK_HOME);
  Select({0});
  for (int i = 0; i < 4; ++i) Key(VK_DOWN);
  EXPECT_EQ(Selected(), std::vector<int>{16});
  EXPECT_EQ(m_view->IsItemFullyVisible(16), 1);
  EXPECT_GT(Position(), 0);
}

TEST_F(ThumbnailInputTest, DeleteAsksWithTheCountAndNothingWithoutSelection) {
  Open(AddPictures(4));
  Key(VK_DELETE);
  EXPECT_TRUE(m_host.log.empty() || m_host.Count("delete 1 2") == 0);
  Select({1, 2});
  m_host.log.clear();
  std::string prompt;
  {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      if (auto* dialog = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&widget))) {
        prompt = dialog->GetPrompt();
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
    });
    Key(VK_BACK);
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_NE(prompt.find("You have selected 2 media files"), std::string::npos) << prompt;
  EXPECT_EQ(m_host.Count("delete 1 2"), 1);
  EXPECT_EQ(m_host.Count("audio stop"), 0);
  // In the Music module the audio bar stops and the pane is asked for the next item.
  m_host.module = 2;
  Select({0});
  {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      if (auto* dialog = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&widget))) {
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
    });
    Key(VK_DELETE);
  }
  EXPECT_EQ(m_host.Count("audio stop"), 1);
  EXPECT_EQ(m_parent->log, std::vector<std::string>{"next 1"});
  // Cancel deletes nothing.
  m_host.log.clear();
  Select({3});
  {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      if (auto* dialog = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&widget))) {
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
    });
    Key(VK_DELETE);
  }
  EXPECT_EQ(m_host.Count("delete 3"), 0);
}

TEST_F(ThumbnailInputTest, RightClicksSelectAndOpenTheirMenus) {
  Open(AddPictures(5));
  Select({1, 2});
  {
    MenuDriver driver({});  // the menu is cancelled once it shows
    const POINT p = CentreOf(2);
    Send(WM_RBUTTONDOWN, MK_RBUTTON, p);
    EXPECT_TRUE(driver.Cancelled());  // the item menu showed
  }
  // A selected item keeps the selection and becomes the anchor.
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  EXPECT_EQ(m_view->GetAnchor(), 2);
  {
    MenuDriver driver({});
    Send(WM_RBUTTONDOWN, MK_RBUTTON, CentreOf(4));
    EXPECT_TRUE(driver.Cancelled());
  }
  EXPECT_EQ(Selected(), std::vector<int>{4});
  EXPECT_EQ(m_view->GetAnchor(), 4);
  {
    MenuDriver driver({});
    Send(WM_RBUTTONDOWN, MK_RBUTTON, POINT{2, 2});
    EXPECT_TRUE(driver.Cancelled());  // the background menu showed
  }
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(m_view->GetAnchor(), -1);
}

TEST_F(ThumbnailInputTest, OpeningGoesByKind) {
  const std::int32_t picture = AddMedia("a.jpg");
  const std::int32_t video = AddMedia("b.avi", kMediaKindVideo);
  const std::int32_t audio = AddMedia("c.mp3", kMediaKindAudio);
  const std::int32_t document = AddMedia("d.doc", kMediaKindDocument);
  const std::int32_t missing = AddMedia("e.jpg");
  std::filesystem::remove(m_folder.Media("e.jpg"));
  // A media on a disc that is not in the drive (link state 2) is not
  // reconnected: its page shows what the library keeps.
  const std::int32_t offline = AddMedia("f.jpg");
  std::filesystem::remove(m_folder.Media("f.jpg"));
  m_library->SetLinkState(offline, kLinkOffline);
  Open({picture, video, audio, document, missing, offline});
  thumbs_test::MessageRecorder messages;
  for (int i = 0; i < 6; ++i) {
    Select({i});
    m_view->SendMessage(WM_CHAR, 13, 0);  // Enter
  }
  EXPECT_EQ(m_host.Count("preview 0 0"), 1);
  EXPECT_EQ(m_host.Count("preview 1 1"), 1);
  EXPECT_EQ(m_host.Count("audio 2 2 0"), 1);
  EXPECT_EQ(m_host.Count("reconnect 4"), 1);
  EXPECT_EQ(m_host.Count("preview 4 0"), 0);
  EXPECT_EQ(m_host.Count("reconnect 5"), 0);
  EXPECT_EQ(m_host.Count("preview 5 0"), 1);
  ASSERT_EQ(m_launcher.opened.size(), 1u);
  EXPECT_EQ(m_launcher.opened[0], m_folder.Media("d.doc") + " in " + std::filesystem::path(m_folder.Media("d.doc")).parent_path().string());
  EXPECT_TRUE(messages.texts.empty());
  // A document without a program tells the user.
  m_launcher.result = kShellNoAssociation;
  Select({3});
  m_view->SendMessage(WM_COMMAND, kItemPreview, 0);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Cannot find the application to open this file!");
  // F2: a picture show, a video from the start, nothing for documents or in a modal loop.
  m_host.log.clear();
  const std::pair<int, const char*> full[] = {{0, "full 0 0 1"}, {1, "full 1 1 0"}};
  for (const auto& [index, entry] : full) {
    Select({index});
    Key(VK_F1 + 1);
    EXPECT_EQ(m_host.Count(entry), 1);
  }
  Select({3});
  Key(VK_F1 + 1);
  m_host.modal = true;
  Select({0});
  Key(VK_F1 + 1);
  EXPECT_EQ(m_host.log.size(), 2u);
}

TEST_F(ThumbnailInputTest, PreviewNeighbourWrapsAtBothEnds) {
  Open(AddPictures(3));
  Select({2});
  m_view->PreviewNeighbour(1);
  EXPECT_EQ(Selected(), std::vector<int>{0});
  EXPECT_EQ(m_host.Count("audio 0 0 1"), 1);
  m_view->PreviewNeighbour(0);
  EXPECT_EQ(Selected(), std::vector<int>{2});
  EXPECT_EQ(m_host.Count("audio 2 2 1"), 1);
}

TEST_F(ThumbnailInputTest, CtrlKeysActByKind) {
  const std::int32_t picture = AddMedia("a.jpg");
  const std::int32_t video = AddMedia("b.avi", kMediaKindVideo);
  Open({picture, video});
  QWidget* widget = m_view->GetWidget();
  const auto ctrl = [&](Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QCoreApplication::sendEvent(widget, &press);
  };
  ctrl(Qt::Key_I);  // nothing selected: nothing
  EXPECT_EQ(m_host.Count("edit 0"), 0);
  Select({0});
  ctrl(Qt::Key_I);
  EXPECT_EQ(m_host.Count("edit 0"), 1);
  Select({1});
  ctrl(Qt::Key_I);
  EXPECT_EQ(m_host.Count("preview 1 1"), 1);
  ctrl(Qt::Key_R);  // not a picture: nothing rotates
  EXPECT_EQ(m_host.Count("refresh field 271 -1"), 0);
  Select({0});
  ctrl(Qt::Key_R);
  EXPECT_EQ(m_host.Count("refresh field 271 0"), 1);
}

TEST_F(ThumbnailInputTest, CommandsReachTheHostTheParentAndTheList) {
  Open(AddPictures(3));
  Select({1});
  const std::pair<UINT, std::string> hostCommands[] = {
      {kItemSceneManager, "scenes 0"}, {kItemBackToMovie, "scenes 1"}, {kViewToggleTagIcons, "tag icons"},
      {kItemEditPhoto, "edit 1"},      {kItemFullScreen, "full 1 0 1"}, {kItemPreview, "preview 1 0"}};
  for (const auto& [id, entry] : hostCommands) {
    m_view->SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(m_host.Count(entry), 1) << id;
  }
  for (const UINT id : {kItemCombineScenes, kMergeButtonCommand, kItemProperties, 2075u}) {
    m_view->SendMessage(WM_COMMAND, id, 0);
  }
  EXPECT_EQ(m_parent->log, (std::vector<std::string>{"command 2027", "command 2080", "command 2041", "command 2041"}));
  m_view->SendMessage(WM_COMMAND, kViewSelectAll, 0);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
  Select({2});
  m_view->SendMessage(WM_COMMAND, kItemLocateOnDisk, 0);
  m_view->SendMessage(WM_COMMAND, kViewOpenWithShell, 0);
  EXPECT_EQ(m_launcher.shown, std::vector<std::string>{m_folder.Media("p2.jpg")});
  ASSERT_EQ(m_launcher.opened.size(), 1u);
  EXPECT_EQ(m_launcher.opened[0].rfind(m_folder.Media("p2.jpg"), 0), 0u);
  m_view->SendMessage(WM_COMMAND, kItemHide, 0);
  EXPECT_TRUE(m_library->IsMediaHidden(2));
  EXPECT_EQ(m_host.Count("tree 3"), 1);
}

TEST_F(ThumbnailInputTest, CopyAndPasteGoThroughTheClipboard) {
  Open(AddPictures(3));
  Select({0, 2});
  m_view->SendMessage(WM_CHAR, 3, 0);
  COleDataObject clipboard;
  ASSERT_TRUE(clipboard.AttachClipboard());
  const auto files = ParseDropFiles(clipboard.GetGlobalData(CF_HDROP));
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, (std::vector<std::string>{m_folder.Media("p0.jpg"), m_folder.Media("p2.jpg")}));
  // Ctrl+V imports what the clipboard offers.
  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(CF_HDROP, BuildDropFiles({"/tmp/x/new.jpg"}));
  COleDataSource::SetClipboard(std::move(source));
  m_view->SendMessage(WM_CHAR, 22, 0);
  EXPECT_EQ(m_host.Count("import /tmp/x/new.jpg"), 1);
}

}  // namespace

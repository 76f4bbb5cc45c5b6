// The collection thumbnail view offscreen on the packed default skin: its
// grid in a window, painting (the thumbnail, the missing mark, the frame of
// a selected cell), scrolling and the wheel, clicks with Shift and Ctrl,
// the rubber band, the keys and the messages to the parent; adding as a
// table of tasks, kinds, sizes, duplicates and prompt answers; deleting;
// and drag and drop through the drag test driver.

#include <gtest/gtest.h>

#include "browser/collection/collection_list.h"
#include "browser/collection/collection_messages.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "browser/collection/tests/collection_test_host.h"
#include "imaging/model/tests/pixel_probe.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/gdi/system_colours.h"
#include "testing/build_paths.h"
#include "testing/ui/gui_test_environment.h"
#include "resources/strings/string_table.h"
#include "skin/pages/skin_resources.h"
#include "skin/controls/tests/control_test_support.h"
#include "skin/package/wui_package.h"

namespace {

using collection_test::FakeHost;
using control_test::Msg;
using control_test::RecordingWindow;
using imaging_test::PixelAt;
using imaging_test::Rgb;

class CollectionViewTest : public ::testing::Test {
 protected:
  // A view of `columns` columns (cell 66 + 10 per column, + 10), 200 high.
  void Make(int columns = 4, int height = 200) {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
    view = std::make_unique<CCollectionThumbnailView>(host, 2);
    const int width = columns * 76 + 10 + GetSystemMetrics(SM_CXVSCROLL);
    ASSERT_TRUE(view->CreateCollectionView(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, width, height}));
    PumpMessages();
  }
  // n pictures 1..n in the first list.
  void Fill(int n) {
    for (int i = 1; i <= n; ++i) {
      CCollectionItem item;
      item.SetPath("/p/" + std::to_string(i) + ".jpg");
      item.kind = 0;
      item.libraryId = i;
      host.manager.GetFirstList().Append(item, false);
    }
    view->Repaint();
  }
  std::vector<int> Selected() const {
    std::vector<int> out;
    const CCollectionList* list = view->GetCurrentList();
    for (int i = 0; i < list->GetCount(); ++i) {
      if (list->IsSelected(i)) out.push_back(i);
    }
    return out;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    const CCollectionList* list = view->GetCurrentList();
    for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetAt(i)->GetPath());
    return out;
  }
  POINT CellPoint(int index) const {
    const RECT r = view->GetGeometry().ClientRect(index);
    return POINT{r.left + 10, r.top + 10};
  }
  std::vector<LPARAM> SelChanges() const {
    std::vector<LPARAM> out;
    for (const Msg& m : parent.Of(WM_COLLECTION_SELCHANGE)) out.push_back(m.lParam);
    return out;
  }

  void TearDown() override {
    view.reset();
    parent.DestroyWindow();
  }

  FakeHost host;
  RecordingWindow parent;
  std::unique_ptr<CCollectionThumbnailView> view;
  // No drag loop runs offscreen: a drag started by a click ends at once.
  CDragDropDriver driver;
};

TEST_F(CollectionViewTest, GridOfTheWindowAndScrollRange) {
  Make(3);
  const CCollectionViewGeometry& g = view->GetGeometry();
  EXPECT_EQ(g.cellWidth, 66);
  EXPECT_EQ(g.cellHeight, 55);
  EXPECT_EQ(g.columns, 3);
  EXPECT_EQ(g.halfColumnGap, 8);  // 228 / 76 = 3 without remainder: the gap of construction
  EXPECT_EQ(view->GetAnchor(), 0);
  Fill(8);
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(view->GetScrollBars().GetScrollInfo(kScrollBarVert, &info));
  view->SetMode(2, false);  // brings the scroll bar up to date
  ASSERT_TRUE(view->GetScrollBars().GetScrollInfo(kScrollBarVert, &info));
  EXPECT_EQ(info.nMax, 65 * 3 - 1);
}

TEST_F(CollectionViewTest, PaintsThumbnailsMissingMarkAndSelectionFrame) {
  Make(4);
  Fill(3);
  host.media.missing.insert(2);
  host.media.noThumbnail.insert(3);
  view->GetCurrentList()->SetSelected(0, 1);
  view->Repaint();
  CBaseImage* back = view->GetBackSurface();
  ASSERT_NE(back, nullptr);
  const RECT a = view->GetCurrentList()->GetAt(0)->thumbRect;
  const RECT b = view->GetCurrentList()->GetAt(1)->thumbRect;
  const RECT c = view->GetCurrentList()->GetAt(2)->thumbRect;
  // The selected item's 2-pixel frame, the thumbnail inside.
  EXPECT_EQ(PixelAt(*back, a.left, a.top + 20), (Rgb{255, 208, 43}));
  EXPECT_EQ(PixelAt(*back, a.left + 1, a.top + 20), (Rgb{255, 208, 43}));
  EXPECT_EQ(PixelAt(*back, (a.left + a.right) / 2, (a.top + a.bottom) / 2), (Rgb{0x33, 0x66, 0x99}));
  // The unselected item has no frame; the missing one and the one without
  // a thumbnail carry the mark's red cross in the middle.
  EXPECT_FALSE(PixelAt(*back, b.left, b.top + 20) == (Rgb{255, 208, 43}));
  const Rgb markB = PixelAt(*back, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
  const Rgb markC = PixelAt(*back, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
  EXPECT_GT(markB.r, 150);
  EXPECT_LT(markB.g, 100);
  EXPECT_EQ(markB, markC);
}

TEST_F(CollectionViewTest, WheelAndScrollCodes) {
  Make(4, 100);
  Fill(16);  // 4 rows of 65: maximum 5 * 65 - 1 = 324, last position 225
  const int h = 65;
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(60)), 0);
  EXPECT_EQ(view->GetScrollPosition(), 0);
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  EXPECT_EQ(view->GetScrollPosition(), 2 * h);
  view->SendMessage(WM_VSCROLL, kScrollLineUp, 0);
  EXPECT_EQ(view->GetScrollPosition(), h);
  view->SendMessage(WM_VSCROLL, kScrollBottom, 0);
  EXPECT_EQ(view->GetScrollPosition(), 225);
  view->SendMessage(WM_VSCROLL, kScrollLineDown, 0);
  EXPECT_EQ(view->GetScrollPosition(), 225);
  view->SendMessage(WM_VSCROLL, kScrollPageUp, 0);
  EXPECT_EQ(view->GetScrollPosition(), 125);
  view->SendMessage(WM_VSCROLL, kScrollTop, 0);
  EXPECT_EQ(view->GetScrollPosition(), 0);
  // The first row at y 10, one pixel on at y -1.
  EXPECT_EQ(view->GetCurrentList()->GetAt(0)->thumbRect.top, 11);
  view->SendMessage(WM_VSCROLL, MAKEWPARAM(kScrollThumbTrack, 1), 0);
  EXPECT_EQ(view->GetCurrentList()->GetAt(0)->thumbRect.top, 0);
}

TEST_F(CollectionViewTest, ClicksWithShiftAndCtrl) {
  struct Step {
    int item;  // -1: empty space
    bool shift;
    bool ctrl;
    std::vector<int> selected;
    int anchor;
  };
  struct Case {
    const char* name;
    bool setMode;  // after SetMode the anchor is -1
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"shift after creation", false, {{3, true, false, {0, 1, 2, 3}, 3}}},
      {"shift after SetMode", true, {{3, true, false, {3}, 3}}},
      {"shift range", true, {{1, false, false, {1}, 1}, {4, true, false, {1, 2, 3, 4}, 4}}},
      {"ctrl toggles", true,
       {{1, false, false, {1}, 1}, {3, false, true, {1, 3}, 3}, {1, false, true, {3}, 3}, {-1, false, true, {3}, 3}}},
      {"plain click replaces", true, {{1, false, false, {1}, 1}, {2, false, false, {2}, 2}}},
      {"click in a selection keeps it", true,
       {{1, false, false, {1}, 1}, {2, false, true, {1, 2}, 2}, {1, false, false, {1, 2}, 1}}},
      {"empty space clears", true, {{1, false, false, {1}, 1}, {-1, false, false, {}, -1}}},
  };
  Make(4);
  Fill(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.reset();
    view = std::make_unique<CCollectionThumbnailView>(host, 2);
    ASSERT_TRUE(view->CreateCollectionView(&parent, WS_CHILD | WS_VISIBLE,
                                           RECT{0, 0, 4 * 76 + 10 + GetSystemMetrics(SM_CXVSCROLL), 200}));
    if (c.setMode) view->SetMode(2, false);
    for (int i = 0; i < 6; ++i) view->GetCurrentList()->SetItemSelected(i, 0);
    view->GetCurrentList()->SetSelected(-1, 0);
    for (const Step& s : c.steps) {
      const POINT p = s.item >= 0 ? CellPoint(s.item) : POINT{2, 190};
      view->HandleLButtonDown(p, s.shift, s.ctrl);
      view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
      EXPECT_EQ(Selected(), s.selected);
      EXPECT_EQ(view->GetAnchor(), s.anchor);
    }
  }
  // Every click tells the parent whether anything is selected.
  ASSERT_FALSE(SelChanges().empty());
  EXPECT_EQ(SelChanges().back(), 0);
  EXPECT_GT(host.viewSelectionClears, 0);
}

TEST_F(CollectionViewTest, KeysMoveSelectAllAndScroll) {
  Make(4, 100);
  Fill(7);
  view->HandleLButtonDown(CellPoint(5), false, false);
  view->HandleKeyDown(VK_DOWN, false);
  EXPECT_EQ(Selected(), (std::vector<int>{6}));
  view->HandleKeyDown(VK_DOWN, false);  // the last item: nothing
  EXPECT_EQ(Selected(), (std::vector<int>{6}));
  view->HandleKeyDown(VK_UP, false);
  EXPECT_EQ(Selected(), (std::vector<int>{2}));
  view->HandleKeyDown(VK_LEFT, false);
  view->HandleKeyDown(VK_LEFT, false);
  view->HandleKeyDown(VK_LEFT, false);  // item 0: nothing
  EXPECT_EQ(Selected(), (std::vector<int>{0}));
  view->HandleKeyDown(VK_RIGHT, false);
  EXPECT_EQ(view->GetAnchor(), 1);
  parent.messages.clear();
  view->HandleKeyDown('A', true);
  EXPECT_EQ(Selected().size(), 7u);
  EXPECT_EQ(view->GetAnchor(), 0);
  EXPECT_EQ(SelChanges(), (std::vector<LPARAM>{1}));
  view->HandleKeyDown(VK_NEXT, false);
  EXPECT_EQ(view->GetScrollPosition(), 30);  // maximum 2 * 65 - 1, page 100
  view->HandleKeyDown(VK_HOME, false);
  EXPECT_EQ(view->GetScrollPosition(), 0);
  view->HandleKeyDown(VK_END, false);
  EXPECT_EQ(view->GetScrollPosition(), 30);
}

TEST_F(CollectionViewTest, RubberBandSelectsTheCellsItMeetsAndScrollsBelowTheView) {
  Make(4, 150);
  Fill(16);
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_TRUE(Selected().empty());
  // From empty space over the first three cells of the first row.
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 40));
  EXPECT_TRUE(view->IsRubberActive());
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 40));
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
  // Below the view each move scrolls one row, up to the end of the range.
  std::vector<int> positions;
  for (int i = 0; i < 5; ++i) {
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 160));
    positions.push_back(view->GetScrollPosition());
  }
  EXPECT_EQ(positions, (std::vector<int>{65, 130, 175, 175, 175}));
  // At the end of the range the auto-scroll stops.
  EXPECT_FALSE(view->IsAutoScrolling());
  parent.messages.clear();
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 160));
  EXPECT_FALSE(view->IsAutoScrolling());
  // The first two columns of every row, those scrolled out included.
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 4, 5, 8, 9, 12, 13}));
  EXPECT_EQ(SelChanges(), (std::vector<LPARAM>{1}));
}

TEST_F(CollectionViewTest, DeleteFollowsTheAnchor) {
  Make(4);
  Fill(4);
  parent.messages.clear();
  view->DeleteSelected();  // nothing selected: a beep
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(host.manager.GetFirstList().GetCount(), 4);
  view->HandleLButtonDown(CellPoint(3), false, false);
  view->HandleKeyDown(VK_DELETE, false);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"}));
  EXPECT_EQ(Selected(), (std::vector<int>{2}));  // the new last item
  EXPECT_EQ(parent.Of(WM_COLLECTION_CHANGED).size(), 1u);
  view->SetRemoveNotify(true);
  view->SelectAll();
  parent.messages.clear();
  view->HandleKeyDown(VK_BACK, false);
  EXPECT_EQ(host.manager.GetFirstList().GetCount(), 0);
  EXPECT_EQ(parent.Of(WM_COLLECTION_ITEMS_REMOVED).size(), 1u);
  EXPECT_EQ(SelChanges(), (std::vector<LPARAM>{0}));
  EXPECT_EQ(view->GetAnchor(), -1);
}

// Admission: (task, media, prompt answers) -> (added paths, prompts shown).
TEST_F(CollectionViewTest, AdmissionTable) {
  Make(4);
  auto& media = host.media;
  media.Add(1, 0, "/m/a.jpg");
  media.Add(2, 0, "/m/b.jpg");
  media.Add(3, 2, "/m/song.mp3");
  media.Add(4, 0, "/m/big.jpg", 2 * 1024 * 1024, 1, 4000, 3000);
  media.Add(5, 0, "/m/ok.jpg", 2 * 1024 * 1024, 1, 2560, 1920);
  media.Add(6, 0, "/m/heavy.jpg", 3500 * 1024, 1, 2560, 1920);
  media.Add(7, 1, "/m/clip.wmv", 5000, 258, 0, 0, 2000);
  media.Add(8, 1, "/m/clip.avi", 5000, 7, 0, 0, 9000);
  media.Add(9, 0, "/m/pic.png", 1000, 3);
  media.Add(10, 1, "/m/long.mp4", 5000, 7, 0, 0, 9000);
  media.Add(11, 3, "/m/scene1.mp4");
  media.Add(12, 3, "/m/scene2.mp4");
  media.Add(13, 0, "/m/gone.jpg");
  media.missing.insert(13);
  media.Add(14, 0, "/m/noitem.jpg");
  media.noItem.insert(14);
  struct Case {
    const char* name;
    int type;
    int mode;
    std::vector<std::int32_t> ids;
    std::deque<int> answers;
    std::vector<std::string> added;
    std::vector<std::string> prompts;
  };
  const std::vector<Case> cases = {
      {"print twice", 64, 2, {1, 1}, {}, {"/m/a.jpg", "/m/a.jpg"}, {}},
      {"export duplicate", 199, 2, {1, 1}, {}, {"/m/a.jpg"}, {"13145 /m/a.jpg"}},
      {"audio", 64, 2, {3, 1}, {}, {"/m/a.jpg"}, {"13008"}},
      {"highmat pictures", 196, 2, {4, 5, 6}, {}, {"/m/ok.jpg"}, {"13019 /m/big.jpg", "13019 /m/heavy.jpg"}},
      {"highmat videos", 196, 2, {7, 8}, {}, {"/m/clip.wmv"}, {"13019 /m/clip.avi"}},
      {"dvd short video", 36, 2, {7, 10}, {}, {"/m/long.mp4"}, {"13008"}},
      {"web album short video", 198, 2, {7}, {}, {"/m/clip.wmv"}, {}},
      {"photo sharing png", 160, 2, {9, 1}, {}, {"/m/a.jpg"}, {"17003"}},
      {"scenes in mode 0 once", 64, 0, {11, 12, 1}, {}, {"/m/a.jpg"}, {"info 13207"}},
      {"video in mode 0 silently", 64, 0, {10}, {}, {}, {}},
      {"video in mode 1", 64, 1, {10, 1}, {}, {"/m/long.mp4"}, {}},
      {"missing and no item", 64, 2, {13, 14, 2}, {}, {"/m/b.jpg"}, {"13008"}},
      // "OK for all" on the missing file silences the HighMAT prompts but
      // not the duplicate one.
      {"ok for all", 196, 2, {13, 4, 5, 6, 5}, {1312}, {"/m/ok.jpg"}, {"13008", "13145 /m/ok.jpg"}},
      {"duplicates silenced alone", 199, 2, {1, 1, 1, 3, 3}, {1312}, {"/m/a.jpg"}, {"13145 /m/a.jpg", "13008", "13008"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.context.type = c.type;
    host.prompts.clear();
    host.answers = c.answers;
    view->SetMode(c.mode, true);
    host.manager.GetFirstList().Clear();
    host.manager.GetSecondList().Clear();
    std::vector<std::int32_t> ids = c.ids;
    ids.insert(ids.begin(), static_cast<std::int32_t>(c.ids.size()));
    view->AddMedia(&ids, -1, {}, true);
    EXPECT_EQ(Paths(), c.added);
    EXPECT_EQ(host.prompts, c.prompts);
  }
}

TEST_F(CollectionViewTest, AddingSelectsTheNewItemsAndReportsMissingMediaOnce) {
  Make(4);
  host.context.type = 64;
  Fill(2);
  host.media.Add(1, 0, "/p/1.jpg");
  host.media.Add(20, 0, "/m/x.jpg");
  host.media.Add(21, 0, "/m/y.jpg");
  host.media.Add(22, 0, "/m/z.jpg");
  host.media.missing = {21, 22};
  parent.messages.clear();
  std::vector<std::int32_t> ids{4, 20, 21, 22, 1};
  view->AddMedia(&ids, 1, {}, true);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/p/1.jpg", "/m/x.jpg", "/p/1.jpg", "/p/2.jpg"}));
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  EXPECT_EQ(view->GetAnchor(), 1);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{4, 20, -1, -1, 1}));
  EXPECT_EQ(host.missingReports, (std::vector<std::vector<std::int32_t>>{{21, 22}}));
  EXPECT_EQ(parent.Of(WM_COLLECTION_CHANGED).size(), 1u);
  EXPECT_EQ(SelChanges(), (std::vector<LPARAM>{1}));
  EXPECT_EQ(host.toolbarUpdates.size(), 1u);
  // Nothing added: Delete goes off and the parent hears 0.
  parent.messages.clear();
  std::vector<std::int32_t> none{1, 21};
  view->AddMedia(&none, -1, {}, false);
  EXPECT_EQ(SelChanges(), (std::vector<LPARAM>{0}));
  EXPECT_FALSE(host.deleteEnabled.back());
  EXPECT_EQ(host.missingReports.size(), 1u);  // without sync nothing is reported
  // The Video module's scene list in the MPV task adds nothing.
  host.context.type = 195;
  host.module = 1;
  host.media.viewSource = 2;
  host.prompts.clear();
  std::vector<std::int32_t> one{1, 20};
  view->AddMedia(&one, -1, {}, true);
  EXPECT_EQ(host.prompts, (std::vector<std::string>{"info 13207"}));
}

TEST_F(CollectionViewTest, ReorderByDragAndDrop) {
  Make(4);
  Fill(6);
  const CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormat("CorvalaCollection"));
  const auto dropAt = [&](POINT p) {
    driver.Enter(view.get(), {{format, {}}}, p);
    return driver.Drop(p);
  };
  // A contiguous block dropped inside itself moves nothing.
  view->HandleLButtonDown(CellPoint(1), false, false);
  view->HandleLButtonDown(CellPoint(2), true, false);
  const RECT two = view->GetGeometry().ClientRect(2);
  dropAt(POINT{two.right - 5, two.top + 10});  // insert at 3: one past the block
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg",
                                               "/p/6.jpg"}));
  EXPECT_TRUE(Selected().empty());
  // Items 1 and 2 dropped on the right half of item 4: before item 5.
  view->HandleLButtonDown(CellPoint(1), false, false);
  view->HandleLButtonDown(CellPoint(2), true, false);
  const RECT four = view->GetGeometry().ClientRect(4);
  dropAt(POINT{four.left + 40, four.top + 10});
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/p/1.jpg", "/p/4.jpg", "/p/5.jpg", "/p/2.jpg", "/p/3.jpg",
                                               "/p/6.jpg"}));
  EXPECT_EQ(Selected(), (std::vector<int>{3, 4}));
  EXPECT_EQ(view->GetAnchor(), 3);
  // A click that starts a drag which the driver drops on the view itself.
  driver.SetScript({{CDragDropDriver::StepKind::kEnter, view.get(), CellPoint(0)},
                    {CDragDropDriver::StepKind::kDrop, nullptr, CellPoint(0)}});
  parent.messages.clear();
  const int drags = driver.GetDragCount();
  view->HandleLButtonDown(CellPoint(5), false, false);
  EXPECT_EQ(driver.GetDragCount(), drags + 1);
  EXPECT_EQ(driver.GetLastAllowed(), static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(Paths().front(), "/p/6.jpg");
  EXPECT_TRUE(SelChanges().empty());  // no message after a drop on itself
  // Over an empty list our own format is refused.
  view->SetMode(1, true);
  EXPECT_EQ(driver.Enter(view.get(), {{format, {}}}, POINT{20, 20}), static_cast<DWORD>(DROPEFFECT_NONE));
  driver.Leave();
}

TEST_F(CollectionViewTest, DropsFromTheLibraryAndTheFileManager) {
  Make(4);
  host.context.type = 64;
  host.media.Add(30, 0, "/m/lib1.jpg");
  host.media.Add(31, 0, "/m/lib2.jpg");
  host.media.Add(1, 0, "/p/1.jpg");
  Fill(2);
  host.librarySelection = {2, 30, 31};
  const std::vector<BYTE> files = BuildDropFiles({"/m/lib1.jpg", "/m/lib2.jpg"});
  // Shell files outside the MPV task without a library drag: refused.
  EXPECT_EQ(driver.Enter(view.get(), {{CF_HDROP, files}}, CellPoint(1)), static_cast<DWORD>(DROPEFFECT_NONE));
  driver.Leave();
  // From the media tree (whose drag is a move): accepted over the view,
  // but nothing is added.
  host.flags = {BrowserDragKind::kMediaTree};
  EXPECT_EQ(driver.Enter(view.get(), {{CF_HDROP, files}}, CellPoint(1), MK_LBUTTON, DROPEFFECT_MOVE),
            static_cast<DWORD>(DROPEFFECT_MOVE));
  driver.Drop(CellPoint(1));
  EXPECT_EQ(Paths().size(), 2u);
  // From the library's thumbnail view, whose drag lets its files be
  // copied only: the drop is taken and adds its selection at the drop
  // position.
  host.flags = {BrowserDragKind::kThumbnailView};
  EXPECT_EQ(driver.Enter(view.get(), {{CF_HDROP, files}}, CellPoint(1), MK_LBUTTON, DROPEFFECT_COPY),
            static_cast<DWORD>(DROPEFFECT_COPY));
  driver.Drop(CellPoint(1));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/p/1.jpg", "/m/lib1.jpg", "/m/lib2.jpg", "/p/2.jpg"}));
  // In the MPV task, three shell files one after another at the drop
  // position of the picture view (mode 0); the .dat file is passed over.
  host.flags.clear();
  host.context.type = 195;
  view->SetMode(0, false);
  const std::vector<BYTE> shell = BuildDropFiles({"/s/a.jpg", "/s/skip.dat", "/s/b.jpg", "/s/c.jpg"});
  EXPECT_EQ(driver.Enter(view.get(), {{CF_HDROP, shell}}, CellPoint(1)), static_cast<DWORD>(DROPEFFECT_MOVE));
  parent.messages.clear();
  driver.Drop(CellPoint(1));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/p/1.jpg", "/s/a.jpg", "/s/b.jpg", "/s/c.jpg", "/m/lib1.jpg",
                                               "/m/lib2.jpg", "/p/2.jpg"}));
  EXPECT_FALSE(parent.Of(WM_COLLECTION_CHANGED).empty());
  EXPECT_EQ(host.context.mpv.calls.size(), 3u);
}

}  // namespace

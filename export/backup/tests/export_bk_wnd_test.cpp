// The export window offscreen over a fake library: the tabs of the export
// and e-mail tasks and the view each shows beside the bar, the folder name,
// drops on the list views with and without the library's drag running,
// duplicates prompted once per drop until "OK for all", a missing media
// reported and left out, rows 2 and 5 of six deleted, reordering, the four
// lists and their total, and closing the task's views.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_list.h"
#include "browser/collection/collection_messages.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "browser/collection/tests/collection_test_host.h"
#include "burning/manager/views/directory_tree.h"
#include "export/backup/export_bk_wnd.h"
#include "idl/messages.h"
#include "platform/ui/transfer/drop_files.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_wnd.h"
#include "skin/pages/prompt_dlg.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

class ExportBkWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 900, 500}));
    host.context.type = kTaskExport;
    window = std::make_unique<CExportBkWnd>(host);
    window->SetModuleSwitch([this](int module) { switched.push_back(module); });
    window->SetClock([](std::tm* now) {
      *now = std::tm{};
      now->tm_year = 107;
      now->tm_mon = 11;
      now->tm_mday = 10;
      now->tm_hour = 15;
      now->tm_min = 30;
      return true;
    });
    window->SetFieldText([](std::int32_t id, int field) { return std::to_string(id) + "/" + std::to_string(field); });
    const RECT rect{0, 0, 900, 500};
    ASSERT_TRUE(window->Create(&parent, WS_CHILD | WS_VISIBLE, &rect));
    for (int id = 1; id <= 9; ++id) host.media.Add(id, kCollectionKindAudio, "/music/song" + std::to_string(id) + ".mp3");
    host.media.Add(20, kCollectionKindPicture, "/pictures/a.jpg");
    host.media.Add(21, kCollectionKindDocument, "/docs/paper.pdf");
    host.media.Add(22, kCollectionKindVideo, "/videos/clip.mpg");
  }
  void TearDown() override { window.reset(); }

  RECT Placement(CWindow& child) { return ChildRectInParent(&child); }
  // The tree's tab items by their data.
  std::vector<int> Tabs() {
    std::vector<int> tabs;
    CDirectoryTree& tree = *window->GetTree();
    for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item)) {
      tabs.push_back(static_cast<int>(tree.GetItemData(item)));
    }
    return tabs;
  }
  // The task starts with the module current, the tab shown once the tree's
  // notice arrived.
  void StartTask(int type, int module) {
    host.context.type = type;
    host.module = module;
    window->Relayout(0);
    window->ShowMediaTab();
    ASSERT_TRUE(PumpUntil([&] { return window->GetCurrentTab() == module + 1; }));
  }
  void ShowTab(int tab) {
    CDirectoryTree& tree = *window->GetTree();
    for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item)) {
      if (static_cast<int>(tree.GetItemData(item)) == tab) tree.SelectItem(item);
    }
    ASSERT_TRUE(PumpUntil([&] { return window->GetCurrentTab() == tab; }));
  }
  static std::vector<std::int32_t> Ids(const CCollectionList& list) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < list.GetCount(); ++i) ids.push_back(list.GetAt(i)->libraryId);
    return ids;
  }
  static std::vector<std::int32_t> CountFirst(std::vector<std::int32_t> ids) {
    ids.insert(ids.begin(), static_cast<std::int32_t>(ids.size()));
    return ids;
  }
  LRESULT Drop(CWindow& view, UINT message, bool withFiles) {
    COleDataObject data;
    if (withFiles) data.Attach({{CF_HDROP, BuildDropFiles({"/music/song1.mp3"})}});
    COleDropInfo info(&data, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY, POINT{10, 30});
    return view.SendMessage(message, reinterpret_cast<WPARAM>(&info), 0);
  }

  CWindow parent;
  collection_test::FakeHost host;
  std::unique_ptr<CExportBkWnd> window;
  std::vector<int> switched;
};

TEST_F(ExportBkWndTest, TabsShowTheirViewsRightOfTheBar) {
  StartTask(kTaskExport, 2);
  CDirectoryTree& tree = *window->GetTree();
  EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "12102007_1530");
  EXPECT_EQ(window->GetFolderName(), "12102007_1530");
  EXPECT_EQ(Tabs(), (std::vector<int>{1, 2, 3, 4}));
  ASSERT_TRUE(window->GetSplitter());
  const RECT bar = Placement(*window->GetSplitter());
  EXPECT_EQ(bar.left, CExportBkWnd::kTreeWidth);
  EXPECT_EQ(window->GetSplitter()->GetMinimum(TRUE), 200);
  EXPECT_EQ(window->GetSplitter()->GetMinimum(FALSE), 300);
  EXPECT_EQ(Placement(tree), (RECT{0, 0, 200, 500}));

  const struct {
    int tab;
    CWindow* view;
    int mode;  // the thumbnail view's mode (-1: hidden)
  } cases[] = {
      {3, window->GetAudioView(), -1},
      {4, window->GetDocView(), -1},
      {1, window->GetThumbnailView(), 0},
      {2, window->GetThumbnailView(), 1},
  };
  for (const auto& c : cases) {
    ShowTab(c.tab);
    EXPECT_EQ(window->GetShownView(), c.view) << c.tab;
    EXPECT_TRUE(c.view->IsWindowVisible()) << c.tab;
    EXPECT_EQ(Placement(*c.view), (RECT{bar.right, 0, 900, 500})) << c.tab;
    for (CWindow* other : {static_cast<CWindow*>(window->GetAudioView()), static_cast<CWindow*>(window->GetDocView()),
                           static_cast<CWindow*>(window->GetThumbnailView())}) {
      if (other != c.view) {
        EXPECT_FALSE(other->IsWindowVisible()) << c.tab;
      }
    }
    if (c.mode >= 0) {
      EXPECT_EQ(window->GetThumbnailView()->GetMode(), c.mode);
    }
  }
  // Each tab chosen in the tree switches to its module (tab - 1), the
  // first when the tree was built.
  EXPECT_EQ(switched, (std::vector<int>{2, 3, 0, 1}));
  // A tab outside 1-4 changes nothing.
  window->SendMessage(WM_BURNVIEW_LAYOUT, 0, 7);
  EXPECT_EQ(window->GetCurrentTab(), 2);

  // The window resized: the bar keeps its place, the view takes the rest.
  window->MoveWindow(0, 0, 700, 400, TRUE);
  EXPECT_EQ(Placement(*window->GetThumbnailView()), (RECT{bar.right, 0, 700, 400}));
  EXPECT_EQ(Placement(tree).bottom, 400);
}

TEST_F(ExportBkWndTest, TheEmailTaskShowsOnlyPicturesAndVideos) {
  StartTask(kTaskEmail, 1);
  CDirectoryTree& tree = *window->GetTree();
  EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "Email");
  EXPECT_EQ(window->GetFolderName(), "Email");
  EXPECT_EQ(Tabs(), (std::vector<int>{1, 2}));
  EXPECT_EQ(window->GetShownView(), window->GetThumbnailView());
  EXPECT_EQ(window->GetThumbnailView()->GetMode(), 1);
}

TEST_F(ExportBkWndTest, TheEmailTaskStartsWithTheLibrarysSelection) {
  // A picture selected in the photo module: the e-mail's pictures hold it
  // from the start, once.
  host.librarySelection = CountFirst({20});
  StartTask(kTaskEmail, 0);
  EXPECT_TRUE(PumpUntil([&] { return window->GetTotalCount() > 0; }));
  EXPECT_EQ(Ids(*window->GetSelectedPictures()), (std::vector<std::int32_t>{20}));
  ShowTab(CExportBkWnd::kTabVideos);
  ShowTab(CExportBkWnd::kTabPictures);
  EXPECT_EQ(window->GetTotalCount(), 1);
  // The export task, and an e-mail that already holds media, take nothing.
  window->ClearAll();
  window->GetSelectedPictures()->Clear();
  StartTask(kTaskExport, 0);
  PumpPending();  // the tree's notice of the tab
  EXPECT_EQ(window->GetTotalCount(), 0);
  host.librarySelection = CountFirst({22});
  StartTask(kTaskEmail, 1);
  EXPECT_TRUE(PumpUntil([&] { return window->GetTotalCount() > 0; }));
  EXPECT_EQ(Ids(*window->GetSelectedVideos()), (std::vector<std::int32_t>{22}));
  host.librarySelection = CountFirst({20});
  StartTask(kTaskEmail, 0);
  EXPECT_EQ(window->GetTotalCount(), 1);
}

TEST_F(ExportBkWndTest, ListColumnsFollowTheirKind) {
  const struct {
    CExportListView* view;
    std::vector<std::string> names;
    std::vector<int> widths;
  } cases[] = {
      {window->GetAudioView(), {"Song", "Time", "Artist", "Album"}, {60, 160, 120, 100}},
      {window->GetDocView(), {"Name", "Size", "Type", "Date modified", "Original path"}, {120, 100, 120, 120, 180}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.view->GetColumnCount(), static_cast<int>(c.names.size()));
    for (int i = 0; i < c.view->GetColumnCount(); ++i) {
      EXPECT_EQ(c.view->GetColumnText(i), c.names[static_cast<std::size_t>(i)]);
      EXPECT_EQ(c.view->GetColumnWidth(i), c.widths[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(c.view->GetExtendedStyle() & 0x2020u, 0x2020u);
  }
  // The rows show the library's field texts.
  std::vector<std::int32_t> song = CountFirst({3});
  window->GetAudioView()->AddItems(song);
  EXPECT_EQ(window->GetAudioView()->GetItemText(0, 0), "3/256");
  EXPECT_EQ(window->GetAudioView()->GetItemText(0, 1), "3/263");
  EXPECT_EQ(window->GetAudioView()->GetItemText(0, 3), "3/18");
  std::vector<std::int32_t> paper = CountFirst({21});
  window->GetDocView()->AddItems(paper);
  EXPECT_EQ(window->GetDocView()->GetItemText(0, 4), "21/257");
  EXPECT_EQ(window->GetDocView()->GetItemText(0, 1), "21/258");
}

TEST_F(ExportBkWndTest, DropsTakeOnlyTheLibrarysDragOfTheViewsKind) {
  StartTask(kTaskExport, 2);
  CAudioExportView& music = *window->GetAudioView();
  const struct {
    bool libraryDrag;
    bool files;
    LRESULT effect;
  } overs[] = {{true, true, DROPEFFECT_COPY}, {false, true, DROPEFFECT_NONE}, {true, false, DROPEFFECT_NONE}};
  for (const auto& c : overs) {
    host.flags.clear();
    if (c.libraryDrag) host.flags.insert(BrowserDragKind::kThumbnailView);
    EXPECT_EQ(Drop(music, WM_DROP_DRAGOVER, c.files), c.effect) << c.libraryDrag << c.files;
  }
  // Without the library's drag a drop adds nothing and still answers 1.
  host.flags.clear();
  host.librarySelection = CountFirst({1, 2});
  EXPECT_EQ(Drop(music, WM_DROP_DROP, true), 1);
  EXPECT_EQ(music.GetItemCount(), 0);
  // A picture and a song dropped: the song only; the library view's
  // selection is cleared after the drop.
  host.flags.insert(BrowserDragKind::kThumbnailView);
  host.librarySelection = CountFirst({20, 1});
  const int clears = host.viewSelectionClears;
  EXPECT_EQ(Drop(music, WM_DROP_DROP, true), 1);
  EXPECT_EQ(Ids(music.GetItems()), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(host.viewSelectionClears, clears + 1);
  // No library view: nothing to take.
  host.librarySelection.clear();
  EXPECT_EQ(Drop(music, WM_DROP_DROP, true), 0);
  // Files from outside the library are refused.
  EXPECT_EQ(music.AddDroppedFiles(BuildDropFiles({"/music/song1.mp3"})), 0);
  EXPECT_TRUE(host.prompts.empty());
}

TEST_F(ExportBkWndTest, DuplicatesArePromptedOncePerDropUntilOkForAll) {
  CAudioExportView& music = *window->GetAudioView();
  std::vector<std::int32_t> first = CountFirst({1, 2, 3});
  music.AddItems(first);
  // Twice the same songs: one prompt each, with the media's path.
  std::vector<std::int32_t> again = CountFirst({1, 2});
  music.AddItems(again);
  EXPECT_EQ(host.prompts, (std::vector<std::string>{"13145 /music/song1.mp3", "13145 /music/song2.mp3"}));
  // "OK for all" silences the rest of that call only.
  host.prompts.clear();
  host.answers = {IDC_PROMPT_OK_FOR_ALL};
  std::vector<std::int32_t> third = CountFirst({1, 2, 3, 4});
  music.AddItems(third);
  EXPECT_EQ(host.prompts, (std::vector<std::string>{"13145 /music/song1.mp3"}));
  EXPECT_EQ(Ids(music.GetItems()), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(music.GetItemCount(), 4);
}

TEST_F(ExportBkWndTest, AMissingMediaIsReportedAndLeftOut) {
  CAudioExportView& music = *window->GetAudioView();
  host.media.missing = {2, 4};
  std::vector<std::int32_t> ids = CountFirst({1, 2, 3, 4});
  music.AddItems(ids);
  ASSERT_EQ(host.missingReports.size(), 1u);
  EXPECT_EQ(host.missingReports[0], (std::vector<std::int32_t>{2, 4}));
  EXPECT_EQ(ids, (std::vector<std::int32_t>{4, 1, -1, 3, -1}));
  EXPECT_EQ(Ids(music.GetItems()), (std::vector<std::int32_t>{1, 3}));
  // The file came back (the check cleared its mark): it is added, nothing reported.
  host.media.missing.clear();
  std::vector<std::int32_t> back = CountFirst({2});
  music.AddItems(back);
  EXPECT_EQ(host.missingReports.size(), 1u);
  EXPECT_EQ(Ids(music.GetItems()), (std::vector<std::int32_t>{1, 3, 2}));
}

TEST_F(ExportBkWndTest, DeletingRowsTwoAndFiveOfSixRemovesExactlyThose) {
  StartTask(kTaskExport, 2);
  CAudioExportView& music = *window->GetAudioView();
  std::vector<std::int32_t> six = CountFirst({1, 2, 3, 4, 5, 6});
  music.AddItems(six);
  music.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  music.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
  host.deleteEnabled.clear();
  window->DeleteSelected();
  EXPECT_EQ(Ids(music.GetItems()), (std::vector<std::int32_t>{1, 3, 4, 6}));
  EXPECT_EQ(music.GetItemCount(), 4);
  EXPECT_EQ(music.GetItemText(1, 0), "3/256");
  // The selection notice reached the title bar's Delete: nothing selected.
  ASSERT_FALSE(host.deleteEnabled.empty());
  EXPECT_FALSE(host.deleteEnabled.back());
}

TEST_F(ExportBkWndTest, AClickOnTheMusicListClearsTheLibrarysSelectionAndClearSelectionTheRows) {
  StartTask(kTaskExport, 2);
  CAudioExportView& music = *window->GetAudioView();
  std::vector<std::int32_t> two = CountFirst({1, 2});
  music.AddItems(two);
  const int clears = host.viewSelectionClears;
  music.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(20, 30));
  music.SendMessage(WM_LBUTTONUP, 0, MakePointLParam(20, 30));
  EXPECT_EQ(host.viewSelectionClears, clears + 1);
  music.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
  host.deleteEnabled.clear();
  window->ClearSelection();
  EXPECT_EQ(music.GetSelectedCount(), 0u);
  EXPECT_EQ(host.deleteEnabled, std::vector<bool>{false});
}

TEST_F(ExportBkWndTest, SelectedRowsMoveBeforeTheTargetRow) {
  CAudioExportView& music = *window->GetAudioView();
  std::vector<std::int32_t> five = CountFirst({1, 2, 3, 4, 5});
  const struct {
    std::vector<int> selected;
    int target;
    std::vector<std::int32_t> order;
  } cases[] = {
      {{3, 4}, 1, {1, 4, 5, 2, 3}},  // before row 1
      {{0}, 5, {2, 3, 4, 1, 5}},     // the row count: the last row
      {{1, 2}, 2, {1, 2, 3, 4, 5}},  // onto a selected row: nothing moves
      {{1}, -1, {1, 2, 3, 4, 5}},    // negative: only the selection clears
  };
  for (const auto& c : cases) {
    music.ClearAll();
    std::vector<std::int32_t> ids = five;
    music.AddItems(ids);
    for (int row : c.selected) music.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    music.MoveItemsTo(c.target);
    EXPECT_EQ(Ids(music.GetItems()), c.order) << c.target;
    if (c.target != 2) {
      EXPECT_EQ(music.GetSelectedCount(), 0u) << c.target;
    }
  }
}

TEST_F(ExportBkWndTest, TheFourListsCountAndClearAllEmptiesTheLists) {
  StartTask(kTaskExport, 0);
  PumpPending();  // the tree's notice of the tab
  EXPECT_EQ(window->GetTotalCount(), 0);
  window->AddItems(CountFirst({20}));
  EXPECT_EQ(Ids(*window->GetSelectedPictures()), (std::vector<std::int32_t>{20}));
  ShowTab(2);
  window->AddItems(CountFirst({22}));
  EXPECT_EQ(Ids(*window->GetSelectedVideos()), (std::vector<std::int32_t>{22}));
  ShowTab(3);
  window->AddItems(CountFirst({1, 21}));
  ShowTab(4);
  window->AddItems(CountFirst({1, 21}));
  EXPECT_EQ(Ids(*window->GetAudioItems()), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(Ids(*window->GetDocItems()), (std::vector<std::int32_t>{21}));
  EXPECT_EQ(window->GetTotalCount(), 4);

  window->ClearAll();
  EXPECT_EQ(window->GetAudioItems()->GetCount(), 0);
  EXPECT_EQ(window->GetDocItems()->GetCount(), 0);
  EXPECT_EQ(window->GetAudioView()->GetItemCount(), 0);
  EXPECT_EQ(window->GetTree()->GetCount(), 0u);
  EXPECT_FALSE(window->GetTree()->IsWindowVisible());
  EXPECT_FALSE(window->GetDocView()->IsWindowVisible());
  EXPECT_FALSE(window->GetThumbnailView()->IsWindowVisible());
  // The thumbnail view keeps its lists.
  EXPECT_EQ(window->GetTotalCount(), 2);
}

}  // namespace

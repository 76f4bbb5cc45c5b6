// The burn manager window offscreen over real projects: which views each
// UI project code shows and where, the tree's selection showing its
// folder's list, the content notices (WM_DISC_CHANGED 1 and 0) moving the
// tree, the collection notices passed to the parent in collection mode
// and the removal notice to the owner page in page mode, the title bar's
// Delete routed to the list shown, and a move in the list updating the
// tree; the children in their order, the split bar between the tree and
// the view after a drag and a resize, a new bar in page mode, and the
// collection's thumbnail views shown for the picture and video categories.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_container.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_messages.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "browser/collection/tests/collection_test_host.h"
#include "burning/burn_services.h"
#include "burning/manager/views/audio_cd_view.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/manager/views/directory_tree.h"
#include "burning/manager/views/highmat_music_view.h"
#include "burning/manager/views/mpv_views.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "burning/project/mpv_document.h"
#include "idl/messages.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_wnd.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

namespace {

class NoticeRecorder : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= 0xFB8 && message <= 0xFBD) notices.push_back(message);
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> notices;
};

class BurnManagerWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    ASSERT_TRUE(host.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 500}));
    window = std::make_unique<CBurnManagerWnd>();
    window->SetCollectionHost(&collectionHost);
    window->SetModuleHooks([this] { return category; }, nullptr);
    window->SetProjectMaker([this](int kind) {
      project = std::make_unique<CBurnProject>();
      project->SetKind(kind, "Audio");
      return project.get();
    });
    const RECT rect{0, 0, 800, 500};
    ASSERT_TRUE(window->Create(&host, WS_CHILD | WS_VISIBLE, &rect));
    dir = MakeTempDir("burn_manager_wnd");
    previous = SetMessageBoxHandler([](HWND, const std::string&, const std::string&, UINT) { return IDOK; });
  }
  void TearDown() override {
    window.reset();
    SetMessageBoxHandler(previous);
  }
  RECT Placement(CWindow& child) {
    RECT rect{};
    child.GetWindowRect(&rect);
    window->ScreenToClient(&rect);
    return rect;
  }
  std::string File(const std::string& name) {
    const fs::path path = dir / name;
    std::ofstream(path) << "data";
    return path.string();
  }

  RECT BarPlacement() { return ChildRectInParent(window->GetSplitter()); }
  // The bar dragged by the mouse by `dx` pixels.
  void DragBar(int dx) {
    CCollectionSplitWnd* bar = window->GetSplitter();
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(2, 10));
    bar->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(2 + dx, 10));
    bar->SendMessage(WM_LBUTTONUP, 0, MakePointLParam(2 + dx, 10));
  }
  // The tree, the bar and the view side by side over the full height.
  void ExpectSideBySide(CWindow& view, int treeWidth, int width, int height) {
    ASSERT_TRUE(window->GetSplitter());
    const RECT bar = BarPlacement();
    EXPECT_EQ(Placement(window->GetTree()), (RECT{0, 0, treeWidth, height}));
    EXPECT_EQ(bar.left, treeWidth);
    EXPECT_EQ(bar.bottom, height);
    EXPECT_EQ(Placement(view), (RECT{bar.right, 0, width, height}));
    EXPECT_TRUE(view.IsWindowVisible());
  }

  NoticeRecorder host;
  collection_test::FakeHost collectionHost;
  int category = 0;
  std::unique_ptr<CBurnProject> project;
  std::unique_ptr<CBurnManagerWnd> window;
  fs::path dir;
  MessageBoxHandler previous;
};

TEST_F(BurnManagerWndTest, EachProjectCodeShowsItsViewsInTheirPlaces) {
  SetDocumentMaker(kBurnKindMpv, [](CBurnProject* owner) -> std::unique_ptr<IProjectDocument> {
    return std::make_unique<CMpvDocument>(owner);
  });
  enum Shown { kNone, kTrack, kData, kPictures, kVideos, kMpvDocs, kHighMatMusic };
  const struct {
    int code;
    int module;  // the current module as a category
    bool tree;
    Shown shown;
    int category;
  } cases[] = {
      {33, 0, false, kTrack, 5},       {34, 0, true, kData, 5},         {35, 0, true, kData, 5},
      {37, 0, true, kData, 5},         {197, 0, true, kData, 5},        {193, 3, true, kTrack, 3},
      {193, 5, true, kData, 5},        {194, 3, true, kTrack, 3},       {195, 1, true, kPictures, 1},
      {195, 2, true, kVideos, 2},      {195, 4, true, kMpvDocs, 4},     {196, 1, true, kPictures, 1},
      {196, 2, true, kVideos, 2},      {196, 3, true, kHighMatMusic, 3}, {196, 0, true, kNone, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " in " << c.module);
    category = c.module;
    window->SetProjectType(c.code);
    ASSERT_TRUE(project);
    EXPECT_EQ(window->GetProjectKind(), project->GetKind());
    EXPECT_EQ(window->GetTree().IsWindowVisible() != FALSE, c.tree);
    CWindow* const views[] = {nullptr,
                              &window->GetTrackView(),
                              &window->GetDataView(),
                              window->GetPictureThumbnails(),
                              window->GetVideoThumbnails(),
                              &window->GetMpvViews().Documents(),
                              &window->GetHighMatMusicView()};
    CWindow* shown = views[c.shown];
    ASSERT_EQ(window->GetShownView(), shown);
    // Every other view is hidden.
    for (CWindow* view : views) {
      if (view && view != shown) {
        EXPECT_FALSE(view->IsWindowVisible());
      }
    }
    if (c.shown != kTrack || c.tree) {
      EXPECT_EQ(window->GetCategory(), c.category);
    }
    if (c.tree && shown) {
      ExpectSideBySide(*shown, CBurnManagerWnd::kTreeWidth, 800, 500);
      EXPECT_EQ(window->GetSplitter()->GetMinimum(TRUE), 200);
      EXPECT_EQ(window->GetSplitter()->GetMinimum(FALSE), 300);
    } else if (!c.tree) {
      EXPECT_EQ(window->GetSplitter(), nullptr);
      EXPECT_EQ(Placement(*shown), (RECT{0, 0, 800, 500}));
    }
  }
  // The thumbnail views show the collection's lists in their modes.
  EXPECT_EQ(window->GetPictureThumbnails()->GetMode(), 0);
  EXPECT_EQ(window->GetVideoThumbnails()->GetMode(), 1);
  SetDocumentMaker(kBurnKindMpv, nullptr);
}

TEST_F(BurnManagerWndTest, PictureAndVideoCategoriesRouteAddDeleteAndClearToTheirThumbnails) {
  SetDocumentMaker(kBurnKindMpv, [](CBurnProject* owner) -> std::unique_ptr<IProjectDocument> {
    return std::make_unique<CMpvDocument>(owner);
  });
  collectionHost.context.type = 195;
  collectionHost.media.Add(1, 0, File("a.jpg"));
  collectionHost.media.Add(2, 0, File("b.jpg"));
  collectionHost.media.Add(3, 1, File("c.mpg"));
  category = 1;
  window->SetProjectType(195);
  CCollectionThumbnailView* pictures = window->GetPictureThumbnails();
  CCollectionThumbnailView* videos = window->GetVideoThumbnails();
  ASSERT_EQ(window->GetShownView(), pictures);
  const struct {
    int category;
    CCollectionThumbnailView* view;
    std::vector<std::int32_t> ids;  // count first
    int added;
  } cases[] = {{1, pictures, {2, 1, 2}, 2}, {2, videos, {1, 3}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    window->GetTree().SelectCategory(c.category);
    ASSERT_EQ(window->GetShownView(), c.view);
    EXPECT_TRUE(c.view->IsWindowVisible());
    // Add File: the media go into the shown thumbnails' list.
    ASSERT_TRUE(window->AddToCurrentView(c.ids));
    ASSERT_EQ(c.view->GetCurrentList()->GetCount(), c.added);
    // Clear selection, then Delete of the selected media.
    c.view->SelectAll();
    EXPECT_EQ(c.view->GetSelectedCount(), c.added);
    window->ClearSelection();
    EXPECT_EQ(c.view->GetSelectedCount(), 0);
    window->OnDeleteItems();
    EXPECT_EQ(c.view->GetCurrentList()->GetCount(), c.added);
    c.view->SelectAll();
    window->OnDeleteItems();
    EXPECT_EQ(c.view->GetCurrentList()->GetCount(), 0);
  }
  // Another category: Add File goes the clipboard's way.
  window->GetTree().SelectCategory(4);
  EXPECT_FALSE(window->AddToCurrentView({1, 1}));
  SetDocumentMaker(kBurnKindMpv, nullptr);
}

TEST_F(BurnManagerWndTest, TheVisibleViewsJoinTheFocusRingInTheirOrder) {
  const struct {
    int code;
    int module;
    std::vector<CWindow*> ring;
  } cases[] = {
      {37, 0, {&window->GetTree(), &window->GetDataView()}},
      {33, 0, {&window->GetTrackView()}},
      {195, 1, {&window->GetTree(), window->GetPictureThumbnails()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    category = c.module;
    window->SetProjectType(c.code);
    CGraphFocusManager ring;
    window->RegisterFocusPages(ring);
    std::vector<CWindow*> visited;
    for (std::size_t i = 0; i < c.ring.size(); ++i) {
      ASSERT_TRUE(ring.FocusNext(FALSE));
      visited.push_back(ring.GetFocusControl());
    }
    EXPECT_EQ(visited, c.ring);
    // Round again: the ring holds nothing else.
    ASSERT_TRUE(ring.FocusNext(FALSE));
    EXPECT_EQ(ring.GetFocusControl(), c.ring.front());
  }
}

TEST_F(BurnManagerWndTest, ChildrenAreMadeInTheirOrder) {
  std::vector<CWindow*> expected = {&window->GetTree(),
                                    &window->GetMpvViews().Data(),
                                    &window->GetMpvViews().Documents(),
                                    &window->GetHighMatMusicView(),
                                    &window->GetMpvViews().Music(),
                                    &window->GetTrackView(),
                                    &window->GetDataView(),
                                    window->GetPictureThumbnails(),
                                    window->GetVideoThumbnails()};
  std::vector<CWindow*> children = window->GetChildren();
  ASSERT_GE(children.size(), expected.size());
  children.resize(expected.size());
  EXPECT_EQ(children, expected);
  const std::vector<UINT> ids = {IDC_DIRECTORY_TREE, IDC_MPV_DATA_VIEW, IDC_MPV_DOC_VIEW, IDC_HIGHMAT_MUSIC_VIEW,
                                 IDC_MPV_MUSIC_VIEW, IDC_AUDIO_CD_VIEW, IDC_DATA_CD_VIEW};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(children[i]->GetDlgCtrlID(), ids[i]) << i;
  }
  // Nothing shows before a project is set.
  for (CWindow* child : window->GetChildren()) {
    EXPECT_FALSE(child->IsWindowVisible());
  }
}

TEST_F(BurnManagerWndTest, TheSplitBarStaysWhereDraggedThroughResizesAndViewChanges) {
  category = 3;
  window->SetProjectType(193);
  ASSERT_EQ(window->GetShownView(), &window->GetTrackView());
  ExpectSideBySide(window->GetTrackView(), 200, 800, 500);
  const int bar = BarPlacement().right - BarPlacement().left;
  // Dragged 150 pixels right, then past the view's minimum of 300.
  DragBar(150);
  ExpectSideBySide(window->GetTrackView(), 350, 800, 500);
  DragBar(400);
  ExpectSideBySide(window->GetTrackView(), 800 - 300 - bar, 800, 500);
  DragBar(350 - BarPlacement().left);
  ExpectSideBySide(window->GetTrackView(), 350, 800, 500);
  // Wider and taller: the view takes the change, the tree keeps its width.
  window->MoveWindow(0, 0, 1000, 600, TRUE);
  ExpectSideBySide(window->GetTrackView(), 350, 1000, 600);
  // Narrower than both minimums allow at that place: the tree gives way.
  window->MoveWindow(0, 0, 600, 400, TRUE);
  ExpectSideBySide(window->GetTrackView(), 600 - 300 - bar, 600, 400);
  // The data part shown takes the view's place at the bar.
  window->MoveWindow(0, 0, 800, 500, TRUE);
  DragBar(60);
  const int dragged = BarPlacement().left;
  window->GetTree().SelectItem(window->GetTree().GetRootNodeItem());
  ASSERT_EQ(window->GetShownView(), &window->GetDataView());
  ExpectSideBySide(window->GetDataView(), dragged, 800, 500);
  EXPECT_FALSE(window->GetTrackView().IsWindowVisible());
  // A write page gets a new bar at its first place.
  CCollectionSplitWnd* before = window->GetSplitter();
  window->ShowViews(1);
  ASSERT_TRUE(window->GetSplitter());
  EXPECT_EQ(BarPlacement().left, 200);
  EXPECT_FALSE(before == window->GetSplitter() && BarPlacement().left == dragged);
  // A new project starts at 200 again; an audio CD has no bar.
  window->SetProjectType(37);
  ExpectSideBySide(window->GetDataView(), 200, 800, 500);
  window->SetProjectType(33);
  EXPECT_EQ(window->GetSplitter(), nullptr);
  window->ClearViews();
  for (CWindow* child : window->GetChildren()) {
    EXPECT_FALSE(child->IsWindowVisible());
  }
}

TEST_F(BurnManagerWndTest, DataAndBootableProjectsNotifyTheDataModule) {
  int notices = 0;
  window->SetDataModuleNotice([&notices] { ++notices; });
  const struct {
    int code;
    bool notified;
  } cases[] = {{37, true}, {197, true}, {34, false}, {193, false}, {33, false}};
  for (const auto& c : cases) {
    notices = 0;
    window->SetProjectType(c.code);
    EXPECT_EQ(notices > 0, c.notified) << c.code;
  }
}

TEST_F(BurnManagerWndTest, EnhancedCdShowsTheAudioPartAndTheDataPartByTreeSelection) {
  window->SetModuleHooks([] { return 3; }, nullptr);
  window->SetProjectType(193);
  CDirectoryTree& tree = window->GetTree();
  EXPECT_EQ(tree.GetSelectedItem(), tree.GetAudioPartItem());
  EXPECT_EQ(window->GetShownView(), &window->GetTrackView());
  tree.SelectItem(tree.GetRootNodeItem());
  EXPECT_EQ(window->GetShownView(), &window->GetDataView());
  EXPECT_EQ(window->GetDataView().GetCurrentFolder(), tree.NodeOf(tree.GetRootNodeItem()));
}

TEST_F(BurnManagerWndTest, ContentNoticesMoveTheTreeAndCollectionNoticesReachTheParent) {
  window->SetProjectType(37);
  CDataCDView& view = window->GetDataView();
  CDirectoryTree& tree = window->GetTree();
  CBurnNode* root = project->GetRootNode();
  // New Folder in the list: the tree's selected item gets the new child.
  CBurnNode* added = view.NewFolder();
  ASSERT_TRUE(added);
  view.EndEditLabel(false);
  HTREEITEM addedItem = tree.FindItemOfNode(added);
  ASSERT_TRUE(addedItem);
  EXPECT_EQ(tree.GetParentItem(addedItem), tree.GetRootNodeItem());
  // Files dropped into the new folder through the list, then a double
  // click into it: the tree selects its item.
  ASSERT_EQ(view.AddFiles(added, BuildDropFiles({File("a.txt"), File("b.txt")})), 2);
  host.notices.clear();
  window->SendMessage(WM_DISC_CHANGED, 0, reinterpret_cast<LPARAM>(added));
  EXPECT_EQ(tree.NodeOf(tree.GetSelectedItem()), added);
  EXPECT_EQ(view.GetCurrentFolder(), added);
  EXPECT_EQ(view.GetItemCount(), 2);
  // The layout notice, then the selection notice, in collection mode.
  ASSERT_FALSE(host.notices.empty());
  EXPECT_EQ(host.notices.back(), WM_COLLECTION_SELCHANGE);
  host.notices.clear();
  window->SendMessage(WM_COLLECTION_CHANGED, 0, 0);
  EXPECT_EQ(host.notices, std::vector<UINT>{WM_COLLECTION_CHANGED});
  // Page mode: collection notices stay, removals go to the owner page.
  NoticeRecorder page;
  ASSERT_TRUE(page.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  window->SetOwnerPage(&page);
  window->ShowViews(1);
  host.notices.clear();
  window->SendMessage(WM_COLLECTION_CHANGED, 0, 0);
  window->SendMessage(WM_COLLECTION_ITEMS_REMOVED, 0, 0);
  EXPECT_TRUE(host.notices.empty());
  EXPECT_EQ(page.notices, std::vector<UINT>{WM_COLLECTION_ITEMS_REMOVED});
  // The selection notice reaches the parent (the write page) in page mode too.
  window->SendMessage(WM_COLLECTION_SELCHANGE, 0, 2);
  EXPECT_EQ(host.notices, std::vector<UINT>{WM_COLLECTION_SELCHANGE});
  EXPECT_EQ(root->GetChildCount(), 1u);
}

TEST_F(BurnManagerWndTest, DeleteRoutesToTheListShownAndMovesUpdateTheTree) {
  window->SetProjectType(37);
  CDataCDView& view = window->GetDataView();
  CDirectoryTree& tree = window->GetTree();
  CBurnNode* root = project->GetRootNode();
  ASSERT_EQ(view.AddFiles(root, BuildDropFiles({File("x.txt"), File("y.txt")})), 2);
  CBurnNode* target = nullptr;
  ASSERT_EQ(project->NewFolder(root, "Target", &target), S_OK);
  view.Fill(root);
  view.SetItemState(-1, 0, LVIS_SELECTED);
  view.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);  // after the folder row
  window->OnDeleteItems();
  EXPECT_EQ(root->GetChildCount(), 2u);
  const CDataCDView::MoveResult moved = view.MoveNodes({root->GetChild(0)}, root, target);
  EXPECT_TRUE(moved.moved);
  EXPECT_EQ(target->GetChildCount(), 1u);
  HTREEITEM targetItem = tree.FindItemOfNode(target);
  ASSERT_TRUE(targetItem);
  EXPECT_EQ(tree.GetSelectedItem(), targetItem);
  EXPECT_EQ(view.GetCurrentFolder(), target);
  EXPECT_EQ(view.GetItemCount(), 1);
}

TEST_F(BurnManagerWndTest, AnotherDiscTakesTheImportedNodesOutButKeepsTheUsersFiles) {
  int check = 1;
  window->SetDiscCheck([&check] { return check; });
  window->SetProjectType(37);
  CBurnNode* root = project->GetRootNode();
  // Two adjacent imported nodes at the start of the root, an imported
  // folder with an imported file and a file the user added, a new file.
  CBurnNode* oldFolder = nullptr;
  ASSERT_EQ(root->AddImportedChild("/disc/A.TXT", "A.TXT", 265, nullptr, 10), S_OK);
  ASSERT_EQ(root->AddImportedChild("/disc/B.TXT", "B.TXT", 265, nullptr, 10), S_OK);
  ASSERT_EQ(root->AddImportedChild("/disc/PHOTOS", "PHOTOS", 0x102, &oldFolder, 0), S_OK);
  ASSERT_EQ(oldFolder->AddImportedChild("/disc/PHOTOS/OLD.JPG", "OLD.JPG", 265, nullptr, 10), S_OK);
  ASSERT_EQ(window->GetDataView().AddFiles(oldFolder, BuildDropFiles({File("mine.jpg")})), 1);
  ASSERT_EQ(window->GetDataView().AddFiles(root, BuildDropFiles({File("new.txt")})), 1);
  window->RefreshDisc();
  EXPECT_EQ(window->HasImportedSession(), 1);
  EXPECT_EQ(root->GetChildCount(), 4u);
  check = 0;
  window->RefreshDisc();
  EXPECT_EQ(window->HasImportedSession(), 0);
  std::vector<std::string> names;
  for (unsigned i = 0; i < root->GetChildCount(); ++i) names.push_back(root->GetChild(i)->GetName(0));
  EXPECT_EQ(names, (std::vector<std::string>{"PHOTOS", "new.txt"}));
  ASSERT_EQ(oldFolder->GetChildCount(), 1u);
  EXPECT_EQ(oldFolder->GetChild(0)->GetName(0), "mine.jpg");
  EXPECT_FALSE(oldFolder->GetFlags() & kNodeImported);
  // The list shows the project as it is now.
  EXPECT_EQ(window->GetDataView().GetItemCount(), 2);
}

TEST_F(BurnManagerWndTest, FilesPastedIntoTheProjectShowAfterARefresh) {
  window->SetProjectType(37);
  CBurnNode* root = project->GetRootNode();
  CBurnNode* folder = nullptr;
  ASSERT_EQ(project->NewFolder(root, "Pasted", &folder), S_OK);
  ASSERT_EQ(project->InsertNode(root, File("p.txt"), 0, [](const std::string&, int, int*, int) { return 1; }, nullptr),
            S_OK);
  EXPECT_EQ(window->GetDataView().GetItemCount(), 0);
  window->RefreshShownView();
  EXPECT_EQ(window->GetDataView().GetItemCount(), 2);
  EXPECT_TRUE(window->GetTree().FindItemOfNode(folder));
}

TEST_F(BurnManagerWndTest, MpvCategoriesShowTheirViewsOverTheProjectsDocument) {
  SetDocumentMaker(kBurnKindMpv, [](CBurnProject* owner) -> std::unique_ptr<IProjectDocument> {
    return std::make_unique<CMpvDocument>(owner);
  });
  window->SetProjectType(195);
  ASSERT_TRUE(project);
  auto* document = dynamic_cast<CMpvDocument*>(project->GetMpvDocument());
  ASSERT_NE(document, nullptr);
  std::uint32_t id = 0;
  ASSERT_EQ(document->AddFile(File("paper.pdf"), 5, &id), S_OK);
  ASSERT_EQ(document->AddFile(File("other.bin"), 3, &id), S_OK);
  const struct {
    int category;
    int shownId;
    int rows;
  } cases[] = {{3, IDC_MPV_MUSIC_VIEW, 0}, {4, IDC_MPV_DOC_VIEW, 1}, {5, IDC_MPV_DATA_VIEW, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    window->GetTree().SelectCategory(c.category);
    CWindow* shown = window->GetShownView();
    EXPECT_EQ(shown ? static_cast<int>(shown->GetDlgCtrlID()) : 0, c.shownId);
    if (!shown) continue;
    EXPECT_TRUE(shown->IsWindowVisible());
    EXPECT_EQ(Placement(*shown).left, BarPlacement().right);
    EXPECT_EQ(static_cast<CMpvBaseView*>(shown)->GetItemCount(), c.rows);
  }
  // Delete goes to the shown MPV list.
  window->GetTree().SelectCategory(4);
  window->GetMpvViews().Documents().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  window->OnDeleteItems();
  EXPECT_EQ(document->GetFileCount(), 1);
  EXPECT_EQ(window->GetMpvViews().Documents().GetItemCount(), 0);
  SetDocumentMaker(kBurnKindMpv, nullptr);
}

}  // namespace

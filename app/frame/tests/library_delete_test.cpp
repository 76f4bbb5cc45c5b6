// Deleting media in the library modules, with the main frame over the real
// library and the library browser's real panes: every way the user deletes
// (the thumbnail view's Delete key, the media pane's tool bar, Edit >
// Delete of the main menu, Delete Album of the media tree) refuses to take
// a media of a watched folder out of the library while its file stays, and
// removes it with its file when "Also delete from hard disk" is checked.

#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/frame/library_left_pane.h"
#include "app/frame/library_right_pane.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/frame_test_support.h"
#include "browser/dialogs/delete_media_dlg.h"
#include "browser/pane/media_pane.h"
#include "browser/pane/thumbnail_tool_bar.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/left_tree_pane.h"
#include "browser/tree/media_tree_menus.h"
#include "browser/tree/media_tree_view.h"
#include "browser/tree/tests/quiet_browser_host.h"
#include "library/tests/add_test_support.h"
#include "platform/ui/window/window_qt.h"
#include "resources/strings/string_table.h"
#include "testing/ui/modal_driver.h"

namespace {

namespace fs = std::filesystem;

// The browser's host over the library: the Photo module, one watched
// folder, and removals as the application makes them.
class DeletingBrowserHost : public CQuietBrowserHost {
 public:
  bool IsFolderWatched(const std::string& folder) const override { return folder == watched; }
  bool DeleteMediaItems(const std::vector<std::int32_t>& ids, bool deleteFiles) override {
    library->RemoveMediaList(ids.data(), static_cast<int>(ids.size()), deleteFiles, false);
    return true;
  }

  std::string watched;
};

// The library modules' real panes; the other panes record.
class DeletePaneFactory : public IModulePaneFactory {
 public:
  std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) override {
    if (id == ModulePaneId::kLibraryLeft && package) {
      return std::make_unique<CLibraryLeftPane>(package, browserHost, nullptr);
    }
    if (id == ModulePaneId::kLibraryRight) return std::make_unique<CLibraryRightPane>(browserHost);
    return others.CreatePane(id, package);
  }
  DeletingBrowserHost browserHost;
  frame_test::RecordingFactory others;
};

enum class DeletePath { kViewKey, kToolBar, kEditMenu, kAlbum };

struct DeleteCase {
  const char* what;
  DeletePath path;
  bool disk;
};

void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.what; }

class LibraryDeleteTest : public ::testing::TestWithParam<DeleteCase> {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    watchedPicture = folder.Jpeg("watched/a.jpg", {});
    corvala::testing::CExifJpegSpec other;
    other.seed = 2;
    otherPicture = folder.Jpeg("other/b.jpg", other);
    library = folder.Make();
    ASSERT_TRUE(library);
    watchedMedia = library->AddMedia(corvala::testing::AddArgs(watchedPicture));
    ASSERT_GE(watchedMedia, 0);
    ASSERT_GE(library->AddMedia(corvala::testing::AddArgs(otherPicture)), 0);
    library->GetMediaTree()->Rebuild();
    host.library = library.get();
    panes.browserHost.library = library.get();
    panes.browserHost.watched = fs::path(watchedPicture).parent_path().string();
    frame = std::make_unique<CMainFrame>("main_tervel", host, panes);
    ASSERT_TRUE(frame->CreateFrame(RECT{0, 0, 800, 600}, WS_POPUP | WS_CLIPCHILDREN));
    frame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsReady() != FALSE; }));
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_MODULE_PHOTO), BN_CLICKED), 0);
    PumpPending();
    auto* right = dynamic_cast<CLibraryRightPane*>(frame->GetModuleContainer()->GetPane(ModulePaneId::kLibraryRight));
    ASSERT_NE(right, nullptr);
    pane = right->GetMediaPane();
    ASSERT_NE(pane, nullptr);
    pane->RefreshForLibraryView();
    ASSERT_NE(pane->GetItemList(), nullptr);
    ASSERT_EQ(pane->GetItemList()->GetCount(), 2);
    auto* left = dynamic_cast<CLibraryLeftPane*>(frame->GetModuleContainer()->GetPane(ModulePaneId::kLibraryLeft));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(left->GetTreePane(), nullptr);
    tree = dynamic_cast<CMediaTreeView*>(left->GetTreePane()->GetMediaTreeView());
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override {
    frame.reset();
    PumpPending();
  }

  // The watched picture selected in the media pane, as a click leaves it.
  void SelectWatchedPicture() {
    CMediaItemList* list = pane->GetItemList();
    list->ClearMarks();
    list->SetMark(watchedMedia, true);
    pane->GetThumbnailView()->ResetAnchor();
  }

  void Delete(DeletePath path) {
    switch (path) {
      case DeletePath::kViewKey:
        SelectWatchedPicture();
        pane->GetThumbnailView()->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        return;
      case DeletePath::kToolBar:
        SelectWatchedPicture();
        ASSERT_NE(pane->GetToolBar(), nullptr);
        pane->GetToolBar()->SendMessage(WM_COMMAND, MAKEWPARAM(kToolDelete, BN_CLICKED), 0);
        return;
      case DeletePath::kEditMenu:
        SelectWatchedPicture();
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_EDIT_DELETE), 0), 0);
        return;
      case DeletePath::kAlbum:
        // The root album holds both pictures.
        tree->SelectItem(tree->GetRootItem());
        tree->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DELETE_ALBUM_CMD, 0), 0);
        return;
    }
  }

  corvala::testing::CLibraryFolder folder;
  std::string watchedPicture;
  std::string otherPicture;
  std::int32_t watchedMedia = -1;
  std::unique_ptr<CMediaLibrary> library;
  CFrameHostState host;
  DeletePaneFactory panes;
  std::unique_ptr<CMainFrame> frame;
  frame_test::ScriptedMessageBoxes boxes;
  CMediaPane* pane = nullptr;
  CMediaTreeView* tree = nullptr;
};

TEST_P(LibraryDeleteTest, AWatchedFoldersMediaLeavesTheLibraryOnlyWithItsFile) {
  const DeleteCase& c = GetParam();
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    auto* dialog = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&widget));
    ASSERT_NE(dialog, nullptr);
    dialog->GetDiskCheck()->SetCheck(c.disk ? TRUE : FALSE);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Delete(c.path);
  PumpPending();
  EXPECT_TRUE(driver.Acted());
  if (c.disk) {
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_LT(library->FindMedia(watchedPicture), 0);
    EXPECT_FALSE(fs::exists(watchedPicture));
  } else {
    EXPECT_EQ(boxes.shown, std::vector<std::string>{LoadResString(12127)});
    // Nothing changed: the record, its file and the other picture stay.
    EXPECT_EQ(library->FindMedia(watchedPicture), watchedMedia);
    EXPECT_TRUE(fs::exists(watchedPicture));
    EXPECT_GE(library->FindMedia(otherPicture), 0);
    EXPECT_EQ(pane->GetItemList()->GetCount(), 2);
  }
}

const DeleteCase kDeleteCases[] = {
    {"ViewKey", DeletePath::kViewKey, false},   {"ViewKeyWithFiles", DeletePath::kViewKey, true},
    {"ToolBar", DeletePath::kToolBar, false},   {"ToolBarWithFiles", DeletePath::kToolBar, true},
    {"EditMenu", DeletePath::kEditMenu, false}, {"EditMenuWithFiles", DeletePath::kEditMenu, true},
    {"Album", DeletePath::kAlbum, false},       {"AlbumWithFiles", DeletePath::kAlbum, true},
};

INSTANTIATE_TEST_SUITE_P(EveryPath, LibraryDeleteTest, ::testing::ValuesIn(kDeleteCases),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return info.param.what; });

}  // namespace

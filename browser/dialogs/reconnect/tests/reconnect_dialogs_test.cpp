// The reconnect dialog's list, counts and pictures, Delete refused by a
// monitored folder (no record changed), Delete of unmonitored media, and
// the "Maintain Media Library" dialog's two choices and its refusal of a
// removable folder without a library.

#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/dialogs/reconnect/database_option_page.h"
#include "browser/dialogs/reconnect/media_reconnect_dlg.h"
#include "platform/win/drive_model.h"
#include "library/media_library.h"
#include "library/tests/add_test_support.h"
#include "platform/ui/controls/edit.h"
#include "testing/build_paths.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "platform/win/message_box.h"
#include "platform/win/tests/message_box_recorder.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_list_ctrl.h"
#include "skin/controls/image_static.h"
#include "skin/package/wui_package.h"
#include "skin/pages/skin_resources.h"

namespace fs = std::filesystem;
using corvala::testing::AddArgs;
using corvala::testing::CLibraryFolder;

namespace {

// Stands in for the dialog's host and records each request instead of acting on it. Tree and
// reload requests share one log, so a test that compares the whole vector also proves that no
// other logged request was made.
struct FakeReconnectHost : IReconnectHost {
  // Compares the whole string, so a folder below the watched one does not count as watched. A test
  // must set the folder in the form the dialog passes, here a parent path without a slash at the
  // end.
  bool IsFolderWatched(const std::string& folder) const override { return folder == watched; }
  // Reports success but leaves the library's records alone, so a test looks at the ids handed over
  // and not at the library. A second call would replace the first list.
  bool DeleteMediaItems(const std::vector<std::int32_t>& ids) override {
    deleted = ids;
    return true;
  }
  void RefreshMediaTree(int mode) override { log.push_back("tree " + std::to_string(mode)); }
  void ReloadMediaView() override { log.push_back("reload"); }
  std::string watched;
  std::vector<std::int32_t> deleted;
  std::vector<std::string> log;
};

class ReconnectDialogTest : public ::testing::Test {
 protected:
  // The skin folder and the text loader are set before a test body runs, so they are in place when
  // the first dialog is created.
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    library = folder.Make();
    ASSERT_NE(library, nullptr);
  }

  // The file exists while AddMedia runs and is removed only afterwards. The record is therefore a
  // normal one whose file has vanished behind the library's back; nothing here sets its link
  // state.
  int AddGone(const std::string& relative) {
    const std::string path = folder.Jpeg(relative);
    const int id = library->AddMedia(AddArgs(path));
    fs::remove(path);
    return id;
  }

  // Members are destroyed in reverse order: the library goes before the folder it was made in, and
  // the recorder goes before the vector it writes to. Keep both pairs in this order.
  CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  FakeReconnectHost host;
  std::vector<std::string> messages;
  CMessageBoxRecorder m_boxRecorder{messages};
};

TEST_F(ReconnectDialogTest, ListCountsAndPictures) {
  const int a = AddGone("x/a.jpg");
  const int b = AddGone("x/b.jpg");
  CMediaReconnectDlg dialog(*library, host);
  dialog.AddMissingItem(a);
  dialog.AddMissingItem(b);
  ASSERT_TRUE(dialog.CreateModeless());
  CGraphListCtrl* list = dialog.GetList();
  ASSERT_EQ(list->GetItemCount(), 2);
  // Rows follow the order of AddMissingItem, so row 1 is the second item. Column 0 holds the
  // recorded path and column 1 the match, which is empty until one is found.
  EXPECT_EQ(list->GetItemText(1, 0), *library->GetMediaPath(b));
  EXPECT_EQ(list->GetItemText(1, 1), "");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_RECONNECT_MISSING_COUNT), "2 missing file(s):");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_RECONNECT_MATCHED_COUNT), "0 matched file(s):");
  // The original's thumbnail and the "Miss" picture while unmatched.
  EXPECT_NE(dialog.GetOriginalImage()->GetImage(), nullptr);
  EXPECT_NE(dialog.GetMatchImage()->GetImage(), nullptr);
  EXPECT_TRUE(dialog.GetMatchImage()->IsWindowVisible());

  // The argument is the number of matches, and the missing label shows the rest: 2 entries less 1
  // match leaves 1.
  dialog.UpdateCounts(1);
  EXPECT_EQ(dialog.GetDlgItemText(IDC_RECONNECT_MISSING_COUNT), "1 missing file(s):");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_RECONNECT_MATCHED_COUNT), "1 matched file(s):");
  // Cancel still writes to the library: the listed record becomes missing, and the host is asked
  // for one reload and no tree refresh.
  dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(dialog.GetResult(), IDCANCEL);
  EXPECT_EQ(library->GetLinkState(a), kLinkMissing);
  EXPECT_EQ(host.log, std::vector<std::string>{"reload"});
}

TEST_F(ReconnectDialogTest, DeleteRefusedByAMonitoredFolderChangesNoRecord) {
  const int a = AddGone("watched/a.jpg");
  const int b = AddGone("free/b.jpg");
  const std::string pathA = *library->GetMediaPath(a);
  host.watched = fs::path(pathA).parent_path().string();
  const int stateA = library->GetLinkState(a);
  CMediaReconnectDlg dialog(*library, host);
  // The free item is listed first and made current, while the watched one comes second. A check of
  // the current entry alone would let this Delete through.
  dialog.AddMissingItem(b);
  dialog.AddMissingItem(a);
  dialog.GetState().SetCurrentEntry(0);
  ASSERT_TRUE(dialog.CreateModeless());
  dialog.SendMessage(WM_COMMAND, IDC_RECONNECT_DELETE, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], LoadResString(12127));
  EXPECT_TRUE(host.deleted.empty());
  EXPECT_EQ(*library->GetMediaPath(a), pathA);
  EXPECT_EQ(library->GetLinkState(a), stateA);
  // A refusal leaves the dialog open with its result still at -1, so the test has to end it
  // itself.
  EXPECT_EQ(dialog.GetResult(), -1);
  dialog.EndDialog(IDABORT);
}

TEST_F(ReconnectDialogTest, DeleteRemovesTheRecordsAndRebuildsTheTree) {
  const int a = AddGone("y/a.jpg");
  CMediaReconnectDlg dialog(*library, host);
  dialog.AddMissingItem(a);
  ASSERT_TRUE(dialog.CreateModeless());
  dialog.SendMessage(WM_COMMAND, IDC_RECONNECT_DELETE, 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(host.deleted, std::vector<std::int32_t>{a});
  // Delete closes with IDCANCEL as Cancel does, but it asks for a tree refresh and not for a
  // reload. The exact log tells the two ways out apart.
  EXPECT_EQ(host.log, std::vector<std::string>{"tree 0"});
  EXPECT_EQ(dialog.GetResult(), IDCANCEL);
}

TEST_F(ReconnectDialogTest, ManualLocateTakesTheFileFoundInTheOpenedFolder) {
  const int a = AddGone("old/m.jpg");
  const int b = AddGone("old/n.jpg");
  const fs::path moved = folder.Folder() / "elsewhere" / "old";
  fs::create_directories(moved);
  ASSERT_TRUE(corvala::testing::WriteExifJpeg((moved / "m.jpg").string(), {}));
  ASSERT_TRUE(corvala::testing::WriteExifJpeg((moved / "n.jpg").string(), {}));
  CMediaReconnectDlg dialog(*library, host);
  dialog.AddMissingItem(a);
  dialog.AddMissingItem(b);
  std::string former;
  // The user opens the folder; the dialog's search finds the file there.
  dialog.m_runFileDialog = [&](CEFileDialog&) {
    // The former path is read while the file dialog runs, because it belongs to the entry being
    // located at that moment; here that is the first one.
    former = dialog.GetFormerPath();
    EXPECT_GE(dialog.SearchFolder(moved.string()), 0);
    return static_cast<INT_PTR>(IDOK);
  };
  ASSERT_TRUE(dialog.CreateModeless());
  dialog.SendMessage(WM_COMMAND, IDC_RECONNECT_MANUAL, 0);
  EXPECT_EQ(former, *library->GetMediaPath(a));
  // The rule learnt from the match resolves the other file too.
  EXPECT_EQ(dialog.GetState().GetMatchedCount(), 2);
  EXPECT_EQ(dialog.GetList()->GetItemText(0, 1), (moved / "m.jpg").string());
  EXPECT_EQ(dialog.GetDlgItemText(IDC_RECONNECT_MATCHED_COUNT), "2 matched file(s):");
  // An ordinary match hides this picture. It stays visible while an entry is unmatched, or when
  // another record already holds the file.
  EXPECT_FALSE(dialog.GetMatchImage()->IsWindowVisible());
  dialog.SendMessage(WM_COMMAND, IDOK, 0);
  // The second file was never searched for by hand, so this path can only come from the learnt
  // rule. OK then writes it and sets the link state to normal.
  EXPECT_EQ(*library->GetMediaPath(b), (moved / "n.jpg").string());
  EXPECT_EQ(library->GetLinkState(b), kLinkNormal);
}

TEST_F(ReconnectDialogTest, AMatchAnotherRecordHoldsIsOfferedAndLeftMissing) {
  const int gone = AddGone("old/h.jpg");
  const fs::path moved = folder.Folder() / "elsewhere" / "h.jpg";
  fs::create_directories(moved.parent_path());
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(moved.string(), {}));
  // Adding the file at its new place first gives that path an owner before the search runs, which
  // turns the later match into a held one.
  const int holder = library->AddMedia(AddArgs(moved.string()));
  ASSERT_GE(holder, 0);
  CMediaReconnectDlg dialog(*library, host);
  dialog.AddMissingItem(gone);
  dialog.m_runFileDialog = [&](CEFileDialog&) {
    EXPECT_GE(dialog.SearchFolder(moved.parent_path().string()), 0);
    return static_cast<INT_PTR>(IDOK);
  };
  ASSERT_TRUE(dialog.CreateModeless());
  dialog.SendMessage(WM_COMMAND, IDC_RECONNECT_MANUAL, 0);
  EXPECT_EQ(dialog.GetList()->GetItemText(0, 1), moved.string() + " (already in the library)");
  // The holding record's picture stands in the match's place.
  EXPECT_TRUE(dialog.GetMatchImage()->IsWindowVisible());
  EXPECT_NE(dialog.GetMatchImage()->GetImage(), nullptr);
  dialog.SendMessage(WM_COMMAND, IDOK, 0);
  // OK must not give the old record a path that another record owns, or two records would claim
  // one file. The old one stays missing and a lookup by path still yields the holder.
  EXPECT_NE(*library->GetMediaPath(gone), moved.string());
  EXPECT_EQ(library->GetLinkState(gone), kLinkMissing);
  EXPECT_EQ(library->FindMedia(moved.string()), holder);
}

// Keeps the library folder as real state and logs the other requests in order, so a test can check
// both the result and the sequence of calls.
struct FakeLocationHost : ILibraryLocationHost {
  std::string GetLibraryFolder() const override { return folder; }
  void SetLibraryFolder(const std::string& value) override {
    folder = value;
    log.push_back("set " + value);
  }
  void OpenLibraryFile(const std::string& path) override { log.push_back("open " + path); }
  void RequestFullCheck() override { log.push_back("check"); }
  // This is a prefix test, so everything below the cdrom folder counts as a CD drive. With cdrom
  // left empty, each path matches the prefix and is reported as a CD drive.
  UINT GetDriveType(const std::string& path) const override {
    return path.rfind(cdrom, 0) == 0 ? DRIVE_CDROM : DRIVE_FIXED;
  }
  // Acts as a user who always picks browseAnswer; the proposed start folder is ignored.
  bool BrowseForFolder(HWND, const std::string& title, const std::string&, std::string* chosen) override {
    titles.push_back(title);
    *chosen = browseAnswer;
    return true;
  }
  std::string folder = "/old/library/";
  std::string cdrom;
  std::string browseAnswer;
  std::vector<std::string> log;
  std::vector<std::string> titles;
};

TEST_F(ReconnectDialogTest, MaintainLibraryOpensCreatesOrChecks) {
  const fs::path base = folder.Folder() / "maint";
  FakeLocationHost location;
  location.cdrom = (base / "cd").string();
  fs::create_directories(base / "cd" / "withlib");
  // The host only logs the opening, so a file with one character is enough to make this folder
  // count as one that holds a library.
  std::ofstream((base / "cd" / "withlib" / "Media.hmd").string()) << "x";
  // The first folder is on the CD drive and has no library, so it is refused. The second is on the
  // same drive but has one. The third is on a fixed drive and does not exist yet, so OK has to
  // create it.
  struct Case {
    std::string chosen;
    bool refused;
  } cases[] = {
      {(base / "cd" / "empty").string(), true},
      {(base / "cd" / "withlib").string(), false},
      {(base / "disk" / "new").string(), false},
  };
  for (const Case& c : cases) {
    messages.clear();
    location.log.clear();
    // An accepted case overwrites the folder through SetLibraryFolder, so it is put back before
    // the next page reads it.
    location.folder = "/old/library/";
    location.browseAnswer = c.chosen;
    CDatabaseOptionPage page(location);
    ASSERT_TRUE(page.CreateModeless());
    EXPECT_EQ(page.GetPathEdit()->GetText(), "/old/library/");
    page.SendMessage(WM_COMMAND, IDC_LIBRARY_BROWSE, 0);
    EXPECT_EQ(page.GetPathEdit()->GetText(), c.chosen + "/");
    page.SendMessage(WM_COMMAND, IDOK, 0);
    if (c.refused) {
      ASSERT_EQ(messages.size(), 1u) << c.chosen;
      EXPECT_EQ(messages[0], "Cannot create media library at this location!");
      EXPECT_TRUE(location.log.empty());
      EXPECT_EQ(page.GetPathText(), "/old/library/");
    } else {
      EXPECT_TRUE(messages.empty()) << c.chosen;
      // The folder is set before the library file in it is opened, and the comparison fixes that
      // order.
      EXPECT_EQ(location.log, (std::vector<std::string>{"set " + c.chosen + "/", "open " + c.chosen + "/Media.hmd"}));
      EXPECT_TRUE(fs::is_directory(c.chosen));
    }
  }
  EXPECT_EQ(location.titles.front(), "Please select the location of media library.");

  // Choice 1 asks the frame for the full check; the edit is disabled.
  location.log.clear();
  CDatabaseOptionPage page(location);
  ASSERT_TRUE(page.CreateModeless());
  page.SendMessage(WM_COMMAND, IDC_LIBRARY_UPDATE, 0);
  EXPECT_EQ(page.GetChoice(), 1);
  EXPECT_FALSE(page.GetPathEdit()->IsWindowEnabled());
  page.SendMessage(WM_COMMAND, IDOK, 0);
  // The update choice leads to the check alone: neither a set nor an open is logged.
  EXPECT_EQ(location.log, std::vector<std::string>{"check"});
}

TEST_F(ReconnectDialogTest, OkWithoutABrowsedFolderChangesNothing) {
  FakeLocationHost location;
  CDatabaseOptionPage page(location);
  ASSERT_TRUE(page.CreateModeless());
  // Text put straight into the edit does not count as a choice; only a folder taken through Browse
  // makes OK act.
  page.GetPathEdit()->SetText("/typed/elsewhere/");
  page.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(location.log.empty());
}

}  // namespace

// The open-file dialog with the program's hooks: folder and file-name
// changes reach the hooks, Open on one folder enters it, OnFileNameOK may
// keep the dialog open, Cancel ends it, the list's width can be fixed.

#include "platform/ui/dialogs/file_dialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <fstream>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Drives the open-file dialog through a subclass whose hooks write tagged strings into one event
// list, so the tests can check what was reported and in what order. A fixture fills a temporary
// folder with a subfolder, two pictures and a text file, and sets the options each dialog is built
// from. The tests create the dialog, wait for its folder to load, then select and accept as a user
// would. One test runs modally, with a driver acting from inside the blocking call.
class HookDialog : public CFileDialogBase {
 public:
  explicit HookDialog(FileDialogOptions options) : CFileDialogBase(std::move(options)) {}
  void OnFileNameChange() override { events.push_back("name " + GetFileNameText()); }
  void OnFolderChange() override { events.push_back("folder " + fs::path(GetFolderPath()).filename().string()); }
  BOOL OnFileNameOK() override {
    events.push_back("ok " + GetFileNameText());
    // TRUE refuses the name and keeps the dialog open; FALSE lets it close.
    return refuse ? TRUE : FALSE;
  }
  std::vector<std::string> events;
  bool refuse = false;
};

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "sub");
    std::ofstream(root / "a.jpg") << "x";
    std::ofstream(root / "b.jpg") << "x";
    std::ofstream(root / "note.txt") << "x";
    options.initialFolder = root.string();
    options.multiSelect = true;
    options.filters = {{"Pictures", {"*.jpg"}}};
  }
  // Loading finishes through the event loop, so this pumps until the folder is loaded and the list
  // has the expected count.
  bool Loaded(HookDialog& dialog, int count) {
    return PumpUntil([&] { return dialog.IsFolderLoaded() && dialog.GetListItemCount() == count; });
  }
  fs::path root = corvala::testing::MakeTempDir("file_dialog");
  FileDialogOptions options;
};

TEST_F(FileDialogTest, HooksFollowFoldersAndNamesAndOpenEntersAFolder) {
  HookDialog dialog(options);
  ASSERT_TRUE(dialog.CreateModeless());
  ASSERT_TRUE(Loaded(dialog, 3));  // the filter leaves the text file out
  EXPECT_EQ(dialog.GetListItems(), (std::vector<std::string>{"sub", "a.jpg", "b.jpg"}));
  // The whole list is compared: loading reports the start folder once and no file name.
  EXPECT_EQ(dialog.events, std::vector<std::string>{"folder " + root.filename().string()});
  ASSERT_TRUE(dialog.SelectListItems({"a.jpg", "b.jpg"}));
  EXPECT_EQ(dialog.GetSelectedItems(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  // Several names are quoted and parted by a space, while GetFileName gives just the first one.
  EXPECT_EQ(dialog.GetFileNameText(), "\"a.jpg\" \"b.jpg\"");
  EXPECT_EQ(dialog.GetFileName(), "a.jpg");
  EXPECT_EQ(dialog.events.back(), "name \"a.jpg\" \"b.jpg\"");
  RECT list{};
  ASSERT_TRUE(dialog.GetListRect(&list));
  dialog.SetListWidth(list.right - list.left - 50);
  RECT narrow{};
  ASSERT_TRUE(dialog.GetListRect(&narrow));
  EXPECT_EQ(narrow.right - narrow.left, list.right - list.left - 50);
  EXPECT_EQ(narrow.left, list.left);

  ASSERT_TRUE(dialog.SelectListItems({"sub"}));
  EXPECT_EQ(dialog.GetSelectedItems(), std::vector<std::string>{"sub"});
  // With a folder selected, Accept enters it instead of ending the dialog, and the folder event
  // comes last.
  dialog.Accept();
  EXPECT_EQ(dialog.GetFolderPath(), (root / "sub").string());
  EXPECT_EQ(dialog.events.back(), "folder sub");
  EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
  dialog.ClickCancel();
  EXPECT_EQ(dialog.GetResult(), IDCANCEL);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST_F(FileDialogTest, StandsCentredOverItsOwner) {
  CWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{100, 150, 700, 550}));
  HookDialog dialog(options);
  ASSERT_TRUE(dialog.CreateModeless(&owner));
  RECT rect{};
  dialog.GetWindowRect(&rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  EXPECT_EQ(rect.left, 100 + (600 - width) / 2);
  // The owner spans 600 by 400 from (100, 150). A dialog 800 high would start at 150 - 200 = -50,
  // so the top is held at 0.
  EXPECT_EQ(rect.top, std::max(0, 150 + (400 - height) / 2));
  dialog.EndDialog(IDCANCEL);
}

TEST_F(FileDialogTest, ModalRunEndsWhenTheHookTakesTheNameAndNotBefore) {
  HookDialog dialog(options);
  dialog.refuse = true;
  // The driver must exist before DoModal, which does not return until the dialog ends.
  ModalDriver<QDialog> driver([&](QDialog&) {
    ASSERT_TRUE(Loaded(dialog, 3));
    dialog.SelectListItems({"b.jpg"});
    dialog.Accept();  // refused: stays
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
    dialog.refuse = false;
    dialog.Accept();
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(dialog.events.back(), "ok b.jpg");
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

}  // namespace

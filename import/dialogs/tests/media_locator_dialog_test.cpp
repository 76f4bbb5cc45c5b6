// The missing-media locator dialog, run modeless over fixture folders with
// a fake locating object: entering a folder finds the file below it, a
// file of another extension is refused, the side panel's lower half
// follows the height.

#include "import/dialogs/media_locator_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/dialogs/tests/dialogs_test_skin.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_static.h"
#include "skin/controls/image_static.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Finds a file of the former path's name anywhere below the folder.
class FakeLocator : public IMediaLocator {
 public:
  explicit FakeLocator(std::string former) : m_former(std::move(former)) {}
  std::string GetFormerPath() const override { return m_former; }
  // Returns 0 with the match stored, or -1 with the earlier match left as it was. Each call is
  // recorded, found or not, so tests can see which folders the dialog asked about.
  int SearchFolder(const std::string& folder) override {
    searched.push_back(folder);
    const std::string name = fs::path(m_former).filename().string();
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty walk instead of an
    // exception.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
      if (entry.is_regular_file() && entry.path().filename() == name) {
        m_matched = entry.path().string();
        return 0;
      }
    }
    return -1;
  }
  std::string GetMatchedPath() const override { return m_matched; }
  void SetMatchedPath(const std::string& path) override { m_matched = path; }
  std::vector<std::string> searched;

 private:
  std::string m_former;
  std::string m_matched;
};

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// The dialog opens in an empty folder, so a match can come only from a folder that a test enters.
// It keeps using the locator, which is declared before it and so outlives it.
class MediaLocatorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_test::UseDefaultSkin();
    // The only photo.jpg below top, which makes the search result independent of the order of the
    // walk. The two files beside it differ from the former file in name or in extension.
    Touch(root / "top" / "sub" / "inner" / "photo.jpg");
    Touch(root / "top" / "other.jpg");
    Touch(root / "top" / "photo.png");
    fs::create_directories(root / "top" / "alpha");
    fs::create_directories(root / "empty");
    // Answers each box at once, so no test waits for a user, and keeps the text for checking.
    previousBoxes = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      boxes.push_back(text);
      return IDOK;
    });
    dialog = std::make_unique<CEFileDialog>(nullptr, true, "*.*", (root / "empty").string().c_str(), "*.*");
    dialog->SetSearcher(&locator);
  }
  void TearDown() override {
    // The handler refers to this fixture and has to be replaced before it goes, but only after the
    // dialog, which may still raise a box, is gone.
    dialog.reset();
    SetMessageBoxHandler(previousBoxes);
  }

  fs::path root = corvala::testing::MakeTempDir("locator");
  FakeLocator locator{"/old/place/photo.jpg"};
  MessageBoxHandler previousBoxes;
  std::vector<std::string> boxes;
  std::unique_ptr<CEFileDialog> dialog;
};

TEST_F(MediaLocatorDialogTest, EnteringAFolderFillsTheRelativePathAndFocusesItsFirstFolder) {
  ASSERT_TRUE(dialog->CreateModeless());
  EXPECT_EQ(dialog->GetLabel(0)->GetWindowText(), "Original file:");
  EXPECT_EQ(dialog->GetLabel(1)->GetWindowText(), "photo.jpg");
  EXPECT_EQ(dialog->GetLabel(2)->GetWindowText(), "Matched file:");
  EXPECT_EQ(dialog->GetLabel(3)->GetWindowText(), "");
  dialog->SetFolderPath((root / "top").string());
  // Only the last search is compared, since opening the dialog may have asked about its first
  // folder.
  EXPECT_EQ(locator.searched.back(), (root / "top").string());
  // The match is shown relative to the folder entered, not as a full path.
  EXPECT_EQ(dialog->GetFileNameText(), "sub/inner/photo.jpg");
  const std::string matched = (root / "top" / "sub" / "inner" / "photo.jpg").string();
  EXPECT_EQ(dialog->GetMatchedPreview()->GetImageName(), matched);
  EXPECT_EQ(dialog->GetLabel(3)->GetWindowText(), "photo.jpg");
  // The list fills while messages run, so the test pumps until it is ready. The item focused is
  // sub, the first part of the relative path, and not alpha, which sorts before it.
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsFolderLoaded() && dialog->GetFocusedListItem() == "sub"; }));

  // Nothing found: the name box and the matched preview stay.
  dialog->SetFolderPath((root / "empty").string());
  EXPECT_EQ(dialog->GetFileNameText(), "sub/inner/photo.jpg");
}

TEST_F(MediaLocatorDialogTest, AnotherExtensionIsRefusedAndTheDialogStays) {
  ASSERT_TRUE(dialog->CreateModeless());
  dialog->SetFolderPath((root / "top").string());
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsFolderLoaded(); }));
  // Selecting a file is enough to change the matched preview; the extension is checked only on
  // Accept.
  ASSERT_TRUE(dialog->SelectListItems({"photo.png"}));
  EXPECT_EQ(dialog->GetMatchedPreview()->GetImageName(), (root / "top" / "photo.png").string());
  dialog->Accept();
  EXPECT_EQ(boxes, std::vector<std::string>{"File extension doesn't match"});
  // The refused Accept leaves the window open, so another file can be picked in the same run.
  EXPECT_NE(dialog->GetSafeHwnd(), nullptr);

  ASSERT_TRUE(dialog->SelectListItems({"other.jpg"}));
  // The name differs from photo.jpg but the extension is the same, which is enough. Accept then
  // hands the chosen path to the locator.
  dialog->Accept();
  EXPECT_EQ(dialog->GetResult(), IDOK);
  EXPECT_EQ(locator.GetMatchedPath(), (root / "top" / "other.jpg").string());
  // Still the one box from the refusal; the accepted file adds none.
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(MediaLocatorDialogTest, ASmallHeightHidesTheLowerPanelAndGrowingShowsItAgain) {
  ASSERT_TRUE(dialog->CreateModeless());
  dialog->MoveWindow(0, 0, 720, 560);
  RECT list{};
  ASSERT_TRUE(dialog->GetListRect(&list));
  // Kept for the last check, which compares the list's width after the window has shrunk and
  // grown.
  const int width = dialog->GetListWidth();
  EXPECT_EQ(list.right - list.left, width);
  RECT original{};
  dialog->GetLabel(0)->GetWindowRect(&original);
  // Window rectangles come in screen coordinates, while the list's is relative to the dialog, so
  // they are converted before comparing.
  dialog->ScreenToClient(&original);
  EXPECT_EQ(original.left, list.left + width + 20);
  EXPECT_EQ(original.top, list.top);
  RECT preview{};
  dialog->GetMatchedPreview()->GetWindowRect(&preview);
  dialog->ScreenToClient(&preview);
  EXPECT_EQ(preview.left, original.left + 15);
  // The matched preview starts 112 + 38 = 150 pixels below the top of the list.
  EXPECT_EQ(preview.top, list.top + 112 + 38);
  EXPECT_EQ(preview.right - preview.left, 96);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(dialog->GetLabel(i)->IsWindowVisible()) << i;

  // At 260 high the original's caption and preview stay, while labels 1 to 3 and the matched
  // preview are hidden.
  dialog->MoveWindow(0, 0, 720, 260);
  EXPECT_TRUE(dialog->GetLabel(0)->IsWindowVisible());
  EXPECT_TRUE(dialog->GetMissingPreview()->IsWindowVisible());
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(dialog->GetLabel(i)->IsWindowVisible()) << i;
  EXPECT_FALSE(dialog->GetMatchedPreview()->IsWindowVisible());

  dialog->MoveWindow(0, 0, 720, 600);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(dialog->GetLabel(i)->IsWindowVisible()) << i;
  EXPECT_TRUE(dialog->GetMatchedPreview()->IsWindowVisible());
  ASSERT_TRUE(dialog->GetListRect(&list));
  EXPECT_EQ(list.right - list.left, width);
}

}  // namespace

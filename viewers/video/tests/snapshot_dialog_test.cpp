// The snapshot dialog (248): its first state, the size fields following
// the two choices, OK's table of sizes and folders, the folder chooser with
// an optical drive refused, the modal form, and the video pages' whole
// snapshot over a real library.

#include "viewers/video/snapshot_dialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/tests/add_test_support.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "viewers/viewer_host.h"

namespace {

namespace fs = std::filesystem;

// These two are the values that Windows' GetDriveType returns for CD-ROM and fixed drives.
constexpr unsigned kOpticalDrive = 5;
constexpr unsigned kFixedDrive = 3;

// A viewer host reduced to what a snapshot uses: the library to add to and the tree refresh, whose
// modes it records. One entry in the list means one refresh. The other calls do nothing or return
// empty answers.
class SnapshotDialogHost : public IViewerHost {
 public:
  CMediaLibrary* GetMediaLibrary() override { return library; }
  std::vector<std::int32_t> GetCurrentNodeMediaIds() override { return {}; }
  CWindow* GetMainWindow() override { return nullptr; }
  void RefreshMediaCell(std::int32_t) override {}
  void RefreshMediaTree(int mode) override { trees.push_back(mode); }
  bool DeleteMediaItems(const std::vector<std::int32_t>&, bool) override { return false; }
  void CloseSinglePage() override {}
  void OpenPictureEditor(std::int32_t) override {}
  void ShowPicturePane(std::int32_t) override {}
  void MoveTreeNode(std::int32_t, std::int32_t) override {}
  void ClearMediaSelection() override {}
  void SetFullScreenActive(bool) override {}

  // Borrowed, not owned: the test that sets it must keep the library alive while the host is in
  // use.
  CMediaLibrary* library = nullptr;
  std::vector<int> trees;
};

// Keeps the settings in memory and counts the writes, so a test can tell an untouched store from
// one written with the same values.
class SnapshotSettingsStore : public ISnapshotSettingsStore {
 public:
  CSnapshotSettings ReadSnapshotSettings() override { return settings; }
  void WriteSnapshotSettings(const CSnapshotSettings& written) override {
    settings = written;
    ++writes;
  }
  CSnapshotSettings settings;
  int writes = 0;
};

// Gives each test a temporary folder and catches message boxes. Tests either drive a modeless
// dialog through Open or let the code under test run its own modal one.
class SnapshotDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::MakeTempDir("snapshot_dialog").string();
    // Catches the text and answers at once, as a real box would block the test. The handler that
    // was in place before is kept for TearDown.
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      m_boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    m_dialog.reset();
    // The handler captures this fixture, so it must be taken out before the fixture is gone.
    SetMessageBoxHandler(m_previousBox);
  }

  // A modeless dialog over the settings; paths under "cdrom" are on an
  // optical drive.
  void Open(const CSnapshotSettings& settings) {
    m_dialog = std::make_unique<CSnapshotDialog>(settings);
    // Set before any command is sent, so that both OK and the folder chooser use the made-up drive
    // types and not those of the machine.
    m_dialog->SetDriveType(DriveTypes());
    ASSERT_TRUE(m_dialog->CreateModeless(nullptr));
  }
  static SnapshotDriveType DriveTypes() {
    // Matches the word anywhere in the path, so a plain subfolder can play the optical drive
    // without any hardware.
    return [](std::string_view path) { return path.find("cdrom") != std::string_view::npos ? kOpticalDrive : kFixedDrive; };
  }
  // Sends the dialog the notification a clicked button would send its parent, so no mouse events
  // are needed.
  static void Command(CWindow* window, UINT id) { window->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  std::string Text(UINT id) const { return m_dialog->GetEdit(id)->GetText(); }
  bool Enabled(UINT id) const { return m_dialog->GetEdit(id)->IsWindowEnabled() != FALSE; }
  // Closing destroys the window but not the dialog object, so the result, settings and request can
  // still be read afterwards.
  bool Closed() const { return m_dialog->GetSafeHwnd() == nullptr; }

  std::string m_folder;
  std::unique_ptr<CSnapshotDialog> m_dialog;
  std::vector<std::string> m_boxes;
  MessageBoxHandler m_previousBox;
};

TEST_F(SnapshotDialogTest, TheDialogStartsWithTheFolderKeepSizeAndTheDefaultSizeDisabled) {
  // Both values are tried to show that the check box follows the stored setting and isn't simply
  // on by default.
  for (bool show : {true, false}) {
    Open(CSnapshotSettings{m_folder, show});
    EXPECT_EQ(m_dialog->GetTemplateId(), 248u);
    EXPECT_EQ(Text(kSnapshotFolderEdit), m_folder);
    // The two ids bound the radio group; the answer is the one that is checked.
    EXPECT_EQ(m_dialog->GetCheckedRadioButton(kSnapshotKeepSize, kSnapshotResize), kSnapshotKeepSize);
    EXPECT_EQ(Text(kSnapshotWidthEdit), "320");
    EXPECT_EQ(Text(kSnapshotHeightEdit), "240");
    EXPECT_FALSE(Enabled(kSnapshotWidthEdit));
    EXPECT_FALSE(Enabled(kSnapshotHeightEdit));
    EXPECT_EQ(m_dialog->GetButton(kSnapshotShowDialog)->GetCheck() != FALSE, show);
    // "Resize to:" enables the size, "Keep original size" disables it again.
    Command(m_dialog.get(), kSnapshotResize);
    EXPECT_TRUE(Enabled(kSnapshotWidthEdit));
    EXPECT_TRUE(Enabled(kSnapshotHeightEdit));
    Command(m_dialog.get(), kSnapshotKeepSize);
    EXPECT_FALSE(Enabled(kSnapshotWidthEdit));
    m_dialog.reset();
  }
}

TEST_F(SnapshotDialogTest, OkTakesSizesWithinTheLimitsAndFoldersThatExistOrCanBeMade) {
  // A plain file where a folder is wanted: no folder can be made below it, which gives the failing
  // case without relying on permissions.
  std::ofstream(m_folder + "/file") << "x";
  const std::string sizeText = "Width must be between 1 and 3999, height must be between 1 and 2999.";
  struct Case {
    const char* name;
    bool resize;
    // Sizes are kept as text because an empty field and letters are cases too.
    const char* width;
    const char* height;
    std::string folder;
    std::string message;  // "" when taken
  };
  const Case cases[] = {
      {"largest size", true, "3999", "2999", m_folder, ""},
      {"one too wide", true, "4000", "2999", m_folder, sizeText},
      {"one too tall", true, "3999", "3000", m_folder, sizeText},
      {"zero width", true, "0", "100", m_folder, sizeText},
      {"empty height", true, "320", "", m_folder, sizeText},
      {"smallest size", true, "1", "1", m_folder, ""},
      {"keep size ignores the fields", false, "", "abc", m_folder, ""},
      {"a folder on an optical drive", false, "320", "240", m_folder + "/cdrom", "Can't select CDROM as storage path!"},
      {"a folder that cannot be made", false, "320", "240", m_folder + "/file/inner",
       "Unable to save file.Please select another folder"},
      {"a missing folder is made", true, "640", "480", m_folder + "/made/deeper", ""},
  };
  for (const Case& c : cases) {
    // Each row must see only its own message, so the list is emptied first.
    m_boxes.clear();
    Open(CSnapshotSettings{m_folder, true});
    Command(m_dialog.get(), c.resize ? kSnapshotResize : kSnapshotKeepSize);
    m_dialog->GetEdit(kSnapshotFolderEdit)->SetText(c.folder);
    // The text is set even when the fields are disabled. That lets the keep-size row leave "" and
    // "abc" in them and show that OK doesn't look at them.
    m_dialog->GetEdit(kSnapshotWidthEdit)->SetText(c.width);
    m_dialog->GetEdit(kSnapshotHeightEdit)->SetText(c.height);
    // The dialog was opened with this setting on. Turning it off shows that OK takes the value
    // from the check box.
    m_dialog->GetButton(kSnapshotShowDialog)->SetCheck(FALSE);
    Command(m_dialog.get(), IDOK);
    if (c.message.empty()) {
      EXPECT_TRUE(m_boxes.empty()) << c.name;
      EXPECT_TRUE(Closed()) << c.name;
      EXPECT_EQ(m_dialog->GetResult(), IDOK) << c.name;
      // OK makes the folder itself, including missing parents, as in the row with made/deeper.
      EXPECT_TRUE(fs::is_directory(c.folder)) << c.name;
      EXPECT_EQ(m_dialog->GetSettings().folder, c.folder) << c.name;
      EXPECT_FALSE(m_dialog->GetSettings().showDialog) << c.name;
      EXPECT_EQ(m_dialog->GetRequest().keepSize, !c.resize) << c.name;
      if (c.resize) {
        // Compared only when resizing, because with keep size the fields may hold text that isn't
        // a number.
        EXPECT_EQ(m_dialog->GetRequest().width, std::stoi(c.width)) << c.name;
        EXPECT_EQ(m_dialog->GetRequest().height, std::stoi(c.height)) << c.name;
      }
    } else {
      // Exactly one message, and the dialog stays open so that the entries can be corrected.
      EXPECT_EQ(m_boxes, std::vector<std::string>{c.message}) << c.name;
      EXPECT_FALSE(Closed()) << c.name;
      // The settings stay as they were until OK takes the entries.
      EXPECT_EQ(m_dialog->GetSettings().folder, m_folder) << c.name;
    }
    m_dialog.reset();
  }
}

TEST_F(SnapshotDialogTest, TheFolderChooserStartsAtTheFolderAndRefusesAnOpticalDrive) {
  Open(CSnapshotSettings{m_folder, true});
  std::vector<std::string> asked;
  std::string answer = "/media/cdrom/photos";
  // The chooser is replaced by a function that notes its title and start folder and returns
  // whatever answer holds at that moment. Changing answer later gives a different pick without
  // setting it again.
  m_dialog->SetFolderChooser([&](HWND, const std::string& title, const std::string& start, std::string& folder) {
    asked.push_back(title + "|" + start);
    folder = answer;
    return true;
  });
  Command(m_dialog.get(), kSnapshotBrowse);
  EXPECT_EQ(asked, std::vector<std::string>{"Open a folder.|" + m_folder});
  EXPECT_EQ(m_boxes, std::vector<std::string>{"Can't select CDROM as storage path!"});
  // The refused pick must not reach the edit field.
  EXPECT_EQ(Text(kSnapshotFolderEdit), m_folder);
  answer = m_folder + "/chosen";
  Command(m_dialog.get(), kSnapshotBrowse);
  EXPECT_EQ(Text(kSnapshotFolderEdit), answer);
  // Still only the message from the first pick: the second was taken without one.
  EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(SnapshotDialogTest, TheModalDialogGivesTheSettingsAndTheSizeOnOkAndNothingOnCancel) {
  CSnapshotSettings settings{m_folder, true};
  CSnapshotRequest request;
  {
    // ShowSnapshotDialog doesn't return until the dialog closes, so the driver has to be in place
    // before the call. It gets a Qt dialog, and the cast finds the snapshot dialog behind it.
    ModalDriver<QDialog> driver([](QDialog& widget) {
      auto* dialog = dynamic_cast<CSnapshotDialog*>(WindowFromWidget(&widget));
      if (dialog == nullptr) return;
      Command(dialog, IDCANCEL);
    });
    EXPECT_FALSE(ShowSnapshotDialog(nullptr, settings, &request, {}, DriveTypes()));
    // Shows that the driver's function ran, so the false result came from a dialog that was really
    // opened.
    EXPECT_TRUE(driver.Acted());
  }
  // Cancel leaves the caller's settings as they were.
  EXPECT_EQ(settings.folder, m_folder);
  EXPECT_TRUE(settings.showDialog);
  {
    ModalDriver<QDialog> driver([this](QDialog& widget) {
      auto* dialog = dynamic_cast<CSnapshotDialog*>(WindowFromWidget(&widget));
      if (dialog == nullptr) return;
      Command(dialog, kSnapshotResize);
      dialog->GetEdit(kSnapshotFolderEdit)->SetText(m_folder + "/shots");
      dialog->GetEdit(kSnapshotWidthEdit)->SetText("640");
      dialog->GetEdit(kSnapshotHeightEdit)->SetText("480");
      dialog->GetButton(kSnapshotShowDialog)->SetCheck(FALSE);
      Command(dialog, IDOK);
    });
    // The settings are passed by reference and changed in place on OK, while the size comes back
    // separately in the request.
    EXPECT_TRUE(ShowSnapshotDialog(nullptr, settings, &request, {}, DriveTypes()));
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(settings.folder, m_folder + "/shots");
  EXPECT_FALSE(settings.showDialog);
  EXPECT_FALSE(request.keepSize);
  EXPECT_EQ(request.width, 640);
  EXPECT_EQ(request.height, 480);
}

TEST_F(SnapshotDialogTest, AVideoSnapshotAsksWhenSetWritesTheJpegAndAddsItToTheLibrary) {
  corvala::testing::CLibraryFolder libraryFolder;
  std::unique_ptr<CMediaLibrary> library = libraryFolder.Make();
  ASSERT_NE(library, nullptr);
  SnapshotDialogHost host;
  host.library = library.get();
  SnapshotSettingsStore store;
  store.settings = CSnapshotSettings{m_folder + "/shots", true};
  CImageBuffer frame(320, 240, 32);
  CVideoSnapshotOptions options;
  options.driveType = DriveTypes();
  // A fixed clock makes the file name predictable. The name joins the parts of that moment, from
  // year to milliseconds, without padding, so 089 milliseconds end it as 89.
  options.clock = [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1772600767089LL)); };

  // Cancel: nothing written, the settings untouched.
  {
    ModalDriver<QDialog> driver([](QDialog& widget) {
      if (auto* dialog = dynamic_cast<CSnapshotDialog*>(WindowFromWidget(&widget))) Command(dialog, IDCANCEL);
    });
    // An empty path means that no snapshot was taken.
    EXPECT_EQ(TakeVideoSnapshot(nullptr, host, store, frame, options), "");
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(store.writes, 0);
  EXPECT_FALSE(fs::exists(m_folder + "/shots"));

  // OK with a size: the folder made, the JPEG of that size, the entry added.
  std::string path;
  {
    ModalDriver<QDialog> driver([](QDialog& widget) {
      auto* dialog = dynamic_cast<CSnapshotDialog*>(WindowFromWidget(&widget));
      if (dialog == nullptr) return;
      Command(dialog, kSnapshotResize);
      dialog->GetEdit(kSnapshotWidthEdit)->SetText("160");
      dialog->GetEdit(kSnapshotHeightEdit)->SetText("120");
      // Turning the check box off here is what lets the later snapshots run without a dialog and
      // without a driver.
      dialog->GetButton(kSnapshotShowDialog)->SetCheck(FALSE);
      Command(dialog, IDOK);
    });
    path = TakeVideoSnapshot(nullptr, host, store, frame, options);
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(path, m_folder + "/shots/20263456789.jpg");
  // The file is read back to check its real size: the 320 x 240 frame was scaled to the 160 x 120
  // asked for.
  EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(160, 120));
  // Found in the library under its full path; a negative result would mean that it wasn't added.
  EXPECT_GE(library->FindMedia(path), 0);
  EXPECT_EQ(store.writes, 1);
  EXPECT_FALSE(store.settings.showDialog);
  EXPECT_EQ(host.trees, std::vector<int>{0});

  // Without the dialog the frame keeps its size, under a name of its own.
  const std::string second = TakeVideoSnapshot(nullptr, host, store, frame, options);
  // The clock gives the same moment again, so the plain name is taken and _2 is added; the first
  // file isn't overwritten.
  EXPECT_EQ(second, m_folder + "/shots/20263456789_2.jpg");
  EXPECT_EQ(QImage(QString::fromStdString(second)).size(), QSize(320, 240));
  // Settings are written only after the dialog, so a snapshot without it leaves the count at 1.
  EXPECT_EQ(store.writes, 1);

  // A folder that cannot take the file: told, nothing added.
  store.settings.folder = m_folder + "/missing";
  // It is the dialog's OK that makes folders. Without the dialog a missing one stays missing, and
  // the save fails.
  EXPECT_EQ(TakeVideoSnapshot(nullptr, host, store, frame, options), "");
  EXPECT_EQ(m_boxes, std::vector<std::string>{"File Saving Error"});
  // Two successful snapshots, two refreshes; the failed one adds none.
  EXPECT_EQ(host.trees.size(), 2u);
}

}  // namespace

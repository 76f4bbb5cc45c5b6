/*
 * Tests the import of captured pictures from the path helpers up to the whole camera window. The
 * folder tests call the helpers directly, the dialog tests drive a modeless dialog with window
 * messages, and the import tests copy small JPEG files into a folder and look them up in a media
 * library. The camera test joins these steps: it takes snapshots from a pattern device and imports
 * them through a host that answers in place of the dialog. A fixed date makes the folder names
 * predictable, and posted notifications have to be pumped before the dialog's state is read.
 */
#include "capture/camera/captured_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/camera/import_photo_dlg.h"
#include "capture/camera/tests/web_camera_test_support.h"
#include "capture/devices/file_name_edit.h"
#include "library/tests/add_test_support.h"
#include "platform/win/tests/message_box_recorder.h"
#include "skin/pages/progress_window.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"

namespace {

namespace fs = std::filesystem;

// tm_year counts from 1900 and tm_mon from 0, so 107, 5 and 26 mean 2007-06-26. The dialog tests
// pass this function as the clock, which keeps the expected names independent of the day the test
// runs.
std::tm ImportDay() {
  std::tm date{};
  date.tm_year = 2007 - 1900;
  date.tm_mon = 5;
  date.tm_mday = 26;
  return date;
}

TEST(ImportFolderTest, DatedFolderNamesAreNumberedWhileTaken) {
  // "Captures" is not made here, so the directory check below shows that ComputeImportFolder made
  // it.
  const std::string parent = (corvala::testing::MakeTempDir("import_names") / "Captures").string();
  const std::string first = ComputeImportFolder(parent, "Party", ImportDay());
  EXPECT_EQ(first, parent + "/2007-06-26_Party");
  // The parent is made; the folder itself is not.
  EXPECT_TRUE(fs::is_directory(parent));
  EXPECT_FALSE(fs::exists(first));
  // Making the folder plays an earlier import. The next number comes from what is on disk, so
  // without this step the second call would return the first name again.
  fs::create_directories(first);
  const std::string second = ComputeImportFolder(parent, "Party", ImportDay());
  EXPECT_EQ(second, parent + "/2007-06-26_Party2");
  fs::create_directories(second);
  EXPECT_EQ(ComputeImportFolder(parent, "Party", ImportDay()), parent + "/2007-06-26_Party3");
  // A file of the name counts as taken too.
  std::ofstream(parent + "/2007-06-26") << "x";
  // The number follows the name with no separator. With no film roll the name is the bare date, so
  // "2007-06-26" taken once becomes "2007-06-262".
  EXPECT_EQ(ComputeImportFolder(parent, "", ImportDay()), parent + "/2007-06-262");
  // No second separator after a parent that ends in one.
  EXPECT_EQ(ComputeImportFolder(parent + "/", "Beach", ImportDay()), parent + "/2007-06-26_Beach");
  // Cut to 255 bytes.
  const std::string longRoll(300, 'r');
  // The limit covers the whole path, parent included, and not just the last element.
  EXPECT_EQ(ComputeImportFolder(parent, longRoll, ImportDay()).size(), 255u);

  EXPECT_EQ(ImportParentOf("/a/b/c"), "/a/b");
  // A trailing separator does not count as an element of its own, so the answer is the same as
  // without it.
  EXPECT_EQ(ImportParentOf("/a/b/c/"), "/a/b");
  EXPECT_EQ(ImportParentOf("/a"), "/");
  EXPECT_EQ(DefaultImportParent("/home/u/Pictures"), "/home/u/Pictures/Tervel ZUZ OdaDuv Captures");
  EXPECT_EQ(DefaultImportParent("/home/u/Pictures/"), "/home/u/Pictures/Tervel ZUZ OdaDuv Captures");
  EXPECT_EQ(EllipsizeImportPath("/short", 48), "/short");
  const std::string shown = EllipsizeImportPath("/a/very/long/path/that/goes/on/and/on/2007-06-26_Party", 30);
  EXPECT_EQ(shown.size(), 30u);
  EXPECT_NE(shown.find("..."), std::string::npos);
  // The last element with its slash has 1 + 10 + 6 = 17 characters. That leaves 13 of the 30 for
  // the shortened beginning, the three dots included.
  EXPECT_EQ(shown.substr(shown.size() - 17), "/2007-06-26_Party");
}

// Drives the dialog as its controls would, with a pictures path of its own for each test. The skin
// has to be set before a dialog is created, hence SetUp.
class ImportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { viewer_test::UseDefaultSkin(); }
  // Sends the text byte by byte through the box's key handling, where unwanted characters are
  // dropped. The cast to unsigned char keeps a byte above 127 from being sign-extended in the
  // WPARAM.
  static void Type(CWindow* edit, const std::string& text) {
    for (char c : text) edit->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
    // The box tells its dialog of a change by a posted EN_CHANGE.
    PumpPending();
  }
  // Sends the click notification straight to the dialog, so it arrives even while the button is
  // disabled. The check of OK without a film roll depends on that.
  static void Command(CWindow& dialog, UINT id) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
  }
  // The test does not make "Pictures" itself; it comes into being when the dialog makes the
  // captures folder below it.
  const std::string m_pictures = (corvala::testing::MakeTempDir("import_dlg") / "Pictures").string();
};

TEST_F(ImportDialogTest, TheFilmRollNamesTheFolderAndOkMakesIt) {
  std::vector<std::string> boxes;
  // Message box texts are collected in boxes. The count shows that the refused OK spoke once and
  // that the accepted one at the end added nothing.
  CMessageBoxRecorder recorder(boxes);
  CImportPhotoFrmDevDlg dialog(nullptr, m_pictures, ImportDay);
  // Modeless, so that the test can go on sending messages while the dialog stands. GetResult stays
  // -1 until the dialog ends.
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.GetWindowText(), "Import Photos from Device");
  EXPECT_EQ(dialog.GetTemplateId(), 238u);
  const std::string parent = m_pictures + "/Tervel ZUZ OdaDuv Captures";
  EXPECT_EQ(dialog.GetTargetFolder(), parent + "/2007-06-26");
  EXPECT_TRUE(fs::is_directory(parent));
  // The folder is already computed from the date alone, yet OK waits for a film roll.
  EXPECT_FALSE(dialog.OkButton()->IsWindowEnabled());
  EXPECT_NE(dialog.GetShownFolder(), "C:\\");

  // OK reached without a film roll: the message, and the dialog stays.
  Command(dialog, IDOK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Please enter film roll information!");
  EXPECT_EQ(dialog.GetResult(), -1);

  // Slashes, colons and dots have no effect; the limit is 30 characters.
  Type(dialog.FilmRollEdit(), "Pa/r:t.y");
  EXPECT_EQ(dialog.FilmRollEdit()->GetText(), "Party");
  EXPECT_EQ(dialog.GetTargetFolder(), parent + "/2007-06-26_Party");
  EXPECT_TRUE(dialog.OkButton()->IsWindowEnabled());
  // The label holds a shortened text for display, so the real path has to be read from
  // GetTargetFolder.
  EXPECT_EQ(dialog.GetShownFolder(), EllipsizeImportPath(parent + "/2007-06-26_Party", 48));

  // Browse: a folder that exists becomes the parent; one that does not is
  // passed over.
  const std::string other = (corvala::testing::MakeTempDir("import_other") / "Elsewhere").string();
  fs::create_directories(other);
  std::string started;
  dialog.SetBrowseHandler([&](const std::string& start, std::string* chosen) {
    started = start;
    *chosen = other + "/missing";
    return true;
  });
  Command(dialog, IDC_IMPORT_BROWSE);
  // Browsing starts at the parent and not at the dated folder, which does not exist before OK.
  EXPECT_EQ(started, parent);
  EXPECT_EQ(dialog.GetTargetFolder(), parent + "/2007-06-26_Party");
  dialog.SetBrowseHandler([&](const std::string&, std::string* chosen) {
    *chosen = other;
    return true;
  });
  Command(dialog, IDC_IMPORT_BROWSE);
  // A new parent keeps the typed film roll, and the dated name is worked out again below it.
  EXPECT_EQ(dialog.GetTargetFolder(), other + "/2007-06-26_Party");

  Command(dialog, IDOK);
  EXPECT_EQ(dialog.GetResult(), IDOK);
  EXPECT_EQ(dialog.GetFilmRoll(), "Party");
  EXPECT_TRUE(fs::is_directory(other + "/2007-06-26_Party"));
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ImportDialogTest, EmptyingTheFilmRollDisablesOk) {
  CImportPhotoFrmDevDlg dialog(nullptr, m_pictures, ImportDay);
  ASSERT_TRUE(dialog.CreateModeless());
  Type(dialog.FilmRollEdit(), "Zoo");
  EXPECT_TRUE(dialog.OkButton()->IsWindowEnabled());
  // SetText announces the change by a posted message as typing does, so the queue is pumped before
  // OK is looked at.
  dialog.FilmRollEdit()->SetText("");
  PumpPending();
  EXPECT_FALSE(dialog.OkButton()->IsWindowEnabled());
  EXPECT_EQ(dialog.GetTargetFolder(), m_pictures + "/Tervel ZUZ OdaDuv Captures/2007-06-26");
  dialog.EndDialog(IDCANCEL);
}

class CapturedImportTest : public ::testing::Test {
 protected:
  void SetUp() override { viewer_test::UseDefaultSkin(); }
  // Writes a 64 x 48 JPEG under "captured" and returns its full path. Subfolders in `relative` let
  // two sources share a file name, as "one/a.jpg" and "two/a.jpg" do.
  std::string Picture(const std::string& relative) {
    const fs::path path = m_root / "captured" / relative;
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(viewer_test::WriteSolidJpeg(path.string(), 64, 48, Qt::yellow));
    return path.string();
  }
  fs::path m_root = corvala::testing::MakeTempDir("captured_import");
  viewer_test::PictureLibrary m_library;
};

TEST_F(CapturedImportTest, CopiesGetOwnNamesAndJoinTheFilmRoll) {
  ASSERT_NE(m_library.Get(), nullptr);
  const std::string a1 = Picture("one/a.jpg");
  const std::string a2 = Picture("two/a.jpg");
  const std::string b = Picture("one/b.jpg");
  // This path is not written. It stands before b in the list, so the copy of b shows that a
  // failure does not end the import.
  const std::string missing = (m_root / "captured" / "gone.jpg").string();
  const std::string folder = (m_root / "Imports" / "2007-06-26_Party").string();
  std::vector<std::string> boxes;
  CMessageBoxRecorder recorder(boxes);
  const CapturedImportResult result = ImportCapturedPictures({a1, a2, missing, b}, folder, "Party", m_library.Get(),
                                                             nullptr);
  const std::vector<std::string> copies = {folder + "/a.jpg", folder + "/a_2.jpg", folder + "/b.jpg"};
  EXPECT_EQ(result.copied, copies);
  EXPECT_EQ(result.failed, (std::vector<std::string>{missing}));
  CMediaLibrary& library = *m_library.Get();
  // The batch has to be closed although one picture failed.
  EXPECT_FALSE(library.IsBatchOpen());
  for (const std::string& copy : copies) {
    EXPECT_TRUE(fs::is_regular_file(copy)) << copy;
    // A negative index means that the library does not list the file, as for gone.jpg below.
    const std::int32_t media = library.FindMedia(copy);
    ASSERT_GE(media, 0) << copy;
    EXPECT_EQ(corvala::testing::ValueName(library, media, kSlotFilmRoll), "Party");
  }
  EXPECT_LT(library.FindMedia(folder + "/gone.jpg"), 0);
  // The originals stay where they were.
  for (const std::string& original : {a1, a2, b}) EXPECT_TRUE(fs::is_regular_file(original));
  EXPECT_EQ(FormatCapturedImportFailure(missing + "\n"), "These pictures could not be copied:\n" + missing + "\n");
}

TEST_F(CapturedImportTest, NothingSelectedStillMakesTheFolderAndAnEmptyBatch) {
  const std::string folder = (m_root / "Imports" / "2007-06-26_Empty").string();
  const CapturedImportResult result = ImportCapturedPictures({}, folder, "Empty", m_library.Get(), nullptr);
  EXPECT_TRUE(result.copied.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(m_library.Get()->IsBatchOpen());
}

TEST_F(CapturedImportTest, TheProgressCountsThePictures) {
  CWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}));
  CAcquiringProgressWindow progress(owner.GetSafeHwnd());
  const std::string folder = (m_root / "Imports" / "counted").string();
  // Without a library the pictures are still copied and counted, and the progress ends at 2 of 2.
  ImportCapturedPictures({Picture("c.jpg"), Picture("d.jpg")}, folder, "Counted", nullptr, &progress);
  EXPECT_EQ(progress.GetCurrent(), 2u);
  EXPECT_EQ(progress.GetTotal(), 2u);
  owner.DestroyWindow();
}

// The whole road: two snapshots of the pattern device, Import "Party".
TEST(CameraImportTest, TwoSnapshotsImportedUnderAFilmRoll) {
  viewer_test::UseDefaultSkin();
  camera_test::UseRealCaptureControl();
  const std::string device = "Pattern Camera Import";
  // The device has to be registered before Enumerate runs, or the list given to the camera window
  // would lack it.
  RegisterTestDevice(device);
  camera_test::FakeCameraHost host;
  camera_test::WriteCameraSettings(host.configFile, 4, 1);
  viewer_test::PictureLibrary library;
  ASSERT_NE(library.Get(), nullptr);
  host.library = library.Get();
  std::string target;
  // Answers in place of the modal dialog with the folder the real one would propose. It does not
  // make the folder; the import does.
  host.runImportDialog = [&](CWindow*, std::string* filmRoll, std::string* folder) -> INT_PTR {
    *filmRoll = "Party";
    *folder = ComputeImportFolder(DefaultImportParent(host.pictures), "Party", host.LocalDate());
    target = *folder;
    return IDOK;
  };
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
  {
    // The inner scope destroys the camera window before its parent goes and before the device is
    // unregistered.
    CWebCameraWnd camera(host);
    ASSERT_TRUE(camera.CreateIn(&parent, RECT{0, 0, 800, 600}));
    camera.ShowWindow(SW_SHOW);
    CAvDevices devices;
    devices.Enumerate(kAvDeviceMaskAll);
    camera.SetDeviceName("My Digital Camera: " + device);
    camera.SetDevice(&devices);
    // A snapshot needs a picture, so the test waits until the control has delivered its first one.
    ASSERT_TRUE(PumpUntil([&] {
      auto* control = dynamic_cast<CAvCaptureControl*>(camera.GetCurrentControl());
      return control != nullptr && control->FramesDelivered() > 0;
    }));
    for (int i = 0; i < 2; ++i) camera.SendMessage(WM_COMMAND, kCameraCmdSnapshot, 0);
    ASSERT_EQ(camera.GetPictureList()->GetList().GetCount(), 2);
    camera.SendMessage(WM_COMMAND, kCameraCmdSelectAll, 0);
    camera.SendMessage(WM_COMMAND, kCameraCmdImport, 0);
    EXPECT_EQ(target, host.pictures + "/Tervel ZUZ OdaDuv Captures/2007-06-26_Party");
    for (const char* name : {"Frame1.jpg", "Frame2.jpg"}) {
      const std::string copy = target + "/" + name;
      const std::int32_t media = library.Get()->FindMedia(copy);
      ASSERT_GE(media, 0) << copy;
      EXPECT_EQ(corvala::testing::ValueName(*library.Get(), media, kSlotFilmRoll), "Party");
      EXPECT_TRUE(fs::is_regular_file(host.picPath + "/" + name));
    }
    // The watcher was stopped for the import and runs again.
    EXPECT_EQ(host.log, (std::vector<std::string>{"stop watching", "start watching"}));
    EXPECT_TRUE(host.watching);
    EXPECT_FALSE(CProgressWindow::Exists());
    // A second import that day goes into Party2, with nothing selected too.
    camera.GetPictureList()->GetList().SetSelected(0, false);
    camera.GetPictureList()->GetList().SetSelected(1, false);
    // Cleared by hand so that finding it true afterwards proves that the second import started the
    // watcher again.
    host.watching = false;
    camera.SendMessage(WM_COMMAND, kCameraCmdImport, 0);
    // The first import left its folder on disk, so the same film roll on the same day gets the
    // number 2.
    EXPECT_EQ(target, host.pictures + "/Tervel ZUZ OdaDuv Captures/2007-06-26_Party2");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(host.watching);
  }
  parent.DestroyWindow();
  UnregisterTestDevice(device);
  // The factory outlasts this test, so it is cleared to keep later tests from inheriting the
  // control.
  SetAvControlFactory(nullptr);
}

// The dialog as the user sees it, against a reviewed golden image: its own
// size on the program's look, the folder shown as for pictures kept in
// /home/user/Pictures (the test's own folder has a name of the moment).
TEST_F(ImportDialogTest, AsDrawn) {
  // Declared before the dialog because locals are destroyed in reverse order: the look has to last
  // as long as the dialog drawn with it.
  const ProgramLookScope look(CORVALA_UI_DIR);
  CImportPhotoFrmDevDlg dialog(nullptr, m_pictures, ImportDay);
  ASSERT_TRUE(dialog.CreateModeless());
  dialog.SetDlgItemText(IDC_IMPORT_FOLDER,
                        EllipsizeImportPath(DefaultImportParent("/home/user/Pictures") + "/2007-06-26", 48));
  EXPECT_TRUE(WindowMatchesGolden(dialog, "import_photos"));
}

}  // namespace

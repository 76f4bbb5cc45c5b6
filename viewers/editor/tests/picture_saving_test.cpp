// Saving an edited picture: the save dialog's start for the kinds of path,
// and saving through the dialog (driven as a user would) into a real
// library: over the picture's own file, as the "_fixed" JPEG with the
// entry moved, and as a new media; the failures that keep the dialog, the
// edits and the old file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDialog>
#include <QFileDialog>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "imaging/codecs/image_files.h"
#include "imaging/core/stream.h"
#include "library/helpers/tests/library_helper_support.h"
#include "library/items/iptc_jpeg.h"
#include "library/storage/iptc_info.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_table.h"
#include "library/tests/exif_jpeg_maker.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "testing/ui/modal_driver.h"
#include "viewers/editor/edit_operations.h"
#include "viewers/editor/fix_setting_dialog.h"
#include "viewers/editor/image_edit_view.h"
#include "viewers/editor/image_edit_wnd.h"
#include "viewers/editor/picture_saver.h"
#include "viewers/editor/tests/editor_test_support.h"
#include "viewers/picture/tests/viewer_test_support.h"
#include "viewers/picture/thumbnail_strip.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the comparison is exact. A file that cannot be opened gives an empty
// string rather than an error.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Stands in for the page so the dialog can be tested alone. It knows no other library files and
// reports 1 for every save without writing anything.
class FakeSaver : public IPictureSaver {
 public:
  bool IsOtherLibraryFile(const std::string&) override { return false; }
  int SavePicture(const char*, bool) override { return 1; }
};

// The proposed name is the picture's name with "_fixed.jpg" in place of its extension. The second
// row shows that the suffix is not added twice, the third that "_fixed" in a folder name does not
// count. GIF and TIFF pictures cannot be overwritten.
TEST(FixSettingDialogTest, TheStartDependsOnThePicturesNameAndType) {
  struct Case {
    const char* path;
    const char* newName;
    bool overwrite;
  } cases[] = {
      {"/p/a.png", "/p/a_fixed.jpg", true},
      {"/p/a_fixed.jpg", "/p/a_fixed.jpg", true},
      {"/p/x_fixed/a.png", "/p/x_fixed/a_fixed.jpg", true},
      {"/p/a.gif", "/p/a_fixed.jpg", false},
      {"/p/a.tif", "/p/a_fixed.jpg", false},
  };
  FakeSaver saver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const int requested : {kFixChoiceSuffix, kFixChoiceOverwrite}) {
      CFixSettingDialog dialog(saver, c.path, requested);
      ASSERT_TRUE(dialog.CreateModeless(nullptr));
      EXPECT_EQ(dialog.GetNewName(), c.newName);
      EXPECT_EQ(dialog.CanOverwrite(), c.overwrite);
      // A request to overwrite falls back to the suffix when the type forbids it: /p/a.gif opens
      // with the suffix marked and shows /p/a_fixed.jpg, whatever was requested.
      const UINT marked = requested == kFixChoiceOverwrite && c.overwrite ? kFixOverwrite : kFixSuffix;
      // Exactly one of the choices may be marked. The loop relies on their ids being consecutive.
      for (UINT id = kFixOverwrite; id <= kFixNewFile; ++id) {
        EXPECT_EQ(dialog.GetChoiceButton(id)->GetCheck() != FALSE, id == marked) << id;
      }
      EXPECT_EQ(dialog.GetChoiceButton(kFixOverwrite)->IsWindowEnabled() != FALSE, c.overwrite);
      EXPECT_EQ(dialog.GetShownPath(), marked == kFixOverwrite ? c.path : c.newName);
      EXPECT_EQ(dialog.GetDlgItemText(IDOK), "OK");
      dialog.Choose(kFixNewFile);
      // A new file has no path until the user is asked for one, so the display is empty and the
      // button says that a further step follows.
      EXPECT_EQ(dialog.GetShownPath(), "");
      EXPECT_EQ(dialog.GetDlgItemText(IDOK), "Save as");
      dialog.Choose(kFixOverwrite);
      // For the GIF and TIFF rows the button refuses the mark, while the path and the caption
      // checked next change in all rows.
      EXPECT_EQ(dialog.GetChoiceButton(kFixOverwrite)->GetCheck() != FALSE, c.overwrite);
      EXPECT_EQ(dialog.GetShownPath(), c.path);
      EXPECT_EQ(dialog.GetDlgItemText(IDOK), "OK");
      dialog.EndDialog(IDCANCEL);
    }
  }
  // Without a picture nothing is proposed.
  CFixSettingDialog none(saver, nullptr, kFixChoiceSuffix);
  EXPECT_EQ(none.GetNewName(), "");
  EXPECT_FALSE(none.CanOverwrite());
}

TEST(FixSettingDialogTest, ALongPathIsShortenedInTheDisplay) {
  FakeSaver saver;
  const std::string path = "/home/somebody/Pictures/" + std::string(200, 'f') + "/holiday.png";
  CFixSettingDialog dialog(saver, path.c_str(), kFixChoiceOverwrite);
  ASSERT_TRUE(dialog.CreateModeless(nullptr));
  const std::string shown = dialog.GetShownPath();
  EXPECT_LT(shown.size(), path.size());
  EXPECT_NE(shown.find("...") , std::string::npos);
  // The path has 236 characters, 200 of them in one folder name. The shortening has to cut in the
  // middle, since the last 12 characters, the slash and the file name, must stay readable.
  EXPECT_EQ(shown.substr(shown.size() - 12), "/holiday.png");
  dialog.EndDialog(IDCANCEL);
}

// Every save here runs through the real page, dialog and library. Message boxes are caught by a
// handler that notes the text and answers at once, as a real box would stop the test.
class PictureSavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_test::UseDefaultSkin();
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT type) {
      m_boxes.push_back(text);
      // Yes/No questions get the answer the test has set in m_answer, and other boxes are taken as
      // confirmed with OK.
      return (type & MB_TYPEMASK) == MB_YESNO ? m_answer : IDOK;
    });
    m_host.library = m_library.Get();
    // Marked as watching, so that a save has something to pause and start again, which the
    // overwrite test looks for in the recorded calls.
    m_watcher.watching = true;
    m_path = m_library.MediaPath("a.png");
    // One flat colour, (200, 60, 20), so that the picture and its negative can be told apart at
    // any pixel.
    auto picture = editor_test::SolidImage(320, 240, 200, 60, 20);
    ASSERT_TRUE(SaveImageFile(m_path.c_str(), *picture, 90));
    m_id = m_library.AddFile(m_path, 320, 240);
    m_other = m_library.Add("b.jpg", 320, 240, QColor(10, 200, 10));
    m_host.nodeIds = {m_id, m_other};
  }
  // The page goes while the handler is still set. The old handler must be put back because this
  // one captures the fixture, which is destroyed right after.
  void TearDown() override {
    m_page.reset();
    SetMessageBoxHandler(m_previousBox);
  }

  // The page on a.png with its picture turned into the negative.
  void OpenAndEdit() { OpenAndEditMedia(m_id, m_path); }
  // Command 1207 shows the effects panel, 1273 previews the negative and Apply takes it into the
  // working image. The file is read before and after the edit, and m_before then serves the tests
  // as the original's content.
  void OpenAndEditMedia(std::int32_t id, const std::string& path) {
    m_page = std::make_unique<CImageEditWnd>(m_host);
    m_page->SetMediaId(id);
    ASSERT_TRUE(m_page->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    Command(m_page.get(), 1207);
    const std::string original = Bytes(path);
    Command(m_page->GetPanel(kEditGray), 1273);
    Command(m_page->GetPanel(kEditGray), kEffectApply);
    m_before = Bytes(path);
    EXPECT_EQ(m_before, original);  // nothing reaches the disk before OK
  }
  static void Command(CWindow* window, UINT id) { window->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

  // OK of the page with `act` run on the dialog (a choice, OK, maybe a
  // second OK); the dialog is cancelled after when still open.
  bool Save(const std::function<void(CFixSettingDialog&)>& act) {
    bool stayed = false;
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      auto* dialog = dynamic_cast<CFixSettingDialog*>(WindowFromWidget(&widget));
      if (dialog == nullptr) return;
      act(*dialog);
      stayed = widget.isVisible();
      if (stayed) dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    Command(m_page.get(), kEditSave);
    EXPECT_TRUE(driver.Acted());
    return !stayed;
  }
  // Clicks the real choice button rather than calling Choose, so the path from the click to the
  // dialog's state is tested as well.
  static void ChooseAndOk(CFixSettingDialog& dialog, UINT choice) {
    dialog.GetChoiceButton(choice)->Click();
    Command(&dialog, IDOK);
  }
  std::unique_ptr<CBaseImage> Load(const std::string& path) { return LoadImageFile(path.c_str(), -1, -1, 0, 32, true); }
  // The negative of (200, 60, 20) is (55, 195, 235), and a difference below 8 per channel leaves
  // room for JPEG loss. Red is taken without a mask, so the pixel's top byte has to be zero. A
  // file that does not load counts as not negative.
  bool IsNegative(const std::string& path) {
    auto image = Load(path);
    if (!image) return false;
    const std::uint32_t p = editor_test::PixelAt(*image, 100, 100);
    const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    return std::abs(r - 55) < 8 && std::abs(g - 195) < 8 && std::abs(b - 235) < 8;
  }
  int Records() const { return m_library.Get()->GetMediaTable()->GetCount(); }

  viewer_test::PictureLibrary m_library;
  viewer_test::FakeViewerHost m_host;
  corvala::testing::CRecordingHost m_watcher;
  std::unique_ptr<CImageEditWnd> m_page;
  std::string m_path;
  std::string m_before;
  std::int32_t m_id = -1;
  std::int32_t m_other = -1;
  std::vector<std::string> m_boxes;
  int m_answer = IDYES;
  MessageBoxHandler m_previousBox;
};

TEST_F(PictureSavingTest, OverwriteKeepsAPngAPngAndRefreshesTheEntry) {
  OpenAndEdit();
  // The count is taken after the page is open and before the save, so a later difference can only
  // come from saving.
  const int records = Records();
  EXPECT_TRUE(Save([](CFixSettingDialog& d) { ChooseAndOk(d, kFixOverwrite); }));
  EXPECT_TRUE(m_boxes.empty());
  // A PNG file has these letters at bytes 1 to 3, after a first byte of 0x89. The check shows that
  // the format was kept and not just the extension.
  EXPECT_EQ(Bytes(m_path).substr(1, 3), "PNG");
  EXPECT_TRUE(IsNegative(m_path));
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(m_library.Get()->FindMedia(m_path), m_id);
  const CMediaFileInfo* info = m_library.Get()->GetFileInfo(m_id);
  ASSERT_NE(info, nullptr);
  // The entry must hold the size of the file as written now. An entry left unrefreshed would still
  // carry that of the original.
  EXPECT_EQ(info->m_size, static_cast<std::int32_t>(fs::file_size(m_path)));
  EXPECT_EQ(info->m_width, 320);
  EXPECT_EQ(info->m_height, 240);
  // Watching was paused around the write and the page shows the saved
  // picture again.
  EXPECT_EQ(m_watcher.calls.front(), "stop");
  // "stop" is the first call recorded, so a "start" found anywhere in the list must have come
  // after it.
  EXPECT_NE(std::find(m_watcher.calls.begin(), m_watcher.calls.end(), "start"), m_watcher.calls.end());
  EXPECT_EQ(m_page->GetMediaId(), m_id);
  EXPECT_EQ(m_page->GetStrip()->GetCurrent(), 0);
}

TEST_F(PictureSavingTest, TheFixedChoiceWritesAJpegBesideItAndMovesTheEntry) {
  OpenAndEdit();
  const int records = Records();
  EXPECT_TRUE(Save([](CFixSettingDialog& d) { Command(&d, IDOK); }));  // "_fixed" is marked first
  const std::string fixed = m_library.MediaPath("a_fixed.jpg");
  // These two bytes open every JPEG file, so a PNG merely renamed to .jpg would fail here.
  EXPECT_EQ(Bytes(fixed).substr(0, 2), "\xFF\xD8");
  EXPECT_TRUE(IsNegative(fixed));
  EXPECT_EQ(Bytes(m_path), m_before);
  // The entry was moved, not copied: the same id is now found under the new path, the old path
  // gives -1 and the number of records is unchanged.
  EXPECT_EQ(m_library.Get()->FindMedia(fixed), m_id);
  EXPECT_EQ(m_library.Get()->FindMedia(m_path), -1);
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(m_page->GetCanvas()->GetPath(), fixed);
  EXPECT_TRUE(m_boxes.empty());
}

// A camera picture taken on its side: 320 x 240 as stored with Exif
// Orientation 6 (shown 240 x 320), the camera's pixel size, and an IPTC
// caption before the Exif block.
std::string WriteCameraPicture(const std::string& path) {
  corvala::testing::CExifJpegSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.quadrants = true;
  spec.orientation = 6;
  spec.pixelDimensions = true;
  std::vector<std::uint8_t> bytes = corvala::testing::MakeExifJpeg(spec);
  CIptcInfo iptc;
  iptc.SetText(420, "Harbour at dawn");
  CMemoryStream stream(nullptr, 1024);
  EXPECT_GT(WriteIptcApp13(iptc, stream), 0);
  void* block = nullptr;
  const std::int64_t size = stream.GetBuffer(&block);
  // A JPEG starts with a two-byte marker that must stay first. Inserting at offset 2 puts the IPTC
  // block right after it and ahead of the Exif block.
  bytes.insert(bytes.begin() + 2, static_cast<std::uint8_t*>(block), static_cast<std::uint8_t*>(block) + size);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Gives an empty string when the file has no IPTC block, so a lost caption fails the comparison
// instead of passing unnoticed. The number 420 is the one the caption was written under.
std::string IptcCaption(const std::string& path) {
  CWin32FileStream stream(path, 0);
  CIptcInfo iptc;
  std::string caption;
  if (ReadIptcFromJpeg(iptc, stream)) iptc.GetText(420, caption);
  return caption;
}

TEST_F(PictureSavingTest, ACameraPictureSavedKeepsItsExifAndIptcUprightAndTheLibraryAcrossARestart) {
  // The umask belongs to the whole process and decides the mode of new files. With 022 set, 0666
  // becomes the 0644 expected below, whatever the user's own setting is.
  const mode_t umaskBefore = ::umask(022);
  const std::string camera = WriteCameraPicture(m_library.MediaPath("camera.jpg"));
  // The entry gets the size as shown, 240 x 320, and not the stored 320 x 240.
  const std::int32_t id = m_library.AddFile(camera, 240, 320);
  m_host.nodeIds = {id, m_other};
  OpenAndEditMedia(id, camera);
  // The editor shows the picture upright, as its thumbnail.
  ASSERT_NE(m_page->GetCanvas()->GetWorkingImage(), nullptr);
  EXPECT_EQ(m_page->GetCanvas()->GetWorkingImage()->GetWidth(), 240);
  EXPECT_EQ(m_page->GetCanvas()->GetWorkingImage()->GetHeight(), 320);
  const int records = Records();

  EXPECT_TRUE(Save([](CFixSettingDialog& d) { Command(&d, IDOK); }));  // "_fixed"
  const std::string fixed = m_library.MediaPath("camera_fixed.jpg");
  ASSERT_TRUE(fs::exists(fixed));
  EXPECT_EQ(Bytes(camera), m_before);
  // Made as every file of the user is: 0666 less the umask.
  EXPECT_EQ(fs::status(fixed).permissions() & fs::perms::all, fs::perms(0644));
  // The camera's Exif, saying what the file now holds: upright pixels of
  // 240 x 320; the IPTC caption.
  const corvala::testing::CExifFields exif = corvala::testing::ReadExifFields(fixed);
  EXPECT_TRUE(exif.found);
  EXPECT_EQ(exif.make, "ACME");
  EXPECT_EQ(exif.model, "ACME X1");
  EXPECT_EQ(exif.dateTaken, "2004:07:15 10:20:30");
  // The pixels are saved already turned, so the orientation has to say 1. With the 6 of the
  // original left in, a viewer would turn the picture a second time.
  EXPECT_EQ(exif.orientation, 1);
  EXPECT_EQ(exif.pixelWidth, 240);
  EXPECT_EQ(exif.pixelHeight, 320);
  EXPECT_EQ(IptcCaption(fixed), "Harbour at dawn");
  // The pixels: the negative of the upright picture (its stored bottom-left
  // quadrant at the top-left).
  auto saved = Load(fixed);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->GetWidth(), 240);
  ASSERT_EQ(saved->GetHeight(), 320);
  // The point is the middle of the top-left quadrant, which is 120 x 160 here. Orientation 6 asks
  // for a quarter turn clockwise, and that brings the stored bottom-left quadrant, index 2, to
  // this place. The wide tolerance of 24 allows for the picture having been through JPEG twice.
  const std::uint32_t topLeft = editor_test::PixelAt(*saved, 60, 80);
  const auto& stored = corvala::testing::kQuadrantColours[2];
  EXPECT_NEAR(static_cast<int>(topLeft >> 16) & 0xFF, 255 - stored.r, 24);
  EXPECT_NEAR(static_cast<int>(topLeft >> 8) & 0xFF, 255 - stored.g, 24);
  EXPECT_NEAR(static_cast<int>(topLeft) & 0xFF, 255 - stored.b, 24);

  // The entry moved to the edited copy; the original is on the disk as it
  // was, given up for scans, so no start takes it in again.
  EXPECT_EQ(m_library.Get()->FindMedia(fixed), id);
  EXPECT_EQ(m_library.Get()->FindMedia(camera), -1);
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(m_watcher.excludedPaths, std::vector<std::string>{camera});
  // Closed and opened again: the same records.
  m_page.reset();
  // The page is dropped first because it works on the library that is closed here. The checks
  // after it read what was really stored, not what was held in memory.
  ASSERT_TRUE(m_library.Reopen());
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(m_library.Get()->FindMedia(fixed), id);
  EXPECT_EQ(m_library.Get()->FindMedia(camera), -1);
  const CMediaFileInfo* info = m_library.Get()->GetFileInfo(id);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_width, 240);
  EXPECT_EQ(info->m_height, 320);
  EXPECT_EQ(info->m_size, static_cast<std::int32_t>(fs::file_size(fixed)));
  ::umask(umaskBefore);
}

TEST_F(PictureSavingTest, ANewFileOfACameraPictureKeepsItsExifAndTheUsersMode) {
  // A different umask from the test before: 0666 less 027 gives 0640, so a fixed mode could not
  // pass both tests.
  const mode_t umaskBefore = ::umask(027);
  const std::string camera = WriteCameraPicture(m_library.MediaPath("camera.jpg"));
  const std::int32_t id = m_library.AddFile(camera, 240, 320);
  m_host.nodeIds = {id, m_other};
  OpenAndEditMedia(id, camera);
  const std::string made = m_library.MediaPath("copy.jpg");
  EXPECT_TRUE(Save([&](CFixSettingDialog& d) {
    // The asker takes the place of the file dialog, and true means that the user chose a path.
    d.SetPathAsker([&](std::string* path) {
      *path = made;
      return true;
    });
    ChooseAndOk(d, kFixNewFile);
  }));
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms(0640));
  const corvala::testing::CExifFields exif = corvala::testing::ReadExifFields(made);
  EXPECT_EQ(exif.make, "ACME");
  EXPECT_EQ(exif.dateTaken, "2004:07:15 10:20:30");
  EXPECT_EQ(exif.orientation, 1);
  EXPECT_EQ(IptcCaption(made), "Harbour at dawn");
  // The original keeps its entry; the copy is a media of its own.
  EXPECT_EQ(m_library.Get()->FindMedia(camera), id);
  EXPECT_GE(m_library.Get()->FindMedia(made), 0);
  // The original keeps its entry in this case, so unlike after a "_fixed" save it must not be
  // excluded from scans.
  EXPECT_TRUE(m_watcher.excludedPaths.empty());
  ::umask(umaskBefore);
}

TEST_F(PictureSavingTest, AFixedFileOnDiskButNotInTheLibraryIsReplacedOnlyAfterAYes) {
  const std::string fixed = m_library.MediaPath("a_fixed.jpg");
  // The file is written straight to the disk and gets no entry, so only a look at the disk can
  // tell the saver that the name is taken.
  std::ofstream(fixed, std::ios::binary) << "someone else's file";
  OpenAndEdit();
  m_answer = IDNO;
  // A No leaves the dialog open, which makes Save return false, and the other file's content is
  // untouched.
  EXPECT_FALSE(Save([](CFixSettingDialog& d) { Command(&d, IDOK); }));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_NE(m_boxes[0].find("already exists"), std::string::npos);
  EXPECT_EQ(Bytes(fixed), "someone else's file");
  m_answer = IDYES;
  // The picture is not edited again before this second try, so a negative in the file also proves
  // that the edits survived the refusal.
  EXPECT_TRUE(Save([](CFixSettingDialog& d) { Command(&d, IDOK); }));
  EXPECT_TRUE(IsNegative(fixed));
}

TEST_F(PictureSavingTest, ANewFileBecomesExactlyOneNewMediaShownAsCurrent) {
  OpenAndEdit();
  const int records = Records();
  const std::string made = m_library.MediaPath("copy.png");
  m_host.nodeIds = {m_id, m_other};
  EXPECT_TRUE(Save([&](CFixSettingDialog& d) {
    // The file dialog opens inside the save dialog, while ChooseAndOk is still running. Its driver
    // therefore has to be set up first, nested in the one that Save uses.
    ModalDriver<QFileDialog> files([&](QFileDialog& dialog) {
      dialog.selectFile(QString::fromStdString(made));
      // accept() is protected in QFileDialog but public in QDialog. The call through the base is
      // virtual, so it still runs the file dialog's own version.
      static_cast<QDialog&>(dialog).accept();
    });
    ChooseAndOk(d, kFixNewFile);
  }));
  EXPECT_EQ(Records(), records + 1);
  const std::int32_t added = m_library.Get()->FindMedia(made);
  // FindMedia gives -1 for a path it does not know, and the id is needed for the checks below, so
  // the test stops here if the file was not added.
  ASSERT_GE(added, 0);
  EXPECT_NE(added, m_id);
  EXPECT_TRUE(IsNegative(made));
  EXPECT_EQ(Bytes(made).substr(1, 3), "PNG");
  EXPECT_EQ(Bytes(m_path), m_before);
  EXPECT_EQ(m_library.Get()->FindMedia(m_path), m_id);
  EXPECT_TRUE(m_host.Logged("unselect"));
  // The host is told to put the new media next to the one it was made from, and the page then goes
  // on with the new one.
  EXPECT_TRUE(m_host.Logged("move " + std::to_string(m_id) + " " + std::to_string(added)));
  EXPECT_EQ(m_page->GetMediaId(), added);
  EXPECT_EQ(m_page->GetCanvas()->GetPath(), made);
}

TEST_F(PictureSavingTest, AReadOnlyTargetKeepsTheOriginalTheEditsAndTheDialog) {
  OpenAndEdit();
  ::chmod(m_path.c_str(), 0444);
  // The target was made read-only after the page had loaded it, so opening and editing work and
  // the failure comes at the write.
  EXPECT_FALSE(Save([](CFixSettingDialog& d) { ChooseAndOk(d, kFixOverwrite); }));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "File Saving Error");
  EXPECT_EQ(Bytes(m_path), m_before);
  // The edits are still there: the canvas shows the negative.
  EXPECT_EQ(editor_test::PixelAt(*m_page->GetCanvas()->GetWorkingImage(), 5, 5) >> 16, 55u);
  ::chmod(m_path.c_str(), 0644);
}

TEST_F(PictureSavingTest, AFailedLibraryAddLeavesTheFileAndKeepsTheEditedPicturesPath) {
  OpenAndEdit();
  // A maker that returns no item makes the library refuse the new file after it has been written,
  // which separates a failed add from a failed write.
  m_library.Get()->SetItemMaker([](const std::string&) { return std::unique_ptr<CMediaItem>(); });
  const std::string made = m_library.MediaPath("refused.png");
  EXPECT_FALSE(Save([&](CFixSettingDialog& d) {
    ModalDriver<QFileDialog> files([&](QFileDialog& dialog) {
      dialog.selectFile(QString::fromStdString(made));
      static_cast<QDialog&>(dialog).accept();
    });
    ChooseAndOk(d, kFixNewFile);
  }));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "File Saving Error");
  // The written file stays on the disk without an entry, and the canvas must go on naming a.png.
  // If it had taken the refused path, the overwrite below would go to refused.png.
  EXPECT_TRUE(fs::exists(made));
  EXPECT_EQ(m_library.Get()->FindMedia(made), -1);
  EXPECT_EQ(m_page->GetCanvas()->GetPath(), m_path);
  // A later overwrite writes the edited picture's own file.
  m_library.Get()->SetItemMaker({});
  m_boxes.clear();
  EXPECT_TRUE(Save([](CFixSettingDialog& d) { ChooseAndOk(d, kFixOverwrite); }));
  EXPECT_TRUE(IsNegative(m_path));
}

TEST_F(PictureSavingTest, AnEmptyNameIsRefusedAndACancelledChoiceKeepsTheDialog) {
  OpenAndEdit();
  const int records = Records();
  EXPECT_FALSE(Save([&](CFixSettingDialog& d) {
    // The asker reports a choice but hands over an empty path, which has to be refused with a
    // message and without closing the dialog.
    d.SetPathAsker([](std::string* path) {
      path->clear();
      return true;
    });
    ChooseAndOk(d, kFixNewFile);
  }));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "Please enter a file name");
  EXPECT_FALSE(Save([&](CFixSettingDialog& d) {
    // False means that the user cancelled the question for a path. That is no error, so the number
    // of boxes stays at the 1 from the first try, and the dialog is still open for another choice.
    d.SetPathAsker([](std::string*) { return false; });
    ChooseAndOk(d, kFixNewFile);
  }));
  EXPECT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(Bytes(m_path), m_before);
}

}  // namespace

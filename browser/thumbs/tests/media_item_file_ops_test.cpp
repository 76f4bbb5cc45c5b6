// File operations on the selected media over temporary folders: the names
// (cleaned Film Roll folders, unique copies, batch-rename names), removable
// drives for Copy To from a fake mount table, copying, rotation by kind and
// format, reverting edited copies, batch renaming, the wallpaper, and the
// shell calls, with recording fakes of the launcher and wallpaper setter.

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>

#include <QCoreApplication>
#include <QKeyEvent>

#include "browser/thumbs/media_item_menus.h"
#include "browser/thumbs/tests/thumbs_test_support.h"
#include "library/tests/quadrant_probe.h"
#include "imaging/core/file_faults.h"
#include "platform/win/drive_model.h"
#include "library/storage/tag_table.h"
#include "platform/win/temp_file.h"
#include "skin/controls/graph_popup_menu.h"
#include "testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using thumbs_test::MessageRecorder;
using thumbs_test::ThumbsFixture;
using corvala::testing::SeenQuadrants;
using corvala::testing::WholeImage;

// Checks the list's file operations against real files: fixture tests add media, open a list over
// them, select rows by position, run an operation and then look at the disk, the library and the
// recorded calls. CopyToDrive takes a position in the drive list built last, so tests call
// BuildDriveList before it. A MessageRecorder gathers message texts while it is in scope, so its
// place in a test decides which steps it covers. Files are compared through ReadBytes, which
// returns the whole content or the first count bytes, and an empty string for a file it cannot
// open.
std::string ReadBytes(const std::string& path, std::size_t count = 0) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return count != 0 ? bytes.substr(0, count) : bytes;
}

TEST(FileNamesTest, FilmRollFolderNamesStayInsideTheDrive) {
  // Each dot and slash in "../../etc" becomes one underscore, so the result is still nine
  // characters long and has no path left in it. Accented letters and spaces pass unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"Summer", "Summer"},
      {"../../etc", "______etc"},
      {"a/b\\c", "a_b_c"},
      {"..", "__"},
      {".", "_"},
      {"tab\there\x7f", "tab_here_"},
      {"Été 2024", "Été 2024"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(CleanFolderName(name), expected) << name;
  // A long name is cut before the byte limit, never inside a character.
  std::string longName;
  // 1 byte for the x and 127 two-byte letters make exactly 255 bytes, so the cut fills the limit
  // without splitting a letter; without the x whole letters would end at 254.
  for (int i = 0; i < 200; ++i) longName += "é";  // 2 bytes each
  longName = "x" + longName;
  const std::string cut = CleanFolderName(longName);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_NE(static_cast<unsigned char>(cut.back()), 0xC3);  // no lead byte left alone
  EXPECT_EQ(CleanFolderName(longName + "é").size() % 2, 1u);
}

TEST(FileNamesTest, VolumeLabelsDecodeUdevEscapesAndKeepBrokenOnes) {
  // Two hex digits after a backslash and x give one byte, 20 being the space. Anything short of
  // that, such as ZZ or a lone 4, is kept as written.
  const std::pair<std::string, std::string> cases[] = {
      {"USB", "USB"},
      {"MY\\x20STICK", "MY STICK"},
      {"\\x41\\x42", "AB"},
      {"bad\\xZZ", "bad\\xZZ"},
      {"cut\\x4", "cut\\x4"},
      {"end\\", "end\\"},
      {"\\x", "\\x"},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(DecodeVolumeLabel(name), label) << name;
}

TEST(FileNamesTest, UniqueCopyAndRenamedNames) {
  const fs::path dir = corvala::testing::MakeTempDir("names");
  std::ofstream(dir / "a.jpg") << "x";
  std::ofstream(dir / "a(1).jpg") << "x";
  // Both a.jpg and a(1).jpg exist, so the counter goes on to 2. A free name, as with b.jpg below,
  // comes back unchanged.
  EXPECT_EQ(MakeUniqueCopyName((dir / "a.jpg").string()), (dir / "a(2).jpg").string());
  EXPECT_EQ(MakeUniqueCopyName((dir / "b.jpg").string()), (dir / "b.jpg").string());
  std::ofstream(dir / "noext") << "x";
  EXPECT_EQ(MakeUniqueCopyName((dir / "noext").string()), (dir / "noext(1)").string());
  // The digit count is a minimum: 7 with two digits gives 07, while 12 with one digit stays 12. A
  // pattern without the marker drops the number, so it gives the same name for any number.
  const struct {
    std::string pattern;
    int number, digits;
    std::string expected;
  } cases[] = {
      {"Trip#", 1, 3, "/p/Trip001.jpg"},
      {"Trip#", 12, 1, "/p/Trip12.jpg"},
      {"#-Rome", 7, 2, "/p/07-Rome.jpg"},
      {"Trip", 3, 3, "/p/Trip.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeRenamedPath("/p/old.jpg", c.pattern, '#', c.number, c.digits), c.expected);
}

class FileOpsTest : public ThumbsFixture {
 protected:
  // A fake machine: the root, a USB stick labelled "USB", an unlabelled
  // card, a fixed disk and an optical disc, their mount points below the
  // test folder.
  CDriveModel MakeDrives() {
    const fs::path dir = m_folder.Folder() / "machine";
    m_usb = dir / "usb";
    m_card = dir / "card";
    for (const fs::path& p : {m_usb, m_card, dir / "disk", dir / "cdrom"}) fs::create_directories(p);
    std::ofstream mounts(dir / "mounts");
    // Lines in the form of the Linux mount table: device, mount point, file system, options and
    // two numbers.
    mounts << "/dev/sda1 / ext4 rw 0 0\n"
           << "/dev/sdb1 " << m_usb.string() << " vfat rw 0 0\n"
           << "/dev/sdc1 " << (dir / "disk").string() << " ext4 rw 0 0\n"
           << "/dev/mmcblk0p1 " << m_card.string() << " exfat rw 0 0\n"
           << "/dev/sr0 " << (dir / "cdrom").string() << " iso9660 ro 0 0\n";
    mounts.close();
    // The flag 1 marks a device as removable. sdc1 gets 0 below, and sda1 and sr0 get no entry, so
    // just the stick and the card are expected in the list.
    for (const char* device : {"sdb1", "mmcblk0p1"}) {
      fs::create_directories(dir / "block" / device);
      std::ofstream(dir / "block" / device / "removable") << "1\n";
    }
    fs::create_directories(dir / "block" / "sdc1");
    std::ofstream(dir / "block" / "sdc1" / "removable") << "0\n";
    m_labels = dir / "labels";
    fs::create_directories(m_labels);
    // The link's name is the label and its target the device. The target need not exist, as a
    // symbolic link can point at nothing.
    fs::create_symlink("/dev/sdb1", m_labels / "USB");
    return CDriveModel((dir / "mounts").string(), (dir / "block").string());
  }
  // Reuses the value of that name if the field has it, and adds it otherwise, so two media can
  // share one Film Roll.
  void SetFilmRoll(std::int32_t id, const std::string& name) {
    const int field = m_library->GetTagTable()->GetFieldIndexBySlot(kSlotFilmRoll);
    int value = m_library->GetTagTable()->FindTagValue(field, name, -1);
    if (value < 0) value = m_library->AddTagValue(field, -1, -1, name);
    m_library->SetFieldValue(id, field, value, nullptr);
  }
  std::string PathOf(std::int32_t id) { return *m_library->GetMediaPath(id); }

  fs::path m_usb, m_card, m_labels;
};

TEST_F(FileOpsTest, CopyToOffersRemovableDrivesAndCopiesIntoTheFilmRoll) {
  const std::int32_t a = AddMedia("a.jpg");
  const std::int32_t b = AddMedia("b.jpg");
  const std::int32_t c = AddMedia("c.jpg");
  SetFilmRoll(b, "Summer");
  SetFilmRoll(c, "Winter");
  Open({a, b, c});
  const CDriveModel drives = MakeDrives();
  const std::vector<std::string> texts = m_list->BuildDriveList(drives, m_labels.string());
  // Entries follow the order of the mount lines. The card has no label, so its text is the path in
  // brackets alone.
  EXPECT_EQ(texts, (std::vector<std::string>{"USB (" + m_usb.string() + ")", "(" + m_card.string() + ")"}));
  // The submenu: commands from 2124; a machine without removable drives
  // gives none, and the Copy To item is disabled.
  m_list->SetDriveSource(std::make_shared<CDriveModel>(drives), m_labels.string());
  CGraphPopupMenu menu;
  ASSERT_TRUE(m_list->FillDriveMenu(menu));
  ASSERT_EQ(menu.GetItemCountOf(), 2);
  EXPECT_EQ(menu.GetMenuItem(0)->id, 2124u);
  EXPECT_EQ(menu.GetMenuItem(0)->text, texts[0]);
  EXPECT_EQ(menu.GetMenuItem(1)->id, 2125u);
  {
    // The inner block closes the stream, so the table is on disk before a model is made from it.
    std::ofstream fixedOnly(m_folder.Folder() / "fixed-mounts");
    fixedOnly << "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 /media-less iso9660 ro 0 0\n";
  }
  m_list->SetDriveSource(std::make_shared<CDriveModel>((m_folder.Folder() / "fixed-mounts").string(),
                                                       (m_folder.Folder() / "machine" / "block").string()),
                         m_labels.string());
  CGraphPopupMenu none;
  EXPECT_FALSE(m_list->FillDriveMenu(none));
  EXPECT_EQ(none.GetItemCountOf(), 0);
  // FillDriveMenu has just rebuilt the list without drives, so it is built again for the
  // CopyToDrive calls below to find positions 0 and 1.
  m_list->BuildDriveList(drives, m_labels.string());
  // A file of the same name is there already.
  fs::create_directories(m_usb / "Summer");
  std::ofstream(m_usb / "Summer" / "a.jpg") << "old";
  Select({0, 1});
  // The first medium has no Film Roll, yet both files land in Summer: one folder, taken from a
  // selected medium that has one, serves the whole copy.
  EXPECT_EQ(m_list->CopyToDrive(0, nullptr), 2);
  EXPECT_EQ(ReadBytes((m_usb / "Summer" / "a.jpg").string()), "old");
  EXPECT_EQ(ReadBytes((m_usb / "Summer" / "a(1).jpg").string()), ReadBytes(PathOf(a)));
  EXPECT_EQ(ReadBytes((m_usb / "Summer" / "b.jpg").string()), ReadBytes(PathOf(b)));
  ASSERT_EQ(m_launcher.opened.size(), 1u);
  EXPECT_EQ(m_launcher.opened[0], (m_usb / "Summer").string() + "/ in ");
  // Outside the list or without a selection nothing happens.
  EXPECT_EQ(m_list->CopyToDrive(2, nullptr), 0);
  m_list->ClearMarks();
  EXPECT_EQ(m_list->CopyToDrive(1, nullptr), 0);
}

TEST_F(FileOpsTest, CopyStopsAtTheFirstFailureAndNeverLeavesTheDrive) {
  const std::int32_t a = AddMedia("a.jpg");
  const std::int32_t gone = AddMedia("gone.jpg");
  const std::int32_t c = AddMedia("c.jpg");
  // Removed after it was added, so the library still has a record whose file is missing.
  fs::remove(PathOf(gone));
  SetFilmRoll(a, "../../escape");
  Open({a, gone, c});
  const CDriveModel drives = MakeDrives();
  m_list->BuildDriveList(drives, m_labels.string());
  Select({0, 1, 2});
  {
    // The failure is told: the missing file with its reason, the one after
    // it as left out.
    MessageRecorder messages;
    // The count is of finished copies: the first file went over, the second failed and the third
    // was not tried.
    EXPECT_EQ(m_list->CopyToDrive(1, nullptr), 1);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "The following files could not be copied to " + (m_card / "______escape").string() +
                                     ":\n\n" + PathOf(gone) + ": No such file or directory\n" + PathOf(c) +
                                     ": not copied: the copy stopped at the error above\n");
  }
  EXPECT_TRUE(fs::exists(m_card / "______escape" / "a.jpg"));
  EXPECT_FALSE(fs::exists(m_card / "______escape" / "c.jpg"));
  // From the card's folder "../../escape" would lead to this path, two levels up.
  EXPECT_FALSE(fs::exists(m_card.parent_path().parent_path() / "escape"));
  // Without a Film Roll the files go to the drive's root.
  Select({2});
  EXPECT_EQ(m_list->CopyToDrive(0, nullptr), 1);
  EXPECT_TRUE(fs::exists(m_usb / "c.jpg"));
}

TEST_F(FileOpsTest, AFullOrFailingDriveIsReportedFileByFileAndLeavesNoPartialCopy) {
  const std::int32_t a = AddMedia("a.jpg");
  const std::int32_t b = AddMedia("b.jpg");
  const std::int32_t c = AddMedia("c.jpg");
  Open({a, b, c});
  const CDriveModel drives = MakeDrives();
  m_list->BuildDriveList(drives, m_labels.string());
  Select({0, 1, 2});
  const std::string head = "The following files could not be copied to " + m_usb.string() + ":\n\n";
  const std::string leftOut = ": not copied: the copy stopped at the error above\n";
  // A short write is expected to be reported as a full disk. The kClose case covers an error that
  // shows up when the file is closed, after its writes went through.
  const struct {
    FileOperation operation;
    FileFault fault;
    std::string reason;
  } cases[] = {
      {FileOperation::kWrite, FileFault::kNoSpace, "No space left on device"},
      {FileOperation::kWrite, FileFault::kShortWrite, "No space left on device"},
      {FileOperation::kWrite, FileFault::kIoError, "Input/output error"},
      {FileOperation::kClose, FileFault::kNoSpace, "No space left on device"},
  };
  for (const auto& c2 : cases) {
    // Copies from the round before have to go, or the next round would write a(1).jpg and b(1).jpg
    // and the hook would miss its path.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) fs::remove(m_usb / name);
    // The second file finds the drive full (or failing).
    const std::string second = (m_usb / "b.jpg").string();
    // Faults hit the second destination path and nothing else, so the first copy succeeds and the
    // reading of the sources is untouched.
    SetFileFaultHook([&](FileOperation operation, const std::string& path) {
      return operation == c2.operation && path == second ? c2.fault : FileFault::kNone;
    });
    MessageRecorder messages;
    const int copied = m_list->CopyToDrive(0, nullptr);
    // Taken out before the checks, which read files themselves; the hook also holds references to
    // locals of this round.
    SetFileFaultHook({});
    EXPECT_EQ(copied, 1) << c2.reason;
    EXPECT_EQ(ReadBytes((m_usb / "a.jpg").string()), ReadBytes(PathOf(a)));
    EXPECT_FALSE(fs::exists(m_usb / "b.jpg")) << "no half-written copy stays";
    EXPECT_FALSE(fs::exists(m_usb / "c.jpg"));
    const std::string expected = head + PathOf(b) + ": " + c2.reason + "\n" + PathOf(c) + leftOut;
    EXPECT_EQ(messages.texts, std::vector<std::string>{expected}) << c2.reason;
  }

  // A destination that cannot hold a folder (a file stands in the Film
  // Roll folder's place, as on a drive that takes nothing): every file is
  // listed with the reason and nothing is opened.
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) fs::remove(m_usb / name);
  SetFilmRoll(a, "Summer");
  std::ofstream(m_usb / "Summer") << "a file";
  m_launcher.opened.clear();
  {
    MessageRecorder messages;
    EXPECT_EQ(m_list->CopyToDrive(0, nullptr), 0);
    const std::string folderHead = "The following files could not be copied to " + (m_usb / "Summer").string() +
                                   ":\n\n";
    // Here the folder itself cannot be made, so the reason is repeated for the three files; the
    // left-out text belongs to a failure between files.
    EXPECT_EQ(messages.texts, std::vector<std::string>{folderHead + PathOf(a) + ": Not a directory\n" + PathOf(b) +
                                                       ": Not a directory\n" + PathOf(c) + ": Not a directory\n"});
  }
  EXPECT_TRUE(m_launcher.opened.empty());

  // A read-only folder (only where permissions apply: not for root).
  if (::geteuid() != 0) {
    fs::remove(m_usb / "Summer");
    fs::create_directories(m_usb / "Summer");
    // Readable and searchable but without write permission, so the folder is found and creating a
    // file in it fails.
    fs::permissions(m_usb / "Summer", fs::perms::owner_read | fs::perms::owner_exec);
    MessageRecorder messages;
    EXPECT_EQ(m_list->CopyToDrive(0, nullptr), 0);
    // Restored before the ASSERT, which may leave the test early and would keep the folder
    // read-only.
    fs::permissions(m_usb / "Summer", fs::perms::owner_all);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(PathOf(a) + ": Permission denied\n"), std::string::npos) << messages.texts[0];
  }
}

TEST_F(FileOpsTest, RotationTurnsPicturesInTheirOwnFormatAndReportsProtectedFiles) {
  const std::int32_t jpeg = AddMedia("a.jpg", kMediaKindPicture, {200, 20, 20}, 60, 40);
  const std::int32_t gif = AddMedia("b.gif", kMediaKindPicture, {20, 200, 20}, 60, 40);
  const std::int32_t locked = AddMedia("c.jpg", kMediaKindPicture, {20, 20, 200}, 60, 40);
  const std::int32_t png = AddMedia("d.png", kMediaKindPicture, {20, 20, 200}, 60, 40);
  ::chmod(PathOf(locked).c_str(), 0444);
  const std::string gifBytes = ReadBytes(PathOf(gif));
  const std::string lockedBytes = ReadBytes(PathOf(locked));
  Open({jpeg, gif, locked, png});
  Select({0, 1, 2, 3});
  {
    MessageRecorder messages;
    m_list->RotateSelection(nullptr, 0, m_host);
    // Two files fail, the GIF and the read-only JPEG, and one message covers both.
    EXPECT_EQ(messages.texts, std::vector<std::string>{"One or more files could not be rotated."});
  }
  // Gives 0 by 0 for a picture that cannot be loaded, so a broken result fails the comparison
  // instead of crashing.
  const auto size = [&](std::int32_t id) {
    std::unique_ptr<CBaseImage> image = LoadImageFile(PathOf(id).c_str(), -1, -1, 0, 32, false);
    return image ? std::make_pair(image->GetWidth(), image->GetHeight()) : std::make_pair(0, 0);
  };
  EXPECT_EQ(size(jpeg), std::make_pair(40, 60));
  EXPECT_EQ(size(png), std::make_pair(40, 60));
  EXPECT_EQ(ReadBytes(PathOf(png), 4), "\x89PNG");  // still a PNG, not a JPEG under its name
  EXPECT_EQ(ReadBytes(PathOf(gif)), gifBytes);
  EXPECT_EQ(ReadBytes(PathOf(locked)), lockedBytes);
  EXPECT_EQ(m_host.Count("refresh field 271 " + std::to_string(jpeg)), 1);
  // Nothing selected: nothing at all.
  m_list->ClearMarks();
  // The log is emptied first, so a single entry from the call below would show.
  m_host.log.clear();
  m_list->RotateSelection(nullptr, 1, m_host);
  EXPECT_TRUE(m_host.log.empty());
}

TEST_F(FileOpsTest, RotationKeepsEveryFormatOfItsFile) {
  const std::pair<const char*, std::string> formats[] = {
      {"f.bmp", "BM"}, {"f.png", "\x89PNG"}, {"f.tga", ""}, {"f.pcx", "\x0A"}, {"f.jpg", "\xFF\xD8"}};
  for (const auto& [name, signature] : formats) {
    const std::int32_t id = AddMedia(name, kMediaKindPicture, {200, 100, 50}, 30, 20);
    Open({id});
    Select({0});
    MessageRecorder messages;
    m_list->RotateSelection(nullptr, 1, m_host);
    EXPECT_TRUE(messages.texts.empty()) << name;
    std::unique_ptr<CBaseImage> image = LoadImageFile(PathOf(id).c_str(), -1, -1, 0, 32, false);
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->GetWidth(), 20) << name;
    EXPECT_EQ(image->GetHeight(), 30) << name;
    if (!signature.empty()) {
      EXPECT_EQ(ReadBytes(PathOf(id), signature.size()), signature) << name;
    }
    // A JPEG in the file's place would start FF D8.
    if (std::string(name) != "f.jpg") {
      EXPECT_NE(ReadBytes(PathOf(id), 2), "\xFF\xD8") << name;
    }
    // The view goes before its parent, and the next format's Open starts without the old pair.
    m_view.reset();
    m_parent.reset();
  }
}

TEST_F(FileOpsTest, RotationTurnsBothThumbnailsTheRecordAndTheShownCell) {
  corvala::testing::CExifJpegSpec spec;
  spec.width = 120;
  spec.height = 80;
  spec.quadrants = true;
  const std::string path = m_folder.Jpeg("turn.jpg", spec);
  const std::int32_t id = m_library->AddMedia(corvala::testing::AddArgs(path));
  ASSERT_GE(id, 0);
  m_library->RebuildThumbnails(id);  // the record has a large thumbnail too
  ASSERT_NE(m_library->GetLargeThumbnail(id), nullptr);
  Open({id});
  Select({0});
  CMediaThumbnailCell* cell = m_view->GetVisibleCells().at(0);
  const RECT before = cell->GetThumbnailRect(false);
  ASSERT_GT(before.right - before.left, before.bottom - before.top);
  {
    MessageRecorder messages;
    // Sent as a command to the view, so the way from the command to the rotation is covered along
    // with the rotation.
    m_view->SendMessage(WM_COMMAND, kItemRotateRight, 0);
    EXPECT_TRUE(messages.texts.empty());
  }
  // A quarter turn to the right: the old bottom-left quadrant is the new
  // top-left, the old top-left the new top-right, and so on.
  const std::array<int, 4> turned{2, 0, 3, 1};
  const CMediaFileInfo* info = m_library->GetFileInfo(id);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_width, 80);
  EXPECT_EQ(info->m_height, 120);
  std::unique_ptr<CBaseImage> small = m_library->GetThumbnailImage(id);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetWidth(), 64);
  EXPECT_EQ(small->GetHeight(), 96);
  // Entry n of turned is the old quadrant now seen at place n, counted top-left, top-right,
  // bottom-left, bottom-right: place 0 shows old quadrant 2, the bottom-left.
  EXPECT_EQ(SeenQuadrants(*small, WholeImage(*small)), turned);
  std::unique_ptr<CBaseImage> large = m_library->GetLargeThumbnail(id);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->GetWidth() * 3, large->GetHeight() * 2);
  EXPECT_EQ(SeenQuadrants(*large, WholeImage(*large)), turned);

  // The cell shows the turned picture at once, without a new layout.
  cell = m_view->GetVisibleCells().at(0);
  const RECT shown = cell->GetThumbnailRect(false);
  // The picture is now 80 x 120; fitted into a height of 60 it is halved to 40 x 60.
  EXPECT_EQ(shown.right - shown.left, 40);
  EXPECT_EQ(shown.bottom - shown.top, 60);
  EXPECT_EQ(SeenQuadrants(*m_view->GetBackSurface(), shown), turned);
  // So does the next layout, and the cell still takes clicks.
  m_view->Reset();
  m_view->Redraw();
  // Fetched again because the layout may have replaced the cells, and the old pointer must not be
  // relied on.
  cell = m_view->GetVisibleCells().at(0);
  const RECT laidOut = cell->GetThumbnailRect(false);
  EXPECT_EQ(laidOut.right - laidOut.left, 40);
  EXPECT_EQ(laidOut.bottom - laidOut.top, 60);
  EXPECT_EQ(SeenQuadrants(*m_view->GetBackSurface(), laidOut), turned);
  m_list->ClearMarks();
  Click(0);
  EXPECT_EQ(Selected(), std::vector<int>{0});

  // Ctrl+L turns it back.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier);
  // sendEvent delivers the key before it returns, so the record can be read at once without
  // running an event loop.
  QCoreApplication::sendEvent(m_view->GetWidget(), &press);
  EXPECT_EQ(m_library->GetFileInfo(id)->m_width, 120);
  const RECT back = m_view->GetVisibleCells().at(0)->GetThumbnailRect(false);
  // Back at 120 x 80 the width of 80 is the limit again, and the height comes to 53.
  EXPECT_EQ(back.right - back.left, 80);
  EXPECT_EQ(SeenQuadrants(*m_view->GetBackSurface(), back), (std::array<int, 4>{0, 1, 2, 3}));
}

TEST_F(FileOpsTest, ExifTurnedPhotosShowUprightInTheirCells) {
  // Stored 120 x 80; each orientation and the stored quadrants it shows
  // top-left, top-right, bottom-left and bottom-right.
  const std::pair<int, std::array<int, 4>> cases[] = {
      {1, {0, 1, 2, 3}}, {3, {3, 2, 1, 0}}, {6, {2, 0, 3, 1}}, {8, {1, 3, 0, 2}}, {2, {1, 0, 3, 2}}, {7, {3, 1, 2, 0}}};
  std::vector<std::int32_t> ids;
  for (const auto& [orientation, shown] : cases) {
    corvala::testing::CExifJpegSpec spec;
    spec.width = 120;
    spec.height = 80;
    spec.quadrants = true;
    // The stored pixels are the same in the six files; the orientation tag is what differs.
    spec.orientation = orientation;
    const std::string path = m_folder.Jpeg("o" + std::to_string(orientation) + ".jpg", spec);
    ids.push_back(m_library->AddMedia(corvala::testing::AddArgs(path)));
    ASSERT_GE(ids.back(), 0);
  }
  Open(ids, {}, 430, 300);
  const std::vector<CMediaThumbnailCell*> cells = m_view->GetVisibleCells();
  // The 430 x 300 view has to show all six cells at once, as cells are matched to cases by
  // position.
  ASSERT_EQ(cells.size(), std::size(cases));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto& [orientation, shown] = cases[i];
    SCOPED_TRACE(orientation);
    // Orientations from 5 up swap the sides, so 6, 7 and 8 stand while 1, 2 and 3 lie.
    const RECT r = cells[i]->GetThumbnailRect(false);
    // Fitted into the 80 x 60 box: 80 x 53 lying, 40 x 60 standing.
    EXPECT_EQ(r.bottom - r.top > r.right - r.left, orientation >= 5);
    EXPECT_EQ(SeenQuadrants(*m_view->GetBackSurface(), r), shown);
  }
}

TEST_F(FileOpsTest, RevertPointsFixedCopiesBackAtFreeOriginals) {
  const std::int32_t fixed = AddMedia("photo_fixed.jpg");
  const std::int32_t twice = AddMedia("other_fixed_fixed.jpg");
  const std::int32_t known = AddMedia("known_fixed.jpg");
  AddMedia("known.jpg");  // the original is in the library itself
  std::ofstream(m_folder.Media("photo.jpg")) << "original";
  std::ofstream(m_folder.Media("other_fixed.jpg")) << "original";
  std::ofstream(m_folder.Media("other.jpg")) << "original";
  Open({fixed, twice, known});
  Select({0, 1, 2});
  bool changed = false;
  m_list->RevertFixed(nullptr, &changed, m_host);
  EXPECT_TRUE(changed);
  // photo.jpg is on disk and no record uses it, so this record is pointed at it.
  EXPECT_EQ(PathOf(fixed), m_folder.Media("photo.jpg"));
  EXPECT_TRUE(fs::exists(m_folder.Media("photo_fixed.jpg")));  // no file moved
  // A name with the suffix twice is left alone, although both other_fixed.jpg and other.jpg are on
  // disk.
  EXPECT_EQ(PathOf(twice), m_folder.Media("other_fixed_fixed.jpg"));
  // Its original has a record of its own, and pointing this one there would give two records for
  // one file.
  EXPECT_EQ(PathOf(known), m_folder.Media("known_fixed.jpg"));
  // Without an original on disk nothing changes.
  const std::int32_t lone = AddMedia("lone_fixed.jpg");
  m_list->SetIds({lone}, nullptr);
  Select({0});
  // changed is still true from the first call, so the false below shows that the call also writes
  // it when nothing was reverted.
  m_list->RevertFixed(nullptr, &changed, m_host);
  EXPECT_FALSE(changed);
}

TEST_F(FileOpsTest, BatchRenameNumbersKeepsExtensionsAndNeverOverwrites) {
  const std::int32_t a = AddMedia("a.jpg");
  const std::int32_t b = AddMedia("b.png");
  const std::int32_t c = AddMedia("c.jpg");
  Open({a, b, c});
  Select({0, 1, 2});
  MessageRecorder messages;
  // No marker with more than one file: nothing, no message.
  EXPECT_FALSE(m_list->RenameSelection(nullptr, "Trip", '#', 1, 3, false));
  // Without the marker the number has no place in the name, so three files could not be told
  // apart.
  EXPECT_TRUE(messages.texts.empty());
  // A name taken on disk by a file outside the library: refused before any rename.
  std::ofstream(m_folder.Media("Trip003.jpg")) << "precious";
  // Numbers 1 to 3 give Trip001.jpg, Trip002.png and Trip003.jpg, and the last one clashes. That
  // a.jpg keeps its name shows the names are checked before the first file is renamed.
  EXPECT_FALSE(m_list->RenameSelection(nullptr, "Trip#", '#', 1, 3, false));
  EXPECT_EQ(messages.texts, std::vector<std::string>{"File name already exists. Please select another file name."});
  EXPECT_EQ(PathOf(a), m_folder.Media("a.jpg"));
  EXPECT_EQ(ReadBytes(m_folder.Media("Trip003.jpg")), "precious");
  fs::remove(m_folder.Media("Trip003.jpg"));
  EXPECT_TRUE(m_list->RenameSelection(nullptr, "Trip#", '#', 1, 3, true));
  EXPECT_EQ(PathOf(a), m_folder.Media("Trip001.jpg"));
  EXPECT_EQ(PathOf(b), m_folder.Media("Trip002.png"));
  EXPECT_EQ(PathOf(c), m_folder.Media("Trip003.jpg"));
  EXPECT_TRUE(fs::exists(m_folder.Media("Trip002.png")));
  EXPECT_FALSE(fs::exists(m_folder.Media("b.png")));
  // After the call with its last argument true the caption is the new name without its extension.
  EXPECT_EQ(m_library->GetFieldText(b, kFieldCaption, 0).value_or(""), "Trip002");
  // A name the library knows already is a clash too.
  Select({0});
  // Number 3 leads to Trip003.jpg, which now belongs to the third medium.
  EXPECT_FALSE(m_list->RenameSelection(nullptr, "Trip#", '#', 3, 3, false));
  EXPECT_EQ(messages.texts.size(), 2u);
}

TEST_F(FileOpsTest, WallpaperWritesTheSameBitmapEachTime) {
  const fs::path temp = corvala::testing::MakeTempDir("wallpaper");
  // Set before the wallpaper is made, so that the bitmap lands in the test's own folder.
  corvala::testing::CScopedEnv tmpdir("TMPDIR", temp.string());
  const std::int32_t picture = AddMedia("beach.jpg");
  const std::int32_t gone = AddMedia("gone.jpg");
  fs::remove(PathOf(gone));
  Open({picture, gone});
  m_list->SetWallpaperSize(64, 48);
  Select({1});
  m_list->SetAsWallpaper(m_host);
  EXPECT_TRUE(m_wallpaper.calls.empty());
  Select({0});
  m_list->SetAsWallpaper(m_host);
  m_list->SetAsWallpaper(m_host);
  const std::string bitmap = GetTempPath() + "beach.BMP";  // the user's own folder below TMPDIR
  // Two calls give the same path, so the second bitmap takes the place of the first rather than
  // adding a copy.
  EXPECT_EQ(m_wallpaper.calls, (std::vector<std::string>{bitmap + " 1", bitmap + " 1"}));
  const std::string header = ReadBytes(bitmap, 30);
  ASSERT_EQ(header.size(), 30u);
  EXPECT_EQ(header.substr(0, 2), "BM");
  // Byte 28 is the low byte of the bits per pixel in a BMP file: 14 bytes of file header, then
  // offset 14 in the info header.
  EXPECT_EQ(static_cast<int>(header[28]), 24);
}

}  // namespace

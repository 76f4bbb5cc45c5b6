// The library object: ids, opening, flushing, backup and recovery, fields,
// links, marks, filters and the table lock.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "imaging/core/my_error.h"
#include "library/default_field_table.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tests/add_test_support.h"
#include "library/tree/media_tree.h"
#include "platform/win/sync.h"
#include "platform/win/temp_file.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Truncates whatever was there, so a damaged or stale file can be planted over a good one. The
// stream closes on return, which puts the bytes on disk before a library opens the file.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Holds the folder and the name a library is built from, not the library itself. A test can
// therefore destroy one library and call Make() again to open the same files with the same backup,
// as after a restart.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::MakeTempDir("library");
    // Every test backs up under a name of its own.
    m_name = "Library " + std::to_string(++s_counter);
  }

  // Builds the library without opening it, so a test can look at the state before Open or catch
  // what Open throws. The unit names set here are the ones the scene length texts expect.
  std::unique_ptr<CMediaLibrary> Make() {
    auto library = corvala::testing::NewTestLibrary(m_folder.string(), m_name);
    library->SetTimeUnitNames("Duration", "Min", "Sec");
    return library;
  }

  // A library opened with `count` pictures a.jpg, b.jpg, ...
  std::unique_ptr<CMediaLibrary> MakeOpen(int count) {
    // Record i gets the name 'a' + i, so b.jpg is record 1. The records go straight into the media
    // table, which is why the tree is rebuilt once after the loop.
    auto library = Make();
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_EQ(library->Open(), 1);
    for (int i = 0; i < count; ++i) Add(*library, std::string(1, static_cast<char>('a' + i)) + ".jpg", 0);
    library->GetMediaTree()->Rebuild();
    return library;
  }

  // Returns the new record's index. The path lies under a "media" folder in the library folder,
  // but no picture is written there; the tests need the record alone.
  int Add(CMediaLibrary& library, const std::string& name, int kind, int size = 100) {
    CMediaFileInfo info((m_folder / "media" / name).string());
    info.m_size = size;
    const int index = library.GetMediaTable()->AddRecord(kind, info, nullptr);
    // The record was added behind the library's back, so the change has to be reported by hand. A
    // flush of an unchanged library writes nothing, and the new record would not reach Media.hmd.
    library.SetModified();
    return index;
  }

  fs::path File(const char* name) const { return m_folder / name; }

  fs::path m_folder;
  std::string m_name;
  // Shared by all tests of the process, since gtest builds a new fixture object for each test and
  // an ordinary member would start at 0 again.
  static inline int s_counter = 0;
};

// A scene id packs two numbers into a negative 32-bit value: the video's record index in the low
// 19 bits, the scene number from bit 19 up, and bit 31 set. For video 12 and scene 5 that is
// 0x80000000 + (5 << 19 = 0x280000) + 0xC = 0x8028000C.
TEST(MediaIds, SceneIdsCarryTheVideoAndTheSceneNumber) {
  const std::int32_t id = MakeSceneId(5, 3);
  EXPECT_LT(id, 0);
  EXPECT_EQ(static_cast<std::uint32_t>(id), (5u | (0xFFFFF003u << 19)));
  EXPECT_EQ(SceneVideoIndex(id), 5);
  EXPECT_EQ(SceneNumber(id), 3);
  EXPECT_EQ(static_cast<std::uint32_t>(MakeSceneId(12, 5)), 0x8028000Cu);
  EXPECT_EQ(RecordIndexOf(MakeSceneId(12, 5)), 12);
  EXPECT_TRUE(IsSceneId(MakeSceneId(0, 0)));
  // -1 is negative too but stands for no media, so a plain test for a negative id is not enough to
  // recognise a scene. RecordIndexOf hands -1 back unchanged instead of cutting an index out of
  // its bits.
  EXPECT_FALSE(IsSceneId(-1));
  EXPECT_FALSE(IsSceneId(0));
  EXPECT_EQ(RecordIndexOf(-1), -1);
}

// Six records give indexes 0 to 5, so the scene's video, record 5, is the last one that exists.
TEST_F(LibraryTest, ScenesAndNoneAnswerThroughTheirVideo) {
  auto library = MakeOpen(6);
  const std::int32_t scene = MakeSceneId(5, 3);
  EXPECT_EQ(library->GetMediaKind(scene), kMediaKindScene);
  // GetMediaKind does not tell -1 from a scene, although IsSceneId(-1) is false. Code that must
  // exclude "no media" has to check for -1 itself or rely on the null path and file info.
  EXPECT_EQ(library->GetMediaKind(-1), kMediaKindScene);
  EXPECT_EQ(library->GetMediaKind(2), 0);
  EXPECT_EQ(library->GetMediaKind(99), kMediaKindNone);
  ASSERT_NE(library->GetMediaPath(scene), nullptr);
  EXPECT_EQ(*library->GetMediaPath(scene), *library->GetMediaPath(5));
  EXPECT_EQ(library->GetMediaPath(-1), nullptr);
  EXPECT_EQ(library->GetFileInfo(-1), nullptr);
  // Compares pointers, not contents: a scene has no file info of its own and shares its video's
  // object.
  EXPECT_EQ(library->GetFileInfo(scene), library->GetFileInfo(5));
}

// Open is not called here: the folders, the trailing slash and the starting values must be there
// as soon as the library is built. The slash lets file names be appended to the folder as plain
// text.
TEST_F(LibraryTest, ConstructionAddsTheSeparatorAndMakesTheCacheFolders) {
  auto library = Make();
  EXPECT_EQ(library->GetLibraryFolder(), m_folder.string() + "/");
  EXPECT_TRUE(fs::is_directory(File("Thumbnail")));
  EXPECT_TRUE(fs::is_directory(File("Thumbnail2")));
  EXPECT_TRUE(fs::is_directory(File("VideoScene")));
  EXPECT_EQ(library->GetOptions(), 12);
  EXPECT_EQ(library->GetImportHistoryValue(), -1);
}

// The inner block destroys the first library before the second one opens, so the three records can
// only come from the files the flush wrote.
TEST_F(LibraryTest, ANewLibraryGetsTheDefaultFieldsAndComesBackAfterAFlush) {
  {
    auto library = MakeOpen(3);
    // DefaultFieldIndex must agree with the slot entry of a newly made tag table, because the
    // other tests use it to address fields without asking the table.
    EXPECT_EQ(DefaultFieldIndex(kSlotFolder), library->GetTagTable()->GetSlotEntry(kSlotFolder));
    EXPECT_TRUE(library->IsModified());
    EXPECT_TRUE(library->Flush());
    EXPECT_FALSE(library->IsModified());
    EXPECT_TRUE(fs::exists(File("Media.hmd")));
    EXPECT_TRUE(fs::exists(File("Tag.tab")));
    EXPECT_TRUE(fs::exists(File("Active.abm")));
  }
  auto library = Make();
  ASSERT_EQ(library->Open(), 1);
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 3);
  EXPECT_EQ(library->FindMedia((m_folder / "media" / "b.jpg").string()), 1);
  EXPECT_FALSE(library->IsModified());
  // The backup of the opened files lies in the temporary folder.
  EXPECT_TRUE(fs::exists(library->GetBackupFolder() + "Media.hmd"));
}

// Built directly instead of through NewTestLibrary. In a folder without Tag.tab, Open then returns
// 0, where a library from NewTestLibrary returns 1 in an equally empty folder.
TEST_F(LibraryTest, WithoutTagTableOrDefaultHookOpenGivesZero) {
  CMediaLibrary library(m_folder.string());
  library.SetLibraryName(m_name.c_str());
  EXPECT_EQ(library.Open(), 0);
}

TEST_F(LibraryTest, AFlushWithoutChangesWritesNothing) {
  auto library = MakeOpen(2);
  ASSERT_TRUE(library->Flush());
  // The first flush has left the library unchanged. With its files deleted, a second flush that
  // wrote anything would bring them back and be noticed.
  fs::remove(File("Media.hmd"));
  fs::remove(File("Tag.tab"));
  EXPECT_TRUE(library->Flush());
  EXPECT_FALSE(fs::exists(File("Media.hmd")));
  EXPECT_FALSE(fs::exists(File("Tag.tab")));
}

TEST_F(LibraryTest, AFailedSaveKeepsTheLibraryChangedUntilASaveSucceeds) {
  auto library = MakeOpen(2);
  // A folder in the way of Active.abm: its save cannot replace it.
  fs::create_directories(File("Active.abm") / "in the way");
  // Flush reports the failure through its result and does not throw.
  EXPECT_FALSE(library->Flush());
  // The save is committed: its manifest stays until every file is in place,
  // and the next flush (or open) puts the last one there.
  EXPECT_TRUE(fs::exists(File("Library.commit")));
  EXPECT_TRUE(fs::exists(File("Media.hmd")));
  fs::remove_all(File("Active.abm"));
  // No record was changed since the failed flush, so this one succeeds only by finishing the work
  // left over, and only then does the library count as unchanged.
  EXPECT_TRUE(library->Flush());
  EXPECT_FALSE(library->IsModified());
  EXPECT_TRUE(fs::is_regular_file(File("Active.abm")));
}

TEST_F(LibraryTest, ADamagedMediaTableIsRestoredFromTheBackup) {
  {
    auto library = MakeOpen(3);
    ASSERT_TRUE(library->Flush());
  }
  {
    // Opening backs the good files up.
    auto library = Make();
    // The backup is made by Open from files already on disk, not by Flush. Without this second
    // opening there would be nothing to restore from.
    ASSERT_EQ(library->Open(), 1);
  }
  WriteBytes(File("Media.hmd"), "not a media table");
  auto library = Make();
  // Open throws even when the recovery worked, and the library can be used afterwards. The code
  // tells the outcome: 1 when the backup was restored, 2 when the table had to start empty.
  try {
    library->Open();
    FAIL() << "no error";
  } catch (const EMyUserDataError& error) {
    EXPECT_EQ(error.GetCode(), 1);
  }
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 3);
  // The restored file is in place for the next start (the program saves
  // after it told the restore).
  library.reset();
  auto again = Make();
  EXPECT_EQ(again->Open(), 1);
  EXPECT_EQ(again->GetMediaTable()->GetCount(), 3);
}

TEST_F(LibraryTest, WithoutUsableBackupTheDamagedTableStartsAnewAndIsKept) {
  {
    // This library was opened in an empty folder and only flushed afterwards, so no backup of its
    // Media.hmd exists. That is the difference from the restore test, and it leads to code 2.
    auto library = MakeOpen(3);
    ASSERT_TRUE(library->Flush());
  }
  WriteBytes(File("Media.hmd"), "not a media table");
  auto library = Make();
  try {
    library->Open();
    FAIL() << "no error";
  } catch (const EMyUserDataError& error) {
    EXPECT_EQ(error.GetCode(), 2);
  }
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 0);
  // Only the media table starts anew; the tag table still has its 22 fields.
  EXPECT_EQ(library->GetTagTable()->GetFieldCount(), 22);
  // An empty table in its place, the damaged file kept beside it.
  EXPECT_TRUE(fs::is_regular_file(File("Media.hmd")));
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(m_folder)) {
    // rfind with position 0 can match only at the start, so this is a prefix test. Whatever
    // follows the dash in the name is left open.
    if (entry.path().filename().string().rfind("Media.hmd.damaged-", 0) == 0) ++kept;
  }
  EXPECT_EQ(kept, 1);
}

TEST_F(LibraryTest, BackupCopiesTheFilesAndDropsCopiesOfMissingOnes) {
  auto library = MakeOpen(1);
  ASSERT_TRUE(library->Flush());
  const fs::path backup = corvala::testing::MakeTempDir("backup");
  // Stands for a copy from an earlier backup. Once the library's own Mediatree.tre is gone the
  // copy must go too, or the backup would mix files of two different states.
  WriteBytes(backup / "Mediatree.tre", "stale");
  fs::remove(File("Mediatree.tre"));
  library->BackupFiles(backup.string());
  EXPECT_TRUE(fs::exists(backup / "Media.hmd"));
  EXPECT_TRUE(fs::exists(backup / "Tag.tab"));
  EXPECT_FALSE(fs::exists(backup / "Mediatree.tre"));
  EXPECT_EQ(corvala::testing::ReadFileBytes(backup / "Media.hmd"),
            corvala::testing::ReadFileBytes(File("Media.hmd")));
}

TEST_F(LibraryTest, EveryLibraryKeepsItsOwnBackupAcrossAReboot) {
  // Two libraries of one name in two folders, each opened once after a
  // flush so that its backup is made.
  const fs::path other = corvala::testing::MakeTempDir("library-other");
  // The record counts differ on purpose: a restore from the other library's backup would show 5
  // where 3 is expected, or the reverse.
  const struct {
    fs::path folder;
    int records;
  } libraries[] = {{m_folder, 3}, {other, 5}};
  for (const auto& entry : libraries) {
    {
      // First opening: the folder is empty, so the records are added and flushed. The second one
      // below finds those files and backs them up.
      auto library = corvala::testing::NewTestLibrary(entry.folder.string(), m_name);
      ASSERT_EQ(library->Open(), 1);
      for (int i = 0; i < entry.records; ++i) Add(*library, "p" + std::to_string(i) + ".jpg", 0);
      ASSERT_TRUE(library->Flush());
    }
    auto library = corvala::testing::NewTestLibrary(entry.folder.string(), m_name);
    ASSERT_EQ(library->Open(), 1);
  }
  // Neither library is opened: the backup folder is settled at construction, and for two libraries
  // of one name it must depend on the library folder as well.
  const auto first = corvala::testing::NewTestLibrary(m_folder.string(), m_name);
  const auto second = corvala::testing::NewTestLibrary(other.string(), m_name);
  EXPECT_NE(first->GetBackupFolder(), second->GetBackupFolder());
  // A reboot empties the temporary folder.
  std::error_code error;
  // The overload with an error code does not throw, so an entry that cannot be deleted does not
  // end the test.
  for (const auto& item : fs::directory_iterator(GetTempPath())) fs::remove_all(item.path(), error);

  for (const auto& entry : libraries) {
    SCOPED_TRACE(entry.folder.string());
    WriteBytes(entry.folder / "Media.hmd", "not a media table");
    auto library = corvala::testing::NewTestLibrary(entry.folder.string(), m_name);
    try {
      library->Open();
      // Unlike FAIL, this does not return, so the second library is checked even when the first
      // one threw nothing.
      ADD_FAILURE() << "no error";
    } catch (const EMyUserDataError& error) {
      EXPECT_EQ(error.GetCode(), 1);
    }
    EXPECT_EQ(library->GetMediaTable()->GetCount(), entry.records);
  }
}

TEST_F(LibraryTest, TheBackupFolderIsPrivate) {
  {
    auto library = MakeOpen(1);
    ASSERT_TRUE(library->Flush());
  }
  auto library = Make();
  // GetBackupFolder ends in a separator, and parent_path only strips it: the result is the backup
  // folder itself, not the folder above it.
  const fs::path folder = fs::path(library->GetBackupFolder()).parent_path();
  // Opened to everyone before the library backs up again.
  fs::create_directories(folder);
  // Open has to tighten a folder that already exists; creating new ones with the right mode would
  // not be enough.
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  ASSERT_EQ(library->Open(), 1);
  ASSERT_TRUE(fs::is_regular_file(folder / "Tag.tab"));
  struct stat info {};
  // lstat does not follow links, so S_ISDIR holds only for a real directory. The mask 07777 also
  // covers the set-id and sticky bits, which must be clear for the mode to equal 0700.
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  ASSERT_EQ(::stat((folder / "Tag.tab").c_str(), &info), 0);
  // For the copied file only the group and other bits are checked; the owner's bits may be
  // anything.
  EXPECT_EQ(info.st_mode & 077, 0u);
  // Kept away from the temporary folder, which reboots empty.
  EXPECT_NE(folder.string().rfind(GetTempPath(), 0), 0u);
}

TEST_F(LibraryTest, LinksPlantedInTheBackupFolderAreNotFollowed) {
  struct Case {
    const char* name;
    // Plants a link to `victim` (a file) in or at the backup folder.
    std::function<void(const fs::path& folder, const fs::path& victim)> plant;
  };
  const Case cases[] = {
      {"the backup folder is a link to another folder",
       [](const fs::path& folder, const fs::path& victim) {
         fs::remove_all(folder);
         fs::create_directories(folder.parent_path());
         // The victim is itself called Media.hmd, so a backup written through this folder link
         // would land exactly on it.
         fs::create_directory_symlink(victim.parent_path(), folder);
       }},
      {"a copy's temporary name is a link to another file",
       [](const fs::path& folder, const fs::path& victim) {
         // create_symlink throws if the folder is missing, so this case and the next rely on the
         // first library's run having created the backup folder.
         fs::create_symlink(victim, folder / "Media.hmd.copying");
       }},
      {"a copy is a link to another file",
       [](const fs::path& folder, const fs::path& victim) {
         fs::remove(folder / "Media.hmd");
         fs::create_symlink(victim, folder / "Media.hmd");
       }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder and name, and with them its own backup folder, so a link
    // planted by one case cannot affect the next.
    m_folder = corvala::testing::MakeTempDir("library-planted");
    m_name = "Planted " + std::to_string(++round);
    {
      auto library = MakeOpen(2);
      ASSERT_TRUE(library->Flush());
    }
    const fs::path victims = corvala::testing::MakeTempDir("victims");
    const fs::path victim = victims / "Media.hmd";
    WriteBytes(victim, "another file");
    auto library = Make();
    // Planted after construction, when the backup folder is known, and before Open, which makes
    // the backup.
    c.plant(fs::path(library->GetBackupFolder()).parent_path(), victim);
    // The open goes on; the link's target keeps its bytes.
    EXPECT_EQ(library->Open(), 1);
    EXPECT_EQ(library->GetMediaTable()->GetCount(), 2);
    const auto bytes = corvala::testing::ReadFileBytes(victim);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "another file");
  }
}

TEST_F(LibraryTest, ARestoreReadsNoLinkedFile) {
  // Another library's Media.hmd, which a link in the backup folder names.
  const fs::path elsewhere = corvala::testing::MakeTempDir("library-elsewhere");
  {
    auto library = corvala::testing::NewTestLibrary(elsewhere.string(), "Elsewhere");
    ASSERT_EQ(library->Open(), 1);
    // Seven records against the library's own three: the final count tells whether the linked
    // table (7), a copy of its own (3) or neither (0) was loaded.
    for (int i = 0; i < 7; ++i) Add(*library, "e" + std::to_string(i) + ".jpg", 0);
    ASSERT_TRUE(library->Flush());
  }
  const auto before = corvala::testing::ReadFileBytes(elsewhere / "Media.hmd");
  {
    auto library = MakeOpen(3);
    ASSERT_TRUE(library->Flush());
  }
  {
    auto library = Make();
    // The link has to be planted after this call, because opening writes the backup. In the next
    // opening the table is damaged, so the backup is read instead.
    ASSERT_EQ(library->Open(), 1);
    const fs::path backup = fs::path(library->GetBackupFolder());
    fs::remove(backup / "Media.hmd");
    fs::create_symlink(elsewhere / "Media.hmd", backup / "Media.hmd");
  }
  WriteBytes(File("Media.hmd"), "not a media table");
  auto library = Make();
  try {
    library->Open();
    FAIL() << "no error";
  } catch (const EMyUserDataError& error) {
    // No usable copy of its own: the library starts empty.
    EXPECT_EQ(error.GetCode(), 2);
  }
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 0);
  EXPECT_EQ(corvala::testing::ReadFileBytes(elsewhere / "Media.hmd"), before);
}

TEST_F(LibraryTest, LinkStatesLiveInTheStatusField) {
  auto library = MakeOpen(2);
  // Clears the changed state left by adding the records, so that IsModified at the end can only
  // come from SetLinkState.
  library->Flush();
  EXPECT_EQ(library->GetLinkState(0), kLinkNormal);
  EXPECT_EQ(library->GetLinkState(7), kLinkNoRecord);
  EXPECT_EQ(library->GetLinkState(-1), kLinkNoRecord);
  const int status = DefaultFieldIndex(kSlotStatus);
  // Normal comes last on purpose: the check after the loop expects the field to be empty again,
  // since the normal state is stored as no value at all. Offline is stored as value 1.
  for (int state : {kLinkMissing, kLinkOffline, kLinkNormal}) {
    library->SetLinkState(1, state);
    EXPECT_EQ(library->GetLinkState(1), state);
    // A scene has no status of its own and gives its video's.
    EXPECT_EQ(library->GetLinkState(MakeSceneId(1, 0)), state);
  }
  EXPECT_EQ(library->GetMediaTable()->GetFieldValue(1, status), kNoTagValue);
  library->SetLinkState(1, kLinkOffline);
  EXPECT_EQ(library->GetMediaTable()->GetFieldValue(1, status), 1);
  EXPECT_TRUE(library->IsModified());
}

TEST_F(LibraryTest, MarksAndHiddenMedia) {
  auto library = MakeOpen(3);
  library->SetMediaMark(1, 1);
  // -1 names no record, and the call must pass without effect.
  library->SetMediaMark(-1, 1);
  EXPECT_TRUE(library->IsMediaMarked(1));
  EXPECT_FALSE(library->IsMediaMarked(0));
  // Record 2 is listed twice and must still end up hidden, so hiding sets the state and does not
  // toggle it.
  const std::int32_t list[] = {2, 0, 2};
  library->SetMediaListHidden(list, true);
  EXPECT_TRUE(library->IsMediaHidden(0));
  EXPECT_FALSE(library->IsMediaHidden(1));
  EXPECT_TRUE(library->IsMediaHidden(2));
}

TEST_F(LibraryTest, FieldTextsOfTagAndBuiltInFields) {
  auto library = MakeOpen(2);
  const int fileType = DefaultFieldIndex(kSlotFileType);
  // Type code 257: the second child of Video, AVI.
  EXPECT_EQ(library->ApplyFileTypeTag(257, 0), 7);
  std::int32_t value = -1;
  // The text comes back as an optional, and the last argument, which may be left out, receives the
  // tag value behind it.
  EXPECT_EQ(library->GetFieldText(0, fileType, 0, &value), std::optional<std::string>("AVI"));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(library->GetFieldText(1, fileType, 0), std::nullopt);
  EXPECT_EQ(library->GetFieldText(9, fileType, 0), std::nullopt);
  // The call returns 1, yet record 1 still has no File Type text, so the result must not be taken
  // as proof that a value was stored.
  EXPECT_EQ(library->ApplyFileTypeTag(0x401, 1), 1);
  EXPECT_EQ(library->GetFieldText(1, fileType, 0), std::nullopt);

  EXPECT_EQ(library->GetFieldText(1, 256, 0), std::optional<std::string>("b.jpg"));
  EXPECT_EQ(library->GetFieldText(9, 256, 0), std::nullopt);
  // Fields of this kind take their content from the text argument and ignore tag values; tag
  // fields, as with People below, take the value and a null text.
  library->SetFieldValue(1, 268, 0, "A caption");
  EXPECT_EQ(library->GetFieldText(1, 268, 0), std::optional<std::string>("A caption"));

  const int people = DefaultFieldIndex(kSlotPeople);
  const int anna = library->AddTagValue(people, -1, -1, "Anna");
  ASSERT_GE(anna, 0);
  library->SetFieldValue(1, people, anna, nullptr);
  EXPECT_EQ(library->GetFieldText(1, people, 0), std::optional<std::string>("Anna"));
  // Deleting a tag value also takes it from the records that carry it, so no record is left
  // pointing at a value that is gone.
  EXPECT_EQ(library->DeleteTagValue(people, anna), 1);
  EXPECT_EQ(library->GetFieldText(1, people, 0), std::nullopt);
}

TEST_F(LibraryTest, TextFieldsAndClearingDefaultValues) {
  auto library = MakeOpen(2);
  EXPECT_TRUE(library->IsTextField(DefaultFieldIndex(kSlotArtist)));
  EXPECT_TRUE(library->IsTextField(DefaultFieldIndex(kSlotSubject)));
  // 267 lies between these numbers and is not a text field, so a simple range check could not
  // replace IsTextField.
  for (int field : {266, 268, 269}) EXPECT_TRUE(library->IsTextField(field)) << field;
  EXPECT_FALSE(library->IsTextField(267));
  EXPECT_FALSE(library->IsTextField(DefaultFieldIndex(kSlotFolder)));

  // Rating carries flag 0x20, File Type does not.
  const int rating = DefaultFieldIndex(kSlotRating);
  const int fileType = DefaultFieldIndex(kSlotFileType);
  for (int media : {0, 1}) {
    library->SetFieldValue(media, rating, 2, nullptr);
    // Value 0 is a real tag value; an empty field holds kNoTagValue. That is how the checks below
    // tell a kept value from a cleared one.
    library->SetFieldValue(media, fileType, 0, nullptr);
  }
  const std::int32_t first[] = {0};
  // The second argument is the length of the list. Record 1 is not in it and keeps its rating.
  library->ClearDefaultFieldValues(first, 1);
  EXPECT_EQ(library->GetMediaTable()->GetFieldValue(0, rating), kNoTagValue);
  EXPECT_EQ(library->GetMediaTable()->GetFieldValue(0, fileType), 0);
  EXPECT_EQ(library->GetMediaTable()->GetFieldValue(1, rating), 2);
}

TEST_F(LibraryTest, FaceCountComparison) {
  auto library = MakeOpen(3);
  const int faces = DefaultFieldIndex(kSlotFaceCount);
  library->SetFieldValue(0, faces, 2, nullptr);
  library->SetFieldValue(1, faces, 5, nullptr);
  EXPECT_EQ(library->CompareFaceCount(0, 1), -3);
  // The result is the plain difference of the stored numbers. Record 2 has no face count, and the
  // empty value 65535 enters the sum as it is, so such media sort after those with a count. A
  // record that does not exist counts as -1.
  EXPECT_EQ(library->CompareFaceCount(2, 0), 65535 - 2);
  EXPECT_EQ(library->CompareFaceCount(9, 0), -1 - 2);
}

TEST_F(LibraryTest, SceneTimeTexts) {
  auto library = Make();
  // Started seconds are rounded up: 61,001 ms become 62 s, hence 00:01:02.
  EXPECT_EQ(CMediaLibrary::FormatSceneStart(61'001), "00:01:02");
  EXPECT_EQ(CMediaLibrary::FormatSceneStart(3'600'000), "01:00:00");
  EXPECT_EQ(library->FormatSceneLength(95'000, 1), "Duration:  95 Sec");
  // 3,930 s are 65 min 30 s: minutes are not carried into hours. The shorter 95 s above stay in
  // seconds instead of becoming 1 min 35 s. A second argument of 1 puts the first unit name in
  // front.
  EXPECT_EQ(library->FormatSceneLength(3'930'000, 1), "Duration:  65 Min 30 Sec");
  EXPECT_EQ(library->FormatSceneLength(94'001, 0), "95 Sec");
  // A null pointer leaves that name as it was, so the minute name set here is still in use at the
  // end of the test.
  library->SetTimeUnitNames(nullptr, "Minutes and more", nullptr);
  library->SetTimeUnitNames("Dauer", nullptr, "Sekunde\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_EQ(library->FormatSceneLength(1'000, 1), "Dauer:  1 Sekunde\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  // Names are cut to 15 bytes without splitting a UTF-8 character. "Sekunde" and four two-byte
  // letters make exactly 15 and stay whole; "Sekunden" makes 16, and since byte 15 would be half a
  // letter, the cut falls at 14.
  library->SetTimeUnitNames(nullptr, nullptr, "Sekunden\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_EQ(library->FormatSceneLength(1'000, 0), "1 Sekunden\xC3\xA9\xC3\xA9\xC3\xA9");
  library->SetTimeUnitNames(nullptr, nullptr, "Sec");
  EXPECT_EQ(library->FormatSceneLength(3'930'000, 0), "65 Minutes and mor 30 Sec");
}

TEST(MediaFilterList, PassesByFieldValueAndBelowIt) {
  CTagTable tags(corvala::testing::MakeTempDir("filters").string() + "/Tag.tab");
  CMediaTable table("unused", nullptr);
  tags.SetMediaTable(&table);
  ASSERT_EQ(CreateDefaultFields(tags), 1);
  // The table takes its columns from the tag fields, so this has to follow CreateDefaultFields and
  // come before values are set.
  table.RebuildColumns(tags);
  const int fileType = tags.GetFieldIndexBySlot(kSlotFileType);
  for (const char* name : {"a.jpg", "b.avi", "c.txt"}) table.AddRecord(0, CMediaFileInfo(name), nullptr);
  const std::uint16_t jpeg = 5;  // JPEG, below Image (0)
  const std::uint16_t video = 1;
  table.SetValues(0, 1, &fileType, &jpeg);
  table.SetValues(1, 1, &fileType, &video);

  CMediaFilterList filters;
  filters.Add("Show All Media", -1, -1);
  filters.Add("Show Photos", fileType, 0);
  filters.Add("Show Videos", fileType, 1);
  filters.Add("Unknown field", 200, 0);
  // `filter` is the position in the list, and a, b, c are the expected answers for the three
  // records. Filter 1 passes the JPEG because its value 5 lies below 0. No selection (-1), a
  // position past the end (9), field -1 and an unknown field all let everything pass. c.txt has no
  // file type, so it fails both real filters.
  struct Case {
    int filter;
    bool a, b, c;
  } cases[] = {{-1, true, true, true}, {0, true, true, true},  {1, true, false, false},
               {2, false, true, false}, {3, true, true, true}, {9, true, true, true}};
  for (const Case& c : cases) {
    filters.SetCurrent(c.filter);
    EXPECT_EQ(filters.Passes(&tags, &table, 0), c.a) << c.filter;
    EXPECT_EQ(filters.Passes(&tags, &table, 1), c.b) << c.filter;
    EXPECT_EQ(filters.Passes(&tags, &table, 2), c.c) << c.filter;
  }
}

TEST_F(LibraryTest, ReadersOfOtherThreadsWaitForTheTableLock) {
  auto library = Make();
  // Passes control between the threads: 1 means the mutex is held, 2 asks for its release, 3
  // confirms it. Each side waits for the other's number, so no sleep is needed.
  std::atomic<int> step{0};
  // The holder has to be another thread, because a Windows mutex can be taken again by the thread
  // that already owns it.
  std::thread holder([&] {
    auto mutex = CNamedMutex::Open(kMediaTableMutexName);
    ASSERT_TRUE(mutex);
    ASSERT_EQ(mutex->Wait(INFINITE), WAIT_OBJECT_0);
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    mutex->Release();
    step = 3;
  });
  while (step.load() != 1) std::this_thread::yield();
  bool ran = false;
  // Gives up after 20 ms. The function must not have run at all when the lock was not obtained.
  EXPECT_FALSE(library->RunLocked([&] { ran = true; }, 20));
  EXPECT_FALSE(ran);
  step = 2;
  while (step.load() != 3) std::this_thread::yield();
  EXPECT_TRUE(library->RunLocked([&] { ran = true; }));
  EXPECT_TRUE(ran);
  // Must come before the end of the test: the thread uses `step` by reference, and destroying a
  // joinable std::thread ends the program.
  holder.join();
  CMediaLibrary::CTableLock lock(*library);
  EXPECT_TRUE(lock.Owns());
}

}  // namespace

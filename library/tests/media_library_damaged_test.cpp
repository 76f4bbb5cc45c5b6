// Opening a library whose files are damaged or cannot be read: nothing is
// lost, the damaged file is kept beside the library, the backup of the last
// good start survives; and tag value numbers that records may still carry
// are never handed to new values.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "imaging/core/my_error.h"
#include "library/damaged_file_keeper.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tests/add_test_support.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

using FileBytes = std::vector<std::uint8_t>;


void WriteDamagedBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// What lies in a folder: name -> bytes (folders as "<folder>").
std::map<std::string, FileBytes> FolderContents(const fs::path& folder) {
  std::map<std::string, FileBytes> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      const std::string mark = "<folder>";
      contents[name] = FileBytes(mark.begin(), mark.end());
    } else {
      contents[name] = corvala::testing::ReadFileBytes(entry.path());
    }
  }
  return contents;
}

// The files of the library folder named "<name>.damaged-...".
std::vector<fs::path> KeptCopies(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> kept;
  const std::regex pattern(std::regex_replace(name, std::regex(R"(\.)"), R"(\.)") +
                           R"(\.damaged-\d{4}-\d{2}-\d{2}-\d{4}(-\d+)?)");
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (std::regex_match(entry.path().filename().string(), pattern)) kept.push_back(entry.path());
  }
  return kept;
}

class DamagedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::MakeTempDir("damaged-library");
    m_name = "Damaged " + std::to_string(++s_round);
  }

  std::unique_ptr<CMediaLibrary> Make() const { return corvala::testing::NewTestLibrary(m_folder.string(), m_name); }

  // Adds `count` records; each carries the value `value` of `field`.
  void AddRecords(CMediaLibrary& library, int from, int count, int field, int value) const {
    for (int i = from; i < from + count; ++i) {
      CMediaFileInfo info((m_folder / "media" / ("p" + std::to_string(i) + ".jpg")).string());
      const int index = library.GetMediaTable()->AddRecord(0, info, nullptr);
      ASSERT_GE(index, 0);
      library.SetFieldValue(index, field, value, nullptr);
    }
    library.GetMediaTree()->Rebuild();
    library.SetModified();
  }

  // A library of `records` records tagged "Holiday"/"Beach", flushed; with
  // `backup` it is opened once more (which backs it up) and then gets one
  // record more, so that the backup and the files differ.
  void MakeLibrary(int records, bool backup) {
    {
      auto library = Make();
      ASSERT_EQ(library->Open(), 1);
      m_field = library->AddField("Holiday", kUserFieldFlags);
      ASSERT_GE(m_field, 0);
      m_value = library->AddTagValue(m_field, -1, -1, "Beach");
      ASSERT_GE(m_value, 0);
      AddRecords(*library, 0, records, m_field, m_value);
      ASSERT_TRUE(library->Flush());
    }
    if (!backup) return;
    auto library = Make();
    ASSERT_EQ(library->Open(), 1);
    AddRecords(*library, records, 1, m_field, m_value);
    ASSERT_TRUE(library->Flush());
  }

  fs::path File(const char* name) const { return m_folder / name; }
  fs::path BackupFolder() const { return fs::path(Make()->GetBackupFolder()); }

  fs::path m_folder;
  std::string m_name;
  int m_field = -1;
  int m_value = -1;
  static inline int s_round = 0;
};

// A damaged Media.hmd or Tag.tab: kept beside the library with its bytes,
// nothing deleted; the backup is restored when there is one, otherwise only
// the damaged table starts anew.
TEST_F(DamagedLibraryTest, ADamagedTableIsKeptBesideAndOnlyItsPartIsRebuilt) {
  struct Case {
    const char* name;
    const char* file;
    bool backup;
    std::int32_t code;
    int records;            // after the open
    bool fieldKept;         // the user's field "Holiday" still there
    bool valuesKept;        // the records still carry their tag value
    const char* backupDamaged = nullptr;  // a copy of the backup damaged too
  };
  const Case cases[] = {
      // No backup: the records stay when only the tag table is damaged...
      {"Tag.tab, no backup", "Tag.tab", false, CMediaLibrary::kOpenRebuilt, 4, false, false},
      // ... and the fields stay when only the media table is.
      {"Media.hmd, no backup", "Media.hmd", false, CMediaLibrary::kOpenRebuilt, 0, true, false},
      // With a backup: the files of the last start come back.
      {"Tag.tab, backup", "Tag.tab", true, CMediaLibrary::kOpenRestored, 4, true, true},
      {"Media.hmd, backup", "Media.hmd", true, CMediaLibrary::kOpenRestored, 4, true, true},
      // A backup that cannot be loaded either replaces none of the files
      // that were whole.
      {"Media.hmd, backup's Tag.tab damaged", "Media.hmd", true, CMediaLibrary::kOpenRebuilt, 0, true, false,
       "Tag.tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeLibrary(4, c.backup);
    const std::string garbage = std::string("not a library table ") + c.name;
    WriteDamagedBytes(File(c.file), garbage);
    if (c.backupDamaged != nullptr) WriteDamagedBytes(BackupFolder() / c.backupDamaged, "damaged copy");
    const auto backupBefore = c.backup ? FolderContents(BackupFolder()) : std::map<std::string, FileBytes>{};
    std::optional<std::int32_t> code;
    std::string message;
    {
      auto library = Make();
      try {
        library->Open();
      } catch (const EMyUserDataError& error) {
        code = error.GetCode();
        message = error.what();
      }
      ASSERT_EQ(code, c.code);
      EXPECT_EQ(library->GetMediaTable()->GetCount(), c.records);
      EXPECT_EQ(library->GetTagTable()->FindFieldByName("Holiday") >= 0, c.fieldKept);
      if (c.records > 0) {
        const int field = library->GetTagTable()->FindFieldByName("Holiday");
        const std::int32_t value = field >= 0 ? library->GetMediaTable()->GetFieldValue(0, field) : -1;
        EXPECT_EQ(value == m_value, c.valuesKept);
        for (int i = 0; i < library->GetMediaTable()->GetCount() && !c.valuesKept; ++i) {
          for (int f = 0; f < library->GetTagTable()->GetFieldSlotCount(); ++f) {
            const std::int32_t held = library->GetMediaTable()->GetFieldValue(i, f);
            EXPECT_TRUE(held == -1 || held == kNoTagValue) << "record " << i << " field " << f;
          }
        }
      }
      EXPECT_EQ(library->GetTagTable()->GetFieldCount() >= 22, true);
    }
    // The damaged file lies beside the library with its bytes, under a
    // dated name that the message gives.
    const auto kept = KeptCopies(m_folder, c.file);
    ASSERT_EQ(kept.size(), 1u);
    const auto keptBytes = corvala::testing::ReadFileBytes(kept[0]);
    EXPECT_EQ(std::string(keptBytes.begin(), keptBytes.end()), garbage);
    EXPECT_NE(message.find(File(c.file).string()), std::string::npos) << message;
    EXPECT_NE(message.find(kept[0].string()), std::string::npos) << message;
    // Nothing deleted: both tables are in place again, readable.
    for (const char* name : {"Media.hmd", "Tag.tab"}) EXPECT_TRUE(fs::is_regular_file(File(name))) << name;
    // The backup is what the last good start made.
    if (c.backup) {
      EXPECT_EQ(FolderContents(BackupFolder()), backupBefore);
    }
    // The next start opens the recovered library as it was left.
    auto again = Make();
    ASSERT_EQ(again->Open(), 1);
    EXPECT_EQ(again->GetMediaTable()->GetCount(), c.records);
    EXPECT_EQ(again->GetTagTable()->FindFieldByName("Holiday") >= 0, c.fieldKept);
  }
}

// A damaged Media.hmd without a backup keeps the records that read whole
// before the damage, with their tags, and says how many; the damaged file
// stays beside the library.
TEST_F(DamagedLibraryTest, ADamagedMediaTableWithoutABackupKeepsTheRecordsBeforeTheDamage) {
  struct Case {
    const char* name;
    void (*damage)(FileBytes& bytes);
  };
  const Case cases[] = {
      {"cut in half", [](FileBytes& bytes) { bytes.resize(bytes.size() / 2); }},
      {"zeros from the middle", [](FileBytes& bytes) { std::fill(bytes.begin() + bytes.size() / 2, bytes.end(), 0); }},
      {"garbage from the middle",
       [](FileBytes& bytes) { std::fill(bytes.begin() + bytes.size() / 2, bytes.end(), 0xA5); }},
      {"16 bytes flipped in the second half",
       [](FileBytes& bytes) {
         std::mt19937 random(2024);
         const std::size_t half = bytes.size() / 2;
         for (int i = 0; i < 16; ++i) bytes[half + random() % (bytes.size() - half)] ^= 0xFF;
       }},
  };
  constexpr int kRecords = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // A new library: its first open backs up no tables, so there is no
    // backup to restore.
    MakeLibrary(kRecords, false);
    std::vector<std::string> before;
    {
      CMediaTable table(File("Media.hmd").string(), nullptr);
      ASSERT_EQ(table.Load(), 1);
      for (int i = 0; i < kRecords; ++i) before.push_back(*table.GetPath(i));
    }
    FileBytes bytes = corvala::testing::ReadFileBytes(File("Media.hmd"));
    c.damage(bytes);
    WriteDamagedBytes(File("Media.hmd"), std::string(bytes.begin(), bytes.end()));
    std::string message;
    int kept = 0;
    {
      auto library = Make();
      try {
        library->Open();
        ADD_FAILURE() << "no error";
      } catch (const EMyUserDataError& error) {
        EXPECT_EQ(error.GetCode(), CMediaLibrary::kOpenRebuilt);
        message = error.what();
      }
      kept = library->GetMediaTable()->GetCount();
      // The first half of the file reads: its records stay as they were.
      EXPECT_GE(kept, kRecords / 2 - 2);
      EXPECT_LE(kept, kRecords);
      for (int i = 0; i < std::min(kept, kRecords / 2 - 2); ++i) {
        EXPECT_EQ(*library->GetMediaPath(i), before[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(library->GetFieldText(i, m_field, 0), std::optional<std::string>("Beach")) << i;
      }
      // No kept record names a tag value the tag table lacks.
      const CMediaTable& table = *library->GetMediaTable();
      for (int i = 0; i < table.GetRecordCount(); ++i) {
        for (int col = 0; col < table.GetFieldCount(); ++col) {
          const int field = table.GetColumnList()[col];
          const std::int32_t value = table.GetFieldValue(i, field);
          if (value < 0 || value == kNoTagValue) continue;
          const CTagField* tagField = library->GetTagTable()->GetField(field);
          EXPECT_TRUE(tagField != nullptr && tagField->GetValue(value) != nullptr) << i << " " << field;
        }
      }
    }
    EXPECT_NE(message.find("so were the " + std::to_string(kept) + " media read whole before the damage"),
              std::string::npos)
        << message;
    const auto keptFiles = KeptCopies(m_folder, "Media.hmd");
    ASSERT_EQ(keptFiles.size(), 1u);
    EXPECT_EQ(corvala::testing::ReadFileBytes(keptFiles[0]), bytes);
    EXPECT_NE(message.find(keptFiles[0].string()), std::string::npos) << message;
    auto again = Make();
    ASSERT_EQ(again->Open(), 1);
    EXPECT_EQ(again->GetMediaTable()->GetCount(), kept);
  }
}

// Bytes of a table that changed since its last save are damage even when
// the table still parses (records would name other values, other files):
// the table is kept aside, the backup restored and the user told. Saves
// and opens of a whole library, and a library saved before the sums were
// kept, open without a word.
TEST_F(DamagedLibraryTest, BytesChangedSinceTheLastSaveAreDamage) {
  // Flips a byte of the first occurrence of `text` in the file: it parses,
  // and says something else.
  auto changeText = [](const char* text) {
    return [text](FileBytes& bytes) {
      const std::string needle(text);
      const auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
      if (at == bytes.end()) return false;
      *at ^= 0x01;
      return true;
    };
  };
  auto flip16 = [](std::uint32_t seed) {
    return [seed](FileBytes& bytes) {
      std::mt19937 random(seed);
      for (int i = 0; i < 16; ++i) bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
      return true;
    };
  };
  struct Case {
    const char* name;
    const char* file;
    std::function<bool(FileBytes&)> damage;
  };
  const Case cases[] = {
      {"a path in Media.hmd", "Media.hmd", changeText("p2.jpg")},
      {"a value name in Tag.tab", "Tag.tab", changeText("Beach")},
      {"16 bytes of Media.hmd, seed 1", "Media.hmd", flip16(1)},
      {"16 bytes of Media.hmd, seed 2", "Media.hmd", flip16(2)},
      {"16 bytes of Media.hmd, seed 3", "Media.hmd", flip16(3)},
      {"16 bytes of Tag.tab, seed 1", "Tag.tab", flip16(1)},
      {"16 bytes of Tag.tab, seed 2", "Tag.tab", flip16(2)},
      {"16 bytes of Tag.tab, seed 3", "Tag.tab", flip16(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeLibrary(4, true);
    FileBytes bytes = corvala::testing::ReadFileBytes(File(c.file));
    ASSERT_TRUE(c.damage(bytes));
    WriteDamagedBytes(File(c.file), std::string(bytes.begin(), bytes.end()));
    std::optional<std::int32_t> code;
    std::string message;
    auto library = Make();
    try {
      library->Open();
    } catch (const EMyUserDataError& error) {
      code = error.GetCode();
      message = error.what();
    }
    EXPECT_EQ(code, CMediaLibrary::kOpenRestored);
    // The library of the last start, every record with its tag.
    ASSERT_EQ(library->GetMediaTable()->GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(library->GetFieldText(i, m_field, 0), std::optional<std::string>("Beach")) << i;
    }
    EXPECT_EQ(*library->GetMediaPath(2), (m_folder / "media" / "p2.jpg").string());
    const auto kept = KeptCopies(m_folder, c.file);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(corvala::testing::ReadFileBytes(kept[0]), bytes);
    EXPECT_NE(message.find(kept[0].string()), std::string::npos) << message;
  }
}

TEST_F(DamagedLibraryTest, WholeLibrariesAndLibrariesWithoutSumsOpenWithoutAWord) {
  MakeLibrary(3, true);
  // Saves and opens one after the other (4 records, then one more each).
  for (int round = 0; round < 4; ++round) {
    auto library = Make();
    ASSERT_EQ(library->Open(), 1) << round;
    AddRecords(*library, 4 + round, 1, m_field, m_value);
    if (round % 2 == 0) {
      ASSERT_GE(library->AddTagValue(m_field, -1, -1, "Value " + std::to_string(round)), 0);
    }
    ASSERT_TRUE(library->Flush());
    EXPECT_TRUE(fs::exists(File("Library.sums")));
  }
  // A library saved by a program that kept no sums: opened as it is, and
  // given sums by its next save, which then tell a changed byte.
  fs::remove(File("Library.sums"));
  {
    auto library = Make();
    ASSERT_EQ(library->Open(), 1);
    EXPECT_EQ(library->GetMediaTable()->GetCount(), 8);
    EXPECT_FALSE(fs::exists(File("Library.sums")));
    library->SetModified();
    ASSERT_TRUE(library->Flush());
  }
  EXPECT_TRUE(fs::exists(File("Library.sums")));
  {
    auto library = Make();
    ASSERT_EQ(library->Open(), 1);
  }
  // Sums that are damaged themselves say nothing against the tables.
  WriteDamagedBytes(File("Library.sums"), "not sums");
  {
    auto library = Make();
    ASSERT_EQ(library->Open(), 1);
    EXPECT_EQ(library->GetMediaTable()->GetCount(), 8);
  }
}

// A backup whose refresh stopped after one table was copied holds tables
// of two starts: it is not restored, so no mix comes back.
TEST_F(DamagedLibraryTest, ABackupMadeHalfWayIsNotRestored) {
  MakeLibrary(4, true);
  // The backup holds 4 records; the library's Media.hmd (5 records) takes
  // the place of the backup's copy, as a refresh that stopped there.
  fs::copy_file(File("Media.hmd"), BackupFolder() / "Media.hmd", fs::copy_options::overwrite_existing);
  WriteDamagedBytes(File("Tag.tab"), "not a tag table");
  auto library = Make();
  try {
    library->Open();
    ADD_FAILURE() << "no error";
  } catch (const EMyUserDataError& error) {
    EXPECT_EQ(error.GetCode(), CMediaLibrary::kOpenRebuilt) << error.what();
  }
  // The records of the files, without the values of the lost tag table.
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 5);
  EXPECT_LT(library->GetTagTable()->FindFieldByName("Holiday"), 0);
}

// A table that exists but cannot be read is never taken for a missing one:
// the open is refused with the file's name, and neither the library files
// nor the backup change, then or at any later flush.
TEST_F(DamagedLibraryTest, AnUnreadableFileRefusesTheOpenAndChangesNothing) {
  struct Case {
    const char* name;
    const char* file;
    bool backup;
    // Makes the file unreadable; false when it cannot be done here.
    bool (*spoil)(const fs::path& file);
  };
  // A folder in the file's place: open() works, reading does not (also
  // for root, whom file modes do not stop).
  auto folder = [](const fs::path& file) {
    fs::remove(file);
    fs::create_directories(file / "in the way");
    return true;
  };
  // No read permission: only stops a user other than root.
  auto noPermission = [](const fs::path& file) {
    if (::geteuid() == 0) return false;
    fs::permissions(file, fs::perms::none, fs::perm_options::replace);
    return true;
  };
  const Case cases[] = {
      {"Media.hmd a folder, no backup", "Media.hmd", false, +folder},
      {"Media.hmd a folder, backup", "Media.hmd", true, +folder},
      {"Tag.tab a folder, no backup", "Tag.tab", false, +folder},
      {"Tag.tab a folder, backup", "Tag.tab", true, +folder},
      {"Mediatree.tre a folder", "Mediatree.tre", true, +folder},
      {"Active.abm a folder", "Active.abm", false, +folder},
      {"Media.hmd without read permission", "Media.hmd", true, +noPermission},
      {"Tag.tab without read permission", "Tag.tab", false, +noPermission},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeLibrary(4, c.backup);
    if (!c.spoil(File(c.file))) continue;
    const auto before = FolderContents(m_folder);
    const auto backupBefore = c.backup ? FolderContents(BackupFolder()) : std::map<std::string, FileBytes>{};
    std::optional<std::int32_t> code;
    std::string message;
    {
      auto library = Make();
      try {
        library->Open();
      } catch (const EMyUserDataError& error) {
        code = error.GetCode();
        message = error.what();
      }
      EXPECT_EQ(code, CMediaLibrary::kOpenRefused);
      EXPECT_NE(message.find(File(c.file).string()), std::string::npos) << message;
      EXPECT_FALSE(library->IsModified());
      EXPECT_EQ(library->GetMediaTable()->GetCount(), 0);
      // Whatever is done next, nothing is written over the files.
      library->SetModified();
      EXPECT_TRUE(library->Flush());
    }
    EXPECT_EQ(FolderContents(m_folder), before);
    if (c.backup) {
      EXPECT_EQ(FolderContents(BackupFolder()), backupBefore);
    }
    EXPECT_TRUE(KeptCopies(m_folder, c.file).empty());
    fs::permissions(File(c.file), fs::perms::owner_all, fs::perm_options::add);
  }
}

// A damaged table beside an unreadable one: nothing is moved aside, the
// open is refused.
TEST_F(DamagedLibraryTest, ADamagedTableBesideAnUnreadableFileIsLeftInPlace) {
  MakeLibrary(3, true);
  WriteDamagedBytes(File("Media.hmd"), "not a media table");
  fs::remove(File("Active.abm"));
  fs::create_directories(File("Active.abm") / "in the way");
  const auto before = FolderContents(m_folder);
  {
    auto library = Make();
    try {
      library->Open();
      ADD_FAILURE() << "no error";
    } catch (const EMyUserDataError& error) {
      EXPECT_EQ(error.GetCode(), CMediaLibrary::kOpenRefused);
    }
  }
  EXPECT_EQ(FolderContents(m_folder), before);
}

// The backup holds the last library that opened from its own files: not
// one opened without its media table.
TEST_F(DamagedLibraryTest, AnOpenWithoutItsMediaTableKeepsTheBackup) {
  MakeLibrary(4, true);
  const auto backupBefore = FolderContents(BackupFolder());
  ASSERT_TRUE(backupBefore.count("Media.hmd"));
  fs::remove(File("Media.hmd"));
  {
    auto library = Make();
    ASSERT_EQ(library->Open(), 1);
    EXPECT_EQ(library->GetMediaTable()->GetCount(), 0);
  }
  EXPECT_EQ(FolderContents(BackupFolder()), backupBefore);
}

TEST(DamagedFileKeeper, KeepsTheBytesUnderAFreeDatedNameOncePerFile) {
  const fs::path folder = corvala::testing::MakeTempDir("keeper");
  const std::time_t when = 1'800'000'000;
  std::tm local {};
  ASSERT_NE(::localtime_r(&when, &local), nullptr);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min);
  const std::string path = (folder / "Tag.tab").string();
  EXPECT_EQ(DamagedFileName(path, when), path + ".damaged-" + stamp);
  EXPECT_EQ(DamagedFileName(path, when, 3), path + ".damaged-" + stamp + "-3");
  const auto text = [](const std::string& file) {
    const auto bytes = corvala::testing::ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
  };
  // Each damaged file takes the next free name of the minute and stays in
  // place; keeping the same file again (a recovery that stopped before its
  // commit) gives the name it has, not a new one.
  for (const char* content : {"first", "second", "third"}) {
    // A new file in the old one's place, as a commit puts it.
    WriteDamagedBytes(path + ".new", content);
    fs::rename(path + ".new", path);
    std::string error;
    bool created = false;
    const std::string kept = KeepDamagedCopy(path, when, &error, &created);
    ASSERT_FALSE(kept.empty()) << error;
    EXPECT_TRUE(created);
    EXPECT_EQ(text(path), content);
    EXPECT_EQ(KeepDamagedCopy(path, when + 600, &error, &created), kept);
    EXPECT_FALSE(created);
  }
  EXPECT_EQ(text(DamagedFileName(path, when)), "first");
  EXPECT_EQ(text(DamagedFileName(path, when, 2)), "second");
  EXPECT_EQ(text(DamagedFileName(path, when, 3)), "third");
  EXPECT_FALSE(fs::exists(DamagedFileName(path, when, 4)));
  EXPECT_FALSE(fs::exists(DamagedFileName(path, when + 600)));
  fs::remove(path);
  std::string error;
  EXPECT_TRUE(KeepDamagedCopy(path, when, &error).empty());
  EXPECT_FALSE(error.empty());
}

// After a save that reached Tag.tab and not Media.hmd, records carry a
// value number that the tag table no longer has; a new value must not take
// it, nor a number freed in this session.
TEST_F(DamagedLibraryTest, NewTagValuesNeverTakeANumberRecordsMayCarry) {
  int dropped = -1;
  FileBytes mediaWithDropped;
  {
    auto library = Make();
    ASSERT_EQ(library->Open(), 1);
    m_field = library->AddField("Holiday", kUserFieldFlags);
    ASSERT_GE(library->AddTagValue(m_field, -1, -1, "Beach"), 0);
    ASSERT_GE(library->AddTagValue(m_field, -1, -1, "Mountains"), 0);
    dropped = library->AddTagValue(m_field, -1, -1, "City");
    ASSERT_GE(dropped, 0);
    AddRecords(*library, 0, 3, m_field, dropped);
    ASSERT_TRUE(library->Flush());
    mediaWithDropped = corvala::testing::ReadFileBytes(File("Media.hmd"));
    ASSERT_EQ(library->DeleteTagValue(m_field, dropped), 1);
    ASSERT_TRUE(library->Flush());
  }
  // Tag.tab without "City", Media.hmd still with it: what a save of a
  // program that wrote the files one by one (and kept no sums) left.
  {
    std::ofstream out(File("Media.hmd"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mediaWithDropped.data()),
              static_cast<std::streamsize>(mediaWithDropped.size()));
  }
  fs::remove(File("Library.sums"));
  auto library = Make();
  ASSERT_EQ(library->Open(), 1);
  ASSERT_EQ(library->GetMediaTable()->GetFieldValue(0, m_field), dropped);
  const int added = library->AddTagValue(m_field, -1, -1, "Forest");
  ASSERT_GE(added, 0);
  EXPECT_NE(added, dropped);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(library->GetFieldText(i, m_field, 0), std::optional<std::string>("Forest")) << i;
  }
  // A number freed now may still be in Media.hmd on disk.
  AddRecords(*library, 3, 1, m_field, added);
  ASSERT_TRUE(library->Flush());
  ASSERT_EQ(library->DeleteTagValue(m_field, added), 1);
  const int next = library->AddTagValue(m_field, -1, -1, "Lake");
  EXPECT_NE(next, added);
  EXPECT_NE(next, dropped);
}

}  // namespace

// Recovering a damaged library as safely as a save: a process killed at any
// step of a recovery leaves the damaged library (recovered again by the
// next start) or the recovered one (told by the next start), never a mix;
// and records that come back from the backup never show a thumbnail that
// is not theirs.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "imaging/core/my_error.h"
#include "library/default_field_table.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/library_commit.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_file.h"
#include "library/storage/thumbnail_payloads.h"
#include "library/tests/add_test_support.h"
#include "library/tests/thumbnail_look.h"

namespace fs = std::filesystem;
using corvala::testing::CLibraryFolder;

namespace recovery_test {

using Bytes = std::vector<std::uint8_t>;

// What a user sees of the library: its fields and their values, and each
// record's file with its tags as text (a number the tag table lacks as
// "?n"), in record order.
std::string Digest(CMediaLibrary& library) {
  std::ostringstream out;
  const CTagTable& tags = *library.GetTagTable();
  for (int f = 0; f < tags.GetFieldSlotCount(); ++f) {
    const CTagField* field = tags.GetField(f);
    if (field == nullptr) continue;
    out << "F" << f << " " << field->m_name << ":";
    for (int v = 0; v < field->GetValueSlotCount(); ++v) {
      if (field->GetValue(v) != nullptr) out << " " << field->GetValue(v)->m_name;
    }
    out << "\n";
  }
  const CMediaTable& table = *library.GetMediaTable();
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr || !record->m_valid) continue;
    out << i << " " << fs::path(record->GetPath()).filename().string();
    for (int c = 0; c < table.GetFieldCount(); ++c) {
      const int field = table.GetColumnList()[c];
      const std::int32_t value = table.GetFieldValue(i, field);
      if (value < 0 || value == kNoTagValue) continue;
      const CTagField* tagField = tags.GetField(field);
      const CTagValue* tag = tagField != nullptr ? tagField->GetValue(value) : nullptr;
      out << " " << field << "=" << (tag != nullptr ? tag->m_name : "?" + std::to_string(value));
    }
    out << "\n";
  }
  return out.str();
}

struct CThumbnailCount {
  int lost = 0;   // named, but the cache holds nothing readable
  int wrong = 0;  // named, readable, and another picture than the file's
  int missing = 0;  // a picture record without a small or a large thumbnail
};

// Every thumbnail a record names, compared with the picture of its file.
CThumbnailCount CheckThumbnails(CMediaLibrary& library) {
  CThumbnailCount count;
  const CMediaTable& table = *library.GetMediaTable();
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    const CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr || !record->m_valid) continue;
    if (record->m_smallThumbId < 0 || record->m_largeThumbId < 0) ++count.missing;
    std::unique_ptr<CMediaItem> item = library.CreateItem(i);
    std::unique_ptr<CBaseImage> picture = item ? item->GetImage(160, 120, 24, nullptr) : nullptr;
    if (!picture) {
      ADD_FAILURE() << "record " << i << " cannot be read";
      continue;
    }
    if (record->m_smallThumbId >= 0) {
      CSmallThumbnailPayload small;
      if (library.GetSmallCache()->Get(record->m_smallThumbId, small) <= 0 || !small.m_image) {
        ++count.lost;
      } else if (!corvala::testing::LooksLike(*small.m_image, *picture)) {
        ++count.wrong;
      }
    }
    if (record->m_largeThumbId >= 0) {
      std::unique_ptr<CBaseImage> large = library.GetLargeThumbnail(i);
      if (!large) {
        ++count.lost;
      } else if (!corvala::testing::LooksLike(*large, *picture)) {
        ++count.wrong;
      }
    }
  }
  return count;
}

// Files in the library folder that are no library file: what a recovery
// or a save left behind.
std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == kCommitStagingName || name == kCommitManifestName || name == "Library.recovered" ||
        name == ".restoring" || name.find(".saving-") != std::string::npos || name.ends_with(".copying")) {
      found.push_back(name);
    }
  }
  return found;
}

std::vector<fs::path> KeptCopies(const fs::path& folder, const std::string& name) {
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(name + ".damaged-", 0) == 0) kept.push_back(entry.path());
  }
  return kept;
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A distinct photograph-like picture per number.
corvala::testing::CExifJpegSpec Picture(int number) {
  corvala::testing::CExifJpegSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.scene = true;
  spec.seed = static_cast<std::uint32_t>(number * 7919 + 13);
  return spec;
}

CMediaLibrary::CAddMediaArgs ImportArgs(const std::string& path) {
  CMediaLibrary::CAddMediaArgs args;
  args.path = path;
  args.makeLargeThumbnail = true;
  return args;
}

// What an open told: its code, none when it opened without a word.
std::optional<std::int32_t> OpenTold(CMediaLibrary& library, std::string* message = nullptr) {
  try {
    EXPECT_EQ(library.Open(), 1);
  } catch (const EMyUserDataError& error) {
    if (message != nullptr) *message = error.what();
    return error.GetCode();
  }
  return std::nullopt;
}

std::atomic<int> g_stepsLeft{0};

void ExitAtStep(const char*) {
  if (--g_stepsLeft == 0) ::_exit(3);
}

class LibraryRecoveryTest : public ::testing::Test {
 protected:
  fs::path Lib() const { return m_folder.Folder() / "lib"; }

  std::string Jpeg(int number) { return m_folder.Jpeg("p" + std::to_string(number) + ".jpg", Picture(number)); }

  // Ten pictures with tags, saved and opened again (which backs them up),
  // then a session that retags, makes two records' thumbnails again (their
  // old ones deleted), removes one and imports four more; with `empty` the
  // session removes every media first (every thumbnail file goes) and the
  // new pictures take the thumbnail ids the old ones had.
  void MakeLibrary(bool empty = false) {
    {
      auto library = m_folder.Make();
      ASSERT_TRUE(library);
      const int people = DefaultFieldIndex(kSlotPeople);
      const int ann = library->AddTagValue(people, -1, -1, "Ann");
      for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(library->AddMedia(ImportArgs(Jpeg(i))), i);
        if (i % 2 == 0) library->SetFieldValue(i, people, ann, nullptr);
      }
      ASSERT_TRUE(library->Flush());
    }
    auto library = m_folder.Make();
    ASSERT_TRUE(library);
    m_backupDigest = Digest(*library);
    for (int i = 0; i < 10; ++i) m_backupRecords.push_back(*library->GetMediaTable()->GetRecord(i));
    const int people = DefaultFieldIndex(kSlotPeople);
    const int bob = library->AddTagValue(people, -1, -1, "Bob");
    library->SetFieldValue(1, people, bob, nullptr);
    if (empty) {
      std::vector<std::int32_t> all;
      for (int i = 0; i < 10; ++i) all.push_back(i);
      library->RemoveMediaList(all.data(), 10, false, false);
    } else {
      library->RebuildThumbnails(0);
      library->RebuildThumbnails(1);
      ASSERT_TRUE(library->RemoveMedia(2, false, false));
    }
    ASSERT_TRUE(library->Flush());
    for (int i = 10; i < 14; ++i) ASSERT_GE(library->AddMedia(ImportArgs(Jpeg(i))), 0);
    ASSERT_TRUE(library->Flush());
  }

  // How many records of the backup name a thumbnail that is gone now, and
  // how many one that another picture has now.
  // Read from the files: an open would make a new backup.
  std::pair<int, int> FreedBackupThumbnails() {
    CMediaTable table((Lib() / "Media.hmd").string(), nullptr);
    EXPECT_EQ(table.Load(), 1);
    CThumbnailCache cache((Lib() / "Thumbnail").string(), true, true, 9, false);
    std::map<std::int32_t, std::string> held;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
      const CMediaRecord* record = table.GetRecord(i);
      if (record != nullptr && record->m_valid) held[record->m_smallThumbId] = record->GetPath();
    }
    int gone = 0, taken = 0;
    for (const CMediaRecord& record : m_backupRecords) {
      const auto found = held.find(record.m_smallThumbId);
      if (found == held.end() && !cache.Holds(record.m_smallThumbId)) ++gone;
      if (found != held.end() && found->second != record.GetPath()) ++taken;
    }
    return {gone, taken};
  }

  CLibraryFolder m_folder;
  std::string m_backupDigest;
  std::vector<CMediaRecord> m_backupRecords;
};

// Records the backup brings back whose thumbnails later saves deleted (or
// gave to other pictures) lose them at once, are queued, and get their own
// made again as an import makes them.
TEST_F(LibraryRecoveryTest, RestoredRecordsWhoseThumbnailsWereFreedGetThemMadeAgain) {
  struct Case {
    const char* name;
    bool empty;
    std::vector<std::int32_t> queued;
  };
  const Case cases[] = {
      {"thumbnails made again, a media removed", false, {0, 1, 2}},
      {"every media removed, others imported", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_folder = CLibraryFolder();
    m_backupRecords.clear();
    MakeLibrary(c.empty);
    // The premise: the thumbnails the restored records name went, and were
    // given to other pictures.
    const auto [gone, taken] = FreedBackupThumbnails();
    if (c.empty) {
      ASSERT_GT(taken, 0);
    } else {
      ASSERT_EQ(gone, 3);
    }
    WriteBytes(Lib() / "Media.hmd", Bytes{'d', 'a', 'm', 'a', 'g', 'e', 'd'});
    auto library = m_folder.Make(false);
    EXPECT_EQ(OpenTold(*library), CMediaLibrary::kOpenRestored);
    EXPECT_EQ(Digest(*library), m_backupDigest);
    EXPECT_EQ(library->GetQueuedThumbnailRemakes(), c.queued);
    CThumbnailCount count = CheckThumbnails(*library);
    EXPECT_EQ(count.wrong, 0);
    EXPECT_EQ(count.lost, 0);
    EXPECT_EQ(count.missing, static_cast<int>(c.queued.size()));
    // As an import makes them: the small and the large one from the file.
    EXPECT_EQ(library->RemakeQueuedThumbnails(), static_cast<int>(c.queued.size()));
    EXPECT_TRUE(library->GetQueuedThumbnailRemakes().empty());
    count = CheckThumbnails(*library);
    EXPECT_EQ(count.wrong, 0);
    EXPECT_EQ(count.lost, 0);
    EXPECT_EQ(count.missing, 0);
    ASSERT_TRUE(library->Flush());
    library.reset();
    auto again = m_folder.Make();
    ASSERT_TRUE(again);
    EXPECT_EQ(Digest(*again), m_backupDigest);
    count = CheckThumbnails(*again);
    EXPECT_EQ(count.wrong + count.lost + count.missing, 0);
  }
}

// Damaged bytes of Media.hmd that still parse, without a backup: the
// records are kept, but none keeps a thumbnail read from the damaged file
// (it may be another media's); all are queued for new ones.
TEST_F(LibraryRecoveryTest, RecordsKeptFromADamagedTableShowNoOtherMediasThumbnail) {
  MakeLibrary();
  fs::remove_all(m_folder.Make(false)->GetBackupFolder());
  std::int32_t taken = -1;
  {
    // Record 3 names record 4's thumbnails, record 5 ids the caches do not
    // hold: what flipped bytes in their ids give.
    CMediaTable table((Lib() / "Media.hmd").string(), nullptr);
    ASSERT_EQ(table.Load(), 1);
    taken = table.GetRecord(4)->m_smallThumbId;
    table.GetRecord(3)->m_smallThumbId = taken;
    table.GetRecord(3)->m_largeThumbId = table.GetRecord(4)->m_largeThumbId;
    table.GetRecord(5)->m_smallThumbId = 4000;
    table.GetRecord(5)->m_largeThumbId = 4001;
    ASSERT_TRUE(table.Save());
  }
  auto library = m_folder.Make(false);
  std::string message;
  EXPECT_EQ(OpenTold(*library, &message), CMediaLibrary::kOpenRebuilt);
  EXPECT_NE(message.find("so were the 13 media read whole before the damage"), std::string::npos) << message;
  EXPECT_EQ(library->GetMediaTable()->GetCount(), 13);
  std::vector<std::int32_t> all(13);
  for (int i = 0; i < 13; ++i) all[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(library->GetQueuedThumbnailRemakes(), all);
  CThumbnailCount count = CheckThumbnails(*library);
  EXPECT_EQ(count.wrong, 0);
  EXPECT_EQ(count.lost, 0);
  EXPECT_EQ(library->RemakeQueuedThumbnails(), 13);
  count = CheckThumbnails(*library);
  EXPECT_EQ(count.wrong + count.lost + count.missing, 0);
}

// A kill at every step of a recovery: the next start finds either the
// damaged library and recovers it again, or the recovered one and tells it
// as the killed start would have; both give the state of a recovery that
// was not interrupted, with one kept copy of the damaged file.
TEST_F(LibraryRecoveryTest, AKillAtAnyStepOfARecoveryLeavesTheDamagedOrTheRecoveredLibrary) {
  struct Case {
    const char* name;
    const char* file;
    bool backup;
    // Damages the file's bytes.
    void (*damage)(Bytes& bytes);
    std::int32_t code;
  };
  auto garbage = [](Bytes& bytes) { bytes.assign({'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'b', 'l', 'e'}); };
  auto half = [](Bytes& bytes) { bytes.resize(bytes.size() / 2); };
  auto flipped = [](Bytes& bytes) {
    std::mt19937 random(97);
    for (int i = 0; i < 16; ++i) bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
  };
  const Case cases[] = {
      {"Media.hmd garbage, backup", "Media.hmd", true, +garbage, CMediaLibrary::kOpenRestored},
      {"Tag.tab with 16 flipped bytes, backup", "Tag.tab", true, +flipped, CMediaLibrary::kOpenRestored},
      {"Media.hmd cut in half, no backup", "Media.hmd", false, +half, CMediaLibrary::kOpenRebuilt},
      {"Tag.tab garbage, no backup", "Tag.tab", false, +garbage, CMediaLibrary::kOpenRebuilt},
  };
  MakeLibrary();
  const fs::path pristine = m_folder.Folder() / "pristine";
  fs::copy(Lib(), pristine, fs::copy_options::recursive);
  const fs::path backup = fs::path(m_folder.Make(false)->GetBackupFolder());
  const fs::path savedBackup = m_folder.Folder() / "saved-backup";
  fs::copy(backup, savedBackup, fs::copy_options::recursive);
  auto reset = [&](const Case& c, const Bytes& damaged) {
    fs::remove_all(Lib());
    fs::copy(pristine, Lib(), fs::copy_options::recursive);
    WriteBytes(Lib() / c.file, damaged);
    fs::remove_all(backup);
    if (c.backup) fs::copy(savedBackup, backup, fs::copy_options::recursive);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = corvala::testing::ReadFileBytes(pristine / c.file);
    c.damage(damaged);
    // The recovery as it runs when nothing stops it.
    reset(c, damaged);
    std::string referenceDigest;
    std::vector<std::int32_t> referenceQueue;
    {
      auto library = m_folder.Make(false);
      ASSERT_EQ(OpenTold(*library), c.code);
      referenceDigest = Digest(*library);
      referenceQueue = library->GetQueuedThumbnailRemakes();
    }
    if (c.backup) {
      EXPECT_EQ(referenceDigest, m_backupDigest);
      EXPECT_FALSE(referenceQueue.empty());
    }
    std::set<std::string> seen;
    for (int step = 1; step < 200; ++step) {
      reset(c, damaged);
      int toldPipe[2];
      ASSERT_EQ(::pipe(toldPipe), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The start dies at the step: nothing of it runs after. Once it
        // has told the user (the program's message box) it goes on to save
        // on its way out, as the program does.
        ::close(toldPipe[0]);
        g_stepsLeft = step;
        CLibraryCommit::SetStepHook(&ExitAtStep);
        auto library = m_folder.Make(false);
        try {
          library->Open();
        } catch (const EMyUserDataError& error) {
          const char code = static_cast<char>(error.GetCode());
          if (::write(toldPipe[1], &code, 1) != 1) ::_exit(1);
        }
        library.reset();
        CLibraryCommit::SetStepHook(nullptr);
        ::_exit(0);
      }
      ::close(toldPipe[1]);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      char toldCode = 0;
      const bool toldByIt = ::read(toldPipe[0], &toldCode, 1) == 1;
      ::close(toldPipe[0]);
      ASSERT_TRUE(WIFEXITED(status));
      const int exit = WEXITSTATUS(status);
      ASSERT_TRUE(exit == 0 || exit == 3) << "step " << step << " exit " << exit;
      if (toldByIt) {
        EXPECT_EQ(toldCode, c.code) << "step " << step;
      }
      const bool stillDamaged = corvala::testing::ReadFileBytes(Lib() / c.file) == damaged;
      seen.insert(stillDamaged ? "damaged" : toldByIt ? "told" : "recovered");
      // The next start: it tells what the killed start could not, and may
      // tell again what it did when that start was killed before it saved.
      auto library = m_folder.Make(false);
      std::string message;
      const std::optional<std::int32_t> told = OpenTold(*library, &message);
      if (!toldByIt) {
        EXPECT_EQ(told, c.code) << "step " << step;
      } else if (exit == 0) {
        EXPECT_EQ(told, std::nullopt) << "step " << step;
      } else if (told) {
        EXPECT_EQ(told, c.code) << "step " << step;
      }
      EXPECT_EQ(Digest(*library), referenceDigest) << "step " << step;
      // A start that tells queues the thumbnails; one that told before
      // queued them for itself, and the records wait without them.
      if (told) {
        EXPECT_EQ(library->GetQueuedThumbnailRemakes(), referenceQueue) << "step " << step;
      }
      const CThumbnailCount count = CheckThumbnails(*library);
      EXPECT_EQ(count.wrong, 0) << "step " << step;
      EXPECT_EQ(count.lost, 0) << "step " << step;
      library.reset();
      const auto kept = KeptCopies(Lib(), c.file);
      ASSERT_EQ(kept.size(), 1u) << "step " << step;
      EXPECT_EQ(corvala::testing::ReadFileBytes(kept[0]), damaged) << "step " << step;
      if (told) {
        EXPECT_NE(message.find(kept[0].string()), std::string::npos) << message;
      }
      EXPECT_EQ(Leftovers(Lib()), std::vector<std::string>{}) << "step " << step;
      // And the start after it opens without a word.
      auto later = m_folder.Make(false);
      EXPECT_EQ(OpenTold(*later), std::nullopt) << "step " << step;
      EXPECT_EQ(Digest(*later), referenceDigest) << "step " << step;
      if (exit == 0) break;  // the recovery ran to its end: every step was tried
    }
    EXPECT_EQ(seen, (std::set<std::string>{"damaged", "recovered", "told"}));
  }
}

}  // namespace recovery_test

// Recovering damaged tables and the backup they are restored from.
//
// A recovery changes the library's files the way a save does: the damaged
// tables keep a second, dated name, and the restored or rebuilt files
// replace them through one commit (library_commit.h). A kill before the
// commit leaves the damaged library, which the next open recovers again
// (using the dated name already made); a kill after it leaves the recovered
// one with its note (Library.recovered), which the next open tells as the
// killed open would have.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "library/damaged_file_keeper.h"
#include "library/default_field_table.h"
#include "library/library_backup_folder.h"
#include "library/library_file_names.h"
#include "library/media_library.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/album_list.h"
#include "library/storage/media_kind.h"
#include "library/storage/library_commit.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"

namespace fs = std::filesystem;

namespace {

// The caches as the list of freed thumbnails names them.
constexpr char kFreedSmallCache[] = "Thumbnail";
constexpr char kFreedLargeCache[] = "Thumbnail2";
// The videos whose scene files went.
constexpr char kFreedVideos[] = "VideoScene";

bool Contains(const std::vector<std::int32_t>& sorted, std::int32_t id) {
  return std::binary_search(sorted.begin(), sorted.end(), id);
}

std::vector<std::int32_t> SortedUnion(const std::vector<std::int32_t>& a, const std::vector<int>& b) {
  std::vector<std::int32_t> all(a.begin(), a.end());
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

// The note a recovery commits: its code, the records waiting for new
// thumbnails, and the message for the user.
//   <code>\n<id> <id> ...\n<message>
std::string NoteText(std::int32_t code, const std::vector<std::int32_t>& remakes, const std::string& message) {
  std::string text = std::to_string(code) + "\n";
  for (std::size_t i = 0; i < remakes.size(); ++i) text += (i > 0 ? " " : "") + std::to_string(remakes[i]);
  return text + "\n" + message;
}

bool WriteStaged(const std::string& path, const std::string& text) {
  CReplaceFile file(path);
  if (!file.Open()) return false;
  CStorageWriter writer(file.Stream());
  writer.WriteBytes(text.data(), static_cast<std::int64_t>(text.size()));
  return writer.Flush() && file.Commit();
}

bool WriteStaged(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return !bytes.empty() && WriteStaged(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

// ---- what a commit carries besides the tables -------------------------------------------

void CMediaLibrary::LoadFreedThumbnails() {
  m_freed = {};
  m_freedUnknown = false;
  std::vector<std::uint8_t> bytes;
  const FileLoad loaded = LoadFileBytes(FilePathOf(kFreedThumbnailsFileName), bytes);
  if (loaded == FileLoad::kMissing) return;
  CCommitManifest list;
  std::string why = "cannot be read";
  if (loaded != FileLoad::kRead || !ParseCommitManifest(bytes, 1, list, why)) {
    // What went since the backup is not known: a restore makes every
    // thumbnail again.
    WriteTrace(0, "%s %s; a restore makes every thumbnail again\n", FilePathOf(kFreedThumbnailsFileName).c_str(),
               why.c_str());
    m_freedUnknown = true;
    return;
  }
  for (const CCommitDeletes& deletes : list.m_deletes) {
    std::vector<std::int32_t>* target = deletes.m_cache == kFreedSmallCache   ? &m_freed.small
                                        : deletes.m_cache == kFreedLargeCache ? &m_freed.large
                                        : deletes.m_cache == kFreedVideos     ? &m_freed.videos
                                                                              : nullptr;
    if (target != nullptr) *target = SortedUnion(*target, std::vector<int>(deletes.m_ids.begin(), deletes.m_ids.end()));
  }
}

bool CMediaLibrary::ClearFreedThumbnails() {
  if (m_mediaTable->IsReadOnly()) return false;
  const std::string path = FilePathOf(kFreedThumbnailsFileName);
  std::error_code error;
  if (fs::exists(path, error) && !fs::remove(path, error)) return false;
  m_freed = {};
  m_freedUnknown = false;
  return true;
}

bool CMediaLibrary::StageSideFiles(CCommitManifest& manifest, bool withFreed,
                                   const std::vector<std::int32_t>& videosNow, CFreedLists& next) {
  const std::string staging = m_commit->StagingFolder(0);
  if (withFreed && !m_freedUnknown) {
    // What this commit deletes joins what was deleted since the backup.
    next.small = SortedUnion(m_freed.small, m_smallCache->GetDeferredDeletes());
    next.large = SortedUnion(m_freed.large, m_largeCache->GetDeferredDeletes());
    next.videos = SortedUnion(m_freed.videos, std::vector<int>(videosNow.begin(), videosNow.end()));
    if (!next.small.empty() || !next.large.empty() || !next.videos.empty()) {
      CCommitManifest list;
      list.m_deletes.push_back({kFreedSmallCache, next.small});
      list.m_deletes.push_back({kFreedLargeCache, next.large});
      list.m_deletes.push_back({kFreedVideos, next.videos});
      if (!WriteStaged(staging + kFreedThumbnailsFileName, SerializeCommitManifest(list))) return false;
      manifest.m_files.push_back({0, kFreedThumbnailsFileName});
    } else {
      std::error_code error;
      if (fs::exists(FilePathOf(kFreedThumbnailsFileName), error)) {
        manifest.m_removals.push_back({0, kFreedThumbnailsFileName});
      }
    }
  }
  if (!m_recoveryNote.empty()) {
    if (!WriteStaged(staging + kRecoveryNoteFileName, m_recoveryNote)) return false;
    manifest.m_files.push_back({0, kRecoveryNoteFileName});
  }
  return true;
}

bool CMediaLibrary::TakeRecoveryNote(std::int32_t& code, std::string& message) {
  std::vector<std::uint8_t> bytes;
  const FileLoad loaded = LoadFileBytes(FilePathOf(kRecoveryNoteFileName), bytes);
  if (loaded == FileLoad::kMissing) return false;
  code = kOpenRebuilt;
  message = "The library was recovered from damaged files when it was last opened; the damaged files were kept "
            "beside it.";
  if (loaded != FileLoad::kRead) return true;
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t first = text.find('\n');
  const std::size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
  if (second == std::string::npos) return true;
  const std::string codeText = text.substr(0, first);
  if (codeText == "1" || codeText == "2") code = codeText == "1" ? kOpenRestored : kOpenRebuilt;
  std::istringstream ids(text.substr(first + 1, second - first - 1));
  std::int32_t id = 0;
  while (ids >> id) m_thumbnailRemakes.push_back(id);
  if (second + 1 < text.size()) message = text.substr(second + 1);
  return true;
}

void CMediaLibrary::RemoveRecoveryNote() {
  // A note left by a failed removal is told once more.
  std::error_code error;
  fs::remove(FilePathOf(kRecoveryNoteFileName), error);
}

std::vector<std::string> CMediaLibrary::TablesDifferingFromSums() {
  CCommitManifest sums;
  std::string error;
  switch (m_commit->ReadSums(sums, error)) {
    case CLibraryCommit::Pending::kNone:
      // A library saved before sums were kept: read as it is, given sums by
      // its next save.
      return {};
    case CLibraryCommit::Pending::kDamaged:
      WriteTrace(0, "The sums of the library's last save are damaged (%s); its tables are read without them\n",
                 error.c_str());
      return {};
    case CLibraryCommit::Pending::kCommitted:
      break;
  }
  std::vector<std::string> differing;
  for (const char* name : {kTagTableFileName, kMediaTableFileName}) {
    if (m_commit->CheckFile(sums, 0, name) != CLibraryCommit::SumCheck::kDiffers) continue;
    // Missing and unreadable files are the loaders' to report.
    WriteTrace(0, "The library file %s is not the file its last save wrote (size or CRC-32 differ): it is damaged\n",
               FilePathOf(name).c_str());
    differing.emplace_back(name);
  }
  return differing;
}

// ---- the backup ---------------------------------------------------------------------------

bool CMediaLibrary::BackupFiles(const std::string& folder) {
  // Never a copy of a file that a flush is writing.
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  CLibraryBackupFolder target;
  const bool opened = folder.empty() ? target.OpenDefault(m_libraryName, m_filesFolder) : target.OpenChosen(folder);
  if (!opened) {
    WriteTrace(0, "The library in %s was not backed up: %s\n", m_filesFolder.c_str(), target.GetError().c_str());
    return false;
  }
  // The sums of the copies are stored last: a backup whose refresh stopped
  // half way has sums that do not match its copies, and is not restored.
  CCommitManifest sums;
  bool all = true;
  for (const char* name : kLibraryFiles) {
    const std::string source = FilePathOf(name);
    std::error_code error;
    if (!fs::exists(source, error)) {
      // A copy of an older library must not come back with this one.
      target.Remove(name);
      continue;
    }
    CCommitFile file{0, name};
    if (!target.Store(source, name) || !FileCrc32(source, file.m_size, file.m_crc)) {
      WriteTrace(0, "The library file %s was not backed up: %s\n", source.c_str(), target.GetError().c_str());
      all = false;
      continue;
    }
    sums.m_files.push_back(file);
  }
  if (all && !target.StoreBytes(SerializeCommitManifest(sums), kCommitSumsName)) {
    WriteTrace(0, "The sums of the backup of %s were not stored: %s\n", m_filesFolder.c_str(),
               target.GetError().c_str());
    all = false;
  }
  return all;
}

bool CMediaLibrary::StageBackup(std::vector<const char*>& staged) {
  staged.clear();
  CLibraryBackupFolder source;
  if (!source.OpenDefault(m_libraryName, m_filesFolder)) {
    WriteTrace(0, "The backup of the library in %s cannot be read: %s\n", m_filesFolder.c_str(),
               source.GetError().c_str());
    return false;
  }
  // A backup is made only of a library with both tables.
  if (!source.Has(kTagTableFileName) || !source.Has(kMediaTableFileName)) return false;
  if (!m_commit->ClearStaging(0)) {
    WriteTrace(0, "The backup cannot be restored: the staging folder of %s cannot be made\n", m_filesFolder.c_str());
    return false;
  }
  const std::string staging = m_commit->StagingFolder(0);
  bool usable = true;
  for (const char* name : kLibraryFiles) {
    if (!source.Has(name)) continue;
    if (!source.Restore(name, staging + name)) {
      WriteTrace(0, "The backup copy of %s cannot be read: %s\n", name, source.GetError().c_str());
      usable = false;
      break;
    }
    staged.push_back(name);
  }
  // The copies must be those the backup's sums name (a backup made before
  // sums were kept has none).
  std::vector<std::uint8_t> bytes;
  if (usable && source.Has(kCommitSumsName)) {
    CCommitManifest sums;
    std::string why;
    if (!source.LoadBytes(kCommitSumsName, bytes) || !ParseCommitManifest(bytes, 1, sums, why)) {
      WriteTrace(0, "The sums of the backup of %s are damaged: %s\n", m_filesFolder.c_str(), why.c_str());
      usable = false;
    }
    for (const char* name : kLibraryFiles) {
      if (!usable) break;
      const auto held = std::find(staged.begin(), staged.end(), name);
      if (held == staged.end()) continue;
      const auto listed = std::find_if(sums.m_files.begin(), sums.m_files.end(),
                                       [&](const CCommitFile& file) { return file.m_name == name; });
      std::uint32_t size = 0, crc = 0;
      if (listed != sums.m_files.end() && FileCrc32(staging + name, size, crc) && size == listed->m_size &&
          crc == listed->m_crc) {
        continue;
      }
      WriteTrace(0, "The backup copy of %s is not the file that was backed up (it was not made whole or was "
                 "damaged since)\n", name);
      if (std::strcmp(name, kTagTableFileName) == 0 || std::strcmp(name, kMediaTableFileName) == 0) {
        usable = false;
        break;
      }
      // The tree and the album states come from the tables: without a copy
      // that belongs to them, the tree is made anew and no state is kept.
      std::error_code error;
      fs::remove(staging + name, error);
      staged.erase(held);
    }
  }
  if (!usable) {
    m_commit->ClearStaging(0);
    ::rmdir(staging.c_str());
    staged.clear();
  }
  return usable;
}

bool CMediaLibrary::DropFreedThumbnails(CMediaTable& table, std::vector<std::int32_t>& remakes) {
  bool changed = false;
  for (int i = 0; i < table.GetRecordCount(); ++i) {
    CMediaRecord* record = table.GetRecord(i);
    if (record == nullptr || !record->m_valid) continue;
    // A freed id may have been handed to another media since: the payload
    // it names now is not this record's.
    auto gone = [&](std::int32_t id, const std::vector<std::int32_t>& freed, CThumbnailCache& cache) {
      return id >= 0 && (m_freedUnknown || Contains(freed, id) || !cache.Holds(id));
    };
    const bool small = gone(record->m_smallThumbId, m_freed.small, *m_smallCache);
    const bool large = gone(record->m_largeThumbId, m_freed.large, *m_largeCache);
    if (!small && !large) continue;
    if (small) record->m_smallThumbId = -1;
    if (large) record->m_largeThumbId = -1;
    remakes.push_back(i);
    changed = true;
  }
  return changed;
}

bool CMediaLibrary::RestoreBackup() {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) return false;
  std::error_code error;
  fs::create_directories(fs::path(m_mediaTable->GetFilePath()).parent_path(), error);
  std::vector<const char*> staged;
  if (!StageBackup(staged)) return false;
  CCommitManifest manifest;
  for (const char* name : staged) manifest.m_files.push_back({0, name});
  for (const char* name : kLibraryFiles) {
    if (std::find(staged.begin(), staged.end(), name) == staged.end() && fs::exists(FilePathOf(name), error)) {
      manifest.m_removals.push_back({0, name});
    }
  }
  if (!m_commit->Commit(manifest)) {
    m_commit->ClearStaging(0);
    ::rmdir(m_commit->StagingFolder(0).c_str());
    return false;
  }
  return FinishCommit(manifest, false);
}

bool CMediaLibrary::RestoreUsableBackup(const std::string& message) {
  std::vector<const char*> staged;
  if (!StageBackup(staged)) return false;
  const std::string staging = m_commit->StagingFolder(0);
  std::vector<std::int32_t> remakes;
  bool usable = true;
  // The copies are tried in the staging folder before they replace
  // anything: a backup that turns out damaged too must not have overwritten
  // a table of the library that was whole.
  try {
    CTagTable tags(staging + kTagTableFileName);
    CMediaTable media(staging + kMediaTableFileName, nullptr);
    usable = tags.Load() == 1 && media.Load() == 1;
    // Thumbnails deleted since the backup was made are made again; the
    // restored table no longer names them.
    if (usable && DropFreedThumbnails(media, remakes) && !media.Save(staging)) {
      WriteTrace(0, "The restored media table could not be written into %s\n", staging.c_str());
      usable = false;
    }
  } catch (const std::exception& failure) {
    WriteTrace(0, "The backup of the library in %s is damaged too: %s\n", m_filesFolder.c_str(), failure.what());
    usable = false;
  }
  if (usable) CLibraryCommit::Step("backup staged");
  CCommitManifest manifest;
  for (const char* name : staged) manifest.m_files.push_back({0, name});
  std::error_code error;
  for (const char* name : kLibraryFiles) {
    // The backup is the library as it was: without the files it lacks.
    if (std::find(staged.begin(), staged.end(), name) == staged.end() && fs::exists(FilePathOf(name), error)) {
      manifest.m_removals.push_back({0, name});
    }
  }
  // Scene files of numbers that are no video of the restored table, or
  // whose video's files went since the backup (they may be another
  // video's now), go with the restore.
  if (usable) {
    std::set<std::int32_t> videos;
    try {
      CMediaTable media(staging + kMediaTableFileName, nullptr);
      media.Load();
      for (int i = 0; i < media.GetRecordCount(); ++i) {
        const CMediaRecord* record = media.GetRecord(i);
        if (record != nullptr && record->m_valid && record->m_kind == kMediaKindVideo) videos.insert(i);
      }
    } catch (const std::exception&) {
    }
    const std::string sceneFolder = m_commit->Root(1);
    for (const auto& [video, name] : CSceneManager::ListVideoFiles(sceneFolder)) {
      if (videos.count(video) != 0 && !m_freedUnknown && !Contains(m_freed.videos, video)) continue;
      manifest.m_removals.push_back({1, name});
    }
  }
  // The list of what was freed stays: it still describes this backup.
  m_recoveryNote = NoteText(kOpenRestored, remakes, message);
  CFreedLists unused;
  const bool sideStaged = usable && StageSideFiles(manifest, false, {}, unused);
  m_recoveryNote.clear();
  if (!sideStaged || !m_commit->Commit(manifest)) {
    if (usable) WriteTrace(0, "The backup of the library in %s could not be committed\n", m_filesFolder.c_str());
    m_commit->ClearStaging(0);
    ::rmdir(staging.c_str());
    return false;
  }
  CLibraryCommit::Step("restore committed");
  if (!FinishCommit(manifest, true)) {
    // Committed: the next open puts the files in place and tells.
    EMyUserDataError error(kOpenRefused);
    error.FormatMessage(
        "%s The restored files could not all be put in place; the library was not opened, and the restore is "
        "finished when it is opened next.",
        message.c_str());
    RefuseOpen(error);
  }
  m_thumbnailRemakes = std::move(remakes);
  return true;
}

// ---- recovering -------------------------------------------------------------------------

void CMediaLibrary::RebuildDamagedParts(const std::vector<std::string>& damaged, const std::string& keptText) {
  auto isDamaged = [&](const char* name) {
    return std::find(damaged.begin(), damaged.end(), name) != damaged.end();
  };
  const bool tagsDamaged = isDamaged(kTagTableFileName);
  const bool mediaDamaged = isDamaged(kMediaTableFileName);
  EmptyParts();
  int kept = 0;
  try {
    // A damaged tag table starts with the default fields; a damaged media
    // table keeps the records read whole before the damage. The other
    // parts load from their own files.
    if (tagsDamaged) {
      m_tagTable->LoadDefaults();
    } else {
      m_tagTable->Load();
    }
    if (mediaDamaged) {
      std::string damage;
      kept = m_mediaTable->LoadReadable(&damage);
      WriteTrace(0, "%d records of the damaged %s were read before the damage%s%s\n", kept,
                 FilePathOf(kMediaTableFileName).c_str(), damage.empty() ? "" : ": ", damage.c_str());
    } else {
      m_mediaTable->Load();
    }
  } catch (const EMyUserDataError& error) {
    if (error.GetCode() == kOpenRefused) RefuseOpen(error);
    throw;
  }
  if (tagsDamaged) {
    // The records' values numbered the values of the lost tag table; in
    // the new one they would name other values.
    for (int c = 0; c < m_mediaTable->GetFieldCount(); ++c) {
      m_mediaTable->ClearColumn(m_mediaTable->GetColumnList()[c]);
    }
  }
  if (mediaDamaged) {
    // Where the damage lies within the records that still parse is not
    // known: a thumbnail id read from damaged bytes may name another
    // media's picture. Every kept record gets its thumbnails made again
    // (queued as an import's), and the payloads they named go with the
    // commit below.
    for (int i = 0; i < m_mediaTable->GetRecordCount(); ++i) {
      CMediaRecord* record = m_mediaTable->GetRecord(i);
      if (record == nullptr || !record->m_valid) continue;
      if (record->m_smallThumbId < 0 && record->m_largeThumbId < 0) {
        if (record->m_kind == kMediaKindPicture) m_thumbnailRemakes.push_back(i);
        continue;
      }
      if (m_smallCache->Holds(record->m_smallThumbId)) m_smallCache->Delete(record->m_smallThumbId);
      if (m_largeCache->Holds(record->m_largeThumbId)) m_largeCache->Delete(record->m_largeThumbId);
      record->m_smallThumbId = -1;
      record->m_largeThumbId = -1;
      m_thumbnailRemakes.push_back(i);
    }
  }
  if (mediaDamaged && !tagsDamaged) {
    // Kept records carry no value the tag table does not have.
    const std::uint16_t* columns = m_mediaTable->GetColumnList();
    for (int i = 0; i < m_mediaTable->GetRecordCount(); ++i) {
      for (int c = 0; c < m_mediaTable->GetFieldCount(); ++c) {
        const int field = columns[c];
        const std::int32_t value = m_mediaTable->GetFieldValue(i, field);
        if (value < 0 || value == kNoTagValue) continue;
        const CTagField* tagField = field < kMaxTagFields ? m_tagTable->GetField(field) : nullptr;
        if (tagField != nullptr && tagField->GetValue(value) != nullptr) continue;
        const std::uint16_t none = kNoTagValue;
        m_mediaTable->SetValues(i, 1, &field, &none);
      }
    }
  }
  m_mediaTable->RebuildColumns(*m_tagTable);
  CopyDefaultFieldSlots(*m_tagTable);
  if (mediaDamaged) {
    // Scene files of records that were not kept go with the commit below:
    // a new video taking such a number must not find them.
    std::set<int> dropped;
    for (const auto& [video, name] : CSceneManager::ListVideoFiles(m_commit->Root(1))) {
      const CMediaRecord* record = m_mediaTable->GetRecord(video);
      if (record == nullptr || !record->m_valid || record->m_kind != kMediaKindVideo) dropped.insert(video);
    }
    for (int video : dropped) m_scenes1->DeleteVideoScenes(video);
  }
  // The tree is made anew from the tables: the old one names records of
  // the old files and groups by values of the old tag table. The albums
  // name tag values and stay only with their tag table.
  RebuildTree();
  if (!tagsDamaged) {
    try {
      m_albumList->Load();
    } catch (const std::exception& error) {
      WriteTrace(0, "The library file %s cannot be loaded: %s\n", FilePathOf(kAlbumStateFileName).c_str(),
                 error.what());
    }
  }
  char rebuilt[256];
  if (tagsDamaged && mediaDamaged) {
    if (kept > 0) {
      std::snprintf(rebuilt, sizeof rebuilt,
                    "the %d media read whole before the damage were kept, without their tags, and the fields start "
                    "anew",
                    kept);
    } else {
      std::snprintf(rebuilt, sizeof rebuilt, "the library starts empty");
    }
  } else if (tagsDamaged) {
    std::snprintf(rebuilt, sizeof rebuilt, "the media were kept, without their tags, and the fields start anew");
  } else if (kept > 0) {
    std::snprintf(rebuilt, sizeof rebuilt,
                  "the fields and tags were kept, and so were the %d media read whole before the damage", kept);
  } else {
    std::snprintf(rebuilt, sizeof rebuilt,
                  "the fields and tags were kept, and the list of media starts empty (no media could be read from "
                  "it)");
  }
  EMyUserDataError reset(kOpenRebuilt);
  reset.FormatMessage("%s damaged and no usable backup was found: %s.", keptText.c_str(), rebuilt);
  m_modified = 1;
  // Written at once, in place of the damaged files and with the note of
  // this recovery, in one commit.
  m_recoveryNote = NoteText(kOpenRebuilt, m_thumbnailRemakes, reset.what());
  if (!Flush()) WriteTrace(0, "The rebuilt library in %s could not be saved yet\n", m_filesFolder.c_str());
  // Told now; the note goes with the next flush.
  m_recoveryNote.clear();
  m_recoveryTold = true;
  throw reset;
}

void CMediaLibrary::Recover(const std::vector<std::string>& damaged) {
  COperationLock lock(*this, __func__);
  if (!lock.Owns()) {
    EMyInternalError error;
    error.FormatMessage("The media library is busy and was not recovered");
    throw error;
  }
  // The other files must be readable before anything is changed: a
  // recovery that stopped half way would leave the library worse than it
  // found it.
  for (const char* name : kLibraryFiles) {
    std::vector<std::uint8_t> bytes;
    int readError = 0;
    if (LoadFileBytes(FilePathOf(name), bytes, &readError) == FileLoad::kUnreadable) {
      try {
        ThrowUnreadableLibraryFile(FilePathOf(name), readError);
      } catch (const EMyUserDataError& error) {
        RefuseOpen(error);
      }
    }
  }
  // Each damaged file gets a dated second name beside the library; the
  // file itself stays until the commit below replaces it.
  const std::time_t now = std::time(nullptr);
  std::vector<std::pair<std::string, std::string>> kept;
  std::vector<std::string> madeNow;
  for (const std::string& name : damaged) {
    const std::string path = FilePathOf(name.c_str());
    std::error_code existsError;
    if (!fs::exists(path, existsError)) continue;
    std::string reason;
    bool created = false;
    const std::string keptPath = KeepDamagedCopy(path, now, &reason, &created);
    if (keptPath.empty()) {
      // Nothing may replace a damaged file that could not be kept: the
      // names made so far go, and the open is refused.
      for (const std::string& made : madeNow) ::unlink(made.c_str());
      EMyUserDataError error(kOpenRefused);
      error.FormatMessage(
          "The library file %s is damaged and could not be kept aside (%s). The library was not opened and "
          "nothing in it was changed.",
          path.c_str(), reason.c_str());
      RefuseOpen(error);
    }
    if (created) madeNow.push_back(keptPath);
    WriteTrace(0, "The damaged library file %s is kept as %s\n", path.c_str(), keptPath.c_str());
    kept.emplace_back(path, keptPath);
  }
  CLibraryCommit::Step("damaged files kept");
  // "The library file A (kept as B) was" / "The library files A (...) and
  // C (...) were".
  std::string keptText = kept.size() > 1 ? "The library files " : "The library file ";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) keptText += " and ";
    keptText += kept[i].first + " (kept as " + kept[i].second + ")";
  }
  keptText += kept.size() > 1 ? " were" : " was";
  if (kept.empty()) keptText = "A library file was";

  m_thumbnailRemakes.clear();
  EMyUserDataError restored(kOpenRestored);
  restored.FormatMessage(
      "%s damaged. The library was restored from the backup made when it was last opened; changes made since then "
      "are not in it.",
      keptText.c_str());
  if (RestoreUsableBackup(restored.what())) {
    try {
      EmptyParts();
      LoadRestoredParts();
    } catch (const EMyUserDataError& error) {
      if (error.GetCode() == kOpenRestored) {
        // Told now; the note goes with the next flush.
        m_recoveryTold = true;
        throw restored;
      }
    }
    m_thumbnailRemakes.clear();
  }
  RebuildDamagedParts(damaged, keptText);
}

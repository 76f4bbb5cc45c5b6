// Saving the library as one atomic commit (see library_commit.h): the four
// table files and the staged scene indexes are written into staging
// folders, the manifest commits them together with the removal of removed
// videos' scene files and the deletion of thumbnails the new tables no
// longer name, and only then are the files put in place and the
// thumbnails deleted.

#include "library/media_library.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/win/trace_file.h"
#include "library/library_file_names.h"
#include "library/scenes/scene_manager.h"
#include "library/storage/album_list.h"
#include "library/storage/library_commit.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"

namespace {

constexpr char kSmallCacheName[] = "Thumbnail";
constexpr char kLargeCacheName[] = "Thumbnail2";

}  // namespace

bool CMediaLibrary::Flush() {
  COperationLock lock(*this, __func__);
  // Not saved now: the library stays changed, so the next flush saves it.
  if (!lock.Owns()) return false;
  if (m_mediaTable->IsReadOnly()) return true;
  if (m_recoveryTold) {
    RemoveRecoveryNote();
    m_recoveryTold = false;
  }
  if (m_unfinishedCommit) {
    // A committed save whose files could not all be put in place: it is
    // finished before anything else is staged over it.
    const CCommitManifest manifest = *m_unfinishedCommit;
    if (!FinishCommit(manifest, false)) return false;
  }
  if (m_modified == 0 && m_commit->ListStaged(1).empty()) return true;
  // Only a committed save clears the flag: a save that failed is made again
  // by the next flush instead of being lost.
  if (!CommitSave()) return false;
  return !m_unfinishedCommit;
}

bool CMediaLibrary::CommitSave() {
  CLibraryCommit& commit = *m_commit;
  if (!commit.ClearStaging(0)) {
    WriteTrace(0, "The library in %s could not be saved: its staging folder cannot be made\n", m_filesFolder.c_str());
    return false;
  }
  const std::string staging = commit.StagingFolder(0);
  bool saved = true;
  auto note = [&](bool ok, const char* name) {
    if (ok) return;
    saved = false;
    WriteTrace(0, "The library file %s%s could not be saved\n", m_filesFolder.c_str(), name);
  };
  // The thumbnails the tables name reach the disk before the tables.
  note(m_smallCache->Flush(), kSmallCacheName);
  note(m_largeCache->Flush(), kLargeCacheName);
  ForgetLostThumbnails();
  CLibraryCommit::Step("thumbnails flushed");
  note(m_mediaTable->Save(staging), kMediaTableFileName);
  note(m_tagTable->Save(staging), kTagTableFileName);
  note(m_tree->Save(staging), kTreeFileName);
  note(m_albumList->Save(staging), kAlbumStateFileName);
  CLibraryCommit::Step("tables staged");

  CCommitManifest manifest;
  for (const char* name : kLibraryFiles) manifest.m_files.push_back({0, name});
  for (const std::string& name : commit.ListStaged(1)) manifest.m_files.push_back({1, name});
  m_scenes1->AddCommitWork(manifest, true);
  m_scenes2->AddCommitWork(manifest, false);
  manifest.m_deletes.push_back({kSmallCacheName, m_smallCache->GetDeferredDeletes()});
  manifest.m_deletes.push_back({kLargeCacheName, m_largeCache->GetDeferredDeletes()});
  // Videos whose scene files go, or become a new video's, with this commit.
  std::vector<std::int32_t> videosFreed;
  const CSceneManager::CRemovedVideos& removed = m_scenes1->GetRemovedVideos();
  videosFreed.insert(videosFreed.end(), removed.m_removed.begin(), removed.m_removed.end());
  for (const auto& entry : removed.m_reused) videosFreed.push_back(entry.first);
  CFreedLists freed;
  if (saved && !StageSideFiles(manifest, true, videosFreed, freed)) {
    WriteTrace(0, "The library in %s could not be saved: the files beside its tables could not be written\n",
               m_filesFolder.c_str());
    saved = false;
  }
  if (!saved || !commit.Commit(manifest)) {
    if (saved) WriteTrace(0, "The library in %s could not be committed\n", m_filesFolder.c_str());
    // The old library stays as it was; the scene indexes stay staged for the
    // next attempt.
    commit.ClearStaging(0);
    return false;
  }
  CLibraryCommit::Step("committed");
  // From here the new state is the library's, whatever happens next.
  m_modified = 0;
  if (!m_freedUnknown) m_freed = std::move(freed);
  m_recoveryNote.clear();
  m_scenes1->CommitDone();
  m_scenes2->CommitDone();
  FinishCommit(manifest, false);
  return true;
}

void CMediaLibrary::ForgetLostThumbnails() {
  std::vector<int> small, large;
  {
    // Adds put thumbnails without the table lock.
    std::lock_guard<std::mutex> puts(*m_thumbnailPutMutex);
    small = m_smallCache->TakeLostIds();
    large = m_largeCache->TakeLostIds();
  }
  if (small.empty() && large.empty()) return;
  // A payload that never reached the disk is no thumbnail: the record is
  // saved without it and its thumbnail is made again when it is shown.
  const std::set<int> lostSmall(small.begin(), small.end());
  const std::set<int> lostLarge(large.begin(), large.end());
  for (int i = 0; i < m_mediaTable->GetRecordCount(); ++i) {
    CMediaRecord* record = m_mediaTable->GetRecord(i);
    if (record == nullptr) continue;
    if (lostSmall.count(record->m_smallThumbId) != 0) record->m_smallThumbId = -1;
    if (lostLarge.count(record->m_largeThumbId) != 0) record->m_largeThumbId = -1;
  }
  WriteTrace(0, "%zu thumbnails of the library in %s could not be written; they are made again\n",
             small.size() + large.size(), m_filesFolder.c_str());
}

bool CMediaLibrary::FinishCommit(const CCommitManifest& manifest, bool atOpen) {
  const bool placed = m_commit->RollForward(manifest);
  if (placed) {
    CLibraryCommit::Step("files in place");
    DeleteCommittedThumbnails(manifest, atOpen);
  }
  if (!placed || !m_commit->Finish()) {
    WriteTrace(0, "The save of the library in %s is committed but not finished; it is finished later\n",
               m_filesFolder.c_str());
    m_unfinishedCommit = std::make_unique<CCommitManifest>(manifest);
    return false;
  }
  m_unfinishedCommit.reset();
  return true;
}

void CMediaLibrary::DeleteCommittedThumbnails(const CCommitManifest& manifest, bool atOpen) {
  for (const CCommitDeletes& deletes : manifest.m_deletes) {
    CThumbnailCache* cache = deletes.m_cache == kSmallCacheName   ? m_smallCache.get()
                             : deletes.m_cache == kLargeCacheName ? m_largeCache.get()
                                                                  : nullptr;
    if (cache == nullptr) {
      // A video's scene pictures: through the manager that has the video
      // open, if one has.
      CSceneManager* scenes = m_scenes2->GetCache() != nullptr &&
                                      std::filesystem::path(m_scenes2->GetCache()->GetBasePath()).filename() ==
                                          deletes.m_cache
                                  ? m_scenes2.get()
                                  : m_scenes1.get();
      scenes->DeleteCommittedPictures(deletes.m_cache, deletes.m_ids);
      continue;
    }
    if (atOpen) {
      cache->DeleteNow(std::vector<int>(deletes.m_ids.begin(), deletes.m_ids.end()));
    } else {
      // The cache's own list is the one the manifest holds, with a
      // compaction it may have noted.
      cache->ApplyDeferred();
    }
  }
}

void CMediaLibrary::RecoverInterruptedSave() {
  CCommitManifest manifest;
  std::string error;
  switch (m_commit->ReadPending(manifest, error)) {
    case CLibraryCommit::Pending::kCommitted:
      if (m_commit->Verify(manifest)) {
        WriteTrace(0, "Finishing the save of the library in %s that was interrupted\n", m_filesFolder.c_str());
        // Once finished, what the interrupted process left besides (a
        // thumbnail rewrite copy, temporaries) goes as after any crash.
        if (FinishCommit(manifest, true)) {
          m_commit->RemoveLeftovers({m_filesFolder + kSmallCacheName, m_filesFolder + kLargeCacheName});
        }
        break;
      }
      // The files it lists are not all there as it lists them: the save
      // never was whole, so the files in place stand.
      error = "its files are not all there";
      [[fallthrough]];
    case CLibraryCommit::Pending::kDamaged: {
      // A manifest is renamed into place whole, so a damaged one is damage
      // of the disk: it is kept for a look and the files are left as they
      // are.
      WriteTrace(0, "The library's save manifest is damaged (%s); it is kept beside\n", error.c_str());
      const std::string path = m_commit->TargetPath(0, kCommitManifestName);
      std::error_code renameError;
      std::filesystem::rename(path, path + ".damaged", renameError);
      // Which save the files in place come from is not known: the sums of
      // the last finished one would call them damaged.
      m_commit->RemoveSums();
      m_commit->RemoveLeftovers({m_filesFolder + kSmallCacheName, m_filesFolder + kLargeCacheName});
      break;
    }
    case CLibraryCommit::Pending::kNone:
      m_commit->RemoveLeftovers({m_filesFolder + kSmallCacheName, m_filesFolder + kLargeCacheName});
      break;
  }
  // Where restores were tried before they went through the commit.
  std::error_code removeError;
  std::filesystem::remove_all(m_filesFolder + ".restoring", removeError);
}

/*
 * Keeps the scene list of one open video in memory and ties it to an index file and a picture
 * cache on disk. OpenVideo loads the list, the editing methods change it, and SaveIndex writes
 * pictures first, then the index, and then releases deleted pictures. Without a commit object this
 * acts on the scene folder directly. With one, indexes go to a staging folder, and deletions wait
 * until AddCommitWork lists them and CommitDone clears them. A negative parent means the top-level
 * scenes, 0 or more the sub-scenes of that entry.
 */
#include "library/scenes/scene_manager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "imaging/core/cpu_info.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/image_record.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/yuv_convert.h"
#include "imaging/settings/path_helpers.h"
#include "library/items/media_item_factory.h"
#include "library/items/mpeg_item.h"
#include "library/scenes/scene_index.h"
#include "library/storage/library_commit.h"
#include "library/storage/storage_io.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_file.h"

namespace fs = std::filesystem;

namespace {

// A copy of a scene picture for the manager to keep: YUV images and
// surfaces become 24-bit RGB images of the same size, any other image is
// cloned. Null when the picture cannot be copied.
std::unique_ptr<CBaseImage> CopyScenePicture(CBaseImage& picture) {
  if (!picture.IsYuvFormat()) return CloneImage(&picture);
  auto converted = std::make_unique<CImageBuffer>(picture.GetWidth(), picture.GetHeight(), 24);
  bool ok = false;
  switch (picture.GetFormat()) {
    case kImageFormatYuvMemory:
      ConvertYuvToRgb(CCpuInfo().GetLevel(), *converted, static_cast<CYuvImage&>(picture));
      ok = true;
      break;
    case kImageFormatYuvPlainSurface:
    case kImageFormatYuy2Overlay:
      ok = ConvertYuy2ToRgb(picture, *converted);
      break;
    default:
      ok = BlitImage(*converted, nullptr, picture, nullptr) != 0;
      break;
  }
  if (!ok) return nullptr;
  return converted;
}

// Drops trailing separators of both kinds but keeps a lone one, so the root folder stays a valid
// path.
std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// The %04d in the formats is a minimum width: video 7 gives idx0007.cfg and video 12345 gives
// idx12345.cfg.
std::string Numbered(const char* format, int number) {
  char name[32];
  std::snprintf(name, sizeof(name), format, number);
  return name;
}

// Stores a picture the caller keeps: a payload that writes it as an image
// record.
class CBorrowedPicture : public CThumbnailPayload {
 public:
  explicit CBorrowedPicture(CBaseImage& picture) : m_picture(picture) {}
  int Load(CStream&) override { return 0; }
  std::int64_t Save(CStream& stream) override { return WriteImageToStream(&m_picture, stream); }

 private:
  // A reference, so the picture must outlive the payload; ReplaceScenePicture keeps the payload on
  // its stack for the one Put call.
  CBaseImage& m_picture;
};

}  // namespace

CSceneManager::CSceneManager(std::string sceneFolder) : m_sceneFolder(Trimmed(std::move(sceneFolder))) {}

CSceneManager::~CSceneManager() {
  Close(false);
}

std::string CSceneManager::IndexFilePath(const std::string& sceneFolder, int videoIndex) {
  return CombinePath(Trimmed(sceneFolder), Numbered("idx%04d.cfg", videoIndex));
}

std::string CSceneManager::CacheBasePath(const std::string& sceneFolder, int videoIndex) {
  return CombinePath(Trimmed(sceneFolder), Numbered("scene%04d", videoIndex));
}

void CSceneManager::SetCommit(const CLibraryCommit* commit, std::function<bool()> commitNow,
                              std::shared_ptr<CRemovedVideos> removedVideos) {
  m_commit = commit;
  m_commitNow = std::move(commitNow);
  // A null argument leaves the present record in place, because the other methods use it without a
  // null test.
  if (removedVideos) m_removedVideos = std::move(removedVideos);
}

int CSceneManager::OpenVideo(int videoIndex) {
  if (videoIndex < 0) return 0;
  // Opening the video that is already open keeps its list, with any changes not yet saved; opening
  // another one drops them in Forget.
  if (videoIndex == m_videoIndex) return 1;
  Forget();
  // This must come before LoadIndex: the entry in m_reused makes CurrentIndexPath pass over the
  // old video's index, so the new video starts with an empty list.
  if (m_removedVideos->m_removed.erase(videoIndex) != 0) {
    // A new video took the number of a removed one before the library was
    // committed: the old scenes are not its list, and their pictures go with
    // the commit (until then the committed library still shows them).
    m_removedVideos->m_reused[videoIndex] = CommittedPictureIds(videoIndex);
  }
  m_videoIndex = videoIndex;
  m_indexPath = IndexFilePath(m_sceneFolder, videoIndex);
  m_cache = std::make_unique<CThumbnailCache>(CacheBasePath(m_sceneFolder, videoIndex), false, false,
                                              kSceneCacheSlotBits, false);
  // Pictures stay until an index that no longer names them is saved.
  m_cache->SetDeferring(true);
  try {
    // The result is not needed: a video without an index file opens with no scenes. A damaged file
    // is reported by the exception.
    LoadIndex();
  } catch (const EMyUserDataError&) {
    // The damaged file stays as it is: nothing is open, so nothing saves
    // over it.
    Forget();
    throw;
  }
  return 1;
}

bool CSceneManager::LoadIndex() {
  m_entries.clear();
  m_firstValue = 1;
  if (m_indexPath.empty()) return false;
  std::vector<std::uint8_t> bytes;
  const std::string path = CurrentIndexPath();
  if (!LoadWholeFile(path, bytes)) return false;
  CSceneIndex index = ReadSceneIndex(bytes.data(), bytes.size(), path);
  m_firstValue = index.m_firstValue;
  m_entries = std::move(index.m_entries);
  return true;
}

std::string CSceneManager::CurrentIndexPath() const {
  // A staged index is newer than the committed one, so it is read first; otherwise a video opened
  // again before the commit would show its old list.
  if (m_commit == nullptr || m_videoIndex < 0) return m_indexPath;
  const std::string staged = m_commit->StagedPath(1, fs::path(m_indexPath).filename().string());
  if (PathExists(staged)) return staged;
  // The committed index of a number a new video took is the old video's.
  return m_removedVideos->m_reused.count(m_videoIndex) != 0 ? std::string() : m_indexPath;
}

// Reads the committed file directly, not the staged one, because these are the pictures the
// committed library still shows. Negative ids mean no picture and are left out.
std::vector<int> CSceneManager::CommittedPictureIds(int videoIndex) const {
  std::vector<int> ids;
  const std::string path = IndexFilePath(m_sceneFolder, videoIndex);
  std::vector<std::uint8_t> bytes;
  if (!LoadWholeFile(path, bytes)) return ids;
  try {
    const CSceneIndex index = ReadSceneIndex(bytes.data(), bytes.size(), path);
    for (const auto& entry : index.m_entries) {
      if (entry->m_scene && entry->m_scene->m_thumbnailId >= 0) ids.push_back(entry->m_scene->m_thumbnailId);
      for (const auto& sub : entry->m_subScenes) {
        if (sub->m_thumbnailId >= 0) ids.push_back(sub->m_thumbnailId);
      }
    }
  } catch (const EMyUserDataError&) {
    // A damaged index names nothing that can be found.
  }
  return ids;
}

// The order protects the index on disk: the pictures it names are written before it, and the
// pictures it drops are deleted after it. A failure on the way returns false with the old index
// still in place.
bool CSceneManager::SaveIndex() {
  if (m_videoIndex < 0 || m_indexPath.empty()) return false;
  // The pictures the index names reach the disk first. Pictures that could
  // not be written are no pictures: the scenes lose them rather than name
  // payloads that are not there.
  if (m_cache && !m_cache->Flush()) {
    // The lost ids are cleared in memory and this save stops, so a later save writes an index that
    // no longer names them.
    const std::vector<int> lost = m_cache->TakeLostIds();
    auto forget = [&](CVideoScene& scene) {
      if (std::find(lost.begin(), lost.end(), scene.m_thumbnailId) != lost.end()) scene.m_thumbnailId = kNoScenePicture;
    };
    for (auto& entry : m_entries) {
      if (entry->m_scene) forget(*entry->m_scene);
      for (auto& sub : entry->m_subScenes) forget(*sub);
    }
    return false;
  }
  const std::string name = fs::path(m_indexPath).filename().string();
  if (m_commit != nullptr) {
    std::error_code error;
    fs::create_directories(m_commit->StagingFolder(1), error);
  }
  // The target is the staged file when there is a commit object, otherwise the index itself.
  CReplaceFile file(m_commit != nullptr ? m_commit->StagedPath(1, name) : m_indexPath);
  if (!file.Open()) return false;
  if (!WriteSceneIndex(file.Stream(), m_firstValue, m_entries)) return false;
  if (!file.Commit()) return false;
  // The saved index no longer names the pictures deleted until now.
  std::vector<int> deletes;
  // Taken after the file is committed, so that a save that failed earlier leaves the deletions
  // with the cache for the next one.
  if (m_cache) deletes = m_cache->TakeDeferredDeletes();
  if (m_commit == nullptr) {
    if (m_cache && !deletes.empty()) m_cache->DeleteNow(deletes);
    return true;
  }
  // Several saves may come before one commit, so the ids are added to those already waiting for
  // this video.
  auto& waiting = m_pictureDeletes[m_videoIndex];
  waiting.insert(waiting.end(), deletes.begin(), deletes.end());
  // Without a commit callback, success means that the index is staged, not that the library has
  // been committed.
  return m_commitNow ? m_commitNow() : true;
}

CSceneEntry* CSceneManager::GetEntry(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) return nullptr;
  return m_entries[static_cast<std::size_t>(index)].get();
}

std::vector<std::unique_ptr<CVideoScene>>* CSceneManager::SubScenes(int parent) const {
  CSceneEntry* entry = GetEntry(parent);
  return entry != nullptr ? &entry->m_subScenes : nullptr;
}

const CVideoScene* CSceneManager::FindScene(int parent, int index) const {
  // With a negative parent, index selects the entry and the result is its top-level scene, which
  // may be null.
  if (parent < 0) {
    const CSceneEntry* entry = GetEntry(index);
    return entry != nullptr ? entry->m_scene.get() : nullptr;
  }
  const auto* list = SubScenes(parent);
  if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
  return (*list)[static_cast<std::size_t>(index)].get();
}

int CSceneManager::GetSceneCount(int parent) const {
  if (parent < 0) return static_cast<int>(m_entries.size());
  const auto* list = SubScenes(parent);
  return list != nullptr ? static_cast<int>(list->size()) : 0;
}

// Loads the picture on demand. A null result means there is no such scene; a scene whose picture
// cannot be loaded is still returned, with m_picture empty.
CVideoScene* CSceneManager::GetScene(int parent, int index, bool loadPicture) {
  auto* scene = const_cast<CVideoScene*>(FindScene(parent, index));
  if (scene == nullptr || !loadPicture || scene->m_picture || !m_cache) return scene;
  const int id = scene->m_thumbnailId;
  if (id < 0) return scene;
  // An id read from the index names a file of the cache; one that does not
  // exist is no picture (a read must not create it).
  const std::string file = CThumbnailFile::MakeName(m_cache->GetBasePath(), id >> kSceneCacheSlotBits, false);
  if (!PathExists(file)) return scene;
  // Whatever a failed read left behind is dropped, so a picture that is set can be shown.
  if (m_cache->Get(id, *scene) <= 0) scene->m_picture.reset();
  return scene;
}

// Works on top-level scenes. The end becomes a length: a start of 1000 and an end of 5000 give
// 4000. The change stays in memory until the next SaveIndex.
bool CSceneManager::SetSceneEnd(int parent, int index, int endMs) {
  if (parent >= 0) return false;
  CSceneEntry* entry = GetEntry(index);
  if (entry == nullptr || !entry->m_scene) return false;
  CVideoScene& scene = *entry->m_scene;
  // Computed in 64 bits, because a start read from a file may be negative and the difference may
  // not fit in 32.
  const std::int64_t length = static_cast<std::int64_t>(endMs) - scene.m_start;
  if (length <= 0 || length > INT32_MAX) return false;
  scene.m_length = static_cast<std::int32_t>(length);
  return true;
}

// Once stored, the picture is released from memory and GetScene loads it again by its id. On
// failure it stays in the scene, so a later call can retry.
bool CSceneManager::StorePicture(CVideoScene& scene) {
  if (!scene.m_picture || !m_cache) return false;
  const int id = m_cache->Put(scene);
  if (id < 0) return false;
  scene.m_thumbnailId = id;
  scene.m_picture.reset();
  return true;
}

void CSceneManager::DeletePicture(CVideoScene& scene) {
  // While a video is open its cache defers deletions, so the payload stays until an index without
  // this id has been saved.
  if (m_cache && scene.m_thumbnailId >= 0) m_cache->Delete(scene.m_thumbnailId);
  scene.m_thumbnailId = kNoScenePicture;
  scene.m_picture.reset();
}

// Returns the position of the new scene, or -1. The index is not saved here; CommitPictures does
// that after the scenes have been added.
int CSceneManager::InsertScene(int parent, CImageHolder& description) {
  if (m_videoIndex < 0) return -1;
  auto record = std::make_unique<CVideoScene>(description.m_start, description.m_length);
  if (description.m_picture) record->m_picture = CopyScenePicture(*description.m_picture);
  if (parent < 0) {
    // A picture that cannot be stored now stays for the next commit.
    StorePicture(*record);
    auto entry = std::make_unique<CSceneEntry>();
    entry->m_scene = std::move(record);
    m_entries.push_back(std::move(entry));
    return static_cast<int>(m_entries.size()) - 1;
  }
  auto* list = SubScenes(parent);
  if (list == nullptr) return -1;
  // A sub-scene keeps its picture in memory until CommitPictures is called for this parent.
  list->push_back(std::move(record));
  return static_cast<int>(list->size()) - 1;
}

int CSceneManager::InsertSceneAt(int parent, int position, std::unique_ptr<CVideoScene> record) {
  if (m_videoIndex < 0 || !record) return -1;
  if (parent >= 0) {
    auto* list = SubScenes(parent);
    if (list == nullptr) return -1;
    // The position is clamped to the list: with 3 scenes, -2 inserts at 0 and 9 appends at 3. The
    // position really used is returned.
    const std::size_t at = std::min(static_cast<std::size_t>(std::max(position, 0)), list->size());
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
    return static_cast<int>(at);
  }
  auto entry = std::make_unique<CSceneEntry>();
  entry->m_scene = std::move(record);
  const std::size_t at = std::min(static_cast<std::size_t>(std::max(position, 0)), m_entries.size());
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return static_cast<int>(at);
}

int CSceneManager::SplitScene(const std::string& videoPath, int parent, int index, int offsetMs) {
  auto* scene = const_cast<CVideoScene*>(FindScene(parent, index));
  // Both parts must keep some length, so an offset at either end of the scene is refused.
  if (scene == nullptr || offsetMs <= 0 || offsetMs >= scene->m_length) return -1;
  // Times read from a file may sit near the ends of the range.
  if (static_cast<std::int64_t>(scene->m_start) + offsetMs > INT32_MAX) return -1;
  // Built before the old scene is shortened, because it needs the full length. Splitting a scene
  // of 10000 ms from 2000 at offset 4000 leaves 2000 to 6000 and adds 6000 to 12000.
  auto record = std::make_unique<CVideoScene>(scene->m_start + offsetMs, scene->m_length - offsetMs);
  scene->m_length = offsetMs;

  // The new scene's picture: the video's frame at its start.
  try {
    std::unique_ptr<CMediaItem> item = CreateMediaItem(videoPath, record->m_start, 0, 1);
    auto* video = dynamic_cast<CMpegItem*>(item.get());
    if (video != nullptr && video->MakeFrameThumbnail()) record->m_picture = video->TakeThumbnail();
  } catch (const EMyError&) {
    // A video that cannot be decoded there leaves the scene without picture.
  } catch (const std::exception&) {
  }
  StorePicture(*record);
  // Unlike in InsertScene, a picture that could not be stored is not kept for a later try.
  record->m_picture.reset();

  // For a top-level scene the new entry has no sub-scenes; those of the split scene stay with its
  // first part.
  const int position = InsertSceneAt(parent, index + 1, std::move(record));
  SaveIndex();
  return position;
}

bool CSceneManager::MergeScenes(int index, int count) {
  if (count < 1 || index < 0 || static_cast<std::int64_t>(index) + count > static_cast<std::int64_t>(m_entries.size()))
    return false;
  // All entries are checked before any is changed, so a refused merge leaves the list as it was.
  for (int i = index; i < index + count; ++i) {
    if (!m_entries[static_cast<std::size_t>(i)]->m_scene) return false;
  }
  CVideoScene& first = *m_entries[static_cast<std::size_t>(index)]->m_scene;
  const CVideoScene& last = *m_entries[static_cast<std::size_t>(index + count - 1)]->m_scene;
  // Runs from the start of the first scene to the end of the last, gaps included: with a first
  // start of 1000 and a last scene of 2000 ms at 7000, the length is 8000. It is computed before
  // the loop below destroys the last entry.
  const std::int64_t length = static_cast<std::int64_t>(last.m_start) + last.m_length - first.m_start;
  if (length < 0 || length > INT32_MAX) return false;
  first.m_length = static_cast<std::int32_t>(length);
  for (int i = 1; i < count; ++i) {
    // Each erase moves the next entry down, so the one to remove stays at index + 1. Its
    // sub-scenes go with it; those of the first entry stay.
    CSceneEntry& gone = *m_entries[static_cast<std::size_t>(index + 1)];
    DeletePicture(*gone.m_scene);
    for (auto& sub : gone.m_subScenes) DeletePicture(*sub);
    m_entries.erase(m_entries.begin() + index + 1);
  }
  SaveIndex();
  return true;
}

bool CSceneManager::ReplaceScenePicture(int index, CBaseImage& picture, int thumbnailOffsetMs) {
  CSceneEntry* entry = GetEntry(index);
  if (entry == nullptr || !entry->m_scene || !m_cache) return false;
  CVideoScene& scene = *entry->m_scene;
  // Store the new picture first, so that a failure keeps the old one.
  CBorrowedPicture payload(picture);
  const int id = m_cache->Put(payload);
  if (id < 0) return false;
  // DeletePicture also clears the id, so the new id has to be set after it.
  DeletePicture(scene);
  scene.m_thumbnailId = id;
  scene.m_thumbnailOffset = thumbnailOffsetMs;
  SaveIndex();
  return true;
}

bool CSceneManager::RemoveScene(int index) {
  CSceneEntry* entry = GetEntry(index);
  if (entry == nullptr) return false;
  // The pictures are deleted before the erase, which destroys the entry and the ids it holds.
  if (entry->m_scene) DeletePicture(*entry->m_scene);
  for (auto& sub : entry->m_subScenes) DeletePicture(*sub);
  m_entries.erase(m_entries.begin() + index);
  SaveIndex();
  return true;
}

// Stores the pictures still in memory for one level and saves the index. Scenes without such a
// picture are passed over by StorePicture, so calling this again is harmless.
void CSceneManager::CommitPictures(int parent) {
  if (m_videoIndex < 0) return;
  if (parent < 0) {
    for (auto& entry : m_entries) {
      if (entry->m_scene) StorePicture(*entry->m_scene);
    }
  } else if (auto* list = SubScenes(parent)) {
    for (auto& scene : *list) StorePicture(*scene);
  }
  SaveIndex();
}

int CSceneManager::GetSceneMark(int parent, int index) const {
  const CVideoScene* scene = FindScene(parent, index);
  return scene != nullptr ? scene->m_mark : 0;
}

// Marks live in memory: the index record has no field for them, so they are gone once the video is
// closed and opened again.
bool CSceneManager::SetSceneMark(int parent, int index, int value) {
  auto* scene = const_cast<CVideoScene*>(FindScene(parent, index));
  if (scene == nullptr) return false;
  scene->m_mark = value;
  return true;
}

void CSceneManager::Forget() {
  // Deletions no saved index stands for are dropped: the index on disk
  // still names those pictures.
  m_cache.reset();  // closes and flushes
  m_entries.clear();
  m_firstValue = 1;
  m_indexPath.clear();
  m_videoIndex = -1;
}

// Without forget, the pictures are flushed and the video stays open. With it, the list is dropped
// and changes that were not saved are lost.
void CSceneManager::Close(bool forget) {
  if (m_cache) m_cache->Flush();
  if (forget) Forget();
}

void CSceneManager::DeleteVideoScenes(int videoIndex) {
  // Closed first, even when another video is open, so that the cache does not hold files that are
  // about to go.
  Close(true);
  if (videoIndex < 0) return;
  if (m_commit != nullptr) {
    // The files go with the library's next commit; until then the committed
    // library still has the video and its scenes.
    ::unlink(m_commit->StagedPath(1, fs::path(IndexFilePath(m_sceneFolder, videoIndex)).filename().string()).c_str());
    // The whole set of files will be removed, so single picture deletions and the reuse record for
    // this number no longer apply.
    m_pictureDeletes.erase(videoIndex);
    m_removedVideos->m_reused.erase(videoIndex);
    m_removedVideos->m_removed.insert(videoIndex);
    return;
  }
  RemoveVideoFiles(videoIndex);
}

std::vector<std::string> CSceneManager::VideoFileNames(int videoIndex) const {
  std::vector<std::string> names;
  const std::string base = fs::path(CacheBasePath(m_sceneFolder, videoIndex)).filename().string();
  const std::string index = fs::path(IndexFilePath(m_sceneFolder, videoIndex)).filename().string();
  std::error_code error;
  for (fs::directory_iterator it(m_sceneFolder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    // The character after the base name is tested so that one number does not match a longer one:
    // scene1000 takes scene1000.tlb and names starting with scene1000_, but not scene10000.tlb.
    const bool picture = name.compare(0, base.size(), base) == 0 &&
                         (name == base + ".tlb" || (name.size() > base.size() && name[base.size()] == '_'));
    if (name == index || picture) names.push_back(name);
  }
  // Directory order is unspecified; sorting gives the same list for the same files.
  std::sort(names.begin(), names.end());
  return names;
}

// Adds the waiting picture deletions and, when removedVideos is set, the files of removed videos
// and the old pictures and index of reused numbers. Nothing is cleared here, so the work can be
// listed again until CommitDone.
void CSceneManager::AddCommitWork(CCommitManifest& manifest, bool removedVideos) const {
  auto deletes = [&](int video, const std::vector<int>& ids) {
    if (ids.empty()) return;
    manifest.m_deletes.push_back({fs::path(CacheBasePath(m_sceneFolder, video)).filename().string(),
                                  std::vector<std::int32_t>(ids.begin(), ids.end())});
  };
  for (const auto& [video, ids] : m_pictureDeletes) deletes(video, ids);
  if (!removedVideos) return;
  for (int video : m_removedVideos->m_removed) {
    for (const std::string& name : VideoFileNames(video)) manifest.m_removals.push_back({1, name});
  }
  for (const auto& [video, ids] : m_removedVideos->m_reused) {
    deletes(video, ids);
    // The old index goes unless the new video's list replaces it.
    const std::string index = fs::path(IndexFilePath(m_sceneFolder, video)).filename().string();
    if (!PathExists(m_commit->StagedPath(1, index))) manifest.m_removals.push_back({1, index});
  }
}

// To be called once the commit has gone through: it drops the record of removals and deletions,
// which could not be listed again afterwards.
void CSceneManager::CommitDone() {
  m_removedVideos->m_removed.clear();
  m_removedVideos->m_reused.clear();
  m_pictureDeletes.clear();
}

void CSceneManager::DeleteCommittedPictures(const std::string& cacheName, const std::vector<std::int32_t>& ids) {
  const std::string base = CombinePath(m_sceneFolder, cacheName);
  const std::vector<int> list(ids.begin(), ids.end());
  // When these pictures belong to the open video, its own cache deletes them, so that two cache
  // objects do not work on the same files.
  if (m_cache && m_cache->GetBasePath() == base) {
    m_cache->DeleteNow(list);
    return;
  }
  // Without its first file there is no cache to delete from, and none is opened.
  if (!PathExists(base + ".tlb")) return;
  CThumbnailCache cache(base, false, false, kSceneCacheSlotBits, false);
  cache.DeleteNow(list);
}

void CSceneManager::RemoveVideoFiles(int videoIndex) const {
  const std::string base = CacheBasePath(m_sceneFolder, videoIndex);
  // The first picture file, then the further ones as long as they follow.
  for (int number = 0;; ++number) {
    const std::string name = CThumbnailFile::MakeName(base, number, false);
    ::unlink((name + "_bck").c_str());
    // Number 0 may be missing without ending the loop; from number 1 on, the first file that
    // cannot be removed ends it.
    if (::unlink(name.c_str()) != 0 && number > 0) break;
  }
  ::unlink(IndexFilePath(m_sceneFolder, videoIndex).c_str());
}

std::vector<std::pair<int, std::string>> CSceneManager::ListVideoFiles(const std::string& sceneFolder) {
  std::vector<std::pair<int, std::string>> files;
  std::error_code error;
  for (fs::directory_iterator it(sceneFolder, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    int video = -1;
    // sscanf counts the numbers it converts, so a name matches by its beginning and its number,
    // whatever follows them.
    if (std::sscanf(name.c_str(), "idx%d.cfg", &video) == 1 || std::sscanf(name.c_str(), "scene%d", &video) == 1) {
      if (video >= 0) files.emplace_back(video, name);
    }
  }
  // Pairs sort by video number first and then by name, so the files of one video stand together.
  std::sort(files.begin(), files.end());
  return files;
}

void CSceneManager::ClearFolder() {
  Close(true);
  if (m_commit != nullptr) {
    // Every video's files go with the library's next commit.
    std::error_code error;
    for (fs::directory_iterator it(m_sceneFolder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      int video = -1;
      if (std::sscanf(name.c_str(), "idx%d.cfg", &video) == 1 || std::sscanf(name.c_str(), "scene%d", &video) == 1) {
        if (video >= 0) m_removedVideos->m_removed.insert(video);
      }
    }
    // Every video found is now marked for removal, so the finer records and the staged files have
    // nothing left to add.
    m_pictureDeletes.clear();
    m_removedVideos->m_reused.clear();
    m_commit->ClearStaging(1);
    return;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(m_sceneFolder, ec)) {
    std::error_code fileError;
    // Subfolders are left alone, and a file that cannot be removed does not stop the loop.
    if (entry.is_regular_file(fileError)) std::filesystem::remove(entry.path(), fileError);
  }
}

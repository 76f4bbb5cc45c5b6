#pragma once
// CSceneManager: the scene list of one video at a time, kept in the folder
// "VideoScene" of the library's settings folder:
//   idx%04d.cfg    the scene index (see scene_index.h), named by the video's
//                  media index;
//   scene%04d.tlb  the scene pictures, a private thumbnail cache of 4096
//                  slots per file (further files scene%04d_1.tlb, ...).
//
// A video has top-level scenes; each may have sub-scenes. Positions are
// dense: scene i of a list is the i-th. "parent" arguments choose the list:
// negative is the top-level list, 0 or more the sub-scenes of that top-level
// scene. Every change that alters the list saves the index file at once.
// Pictures live in memory only between their arrival and the next store or
// commit; a stored picture is named by its thumbnail id in the scene cache.
//
// A damaged index file (a count that runs past the data) is refused with
// EMyUserDataError by OpenVideo; a missing one is an empty list. The manager
// runs on one thread (the scene cache has no lock).
//
// Saving is crash-safe. The pictures an index names are on the disk before
// the index is; a picture replaced or removed is deleted from the cache only
// once an index that no longer names it is saved, so the index on disk
// always finds its pictures. A manager on its own saves an index by
// replacing the file. A manager inside a library is given the library's
// commit (SetCommit): it writes its index into the commit's staging folder
// and asks the library to commit, so that scene lists, the removal of a
// removed video's scene files and the deletion of replaced pictures are
// part of the library's single atomic save.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/scenes/video_scene.h"

class CBaseImage;
class CImageHolder;
class CLibraryCommit;
class CThumbnailCache;
struct CCommitManifest;

inline constexpr char kSceneFolderName[] = "VideoScene";
// Slot bits of the scene cache: 4096 pictures per file.
inline constexpr int kSceneCacheSlotBits = 12;

class CSceneManager {
 public:
  // Nothing open. The folder is the scene folder itself (it is not created
  // here).
  explicit CSceneManager(std::string sceneFolder);
  // Flushes the scene cache.
  ~CSceneManager();
  CSceneManager(const CSceneManager&) = delete;
  CSceneManager& operator=(const CSceneManager&) = delete;

  // Makes the video's scene list the current one: 1. Nothing happens when
  // the video is already open. Otherwise the previous video's cache is
  // flushed and its list dropped, and the index file is loaded (a missing
  // file gives an empty list). A damaged index file raises EMyUserDataError;
  // the manager then has no video open. A negative index opens nothing (0).
  int OpenVideo(int videoIndex);
  // The open video's media index, -1 when none.
  int GetOpenVideo() const { return m_videoIndex; }

  // parent negative: the number of top-level scenes; 0 or more: the number
  // of sub-scenes of that top-level scene (0 when there is no such scene).
  int GetSceneCount(int parent) const;
  // The scene record, owned by the manager; null when there is no such
  // scene. With loadPicture a record without picture reads it from the
  // cache (a missing or unreadable picture leaves it without one). A caller
  // may take the picture over (m_picture).
  CVideoScene* GetScene(int parent, int index, bool loadPicture);

  // Top-level scenes only: length = end - start. False (nothing changed)
  // for a sub-scene, no such scene, or a length that would not be above 0
  // and fit in int32.
  bool SetSceneEnd(int parent, int index, int endMs);

  // Adds a scene (start, length and picture of the description; the picture
  // stays the caller's, a copy is kept, YUV pictures as 24-bit RGB).
  // parent negative: a new top-level scene at the end, its picture stored in
  // the cache at once; otherwise the end of that scene's sub-scenes, its
  // picture stored by the next CommitPictures. The position of the new
  // scene; -1 when there is no such parent. Does not save the index file.
  int InsertScene(int parent, CImageHolder& scene);
  // Inserts a record at a position (clamped to the list): parent 0 or more
  // into that scene's sub-scenes, negative as a new top-level scene; later
  // scenes move up by one. The position used; -1 (the record dropped) when
  // there is no such parent.
  int InsertSceneAt(int parent, int position, std::unique_ptr<CVideoScene> record);

  // Splits scene `index` of the list at offsetMs from its start: the scene
  // keeps offsetMs, a new scene after it takes the rest, with a picture made
  // from the video at path at the new start. The new scene's position; -1
  // (nothing changed) for no such scene, an offset outside 1..length-1 or a
  // new start past the int32 range.
  int SplitScene(const std::string& videoPath, int parent, int index, int offsetMs);
  // Merges top-level scenes index .. index + count - 1 into the first: its
  // length reaches the end of the last; the others go with their sub-scenes
  // and pictures. False (nothing changed) unless count is at least 1, every
  // scene of the range exists and the merged length fits (0 to INT32_MAX).
  bool MergeScenes(int index, int count);
  // Top-level scene `index` gets a new picture: the old one and its cache
  // entry go, a copy of `picture` is stored and its id kept with the
  // thumbnail offset; the index file is saved. False for no such scene or
  // when the picture could not be stored.
  bool ReplaceScenePicture(int index, CBaseImage& picture, int thumbnailOffsetMs);
  // Removes top-level scene `index` with its sub-scenes and their pictures;
  // later scenes move down; the index file is saved. False for no such scene.
  bool RemoveScene(int index);
  // Stores every picture held in memory by the list (top level for a
  // negative parent, else that scene's sub-scenes), keeps the ids and drops
  // the pictures; then saves the index file. A picture that cannot be stored
  // stays in memory.
  void CommitPictures(int parent);

  // The mark of the scene (parent negative: top-level scene index, else
  // sub-scene index of that top-level scene); 0 for no such scene.
  int GetSceneMark(int parent, int index) const;
  // Sets it; false for no such scene.
  bool SetSceneMark(int parent, int index, int value);

  // Flushes the scene cache; with forget the open video's list and cache are
  // dropped and no video is open.
  void Close(bool forget);
  // Flushes, forgets the open video and deletes the video's scene files
  // (idx%04d.cfg, scene%04d.tlb and its further files) when they exist.
  void DeleteVideoScenes(int videoIndex);
  // Flushes, forgets the open video and deletes every file of the scene
  // folder.
  void ClearFolder();

  // Writes the open video's index file (replacing it whole); false when no
  // video is open or it could not be written.
  bool SaveIndex();
  // Reads the open video's index file into the list: false (empty list) when
  // there is none; EMyUserDataError (empty list) when it is damaged.
  bool LoadIndex();

  const std::string& GetSceneFolder() const { return m_sceneFolder; }
  // The open video's index file path ("" when none).
  const std::string& GetIndexPath() const { return m_indexPath; }
  // The index file's first value (1 for a new list).
  std::int32_t GetFirstValue() const { return m_firstValue; }
  // Sets it (1: the video's scenes were detected); written by the next save.
  void SetFirstValue(std::int32_t value) { m_firstValue = value; }
  // The open video's scene cache; null when none is open.
  CThumbnailCache* GetCache() const { return m_cache.get(); }

  // What removed videos leave to the library's next commit, shared by the
  // managers of one library.
  struct CRemovedVideos {
    // Videos whose scene files go.
    std::set<int> m_removed;
    // Removed videos whose number a new video took before the commit: the
    // old video's pictures (these ids) go and its index is not the new
    // video's list, but the files stay for the new video.
    std::map<int, std::vector<int>> m_reused;
  };

  // Joins the library's commit: the commit's root 1 is this manager's
  // folder; `commitNow` commits the library (true when committed). The
  // managers of one library share `removedVideos`, so that neither shows a
  // removed video's scenes for a new video that took its number.
  void SetCommit(const CLibraryCommit* commit, std::function<bool()> commitNow,
                 std::shared_ptr<CRemovedVideos> removedVideos);
  // Adds what this manager's saves wait for to a commit being made: the
  // picture deletions of saved indexes (cache names "scene%04d") and, with
  // `removedVideos` (from one manager of the library), what the removed
  // videos leave. The staged indexes are found in the staging folder by
  // the library.
  void AddCommitWork(CCommitManifest& manifest, bool removedVideos) const;
  // The commit that held AddCommitWork's work is on disk: forgets it.
  void CommitDone();
  // Deletes pictures of a committed save from a video's cache (the open one
  // or the files of another video).
  void DeleteCommittedPictures(const std::string& cacheName, const std::vector<std::int32_t>& ids);

  // The videos whose scene files go (or are another video's) with the next
  // commit.
  const CRemovedVideos& GetRemovedVideos() const { return *m_removedVideos; }
  // Every scene file in the folder (index and picture files) with the
  // number of its video.
  static std::vector<std::pair<int, std::string>> ListVideoFiles(const std::string& sceneFolder);
  // File paths of a video's scene files in the folder.
  static std::string IndexFilePath(const std::string& sceneFolder, int videoIndex);
  static std::string CacheBasePath(const std::string& sceneFolder, int videoIndex);

 private:
  CSceneEntry* GetEntry(int index) const;
  const CVideoScene* FindScene(int parent, int index) const;
  // The list chosen by parent; null when parent names no top-level scene.
  std::vector<std::unique_ptr<CVideoScene>>* SubScenes(int parent) const;
  // Stores the record's picture in the cache, keeps the id and drops the
  // picture; false (picture kept) when it could not be stored.
  bool StorePicture(CVideoScene& scene);
  void DeletePicture(CVideoScene& scene);
  void Forget();
  // Where the open video's index is read from: a staged index not yet
  // committed wins over the committed one.
  std::string CurrentIndexPath() const;
  // The picture ids the committed index of a video names.
  std::vector<int> CommittedPictureIds(int videoIndex) const;
  // Removes the video's index and picture files now.
  void RemoveVideoFiles(int videoIndex) const;
  // The names of the video's scene files present in the folder.
  std::vector<std::string> VideoFileNames(int videoIndex) const;

  int m_videoIndex = -1;
  std::string m_sceneFolder;
  std::string m_indexPath;
  std::unique_ptr<CThumbnailCache> m_cache;
  std::vector<std::unique_ptr<CSceneEntry>> m_entries;
  std::int32_t m_firstValue = 1;
  const CLibraryCommit* m_commit = nullptr;
  std::function<bool()> m_commitNow;
  // Waiting for the library's next commit: videos whose files go, and the
  // pictures that saved indexes no longer name, by video.
  std::shared_ptr<CRemovedVideos> m_removedVideos = std::make_shared<CRemovedVideos>();
  std::map<int, std::vector<int>> m_pictureDeletes;
};

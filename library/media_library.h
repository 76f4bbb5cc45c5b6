#pragma once
// CMediaLibrary: the library database of the program. One object owns every
// library file (media table, tag table, media tree, album list, collection
// settings, age list, both video scene managers, the small and large
// thumbnail caches and the face index) and answers every question about
// media, fields, tags, views and scenes. It opens, saves, backs up and
// recovers its files together.
//
// The operations are spread over a few source files by concern:
//   media_library.cpp          construction, files, flush, backup, recovery,
//                              the table lock
//   media_library_fields.cpp   fields, tag values and field texts
//   media_library_records.cpp  records, links, marks, hidden media, items
//   media_library_views.cpp    filters, the tree's current node and the
//                              view lists, searches, sorting and titles
//
// Threads: everything runs on the UI thread without a lock, apart from the
// operations that add and remove media or read thumbnails, which hold the
// process-wide named mutex "MutexToMediaTable" (waits of at most 1000 ms).
// A reader on another thread (the scan worker) runs its reads of the path
// index and the records through RunLocked, under the same mutex.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "library/media_filter_list.h"
#include "library/media_id.h"
#include "library/storage/sort_orders.h"
#include "platform/win/types.h"

class CAgeList;
class CAlbumList;
class CBaseImage;
class CCollectionConfig;
class CMediaFileInfo;
class CMediaItem;
class CMediaTable;
class CNamedMutex;
class CPathIndex;
class CTagTable;
class CThumbnailCache;

inline constexpr char kMediaTableMutexName[] = "MutexToMediaTable";
inline constexpr DWORD kMediaTableWaitMs = 1000;

// Link state of a media, kept as its Status value.
enum MediaLinkState : int {
  kLinkNoRecord = -1,
  kLinkNormal = 0,
  kLinkMissing = 1,
  kLinkOffline = 2,
};

// Built-in fields that a scene id answers from its scene.
inline constexpr int kSceneDurationField = 263;
inline constexpr int kSceneTimeField = 267;

// Options bits.
inline constexpr std::int32_t kOptionExifTextTags = 0x1;
inline constexpr std::int32_t kOptionReadIptc = 0x2;
inline constexpr std::int32_t kOptionFilmRolls = 0x4;
inline constexpr std::int32_t kOptionCaptionFromName = 0x8;

class CMediaLibrary : public ILibrarySortServices {
 public:
  // (busy, value): held for the owner.
  using BusyCallback = std::function<void(int, int)>;
  // (media index, record count, 0, thumbnail, path, face count or -1).
  using MediaAddedCallback =
      std::function<void(int, int, int, CBaseImage*, const std::string&, int)>;
  // (phase, value, total); nonzero to go on.
  using ProgressCallback = std::function<int(int, int, int)>;

  // Holds "MutexToMediaTable" for one scope when it was obtained within the
  // wait; Owns() tells.
  class CTableLock {
   public:
    explicit CTableLock(const CMediaLibrary& library, DWORD timeoutMs = kMediaTableWaitMs);
    ~CTableLock();
    CTableLock(const CTableLock&) = delete;
    CTableLock& operator=(const CTableLock&) = delete;
    bool Owns() const { return m_owned; }

   private:
    CNamedMutex* m_mutex;
    bool m_owned = false;
  };

  // Builds every part over the library folder (a trailing separator is
  // added) and the settings folder (empty: the library folder). Raises
  // EMyInternalError when the mutex cannot be created.
  explicit CMediaLibrary(const std::string& libraryFolder, const std::string& settingsFolder = {});
  // Flushes (a failed save is traced), then deletes every part.
  ~CMediaLibrary() override;
  CMediaLibrary(const CMediaLibrary&) = delete;
  CMediaLibrary& operator=(const CMediaLibrary&) = delete;

  // ---- files (media_library.cpp) -------------------------------------------
  // 1 when opened; 0 when the tag table cannot be had (Tag.tab missing and
  // no default hook). After an exception while loading, recovers and lets
  // the EMyUserDataError of the recovery (code 1 restored, 2 reset) pass.
  int Open();
  // Restores the backup or resets the library, then always raises
  // EMyUserDataError: code 1 restored from the backup, 2 reset to an empty
  // library.
  [[noreturn]] void Recover();
  // Saves every part when the library was changed and is writable. The
  // changed flag is cleared only when every file was saved; false when a
  // save failed (the library stays changed, so the next flush tries again).
  bool Flush();
  // Copies Media.hmd, Mediatree.tre, Tag.tab and Active.abm into the folder
  // (empty: the backup folder, created when missing). A file that does not
  // exist removes its stale copy. The result of the last copy.
  bool BackupFiles(const std::string& folder = {});
  // Copies the four files back from the backup folder (the library folder is
  // created when missing). True when every file present there was copied.
  bool RestoreBackup();
  void DeleteFiles();
  // Frees the view lists and empties media table, tree and album list; with
  // clearFolders removes every value of the Folder field, with
  // clearThumbnails empties both caches, the scene pictures and the face
  // index, with flush marks the library changed and flushes.
  void ClearLibrary(bool clearFolders, bool clearThumbnails, bool flush);
  // Opens the library whose files lie beside the given Media.hmd.
  int OpenLibraryFile(const std::string& mediaTablePath);
  void SetLibraryName(const char* name);
  const std::string& GetLibraryName() const { return m_libraryName; }
  // Each given text is kept, at most 15 characters.
  void SetTimeUnitNames(const char* durationLabel, const char* minuteUnit, const char* secondUnit);
  // Temporary folder + library name + "/".
  std::string GetBackupFolder() const;
  const std::string& GetLibraryFolder() const { return m_libraryFolder; }
  const std::string& GetSettingsFolder() const { return m_settingsFolder; }

  bool IsModified() const { return m_modified != 0; }
  void SetModified() { m_modified = 1; }

  // Runs a reader of the path index and the records on another thread than
  // the UI thread under "MutexToMediaTable"; false (the reader not run) when
  // the mutex was not had within the wait.
  bool RunLocked(const std::function<void()>& reader, DWORD timeoutMs = kMediaTableWaitMs) const;

  // ---- fields and tags (media_library_fields.cpp) --------------------------
  int AddField(const std::string& name, std::uint32_t flags, int index = -1);
  int DeleteField(int field);
  int AddTagValue(int field, int parent, int previous, const std::string& name);
  // Removes the value with its descendants (value -1: the field) and clears
  // them from every record; the number removed.
  int DeleteTagValue(int field, int value);
  // A tag field (below 256 or above 510) takes the value, a built-in field
  // the text.
  void SetFieldValue(int mediaIndex, int field, int value, const char* text);
  // The text of a field for a media (below); none when it has no value or
  // record. `value` receives a tag field's value.
  std::optional<std::string> GetFieldText(std::int32_t id, int field, int option, std::int32_t* value = nullptr) const;
  bool IsTextField(int field) const;
  int ApplyFileTypeTag(std::int32_t typeCode, int mediaIndex);
  // Every field with flag 0x20 loses its value in the listed media.
  void ClearDefaultFieldValues(const std::int32_t* mediaIndexes, int count);
  int GetGroupField() const;

  // ---- records, links and marks (media_library_records.cpp) ---------------
  CMediaTable* GetMediaTable() const { return m_mediaTable.get(); }
  CTagTable* GetTagTable() const { return m_tagTable.get(); }
  CAlbumList* GetAlbumList() const { return m_albumList.get(); }
  CAgeList* GetAgeList() const { return m_ageList.get(); }
  CCollectionConfig* GetCollections() const { return m_collections.get(); }
  CThumbnailCache* GetSmallCache() const { return m_smallCache.get(); }
  CThumbnailCache* GetLargeCache() const { return m_largeCache.get(); }
  CMediaFilterList& GetFilterList() { return *m_filters; }
  const CMediaFilterList& GetFilterList() const { return *m_filters; }

  std::int32_t FindMedia(const std::string& path) const;
  const std::string* GetMediaPath(std::int32_t id) const;
  std::int32_t GetMediaKind(std::int32_t id) const;
  CMediaFileInfo* GetFileInfo(std::int32_t id) const;
  int RenameMediaFile(std::int32_t id, const std::string& newPath, bool moveFile);
  void CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watchedFolders,
                       std::vector<std::int32_t>& missing, std::vector<std::string>& found) const;
  int CompareFaceCount(int a, int b) const override;

  int GetLinkState(std::int32_t id) const;
  void SetLinkState(std::int32_t mediaIndex, int state);
  bool IsMediaHidden(std::int32_t mediaIndex) const;
  // The list holds the count first, then the media ids.
  void SetMediaListHidden(const std::int32_t* list, bool hidden);
  bool IsMediaMarked(std::int32_t id) const;
  void SetMediaMark(std::int32_t id, std::int32_t value);

  // ---- views and filters (media_library_views.cpp) -------------------------
  void SetFilter(int index);

  // ---- callbacks and import settings ---------------------------------------
  void SetBusyCallback(BusyCallback callback) { m_busyCallback = std::move(callback); }
  void SetMediaAddedCallback(MediaAddedCallback callback) { m_mediaAddedCallback = std::move(callback); }
  void SetProgressCallback(ProgressCallback callback) { m_progressCallback = std::move(callback); }
  std::int32_t GetOptions() const { return m_options; }
  std::int32_t GetImportHistoryValue() const { return m_importHistoryValue; }
  void SetImportHistoryValue(std::int32_t value) { m_importHistoryValue = value; }
  void SetJournalPath(std::optional<std::string> path) { m_journalPath = std::move(path); }

  // ---- sort services --------------------------------------------------------
  const CMediaTable* GetSortMediaTable() const override { return m_mediaTable.get(); }
  bool GetFieldText(int media, int field, std::string& text) const override;

  // Texts of a scene's start ("%02d:%02d:%02d") and length (with the
  // duration label when option is above 0), both in whole seconds rounded
  // up.
  static std::string FormatSceneStart(std::int32_t startMs);
  std::string FormatSceneLength(std::int32_t lengthMs, int option) const;

  // The first library object of the process (null when none lives).
  static CMediaLibrary* GetFirstLibrary();

 private:
  // Empties tag table, media table, tree and album list.
  void EmptyParts();
  // Loads the parts after RestoreBackup; throws EMyUserDataError 1 or 0.
  void LoadRestoredParts();
  // Deletes the four files and loads an empty library.
  void ResetToEmptyLibrary();
  std::string FilePathOf(const char* name) const;

  // Scenes (media_library_scenes.cpp).
  std::optional<std::string> GetSceneFieldText(std::int32_t sceneId, int field, int option) const;
  bool IsSceneMarked(std::int32_t sceneId) const;
  void SetSceneMark(std::int32_t sceneId, std::int32_t value);
  // The tree hides or shows media whose hidden flag changed.
  void OnMediaHiddenChanged(const std::int32_t* ids, int count, bool hidden);

  // ---- state ---------------------------------------------------------------
  std::int32_t m_options = kOptionFilmRolls | kOptionCaptionFromName;
  std::int32_t m_minPictureWidth = 0;
  std::int32_t m_minPictureHeight = 0;
  std::int32_t m_minAudioDuration = 0;
  std::int32_t m_minVideoWidth = 0;
  std::int32_t m_minVideoHeight = 0;
  std::int32_t m_importHistoryValue = -1;
  std::optional<std::string> m_journalPath;
  BusyCallback m_busyCallback;
  MediaAddedCallback m_mediaAddedCallback;
  ProgressCallback m_progressCallback;
  std::unique_ptr<CMediaFilterList> m_filters;
  std::unique_ptr<CAgeList> m_ageList;
  std::int32_t m_modified = 0;
  std::int32_t m_treeRegroup = 0;
  // Caches of the metadata steps of an import, and the batch's values.
  std::int32_t m_lastFolderValue = -1;
  std::int32_t m_lastFilmRollValue = -1;
  std::int32_t m_batchFilmRoll = -1;
  std::int32_t m_batchLocation = -1;
  std::int32_t m_batchPeople = -1;
  std::string m_libraryName;
  std::string m_libraryFolder;  // with a trailing separator
  std::string m_settingsFolder;  // with a trailing separator
  // The folder of the four library files: the library folder, or the folder
  // of a library opened from elsewhere (OpenLibraryFile).
  std::string m_filesFolder;
  std::string m_lastFolderText;
  std::string m_lastCdLabelText;
  std::int32_t m_lastCdLabelValue = -1;
  std::string m_durationLabel;
  std::string m_minuteUnit;
  std::string m_secondUnit;

  std::unique_ptr<CThumbnailCache> m_smallCache;
  std::unique_ptr<CThumbnailCache> m_largeCache;
  std::unique_ptr<CMediaTable> m_mediaTable;
  std::unique_ptr<CTagTable> m_tagTable;
  std::unique_ptr<CAlbumList> m_albumList;
  std::unique_ptr<CCollectionConfig> m_collections;

  // Media indexes whose tree insertion waits for the end of the batch (not
  // owning); none outside a batch.
  std::unique_ptr<std::vector<std::int32_t>> m_pendingBatch;
  std::uint8_t m_batchFlag = 0;

  std::unique_ptr<CNamedMutex> m_mutex;
};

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
//   media_library_records.cpp  records, links, marks, hidden media
//   media_library_items.cpp    media items made for records
//   media_library_views.cpp    filters, the tree's current node, the view
//                              lists and their walks and marks
//   media_library_search.cpp   searches, sorting and view titles
//   media_library_scenes.cpp   video scenes: scene lists, texts and marks
//
// Threads: the UI thread, the media scan worker (adding, looking paths up),
// the workers of AddMediaList and the large-thumbnail loader all call the
// library. Every operation that reads or changes the media table, its path
// index, the tag table, the tree, the thumbnail caches, the scenes or the
// view lists holds the process-wide named mutex "MutexToMediaTable" while it
// does so. The mutex is recursive, so operations call one another freely.
// Each wait lasts at most 1000 ms; an operation that does not get the mutex
// within it does nothing (a trace line says so) and gives its "none" result:
// -1, 0, false, an empty list or null. Decoding a file for an add, a refresh
// or a large thumbnail runs without the mutex; only storing the results
// holds it (a missing small thumbnail is made under it, see
// GetItemThumbnail). Callbacks into the program (media added) run without
// it, apart from the progress callback of a removal list.
//
// Pointers handed out (GetMediaPath, GetFileInfo, GetMediaTable and the
// other parts) stay valid until the record or part changes; a thread other
// than the UI thread uses them only inside RunLocked or a CTableLock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "library/media_filter_list.h"
#include "library/media_id.h"
#include "library/media_id_list.h"
#include "library/storage/sort_orders.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "platform/win/types.h"

class CAgeList;
class EMyUserDataError;
class CAlbumList;
class CBaseImage;
class CCollectionConfig;
class CFaceIndex;
class CLibraryCommit;
struct CCommitManifest;
class CMediaFileInfo;
class CMediaItem;
class CMediaTable;
class CNamedMutex;
class CPathIndex;
class CSceneManager;
class CTagTable;
class CThumbnailCache;

inline constexpr char kMediaTableMutexName[] = "MutexToMediaTable";
inline constexpr DWORD kMediaTableWaitMs = 1000;

// Sources of the current view.
enum ViewSource : int {
  kViewTreeNode = 0,
  kViewSearchResult = 1,
  kViewSceneList = 2,
};

// Sort keys of SortCurrent.
enum ViewSortKey : int {
  kSortByName = 0,
  kSortByTime = 1,
  kSortBySize = 2,
  kSortByCreated = 3,
  kSortByModified = 4,
  kSortByFieldText = 5,
  kSortByResolution = 6,
};

inline constexpr char kSearchResultTitle[] = "Search Result : ";
inline constexpr char kSceneManagerTitle[] = "Scene Manager : ";

using CGroupList = COwnedPtrArray<CGroupRecord>;

// Link state of a media, kept as its Status value.
enum MediaLinkState : int {
  kLinkNoRecord = -1,
  kLinkNormal = 0,
  kLinkMissing = 1,
  kLinkOffline = 2,
};

// Built-in fields that a scene id answers from its scene.
inline constexpr int kSceneDurationField = kFieldDuration;
inline constexpr int kSceneTimeField = kFieldTime;

// Options bits.
inline constexpr std::int32_t kOptionExifTextTags = 0x1;
inline constexpr std::int32_t kOptionReadIptc = 0x2;
inline constexpr std::int32_t kOptionFilmRolls = 0x4;
inline constexpr std::int32_t kOptionCaptionFromName = 0x8;

class CMediaLibrary : public ILibrarySortServices {
 public:
  // (current, total) of a copy of media files made for the owner ((-1, -1)
  // begins and ends one); its answer 0 cancels the copy. The library holds
  // it for whoever copies on its behalf (ReportBusy).
  using BusyCallback = std::function<int(int, int)>;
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
  // The codes of the EMyUserDataError that Open raises. Its message names
  // the files and says what became of them, for the user.
  static constexpr std::int32_t kOpenRestored = 1;  // damaged file kept aside, backup restored; library open
  static constexpr std::int32_t kOpenRebuilt = 2;   // damaged file kept aside, its part rebuilt; library open
  static constexpr std::int32_t kOpenRefused = 3;   // not opened, nothing changed

  // 1 when opened; 0 when the tag table cannot be had (Tag.tab missing and
  // no default hook). Only a file that does not exist counts as missing.
  // A library file that exists but cannot be read (or a damaged one that
  // cannot be kept aside) refuses the open: kOpenRefused, the parts left
  // empty, the library unchanged and read-only, so that no flush writes
  // over its files. A Tag.tab or Media.hmd that does not parse, or whose
  // size or CRC-32 differ from the sums its last save left (Library.sums),
  // is damaged and recovered (Recover): kOpenRestored or kOpenRebuilt, the
  // library then open. A recovery that a kill interrupted after it was
  // committed is told by the next open the same way. The backup is
  // refreshed only by an open from the library's own two tables (or of a
  // new library without either).
  int Open();
  // Keeps every damaged file of `damaged` (names of the library files)
  // beside the library as "<name>.damaged-YYYY-MM-DD-HHMM" (a second name
  // of the file, see damaged_file_keeper.h), then restores the backup when
  // it holds both tables in a readable state (kOpenRestored), or else
  // rebuilds only the damaged parts (kOpenRebuilt): a damaged Tag.tab gets
  // the default fields and the records lose their tag values, a damaged
  // Media.hmd keeps the records that were read whole before the damage
  // (the message says how many); the tree is rebuilt from the tables. The
  // restored or rebuilt files replace the damaged ones through one commit,
  // as a save does: a kill at any moment leaves the damaged library (which
  // the next open recovers again) or the recovered one (whose note the
  // next open tells until a flush follows the telling), never a mix.
  // Restored records whose thumbnails were deleted since the backup was
  // made, and every record kept from a damaged Media.hmd, lose them and
  // are queued for new ones (RemakeQueuedThumbnails).
  // Always raises EMyUserDataError with one of the three codes above;
  // nothing is deleted.
  [[noreturn]] void Recover(const std::vector<std::string>& damaged);
  // Saves every part when the library was changed and is writable. The
  // changed flag is cleared only when every file was saved; false when a
  // save failed (the library stays changed, so the next flush tries again).
  bool Flush();
  // Copies Media.hmd, Mediatree.tre, Tag.tab and Active.abm into the folder
  // (empty: the library's private backup folder, created when missing; a
  // folder that is not safe to use is refused with a trace line and false).
  // A file that does not exist removes its stale copy. Last, the sizes and
  // CRC-32s of the copies are stored beside them (Library.sums), so that a
  // restore knows a backup that was not made whole or was damaged since.
  // True when every file was copied.
  bool BackupFiles(const std::string& folder = {});
  // Puts the files of the private backup folder in place of the library's
  // (the library folder is created when missing) through one commit; a file
  // the backup does not hold is removed. True when the backup was put in
  // place whole; false (the library's files as they were) otherwise.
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
  // The library's own backup folder, with a trailing '/': below the
  // per-user data folder, one per user and library files folder, kept
  // across reboots (CLibraryBackupFolder::DefaultPath).
  std::string GetBackupFolder() const;
  const std::string& GetLibraryFolder() const { return m_libraryFolder; }
  const std::string& GetSettingsFolder() const { return m_settingsFolder; }

  bool IsModified() const { return m_modified.load() != 0; }
  void SetModified() { m_modified = 1; }

  // Runs an access of another thread than the UI thread to the path index
  // and the records (FindMedia, CompareWithDisk, CMediaTable::SetHidden of
  // the scan worker) under "MutexToMediaTable", so it never meets an add or
  // a removal half done; false (the access not run) when the mutex was not
  // had within the wait.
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

  // ---- records, links and marks (media_library_records.cpp) ---------------
  CMediaTable* GetMediaTable() const { return m_mediaTable.get(); }
  CTagTable* GetTagTable() const { return m_tagTable.get(); }
  CAlbumList* GetAlbumList() const { return m_albumList.get(); }
  CAgeList* GetAgeList() const { return m_ageList.get(); }
  CCollectionConfig* GetCollections() const { return m_collections.get(); }
  CThumbnailCache* GetSmallCache() const { return m_smallCache.get(); }
  CThumbnailCache* GetLargeCache() const { return m_largeCache.get(); }
  CMediaTree* GetMediaTree() const { return m_tree.get(); }
  // The first (0) or second (1) scene manager.
  CSceneManager* GetSceneManager(int which = 0) const { return which == 0 ? m_scenes1.get() : m_scenes2.get(); }
  CFaceIndex* GetFaceIndex() const { return m_faceIndex.get(); }
  CMediaFilterList& GetFilterList() { return *m_filters; }
  const CMediaFilterList& GetFilterList() const { return *m_filters; }

  // FindMedia and CompareWithDisk read the path index: another thread calls
  // them through RunLocked.
  std::int32_t FindMedia(const std::string& path) const;
  const std::string* GetMediaPath(std::int32_t id) const;
  std::int32_t GetMediaKind(std::int32_t id) const;
  CMediaFileInfo* GetFileInfo(std::int32_t id) const;
  int RenameMediaFile(std::int32_t id, const std::string& newPath, bool moveFile);
  void CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watchedFolders,
                       std::vector<std::int32_t>& missing, std::vector<std::string>& found) const;
  int CompareFaceCount(int a, int b) const override;
  // A new media item for the record (a scene id: for the scene, kind 3);
  // null for -1, a missing record, no item class or no such scene.
  std::unique_ptr<CMediaItem> CreateItem(std::int32_t id) const;
  // (Re)opens the face index in library folder + "Face".
  void OpenFaceIndex();
  bool HasFace(std::int32_t mediaIndex) const;

  int GetLinkState(std::int32_t id) const;
  void SetLinkState(std::int32_t mediaIndex, int state);
  bool IsMediaHidden(std::int32_t mediaIndex) const;
  // The list holds the count first, then the media ids.
  void SetMediaListHidden(const std::int32_t* list, bool hidden);
  // The same for the node's media that pass the current filter.
  void SetNodeMediaHidden(int node, bool hidden);
  bool IsMediaMarked(std::int32_t id) const;
  void SetMediaMark(std::int32_t id, std::int32_t value);

  // ---- views and filters (media_library_views.cpp) -------------------------
  // The current filter; the tree applies it.
  void SetFilter(int index);
  void SetCurrentNode(int node);
  // -1 selects the search result (1), another negative value the scene list
  // (2), 0 or more that tree node (0).
  int SetViewSource(int value);
  int GetViewSource() const { return m_viewSource; }
  // The current view's list: the chosen search group (the whole result
  // with ignoreGroups or no group chosen), the scene list, or the current
  // tree node's run. Elements are those of the source's list (ViewNext,
  // ViewElementId). False when there is no list.
  bool GetViewList(std::int32_t* first, std::int32_t* count, bool ignoreGroups) const;
  // Walks the elements of the current view source's list.
  std::int32_t ViewNext(std::int32_t element) const;
  std::int32_t ViewElementId(std::int32_t element) const;
  // The ids of the current view's list in order.
  std::vector<std::int32_t> GetViewIds(bool ignoreGroups) const;
  // The ids of the node's run (none: of the current view, hidden media left
  // out) that pass the current filter; false when there are none.
  bool CollectNodeMedia(std::vector<std::int32_t>& ids, bool ignoreGroups, int node = -1) const;
  // Entries of the view (the sorted list while sorted, else the view
  // source's list) whose media or scene is marked; -1 at the end.
  // ViewEntryId gives an entry's id.
  std::int32_t GetFirstViewMedia() const;
  std::int32_t GetNextViewMedia(std::int32_t entry) const;
  std::int32_t ViewEntryId(std::int32_t entry) const;
  // The n-th marked media of the current view with its path and kind (3
  // for a scene); -1 when there is none or its record is missing.
  std::int32_t GetMarkedMediaAt(std::string* path, std::int32_t* kind, int n) const;
  std::int32_t GetMediaPathAndKind(std::int32_t id, std::string* path, std::int32_t* kind) const;
  // Elements of the current view source's list from `first` on that pass
  // the filter and are shown (all that pass with showHidden).
  int CountFiltered(std::int32_t first, std::int32_t count, bool showHidden) const;
  std::int32_t FirstFiltered(std::int32_t first, std::int32_t count, bool showHidden) const;
  int CountSearchResult(bool showHidden) const;
  void ClearViewMarks();
  // The tree regroups the node by the field; regrouping the root ends the
  // current collection.
  void RegroupTree(int node, int field);
  int InsertMediaIntoNode(std::int32_t media, int node);
  void SetAgePerson(int person);
  void SelectCollection(int collection);
  // Empties every view list; source 0, no groups, unsorted.
  void ResetViewState();
  // -1 while the view shows a search result or a scene list; else the
  // field of the current node (267 Time read as 270 Age in age view).
  int GetGroupField() const;

  // ---- searches, sorting and titles (media_library_search.cpp) -------------
  // Media of the current tree node holding at least one (field, value)
  // pair. n below 0 gives an empty result; false for n 0 or no arrays.
  bool Search(int n, const int* fields, const std::uint16_t* values);
  // Media of the library whose text of the field holds the text.
  bool SearchField(int field, const std::string& text);
  // "*.ext" searches file names; any other text every tag field and
  // built-in field.
  bool SearchText(const std::string& text);
  // Unlinks the first element of the search result holding the id.
  void RemoveFromSearchResult(std::int32_t id);
  // A result handed in: the ids in order (reversed with reverse), the
  // groups taken over and laid over the result in order.
  void SetSearchResult(const std::vector<std::int32_t>& ids, std::unique_ptr<CGroupList> groups, bool reverse);
  void ChooseSearchGroup(int group) { m_chosenGroup = group; }
  int GetChosenSearchGroup() const { return m_chosenGroup; }
  // The title list of the current view.
  std::unique_ptr<CGroupList> BuildViewTitle(const char* sceneTitle, const char* searchTitle, bool showHidden) const;
  // Sorts the current view by the key; `ids` receives the sorted ids that
  // pass the filter and are shown (all that pass with showHidden). False
  // for an unknown key.
  bool SortCurrent(int key, std::vector<std::int32_t>* ids, bool ascending, int field, bool showHidden);
  int GetSortState() const { return m_sortState; }
  // -1: the view shows a sort of its own (a list view's column).
  void SetSortState(int state) { m_sortState = state; }

  // ---- scenes (media_library_scenes.cpp) ------------------------------------
  // The scene list becomes every scene of the video (of the parent scene;
  // -1 the top level).
  void BuildSceneList(int videoIndex, int parent);
  void AppendSceneToList(int videoIndex, int sceneNumber);
  // Splits the scene of a scene id at offsetMs: the new scene's id (marked,
  // in the rebuilt scene list), -1 on failure.
  std::int32_t AddVideoScene(std::int32_t sceneId, int offsetMs);
  // Merges `count` scenes from the scene of the id into one and rebuilds
  // the scene list; 1, or 0 when nothing was merged.
  int UpdateVideoScene(std::int32_t sceneId, int count);

  // ==== Adding media and metadata =============================================
  // (media_library_add.cpp, media_library_metadata.cpp)

  // What AddMedia is asked to add.
  struct CAddMediaArgs {
    std::string path;
    // An item made and filled by the caller (kept by the caller); null:
    // AddMedia makes one.
    CMediaItem* item = nullptr;
    // Add a new record even when the path is in the library.
    bool force = false;
    // Insert into the tree at once, also during a batch.
    bool insertNow = false;
    // Apply the import minimums when making the thumbnail.
    bool useMinimums = false;
    // 0: no analysis; otherwise the face and scene analysis flags.
    std::int32_t analysisFlags = 0;
    // Edge of the thumbnail made first (below 1: 96); above 0 that picture
    // also becomes the large thumbnail.
    std::int32_t largeSize = 0;
    // Label of the disc the file comes from (used with a large size).
    std::optional<std::string> cdLabel;
    // Also store a picture's large thumbnail, made from the same decoding as
    // the small one: the picture fitted into the box the views draw (400 x
    // 300, never enlarged). The imports of the program ask for it, so that
    // the views find it stored instead of decoding the file again. Not with
    // a large size above 0 or an analysis, whose pictures are kept as the
    // large size and the analysis give them.
    bool makeLargeThumbnail = false;
    // 0 or more: the record of this path whose thumbnails are made again
    // from the file, as for a new file (with makeLargeThumbnail, the large
    // one from the same decoding); nothing else of the record changes. The
    // result is the record's index, kAddFailed when it no longer holds the
    // path.
    std::int32_t remakeThumbnailsOf = -1;
  };
  // Results of AddMedia besides a media index.
  static constexpr int kAddFailed = -1;
  static constexpr int kAddNotMedia = -2;

  // Makes the media item that an add reads a file with; null: not a media
  // file. The default is CreateMediaItem; tests give items of their own.
  using ItemMaker = std::function<std::unique_ptr<CMediaItem>(const std::string& path)>;
  // Set before adds start (an empty function restores the default).
  void SetItemMaker(ItemMaker maker);

  // Adds a file: its media index (new, or the record of a path already
  // present), kAddFailed or kAddNotMedia. Decoding, thumbnail making, the
  // encoding of the thumbnails and their writing into the caches run before
  // "MutexToMediaTable" is taken; only storing the record holds it. An add
  // waits for the lock as long as another thread holds it (it is never
  // refused for a busy library); a record that cannot be stored is traced
  // and gives kAddFailed.
  int AddMedia(const CAddMediaArgs& args);
  // Adds a list of files: the results are those of calling AddMedia for
  // each in order (the same indexes, tags and callbacks in the same order),
  // but decoding and thumbnail making run on `threads` worker threads (0:
  // one per processor) ahead of the records, which are stored one at a time
  // in list order under the lock. The workers look paths up under the
  // lock too, so the caller does not hold it while the list is added.
  std::vector<int> AddMediaList(const std::vector<CAddMediaArgs>& list, int threads = 0);
  // What the caller of a controlled AddMediaList says before each record is
  // stored, and hears after.
  enum class CAddListStep { kStore, kSkip, kStop };
  struct CAddListControl {
    // Asked before the record of list[k] is stored (its file was read ahead
    // on a worker): store it, pass over it (result kAddSkipped), or end the
    // list there. It may wait (a paused scan). Null: store every file.
    std::function<CAddListStep(std::size_t k)> before;
    // Told once list[k] was stored or failed, with its result (not for a
    // file passed over).
    std::function<void(std::size_t k, int result)> after;
  };
  static constexpr int kAddSkipped = -3;
  // AddMediaList under the caller's control (media_library_add_list.cpp):
  // both calls run on the calling thread, in list order, without the lock,
  // so that a scan can pause, stop or pass over a file between two records
  // as it does between two AddMedia calls. The results of the files up to
  // the stop: shorter than the list when `before` ended it early.
  std::vector<int> AddMediaList(const std::vector<CAddMediaArgs>& list, const CAddListControl& control,
                                int threads = 0);
  // Makes the thumbnails of the records queued by a restore, as an import
  // makes those of new files (read on `threads` workers, the small and the
  // large thumbnail from one decoding, each record stored under the lock
  // in turn); the control is asked before each record as in AddMediaList.
  // The number of records that got thumbnails; the queue is empty after.
  int RemakeQueuedThumbnails(const CAddListControl& control = {}, int threads = 0);
  // The media ids waiting for RemakeQueuedThumbnails.
  std::vector<std::int32_t> GetQueuedThumbnailRemakes() const;
  // Opens a batch of adds: names (each may be null) of the batch's Film
  // Roll, Location and People values, and the batch flag (the mark of the
  // added media). A batch still open from before is finished first.
  void BeginAddBatch(const char* filmRoll, const char* location, const char* people, int flag);
  // Inserts the batch's media into the tree and closes the batch. When the
  // lock cannot be had the batch stays pending and is finished by the next
  // add, batch start or batch end; false then.
  bool EndAddBatch();
  bool IsBatchOpen() const;
  // Removes a media or a scene (a scene's video file is never deleted);
  // false when nothing was removed (lock time-out, no record, unknown
  // scene). The lock is always taken; `lock` false only says that the
  // caller holds it already.
  bool RemoveMedia(std::int32_t id, bool lock, bool deleteFile);
  // Removes exactly the given ids (count of them).
  void RemoveMediaList(const std::int32_t* ids, int count, bool deleteFiles, bool showProgress);
  // Refreshes the record of the item's media id from the item (none: an
  // item made for `id`); the large thumbnail is dropped.
  void UpdateFromItem(CMediaItem* item, std::int32_t id);
  void RebuildThumbnails(std::int32_t mediaIndex);
  // what: 0 thumbnail, 1 file info, 2 both; 1 when the item got it. A
  // small thumbnail made here because none was stored leaves the record's
  // large thumbnail in place.
  int GetItemThumbnail(CMediaItem& item, int what);
  // The 96 x 96 thumbnail of a media (caller owns) or null.
  std::unique_ptr<CBaseImage> GetThumbnailImage(std::int32_t id);
  // The large thumbnail of a media as a memory image (caller owns) or null
  // (also when the table lock was not had).
  std::unique_ptr<CBaseImage> GetLargeThumbnail(std::int32_t id);
  // Renders the item for the 400 x 300 box the views draw, stores it as
  // the large thumbnail (StoreLargeThumbnail) and returns the stored picture.
  std::unique_ptr<CBaseImage> MakeLargeThumbnail(CMediaItem& item, int bitsPerPixel);
  // Stores the picture as the large thumbnail of the item's record, fitted
  // into the 400 x 300 box the views draw (a smaller picture as it is). The
  // encoding and the cache's file work run before the table lock is taken;
  // the lock is waited for as an add waits for it.
  void StoreLargeThumbnail(CMediaItem& item, CBaseImage* image);
  // The box of the stored large thumbnails.
  static constexpr int kLargeThumbnailWidth = 400;
  static constexpr int kLargeThumbnailHeight = 300;
  // The import minimums (pixels, seconds).
  void SetImportMinimums(int minPictureWidth, int minPictureHeight, int minVideoWidth, int minVideoHeight,
                         int minAudioSeconds);

  // Metadata steps of an add, each on one record and its item.
  // File Type value from the item's type code; the value or 0xFFFF.
  int ApplyFileType(int mediaIndex, const CMediaItem& item);
  // Time from the file dates and the Exif date taken, then camera and Exif
  // text fields.
  void ExtractDates(CMediaItem& item, int mediaIndex);
  void CaptionFromName(int mediaIndex, const CMediaItem& item);
  void SetYearValue(int mediaIndex, const CMediaItem& item);
  void SetAudioTags(int mediaIndex, CMediaItem& item);
  // The Import History value of the current minute ("%d-%02d-%02d
  // %02d:%02d").
  int NewImportHistoryValue();
  void SetImportHistory(int mediaIndex, bool inBatch);
  void SetCdLabel(int mediaIndex, const std::string& label);
  void SetFolderValues(int mediaIndex, const std::string& path, bool filmRollFromName);
  // The Film Roll value named after a folder ("2004-07-15 Holiday" gives
  // "Holiday").
  int FilmRollFromFolder(const std::string& folder);
  // Folder values of every record from its path, when the Folder field has
  // no value yet.
  void RebuildFolderValues();
  // Writes the text fields into a JPEG picture (flags: 1 Exif text tags, 2
  // IPTC block) through a new file renamed over the old one; false when
  // nothing was written.
  bool SaveMetadataToFile(int mediaIndex, int flags);
  // SetFieldValue, then with write-back flags and a text field the texts go
  // into the file (SaveMetadataToFile).
  void SetFieldValue(int mediaIndex, int field, int value, const char* text, int writeBackFlags);

 private:
  struct CPreparedAdd;
  // Steps of AddMedia: the look-up, the item and its thumbnail (no lock);
  // storing the record and its tags (under the lock). PrepareAdd never
  // throws: an error while reading the file (ReadForAdd) fails that file.
  std::unique_ptr<CPreparedAdd> PrepareAdd(const CAddMediaArgs& args);
  std::unique_ptr<CPreparedAdd> ReadForAdd(const CAddMediaArgs& args);
  int CommitAdd(const CAddMediaArgs& args, CPreparedAdd& prepared);
  // The record of a thumbnail remake takes the new payloads (lock held).
  int StoreRemadeThumbnails(const CAddMediaArgs& args, int smallId, int largeId);
  // Puts an add's written thumbnails into their caches (no table lock).
  void PutAddThumbnails(const CAddMediaArgs& args, CPreparedAdd& prepared, int& smallId, int& largeId);
  // Stores the picture as the record's large thumbnail as it is.
  void StoreLargeThumbnailAsIs(CMediaItem& item, CBaseImage* image);
  // Inserts the pending batch into the tree and closes it (lock held).
  void FinishBatchLocked();
  // Fills a record's tags from its item (steps b to h of an add).
  void ApplyAddTags(int mediaIndex, CMediaItem& item, const CAddMediaArgs& args, int faceId,
                    int autoCategorize, int faceCount, bool analysed);
  int SetValueByName(int mediaIndex, int slot, const std::string& name, bool topLevelOnly);
  int ComputeFolderValue(const std::string& path, const std::string& folder);
  std::int32_t ScenePosition(std::int32_t sceneId) const;

  // A batch whose end could not get the lock; finished by the next holder.
  std::atomic<bool> m_batchEndPending{false};
  // Serialises the face index's analyses (its detector and classifier are
  // not made for several threads) and guards the face index's replacement.
  std::unique_ptr<std::mutex> m_analysisMutex = std::make_unique<std::mutex>();
  // Guards the journal path and serialises journal writes of parallel adds.
  std::unique_ptr<std::mutex> m_journalMutex = std::make_unique<std::mutex>();
  // Thumbnails are put into the caches without the table lock: this mutex
  // keeps those puts apart from what the library does to the caches' own
  // lists and files under the table lock (taking the lost ids, attaching
  // other files, emptying them). No thread waits for the table lock while
  // it holds this one.
  std::unique_ptr<std::mutex> m_thumbnailPutMutex = std::make_unique<std::mutex>();
  // Changes whenever the caches are emptied or attached to other files: a
  // payload put before the table lock was taken is stored with the record
  // only when it did not change meanwhile.
  std::atomic<std::uint32_t> m_thumbnailEpoch{0};
  ItemMaker m_itemMaker;

 public:
  // ==== end of adding media and metadata ======================================

  // ---- callbacks and import settings ---------------------------------------
  void SetBusyCallback(BusyCallback callback);
  // The busy callback's answer for the pair; 1 (go on) without one. Called
  // without the table lock, so that the owner's window may run.
  int ReportBusy(int current, int total) const;
  void SetMediaAddedCallback(MediaAddedCallback callback);
  void SetProgressCallback(ProgressCallback callback);
  std::int32_t GetOptions() const { return m_options; }
  std::int32_t GetImportHistoryValue() const { return m_importHistoryValue.load(); }
  void SetImportHistoryValue(std::int32_t value) { m_importHistoryValue = value; }
  void SetJournalPath(std::optional<std::string> path);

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
  // The table lock of one operation: waits like CTableLock and, when the
  // wait runs out, writes a trace line naming the operation, which then
  // does nothing and gives its "none" result.
  class COperationLock : public CTableLock {
   public:
    COperationLock(const CMediaLibrary& library, const char* operation);
  };

  // Writes the item's file data and small thumbnail into its record; the
  // large thumbnail is dropped too when the item stands for a changed file.
  void WriteItemToRecord(CMediaItem& item, bool dropLargeThumbnail);
  // Empties tag table, media table, tree and album list.
  void EmptyParts();
  // Loads the parts after a restore; throws EMyUserDataError 1 or 0.
  void LoadRestoredParts();
  // A flat tree from the media table, then collection 0 applied.
  void RebuildTree();
  // Loads the tree and the album list; false when the tree must be rebuilt.
  // A file that cannot be read refuses the open.
  bool LoadTreeAndAlbums();
  // Empties the parts, makes the library read-only and unchanged, and
  // raises the error.
  [[noreturn]] void RefuseOpen(const EMyUserDataError& error);
  // Copies the backup's files into the staging folder, loads its tables
  // there and, when both load (and match the backup's sums when it has
  // them), commits them over the library files with `note` (see
  // m_recoveryNote). Restored records naming thumbnails freed since the
  // backup was made lose them and are queued. False (the library files
  // untouched) when there is no usable backup; a commit that could not be
  // finished refuses the open (the next open finishes it).
  bool RestoreUsableBackup(const std::string& note);
  // The parts of the named files rebuilt (the records of a damaged
  // Media.hmd read before the damage kept), the others loaded from their
  // files; the library is committed with the note that `message` makes of
  // the count of records kept. Raises kOpenRebuilt.
  [[noreturn]] void RebuildDamagedParts(const std::vector<std::string>& damaged, const std::string& keptText);
  // Which tables differ from the sums of the last commit (kept aside and
  // recovered as damaged ones); reasons go to the trace.
  std::vector<std::string> TablesDifferingFromSums();
  // Reads the list of thumbnails freed since the backup (Library.freed).
  void LoadFreedThumbnails();
  // Empties it (the backup was just made): false when the file stays.
  bool ClearFreedThumbnails();
  // Records of a restored table naming a thumbnail that was freed since the
  // backup (or that the cache does not hold) lose it; their indexes go to
  // `remakes`. True when a record changed.
  bool DropFreedThumbnails(CMediaTable& table, std::vector<std::int32_t>& remakes);
  // Stages the backup's files into the staging folder; false (nothing
  // staged) when the backup has not both tables, a copy cannot be read or
  // the copies do not match the backup's sums. `staged` gets the names.
  bool StageBackup(std::vector<const char*>& staged);
  // The told recovery of a killed open, read at open: code and message.
  bool TakeRecoveryNote(std::int32_t& code, std::string& message);
  // Removes the note (the user was told and the program went on to save).
  void RemoveRecoveryNote();
  // What commits freed since the backup was made (Library.freed), sorted:
  // thumbnail ids of the small and the large cache, and the numbers of
  // videos whose scene files went (or became another video's).
  struct CFreedLists {
    std::vector<std::int32_t> small;
    std::vector<std::int32_t> large;
    std::vector<std::int32_t> videos;
  };
  // Stages the files a commit carries besides the tables into the
  // manifest: with `withFreed` the lists of what was freed since the
  // backup with this commit's deletions and `videosNow` added (given in
  // `next`), and the recovery note when there is one. False when one
  // cannot be written.
  bool StageSideFiles(CCommitManifest& manifest, bool withFreed, const std::vector<std::int32_t>& videosNow,
                      CFreedLists& next);

  // Saving as one atomic commit (media_library_commit.cpp).
  // Stages every file, writes the manifest and puts the files in place.
  bool CommitSave();
  // Puts a committed save's files in place and deletes what it lists; false
  // when something was left for the next attempt.
  bool FinishCommit(const CCommitManifest& manifest, bool atOpen);
  void DeleteCommittedThumbnails(const CCommitManifest& manifest, bool atOpen);
  // Records naming thumbnails whose payloads could not be written lose them.
  void ForgetLostThumbnails();
  // At open: finishes a save that was committed but not finished, or throws
  // away what an uncommitted one left.
  void RecoverInterruptedSave();
  std::string FilePathOf(const char* name) const;

  // Scenes (media_library_scenes.cpp).
  std::optional<std::string> GetSceneFieldText(std::int32_t sceneId, int field, int option) const;
  bool IsSceneMarked(std::int32_t sceneId) const;
  void SetSceneMark(std::int32_t sceneId, std::int32_t value);
  // The scene manager holding the video's scenes: the first when its open
  // video is that one, else the second after opening it. Null when the
  // scene index cannot be read.
  CSceneManager* ScenesOf(std::int32_t videoIndex) const;
  // Start, length and thumbnail offset of a scene; false when none.
  bool FindScene(std::int32_t sceneId, std::int32_t& start, std::int32_t& length, std::int32_t& offset) const;

  // A walk over one list of the views.
  struct CViewRun {
    const CMediaIdList* list = nullptr;  // null: the tree's media order
    std::int32_t first = -1;
    std::int32_t count = 0;
  };
  CViewRun SourceRun(bool ignoreGroups) const;
  CViewRun WalkRun() const;
  std::int32_t RunNext(const CViewRun& run, std::int32_t element) const;
  std::int32_t RunId(const CViewRun& run, std::int32_t element) const;
  std::vector<std::int32_t> RunIds(const CViewRun& run) const;
  bool IsShownInView(std::int32_t id, bool showHidden) const;
  int CountFilteredRun(const CViewRun& run, bool showHidden) const;

  // ---- state ---------------------------------------------------------------
  std::int32_t m_options = kOptionFilmRolls | kOptionCaptionFromName;
  // The import minimums: set by the scan worker, read by the add workers.
  std::atomic<std::int32_t> m_minPictureWidth{0};
  std::atomic<std::int32_t> m_minPictureHeight{0};
  std::atomic<std::int32_t> m_minAudioDuration{0};
  std::atomic<std::int32_t> m_minVideoWidth{0};
  std::atomic<std::int32_t> m_minVideoHeight{0};
  // Set by adds under the lock, cleared by the program when an import ends.
  std::atomic<std::int32_t> m_importHistoryValue{-1};
  std::optional<std::string> m_journalPath;
  BusyCallback m_busyCallback;
  MediaAddedCallback m_mediaAddedCallback;
  ProgressCallback m_progressCallback;
  std::unique_ptr<CMediaFilterList> m_filters;
  std::unique_ptr<CAgeList> m_ageList;
  // Set under the lock by every change; read without it by IsModified.
  std::atomic<std::int32_t> m_modified{0};
  // The last open was refused: the media table is read-only until the
  // next open.
  bool m_openRefused = false;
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
  std::unique_ptr<CMediaTree> m_tree;
  std::unique_ptr<CFaceIndex> m_faceIndex;
  std::unique_ptr<CSceneManager> m_scenes1;
  std::unique_ptr<CSceneManager> m_scenes2;
  std::unique_ptr<CLibraryCommit> m_commit;
  // A committed save whose files are not all in place yet: the next flush
  // finishes it before saving again.
  std::unique_ptr<CCommitManifest> m_unfinishedCommit;
  // "<code>\n<message>" that the next commit carries as Library.recovered:
  // a recovery committed by a process killed before it could tell the user
  // is told by the next open. Empty: none.
  std::string m_recoveryNote;
  // The recovery was told (raised to the opener): its note goes with the
  // next flush. A program killed before then tells it again at its next
  // start rather than not at all.
  bool m_recoveryTold = false;
  // What commits freed since the backup was made (Library.freed, carried
  // by every commit, emptied when an open refreshes the backup): a restored
  // record naming a freed thumbnail names a payload that is gone or another
  // media's, a restored video of a freed number another video's scenes.
  // Unknown when the list could not be read: then a restore takes every
  // restored thumbnail and scene list as freed.
  CFreedLists m_freed;
  bool m_freedUnknown = false;
  // Records of a restore waiting for new thumbnails.
  std::vector<std::int32_t> m_thumbnailRemakes;

  // View state.
  CMediaIdList m_searchResult;
  std::unique_ptr<CGroupList> m_searchGroups;
  std::int32_t m_chosenGroup = -1;
  std::int32_t m_viewSource = kViewTreeNode;
  CMediaIdList m_sortedList;
  std::int32_t m_sortState = 0;
  CMediaIdList m_sceneList;

  // Media indexes whose tree insertion waits for the end of the batch (not
  // owning); none outside a batch.
  std::unique_ptr<std::vector<std::int32_t>> m_pendingBatch;
  std::uint8_t m_batchFlag = 0;

  std::unique_ptr<CNamedMutex> m_mutex;
};

#pragma once
// CThumbnailCache: an unbounded store of thumbnail payloads spread over
// numbered thumbnail files of 2^n slots each. A thumbnail id (int32, 0 or
// more) names a payload: id >> n is the file number, id & (2^n - 1) the
// slot.
//
// Naming: a shared cache keeps its files in a folder ("thumb%05d.tlb") with
// the state file "thumb.cfg" (total count, file count; two int32); a private
// cache keeps "<base>.tlb", "<base>_1.tlb", ... with the total count at
// offset 252 of "<base>.tlb". Shared caches wait at most 1000 ms for the
// named mutex "ThumbnailThread" (one for every shared cache of the user);
// Get and Put give -1 and Delete, Compact and Flush do nothing when it
// cannot be had. The cache works on one file at a time; files it only read
// stay open beside it (up to kKeptThumbnailFiles, the least recently used
// closed first), so that reads that move between files do not open them and
// read their indexes again. A kept file is used again only when its name
// still holds the same file, unchanged since it was read (another process
// may write the cache); otherwise it is opened again.
//
// A read of a shared cache need not take the mutex: when the mutex's change
// count (CNamedMutex::ReadChangeCount) is the one this cache left when it
// last let the mutex go, no owner came since, so the files it holds open and
// their indexes are those on disk; the payload's bytes are read and the
// count read again, and only when it is still the same are they used.
// Otherwise (and whenever the count cannot be read) the read takes the
// mutex as every other operation does, and when another owner came in
// between, a file held open (the one in use too) is checked against the disk
// (as a kept file always is) before it is read again.
//
// The file count is the larger of the stored one (thumb.cfg; a private
// cache stores none) and the files found on disk when the cache attaches,
// so Clear and Compact reach every file after a reopen. A file index or a
// state that could not be written is reported by the next Flush (or Close)
// of the cache, whichever operation closed the file.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CNamedMutex;
class CThumbnailFile;
class CThumbnailPayload;

inline constexpr char kThumbnailMutexName[] = "ThumbnailThread";
inline constexpr unsigned kThumbnailMutexWaitMs = 1000;
// Files only read that a cache keeps open besides the one it works on.
inline constexpr std::size_t kKeptThumbnailFiles = 8;

class CThumbnailCache {
 public:
  CThumbnailCache(const std::string& basePath, bool alwaysSeek, bool shared, int slotBits, bool readOnly);
  ~CThumbnailCache();
  CThumbnailCache(const CThumbnailCache&) = delete;
  CThumbnailCache& operator=(const CThumbnailCache&) = delete;

  // Flushes, then points the cache at another base and reads its state.
  void Attach(const std::string& basePath, bool readOnly, bool folderNaming);
  // The payload's Load result; -1 for a negative id or a lock not obtained;
  // 0 when the slot holds nothing readable.
  int Get(int id, CThumbnailPayload& payload);
  // Whether the id's slot was handed out and not deleted (its payload is
  // stored); false also when the lock was not had or the file cannot be
  // read. Reads no payload.
  bool Holds(int id);
  // The new id; -1 when read-only, the lock was not obtained or the payload
  // was not stored.
  int Put(CThumbnailPayload& payload);
  void Delete(int id);
  // No rewrite on delete until the next Compact.
  void SuspendCompaction() { m_rewriteOnDelete = false; }
  void Compact();
  // Deletes the cache's files (and its state file); counts 0.
  void Clear();
  // Closes the open file (writing its index) and writes the state when it
  // changed. False when the lock was not had, or an index (of this or an
  // earlier closed file) or the state could not be written.
  bool Flush();
  // Flushes (when the lock is had) and lets the lock go; false as Flush.
  bool Close();

  // While deferring, Delete, Compact and Clear only note their work: every
  // payload stays readable and no slot is handed out again until
  // ApplyDeferred. A library defers between two commits of its tables, so
  // that the tables it last committed (and falls back to after a crash)
  // still find every thumbnail they name.
  void SetDeferring(bool deferring) { m_deferring = deferring; }
  bool IsDeferring() const { return m_deferring; }
  // Ids whose deletion waits, in the order noted.
  const std::vector<int>& GetDeferredDeletes() const { return m_deferredDeletes; }
  bool HasDeferredWork() const { return !m_deferredDeletes.empty() || m_compactionDeferred; }
  // Hands over the noted ids and forgets them.
  std::vector<int> TakeDeferredDeletes();
  // Deletes the ids now, deferring or not, then flushes.
  bool DeleteNow(const std::vector<int>& ids);
  // Deletes the noted ids and runs a noted compaction, then flushes; the
  // result of that flush. Deleting an id twice is harmless, so a crashed
  // commit can be applied again at the next open.
  bool ApplyDeferred();

  // Ids handed out by Put whose payloads never reached the disk (their
  // file could not be written when it was closed); forgets them. A record
  // that names one must not be saved with it.
  std::vector<int> TakeLostIds();

  int GetSlotBits() const { return m_slotBits; }
  int GetCapacity() const { return m_capacity; }
  int GetFileCount() const { return m_fileCount; }
  int GetTotalCount() const { return m_totalCount; }
  bool IsReadOnly() const { return m_readOnly; }
  bool UsesFolderNaming() const { return m_folderNaming; }
  const std::string& GetStatePath() const { return m_statePath; }
  const std::string& GetBasePath() const { return m_basePath; }
  // The message of the last damaged thumbnail file met (empty when none):
  // such a file is left as it is and its accesses fail.
  const std::string& GetLastDamage() const { return m_lastDamage; }

 private:
  class CLock;
  // Get without the mutex (see above): true with `result` set when the
  // read was made so, false when it must take the mutex.
  bool GetWithoutLock(int id, CThumbnailPayload& payload, int& result);
  // Opens file k unless it is the open one; false when it cannot be opened.
  bool OpenFile(int number);
  // Leaves the open file: a clean one is kept open (see above), any other
  // closed. False when the file's index could not be written (also
  // remembered for the next flush).
  bool CloseFile();
  // Closes every kept file.
  void CloseKeptFiles();
  bool FlushUnlocked();
  void ReadState();
  // The highest number + 1 of this cache's files on disk (0 when none).
  int CountFilesOnDisk() const;

  int m_capacity = 0;
  int m_slotBits = 0;
  int m_slotMask = 0;
  bool m_folderNaming = false;
  bool m_readOnly = false;
  bool m_shared = false;
  std::unique_ptr<CNamedMutex> m_mutex;
  // The object's state is used by one thread at a time: every operation
  // holds this, taken before the mutex.
  std::recursive_mutex m_objectLock;
  // The mutex's change count this cache left when it last let the mutex go
  // (valid only when m_quietKnown: not after a nested release).
  std::uint64_t m_quietCount = 0;
  bool m_quietKnown = false;
  // The count just before this cache's last release of the mutex, and
  // whether that release left it owned (a nested one).
  std::uint64_t m_leftCount = 0;
  bool m_leftKnown = false;
  bool m_leftNested = false;
  std::string m_statePath;
  std::string m_basePath;
  std::unique_ptr<CThumbnailFile> m_file;
  int m_openNumber = -1;
  // Moves on whenever the cache takes the mutex after another owner came;
  // a file held open was last found as it is on disk in the epoch noted
  // with it, and is checked again before its next use in a later one.
  std::uint64_t m_changeEpoch = 1;
  std::uint64_t m_openChecked = 0;
  struct SKeptFile {
    int number;
    std::unique_ptr<CThumbnailFile> file;
    std::uint64_t checked;
  };
  // Clean files kept open, by number; the most recently left last.
  std::vector<SKeptFile> m_keptFiles;
  bool m_stateDirty = false;
  bool m_alwaysSeek = false;
  int m_fileCount = 0;
  bool m_rewriteOnDelete = true;
  int m_totalCount = 0;
  bool m_deferring = false;
  bool m_compactionDeferred = false;
  std::vector<int> m_deferredDeletes;
  // Put since their file was last written whole, and those whose file then
  // failed.
  std::vector<int> m_unwrittenIds;
  std::vector<int> m_lostIds;
  // A file index that could not be written since the last flush.
  bool m_unreportedWriteFailure = false;
  std::string m_lastDamage;
};

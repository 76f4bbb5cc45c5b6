#include "library/storage/thumbnail_cache.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "imaging/core/file_descriptor.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/settings/path_helpers.h"
#include "library/storage/storage_io.h"
#include "library/storage/thumbnail_file.h"
#include "library/storage/thumbnail_payload.h"
#include "platform/win/sync.h"

namespace fs = std::filesystem;

// Holds the cache's mutex for one operation (nothing to hold for a private
// cache); released on every way out. Taking it after some other taking
// came in between (the change count is not the one this cache left) starts
// a new change epoch: every file held open is checked again at its next use.
class CThumbnailCache::CLock {
 public:
  explicit CLock(CThumbnailCache& cache)
      : m_cache(cache), m_object(cache.m_objectLock), m_mutex(cache.m_mutex.get()) {
    if (!cache.m_shared) {
      m_owned = true;
      m_mutex = nullptr;
      return;
    }
    if (m_mutex == nullptr) return;
    const bool nested = m_mutex->IsOwnedByCallingThread();
    const DWORD result = m_mutex->Wait(kThumbnailMutexWaitMs);
    m_owned = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    if (!m_owned) return;
    std::uint64_t count = 0;
    m_counted = m_mutex->ReadChangeCount(count);
    // The count this cache left, moved on by its own freeing and this
    // taking only: any other number means some other taking came in
    // between (another owner, or this thread's work through other handles).
    const std::uint64_t expected = cache.m_leftCount + (cache.m_leftNested ? 2 : 1) + (nested ? 2 : 1);
    if (m_counted && (!cache.m_leftKnown || count != expected)) ++cache.m_changeEpoch;
  }
  ~CLock() {
    if (!m_owned || m_mutex == nullptr) return;
    std::uint64_t count = 0;
    m_cache.m_leftKnown = m_counted && m_mutex->ReadChangeCount(count);
    m_cache.m_leftCount = count;
    m_mutex->Release();
    m_cache.m_leftNested = m_mutex->IsOwnedByCallingThread();
    // Freed: the count it reached, unless another owner came already.
    m_cache.m_quietKnown = m_cache.m_leftKnown && !m_cache.m_leftNested;
    m_cache.m_quietCount = count + 1;
  }
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;
  bool Owned() const { return m_owned; }

 private:
  CThumbnailCache& m_cache;
  std::lock_guard<std::recursive_mutex> m_object;
  CNamedMutex* m_mutex = nullptr;
  bool m_owned = false;
  bool m_counted = false;
};

CThumbnailCache::CThumbnailCache(const std::string& basePath, bool alwaysSeek, bool shared, int slotBits,
                                 bool readOnly) {
  if (slotBits < 0 || slotBits > 20) {
    EMyInternalError error;
    error.FormatMessage("Thumbnail cache slot bits %d out of range", slotBits);
    throw error;
  }
  m_slotBits = slotBits;
  m_capacity = 1 << slotBits;
  m_slotMask = m_capacity - 1;
  m_alwaysSeek = alwaysSeek;
  m_shared = shared;
  if (shared) m_mutex = CNamedMutex::Create(kThumbnailMutexName, false);
  Attach(basePath, readOnly, shared);
}

CThumbnailCache::~CThumbnailCache() {
  Close();
}

bool CThumbnailCache::CloseFile() {
  bool written = true;
  if (m_file && m_file->IsClean()) {
    // Nothing of it waits to be written: it stays open for the next use.
    if (m_keptFiles.size() >= kKeptThumbnailFiles) m_keptFiles.erase(m_keptFiles.begin());
    m_keptFiles.push_back({m_openNumber, std::move(m_file), m_openChecked});
  } else if (m_file) {
    written = m_file->Close();
    m_file.reset();
    // The payloads appended to the file are on the disk now, or lost.
    const int number = m_openNumber;
    const auto inFile = [&](int id) { return (id >> m_slotBits) == number; };
    if (!written) std::copy_if(m_unwrittenIds.begin(), m_unwrittenIds.end(), std::back_inserter(m_lostIds), inFile);
    std::erase_if(m_unwrittenIds, inFile);
  }
  m_openNumber = -1;
  if (!written) m_unreportedWriteFailure = true;
  return written;
}

void CThumbnailCache::CloseKeptFiles() {
  // Clean files: their close writes nothing.
  m_keptFiles.clear();
}

std::vector<int> CThumbnailCache::TakeLostIds() {
  std::vector<int> ids;
  ids.swap(m_lostIds);
  return ids;
}

bool CThumbnailCache::OpenFile(int number) {
  if (number == m_openNumber && m_file) {
    // Another owner came since it was last checked: it is read again when
    // it has changed or cannot be checked (unless something of this cache
    // waits to be written to it).
    if (m_openChecked == m_changeEpoch || !m_file->HasNothingToWrite()) return m_file->IsOpen();
    if (m_file->IsClean() && m_file->IsUnchangedOnDisk()) {
      m_openChecked = m_changeEpoch;
      return true;
    }
    // Nothing of it to write: closing it writes nothing.
    m_file->Close();
    m_file.reset();
    m_openNumber = -1;
  }
  CloseFile();
  for (auto kept = m_keptFiles.begin(); kept != m_keptFiles.end(); ++kept) {
    if (kept->number != number) continue;
    std::unique_ptr<CThumbnailFile> file = std::move(kept->file);
    m_keptFiles.erase(kept);
    if (file->IsUnchangedOnDisk()) {
      m_file = std::move(file);
      m_openNumber = number;
      m_openChecked = m_changeEpoch;
      return true;
    }
    break;  // changed since: read again below
  }
  try {
    m_file = std::make_unique<CThumbnailFile>(m_basePath, number, m_folderNaming, m_capacity, m_readOnly);
  } catch (const EMyError& error) {
    // A damaged file stays untouched and this access fails.
    m_lastDamage = error.GetMessage() != nullptr ? error.GetMessage() : "damaged thumbnail file";
    m_file.reset();
    return false;
  }
  m_openNumber = number;
  m_openChecked = m_changeEpoch;
  return m_file->IsOpen();
}

bool CThumbnailCache::GetWithoutLock(int id, CThumbnailPayload& payload, int& result) {
  std::lock_guard<std::recursive_mutex> object(m_objectLock);
  std::uint64_t before = 0, after = 0;
  if (!m_shared || !m_mutex || !m_quietKnown || !m_mutex->ReadChangeCount(before) || before != m_quietCount) {
    return false;
  }
  // Only a file known to be as it is on disk since the last other owner.
  const int number = id >> m_slotBits;
  CThumbnailFile* file = nullptr;
  if (number == m_openNumber && m_file) {
    if (m_openChecked == m_changeEpoch) file = m_file.get();
  } else {
    for (const auto& kept : m_keptFiles) {
      if (kept.number == number && kept.checked == m_changeEpoch) file = kept.file.get();
    }
  }
  // A file with something of this cache to write takes the mutex (its
  // buffered payloads go to the file first).
  if (file == nullptr || !file->HasNothingToWrite() || file->GetEntryBytes() != 12) return false;
  try {
    const std::uint8_t* bytes = nullptr;
    std::int32_t size = 0;
    const bool held = file->ReadSlotBytes(id & m_slotMask, bytes, size);
    // The bytes are used only when no owner came while they were read.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!m_mutex->ReadChangeCount(after) || after != before) return false;
    result = 0;
    if (held) {
      CMemoryStream data(const_cast<std::uint8_t*>(bytes), size);
      result = payload.Load(data);
    }
    return true;
  } catch (const EMyError&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

int CThumbnailCache::Get(int id, CThumbnailPayload& payload) {
  if (id < 0) return -1;
  int read = 0;
  if (GetWithoutLock(id, payload, read)) return read;
  CLock lock(*this);
  if (!lock.Owned()) return -1;
  try {
    if (!OpenFile(id >> m_slotBits)) return 0;
    return m_file->Read(id & m_slotMask, payload, m_alwaysSeek);
  } catch (const EMyError&) {
    return 0;
  } catch (const std::exception&) {
    return 0;
  }
}

bool CThumbnailCache::Holds(int id) {
  if (id < 0) return false;
  CLock lock(*this);
  if (!lock.Owned()) return false;
  try {
    if (!OpenFile(id >> m_slotBits)) return false;
    return m_file->Holds(id & m_slotMask);
  } catch (const EMyError&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

int CThumbnailCache::Put(CThumbnailPayload& payload) {
  if (m_readOnly) return -1;
  CLock lock(*this);
  if (!lock.Owned()) return -1;
  try {
    if (m_fileCount == 0) m_fileCount = 1;
    const int maxFiles = INT_MAX >> m_slotBits;
    int number = m_fileCount - 1;
    for (;;) {
      if (!OpenFile(number)) return -1;
      const int slot = m_file->Append(payload);
      if (slot == -2) {
        // Full: the payload goes to the next file.
        if (number + 1 > maxFiles) return -1;
        ++number;
        if (number >= m_fileCount) m_fileCount = number + 1;
        m_stateDirty = true;
        continue;
      }
      if (slot < 0) return -1;
      ++m_totalCount;
      m_stateDirty = true;
      const int id = (number << m_slotBits) + slot;
      m_unwrittenIds.push_back(id);
      return id;
    }
  } catch (const EMyError&) {
    return -1;
  } catch (const std::exception&) {
    return -1;
  }
}

void CThumbnailCache::Delete(int id) {
  if (id < 0 || m_readOnly) return;
  if (m_deferring) {
    m_deferredDeletes.push_back(id);
    return;
  }
  CLock lock(*this);
  if (!lock.Owned()) return;
  try {
    if (!OpenFile(id >> m_slotBits)) return;
    if (m_file->Delete(id & m_slotMask, m_rewriteOnDelete) != 0) {
      if (m_totalCount > 0) --m_totalCount;
      m_stateDirty = true;
    }
  } catch (const EMyError&) {
  } catch (const std::exception&) {
  }
}

void CThumbnailCache::Compact() {
  if (m_readOnly) return;
  if (m_deferring) {
    m_compactionDeferred = true;
    return;
  }
  CLock lock(*this);
  if (!lock.Owned()) return;
  int removed = 0;
  try {
    for (int number = 0; number < m_fileCount; ++number) {
      CloseFile();
      const std::string name = CThumbnailFile::MakeName(m_basePath, number, m_folderNaming);
      if (!PathExists(name)) {
        // A file removed before: its number stays free.
        ++removed;
        continue;
      }
      if (!OpenFile(number)) continue;
      if (m_file->Compact() == 0) {
        ++removed;
        CloseFile();
      }
    }
  } catch (const EMyError&) {
  } catch (const std::exception&) {
  }
  CloseFile();
  if (removed == m_fileCount) m_fileCount = 0;
  m_stateDirty = true;
  m_rewriteOnDelete = true;
}

void CThumbnailCache::Clear() {
  if (m_deferring && !m_readOnly) {
    // Every live payload is noted for deletion; the compaction that follows
    // removes the files that end up empty.
    CLock lock(*this);
    if (!lock.Owned()) return;
    for (int number = 0; number < m_fileCount; ++number) {
      if (!OpenFile(number)) continue;
      for (int slot = 0; slot < m_file->GetUsedCount(); ++slot) {
        if (!m_file->IsDeleted(slot)) m_deferredDeletes.push_back((number << m_slotBits) + slot);
      }
    }
    CloseFile();
    m_compactionDeferred = true;
    return;
  }
  Flush();
  CLock lock(*this);
  CloseFile();
  CloseKeptFiles();
  std::error_code ec;
  if (m_folderNaming) {
    for (const auto& entry : std::filesystem::directory_iterator(m_basePath, ec)) {
      if (entry.is_regular_file(ec)) std::filesystem::remove(entry.path(), ec);
    }
  } else {
    // Only this cache's own files: the folder holds other things.
    const int files = std::max(m_fileCount, CountFilesOnDisk());
    for (int number = 0; number < files || number == 0; ++number) {
      const std::string name = CThumbnailFile::MakeName(m_basePath, number, false);
      ::unlink(name.c_str());
      ::unlink((name + "_bck").c_str());
    }
  }
  m_totalCount = 0;
  m_fileCount = 0;
  m_stateDirty = false;
  // Whatever was not written belonged to the files just removed.
  m_unreportedWriteFailure = false;
  m_unwrittenIds.clear();
  m_lostIds.clear();
}

std::vector<int> CThumbnailCache::TakeDeferredDeletes() {
  std::vector<int> ids;
  ids.swap(m_deferredDeletes);
  return ids;
}

bool CThumbnailCache::DeleteNow(const std::vector<int>& ids) {
  const bool deferring = m_deferring;
  m_deferring = false;
  for (int id : ids) Delete(id);
  m_deferring = deferring;
  return Flush();
}

bool CThumbnailCache::ApplyDeferred() {
  const bool deferring = m_deferring;
  m_deferring = false;
  const std::vector<int> ids = TakeDeferredDeletes();
  const bool compact = m_compactionDeferred;
  m_compactionDeferred = false;
  if (compact) SuspendCompaction();
  for (int id : ids) Delete(id);
  if (compact) Compact();
  const bool flushed = Flush();
  m_deferring = deferring;
  return flushed;
}

bool CThumbnailCache::FlushUnlocked() {
  CloseFile();
  // Reported once: the index that was lost cannot be written again.
  bool written = !m_unreportedWriteFailure;
  m_unreportedWriteFailure = false;
  if (!m_stateDirty || m_readOnly) return written;
  if (m_folderNaming) {
    CReplaceFile file(m_statePath);
    if (!file.Open()) return false;
    CStorageWriter writer(file.Stream());
    writer.WriteI32(m_totalCount);
    writer.WriteI32(m_fileCount);
    if (!writer.Flush() || !file.Commit()) return false;
  } else {
    ClearReadOnly(m_statePath.c_str());
    CCrtFileStream stream(m_statePath, kFdReadWrite);
    if (stream.GetHandle() == 0) return false;
    if (stream.GetSize() < kThumbnailHeaderBytes) {
      // The state creates the first file: it gets its header block too.
      char block[kThumbnailHeaderBytes] = {};
      std::memcpy(block, kThumbnailFileHeader, sizeof(kThumbnailFileHeader));
      stream.Seek(0, 0);
      if (stream.Write(block, kThumbnailHeaderBytes) != kThumbnailHeaderBytes) return false;
    }
    if (stream.Seek(252, 0) != 252 || stream.WriteDword(static_cast<std::uint32_t>(m_totalCount)) != 4) {
      return false;
    }
    if (!stream.Close()) return false;
  }
  // The state stays dirty after a failure, so the next flush writes it.
  m_stateDirty = false;
  return written;
}

bool CThumbnailCache::Flush() {
  CLock lock(*this);
  if (!lock.Owned()) return false;
  return FlushUnlocked();
}

void CThumbnailCache::ReadState() {
  m_totalCount = 0;
  m_fileCount = 0;
  std::vector<std::uint8_t> bytes;
  if (!LoadWholeFile(m_statePath, bytes)) return;
  CMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  CStorageReader reader(stream);
  std::int32_t total = 0, files = 0;
  if (m_folderNaming) {
    if (reader.ReadI32(total) && total > 0) m_totalCount = total;
    if (reader.ReadI32(files) && files > 0) m_fileCount = files;
  } else if (reader.SeekTo(252) && reader.ReadI32(total) && total > 0) {
    m_totalCount = total;
  }
}

int CThumbnailCache::CountFilesOnDisk() const {
  const fs::path base(m_basePath);
  const fs::path folder = m_folderNaming ? base : (base.has_parent_path() ? base.parent_path() : fs::path("."));
  // Folder naming: "thumb<number>.tlb"; private naming: "<stem>.tlb" and
  // "<stem>_<number>.tlb".
  const std::string prefix = m_folderNaming ? "thumb" : base.filename().string() + "_";
  const std::string first = base.filename().string() + ".tlb";
  const int maxFiles = INT_MAX >> m_slotBits;
  int count = 0;
  std::error_code error;
  // A private cache with files has its first one (which holds its state,
  // and which a flush makes again when a compaction removed it): without
  // it the folder, which holds other things, need not be read.
  if (!m_folderNaming && !fs::exists(folder / first, error)) return 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    int number = -1;
    if (!m_folderNaming && name == first) {
      number = 0;
    } else if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
               name.compare(name.size() - 4, 4, ".tlb") == 0) {
      const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
      if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      number = std::stoi(digits);
      // Only the name this cache would give that number counts.
      if (number > maxFiles ||
          fs::path(CThumbnailFile::MakeName(m_basePath, number, m_folderNaming)).filename() != name) {
        continue;
      }
    } else {
      continue;
    }
    if (!it->is_regular_file(error)) {
      error.clear();
      continue;
    }
    count = std::max(count, number + 1);
  }
  return count;
}

void CThumbnailCache::Attach(const std::string& basePath, bool readOnly, bool folderNaming) {
  Flush();
  {
    CLock lock(*this);
    CloseFile();
    CloseKeptFiles();
  }
  m_readOnly = readOnly;
  m_folderNaming = folderNaming;
  m_basePath = basePath;
  // Deletions and ids noted for the files left behind are not for these.
  m_deferredDeletes.clear();
  m_unwrittenIds.clear();
  m_lostIds.clear();
  m_compactionDeferred = false;
  while (m_basePath.size() > 1 && (m_basePath.back() == '/' || m_basePath.back() == '\\')) m_basePath.pop_back();
  if (folderNaming && !readOnly) CreateFolderTree(m_basePath);
  m_statePath = folderNaming ? m_basePath + "/thumb.cfg" : m_basePath + ".tlb";
  ReadState();
  // A private cache stores no file count, and a lost state file would
  // forget it too: the files on disk tell.
  m_fileCount = std::max(m_fileCount, CountFilesOnDisk());
  m_stateDirty = false;
}

bool CThumbnailCache::Close() {
  bool flushed = false;
  {
    CLock lock(*this);
    if (lock.Owned()) flushed = FlushUnlocked();
    if (!CloseFile()) flushed = false;
    CloseKeptFiles();
  }
  m_mutex.reset();
  return flushed;
}

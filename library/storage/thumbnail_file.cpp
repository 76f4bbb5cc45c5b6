#include "library/storage/thumbnail_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "imaging/core/file_descriptor.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "library/storage/storage_io.h"
#include "library/storage/thumbnail_payload.h"

namespace {

void PutI32(std::uint8_t* at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

std::int32_t GetI32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
                                   (static_cast<std::uint32_t>(at[2]) << 16) |
                                   (static_cast<std::uint32_t>(at[3]) << 24));
}

[[noreturn]] void ThrowDamaged(const std::string& name, const char* what) {
  EMyUserDataError error;
  error.FormatMessage("Damaged thumbnail file %s: %s", name.c_str(), what);
  throw error;
}

// Reads exactly `count` bytes at `offset` (retried when interrupted or
// short); false when the file ends first or a read fails.
bool ReadAt(int fd, std::uint8_t* buffer, std::int64_t count, std::int64_t offset) {
  while (count > 0) {
    const ssize_t got = ::pread(fd, buffer, static_cast<std::size_t>(count), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    offset += got;
    count -= got;
  }
  return true;
}

// Reads up to `count` bytes from the start of the file; the bytes read (0
// at once when the file is empty, fewer when it is shorter or a read fails).
std::int64_t ReadUpTo(int fd, std::uint8_t* buffer, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, static_cast<std::size_t>(count - done), static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

bool WriteI32(CStream& stream, std::int32_t value) {
  return stream.WriteDword(static_cast<std::uint32_t>(value)) == 4;
}

}  // namespace

std::string CThumbnailFile::MakeName(const std::string& basePath, int number, bool folderNaming) {
  char suffix[40];
  if (folderNaming) {
    std::snprintf(suffix, sizeof(suffix), "/thumb%05d.tlb", number);
  } else if (number != 0) {
    std::snprintf(suffix, sizeof(suffix), "_%d.tlb", number);
  } else {
    std::snprintf(suffix, sizeof(suffix), ".tlb");
  }
  return basePath + suffix;
}

CThumbnailFile::CThumbnailFile(const std::string& basePath, int number, bool folderNaming, int capacity,
                               bool readOnly) {
  if (capacity < 1 || capacity > (1 << 20)) {
    EMyInternalError error;
    error.FormatMessage("Thumbnail file capacity %d out of range", capacity);
    throw error;
  }
  m_capacity = capacity;
  m_readOnly = readOnly;
  m_entryBytes = (readOnly && !folderNaming) ? 4 : 12;
  m_index.assign(static_cast<std::size_t>(capacity) * m_entryBytes, 0);
  m_dataEnd = kThumbnailIndexOffset + static_cast<std::int64_t>(capacity) * m_entryBytes;
  m_name = MakeName(basePath, number, folderNaming);

  if (!readOnly) ClearReadOnly(m_name.c_str());
  m_stream = std::make_unique<CCrtFileStream>(m_name, readOnly ? kFdRead : kFdReadWrite);
  if (m_stream->GetHandle() == 0) {
    m_stream.reset();
    return;
  }
  try {
    // The header, the used count and the index come in one positioned read:
    // a cache that moves between files reopens them often.
    const auto indexBytes = static_cast<std::int64_t>(m_index.size());
    std::vector<std::uint8_t> head(static_cast<std::size_t>(kThumbnailIndexOffset + indexBytes));
    const std::int64_t got = ReadUpTo(m_stream->GetHandle(), head.data(), static_cast<std::int64_t>(head.size()));
    ReadVersion(head.data(), got);
    if (!m_stream) return;
    if (folderNaming && m_version < 2) ThrowDamaged(m_name, "version below 2");
    if (got < kThumbnailIndexOffset) return;  // ends after the header: empty
    m_used = GetI32(head.data() + kThumbnailHeaderBytes);
    if (m_used < 0 || m_used > m_capacity) ThrowDamaged(m_name, "used slot count out of range");
    if (got < kThumbnailIndexOffset + indexBytes) ThrowDamaged(m_name, "index cut short");
    std::memcpy(m_index.data(), head.data() + kThumbnailIndexOffset, m_index.size());
    const std::int64_t size = m_stream->GetSize();
    if (size > m_dataEnd) m_dataEnd = size;
    NoteStamp();
  } catch (...) {
    // A damaged file is left as it is.
    m_stream.reset();
    throw;
  }
}

CThumbnailFile::~CThumbnailFile() {
  Close();
}

namespace {

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

}  // namespace

void CThumbnailFile::NoteStamp() {
  m_stamp = {};
  struct stat info {};
  if (!m_stream || ::fstat(m_stream->GetHandle(), &info) != 0) return;
  // The system stamps a change with a clock that moves in steps of a few
  // milliseconds: a file changed in the last moments may change again
  // within the same step, with the same times. Such a file is not taken as
  // known, so it is never kept open (it is read again at its next use).
  constexpr std::int64_t kSettledNs = 200LL * 1000000LL;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t settled = Nanoseconds(now) - kSettledNs;
  if (Nanoseconds(info.st_mtim) >= settled || Nanoseconds(info.st_ctim) >= settled) return;
  m_stamp.known = true;
  m_stamp.device = static_cast<std::uint64_t>(info.st_dev);
  m_stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  m_stamp.size = static_cast<std::int64_t>(info.st_size);
  m_stamp.modified = Nanoseconds(info.st_mtim);
  m_stamp.changed = Nanoseconds(info.st_ctim);
}

bool CThumbnailFile::IsUnchangedOnDisk() const {
  if (!m_stamp.known || !m_stream) return false;
  // Asked of the open file itself (no look-up of its name): a file renamed
  // over it or its removal leaves it with no name (no link), any write
  // moves its size or times on.
  struct stat info {};
  if (::fstat(m_stream->GetHandle(), &info) != 0 || info.st_nlink == 0) return false;
  return static_cast<std::uint64_t>(info.st_dev) == m_stamp.device &&
         static_cast<std::uint64_t>(info.st_ino) == m_stamp.inode &&
         static_cast<std::int64_t>(info.st_size) == m_stamp.size && Nanoseconds(info.st_mtim) == m_stamp.modified &&
         Nanoseconds(info.st_ctim) == m_stamp.changed;
}

void CThumbnailFile::ReadVersion(const std::uint8_t* start, std::int64_t got) {
  if (got < 1) {
    // A new file: it gets its header block now.
    m_version = 2;
    if (m_readOnly) return;
    char block[kThumbnailHeaderBytes] = {};
    std::memcpy(block, kThumbnailFileHeader, sizeof(kThumbnailFileHeader));
    m_stream->Seek(0, 0);
    if (m_stream->Write(block, kThumbnailHeaderBytes) != kThumbnailHeaderBytes) {
      m_stream.reset();
    }
    return;
  }
  if (got < kThumbnailHeaderBytes) ThrowDamaged(m_name, "header cut short");
  char header[kThumbnailHeaderBytes];
  std::memcpy(header, start, sizeof header);
  header[255] = '\0';
  const char* dot = std::strchr(header, '.');
  if (dot == nullptr) ThrowDamaged(m_name, "not a thumbnail file header");
  m_version = std::atoi(dot + 1);
}

CThumbnailFile::Entry CThumbnailFile::GetEntry(int slot) const {
  const std::uint8_t* at = m_index.data() + static_cast<std::size_t>(slot) * m_entryBytes;
  if (m_entryBytes == 4) return {GetI32(at), -1, 0};
  return {GetI32(at), GetI32(at + 4), GetI32(at + 8)};
}

void CThumbnailFile::SetEntry(std::vector<std::uint8_t>& index, int slot, const Entry& entry) const {
  std::uint8_t* at = index.data() + static_cast<std::size_t>(slot) * m_entryBytes;
  PutI32(at, entry.offset);
  if (m_entryBytes == 12) {
    PutI32(at + 4, entry.size);
    PutI32(at + 8, entry.deleted);
  }
}

bool CThumbnailFile::IsDeleted(int slot) const {
  if (slot < 0 || slot >= m_used || m_entryBytes != 12) return false;
  return GetEntry(slot).deleted != 0;
}

bool CThumbnailFile::Holds(int slot) const {
  if (!m_stream || slot < 0 || slot >= m_used) return false;
  const Entry entry = GetEntry(slot);
  return entry.deleted == 0 && entry.offset > 0;
}

int CThumbnailFile::Read(int slot, CThumbnailPayload& payload, bool alwaysSeek) {
  if (!m_stream || slot < 0 || slot >= m_used) return 0;
  const Entry entry = GetEntry(slot);
  if (entry.deleted != 0 || entry.offset <= 0) return 0;
  const std::int64_t indexEnd = kThumbnailIndexOffset + static_cast<std::int64_t>(m_capacity) * m_entryBytes;
  if (entry.offset < indexEnd || entry.offset > m_dataEnd) return 0;
  try {
    if (m_entryBytes == 4) {
      // No sizes recorded: the payload reads from the file itself.
      if (alwaysSeek || slot != m_lastRead + 1 || m_lastRead < 0) {
        if (m_stream->Seek(entry.offset, 0) != entry.offset) return 0;
      }
      m_lastRead = slot;
      return payload.Load(*m_stream);
    }
    // The slot's bytes are read whole, with one positioned read, and the
    // payload parses them from memory, so it can never read into the next
    // payload.
    const std::uint8_t* bytes = nullptr;
    std::int32_t size = 0;
    if (!ReadSlotBytes(slot, bytes, size)) return 0;
    CMemoryStream data(const_cast<std::uint8_t*>(bytes), size);
    return payload.Load(data);
  } catch (const EMyError&) {
    return 0;
  } catch (const std::exception&) {
    return 0;
  }
}

bool CThumbnailFile::ReadSlotBytes(int slot, const std::uint8_t*& bytes, std::int32_t& size) {
  if (!m_stream || m_entryBytes != 12 || slot < 0 || slot >= m_used) return false;
  const Entry entry = GetEntry(slot);
  if (entry.deleted != 0 || entry.offset <= 0) return false;
  const std::int64_t indexEnd = kThumbnailIndexOffset + static_cast<std::int64_t>(m_capacity) * m_entryBytes;
  if (entry.offset < indexEnd || entry.offset > m_dataEnd) return false;
  if (entry.size < 0 || entry.size > m_dataEnd - entry.offset) return false;
  // Payloads appended since the last read may still sit in the stream's
  // buffer: they go to the file first.
  if (m_unflushedAppends) {
    m_stream->GetSize();
    m_unflushedAppends = false;
  }
  if (m_readBufferSize < static_cast<std::size_t>(entry.size)) {
    // Not value-initialised: only the bytes read are used.
    m_readBuffer.reset(new std::uint8_t[static_cast<std::size_t>(entry.size)]);
    m_readBufferSize = static_cast<std::size_t>(entry.size);
  }
  if (entry.size > 0 && !ReadAt(m_stream->GetHandle(), m_readBuffer.get(), entry.size, entry.offset)) return false;
  m_lastRead = slot;
  bytes = m_readBuffer.get();
  size = entry.size;
  return true;
}

int CThumbnailFile::FindFreeSlot() {
  if (m_freeHint < 0) return m_used;
  for (int slot = m_freeHint; slot < m_used; ++slot) {
    if (GetEntry(slot).offset == 0) {
      m_freeHint = slot + 1;
      return slot;
    }
  }
  m_freeHint = -1;
  return m_used;
}

int CThumbnailFile::Append(CThumbnailPayload& payload) {
  if (!m_stream || m_entryBytes != 12 || m_readOnly) return -1;
  if (m_used >= m_capacity) return -2;
  if (m_dataEnd >= INT32_MAX) return -2;
  m_lastRead = -2;
  const int slot = FindFreeSlot();
  if (m_stream->Seek(m_dataEnd, 0) != m_dataEnd) return -1;
  const std::int64_t written = payload.Save(*m_stream);
  m_unflushedAppends = true;
  if (written < 0) return -1;
  if (m_dataEnd + written > INT32_MAX) {
    // The offsets are 32-bit: this file takes no more payloads.
    return -2;
  }
  SetEntry(m_index, slot, {static_cast<std::int32_t>(m_dataEnd), static_cast<std::int32_t>(written), 0});
  m_dataEnd += written;
  m_dirty = true;
  if (slot == m_used) ++m_used;
  return slot;
}

int CThumbnailFile::CountDeleted() {
  if (m_deletedCount < 0) {
    m_deletedCount = 0;
    if (m_entryBytes == 12) {
      // Only deleted slots that still hold their bytes count: a rewrite
      // leaves its deleted slots flagged but empty, and counting those
      // would make every later deletion rewrite the whole file again.
      for (int slot = 0; slot < m_used; ++slot) {
        const Entry entry = GetEntry(slot);
        if (entry.deleted != 0 && entry.offset != 0) ++m_deletedCount;
      }
    }
  }
  return m_deletedCount;
}

int CThumbnailFile::Delete(int slot, bool rewriteAllowed) {
  if (!m_stream || m_readOnly || m_entryBytes != 12 || slot < 0 || slot >= m_used) return 0;
  Entry entry = GetEntry(slot);
  if (entry.deleted != 0) return 0;
  CountDeleted();
  ++m_deletedCount;
  entry.deleted = 1;
  SetEntry(m_index, slot, entry);
  if (rewriteAllowed && m_deletedCount >= kThumbnailRewriteDeletions) {
    Rewrite();
  }
  m_dirty = true;
  m_freeHint = m_freeHint < 0 ? slot : (slot < m_freeHint ? slot : m_freeHint);
  return 1;
}

bool CThumbnailFile::CopyBlock(CCrtFileStream& target, std::int64_t targetOffset, std::int64_t sourceOffset,
                               std::int32_t size, std::int32_t& written) {
  written = 0;
  if (target.Seek(targetOffset, 0) != targetOffset || m_stream->Seek(sourceOffset, 0) != sourceOffset) {
    return false;
  }
  if (m_copyBuffer.size() < static_cast<std::size_t>(size)) m_copyBuffer.resize(static_cast<std::size_t>(size));
  const std::int64_t got = m_stream->Read(m_copyBuffer.data(), size);
  if (got != size) return false;
  written = static_cast<std::int32_t>(target.Write(m_copyBuffer.data(), got));
  return written == size;
}

std::int64_t CThumbnailFile::WriteCompacted(const std::string& copyName, std::vector<std::uint8_t>& newIndex) {
  ::unlink(copyName.c_str());
  CCrtFileStream copy(copyName, kFdReadWrite);
  if (copy.GetHandle() == 0) return -1;
  // The header block is kept as it is (it may carry the cache's count).
  char header[kThumbnailHeaderBytes] = {};
  m_stream->Seek(0, 0);
  if (m_stream->Read(header, kThumbnailHeaderBytes) != kThumbnailHeaderBytes) return -1;
  if (copy.Write(header, kThumbnailHeaderBytes) != kThumbnailHeaderBytes) return -1;
  newIndex.assign(m_index.size(), 0);
  std::int64_t position = kThumbnailIndexOffset + static_cast<std::int64_t>(m_capacity) * m_entryBytes;
  for (int slot = 0; slot < m_used; ++slot) {
    const Entry entry = GetEntry(slot);
    if (entry.deleted != 0) {
      SetEntry(newIndex, slot, {0, 0, 1});
    } else if (entry.offset == 0) {
      continue;
    } else if (entry.size > 0) {
      if (entry.offset < 0 || entry.size > m_dataEnd - entry.offset) {
        // A damaged entry cannot be copied; the slot reads as empty.
        continue;
      }
      std::int32_t written = 0;
      if (!CopyBlock(copy, position, entry.offset, entry.size, written)) return -1;
      SetEntry(newIndex, slot, {static_cast<std::int32_t>(position), written, 0});
      position += written;
    } else {
      SetEntry(newIndex, slot, {static_cast<std::int32_t>(position), 0, 0});
    }
  }
  std::vector<std::uint8_t>().swap(m_copyBuffer);
  if (copy.Seek(256, 0) != 256 || !WriteI32(copy, m_used) ||
      copy.Write(newIndex.data(), static_cast<std::int64_t>(newIndex.size())) !=
          static_cast<std::int64_t>(newIndex.size())) {
    return -1;
  }
  if (!copy.Close()) return -1;
  if (!SyncFile(copyName)) return -1;
  return position;
}

bool CThumbnailFile::Rewrite() {
  if (!m_stream || m_readOnly) return false;
  const std::string copyName = m_name + "_bck";
  std::vector<std::uint8_t> newIndex;
  const std::int64_t newEnd = WriteCompacted(copyName, newIndex);
  if (newEnd < 0) {
    // The old file stays as it was; its index is written on close.
    ::unlink(copyName.c_str());
    return false;
  }
  m_stream.reset();
  if (!RenameFile(copyName, m_name)) {
    ::unlink(copyName.c_str());
    m_stream = std::make_unique<CCrtFileStream>(m_name, kFdReadWrite);
    if (m_stream->GetHandle() == 0) m_stream.reset();
    return false;
  }
  ClearReadOnly(m_name.c_str());
  m_stream = std::make_unique<CCrtFileStream>(m_name, kFdReadWrite);
  if (m_stream->GetHandle() == 0) m_stream.reset();
  m_index = std::move(newIndex);
  m_dirty = false;
  NoteStamp();
  m_deletedCount = 0;
  m_freeHint = 0;
  m_dataEnd = newEnd;
  m_lastRead = -2;
  return true;
}

int CThumbnailFile::Compact() {
  if (!m_stream) return 1;
  int deleted = 0;
  bool deadData = false;
  for (int slot = 0; slot < m_used; ++slot) {
    const Entry entry = GetEntry(slot);
    if (entry.deleted != 0) {
      ++deleted;
      if (entry.offset != 0) deadData = true;
    }
  }
  if (deleted == m_used) {
    if (m_readOnly) return 1;
    DropStream();
    ::unlink(m_name.c_str());
    return 0;
  }
  if (!deadData) return 1;
  Rewrite();
  return 1;
}

void CThumbnailFile::DropStream() {
  m_stream.reset();
  m_dirty = false;
}

bool CThumbnailFile::Close() {
  if (!m_stream) return true;
  bool written = true;
  if (m_dirty && !m_readOnly) {
    const auto indexBytes = static_cast<std::int64_t>(m_index.size());
    written = m_stream->Seek(256, 0) == 256 && WriteI32(*m_stream, m_used) &&
              m_stream->Write(m_index.data(), indexBytes) == indexBytes;
  }
  const bool changed = m_dirty && !m_readOnly;
  // The close flushes what is still buffered: a full disk shows here.
  if (!m_stream->Close()) written = false;
  m_stream.reset();
  m_dirty = false;
  // A library names these payloads in the tables it saves next: they must
  // be on the disk before those tables are.
  if (written && changed) written = SyncFile(m_name);
  return written;
}

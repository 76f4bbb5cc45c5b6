#pragma once
// CThumbnailFile: one slotted thumbnail file (.tlb).
//
//   0    256  header block: "Tessaly Thumbnail File .002", NUL-padded
//   252  4    (inside the header) the cache's total count, only in the
//             first file of a single-file cache
//   256  4    used slot count: slots 0 .. count - 1 were handed out
//   260  C*E  index of all C slots: 12-byte entries (offset, size,
//             deleted flag) or, in files opened read-only under their own
//             name, 4-byte entries (offset only)
//   ...       payloads, appended
// All integers are little-endian int32. The used count and the index reach
// the disk when the file is closed. A rewrite copies the live payloads into
// "<name>_bck", flushes it to disk and renames it over the file.
//
// A header that is not a thumbnail file header (too short, or without the
// version after its first '.') and an index that does not fit the file or
// the capacity are reported with EMyUserDataError; such a file is never
// written to.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCrtFileStream;
class CThumbnailPayload;

inline constexpr char kThumbnailFileHeader[] = "Tessaly Thumbnail File .002";
inline constexpr int kThumbnailHeaderBytes = 256;
inline constexpr int kThumbnailIndexOffset = 260;
// Deletions in one file after which the file is rewritten.
inline constexpr int kThumbnailRewriteDeletions = 50;

class CThumbnailFile {
 public:
  // Opens (a writable file is created when missing). A file that cannot be
  // opened keeps no stream and every later operation fails softly.
  CThumbnailFile(const std::string& basePath, int number, bool folderNaming, int capacity, bool readOnly);
  ~CThumbnailFile();
  CThumbnailFile(const CThumbnailFile&) = delete;
  CThumbnailFile& operator=(const CThumbnailFile&) = delete;

  // "%s/thumb%05d.tlb" in folder naming; else "%s_%d.tlb" or, for number 0,
  // "%s.tlb".
  static std::string MakeName(const std::string& basePath, int number, bool folderNaming);

  // The payload's Load result; 0 when nothing was read (no stream, slot at
  // or past the used count, deleted, or damaged).
  int Read(int slot, CThumbnailPayload& payload, bool alwaysSeek);
  // The stored bytes of a slot of a file with sizes in its index (12-byte
  // entries), read whole with one positioned read into the file's buffer
  // (valid until the next read): false when the slot holds nothing
  // readable, where Read gives 0.
  bool ReadSlotBytes(int slot, const std::uint8_t*& bytes, std::int32_t& size);
  // The slot used; -1 without a stream (or read-only), -2 when full.
  int Append(CThumbnailPayload& payload);
  // 1 when the slot was flagged, 0 when out of range or already deleted.
  int Delete(int slot, bool rewriteAllowed);
  // 0 when the file was removed (every used slot deleted), 1 when it stays.
  int Compact();
  // Writes the used count and the index when dirty, then closes. False when
  // the index or the buffered payloads could not be written (the file on
  // disk then lacks them); true when there was nothing to close.
  bool Close();

  bool IsOpen() const { return m_stream != nullptr; }
  const std::string& GetName() const { return m_name; }
  int GetUsedCount() const { return m_used; }
  int GetCapacity() const { return m_capacity; }
  int GetVersion() const { return m_version; }
  int GetEntryBytes() const { return m_entryBytes; }
  std::int64_t GetDataEnd() const { return m_dataEnd; }
  // Whether nothing written through this file waits for Close and the file
  // on disk is the one read when it was opened (a file made here is not).
  // Whether nothing written through this file waits to reach it.
  bool HasNothingToWrite() const { return m_stream != nullptr && !m_dirty && !m_unflushedAppends; }
  bool IsClean() const { return m_stream != nullptr && m_stamp.known && !m_dirty && !m_unflushedAppends; }
  // Whether the file at its name is still, as far as the system tells, the
  // one this object read: the open file still has a name (no other file
  // was renamed over it, it was not removed), and its size and times of
  // last change are those it had. A file kept open while others are used
  // is checked before it is used again, so that a change another process
  // made to it meanwhile is read as a reopen would read it.
  bool IsUnchangedOnDisk() const;
  // Counts the deleted flags once, then keeps the count.
  int CountDeleted();
  bool IsDeleted(int slot) const;
  // Whether the slot was handed out, is not deleted and names a payload.
  bool Holds(int slot) const;

 private:
  struct Entry {
    std::int32_t offset;
    std::int32_t size;
    std::int32_t deleted;
  };
  Entry GetEntry(int slot) const;
  void SetEntry(std::vector<std::uint8_t>& index, int slot, const Entry& entry) const;
  // The version from the first `got` bytes of the file; a file without a
  // byte gets its header block (when writable).
  void ReadVersion(const std::uint8_t* start, std::int64_t got);
  int FindFreeSlot();
  // Writes the compacted copy; the new data end, -1 on failure.
  std::int64_t WriteCompacted(const std::string& copyName, std::vector<std::uint8_t>& newIndex);
  bool Rewrite();
  bool CopyBlock(CCrtFileStream& target, std::int64_t targetOffset, std::int64_t sourceOffset,
                 std::int32_t size, std::int32_t& written);
  void DropStream();
  // Notes the open file's identity, size and times (IsUnchangedOnDisk).
  void NoteStamp();

  struct Stamp {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;   // nanoseconds
  };
  Stamp m_stamp;

  std::string m_name;
  std::vector<std::uint8_t> m_copyBuffer;
  std::unique_ptr<CCrtFileStream> m_stream;
  // The bytes of the slot read last (reused; grown to the largest slot).
  std::unique_ptr<std::uint8_t[]> m_readBuffer;
  std::size_t m_readBufferSize = 0;
  // Payloads written through the stream that may still be in its buffer.
  bool m_unflushedAppends = false;
  int m_lastRead = -2;
  int m_entryBytes = 12;
  int m_capacity = 0;
  bool m_readOnly = false;
  std::int64_t m_dataEnd = 0;
  bool m_dirty = false;
  int m_deletedCount = -1;
  int m_freeHint = -1;
  int m_used = 0;
  std::vector<std::uint8_t> m_index;
  int m_version = 0;
};

#pragma once
// Byte-level helpers shared by the library's file readers and writers.
//
// CStorageReader reads little-endian values from a stream whose size is
// known and never reads past it: every read first checks the bytes left and
// reports a short read instead of inventing a value, so a count or length
// taken from a file can be checked against the data before it is used.
//
// CStorageWriter writes little-endian values through a buffer and remembers
// the first failed write, so a save can write everything and check once
// (Flush). Stream() flushes first, so direct writes to the stream stay in
// order.
//
// LoadFileBytes reads a file into memory (the readers then parse it through
// a CMemoryStream) and tells a missing file from one that cannot be read; CReplaceFile writes a file under a temporary name in the
// same folder and renames it over the target only when everything was
// written and flushed to disk, so a crash in the middle of a save leaves the
// previous file whole.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/core/stream.h"

class CStorageReader {
 public:
  // Reads from the stream's current position up to its size.
  explicit CStorageReader(CStream& stream);

  CStream& Stream() { return m_stream; }
  std::int64_t Position() const { return m_position; }
  std::int64_t Size() const { return m_size; }
  std::int64_t Remaining() const { return m_size - m_position; }
  bool AtEnd() const { return m_position >= m_size; }

  // Each read fills its output and answers true, or answers false and
  // consumes nothing when fewer bytes are left than it needs.
  bool ReadBytes(void* buffer, std::int64_t count);
  bool ReadU8(std::uint8_t& value);
  bool ReadU16(std::uint16_t& value);
  bool ReadI32(std::int32_t& value);
  bool ReadU32(std::uint32_t& value);
  bool Skip(std::int64_t count);
  // The next `count` bytes in place when the stream holds them in memory
  // (see CStream::Peek); null when it does not or fewer bytes are left.
  // Skip consumes them.
  const std::uint8_t* Peek(std::int64_t count) {
    return count <= Remaining() ? m_stream.Peek(count) : nullptr;
  }
  // Moves to an absolute position within the data.
  bool SeekTo(std::int64_t position);

  // A counted string (u16 byte count including the NUL, then the bytes).
  // Counts 0 and 0xFFFF are no string (true, empty optional). A count that
  // runs past the data or a string whose last byte is not a NUL is damaged:
  // false, and the position stays after the count.
  bool ReadCountedString(std::optional<std::string>& text);

  // Re-reads the position from the stream after a caller read through it
  // directly (for example an image record).
  void Resync();

 private:
  CStream& m_stream;
  std::int64_t m_position = 0;
  std::int64_t m_size = 0;
};

// Reads little-endian values from bytes held in memory, never past their
// end: each read fills its output and answers true, or answers false when
// fewer bytes are left than it needs. A loader parses a record from the
// bytes a CStorageReader peeks at and hands the record to the checked
// stream reads when this one cannot finish it.
class CByteSpanReader {
 public:
  CByteSpanReader(const std::uint8_t* data, std::size_t size) : m_at(data), m_start(data), m_end(data + size) {}

  std::size_t Used() const { return static_cast<std::size_t>(m_at - m_start); }
  std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_at); }
  // The next `count` bytes, consumed; null when fewer are left.
  const std::uint8_t* Take(std::size_t count) {
    if (count > Remaining()) return nullptr;
    const std::uint8_t* at = m_at;
    m_at += count;
    return at;
  }
  bool ReadU8(std::uint8_t& value) {
    if (m_at == m_end) return false;
    value = *m_at++;
    return true;
  }
  bool ReadU16(std::uint16_t& value) {
    const std::uint8_t* b = Take(2);
    if (b == nullptr) return false;
    value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool ReadU32(std::uint32_t& value) {
    const std::uint8_t* b = Take(4);
    if (b == nullptr) return false;
    value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }
  bool ReadI32(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!ReadU32(raw)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
  }
  // A counted string as CStorageReader::ReadCountedString reads it; false
  // also for a string that one would find damaged (no closing NUL).
  bool ReadCountedString(std::optional<std::string>& text);

 private:
  const std::uint8_t* m_at;
  const std::uint8_t* m_start;
  const std::uint8_t* m_end;
};

class CStorageWriter {
 public:
  explicit CStorageWriter(CStream& stream) : m_stream(stream) { m_buffer.reserve(kBufferBytes); }
  ~CStorageWriter() { Flush(); }
  CStorageWriter(const CStorageWriter&) = delete;
  CStorageWriter& operator=(const CStorageWriter&) = delete;

  // Flushes the buffer and gives the stream for direct writes.
  CStream& Stream() {
    Flush();
    return m_stream;
  }
  // False once any write came short (as far as the buffer was written).
  bool Ok() const { return m_ok; }
  // Writes the buffer out; true when every write so far succeeded.
  bool Flush();
  // Bytes handed to the writer.
  std::int64_t Written() const { return m_written; }
  void MarkFailed() { m_ok = false; }

  void WriteBytes(const void* buffer, std::int64_t count);
  void WriteU8(std::uint8_t value);
  void WriteU16(std::uint16_t value);
  void WriteI32(std::int32_t value);
  void WriteU32(std::uint32_t value);
  // Writes `count` zero bytes.
  void WriteZeros(std::int64_t count);
  // A counted string; none writes the count 0 alone. A text longer than
  // kMaxCountedStringLength cannot be stored: EMyInternalError is thrown
  // (callers refuse such texts before they reach a save).
  void WriteCountedString(const std::string* text);
  // A text in a fixed field of `fieldBytes`, NUL-padded. A text that does
  // not fit with its NUL is refused with EMyError (never cut).
  void WriteTextField(std::string_view text, std::size_t fieldBytes);

 private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  CStream& m_stream;
  bool m_ok = true;
  std::int64_t m_written = 0;
  std::vector<std::uint8_t> m_buffer;
};

// What a whole-file load found.
enum class FileLoad {
  kRead,        // the bytes were read
  kMissing,     // no file of that name (ENOENT)
  kUnreadable,  // there is something, but its bytes cannot be had
};

// The file's bytes. Only a name that does not exist is kMissing; a file
// that cannot be opened (EACCES, EIO...), a name that is not a regular file
// (a folder, a device) or a read that fails is kUnreadable, with the errno
// in `error` (when given). A library must never take an unreadable file
// for a missing one: it would start empty and save the empty library over
// the file. `bytes` is empty unless kRead.
FileLoad LoadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, int* error = nullptr);

// The file's bytes; false (and `bytes` empty) when it is missing or cannot
// be read (LoadFileBytes tells which).
bool LoadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// A read-only stream over a file that reads it through one window of
// kWindowBytes, reused as the reader moves on: a loader parses a file of
// any size without holding a copy of it (a copy of a large library file
// costs its size in fresh memory, every page of it faulted in). Open tells
// a missing file from an unreadable one as LoadFileBytes does. The size is
// the file's when it was opened; a read that fails (EIO...) ends the data
// and is remembered (Failed), so a loader can tell bytes that cannot be
// read from damaged ones. Writes store nothing.
class CFileReadStream : public CStream {
 public:
  static constexpr std::int64_t kWindowBytes = 256 * 1024;

  CFileReadStream() = default;
  ~CFileReadStream() override;

  // Opens the file (a stream already open is closed first); the errno of a
  // file that is missing or unreadable in `error` (when given).
  FileLoad Open(const std::string& path, int* error = nullptr);
  // True once a read of the file failed; its errno.
  bool Failed() const { return m_failed != 0; }
  int GetError() const { return m_failed; }

  std::int64_t Read(void* buffer, std::int64_t count) override;
  int GetHandle() override { return m_fd; }
  std::uint16_t ReadWord() override;
  std::uint32_t ReadDword() override;
  std::uint8_t ReadByte() override;
  double ReadDouble() override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int32_t WriteByte(std::uint8_t value) override;
  std::int32_t WriteWord(std::uint16_t value) override;
  std::int32_t WriteDword(std::uint32_t value) override;
  std::int32_t WriteDouble(double value) override;
  // A position outside 0 to the size is refused (-1, position unchanged).
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override { return m_position; }
  std::int64_t GetSize() override { return m_size; }
  // Up to a window's bytes: the window moves on to hold them when needed.
  const std::uint8_t* Peek(std::int64_t count) override;

 private:
  void Close();
  // Reads the file from `offset` into the window; false at the end or on
  // a failed read.
  bool Fill(std::int64_t offset);
  // Reads straight into the caller's buffer; the bytes read.
  std::int64_t ReadDirect(std::uint8_t* buffer, std::int64_t count);

  int m_fd = -1;
  int m_failed = 0;
  std::int64_t m_size = 0;
  std::int64_t m_position = 0;
  std::unique_ptr<std::uint8_t[]> m_window;
  // The file offset of the window's first byte and the bytes it holds.
  std::int64_t m_windowStart = 0;
  std::int64_t m_windowLength = 0;
};

// fsync of a file or of a folder (so a rename in it is on the disk), and a
// rename; each false on failure. They pass through the injected file faults
// (imaging/core/file_faults.h).
bool SyncFile(const std::string& path);
bool SyncFolder(const std::string& folder);
bool RenameFile(const std::string& from, const std::string& to);

// The EMyUserDataError code of a library file that exists but cannot be
// read. The library refuses to open then and changes nothing on disk.
inline constexpr std::int32_t kUnreadableLibraryFileCode = 3;

// Raises EMyUserDataError with kUnreadableLibraryFileCode and a message
// that names the file and the system's reason.
[[noreturn]] void ThrowUnreadableLibraryFile(const std::string& path, int error);

// Writes a file by replacing it: Open creates a new file beside the target,
// the caller writes through Stream(), and Commit flushes it to disk and
// renames it over the target. Without a successful Commit the temporary file
// is removed and the target is left as it was.
class CReplaceFile {
 public:
  explicit CReplaceFile(std::string target);
  ~CReplaceFile();
  CReplaceFile(const CReplaceFile&) = delete;
  CReplaceFile& operator=(const CReplaceFile&) = delete;

  // Clears the target's read-only state and creates the temporary file.
  // False when it cannot be created.
  bool Open();
  CStream& Stream();
  // True when the data reached the disk and the target was replaced.
  bool Commit();
  // Removes the temporary file (also done by the destructor).
  void Abandon();

  const std::string& Target() const { return m_target; }

 private:
  std::string m_target;
  std::string m_temporary;
  std::unique_ptr<class CCrtFileStream> m_stream;
};

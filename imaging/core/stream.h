#pragma once
// Byte streams: the abstract CStream with typed reads and writes, and its
// implementations over a file descriptor (CWin32FileStream), a buffered C
// runtime file (CCrtFileStream) and a memory block (CMemoryStream). Image
// codecs, the thumbnail cache and the MPEG readers work through them.
//
// Values are little-endian. Sizes and positions are 64-bit. A failed open
// leaves the stream invalid (GetHandle() tells); reads then give 0 bytes and
// the typed reads their end-of-data values. No operation throws.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class CStream {
 public:
  virtual ~CStream() = default;

  // Bytes read (0 at the end or on error).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // The stream's descriptor; see each implementation for the invalid value.
  virtual int GetHandle() = 0;
  virtual std::uint16_t ReadWord() = 0;
  virtual std::uint32_t ReadDword() = 0;
  virtual std::uint8_t ReadByte() = 0;
  virtual double ReadDouble() = 0;
  // Bytes written.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // The typed writes return the bytes written (1, 2, 4 or 8 on success).
  virtual std::int32_t WriteByte(std::uint8_t value) = 0;
  virtual std::int32_t WriteWord(std::uint16_t value) = 0;
  virtual std::int32_t WriteDword(std::uint32_t value) = 0;
  virtual std::int32_t WriteDouble(double value) = 0;
  // origin 0 begin, 1 current, 2 end; the new position, -1 on error.
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
  virtual std::int64_t Tell() = 0;
  virtual std::int64_t GetSize() = 0;
  // The next `count` bytes in place, without moving the position, when the
  // stream holds them in memory; null otherwise (the caller reads them). The
  // pointer is good until the next call on the stream.
  virtual const std::uint8_t* Peek(std::int64_t count) {
    (void)count;
    return nullptr;
  }

 protected:
  CStream() = default;
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;
};

// A stream over a file descriptor. Mode 0 opens an existing file for
// reading; mode 1 creates or truncates a file for writing; other modes fail.
// GetHandle() is -1 when the open failed. A typed read that gets fewer bytes
// than its size gives 0 in the missing bytes (0.0 for a double read that got
// nothing).
class CWin32FileStream : public CStream {
 public:
  CWin32FileStream(const std::string& path, int mode);
  ~CWin32FileStream() override;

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
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override;
  std::int64_t GetSize() override;

 private:
  int m_fd = -1;
};

// A buffered C runtime file opened with the modes of FdOpen
// (file_descriptor.h). GetHandle() is the descriptor, 0 when the open
// failed. The typed reads give the descriptor primitives' end-of-file
// values: 0xFFFF, 0xFFFFFFFF, 0xFF and -1.0, a partly read value keeping the
// rest of the fallback's bytes.
class CCrtFileStream : public CStream {
 public:
  CCrtFileStream(std::u16string_view widePath, int mode);
  CCrtFileStream(const std::string& path, int mode);
  ~CCrtFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  int GetHandle() override;
  std::uint16_t ReadWord() override;
  std::uint32_t ReadDword() override;
  std::uint8_t ReadByte() override;
  double ReadDouble() override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int32_t WriteByte(std::uint8_t value) override;
  std::int32_t WriteWord(std::uint16_t value) override;
  std::int32_t WriteDword(std::uint32_t value) override;
  std::int32_t WriteDouble(double value) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override;
  std::int64_t GetSize() override;

  // Flushes and closes the file now. False when buffered data could not be
  // written (a full disk shows here, not in the Write calls); a closed or
  // never-opened stream answers true.
  bool Close();

 private:
  void Open(const std::string& path, int mode);
  // Switching between reading and writing needs a positioning call.
  void Turn(int direction);

  std::FILE* m_file = nullptr;
  int m_direction = 0;  // 0 none or positioned, 1 reading, 2 writing
  // Names the file to an injected fault hook (file_faults.h).
  std::string m_path;
};

// A stream over a memory block. With a null block the stream allocates and
// owns a zero-filled block of `size` bytes and grows it as writes need
// (growth step: three quarters of the initial size, at most 8). With a
// caller's block it neither owns nor grows it: writes past its end are cut
// short and report the bytes actually stored.
//
// GetSize() is the block length, growth slack included; GetBuffer() gives
// the position, which after writes from the start is the bytes written.
// Reads stop at the end of the block: Read copies what is there, and a typed
// read past the end gives 0 in the missing bytes and advances only over the
// bytes it read. A seek to a negative position is refused (-1, position
// unchanged); a seek past the end is allowed and a later write grows the
// block to reach it.
class CMemoryStream : public CStream {
 public:
  CMemoryStream(void* block, std::int64_t size);
  ~CMemoryStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  int GetHandle() override { return 0; }
  std::uint16_t ReadWord() override;
  std::uint32_t ReadDword() override;
  std::uint8_t ReadByte() override;
  double ReadDouble() override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int32_t WriteByte(std::uint8_t value) override;
  std::int32_t WriteWord(std::uint16_t value) override;
  std::int32_t WriteDword(std::uint32_t value) override;
  std::int32_t WriteDouble(double value) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override { return m_position; }
  std::int64_t GetSize() override { return m_size; }
  const std::uint8_t* Peek(std::int64_t count) override {
    return count >= 0 && count <= m_size - m_position ? m_block + m_position : nullptr;
  }

  // Stores the block pointer when asked and returns the position.
  std::int64_t GetBuffer(void** block) const;

 private:
  // Makes room for `count` bytes at the position, growing an owned block;
  // the bytes that can be stored there.
  std::int64_t Reserve(std::int64_t count, std::int64_t growBy);
  std::int32_t WriteValue(std::uint64_t value, int bytes);
  std::uint64_t ReadValue(int bytes);

  bool m_owns = false;
  std::int64_t m_size = 0;
  std::int64_t m_position = 0;
  std::int64_t m_growth = 0;
  std::uint8_t* m_block = nullptr;
};

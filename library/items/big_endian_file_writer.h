#pragma once
// COutputSink: where the movie writer puts its bytes and big-endian 32-bit
// values; CBigEndianFileWriter: the sink over a file, optionally collecting
// writes in a buffer of a given size that is written whenever it fills.
//
// The file is opened by the first write. A sink starts a new file: an
// existing file at the path is truncated when it is opened, so a second
// render to the same path does not append to the first. A buffered sink
// that is closed and written again appends to its own earlier bytes.

#include <cstdint>
#include <string>
#include <vector>

class COutputSink {
 public:
  virtual ~COutputSink() = default;
  // n more bytes of the buffer count as filled (after writing through the
  // pointer from GetWritePointer); a full buffer is written out.
  virtual void Advance(int n) = 0;
  // Without a buffer: the bytes written. With one: the new fill.
  virtual int Write(int n, const void* bytes) = 0;
  virtual int WriteBE32(std::uint32_t value) = 0;
  // With a buffer: its first free byte and the free space, result 1;
  // without one: 0.
  virtual int GetWritePointer(std::uint8_t** pointer, int* space) = 0;
  virtual void Close() = 0;
};

class CBigEndianFileWriter : public COutputSink {
 public:
  CBigEndianFileWriter(const std::string& path, int bufferSize);
  ~CBigEndianFileWriter() override;
  CBigEndianFileWriter(const CBigEndianFileWriter&) = delete;
  CBigEndianFileWriter& operator=(const CBigEndianFileWriter&) = delete;

  void Advance(int n) override;
  int Write(int n, const void* bytes) override;
  int WriteBE32(std::uint32_t value) override;
  int GetWritePointer(std::uint8_t** pointer, int* space) override;
  // With a buffer: writes the filled part and closes the file. Without one
  // the file stays open until destruction.
  void Close() override;

  // False once a write to the file fell short or the file could not be
  // opened.
  bool Good() const { return m_good; }

 private:
  bool EnsureOpen();
  int WriteFile(const void* bytes, std::int64_t n);
  void CloseFile();

  std::string m_path;
  int m_fd = 0;  // 0 while not open
  bool m_opened = false;
  bool m_started = false;  // the file was opened (and truncated) once
  int m_fill = 0;
  std::vector<std::uint8_t> m_buffer;
  int m_bufferSize = 0;
  bool m_good = true;
};

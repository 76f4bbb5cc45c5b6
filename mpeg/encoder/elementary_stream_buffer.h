#pragma once
// CElementaryStreamBuffer: the byte ring behind one elementary-stream bit
// writer. The video and audio encoders append to it; the multiplexer (or
// any reader) takes bytes from it in stream order.
//
// A ring that is full grows (the bytes keep their order), so a writer never
// loses data however far it runs ahead of the reader.

#include <cstdint>

class CElementaryStreamBuffer {
 public:
  explicit CElementaryStreamBuffer(std::int64_t ringSize = 1 << 20);
  virtual ~CElementaryStreamBuffer();
  CElementaryStreamBuffer(const CElementaryStreamBuffer&) = delete;
  CElementaryStreamBuffer& operator=(const CElementaryStreamBuffer&) = delete;

  // Appends count bytes at the write position, wrapping at the ring's end.
  virtual void WriteBytes(std::int64_t count, const std::uint8_t* bytes);
  // Appends the four bytes of word, most significant first.
  virtual void WriteWord(std::uint32_t word);

  // Empties the ring (scratch capacity, write and read positions 0).
  void Reset();
  // Bytes written and not yet read.
  std::int64_t GetFillLevel() const;
  // Takes up to n bytes (cut to the fill level): *bytes points into the ring,
  // or into the scratch block when the bytes wrap around the ring's end.
  // Returns the number of bytes taken. The pointer stays valid until the
  // next call on the ring.
  std::int64_t Read(std::int64_t n, const std::uint8_t** bytes);
  // Copies up to n bytes from `offset` bytes past the read position into
  // out without taking them; returns the number copied (cut to what was
  // written).
  std::int64_t Peek(std::int64_t offset, std::int64_t n, std::uint8_t* out) const;

  std::int64_t GetRingSize() const { return m_ringSize; }
  std::int64_t GetWritePosition() const { return m_write; }
  std::int64_t GetReadPosition() const { return m_read; }

 private:
  void Grow(std::int64_t needed);

  std::uint8_t* m_ring = nullptr;
  std::uint8_t* m_scratch = nullptr;
  std::int64_t m_scratchCapacity = 0;
  std::int64_t m_ringSize = 0;
  std::int64_t m_write = 0;
  std::int64_t m_read = 0;
};

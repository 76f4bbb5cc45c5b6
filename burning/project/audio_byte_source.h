#pragma once
// Where the audio readers take their bytes from: a read-only file or a
// block of memory. Reads are positioned and report how much they got, so a
// reader checks every length against what the source really holds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAudioByteSource {
 public:
  virtual ~CAudioByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies up to `count` bytes from `offset`; returns the number copied
  // (fewer at the end of the source, 0 past it or on a read error).
  virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const = 0;

  // Opens a file for reading; null when it cannot be opened or is not a
  // regular file.
  static std::unique_ptr<CAudioByteSource> OpenFile(const std::string& path);
  // A source over bytes the caller keeps alive.
  static std::unique_ptr<CAudioByteSource> OverMemory(const std::uint8_t* data, std::size_t size);
};

// Sequential reads with a buffer in front of a source (the frame walk reads
// four bytes at a time).
class CAudioByteCursor {
 public:
  explicit CAudioByteCursor(const CAudioByteSource& source) : m_source(source) {}
  std::uint64_t Position() const { return m_position; }
  void Seek(std::uint64_t position) { m_position = position; }
  void Skip(std::uint64_t count) { m_position += count; }
  // Four bytes at the position as a big-endian word, without moving; false
  // when fewer than four remain.
  bool PeekWord(std::uint32_t* word);

 private:
  const CAudioByteSource& m_source;
  std::uint64_t m_position = 0;
  std::vector<std::uint8_t> m_buffer;
  std::uint64_t m_bufferStart = 0;
};

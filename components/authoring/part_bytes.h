#pragma once
// A part's elementary stream as its samples arrive: one block grown by
// realloc, which for a large block moves its pages instead of copying its
// bytes (a vector copied the whole stream again at every doubling, as
// costly as the part's remultiplexing).

#include <cstddef>
#include <cstdint>
#include <span>

class CPartBytes {
 public:
  CPartBytes() = default;
  CPartBytes(CPartBytes&& other) noexcept;
  CPartBytes& operator=(CPartBytes&& other) noexcept;
  CPartBytes(const CPartBytes&) = delete;
  CPartBytes& operator=(const CPartBytes&) = delete;
  ~CPartBytes();

  // Throws std::bad_alloc when the block cannot grow (the bytes held stay).
  void Append(const std::uint8_t* bytes, std::size_t size);
  // Frees the block.
  void Clear();
  // Forgets the bytes and keeps the block for the next ones.
  void Reset() { m_size = 0; }
  // Forgets the first `count` bytes (at most Size()), moving the rest to
  // the front of the block.
  void DropFront(std::size_t count);
  void Swap(CPartBytes& other) noexcept;
  bool Empty() const { return m_size == 0; }
  std::size_t Size() const { return m_size; }
  std::span<const std::uint8_t> Bytes() const { return {m_data, m_size}; }
  const std::uint8_t* Data() const { return m_data; }

 private:
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

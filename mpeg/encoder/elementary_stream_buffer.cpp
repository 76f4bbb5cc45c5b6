/*
 * Holds encoded bytes in a circular block that doubles when a write would fill it. A write first
 * makes room, then copies in at most two pieces around the block's end. A read returns a pointer
 * into the ring when the bytes are contiguous, and otherwise joins the two pieces in a scratch
 * block. Both sides share the two positions, and equal positions mean an empty ring. Nothing here
 * locks, so use from several threads must be serialised by the callers.
 */
#include "mpeg/encoder/elementary_stream_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/memory_blocks.h"

CElementaryStreamBuffer::CElementaryStreamBuffer(std::int64_t ringSize) : m_ringSize(std::max<std::int64_t>(ringSize, 16)) {
  m_ring = static_cast<std::uint8_t*>(AlignedAlloc(static_cast<std::size_t>(m_ringSize), true));
  if (m_ring == nullptr) {
    throw std::bad_alloc();
  }
}

CElementaryStreamBuffer::~CElementaryStreamBuffer() {
  AlignedFree(m_ring);
  AlignedFree(m_scratch);
}

void CElementaryStreamBuffer::Grow(std::int64_t needed) {
  // One byte always stays free so that a full ring is not taken for empty.
  const std::int64_t fill = GetFillLevel();
  if (fill + needed < m_ringSize) {
    return;
  }
  std::int64_t size = m_ringSize;
  // With 16 bytes of ring and 10 of them filled, a write of 5 still fits, but a write of 6 gives
  // 10 + 6 >= 16 and doubles the ring to 32.
  while (fill + needed >= size) {
    size *= 2;
  }
  // The new block is obtained before the old one is touched, so a failed allocation throws with
  // the ring's contents and positions unchanged.
  auto* ring = static_cast<std::uint8_t*>(AlignedAlloc(static_cast<std::size_t>(size), true));
  if (ring == nullptr) {
    throw std::bad_alloc();
  }
  const std::int64_t first = std::min(fill, m_ringSize - m_read);
  std::memcpy(ring, m_ring + m_read, static_cast<std::size_t>(first));
  std::memcpy(ring + first, m_ring, static_cast<std::size_t>(fill - first));
  AlignedFree(m_ring);
  m_ring = ring;
  m_ringSize = size;
  m_read = 0;
  m_write = fill;
}

void CElementaryStreamBuffer::WriteBytes(std::int64_t count, const std::uint8_t* bytes) {
  if (count <= 0) {
    return;
  }
  Grow(count);
  // Grow has left count below the ring size, so one wrap is enough. With a ring of 16, m_write 14
  // and count 5, two bytes go to the end, three to the start, and m_write becomes 19 % 16 = 3.
  const std::int64_t first = std::min(count, m_ringSize - m_write);
  std::memcpy(m_ring + m_write, bytes, static_cast<std::size_t>(first));
  std::memcpy(m_ring, bytes + first, static_cast<std::size_t>(count - first));
  m_write = (m_write + count) % m_ringSize;
}

void CElementaryStreamBuffer::WriteWord(std::uint32_t word) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                 static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
  WriteBytes(4, bytes);
}

void CElementaryStreamBuffer::Reset() {
  // The scratch block itself stays allocated; capacity 0 makes the next wrapped read pass it to
  // AlignedRealloc.
  m_scratchCapacity = 0;
  m_write = 0;
  m_read = 0;
}

std::int64_t CElementaryStreamBuffer::GetFillLevel() const {
  return m_write >= m_read ? m_write - m_read : m_write + m_ringSize - m_read;
}

std::int64_t CElementaryStreamBuffer::Read(std::int64_t n, const std::uint8_t** bytes) {
  n = std::clamp<std::int64_t>(n, 0, GetFillLevel());
  if (m_read >= m_ringSize) {
    m_read = 0;
  }
  const std::int64_t beforeWrap = m_ringSize - m_read;
  if (beforeWrap < n) {
    if (m_scratch == nullptr || m_scratchCapacity < n) {
      auto* scratch = static_cast<std::uint8_t*>(AlignedRealloc(m_scratch, static_cast<std::size_t>(n)));
      if (scratch == nullptr) {
        throw std::bad_alloc();
      }
      m_scratch = scratch;
      m_scratchCapacity = n;
    }
    std::memcpy(m_scratch, m_ring + m_read, static_cast<std::size_t>(beforeWrap));
    std::memcpy(m_scratch + beforeWrap, m_ring, static_cast<std::size_t>(n - beforeWrap));
    m_read = n - beforeWrap;
    *bytes = m_scratch;
  } else {
    *bytes = m_ring + m_read;
    m_read += n;
    if (m_read == m_ringSize) {
      m_read = 0;
    }
  }
  return n;
}

std::int64_t CElementaryStreamBuffer::Peek(std::int64_t offset, std::int64_t n, std::uint8_t* out) const {
  const std::int64_t fill = GetFillLevel();
  if (offset < 0 || offset >= fill || n <= 0) {
    return 0;
  }
  n = std::min(n, fill - offset);
  const std::int64_t start = (m_read + offset) % m_ringSize;
  const std::int64_t first = std::min(n, m_ringSize - start);
  std::memcpy(out, m_ring + start, static_cast<std::size_t>(first));
  std::memcpy(out + first, m_ring, static_cast<std::size_t>(n - first));
  return n;
}

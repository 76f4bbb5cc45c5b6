/*
 * Serves video data from a byte vector, first as stored and then as a bounded run of end codes,
 * after which reading throws EMyFileEnd. The inline fast path of the base class and the methods
 * here move the same m_position, so they can be mixed freely.
 */
#include "mpeg/demux/video_bit_source.h"

#include "imaging/core/my_error.h"

CMemoryVideoSource::CMemoryVideoSource(const std::uint8_t* data, std::size_t size) : m_data(data, data + size) {
  SetDirectBytes();
}

CMemoryVideoSource::CMemoryVideoSource(std::vector<std::uint8_t> data) : m_data(std::move(data)) {
  SetDirectBytes();
}

void CMemoryVideoSource::SetDirectBytes() {
  // m_direct points into this object, so m_data must be filled before this call and not resized
  // afterwards.
  m_direct.data = m_data.data();
  m_direct.readPointer = &m_position;
  m_direct.size = static_cast<std::int64_t>(m_data.size());
}

std::uint8_t CMemoryVideoSource::ByteAt(std::size_t position) const {
  if (position < m_data.size()) {
    return m_data[position];
  }
  // Zero bytes up to a multiple of 4, then 00 00 01 B7 repeated.
  const std::size_t aligned = (m_data.size() + 3) & ~std::size_t{3};
  // For 10 data bytes, positions 10 and 11 are zero and the first end code starts at 12.
  if (position < aligned) {
    return 0;
  }
  static constexpr std::uint8_t kEndCode[4] = {0x00, 0x00, 0x01, 0xB7};
  return kEndCode[(position - aligned) & 3];
}

std::uint32_t CMemoryVideoSource::ReadBitsDword() {
  const std::size_t position = static_cast<std::size_t>(m_position);
  if (position + 4 > m_data.size() + kEndPaddingBytes) {
    throw EMyFileEnd();
  }
  std::uint32_t word;
  if (position + 4 <= m_data.size()) {
    const std::uint8_t* p = m_data.data() + position;
    word = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  } else {
    word = (std::uint32_t{ByteAt(position)} << 24) | (std::uint32_t{ByteAt(position + 1)} << 16) |
           (std::uint32_t{ByteAt(position + 2)} << 8) | ByteAt(position + 3);
  }
  m_position += 4;
  return word;
}

bool CMemoryVideoSource::FindDword(std::uint32_t pattern, std::uint32_t window) {
  const std::size_t end = m_data.size() + kEndPaddingBytes;
  const std::size_t position = static_cast<std::size_t>(m_position);
  // A pattern that began in the caller's last bytes.
  for (int taken = 1; taken <= 3; ++taken) {
    std::uint32_t value = window;
    bool available = true;
    for (int i = 0; i < taken; ++i) {
      if (position + i >= end) {
        available = false;
        break;
      }
      value = (value << 8) | ByteAt(position + i);
    }
    if (available && value == pattern) {
      m_position += taken;
      return true;
    }
  }
  std::uint32_t value = 0;
  int have = 0;
  for (std::size_t p = position; p < end; ++p) {
    value = (value << 8) | ByteAt(p);
    // Until four bytes are read, the initial zeros of value could fake a match.
    if (++have >= 4 && value == pattern) {
      m_position = static_cast<std::int64_t>(p + 1);
      return true;
    }
  }
  // A failed search uses up the padding too, so the next ReadBitsDword throws.
  m_position = static_cast<std::int64_t>(end);
  return false;
}

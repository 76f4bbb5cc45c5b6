/*
 * Pulls the audio and video packets out of a multiplexed MPEG stream that sits behind a read
 * callback. Next drives the walk: SeekStartCode finds a start code, Ensure brings the bytes into a
 * sliding window, and ParseHeader finds the payload and the time stamp. They all work relative to
 * m_position, and At may be used only for bytes that a successful Ensure has covered.
 */
#include "components/filters/mpeg_pes_walk.h"

#include <algorithm>

namespace {

constexpr std::int64_t kPesWalkChunk = 1 << 16;
constexpr std::uint8_t kPackStart = 0xBA;
constexpr std::uint8_t kSystemHeader = 0xBB;
constexpr std::uint8_t kProgramEnd = 0xB9;

}  // namespace

// The 33 bits lie in three groups, each closed by a marker bit that the masks and shifts drop. For
// example 21 00 05 BF 21 gives 65536 + 24448 + 16 = 90000, one second at 90 kHz.
std::int64_t ReadPesTimeStamp(const std::uint8_t* p) {
  if ((p[0] & 0x01) == 0 || (p[2] & 0x01) == 0 || (p[4] & 0x01) == 0) return -1;
  return (static_cast<std::int64_t>(p[0] & 0x0E) << 29) | (static_cast<std::int64_t>(p[1]) << 22) |
         (static_cast<std::int64_t>(p[2] & 0xFE) << 14) | (static_cast<std::int64_t>(p[3]) << 7) |
         (static_cast<std::int64_t>(p[4]) >> 1);
}

CMpegPesWalk::CMpegPesWalk(ReadBytes read, std::int64_t length) : m_read(std::move(read)), m_length(length) {}

void CMpegPesWalk::Restart(std::int64_t position) {
  m_position = std::clamp<std::int64_t>(position, 0, m_length);
  m_window.clear();
  m_windowStart = m_position;
}

bool CMpegPesWalk::Ensure(std::int64_t count) {
  if (m_position + count > m_length) return false;
  const std::int64_t have = m_windowStart + static_cast<std::int64_t>(m_window.size());
  if (m_position >= m_windowStart && m_position + count <= have) return true;
  // Keep the bytes from the position on and read what follows them.
  if (m_position >= m_windowStart && m_position <= have) {
    m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(m_position - m_windowStart));
  } else {
    m_window.clear();
  }
  m_windowStart = m_position;
  const std::int64_t kept = static_cast<std::int64_t>(m_window.size());
  // Asks for a whole chunk to keep callbacks few, or for more when one packet needs it: a length
  // field of 65535 makes 65541 bytes. The second term stops at the end of the data.
  const std::int64_t want = std::min(std::max(count, kPesWalkChunk) - kept, m_length - m_position - kept);
  if (want > 0) {
    m_window.resize(static_cast<std::size_t>(kept + want));
    const std::int64_t got = m_read(m_position + kept, want, m_window.data() + kept);
    m_window.resize(static_cast<std::size_t>(kept + std::clamp<std::int64_t>(got, 0, want)));
  }
  if (static_cast<std::int64_t>(m_window.size()) < count) {
    // The data ended early: nothing past here can be read.
    m_length = m_windowStart + static_cast<std::int64_t>(m_window.size());
    return false;
  }
  return true;
}

// Leaves the position on the prefix itself, so At(3) is the id. Ids below 0xB9 are start codes
// inside the video data and are stepped over.
bool CMpegPesWalk::SeekStartCode() {
  while (Ensure(4)) {
    if (At(0) == 0 && At(1) == 0 && At(2) == 1 && At(3) >= kProgramEnd) return true;
    ++m_position;
  }
  return false;
}

// Needs all `total` bytes in the window already. A time stamp with a missing marker bit does not
// fail the packet: hasPts stays false and pts keeps its older value.
bool CMpegPesWalk::ParseHeader(std::int64_t total, std::int64_t* payloadOffset, SPesPacket* packet) const {
  std::int64_t i = 6;
  packet->hasPts = false;
  if (i < total && (At(i) & 0xC0) == 0x80) {
    // MPEG-2 form: flags, header length, then the fields.
    if (i + 3 > total) return false;
    const std::uint8_t flags = At(i + 1);
    const std::int64_t headerLength = At(i + 2);
    // Counted from the start code: 6 bytes up to the length field, 3 of flags and header length,
    // then the fields. With headerLength 5 the payload begins at 14.
    const std::int64_t end = i + 3 + headerLength;
    if (end > total) return false;
    if ((flags & 0x80) != 0) {
      if (headerLength < 5) return false;
      std::uint8_t stamp[5];
      for (int k = 0; k < 5; ++k) stamp[k] = At(i + 3 + k);
      const std::int64_t pts = ReadPesTimeStamp(stamp);
      if (pts >= 0) {
        packet->hasPts = true;
        packet->pts = pts;
      }
    }
    *payloadOffset = end;
    return true;
  }
  // MPEG-1 form: stuffing, buffer size, time stamps.
  int stuffing = 0;
  while (i < total && At(i) == 0xFF) {
    if (++stuffing > 16) return false;
    ++i;
  }
  if (i < total && (At(i) & 0xC0) == 0x40) i += 2;
  if (i >= total) return false;
  const std::uint8_t kind = At(i) & 0xF0;
  if (kind == 0x20 || kind == 0x30) {
    // 0x30 has a decoding time after the presentation time; it is skipped unread.
    const std::int64_t size = kind == 0x20 ? 5 : 10;
    if (i + size > total) return false;
    std::uint8_t stamp[5];
    for (int k = 0; k < 5; ++k) stamp[k] = At(i + k);
    const std::int64_t pts = ReadPesTimeStamp(stamp);
    if (pts >= 0) {
      packet->hasPts = true;
      packet->pts = pts;
    }
    i += size;
  } else if (At(i) == 0x0F) {
    ++i;
  } else {
    return false;
  }
  *payloadOffset = i;
  return true;
}

bool CMpegPesWalk::Next(SPesPacket* packet) {
  while (SeekStartCode()) {
    const std::uint8_t id = At(3);
    if (id == kProgramEnd) {
      m_position += 4;
      continue;
    }
    if (id == kPackStart) {
      if (!Ensure(5)) return false;
      if ((At(4) & 0xC0) == 0x40) {
        // MPEG-2 pack header: 14 bytes and up to 7 bytes of stuffing.
        if (!Ensure(14)) return false;
        m_sawMpeg2 = true;
        // The low three bits of byte 13 count the stuffing: 0xFB gives 3, so 17 bytes are passed.
        m_position += 14 + (At(13) & 0x07);
      } else {
        m_position += 12;
      }
      continue;
    }
    if (!Ensure(6)) return false;
    const std::int64_t total = 6 + ((static_cast<std::int64_t>(At(4)) << 8) | At(5));
    const bool wanted = IsVideoStream(id) || IsAudioStream(id);
    if (id == kSystemHeader || !wanted) {
      // Passed over whole when its length fits; else resynchronise.
      m_position += Ensure(total) ? total : 4;
      continue;
    }
    if (!Ensure(total)) {
      // Cut short at the end of the data: nothing more follows.
      m_position += 4;
      continue;
    }
    std::int64_t payloadOffset = 0;
    packet->streamId = id;
    packet->position = m_position;
    if (!ParseHeader(total, &payloadOffset, packet)) {
      // Without this step the same start code would be found again forever; 4 bytes on, the search
      // resumes inside the rejected packet.
      m_position += 4;
      continue;
    }
    const auto from = m_window.begin() + static_cast<std::ptrdiff_t>(m_position - m_windowStart + payloadOffset);
    packet->payload.assign(from, from + static_cast<std::ptrdiff_t>(total - payloadOffset));
    m_position += total;
    return true;
  }
  return false;
}

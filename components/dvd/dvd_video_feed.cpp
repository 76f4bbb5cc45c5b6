/*
 * Passes video bytes from a feeding thread to a decoder that blocks until they come. Append queues
 * bytes and time stamps under the mutex; TakeChunk moves up to 4096 of them into a chunk that
 * NextByte reads without the lock. A generation number ties the sides together: Reset or an
 * overflowing Append raises it, and TakeChunk then throws until BeginReading adopts the new one.
 */
#include "components/dvd/dvd_video_feed.h"

#include <algorithm>
#include <chrono>

#include "imaging/core/my_error.h"

void CDvdVideoFeed::Append(const std::uint8_t* bytes, std::size_t size, std::int64_t pts) {
  if (bytes == nullptr || size == 0) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bytes.size() + size > kMaxWaitingBytes) {
      // The decoder fell far behind: start afresh from this packet.
      m_bytes.clear();
      m_stamps.clear();
      ++m_generation;
      m_appended = 0;
      m_taken = 0;
    }
    // Stored before m_appended grows, so the stamp marks the packet's first byte in the same count
    // that Consumed uses.
    if (pts >= 0) m_stamps.emplace_back(m_appended, pts);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    m_appended += static_cast<std::int64_t>(size);
  }
  m_cv.notify_all();
}

void CDvdVideoFeed::End() {
  static const std::uint8_t kEnd[4] = {0x00, 0x00, 0x01, 0xB7};
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < 16; ++i) m_bytes.insert(m_bytes.end(), kEnd, kEnd + 4);
    // The 16 codes of 4 bytes count as well, or the stamps of later packets would fall behind the
    // consumed offsets.
    m_appended += 64;
  }
  m_cv.notify_all();
}

void CDvdVideoFeed::Reset() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes.clear();
    m_stamps.clear();
    m_appended = 0;
    m_taken = 0;
    ++m_generation;
  }
  m_cv.notify_all();
}

void CDvdVideoFeed::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
  }
  m_cv.notify_all();
}

void CDvdVideoFeed::BeginReading() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_readGeneration = m_generation;
  if (m_chunkGeneration != m_generation) {
    // The chunk read before a reset is gone; within one generation its
    // unread bytes are the next ones.
    m_chunk.clear();
    m_chunkStart = 0;
    m_chunkAt = 0;
    m_chunkGeneration = m_generation;
  }
  // Direct reads advance the same m_chunkAt as NextByte, so the two can be mixed without losing or
  // repeating bytes.
  m_direct.data = m_chunk.data();
  m_direct.readPointer = &m_chunkAt;
  m_direct.size = static_cast<std::int64_t>(m_chunk.size());
}

std::uint64_t CDvdVideoFeed::Generation() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_generation;
}

bool CDvdVideoFeed::WaitForData(int ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto ready = [&] {
    const bool chunkLeft = m_chunkGeneration == m_generation && m_chunkAt < static_cast<std::int64_t>(m_chunk.size());
    return chunkLeft || !m_bytes.empty();
  };
  m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stopped || ready(); });
  return !m_stopped && ready();
}

// With stamps at 0, 5000 and 9000, a search from 4000 to 8000 returns the one at 5000, drops the
// first two and keeps the last.
std::int64_t CDvdVideoFeed::PacketTimeBetween(std::int64_t from, std::int64_t to) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::int64_t time = -1;
  while (!m_stamps.empty() && m_stamps.front().first < to) {
    if (time < 0 && m_stamps.front().first >= from) time = m_stamps.front().second;
    m_stamps.pop_front();
  }
  return time;
}

void CDvdVideoFeed::TakeChunk() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // Checked before the bytes, so a decoder bound to an old generation cannot take data meant for
    // the next one.
    if (m_stopped || m_readGeneration != m_generation) throw EMyFileEnd();
    if (!m_bytes.empty()) break;
    m_cv.wait_for(lock, std::chrono::milliseconds(50));
  }
  const std::size_t n = std::min(kChunkBytes, m_bytes.size());
  m_chunk.assign(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(n));
  m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(n));
  // m_taken still excludes this chunk here, which makes it the offset of the chunk's first byte.
  m_chunkStart = m_taken;
  m_chunkAt = 0;
  m_chunkGeneration = m_generation;
  m_taken += static_cast<std::int64_t>(n);
  // Filling the chunk may move its storage, so the pointer is set anew.
  m_direct.data = m_chunk.data();
  m_direct.readPointer = &m_chunkAt;
  m_direct.size = static_cast<std::int64_t>(n);
}

int CDvdVideoFeed::NextByte() {
  while (m_chunkAt >= static_cast<std::int64_t>(m_chunk.size())) TakeChunk();
  return m_chunk[static_cast<std::size_t>(m_chunkAt++)];
}

std::uint32_t CDvdVideoFeed::ReadBitsDword() {
  std::uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w = (w << 8) | static_cast<std::uint32_t>(NextByte());
  return w;
}

bool CDvdVideoFeed::FindDword(std::uint32_t pattern, std::uint32_t window) {
  // The last three bytes already read take part, so a start code split across the calls is found:
  // a window ending in 00 00 01 followed by B3 matches 0x000001B3. Without a match the search ends
  // only by EMyFileEnd.
  std::uint32_t w = window & 0x00FFFFFFu;
  for (;;) {
    w = (w << 8) | static_cast<std::uint32_t>(NextByte());
    if (w == pattern) return true;
  }
}

/*
 * Moves video frames and audio bytes from one producer to one consumer through fixed circular
 * memory. The written and read counters keep growing between allocations; their difference is the
 * amount queued, and their remainder by the slot count or ring size is the place to copy, so a
 * full ring and an empty one cannot be confused. Put waits on m_writable and wakes m_readable,
 * Take the other way round. End, Abort and ConsumerEnded set their marks under the mutex those
 * waits hold, so a waiter cannot miss one. Allocate must succeed before a Put is accepted.
 */
#include "libs/tv/lodwyn/recorder_rings.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

// Copies `count` bytes into a ring at `position`, going on at its start.
void CopyIntoRing(CRingBytes& ring, std::size_t position, const BYTE* bytes, std::size_t count) {
  // `position` must lie below the ring size and `count` must not exceed it. In a ring of 16,000
  // bytes, 100 bytes at 15,980 go as 20 to the end and 80 to the start.
  const std::size_t first = std::min(count, ring.size() - position);
  std::memcpy(ring.data() + position, bytes, first);
  if (count > first) std::memcpy(ring.data(), bytes + first, count - first);
}

void CopyOutOfRing(const CRingBytes& ring, std::size_t position, BYTE* out, std::size_t count) {
  const std::size_t first = std::min(count, ring.size() - position);
  std::memcpy(out, ring.data() + position, first);
  if (count > first) std::memcpy(out + first, ring.data(), count - first);
}

template <class Predicate>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD timeoutMs, Predicate ready) {
  // All bits set is the Win32 INFINITE value. A time-out of 0 still tests `ready` once, so room
  // that is already there gets used.
  if (timeoutMs == 0xFFFFFFFFu) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace

// ---- ring bytes ----------------------------------------------------------------------

void CRingBytes::SFree::operator()(BYTE* bytes) const { std::free(bytes); }

void CRingBytes::Reset(std::size_t size) {
  // The old bytes go first, so two large rings are not held at once and a throw below leaves an
  // empty ring.
  m_bytes.reset();
  m_size = 0;
  if (size == 0) return;
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  if (size > SIZE_MAX - kLargePage) throw std::bad_alloc();
  // aligned_alloc wants a multiple of the alignment: 7,056,000 bytes become 8,388,608. m_size
  // keeps the size asked for, since the wrap point depends on it.
  const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
  void* bytes = std::aligned_alloc(kLargePage, rounded);
  if (!bytes) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  // Only advice: without large pages the ring works the same.
  madvise(bytes, rounded, MADV_HUGEPAGE);
#endif
  m_bytes.reset(static_cast<BYTE*>(bytes));
  m_size = size;
}

// ---- video ----------------------------------------------------------------------------

void CRingStreamState::End() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_end = true;
  }
  m_readable.notify_all();
}

void CRingStreamState::Abort() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_abort = true;
  }
  m_readable.notify_all();
}

void CRingStreamState::Restart() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_end = m_abort = m_consumerGone = false;
  // The new number makes a ConsumerEnded from an earlier run miss. Counters and queued data stay
  // as they are; Allocate is what zeroes them.
  ++m_run;
}

std::uint64_t CRingStreamState::BeginConsumer() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_run;
}

void CRingStreamState::ConsumerEnded(std::uint64_t run) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (run != m_run) return;
    m_consumerGone = true;
  }
  m_writable.notify_all();
}

bool CRingStreamState::Ended() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_end;
}


HRESULT CVideoRing::Allocate(std::size_t frameSize) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_ring.Reset(0);
  m_frameSize = 0;
  m_written = 0;
  m_read = 0;
  m_end = m_abort = m_consumerGone = false;
  ++m_run;
  if (frameSize == 0) return S_OK;
  try {
    m_ring.Reset(frameSize * kSlots);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
  // Set only once the memory is there: after a failure it stays 0 and Put refuses every frame.
  m_frameSize = frameSize;
  return S_OK;
}

HRESULT CVideoRing::Put(const BYTE* frame, std::size_t length) {
  if (!frame) return E_POINTER;
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_frameSize == 0 || length != m_frameSize) return E_INVALIDARG;
  if (!WaitFor(m_writable, lock, m_timeoutMs, [&] { return m_consumerGone || m_written < m_read + kSlots; })) {
    return S_FALSE;
  }
  // The wait ends for room or for a lost consumer, and the lost consumer wins even if there is
  // room.
  if (m_consumerGone) return E_ABORT;
  const auto slot = static_cast<std::size_t>(m_written % kSlots);
  std::memcpy(m_ring.data() + slot * m_frameSize, frame, m_frameSize);
  ++m_written;
  lock.unlock();
  m_readable.notify_all();
  return S_OK;
}

HRESULT CVideoRing::Take(BYTE* out) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_readable.wait(lock, [&] { return m_abort || m_end || m_written > m_read; });
  // Abort drops what is queued, while End gets here only after the last queued frame was taken.
  if (m_abort || m_written == m_read) return S_FALSE;
  const auto slot = static_cast<std::size_t>(m_read % kSlots);
  std::memcpy(out, m_ring.data() + slot * m_frameSize, m_frameSize);
  ++m_read;
  lock.unlock();
  m_writable.notify_all();
  return S_OK;
}


// ---- audio ----------------------------------------------------------------------------

HRESULT CAudioRing::Allocate(std::size_t byteRate, std::size_t blockAlign) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_ring.Reset(0);
  m_chunk = 0;
  m_written = 0;
  m_read = 0;
  m_end = m_abort = m_consumerGone = false;
  ++m_run;
  if (byteRate == 0) return S_OK;
  const std::size_t block = std::max<std::size_t>(blockAlign, 1);
  // 44,100 bytes a second in blocks of 4 give 4,410, cut to 4,408. The outer max keeps at least
  // one block at very low rates.
  const std::size_t chunk = std::max(block, byteRate / 10 / block * block);
  try {
    m_ring.Reset(byteRate * 40);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
  m_chunk = chunk;
  return S_OK;
}

HRESULT CAudioRing::Put(const BYTE* bytes, std::int64_t count) {
  if (!bytes && count > 0) return E_POINTER;
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto size = static_cast<std::int64_t>(m_ring.size());
  // More than the whole ring could never fit, so it is refused here instead of waiting for the
  // time-out.
  if (size == 0 || count < 0 || count > size) return E_INVALIDARG;
  if (count == 0) return S_OK;
  if (!WaitFor(m_writable, lock, m_timeoutMs,
               [&] { return m_consumerGone || m_written - m_read + count <= size; })) {
    return S_FALSE;
  }
  if (m_consumerGone) return E_ABORT;
  CopyIntoRing(m_ring, static_cast<std::size_t>(m_written % size), bytes, static_cast<std::size_t>(count));
  m_written += count;
  lock.unlock();
  m_readable.notify_all();
  return S_OK;
}

HRESULT CAudioRing::Take(BYTE* out, std::size_t* taken) {
  *taken = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto chunk = static_cast<std::int64_t>(m_chunk);
  m_readable.wait(lock, [&] { return m_abort || m_end || m_written - m_read >= chunk; });
  const std::int64_t queued = m_written - m_read;
  // With no ring the chunk is 0 and the wait above passes at once, so this test must come before
  // the remainder by `size`.
  if (m_abort || queued == 0 || chunk == 0) return S_FALSE;
  const std::int64_t count = std::min(queued, chunk);
  const auto size = static_cast<std::int64_t>(m_ring.size());
  CopyOutOfRing(m_ring, static_cast<std::size_t>(m_read % size), out, static_cast<std::size_t>(count));
  m_read += count;
  *taken = static_cast<std::size_t>(count);
  lock.unlock();
  m_writable.notify_all();
  return S_OK;
}


#pragma once
// The two rings between the recorder's client and its source pins: 60
// frames of video, 40 seconds of audio read in chunks of 100 ms. One
// producer (the client) and one consumer (the pin's streaming thread) per
// ring, under the ring's own lock; the counters are 64-bit atomics, so
// the Query*Buffer answers may be read from any thread.
//
// A producer waits for room up to the ring's time-out (30 s unless set)
// and answers S_FALSE without copying when none came. After End() (the
// recorder's Stop) the consumer drains: every queued frame and every
// queued byte is handed out (the last audio chunk with the bytes it has),
// then the consumer is told the stream has ended. Abort() (the graph
// stopping) ends a consumer's wait at once without draining.
//
// A consumer that goes away for good (its thread ended: the stream was
// refused downstream or failed) says so with ConsumerEnded: a Put then
// answers E_ABORT at once instead of waiting out its time-out for room
// nobody will make. The mark belongs to one run (BeginConsumer's answer),
// so a thread left from an earlier run cannot close a later one.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/win/types.h"

// The bytes of a ring, left uninitialised: a byte is read only after it was
// written, so a large ring costs no clearing pass. The bytes lie on 2 MiB
// boundaries and are offered to the kernel for large pages, so the
// producer's first pass over a 100 MB video ring takes a few dozen page
// faults rather than tens of thousands.
class CRingBytes {
 public:
  // Frees the bytes and takes `size` new ones (std::bad_alloc when there is
  // no room).
  void Reset(std::size_t size);
  BYTE* data() { return m_bytes.get(); }
  const BYTE* data() const { return m_bytes.get(); }
  std::size_t size() const { return m_size; }

 private:
  struct SFree {
    void operator()(BYTE* bytes) const;
  };
  std::unique_ptr<BYTE[], SFree> m_bytes;
  std::size_t m_size = 0;
};

// What both rings share: the lock, the two waits, the counters and the
// end and abort marks of one run.
class CRingStreamState {
 public:
  void End();
  void Abort();
  // Clears End, Abort and the consumer's end (a new run).
  void Restart();
  bool Ended() const;
  // The run a consumer starts taking from.
  std::uint64_t BeginConsumer() const;
  // The consumer of `run` takes no more: Puts of that run fail at once.
  void ConsumerEnded(std::uint64_t run);

  // (written - read) + 1.
  int Query() const { return static_cast<int>(m_written - m_read + 1); }
  std::int64_t Written() const { return m_written; }
  std::int64_t Read() const { return m_read; }
  void SetTimeoutMs(DWORD ms) { m_timeoutMs = ms; }

 protected:
  mutable std::mutex m_mutex;
  std::condition_variable m_readable;
  std::condition_variable m_writable;
  CRingBytes m_ring;
  std::atomic<std::int64_t> m_written{0};
  std::atomic<std::int64_t> m_read{0};
  bool m_end = false;
  bool m_abort = false;
  bool m_consumerGone = false;
  std::uint64_t m_run = 0;
  DWORD m_timeoutMs = 30000;
};

// The most memory a video ring may take (60 frames of 2560 x 1440 at 32
// bits fit).
inline constexpr long long kMaxVideoRingBytes = 1LL << 30;

class CVideoRing : public CRingStreamState {
 public:
  static constexpr int kSlots = 60;

  // Frees the ring, zeroes the counters; a frame size of 0 leaves it empty.
  HRESULT Allocate(std::size_t frameSize);
  std::size_t FrameSize() const { return m_frameSize; }
  // E_INVALIDARG when `length` is not the frame size (or there is no
  // ring); S_FALSE after the time-out with the ring full; E_ABORT when
  // the consumer has ended.
  HRESULT Put(const BYTE* frame, std::size_t length);
  // One frame into `out` (frame size bytes): S_OK; S_FALSE when the stream
  // has ended (drained after End, or aborted).
  HRESULT Take(BYTE* out);

 private:
  std::size_t m_frameSize = 0;
};

class CAudioRing : public CRingStreamState {
 public:
  // 40 seconds at `byteRate`; chunks of a tenth of it, rounded down to
  // whole blocks of `blockAlign` bytes.
  HRESULT Allocate(std::size_t byteRate, std::size_t blockAlign);
  std::size_t RingSize() const { return m_ring.size(); }
  std::size_t ChunkSize() const { return m_chunk; }

  // Waits for room for all `count` bytes: S_FALSE after the time-out (none
  // copied); E_ABORT when the consumer has ended; E_INVALIDARG for a
  // negative count, more than the ring holds, or no ring.
  HRESULT Put(const BYTE* bytes, std::int64_t count);
  // One chunk (or, draining at the end, what is left) into `out` (chunk
  // size bytes of room): S_OK with `*taken` bytes; S_FALSE when the stream
  // has ended.
  HRESULT Take(BYTE* out, std::size_t* taken);

 private:
  std::size_t m_chunk = 0;
};

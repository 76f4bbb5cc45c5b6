#pragma once
// CDvdVideoFeed: the video elementary stream of the VOBUs read so far, fed
// by the reading thread and read by one MPEG-2 decoder on the picture
// thread, which waits for data as it needs it. One decoder thus runs
// across VOBUs, so the B pictures at the start of an open group see the
// previous VOBU's last reference picture. Reset (a jump) empties the feed
// and makes the reading decoder's next read throw EMyFileEnd; End appends
// sequence end codes so that the decoder gives out the picture it holds
// (a still, the end of the source).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "mpeg/demux/video_bit_source.h"

class CDvdVideoFeed : public CVideoBitSource {
 public:
  // More than this many bytes waiting: the decoder fell behind and the
  // feed starts afresh.
  static constexpr std::size_t kMaxWaitingBytes = 8u << 20;

  // Appends one VOBU's video; `pts` is the time of its first picture (90
  // kHz, -1 unknown).
  void Append(std::vector<std::uint8_t> bytes, std::int64_t pts);
  void End();
  // Empties the feed; reads of the generation before throw.
  void Reset();
  // Makes every read throw (the player ends).
  void Stop();

  // The generation a new decoder reads in.
  std::uint64_t Generation();
  // Waits up to `ms` for data of the current generation; true when there is some.
  bool WaitForData(int ms);
  // Bytes consumed since the last Reset.
  std::int64_t Consumed();
  // The time of a VOBU whose video starts after `from` and at or before
  // `to` (consumed offsets), -1 when none.
  std::int64_t UnitTimeBetween(std::int64_t from, std::int64_t to);

  // CVideoBitSource (the decoder's thread).
  void Restart() override {}
  void SetSkipAudio(bool) override {}
  void SetSystemStream() override {}
  std::uint32_t ReadBitsDword() override;
  bool FindDword(std::uint32_t pattern, std::uint32_t window) override;
  std::int64_t GetVideoPacketPosition() const override { return 0; }

  // Binds the reading decoder to the current generation.
  void BeginReading();

 private:
  int NextByte();  // waits; throws EMyFileEnd on reset or stop

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::uint8_t> m_bytes;
  std::deque<std::pair<std::int64_t, std::int64_t>> m_units;  // (offset where a VOBU starts, time)
  std::int64_t m_appended = 0;  // bytes appended since the last Reset
  std::int64_t m_consumed = 0;
  std::uint64_t m_generation = 0;
  std::uint64_t m_readGeneration = 0;
  bool m_stopped = false;
};

#pragma once
// CDvdVideoFeed: the video elementary stream read so far, fed packet by
// packet by the reading thread and read by one MPEG-2 decoder on the
// picture thread, which waits for data as it needs it. One decoder thus
// runs across VOBUs, so the B pictures at the start of an open group see
// the previous VOBU's last reference picture, and a picture is decoded as
// soon as its data was read. Reset (a jump) empties the feed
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

  // Appends one packet's video; `pts` is its time stamp (90 kHz, -1 when
  // the packet carries none), the time of the first picture that starts
  // in it.
  void Append(const std::uint8_t* bytes, std::size_t size, std::int64_t pts);
  void Append(const std::vector<std::uint8_t>& bytes, std::int64_t pts) { Append(bytes.data(), bytes.size(), pts); }
  void End();
  // Empties the feed; reads of the generation before throw.
  void Reset();
  // Makes every read throw (the player ends).
  void Stop();

  // The generation a new decoder reads in.
  std::uint64_t Generation();
  // Waits up to `ms` for data of the current generation; true when there is
  // some (the decoder's thread: its chunk's unread bytes count).
  bool WaitForData(int ms);
  // Bytes consumed since the last Reset (the decoder's thread).
  std::int64_t Consumed() const { return m_chunkStart + m_chunkAt; }
  // The time stamp of the first packet whose video starts at or after
  // `from` and before `to` (consumed offsets), -1 when none; the time
  // stamps of packets before `to` are dropped. With `from` where the
  // decoder began to look for a picture and `to` where its header ended,
  // that is the picture's own time.
  std::int64_t PacketTimeBetween(std::int64_t from, std::int64_t to);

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
  // The decoder reads a chunk taken from the waiting bytes without the
  // lock (directly, through NextDword, while four bytes are left); a chunk
  // is at most this long, so that a reset ends the read within that much
  // of the old video.
  static constexpr std::size_t kChunkBytes = 4096;

  int NextByte();  // waits; throws EMyFileEnd on reset or stop
  // Takes the next chunk of the reading generation; waits; throws EMyFileEnd on reset or stop.
  void TakeChunk();

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::uint8_t> m_bytes;
  std::deque<std::pair<std::int64_t, std::int64_t>> m_stamps;  // (offset where a stamped packet starts, time)
  std::int64_t m_appended = 0;  // bytes appended since the last Reset
  std::int64_t m_taken = 0;     // bytes handed to the decoder's chunks since the last Reset
  std::uint64_t m_generation = 0;
  std::uint64_t m_readGeneration = 0;
  bool m_stopped = false;
  // The decoder's thread alone: its chunk, the offset of the chunk's first byte and the read position in it.
  std::vector<std::uint8_t> m_chunk;
  std::int64_t m_chunkStart = 0;
  std::int64_t m_chunkAt = 0;
  std::uint64_t m_chunkGeneration = 0;
};

#pragma once
// A walk over the packets of an MPEG-1 system stream or MPEG-2 program
// stream: pack headers, system headers and the program end are passed
// over, and each PES packet of an MPEG video (0xE0-0xEF) or MPEG audio
// (0xC0-0xDF) stream is handed out with its payload and presentation time.
// Padding, private and navigation packets are passed over.
//
// Every length is checked against the bytes there are: a damaged header or
// a length that runs past the end drops the packet, and the walk goes on
// at the next start code. The walk reads through a callback, so it works
// on a file of any size with a bounded window.

#include <cstdint>
#include <functional>
#include <vector>

struct SPesPacket {
  std::uint8_t streamId = 0;
  std::int64_t position = 0;  // of the packet's start code
  bool hasPts = false;
  std::int64_t pts = 0;       // 90 kHz
  std::vector<std::uint8_t> payload;
};

class CMpegPesWalk {
 public:
  // Reads up to `count` bytes at `position` into `to`; the count read (0 at
  // the end).
  using ReadBytes = std::function<std::int64_t(std::int64_t position, std::int64_t count, std::uint8_t* to)>;

  CMpegPesWalk(ReadBytes read, std::int64_t length);

  // The next video or audio packet; false at the end of the data.
  bool Next(SPesPacket* packet);
  // Goes back to `position` (0: the start).
  void Restart(std::int64_t position = 0);
  std::int64_t Position() const { return m_position; }
  // Whether a pack header seen so far had the MPEG-2 form.
  bool SawMpeg2Pack() const { return m_sawMpeg2; }

  static bool IsVideoStream(std::uint8_t id) { return id >= 0xE0 && id <= 0xEF; }
  static bool IsAudioStream(std::uint8_t id) { return id >= 0xC0 && id <= 0xDF; }

 private:
  // Makes `count` bytes from the position readable in the window; false
  // when the data ends first.
  bool Ensure(std::int64_t count);
  std::uint8_t At(std::int64_t offset) const {
    return m_window[static_cast<std::size_t>(m_position - m_windowStart + offset)];
  }
  // Steps past the next 00 00 01 prefix search start; false at the end.
  bool SeekStartCode();
  // Parses the PES header of the packet at the position (`total` bytes in
  // all): payload offset and time; false when malformed.
  bool ParseHeader(std::int64_t total, std::int64_t* payloadOffset, SPesPacket* packet) const;

  ReadBytes m_read;
  std::int64_t m_length;
  std::int64_t m_position = 0;
  std::int64_t m_windowStart = 0;
  std::vector<std::uint8_t> m_window;
  bool m_sawMpeg2 = false;
};

// The 33-bit time stamp of the five bytes at `p`, or -1 when a marker bit is
// missing.
std::int64_t ReadPesTimeStamp(const std::uint8_t* p);

#pragma once
// Collects the payloads of one packet identifier into whole PES packets and
// writes each out as MPEG-2 program stream: a pack header carrying the
// output clock, once per filter the system header, then the PES with its
// stream id renumbered and its time stamps moved onto the output clock;
// a PES longer than one packet may carry goes on in continuation packets.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

class CTsPacketParser;

class CPesHandler {
 public:
  static constexpr std::size_t kPesBufferSize = 460800;
  static constexpr std::size_t kMaxPesPayload = 65280;  // length field of one output PES
  static constexpr std::int64_t kStampMissing = -1;

  CPesHandler(CTsPacketParser* parser, std::uint16_t pid, const std::filesystem::path& errorLog);

  std::uint16_t Pid() const { return m_pid; }
  // 1 for a repeated packet, -1 for a dropped payload, 0 when stored.
  int AddPayload(const std::uint8_t* data, long length, bool unitStart, int continuity);
  // Writes the assembled PES out: 0 when written, -1 when dropped.
  int OutputBufferData();
  // Writes the held PES out and empties the buffer.
  void Flush();

  std::size_t PesLength() const { return m_length; }

  static std::int64_t ReadStamp(const std::uint8_t* field, bool dts);
  static void WriteStamp(std::uint8_t* field, unsigned prefix, std::int64_t value);

 private:
  void Log(const char* line) const;

  CTsPacketParser* m_parser;
  std::uint16_t m_pid;
  bool m_logEnabled = false;
  std::filesystem::path m_errorLog;
  unsigned m_sourceStreamId = 0;
  unsigned m_outputStreamId = 0;
  int m_lastContinuity = -1;
  std::unique_ptr<std::uint8_t[]> m_buffer;
  std::size_t m_length = 0;
};

// Program-stream building blocks.
namespace ps {
constexpr std::size_t kPackHeaderSize = 14;
constexpr std::size_t kSystemHeaderSize = 21;
constexpr std::size_t kContinuationHeaderSize = 9;
constexpr std::int64_t kClockMask = (std::int64_t{1} << 33) - 1;
constexpr std::int64_t kFirstStampLead = 70000;
constexpr std::int64_t kWrapWindow = 900000;
constexpr std::int64_t kMuxBytesPerSecond = 5000000;
extern const std::uint8_t kSystemHeader[kSystemHeaderSize];
void WritePackHeader(std::uint8_t* out, std::int64_t scr);
// Whether `value` is ahead of `clock`, judged across the 33-bit wrap.
bool IsAhead(std::int64_t value, std::int64_t clock);
}  // namespace ps

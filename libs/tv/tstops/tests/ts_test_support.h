#pragma once
// Helpers for the re-packer's tests: a parser collecting what it delivers,
// hand-made PES packets cut into transport packets, and reading a program
// stream back into its packs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/tv/tstops/ts_packet_parser.h"

namespace strimbel_test {

using Bytes = std::vector<std::uint8_t>;

// A parser with one 131,072-byte output buffer whose deliveries are kept
// in order.
class CCollectingParser : public CTsPacketParser {
 public:
  bool GetOutputBuffer(std::uint8_t** data, std::size_t* size) override;
  HRESULT Deliver(std::size_t bytes) override;
  void DropOutputBuffer() override { m_held = false; }

  std::vector<Bytes> samples;
  bool refuseBuffers = false;

 private:
  Bytes m_buffer = Bytes(131072);
  bool m_held = false;
};

// A PES of stream `id`: header with the given time stamps (-1: absent) and
// `payload`; the length field is 0 when the packet exceeds 65,535 bytes.
Bytes MakePes(std::uint8_t id, const Bytes& payload, std::int64_t pts = -1, std::int64_t dts = -1);

// Transport packets of `pid` carrying `pes` (unit start on the first),
// continuity counters from `counter` on; the last packet is padded through
// its adaptation field.
Bytes Packetize(std::uint16_t pid, const Bytes& pes, unsigned* counter);

// Concatenation of the samples.
Bytes Join(const std::vector<Bytes>& samples);

// Whole-file helpers.
Bytes ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const Bytes& bytes);

// Runs `program` with `args` quietly; its exit status.
int RunTool(const std::string& program, const std::vector<std::string>& args);

// A transport stream by ffmpeg: 352 x 288 MPEG-2 video on PID 0x100, MP2
// on 0x101, AC-3 on 0x102, `seconds` long. False when ffmpeg failed.
bool MakeFfmpegTs(const std::filesystem::path& path, int seconds);

}  // namespace strimbel_test

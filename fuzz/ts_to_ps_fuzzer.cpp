// The transport-to-program-stream re-packer on any bytes: PIDs 0x100,
// 0x101, 0x102 and 0x1FFF chosen, the input handed over in blocks whose
// size the first byte picks, then flushed as at end of stream. Every
// delivery fits the 131,072-byte output buffer and starts with a start
// code (a pack header, or a continuation PES of a chosen stream id); no
// more than 187 bytes stay pending between blocks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "libs/tv/tstops/ts_packet_parser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The output buffer, made once for the process: a fresh zero-filled
// 128 KiB vector per input, mapped afresh and unmapped again by the
// sanitizer's allocator, cost more than the re-packing itself. Each input
// starts it zero-filled, as a new one was, so that a delivery can only
// pass the start-code check with bytes the parser wrote for that input.
std::vector<std::uint8_t>& OutputBuffer() {
  static std::vector<std::uint8_t> buffer(131072);
  return buffer;
}

class CCheckingParser final : public CTsPacketParser {
 public:
  explicit CCheckingParser(std::vector<std::uint8_t>& buffer) : m_buffer(buffer) {
    std::fill(m_buffer.begin(), m_buffer.end(), std::uint8_t{0});
  }

  bool GetOutputBuffer(std::uint8_t** data, std::size_t* size) override {
    if (m_held) return false;
    m_held = true;
    *data = m_buffer.data();
    *size = m_buffer.size();
    return true;
  }
  HRESULT Deliver(std::size_t bytes) override {
    if (!m_held) return E_FAIL;
    m_held = false;
    Check(bytes >= 9 && bytes <= m_buffer.size());
    Check(m_buffer[0] == 0 && m_buffer[1] == 0 && m_buffer[2] == 1);
    return S_OK;
  }
  void DropOutputBuffer() override { m_held = false; }

 private:
  std::vector<std::uint8_t>& m_buffer;
  bool m_held = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = 1 + data[0] * 37;
  ++data;
  --size;
  CCheckingParser parser(OutputBuffer());
  for (std::uint16_t pid : {0x100, 0x101, 0x102, 0x1FFF}) parser.AddPid(pid);
  for (std::size_t at = 0; at < size; at += block) {
    parser.Parse(data + at, size - at < block ? size - at : block);
    Check(parser.PendingBytes() < 188);
  }
  parser.Flush();
  return 0;
}

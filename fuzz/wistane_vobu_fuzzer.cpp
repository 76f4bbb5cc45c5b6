// The VOB transcoder over arbitrary packs: the input (after a flags byte)
// is cut to whole 2048-byte packs and handed over VOBU after VOBU, as the
// DVD-Video copy's part writer hands its buffers over, at 60 % of the
// source's rate. The transcoder parses the pack and PES headers, the video
// headers and time stamps itself; whatever they claim, it must answer with
// no more bytes than it was given, in whole packs, and never read or write
// outside the buffer (AddressSanitizer watches it).
//
// Flags: bit 0 drops the first AC-3 stream (private stream 1, 0x80);
// bit 1 hands the whole input over as one buffer instead of VOBU by VOBU.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "components/wistane/vobu_transcoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSector = CVobuTranscoder::kSector;
  if (size < 1 + kSector || size > 64 * kSector) return 0;
  const std::uint8_t flags = data[0];
  // The whole packs are read from the input itself, and a refused buffer
  // compared with them: only the buffer handed over is a copy, of exactly
  // its size, so that the sanitizer sees any access past it.
  const std::uint8_t* packs = data + 1;
  const std::size_t packBytes = (size - 1) / kSector * kSector;
  CVobuTranscoder transcoder;
  transcoder.SetSizes(10, 6);
  if (flags & 1) transcoder.DropStream(0xBD, 0x80);
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < packBytes; at += kSector) {
    if ((flags & 2) == 0 ? CVobuTranscoder::IsNavPack(packs + at) : at == 0) starts.push_back(at);
  }
  if (starts.empty()) starts.push_back(0);
  starts.push_back(packBytes);
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    const std::uint8_t* const before = packs + starts[i];
    const std::size_t given = starts[i + 1] - starts[i];
    std::vector<std::uint8_t> buffer(before, before + given);
    std::size_t bytes = buffer.size();
    if (!transcoder.Transcode(buffer.data(), &bytes)) {
      // A refusal leaves the buffer as it came.
      if (bytes != given || std::memcmp(buffer.data(), before, given) != 0) std::abort();
    } else if (bytes > given || bytes % kSector != 0) {
      std::abort();
    }
  }
  return 0;
}

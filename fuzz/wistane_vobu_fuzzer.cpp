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
#include <vector>

#include "components/wistane/vobu_transcoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSector = CVobuTranscoder::kSector;
  if (size < 1 + kSector || size > 64 * kSector) return 0;
  const std::uint8_t flags = data[0];
  std::vector<std::uint8_t> packs(data + 1, data + 1 + (size - 1) / kSector * kSector);
  CVobuTranscoder transcoder;
  transcoder.SetSizes(10, 6);
  if (flags & 1) transcoder.DropStream(0xBD, 0x80);
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < packs.size(); at += kSector) {
    if ((flags & 2) == 0 ? CVobuTranscoder::IsNavPack(packs.data() + at) : at == 0) starts.push_back(at);
  }
  if (starts.empty()) starts.push_back(0);
  starts.push_back(packs.size());
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    std::vector<std::uint8_t> buffer(packs.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                                     packs.begin() + static_cast<std::ptrdiff_t>(starts[i + 1]));
    const std::vector<std::uint8_t> before = buffer;
    std::size_t bytes = buffer.size();
    if (!transcoder.Transcode(buffer.data(), &bytes)) {
      if (bytes != before.size() || buffer != before) std::abort();  // a refusal leaves the buffer as it came
    } else if (bytes > before.size() || bytes % kSector != 0) {
      std::abort();
    }
  }
  return 0;
}

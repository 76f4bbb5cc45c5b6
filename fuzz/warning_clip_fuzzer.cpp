// Warning clip fitting over arbitrary clip files: the first 24 bytes are
// the replaced VOBU's times (or, when the first byte is odd, no times), the
// rest the clip file. The fitted clip must fill exactly the limit, end in
// whole padding packs past the file (a first one with the replaced SCR
// when there are times), and a NAV pack first must end its VOBU
// at the tenth sector (AddressSanitizer watches the packet walk).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dvdformat/packs/dvd_packs.h"
#include "libs/copyengine/dvdvideo/warning_clip.h"
#include "dvdformat/ifo/ifo_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 24) return 0;
  ReplacedVobuTimes times;
  times.vobuStart = IfoGet32(data + 4);
  times.vobVideoStart = IfoGet32(data + 8);
  times.vobVideoEnd = IfoGet32(data + 12);
  times.scrBase = (std::uint64_t{IfoGet32(data + 16)} << 1) | (data[20] & 1);
  times.scrExtension = data[21];
  const bool timed = (data[0] & 1) == 0;
  // The limit is the engine's, or a smaller whole or part pack count.
  const std::uint32_t limit = (data[1] & 3) == 0 ? kWarningClipBytes : (data[1] & 3) * 2048u + data[2];
  std::vector<std::uint8_t> out(limit + 16, 0xAB);
  const std::uint32_t answer = FitWarningClip(data + 24, size - 24, timed ? &times : nullptr, limit, out.data());
  if (answer != limit - limit % 2048) std::abort();
  for (std::size_t i = answer; i < out.size(); ++i) {
    if (out[i] != 0xAB) std::abort();  // nothing written past the limit
  }
  const std::size_t file = size - 24;
  for (std::size_t at = (file + 2047) / 2048 * 2048; at + 2048 <= answer; at += 2048) {
    std::uint8_t padding[2048];
    FillPaddingPack(padding);
    // With times, the first pack takes the replaced VOBU's SCR (bytes 4-9)
    // even when it is padding: the stream's clock stays in order.
    const std::size_t scrEnd = timed && at == 0 ? 10 : 4;
    if (std::memcmp(out.data() + at, padding, 4) != 0 ||
        std::memcmp(out.data() + at + scrEnd, padding + scrEnd, 2048 - scrEnd) != 0)
      std::abort();
  }
  if (timed && answer >= 2048 && IsNavPack(out.data()) && IfoGet32(out.data() + kDsiVobuEnd) != 9) std::abort();
  return 0;
}

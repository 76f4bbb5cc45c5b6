// The DVD subpicture decoder on arbitrary bytes: a unit is decoded and, when
// it holds together, blended onto a small picture with a highlight taken
// from the input's first bytes. The decoder must refuse or give a
// rectangle whose pixels match its size, and the blend must stay inside
// the picture (AddressSanitizer watches the buffers).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "components/dvd/dvd_subpicture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DvdSubpicture sp;
  if (!DecodeDvdSubpicture(std::span<const std::uint8_t>(data, size), &sp)) return 0;
  if (sp.shown && sp.pixels.size() != static_cast<std::size_t>(sp.width) * static_cast<std::size_t>(sp.height))
    std::abort();
  if (sp.width > kDvdSubpictureMaxWidth || sp.height > kDvdSubpictureMaxHeight) std::abort();
  for (const std::uint8_t v : sp.pixels) {
    if (v > 3) std::abort();
  }
  DvdPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint32_t>(i * 0x00111111u);
  DvdHighlight highlight;
  if (size >= 8) {
    highlight.sx = data[4];
    highlight.sy = data[5];
    highlight.ex = data[4] + data[6];
    highlight.ey = data[5] + data[7];
    highlight.palette = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                        (std::uint32_t{data[2]} << 8) | data[3];
  }
  constexpr int kWidth = 160, kHeight = 96;
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
  BlendDvdSubpicture(sp, palette, size >= 8 ? &highlight : nullptr, picture.data(), kWidth, kHeight, kWidth * 4);
  return 0;
}

/*
 * Turns pictures grey. Work weights the three colour bytes of each sample through shared tables
 * and writes the sum to all three, while WorkPlanar needs no arithmetic because the luma already
 * is the grey picture. Work depends on the size given to Setup; WorkPlanar takes its sizes from
 * the pictures.
 */
#include "libs/overlay/effects/wyv_filter_monochrome.h"

#include <array>
#include <cmath>
#include <cstring>

namespace overlay {

namespace {

// Each channel's share with the single-precision weights, summed in double
// and rounded to single precision once, as the grey value is defined.
struct GreyShares {
  std::array<double, 256> red, green, blue;
  GreyShares() {
    for (int c = 0; c < 256; ++c) {
      // The weight is widened before the multiplication, so the product is exact in double; a
      // plain double 0.299 would be a slightly different weight.
      red[c] = static_cast<double>(0.299f) * c;
      green[c] = static_cast<double>(0.587f) * c;
      blue[c] = static_cast<double>(0.114f) * c;
    }
  }
};

const GreyShares& Shares() {
  static const GreyShares shares;
  return shares;
}

}  // namespace

std::uint8_t CWyvFilterMonochrome::Grey(std::uint32_t s) {
  const GreyShares& w = Shares();
  // White sums to slightly above 255 in double, and the cast rounds it to exactly 255, so the
  // result fits a byte.
  const float f = static_cast<float>(w.red[SampleRed(s)] + w.green[SampleGreen(s)] + w.blue[SampleBlue(s)]);
  return static_cast<std::uint8_t>(std::floor(f));
}

void CWyvFilterMonochrome::Setup(int width, int height) {
  setUp_ = true;
  sizeChanged_ = width != width_ || height != height_;
  width_ = width;
  height_ = height;
}

HRESULT CWyvFilterMonochrome::Work(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing) {
  if (!setUp_) return S_OK;
  if (input.pixels == nullptr || output.pixels == nullptr) return E_POINTER;
  if (input.width < width_ || input.height < height_ || output.width < width_ || output.height < height_)
    return E_INVALIDARG;
  const GreyShares& w = Shares();
  // A stop between rows still returns S_OK and leaves the remaining output rows untouched.
  for (int y = 0; y < height_ && KeepGoing(keepGoing); ++y) {
    const std::uint32_t* in = input.Row(y);
    std::uint32_t* out = output.Row(y);
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t s = in[x];
      const float f = static_cast<float>(w.red[SampleRed(s)] + w.green[SampleGreen(s)] + w.blue[SampleBlue(s)]);
      const std::uint32_t grey = static_cast<std::uint32_t>(f);  // f >= 0: truncation is the floor
      out[x] = grey | (grey << 8) | (grey << 16) | (s & 0xFF000000u);
    }
  }
  return S_OK;
}

HRESULT CWyvFilterMonochrome::WorkPlanar(const PlanarPicture& input, const PlanarPicture& output) const {
  if (input.luma == nullptr || output.luma == nullptr) return E_POINTER;
  const std::size_t n = output.LumaBytes();
  if (input.LumaBytes() != n) return E_INVALIDARG;
  std::memcpy(output.luma, input.luma, n);
  // 128 is the zero point of 8-bit chroma, meaning no colour; the chroma bytes are taken to follow
  // the luma directly.
  std::memset(output.luma + n, 128, output.ChromaBytes());
  return S_OK;
}

}  // namespace overlay

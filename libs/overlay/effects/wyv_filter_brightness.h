#pragma once
// The brightness effect: the picture moved toward black (`BR` below 50)
// or white (above) by a blend whose two weights add up to 255, alpha kept;
// on planar pictures the luma is moved toward 16 or 235 and the chroma
// copied.

#include <array>
#include <cstdint>

#include "libs/overlay/effects/effect_frame.h"
#include "platform/com/stream.h"

namespace overlay {

class CWyvFilterBrightness {
 public:
  static constexpr const char* kStreamName = "Brightness";
  static constexpr const char* kBagName = "BR";
  static constexpr std::int32_t kDefaultKeyStart = 75;
  static constexpr std::int32_t kDefaultKeyEnd = 25;

  HRESULT get_BR(std::int32_t* value) const;
  HRESULT put_BR(std::int32_t value);  // 0 to 100

  HRESULT Load(IStream* stream);
  HRESULT Save(IStream* stream) const;

  void Setup(int width, int height);
  bool SizeChanged() const { return sizeChanged_; }

  // Software path: rows are processed while `keepGoing` allows (tested
  // before the first row and after each); rows not reached keep what the
  // output held.
  HRESULT Work(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing = nullptr);
  // Fast path: luma moved, chroma copied. Both pictures need their luma.
  HRESULT WorkPlanar(const PlanarPicture& input, const PlanarPicture& output) const;

  // The colour byte c becomes table[c] (the blend of this `BR`).
  static std::array<std::uint8_t, 256> BlendTable(std::int32_t br);

 private:
  std::int32_t br_ = 75;
  int width_ = 0;
  int height_ = 0;
  bool sizeChanged_ = false;
  bool setUp_ = false;
};

}  // namespace overlay

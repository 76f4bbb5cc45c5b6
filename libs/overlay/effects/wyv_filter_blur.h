#pragma once
// The blur effect: a box filter whose size follows `Blur` (0 to 100 gives
// 3 x 3 to 12 x 12), on 32-bit samples, or the host's own blur of planar
// pictures with a radius from `Blur` and the picture width.

#include <cstdint>
#include <vector>

#include "libs/overlay/effects/effect_frame.h"
#include "platform/com/stream.h"

namespace overlay {

class CWyvFilterBlur {
 public:
  static constexpr const char* kStreamName = "Blur";
  static constexpr const char* kBagName = "Blur";
  static constexpr std::int32_t kDefaultKeyStart = 75;
  static constexpr std::int32_t kDefaultKeyEnd = 25;

  HRESULT get_Blur(std::int32_t* value) const;
  HRESULT put_Blur(std::int32_t value);  // 0 to 100

  HRESULT Load(IStream* stream);
  HRESULT Save(IStream* stream) const;

  void Setup(int width, int height);
  bool SizeChanged() const { return sizeChanged_; }
  // The box size of the last frame (3 before the first).
  int BoxSize() const { return boxSize_; }

  // Software path. Before any setup nothing is written (S_OK); when
  // `keepGoing` is 0 at the start the frame is neither processed nor written.
  HRESULT Work(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing = nullptr);

  // The radius handed to the host's planar blur for a picture `width`
  // wide: ((Blur / 2) x (width / 10)) / 100, at least 1.
  static int FastRadius(std::int32_t blur, int width);

 private:
  std::int32_t blur_ = 50;
  int boxSize_ = 3;
  int width_ = 0;
  int height_ = 0;
  bool sizeChanged_ = false;
  bool setUp_ = false;
  std::vector<std::uint64_t> columnSums_;
};

}  // namespace overlay

// The transitions and image effects on pictures whose kind comes from the
// input: a transition or an effect, its type number, a progress (any int),
// the width and height of each picture, their depths (8, 16, 24 or 32 bits)
// and how far each picture's pitch runs past its row. Every picture is a
// view on a wider parent; the bytes of the parents outside the pictures
// must come out unchanged (beyond the rounding of a row to 4 bytes), and a
// destination whose pictures do not match it in size and depth must come
// out unchanged whole. The animated effects run several frames, the
// progress stepping on, and draw their random numbers from the input.
//
// Input: [0] bit 0 transition or effect, bits 1-3 frames - 1, bit 4 make the
// source differ in size, bit 5 make `to` differ in size; [1] type (signed);
// [2..5] progress, little-endian; [6] width; [7] height; [8] depths, two
// bits a picture; [9] pitch extras, three bits for two pictures; [10] the
// progress step; the rest fills the pixels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_view.h"
#include "playback/effects/image_effect.h"
#include "playback/effects/image_effects/fire_effect.h"
#include "playback/effects/image_effects/water_wave_effect.h"
#include "playback/effects/transition.h"

namespace {

constexpr int kDepths[4] = {24, 32, 16, 8};

// A picture at the top-left of a parent wider by `extra` pixels; an empty
// picture is its parent (a view is never less than one pixel a side).
struct FuzzPicture {
  std::unique_ptr<CImageBuffer> parent;
  std::unique_ptr<CImageView> view;
  bool empty;

  FuzzPicture(int width, int height, int bits, int extra, const std::uint8_t* fill, std::size_t fillSize,
              std::uint8_t salt)
      : empty(width <= 0 || height <= 0) {
    parent = std::make_unique<CImageBuffer>(empty ? width : width + extra, height, bits);
    if (parent->GetBits() != nullptr && parent->GetImageSize() > 0) {
      for (std::int64_t i = 0; i < parent->GetImageSize(); ++i)
        parent->GetBits()[i] = fillSize > 0 ? static_cast<std::uint8_t>(fill[i % static_cast<std::int64_t>(fillSize)] + salt)
                                            : static_cast<std::uint8_t>(i * 31 + salt);
    }
    const RECT rect{0, 0, width, height};
    view = std::make_unique<CImageView>(*parent, &rect);
  }
  CBaseImage& Image() { return empty ? static_cast<CBaseImage&>(*parent) : *view; }
  std::vector<std::uint8_t> Bytes() const {
    if (parent->GetBits() == nullptr) return {};
    return std::vector<std::uint8_t>(parent->GetBits(), parent->GetBits() + parent->GetImageSize());
  }
};

// The bytes of a parent that lie outside its picture of width x height. A
// picture's row is its row bytes, the pixels rounded up to 4 bytes, as the
// imaging core's copies and blits write them.
bool OutsideUnchanged(const std::vector<std::uint8_t>& before, const FuzzPicture& picture, int width, int height,
                      int bits) {
  const std::vector<std::uint8_t> after = picture.Bytes();
  if (after.size() != before.size()) return false;
  const std::int64_t pitch = picture.parent->GetPitch();
  const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * (bits / 8) + 3) & ~std::int64_t{3};
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(after.size()); ++i) {
    const std::int64_t row = i / pitch;
    const std::int64_t column = i % pitch;
    const bool inside = row < height && column < rowBytes;
    if (!inside && after[static_cast<std::size_t>(i)] != before[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 11) return 0;
  const bool transition = (data[0] & 1) != 0;
  const int frames = ((data[0] >> 1) & 7) + 1;
  const int type = static_cast<std::int8_t>(data[1]);
  std::int32_t progress = 0;
  std::memcpy(&progress, data + 2, 4);
  const int width = data[6] % 72;
  const int height = data[7] % 56;
  const int bits[3] = {kDepths[data[8] & 3], kDepths[(data[8] >> 2) & 3], kDepths[(data[8] >> 4) & 3]};
  const int extra[3] = {data[9] & 7, (data[9] >> 3) & 7, (data[9] >> 6) & 3};
  const int step = static_cast<std::int8_t>(data[10]) * 257;
  const int fromWidth = (data[0] & 0x10) ? width + 1 : width;
  const int toHeight = (data[0] & 0x20) ? height + 1 : height;
  const std::uint8_t* fill = data + 11;
  const std::size_t fillSize = size - 11;

  FuzzPicture first(fromWidth, height, bits[0], extra[0], fill, fillSize, 1);
  FuzzPicture second(width, toHeight, bits[1], extra[1], fill, fillSize, 2);
  FuzzPicture out(width, height, bits[2], extra[2], fill, fillSize, 3);
  const std::vector<std::uint8_t> before = out.Bytes();
  const bool match = width > 0 && height > 0 && (bits[2] == 24 || bits[2] == 32) && bits[0] == bits[2] &&
                     fromWidth == width && (!transition || (bits[1] == bits[2] && toHeight == height));

  // Progress values wrap like the int they are.
  auto progressOf = [&](int frame) {
    return static_cast<int>(static_cast<std::uint32_t>(progress) + static_cast<std::uint32_t>(frame * step));
  };
  if (transition) {
    auto object = CreateTransition(type);
    if (!object) std::abort();
    for (int frame = 0; frame < frames; ++frame)
      object->Apply(&first.Image(), &second.Image(), &out.Image(), progressOf(frame));
  } else {
    auto effect = CreateImageEffect(static_cast<unsigned>(type));
    if (!effect) std::abort();
    std::uint32_t state = static_cast<std::uint32_t>(progress) ^ 0x9E3779B9u;
    auto random = [state]() mutable {
      state = state * 214013u + 2531011u;
      return static_cast<int>((state >> 16) & 0x7FFF);
    };
    if (auto* fire = dynamic_cast<CFireEffect*>(effect.get())) fire->SetRandom(random);
    if (auto* water = dynamic_cast<CWaterWaveEffect*>(effect.get())) water->SetRandom(random);
    for (int frame = 0; frame < frames; ++frame)
      effect->Apply(&first.Image(), &out.Image(), progressOf(frame));
    effect->End();
  }

  if (!match) {
    if (out.Bytes() != before) std::abort();
    return 0;
  }
  if (!OutsideUnchanged(before, out, width, height, bits[2])) std::abort();
  return 0;
}

#include "libs/overlay/effects/box_blur.h"

#include <algorithm>

namespace overlay {

namespace {

// The four bytes of a sample spread into four 16-bit lanes. Window sums
// stay below 12 x 12 x 255 = 36720, so lanes never carry into each other
// and a lane never goes below zero when a sum it holds is taken out.
inline std::uint64_t Spread(std::uint32_t s) {
  std::uint64_t v = s;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
  return v;
}

inline std::uint32_t Scale(std::uint64_t sums, std::uint32_t q) {
  std::uint32_t out = 0;
  for (int lane = 0; lane < 4; ++lane) {
    const std::uint32_t h = static_cast<std::uint32_t>((sums >> (16 * lane)) & 0xFFFF);
    const std::uint32_t v = ((h / 2) * q) >> 16;
    out |= std::min<std::uint32_t>(v, 255) << (8 * lane);
  }
  return out;
}

}  // namespace

int BlurBoxSize(std::int32_t blur) {
  const std::int32_t bounded = std::clamp<std::int32_t>(blur, 0, 100);
  return 3 - static_cast<int>(static_cast<float>(bounded) * -0.09f);
}

void BoxBlur(const ArgbView& input, const ArgbTarget& output, int n, std::vector<std::uint64_t>& columnSums) {
  const int width = input.width;
  const int height = input.height;
  if (width <= 0 || height <= 0) return;
  const int l = n / 2 + 1;
  const int ahead = n - l;  // positions after p inside the window
  const std::uint32_t q = static_cast<std::uint32_t>(1.0 / (n * n) * 131072.0) & 0xFFFF;
  columnSums.resize(static_cast<std::size_t>(width));
  std::uint64_t* c = columnSums.data();

  // Column sums of the window of row -1: row 0 l times and rows 0 to
  // n - l - 1, clamped to the picture.
  {
    const std::uint32_t* row0 = input.Row(0);
    for (int x = 0; x < width; ++x) c[x] = Spread(row0[x]) * static_cast<std::uint64_t>(l);
    for (int k = 0; k < ahead; ++k) {
      const std::uint32_t* row = input.Row(std::min(k, height - 1));
      for (int x = 0; x < width; ++x) c[x] += Spread(row[x]);
    }
  }
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* leaving = input.Row(std::max(y - l, 0));
    const std::uint32_t* entering = input.Row(std::min(y + ahead, height - 1));
    for (int x = 0; x < width; ++x) c[x] = c[x] + Spread(entering[x]) - Spread(leaving[x]);

    std::uint64_t h = c[0] * static_cast<std::uint64_t>(l);
    for (int k = 0; k < ahead; ++k) h += c[std::min(k, width - 1)];
    std::uint32_t* out = output.Row(y);
    // Every pixel gets the clamped window, also those past the last group
    // of four and those near the right edge.
    const int inside = std::max(0, std::min(width, width - ahead));
    int x = 0;
    for (; x < std::min(l, inside); ++x) {
      h = h + c[x + ahead] - c[0];
      out[x] = Scale(h, q);
    }
    for (; x < inside; ++x) {
      h = h + c[x + ahead] - c[x - l];
      out[x] = Scale(h, q);
    }
    for (; x < width; ++x) {
      h = h + c[width - 1] - c[std::max(x - l, 0)];
      out[x] = Scale(h, q);
    }
  }
}

}  // namespace overlay

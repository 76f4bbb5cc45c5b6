/*
 * Draws animated flames over a picture, one frame per Apply call. The heat map lives on between
 * calls: Plant lays new random heat in the seed row, Spread carries it through the rows after it,
 * and the blend looks each heat byte up in the palette. Begin can build the state only once an
 * Apply with progress above 0 has recorded a source size; End frees the map but keeps that size.
 */
#include "playback/effects/image_effects/fire_effect.h"

#include <algorithm>
#include <new>

#include "imaging/model/image_copy.h"
#include "playback/effects/pixels/effect_pixels.h"

namespace {

constexpr int kFireBlendWeight = 100;
constexpr int kBlackEntries = 50;
constexpr int kSeedRow = 2;
constexpr int kSeedPercent = 10;
constexpr int kMaxRun = 35;
// This is the last entry the gradients reach: 170 + trunc(254 / 3) = 254. Entry 255 keeps the
// black of the first fill, so a heat of 255 would show as black.
constexpr std::uint8_t kHot = 254;

using FireColour = CFireEffect::Colour;
constexpr FireColour kFireKeyColours[4] = {{0, 0, 0}, {255, 0, 0}, {255, 255, 0}, {255, 255, 255}};

// Lays the gradient from key colour a to b over `span` entries from `first`:
// with n the largest channel difference, step k (0..n-1) lands on entry
// first + trunc(k (span / n)) with the channels trunc(k (difference / n) + a),
// the steps held in single precision; a later step on the same entry wins.
void LayGradient(std::array<FireColour, 256>& palette, int first, int span, const FireColour& a, const FireColour& b) {
  const int n = std::max({std::abs(b.red - a.red), std::abs(b.green - a.green), std::abs(b.blue - a.blue)});
  if (n == 0) return;
  const float entryStep = static_cast<float>(span) / static_cast<float>(n);
  const float redStep = static_cast<float>(b.red - a.red) / static_cast<float>(n);
  const float greenStep = static_cast<float>(b.green - a.green) / static_cast<float>(n);
  const float blueStep = static_cast<float>(b.blue - a.blue) / static_cast<float>(n);
  // Key b itself is not written, as k stops at n - 1. From black to red over 85 entries, k = 0, 1
  // and 2 all land on the first entry, which ends with red 2.
  for (int k = 0; k < n; ++k) {
    const float fk = static_cast<float>(k);
    const int entry = first + static_cast<int>(fk * entryStep);
    palette[static_cast<std::size_t>(entry)] =
        FireColour{static_cast<int>(fk * redStep + static_cast<float>(a.red)),
               static_cast<int>(fk * greenStep + static_cast<float>(a.green)),
               static_cast<int>(fk * blueStep + static_cast<float>(a.blue))};
  }
}

}  // namespace

bool CFireEffect::Begin() {
  if (m_ready) return true;
  if (m_sourceWidth <= 0 || m_sourceRows <= 3) return false;
  return Build(m_sourceWidth, m_sourceRows);
}

void CFireEffect::End() {
  m_heat.clear();
  m_heat.shrink_to_fit();
  m_ready = false;
}

int CFireEffect::HeatAt(int row, int column) const {
  if (!m_ready || row < 0 || row >= m_rows || column < 0 || column >= m_width) return -1;
  return m_heat[static_cast<std::size_t>(kGuard + row * m_width + column)];
}

bool CFireEffect::Build(int width, int rows) {
  End();
  try {
    m_heat.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) + 2 * kGuard, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_width = width;
  m_rows = rows;
  m_sequence.Restart();
  m_palette.fill(FireColour{0, 0, 0});
  for (int pair = 0; pair < 3; ++pair) {
    LayGradient(m_palette, pair * 85, 85, kFireKeyColours[pair], kFireKeyColours[pair + 1]);
  }
  for (int entry = 0; entry < kBlackEntries; ++entry) m_palette[static_cast<std::size_t>(entry)] = FireColour{0, 0, 0};
  // Squeezes the whole ramp from black to red into entries 50..84. Without it the colour would
  // jump from black at entry 49 to red 152 at entry 50, which now gets red 7.
  LayGradient(m_palette, kBlackEntries, 85 - kBlackEntries, kFireKeyColours[0], kFireKeyColours[1]);
  m_ready = true;
  return true;
}

int CFireEffect::Random() { return (m_random ? m_random() : m_sequence()) & 0x7FFF; }

void CFireEffect::Plant() {
  std::uint8_t* seed = Cell(kSeedRow, 0);
  std::fill(seed, seed + m_width, std::uint8_t{0});
  for (int x = 0; x < m_width;) {
    if (Random() % 101 < kSeedPercent) {
      const int run = Random() % kMaxRun + 1;
      const int end = std::min(m_width, x + run);
      std::fill(seed + x, seed + end, kHot);
      x += run + 1;
    } else {
      ++x;
    }
  }
}

void CFireEffect::Spread() {
  const std::ptrdiff_t w = m_width;
  for (int x = 0; x < m_width; ++x) {
    // The rows run inside each column, so row r + 1 is averaged from the row r just written and
    // heat can cross the whole map in one frame. Within a row, cells to the left already hold this
    // frame's values and cells to the right still hold the last frame's; swapping the loops would
    // change the flames.
    for (int r = kSeedRow; r <= m_rows - 2; ++r) {
      std::uint8_t* c = Cell(r, x);
      // Seven values of at most 254 average to at most 254, so the byte cannot overflow. Amid a
      // fresh run, with row 1 and the target cell at 0, the result is 5 x 254 / 7 = 181.
      c[w] = static_cast<std::uint8_t>((c[-w] + c[-2] + c[2] + c[-1] + c[1] + c[0] + c[w]) / 7);
    }
  }
}

void CFireEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  if (!EffectPicturesMatch(source, destination)) return;
  if (ClampProgress(progress) == 0) {
    CopyImageData(*destination, *source);
    return;
  }
  m_sourceWidth = source->GetWidth();
  m_sourceRows = source->GetHeight() + 3;
  const int width = destination->GetWidth();
  const int rows = destination->GetHeight() + 3;
  if (!m_ready || width != m_width || rows != m_rows) {
    if (!Build(width, rows)) return;
  }
  CPictureLocks locks(*source, *destination);
  if (!locks.Ok()) return;
  Plant();
  Spread();
  const PixelRows in = locks.Rows(0);
  const PixelRows out = locks.Rows(1);
  const int H = m_rows - 3;
  const int bytes = source->GetBytesPerPixel();
  for (int k = 0; k < H; ++k) {
    const std::uint8_t* heat = Cell(3 + k, 0);
    const BYTE* s = in.Row(H - 1 - k);
    BYTE* d = out.Row(H - 1 - k);
    for (int x = 0; x < m_width; ++x, s += bytes, d += bytes) {
      const FireColour& p = m_palette[heat[x]];
      // The weights add up to 256, so no clamp is needed: p = 255 over s = 200 gives 56700 >> 8 =
      // 221.
      d[0] = static_cast<BYTE>((kFireBlendWeight * p.blue + (256 - kFireBlendWeight) * s[0]) >> 8);
      d[1] = static_cast<BYTE>((kFireBlendWeight * p.green + (256 - kFireBlendWeight) * s[1]) >> 8);
      d[2] = static_cast<BYTE>((kFireBlendWeight * p.red + (256 - kFireBlendWeight) * s[2]) >> 8);
    }
  }
}

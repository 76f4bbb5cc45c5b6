/*
 * Shows a picture through a rippling water surface, one frame per Apply call. Apply lets a drop
 * fall when one is due, draws from field A, then has Propagate compute the next heights and swaps
 * the fields. The field being written holds the older heights and the other one the newer, which
 * is the history the wave step needs. Build clears fields, counters and random sequence together,
 * so a replay from a new state repeats the same drops.
 */
#include "playback/effects/image_effects/water_wave_effect.h"

#include <algorithm>
#include <new>

#include "imaging/model/image_copy.h"
#include "playback/effects/pixels/effect_pixels.h"

namespace {

constexpr int kDropEvery = 20;
constexpr int kDropRadius = 5;
constexpr int kDamping = 6;

}  // namespace

bool CWaterWaveEffect::Begin() {
  if (m_ready) return true;
  if (m_sourceWidth <= 0 || m_sourceHeight <= 0) return false;
  return Build(m_sourceWidth, m_sourceHeight);
}

void CWaterWaveEffect::End() {
  m_heightA.clear();
  m_heightA.shrink_to_fit();
  m_heightB.clear();
  m_heightB.shrink_to_fit();
  m_ready = false;
}

int CWaterWaveEffect::HeightAt(int field, int index) const {
  const std::vector<std::int32_t>& cells = field == 0 ? m_heightA : m_heightB;
  if (index < 0 || static_cast<std::size_t>(index) >= cells.size()) return 0;
  return cells[static_cast<std::size_t>(index)];
}

bool CWaterWaveEffect::Build(int width, int height) {
  End();
  const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  try {
    m_heightA.assign(cells, 0);
    m_heightB.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    // The first field may already be allocated when the second fails, so both are released.
    End();
    return false;
  }
  m_width = width;
  m_height = height;
  m_current = 0;
  m_frameCount = 0;
  m_sequence.Restart();
  m_ready = true;
  return true;
}

int CWaterWaveEffect::Random() { return (m_random ? m_random() : m_sequence()) & 0x7FFF; }

void CWaterWaveEffect::Drop() {
  const int W = m_width;
  const int H = m_height;
  const int y = Random() % (H + 1);
  const int x = Random() % (W + 1);
  std::vector<std::int32_t>& field = m_current == 1 ? m_heightB : m_heightA;
  const int depth = std::max(W, H);
  // The bounds keep y + dy within 1..H - 2, even for y = 0 or y = H. With y = 0, dy runs from 1 to
  // 4.
  for (int dy = std::max(-kDropRadius, 1 - y); dy < std::min(kDropRadius, H - 1 - y); ++dy)
    for (int dx = std::max(-kDropRadius, 1 - x); dx < std::min(kDropRadius, W - 1 - x); ++dx)
      if (dx * dx + dy * dy < kDropRadius * kDropRadius)
        field[static_cast<std::size_t>((y + dy) * W + x + dx)] += depth;
}

void CWaterWaveEffect::Propagate() {
  const int W = m_width;
  std::vector<std::int32_t>& f = m_current == 1 ? m_heightB : m_heightA;
  const std::vector<std::int32_t>& g = m_current == 1 ? m_heightA : m_heightB;
  for (int y = 1; y < m_height - 1; ++y) {
    for (int x = 1; x < W - 1; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * W + x);
      const std::size_t w = static_cast<std::size_t>(W);
      const std::int32_t sum = g[i - w - 1] + g[i - w] + g[i - w + 1] + g[i - 1] + g[i + 1] + g[i + w - 1] +
                               g[i + w] + g[i + w + 1];
      // A quarter of the sum is twice the neighbours' mean; taking off the older height makes the
      // wave swing. A drop cell of 320 with still neighbours becomes -320, then -320 + 5 = -315
      // after damping. Only g and the cell itself are read, so the order of the cells does not
      // matter.
      const std::int32_t v = (sum >> 2) - f[i];
      f[i] = v - (v >> kDamping);
    }
  }
}

void CWaterWaveEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  if (!EffectPicturesMatch(source, destination)) return;
  if (ClampProgress(progress) == 0) {
    CopyImageData(*destination, *source);
    return;
  }
  m_sourceWidth = source->GetWidth();
  m_sourceHeight = source->GetHeight();
  const int W = destination->GetWidth();
  const int H = destination->GetHeight();
  if (!m_ready || W != m_width || H != m_height) {
    if (!Build(W, H)) return;
  }
  CPictureLocks locks(*source, *destination);
  if (!locks.Ok()) return;
  if (m_frameCount % kDropEvery == 0) Drop();
  ++m_frameCount;

  const PixelRows in = locks.Rows(0);
  const PixelRows out = locks.Rows(1);
  const int bytes = source->GetBytesPerPixel();
  const std::int64_t cells = static_cast<std::int64_t>(W) * H;
  auto sourcePixel = [&](std::int64_t index) {
    return in.Row(static_cast<int>(index / W)) + (index % W) * bytes;
  };
  // The frame count and the current field advance together, so drops fall on even frames, when A
  // is current, and show at once.
  const std::int32_t* a = m_heightA.data();
  for (int y = 0; y < H; ++y) {
    BYTE* d = out.Row(y);
    for (int x = 0; x < W; ++x, d += bytes) {
      const std::int64_t i = static_cast<std::int64_t>(y) * W + x;
      // The last row has no row below it for the a[i + W] read.
      if (y == H - 1) {
        const BYTE* s = sourcePixel(i);
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        continue;
      }
      const std::int32_t h = a[i];
      const std::int32_t dx = h - a[i + 1];
      const std::int32_t dy = h - a[i + W];
      // The slope both moves and shades the pixel: dx = 40 reads 5 pixels further right and
      // darkens by 40. The index is linear, so a shift past a row's end continues in the next row.
      const std::int64_t l = i + static_cast<std::int64_t>(W) * (dy >> 3) + (dx >> 3);
      if (l < 0 || l >= cells) {
        const BYTE* s = sourcePixel(i);
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        continue;
      }
      const BYTE* s = sourcePixel(l);
      for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(std::clamp<std::int32_t>(s[c] - dx, 0, 255));
    }
  }
  Propagate();
  m_current ^= 1;
}

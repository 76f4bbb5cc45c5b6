/*
 * Blends a drifting pattern of colour bands over a picture, one frame per Apply call. The pattern
 * is kept one frame ahead: Build fills the tables and has NextPattern compute the first index map,
 * then Apply draws the stored map and calls NextPattern for the frame after. The movement comes
 * from the base phases and not from the progress, which only decides between a plain copy at 0 and
 * a drawn frame.
 */
#include "playback/effects/image_effects/plasma_effect.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <new>

#include "imaging/model/image_copy.h"
#include "playback/effects/pixels/effect_pixels.h"

namespace {

constexpr int kPlasmaBlendWeight = 100;

using PlasmaColour = CPlasmaEffect::Colour;
constexpr PlasmaColour kBlack{0, 0, 0};
constexpr PlasmaColour kRed{255, 0, 0};
constexpr PlasmaColour kGreen{0, 255, 0};
constexpr PlasmaColour kYellow{255, 255, 0};

// Black, red, red, green, green, six times yellow, green, green, red, red,
// black.
constexpr PlasmaColour kPlasmaKeyColours[16] = {kBlack,  kRed,    kRed,    kGreen, kGreen, kYellow, kYellow, kYellow,
                                                kYellow, kYellow, kYellow, kGreen, kGreen, kRed,    kRed,    kBlack};

// The first and last key colour of each 32-entry palette segment; the fourth
// segment stays on key 6.
constexpr int kSegmentKeys[8][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 6}, {8, 9}, {10, 11}, {12, 13}, {14, 15}};

// number x numerator / denominator rounded half away from zero, for the
// non-negative values used here.
inline int MulDiv(int number, int numerator, int denominator) {
  return (number * numerator + denominator / 2) / denominator;
}

// Channel value k steps of 32 on the way from a to b. The sign is applied after rounding, so
// falling channels mirror rising ones: at k = 31, 0 to 255 gives 247 and 255 to 0 gives 8.
inline int Step(int a, int b, int k) {
  const int sign = b > a ? 1 : (b < a ? -1 : 0);
  return (a + sign * MulDiv(k, std::abs(b - a), 32)) & 0xFF;
}

}  // namespace

bool CPlasmaEffect::Begin() {
  if (m_ready) return true;
  if (m_sourceWidth <= 0 || m_sourceHeight <= 0) return false;
  return Build(m_sourceWidth, m_sourceHeight);
}

void CPlasmaEffect::End() {
  m_indexMap.clear();
  m_indexMap.shrink_to_fit();
  m_ready = false;
}

int CPlasmaEffect::IndexAt(int row, int column) const {
  if (!m_ready || row < 0 || row >= m_height || column < 0 || column >= m_width) return -1;
  return m_indexMap[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width) +
                    static_cast<std::size_t>(column)];
}

bool CPlasmaEffect::Build(int width, int height) {
  End();
  try {
    m_indexMap.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_width = width;
  m_height = height;
  std::fill(std::begin(m_basePhase), std::end(m_basePhase), std::uint8_t{0});
  // The factor times 256 is very nearly 4 pi, so the table holds two full waves and a byte phase
  // that wraps from 255 to 0 carries on without a jump.
  for (int i = 0; i < 256; ++i)
    m_cosTable[static_cast<std::size_t>(i)] = static_cast<int>(30.0 * std::cos(i * 0.04908734375));
  // A segment stops one step short of its end key, and the next one starts on that same colour:
  // entry 31 has red 247, entry 32 red 255. The ends meet too, with red 8 at entry 255 and black
  // at entry 0, so an index that wraps shows no edge.
  for (int segment = 0; segment < 8; ++segment) {
    const PlasmaColour& a = kPlasmaKeyColours[kSegmentKeys[segment][0]];
    const PlasmaColour& b = kPlasmaKeyColours[kSegmentKeys[segment][1]];
    for (int k = 0; k < 32; ++k)
      m_palette[static_cast<std::size_t>(segment * 32 + k)] =
          PlasmaColour{Step(a.red, b.red, k), Step(a.green, b.green, k), Step(a.blue, b.blue, k)};
  }
  m_ready = true;
  // Must come after the sizes, the zeroed phases and the cosine table are set, as it reads them
  // all; without it the first frame would draw the zero-filled map in plain black.
  NextPattern();
  return true;
}

void CPlasmaEffect::NextPattern() {
  std::uint8_t rowPhase0 = m_basePhase[0];
  std::uint8_t rowPhase1 = m_basePhase[1];
  std::uint8_t* index = m_indexMap.data();
  for (int i = 0; i < m_height; ++i) {
    std::uint8_t colPhase0 = m_basePhase[2];
    std::uint8_t colPhase1 = m_basePhase[3];
    // Four cosines add up to at most 120 either way, and the cast to a byte wraps negative sums to
    // the top of the palette: -10 becomes 246. With all phases at 0 the first index is 4 x 30 =
    // 120, a yellow.
    const int rowSum = m_cosTable[rowPhase0] + m_cosTable[rowPhase1];
    for (int j = 0; j < m_width; ++j) {
      *index++ = static_cast<std::uint8_t>(rowSum + m_cosTable[colPhase1] + m_cosTable[colPhase0]);
      colPhase0 = static_cast<std::uint8_t>(colPhase0 + 1);
      colPhase1 = static_cast<std::uint8_t>(colPhase1 + 2);
    }
    rowPhase0 = static_cast<std::uint8_t>(rowPhase0 + 1);
    rowPhase1 = static_cast<std::uint8_t>(rowPhase1 + 2);
  }
  // Unequal signs make the waves cross each other. Column phase 2 falls by 1 and shifts its wave
  // one pixel to the right per frame, while phase 3 gains 3 at 2 per pixel and shifts its wave 1.5
  // pixels to the left.
  m_basePhase[0] = static_cast<std::uint8_t>(m_basePhase[0] + 1);
  m_basePhase[2] = static_cast<std::uint8_t>(m_basePhase[2] - 1);
  m_basePhase[1] = static_cast<std::uint8_t>(m_basePhase[1] - 2);
  m_basePhase[3] = static_cast<std::uint8_t>(m_basePhase[3] + 3);
}

void CPlasmaEffect::Apply(CBaseImage* source, CBaseImage* destination, int progress) {
  if (!EffectPicturesMatch(source, destination)) return;
  if (ClampProgress(progress) == 0) {
    CopyImageData(*destination, *source);
    return;
  }
  m_sourceWidth = source->GetWidth();
  m_sourceHeight = source->GetHeight();
  m_sourceDepth = source->GetBitsPerPixel();
  const int width = destination->GetWidth();
  const int height = destination->GetHeight();
  if (!m_ready || width != m_width || height != m_height) {
    if (!Build(width, height)) return;
  }
  CPictureLocks locks(*source, *destination);
  if (!locks.Ok()) return;
  const PixelRows in = locks.Rows(0);
  const PixelRows out = locks.Rows(1);
  const int bytes = m_sourceDepth / 8;
  const std::uint8_t* index = m_indexMap.data();
  for (int i = 0; i < m_height; ++i) {
    const BYTE* s = in.Row(m_height - 1 - i);
    BYTE* d = out.Row(m_height - 1 - i);
    for (int j = 0; j < m_width; ++j, s += bytes, d += bytes) {
      const PlasmaColour& v = m_palette[*index++];
      d[0] = static_cast<BYTE>((kPlasmaBlendWeight * v.blue + (256 - kPlasmaBlendWeight) * s[0]) >> 8);
      d[1] = static_cast<BYTE>((kPlasmaBlendWeight * v.green + (256 - kPlasmaBlendWeight) * s[1]) >> 8);
      d[2] = static_cast<BYTE>((kPlasmaBlendWeight * v.red + (256 - kPlasmaBlendWeight) * s[2]) >> 8);
    }
  }
  // Reached only when a frame was drawn, so a failed lock leaves the stored pattern for the next
  // call.
  NextPattern();
}

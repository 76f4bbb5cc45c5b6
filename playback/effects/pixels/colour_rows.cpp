/*
 * Maps the colour bytes of a block of rows by one rule along one of two paths. FadeAsBlend turns a
 * fade short of full progress into a constant, a side and a weight for a routine from
 * kBlendConstantRowTable; everything else is looked up in a table that ColourRuleByte fills once
 * per call. The fades are thus written down twice, and both forms must give the same bytes.
 */
#include "playback/effects/pixels/colour_rows.h"

#include <algorithm>
#include <array>

#include "playback/effects/pixels/blend_rows.h"
#include "playback/effects/pixels/effect_pixels.h"

BYTE ColourRuleByte(ColourRule rule, int c, int progress) {
  const int p = ClampProgress(progress);
  switch (rule) {
    case ColourRule::kDarken:
      return static_cast<BYTE>(std::min(255, (c * 52428) >> 16));
    case ColourRule::kBrighten:
      // From c = 214 on the product reaches 256, which the byte cast would wrap to 0 without the
      // cap.
      return static_cast<BYTE>(std::min(255, (c * 78643) >> 16));
    case ColourRule::kThreshold:
      return c >= 128 ? 255 : 0;
    case ColourRule::kFadeInFromBlack:
      return static_cast<BYTE>((c * p) >> 16);
    case ColourRule::kFadeInFromWhite:
      // The product is zero or negative and rounds down: c = 100 at p = 0x8000 gives 255 - 78 =
      // 177.
      return static_cast<BYTE>(255 + (((c - 255) * p) >> 16));
    case ColourRule::kFadeOutToBlack:
      return static_cast<BYTE>((c * std::max(0, 0xFFFF - p)) >> 16);
    case ColourRule::kFadeOutToWhite:
      return static_cast<BYTE>(c + (((255 - c) * p) >> 16));
  }
  return static_cast<BYTE>(c);
}

namespace {

// The fade as a blend against black or white below the full progress:
// constant, which side it is on, and the weight.
struct FadeBlend {
  int constant;
  bool constantFirst;
  int weight;
};

bool FadeAsBlend(ColourRule rule, int p, FadeBlend* blend) {
  // A weight of 0x10000 does not fit the 16-bit weight lanes of the SSE2 routine and would act as
  // 0 there, so full progress takes the table.
  if (p >= kFullProgress) return false;
  switch (rule) {
    case ColourRule::kFadeInFromBlack:
      *blend = {0, true, p};
      return true;
    case ColourRule::kFadeInFromWhite:
      *blend = {255, true, p};
      return true;
    // No hold at 0 is needed here, as p is at most 0xFFFF by now.
    case ColourRule::kFadeOutToBlack:
      *blend = {0, true, 0xFFFF - p};
      return true;
    case ColourRule::kFadeOutToWhite:
      *blend = {255, false, p};
      return true;
    default:
      return false;
  }
}

}  // namespace

void ColourRows(ColourRule rule, int progress, BYTE* destination, std::int64_t destinationPitch, const BYTE* source,
                std::int64_t sourcePitch, int width, int height, int bitsPerPixel) {
  const int p = ClampProgress(progress);
  const int bytesPerPixel = bitsPerPixel / 8;
  FadeBlend blend{};
  if (FadeAsBlend(rule, p, &blend)) {
    const BlendConstantRowRoutine routine = SelectRoutine(kBlendConstantRowTable);
    for (int y = 0; y < height; ++y, destination += destinationPitch, source += sourcePitch)
      routine(destination, source, width, bytesPerPixel, blend.constant, blend.constantFirst, blend.weight);
    return;
  }
  std::array<BYTE, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = ColourRuleByte(rule, c, p);
  for (int y = 0; y < height; ++y, destination += destinationPitch, source += sourcePitch) {
    BYTE* d = destination;
    const BYTE* s = source;
    for (int x = 0; x < width; ++x, d += bytesPerPixel, s += bytesPerPixel) {
      d[0] = table[s[0]];
      d[1] = table[s[1]];
      d[2] = table[s[2]];
    }
  }
}

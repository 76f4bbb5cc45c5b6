#pragma once
// The colour rules of the image effects that map each colour byte c of the
// source on its own, with p the progress (0..0x10000):
//   darken             min(255, (c * 52428) >> 16)        (80 %)
//   brighten           min(255, (c * 78643) >> 16)        (120 %)
//   threshold          255 when c >= 128, else 0
//   fade in from black (c * p) >> 16
//   fade in from white 255 + (((c - 255) * p) >> 16)
//   fade out to black  (c * max(0, 0xFFFF - p)) >> 16
//   fade out to white  c + (((255 - c) * p) >> 16)
// The shifts are arithmetic. Fade out to black holds its factor at 0 so that
// the last frame (p = 0x10000) is black: the factor -1 would turn every byte
// but 0 into 255 there.
//
// The fades below 0x10000 are blends against black or white and run on the
// row blend routines (blend_rows.h), so every CPU level gives the same
// bytes; the other rules go through a 256-entry table. The fourth byte of a
// 32-bit destination pixel keeps what it held.

#include <cstdint>

#include "platform/win/types.h"

enum class ColourRule {
  kDarken,
  kBrighten,
  kThreshold,
  kFadeInFromBlack,
  kFadeInFromWhite,
  kFadeOutToBlack,
  kFadeOutToWhite,
};

// The rule for one byte; progress held to 0..0x10000.
BYTE ColourRuleByte(ColourRule rule, int c, int progress);

// Writes the rule of every colour byte of the source rows into the
// destination rows (each stepped by its own pitch; 24 or 32 bits a pixel).
void ColourRows(ColourRule rule, int progress, BYTE* destination, std::int64_t destinationPitch, const BYTE* source,
                std::int64_t sourcePitch, int width, int height, int bitsPerPixel);

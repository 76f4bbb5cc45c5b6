#pragma once
// CColorMatrix: a 4 x 4 colour matrix in the row-vector convention (a pixel
// (R, G, B, 1) times the matrix), with its copy in 16.16 fixed point, and
// the hue/saturation/brightness adjustment built on it.

#include <cstdint>

#include "imaging/model/base_image.h"

class CColorMatrix {
 public:
  // The identity.
  CColorMatrix();

  // M = M x n: the new step is applied after the matrix built so far.
  void Multiply(const double n[4][4]);
  // Diagonal (s, s, s).
  void Scale(double s);
  // Saturation with t = 1 + percent * 0.01 and the luminance weights
  // 0.3086, 0.6094, 0.082 (t = 0 makes grey, t = 1 changes nothing).
  void Saturate(double percent);
  // Hue rotation by `degrees` around the grey axis, with the luminance plane
  // sheared horizontal so that the rotation keeps luminance.
  void RotateHue(double degrees);

  // Fills the fixed-point copy: each element times 65,536, truncated toward
  // zero. Values within 1e-6 of a whole number are taken as that number, so
  // the rounding noise of the rotations (0.9999999999999999 for a 1) does
  // not cost a level; values are limited to +-2^40.
  void UpdateFixed();

  // R' = (F00 R + F10 G + F20 B) / 65,536, G' with column 1, B' with column
  // 2 (truncating toward zero, all from the unchanged R, G, B), clamped to
  // 0..255; written to pixel bytes 2, 1, 0.
  void ApplyFixed(std::uint8_t* pixel) const;

  double m[4][4];
  std::int64_t fixed[4][4];
  // Sectors of the colour space the matrix applies to: all six bits set,
  // every pixel is transformed.
  int sectorMask = 0x3F;
};

// Matrix M = identity, scale by 1 + brightness * 0.01, saturation, hue
// rotation by hue degrees; converted to fixed point and applied to every
// pixel of the source into the destination (24 or 32 bits, same size; the
// fourth byte of a 32-bit destination keeps what it held).
void AdjustHueSaturation(CBaseImage& destination, CBaseImage& source, int hue, int saturation,
                         int brightness);

#pragma once
// Rectangle arithmetic of album drawing. Rectangles and sizes read from a
// template file may hold any values, so sums and scaled coordinates are held
// to the 32-bit range rather than left to overflow.

#include <cmath>
#include <cstdint>

#include "platform/win/types.h"

// A sum or product held to the 32-bit range.
inline LONG Clamp32(std::int64_t value) {
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<LONG>(value);
}

// A value truncated toward zero and held to the 32-bit range.
inline LONG Trunc32(double value) {
  const double truncated = std::trunc(value);
  if (!(truncated > -2147483648.0)) return INT32_MIN;
  if (!(truncated < 2147483647.0)) return INT32_MAX;
  return static_cast<LONG>(truncated);
}

// A coordinate times the drawing's scale, truncated.
inline LONG Scale32(LONG value, double scale) { return Trunc32(value * scale); }

inline RECT ScaledRect(const RECT& r, double scale) {
  return RECT{Scale32(r.left, scale), Scale32(r.top, scale), Scale32(r.right, scale), Scale32(r.bottom, scale)};
}

inline RECT OffsetSaturated(const RECT& r, std::int64_t dx, std::int64_t dy) {
  return RECT{Clamp32(r.left + dx), Clamp32(r.top + dy), Clamp32(r.right + dx), Clamp32(r.bottom + dy)};
}

// The templates store colours as 0xRRGGBB; drawing takes 0x00BBGGRR.
inline COLORREF RgbToColorRef(DWORD rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

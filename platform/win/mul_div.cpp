/*
 * Scales an integer by a fraction.
 */
#include "platform/win/mul_div.h"

#include <cstdint>

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t divisor = c < 0 ? -static_cast<std::int64_t>(c) : c;
  const bool negative = (product < 0) != (c < 0);
  // Adding half the divisor to the magnitude rounds halves up: 5 x 1 / 2 is (5 + 1) / 2 = 3, and
  // -5 gives -3.
  const std::int64_t magnitude = ((product < 0 ? -product : product) + divisor / 2) / divisor;
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}

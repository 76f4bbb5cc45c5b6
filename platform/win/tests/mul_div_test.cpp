/*
 * Checks that MulDiv gives a * b / c rounded to the nearest integer.
 */
#include "platform/win/mul_div.h"

#include <gtest/gtest.h>

#include <climits>

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesWhatItCannotAnswer) {
  struct Case {
    // An expected -1 marks a refusal; no row here has -1 as its true quotient.
    int a, b, c, expected;
  } const cases[] = {
      {10, 3, 4, 8},           // 7.5 -> 8
      {-10, 3, 4, -8},         // -7.5 -> -8
      {10, -3, 4, -8},         //
      {10, 3, -4, -8},         //
      {7, 1, 3, 2},            // 2.33 -> 2
      {5, 1, 3, 2},            // 1.67 -> 2
      {INT_MAX, 2, 2, INT_MAX},  // the product needs 64 bits
      {INT_MAX, 4, 2, -1},     // the result does not fit
      {5, 5, 0, -1},           // zero divisor
      {0, 7, 3, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

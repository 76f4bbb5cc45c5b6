#pragma once
// a x b / c in 64-bit precision, rounded to nearest with halves away from
// zero; -1 for a zero divisor or a result outside 32 bits.

int MulDiv(int a, int b, int c);

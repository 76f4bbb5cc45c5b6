/*
 * Checks that the wide and narrow tick counts agree and never run backwards, and that Sleep does
 * not return early.
 */
#include "platform/win/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(WinTickCount, MonotonicAndTheLowBitsOfTheWideCount) {
  ULONGLONG previous = GetTickCount64();
  for (int i = 0; i < 50; ++i) {
    ULONGLONG before = GetTickCount64();
    DWORD narrow = GetTickCount();
    ULONGLONG after = GetTickCount64();
    ASSERT_GE(before, previous);
    ASSERT_GE(after, before);
    // The 32-bit count lies between the two wide readings, modulo 2^32.
    ASSERT_LE(static_cast<DWORD>(narrow - static_cast<DWORD>(before)), static_cast<DWORD>(after - before));
    previous = after;
    // Alternates between 0 and 1 ms, so the readings are not all taken in one quick burst.
    Sleep(i % 2);
  }
}

TEST(WinTickCount, SleepLastsAtLeastTheTimeAsked) {
  ULONGLONG start = GetTickCount64();
  Sleep(30);
  EXPECT_GE(GetTickCount64() - start, 30u);
}

}  // namespace

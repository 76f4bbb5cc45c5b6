#pragma once
// Millisecond clocks and sleeping. The tick counts run on the monotonic
// clock: they never go back when the wall clock is set. GetTickCount wraps
// to 0 after 2^32 ms (about 49.7 days), so differences between two counts
// are taken as DWORD subtraction.

#include "platform/win/types.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;

DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Suspends the calling thread for at least `ms` milliseconds; 0 gives up the
// rest of the time slice; INFINITE never returns.
void Sleep(DWORD ms);

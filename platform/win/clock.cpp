/*
 * Derives both tick counts from the steady clock and maps sleeping onto the standard thread
 * functions.
 */
#include "platform/win/clock.h"

#include <chrono>
#include <thread>

ULONGLONG GetTickCount64() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Keeps the low 32 bits: a count of 4294967301 becomes 5.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  if (ms == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

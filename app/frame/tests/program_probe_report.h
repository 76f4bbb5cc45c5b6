// What every probe of the program driver prints when a step fails: one
// "failed: <what>" line, which the test reading the driver's output names.
#pragma once

#include <cstdio>

// Prints the failed step and answers false, so a probe can end with
// `return Failed("…")`.
inline bool Failed(const char* what) {
  std::printf("failed: %s\n", what);
  return false;
}

#pragma once
// Durations in milliseconds as clock texts. Whole seconds are rounded up
// (1 ms shows as one second).

#include <cstdint>
#include <string>

// Short form "mm:ss" (the hours are not shown: one hour reads "00:00");
// long form "hh:mm:ss" (more than 99 hours take more digits). Computed in
// 64 bits, so durations near 2^32 ms do not wrap.
std::string FormatDurationMs(std::uint64_t milliseconds, bool shortForm);

// The three numbers of the long form.
void SplitDurationMs(std::uint64_t milliseconds, std::uint64_t* hours, std::uint32_t* minutes,
                     std::uint32_t* seconds);

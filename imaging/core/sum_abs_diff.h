#pragma once
// Sums of absolute differences of unsigned 16-bit values and of bytes, the
// kernels with which colour count tables and frames are compared, and the
// sum of signed 16-bit values.
//
// The routine table is indexed by the CPU level (cpu_info.h): [0] plain
// C++, which defines the result; [1] SSE2; [2] the plain routine. The SSE2
// routine takes any count and any alignment and gives exactly the plain
// result: every difference counts as the positive value it is (up to
// 65,535), and the sum is kept in 64 bits. The byte table has the same
// shape and guarantees.

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/core/cpu_info.h"

using SumAbsDiffWordsRoutine = std::uint64_t (*)(const std::uint16_t* a, const std::uint16_t* b,
                                                 std::size_t count);

// Sum of |a[i] - b[i]| over count values.
std::uint64_t SumAbsDiffWords(const std::uint16_t* a, const std::uint16_t* b, std::size_t count);
// The same, eight values at a time.
std::uint64_t SumAbsDiffWordsSse2(const std::uint16_t* a, const std::uint16_t* b,
                                  std::size_t count);

extern const std::array<SumAbsDiffWordsRoutine, kCpuLevelCount> SumAbsDiffWordsTable;

using SumAbsDiffBytesRoutine = std::uint64_t (*)(const std::uint8_t* a, const std::uint8_t* b,
                                                 std::size_t count);

// Sum of |a[i] - b[i]| over count bytes.
std::uint64_t SumAbsDiffBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);
// The same, sixteen bytes at a time with the packed sum-of-differences
// instruction.
std::uint64_t SumAbsDiffBytesSse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);

extern const std::array<SumAbsDiffBytesRoutine, kCpuLevelCount> SumAbsDiffBytesTable;

// Sum of count signed 16-bit values.
std::int64_t SumShorts(const std::int16_t* values, std::size_t count);

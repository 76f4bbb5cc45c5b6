/*
 * Adds up absolute differences between two arrays of bytes or of 16-bit values, and sums signed
 * 16-bit values. The scalar loops define the results; the SSE2 routines work through whole 16-byte
 * blocks and hand the leftover elements to those loops, so short and zero counts need no special
 * case. Two tables offer the routines by CPU level, and a build without SSE2 fills them with the
 * scalar loops.
 */
#include "imaging/core/sum_abs_diff.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::uint64_t SumAbsDiffWords(const std::uint16_t* a, const std::uint16_t* b, std::size_t count) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The larger value comes first, so the difference is not negative before the cast: 3 and 10
    // give 10 - 3 = 7, not a wrapped value near 2^32.
    sum += a[i] > b[i] ? static_cast<std::uint32_t>(a[i] - b[i])
                       : static_cast<std::uint32_t>(b[i] - a[i]);
  }
  return sum;
}

std::uint64_t SumAbsDiffBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    sum += a[i] > b[i] ? static_cast<std::uint32_t>(a[i] - b[i])
                       : static_cast<std::uint32_t>(b[i] - a[i]);
  }
  return sum;
}

std::int64_t SumShorts(const std::int16_t* values, std::size_t count) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += values[i];
  return sum;
}

#if defined(__SSE2__)

std::uint64_t SumAbsDiffBytesSse2(const std::uint8_t* a, const std::uint8_t* b,
                                  std::size_t count) {
  // Blocks of sixteen bytes; the instruction leaves two 64-bit partial sums.
  __m128i lanes = _mm_setzero_si128();
  const std::size_t blocks = count / 16;
  for (std::size_t block = 0; block < blocks; ++block) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + block * 16));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + block * 16));
    // Each 64-bit lane gains eight byte differences, at most 8 x 255 = 2,040 a block, so this loop
    // needs no periodic flush.
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(va, vb));
  }
  alignas(16) std::uint64_t parts[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
  const std::size_t done = blocks * 16;
  // The scalar loop takes the last 0 to 15 bytes: for count 35, two blocks cover 32 and three
  // remain.
  return parts[0] + parts[1] + SumAbsDiffBytes(a + done, b + done, count - done);
}

const std::array<SumAbsDiffBytesRoutine, kCpuLevelCount> SumAbsDiffBytesTable = {
    SumAbsDiffBytes, SumAbsDiffBytesSse2, SumAbsDiffBytes};

std::uint64_t SumAbsDiffWordsSse2(const std::uint16_t* a, const std::uint16_t* b,
                                  std::size_t count) {
  // Blocks of eight values: |a - b| from two saturating subtractions, widened
  // to 32-bit lanes and added. A 32-bit lane takes at most 2 x 65,535 a
  // block, so the lanes are flushed into the 64-bit sum every 16,384 blocks.
  constexpr std::size_t kFlushBlocks = 16384;
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t sum = 0;
  const std::size_t blocks = count / 8;
  std::size_t block = 0;
  while (block < blocks) {
    // With 20,000 blocks the passes are 0 to 16,384 and 16,384 to 20,000.
    const std::size_t end = blocks - block < kFlushBlocks ? blocks : block + kFlushBlocks;
    __m128i lanes = zero;
    for (; block < end; ++block) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + block * 8));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + block * 8));
      // The subtraction that would go below zero saturates to 0, so the OR keeps the other one: 5
      // and 9 give 0 | 4 = 4.
      const __m128i diff = _mm_or_si128(_mm_subs_epu16(va, vb), _mm_subs_epu16(vb, va));
      lanes = _mm_add_epi32(lanes, _mm_unpacklo_epi16(diff, zero));
      lanes = _mm_add_epi32(lanes, _mm_unpackhi_epi16(diff, zero));
    }
    alignas(16) std::uint32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
    // The cast makes the additions 64-bit: one lane may reach 16,384 x 131,070 = 2,147,450,880,
    // and four of those exceed 32 bits.
    sum += static_cast<std::uint64_t>(parts[0]) + parts[1] + parts[2] + parts[3];
  }
  const std::size_t done = blocks * 8;
  return sum + SumAbsDiffWords(a + done, b + done, count - done);
}

const std::array<SumAbsDiffWordsRoutine, kCpuLevelCount> SumAbsDiffWordsTable = {
    SumAbsDiffWords, SumAbsDiffWordsSse2, SumAbsDiffWords};

#else

// Keeps the name defined in builds without SSE2, so direct callers still link.
std::uint64_t SumAbsDiffBytesSse2(const std::uint8_t* a, const std::uint8_t* b,
                                  std::size_t count) {
  return SumAbsDiffBytes(a, b, count);
}

const std::array<SumAbsDiffBytesRoutine, kCpuLevelCount> SumAbsDiffBytesTable = {
    SumAbsDiffBytes, SumAbsDiffBytes, SumAbsDiffBytes};

std::uint64_t SumAbsDiffWordsSse2(const std::uint16_t* a, const std::uint16_t* b,
                                  std::size_t count) {
  return SumAbsDiffWords(a, b, count);
}

const std::array<SumAbsDiffWordsRoutine, kCpuLevelCount> SumAbsDiffWordsTable = {
    SumAbsDiffWords, SumAbsDiffWords, SumAbsDiffWords};

#endif

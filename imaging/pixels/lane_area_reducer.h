#pragma once
// CLaneAreaReducer: the vertical half of the 16.16 area reduction. Source
// rows, already resampled horizontally into 16-bit working lanes, are pushed
// in order; each destination row is written as bytes when its last source
// row has arrived.
//
// With step = floor(source rows * 65536 / destination rows), destination row
// r covers the source interval [r * step, (r + 1) * step) in 16.16 fixed
// point: the part of the row at the lower boundary carried over from the
// previous destination row, the rows inside whole, and the split part of
// the row at the upper boundary; the sum is scaled by `scale` (the high 16
// bits of sum * scale are kept) and limited to 0..255.
//
// The sums stay in 16-bit lanes (the row kernels of pixel_kernels.h) while a
// destination row covers at most 256 source rows, which keeps every sum of
// byte values below 65536; taller reductions sum in 32-bit lanes, with the
// same results wherever the 16-bit sums would not have wrapped.

#include <cstdint>
#include <vector>

#include "platform/win/types.h"

class CLaneAreaReducer {
 public:
  // lanes: a multiple of 4. sourceRows > destinationRows > 0, or equal rows
  // with a scale given by the caller.
  CLaneAreaReducer(int lanes, int sourceRows, int destinationRows, std::uint32_t scale);

  // floor(destination rows * 65536 / source rows), the usual scale.
  static std::uint32_t ScaleFor(int sourceRows, int destinationRows);

  // The last source row whose data a destination row needs (rows past it
  // contribute nothing): min((destination rows * step) >> 16, source rows - 1).
  int LastSourceRowNeeded() const;

  // Pushes the next source row's lanes. When it completes a destination row,
  // writes its `lanes` bytes to `out` and returns true.
  bool Push(const std::uint16_t* row, BYTE* out);

  // When one destination row is still open after the last row needed (its
  // upper boundary lies exactly at the end of the source), writes it to
  // `out` and returns true.
  bool Finish(BYTE* out);

  int NextDestinationRow() const { return m_nextDestinationRow; }

 private:
  void Add(const std::uint16_t* row);
  void TrailBlend(BYTE* out, std::uint32_t split, const std::uint16_t* row);

  int m_lanes;
  int m_sourceRows;
  int m_destinationRows;
  std::uint64_t m_step;
  std::uint32_t m_scale;
  bool m_wide;
  int m_nextSourceRow = 0;
  int m_nextDestinationRow = 0;
  std::vector<std::uint16_t> m_sum16;
  std::vector<std::uint32_t> m_sum32;
  std::vector<std::uint16_t> m_zero;
};

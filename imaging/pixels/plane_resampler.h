#pragma once
// Resampling of 8-bit planes (masks, grey pictures and the planes of YUV
// frames): the double-precision area average and linear interpolation, and
// the corner-aligned bilinear scaler of 8-bit images.
//
// nearest() below is the nearest integer with ties to even.

#include <cstdint>
#include <vector>

#include "platform/win/types.h"

// m samples (bytes) to n <= m outputs, double precision: a = m / n; the
// carried value starts as the first sample and reading continues at the
// second; for each output e = b + a (b starting at -1), the next
// nearest(e) - nearest(b) - 1 samples are added whole, the sample after them
// (the boundary sample f) adds g = f * (e - nearest(e)), the output is
// (sum + carried + g) / a and f - g is carried on. The weights of every
// output add up to a. Samples past the end of the row read as the last one.
void AreaAverageRowF(double* out, const BYTE* in, int m, int n);

// k interleaved channels, m pixels to n outputs: output i sits at
// x = m / n * i; b = nearest(x + 1.5) - 2, t = x - 0.5 - b (between -0.5 and
// 0.5), and each channel is in[b] + t * (in[b + 1] - in[b]), the two pixels
// taken inside the row (an index past either end reads the end pixel).
void LinearRowF(double* out, const BYTE* in, int channels, int m, int n);

// The byte of a resampled value: 0 below 0, 255 above 254.5, otherwise the
// value rounded to the nearest integer (halves up).
BYTE PlaneValueToByte(double value);

// Vertical area average of rows pushed one at a time, in double precision,
// into the rows of a destination plane (rows packed `destinationPitch`
// apart). Each source row is first reduced horizontally (AreaAverageRowF,
// or LinearRowF when the destination is wider). With c = source rows /
// destination rows, destination row i takes source row nearest(i c)
// weighted 1 - (i c - nearest(i c)), the rows after it up to
// nearest((i + 1) c) - 1 whole, and row nearest((i + 1) c) (the last row
// when that lies past the end) weighted (i + 1) c - nearest((i + 1) c); the
// sum times 1 / c is written. Destination rows must be no more than source
// rows.
class CAreaPlaneReducer {
 public:
  CAreaPlaneReducer(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight,
                    BYTE* destination, std::int64_t destinationPitch);

  // The next source row (sourceWidth bytes).
  void PushRow(const BYTE* row);
  // Writes the rows that wait for rows past the end of the source.
  void Finish();

 private:
  void AddRow(const std::vector<double>& row, std::int64_t index);

  int m_sourceWidth, m_sourceHeight, m_destinationWidth, m_destinationHeight;
  BYTE* m_destination;
  std::int64_t m_destinationPitch;
  double m_c;
  std::int64_t m_nextSourceRow = 0;
  int m_nextDestinationRow = 0;
  std::vector<double> m_row;
  std::vector<double> m_sum;
};

// Resamples an 8-bit plane (rows packed: pitch = width on both sides) in
// double precision: a shorter destination through CAreaPlaneReducer; a
// taller one by linear interpolation between rows (row y = i c, e =
// nearest(y), t = y - e: (1 - t) times the row before row e plus t times row
// e, rows clamped to the plane); the same height row by row. Horizontally
// every row is area-averaged when the width shrinks or stays and linearly
// interpolated when it grows. Sizes below 1 do nothing.
void ResamplePlane8(BYTE* destination, const BYTE* source, int destinationWidth,
                    int destinationHeight, int sourceWidth, int sourceHeight);

// Corner-aligned bilinear scaling of an 8-bit plane: destination column x
// samples source position x (w - 1) / (W - 1) (rows likewise), stepped in a
// whole part and a 14-bit fraction; each output byte blends the 2 x 2
// neighbours: top = (s00 (16384 - fx) + s10 fx + 8192) >> 14, bottom
// likewise, then (top (16384 - fy) + bottom fy + 8192) >> 14. The neighbour
// past the last column or row is the last one. A destination side of 1
// samples the first source column or row.
void ScalePlane8Bilinear(BYTE* destination, int destinationWidth, int destinationHeight,
                         const BYTE* source, int sourceWidth, int sourceHeight,
                         std::int64_t destinationPitch, std::int64_t sourcePitch);

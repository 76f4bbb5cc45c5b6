/*
 * Resamples 8-bit planes by two separate routes. ResamplePlane8 works in doubles: each source row
 * is resized horizontally first, then rows are combined vertically, through CAreaPlaneReducer when
 * the height shrinks or by blending two neighbouring rows when it grows, and values become bytes
 * only at the very end. ScalePlane8Bilinear works in integers from index and fraction tables built
 * once per axis.
 */
#include "imaging/pixels/plane_resampler.h"

#include <algorithm>
#include <cmath>

namespace {

using I64 = std::int64_t;

// Nearest integer, ties to even (the default rounding mode).
I64 Nearest(double x) { return static_cast<I64>(std::nearbyint(x)); }

// Reduces (or, when the row grows, interpolates) one row of bytes.
void ResampleRowF(double* out, const BYTE* in, int m, int n) {
  // Equal widths take the area path, which then reproduces the bytes: with a = 1 every boundary
  // weight is 0 and each output is just the carried sample.
  if (n <= m) {
    AreaAverageRowF(out, in, m, n);
  } else {
    LinearRowF(out, in, 1, m, n);
  }
}

struct BilinearAxis {
  std::vector<int> index;     // first of the two neighbours
  std::vector<int> fraction;  // weight of the second, of 16384
};

// Splits (in - 1) / (out - 1) into whole steps and a 14-bit fraction. The fraction step is below
// 16384, so one carry per output is enough. Truncation can leave the end slightly short: 3 samples
// to 4 outputs step by 10922, giving 0, 0 + 10922, 1 + 5460 and 1 + 16382 (of 16384) rather than
// 2. A side of 1 leaves both steps at 0.
BilinearAxis BuildBilinearAxis(int out, int in) {
  BilinearAxis axis;
  axis.index.resize(static_cast<std::size_t>(out));
  axis.fraction.resize(static_cast<std::size_t>(out));
  I64 whole = 0, step = 0;
  if (out > 1 && in > 1) {
    whole = (in - 1) / (out - 1);
    step = ((static_cast<I64>((in - 1) % (out - 1)) * 65536) / (out - 1)) >> 2;
  }
  I64 position = 0, fraction = 0;
  for (int x = 0; x < out; ++x) {
    axis.index[static_cast<std::size_t>(x)] = static_cast<int>(std::min<I64>(position, in - 1));
    axis.fraction[static_cast<std::size_t>(x)] = static_cast<int>(fraction);
    position += whole;
    fraction += step;
    if (16384 - fraction <= 0) {
      ++position;
      fraction -= 16384;
    }
  }
  return axis;
}

}  // namespace

void AreaAverageRowF(double* out, const BYTE* in, int m, int n) {
  if (m < 1 || n < 1) return;
  const double a = static_cast<double>(m) / n;
  // The clamp is needed even for valid sizes: reading starts at index 1 and takes m samples in
  // all, so the last boundary sample has index m.
  auto sample = [&](I64 i) { return static_cast<double>(in[std::min<I64>(i, m - 1)]); };
  double b = -1.0;
  double carried = sample(0);
  I64 read = 1;
  for (int i = 0; i < n; ++i) {
    const double e = b + a;
    const I64 whole = Nearest(e) - Nearest(b) - 1;
    double sum = 0.0;
    for (I64 k = 0; k < whole; ++k) sum += sample(read++);
    const double f = sample(read++);
    // The weight lies between -0.5 and 0.5 because e is rounded to the nearest sample. For 5
    // samples to 2, e is 1.5 and rounds to 2: the first output is (s0 + s1 + s2 - 0.5 s3) / 2.5,
    // and 1.5 s3 is carried on. Negative weights can push a result outside 0..255, which
    // PlaneValueToByte later limits.
    const double g = f * (e - static_cast<double>(Nearest(e)));
    out[i] = (sum + carried + g) / a;
    carried = f - g;
    b = e;
  }
}

void LinearRowF(double* out, const BYTE* in, int channels, int m, int n) {
  if (m < 1 || n < 1 || channels < 1) return;
  const double step = static_cast<double>(m) / n;
  for (int i = 0; i < n; ++i) {
    const double x = step * i;
    // Two samples 100 and 200 to four outputs: x = 0 gives b = 0 and t = -0.5, so 50; x = 0.5
    // gives 100, x = 1 gives 150, and x = 1.5 gives b = 1, where both neighbours are the last
    // sample, so 200.
    const I64 b = Nearest(x + 1.5) - 2;
    const double t = x - 0.5 - static_cast<double>(b);
    const I64 left = std::clamp<I64>(b, 0, m - 1);
    const I64 right = std::clamp<I64>(b + 1, 0, m - 1);
    for (int k = 0; k < channels; ++k) {
      const double s0 = in[left * channels + k];
      const double s1 = in[right * channels + k];
      out[static_cast<I64>(i) * channels + k] = s0 + t * (s1 - s0);
    }
  }
}

BYTE PlaneValueToByte(double value) {
  if (value < 0.0) return 0;
  if (value > 254.5) return 255;
  return static_cast<BYTE>(std::floor(value + 0.5));
}

// ---- CAreaPlaneReducer ----------------------------------------------------------

CAreaPlaneReducer::CAreaPlaneReducer(int sourceWidth, int sourceHeight, int destinationWidth,
                                     int destinationHeight, BYTE* destination,
                                     std::int64_t destinationPitch)
    : m_sourceWidth(sourceWidth),
      m_sourceHeight(sourceHeight),
      m_destinationWidth(destinationWidth),
      m_destinationHeight(destinationHeight),
      m_destination(destination),
      m_destinationPitch(destinationPitch),
      m_c(destinationHeight > 0 ? static_cast<double>(sourceHeight) / destinationHeight : 1.0),
      m_row(static_cast<std::size_t>(std::max(destinationWidth, 0))),
      m_sum(static_cast<std::size_t>(std::max(destinationWidth, 0)), 0.0) {}

void CAreaPlaneReducer::PushRow(const BYTE* row) {
  if (m_destinationWidth < 1 || m_nextDestinationRow >= m_destinationHeight) {
    ++m_nextSourceRow;
    return;
  }
  ResampleRowF(m_row.data(), row, m_sourceWidth, m_destinationWidth);
  AddRow(m_row, m_nextSourceRow++);
}

// Needed after every complete run: the last destination row ends at boundary sourceHeight, an
// index that no pushed row has, so it stays open until this call supplies that row.
void CAreaPlaneReducer::Finish() {
  if (m_destinationWidth < 1 || m_nextSourceRow == 0) return;
  // Rows past the end read as the last row (whose reduction m_row still
  // holds); at most the last destination row waits for one.
  for (I64 k = m_nextSourceRow; m_nextDestinationRow < m_destinationHeight && k <= m_sourceHeight + 1; ++k) {
    AddRow(m_row, k);
  }
}

// Rows must arrive with k rising by one from 0. With c = 2.5, row 2 closes destination row 0 at
// weight 0.5 (nearest(2.5) is 2), then the loop runs again and the same row opens destination row
// 1 with the other 0.5; rows 3 and 4 bring that sum to 2.5 as well.
void CAreaPlaneReducer::AddRow(const std::vector<double>& row, std::int64_t k) {
  const double scale = 1.0 / m_c;
  while (m_nextDestinationRow < m_destinationHeight) {
    const int i = m_nextDestinationRow;
    const I64 j = Nearest(i * m_c);
    const I64 n = Nearest((i + 1) * m_c);
    double weight = 0.0;
    if (k == j) weight += 1.0 - (i * m_c - static_cast<double>(j));
    if (k > j && k < n) weight += 1.0;
    if (k == n) weight += (i + 1) * m_c - static_cast<double>(n);
    if (weight != 0.0) {
      for (std::size_t x = 0; x < m_sum.size(); ++x) m_sum[x] += weight * row[x];
    }
    // The open destination row still needs later source rows, so its sum is kept for the next
    // call.
    if (k < n) return;
    BYTE* out = m_destination + static_cast<I64>(i) * m_destinationPitch;
    for (std::size_t x = 0; x < m_sum.size(); ++x) {
      out[x] = PlaneValueToByte(m_sum[x] * scale);
      m_sum[x] = 0.0;
    }
    ++m_nextDestinationRow;
    // The boundary row also starts the next destination row.
  }
}

// ---- whole planes ---------------------------------------------------------------

void ResamplePlane8(BYTE* destination, const BYTE* source, int destinationWidth,
                    int destinationHeight, int sourceWidth, int sourceHeight) {
  const int dw = destinationWidth, dh = destinationHeight, sw = sourceWidth, sh = sourceHeight;
  if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return;
  if (dh < sh) {
    CAreaPlaneReducer reducer(sw, sh, dw, dh, destination, dw);
    for (int r = 0; r < sh; ++r) reducer.PushRow(source + static_cast<I64>(r) * sw);
    reducer.Finish();
    return;
  }
  std::vector<double> previous(static_cast<std::size_t>(dw)), current(previous.size());
  if (dh == sh) {
    for (int r = 0; r < sh; ++r) {
      ResampleRowF(current.data(), source + static_cast<I64>(r) * sw, sw, dw);
      BYTE* out = destination + static_cast<I64>(r) * dw;
      for (int x = 0; x < dw; ++x) out[x] = PlaneValueToByte(current[static_cast<std::size_t>(x)]);
    }
    return;
  }
  // Taller: rows read in increasing order from index -1, clamped to the plane.
  const double c = static_cast<double>(sh) / dh;
  // Starting at -2 makes the first pass read rows -1 and 0, both clamped to row 0, so both buffers
  // are filled before the first blend.
  I64 lastRead = -2;
  for (int i = 0; i < dh; ++i) {
    const double y = i * c;
    const I64 e = Nearest(y);
    // Advancing one row at a time keeps "previous" at the row just before e. For 2 rows to 4, e is
    // 0, 0, 1, 2 and the outputs are row 0 three times, then row 1.
    while (lastRead < e) {
      ++lastRead;
      std::swap(previous, current);
      const I64 row = std::clamp<I64>(lastRead, 0, sh - 1);
      ResampleRowF(current.data(), source + row * sw, sw, dw);
    }
    const double t = y - static_cast<double>(e);
    BYTE* out = destination + static_cast<I64>(i) * dw;
    for (int x = 0; x < dw; ++x) {
      const auto k = static_cast<std::size_t>(x);
      out[x] = PlaneValueToByte((1.0 - t) * previous[k] + t * current[k]);
    }
  }
}

void ScalePlane8Bilinear(BYTE* destination, int destinationWidth, int destinationHeight,
                         const BYTE* source, int sourceWidth, int sourceHeight,
                         std::int64_t destinationPitch, std::int64_t sourcePitch) {
  if (destinationWidth < 1 || destinationHeight < 1 || sourceWidth < 1 || sourceHeight < 1) return;
  const BilinearAxis columns = BuildBilinearAxis(destinationWidth, sourceWidth);
  const BilinearAxis rows = BuildBilinearAxis(destinationHeight, sourceHeight);
  for (int y = 0; y < destinationHeight; ++y) {
    const int iy = rows.index[static_cast<std::size_t>(y)];
    const int fy = rows.fraction[static_cast<std::size_t>(y)];
    const BYTE* top = source + iy * sourcePitch;
    const BYTE* bottom = source + std::min(iy + 1, sourceHeight - 1) * sourcePitch;
    BYTE* out = destination + y * destinationPitch;
    for (int x = 0; x < destinationWidth; ++x) {
      const int ix = columns.index[static_cast<std::size_t>(x)];
      const int ix1 = std::min(ix + 1, sourceWidth - 1);
      const int fx = columns.fraction[static_cast<std::size_t>(x)];
      // The two weights add up to 16384, so the rounded result cannot exceed 255 and needs no
      // limit; the products stay near 4.2 million, well inside an int.
      const int t = (top[ix] * (16384 - fx) + top[ix1] * fx + 8192) >> 14;
      const int b = (bottom[ix] * (16384 - fx) + bottom[ix1] * fx + 8192) >> 14;
      out[x] = static_cast<BYTE>((t * (16384 - fy) + b * fy + 8192) >> 14);
    }
  }
}

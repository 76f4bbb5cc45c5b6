/*
 * Averages a picture vertically as its rows stream in: a running sum per lane is turned into bytes
 * whenever a destination row's upper boundary is reached. Push decides whether a source row lies
 * wholly inside the open destination row or is split with the next one; Add takes the first case,
 * TrailBlend the second. Rows must come in order from row 0, and Finish goes last, for a boundary
 * that no pushed row reaches.
 */
#include "imaging/pixels/lane_area_reducer.h"

#include <algorithm>

#include "imaging/core/pixel_kernels.h"

// Only the low 16 bits of the scale are kept, so ScaleFor's result for equal row counts, 65536,
// would become 0; that case needs another scale.
CLaneAreaReducer::CLaneAreaReducer(int lanes, int sourceRows, int destinationRows,
                                   std::uint32_t scale)
    : m_lanes(std::max(lanes, 0)),
      m_sourceRows(sourceRows),
      m_destinationRows(destinationRows),
      m_step(destinationRows > 0 ? (static_cast<std::uint64_t>(std::max(sourceRows, 0)) << 16) /
                                       static_cast<std::uint64_t>(destinationRows)
                                 : 0),
      m_scale(scale & 0xFFFF),
      // Each destination row sums at most (step >> 16) + 2 partial or whole
      // rows of values up to 255.
      m_wide((m_step >> 16) > 255),
      m_zero(static_cast<std::size_t>(m_lanes), 0) {
  if (m_wide) {
    m_sum32.assign(static_cast<std::size_t>(m_lanes), 0);
  } else {
    m_sum16.assign(static_cast<std::size_t>(m_lanes), 0);
  }
}

std::uint32_t CLaneAreaReducer::ScaleFor(int sourceRows, int destinationRows) {
  if (sourceRows <= 0) return 0;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(std::max(destinationRows, 0)) << 16) /
                                    static_cast<std::uint64_t>(sourceRows));
}

int CLaneAreaReducer::LastSourceRowNeeded() const {
  const std::uint64_t last = (static_cast<std::uint64_t>(m_destinationRows) * m_step) >> 16;
  return static_cast<int>(std::min<std::uint64_t>(last, static_cast<std::uint64_t>(m_sourceRows - 1)));
}

void CLaneAreaReducer::Add(const std::uint16_t* row) {
  if (m_wide) {
    for (std::size_t t = 0; t < m_sum32.size(); ++t) m_sum32[t] += row[t];
  } else {
    AccumulateRowMmx(m_sum16.data(), row, m_lanes / 4);
  }
}

void CLaneAreaReducer::TrailBlend(BYTE* out, std::uint32_t split, const std::uint16_t* row) {
  if (!m_wide) {
    TrailBlendRowMmx(out, m_lanes / 4, split, m_scale, m_sum16.data(), row);
    return;
  }
  // The truncated share goes to the closing row and exactly the rest is carried, so the split
  // loses nothing: 201 at a split of 0x8000 gives 100 now and 101 to the next sum.
  const std::uint64_t a = split & 0xFFFF;
  for (std::size_t t = 0; t < m_sum32.size(); ++t) {
    const std::uint32_t part = static_cast<std::uint32_t>((row[t] * a) >> 16);
    const std::uint64_t value = ((static_cast<std::uint64_t>(m_sum32[t]) + part) * m_scale) >> 16;
    out[t] = static_cast<BYTE>(std::min<std::uint64_t>(value, 255));
    m_sum32[t] = row[t] - part;
  }
}

bool CLaneAreaReducer::Push(const std::uint16_t* row, BYTE* out) {
  if (m_nextDestinationRow >= m_destinationRows) return false;
  const int k = m_nextSourceRow++;
  if (k == 0) {
    // The first row starts the first destination row whole.
    if (m_wide) {
      std::fill(m_sum32.begin(), m_sum32.end(), 0u);
    } else {
      std::fill(m_sum16.begin(), m_sum16.end(), std::uint16_t{0});
    }
    Add(row);
    return false;
  }
  // Five rows to two: the step is 163840 (2.5 rows), so rows 0 and 1 are added, row 2 closes the
  // first output at split 32768, and rows 3 and 4 wait for Finish, the second boundary being 5.
  const std::uint64_t upper = static_cast<std::uint64_t>(m_nextDestinationRow + 1) * m_step;
  if (static_cast<std::uint64_t>(k) < (upper >> 16)) {
    Add(row);
    return false;
  }
  TrailBlend(out, static_cast<std::uint32_t>(upper & 0xFFFF), row);
  ++m_nextDestinationRow;
  return true;
}

bool CLaneAreaReducer::Finish(BYTE* out) {
  if (m_nextSourceRow == 0 || m_nextDestinationRow >= m_destinationRows) return false;
  // The boundary falls exactly at the end of the source: its split is 0, so
  // the row it would split contributes nothing.
  const std::uint64_t upper = static_cast<std::uint64_t>(m_nextDestinationRow + 1) * m_step;
  TrailBlend(out, static_cast<std::uint32_t>(upper & 0xFFFF), m_zero.data());
  ++m_nextDestinationRow;
  return true;
}

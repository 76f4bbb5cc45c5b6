#pragma once
// Row loops of the filters: a filter's rows are independent, so they are
// split across threads (imaging/core/parallel_rows.h) once a picture is
// large enough to repay starting them.

#include <algorithm>
#include <cstdint>

#include "imaging/core/parallel_rows.h"
#include "imaging/filters/filter_lock.h"

// Pixels one thread should have at least before a loop is split: a
// millisecond or more of work, so that starting a thread (which takes much
// longer on a busy machine) stays a small part of it. A display-sized
// picture is filtered on the calling thread alone.
inline constexpr int kFilterPixelsPerThread = 1 << 20;

// The least number of rows of `width` pixels worth one thread.
inline int FilterRowsPerThread(int width) { return std::max(1, kFilterPixelsPerThread / std::max(1, width)); }

// Whether the pair filters one image in place (its rows then depend on rows
// already written, so a filter that reads neighbouring rows keeps one
// thread and the order of rows).
inline bool FiltersInPlace(const CFilterLock& pair) {
  return static_cast<const void*>(pair.SourceRow(0)) == static_cast<const void*>(pair.DestinationRow(0));
}

// Runs rows(firstRow, endRow) over the pair's rows, split across threads
// unless `ordered` asks for one thread.
template <class RowsFunction>
void ForEachRowBand(const CFilterLock& pair, bool ordered, RowsFunction rows) {
  if (ordered) {
    rows(0, pair.height);
    return;
  }
  ParallelRows(pair.height, FilterRowsPerThread(pair.width), [&rows](int first, int end) { rows(first, end); });
}

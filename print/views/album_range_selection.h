#pragma once
// The frames a Shift+click selects on an album page: from the anchor frame
// to the clicked one, in reading order. The two are ordered into a start S
// and an end E by their centres, and share a row when the later one's
// centre lies within the earlier one's height. Then every frame whose
// centre lies between the two, row by row, is in the range:
// - one row: between the centres across and inside the rows' band down;
// - several rows: right of S's centre on S's row, every row between them,
//   left of E's centre on E's row.
// Centres are ((left + right) >> 1, (top + bottom) >> 1).
//
// Plain C++.

#include <vector>

#include "platform/win/types.h"

// The indexes (ascending) of the frames in the range; empty when an index
// is outside the list.
std::vector<int> AlbumRangeSelection(const std::vector<RECT>& frames, int anchor, int clicked);

#pragma once
// Placing a row of four navigation buttons like a reference row: the row's
// direction, its alignment inside an area and the spacing between buttons,
// and the arrangement of buttons by them.

#include <array>

#include "libs/menurender/button_table.h"

struct RowArrangement {
  bool horizontal = true;
  int alignment = 2;  // 0 towards the start, 1 towards the end, 2 centred
  int spacing = 0;
};

// The rectangles sorted along their row: by x when they spread wider than
// tall (max y - min y < max x - min x), else by y.
std::array<MemberRect, 4> SortRow(std::array<MemberRect, 4> rects, bool* horizontal);

// Direction, alignment and spacing of four rectangles inside an area of
// width x height: the leading margin over the trailing one at 1.3 or more
// aligns towards the end, at 0.7692307692307692 or less towards the start,
// else centred; the spacing is the second rectangle's start minus the
// first one's end.
RowArrangement FindRowArrangement(const std::array<MemberRect, 4>& rects, int width, int height);

// New positions of four buttons (their current rectangles) placed along the
// reference row: the buttons are taken in their own row order, centred on
// the reference row's line and laid out by the alignment and spacing.
// Returns the buttons' new rectangles in the order given.
std::array<MemberRect, 4> ArrangeButtons(const std::array<MemberRect, 4>& buttons,
                                         const std::array<MemberRect, 4>& reference, const RowArrangement& row);

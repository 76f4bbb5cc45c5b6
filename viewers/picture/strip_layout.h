#pragma once
// The geometry and paging of the thumbnail strip: one row of 44 x 33
// slots spread evenly over the strip's width. Plain integer arithmetic.

#include "platform/win/types.h"

inline constexpr int kStripSlotWidth = 44;
inline constexpr int kStripSlotHeight = 33;

struct StripLayout {
  int slotTop = 0;
  int firstSlotLeft = 0;
  int gap = 0;
  // The slots shown: as many as the width holds, but no more than the
  // items (the gap stays that of the full row).
  int visibleCount = 0;
};

// The layout for a client of width x height holding `count` items.
StripLayout ComputeStripLayout(int width, int height, int count);

// Slot i of the layout.
RECT StripSlotRect(const StripLayout& layout, int slot);

// The first visible item after asking for `index`: unchanged (`first`)
// when the index is out of range; otherwise the index, moved back so that
// the last page is always full, and never below 0.
int StripFirstVisibleFor(int index, int first, int visibleCount, int count);

// The first visible item of a page step (forward or back); the current
// item does not change.
int StripPageTarget(bool back, int first, int visibleCount, int count);

// Whether `index` lies in the visible window [first, first + visibleCount).
inline bool StripIsVisible(int index, int first, int visibleCount) {
  return index >= first && index < first + visibleCount;
}

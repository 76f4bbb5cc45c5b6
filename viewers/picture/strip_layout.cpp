/*
 * Places the strip's slots and picks its first visible item, keeping no state.
 */
#include "viewers/picture/strip_layout.h"

#include <algorithm>

StripLayout ComputeStripLayout(int width, int height, int count) {
  StripLayout layout;
  layout.slotTop = (height - kStripSlotHeight) / 2;
  layout.visibleCount = std::max((width - 22) / kStripSlotWidth, 0);
  const int rest = width - layout.visibleCount * kStripSlotWidth;
  // Width 400 gives 8 slots and 48 spare pixels: a gap of 5, and half the remainder 3 puts the
  // first slot at 6.
  layout.gap = rest / (layout.visibleCount + 1);
  layout.firstSlotLeft = (rest % (layout.visibleCount + 1)) / 2 + layout.gap;
  if (count < layout.visibleCount) layout.visibleCount = std::max(count, 0);
  return layout;
}

RECT StripSlotRect(const StripLayout& layout, int slot) {
  RECT r{};
  r.left = layout.firstSlotLeft + slot * (layout.gap + kStripSlotWidth);
  r.top = layout.slotTop;
  r.right = r.left + kStripSlotWidth;
  r.bottom = r.top + kStripSlotHeight;
  return r;
}

int StripFirstVisibleFor(int index, int first, int visibleCount, int count) {
  if (index < 0 || index >= count) return first;
  // With 20 items and 8 visible, asking for 15 gives 12.
  if (index + visibleCount >= count) index = count - visibleCount;
  return std::max(index, 0);
}

int StripPageTarget(bool back, int first, int visibleCount, int count) {
  if (back) return std::max(first - visibleCount, 0);
  // From 8 of 20 with 8 visible, 24 passes the end, so the page starts at 12.
  return first + 2 * visibleCount < count ? first + visibleCount : count - visibleCount;
}

/*
 * Measures how a row of four rectangles sits in an area and lays four other buttons out in the
 * same manner. FindRowArrangement turns a row into direction, alignment and spacing;
 * ArrangeButtons takes such a result with the reference rectangles and returns moved copies whose
 * sizes are unchanged. Both order rectangles by the same spread test, so first, second and last
 * mean places along the row, not in the input.
 */
#include "libs/menurender/button_arrangement.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

int Held(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

bool SpreadsWide(const std::array<MemberRect, 4>& rects) {
  // The starting values take part in the result, which is the exact spread for positions from 0 to
  // 1000. Sizes do not count, and equal spreads make the row vertical.
  std::int64_t minX = 1000, minY = 1000, maxX = 0, maxY = 0;
  for (const MemberRect& r : rects) {
    minX = std::min<std::int64_t>(minX, r.x);
    minY = std::min<std::int64_t>(minY, r.y);
    maxX = std::max<std::int64_t>(maxX, r.x);
    maxY = std::max<std::int64_t>(maxY, r.y);
  }
  return maxY - minY < maxX - minX;
}

}  // namespace

std::array<MemberRect, 4> SortRow(std::array<MemberRect, 4> rects, bool* horizontal) {
  const bool wide = SpreadsWide(rects);
  std::stable_sort(rects.begin(), rects.end(),
                   [wide](const MemberRect& a, const MemberRect& b) { return wide ? a.x < b.x : a.y < b.y; });
  if (horizontal) *horizontal = wide;
  return rects;
}

RowArrangement FindRowArrangement(const std::array<MemberRect, 4>& rects, int width, int height) {
  RowArrangement row;
  const std::array<MemberRect, 4> sorted = SortRow(rects, &row.horizontal);
  const MemberRect& first = sorted[0];
  const MemberRect& second = sorted[1];
  const MemberRect& last = sorted[3];
  double leading = 0, trailing = 0;
  if (row.horizontal) {
    leading = first.x;
    trailing = static_cast<double>(width) - last.width - last.x;
    row.spacing = Held(static_cast<std::int64_t>(second.x) - first.x - first.width);
  } else {
    leading = first.y;
    trailing = static_cast<double>(height) - last.height - last.y;
    row.spacing = Held(static_cast<std::int64_t>(second.y) - first.y - first.height);
  }
  // The two limits are reciprocal, as 1 / 1.3 is about 0.769. A trailing margin of 0 needs no
  // branch: a positive leading margin then gives infinity and alignment 1, while 0 / 0 gives NaN,
  // which fails both comparisons and ends centred.
  const double ratio = leading / trailing;
  if (ratio >= 1.3) row.alignment = 1;
  else if (ratio <= 0.7692307692307692) row.alignment = 0;
  else row.alignment = 2;
  return row;
}

std::array<MemberRect, 4> ArrangeButtons(const std::array<MemberRect, 4>& buttons,
                                         const std::array<MemberRect, 4>& reference, const RowArrangement& row) {
  // The buttons in their own row order.
  std::array<int, 4> order{};
  // Indexes are sorted instead of rectangles, so that placed can keep the caller's order.
  std::iota(order.begin(), order.end(), 0);
  const bool wide = SpreadsWide(buttons);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return wide ? buttons[a].x < buttons[b].x : buttons[a].y < buttons[b].y;
  });
  const std::array<MemberRect, 4> ref = SortRow(reference, nullptr);
  std::array<MemberRect, 4> placed = buttons;
  // Along the row: main position and size; across it: the centre line.
  // Positions in 64 bits, held within int when placed.
  const auto mainSize = [&](int i) -> std::int64_t {
    return row.horizontal ? buttons[order[i]].width : buttons[order[i]].height;
  };
  const auto put = [&](int i, std::int64_t main) {
    MemberRect& r = placed[order[i]];
    if (row.horizontal) {
      r.x = Held(main);
      r.y = Held(static_cast<std::int64_t>(ref[0].y) + ref[0].height / 2 - r.height / 2);
    } else {
      r.y = Held(main);
      r.x = Held(static_cast<std::int64_t>(ref[0].x) + ref[0].width / 2 - r.width / 2);
    }
  };
  const auto start = [&](const MemberRect& r) -> std::int64_t { return row.horizontal ? r.x : r.y; };
  const auto extent = [&](const MemberRect& r) -> std::int64_t { return row.horizontal ? r.width : r.height; };
  if (row.alignment == 0) {
    std::int64_t pos = start(ref[0]);
    for (int i = 0; i < 4; ++i) {
      put(i, pos);
      pos += mainSize(i) + row.spacing;
    }
  } else if (row.alignment == 1) {
    // Works backwards from the end of the last reference button, so the row's end stays fixed when
    // the sizes differ.
    std::int64_t edge = start(ref[3]) + extent(ref[3]);
    for (int i = 3; i >= 0; --i) {
      put(i, edge - mainSize(i));
      edge -= mainSize(i) + row.spacing;
    }
  } else {
    // The middle of the gap between the second and third reference buttons stays fixed. If that
    // gap runs from 280 to 300, the middle is 290; with spacing 20 the second button ends at 280
    // and the third starts at 300.
    const std::int64_t middle = (start(ref[2]) + start(ref[1]) + extent(ref[1])) / 2;
    std::int64_t edge = middle - row.spacing / 2;
    for (int i = 1; i >= 0; --i) {
      put(i, edge - mainSize(i));
      edge -= mainSize(i) + row.spacing;
    }
    std::int64_t pos = middle + row.spacing / 2;
    for (int i = 2; i < 4; ++i) {
      put(i, pos);
      pos += mainSize(i) + row.spacing;
    }
  }
  return placed;
}

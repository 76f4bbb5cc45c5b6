/*
 * Orders two frames by their centres into a start and an end, decides whether they share a row,
 * and then tests the centre of each frame against that span.
 */
#include "print/views/album_range_selection.h"

#include <algorithm>

namespace {

int CentreX(const RECT& r) { return (r.left + r.right) >> 1; }
int CentreY(const RECT& r) { return (r.top + r.bottom) >> 1; }

}  // namespace

std::vector<int> AlbumRangeSelection(const std::vector<RECT>& frames, int anchor, int clicked) {
  const int count = static_cast<int>(frames.size());
  if (anchor < 0 || anchor >= count || clicked < 0 || clicked >= count) return {};
  const RECT& a = frames[static_cast<std::size_t>(anchor)];
  const RECT& c = frames[static_cast<std::size_t>(clicked)];
  int start = anchor, end = clicked;
  bool sameRow = false;
  // The left one of the two starts the range unless the other lies a row higher. With the anchor
  // at {0,0,100,100} and the click at {200,10,300,110}, the clicked centre's 60 is neither above 0
  // nor below 100, so the anchor starts and the row is shared.
  if (CentreX(a) < CentreX(c)) {
    if (CentreY(c) < a.top) {
      start = clicked, end = anchor;
    } else {
      sameRow = CentreY(c) <= a.bottom;
    }
  } else if (CentreY(a) < c.top) {
    start = anchor, end = clicked;
  } else {
    start = clicked, end = anchor;
    sameRow = CentreY(a) < c.bottom;
  }
  const RECT& S = frames[static_cast<std::size_t>(start)];
  const RECT& E = frames[static_cast<std::size_t>(end)];
  std::vector<int> range;
  for (int i = 0; i < count; ++i) {
    const RECT& F = frames[static_cast<std::size_t>(i)];
    const int gx = CentreX(F), gy = CentreY(F);
    // Both ends are taken by index, even when their own centres fail the tests below.
    bool in = i == start || i == end;
    if (sameRow) {
      in = in || (CentreX(S) <= gx && gx <= CentreX(E) && std::min(S.top, E.top) <= gy &&
                  gy < std::max(S.bottom, E.bottom));
    } else {
      in = in || (S.top <= gy && gy < S.bottom && gx >= CentreX(S)) || (S.bottom < gy && gy <= E.top) ||
           (E.top <= gy && gy < E.bottom && gx <= CentreX(E));
    }
    if (in) range.push_back(i);
  }
  return range;
}

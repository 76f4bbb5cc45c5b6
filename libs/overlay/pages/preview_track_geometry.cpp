/*
 * Converts the preview's rectangle between frame and client pixels, with one rounding rule for
 * both directions. FrameToClient scales the four edges for display. ClientChangeToFrame goes back,
 * and also takes the rectangle before the change and the frame rectangle it stood for, so that
 * rounding does not creep into edges the user left alone.
 */
#include "libs/overlay/pages/preview_track_geometry.h"

namespace overlay {

// The product is formed in 64 bits, so two ints cannot overflow it. Half the divisor is added to
// the magnitude and the sign put back last: 5 x 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
  const long long half = (c < 0 ? -static_cast<long long>(c) : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const long long magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -static_cast<long long>(c) : c);
  const long long result = negative ? -magnitude : magnitude;
  // A quotient that does not fit an int gives the same -1 as a zero divisor.
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}

TrackRect FrameToClient(const TrackRect& f, int frameWidth, int frameHeight, int clientWidth, int clientHeight) {
  return {MulDiv(f.left, clientWidth, frameWidth), MulDiv(f.top, clientHeight, frameHeight),
          MulDiv(f.right, clientWidth, frameWidth), MulDiv(f.bottom, clientHeight, frameHeight)};
}

TrackRect ClientChangeToFrame(const TrackRect& changed, const TrackRect& before, const TrackRect& frame, int frameWidth,
                              int frameHeight, int clientWidth, int clientHeight) {
  auto toFrameX = [&](int v) { return MulDiv(v, frameWidth, clientWidth); };
  auto toFrameY = [&](int v) { return MulDiv(v, frameHeight, clientHeight); };
  TrackRect out;
  // An equal size means a move, so right and bottom follow from the new left and top. Scaled on
  // their own they could change the size: with a 720 frame in a 200 client, edges 1 and 52 give 4
  // and 187 (183 wide), but 2 and 53 give 7 and 191 (184 wide).
  if (changed.Width() == before.Width() && changed.Height() == before.Height()) {
    out.left = changed.left == before.left ? frame.left : toFrameX(changed.left);
    out.top = changed.top == before.top ? frame.top : toFrameY(changed.top);
    out.right = out.left + frame.Width();
    out.bottom = out.top + frame.Height();
    return out;
  }
  out.left = changed.left == before.left ? frame.left : toFrameX(changed.left);
  out.top = changed.top == before.top ? frame.top : toFrameY(changed.top);
  out.right = changed.right == before.right ? frame.right : toFrameX(changed.right);
  out.bottom = changed.bottom == before.bottom ? frame.bottom : toFrameY(changed.bottom);
  return out;
}

TrackRect BaseTrackRect(int frameWidth, int frameHeight) { return {10, 10, frameWidth - 10, frameHeight - 10}; }

}  // namespace overlay

#pragma once
// What the transition classes share: the check of their three pictures, the
// locked frame they compose in, and the copies of pixels and spans.
//
// The pictures must agree in width, height and depth (24 or 32 bits a
// pixel, none empty) and the destination must be a picture of its own;
// otherwise Apply writes nothing, since every rule walks all three with one
// geometry. W is the destination's width, H its height, B its bytes a pixel.

#include <cstdint>
#include <cstring>

#include "imaging/model/base_image.h"
#include "playback/effects/pixels/effect_pixels.h"

// (size x progress) >> shift in 64 bits: the part of a side a progress
// covers.
inline int ProgressShare(int size, int progress, int shift = 16) {
  return static_cast<int>((static_cast<std::int64_t>(size) * progress) >> shift);
}

// True when all three pictures are given, match, and the destination is
// neither of the others.
bool TransitionPicturesMatch(CBaseImage* from, CBaseImage* to, CBaseImage* destination);

// The picture indexes of TransitionFrame::Picture.
constexpr int kFrom = 0;
constexpr int kTo = 1;

// The three locked pictures of one Apply.
struct TransitionFrame {
  PixelRows from;
  PixelRows to;
  PixelRows destination;
  int width = 0;
  int height = 0;
  int bytes = 0;

  BYTE* Out(int x, int y) const { return destination.Row(y) + static_cast<std::int64_t>(x) * bytes; }
  const BYTE* From(int x, int y) const { return from.Row(y) + static_cast<std::int64_t>(x) * bytes; }
  const BYTE* To(int x, int y) const { return to.Row(y) + static_cast<std::int64_t>(x) * bytes; }
  // The picture at index 0 (`from`) or 1 (`to`).
  const BYTE* Picture(int which, int x, int y) const { return which == 0 ? From(x, y) : To(x, y); }

  // Copies `count` whole pixels (B bytes each) of a picture's row `sourceY`
  // from column sourceX to (x, y) of the destination; nothing when count is
  // 0 or less. The C library's copy, at every CPU level: a span is at most
  // a row, and the streaming block copy (FastMemCopy at SSE2) bypasses the
  // cache and fences after every call, which makes a frame built of spans
  // slower than the plain word copy.
  void CopySpan(int x, int y, int which, int sourceX, int sourceY, int count) const {
    if (count <= 0) return;
    std::memcpy(Out(x, y), Picture(which, sourceX, sourceY),
                static_cast<std::size_t>(count) * static_cast<std::size_t>(bytes));
  }
  // Copies the whole row `sourceY` of a picture into destination row y.
  void CopyRow(int y, int which, int sourceY) const { CopySpan(0, y, which, 0, sourceY, width); }
  // Copies the rectangle `into` of the destination from the same-sized one
  // of a picture whose top left corner is (sourceX, sourceY); nothing when
  // the rectangle is empty or either one reaches outside its picture.
  void CopyRect(const RECT& into, int which, int sourceX, int sourceY) const {
    const int w = into.right - into.left;
    const int h = into.bottom - into.top;
    if (w <= 0 || h <= 0 || into.left < 0 || into.top < 0 || into.right > width || into.bottom > height ||
        sourceX < 0 || sourceY < 0 || sourceX + w > width || sourceY + h > height)
      return;
    for (int r = 0; r < h; ++r) CopySpan(into.left, into.top + r, which, sourceX, sourceY + r, w);
  }
};

// Locks the three pictures and runs compose on the frame when every lock
// gave pixel memory; the pictures are unlocked in every case.
template <class Compose>
void ComposeTransitionFrame(CBaseImage& from, CBaseImage& to, CBaseImage& destination, Compose compose) {
  CPictureLocks locks(from, to, destination);
  if (!locks.Ok()) return;
  TransitionFrame frame{locks.Rows(0), locks.Rows(1), locks.Rows(2), destination.GetWidth(),
                        destination.GetHeight(), destination.GetBytesPerPixel()};
  compose(frame);
}

// Copies a whole pixel (B bytes).
inline void CopyPixel(BYTE* destination, const BYTE* source, int bytes) {
  std::memcpy(destination, source, static_cast<std::size_t>(bytes));
}

// Copies the three colour bytes of a pixel.
inline void CopyColour(BYTE* destination, const BYTE* source) {
  destination[0] = source[0];
  destination[1] = source[1];
  destination[2] = source[2];
}

// A floating-point value truncated toward zero, held to +-2^30 so that the
// tangents near a right angle give no overflow.
std::int64_t TruncateHeld(double value);

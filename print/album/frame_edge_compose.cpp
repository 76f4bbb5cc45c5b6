/*
 * Blends a photo, an edge colour or edge picture and the page into one rectangle of the target,
 * steered by a mask. ComposeEdge checks depths and sizes, locks the pictures, lets ChooseEdgeBlend
 * pick one of three blends and walks R row by row. Columns the photo does not cover reach the
 * pixel functions with a null photo pointer. All checks and locks come before the first write, so
 * a false result leaves the target unchanged.
 */
#include "print/album/frame_edge_compose.h"

#include <memory>

#include "imaging/model/base_image.h"

// The colour picture is tested first, so a template edge ignores the colour, whether it is -1 or
// not.
EdgeBlendKind ChooseEdgeBlend(std::int32_t color, bool hasColorImage) {
  if (hasColorImage) return EdgeBlendKind::kColorImage;
  if (color == -1) return EdgeBlendKind::kMask;
  return EdgeBlendKind::kColor;
}

void BlendMaskPixel(BYTE* t, const BYTE* q, int v) {
  // At v 1 the shifted step could only be 0 or -1, which would just darken some pixels by a level.
  // Example for the blend below: t 200, q 100, v 128 gives -12800 >> 8 = -50, so t becomes 150.
  if (q == nullptr || v <= 1) return;
  if (v == 255) {
    t[0] = q[0], t[1] = q[1], t[2] = q[2];
    return;
  }
  for (int i = 0; i < 3; ++i) t[i] = static_cast<BYTE>(t[i] + ((v * (q[i] - t[i])) >> 8));
}

void BlendColorPixel(BYTE* t, const BYTE* q, const BYTE* c, int v) {
  if (q == nullptr) {
    if (v == 0) return;
    // Over 256 even v 255 stops short of the colour: from 0 towards 255 it gives 65025 >> 8 = 254.
    for (int i = 0; i < 3; ++i) t[i] = static_cast<BYTE>(t[i] + ((v * (c[i] - t[i])) >> 8));
    return;
  }
  if (v == 0) return;
  if (v == 255) {
    t[0] = q[0], t[1] = q[1], t[2] = q[2];
  } else if (v >= 128) {
    // Subtracting 128 makes this fade start at exactly the colour. With c 100 and q 200, v 192
    // gives 64 * 100 >> 7 = 50, so t becomes 150.
    for (int i = 0; i < 3; ++i) t[i] = static_cast<BYTE>(c[i] + (((v - 128) * (q[i] - c[i])) >> 7));
  } else {
    for (int i = 0; i < 3; ++i) t[i] = static_cast<BYTE>(t[i] + ((v * (c[i] - t[i])) >> 7));
  }
}

void BlendColorImagePixel(BYTE* t, const BYTE* q, const BYTE* k, int v) {
  if (v == 0) return;
  BYTE s[3] = {t[0], t[1], t[2]};
  // s is what shows where the mask is full: the photo, or else the page's own pixel, so v 255
  // without a photo leaves the page as it was.
  if (q != nullptr) s[0] = q[0], s[1] = q[1], s[2] = q[2];
  if (v == 255) {
    t[0] = s[0], t[1] = s[1], t[2] = s[2];
  } else if (v >= 127 && v <= 129) {
    t[0] = k[0], t[1] = k[1], t[2] = k[2];
  } else if (v >= 130) {
    for (int i = 0; i < 3; ++i) t[i] = static_cast<BYTE>(k[i] + (((v - 128) * (s[i] - k[i])) >> 7));
  } else {
    for (int i = 0; i < 3; ++i) t[i] = static_cast<BYTE>(t[i] + ((v * (k[i] - t[i])) >> 7));
  }
}

bool ComposeEdge(CBaseImage& target, CBaseImage& photo, const RECT& A, CBaseImage& mask, const RECT& R,
                 std::int32_t color, CBaseImage* colorImage) {
  const int bpp = target.GetBitsPerPixel();
  if ((bpp != 24 && bpp != 32) || photo.GetBitsPerPixel() != bpp || mask.GetBitsPerPixel() != bpp) return false;
  if (colorImage != nullptr && colorImage->GetBitsPerPixel() != bpp) return false;
  const int w = R.right - R.left;
  const int h = R.bottom - R.top;
  // An empty rectangle is a success with nothing to draw, not an error.
  if (w <= 0 || h <= 0) return true;
  if (R.left < 0 || R.top < 0 || R.right > target.GetWidth() || R.bottom > target.GetHeight()) return false;
  if (mask.GetWidth() < w || mask.GetHeight() < h) return false;
  if (colorImage != nullptr && (colorImage->GetWidth() < w || colorImage->GetHeight() < h)) return false;
  CImageLock targetLock(target);
  CImageLock photoLock(photo);
  CImageLock maskLock(mask);
  if (!targetLock || !photoLock || !maskLock) return false;
  BYTE* colorBits = nullptr;
  std::unique_ptr<CImageLock> colorLock;
  if (colorImage != nullptr) {
    colorLock = std::make_unique<CImageLock>(*colorImage);
    if (!*colorLock) return false;
    colorBits = colorLock->Bits();
  }
  const int B = bpp / 8;
  const EdgeBlendKind kind = ChooseEdgeBlend(color, colorImage != nullptr);
  // Blue comes first, as in the pixels: 0x123456 becomes {0x56, 0x34, 0x12}.
  const BYTE c[3] = {static_cast<BYTE>(color & 0xFF), static_cast<BYTE>((color >> 8) & 0xFF),
                     static_cast<BYTE>((color >> 16) & 0xFF)};
  // The photo's pixels lie inside A and inside the photo picture.
  const int photoRight = A.left + photo.GetWidth() < A.right ? A.left + photo.GetWidth() : A.right;
  const int photoBottom = A.top + photo.GetHeight() < A.bottom ? A.top + photo.GetHeight() : A.bottom;
  // Within a row the photo covers one run of columns [x0, x1) of R.
  int x0 = A.left - R.left, x1 = photoRight - R.left;
  if (x0 < 0) x0 = 0;
  if (x1 > w) x1 = w;
  if (x1 < x0) x1 = x0;
  for (int y = 0; y < h; ++y) {
    const int ty = R.top + y;
    BYTE* t = targetLock.Bits() + ty * target.GetPitch() + static_cast<std::int64_t>(R.left) * B;
    const BYTE* m = maskLock.Bits() + y * mask.GetPitch();
    const BYTE* k = colorBits != nullptr ? colorBits + y * colorImage->GetPitch() : nullptr;
    const bool rowHasPhoto = ty >= A.top && ty < photoBottom;
    // The photo pixel of column x of R (inside the run) is at Q(x).
    const BYTE* qRow = rowHasPhoto ? photoLock.Bits() + (ty - A.top) * photo.GetPitch() : nullptr;
    // Turns a column of R into a column of the photo. With R.left 10 and A.left 14 the shift is
    // -4, so column 4 of R reads photo column 0.
    const std::int64_t shift = static_cast<std::int64_t>(R.left) - A.left;
    auto Q = [qRow, shift, B](int x) { return qRow + (x + shift) * B; };
    // A row without the photo gets an empty run at w: the first loop then covers the whole row
    // with a null photo pixel, Q is not called on the null qRow, and the mask blend draws nothing.
    const int runStart = rowHasPhoto ? x0 : w, runEnd = rowHasPhoto ? x1 : w;
    switch (kind) {
      case EdgeBlendKind::kMask:
        for (int x = runStart; x < runEnd; ++x) BlendMaskPixel(t + x * B, Q(x), m[x * B]);
        break;
      case EdgeBlendKind::kColor:
        for (int x = 0; x < runStart; ++x) BlendColorPixel(t + x * B, nullptr, c, m[x * B + 2]);
        for (int x = runStart; x < runEnd; ++x) BlendColorPixel(t + x * B, Q(x), c, m[x * B + 2]);
        for (int x = runEnd; x < w; ++x) BlendColorPixel(t + x * B, nullptr, c, m[x * B + 2]);
        break;
      case EdgeBlendKind::kColorImage:
        for (int x = 0; x < runStart; ++x) BlendColorImagePixel(t + x * B, nullptr, k + x * B, m[x * B + 2]);
        for (int x = runStart; x < runEnd; ++x) BlendColorImagePixel(t + x * B, Q(x), k + x * B, m[x * B + 2]);
        for (int x = runEnd; x < w; ++x) BlendColorImagePixel(t + x * B, nullptr, k + x * B, m[x * B + 2]);
        break;
    }
  }
  return true;
}

#pragma once
// The picture editor's operations on images, without windows: the filters
// behind the tool panels, the blur/sharpen mapping of the blur slider and
// the display-sized copy of a picture.
//
// Operation codes (the page's tool codes are the same numbers):
//   0 brightness a and contrast b, 2 saturation a, 3 blur/sharpen a,
//   4 grey, 5 equalisation, 6 sepia, 7 negative, 8 oil paint, 9 emboss;
//   -1 crop, -2 resize and -3 red eye are the canvas's own (not filters).
// Slider values -128..128 reach the filters unchanged.

#include <memory>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/types.h"

inline constexpr int kEditBrightness = 0;
inline constexpr int kEditSaturation = 2;
inline constexpr int kEditBlurSharpen = 3;
inline constexpr int kEditGray = 4;
inline constexpr int kEditEqualize = 5;
inline constexpr int kEditSepia = 6;
inline constexpr int kEditNegative = 7;
inline constexpr int kEditOilPaint = 8;
inline constexpr int kEditEmboss = 9;
inline constexpr int kEditCrop = -1;
inline constexpr int kEditResize = -2;
inline constexpr int kEditRedEye = -3;

// The oil-paint radius and the emboss depth of the editor's effects.
inline constexpr int kEditOilPaintRadius = 4;
inline constexpr int kEditEmbossDepth = 3;

// Whether the operation's preview runs on the full picture (then shrunk):
// blur/sharpen, oil paint and emboss, whose look depends on the scale.
inline constexpr bool PreviewsAtFullResolution(int operation) {
  return operation == kEditBlurSharpen || operation == kEditOilPaint || operation == kEditEmboss;
}

// Whether committing the operation with these values changes nothing:
// brightness and contrast both 0, saturation 0, blur/sharpen 0.
inline constexpr bool IsNeutralEdit(int operation, int a, int b) {
  return (operation == kEditBrightness && a == 0 && b == 0) ||
         ((operation == kEditSaturation || operation == kEditBlurSharpen) && a == 0);
}

// One pass of the blur/sharpen mapping: a smoothing (five-row kernel or
// three-row) or a sharpening of `amount`.
struct BlurSharpenPass {
  bool smooth = false;
  bool fiveTap = false;
  int amount = 0;
};

// The passes for slider value v: -63..63 one pass of strength 2v, beyond
// that two passes of strength v. A strength s < 0 smooths (the five-row
// kernel when s <= -64), s >= 0 sharpens by 2s. So -1..-31 one light
// smoothing, -32..-63 one strong, -64..-128 two strong; 0 a sharpening of
// 0, 1..63 one of 4v, 64..128 two of 2v. Returns the count (1 or 2).
int BlurSharpenPasses(int value, BlurSharpenPass passes[2]);

// Runs the blur/sharpen mapping from source into target (same size and
// depth); an intermediate image carries two passes.
void ApplyBlurSharpen(CBaseImage& target, CBaseImage& source, int value);

// Runs one operation (codes 0 and 2..9) from source into target (same size
// and depth). Any other code leaves the target as it is.
void RunEditOperation(CBaseImage& target, CBaseImage& source, int operation, int a, int b);

// A new image of the source's size and depth holding the operation's
// result; null when it cannot be allocated.
std::unique_ptr<CImageBuffer> NewEditResult(CBaseImage& source, int operation, int a, int b);

// The picture shrunk (never enlarged, aspect kept, rounded to nearest, at
// least 1 x 1) into a client of cw x ch as a new 32-bit image; `shown`
// receives its place centred in the client ((cw - w) / 2, (ch - h) / 2).
// Null when the client is empty or the image cannot be made.
std::unique_ptr<CImageBuffer> ShrinkForDisplay(CBaseImage& picture, int cw, int ch, RECT* shown);

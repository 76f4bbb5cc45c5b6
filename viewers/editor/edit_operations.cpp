/*
 * Runs one editing operation from a source image into a separate target, and makes the reduced
 * copy that the canvas shows. NewEditResult allocates the target and hands it to RunEditOperation,
 * which picks the filter; blur and sharpen go on through ApplyBlurSharpen, which may need two
 * passes. New buffers are tested with HasPixels before use, and the caller owns the ones returned.
 */
#include "viewers/editor/edit_operations.h"

#include "imaging/filters/color_matrix.h"
#include "imaging/filters/image_filters.h"
#include "imaging/filters/sharpen_smooth.h"
#include "imaging/model/image_geometry.h"
#include "imaging/pixels/blit.h"

namespace {

void RunPass(CBaseImage& target, CBaseImage& source, const BlurSharpenPass& pass) {
  if (pass.smooth) {
    SmoothImage(source, target, pass.fiveTap);
  } else {
    SharpenImage(source, target, pass.amount);
  }
}

// Negative strengths blur, and from -64 down they use the five-tap filter. Zero counts as
// sharpening with amount 0.
BlurSharpenPass PassOfStrength(int s) {
  BlurSharpenPass pass;
  if (s < 0) {
    pass.smooth = true;
    pass.fiveTap = s <= -64;
  } else {
    pass.amount = 2 * s;
  }
  return pass;
}

// Constructing a buffer reports no failure here, so a trial lock shows whether it has memory. The
// pointer is only compared after the unlock, not read through.
bool HasPixels(CBaseImage& image) {
  BYTE* bits = nullptr;
  if (FAILED(image.LockBits(&bits))) return false;
  image.UnlockBits();
  return bits != nullptr;
}

}  // namespace

int BlurSharpenPasses(int value, BlurSharpenPass passes[2]) {
  // Small values are doubled into one pass, larger ones run twice undoubled: 63 gives one pass of
  // strength 126, 64 gives two of 64. A value of -32 already reaches -64 and the five-tap blur.
  // With a result of 1, passes[1] is not set.
  if (value >= -63 && value <= 63) {
    passes[0] = PassOfStrength(2 * value);
    return 1;
  }
  passes[0] = PassOfStrength(value);
  passes[1] = passes[0];
  return 2;
}

void ApplyBlurSharpen(CBaseImage& target, CBaseImage& source, int value) {
  BlurSharpenPass passes[2];
  if (BlurSharpenPasses(value, passes) == 1) {
    RunPass(target, source, passes[0]);
    return;
  }
  // The second pass must read the finished output of the first, and this buffer holds it so that
  // the source stays unchanged.
  CImageBuffer between(source.GetWidth(), source.GetHeight(), source.GetBitsPerPixel());
  if (!HasPixels(between)) return;
  RunPass(between, source, passes[0]);
  RunPass(target, between, passes[1]);
}

void RunEditOperation(CBaseImage& target, CBaseImage& source, int operation, int a, int b) {
  // Only brightness uses b, and the filters differ in whether target or source comes first. An
  // unknown operation leaves the target unwritten.
  switch (operation) {
    case kEditBrightness: AdjustBrightnessContrast(target, source, a, b); break;
    case kEditSaturation: AdjustHueSaturation(target, source, 0, a, 0); break;
    case kEditBlurSharpen: ApplyBlurSharpen(target, source, a); break;
    case kEditGray: GreyImage(source, target); break;
    case kEditEqualize: EqualizeImage(source, target); break;
    case kEditSepia: SepiaImage(source, target); break;
    case kEditNegative: InvertImage(source, target); break;
    case kEditOilPaint: OilPaintImage(source, target, kEditOilPaintRadius); break;
    case kEditEmboss: EmbossImage(source, target, kEditEmbossDepth); break;
    default: break;
  }
}

std::unique_ptr<CImageBuffer> NewEditResult(CBaseImage& source, int operation, int a, int b) {
  auto target = std::make_unique<CImageBuffer>(source.GetWidth(), source.GetHeight(), source.GetBitsPerPixel());
  if (!HasPixels(*target)) return nullptr;
  RunEditOperation(*target, source, operation, a, b);
  return target;
}

std::unique_ptr<CImageBuffer> ShrinkForDisplay(CBaseImage& picture, int cw, int ch, RECT* shown) {
  if (cw < 1 || ch < 1) return nullptr;
  RECT fitted{};
  FitSizeCentered(picture.GetWidth(), picture.GetHeight(), cw, ch, &fitted);
  const int w = static_cast<int>(fitted.right - fitted.left);
  const int h = static_cast<int>(fitted.bottom - fitted.top);
  auto display = std::make_unique<CImageBuffer>(w, h, 32);
  if (!HasPixels(*display) || BlitImage(*display, nullptr, picture, nullptr) == 0) return nullptr;
  // Only the size of the fitted rectangle is used; the position is worked out again here. For cw =
  // 101 and w = 80 the picture spans 10..90. On failure `shown` keeps its old value.
  if (shown != nullptr) *shown = RECT{(cw - w) / 2, (ch - h) / 2, (cw - w) / 2 + w, (ch - h) / 2 + h};
  return display;
}

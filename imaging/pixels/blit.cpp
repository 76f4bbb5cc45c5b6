/*
 * Draws one image onto another, choosing among a surface blit, a colour or depth conversion, a
 * plain copy and a resampling. BlitImage makes that choice by a fixed order of rules, and the
 * other public functions work out rectangles or a new image and then hand the pixels to it, except
 * that planar frames are reduced by a resizer of their own. Destination rectangles are mostly
 * passed on as views, so that the inner call sees a whole image. The int results are 1 for done
 * and 0 for refused or failed; the functions that make images return null on failure.
 */
#include "imaging/pixels/blit.h"

#include <algorithm>
#include <cmath>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_geometry.h"
#include "imaging/model/image_view.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/plane_resampler.h"
#include "imaging/pixels/resample.h"
#include "imaging/pixels/yuv_convert.h"
#include "imaging/pixels/yuv_resample.h"

namespace {

using I64 = std::int64_t;

bool IsRgbFormat(int format) { return format == kImageFormatMemory || format == kImageFormatRgbSurface; }
bool IsYuy2Surface(int format) {
  return format == kImageFormatYuvPlainSurface || format == kImageFormatYuy2Overlay;
}
bool IsSurfaceFormat(int format) {
  return format == kImageFormatRgbSurface || format == kImageFormatYuvPlainSurface ||
         format == kImageFormatYuy2Overlay || format == kImageFormatYv12Overlay;
}

bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
LONG RectWidth(const RECT& r) { return r.right - r.left; }
LONG RectHeight(const RECT& r) { return r.bottom - r.top; }
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
RECT WholeOf(const CBaseImage& image) { return RECT{0, 0, image.GetWidth(), image.GetHeight()}; }
bool InsideImage(const RECT& r, const CBaseImage& image) {
  return r.left >= 0 && r.top >= 0 && r.right <= image.GetWidth() && r.bottom <= image.GetHeight();
}

// One side of a surface blit: a view stands for its parent, and a rectangle
// given on its side is taken inside the view.
struct SurfaceSide {
  // Borrowed, never owned: the image passed in, or the parent of the view passed in.
  CBaseImage* image;
  RECT rect;
  // When false, rect is all zeros and means nothing; the side then stands for the whole surface.
  bool hasRect;
};

SurfaceSide ResolveSurfaceSide(CBaseImage& image, const RECT* rect) {
  if (auto* view = dynamic_cast<CImageView*>(&image)) {
    const RECT& own = view->GetRect();
    SurfaceSide side{view->GetParent(), own, true};
    if (rect) {
      // Shifts the rectangle from view to parent coordinates without clipping it. In a view at
      // (10, 20), {0, 0, 5, 5} becomes {10, 20, 15, 25} of the parent.
      side.rect = RECT{own.left + rect->left, own.top + rect->top, own.left + rect->right,
                       own.top + rect->bottom};
    }
    return side;
  }
  return SurfaceSide{&image, rect ? *rect : RECT{}, rect != nullptr};
}

// Surface-to-surface blit; false when the destination is no surface image.
bool SurfaceBlt(CBaseImage& destination, const RECT* destRect, CBaseImage& source,
                const RECT* sourceRect, HRESULT* result) {
  // Views have to be resolved before the casts below, because a view is not itself a surface class
  // and would otherwise be turned down. When false is returned, *result has not been written.
  const SurfaceSide to = ResolveSurfaceSide(destination, destRect);
  const SurfaceSide from = ResolveSurfaceSide(source, sourceRect);
  const RECT* toRect = to.hasRect ? &to.rect : nullptr;
  const RECT* fromRect = from.hasRect ? &from.rect : nullptr;
  if (auto* rgb = dynamic_cast<CRgbSurfaceImage*>(to.image)) {
    *result = rgb->BltFrom(*from.image, toRect, fromRect);
    return true;
  }
  if (auto* yuv = dynamic_cast<CYuvSurfaceImage*>(to.image)) {
    *result = yuv->BltFrom(*from.image, toRect, fromRect);
    return true;
  }
  return false;
}

bool IsPlanarFrame(const CBaseImage& image) { return image.GetFormat() == kImageFormatYuvMemory; }

// Rule 5: the whole source onto the whole destination.
int ScaleWhole(CBaseImage& destination, CBaseImage& source) {
  // A planar frame has no packed pixels to step through, so it is refused here and never reaches
  // the packed scalers.
  if (IsPlanarFrame(destination) || IsPlanarFrame(source)) return 0;
  const int bits = destination.GetBitsPerPixel();
  if (bits <= 8) {
    // The plane scaler blends byte values, so both sides must have exactly 8 bits; smaller depths
    // are refused, and so is a mix of 8 bits with a deeper source.
    if (bits != 8 || source.GetBitsPerPixel() != 8) return 0;
    CImageLock dstLock(destination);
    CImageLock srcLock(source);
    if (!dstLock || !srcLock) return 0;
    ScalePlane8Bilinear(dstLock.Bits(), destination.GetWidth(), destination.GetHeight(), srcLock.Bits(),
                        source.GetWidth(), source.GetHeight(), destination.GetPitch(), source.GetPitch());
    return 1;
  }
  std::unique_ptr<CImageBuffer> converted;
  CBaseImage* from = &source;
  // Tested by format before the depths are compared: equal bit counts would not make YUY2 data RGB
  // pixels. The conversion runs at source size, and the scaling follows on the converted copy.
  if (source.GetFormat() == kImageFormatYuvPlainSurface) {
    converted = std::make_unique<CImageBuffer>(source.GetWidth(), source.GetHeight(), bits);
    if (!ConvertYuy2ToRgb(source, *converted)) return 0;
    from = converted.get();
  } else if (source.GetBitsPerPixel() != bits) {
    converted = CreateImageOfDepth(source, bits);
    if (!converted) return 0;
    from = converted.get();
  }
  return SelectRoutine(ResizeImageTable)(destination, *from);
}

// Rule 6: a rectangle onto a rectangle.
int BlitRectToRect(CBaseImage& destination, const RECT& destRect, CBaseImage& source, const RECT& sourceRect) {
  // An empty rectangle counts as done, with nothing drawn. This comes before the bounds test, so
  // an empty rectangle lying outside its image also gives 1.
  if (EmptyRect(destRect) || EmptyRect(sourceRect)) return 1;
  // Nothing is clipped here: a rectangle that reaches one pixel outside fails the whole blit.
  // Callers that allow overhang, such as DrawImageScaledAt, must clip first.
  if (!InsideImage(destRect, destination) || !InsideImage(sourceRect, source)) return 0;
  if (IsPlanarFrame(destination) || IsPlanarFrame(source)) return 0;
  std::unique_ptr<CImageBuffer> converted;
  // Declared after `converted`, so it is destroyed before the buffer it may come to refer to. Keep
  // this order.
  std::unique_ptr<CImageView> sourceView = std::make_unique<CImageView>(source, &sourceRect);
  if (source.GetBitsPerPixel() != destination.GetBitsPerPixel()) {
    // Only the rectangle needs converting.
    converted = std::make_unique<CImageBuffer>(RectWidth(sourceRect), RectHeight(sourceRect),
                                               destination.GetBitsPerPixel());
    converted->Clear();  // a fourth byte that the conversion leaves is 0
    if (!ConvertImageDepth(*converted, *sourceView)) return 0;
    // From here on the source is the converted buffer as a whole, since that buffer holds just the
    // rectangle and starts at its own (0, 0).
    sourceView = std::make_unique<CImageView>(*converted, nullptr);
  }
  CImageView destView(destination, &destRect);
  // Equal sizes are copied pixel for pixel, without resampling. Otherwise ScaleWhole gets two
  // views that already agree in depth.
  if (RectWidth(destRect) == RectWidth(sourceRect) && RectHeight(destRect) == RectHeight(sourceRect)) {
    return BlitImageAt(destView, 0, 0, *sourceView, nullptr) ? 1 : 0;
  }
  return ScaleWhole(destView, *sourceView);
}

}  // namespace

// The first rule that applies decides, so the order matters: surfaces come before the general
// conversions, and equal sizes before any scaling. A null rectangle means the whole image on that
// side.
int BlitImage(CBaseImage& destination, const RECT* destRect, CBaseImage& source,
              const RECT* sourceRect) {
  const int sformat = source.GetFormat();
  const int dformat = destination.GetFormat();
  const int sbits = source.GetBitsPerPixel();
  const int dbits = destination.GetBitsPerPixel();

  // 1. Surface to surface.
  if (IsSurfaceFormat(sformat) && dformat == sformat && dbits == sbits) {
    HRESULT ignored = S_OK;
    if (SurfaceBlt(destination, destRect, source, sourceRect, &ignored)) return 1;
  }

  // 2. Whole images of equal size.
  if (!destRect && !sourceRect && destination.GetWidth() == source.GetWidth() &&
      destination.GetHeight() == source.GetHeight()) {
    if (IsYuy2Surface(sformat) && IsRgbFormat(dformat)) return ConvertYuy2ToRgb(source, destination) ? 1 : 0;
    if (IsRgbFormat(sformat) && IsYuy2Surface(dformat)) return ConvertRgbToYuy2(source, destination) ? 1 : 0;
    if (IsYuy2Surface(sformat) && sformat == dformat) {
      HRESULT hr = E_FAIL;
      if (SurfaceBlt(destination, nullptr, source, nullptr, &hr)) return SUCCEEDED(hr) ? 1 : 0;
      return 0;
    }
    auto* frameTo = dynamic_cast<CYuvImage*>(&destination);
    auto* frameFrom = dynamic_cast<CYuvImage*>(&source);
    // CopyFrom takes the block byte for byte, so the sub-types must agree; the enclosing test has
    // already matched width and height. Frames of different sub-types go on to ConvertImageDepth.
    if (frameTo && frameFrom && frameTo->GetSubType() == frameFrom->GetSubType()) {
      return frameTo->CopyFrom(*frameFrom) ? 1 : 0;
    }
    return ConvertImageDepth(destination, source) ? 1 : 0;
  }

  // 3. Equal depths without a source rectangle.
  if (dbits == sbits && !sourceRect) {
    if (!destRect) return ScaleWhole(destination, source);
    // Same size means a straight copy at the rectangle's corner. A rectangle of another size falls
    // through to the next rule, with the whole source as its source rectangle.
    if (RectWidth(*destRect) == source.GetWidth() && RectHeight(*destRect) == source.GetHeight()) {
      if (!InsideImage(*destRect, destination)) return 0;
      return BlitImageAt(destination, destRect->left, destRect->top, source, nullptr) ? 1 : 0;
    }
  }

  // 4. and 6. Rectangles on one or both sides.
  if (destRect || sourceRect) {
    const RECT to = destRect ? *destRect : WholeOf(destination);
    const RECT from = sourceRect ? *sourceRect : WholeOf(source);
    return BlitRectToRect(destination, to, source, from);
  }

  // 5. Whole onto whole.
  return ScaleWhole(destination, source);
}

void StretchImageInto(CBaseImage& destination, CBaseImage& source, bool keepAspect, int borderColor) {
  if (keepAspect) {
    RECT fitted{};
    FitSizeCentered(source.GetWidth(), source.GetHeight(), destination.GetWidth(), destination.GetHeight(),
                    &fitted);
    // Bars are needed only when the fitted rectangle differs from the whole destination; if the
    // shapes agree, control drops to the plain stretch at the end. A negative borderColor leaves
    // the pixels around the picture as they were.
    if (!SameRect(fitted, WholeOf(destination))) {
      if (borderColor >= 0) {
        FillImageBorders(destination, fitted.left, fitted.top, RectWidth(fitted), RectHeight(fitted),
                         static_cast<DWORD>(borderColor));
      }
      // Drawing into a view of the fitted area makes it a whole-image blit, so a source that
      // already has the fitted size is copied or converted instead of scaled.
      CImageView view(destination, &fitted);
      BlitImage(view, nullptr, source, nullptr);
      return;
    }
  }
  BlitImage(destination, nullptr, source, nullptr);
}

void DrawImageScaledAt(CBaseImage& destination, CBaseImage& source, const RECT& destRect,
                       int borderColor, bool enlarge) {
  if (EmptyRect(destRect) || source.GetWidth() < 1 || source.GetHeight() < 1) return;
  const I64 sw = source.GetWidth(), sh = source.GetHeight();
  const I64 dw = destination.GetWidth(), dh = destination.GetHeight();
  RECT fitted{};
  if (enlarge) {
    FitSizeScaled(source.GetWidth(), source.GetHeight(), RectWidth(destRect), RectHeight(destRect), &fitted);
  } else {
    FitSizeCentered(source.GetWidth(), source.GetHeight(), RectWidth(destRect), RectHeight(destRect), &fitted);
  }
  // The fit is worked out for a box at the origin, then moved to where destRect lies. The result
  // may still reach outside the destination.
  const RECT f0{fitted.left + destRect.left, fitted.top + destRect.top, fitted.right + destRect.left,
                fitted.bottom + destRect.top};
  // Clipping: the part of the source that maps outside the image is left
  // out. Every edge is mapped from the unclipped rectangle, so that clipping
  // both sides keeps the scale.
  const I64 fw = RectWidth(f0), fh = RectHeight(f0);
  RECT f = f0;
  RECT s{0, 0, source.GetWidth(), source.GetHeight()};
  if (f0.left < 0) {
    // A 200-pixel source drawn 100 wide at left -50 gives 50 * 200 / 100 = 100, so source columns
    // 100 to 199 land on destination columns 0 to 49. The 64-bit product keeps large sizes from
    // overflowing.
    s.left = static_cast<LONG>(-static_cast<I64>(f0.left) * sw / fw);
    f.left = 0;
  }
  if (f0.top < 0) {
    s.top = static_cast<LONG>(-static_cast<I64>(f0.top) * sh / fh);
    f.top = 0;
  }
  if (f0.right > dw) {
    // The same mapping from the other side: with the picture at left 600, 100 wide, in a 640-pixel
    // destination, 40 columns are visible and a 200-pixel source is cut to its first 80.
    s.right = static_cast<LONG>((dw - f0.left) * sw / fw);
    f.right = static_cast<LONG>(dw);
  }
  if (f0.bottom > dh) {
    s.bottom = static_cast<LONG>((dh - f0.top) * sh / fh);
    f.bottom = static_cast<LONG>(dh);
  }
  // A picture entirely outside ends here: at left 700 in a 640-pixel destination, f.right becomes
  // 640 and f is empty. No border is painted then either.
  if (EmptyRect(f) || EmptyRect(s)) return;

  if (borderColor >= 0) {
    // The view must lie inside the destination, so destRect is clipped as well, and the picture's
    // position is then given relative to this clipped corner.
    const RECT area{std::max<LONG>(destRect.left, 0), std::max<LONG>(destRect.top, 0),
                    static_cast<LONG>(std::min<I64>(destRect.right, dw)),
                    static_cast<LONG>(std::min<I64>(destRect.bottom, dh))};
    if (!EmptyRect(area)) {
      CImageView view(destination, &area);
      FillImageBorders(view, f.left - area.left, f.top - area.top, RectWidth(f), RectHeight(f),
                       static_cast<DWORD>(borderColor));
    }
  }
  BlitImage(destination, &f, source, &s);
}

// The new image has the fitted size, which may be smaller than width x height on one side. Unlike
// StretchImageInto, no bars are added.
std::unique_ptr<CBaseImage> ResizeImage(CBaseImage& source, int width, int height, bool enlarge) {
  RECT fitted{};
  if (enlarge) {
    FitSizeScaled(source.GetWidth(), source.GetHeight(), width, height, &fitted);
  } else {
    FitSizeCentered(source.GetWidth(), source.GetHeight(), width, height, &fitted);
  }
  const int w = RectWidth(fitted), h = RectHeight(fitted);
  if (auto* frame = dynamic_cast<CYuvImage*>(&source)) {
    // Planar frames are only ever reduced. If neither side gets smaller, the caller receives a
    // copy at the original size, even when `enlarge` is set.
    if (w < source.GetWidth() || h < source.GetHeight()) {
      auto reduced = std::make_unique<CYuvImage>(w, h, frame->GetSubType());
      // A new frame starts as full range, so without this the later RGB conversion would not
      // expand the levels of decoded video.
      reduced->SetStudioRange(frame->IsStudioRange());
      if (!reduced->GetBlock() || !SelectRoutine(ResizeYuvImageTable)(*reduced, *frame)) return nullptr;
      return reduced;
    }
    return CloneImage(&source);
  }
  auto image = std::make_unique<CImageBuffer>(w, h, source.GetBitsPerPixel());
  // The blit moves pixel values only; the colours that palette indexes stand for have to be
  // brought over separately.
  CopyImagePaletteOrGrey(source, image->GetPalette());
  if (!image->GetBits() || !BlitImage(*image, nullptr, source, nullptr)) return nullptr;
  return image;
}

// Fills width x height completely and gives up the parts of the source that do not fit the shape.
// Only the crop rectangle is used; the crop is then stretched over the entire new image.
std::unique_ptr<CImageBuffer> ScaleImageToFill(CBaseImage& source, int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  RECT rect{}, crop{};
  CoverSizeCropped(source.GetWidth(), source.GetHeight(), width, height, &rect, &crop);
  if (EmptyRect(crop) || !InsideImage(crop, source)) return nullptr;
  auto image = std::make_unique<CImageBuffer>(width, height, source.GetBitsPerPixel());
  CopyImagePaletteOrGrey(source, image->GetPalette());
  CImageView view(source, &crop);
  if (!image->GetBits() || !BlitImage(*image, nullptr, view, nullptr)) return nullptr;
  return image;
}

int BlitImageViewport(CBaseImage& destination, int dw, int dh, CBaseImage& source, int sw, int sh) {
  // A zero width on either side means that no display shape is given, and the picture is simply
  // stretched. This test comes first, so a zero height beside it is not refused.
  if (dw == 0 || sw == 0) return BlitImage(destination, nullptr, source, nullptr);
  if (dh <= 0 || sh <= 0 || dw < 0 || sw < 0) return 0;
  // The share of the destination's display the source's shape fills, in
  // one step, so that the same picture shown at the same shape takes the
  // same rows of frames of every pixel size (a 16:9 picture in a 4:3 frame
  // of 720 x 576 and of 768 x 576: rows 72 to 503 in both).
  const double sourceShape = static_cast<double>(sw) / sh;
  const double destinationShape = static_cast<double>(dw) / dh;
  const double width = destination.GetWidth(), height = destination.GetHeight();
  // One side always stays full and the other shrinks by the ratio of the shapes. A 4:3 picture in
  // a 16:9 frame 720 pixels wide gets w = 540, so columns 90 to 629.
  const double w = sourceShape > destinationShape ? width : width * sourceShape / destinationShape;
  const double h = sourceShape > destinationShape ? height * destinationShape / sourceShape : height;
  const RECT target{static_cast<LONG>(std::lround((width - w) / 2)), static_cast<LONG>(std::lround((height - h) / 2)),
                    static_cast<LONG>(std::lround((width + w) / 2)), static_cast<LONG>(std::lround((height + h) / 2))};
  // Shapes that agree after rounding need no bars, so the border fill and the view are skipped.
  if (SameRect(target, WholeOf(destination))) return BlitImage(destination, nullptr, source, nullptr);
  if (EmptyRect(target) || !InsideImage(target, destination)) return 0;
  FillImageBorders(destination, target.left, target.top, RectWidth(target), RectHeight(target), 0);
  CImageView view(destination, &target);
  return BlitImage(view, nullptr, source, nullptr);
}

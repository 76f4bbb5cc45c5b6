#pragma once
// BlitImage: the one general way to put a picture, or a rectangle of it,
// into another picture, or a rectangle of it, whatever their kinds, sizes
// and depths; and the scaled drawing built on it (stretching into a box,
// drawing at a rectangle with clipping, resizing, cover-cropping and display
// aspect viewports).
//
// Colours are 0x00RRGGBB; a border colour below 0 means no border fill.

#include <memory>

#include "imaging/model/base_image.h"

class CImageBuffer;

// Copies the source (or its rectangle) into the destination (or its
// rectangle), scaling when the sizes differ and converting format and
// depth. 1 or 0. The first rule that applies decides:
// 1. Surfaces of the same format (1, 3, 4 or 5) and depth: the destination
//    surface blits from the source surface (a view stands for its parent,
//    the rectangle given on its side taken inside the view). Result 1.
// 2. No rectangles and equal sizes: YUY2 surface (3, 4) to RGB (0, 1) and
//    RGB to YUY2 surface convert (yuv_convert.h); two YUY2 surfaces of
//    format 3, or of format 4, blit; two planar YUV frames of the same
//    sub-type copy all their planes; anything else goes through
//    ConvertImageDepth. The result is that operation's.
// 3. Equal depths, no source rectangle: without a destination rectangle
//    rule 5; with one exactly the source's size, BlitImageAt at its corner.
// 4. A missing rectangle on one side becomes the whole image; rule 6.
// 5. Whole onto whole: an 8-bit destination from an 8-bit source by
//    ScalePlane8Bilinear; otherwise a YUY2 surface source (format 3) is
//    converted to the destination's depth first, a source of another depth
//    with CreateImageOfDepth, and the resize table (resample.h) at the
//    current CPU level maps it onto the destination.
// 6. Rectangle onto rectangle: an empty rectangle (right <= left or bottom
//    <= top) on either side does nothing and gives 1; a rectangle reaching
//    outside its image gives 0. A source of another depth is converted to
//    the destination's depth first; views of equal size are copied, others
//    scaled as in rule 5.
// Depth pairs other than those of ConvertImageDepth give 0 with the
// destination unchanged; planar YUV frames are never scaled (0).
int BlitImage(CBaseImage& destination, const RECT* destRect, CBaseImage& source,
              const RECT* sourceRect);

// Copies the whole source into the destination. With keepAspect the source
// is fitted into the destination by FitSizeCentered (never enlarged); when
// the fitted rectangle is not the whole destination the borders around it
// are filled (borderColor >= 0) and the copy goes into a view on it.
void StretchImageInto(CBaseImage& destination, CBaseImage& source, bool keepAspect, int borderColor);

// Draws the source fitted into destRect (FitSizeScaled when enlarge, else
// FitSizeCentered), clipped to the destination image: the part of the
// source that falls outside is left out in proportion. With borderColor >= 0
// the part of destRect inside the image is filled around the picture.
// Nothing is drawn for an empty destRect or when nothing remains visible.
void DrawImageScaledAt(CBaseImage& destination, CBaseImage& source, const RECT& destRect,
                       int borderColor, bool enlarge);

// A new image of the source fitted into (width, height) (FitSizeScaled when
// enlarge, else FitSizeCentered). A planar YUV frame becomes a CYuvImage of
// its sub-type filled by the YUV reducers when the fitted size is smaller in
// either direction, and a clone otherwise (never enlarged). Other sources
// give a CImageBuffer of their depth filled by BlitImage (an 8-bit one with
// the source's palette). Null when the copy fails.
std::unique_ptr<CBaseImage> ResizeImage(CBaseImage& source, int width, int height, bool enlarge);

// A new image of exactly (width, height) at the source's depth showing the
// source scaled to cover the box, the overflow cropped (CoverSizeCropped).
// Null for an empty crop or box, or when the copy fails.
std::unique_ptr<CImageBuffer> ScaleImageToFill(CBaseImage& source, int width, int height);

// Copies the source into the destination keeping the display aspect of
// both: (dw, dh) and (sw, sh) are the display aspect boxes of the two
// pictures (for pixels that are not square). When dw or sw is 0: plain
// BlitImage. Otherwise the source's display shape is fitted into the
// destination's display shape, mapped to destination pixels; the borders
// around it are filled with black and the source is copied into a view on
// it. The result is BlitImage's.
int BlitImageViewport(CBaseImage& destination, int dw, int dh, CBaseImage& source, int sw, int sh);

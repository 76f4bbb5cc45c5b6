#pragma once
// Moving images to and from device contexts, bitmaps, icons and regions.
//
// Images are drawn as top-down device-independent bitmaps described by
// FillBitmapInfoHeader. Colours given as one integer are 0x00RRGGBB.

#include <memory>

#include "imaging/model/base_image.h"
#include "platform/ui/gdi/gdi_types.h"

class CImageBuffer;

// DrawImageCentered: no frame around the image.
constexpr DWORD kNoFrameColor = 0xFFFFFFFF;

// BITMAPINFOHEADER of the image: size 40, the image's width, the negated
// height (top-down rows), 1 plane, its bit count, BI_RGB, size image = the
// image size, 7,874 pixels per metre both ways (200 dpi), 256 colours used
// at 8 bits or less (else 0), 0 important colours.
void FillBitmapInfoHeader(CBaseImage& image, BITMAPINFOHEADER* header);

// Draws an RGB image (formats 0 and 1) at (x, y): the whole image, or the
// source rectangle's size taken from its left and (image height - its
// bottom) counted from the bottom. An 8-bit image is first converted to the
// context's depth (CreateImageOfDepth); when the context's depth is one the
// conversion does not make, it is drawn with its palette. Rows whose pitch
// differs from the DIB row size are packed first. Nothing for null, for
// other formats or when the lock gives nothing.
void DrawImageToDC(CBaseImage* image, CDC& dc, int x, int y, const RECT* sourceRect);

// The image at its own size centred in the box (an odd spare pixel goes
// right and down; halves by arithmetic shift, so an image larger than the box
// overhangs it evenly); nothing for null.
void DrawImageCenteredInRect(CBaseImage* image, CDC& dc, const RECT& box);

// The whole image stretched into the rectangle (COLORONCOLOR, SRCCOPY); an
// 8-bit image with its palette.
void StretchImageToDC(CBaseImage& image, CDC& dc, const RECT& destRect);

// The same drawing limited to the part of destRect inside `clip`: only the
// picture's rows and columns that land there are scaled, so that a picture
// zoomed far beyond the window costs what the window shows. The part drawn
// starts and ends on whole source pixels (it may reach past the clip by
// less than one scaled pixel). Nothing when the two do not meet.
void StretchImageToDCClipped(CBaseImage& image, CDC& dc, const RECT& destRect, const RECT& clip);

// Fills (x, y, w, h) with the colour (0x00RRGGBB) through a 24-bit image;
// nothing when w or h is below 1.
void FillDCRect(CDC& dc, int x, int y, int w, int h, DWORD color);

// The four bands around the inner rectangle within (0, 0, outerW, outerH):
// (0, 0, outerW, top), (0, top, left, inner height), (right, top, outerW -
// right, inner height), (0, bottom, outerW, outerH - bottom).
void FillDCFrame(CDC& dc, int outerW, int outerH, const RECT& inner, DWORD color);

// The image at ((w - width) >> 1, (h - height) >> 1) with the rest of
// (w, h) filled in the colour (kNoFrameColor: not filled); a YUV image
// (formats 2 to 5) goes through a 32-bit copy converted at the current SIMD
// level (the YV12 overlay format is not converted and not drawn). Without an
// image the whole (w, h) is filled.
void DrawImageCentered(CBaseImage* image, CDC& dc, int w, int h, DWORD color);

// A bitmap of the image's width, height, bit count and pitch (as width
// bytes) holding its pixels; null when the image cannot be locked, its depth
// is not 8, 16, 24 or 32, or the bits are refused.
std::unique_ptr<CBitmap> CreateBitmapFromImage(CBaseImage& image);

// A new image of the bitmap's size and depth (8 bits or more) filled from
// the bitmap as a top-down DIB (an 8-bit bitmap's colour table goes into the
// image's palette). Null for null, for depths below 8, or when the image
// cannot be locked or the bits cannot be read.
std::unique_ptr<CImageBuffer> CreateImageFromBitmap(const CBitmap* bitmap);

// A new 8-bit image of a monochrome bitmap's size: 255 where a bit is 0 and
// 0 where it is 1 (an icon's AND mask becomes an opacity mask). Rows are
// read as the bitmap keeps them (its width bytes apart), most significant
// bit first. Null for null or a bitmap that is not monochrome.
std::unique_ptr<CImageBuffer> CreateMaskImageFromBitmap(const CBitmap* bitmap);

// An icon (or cursor) of a 24- or 32-bit image: its guessed background
// colour becomes black in the colour bitmap and 255 (transparent) in the
// mask. Null when any step fails.
std::unique_ptr<CIcon> CreateIconFromImage(CBaseImage& image, bool cursor, int hotX, int hotY);

// A new image of the icon: its colour bitmap blended through its mask onto
// the background colour (0x00RRGGBB); when w > 0 and h >= 1 differ from the
// icon's size, scaled into (w, h) with the aspect kept and a black border.
// Null for null or when either bitmap gives no image.
std::unique_ptr<CImageBuffer> CreateImageFromIcon(const CIcon* icon, DWORD background, int w, int h);

// The region of every pixel of a 32-bit image whose fourth byte is at least
// 255 - threshold; null for other depths or when the lock gives nothing.
std::unique_ptr<CRgn> CreateRegionFromAlpha(CBaseImage& image, int threshold);

#pragma once
// Copies between images: rows at a position, planar YUV planes, blits of one
// image into another at a position, crops, whole-image copies and clones.
//
// The image-level copies check that the source lies inside the destination
// (or the window inside the source) and that the depths fit; a copy that does
// not fit, or whose lock gives nothing, copies nothing and reports false.
// The raw row copies take pointers and trust their caller.

#include <cstdint>
#include <memory>

#include "imaging/model/base_image.h"

class CYuvImage;

// Copies h rows of w * bytesPerPixel bytes from the source rows into the
// destination at (x, y). A source pitch of 0 means w * bytesPerPixel,
// rounded up to 4 unless a pixel is one byte.
void CopyRowsIn(BYTE* dstBits, std::int64_t dstPitch, int bytesPerPixel, int x, int y, int w,
                int h, const BYTE* srcBits, std::int64_t srcPitch);

// Copies h rows of w * bytesPerPixel bytes from (x, y) of the source into
// the destination rows, dstPitch apart.
void CopyRowsOut(const BYTE* srcBits, std::int64_t srcPitch, int bytesPerPixel, int x, int y,
                 int w, int h, BYTE* dstBits, std::int64_t dstPitch);

// Planar YUV into planar YUV at (x, y): every Y row of the source, and unless
// the destination has 8 bits per pixel the chroma planes too (x halved below
// 24 bits per pixel, y and the row count halved below 16, by the
// destination's depth).
bool CopyYuvPlanesAt(CYuvImage& destination, int x, int y, CYuvImage& source);

// The reverse: the destination-size window of the source at (x, y); the
// halving follows the destination's depth; no chroma when either side has 8
// bits per pixel.
bool CopyYuvPlanesOut(CYuvImage& source, int x, int y, CYuvImage& destination);

// Copies a source of another depth into the destination at (x, y) pixel by
// pixel: the first three bytes of each source pixel go to the first three
// bytes of the destination pixel (a fourth destination byte is left as it
// was). Both sides need at least 3 bytes a pixel.
bool BlitConvertAt(CBaseImage& destination, int x, int y, CBaseImage& source);

// Copies the source (or the rectangle of it, through a view) into the
// destination at (x, y): BlitConvertAt when the depths differ, the planes of
// two planar YUV images, else the rows.
bool BlitImageAt(CBaseImage& destination, int x, int y, CBaseImage& source,
                 const RECT* sourceRect);

// Copies the destination-size window at (x, y) of the source into the
// destination (same depth): planes for planar YUV images, else rows.
bool CopyRectOut(CBaseImage& source, int x, int y, CBaseImage& destination);

// A new image of (w, h) holding that rectangle of the source: a CYuvImage of
// the source's sub-type for a memory YUV source, else a CImageBuffer of the
// source's depth (with the source's palette, or a grey ramp when it has
// none). Null for YUV surfaces, for a rectangle not inside the source and
// when the copy fails.
std::unique_ptr<CBaseImage> CropImage(CBaseImage& source, int x, int y, int w, int h);

// Same-size, same-depth copy: for each row, the destination's row bytes,
// each side stepping by its own pitch.
bool CopyImagePixels(CBaseImage& destination, CBaseImage& source);

// Formats 0 and 1: CopyImagePixels; a planar YUV destination:
// CYuvImage::CopyFrom.
bool CopyImageData(CBaseImage& destination, CBaseImage& source);

// A copy of the image: a CYuvImage for a memory YUV image, a CImageBuffer of
// the same size and depth for formats 0 and 1 (with the palette as in
// CropImage). Null for null, for YUV surfaces and when the copy fails.
std::unique_ptr<CBaseImage> CloneImage(CBaseImage* source);

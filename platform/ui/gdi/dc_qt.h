#pragma once
// The Qt side of the drawing layer, for the window layer's own code (windows
// and the display that show a QImage): device contexts over a QImage and the
// Qt objects behind fonts and regions. Include it only in sources that use
// Qt anyway; widely included headers use dc.h.

#include <QFont>
#include <QImage>
#include <QRegion>
#include <memory>

#include "platform/ui/gdi/dc.h"

// A context drawing into the image, which must outlive the context and keep
// its format and size while the context lives. Formats RGB32, ARGB32 and
// ARGB32_Premultiplied (bytes blue, green, red, fourth byte, taken as they
// are), BGR888 and RGB16; null for others and for a null image.
std::unique_ptr<CDC> CreateDCOnImage(QImage& image);

// The surface the context draws into (null for the screen context). It is
// the context's own; do not copy it to keep it (a copy shares the pixels
// and would detach on the next write).
QImage* GetDCImage(CDC& dc);

const QFont& GetQFont(const CFont& font);
const QRegion& GetQRegion(const CRgn& region);
// A copy of the bitmap's pixels (monochrome and palette bitmaps keep their
// colour tables).
QImage BitmapToQImage(const CBitmap& bitmap);

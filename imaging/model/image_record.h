#pragma once
// The image record: how the library's files (tag icons, thumbnails, scene
// pictures, face pictures) store a picture. Little-endian:
//
//   offset  size  field
//   0       2     width (u16); 0 alone is the empty record (no image)
//   2       2     height (u16)
//   4       2     bits per pixel (u16)
//   6       4     pixel byte count N (int32)
//   10      N     the pixel rows, top-down
//
// N is height * row bytes, with row bytes = width * (bits / 8) rounded up
// to 4 (the rows of a memory image without pitch-16 rounding). An image with
// padded rows (pitch-16 images, views, surfaces) is written row by row in
// that packed form, so every record written reads back; a planar YUV image
// is written as its whole plane block.
//
// Reading gives no image for: no data left (nothing consumed); width 0 or
// 0xFFFF (2 bytes consumed); height 0 (4 bytes consumed); width or height
// of 10,000 or more, or bits per pixel outside 16..32 (the 10-byte header
// consumed, the pixels not). A damaged record gives no image too, so that a
// reader walking a file of records stops at the first bad one without an
// exception: a header cut short (the bytes that were there consumed), a byte
// count that does not match width, height and bits per pixel, or one that
// runs past the end of the data (the header consumed, nothing else read). The
// byte count is checked against the data left before anything is allocated,
// so a record never makes a reader allocate or read more than the data holds.
// Only running out of memory for a valid record throws (std::bad_alloc).

#include <cstdint>
#include <memory>

#include "imaging/model/base_image.h"

class CImageBuffer;
class CStream;

// Largest width and height a record stores (exclusive).
constexpr int kImageRecordMaxSide = 10000;
// Bytes of the header before the pixels.
constexpr int kImageRecordHeaderBytes = 10;

// Writes the record of `image` at the stream's position. Returns the bytes
// written, always positive on success: 2 for the empty record (a null image,
// a width or height of 0 or less or of 10,000 or more, or an image whose lock
// gives nothing), else N + 10. Returns -1 on failure: a write fell short (the
// data may hold part of the record), or a depth that does not fit its u16
// field or a byte count that does not fit its int32 field (nothing written).
// Callers that keep file offsets test for -1 before adding the result.
std::int64_t WriteImageToStream(CBaseImage* image, CStream& stream);

// Reads one record at the stream's position (see above).
std::unique_ptr<CImageBuffer> ReadImageFromStream(CStream& stream);

// The same on a file descriptor (descriptor primitives). A descriptor below
// 1 writes nothing (-1) and reads no image.
std::int64_t WriteImageRecord(CBaseImage* image, int fd);
std::unique_ptr<CImageBuffer> ReadImageRecord(int fd);

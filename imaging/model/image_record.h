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
// Reading gives no image (and is not an error) for: width 0 or 0xFFFF, or
// no data left at all (2 bytes consumed, or none); height 0 (4 bytes
// consumed); width or height of 10,000 or more, or bits per pixel outside
// 16..32 (the 10-byte header consumed, the pixels not). A damaged record
// raises EMyFileFormatError: a header cut short, a byte count that does not
// match width, height and bits per pixel, a byte count that runs past the
// end of the data, or pixels cut short. The byte count is checked against
// the data left before anything is allocated.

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
// written: 2 for the empty record (a null image, a width or height of 0 or
// less or of 10,000 or more, or an image whose lock gives nothing), else
// N + 10; -1 when a write failed. A depth that does not fit its u16 field or
// a byte count that does not fit its int32 field is refused with
// EMyInternalError (nothing written).
std::int64_t WriteImageToStream(CBaseImage* image, CStream& stream);

// Reads one record at the stream's position (see above).
std::unique_ptr<CImageBuffer> ReadImageFromStream(CStream& stream);

// The same on a file descriptor (descriptor primitives). A descriptor below
// 1 writes nothing (-1) and reads no image.
std::int64_t WriteImageRecord(CBaseImage* image, int fd);
std::unique_ptr<CImageBuffer> ReadImageRecord(int fd);

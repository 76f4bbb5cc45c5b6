#pragma once
// Keeping a JPEG's metadata when its picture is written anew (an edited
// picture saved, a picture turned on disk).
//
// The kept segments are the Exif and XMP blocks (APP1), the colour profile
// (APP2) and the IPTC block (APP13), whole and in file order; they go into
// the new file after its SOI and JFIF header. The Exif block is changed in
// place only where it would otherwise lie about the new pixels:
//
// - the Orientation of IFD 0 becomes 1 when the pixels are written upright;
// - the picture's size (ImageWidth and ImageLength of IFD 0, PixelXDimension
//   and PixelYDimension of the Exif IFD, where present) becomes the written
//   picture's size;
// - the embedded thumbnail (IFD 1) is unlinked, because it shows the old
//   picture; its bytes stay in the block, unreferenced.
//
// Every other byte of the kept segments stays as it was. Every offset and
// count is checked against the segment before use; a block whose values
// cannot be changed is left as it is.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CBaseImage;

// The metadata segments of a JPEG file's bytes (marker and length
// included), in file order; empty when the bytes are no readable JPEG or
// hold none.
std::vector<BYTE> CollectJpegMetadata(const std::vector<BYTE>& file);
// The same for a file on disk; empty when it cannot be read.
std::vector<BYTE> ReadJpegMetadata(const std::string& path);

// Sets the Orientation of the first Exif segment among kept segments (as
// CollectJpegMetadata gives them) to 1, as ResetExifOrientation does. True
// when it had the tag and now says 1.
bool ResetMetadataOrientation(std::vector<BYTE>& metadata);

// Updates the first Exif segment among kept segments for pixels written at
// width x height: the size tags where present, and the thumbnail unlinked.
// False when there is no Exif segment or its TIFF block cannot be read.
bool UpdateMetadataForPixels(std::vector<BYTE>& metadata, int width, int height);

// Sets the Orientation of IFD 0 to 1 in an Exif APP1 segment held whole
// (FF E1, the length, "Exif\0\0" and the TIFF block; `size` bytes at
// `segment`), changing only the two bytes of the value. True when the
// segment had the tag (SHORT, one value) and it now says 1; false, with the
// bytes unchanged, when the segment is no Exif segment, has no such tag, or
// any offset or count runs past its end.
bool ResetExifOrientation(BYTE* segment, std::size_t size);

// Removes every Exif segment from kept segments (a block whose orientation
// cannot be made to match the pixels is not kept).
void DropExifSegments(std::vector<BYTE>& metadata);

// The encoded JPEG with the metadata inserted after its SOI and JFIF header.
std::vector<BYTE> InsertJpegMetadata(const std::vector<BYTE>& encoded, const std::vector<BYTE>& metadata);

// Encodes the picture as a JPEG at `quality` carrying the metadata; false
// when it cannot be encoded.
bool EncodeJpegWithMetadata(CBaseImage& image, int quality, const std::vector<BYTE>& metadata,
                            std::vector<BYTE>* bytes);

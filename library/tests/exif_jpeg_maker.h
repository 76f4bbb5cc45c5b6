#pragma once
// Camera-like JPEG pictures for the library's tests and benchmarks: a
// picture made with our encoder, with an Exif block (Make, Model, the date
// taken and shooting values) built with libexif in an APP1 segment after
// the JFIF header.
//
// A picture may instead be four flat quadrants of the colours below, so that
// a test can tell which stored corner ends up where after a turn or a flip.

#include <cstdint>
#include <string>
#include <vector>

namespace corvala::testing {

struct CExifJpegSpec {
  int width = 320;
  int height = 240;
  std::uint32_t seed = 1;
  int quality = 90;
  // Empty texts leave their tags out; no tag at all leaves out the block.
  std::string make = "ACME";
  std::string model = "ACME X1";
  // "YYYY:MM:DD hh:mm:ss".
  std::string dateTaken = "2004:07:15 10:20:30";
  // The shooting values (focal length 35 mm, f/2.8, 1/125 s, ISO 200,
  // flash 0) are written when true.
  bool shootingValues = true;
  // Windows title (XPTitle), left out when empty.
  std::string xpTitle;
  // Exif Orientation (1 to 8, any other value is written as it is), left
  // out when 0.
  int orientation = 0;
  // PixelXDimension and PixelYDimension (SHORT) of the stored size, as
  // cameras write them.
  bool pixelDimensions = false;
  // The Exif block in big-endian (Motorola) byte order instead of
  // little-endian.
  bool bigEndianExif = false;
  // Four flat quadrants (kQuadrantColours) instead of the noisy gradient.
  bool quadrants = false;
  // A photograph-like scene instead of the noisy gradient: sky and ground,
  // hard-edged shapes, texture at several scales and a fine grain. At
  // quality 90 it compresses about as a camera picture does, where the
  // gradient's per-pixel noise makes files several times larger.
  bool scene = false;
};

struct CQuadrantColour {
  int r, g, b;
};
// The stored picture's top-left, top-right, bottom-left and bottom-right
// quadrants, far enough apart to survive JPEG.
inline constexpr CQuadrantColour kQuadrantColours[4] = {
    {220, 30, 30}, {30, 200, 40}, {30, 40, 220}, {230, 220, 40}};

// What a JPEG file's Exif block says, read back with libexif as the file
// has it (none of the library's repairs): `found` false when the file has
// no readable block; a missing tag leaves its field empty or 0.
struct CExifFields {
  bool found = false;
  std::string make;
  std::string model;
  std::string dateTaken;  // DateTimeOriginal
  int orientation = 0;
  int pixelWidth = 0;   // PixelXDimension
  int pixelHeight = 0;  // PixelYDimension
  bool thumbnailIfd = false;  // IFD 1 has entries
};
CExifFields ReadExifFields(const std::string& path);

// The file's bytes; empty when the picture cannot be encoded.
std::vector<std::uint8_t> MakeExifJpeg(const CExifJpegSpec& spec);
// Writes MakeExifJpeg to a file; false on failure.
bool WriteExifJpeg(const std::string& path, const CExifJpegSpec& spec);

}  // namespace corvala::testing

#pragma once
// CTiffCodec: TIFF pictures through libtiff, over the codec's stream. It
// serves the system picture reader (files of the ".tif" and ".tiff" type)
// and the TIFF saves of the image files.
//
// Reading takes the first picture of the file, in any layout libtiff's RGBA
// interface knows (bilevel, grey, palette, RGB, CMYK, YCbCr, with or without
// alpha, strips or tiles, every compression libtiff was built with), top row
// first. A 32-bit target receives the file's alpha without premultiplication
// (255 when the file has none); a 24-bit target the colours alone. Pictures
// of more than kMaxTiffPixels pixels, or with a side above kMaxTiffSide, are
// refused.
//
// Writing stores an 8-bit RGB picture, LZW-compressed, for 24- and 32-bit
// images (the fourth byte is not kept), and a palette picture for 8-bit
// images (their palette, or a grey ramp when they have none).
//
// Failures are reported as false with a text in GetErrorText() (libtiff's
// own message where it gave one); nothing throws and libtiff prints nothing.

#include <cstdint>
#include <string>

#include "imaging/model/image_codec.h"

constexpr std::int64_t kMaxTiffPixels = std::int64_t{1} << 28;
constexpr std::int64_t kMaxTiffSide = 1000000;

class CTiffCodec : public CImageCodec {
 public:
  CTiffCodec();
  ~CTiffCodec() override;

  // Read mode reads the first picture's header: width, height, and as bits
  // per pixel the file's bits per sample x samples per pixel.
  bool Open(const char* path, int mode, CStream* stream) override;
  // Decodes into a 24- or 32-bit image of the picture's size.
  bool Decode(CBaseImage& target) override;
  // Writes an 8-, 24- or 32-bit image; `option` is ignored. 1 on success.
  std::int64_t Encode(CBaseImage& image, int option) override;

  const std::string& GetErrorText() const { return m_error; }

 private:
  bool Fail(const std::string& text);

  std::string m_error;
};

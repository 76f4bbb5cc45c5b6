#pragma once
// CPngCodec: the PNG member of the codec family, over libpng.
//
// Reading is by path only: Open and Decode open the file themselves (a
// stream handed to Open is kept but never read, so a stream without a path
// cannot be decoded). Open reports the file's depth; Decode fills a 24- or
// 32-bit image of exactly the file's size with blue, green, red (and alpha:
// the file's, or 255 when it has none), 16-bit samples cut to 8 bits,
// palettes and low grey depths expanded, interlaced files assembled from
// their seven passes, and the gamma rule below applied (the system picture
// reader, ReadPngPicture, applies the same rule).
//
// Writing takes 24- and 32-bit images and stores 8-bit RGB (colour type 2)
// or RGB with alpha (colour type 6, every alpha 255: the image's fourth byte
// is not kept), not interlaced, through the codec's stream.
//
// Failures (damaged or truncated files, libpng errors, short writes) are
// reported as false, with a text in GetErrorText(); nothing throws.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/model/image_codec.h"

class CImageBuffer;

// The screen gamma of PNG decoding: the value of the environment variable
// SCREEN_GAMMA (its leading number) when it lies from 0.001 to 1000, else
// 2.2 (a value libpng cannot take would fail every decode).
double GetPngScreenGamma();

// The file gamma used with it: 0.45455 for files with an sRGB chunk or
// without a gAMA chunk, else the gAMA value.
constexpr double kPngDefaultFileGamma = 0.45455;
constexpr double kPngDefaultScreenGamma = 2.2;

class CPngCodec : public CImageCodec {
 public:
  CPngCodec();
  ~CPngCodec() override;

  // Read mode: keeps `stream` (not owned, never read), then reads the
  // header from the file at `path`. The reported depth is channels x bit
  // depth, where channels is 1 for palette and grey files, 3 for colour
  // files and 4 (at 8 bits) when the file has an alpha channel, and a bit
  // depth above 8 counts as 8; a depth of 1 is refused. Write mode: uses
  // `stream`, or creates the file at `path`.
  bool Open(const char* path, int mode, CStream* stream) override;
  // Decodes into a 24- or 32-bit image of the file's size.
  bool Decode(CBaseImage& target) override;
  // Writes a 24- or 32-bit image; `option` is ignored. 1 on success.
  std::int64_t Encode(CBaseImage& image, int option) override;

  // The header as libpng reported it at the last Open or Decode.
  int GetColorType() const { return m_colorType; }
  int GetBitDepth() const { return m_bitDepth; }
  int GetInterlaceType() const { return m_interlaceType; }
  int GetFilterType() const { return m_filterType; }
  int GetCompressionType() const { return m_compressionType; }
  // Bits per pixel of the rows libpng handed out at the last Decode.
  int GetOutputBitsPerPixel() const { return m_outputBitsPerPixel; }
  // Interlace passes of the last Decode (1, or 7 for Adam7 files).
  int GetPassCount() const { return m_passes; }
  // The palette of the last Decode of a palette file: entries of (red,
  // green, blue, 0), unused entries 0.
  const std::array<std::uint32_t, 256>& GetPalette() const { return m_palette; }
  // Why the last operation failed; empty after a success.
  const std::string& GetErrorText() const { return m_error; }

 private:
  bool Fail(const char* text);

  std::string m_path;
  int m_colorType = 0;
  int m_bitDepth = 0;
  int m_interlaceType = 0;
  int m_filterType = 0;
  int m_compressionType = 0;
  int m_outputBitsPerPixel = 0;
  int m_passes = 0;
  std::array<std::uint32_t, 256> m_palette{};
  std::string m_error;
};

// Reads any PNG file (every colour type and depth, 1-bit included, with the
// codec's gamma rule) as the system's picture reader does: a new image of
// the file's size at `bitsPerPixel` (24 or 32; alpha is the file's, 255
// without one).
// *fileBitsPerPixel (when given) receives the file's own depth: bit depth x
// channels (palette and grey 1, grey with alpha 2, RGB 3, RGBA 4). Null on
// failure, with the reason in *error (when given).
std::unique_ptr<CImageBuffer> ReadPngPicture(const char* path, int bitsPerPixel,
                                             int* fileBitsPerPixel, std::string* error);

#pragma once
// CJpegCodec: the JPEG member of the codec family, on libjpeg (interface
// version 62), and the JPEG load and save helpers built on it.
//
// Decoding picks the library's reduced DCT scale (1/2, 1/4, 1/8) whenever
// the target is small enough, and finishes any remaining size change with
// the row-fed resamplers. Targets:
// - RGB images (formats 0 and 1): 32-bit blue, green, red, X rows; 24 bits
//   or fewer go through a 32-bit temporary and a depth conversion. A colour
//   (YCbCr) file is delivered by the library as Y, Cb, Cr rows, converted
//   with the program's own 4:4:4 row converter of the CPU level
//   (Yuv444ToRgb32RowTable, its plain form where the level has none;
//   yuv_convert.h), X = 0; grey and RGB-coded files take the library's own
//   rows; CMYK and YCCK files are refused.
// - planar YUV images (CYuvImage, format 2) of every sub-type, from the
//   file's own components without an RGB step: 4:4:4 rows as decoded
//   (chroma upsampled by the library), 4:2:2 chroma as the mean of each
//   horizontal pair, 4:2:0 chroma as the truncated mean of each 2 x 2 block,
//   except that a 4:2:0 file decoded at full size into a 4:2:0 image of its
//   size takes the file's chroma planes as stored (the library's raw-data
//   output). A one-component file gives neutral chroma (128).
// - YUY2 surfaces (formats 3 and 4): packed rows (each chroma pair averaged,
//   rounding up from level 1). YV12 surfaces (format 5) are refused.
//
// Encoding writes a baseline JFIF file: YCbCr with luminance sampled 2 x 2
// and both chroma components 1 x 1 (4:2:0) for colour input, a one-component
// grey file for 8-bit images (any palette is ignored). 4:2:0 and grey 4:2:0
// YUV images go in as raw planes (the library's raw-data input); 4:4:4,
// 4:2:2 and YUY2 input is handed over as full-width YCbCr rows and reduced
// by the library.
//
// Failures never raise out of the codec: every library error ends in
// EMyFileFormatError inside, and Open, Decode and Encode report false (or 0
// bytes). The library's last message is kept (GetLastMessage).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_codec.h"

class CImageBuffer;
struct JpegLibraryBlock;

// The default quality of the program's own picture saves.
constexpr int kJpegDefaultQuality = 90;
// The initial block of the memory stream of EncodeJpegToMemory.
constexpr std::int64_t kJpegMemoryStreamBytes = 40960;

class CJpegCodec : public CImageCodec {
 public:
  CJpegCodec();
  ~CJpegCodec() override;

  // Read mode: reads the header (an image is required); width, height,
  // bits per pixel (components x 8) and the YUV sub-type (2 for a
  // one-component file, 6 otherwise) are then valid. Write mode: prepares
  // the compressor on the stream. False on any failure.
  bool Open(const char* path, int mode, CStream* stream) override;
  // Decodes the whole picture into `target` (any size: scaled and resampled
  // to fit). Once per Open.
  bool Decode(CBaseImage& target) override;
  // Encodes at `quality` (the library's 0 to 100 scale, baseline tables);
  // the bytes written, 0 on failure.
  std::int64_t Encode(CBaseImage& image, int quality) override;

  // Turns a wanted size into the size that the nearest DCT scale of this
  // file produces (ChooseScaleDenominator on the file's size); returns the
  // scale index 0 to 3.
  int ChooseScale(LONG* width, LONG* height) const;

  // A new image of (w, h) (after ChooseScale and, with keepAspect, fitted to
  // the scaled picture's aspect) decoded from the file: a CYuvImage of
  // sub-type 6 when `format` is nonzero and the file has colour, else a
  // CImageBuffer of `bitsPerPixel`. Null on failure.
  std::unique_ptr<CBaseImage> CreateOutputImage(int width, int height, int bitsPerPixel, int format,
                                                bool keepAspect);

  // The file's pixel layout after Open: 2 one component, 3 chroma sampled
  // 2 x 2, 5 chroma sampled 2 x 1, 6 otherwise.
  int GetFileLayout() const { return m_fileLayout; }
  // What the last Decode did: the DCT scale denominator (1, 2, 4 or 8),
  // whether the result was resampled, whether the raw planes were used.
  int GetDecodeDenominator() const { return m_decodeDenominator; }
  bool DecodeResampled() const { return m_decodeResampled; }
  bool DecodeUsedRawData() const { return m_decodeRaw; }
  // The library's last message (an error, or the first warning of a
  // decode), empty when none.
  std::string GetLastMessage() const;
  // Warnings the library issued on the current object.
  long GetWarningCount() const;

 private:
  enum class State { kClosed, kHeaderRead, kDecoded, kWriting };

  // Destroys the library objects and forgets the stream.
  void Reset();
  bool DecodeInto(CBaseImage& target);
  std::int64_t EncodeImage(CBaseImage& image, int quality);

  std::unique_ptr<JpegLibraryBlock> m_library;
  bool m_decompressing = true;
  State m_state = State::kClosed;
  int m_fileLayout = 0;
  int m_decodeDenominator = 0;
  bool m_decodeResampled = false;
  bool m_decodeRaw = false;
};

// A new 32-, 24- or 8-bit (bitsPerPixel) memory image of the file's size, or
// null. `path` is UTF-8 and used when `stream` is null.
std::unique_ptr<CImageBuffer> LoadJpegFile(const char* path, int bitsPerPixel, CStream* stream);

// Decodes into the caller's image: with aspectX and aspectY both nonzero
// into the aspect box (CAspectBox) of the picture's scaled size, the bands
// around it filled with fillColor when it is 0 or more; else over the whole
// image.
bool LoadJpegFileScaled(const char* path, CBaseImage& target, CStream* stream, int aspectX,
                        int aspectY, int fillColor, bool stretch);

// Open, then CreateOutputImage; a width or height below 0 means the file's.
std::unique_ptr<CBaseImage> DecodeJpegResized(const char* path, int width, int height,
                                              int bitsPerPixel, int format, bool keepAspect,
                                              CStream* stream);

// Open in write mode and Encode; true when both succeed.
bool SaveJpegFile(CBaseImage& image, const char* path, int quality, CStream* stream);

// Encodes into a memory stream (40,960 bytes to start with) and returns the
// bytes written, 0 for a null image or a failure; `bytes` (optional)
// receives them.
std::int64_t EncodeJpegToMemory(CBaseImage* image, int quality, std::vector<BYTE>* bytes = nullptr);

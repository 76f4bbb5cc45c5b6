#pragma once
// CGifReader: reads the first picture of a GIF file (GIF87a or GIF89a)
// through giflib, for the image-file layer's GIF loading. It has the
// CImageCodec shape (Open, then Decode into a caller-made image) but writes
// nothing.
//
// The picture is the logical screen (widened when the first frame reaches
// past it) with the first frame drawn at its place; interlaced frames are
// put in row order. A 32-bit target gets blue, green, red and 255 for the
// frame's opaque pixels, and 0, 0, 0, 0 for transparent pixels (the
// transparent index of a graphic control block before the frame) and for
// the screen around the frame; a 24-bit target the same without the fourth
// byte. An 8-bit target gets the indices (transparent or background index
// around the frame) and, in its palette, the colour table as blue, green,
// red, 0. Indices past the colour table read as black.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_codec.h"
#include "platform/win/types.h"

class CImageBuffer;
struct GifFileType;

class CGifReader : public CImageCodec {
 public:
  CGifReader();
  ~CGifReader() override;

  // Read mode only. Reads the screen descriptor and the records up to the
  // first frame's descriptor; sets width and height (the picture size
  // above) and bitsPerPixel 8. False, with GetError() set, for a file that
  // is not a GIF, holds no frame or no colour table, or is damaged.
  bool Open(const char* path, int mode, CStream* stream) override;
  // Target: exactly width x height at 8, 24 or 32 bits. Reads the frame's
  // pixels on the first call (later calls reuse them). False, with
  // GetError() set, when the data is damaged or short. Never throws.
  bool Decode(CBaseImage& target) override;
  // Writing is CGifCodec's: always 0.
  std::int64_t Encode(CBaseImage& image, int option) override;

  // Why the last Open or Decode failed ("" after a success).
  const std::string& GetError() const { return m_error; }
  // The first frame's rectangle within the picture.
  int GetFrameLeft() const { return m_frameLeft; }
  int GetFrameTop() const { return m_frameTop; }
  int GetFrameWidth() const { return m_frameWidth; }
  int GetFrameHeight() const { return m_frameHeight; }
  // The transparent index, or -1.
  int GetTransparentIndex() const { return m_transparent; }

 private:
  struct GifCloser {
    void operator()(GifFileType* gif) const;
  };
  bool Fail(const std::string& what, int gifError);
  bool ReadFrame();

  std::unique_ptr<GifFileType, GifCloser> m_gif;
  std::string m_error;
  // The colour table in use: 256 entries of red, green, blue.
  std::vector<BYTE> m_colours;
  std::vector<BYTE> m_indices;  // frame width x height, row order
  bool m_haveIndices = false;
  bool m_interlaced = false;
  int m_frameLeft = 0;
  int m_frameTop = 0;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  int m_transparent = -1;
  int m_background = 0;
};

// Convenience: a new image of the file's picture at `bitsPerPixel` (8, 24
// or 32), or null. `error` (when given) receives the reason of a failure.
std::unique_ptr<CImageBuffer> LoadGifFirstFrame(const char* path, int bitsPerPixel,
                                                std::string* error = nullptr);

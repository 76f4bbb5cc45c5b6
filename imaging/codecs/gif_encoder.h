#pragma once
// CGifCodec: the writing side of GIF in the CImageCodec family. A 24- or
// 32-bit image becomes one GIF89a picture of at most 256 colours: the octree
// quantiser makes the palette, every pixel takes its nearest entry, and the
// index rows are LZW-compressed. Reading GIF files is CGifReader's job
// (gif_reader.h); this codec decodes nothing.
//
// File written: "GIF89a"; logical screen (width, height, packed 0xE7: a
// global table of 256 entries, 8-bit colour resolution; background 0, aspect
// 0); the 768-byte global table (red, green, blue); the image descriptor
// (0x2C, left 0, top 0, width, height, packed 0); minimum code size 8; the
// data sub-blocks; the block terminator 0; the trailer 0x3B. No extension
// blocks (no transparency, no animation).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/codecs/lzw_encoder.h"
#include "imaging/codecs/octree_quantizer.h"
#include "imaging/model/image_codec.h"
#include "platform/win/types.h"

class CImageBuffer;

// One picture ready to be written: its size, its palette (blue, green, red,
// 0) and its 8-bit index rows (rows padded to a multiple of 4 bytes).
struct CGifFrame {
  CGifFrame();
  ~CGifFrame();

  WORD width = 0;
  WORD height = 0;
  std::array<BYTE, 1024> palette{};
  std::unique_ptr<CImageBuffer> indices;
};

class CGifCodec : public CImageCodec {
 public:
  CGifCodec();
  ~CGifCodec() override;

  // Attaches the stream, or opens (and owns) a file stream on `path` in the
  // given mode; keeps the path. Reads nothing.
  bool Open(const char* path, int mode, CStream* stream) override;
  // Decodes nothing and reports success.
  bool Decode(CBaseImage& target) override;
  // 24 or 32 bits (sides 1 to 65535) only; `option` is ignored. 1 when
  // every write succeeded, 0 otherwise.
  std::int64_t Encode(CBaseImage& image, int option) override;

  const std::string& GetPath() const { return m_path; }
  // The quantiser of the last Encode (its palette stays readable).
  const COctreeQuantizer& GetQuantizer() const { return m_quantizer; }

 private:
  // Quantises the image into a new frame; null when it cannot.
  std::unique_ptr<CGifFrame> MakeFrame(CBaseImage& image);

  std::string m_path;
  COctreeQuantizer m_quantizer;
  CLzwEncoder m_lzw;
};

/*
 * Writes one image as a single-picture GIF. Open only attaches the stream; Encode has MakeFrame
 * reduce the image to a palette and 8-bit indices, then sends header, colour table, descriptor,
 * compressed data and trailer in file order. Any failed step ends Encode with 0, and bytes already
 * written stay in the stream. The quantiser is a member, so its palette can be read until the next
 * Encode.
 */
#include "imaging/codecs/gif_encoder.h"

#include <cstring>
#include <new>

#include "imaging/codecs/codec_support.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"

namespace {

using codec_support::Put16;
using codec_support::WriteAll;


}  // namespace

// Defined here, where CImageBuffer is a complete type, as the unique_ptr member needs for its
// destruction.
CGifFrame::CGifFrame() = default;
CGifFrame::~CGifFrame() = default;

CGifCodec::CGifCodec() = default;

CGifCodec::~CGifCodec() = default;

bool CGifCodec::Open(const char* path, int mode, CStream* stream) {
  m_path = path ? path : "";
  if (mode != kCodecRead && mode != kCodecWrite) return false;
  return AttachStream(path, mode, stream);
}

bool CGifCodec::Decode(CBaseImage& /*target*/) { return true; }

std::unique_ptr<CGifFrame> CGifCodec::MakeFrame(CBaseImage& image) {
  auto frame = std::make_unique<CGifFrame>();
  // The casts lose nothing because Encode admits only sides up to 65535.
  frame->width = static_cast<WORD>(image.GetWidth());
  frame->height = static_cast<WORD>(image.GetHeight());
  frame->indices = std::make_unique<CImageBuffer>(image.GetWidth(), image.GetHeight(), 8);
  if (!frame->indices->GetBits() || !m_quantizer.Quantize(image, *frame->indices)) return nullptr;
  const auto& rgb = m_quantizer.GetPalette();
  for (int i = 0; i < COctreeQuantizer::kMaxColours; ++i) {
    // Red, green, blue triples become blue, green, red, 0: entry 5 takes rgb[17], rgb[16], rgb[15]
    // into palette[20] to palette[22].
    frame->palette[static_cast<std::size_t>(i) * 4 + 0] = rgb[static_cast<std::size_t>(i) * 3 + 2];
    frame->palette[static_cast<std::size_t>(i) * 4 + 1] = rgb[static_cast<std::size_t>(i) * 3 + 1];
    frame->palette[static_cast<std::size_t>(i) * 4 + 2] = rgb[static_cast<std::size_t>(i) * 3 + 0];
    frame->palette[static_cast<std::size_t>(i) * 4 + 3] = 0;
  }
  return frame;
}

std::int64_t CGifCodec::Encode(CBaseImage& image, int /*option*/) {
  if (!m_stream || !codec_support::IsEncodableRgb(image)) return 0;
  const int width = image.GetWidth();
  const int height = image.GetHeight();

  std::unique_ptr<CGifFrame> frame;
  // The frame is complete before the first write, so running out of memory here leaves the stream
  // untouched.
  try {
    frame = MakeFrame(image);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!frame) return 0;

  CStream& s = *m_stream;
  // Header, logical screen, global colour table.
  BYTE head[6 + 7 + 768];
  std::memcpy(head, "GIF89a", 6);
  Put16(head + 6, frame->width);
  Put16(head + 8, frame->height);
  // The top bit announces a global table, and the low three bits, 7, give it 2^(7+1) = 256
  // entries, matching the 768 bytes below.
  head[10] = 0xE7;
  head[11] = 0;
  head[12] = 0;
  for (int i = 0; i < 256; ++i) {
    head[13 + i * 3 + 0] = frame->palette[static_cast<std::size_t>(i) * 4 + 2];
    head[13 + i * 3 + 1] = frame->palette[static_cast<std::size_t>(i) * 4 + 1];
    head[13 + i * 3 + 2] = frame->palette[static_cast<std::size_t>(i) * 4 + 0];
  }
  if (!WriteAll(s, head, sizeof head)) return 0;

  // Image descriptor and minimum code size.
  BYTE descriptor[10 + 1];
  descriptor[0] = 0x2C;
  Put16(descriptor + 1, 0);
  Put16(descriptor + 3, 0);
  Put16(descriptor + 5, frame->width);
  Put16(descriptor + 7, frame->height);
  descriptor[9] = 0;
  descriptor[10] = 8;
  if (!WriteAll(s, descriptor, sizeof descriptor)) return 0;

  CImageBuffer& indices = *frame->indices;
  // The pitch is passed separately because rows are padded: a width of 5 has rows 8 bytes apart.
  if (!m_lzw.Compress(s, indices.GetBits(), width, height, indices.GetPitch())) return 0;

  const BYTE tail[2] = {0x00, 0x3B};  // block terminator, trailer
  if (!WriteAll(s, tail, sizeof tail)) return 0;
  return 1;
}

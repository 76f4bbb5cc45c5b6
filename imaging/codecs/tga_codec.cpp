/*
 * Reads and writes Targa files through the codec interface. Open parses the 18-byte header and
 * checks the declared sizes against the stream length before it stores anything; DecodePixels then
 * relies on those checks and works from m_header, seeking to absolute offsets, so a decode does
 * not depend on where the stream was left. Inside it, both the plain and the run-length path fill
 * one row buffer with stored bytes, and a shared putRow step handles flipping, mirroring and
 * conversion to blue, green, red. Encode goes the other way with a fixed header layout and raw
 * rows.
 */
#include "imaging/codecs/tga_codec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/codec_support.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_convert.h"

namespace {

using codec_support::ReadExact;
using codec_support::ThrowFormat;
using codec_support::WriteAll;

// A 15- or 16-bit value as blue, green, red (the attribute bit dropped).
void PutFiveBit(unsigned v, BYTE* dst) {
  // Each shift leaves a five-bit channel in the top of the byte and the cast cuts off the rest, so
  // the low three bits are zero: 0x7FFF gives 248, 248, 248, not 255. Bit 15 lands above the byte
  // in the red line and is lost there.
  dst[0] = static_cast<BYTE>(v << 3);
  dst[1] = static_cast<BYTE>((v >> 5) << 3);
  dst[2] = static_cast<BYTE>((v >> 10) << 3);
}

// The run-length types are the plain ones plus 8: 1 becomes 9, 2 becomes 10, 3 becomes 11.
bool IsUncompressed(int type) { return type == 1 || type == 2 || type == 3; }
bool IsRunLength(int type) { return type == 9 || type == 10 || type == 11; }

}  // namespace

// Fields are stored byte by byte, low byte first, so neither struct padding nor the host's byte
// order reaches the file. A width of 640 (0x0280) becomes 0x80, 0x02 at offsets 12 and 13. The
// caller provides at least 18 bytes.
void PackTgaHeader(const TgaHeader& h, BYTE* out) {
  out[0] = h.idLength;
  out[1] = h.colorMapType;
  out[2] = h.imageType;
  out[3] = static_cast<BYTE>(h.colorMapFirst);
  out[4] = static_cast<BYTE>(h.colorMapFirst >> 8);
  out[5] = static_cast<BYTE>(h.colorMapLength);
  out[6] = static_cast<BYTE>(h.colorMapLength >> 8);
  out[7] = h.colorMapEntrySize;
  out[8] = static_cast<BYTE>(h.xOrigin);
  out[9] = static_cast<BYTE>(h.xOrigin >> 8);
  out[10] = static_cast<BYTE>(h.yOrigin);
  out[11] = static_cast<BYTE>(h.yOrigin >> 8);
  out[12] = static_cast<BYTE>(h.width);
  out[13] = static_cast<BYTE>(h.width >> 8);
  out[14] = static_cast<BYTE>(h.height);
  out[15] = static_cast<BYTE>(h.height >> 8);
  out[16] = h.pixelDepth;
  out[17] = h.descriptor;
}

TgaHeader UnpackTgaHeader(const BYTE* in) {
  // Low byte first: 0x80, 0x02 reads back as 640.
  auto word = [in](int at) { return static_cast<WORD>(in[at] | (in[at + 1] << 8)); };
  TgaHeader h;
  h.idLength = in[0];
  h.colorMapType = in[1];
  h.imageType = in[2];
  h.colorMapFirst = word(3);
  h.colorMapLength = word(5);
  h.colorMapEntrySize = in[7];
  h.xOrigin = word(8);
  h.yOrigin = word(10);
  h.width = word(12);
  h.height = word(14);
  h.pixelDepth = in[16];
  h.descriptor = in[17];
  return h;
}

CTgaCodec::CTgaCodec() = default;

CTgaCodec::~CTgaCodec() = default;

bool CTgaCodec::Open(const char* path, int mode, CStream* stream) {
  // The old picture's header and size are cleared first, so a failed Open leaves zero sides, which
  // DecodePixels refuses.
  m_header = TgaHeader{};
  m_width = m_height = m_bitsPerPixel = m_yuvSubType = 0;
  if (mode != kCodecRead && mode != kCodecWrite) return false;
  if (!AttachStream(path, mode, stream)) return false;
  if (mode == kCodecWrite) return true;

  CStream& s = *m_stream;
  m_streamSize = s.GetSize();
  if (m_streamSize < 0 || s.Seek(0, 0) != 0) return false;
  BYTE raw[kTgaHeaderSize];
  if (!ReadExact(s, raw, sizeof raw)) return false;
  const TgaHeader h = UnpackTgaHeader(raw);

  const int depth = h.pixelDepth;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  if (h.width == 0 || h.height == 0) return false;
  // Rounded up to whole bytes, so 15-bit pixels take 2. The sums here are 64-bit because width
  // times height can reach 65535 x 65535, more than an int holds.
  const std::int64_t pixelBytes = (depth + 7) / 8;
  const std::int64_t mapBytes =
      static_cast<std::int64_t>(h.colorMapLength) * ((h.colorMapEntrySize + 7) / 8);
  const std::int64_t dataStart = static_cast<std::int64_t>(kTgaHeaderSize) + h.idLength + mapBytes;
  const std::int64_t pixels = static_cast<std::int64_t>(h.width) * h.height;
  if (IsUncompressed(h.imageType)) {
    // For 100 x 50 at 24 bits with no id or map, the stream needs at least 18 + 15000 bytes.
    // Longer files pass, so trailing data is accepted.
    if (m_streamSize < dataStart + pixels * pixelBytes) return false;
  } else if (IsRunLength(h.imageType)) {
    // A packet holds at most 128 pixels in at least 1 + pixel bytes.
    if (m_streamSize < dataStart) return false;
    // At 24 bits the smallest packet is 4 bytes, so 400 data bytes hold at most 100 packets or
    // 12800 pixels. This stops a tiny file from claiming a huge picture; the exact check comes
    // packet by packet in DecodePixels.
    const std::int64_t packets = (m_streamSize - dataStart) / (1 + pixelBytes);
    if (pixels > packets * 128) return false;
  } else {
    return false;
  }

  // Stored only after the checks have passed; DecodePixels relies on the depth and type tests
  // above.
  m_header = h;
  m_width = h.width;
  m_height = h.height;
  m_bitsPerPixel = depth == 15 ? 16 : depth;
  m_yuvSubType = 0;
  return true;
}

bool CTgaCodec::Decode(CBaseImage& target) {
  // DecodePixels reports bad data by throwing from any depth of its loops; this wrapper turns that
  // into the returned result.
  return codec_support::DecodeWithoutThrowing([&] { DecodePixels(target); });
}

void CTgaCodec::DecodePixels(CBaseImage& target) {
  const TgaHeader& h = m_header;
  if (!m_stream || m_width < 1 || m_height < 1) ThrowFormat();
  if (!codec_support::IsRgbTargetOfSize(target, m_width, m_height)) ThrowFormat();
  const int targetDepth = target.GetBitsPerPixel();
  CStream& s = *m_stream;
  const int depth = h.pixelDepth;
  const int pixelBytes = (depth + 7) / 8;
  const int entryBytes = (h.colorMapEntrySize + 7) / 8;
  const std::int64_t mapBytes = static_cast<std::int64_t>(h.colorMapLength) * entryBytes;

  // 1. The palette of 8-bit files.
  if (depth == 8) {
    // Entries outside the file's map stay black, and nothing remains from an earlier decode.
    m_palette.fill(0);
    if (h.imageType == 3 || h.imageType == 11) {
      FillGreyPalette(m_palette.data());
    } else if (h.colorMapLength != 0) {
      // Keeps the writes below inside the 256 entries: first 16 with length 240 just fits, length
      // 241 is refused.
      if (h.colorMapFirst + h.colorMapLength > 256) ThrowFormat();
      const int size = h.colorMapEntrySize;
      // Leaves entryBytes at 2, 3 or 4, so reading e[0] to e[2] below stays inside the entry.
      if (size != 15 && size != 16 && size != 24 && size != 32) ThrowFormat();
      std::vector<BYTE> map(static_cast<std::size_t>(mapBytes));
      const std::int64_t at = static_cast<std::int64_t>(kTgaHeaderSize) + h.idLength;
      if (s.Seek(at, 0) != at || !ReadExact(s, map.data(), mapBytes)) ThrowFormat();
      for (int i = 0; i < h.colorMapLength; ++i) {
        const BYTE* e = map.data() + static_cast<std::size_t>(i) * entryBytes;
        BYTE* p = m_palette.data() + (h.colorMapFirst + i) * 4;
        if (entryBytes == 2) {
          PutFiveBit(static_cast<unsigned>(e[0] | (e[1] << 8)), p);
        } else {
          p[0] = e[0];
          p[1] = e[1];
          p[2] = e[2];
        }
        p[3] = 0;
      }
    }
  }

  // 2. Pixel rows.
  const std::int64_t dataStart = static_cast<std::int64_t>(kTgaHeaderSize) + h.idLength + mapBytes;
  // A colour map is skipped by its declared size even when the pixels are deeper than 8 bits and
  // do not use it.
  if (s.Seek(dataStart, 0) != dataStart) ThrowFormat();
  CImageLock lock(target);
  if (!lock) ThrowFormat();

  const int width = m_width;
  const int height = m_height;
  const bool topFirst = (h.descriptor & 0x20) != 0;
  const bool mirrored = (h.descriptor & 0x10) != 0;
  const int targetBytes = targetDepth / 8;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
  std::vector<BYTE> row(rowBytes);

  // 3. One stored row of pixels into the target. Grey files (types 3 and
  // 11) of 16 bits hold a grey byte and an alpha byte per pixel. A 32-bit
  // target's fourth byte is the file's alpha where it has one and 0
  // otherwise, so that no byte of the target is left as it was.
  const bool greyAlpha = pixelBytes == 2 && (h.imageType == 3 || h.imageType == 11);
  auto putRow = [&](int storedRow) {
    // Without the top-first bit, stored row 0 is the bottom one: in a picture 4 high it goes to y
    // = 3.
    const int y = topFirst ? storedRow : height - 1 - storedRow;
    BYTE* line = lock.Bits() + static_cast<std::int64_t>(y) * target.GetPitch();
    for (int x = 0; x < width; ++x) {
      const BYTE* src = row.data() + static_cast<std::size_t>(x) * pixelBytes;
      BYTE* dst = line + static_cast<std::int64_t>(mirrored ? width - 1 - x : x) * targetBytes;
      BYTE alpha = 0;
      switch (pixelBytes) {
        case 1: {
          // An index byte is at most 255, so the entry is within the 1024 palette bytes whatever
          // the file holds.
          const BYTE* entry = m_palette.data() + src[0] * 4;
          dst[0] = entry[0];
          dst[1] = entry[1];
          dst[2] = entry[2];
          break;
        }
        case 2:
          if (greyAlpha) {
            dst[0] = dst[1] = dst[2] = src[0];
            alpha = src[1];
          } else {
            PutFiveBit(static_cast<unsigned>(src[0] | (src[1] << 8)), dst);
          }
          break;
        case 3:
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
          break;
        // Four bytes, the one size left after the depths Open admits.
        default:
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
          alpha = src[3];
          break;
      }
      if (targetBytes == 4) dst[3] = alpha;
    }
  };

  if (IsUncompressed(h.imageType)) {
    for (int i = 0; i < height; ++i) {
      // The stream already stands at the first pixel byte and rows have no padding, so plain
      // sequential reads suffice.
      if (!ReadExact(s, row.data(), static_cast<std::int64_t>(rowBytes))) ThrowFormat();
      putRow(i);
    }
    return;
  }

  // 4. Run-length rows: each row ends at the end of a packet.
  std::vector<BYTE> packed(static_cast<std::size_t>(pixelBytes + 1) * width);
  // The buffer above holds the worst row, with every pixel in its own packet. A read therefore
  // usually runs into later rows, so the start of the next row is tracked here rather than taken
  // from the stream.
  std::int64_t position = dataStart;
  for (int i = 0; i < height; ++i) {
    if (s.Seek(position, 0) != position) ThrowFormat();
    // A negative result counts as no bytes and fails at the first packet header. A short read is
    // normal near the end of the file, since the last rows may need less than a full buffer.
    const std::int64_t got = std::max<std::int64_t>(
        s.Read(packed.data(), static_cast<std::int64_t>(packed.size())), 0);
    const std::size_t available = static_cast<std::size_t>(got);
    std::size_t in = 0;
    int x = 0;
    while (x < width) {
      if (in >= available) ThrowFormat();
      const BYTE header = packed[in++];
      // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03 is
      // followed by 4 separate pixels.
      const int count = (header & 0x7F) + 1;
      // Guards the row buffer against overrun: at x = 98 of 100, a packet of 3 pixels is refused.
      if (x + count > width) ThrowFormat();
      BYTE* out = row.data() + static_cast<std::size_t>(x) * pixelBytes;
      if (header & 0x80) {
        // The subtraction cannot wrap, because in never passes available.
        if (available - in < static_cast<std::size_t>(pixelBytes)) ThrowFormat();
        for (int k = 0; k < count; ++k) {
          std::memcpy(out + static_cast<std::size_t>(k) * pixelBytes, &packed[in], pixelBytes);
        }
        in += pixelBytes;
      } else {
        const std::size_t bytes = static_cast<std::size_t>(count) * pixelBytes;
        if (available - in < bytes) ThrowFormat();
        std::memcpy(out, &packed[in], bytes);
        in += bytes;
      }
      x += count;
    }
    // Advances by the bytes used, not the bytes read, so the next seek lands on the next row's
    // first packet.
    position += static_cast<std::int64_t>(in);
    putRow(i);
  }
}

// Writes from the stream's current position without seeking. When a write fails, rows already
// written stay in the stream.
std::int64_t CTgaCodec::Encode(CBaseImage& image, int /*option*/) {
  if (!m_stream || !codec_support::IsEncodableRgb(image)) return 0;
  const int depth = image.GetBitsPerPixel();
  const int width = image.GetWidth();
  const int height = image.GetHeight();

  TgaHeader h;
  // The descriptor stays 0, which means bottom row first and left to right, so the loop below must
  // run from the last row up.
  h.imageType = 2;
  h.width = static_cast<WORD>(width);
  h.height = static_cast<WORD>(height);
  h.pixelDepth = static_cast<BYTE>(depth);
  BYTE raw[kTgaHeaderSize];
  PackTgaHeader(h, raw);
  if (!WriteAll(*m_stream, raw, sizeof raw)) return 0;

  CImageLock lock(image);
  if (!lock) return 0;
  // Counts pixel bytes only; any padding that the pitch adds stays out of the file.
  const std::int64_t rowBytes = static_cast<std::int64_t>(width) * (depth / 8);
  for (int y = height - 1; y >= 0; --y) {
    if (!WriteAll(*m_stream, lock.Bits() + static_cast<std::int64_t>(y) * image.GetPitch(),
                  rowBytes)) {
      return 0;
    }
  }
  return 1;
}

/*
 * Reads and writes run-length encoded PCX pictures. For reading, Open checks the header and keeps
 * it with the stream size, and Decode then relies on both: it loads a palette if needed, reads the
 * encoded data whole and expands it line by line into the target. For writing, Open only attaches
 * the stream, and Encode builds the header from the image and sends each line through
 * EncodePcxLine. Errors inside DecodeLines are thrown and turned into a failed result by Decode,
 * while Encode reports them by returning 0.
 */
#include "imaging/codecs/pcx_codec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/codec_support.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_convert.h"

namespace {

using codec_support::ReadExact;
using codec_support::ThrowFormat;
using codec_support::Put16;
using codec_support::WriteAll;

// The 768-byte colour table and its marker byte at the end of 8-bit files.
constexpr std::int64_t kTrailingPaletteBytes = 768;
constexpr std::int64_t kTrailingPaletteAndMarker = 769;

// A run of n bytes costs two bytes of data, so a byte of data gives at most
// this many line bytes.
constexpr std::int64_t kMaxLineBytesPerDataByte = 32;

// The system palette that version 3 files (which carry no colour table) are
// shown with: the twenty static colours at the two ends, black between.
// Entries are red, green, blue.
constexpr BYTE kStaticColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// Low byte first: the bytes 0x80, 0x02 give 0x0280, which is 640.
WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace

// Fields go to fixed offsets one by one, so the file layout does not depend on how the compiler
// pads PcxHeader. `out` must hold 128 bytes: the filler starts at 74 and is 54 long.
void PackPcxHeader(const PcxHeader& h, BYTE* out) {
  out[0] = h.manufacturer;
  out[1] = h.version;
  out[2] = h.encoding;
  out[3] = h.bitsPerPixel;
  Put16(out + 4, h.xMin);
  Put16(out + 6, h.yMin);
  Put16(out + 8, h.xMax);
  Put16(out + 10, h.yMax);
  Put16(out + 12, h.hDpi);
  Put16(out + 14, h.vDpi);
  std::memcpy(out + 16, h.colormap.data(), h.colormap.size());
  out[64] = h.reserved;
  out[65] = h.planes;
  Put16(out + 66, h.bytesPerLine);
  Put16(out + 68, h.paletteInfo);
  Put16(out + 70, h.hScreenSize);
  Put16(out + 72, h.vScreenSize);
  std::memcpy(out + 74, h.filler.data(), h.filler.size());
}

// Mirror of PackPcxHeader with the same offsets, so the two must change together. Nothing is
// validated here; Open judges the values.
PcxHeader UnpackPcxHeader(const BYTE* in) {
  PcxHeader h;
  h.manufacturer = in[0];
  h.version = in[1];
  h.encoding = in[2];
  h.bitsPerPixel = in[3];
  h.xMin = Get16(in + 4);
  h.yMin = Get16(in + 6);
  h.xMax = Get16(in + 8);
  h.yMax = Get16(in + 10);
  h.hDpi = Get16(in + 12);
  h.vDpi = Get16(in + 14);
  std::memcpy(h.colormap.data(), in + 16, h.colormap.size());
  h.reserved = in[64];
  h.planes = in[65];
  h.bytesPerLine = Get16(in + 66);
  h.paletteInfo = Get16(in + 68);
  h.hScreenSize = Get16(in + 70);
  h.vScreenSize = Get16(in + 72);
  std::memcpy(h.filler.data(), in + 74, h.filler.size());
  return h;
}

// `out` must have room for 2 * count bytes, the worst case being single values of 0xC0 or more. A
// run stops at 63 because the count has six bits: 100 bytes of 0x20 become FF 20 E5 20, that is 63
// and then 37.
std::size_t EncodePcxLine(const BYTE* line, std::size_t count, BYTE* out) {
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < count) {
    const BYTE value = line[i];
    std::size_t run = 1;
    while (i + run < count && run < 63 && line[i + run] == value) ++run;
    if (run >= 2) {
      out[written++] = static_cast<BYTE>(0xC0 + run);
      out[written++] = value;
    } else if (value < 0xC0) {
      out[written++] = value;
    } else {
      // Written bare, such a value would be read back as a run count, so it is sent as a run of
      // one.
      out[written++] = 0xC1;
      out[written++] = value;
    }
    i += run;
  }
  return written;
}

CPcxCodec::CPcxCodec() = default;

CPcxCodec::~CPcxCodec() = default;

bool CPcxCodec::Open(const char* path, int mode, CStream* stream) {
  // Clearing the old picture first means that after a failed Open the width is 0 and DecodeLines
  // refuses to run.
  m_header = PcxHeader{};
  m_width = m_height = m_bitsPerPixel = m_yuvSubType = 0;
  if (mode != kCodecRead && mode != kCodecWrite) return false;
  if (!AttachStream(path, mode, stream)) return false;
  if (mode == kCodecWrite) return true;

  CStream& s = *m_stream;
  m_streamSize = s.GetSize();
  if (m_streamSize < 0 || s.Seek(0, 0) != 0) return false;
  BYTE raw[kPcxHeaderSize];
  if (!ReadExact(s, raw, sizeof raw)) return false;
  const PcxHeader h = UnpackPcxHeader(raw);
  if (h.manufacturer != 10 || h.xMax <= h.xMin || h.yMax <= h.yMin) return false;
  // Both corners belong to the picture: xMin 0 and xMax 639 make 640 columns.
  const int width = h.xMax - h.xMin + 1;
  const int height = h.yMax - h.yMin + 1;
  const int depth = h.planes * h.bitsPerPixel;
  // This admits layouts that DecodeLines later refuses, such as four planes of 2 bits.
  if (depth < 8) return false;
  // A line of each plane holds the width's bits.
  if (static_cast<std::int64_t>(h.bytesPerLine) * 8 <
      static_cast<std::int64_t>(width) * h.bitsPerPixel) {
    return false;
  }
  const std::int64_t lineBytes = static_cast<std::int64_t>(h.bytesPerLine) * h.planes;
  const std::int64_t dataBytes = m_streamSize - static_cast<std::int64_t>(kPcxHeaderSize);
  // Keeps a tiny file from claiming a huge picture. With 640 bytes per line, 3 planes and 480 rows
  // the lines take 921,600 bytes, so at least 28,800 bytes must follow the header.
  if (dataBytes <= 0 || lineBytes * height > dataBytes * kMaxLineBytesPerDataByte) return false;

  // The members are set only now, once every check has passed.
  m_header = h;
  m_width = width;
  m_height = height;
  m_bitsPerPixel = depth;
  m_yuvSubType = 0;
  return true;
}

bool CPcxCodec::Decode(CBaseImage& target) {
  return codec_support::DecodeWithoutThrowing([&] { DecodeLines(target); });
}

void CPcxCodec::DecodeLines(CBaseImage& target) {
  const PcxHeader& h = m_header;
  if (!m_stream || m_width < 1 || m_height < 1) ThrowFormat();
  if (!codec_support::IsRgbTargetOfSize(target, m_width, m_height)) ThrowFormat();
  const int targetDepth = target.GetBitsPerPixel();
  const bool eightBit = h.bitsPerPixel == 8 && h.planes == 1;
  const bool trueColour = h.bitsPerPixel == 8 && h.planes == 3;
  if (!eightBit && !trueColour) ThrowFormat();
  CStream& s = *m_stream;

  // 1. The palette of 8-bit files.
  if (eightBit) {
    // Zeroing supplies the fourth byte of each entry and, for version 3, the black entries 10 to
    // 245.
    m_palette.fill(0);
    // The order of the tests matters: paletteInfo 2 selects the grey ramp whatever the version,
    // and larger values are refused before the version is looked at.
    if (h.paletteInfo == 2) {
      FillGreyPalette(m_palette.data());
    } else if (h.paletteInfo > 1) {
      ThrowFormat();
    } else if (h.version == 3) {
      for (int i = 0; i < 10; ++i) {
        std::memcpy(&m_palette[static_cast<std::size_t>(i) * 4], kStaticColours[i], 3);
        std::memcpy(&m_palette[static_cast<std::size_t>(246 + i) * 4], kStaticColours[10 + i], 3);
      }
    } else {
      // The table closes the file, after a marker byte that follows the data.
      if (m_streamSize - kTrailingPaletteAndMarker < static_cast<std::int64_t>(kPcxHeaderSize)) {
        ThrowFormat();
      }
      // This moves the stream to the end of the file, so the data read below has to seek back to
      // just after the header.
      const std::int64_t at = m_streamSize - kTrailingPaletteBytes;
      BYTE table[kTrailingPaletteBytes];
      if (s.Seek(at, 0) != at || !ReadExact(s, table, sizeof table)) ThrowFormat();
      for (int i = 0; i < 256; ++i) std::memcpy(&m_palette[static_cast<std::size_t>(i) * 4], table + i * 3, 3);
    }
  }

  // 2. The encoded data in one block.
  std::int64_t dataLength = m_streamSize - static_cast<std::int64_t>(kPcxHeaderSize);
  if (eightBit && h.paletteInfo == 1) dataLength -= kTrailingPaletteAndMarker;
  if (dataLength <= 0) ThrowFormat();
  std::vector<BYTE> data(static_cast<std::size_t>(dataLength));
  const auto headerSize = static_cast<std::int64_t>(kPcxHeaderSize);
  if (s.Seek(headerSize, 0) != headerSize || !ReadExact(s, data.data(), dataLength)) {
    ThrowFormat();
  }

  // 3. Lines top to bottom. A run that passes the end of a line carries on
  // into the next one.
  CImageLock lock(target);
  if (!lock) ThrowFormat();
  // The planes of one row lie back to back in this buffer, bytesPerLine bytes each.
  const std::size_t lineBytes = static_cast<std::size_t>(h.bytesPerLine) * h.planes;
  std::vector<BYTE> line(lineBytes);
  const int targetBytes = targetDepth / 8;
  std::size_t in = 0;
  // The unfinished run is kept outside the row loop. With 10 bytes left in a line and a run of 20,
  // ten are written now and ten open the next line.
  int pendingCount = 0;
  BYTE pendingValue = 0;
  for (int y = 0; y < m_height; ++y) {
    std::size_t filled = 0;
    while (filled < lineBytes) {
      if (pendingCount > 0) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(pendingCount), lineBytes - filled);
        std::memset(line.data() + filled, pendingValue, n);
        filled += n;
        pendingCount -= static_cast<int>(n);
        continue;
      }
      // Running out of data fails the decode, but rows already written stay in the target.
      if (in >= data.size()) ThrowFormat();
      const BYTE b = data[in++];
      if (b < 0xC0) {
        line[filled++] = b;
        continue;
      }
      if (in >= data.size()) ThrowFormat();
      pendingValue = data[in++];
      // The low six bits are the count: 0xC5 repeats the value 5 times. 0xC0 gives a count of 0,
      // so its value byte is consumed and nothing is written.
      pendingCount = b & 0x3F;
    }

    BYTE* dst = lock.Bits() + static_cast<std::int64_t>(y) * target.GetPitch();
    const BYTE* red = line.data();
    const BYTE* green = red + h.bytesPerLine;
    const BYTE* blue = green + h.bytesPerLine;
    // x stays inside each plane because Open made sure that bytesPerLine covers the width.
    for (int x = 0; x < m_width; ++x, dst += targetBytes) {
      if (eightBit) {
        // Palette entries are red first and target pixels blue first, so the outer two are
        // swapped.
        const BYTE* entry = m_palette.data() + line[static_cast<std::size_t>(x)] * 4;
        dst[0] = entry[2];
        dst[1] = entry[1];
        dst[2] = entry[0];
      } else {
        dst[0] = blue[x];
        dst[1] = green[x];
        dst[2] = red[x];
      }
      if (targetBytes == 4) dst[3] = 0;  // no byte of the target is left as it was
    }
  }
}

std::int64_t CPcxCodec::Encode(CBaseImage& image, int /*option*/) {
  if (!m_stream || !codec_support::IsEncodableRgb(image)) return 0;
  const int depth = image.GetBitsPerPixel();
  const int width = image.GetWidth();
  const int height = image.GetHeight();

  // Rounds up to an even length: 5 becomes 6, and 6 stays. A width of 65535 would become 65536,
  // which the 16-bit header field cannot hold, so it is refused.
  const int bytesPerLine = (width + 1) & ~1;
  if (bytesPerLine > 0xFFFF) return 0;
  PcxHeader h;
  h.manufacturer = 10;
  h.version = 5;
  h.encoding = 1;
  h.bitsPerPixel = 8;
  // The maxima are inclusive, and the minima keep their default of 0.
  h.xMax = static_cast<WORD>(width - 1);
  h.yMax = static_cast<WORD>(height - 1);
  h.planes = 3;
  h.bytesPerLine = static_cast<WORD>(bytesPerLine);
  BYTE raw[kPcxHeaderSize];
  PackPcxHeader(h, raw);
  // The header goes out before the image is locked, so a later failure leaves a partial file in
  // the stream.
  if (!WriteAll(*m_stream, raw, sizeof raw)) return 0;

  CImageLock lock(image);
  if (!lock) return 0;
  const std::size_t lineBytes = static_cast<std::size_t>(bytesPerLine) * 3;
  std::vector<BYTE> planes(lineBytes, 0);  // the pad byte of an odd width is 0
  // Twice the line is the most EncodePcxLine can produce.
  std::vector<BYTE> encoded(lineBytes * 2);
  const int pixelBytes = depth / 8;
  for (int y = 0; y < height; ++y) {
    const BYTE* src = lock.Bits() + static_cast<std::int64_t>(y) * image.GetPitch();
    for (int x = 0; x < width; ++x, src += pixelBytes) {
      // Splits the interleaved blue, green, red pixels into a red, a green and a blue plane. The
      // pad bytes are never touched, so they stay 0 for every row.
      planes[static_cast<std::size_t>(x)] = src[2];
      planes[static_cast<std::size_t>(bytesPerLine + x)] = src[1];
      planes[static_cast<std::size_t>(2 * bytesPerLine + x)] = src[0];
    }
    // The three planes are encoded as one line, so a run may pass from one plane into the next but
    // never into the next row. A black row 4 pixels wide is 12 zero bytes and becomes CC 00.
    const std::size_t n = EncodePcxLine(planes.data(), lineBytes, encoded.data());
    if (!WriteAll(*m_stream, encoded.data(), static_cast<std::int64_t>(n))) return 0;
  }
  return 1;
}

#include "imaging/codecs/bmp_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/codecs/codec_support.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_view.h"

namespace {

using dib_detail::Get32;

// The most pixels a file may declare. Uncompressed rows are also checked
// against the file's size; run-length data can be far smaller than the
// picture, so this bounds what a caller allocates for a few bytes of file.
constexpr std::int64_t kMaxBmpPixels = std::int64_t{1} << 28;

constexpr LONG kPelsPerMeter = 7874;  // 200 dots per inch

using codec_support::ReadExact;
using codec_support::ThrowFormat;
using codec_support::WriteAll;

// Bytes of one stored row, padded to a multiple of 4.
std::int64_t StoredRowBytes(std::int64_t width, int bitCount) {
  return RoundUp4((width * bitCount + 7) / 8);
}

// The writable palette of a memory image, or of the image a view looks into.
BYTE* TargetPalette(CBaseImage& image) {
  CBaseImage* target = &image;
  if (auto* view = dynamic_cast<CImageView*>(target)) target = view->GetParent();
  if (auto* buffer = dynamic_cast<CImageBuffer*>(target)) return buffer->GetPalette();
  return nullptr;
}

// Writes one row of palette indices into a target row of 8, 24 or 32 bits:
// an 8-bit target receives the indices, the others the entries' blue, green
// and red (and 0 as the fourth byte).
void PutIndexRow(const BYTE* indices, int width, BYTE* dst, int targetBytes,
                 const BYTE* palette) {
  if (targetBytes == 1) {
    std::memcpy(dst, indices, static_cast<std::size_t>(width));
    return;
  }
  for (int x = 0; x < width; ++x, dst += targetBytes) {
    const BYTE* entry = palette + indices[x] * 4;
    dst[0] = entry[0];
    dst[1] = entry[1];
    dst[2] = entry[2];
    if (targetBytes == 4) dst[3] = 0;
  }
}

// One colour channel of a bit-field pixel: where its bits lie and how they
// widen to a byte.
struct ChannelMask {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // the channel's largest value (mask >> shift)
  int drop = 0;           // low bits dropped from a channel wider than 8 bits

  // False for a mask whose bits are not contiguous.
  bool Set(std::uint32_t m) {
    mask = m;
    shift = 0;
    max = 0;
    drop = 0;
    if (m == 0) return true;
    while (((m >> shift) & 1) == 0) ++shift;
    max = m >> shift;
    while ((max >> drop) > 255) ++drop;
    return (max & (max + 1)) == 0;
  }
  // The channel of pixel `v` as a byte: wider channels keep their top eight
  // bits, narrower ones are scaled so that their largest value gives 255.
  BYTE Extract(std::uint32_t v) const {
    if (max == 0) return 0;
    const std::uint32_t value = (v & mask) >> shift;
    if (max >= 255) return static_cast<BYTE>(value >> drop);
    return static_cast<BYTE>((value * 255 + max / 2) / max);
  }
};

// The masks of a bit-field file: red, green, blue and alpha (alpha 0 when
// the file has none).
struct PixelMasks {
  ChannelMask red, green, blue, alpha;

  // False for masks that are not contiguous, overlap, pass the pixel's
  // `bitCount` bits or give no colour at all: such a file is refused rather
  // than guessed at.
  bool Set(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a, int bitCount) {
    if (!red.Set(r) || !green.Set(g) || !blue.Set(b) || !alpha.Set(a)) return false;
    if ((r & g) || (r & b) || (g & b) || ((r | g | b) & a)) return false;
    if (bitCount < 32 && ((r | g | b | a) >> bitCount) != 0) return false;
    return (r | g | b) != 0;
  }
};

// A bit-field pixel as blue, green, red and, in a 32-bit target, its alpha
// (0 without an alpha mask).
void PutMasked(const PixelMasks& masks, std::uint32_t v, BYTE* dst, int targetBytes) {
  dst[0] = masks.blue.Extract(v);
  dst[1] = masks.green.Extract(v);
  dst[2] = masks.red.Extract(v);
  if (targetBytes == 4) dst[3] = masks.alpha.Extract(v);
}

// Writes a BMP with a 40-byte info header: `fileDepth` bits a pixel taken
// from an image of the same depth, or of 32 bits for a 24-bit file (each
// pixel's first three bytes). Depths of 8 bits or less carry the image's
// 256 colours. Rows bottom-up, pad bytes zero. True when every write
// succeeded.
bool WriteInfoHeaderBmp(CStream& stream, CBaseImage& image, int fileDepth) {
  const int imageDepth = image.GetBitsPerPixel();
  const std::int64_t width = image.GetWidth();
  const std::int64_t height = image.GetHeight();
  if (width < 1 || height < 1 || image.IsYuvFormat()) return false;
  if (!(imageDepth == fileDepth || (fileDepth == 24 && imageDepth == 32))) return false;
  if (fileDepth != 8 && fileDepth != 16 && fileDepth != 24 && fileDepth != 32) return false;
  if (width > std::numeric_limits<LONG>::max() || height > std::numeric_limits<LONG>::max()) {
    return false;
  }

  const std::int64_t colours = fileDepth <= 8 ? kPaletteEntries : 0;
  const std::int64_t stride = StoredRowBytes(width, fileDepth);
  const std::int64_t sizeImage = stride * height;
  const std::int64_t dataOffset = colours * 4 + 54;
  if (sizeImage + dataOffset > std::numeric_limits<DWORD>::max()) return false;

  BITMAPFILEHEADER fh;
  fh.bfType = kBitmapFileTypeBM;
  fh.bfSize = static_cast<DWORD>(sizeImage + dataOffset);
  fh.bfOffBits = static_cast<DWORD>(dataOffset);
  BITMAPINFOHEADER ih;
  ih.biSize = kBitmapInfoHeaderSize;
  ih.biWidth = static_cast<LONG>(width);
  ih.biHeight = static_cast<LONG>(height);
  ih.biPlanes = 1;
  ih.biBitCount = static_cast<WORD>(fileDepth);
  ih.biCompression = BI_RGB;
  ih.biSizeImage = static_cast<DWORD>(sizeImage);
  ih.biXPelsPerMeter = kPelsPerMeter;
  ih.biYPelsPerMeter = kPelsPerMeter;
  ih.biClrUsed = static_cast<DWORD>(colours);

  BYTE headers[kBitmapFileHeaderSize + kBitmapInfoHeaderSize];
  PackBitmapFileHeader(fh, headers);
  PackBitmapInfoHeader(ih, headers + kBitmapFileHeaderSize);
  if (!WriteAll(stream, headers, sizeof headers)) return false;
  if (colours != 0) {
    std::array<BYTE, kPaletteBytes> palette{};
    CopyImagePaletteOrGrey(image, palette.data());
    if (!WriteAll(stream, palette.data(), static_cast<std::int64_t>(palette.size()))) {
      return false;
    }
  }

  CImageLock lock(image);
  if (!lock) return false;
  std::vector<BYTE> row(static_cast<std::size_t>(stride), 0);
  const int sourceBytes = imageDepth / 8;
  const int fileBytes = fileDepth / 8;
  for (std::int64_t i = height - 1; i >= 0; --i) {
    const BYTE* src = lock.Bits() + i * image.GetPitch();
    if (sourceBytes == fileBytes) {
      std::memcpy(row.data(), src, static_cast<std::size_t>(width * fileBytes));
    } else {
      BYTE* dst = row.data();
      for (std::int64_t x = 0; x < width; ++x, src += sourceBytes, dst += fileBytes) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    }
    if (!WriteAll(stream, row.data(), stride)) return false;
  }
  return true;
}

// Run-length data: the bytes from the pixel data's start to the end of the
// file, read with a bounds check on every byte.
class CRunData {
 public:
  explicit CRunData(CStream& stream) {
    std::array<BYTE, 65536> chunk;
    for (;;) {
      const std::int64_t got = stream.Read(chunk.data(), static_cast<std::int64_t>(chunk.size()));
      if (got <= 0) break;
      m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.begin() + got);
    }
  }
  BYTE Next() {
    if (m_position >= m_bytes.size()) ThrowFormat();
    return m_bytes[m_position++];
  }
  void Skip(std::size_t count) {
    if (count > m_bytes.size() - m_position) ThrowFormat();
    m_position += count;
  }

 private:
  std::vector<BYTE> m_bytes;
  std::size_t m_position = 0;
};

}  // namespace

// ---- CBmpCodec --------------------------------------------------------------------

CBmpCodec::CBmpCodec() = default;

CBmpCodec::~CBmpCodec() = default;

bool CBmpCodec::Open(const char* path, int mode, CStream* stream) {
  m_header = BITMAPINFOHEADER{};
  m_fileHeader = BITMAPFILEHEADER{};
  m_coreHeader = false;
  m_width = m_height = m_bitsPerPixel = m_yuvSubType = 0;
  if (mode != kCodecRead && mode != kCodecWrite) return false;
  if (!AttachStream(path, mode, stream)) return false;
  if (mode == kCodecWrite) return true;

  CStream& s = *m_stream;
  m_fileStart = s.Tell();
  m_streamSize = s.GetSize();
  if (m_fileStart < 0) return false;

  BYTE fileHeader[kBitmapFileHeaderSize];
  if (!ReadExact(s, fileHeader, sizeof fileHeader)) return false;
  BITMAPFILEHEADER fh = UnpackBitmapFileHeader(fileHeader);
  if (fh.bfType != kBitmapFileTypeBM && fh.bfType != kBitmapFileTypeBA) return false;

  BYTE header[kBitmapInfoHeaderSize] = {};
  if (!ReadExact(s, header, 4)) return false;
  if (fh.bfType == kBitmapFileTypeBA && header[0] == 'B' && header[1] == 'M') {
    // An array of bitmaps: its 14-byte entry header is followed by the
    // first bitmap's own file header, whose data offset counts from the
    // start of the file. The first bitmap is read.
    std::memcpy(fileHeader, header, 4);
    if (!ReadExact(s, fileHeader + 4, kBitmapFileHeaderSize - 4)) return false;
    fh = UnpackBitmapFileHeader(fileHeader);
    m_headerStart = m_fileStart + 2 * kBitmapFileHeaderSize;
    if (!ReadExact(s, header, 4)) return false;
  } else {
    m_headerStart = m_fileStart + kBitmapFileHeaderSize;
  }
  const DWORD headerSize = Get32(header);
  BITMAPINFOHEADER ih;
  if (headerSize == kBitmapCoreHeaderSize) {
    if (!ReadExact(s, header + 4, kBitmapCoreHeaderSize - 4)) return false;
    const BITMAPCOREHEADER core = UnpackBitmapCoreHeader(header);
    ih.biSize = core.bcSize;
    ih.biWidth = core.bcWidth;
    ih.biHeight = core.bcHeight;
    ih.biPlanes = core.bcPlanes;
    ih.biBitCount = core.bcBitCount;
  } else if (headerSize >= kBitmapInfoHeaderSize) {
    // A longer header (V4, V5) begins with the info header's fields; the
    // rest is passed over: the pixel rows are found by the data offset.
    if (m_streamSize >= 0 && headerSize > m_streamSize - m_headerStart) return false;
    if (!ReadExact(s, header + 4, kBitmapInfoHeaderSize - 4)) return false;
    ih = UnpackBitmapInfoHeader(header);
  } else {
    return false;
  }

  if (ih.biWidth < 1 || ih.biHeight == 0 || ih.biHeight == std::numeric_limits<LONG>::min()) {
    return false;
  }
  const std::int64_t width = ih.biWidth;
  const std::int64_t height = ih.biHeight < 0 ? -std::int64_t{ih.biHeight} : ih.biHeight;
  if (width * height > kMaxBmpPixels) return false;

  const int bitCount = ih.biBitCount;
  if (bitCount <= 8) {
    // The colour table is held in 256 entries.
    const std::int64_t colours = ih.biClrUsed != 0 ? ih.biClrUsed : (std::int64_t{1} << bitCount);
    if (colours > kPaletteEntries) return false;
  }

  m_header = ih;
  m_fileHeader = fh;
  m_coreHeader = headerSize == kBitmapCoreHeaderSize;

  // Uncompressed rows must fit in the file.
  const bool raw = bitCount == 1 || bitCount == 16 || bitCount == 24 || bitCount == 32 ||
                   ((bitCount == 4 || bitCount == 8) && ih.biCompression == 0);
  if (raw && m_streamSize >= 0) {
    const std::int64_t rows = StoredRowBytes(width, bitCount) * (height - 1) +
                              (width * bitCount + 7) / 8;
    const std::int64_t available = m_streamSize - m_headerStart - headerSize;
    if (rows > available) return false;
  }

  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_bitsPerPixel = bitCount;
  m_yuvSubType = 0;
  return true;
}

bool CBmpCodec::Decode(CBaseImage& target) {
  return codec_support::DecodeWithoutThrowing([&] { DecodeRows(target); });
}

// Throws EMyFileFormatError for damaged or short data and for a target that
// does not fit; returns normally on success.
void CBmpCodec::DecodeRows(CBaseImage& target) {
  if (!m_stream || m_width < 1 || m_height < 1) ThrowFormat();
  const int bitCount = m_header.biBitCount;
  const int targetDepth = target.GetBitsPerPixel();
  if (target.GetWidth() != m_width || target.GetHeight() != m_height || target.IsYuvFormat()) {
    ThrowFormat();
  }
  if (bitCount >= 16 ? (targetDepth != 24 && targetDepth != 32)
                     : (targetDepth != 8 && targetDepth != 24 && targetDepth != 32)) {
    ThrowFormat();
  }

  CStream& s = *m_stream;
  const std::int64_t headerEnd = m_headerStart + m_header.biSize;
  const std::int64_t fileEnd = m_streamSize >= 0 ? m_streamSize : std::numeric_limits<std::int64_t>::max();
  const bool known = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                     bitCount == 24 || bitCount == 32;

  // Where the colour table (or the masks of a 40-byte header) starts, how
  // long it is, and where the rows start: at the data offset when it lies
  // past the header, else right after the table.
  std::int64_t tableBytes = 0;
  std::int64_t colours = 0;
  const int entrySize = m_coreHeader ? 3 : 4;
  if (bitCount <= 8) {
    colours = m_header.biClrUsed != 0 ? m_header.biClrUsed : (std::int64_t{1} << bitCount);
    tableBytes = colours * entrySize;
  } else if (m_header.biSize == kBitmapInfoHeaderSize && m_header.biCompression == BI_BITFIELDS &&
             (bitCount == 16 || bitCount == 32)) {
    tableBytes = 12;
  }
  std::int64_t rowsStart = headerEnd + tableBytes;
  const std::int64_t offset = m_fileStart + m_fileHeader.bfOffBits;
  if (m_fileHeader.bfOffBits != 0 && offset >= headerEnd) {
    if (offset > fileEnd) ThrowFormat();
    if (offset < rowsStart && bitCount <= 8) {
      // The table is cut short by the data offset.
      colours = (offset - headerEnd) / entrySize;
    }
    rowsStart = offset;
  }

  CImageLock lock(target);
  if (!lock) ThrowFormat();
  if (!known) return;  // depths the codec does not know decode nothing

  // The palette: the target's own when it has one, else a local table.
  std::array<BYTE, kPaletteBytes> localPalette{};
  BYTE* palette = nullptr;
  if (bitCount <= 8) {
    palette = TargetPalette(target);
    if (!palette) palette = localPalette.data();
    if (s.Seek(headerEnd, 0) != headerEnd) ThrowFormat();
    if (m_coreHeader) {
      std::array<BYTE, 768> triples{};
      if (!ReadExact(s, triples.data(), colours * 3)) ThrowFormat();
      for (std::int64_t i = 0; i < colours; ++i) {
        palette[i * 4 + 0] = triples[i * 3 + 0];
        palette[i * 4 + 1] = triples[i * 3 + 1];
        palette[i * 4 + 2] = triples[i * 3 + 2];
        palette[i * 4 + 3] = 0;
      }
    } else if (!ReadExact(s, palette, colours * 4)) {
      ThrowFormat();
    }
  }

  // Bit-field masks of 16- and 32-bit files: in a header of 52 bytes or
  // more, else right after the header; an alpha mask only in a header of 56
  // bytes or more. The two 16-bit layouts of the format's own writers keep
  // their plain shifts; any other set of masks (RGBX or ARGB at 32 bits,
  // 4-4-4, 1-5-5-5 with alpha or a swapped order at 16) is decoded by its
  // masks. 16-bit files are masked whatever their nonzero compression says;
  // 32-bit files only with bit-field compression.
  enum class Layout { kRaw, k555, k565, kMasked } layout = Layout::kRaw;
  PixelMasks masks;
  if (bitCount == 16) layout = Layout::k555;
  const bool bitFields = (bitCount == 16 && m_header.biCompression != 0) ||
                         (bitCount == 32 && m_header.biCompression == BI_BITFIELDS);
  if (bitFields) {
    BYTE raw[16] = {};
    const std::int64_t at = m_header.biSize >= 52 ? m_headerStart + 40 : headerEnd;
    if (s.Seek(at, 0) != at || !ReadExact(s, raw, 12)) ThrowFormat();
    if (m_header.biSize >= 56 && !ReadExact(s, raw + 12, 4)) ThrowFormat();
    const std::uint32_t r = Get32(raw), g = Get32(raw + 4), b = Get32(raw + 8), a = Get32(raw + 12);
    if (bitCount == 16 && a == 0 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) {
      layout = Layout::k555;
    } else if (bitCount == 16 && a == 0 && r == 0xF800 && g == 0x07E0 && b == 0x001F) {
      layout = Layout::k565;
    } else {
      if (!masks.Set(r, g, b, a, bitCount)) ThrowFormat();
      layout = Layout::kMasked;
    }
  }

  if (s.Seek(rowsStart, 0) != rowsStart) ThrowFormat();

  const int width = m_width;
  const int height = m_height;
  const bool topDown = m_header.biHeight < 0;
  const int targetBytes = targetDepth / 8;
  const std::int64_t pitch = target.GetPitch();
  auto targetRow = [&](int i) -> BYTE* {
    const int y = topDown ? i : height - 1 - i;
    return lock.Bits() + static_cast<std::int64_t>(y) * pitch;
  };

  const bool rle = (bitCount == 4 || bitCount == 8) && m_header.biCompression != 0;
  if (rle) {
    CRunData data(s);
    std::vector<BYTE> indices(static_cast<std::size_t>(width));
    bool pictureEnded = false;
    for (int i = 0; i < height && !pictureEnded; ++i) {
      std::fill(indices.begin(), indices.end(), BYTE{0});
      int x = 0;
      auto put = [&](BYTE index) {
        if (x < width) indices[static_cast<std::size_t>(x++)] = index;
      };
      for (;;) {
        const int count = data.Next();
        if (count > 0) {
          const BYTE value = data.Next();
          if (bitCount == 8) {
            for (int k = 0; k < count; ++k) put(value);
          } else {
            for (int k = 0; k < count; ++k) put(static_cast<BYTE>((k & 1) ? value & 0x0F : value >> 4));
          }
          continue;
        }
        const int escape = data.Next();
        if (escape == 0) break;
        if (escape == 1 || escape == 2) {
          pictureEnded = true;
          break;
        }
        if (bitCount == 8) {
          // Absolute run: the bytes, padded to an even count.
          for (int k = 0; k < escape; ++k) put(data.Next());
          data.Skip(static_cast<std::size_t>(escape & 1));
        } else {
          const int bytes = (escape + 1) / 2;
          for (int k = 0; k < escape / 2; ++k) {
            const BYTE b = data.Next();
            put(static_cast<BYTE>(b >> 4));
            put(static_cast<BYTE>(b & 0x0F));
          }
          if (escape & 1) put(static_cast<BYTE>(data.Next() >> 4));
          data.Skip(static_cast<std::size_t>(bytes & 1));
        }
      }
      PutIndexRow(indices.data(), width, targetRow(i), targetBytes, palette);
    }
    return;
  }

  const std::int64_t stride = StoredRowBytes(width, bitCount);
  const std::int64_t pixelBytes = (static_cast<std::int64_t>(width) * bitCount + 7) / 8;
  std::vector<BYTE> row(static_cast<std::size_t>(stride));
  std::vector<BYTE> indices(bitCount <= 8 ? static_cast<std::size_t>(width) : 0);
  for (int i = 0; i < height; ++i) {
    // The last row's pad may be missing at the end of the file.
    const std::int64_t got = s.Read(row.data(), stride);
    if (got < pixelBytes) ThrowFormat();
    BYTE* dst = targetRow(i);
    const BYTE* src = row.data();
    switch (bitCount) {
      case 1:
        for (int x = 0; x < width; ++x, dst += targetBytes) {
          const BYTE v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          dst[0] = v;
          if (targetBytes >= 3) dst[1] = dst[2] = v;
          if (targetBytes == 4) dst[3] = 0;
        }
        break;
      case 4:
        for (int x = 0; x < width; ++x) {
          const BYTE b = src[x >> 1];
          indices[static_cast<std::size_t>(x)] = static_cast<BYTE>((x & 1) ? b & 0x0F : b >> 4);
        }
        PutIndexRow(indices.data(), width, dst, targetBytes, palette);
        break;
      case 8:
        PutIndexRow(src, width, dst, targetBytes, palette);
        break;
      case 16:
        for (int x = 0; x < width; ++x, dst += targetBytes) {
          const unsigned v = static_cast<unsigned>(src[x * 2] | (src[x * 2 + 1] << 8));
          if (layout == Layout::kMasked) {
            PutMasked(masks, v, dst, targetBytes);
            continue;
          }
          dst[0] = static_cast<BYTE>(v << 3);
          if (layout == Layout::k565) {
            dst[1] = static_cast<BYTE>((v >> 3) & 0xF8);
            dst[2] = static_cast<BYTE>((v >> 8) & 0xF8);
          } else {
            dst[1] = static_cast<BYTE>((v >> 2) & 0xF8);
            dst[2] = static_cast<BYTE>((v >> 7) & 0xF8);
          }
          if (targetBytes == 4) dst[3] = 0;
        }
        break;
      case 24:
        for (int x = 0; x < width; ++x, dst += targetBytes, src += 3) {
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
          if (targetBytes == 4) dst[3] = 0;
        }
        break;
      case 32:
        if (layout == Layout::kMasked) {
          for (int x = 0; x < width; ++x, dst += targetBytes, src += 4) {
            PutMasked(masks, Get32(src), dst, targetBytes);
          }
        } else if (targetBytes == 4) {
          std::memcpy(dst, src, static_cast<std::size_t>(width) * 4);
        } else {
          for (int x = 0; x < width; ++x, dst += 3, src += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
          }
        }
        break;
      default:
        break;
    }
  }
}

std::int64_t CBmpCodec::Encode(CBaseImage& image, int /*option*/) {
  if (!m_stream) return 0;
  return WriteInfoHeaderBmp(*m_stream, image, image.GetBitsPerPixel()) ? 1 : 0;
}

// ---- Direct writers ------------------------------------------------------------------

bool WriteBmpFile(CBaseImage& image, const char* path) {
  const int depth = image.GetBitsPerPixel();
  const std::int64_t width = image.GetWidth();
  const std::int64_t height = image.GetHeight();
  if (!path || width < 1 || height < 1 || image.IsYuvFormat()) return false;
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
  // The core header can hold 8- and 24-bit pictures up to 65535 pixels a
  // side; the other depths need the info header.
  const bool core = depth == 8 || depth == 24;
  if (core && (width > 0xFFFF || height > 0xFFFF)) return false;

  CCrtFileStream stream(std::string(path), kCodecWrite);
  if (stream.GetHandle() < 1) return false;
  if (depth == 32) {
    const bool written = WriteInfoHeaderBmp(stream, image, 32);
    return stream.Close() && written;
  }

  const std::int64_t stride = StoredRowBytes(width, depth);
  const std::int64_t imageSize = stride * height;
  const std::int64_t headerBytes =
      core ? kBitmapCoreHeaderSize + (depth == 8 ? 768 : 0) : kBitmapInfoHeaderSize + 12;
  const std::int64_t dataOffset = headerBytes + kBitmapFileHeaderSize;
  if (imageSize + dataOffset > std::numeric_limits<DWORD>::max() ||
      height > std::numeric_limits<LONG>::max()) {
    return false;
  }

  std::vector<BYTE> headers(static_cast<std::size_t>(dataOffset), 0);
  BITMAPFILEHEADER fh;
  fh.bfType = kBitmapFileTypeBM;
  fh.bfSize = static_cast<DWORD>(imageSize + dataOffset);
  fh.bfOffBits = static_cast<DWORD>(dataOffset);
  PackBitmapFileHeader(fh, headers.data());
  BYTE* h = headers.data() + kBitmapFileHeaderSize;
  if (core) {
    BITMAPCOREHEADER ch;
    ch.bcSize = kBitmapCoreHeaderSize;
    ch.bcWidth = static_cast<WORD>(width);
    ch.bcHeight = static_cast<WORD>(height);
    ch.bcPlanes = 1;
    ch.bcBitCount = static_cast<WORD>(depth);
    PackBitmapCoreHeader(ch, h);
    if (depth == 8) {
      // A core header's colour table has three bytes an entry.
      std::array<BYTE, kPaletteBytes> palette{};
      CopyImagePaletteOrGrey(image, palette.data());
      for (int i = 0; i < kPaletteEntries; ++i) {
        std::memcpy(h + kBitmapCoreHeaderSize + i * 3, &palette[static_cast<std::size_t>(i) * 4], 3);
      }
    }
  } else {
    // 16 bits: 5-6-5 masks, rows top-down (negative height).
    BITMAPINFOHEADER ih;
    ih.biSize = kBitmapInfoHeaderSize;
    ih.biWidth = static_cast<LONG>(width);
    ih.biHeight = -static_cast<LONG>(height);
    ih.biPlanes = 1;
    ih.biBitCount = 16;
    ih.biCompression = BI_BITFIELDS;
    ih.biSizeImage = static_cast<DWORD>(imageSize);
    ih.biXPelsPerMeter = kPelsPerMeter;
    ih.biYPelsPerMeter = kPelsPerMeter;
    PackBitmapInfoHeader(ih, h);
    dib_detail::Put32(h + 40, 0xF800);
    dib_detail::Put32(h + 44, 0x07E0);
    dib_detail::Put32(h + 48, 0x001F);
  }
  if (!WriteAll(stream, headers.data(), dataOffset)) return false;

  CImageLock lock(image);
  if (!lock) return false;
  std::vector<BYTE> row(static_cast<std::size_t>(stride), 0);
  const std::size_t pixelBytes = static_cast<std::size_t>(width * (depth / 8));
  for (std::int64_t i = 0; i < height; ++i) {
    const std::int64_t y = depth == 16 ? i : height - 1 - i;
    std::memcpy(row.data(), lock.Bits() + y * image.GetPitch(), pixelBytes);
    if (!WriteAll(stream, row.data(), stride)) return false;
  }
  return stream.Close();
}

bool SaveBmpFile24(CBaseImage& image, const char* path) {
  if (!path) return false;
  if (image.GetBitsPerPixel() == 32) {
    CCrtFileStream stream(std::string(path), kCodecWrite);
    if (stream.GetHandle() < 1) return false;
    const bool written = WriteInfoHeaderBmp(stream, image, 24);
    return stream.Close() && written;
  }
  CBmpCodec codec;
  if (!codec.Open(path, kCodecWrite, nullptr)) return false;
  const bool encoded = codec.Encode(image, 0) != 0;
  return codec.Finish() && encoded;
}

#include "imaging/codecs/png_codec.h"

#include <png.h>

#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"

// libpng reports errors by longjmp back to the setjmp of the call that is
// running. The functions below that call setjmp hold only plain data (no
// object with a destructor is created between the setjmp and a libpng call),
// and the state libpng's callbacks reach (PngIo) is plain data living in the
// caller's frame, so a jump never skips a destructor. The objects that own
// resources (the libpng structures, row buffers, files, image locks) live in
// the callers of those functions and clean up whichever way they return.

namespace {

constexpr double kMinScreenGamma = 0.001;
constexpr double kMaxScreenGamma = 1000.0;
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// What libpng's callbacks reach: the stream and the text of the last error.
struct PngIo {
  CStream* stream = nullptr;
  char message[192] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp text) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  if (io) std::snprintf(io->message, sizeof(io->message), "%s", text ? text : "libpng error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromStream(png_structp png, png_bytep data, std::size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  const auto want = static_cast<std::int64_t>(length);
  if (!io || !io->stream || io->stream->Read(data, want) != want) png_error(png, "Read Error");
}

void WriteToStream(png_structp png, png_bytep data, std::size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  const auto want = static_cast<std::int64_t>(length);
  if (!io || !io->stream || io->stream->Write(data, want) != want) png_error(png, "Write Error");
}

void FlushNothing(png_structp) {}

// The header and the ancillary chunks that decide the transformations.
struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  int compression = 0;
  int filter = 0;
  int channels = 0;  // of the file's pixels
  bool hasTrns = false;
  bool hasSrgb = false;
  bool hasGama = false;
  double gama = 0.0;
  int paletteCount = 0;
  png_color palette[256] = {};
};

// How rows come out after the transformations.
struct PngLayout {
  int passes = 1;
  std::size_t rowBytes = 0;
  int channels = 0;
  int bitDepth = 0;
};

struct PngTransforms {
  double screenGamma = kPngDefaultScreenGamma;
  double fileGamma = kPngDefaultFileGamma;
};

using RowConvert = void (*)(const BYTE* source, BYTE* destination, png_uint_32 width);

void Bgr24ToBgra32(const BYTE* s, BYTE* d, png_uint_32 width) {
  for (png_uint_32 x = 0; x < width; ++x, s += 3, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  }
}

void Bgra32ToBgr24(const BYTE* s, BYTE* d, png_uint_32 width) {
  for (png_uint_32 x = 0; x < width; ++x, s += 4, d += 3) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

// Where libpng puts row y (readBase + y * readStride; stride 0 reuses one
// buffer) and, for rows that need converting, where they go in the target.
struct RowPlan {
  int passes = 1;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  BYTE* readBase = nullptr;
  std::int64_t readStride = 0;
  RowConvert convert = nullptr;  // applied after each row when there is one pass
  BYTE* targetBase = nullptr;
  std::int64_t targetPitch = 0;
};

// ---- the functions that libpng may jump out of --------------------------------

bool ReadHeader(png_structp png, png_infop info, PngHeader* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &h->width, &h->height, &h->bitDepth, &h->colorType, &h->interlace,
               &h->compression, &h->filter);
  h->channels = png_get_channels(png, info);
  h->hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  int intent = 0;
  h->hasSrgb = png_get_sRGB(png, info, &intent) != 0;
  double gama = 0.0;
  h->hasGama = png_get_gAMA(png, info, &gama) != 0;
  h->gama = gama;
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &palette, &count) != 0 && palette) {
    h->paletteCount = count;
    std::memcpy(h->palette, palette,
                sizeof(png_color) * static_cast<std::size_t>(count < 256 ? count : 256));
  }
  return true;
}

bool SetUpRows(png_structp png, png_infop info, const PngHeader* h, const PngTransforms* t,
               PngLayout* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Palettes become colours, grey depths below 8 become 8 bits and a tRNS
  // chunk becomes an alpha channel.
  png_set_expand(png);
  if (h->colorType == PNG_COLOR_TYPE_GRAY || h->colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_bgr(png);
  png_set_strip_16(png);
  png_set_gamma(png, t->screenGamma, t->fileGamma);
  out->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out->rowBytes = png_get_rowbytes(png, info);
  out->channels = png_get_channels(png, info);
  out->bitDepth = png_get_bit_depth(png, info);
  return true;
}

bool ReadRows(png_structp png, const RowPlan* plan) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < plan->passes; ++pass) {
    for (png_uint_32 y = 0; y < plan->height; ++y) {
      BYTE* row = plan->readBase + static_cast<std::int64_t>(y) * plan->readStride;
      // With interlacing libpng puts only this pass's pixels into the row and
      // keeps the others, so every row keeps its own storage across passes.
      png_read_row(png, row, nullptr);
      if (plan->convert && plan->passes == 1) {
        plan->convert(row, plan->targetBase + static_cast<std::int64_t>(y) * plan->targetPitch,
                      plan->width);
      }
    }
  }
  png_read_end(png, nullptr);
  return true;
}

struct WritePlan {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitsPerPixel = 0;
  const BYTE* bits = nullptr;
  std::int64_t pitch = 0;
  BYTE* row = nullptr;  // width * bytes per pixel
};

bool WriteImage(png_structp png, png_infop info, const WritePlan* plan) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool alpha = plan->bitsPerPixel == 32;
  png_set_IHDR(png, info, plan->width, plan->height, 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < plan->height; ++y) {
    const BYTE* s = plan->bits + static_cast<std::int64_t>(y) * plan->pitch;
    BYTE* d = plan->row;
    if (alpha) {
      for (png_uint_32 x = 0; x < plan->width; ++x, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 255;
      }
    } else {
      for (png_uint_32 x = 0; x < plan->width; ++x, s += 3, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    }
    png_write_row(png, plan->row);
  }
  png_write_end(png, nullptr);
  return true;
}

// ---- the owners ------------------------------------------------------------------

// One read of a PNG stream: owns libpng's read structures.
class CPngReader {
 public:
  explicit CPngReader(CStream& stream) { m_io.stream = &stream; }
  ~CPngReader() {
    if (m_png) png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr);
  }
  CPngReader(const CPngReader&) = delete;
  CPngReader& operator=(const CPngReader&) = delete;

  // Creates the structures and reads the header.
  bool Start() {
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_io, OnPngError, OnPngWarning);
    if (!m_png) return SetError("cannot create the PNG reader");
    m_info = png_create_info_struct(m_png);
    if (!m_info) return SetError("cannot create the PNG reader");
    png_set_read_fn(m_png, &m_io, ReadFromStream);
    if (!ReadHeader(m_png, m_info, &m_header)) return LibraryError();
    // Deflate packs at most 1,032 bytes into one, so a picture whose rows
    // need more than that of the bytes left in the file cannot be complete.
    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(m_header.width) * m_header.bitDepth * m_header.channels + 7) / 8 + 1;
    const std::uint64_t rawBytes = rowBytes * m_header.height;
    const std::int64_t left = m_io.stream->GetSize() - m_io.stream->Tell();
    if (left < 0 || rawBytes > (static_cast<std::uint64_t>(left) + 64) * kMaxDeflateRatio) {
      return SetError("the PNG file is too short for its picture size");
    }
    return true;
  }

  const PngHeader& Header() const { return m_header; }
  const PngLayout& Layout() const { return m_layout; }
  const char* Error() const { return m_io.message; }

  // Decodes the rows into a 24- or 32-bit target of exactly the file's size.
  bool DecodeInto(CBaseImage& target, const PngTransforms& transforms) {
    const int depth = target.GetBitsPerPixel();
    if (depth != 24 && depth != 32) return SetError("the target image must have 24 or 32 bits");
    if (static_cast<png_uint_32>(target.GetWidth()) != m_header.width ||
        static_cast<png_uint_32>(target.GetHeight()) != m_header.height || target.GetWidth() <= 0 ||
        target.GetHeight() <= 0) {
      return SetError("the target image does not have the file's size");
    }
    if (!SetUpRows(m_png, m_info, &m_header, &transforms, &m_layout)) return LibraryError();
    if (m_layout.bitDepth != 8 || (m_layout.channels != 3 && m_layout.channels != 4) ||
        m_layout.rowBytes != static_cast<std::size_t>(m_layout.channels) * m_header.width) {
      return SetError("unexpected PNG row layout");
    }
    CImageLock lock(target);
    if (!lock) return SetError("the target image cannot be locked");

    RowPlan plan;
    plan.passes = m_layout.passes;
    plan.width = m_header.width;
    plan.height = m_header.height;
    plan.targetBase = lock.Bits();
    plan.targetPitch = target.GetPitch();
    std::vector<BYTE> buffer;
    if (m_layout.channels * 8 == depth) {
      // The rows are what the target holds: libpng writes into it directly.
      plan.readBase = plan.targetBase;
      plan.readStride = plan.targetPitch;
    } else {
      plan.convert = m_layout.channels == 3 ? Bgr24ToBgra32 : Bgra32ToBgr24;
      // One row at a time, or the whole picture while interlaced passes fill it.
      const std::uint64_t rows = plan.passes > 1 ? m_header.height : 1;
      const std::uint64_t bytes = rows * m_layout.rowBytes;
      if (bytes > static_cast<std::uint64_t>(PTRDIFF_MAX)) return SetError("the PNG picture is too large");
      try {
        buffer.resize(static_cast<std::size_t>(bytes));
      } catch (const std::bad_alloc&) {
        return SetError("not enough memory for the PNG rows");
      }
      plan.readBase = buffer.data();
      plan.readStride = plan.passes > 1 ? static_cast<std::int64_t>(m_layout.rowBytes) : 0;
    }
    if (!ReadRows(m_png, &plan)) return LibraryError();
    if (plan.convert && plan.passes > 1) {
      for (png_uint_32 y = 0; y < plan.height; ++y) {
        plan.convert(plan.readBase + static_cast<std::int64_t>(y) * plan.readStride,
                     plan.targetBase + static_cast<std::int64_t>(y) * plan.targetPitch, plan.width);
      }
    }
    return true;
  }

 private:
  bool SetError(const char* text) {
    std::snprintf(m_io.message, sizeof(m_io.message), "%s", text);
    return false;
  }
  bool LibraryError() {
    if (m_io.message[0] == '\0') SetError("damaged PNG file");
    return false;
  }

  PngIo m_io;
  png_structp m_png = nullptr;
  png_infop m_info = nullptr;
  PngHeader m_header;
  PngLayout m_layout;
};

// One write of a PNG stream: owns libpng's write structures.
class CPngWriter {
 public:
  explicit CPngWriter(CStream& stream) { m_io.stream = &stream; }
  ~CPngWriter() {
    if (m_png) png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
  }
  CPngWriter(const CPngWriter&) = delete;
  CPngWriter& operator=(const CPngWriter&) = delete;

  bool Write(const WritePlan& plan) {
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_io, OnPngError, OnPngWarning);
    if (!m_png) return SetError("cannot create the PNG writer");
    m_info = png_create_info_struct(m_png);
    if (!m_info) return SetError("cannot create the PNG writer");
    png_set_write_fn(m_png, &m_io, WriteToStream, FlushNothing);
    if (WriteImage(m_png, m_info, &plan)) return true;
    if (m_io.message[0] == '\0') SetError("PNG write failed");
    return false;
  }
  const char* Error() const { return m_io.message; }

 private:
  bool SetError(const char* text) {
    std::snprintf(m_io.message, sizeof(m_io.message), "%s", text);
    return false;
  }

  PngIo m_io;
  png_structp m_png = nullptr;
  png_infop m_info = nullptr;
};

// The one gamma rule of every PNG read, the codec's and the system
// picture reader's alike, so that a file shows the same pixels whichever
// way it is loaded: the screen gamma of the environment against the file's
// gamma (that of sRGB, or its gAMA chunk, or that of sRGB without one).
// With SCREEN_GAMMA unset an sRGB file or one without a gAMA chunk keeps
// its samples (2.2 x 0.45455 is within libpng's threshold of 1).
PngTransforms GammaRule(const PngHeader& h) {
  PngTransforms transforms;
  transforms.screenGamma = GetPngScreenGamma();
  transforms.fileGamma = h.hasSrgb ? kPngDefaultFileGamma : h.hasGama ? h.gama : kPngDefaultFileGamma;
  return transforms;
}

}  // namespace

double GetPngScreenGamma() {
  const char* text = std::getenv("SCREEN_GAMMA");
  if (!text) return kPngDefaultScreenGamma;
  char* end = nullptr;
  const double gamma = std::strtod(text, &end);
  if (end == text || !std::isfinite(gamma) || gamma < kMinScreenGamma || gamma > kMaxScreenGamma) {
    return kPngDefaultScreenGamma;
  }
  return gamma;
}

// ---- CPngCodec -------------------------------------------------------------------

CPngCodec::CPngCodec() = default;

CPngCodec::~CPngCodec() = default;

bool CPngCodec::Fail(const char* text) {
  m_error = text && *text ? text : "PNG error";
  return false;
}

bool CPngCodec::Open(const char* path, int mode, CStream* stream) {
  m_error.clear();
  if (mode == kCodecWrite) {
    if (!AttachStream(path, mode, stream)) return Fail("cannot open the PNG file for writing");
    m_path = path ? path : "";
    return true;
  }
  if (mode != kCodecRead) return Fail("unknown open mode");
  CloseStream();
  if (stream) AttachStream(nullptr, mode, stream);  // kept, never read
  if (!path || !*path) return Fail("PNG files are read by path");
  m_path = path;

  CCrtFileStream file(m_path, kCodecRead);
  if (file.GetHandle() < 1) return Fail("cannot open the PNG file");
  BYTE signature[4];
  if (file.Read(signature, 4) != 4) return Fail("the file is too short for a PNG file");
  file.Seek(0, 0);

  CPngReader reader(file);
  if (!reader.Start()) return Fail(reader.Error());
  const PngHeader& h = reader.Header();
  m_colorType = h.colorType;
  m_bitDepth = h.bitDepth;
  m_interlaceType = h.interlace;
  m_filterType = h.filter;
  m_compressionType = h.compression;

  int channels = 1;
  if (h.colorType != PNG_COLOR_TYPE_PALETTE && (h.colorType & PNG_COLOR_MASK_COLOR)) channels = 3;
  int depth = h.bitDepth;
  if (h.colorType & PNG_COLOR_MASK_ALPHA) {
    depth = 8;
    channels = 4;
  }
  if (depth > 8) depth = 8;
  if (channels * depth == 1) return Fail("1-bit PNG files are not read");
  if (h.width == 0 || h.height == 0 || h.width > INT_MAX || h.height > INT_MAX) {
    return Fail("bad PNG picture size");
  }
  m_width = static_cast<int>(h.width);
  m_height = static_cast<int>(h.height);
  m_bitsPerPixel = channels * depth;
  m_yuvSubType = 0;
  return true;
}

bool CPngCodec::Decode(CBaseImage& target) {
  m_error.clear();
  if (m_path.empty()) return Fail("PNG files are read by path");
  const int depth = target.GetBitsPerPixel();
  if (depth != 24 && depth != 32) return Fail("the target image must have 24 or 32 bits");

  CCrtFileStream file(m_path, kCodecRead);
  if (file.GetHandle() < 1) return Fail("cannot open the PNG file");
  CPngReader reader(file);
  if (!reader.Start()) return Fail(reader.Error());
  const PngHeader& h = reader.Header();
  m_colorType = h.colorType;
  m_bitDepth = h.bitDepth;
  m_interlaceType = h.interlace;
  m_filterType = h.filter;
  m_compressionType = h.compression;
  m_palette.fill(0);
  if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
    if (h.paletteCount > 256) return Fail("the PNG palette has more than 256 entries");
    for (int i = 0; i < h.paletteCount; ++i) {
      m_palette[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(h.palette[i].red) |
                                               static_cast<std::uint32_t>(h.palette[i].green) << 8 |
                                               static_cast<std::uint32_t>(h.palette[i].blue) << 16;
    }
  }

  if (!reader.DecodeInto(target, GammaRule(h))) return Fail(reader.Error());
  m_outputBitsPerPixel = reader.Layout().channels * reader.Layout().bitDepth;
  m_passes = reader.Layout().passes;
  return true;
}

std::int64_t CPngCodec::Encode(CBaseImage& image, int /*option*/) {
  m_error.clear();
  if (!m_stream) return Fail("the codec is not open for writing");
  const int depth = image.GetBitsPerPixel();
  if (depth != 24 && depth != 32) return Fail("PNG files are written from 24- or 32-bit images");
  if (image.GetWidth() <= 0 || image.GetHeight() <= 0) return Fail("the image is empty");

  CImageLock lock(image);
  if (!lock) return Fail("the image cannot be locked");
  std::vector<BYTE> row;
  try {
    row.resize(static_cast<std::size_t>(image.GetWidth()) * static_cast<std::size_t>(depth / 8));
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory for a PNG row");
  }
  WritePlan plan;
  plan.width = static_cast<png_uint_32>(image.GetWidth());
  plan.height = static_cast<png_uint_32>(image.GetHeight());
  plan.bitsPerPixel = depth;
  plan.bits = lock.Bits();
  plan.pitch = image.GetPitch();
  plan.row = row.data();

  CPngWriter writer(*m_stream);
  if (!writer.Write(plan)) return Fail(writer.Error());
  return 1;
}

// ---- the system picture reader's PNG part ---------------------------------------

std::unique_ptr<CImageBuffer> ReadPngPicture(const char* path, int bitsPerPixel,
                                             int* fileBitsPerPixel, std::string* error) {
  auto fail = [error](const char* text) -> std::unique_ptr<CImageBuffer> {
    if (error) *error = text && *text ? text : "PNG error";
    return nullptr;
  };
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return fail("PNG pictures are read at 24 or 32 bits");
  if (!path) return fail("no file name");
  CCrtFileStream file(std::string(path), kCodecRead);
  if (file.GetHandle() < 1) return fail("cannot open the PNG file");
  CPngReader reader(file);
  if (!reader.Start()) return fail(reader.Error());
  const PngHeader& h = reader.Header();
  if (h.width == 0 || h.height == 0 || h.width > INT_MAX || h.height > INT_MAX) {
    return fail("bad PNG picture size");
  }
  auto image = std::make_unique<CImageBuffer>(static_cast<int>(h.width), static_cast<int>(h.height),
                                              bitsPerPixel);
  if (!image->GetBits()) return fail("not enough memory for the PNG picture");
  if (!reader.DecodeInto(*image, GammaRule(h))) return fail(reader.Error());
  if (fileBitsPerPixel) *fileBitsPerPixel = h.bitDepth * h.channels;
  if (error) error->clear();
  return image;
}

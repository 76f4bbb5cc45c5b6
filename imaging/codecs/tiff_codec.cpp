/*
 * Reads and writes TIFF pictures by running libtiff over a CStream. Client callbacks connect the
 * two, and CTiffHandle owns one libtiff handle together with the callback state and error text
 * that the library points into. Open uses a short-lived handle just to learn the picture's size;
 * Decode opens another, lets libtiff convert the first picture to a 32-bit raster, and copies that
 * into the target. Encode sets the tags and then writes scanlines in order. Failures go through
 * Fail, which keeps the text in m_error.
 */
#include "imaging/codecs/tiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/model/image_convert.h"

namespace {

// libtiff's own allocations for one strip or tile; a damaged header cannot
// make it ask for more.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t{512} << 20;

// Files up to this size are read into memory and handed to libtiff as a
// mapped file, the form its readers are most used with; larger ones are
// read piecewise.
constexpr std::int64_t kMaxTiffMapBytes = std::int64_t{256} << 20;

// What libtiff's client procedures reach: the stream and the memory copy
// of the file while libtiff holds it mapped.
struct TiffClient {
  // Borrowed: the stream must outlive the libtiff handle that reads through it.
  CStream* stream = nullptr;
  std::unique_ptr<BYTE[]> mapped;
};

TiffClient* ClientOf(thandle_t handle) { return static_cast<TiffClient*>(handle); }

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  return static_cast<tmsize_t>(ClientOf(handle)->stream->Read(buffer, size));
}

tmsize_t TiffWrite(thandle_t handle, void* buffer, tmsize_t size) {
  return static_cast<tmsize_t>(ClientOf(handle)->stream->Write(buffer, size));
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  // whence passes through unchanged, so the stream has to number its origins as SEEK_SET, SEEK_CUR
  // and SEEK_END do.
  const std::int64_t position =
      ClientOf(handle)->stream->Seek(static_cast<std::int64_t>(offset), whence);
  // toff_t is unsigned, so failure has to be returned as the all-ones value.
  return position < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(position);
}

// Does nothing because the stream belongs to the codec: Decode uses it again after Open's handle
// has been closed.
int TiffClose(thandle_t) { return 0; }

toff_t TiffSize(thandle_t handle) {
  const std::int64_t size = ClientOf(handle)->stream->GetSize();
  return size < 0 ? 0 : static_cast<toff_t>(size);
}

// Returning 0 is not an error: libtiff then falls back on the read and seek callbacks. That
// happens for empty files, files over 256 MiB, lack of memory and a failed read.
int TiffMap(thandle_t handle, void** base, toff_t* size) {
  TiffClient* client = ClientOf(handle);
  CStream* stream = client->stream;
  const std::int64_t bytes = stream->GetSize();
  if (bytes <= 0 || bytes > kMaxTiffMapBytes) return 0;
  // Uses nothrow so that no C++ exception has to pass through libtiff's C code.
  std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[static_cast<std::size_t>(bytes)]);
  if (!copy) return 0;
  const std::int64_t position = stream->Tell();
  const bool read = stream->Seek(0, 0) == 0 && stream->Read(copy.get(), bytes) == bytes;
  // Puts the position back on failure too, since libtiff would then go on reading through the
  // stream.
  stream->Seek(position, 0);
  if (!read) return 0;
  // The client keeps the copy alive until TiffUnmap; libtiff holds only the raw pointer.
  client->mapped = std::move(copy);
  *base = client->mapped.get();
  *size = static_cast<toff_t>(bytes);
  return 1;
}

void TiffUnmap(thandle_t handle, void*, toff_t) { ClientOf(handle)->mapped.reset(); }

int OnTiffError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  auto* error = static_cast<std::string*>(userData);
  char text[512];
  std::vsnprintf(text, sizeof(text), format, args);
  // Only the first message is kept, because later ones are often just consequences of it. Text
  // beyond 511 characters is cut.
  if (error && error->empty()) {
    *error = module && *module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;  // handled: nothing is printed
}

// Returning 1 marks the warning as handled, so it does not reach libtiff's global handler.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// One libtiff handle over a stream, closed when it goes.
class CTiffHandle {
 public:
  CTiffHandle() = default;
  ~CTiffHandle() {
    // Runs before the members are destroyed, so the callbacks and the error handler still find
    // m_client and m_error. On a handle opened for writing, closing can still write to the stream.
    if (m_tiff) TIFFClose(m_tiff);
  }
  // A copy would close the same TIFF twice, and libtiff holds the addresses of this object's
  // members.
  CTiffHandle(const CTiffHandle&) = delete;
  CTiffHandle& operator=(const CTiffHandle&) = delete;

  bool Open(CStream& stream, const char* mode) {
    // The options are needed only during the open call, so they are freed on return; the handle
    // keeps its own settings.
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                         TIFFOpenOptionsFree);
    if (!options) {
      m_error = "cannot create the TIFF options";
      return false;
    }
    // Has to be set before the open, which already parses the file's directory.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAllocation);
    // The handler is tied to this handle, not installed globally, so other libtiff users in the
    // process are unaffected.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &m_error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, nullptr);
    m_client.stream = &stream;
    // The name "stream" is only a label for messages; the data comes through the callbacks.
    m_tiff = TIFFClientOpenExt("stream", mode, static_cast<thandle_t>(&m_client), TiffRead,
                               TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap,
                               options.get());
    if (!m_tiff && m_error.empty()) m_error = "not a TIFF file";
    return m_tiff != nullptr;
  }

  TIFF* Get() const { return m_tiff; }
  // libtiff's first error text, or `fallback` when it gave none.
  std::string Error(const char* fallback) const { return m_error.empty() ? fallback : m_error; }

 private:
  TiffClient m_client;  // reached by libtiff while m_tiff lives
  TIFF* m_tiff = nullptr;
  std::string m_error;  // written by libtiff's error handler while m_tiff lives
};

struct TiffPictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bitsPerSample = 1;
  std::uint16_t samplesPerPixel = 1;
};

// The first picture's size, checked against the limits.
bool ReadPictureSize(TIFF* tiff, TiffPictureSize* size, std::string* error) {
  // These two tags have no default, so a file without them is refused.
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &size->width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &size->height)) {
    *error = "the TIFF picture has no size";
    return false;
  }
  // When a file leaves these tags out, libtiff supplies the standard default of 1 for both.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &size->bitsPerSample);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &size->samplesPerPixel);
  const std::int64_t w = size->width;
  const std::int64_t h = size->height;
  // The sides are tested before the product, so the multiplication only sees values within
  // kMaxTiffSide.
  if (w <= 0 || h <= 0 || w > kMaxTiffSide || h > kMaxTiffSide || w * h > kMaxTiffPixels) {
    *error = "the TIFF picture size is out of range";
    return false;
  }
  // Both come straight from the file; real files have at most 64 bits a
  // sample and a handful of samples a pixel, and the product must fit the
  // codec's bits-per-pixel figure.
  if (size->bitsPerSample < 1 || size->bitsPerSample > 64 || size->samplesPerPixel < 1 ||
      size->samplesPerPixel > 32) {
    *error = "the TIFF sample layout is out of range";
    return false;
  }
  return true;
}

// Ends an RGBA read however the decode returns.
struct CRgbaImageEnd {
  TIFFRGBAImage* image;
  ~CRgbaImageEnd() { TIFFRGBAImageEnd(image); }
};

// Undoes multiplication by alpha, rounding to nearest: channel 64 at alpha 128 gives (16320 + 64)
// / 128 = 128. A channel larger than its alpha, as damaged data can hold, would exceed 255 and is
// clamped. Alpha 0 has no colour to recover and gives 0.
BYTE Unpremultiply(std::uint32_t channel, std::uint32_t alpha) {
  if (alpha == 0) return 0;
  return static_cast<BYTE>(std::min<std::uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
}

}  // namespace

CTiffCodec::CTiffCodec() = default;

CTiffCodec::~CTiffCodec() = default;

// Returns false so that callers can fail in one statement; in Encode that false converts to the
// result 0.
bool CTiffCodec::Fail(const std::string& text) {
  m_error = text.empty() ? "TIFF error" : text;
  return false;
}

bool CTiffCodec::Open(const char* path, int mode, CStream* stream) {
  m_error.clear();
  if (mode != kCodecRead && mode != kCodecWrite) return Fail("unknown open mode");
  if (!AttachStream(path, mode, stream)) return Fail("cannot open the TIFF file");
  if (mode == kCodecWrite) return true;

  // libtiff reads the file header from the current position, so the stream must stand at its
  // start.
  m_stream->Seek(0, 0);
  CTiffHandle tiff;
  if (!tiff.Open(*m_stream, "r")) return Fail(tiff.Error("not a TIFF file"));
  TiffPictureSize size;
  std::string error;
  if (!ReadPictureSize(tiff.Get(), &size, &error)) return Fail(error);
  m_width = static_cast<int>(size.width);
  m_height = static_cast<int>(size.height);
  // An 8-bit file with 3 samples gives 24. The limits in ReadPictureSize cap this at 64 x 32 =
  // 2048.
  m_bitsPerPixel = size.bitsPerSample * size.samplesPerPixel;
  m_yuvSubType = 0;
  return true;
}

bool CTiffCodec::Decode(CBaseImage& target) {
  m_error.clear();
  if (!m_stream) return Fail("the codec is not open");
  const int depth = target.GetBitsPerPixel();
  if (depth != 24 && depth != 32) return Fail("the target image must have 24 or 32 bits");

  // Open's handle or an earlier decode has moved the stream.
  m_stream->Seek(0, 0);
  CTiffHandle tiff;
  if (!tiff.Open(*m_stream, "r")) return Fail(tiff.Error("not a TIFF file"));
  TiffPictureSize size;
  std::string error;
  if (!ReadPictureSize(tiff.Get(), &size, &error)) return Fail(error);
  // The copy loop below runs over the file's size, so a smaller target would be written past its
  // end.
  if (target.GetWidth() != static_cast<int>(size.width) ||
      target.GetHeight() != static_cast<int>(size.height)) {
    return Fail("the target image does not have the picture's size");
  }

  // libtiff's RGBA calls expect a message buffer of 1024 bytes.
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff.Get(), message)) {
    return Fail(std::string("unsupported TIFF picture: ") + message);
  }
  TIFFRGBAImage rgba{};
  // The argument 1 asks libtiff to stop at the first read error, so a damaged strip fails the
  // decode instead of leaving a gap.
  if (!TIFFRGBAImageBegin(&rgba, tiff.Get(), 1, message)) {
    // Prefers the text caught by the error handler, then the message from this call, then the
    // fixed words.
    return Fail(tiff.Error(message[0] ? message : "damaged TIFF file"));
  }
  // Declared after tiff and so destroyed before it: the RGBA state must be released while the TIFF
  // is still open.
  CRgbaImageEnd end{&rgba};
  // Must follow TIFFRGBAImageBegin, which sets a bottom-left origin. With top-left, raster row 0
  // is the top row and the copy needs no flip.
  rgba.req_orientation = ORIENTATION_TOPLEFT;
  const bool hasAlpha = rgba.alpha != 0;

  const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
  // Holds the whole picture, 4 bytes a pixel, on top of the mapped copy of the file.
  std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[pixels]);
  if (!raster) return Fail("not enough memory for the TIFF picture");
  if (!TIFFRGBAImageGet(&rgba, raster.get(), size.width, size.height)) {
    return Fail(tiff.Error("damaged TIFF file"));
  }

  // The target is locked only once the whole picture has decoded, so a damaged file leaves its
  // pixels as they were.
  CImageLock lock(target);
  if (!lock) return Fail("the target image cannot be locked");
  const int bytes = depth / 8;
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const std::uint32_t* s = raster.get() + static_cast<std::size_t>(y) * size.width;
    BYTE* d = lock.Bits() + static_cast<std::int64_t>(y) * target.GetPitch();
    for (std::uint32_t x = 0; x < size.width; ++x, d += bytes) {
      const std::uint32_t p = s[x];
      const std::uint32_t a = TIFFGetA(p);
      // libtiff delivers colours multiplied by alpha, so partly transparent pixels are divided
      // back. At alpha 255 the division would change nothing and is skipped.
      if (hasAlpha && a != 255) {
        d[0] = Unpremultiply(TIFFGetB(p), a);
        d[1] = Unpremultiply(TIFFGetG(p), a);
        d[2] = Unpremultiply(TIFFGetR(p), a);
      } else {
        d[0] = static_cast<BYTE>(TIFFGetB(p));
        d[1] = static_cast<BYTE>(TIFFGetG(p));
        d[2] = static_cast<BYTE>(TIFFGetR(p));
      }
      // Pictures without alpha become fully opaque.
      if (bytes == 4) d[3] = static_cast<BYTE>(hasAlpha ? a : 255);
    }
  }
  return true;
}

std::int64_t CTiffCodec::Encode(CBaseImage& image, int /*option*/) {
  m_error.clear();
  if (!m_stream) return Fail("the codec is not open for writing");
  const int depth = image.GetBitsPerPixel();
  if (depth != 8 && depth != 24 && depth != 32) {
    return Fail("TIFF files are written from 8-, 24- or 32-bit images");
  }
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  if (width <= 0 || height <= 0) return Fail("the image is empty");

  CImageLock lock(image);
  if (!lock) return Fail("the image cannot be locked");
  // A 32-bit image is stored as three samples: its fourth byte is not written.
  const int samples = depth == 8 ? 1 : 3;
  std::vector<BYTE> row;
  try {
    // Allocated before the TIFF is started, so running out of memory here leaves the stream
    // untouched.
    row.resize(static_cast<std::size_t>(width) * samples);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory for a TIFF row");
  }

  CTiffHandle tiff;
  if (!tiff.Open(*m_stream, "w")) return Fail(tiff.Error("cannot start the TIFF file"));
  TIFF* t = tiff.Get();
  // TIFFSetField is variadic and converts nothing, so the 32-bit tags are cast to the exact type
  // it reads.
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  if (depth == 8) {
    std::vector<std::uint16_t> red(256), green(256), blue(256);
    // Without a palette the entries become a grey ramp, so index i shows as grey level i.
    const BYTE* palette = GetImagePalette(image);
    for (int i = 0; i < 256; ++i) {
      // Palette entries are stored blue, green, red, then a fourth byte.
      const BYTE* e = palette ? palette + i * 4 : nullptr;
      // TIFF colour maps are 16-bit; multiplying by 257 spreads a byte over the full range: 255
      // becomes 65535 and 128 becomes 32896.
      red[i] = static_cast<std::uint16_t>((e ? e[2] : i) * 257);
      green[i] = static_cast<std::uint16_t>((e ? e[1] : i) * 257);
      blue[i] = static_cast<std::uint16_t>((e ? e[0] : i) * 257);
    }
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    // libtiff copies the three tables, so the vectors may go out of scope after this block.
    TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  } else {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  }
  // Comes after the size and sample tags because the default is worked out from the bytes in a
  // row.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));

  const int bytes = depth / 8;
  for (int y = 0; y < height; ++y) {
    const BYTE* s = lock.Bits() + static_cast<std::int64_t>(y) * image.GetPitch();
    if (depth == 8) {
      std::copy(s, s + width, row.begin());
    } else {
      BYTE* d = row.data();
      // Steps by the image's 3 or 4 bytes a pixel and swaps blue, green, red into the red, green,
      // blue order that TIFF stores.
      for (int x = 0; x < width; ++x, s += bytes, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    }
    // Rows must go in ascending order, since an LZW strip is compressed as one continuous run.
    if (TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
      return Fail(tiff.Error("TIFF write failed"));
    }
  }
  // Writes out the last strip and the directory while a failure can still be reported; the close
  // in the handle's destructor returns nothing.
  if (!TIFFFlush(t)) return Fail(tiff.Error("TIFF write failed"));
  return 1;
}

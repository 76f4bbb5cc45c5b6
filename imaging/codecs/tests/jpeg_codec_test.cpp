// Tests of the JPEG codec: encode and decode round trips, the scale choice,
// RGB, planar YUV and YUY2 targets, the YUV encoder inputs, the load and save
// helpers, error texts, truncated and corrupt files, and the marker walker.

#include <gtest/gtest.h>

#include <cstdio>  // before jpeglib.h
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_markers.h"
#include "imaging/core/cpu_info.h"
#include "imaging/core/memory_blocks.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/tests/fake_surface.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/resample.h"
#include "imaging/pixels/yuv_convert.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;
using corvala::testing::RunProcess;
using corvala::testing::WriteTempFile;
using Bytes = std::vector<BYTE>;

struct Rgb {
  int r, g, b;
};

// The four quadrant colours of the test pictures.
constexpr Rgb kQuadrants[4] = {{200, 30, 40}, {30, 180, 60}, {20, 40, 220}, {128, 128, 128}};

// JFIF full-range YCbCr of a colour.
struct Ycc {
  // Kept as doubles so that the tolerance checks compare against the unrounded value; tests that
  // fill planes round with std::lround themselves.
  double y, cb, cr;
};
// The three weights of each chroma row sum to zero, so a grey gives 128, 128. Red (200, 30, 40)
// gives y = 59.8 + 17.61 + 4.56 = 81.97, cb = 104.31 and cr = 212.19.
Ycc ToYcc(Rgb c) {
  return {0.299 * c.r + 0.587 * c.g + 0.114 * c.b,
          128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b,
          128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b};
}

// Rounds up as the library does for its reduced output sizes: a 101-pixel row at 1/2 would give
// (101 + 1) / 2 = 51. Needs a value of zero or more and a positive divisor.
int CeilDivForTest(int value, int divisor) { return (value + divisor - 1) / divisor; }

// Numbers the quadrants 0 top left, 1 top right, 2 bottom left, 3 bottom right. With an odd size
// the middle column or row falls to the right or lower half: at w = 33, x = 16 is already on the
// right.
int QuadrantOf(int x, int y, int w, int h) { return (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1); }

// A picture of four flat quadrants at 32, 24 or 8 bits (8 bits: grey levels
// 40, 90, 160, 220).
std::unique_ptr<CImageBuffer> MakeQuadrants(int w, int h, int bits = 32) {
  auto image = std::make_unique<CImageBuffer>(w, h, bits);
  const int bpp = bits / 8;
  for (int y = 0; y < h; ++y) {
    // Rows are reached through the pitch, not w * bpp, because a row may be padded.
    BYTE* row = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < w; ++x) {
      const int q = QuadrantOf(x, y, w, h);
      BYTE* p = row + x * bpp;
      if (bits == 8) {
        static constexpr BYTE kGrey[4] = {40, 90, 160, 220};
        p[0] = kGrey[q];
        continue;
      }
      // Pixels are stored blue, green, red, the reverse of the order in Rgb.
      p[0] = static_cast<BYTE>(kQuadrants[q].b);
      p[1] = static_cast<BYTE>(kQuadrants[q].g);
      p[2] = static_cast<BYTE>(kQuadrants[q].r);
      if (bpp == 4) p[3] = 0;
    }
  }
  return image;
}

// A smooth picture (gradients), which JPEG keeps closely.
std::unique_ptr<CImageBuffer> MakeGradient(int w, int h) {
  auto image = std::make_unique<CImageBuffer>(w, h, 32);
  for (int y = 0; y < h; ++y) {
    BYTE* row = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < w; ++x) {
      // Blue runs left to right, green top to bottom and red along the diagonal, so no two
      // channels are alike. The std::max keeps a one-pixel side from dividing by zero; the last
      // column gets exactly 255.
      row[4 * x] = static_cast<BYTE>(x * 255 / std::max(w - 1, 1));
      row[4 * x + 1] = static_cast<BYTE>(y * 255 / std::max(h - 1, 1));
      row[4 * x + 2] = static_cast<BYTE>((x + y) * 255 / std::max(w + h - 2, 1));
      row[4 * x + 3] = 0;
    }
  }
  return image;
}

// Uses EXPECT_GT because the ASSERT macros need a function returning void. After a failure the
// caller still gets whatever bytes were written, so tests that index into the result check its
// size or decode it first.
Bytes Encode(CBaseImage& image, int quality = 95) {
  Bytes bytes;
  EXPECT_GT(EncodeJpegToMemory(&image, quality, &bytes), 0);
  return bytes;
}

// A read-only stream over encoded bytes.
struct ByteStream {
  // The stream is built from the address and size of this object's own vector, so the vector must
  // not be resized or replaced while the stream is in use.
  explicit ByteStream(Bytes b) : bytes(std::move(b)), stream(bytes.data(), static_cast<std::int64_t>(bytes.size())) {}
  // Must stay declared before the stream: members are initialised in declaration order, and the
  // stream's initialiser reads this vector.
  Bytes bytes;
  CMemoryStream stream;
};

// Needs a 24-bit or 32-bit image, since three bytes are read at the pixel. The lock is held until
// the colour has been copied out.
Rgb RgbAt(CBaseImage& image, int x, int y) {
  CImageLock lock(image);
  const BYTE* p = lock.Bits() + y * image.GetPitch() + x * image.GetBytesPerPixel();
  return {p[2], p[1], p[0]};
}

// A tolerance of 0 demands equality, which the band checks use for a fill colour that never went
// through JPEG.
void ExpectNear(Rgb actual, Rgb expected, int tolerance, const std::string& where) {
  EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
  EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
  EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
}

// Checks the centre of every quadrant of an RGB image.
void ExpectQuadrants(CBaseImage& image, int tolerance) {
  const int w = image.GetWidth(), h = image.GetHeight();
  for (int q = 0; q < 4; ++q) {
    // Sampling at the quadrant centres keeps clear of the edges, where block coding, chroma
    // upsampling and resampling mix neighbouring colours. For quadrant 3 of 1024x768 the point is
    // (512 + 256, 384 + 192) = (768, 576).
    const int x = (q % 2) * w / 2 + w / 4, y = (q / 2) * h / 2 + h / 4;
    ExpectNear(RgbAt(image, x, y), kQuadrants[q], tolerance,
               "quadrant " + std::to_string(q) + " of " + std::to_string(w) + "x" + std::to_string(h));
  }
}

// Checks the centre of every quadrant of a planar YUV image.
void ExpectYuvQuadrants(CYuvImage& image, double tolerance) {
  // Luminance is checked in every layout, the grey one included, because a grey target still
  // carries the brightness of the colour picture.
  const int w = image.GetWidth(), h = image.GetHeight();
  const int sub = image.GetSubType();
  for (int q = 0; q < 4; ++q) {
    const int x = (q % 2) * w / 2 + w / 4, y = (q / 2) * h / 2 + h / 4;
    const Ycc e = ToYcc(kQuadrants[q]);
    const std::string where = "sub-type " + std::to_string(sub) + " quadrant " + std::to_string(q);
    EXPECT_NEAR(image.GetYPlane()[y * image.GetYPitch() + x], e.y, tolerance) << where;
    // Maps the luminance position to its chroma sample: 4:2:2 halves only x, while the two 4:2:0
    // layouts halve both. In a 1024x768 4:2:0 image the point (768, 192) reads chroma (384, 96).
    const int cx = sub == kLayoutYuv444 ? x : x / 2;
    const int cy = (sub == kLayoutYuv420 || sub == kLayoutGrey420) ? y / 2 : y;
    const BYTE u = image.GetUPlane()[cy * image.GetUPitch() + cx];
    const BYTE v = image.GetVPlane()[cy * image.GetVPitch() + cx];
    // Grey layouts must hold neutral chroma exactly; there is no coding loss to allow for, so no
    // tolerance applies.
    if (sub == kLayoutGrey420) {
      EXPECT_EQ(u, 128) << where;
      EXPECT_EQ(v, 128) << where;
    } else {
      EXPECT_NEAR(u, e.cb, tolerance) << where;
      EXPECT_NEAR(v, e.cr, tolerance) << where;
    }
  }
}

// The frame header of an encoded file.
struct FrameInfo {
  // Stays 0 when no frame header is found, so a test comparing it with 0xC0 or 0xC2 fails instead
  // of passing on a default.
  BYTE marker = 0;
  int width = 0, height = 0, components = 0;
  std::vector<int> ids, sampling;
};

// Finds the frame header by walking the segments, then reads its fields straight from the bytes.
// It does no bounds checks of its own and is meant for files the tests have just encoded.
FrameInfo ReadFrame(const Bytes& bytes) {
  // The stream constructor takes a writable pointer, hence the cast; the bytes are only read here.
  CMemoryStream stream(const_cast<BYTE*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
  std::vector<JpegSegment> segments;
  WalkJpegSegments(stream, &segments);
  FrameInfo info;
  for (const JpegSegment& s : segments) {
    // Accepts baseline (C0), extended sequential (C1) and progressive (C2) frames. The range stops
    // before C4, which marks Huffman tables and not a frame.
    if (s.marker < 0xC0 || s.marker > 0xC2) continue;
    const BYTE* p = bytes.data() + s.PayloadStart();
    info.marker = s.marker;
    // The payload starts with one precision byte, then height before width, both big-endian: a
    // height of 24 is stored as 00 18.
    info.height = (p[1] << 8) | p[2];
    info.width = (p[3] << 8) | p[4];
    info.components = p[5];
    // Each component takes three bytes: its id, its sampling factors and its quantisation table
    // number. The sampling byte holds the horizontal factor in the high four bits and the vertical
    // one in the low four, so 0x22 means 2 x 2.
    for (int c = 0; c < info.components; ++c) {
      info.ids.push_back(p[6 + 3 * c]);
      info.sampling.push_back(p[7 + 3 * c]);
    }
  }
  return info;
}

// A file of the 32-bit picture written with the library directly, in the
// file colour space `space` (CMYK and YCCK files take the pixel bytes as
// C, M, Y, K), optionally progressive.
Bytes EncodeWithLibrary(CImageBuffer& image, int quality, bool progressive, J_COLOR_SPACE space = JCS_YCbCr) {
  // Writes a reference file without going through the codec under test. With the library's
  // standard error handler a fatal error ends the whole process, so this is only for input known
  // to encode.
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error handler must be in place before jpeg_create_compress, which can already report an
  // error through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null pointer and a zero size tell jpeg_mem_dest to allocate and grow the buffer itself;
  // ownership passes to this function.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(image.GetWidth());
  c.image_height = static_cast<JDIMENSION>(image.GetHeight());
  c.input_components = 4;
  const bool inks = space == JCS_CMYK || space == JCS_YCCK;
  // Must be set before jpeg_set_defaults, which derives the default file colour space from it. Ink
  // files need CMYK input, because the library does not convert RGB to inks.
  c.in_color_space = inks ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  // Replaces the colour space chosen by jpeg_set_defaults, so it has to follow that call. It also
  // has to precede jpeg_simple_progression, whose scan script depends on the components.
  jpeg_set_colorspace(&c, space);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline itself; the loop has no counter of its own.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = image.GetBits() + c.next_scanline * image.GetPitch();
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Flushes the last data and sets the final pointer and size, so both may be read only after this
  // call.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes bytes(out, out + size);
  // Destroying the compressor does not release the output buffer, which the library took from
  // malloc.
  std::free(out);
  return bytes;
}

Bytes MakeProgressive(CImageBuffer& image, int quality) { return EncodeWithLibrary(image, quality, true); }

// The library's own decode of a file at scale 1 / denominator, as rows of
// `space` (3 or 4 bytes a pixel) packed one after the other.
struct LibraryPicture {
  int width = 0, height = 0, components = 0;
  Bytes pixels;
  // The cast makes the offset arithmetic run in size_t, so it cannot overflow int for a large
  // picture. No range check is made on x or y.
  const BYTE* At(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * components;
  }
};

// Serves as the reference that the codec's rows are compared with. Like the encoder above it uses
// the standard error handler, so it must be given intact files.
LibraryPicture DecodeWithLibrary(const Bytes& file, J_COLOR_SPACE space, int denominator) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  // Output settings go between jpeg_read_header, which resets them to defaults, and
  // jpeg_start_decompress, which fixes the output size from them.
  d.out_color_space = space;
  d.scale_num = 1;
  d.scale_denom = static_cast<unsigned int>(denominator);
  jpeg_start_decompress(&d);
  LibraryPicture picture;
  // The size is read back and not computed: the library rounds up, so a 202x64 file at 1/2 gives
  // 101x32.
  picture.width = static_cast<int>(d.output_width);
  picture.height = static_cast<int>(d.output_height);
  picture.components = d.output_components;
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.components;
  picture.pixels.resize(rowBytes * static_cast<std::size_t>(picture.height));
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = picture.pixels.data() + d.output_scanline * rowBytes;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return picture;
}

// The program's own conversion of a 4:4:4 image into a 32-bit image of its
// size at `level`, row by row as the decoder converts: the component rows
// from 16-byte aligned copies, the row routine of the level or, where the
// level has none, the plain converter; X = 0. The level-1 routine judges
// the alignment of each row: the rows are written in place, or, with
// `alignedRows` (as into the resampler's row buffer), into an aligned row
// that is then copied.
void ProgramRgbRows(CYuvImage& yuv, int level, CImageBuffer& rgb, bool alignedRows) {
  // Produces the expected pixels for the colour conversion test. Any change in how the decoder
  // prepares its rows must be mirrored here, or the byte-exact comparison fails.
  const int w = yuv.GetWidth();
  // Rounds the width up to a multiple of 16, so 101 becomes 112 and 202 becomes 208. Each
  // component row then starts on a 16-byte boundary if the block does.
  const std::size_t stride = (static_cast<std::size_t>(w) + 15) & ~std::size_t{15};
  // Seven strides: three hold the Y, Cb and Cr copies and four hold one 32-bit output row, which
  // needs 4 * w bytes.
  BYTE* copies = static_cast<BYTE*>(AlignedAlloc(stride * 7, true));
  ASSERT_NE(copies, nullptr);
  BYTE* aligned = copies + 3 * stride;
  const YuvRowRoutine routine = SelectRoutine(Yuv444ToRgb32RowTable, level);
  for (int y = 0; y < yuv.GetHeight(); ++y) {
    std::memcpy(copies, yuv.GetYPlane() + y * yuv.GetYPitch(), static_cast<std::size_t>(w));
    std::memcpy(copies + stride, yuv.GetUPlane() + y * yuv.GetUPitch(), static_cast<std::size_t>(w));
    std::memcpy(copies + 2 * stride, yuv.GetVPlane() + y * yuv.GetVPitch(), static_cast<std::size_t>(w));
    BYTE* row = rgb.GetBits() + y * rgb.GetPitch();
    BYTE* out = alignedRows ? aligned : row;
    // Clears the row first so that the fourth byte of each pixel is 0 if a routine leaves it
    // unwritten.
    std::memset(out, 0, static_cast<std::size_t>(w) * 4);
    if (routine) {
      routine(copies, copies + stride, copies + 2 * stride, w, out);
    } else {
      // The plain converter handles blocks of rows, so it is called with a row count of 1.
      Yuv444ToRgb32Table[0](copies, copies + stride, copies + 2 * stride, w, 1, out, 0);
    }
    if (alignedRows) std::memcpy(row, aligned, static_cast<std::size_t>(w) * 4);
  }
  AlignedFree(copies);
}

// Blue, green and red bytes of two images of one size that differ.
int CountRgbDifferences(CBaseImage& a, CBaseImage& b) {
  // Both images are locked together and each is stepped by its own pitch and pixel size, so a
  // 24-bit image can be compared with a 32-bit one. Image b must be at least as large as a.
  CImageLock la(a), lb(b);
  int differing = 0;
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      const BYTE* p = la.Bits() + y * a.GetPitch() + x * a.GetBytesPerPixel();
      const BYTE* q = lb.Bits() + y * b.GetPitch() + x * b.GetBytesPerPixel();
      // Adds one for each unequal byte, so a pixel counts up to three times; the fourth byte of
      // 32-bit pixels is ignored.
      for (int c = 0; c < 3; ++c) differing += p[c] != q[c];
    }
  }
  return differing;
}

// ---- encoding -------------------------------------------------------------------

TEST(JpegEncodeTest, WritesBaselineJfif420ForColourAndGreyForEightBits) {
  struct Case {
    int bits;
    int components;
    std::vector<int> sampling;
  };
  // Sampling 0x22 for Y beside 0x11 for the others means one chroma sample for each 2 x 2 pixels,
  // which is 4:2:0. The 8-bit picture must give one component and not a colour file with flat
  // chroma.
  const Case cases[] = {{32, 3, {0x22, 0x11, 0x11}}, {24, 3, {0x22, 0x11, 0x11}}, {8, 1, {0x11}}};
  for (const Case& c : cases) {
    auto image = MakeQuadrants(40, 24, c.bits);
    const Bytes bytes = Encode(*image);
    ASSERT_GT(bytes.size(), 20u);
    // SOI, then the JFIF APP0 segment.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xE0);
    // The identifier follows the two-byte marker and the two-byte length, at offset 6. The length
    // of 5 includes the closing zero byte, which is part of the JFIF identifier.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 6, 5), std::string("JFIF", 5));
    const FrameInfo frame = ReadFrame(bytes);
    EXPECT_EQ(frame.marker, 0xC0) << c.bits;
    EXPECT_EQ(frame.width, 40);
    EXPECT_EQ(frame.height, 24);
    ASSERT_EQ(frame.components, c.components) << c.bits;
    EXPECT_EQ(frame.sampling, c.sampling) << c.bits;
    if (c.components == 3) {
      EXPECT_EQ(frame.ids, (std::vector<int>{1, 2, 3}));
    }
  }
}

// At 64x48 the edge at row 24 cuts through the 16 x 16 coding units of rows 16 to 31. The sampled
// rows 12 and 36 lie in other units, so a tolerance of 4 is enough there.
TEST(JpegEncodeTest, RoundTripsKeepThePictureAtEveryDepth) {
  for (int bits : {32, 24}) {
    auto image = MakeQuadrants(64, 48, bits);
    ByteStream file(Encode(*image, 95));
    auto decoded = LoadJpegFile(nullptr, bits, &file.stream);
    ASSERT_TRUE(decoded) << bits;
    EXPECT_EQ(decoded->GetWidth(), 64);
    EXPECT_EQ(decoded->GetHeight(), 48);
    EXPECT_EQ(decoded->GetBitsPerPixel(), bits);
    ExpectQuadrants(*decoded, 4);
  }
  // A smooth picture stays close everywhere.
  auto gradient = MakeGradient(61, 37);
  // The odd size 61x37 fills neither whole blocks nor whole chroma pairs, so the right and bottom
  // borders take part in the average.
  ByteStream file(Encode(*gradient, 95));
  auto decoded = LoadJpegFile(nullptr, 32, &file.stream);
  ASSERT_TRUE(decoded);
  double total = 0;
  for (int y = 0; y < 37; ++y) {
    for (int x = 0; x < 61; ++x) {
      const Rgb a = RgbAt(*decoded, x, y), e = RgbAt(*gradient, x, y);
      total += std::abs(a.r - e.r) + std::abs(a.g - e.g) + std::abs(a.b - e.b);
    }
  }
  // The mean error for each colour byte must stay below 2 levels: with 61 * 37 * 3 = 6771 bytes,
  // the sum may not reach 13542. Single pixels may be further off.
  EXPECT_LT(total / (61.0 * 37 * 3), 2.0);
}

TEST(JpegEncodeTest, LowerQualityGivesASmallerFile) {
  auto image = MakeGradient(128, 96);
  const Bytes low = Encode(*image, 20);
  const Bytes high = Encode(*image, 95);
  EXPECT_LT(low.size(), high.size());
  // The count returned is the bytes written, ending with EOI.
  EXPECT_EQ(high[high.size() - 2], 0xFF);
  EXPECT_EQ(high[high.size() - 1], 0xD9);
}

// Whatever the layout of the input, the frame header must show three components sampled 2 x 2, 1 x
// 1, 1 x 1; 4:4:4 and 4:2:2 inputs therefore lose chroma resolution in the encoder.
TEST(JpegEncodeTest, EncodesEveryYuvInputAs420) {
  // Each input holds the YCbCr of the quadrant colours; odd sizes exercise
  // the padding of the last blocks.
  for (int sub : {kLayoutYuv420, kLayoutYuv422, kLayoutYuv444, kLayoutGrey420}) {
    for (auto [w, h] : {std::pair{64, 48}, std::pair{33, 17}}) {
      CYuvImage image(w, h, sub);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          image.GetYPlane()[y * image.GetYPitch() + x] =
              static_cast<BYTE>(std::lround(ToYcc(kQuadrants[QuadrantOf(x, y, w, h)]).y));
        }
      }
      if (sub != kLayoutGrey420) {
        // The U pitch serves as row length and row step for both chroma planes. Samples past the
        // picture's right edge get the colour of the right quadrant, as QuadrantOf puts any x of
        // at least w / 2 there.
        const int cw = static_cast<int>(image.GetUPitch());
        const int scaleX = sub == kLayoutYuv444 ? 1 : 2;
        const int scaleY = sub == kLayoutYuv420 ? 2 : 1;
        for (int cy = 0; cy < image.GetChromaRows(); ++cy) {
          for (int cx = 0; cx < cw; ++cx) {
            // Gives each chroma sample the colour of the first pixel it covers: in a 64-wide 4:2:0
            // image cx = 16 maps to x = 32, the first column of the right half.
            const Ycc e = ToYcc(kQuadrants[QuadrantOf(cx * scaleX, cy * scaleY, w, h)]);
            image.GetUPlane()[cy * cw + cx] = static_cast<BYTE>(std::lround(e.cb));
            image.GetVPlane()[cy * cw + cx] = static_cast<BYTE>(std::lround(e.cr));
          }
        }
      }
      const Bytes bytes = Encode(image, 95);
      const FrameInfo frame = ReadFrame(bytes);
      EXPECT_EQ(frame.sampling, (std::vector<int>{0x22, 0x11, 0x11})) << sub;
      ByteStream file(bytes);
      auto decoded = LoadJpegFile(nullptr, 32, &file.stream);
      ASSERT_TRUE(decoded) << sub;
      // The 33x17 pictures only have to encode and decode; the colours are checked on the larger
      // size, whose quadrants span several blocks.
      if (w == 64) {
        if (sub == kLayoutGrey420) {
          // The point (48, 12) lies in the green quadrant, whose luminance is 8.97 + 105.66 + 6.84
          // = 121.47. With neutral chroma, red and green must come out equal.
          const Rgb p = RgbAt(*decoded, 48, 12);
          EXPECT_NEAR(p.r, ToYcc(kQuadrants[1]).y, 3);
          EXPECT_EQ(p.r, p.g);
        } else {
          ExpectQuadrants(*decoded, 5);
        }
      }
    }
  }
}

TEST(JpegEncodeTest, EncodesYuy2Surfaces) {
  const int w = 32, h = 16;
  // The pitch is 8 bytes longer than the 64 bytes of pixels, so an encoder that stepped by the
  // width would drift further off with each row.
  auto surface = std::make_unique<FakeSurface>(w, h, w * 2 + 8, 16, kFourCCYuy2, true);
  FakeSurface* fake = surface.get();
  const Ycc e = ToYcc(kQuadrants[2]);
  for (int y = 0; y < h; ++y) {
    for (int u = 0; u < w / 2; ++u) {
      // One YUY2 group of four bytes covers two pixels: Y0, U, Y1, V. The blue used here rounds to
      // Y 55, U 221, V 103.
      BYTE* p = fake->memory.data() + y * (w * 2 + 8) + 4 * u;
      p[0] = p[2] = static_cast<BYTE>(std::lround(e.y));
      p[1] = static_cast<BYTE>(std::lround(e.cb));
      p[3] = static_cast<BYTE>(std::lround(e.cr));
    }
  }
  CYuvSurfaceImage image(std::move(surface));
  const Bytes bytes = Encode(image);
  ByteStream file(bytes);
  auto decoded = LoadJpegFile(nullptr, 32, &file.stream);
  ASSERT_TRUE(decoded);
  ExpectNear(RgbAt(*decoded, 10, 5), kQuadrants[2], 4, "yuy2");
}

TEST(JpegEncodeTest, FailuresReturnZeroOrFalse) {
  EXPECT_EQ(EncodeJpegToMemory(nullptr, 90), 0);
  auto image = MakeQuadrants(64, 64);
  EXPECT_FALSE(SaveJpegFile(*image, "/nonexistent-folder/x/picture.jpg", 90, nullptr));
  // A stream over a block too small for the file: the short write fails it.
  Bytes small(100);
  // The tables in the headers alone take more than 100 bytes, so the write falls short however
  // small the picture is.
  CMemoryStream cut(small.data(), static_cast<std::int64_t>(small.size()));
  CJpegCodec codec;
  ASSERT_TRUE(codec.Open(nullptr, kCodecWrite, &cut));
  EXPECT_EQ(codec.Encode(*image, 90), 0);
  // This is the library's own wording for a failed write; it must survive as the last message
  // after Encode returns 0.
  EXPECT_EQ(codec.GetLastMessage(), "Output file write error --- out of disk space?");
  // Depths the encoder has no input for.
  CImageBuffer sixteen(8, 8, 16);
  EXPECT_EQ(EncodeJpegToMemory(&sixteen, 90), 0);
  // Encode without a write-mode Open.
  CJpegCodec unopened;
  EXPECT_EQ(unopened.Encode(*image, 90), 0);
}

TEST(JpegEncodeTest, SavedFileOpensInOtherReaders) {
  auto image = MakeQuadrants(48, 32, 24);
  const auto dir = MakeTempDir("jpeg");
  const std::string path = (dir / "saved.jpg").string();
  ASSERT_TRUE(SaveJpegFile(*image, path.c_str(), kJpegDefaultQuality, nullptr));
  auto back = LoadJpegFile(path.c_str(), 24, nullptr);
  ASSERT_TRUE(back);
  ExpectQuadrants(*back, 4);
  // The skip comes after the codec has read back its own file, so that part is checked even where
  // the tool is absent.
  if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
  const std::string out = (dir / "saved.ppm").string();
  ASSERT_EQ(RunProcess("/bin/sh", {"-c", "djpeg -pnm '" + path + "' > '" + out + "'"}), 0);
  const Bytes ppm = ReadFileBytes(out);
  // The 13-byte header and 48 * 32 * 3 = 4608 pixel bytes make 4621, so the size must be at least
  // that before the indexing below.
  ASSERT_GT(ppm.size(), 13u + 48 * 32 * 3 - 1);
  const std::string head(ppm.begin(), ppm.begin() + 13);
  EXPECT_EQ(head, "P6\n48 32\n255\n");
  // Red quadrant centre (row 8, column 12), as the other decoder sees it.
  const std::size_t at = 13 + (8 * 48 + 12) * 3;
  EXPECT_NEAR(ppm[at], kQuadrants[0].r, 4);
  EXPECT_NEAR(ppm[at + 1], kQuadrants[0].g, 4);
  EXPECT_NEAR(ppm[at + 2], kQuadrants[0].b, 4);
}

// ---- decoding -------------------------------------------------------------------

class JpegScaleTest : public ::testing::Test {
 protected:
  // The large picture is encoded once for the whole suite. Its edges at column 512 and row 384
  // fall on multiples of 16, so each coding block holds a single colour and stays sharp at every
  // reduction.
  static void SetUpTestSuite() {
    auto image = MakeQuadrants(1024, 768);
    s_bytes = new Bytes(Encode(*image, 90));
  }
  static void TearDownTestSuite() {
    delete s_bytes;
    s_bytes = nullptr;
  }
  // Set before the first test and freed after the last. Tests copy it into their own ByteStream,
  // so none can disturb the bytes seen by another.
  static Bytes* s_bytes;
};
Bytes* JpegScaleTest::s_bytes = nullptr;

// The reduced size must reach the target in both directions. For 130x96, 1/8 gives 128x96, two
// columns short, so 1/4 (256x192) is decoded and resampled. A target above 1024x768 is enlarged
// from the full-size decode.
TEST_F(JpegScaleTest, PicksTheLargestDctReductionThatCoversTheTarget) {
  struct Case {
    int w, h;
    int denominator;
    bool resampled;
  };
  const Case cases[] = {
      {128, 96, 8, false}, {130, 96, 4, true}, {256, 192, 4, false}, {512, 384, 2, false},
      {300, 100, 2, true}, {1024, 768, 1, false}, {1000, 700, 1, true}, {2048, 1536, 1, true},
  };
  for (const Case& c : cases) {
    for (int level : {0, 1}) {
      CScopedCpuLevel forced(level);
      ByteStream file(*s_bytes);
      CJpegCodec codec;
      ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
      CImageBuffer target(c.w, c.h, 32);
      ASSERT_TRUE(codec.Decode(target)) << c.w << "x" << c.h;
      // The results are read after Decode, as the denominator depends on the target passed to it.
      EXPECT_EQ(codec.GetDecodeDenominator(), c.denominator) << c.w << "x" << c.h;
      EXPECT_EQ(codec.DecodeResampled(), c.resampled) << c.w << "x" << c.h;
      ExpectQuadrants(target, 6);
    }
  }
}

TEST_F(JpegScaleTest, ChooseScaleAndCreateOutputImageFollowTheAspect) {
  ByteStream file(*s_bytes);
  CJpegCodec codec;
  ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
  // The two values go in as the wanted box and come back as the size the decoder will produce.
  LONG w = 100, h = 100;
  // The result is an exponent: 1024 >> 3 = 128 and 768 >> 3 = 96. The height may stay below 100
  // because a 4:3 picture fills only 100x75 of the box.
  EXPECT_EQ(codec.ChooseScale(&w, &h), 3);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 96);

  ByteStream fit(*s_bytes);
  // With the aspect kept, the width limits the size: 100 * 768 / 1024 = 75 rows.
  auto fitted = DecodeJpegResized(nullptr, 100, 100, 32, 0, true, &fit.stream);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->GetWidth(), 100);
  EXPECT_EQ(fitted->GetHeight(), 75);
  ExpectQuadrants(*fitted, 6);

  ByteStream again(*s_bytes);
  // Without the aspect flag the same box is filled completely and the picture is distorted.
  auto stretched = DecodeJpegResized(nullptr, 100, 100, 24, 0, false, &again.stream);
  ASSERT_TRUE(stretched);
  EXPECT_EQ(stretched->GetHeight(), 100);
  EXPECT_EQ(stretched->GetBitsPerPixel(), 24);

  ByteStream whole(*s_bytes);
  // A width and height of -1 ask for the picture's own size.
  auto full = DecodeJpegResized(nullptr, -1, -1, 32, 0, true, &whole.stream);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->GetWidth(), 1024);
  EXPECT_EQ(full->GetHeight(), 768);
}

TEST_F(JpegScaleTest, DecodesIntoEveryPlanarLayoutDirectlyAndResampled) {
  struct Case {
    int w, h;
    bool resampled;
  };
  for (const Case& c : {Case{128, 96, false}, Case{1024, 768, false}, Case{100, 70, true}, Case{1200, 800, true}}) {
    for (int sub : {kLayoutYuv444, kLayoutYuv422, kLayoutYuv420, kLayoutGrey420}) {
      for (int level : {0, 1}) {
        CScopedCpuLevel forced(level);
        ByteStream file(*s_bytes);
        CJpegCodec codec;
        ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
        CYuvImage target(c.w, c.h, sub);
        // Prefills the planes with 85, so bytes the decoder skips show up: a chroma byte left over
        // in the grey layout, for example, fails the exact check for 128.
        std::memset(target.GetBlock(), 0x55, static_cast<std::size_t>(target.GetImageSize()));
        ASSERT_TRUE(codec.Decode(target)) << sub;
        EXPECT_EQ(codec.DecodeResampled(), c.resampled);
        // The file's own 4:2:0 planes are taken as stored at full size.
        EXPECT_EQ(codec.DecodeUsedRawData(), sub == kLayoutYuv420 && c.w == 1024);
        ExpectYuvQuadrants(target, 4);
      }
    }
  }
}

// Decodes one file along two paths, raw 4:2:0 planes and upsampled 4:4:4 rows, and compares them
// after reducing the second to the size of the first.
TEST_F(JpegScaleTest, RawPlanesMatchTheUpsampledRowsReducedAgain) {
  ByteStream rawFile(*s_bytes);
  CJpegCodec raw;
  ASSERT_TRUE(raw.Open(nullptr, kCodecRead, &rawFile.stream));
  CYuvImage planes(1024, 768, kLayoutYuv420);
  ASSERT_TRUE(raw.Decode(planes));
  // Without this the comparison could pass while both images came from the same row path.
  ASSERT_TRUE(raw.DecodeUsedRawData());

  ByteStream fullFile(*s_bytes);
  CJpegCodec full;
  ASSERT_TRUE(full.Open(nullptr, kCodecRead, &fullFile.stream));
  CYuvImage rows(1024, 768, kLayoutYuv444);
  ASSERT_TRUE(full.Decode(rows));
  // Luminance is the same decode. Away from the quadrant edges (where the
  // upsampling blends neighbouring samples) chroma differs by the rounding
  // of the upsampling and the 2 x 2 mean only.
  EXPECT_EQ(std::memcmp(planes.GetYPlane(), rows.GetYPlane(), 1024 * 768), 0);
  int worst = 0;
  for (int y = 0; y < 384; ++y) {
    for (int x = 0; x < 512; ++x) {
      // In chroma samples the quadrant edges are at column 256 and row 192; ten samples on either
      // side are left out.
      if (std::abs(x - 256) < 10 || std::abs(y - 192) < 10) continue;
      const BYTE* u = rows.GetUPlane();
      // Averages the four full-size samples that cover one stored sample. The integer division
      // drops the fraction, which is part of the allowed difference of 2.
      const int mean = (u[(2 * y) * 1024 + 2 * x] + u[(2 * y) * 1024 + 2 * x + 1] + u[(2 * y + 1) * 1024 + 2 * x] +
                        u[(2 * y + 1) * 1024 + 2 * x + 1]) / 4;
      worst = std::max(worst, std::abs(mean - planes.GetUPlane()[y * 512 + x]));
    }
  }
  EXPECT_LE(worst, 2);
}

TEST_F(JpegScaleTest, DecodesYuy2SurfacesDirectlyAndResampled) {
  for (auto [w, h] : {std::pair{128, 96}, std::pair{100, 60}}) {
    auto surface = std::make_unique<FakeSurface>(w, h, w * 2, 16, kFourCCYuy2, true);
    // The raw pointer is kept because the image takes ownership of the surface; it stays valid as
    // long as the target of this pass exists.
    FakeSurface* fake = surface.get();
    CYuvSurfaceImage target(std::move(surface));
    ASSERT_EQ(target.GetFormat(), kImageFormatYuy2Overlay);
    ByteStream file(*s_bytes);
    CJpegCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
    ASSERT_TRUE(codec.Decode(target));
    for (int q = 0; q < 4; ++q) {
      // Clearing the lowest bit moves x to the first pixel of a pair, so that p[1] is U and p[3]
      // is V. At width 100 the second quadrant's x = 50 + 25 = 75 becomes 74.
      const int x = ((q % 2) * w / 2 + w / 4) & ~1, y = (q / 2) * h / 2 + h / 4;
      const BYTE* p = fake->memory.data() + y * w * 2 + x * 2;
      const Ycc e = ToYcc(kQuadrants[q]);
      EXPECT_NEAR(p[0], e.y, 4) << w << " quadrant " << q;
      EXPECT_NEAR(p[1], e.cb, 4) << w << " quadrant " << q;
      EXPECT_NEAR(p[3], e.cr, 4) << w << " quadrant " << q;
    }
    // Each lock taken during the decode must have been released, on the direct and on the
    // resampled path.
    EXPECT_EQ(fake->locks, fake->unlocks);
  }
  // YV12 surfaces have no row form: refused.
  CYuvSurfaceImage yv12(std::make_unique<FakeSurface>(64, 48, 64, 12, kFourCCYv12, true));
  // The header opens normally; the refusal comes from Decode, which depends on the target's
  // format.
  ByteStream file(*s_bytes);
  CJpegCodec codec;
  ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
  EXPECT_FALSE(codec.Decode(yv12));
}

TEST_F(JpegScaleTest, LoadScaledFillsTheBandsAroundTheAspectBox) {
  // A 4:3 picture in a square target with a square display aspect: bands
  // above and below.
  CImageBuffer target(64, 64, 32);
  // Starts from black, so magenta found in the bands can only have been written by the call.
  std::memset(target.GetBits(), 0, static_cast<std::size_t>(target.GetImageSize()));
  ByteStream file(*s_bytes);
  // The 4:3 picture fits as 64x48, leaving 8 rows above and 8 below. Rows 2 and 61 lie inside
  // those bands.
  ASSERT_TRUE(LoadJpegFileScaled(nullptr, target, &file.stream, 1, 1, 0x00FF00FF, false));
  ExpectNear(RgbAt(target, 32, 2), Rgb{0xFF, 0x00, 0xFF}, 0, "top band");
  ExpectNear(RgbAt(target, 32, 61), Rgb{0xFF, 0x00, 0xFF}, 0, "bottom band");
  // Inside the 64 x 48 box: the red quadrant at (16, 8 + 12).
  ExpectNear(RgbAt(target, 16, 20), kQuadrants[0], 6, "picture");
  // Without an aspect the picture covers the whole target.
  ByteStream again(*s_bytes);
  ASSERT_TRUE(LoadJpegFileScaled(nullptr, target, &again.stream, 0, 0, 0x00FF00FF, false));
  ExpectQuadrants(target, 6);
}

TEST(JpegDecodeTest, GreyFilesGiveGreyRgbAndNeutralChroma) {
  auto grey = MakeQuadrants(64, 48, 8);
  const Bytes bytes = Encode(*grey, 95);
  {
    ByteStream file(bytes);
    CJpegCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
    EXPECT_EQ(codec.GetBitsPerPixel(), 8);
    EXPECT_EQ(codec.GetYuvSubType(), kLayoutGrey420);
    EXPECT_EQ(codec.GetFileLayout(), kLayoutGrey420);
    CImageBuffer rgb(64, 48, 32);
    ASSERT_TRUE(codec.Decode(rgb));
    // The point (48, 36) is in the bottom right quadrant, whose grey level is 220. The three
    // channels must match exactly, since a grey file has no chroma to colour them.
    const Rgb p = RgbAt(rgb, 48, 36);
    EXPECT_NEAR(p.r, 220, 3);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.g, p.b);
  }
  for (int sub : {kLayoutYuv420, kLayoutYuv444}) {
    // Both sizes differ from the file's 64x48; the chroma has to be filled in at either, as the
    // file holds none.
    for (int w : {64, 40}) {
      ByteStream file(bytes);
      CJpegCodec codec;
      ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
      CYuvImage yuv(w, 30, sub);
      ASSERT_TRUE(codec.Decode(yuv));
      EXPECT_EQ(yuv.GetUPlane()[0], 128);
      EXPECT_EQ(yuv.GetVPlane()[yuv.GetUSize() / 2], 128);
    }
  }
  // A YUV request for a grey file gives an RGB image; for a colour file a
  // 4:4:4 planar image.
  ByteStream greyFile(bytes);
  auto fromGrey = DecodeJpegResized(nullptr, 32, 24, 32, 1, true, &greyFile.stream);
  ASSERT_TRUE(fromGrey);
  EXPECT_EQ(fromGrey->GetFormat(), kImageFormatMemory);
  auto colour = MakeQuadrants(64, 48);
  ByteStream colourFile(Encode(*colour));
  auto fromColour = DecodeJpegResized(nullptr, 32, 24, 32, 1, true, &colourFile.stream);
  ASSERT_TRUE(fromColour);
  ASSERT_EQ(fromColour->GetFormat(), kImageFormatYuvMemory);
  // The cast is valid because the format was asserted just above; with another format the test has
  // already returned.
  EXPECT_EQ(static_cast<CYuvImage&>(*fromColour).GetSubType(), kLayoutYuv444);
}

// Rebuilds the expected pixels from the planar decode with ProgramRgbRows and demands a byte-exact
// match. The planar path must therefore deliver the same component values as the RGB path at the
// same reduction.
TEST(JpegDecodeTest, ColourFilesConvertWithTheProgramsRoutinesAtEveryLevel) {
  // A colourful picture; the library's Y, Cb, Cr output comes from the
  // 4:4:4 planar decode of the same file at the same DCT scale.
  auto picture = MakeGradient(202, 64);
  const Bytes bytes = Encode(*picture, 90);
  struct Case {
    int w, h, bits;
    int denominator;
    bool resampled;
  };
  const Case cases[] = {
      {202, 64, 32, 1, false},  // full size; rows 808 bytes apart, so level 1 meets aligned and unaligned rows
      {101, 32, 32, 2, false},  // odd width: the ends of the vector rows are plain
      {101, 32, 24, 2, false},  // through the 32-bit temporary
      {90, 30, 32, 2, true},    // resampled from the 101 x 32 rows
  };
  for (const Case& c : cases) {
    // A 32-bit row of 202 pixels takes 808 = 50 * 16 + 8 bytes, so the rows alternate between two
    // positions relative to a 16-byte boundary.
    for (int level : {0, 1, 2}) {
      const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " at " +
                                std::to_string(c.bits) + " bits, level " + std::to_string(level);
      CScopedCpuLevel forced(level);
      ByteStream file(bytes);
      CJpegCodec codec;
      ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
      CImageBuffer decoded(c.w, c.h, c.bits);
      ASSERT_TRUE(codec.Decode(decoded)) << where;
      ASSERT_EQ(codec.GetDecodeDenominator(), c.denominator) << where;
      ASSERT_EQ(codec.DecodeResampled(), c.resampled) << where;

      // The size of the rows before any resampling: 202x64 at denominator 1 and 101x32 at
      // denominator 2.
      const int sw = CeilDivForTest(202, c.denominator), sh = CeilDivForTest(64, c.denominator);
      ByteStream again(bytes);
      CJpegCodec planar;
      ASSERT_TRUE(planar.Open(nullptr, kCodecRead, &again.stream));
      // Asking for exactly the reduced size makes the second codec pick the same DCT scale and
      // skip resampling, which the assertion on its denominator confirms.
      CYuvImage ycc(sw, sh, kLayoutYuv444);
      ASSERT_TRUE(planar.Decode(ycc)) << where;
      ASSERT_EQ(planar.GetDecodeDenominator(), c.denominator) << where;
      CImageBuffer expected(sw, sh, 32);
      ProgramRgbRows(ycc, level, expected, c.resampled);
      if (c.resampled) {
        CImageBuffer resized(c.w, c.h, 32);
        // The destination comes first and the source second. Converting before resizing must match
        // the decoder's order, as rounding would differ the other way round.
        ASSERT_TRUE(SelectRoutine(ResizeImageTable, level)(resized, expected)) << where;
        EXPECT_EQ(CountRgbDifferences(decoded, resized), 0) << where;
        // The library's picture has the reduced size and not the target's, so the check below does
        // not fit a resampled case.
        continue;
      }
      EXPECT_EQ(CountRgbDifferences(decoded, expected), 0) << where;

      // The library's own RGB of the same rows differs on many pixels (at
      // level 2, whose 13-bit form rounds much as the library does, on one
      // or two in a hundred), so the comparison above tells the two apart.
      const LibraryPicture own = DecodeWithLibrary(bytes, JCS_EXT_BGRX, c.denominator);
      ASSERT_EQ(own.width, sw);
      CImageBuffer library(sw, sh, 32);
      for (int y = 0; y < sh; ++y) {
        std::memcpy(library.GetBits() + y * library.GetPitch(), own.At(0, y), static_cast<std::size_t>(sw) * 4);
      }
      // The limits scale with the picture: for 101x32 = 3232 pixels more than 808 bytes must
      // differ, or more than 32 at level 2.
      EXPECT_GT(CountRgbDifferences(decoded, library), sw * sh / (level == 2 ? 100 : 4)) << where;
    }
  }
}

// These files have no YCbCr colour to convert, so the codec must hand on the library's pixels
// unchanged whichever level is forced.
TEST(JpegDecodeTest, GreyAndRgbCodedFilesKeepTheLibrarysRowsAndInkFilesAreRefused) {
  auto picture = MakeQuadrants(48, 32);
  struct Case {
    const char* name;
    J_COLOR_SPACE space;
    bool decodes;
  };
  const Case cases[] = {
      {"grey", JCS_GRAYSCALE, true},
      {"RGB-coded", JCS_RGB, true},
      {"CMYK", JCS_CMYK, false},
      {"YCCK", JCS_YCCK, false},
  };
  for (const Case& c : cases) {
    const Bytes bytes = EncodeWithLibrary(*picture, 95, false, c.space);
    for (int level : {0, 1}) {
      CScopedCpuLevel forced(level);
      ByteStream file(bytes);
      CJpegCodec codec;
      // Ink files pass here, since their headers are valid. They are refused only when Decode asks
      // for a conversion to RGB.
      ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream)) << c.name;
      CImageBuffer decoded(48, 32, 32);
      ASSERT_EQ(codec.Decode(decoded), c.decodes) << c.name;
      if (!c.decodes) {
        EXPECT_EQ(codec.GetLastMessage(), "Unsupported color conversion request") << c.name;
        continue;
      }
      const LibraryPicture own = DecodeWithLibrary(bytes, JCS_EXT_BGRX, 1);
      for (int y = 0; y < 32; ++y) {
        // Compares all four bytes of each pixel, so the filler byte must also be the one the
        // library writes.
        ASSERT_EQ(std::memcmp(decoded.GetBits() + y * decoded.GetPitch(), own.At(0, y), 48 * 4), 0)
            << c.name << " row " << y;
      }
      // The RGB-coded file alone keeps the original colours; the grey one has only their
      // brightness.
      if (c.space == JCS_RGB) ExpectQuadrants(decoded, 3);
    }
  }
}

TEST(JpegDecodeTest, ProgressiveFilesDecode) {
  auto image = MakeQuadrants(96, 64);
  ByteStream file(MakeProgressive(*image, 90));
  // Confirms the input is progressive, so a change in the helper cannot turn this into a second
  // baseline test.
  ASSERT_EQ(ReadFrame(file.bytes).marker, 0xC2);
  auto decoded = LoadJpegFile(nullptr, 32, &file.stream);
  ASSERT_TRUE(decoded);
  ExpectQuadrants(*decoded, 5);
}

TEST(JpegDecodeTest, ProgressivePicturesPastTheMemoryLimitFailCleanly) {
  // A progressive file keeps every coefficient of the picture; one that
  // claims 30000 x 30000 pixels needs more than the 1,000,000,000-byte
  // limit, and the library has no backing store.
  auto image = MakeQuadrants(32, 32);
  // With 4:2:0 sampling there are 1.5 coefficients of two bytes for each pixel, so 900 million
  // pixels need about 2.7 GB.
  Bytes bytes = MakeProgressive(*image, 75);
  CMemoryStream walk(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  std::vector<JpegSegment> segments;
  WalkJpegSegments(walk, &segments);
  for (const JpegSegment& s : segments) {
    if (s.marker != 0xC2) continue;
    const auto at = static_cast<std::size_t>(s.start);
    // From the FF of the frame marker, two marker bytes, two length bytes and one precision byte
    // come first, so the height is at +5 and the width at +7.
    for (std::size_t field : {at + 5, at + 7}) {
      // 30000 is 0x7530, stored as 75 then 30.
      bytes[field] = 30000 >> 8;
      bytes[field + 1] = 30000 & 0xFF;
    }
  }
  ByteStream file(bytes);
  CJpegCodec codec;
  // Opening reads only the header, so the claimed size is accepted here; the coefficient storage
  // is requested by Decode.
  ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
  EXPECT_EQ(codec.GetWidth(), 30000);
  // A tiny target does not help: the DCT reduction shrinks the output and not the stored
  // coefficients.
  CImageBuffer thumb(64, 64, 32);
  EXPECT_FALSE(codec.Decode(thumb));
  EXPECT_EQ(codec.GetLastMessage(), "Backing store not supported");
}

// ---- errors, truncation and corrupt input --------------------------------------

TEST(JpegDecodeTest, ReportsTheLibraryTextsForEmptyAndBrokenInput) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "Empty input file"},
      {"not a jpeg", {'h', 'e', 'l', 'l', 'o'}, "Not a JPEG file: starts with 0x68 0x65"},
      {"only SOI", {0xFF, 0xD8}, "JPEG datastream contains no image"},
      {"SOI then EOI", {0xFF, 0xD8, 0xFF, 0xD9}, "JPEG datastream contains no image"},
  };
  for (const Case& c : cases) {
    ByteStream file(c.bytes);
    CJpegCodec codec;
    EXPECT_FALSE(codec.Open(nullptr, kCodecRead, &file.stream)) << c.name;
    // The message must remain readable after Open has failed. The second case names the first two
    // bytes found, 'h' = 0x68 and 'e' = 0x65.
    EXPECT_EQ(codec.GetLastMessage(), c.message) << c.name;
    CImageBuffer target(8, 8, 32);
    // A codec whose Open failed must refuse to decode instead of using a half-read header.
    EXPECT_FALSE(codec.Decode(target)) << c.name;
  }
  // A file path that cannot be opened.
  CJpegCodec codec;
  EXPECT_FALSE(codec.Open("/nonexistent/file.jpg", kCodecRead, nullptr));
  EXPECT_FALSE(LoadJpegFile("/nonexistent/file.jpg", 32, nullptr));
}

TEST(JpegDecodeTest, ATruncatedFileDecodesWhatItHas) {
  auto image = MakeQuadrants(128, 128);
  const Bytes bytes = Encode(*image, 90);
  // Cut three quarters into the scan: the top half is intact.
  CMemoryStream walk(const_cast<BYTE*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
  std::vector<JpegSegment> segments;
  ASSERT_EQ(WalkJpegSegments(walk, &segments), JpegWalkStatus::kOk);
  // The walk stops at the scan header, so the last segment's end is the first byte of compressed
  // picture data. The cut is counted from there and leaves the headers whole.
  const auto scan = static_cast<std::size_t>(segments.back().End());
  Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(scan + (bytes.size() - scan) * 3 / 4));
  // 128 decodes at full size and 16 at 1/8, so both the plain and the reduced path meet the early
  // end of data.
  for (int target : {128, 16}) {
    ByteStream file(cut);
    CJpegCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
    CImageBuffer decoded(target, target, 32);
    ASSERT_TRUE(codec.Decode(decoded));
    // Running out of data is a warning for the library, not an error: Decode succeeds, and the
    // text and the count are the only signs that rows are missing.
    EXPECT_EQ(codec.GetLastMessage(), "Premature end of JPEG file");
    EXPECT_GE(codec.GetWarningCount(), 1);
    ExpectNear(RgbAt(decoded, target / 4, target / 4), kQuadrants[0], 6, "top left");
    ExpectNear(RgbAt(decoded, 3 * target / 4, target / 4), kQuadrants[1], 6, "top right");
  }
  // The same through the planar and file paths.
  ByteStream file(cut);
  CJpegCodec codec;
  ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &file.stream));
  // A full-size 4:2:0 target for a 4:2:0 file takes the stored planes directly, so the raw path
  // meets the cut as well.
  CYuvImage yuv(128, 128, kLayoutYuv420);
  EXPECT_TRUE(codec.Decode(yuv));
  const auto path = WriteTempFile("cut.jpg", cut);
  EXPECT_TRUE(LoadJpegFile(path.string().c_str(), 24, nullptr));
}

// Runs every reader on a (possibly damaged) file: they must fail cleanly or
// succeed, never crash or read out of bounds. Pictures declaring more than
// 2048 x 2048 pixels are only opened.
void RunEveryReader(const Bytes& bytes) {
  {
    ByteStream file(bytes);
    CJpegCodec codec;
    // A refused header ends the whole run, as the later readers would get the same bytes and the
    // same refusal.
    if (!codec.Open(nullptr, kCodecRead, &file.stream)) return;
    // The product is formed in 64 bits because a header can claim 60000 x 60000 = 3,600,000,000
    // pixels, more than an int holds.
    if (static_cast<std::int64_t>(codec.GetWidth()) * codec.GetHeight() > 2048 * 2048) return;
    CImageBuffer full(codec.GetWidth(), codec.GetHeight(), 32);
    // The result is ignored on purpose: damaged data may decode with warnings or fail, and both
    // are acceptable.
    codec.Decode(full);
  }
  for (int sub : {kLayoutYuv420, kLayoutYuv444}) {
    ByteStream file(bytes);
    CJpegCodec codec;
    if (!codec.Open(nullptr, kCodecRead, &file.stream)) return;
    CYuvImage yuv(codec.GetWidth(), codec.GetHeight(), sub);
    codec.Decode(yuv);
  }
  ByteStream thumb(bytes);
  // The small odd target adds the route through size fitting and 24-bit output.
  DecodeJpegResized(nullptr, 24, 17, 24, 0, true, &thumb.stream);
}

// Overwrites the big-endian 16-bit value at `at`.
Bytes WithMarkerField16(Bytes bytes, std::size_t at, int value) {
  bytes[at] = static_cast<BYTE>(value >> 8);
  bytes[at + 1] = static_cast<BYTE>(value & 0xFF);
  return bytes;
}

// Each case changes one thing in a good file, or cuts it short, and states whether the header may
// open. All of them then go through every reader.
TEST(JpegRobustnessTest, CorruptAndTruncatedFilesFailCleanly) {
  auto image = MakeQuadrants(48, 40);
  const Bytes good = Encode(*image, 80);
  CMemoryStream walk(const_cast<BYTE*>(good.data()), static_cast<std::int64_t>(good.size()));
  std::vector<JpegSegment> segments;
  ASSERT_EQ(WalkJpegSegments(walk, &segments), JpegWalkStatus::kOk);
  // Returns the first segment with the marker. If there is none it records a failure and returns
  // an empty segment, since a lambda with a result cannot use the fatal assertions.
  auto find = [&](BYTE marker) {
    for (const JpegSegment& s : segments) {
      if (s.marker == marker) return s;
    }
    ADD_FAILURE() << "no marker " << int{marker};
    return JpegSegment{};
  };
  const JpegSegment sof = find(0xC0), dqt = find(0xDB), dht = find(0xC4), sos = find(0xDA);
  // Offsets from here: length at +2, precision +4, height +5, width +7, component count +9, first
  // component's id +10 and its sampling +11. The factor pair 0x55 is invalid because the limit is
  // 4.
  const auto sofAt = static_cast<std::size_t>(sof.start);

  // opens: 1 the header reads, 0 it is refused, -1 either.
  struct Case {
    std::string name;
    Bytes bytes;
    int opens;
  };
  // A segment length counts its own two bytes, so 0 and 1 are impossible. Sixteen Huffman counts
  // of 255 add up to 4080 codes, where a table may hold at most 256.
  std::vector<Case> cases = {
      {"zero width", WithMarkerField16(good, sofAt + 7, 0), 0},
      {"zero height", WithMarkerField16(good, sofAt + 5, 0), 0},
      {"huge size, little data", WithMarkerField16(WithMarkerField16(good, sofAt + 5, 60000), sofAt + 7, 60000), 1},
      {"quantisation length past the end",
       WithMarkerField16(good, static_cast<std::size_t>(dqt.start) + 2, 0xFFFF), -1},
      {"marker length 1", WithMarkerField16(good, static_cast<std::size_t>(dht.start) + 2, 1), 0},
      {"frame length 0", WithMarkerField16(good, sofAt + 2, 0), 0},
      {"zero components", [&] { Bytes b = good; b[sofAt + 9] = 0; return b; }(), 0},
      {"bad sampling factor", [&] { Bytes b = good; b[sofAt + 11] = 0x55; return b; }(), 0},
      {"12-bit precision", [&] { Bytes b = good; b[sofAt + 4] = 12; return b; }(), 0},
      {"scan of an unknown component", [&] { Bytes b = good; b[static_cast<std::size_t>(sos.start) + 5] = 9; return b; }(), 0},
      {"huffman counts overflow", [&] { Bytes b = good; std::memset(b.data() + dht.start + 5, 0xFF, 16); return b; }(), 0},
      {"scan bytes garbled", [&] {
         Bytes b = good;
         // Garbles every seventh byte of compressed data but stops before the last two, so the end
         // marker survives. The headers are untouched, which is why the file must still open.
         for (std::size_t i = static_cast<std::size_t>(sos.End()); i + 2 < b.size(); i += 7) b[i] = 0xFF;
         return b;
       }(), 1},
  };
  // Makes about forty cuts spread over the file, with a step of at least 1. A cut after the scan
  // header must open, one at or before its start must not, and one inside it may do either.
  for (std::size_t cut = 1; cut < good.size(); cut += std::max<std::size_t>(1, good.size() / 40)) {
    cases.push_back({"truncated at " + std::to_string(cut),
                     Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)),
                     cut >= static_cast<std::size_t>(sos.End()) ? 1 : cut <= static_cast<std::size_t>(sos.start) ? 0 : -1});
  }
  for (const Case& c : cases) {
    ByteStream file(c.bytes);
    CJpegCodec codec;
    const bool opened = codec.Open(nullptr, kCodecRead, &file.stream);
    if (c.opens >= 0) {
      EXPECT_EQ(opened, c.opens == 1) << c.name << ": " << codec.GetLastMessage();
    }
    if (!opened) {
      // A refusal has to leave a text for the caller to show.
      EXPECT_FALSE(codec.GetLastMessage().empty()) << c.name;
    }
    RunEveryReader(c.bytes);
  }
}

TEST(JpegRobustnessTest, RandomMutationsNeverCrash) {
  auto image = MakeGradient(40, 32);
  const Bytes seeds[] = {Encode(*image, 75), MakeProgressive(*image, 75)};
  // The fixed seed repeats the same edits on each run. Plain remainders are used because the
  // results of the standard distributions differ between library implementations.
  std::mt19937 random(20240607u);
  for (const Bytes& seed : seeds) {
    for (int round = 0; round < 150; ++round) {
      Bytes bytes = seed;
      // One to four edits are applied on top of each other; after a cut, later positions are drawn
      // from the shortened size.
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = random() % bytes.size();
        switch (random() % 3) {
          case 0: bytes[at] = static_cast<BYTE>(random()); break;
          case 1: bytes[at] ^= static_cast<BYTE>(1u << (random() % 8)); break;
          // Cuts the file at the chosen position but keeps at least one byte, so the next
          // remainder never divides by zero.
          default: bytes.resize(std::max<std::size_t>(at, 1)); break;
        }
      }
      // There is nothing to compare; a round passes when the readers return.
      RunEveryReader(bytes);
    }
  }
}

// ---- the marker walker ------------------------------------------------------------

TEST(JpegMarkerTest, WalksSegmentsAndChecksEveryLength) {
  // SOI, APP0 (payload 4), fill bytes, COM (payload 2), SOS (payload 1), data.
  const Bytes good = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F', 0xFF, 0xFF, 0xFE,
                      0x00, 0x04, 'h', 'i', 0xFF, 0xDA, 0x00, 0x03, 0x01, 0x12, 0x34};
  {
    CMemoryStream stream(const_cast<BYTE*>(good.data()), static_cast<std::int64_t>(good.size()));
    std::vector<JpegSegment> segments;
    ASSERT_EQ(WalkJpegSegments(stream, &segments), JpegWalkStatus::kOk);
    // Four segments because SOI counts as the first, without a length field. Asserted before the
    // indexing below.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[1].marker, 0xE0);
    EXPECT_EQ(segments[1].start, 2);
    // The marker takes two bytes and the length 6 includes itself, so the segment ends at 2 + 2 +
    // 6 = 10.
    EXPECT_EQ(segments[1].End(), 10);
    EXPECT_EQ(segments[2].marker, 0xFE);
    EXPECT_EQ(segments[2].start, 11);  // the FF next to the marker byte
    EXPECT_EQ(segments[3].marker, 0xDA);
  }
  struct Case {
    const char* name;
    Bytes bytes;
    JpegWalkStatus status;
  };
  // Position 4 is the length of APP0: 0x0100 reaches 256 bytes into a 24-byte file. Position 10
  // should hold an FF, and a 00 at position 12 makes FF 00, which is a stuffed data byte and not a
  // marker.
  const Case cases[] = {
      {"empty", {}, JpegWalkStatus::kNotJpeg},
      {"not jpeg", {0x89, 'P', 'N', 'G'}, JpegWalkStatus::kNotJpeg},
      {"length past end", WithMarkerField16(good, 4, 0x0100), JpegWalkStatus::kTruncated},
      {"length below 2", WithMarkerField16(good, 4, 1), JpegWalkStatus::kBadLength},
      {"cut in length", Bytes(good.begin(), good.begin() + 5), JpegWalkStatus::kTruncated},
      {"cut after SOI", Bytes(good.begin(), good.begin() + 2), JpegWalkStatus::kTruncated},
      {"garbage between", [&] { Bytes b = good; b[10] = 0x12; return b; }(), JpegWalkStatus::kBadMarker},
      {"stuffed zero", [&] { Bytes b = good; b[12] = 0x00; return b; }(), JpegWalkStatus::kBadMarker},
  };
  for (const Case& c : cases) {
    Bytes copy = c.bytes;
    CMemoryStream stream(copy.data(), static_cast<std::int64_t>(copy.size()));
    std::vector<JpegSegment> segments;
    EXPECT_EQ(WalkJpegSegments(stream, &segments), c.status) << c.name;
    // Holds on failure too: segments collected before the walk stopped must end inside the file,
    // so callers can index their payloads.
    for (const JpegSegment& s : segments) EXPECT_LE(s.End(), static_cast<std::int64_t>(copy.size())) << c.name;
  }
}

}  // namespace

// The TIFF codec: reading the layouts libtiff's RGBA interface knows,
// writing 8-, 24- and 32-bit images, and damaged or mutated files.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/codecs/tests/codec_test_support.h"
#include "imaging/codecs/tiff_codec.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_view.h"
#include "testing/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using codec_test::PixelBgra;
using codec_test::PixelBytes;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;
using corvala::testing::WriteTempFile;

// A TIFF file written with libtiff from raw scanlines (chunky samples, red
// first), or from planes when `planar` is set.
struct TiffSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint16_t samples = 3;
  std::uint16_t bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  std::uint16_t compression = COMPRESSION_NONE;
  // Left empty, no extra-samples tag is written at all; the four-sample cases set it to say how
  // the alpha is stored.
  std::vector<std::uint16_t> extraSamples;
  bool planar = false;
  std::uint32_t tile = 0;  // tile side, 0 for strips
  // Used for chunky strips alone: the planar branch sets 2 rows a strip itself, and tiled files
  // have no strips.
  std::uint32_t rowsPerStrip = 3;
  // The colour map is written when red is not empty, and libtiff then reads 1 << bits values from
  // all three, so 8-bit palettes need 256 entries in each.
  std::vector<std::uint16_t> red, green, blue;
  Bytes rows;  // (width * samples * bits + 7) / 8 bytes a row, in storage order
};

// Rounds up to whole bytes: 3 bilevel pixels give (3 * 1 * 1 + 7) / 8 = 1 byte. The cast makes the
// product size_t from the first factor on.
std::size_t ScanlineBytes(const TiffSpec& s) {
  return (static_cast<std::size_t>(s.width) * s.samples * s.bits + 7) / 8;
}

// The handlers are global to the process, so this quiets later libtiff use in the test program
// too, unless something installs handlers again.
void SilenceLibtiff() {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
}

// Writes the spec to a temporary file and returns its bytes. An empty result means the open or a
// write failed. The spec's rows must hold height scanlines, since they are indexed without a
// check.
Bytes EncodeTiff(const TiffSpec& s) {
  SilenceLibtiff();
  const auto path = MakeTempDir("tiff-spec") / "spec.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
  // Samples and bits go in before the extra samples and the colour map, because libtiff checks the
  // extra count against the former and sizes the map by the latter.
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_ORIENTATION, s.orientation);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  if (!s.extraSamples.empty()) {
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(s.extraSamples.size()),
                 s.extraSamples.data());
  }
  if (!s.red.empty()) TIFFSetField(t, TIFFTAG_COLORMAP, s.red.data(), s.green.data(), s.blue.data());
  bool ok = true;
  const std::size_t line = ScanlineBytes(s);
  if (s.tile) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, s.tile);
    // Whole bytes a pixel, so the tiled branch suits samples of 8 or 16 bits but not bilevel data.
    const std::size_t pixel = s.samples * s.bits / 8;
    Bytes tile(static_cast<std::size_t>(s.tile) * s.tile * pixel);
    for (std::uint32_t ty = 0; ty < s.height; ty += s.tile) {
      for (std::uint32_t tx = 0; tx < s.width; tx += s.tile) {
        // A tile is written at full size even where the image ends inside it. Clearing it first
        // keeps pixels of the previous tile out of that padding.
        std::fill(tile.begin(), tile.end(), 0);
        for (std::uint32_t y = 0; y < s.tile && ty + y < s.height; ++y) {
          for (std::uint32_t x = 0; x < s.tile && tx + x < s.width; ++x) {
            // Copies one pixel from image to tile coordinates. With 16-pixel tiles and tx = 16,
            // image column 18 lands in tile column 2.
            std::memcpy(&tile[(y * s.tile + x) * pixel], &s.rows[(ty + y) * line + (tx + x) * pixel], pixel);
          }
        }
        // Once a write has failed, the short circuit skips the remaining ones and the function
        // returns an empty file.
        ok = ok && TIFFWriteTile(t, tile.data(), tx, ty, 0, 0) >= 0;
      }
    }
  } else if (s.planar) {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    // One byte a sample, so planar specs must use 8 bits.
    Bytes plane(s.width);
    // The planes go out one after another, each with its rows in order, so that scanlines reach
    // libtiff in strip order instead of jumping between the strips of different planes.
    for (std::uint16_t c = 0; c < s.samples; ++c) {
      for (std::uint32_t y = 0; y < s.height; ++y) {
        // Picks sample c out of the chunky row: for RGB, the green of pixel 1 is byte 1 * 3 + 1 =
        // 4.
        for (std::uint32_t x = 0; x < s.width; ++x) plane[x] = s.rows[y * line + x * s.samples + c];
        ok = ok && TIFFWriteScanline(t, plane.data(), y, c) >= 0;
      }
    }
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
    for (std::uint32_t y = 0; y < s.height; ++y) {
      ok = ok && TIFFWriteScanline(t, const_cast<std::uint8_t*>(&s.rows[y * line]), y, 0) >= 0;
    }
  }
  // Closing flushes the last strip and writes the directory, so it has to come before the file is
  // read back.
  TIFFClose(t);
  return ok ? ReadFileBytes(path) : Bytes{};
}

// Repeatable filler bytes: seed 0 starts 0, 29, 58, 87, 116, 146. The i / 5 term keeps the
// sequence from repeating after 256 bytes, so misplaced rows show up as differences.
Bytes Pattern(std::size_t n, int seed = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 29 + i / 5 + seed * 77);
  return b;
}

// Fills the pixel bytes of each row and steps by the pitch, leaving any row padding alone. The
// depth must be a multiple of 8; in an 8-bit image the values are palette indices.
void FillTiffPattern(CBaseImage& image, int seed = 0) {
  CImageLock lock(image);
  const int rowBytes = image.GetWidth() * image.GetBitsPerPixel() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < rowBytes; ++x) {
      lock.Bits()[y * image.GetPitch() + x] = static_cast<BYTE>(x * 11 + y * 43 + seed * 5 + 1);
    }
  }
}

// Decodes a file in memory into an image of `depth`, or null with the reason.
std::unique_ptr<CImageBuffer> DecodeBytes(const Bytes& file, int depth, std::string* error,
                                          int* fileBits = nullptr) {
  const std::string path = WriteTempFile("in.tif", file).string();
  CTiffCodec codec;
  if (!codec.Open(path.c_str(), kCodecRead, nullptr)) {
    *error = codec.GetErrorText();
    return nullptr;
  }
  // Taken between Open and Decode, so the caller gets the file's own depth whatever depth it
  // decodes to, and even when decoding fails.
  if (fileBits) *fileBits = codec.GetBitsPerPixel();
  // The target takes its size from the opened file because Decode turns down an image of another
  // size.
  auto image = std::make_unique<CImageBuffer>(codec.GetWidth(), codec.GetHeight(), depth);
  if (!codec.Decode(*image)) {
    *error = codec.GetErrorText();
    return nullptr;
  }
  return image;
}

// Multiplying by 257 spreads an 8-bit value over 16 bits, 255 becoming 65535 and 10 becoming
// 0x0A0A, so the high byte gives the value back. Scales above 1 wrap: entry 100 at scale 3 is 300
// & 255 = 44.
std::vector<std::uint16_t> Ramp(int scale) {
  std::vector<std::uint16_t> v(256);
  for (int i = 0; i < 256; ++i) v[i] = static_cast<std::uint16_t>(((i * scale) & 255) * 257);
  return v;
}

TEST(TiffCodec, ReadsTheCommonLayouts) {
  struct Case {
    const char* name;
    TiffSpec spec;
    // The depth the codec should report for the file, which is samples times bits: 48 for 16-bit
    // RGB, 1 for bilevel.
    int fileBits;
    // blue, green, red, alpha of pixels (x, 0) for x = 0, 1, ...
    std::vector<std::array<int, 4>> expected;
    // Above zero just for the alpha cases, where multiplying by alpha and dividing it out again
    // loses a little to rounding.
    int tolerance = 0;
  };
  std::vector<Case> cases;
  {
    TiffSpec s;
    s.width = 3;
    // Stored red first, while the expected values are blue first: 10, 20, 30 must come out as 30,
    // 20, 10.
    s.rows = {10, 20, 30, 40, 50, 60, 255, 0, 128};
    cases.push_back({"rgb8", s, 24, {{30, 20, 10, 255}, {60, 50, 40, 255}, {128, 0, 255, 255}}});
    // The same pixels under lossless compression, so the expected values stay as they are.
    s.compression = COMPRESSION_LZW;
    cases.push_back({"rgb8 lzw", s, 24, {{30, 20, 10, 255}, {60, 50, 40, 255}, {128, 0, 255, 255}}});
    s.compression = COMPRESSION_PACKBITS;
    cases.push_back({"rgb8 packbits", s, 24, {{30, 20, 10, 255}, {60, 50, 40, 255}, {128, 0, 255, 255}}});
    s.compression = COMPRESSION_ADOBE_DEFLATE;
    cases.push_back({"rgb8 deflate", s, 24, {{30, 20, 10, 255}, {60, 50, 40, 255}, {128, 0, 255, 255}}});
    s.compression = COMPRESSION_NONE;
    s.planar = true;
    cases.push_back({"rgb8 planar", s, 24, {{30, 20, 10, 255}, {60, 50, 40, 255}, {128, 0, 255, 255}}});
  }
  {
    TiffSpec s;
    s.width = 3;
    s.samples = 1;
    s.photometric = PHOTOMETRIC_MINISBLACK;
    s.rows = {0, 128, 255};
    cases.push_back({"grey8", s, 8, {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}});
  }
  {
    TiffSpec s;
    s.width = 3;
    s.samples = 1;
    s.bits = 1;
    s.photometric = PHOTOMETRIC_MINISWHITE;
    s.rows = {0x40};  // 0 1 0: white, black, white
    cases.push_back({"bilevel", s, 1, {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}});
  }
  {
    TiffSpec s;
    s.width = 3;
    s.samples = 1;
    s.photometric = PHOTOMETRIC_PALETTE;
    s.red = Ramp(1);
    s.green = Ramp(2);
    s.blue = Ramp(3);
    // Each index is looked up in three different ramps, so swapped channels would show: index 100
    // gives red 100, green 200 and blue 44.
    s.rows = {1, 10, 100};
    cases.push_back({"palette8", s, 8, {{3, 2, 1, 255}, {30, 20, 10, 255}, {44, 200, 100, 255}}});
  }
  {
    TiffSpec s;
    s.width = 3;
    s.samples = 4;
    s.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    // libtiff's RGBA interface hands back colours multiplied by alpha, and the codec is expected
    // to divide them out again: 200 at alpha 128 becomes about 100, then 199 or 200. At alpha 0
    // the stored 1, 2, 3 cannot be recovered, hence the zeros.
    s.rows = {200, 100, 50, 128, 1, 2, 3, 0, 9, 8, 7, 255};
    cases.push_back({"rgba unassociated", s, 32, {{50, 100, 200, 128}, {0, 0, 0, 0}, {7, 8, 9, 255}}, 2});
    s.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
    // These colours are already multiplied by alpha in the file: 100 * 255 / 128 is 199, 50 gives
    // 100 and 25 gives 50.
    s.rows = {100, 50, 25, 128, 0, 0, 0, 0, 9, 8, 7, 255};
    cases.push_back({"rgba associated", s, 32, {{50, 100, 199, 128}, {0, 0, 0, 0}, {7, 8, 9, 255}}, 1});
  }
  {
    TiffSpec s;
    s.width = 2;
    s.bits = 16;
    // Native byte order: libtiff swaps as needed when writing.
    const std::uint16_t v[6] = {0xFFFF, 0x0000, 0x8080, 0x0000, 0xFFFF, 0x0000};
    s.rows.resize(12);
    std::memcpy(s.rows.data(), v, 12);
    // Narrowing to 8 bits gives 128 for 0x8080 whether the high byte is taken or the value is
    // divided by 257.
    cases.push_back({"rgb16", s, 48, {{128, 0, 255, 255}, {0, 255, 0, 255}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = EncodeTiff(c.spec);
    // Stops here if libtiff could not write the sample, so that this is not mistaken for a codec
    // failure.
    ASSERT_FALSE(file.empty());
    for (int depth : {32, 24}) {
      SCOPED_TRACE(depth);
      std::string error;
      int fileBits = 0;
      auto image = DecodeBytes(file, depth, &error, &fileBits);
      ASSERT_TRUE(image) << error;
      EXPECT_EQ(fileBits, c.fileBits);
      for (std::size_t x = 0; x < c.expected.size(); ++x) {
        std::array<int, 4> want = c.expected[x];
        // A 24-bit target has no alpha, which PixelBgra should report as 255. The colours wanted
        // are unchanged, so translucent pixels must not be blended with a background.
        if (depth == 24) want[3] = 255;
        const auto got = PixelBgra(*image, static_cast<int>(x), 0);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], c.tolerance) << "pixel " << x << " byte " << k;
      }
    }
  }
}

TEST(TiffCodec, RowOrderAndTilesComeOutTopRowFirst) {
  // Neither side is a multiple of the 16-pixel tile, so the tiled file has four tiles, three of
  // them partly outside the image.
  const std::uint32_t w = 20, h = 18;
  TiffSpec plain;
  plain.width = w;
  plain.height = h;
  plain.rows = Pattern(static_cast<std::size_t>(w) * h * 3);
  std::string error;
  auto reference = DecodeBytes(EncodeTiff(plain), 24, &error);
  ASSERT_TRUE(reference) << error;
  // Ties the reference to the raw bytes; the comparisons below show only that the other layouts
  // agree with it.
  EXPECT_EQ(PixelBgra(*reference, 0, 0), (std::array<int, 4>{plain.rows[2], plain.rows[1], plain.rows[0], 255}));

  TiffSpec tiled = plain;
  tiled.tile = 16;
  auto fromTiles = DecodeBytes(EncodeTiff(tiled), 24, &error);
  ASSERT_TRUE(fromTiles) << error;
  EXPECT_EQ(PixelBytes(*fromTiles), PixelBytes(*reference));

  // Stored bottom row first: the rows are reversed in the file.
  TiffSpec bottomUp = plain;
  // The tag and the reversed rows cancel out: file row 0 holds row 17 of the plain image and
  // belongs at the bottom, so the decoded picture must equal the reference.
  bottomUp.orientation = ORIENTATION_BOTLEFT;
  const std::size_t line = ScanlineBytes(plain);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::memcpy(&bottomUp.rows[y * line], &plain.rows[(h - 1 - y) * line], line);
  }
  auto fromBottom = DecodeBytes(EncodeTiff(bottomUp), 24, &error);
  ASSERT_TRUE(fromBottom) << error;
  EXPECT_EQ(PixelBytes(*fromBottom), PixelBytes(*reference));
}

TEST(TiffCodec, WritesAndReadsBack) {
  const auto dir = MakeTempDir("tiff-write");
  for (int depth : {24, 32, 8}) {
    SCOPED_TRACE(depth);
    CImageBuffer parent(13, 7, depth);
    FillTiffPattern(parent, depth);
    if (depth == 8) {
      // Palette entries blue, green, red, 0.
      for (int i = 0; i < 256; ++i) {
        // The three channels run differently so that a swap is noticed; i * 3 wraps, giving 2 for
        // entry 86. The fourth byte is 0, yet the pixels must read back with alpha 255.
        parent.GetPalette()[i * 4] = static_cast<BYTE>(i);
        parent.GetPalette()[i * 4 + 1] = static_cast<BYTE>(255 - i);
        parent.GetPalette()[i * 4 + 2] = static_cast<BYTE>(i * 3);
        parent.GetPalette()[i * 4 + 3] = 0;
      }
    }
    // The view starts away from the parent's first pixel and is narrower than it, so Encode must
    // honour the view's own origin and pitch.
    RECT rect{1, 2, 12, 7};
    CImageView view(parent, &rect);
    for (CBaseImage* image : {static_cast<CBaseImage*>(&parent), static_cast<CBaseImage*>(&view)}) {
      const std::string path = (dir / "out.tif").string();
      {
        // The writer is destroyed before the file is read, so whatever it still does on closing is
        // finished by then.
        CTiffCodec writer;
        ASSERT_TRUE(writer.Open(path.c_str(), kCodecWrite, nullptr));
        ASSERT_EQ(writer.Encode(*image, 0), 1) << writer.GetErrorText();
      }
      std::string error;
      int fileBits = 0;
      auto back = DecodeBytes(ReadFileBytes(path), 32, &error, &fileBits);
      ASSERT_TRUE(back) << error;
      // A 32-bit image is stored as 24 bits; its alpha is dropped, which is why 255 is expected
      // below.
      EXPECT_EQ(fileBits, depth == 8 ? 8 : 24);
      ASSERT_EQ(back->GetWidth(), image->GetWidth());
      ASSERT_EQ(back->GetHeight(), image->GetHeight());
      CImageLock lock(*image);
      for (int y = 0; y < image->GetHeight(); ++y) {
        for (int x = 0; x < image->GetWidth(); ++x) {
          const BYTE* p = lock.Bits() + y * image->GetPitch() + x * (depth / 8);
          std::array<int, 4> want{p[0], p[1], p[2], 255};
          if (depth == 8) {
            // The view is checked against the parent's palette too, so encoding a view must use
            // the parent's colours.
            const BYTE* e = parent.GetPalette() + p[0] * 4;
            want = {e[0], e[1], e[2], 255};
          }
          ASSERT_EQ(PixelBgra(*back, x, y), want) << x << "," << y;
        }
      }
    }
  }
}

TEST(TiffCodec, WritesIntoAGivenStreamAndReadsFromOne) {
  CImageBuffer image(9, 5, 24);
  FillTiffPattern(image);
  // The stream is declared before both codecs and so outlives them. The image has 9 * 5 * 3 = 135
  // bytes of pixels, more than the 64 given here.
  CMemoryStream stream(nullptr, 64);
  {
    CTiffCodec writer;
    ASSERT_TRUE(writer.Open(nullptr, kCodecWrite, &stream));
    ASSERT_EQ(writer.Encode(image, 0), 1) << writer.GetErrorText();
  }
  CTiffCodec reader;
  // The test does not rewind the stream, so opening for reading has to work from wherever the
  // writer left the position.
  ASSERT_TRUE(reader.Open(nullptr, kCodecRead, &stream)) << reader.GetErrorText();
  EXPECT_FALSE(reader.OwnsStream());
  CImageBuffer back(9, 5, 24);
  ASSERT_TRUE(reader.Decode(back)) << reader.GetErrorText();
  EXPECT_EQ(PixelBytes(back), PixelBytes(image));
}

TEST(TiffCodec, RefusesWhatItCannotDo) {
  // Opening for writing succeeds, as the image's depth is not known yet; the refusal of 16 bits
  // has to come from Encode.
  CImageBuffer sixteen(4, 4, 16);
  CImageBuffer rgb(64, 64, 24);
  FillTiffPattern(rgb);
  {
    CMemoryStream stream(nullptr, 64);
    CTiffCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecWrite, &stream));
    EXPECT_EQ(codec.Encode(sixteen, 0), 0);
    EXPECT_FALSE(codec.GetErrorText().empty());
  }
  {
    std::vector<BYTE> block(100);  // not grown: the writes come up short
    CMemoryStream stream(block.data(), static_cast<std::int64_t>(block.size()));
    CTiffCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecWrite, &stream));
    // The pixels take 64 * 64 * 3 = 12288 bytes against a block of 100. The short write must be
    // reported by Encode itself, not lost until the codec closes.
    EXPECT_EQ(codec.Encode(rgb, 0), 0);
    EXPECT_FALSE(codec.GetErrorText().empty());
  }
  {
    // A codec that was never opened must return failure from both calls.
    CTiffCodec codec;
    EXPECT_EQ(codec.Encode(rgb, 0), 0);
    CImageBuffer target(4, 4, 32);
    EXPECT_FALSE(codec.Decode(target));
  }
  TiffSpec s;
  s.width = 4;
  s.height = 4;
  s.rows = Pattern(48);
  const std::string path = WriteTempFile("target.tif", EncodeTiff(s)).string();
  CTiffCodec codec;
  ASSERT_TRUE(codec.Open(path.c_str(), kCodecRead, nullptr));
  // One row short, while the 8-bit target below has the right size but the wrong depth. Both go to
  // the same open codec, so the second call also follows a failed one.
  CImageBuffer wrongSize(4, 3, 32);
  CImageBuffer eightBit(4, 4, 8);
  EXPECT_FALSE(codec.Decode(wrongSize));
  EXPECT_FALSE(codec.Decode(eightBit));
  EXPECT_FALSE(codec.GetErrorText().empty());
}

// ---- damaged files -----------------------------------------------------------------

std::uint32_t Le32(const Bytes& b, std::size_t p) {
  // Does no bounds check: the caller must have p + 4 bytes. The top byte is cast before the shift
  // because a value of 128 or more would not fit a signed int after moving up 24 bits.
  return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | static_cast<std::uint32_t>(b[p + 3]) << 24;
}

// The position of an IFD entry of a little-endian classic file, or 0.
std::size_t FindEntry(const Bytes& file, std::uint16_t tag) {
  // Bytes 4 to 7 of the header hold the directory's offset. The directory is a 2-byte count
  // followed by 12-byte entries: tag, type, count and value.
  const std::size_t ifd = Le32(file, 4);
  if (ifd + 2 > file.size()) return 0;
  const std::size_t count = file[ifd] | file[ifd + 1] << 8;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + i * 12;
    if (e + 12 > file.size()) return 0;
    if ((file[e] | file[e + 1] << 8) == tag) return e;
  }
  // Position 0 can stand for "not found" because the file header is there, never an entry.
  return 0;
}

// The file with an entry set to one LONG value.
Bytes WithEntry(Bytes file, std::uint16_t tag, std::uint32_t value) {
  // The file is a copy, so the caller's base stays intact. If the tag is missing, the test is
  // marked as failed and the copy goes back unpatched.
  const std::size_t e = FindEntry(file, tag);
  EXPECT_NE(e, 0u) << "tag " << tag;
  if (e == 0) return file;
  file[e + 2] = 4;  // LONG
  file[e + 3] = 0;
  // The count becomes 1, which lets the value sit in the entry itself, low byte first: 200000 is
  // written as 40 0D 03 00 in hex. An entry that listed several strips now lists one.
  for (int i = 0; i < 4; ++i) file[e + 4 + i] = i == 0 ? 1 : 0;
  for (int i = 0; i < 4; ++i) file[e + 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return file;
}

// Any failure must come with a reason. The text is cleared first because DecodeBytes sets it only
// on failure, and an old message would hide a missing one.
bool OpensAndDecodes(const Bytes& file, std::string* error) {
  error->clear();
  auto image = DecodeBytes(file, 32, error);
  if (!image) {
    EXPECT_FALSE(error->empty());
  }
  return image != nullptr;
}

TEST(TiffCodec, DamagedFilesFailWithAReason) {
  TiffSpec s;
  s.width = 12;
  s.height = 10;
  s.rows = Pattern(12 * 10 * 3);
  const Bytes rgb = EncodeTiff(s);
  s.compression = COMPRESSION_LZW;
  const Bytes lzw = EncodeTiff(s);
  TiffSpec p;
  p.width = 6;
  p.height = 2;
  p.samples = 1;
  p.photometric = PHOTOMETRIC_PALETTE;
  p.red = p.green = p.blue = Ramp(1);
  p.rows = Pattern(12);
  const Bytes palette = EncodeTiff(p);
  std::string error;
  // The undamaged files must decode first; otherwise the failures expected below would prove
  // nothing.
  ASSERT_TRUE(OpensAndDecodes(rgb, &error)) << error;
  ASSERT_TRUE(OpensAndDecodes(lzw, &error)) << error;
  ASSERT_TRUE(OpensAndDecodes(palette, &error)) << error;
  ASSERT_EQ(rgb[0], 'I');  // the entry patches below are for little-endian files

  struct Case {
    const char* name;
    Bytes file;
  };
  // The directory offset is 8, exactly the length of these 8 bytes, so the directory would begin
  // where the file ends.
  const Bytes header = {'I', 'I', 42, 0, 8, 0, 0, 0};
  Bytes farIfd = {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0};
  Bytes noEntries = header;
  // An entry count of zero followed by a zero offset for the next directory.
  noEntries.insert(noEntries.end(), {0, 0, 0, 0, 0, 0});
  // One strip: its offset and byte count sit in the entries themselves.
  s.compression = COMPRESSION_NONE;
  // With one strip, patching the offset leaves a true byte count of 12 * 3 * 10 = 360. Moved to 50
  // bytes before the end, the strip has far too little data behind it.
  s.rowsPerStrip = s.height;
  const Bytes oneStrip = EncodeTiff(s);
  ASSERT_TRUE(OpensAndDecodes(oneStrip, &error)) << error;
  const Case cases[] = {
      {"empty", {}},
      {"magic only", Bytes(rgb.begin(), rgb.begin() + 4)},
      {"header only", header},
      {"IFD past the end", farIfd},
      {"IFD without entries", noEntries},
      {"not a TIFF", Bytes(200, 0x5A)},
      {"strip running past the end", WithEntry(oneStrip, TIFFTAG_STRIPOFFSETS,
                                               static_cast<std::uint32_t>(oneStrip.size() - 50))},
      {"LZW strips cut", Bytes(lzw.begin(), lzw.begin() + static_cast<long>(lzw.size() / 3))},
      {"width 0", WithEntry(rgb, TIFFTAG_IMAGEWIDTH, 0)},
      {"height 0", WithEntry(rgb, TIFFTAG_IMAGELENGTH, 0)},
      {"width 4000000000", WithEntry(rgb, TIFFTAG_IMAGEWIDTH, 4000000000u)},
      {"200000 x 200000", WithEntry(WithEntry(rgb, TIFFTAG_IMAGEWIDTH, 200000), TIFFTAG_IMAGELENGTH, 200000)},
      {"strip offset past the end", WithEntry(rgb, TIFFTAG_STRIPOFFSETS, 0x7FFFFFF0)},
      {"strip byte count past the end", WithEntry(rgb, TIFFTAG_STRIPBYTECOUNTS, 0x7FFFFFF0)},
      {"3 bits per sample", WithEntry(rgb, TIFFTAG_BITSPERSAMPLE, 3)},
      {"unknown photometric", WithEntry(rgb, TIFFTAG_PHOTOMETRIC, 99)},
      {"unknown compression", WithEntry(rgb, TIFFTAG_COMPRESSION, 9999)},
      {"no samples", WithEntry(rgb, TIFFTAG_SAMPLESPERPIXEL, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(OpensAndDecodes(c.file, &error));
  }
}

// Both outcomes are accepted for a mutated file, provided that nothing crashes and that a failure
// gives a reason, which OpensAndDecodes checks.
TEST(TiffCodec, MutatedFilesNeverCrash) {
  std::vector<Bytes> bases;
  TiffSpec s;
  s.width = 12;
  s.height = 10;
  s.rows = Pattern(12 * 10 * 3);
  bases.push_back(EncodeTiff(s));
  s.compression = COMPRESSION_LZW;
  bases.push_back(EncodeTiff(s));
  s.compression = COMPRESSION_NONE;
  // The 12 x 10 image fits in a single 16 x 16 tile, which brings the tile reading path into the
  // mutations.
  s.tile = 16;
  bases.push_back(EncodeTiff(s));
  TiffSpec p;
  p.width = 6;
  p.height = 4;
  p.samples = 1;
  p.photometric = PHOTOMETRIC_PALETTE;
  p.compression = COMPRESSION_PACKBITS;
  p.red = p.green = p.blue = Ramp(1);
  p.rows = Pattern(24);
  bases.push_back(EncodeTiff(p));
  std::string error;
  for (const Bytes& b : bases) ASSERT_TRUE(OpensAndDecodes(b, &error)) << error;

  // A fixed seed keeps the number sequence the same from run to run, so the traced index i points
  // to a mutation that can be repeated.
  std::mt19937 random(7771);
  int decoded = 0;
  for (int i = 0; i < 300; ++i) {
    Bytes file = bases[random() % bases.size()];
    switch (random() % 3) {
      case 0:
        // The new length is below the old one and may be 0, so empty files and cut headers occur
        // as well.
        file.resize(random() % file.size());
        break;
      case 1:
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
          file[random() % file.size()] = static_cast<std::uint8_t>(random());
        }
        break;
      default: {
        // A byte of the directory (where the sizes and offsets are).
        const std::size_t ifd = Le32(file, 4);
        if (ifd < file.size()) {
          // The position lies anywhere from the directory to the end of the file; the check above
          // keeps the divisor from being zero. About half the time the byte becomes 0xFF, which
          // tends to make sizes and offsets huge.
          file[ifd + random() % (file.size() - ifd)] = random() % 2 ? 0xFF : static_cast<std::uint8_t>(random());
        }
        break;
      }
    }
    SCOPED_TRACE(i);
    if (OpensAndDecodes(file, &error)) ++decoded;
  }
  // Some mutations must still decode, or the loop would have exercised nothing but the error
  // paths.
  EXPECT_GT(decoded, 0);
}

}  // namespace

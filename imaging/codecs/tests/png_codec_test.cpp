// The PNG codec: every colour type and depth into 24- and 32-bit images, the
// gamma rule, interlaced files, writing, and damaged or mutated files.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/codecs/png_codec.h"
#include "imaging/codecs/tests/codec_test_support.h"
#include "imaging/codecs/tests/external_tools.h"
#include "imaging/codecs/tests/png_test_files.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_view.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using codec_test::PixelBgra;
using codec_test::PixelBytes;
using png_test::EncodePng;
using png_test::PngSpec;
using corvala::testing::CScopedEnv;
using corvala::testing::MakeTempDir;
using corvala::testing::WriteTempFile;

// Pattern of the tests' pictures: every byte differs from its neighbours.
void FillPngPattern(CBaseImage& image, int seed = 0) {
  // The lock is held for the whole fill because the bytes are written through its pointer. Rows
  // are stepped by the pitch but only rowBytes are filled, so padding is left untouched: 11 pixels
  // of 24 bits fill 33 bytes.
  CImageLock lock(image);
  const int rowBytes = image.GetWidth() * image.GetBitsPerPixel() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < rowBytes; ++x) {
      // The sum wraps at 256. The next byte in a row differs by 13 and the byte below by 57, so
      // shifted pixels, swapped channels or a wrong pitch change the comparison.
      lock.Bits()[y * image.GetPitch() + x] = static_cast<BYTE>(x * 13 + y * 57 + seed * 101 + 3);
    }
  }
}

// The codec reads by path only, so encoded bytes go through a temporary file.
std::string FileOf(const Bytes& bytes, const char* name = "in.png") {
  return WriteTempFile(name, bytes).string();
}

// Opens and decodes a file into an image of `depth`; the image, or null
// with the codec's reason in *error.
std::unique_ptr<CImageBuffer> DecodeFile(const std::string& path, int depth, std::string* error,
                                         CPngCodec* codecOut = nullptr) {
  CPngCodec local;
  // A caller that passes its own codec can ask it about the file afterwards; otherwise the local
  // one ends with this call.
  CPngCodec& codec = codecOut ? *codecOut : local;
  if (!codec.Open(path.c_str(), kCodecRead, nullptr)) {
    // The text is copied out before a local codec is destroyed. On success *error is left as it
    // was.
    if (error) *error = codec.GetErrorText();
    return nullptr;
  }
  // Sized from the opened file, because Decode refuses a target of another size.
  auto image = std::make_unique<CImageBuffer>(codec.GetWidth(), codec.GetHeight(), depth);
  if (!codec.Decode(*image)) {
    if (error) *error = codec.GetErrorText();
    return nullptr;
  }
  return image;
}

// The rows are raw PNG bytes, red first and with samples under 8 bits packed from the high bit
// down. Everything else in the spec keeps its default until the caller sets it.
PngSpec Spec(int width, int height, int colorType, int bitDepth, Bytes rows) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colorType = colorType;
  spec.bitDepth = bitDepth;
  spec.rows = std::move(rows);
  return spec;
}

// Index 0 is red, 1 green and 2 blue. Expected pixels are written blue first, so index 2 appears
// as 255, 0, 0.
const std::vector<png_color> kRgbPalette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// One single-row file with the pixels it should give. openBits can differ from the depth stored in
// the file: 16-bit grey opens as 8, and 8-bit grey with alpha, 16 bits in the file, opens as 32.
struct DecodeCase {
  const char* name;
  PngSpec spec;
  int openBits;                              // depth Open reports
  std::vector<std::array<int, 4>> expected;  // blue, green, red, alpha of row 0
};

std::vector<DecodeCase> DecodeCases() {
  std::vector<DecodeCase> cases;
  cases.push_back({"rgb8", Spec(3, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60, 255, 0, 128}), 24,
                   {{30, 20, 10, 255}, {60, 50, 40, 255}, {128, 0, 255, 255}}});
  cases.push_back({"rgba8",
                   Spec(3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 0, 40, 50, 60, 128, 1, 2, 3, 255}),
                   32, {{30, 20, 10, 0}, {60, 50, 40, 128}, {3, 2, 1, 255}}});
  cases.push_back({"grey8", Spec(3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255}), 8,
                   {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}});
  // Values 0, 1 and 3 of 2 bits: 00 01 11 00.
  cases.push_back({"grey2", Spec(3, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1C}), 2,
                   {{0, 0, 0, 255}, {85, 85, 85, 255}, {255, 255, 255, 255}}});
  // 16-bit samples keep their high byte: 0x1234 gives 0x12 and 0x00FF gives 0. Rounding to the
  // nearest 8-bit value would give 1 for the last, so this case tells the two apart.
  cases.push_back({"grey16", Spec(3, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xFF, 0x00, 0x00, 0xFF}), 8,
                   {{0x12, 0x12, 0x12, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}});
  cases.push_back({"rgb16",
                   Spec(2, 1, PNG_COLOR_TYPE_RGB, 16,
                        {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x01}),
                   24, {{0x9A, 0x56, 0x12, 255}, {0x80, 0x00, 0xFF, 255}}});
  cases.push_back({"grey-alpha8", Spec(3, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 50, 200, 255, 0, 0}), 32,
                   {{100, 100, 100, 50}, {200, 200, 200, 255}, {0, 0, 0, 0}}});
  {
    DecodeCase c{"palette8", Spec(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0, 1}), 8,
                 {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}}};
    c.spec.palette = kRgbPalette;
    cases.push_back(c);
  }
  {
    // Packed indices 2, 0, 1 of 4 bits.
    DecodeCase c{"palette4", Spec(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x20, 0x10}), 4,
                 {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}}};
    c.spec.palette = kRgbPalette;
    cases.push_back(c);
  }
  {
    // Packed indices 1, 2, 0 of 2 bits.
    DecodeCase c{"palette2", Spec(3, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x60}), 2,
                 {{0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}}};
    c.spec.palette = kRgbPalette;
    cases.push_back(c);
  }
  {
    DecodeCase c{"palette8-trns", Spec(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0, 1}), 8,
                 {{255, 0, 0, 128}, {0, 0, 255, 255}, {0, 255, 0, 0}}};
    c.spec.palette = kRgbPalette;
    // Transparency goes by palette index, not by pixel position: the pixels 2, 0, 1 take alpha
    // 128, 255 and 0.
    c.spec.trnsAlpha = {255, 0, 128};
    cases.push_back(c);
  }
  {
    DecodeCase c{"grey8-trns", Spec(3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255}), 8,
                 {{0, 0, 0, 255}, {128, 128, 128, 0}, {255, 255, 255, 255}}};
    c.spec.hasTrnsColor = true;
    // Only a sample equal to the key becomes transparent. Its grey value is still delivered, hence
    // 128, 128, 128 with alpha 0.
    c.spec.trnsColor.gray = 128;
    cases.push_back(c);
  }
  {
    DecodeCase c{"rgb8-trns", Spec(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}), 24,
                 {{30, 20, 10, 255}, {60, 50, 40, 0}}};
    c.spec.hasTrnsColor = true;
    // All three samples must equal the key, so the first pixel, 10, 20, 30, stays opaque.
    c.spec.trnsColor.red = 40;
    c.spec.trnsColor.green = 50;
    c.spec.trnsColor.blue = 60;
    cases.push_back(c);
  }
  return cases;
}

// Bits per pixel as stored: 16-bit RGB gives 16 * 3 = 48, although the codec opens it as 24.
int BitsOfFile(const PngSpec& spec) { return spec.bitDepth * png_test::Channels(spec.colorType); }

TEST(PngCodec, DecodesEveryColourTypeAndDepth) {
  // Unsets the variable for the length of the test; a value from the user's environment would
  // shift the expected colours.
  CScopedEnv gamma("SCREEN_GAMMA", nullptr);
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = EncodePng(c.spec);
    ASSERT_FALSE(file.empty());
    const std::string path = FileOf(file);

    CPngCodec codec;
    ASSERT_TRUE(codec.Open(path.c_str(), kCodecRead, nullptr)) << codec.GetErrorText();
    EXPECT_EQ(codec.GetBitsPerPixel(), c.openBits);
    EXPECT_EQ(codec.GetWidth(), c.spec.width);
    EXPECT_EQ(codec.GetHeight(), c.spec.height);
    EXPECT_EQ(codec.GetColorType(), c.spec.colorType);
    EXPECT_EQ(codec.GetYuvSubType(), 0);

    // The same codec decodes twice without being reopened, so the second pass also checks that
    // Decode can be repeated.
    for (int depth : {32, 24}) {
      SCOPED_TRACE(depth);
      CImageBuffer target(c.spec.width, c.spec.height, depth);
      ASSERT_TRUE(codec.Decode(target)) << codec.GetErrorText();
      EXPECT_TRUE(codec.GetErrorText().empty());
      for (std::size_t x = 0; x < c.expected.size(); ++x) {
        std::array<int, 4> want = c.expected[x];
        // A 24-bit image has no alpha byte, and PixelBgra is expected to give 255 for it even
        // where the file is transparent.
        if (depth == 24) want[3] = 255;
        EXPECT_EQ(PixelBgra(target, static_cast<int>(x), 0), want) << "pixel " << x;
      }
      // The system picture reader gives the same pixels and the file's own depth.
      int fileBits = 0;
      std::string error;
      auto picture = ReadPngPicture(path.c_str(), depth, &fileBits, &error);
      ASSERT_TRUE(picture) << error;
      EXPECT_EQ(fileBits, BitsOfFile(c.spec));
      EXPECT_EQ(PixelBytes(*picture), PixelBytes(target));
    }
  }
}

TEST(PngCodec, PaletteIsKeptAsRedGreenBlueZero) {
  PngSpec spec = Spec(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0, 1});
  spec.palette = {{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}};
  // Replaces the first rows, whose index 2 would lie beyond the two palette entries.
  spec.rows = {1, 0, 1};
  std::string error;
  CPngCodec codec;
  ASSERT_TRUE(DecodeFile(FileOf(EncodePng(spec)), 32, &error, &codec)) << error;
  // Red sits in the low byte: 0x11 + (0x22 << 8) + (0x33 << 16) is 0x332211, with the top byte
  // zero.
  EXPECT_EQ(codec.GetPalette()[0], 0x332211u);
  EXPECT_EQ(codec.GetPalette()[1], 0x665544u);
  // An entry the file does not define reads as zero.
  EXPECT_EQ(codec.GetPalette()[2], 0u);
}

TEST(PngCodec, OneBitFilesAreNotOpenedButThePictureReaderReadsThem) {
  for (int colorType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_PALETTE}) {
    SCOPED_TRACE(colorType);
    // One byte holds a row of eight pixels: 0xF0 is four white then four black, 0x0F the reverse.
    PngSpec spec = Spec(8, 2, colorType, 1, {0xF0, 0x0F});
    // Black at index 0 and white at 1 make the palette file look like the grey one, so both share
    // the expected pixels below.
    if (colorType == PNG_COLOR_TYPE_PALETTE) spec.palette = {{0, 0, 0}, {255, 255, 255}};
    const std::string path = FileOf(EncodePng(spec));
    CPngCodec codec;
    EXPECT_FALSE(codec.Open(path.c_str(), kCodecRead, nullptr));
    EXPECT_FALSE(codec.GetErrorText().empty());

    int fileBits = 0;
    auto picture = ReadPngPicture(path.c_str(), 32, &fileBits, nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(fileBits, 1);
    EXPECT_EQ(PixelBgra(*picture, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(PixelBgra(*picture, 7, 0), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(PixelBgra(*picture, 7, 1), (std::array<int, 4>{255, 255, 255, 255}));
  }
}

TEST(PngCodec, ScreenGammaComesFromTheEnvironment) {
  struct Case {
    const char* value;
    double expected;
  };
  // Text after a leading number is ignored. Values that are no number, not positive, not finite or
  // as large as 5000 give the default of 2.2, while 0.5 is still accepted.
  const Case cases[] = {{nullptr, 2.2}, {"1.8", 1.8},  {"2.5xyz", 2.5}, {"abc", 2.2},
                        {"0", 2.2},     {"-1", 2.2},   {"nan", 2.2},    {"inf", 2.2},
                        {"5000", 2.2},  {"0.5", 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // The variable changes between cases within one process, so the function has to read it again
    // on each call.
    CScopedEnv env("SCREEN_GAMMA", c.value);
    EXPECT_DOUBLE_EQ(GetPngScreenGamma(), c.expected);
  }
}

TEST(PngCodec, GammaCorrectionFollowsTheChunksAndScreenGamma) {
  enum Chunk { kNone, kSrgb, kGamma045, kGamma1 };
  struct Case {
    const char* screen;
    Chunk chunk;
    double exponent;  // the sample 128 decodes to 255 * (128 / 255) ^ exponent
  };
  // The exponent is 1 / (file gamma * screen gamma), and a file without a chunk counts as 0.45455.
  // With a screen of 2.2 that is about 1, so 128 stays 128. A file gamma of 1 gives 1 / 2.2 and
  // 128 becomes about 186; a screen gamma of 1.0 gives about 2.2 and 128 becomes about 56.
  const Case cases[] = {
      {nullptr, kNone, 1.0},      {nullptr, kSrgb, 1.0},       {nullptr, kGamma045, 1.0},
      {nullptr, kGamma1, 1 / 2.2}, {"1.0", kNone, 1 / 0.45455}, {"1.0", kSrgb, 1 / 0.45455},
      {"abc", kNone, 1.0},        {"-2", kGamma045, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen ? c.screen : "(unset)") + " chunk " + std::to_string(c.chunk));
    CScopedEnv env("SCREEN_GAMMA", c.screen);
    PngSpec spec = Spec(1, 1, PNG_COLOR_TYPE_RGB, 8, {128, 128, 128});
    spec.srgb = c.chunk == kSrgb;
    if (c.chunk == kGamma045) spec.gama = 0.45455;
    if (c.chunk == kGamma1) spec.gama = 1.0;
    std::string error;
    auto image = DecodeFile(FileOf(EncodePng(spec)), 32, &error);
    ASSERT_TRUE(image) << error;
    const double want = 255.0 * std::pow(128.0 / 255.0, c.exponent);
    const auto p = PixelBgra(*image, 0, 0);
    // One step of tolerance covers the rounding to 8 bits. The checks after it hold that grey
    // stays grey and that alpha is not corrected.
    EXPECT_NEAR(p[2], want, 1.0);
    EXPECT_EQ(p[0], p[2]);
    EXPECT_EQ(p[3], 255);
  }
}

// Raw PNG rows of a pattern picture.
Bytes PatternRows(int width, int height, int channels) {
  // The width is widened first so that the product is computed in size_t.
  Bytes rows(static_cast<std::size_t>(width) * height * channels);
  // i * 37 alone would repeat every 256 bytes; adding i / 7 breaks that cycle, so misplaced rows
  // do not match by chance.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
  return rows;
}

TEST(PngCodec, InterlacedFilesAreAssembledFromAllPasses) {
  struct Size {
    int width, height;
  };
  // None of the sizes is a multiple of the 8 x 8 interlace cell. At 1 x 1 only the first pass
  // holds a pixel, and at a width of 3 the second pass, which starts at column 4, is empty. The
  // pass count is still 7.
  const Size sizes[] = {{1, 1}, {3, 9}, {13, 11}, {33, 17}};
  for (int colorType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_PALETTE}) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(std::to_string(colorType) + " " + std::to_string(s.width) + "x" +
                   std::to_string(s.height));
      PngSpec spec = Spec(s.width, s.height, colorType, 8,
                          PatternRows(s.width, s.height, png_test::Channels(colorType)));
      if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // The pattern uses any byte value as an index, so all 256 entries must exist.
        for (int i = 0; i < 256; ++i) {
          spec.palette.push_back({static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                                  static_cast<png_byte>(i * 7)});
        }
      }
      const std::string plainPath = FileOf(EncodePng(spec), "plain.png");
      // Changed only after the plain file is encoded, so both files hold the same pixels and
      // differ in interlacing alone.
      spec.interlace = true;
      const std::string interlacedPath = FileOf(EncodePng(spec), "adam7.png");
      for (int depth : {32, 24}) {
        SCOPED_TRACE(depth);
        std::string error;
        CPngCodec plainCodec, interlacedCodec;
        auto plain = DecodeFile(plainPath, depth, &error, &plainCodec);
        ASSERT_TRUE(plain) << error;
        auto interlaced = DecodeFile(interlacedPath, depth, &error, &interlacedCodec);
        ASSERT_TRUE(interlaced) << error;
        EXPECT_EQ(plainCodec.GetPassCount(), 1);
        EXPECT_EQ(interlacedCodec.GetPassCount(), 7);
        EXPECT_EQ(interlacedCodec.GetInterlaceType(), PNG_INTERLACE_ADAM7);
        EXPECT_EQ(PixelBytes(*interlaced), PixelBytes(*plain));
        // And the rows are the file's: check one pixel against the raw rows.
        const int x = s.width - 1, y = s.height - 1;
        const int ch = png_test::Channels(colorType);
        // Two decodes could agree on the same wrong picture, so the last pixel is also taken from
        // the source rows. In a 13 x 11 RGB picture it starts at byte (10 * 13 + 12) * 3 = 426.
        const std::uint8_t* raw = spec.rows.data() + (static_cast<std::size_t>(y) * s.width + x) * ch;
        std::array<int, 4> want{};
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
          const png_color& e = spec.palette[raw[0]];
          want = {e.blue, e.green, e.red, 255};
        } else {
          // Raw bytes are red first, the wanted pixel blue first. Alpha counts only when the file
          // has a fourth channel and the target is 32-bit.
          want = {raw[2], raw[1], raw[0], ch == 4 && depth == 32 ? raw[3] : 255};
        }
        EXPECT_EQ(PixelBgra(*interlaced, x, y), want);
      }
    }
  }
}

TEST(PngCodec, ReadsAnInterlacedFileMadeByImageMagick) {
  if (image_tools::FindTool("convert").empty()) GTEST_SKIP() << "ImageMagick convert not installed";
  const auto dir = MakeTempDir("png-im");
  const std::string plain = (dir / "plain.png").string();
  const std::string interlaced = (dir / "adam7.png").string();
  CImageBuffer source(29, 23, 24);
  FillPngPattern(source);
  {
    // This scope ends the writer, and with it the file's stream, before the outside tool reads the
    // file.
    CPngCodec writer;
    ASSERT_TRUE(writer.Open(plain.c_str(), kCodecWrite, nullptr));
    ASSERT_TRUE(writer.Encode(source, 0)) << writer.GetErrorText();
  }
  ASSERT_EQ(image_tools::RunTool("convert", {plain, "-interlace", "PNG", interlaced}), 0);
  std::string error;
  CPngCodec codec;
  auto image = DecodeFile(interlaced, 24, &error, &codec);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(codec.GetInterlaceType(), PNG_INTERLACE_ADAM7);
  // Comparing with the source, not with a decode of plain.png, checks the writer and the
  // interlaced reader together.
  EXPECT_EQ(PixelBytes(*image), PixelBytes(source));
}

TEST(PngCodec, WritesRgbAndOpaqueRgba) {
  const auto dir = MakeTempDir("png-write");
  for (int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    // An odd width, so that 24-bit rows carry padding, and a view whose
    // pitch is its parent's.
    CImageBuffer parent(11, 9, depth);
    FillPngPattern(parent, depth);
    // Right and bottom are exclusive, so the view is 7 x 7. Its rows are shorter than the
    // parent's, and a writer that stepped by width instead of pitch would go out of line from the
    // second row.
    RECT rect{2, 1, 9, 8};
    CImageView view(parent, &rect);
    for (CBaseImage* image : {static_cast<CBaseImage*>(&parent), static_cast<CBaseImage*>(&view)}) {
      // Parent and view use the same path at each depth, so the view's smaller file replaces the
      // parent's.
      const std::string path = (dir / ("out" + std::to_string(depth) + ".png")).string();
      {
        // The file is complete once the codec, which owns its stream, is gone.
        CPngCodec writer;
        ASSERT_TRUE(writer.Open(path.c_str(), kCodecWrite, nullptr));
        EXPECT_EQ(writer.Encode(*image, 75), 1) << writer.GetErrorText();
      }

      std::string error;
      CPngCodec reader;
      auto back = DecodeFile(path, depth, &error, &reader);
      ASSERT_TRUE(back) << error;
      EXPECT_EQ(reader.GetColorType(), depth == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
      EXPECT_EQ(reader.GetBitsPerPixel(), depth);
      Bytes want = PixelBytes(*image);
      if (depth == 32) {
        for (std::size_t i = 3; i < want.size(); i += 4) want[i] = 255;  // alpha is not kept
      }
      EXPECT_EQ(PixelBytes(*back), want);
    }
  }
}

TEST(PngCodec, WritesIntoAGivenStream) {
  CImageBuffer image(6, 4, 32);
  FillPngPattern(image);
  // Given no block, the stream supplies its own memory and has to grow it: even this small file
  // needs more than 64 bytes.
  CMemoryStream stream(nullptr, 64);
  CPngCodec writer;
  ASSERT_TRUE(writer.Open(nullptr, kCodecWrite, &stream));
  // The stream stays the caller's, which is why it can be read below while the writer still
  // exists.
  EXPECT_FALSE(writer.OwnsStream());
  ASSERT_EQ(writer.Encode(image, 0), 1);
  void* block = nullptr;
  const std::int64_t written = stream.GetBuffer(&block);
  const auto* p = static_cast<const std::uint8_t*>(block);
  const Bytes file(p, p + written);
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(0, std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8));
  std::string error;
  auto back = DecodeFile(FileOf(file), 32, &error);
  ASSERT_TRUE(back) << error;
  // Only blue is compared, since the pattern's alpha bytes are written as 255.
  EXPECT_EQ(PixelBgra(*back, 5, 3)[0], PixelBgra(image, 5, 3)[0]);
}

TEST(PngCodec, EncodeRefusesOtherDepthsAndReportsFailedWrites) {
  CImageBuffer grey(4, 4, 8);
  CImageBuffer rgb(40, 40, 24);
  FillPngPattern(rgb);
  {
    CMemoryStream stream(nullptr, 64);
    CPngCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecWrite, &stream));
    EXPECT_EQ(codec.Encode(grey, 0), 0);
    EXPECT_FALSE(codec.GetErrorText().empty());
  }
  {
    // A caller's block is not grown: the write comes up short.
    std::vector<BYTE> block(50);
    CMemoryStream stream(block.data(), static_cast<std::int64_t>(block.size()));
    CPngCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecWrite, &stream));
    EXPECT_EQ(codec.Encode(rgb, 0), 0);
    EXPECT_EQ(codec.GetErrorText(), "Write Error");
  }
  {
    CPngCodec codec;  // never opened
    EXPECT_EQ(codec.Encode(rgb, 0), 0);
  }
  {
    CPngCodec codec;
    const std::string folder = MakeTempDir("png-nofile").string();
    // The parent folder does not exist, so the file cannot be created and Open itself must fail.
    EXPECT_FALSE(codec.Open((folder + "/missing/x.png").c_str(), kCodecWrite, nullptr));
  }
}

TEST(PngCodec, ReadsByPathOnly) {
  CImageBuffer image(5, 5, 24);
  FillPngPattern(image);
  CMemoryStream encoded(nullptr, 64);
  {
    CPngCodec writer;
    ASSERT_TRUE(writer.Open(nullptr, kCodecWrite, &encoded));
    ASSERT_EQ(writer.Encode(image, 0), 1);
  }
  void* block = nullptr;
  const std::int64_t size = encoded.GetBuffer(&block);
  const auto* p = static_cast<const std::uint8_t*>(block);
  const std::string real = FileOf(Bytes(p, p + size), "real.png");
  // Rewound to the start, so the refusal that follows cannot be put down to a stream already at
  // its end.
  encoded.Seek(0, 0);
  CPngCodec noPath;
  EXPECT_FALSE(noPath.Open(nullptr, kCodecRead, &encoded));

  // With a path the given stream is kept but the file is what is read.
  CMemoryStream garbage(nullptr, 16);
  CPngCodec codec;
  ASSERT_TRUE(codec.Open(real.c_str(), kCodecRead, &garbage));
  EXPECT_EQ(codec.GetStream(), &garbage);
  CImageBuffer target(5, 5, 24);
  ASSERT_TRUE(codec.Decode(target));
  EXPECT_EQ(PixelBytes(target), PixelBytes(image));
}

TEST(PngCodec, DecodeChecksTheTarget) {
  PngSpec spec = Spec(4, 3, PNG_COLOR_TYPE_RGB, 8, PatternRows(4, 3, 3));
  const std::string path = FileOf(EncodePng(spec));
  CPngCodec codec;
  ASSERT_TRUE(codec.Open(path.c_str(), kCodecRead, nullptr));
  CImageBuffer wrongSize(4, 2, 32);
  CImageBuffer eightBit(4, 3, 8);
  CImageBuffer sixteenBit(4, 3, 16);
  // Each target breaks one rule: the first has two rows instead of three, the others a depth that
  // is neither 24 nor 32. The codec itself is open, so the refusals come from the target.
  EXPECT_FALSE(codec.Decode(wrongSize));
  EXPECT_FALSE(codec.Decode(eightBit));
  EXPECT_FALSE(codec.Decode(sixteenBit));
  EXPECT_FALSE(codec.GetErrorText().empty());
  CPngCodec unopened;
  CImageBuffer target(4, 3, 32);
  EXPECT_FALSE(unopened.Decode(target));
}

// ---- damaged files -----------------------------------------------------------------

void PutBe32(Bytes& file, std::size_t pos, std::uint32_t v) {
  // PNG stores integers high byte first. The caller must leave four bytes from pos on inside the
  // file.
  file[pos] = static_cast<std::uint8_t>(v >> 24);
  file[pos + 1] = static_cast<std::uint8_t>(v >> 16);
  file[pos + 2] = static_cast<std::uint8_t>(v >> 8);
  file[pos + 3] = static_cast<std::uint8_t>(v);
}

// IHDR fields: width at 16, height at 20, bit depth 24, colour type 25,
// interlace 28; its CRC at 29.
constexpr std::size_t kIhdrWidth = 16, kIhdrHeight = 20, kIhdrDepth = 24, kIhdrColor = 25,
                      kIhdrCrc = 29;

// The position of the first chunk of a type, or 0.
std::size_t FindChunk(const Bytes& file, const char* type) {
  // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data and
  // a 4-byte CRC, so the step is 12 + length: IHDR with 13 data bytes sits at 8 and the next chunk
  // at 33.
  std::size_t pos = 8;
  while (pos + 12 <= file.size()) {
    const std::uint32_t length = static_cast<std::uint32_t>(file[pos]) << 24 | file[pos + 1] << 16 |
                                 file[pos + 2] << 8 | file[pos + 3];
    if (std::memcmp(file.data() + pos + 4, type, 4) == 0) return pos;
    pos += 12 + length;
  }
  // Zero cannot be mistaken for a position, since the signature lies there.
  return 0;
}

// Opens and decodes; true only when both succeed. A failure must say why.
bool OpensAndDecodes(const Bytes& file) {
  std::string error;
  auto image = DecodeFile(FileOf(file, "damaged.png"), 32, &error);
  if (!image) {
    // Checked here so that every use of this helper also demands a reason for a refusal.
    EXPECT_FALSE(error.empty());
  }
  return image != nullptr;
}

TEST(PngCodec, DamagedFilesFailWithAReason) {
  PngSpec rgbSpec = Spec(8, 8, PNG_COLOR_TYPE_RGB, 8, PatternRows(8, 8, 3));
  const Bytes rgb = EncodePng(rgbSpec);
  PngSpec paletteSpec = Spec(8, 8, PNG_COLOR_TYPE_PALETTE, 8, Bytes(64, 1));
  paletteSpec.palette = kRgbPalette;
  const Bytes palette = EncodePng(paletteSpec);
  PngSpec shortSpec = Spec(8, 4, PNG_COLOR_TYPE_RGB, 8, PatternRows(8, 4, 3));
  const Bytes fourRows = EncodePng(shortSpec);
  // The undamaged files must decode first; otherwise the failures below would prove nothing about
  // the damage.
  ASSERT_TRUE(OpensAndDecodes(rgb));
  ASSERT_TRUE(OpensAndDecodes(palette));

  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  // The file is taken by value, so the shared originals stay whole. With the CRCs mended, the
  // reader gets past its checksum test and has to refuse the value itself.
  auto patched = [](Bytes file, std::size_t pos, std::uint32_t value, bool fixCrc) {
    PutBe32(file, pos, value);
    if (fixCrc) png_test::FixChunkCrcs(file);
    return file;
  };
  auto patchedByte = [](Bytes file, std::size_t pos, std::uint8_t value) {
    file[pos] = value;
    png_test::FixChunkCrcs(file);
    return file;
  };
  cases.push_back({"empty", {}});
  cases.push_back({"three bytes", Bytes(rgb.begin(), rgb.begin() + 3)});
  cases.push_back({"bad signature", patchedByte(rgb, 1, 'Q')});
  cases.push_back({"signature only", Bytes(rgb.begin(), rgb.begin() + 8)});
  cases.push_back({"cut in IHDR", Bytes(rgb.begin(), rgb.begin() + 20)});
  // 20 bytes from the chunk's start leave its length, its type and 12 bytes of data.
  cases.push_back({"cut in IDAT", Bytes(rgb.begin(), rgb.begin() + static_cast<long>(FindChunk(rgb, "IDAT")) + 20)});
  // IEND carries no data and is 12 bytes long, so all the pixels are still there and only the end
  // mark is missing.
  cases.push_back({"no IEND", Bytes(rgb.begin(), rgb.end() - 12)});
  cases.push_back({"IHDR CRC", patched(rgb, kIhdrCrc, 0x12345678, false)});
  cases.push_back({"width 0", patched(rgb, kIhdrWidth, 0, true)});
  cases.push_back({"width 2^31-1", patched(rgb, kIhdrWidth, 0x7FFFFFFF, true)});
  cases.push_back({"height 2^32-1", patched(rgb, kIhdrHeight, 0xFFFFFFFF, true)});
  // The inner call leaves the CRC wrong, and the outer one mends it once both sides are set, as a
  // single CRC covers the whole header.
  cases.push_back({"1000000 x 1000000", patched(patched(rgb, kIhdrWidth, 1000000, false), kIhdrHeight,
                                                1000000, true)});
  cases.push_back({"colour type 5", patchedByte(rgb, kIhdrColor, 5)});
  cases.push_back({"RGB at 3 bits", patchedByte(rgb, kIhdrDepth, 3)});
  // The header promises eight rows while the compressed data holds four, so the failure comes only
  // after some rows have been read.
  cases.push_back({"height beyond the data", patched(fourRows, kIhdrHeight, 8, true)});
  {
    Bytes file = rgb;
    const std::size_t idat = FindChunk(file, "IDAT");
    // Overwrites the first 12 data bytes, including the zlib header. The CRC is mended afterwards,
    // so only decompression can notice.
    for (std::size_t i = idat + 8; i < idat + 20 && i < file.size(); ++i) file[i] = 0xA5;
    png_test::FixChunkCrcs(file);
    cases.push_back({"IDAT not zlib", file});
  }
  {
    Bytes file = palette;
    const std::size_t plte = FindChunk(file, "PLTE");
    ASSERT_NE(plte, 0u);
    std::memcpy(file.data() + plte + 4, "zzTe", 4);  // an unknown ancillary chunk now
    // The CRC covers the chunk type as well as its data, so renaming the chunk makes it wrong
    // until it is mended.
    png_test::FixChunkCrcs(file);
    cases.push_back({"palette file without PLTE", file});
  }
  {
    Bytes file = rgb;
    const std::size_t idat = FindChunk(file, "IDAT");
    // The CRC does not cover the length field, so there is nothing to mend in this case.
    PutBe32(file, idat, 0x7FFFFFF0);  // chunk length past the end of the file
    cases.push_back({"IDAT length past the end", file});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(OpensAndDecodes(c.file));
    int fileBits = 0;
    std::string error;
    EXPECT_FALSE(ReadPngPicture(FileOf(c.file, "damaged.png").c_str(), 24, &fileBits, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(PngCodec, MutatedFilesNeverCrash) {
  std::vector<Bytes> bases;
  bases.push_back(EncodePng(Spec(16, 16, PNG_COLOR_TYPE_RGB, 8, PatternRows(16, 16, 3))));
  {
    PngSpec s = Spec(9, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8, PatternRows(9, 7, 4));
    s.interlace = true;
    bases.push_back(EncodePng(s));
  }
  {
    // Ten pixels of 4 bits are 5 bytes a row, 50 in all, and 0x21 gives the indices 2 and 1. The
    // transparency list is shorter than the palette; entries past its end are opaque.
    PngSpec s = Spec(10, 10, PNG_COLOR_TYPE_PALETTE, 4, Bytes(50, 0x21));
    s.palette = kRgbPalette;
    s.trnsAlpha = {0, 128};
    bases.push_back(EncodePng(s));
  }
  {
    PngSpec s = Spec(5, 5, PNG_COLOR_TYPE_GRAY, 16, PatternRows(5, 5, 2));
    s.gama = 0.5;
    bases.push_back(EncodePng(s));
  }
  for (const Bytes& b : bases) ASSERT_TRUE(OpensAndDecodes(b));

  // A fixed seed gives the same files on each run, so the trace number of a failing case is enough
  // to repeat it.
  std::mt19937 random(20240611);
  int decoded = 0;
  for (int i = 0; i < 400; ++i) {
    Bytes file = bases[random() % bases.size()];
    switch (random() % 4) {
      case 0:  // cut short
        // The new size runs from 0 to one less than the old, so empty files occur too.
        file.resize(random() % file.size());
        break;
      case 1:  // one to four random bytes
      case 2:
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
          // Positions start at 8, which keeps the signature whole; without it the reader would
          // stop before reaching the chunks.
          file[8 + random() % (file.size() - 8)] = static_cast<std::uint8_t>(random());
        }
        break;
      default:  // a byte of the header set to an extreme
        // The range 8 to 32 is exactly the IHDR chunk: length, type, 13 data bytes and CRC.
        file[8 + random() % 25] = random() % 2 ? 0xFF : 0x00;
        break;
    }
    // Three files in four get valid CRCs, so their damage reaches the code behind the checksum
    // test. The rest leave the CRC as the mutation made it.
    if (random() % 4 != 0) png_test::FixChunkCrcs(file);
    SCOPED_TRACE(i);
    if (OpensAndDecodes(file)) ++decoded;
    std::string error;
    // Null for the file's depth is allowed here, as null for the error text was in the one-bit
    // test.
    if (!ReadPngPicture(FileOf(file, "mutated.png").c_str(), 24, nullptr, &error)) {
      EXPECT_FALSE(error.empty());
    }
  }
  // Some mutations hit only ancillary bytes or pixel values and still decode.
  EXPECT_GT(decoded, 0);
}

}  // namespace

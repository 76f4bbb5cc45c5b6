// The Targa and PCX codecs: exact bytes written, round trips, hand-built
// files of every layout the readers take, ImageMagick as an independent
// reader and writer, damaged files and a mutation loop.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/pcx_codec.h"
#include "imaging/codecs/tests/codec_test_support.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "testing/test_support.h"

namespace {

using codec_test::Bytes;
using codec_test::DecodeBytes;
using codec_test::EncodeToBytes;
using codec_test::MakePattern;
using codec_test::PixelAt;
using codec_test::PutLe16;
using codec_test::SamePixels;

// Rows (top first) of 0x00RRGGBB values as a 24-bit image.
std::unique_ptr<CImageBuffer> Expected24(const std::vector<std::vector<std::uint32_t>>& rows) {
  // The first row sets the width, so there must be at least one row, and no later row may be
  // shorter than the first.
  const int width = static_cast<int>(rows[0].size());
  auto image = std::make_unique<CImageBuffer>(width, static_cast<int>(rows.size()), 24);
  for (int y = 0; y < image->GetHeight(); ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are found through the pitch, which may be larger than width * 3, and row 0 of the
      // buffer is the top row.
      BYTE* p = image->GetBits() + y * image->GetPitch() + x * 3;
      const std::uint32_t c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      // The buffer holds blue, green, red, so the low byte goes first: 0x302010 is stored as 0x10,
      // 0x20, 0x30.
      p[0] = static_cast<BYTE>(c);
      p[1] = static_cast<BYTE>(c >> 8);
      p[2] = static_cast<BYTE>(c >> 16);
    }
  }
  return image;
}

// ---- Targa ---------------------------------------------------------------------------------

struct TgaSpec {
  // The defaults describe one uncompressed 24-bit pixel with no colour map, so a case sets just
  // the fields it is about.
  BYTE idLength = 0;
  BYTE colorMapType = 0;
  BYTE imageType = 2;
  WORD colorMapFirst = 0;
  WORD colorMapLength = 0;
  BYTE colorMapEntrySize = 0;
  WORD width = 1;
  WORD height = 1;
  BYTE pixelDepth = 24;
  // Bit 0x20 means the top row is stored first and bit 0x10 that rows run right to left; the low
  // four bits count alpha bits. With 0 the bottom row comes first.
  BYTE descriptor = 0;
  // Raw bytes of the colour map and the pixels. Their sizes are not tied to the header fields, so
  // a case can describe more than it holds.
  Bytes map;
  Bytes data;
};

// Builds the file in its stored order: header, image id, colour map, pixels. Nothing is checked
// against the header, which is what lets the damaged cases use it too.
Bytes MakeTga(const TgaSpec& s) {
  TgaHeader h;
  h.idLength = s.idLength;
  h.colorMapType = s.colorMapType;
  h.imageType = s.imageType;
  h.colorMapFirst = s.colorMapFirst;
  h.colorMapLength = s.colorMapLength;
  h.colorMapEntrySize = s.colorMapEntrySize;
  h.width = s.width;
  h.height = s.height;
  h.pixelDepth = s.pixelDepth;
  h.descriptor = s.descriptor;
  Bytes out(kTgaHeaderSize);
  PackTgaHeader(h, out.data());
  // The id is filler of the announced length. It is not zero, so a reader that failed to skip it
  // would show wrong pixel values.
  out.insert(out.end(), s.idLength, 'i');
  out.insert(out.end(), s.map.begin(), s.map.end());
  out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

struct TgaReadCase {
  const char* name;
  TgaSpec spec;
  std::vector<std::vector<std::uint32_t>> expected;  // top row first
};

// Each case is stored as a copy of its spec, so changing or deriving from a spec afterwards leaves
// earlier cases alone. The mutation test also takes its seed files from here.
std::vector<TgaReadCase> TgaReadCases() {
  std::vector<TgaReadCase> cases;
  TgaSpec s;
  s.width = 2;
  s.height = 2;
  s.data = {1, 2, 3, 4, 5, 6,    // first stored row
            7, 8, 9, 10, 11, 12};
  // With descriptor 0 the first stored row is the bottom one, so bytes 1 to 6 are expected last.
  // The stored order is blue, green, red: 1, 2, 3 gives 0x030201.
  cases.push_back({"bottom-up", s, {{0x090807, 0x0C0B0A}, {0x030201, 0x060504}}});
  TgaSpec top = s;
  top.descriptor = 0x20;
  cases.push_back({"top-down", top, {{0x030201, 0x060504}, {0x090807, 0x0C0B0A}}});
  TgaSpec mirrored = s;
  // Just the right-to-left bit is set, so the rows are still bottom first: the first stored row
  // ends up at the bottom with its two pixels swapped.
  mirrored.descriptor = 0x10;
  cases.push_back({"mirrored rows", mirrored, {{0x0C0B0A, 0x090807}, {0x060504, 0x030201}}});
  TgaSpec id = s;
  id.idLength = 5;
  cases.push_back({"image id skipped", id, {{0x090807, 0x0C0B0A}, {0x030201, 0x060504}}});

  // 8-bit colour-mapped, 24-bit map entries starting at index 10.
  TgaSpec mapped;
  mapped.imageType = 1;
  mapped.colorMapType = 1;
  // Pixel values count from this index: 10 selects the first map entry, bytes 0x10, 0x20, 0x30,
  // hence 0x302010, and 11 selects the second.
  mapped.colorMapFirst = 10;
  mapped.colorMapLength = 2;
  mapped.colorMapEntrySize = 24;
  mapped.map = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  mapped.pixelDepth = 8;
  mapped.width = 3;
  mapped.descriptor = 0x20;
  mapped.data = {10, 11, 10};
  cases.push_back({"colour-mapped 24-bit entries", mapped, {{0x302010, 0x605040, 0x302010}}});
  // 16-bit map entries: 0x7C00 red, 0x03E0 green.
  TgaSpec mapped16 = mapped;
  mapped16.colorMapFirst = 0;
  mapped16.colorMapEntrySize = 16;
  // Entries are little-endian 5-5-5 words. A 5-bit sample is shifted up by three without filling
  // the low bits, so full red, 31, becomes 0xF8 and not 0xFF.
  mapped16.map = {0x00, 0x7C, 0xE0, 0x03};
  mapped16.data = {0, 1, 1};
  cases.push_back({"colour-mapped 16-bit entries", mapped16, {{0xF80000, 0x00F800, 0x00F800}}});
  // Grey: the grey ramp.
  TgaSpec grey;
  grey.imageType = 3;
  grey.pixelDepth = 8;
  grey.width = 2;
  grey.data = {0x00, 0x7F};
  cases.push_back({"grey", grey, {{0x000000, 0x7F7F7F}}});
  // 16-bit grey: a grey byte and an alpha byte, not 5-5-5 colour.
  TgaSpec greyAlpha = grey;
  greyAlpha.pixelDepth = 16;
  greyAlpha.descriptor = 8;
  // Pairs of grey and alpha; the alpha has no place in a 24-bit result. Read as a 5-5-5 word, the
  // first pair, 0xFF00, would give 0xF8C000 instead of black.
  greyAlpha.data = {0x00, 0xFF, 0x7F, 0x10};
  cases.push_back({"grey with alpha", greyAlpha, {{0x000000, 0x7F7F7F}}});
  // 15- and 16-bit true colour.
  TgaSpec sixteen;
  sixteen.pixelDepth = 16;
  sixteen.width = 3;
  // The top bit of 0xFC00 is the attribute bit and must not leak into red, which is the five bits
  // below it.
  sixteen.data = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0xFC};  // 001F blue, 03E0 green, FC00 red + attribute
  cases.push_back({"16-bit", sixteen, {{0x0000F8, 0x00F800, 0xF80000}}});
  TgaSpec fifteen = sixteen;
  // A 15-bit pixel still takes two bytes, so the same data must give the same picture.
  fifteen.pixelDepth = 15;
  cases.push_back({"15-bit", fifteen, {{0x0000F8, 0x00F800, 0xF80000}}});
  // Run-length: a repeat packet of 3 and a raw packet of 1 per row.
  TgaSpec rle;
  rle.imageType = 10;
  rle.width = 4;
  rle.height = 2;
  rle.descriptor = 0x20;
  // In a packet's first byte the top bit marks a repeat and the low seven bits hold the count less
  // one: 0x82 repeats one pixel 3 times, 0x00 is followed by 1 raw pixel, and together they fill
  // the row of 4.
  rle.data = {0x82, 1, 2, 3, 0x00, 4, 5, 6,   // row 0
              0x00, 7, 8, 9, 0x82, 10, 11, 12};  // row 1
  cases.push_back({"run-length true colour", rle,
                   {{0x030201, 0x030201, 0x030201, 0x060504}, {0x090807, 0x0C0B0A, 0x0C0B0A, 0x0C0B0A}}});
  TgaSpec rleGrey;
  rleGrey.imageType = 11;
  rleGrey.pixelDepth = 8;
  rleGrey.width = 3;
  // 0x81 repeats 0x40 twice, then 0x00 introduces the single raw byte 0x80. In grey files a
  // packet's pixel is one byte.
  rleGrey.data = {0x81, 0x40, 0x00, 0x80};
  cases.push_back({"run-length grey", rleGrey, {{0x404040, 0x404040, 0x808080}}});
  TgaSpec rleMapped = mapped;
  rleMapped.imageType = 9;
  // Packets carry indices here, not colours. The first index of 10 is inherited from the mapped
  // spec, so 11 repeated 3 times is the second entry, 0x605040.
  rleMapped.data = {0x82, 11};
  cases.push_back({"run-length colour-mapped", rleMapped, {{0x605040, 0x605040, 0x605040}}});
  return cases;
}

TEST(TgaCodecRead, HandBuiltFilesDecodeToTheirPixels) {
  for (const TgaReadCase& c : TgaReadCases()) {
    SCOPED_TRACE(c.name);
    CTgaCodec codec;
    auto image = DecodeBytes(codec, MakeTga(c.spec), 24);
    ASSERT_TRUE(image);
    // A 15-bit file is reported as 16 bits, the size its pixels take in storage; other depths are
    // reported as they stand in the header.
    EXPECT_EQ(codec.GetBitsPerPixel(), c.spec.pixelDepth == 15 ? 16 : c.spec.pixelDepth);
    EXPECT_TRUE(SamePixels(*Expected24(c.expected), *image, 3));
  }
}

TEST(TgaCodecRead, FourthByteOfA32BitTarget) {
  // The fourth byte is the file's alpha where the pixels carry one (32-bit
  // colour, 16-bit grey with alpha) and 0 for every other layout: nothing of
  // what the target held before shows through.
  TgaSpec grey16;
  grey16.imageType = 3;
  grey16.pixelDepth = 16;
  grey16.descriptor = 8;  // eight alpha bits
  grey16.data = {0x40, 0xC0};
  TgaSpec rleGrey16 = grey16;
  rleGrey16.imageType = 11;
  // 0x80 is a repeat packet with a count of 1, and the repeated unit is the whole pair of grey and
  // alpha.
  rleGrey16.data = {0x80, 0x40, 0xC0};
  TgaSpec colour32;
  colour32.pixelDepth = 32;
  colour32.data = {1, 2, 3, 0x44};
  TgaSpec colour24;
  colour24.data = {1, 2, 3};
  TgaSpec colour16;
  colour16.pixelDepth = 16;
  // The word is 0x801F. Its set attribute bit is not taken for alpha, so the expected fourth byte
  // stays 0.
  colour16.data = {0x1F, 0x80};  // blue, attribute bit set
  TgaSpec grey8;
  grey8.imageType = 3;
  grey8.pixelDepth = 8;
  grey8.data = {0x40};
  struct Case {
    const char* name;
    TgaSpec spec;
    BYTE expected[4];
  } cases[] = {
      {"16-bit grey and alpha", grey16, {0x40, 0x40, 0x40, 0xC0}},
      {"run-length 16-bit grey and alpha", rleGrey16, {0x40, 0x40, 0x40, 0xC0}},
      {"32-bit colour", colour32, {1, 2, 3, 0x44}},
      {"24-bit colour", colour24, {1, 2, 3, 0}},
      {"16-bit colour", colour16, {0xF8, 0, 0, 0}},
      {"8-bit grey", grey8, {0x40, 0x40, 0x40, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeTga(c.spec);
    // The stream works on the vector's own memory through a mutable pointer, so the vector has to
    // outlive it.
    CMemoryStream stream(const_cast<BYTE*>(file.data()), static_cast<std::int64_t>(file.size()));
    CTgaCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &stream));
    CImageBuffer target(1, 1, 32);
    // Filling the target with 0x99 first makes a fourth byte that Decode leaves unwritten show up
    // as 0x99 instead of passing as 0.
    std::memset(target.GetBits(), 0x99, 4);
    ASSERT_TRUE(codec.Decode(target));
    EXPECT_EQ(Bytes(target.GetBits(), target.GetBits() + 4), Bytes(c.expected, c.expected + 4));
  }
}

TEST(TgaCodecWrite, EncodeWritesTheExactBytes) {
  auto image = MakePattern(2, 2, 32);
  CTgaCodec codec;
  std::int64_t result = 0;
  const Bytes file = EncodeToBytes(codec, *image, &result);
  EXPECT_EQ(result, 1);
  // The first 12 header bytes: no id, no colour map, type 2 for uncompressed true colour, an empty
  // map description and an origin of 0, 0.
  Bytes expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLe16(expected, 2);
  PutLe16(expected, 2);
  expected.push_back(32);
  // The descriptor stays 0 even at 32 bits: bottom row first, and no alpha bits declared. The
  // fourth byte of each pixel is written all the same.
  expected.push_back(0);
  // Bottom row first, as descriptor 0 demands, so row 1 of the image precedes row 0.
  for (int y : {1, 0}) {
    for (int x = 0; x < 2; ++x) {
      const BYTE* p = PixelAt(*image, x, y);
      expected.insert(expected.end(), p, p + 4);
    }
  }
  EXPECT_EQ(file, expected);
}

TEST(TgaCodecWrite, RoundTripsAt24And32Bits) {
  for (int bits : {24, 32}) {
    for (int width : {1, 2, 3, 5, 17}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      auto image = MakePattern(width, 4, bits);
      CTgaCodec writer;
      const Bytes file = EncodeToBytes(writer, *image);
      // The exact size shows that rows are not padded and nothing follows the pixels: width 3 at
      // 24 bits gives 18 + 3 * 4 * 3 = 54 bytes.
      ASSERT_EQ(file.size(), kTgaHeaderSize + static_cast<std::size_t>(width) * 4 * (bits / 8));
      CTgaCodec reader;
      auto back = DecodeBytes(reader, file, bits);
      ASSERT_TRUE(back);
      // At 32 bits the fourth byte is compared as well, so it has to survive although the
      // descriptor declares no alpha bits.
      EXPECT_TRUE(SamePixels(*image, *back, bits / 8));
    }
  }
}

TEST(TgaCodecWrite, RefusesWhatItCannotWriteAndReportsFailedWrites) {
  CTgaCodec codec;
  CMemoryStream sink(nullptr, 0);
  // The codec is opened for writing first, so that the zeros below come from the image and not
  // from a codec that was never opened.
  ASSERT_TRUE(codec.Open(nullptr, kCodecWrite, &sink));
  for (int bits : {8, 16}) {
    CImageBuffer image(4, 4, bits);
    EXPECT_EQ(codec.Encode(image, 0), 0) << bits;
  }
  // The header stores the width in 16 bits, so 65535 is the largest it can express; 65536 would
  // wrap to 0.
  CImageBuffer wide(65536, 1, 24);
  EXPECT_EQ(codec.Encode(wide, 0), 0);

  auto image = MakePattern(8, 8, 24);
  // The whole file takes 18 + 8 * 24 = 210 bytes. The rooms stop it before the header, one byte
  // short of it, right after it, and after seven of the eight rows (186 bytes).
  for (std::int64_t room : {0, 17, 18, 18 + 24 * 7}) {
    EXPECT_EQ(codec_test::EncodeWithRoom(codec, *image, room), 0) << room;
  }
}

// Damaged files, and whether each one opens (its Decode must then fail).
std::vector<std::pair<const char*, Bytes>> TgaDamagedFiles(std::vector<bool>* opens) {
  std::vector<std::pair<const char*, Bytes>> files;
  // Adds a file and its flag together. The two lists are matched by index, so the caller has to
  // pass in an empty vector of flags.
  auto add = [&](const char* name, const Bytes& b, bool o) {
    files.emplace_back(name, b);
    opens->push_back(o);
  };
  TgaSpec good;
  good.width = 4;
  good.height = 4;
  // 4 * 4 pixels of 3 bytes are 48 bytes, exactly what the header calls for, so each variant below
  // is wrong just in what it changes.
  good.data = Bytes(48, 0x33);
  const Bytes valid = MakeTga(good);
  add("empty", {}, false);
  add("header cut", Bytes(valid.begin(), valid.begin() + 17), false);
  for (BYTE type : {0, 4, 32, 255}) {
    TgaSpec s = good;
    s.imageType = type;
    add("image type", MakeTga(s), false);
  }
  for (BYTE depth : {0, 1, 12, 48}) {
    TgaSpec s = good;
    s.pixelDepth = depth;
    add("depth", MakeTga(s), false);
  }
  {
    TgaSpec s = good;
    s.width = 0;
    add("width 0", MakeTga(s), false);
    s = good;
    s.height = 0;
    add("height 0", MakeTga(s), false);
  }
  // Uncompressed pixels have a size known from the header, so a single missing byte is already
  // noticed by Open.
  add("pixels cut", Bytes(valid.begin(), valid.end() - 1), false);
  {
    Bytes f = valid;
    // Byte 0 of the header is the id length. The id would reach byte 218 of a 66-byte file.
    f[0] = 200;  // an image id that the file does not hold
    add("image id past the end", f, false);
    TgaSpec s = good;
    // 65535 entries of 4 bytes would take 262140 bytes. The size has to fit although this is a
    // true-colour picture that uses no map.
    s.colorMapLength = 0xFFFF;
    s.colorMapEntrySize = 32;
    add("colour map past the end", MakeTga(s), false);
  }
  {
    TgaSpec s;
    s.imageType = 1;
    s.pixelDepth = 8;
    s.colorMapType = 1;
    // Entries 250 to 259 would pass the last index an 8-bit pixel can have. All the bytes are
    // present, so Open accepts the file and it is Decode that refuses.
    s.colorMapFirst = 250;
    s.colorMapLength = 10;
    s.colorMapEntrySize = 24;
    s.map = Bytes(30, 1);
    s.data = {0};
    add("colour map past index 255", MakeTga(s), true);
    s.colorMapFirst = 0;
    s.colorMapEntrySize = 8;
    // Ten entries of one byte are all there, which leaves the entry size as the reason for the
    // failure.
    s.map = Bytes(10, 1);
    add("colour map entry size 8", MakeTga(s), true);
  }
  {
    TgaSpec s;
    s.imageType = 10;
    s.width = 2;
    s.height = 2;
    // The packets add up to 3 + 1 = 4 pixels, the right total for 2 x 2, so only the row rule is
    // broken. In PCX, by contrast, a run may carry on into the next line.
    s.data = {0x82, 1, 2, 3, 0x00, 4, 5, 6};  // a packet of 3 in a row of 2
    add("run passes the end of its row", MakeTga(s), true);
    // The repeat packet fills row 0. The raw packet then needs 6 bytes and finds 3; run-length
    // data has no size known in advance, so this shows up in Decode.
    s.data = {0x81, 1, 2, 3, 0x01, 4, 5, 6};  // raw packet of 2 with one pixel
    add("raw packet cut", MakeTga(s), true);
    // Here the second repeat packet has lost the pixel it should repeat.
    s.data = {0x81, 1, 2, 3, 0x81};
    add("run-length data ends", MakeTga(s), true);
    // 3,600,000,000 pixels must be turned down by Open, before a caller makes a target of that
    // size.
    s.width = 60000;
    s.height = 60000;
    add("run-length picture too large", MakeTga(s), false);
  }
  return files;
}

TEST(TgaCodecDamaged, FilesFailCleanly) {
  std::vector<bool> opens;
  const auto files = TgaDamagedFiles(&opens);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    Bytes copy = files[i].second;
    CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
    CTgaCodec codec;
    ASSERT_EQ(codec.Open(nullptr, kCodecRead, &stream), opens[i]);
    // A refused file has no picture to decode, and the codec's width and height are used below
    // only after a successful Open.
    if (!opens[i]) continue;
    CImageBuffer target(codec.GetWidth(), codec.GetHeight(), 32);
    EXPECT_FALSE(codec.Decode(target));
  }
}

TEST(TgaCodecDamaged, MutatedFilesNeverCrash) {
  std::vector<Bytes> seeds;
  for (const TgaReadCase& c : TgaReadCases()) seeds.push_back(MakeTga(c.spec));
  CTgaCodec writer;
  seeds.push_back(EncodeToBytes(writer, *MakePattern(6, 5, 32)));
  // A fixed start keeps a failing run repeatable, and the step per file gives each one its own
  // sequence of mutations.
  std::uint32_t seed = 0x7A6A0001;
  for (const Bytes& valid : seeds) {
    codec_test::RunMutationLoop(valid, codec_test::CodecReader<CTgaCodec>(32), 200, seed++);
  }
}

// ---- PCX ------------------------------------------------------------------------------------

struct PcxSpec {
  // The defaults describe a 2 x 2 picture in three 8-bit planes. The window's ends are inclusive,
  // so the width is xMax - xMin + 1.
  BYTE manufacturer = 10;
  BYTE version = 5;
  BYTE bitsPerPixel = 8;
  WORD xMin = 0;
  WORD yMin = 0;
  WORD xMax = 1;
  WORD yMax = 1;
  BYTE planes = 3;
  // Bytes of one plane's line, padding included; a full scan line is this times the number of
  // planes.
  WORD bytesPerLine = 2;
  WORD paletteInfo = 1;
  Bytes data;
  Bytes trailer;  // e.g. 0x0C and the 768-byte table
};

// Writes header, run-length data and trailer in file order, with the encoding byte fixed at 1. As
// with Targa, the parts are not checked against each other.
Bytes MakePcx(const PcxSpec& s) {
  PcxHeader h;
  h.manufacturer = s.manufacturer;
  h.version = s.version;
  h.encoding = 1;
  h.bitsPerPixel = s.bitsPerPixel;
  h.xMin = s.xMin;
  h.yMin = s.yMin;
  h.xMax = s.xMax;
  h.yMax = s.yMax;
  h.planes = s.planes;
  h.bytesPerLine = s.bytesPerLine;
  h.paletteInfo = s.paletteInfo;
  Bytes out(kPcxHeaderSize);
  PackPcxHeader(h, out.data());
  out.insert(out.end(), s.data.begin(), s.data.end());
  out.insert(out.end(), s.trailer.begin(), s.trailer.end());
  return out;
}

// Marker and a 256-entry table (red, green, blue): entry i = (i, 255 - i, i * 3).
Bytes PcxTrailer() {
  // The marker and the table make 769 bytes. The three channels follow different rules, so a
  // swapped channel or a shifted index changes the colour.
  Bytes out = {0x0C};
  for (int i = 0; i < 256; ++i) {
    out.push_back(static_cast<BYTE>(i));
    out.push_back(static_cast<BYTE>(255 - i));
    // The cast keeps the low byte: for i = 255, 765 becomes 0xFD.
    out.push_back(static_cast<BYTE>(i * 3));
  }
  return out;
}
// Gives table entry i as 0x00RRGGBB and must follow the same formula as PcxTrailer, wrap of blue
// included: entry 3 is 0x03FC09 and entry 255 is 0xFF00FD.
std::uint32_t TrailerColour(int i) {
  return (static_cast<std::uint32_t>(i) << 16) | (static_cast<std::uint32_t>(255 - i) << 8) |
         static_cast<std::uint32_t>((i * 3) & 0xFF);
}

TEST(PcxCodecLine, RunLengthEncodingOfALine) {
  struct Case {
    Bytes line;
    Bytes encoded;
  };
  // A byte with its top two bits set starts a run, with the count in the low six, so 63 is the
  // longest run. A lone value of 0xC0 or more must therefore be written as a run of 1 (0xC5
  // becomes 0xC1, 0xC5), while smaller lone values stand for themselves.
  const std::vector<Case> cases = {
      {{5, 5, 5, 5, 5}, {0xC5, 5}},
      {{7}, {7}},
      {{0xC5}, {0xC1, 0xC5}},
      {{0xC0, 0xC0}, {0xC2, 0xC0}},
      {{1, 2, 2, 0xFF}, {1, 0xC2, 2, 0xC1, 0xFF}},
      {Bytes(64, 9), {0xFF, 9, 9}},          // 63, then a single byte
      {Bytes(127, 0xD0), {0xFF, 0xD0, 0xFF, 0xD0, 0xC1, 0xD0}},
  };
  for (const Case& c : cases) {
    // Two bytes for each input byte is the worst case, reached when values of 0xC0 and above do
    // not repeat.
    Bytes out(c.line.size() * 2);
    out.resize(EncodePcxLine(c.line.data(), c.line.size(), out.data()));
    EXPECT_EQ(out, c.encoded);
  }
}

TEST(PcxCodecWrite, EncodeWritesHeaderAndPlanes) {
  // 3 x 1 at 24 bits: bytesPerLine 4 (even), three planes with a 0 pad byte.
  auto image = MakePattern(3, 1, 24);
  CPcxCodec codec;
  std::int64_t result = 0;
  const Bytes file = EncodeToBytes(codec, *image, &result);
  EXPECT_EQ(result, 1);
  ASSERT_GE(file.size(), kPcxHeaderSize);
  const PcxHeader h = UnpackPcxHeader(file.data());
  EXPECT_EQ(h.manufacturer, 10);
  EXPECT_EQ(h.version, 5);
  EXPECT_EQ(h.encoding, 1);
  EXPECT_EQ(h.bitsPerPixel, 8);
  EXPECT_EQ(h.xMin, 0);
  EXPECT_EQ(h.yMin, 0);
  EXPECT_EQ(h.xMax, 2);
  EXPECT_EQ(h.yMax, 0);
  EXPECT_EQ(h.planes, 3);
  EXPECT_EQ(h.bytesPerLine, 4);
  EXPECT_EQ(h.paletteInfo, 0);
  // Every other byte of the header is zero.
  Bytes rest(file.begin(), file.begin() + kPcxHeaderSize);
  // The offsets of the non-zero bytes: manufacturer, version, encoding, bits per pixel, the low
  // bytes of xMax and bytesPerLine, and the plane count.
  for (std::size_t at : {0u, 1u, 2u, 3u, 8u, 65u, 66u}) rest[at] = 0;
  EXPECT_EQ(rest, Bytes(kPcxHeaderSize, 0));

  Bytes planes;
  // Pixels are blue, green, red in memory and the planes go out red first, so the channels are
  // taken in reverse.
  for (int channel : {2, 1, 0}) {
    for (int x = 0; x < 3; ++x) planes.push_back(PixelAt(*image, x, 0)[channel]);
    planes.push_back(0);
  }
  Bytes encoded(planes.size() * 2);
  // The three planes are encoded as one stretch of 12 bytes, so a run may join a plane's pad byte
  // to the start of the next plane.
  encoded.resize(EncodePcxLine(planes.data(), planes.size(), encoded.data()));
  EXPECT_EQ(Bytes(file.begin() + kPcxHeaderSize, file.end()), encoded);
}

TEST(PcxCodecWrite, RoundTripsAt24And32Bits) {
  for (int bits : {24, 32}) {
    // 64 and 130 go past the longest run of 63, and 3 and 5 need a pad byte. Width 1 is left out
    // because the reader does not open such files.
    for (int width : {2, 3, 5, 64, 130}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      auto image = MakePattern(width, 3, bits);
      CPcxCodec writer;
      const Bytes file = EncodeToBytes(writer, *image);
      CPcxCodec reader;
      auto back = DecodeBytes(reader, file, bits);
      ASSERT_TRUE(back);
      // A 32-bit image is written as three planes too; its fourth byte is lost, which is why just
      // three bytes are compared.
      EXPECT_EQ(reader.GetBitsPerPixel(), 24);
      EXPECT_TRUE(SamePixels(*image, *back, 3));
    }
  }
  // Long runs of equal bytes, and bytes of 0xC0 and above.
  auto flat = std::make_unique<CImageBuffer>(200, 2, 24);
  std::memset(flat->GetBits(), 0xC7, static_cast<std::size_t>(flat->GetImageSize()));
  CPcxCodec writer;
  const Bytes file = EncodeToBytes(writer, *flat);
  // A row is 600 equal bytes, ten runs of at most 63, so 20 bytes; two rows take about 40. Written
  // as runs of 1, the same rows would need 2400.
  EXPECT_LT(file.size(), kPcxHeaderSize + 60u);
  CPcxCodec reader;
  auto back = DecodeBytes(reader, file, 24);
  ASSERT_TRUE(back);
  EXPECT_TRUE(SamePixels(*flat, *back, 3));
}

TEST(PcxCodecWrite, RefusesWhatItCannotWriteAndReportsFailedWrites) {
  CPcxCodec codec;
  CMemoryStream sink(nullptr, 0);
  ASSERT_TRUE(codec.Open(nullptr, kCodecWrite, &sink));
  for (int bits : {8, 16}) {
    CImageBuffer image(4, 4, bits);
    EXPECT_EQ(codec.Encode(image, 0), 0) << bits;
  }
  auto image = MakePattern(16, 8, 24);
  // The header takes 128 bytes, so these rooms end before it, one byte short of it, right after it
  // and 72 bytes into the pixels. The last one relies on the pattern needing more than that once
  // encoded.
  for (std::int64_t room : {0, 127, 128, 200}) {
    EXPECT_EQ(codec_test::EncodeWithRoom(codec, *image, room), 0) << room;
  }
}

struct PcxReadCase {
  const char* name;
  PcxSpec spec;
  std::vector<std::vector<std::uint32_t>> expected;
};

// Order matters here: the damaged-file test takes cases 0 (24-bit) and 3 (8-bit with a table) by
// index, so new cases belong after them.
std::vector<PcxReadCase> PcxReadCases() {
  std::vector<PcxReadCase> cases;
  // 24 bits, 2 x 2: plane order red, green, blue; literal bytes and runs.
  PcxSpec rgb;
  rgb.data = {0x10, 0x11, 0xC2, 0x20, 0x30, 0x31,   // row 0: red 10 11, green 20 20, blue 30 31
              0xC2, 0x40, 0xC2, 0x50, 0xC2, 0x60};  // row 1
  cases.push_back({"24-bit", rgb, {{0x102030, 0x112031}, {0x405060, 0x405060}}});
  // A run that passes the end of a line carries on into the next.
  PcxSpec carry = rgb;
  // The run of three 0x31 supplies the last blue byte of row 0 and both red bytes of row 1, which
  // is why row 1 starts with 0x31 instead of 0x40.
  carry.data = {0x10, 0x11, 0xC2, 0x20, 0x30, 0xC3, 0x31, 0xC2, 0x50, 0xC2, 0x60};
  cases.push_back({"run across lines", carry, {{0x102030, 0x112031}, {0x315060, 0x315060}}});
  // A run of count 0 writes nothing.
  PcxSpec zero = rgb;
  // The value after a zero count still has to be consumed; otherwise 0x77 would become the first
  // red byte and shift all that follows.
  zero.data.insert(zero.data.begin(), {0xC0, 0x77});
  cases.push_back({"run of zero", zero, {{0x102030, 0x112031}, {0x405060, 0x405060}}});
  // 8 bits with the table at the end (paletteInfo 1 and 0).
  PcxSpec eight;
  eight.planes = 1;
  eight.xMax = 2;
  eight.yMax = 1;
  eight.bytesPerLine = 4;
  // Each line is 3 pixels and a pad byte: 1, 2, 3 and a second 3 that is not shown, then four
  // times 255.
  eight.data = {0x01, 0x02, 0xC2, 0x03, 0xC4, 0xFF};
  eight.trailer = PcxTrailer();
  cases.push_back({"8-bit with a table", eight,
                   {{TrailerColour(1), TrailerColour(2), TrailerColour(3)},
                    {TrailerColour(255), TrailerColour(255), TrailerColour(255)}}});
  PcxSpec info0 = eight;
  info0.paletteInfo = 0;
  cases.push_back({"8-bit with palette info 0", info0,
                   {{TrailerColour(1), TrailerColour(2), TrailerColour(3)},
                    {TrailerColour(255), TrailerColour(255), TrailerColour(255)}}});
  // Grey ramp.
  PcxSpec grey = eight;
  // With palette info 2 the pixel value itself is the grey level, so no table is needed at the
  // end.
  grey.paletteInfo = 2;
  grey.trailer.clear();
  cases.push_back({"8-bit grey", grey, {{0x010101, 0x020202, 0x030303}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}}});
  // Version 3: the system palette (static colours at both ends).
  PcxSpec system = eight;
  system.version = 3;
  system.paletteInfo = 0;
  // Index 0xF9 is the static red; 0x0D and 0x80 lie between the static colours and come out black.
  // The run of five supplies the pad byte of row 0 and all of row 1.
  system.data = {0x00, 0x0D, 0xC1, 0xF9, 0xC5, 0x80};
  system.trailer.clear();
  cases.push_back({"8-bit version 3", system,
                   {{0x000000, 0x000000, 0xFF0000}, {0x000000, 0x000000, 0x000000}}});
  // A window that does not start at 0.
  PcxSpec window = rgb;
  window.xMin = 100;
  window.xMax = 101;
  window.yMin = 7;
  window.yMax = 8;
  cases.push_back({"offset window", window, {{0x102030, 0x112031}, {0x405060, 0x405060}}});
  return cases;
}

TEST(PcxCodecRead, HandBuiltFilesDecodeToTheirPixels) {
  for (const PcxReadCase& c : PcxReadCases()) {
    SCOPED_TRACE(c.name);
    CPcxCodec codec;
    auto image = DecodeBytes(codec, MakePcx(c.spec), 24);
    ASSERT_TRUE(image);
    EXPECT_TRUE(SamePixels(*Expected24(c.expected), *image, 3));
  }
}

TEST(PcxCodecRead, OpenFollowsTheHeaderRules) {
  // 10 x 10 has xMax 9; a picture one pixel wide (xMax = xMin) does not open.
  auto image = MakePattern(10, 10, 24);
  CPcxCodec writer;
  const Bytes file = EncodeToBytes(writer, *image);
  EXPECT_EQ(UnpackPcxHeader(file.data()).xMax, 9);
  CPcxCodec reader;
  bool opened = false;
  ASSERT_TRUE(DecodeBytes(reader, file, 32, &opened));
  EXPECT_EQ(reader.GetWidth(), 10);
  EXPECT_EQ(reader.GetHeight(), 10);

  auto narrow = MakePattern(1, 4, 24);
  // The writer does produce a file for width 1; it is the reader that turns it down, since xMax
  // and xMin are both 0.
  const Bytes narrowFile = EncodeToBytes(writer, *narrow);
  EXPECT_FALSE(DecodeBytes(reader, narrowFile, 24, &opened));
  EXPECT_FALSE(opened);
}

TEST(PcxCodecRead, ThirtyTwoBitTargetGetsAZeroFourthByte) {
  for (const PcxReadCase& c : PcxReadCases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakePcx(c.spec);
    CMemoryStream stream(const_cast<BYTE*>(file.data()), static_cast<std::int64_t>(file.size()));
    CPcxCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &stream));
    CImageBuffer target(codec.GetWidth(), codec.GetHeight(), 32);
    // The non-zero fill proves that Decode writes the fourth byte itself, in each of the layouts.
    std::memset(target.GetBits(), 0x5C, static_cast<std::size_t>(target.GetImageSize()));
    ASSERT_TRUE(codec.Decode(target));
    for (int y = 0; y < target.GetHeight(); ++y) {
      for (int x = 0; x < target.GetWidth(); ++x) EXPECT_EQ(PixelAt(target, x, y)[3], 0);
    }
  }
}

TEST(PcxCodecDamaged, FilesFailCleanly) {
  struct Case {
    const char* name;
    Bytes file;
    bool opens;
  };
  std::vector<Case> cases;
  const PcxSpec good = PcxReadCases()[0].spec;
  const PcxSpec eight = PcxReadCases()[3].spec;
  cases.push_back({"empty", {}, false});
  const Bytes valid = MakePcx(good);
  cases.push_back({"header cut", Bytes(valid.begin(), valid.begin() + 127), false});
  // The header is complete here, but Open also refuses a file with no data after it.
  cases.push_back({"header only", Bytes(valid.begin(), valid.begin() + 128), false});
  {
    PcxSpec s = good;
    s.manufacturer = 11;
    cases.push_back({"manufacturer", MakePcx(s), false});
    s = good;
    s.xMax = 0;
    cases.push_back({"xMax = xMin", MakePcx(s), false});
    s = good;
    s.yMin = 5;
    cases.push_back({"yMax below yMin", MakePcx(s), false});
    s = good;
    s.planes = 1;
    s.bitsPerPixel = 1;
    cases.push_back({"one bit", MakePcx(s), false});
    s = good;
    s.bytesPerLine = 1;
    cases.push_back({"line shorter than the width", MakePcx(s), false});
    s = good;
    s.bytesPerLine = 0;
    cases.push_back({"no line bytes", MakePcx(s), false});
    s = good;
    s.xMax = 60000;
    s.yMax = 60000;
    // The line length is kept large enough for the width of 60001, so what is wrong is the size:
    // 12 bytes of data can expand to at most 6 * 63 = 378 bytes.
    s.bytesPerLine = 60002;
    cases.push_back({"lines far beyond the data", MakePcx(s), false});
    s = good;
    s.planes = 4;
    s.bytesPerLine = 2;
    cases.push_back({"four planes", MakePcx(s), true});
    s = good;
    // Row 0 is whole, and row 1 is left with a lone 0xC2 whose value is missing.
    s.data.resize(7);
    cases.push_back({"data exhausted", MakePcx(s), true});
    s = good;
    s.data = {0x10, 0x11, 0xC2};
    cases.push_back({"run without its value", MakePcx(s), true});
  }
  {
    PcxSpec s = eight;
    s.paletteInfo = 3;
    cases.push_back({"palette info 3", MakePcx(s), true});
    s = eight;
    // The pixel data is intact, but only 100 of the 769 trailer bytes remain.
    s.trailer.resize(100);
    cases.push_back({"table cut", MakePcx(s), true});
    s = eight;
    s.data = {0x01};
    // The file is 128 + 1 + 700 = 829 bytes, so a 769-byte trailer counted from its end would
    // begin at byte 60, inside the header.
    s.trailer = Bytes(700, 0);
    cases.push_back({"file too short for its table", MakePcx(s), true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes copy = c.file;
    CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
    CPcxCodec codec;
    ASSERT_EQ(codec.Open(nullptr, kCodecRead, &stream), c.opens);
    if (!c.opens) continue;
    CImageBuffer target(codec.GetWidth(), codec.GetHeight(), 24);
    EXPECT_FALSE(codec.Decode(target));
  }
}

TEST(PcxCodecDamaged, MutatedFilesNeverCrash) {
  std::vector<Bytes> seeds;
  for (const PcxReadCase& c : PcxReadCases()) seeds.push_back(MakePcx(c.spec));
  CPcxCodec writer;
  seeds.push_back(EncodeToBytes(writer, *MakePattern(9, 5, 32)));
  std::uint32_t seed = 0x9C0001;
  for (const Bytes& valid : seeds) {
    codec_test::RunMutationLoop(valid, codec_test::CodecReader<CPcxCodec>(24), 200, seed++);
  }
}

// ---- ImageMagick -----------------------------------------------------------------------------

TEST(TgaPcxImageMagick, OpensEveryFileWeWrite) {
  if (!codec_test::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = corvala::testing::MakeTempDir("tgapcxim");
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    auto image = MakePattern(7, 5, bits, /*opaque=*/true);
    // The colours are always compared with the 24-bit pattern, which relies on MakePattern giving
    // the same colours at both depths.
    auto image24 = MakePattern(7, 5, 24);
    const auto tga = dir / ("ours" + std::to_string(bits) + ".tga");
    ASSERT_TRUE(codec_test::EncodeToFile<CTgaCodec>(*image, tga));
    EXPECT_TRUE(codec_test::ImageMagickReadsAs(tga, "TGA", *image24));
    const auto pcx = dir / ("ours" + std::to_string(bits) + ".pcx");
    ASSERT_TRUE(codec_test::EncodeToFile<CPcxCodec>(*image, pcx));
    EXPECT_TRUE(codec_test::ImageMagickReadsAs(pcx, "PCX", *image24));
  }
}

TEST(TgaPcxImageMagick, ReadsFilesImageMagickWrites) {
  if (!codec_test::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = corvala::testing::MakeTempDir("tgapcximread");
  auto image = MakePattern(9, 6, 24);
  const auto source = codec_test::WritePpm(*image, "tgapcx_source.ppm");
  // 36 colours: more than 16, so the palette forms are 8-bit ones.
  auto few = std::make_unique<CImageBuffer>(9, 6, 24);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 9; ++x) {
      BYTE* p = few->GetBits() + y * few->GetPitch() + x * 3;
      // Three blues, six greens and two reds combine to the 36 colours.
      p[0] = static_cast<BYTE>((x / 3) * 100);
      p[1] = static_cast<BYTE>(y * 40);
      p[2] = static_cast<BYTE>(x % 2 ? 255 : 0);
    }
  }
  const auto fewSource = codec_test::WritePpm(*few, "tgapcx_few.ppm");
  struct Case {
    const char* options;
    const char* extension;
    bool fewColours;
  };
  const Case cases[] = {
      {"", "tga", false},
      {"-compress RLE", "tga", false},
      {"-type palette", "tga", true},
      {"-type palette -compress RLE", "tga", true},
      {"-type grayscale", "tga", true},
      {"", "pcx", false},
      {"-type palette", "pcx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.extension);
    const auto out = dir / (std::string("im.") + c.extension);
    // ImageMagick stores Targa rows top first and marks them so only when
    // told the orientation.
    const std::string orient = std::string(c.extension) == "tga" ? " -orient TopLeft" : "";
    // The flag that picks the source here also picks the image compared at the end, so the two
    // choices have to stay in step.
    ASSERT_EQ(codec_test::Shell("convert " + codec_test::Quote(c.fewColours ? fewSource : source) + " " +
                                c.options + orient + " " + codec_test::Quote(out)),
              0);
    const Bytes file = corvala::testing::ReadFileBytes(out);
    std::unique_ptr<CImageBuffer> back;
    if (std::string(c.extension) == "tga") {
      CTgaCodec codec;
      back = DecodeBytes(codec, file, 24);
    } else {
      CPcxCodec codec;
      back = DecodeBytes(codec, file, 24);
    }
    ASSERT_TRUE(back);
    if (std::string(c.options).find("grayscale") != std::string::npos) {
      // ImageMagick's own grey conversion is the reference.
      auto reference = codec_test::ImageMagickPixels(out, dir / "grey.ppm");
      ASSERT_TRUE(reference);
      EXPECT_TRUE(SamePixels(*reference, *back, 3));
      // The colours of the source are gone after a grey conversion, so the comparison with it
      // below would fail.
      continue;
    }
    EXPECT_TRUE(SamePixels(c.fewColours ? *few : *image, *back, 3));
  }
}

}  // namespace

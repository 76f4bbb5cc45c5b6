// The subpicture unit builder: run codes and layout byte for byte, every
// unit decoded by the project's subpicture decoder back to the bitmap's
// colour codes, and the packs read back by the program-stream parser.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "components/dvd/dvd_subpicture.h"
#include "dvdformat/streams/ps_fields.h"
#include "dvdformat/streams/ps_parser.h"
#include "dvdformat/streams/subpicture_builder.h"
#include "testing/lcg.h"
#include "testing/test_support.h"

namespace subpicture_builder_test {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;
using Bytes = std::vector<std::uint8_t>;

// Describes small bitmaps by colour codes, feeds them to CSubpictureBuilder and compares what
// comes out with values worked out here. A TestBitmap supplies either a header with pixel rows in
// memory or a .bmp file, and BuildUnit turns one of the two into a unit. ExpectDecodesTo decodes
// that unit and compares it with the codes renumbered as the builder numbers them. The pack tests
// then call NextPack until it returns false, on a buffer that already holds a pack header.
// tvSystem is set before BuildUnit, since it affects which rows are encoded. Random bitmaps use
// fixed seeds, so a failing case can be repeated.
constexpr std::uint32_t kColours[4] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00};

// A bitmap given by its colour codes (top row first), as bottom-up rows.
struct TestBitmap {
  int width = 0, height = 0, bytesPerPixel = 3;
  std::vector<std::uint8_t> codes;  // top-down
  // Writes the top row of codes last, because a bitmap with positive height stores its bottom row
  // first. With padding, each row is rounded up to four bytes as a .bmp file requires: 5 pixels of
  // 3 bytes take 15 bytes and a stride of 16. The builder's in-memory input is passed without
  // padding, the file input with it.
  Bytes Rows(bool padded) const {
    const std::size_t row = static_cast<std::size_t>(width * bytesPerPixel);
    const std::size_t stride = padded ? (row + 3) & ~std::size_t{3} : row;
    Bytes out(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* dst = out.data() + stride * static_cast<std::size_t>(height - 1 - y);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = kColours[codes[static_cast<std::size_t>(y * width + x)]];
        // The lowest byte goes first, which is the blue, green, red order of bitmap pixels. With 4
        // bytes per pixel the last one is 0, since the colours use 24 bits.
        for (int i = 0; i < bytesPerPixel; ++i) dst[x * bytesPerPixel + i] = static_cast<std::uint8_t>(c >> (8 * i));
      }
    }
    return out;
  }
  // The height is positive here, which marks the rows as bottom-up, in agreement with Rows. A test
  // that wants top-down rows negates biHeight and flips the rows itself.
  BITMAPINFOHEADER Header() const {
    BITMAPINFOHEADER h;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bytesPerPixel * 8);
    return h;
  }
  // Builds the 14-byte file header and the 40-byte info header by hand; fields not set stay 0,
  // including the compression field that a later test damages.
  void WriteFile(const fs::path& path) const {
    const Bytes rows = Rows(true);
    Bytes file(54, 0);
    // Stores a value little-endian whatever the host's byte order is: 70 becomes 46 00 00 00 in
    // hexadecimal.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(54 + 16 + rows.size()));
    put32(10, 54 + 16);  // a gap before the pixels
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    file[26] = 1;
    file[28] = static_cast<std::uint8_t>(bytesPerPixel * 8);
    // Fills the 16-byte gap with 0xEE rather than zeros, so a reader that starts at byte 54 and
    // ignores the stored pixel offset of 70 gets wrong colours and fails the comparison.
    file.resize(54 + 16, 0xEE);
    file.insert(file.end(), rows.begin(), rows.end());
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before the caller opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
  }
};

// Codes as the builder numbers them: by first appearance, top-down.
std::vector<std::uint8_t> Renumbered(const TestBitmap& b) {
  int map[4] = {-1, -1, -1, -1};
  int next = 0;
  std::vector<std::uint8_t> out(b.codes.size());
  for (std::size_t i = 0; i < b.codes.size(); ++i) {
    // A reference into the map, so that assigning the next number on first sight is remembered for
    // later pixels of the same code.
    int& m = map[b.codes[i]];
    if (m < 0) m = next++;
    out[i] = static_cast<std::uint8_t>(m);
  }
  return out;
}

// Decodes the unit and compares it pixel by pixel with the source. A failed ASSERT leaves only
// this helper, so the calling test goes on; the text in what tells which case failed.
void ExpectDecodesTo(const CSubpictureBuilder& builder, const TestBitmap& b, bool pal, const std::string& what) {
  DvdSubpicture sp;
  ASSERT_TRUE(DecodeDvdSubpicture(std::span<const std::uint8_t>(builder.Unit(), static_cast<std::size_t>(builder.UnitSize())),
                                  &sp))
      << what;
  // Two rows are left out at the top, and with PAL one more at the bottom. A bitmap 9 rows high
  // therefore decodes to 7 rows, or to 6 with PAL.
  const int rows = b.height - (pal ? 3 : 2);
  ASSERT_EQ(sp.x, 0) << what;
  ASSERT_EQ(sp.y, 2) << what;
  ASSERT_EQ(sp.width, b.width) << what;
  ASSERT_EQ(sp.height, rows) << what;
  EXPECT_TRUE(sp.forced) << what;
  const std::vector<std::uint8_t> codes = Renumbered(b);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < b.width; ++x) {
      // Decoded row 0 is bitmap row 2, hence the shift by two rows on the expected side only.
      ASSERT_EQ(sp.pixels[static_cast<std::size_t>(y * b.width + x)], codes[static_cast<std::size_t>((y + 2) * b.width + x)])
          << what << " at " << x << "," << y;
    }
  }
  EXPECT_EQ(builder.UnitSize() % 2, 0);
}

TEST(SubpictureBuilder, PackCountsAndGcd) {
  // The first pack has room for 2016 unit bytes and each later one for 2024, so the counts change
  // just past 2016 and 4040. For 53220 bytes, 51204 remain after the first pack and need 26 more,
  // 27 in all.
  const std::pair<int, int> cases[] = {{100, 1}, {2016, 1}, {2017, 2}, {4040, 2}, {4041, 3}, {53220, 27}};
  for (const auto& [size, packs] : cases) EXPECT_EQ(CSubpictureBuilder::PackCount(size), packs) << size;
  // This divisor reduces the step from 100 ns units to the 90 kHz clock to a factor of 9/1000.
  EXPECT_EQ(Gcd(90000, 10000000), 10000u);
  EXPECT_EQ(Gcd(7, 3), 1u);
}

TEST(SubpictureBuilder, OneColourFullScreenUnit) {
  // The bitmap holds code 1 throughout, yet the unit must hold code 0, because the first colour
  // met gets number 0.
  TestBitmap b{720, 480, 3, std::vector<std::uint8_t>(720 * 480, 1)};
  const Bytes rows = b.Rows(false);
  const BITMAPINFOHEADER h = b.Header();
  CSubpictureBuilder builder;
  builder.BuildUnit(nullptr, &h, rows.data(), 0x22220F00, 0, 0, true, 0);
  const std::uint8_t* u = builder.Unit();
  // Bytes 2 and 3 hold the big-endian offset of the control sequence, which is also where the
  // pixel data ends. Here it is 4 + 956 = 960.
  const int d = (u[2] << 8) | u[3];
  EXPECT_EQ(d, 4 + 2 * 239 * 2);  // one 2-byte end-of-line code per line, 239 lines a field
  for (int i = 4; i < d; i += 2) {
    ASSERT_EQ(u[i], 0x00);
    ASSERT_EQ(u[i + 1], 0x00);  // code 0: the only colour
  }
  const Bytes control(u + d, u + builder.UnitSize());
  // The sequence names its own offset as the next one, which marks it as the last. Colours 2222
  // and contrast 0F00 come from the argument 0x22220F00. The area bytes pack 12-bit values: 000
  // and 2CF are columns 0 to 719, 002 and 1DF are rows 2 to 479. The fields start at 0x0004 and at
  // 4 + 239 * 2 = 482, which is 0x01E2. Command 00 is the forced start that ExpectDecodesTo
  // checks.
  const Bytes expected = {0x00, 0x00, static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d),  //
                          0x03, 0x22, 0x22, 0x04, 0x0F, 0x00,                                           //
                          0x05, 0x00, 0x02, 0xCF, 0x00, 0x21, 0xDF,                                     //
                          0x06, 0x00, 0x04, 0x01, 0xE2, 0x00, 0xFF};
  EXPECT_EQ(control, expected);
  EXPECT_EQ(builder.Left(), 0);
  EXPECT_EQ(builder.Right(), 719);
  EXPECT_EQ(builder.Top(), 2);
  EXPECT_EQ(builder.Bottom(), 479);
  ExpectDecodesTo(builder, b, false, "one colour");
}

TEST(SubpictureBuilder, RunCodes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> row;  // codes of the third row
    Bytes expected;                 // its bytes in the top field
  };
  // Expands pairs of length and code into pixels: {3, 0}, {2, 1} gives 0, 0, 0, 1, 1.
  auto repeat = [](std::initializer_list<std::pair<int, std::uint8_t>> runs) {
    std::vector<std::uint8_t> row;
    for (auto [n, c] : runs) row.insert(row.end(), static_cast<std::size_t>(n), c);
    return row;
  };
  // A run is written as its length times 4 plus its code, in the fewest nibbles that fit. For the
  // first case, 255 of code 0 is 03FC, 45 of code 0 is 0B4 and 10 of code 1 is 29; a zero nibble
  // then fills the last byte. Each row begins with code 0, followed by code 1, so the builder's
  // renumbering leaves the codes unchanged.
  const Case cases[] = {
      // 255 then 45 of code 0, then 10 of code 1 (row end: written with its length).
      {"300 run", repeat({{300, 0}, {10, 1}}), {0x03, 0xFC, 0x0B, 0x42, 0x90}},
      // 1 of code 0, 5 of code 1: the 5-run starts in the low nibble.
      {"1 then 5", repeat({{1, 0}, {5, 1}}), {0x41, 0x50}},
      // 3, 15, 63 and 64 runs: 4, 8, 12 and 16 bit codes; the odd nibble pads the row.
      {"code sizes", repeat({{3, 0}, {15, 1}, {63, 0}, {64, 1}}), {0xC3, 0xD0, 0xFC, 0x01, 0x01}},
  };
  for (const Case& c : cases) {
    const int w = static_cast<int>(c.row.size());
    TestBitmap b{w, 4, 3, {}};
    // Rows 0-1 skipped, row 2 the case, row 3 (bottom field) the same.
    for (int y = 0; y < 4; ++y) b.codes.insert(b.codes.end(), c.row.begin(), c.row.end());
    const Bytes rows = b.Rows(false);
    const BITMAPINFOHEADER h = b.Header();
    CSubpictureBuilder builder;
    builder.BuildUnit(nullptr, &h, rows.data(), 0x22220F00, 0, 0, true, 0);
    // The top field starts right after the 4-byte unit header, and its first line is bitmap row 2.
    // Only that line's bytes are compared here; ExpectDecodesTo covers the rest.
    const Bytes top(builder.Unit() + 4, builder.Unit() + 4 + c.expected.size());
    EXPECT_EQ(top, c.expected) << c.name;
    ExpectDecodesTo(builder, b, false, c.name);
  }
}

TEST(SubpictureBuilder, WidthsDepthsPaddingAndFilesDecodeBack) {
  const fs::path dir = MakeTempDir("spu");
  corvala::testing::Lcg rng(7);
  // The widths sit on both sides of the lengths where a run code grows, such as 15 and 16, 63 and
  // 64, 255 and 256. Odd widths also exercise the row padding in files.
  for (int width : {1, 2, 3, 5, 7, 15, 16, 17, 63, 64, 65, 255, 256, 257, 301, 511, 719, 720}) {
    for (int bpp : {3, 4}) {
      TestBitmap b{width, 9, bpp, {}};
      // Runs of random lengths and four colours, a fifth never appears.
      for (int i = 0; i < width * b.height;) {
        const int run = 1 + static_cast<int>(rng.Next() % 40);
        const auto code = static_cast<std::uint8_t>(rng.Next() % 4);
        // The loop stops at the last pixel, so the final run may be cut short. Runs are laid over
        // the bitmap as one sequence and may cross row ends, where the builder has to split them.
        for (int k = 0; k < run && i < width * b.height; ++k) b.codes.push_back(code), ++i;
      }
      const std::string what = std::to_string(width) + "x" + std::to_string(bpp * 8);
      const Bytes rows = b.Rows(false);
      const BITMAPINFOHEADER h = b.Header();
      CSubpictureBuilder memory;
      memory.BuildUnit(nullptr, &h, rows.data(), 0x22220F00, 0, 0, true, 0);
      ExpectDecodesTo(memory, b, false, what + " memory");
      const fs::path file = dir / (what + ".bmp");
      b.WriteFile(file);
      CSubpictureBuilder fromFile;
      // Selects PAL before the build, so the file case also covers the row count that is one
      // shorter; the call below accordingly passes true.
      fromFile.tvSystem = 1;
      fromFile.BuildUnit(file.c_str(), nullptr, nullptr, 0x22220F00, 0, 0, true, 0);
      ExpectDecodesTo(fromFile, b, true, what + " file");
      // Top-down rows in memory give the same unit.
      BITMAPINFOHEADER down = h;
      // A negative height declares the rows as top-down. The buffer is flipped to match, so both
      // describe the same picture.
      down.biHeight = -h.biHeight;
      Bytes flipped(rows.size());
      const std::size_t row = static_cast<std::size_t>(width * bpp);
      for (int y = 0; y < b.height; ++y) {
        std::copy_n(rows.begin() + static_cast<long>(row * static_cast<std::size_t>(y)), row,
                    flipped.begin() + static_cast<long>(row * static_cast<std::size_t>(b.height - 1 - y)));
      }
      CSubpictureBuilder topDown;
      topDown.BuildUnit(nullptr, &down, flipped.data(), 0x22220F00, 0, 0, true, 0);
      // The sizes must agree first, since the comparison below reads as many bytes from the second
      // unit as the first one has.
      ASSERT_EQ(topDown.UnitSize(), memory.UnitSize());
      EXPECT_TRUE(std::equal(memory.Unit(), memory.Unit() + memory.UnitSize(), topDown.Unit())) << what;
    }
  }
}

TEST(SubpictureBuilder, FifthColourTakesCodeZero) {
  // Row 0 already shows all four colours, so the four codes are taken before the changed pixel is
  // reached.
  TestBitmap b{5, 4, 3, {0, 1, 2, 3, 3, 0, 1, 2, 3, 3, 0, 1, 2, 3, 3, 0, 1, 2, 3, 3}};
  Bytes rows = b.Rows(false);
  // The last pixel of the first encoded row (visual row 2, bottom-up row 1) takes a fifth colour.
  const std::size_t topRow = 5 * 3;
  // Overwrites the blue and green bytes of pixel 4 in that row (15 + 4 * 3 = 27). The pixel
  // changes from 0x00FF00 to 0x003412, which is none of the four colours.
  rows[topRow + 12] = 0x12;
  rows[topRow + 13] = 0x34;
  const BITMAPINFOHEADER h = b.Header();
  CSubpictureBuilder builder;
  builder.BuildUnit(nullptr, &h, rows.data(), 0x22220F00, 0, 0, true, 0);
  DvdSubpicture sp;
  ASSERT_TRUE(DecodeDvdSubpicture(std::span<const std::uint8_t>(builder.Unit(), static_cast<std::size_t>(builder.UnitSize())), &sp));
  // Just the changed pixel, the fifth of the first decoded row, falls back to 0; the pixel below
  // it keeps code 3.
  EXPECT_EQ(sp.pixels, (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 0, 1, 2, 3, 3}));
}

TEST(SubpictureBuilder, UnreadableOrOversizedBitmapsGiveTheEmptyScreenUnit) {
  const fs::path dir = MakeTempDir("spubad");
  TestBitmap good{8, 6, 3, std::vector<std::uint8_t>(48, 1)};
  good.WriteFile(dir / "good.bmp");
  std::ifstream in(dir / "good.bmp", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One byte to overwrite in the good file, and the length to cut the file to; a keep of 0 leaves
  // the length alone.
  struct Damage {
    const char* name;
    std::size_t at;
    std::uint8_t value;
    std::size_t keep;
  };
  // Writing 0x40 into the second byte of the pixel offset turns 70 into 16454, far beyond the
  // 214-byte file. The cut case rewrites an unchanged byte and drops the last of the six 24-byte
  // pixel rows.
  const Damage damages[] = {
      {"type", 0, 'X', 0}, {"planes", 26, 2, 0}, {"compression", 30, 1, 0}, {"8 bits", 28, 8, 0},
      {"pixel offset past the end", 11, 0x40, 0}, {"cut pixels", 0, 'B', 54 + 16 + 24 * 5},
  };
  for (const Damage& d : damages) {
    Bytes bad = file;
    bad[d.at] = d.value;
    if (d.keep != 0) bad.resize(d.keep);
    const fs::path path = dir / (std::string(d.name) + ".bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()),
                                                static_cast<std::streamsize>(bad.size()));
    for (int tv : {0, 1}) {
      CSubpictureBuilder builder;
      builder.tvSystem = tv;
      builder.BuildUnit(path.c_str(), nullptr, nullptr, 0x22220F00, 0, 0, true, 0);
      EXPECT_EQ(builder.Right(), 719) << d.name;
      // The full-screen area ends at row 479, or at 574 with PAL, where the 576-line screen loses
      // its bottom row as well as the top two.
      EXPECT_EQ(builder.Bottom(), tv == 0 ? 479 : 574) << d.name;
      EXPECT_EQ((builder.Unit()[2] << 8) | builder.Unit()[3], 4 + 480) << d.name;
    }
  }
  // Noise over a full PAL screen does not fit the 53,220-byte unit.
  TestBitmap noise{720, 576, 3, {}};
  corvala::testing::Lcg rng(3);
  // Neighbouring pixels differ about three times in four, so most runs are a pixel or two long and
  // take a nibble each. That comes to roughly 150,000 bytes, well over the limit.
  for (int i = 0; i < 720 * 576; ++i) noise.codes.push_back(static_cast<std::uint8_t>(rng.Next() % 4));
  const Bytes rows = noise.Rows(false);
  const BITMAPINFOHEADER h = noise.Header();
  CSubpictureBuilder builder;
  builder.tvSystem = 1;
  // The returned pack count of 1 shows that the empty-screen unit took the place of the noise; the
  // bottom row alone would not, as both end at 574.
  EXPECT_EQ(builder.BuildUnit(nullptr, &h, rows.data(), 0x22220F00, 0, 0, true, 0), 1);
  EXPECT_EQ(builder.Bottom(), 574);
  EXPECT_LE(builder.UnitSize(), CSubpictureBuilder::kMaxUnitSize);
}

TEST(SubpictureBuilder, PacksCarryTheUnitTimeStampAndPadding) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{8, 6}, Case{720, 40}, Case{300, 120}}) {
    TestBitmap b{c.width, c.height, 3, {}};
    corvala::testing::Lcg rng(static_cast<std::uint32_t>(c.width));
    // Evaluates as (n % 3) / 2, so code 0 comes up about twice as often as code 1.
    for (int i = 0; i < c.width * c.height; ++i) b.codes.push_back(static_cast<std::uint8_t>(rng.Next() % 3 / 2));
    const Bytes rows = b.Rows(false);
    const BITMAPINFOHEADER h = b.Header();
    CSubpictureBuilder builder;
    const int packs = builder.BuildUnit(nullptr, &h, rows.data(), 0x22220F00, 0, 0, true, 0);
    Bytes unit;
    int made = 0;
    Bytes pack(2048, 0);
    PsStreamEntry none{};
    while (true) {
      // The buffer is reused, so the pack header and clock reference are written again before each
      // NextPack call.
      PsWriteDvdPackHeader(pack.data(), 0, &none, 0, 0);
      PsWriteScr(pack.data() + 4, 0, 0);
      if (!builder.NextPack(pack.data(), 10000000)) break;
      ++made;
      CPsDump parsed;
      ASSERT_EQ(parsed.Parse(pack.data(), pack.data() + 2048), 2048) << made;
      const CPsPacket& spu = *parsed.packets.front();
      EXPECT_EQ(spu.substreamId, 0x20);
      // Only the first pack of a unit carries the time stamp; 10000000 units of 100 ns are one
      // second, or 90000 ticks.
      EXPECT_EQ(spu.HasPts(), made == 1);
      if (made == 1) {
        EXPECT_EQ(spu.pts, 90000u);
        EXPECT_TRUE(spu.hasPstd);
        EXPECT_EQ(spu.pstdScale, 1);
        EXPECT_EQ(spu.pstdSize, 58);
        // The time stamp takes 5 bytes and the buffer size extension 3, so the first payload
        // starts 8 bytes later than the 24 of the other packs.
        EXPECT_EQ(spu.payload - pack.data(), 32);
      } else {
        EXPECT_EQ(spu.payload - pack.data(), 24);
      }
      unit.insert(unit.end(), spu.payload, spu.payload + spu.payloadLength);
      if (parsed.packets.size() > 1) {
        EXPECT_EQ(parsed.packets[1]->streamId, 0xBE);
        if (made == 1) {
          // A padding packet in the first pack means the whole unit fitted there. Its length is
          // 2048 - 32 - 6 for its own header, less the unit: 2010 - UnitSize.
          EXPECT_EQ(parsed.packets[1]->packetLength, 2010 - builder.UnitSize());
        }
      }
    }
    EXPECT_EQ(made, packs);
    ASSERT_EQ(static_cast<int>(unit.size()), builder.UnitSize());
    // The joined payloads must equal the unit, so no byte is lost, repeated or replaced by padding
    // at a pack boundary.
    EXPECT_TRUE(std::equal(unit.begin(), unit.end(), builder.Unit()));
  }
}

// Packs whose data falls 1-7 bytes short of the room carry that many FF
// stuffing bytes in the PES header; shorter data ends in a padding packet.
// A one-colour bitmap 256 wide and h high gives a unit of 2h + 24 bytes.
TEST(SubpictureBuilder, PesStuffingAndPaddingByDataLength) {
  struct Case {
    int height;
    int unitSize;
    std::vector<int> stuffing;  // per pack
    std::vector<int> padding;   // padding packet length per pack, 0 without
  };
  // A padding packet needs 6 header bytes, so small gaps are filled by stuffing instead. A unit of
  // 2010 bytes is 6 short of 2016 and gets 6 stuffing bytes; one of 2008 is 8 short and gets a
  // padding packet of length 2. For 4036 the second pack holds 2020 of 2024 bytes, hence 4
  // stuffing bytes.
  const Case cases[] = {
      {993, 2010, {6}, {0}},
      {992, 2008, {0}, {2}},
      {996, 2016, {0}, {0}},
      {997, 2018, {0, 0}, {0, 2016}},
      {2006, 4036, {0, 4}, {0, 0}},
      {2004, 4032, {0, 0}, {0, 2}},
      {2010, 4044, {0, 0, 0}, {0, 0, 2014}},
  };
  for (const Case& c : cases) {
    TestBitmap b{256, c.height, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(256 * c.height), 0)};
    const Bytes rows = b.Rows(false);
    const BITMAPINFOHEADER h = b.Header();
    CSubpictureBuilder builder;
    const int packs = builder.BuildUnit(nullptr, &h, rows.data(), 0x22220F00, 0, 0, true, 0);
    ASSERT_EQ(builder.UnitSize(), c.unitSize);
    ASSERT_EQ(packs, static_cast<int>(c.stuffing.size())) << c.unitSize;
    Bytes pack(2048, 0);
    PsStreamEntry none{};
    for (int i = 0; i < packs; ++i) {
      PsWriteDvdPackHeader(pack.data(), 0, &none, 0, 0);
      PsWriteScr(pack.data() + 4, 0, 0);
      ASSERT_TRUE(builder.NextPack(pack.data(), 0));
      CPsDump parsed;
      ASSERT_EQ(parsed.Parse(pack.data(), pack.data() + 2048), 2048) << c.unitSize << " pack " << i;
      EXPECT_EQ(parsed.packets[0]->stuffing, c.stuffing[static_cast<std::size_t>(i)]) << c.unitSize << " pack " << i;
      const int padding = parsed.packets.size() > 1 ? parsed.packets[1]->packetLength : 0;
      EXPECT_EQ(padding, c.padding[static_cast<std::size_t>(i)]) << c.unitSize << " pack " << i;
    }
    // Once the unit is used up, NextPack returns false, even after a last pack that was exactly
    // full.
    EXPECT_FALSE(builder.NextPack(pack.data(), 0));
  }
}

std::string Capture(const std::string& command) { return corvala::testing::CommandOutput(command); }

// Units muxed into an FFmpeg-made DVD stream, decoded by FFmpeg's dvdsub
// decoder.
TEST(SubpictureBuilder, FfmpegDvdsubDecodesTheUnits) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const fs::path dir = MakeTempDir("spuff");
  const fs::path plain = dir / "plain.vob";
  const fs::path muxed = dir / "muxed.vob";
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -t 1 -c:v mpeg2video -f dvd -y '" +
                         plain.string() + "'").c_str()),
            0);
  Bytes stream;
  {
    std::ifstream in(plain, std::ios::binary);
    stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // More than two packs are needed: the header at offset 2048 is copied, and the insertion point
  // in the middle must not fall on offset 0.
  ASSERT_GT(stream.size(), 4096u);
  TestBitmap b{201, 60, 3, {}};
  corvala::testing::Lcg rng(11);
  for (int i = 0; i < b.width * b.height;) {
    const int run = 1 + static_cast<int>(rng.Next() % 30);
    const auto code = static_cast<std::uint8_t>(rng.Next() % 4);
    for (int k = 0; k < run && i < b.width * b.height; ++k) b.codes.push_back(code), ++i;
  }
  const Bytes rows = b.Rows(false);
  const BITMAPINFOHEADER h = b.Header();
  CSubpictureBuilder builder;
  builder.tvSystem = 1;
  // The unit's packs go behind the first pack with its pack header, shown
  // at 0.6 s; the same unit again at 0.9 s ends the first one's display
  // for FFmpeg (the unit has no stop command of its own).
  auto unitPacks = [&](std::int64_t time, std::size_t headerFrom) {
    builder.BuildUnit(nullptr, &h, rows.data(), 0x22220F00, 0, 0, true, 0);
    Bytes packs;
    Bytes pack(2048, 0);
    while (true) {
      std::copy_n(stream.begin() + static_cast<long>(headerFrom), 14, pack.begin());
      if (!builder.NextPack(pack.data(), time)) break;
      packs.insert(packs.end(), pack.begin(), pack.end());
    }
    return packs;
  };
  // Rounds the middle down to a pack boundary, so no pack is split: 101 packs give pack 50, offset
  // 102400.
  const std::size_t later = stream.size() / 2048 / 2 * 2048;
  // The later unit is inserted first. The insertion at 2048 then shifts it as a whole, and the
  // offset worked out from the original stream needs no correction.
  const Bytes second = unitPacks(9000000, later);
  stream.insert(stream.begin() + static_cast<long>(later), second.begin(), second.end());
  const Bytes first = unitPacks(6000000, 2048);
  stream.insert(stream.begin() + 2048, first.begin(), first.end());
  std::ofstream(muxed, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                               static_cast<std::streamsize>(stream.size()));
  // FFmpeg's decoder takes both units, each as one picture at its time.
  // (Without start and stop commands FFmpeg gives them no display time, so
  // its overlay draws nothing; the pixels are checked by the project's
  // decoder above.)
  const std::string frames = Capture("ffprobe -v error -select_streams s -show_frames -of compact "
                                     "-show_entries frame=pts_time,num_rects '" + muxed.string() + "'");
  // The pts values are in microseconds, so 6000000 and 9000000 units of 100 ns appear as 600000
  // and 900000. Comparing the whole text also rules out extra frames.
  EXPECT_EQ(frames,
            "subtitle|media_type=subtitle|pts=600000|pts_time=0.600000|format=0|start_display_time=0|"
            "end_display_time=0|num_rects=1\n"
            "subtitle|media_type=subtitle|pts=900000|pts_time=0.900000|format=0|start_display_time=0|"
            "end_display_time=0|num_rects=1\n");
}

}  // namespace subpicture_builder_test

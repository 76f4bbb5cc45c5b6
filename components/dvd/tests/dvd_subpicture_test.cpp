/*
 * Tests DVD subpicture decoding and blending on units built in memory. A nibble writer packs the
 * run codes, a builder sets two fields of rows and two control sequences around them, and the
 * tests decode the result and look at single pixels. The values in a row follow from its row
 * number, so the expected pixels can be computed. Several tests patch bytes at fixed distances
 * from the control offset, so a change to the order or size of the builder's commands must be
 * carried into them.
 */
#include "components/dvd/dvd_subpicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Writes nibbles, then bytes.
struct NibbleWriter {
  std::vector<std::uint8_t> bytes;
  bool half = false;
  // The first nibble of a pair opens a new byte in its high half; the second is OR-ed into the low
  // half, which is still zero.
  void Put(int nibble) {
    if (!half) {
      bytes.push_back(static_cast<std::uint8_t>(nibble << 4));
    } else {
      bytes.back() |= static_cast<std::uint8_t>(nibble & 15);
    }
    half = !half;
  }
  // After an odd number of nibbles the low half of the last byte stays 0, and the next Put opens a
  // new byte.
  void Align() { half = false; }
  // One run in the shortest code that holds it; 0 means to the end of the row.
  void Run(int length, int value) {
    // Strictly greater, so 510 becomes 255 + 255 and no remainder of 0 arises, which would mean a
    // run to the end of the row.
    for (; length > 255; length -= 255) Run(255, value);
    const int code = (length << 2) | value;
    // Leading zero bits tell a reader how long the code is. Length 20 with value 1 gives 81 =
    // 0x51, written as the three nibbles 0, 5, 1; length 0 with value 1 is written as 0001.
    int nibbles = length == 0 ? 4 : (length < 4 ? 1 : (length < 16 ? 2 : (length < 64 ? 3 : 4)));
    for (int i = nibbles - 1; i >= 0; --i) Put((code >> (4 * i)) & 15);
  }
};

// A unit of width x height whose rows are runs of the pattern value
// (row % 4), two fields, one start and one stop sequence.
std::vector<std::uint8_t> MakeUnit(int x, int y, int width, int height) {
  NibbleWriter fields[2];
  for (int row = 0; row < height; ++row) {
    // Even rows go to the top field and odd rows to the bottom one; Align then makes the next row
    // of that field start on a whole byte.
    NibbleWriter& w = fields[row & 1];
    const int value = row % 4;
    w.Run(width / 2, value);
    w.Run(0, (value + 1) % 4);
    w.Align();
  }
  // The four header bytes, total size and control offset, are reserved here and filled in last,
  // when both are known.
  std::vector<std::uint8_t> unit(4);
  const int top = static_cast<int>(unit.size());
  unit.insert(unit.end(), fields[0].bytes.begin(), fields[0].bytes.end());
  const int bottom = static_cast<int>(unit.size());
  unit.insert(unit.end(), fields[1].bytes.begin(), fields[1].bytes.end());
  const int control = static_cast<int>(unit.size());
  const int ex = x + width - 1, ey = y + height - 1;
  const int second = control + 22;
  // Two 12-bit numbers share three bytes: x = 100 and ex = 139 (0x064 and 0x08B) become 06 40 8B.
  // The end coordinates are inclusive, hence the - 1 in ex and ey.
  std::vector<std::uint8_t> first = {0x00, 0x00, static_cast<std::uint8_t>(second >> 8), static_cast<std::uint8_t>(second),
                                     0x01,
                                     0x03, 0x32, 0x10,
                                     0x04, 0xFF, 0xF0,
                                     0x05, static_cast<std::uint8_t>(x >> 4), static_cast<std::uint8_t>(((x & 15) << 4) | (ex >> 8)),
                                     static_cast<std::uint8_t>(ex), static_cast<std::uint8_t>(y >> 4),
                                     static_cast<std::uint8_t>(((y & 15) << 4) | (ey >> 8)), static_cast<std::uint8_t>(ey),
                                     0x06, static_cast<std::uint8_t>(top >> 8), static_cast<std::uint8_t>(top),
                                     static_cast<std::uint8_t>(bottom >> 8)};
  // 0x06 takes four bytes: the rest of it, then the end.
  first.push_back(static_cast<std::uint8_t>(bottom));
  first.push_back(0xFF);
  // The second sequence starts right after the first.
  const int secondAt = control + static_cast<int>(first.size());
  // The offset of the next sequence counts from the start of the unit. It is set only now that the
  // first sequence has its full 24 bytes.
  first[2] = static_cast<std::uint8_t>(secondAt >> 8);
  first[3] = static_cast<std::uint8_t>(secondAt);
  unit.insert(unit.end(), first.begin(), first.end());
  // The delay of 0x58 comes first. The next offset points at this sequence itself, which marks it
  // as the last one; 0x02 stops the display.
  const std::vector<std::uint8_t> stop = {0x00, 0x58, static_cast<std::uint8_t>(secondAt >> 8),
                                          static_cast<std::uint8_t>(secondAt), 0x02, 0xFF};
  unit.insert(unit.end(), stop.begin(), stop.end());
  unit[0] = static_cast<std::uint8_t>(unit.size() >> 8);
  unit[1] = static_cast<std::uint8_t>(unit.size());
  unit[2] = static_cast<std::uint8_t>(control >> 8);
  unit[3] = static_cast<std::uint8_t>(control);
  return unit;
}

TEST(DvdSubpicture, DecodesRectangleColoursAndBothFields) {
  const auto unit = MakeUnit(100, 50, 40, 10);
  DvdSubpicture sp;
  ASSERT_TRUE(DecodeDvdSubpicture(unit, &sp));
  EXPECT_TRUE(sp.shown);
  EXPECT_FALSE(sp.forced);
  EXPECT_EQ(sp.x, 100);
  EXPECT_EQ(sp.y, 50);
  EXPECT_EQ(sp.width, 40);
  EXPECT_EQ(sp.height, 10);
  // The command bytes 32 10 and FF F0 list value 3 first, so value 0 takes the last nibble: colour
  // 0, alpha 0.
  EXPECT_EQ(sp.colour, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
  EXPECT_EQ(sp.alpha, (std::array<std::uint8_t, 4>{0, 15, 15, 15}));
  EXPECT_EQ(sp.startMs, 0);
  // The delay counts steps of 1024 ticks of a 90 kHz clock: 88 * 1024 / 90 = 1001 ms in whole
  // numbers.
  EXPECT_EQ(sp.stopMs, 0x58 * 1024 / 90);
  for (int row = 0; row < 10; ++row) {
    // The first run covers columns 0 to 19 and the second 20 to 39, so these four columns catch a
    // run that is one pixel off.
    EXPECT_EQ(sp.pixels[row * 40 + 0], row % 4) << row;
    EXPECT_EQ(sp.pixels[row * 40 + 19], row % 4) << row;
    EXPECT_EQ(sp.pixels[row * 40 + 20], (row + 1) % 4) << row;
    EXPECT_EQ(sp.pixels[row * 40 + 39], (row + 1) % 4) << row;
  }
}

TEST(DvdSubpicture, LongRunsUseEveryCodeLength) {
  // The first runs are 1, 4, 15, 60 and 300 pixels: one nibble, two, two at their upper limit,
  // three, and a split into 255 (four nibbles) and 45.
  for (const int width : {3, 8, 30, 120, 600}) {
    const auto unit = MakeUnit(0, 0, width, 4);
    DvdSubpicture sp;
    ASSERT_TRUE(DecodeDvdSubpicture(unit, &sp)) << width;
    EXPECT_EQ(sp.pixels[width / 2 - (width > 1 ? 1 : 0)], 0) << width;
    EXPECT_EQ(sp.pixels[width + width - 1], 2) << width;
  }
}

TEST(DvdSubpicture, RefusesDamagedUnits) {
  const auto good = MakeUnit(10, 10, 16, 6);
  // Counted from here, the first command is at 4, the rectangle command at 11 with its coordinates
  // from 12 to 17, and the field offsets are at 19 to 22.
  const int control = (good[2] << 8) | good[3];
  struct Case {
    std::string name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // In the good unit the bytes at control + 12 to 14 are 00 A0 19, x 10 to 25. FF F0 in the last
  // two makes the end 4080, and A0 00 makes it 0, left of the start.
  const std::vector<Case> cases = {
      {"empty", [](auto& u) { u.clear(); }},
      {"three bytes", [](auto& u) { u.resize(3); }},
      {"size past the data", [](auto& u) { u[0] = 0xFF; }},
      {"size below the header", [](auto& u) { u[0] = 0; u[1] = 2; }},
      {"control offset past the end", [](auto& u) { u[2] = 0x7F; }},
      {"control offset in the header", [](auto& u) { u[2] = 0; u[3] = 2; }},
      {"cut in the coordinates", [control](auto& u) { u.resize(control + 14); u[0] = 0; u[1] = static_cast<std::uint8_t>(u.size()); }},
      {"unknown command", [control](auto& u) { u[control + 4] = 0x42; }},
      {"next sequence backwards", [control](auto& u) { u[control + 2] = 0; u[control + 3] = 4; }},
      {"next sequence past the end", [control](auto& u) { u[control + 2] = 0x40; }},
      {"end before the rectangle", [control](auto& u) { u[control + 11] = 0xFF; }},
      {"rectangle wider than allowed", [control](auto& u) { u[control + 13] = 0xFF; u[control + 14] = 0xF0; }},
      {"rectangle ending left of its start", [control](auto& u) { u[control + 13] = 0xA0; u[control + 14] = 0x00; }},
      {"field offset into the control sequences",
       [control](auto& u) { u[control + 19] = static_cast<std::uint8_t>(control >> 8); u[control + 20] = static_cast<std::uint8_t>(control); }},
      {"field offset in the header", [control](auto& u) { u[control + 21] = 0; u[control + 22] = 1; }},
      {"no end of sequence", [](auto& u) { u.back() = 0x02; }},
  };
  for (const auto& c : cases) {
    // Damage is done to a fresh copy, so one case can't hide behind the fault of another.
    auto unit = good;
    c.damage(unit);
    DvdSubpicture sp;
    EXPECT_FALSE(DecodeDvdSubpicture(unit, &sp)) << c.name;
  }
}

TEST(DvdSubpicture, ShortPixelDataLeavesTheRestTransparent) {
  auto unit = MakeUnit(0, 0, 16, 8);
  const int control = (unit[2] << 8) | unit[3];
  // The bottom field starts where the top one's third row would be.
  const int top = (unit[control + 19] << 8) | unit[control + 20];
  // A row takes three bytes here, one for 8 pixels and two for the run to the edge, so the top
  // field begins at 4 and the bottom offset moves from 16 to 6.
  unit[control + 21] = static_cast<std::uint8_t>((top + 2) >> 8);
  unit[control + 22] = static_cast<std::uint8_t>(top + 2);
  DvdSubpicture sp;
  ASSERT_TRUE(DecodeDvdSubpicture(unit, &sp));
  EXPECT_EQ(sp.pixels.size(), 16u * 8u);
  // Index 111 is column 15 of row 6, which holds (6 + 1) % 4 = 3 in the unpatched unit, so a 0
  // shows that nothing was drawn there.
  EXPECT_EQ(sp.pixels[2 * 16 * 3 + 15], 0);  // row 6 lies past the top field's data
}

TEST(DvdSubpicture, BlendsWithPaletteAndHighlight) {
  const auto unit = MakeUnit(2, 2, 8, 4);
  DvdSubpicture sp;
  ASSERT_TRUE(DecodeDvdSubpicture(unit, &sp));
  // Entries hold Y, Cr and Cb from the high byte down: red is 51 F0 5A. Entry 0 stays unused in
  // the plain blend because value 0 has alpha 0.
  DvdPalette palette{};
  palette[1] = 0x00EB8080;  // white
  palette[2] = 0x0051F05A;  // red
  palette[3] = 0x00902236;  // green
  std::vector<std::uint8_t> picture(16 * 8 * 4, 0);
  BlendDvdSubpicture(sp, palette, nullptr, picture.data(), 16, 8, 16 * 4);
  // Row 1 of the unit (picture row 3) holds value 1 then 2.
  const std::uint8_t* white = &picture[(3 * 16 + 2) * 4];
  EXPECT_GT(white[0], 240);
  EXPECT_GT(white[2], 240);
  const std::uint8_t* red = &picture[(3 * 16 + 9) * 4];
  EXPECT_GT(red[2], 200);
  EXPECT_LT(red[1], 60);
  // Value 0 is transparent: row 0's left half stays black.
  EXPECT_EQ(picture[(2 * 16 + 2) * 4 + 2], 0);
  // A highlight over the left half paints value 0 green, fully opaque.
  DvdHighlight hl{2, 2, 5, 5, (0x3u << 16) | 0xFu};
  // The second blend starts from black again, so what it shows can't come from the first one.
  std::vector<std::uint8_t> lit(16 * 8 * 4, 0);
  BlendDvdSubpicture(sp, palette, &hl, lit.data(), 16, 8, 16 * 4);
  EXPECT_GT(lit[(2 * 16 + 2) * 4 + 1], 100);
  // Column 9 lies right of the highlight, which ends at column 5, so it must look as it did
  // without one.
  EXPECT_EQ(lit[(2 * 16 + 9) * 4 + 1], picture[(2 * 16 + 9) * 4 + 1]);
}

}  // namespace

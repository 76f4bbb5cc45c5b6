// The BMP codec: hand-built files of every header kind, depth and
// compression, the writers' exact bytes and round trips, ImageMagick as an
// independent reader and writer, and a table of damaged files plus a
// mutation loop.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/tests/codec_test_support.h"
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
using codec_test::PutLe32;
using codec_test::SamePixels;

// A BMP file assembled field by field.
struct BmpSpec {
  // MakeBmp writes the first two characters of this string, so it needs at least two.
  std::string magic = "BM";
  // 12 selects the short core header with 16-bit width and height in MakeBmp; any other value
  // gives the 40 bytes of ordinary fields followed by headerTail.
  std::uint32_t headerSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  int bitCount = 24;
  std::uint32_t compression = 0;
  // Goes into the header as it stands. MakeBmp does not compare it with the size of the table, so
  // a case can declare more or fewer colours than it stores.
  std::uint32_t clrUsed = 0;
  Bytes headerTail;  // bytes of a header longer than 40 (zero-filled to its size)
  Bytes table;       // colour table or masks, right after the header
  Bytes gap;         // bytes between the table and the rows
  Bytes rows;        // the pixel data as stored
  std::int64_t offBits = -1;  // -1: where the rows really start
};

// Lays the pieces out as file header (14 bytes), header, table, gap and rows. Nothing is checked
// against anything else, which lets the damaged cases declare a size, colour count or data offset
// that the stored bytes do not bear out.
Bytes MakeBmp(const BmpSpec& spec) {
  Bytes header;
  PutLe32(header, spec.headerSize);
  // The core header is 4 + 2 + 2 + 2 + 2 = 12 bytes. It has no fields for compression or colour
  // count, so those members of the spec have no effect here, and neither does headerTail.
  if (spec.headerSize == 12) {
    PutLe16(header, static_cast<unsigned>(spec.width));
    PutLe16(header, static_cast<unsigned>(spec.height));
    PutLe16(header, 1);
    PutLe16(header, static_cast<unsigned>(spec.bitCount));
  } else {
    PutLe32(header, static_cast<std::uint32_t>(spec.width));
    PutLe32(header, static_cast<std::uint32_t>(spec.height));
    PutLe16(header, 1);
    PutLe16(header, static_cast<unsigned>(spec.bitCount));
    PutLe32(header, spec.compression);
    // The image size field holds the stored length of the rows, which for run-length data is the
    // packed length and not width times height.
    PutLe32(header, static_cast<std::uint32_t>(spec.rows.size()));
    PutLe32(header, 2835);
    PutLe32(header, 2835);
    PutLe32(header, spec.clrUsed);
    PutLe32(header, 0);
    header.insert(header.end(), spec.headerTail.begin(), spec.headerTail.end());
    // Grows a short header with zeros and leaves a longer one as it is. A V5 header with three
    // masks in its tail has 52 bytes before this line and gets 72 zeros, so its alpha mask reads
    // as 0.
    if (header.size() < spec.headerSize) header.resize(spec.headerSize, 0);
  }
  // 14 is the file header: two letters, file size, a reserved field and the data offset (2 + 4 + 4
  // + 4). With a plain 40-byte header and no table the rows start at 54.
  const std::size_t rowsAt = 14 + header.size() + spec.table.size() + spec.gap.size();
  Bytes out;
  out.push_back(static_cast<BYTE>(spec.magic[0]));
  out.push_back(static_cast<BYTE>(spec.magic[1]));
  // The file size field tells the real length even when offBits replaces the data offset below.
  PutLe32(out, static_cast<std::uint32_t>(rowsAt + spec.rows.size()));
  PutLe32(out, 0);
  PutLe32(out, spec.offBits >= 0 ? static_cast<std::uint32_t>(spec.offBits)
                                 : static_cast<std::uint32_t>(rowsAt));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), spec.table.begin(), spec.table.end());
  out.insert(out.end(), spec.gap.begin(), spec.gap.end());
  out.insert(out.end(), spec.rows.begin(), spec.rows.end());
  return out;
}

// A colour table of `count` entries (blue, green, red[, 0]): entry i is
// (i * 10 + 1, i * 20 + 2, i * 30 + 3).
Bytes MakeTable(int count, int entryBytes) {
  // Entries past the first few wrap at 256 in the cast: entry 255 is (2551, 5102, 7653), stored as
  // (247, 238, 229). TableColour has to cut its values the same way.
  Bytes out;
  for (int i = 0; i < count; ++i) {
    out.push_back(static_cast<BYTE>(i * 10 + 1));
    out.push_back(static_cast<BYTE>(i * 20 + 2));
    out.push_back(static_cast<BYTE>(i * 30 + 3));
    if (entryBytes == 4) out.push_back(0);
  }
  return out;
}

// Bit-field masks as stored: red, green, blue, then alpha when given.
Bytes Masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  // The twelve bytes serve as the table behind a 40-byte header or as the headerTail of a longer
  // one. Either way they land at byte 54 of the file (14 + 40).
  Bytes out;
  PutLe32(out, red);
  PutLe32(out, green);
  PutLe32(out, blue);
  return out;
}

// Expected 32-bit image given as rows (top first) of 0x00RRGGBB values.
std::unique_ptr<CImageBuffer> Expected32(int width, const std::vector<std::vector<std::uint32_t>>& rows) {
  auto image = std::make_unique<CImageBuffer>(width, static_cast<int>(rows.size()), 32);
  for (int y = 0; y < image->GetHeight(); ++y) {
    for (int x = 0; x < width; ++x) {
      BYTE* p = image->GetBits() + y * image->GetPitch() + x * 4;
      // The lowest byte of the value is blue, so 0x131211 is stored as 11, 12, 13 hex in memory
      // order blue, green, red. Each row needs at least `width` entries.
      const std::uint32_t c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      p[0] = static_cast<BYTE>(c);
      p[1] = static_cast<BYTE>(c >> 8);
      p[2] = static_cast<BYTE>(c >> 16);
      // The file formats here differ in what they leave in the fourth byte, so the comparison with
      // these images covers three bytes per pixel and this value plays no part in it.
      p[3] = 0;
    }
  }
  return image;
}

// The colour of table entry i of MakeTable as 0x00RRGGBB.
std::uint32_t TableColour(int i) {
  // The & 0xFF repeats the byte casts of MakeTable: entry 255 gives 0xE5EEF7. Without it a large
  // entry would spill into the neighbouring channel.
  return (static_cast<std::uint32_t>((i * 30 + 3) & 0xFF) << 16) |
         (static_cast<std::uint32_t>((i * 20 + 2) & 0xFF) << 8) | ((i * 10 + 1) & 0xFF);
}

std::unique_ptr<CImageBuffer> Decode32(const Bytes& file) {
  CBmpCodec codec;
  return DecodeBytes(codec, file, 32);
}

// ---- Reading ---------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  BmpSpec spec;
  // Repeats spec.width for Expected32, which knows nothing of the file.
  int width;
  std::vector<std::vector<std::uint32_t>> expected;  // top row first, 0x00RRGGBB
};

// The order matters in one place: the array file test takes the first entry as its plain 24-bit
// bitmap. The whole list also seeds the mutation loop, so a new case is mutated as well.
std::vector<ReadCase> ReadCases() {
  std::vector<ReadCase> cases;
  const std::uint32_t white = 0xFFFFFF;
  // 24 bits, 2 x 2, bottom-up: the first stored row is the bottom row.
  {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    // Two pixels take 6 bytes and a stored row is filled up to a multiple of 4, hence the two
    // zeros. The bytes 11 12 13 are blue, green, red and so appear as 0x131211 in the expected
    // list.
    s.rows = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0,   // bottom row
              0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};  // top row
    cases.push_back({"24-bit bottom-up", s, 2, {{0x131211, 0x161514}, {0x030201, 0x060504}}});
    BmpSpec t = s;
    // The stored bytes stay the same and the sign alone turns the picture over: the row stored
    // first is now expected on top.
    t.height = -2;
    cases.push_back({"24-bit negative height top-down", t, 2, {{0x030201, 0x060504}, {0x131211, 0x161514}}});
    BmpSpec ba = s;
    // Here the letters alone change and the bitmap header still follows at byte 14. The array file
    // test below covers the other form, where a complete "BM" file header follows the "BA" entry.
    ba.magic = "BA";
    cases.push_back({"BA magic", ba, 2, {{0x131211, 0x161514}, {0x030201, 0x060504}}});
    BmpSpec gap = s;
    // The rows move from 54 to 60 and the offset field says so. A reader that went on straight
    // after the header would take the CC filler for pixels.
    gap.gap = Bytes(6, 0xCC);
    cases.push_back({"data offset past a gap", gap, 2, {{0x131211, 0x161514}, {0x030201, 0x060504}}});
    BmpSpec zero = s;
    // With 0 in the offset field the reader has to work out the start of the rows from the header
    // itself, here 14 + 40 = 54.
    zero.offBits = 0;
    cases.push_back({"zero data offset", zero, 2, {{0x131211, 0x161514}, {0x030201, 0x060504}}});
    BmpSpec opt = s;
    // Two entries of 4 bytes push the rows to 62. The pixels are direct colours, so the table must
    // be passed over and not looked up.
    opt.clrUsed = 2;
    opt.table = MakeTable(2, 4);
    cases.push_back({"24-bit with a colour table", opt, 2, {{0x131211, 0x161514}, {0x030201, 0x060504}}});
    BmpSpec v5 = s;
    // No tail is given, so MakeBmp fills the 84 bytes after the ordinary fields with zeros and the
    // rows begin at 138.
    v5.headerSize = 124;
    cases.push_back({"V5 header", v5, 2, {{0x131211, 0x161514}, {0x030201, 0x060504}}});
    BmpSpec core = s;
    core.headerSize = 12;
    cases.push_back({"core header 24-bit", core, 2, {{0x131211, 0x161514}, {0x030201, 0x060504}}});
  }
  // 32 bits: the fourth byte is kept (checked separately); here the colour.
  {
    BmpSpec s;
    s.width = 1;
    s.height = 1;
    s.bitCount = 32;
    s.rows = {0x21, 0x22, 0x23, 0x99};
    cases.push_back({"32-bit", s, 1, {{0x232221}}});
  }
  // 1 bit: black and white whatever the palette holds; MSB first.
  {
    BmpSpec s;
    s.width = 10;
    s.height = 1;
    s.bitCount = 1;
    s.table = MakeTable(2, 4);
    // The table entries are (1, 2, 3) and (11, 22, 33), so a reader that looked the bits up would
    // give 0x030201 and 0x21160B instead of black and white. Ten bits need two bytes, and two more
    // fill the row.
    s.rows = {0xB0, 0x40, 0x00, 0x00};  // 1011 0000 01..
    cases.push_back({"1-bit", s, 10, {{white, 0, white, white, 0, 0, 0, 0, 0, white}}});
  }
  // 4 bits: high nibble first, through the palette.
  {
    BmpSpec s;
    s.width = 3;
    s.height = 1;
    s.bitCount = 4;
    s.table = MakeTable(16, 4);
    // Three pixels use three nibbles, 1, 2 and 3; the low nibble of the second byte lies past the
    // width and must not show up. clrUsed stays 0 with a full table of 16 entries.
    s.rows = {0x12, 0x30, 0x00, 0x00};
    cases.push_back({"4-bit", s, 3, {{TableColour(1), TableColour(2), TableColour(3)}}});
  }
  // 8 bits with a core header: 3-byte table entries.
  {
    BmpSpec s;
    s.headerSize = 12;
    s.width = 3;
    s.height = 1;
    s.bitCount = 8;
    s.table = MakeTable(256, 3);
    // The table takes 256 x 3 = 768 bytes, so the rows start at 14 + 12 + 768 = 794. Index 255
    // reaches the last entry and would come out wrong if entries were stepped by 4 bytes.
    s.rows = {0x00, 0x05, 0xFF, 0x00};
    cases.push_back({"8-bit core header", s, 3, {{TableColour(0), TableColour(5), TableColour(255)}}});
  }
  // 8 bits with a V5 header and a short table (clrUsed 4).
  {
    BmpSpec s;
    s.headerSize = 124;
    s.width = 2;
    s.height = 1;
    s.bitCount = 8;
    // The table ends after 4 x 4 = 16 bytes. Reading a full 256 entries here would run past the
    // rows and the end of the file.
    s.clrUsed = 4;
    s.table = MakeTable(4, 4);
    s.rows = {0x03, 0x01, 0x00, 0x00};
    cases.push_back({"8-bit V5 header", s, 2, {{TableColour(3), TableColour(1)}}});
  }
  // 16 bits: 5-5-5 without masks and with 5-5-5 masks; 5-6-5 masks; masks
  // in a V5 header.
  {
    BmpSpec s;
    s.width = 4;
    s.height = 1;
    s.bitCount = 16;
    // Fields are widened by shifting, so a full 31 becomes F8 and not FF. In F800 the top bit
    // belongs to no channel: the red field is 30, and 30 << 3 is F0.
    s.rows = {0xFF, 0x7F, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0xF8};  // 7FFF 001F 03E0 F800
    cases.push_back({"16-bit 5-5-5", s, 4, {{0xF8F8F8, 0x0000F8, 0x00F800, 0xF00000}}});
    BmpSpec m555 = s;
    // Compression 3 announces masks after the header. These spell out the default layout, so the
    // result must equal that of the file without masks, shifted to F8 and not scaled to FF.
    m555.compression = 3;
    m555.table.clear();
    PutLe32(m555.table, 0x7C00);
    PutLe32(m555.table, 0x03E0);
    PutLe32(m555.table, 0x001F);
    cases.push_back({"16-bit 5-5-5 masks", m555, 4, {{0xF8F8F8, 0x0000F8, 0x00F800, 0xF00000}}});
    // The same stored words now read differently. 03E0 holds green 31 of 63: (03E0 >> 3) & F8 = 7C
    // & F8 = 78, so the lowest of the six green bits is dropped.
    BmpSpec m565 = s;
    m565.compression = 3;
    m565.table.clear();
    PutLe32(m565.table, 0xF800);
    PutLe32(m565.table, 0x07E0);
    PutLe32(m565.table, 0x001F);
    // 7FFF: b F8, g (7FFF >> 3) & F8 = F8, r (7FFF >> 8) & F8 = 78.
    cases.push_back({"16-bit 5-6-5 masks", m565, 4, {{0x78F8F8, 0x0000F8, 0x007800, 0xF80000}}});
    BmpSpec v5 = m565;
    v5.headerSize = 124;
    // The masks move from behind the header into it. They keep their place at byte 54, but the
    // rows now start after the full 124-byte header, so the masks must not be skipped a second
    // time as a table.
    v5.headerTail = v5.table;
    v5.table.clear();
    cases.push_back({"16-bit 5-6-5 masks in a V5 header", v5, 4, {{0x78F8F8, 0x0000F8, 0x007800, 0xF80000}}});
  }
  // Bit fields other than the two plain 16-bit layouts, decoded by their
  // masks: narrow channels scaled so that their largest value gives 255.
  {
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bitCount = 32;
    s.compression = 3;
    // RGBX: red in the top byte, the spare byte at the bottom.
    s.table = Masks(0xFF000000, 0x00FF0000, 0x0000FF00);
    // Pixels are little-endian words: 99 33 22 11 is 0x11223399, so the masks give red 11, green
    // 22, blue 33, and the spare 99 is dropped.
    s.rows = {0x99, 0x33, 0x22, 0x11, 0x00, 0xC0, 0xB0, 0xA0};
    cases.push_back({"32-bit RGBX masks", s, 2, {{0x112233, 0xA0B0C0}}});
    BmpSpec bgrx = s;
    bgrx.table = Masks(0x00FF0000, 0x0000FF00, 0x000000FF);
    bgrx.rows = {0x33, 0x22, 0x11, 0x99, 0xC0, 0xB0, 0xA0, 0x00};
    cases.push_back({"32-bit BGRX masks", bgrx, 2, {{0x112233, 0xA0B0C0}}});
    BmpSpec ten = s;
    // 10-10-10: each channel keeps its top eight bits.
    ten.table = Masks(0x3FF00000, 0x000FFC00, 0x000003FF);
    // red 0x3FF, green 0x200, blue 0x004 | red 0, green 0x3FC, blue 0x3FF
    ten.rows = {0x04, 0x00, 0xF8, 0x3F, 0xFF, 0xF3, 0x0F, 0x00};
    // The words are 0x3FF80004 and 0x000FF3FF. Dropping two bits turns 3FF, 200 and 004 into FF,
    // 80 and 01. Green 3FC tells this apart from scaling: 3FC >> 2 is 255, while 1020 * 255 / 1023
    // is about 254.
    cases.push_back({"32-bit 10-10-10 masks", ten, 2, {{0xFF8001, 0x00FFFF}}});
    BmpSpec v4 = s;
    v4.headerSize = 108;
    v4.headerTail = v4.table;
    v4.table.clear();
    cases.push_back({"32-bit RGBX masks in a V4 header", v4, 2, {{0x112233, 0xA0B0C0}}});
  }
  {
    BmpSpec s;
    s.width = 3;
    s.height = 1;
    s.bitCount = 16;
    s.compression = 3;
    s.table = Masks(0x0F00, 0x00F0, 0x000F);  // 4-4-4
    // The words are 0F84, 0000 and 0321, then two pad bytes. A 4-bit value v becomes v * 255 / 15
    // = v * 17, so 8 gives 136 (88 hex) and F gives FF.
    s.rows = {0x84, 0x0F, 0x00, 0x00, 0x21, 0x03, 0x00, 0x00};
    cases.push_back({"16-bit 4-4-4 masks", s, 3, {{0xFF8844, 0x000000, 0x332211}}});
    BmpSpec swapped = s;
    swapped.table = Masks(0x001F, 0x07E0, 0xF800);  // 5-6-5, red at the bottom
    // F81F: red 31 blue 31 | 07E0: green 63 | 0010: red 16
    swapped.rows = {0x1F, 0xF8, 0xE0, 0x07, 0x10, 0x00, 0x00, 0x00};
    // These masks take the scaling way although the field widths are those of plain 5-6-5: 31
    // gives FF where the shift would give F8, and 16 * 255 / 31 = 131.6 is rounded to 132, 84 hex.
    cases.push_back({"16-bit 5-6-5 masks, red and blue swapped", swapped, 3,
                     {{0xFF00FF, 0x00FF00, 0x840000}}});
    BmpSpec greenFirst = s;
    // Green sits in the lowest five bits and blue above it, so 001F is pure green and 03E0 pure
    // blue. A reader that knew the layout by its field widths alone would swap the two.
    greenFirst.table = Masks(0x7C00, 0x001F, 0x03E0);  // 5-5-5 in another order
    greenFirst.rows = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0x00, 0x00};
    cases.push_back({"16-bit 5-5-5 masks in another order", greenFirst, 3,
                     {{0x00FF00, 0x0000FF, 0xFF0000}}});
  }
  // RLE8: a run, an absolute run of odd length with its pad byte, a run
  // that passes the end of its row, end of bitmap.
  {
    BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bitCount = 8;
    s.compression = 1;
    s.clrUsed = 16;
    s.table = MakeTable(16, 4);
    // The bottom row is offered five pixels for a width of four and the top row nine. The surplus
    // must be read past but not stored, or it would spill into the next row and put the following
    // codes out of step.
    s.rows = {0x02, 0x01, 0x00, 0x03, 0x05, 0x06, 0x07, 0x00, 0x00, 0x00,  // bottom: 1 1 5 6 (7 cut)
              0x09, 0x08, 0x00, 0x00,                                      // top: 8 8 8 8
              0x00, 0x01};
    cases.push_back({"RLE8", s, 4,
                     {{TableColour(8), TableColour(8), TableColour(8), TableColour(8)},
                      {TableColour(1), TableColour(1), TableColour(5), TableColour(6)}}});
  }
  // RLE4: a run alternating nibbles, an absolute run of 5 (3 bytes, one
  // skipped), end of line, end of bitmap.
  {
    BmpSpec s;
    s.width = 8;
    s.height = 1;
    s.bitCount = 4;
    s.compression = 2;
    s.table = MakeTable(16, 4);
    // The count of 3 with byte 12 gives 1, 2, 1. The absolute run holds 3, 4, 5, 6, 7 in the bytes
    // 34 56 70 and is filled to an even length by one 00, which must not be taken for the start of
    // the next code. Together that is exactly the width of 8.
    s.rows = {0x03, 0x12, 0x00, 0x05, 0x34, 0x56, 0x70, 0x00, 0x00, 0x00, 0x00, 0x01};
    cases.push_back({"RLE4", s, 8,
                     {{TableColour(1), TableColour(2), TableColour(1), TableColour(3), TableColour(4),
                       TableColour(5), TableColour(6), TableColour(7)}}});
  }
  return cases;
}

TEST(BmpCodecRead, HandBuiltFilesDecodeToTheirPixels) {
  // The trace carries the case name into any failure, since the cases share the same checks.
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = MakeBmp(c.spec);
    auto image = Decode32(file);
    ASSERT_TRUE(image);
    auto expected = Expected32(c.width, c.expected);
    // Three bytes per pixel are compared: the expected fourth byte is 0, while the plain 32-bit
    // case keeps its stored 99.
    EXPECT_TRUE(SamePixels(*expected, *image, 3));
    // The same file into a 24-bit target.
    CBmpCodec codec;
    // The 32-bit result has just been checked against the list, so it can serve as the reference
    // for the 24-bit one.
    auto image24 = DecodeBytes(codec, file, 24);
    ASSERT_TRUE(image24);
    EXPECT_TRUE(SamePixels(*image24, *image, 3));
  }
}

TEST(BmpCodecRead, ArrayFileGivesItsFirstBitmap) {
  // "BA" entry header (size, offset of the next entry, screen size), then
  // the bitmap's own "BM" file header whose data offset counts from the
  // start of the file.
  const ReadCase plain = ReadCases()[0];
  // `plain` is the first entry of ReadCases, the 24-bit bottom-up bitmap; another case put before
  // it there would become the subject of this test.
  Bytes inner = MakeBmp(plain.spec);
  // Byte 10 of a bitmap file is its data offset. MakeBmp wrote 54, counted from the bitmap's own
  // start; behind the 14-byte array entry the rows lie at 68 of the whole file. The two low bytes
  // are enough to read a value this small.
  codec_test::SetLe32(inner, 10, (inner[10] | (inner[11] << 8)) + 14);
  Bytes file = {'B', 'A'};
  // The entry is 2 + 4 + 4 + 2 + 2 = 14 bytes long, and a next offset of 0 marks it as the last
  // one.
  PutLe32(file, 14);
  PutLe32(file, 0);
  PutLe16(file, 640);
  PutLe16(file, 480);
  file.insert(file.end(), inner.begin(), inner.end());
  auto image = Decode32(file);
  ASSERT_TRUE(image);
  EXPECT_TRUE(SamePixels(*Expected32(plain.width, plain.expected), *image, 3));
}

TEST(BmpCodecRead, OpenReportsGeometryAndHeaderKind) {
  BmpSpec s;
  s.width = 7;
  s.height = -3;
  s.bitCount = 24;
  // Seven pixels of 3 bytes make 21, filled up to 24 per row.
  s.rows.assign(3 * 24, 0);
  CBmpCodec codec;
  Bytes file = MakeBmp(s);
  CMemoryStream stream(file.data(), static_cast<std::int64_t>(file.size()));
  ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &stream));
  EXPECT_EQ(codec.GetWidth(), 7);
  // The negative height tells the row order and is reported without its sign.
  EXPECT_EQ(codec.GetHeight(), 3);
  EXPECT_EQ(codec.GetBitsPerPixel(), 24);
  EXPECT_EQ(codec.GetYuvSubType(), 0);
  EXPECT_FALSE(codec.IsCoreHeader());
  // The stream was handed in by the caller, so the codec must not count it as its own.
  EXPECT_FALSE(codec.OwnsStream());

  // A longer header is not a core header: its table has 4-byte entries.
  s.headerSize = 108;
  // The same codec object is opened again, so what it reports afterwards must come from the second
  // header and not be left over from the first.
  file = MakeBmp(s);
  CMemoryStream v4(file.data(), static_cast<std::int64_t>(file.size()));
  ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &v4));
  EXPECT_FALSE(codec.IsCoreHeader());
  EXPECT_EQ(codec.GetHeader().biSize, 108u);
}

TEST(BmpCodecRead, ThirtyTwoBitsKeepTheFourthByte) {
  BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.bitCount = 32;
  // 80 and 7F differ from both 0 and FF, so a decoder that cleared the byte or forced it opaque
  // would be noticed.
  s.rows = {1, 2, 3, 0x80, 4, 5, 6, 0x7F};
  auto image = Decode32(MakeBmp(s));
  ASSERT_TRUE(image);
  EXPECT_EQ(PixelAt(*image, 0, 0)[3], 0x80);
  EXPECT_EQ(PixelAt(*image, 1, 0)[3], 0x7F);
}

TEST(BmpCodecRead, BitFieldAlphaFillsTheFourthByte) {
  // With an alpha mask (headers of 56 bytes or more) the fourth byte is the
  // alpha channel; without one it is 0, whatever the spare bits hold.
  struct Case {
    const char* name;
    int bitCount;
    // Red, green, blue, alpha, in the order in which they follow the 40 ordinary header bytes. A 0
    // in the last place means that the file has no alpha channel.
    std::uint32_t masks[4];
    Bytes pixel;
    // In memory order: blue, green, red, fourth byte.
    BYTE expected[4];
  } cases[] = {
      {"BGRA", 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {1, 2, 3, 0x80}, {1, 2, 3, 0x80}},
      {"RGBX", 32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0}, {0x77, 3, 2, 1}, {3, 2, 1, 0}},
      {"ARGB 4-4-4-4", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x21, 0x73, 0, 0}, {0x11, 0x22, 0x33, 0x77}},
      {"ARGB 1-5-5-5", 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x1F, 0x80, 0, 0}, {0xFF, 0, 0, 0xFF}},
      {"X 1-5-5-5", 16, {0x7C00, 0x03E0, 0x001F, 0}, {0x1F, 0x80, 0, 0}, {0xF8, 0, 0, 0}},
  };
  // For 4-4-4-4 the pixel 21 73 is the word 7321: alpha 7, red 3, green 2, blue 1, widened to 77,
  // 33, 22, 11. The two 1-5-5-5 cases hold the same word 801F; with the alpha mask blue is scaled
  // to FF and alpha is FF, without it the plain layout shifts blue to F8 and the fourth byte is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    s.headerSize = 124;
    s.bitCount = c.bitCount;
    s.compression = 3;
    for (std::uint32_t m : c.masks) PutLe32(s.headerTail, m);
    s.rows = c.pixel;
    CBmpCodec codec;
    Bytes file = MakeBmp(s);
    CMemoryStream stream(file.data(), static_cast<std::int64_t>(file.size()));
    ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &stream));
    CImageBuffer target(1, 1, 32);
    // The filler shows that the decoder writes the fourth byte: an expected 0 could otherwise come
    // from a target that happened to be zero already.
    std::memset(target.GetBits(), 0x99, 4);
    ASSERT_TRUE(codec.Decode(target));
    EXPECT_EQ(Bytes(target.GetBits(), target.GetBits() + 4), Bytes(c.expected, c.expected + 4));
  }
}

TEST(BmpCodecRead, MasksThatCannotBeDecodedAreRefused) {
  struct Case {
    const char* name;
    int bitCount;
    Bytes masks;
  } cases[] = {
      {"not contiguous", 16, Masks(0xF00F, 0x00F0, 0x0F00)},
      {"overlapping", 16, Masks(0xF800, 0x0FE0, 0x001F)},
      {"past 16 bits", 16, Masks(0x1F0000, 0x07E0, 0x001F)},
      {"no colour at all", 32, Masks(0, 0, 0)},
      {"32-bit not contiguous", 32, Masks(0xFF0000, 0xFF00, 0x80000001)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    s.bitCount = c.bitCount;
    s.compression = 3;
    s.table = c.masks;
    // Four bytes are one complete row of one pixel at 16 bits (with padding) and at 32 bits, so
    // the file is not short and the refusal has to come from the masks. The overlapping case
    // shares bit 0800 between red and green.
    s.rows.assign(4, 0x5A);
    const Bytes file = MakeBmp(s);
    bool opened = false;
    CBmpCodec codec;
    EXPECT_FALSE(DecodeBytes(codec, file, 32, &opened));
    // The header by itself is acceptable, so Open succeeds; the masks are refused when the picture
    // is decoded.
    EXPECT_TRUE(opened);
  }
}

TEST(BmpCodecRead, EightBitTargetReceivesIndicesAndTheFilePalette) {
  BmpSpec s;
  s.width = 3;
  s.height = 1;
  s.bitCount = 8;
  s.clrUsed = 8;
  s.table = MakeTable(8, 4);
  s.rows = {0x07, 0x00, 0x04, 0x00};
  CBmpCodec codec;
  // An 8-bit target takes the stored indices unchanged instead of looking colours up, and the
  // file's table goes into the palette of the image.
  auto image = DecodeBytes(codec, MakeBmp(s), 8);
  ASSERT_TRUE(image);
  EXPECT_EQ(PixelAt(*image, 0, 0)[0], 7);
  EXPECT_EQ(PixelAt(*image, 1, 0)[0], 0);
  EXPECT_EQ(PixelAt(*image, 2, 0)[0], 4);
  const BYTE* palette = image->GetPalette();
  ASSERT_NE(palette, nullptr);
  // Entry 7 of MakeTable is 7 * 10 + 1 = 71, 7 * 20 + 2 = 142 and 7 * 30 + 3 = 213; the palette in
  // memory has 4 bytes per entry.
  EXPECT_EQ(palette[7 * 4 + 0], 71);
  EXPECT_EQ(palette[7 * 4 + 1], 142);
  EXPECT_EQ(palette[7 * 4 + 2], 213);
}

TEST(BmpCodecRead, RunLengthEndOfPictureLeavesLaterRowsUntouched) {
  // Escape 2 (delta) in the bottom row ends the picture: that row is still
  // written, the rows above keep what the target held.
  BmpSpec s;
  s.width = 4;
  s.height = 3;
  s.bitCount = 8;
  s.compression = 1;
  s.clrUsed = 16;
  s.table = MakeTable(16, 4);
  // A run of two nines, then the delta escape 00 02 with its two distance bytes. There is no
  // end-of-bitmap code: the delta itself ends the decoding, and that counts as success.
  s.rows = {0x02, 0x09, 0x00, 0x02, 0x01, 0x01};
  const Bytes file = MakeBmp(s);
  CMemoryStream stream(const_cast<BYTE*>(file.data()), static_cast<std::int64_t>(file.size()));
  CBmpCodec codec;
  ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &stream));
  CImageBuffer target(4, 3, 8);
  // Index AB does not occur in the file, so any pixel that still holds it was not written.
  std::memset(target.GetBits(), 0xAB, static_cast<std::size_t>(target.GetImageSize()));
  ASSERT_TRUE(codec.Decode(target));
  // The part of the bottom row that the codes did not reach is written as index 0 and does not
  // keep the filler.
  const BYTE bottom[4] = {9, 9, 0, 0};
  EXPECT_EQ(std::memcmp(PixelAt(target, 0, 2), bottom, 4), 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(target, x, y)[0], 0xAB) << x << "," << y;
  }
}

TEST(BmpCodecRead, UnknownDepthDecodesNothingAndSucceeds) {
  BmpSpec s;
  s.width = 4;
  s.height = 2;
  s.bitCount = 2;
  s.table = MakeTable(4, 4);
  // Four pixels of 2 bits fill one byte, padded to 4 per row, so two rows take 8 bytes and the
  // file is complete for its depth.
  s.rows = Bytes(8, 0x55);
  const Bytes file = MakeBmp(s);
  CMemoryStream stream(const_cast<BYTE*>(file.data()), static_cast<std::int64_t>(file.size()));
  CBmpCodec codec;
  ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &stream));
  EXPECT_EQ(codec.GetBitsPerPixel(), 2);
  CImageBuffer target(4, 2, 32);
  std::memset(target.GetBits(), 0x5A, static_cast<std::size_t>(target.GetImageSize()));
  // Success means here that Open and Decode accept the file while the target stays as it was. A
  // caller that needs pixels has to look at GetBitsPerPixel first.
  ASSERT_TRUE(codec.Decode(target));
  // Runs over the whole buffer, not pixel by pixel, and stops at the first changed byte.
  for (std::int64_t i = 0; i < target.GetImageSize(); ++i) ASSERT_EQ(target.GetBits()[i], 0x5A);
}

TEST(BmpCodecRead, TargetsThatDoNotFitAreRefused) {
  BmpSpec s;
  s.width = 2;
  s.height = 2;
  s.bitCount = 16;
  s.rows = Bytes(8, 0);
  const Bytes file = MakeBmp(s);
  struct Target {
    int width, height, bits;
  };
  // The file is 2 x 2 at 16 bits, and each target breaks one rule: 8 bits are too few for direct
  // colours, then the width differs, then the height.
  for (const Target t : {Target{2, 2, 8}, Target{3, 2, 32}, Target{2, 1, 24}}) {
    CMemoryStream stream(const_cast<BYTE*>(file.data()), static_cast<std::int64_t>(file.size()));
    CBmpCodec codec;
    ASSERT_TRUE(codec.Open(nullptr, kCodecRead, &stream));
    CImageBuffer target(t.width, t.height, t.bits);
    EXPECT_FALSE(codec.Decode(target)) << t.width << "x" << t.height << "x" << t.bits;
  }
}

// ---- Damaged files -------------------------------------------------------------------

struct DamagedCase {
  const char* name;
  Bytes file;
  bool opens;  // Open succeeds (and Decode must then fail)
};

// Cases marked false must be refused from the header and the file length. Cases marked true have
// an acceptable header, and their damage shows when the offset, table, masks or packed rows are
// used.
std::vector<DamagedCase> DamagedCases() {
  std::vector<DamagedCase> cases;
  BmpSpec good;
  good.width = 4;
  good.height = 4;
  // Four pixels take 12 bytes and need no padding, so the valid file is 54 + 48 = 102 bytes long.
  // The cuts below are made against that length.
  good.rows = Bytes(4 * 12, 0x40);
  const Bytes valid = MakeBmp(good);

  cases.push_back({"empty", {}, false});
  cases.push_back({"file header only", Bytes(valid.begin(), valid.begin() + 14), false});
  // 30 bytes leave 16 of the 40 header bytes, enough for the size field to be read but not for the
  // whole header it promises.
  cases.push_back({"header cut", Bytes(valid.begin(), valid.begin() + 30), false});
  Bytes magic = valid;
  magic[1] = 'X';
  cases.push_back({"bad magic", magic, false});
  for (std::uint32_t size : {0u, 16u, 39u, 0xFFFFFFFFu}) {
    Bytes f = valid;
    // Byte 14 is the header's own size field. None of the values is 12, and three are below 40;
    // the last would overflow 32-bit sums such as 14 plus the header size.
    codec_test::SetLe32(f, 14, size);
    cases.push_back({"header size", f, false});
  }
  for (std::int32_t w : {0, -4}) {
    BmpSpec s = good;
    s.width = w;
    cases.push_back({"width", MakeBmp(s), false});
  }
  {
    BmpSpec s = good;
    s.height = 0;
    cases.push_back({"height 0", MakeBmp(s), false});
    // This height has no positive counterpart in 32 bits, so it must be refused before the sign is
    // turned for a top-down picture.
    s.height = INT32_MIN;
    cases.push_back({"height INT_MIN", MakeBmp(s), false});
  }
  {
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bitCount = 8;
    // One more than an 8-bit index can address. The table really has 257 entries and the rows are
    // there, so the count alone is at fault.
    s.clrUsed = 257;
    s.table = MakeTable(257, 4);
    s.rows = Bytes(4, 0);
    cases.push_back({"colour count above 256", MakeBmp(s), false});
    // Four bytes per entry would wrap this count to 0xFFFFFFFC in 32 bits, so it has to be limited
    // before it is multiplied.
    s.clrUsed = 0xFFFFFFFF;
    cases.push_back({"colour count 0xFFFFFFFF", MakeBmp(s), false});
  }
  // 13 bytes are one row of 12 and one byte more, which leaves 89 of 102.
  cases.push_back({"rows cut short", Bytes(valid.begin(), valid.end() - 13), false});
  {
    BmpSpec s = good;
    // The rows would need 300,000 x 100,000 = 30,000,000,000 bytes, which does not fit in 32 bits,
    // so the comparison with the file length needs wider arithmetic.
    s.width = 100000;
    s.height = 100000;
    cases.push_back({"rows far beyond the file", MakeBmp(s), false});
    s.bitCount = 8;
    s.compression = 1;
    // Packed rows may be shorter than the picture, so their length gives no simple limit. Two
    // bytes that stand for 10,000,000,000 pixels must still be refused by Open.
    s.rows = {0x00, 0x01};
    cases.push_back({"run-length picture too large", MakeBmp(s), false});
  }
  {
    BmpSpec s = good;
    s.offBits = 100000;
    cases.push_back({"data offset past the end", MakeBmp(s), true});
    // The file is whole, but the offset of 82 leaves 20 bytes from there to the end where the rows
    // need 48.
    s.offBits = static_cast<std::int64_t>(valid.size()) - 20;
    cases.push_back({"data offset leaves rows short", MakeBmp(s), true});
  }
  {
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bitCount = 8;
    s.table = MakeTable(256, 4);
    s.rows = {0, 0, 0, 0};
    Bytes f = MakeBmp(s);
    // 100 bytes hold 25 of the 256 table entries. The offset is set to 0 below so that it does not
    // point past the end, which would be a different kind of damage.
    f.resize(14 + 40 + 100);  // the table is cut; the rows are gone
    codec_test::SetLe32(f, 10, 0);
    cases.push_back({"table cut by the end of file", f, true});
  }
  {
    BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bitCount = 8;
    s.compression = 1;
    s.table = MakeTable(256, 4);
    s.rows = {0x02, 0x01, 0x00, 0x00, 0x02};  // the second row stops mid-run
    cases.push_back({"RLE8 data ends in a run", MakeBmp(s), true});
    s.rows = {0x00, 0x09, 0x01, 0x02};  // absolute run of 9 with 2 bytes
    cases.push_back({"RLE8 absolute run past the data", MakeBmp(s), true});
    s.rows = {0x02, 0x01, 0x00, 0x00};  // no end for the second row
    cases.push_back({"RLE8 without end of bitmap", MakeBmp(s), true});
    s.bitCount = 4;
    s.compression = 2;
    s.table = MakeTable(16, 4);
    // Seven nibbles need four bytes, and the data ends after the first.
    s.rows = {0x00, 0x07, 0x12};
    cases.push_back({"RLE4 absolute run past the data", MakeBmp(s), true});
  }
  {
    BmpSpec s;
    s.width = 1;
    s.height = 1;
    s.bitCount = 16;
    s.compression = 3;
    // The file is 58 bytes long: 4 bytes follow the header where three masks need 12.
    s.rows = {0x00, 0x00, 0x00, 0x00};  // the masks would be read from here and past the end
    Bytes f = MakeBmp(s);
    codec_test::SetLe32(f, 10, 0);
    cases.push_back({"16-bit masks missing", f, true});
  }
  return cases;
}

TEST(BmpCodecDamaged, FilesFailCleanly) {
  for (const DamagedCase& c : DamagedCases()) {
    SCOPED_TRACE(c.name);
    // The stream takes a writable pointer, and the case is const.
    Bytes copy = c.file;
    CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
    CBmpCodec codec;
    const bool opened = codec.Open(nullptr, kCodecRead, &stream);
    EXPECT_EQ(opened, c.opens);
    if (!opened) continue;
    // The same open codec is decoded once per depth, so a failed attempt must not make the next
    // one succeed.
    for (int bits : {8, 24, 32}) {
      CImageBuffer target(codec.GetWidth(), codec.GetHeight(), bits);
      // An 8-bit target is refused for direct-colour files even when they are whole, so such a
      // failure would say nothing about the damage.
      if (codec.GetBitsPerPixel() >= 16 && bits == 8) continue;
      EXPECT_FALSE(codec.Decode(target)) << bits;
    }
  }
}

TEST(BmpCodecDamaged, MutatedFilesNeverCrash) {
  std::vector<Bytes> seeds;
  for (const ReadCase& c : ReadCases()) seeds.push_back(MakeBmp(c.spec));
  // Adds a file with the header our own encoder writes to the hand-built ones.
  seeds.push_back(EncodeToBytes(*std::make_unique<CBmpCodec>(), *MakePattern(5, 4, 32)));
  std::uint32_t seed = 0x5EED0001;
  for (const Bytes& valid : seeds) {
    for (int bits : {8, 32}) {
      // The seed starts from a constant and grows by one per call, so each pair of file and target
      // depth has its own number and keeps it from run to run. Inserting a case into ReadCases
      // shifts the numbers after it.
      codec_test::RunMutationLoop(valid, codec_test::CodecReader<CBmpCodec>(bits), 150, seed++);
    }
  }
}

// ---- Writing ------------------------------------------------------------------------------

TEST(BmpCodecWrite, EncodeWritesTheExactBytes) {
  // 2 x 2 at 24 bits: rows of 6 pixel bytes and 2 zero pad bytes, bottom-up.
  auto image = MakePattern(2, 2, 24);
  CBmpCodec codec;
  std::int64_t result = 0;
  const Bytes file = EncodeToBytes(codec, *image, &result);
  EXPECT_EQ(result, 1);
  Bytes expected = {'B', 'M'};
  // Two rows of 8 bytes and 54 bytes of headers give a file size of 70.
  PutLe32(expected, 16 + 54);
  PutLe32(expected, 0);
  PutLe32(expected, 54);
  PutLe32(expected, 40);
  PutLe32(expected, 2);
  PutLe32(expected, 2);
  PutLe16(expected, 1);
  PutLe16(expected, 24);
  PutLe32(expected, 0);
  // The image size counts the padding: 2 x 8 bytes. The two fields after it are the horizontal and
  // vertical resolution in pixels per metre, then come the two colour counts.
  PutLe32(expected, 16);
  PutLe32(expected, 7874);
  PutLe32(expected, 7874);
  PutLe32(expected, 0);
  PutLe32(expected, 0);
  // Row 1 is the bottom row and is stored first.
  for (int y : {1, 0}) {
    for (int x = 0; x < 2; ++x) {
      const BYTE* p = PixelAt(*image, x, y);
      expected.insert(expected.end(), p, p + 3);
    }
    expected.push_back(0);
    expected.push_back(0);
  }
  EXPECT_EQ(file, expected);
}

TEST(BmpCodecWrite, RoundTripsAtEveryWritableDepth) {
  for (int bits : {8, 24, 32}) {
    // At 24 bits these widths give rows of 3, 6, 9, 15 and 51 bytes, which need 1, 2, 3, 1 and 1
    // bytes of padding.
    for (int width : {1, 2, 3, 5, 17}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      auto image = MakePattern(width, 3, bits);
      if (bits == 8) {
        for (int i = 0; i < 256; ++i) {
          // The three channels follow different rules so that a swapped order would show. The
          // fourth byte is set to 0 because the palettes are compared below over their whole 1024
          // bytes.
          image->GetPalette()[i * 4 + 0] = static_cast<BYTE>(i);
          image->GetPalette()[i * 4 + 1] = static_cast<BYTE>(255 - i);
          image->GetPalette()[i * 4 + 2] = static_cast<BYTE>(i * 7);
          image->GetPalette()[i * 4 + 3] = 0;
        }
      }
      CBmpCodec writer;
      const Bytes file = EncodeToBytes(writer, *image);
      const std::int64_t colours = bits == 8 ? 256 : 0;
      // Rounds up to a multiple of 4: width 17 at 24 bits is 51 bytes, (51 + 3) / 4 * 4 = 52.
      const std::int64_t stride = (width * bits / 8 + 3) / 4 * 4;
      ASSERT_EQ(static_cast<std::int64_t>(file.size()), 54 + colours * 4 + stride * 3);
      // For 8 bits the offset is 54 + 1024 = 1078, 0436 hex, so byte 10 holds 36 and byte 11 holds
      // 04.
      EXPECT_EQ(file[10], static_cast<BYTE>(54 + colours * 4));
      EXPECT_EQ(file[11], static_cast<BYTE>((54 + colours * 4) >> 8));
      CBmpCodec reader;
      auto back = DecodeBytes(reader, file, bits);
      ASSERT_TRUE(back);
      EXPECT_TRUE(SamePixels(*image, *back, bits / 8));
      if (bits == 8) {
        EXPECT_EQ(std::memcmp(back->GetPalette(), image->GetPalette(), 1024), 0);
      }
    }
  }
}

TEST(BmpCodecWrite, FailedWritesAreReported) {
  auto image = MakePattern(8, 8, 24);
  // The complete file needs 54 + 8 x 24 = 246 bytes. The limits stop the writer at the start,
  // inside the file header, right after the headers and after three of the eight rows.
  for (std::int64_t room : {0, 10, 54, 54 + 24 * 3}) {
    CBmpCodec codec;
    EXPECT_EQ(codec_test::EncodeWithRoom(codec, *image, room), 0) << room;
  }
}

TEST(BmpCodecWrite, WriteBmpFileReadsBackAsWritten) {
  const auto dir = corvala::testing::MakeTempDir("bmpwrite");
  for (int bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    auto image = MakePattern(5, 3, bits);
    if (bits == 16) {
      // 5-6-5 pixels whose expansion is exact.
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
          BYTE* p = image->GetBits() + y * image->GetPitch() + x * 2;
          // The largest values are 24 for red, 40 for green and 14 for blue, which fit their 5, 6
          // and 5 bits, so no field runs into the next. Green is even, so the bit that the reader
          // drops is 0.
          const unsigned v = (static_cast<unsigned>(x * 6) << 11) | (static_cast<unsigned>(y * 20) << 5) |
                             static_cast<unsigned>(x + y * 5);
          p[0] = static_cast<BYTE>(v);
          p[1] = static_cast<BYTE>(v >> 8);
        }
      }
    }
    if (bits == 8) {
      for (int i = 0; i < 256; ++i) {
        image->GetPalette()[i * 4 + 0] = static_cast<BYTE>(i * 3);
        image->GetPalette()[i * 4 + 1] = static_cast<BYTE>(i * 5);
        image->GetPalette()[i * 4 + 2] = static_cast<BYTE>(i * 7);
        image->GetPalette()[i * 4 + 3] = 0;
      }
    }
    const auto path = dir / ("w" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(WriteBmpFile(*image, path.c_str()));
    const Bytes file = corvala::testing::ReadFileBytes(path);
    // Byte 14 starts the header size. 8 and 24 bits use the 12-byte core header; 16 and 32 bits
    // use the 40-byte one.
    const std::uint32_t headerSize = file[14] | (file[15] << 8);
    EXPECT_EQ(headerSize, (bits == 8 || bits == 24) ? 12u : 40u);

    CBmpCodec reader;
    if (bits == 16) {
      auto back = DecodeBytes(reader, file, 24);
      ASSERT_TRUE(back);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
          const BYTE* p = PixelAt(*back, x, y);
          EXPECT_EQ(p[2], (x * 6) << 3);
          // For y = 2 green is 40, and 40 << 2 = 160 passes the F8 mask unchanged.
          EXPECT_EQ(p[1], ((y * 20) << 2) & 0xF8);
          EXPECT_EQ(p[0], (x + y * 5) << 3);
        }
      }
      continue;
    }
    auto back = DecodeBytes(reader, file, bits);
    ASSERT_TRUE(back);
    EXPECT_TRUE(SamePixels(*image, *back, bits / 8));
    if (bits == 8) {
      for (int i = 0; i < 256 * 4; ++i) {
        // The core header's table stores three bytes per entry, so the fourth palette byte is not
        // in the file and is left out of the comparison.
        if (i % 4 != 3) {
          ASSERT_EQ(back->GetPalette()[i], image->GetPalette()[i]) << i;
        }
      }
    }
  }
}

TEST(BmpCodecWrite, SaveBmpFile24WritesPaddedRows) {
  const auto dir = corvala::testing::MakeTempDir("bmp24");
  auto image = MakePattern(3, 2, 32);
  const auto path = dir / "three.bmp";
  ASSERT_TRUE(SaveBmpFile24(*image, path.c_str()));
  const Bytes file = corvala::testing::ReadFileBytes(path);
  // Three pixels are 9 bytes, filled up to 12 per row.
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(file[28], 24);  // bitCount
  // Bottom row first: 9 pixel bytes, then 3 zero bytes.
  for (int x = 0; x < 3; ++x) {
    // The source has 4 bytes per pixel and the file 3: the first three are copied and the fourth
    // is dropped.
    EXPECT_EQ(std::memcmp(&file[54 + x * 3], PixelAt(*image, x, 1), 3), 0);
  }
  EXPECT_EQ(file[54 + 9], 0);
  EXPECT_EQ(file[54 + 10], 0);
  EXPECT_EQ(file[54 + 11], 0);
  CBmpCodec reader;
  auto back = DecodeBytes(reader, file, 32);
  ASSERT_TRUE(back);
  EXPECT_TRUE(SamePixels(*image, *back, 3));

  // Other depths go through the codec's encoder.
  auto image24 = MakePattern(3, 2, 24);
  const auto path24 = dir / "through_codec.bmp";
  ASSERT_TRUE(SaveBmpFile24(*image24, path24.c_str()));
  EXPECT_EQ(corvala::testing::ReadFileBytes(path24).size(), 54u + 2 * 12);
}

TEST(BmpCodecWrite, WritersReportFilesThatCannotBeWritten) {
  auto image = MakePattern(300, 200, 32);
  const auto missing = corvala::testing::TestRoot() / "no_such_folder" / "x.bmp";
  EXPECT_FALSE(WriteBmpFile(*image, missing.c_str()));
  EXPECT_FALSE(SaveBmpFile24(*image, missing.c_str()));
  if (std::filesystem::exists("/dev/full")) {
    // The device takes no bytes: the rows cannot all be written.
    EXPECT_FALSE(WriteBmpFile(*image, "/dev/full"));
    EXPECT_FALSE(SaveBmpFile24(*image, "/dev/full"));
    CBmpCodec codec;
    // Opening the device works, so the failure has to be reported by Encode as 0.
    ASSERT_TRUE(codec.Open("/dev/full", kCodecWrite, nullptr));
    EXPECT_EQ(codec.Encode(*image, 0), 0);
  }
}

// ---- ImageMagick ---------------------------------------------------------------------------

TEST(BmpCodecImageMagick, OpensEveryFileWeWrite) {
  if (!codec_test::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = corvala::testing::MakeTempDir("bmpim");
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    auto image = MakePattern(7, 5, bits, /*opaque=*/true);
    // Serves as the one reference for the three writers below: the codec's encoder, WriteBmpFile
    // and SaveBmpFile24.
    auto image24 = MakePattern(7, 5, 24);  // the same colours

    const auto encoded = dir / ("encode" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(codec_test::EncodeToFile<CBmpCodec>(*image, encoded));
    EXPECT_TRUE(codec_test::ImageMagickReadsAs(encoded, "BMP", *image24));

    const auto written = dir / ("write" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(WriteBmpFile(*image, written.c_str()));
    EXPECT_TRUE(codec_test::ImageMagickReadsAs(written, "BMP", *image24));

    const auto saved = dir / ("save" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(SaveBmpFile24(*image, saved.c_str()));
    EXPECT_TRUE(codec_test::ImageMagickReadsAs(saved, "BMP", *image24));
  }
}

TEST(BmpCodecImageMagick, OpensWriteBmpFileAtEightAndSixteenBits) {
  if (!codec_test::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = corvala::testing::MakeTempDir("bmpim816");
  // 8 bits: a core header with a 3-byte colour table.
  auto indices = MakePattern(6, 4, 8);
  auto colours = std::make_unique<CImageBuffer>(6, 4, 24);
  for (int i = 0; i < 256; ++i) {
    indices->GetPalette()[i * 4 + 0] = static_cast<BYTE>(i * 3);
    indices->GetPalette()[i * 4 + 1] = static_cast<BYTE>(i * 5);
    indices->GetPalette()[i * 4 + 2] = static_cast<BYTE>(i * 7);
    indices->GetPalette()[i * 4 + 3] = 0;
  }
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Looks each index up by hand; the 24-bit picture made this way is what another program must
      // see in the 8-bit file.
      const BYTE* entry = indices->GetPalette() + PixelAt(*indices, x, y)[0] * 4;
      std::memcpy(colours->GetBits() + y * colours->GetPitch() + x * 3, entry, 3);
    }
  }
  const auto eight = dir / "eight.bmp";
  ASSERT_TRUE(WriteBmpFile(*indices, eight.c_str()));
  EXPECT_TRUE(codec_test::ImageMagickReadsAs(eight, "BMP", *colours));

  // 16 bits: 5-6-5 masks, rows top-down. ImageMagick widens the fields by
  // replicating their top bits, the codec by shifting: the top bits agree.
  CImageBuffer sixteen(6, 4, 16);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The largest red is 25, the largest green 45 and blue runs from 31 down to 26, so each
      // stays within its field.
      const unsigned v = (static_cast<unsigned>(x * 5) << 11) | (static_cast<unsigned>(y * 15) << 5) |
                         static_cast<unsigned>(31 - x);
      sixteen.GetBits()[y * sixteen.GetPitch() + x * 2] = static_cast<BYTE>(v);
      sixteen.GetBits()[y * sixteen.GetPitch() + x * 2 + 1] = static_cast<BYTE>(v >> 8);
    }
  }
  const auto path16 = dir / "sixteen.bmp";
  ASSERT_TRUE(WriteBmpFile(sixteen, path16.c_str()));
  auto reference = codec_test::ImageMagickPixels(path16, dir / "sixteen.ppm", /*autoOrient=*/true);
  ASSERT_TRUE(reference);
  CBmpCodec codec;
  auto ours = DecodeBytes(codec, corvala::testing::ReadFileBytes(path16), 24);
  ASSERT_TRUE(ours);
  // Red 25 is C8 when shifted and CE with its top bits repeated; green 45 is B0 from the codec and
  // B6 from ImageMagick. Under the mask F8 both pairs agree.
  EXPECT_TRUE(SamePixels(*reference, *ours, 3, 0xF8));
}

TEST(BmpCodecImageMagick, ReadsFilesImageMagickWrites) {
  if (!codec_test::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = corvala::testing::MakeTempDir("bmpimread");
  auto image = MakePattern(9, 6, 24);
  const auto source = codec_test::WritePpm(*image, "bmp_source.ppm");
  // A picture of few colours for the palette forms.
  auto few = std::make_unique<CImageBuffer>(9, 6, 24);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 9; ++x) {
      BYTE* p = few->GetBits() + y * few->GetPitch() + x * 3;
      // Blue takes 3 values and green and red 2 each, which makes 12 colours, few enough for a
      // 16-entry palette.
      p[0] = static_cast<BYTE>((x / 3) * 100);
      p[1] = static_cast<BYTE>(y < 3 ? 40 : 200);
      p[2] = static_cast<BYTE>(x % 2 ? 255 : 0);
    }
  }
  const auto fewSource = codec_test::WritePpm(*few, "bmp_few.ppm");
  struct Case {
    const char* options;
    bool fewColours;
  };
  for (const Case c : {Case{"BMP:", false}, Case{"BMP3:", false}, Case{"BMP2:", false},
                       Case{"-type palette BMP3:", true}, Case{"-type palette -compress RLE BMP3:", true},
                       Case{"-type palette BMP:", true}, Case{"-define bmp:subtype=RGB565 BMP:", false},
                       Case{"-define bmp:subtype=RGB555 BMP:", false}}) {
    SCOPED_TRACE(c.options);
    const auto out = dir / "im.bmp";
    std::string options = c.options;
    // The format prefix must stand directly before the output path, so it is split off the
    // options. Without a space rfind gives npos, and npos + 1 is 0, so the whole string is the
    // prefix and the options become empty.
    const std::string prefix = options.substr(options.rfind(' ') + 1);
    options = options.substr(0, options.size() - prefix.size());
    const int status = codec_test::Shell("convert " + codec_test::Quote(c.fewColours ? fewSource : source) +
                                         " " + options + prefix + codec_test::Quote(out));
    ASSERT_EQ(status, 0);
    CBmpCodec codec;
    auto back = DecodeBytes(codec, corvala::testing::ReadFileBytes(out), 24);
    ASSERT_TRUE(back);
    // "RGB5" occurs in both RGB565 and RGB555; the other forms store full 8-bit colours or a
    // palette and must match exactly.
    if (std::string(c.options).find("RGB5") != std::string::npos) {
      // ImageMagick's own reading of its 5-6-5 file is the reference.
      auto reference = codec_test::ImageMagickPixels(out, dir / "im565.ppm");
      ASSERT_TRUE(reference);
      // ImageMagick widens 5 and 6 bits by replicating the top bits; the
      // codec shifts. The top bits agree.
      EXPECT_TRUE(SamePixels(*reference, *back, 3, 0xF8));
      continue;
    }
    EXPECT_TRUE(SamePixels(c.fewColours ? *few : *image, *back, 3));
  }
}

TEST(BmpCodecImageMagick, ReadsBitFieldFilesByTheirMasks) {
  if (!codec_test::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = corvala::testing::MakeTempDir("bmpimmasks");
  auto image = MakePattern(9, 6, 24);
  const auto source = codec_test::WritePpm(*image, "bmp_masks_source.ppm");
  // ImageMagick writes these with an alpha mask (opaque here); its own
  // reading is the reference. Narrow channels are widened differently
  // (ImageMagick shifts 4-bit channels and replicates the top bits of 5-bit
  // ones; the codec scales so that the largest value gives 255): the
  // channels' own bits agree.
  struct Case {
    const char* options;
    // The bits of each channel that both programs must agree on. A 4-bit 8 is 80 when shifted and
    // 88 when scaled, the same under F0.
    BYTE mask;
  } cases[] = {
      {"-alpha set -define bmp:subtype=ARGB4444", 0xF0},
      {"-alpha set -define bmp:subtype=ARGB1555", 0xF8},
      {"-alpha set", 0xFF},  // 32 bits, BGRA masks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const auto out = dir / "masked.bmp";
    ASSERT_EQ(codec_test::Shell("convert " + codec_test::Quote(source) + " " + c.options + " BMP:" +
                                codec_test::Quote(out)),
              0);
    auto reference = codec_test::ImageMagickPixels(out, dir / "masked.ppm");
    ASSERT_TRUE(reference);
    CBmpCodec codec;
    auto back = DecodeBytes(codec, corvala::testing::ReadFileBytes(out), 32);
    ASSERT_TRUE(back);
    CImageBuffer back24(back->GetWidth(), back->GetHeight(), 24);
    for (int y = 0; y < back->GetHeight(); ++y) {
      for (int x = 0; x < back->GetWidth(); ++x) {
        // The reference is compared by colour, so the three colour bytes are copied out here and
        // the fourth is checked separately: a full alpha field of 1, 4 or 8 bits has to come out
        // as 255.
        std::memcpy(back24.GetBits() + y * back24.GetPitch() + x * 3, PixelAt(*back, x, y), 3);
        EXPECT_EQ(PixelAt(*back, x, y)[3], 255) << "opaque at " << x << "," << y;
      }
    }
    EXPECT_TRUE(SamePixels(*reference, back24, 3, c.mask));
  }
}

}  // namespace

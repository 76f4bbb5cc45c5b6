#pragma once
// What the painter and export tests share: pages built from raw cell bytes,
// the built fonts, and reading cells of a painted picture.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "libs/teletext/pages/page_painter.h"
#include "libs/teletext/pages/tests/page_test_support.h"
#include "libs/teletext/pages/ttx_font.h"
#include "testing/build_paths.h"

namespace page_test {

using namespace std::literals;

// The fonts as the build writes them beside the program.
class CBuiltFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CTtxFontSet::SetFolder(TTX_FONT_DIR);
    CTtxFontSet::Load(-1, false);
    // Every font read up front: a test that looks at a glyph before its first
    // paint must not depend on an earlier test in the same process.
    for (int index = 0; index < CTtxFontSet::kFonts; ++index) ASSERT_EQ(CTtxFontSet::Load(index, false), S_OK) << index;
  }
  static void TearDownTestSuite() { CTtxFontSet::SetFolder(""); }
};

// A page of spaces with rows of raw bytes (attribute codes included),
// national option 0 unless set.
struct SRawPage : SPage {
  SRawPage() {
    std::fill(cells.begin(), cells.end(), BYTE{' '});
    record.magazine = 1;
    record.page = 0x00;
    record.rowMask = kRowMaskAll;
  }
  // The bytes from column 0, padded with spaces.
  SRawPage& Cells(int row, std::string_view bytes) {
    for (int column = 0; column < kTextpageColumns; ++column) {
      cells[static_cast<std::size_t>(row * kTextpageColumns + column)] =
          column < static_cast<int>(bytes.size()) ? static_cast<BYTE>(bytes[static_cast<std::size_t>(column)]) : ' ';
    }
    return *this;
  }
  BYTE At(int row, int column) const { return cells[static_cast<std::size_t>(row * kTextpageColumns + column)]; }
};

inline std::uint32_t Px(COLORREF colour) { return STtxCanvas::PixelOf(colour); }
inline std::uint32_t Px(int index) { return STtxCanvas::PixelOf(kTtxColours[index]); }

// The ink of a cell: bit 9 - x of row y set where the pixel is not `paper`.
inline std::array<std::uint16_t, 12> InkOf(const STtxCanvas& canvas, int column, int row, std::uint32_t paper) {
  std::array<std::uint16_t, 12> rows{};
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 10; ++x) {
      if (canvas.At(column * 10 + x, row * 12 + y) != paper) rows[static_cast<std::size_t>(y)] |= 1u << (9 - x);
    }
  }
  return rows;
}

// Whether every pixel of the cell is `pixel`.
inline bool CellIs(const STtxCanvas& canvas, int column, int row, std::uint32_t pixel) {
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 10; ++x) {
      if (canvas.At(column * 10 + x, row * 12 + y) != pixel) return false;
    }
  }
  return true;
}

// The set of pixel values of a cell.
inline std::vector<std::uint32_t> ColoursOf(const STtxCanvas& canvas, int column, int row) {
  std::vector<std::uint32_t> colours;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 10; ++x) {
      const std::uint32_t pixel = canvas.At(column * 10 + x, row * 12 + y);
      if (std::find(colours.begin(), colours.end(), pixel) == colours.end()) colours.push_back(pixel);
    }
  }
  std::sort(colours.begin(), colours.end());
  return colours;
}

inline STtxCanvas Paint(SRawPage& page, const STtxPaintState& state = {}, bool noFlash = false,
                        bool print = false) {
  STtxCanvas canvas;
  EXPECT_EQ(PaintTextpage(&canvas, page.get(), kPaintAllRows, noFlash, print, state), S_OK);
  return canvas;
}

}  // namespace page_test

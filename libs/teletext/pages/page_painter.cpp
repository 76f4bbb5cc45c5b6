// Level 1 painting of a teletext page: the row walk over the spacing
// attributes, the cells drawn from the raster fonts, the double-height pass.

#include "libs/teletext/pages/page_painter.h"

#include <algorithm>
#include <array>
#include <memory>

#include "libs/teletext/pages/ttx_font.h"

namespace {

constexpr int kColumns = kTextpageColumns;
constexpr int kRows = kTextpageRows;
constexpr int kCellWidth = STtxCanvas::kCellWidth;
constexpr int kCellHeight = STtxCanvas::kCellHeight;
constexpr int kWidth = STtxCanvas::kWidth;
// The band of a double-height row that is stretched over two rows.
constexpr int kDoubleBand = 11;
constexpr BYTE kCoveredRow = 255;
constexpr BYTE kSpace = 0x20;

// One cell as it is drawn: the glyph and its final colours.
struct SCell {
  BYTE glyph = kSpace;
  BYTE foreground = 7;
  BYTE background = 0;
  bool doubleHeight = false;
  bool mosaic = false;
};

// The attributes in force while a row is walked.
struct SRowState {
  int foreground = 7;
  int background = 0;
  bool mosaic = false;
  bool separated = false;
  bool hold = false;
  BYTE held = kSpace;
  bool box = false;
  bool doubleHeight = false;
  bool flash = false;
  bool conceal = false;
};

class CRowPainter {
 public:
  CRowPainter(STtxCanvas& canvas, const STtxFont* font, bool noFlash, bool printColours, const STtxPaintState& state)
      : m_canvas(canvas), m_font(font), m_noFlash(noFlash), m_print(printColours), m_state(state) {
    for (int i = 0; i < kTtxColourKey; ++i) m_pixels[static_cast<std::size_t>(i)] = STtxCanvas::PixelOf(kTtxColours[i]);
    m_pixels[kTtxColourKey] = STtxCanvas::PixelOf(state.keyColour);
    m_transparent = (state.displayMode & kModeTransparent) != 0;
    m_reveal = (state.displayMode & kModeReveal) != 0;
  }

  void PaintRow(tTextpage& page, int row);
  void PaintBlankRow(int row);

 private:
  SCell CellOf(const SRowState& state, BYTE glyph, bool boxedCell) const;
  void DrawCell(int column, int row, const SCell& cell);
  void FillCell(int column, int row, std::uint32_t pixel);
  void Underline(int column, int row, std::uint32_t pixel);
  void StretchDoubleHeight(int column, int row);

  STtxCanvas& m_canvas;
  const STtxFont* m_font;
  bool m_noFlash;
  bool m_print;
  const STtxPaintState& m_state;
  std::array<std::uint32_t, kTtxColourCount> m_pixels{};
  bool m_transparent = false;
  bool m_reveal = false;
};

SCell CRowPainter::CellOf(const SRowState& state, BYTE glyph, bool boxedCell) const {
  SCell cell;
  cell.glyph = glyph;
  cell.doubleHeight = state.doubleHeight;
  cell.mosaic = state.mosaic;
  int foreground = state.foreground;
  int background = state.background;
  if (m_print && background == 0) {
    // Paper: white on black is drawn black on white.
    background = 7;
    if (foreground == 7) foreground = 0;
  }
  // The transparent mode shows only boxes: outside them the whole cell is
  // the key colour.
  if (m_transparent && !boxedCell) {
    cell.foreground = kTtxColourKey;
    cell.background = kTtxColourKey;
    return cell;
  }
  const bool concealed = state.conceal && !m_reveal && !m_noFlash;
  const bool flashedOff = state.flash && m_state.flashPhase == 2 && !m_noFlash;
  if (concealed || flashedOff) foreground = background;
  cell.foreground = static_cast<BYTE>(foreground);
  cell.background = static_cast<BYTE>(background);
  return cell;
}

void CRowPainter::FillCell(int column, int row, std::uint32_t pixel) {
  std::uint32_t* at = m_canvas.pixels.data() + row * kCellHeight * kWidth + column * kCellWidth;
  for (int y = 0; y < kCellHeight; ++y, at += kWidth) std::fill(at, at + kCellWidth, pixel);
}

void CRowPainter::DrawCell(int column, int row, const SCell& cell) {
  const std::uint32_t ink = m_pixels[cell.foreground];
  const std::uint32_t paper = m_pixels[cell.background];
  if (!m_font || cell.glyph == kSpace || ink == paper) {
    FillCell(column, row, paper);
    return;
  }
  const STtxFont::SGlyph& glyph = m_font->glyphs[cell.glyph];
  const std::uint32_t difference = ink ^ paper;
  std::uint32_t* at = m_canvas.pixels.data() + row * kCellHeight * kWidth + column * kCellWidth;
  for (int y = 0; y < kCellHeight; ++y, at += kWidth) {
    const std::uint32_t bits = glyph.rows[static_cast<std::size_t>(y)];
    // Without a branch a pixel: paper, or ink where the glyph's bit is set.
    for (int x = 0; x < kCellWidth; ++x) {
      at[x] = paper ^ (difference & (0u - ((bits >> (kCellWidth - 1 - x)) & 1u)));
    }
  }
}

void CRowPainter::Underline(int column, int row, std::uint32_t pixel) {
  const int y = row * kCellHeight + 10;
  const int left = column * kCellWidth;
  const int right = std::min(left + 30, kWidth);
  std::fill(m_canvas.pixels.data() + y * kWidth + left, m_canvas.pixels.data() + y * kWidth + right, pixel);
}

void CRowPainter::StretchDoubleHeight(int column, int row) {
  // The top 11 pixel rows of the cell spread over 24: this row and the
  // next. From the bottom up, so that no source row is overwritten before
  // it is read.
  std::uint32_t* top = m_canvas.pixels.data() + row * kCellHeight * kWidth + column * kCellWidth;
  for (int y = 2 * kCellHeight - 1; y >= 0; --y) {
    const int source = y * kDoubleBand / (2 * kCellHeight);
    if (source == y) continue;
    std::copy(top + source * kWidth, top + source * kWidth + kCellWidth, top + y * kWidth);
  }
}

void CRowPainter::PaintBlankRow(int row) {
  for (int column = 0; column < kColumns; ++column) FillCell(column, row, m_pixels[kTtxColourKey]);
}

void CRowPainter::PaintRow(tTextpage& page, int row) {
  BYTE* cells = page.data + row * kColumns;
  std::array<SCell, kColumns> drawn;
  SRowState state;
  bool anyDoubleHeight = false;
  for (int column = 0; column < kColumns; ++column) {
    const BYTE code = cells[column] & 0x7F;
    // Changes that take effect only after this cell is drawn.
    int laterForeground = -1;
    bool laterMosaic = state.mosaic;
    bool laterBox = state.box;
    BYTE glyph = kSpace;
    if (code < 0x20) {
      switch (code) {
        case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
        case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17:
          // Alpha and mosaic colours: at the cell, or after it while
          // mosaics are held.
          if (state.hold) {
            laterForeground = code & 0x07;
            laterMosaic = code >= 0x10;
          } else {
            state.foreground = code & 0x07;
            state.mosaic = code >= 0x10;
            laterMosaic = state.mosaic;
          }
          break;
        case 0x08:
          if (!m_noFlash) state.flash = true;
          break;
        case 0x09:
          state.flash = false;
          break;
        case 0x0A:
          // End box: this cell already lies outside the box.
          state.box = false;
          laterBox = false;
          state.background = 0;
          break;
        case 0x0B:
          // Start box: the box begins after this cell.
          laterBox = true;
          state.background = 0;
          break;
        case 0x0C:
          state.doubleHeight = false;
          break;
        case 0x0D:
          if (row <= 22) {
            state.doubleHeight = true;
            page.data[(row + 1) * kColumns] = kCoveredRow;
          }
          break;
        case 0x18:
          state.conceal = true;
          break;
        case 0x19:
          state.separated = false;
          break;
        case 0x1A:
          state.separated = true;
          break;
        case 0x1C:
          state.background = 0;
          break;
        case 0x1D:
          if (!state.box) state.background = state.foreground;
          break;
        case 0x1E:
          state.hold = true;
          state.held = kSpace;
          break;
        case 0x1F:
          state.hold = false;
          state.held = kSpace;
          break;
        default:  // 0x0E, 0x0F drawn at normal size; 0x1B escape
          break;
      }
      if (state.hold && state.mosaic) glyph = state.held;
    } else if (state.mosaic && (code < 0x40 || code >= 0x60)) {
      glyph = state.separated ? static_cast<BYTE>(code | 0x80) : static_cast<BYTE>(code + 0x60);
      state.held = glyph;
    } else {
      glyph = code;
    }
    // The box codes themselves lie outside the box: only what they enclose
    // shows in the transparent mode.
    const SCell cell = CellOf(state, glyph, state.box && code != 0x0A && code != 0x0B);
    drawn[static_cast<std::size_t>(column)] = cell;
    anyDoubleHeight = anyDoubleHeight || cell.doubleHeight;
    DrawCell(column, row, cell);
    if (laterForeground >= 0) {
      state.foreground = laterForeground;
      state.mosaic = laterMosaic;
    }
    state.box = laterBox;
  }
  // The hovered link, underlined in the colour of its first cell.
  if (!m_noFlash && m_state.hoverRow == row && m_state.hoverColumn >= 0 && m_state.hoverColumn < kColumns) {
    const SCell& first = drawn[static_cast<std::size_t>(m_state.hoverColumn)];
    if (!first.mosaic) Underline(m_state.hoverColumn, row, m_pixels[first.foreground]);
  }
  if (!anyDoubleHeight || row > 22) return;
  // Double height: double-height cells stretched over this row and the
  // next, the others' backgrounds continued into the next row.
  for (int column = 0; column < kColumns; ++column) {
    const SCell& cell = drawn[static_cast<std::size_t>(column)];
    if (cell.doubleHeight) {
      StretchDoubleHeight(column, row);
    } else {
      FillCell(column, row + 1, m_pixels[cell.background]);
    }
  }
}

}  // namespace

int PaintFontIndex(int nationalOption) {
  return nationalOption >= 0 && nationalOption < CTtxFontSet::kFonts ? nationalOption : 1;
}

HRESULT PaintTextpage(STtxCanvas* canvas, tTextpage* page, DWORD rowMask, bool noFlash, bool printColours,
                      const STtxPaintState& state) {
  if (!canvas) return E_FAIL;
  if (canvas->pixels.size() != static_cast<std::size_t>(STtxCanvas::kWidth * STtxCanvas::kHeight) || !page ||
      !page->data) {
    return S_FALSE;
  }
  const std::uint32_t brush = STtxCanvas::PixelOf(state.brushColour);
  const bool whole = rowMask == kPaintAllRows;
  if (whole && (state.displayMode & kModeBlank)) {
    std::fill(canvas->pixels.begin(), canvas->pixels.end(), brush);
    return S_OK;
  }
  if (state.displayMode & kModeBlank) return S_OK;
  const int fontIndex = PaintFontIndex(page->nationalOption);
  if (!CTtxFontSet::Get(fontIndex)) CTtxFontSet::Load(fontIndex, false);
  const std::shared_ptr<const STtxFont> font = CTtxFontSet::Get(fontIndex);
  CRowPainter painter(*canvas, font.get(), noFlash, printColours, state);
  const bool headerless = (page->controlBits & (kControlSubtitle | kControlNewsflash)) != 0;
  for (int row = 0; row < kRows; ++row) {
    if (!(rowMask & (1u << row))) continue;
    if (page->data[row * kColumns] == kCoveredRow) {
      // A whole repaint fills the canvas with the brush first; every other
      // row is painted over completely, and a covered row is painted by the
      // double-height row above when that one comes before it (the mark
      // is made while painting). Only a row left uncovered keeps the brush.
      const bool covered = row > 0 && row - 1 <= 22 && page->data[(row - 1) * kColumns] != kCoveredRow &&
                           [&] {
                             const BYTE* above = page->data + (row - 1) * kColumns;
                             for (int c = 0; c < kColumns; ++c) {
                               if ((above[c] & 0x7F) == 0x0D) return true;
                             }
                             return false;
                           }();
      if (whole && !covered) {
        std::uint32_t* band = canvas->pixels.data() + row * kCellHeight * kWidth;
        std::fill(band, band + kCellHeight * kWidth, brush);
      }
      continue;
    }
    if ((state.displayMode & kModeTransparent) && headerless && (row == 0 || row == kRows - 1)) {
      painter.PaintBlankRow(row);
      continue;
    }
    painter.PaintRow(*page, row);
  }
  return S_OK;
}

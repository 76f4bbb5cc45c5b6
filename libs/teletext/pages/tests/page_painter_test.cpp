// The page painter with the built fonts: golden pictures of a set of pages
// (CORVALA_UPDATE_GOLDEN=1 writes them anew; look at them before
// committing), the attributes cell by cell, and each font's characters
// against libzvbi's for the same page.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libs/teletext/pages/page_painter.h"
#include "libs/teletext/pages/tests/canvas_png.h"
#include "libs/teletext/pages/tests/painter_support.h"
#include "libs/teletext/pages/ttx_font.h"
#include "testing/teletext/teletext_stream.h"

namespace {

using namespace page_test;

class PagePainterTest : public CBuiltFonts {};

// ---- golden pictures ----------------------------------------------------------------------------

struct SGolden {
  const char* name;
  std::function<void(SRawPage&, STtxPaintState&, bool& noFlash, bool& print)> make;
};

void HeaderRow(SRawPage& page) {
  page.Cells(0, "\x07" "100" "\x07   " "\x03" "CORVALA" "\x07" " 100 Mo 14 Dez" "\x06" "12:34:56"sv);
}

void ColourRows(SRawPage& page) {
  HeaderRow(page);
  page.Cells(1, "\x07" "White " "\x01" "Red " "\x02" "Green " "\x03" "Yellow"sv);
  page.Cells(2, "\x04" "Blue " "\x05" "Magenta " "\x06" "Cyan " "\x07" "White"sv);
  page.Cells(4, "\x01" "\x1D" "\x07" "white on red " "\x1C" " black again"sv);
  page.Cells(5, "\x06" "\x1D" "\x04" "blue on cyan " "\x02" "\x1D" "\x00" "black on green"sv);
  page.Cells(6, "\x05" "\x1D" "\x03" "yellow on magenta"sv);
  page.Cells(8, "German: [ \\ ] { | } ~ and <b> & 100"sv);
  page.Cells(10, "\x03" "The index is on page 200 and 300"sv);
  page.Cells(22, "\x04" "\x1D" "\x07" "A bar in blue across the row"sv);
  page.Cells(24, "\x01" "Red   " "\x02" "Green  " "\x03" "Yellow  " "\x06" "Cyan"sv);
  page.record.nationalOption = 1;
}

const std::vector<SGolden>& Goldens() {
  static const std::vector<SGolden> goldens = {
      {"colours", [](SRawPage& page, STtxPaintState&, bool&, bool&) { ColourRows(page); }},
      {"print_colours",
       [](SRawPage& page, STtxPaintState&, bool& noFlash, bool& print) {
         ColourRows(page);
         noFlash = true;
         print = true;
       }},
      {"mosaics",
       [](SRawPage& page, STtxPaintState&, bool&, bool&) {
         HeaderRow(page);
         page.Cells(1, "\x07" "Contiguous and separated mosaics"sv);
         page.Cells(2, "\x12" " !\"#$%&'()*+,-./0123456789:;<=>?"sv);
         page.Cells(3, "\x12" "`abcdefghijklmnopqrstuvwxyz{|}~\x7F"sv);
         page.Cells(4, "\x13" "\x1A" " !\"#$%&'()*+,-./0123456789:;<=>?"sv);
         page.Cells(5, "\x13" "\x1A" "`abcdefghijklmnopqrstuvwxyz{|}~\x7F"sv);
         page.Cells(7, "\x07" "Held mosaics:"sv);
         page.Cells(8, "\x14" "\x7F" "\x7F" "\x1E" "\x7F" "\x11" "\x15" "\x16" "\x1F" "\x12" "\x7F" "\x17" "\x7F"sv);
         page.Cells(10, "\x07" "Letters in mosaic mode stay letters:"sv);
         page.Cells(11, "\x16" "ABC" "\x7F" "xyz" "\x7F" "[\\]^_@"sv);
         page.Cells(13, "\x11" "\x1D" "\x16" "ppppp" "\x1A" "ppppp" "\x19" "\x7F" "\x7F"sv);
       }},
      {"double_height",
       [](SRawPage& page, STtxPaintState&, bool&, bool&) {
         HeaderRow(page);
         page.Cells(3, "\x07" "Row 3 normal"sv);
         page.Cells(5, "\x0D" "\x03" "DOUBLE HEIGHT" "\x0C" " normal " "\x04" "\x1D" "\x07" "band"sv);
         page.Cells(6, "\x01" "Row 6 must not show"sv);
         page.Cells(7, "\x07" "Row 7 normal"sv);
         page.Cells(22, "\x02" "Row 22"sv);
         page.Cells(23, "\x0D" "\x06" "Row 23: double height ignored"sv);
         page.Cells(24, "\x03" "Row 24 stays"sv);
       }},
      {"concealed",
       [](SRawPage& page, STtxPaintState&, bool&, bool&) {
         HeaderRow(page);
         page.Cells(3, "\x07" "Question: six times seven?"sv);
         page.Cells(4, "\x07" "Answer:" "\x18" "\x03" " forty-two"sv);
       }},
      {"revealed",
       [](SRawPage& page, STtxPaintState& state, bool&, bool&) {
         HeaderRow(page);
         page.Cells(3, "\x07" "Question: six times seven?"sv);
         page.Cells(4, "\x07" "Answer:" "\x18" "\x03" " forty-two"sv);
         state.displayMode = kModeReveal;
       }},
      {"flash_visible",
       [](SRawPage& page, STtxPaintState& state, bool&, bool&) {
         HeaderRow(page);
         page.Cells(4, "\x07" "Steady " "\x08" "\x01" "flashing red" "\x09" " steady"sv);
         state.flashPhase = 1;
       }},
      {"flash_hidden",
       [](SRawPage& page, STtxPaintState& state, bool&, bool&) {
         HeaderRow(page);
         page.Cells(4, "\x07" "Steady " "\x08" "\x01" "flashing red" "\x09" " steady"sv);
         state.flashPhase = 2;
       }},
      {"transparent_boxes",
       [](SRawPage& page, STtxPaintState& state, bool&, bool&) {
         HeaderRow(page);
         page.record.controlBits = kControlSubtitle;
         page.Cells(20, "\x0B" "\x0B" "\x07" "Subtitle in a box" "\x0A" "\x0A"sv);
         page.Cells(21, "\x07" "outside " "\x0B" "\x0B" "\x03" "yellow boxed" "\x0A" "\x0A" " outside"sv);
         page.Cells(24, "\x01" "Row 24 of a subtitle page"sv);
         state.displayMode = kModeTransparent;
         state.keyColour = RGB(0x33, 0x22, 0x11);
       }},
      {"header_and_link",
       [](SRawPage& page, STtxPaintState& state, bool&, bool&) {
         HeaderRow(page);
         page.Cells(2, "\x07" "See page 200 for the news"sv);
         state.hoverColumn = 10;
         state.hoverRow = 2;
       }},
  };
  return goldens;
}

TEST_F(PagePainterTest, PagesMatchTheirGoldenPictures) {
  const bool update = std::getenv("CORVALA_UPDATE_GOLDEN") != nullptr;
  for (const SGolden& golden : Goldens()) {
    SCOPED_TRACE(golden.name);
    SRawPage page;
    STtxPaintState state;
    bool noFlash = false;
    bool print = false;
    golden.make(page, state, noFlash, print);
    const STtxCanvas canvas = Paint(page, state, noFlash, print);
    const std::string path = std::string(TTX_GOLDEN_DIR) + "/" + golden.name + ".png";
    if (update) {
      ASSERT_TRUE(WriteCanvasPng(canvas, path));
      continue;
    }
    STtxCanvas expected;
    ASSERT_TRUE(ReadCanvasPng(path, expected)) << path;
    int differing = 0;
    int first = -1;
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
      if (canvas.pixels[i] == expected.pixels[i]) continue;
      if (first < 0) first = static_cast<int>(i);
      ++differing;
    }
    EXPECT_EQ(differing, 0) << "first at x " << first % 400 << ", y " << first / 400;
  }
}

// ---- cells ------------------------------------------------------------------------------------------

TEST_F(PagePainterTest, CharactersAreTheFontsGlyphsInTheirColours) {
  SRawPage page;
  page.Cells(1, "\x03" "A" "\x04" "\x1D" "\x07" "b"sv);
  const STtxCanvas canvas = Paint(page);
  const auto font = CTtxFontSet::Get(0);
  ASSERT_TRUE(font);
  // 'A' yellow on black; the colour code cell before it a black space.
  EXPECT_TRUE(CellIs(canvas, 0, 1, Px(0)));
  EXPECT_EQ(InkOf(canvas, 1, 1, Px(0)), font->glyphs['A'].rows);
  EXPECT_EQ(ColoursOf(canvas, 1, 1), (std::vector<std::uint32_t>{Px(0), Px(3)}));
  // The new background takes the colour at its cell: blue from there on.
  EXPECT_TRUE(CellIs(canvas, 3, 1, Px(4)));
  EXPECT_EQ(InkOf(canvas, 5, 1, Px(4)), font->glyphs['b'].rows);
  EXPECT_EQ(ColoursOf(canvas, 5, 1), (std::vector<std::uint32_t>{Px(4), Px(7)}));
  // Runs at x = column x 10, rows at y = row x 12: row 0 untouched black.
  EXPECT_TRUE(CellIs(canvas, 1, 0, Px(0)));
}

TEST_F(PagePainterTest, MosaicsHeldMosaicsAndLettersInMosaicMode) {
  SRawPage page;
  page.Cells(1, "\x11" "\x7F" "\x1A" "\x7F" "\x35" "A" "\x1E" "\x12" "\x13" "\x1F" "\x14"sv);
  const STtxCanvas canvas = Paint(page);
  const auto font = CTtxFontSet::Get(0);
  ASSERT_TRUE(font);
  // Contiguous 0x7F (code + 0x60): every pixel red.
  EXPECT_TRUE(CellIs(canvas, 1, 1, Px(1)));
  EXPECT_EQ(InkOf(canvas, 1, 1, Px(0)), font->glyphs[0x7F + 0x60].rows);
  // Separated 0x7F (code | 0x80): gaps left and below.
  EXPECT_EQ(InkOf(canvas, 3, 1, Px(0)), font->glyphs[0xFF].rows);
  EXPECT_EQ(canvas.At(30, 12), Px(0));
  EXPECT_EQ(canvas.At(31, 12), Px(1));
  EXPECT_EQ(canvas.At(31, 12 + 3), Px(0));
  EXPECT_EQ(InkOf(canvas, 4, 1, Px(0)), font->glyphs[0x35 | 0x80].rows);
  // 0x40-0x5F stay letters.
  EXPECT_EQ(InkOf(canvas, 5, 1, Px(0)), font->glyphs['A'].rows);
  // Hold: the hold code resets the held mosaic (a space); colour codes
  // then show the last mosaic drawn, changing colour after their cell.
  EXPECT_TRUE(CellIs(canvas, 6, 1, Px(0)));
  EXPECT_TRUE(CellIs(canvas, 7, 1, Px(0)));  // held: a space still
  // Release: a space, and the colour of 0x13 took effect after its cell.
  EXPECT_TRUE(CellIs(canvas, 9, 1, Px(0)));

  // Held mosaic after a mosaic was drawn under hold.
  SRawPage held;
  held.Cells(1, "\x11" "\x1E" "\x7F" "\x12" "\x13" "\x7F"sv);
  const STtxCanvas heldCanvas = Paint(held);
  EXPECT_TRUE(CellIs(heldCanvas, 2, 1, Px(1)));
  EXPECT_TRUE(CellIs(heldCanvas, 3, 1, Px(1)));  // the green code shows the held block in red
  EXPECT_TRUE(CellIs(heldCanvas, 4, 1, Px(2)));  // green took effect after its cell
  EXPECT_TRUE(CellIs(heldCanvas, 5, 1, Px(3)));
}

TEST_F(PagePainterTest, DoubleHeightCoversTheRowBelowExceptOnRow23) {
  SRawPage page;
  page.Cells(5, "\x0D" "\x03" "H" "\x0C" "n" "\x04" "\x1D"sv);
  page.Cells(6, "\x01" "must not show"sv);
  page.Cells(23, "\x0D" "\x06" "H"sv);
  page.Cells(24, "\x02" "row 24"sv);
  const STtxCanvas canvas = Paint(page);
  const auto font = CTtxFontSet::Get(0);
  ASSERT_TRUE(font);
  EXPECT_EQ(page.At(6, 0), 255);
  EXPECT_EQ(page.At(24, 0), 0x02);  // row 23's code ignored
  // 'H' at column 2: its top 11 pixel rows stretched over 24 (rows 5-6).
  for (int y = 0; y < 24; ++y) {
    const int source = y * 11 / 24;
    for (int x = 0; x < 10; ++x) {
      const bool ink = (font->glyphs['H'].rows[static_cast<std::size_t>(source)] >> (9 - x)) & 1;
      ASSERT_EQ(canvas.At(20 + x, 60 + y), ink ? Px(3) : Px(0)) << "x " << x << " y " << y;
    }
  }
  // 'n' after normal size: drawn at normal height, the row below in its
  // background; so is every cell of row 6 beyond.
  EXPECT_EQ(InkOf(canvas, 4, 5, Px(0)), font->glyphs['n'].rows);
  EXPECT_TRUE(CellIs(canvas, 4, 6, Px(0)));
  EXPECT_TRUE(CellIs(canvas, 6, 6, Px(4)));  // the blue background continued
  EXPECT_TRUE(CellIs(canvas, 39, 6, Px(4)));
  // Row 23 at normal height, row 24 painted as itself.
  EXPECT_EQ(InkOf(canvas, 2, 23, Px(0)), font->glyphs['H'].rows);
  EXPECT_EQ(InkOf(canvas, 1, 24, Px(0)), font->glyphs['r'].rows);
  // A row marked covered with no double height above keeps the brush of a
  // whole repaint.
  SRawPage marked;
  marked.Cells(7, "\xFF" "received as 255"sv);
  STtxPaintState brush;
  brush.brushColour = RGB(1, 2, 3);
  const STtxCanvas stale = Paint(marked, brush);
  EXPECT_TRUE(CellIs(stale, 0, 7, Px(RGB(1, 2, 3))));
  EXPECT_TRUE(CellIs(stale, 39, 7, Px(RGB(1, 2, 3))));
  EXPECT_TRUE(CellIs(stale, 0, 8, Px(0)));
}

TEST_F(PagePainterTest, ConcealFlashPrintAndBlankByCell) {
  struct SCase {
    const char* what;
    WORD mode;
    int phase;
    bool noFlash;
    bool print;
    std::uint32_t ink;    // of the 'X' at column 2 of row 1
    std::uint32_t paper;
  };
  const SCase cases[] = {
      {"concealed", 0, 1, false, false, Px(0), Px(0)},
      {"revealed", kModeReveal, 1, false, false, Px(3), Px(0)},
      {"printed concealed", 0, 1, true, false, Px(3), Px(0)},
      {"flash hidden phase", kModeReveal, 2, false, false, Px(0), Px(0)},
      {"flash not in print", 0, 2, true, true, Px(3), Px(7)},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SRawPage page;
    page.Cells(1, c.phase == 2 ? "\x08" "\x03" "X"sv : "\x18" "\x03" "X"sv);
    STtxPaintState state;
    state.displayMode = c.mode;
    state.flashPhase = c.phase;
    const STtxCanvas canvas = Paint(page, state, c.noFlash, c.print);
    const auto colours = ColoursOf(canvas, 2, 1);
    EXPECT_EQ(canvas.At(20, 12), c.paper);
    EXPECT_NE(std::find(colours.begin(), colours.end(), c.ink), colours.end());
    if (c.ink == c.paper) {
      EXPECT_EQ(colours.size(), 1u);
    }
  }
  // Print colours: white on black becomes black on white; yellow stays
  // yellow on white.
  SRawPage page;
  page.Cells(1, "W" "\x03" "Y"sv);
  const STtxCanvas printed = Paint(page, {}, true, true);
  EXPECT_EQ(ColoursOf(printed, 0, 1), (std::vector<std::uint32_t>{Px(0), Px(7)}));
  EXPECT_EQ(ColoursOf(printed, 2, 1), (std::vector<std::uint32_t>{Px(3), Px(7)}));
  // Blank: the brush only.
  STtxPaintState blank;
  blank.displayMode = kModeBlank;
  blank.brushColour = RGB(1, 2, 3);
  const STtxCanvas blanked = Paint(page, blank);
  EXPECT_TRUE(CellIs(blanked, 0, 1, Px(RGB(1, 2, 3))));
}

TEST_F(PagePainterTest, TransparentModeShowsOnlyBoxesOverTheKeyColour) {
  const COLORREF key = RGB(0x33, 0x22, 0x11);
  SRawPage page;
  page.Cells(0, "HEADER ROW"sv);
  page.Cells(3, "\x0B" "\x0B" "\x07" "word" "\x0A" "\x0A"sv);
  page.Cells(24, "NAV ROW"sv);
  STtxPaintState state;
  state.displayMode = kModeTransparent;
  state.keyColour = key;
  const auto font = CTtxFontSet::Get(0);
  ASSERT_TRUE(font);
  {
    const STtxCanvas canvas = Paint(page, state);
    // The box codes and everything outside the box: key colour.
    for (int column : {0, 1, 7, 8, 9, 39}) EXPECT_TRUE(CellIs(canvas, column, 3, Px(key))) << column;
    // The word on its own black background.
    EXPECT_EQ(InkOf(canvas, 3, 3, Px(0)), font->glyphs['w'].rows);
    EXPECT_TRUE(CellIs(canvas, 2, 3, Px(0)));
    // Text outside boxes does not show either.
    EXPECT_TRUE(CellIs(canvas, 0, 0, Px(key)));
  }
  // A subtitle page: rows 0 and 24 key colour.
  page.record.controlBits = kControlSubtitle;
  const STtxCanvas subtitle = Paint(page, state);
  EXPECT_TRUE(CellIs(subtitle, 0, 0, Px(key)));
  EXPECT_TRUE(CellIs(subtitle, 0, 24, Px(key)));
  EXPECT_EQ(InkOf(subtitle, 3, 3, Px(0)), font->glyphs['w'].rows);
}

TEST_F(PagePainterTest, HoveredLinkUnderlinedExceptInPrintAndMosaics) {
  SRawPage page;
  page.Cells(2, "\x03" "page 200"sv);
  page.Cells(3, "\x13" "200"sv);
  STtxPaintState state;
  state.hoverColumn = 6;
  state.hoverRow = 2;
  const STtxCanvas canvas = Paint(page, state);
  for (int x = 60; x < 90; ++x) EXPECT_EQ(canvas.At(x, 2 * 12 + 10), Px(3)) << x;
  EXPECT_NE(canvas.At(90, 2 * 12 + 10), Px(3));
  const STtxCanvas printed = Paint(page, state, true, false);
  EXPECT_NE(printed.At(61, 2 * 12 + 10), canvas.At(61, 2 * 12 + 10));
  state.hoverColumn = 1;
  state.hoverRow = 3;
  SRawPage mosaic = page;
  const STtxCanvas mosaicCanvas = Paint(mosaic, state);
  SRawPage plain = page;
  const STtxCanvas without = Paint(plain, {});
  EXPECT_EQ(mosaicCanvas.pixels, without.pixels);
}

TEST_F(PagePainterTest, OptionsOutsideTheSetsPaintWithFontOneAndResults) {
  SRawPage page;
  page.Cells(1, "[\\]{|}~"sv);
  page.record.nationalOption = 1;
  const STtxCanvas german = Paint(page);
  for (int option : {8, -1}) {
    page.record.nationalOption = option;
    EXPECT_EQ(Paint(page).pixels, german.pixels) << option;
  }
  page.record.nationalOption = 0;
  EXPECT_NE(Paint(page).pixels, german.pixels);
  EXPECT_STREQ(CTtxFontSet::FontName(8), "WST_Engl");
  EXPECT_STREQ(CTtxFontSet::FontName(-1), "WST_Engl");
  EXPECT_STREQ(CTtxFontSet::FontName(7), "WST_Ruma");

  STtxCanvas canvas;
  EXPECT_EQ(PaintTextpage(nullptr, page.get(), kPaintAllRows, false, false, {}), E_FAIL);
  EXPECT_EQ(PaintTextpage(&canvas, nullptr, kPaintAllRows, false, false, {}), S_FALSE);
  tTextpage empty{};
  EXPECT_EQ(PaintTextpage(&canvas, &empty, kPaintAllRows, false, false, {}), S_FALSE);
  // Only the rows of the mask change.
  STtxCanvas partial;
  partial.pixels.assign(partial.pixels.size(), 0x123456);
  EXPECT_EQ(PaintTextpage(&partial, page.get(), 1u << 1, false, false, {}), S_OK);
  EXPECT_EQ(partial.At(0, 0), 0x123456u);
  EXPECT_EQ(partial.At(0, 24), 0x123456u);
  EXPECT_NE(partial.At(0, 12), 0x123456u);
}

// ---- fonts against libzvbi ------------------------------------------------------------------------

// A page of every code 0x20-0x7F as letters, then as contiguous and
// separated mosaics, sent through libzvbi's decoder with the national
// option and region of the font.
std::vector<std::string> CodeRows() {
  std::vector<std::string> rows;
  std::string letters;
  for (int code = 0x20; code <= 0x7F; ++code) letters += static_cast<char>(code);
  rows.push_back(letters.substr(0, 40));
  rows.push_back(letters.substr(40, 40));
  rows.push_back(letters.substr(80) + std::string(24, ' '));
  for (const char* prefix : {"\x11", "\x11\x1A"}) {
    std::string low = prefix;
    std::string high = prefix;
    for (int code = 0x20; code <= 0x3F; ++code) low += static_cast<char>(code);
    for (int code = 0x60; code <= 0x7F; ++code) high += static_cast<char>(code);
    rows.push_back(low);
    rows.push_back(high);
  }
  return rows;
}

TEST_F(PagePainterTest, EachFontsCharactersEqualLibzvbisForTheSamePage) {
  // libzvbi's regions for the fonts: the first group for options 0-5, the
  // groups holding Turkish (16) and Rumanian (24) for 6 and 7.
  const int regions[8] = {0, 0, 0, 0, 0, 0, 16, 24};
  const std::vector<std::string> rows = CodeRows();
  for (int option = 0; option < 8; ++option) {
    SCOPED_TRACE(CTtxFontSet::FontName(option));
    ASSERT_EQ(CTtxFontSet::Load(option, false), S_OK);
    const auto font = CTtxFontSet::Get(option);
    ASSERT_TRUE(font);
    std::map<std::uint32_t, int> codeOf;
    for (int code = 0; code < 256; ++code) {
      if (font->glyphs[static_cast<std::size_t>(code)].character) codeOf[font->glyphs[static_cast<std::size_t>(code)].character] = code;
    }

    SHeaderFields header;
    header.magazine = 1;
    header.page = 0x23;
    header.national = option;
    header.text = "FONT TEST";
    SlicedFrame frame;
    unsigned line = 7;
    frame.push_back(TeletextLine(MakeHeader(header), line++));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      frame.push_back(TeletextLine(MakeRow(1, static_cast<int>(i) + 1, rows[i]), line++));
    }
    SHeaderFields closing = header;
    closing.page = 0x24;
    frame.push_back(TeletextLine(MakeHeader(closing), line++));
    CZvbiReference reference;
    vbi_teletext_set_default_region(reference.Decoder(), regions[option]);
    reference.Decode(frame);
    reference.Decode(SlicedFrame{TeletextLine(MakeHeader(closing), 7)});
    const std::vector<unsigned> text = reference.PageText(0x123, 0);
    ASSERT_EQ(text.size(), 1000u);

    SRawPage page;
    page.record.nationalOption = option;
    for (std::size_t i = 0; i < rows.size(); ++i) page.Cells(static_cast<int>(i) + 1, rows[i]);
    const STtxCanvas canvas = Paint(page);
    int compared = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      for (int column = 0; column < 40; ++column) {
        unsigned character = text[static_cast<std::size_t>(row * 40 + column)];
        // Where libzvbi differs from EN 300 706: its private code for the
        // Turkish lira sign, and A with caron for the Rumanian A with breve.
        if (character == 0xE800) character = 0x20BA;
        if (option == 7 && character == 0x01CD) character = 0x0102;
        if (option == 7 && character == 0x01CE) character = 0x0103;
        const auto found = codeOf.find(character);
        ASSERT_NE(found, codeOf.end()) << "U+" << std::hex << character << " at row " << std::dec << row
                                       << " column " << column;
        const auto expected = found->second == 0x20 ? std::array<std::uint16_t, 12>{}
                                                     : font->glyphs[static_cast<std::size_t>(found->second)].rows;
        ASSERT_EQ(InkOf(canvas, column, row, Px(0)), expected)
            << "U+" << std::hex << character << " at row " << std::dec << row << " column " << column;
        ++compared;
      }
    }
    EXPECT_EQ(compared, 7 * 40);
  }
}

}  // namespace

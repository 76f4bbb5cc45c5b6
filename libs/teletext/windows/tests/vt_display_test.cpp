// The page renderer on a window offscreen: its start and failures, row 0,
// display modes, typed numbers, links, hover, repaint masks, flashing, the
// copy to the window (zoomed too), printing, its message and callback
// tables, and pages handed over from another thread.

#include <gtest/gtest.h>

#include <QCursor>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "libs/teletext/pages/ttx_font.h"
#include "libs/teletext/windows/tests/window_test_support.h"
#include "platform/ui/print/print_job.h"
#include "platform/ui/print/print_system.h"
#include "testing/test_support.h"
#include "testing/ui/canvas.h"
#include "testing/ui/capture_printer.h"

namespace {

using namespace window_test;

// Runs each test on a real 400 x 300 popup window whose WindowProc hands paint, size, key-up,
// mouse-move and button-up messages to the display. Other messages, the timer's among them, go to
// the base window and not through the host to the display.
class VtDisplayTest : public CBuiltFonts {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Make());
    // The window exists before the display is attached, so messages sent while it is being created
    // go to CWindow alone and never reach a display that has not been started.
    host.display = &display;
    ASSERT_EQ(display.DSP_Init(host.GetSafeHwnd(), 0), S_OK);
    PumpPending();
  }
  void TearDown() override {
    // The display is closed while its window still exists. The pointer is then cleared so that
    // messages sent by DestroyWindow do not reach a closed display.
    display.DSP_Done(true);
    host.display = nullptr;
    host.DestroyWindow();
  }

  // Shows a page as the page store does.
  void Show(SRawPage& page) { ASSERT_EQ(display.DSP_SetBuffer(page.get(), 1), S_OK); }
  // Gives the eight status cells at the left of row 0, read from the copy that DSP_GetBuffer
  // writes into the test's own page. The 32 cells of header text after them are left out.
  std::string Row0() {
    SRawPage out;
    EXPECT_EQ(display.DSP_GetBuffer(out.get()), S_OK);
    return std::string(out.cells.begin(), out.cells.begin() + 8);
  }
  // The picture of the page as the painter paints it alone.
  static STtxCanvas Expected(SRawPage page, const STtxPaintState& state = {}) { return Paint(page, state); }

  CDisplayHost host;
  CVTDisplay display;
};

// A display whose steps of DSP_Init fail on request.
class CFailingDisplay : public CVTDisplay {
 public:
  // The step to fail: 1 the page buffers, 2 the bitmap, 3 the memory context, 0 none. The && in
  // the overrides stops before the real step, so a failing step allocates nothing.
  int failing = 0;

 protected:
  bool MakePageBuffers() override { return failing != 1 && CVTDisplay::MakePageBuffers(); }
  bool MakeBitmap() override { return failing != 2 && CVTDisplay::MakeBitmap(); }
  bool MakeMemoryContext() override { return failing != 3 && CVTDisplay::MakeMemoryContext(); }
};

TEST_F(VtDisplayTest, InitAnswersItsCodesAndStartsBlank) {
  struct SCase {
    int failing;
    HRESULT code;
  };
  // Each step has its own code, so the answer tells which one failed. After any of them there is
  // no picture and DSP_SetBuffer refuses with E_FAIL.
  for (const SCase& c : {SCase{1, kDisplayNoMemory}, SCase{2, kDisplayNoBitmap}, SCase{3, kDisplayNoContext}}) {
    CFailingDisplay failing;
    failing.failing = c.failing;
    EXPECT_EQ(failing.DSP_Init(nullptr, 0), c.code);
    EXPECT_EQ(failing.Picture(), nullptr);
    EXPECT_EQ(failing.DSP_SetBuffer(nullptr, 1), E_FAIL);
    // The same object is started again with the fault removed, so a failed start must leave
    // nothing behind that blocks a later one.
    failing.failing = 0;
    EXPECT_EQ(failing.DSP_Init(nullptr, 0), S_OK);
  }
  // No fonts beside the library: 0x2F770003.
  CTtxFontSet::SetFolder(corvala::testing::MakeTempDir("nofonts").string());
  CTtxFontSet::Load(-1, false);
  {
    CVTDisplay fontless;
    EXPECT_EQ(fontless.DSP_Init(nullptr, 0), kDisplayNoFonts);
    EXPECT_EQ(fontless.Picture(), nullptr);
  }
  // The folder is set on the class and not on an object, so it has to be put back here or later
  // displays would look for their fonts in the empty folder.
  CTtxFontSet::SetFolder(TTX_FONT_DIR);

  // Started: no test page is carried, the page stays spaces, option 1,
  // the picture the black brush.
  SRawPage shown;
  ASSERT_EQ(display.DSP_GetBuffer(shown.get()), S_OK);
  EXPECT_EQ(shown.record.nationalOption, 1);
  EXPECT_TRUE(std::all_of(shown.cells.begin(), shown.cells.end(), [](BYTE c) { return c == ' '; }));
  const STtxCanvas picture = PictureOf(display);
  EXPECT_TRUE(std::all_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t p) { return p == 0; }));
  BYTE cells[1000];
  // The fill value is a mark: DSP_MakeTestpage answers S_OK, yet the first cell still holds 0x55
  // afterwards.
  std::fill(std::begin(cells), std::end(cells), BYTE{0x55});
  EXPECT_EQ(display.DSP_MakeTestpage(cells, 1), S_OK);
  EXPECT_EQ(cells[0], 0x55);
  std::string name;
  // Numbers outside the range, 8 above and -1 below, fall back to the English font, while 4 names
  // its own.
  EXPECT_EQ(display.DSP_InitFontName(8, &name), S_OK);
  EXPECT_EQ(name, "WST_Engl");
  EXPECT_EQ(display.DSP_InitFontName(-1, &name), S_OK);
  EXPECT_EQ(name, "WST_Engl");
  EXPECT_EQ(display.DSP_InitFontName(4, &name), S_OK);
  EXPECT_EQ(name, "WST_Fren");
  char text[64];
  // The last argument picks the form. With false the four bytes are written as numbers, so
  // 0x02000000 gives 2.0.0.0. With true the value reads as a date and a build, the low byte 0x6B
  // being build 107.
  EXPECT_EQ(display.DSP_VersionMakeString(text, sizeof text, 0x02000000, false), S_OK);
  EXPECT_STREQ(text, "2.0.0.0");
  EXPECT_EQ(display.DSP_VersionMakeString(text, sizeof text, 0x3110616B, true), S_OK);
  EXPECT_STREQ(text, "11/06/03 Build 107");
}

TEST_F(VtDisplayTest, Row0StatusFieldForms) {
  struct SCase {
    const char* what;
    WORD mode;
    int page;
    int searched;
    int searching;
    std::string row0;
  };
  // Cell 0 is a colour code: 0x07 for a whole number at rest, 0x02 while typing or searching, 0x03
  // on hold. Cells 1-3 hold the number, whose hex digits are read as decimal ones, and cells 5-7
  // the number searched for or spaces. The literals are split after each code because a hex escape
  // would otherwise swallow the digits that follow it.
  const SCase cases[] = {
      {"whole number", 0, 0x100, -1, 0, "\x07" "100\x07   "},
      {"two digits", 0, 0x45, -1, 0, "\x02" "45 \x07   "},
      {"one digit", 0, 7, -1, 0, "\x02" "7  \x07   "},
      {"on hold", kModeHoldShown, 0x100, -1, 0, "\x03" "100\x07   "},
      {"searching", 0, 0x123, 0x456, 1, "\x02" "123\x07" "456"},
      {"searching, typed in part", 0, 0x12, 0x456, 1, "\x02" "12 \x07" "456"},
      {"no number", 0, -1, -1, 0, "\x07" "888\x07   "},
      {"no number, searching", 0, -1, 0x200, 1, "\x02" "888\x07" "200"},
  };
  SRawPage page;
  Show(page);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The display keeps its hold bit from one case to the next, so a 0 in the table is turned into
    // an explicit release. Without it the cases after "on hold" would still show the hold colour.
    display.DSP_SetDisplayMode(c.mode == 0 ? kModeHoldReleased : c.mode, 0);
    // The field before: green 888, white 777.
    display.DSP_UpdateRow0(0x888, 0x777, 1);
    // Known digits in both halves make a stale cell visible: with no search running, the 777 has
    // to give way to spaces.
    ASSERT_EQ(Row0(), "\x02" "888\x07" "777");
    ASSERT_EQ(display.DSP_UpdateRow0(c.page, c.searched, c.searching), S_OK);
    EXPECT_EQ(Row0(), c.row0);
  }
  // The picture shows row 0 as painted.
  Show(page);
  display.DSP_SetDisplayMode(kModeHoldReleased, 0);
  display.DSP_UpdateRow0(0x100, -1, 0);
  // The reference page gets the status field written straight into its cells, so the painter alone
  // produces what the display should have reached through DSP_UpdateRow0.
  page.Cells(0, "\x07" "100\x07   "sv);
  page.record.nationalOption = 0;
  const STtxCanvas expected = Expected(page);
  const STtxCanvas picture = PictureOf(display);
  // Row 0 is the top 12 lines of the picture, as 25 rows of 12 lines make 300 and 40 columns of 10
  // pixels make 400.
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 12; ++y) ASSERT_EQ(picture.At(x, y), expected.At(x, y)) << x << ", " << y;
  }
  // Subtitle pages keep their row 0 to themselves.
  SRawPage subtitle;
  subtitle.record.controlBits = kControlSubtitle;
  Show(subtitle);
  // The field held 100 until this page came. The spaces show that a subtitle page clears it and
  // that the refused call writes nothing.
  EXPECT_EQ(display.DSP_UpdateRow0(0x100, -1, 0), S_FALSE);
  EXPECT_EQ(Row0(), std::string(8, ' '));
}

TEST_F(VtDisplayTest, DisplayModesStepToggleAndExclude) {
  display.DSP_SetDisplayMode(0, 0);
  std::vector<WORD> sizes;
  for (int i = 0; i < 3; ++i) {
    // The value 2 is a step and not a bit to set: starting from no size it goes to the upper half,
    // then the lower half, then normal size.
    display.DSP_SetDisplayMode(2, 0);
    sizes.push_back(display.DSP_GetDisplayMode());
  }
  EXPECT_EQ(sizes, (std::vector<WORD>{kModeUpperHalf, kModeLowerHalf, kModeNormalSize}));
  display.DSP_SetDisplayMode(4, 0);
  // Both bits of the pair are masked in, so the comparison also proves that the partner went off.
  EXPECT_EQ(display.DSP_GetDisplayMode() & (kModeReveal | kModeConceal), kModeReveal);
  display.DSP_SetDisplayMode(8, 0);
  EXPECT_EQ(display.DSP_GetDisplayMode() & (kModeReveal | kModeConceal), kModeConceal);
  // Transparent with the key from bytes 1-3 of the value: the page's
  // background turns the key colour.
  display.DSP_SetDisplayMode(kModeTransparent, 0x11223300);
  EXPECT_EQ(display.DSP_GetDisplayMode() & (kModeTransparent | kModeOpaque), kModeTransparent);
  // 0x11223300 shifted down by 8 is 0x112233, and a COLORREF keeps red in its low byte. That gives
  // red 0x33, green 0x22 and blue 0x11; the lowest byte of the value takes no part.
  EXPECT_EQ(PictureOf(display).At(200, 150), STtxCanvas::PixelOf(RGB(0x33, 0x22, 0x11)));
  display.DSP_SetDisplayMode(16, 0);
  EXPECT_EQ(display.DSP_GetDisplayMode() & (kModeTransparent | kModeOpaque), kModeOpaque);
  EXPECT_EQ(PictureOf(display).At(200, 150), 0u);
  display.DSP_SetDisplayMode(16, 0);  // already opaque: nothing
  EXPECT_EQ(display.DSP_GetDisplayMode() & (kModeTransparent | kModeOpaque), kModeOpaque);
  // Hold writes row 0 column 0.
  display.DSP_SetDisplayMode(kModeHoldShown, 0);
  EXPECT_EQ(display.DSP_GetDisplayMode() & (kModeHoldShown | kModeHoldReleased), kModeHoldShown);
  EXPECT_EQ(Row0()[0], 0x03);
  display.DSP_SetDisplayMode(kModeHoldReleased, 0);
  EXPECT_EQ(display.DSP_GetDisplayMode() & (kModeHoldShown | kModeHoldReleased), kModeHoldReleased);
  EXPECT_EQ(Row0()[0], 0x07);
  display.DSP_SetDisplayMode(0, 0);
  EXPECT_EQ(display.DSP_GetDisplayMode(), 0);
  // Bits given directly replace their partners; 0x10 and 0x12 (the
  // callback selection) set nothing.
  display.DSP_SetDisplayMode(kModeUpperHalf, 0);
  display.DSP_SetDisplayMode(kModeLowerHalf, 0);
  // 0x12 contains the bits of 2 and 16 used as commands above, yet it neither steps the size nor
  // sets opaque, so the lower half stays alone.
  display.DSP_SetDisplayMode(0x12, 0);
  EXPECT_EQ(display.DSP_GetDisplayMode(), kModeLowerHalf);
}

TEST_F(VtDisplayTest, TypedDigitsMakePageNumbers) {
  SRawPage page;
  Show(page);
  // Teletext pages run from 100 to 899, so a number cannot begin with 9 or 0. The answer 1 says
  // that the key was a digit and was taken, even though row 0 does not change; a key that is no
  // digit answers 0.
  EXPECT_EQ(display.DSP_OnKeyUp('9'), 1);  // ignored first digits
  EXPECT_EQ(display.DSP_OnKeyUp('0'), 1);
  EXPECT_EQ(Row0(), std::string(8, ' '));
  EXPECT_EQ(display.DSP_OnKeyUp('A'), 0);
  EXPECT_EQ(display.DSP_OnKeyUp('1'), 1);
  EXPECT_EQ(display.DSP_OnKeyUp(VK_NUMPAD0), 1);
  EXPECT_EQ(Row0(), "\x02" "10 \x07   ");
  // The third digit answers with the finished page number instead of 1, again with one hex digit
  // for each typed digit.
  EXPECT_EQ(display.DSP_OnKeyUp('0'), 0x100);
  EXPECT_EQ(Row0(), "\x07" "100\x07   ");
  // A complete number starts again.
  EXPECT_EQ(display.DSP_OnKeyUp('2'), 1);
  EXPECT_EQ(Row0(), "\x02" "2  \x07   ");
  // Through the window's messages.
  TypeKey(host.GetWidget(), Qt::Key_3, "3");
  TypeKey(host.GetWidget(), Qt::Key_5, "5");
  EXPECT_EQ(Row0(), "\x07" "235\x07   ");
}

TEST_F(VtDisplayTest, LinksClickedRowsOneTo24ThroughTheZoom) {
  SRawPage page;
  page.Cells(2, "See 200 now"sv);
  // Links are stored by cell, row * 40 + column, and "200" stands in columns 4 to 6. A click
  // answers the link without its 0x4000 bit, so 0x4200 becomes 0x200, while DSP_CheckForLink gives
  // the stored value.
  for (int column = 4; column < 7; ++column) page.links[static_cast<std::size_t>(2 * 40 + column)] = 0x4200;
  page.links[static_cast<std::size_t>(24 * 40 + 1)] = 0x4001;  // "next page"
  page.links[0] = 0x4300;                                      // row 0 never links
  Show(page);
  // Cells are 10 x 12 pixels at this size: x 45 is column 4 and y 29 is row 2.
  EXPECT_EQ(display.DSP_OnLButtonUp(0, 45, 2 * 12 + 5), 0x200);
  EXPECT_EQ(display.DSP_OnLButtonUp(0, 15, 24 * 12 + 5), 1);
  EXPECT_EQ(display.DSP_OnLButtonUp(0, 5, 5), 0);
  EXPECT_EQ(display.DSP_OnLButtonUp(0, 100, 100), 0);
  EXPECT_EQ(display.DSP_CheckForLink(5, 2), 0x4200);
  EXPECT_EQ(display.DSP_CheckForLink(0, 0), 0);
  // Column 40 is one past the last. Taken as a plain index it would land on the first cell of row
  // 3, so the column has to be checked by itself.
  EXPECT_EQ(display.DSP_CheckForLink(40, 2), 0);
  // Zoomed to the upper half, row 2 shows at rows 4-5 of 25.
  display.DSP_SetDisplayMode(2, 0);
  // Zoomed rows are 24 lines high: y 65 falls in row 2, while y 29 falls in row 1, which has no
  // link. Row 24 is not zoomed and keeps its place from y 288 down.
  EXPECT_EQ(display.DSP_OnLButtonUp(0, 45, 5 * 12 + 5), 0x200);
  EXPECT_EQ(display.DSP_OnLButtonUp(0, 45, 2 * 12 + 5), 0);
  EXPECT_EQ(display.DSP_OnLButtonUp(0, 15, 24 * 12 + 5), 1);
  // A window of another size scales the cells.
  display.DSP_SetDisplayMode(kModeNormalSize, 0);
  display.DSP_SetSize(0, 0, 800, 600);
  // At 800 x 600 a cell is 20 x 24 pixels, so x 90 is column 4 and y 58 is row 2.
  EXPECT_EQ(display.DSP_OnLButtonUp(0, 90, 2 * 24 + 10), 0x200);
}

TEST_F(VtDisplayTest, HoverTurnsTheHandOnAndUnderlinesTheLink) {
  SRawPage page;
  page.Cells(2, "\x03" "See 200 now"sv);
  // The colour code takes column 0 and moves the text one cell to the right, so "200" stands in
  // columns 5 to 7, pixels 50 to 79.
  for (int column = 5; column < 8; ++column) page.links[static_cast<std::size_t>(2 * 40 + column)] = 0x4200;
  Show(page);
  PumpPending();
  const int underline = 2 * 12 + 10;
  const std::uint32_t yellow = STtxCanvas::PixelOf(kTtxColours[3]);
  // Over the link's last digit: the underline starts at its first.
  SendMouse(host.GetWidget(), QEvent::MouseMove, QPoint(75, 2 * 12 + 4));
  EXPECT_EQ(host.GetWidget()->cursor().shape(), Qt::PointingHandCursor);
  STtxCanvas picture = PictureOf(display);
  for (int x = 50; x < 80; ++x) EXPECT_EQ(picture.At(x, underline), yellow) << x;
  // The picture changes as the mouse event is handled, but the window is given time to follow. The
  // mask drops the alpha byte of the grabbed pixel, which the picture's values do not carry.
  ASSERT_TRUE(PumpUntil([&] { return (Grab(host).pixel(55, underline) & 0xFFFFFF) == yellow; }));
  // Off the link: arrow, no underline.
  SendMouse(host.GetWidget(), QEvent::MouseMove, QPoint(300, 200));
  EXPECT_EQ(host.GetWidget()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_NE(PictureOf(display).At(55, underline), yellow);
  // Back on, then the mouse leaves the window.
  SendMouse(host.GetWidget(), QEvent::MouseMove, QPoint(55, 2 * 12 + 4));
  EXPECT_EQ(PictureOf(display).At(55, underline), yellow);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(host.GetWidget(), &leave);
  // The host passes on no leave message, so the test waits for the underline to go instead of
  // reading the picture right after the event, as it does for the moves.
  ASSERT_TRUE(PumpUntil([&] { return PictureOf(display).At(55, underline) != yellow; }));
  EXPECT_EQ(host.GetWidget()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(VtDisplayTest, InvalidateRepaintsTheRowsOfItsMask) {
  SRawPage page;
  page.Cells(0, "HEADER"sv);
  page.Cells(3, "\x08" "flash"sv);
  // 0x0D starts double height, so the text of row 5 reaches into row 6. A flash repaint must
  // therefore bring back row 6 as well, although that row has no flash code of its own.
  page.Cells(5, "\x0D" "\x08" "flash tall"sv);
  page.Cells(10, "ten"sv);
  page.Cells(11, "eleven"sv);
  page.Cells(24, "row 24"sv);
  Show(page);
  // Spoil the picture, repaint by mask, see which rows came back.
  auto repainted = [&](int what, int row) {
    {
      auto lock = display.Lock();
      // Picture() hands out a const canvas, and the cast lets the test write into it. The lock
      // covers just this fill and is released at the closing brace, before the display is called.
      auto* picture = const_cast<STtxCanvas*>(display.Picture());
      std::fill(picture->pixels.begin(), picture->pixels.end(), 0x123456u);
    }
    display.DSP_Invalidate(what, row);
    std::vector<int> rows;
    const STtxCanvas picture = PictureOf(display);
    for (int r = 0; r < 25; ++r) {
      if (picture.At(0, r * 12) != 0x123456u) rows.push_back(r);
    }
    return rows;
  };
  EXPECT_EQ(repainted(kInvalidateFlashRows, 0), (std::vector<int>{3, 5, 6}));
  EXPECT_EQ(repainted(kInvalidateRow0, 0), (std::vector<int>{0}));
  EXPECT_EQ(repainted(kInvalidateRow, 10), (std::vector<int>{10}));
  EXPECT_EQ(repainted(kInvalidateRowToo, 11), (std::vector<int>{11}));
  EXPECT_EQ(repainted(kInvalidateRow24, 0), (std::vector<int>{24}));
  EXPECT_EQ(repainted(kInvalidateAll, 0).size(), 25u);
  SRawPage steady;
  Show(steady);
  // With no flashing row on the page there is nothing to repaint, which S_FALSE reports.
  EXPECT_EQ(display.DSP_Invalidate(kInvalidateFlashRows, 0), S_FALSE);
}

TEST_F(VtDisplayTest, TheTimerFlashesEveryHalfSecond) {
  SRawPage page;
  page.Cells(4, "\x07" "Steady " "\x08" "\x01" "flashing"sv);
  Show(page);
  STtxPaintState visible;
  STtxPaintState hidden;
  hidden.flashPhase = 2;
  // A page just shown starts with conceal on, so both references are painted in that mode. They
  // differ in the flash phase alone, where 2 hides the flashing text.
  hidden.displayMode = kModeConceal;
  visible.displayMode = kModeConceal;
  const STtxCanvas on = Expected(page, visible);
  const STtxCanvas off = Expected(page, hidden);
  // If the two references were equal, the comparisons below would pass without proving that
  // anything flashes.
  ASSERT_NE(on.pixels, off.pixels);
  const int phase = display.FlashPhase();
  display.DSP_Timer();
  EXPECT_NE(display.FlashPhase(), phase);
  // The phase at the start is not fixed, so the reference is chosen by the phase the display
  // reports after each tick.
  EXPECT_EQ(PictureOf(display).pixels, display.FlashPhase() == 2 ? off.pixels : on.pixels);
  display.DSP_Timer();
  EXPECT_EQ(PictureOf(display).pixels, display.FlashPhase() == 2 ? off.pixels : on.pixels);
  // The window's timer flips it on its own, and the window follows.
  const int now = display.FlashPhase();
  ASSERT_TRUE(PumpUntil([&] { return display.FlashPhase() != now; }));
  ASSERT_TRUE(PumpUntil([&] { return DifferingPixels(Grab(host), PictureOf(display)) == 0; }));
}

TEST_F(VtDisplayTest, TheWindowShowsThePictureWholeOrZoomed) {
  SRawPage page;
  page.Cells(0, "\x03" "HEADER ROW"sv);
  // The first character is a colour code from 1 to 7, so neighbouring rows differ in colour and a
  // line taken from the wrong row shows up as a difference.
  for (int row = 1; row < 24; ++row) page.Cells(row, std::string(1, static_cast<char>(1 + row % 7)) + "Row text");
  page.Cells(24, "\x06" "Navigation"sv);
  Show(page);
  ASSERT_TRUE(PumpUntil([&] { return DifferingPixels(Grab(host), PictureOf(display)) == 0; }));
  const STtxCanvas picture = PictureOf(display);
  for (WORD zoom : {kModeUpperHalf, kModeLowerHalf}) {
    SCOPED_TRACE(zoom);
    display.DSP_SetDisplayMode(zoom, 0);
    const int first = zoom == kModeUpperHalf ? 0 : 144;
    ASSERT_TRUE(PumpUntil([&] {
      const QImage shot = Grab(host);
      return (shot.pixel(3, 100) & 0xFFFFFF) == picture.At(3, first + 50);
    }));
    const QImage shot = Grab(host);
    int differing = 0;
    for (int y = 0; y < 300; ++y) {
      // Rows 0-287: the half doubled; 288-299: row 24.
      const int source = y < 288 ? first + y * 144 / 288 : 288 + (y - 288);
      for (int x = 0; x < 400; ++x) differing += (shot.pixel(x, y) & 0xFFFFFF) != picture.At(x, source);
    }
    EXPECT_EQ(differing, 0);
  }
  // Onto a context: the picture as shown; a page painted directly.
  display.DSP_SetDisplayMode(kModeNormalSize, 0);
  Canvas canvas(400, 300, 32);
  EXPECT_EQ(display.DSP_Paint(canvas.dc.get()), S_OK);
  EXPECT_EQ(canvas.At(5, 5), RGB(0, 0, 0));
  SRawPage other;
  other.Cells(1, "\x02" "Other page"sv);
  // This form paints a page handed in by the caller, without making it the page shown.
  EXPECT_EQ(display.DSP_Paint(canvas.dc.get(), other.get()), S_OK);
  const STtxCanvas direct = Paint(other, {}, true, false);
  for (int y = 0; y < 300; y += 3) {
    for (int x = 0; x < 400; x += 3) {
      const COLORREF colour = canvas.At(x, y);
      // A COLORREF holds red in its low byte and the picture holds it in the high one, so the
      // colour is converted before comparing. Looking at one pixel in three each way keeps the
      // loop short.
      ASSERT_EQ(STtxCanvas::PixelOf(colour), direct.At(x, y)) << x << ", " << y;
    }
  }
  EXPECT_EQ(other.At(1, 0), 0x02);  // the caller's page is not marked
}

TEST_F(VtDisplayTest, PrintsFittedOnePointSixToOneCentredInPrintColours) {
  SRawPage page;
  page.Cells(1, "\x07" "Printed in black on white"sv);
  page.Cells(3, "\x18" "concealed but printed"sv);
  Show(page);
  EXPECT_EQ(display.DSP_Print(nullptr, nullptr), S_FALSE);
  CapturePrinter printer("Teletext capture", QSize(850, 1100), QRect(25, 25, 800, 1050), 100);
  printer.KeepPixels(true);
  std::unique_ptr<CDC> dc = CreatePrinterDC(printer.Name(), nullptr);
  ASSERT_TRUE(dc);
  DOCINFOA info;
  info.lpszDocName = "Teletext page";
  ASSERT_GT(StartDoc(*dc, info), 0);
  ASSERT_GT(StartPage(*dc), 0);
  // The area is asked of the device context itself, so the checks below hold for whatever
  // printable size it reports.
  const RECT drawn{0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES)};
  EXPECT_EQ(display.DSP_Print(dc.get(), &drawn), S_OK);
  EndPage(*dc);
  EndDoc(*dc);
  const auto& log = printer.GetLog();
  ASSERT_EQ(log.stretches.size(), 1u);
  const RECT destination = log.stretches[0].destination;
  const int width = destination.right - destination.left;
  const int height = destination.bottom - destination.top;
  EXPECT_EQ(width, drawn.right - drawn.left);          // portrait: as wide as the page
  // The printed shape is wider than the picture's own 400 x 300. An area 800 across, for example,
  // gives a height of 800 * 0.625 = 500.
  EXPECT_EQ(height, static_cast<int>(width * 0.625));  // 1.6 : 1
  EXPECT_EQ(destination.left - drawn.left, drawn.right - destination.right);
  EXPECT_EQ(destination.top, drawn.top);
  EXPECT_EQ(log.stretches[0].sourceWidth, 400);
  EXPECT_EQ(log.stretches[0].sourceHeight, 300);
  // On the page: white paper with black text, the concealed line too.
  ASSERT_EQ(log.pages.size(), 1u);
  const QImage& sheet = log.pages[0];
  int dark = 0;
  int white = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const QRgb pixel = sheet.pixel(destination.left + x, destination.top + y);
      // Stretching can leave shades between black and white, so pixels are counted by grey level
      // with a margin at both ends.
      dark += qGray(pixel) < 64;
      white += qGray(pixel) > 240;
    }
  }
  EXPECT_GT(white, width * height * 9 / 10);
  EXPECT_GT(dark, 200);
  // A landscape area: as high as the area, centred across.
  Canvas wide(800, 300, 32);
  const RECT area{0, 0, 800, 300};
  EXPECT_EQ(display.DSP_Print(wide.dc.get(), &area), S_OK);
  // A height of 300 gives a width of 300 / 0.625 = 480, and centring in 800 leaves 160 at each
  // side. Column 159 is thus the last one outside, and 170 lies on the white paper.
  EXPECT_EQ(wide.At(159, 150), RGB(0, 0, 0));  // left of the 480 x 300 picture: untouched
  EXPECT_EQ(wide.At(170, 5), RGB(255, 255, 255));
}

TEST_F(VtDisplayTest, PrintsToPdfDarkOnWhite) {
  if (!corvala::testing::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is missing";
  SRawPage page;
  for (int row = 1; row < 24; row += 2) page.Cells(row, "\x07" "TELETEXT PAGE PRINTED TO A FILE"sv);
  Show(page);
  const std::filesystem::path folder = corvala::testing::MakeTempDir("ttx_pdf");
  PrintJobTarget target;
  target.pdfPath = (folder / "page.pdf").string();
  PrintJobOperations operations;
  operations.printPage = [&](CDC& dc, CPrintInfo& info) { display.DSP_Print(&dc, &info.m_rectDraw); };
  ASSERT_TRUE(RunPrintJob(target, operations));
  // pdftoppm turns the PDF into pixels at 30 dots per inch and adds the page number to the name it
  // is given, which makes page-1.png. The quotes keep a path with spaces in one piece for the
  // shell.
  ASSERT_EQ(std::system(("pdftoppm -r 30 -png '" + target.pdfPath + "' '" + (folder / "page").string() + "'").c_str()),
            0);
  QImage sheet(QString::fromStdString((folder / "page-1.png").string()));
  ASSERT_FALSE(sheet.isNull());
  int dark = 0;
  int white = 0;
  // The picture is placed at the top of the print area, so the upper third of the sheet is where
  // the text is looked for.
  for (int y = 0; y < sheet.height() / 3; ++y) {
    for (int x = 0; x < sheet.width(); ++x) {
      dark += qGray(sheet.pixel(x, y)) < 100;
      white += qGray(sheet.pixel(x, y)) > 230;
    }
  }
  EXPECT_GT(dark, 50);
  EXPECT_GT(white, dark * 3);
}

TEST_F(VtDisplayTest, MessageAndCallbackTables) {
  SRawPage page;
  page.Cells(2, "See 200"sv);
  page.links[static_cast<std::size_t>(2 * 40 + 4)] = 0x4200;
  Show(page);
  const HWND window = host.GetSafeHwnd();
  EXPECT_EQ(display.DSP_DlgProc(window, WM_LBUTTONUP, 0, MakePointLParam(45, 29)), 0x200);
  EXPECT_EQ(display.DSP_DlgProc(window, WM_LBUTTONDOWN, 0, MakePointLParam(45, 29)), 0x200);
  EXPECT_EQ(display.DSP_DlgProc(window, WM_KEYUP, '4', 0), 1);
  EXPECT_EQ(display.DSP_DlgProc(window, WM_KEYUP, 'X', 0), 0);
  EXPECT_EQ(display.DSP_DlgProc(window, WM_TIMER, 1, 0), 0);
  EXPECT_EQ(display.DSP_DlgProc(window, WM_SIZE, 0, MakePointLParam(200, 150)), S_OK);
  // At 200 x 150 a cell is 5 x 6 pixels: x 22 is column 4 and y 14 is row 2, the same link as
  // before.
  EXPECT_EQ(display.DSP_OnLButtonUp(0, 22, 14), 0x200);  // the cells halved
  EXPECT_EQ(display.DSP_DlgProc(window, WM_SIZE, 0, MakePointLParam(400, 300)), S_OK);

  // The store's events.
  EXPECT_EQ(display.DSP_CallbackUI(kPageEventStatus, 0x10, 1, 0, 0, 0), S_OK);
  EXPECT_EQ(display.DSP_CallbackUI(0x12345678, 0, 0, 0, 0, 0), E_FAIL);
  SRawPage next;
  next.Cells(1, "NEXT PAGE"sv);
  next.record.page = 0x23;
  // Pointers travel through the callback as plain integers, so the page is cast on the way in, as
  // are the header row and the buffers below.
  EXPECT_EQ(display.DSP_CallbackUI(kPageEventShowPage, 0, 0, 1, reinterpret_cast<std::uintptr_t>(next.get()), 0), S_OK);
  SRawPage header;
  // The eight 0x15 cells fill the place of the status field. None of them may appear in row 0,
  // which the check further down expects to hold the display's own numbers there.
  header.Cells(0, "\x15\x15\x15\x15\x15\x15\x15\x15" "STATION            12:00:01"sv);
  EXPECT_EQ(display.DSP_CallbackUI(kPageEventHeaderRow, 4, 1, 0, reinterpret_cast<std::uintptr_t>(header.cells.data()), 0),
            S_OK);
  EXPECT_EQ(display.DSP_CallbackUI(kPageEventPageNumber, 0x123, 0x200, 1, 0, 0), S_OK);
  // Both questions for the page answer with the page shown (the export's
  // question too).
  for (DWORD question : {DWORD{kPageEventGetPage}, DWORD{kPageEventExportPage}}) {
    SRawPage out;
    EXPECT_EQ(display.DSP_CallbackUI(question, 0, 0, 0, reinterpret_cast<std::uintptr_t>(out.get()), 0), S_OK);
    EXPECT_EQ(out.record.page, 0x23);
    EXPECT_EQ(out.record.nationalOption, 4);
    EXPECT_EQ(out.Row(1).substr(0, 9), "NEXT PAGE");
    // Row 0 comes from two events: the page number event wrote the first eight cells, and the
    // header event supplied the text after them together with national option 4.
    EXPECT_EQ(out.Row(0), "\x02" "123\x07" "200STATION            12:00:01     ");
    EXPECT_EQ(out.record.data, out.cells.data());  // the caller's buffer kept
  }
  // A record without a data pointer gives DSP_GetBuffer no cells to copy into, unlike the SRawPage
  // records above.
  tTextpage bare{};
  EXPECT_EQ(display.DSP_GetBuffer(&bare), S_OK);
  EXPECT_NE(bare.data, nullptr);  // the display's own
  TtxPageCallback function = nullptr;
  void* context = nullptr;
  EXPECT_EQ(display.DSP_GetCallbackPtrs(&function, &context), S_OK);
  EXPECT_EQ(function, &DisplayCallbackThunk);
  // A void pointer keeps no type, and a base class may lie at another address than the whole
  // object. The cast to the interface is therefore part of what is checked.
  EXPECT_EQ(context, static_cast<ITtxDisplayTarget*>(&display));
}

TEST_F(VtDisplayTest, PagesAndRowsFromTheStore) {
  SRawPage page;
  page.Cells(0, "\x15\x15\x15\x15\x15\x15\x15\x15" "STATION ONE    page 100 12:00:00"sv);
  page.Cells(5, "Body"sv);
  page.Cells(24, "Row 24"sv);
  page.links[static_cast<std::size_t>(5 * 40)] = 0x4100;
  // The number is set before the page arrives, so the check below shows that a new page leaves the
  // status field standing.
  display.DSP_UpdateRow0(0x100, -1, 0);
  ASSERT_EQ(display.DSP_SetBuffer(page.get(), 1), S_OK);
  SRawPage shown;
  display.DSP_GetBuffer(shown.get());
  // Row 0 keeps the status field and the clock; the rest is the page's.
  EXPECT_EQ(shown.Row(0), "\x07" "100\x07   " "STATION ONE    page 100         ");
  EXPECT_EQ(shown.Row(5).substr(0, 4), "Body");
  EXPECT_EQ(shown.Row(24).substr(0, 6), "Row 24");
  EXPECT_EQ(display.DSP_CheckForLink(0, 5), 0x4100);
  // Reveal is undone by a new page (conceal again).
  display.DSP_SetDisplayMode(4, 0);
  display.DSP_SetBuffer(page.get(), 1);
  EXPECT_EQ(display.DSP_GetDisplayMode() & (kModeReveal | kModeConceal), kModeConceal);
  // The clock only, unless searching.
  SRawPage header;
  header.Cells(0, "\x15\x15\x15\x15\x15\x15\x15\x15" "OTHER STATION  page 321 12:00:07"sv);
  // The last argument says whether a search is running. With 0 the last eight cells are taken from
  // the header and the station text of the page shown stays.
  display.DSP_SetRow0(header.cells.data(), 2, 0);
  display.DSP_GetBuffer(shown.get());
  EXPECT_EQ(shown.Row(0), "\x07" "100\x07   " "STATION ONE    page 100 12:00:07");
  EXPECT_EQ(shown.record.nationalOption, 2);
  display.DSP_SetRow0(header.cells.data(), 2, 1);
  display.DSP_GetBuffer(shown.get());
  // While searching, all 32 cells after the status field come from the header. Cell 4 turns to a
  // space and cell 7 to 0x01, the code for red, which colours the header text behind it.
  EXPECT_EQ(shown.Row(0), "\x07" "100   \x01" "OTHER STATION  page 321 12:00:07");
  // No page: rows 0-23 and 24 cleared, links gone.
  display.DSP_SetBuffer(nullptr, 0);
  display.DSP_GetBuffer(shown.get());
  EXPECT_EQ(shown.Row(5), std::string(40, ' '));
  EXPECT_EQ(shown.Row(24), std::string(40, ' '));
  EXPECT_EQ(display.DSP_CheckForLink(0, 5), 0);
  // A subtitle page has no row 0.
  SRawPage subtitle = page;
  subtitle.record.controlBits = kControlSubtitle;
  display.DSP_SetBuffer(subtitle.get(), 1);
  display.DSP_GetBuffer(shown.get());
  EXPECT_EQ(shown.Row(0), std::string(40, ' '));
  // An option outside 0-7 paints with font 1.
  SRawPage eight;
  // These are codes whose shapes differ between national character sets, so a wrong choice of font
  // would change the picture.
  eight.Cells(1, "[\\]{|}~"sv);
  eight.record.nationalOption = 8;
  display.DSP_SetBuffer(eight.get(), 1);
  SRawPage one = eight;
  one.record.nationalOption = 1;
  STtxPaintState conceal;
  conceal.displayMode = kModeConceal;
  EXPECT_EQ(PictureOf(display).pixels, Expected(one, conceal).pixels);
}

TEST_F(VtDisplayTest, PagesFromTheDecodingThreadAreDrawnOnTheWindowsThread) {
  // The window is brought up to date first, so that a repaint still waiting from the start cannot
  // be mistaken for the one the decoder's page causes.
  ASSERT_TRUE(PumpUntil([&] { return DifferingPixels(Grab(host), PictureOf(display)) == 0; }));
  const STtxCanvas before = PictureOf(display);
  SRawPage page;
  page.Cells(1, "\x03" "From the decoder"sv);
  std::thread decoder([&] {
    display.DSP_SetBuffer(page.get(), 1);
    display.DSP_UpdateRow0(0x123, -1, 0);
  });
  // Joining does not run the event loop, so a repaint asked for by the decoder is still waiting
  // when the old picture is compared below.
  decoder.join();
  // The page is taken at once; its picture waits for the window's thread.
  SRawPage shown;
  display.DSP_GetBuffer(shown.get());
  EXPECT_EQ(shown.Row(1).substr(1, 16), "From the decoder");
  EXPECT_EQ(PictureOf(display).pixels, before.pixels);
  // The reference is built from the cells read back and not from the page sent, because those also
  // hold the 123 that the decoder wrote into row 0.
  SRawPage expected = shown;
  STtxPaintState conceal;
  conceal.displayMode = kModeConceal;
  ASSERT_TRUE(PumpUntil([&] { return PictureOf(display).pixels == Expected(expected, conceal).pixels; }));
  ASSERT_TRUE(PumpUntil([&] { return DifferingPixels(Grab(host), PictureOf(display)) == 0; }));
}

}  // namespace

// A teletext page from any bytes through the page painter and every export
// writer: the 68-byte page header, 1,000 cells, then the painting's state
// (display mode, flash phase, no-flash and print flags, key colour, hovered
// cell, row mask); missing bytes count as zero. Nothing is written outside
// the buffers given: the page's cells (guarded on both sides; the painter
// may mark only the first cell of rows 1-23 as covered) and the writers'
// outputs (guarded). The fonts are made in the run's folder from the font
// maker's glyph rows.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/pages/page_export.h"
#include "libs/teletext/pages/page_painter.h"
#include "libs/teletext/pages/page_writers.h"
#include "libs/teletext/pages/ttx_archive.h"
#include "libs/teletext/pages/ttx_font.h"
#include "tools/ttx_font_maker/font_builder.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
// The macro is there so that __LINE__ expands where the check stands; inside CheckAt it would give
// the same line for every failure. Unlike assert, the condition is evaluated in every build, so
// calls made inside Check run.
#define Check(condition) CheckAt((condition), __LINE__)

constexpr std::size_t kHeader = kTextpageFileBytes;
// The painting state in input order: display mode (2 bytes), flash phase, flags, key colour (4),
// hover column, hover row, row mask (4), 14 bytes in all. SeedOf writes these offsets and
// LLVMFuzzerTestOneInput reads them, so a change here must reach both.
constexpr std::size_t kState = 2 + 1 + 1 + 4 + 1 + 1 + 4;
constexpr std::size_t kGuard = 64;
constexpr BYTE kGuardByte = 0xA5;

// Bytes with guards on both sides.
struct SGuarded {
  // Holds guard, payload and guard in one block: for a size of 10 that is 138 bytes, with the
  // payload at 64 to 73. data() and size() show the payload only.
  std::vector<BYTE> bytes;
  explicit SGuarded(std::size_t size) : bytes(size + 2 * kGuard, kGuardByte) {}
  BYTE* data() { return bytes.data() + kGuard; }
  std::size_t size() const { return bytes.size() - 2 * kGuard; }
  bool Intact() const {
    // Walks inwards from both ends at once, so one loop covers both guards.
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (bytes[i] != kGuardByte || bytes[bytes.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
};

void InstallFonts() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the XXXXXX in place, so the string must be writable and holds the real folder
  // name afterwards.
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ttx-fonts-XXXXXX";
  if (!mkdtemp(folder.data())) std::abort();
  for (int set = 0; set < CTtxFontSet::kFonts; ++set) {
    const auto font = ttx_fonts::BuildFont(set);
    if (!font) std::abort();
    const std::vector<BYTE> bytes = font->ToBytes();
    FILE* file = std::fopen((folder + "/" + font->name + ".fon").c_str(), "wb");
    // fclose is checked too, because buffered bytes may reach the disk only there and a full disk
    // would otherwise leave a short font unnoticed.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
      std::abort();
    }
  }
  CTtxFontSet::SetFolder(folder);
}

// Lays out one input as LLVMFuzzerTestOneInput reads it: header, cells, state. Fields not set here
// stay zero, and cells beyond kTextpageDataBytes are cut.
corvala::fuzz::SeedBytes SeedOf(const std::vector<BYTE>& cells, WORD mode, BYTE flags, int national, WORD control) {
  corvala::fuzz::SeedBytes seed(kHeader + kTextpageDataBytes + kState, 0);
  PutLongAt(seed.data() + 0, 1);
  PutLongAt(seed.data() + 16, national);
  PutWordAt(seed.data() + 54, control);
  PutLongAt(seed.data() + 56, static_cast<std::int32_t>(kRowMaskAll));
  std::memcpy(seed.data() + kHeader, cells.data(), std::min<std::size_t>(cells.size(), kTextpageDataBytes));
  BYTE* state = seed.data() + kHeader + kTextpageDataBytes;
  PutWordAt(state, mode);
  // Only the lowest bit counts when this is read back, so 2 gives flash phase 1.
  state[2] = 2;
  state[3] = flags;
  PutLongAt(state + 4, 0x00112233);
  state[8] = 10;
  state[9] = 2;
  PutLongAt(state + 10, static_cast<std::int32_t>(kPaintAllRows));
  return seed;
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  std::vector<BYTE> cells(kTextpageDataBytes, ' ');
  // Text is cut at 40 cells, so a long row can't spill into the next.
  auto row = [&](int r, const std::string& text) { std::memcpy(cells.data() + r * 40, text.data(), std::min<std::size_t>(text.size(), 40)); };
  // Control codes stand in literals of their own because a hex escape takes every hex digit after
  // it: "\x03" joined to "DOUBLE" would be read as \x03D.
  row(1, "\x03" "Gr[~e aus K|ln }ber alles <b>");
  row(2, "\x12" "\x7F\x7F" ",/" "\x1A" "\x7F" "\x1E" "\x13" "\x7F" "\x1F" "\x07" "after");
  row(3, "\x01" "\x1D" "\x07" "white on red" "\x04" "\x1D" "\x03" "yellow");
  row(5, "\x0D" "\x03" "DOUBLE" "\x0C" " normal" "\x08" "\x01" "flash" "\x09");
  row(7, "\x18" "\x02" "concealed");
  row(20, "\x0B" "\x0B" "\x07" "boxed" "\x0A" "\x0A" " outside");
  row(23, "\x0D" "\x06" "row 23");
  add("attributes", SeedOf(cells, 0, 0, 1, 0));
  add("transparent_subtitle", SeedOf(cells, kModeTransparent, 0, 0, kControlSubtitle));
  add("printed", SeedOf(cells, kModeReveal, 3, 4, 0));
  std::vector<BYTE> noise(kTextpageDataBytes);
  // 131 is odd, so the values run through all 256 bytes before repeating: 7, 138, 13 and so on.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<BYTE>(i * 131 + 7);
  add("noise", SeedOf(noise, kModeBlank | kModeUpperHalf, 1, 9, 0x3FC));
}

}  // namespace

// libFuzzer calls this once before the first input, so one set of fonts serves the whole run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  InstallFonts();
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The buffer has a fixed size, so the reads below need no length checks. A longer input is cut;
  // one of 70 bytes fills the header and two cells and leaves the rest zero.
  std::vector<BYTE> input(kHeader + kTextpageDataBytes + kState, 0);
  std::memcpy(input.data(), data, std::min(size, input.size()));

  tTextpage page{};
  const BYTE* header = input.data();
  // The header values are passed on without range checks, so the painter and writers must cope
  // with any number here. Header bytes not read below have no effect.
  page.magazine = ReadLongAt(header + 0);
  page.page = ReadLongAt(header + 4);
  page.subcode = ReadLongAt(header + 8);
  page.nationalOption = ReadLongAt(header + 16);
  page.controlBits = ReadWordAt(header + 54);
  page.rowMask = static_cast<DWORD>(ReadLongAt(header + 56));
  SGuarded cells(kTextpageDataBytes);
  std::memcpy(cells.data(), input.data() + kHeader, kTextpageDataBytes);
  // A snapshot from before painting, to find the cells that the painter changes.
  const std::vector<BYTE> given(cells.data(), cells.data() + kTextpageDataBytes);
  page.data = cells.data();

  const BYTE* raw = input.data() + kHeader + kTextpageDataBytes;
  STtxPaintState state;
  state.displayMode = ReadWordAt(raw);
  state.flashPhase = raw[2] & 1 ? 2 : 1;
  const bool noFlash = raw[3] & 1;
  const bool print = raw[3] & 2;
  state.keyColour = static_cast<COLORREF>(ReadLongAt(raw + 4)) & 0xFFFFFF;
  state.brushColour = state.keyColour;
  // Signed, so 0xFF becomes -1 and the hovered cell can lie outside the page on either side.
  state.hoverColumn = static_cast<signed char>(raw[8]);
  state.hoverRow = static_cast<signed char>(raw[9]);
  const DWORD rowMask = static_cast<DWORD>(ReadLongAt(raw + 10));

  // The painter: only the canvas, and covered-row marks in the cells.
  STtxCanvas canvas;
  Check(PaintTextpage(&canvas, &page, rowMask, noFlash, print, state) == S_OK);
  // The second pass inverts both flags and paints all rows, so each input runs with both values of
  // each flag. It works on the same cells, including marks left by the first pass.
  Check(PaintTextpage(&canvas, &page, kPaintAllRows, !noFlash, !print, state) == S_OK);
  Check(canvas.pixels.size() == static_cast<std::size_t>(STtxCanvas::kWidth * STtxCanvas::kHeight));
  Check(cells.Intact());
  for (int i = 0; i < kTextpageDataBytes; ++i) {
    const BYTE now = cells.data()[i];
    if (now == given[static_cast<std::size_t>(i)]) continue;
    // Index 40 is the start of row 1 and 920 the start of row 23; a change at 960, in row 24,
    // aborts.
    Check(now == 255 && i % 40 == 0 && i >= 40 && i <= 23 * 40);
  }

  // The writers, into guarded buffers.
  SGuarded converted(kTextpageDataBytes);
  Check(ToLatin1(page.data, converted.data(), kTextpageDataBytes) == kTextpageDataBytes);
  Check(converted.Intact());
  for (int i = 0; i < kTextpageDataBytes; ++i) {
    const BYTE c = converted.data()[i];
    // Beyond ASCII only the German umlauts and sharp s may come out, so a covered-row mark of 255
    // must have been converted as well.
    Check(c < 0x80 || c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xDF || c == 0xE4 || c == 0xF6 || c == 0xFC);
  }
  SGuarded text(kTextExportBytes);
  const int written = ToText(converted.data(), text.data(), kTextExportBytes);
  Check(written >= 48 && written <= kTextExportBytes && text.Intact());
  // One byte less than the full size must be refused, even when the text itself would be shorter.
  Check(ToText(converted.data(), text.data(), kTextExportBytes - 1) == 0);
  for (int length : {kExportCells, kTextpageDataBytes}) {
    for (bool fragment : {false, true}) {
      const std::string html = HtmlOfCells(converted.data(), length, "title <&>", fragment);
      SGuarded out(html.size());
      // CopyOut is held to three answers: a null buffer asks for the size, an exact fit returns
      // it, and one byte too few gives 0.
      Check(CopyOut(html, nullptr, 0) == static_cast<int>(html.size()));
      Check(CopyOut(html, out.data(), static_cast<int>(out.size())) == static_cast<int>(html.size()));
      Check(CopyOut(html, out.data(), static_cast<int>(out.size()) - 1) == 0);
      Check(out.Intact());
      // Broadcast markup never reaches the document as markup.
      Check(html.find("<b>") == std::string::npos);
    }
    for (bool screen : {false, true}) {
      const std::string rtf = RtfOfCells(converted.data(), length, screen);
      SGuarded out(rtf.size());
      Check(CopyOut(rtf, out.data(), static_cast<int>(out.size())) == static_cast<int>(rtf.size()));
      Check(out.Intact());
      // The size test comes first because compare would throw if the start position wrapped round
      // on a text shorter than three bytes.
      Check(rtf.size() >= 716 && rtf.compare(rtf.size() - 3, 3, "}\r\n") == 0);
    }
  }
  const std::vector<BYTE> bitmap = BitmapFileOf(canvas);
  Check(bitmap.size() == 480054);
  // Relies on the format constants being consecutive; one added after kExportHtml needs a new
  // upper bound.
  for (int format = kExportBitmap; format <= kExportHtml; ++format) {
    const std::vector<BYTE> bytes = CVTDisplayDLL::ExportBytes(page, format, "page");
    Check(!bytes.empty());
    if (format == kExportRaw) Check(bytes.size() == static_cast<std::size_t>(kExportCells));
    if (format == kExportBitmap) Check(bytes.size() == 480054);
  }
  // Checked again because the exports above were given the same cells.
  Check(cells.Intact());
  return 0;
}

// Teletext pages painted and exported: the 800 pages 100-899 of the page
// store benchmark's carousel (made with libzvbi, testing/teletext), decoded
// once by each side. Ours: the decoder into the page store, every page
// retrieved, then painted whole (PaintTextpage, 400 x 300, 32 bits), painted
// row by row (25 single-row repaints, as the display repaints flashing rows
// and the clock), and exported as text (ToLatin1, ToText) and HTML
// (ToLatin1, HtmlOfCells). The reference in the same run: libzvbi's
// vbi_fetch_vt_page pages drawn with vbi_draw_vt_page (RGBA, 480 x 250),
// row by row with vbi_draw_vt_page_region, and exported with its "text" and
// "html" modules (vbi_export_mem). Figures: medians of kRuns runs taken in
// turns, each going over all pages kRounds times; ours / theirs in pages
// per second (above 1: ours is ahead).

#include <libzvbi.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/core/vbi_decode.h"
#include "libs/teletext/pages/page_painter.h"
#include "libs/teletext/pages/page_store.h"
#include "libs/teletext/pages/page_writers.h"
#include "libs/teletext/pages/ttx_font.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"
#include "testing/teletext/store_routing.h"
#include "tools/ttx_font_maker/font_builder.h"

namespace {

using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kSeconds = 30;  // more than one whole carousel
constexpr int kRuns = 5;
// Each timed measurement covers kRounds passes over the page list, so with 800 pages one
// measurement is 800 x 20 = 16,000 pages.
constexpr int kRounds = 20;

// ---- the pages -----------------------------------------------------------------------------------

struct SOurPage {
  // The record does not own its cells: record.data has to point into this same object's vector.
  // Moving the struct keeps that true, because a moved vector keeps its heap buffer; a plain copy
  // would still point at the source's cells.
  tTextpage record{};
  std::vector<BYTE> cells = std::vector<BYTE>(kTextpageDataBytes);
};

// Feeds the frames through our decoder into a local store, then copies each page found into
// buffers of its own, so the result outlives the store.
std::vector<SOurPage> OurPages(const std::vector<SlicedFrame>& frames) {
  CTtxPageDB store;
  {
    CStoreRouting routing(store);
    CRecordingStation station;
    CFixedClock clock;
    CNullGuideSink guide;
    CVBIDecode decoder(station, clock, guide);
    // The decoder hands its events to ForwardDecoderEvent, while the routing object above ties in
    // the store. Both live only in this block, so decoding has ended before the first page is
    // retrieved.
    decoder.Init(&ForwardDecoderEvent);
    clock.SetSliced();
    for (const SlicedFrame& frame : frames) {
      const std::vector<BYTE> records = SlicedRecords(frame);
      decoder.Decode(records.data(), records.size(), kVbiKindRawLines);
    }
    decoder.Done();
  }
  std::vector<SOurPage> pages;
  // Page numbers carry their decimal digits as hex digits, so page 234 is 0x234: the shift gives
  // magazine 2 and the mask gives page byte 0x34. The loop also passes values such as 0x10A;
  // numbers the store reports no subpages for are skipped.
  for (int number = 0x100; number <= 0x899; ++number) {
    if (store.GetSubpageCountOf(number) == 0) continue;
    SOurPage page;
    page.record.data = page.cells.data();
    if (store.DB_PageRetrieve(number >> 8, number & 0xFF, 0, &page.record) != S_OK) continue;
    // Set again after the retrieval, so that the record points at this page's own cells whatever
    // the call left in the field.
    page.record.data = page.cells.data();
    pages.push_back(std::move(page));
  }
  store.Reset(false, true);
  return pages;
}

// Owns the decoder and a reference on each fetched page. The destructor gives the pages back
// before it deletes the decoder whose cache they come from. Pass it by reference: a copy would
// release the same pages and decoder twice.
struct SZvbiPages {
  vbi_decoder* vbi = vbi_decoder_new();
  std::vector<vbi_page> pages;
  ~SZvbiPages() {
    for (vbi_page& page : pages) vbi_unref_page(&page);
    vbi_decoder_delete(vbi);
  }
};

// Does nothing with the event. It exists because libzvbi decodes teletext only while a handler for
// page events is registered.
void CountPage(vbi_event*, void*) {}

void TheirPages(const std::vector<SlicedFrame>& frames, SZvbiPages& out) {
  vbi_event_handler_register(out.vbi, VBI_EVENT_TTX_PAGE, CountPage, nullptr);
  double time = 0;
  for (const SlicedFrame& frame : frames) {
    // vbi_decode takes a pointer to non-const lines, so it gets a copy and the shared frames stay
    // as they are.
    SlicedFrame lines = frame;
    vbi_decode(out.vbi, lines.data(), static_cast<int>(lines.size()), time);
    // Frames are 1/25 s apart. libzvbi reads the timestamps to notice dropped frames, so they have
    // to advance evenly.
    time += 0.04;
  }
  for (int number = 0x100; number <= 0x899; ++number) {
    // Keeps only numbers whose last two digits are decimal: 0x129 passes, 0x12A and 0x1A0 do not.
    if ((number & 0x0F) > 9 || ((number >> 4) & 0x0F) > 9) continue;
    vbi_page page;
    if (vbi_fetch_vt_page(out.vbi, &page, number, VBI_ANY_SUBNO, VBI_WST_LEVEL_1, 25, FALSE)) {
      // The struct copy takes over the reference from the fetch, so the local page is not released
      // here; the destructor of SZvbiPages does that once.
      out.pages.push_back(page);
    }
  }
}

// The fonts, made in a folder of the run.
std::string InstallFonts() {
  // mkdtemp replaces the six X characters in place, so afterwards the string holds the real folder
  // name. On failure the function returns an empty string and leaves the font folder setting
  // alone.
  std::string folder = (std::filesystem::temp_directory_path() / "ttx-render-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return {};
  for (int set = 0; set < CTtxFontSet::kFonts; ++set) {
    const auto font = ttx_fonts::BuildFont(set);
    const std::vector<BYTE> bytes = font->ToBytes();
    FILE* file = std::fopen((folder + "/" + font->name + ".fon").c_str(), "wb");
    if (file) {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }
  // Called once the font files have been written. The folder has to stay until painting is over;
  // main removes it at the end.
  CTtxFontSet::SetFolder(folder);
  return folder;
}

// `pages` is the total handled in one measurement, rounds included. A wall time of zero prints a
// rate of 0 instead of dividing by it.
void Print(const char* what, const STimes& t, double pages) {
  std::printf("  %-46s wall %7.3f s  %10.0f pages/s  cpu %7.3f s\n", what, t.wall, t.wall > 0 ? pages / t.wall : 0.0,
              t.cpu);
}

// Expects times per page. Speed is the inverse of time, so theirs is divided by ours: 2 ms against
// 6 ms gives 3.00.
void Ratio(const STimes& ours, const STimes& theirs) {
  std::printf("  ours / theirs: %.2f (pages per second; above 1: ours ahead)\n",
              ours.wall > 0 ? theirs.wall / ours.wall : 0.0);
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("start");
  const std::string fonts = InstallFonts();
  const std::vector<SlicedFrame> frames = MakeFullCarouselStream(kSeconds);
  std::vector<SOurPage> ours = OurPages(frames);
  SZvbiPages theirs;
  TheirPages(frames, theirs);
  std::printf("teletext render: %zu pages ours, %zu libzvbi's, %d rounds a run\n", ours.size(), theirs.pages.size(),
              kRounds);
  // An empty list would leave nothing to compare and make the division per page below divide by
  // zero.
  if (ours.empty() || theirs.pages.empty()) return 1;

  STtxCanvas canvas;
  // Room for 41 x 26 characters of 12 x 10 pixels, one column and one row more than the 40 x 25
  // page (480 x 250) drawn into it.
  std::vector<std::uint32_t> rgba(static_cast<std::size_t>(41 * 12 * 26 * 10), 0);
  // Bytes from one pixel line to the next: 40 characters x 12 pixels x 4 bytes = 1920.
  const int rowstride = 40 * 12 * 4;
  std::vector<BYTE> converted(kTextpageDataBytes);
  std::vector<BYTE> text(kTextExportBytes);
  std::vector<char> exported(64 * 1024);
  char* error = nullptr;
  vbi_export* textExport = vbi_export_new("text", &error);
  vbi_export* htmlExport = vbi_export_new("html", &error);
  if (!textExport || !htmlExport) {
    std::printf("libzvbi export modules missing: %s\n", error ? error : "?");
    return 1;
  }

  STimeSeries oursWhole, theirsWhole, oursRows, theirsRows, oursText, theirsText, oursHtml, theirsHtml;
  // Gathers something from most of the measured work and is printed at the end, so those results
  // count as used.
  std::size_t checksum = 0;
  // Both sides take each task one after the other within a run, so a slow change in machine load
  // falls on both and not on one alone.
  for (int run = 0; run < kRuns; ++run) {
    oursWhole.Add(TimeInProcess([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (SOurPage& page : ours) PaintTextpage(&canvas, &page.record, kPaintAllRows, false, false, {});
      }
    }));
    // Read outside the timed block, so it adds nothing to the measured time.
    checksum += canvas.pixels[1234];
    theirsWhole.Add(TimeInProcess([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (vbi_page& page : theirs.pages) vbi_draw_vt_page(&page, VBI_PIXFMT_RGBA32_LE, rgba.data(), 0, 1);
      }
    }));
    oursRows.Add(TimeInProcess([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (SOurPage& page : ours) {
          for (int row = 0; row < kTextpageRows; ++row) {
            // The mask has one bit per row: row 3 gives 1u << 3 = 8, which repaints that row
            // alone. Each call still goes through the whole entry path, which is the cost measured
            // here.
            PaintTextpage(&canvas, &page.record, 1u << row, false, false, {});
          }
        }
      }
    }));
    theirsRows.Add(TimeInProcess([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (vbi_page& page : theirs.pages) {
          for (int row = 0; row < 25; ++row) {
            // Draws 40 columns by 1 row starting at column 0. The target is the start of the
            // buffer each time, so successive rows overwrite one another; only the drawing time
            // matters.
            vbi_draw_vt_page_region(&page, VBI_PIXFMT_RGBA32_LE, rgba.data(), rowstride, 0, row, 40, 1, 0, 1);
          }
        }
      }
    }));
    oursText.Add(TimeInProcess([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (SOurPage& page : ours) {
          // The conversion is timed with the export, here and for HTML, because each export starts
          // from the page's own cells. Its output goes to a shared buffer that the next page
          // overwrites.
          ToLatin1(page.cells.data(), converted.data(), kExportCells);
          checksum += static_cast<std::size_t>(ToText(converted.data(), text.data(), kTextExportBytes));
        }
      }
    }));
    theirsText.Add(TimeInProcess([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (vbi_page& page : theirs.pages) {
          // Both export modules write into the one fixed buffer, so no file access enters the
          // times.
          checksum += static_cast<std::size_t>(vbi_export_mem(textExport, exported.data(), exported.size(), &page));
        }
      }
    }));
    oursHtml.Add(TimeInProcess([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (SOurPage& page : ours) {
          ToLatin1(page.cells.data(), converted.data(), kExportCells);
          checksum += HtmlOfCells(converted.data(), kExportCells, "page", false).size();
        }
      }
    }));
    theirsHtml.Add(TimeInProcess([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (vbi_page& page : theirs.pages) {
          checksum += static_cast<std::size_t>(vbi_export_mem(htmlExport, exported.data(), exported.size(), &page));
        }
      }
    }));
  }
  // The two totals are kept apart because the sides may have found different numbers of pages;
  // each side's times are divided by its own total before the ratio.
  const double ourPages = static_cast<double>(ours.size()) * kRounds;
  const double theirPages = static_cast<double>(theirs.pages.size()) * kRounds;
  // Per page, so that a page more on one side does not count.
  auto perPage = [](const STimes& t, double pages) { return STimes{t.wall / pages, t.cpu / pages}; };
  std::printf("painted whole (medians of %d runs):\n", kRuns);
  Print("ours: PaintTextpage", oursWhole.Medians(), ourPages);
  Print("libzvbi: vbi_draw_vt_page", theirsWhole.Medians(), theirPages);
  Ratio(perPage(oursWhole.Medians(), ourPages), perPage(theirsWhole.Medians(), theirPages));
  std::printf("painted row by row, 25 rows a page:\n");
  Print("ours: PaintTextpage by row mask", oursRows.Medians(), ourPages);
  Print("libzvbi: vbi_draw_vt_page_region", theirsRows.Medians(), theirPages);
  Ratio(perPage(oursRows.Medians(), ourPages), perPage(theirsRows.Medians(), theirPages));
  std::printf("exported as text:\n");
  Print("ours: ToLatin1 and ToText", oursText.Medians(), ourPages);
  Print("libzvbi: \"text\" export", theirsText.Medians(), theirPages);
  Ratio(perPage(oursText.Medians(), ourPages), perPage(theirsText.Medians(), theirPages));
  std::printf("exported as HTML:\n");
  Print("ours: ToLatin1 and HtmlOfCells", oursHtml.Medians(), ourPages);
  Print("libzvbi: \"html\" export", theirsHtml.Medians(), theirPages);
  Ratio(perPage(oursHtml.Medians(), ourPages), perPage(theirsHtml.Medians(), theirPages));
  std::printf("(checksum %zu)\n", checksum);
  vbi_export_delete(textExport);
  vbi_export_delete(htmlExport);
  std::filesystem::remove_all(fonts);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}

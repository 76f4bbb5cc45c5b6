// The teletext page store on 10 minutes of sliced teletext carrying all
// 800 pages 100-899, every tenth with four subpages (25 transmissions of
// the carousel, 480,000 packets), made with libzvbi (testing/teletext).
// Ours: the VBI decoder hands every event to the page store as the
// library's engine does (ForwardDecoderEvent to OnEvent), then every page
// and every subpage is retrieved (DB_PageRetrieve). The reference in the
// same run: libzvbi's vbi_decode with its page cache on the same lines,
// then vbi_fetch_vt_page with navigation for every page and subpage. The
// page store file of the result is saved and loaded again; its times are
// printed beside (libzvbi keeps no such file). Figures: medians of kRuns
// runs taken in turns; ours / theirs in pages handled per second (above
// 1: ours is ahead).

#include <libzvbi.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/core/vbi_decode.h"
#include "libs/teletext/pages/page_store.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"
#include "testing/teletext/store_routing.h"

namespace {

using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kSeconds = 600;
constexpr int kRuns = 5;
constexpr int kSubpagesOfSubpaged = 4;

// ---- ours --------------------------------------------------------------------------------------

void DecodeInto(CTtxPageDB& store, const std::vector<std::vector<BYTE>>& fields) {
  CStoreRouting routing(store);
  CRecordingStation station;
  CFixedClock clock;
  CNullGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  decoder.Init(&ForwardDecoderEvent);
  clock.SetSliced();
  for (const std::vector<BYTE>& field : fields) decoder.Decode(field.data(), field.size(), kVbiKindRawLines);
  decoder.Done();
}

long RetrieveAll(CTtxPageDB& store) {
  std::vector<BYTE> cells(kTextpageDataBytes);
  tTextpage page{};
  page.data = cells.data();
  long retrieved = 0;
  for (int number = 0x100; number <= 0x899; ++number) {
    const LONG count = store.GetSubpageCountOf(number);
    if (count == 0) continue;
    if (store.DB_PageRetrieve(number >> 8, number & 0xFF, 0, &page) == S_OK) ++retrieved;
    for (int subpage = 1; count > 1 && subpage <= count; ++subpage) {
      if (store.DB_PageRetrieve(number >> 8, number & 0xFF, subpage, &page) == S_OK) ++retrieved;
    }
  }
  return retrieved;
}

// ---- libzvbi -----------------------------------------------------------------------------------

void CountPage(vbi_event* event, void* user) {
  if (event->type == VBI_EVENT_TTX_PAGE) ++*static_cast<long*>(user);
}

long TheirsDecodeAndFetch(const std::vector<SlicedFrame>& frames) {
  vbi_decoder* vbi = vbi_decoder_new();
  // libzvbi decodes teletext only while a page handler is registered.
  long pages = 0;
  vbi_event_handler_register(vbi, VBI_EVENT_TTX_PAGE, CountPage, &pages);
  double time = 0;
  std::vector<vbi_sliced> lines;
  for (const SlicedFrame& frame : frames) {
    lines.assign(frame.begin(), frame.end());
    vbi_decode(vbi, lines.data(), static_cast<int>(lines.size()), time);
    time += 0.04;
  }
  long fetched = 0;
  vbi_page page;
  for (int number = 0x100; number <= 0x899; ++number) {
    if ((number & 0x0F) > 9 || ((number >> 4) & 0x0F) > 9) continue;
    if (vbi_fetch_vt_page(vbi, &page, number, VBI_ANY_SUBNO, VBI_WST_LEVEL_1, 25, TRUE)) {
      ++fetched;
      vbi_unref_page(&page);
    }
    // Every tenth page of the carousel (page byte ending in 0) has subpages.
    for (int subno = 1; (number & 0x0F) == 0 && subno <= kSubpagesOfSubpaged; ++subno) {
      if (vbi_fetch_vt_page(vbi, &page, number, subno, VBI_WST_LEVEL_1, 25, TRUE)) {
        ++fetched;
        vbi_unref_page(&page);
      }
    }
  }
  vbi_decoder_delete(vbi);
  return fetched;
}

// `count`: the pages stored, retrieved, fetched, saved or loaded.
void Print(const char* what, const STimes& t, double pages, long count) {
  std::printf("  %-42s wall %7.3f s  %10.0f pages/s  cpu %7.3f s  (%ld)\n", what, t.wall,
              t.wall > 0 ? pages / t.wall : 0.0, t.cpu, count);
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("start");
  const std::vector<SlicedFrame> frames = MakeFullCarouselStream(kSeconds);
  const std::vector<std::vector<BYTE>> fields = SlicedFieldBuffers(frames);
  double packets = 0;
  for (const SlicedFrame& frame : frames) packets += static_cast<double>(frame.size());
  // A page is a header and 23 rows.
  const double pagesSent = packets / 24;
  std::printf("teletext store: %d s of sliced teletext, %.0f packets, %.0f pages sent (800 pages, every tenth with %d "
              "subpages)\n",
              kSeconds, packets, pagesSent, kSubpagesOfSubpaged);

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvala-teletext-store-bench";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "carousel.vtx").string();

  STimeSeries oursStore, oursRetrieve, oursBoth, theirs, save, load;
  long retrieved = 0;
  long fetched = 0;
  long storedPages = 0;
  long loadedPages = 0;
  for (int run = 0; run < kRuns; ++run) {
    {
      CTtxPageDB store;
      const STimes stored = TimeInProcess([&] { DecodeInto(store, fields); });
      const STimes fetchedBack = TimeInProcess([&] { retrieved = RetrieveAll(store); });
      storedPages = 0;
      for (int number = 0x100; number <= 0x899; ++number) storedPages += store.GetSubpageCountOf(number) != 0;
      oursStore.Add(stored);
      oursRetrieve.Add(fetchedBack);
      oursBoth.Add({stored.wall + fetchedBack.wall, stored.cpu + fetchedBack.cpu});
      save.Add(TimeInProcess([&] { store.SaveFile(file.c_str()); }));
    }
    {
      CTtxPageDB store;
      load.Add(TimeInProcess([&] { store.LoadFile(file.c_str()); }));
      loadedPages = 0;
      for (int number = 0x100; number <= 0x899; ++number) loadedPages += store.GetSubpageCountOf(number) != 0;
    }
    theirs.Add(TimeInProcess([&] { fetched = TheirsDecodeAndFetch(frames); }));
  }
  const STimes ours = oursBoth.Medians();
  const STimes reference = theirs.Medians();
  std::printf("decode, store and retrieve (medians of %d runs):\n", kRuns);
  Print("ours: decoder into the page store", oursStore.Medians(), pagesSent, storedPages);
  Print("ours: every page and subpage retrieved", oursRetrieve.Medians(), static_cast<double>(retrieved), retrieved);
  Print("ours: both", ours, pagesSent, retrieved);
  Print("libzvbi: vbi_decode and vbi_fetch_vt_page", reference, pagesSent, fetched);
  std::printf("  ours / theirs: %.2f (pages per second; above 1: ours ahead)\n",
              ours.wall > 0 ? reference.wall / ours.wall : 0.0);
  const auto size = std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0;
  std::printf("page store file (%ju bytes, %ld pages):\n", static_cast<std::uintmax_t>(size), loadedPages);
  Print("save", save.Medians(), static_cast<double>(loadedPages), loadedPages);
  Print("load", load.Medians(), static_cast<double>(loadedPages), loadedPages);
  std::filesystem::remove_all(folder);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}

// The teletext VBI decoder on 10 minutes of sliced teletext (16 lines a
// field, 50 fields a second: 480,000 packets of a carousel of 100 pages,
// every fifth with four subpages), made with libzvbi (testing/teletext),
// handed over as 43-byte sliced records (a buffer per field) and as DVB PES
// packets (a packet per frame). Our decoder works with the program's
// station part (no channel table beside the benchmark: the station is
// named from the page headers) and keeps every finished page in the page
// chains; the reference in the same run is libzvbi's vbi_decode on the
// same lines with its page cache and page events (for the PES form after
// libzvbi's PES demultiplexer). Figures: packets per wall second and CPU
// seconds, medians of kRuns runs taken in turns (the side that goes first
// alternating), and ours / theirs in time, wall and CPU (below 1: ours is
// ahead). An untimed run before prints a checksum of every page and
// subpage our store holds, so that a change of the decoder can be checked
// to store the same pages.

#include <libzvbi.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "libs/teletext/core/channels.h"
#include "libs/teletext/core/text_page.h"
#include "libs/teletext/core/vbi_decode.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kSeconds = 600;
constexpr int kRuns = 15;

// ---- ours --------------------------------------------------------------------------------------

// The page store's part: every finished page into its magazine's chain.
struct SOurStore {
  CTextPage chains[9];
  long pages = 0;
};
SOurStore* g_store = nullptr;

HRESULT StorePage(DWORD eventId, WORD, std::uintptr_t first, std::uintptr_t, LONG) {
  if (eventId != VBIDATA_EVENT_PAGE_DONE || !g_store) return S_OK;
  tTextpage page = *reinterpret_cast<const tTextpage*>(first);
  if (g_store->chains[page.magazine].Add(&page)) ++g_store->pages;
  return S_OK;
}

// FNV-1a over the record fields the decoder sets and the 1,000 cells of
// every page and subpage of the store, in chain order.
struct SChecksum {
  std::uint64_t value = 14695981039346656037ull;
  void Add(const void* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      value ^= static_cast<const BYTE*>(bytes)[i];
      value *= 1099511628211ull;
    }
  }
  void Add(const tTextpage& page) {
    const std::int32_t fields[] = {page.magazine,        page.page,           page.subcode,
                                   page.maxSubpage,      page.nationalOption, page.linkDesignation,
                                   page.linkControl,     page.keyMap,         page.controlBits,
                                   static_cast<std::int32_t>(page.rowMask)};
    Add(fields, sizeof fields);
    Add(page.flofLinks, sizeof page.flofLinks);
    if (page.data) Add(page.data, kTextpageDataBytes);
  }
};

std::uint64_t StoreChecksum(SOurStore& store) {
  SChecksum sum;
  for (int magazine = 1; magazine <= 8; ++magazine) {
    for (CTextPage* element = store.chains[magazine].GetNext(); element; element = element->GetNext()) {
      if (const tTextpage* page = element->GetPage()) sum.Add(*page);
      for (int subpage = 1; subpage <= element->GetMaxSubpage(); ++subpage) {
        if (const tTextpage* page = element->GetData(magazine, element->GetPageNumber() & 0xFF, subpage)) {
          sum.Add(*page);
        }
      }
    }
  }
  return sum.value;
}

long OursRecords(const std::vector<std::vector<BYTE>>& fields, std::uint64_t* checksum = nullptr) {
  SOurStore store;
  g_store = &store;
  CChannels station;
  CFixedClock clock;
  CNullGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  decoder.Init(&StorePage);
  clock.SetSliced();
  for (const std::vector<BYTE>& field : fields) decoder.Decode(field.data(), field.size(), kVbiKindRawLines);
  decoder.Done();
  g_store = nullptr;
  if (checksum) *checksum = StoreChecksum(store);
  return store.pages;
}

long OursPes(const std::vector<std::vector<BYTE>>& packets, std::uint64_t* checksum = nullptr) {
  SOurStore store;
  g_store = &store;
  CChannels station;
  CFixedClock clock;
  CNullGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  decoder.Init(&StorePage);
  for (const std::vector<BYTE>& pes : packets) decoder.Decode(pes.data(), pes.size(), kVbiKindDataUnit);
  decoder.Done();
  g_store = nullptr;
  if (checksum) *checksum = StoreChecksum(store);
  return store.pages;
}

// ---- libzvbi -----------------------------------------------------------------------------------

struct STheirs {
  vbi_decoder* vbi = nullptr;
  double time = 0;
  long pages = 0;
};

void CountPage(vbi_event* event, void* user) {
  if (event->type == VBI_EVENT_TTX_PAGE) ++static_cast<STheirs*>(user)->pages;
}

long TheirsSliced(const std::vector<SlicedFrame>& frames) {
  STheirs theirs;
  theirs.vbi = vbi_decoder_new();
  vbi_event_handler_register(theirs.vbi, VBI_EVENT_TTX_PAGE, CountPage, &theirs);
  for (const SlicedFrame& frame : frames) {
    // vbi_decode reads the lines only; its parameter is not const.
    vbi_decode(theirs.vbi, const_cast<vbi_sliced*>(frame.data()), static_cast<int>(frame.size()), theirs.time);
    theirs.time += 0.04;
  }
  vbi_decoder_delete(theirs.vbi);
  return theirs.pages;
}

vbi_bool DecodeDemuxed(vbi_dvb_demux*, void* user, const vbi_sliced* sliced, unsigned int count, int64_t) {
  auto* theirs = static_cast<STheirs*>(user);
  vbi_decode(theirs->vbi, const_cast<vbi_sliced*>(sliced), static_cast<int>(count), theirs->time);
  theirs->time += 0.04;
  return TRUE;
}

long TheirsPes(const std::vector<std::vector<BYTE>>& packets) {
  STheirs theirs;
  theirs.vbi = vbi_decoder_new();
  vbi_event_handler_register(theirs.vbi, VBI_EVENT_TTX_PAGE, CountPage, &theirs);
  vbi_dvb_demux* demux = vbi_dvb_pes_demux_new(DecodeDemuxed, &theirs);
  for (const std::vector<BYTE>& pes : packets) vbi_dvb_demux_feed(demux, pes.data(), static_cast<unsigned>(pes.size()));
  vbi_dvb_demux_delete(demux);
  vbi_decoder_delete(theirs.vbi);
  return theirs.pages;
}

void Print(const char* what, const STimes& t, double packets, long pages) {
  std::printf("  %-28s wall %8.4f s  %10.0f packets/s  cpu %8.4f s  pages %ld\n", what, t.wall,
              t.wall > 0 ? packets / t.wall : 0.0, t.cpu, pages);
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("start");
  const std::vector<SlicedFrame> frames = MakeCarouselStream(kSeconds);
  const std::vector<std::vector<BYTE>> fields = SlicedFieldBuffers(frames);
  double packets = 0;
  for (const SlicedFrame& frame : frames) packets += static_cast<double>(frame.size());
  const std::vector<std::vector<BYTE>> pes = PesPackets(frames);
  std::printf("teletext decode: %d s of sliced teletext, %.0f packets, %zu field buffers, %zu PES packets\n", kSeconds,
              packets, fields.size(), pes.size());

  std::uint64_t recordsChecksum = 0;
  std::uint64_t pesChecksum = 0;
  const long recordsPages = OursRecords(fields, &recordsChecksum);
  const long pesPages = OursPes(pes, &pesChecksum);
  std::printf("our page store: records %ld pages, checksum %016llx; PES %ld pages, checksum %016llx\n", recordsPages,
              static_cast<unsigned long long>(recordsChecksum), pesPages, static_cast<unsigned long long>(pesChecksum));

  STimeSeries oursRecords, theirsRecords, oursPes, theirsPes;
  long pages[4] = {};
  // One side, then the other; the side that goes first alternates by run.
  auto pair = [](int run, STimeSeries& ours, STimeSeries& theirs, auto&& oursWork, auto&& theirsWork) {
    for (int side = 0; side < 2; ++side) {
      ::sync();
      if ((side + run) % 2 == 0) {
        ours.Add(TimeInProcess(oursWork));
      } else {
        theirs.Add(TimeInProcess(theirsWork));
      }
    }
  };
  for (int run = 0; run < kRuns; ++run) {
    pair(
        run, oursRecords, theirsRecords, [&] { pages[0] = OursRecords(fields); },
        [&] { pages[1] = TheirsSliced(frames); });
    pair(run, oursPes, theirsPes, [&] { pages[2] = OursPes(pes); }, [&] { pages[3] = TheirsPes(pes); });
  }
  const STimes t[4] = {oursRecords.Medians(), theirsRecords.Medians(), oursPes.Medians(), theirsPes.Medians()};
  auto ratio = [](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; };
  std::printf("sliced lines (medians of %d runs):\n", kRuns);
  Print("ours, 43-byte records", t[0], packets, pages[0]);
  Print("libzvbi vbi_decode", t[1], packets, pages[1]);
  std::printf("  ours / theirs in time: wall %.2f, cpu %.2f (below 1: ours ahead)\n", ratio(t[0].wall, t[1].wall),
              ratio(t[0].cpu, t[1].cpu));
  std::printf("DVB PES (medians of %d runs):\n", kRuns);
  Print("ours, PES", t[2], packets, pages[2]);
  Print("libzvbi PES demux + vbi_decode", t[3], packets, pages[3]);
  std::printf("  ours / theirs in time: wall %.2f, cpu %.2f (below 1: ours ahead)\n", ratio(t[2].wall, t[3].wall),
              ratio(t[2].cpu, t[3].cpu));
  corvala::bench::PrintMachineLoad("end");
  return 0;
}

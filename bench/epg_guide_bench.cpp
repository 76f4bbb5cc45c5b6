// The teletext programme guide on a guide of 20 networks and 10,000
// programmes sent on page 1DF (testing/teletext's guide encoder, with the
// station time in packet 8/30), handed over as 43-byte sliced records (a
// buffer per field): the VBI decoder, the guide block decoder and the
// guide database take it in; the database's file (db/EPGData.dat) is
// saved and loaded into a second database, and every chain of it is
// walked. The reference in the same run is libzvbi's vbi_decode over the
// same sliced lines with its page cache and page events. Figures: wall and
// CPU seconds, medians of kRuns runs taken in turns, and ours / theirs in
// wall time (below 1: ours takes less).

#include <libzvbi.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libs/teletext/core/vbi_decode.h"
#include "libs/teletext/guide/epg_block_decoder.h"
#include "libs/teletext/guide/epg_database.h"
#include "testing/teletext/guide_encoder.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kNetworks = 20;
constexpr int kProgrammes = 10000;
constexpr unsigned kMjd = 54277;  // 26 June 2007
constexpr int kRuns = 5;

HRESULT IgnoreEvent(DWORD, WORD, std::uintptr_t, std::uintptr_t, LONG) { return S_OK; }

// ---- ours --------------------------------------------------------------------------------------

// The sliced lines through the VBI decoder and the block decoder into the
// process-wide database (the one constructed last).
void DecodeInto(const std::vector<std::vector<BYTE>>& fields) {
  CEPGBlockDecoder guide;
  guide.SetCallback(&EPGDatabaseDecoderCallback, 0);
  CRecordingStation station;
  CFixedClock clock;
  CVBIDecode decoder(station, clock, guide);
  decoder.Init(&IgnoreEvent);
  clock.SetSliced();
  for (const std::vector<BYTE>& field : fields) decoder.Decode(field.data(), field.size(), kVbiKindRawLines);
  decoder.Done();
}

// Every chain walked node by node, as the guide window lists them: the
// programmes and the characters of their titles.
long WalkChains(CEPGDatabase& database, long& characters) {
  CEPGDatabase::ReadGuard guard(database);
  long programmes = 0;
  characters = 0;
  for (DWORD network = 0; network < database.ChainCount(); ++network) {
    for (auto* node = reinterpret_cast<CEPGProgramming*>(database.Query(kGuideQueryChain, network)); node;
         node = node->GetNext()) {
      const tProgramming* data = node->GetData();
      ++programmes;
      if (data->title) characters += static_cast<long>(std::strlen(data->title));
    }
  }
  return programmes;
}

// ---- libzvbi -----------------------------------------------------------------------------------

struct STheirs {
  long pages = 0;
};

void CountPage(vbi_event* event, void* user) {
  if (event->type == VBI_EVENT_TTX_PAGE) ++static_cast<STheirs*>(user)->pages;
}

long TheirsSliced(const std::vector<SlicedFrame>& frames) {
  STheirs theirs;
  vbi_decoder* vbi = vbi_decoder_new();
  vbi_event_handler_register(vbi, VBI_EVENT_TTX_PAGE, CountPage, &theirs);
  std::vector<vbi_sliced> lines;
  double time = 0;
  for (const SlicedFrame& frame : frames) {
    lines.assign(frame.begin(), frame.end());
    vbi_decode(vbi, lines.data(), static_cast<int>(lines.size()), time);
    time += 0.04;
  }
  vbi_decoder_delete(vbi);
  return theirs.pages;
}

void Print(const char* what, const STimes& t) {
  std::printf("  %-34s wall %8.4f s  cpu %8.4f s\n", what, t.wall, t.cpu);
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("start");
  const SEpgGuide guide = MakeGuide(kNetworks, kProgrammes, kMjd);
  const std::vector<TtxPacket> packets = GuidePackets(GuideBlocks(guide), true, kMjd, 5, 0);
  const std::vector<SlicedFrame> frames = GuideFrames(packets, 32);
  const std::vector<std::vector<BYTE>> fields = SlicedFieldBuffers(frames);
  std::printf("teletext guide: %d networks, %d programmes, %zu packets in %zu frames (%zu field buffers)\n", kNetworks,
              kProgrammes, packets.size(), frames.size(), fields.size());

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvala-epg-guide-bench";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "EPGData.dat").string();

  // The same rows on pages 150 and 151 in turn, which libzvbi keeps in its
  // page cache: it decodes no page function of page 1DF (those rows are
  // dropped) and closes a page only at a header of another page.
  std::vector<TtxPacket> kept;
  {
    SEpgPageOptions options;
    options.rowsPerPage = 23;
    const std::vector<SEpgPage> guidePages = PackGuidePages(GuideBlocks(guide), options);
    for (std::size_t i = 0; i < guidePages.size(); ++i) {
      const std::vector<TtxPacket> pagePackets = GuidePagePackets(guidePages[i], 1, 0x50 + static_cast<int>(i % 2));
      kept.insert(kept.end(), pagePackets.begin(), pagePackets.end());
    }
    kept.push_back(GuideClosingHeader(0, 1, 0x52));
  }
  const std::vector<SlicedFrame> keptFrames = GuideFrames(kept, 32);

  STimeSeries decode, save, load, walk, ours, theirs, theirsKept;
  long decoded = 0, loaded = 0, walked = 0, characters = 0, pages = 0, keptPages = 0;
  std::uintmax_t fileBytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::filesystem::remove(file);
    STimes times[4];
    {
      CEPGDatabase database;
      database.Init(0, file.c_str(), nullptr, 0);
      times[0] = TimeInProcess([&] { DecodeInto(fields); });
      long ignored = 0;
      decoded = WalkChains(database, ignored);
      times[1] = TimeInProcess([&] { database.Save(); });
    }  // (saved once more as it ends)
    fileBytes = std::filesystem::file_size(file);
    {
      CEPGDatabase database;
      times[2] = TimeInProcess([&] { database.Init(0, file.c_str(), nullptr, 0); });
      loaded = static_cast<long>(database.ChainCount());
      times[3] = TimeInProcess([&] { walked = WalkChains(database, characters); });
    }
    decode.Add(times[0]);
    save.Add(times[1]);
    load.Add(times[2]);
    walk.Add(times[3]);
    ours.Add({times[0].wall + times[1].wall + times[2].wall + times[3].wall,
              times[0].cpu + times[1].cpu + times[2].cpu + times[3].cpu});
    theirs.Add(TimeInProcess([&] { pages = TheirsSliced(frames); }));
    theirsKept.Add(TimeInProcess([&] { keptPages = TheirsSliced(keptFrames); }));
  }
  std::filesystem::remove_all(folder);

  const STimes d = decode.Medians(), s = save.Medians(), l = load.Medians(), w = walk.Medians();
  const STimes o = ours.Medians(), t = theirs.Medians(), k = theirsKept.Medians();
  std::printf("medians of %d runs:\n", kRuns);
  Print("ours: lines into the database", d);
  Print("ours: save of the file", s);
  Print("ours: load of the file", l);
  Print("ours: walk of every chain", w);
  Print("ours: all", o);
  Print("libzvbi vbi_decode, page 1DF", t);
  Print("libzvbi vbi_decode, pages 150/151", k);
  std::printf("  programmes decoded %ld, chains loaded %ld, programmes walked %ld (%ld title characters), file %ju "
              "bytes; libzvbi pages %ld on 1DF, %ld on 150/151\n",
              decoded, loaded, walked, characters, fileBytes, pages, keptPages);
  auto ratio = [](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; };
  std::printf("  ours / theirs (below 1: ours takes less; wall, cpu):\n");
  std::printf("    lines into the database / vbi_decode on page 1DF:      %6.2f %6.2f\n", ratio(d.wall, t.wall),
              ratio(d.cpu, t.cpu));
  std::printf("    all of ours / vbi_decode on page 1DF:                  %6.2f %6.2f\n", ratio(o.wall, t.wall),
              ratio(o.cpu, t.cpu));
  std::printf("    lines into the database / vbi_decode on pages 150/151: %6.2f %6.2f\n", ratio(d.wall, k.wall),
              ratio(d.cpu, k.cpu));
  corvala::bench::PrintMachineLoad("end");
  return 0;
}

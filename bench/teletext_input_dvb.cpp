// 10 minutes of a DVB transport stream: MPEG-2 video and MP2 sound made by
// ffmpeg, teletext (a carousel of 100 pages, every fifth with four
// subpages, 32 lines a frame) from libzvbi's TS multiplexer, PAT and PMT
// made by the test support (testing/teletext). Ours: the file read and
// every 188-byte packet through CDVBTeletextDecoder::DecodeTS, each
// teletext PES to CVBIDecode::DecodePES, every finished page into the page
// chains. Theirs: ffmpeg's mpegts demultiplexer and libzvbi_teletextdec
// (-txt_format text, every page) writing the pages as text, timed as a
// process. Its decoder hands out one page per PES packet and drops pages
// beyond the few it buffers ("Buffered too many pages"), each drop counted
// as a decoding error, so it runs with -max_error_rate 1; the pages each
// side gives are printed. Figures: MB of the file per wall second, medians of kRuns runs
// taken in turns, and ours / theirs (above 1: ours is ahead).

#include "bench/teletext_input_bench.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libs/teletext/core/dvb_teletext.h"
#include "libs/teletext/core/text_page.h"
#include "libs/teletext/core/vbi_decode.h"
#include "testing/teletext/dvb_ts.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

using corvala::bench::STimes;
using corvala::bench::STimeSeries;

constexpr int kSeconds = 600;
constexpr int kRuns = 3;

struct SStore {
  CTextPage chains[9];
  long pages = 0;
};
SStore* g_store = nullptr;

HRESULT StorePage(DWORD eventId, WORD, std::uintptr_t first, std::uintptr_t, LONG) {
  if (eventId != VBIDATA_EVENT_PAGE_DONE || !g_store) return S_OK;
  tTextpage page = *reinterpret_cast<const tTextpage*>(first);
  if (g_store->chains[page.magazine].Add(&page)) ++g_store->pages;
  return S_OK;
}

class CEngineDvb : public CDVBTeletextDecoder {
 public:
  explicit CEngineDvb(CVBIDecode& decoder) : m_decoder(decoder) {}
  HRESULT PESComplete(const BYTE* pes, std::size_t length) override {
    return pes ? m_decoder.DecodePES(pes, length) : m_decoder.ChannelChanged(false);
  }

 private:
  CVBIDecode& m_decoder;
};

long Ours(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = corvala::bench::ReadAll(path);
  SStore store;
  g_store = &store;
  CRecordingStation station;
  CFixedClock clock;
  CNullGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  decoder.Init(&StorePage);
  {
    CEngineDvb dvb(decoder);
    dvb.SetPID(kDvbPmtPid);
    for (std::size_t at = 0; at + kTsBytes <= bytes.size(); at += kTsBytes) dvb.DecodeTS(bytes.data() + at, kTsBytes);
  }
  decoder.Done();
  g_store = nullptr;
  return store.pages;
}

long CountPages(const std::filesystem::path& srt) {
  std::ifstream in(srt);
  std::string line;
  long pages = 0;
  while (std::getline(in, line)) pages += line.find("-->") != std::string::npos;
  return pages;
}

void Print(const char* what, const STimes& t, double megabytes, long pages) {
  std::printf("  %-44s wall %7.3f s  %8.2f MB/s  cpu %7.3f s  pages %ld\n", what, t.wall,
              t.wall > 0 ? megabytes / t.wall : 0.0, t.cpu, pages);
}

}  // namespace

int RunDvbInputBench() {
  if (!corvala::bench::HaveTool("ffmpeg")) {
    std::printf("teletext DVB input: ffmpeg is not installed\n");
    return 1;
  }
  const std::filesystem::path folder = corvala::bench::BenchCacheFolder("teletext_input");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path ts = folder / "dvb_teletext_600s.ts";
  if (!std::filesystem::exists(ts)) {
    std::printf("making %s (ffmpeg video and sound, libzvbi teletext)...\n", ts.c_str());
    const std::filesystem::path av = folder / "av_600s.ts";
    const std::vector<SlicedFrame> frames = MakeCarouselStream(kSeconds);
    if (!MakeAvTransportStream(av.string(), kSeconds + 2)) return 1;
    const std::vector<BYTE> stream = MuxDvbTransportStream(av.string(), frames);
    std::filesystem::remove(av, ec);
    if (stream.empty()) return 1;
    const std::filesystem::path part = folder / "dvb_teletext_600s.ts.part";
    std::ofstream(part, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    std::filesystem::rename(part, ts, ec);
    if (ec) return 1;
  }
  const double megabytes = static_cast<double>(std::filesystem::file_size(ts)) / 1e6;
  std::printf("teletext DVB input: %d s transport stream (video, MP2, teletext), %.1f MB\n", kSeconds, megabytes);
  const std::filesystem::path srt = folder / "pages.srt";
  STimeSeries ours, theirs;
  long ourPages = 0, theirPages = 0;
  for (int run = 0; run < kRuns; ++run) {
    ours.Add(corvala::bench::TimeInProcess([&] { ourPages = Ours(ts); }));
    const STimes t = corvala::bench::RunProcess({"ffmpeg", "-nostdin", "-v", "quiet", "-max_error_rate", "1", "-txt_format",
                                                 "text", "-txt_page", "*", "-i", ts.string(), "-map", "0:s:0",
                                                 "-c:s", "srt", "-y", srt.string()});
    if (!t.Ok()) {
      std::printf("  ffmpeg failed\n");
      return 1;
    }
    theirs.Add(t);
    theirPages = CountPages(srt);
  }
  const STimes o = ours.Medians();
  const STimes t = theirs.Medians();
  std::printf("DVB transport stream to pages (medians of %d runs):\n", kRuns);
  Print("ours, DecodeTS + DecodePES + page chains", o, megabytes, ourPages);
  Print("ffmpeg mpegts + libzvbi_teletextdec (text)", t, megabytes, theirPages);
  std::printf("  ours / theirs: %.2f (MB per second; above 1: ours ahead)\n", o.wall > 0 ? t.wall / o.wall : 0.0);
  return 0;
}

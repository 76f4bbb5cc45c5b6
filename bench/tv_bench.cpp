// TV teletext on the simulated tuner against libzvbi, same input, same run.
// Ours: the capture control's VBI graph (our VBI source replaying the
// station's record file 25 frames a second into the VBI decoder filter)
// with the teletext library bound, as the TV window runs it. Theirs:
// libzvbi's vbi_raw_decode and vbi_decode fed the same station's lines at
// 25 frames a second. Figures: CPU per second with teletext on minus off
// (off: ours the graph alone, theirs nothing), and a channel switch until
// the new station's page 100 is stored (median of 20).
//
// tv_bench [SECONDS]   (60 unless given)
#include <libzvbi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "components/capture/vbi_capture_graph.h"
#include "idl/vbi_decoder.h"
#include "libs/teletext/ttx_c_api.h"
#include "libs/teletext/ttx_data_process.h"
#include "platform/com/activation.h"
#include "testing/build_paths.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/station_vbi_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kSwitches = 20;
constexpr auto kFrame = std::chrono::milliseconds(40);
// Upper limit for one switch: if the page never arrives, the loop ends and about 20 s goes into
// the median instead of the benchmark hanging.
constexpr auto kSwitchBound = std::chrono::seconds(20);

// CPU time of the whole process, all threads together, so work done on other threads counts while
// the calling thread sleeps.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU seconds per wall second while `seconds` pass.
double CpuPerSecond(int seconds) {
  const double start = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return (CpuSeconds() - start) / seconds;
}

// Works on its own copy, since it sorts. With an even count it takes the upper of the two middle
// values: for 20 switches index 10, the eleventh smallest. An empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Tells whether the stored page 100 is this station's, by saving it as text and looking for the
// station's name in it. That a page 100 exists is not enough, since it may still be the one from
// the station just left.
bool Page100Names(const fs::path& folder, const std::string& station) {
  const fs::path out = folder / "page100.txt";
  if (TT_PageSave(out.c_str(), 0x100, 0, 2) != S_OK) return false;
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find(station + " ROW 7") != std::string::npos;
}

// One side's results; Ours returns it with both figures zero when its graph or library does not
// start.
struct SFigures {
  double cpu = 0;     // per second, on minus off
  double switchMs = 0;
};

SFigures Ours(const fs::path& folder, int seconds) {
  CVbiCaptureGraph graph({{5, (folder / "ALPHA.vbi").string()}, {12, (folder / "BETA.vbi").string()}});
  if (graph.Start(5) != S_OK) {
    std::printf("  ours: the VBI graph did not start\n");
    return {};
  }
  // Must be measured before the library is initialised on the graph, as this is the cost of the
  // graph alone that is subtracted from the later figure.
  const double off = CpuPerSecond(seconds);
  CTeletextEPG library;
  if (FAILED(library.TtxEPG_Init(nullptr, RECT{0, 0, 0, 1}, graph.Graph(), true, false))) {
    std::printf("  ours: the teletext library did not start\n");
    return {};
  }
  library.SimVBI_Enable(false);
  library.VBI_Decode(1, 0);
  const double on = CpuPerSecond(seconds);
  std::vector<double> switches;
  const char* stations[] = {"ALPHA", "BETA"};
  for (int i = 0; i < kSwitches; ++i) {
    // The graph starts on channel 5, so the first turn goes to BETA on 12 and each later turn
    // changes station too.
    const int target = i % 2 == 0 ? 1 : 0;
    const auto start = Clock::now();
    graph.Tune(target == 1 ? 12 : 5);
    // Polling is part of the measured time: each check writes and reads a text file, and a miss
    // adds a 2 ms sleep.
    while (!Page100Names(folder, stations[target]) && Clock::now() - start < kSwitchBound) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    switches.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // Taken down in the reverse order of the start: decoding off, then the library, and the graph it
  // was given last.
  library.VBI_Decode(0, 0);
  library.TtxEPG_Done();
  graph.Stop();
  return {on - off, Median(switches)};
}

// Set by the page event handler and polled by the switch loop. The handler holds a plain pointer
// to it, so it has to outlive the decoder's last vbi_decode call.
struct SZvbiState {
  std::atomic<bool> page100{false};
};

// Runs libzvbi on the calling thread at the same frame rate. There is no off figure to subtract,
// because without teletext this side does no work.
SFigures Theirs(int seconds) {
  const SRawFormat format = RawFormat1440();
  std::vector<std::vector<BYTE>> frames[2];
  const char* stations[] = {"ALPHA", "BETA"};
  // Both stations are rendered up front, which keeps the cost of making the raw frames out of the
  // CPU and switch figures.
  for (int s = 0; s < 2; ++s) {
    for (const SlicedFrame& frame : StationFrames(stations[s])) frames[s].push_back(RenderRawFrame(frame, format));
  }
  CZvbiRawDecoder raw(format);
  vbi_decoder* vbi = vbi_decoder_new();
  SZvbiState state;
  vbi_event_handler_register(
      vbi, VBI_EVENT_TTX_PAGE,
      [](vbi_event* event, void* data) {
        if (event->ev.ttx_page.pgno == 0x100) static_cast<SZvbiState*>(data)->page100 = true;
      },
      &state);
  vbi_sliced lines[64];
  double time = 0;
  std::size_t next = 0;
  int station = 0;
  // One frame of the tuned station, paced at 25 a second.
  auto deadline = Clock::now();
  // Takes station and next by reference, so the switch loop steers it by assigning them, and the
  // frame list wraps at its end. The deadline moves by a fixed 40 ms rather than from the current
  // time, so one late frame shortens the next wait and the rate holds.
  const auto feed = [&] {
    const auto& frame = frames[station][next++ % frames[station].size()];
    const int count = raw.Decode(frame.data(), lines);
    vbi_decode(vbi, lines, count, time);
    time += 0.04;
    deadline += kFrame;
    std::this_thread::sleep_until(deadline);
  };
  const double start = CpuSeconds();
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) feed();
  const double cpu = (CpuSeconds() - start) / seconds;
  std::vector<double> switches;
  for (int i = 0; i < kSwitches; ++i) {
    station = i % 2 == 0 ? 1 : 0;
    // Each switch starts at the station's first frame, so the wait for page 100 does not depend on
    // where the last one stopped.
    next = 0;
    vbi_channel_switched(vbi, 0);
    // Cleared before any frame of the new station is fed; a flag left from the old station would
    // end the wait at once.
    state.page100 = false;
    const auto begin = Clock::now();
    // Restarts the pacing with the measurement. As feed sleeps after decoding, a page completed in
    // the third frame is timed at about 120 ms.
    deadline = begin;
    while (!state.page100 && Clock::now() - begin < kSwitchBound) feed();
    switches.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  vbi_decoder_delete(vbi);
  return {cpu, Median(switches)};
}

}  // namespace

int main(int argc, char** argv) {
  // At least 1, because the CPU figures are divided by it; text that is not a number also ends up
  // as 1.
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  if (FAILED(EnsureInprocServerRegistered(CORVALA_SORDANE_SERVER, CLSID_SordaneVbiDecoder))) {
    std::printf("the VBI decoder filter could not be registered\n");
    return 1;
  }
  // The process id keeps the folders of two benchmarks running at once apart.
  const fs::path folder = fs::temp_directory_path() / ("tv_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  if (!WriteStationVbiFile(folder / "ALPHA.vbi", "ALPHA") || !WriteStationVbiFile(folder / "BETA.vbi", "BETA")) {
    std::printf("the station files could not be written\n");
    return 1;
  }
  std::printf("tv_bench: %d s of teletext on the simulated tuner a side, %d channel switches\n", seconds, kSwitches);
  const SFigures ours = Ours(folder, seconds);
  const SFigures theirs = Theirs(seconds);
  // Only now, since the graph in Ours replays its station files from this folder and page 100 is
  // saved there at every check.
  fs::remove_all(folder);
  std::printf("  CPU per second, teletext on minus off: ours %.4f s, libzvbi %.4f s\n", ours.cpu, theirs.cpu);
  std::printf("  ours / theirs (CPU): %.2f (goal below 1)\n", theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0.0);
  std::printf("  switch to page 100 stored (median): ours %.0f ms, libzvbi %.0f ms\n", ours.switchMs, theirs.switchMs);
  std::printf("  ours / theirs (switch): %.2f (goal at most 1.1)\n",
              theirs.switchMs > 0 ? ours.switchMs / theirs.switchMs : 0.0);
  return 0;
}

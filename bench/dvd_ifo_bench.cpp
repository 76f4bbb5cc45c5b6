// The copy engine's IFO models on the IFOs of a 2-hour title (about 14,400
// VOBUs, 99 chapters; ffmpeg's MPEG-2 authored once by dvdauthor into the
// benchmark input cache):
// - load: the VIDEO_TS.IFO and VTS_01_0.IFO files read and parsed by
//   CVmgIfo and CVtsIfo, then also rebuilt, against libdvdread's ifoOpen
//   (which runs every ifoRead_ of each file) on the same files, in this
//   process, medians of the runs, printed as ours / theirs;
// - remap cycle: the planning pass, one AddSectorMapping per VOBU (each
//   written two sectors shorter), RemapCells and Build, per VOBU, since the
//   lookups behind it are linear scans.
//
//   dvd_ifo_bench [runs (15)]

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "dvdformat/ifo/vmg_ifo.h"
#include "dvdformat/ifo/vts_ifo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace corvala::bench;

// The cached disc does not record these two values, so after changing either one the `made` marker
// has to go before the title is made again.
constexpr int kSeconds = 7200;
constexpr int kChapters = 99;

// Returns the VIDEO_TS folder, or an empty path when ffmpeg or dvdauthor fails. The `made` file is
// written last, so a run cut short leaves no marker and the next one clears the folder and starts
// over.
fs::path MakeInput() {
  const fs::path dir = BenchCacheFolder("dvd_ifo");
  const fs::path videoTs = dir / "out" / "VIDEO_TS";
  if (fs::exists(dir / "made")) return videoTs;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::printf("making the 2-hour title once (ffmpeg, dvdauthor) in %s\n", dir.c_str());
  const std::string mpg = (dir / "title.mpg").string();
  const std::string encode = "ffmpeg -v error -nostdin -f lavfi -i color=c=gray:s=352x288:r=25 -t " +
                             std::to_string(kSeconds) + " -target pal-dvd -s 352x288 -b:v 300k -g 12 -an -y '" + mpg + "'";
  if (std::system(encode.c_str()) != 0) return {};
  std::string chapters = "0";
  // Start times in whole seconds, rounded down by the integer division: c = 1 gives 7200 / 99 =
  // 72, c = 2 gives 145 and c = 98 gives 7127. With the leading 0 that makes 99 chapters.
  for (int c = 1; c < kChapters; ++c) chapters += "," + std::to_string(c * kSeconds / kChapters);
  std::ofstream(dir / "disc.xml") << "<dvdauthor dest=\"" << (dir / "out").string()
                                  << "\"><vmgm/><titleset><titles><video format=\"pal\"/><pgc><vob file=\"" << mpg
                                  << "\" chapters=\"" << chapters << "\"/></pgc></titles></titleset></dvdauthor>\n";
  // The cd matters because disc.xml and author.log are given as relative names.
  const std::string author = "cd '" + dir.string() + "' && VIDEO_FORMAT=PAL dvdauthor -x disc.xml >author.log 2>&1";
  if (std::system(author.c_str()) != 0) return {};
  fs::remove(mpg);
  std::ofstream(dir / "made") << "made\n";
  return videoTs;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  if (!HaveTool("ffmpeg") || !HaveTool("dvdauthor")) {
    std::printf("dvd_ifo_bench: ffmpeg and dvdauthor are needed\n");
    return 0;
  }
  const fs::path videoTs = MakeInput();
  if (videoTs.empty()) {
    std::printf("dvd_ifo_bench: the input could not be made\n");
    return 1;
  }
  PrintMachineLoad("start");
  // Both models build into this one buffer in turn, each overwriting the last; only a non-zero
  // result is checked, not the bytes.
  std::vector<std::uint8_t> built(kIfoBuildSize);

  std::vector<double> ours, oursParse, theirs;
  std::size_t vobus = 0;
  for (int run = 0; run < runs; ++run) {
    // The clock starts before the files are read, since ifoOpen below also does its own reading.
    auto start = Clock::now();
    const std::vector<std::uint8_t> vmgBytes = ReadAll(videoTs / "VIDEO_TS.IFO");
    const std::vector<std::uint8_t> vtsBytes = ReadAll(videoTs / "VTS_01_0.IFO");
    CVmgIfo vmg;
    CVtsIfo vts;
    const bool parsed = vmg.Parse(vmgBytes.data(), vmgBytes.size()) && vts.Parse(vtsBytes.data(), vtsBytes.size(), false);
    // Taken midway on the same clock: `oursParse` stops here, while `ours` runs on through the
    // builds and so includes this time.
    oursParse.push_back(Ms(Clock::now() - start));
    const bool ok = parsed && vmg.Build(built.data(), 0) != 0 && vts.Build(built.data()) != 0;
    ours.push_back(Ms(Clock::now() - start));
    if (!ok) {
      std::printf("dvd_ifo_bench: our models refused the files\n");
      return 1;
    }
    vobus = vts.Domain(false).vobus.GetSourceCount();

    // Title set 0 is VIDEO_TS.IFO and 1 is VTS_01_0.IFO, the same two files as above. The closes
    // fall inside the measured time.
    start = Clock::now();
    dvd_reader_t* dvd = DVDOpen(videoTs.c_str());
    ifo_handle_t* a = dvd != nullptr ? ifoOpen(dvd, 0) : nullptr;
    ifo_handle_t* b = dvd != nullptr ? ifoOpen(dvd, 1) : nullptr;
    const bool read = a != nullptr && b != nullptr;
    if (a != nullptr) ifoClose(a);
    if (b != nullptr) ifoClose(b);
    if (dvd != nullptr) DVDClose(dvd);
    theirs.push_back(Ms(Clock::now() - start));
    if (!read) {
      std::printf("dvd_ifo_bench: libdvdread could not read the files\n");
      return 1;
    }
  }
  const double o = Median(ours), p = Median(oursParse), t = Median(theirs);
  std::printf("IFO read + parse: %.3f ms / libdvdread ifoOpen %.3f ms = %.2f (ours / theirs, median of %d)\n", p, t, p / t,
              runs);
  std::printf("IFO load (%zu VOBUs, %d chapters): read + parse + build %.3f ms / libdvdread ifoOpen %.3f ms = %.2f "
              "(ours / theirs, median of %d)\n",
              vobus, kChapters, o, t, o / t, runs);

  // The remap cycle.
  const std::vector<std::uint8_t> vtsBytes = ReadAll(videoTs / "VTS_01_0.IFO");
  std::vector<double> cycle;
  // A fifth of the load runs, so 3 for the default 15, and at least one when fewer than 5 are
  // asked for.
  const int cycleRuns = std::max(1, runs / 5);
  for (int run = 0; run < cycleRuns; ++run) {
    // Each run parses a new model, outside the time, because the cycle changes the mappings it
    // holds.
    CVtsIfo vts;
    vts.Parse(vtsBytes.data(), vtsBytes.size(), false);
    const auto start = Clock::now();
    vts.MarkDroppedVobus();
    vts.GetSectorCount(true);
    const CVobuAdmap& map = vts.Domain(false).vobus;
    const std::size_t count = map.GetNewCount();
    std::vector<std::uint32_t> planned(count);
    // The whole plan is copied out before any mapping is added, so the next loop does not depend
    // on what the additions do to the map. VOBU numbers start at 1, the vector's at 0.
    for (std::size_t i = 1; i <= count; ++i) planned[i - 1] = map.GetNew(i);
    for (std::size_t i = 1; i <= count; ++i) {
      // Every earlier VOBU lost two sectors, so the first stays where planned, the second moves
      // down by 2 and the third by 4.
      vts.AddSectorMapping(false, static_cast<std::uint32_t>(i), planned[i - 1] - 2 * static_cast<std::uint32_t>(i - 1));
    }
    // One entry past the last VOBU marks the end of the title VOBs, moved down by two sectors for
    // all `count` VOBUs.
    vts.AddSectorMapping(false, static_cast<std::uint32_t>(count + 1), vts.GetTitleVobSectorCount() - 2 * static_cast<std::uint32_t>(count));
    vts.RemapCells(false);
    const bool ok = vts.Build(built.data()) != 0;
    const double ms = Ms(Clock::now() - start);
    if (!ok) return 1;
    // Milliseconds for the cycle become microseconds per VOBU: 30 ms over 15,000 would be 2 us.
    cycle.push_back(ms * 1000.0 / static_cast<double>(count));
  }
  std::printf("remap cycle: %.3f us per VOBU (%zu VOBUs, median of %d)\n", Median(cycle), vobus, cycleRuns);
  PrintMachineLoad("end");
  return 0;
}

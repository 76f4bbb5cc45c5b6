// DVD-Video copies of a 2 GB fixture disc, ours / theirs in wall and CPU
// time (user + system; a tool's children included):
// - folder to folder by the DVD-Video copy engine against `dvdbackup -M`
//   (the whole disc mirrored);
// - the same disc written to a stdio: DVD+RW by the engine (layout, IFO
//   rebuild, file system and every VOB sector through the device servers)
//   against `genisoimage -dvd-video -udf` writing the same folder to an
//   image and syncing it (this machine's xorriso does not take -dvd-video
//   in its mkisofs emulation; the engine's writer flushes the disc).
// - the shrinking copy of a smaller disc to a folder at 60 % of its VOBs,
//   every title VOB decoded and coded again by the transcoder server
//   (wistane.so), against ffmpeg re-encoding the same title VOBs (audio
//   copied) to the same size twice: with mpeg2video's defaults and with
//   the settings a careful user adds for quality (levels by trellis,
//   macroblock modes by rate and distortion, the zero vector tried, the
//   wider diamond and more predictors); the sizes reached and the luma
//   PSNR of each against the source (mean and lowest picture) are printed
//   too. DVD_COPY_BENCH_SHRINK_ONLY runs this part alone;
//   DVD_COPY_BENCH_KEEP then keeps its files; DVD_COPY_BENCH_COPIES_ONLY
//   leaves it out.
// The same I/O job varies severalfold from run to run on a shared machine,
// so every comparison is paired: rounds of one run of each side, the order
// rotating each round, `sync` before each run (outside its time), and the
// medians of the rounds reported (DVD_COPY_BENCH_ROUNDS, at least 3). The
// machine's load is printed beside the figures.

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"
#include "testing/build_paths.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::Seconds;
using corvala::bench::Shell;

using corvala::bench::Median;
using corvala::bench::STimes;

// One side of a paired comparison: `prepare` (untimed: the last run's
// output removed, a blank disc made) and the timed `run`.
struct SSide {
  std::string name;
  std::function<void()> prepare;
  std::function<bool()> run;
  std::vector<double> wall, cpu;
  bool ok = true;
};

// CPU seconds of the children waited for so far.
double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return corvala::bench::Seconds(usage.ru_utime) + corvala::bench::Seconds(usage.ru_stime);
}

// One timed run after a sync: wall seconds and CPU seconds of this process
// (every thread: the engine's) and of the children it waited for (a tool).
STimes TimeRun(const std::function<bool()>& work, bool* ok) {
  Shell("sync");
  const double cpu = corvala::bench::ProcessCpuSeconds() + ChildCpuSeconds();
  bool done = false;
  const double wall = Seconds(work, &done);
  *ok = done;
  return {wall, corvala::bench::ProcessCpuSeconds() + ChildCpuSeconds() - cpu};
}

int Rounds() {
  const char* text = std::getenv("DVD_COPY_BENCH_ROUNDS");
  return std::max(3, text != nullptr ? std::atoi(text) : 3);
}

// Rounds of one run of every side, the order rotating by one each round
// (the first side runs first in round 1); each round's times printed.
void RunPaired(std::vector<SSide>& sides) {
  const std::size_t n = sides.size();
  for (int round = 0; round < Rounds(); ++round) {
    std::printf("  round %d:", round + 1);
    for (std::size_t k = 0; k < n; ++k) {
      SSide& side = sides[(static_cast<std::size_t>(round) + k) % n];
      if (side.prepare) side.prepare();
      bool ok = false;
      const STimes t = TimeRun(side.run, &ok);
      side.ok = side.ok && ok;
      side.wall.push_back(t.wall);
      side.cpu.push_back(t.cpu);
      std::printf(" %s %.2f s (CPU %.2f s)%s", side.name.c_str(), t.wall, t.cpu, ok ? "" : " failed");
    }
    std::printf("\n");
    std::fflush(stdout);
  }
}

// The medians of ours (sides[0]) against each other side, wall and CPU,
// as ours / theirs.
void ReportPaired(const char* what, const std::vector<SSide>& sides) {
  const SSide& ours = sides[0];
  for (std::size_t k = 1; k < sides.size(); ++k) {
    const SSide& theirs = sides[k];
    std::string label = std::string(what) + " (" + theirs.name + ")";
    if (!ours.ok || !theirs.ok) {
      std::printf("%-60s failed (ours %s, theirs %s)\n", label.c_str(), ours.ok ? "ok" : "failed",
                  theirs.ok ? "ok" : "failed");
      continue;
    }
    const double ow = Median(ours.wall), tw = Median(theirs.wall), oc = Median(ours.cpu), tc = Median(theirs.cpu);
    std::printf("%-60s wall %7.2f s / %7.2f s = %.2f   CPU %7.2f s / %7.2f s = %.2f\n", label.c_str(), ow, tw,
                ow / tw, oc, tc, tc > 0 ? oc / tc : 0.0);
  }
  corvala::bench::PrintMachineLoad("after it");
}

bool LoadServers() {
  for (const char* path :
       {CORVALA_RYXDISC_SERVER, CORVALA_QUARNEL_SERVER, CORVALA_TALLYRA_SERVER, CORVALA_WISTANE_SERVER}) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto registerServer = module ? reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer")) : nullptr;
    if (!registerServer || registerServer() != S_OK) return false;
  }
  return true;
}

// A 2 GB DVD-Video disc: ten seconds of MPEG program stream repeated to
// 2 GB and authored by dvdauthor (which splits the title at 1 GiB).
bool MakeDisc(const fs::path& work, const fs::path& disc) {
  const fs::path piece = work / "piece.mpg";
  const fs::path title = work / "title.mpg";
  if (!Shell("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 10 "
             "-target pal-dvd -y '" + piece.string() + "'")) {
    return false;
  }
  std::vector<char> bytes(fs::file_size(piece));
  std::FILE* in = std::fopen(piece.c_str(), "rb");
  if (!in) return false;
  const bool read = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
  std::fclose(in);
  std::FILE* out = std::fopen(title.c_str(), "wb");
  if (!read || !out) return false;
  for (std::uint64_t written = 0; written < (2000ull << 20); written += bytes.size()) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  }
  std::fclose(out);
  const bool ok = Shell("VIDEO_FORMAT=PAL dvdauthor -o '" + disc.string() + "' -t '" + title.string() + "'") &&
                  Shell("VIDEO_FORMAT=PAL dvdauthor -o '" + disc.string() + "' -T");
  fs::remove(title);
  fs::create_directories(disc / "AUDIO_TS");
  return ok;
}

// One copy by the engine; true when it ended with "succeeded". A share
// below 1 makes the disc small enough that the VOBs must shrink to it.
bool CopyOurs(const fs::path& disc, const std::string& target, const fs::path& staging, double share = 1.0) {
  std::mutex mutex;
  std::condition_variable ended;
  std::uint32_t outcome = 0;
  CDVDVideoCopyEngine engine([&](HWND, UINT, WPARAM code, LPARAM) {
    if (IsFinalCopyNotify(static_cast<std::uint32_t>(code))) {
      std::lock_guard<std::mutex> lock(mutex);
      outcome = static_cast<std::uint32_t>(code);
      ended.notify_all();
    }
    return TRUE;
  });
  engine.SetNotifyWindow(reinterpret_cast<HWND>(std::uintptr_t{1}));
  if (engine.SetSource(CComBSTR(disc.string())) != S_OK || engine.SetTarget(CComBSTR(target)) != S_OK ||
      engine.SetStagingDirectory(CComBSTR(staging.string())) != S_OK) {
    return false;
  }
  if (share < 1.0) {
    ULONGLONG total = 0;
    engine.GetTotalSize(&total);
    std::uint64_t vobSectors = 0;
    for (const auto& entry : fs::directory_iterator(disc / "VIDEO_TS")) {
      if (entry.path().extension() == ".VOB") vobSectors += fs::file_size(entry.path()) / 2048;
    }
    const auto capacity = static_cast<std::uint32_t>(total / 2048) - 1;
    engine.OverrideCapacity(capacity, capacity - static_cast<std::uint32_t>(static_cast<double>(vobSectors) * share));
    if (engine.ResetTitleQuality() != S_OK || engine.StartEx() != S_OK) return false;
  } else if (engine.Start() != S_OK) {
    return false;
  }
  std::unique_lock<std::mutex> lock(mutex);
  ended.wait_for(lock, std::chrono::minutes(20), [&] { return outcome != 0; });
  return outcome == COPY_NOTIFY_SUCCEEDED;
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    ::pclose(pipe);
  }
  return text;
}

// The title set's title VOB parts as one file.
std::uint64_t JoinTitleVobs(const fs::path& videoTs, const fs::path& out) {
  std::ofstream joined(out, std::ios::binary | std::ios::trunc);
  for (int part = 1; part <= 9; ++part) {
    const fs::path name = videoTs / ("VTS_01_" + std::to_string(part) + ".VOB");
    if (!fs::exists(name)) break;
    std::ifstream in(name, std::ios::binary);
    joined << in.rdbuf();
  }
  joined.close();
  return fs::exists(out) ? fs::file_size(out) : 0;
}

// Luma PSNR of a program stream against the source, by ffmpeg's psnr
// filter, pictures paired in display order: the mean and the lowest picture's.
struct SPsnr {
  double mean = 0, lowest = 0;
};
SPsnr LumaPsnr(const fs::path& file, const fs::path& source) {
  const fs::path stats = file.string() + ".psnr";
  const std::string log = Output("ffmpeg -nostdin -i '" + file.string() + "' -i '" + source.string() +
                                 "' -lavfi '[0:v]setpts=N[a];[1:v]setpts=N[b];[a][b]psnr=stats_file=" + stats.string() +
                                 "' -f null - 2>&1");
  SPsnr psnr;
  const std::size_t at = log.rfind("y:");
  psnr.mean = at == std::string::npos ? 0 : std::atof(log.c_str() + at + 2);
  std::ifstream lines(stats);
  std::string line;
  psnr.lowest = 1e9;
  while (std::getline(lines, line)) {
    const std::size_t y = line.find("psnr_y:");
    if (y != std::string::npos) psnr.lowest = std::min(psnr.lowest, std::atof(line.c_str() + y + 7));
  }
  if (psnr.lowest == 1e9) psnr.lowest = 0;
  fs::remove(stats);
  return psnr;
}

// A DVD-Video disc of 40 seconds of moving pictures at DVD rates.
bool MakeShrinkDisc(const fs::path& work, const fs::path& disc) {
  const fs::path title = work / "shrink.mpg";
  const bool ok = Shell("ffmpeg -v error -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 "
                        "-t 40 -target pal-dvd -b:v 5M -y '" + title.string() + "'") &&
                  Shell("VIDEO_FORMAT=PAL dvdauthor -o '" + disc.string() + "' -t '" + title.string() + "'") &&
                  Shell("VIDEO_FORMAT=PAL dvdauthor -o '" + disc.string() + "' -T");
  fs::remove(title);
  return ok;
}

// ffmpeg's settings for quality beyond its defaults: levels by trellis,
// macroblock modes by rate and distortion, the zero vector always tried,
// more predictors and the wider diamond for the motion search.
constexpr const char* kFfmpegCareful = "-trellis 2 -mbd rd -mpv_flags +mv0 -last_pred 2 -dia_size 2 ";

void ShrinkBench(const fs::path& work) {
  const fs::path disc = work / "SHRINKDISC";
  if (!MakeShrinkDisc(work, disc)) {
    std::printf("ffmpeg or dvdauthor could not make the disc to shrink\n");
    return;
  }
  const fs::path source = work / "source.vob";
  const std::uint64_t sourceBytes = JoinTitleVobs(disc / "VIDEO_TS", source);
  const fs::path oursVob = work / "ours.vob";
  const std::string audio = Output("ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 '" +
                                   source.string() + "'");
  const double audioRate = audio.empty() ? 224000 : std::atof(audio.c_str());
  const double seconds = 40;
  // ffmpeg's video rate, set once our first copy has its size (ours runs
  // first in the first round): the rate that makes its VOB the size of ours.
  double videoRate = 0;
  const auto ffmpeg = [&](const fs::path& out, const std::string& extra) {
    return Shell("ffmpeg -v error -nostdin -i '" + source.string() + "' -map 0:v -map 0:a -c:v mpeg2video -b:v " +
                 std::to_string(static_cast<long>(videoRate)) + " -maxrate 9000000 -bufsize 1835008 -g 12 -bf 2 " +
                 extra + "-c:a copy -f dvd -y '" + out.string() + "'");
  };
  const fs::path defaultVob = work / "ffmpeg_default.vob";
  const fs::path carefulVob = work / "ffmpeg_careful.vob";
  std::vector<SSide> sides(3);
  sides[0].name = "ours";
  sides[0].prepare = [&] { fs::remove_all(work / "shrunk"); };
  sides[0].run = [&] {
    if (!CopyOurs(disc, (work / "shrunk").string(), work / "staging", 0.6)) return false;
    if (videoRate == 0) {
      const std::uint64_t oursBytes = JoinTitleVobs(work / "shrunk" / "SHRINKDISC" / "VIDEO_TS", oursVob);
      videoRate = std::max(300000.0, static_cast<double>(oursBytes) * 8 / seconds - audioRate - 100000);
    }
    return true;
  };
  sides[1].name = "ffmpeg mpeg2video";
  sides[1].prepare = [&] { fs::remove(defaultVob); };
  sides[1].run = [&] { return videoRate > 0 && ffmpeg(defaultVob, ""); };
  sides[2].name = "ffmpeg mpeg2video careful";
  sides[2].prepare = [&] { fs::remove(carefulVob); };
  sides[2].run = [&] { return videoRate > 0 && ffmpeg(carefulVob, kFfmpegCareful); };
  std::printf("DVD-Video 40 s shrunk to 60 %%; careful ffmpeg adds: %s\n", kFfmpegCareful);
  RunPaired(sides);
  ReportPaired("DVD-Video 40 s shrunk to 60 %", sides);
  if (!sides[0].ok) return;
  const std::uint64_t oursBytes = JoinTitleVobs(work / "shrunk" / "SHRINKDISC" / "VIDEO_TS", oursVob);
  const SPsnr oursPsnr = LumaPsnr(oursVob, source);
  std::printf("  source %.1f MB; luma PSNR against the source, mean (lowest picture), at the size reached:\n",
              sourceBytes / 1e6);
  std::printf("    %-28s %.2f (%.2f) dB at %.2f MB\n", "ours", oursPsnr.mean, oursPsnr.lowest, oursBytes / 1e6);
  for (const auto& [name, vob] : {std::pair{sides[1].name, defaultVob}, std::pair{sides[2].name, carefulVob}}) {
    if (!fs::exists(vob)) continue;
    const SPsnr psnr = LumaPsnr(vob, source);
    std::printf("    %-28s %.2f (%.2f) dB at %.2f MB\n", name.c_str(), psnr.mean, psnr.lowest, fs::file_size(vob) / 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path work = fs::path(argc > 1 ? argv[1] : (tmp ? tmp : "/tmp")) / "corvala-dvd-copy-bench";
  fs::remove_all(work);
  fs::create_directories(work / "staging");
  std::printf("dvd_copy_bench: ours / theirs, medians of %d paired rounds\n", Rounds());
  corvala::bench::PrintMachineLoad("start");
  if (!LoadServers()) {
    std::printf("the device servers could not be loaded\n");
    return 1;
  }
  if (!std::getenv("DVD_COPY_BENCH_COPIES_ONLY")) ShrinkBench(work);
  if (std::getenv("DVD_COPY_BENCH_SHRINK_ONLY")) {
    if (!std::getenv("DVD_COPY_BENCH_KEEP")) fs::remove_all(work);
    return 0;
  }
  const fs::path disc = work / "BENCHDISC";
  if (!MakeDisc(work, disc)) {
    std::printf("ffmpeg or dvdauthor could not make the DVD folder\n");
    fs::remove_all(work);
    return 1;
  }
  std::vector<SSide> folder(2);
  folder[0].name = "ours";
  folder[0].prepare = [&] { fs::remove_all(work / "ours"); };
  folder[0].run = [&] { return CopyOurs(disc, (work / "ours").string(), work / "staging"); };
  folder[1].name = "dvdbackup -M";
  folder[1].prepare = [&] { fs::remove_all(work / "theirs"); };
  folder[1].run = [&] {
    return Shell("dvdbackup -M -i '" + disc.string() + "' -o '" + (work / "theirs").string() + "' -n BENCHDISC");
  };
  std::printf("DVD-Video 2 GB folder to folder\n");
  RunPaired(folder);
  fs::remove_all(work / "ours");
  fs::remove_all(work / "theirs");
  ReportPaired("DVD-Video 2 GB folder to folder", folder);

  const fs::path image = work / "disc.img";
  const fs::path iso = work / "theirs.iso";
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:2295104=" + image.string()).c_str(), 1);
  std::vector<SSide> toDisc(2);
  toDisc[0].name = "ours";
  toDisc[0].prepare = [&] {
    fs::remove(iso);
    std::fclose(std::fopen(image.c_str(), "wb"));  // a blank pseudo DVD+RW
  };
  toDisc[0].run = [&] { return CopyOurs(disc, "Z:", work / "staging"); };
  toDisc[1].name = "genisoimage -dvd-video -udf";
  toDisc[1].prepare = [&] {
    fs::remove(image);
    fs::remove(iso);
  };
  toDisc[1].run = [&] {
    // Our writer flushes the disc at its close; the image is synced to
    // the disk likewise, so both times end with the data stored.
    return Shell("genisoimage -quiet -dvd-video -udf -V BENCHDISC -o '" + iso.string() + "' '" + disc.string() + "'") &&
           Shell("sync '" + iso.string() + "'");
  };
  std::printf("DVD-Video 2 GB to a disc (stdio: DVD+RW / ISO)\n");
  RunPaired(toDisc);
  ReportPaired("DVD-Video 2 GB to a disc", toDisc);
  fs::remove_all(work);
  return folder[0].ok && folder[1].ok && toDisc[0].ok && toDisc[1].ok ? 0 : 1;
}

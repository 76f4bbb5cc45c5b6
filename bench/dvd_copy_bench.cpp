// DVD-Video copies of a 2 GB fixture disc, ours / theirs (wall time):
// - folder to folder by the DVD-Video copy engine against `dvdbackup -M`
//   (the whole disc mirrored);
// - the same disc written to a stdio: DVD+RW by the engine (layout, IFO
//   rebuild, file system and every VOB sector through the device servers)
//   against `genisoimage -dvd-video -udf` writing the same folder to an
//   image and syncing it (this machine's xorriso does not take -dvd-video
//   in its mkisofs emulation; the engine's writer flushes the disc).
// - the shrinking copy of a smaller disc to a folder at 60 % of its VOBs,
//   every title VOB decoded and coded again by the transcoder server
//   (wistane.so), against `ffmpeg -c:v mpeg2video` re-encoding the same
//   title VOBs (audio copied) to the same size; the CPU time of each side,
//   the sizes reached and the luma PSNR of each against the source (mean
//   and lowest picture) are printed too. DVD_COPY_BENCH_SHRINK_ONLY runs
//   this part alone; DVD_COPY_BENCH_KEEP then keeps its files;
//   DVD_COPY_BENCH_COPIES_ONLY leaves it out.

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
#include <vector>

#include "bench/bench_support.h"
#include "libs/copyengine/dvdvideo/dvdvideo_copy_engine.h"
#include "testing/build_paths.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::Seconds;
using corvala::bench::Shell;

void Report(const char* what, double ours, bool oursOk, double theirs, bool theirsOk) {
  corvala::bench::ReportPair(what, 48, ours, oursOk, theirs, theirsOk);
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

// CPU seconds of the children waited for so far.
double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return corvala::bench::Seconds(usage.ru_utime) + corvala::bench::Seconds(usage.ru_stime);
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

void ShrinkBench(const fs::path& work) {
  const fs::path disc = work / "SHRINKDISC";
  if (!MakeShrinkDisc(work, disc)) {
    std::printf("ffmpeg or dvdauthor could not make the disc to shrink\n");
    return;
  }
  const fs::path source = work / "source.vob";
  const std::uint64_t sourceBytes = JoinTitleVobs(disc / "VIDEO_TS", source);
  bool oursOk = false, theirsOk = false;
  const double oursCpu = corvala::bench::ProcessCpuSeconds();
  const double ours =
      Seconds([&] { return CopyOurs(disc, (work / "shrunk").string(), work / "staging", 0.6); }, &oursOk);
  const double oursCpuSeconds = corvala::bench::ProcessCpuSeconds() - oursCpu;
  const fs::path oursVob = work / "ours.vob";
  const std::uint64_t oursBytes = JoinTitleVobs(work / "shrunk" / "SHRINKDISC" / "VIDEO_TS", oursVob);
  // ffmpeg at the video rate that makes its VOB the size of ours.
  const double seconds = 40;
  const std::string audio = Output("ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 '" +
                                   source.string() + "'");
  const double audioRate = audio.empty() ? 224000 : std::atof(audio.c_str());
  const double videoRate = std::max(300000.0, static_cast<double>(oursBytes) * 8 / seconds - audioRate - 100000);
  const fs::path theirsVob = work / "theirs.vob";
  const double theirsCpu = ChildCpuSeconds();
  const double theirs = Seconds(
      [&] {
        return Shell("ffmpeg -v error -nostdin -i '" + source.string() + "' -map 0:v -map 0:a -c:v mpeg2video -b:v " +
                     std::to_string(static_cast<long>(videoRate)) + " -maxrate 9000000 -bufsize 1835008 -g 12 -bf 2 " +
                     "-c:a copy -f dvd -y '" + theirsVob.string() + "'");
      },
      &theirsOk);
  const double theirsCpuSeconds = ChildCpuSeconds() - theirsCpu;
  Report("DVD-Video 40 s shrunk to 60 % (ffmpeg mpeg2video)", ours, oursOk, theirs, theirsOk);
  if (oursOk && theirsOk) {
    std::printf("  CPU time: ours %.2f s, theirs %.2f s\n", oursCpuSeconds, theirsCpuSeconds);
    std::printf("  sizes: source %.1f MB, ours %.1f MB, theirs %.1f MB\n", sourceBytes / 1e6, oursBytes / 1e6,
                fs::file_size(theirsVob) / 1e6);
    const SPsnr oursPsnr = LumaPsnr(oursVob, source);
    const SPsnr theirsPsnr = LumaPsnr(theirsVob, source);
    std::printf("  luma PSNR against the source, mean (lowest picture): ours %.2f (%.2f) dB, theirs %.2f (%.2f) dB\n",
                oursPsnr.mean, oursPsnr.lowest, theirsPsnr.mean, theirsPsnr.lowest);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path work = fs::path(argc > 1 ? argv[1] : (tmp ? tmp : "/tmp")) / "corvala-dvd-copy-bench";
  fs::remove_all(work);
  fs::create_directories(work / "staging");
  std::printf("dvd_copy_bench: ours / theirs (wall time)\n");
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
  bool oursOk = false, theirsOk = false;
  double oursCpu = corvala::bench::ProcessCpuSeconds();
  double ours = Seconds([&] { return CopyOurs(disc, (work / "ours").string(), work / "staging"); }, &oursOk);
  oursCpu = corvala::bench::ProcessCpuSeconds() - oursCpu;
  fs::remove_all(work / "ours");
  double theirsCpu = ChildCpuSeconds();
  double theirs = Seconds(
      [&] {
        return Shell("dvdbackup -M -i '" + disc.string() + "' -o '" + (work / "theirs").string() + "' -n BENCHDISC");
      },
      &theirsOk);
  theirsCpu = ChildCpuSeconds() - theirsCpu;
  fs::remove_all(work / "theirs");
  Report("DVD-Video 2 GB folder to folder (dvdbackup -M)", ours, oursOk, theirs, theirsOk);
  std::printf("  CPU time: ours %.2f s, theirs %.2f s\n", oursCpu, theirsCpu);

  const fs::path image = work / "disc.img";
  std::fclose(std::fopen(image.c_str(), "wb"));  // a blank pseudo DVD+RW
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:2295104=" + image.string()).c_str(), 1);
  oursCpu = corvala::bench::ProcessCpuSeconds();
  ours = Seconds([&] { return CopyOurs(disc, "Z:", work / "staging"); }, &oursOk);
  oursCpu = corvala::bench::ProcessCpuSeconds() - oursCpu;
  fs::remove(image);
  theirsCpu = ChildCpuSeconds();
  theirs = Seconds(
      [&] {
        // Our writer flushes the disc at its close; the image is synced
        // to the disk likewise, so both times end with the data stored.
        const std::string iso = (work / "theirs.iso").string();
        return Shell("genisoimage -quiet -dvd-video -udf -V BENCHDISC -o '" + iso + "' '" + disc.string() + "'") &&
               Shell("sync '" + iso + "'");
      },
      &theirsOk);
  theirsCpu = ChildCpuSeconds() - theirsCpu;
  Report("DVD-Video 2 GB to a disc (stdio: DVD+RW / ISO)", ours, oursOk, theirs, theirsOk);
  std::printf("  CPU time: ours %.2f s, theirs %.2f s\n", oursCpu, theirsCpu);
  fs::remove_all(work);
  return oursOk && theirsOk ? 0 : 1;
}

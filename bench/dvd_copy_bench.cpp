// DVD-Video copies of a 2 GB fixture disc, ours / theirs (wall time):
// - folder to folder by the DVD-Video copy engine against `dvdbackup -M`
//   (the whole disc mirrored);
// - the same disc written to a stdio: DVD+RW by the engine (layout, IFO
//   rebuild, file system and every VOB sector through the device servers)
//   against `genisoimage -dvd-video -udf` writing the same folder to an
//   image and syncing it (this machine's xorriso does not take -dvd-video
//   in its mkisofs emulation; the engine's writer flushes the disc).
// The shrinking copy is not measured: the engine has no transcoder yet.

#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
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
  for (const char* path : {CORVALA_RYXDISC_SERVER, CORVALA_QUARNEL_SERVER, CORVALA_TALLYRA_SERVER}) {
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

// One copy by the engine; true when it ended with "succeeded".
bool CopyOurs(const fs::path& disc, const std::string& target, const fs::path& staging) {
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
      engine.SetStagingDirectory(CComBSTR(staging.string())) != S_OK || engine.Start() != S_OK) {
    return false;
  }
  std::unique_lock<std::mutex> lock(mutex);
  ended.wait_for(lock, std::chrono::minutes(20), [&] { return outcome != 0; });
  return outcome == COPY_NOTIFY_SUCCEEDED;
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
  const fs::path disc = work / "BENCHDISC";
  if (!MakeDisc(work, disc)) {
    std::printf("ffmpeg or dvdauthor could not make the DVD folder\n");
    fs::remove_all(work);
    return 1;
  }
  bool oursOk = false, theirsOk = false;
  double ours = Seconds([&] { return CopyOurs(disc, (work / "ours").string(), work / "staging"); }, &oursOk);
  fs::remove_all(work / "ours");
  double theirs = Seconds(
      [&] {
        return Shell("dvdbackup -M -i '" + disc.string() + "' -o '" + (work / "theirs").string() + "' -n BENCHDISC");
      },
      &theirsOk);
  fs::remove_all(work / "theirs");
  Report("DVD-Video 2 GB folder to folder (dvdbackup -M)", ours, oursOk, theirs, theirsOk);

  const fs::path image = work / "disc.img";
  std::fclose(std::fopen(image.c_str(), "wb"));  // a blank pseudo DVD+RW
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:2295104=" + image.string()).c_str(), 1);
  ours = Seconds([&] { return CopyOurs(disc, "Z:", work / "staging"); }, &oursOk);
  fs::remove(image);
  theirs = Seconds(
      [&] {
        // Our writer flushes the disc at its close; the image is synced
        // to the disk likewise, so both times end with the data stored.
        const std::string iso = (work / "theirs.iso").string();
        return Shell("genisoimage -quiet -dvd-video -udf -V BENCHDISC -o '" + iso + "' '" + disc.string() + "'") &&
               Shell("sync '" + iso + "'");
      },
      &theirsOk);
  Report("DVD-Video 2 GB to a disc (stdio: DVD+RW / ISO)", ours, oursOk, theirs, theirsOk);
  fs::remove_all(work);
  return oursOk && theirsOk ? 0 : 1;
}

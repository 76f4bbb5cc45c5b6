// The audio CD engine and the disc image engine against outside tools on
// the same input, in the same run:
//   1. a 3-track, 10-minute audio CD image (cue/bin as an image: drive)
//      ripped by the engine and written as WAV files by the audio CD copy
//      control, against cd-paranoia -B ripping the same image, each in a
//      process of its own, their samples compared;
//   2. a movie file (700 MB unless given in MB as the first argument) onto
//      a stdio: DVD+RW by the disc image engine through the device servers,
//      against xorriso mapping the same file onto a stdio: drive, in
//      rounds in turns too (the order rotating each round), `sync` before
//      each run, wall and CPU time (user + system: this process's every
//      thread for ours, the tool's process for theirs).
// Prints "ours / theirs" as the medians of the rounds with the machine's
// load, each round's figures shown.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "components/burnengine/tallyra_engine.h"
#include "components/optical/tests/test_cd_image.h"
#include "libs/cdaudio/cd_copy_job.h"
#include "libs/copyengine/cd/cd_copy_engine.h"
#include "libs/copyengine/cd/image_copy_engine.h"
#include "platform/com/com_runtime.h"
#include "platform/com/server.h"

namespace fs = std::filesystem;
using corvala::bench::Median;
using corvala::bench::PrintMachineLoad;
using corvala::bench::Seconds;

namespace {

// Rounds of the audio CD rip, ours and theirs in turns; medians reported.
constexpr int kRipRounds = 5;
// Rounds of the movie write, likewise.
constexpr int kMovieRounds = 3;

// Notices of one run: the first final code.
struct Finals {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint32_t final = 0;
  CopyNotifyPoster Poster() {
    return [this](HWND, UINT, WPARAM code, LPARAM) {
      if (IsFinalCopyNotify(static_cast<std::uint32_t>(code))) {
        std::lock_guard<std::mutex> lock(mutex);
        if (final == 0) final = static_cast<std::uint32_t>(code);
        changed.notify_all();
      }
      return TRUE;
    };
  }
  std::uint32_t Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::minutes(10), [this] { return final != 0; });
    return final;
  }
};

class CBurnEngineFactory final : public CComObjectBase<CBurnEngineFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return CTallyraEngine::Create(riid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// CPU seconds (user + system) of the children waited for so far.
double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

bool LoadServer(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return false;
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  return registerServer != nullptr && registerServer() == S_OK;
}

// The samples (after the 44-byte header) of every WAV file under `folder`,
// in name order, one after the other.
std::string WavSamples(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".wav") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::string all;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > 44) all.append(bytes, 44, std::string::npos);
  }
  return all;
}

bool SameSamples(const fs::path& ours, const fs::path& theirs) {
  const std::string a = WavSamples(ours);
  return !a.empty() && a == WavSamples(theirs);
}

// The engine's rip of the image drive into `folder` through the audio CD
// copy control; true when it ended with success.
bool RipInto(const fs::path& folder) {
  Finals finals;
  CCDCopyEngine engine(finals.Poster(), [&](IAudioCDCopyControl** out) {
    CComPtr<CCDCopyJob> job = CCDCopyJob::Make();
    job->UsePoster(finals.Poster());
    *out = static_cast<IAudioCDCopyControl*>(job.Detach());
    return S_OK;
  });
  engine.SetNotifyWindow(reinterpret_cast<HWND>(1));
  return engine.SetSource(CComBSTR("Z:\\")) == S_OK && engine.SetTarget(CComBSTR(folder.string())) == S_OK &&
         engine.SetOption(0x200, TRUE) == S_OK && engine.Start() == S_OK && finals.Wait() == COPY_NOTIFY_SUCCEEDED;
}

void Report(const char* what, bool oursOk, double ours, bool theirsOk, double theirs) {
  if (!oursOk || !theirsOk) {
    std::printf("%-48s failed (ours %s, theirs %s)\n", what, oursOk ? "ok" : "failed", theirsOk ? "ok" : "failed");
    return;
  }
  std::printf("%-48s %8.2f s / %8.2f s = %.2f\n", what, ours, theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  // The rip on its own, run by the bench below (its HOME and recorders
  // inherited).
  if (argc == 3 && std::string(argv[1]) == "--rip-into") {
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_Tallyra, CBurnEngineFactory::Make().Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &cookie);
    return RipInto(argv[2]) ? 0 : 1;
  }
  const std::uint64_t movieMb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 700;
  const fs::path dir = fs::temp_directory_path() / ("cd_copy_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ::setenv("HOME", dir.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  PrintMachineLoad("before");
  DWORD cookie = 0;
  CoRegisterClassObject(CLSID_Tallyra, CBurnEngineFactory::Make().Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                        &cookie);

  // 1. Audio CD: 3 tracks, 10 minutes in all.
  cd_test::Disc disc;
  disc.title = "Bench";
  disc.tracks = {{200 * 75, false, "One", ""}, {150 * 75, false, "Two", ""}, {250 * 75, false, "Three", ""}};
  const fs::path cue = cd_test::WriteImage(dir, "disc", disc);
  ::setenv("CORVALA_EXTRA_RECORDERS", ("CD-R=image:" + cue.string()).c_str(), 1);
  const fs::path ours = dir / "ours";
  const fs::path theirs = dir / "theirs";
  bool oursOk = true, theirsOk = true;
  // Ours in a process of its own, as cd-paranoia runs: a rip in a process
  // that ripped before finds its heap grown and runs faster.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const auto ripOurs = [&] {
    fs::remove_all(ours);
    fs::create_directories(ours);
    bool ok = false;
    const double seconds = Seconds(
        [&] {
          const std::string command = "'" + self + "' --rip-into '" + ours.string() + "' > /dev/null 2>&1";
          return std::system(command.c_str()) == 0;
        },
        &ok);
    oursOk = oursOk && ok;
    return seconds;
  };
  const auto ripTheirs = [&] {
    fs::remove_all(theirs);
    fs::create_directories(theirs);
    bool ok = false;
    const double seconds = Seconds(
        [&] {
          const std::string command = "cd '" + theirs.string() + "' && cd-paranoia -q -B -d '" + cue.string() +
                                      "' 1- > /dev/null 2>&1";
          return std::system(command.c_str()) == 0;
        },
        &ok);
    theirsOk = theirsOk && ok;
    return seconds;
  };
  // Rounds in turns, the first of each pair changing every round: the one
  // run second finds the image in the page cache warmer.
  std::vector<double> oursRips, theirsRips;
  for (int round = 0; round < kRipRounds && oursOk && theirsOk; ++round) {
    double o = 0, t = 0;
    if (round % 2 == 0) {
      o = ripOurs();
      t = ripTheirs();
    } else {
      t = ripTheirs();
      o = ripOurs();
    }
    if (!SameSamples(ours, theirs)) {
      std::printf("  round %d: our WAV samples differ from cd-paranoia's\n", round + 1);
      oursOk = false;
    }
    oursRips.push_back(o);
    theirsRips.push_back(t);
    std::printf("  round %d (%s first): %.2f s / %.2f s = %.2f\n", round + 1, round % 2 == 0 ? "ours" : "theirs", o, t,
                t > 0 ? o / t : 0.0);
  }
  Report("10-minute audio CD to WAV files (cd-paranoia -B)", oursOk, Median(oursRips), theirsOk, Median(theirsRips));

  // 2. A movie file onto a stdio: DVD+RW.
  if (!LoadServer(CORVALA_QUARNEL_SERVER) || !LoadServer(CORVALA_TALLYRA_SERVER)) {
    std::printf("device servers not loaded\n");
    fs::remove_all(dir);
    return 1;
  }
  const fs::path movie = dir / "holiday.mpg";
  {
    std::ofstream out(movie, std::ios::binary);
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t mb = 0; mb < movieMb; ++mb) {
      for (auto& v : block) v = random();
      out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
  }
  const std::uint64_t sectors = movieMb * 512 + 4096;
  const fs::path oursDisc = dir / "ours.img";
  const fs::path theirsDisc = dir / "theirs.img";
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:" + std::to_string(sectors) + "=" + oursDisc.string()).c_str(), 1);
  // One timed run after a sync (outside its time): wall seconds, and the
  // CPU seconds of this process and of the children waited for meanwhile.
  const auto timed = [](const std::function<bool()>& work, bool* ok) {
    std::system("sync");
    const double cpu = corvala::bench::ProcessCpuSeconds() + ChildCpuSeconds();
    const double wall = Seconds(work, ok);
    return std::pair{wall, corvala::bench::ProcessCpuSeconds() + ChildCpuSeconds() - cpu};
  };
  const auto writeOurs = [&](bool* ok) {
    fs::remove(theirsDisc);
    std::ofstream(oursDisc, std::ios::trunc).flush();  // a blank disc
    return timed(
        [&] {
          Finals finals;
          CImageCopyEngine engine(finals.Poster());
          engine.SetNotifyWindow(reinterpret_cast<HWND>(2));
          return engine.SetSource(CComBSTR(movie.string())) == S_OK && engine.SetTarget(CComBSTR("Z:")) == S_OK &&
                 engine.Start() == S_OK && finals.Wait() == COPY_NOTIFY_SUCCEEDED;
        },
        ok);
  };
  const auto writeTheirs = [&](bool* ok) {
    fs::remove(oursDisc);
    fs::remove(theirsDisc);
    return timed(
        [&] {
          const std::string command = "xorriso -outdev 'stdio:" + theirsDisc.string() + "' -map '" + movie.string() +
                                      "' /holiday/holiday.wmv -commit > /dev/null 2>&1";
          return std::system(command.c_str()) == 0;
        },
        ok);
  };
  std::vector<double> oursWall, oursCpu, theirsWall, theirsCpu;
  oursOk = theirsOk = true;
  for (int round = 0; round < kMovieRounds && oursOk && theirsOk; ++round) {
    bool o = false, t = false;
    std::pair<double, double> ours, theirs;
    if (round % 2 == 0) {
      ours = writeOurs(&o);
      theirs = writeTheirs(&t);
    } else {
      theirs = writeTheirs(&t);
      ours = writeOurs(&o);
    }
    oursOk = oursOk && o;
    theirsOk = theirsOk && t;
    oursWall.push_back(ours.first);
    oursCpu.push_back(ours.second);
    theirsWall.push_back(theirs.first);
    theirsCpu.push_back(theirs.second);
    std::printf("  round %d (%s first): wall %.2f s / %.2f s = %.2f, CPU %.2f s / %.2f s = %.2f\n", round + 1,
                round % 2 == 0 ? "ours" : "theirs", ours.first, theirs.first, ours.first / theirs.first, ours.second,
                theirs.second, theirs.second > 0 ? ours.second / theirs.second : 0.0);
  }
  char what[80];
  std::snprintf(what, sizeof what, "%llu MB movie onto a stdio: DVD+RW (xorriso)",
                static_cast<unsigned long long>(movieMb));
  Report(what, oursOk, Median(oursWall), theirsOk, Median(theirsWall));
  if (oursOk && theirsOk) {
    std::printf("%-48s %8.2f s / %8.2f s = %.2f (CPU)\n", "", Median(oursCpu), Median(theirsCpu),
                Median(theirsCpu) > 0 ? Median(oursCpu) / Median(theirsCpu) : 0.0);
  }
  PrintMachineLoad("after");
  fs::remove_all(dir);
  return 0;
}

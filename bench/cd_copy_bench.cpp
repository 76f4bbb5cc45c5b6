// The audio CD engine and the disc image engine against outside tools on
// the same input, in the same run:
//   1. a 3-track, 10-minute audio CD image (cue/bin as an image: drive)
//      ripped by the engine and written as WAV files by the audio CD copy
//      control, against cd-paranoia -B ripping the same image;
//   2. a movie file (700 MB unless given in MB as the first argument) onto
//      a stdio: DVD+RW by the disc image engine through the device servers,
//      against xorriso mapping the same file onto a stdio: drive.
// Prints "ours / theirs" in wall seconds with the machine's load.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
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
using corvala::bench::PrintMachineLoad;
using corvala::bench::Seconds;

namespace {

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

bool LoadServer(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return false;
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  return registerServer != nullptr && registerServer() == S_OK;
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
  fs::create_directories(ours);
  fs::create_directories(theirs);
  bool oursOk = false, theirsOk = false;
  const double oursRip = Seconds(
      [&] {
        Finals finals;
        CCDCopyEngine engine(finals.Poster(), [&](IAudioCDCopyControl** out) {
          CComPtr<CCDCopyJob> job = CCDCopyJob::Make();
          job->UsePoster(finals.Poster());
          *out = static_cast<IAudioCDCopyControl*>(job.Detach());
          return S_OK;
        });
        engine.SetNotifyWindow(reinterpret_cast<HWND>(1));
        return engine.SetSource(CComBSTR("Z:\\")) == S_OK && engine.SetTarget(CComBSTR(ours.string())) == S_OK &&
               engine.SetOption(0x200, TRUE) == S_OK && engine.Start() == S_OK &&
               finals.Wait() == COPY_NOTIFY_SUCCEEDED;
      },
      &oursOk);
  const double theirsRip = Seconds(
      [&] {
        const std::string command = "cd '" + theirs.string() + "' && cd-paranoia -q -B -d '" + cue.string() +
                                    "' 1- > /dev/null 2>&1";
        return std::system(command.c_str()) == 0;
      },
      &theirsOk);
  Report("10-minute audio CD to WAV files (cd-paranoia -B)", oursOk, oursRip, theirsOk, theirsRip);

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
  std::ofstream(oursDisc).flush();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:" + std::to_string(sectors) + "=" + oursDisc.string()).c_str(), 1);
  const double oursWrite = Seconds(
      [&] {
        Finals finals;
        CImageCopyEngine engine(finals.Poster());
        engine.SetNotifyWindow(reinterpret_cast<HWND>(2));
        return engine.SetSource(CComBSTR(movie.string())) == S_OK && engine.SetTarget(CComBSTR("Z:")) == S_OK &&
               engine.Start() == S_OK && finals.Wait() == COPY_NOTIFY_SUCCEEDED;
      },
      &oursOk);
  const fs::path theirsDisc = dir / "theirs.img";
  const double theirsWrite = Seconds(
      [&] {
        const std::string command = "xorriso -outdev 'stdio:" + theirsDisc.string() + "' -map '" + movie.string() +
                                    "' /holiday/holiday.wmv -commit > /dev/null 2>&1";
        return std::system(command.c_str()) == 0;
      },
      &theirsOk);
  char what[80];
  std::snprintf(what, sizeof what, "%llu MB movie onto a stdio: DVD+RW (xorriso)",
                static_cast<unsigned long long>(movieMb));
  Report(what, oursOk, oursWrite, theirsOk, theirsWrite);
  PrintMachineLoad("after");
  fs::remove_all(dir);
  return 0;
}

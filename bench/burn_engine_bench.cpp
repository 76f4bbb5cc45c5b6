// The burning engine against the tools on the same input in the same run:
// a data tree (2,000 files of 1 MB and 20,000 small ones) to an ISO image
// (Joliet, Rock Ridge) against `xorriso -as mkisofs` and `genisoimage` (all
// three in each round), the
// same tree to a pseudo DVD+RW (libburn stdio:) against `xorriso -outdev`,
// and 60 minutes of WAV to a cue sheet image against ffmpeg's s16le
// concatenation. Prints "ours / theirs".
//
// burn_engine_bench [scale] [folder] [rounds]: scale (default 1) multiplies
// the file counts and the audio length; the folder (default $TMPDIR) holds
// the input and the outputs, removed at the end; rounds (default 3) is how
// many times each data comparison runs, the order turning from round to
// round, the medians and per-round ratios reported with the machine's load.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/bench_support.h"
#include "components/burnengine/tallyra.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::Median;
using corvala::bench::Seconds;
using corvala::bench::Shell;

bool WaitDone(ITallyra* engine) {
  TallyraStatus status{};
  for (;;) {
    engine->GetStatus(&status);
    if ((status.state & kTallyraRunning) == 0) return status.state == kTallyraFinished;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void MakeTree(const fs::path& root, int bigFiles, int smallFiles) {
  std::string megabyte(1 << 20, '\0');
  for (std::size_t i = 0; i < megabyte.size(); ++i) megabyte[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (int index = 0; index < bigFiles; ++index) {
    const fs::path folder = root / ("big" + std::to_string(index / 100));
    fs::create_directories(folder);
    megabyte[0] = static_cast<char>(index);
    std::ofstream(folder / ("file" + std::to_string(index) + ".bin"), std::ios::binary) << megabyte;
  }
  for (int index = 0; index < smallFiles; ++index) {
    const fs::path folder = root / ("small" + std::to_string(index / 500));
    fs::create_directories(folder);
    std::ofstream(folder / ("note" + std::to_string(index) + ".txt")) << "note " << index << std::string(index % 900, 'n');
  }
}

void AddTree(ITallyra* engine, const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The walk's paths all start with the root: no need to resolve them.
    const std::string discPath = "/" + entry.path().lexically_relative(root).string();
    if (entry.is_directory()) {
      engine->AddDataFolder(CComBSTR(discPath), nullptr);
    } else {
      engine->AddDataFile(CComBSTR(discPath), CComBSTR(entry.path().string()), nullptr);
    }
  }
}

void Report(const char* what, double ours, double theirs, const char* tool, bool ok) {
  std::printf("%-34s ours %7.2f s  %-28s %7.2f s  ours / theirs %.2f%s\n", what, ours, tool, theirs,
              theirs > 0 ? ours / theirs : 0.0, ok ? "" : "  (a run failed)");
}

// Medians of `rounds` paired runs, ours first in even rounds and last in
// odd ones; each side's output is removed after its run.
struct PairTimes {
  std::vector<double> ours, theirs, ratios;
  bool ok = true;
};
PairTimes Paired(int rounds, const std::function<bool()>& ours, const std::function<bool()>& theirs,
                 const std::function<void()>& clean) {
  PairTimes times;
  for (int round = 0; round < rounds; ++round) {
    double a = 0, b = 0;
    bool okA = false, okB = false;
    if (round % 2 == 0) {
      a = Seconds(ours, &okA);
      clean();
      b = Seconds(theirs, &okB);
      clean();
    } else {
      b = Seconds(theirs, &okB);
      clean();
      a = Seconds(ours, &okA);
      clean();
    }
    times.ok = times.ok && okA && okB;
    times.ours.push_back(a);
    times.theirs.push_back(b);
    times.ratios.push_back(b > 0 ? a / b : 0);
  }
  return times;
}

void ReportPaired(const char* what, const PairTimes& times, const char* tool) {
  Report(what, Median(times.ours), Median(times.theirs), tool, times.ok);
  std::printf("%-34s per round:", "");
  for (const double ratio : times.ratios) std::printf(" %.2f", ratio);
  std::printf("  median %.2f\n", Median(times.ratios));
}

void PrintLoad() {
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("load: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
  // Each figure shows as soon as it is known, also when written to a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = fs::path(argc > 2 ? argv[2] : (tmp ? tmp : "/tmp")) / "corvala-burn-bench";
  fs::remove_all(base);
  const fs::path tree = base / "tree";
  const int bigFiles = static_cast<int>(2000 * scale);
  const int smallFiles = static_cast<int>(20000 * scale);
  std::printf("tree: %d files of 1 MB, %d small files\n", bigFiles, smallFiles);
  MakeTree(tree, bigFiles, smallFiles);
  Shell("sync");

  RegisterTallyraClass();
  ITallyra* engine = nullptr;
  if (FAILED(CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(),
                                    reinterpret_cast<void**>(&engine))) ||
      FAILED(engine->Init())) {
    std::fprintf(stderr, "no engine\n");
    return 1;
  }
  bool okOurs = false, okTheirs = false;

  const auto cleanAll = [&] {
    std::error_code code;
    for (const char* name : {"ours.iso", "x.iso", "g.iso"}) fs::remove(base / name, code);
  };
  PrintLoad();
  // ISO image: ours and both tools in each round, the order turning round
  // by round, so each ratio compares runs made moments apart.
  const auto isoOurs = [&] {
    engine->BeginData(0, CComBSTR("BENCH"), kTallyraIso9660 | kTallyraJoliet, 0, nullptr);
    AddTree(engine, tree);
    int result = 0;
    const bool ok =
        SUCCEEDED(engine->WriteDataIso(CComBSTR((base / "ours.iso").string()), &result)) && WaitDone(engine);
    engine->EndData();
    return ok;
  };
  const auto isoXorriso = [&] {
    return Shell("xorriso -as mkisofs -J -R -o " + (base / "x.iso").string() + " " + tree.string());
  };
  const auto isoGenisoimage = [&] {
    return Shell("genisoimage -quiet -J -R -o " + (base / "g.iso").string() + " " + tree.string());
  };
  const std::vector<std::function<bool()>> isoRuns = {isoOurs, isoXorriso, isoGenisoimage};
  std::vector<std::vector<double>> isoTimes(3);
  std::vector<double> ratioXorriso, ratioGenisoimage;
  bool isoOk = true;
  for (int round = 0; round < rounds; ++round) {
    double took[3] = {};
    for (int step = 0; step < 3; ++step) {
      const int which = (round + step) % 3;
      bool ok = false;
      took[which] = Seconds(isoRuns[static_cast<std::size_t>(which)], &ok);
      isoOk = isoOk && ok;
      cleanAll();
    }
    for (int which = 0; which < 3; ++which) isoTimes[static_cast<std::size_t>(which)].push_back(took[which]);
    ratioXorriso.push_back(took[1] > 0 ? took[0] / took[1] : 0);
    ratioGenisoimage.push_back(took[2] > 0 ? took[0] / took[2] : 0);
    PrintLoad();
  }
  for (const auto& [tool, index, ratios] : {std::tuple{"xorriso -as mkisofs -J -R", 1, &ratioXorriso},
                                           std::tuple{"genisoimage -J -R", 2, &ratioGenisoimage}}) {
    Report("ISO image (Joliet, Rock Ridge)", Median(isoTimes[0]), Median(isoTimes[static_cast<std::size_t>(index)]),
           tool, isoOk);
    std::printf("%-34s per round:", "");
    for (const double ratio : *ratios) std::printf(" %.2f", ratio);
    std::printf("  median %.2f\n", Median(*ratios));
  }

  // Pseudo DVD+RW: an empty file each run.
  engine->Release();
  engine = nullptr;
  const fs::path disc = base / "dvd.img";
  std::ofstream(disc).close();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:4000000=" + disc.string()).c_str(), 1);
  CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(), reinterpret_cast<void**>(&engine));
  engine->Init();
  ReportPaired("pseudo DVD+RW (stdio:)",
               Paired(
                   rounds,
                   [&] {
                     engine->BeginData('Z', CComBSTR("BENCH"), kTallyraIso9660 | kTallyraJoliet, 0, nullptr);
                     AddTree(engine, tree);
                     int result = 0;
                     const bool ok = SUCCEEDED(engine->BurnData(kTallyraTrackAtOnce, 0, &result)) && WaitDone(engine);
                     engine->EndData();
                     return ok;
                   },
                   [&] {
                     return Shell("xorriso -outdev stdio:" + disc.string() + " -joliet on -map " + tree.string() +
                                  " /");
                   },
                   [&] {
                     fs::remove(disc);
                     std::ofstream(disc).close();
                   }),
               "xorriso -outdev stdio:");
  PrintLoad();

  // 60 minutes of WAV to a cue sheet image.
  const int tracks = 12;
  const double trackSeconds = 300 * scale;
  std::vector<std::string> wavs;
  for (int index = 0; index < tracks; ++index) {
    const std::string wav = (base / ("t" + std::to_string(index) + ".wav")).string();
    Shell("ffmpeg -nostdin -y -f lavfi -i sine=frequency=" + std::to_string(300 + 40 * index) +
          ":sample_rate=44100:duration=" + std::to_string(trackSeconds) + " -ac 2 " + wav);
    wavs.push_back(wav);
  }
  Shell("sync");
  std::printf("audio: %d WAV tracks of %.0f s\n", tracks, trackSeconds);
  const double audioOurs = Seconds(
      [&] {
        engine->BeginAudio(0);
        for (const std::string& wav : wavs) {
          int number = 0;
          engine->AddAudioTrack(CComBSTR(wav), 150, &number);
        }
        int result = 0;
        const bool ok = SUCCEEDED(engine->WriteAudioImage(CComBSTR((base / "audio.cue").string()), &result)) &&
                        WaitDone(engine);
        engine->EndAudio();
        return ok;
      },
      &okOurs);
  std::string list;
  for (const std::string& wav : wavs) list += "file '" + wav + "'\n";
  std::ofstream(base / "list.txt") << list;
  const double audioFfmpeg = Seconds(
      [&] {
        return Shell("ffmpeg -nostdin -y -f concat -safe 0 -i " + (base / "list.txt").string() + " -f s16le " +
                     (base / "ff.raw").string());
      },
      &okTheirs);
  Report("WAV to cue/bin", audioOurs, audioFfmpeg, "ffmpeg -f s16le concat", okOurs && okTheirs);

  engine->Release();
  fs::remove_all(base);
  return 0;
}

// The burning engine against the tools on the same input in the same run:
// a data tree (2,000 files of 1 MB and 20,000 small ones) to an ISO image
// (Joliet, Rock Ridge) against `genisoimage` and `xorriso -as mkisofs` (all
// three in each round), the same tree to a pseudo DVD+RW (libburn stdio:)
// against `xorriso -outdev`, and 60 minutes of WAV to a cue sheet image
// against ffmpeg's s16le concatenation. Each comparison runs in paired
// rounds (the order turning from round to round, `sync` before each side);
// prints the medians of wall and CPU time (user + system, the tools'
// processes included) and ours / theirs, per round too, with the load.
//
// burn_engine_bench [scale] [folder] [rounds]: scale (default 1) multiplies
// the file counts and the audio length; the folder (default $TMPDIR) holds
// the input and the outputs, removed at the end; rounds (default 3, at
// least 3) is how many rounds each comparison runs.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/burn_bench_rounds.h"
#include "components/burnengine/tallyra.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::PrintMachineLoad;
using corvala::bench::PrintRounds;
using corvala::bench::RunRounds;
using corvala::bench::RunShell;
using corvala::bench::Shell;
using corvala::bench::SRoundSide;
using corvala::bench::TimeOurs;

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

}  // namespace

int main(int argc, char** argv) {
  // Each figure shows as soon as it is known, also when written to a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const int rounds = argc > 3 ? std::max(3, std::atoi(argv[3])) : 3;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = fs::path(argc > 2 ? argv[2] : (tmp ? tmp : "/tmp")) / "corvala-burn-bench";
  fs::remove_all(base);
  const fs::path tree = base / "tree";
  const int bigFiles = static_cast<int>(2000 * scale);
  const int smallFiles = static_cast<int>(20000 * scale);
  std::printf("tree: %d files of 1 MB, %d small files\n", bigFiles, smallFiles);
  MakeTree(tree, bigFiles, smallFiles);
  PrintMachineLoad("start");

  RegisterTallyraClass();
  ITallyra* engine = nullptr;
  if (FAILED(CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(),
                                    reinterpret_cast<void**>(&engine))) ||
      FAILED(engine->Init())) {
    std::fprintf(stderr, "no engine\n");
    return 1;
  }

  // ISO image: ours and both tools in each round.
  const auto cleanIso = [&] {
    std::error_code code;
    for (const char* name : {"ours.iso", "x.iso", "g.iso"}) fs::remove(base / name, code);
  };
  const std::vector<SRoundSide> isoSides = {
      {"ours",
       [&] {
         return TimeOurs([&] {
           engine->BeginData(0, CComBSTR("BENCH"), kTallyraIso9660 | kTallyraJoliet, 0, nullptr);
           AddTree(engine, tree);
           int result = 0;
           const bool ok =
               SUCCEEDED(engine->WriteDataIso(CComBSTR((base / "ours.iso").string()), &result)) && WaitDone(engine);
           engine->EndData();
           return ok;
         });
       }},
      {"genisoimage -J -R",
       [&] {
         return RunShell("genisoimage -quiet -J -R -o " + (base / "g.iso").string() + " " + tree.string() +
                         " >/dev/null 2>&1");
       }},
      {"xorriso -as mkisofs -J -R",
       [&] {
         return RunShell("xorriso -as mkisofs -J -R -o " + (base / "x.iso").string() + " " + tree.string() +
                         " >/dev/null 2>&1");
       }},
  };
  PrintRounds("ISO image (Joliet, Rock Ridge)", isoSides, RunRounds(rounds, isoSides, cleanIso));

  // Pseudo DVD+RW: an empty file each run.
  engine->Release();
  engine = nullptr;
  const fs::path disc = base / "dvd.img";
  std::ofstream(disc).close();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:4000000=" + disc.string()).c_str(), 1);
  CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(), reinterpret_cast<void**>(&engine));
  engine->Init();
  const std::vector<SRoundSide> discSides = {
      {"ours",
       [&] {
         return TimeOurs([&] {
           engine->BeginData('Z', CComBSTR("BENCH"), kTallyraIso9660 | kTallyraJoliet, 0, nullptr);
           AddTree(engine, tree);
           int result = 0;
           const bool ok = SUCCEEDED(engine->BurnData(kTallyraTrackAtOnce, 0, &result)) && WaitDone(engine);
           engine->EndData();
           return ok;
         });
       }},
      {"xorriso -outdev stdio:",
       [&] {
         return RunShell("xorriso -outdev stdio:" + disc.string() + " -joliet on -map " + tree.string() +
                         " / >/dev/null 2>&1");
       }},
  };
  PrintRounds("pseudo DVD+RW (stdio:)", discSides, RunRounds(rounds, discSides, [&] {
                fs::remove(disc);
                std::ofstream(disc).close();
              }));
  fs::remove_all(tree);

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
  std::string list;
  for (const std::string& wav : wavs) list += "file '" + wav + "'\n";
  std::ofstream(base / "list.txt") << list;
  const std::vector<SRoundSide> audioSides = {
      {"ours",
       [&] {
         return TimeOurs([&] {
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
         });
       }},
      {"ffmpeg -f s16le concat",
       [&] {
         return RunShell("ffmpeg -nostdin -y -f concat -safe 0 -i " + (base / "list.txt").string() + " -f s16le " +
                         (base / "ff.raw").string() + " >/dev/null 2>&1");
       }},
  };
  const auto cleanAudio = [&] {
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(base, code)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("audio.", 0) == 0 || name == "ff.raw") fs::remove(entry.path(), code);
    }
  };
  char label[64];
  std::snprintf(label, sizeof label, "WAV to cue/bin, %d tracks of %.0f s", tracks, trackSeconds);
  PrintRounds(label, audioSides, RunRounds(rounds, audioSides, cleanAudio));
  PrintMachineLoad("end");

  engine->Release();
  fs::remove_all(base);
  return 0;
}

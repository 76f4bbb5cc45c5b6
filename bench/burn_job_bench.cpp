// The burn jobs against the tools on the same input in the same run: a
// data project of a 2 GB tree (800 files of 2.5 MB in 200 folders) written
// by the data job to the image recorder's ISO against `genisoimage -J -R -o`
// and `xorriso -as mkisofs -J -R -o` on the same tree, and an audio CD
// project of ten 6-minute MP3 tracks written by the audio job to a cue/bin
// image against ffmpeg decoding the ten to s16le one after the other. Ours
// includes making the project from the folder and the job's walk. Each
// comparison runs in paired rounds (the order turning, `sync` before each
// side); prints the medians of wall and CPU time and ours / theirs.
//
// burn_job_bench [scale] [folder] [rounds]: scale (default 1) multiplies
// the tree's folders and the tracks' length; the folder (default $TMPDIR)
// holds the input and the outputs, removed at the end; rounds default 3.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/burn_bench_rounds.h"
#include "burning/jobs/burn_manager.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::PrintMachineLoad;
using corvala::bench::PrintRounds;
using corvala::bench::RunRounds;
using corvala::bench::RunShell;
using corvala::bench::Shell;
using corvala::bench::SRoundSide;
using corvala::bench::TimeOurs;

constexpr int kFilesPerFolder = 4;
constexpr std::size_t kFileBytes = 2500u << 10;

// Polls the engine until its write ends.
bool WaitWrite(CBurnManager& manager) {
  ITallyra* engine = nullptr;
  if (FAILED(manager.GetDevices()->GetEngine(&engine))) return false;
  TallyraStatus status{};
  for (;;) {
    engine->GetStatus(&status);
    if ((status.state & kTallyraRunning) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  engine->Release();
  return status.state == kTallyraFinished;
}

// Folders of four 2.5 MB files, each file's bytes its own.
void MakeTree(const fs::path& root, int folders) {
  std::string bytes(kFileBytes, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (int f = 0; f < folders; ++f) {
    const fs::path folder = root / ("folder" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      bytes[0] = static_cast<char>(f), bytes[1] = static_cast<char>(f >> 8), bytes[2] = static_cast<char>(i);
      std::ofstream(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const int rounds = argc > 3 ? std::max(3, std::atoi(argv[3])) : 3;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = (argc > 2 ? fs::path(argv[2]) : fs::path(tmp ? tmp : "/tmp")) / "corvala-burn-job-bench";
  fs::remove_all(base);
  fs::create_directories(base / "work");
  RegisterTallyraClass();

  CBurnManager manager;
  manager.CreateMembers();
  manager.GetOptions()->SetWorkFolder((base / "work").string());
  manager.GetDevices()->EnumRecorders(0);  // the image recorder is current
  PrintMachineLoad("start");

  // 1. The data tree to an ISO image.
  const fs::path tree = base / "tree";
  const int folders = std::max(1, static_cast<int>(200 * scale));
  MakeTree(tree, folders);
  const fs::path oursIso = base / "ours.iso";
  const fs::path theirsIso = base / "theirs.iso";
  const std::vector<SRoundSide> isoSides = {
      {"ours (data job)",
       [&] {
         return TimeOurs([&] {
           manager.NewTaskProject(kBurnKindData);
           CBurnProject& project = *manager.GetBurnProject();
           project.SetDiscCapacity(4700);
           CBurnNode* added = nullptr;
           if (FAILED(project.InsertNode(project.GetRootNode(), tree.string(), 0, nullptr, &added))) return false;
           int out = 0;
           if (FAILED(manager.WriteImageFile(kImageFormatIso, oursIso.string(), &out))) return false;
           const bool done = WaitWrite(manager);
           manager.EndBurn();
           return done;
         });
       }},
      {"genisoimage -J -R",
       [&] {
         return RunShell("genisoimage -quiet -J -R -o " + theirsIso.string() + " " + tree.string() +
                         " >/dev/null 2>&1");
       }},
      {"xorriso -as mkisofs -J -R",
       [&] {
         return RunShell("xorriso -as mkisofs -J -R -o " + theirsIso.string() + " " + tree.string() +
                         " >/dev/null 2>&1");
       }},
  };
  const auto cleanIso = [&] {
    std::error_code code;
    fs::remove(oursIso, code);
    fs::remove(theirsIso, code);
  };
  char label[128];
  std::snprintf(label, sizeof label, "data job to ISO, %d files in %d folders, %d MB", folders * kFilesPerFolder,
                folders, static_cast<int>(static_cast<double>(folders) * kFilesPerFolder * kFileBytes / 1e6));
  PrintRounds(label, isoSides, RunRounds(rounds, isoSides, cleanIso));
  fs::remove_all(tree);

  // 2. Ten MP3 tracks to a cue/bin image.
  const int seconds = static_cast<int>(360 * scale);
  for (int t = 0; t < 10; ++t) {
    Shell("ffmpeg -v error -f lavfi -i sine=frequency=" + std::to_string(300 + 40 * t) + ":duration=" +
          std::to_string(seconds) + " -ac 2 -ar 44100 -c:a libmp3lame -b:a 192k -y " +
          (base / (std::to_string(t) + ".mp3")).string());
  }
  const std::vector<SRoundSide> audioSides = {
      {"ours (audio job)",
       [&] {
         return TimeOurs([&] {
           manager.NewTaskProject(kBurnKindAudioCd);
           CBurnNode* root = manager.GetBurnProject()->GetRootNode();
           for (int t = 0; t < 10; ++t) {
             auto track = std::make_unique<CAudioTrackNode>(root, nullptr);
             track->SetFlags(kNodeFile | kNodeAudio);
             track->SetDiscName("Track " + std::to_string(t + 1));
             track->SetSourcePath((base / (std::to_string(t) + ".mp3")).string());
             root->AddChild(std::move(track));
           }
           int out = 0;
           if (FAILED(manager.WriteImageFile(kImageFormatCdi, (base / "ours.cue").string(), &out))) return false;
           const bool done = WaitWrite(manager);
           manager.EndBurn();
           return done;
         });
       }},
      {"ffmpeg -f s16le, one at a time",
       [&] {
         std::string command;
         for (int t = 0; t < 10; ++t) {
           command += std::string(t ? " && " : "") + "ffmpeg -nostdin -v error -i " +
                      (base / (std::to_string(t) + ".mp3")).string() + " -f s16le -ar 44100 -ac 2 -y " +
                      (base / (std::to_string(t) + ".raw")).string();
         }
         return RunShell("(" + command + ") >/dev/null 2>&1");
       }},
  };
  const auto cleanAudio = [&] {
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(base, code)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".cue" || extension == ".bin" || extension == ".raw") fs::remove(entry.path(), code);
    }
  };
  std::snprintf(label, sizeof label, "audio job to cue/bin, 10 MP3 x %d s", seconds);
  PrintRounds(label, audioSides, RunRounds(rounds, audioSides, cleanAudio));
  PrintMachineLoad("end");
  fs::remove_all(base);
  return 0;
}

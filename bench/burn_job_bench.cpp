// The burn jobs against the tools on the same input in the same run: a
// data project of a 2 GB tree in 1,000 folders written by the data job to
// the image recorder's ISO against `xorriso -as mkisofs -J -R -o` on the
// same tree, and an audio CD project of ten 6-minute MP3 tracks written by
// the audio job to a cue/bin image against ffmpeg decoding the ten to
// s16le one after the other. Ours includes making the project from the
// folder and the job's walk. Prints "ours / theirs".
//
// burn_job_bench [scale] [folder]: scale (default 1) multiplies the tree's
// size and the tracks' length; the folder (default $TMPDIR) holds the
// input and the outputs, removed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "burning/jobs/burn_manager.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::Seconds;
using corvala::bench::Shell;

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

void MakeTree(const fs::path& root, double scale) {
  std::string megabyte(1 << 20, '\0');
  for (std::size_t i = 0; i < megabyte.size(); ++i) megabyte[i] = static_cast<char>((i * 2654435761u) >> 13);
  const int folders = static_cast<int>(1000 * scale);
  for (int f = 0; f < folders; ++f) {
    const fs::path folder = root / ("folder" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < 2; ++i) {
      megabyte[0] = static_cast<char>(f), megabyte[1] = static_cast<char>(i);
      std::ofstream(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary) << megabyte;
    }
  }
}

void Report(const char* what, double ours, bool oursOk, double theirs, bool theirsOk) {
  std::printf("%-44s ours %8.3f s%s / theirs %8.3f s%s = %.2f\n", what, ours, oursOk ? "" : " (FAILED)", theirs,
              theirsOk ? "" : " (FAILED)", theirs > 0 ? ours / theirs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = (argc > 2 ? fs::path(argv[2]) : fs::path(tmp ? tmp : "/tmp")) / "corvala-burn-job-bench";
  fs::remove_all(base);
  fs::create_directories(base / "work");
  RegisterTallyraClass();

  CBurnManager manager;
  manager.CreateMembers();
  manager.GetOptions()->SetWorkFolder((base / "work").string());
  manager.GetDevices()->EnumRecorders(0);  // the image recorder is current

  // 1. The data tree to an ISO image.
  const fs::path tree = base / "tree";
  MakeTree(tree, scale);
  bool oursOk = false;
  bool theirsOk = false;
  const double ours = Seconds(
      [&] {
        manager.NewTaskProject(kBurnKindData);
        CBurnProject& project = *manager.GetBurnProject();
        project.SetDiscCapacity(4700);
        CBurnNode* added = nullptr;
        if (FAILED(project.InsertNode(project.GetRootNode(), tree.string(), 0, nullptr, &added))) return false;
        int out = 0;
        if (FAILED(manager.WriteImageFile(kImageFormatIso, (base / "ours.iso").string(), &out))) return false;
        const bool done = WaitWrite(manager);
        manager.EndBurn();
        return done;
      },
      &oursOk);
  const double theirs = Seconds(
      [&] { return Shell("xorriso -as mkisofs -J -R -o " + (base / "theirs.iso").string() + " " + tree.string()); },
      &theirsOk);
  char label[96];
  std::snprintf(label, sizeof label, "data job, %d folders, %d MB, to ISO", static_cast<int>(1000 * scale),
                static_cast<int>(2000 * scale));
  Report(label, ours, oursOk, theirs, theirsOk);
  fs::remove_all(tree);
  fs::remove(base / "ours.iso");
  fs::remove(base / "theirs.iso");

  // 2. Ten MP3 tracks to a cue/bin image.
  const int seconds = static_cast<int>(360 * scale);
  for (int t = 0; t < 10; ++t) {
    Shell("ffmpeg -v error -f lavfi -i sine=frequency=" + std::to_string(300 + 40 * t) + ":duration=" +
          std::to_string(seconds) + " -ac 2 -ar 44100 -c:a libmp3lame -b:a 192k -y " +
          (base / (std::to_string(t) + ".mp3")).string());
  }
  const double oursAudio = Seconds(
      [&] {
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
      },
      &oursOk);
  const double theirsAudio = Seconds(
      [&] {
        bool ok = true;
        for (int t = 0; t < 10; ++t) {
          ok = Shell("ffmpeg -v error -i " + (base / (std::to_string(t) + ".mp3")).string() +
                     " -f s16le -ar 44100 -ac 2 -y " + (base / (std::to_string(t) + ".raw")).string()) &&
               ok;
        }
        return ok;
      },
      &theirsOk);
  std::snprintf(label, sizeof label, "audio job, 10 MP3 x %d s, to cue/bin", seconds);
  Report(label, oursAudio, oursOk, theirsAudio, theirsOk);
  fs::remove_all(base);
  return 0;
}

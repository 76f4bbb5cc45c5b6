// The burning engine against the tools on the same input in the same run:
// a data tree (2,000 files of 1 MB and 20,000 small ones) to an ISO image
// (Joliet, Rock Ridge) against `xorriso -as mkisofs` and `genisoimage`, the
// same tree to a pseudo DVD+RW (libburn stdio:) against `xorriso -outdev`,
// and 60 minutes of WAV to a cue sheet image against ffmpeg's s16le
// concatenation. Prints "ours / theirs".
//
// burn_engine_bench [scale] [folder]: scale (default 1) multiplies the file
// counts and the audio length; the folder (default $TMPDIR) holds the input
// and the outputs, removed at the end.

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
#include "components/burnengine/tallyra.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"

namespace fs = std::filesystem;

namespace {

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
    const std::string discPath = "/" + fs::relative(entry.path(), root).string();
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

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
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

  // ISO image.
  const double isoOurs = Seconds(
      [&] {
        engine->BeginData(0, CComBSTR("BENCH"), kTallyraIso9660 | kTallyraJoliet, 0, nullptr);
        AddTree(engine, tree);
        int result = 0;
        const bool ok = SUCCEEDED(engine->WriteDataIso(CComBSTR((base / "ours.iso").string()), &result)) &&
                        WaitDone(engine);
        engine->EndData();
        return ok;
      },
      &okOurs);
  fs::remove(base / "ours.iso");
  const double isoXorriso = Seconds(
      [&] { return Shell("xorriso -as mkisofs -J -R -o " + (base / "x.iso").string() + " " + tree.string()); },
      &okTheirs);
  fs::remove(base / "x.iso");
  Report("ISO image (Joliet, Rock Ridge)", isoOurs, isoXorriso, "xorriso -as mkisofs -J -R", okOurs && okTheirs);
  const double isoGenisoimage = Seconds(
      [&] { return Shell("genisoimage -quiet -J -R -o " + (base / "g.iso").string() + " " + tree.string()); },
      &okTheirs);
  fs::remove(base / "g.iso");
  Report("ISO image (Joliet, Rock Ridge)", isoOurs, isoGenisoimage, "genisoimage -J -R", okOurs && okTheirs);

  // Pseudo DVD+RW.
  engine->Release();
  engine = nullptr;
  const fs::path disc = base / "dvd.img";
  std::ofstream(disc).close();
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:4000000=" + disc.string()).c_str(), 1);
  CobindCoCreateInstance(CLSID_Tallyra, nullptr, 0x17, IID_OF<ITallyra>(), reinterpret_cast<void**>(&engine));
  engine->Init();
  const double driveOurs = Seconds(
      [&] {
        engine->BeginData('Z', CComBSTR("BENCH"), kTallyraIso9660 | kTallyraJoliet, 0, nullptr);
        AddTree(engine, tree);
        int result = 0;
        const bool ok = SUCCEEDED(engine->BurnData(kTallyraTrackAtOnce, 0, &result)) && WaitDone(engine);
        engine->EndData();
        return ok;
      },
      &okOurs);
  fs::remove(disc);
  std::ofstream(disc).close();
  const double driveXorriso = Seconds(
      [&] {
        return Shell("xorriso -outdev stdio:" + disc.string() + " -joliet on -map " + tree.string() + " /");
      },
      &okTheirs);
  fs::remove(disc);
  Report("pseudo DVD+RW (stdio:)", driveOurs, driveXorriso, "xorriso -outdev stdio:", okOurs && okTheirs);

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

// Audio CD rips: a generated 3-track disc image of 10 minutes (cue/bin,
// the tracks' tones as the tests write them) ripped by the optical engine
// (libcdio-paranoia with full checking into our WAV writer, and through
// libmp3lame at 128 kbit/s into MP3), next to the same in the same run by
// the usual tools: `cd-paranoia -d IMAGE.cue 1-3` to WAV (when it cannot
// open the image: `ffmpeg -f s16le -ar 44100 -ac 2` on the tracks' bytes)
// and `lame -b 128` on that WAV. Figures: audio seconds per wall second,
// CPU seconds (user + system), medians of kRuns runs taken in turns; the
// ratios are our time / theirs (below 1: ours is ahead). Needs cd-paranoia
// (or ffmpeg) and lame.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "components/optical/cdio_burn_engine.h"
#include "components/optical/optical_drive_table.h"
#include "components/optical/tests/test_cd_image.h"
#include "platform/win/drive_model.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::HaveTool;
using corvala::bench::RunProcess;
using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kTracks = 3;
constexpr int kTrackSeconds = 200;
constexpr int kRuns = 3;

// Rips every track into `folder` with `extension`; false when one fails.
bool RipAll(CCdioBurnEngine& engine, int letter, const fs::path& folder, const char* extension) {
  for (int t = 1; t <= kTracks; ++t) {
    const fs::path out = folder / ("track" + std::to_string(t) + extension);
    if (engine.RipTrack(letter, t, out.string()) != S_OK) return false;
    int state = kRipBusy;
    std::int64_t done = 0;
    std::int64_t total = 0;
    while ((state & kRipBusy) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      engine.RipStatus(&state, &done, &total);
    }
    if (state != kRipDone) return false;
  }
  return true;
}

void Print(const char* what, const STimes& t) {
  const double audio = double(kTracks) * kTrackSeconds;
  std::printf("  %-34s wall %7.3f s (%6.1f audio s/s)  cpu %7.3f s\n", what, t.wall, t.wall > 0 ? audio / t.wall : 0.0,
              t.cpu);
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("start");
  const fs::path folder = corvala::bench::BenchCacheFolder("cd_rip");
  fs::create_directories(folder);
  cd_test::Disc disc;
  disc.title = "Bench Album";
  disc.performer = "Bench Band";
  for (int t = 0; t < kTracks; ++t) {
    disc.tracks.push_back({kTrackSeconds * cd_test::kSectorsPerSecond, false, "Piece " + std::to_string(t + 1), ""});
  }
  const fs::path cue = folder / "disc.cue";
  if (!fs::exists(cue) || !fs::exists(folder / "disc.bin")) cd_test::WriteImage(folder, "disc", disc);

  auto table = std::make_shared<COpticalDriveTable>();
  const fs::path mounts = folder / "mounts";
  if (std::FILE* f = std::fopen(mounts.c_str(), "w")) {
    std::fputs("/dev/sda1 / ext4 rw 0 0\n", f);
    std::fclose(f);
  }
  const CDriveModel model(mounts.string(), "/nonexistent");
  const int letter = table->RegisterImage(model, cue.string());
  CCdioBurnEngine engine(table);
  engine.Init();
  engine.Open(letter);

  const fs::path ours = folder / "ours";
  const fs::path theirs = folder / "theirs";
  fs::create_directories(ours);
  fs::create_directories(theirs);
  const bool paranoia = HaveTool("cd-paranoia");
  const bool lame = HaveTool("lame");
  const bool ffmpeg = HaveTool("ffmpeg");

  // Whether cd-paranoia reads the image; else ffmpeg on the tracks' bytes.
  bool paranoiaReads = paranoia && RunProcess({"cd-paranoia", "-d", cue.string(), "1-1",
                                               (theirs / "probe.wav").string()})
                                       .Ok();
  if (!paranoiaReads) {
    std::printf("cd-paranoia %s: the reference reads the tracks' bytes with ffmpeg\n",
                paranoia ? "cannot open the image" : "is not installed");
  }
  const fs::path raw = theirs / "disc.raw";
  if (!paranoiaReads) {
    std::vector<std::uint8_t> bytes;
    for (int t = 0; t < kTracks; ++t) {
      const std::vector<std::uint8_t> track = cd_test::TrackBytes(cue, disc, static_cast<std::size_t>(t));
      bytes.insert(bytes.end(), track.begin(), track.end());
    }
    if (std::FILE* f = std::fopen(raw.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  const fs::path theirWav = theirs / "disc.wav";
  const auto theirRead = [&] {
    if (paranoiaReads) return RunProcess({"cd-paranoia", "-d", cue.string(), "1-3", theirWav.string()});
    if (!ffmpeg) return STimes{};
    return RunProcess({"ffmpeg", "-y", "-v", "error", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", raw.string(),
                       theirWav.string()});
  };

  STimeSeries ourWav, ourMp3, theirWavSeries, theirLame;
  bool failed = false;
  for (int run = 0; run < kRuns && !failed; ++run) {
    bool ok = true;
    ourWav.Add(TimeInProcess([&] { ok = RipAll(engine, letter, ours, ".wav"); }));
    failed |= !ok;
    ourMp3.Add(TimeInProcess([&] { ok = RipAll(engine, letter, ours, ".mp3"); }));
    failed |= !ok;
    theirWavSeries.Add(theirRead());
    if (lame) {
      theirLame.Add(RunProcess({"lame", "--quiet", "-b", "128", theirWav.string(), (theirs / "disc.mp3").string()}));
    }
  }
  if (failed) {
    std::printf("our rip failed\n");
    return 1;
  }
  std::printf("%d tracks, %d s of audio, medians of %d runs\n", kTracks, kTracks * kTrackSeconds, kRuns);
  const STimes wav = ourWav.Medians();
  const STimes mp3 = ourMp3.Medians();
  Print("ours: rip to WAV", wav);
  Print("ours: rip to MP3 128 kbit/s", mp3);
  const STimes refWav = theirWavSeries.Medians();
  if (refWav.Ok()) {
    Print(paranoiaReads ? "cd-paranoia 1-3 to WAV" : "ffmpeg s16le to WAV", refWav);
    std::printf("  WAV ours / theirs: wall %.2f, cpu %.2f\n", wav.wall / refWav.wall,
                refWav.cpu > 0 ? wav.cpu / refWav.cpu : 0.0);
    const STimes refLame = theirLame.Medians();
    if (lame && refLame.Ok()) {
      const STimes both{refWav.wall + refLame.wall, refWav.cpu + refLame.cpu};
      Print("lame -b 128 on that WAV", refLame);
      Print("their read + lame", both);
      std::printf("  MP3 ours / theirs: wall %.2f, cpu %.2f\n", mp3.wall / both.wall,
                  both.cpu > 0 ? mp3.cpu / both.cpu : 0.0);
    } else {
      std::printf("lame is not installed: no MP3 reference\n");
    }
  } else {
    std::printf("no reference reader ran\n");
  }
  corvala::bench::PrintMachineLoad("end");
  return 0;
}

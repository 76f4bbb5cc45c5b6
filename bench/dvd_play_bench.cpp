// The DVD player control on the whole path: title 1 of a disc made once and
// kept (ffmpeg's MPEG-2 at 720 x 576, 25 fps, with an AC-3 440 Hz tone,
// authored by dvdauthor into a VIDEO_TS folder) played by CDravionXControl
// from PlayTitle to the title's end, its pictures fetched as the window
// would fetch them and its sound to a private sound server, against ffmpeg
// playing the title's VOB to the same kind of server in real time (-re, its
// sound to the server, its pictures decoded to raw BGRA frames).
//
// Figures, the median of the runs, each run on a fresh server:
// - start latency: from PlayTitle (ours) or ffmpeg's start (theirs) to the
//   first sample that is not silence at the server's monitor; ours also to
//   the first picture of the title;
// - CPU time per minute of media: process CPU time while playing (ours:
//   this process, which also records the monitor; theirs: the ffmpeg
//   process), scaled to 60 s of media;
// - pictures shown (ours).
//
//   dvd_play_bench [seconds (60)] [runs (3)]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "components/dvd/dravionx_control.h"
#include "components/dvd/dravionx_dispatch.h"
#include "testing/pulse_daemon.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct SRun {
  corvala::bench::STimes times;
  double startMs = -1;
  double pictureMs = -1;
  std::uint64_t pictures = 0;
};

long DvdBenchStatus(IDravionX& control, int item) {
  CComVariant r;
  control.Invoke(kDxGetStatus, {CComVariant(item)}, &r);
  return r.lVal;
}

SRun PlayOurs(const std::filesystem::path& folder, int seconds) {
  SRun run;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording(false)) {
    std::fprintf(stderr, "dvd_play_bench: %s\n", why.c_str());
    return run;
  }
  CComPtr<CDravionXControl> control = CDravionXControl::Make();
  CComVariant ignored;
  control->Invoke(kDxSetSourcePath, {CComVariant(folder.string())}, &ignored);
  CComVariant opened;
  control->Invoke(kDxOpenDisc, {}, &opened);
  if (opened.vt != VT_BOOL || !opened.boolVal) {
    std::fprintf(stderr, "dvd_play_bench: the disc does not open\n");
    return run;
  }
  Clock::time_point start;
  Clock::time_point firstPicture;
  run.times = corvala::bench::TimeInProcess([&] {
    start = Clock::now();
    control->Invoke(kDxPlay, {}, &ignored);
    control->Invoke(kDxPlayTitle, {CComVariant(1)}, &ignored);
    std::uint64_t lastSerial = 0;
    bool inTitle = false;
    const Clock::time_point giveUp = start + std::chrono::seconds(seconds + 30);
    // Kept across polls as the window keeps it: only a new picture is copied.
    DravionXPicture picture;
    while (Clock::now() < giveUp) {
      if (control->GetPicture(&picture) && picture.serial != lastSerial) {
        // The serial counts every picture shown, also two between polls.
        if (inTitle) {
          if (firstPicture == Clock::time_point{}) firstPicture = Clock::now();
          run.pictures += picture.serial - lastSerial;
        }
        lastSerial = picture.serial;
      }
      const long title = DvdBenchStatus(*control, kDxStatusTitle);
      if (title == 1) inTitle = true;
      // The title's end goes back to the menu (or stops).
      if (inTitle && (title != 1 || DvdBenchStatus(*control, kDxStatusPlayState) == kDxStopped)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const Clock::time_point first = daemon.FirstSoundTime();
  if (first != Clock::time_point{}) run.startMs = Ms(first - start);
  if (firstPicture != Clock::time_point{}) run.pictureMs = Ms(firstPicture - start);
  control->Invoke(kDxStop, {}, &ignored);
  return run;
}

SRun PlayTheirs(const std::string& vob) {
  SRun run;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording(false)) return run;
  const Clock::time_point start = Clock::now();
  run.times = corvala::bench::RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", vob, "-map",
                                          "0:a:0", "-f", "pulse", "-device", "test", "ref", "-map", "0:v", "-f",
                                          "rawvideo", "-pix_fmt", "bgra", "-y", "/dev/null"});
  const Clock::time_point first = daemon.FirstSoundTime();
  if (first != Clock::time_point{}) run.startMs = Ms(first - start);
  return run;
}

bool MakeDisc(const std::filesystem::path& folder, int seconds) {
  for (const char* tool : {"ffmpeg", "dvdauthor"}) {
    if (!corvala::bench::HaveTool(tool)) {
      std::fprintf(stderr, "dvd_play_bench: %s is needed to make the disc\n", tool);
      return false;
    }
  }
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "dvd.xml") << "<dvdauthor dest=\"out\"><vmgm/><titleset><titles>"
                                       "<video format=\"pal\" aspect=\"4:3\"/><audio lang=\"en\"/>"
                                       "<pgc><vob file=\"t1.mpg\"/></pgc></titles></titleset></dvdauthor>\n";
  const std::string d = std::to_string(seconds);
  const std::string command =
      "cd '" + folder.string() + "' && export VIDEO_FORMAT=PAL && ffmpeg -nostdin -loglevel error -y "
      "-f lavfi -i testsrc=size=720x576:rate=25:duration=" + d +
      " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + d +
      " -target pal-dvd -aspect 4:3 -b:v 5M -c:a ac3 -b:a 192k -ac 2 t1.mpg >/dev/null 2>&1 && "
      "dvdauthor -x dvd.xml >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::filesystem::path folder =
      corvala::bench::BenchCacheFolder("dvd_play") / ("title_" + std::to_string(seconds) + "s");
  if (!std::filesystem::exists(folder / "out" / "VIDEO_TS" / "VIDEO_TS.IFO")) {
    std::printf("making a %d s DVD title with ffmpeg and dvdauthor...\n", seconds);
    if (!MakeDisc(folder, seconds)) {
      std::fprintf(stderr, "dvd_play_bench: the disc could not be made\n");
      return 1;
    }
  }
  const corvala::bench::SLoad load = corvala::bench::MachineLoad();
  std::printf("dvd_play_bench: %d s, %d runs, load %.2f %.2f %.2f\n", seconds, runs, load.one, load.five,
              load.fifteen);
  corvala::bench::STimeSeries ours;
  corvala::bench::STimeSeries theirs;
  std::vector<double> ourStart, ourPicture, theirStart;
  for (int r = 0; r < runs; ++r) {
    const SRun our = PlayOurs(folder / "out", seconds);
    if (!our.times.Ok() || our.startMs < 0) {
      std::fprintf(stderr, "dvd_play_bench: our run %d failed\n", r);
      return 1;
    }
    ours.Add(our.times);
    ourStart.push_back(our.startMs);
    ourPicture.push_back(our.pictureMs);
    std::printf("run %d: ours %llu pictures, first sound %.0f ms, first picture %.0f ms\n", r,
                static_cast<unsigned long long>(our.pictures), our.startMs, our.pictureMs);
    const SRun their = PlayTheirs((folder / "out" / "VIDEO_TS" / "VTS_01_1.VOB").string());
    if (their.times.Ok()) {
      theirs.Add(their.times);
      theirStart.push_back(their.startMs);
    }
  }
  const double perMinute = 60.0 / seconds;
  const corvala::bench::STimes o = ours.Medians();
  std::printf("ours   wall %.2f s  cpu %.2f s per minute  start %.0f ms  first picture %.0f ms\n", o.wall,
              o.cpu * perMinute, corvala::bench::Median(ourStart), corvala::bench::Median(ourPicture));
  if (theirs.wall.empty()) {
    std::printf("ffmpeg failed: no reference\n");
    return 0;
  }
  const corvala::bench::STimes t = theirs.Medians();
  std::printf("ffmpeg wall %.2f s  cpu %.2f s per minute  start %.0f ms\n", t.wall, t.cpu * perMinute,
              corvala::bench::Median(theirStart));
  std::printf("ours / theirs: cpu %.2f  start latency %.2f  (wall %.2f)\n", o.cpu / t.cpu,
              corvala::bench::Median(ourStart) / corvala::bench::Median(theirStart), o.wall / t.wall);
  return 0;
}

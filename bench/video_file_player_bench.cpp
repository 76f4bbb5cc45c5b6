// The video file player on the whole path: a 1280 x 720 H.264 MP4 (25 fps,
// 48 kHz AAC, made by ffmpeg once and kept) played by CHaldorVideoPlayer
// through the video framework class into an offscreen window, its sound to
// a private sound server, against ffmpeg playing the same file to the same
// server in real time (-re, its sound to the server, its pictures decoded
// to raw BGRA frames).
//
// Figures, the median of the runs, each run on a fresh server:
// - start latency: from Play (ours) or ffmpeg's start (theirs) to the first
//   sample that is not silence at the server's monitor;
// - CPU time per minute of media: process CPU time while playing (ours:
//   this process, which also records the server's monitor; theirs: the
//   ffmpeg process), scaled to 60 s of media. The recording's own cost is
//   measured apart (the monitor recorded for as long with nothing playing)
//   and printed beside it, with ours less the recording.
//
//   video_file_player_bench [seconds (30)] [runs (3)]

#include <QApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "components/media/haldor_video_framework.h"
#include "idl/messages.h"
#include "library/items/media_item.h"
#include "platform/ui/window/window.h"
#include "playback/players/haldor_video_player.h"
#include "testing/pulse_daemon.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The file as a video item of the given length.
class CBenchVideoItem : public CMediaItem {
 public:
  CBenchVideoItem(const std::string& path, int lengthMs) : CMediaItem(path) {
    m_kind = kMediaKindVideo;
    m_info.m_duration = lengthMs;
    m_info.m_length = lengthMs;
  }
  std::unique_ptr<CBaseImage> GetImage(int, int, int, CDDrawDisplay*) override { return nullptr; }
  int MakeThumbnail(int, int, int, int, int, int) override { return 0; }
};

// Receives the player's notices; `ended` at the end notice.
class CBenchNoticeWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PLAYER_NOTIFY) {
      if (lParam != 40 && lParam != 0) ended = true;
      if (lParam == 40) ++frames;
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  bool ended = false;
  int frames = 0;
};

struct SRun {
  corvala::bench::STimes times;
  double startMs = -1;
  int frames = 0;
};

SRun PlayOurs(const std::string& path, int seconds) {
  SRun run;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording()) {
    std::fprintf(stderr, "video_file_player_bench: %s\n", why.c_str());
    return run;
  }
  CWindow display;
  CBenchNoticeWindow notices;
  if (!display.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 1280, 720}) ||
      !notices.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10})) {
    std::fprintf(stderr, "video_file_player_bench: the windows cannot be made\n");
    return run;
  }
  CBenchVideoItem item(path, seconds * 1000);
  Clock::time_point start;
  bool played = false;
  run.times = corvala::bench::TimeInProcess([&] {
    CHaldorVideoPlayer player(&item, display.GetSafeHwnd(), notices.GetSafeHwnd(), 0);
    start = Clock::now();
    if (player.Play() != 1) {
      std::fprintf(stderr, "video_file_player_bench: the player cannot open the file\n");
      return;
    }
    played = true;
    while (!notices.ended) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  if (!played) run.times = {};
  const Clock::time_point first = daemon.FirstSoundTime();
  if (first != Clock::time_point{}) run.startMs = Ms(first - start);
  run.frames = notices.frames;
  display.DestroyWindow();
  notices.DestroyWindow();
  return run;
}

// The CPU time this process spends recording the monitor for `seconds`
// while nothing plays.
double RecordingAlone(int seconds) {
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording()) return -1;
  const corvala::bench::STimes times = corvala::bench::TimeInProcess([&] {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  return times.cpu;
}

SRun PlayTheirs(const std::string& path) {
  SRun run;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording()) return run;
  const Clock::time_point start = Clock::now();
  run.times = corvala::bench::RunProcess({"ffmpeg", "-nostdin", "-re", "-i", path, "-f", "pulse", "-device", "test",
                                          "ref", "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "bgra", "-y",
                                          "/dev/null"});
  const Clock::time_point first = daemon.FirstSoundTime();
  if (first != Clock::time_point{}) run.startMs = Ms(first - start);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::filesystem::path folder = corvala::bench::BenchCacheFolder("video_file_player");
  std::filesystem::create_directories(folder);
  const std::string path = (folder / ("h264_720p_" + std::to_string(seconds) + "s.mp4")).string();
  if (!std::filesystem::exists(path)) {
    if (!corvala::bench::HaveTool("ffmpeg")) {
      std::fprintf(stderr, "video_file_player_bench: ffmpeg is needed to make the input\n");
      return 1;
    }
    std::printf("making %d s of 1280 x 720 H.264 with ffmpeg...\n", seconds);
    const std::string d = std::to_string(seconds);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=1280x720:r=25:d=" +
                                d + " -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=" + d +
                                " -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest '" + path +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "video_file_player_bench: the input could not be made\n");
      return 1;
    }
  }
  DWORD cookie = 0;
  if (FAILED(RegisterHaldorVideoFramework(&cookie))) return 1;
  const corvala::bench::SLoad load = corvala::bench::MachineLoad();
  std::printf("video_file_player_bench: %d s, %d runs, load %.2f %.2f %.2f\n", seconds, runs, load.one, load.five,
              load.fifteen);

  corvala::bench::STimeSeries ours;
  corvala::bench::STimeSeries theirs;
  std::vector<double> ourStart;
  std::vector<double> theirStart;
  for (int r = 0; r < runs; ++r) {
    const SRun our = PlayOurs(path, seconds);
    if (!our.times.Ok() || our.startMs < 0) {
      std::fprintf(stderr, "video_file_player_bench: our run %d failed\n", r);
      return 1;
    }
    ours.Add(our.times);
    ourStart.push_back(our.startMs);
    std::printf("run %d: ours %d frames shown, start %.0f ms\n", r, our.frames, our.startMs);
    const SRun their = PlayTheirs(path);
    if (their.times.Ok()) {
      theirs.Add(their.times);
      theirStart.push_back(their.startMs);
    }
  }
  CoRevokeClassObject(cookie);
  const double perMinute = 60.0 / seconds;
  const corvala::bench::STimes o = ours.Medians();
  const double recording = std::max(0.0, RecordingAlone(static_cast<int>(std::lround(o.wall))));
  std::printf("ours   wall %.2f s  cpu %.2f s per minute  start %.0f ms\n", o.wall, o.cpu * perMinute,
              corvala::bench::Median(ourStart));
  std::printf("recording the monitor alone: cpu %.2f s in %.0f s; ours less the recording %.2f s per minute\n",
              recording, std::round(o.wall), (o.cpu - recording) * perMinute);
  if (theirs.wall.empty()) {
    std::printf("ffmpeg failed: no reference\n");
    return 0;
  }
  const corvala::bench::STimes t = theirs.Medians();
  std::printf("ffmpeg wall %.2f s  cpu %.2f s per minute  start %.0f ms\n", t.wall, t.cpu * perMinute,
              corvala::bench::Median(theirStart));
  std::printf("ours / theirs: cpu %.2f (less the recording %.2f)  start latency %.2f  (wall %.2f)\n", o.cpu / t.cpu,
              (o.cpu - recording) / t.cpu, corvala::bench::Median(ourStart) / corvala::bench::Median(theirStart),
              o.wall / t.wall);
  return 0;
}

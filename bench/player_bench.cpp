// The video page on the whole path: a 720 x 576 MPEG-2 program stream
// (25 fps, 48 kHz Layer II, made by the program's own encoder) played by
// the video page (through the video file player, which the page uses for
// videos) in an offscreen window with its sound to a private sound server, against ffmpeg playing the same file to the same server in real
// time (-re, its sound to the server, its pictures decoded to raw frames).
//
// Figures, the median of the runs, each run on a fresh server:
// - CPU: process CPU time while playing (ours: this process, which also
//   records the server's monitor; theirs: the ffmpeg process), beside the
//   wall time;
// - start latency: from Play (the page's creation) or ffmpeg's start to the
//   first sample that is not silence at the server's monitor;
// - frame jitter (ours): the spread of the intervals between frame notices
//   around the frame interval, median and 95th percentile;
// - drift (ours): at the end, the wall time since the first frame notice
//   minus the media time it reported; more than a frame is a finding.
//
//   player_bench [seconds (60)] [runs (3)]

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "idl/messages.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/testing/tone_program_stream.h"
#include "playback/player/media_player.h"
#include "testing/build_paths.h"
#include "testing/pulse_daemon.h"
#include "viewers/video/video_play_page.h"

namespace {

using Clock = std::chrono::steady_clock;

class CFileStream : public CMuxOutput {
 public:
  explicit CFileStream(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {}
  ~CFileStream() override {
    if (m_file != nullptr) std::fclose(m_file);
  }
  int Write(int size, const std::uint8_t* bytes) override {
    return m_file != nullptr ? static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(size), m_file)) : 0;
  }
  void End() override {}
  bool Ok() const { return m_file != nullptr; }

 private:
  std::FILE* m_file;
};

// The program stream: moving bars and a 1 kHz tone (made once, kept).
bool MakeProgram(const std::string& path, int seconds) {
  constexpr int kWidth = 720, kHeight = 576;
  CFileStream output(path);
  if (!output.Ok()) return false;
  corvala::testing::ToneStreamSpec spec;
  spec.frames = seconds * 25;
  spec.bitRate = 6000000;
  return corvala::testing::EncodeToneProgramStream(
      spec,
      [](int index, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr) {
        for (int row = 0; row < kHeight; ++row) {
          for (int x = 0; x < kWidth; ++x) y[row * kWidth + x] = ((x + 8 * index) / 40 % 2) ? 200 : 40;
        }
        std::fill(cb, cb + kWidth * kHeight / 4, std::uint8_t{110});
        std::fill(cr, cr + kWidth * kHeight / 4, std::uint8_t{140});
      },
      output);
}

// The page with the arrival time of every frame notice.
class CTimedPage : public CVideoPlayPage {
 public:
  using CVideoPlayPage::CVideoPlayPage;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PLAYER_NOTIFY && lParam != 0) notices.push_back({Clock::now(), static_cast<unsigned>(wParam)});
    return CVideoPlayPage::WindowProc(message, wParam, lParam);
  }
  struct Notice {
    Clock::time_point at;
    unsigned position;
  };
  std::vector<Notice> notices;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

struct OurRun {
  corvala::bench::STimes times;
  double startMs = -1;
  // From the first frame notice to the first sound at the monitor.
  double noticeToSoundMs = 0;
  double jitterMedian = 0;
  double jitter95 = 0;
  double driftMs = 0;
  double widestGapMs = 0;
  double steadyDriftMs = 0;
  unsigned widestGapAt = 0;
  bool sound = false;
};

OurRun PlayOurs(const std::string& path) {
  OurRun run;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording(false)) {
    std::fprintf(stderr, "player_bench: %s\n", why.c_str());
    return run;
  }
  Clock::time_point start;
  std::unique_ptr<CTimedPage> page;
  run.times = corvala::bench::TimeInProcess([&] {
    page = std::make_unique<CTimedPage>(path);
    start = Clock::now();
    if (!page->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 720, 576 + CVideoPlayPage::kBarHeight})) {
      std::fprintf(stderr, "player_bench: the page cannot be made\n");
      return;
    }
    if (page->GetPlayer() == nullptr) std::fprintf(stderr, "player_bench: the file gives no player\n");
    // The event loop blocks until the page's messages come, as the
    // program's does (a timer wakes it at least every 50 ms).
    QTimer wake;
    wake.start(50);
    while (page->IsPlaying()) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  });
  const Clock::time_point first = daemon.FirstSoundTime();
  // The sound played when the server's monitor heard it.
  run.sound = page->GetPlayer() != nullptr && first != Clock::time_point{};
  if (first != Clock::time_point{}) run.startMs = Ms(first - start);
  // The play thread's notices: the page's seek to 0 posts two for 0 (its
  // own and the one of preparing the player), which are no frames played.
  std::vector<CTimedPage::Notice> notices;
  for (const CTimedPage::Notice& notice : page->notices) {
    if (notice.position != 0) notices.push_back(notice);
  }
  if (!notices.empty() && first != Clock::time_point{}) run.noticeToSoundMs = Ms(first - notices.front().at);
  if (notices.size() > 2) {
    std::vector<double> deviations;
    for (std::size_t i = 1; i < notices.size(); ++i) deviations.push_back(std::fabs(Ms(notices[i].at - notices[i - 1].at) - 40.0));
    std::size_t widest = 1;
    for (std::size_t i = 1; i < notices.size(); ++i) {
      if (notices[i].at - notices[i - 1].at > notices[widest].at - notices[widest - 1].at) widest = i;
    }
    run.widestGapMs = Ms(notices[widest].at - notices[widest - 1].at);
    // The drift once the sound runs: from the frame after the widest gap
    // (the server's start) to the end.
    run.steadyDriftMs = Ms(notices.back().at - notices[widest].at) -
                        (static_cast<double>(notices.back().position) - static_cast<double>(notices[widest].position));
    run.widestGapAt = notices[widest].position;
    run.jitterMedian = corvala::bench::Median(deviations);
    run.jitter95 = Percentile(deviations, 0.95);
    run.driftMs = Ms(notices.back().at - notices.front().at) -
                  (static_cast<double>(notices.back().position) - static_cast<double>(notices.front().position));
  }
  page->DestroyWindow();
  return run;
}

struct TheirRun {
  corvala::bench::STimes times;
  double startMs = -1;
};

TheirRun PlayTheirs(const std::string& path) {
  TheirRun run;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording(false)) return run;
  const Clock::time_point start = Clock::now();
  run.times = corvala::bench::RunProcess({"ffmpeg", "-nostdin", "-re", "-i", path, "-map", "0:a", "-f", "pulse",
                                          "-device", "test", "ref", "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "bgra",
                                          "-y", "/dev/null"});
  const Clock::time_point first = daemon.FirstSoundTime();
  if (first != Clock::time_point{}) run.startMs = Ms(first - start);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::filesystem::path data = CORVALA_BENCH_DATA;
  std::filesystem::create_directories(data);
  const std::string path = (data / ("player_" + std::to_string(seconds) + "s.mpg")).string();
  if (!std::filesystem::exists(path)) {
    std::printf("making %d s of 720 x 576 MPEG-2 with the program's encoder...\n", seconds);
    if (!MakeProgram(path, seconds)) {
      std::fprintf(stderr, "player_bench: the program stream could not be made\n");
      return 1;
    }
  }
  const bool haveFfmpeg = corvala::bench::HaveTool("ffmpeg");
  const corvala::bench::SLoad load = corvala::bench::MachineLoad();
  std::printf("player_bench: %d s, %d runs, load %.2f %.2f %.2f\n", seconds, runs, load.one, load.five, load.fifteen);

  corvala::bench::STimeSeries ours;
  corvala::bench::STimeSeries theirs;
  std::vector<double> ourStart, theirStart, jitterMedian, jitter95, drift;
  for (int r = 0; r < runs; ++r) {
    const OurRun our = PlayOurs(path);
    if (!our.times.Ok() || !our.sound) {
      std::fprintf(stderr, "player_bench: our run %d failed (sound %d)\n", r, our.sound ? 1 : 0);
      return 1;
    }
    ours.Add(our.times);
    ourStart.push_back(our.startMs);
    jitterMedian.push_back(our.jitterMedian);
    jitter95.push_back(our.jitter95);
    drift.push_back(our.driftMs);
    std::printf("run %d: first notice to first sound %.0f ms; widest gap between frames %.0f ms before %u ms; drift "
                "after it %.1f ms\n",
                r, our.noticeToSoundMs, our.widestGapMs, our.widestGapAt, our.steadyDriftMs);
    if (haveFfmpeg) {
      const TheirRun their = PlayTheirs(path);
      if (their.times.Ok()) {
        theirs.Add(their.times);
        theirStart.push_back(their.startMs);
      }
    }
  }
  const corvala::bench::STimes o = ours.Medians();
  std::printf("ours   wall %.2f s  cpu %.2f s  start %.0f ms  jitter median %.2f ms p95 %.2f ms  drift %.1f ms\n", o.wall,
              o.cpu, corvala::bench::Median(ourStart), corvala::bench::Median(jitterMedian),
              corvala::bench::Median(jitter95), corvala::bench::Median(drift));
  if (!theirs.wall.empty()) {
    const corvala::bench::STimes t = theirs.Medians();
    std::printf("ffmpeg wall %.2f s  cpu %.2f s  start %.0f ms\n", t.wall, t.cpu, corvala::bench::Median(theirStart));
    std::printf("ours / theirs: cpu %.2f  start latency %.2f  (wall %.2f)\n", o.cpu / t.cpu,
                corvala::bench::Median(ourStart) / corvala::bench::Median(theirStart), o.wall / t.wall);
  } else {
    std::printf("ffmpeg is not installed: no reference\n");
  }
  if (std::fabs(corvala::bench::Median(drift)) > 40.0) {
    std::printf("finding: the drift at the end is more than one frame\n");
  }
  return 0;
}

// The music file players and the Windows Media header reader.
//
// Players: a WAV, an MP3 and a WMA of the given length (a 44.1 kHz stereo
// chirp made by ffmpeg, kept) played to the end by CDShowAudioPlayer to a
// private sound server, against `ffmpeg -re -i FILE -f pulse -device test
// ref` playing the same file to the same kind of server. Figures, the
// median of the runs, each run on a fresh server:
// - start latency: from Play (ours) or ffmpeg's start (theirs) to the first
//   sample that is not silence at the server's monitor;
// - CPU time per minute of sound (ours: this process, which also records
//   the server's monitor; theirs: the ffmpeg process).
//
// Header reads: CWMHeaderEditor::Open (duration, protection, audio format)
// over the given number of WMA files (copies of one ffmpeg-made file under
// different names), against libavformat's avformat_open_input +
// avformat_find_stream_info on the same files in this process; reads per
// second, the best of three passes.
//
// Each line ends with ours / theirs (below 1 is ahead for times, above 1
// for rates).
//
//   file_player_bench [seconds (60)] [runs (3)] [files (1000)]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "bench/bench_support.h"
#include "components/media/wm_header_editor.h"
#include "library/items/audio_item.h"
#include "platform/win/text.h"
#include "playback/players/dshow_audio_player.h"
#include "testing/build_paths.h"
#include "testing/pulse_daemon.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A window that takes the notices and shows nothing.
class CBenchWindow : public IPlayerWindow {
 public:
  void GetClientSize(int* width, int* height) override {
    *width = 320;
    *height = 240;
  }
  bool CanBlitFourCC() override { return false; }
  std::unique_ptr<CBaseImage> CreateSurface(int, int, bool, bool) override { return nullptr; }
  bool IsLost(CBaseImage&) override { return false; }
  void Present(CBaseImage&, const RECT&, const RECT&) override {}
  RECT PresentFitted(CBaseImage&, const RECT& target, int, int) override { return target; }
  void FillBands(const RECT&, const RECT&) override {}
  void RequestPaint() override {}
  void Notify(WPARAM, LPARAM) override {}
};

bool MakeMusic(const std::string& path, int seconds, const std::string& options) {
  if (std::filesystem::exists(path)) return true;
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"aevalsrc=0.5*sin(2*PI*(300+"
                              "5*t)*t):s=44100:d=" + std::to_string(seconds) + "\" -ac 2 " + options + " '" + path +
                              "' > /dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

struct SPlayRun {
  corvala::bench::STimes times;
  double startMs = -1;
};

SPlayRun PlayOurs(const std::string& path) {
  SPlayRun run;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording()) {
    std::fprintf(stderr, "file_player_bench: %s\n", why.c_str());
    return run;
  }
  CAudioItem item(path);
  if (item.MakeThumbnail(0, 0, 0, 0, 0, 0) != 1) return run;
  PlayerServices services;
  services.window = std::make_shared<CBenchWindow>();
  CDShowAudioPlayer player(&item, services);
  if (player.SetOutputSize(0, 0, FALSE) != 1) return run;
  Clock::time_point start;
  run.times = corvala::bench::TimeInProcess([&] {
    start = Clock::now();
    player.Play();
    while (player.IsProgressThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  const Clock::time_point first = daemon.FirstSoundTime();
  if (first != Clock::time_point{}) run.startMs = Ms(first - start);
  return run;
}

SPlayRun PlayTheirs(const std::string& path) {
  SPlayRun run;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording()) return run;
  const Clock::time_point start = Clock::now();
  run.times = corvala::bench::RunProcess({"ffmpeg", "-nostdin", "-re", "-i", path, "-f", "pulse", "-device", "test",
                                          "ref"});
  const Clock::time_point first = daemon.FirstSoundTime();
  if (first != Clock::time_point{}) run.startMs = Ms(first - start);
  return run;
}

double Ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

// Header reads per second over the files, the best of three passes.
template <typename Read>
double ReadsPerSecond(const std::vector<std::string>& files, Read read) {
  double best = 0;
  for (int pass = 0; pass < 3; ++pass) {
    int ok = 0;
    const Clock::time_point start = Clock::now();
    for (const std::string& file : files) ok += read(file) ? 1 : 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (ok != static_cast<int>(files.size())) {
      std::fprintf(stderr, "file_player_bench: %d of %zu headers read\n", ok, files.size());
      return -1;
    }
    best = std::max(best, static_cast<double>(files.size()) / seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int fileCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;
  if (!corvala::bench::HaveTool("ffmpeg")) {
    std::fprintf(stderr, "file_player_bench: ffmpeg is needed to make the music\n");
    return 1;
  }
  const std::filesystem::path data = std::filesystem::path(CORVALA_BENCH_DATA) / "file_players";
  std::filesystem::create_directories(data);
  const corvala::bench::SLoad load = corvala::bench::MachineLoad();
  std::printf("file_player_bench: %d s, %d runs, %d headers, load %.2f %.2f %.2f\n", seconds, runs, fileCount, load.one,
              load.five, load.fifteen);

  const struct {
    const char* name;
    const char* options;
  } forms[] = {{"wav", "-c:a pcm_s16le"}, {"mp3", "-c:a libmp3lame -b:a 192k"}, {"wma", "-c:a wmav2 -b:a 128k"}};
  for (const auto& form : forms) {
    const std::string path = (data / ("music_" + std::to_string(seconds) + "s." + form.name)).string();
    if (!MakeMusic(path, seconds, form.options)) {
      std::fprintf(stderr, "file_player_bench: the %s file could not be made\n", form.name);
      return 1;
    }
    corvala::bench::STimeSeries ours;
    corvala::bench::STimeSeries theirs;
    std::vector<double> ourStart, theirStart;
    for (int r = 0; r < runs; ++r) {
      const SPlayRun our = PlayOurs(path);
      if (!our.times.Ok() || our.startMs < 0) {
        std::fprintf(stderr, "file_player_bench: our %s run %d failed\n", form.name, r);
        return 1;
      }
      ours.Add(our.times);
      ourStart.push_back(our.startMs);
      const SPlayRun their = PlayTheirs(path);
      if (their.times.Ok()) {
        theirs.Add(their.times);
        theirStart.push_back(their.startMs);
      }
    }
    const double perMinute = 60.0 / seconds;
    const corvala::bench::STimes o = ours.Medians();
    const corvala::bench::STimes t = theirs.Medians();
    const double oStart = corvala::bench::Median(ourStart);
    const double tStart = corvala::bench::Median(theirStart);
    std::printf("%s  start: ours %.0f ms  ffmpeg %.0f ms  ours / theirs %.2f\n", form.name, oStart, tStart,
                Ratio(oStart, tStart));
    std::printf("%s  cpu per minute: ours %.3f s  ffmpeg %.3f s  ours / theirs %.2f  (wall ours %.1f s, ffmpeg %.1f s)\n",
                form.name, o.cpu * perMinute, t.cpu * perMinute, Ratio(o.cpu, t.cpu), o.wall, t.wall);
  }

  // Header reads.
  const std::string source = (data / "header_source.wma").string();
  if (!MakeMusic(source, 5, "-c:a wmav2 -b:a 64k -metadata title=Bench -metadata artist=Reader")) return 1;
  const std::filesystem::path folder = data / "headers";
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  for (int i = 0; i < fileCount; ++i) {
    const std::filesystem::path file = folder / ("song" + std::to_string(i) + ".wma");
    if (!std::filesystem::exists(file)) std::filesystem::copy_file(source, file);
    files.push_back(file.string());
  }
  const double ourRate = ReadsPerSecond(files, [](const std::string& file) {
    CWMHeaderEditor editor;
    WAVEFORMATEX format{};
    return SUCCEEDED(editor.CreateEditor()) && SUCCEEDED(editor.Open(Utf8ToUtf16(file))) &&
           editor.GetDuration() > 0 && SUCCEEDED(editor.GetStreamInfo(&format));
  });
  av_log_set_level(AV_LOG_QUIET);
  const double theirRate = ReadsPerSecond(files, [](const std::string& file) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) return false;
    const bool ok = avformat_find_stream_info(context, nullptr) >= 0 && context->duration > 0;
    avformat_close_input(&context);
    return ok;
  });
  if (ourRate < 0 || theirRate < 0) return 1;
  std::printf("headers  reads per second: ours %.0f  libavformat %.0f  ours / theirs %.2f\n", ourRate, theirRate,
              Ratio(ourRate, theirRate));
  return 0;
}

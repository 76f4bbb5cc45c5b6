// The music bar's start: from CAudioBarWnd::Open of a library's WAV and MP3
// (made by ffmpeg, kept) to the first sample that is not silence at a
// private sound server's monitor, against `ffmpeg -re -i FILE -f pulse
// -device test ref` playing the same file to the same kind of server. The
// median of the runs, each on a fresh server; the line ends with ours /
// theirs (below 1 is ahead).
//
//   audio_bar_bench [runs (5)]

#include <QApplication>
#include <QCoreApplication>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/tag_table.h"
#include "platform/ui/window/window.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/pulse_daemon.h"
#include "viewers/audio/audio_bar_wnd.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Milliseconds as a double, so fractions survive; an integer duration_cast would drop them.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Gives the bar the library and nothing else: no main window, and -1 as the selected id, so what
// is played comes from the id passed to Open. The library pointer is borrowed and must outlive the
// host.
class BenchBarHost : public IAudioBarHost {
 public:
  explicit BenchBarHost(CMediaLibrary* library) : m_library(library) {}
  CMediaLibrary* GetMediaLibrary() override { return m_library; }
  CWindow* GetMainWindow() override { return nullptr; }
  std::int32_t GetFirstValidSelectedId() override { return -1; }

 private:
  CMediaLibrary* m_library;
};

// A file left by an earlier run is reused as it is, so a change to the options takes effect only
// once the old file is deleted.
bool MakeMusic(const std::string& path, const std::string& options) {
  if (fs::exists(path)) return true;
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                              "\"sine=frequency=1000:sample_rate=48000:duration=3\" -ac 2 " +
                              options + " '" + path + "' > /dev/null 2>&1";
  // A zero exit status alone is not enough; the file must also be there.
  return std::system(command.c_str()) == 0 && fs::exists(path);
}

// Waits for the first sound at the monitor, at most 10 s, handling the
// bar's messages meanwhile; the time from `start`, -1 when none came.
double WaitForSound(const corvala::testing::CPulseDaemon& daemon, Clock::time_point start) {
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  // A default time_point stands for "no sound yet". Events are pumped here because the bar lives
  // on this thread; the 1 ms sleep keeps the wait from spinning.
  while (daemon.FirstSoundTime() == Clock::time_point{} && Clock::now() < end) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The result uses the time the daemon noted, not the moment this loop noticed it, so the polling
  // interval is not added to the figure.
  const Clock::time_point first = daemon.FirstSoundTime();
  return first == Clock::time_point{} ? -1 : Ms(first - start);
}

// One timed start of our bar, in ms, or -1 on any failure. The daemon is declared before the bar,
// so the bar is destroyed while its server still exists.
double OurStart(CMediaLibrary& library, std::int32_t id, CWindow& parent) {
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  // Recording has to run before the clock starts, or the first samples could be missed.
  if (!daemon.Start(&why) || !daemon.StartRecording(false)) {
    std::fprintf(stderr, "audio_bar_bench: %s\n", why.c_str());
    return -1;
  }
  BenchBarHost host(&library);
  // The bar is made first, as the media pane keeps it: only Open is timed.
  CAudioBarWnd bar(host);
  if (!bar.CreateAt(&parent, WS_CHILD | WS_VISIBLE, 0, 0, 600, 0)) return -1;
  // Taken before Open, so the time spent inside Open counts too.
  const Clock::time_point start = Clock::now();
  if (bar.Open(id, 0, 0) != 1) return -1;
  const double ms = WaitForSound(daemon, start);
  bar.Stop();
  return ms;
}

// The clock starts before the process is launched, so ffmpeg's own start-up is part of its figure.
// With -re it plays at the file's natural speed, about 3 s for each run; the first sound's time is
// read afterwards.
double TheirStart(const std::string& path) {
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why) || !daemon.StartRecording(false)) return -1;
  const Clock::time_point start = Clock::now();
  if (!corvala::bench::RunProcess({"ffmpeg", "-nostdin", "-re", "-i", path, "-f", "pulse", "-device", "test", "ref"})
           .Ok()) {
    return -1;
  }
  const Clock::time_point first = daemon.FirstSoundTime();
  return first == Clock::time_point{} ? -1 : Ms(first - start);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, so "abc", "0" and "-3" all become 1 run; no argument
  // means 5.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Must precede the QApplication, which picks its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!corvala::bench::HaveTool("ffmpeg")) {
    std::fprintf(stderr, "audio_bar_bench: ffmpeg is needed to make the music\n");
    return 1;
  }
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
  corvala::bench::PrintMachineLoad("before");

  const fs::path data = fs::path(CORVALA_BENCH_DATA) / "audio_bar";
  // The process id keeps simultaneous runs from sharing a library; the music folder above is
  // shared and stays.
  const fs::path folder = fs::temp_directory_path() / ("audio_bar_bench." + std::to_string(::getpid()));
  fs::create_directories(data);
  fs::create_directories(folder);
  auto library = std::make_unique<CMediaLibrary>(folder.string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->SetLibraryName("Audio bar bench");
  if (library->Open() != 1) {
    std::fprintf(stderr, "audio_bar_bench: the library does not open\n");
    return 1;
  }
  CWindow parent;
  if (!parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 100})) return 1;

  // The name serves as printed label and file extension, from which ffmpeg chooses the container:
  // "wav" gives tone.wav.
  const struct {
    const char* name;
    const char* options;
  } forms[] = {{"wav", "-c:a pcm_s16le"}, {"mp3", "-c:a libmp3lame -b:a 192k"}};
  int status = 0;
  for (const auto& form : forms) {
    const std::string path = (data / (std::string("tone.") + form.name)).string();
    if (!MakeMusic(path, form.options)) {
      std::fprintf(stderr, "audio_bar_bench: the %s file could not be made\n", form.name);
      return 1;
    }
    CMediaLibrary::CAddMediaArgs args;
    args.path = path;
    library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    const std::int32_t id = library->AddMedia(args);
    library->EndAddBatch();
    if (id < 0) {
      std::fprintf(stderr, "audio_bar_bench: the %s file is not in the library\n", form.name);
      return 1;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int r = 0; r < runs; ++r) {
      const double our = OurStart(*library, id, parent);
      // A failure of ours ends this format's runs and makes the exit status 1, but earlier times
      // still count: failing at r = 2 leaves a median of two. A failed ffmpeg run merely loses its
      // sample.
      if (our < 0) {
        std::fprintf(stderr, "audio_bar_bench: our %s run %d failed\n", form.name, r);
        status = 1;
        break;
      }
      ours.push_back(our);
      const double their = TheirStart(path);
      if (their >= 0) theirs.push_back(their);
    }
    if (ours.empty()) continue;
    const double o = corvala::bench::Median(ours);
    const double t = corvala::bench::Median(theirs);
    // For example, 90 ms against 120 ms prints 0.75; a ratio of 0.00 marks a missing ffmpeg time.
    std::printf("%s  Open to first sound: ours %.0f ms  ffmpeg %.0f ms  ours / theirs %.2f\n", form.name, o, t,
                t > 0 ? o / t : 0.0);
  }
  parent.DestroyWindow();
  // The library is released before its folder is deleted. The error_code overload keeps a failed
  // removal from throwing, and the result is ignored.
  library.reset();
  std::error_code error;
  fs::remove_all(folder, error);
  corvala::bench::PrintMachineLoad("after");
  return status;
}

// The slide show, headless:
// - 60 pictures of 12 MP as a show with transitions, effects and captions
//   in a full-screen window of 1920 x 1080, so drawn at 1440 x 1080 (the
//   4:3 picture the window shows), every frame rendered through the preview
//   player's render path into memory surfaces (a virtual clock, no sound):
//   frames per second (the show needs 25) against one ffmpeg filter graph
//   on the same files (scale to 1440 x 1080, zoompan, xfade of 1 s,
//   drawtext of the file name, -f null) with the same frame count;
// - the time from starting a show (build, settings, first element seeked)
//   to its first frame shown, for a node of 1,000 pictures;
// - AddMusicFile probing 100 audio files against libavformat probing the
//   same files in this process (bench/avformat_probe.h), and beside it
//   ffprobe -show_entries format=duration, one process per file.
// Ratios are our time / their time (below 1: we are faster). Inputs are
// made once in the user's bench cache.
//
//   slide_show_bench [--pictures N] [--window WxH]   (N pictures in the
//   rendered show, 60; the window, 1920x1080)

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/avformat_probe.h"
#include "bench/bench_support.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_table.h"
#include "library/tests/add_test_support.h"
#include "playback/engine/timeline_engine.h"
#include "playback/player/media_player.h"
#include "playback/player/tests/player_fakes.h"
#include "playback/titles/qt_text/qt_title_rasterizer.h"
#include "viewers/slideshow/slide_show_driver.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::BenchCacheFolder;
using corvala::bench::HaveTool;
using corvala::bench::RunShell;
using corvala::bench::STimes;
using corvala::bench::TimeInProcess;

// Pictures of the size with a gradient and some shapes (so the encoder has
// work), made once.
std::vector<fs::path> Pictures(const std::string& set, int count, int width, int height) {
  const fs::path folder = BenchCacheFolder(set);
  fs::create_directories(folder);
  std::vector<fs::path> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path path = folder / ("pic_" + std::to_string(i) + ".jpg");
    paths.push_back(path);
    if (fs::exists(path)) continue;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 180, 90));
    painter.fillRect(image.rect(), gradient);
    for (int k = 0; k < 12; ++k) {
      painter.setBrush(QColor::fromHsv((i * 11 + k * 29) % 360, 160, 200));
      painter.drawEllipse(width * k / 13, height * ((k * 7) % 11) / 12, width / 6, height / 5);
    }
    painter.end();
    image.save(QString::fromStdString(path.string()), "JPEG", 90);
  }
  return paths;
}

std::vector<fs::path> Tones(int count) {
  const fs::path folder = BenchCacheFolder("slide-show-music");
  fs::create_directories(folder);
  std::vector<fs::path> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path path = folder / ("tone_" + std::to_string(i) + ".mp3");
    paths.push_back(path);
    if (fs::exists(path)) continue;
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=" + std::to_string(300 + i * 7) +
                                ":duration=" + std::to_string(2 + i % 5) + " -c:a libmp3lame -b:a 128k '" +
                                path.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
  }
  return paths;
}

// A library of the pictures; their media ids.
std::vector<std::int32_t> AddPictures(CMediaLibrary& library, const std::vector<fs::path>& files) {
  std::vector<std::int32_t> ids;
  for (const fs::path& file : files) {
    CMediaFileInfo info(file.string());
    ids.push_back(library.GetMediaTable()->AddRecord(kMediaKindPicture, info, nullptr));
  }
  return ids;
}

int g_windowWidth = 1920;
int g_windowHeight = 1080;

std::unique_ptr<CMediaPlayer> MemoryPlayer(CTimelineElement* engine) {
  PlayerServices services;
  auto window = std::make_shared<player_test::FakeWindow>();
  window->clientWidth = g_windowWidth;
  window->clientHeight = g_windowHeight;
  services.window = window;
  services.clock = std::make_shared<player_test::FakeClock>();
  return std::make_unique<CMediaPlayer>(engine, 2, services);
}

void Ratio(const char* what, double ours, double theirs) {
  if (theirs > 0) {
    std::printf("%-44s ours %8.3f s  theirs %8.3f s  ratio %.2f\n", what, ours, theirs, ours / theirs);
  } else {
    std::printf("%-44s ours %8.3f s  theirs (not run)\n", what, ours);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int pictureCount = 60;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--pictures") == 0) pictureCount = std::max(2, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--window") == 0) std::sscanf(argv[i + 1], "%dx%d", &g_windowWidth, &g_windowHeight);
  }
  // The 4:3 picture the window shows, which the show is drawn at.
  const int shownHeight = std::min(g_windowHeight, g_windowWidth * 3 / 4);
  const int shownWidth = shownHeight * 4 / 3;
  const std::string shown = std::to_string(shownWidth) + "x" + std::to_string(shownHeight);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  InstallQtTitleRasterizer();
  corvala::bench::PrintMachineLoad("start");
  std::string pattern = (fs::temp_directory_path() / "slide_show_bench_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path work = pattern;
  auto library = corvala::testing::NewTestLibrary((work / "lib").string(), "Slide show bench");
  if (library->Open() != 1) {
    std::fprintf(stderr, "the library cannot be opened\n");
    return 1;
  }
  const std::string musicList = (work / "AudioAlbum.cfg").string();

  // 1. The rendered show.
  const std::vector<fs::path> pictures = Pictures("slide-show-12mp", pictureCount, 4000, 3000);
  const std::vector<std::int32_t> ids = AddPictures(*library, pictures);
  int frames = 0;
  int lengthMs = 0;
  const STimes ours = TimeInProcess([&] {
    CSlideShowDriver driver(musicList);
    driver.SetShowSize(g_windowWidth, g_windowHeight);
    if (!driver.BuildShow(library.get(), ids, MemoryPlayer)) return;
    driver.ApplySettings(true, true, true, 5000);
    CMediaPlayer* player = driver.GetPlayer();
    lengthMs = driver.GetEngine()->GetTotalLength();
    player->Seek(0, TRUE);
    player->Play();
    while (player->IsPlayThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frames = static_cast<int>(driver.GetEngine()->GetFrameCounter());
  });
  double theirs = -1;
  if (HaveTool("ffmpeg") && frames > 0) {
    // The same show as one graph: each picture scaled, slowly zoomed for 5 s
    // at 25 fps with its name, joined by 1 s fades.
    std::string inputs;
    std::string graph;
    for (int i = 0; i < pictureCount; ++i) {
      inputs += " -i '" + pictures[static_cast<std::size_t>(i)].string() + "'";
      graph += "[" + std::to_string(i) + ":v]scale=" + std::to_string(shownWidth) + ":" + std::to_string(shownHeight) +
               ",zoompan=z='min(zoom+0.002,1.3)':d=125:s=" + shown + ":fps=25,"
               "drawtext=text='" + pictures[static_cast<std::size_t>(i)].filename().string() +
               "':fontsize=20:fontcolor=white:x=(w-tw)/2:y=h-40,format=yuv420p[p" + std::to_string(i) + "];";
    }
    std::string last = "p0";
    for (int i = 1; i < pictureCount; ++i) {
      const std::string out = "x" + std::to_string(i);
      graph += "[" + last + "][p" + std::to_string(i) + "]xfade=transition=fade:duration=1:offset=" +
               std::to_string(4 * i) + "[" + out + "];";
      last = out;
    }
    graph.pop_back();
    const std::string command = "ffmpeg -nostdin -v error -y" + inputs + " -filter_complex \"" + graph +
                                "\" -map '[" + last + "]' -frames:v " + std::to_string(frames) + " -f null - > /dev/null";
    const STimes run = RunShell(command);
    theirs = run.wall;
    if (!run.Ok()) std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
  }
  std::printf("show: %d pictures of 12 MP, %d ms, %d frames at %s in a window of %dx%d\n", pictureCount, lengthMs,
              frames, shown.c_str(), g_windowWidth, g_windowHeight);
  std::printf("%-44s ours %8.1f fps  theirs %8.1f fps\n", "frames per second", ours.wall > 0 ? frames / ours.wall : 0,
              theirs > 0 ? frames / theirs : 0);
  Ratio("the whole show", ours.wall, theirs);

  // 2. From the start of a show to its first frame, 1,000 pictures.
  const std::vector<fs::path> small = Pictures("slide-show-small", 1000, 640, 480);
  const std::vector<std::int32_t> node = AddPictures(*library, small);
  std::vector<double> starts;
  for (int run = 0; run < 5; ++run) {
    CSlideShowDriver driver(musicList);
    driver.SetShowSize(g_windowWidth, g_windowHeight);
    const STimes start = TimeInProcess([&] {
      if (!driver.BuildShow(library.get(), node, MemoryPlayer)) return;
      driver.ApplySettings(false, true, false, 5000);
      driver.JumpTo(0);
    });
    driver.StopPlayback(false);
    starts.push_back(start.wall * 1000);
  }
  std::printf("%-44s %8.1f ms (median of 5)\n", "start to first frame, 1,000 pictures", corvala::bench::Median(starts));

  // 3. Probing music files.
  const std::vector<fs::path> tones = Tones(100);
  if (!tones.empty()) {
    int added = 0;
    const STimes probe = TimeInProcess([&] {
      CSlideShowDriver driver(musicList);
      for (const fs::path& tone : tones) added += driver.AddMusicFile(tone.string(), true) ? 1 : 0;
    });
    double ffprobe = -1;
    if (HaveTool("ffprobe")) {
      std::string command = "for f in";
      for (const fs::path& tone : tones) command += " '" + tone.string() + "'";
      command += "; do ffprobe -v error -show_entries format=duration -of csv=p=0 \"$f\"; done > /dev/null";
      ffprobe = RunShell(command).wall;
    }
    std::vector<std::string> paths;
    for (const fs::path& tone : tones) paths.push_back(tone.string());
    const STimes avformat = corvala::bench::AvformatProbeAll(paths);
    std::printf("music files probed: %d of %zu\n", added, tones.size());
    Ratio("AddMusicFile, 100 files / libavformat", probe.wall, avformat.Ok() ? avformat.wall : -1);
    Ratio("AddMusicFile, 100 files / ffprobe processes", probe.wall, ffprobe);
  }
  corvala::bench::PrintMachineLoad("end");
  std::error_code ignored;
  library.reset();
  fs::remove_all(work, ignored);
  return 0;
}

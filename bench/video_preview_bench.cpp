// The video page on the whole path, offscreen, against ffmpeg on the same
// files: a 1920 x 1080 H.264 movie and a 720 x 576 MPEG-2 program stream
// (made by ffmpeg once and kept). The H.264 stream is kept in a QuickTime
// (.mov) container: the library holds no .mp4 media, and the page opens
// only library media.
//
// Figures, the median of the runs:
// - open: from creating the page on the media to the first picture the
//   display shows, against `ffmpeg -ss 0 -i FILE -frames:v 1 -f null -`;
// - seek: from the position bar's SB_ENDSCROLL (the page paused) to the
//   picture at that position shown, against
//   `ffmpeg -ss T -i FILE -frames:v 1 -f null -`;
// - snapshot: the current frame grabbed from the player and written as a
//   JPEG of quality 90 at its own size, against
//   `ffmpeg -ss T -i FILE -frames:v 1 -q:v 2 out.jpg`.
// Our time / theirs below 1 is ahead of ffmpeg. Without a sound server the
// player paces by the clock, which does not change these figures.
//
//   video_preview_bench [runs (5)]

#include <QApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "testing/build_paths.h"
#include "components/media/haldor_video_framework.h"
#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/tag_table.h"
#include "platform/ui/display/display_qt.h"
#include "playback/players/haldor_video_player.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "viewers/video/preview_video_wnd.h"
#include "viewers/video/snapshot_file.h"
#include "viewers/video/video_hand_over.h"
#include "viewers/viewer_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class CBenchViewerHost : public IViewerHost {
 public:
  CMediaLibrary* GetMediaLibrary() override { return library; }
  std::vector<std::int32_t> GetCurrentNodeMediaIds() override { return ids; }
  CWindow* GetMainWindow() override { return nullptr; }
  void RefreshMediaCell(std::int32_t) override {}
  void RefreshMediaTree(int) override {}
  bool DeleteMediaItems(const std::vector<std::int32_t>&, bool) override { return false; }
  void CloseSinglePage() override {}
  void OpenPictureEditor(std::int32_t) override {}
  void ShowPicturePane(std::int32_t) override {}
  void MoveTreeNode(std::int32_t, std::int32_t) override {}
  void ClearMediaSelection() override {}
  void SetFullScreenActive(bool) override {}

  CMediaLibrary* library = nullptr;
  std::vector<std::int32_t> ids;
};

void Pump() {
  QApplication::processEvents(QEventLoop::AllEvents, 2);
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// What the display shows, as the screen would.
QImage Shown(CPreviewVideoWnd& page) { return ComposeDisplayWindow(page.GetDisplay()->GetSafeHwnd()); }

// Whether a picture (not the black of an empty display) is shown.
bool HasPicture(const QImage& image) {
  if (image.isNull()) return false;
  for (int y = 1; y < 4; ++y) {
    for (int x = 1; x < 4; ++x) {
      const QColor c = image.pixelColor(image.width() * x / 4, image.height() * y / 4);
      if (c.red() + c.green() + c.blue() > 60) return true;
    }
  }
  return false;
}

bool WaitFor(const std::function<bool()>& done, int boundMs = 20000) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    Pump();
  }
  return true;
}

struct SFigures {
  std::vector<double> open, seek, snapshot;
};

// One run on the media: the page opened, paused, moved to `atMs` by the
// position bar, and a snapshot taken there.
bool RunOurs(CBenchViewerHost& host, std::int32_t media, int atMs, const fs::path& folder, SFigures* figures) {
  CPreviewVideoWnd page(host);
  page.SetCurrentMediaId(media);
  const Clock::time_point start = Clock::now();
  if (!page.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520})) return false;
  if (!WaitFor([&] { return page.GetPlayer() != nullptr && HasPicture(Shown(page)); })) return false;
  figures->open.push_back(Ms(Clock::now() - start));

  if (page.GetPlayState() == kVideoPlaying) page.TogglePlay();
  page.OnTimeTyped(0);
  WaitFor([&] { return false; }, 200);
  const QImage before = Shown(page);
  CGraphScrollBar* bar = page.GetPositionBar();
  bar->SetPos(atMs / 25, FALSE);
  const Clock::time_point moved = Clock::now();
  page.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
  if (!WaitFor([&] {
        const QImage now = Shown(page);
        return HasPicture(now) && now != before;
      })) {
    return false;
  }
  figures->seek.push_back(Ms(Clock::now() - moved));

  const Clock::time_point snap = Clock::now();
  std::unique_ptr<CImageBuffer> frame = page.GetPlayer()->GetCurrentImage();
  if (!frame) return false;
  const std::string written =
      WriteSnapshotFile(*frame, folder.string(), SystemSnapshotClock(), true, 0, 0);
  if (written.empty()) return false;
  figures->snapshot.push_back(Ms(Clock::now() - snap));
  fs::remove(written);
  page.DestroyWindow();
  return true;
}

double TheirsMs(const std::vector<std::string>& args) {
  const corvala::bench::STimes t = corvala::bench::RunProcess(args);
  return t.Ok() ? t.wall * 1000.0 : -1;
}

bool MakeInput(const std::string& path, const std::string& args) {
  if (fs::exists(path)) return true;
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + path + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && fs::exists(path);
}

void Report(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs) {
  const double o = corvala::bench::Median(ours);
  const double t = corvala::bench::Median(theirs);
  std::printf("  %-9s ours %8.1f ms  ffmpeg %8.1f ms  ours/theirs %.2f\n", what, o, t, t > 0 ? o / t : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (!corvala::bench::HaveTool("ffmpeg")) {
    std::fprintf(stderr, "video_preview_bench: ffmpeg is needed\n");
    return 1;
  }
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();

  const fs::path cache = corvala::bench::BenchCacheFolder("video_preview");
  fs::create_directories(cache);
  struct SInput {
    const char* name;
    std::string path;
    std::string args;
  } inputs[] = {
      {"1080p H.264", (cache / "h264_1080p.mov").string(),
       "-f lavfi -i testsrc2=s=1920x1080:r=25:d=20 -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=20 "
       "-ac 2 -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -shortest"},
      {"576p MPEG-2", (cache / "mpeg2_576p.mpg").string(),
       "-f lavfi -i testsrc2=s=720x576:r=25:d=20 -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=20 "
       "-ac 2 -c:v mpeg2video -b:v 6M -g 12 -c:a mp2 -f mpeg"},
  };
  for (SInput& input : inputs) {
    std::printf("making %s with ffmpeg if missing...\n", input.name);
    if (!MakeInput(input.path, input.args)) {
      std::fprintf(stderr, "video_preview_bench: %s could not be made\n", input.name);
      return 1;
    }
  }

  const fs::path work = fs::temp_directory_path() / ("video_preview_bench." + std::to_string(::getpid()));
  fs::create_directories(work / "lib");
  fs::create_directories(work / "snapshots");
  auto library = std::make_unique<CMediaLibrary>((work / "lib").string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->SetLibraryName("Video preview bench");
  if (library->Open() != 1) {
    std::fprintf(stderr, "video_preview_bench: the library does not open\n");
    return 1;
  }
  CBenchViewerHost host;
  host.library = library.get();
  DWORD cookie = 0;
  if (FAILED(RegisterHaldorVideoFramework(&cookie))) return 1;
  const corvala::bench::SLoad load = corvala::bench::MachineLoad();
  std::printf("video_preview_bench: %d runs, load %.2f %.2f %.2f\n", runs, load.one, load.five, load.fifteen);

  constexpr int kSeekMs = 12000;
  const std::string at = std::to_string(kSeekMs / 1000);
  int status = 0;
  for (const SInput& input : inputs) {
    CMediaLibrary::CAddMediaArgs args;
    args.path = input.path;
    library->BeginAddBatch(nullptr, nullptr, nullptr, 1);
    const int media = library->AddMedia(args);
    library->EndAddBatch();
    if (media < 0) {
      std::fprintf(stderr, "video_preview_bench: the library did not take %s\n", input.name);
      status = 1;
      continue;
    }
    host.ids = {media};
    SFigures ours;
    std::vector<double> theirOpen, theirSeek, theirSnapshot;
    bool failed = false;
    for (int r = 0; r < runs && !failed; ++r) {
      if (!RunOurs(host, media, kSeekMs, work / "snapshots", &ours)) {
        std::fprintf(stderr, "video_preview_bench: our run %d on %s failed\n", r, input.name);
        failed = true;
        break;
      }
      theirOpen.push_back(TheirsMs({"ffmpeg", "-nostdin", "-v", "error", "-ss", "0", "-i", input.path, "-frames:v",
                                    "1", "-f", "null", "-"}));
      theirSeek.push_back(TheirsMs({"ffmpeg", "-nostdin", "-v", "error", "-ss", at, "-i", input.path, "-frames:v",
                                    "1", "-f", "null", "-"}));
      const std::string out = (work / "theirs.jpg").string();
      theirSnapshot.push_back(TheirsMs({"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", at, "-i", input.path,
                                        "-frames:v", "1", "-q:v", "2", out}));
    }
    if (failed) {
      status = 1;
      continue;
    }
    std::printf("%s (medians of %d runs):\n", input.name, runs);
    Report("open", ours.open, theirOpen);
    Report("seek", ours.seek, theirSeek);
    Report("snapshot", ours.snapshot, theirSnapshot);
  }
  CoRevokeClassObject(cookie);
  library.reset();
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}

// The library's thumbnail grid view over 10,000 pictures, offscreen at
// 1280 x 800, with a large-box layout (160 x 120) and a small one (80 x 60),
// on two data sets:
// - synthetic: 300 distinct JPEGs of 1600 x 1200 (quality 90) and hard
//   links to them up to 10,000 files, each imported as its own record;
// - camera: 1,000 camera photographs of 12 to 24 megapixels
//   (bench/camera_photo_set.h) imported once, the view's 10,000 places
//   showing those 1,000 records ten times over, so that every cell holds a
//   large thumbnail made from a real photograph.
//
// For each set:
// - the first paint (the list handed to the view, laid out, drawn and
//   presented), with an empty large-thumbnail cache (cold) and with every
//   large thumbnail in the cache (warm): wall time and the UI thread's CPU
//   time, medians of several runs;
// - with a warm cache, the time until every visible cell shows its large
//   thumbnail (wall, and the process's CPU time, the loader included);
// - line, page and thumb-track scroll steps over a warm cache in both
//   layouts: the median and 95th percentile of the step times (draw and
//   present of each step), medians over several sweeps, the UI thread's CPU
//   per step, and the UI time spent on the loader's notices in between;
// - each goal with the figure's ratio to it (below 1: within the goal).
// The synthetic set also gives the loader's large thumbnails per second
// against vipsthumbnail -s 400x300 on the same files (one process, one
// thread each), and the renders wasted during a fast scroll.
//
// The synthetic pictures, both imported libraries and their warm copies
// (every large thumbnail made) are kept under the build folder
// (bench-data/thumbnail_view); the camera photographs live in the user's
// cache folder. Every cold run works on a fresh copy of a library whose
// large cache is empty.

#include <QApplication>
#include <QElapsedTimer>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/camera_photo_set.h"
#include "browser/thumbs/library_thumbnail_renderer.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/tests/quiet_browser_host.h"
#include "imaging/model/base_image.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tests/exif_jpeg_maker.h"
#include "testing/build_paths.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPictures = 10000;
constexpr int kDistinct = 300;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr int kCameraPhotos = 1000;
constexpr int kLoaderSample = 200;
constexpr int kOpenRuns = 5;
constexpr int kSweepRuns = 3;
constexpr int kLineSteps = 400;
constexpr int kTrackSteps = 400;
constexpr char kLibraryName[] = "Thumbnail view bench";

// The goals, in ms.
constexpr double kFirstPaintGoal = 300;
constexpr double kAllLargeGoal = 1000;
constexpr double kStepMedianGoal = 16;
constexpr double kStepP95Goal = 33;

fs::path DataFolder() { return fs::path(CORVALA_BENCH_DATA) / "thumbnail_view"; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool MakePictures(const fs::path& folder) {
  const fs::path marker = folder / "complete";
  if (fs::exists(marker)) return true;
  fs::create_directories(folder);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < kDistinct; i = next++) {
        corvala::testing::CExifJpegSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.seed = static_cast<std::uint32_t>(i + 1);
        char name[32];
        std::snprintf(name, sizeof name, "p%05d.jpg", i);
        if (!corvala::testing::WriteExifJpeg((folder / name).string(), spec)) failed = true;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  if (failed) return false;
  // Hard links up to the full count: decoding is what costs, not storage.
  for (int i = kDistinct; i < kPictures; ++i) {
    char source[32], name[32];
    std::snprintf(source, sizeof source, "p%05d.jpg", i % kDistinct);
    std::snprintf(name, sizeof name, "p%05d.jpg", i);
    std::error_code error;
    fs::create_hard_link(folder / source, folder / name, error);
    if (error) fs::copy_file(folder / source, folder / name, fs::copy_options::overwrite_existing);
  }
  std::ofstream(marker) << "ok\n";
  return true;
}

std::unique_ptr<CMediaLibrary> OpenLibrary(const fs::path& folder) {
  auto library = std::make_unique<CMediaLibrary>(folder.string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->SetLibraryName(kLibraryName);
  if (library->Open() != 1) return nullptr;
  return library;
}

// Imports the files once into `folder` (kept: a marker beside it says it
// is complete).
bool ImportLibrary(const std::vector<fs::path>& files, const fs::path& folder) {
  const fs::path marker = folder.string() + "-complete";
  if (fs::exists(marker)) return true;
  fs::remove_all(folder);
  fs::create_directories(folder);
  auto library = OpenLibrary(folder);
  if (!library) return false;
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  for (const fs::path& file : files) {
    CMediaLibrary::CAddMediaArgs args;
    args.path = file.string();
    list.push_back(std::move(args));
  }
  std::printf("importing %zu pictures once into %s...\n", files.size(), folder.c_str());
  std::fflush(stdout);
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  library->AddMediaList(list, 4);
  library->EndAddBatch();
  if (!library->Flush()) return false;
  std::ofstream(marker) << "ok\n";
  return true;
}

// A copy of the library with every record's large thumbnail made (once).
bool MakeWarmLibrary(const fs::path& cold, const fs::path& warm) {
  const fs::path marker = warm.string() + "-complete";
  if (fs::exists(marker)) return true;
  fs::remove_all(warm);
  fs::create_directories(warm);
  fs::copy(cold, warm, fs::copy_options::recursive);
  auto library = OpenLibrary(warm);
  if (!library) return false;
  const int count = library->GetMediaTable()->GetRecordCount();
  std::printf("making the large thumbnails of %d records once into %s...\n", count, warm.c_str());
  std::fflush(stdout);
  CLibraryThumbnailRenderer renderer([&] { return library.get(); }, [] { return HWND{}; });
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < count; i = next++) renderer.RenderLargeThumbnail(i, 32);
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int i = 0; i < count; ++i) {
    if (!renderer.HasLargeThumbnail(i)) {
      std::fprintf(stderr, "record %d has no large thumbnail\n", i);
      return false;
    }
  }
  if (!library->Flush()) return false;
  std::ofstream(marker) << "ok\n";
  return true;
}

class BenchHost : public CQuietBrowserHost {
 public:
  BenchHost() { userDataFolder = "/tmp"; }
  void LoadItemThumbnail(CMediaItem& item) override { library->GetItemThumbnail(item, 0); }
};

// Counts the notices whose picture no visible cell took, and the UI time
// the notices cost.
class BenchView : public CThumbnailGridView {
 public:
  using CThumbnailGridView::CThumbnailGridView;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kThumbnailReadyMessage) return CThumbnailGridView::WindowProc(message, wParam, lParam);
    bool shown = false;
    for (CMediaThumbnailCell* cell : GetVisibleCells()) shown |= cell->GetMediaId() == static_cast<std::int32_t>(wParam);
    ++notices;
    if (!shown) ++wasted;
    const auto start = Clock::now();
    const LRESULT result = CThumbnailGridView::WindowProc(message, wParam, lParam);
    noticeTimes.push_back(Ms(Clock::now() - start));
    return result;
  }
  int notices = 0;
  int wasted = 0;
  std::vector<double> noticeTimes;
};

class CountingRenderer : public CLibraryThumbnailRenderer {
 public:
  using CLibraryThumbnailRenderer::CLibraryThumbnailRenderer;
  std::unique_ptr<CBaseImage> RenderLargeThumbnail(std::int32_t id, int bits) override {
    ++renders;
    return CLibraryThumbnailRenderer::RenderLargeThumbnail(id, bits);
  }
  std::atomic<int> renders{0};
};

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool PumpUntil(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > boundMs) return false;
    Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

bool AllVisibleLarge(BenchView& view) {
  for (CMediaThumbnailCell* cell : view.GetVisibleCells()) {
    if (cell->GetPicture() == nullptr || cell->GetPicture()->GetWidth() <= 96) return false;
  }
  return true;
}

struct Stats {
  double median = 0, p95 = 0, worst = 0;
};
Stats Summarise(std::vector<double> times) {
  Stats s;
  if (times.empty()) return s;
  std::sort(times.begin(), times.end());
  s.median = times[times.size() / 2];
  s.p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
  s.worst = times.back();
  return s;
}

// "goal < 300 ms: 0.42x, met"
std::string Goal(double value, double goal) {
  char text[96];
  std::snprintf(text, sizeof text, "goal < %.0f ms: %.2fx, %s", goal, value / goal, value < goal ? "met" : "NOT met");
  return text;
}

struct Setup {
  std::unique_ptr<CThumbnailLayout> layout;
  std::unique_ptr<CMediaItemList> list;
  std::unique_ptr<BenchView> view;
};

struct OpenTimes {
  double wall = -1;
  double cpu = -1;  // the UI thread's
};

// Opens a view over `ids` with layout section `index`; the time to the
// first paint (the list handed over, laid out, drawn and presented).
OpenTimes OpenView(Setup& s, BenchHost& host, const std::string& layoutPath, int index,
                   const std::vector<std::int32_t>& ids) {
  s.view.reset();
  StopThumbnailLoader();
  s.layout = std::make_unique<CThumbnailLayout>(layoutPath, "thumbnail", index);
  s.layout->Read();
  s.list = std::make_unique<CMediaItemList>(*s.layout, host.library);
  s.view = std::make_unique<BenchView>(host, 0x00FFFFFF);
  if (!s.view->Create(nullptr, WS_POPUP, RECT{0, 0, 1280, 800}, 0)) return {};
  const double cpu = ThreadCpuMs();
  const auto start = Clock::now();
  s.list->SetIds(ids, nullptr);
  s.view->SetItemList(s.list.get());
  s.view->UpdateScrollBars();
  s.view->ScrollToTop(1);
  return {Ms(Clock::now() - start), ThreadCpuMs() - cpu};
}

struct Sweep {
  std::vector<double> wall, cpu;
};

// Steps down from the top (the thumb track: `steps` jumps over the whole
// list), pumping the loader's notices between steps as the message loop
// would. Large boxes start with their large thumbnails shown.
Sweep ScrollSweep(BenchView& view, WORD code, int steps, bool track, bool large) {
  Sweep sweep;
  view.SendMessage(WM_VSCROLL, kScrollTop, 0);
  if (large) PumpUntil([&] { return AllVisibleLarge(view); }, 30000);
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  view.GetScrollBars().GetScrollInfo(kScrollBarVert, &info);
  const int bottom = info.nMax - static_cast<int>(info.nPage) + 1;
  for (int i = 0; i < steps; ++i) {
    if (track) {
      view.GetScrollBars().SetTrackPos(kScrollBarVert,
                                       static_cast<int>(static_cast<long long>(bottom) * (i + 1) / steps));
    }
    const double cpu = ThreadCpuMs();
    const auto start = Clock::now();
    view.SendMessage(WM_VSCROLL, code, 0);
    sweep.wall.push_back(Ms(Clock::now() - start));
    sweep.cpu.push_back(ThreadCpuMs() - cpu);
    Pump();
    if (!track && view.GetVerticalPosition() >= bottom) break;
  }
  if (track) view.SendMessage(WM_VSCROLL, kScrollThumbPosition, 0);
  return sweep;
}

void PrintSweeps(const char* set, const char* layout, const char* kind, const std::vector<Sweep>& runs, bool goals) {
  std::vector<double> medians, p95s, worsts, cpus;
  std::size_t steps = 0;
  for (const Sweep& run : runs) {
    const Stats wall = Summarise(run.wall);
    medians.push_back(wall.median);
    p95s.push_back(wall.p95);
    worsts.push_back(wall.worst);
    cpus.push_back(Summarise(run.cpu).median);
    steps = run.wall.size();
  }
  const double median = corvala::bench::Median(medians);
  const double p95 = corvala::bench::Median(p95s);
  std::printf("%s, %s boxes, %-11s step (%zu steps, median of %zu sweeps): median %6.2f ms (UI CPU %6.2f ms), "
              "p95 %6.2f ms, worst %7.2f ms",
              set, layout, kind, steps, runs.size(), median, corvala::bench::Median(cpus), p95,
              corvala::bench::Median(worsts));
  if (goals) {
    std::printf(" - median %s; p95 %s", Goal(median, kStepMedianGoal).c_str(), Goal(p95, kStepP95Goal).c_str());
  }
  std::printf("\n");
}

// One data set: its cold (pristine) library, its warm copy, and the ids
// the view shows.
struct DataSet {
  const char* name;
  fs::path cold;
  fs::path warm;
  int places = kPictures;
};

void RunDataSet(const DataSet& set, const fs::path& work, const std::string& layoutPath) {
  BenchHost host;
  Setup s;
  std::unique_ptr<CMediaLibrary> library;
  CountingRenderer renderer([&] { return library.get(); }, [&] { return s.view ? s.view->GetSafeHwnd() : HWND{}; });
  SetThumbnailRenderer(&renderer);
  // The view and the loader go before the renderer and the library, on
  // every way out.
  struct Teardown {
    Setup& s;
    ~Teardown() {
      s.view.reset();
      StopThumbnailLoader();
      SetThumbnailRenderer(nullptr);
    }
  } teardown{s};
  const auto idsOf = [&](CMediaLibrary& lib) {
    std::vector<std::int32_t> ids;
    const int records = lib.GetMediaTable()->GetRecordCount();
    for (int i = 0; i < set.places && records > 0; ++i) ids.push_back(i % records);
    return ids;
  };

  // ---- first paint, cold: a fresh copy of the library each run ------------------------------------
  std::vector<double> coldWall, coldCpu;
  for (int run = 0; run < kOpenRuns; ++run) {
    const fs::path copy = work / "cold";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(set.cold, copy, fs::copy_options::recursive);
    library = OpenLibrary(copy);
    if (!library) return;
    host.library = library.get();
    const OpenTimes t = OpenView(s, host, layoutPath, 0, idsOf(*library));
    coldWall.push_back(t.wall);
    coldCpu.push_back(t.cpu);
    s.view.reset();
    StopThumbnailLoader();
    library.reset();
  }
  const double coldPaint = corvala::bench::Median(coldWall);
  std::printf("%s, large boxes: first paint, cold cache: median %.1f ms (UI CPU %.1f ms) of %d runs - %s\n", set.name,
              coldPaint, corvala::bench::Median(coldCpu), kOpenRuns, Goal(coldPaint, kFirstPaintGoal).c_str());

  // ---- first paint and every visible large thumbnail, warm -------------------------------------
  const fs::path copy = work / "warm";
  fs::remove_all(copy);
  fs::create_directories(copy);
  fs::copy(set.warm, copy, fs::copy_options::recursive);
  library = OpenLibrary(copy);
  if (!library) return;
  host.library = library.get();
  const std::vector<std::int32_t> ids = idsOf(*library);
  std::vector<double> warmWall, warmCpu, largeWall, largeCpu;
  int visible = 0;
  bool reached = true;
  for (int run = 0; run < kOpenRuns; ++run) {
    const double cpu = corvala::bench::ProcessCpuSeconds();
    const OpenTimes t = OpenView(s, host, layoutPath, 0, ids);
    const auto start = Clock::now();
    reached &= PumpUntil([&] { return AllVisibleLarge(*s.view); }, 60000);
    warmWall.push_back(t.wall);
    warmCpu.push_back(t.cpu);
    largeWall.push_back(t.wall + Ms(Clock::now() - start));
    largeCpu.push_back((corvala::bench::ProcessCpuSeconds() - cpu) * 1e3);
    visible = s.view->GetVisibleCount();
  }
  const double warmPaint = corvala::bench::Median(warmWall);
  const double allLarge = corvala::bench::Median(largeWall);
  std::printf("%s, large boxes: first paint, warm cache: median %.1f ms (UI CPU %.1f ms) of %d runs - %s\n", set.name,
              warmPaint, corvala::bench::Median(warmCpu), kOpenRuns, Goal(warmPaint, kFirstPaintGoal).c_str());
  std::printf("%s, large boxes: every visible large thumbnail (%d cells), warm cache: median %.1f ms "
              "(process CPU %.1f ms) of %d runs%s - %s\n",
              set.name, visible, allLarge, corvala::bench::Median(largeCpu), kOpenRuns, reached ? "" : " (NOT reached)",
              Goal(allLarge, kAllLargeGoal).c_str());
  {
    std::vector<double> wall;
    for (int run = 0; run < kOpenRuns; ++run) wall.push_back(OpenView(s, host, layoutPath, 1, ids).wall);
    std::printf("%s, small boxes: first paint: median %.1f ms (%d cells)\n", set.name, corvala::bench::Median(wall),
                s.view->GetVisibleCount());
  }

  // ---- scrolling over the warm cache -------------------------------------------------------------
  for (int index : {0, 1}) {
    const char* layout = index == 0 ? "large" : "small";
    std::vector<Sweep> lines, pages, tracks;
    std::vector<double> notices;
    int wasted = 0, noticeCount = 0;
    for (int run = 0; run < kSweepRuns; ++run) {
      OpenView(s, host, layoutPath, index, ids);
      lines.push_back(ScrollSweep(*s.view, kScrollLineDown, kLineSteps, false, index == 0));
      pages.push_back(ScrollSweep(*s.view, kScrollPageDown, 100000, false, index == 0));
      tracks.push_back(ScrollSweep(*s.view, kScrollThumbTrack, kTrackSteps, true, index == 0));
      PumpUntil([] { return !IsThumbnailLoaderRunning(); }, 60000);
      Pump();
      notices.insert(notices.end(), s.view->noticeTimes.begin(), s.view->noticeTimes.end());
      wasted += s.view->wasted;
      noticeCount += s.view->notices;
    }
    PrintSweeps(set.name, layout, "line", lines, index == 0);
    PrintSweeps(set.name, layout, "page", pages, index == 0);
    PrintSweeps(set.name, layout, "thumb-track", tracks, index == 0);
    if (index == 0) {
      const Stats n = Summarise(notices);
      std::printf("%s, large boxes: %d loader notices during the sweeps (%d for cells already gone), UI time each: "
                  "median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                  set.name, noticeCount, wasted, n.median, n.p95, n.worst);
    }
  }
  s.view.reset();
  StopThumbnailLoader();
  fs::remove_all(work / "cold");
  fs::remove_all(work / "warm");
}

// The loader against vipsthumbnail on distinct files without a large
// thumbnail yet.
void RunLoaderComparison(const fs::path& cold, const fs::path& work) {
  const fs::path copy = work / "loader";
  fs::remove_all(copy);
  fs::create_directories(copy);
  fs::copy(cold, copy, fs::copy_options::recursive);
  auto library = OpenLibrary(copy);
  if (!library) return;
  BenchHost host;
  host.library = library.get();
  std::vector<std::int32_t> sample;
  std::vector<std::string> paths;
  for (int i = 0; i < kDistinct && static_cast<int>(sample.size()) < kLoaderSample; ++i) {
    sample.push_back(i);
    paths.push_back(*library->GetMediaPath(i));
  }
  BenchView sink(host, 0x00FFFFFF);
  sink.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}, 0);
  CountingRenderer loader([&] { return library.get(); }, [&] { return sink.GetSafeHwnd(); });
  SetThumbnailRenderer(&loader);
  const double cpu = corvala::bench::ProcessCpuSeconds();
  const auto start = Clock::now();
  // Fed as a view would, never more than the array holds.
  std::size_t next = 0;
  while (loader.renders < static_cast<int>(sample.size())) {
    while (next < sample.size() && GetLargeThumbnailRoom() > 0) RequestLargeThumbnail(sample[next++]);
    Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  PumpUntil([] { return !IsThumbnailLoaderRunning(); }, 60000);
  const double ours = std::chrono::duration<double>(Clock::now() - start).count();
  const double oursCpu = corvala::bench::ProcessCpuSeconds() - cpu;
  StopThumbnailLoader();
  SetThumbnailRenderer(nullptr);
  std::printf("synthetic, loader: %zu large thumbnails in %.2f s (CPU %.2f s) = %.1f per second", sample.size(), ours,
              oursCpu, static_cast<double>(sample.size()) / ours);
  if (corvala::bench::HaveTool("vipsthumbnail")) {
    const fs::path out = work / "vips";
    fs::create_directories(out);
    std::vector<std::string> args{"vipsthumbnail", "-s", "400x300", "-o", (out / "%s.jpg").string()};
    args.insert(args.end(), paths.begin(), paths.end());
    setenv("VIPS_CONCURRENCY", "1", 1);
    const corvala::bench::STimes theirs = corvala::bench::RunProcess(args);
    std::printf("; vipsthumbnail -s 400x300: %.2f s (CPU %.2f s) = %.1f per second; ratio %.2f (wall), %.2f (CPU)\n",
                theirs.wall, theirs.cpu, static_cast<double>(paths.size()) / theirs.wall, ours / theirs.wall,
                oursCpu / theirs.cpu);
  } else {
    std::printf("; vipsthumbnail not installed (package libvips-tools)\n");
  }
  library.reset();
  fs::remove_all(copy);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  corvala::bench::PrintMachineLoad("start");
  const fs::path data = DataFolder();
  const fs::path pictures = data / "pictures";
  std::vector<fs::path> synthetic;
  for (int i = 0; i < kPictures; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.jpg", i);
    synthetic.push_back(pictures / name);
  }
  const std::vector<fs::path> camera = corvala::bench::CameraPhotoSet(kCameraPhotos);
  const DataSet sets[] = {{"synthetic 2 MP", data / "library", data / "library-warm"},
                          {"camera 12-24 MP", data / "camera-library", data / "camera-library-warm"}};
  if (!MakePictures(pictures) || camera.empty() || !ImportLibrary(synthetic, sets[0].cold) ||
      !MakeWarmLibrary(sets[0].cold, sets[0].warm) || !ImportLibrary(camera, sets[1].cold) ||
      !MakeWarmLibrary(sets[1].cold, sets[1].warm)) {
    std::fprintf(stderr, "cannot make the pictures or the libraries under %s\n", data.c_str());
    return 1;
  }
  const fs::path work = fs::temp_directory_path() / ("corvala-thumb-bench-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string layoutPath = (work / "layout.cfg").string();
  std::ofstream(layoutPath) << "[thumbnail00]\nWidth=170\nHeight=140\nThumbPosX=5\nThumbPosY=5\nThumbWidth=160\n"
                               "ThumbHeight=120\n"
                               "[thumbnail01]\nWidth=90\nHeight=80\nThumbPosX=5\nThumbPosY=5\nThumbWidth=80\n"
                               "ThumbHeight=60\n";
  std::printf("thumbnail grid view, %d places, 1280 x 800 offscreen; synthetic: %d pictures of %d x %d; camera: "
              "%d photographs of 12-24 MP shown ten times over\n",
              kPictures, kPictures, kWidth, kHeight, kCameraPhotos);
  std::fflush(stdout);
  for (const DataSet& set : sets) {
    RunDataSet(set, work, layoutPath);
    std::fflush(stdout);
  }
  RunLoaderComparison(sets[0].cold, work);
  corvala::bench::PrintMachineLoad("end");
  fs::remove_all(work);
  return 0;
}

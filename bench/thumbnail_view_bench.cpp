// The library's thumbnail grid view over 10,000 pictures, offscreen at
// 1280 x 800, with a large-box layout (160 x 120) and a small one (80 x 60):
// - time from handing the view its item list to the first paint, and with
//   the large boxes to every visible cell showing its large thumbnail (cold
//   large cache, then warm);
// - frame time of line, page and thumb-track scroll steps over the whole
//   list in both layouts (median, 95th percentile, worst);
// - the loader's large thumbnails per second against vipsthumbnail -s
//   400x300 on the same files (one process, one thread each), and the
//   renders wasted during a fast scroll (finished for cells that had left
//   the view).
//
// The pictures (300 distinct JPEGs of 1600 x 1200, quality 90, and hard
// links to them up to 10,000 files) and the imported library are made once
// and kept under the build folder (bench-data/thumbnail_view); every run
// works on a copy of the library so that the large cache starts cold.
// Ratios are our time / their time (below 1: we are faster).

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "browser/thumbs/library_thumbnail_renderer.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_loader.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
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
constexpr int kLoaderSample = 200;
constexpr char kLibraryName[] = "Thumbnail view bench";

fs::path DataFolder() { return fs::path(CORVALA_BENCH_DATA) / "thumbnail_view"; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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

bool ImportLibrary(const fs::path& pictures, const fs::path& folder) {
  const fs::path marker = folder.parent_path() / "library-complete";
  if (fs::exists(marker)) return true;
  fs::remove_all(folder);
  fs::create_directories(folder);
  auto library = OpenLibrary(folder);
  if (!library) return false;
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  for (int i = 0; i < kPictures; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.jpg", i);
    CMediaLibrary::CAddMediaArgs args;
    args.path = (pictures / name).string();
    list.push_back(std::move(args));
  }
  std::printf("importing %d pictures once...\n", kPictures);
  std::fflush(stdout);
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  library->AddMediaList(list, 4);
  library->EndAddBatch();
  if (!library->Flush()) return false;
  std::ofstream(marker) << "ok\n";
  return true;
}

class BenchHost : public IBrowserHost {
 public:
  CMediaLibrary* GetMediaLibrary() override { return library; }
  bool ShowsHiddenMedia() const override { return false; }
  int GetCurrentModule() const override { return 0; }
  std::string GetUserDataFolder() const override { return "/tmp"; }
  void RefreshMediaTree(int) override {}
  void RefreshMediaPane() override {}
  void RefreshMediaView() override {}
  void LoadItemThumbnail(CMediaItem& item) override { library->GetItemThumbnail(item, 0); }
  void LoadItemLargeThumbnail(CMediaItem& item) override {
    item.SetThumbnail(library->GetLargeThumbnail(item.m_mediaId));
  }
  bool IsDesktopSearchView() const override { return false; }
  std::string GetLastSearchText() const override { return {}; }
  void OpenWebSearchSite() override {}
  void DetectVideoScenes(std::int32_t) override {}
  void SetDragFlag(BrowserDragKind, bool) override {}
  bool IsDragFlagSet(BrowserDragKind) const override { return false; }
  void PauseMediaDetection(bool) override {}
  void StopScan() override {}
  void StartMediaDetection() override {}
  void HideLeftPane() override {}
  CMediaLibrary* library = nullptr;
};

// Counts the notices whose picture no visible cell took.
class BenchView : public CThumbnailGridView {
 public:
  using CThumbnailGridView::CThumbnailGridView;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kThumbnailReadyMessage) {
      bool shown = false;
      for (CMediaThumbnailCell* cell : GetVisibleCells()) shown |= cell->GetMediaId() == static_cast<std::int32_t>(wParam);
      ++notices;
      if (!shown) ++wasted;
    }
    return CThumbnailGridView::WindowProc(message, wParam, lParam);
  }
  int notices = 0;
  int wasted = 0;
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

void Pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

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

void PrintStats(const char* layout, const char* kind, const std::vector<double>& times) {
  const Stats s = Summarise(times);
  std::printf("  %-5s %-11s %5zu steps: median %6.2f ms, p95 %6.2f ms, worst %7.2f ms%s\n", layout, kind,
              times.size(), s.median, s.p95, s.worst, s.median > 16.0 ? "  (above one frame)" : "");
}

struct Setup {
  std::unique_ptr<CThumbnailLayout> layout;
  std::unique_ptr<CMediaItemList> list;
  std::unique_ptr<BenchView> view;
};

// Opens a view over all ids with layout section `index`; returns the time
// to the first paint (the list handed over, laid out, drawn and presented).
double OpenView(Setup& s, BenchHost& host, const std::string& layoutPath, int index,
                const std::vector<std::int32_t>& ids) {
  s.view.reset();
  s.layout = std::make_unique<CThumbnailLayout>(layoutPath, "thumbnail", index);
  s.layout->Read();
  s.list = std::make_unique<CMediaItemList>(*s.layout, host.library);
  s.view = std::make_unique<BenchView>(host, 0x00FFFFFF);
  if (!s.view->Create(nullptr, WS_POPUP, RECT{0, 0, 1280, 800}, 0)) return -1;
  const auto start = Clock::now();
  s.list->SetIds(ids, nullptr);
  s.view->SetItemList(s.list.get());
  s.view->UpdateScrollBars();
  s.view->ScrollToTop(1);
  return Ms(Clock::now() - start);
}

std::vector<double> ScrollSweep(BenchView& view, WORD code, int steps, bool track) {
  std::vector<double> times;
  view.SendMessage(WM_VSCROLL, kScrollTop, 0);
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  view.GetScrollBars().GetScrollInfo(kScrollBarVert, &info);
  const int bottom = info.nMax - static_cast<int>(info.nPage) + 1;
  for (int i = 0; i < steps; ++i) {
    if (track) view.GetScrollBars().SetTrackPos(kScrollBarVert, static_cast<int>(static_cast<long long>(bottom) * (i + 1) / steps));
    const auto start = Clock::now();
    view.SendMessage(WM_VSCROLL, code, 0);
    times.push_back(Ms(Clock::now() - start));
    Pump();
    if (!track && view.GetVerticalPosition() >= bottom) break;
  }
  if (track) view.SendMessage(WM_VSCROLL, kScrollThumbPosition, 0);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  corvala::bench::PrintMachineLoad("start");
  const fs::path data = DataFolder();
  const fs::path pictures = data / "pictures";
  const fs::path pristine = data / "library";
  if (!MakePictures(pictures) || !ImportLibrary(pictures, pristine)) {
    std::fprintf(stderr, "cannot make the pictures or the library under %s\n", data.c_str());
    return 1;
  }
  // A copy whose large cache starts empty.
  const fs::path work = fs::temp_directory_path() / ("corvala-thumb-bench-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "library");
  fs::copy(pristine, work / "library", fs::copy_options::recursive);
  const std::string layoutPath = (work / "layout.cfg").string();
  std::ofstream(layoutPath) << "[thumbnail00]\nWidth=170\nHeight=140\nThumbPosX=5\nThumbPosY=5\nThumbWidth=160\n"
                               "ThumbHeight=120\n"
                               "[thumbnail01]\nWidth=90\nHeight=80\nThumbPosX=5\nThumbPosY=5\nThumbWidth=80\n"
                               "ThumbHeight=60\n";
  auto library = OpenLibrary(work / "library");
  if (!library) return 1;
  BenchHost host;
  host.library = library.get();
  std::vector<std::int32_t> ids;
  for (int i = 0; i < library->GetMediaTable()->GetRecordCount(); ++i) ids.push_back(i);
  std::printf("thumbnail grid view, %zu pictures of %d x %d, 1280 x 800 offscreen\n", ids.size(), kWidth, kHeight);

  Setup s;
  CountingRenderer renderer([&] { return library.get(); },
                            [&] { return s.view ? s.view->GetSafeHwnd() : HWND{}; });
  SetThumbnailRenderer(&renderer);

  // ---- opening ---------------------------------------------------------------------------
  for (const char* pass : {"cold", "warm"}) {
    const double first = OpenView(s, host, layoutPath, 0, ids);
    const auto start = Clock::now();
    const bool done = PumpUntil([&] { return AllVisibleLarge(*s.view); }, 120000);
    std::printf("large boxes, %s cache: first paint %.1f ms, every visible cell (%d) large after %.1f ms%s\n", pass,
                first, s.view->GetVisibleCount(), first + Ms(Clock::now() - start), done ? "" : " (NOT reached)");
  }
  {
    const double first = OpenView(s, host, layoutPath, 1, ids);
    std::printf("small boxes: first paint %.1f ms (%d cells)\n", first, s.view->GetVisibleCount());
  }

  // ---- scrolling ----------------------------------------------------------------------------
  std::printf("scroll steps over the whole list (draw and present of each step):\n");
  int wastedLarge = 0, noticesLarge = 0, rendersBefore = 0;
  for (int index : {0, 1}) {
    const char* name = index == 0 ? "large" : "small";
    OpenView(s, host, layoutPath, index, ids);
    rendersBefore = renderer.renders;
    PrintStats(name, "line", ScrollSweep(*s.view, kScrollLineDown, 100000, false));
    PrintStats(name, "page", ScrollSweep(*s.view, kScrollPageDown, 100000, false));
    PrintStats(name, "thumb-track", ScrollSweep(*s.view, kScrollThumbTrack, 400, true));
    PumpUntil([] { return !IsThumbnailLoaderRunning(); }, 120000);
    Pump();
    if (index == 0) {
      wastedLarge = s.view->wasted;
      noticesLarge = s.view->notices;
      std::printf("  large: renders during the sweeps %d, notices %d, of them for cells already gone %d\n",
                  renderer.renders - rendersBefore, noticesLarge, wastedLarge);
    }
  }
  s.view.reset();
  StopThumbnailLoader();

  // ---- the loader against vipsthumbnail ----------------------------------------------------------
  {
    // Distinct files without a large thumbnail yet.
    std::vector<std::int32_t> sample;
    std::vector<std::string> paths;
    for (int i = 0; i < kDistinct && static_cast<int>(sample.size()) < kLoaderSample; ++i) {
      if (renderer.HasLargeThumbnail(i)) continue;
      sample.push_back(i);
      paths.push_back(*library->GetMediaPath(i));
    }
    BenchView sink(host, 0x00FFFFFF);
    sink.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}, 0);
    CountingRenderer loader([&] { return library.get(); }, [&] { return sink.GetSafeHwnd(); });
    SetThumbnailRenderer(&loader);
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
    StopThumbnailLoader();
    SetThumbnailRenderer(nullptr);
    std::printf("loader: %zu large thumbnails in %.2f s = %.1f per second", sample.size(), ours,
                static_cast<double>(sample.size()) / ours);
    if (corvala::bench::HaveTool("vipsthumbnail")) {
      const fs::path out = work / "vips";
      fs::create_directories(out);
      std::string command = "VIPS_CONCURRENCY=1 vipsthumbnail -s 400x300 -o '" + out.string() + "/%s.jpg'";
      for (const std::string& path : paths) command += " '" + path + "'";
      const double theirs = corvala::bench::TimeCommand(command + " > /dev/null 2>&1");
      std::printf("; vipsthumbnail -s 400x300: %.2f s = %.1f per second; ratio %.2f\n", theirs,
                  static_cast<double>(paths.size()) / theirs, ours / theirs);
    } else {
      std::printf("; vipsthumbnail not installed (package libvips-tools)\n");
    }
  }
  SetThumbnailRenderer(nullptr);
  library.reset();
  fs::remove_all(work);
  return 0;
}

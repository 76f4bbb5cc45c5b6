// The picture viewers with camera-size pictures, offscreen:
// - a Next step in a 1280 x 800 picture view until the new picture is
//   painted (load, fit, paint), over 200 pictures of 12 MP and 200 of
//   24 MP (median and 95th percentile), against vipsthumbnail --size
//   1280x800 on the same files (one process over all of them, per file);
// - the file-mode strip's paint with 10 visible 12 MP files (it loads every
//   visible file on each paint) against djpeg -scale 1/8 of those files;
// - the frame time of drag steps at 400 % on a 24 MP picture (median, 95th
//   percentile, worst); a frame over 16 ms is a finding.
// The pictures come from the camera photo set in the user's cache (made
// once). Ratios are our time / their time (below 1: we are faster).
//
//   picture_view_bench [--count N]   (N pictures of each size, 200)

#include <QApplication>
#include <QImageReader>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/camera_photo_set.h"
#include "platform/ui/window/window.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/picture/thumbnail_strip.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::Median;

double Percentile95(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A strip owner that only answers for the strip's files.
class FileStripOwner : public IThumbnailStripOwner {
 public:
  StripOwnerKind GetStripOwnerKind() const override { return StripOwnerKind::kPane; }
  CMediaLibrary* GetStripLibrary() override { return nullptr; }
  void SetStripScrollPos(int) override {}
  void UpdateStripScrollBar() override {}
  void ShowStripItem(std::int32_t) override {}
  bool IsStripSlideShowRunning() const override { return false; }
  void SlideShowClicked(int) override {}
  void RestartSlideShowAt(int) override {}
  bool CanDeleteStripItem() const override { return false; }
  bool DeleteStripMedia(std::int32_t, bool) override { return false; }
  CPictureViewWnd* GetBrowseView() override { return nullptr; }
  CThumbnailStrip* GetBrowseStrip() override { return nullptr; }
  void RefreshBrowseState() override {}
};

// Next steps over the files in a 1280 x 800 view: ms per step.
std::vector<double> TimeNextSteps(CWindow& parent, const std::vector<fs::path>& files) {
  CPictureViewWnd view(nullptr);
  view.Create(&parent, RECT{0, 0, 1280, 800});
  view.ShowWindow(SW_SHOW);
  PumpMessages();
  std::vector<double> steps;
  for (const fs::path& file : files) {
    const double start = Now();
    view.LoadFile(file.c_str());
    view.Recentre();
    view.UpdateWindow();
    steps.push_back((Now() - start) * 1000);
  }
  return steps;
}

// vipsthumbnail over all the files in one process: ms per file.
double VipsPerFile(const std::vector<fs::path>& files, const fs::path& out) {
  std::vector<std::string> args = {"vipsthumbnail", "--size", "1280x800", "-o", (out / "%s.jpg").string()};
  for (const fs::path& file : files) args.push_back(file.string());
  const corvala::bench::STimes t = corvala::bench::RunProcess(args);
  return t.Ok() ? t.wall * 1000 / static_cast<double>(files.size()) : -1;
}

void ReportSteps(const char* what, const std::vector<double>& ours, double theirs) {
  const double median = Median(ours);
  std::printf("%-34s median %8.1f ms  p95 %8.1f ms   vipsthumbnail %7.1f ms/file   ratio %5.2f%s\n", what, median,
              Percentile95(ours), theirs, theirs > 0 ? median / theirs : 0.0,
              theirs > 0 && median > theirs ? "   FINDING: a step is behind the reference" : "");
}

}  // namespace

int main(int argc, char** argv) {
  int count = 200;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  corvala::bench::PrintMachineLoad("before");

  // 12 and 24 megapixel pictures of the camera set, told apart by size.
  const std::vector<fs::path> set = corvala::bench::CameraPhotoSet(1000);
  std::vector<fs::path> twelve, twentyFour;
  for (const fs::path& path : set) {
    const QSize size = QImageReader(QString::fromStdString(path.string())).size();
    const long long pixels = static_cast<long long>(size.width()) * size.height();
    if (pixels == 4000LL * 3000 && static_cast<int>(twelve.size()) < count) twelve.push_back(path);
    if (pixels == 6000LL * 4000 && static_cast<int>(twentyFour.size()) < count) twentyFour.push_back(path);
  }
  if (twelve.empty() || twentyFour.empty()) {
    std::fprintf(stderr, "the camera photo set holds no 12 MP or 24 MP pictures\n");
    return 1;
  }
  std::printf("pictures: %zu of 12 MP, %zu of 24 MP\n", twelve.size(), twentyFour.size());
  const bool vips = corvala::bench::HaveTool("vipsthumbnail");
  const bool djpeg = corvala::bench::HaveTool("djpeg");
  const fs::path out = fs::temp_directory_path() / "corvala-picture-view-bench";
  fs::create_directories(out);

  CWindow parent;
  parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 1280, 800});
  PumpMessages();

  // Next steps.
  ReportSteps("Next step, 12 MP, 1280 x 800", TimeNextSteps(parent, twelve), vips ? VipsPerFile(twelve, out) : -1);
  ReportSteps("Next step, 24 MP, 1280 x 800", TimeNextSteps(parent, twentyFour),
              vips ? VipsPerFile(twentyFour, out) : -1);

  // The file-mode strip with 10 visible 12 MP files.
  {
    FileStripOwner owner;
    CThumbnailStrip strip;
    strip.SetOwner(&owner);
    strip.SetLibraryMode(false);
    for (std::size_t i = 0; i < 10 && i < twelve.size(); ++i) strip.AddFile(twelve[i].c_str(), i == 0);
    strip.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 484, 45});
    PumpMessages();
    std::vector<double> paints;
    for (int run = 0; run < 5; ++run) {
      const double start = Now();
      strip.Invalidate(FALSE);
      strip.UpdateWindow();
      paints.push_back((Now() - start) * 1000);
    }
    double theirs = -1;
    if (djpeg) {
      std::string command;
      for (std::size_t i = 0; i < 10 && i < twelve.size(); ++i)
        command += "djpeg -scale 1/8 '" + twelve[i].string() + "' > /dev/null; ";
      const corvala::bench::STimes t = corvala::bench::RunShell(command);
      if (t.Ok()) theirs = t.wall * 1000;
    }
    const double median = Median(paints);
    std::printf("%-34s median %8.1f ms  p95 %8.1f ms   djpeg -scale 1/8 x10 %7.1f ms   ratio %5.2f%s\n",
                "strip paint, 10 files of 12 MP", median, Percentile95(paints), theirs,
                theirs > 0 ? median / theirs : 0.0,
                theirs > 0 && median > theirs ? "   FINDING: the strip decodes every file at full size" : "");
  }

  // Drag steps at 400 % on a 24 MP picture.
  {
    CPictureViewWnd view(nullptr);
    view.Create(&parent, RECT{0, 0, 1280, 800});
    view.ShowWindow(SW_SHOW);
    view.LoadFile(twentyFour.front().c_str());
    view.Relayout();
    for (int i = 0; i < 12; ++i) view.Zoom(true);
    view.UpdateWindow();
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(640, 400));
    std::vector<double> frames;
    for (int step = 1; step <= 200; ++step) {
      const int x = 640 - (step % 50) * 7;
      const int y = 400 - (step % 40) * 5;
      const double start = Now();
      view.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
      view.UpdateWindow();
      frames.push_back((Now() - start) * 1000);
    }
    view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(640, 400));
    const double worst = *std::max_element(frames.begin(), frames.end());
    std::printf("%-34s median %8.2f ms  p95 %8.2f ms  worst %8.2f ms%s\n", "drag frame, 24 MP at 400 %",
                Median(frames), Percentile95(frames), worst,
                Percentile95(frames) > 16 ? "   FINDING: drag frames over 16 ms" : "");
  }
  fs::remove_all(out);
  corvala::bench::PrintMachineLoad("after");
  return 0;
}

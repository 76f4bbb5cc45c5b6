// The web camera's strip of captured pictures, offscreen at 1280 x 130:
// - 500 snapshots (250 JPEGs of 1280 x 960 and 250 of 2400 x 1800, made once
//   into the user's cache) appended one by one as a continuous snapshot
//   does: the 80 x 60 thumbnail and the repaint, per append (median and
//   95th percentile by size), against vipsthumbnail --size 80x60 on the
//   same files (one process over each size's files, per file);
// - the frame time of line steps over the full strip, down to the bottom
//   and back up (median, 95th percentile, worst); a step over 16 ms is a
//   finding.
// Ratios are our time / their time (below 1: we are faster).
//
//   captured_list_bench [--count N]   (N snapshots of each size, 250)

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "capture/devices/captured_list_view.h"
#include "library/tests/exif_jpeg_maker.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "skin/package/wui_package.h"
#include "testing/build_paths.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::Median;

double Percentile95(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

double Worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class BenchStripOwner : public ICapturedListOwner {
 public:
  void EnableSelectionButtons(bool) override {}
  void RunDeleteCommand() override {}
  void RunPreviewCommand() override {}
};

// The snapshots of one size, made where missing; empty when one cannot be
// written.
std::vector<fs::path> Snapshots(int width, int height, int count) {
  const fs::path folder = corvala::bench::BenchCacheFolder("captured-snapshots-" + std::to_string(width));
  std::vector<fs::path> paths;
  int made = 0;
  if (std::ifstream marker(folder / "complete"); marker) marker >> made;
  for (int i = 0; i < count; ++i) {
    const fs::path path = folder / ("Frame" + std::to_string(i + 1) + ".jpg");
    if (i >= made) {
      corvala::testing::CExifJpegSpec spec;
      spec.width = width;
      spec.height = height;
      spec.scene = true;
      spec.seed = static_cast<std::uint32_t>(i + 1 + width);
      std::error_code error;
      fs::create_directories(folder, error);
      if (!corvala::testing::WriteExifJpeg(path.string(), spec)) return {};
    }
    paths.push_back(path);
  }
  if (made < count) std::ofstream(folder / "complete") << count;
  return paths;
}

// vipsthumbnail over the files in one process: ms per file.
double VipsPerFile(const std::vector<fs::path>& files, const fs::path& out) {
  std::vector<std::string> args = {"vipsthumbnail", "--size", "80x60", "-o", (out / "%s.jpg").string()};
  for (const fs::path& file : files) args.push_back(file.string());
  const corvala::bench::STimes t = corvala::bench::RunProcess(args);
  return t.Ok() ? t.wall * 1000 / static_cast<double>(files.size()) : -1;
}

void Report(const char* what, const std::vector<double>& ours, double theirs) {
  const double median = Median(ours);
  std::printf("%-30s median %7.2f ms  p95 %7.2f ms   vipsthumbnail %7.2f ms/file   ratio %5.2f%s\n", what, median,
              Percentile95(ours), theirs, theirs > 0 ? median / theirs : 0.0,
              theirs > 0 && median > theirs ? "   FINDING: behind the reference" : "");
}

}  // namespace

int main(int argc, char** argv) {
  int count = 250;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  SetSkinFolder(CORVALA_UI_DIR);
  corvala::bench::PrintMachineLoad("before");

  const std::vector<fs::path> small = Snapshots(1280, 960, count);
  const std::vector<fs::path> large = Snapshots(2400, 1800, count);
  if (small.empty() || large.empty()) {
    std::fprintf(stderr, "the snapshots cannot be written\n");
    return 1;
  }

  CWindow parent;
  parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 1280, 130});
  BenchStripOwner owner;
  CCapturedPictureView view(&owner, RGB(226, 232, 237));
  view.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 1280, 130});
  view.ResetList(0);

  // Appends, the two sizes interleaved as a camera switching sizes would.
  std::vector<double> smallSteps, largeSteps;
  for (int i = 0; i < count; ++i) {
    for (int kind = 0; kind < 2; ++kind) {
      const fs::path& file = kind == 0 ? small[static_cast<std::size_t>(i)] : large[static_cast<std::size_t>(i)];
      const double start = Now();
      view.SetPicture(view.GetList().GetCount(), file.string());
      view.EnsureVisible(view.GetList().GetCount() - 1);
      view.Refresh();
      (kind == 0 ? smallSteps : largeSteps).push_back((Now() - start) * 1000);
    }
  }
  std::printf("strip: %d entries, %d columns, %d rows\n", view.GetList().GetCount(), view.GetLayout().GetColumns(),
              view.GetLayout().GetRows());

  double vipsSmall = -1, vipsLarge = -1;
  if (corvala::bench::HaveTool("vipsthumbnail")) {
    const fs::path out = fs::temp_directory_path() / "corvala-captured-list-bench";
    fs::create_directories(out);
    vipsSmall = VipsPerFile(small, out);
    vipsLarge = VipsPerFile(large, out);
    std::error_code error;
    fs::remove_all(out, error);
  } else {
    std::printf("vipsthumbnail is not installed: no reference\n");
  }
  Report("append 1280 x 960", smallSteps, vipsSmall);
  Report("append 2400 x 1800", largeSteps, vipsLarge);

  // Line steps over the whole strip: to the top, down to the bottom, back.
  view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
  std::vector<double> frames;
  for (int direction : {SB_LINEDOWN, SB_LINEUP}) {
    for (int i = 0; i < view.GetLayout().GetRows() + 1; ++i) {
      const double start = Now();
      view.SendMessage(WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(direction), 0), 0);
      frames.push_back((Now() - start) * 1000);
    }
  }
  const double worst = Worst(frames);
  std::printf("%-30s median %7.2f ms  p95 %7.2f ms  worst %7.2f ms  (%zu steps)%s\n", "line step frame",
              Median(frames), Percentile95(frames), worst, frames.size(),
              worst > 16 ? "   FINDING: a step over 16 ms" : "");
  corvala::bench::PrintMachineLoad("after");
  view.DestroyWindow();
  parent.DestroyWindow();
  return 0;
}

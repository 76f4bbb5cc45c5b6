// The teletext guide grid offscreen at 1280 x 720 over a guide of 32
// networks and 10,000 programmes (20 to 45 minutes each, category colours
// with gradients on). Timed, each step on its own:
// - the first paint: a new grid window over the guide, made, registered
//   with the database and drawn whole (every visible row's cells);
// - a 30-minute step: the later command, then the grid drawn whole (also
//   rendered into one image kept from step to step, as QPainter draws);
// - a hit test per cell of every visible row (ns per call).
// Against QPainter in the same run drawing the same rows into a QImage of
// the window's size: for every visible row the chain walked for the shown
// range, each cell's frame, its gradient fill and its word-broken text
// (the same texts).
//
// Printed: median and 95th percentile of each action, and our median /
// QPainter's; the goal is below 1.

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libs/teletext/guide/epg_database.h"
#include "libs/teletext/guide/epg_mjd.h"
#include "libs/teletext/guide/epg_records.h"
#include "libs/teletext/windows/epg_cells.h"
#include "libs/teletext/windows/epg_window.h"

namespace {

using namespace corvala::bench;
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kNetworks = 32;
constexpr int kProgrammes = 10000;

DWORD g_base = 0;  // 26 June 2026 18:00 UTC
std::int64_t BenchClock() {
  return (static_cast<std::int64_t>(g_base >> 16) - 40587) * 86400 + 18 * 3600;
}

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double Percentile95(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

void FillGuide(CEPGDatabase& database) {
  CAIRecord ai;
  tAI& record = ai.Get();
  record.version = 1;
  for (int n = 0; n < kNetworks; ++n) {
    tAINetwork network{};
    network.cni = static_cast<DWORD>(0x1000 + n);
    const std::string name = "NET " + std::to_string(n + 1);
    std::snprintf(network.name, sizeof network.name, "%s", name.c_str());
    network.nameLength = static_cast<BYTE>(name.size());
    ai.AppendNetwork(network);
  }
  database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&record));
  const int perNetwork = kProgrammes / kNetworks + 1;
  int added = 0;
  for (int n = 0; n < kNetworks && added < kProgrammes; ++n) {
    DWORD start = EpgAddMinutes(g_base, -5 * n);
    for (int p = 0; p < perNetwork && added < kProgrammes; ++p, ++added) {
      const int length = 20 + (p * 7 + n * 3) % 26;
      const DWORD end = EpgAddMinutes(start, length);
      CPIRecord pi;
      tPI& data = pi.Get();
      data.blockNumber = static_cast<WORD>(added + 1);
      data.network = static_cast<BYTE>(n);
      data.start = start;
      data.stop = static_cast<WORD>(end);
      data.themeCount = 1;
      data.themes[0] = static_cast<BYTE>(0x10 + 0x10 * (p % 5) + n % 8);
      const std::string title = "Programme " + std::to_string(p) + " of network " + std::to_string(n + 1);
      const std::string shortInfo = p % 3 ? std::string() : "A short information about it";
      data.titleLength = static_cast<BYTE>(title.size());
      pi.SetText(CPIRecord::kTitle, CopyGuideText(title.data(), title.size()));
      if (!shortInfo.empty()) {
        data.shortInfoLength = static_cast<BYTE>(shortInfo.size());
        pi.SetText(CPIRecord::kShortInfo, CopyGuideText(shortInfo.data(), shortInfo.size()));
      }
      database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&data));
      start = end;
    }
  }
}

class CHost : public CWindow {};

// Where a first paint's time goes: the window and its fixed parts made;
// the rows made from the database's notices and drawn by the event loop;
// the window rendered whole (the grab).
struct SFirstPaintParts {
  std::vector<double> create, rows, grab;
};

std::unique_ptr<CEPGWindow> MakeGrid(CEPGDatabase& database, CHost& host, SFirstPaintParts* parts = nullptr) {
  const auto t0 = Clock::now();
  auto grid = std::make_unique<CEPGWindow>(&database);
  const SEpgWindowTexts texts{"Guide", "Information", "Time bar", "Navigate", "No information", "Hidden"};
  grid->Create(RECT{0, 0, kWidth, kHeight}, &host, texts);
  for (int k = 0; k < 5; ++k) {
    grid->SetColours(129 + k, 0xFFFFFF, 0x400000 + 0x2000 * k, 0x800000 + 0x10 * k, 0x808080, 0xFFFF);
  }
  const auto t1 = Clock::now();
  grid->AttachDatabase();
  QCoreApplication::processEvents();
  if (parts) {
    parts->create.push_back(Ms(t0, t1));
    parts->rows.push_back(Ms(t1, Clock::now()));
  }
  return grid;
}

// QPainter over the same rows and texts.
void PaintReference(QImage& image, CEPGDatabase& database, const CEPGWindow& grid) {
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(0, 0, 0x80));
  const SEpgGridState& state = grid.State();
  const DWORD rangeEnd = EpgRangeEnd(state.gridTime, state.slotCount);
  const int rowWidth = kWidth - 63;
  CEPGDatabase::ReadGuard guard(database);
  int y = 46;
  for (std::size_t row = 0; row < grid.LastVisible(); ++row, y += 31) {
    CEPGProgramming* chain = database.Chains()[row];
    painter.setPen(QColor(255, 255, 255));
    painter.fillRect(QRect(63, y, rowWidth, 28), QColor(0, 0, 0xC0));
    painter.drawRect(QRect(63, y, rowWidth - 1, 27));
    BYTE count = 0;
    CEPGProgramming* first = nullptr;
    chain->Find(state.gridTime, rangeEnd, &count, &first);
    int drawn = 0;
    for (CEPGProgramming* node = first; node && drawn < count; node = node->GetNext(), ++drawn) {
      const tProgramming* data = node->GetData();
      const DWORD end = EpgEndOf(data->start, data->stop);
      const SEpgCell cell = EpgComputeCell(state.gridTime, rangeEnd, data->start, end, rowWidth);
      const QRect r(63 + cell.left, y, cell.right - cell.left + 1, 28);
      QLinearGradient gradient(r.topLeft(), r.topRight());
      gradient.setColorAt(0, QColor(0, 0, 0x40));
      gradient.setColorAt(1, QColor(0, 0, 0x80));
      painter.fillRect(r, gradient);
      painter.drawRect(r.adjusted(0, 0, -1, -1));
      const SEpgCellText text =
          EpgCellText(data, 0, 0, cell.left == 0, cell.flags, state.filter, state.texts, CEPGLook::LocalOffsetHours());
      painter.drawText(r.adjusted(3, 0, -3, 0), Qt::TextWordWrap, QString::fromStdString(EpgToUtf8(text.text)));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TZ", "Europe/Berlin", 1);
  QApplication app(argc, argv);
  PrintMachineLoad("start");
  g_base = PackGuideTime(static_cast<DWORD>(CEPGMJD::DateToMJD(26, 6, 2026)), 0x18, 0x00);
  SetEpgClock(&BenchClock);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("epg_grid_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "db");
  CEPGDatabase database;
  database.Init(0, (folder / "db" / "EPGData.dat").string().c_str(), nullptr, 0);
  FillGuide(database);
  CHost host;
  host.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, kWidth, kHeight});

  std::vector<double> firstPaint;
  SFirstPaintParts parts;
  for (int run = 0; run < 31; ++run) {
    const auto t0 = Clock::now();
    auto grid = MakeGrid(database, host, &parts);
    const auto t1 = Clock::now();
    grid->GetWidget()->grab();
    firstPaint.push_back(Ms(t0, Clock::now()));
    parts.grab.push_back(Ms(t1, Clock::now()));
  }
  auto grid = MakeGrid(database, host);
  grid->GetWidget()->grab();
  // Each step, and QPainter drawing the rows of that step right after it
  // (the machine's load drifts less between the two).
  std::vector<double> steps;
  std::vector<double> reference;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int run = 0; run < 40; ++run) {
    const auto t0 = Clock::now();
    grid->SendMessage(WM_COMMAND, MAKEWPARAM(run % 20 < 10 ? kEpgIdLater : kEpgIdEarlier, BN_CLICKED), 0);
    grid->GetWidget()->grab();
    steps.push_back(Ms(t0, Clock::now()));
    const auto t1 = Clock::now();
    PaintReference(image, database, *grid);
    reference.push_back(Ms(t1, Clock::now()));
  }
  // The same steps rendered into one image kept from step to step, as the
  // reference draws into its image (grab makes a new pixmap every time).
  std::vector<double> stepsInto;
  QImage rendered(kWidth, kHeight, QImage::Format_RGB32);
  for (int run = 0; run < 40; ++run) {
    const auto t0 = Clock::now();
    grid->SendMessage(WM_COMMAND, MAKEWPARAM(run % 20 < 10 ? kEpgIdLater : kEpgIdEarlier, BN_CLICKED), 0);
    grid->GetWidget()->render(&rendered);
    stepsInto.push_back(Ms(t0, Clock::now()));
  }
  std::vector<double> hits;
  std::size_t cells = 0;
  for (int run = 0; run < 20; ++run) {
    const auto t0 = Clock::now();
    std::size_t calls = 0;
    for (std::size_t row = 0; row < grid->LastVisible(); ++row) {
      for (int x = 2; x < kWidth - 63; x += 8, ++calls) cells += grid->Row(row)->HitTest(x, 10) != 0;
    }
    hits.push_back(Ms(t0, Clock::now()) * 1e6 / static_cast<double>(calls));
  }
  std::printf("rows shown %zu of %zu, hit cells %zu\n", grid->LastVisible(), grid->RowCount(), cells);
  std::printf("first paint:      median %.2f ms, 95%% %.2f ms\n", Median(firstPaint), Percentile95(firstPaint));
  std::printf("  of which:       window made %.2f ms, rows made and drawn %.2f ms, grab %.2f ms (medians)\n",
              Median(parts.create), Median(parts.rows), Median(parts.grab));
  std::printf("30-minute step:   median %.2f ms, 95%% %.2f ms\n", Median(steps), Percentile95(steps));
  std::printf("  into one image: median %.2f ms, 95%% %.2f ms\n", Median(stepsInto), Percentile95(stepsInto));
  std::printf("hit test:         median %.1f ns, 95%% %.1f ns per call\n", Median(hits), Percentile95(hits));
  std::printf("QPainter rows:    median %.2f ms, 95%% %.2f ms\n", Median(reference), Percentile95(reference));
  std::printf("ours / QPainter:  first paint %.2f, step %.2f, step into one image %.2f (goal below 1)\n",
              Median(firstPaint) / Median(reference), Median(steps) / Median(reference),
              Median(stepsInto) / Median(reference));
  PrintMachineLoad("end");
  grid.reset();
  database.Done(false);
  std::filesystem::remove_all(folder);
  SetEpgClock(nullptr);
  return 0;
}

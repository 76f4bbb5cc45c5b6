// The teletext guide grid offscreen at 1280 x 720 over a guide of 32
// networks and 10,000 programmes (20 to 45 minutes each, category colours
// with gradients on). Timed, each step on its own:
// - the first paint: a new grid window over the guide, made, registered
//   with the database and drawn whole on the screen (every visible row's
//   cells) by the event loop; shown once more, apart, into a new pixmap
//   (grab) or into one image kept from run to run (render);
// - a 30-minute step: the later command, then the grid drawn whole (also
//   rendered into one image kept from step to step, as QPainter draws);
// - a hit test per cell of every visible row (ns per call).
// Against QPainter in the same run, timed right after each of ours, drawing
// into a QImage of the window's size what the grid draws: for a first paint
// the title, the time bar, the channel buttons and the information line
// with their frames and texts, and for every visible row the chain walked
// for the shown range, each cell's separator, its gradient fill in its
// category's colours and its text (the same texts, word-broken where ours
// are, in the grid's font); for a step the time bar and the rows.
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
#include "libs/teletext/windows/epg_look.h"
#include "libs/teletext/windows/epg_window.h"
#include "platform/ui/gdi/dc_qt.h"
#include "platform/ui/gdi/font.h"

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

// The colours the bench gives the five categories (SetColours 129-133).
COLORREF CategoryFrom(int category) { return 0x400000 + 0x2000 * (category - 1); }
COLORREF CategoryTo(int category) { return 0x800000 + 0x10 * (category - 1); }

class CHost : public CWindow {};

// Where a first paint's time goes: the window and its fixed parts made;
// the rows made from the database's notices and drawn by the event loop.
struct SFirstPaintParts {
  std::vector<double> create, rows;
};

std::unique_ptr<CEPGWindow> MakeGrid(CEPGDatabase& database, CHost& host, SFirstPaintParts* parts = nullptr) {
  const auto t0 = Clock::now();
  auto grid = std::make_unique<CEPGWindow>(&database);
  const SEpgWindowTexts texts{"Guide", "Information", "Time bar", "Navigate", "No information", "Hidden"};
  grid->Create(RECT{0, 0, kWidth, kHeight}, &host, texts);
  for (int k = 0; k < 5; ++k) {
    grid->SetColours(129 + k, 0xFFFFFF, CategoryFrom(k + 1), CategoryTo(k + 1), 0x808080, 0xFFFF);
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

QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The grid's fonts, made as its looks make them.
std::unique_ptr<CFont> GridFont(int points) {
  LOGFONT logFont;
  logFont.lfHeight = EpgFontHeight(points);
  logFont.lfCharSet = 0;
  std::snprintf(logFont.lfFaceName, sizeof logFont.lfFaceName, "%s", "Tahoma");
  return CFont::CreateFontIndirect(logFont);
}

// A box as the grid's looks paint one: filled, outlined, and framed by two
// pixels along the top and the left.
void PaintBox(QPainter& painter, const QRect& r, const QColor& fill, const QColor& frame) {
  painter.fillRect(r, fill);
  painter.setPen(frame);
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  painter.fillRect(QRect(r.left(), r.top(), r.width(), 2), frame);
  painter.fillRect(QRect(r.left(), r.top(), 2, r.height()), frame);
}

// QPainter over what the grid draws: with `whole` the title, the channel
// buttons and the information line too (a first paint), else the time bar
// and the rows (a step).
void PaintReference(QImage& image, CEPGDatabase& database, CEPGWindow& grid, const QFont& font,
                    const QFont& titleFont, bool whole) {
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(0, 0, 0x80));
  const QColor fill(0, 0, 0xC0);
  const QColor frame(0, 0xFF, 0xFF);
  const QColor white(0xFF, 0xFF, 0xFF);
  const QColor yellow(0xFF, 0xFF, 0);
  const SEpgGridState& state = grid.State();
  const int rowWidth = kWidth - 63;
  if (whole) {
    PaintBox(painter, QRect(0, 0, kWidth, 24), fill, white);
    painter.setFont(titleFont);
    painter.setPen(yellow);
    painter.drawText(QRect(0, 0, kWidth, 24), Qt::AlignCenter, QStringLiteral("Guide"));
    PaintBox(painter, QRect(0, kHeight - 60, kWidth, 60), fill, white);
  }
  painter.setFont(font);
  PaintBox(painter, QRect(63, 27, rowWidth, 16), QColor(0, 0, 0x80), white);
  painter.setPen(white);
  const std::vector<SEpgSlot> labels =
      EpgTimeBarSlots(state.gridTime, CEPGLook::LocalOffsetHours(), rowWidth, 0, state.slotCount);
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if (k > 0) painter.drawLine(63 + labels[k].x, 27, 63 + labels[k].x, 27 + 15);
    painter.drawText(QRect(63 + labels[k].labelLeft, 27, labels[k].labelRight - labels[k].labelLeft, 16),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(labels[k].text));
  }
  const DWORD rangeEnd = EpgRangeEnd(state.gridTime, state.slotCount);
  CEPGDatabase::ReadGuard guard(database);
  int y = 46;
  for (std::size_t row = 0; row < grid.LastVisible(); ++row, y += 31) {
    if (whole) {
      PaintBox(painter, QRect(0, y, 60, 28), fill, frame);
      painter.setPen(white);
      painter.drawText(QRect(0, y, 60, 28), Qt::AlignCenter | Qt::TextSingleLine,
                       QString::fromStdString(EpgToUtf8(grid.Channel(row)->Name())));
    }
    CEPGProgramming* chain = database.Chains()[row];
    PaintBox(painter, QRect(63, y, rowWidth, 28), fill, frame);
    BYTE count = 0;
    CEPGProgramming* first = nullptr;
    chain->Find(state.gridTime, rangeEnd, &count, &first);
    int drawn = 0;
    int previousRight = 0;
    for (CEPGProgramming* node = first; node && drawn < count; node = node->GetNext(), ++drawn) {
      const tProgramming* data = node->GetData();
      const DWORD end = EpgEndOf(data->start, data->stop);
      SEpgCell cell = EpgComputeCell(state.gridTime, rangeEnd, data->start, end, rowWidth);
      cell.left = std::max(cell.left, previousRight);
      previousRight = std::max(previousRight, cell.right);
      const QRect r(63 + cell.left, y, cell.right - cell.left + 1, 28);
      const int category = EpgCategory(data->firstTheme);
      QLinearGradient gradient(r.topLeft(), r.topRight());
      gradient.setColorAt(0, FromColorRef(CategoryFrom(category)));
      gradient.setColorAt(1, FromColorRef(CategoryTo(category)));
      painter.fillRect(r, gradient);
      const bool leftEdge = cell.left <= 0;
      if (!leftEdge) {
        painter.setPen(white);
        painter.drawLine(r.left(), y + 1, r.left(), y + 27);
      }
      painter.setPen(yellow);
      const SEpgCellText text =
          EpgCellText(data, 0, 0, leftEdge, cell.flags, state.filter, state.texts, CEPGLook::LocalOffsetHours());
      QString shown = QString::fromStdString(EpgToUtf8(text.text));
      shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
      const QRect box = QRect(QPoint(r.left() + (leftEdge ? 2 : 3), y), QPoint(63 + cell.right - 3 - 1, y + 27))
                            .intersected(QRect(63, y, rowWidth, 28));
      if (!box.isEmpty()) painter.drawText(box, text.wordBreak ? Qt::TextWordWrap : 0, shown);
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

  const std::unique_ptr<CFont> rowFont = GridFont(10);
  const std::unique_ptr<CFont> titleFont = GridFont(13);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QImage rendered(kWidth, kHeight, QImage::Format_RGB32);
  // Each first paint, and QPainter drawing the whole window right after it
  // (the machine's load drifts less between the two); wall and CPU time.
  // The first paint ends when the event loop has drawn the window on the
  // screen (every visible row drawn once, the screen's backing store, an
  // image of the window's size, holding the picture), as QPainter's ends
  // with the picture in its image; grab() and render() then present it
  // once more, into a new pixmap or into one kept image, timed apart.
  std::vector<double> firstPaint, firstReference, firstPaintCpu, firstReferenceCpu;
  std::vector<double> firstGrab, firstRender;
  SFirstPaintParts parts;
  for (int run = 0; run < 31; ++run) {
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    auto grid = MakeGrid(database, host, &parts);
    const auto t1 = Clock::now();
    const double cpu1 = ProcessCpuSeconds();
    firstPaint.push_back(Ms(t0, t1));
    firstPaintCpu.push_back((cpu1 - cpu0) * 1e3);
    PaintReference(image, database, *grid, GetQFont(*rowFont), GetQFont(*titleFont), true);
    firstReference.push_back(Ms(t1, Clock::now()));
    firstReferenceCpu.push_back((ProcessCpuSeconds() - cpu1) * 1e3);
    const auto t2 = Clock::now();
    if (run % 2 == 0) {
      grid->GetWidget()->grab();
      firstGrab.push_back(Ms(t2, Clock::now()));
    } else {
      grid->GetWidget()->render(&rendered);
      firstRender.push_back(Ms(t2, Clock::now()));
    }
  }
  auto grid = MakeGrid(database, host);
  grid->GetWidget()->grab();
  // Each step, and QPainter drawing the rows of that step right after it
  // (the machine's load drifts less between the two).
  std::vector<double> steps;
  std::vector<double> reference;
  for (int run = 0; run < 40; ++run) {
    const auto t0 = Clock::now();
    grid->SendMessage(WM_COMMAND, MAKEWPARAM(run % 20 < 10 ? kEpgIdLater : kEpgIdEarlier, BN_CLICKED), 0);
    grid->GetWidget()->grab();
    steps.push_back(Ms(t0, Clock::now()));
    const auto t1 = Clock::now();
    PaintReference(image, database, *grid, GetQFont(*rowFont), GetQFont(*titleFont), false);
    reference.push_back(Ms(t1, Clock::now()));
  }
  // The same steps rendered into one image kept from step to step, as the
  // reference draws into its image (grab makes a new pixmap every time).
  std::vector<double> stepsInto;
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
  std::printf("first paint:      median %.2f ms, 95%% %.2f ms (CPU %.2f ms)\n", Median(firstPaint),
              Percentile95(firstPaint), Median(firstPaintCpu));
  std::printf("  of which:       window made %.2f ms, rows made and drawn %.2f ms (medians)\n", Median(parts.create),
              Median(parts.rows));
  std::printf("  then shown again: grab %.2f ms, render into one image %.2f ms (medians)\n", Median(firstGrab),
              Median(firstRender));
  std::printf("QPainter window:  median %.2f ms, 95%% %.2f ms (CPU %.2f ms)\n", Median(firstReference),
              Percentile95(firstReference), Median(firstReferenceCpu));
  std::printf("30-minute step:   median %.2f ms, 95%% %.2f ms\n", Median(steps), Percentile95(steps));
  std::printf("  into one image: median %.2f ms, 95%% %.2f ms\n", Median(stepsInto), Percentile95(stepsInto));
  std::printf("hit test:         median %.1f ns, 95%% %.1f ns per call\n", Median(hits), Percentile95(hits));
  std::printf("QPainter rows:    median %.2f ms, 95%% %.2f ms\n", Median(reference), Percentile95(reference));
  std::printf("ours / QPainter:  first paint %.2f (CPU %.2f), with grab %.2f, with render %.2f; step %.2f, "
              "into one image %.2f (goal below 1)\n",
              Median(firstPaint) / Median(firstReference), Median(firstPaintCpu) / Median(firstReferenceCpu),
              (Median(firstPaint) + Median(firstGrab)) / Median(firstReference),
              (Median(firstPaint) + Median(firstRender)) / Median(firstReference), Median(steps) / Median(reference),
              Median(stepsInto) / Median(reference));
  PrintMachineLoad("end");
  grid.reset();
  database.Done(false);
  std::filesystem::remove_all(folder);
  SetEpgClock(nullptr);
  return 0;
}

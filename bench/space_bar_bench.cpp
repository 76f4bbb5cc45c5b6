// The disc space bar painted 1,000 times at 1,000 x 16 pixels with 60 discs
// and the skin's pictures (CSpaceBar's paint into a widget render), against
// QPainter drawing the same segments as stretched pixmaps with the same
// separators and label into an image of the same size. The line ends with
// ours / theirs (below 1 is ahead).
//
//   space_bar_bench [paints (1000)]

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "burning/space_bar.h"
#include "testing/build_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1000;
constexpr int kHeight = 16;
constexpr unsigned kDiscs = 60;
// With 60 discs the total is 703 * 60 = 42180; both painters derive their segments from this
// figure, so a change here moves the two sides together.
constexpr int kPerDisc = 703;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Returns the milliseconds spent in the paint loop alone, or -1 when the bar can't be created,
// which main turns into a failed run.
double Ours(int paints, const std::string& folder) {
  CSpaceBar bar;
  if (!bar.Create(nullptr, WS_POPUP, RECT{0, 0, kWidth, kHeight}, kSpaceBarId)) return -1;
  bar.LoadBitmaps(folder);
  bar.InitLabelFont();
  // 59 full discs and 300 on the last one: 703 * 59 + 300 = 41777, which leaves the 403 of 42180
  // that the label text states.
  bar.SetUsedSize(kPerDisc * (kDiscs - 1) + 300);
  bar.SetDiscCount(kDiscs);
  bar.SetDiscCapacity(kPerDisc);
  bar.SetOverburn(false);
  bar.SetCapacity(kPerDisc * static_cast<int>(kDiscs));
  bar.SetTexts("", "Free space : 403.0MB", 300);
  QImage target(kWidth, kHeight, QImage::Format_RGB32);
  QWidget* widget = bar.GetWidget();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < paints; ++i) widget->render(&target);
  return Ms(Clock::now() - start);
}

// Loads the pixmaps and works out the segment widths before the clock starts, so only painting is
// timed, as in Ours.
double Theirs(int paints, const std::string& folder) {
  const QPixmap used(QString::fromStdString(folder + "/New_Content.bmp"));
  const QPixmap line(QString::fromStdString(folder + "/Short_line.bmp"));
  const QPixmap back(QString::fromStdString(folder + "/Space_Bar_Bk.bmp"));
  QImage target(kWidth, kHeight, QImage::Format_RGB32);
  // The scale runs 2 % past the total capacity: 42180 * 1.02, cut to 43023.
  const int scale = static_cast<int>(kPerDisc * static_cast<int>(kDiscs) * 1.02);
  // Pixels per full disc, rounded down: 59 * 703 * 1000 / 43023 = 964, and 964 / 59 = 16.
  const int full = static_cast<int>(static_cast<long long>(kDiscs - 1) * kPerDisc * kWidth / scale / (kDiscs - 1));
  // 1000 * 300 / 43023 gives 6 pixels for the partly filled disc.
  const int last = kWidth * 300 / scale;
  QFont font;
  font.setPixelSize(11);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < paints; ++i) {
    // A new painter for each pass keeps the cost of beginning and ending on the image inside the
    // measured time.
    QPainter painter(&target);
    painter.drawPixmap(QRect(0, 0, kWidth, kHeight), back);
    int left = 0;
    for (unsigned disc = 0; disc + 1 < kDiscs; ++disc) {
      // Each 16-pixel step is 15 pixels of fill and a 1-pixel separator; after 59 steps left is
      // 944.
      painter.drawPixmap(QRect(left, 0, full - 1, kHeight), used);
      painter.drawPixmap(QRect(left + full - 1, 0, 1, kHeight), line);
      left += full;
    }
    painter.drawPixmap(QRect(left, 0, last - 1, kHeight), used);
    painter.setFont(font);
    painter.drawText(QRect(left, 0, kWidth - left, kHeight), Qt::AlignHCenter | Qt::AlignBottom, "60");
  }
  return Ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed; a value
  // already set by the user is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // An argument that isn't a number reads as 0 and is raised to one paint.
  const int paints = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const std::string folder = CORVALA_UI_DIR;
  // One warm-up of each.
  Ours(10, folder);
  Theirs(10, folder);
  const double ours = Ours(paints, folder);
  const double theirs = Theirs(paints, folder);
  // Also keeps the ratio below from dividing by zero.
  if (ours < 0 || theirs <= 0) {
    std::fprintf(stderr, "space_bar_bench: could not paint\n");
    return 1;
  }
  std::printf("space bar %d paints %dx%d %u discs: ours %.1f ms theirs (QPainter pixmaps) %.1f ms  %.2f\n", paints,
              kWidth, kHeight, kDiscs, ours, theirs, ours / theirs);
  return 0;
}

/*
 * Compares pictures drawn by tests with stored PNG files, allowing a bounded number of pixels to
 * differ. A window is first grabbed into an image, then takes the same path as any other picture.
 * A mismatch leaves the actual picture and a coloured difference image in the output folder, and
 * the failure message names both. When updating is switched on through the environment, the
 * picture is written as the new golden and nothing is compared.
 */
#include "testing/ui/golden_image.h"

#include <QColor>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/ui/gdi/font.h"
#include "platform/ui/window/window.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"

namespace fs = std::filesystem;

namespace {

bool UpdatingGoldens() {
  const char* value = std::getenv("CORVALA_UPDATE_GOLDENS");
  // Unset, empty and "0" mean off; any other value, even "false", turns updating on.
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

fs::path GoldenPath(std::string_view name) {
  return fs::path(corvala::testing::BuildPath("CORVALA_GOLDEN_DIR")) / (std::string(name) + ".png");
}

fs::path OutputPath(std::string_view name, std::string_view suffix) {
  // The suffix goes before the extension: "menu" with ".diff" becomes "menu.diff.png".
  return fs::path(corvala::testing::BuildPath("CORVALA_GOLDEN_OUTPUT_DIR")) /
         (std::string(name) + std::string(suffix) + ".png");
}

// The golden faded to a light grey picture, the differing pixels red, and
// pixels only one picture has (sizes differ) blue.
QImage DiffImage(const QImage& actual, const QImage& golden, int channel) {
  // The larger width and height are used, so that areas found in only one of the pictures still
  // show.
  const int width = std::max(actual.width(), golden.width());
  const int height = std::max(actual.height(), golden.height());
  QImage diff(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inActual = x < actual.width() && y < actual.height();
      const bool inGolden = x < golden.width() && y < golden.height();
      // This test must come before the pixel reads below, which need coordinates inside both
      // images.
      if (!inActual || !inGolden) {
        diff.setPixel(x, y, qRgb(0, 0, 255));
        continue;
      }
      const QRgb a = actual.pixel(x, y);
      const QRgb g = golden.pixel(x, y);
      const int far = std::max({std::abs(qRed(a) - qRed(g)), std::abs(qGreen(a) - qGreen(g)),
                                std::abs(qBlue(a) - qBlue(g))});
      if (far > channel) {
        diff.setPixel(x, y, qRgb(255, 0, 0));
      } else {
        // Maps brightness 0-255 to 160-255: black becomes 160, mid grey 128 becomes 207 and white
        // stays 255. Even dark parts of the golden are pale enough for the red to stand out.
        const int grey = 160 + qGray(g) * 95 / 255;
        diff.setPixel(x, y, qRgb(grey, grey, grey));
      }
    }
  }
  return diff;
}

// A different font changes the text in a picture, so a failure message mentions the substitution;
// the note is empty when the expected face is in use.
std::string FontNote() {
  const std::string family = ResolveFontFamily("Tahoma");
  if (family == "DejaVu Sans") return std::string();
  return " (the face \"Tahoma\" resolves to \"" + family + "\" here; the goldens were drawn with \"DejaVu Sans\")";
}

}  // namespace

QImage GrabWindowImage(CWindow& window) {
  // Queued events are handled before the widget is fetched, so the grab shows their effects.
  // Without a widget the null image returned makes MatchesGolden fail with its own message.
  PumpPending();
  QWidget* widget = window.GetWidget();
  if (widget == nullptr) return QImage();
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

::testing::AssertionResult MatchesGolden(const QImage& picture, std::string_view name, GoldenTolerance tolerance) {
  if (picture.isNull()) return ::testing::AssertionFailure() << "no picture to compare with golden " << name;
  // Both pictures are brought to 32-bit RGB, which lets the loop below read scan lines as QRgb
  // values. Alpha plays no part in the comparison.
  const QImage actual = picture.convertToFormat(QImage::Format_RGB32);
  const fs::path golden = GoldenPath(name);
  if (UpdatingGoldens()) {
    std::error_code error;
    // The error is not examined here: if the folder cannot be made, the save below fails and
    // reports it.
    fs::create_directories(golden.parent_path(), error);
    if (!actual.save(QString::fromStdString(golden.string()), "PNG", 9)) {
      return ::testing::AssertionFailure() << "cannot write golden " << golden;
    }
    std::printf("golden written: %s\n", golden.c_str());
    return ::testing::AssertionSuccess();
  }
  QImage expected;
  if (!expected.load(QString::fromStdString(golden.string()), "PNG")) {
    return ::testing::AssertionFailure() << "no golden " << golden
                                         << " (CORVALA_UPDATE_GOLDENS=1 writes it; look it over before committing)";
  }
  expected = expected.convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  // Pictures of different sizes skip the count and go straight to the failure report, whatever the
  // tolerance.
  if (expected.size() == actual.size()) {
    for (int y = 0; y < actual.height(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
      const auto* g = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
      for (int x = 0; x < actual.width(); ++x) {
        // The largest difference of the three channels decides: (10, 20, 30) against (12, 20, 25)
        // gives 5, which counts as differing with a channel tolerance of 4 but not with 5.
        const int far = std::max({std::abs(qRed(a[x]) - qRed(g[x])), std::abs(qGreen(a[x]) - qGreen(g[x])),
                                  std::abs(qBlue(a[x]) - qBlue(g[x]))});
        if (far > tolerance.channel) ++differing;
      }
    }
    if (differing <= tolerance.pixels) return ::testing::AssertionSuccess();
  }
  const fs::path actualPath = OutputPath(name, ".actual");
  const fs::path diffPath = OutputPath(name, ".diff");
  std::error_code error;
  // Both output paths share this parent folder, as they differ only in their suffix.
  fs::create_directories(actualPath.parent_path(), error);
  actual.save(QString::fromStdString(actualPath.string()), "PNG");
  DiffImage(actual, expected, tolerance.channel).save(QString::fromStdString(diffPath.string()), "PNG");
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  result << "the picture differs from golden " << golden << ": ";
  if (expected.size() != actual.size()) {
    result << "size " << actual.width() << " x " << actual.height() << ", golden " << expected.width() << " x "
           << expected.height();
  } else {
    result << differing << " pixels differ (at most " << tolerance.pixels << " may)";
  }
  result << "; the picture is " << actualPath << ", the differences " << diffPath << FontNote();
  return result;
}

::testing::AssertionResult WindowMatchesGolden(CWindow& window, std::string_view name, GoldenTolerance tolerance) {
  return MatchesGolden(GrabWindowImage(window), name, tolerance);
}

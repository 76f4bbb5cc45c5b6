#include "playback/titles/qt_text/qt_title_rasterizer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/font.h"
#include "playback/titles/title_renderer.h"

namespace {

bool QtTitleTextAvailable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QFont QtTitleFont(const TitleTextFormat& format) {
  QFont font;
  font.setFamilies({QString::fromStdString(ResolveFontFamily(format.family))});
  const float size = std::isfinite(format.size) ? format.size : 1.0f;
  font.setPixelSize(std::clamp(static_cast<int>(std::lround(size)), 1, 4096));
  font.setBold((format.fontStyle & kTitleFontBold) != 0);
  font.setItalic((format.fontStyle & kTitleFontItalic) != 0);
  font.setUnderline((format.fontStyle & kTitleFontUnderline) != 0);
  font.setStrikeOut((format.fontStyle & kTitleFontStrikeout) != 0);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  return font;
}

bool QtTitleVertical(const TitleTextFormat& format) { return (format.formatFlags & kTitleFormatVertical) != 0; }

// The font of the last format used on this thread, kept for the lines
// that follow (a title's lines share one format). Fonts and their metrics
// are reentrant, not thread-safe: each thread keeps its own.
struct QtTitleFontCache {
  std::string family;
  float size = 0.0f;
  int fontStyle = 0;
  QFont font;
  QFontMetricsF metrics{QFont()};
};

const QtTitleFontCache& QtTitleFontFor(const TitleTextFormat& format) {
  thread_local std::unique_ptr<QtTitleFontCache> cache;
  if (cache && cache->family == format.family && cache->size == format.size && cache->fontStyle == format.fontStyle) {
    return *cache;
  }
  cache = std::make_unique<QtTitleFontCache>();
  cache->family = format.family;
  cache->size = format.size;
  cache->fontStyle = format.fontStyle;
  cache->font = QtTitleFont(format);
  cache->metrics = QFontMetricsF(cache->font);
  return *cache;
}

}  // namespace

bool CQtTitleRasterizer::MeasureLine(const std::string& text, const TitleTextFormat& format,
                                     const TitleLayoutBox& box, float* width, float* height) {
  if (width == nullptr || height == nullptr || !QtTitleTextAvailable()) return false;
  const QFontMetricsF& metrics = QtTitleFontFor(format).metrics;
  const QString line = QString::fromStdString(text);
  // The line's advance along its direction and the line height across it,
  // each no larger than the layout box allows.
  const bool vertical = QtTitleVertical(format);
  const double along = std::min<double>(metrics.horizontalAdvance(line), vertical ? box.height : box.width);
  const double across = std::min<double>(metrics.height(), vertical ? box.width : box.height);
  *width = static_cast<float>(vertical ? across : along);
  *height = static_cast<float>(vertical ? along : across);
  return true;
}

bool CQtTitleRasterizer::DrawLine(const std::string& text, const TitleTextFormat& format,
                                  const TitleLayoutBox& /*box*/, CImageBuffer& mask) {
  if (!QtTitleTextAvailable() || mask.GetBitsPerPixel() != 32 || mask.GetBits() == nullptr) return false;
  const int w = mask.GetWidth();
  const int h = mask.GetHeight();
  // The painter draws straight into the mask's pixels, in pure blue on the
  // black the mask starts with.
  QImage canvas(mask.GetBits(), w, h, static_cast<qsizetype>(mask.GetPitch()), QImage::Format_RGB32);
  if (canvas.isNull()) return false;
  const QtTitleFontCache& font = QtTitleFontFor(format);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font.font);
    painter.setPen(QColor(0, 0, 255));
    const QString line = QString::fromStdString(text);
    const double ascent = font.metrics.ascent();
    if (QtTitleVertical(format)) {
      // Top to bottom: the line turned a quarter turn clockwise, its top
      // against the right edge.
      painter.translate(w, 0);
      painter.rotate(90);
      painter.drawText(QPointF(0, ascent), line);
    } else {
      const double advance = font.metrics.horizontalAdvance(line);
      double x = 0.0;
      if (format.alignment == kTitleAlignCenter) x = (w - advance) / 2.0;
      if (format.alignment == kTitleAlignFar) x = w - advance;
      painter.drawText(QPointF(std::max(x, 0.0), ascent), line);
    }
  }
  // Only the blue byte carries the coverage: the painter's opaque alpha
  // byte (and anything in green and red) is cleared.
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(mask.GetBits() + mask.GetPitch() * y);
    for (int x = 0; x < w; ++x) row[x] &= 0xFFu;
  }
  return true;
}

void InstallQtTitleRasterizer() {
  SetTitleTextRasterizer(std::make_shared<CQtTitleRasterizer>());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize size = screen->size();
    SetTitleScreenSize(size.width(), size.height());
  }
}

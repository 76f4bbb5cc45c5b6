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

Qt::Alignment QtTitleAlignment(int alignment) {
  switch (alignment) {
    case kTitleAlignNear: return Qt::AlignLeft;
    case kTitleAlignFar: return Qt::AlignRight;
    default: return Qt::AlignHCenter;
  }
}

}  // namespace

bool CQtTitleRasterizer::MeasureLine(const std::string& text, const TitleTextFormat& format,
                                     const TitleLayoutBox& box, float* width, float* height) {
  if (width == nullptr || height == nullptr || !QtTitleTextAvailable()) return false;
  const QFontMetricsF metrics(QtTitleFont(format));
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
  QImage canvas(w, h, QImage::Format_RGB32);
  if (canvas.isNull()) return false;
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(QtTitleFont(format));
    painter.setPen(QColor(0, 0, 255));
    const QString line = QString::fromStdString(text);
    if (QtTitleVertical(format)) {
      // Top to bottom: the line turned a quarter turn clockwise, its top
      // against the right edge.
      painter.translate(w, 0);
      painter.rotate(90);
      painter.drawText(QRectF(0, 0, h, w), Qt::AlignLeft | Qt::AlignTop, line);
    } else {
      painter.drawText(QRectF(0, 0, w, h), QtTitleAlignment(format.alignment) | Qt::AlignTop, line);
    }
  }
  // Only the blue byte carries the coverage; the rest of the mask stays 0.
  for (int y = 0; y < h; ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    BYTE* to = mask.GetBits() + mask.GetPitch() * y;
    for (int x = 0; x < w; ++x) {
      to[4 * x] = static_cast<BYTE>(qBlue(from[x]));
      to[4 * x + 1] = 0;
      to[4 * x + 2] = 0;
      to[4 * x + 3] = 0;
    }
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

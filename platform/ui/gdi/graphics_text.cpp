/*
 * Measures and draws UTF-8 text through Qt with the QFont kept inside a CFont. Both functions
 * convert the bytes to a QString first and keep nothing between calls.
 */
#include "platform/ui/gdi/graphics_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include "platform/ui/gdi/gdi_private.h"

TextSizeF MeasureStringF(std::string_view text, const CFont& font) {
  if (text.empty()) return {};
  const QFontMetricsF metrics(font.GetData().font);
  const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Flags of 0 leave out Qt::TextSingleLine, so each '\n' starts a new line and adds to the
  // height.
  const QSizeF size = metrics.size(0, string);
  return TextSizeF{static_cast<float>(size.width()), static_cast<float>(size.height())};
}

BOOL DrawStringCentered(CDC& dc, std::string_view text, const CFont& font, const RECT& layout,
                        COLORREF color) {
  const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return gdi::PaintOn(dc.GetImpl(), [&](QPainter& painter) {
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font.GetData().font);
    painter.setPen(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    // Right and bottom lie outside the rectangle, so 10 to 30 gives a width of 20.
    painter.drawText(QRectF(layout.left, layout.top, layout.right - layout.left,
                            layout.bottom - layout.top),
                     Qt::AlignCenter, string);
  });
}

/*
 * Converts Qt's menu and general fonts to LOGFONT values. Both getters share one conversion and
 * use a fixed fallback while no application object exists. Each call asks Qt again, so nothing is
 * cached.
 */
#include "skin/controls/system_fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <cstring>
#include <string>

#include "imaging/display/font_text.h"
#include "platform/ui/gdi/font.h"

namespace {

// The face, pixel height and weight of a Qt font (points at 96 dots per
// inch when the font has no pixel size).
LOGFONT LogFontOf(const QFont& font) {
  LOGFONT lf{};
  const std::string family = font.family().toStdString();
  // Copying one character less than the zeroed array holds keeps a long family name terminated.
  std::strncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
  int pixels = font.pixelSize();
  if (pixels <= 0) {
    const qreal points = font.pointSizeF();
    // Adding 0.5 rounds to the nearest pixel: 11 points give 14.67, hence 15.
    pixels = points > 0 ? static_cast<int>(points * 96.0 / 72.0 + 0.5) : 12;
  }
  lf.lfHeight = -pixels;
  // No conversion is needed as long as Qt weights use the LOGFONT scale, 400 being normal.
  lf.lfWeight = static_cast<LONG>(font.weight());
  lf.lfItalic = font.italic() ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  return lf;
}

LOGFONT FallbackFont() {
  LOGFONT lf{};
  InitLogFont(&lf, -12, FW_NORMAL, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, kDefaultFaceName);
  return lf;
}

}  // namespace

LOGFONT GetMenuLogFont() {
  if (!qApp) return FallbackFont();
  return LogFontOf(QApplication::font("QMenu"));
}

LOGFONT GetMessageLogFont() {
  if (!qApp) return FallbackFont();
  return LogFontOf(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

std::unique_ptr<CFont> CreateMenuFont() { return CFont::CreateFontIndirect(GetMenuLogFont()); }

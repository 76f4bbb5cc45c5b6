/*
 * Turns two package records into palette colours. ApplySkinColours first makes sure there is a
 * QApplication, then LoadSkinColours gives both colours or none, and last a changed copy of the
 * current palette is installed in one call. Nothing is touched before that call, so an early
 * return leaves the palette as it was.
 */
#include "skin/pages/skin_colours.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include "skin/package/skin_requests.h"
#include "skin/package/wui_package.h"

namespace {

// COLORREF keeps red in the lowest byte: 0x00C08040 becomes red 0x40, green 0x80, blue 0xC0.
QColor FromColorRef(COLORREF colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace

std::optional<SkinColours> LoadSkinColours() {
  CWuiPackage package(kColoursSection);
  if (package.Open() != 1) return std::nullopt;
  const CWuiRecord face = package.FindRecord(kColoursFace);
  const CWuiRecord border = package.FindRecord(kColoursBorder);
  if (!face || !border) return std::nullopt;
  SkinColours colours;
  colours.face = static_cast<COLORREF>(face.GetRectValue());
  colours.border = static_cast<COLORREF>(border.GetRectValue());
  return colours;
}

bool ApplySkinColours() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  const std::optional<SkinColours> colours = LoadSkinColours();
  if (!colours) return false;
  // Starting from the current palette keeps the roles not set below, such as the text colours.
  QPalette palette = QApplication::palette();
  const QColor face = FromColorRef(colours->face);
  const QColor border = FromColorRef(colours->border);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, face);
    palette.setColor(group, QPalette::Button, face);
    palette.setColor(group, QPalette::Mid, border);
    palette.setColor(group, QPalette::Light, Qt::white);
    palette.setColor(group, QPalette::Midlight, face.lighter(104));
    palette.setColor(group, QPalette::Dark, border.darker(130));
  }
  QApplication::setPalette(palette);
  return true;
}

/*
 * Answers colour and size queries from Qt's palette and primary screen, or from fixed values when
 * there is no GUI application. Each call asks Qt anew and nothing is cached, so a changed palette
 * or screen shows in the next call. Callers that keep a result must ask again themselves.
 */
#include "platform/ui/gdi/system_colours.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace {

// The classic light scheme, for code that runs without a GUI application.
COLORREF ClassicColour(int index) {
  switch (index) {
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(49, 106, 197);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(236, 233, 216);
    case COLOR_BTNSHADOW: return RGB(172, 168, 153);
    case COLOR_GRAYTEXT: return RGB(172, 168, 153);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(113, 111, 100);
    case COLOR_3DLIGHT: return RGB(241, 239, 226);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    case COLOR_INACTIVECAPTION: return RGB(122, 150, 223);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    // Black also stands for an unknown index, so the result cannot tell the two apart.
    default: return RGB(0, 0, 0);
  }
}

// Alpha is dropped, as a COLORREF made by RGB holds only the three colour bytes.
COLORREF FromQColor(const QColor& colour) {
  return RGB(static_cast<BYTE>(colour.red()), static_cast<BYTE>(colour.green()), static_cast<BYTE>(colour.blue()));
}

}  // namespace

COLORREF GetSysColor(int index) {
  // The cast also fails for a missing application object or a plain QCoreApplication, so this test
  // must come before the palette is read.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return ClassicColour(index);
  const QPalette palette = QGuiApplication::palette();
  auto role = [&](QPalette::ColorRole r) { return FromQColor(palette.color(QPalette::Active, r)); };
  switch (index) {
    case COLOR_MENU: return role(QPalette::Window);
    // The names cross here: QPalette::Window is the general background used for menus above, while
    // Base is the background of text entry fields and lists.
    case COLOR_WINDOW: return role(QPalette::Base);
    case COLOR_MENUTEXT: return role(QPalette::WindowText);
    case COLOR_WINDOWTEXT: return role(QPalette::Text);
    case COLOR_HIGHLIGHT: return role(QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return role(QPalette::HighlightedText);
    case COLOR_BTNFACE: return role(QPalette::Button);
    case COLOR_BTNSHADOW: return role(QPalette::Mid);
    // The only colour from the Disabled group; the lambda reads the Active one, where text is not
    // greyed.
    case COLOR_GRAYTEXT: return FromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNTEXT: return role(QPalette::ButtonText);
    case COLOR_BTNHIGHLIGHT: return role(QPalette::Light);
    case COLOR_3DDKSHADOW: return role(QPalette::Shadow);
    case COLOR_3DLIGHT: return role(QPalette::Midlight);
    case COLOR_INFOBK: return role(QPalette::ToolTipBase);
    case COLOR_HOTLIGHT: return role(QPalette::Link);
    // Indexes without a palette role here, such as COLOR_INACTIVECAPTION and COLOR_CAPTIONTEXT,
    // keep their classic colour even in a GUI application.
    default: return ClassicColour(index);
  }
}

// Scroll bar, edge and menu check sizes are constants and do not follow the Qt style or the screen
// scale. An unknown index gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN: {
      // The primary screen's size or work area; 800 x 600 offscreen
      // (whatever size the offscreen platform gives its screen) and without
      // a screen.
      const bool whole = index == SM_CXSCREEN || index == SM_CYSCREEN;
      QSize area(800, 600);
      // The application test comes first, since platformName() is only meaningful once a
      // QGuiApplication exists.
      if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
          QGuiApplication::platformName() != QLatin1String("offscreen")) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
          // Both sizes are in Qt's device-independent pixels. On a 1920 x 1080 screen with a 40
          // pixel panel at the bottom, SM_CYSCREEN gives 1080 and SM_CYFULLSCREEN 1040.
          area = whole ? screen->geometry().size() : screen->availableGeometry().size();
        }
      }
      return (index == SM_CXSCREEN || index == SM_CXFULLSCREEN) ? area.width() : area.height();
    }
    default: return 0;
  }
}

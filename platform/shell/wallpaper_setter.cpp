/*
 * Turns a local picture path into a file URI and offers it to the desktop portal on the session
 * bus, then to gsettings if that does not work. The placement style reaches only the gsettings
 * way. Callers get their setter from GetWallpaperSetter, which prefers the injected `g_setter` to
 * a static desktop one.
 */
#include "platform/shell/wallpaper_setter.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QUrl>
#include <QVariantMap>

#include "platform/shell/shell_launcher.h"

namespace {

IWallpaperSetter* g_setter = nullptr;

bool SetThroughPortal(const std::string& uri) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusInterface portal(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                        QStringLiteral("org.freedesktop.portal.Wallpaper"), bus);
  if (!portal.isValid()) return false;
  QVariantMap options;
  options.insert(QStringLiteral("show-preview"), false);
  options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
  const QDBusMessage reply =
      portal.call(QStringLiteral("SetWallpaperURI"), QString(), QString::fromStdString(uri), options);
  // A reply that is not an error counts as success, so true means that the portal took the
  // request.
  return reply.type() != QDBusMessage::ErrorMessage;
}

bool SetThroughGSettings(const std::string& uri, int style) {
  const std::string schema = "org.gnome.desktop.background";
  if (RunProgram("gsettings", {"set", schema, "picture-uri", uri}, {}) != 0) return false;
  // Older desktops have no dark picture; that is no failure.
  RunProgram("gsettings", {"set", schema, "picture-uri-dark", uri}, {});
  // The result hangs on the picture and its placement: the first and this call must both exit with
  // 0.
  return RunProgram("gsettings", {"set", schema, "picture-options", WallpaperOptionOfStyle(style)}, {}) == 0;
}

}  // namespace

const char* WallpaperOptionOfStyle(int style) {
  switch (style) {
    case 0: return "wallpaper";
    case 1: return "centered";
    default: return "stretched";
  }
}

bool CDesktopWallpaperSetter::SetWallpaper(const std::string& path, int style) {
  if (path.empty()) return false;
  const std::string uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
  if (SetThroughPortal(uri)) return true;
  return SetThroughGSettings(uri, style);
}

IWallpaperSetter& GetWallpaperSetter() {
  static CDesktopWallpaperSetter desktop;
  return g_setter != nullptr ? *g_setter : desktop;
}

// The pointer is not owned: a setter must outlive its time here, and the returned one is what to
// put back.
IWallpaperSetter* SetWallpaperSetter(IWallpaperSetter* setter) {
  IWallpaperSetter* previous = g_setter;
  g_setter = setter;
  return previous;
}

/*
 * Keeps one process-wide record of the execution state and the screen-saver switch, and turns
 * changes to them into inhibit requests on the session bus. Each setter stores the new value first
 * and then holds or releases its own request, so the value reads back even when the bus refuses.
 * The record's mutex is held throughout, including the D-Bus calls. The display functions do not
 * touch the record; they ask Qt for the primary screen each time.
 */
#include "platform/ui/system/system_state.h"

#include <QGuiApplication>
#include <QScreen>

#include <mutex>
#include <optional>

#include "platform/com/com_runtime.h"

#if CORVALA_HAVE_QT_DBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace {

// One inhibit request on the session bus; released when dropped.
class CInhibit {
 public:
  // A request already held is kept, so repeated calls never stack up. After a failure the cookie
  // stays empty and the next call tries again.
  bool Hold(const char* reason) {
    if (m_cookie) return true;
#if CORVALA_HAVE_QT_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", bus);
    if (!saver.isValid()) return false;
    QDBusReply<uint> reply = saver.call("Inhibit", QStringLiteral("Corvala"), QString::fromUtf8(reason));
    if (!reply.isValid()) return false;
    m_cookie = reply.value();
    return true;
#else
    (void)reason;
    return false;
#endif
  }

  void Release() {
    if (!m_cookie) return;
#if CORVALA_HAVE_QT_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", bus);
      if (saver.isValid()) saver.call("UnInhibit", *m_cookie);
    }
#endif
    // Forgotten even when the bus could not be reached, so that a later Hold asks anew.
    m_cookie.reset();
  }

  bool Held() const { return m_cookie.has_value(); }

 private:
  // The number UnInhibit needs to end the request; empty means none is held, so 0 would still
  // count as a cookie.
  std::optional<uint> m_cookie;
};

struct CSystemState {
  std::mutex lock;
  DWORD executionState = ES_CONTINUOUS;
  BOOL screenSaverActive = TRUE;
  // Two separate requests, so that switching the screen saver back on does not end the keep-awake
  // hold.
  CInhibit awake;
  CInhibit screenSaver;
};

CSystemState& State() {
  static CSystemState state;
  return state;
}

}  // namespace

BOOL OleInitialize() {
  return SUCCEEDED(CoInitialize(nullptr)) ? TRUE : FALSE;
}

int GetDisplayBitsPerPixel() {
  if (QGuiApplication::instance() == nullptr) return 0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->depth() : 0;
}

LONG ChangeDisplayBitsPerPixel(int bitsPerPixel) {
  const int current = GetDisplayBitsPerPixel();
  // No display is a failure, not a bad mode. With a depth of 24, asking for 16 or 24 succeeds and
  // 32 is a bad mode.
  if (current <= 0) return DISP_CHANGE_FAILED;
  return current >= bitsPerPixel ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
}

DWORD SetThreadExecutionState(DWORD flags) {
  CSystemState& state = State();
  std::lock_guard guard(state.lock);
  const DWORD previous = state.executionState;
  if ((flags & ES_CONTINUOUS) == 0) return previous;
  state.executionState = flags;
  if ((flags & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED)) != 0) {
    state.awake.Hold("Keeping the system awake while the program runs");
  } else {
    state.awake.Release();
  }
  return previous;
}

BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT /*winIni*/) {
  CSystemState& state = State();
  std::lock_guard guard(state.lock);
  switch (action) {
    case SPI_GETSCREENSAVEACTIVE:
      if (pvParam == nullptr) return FALSE;
      *static_cast<BOOL*>(pvParam) = state.screenSaverActive;
      return TRUE;
    case SPI_SETSCREENSAVEACTIVE:
      state.screenSaverActive = uiParam != 0 ? TRUE : FALSE;
      // The sense is reversed: the request is held while the switch is off.
      if (state.screenSaverActive) {
        state.screenSaver.Release();
      } else {
        state.screenSaver.Hold("The screen saver is off while the program runs");
      }
      return TRUE;
    default:
      return FALSE;
  }
}

bool IsSleepInhibited() {
  CSystemState& state = State();
  std::lock_guard guard(state.lock);
  return state.awake.Held();
}

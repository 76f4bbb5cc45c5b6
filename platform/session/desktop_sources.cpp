/*
 * Translates Qt signals and key events into Windows-style messages for an ISystemEventSink. Each
 * source follows the same cycle: Start first stops an earlier run, then connects, and Stop ends
 * the connections, as the destructors do too. The sink is kept by reference or pointer and not
 * owned, so it must outlive the run. The display and activation sources remember the last state
 * and send a message only when it differs. Without an application object Start connects nothing.
 */
#include "platform/session/desktop_sources.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSessionManager>

#include "platform/session/device_change_source.h"
#include "platform/session/login_manager_source.h"
#include "platform/ui/window/window_qt.h"
#include "resources/strings/string_table.h"

// ---- end of the session ---------------------------------------------------------

struct CEndSessionSource::Impl {
  // The connection's context is the application, which does not end with this source, so the
  // handle is kept for Stop to disconnect.
  QMetaObject::Connection connection;
};

CEndSessionSource::CEndSessionSource() = default;

CEndSessionSource::~CEndSessionSource() { Stop(); }

bool CEndSessionSource::AnswerEndSession(ISystemEventSink& sink, bool interactionAllowed) {
  if (!interactionAllowed) return false;
  // Only an answer of exactly FALSE cancels the end of the session; any other result lets it go
  // on.
  return sink.Deliver(WM_QUERYENDSESSION, 0, 0) == FALSE;
}

void CEndSessionSource::Start(ISystemEventSink& sink) {
  Stop();
  m_impl = std::make_unique<Impl>();
#ifndef QT_NO_SESSIONMANAGER
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return;
  m_impl->connection = QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                                        [&sink](QSessionManager& manager) {
                                          // This call asks the session manager for permission to
                                          // interact, so it is made once and its result kept. When
                                          // permission was given, release() hands it back after
                                          // the receiver has answered, so that other programs can
                                          // have their turn.
                                          const bool interaction = manager.allowsInteraction();
                                          if (AnswerEndSession(sink, interaction)) manager.cancel();
                                          if (interaction) manager.release();
                                        });
#else
  (void)sink;
#endif
}

void CEndSessionSource::Stop() {
  if (!m_impl) return;
  QObject::disconnect(m_impl->connection);
  m_impl.reset();
}

// ---- the display ----------------------------------------------------------------------

DisplayMode GetPrimaryDisplayMode() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect geometry = screen->geometry();
  return DisplayMode{screen->depth(), geometry.width(), geometry.height()};
}

struct CDisplayChangeSource::Impl {
  // The context of every connection: they end with it.
  QObject context;
  // Kept apart from context, so that the connection to one screen can be replaced while those to
  // the application stay.
  std::unique_ptr<QObject> screenContext;
};

CDisplayChangeSource::CDisplayChangeSource(std::function<DisplayMode()> probe)
    : m_probe(probe ? std::move(probe) : std::function<DisplayMode()>(GetPrimaryDisplayMode)) {}

CDisplayChangeSource::~CDisplayChangeSource() { Stop(); }

void CDisplayChangeSource::Start(ISystemEventSink& sink) {
  Stop();
  m_sink = &sink;
  // The mode at the start is only the base for later comparisons; no message is sent for it.
  m_mode = m_probe();
  m_impl = std::make_unique<Impl>();
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // The sink and the mode are already set at this point, so CheckDisplay still works when called
  // directly without a GUI application.
  if (app == nullptr) return;
  auto watchPrimary = [this] {
    // Follows the primary screen's own changes; a new primary screen
    // replaces the old connections (they end with their context).
    m_impl->screenContext = std::make_unique<QObject>();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QObject::connect(screen, &QScreen::geometryChanged, m_impl->screenContext.get(), [this] { CheckDisplay(); });
    }
  };
  watchPrimary();
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, &m_impl->context, [this, watchPrimary] {
    watchPrimary();
    CheckDisplay();
  });
  // Adding or removing a secondary screen normally leaves the primary mode as it was, and
  // CheckDisplay then sends nothing.
  QObject::connect(app, &QGuiApplication::screenAdded, &m_impl->context, [this] { CheckDisplay(); });
  QObject::connect(app, &QGuiApplication::screenRemoved, &m_impl->context, [this] { CheckDisplay(); });
}

void CDisplayChangeSource::Stop() {
  m_impl.reset();
  m_sink = nullptr;
}

void CDisplayChangeSource::CheckDisplay() {
  if (m_sink == nullptr) return;
  const DisplayMode mode = m_probe();
  if (mode == m_mode) return;
  // Stored before the delivery, so that a receiver calling CheckDisplay again does not get the
  // same change twice. For 1920 x 1080 the lParam has 1920 in the low word and 1080 in the high
  // word, 0x04380780.
  m_mode = mode;
  m_sink->Deliver(WM_DISPLAYCHANGE, static_cast<WPARAM>(mode.bitsPerPixel),
                  MAKELPARAM(static_cast<WORD>(mode.width), static_cast<WORD>(mode.height)));
}

// ---- media keys -------------------------------------------------------------------------

short AppCommandOfQtKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_VolumeMute: return APPCOMMAND_VOLUME_MUTE;
    case Qt::Key_VolumeDown: return APPCOMMAND_VOLUME_DOWN;
    case Qt::Key_VolumeUp: return APPCOMMAND_VOLUME_UP;
    case Qt::Key_MediaNext: return APPCOMMAND_MEDIA_NEXTTRACK;
    case Qt::Key_MediaPrevious: return APPCOMMAND_MEDIA_PREVIOUSTRACK;
    case Qt::Key_MediaStop: return APPCOMMAND_MEDIA_STOP;
    // The desktop's play key is a play/pause toggle.
    case Qt::Key_MediaPlay: return APPCOMMAND_MEDIA_PLAY_PAUSE;
    case Qt::Key_MediaTogglePlayPause: return APPCOMMAND_MEDIA_PLAY_PAUSE;
    case Qt::Key_MediaPause: return APPCOMMAND_MEDIA_PAUSE;
    case Qt::Key_MediaRecord: return APPCOMMAND_MEDIA_RECORD;
    case Qt::Key_AudioForward: return APPCOMMAND_MEDIA_FAST_FORWARD;
    case Qt::Key_AudioRewind: return APPCOMMAND_MEDIA_REWIND;
    case Qt::Key_ChannelUp: return APPCOMMAND_MEDIA_CHANNEL_UP;
    case Qt::Key_ChannelDown: return APPCOMMAND_MEDIA_CHANNEL_DOWN;
    // 0 tells the key filter to let the key pass on to its widget.
    default: return 0;
  }
}

namespace {

// Sits on the application object, where Qt shows it events before their receivers get them. That
// is how one filter covers the keys of every window.
class CMediaKeyFilter final : public QObject {
 public:
  explicit CMediaKeyFilter(ISystemEventSink& sink) : m_sink(sink) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Keys reach widgets; the events other threads post to the message
    // dispatcher are the dispatcher's to read first.
    if (!IsWidgetObject(watched) || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const short command = AppCommandOfQtKey(key->key());
    if (command == 0) return false;
    WORD keys = 0;
    if (key->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (key->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    HWND window = nullptr;
    // Climbs from the widget with the key towards its top parent and stops at the first one that
    // belongs to a CWindow with a window handle. If there is none, the message still goes out,
    // with a null window.
    for (const QObject* object = watched; object != nullptr && window == nullptr; object = object->parent()) {
      if (CWindow* owner = WindowFromWidget(object)) window = owner->GetSafeHwnd();
    }
    m_sink.Deliver(WM_APPCOMMAND, reinterpret_cast<WPARAM>(window),
                   MakeAppCommandLParam(command, FAPPCOMMAND_KEY, keys));
    // The key is used up whatever the receiver answered; the focused widget does not see it.
    return true;
  }

 private:
  ISystemEventSink& m_sink;
};

}  // namespace

struct CMediaKeySource::Impl {
  std::unique_ptr<CMediaKeyFilter> filter;
};

CMediaKeySource::CMediaKeySource() = default;

CMediaKeySource::~CMediaKeySource() { Stop(); }

void CMediaKeySource::Start(ISystemEventSink& sink) {
  Stop();
  m_impl = std::make_unique<Impl>();
  // The filter stays null in this case, which is why Stop tests it before removing it.
  if (QCoreApplication::instance() == nullptr) return;
  m_impl->filter = std::make_unique<CMediaKeyFilter>(sink);
  QCoreApplication::instance()->installEventFilter(m_impl->filter.get());
}

void CMediaKeySource::Stop() {
  if (!m_impl) return;
  // The application may be gone before the source is stopped, so there may be nothing left to
  // remove the filter from.
  if (m_impl->filter && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(m_impl->filter.get());
  }
  m_impl.reset();
}

// ---- activation ----------------------------------------------------------------------------

struct CAppActivationSource::Impl {
  // The context of the connection: it ends with it.
  QObject context;
};

CAppActivationSource::CAppActivationSource() = default;

CAppActivationSource::~CAppActivationSource() { Stop(); }

void CAppActivationSource::Start(ISystemEventSink& sink) {
  Stop();
  m_sink = &sink;
  m_impl = std::make_unique<Impl>();
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return;
  // The state at the start is taken over silently; the first message comes with the first real
  // change.
  m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
  QObject::connect(app, &QGuiApplication::applicationStateChanged, &m_impl->context,
                   [this](Qt::ApplicationState state) { SetActive(state == Qt::ApplicationActive); });
}

void CAppActivationSource::Stop() {
  // Destroying the context ends the connection, so no state signal can reach SetActive through it
  // afterwards.
  m_impl.reset();
  m_sink = nullptr;
}

// Every Qt state other than ApplicationActive counts as inactive, so going from inactive to hidden
// sends no second FALSE. The new state is stored before the delivery, so a nested call with the
// same state returns at once.
void CAppActivationSource::SetActive(bool active) {
  if (m_sink == nullptr || active == m_active) return;
  m_active = active;
  m_sink->Deliver(WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// ---- the set of the main window ------------------------------------------------------------

std::unique_ptr<CSystemEvents> CreateDesktopSystemEvents() {
  auto events = std::make_unique<CSystemEvents>();
  events->AddSource(std::make_unique<CDeviceChangeSource>());
  LoginManagerOptions login;
  // The text is loaded once, when the set is made, and moves into the source with its options.
  login.why = LoadResString(24478);
  events->AddSource(std::make_unique<CLoginManagerSource>(std::move(login)));
  events->AddSource(std::make_unique<CEndSessionSource>());
  events->AddSource(std::make_unique<CDisplayChangeSource>());
  events->AddSource(std::make_unique<CMediaKeySource>());
  events->AddSource(std::make_unique<CAppActivationSource>());
  return events;
}

/*
 * Talks to the login manager over D-Bus and turns its signals into messages for the sink. Start
 * builds an Impl holding the bus, a receiver object for the signals and the state of pending
 * calls; Stop takes it down again. The busy flag drives the inhibitor, and session registration
 * drives a lookup of the session object followed by signal subscriptions. Both start asynchronous
 * calls, so the replies check the wanted state again before acting on it. The receiver owns the
 * call watchers, which ties their callbacks to the life of Impl.
 */
#include "platform/session/login_manager_source.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QVariantMap>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/win/trace_file.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Numbers the names of private connections, because Qt keeps connections by name and a reused name
// would return the existing one.
std::atomic<int> g_connectionCount{0};

// The session id from its object path: the last element with the bus's
// "_xx" escapes undone ("_32" is "2").
std::string SessionIdOfPath(const QString& path) {
  const std::string element = path.section(QLatin1Char('/'), -1).toStdString();
  std::string id;
  for (std::size_t i = 0; i < element.size(); ++i) {
    // Both hex digits must be there: "_31_32" becomes "12", while a trailing "_3" is copied
    // unchanged.
    if (element[i] == '_' && i + 2 < element.size() && std::isxdigit(static_cast<unsigned char>(element[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(element[i + 2]))) {
      id.push_back(static_cast<char>(std::stoi(element.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      id.push_back(element[i]);
    }
  }
  return id;
}

LPARAM SessionNumberOf(const std::string& id) {
  // At most nine digits, so the value fits a 32-bit long and std::stol cannot throw. "42" gives
  // 42; "c2" gives 0.
  if (id.empty() || id.size() > 9) return 0;
  for (char c : id) {
    if (c < '0' || c > '9') return 0;
  }
  return static_cast<LPARAM>(std::stol(id));
}

}  // namespace

// The Qt side: the slots the bus's signals arrive at, the owner of the
// pending calls.
class CLoginManagerReceiver : public QObject {
  Q_OBJECT
 public:
  explicit CLoginManagerReceiver(CLoginManagerSource::Impl& impl) : m_impl(impl) {}

 public slots:
  void OnPrepareForSleep(bool start);
  void OnLock();
  void OnUnlock();
  void OnPropertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);

 private:
  CLoginManagerSource::Impl& m_impl;
};

// State of one run between Start and Stop. The wanted state (busy, sessionWanted) is kept apart
// from what has been reached (inhibitor, sessionConnected), as replies arrive later than the
// requests.
struct CLoginManagerSource::Impl {
  LoginManagerOptions options;
  ISystemEventSink* sink = nullptr;
  QString connectionName;  // set for a bus of our own
  std::optional<QDBusConnection> bus;
  std::unique_ptr<CLoginManagerReceiver> receiver;

  bool busy = false;
  bool inhibitPending = false;
  QDBusUnixFileDescriptor inhibitor;

  bool sessionWanted = false;
  bool sessionLookupPending = false;
  bool sessionConnected = false;
  QString sessionPath;
  LPARAM sessionNumber = 0;
  // Empty until the first Active change, so that one is reported whichever way it goes.
  std::optional<bool> active;

  bool Connected() const { return bus && bus->isConnected(); }

  // The receiver's answer is dropped, since a D-Bus signal takes no reply. Stop clears sink, after
  // which this does nothing.
  void Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
    if (sink != nullptr) sink->Deliver(message, wParam, lParam);
  }

  void RequestInhibitor() {
    // One inhibitor or one running request is enough; a flag that clears and is set again during
    // the call is served by the same reply.
    if (!busy || inhibitor.isValid() || inhibitPending || !Connected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:shutdown") << QString::fromStdString(options.who)
         << QString::fromStdString(options.why) << QStringLiteral("block");
    inhibitPending = true;
    // Child of the receiver: destroying the receiver in Stop deletes the watcher too, so the
    // callback cannot run on a freed Impl.
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call), receiver.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver.get(), [this, watcher] {
      watcher->deleteLater();
      // Cleared before the error check, so a failed request can be made again when the flag is
      // next set.
      inhibitPending = false;
      QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
      if (reply.isError()) {
        WriteTrace(0, "Login manager: no inhibitor (%s)\n", reply.error().message().toUtf8().constData());
        return;
      }
      // A busy flag cleared while the call ran lets the inhibitor go at
      // once (the reply's copy closes with the watcher).
      if (busy) inhibitor = reply.value();
    });
  }

  // Dropping the last copy of the descriptor closes it, and closing it is how the login manager
  // learns that the lock is gone.
  void ReleaseInhibitor() { inhibitor = QDBusUnixFileDescriptor(); }

  void LookUpSession() {
    if (sessionLookupPending || !Connected()) return;
    QDBusMessage call;
    const char* id = std::getenv("XDG_SESSION_ID");
    if (id != nullptr && *id != '\0') {
      call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSession"));
      call << QString::fromUtf8(id);
    } else {
      call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSessionByPID"));
      // The cast fixes the D-Bus type: the method takes an unsigned 32-bit value, and pid_t is
      // signed.
      call << static_cast<uint>(::getpid());
    }
    sessionLookupPending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(call), receiver.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver.get(), [this, watcher] {
      watcher->deleteLater();
      sessionLookupPending = false;
      QDBusPendingReply<QDBusObjectPath> reply = *watcher;
      if (reply.isError()) {
        WriteTrace(0, "Login manager: no session for session notices (%s)\n",
                   reply.error().message().toUtf8().constData());
        return;
      }
      // Kept even if the registration has lapsed meanwhile; the next one then subscribes without
      // another lookup.
      sessionPath = reply.value().path();
      sessionNumber = SessionNumberOf(SessionIdOfPath(sessionPath));
      if (sessionWanted) ConnectSession();
    });
  }

  void ConnectSession() {
    if (sessionConnected || sessionPath.isEmpty() || !Connected()) return;
    QObject* target = receiver.get();
    bool ok = bus->connect(kService, sessionPath, kSession, QStringLiteral("Lock"), target, SLOT(OnLock()));
    // The connect call stands before "&& ok", so an earlier failure does not skip this
    // subscription.
    ok = bus->connect(kService, sessionPath, kSession, QStringLiteral("Unlock"), target, SLOT(OnUnlock())) && ok;
    ok = bus->connect(kService, sessionPath, kProperties, QStringLiteral("PropertiesChanged"), target,
                      SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList))) &&
         ok;
    if (!ok) WriteTrace(0, "Login manager: the session's signals could not be subscribed\n");
    // Set even after a partial failure, so DisconnectSession undoes those subscriptions that did
    // succeed.
    sessionConnected = true;
  }

  void DisconnectSession() {
    if (!sessionConnected) return;
    sessionConnected = false;
    if (!Connected()) return;
    QObject* target = receiver.get();
    bus->disconnect(kService, sessionPath, kSession, QStringLiteral("Lock"), target, SLOT(OnLock()));
    bus->disconnect(kService, sessionPath, kSession, QStringLiteral("Unlock"), target, SLOT(OnUnlock()));
    bus->disconnect(kService, sessionPath, kProperties, QStringLiteral("PropertiesChanged"), target,
                    SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
  }

  void SessionEvent(WPARAM event) {
    if (sessionWanted) Deliver(WM_WTSSESSION_CHANGE, event, sessionNumber);
  }
};

void CLoginManagerReceiver::OnPrepareForSleep(bool start) {
  m_impl.Deliver(WM_POWERBROADCAST, start ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND, 0);
}

void CLoginManagerReceiver::OnLock() { m_impl.SessionEvent(WTS_SESSION_LOCK); }

void CLoginManagerReceiver::OnUnlock() { m_impl.SessionEvent(WTS_SESSION_UNLOCK); }

void CLoginManagerReceiver::OnPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                                const QStringList& /*invalidated*/) {
  // PropertiesChanged is shared by the interfaces of an object, so changes to others are filtered
  // out.
  if (interfaceName != kSession) return;
  auto it = changed.find(QStringLiteral("Active"));
  if (it == changed.end()) return;
  const bool active = it->toBool();
  // A repeated value is no switch of the session and sends nothing.
  if (m_impl.active && *m_impl.active == active) return;
  m_impl.active = active;
  m_impl.SessionEvent(active ? WTS_CONSOLE_CONNECT : WTS_CONSOLE_DISCONNECT);
}

CLoginManagerSource::CLoginManagerSource(LoginManagerOptions options) : m_options(std::move(options)) {}

CLoginManagerSource::~CLoginManagerSource() { Stop(); }

void CLoginManagerSource::Start(ISystemEventSink& sink) {
  Stop();
  m_impl = std::make_unique<Impl>();
  m_impl->options = m_options;
  m_impl->sink = &sink;
  m_impl->receiver = std::make_unique<CLoginManagerReceiver>(*m_impl);
  if (m_options.busAddress.empty()) {
    m_impl->bus = QDBusConnection::systemBus();
  } else {
    m_impl->connectionName = QStringLiteral("corvala-login-%1").arg(++g_connectionCount);
    m_impl->bus = QDBusConnection::connectToBus(QString::fromStdString(m_options.busAddress), m_impl->connectionName);
  }
  if (!m_impl->Connected()) {
    WriteTrace(0, "Login manager: no bus, no suspend or session notices\n");
    // Impl stays in place without a bus: later flags are recorded, while the Connected checks keep
    // calls from being made.
    return;
  }
  if (!m_impl->bus->connect(kService, kManagerPath, kManager, QStringLiteral("PrepareForSleep"),
                            m_impl->receiver.get(), SLOT(OnPrepareForSleep(bool)))) {
    WriteTrace(0, "Login manager: PrepareForSleep could not be subscribed\n");
  }
}

void CLoginManagerSource::Stop() {
  if (!m_impl) return;
  // The order matters: the sink goes first so that nothing is reported during teardown, the
  // subscriptions are undone while receiver and bus exist, and the receiver goes before the bus.
  m_impl->sink = nullptr;
  m_impl->DisconnectSession();
  if (m_impl->Connected()) {
    m_impl->bus->disconnect(kService, kManagerPath, kManager, QStringLiteral("PrepareForSleep"),
                            m_impl->receiver.get(), SLOT(OnPrepareForSleep(bool)));
  }
  m_impl->ReleaseInhibitor();
  m_impl->receiver.reset();  // with it the pending calls' watchers
  const QString name = m_impl->connectionName;
  m_impl->bus.reset();
  // Closes a private connection, after our own handle has been dropped. The system bus is shared
  // within the process and leaves the name empty, so it stays open.
  if (!name.isEmpty()) QDBusConnection::disconnectFromBus(name);
  m_impl.reset();
}

void CLoginManagerSource::OnBusyChanged(bool busy) {
  if (!m_impl) return;
  m_impl->busy = busy;
  if (busy) {
    m_impl->RequestInhibitor();
  } else {
    m_impl->ReleaseInhibitor();
  }
}

void CLoginManagerSource::OnSessionNotification(bool registered) {
  if (!m_impl) return;
  m_impl->sessionWanted = registered;
  if (!registered) {
    m_impl->DisconnectSession();
    return;
  }
  // An empty path means no lookup has succeeded yet, so a registration after a failed lookup tries
  // again.
  if (m_impl->sessionPath.isEmpty()) {
    m_impl->LookUpSession();
  } else {
    m_impl->ConnectSession();
  }
}

bool CLoginManagerSource::IsConnected() const { return m_impl && m_impl->Connected(); }

bool CLoginManagerSource::IsInhibitorHeld() const { return m_impl && m_impl->inhibitor.isValid(); }

std::string CLoginManagerSource::GetSessionPath() const {
  return m_impl ? m_impl->sessionPath.toStdString() : std::string();
}

#include "login_manager_source.moc"

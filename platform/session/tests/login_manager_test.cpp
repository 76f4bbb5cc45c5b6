// The login manager source against a fake login manager on a private bus:
// a dbus-daemon of the test's own, with the fake's service name on it.

#include "platform/session/login_manager_source.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QVariantMap>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/session/tests/recording_receiver.h"
#include "testing/private_bus.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// An object path cannot hold every character, and the login manager writes an escaped one as '_'
// and its hex code: the digit "2" is 0x32, hence "_32".
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");  // session "2"

// The fake login manager: answers Inhibit with the write end of a pipe
// (the inhibitor is held while any copy of it is open, as the real one's
// is) and the session lookups with one session; sends the signals.
class CFakeLoginManager : public QDBusVirtualObject {
 public:
  explicit CFakeLoginManager(const QDBusConnection& bus) : m_bus(bus) {}
  ~CFakeLoginManager() override {
    // These are the ends the fake kept; it gave the write ends away with its answers.
    for (int fd : m_inhibitReadEnds) ::close(fd);
  }

  QString introspect(const QString& /*path*/) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false leaves the message unhandled, here and for unknown members below.
    if (message.interface() != kManager) return false;
    // Guards the recorded calls, the pipe ends and the lookup count, which are written here and
    // read by the query methods below.
    std::lock_guard guard(m_lock);
    if (message.member() == QLatin1String("Inhibit")) {
      QStringList args;
      // As strings, the arguments of a whole call can be compared with one list: what is
      // inhibited, who asks, why, and the mode.
      for (const QVariant& arg : message.arguments()) args << arg.toString();
      m_inhibitCalls.push_back(args);
      int fds[2];
      // With O_CLOEXEC a program started meanwhile does not inherit the write end; its copy would
      // make a released inhibitor look held.
      if (::pipe2(fds, O_CLOEXEC) != 0) return false;
      // The read end gets the same position as its call in m_inhibitCalls, and that is the index
      // InhibitorHeld takes.
      m_inhibitReadEnds.push_back(fds[0]);
      // QDBusUnixFileDescriptor duplicates the descriptor, so the fake can close its own right
      // afterwards. It has to: with that copy open the pipe would never hang up, and InhibitorHeld
      // would stay true.
      connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
      ::close(fds[1]);
      return true;
    }
    if (message.member() == QLatin1String("GetSessionByPID") || message.member() == QLatin1String("GetSession")) {
      // Both ways of asking for the session count as one kind of lookup and get the same answer.
      ++m_sessionLookups;
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath))));
      return true;
    }
    return false;
  }

  std::vector<QStringList> InhibitCalls() {
    std::lock_guard guard(m_lock);
    return m_inhibitCalls;
  }
  int SessionLookups() {
    std::lock_guard guard(m_lock);
    return m_sessionLookups;
  }

  // Whether the inhibitor of call `index` is still held by someone.
  bool InhibitorHeld(std::size_t index) {
    std::lock_guard guard(m_lock);
    // A call that has not arrived reads as not held, so a test waiting for a release must first
    // know that the call was made.
    if (index >= m_inhibitReadEnds.size()) return false;
    // Nothing is ever written to the pipe. With a timeout of 0, poll therefore returns 0 while a
    // write end is open, and 1 for the hang-up once the last is closed.
    pollfd p{m_inhibitReadEnds[index], POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;  // every write end closed: hang-up
  }

  void Signal(const QString& path, const QString& interfaceName, const QString& name, const QVariantList& args) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interfaceName, name);
    signal.setArguments(args);
    m_bus.send(signal);
  }

 private:
  // Copies of a QDBusConnection share one connection, so the signals leave from the connection
  // that owns the service name.
  QDBusConnection m_bus;
  std::mutex m_lock;
  std::vector<QStringList> m_inhibitCalls;
  std::vector<int> m_inhibitReadEnds;
  int m_sessionLookups = 0;
};

class LoginManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!m_bus.Start(&why)) GTEST_SKIP() << "no private bus: " << why;
    ::unsetenv("XDG_SESSION_ID");
    m_serviceBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(m_bus.Address()), QStringLiteral("fake-login1")));
    ASSERT_TRUE(m_serviceBus->isConnected());
    // The inhibitor is a descriptor sent over the bus; without this capability there would be
    // nothing to hold.
    ASSERT_TRUE(m_serviceBus->connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);
    m_fake = std::make_unique<CFakeLoginManager>(*m_serviceBus);
    // SubPath makes the fake answer for paths below the manager's as well, such as that of the
    // session.
    ASSERT_TRUE(m_serviceBus->registerVirtualObject(kPath, m_fake.get(), QDBusConnection::SubPath));
    // The name comes after the object, so whoever finds the name finds something answering behind
    // it. The source is created later still and meets a complete login manager.
    ASSERT_TRUE(m_serviceBus->registerService(kService));

    LoginManagerOptions options;
    options.busAddress = m_bus.Address();
    options.why = "Tervel RodEdu Reriro is burning a disc or playing video!";
    auto source = std::make_unique<CLoginManagerSource>(options);
    m_source = source.get();
    m_events.SetReceiver(&m_receiver);
    m_events.AddSource(std::move(source));
    ASSERT_TRUE(m_source->IsConnected());
  }

  void TearDown() override {
    // m_receiver is declared after m_events and so destroyed before it. Clearing the pointer keeps
    // the events object from holding a receiver that is gone.
    m_events.SetReceiver(nullptr);
    // TearDown also runs when SetUp skipped or failed early, and then there may be no connection
    // to take down.
    if (m_serviceBus) {
      m_serviceBus->unregisterObject(kPath);
      m_serviceBus.reset();
      // Frees the name for the next test. connectToBus with a name still in use would return the
      // old connection, which leads to the previous test's bus.
      QDBusConnection::disconnectFromBus(QStringLiteral("fake-login1"));
    }
  }

  std::size_t Count(UINT message, WPARAM wParam) const {
    std::size_t count = 0;
    for (const auto& event : m_receiver.Of(message)) count += event.wParam == wParam ? 1 : 0;
    return count;
  }

  // Sends the signal until the receiver has one more event of that message
  // and wParam (the source's subscription reaches the bus on its own time,
  // so a first signal may find nobody listening).
  bool SignalUntilSeen(UINT message, WPARAM wParam, const QString& path, const QString& interfaceName,
                       const QString& name, const QVariantList& args) {
    // Taken once before the loop, so earlier events do not count, while a late answer to one of
    // the first attempts does.
    const std::size_t before = Count(message, wParam);
    for (int attempt = 0; attempt < 200; ++attempt) {
      // A notice may arrive more than once because of the repeats, so callers look at the last
      // one, or at the order, and not at the number.
      m_fake->Signal(path, interfaceName, name, args);
      if (PumpUntil([&] { return Count(message, wParam) > before; }, 50)) return true;
    }
    return false;
  }

  corvala::testing::CPrivateBus m_bus;
  std::unique_ptr<QDBusConnection> m_serviceBus;
  std::unique_ptr<CFakeLoginManager> m_fake;
  CSystemEvents m_events;
  CRecordingReceiver m_receiver;
  CLoginManagerSource* m_source = nullptr;
};

TEST_F(LoginManagerTest, InhibitorIsHeldWhileBusyAndReleasedAfter) {
  // Gives a request sent at the start time to arrive before the check that there was none.
  PumpPending();
  EXPECT_TRUE(m_fake->InhibitCalls().empty());

  m_events.SetBusy(true);
  // The descriptor comes with the answer to Inhibit, so the event loop has to run before the
  // source can hold it.
  ASSERT_TRUE(PumpUntil([&] { return m_source->IsInhibitorHeld(); }));
  const auto calls = m_fake->InhibitCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (QStringList{"sleep:shutdown", "Corvala",
                                   "Tervel RodEdu Reriro is burning a disc or playing video!", "block"}));
  EXPECT_TRUE(m_fake->InhibitorHeld(0));

  m_events.SetBusy(false);
  // No pumping here: the source lets go within SetBusy. The hang-up at the fake's end is waited
  // for, since it needs the last copy to be closed.
  EXPECT_FALSE(m_source->IsInhibitorHeld());
  EXPECT_TRUE(PumpUntil([&] { return !m_fake->InhibitorHeld(0); }));

  // Busy again: a new inhibitor; ending the source lets it go too.
  m_events.SetBusy(true);
  ASSERT_TRUE(PumpUntil([&] { return m_source->IsInhibitorHeld(); }));
  // Index 1 is the second Inhibit call with a pipe of its own; the first inhibitor is not used
  // again.
  EXPECT_TRUE(m_fake->InhibitorHeld(1));
  // Stopped while still busy, so the release comes from the ending and not from a cleared flag.
  m_source->Stop();
  EXPECT_TRUE(PumpUntil([&] { return !m_fake->InhibitorHeld(1); }));
}

TEST_F(LoginManagerTest, BusyFlagClearedBeforeTheAnswerHoldsNothing) {
  m_events.SetBusy(true);
  // The event loop does not run between the two calls, so the flag is already cleared when the
  // answer with the inhibitor is handled.
  m_events.SetBusy(false);
  // Waiting for the call comes first. Before it arrives InhibitorHeld(0) is false anyway, and the
  // next check would pass without showing a release.
  ASSERT_TRUE(PumpUntil([&] { return m_fake->InhibitCalls().size() == 1; }));
  EXPECT_TRUE(PumpUntil([&] { return !m_fake->InhibitorHeld(0); }));
  EXPECT_FALSE(m_source->IsInhibitorHeld());
}

TEST_F(LoginManagerTest, PrepareForSleepIsDeliveredAsSuspendAndResume) {
  // The signal's argument is true before the sleep and false after it, which gives the suspend and
  // the resume.
  ASSERT_TRUE(SignalUntilSeen(WM_POWERBROADCAST, PBT_APMSUSPEND, kPath, kManager, "PrepareForSleep", {true}));
  ASSERT_TRUE(
      SignalUntilSeen(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, kPath, kManager, "PrepareForSleep", {false}));
  // Signals are never reordered: the last notice is the resume.
  EXPECT_EQ(m_receiver.Of(WM_POWERBROADCAST).back().wParam, PBT_APMRESUMESUSPEND);
  for (const auto& event : m_receiver.Of(WM_POWERBROADCAST)) EXPECT_EQ(event.lParam, 0);
}

TEST_F(LoginManagerTest, SessionNoticesOnlyWhileRegistered) {
  const QString session = QStringLiteral("org.freedesktop.login1.Session");
  const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
  // A marker signal that is always delivered: what was sent before it and
  // not seen by then is not delivered.
  auto marker = [&] {
    // The resume notice suits as a marker because it does not depend on the session registration.
    return SignalUntilSeen(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, kPath, kManager, "PrepareForSleep", {false});
  };

  // Sent before registering: the lock must be missing once the marker has arrived.
  m_fake->Signal(kSessionPath, session, "Lock", {});
  ASSERT_TRUE(marker());
  EXPECT_TRUE(m_receiver.Of(WM_WTSSESSION_CHANGE).empty());

  m_events.RegisterSessionNotification(TRUE);
  // The session path is known when the lookup has been answered, so the loop has to run first.
  ASSERT_TRUE(PumpUntil([&] { return m_source->GetSessionPath() == kSessionPath.toStdString(); }));
  EXPECT_EQ(m_fake->SessionLookups(), 1);
  ASSERT_TRUE(SignalUntilSeen(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, kSessionPath, session, "Lock", {}));
  ASSERT_TRUE(SignalUntilSeen(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, kSessionPath, session, "Unlock", {}));
  for (const auto& event : m_receiver.Of(WM_WTSSESSION_CHANGE)) EXPECT_EQ(event.lParam, 2);  // session "2"

  // The session going to the background and back; other properties and
  // other interfaces say nothing.
  m_receiver.events.clear();
  // First the right interface with another property, then the right property under another
  // interface.
  m_fake->Signal(kSessionPath, properties, "PropertiesChanged",
                 {session, QVariantMap{{"IdleHint", true}}, QStringList{}});
  m_fake->Signal(kSessionPath, properties, "PropertiesChanged",
                 {QStringLiteral("org.example.Other"), QVariantMap{{"Active", false}}, QStringList{}});
  // Active turning false is reported as a console disconnect, turning true as a connect.
  ASSERT_TRUE(SignalUntilSeen(WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, kSessionPath, properties,
                              "PropertiesChanged", {session, QVariantMap{{"Active", false}}, QStringList{}}));
  ASSERT_TRUE(SignalUntilSeen(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, kSessionPath, properties,
                              "PropertiesChanged", {session, QVariantMap{{"Active", true}}, QStringList{}}));
  // Repeats of one state are one notice.
  std::vector<WPARAM> changes;
  // SignalUntilSeen may have sent a state several times, so a list with exactly one of each shows
  // that repeats were dropped.
  for (const auto& event : m_receiver.Of(WM_WTSSESSION_CHANGE)) {
    if (event.wParam == WTS_CONSOLE_CONNECT || event.wParam == WTS_CONSOLE_DISCONNECT) changes.push_back(event.wParam);
  }
  EXPECT_EQ(changes, (std::vector<WPARAM>{WTS_CONSOLE_DISCONNECT, WTS_CONSOLE_CONNECT}));

  m_events.RegisterSessionNotification(FALSE);
  m_receiver.events.clear();
  m_fake->Signal(kSessionPath, session, "Lock", {});
  // The marker proves that the bus still delivers, so the missing lock comes from the ended
  // registration.
  ASSERT_TRUE(marker());
  EXPECT_TRUE(m_receiver.Of(WM_WTSSESSION_CHANGE).empty());
}

TEST(LoginManagerNoBusTest, WithoutABusNothingIsReportedAndNothingFails) {
  CSystemEvents events;
  CRecordingReceiver receiver;
  events.SetReceiver(&receiver);
  LoginManagerOptions options;
  // Names a socket in the temporary folder that nobody listens on, so connecting fails.
  options.busAddress = "unix:path=" + (fs::path(std::getenv("TMPDIR")) / "no-bus-here").string();
  auto source = std::make_unique<CLoginManagerSource>(options);
  CLoginManagerSource* login = source.get();
  events.AddSource(std::move(source));
  EXPECT_FALSE(login->IsConnected());
  // Being busy and registering are both accepted without a connection; they just have no effect on
  // the inhibitor or the receiver.
  events.SetBusy(true);
  EXPECT_EQ(events.RegisterSessionNotification(TRUE), TRUE);
  // Lets pending events run first, so the checks below also cover what would come late.
  PumpPending();
  EXPECT_FALSE(login->IsInhibitorHeld());
  EXPECT_TRUE(receiver.events.empty());
}

}  // namespace

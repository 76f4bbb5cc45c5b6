/*
 * Runs the desktop event sources without waiting for real desktop events: a test sends a key
 * event, changes a fake display mode, emits a Qt signal or calls the source directly, then looks
 * at the messages that reached a recording receiver. CSystemEvents stands between the two and owns
 * the sources. The receiver is set before a source is added, so nothing sent at the start would be
 * missed. Where a test needs the source afterwards, it keeps a plain pointer from before the
 * ownership moved, valid as long as the source stays with `events`.
 */
#include "platform/session/desktop_sources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <set>
#include <string>

#include "platform/session/tests/recording_receiver.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window_qt.h"

namespace {

TEST(AppCommandTest, MediaKeysAreThePackedCommandsOfTheirKeys) {
  struct Case {
    int key;
    short command;
  };
  // Play and toggle share the play/pause command, while pause has one of its own. The 0 of the
  // last two rows means that the key has no command and stays an ordinary key.
  const Case cases[] = {
      {Qt::Key_VolumeMute, APPCOMMAND_VOLUME_MUTE},
      {Qt::Key_VolumeDown, APPCOMMAND_VOLUME_DOWN},
      {Qt::Key_VolumeUp, APPCOMMAND_VOLUME_UP},
      {Qt::Key_MediaNext, APPCOMMAND_MEDIA_NEXTTRACK},
      {Qt::Key_MediaPrevious, APPCOMMAND_MEDIA_PREVIOUSTRACK},
      {Qt::Key_MediaStop, APPCOMMAND_MEDIA_STOP},
      {Qt::Key_MediaPlay, APPCOMMAND_MEDIA_PLAY_PAUSE},
      {Qt::Key_MediaTogglePlayPause, APPCOMMAND_MEDIA_PLAY_PAUSE},
      {Qt::Key_MediaPause, APPCOMMAND_MEDIA_PAUSE},
      {Qt::Key_MediaRecord, APPCOMMAND_MEDIA_RECORD},
      {Qt::Key_AudioForward, APPCOMMAND_MEDIA_FAST_FORWARD},
      {Qt::Key_AudioRewind, APPCOMMAND_MEDIA_REWIND},
      {Qt::Key_ChannelUp, APPCOMMAND_MEDIA_CHANNEL_UP},
      {Qt::Key_ChannelDown, APPCOMMAND_MEDIA_CHANNEL_DOWN},
      {Qt::Key_A, 0},
      {Qt::Key_Space, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AppCommandOfQtKey(c.key), c.command) << c.key;

  // The layout of the lParam: command and device in the high word, keys
  // in the low word.
  EXPECT_EQ(MakeAppCommandLParam(APPCOMMAND_VOLUME_UP, FAPPCOMMAND_KEY, MK_CONTROL), 0x000A0008);
  // A device other than 0 shows that command and device are kept apart. FAPPCOMMAND_OEM is 0x1000
  // and channel down is 52 (0x34), so the high word is 0x1034 and the whole value with MK_SHIFT is
  // 0x10340004. The macros must split that word again.
  const LPARAM packed = MakeAppCommandLParam(APPCOMMAND_MEDIA_CHANNEL_DOWN, FAPPCOMMAND_OEM, MK_SHIFT);
  EXPECT_EQ(GET_APPCOMMAND_LPARAM(packed), APPCOMMAND_MEDIA_CHANNEL_DOWN);
  EXPECT_EQ(GET_DEVICE_LPARAM(packed), FAPPCOMMAND_OEM);
  EXPECT_EQ(GET_KEYSTATE_LPARAM(packed), MK_SHIFT);
}

// Notes the virtual keys that get as far as the window, then passes them on so that the base class
// still handles them. A media key taken by the source must not show up in `keys`.
class CKeyWindow : public CWindow {
 public:
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override {
    keys.push_back(vk);
    CWindow::OnKeyDown(vk, repeat, flags);
  }
  std::vector<UINT> keys;
};

TEST(MediaKeySourceTest, MediaKeysBecomeAppCommandsToTheReceiverOnly) {
  CSystemEvents events;
  CRecordingReceiver receiver;
  events.SetReceiver(&receiver);
  events.AddSource(std::make_unique<CMediaKeySource>());
  CKeyWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 60, 40}));

  // Shift is held so that the low word of the packed lParam has something to show.
  QKeyEvent volume(QEvent::KeyPress, Qt::Key_VolumeUp, Qt::ShiftModifier);
  QCoreApplication::sendEvent(window.GetWidget(), &volume);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(window.GetWidget(), &letter);
  // A release gives no second command, so the three events sent here leave one WM_APPCOMMAND.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_VolumeUp, Qt::NoModifier);
  QCoreApplication::sendEvent(window.GetWidget(), &release);

  const auto commands = receiver.Of(WM_APPCOMMAND);
  ASSERT_EQ(commands.size(), 1u);
  // wParam names the window the key was meant for, although the message goes to the receiver and
  // not to that window.
  EXPECT_EQ(commands[0].wParam, reinterpret_cast<WPARAM>(window.GetSafeHwnd()));
  EXPECT_EQ(GET_APPCOMMAND_LPARAM(commands[0].lParam), APPCOMMAND_VOLUME_UP);
  EXPECT_EQ(GET_DEVICE_LPARAM(commands[0].lParam), FAPPCOMMAND_KEY);
  EXPECT_EQ(GET_KEYSTATE_LPARAM(commands[0].lParam), MK_SHIFT);
  // The window saw the letter, not the media key.
  EXPECT_EQ(window.keys, std::vector<UINT>{'A'});

  // Without the source the key is an ordinary key again.
  events.GetSources().front()->Stop();
  // The count stays at the 1 reached before Stop, so this press added no command.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_VolumeUp, Qt::NoModifier);
  QCoreApplication::sendEvent(window.GetWidget(), &again);
  EXPECT_EQ(receiver.Of(WM_APPCOMMAND).size(), 1u);
}

TEST(DisplayChangeSourceTest, OnlyAChangedModeIsSent) {
  DisplayMode mode{32, 1920, 1080};
  // The reader captures `mode` by reference: assigning to the variable is what changes the screen
  // in this test.
  auto owned = std::make_unique<CDisplayChangeSource>([&mode] { return mode; });
  CDisplayChangeSource* source = owned.get();
  CSystemEvents events;
  CRecordingReceiver receiver;
  events.SetReceiver(&receiver);
  events.AddSource(std::move(owned));

  // The source already knows the starting mode, so a first check without a change is silent.
  source->CheckDisplay();
  EXPECT_TRUE(receiver.events.empty());
  // A new colour depth at the same size counts as a change. The first check sends depth 16 with
  // 1920x1080, the second finds the same mode and is silent, and the new size gives the second
  // message.
  mode.bitsPerPixel = 16;
  source->CheckDisplay();
  source->CheckDisplay();
  mode = DisplayMode{16, 1280, 1024};
  source->CheckDisplay();

  const auto changes = receiver.Of(WM_DISPLAYCHANGE);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].wParam, 16u);
  EXPECT_EQ(changes[0].lParam, MAKELPARAM(1920, 1080));
  EXPECT_EQ(changes[1].lParam, MAKELPARAM(1280, 1024));
}

TEST(AppActivationSourceTest, EachChangeOfTheProgramsStateIsSentOnce) {
  auto owned = std::make_unique<CAppActivationSource>();
  CAppActivationSource* source = owned.get();
  CSystemEvents events;
  CRecordingReceiver receiver;
  events.SetReceiver(&receiver);
  events.AddSource(std::move(owned));
  // The starting state depends on where the tests run, so the expected values are written relative
  // to it. Started inactive, the messages are TRUE, then FALSE; started active, they are the other
  // way round.
  const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
  // The state it started with changes nothing.
  source->SetActive(active);
  EXPECT_TRUE(receiver.Of(WM_ACTIVATEAPP).empty());
  // The second call repeats the state just set and must add nothing.
  source->SetActive(!active);
  source->SetActive(!active);
  // As the desktop tells the application.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  // Emitting the signal by hand takes the path of a real state change. It leads back to the
  // starting state, which makes it the second change.
  Q_EMIT app->applicationStateChanged(active ? Qt::ApplicationActive : Qt::ApplicationInactive);
  const auto changes = receiver.Of(WM_ACTIVATEAPP);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].wParam, static_cast<WPARAM>(active ? FALSE : TRUE));
  EXPECT_EQ(changes[1].wParam, static_cast<WPARAM>(active ? TRUE : FALSE));
  EXPECT_EQ(changes[1].lParam, 0);
}

TEST(DisplayChangeSourceTest, PrimaryScreenModeIsRead) {
  const DisplayMode mode = GetPrimaryDisplayMode();
  // The screen differs from machine to machine, so the values are checked for being positive and
  // not for a particular mode.
  EXPECT_GT(mode.bitsPerPixel, 0);
  EXPECT_GT(mode.width, 0);
  EXPECT_GT(mode.height, 0);
}

TEST(EndSessionSourceTest, FalseCancelsOnlyWhenTheUserMayBeAsked) {
  struct Case {
    bool interaction;
    LRESULT answer;
    bool asked;
    bool cancel;
  };
  // In the last row the receiver would answer FALSE, but without permission to interact it is not
  // asked, so the end of the session is not cancelled.
  const Case cases[] = {
      {true, FALSE, true, true},
      {true, TRUE, true, false},
      {false, FALSE, false, false},
  };
  for (const auto& c : cases) {
    CRecordingReceiver receiver;
    receiver.answers[WM_QUERYENDSESSION] = c.answer;
    // The sink the session manager's request reports through.
    struct CReceiverSink : ISystemEventSink {
      ISystemEventReceiver& receiver;
      explicit CReceiverSink(ISystemEventReceiver& r) : receiver(r) {}
      LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam) override {
        return receiver.OnSystemEvent(message, wParam, lParam);
      }
    } sink(receiver);
    // AnswerEndSession is static and takes its sink as an argument, so the decision can be tested
    // without a session manager.
    EXPECT_EQ(CEndSessionSource::AnswerEndSession(sink, c.interaction), c.cancel);
    EXPECT_EQ(receiver.Of(WM_QUERYENDSESSION).size(), c.asked ? 1u : 0u);
  }
}

TEST(DesktopSystemEventsTest, HasEverySourceAndStartsWithoutADesktop) {
  std::unique_ptr<CSystemEvents> events = CreateDesktopSystemEvents();
  std::set<std::string> names;
  for (ISystemEventSource* source : events->GetSources()) names.insert(source->GetName());
  // Comparing sets leaves the order in which the sources were added out of the test.
  EXPECT_EQ(names, (std::set<std::string>{"device changes", "login manager", "session manager", "display",
                                          "media keys", "activation"}));
  // Registering and unregistering both report TRUE even where no login manager can be reached.
  EXPECT_EQ(events->RegisterSessionNotification(TRUE), TRUE);
  EXPECT_EQ(events->RegisterSessionNotification(FALSE), TRUE);
}

}  // namespace

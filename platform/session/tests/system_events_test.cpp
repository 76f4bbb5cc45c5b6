/*
 * Drives the event hub, CSystemEvents, from both ends. Below it, fake sources log the calls the
 * hub makes and push messages up through their sink; above it, a recording receiver or a real
 * window takes those messages and supplies the answers that travel back. The source log is
 * compared whole, so the order of calls counts as much as their content. The last test reads the
 * trace file instead.
 */
#include "platform/session/system_events.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/trace_file.h"
#include "platform/session/tests/recording_receiver.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"

namespace {

// A source that records what the hub tells it and reports on demand.
class CFakeSource : public ISystemEventSource {
 public:
  CFakeSource(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
  void Start(ISystemEventSink& sink) override {
    m_sink = &sink;
    m_log->push_back(m_name + " start");
  }
  void Stop() override {
    m_sink = nullptr;
    m_log->push_back(m_name + " stop");
  }
  void OnBusyChanged(bool busy) override { m_log->push_back(m_name + (busy ? " busy" : " idle")); }
  void OnSessionNotification(bool on) override { m_log->push_back(m_name + (on ? " session on" : " session off")); }
  const char* GetName() const override { return m_name.c_str(); }

  // Call only between Start and Stop, while m_sink is set; the result is the answer the hub passes
  // back.
  LRESULT Report(UINT message, WPARAM wParam, LPARAM lParam) { return m_sink->Deliver(message, wParam, lParam); }

 private:
  std::string m_name;
  // Not owned and shared by the sources of a test. It must outlive the hub, since Stop still
  // writes to it.
  std::vector<std::string>* m_log;
  ISystemEventSink* m_sink = nullptr;
};

TEST(SystemEventsTest, SourcesFollowBusyFlagAndSessionRegistrationAndStopNewestFirst) {
  std::vector<std::string> log;
  {
    // The inner block ends the hub's life before the log is compared, so the stops are in it.
    CSystemEvents events;
    events.AddSource(std::make_unique<CFakeSource>("a", &log));
    events.SetBusy(true);
    events.SetBusy(true);  // no change, no call
    EXPECT_EQ(events.RegisterSessionNotification(TRUE), TRUE);
    // A source added later learns the current state at once.
    events.AddSource(std::make_unique<CFakeSource>("b", &log));
    events.SetBusy(false);
    events.RegisterSessionNotification(FALSE);
    EXPECT_FALSE(events.IsBusy());
    EXPECT_FALSE(events.IsSessionNotificationRegistered());
  }
  // "b start" is followed by the busy and session state set before b was added. The two stops come
  // from the hub's destruction.
  const std::vector<std::string> expected = {
      "a start", "a busy", "a session on", "b start", "b busy", "b session on",
      "a idle",  "b idle", "a session off", "b session off", "b stop", "a stop"};
  EXPECT_EQ(log, expected);
}

TEST(SystemEventsTest, SourceEventsAndInjectionReachTheReceiverWithItsAnswer) {
  std::vector<std::string> log;
  CSystemEvents events;
  auto owned = std::make_unique<CFakeSource>("fake", &log);
  // The hub takes ownership below; this pointer stays usable only while the hub keeps the source.
  CFakeSource* source = owned.get();
  events.AddSource(std::move(owned));

  // Without a receiver everything may go on.
  EXPECT_EQ(events.QuerySuspend(), TRUE);
  EXPECT_EQ(events.QueryEndSession(), TRUE);
  // The default depends on the message: 0 here, but TRUE for the two queries above.
  EXPECT_EQ(source->Report(WM_APPCOMMAND, 0, 0), 0);

  CRecordingReceiver receiver;
  // Messages without an entry in this table get DefaultSystemEventResult, hence 0 for the session
  // change and TRUE for the volume arrival below.
  receiver.answers[WM_POWERBROADCAST] = BROADCAST_QUERY_DENY;
  receiver.answers[WM_QUERYENDSESSION] = FALSE;
  events.SetReceiver(&receiver);
  EXPECT_EQ(events.QuerySuspend(), BROADCAST_QUERY_DENY);
  EXPECT_EQ(events.QueryEndSession(), FALSE);
  EXPECT_EQ(source->Report(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 3), 0);
  // Bit 0 of the unit mask is drive A, so bit 4 (mask 16) is drive E.
  EXPECT_EQ(events.InjectVolumeChange(DBT_DEVICEARRIVAL, DWORD{1} << 4, DBTF_MEDIA), TRUE);

  // The three calls made before SetReceiver are not replayed. The assertion also guards the
  // indexing below.
  ASSERT_EQ(receiver.events.size(), 4u);
  EXPECT_EQ(receiver.events[0].message, WM_POWERBROADCAST);
  EXPECT_EQ(receiver.events[0].wParam, PBT_APMQUERYSUSPEND);
  EXPECT_EQ(receiver.events[1].message, WM_QUERYENDSESSION);
  EXPECT_EQ(receiver.events[2].wParam, WTS_SESSION_LOCK);
  EXPECT_EQ(receiver.events[2].lParam, 3);
  ASSERT_TRUE(receiver.events[3].hasVolume);
  EXPECT_EQ(receiver.events[3].volume.dbcv_unitmask, 1u << 4);
  EXPECT_EQ(receiver.events[3].volume.dbcv_flags, DBTF_MEDIA);

  events.SetReceiver(nullptr);
  EXPECT_EQ(events.QuerySuspend(), TRUE);
  EXPECT_EQ(receiver.events.size(), 4u);
}

class CSystemEventWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_POWERBROADCAST) {
      seen.push_back(wParam);
      // Denying the query differs from the hub's default of TRUE, which proves that the answer
      // came from the window.
      return wParam == PBT_APMQUERYSUSPEND ? BROADCAST_QUERY_DENY : TRUE;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<WPARAM> seen;
};

TEST(SystemEventsTest, ReceiverWindowGetsTheMessagesWhileItExists) {
  CSystemEvents events;
  CSystemEventWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 50, 50}));
  events.SetReceiverWindow(window.GetSafeHwnd());
  EXPECT_EQ(events.QuerySuspend(), BROADCAST_QUERY_DENY);
  EXPECT_EQ(events.Inject(WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
  EXPECT_EQ(window.seen, (std::vector<WPARAM>{PBT_APMQUERYSUSPEND, PBT_APMSUSPEND}));

  window.DestroyWindow();
  // The handle is now dead: the result is 0 instead of the window's TRUE, and nothing more is
  // recorded.
  EXPECT_EQ(events.Inject(WM_POWERBROADCAST, PBT_APMSUSPEND, 0), 0);
  EXPECT_EQ(window.seen.size(), 2u);
}

TEST(SystemEventsTest, RawInputIsNotRegisteredAndTracedOnce) {
  CSystemEvents events;
  EXPECT_EQ(events.RegisterRawInput(), FALSE);
  EXPECT_EQ(events.RegisterRawInput(), FALSE);
  std::ifstream in(GetTraceFilePath());
  std::stringstream text;
  text << in.rdbuf();
  const std::string trace = text.str();
  const auto first = trace.find("0xFFBC");
  ASSERT_NE(first, std::string::npos);
  // Searching from one past the first hit proves a single occurrence in the whole file, so an
  // entry left by earlier code would fail this too.
  EXPECT_EQ(trace.find("0xFFBC", first + 1), std::string::npos);
}

}  // namespace

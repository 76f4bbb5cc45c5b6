// Exceptions that leave a window's handler: caught where the layer
// delivers the message (posted, sent, command, timer, paint, cross-thread
// send; creation's go to the creator), traced with the window's class and the message,
// handed to the error hook once per fault, and the window and the event
// loop go on.

#include "platform/ui/window/handler_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"

namespace {

// Provokes exceptions in a window's handlers and checks what the error hook, stderr and the sender
// get. The fixture's hook collects each report in a vector. The tests send or post a failing
// message, pump the event loop until a report or a counter arrives, then send a harmless message
// to prove that the window still answers. The record of faults already shown outlives a test, so
// each test clears it before and after and puts the previous hook back.
constexpr UINT kFailingMessage = WM_APP + 1;
constexpr UINT kLaterMessage = WM_APP + 2;
constexpr UINT kFailingCommand = 100;
constexpr UINT_PTR kFailingTimer = 7;

// The counters go up before the throw, so a test can see that a handler ran even when the failure
// brings no new report.
class ThrowingWindow : public CWindow {
 public:
  int paints = 0;
  int ticks = 0;
  int later = 0;
  int failedPosts = 0;
  bool failCreate = false;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kFailingMessage) {
      ++failedPosts;
      throw std::runtime_error("posted message failed");
    }
    if (message == kLaterMessage) {
      ++later;
      return 42;
    }
    // Commands, timers and paints have to go on to the base class, which calls the overrides
    // below.
    return CWindow::WindowProc(message, wParam, lParam);
  }

 protected:
  int OnCreate(const CREATESTRUCT&) override {
    if (failCreate) throw std::runtime_error("creation failed");
    return 0;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    if (LOWORD(wParam) == kFailingCommand) throw std::runtime_error("command failed");
    return FALSE;
  }
  void OnTimer(UINT_PTR) override {
    ++ticks;
    // Nothing stops the timer here, so it fails again on each tick until KillTimer.
    throw std::runtime_error("timer failed");
  }
  void OnPaint(CDC&) override {
    ++paints;
    throw std::runtime_error("paint failed");
  }
};

class HandlerErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, a fault shown by an earlier test in the same process would count as a repeat
    // and bring no report.
    ResetShownHandlerErrors();
    m_previous = SetWindowHandlerErrorHook([this](const WindowHandlerError& error) {
      errors.push_back(error);
      // The report is stored before onError runs, so a nested loop inside onError already sees it
      // counted.
      if (onError) onError(error);
    });
  }
  void TearDown() override {
    // The window goes first, while the fixture's hook is still in place, so a late timer or paint
    // failure cannot reach the restored one.
    window.DestroyWindow();
    SetWindowHandlerErrorHook(m_previous);
    ResetShownHandlerErrors();
  }
  void Make() {
    // WS_VISIBLE is left out, so the failing paint waits for ShowWindow.
    ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{10, 10, 110, 90}));
  }
  size_t ErrorsOf(UINT message) const {
    size_t count = 0;
    for (const WindowHandlerError& e : errors) count += e.message == message ? 1 : 0;
    return count;
  }
  // A later message still reaches the window through the event loop.
  void ExpectStillHandling() {
    const int before = window.later;
    ASSERT_TRUE(window.PostMessage(kLaterMessage));
    // Checks the queued path; the direct send after it raises the count once more and must bring
    // back the 42 from WindowProc.
    EXPECT_TRUE(PumpUntil([&] { return window.later == before + 1; }));
    EXPECT_EQ(window.SendMessage(kLaterMessage), 42);
  }

  ThrowingWindow window;
  std::vector<WindowHandlerError> errors;
  std::function<void(const WindowHandlerError&)> onError;

 private:
  WindowHandlerErrorHook m_previous;
};

TEST_F(HandlerErrorsTest, EachDeliveryCatchesTracesAndReportsOnce) {
  Make();
  struct Case {
    const char* name;
    UINT message;
    std::function<void()> provoke;
    const char* error;
  };
  const Case cases[] = {
      {"posted", kFailingMessage, [&] { window.PostMessage(kFailingMessage); }, "posted message failed"},
      {"posted command", WM_COMMAND, [&] { window.PostMessage(WM_COMMAND, MAKEWPARAM(kFailingCommand, 0), 0); },
       "command failed"},
      {"timer", WM_TIMER, [&] { window.SetTimer(kFailingTimer, 10); }, "timer failed"},
      {"paint", WM_PAINT,
       [&] {
         window.ShowWindow(SW_SHOW);
         window.Invalidate();
       },
       "paint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    c.provoke();
    ASSERT_TRUE(PumpUntil([&] { return ErrorsOf(c.message) == 1; }));
    const std::string trace = ::testing::internal::GetCapturedStderr();
    // The timer from the third case keeps failing during the paint case, yet the last entry
    // belongs to the current case because repeats add none.
    const WindowHandlerError& error = errors.back();
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.hwnd, window.GetSafeHwnd());
    EXPECT_EQ(error.error, c.error);
    EXPECT_NE(error.windowClass.find("ThrowingWindow"), std::string::npos) << error.windowClass;
    EXPECT_NE(error.text.find("ThrowingWindow"), std::string::npos) << error.text;
    EXPECT_NE(error.text.find(WindowMessageName(c.message)), std::string::npos) << error.text;
    EXPECT_NE(error.text.find(c.error), std::string::npos) << error.text;
    EXPECT_NE(trace.find("ThrowingWindow"), std::string::npos) << trace;
    EXPECT_NE(trace.find(WindowMessageName(c.message)), std::string::npos) << trace;
    ExpectStillHandling();
  }
  // The timer and the paint go on failing: traced, never shown again.
  const int ticks = window.ticks;
  ASSERT_TRUE(PumpUntil([&] { return window.ticks >= ticks + 3; }));
  window.KillTimer(kFailingTimer);
  for (int i = 0; i < 3; ++i) {
    const int paints = window.paints;
    window.Invalidate();
    // Waits for this paint before the next Invalidate, since pending repaints can merge into one.
    ASSERT_TRUE(PumpUntil([&] { return window.paints > paints; }));
  }
  // A sent command fails the same way: the sender gets 0, and this fault
  // was shown already.
  EXPECT_EQ(window.SendMessage(WM_COMMAND, MAKEWPARAM(kFailingCommand, 0), 0), 0);
  EXPECT_EQ(ErrorsOf(kFailingMessage), 1u);
  EXPECT_EQ(ErrorsOf(WM_COMMAND), 1u);
  EXPECT_EQ(ErrorsOf(WM_TIMER), 1u);
  EXPECT_EQ(ErrorsOf(WM_PAINT), 1u);
  // Four cases, four reports: the repeated ticks and paints and the sent command added nothing.
  EXPECT_EQ(errors.size(), 4u);
  ExpectStillHandling();
}

TEST_F(HandlerErrorsTest, AFaultRepeatedWhileItsBoxIsUpShowsNoSecondBox) {
  Make();
  int depth = 0;
  int deepest = 0;
  int failuresDuringBox = 0;
  // The hook runs a nested loop, as a message box does; the same notice
  // keeps arriving (and failing) under it.
  onError = [&](const WindowHandlerError&) {
    deepest = std::max(deepest, ++depth);
    // The failure that opened the box is already counted: failedPosts is 1 here, the loop runs
    // until it is 4, and the difference is 3.
    const int failed = window.failedPosts;
    for (int i = 0; i < 3; ++i) window.PostMessage(kFailingMessage);
    PumpUntil([&] { return window.failedPosts >= failed + 3; });
    failuresDuringBox = window.failedPosts - failed;
    --depth;
  };
  window.PostMessage(kFailingMessage);
  // The report is counted while the hook is still running, so depth must also be back at 0 before
  // the results are read.
  ASSERT_TRUE(PumpUntil([&] { return ErrorsOf(kFailingMessage) == 1 && depth == 0; }));
  EXPECT_EQ(failuresDuringBox, 3);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(errors.size(), 1u);
  ExpectStillHandling();
}

TEST_F(HandlerErrorsTest, ACreationErrorGoesToTheCreator) {
  window.failCreate = true;
  EXPECT_THROW(window.Create(nullptr, WS_POPUP, RECT{0, 0, 50, 50}), std::runtime_error);
  EXPECT_TRUE(errors.empty());
  // Clears what the failed creation left, so that the same object can be created again.
  window.DestroyWindow();
  window.failCreate = false;
  Make();
  ExpectStillHandling();
}

TEST_F(HandlerErrorsTest, ASenderOnAnotherThreadIsReleased) {
  Make();
  std::atomic<bool> done{false};
  // Starts at -1 so that the expected 0 must come from SendMessage.
  LRESULT result = -1;
  std::thread sender([&] {
    result = ::SendMessage(window.GetSafeHwnd(), kFailingMessage, 0, 0);
    done = true;
  });
  // This thread has to pump before it joins: the sender waits for the window's thread to handle
  // the message.
  const bool released = PumpUntil([&] { return done.load(); });
  // Joined before the ASSERT, which may leave the test; destroying a joinable std::thread ends the
  // process.
  sender.join();
  ASSERT_TRUE(released);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ErrorsOf(kFailingMessage), 1u);
  ExpectStillHandling();
}

TEST(HandlerErrorsDefault, TheDefaultHookWritesTheErrorToStderr) {
  ResetShownHandlerErrors();
  // An empty function selects the default hook.
  const WindowHandlerErrorHook previous = SetWindowHandlerErrorHook({});
  ThrowingWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 50, 50}));
  ::testing::internal::CaptureStderr();
  window.SendMessage(WM_COMMAND, MAKEWPARAM(kFailingCommand, 0), 0);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("error: command failed (window"), std::string::npos) << written;
  EXPECT_NE(written.find("WM_COMMAND"), std::string::npos) << written;
  window.DestroyWindow();
  SetWindowHandlerErrorHook(previous);
  ResetShownHandlerErrors();
}

TEST(HandlerErrorsDefault, AnErrorOutsideAnyWindowIsReportedTheSameWay) {
  ResetShownHandlerErrors();
  std::vector<WindowHandlerError> seen;
  const WindowHandlerErrorHook previous =
      SetWindowHandlerErrorHook([&](const WindowHandlerError& error) { seen.push_back(error); });
  for (int i = 0; i < 2; ++i) {
    // Each pass makes a new exception object, so the single report shows that repeats are not told
    // by object identity.
    ReportUncaughtError("event loop", std::make_exception_ptr(std::runtime_error("slot failed")));
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].error, "slot failed");
  EXPECT_NE(seen[0].text.find("event loop"), std::string::npos);
  // The hook refers to the local vector, so it must be replaced before the test returns.
  SetWindowHandlerErrorHook(previous);
  ResetShownHandlerErrors();
}

}  // namespace

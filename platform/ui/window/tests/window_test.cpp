// The window layer: handles, posted and sent messages with their payload
// rule, timers, capture, input mapped to messages, focus, painting,
// geometry and destruction.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ui/display/display_qt.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/region.h"
#include "platform/ui/gdi/system_colours.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/pending_messages.h"
#include "platform/ui/window/ui_thread_call.h"
#include "platform/ui/window/window.h"
#include "platform/ui/window/window_qt.h"

namespace {

struct Msg {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Records every message; a hook may answer one.
class RecordingWindow : public CWindow {
 public:
  std::vector<Msg> messages;
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> hook;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    LRESULT result = 0;
    if (hook && hook(message, wParam, lParam, &result)) return result;
    return CWindow::WindowProc(message, wParam, lParam);
  }

  std::vector<Msg> Of(UINT message) const {
    std::vector<Msg> out;
    for (const Msg& m : messages) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }
  size_t Count(UINT message) const { return Of(message).size(); }
  void Clear() { messages.clear(); }
};

// A window that paints itself in one colour, optionally with a square.
class SolidWindow : public CWindow {
 public:
  COLORREF color = RGB(0, 0, 0);
  RECT square{};
  COLORREF squareColor = RGB(0, 0, 0);
  int paints = 0;
  bool opaque = false;  // what PaintsOpaque answers (true of what it paints)

  bool PaintsOpaque() const override { return opaque; }

 protected:
  void OnPaint(CDC& dc) override {
    ++paints;
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, color);
    if (!square.IsEmpty()) dc.FillSolidRect(square, squareColor);
  }
};

// A window that paints one rectangle of itself and leaves the rest.
class PartWindow : public CWindow {
 public:
  RECT part{};
  COLORREF color = RGB(0, 0, 0);

 protected:
  void OnPaint(CDC& dc) override { dc.FillSolidRect(part, color); }
};

constexpr UINT kTestMessage = WM_USER + 7;

RECT Rect(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// A top-level frameless window, shown and active.
void MakeTop(CWindow& top, int w = 200, int h = 150) {
  ASSERT_TRUE(top.Create(nullptr, WS_POPUP | WS_VISIBLE, Rect(40, 30, w, h)));
  top.GetWidget()->activateWindow();
  PumpUntil([&] { return QApplication::activeWindow() == top.GetWidget(); }, 3000);
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, modifiers);
  QCoreApplication::sendEvent(target, &event);
}

void SendKey(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text,
             bool autoRepeat = false) {
  QKeyEvent event(type, key, modifiers, text, autoRepeat);
  QCoreApplication::sendEvent(target, &event);
}

// ---- handles -----------------------------------------------------------------------------------------

TEST(WindowHandles, LiveWindowsHaveNumbersThatAreNeverReused) {
  RecordingWindow a;
  ASSERT_TRUE(a.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  const HWND first = a.GetSafeHwnd();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsWindow(first));
  EXPECT_EQ(CWindow::FromHandle(first), &a);
  EXPECT_EQ(a.Count(WM_CREATE), 1u);

  ASSERT_TRUE(a.DestroyWindow());
  EXPECT_EQ(a.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(CWindow::FromHandle(first), nullptr);
  EXPECT_EQ(a.Count(WM_DESTROY), 1u);
  EXPECT_FALSE(a.DestroyWindow());

  // The same object made again gets another number; the old one stays dead.
  ASSERT_TRUE(a.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  EXPECT_NE(a.GetSafeHwnd(), first);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(IsWindow(nullptr));
}

TEST(WindowHandles, CreateFailsWithoutParentForChildOrWhenOnCreateRefuses) {
  RecordingWindow orphan;
  EXPECT_FALSE(orphan.Create(nullptr, WS_CHILD | WS_VISIBLE, Rect(0, 0, 10, 10)));
  EXPECT_EQ(orphan.GetSafeHwnd(), nullptr);

  RecordingWindow refusing;
  refusing.hook = [](UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  EXPECT_FALSE(refusing.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  EXPECT_EQ(refusing.GetSafeHwnd(), nullptr);
  EXPECT_EQ(refusing.Count(WM_DESTROY), 1u);

  RecordingWindow twice;
  ASSERT_TRUE(twice.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  EXPECT_FALSE(twice.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
}

// ---- posted and sent messages ----------------------------------------------------------------------------

TEST(WindowMessages, PostedMessagesFromSeveralThreadsArriveInOrderWithTheirIntegers) {
  RecordingWindow target;
  ASSERT_TRUE(target.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  target.Clear();
  const HWND hwnd = target.GetSafeHwnd();
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([hwnd, t] {
      for (int i = 0; i < kEach; ++i) {
        // lParam uses the full width, negative values included.
        const LPARAM big = (static_cast<LPARAM>(t) << 40) - i;
        EXPECT_TRUE(PostMessage(hwnd, kTestMessage, static_cast<WPARAM>(t * 100000 + i), big));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Posted from the UI thread after the workers finished: arrives last.
  ASSERT_TRUE(PostMessage(hwnd, kTestMessage + 1, 11, 22));
  ASSERT_TRUE(PumpUntil([&] { return target.Count(kTestMessage + 1) == 1; }));

  const auto got = target.Of(kTestMessage);
  ASSERT_EQ(got.size(), static_cast<size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const Msg& m : got) {
    const int t = static_cast<int>(m.wParam / 100000);
    const int i = static_cast<int>(m.wParam % 100000);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(i, next[t]) << "thread " << t;
    EXPECT_EQ(m.lParam, (static_cast<LPARAM>(t) << 40) - i);
    next[t] = i + 1;
  }
  EXPECT_EQ(target.messages.back().message, kTestMessage + 1u);
  EXPECT_EQ(target.messages.back().wParam, 11u);
  EXPECT_EQ(target.messages.back().lParam, 22);
}

// The pump in-process libraries call while they wait: it delivers what is
// waiting, and answers FALSE once the program is asked to quit.
TEST(WindowMessages, TheHostPumpDeliversWaitingMessagesAndSeesAQuitRequest) {
  RecordingWindow target;
  ASSERT_TRUE(target.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  target.Clear();
  ASSERT_TRUE(PostMessage(target.GetSafeHwnd(), kTestMessage, 3, 4));
  EXPECT_TRUE(CorvalaHostPumpMessage());
  ASSERT_EQ(target.Count(kTestMessage), 1u);
  std::thread([] { QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit)); }).join();
  EXPECT_FALSE(CorvalaHostPumpMessage());
  bool fromWorker = false;
  std::thread([&] { fromWorker = CorvalaHostPumpMessage() != FALSE; }).join();
  EXPECT_TRUE(fromWorker);
  // The quit stays requested until the application's own loop runs; one
  // short run clears it, so that the tests after this one can run loops.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

// A call queued from a worker runs on the UI thread between the messages
// posted before and after it, and sees what the worker wrote before
// queueing it (a plain variable: the thread sanitizer build checks the
// hand-over is ordered).
TEST(WindowMessages, ACallQueuedForTheUiThreadRunsThereInOrderWithPostedMessages) {
  RecordingWindow target;
  ASSERT_TRUE(target.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  target.Clear();
  const HWND hwnd = target.GetSafeHwnd();
  int written = 0;
  std::vector<int> seen;
  std::thread::id ranOn;
  std::thread worker([&] {
    EXPECT_TRUE(PostMessage(hwnd, kTestMessage, 1, 0));
    written = 42;
    EXPECT_TRUE(PostToUiThread([&] {
      ranOn = std::this_thread::get_id();
      seen.push_back(written);
      seen.push_back(static_cast<int>(target.Count(kTestMessage)));
    }));
    EXPECT_TRUE(PostMessage(hwnd, kTestMessage, 2, 0));
  });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return target.Count(kTestMessage) == 2; }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // The value written, and only the first message before the call.
  EXPECT_EQ(seen, (std::vector<int>{42, 1}));
}

TEST(WindowMessages, RemovePendingMessagesDropsOnlyEarlierPostsOfThatMessageToThatWindow) {
  RecordingWindow target;
  RecordingWindow other;
  ASSERT_TRUE(target.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  ASSERT_TRUE(other.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  target.Clear();
  other.Clear();
  const HWND hwnd = target.GetSafeHwnd();
  // Stale notices from a worker, then the receiver forgets them.
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) PostMessage(hwnd, kTestMessage, static_cast<WPARAM>(i), 40);
  });
  worker.join();
  ASSERT_TRUE(PostMessage(hwnd, kTestMessage + 1, 1, 0));
  ASSERT_TRUE(PostMessage(other.GetSafeHwnd(), kTestMessage, 2, 0));
  RemovePendingMessages(hwnd, kTestMessage);
  // Posted after the removal: arrives.
  ASSERT_TRUE(PostMessage(hwnd, kTestMessage, 99, 0));
  ASSERT_TRUE(PostMessage(hwnd, kTestMessage + 2, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return target.Count(kTestMessage + 2) == 1; }));

  const auto kept = target.Of(kTestMessage);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].wParam, 99u);
  EXPECT_EQ(target.Count(kTestMessage + 1), 1u);
  ASSERT_TRUE(PumpUntil([&] { return other.Count(kTestMessage) == 1; }));

  // A second removal with nothing pending leaves later posts alone.
  RemovePendingMessages(hwnd, kTestMessage);
  target.Clear();
  ASSERT_TRUE(PostMessage(hwnd, kTestMessage, 5, 0));
  ASSERT_TRUE(PumpUntil([&] { return target.Count(kTestMessage) == 1; }));
}

// What a module carrying its own window layer does as it is unloaded:
// every queued message and call is dropped at once (payloads freed, calls
// unrun), and the layer goes on working for later posts.
TEST(WindowMessages, DropAllQueuedMessagesDropsPostsAndCallsAtOnce) {
  static std::atomic<int> freed{0};
  struct Block {
    ~Block() { ++freed; }
  };
  constexpr UINT kBuffer = WM_USER + 301;
  RegisterMessagePayload(kBuffer, &DeletePayload<Block>);
  freed = 0;
  RecordingWindow target;
  ASSERT_TRUE(target.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  PumpPending();
  target.Clear();
  bool ran = false;
  ASSERT_TRUE(target.PostMessage(kTestMessage, 1, 0));
  ASSERT_TRUE(target.PostMessage(kBuffer, 0, reinterpret_cast<LPARAM>(new Block)));
  ASSERT_TRUE(PostToUiThread([&ran] { ran = true; }));

  DropAllQueuedMessages();
  EXPECT_EQ(freed, 1);
  PumpPending();
  EXPECT_EQ(target.Count(kTestMessage), 0u);
  EXPECT_EQ(target.Count(kBuffer), 0u);
  EXPECT_FALSE(ran);

  ASSERT_TRUE(target.PostMessage(kTestMessage, 2, 0));
  ASSERT_TRUE(PostToUiThread([&ran] { ran = true; }));
  EXPECT_TRUE(PumpUntil([&] { return target.Count(kTestMessage) == 1 && ran; }));
}

TEST(WindowMessages, MessagesToWindowsThatAreGoneAreDroppedAndTheirPayloadFreed) {
  static std::atomic<int> freed{0};
  struct Block {
    int value;
    ~Block() { ++freed; }
  };
  constexpr UINT kBuffer = WM_USER + 300;
  RegisterMessagePayload(kBuffer, &DeletePayload<Block>);
  freed = 0;

  RecordingWindow receiver;
  ASSERT_TRUE(receiver.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  std::vector<std::unique_ptr<Block>> kept;
  receiver.hook = [&kept](UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m == kBuffer) kept.emplace_back(reinterpret_cast<Block*>(l));  // the receiver owns it
    return false;
  };

  // Delivered: the receiver gets the block, the layer frees nothing.
  ASSERT_TRUE(receiver.PostMessage(kBuffer, 0, reinterpret_cast<LPARAM>(new Block{1})));
  ASSERT_TRUE(PumpUntil([&] { return kept.size() == 1; }));
  EXPECT_EQ(kept[0]->value, 1);
  EXPECT_EQ(freed, 0);

  // Queued from several threads, then the window goes before they arrive.
  const HWND hwnd = receiver.GetSafeHwnd();
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([hwnd] {
      for (int i = 0; i < 20; ++i) PostMessage(hwnd, kBuffer, 0, reinterpret_cast<LPARAM>(new Block{2}));
    });
  }
  for (auto& thread : threads) thread.join();
  receiver.DestroyWindow();
  PumpPending();
  EXPECT_EQ(freed, 60);
  EXPECT_EQ(kept.size(), 1u);

  // Posted to a handle that is already dead: refused, block freed at once.
  EXPECT_FALSE(PostMessage(hwnd, kBuffer, 0, reinterpret_cast<LPARAM>(new Block{3})));
  EXPECT_EQ(freed, 61);
  // Sent to a dead handle: the same rule.
  EXPECT_EQ(SendMessage(hwnd, kBuffer, 0, reinterpret_cast<LPARAM>(new Block{4})), 0);
  EXPECT_EQ(freed, 62);
  // Messages without a registered payload are simply dropped.
  EXPECT_FALSE(PostMessage(hwnd, kTestMessage, 1, 2));
  EXPECT_EQ(freed, 62);

  kept.clear();
  EXPECT_EQ(freed, 63);
  RegisterMessagePayload(kBuffer, nullptr);
}

TEST(WindowMessages, AWParamPayloadIsFreedWhenItsWindowIsGone) {
  static std::atomic<int> freed{0};
  struct Block {
    ~Block() { ++freed; }
  };
  constexpr UINT kBuffer = WM_USER + 301;
  RegisterMessageWParamPayload(kBuffer, &DeletePayload<Block>);
  freed = 0;

  RecordingWindow receiver;
  ASSERT_TRUE(receiver.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  const HWND hwnd = receiver.GetSafeHwnd();
  // lParam is a plain number here and must not be taken for a block.
  ASSERT_TRUE(PostMessage(hwnd, kBuffer, reinterpret_cast<WPARAM>(new Block), 7));
  receiver.DestroyWindow();
  PumpPending();
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(PostMessage(hwnd, kBuffer, reinterpret_cast<WPARAM>(new Block), 7));
  EXPECT_EQ(freed, 2);
  EXPECT_FALSE(PostMessage(hwnd, kBuffer, 0, 7));  // no block, nothing to free
  EXPECT_EQ(freed, 2);
  RegisterMessageWParamPayload(kBuffer, nullptr);
}

TEST(WindowMessages, SendMessageCallsAtOnceOnTheUiThreadAndBlocksFromOthers) {
  RecordingWindow target;
  ASSERT_TRUE(target.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  std::thread::id handledOn;
  target.hook = [&handledOn](UINT m, WPARAM w, LPARAM l, LRESULT* r) {
    if (m != kTestMessage) return false;
    handledOn = std::this_thread::get_id();
    *r = static_cast<LRESULT>(w) * 1000 + l;
    return true;
  };
  EXPECT_EQ(SendMessage(target.GetSafeHwnd(), kTestMessage, 4, 2), 4002);
  EXPECT_EQ(target.SendMessage(kTestMessage, 5, 3), 5003);
  EXPECT_EQ(handledOn, std::this_thread::get_id());

  std::atomic<bool> done{false};
  LRESULT fromWorker = 0;
  const HWND hwnd = target.GetSafeHwnd();
  std::thread worker([&] {
    fromWorker = SendMessage(hwnd, kTestMessage, 7, 9);
    done = true;
  });
  // The worker waits until the UI thread handles the message.
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(fromWorker, 7009);
  EXPECT_EQ(handledOn, std::this_thread::get_id());

  // A send whose window goes before it is handled returns 0.
  std::atomic<bool> queued{false};
  std::atomic<bool> doneLate{false};
  LRESULT late = -1;
  std::thread lateWorker([&] {
    queued = true;
    late = SendMessage(hwnd, kTestMessage, 1, 1);
    doneLate = true;
  });
  while (!queued) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  target.DestroyWindow();
  ASSERT_TRUE(PumpUntil([&] { return doneLate.load(); }));
  lateWorker.join();
  EXPECT_EQ(late, 0);
}

TEST(WindowMessages, AWindowMayDestroyItselfWhileHandlingAMessage) {
  auto window = std::make_unique<RecordingWindow>();
  ASSERT_TRUE(window->Create(nullptr, WS_POPUP | WS_VISIBLE, Rect(0, 0, 20, 20)));
  RecordingWindow* raw = window.get();
  raw->hook = [raw](UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == kTestMessage) raw->DestroyWindow();
    return false;
  };
  const HWND hwnd = raw->GetSafeHwnd();
  ASSERT_TRUE(PostMessage(hwnd, kTestMessage, 0, 0));
  ASSERT_TRUE(PostMessage(hwnd, kTestMessage + 1, 0, 0));  // dropped: the window is gone by then
  PumpPending();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(raw->Count(WM_DESTROY), 1u);
  EXPECT_EQ(raw->Count(kTestMessage + 1), 0u);
  window.reset();
  PumpPending();
}

// ---- timers ----------------------------------------------------------------------------------------------------

TEST(WindowTimers, TimersFireOnTimerUntilKilled) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
  EXPECT_EQ(window.SetTimer(101, 15), 101u);
  EXPECT_EQ(window.SetTimer(120, 15), 120u);
  EXPECT_EQ(window.SetTimer(0, 15), 0u);
  auto fired = [&](UINT_PTR id) {
    size_t n = 0;
    for (const Msg& m : window.Of(WM_TIMER)) n += m.wParam == id;
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return fired(101) >= 2 && fired(120) >= 2; }));
  EXPECT_TRUE(window.KillTimer(101));
  EXPECT_FALSE(window.KillTimer(101));
  PumpPending();
  const size_t stopped = fired(101);
  ASSERT_TRUE(PumpUntil([&] { return fired(120) >= 6; }));
  EXPECT_EQ(fired(101), stopped);
  for (const Msg& m : window.Of(WM_TIMER)) EXPECT_TRUE(m.wParam == 101 || m.wParam == 120);
  // Destroying the window ends its timers.
  window.DestroyWindow();
  PumpPending();
  EXPECT_FALSE(window.KillTimer(120));
}

// ---- input -------------------------------------------------------------------------------------------------------

TEST(WindowInput, MouseEventsBecomeMessagesWithKeyFlagsAndClientPoints) {
  RecordingWindow top;
  MakeTop(top);
  RecordingWindow child;
  ASSERT_TRUE(child.Create(&top, WS_CHILD | WS_VISIBLE, Rect(20, 10, 60, 40), 5));
  QWidget* w = child.GetWidget();
  child.Clear();
  top.Clear();

  SendMouse(w, QEvent::MouseMove, {3, 4}, Qt::NoButton, Qt::NoButton);
  SendMouse(w, QEvent::MouseButtonPress, {5, 6}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  SendMouse(w, QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  SendMouse(w, QEvent::MouseButtonDblClick, {7, 8}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(w, QEvent::MouseButtonPress, {9, 1}, Qt::RightButton, Qt::RightButton);
  SendMouse(w, QEvent::MouseButtonRelease, {9, 1}, Qt::RightButton, Qt::NoButton);

  struct Expected {
    UINT message;
    WPARAM flags;
    int x, y;
  };
  const Expected expected[] = {
      {WM_MOUSEMOVE, 0, 3, 4},
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 5, 6},
      {WM_LBUTTONUP, MK_CONTROL, 5, 6},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, 7, 8},
      {WM_RBUTTONDOWN, MK_RBUTTON, 9, 1},
      {WM_RBUTTONUP, 0, 9, 1},
  };
  ASSERT_EQ(child.messages.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(child.messages[i].message, expected[i].message) << i;
    EXPECT_EQ(child.messages[i].wParam, expected[i].flags) << i;
    EXPECT_EQ(GET_X_LPARAM(child.messages[i].lParam), expected[i].x) << i;
    EXPECT_EQ(GET_Y_LPARAM(child.messages[i].lParam), expected[i].y) << i;
  }
  // Mouse input does not travel on to the parent.
  EXPECT_EQ(top.Count(WM_LBUTTONDOWN), 0u);
  EXPECT_EQ(top.Count(WM_MOUSEMOVE), 0u);

  // The wheel: delta in the high word, screen point; unhandled it goes to
  // the parent, as the default window procedure does.
  child.Clear();
  QWheelEvent wheel(QPointF(4, 4), QPointF(w->mapToGlobal(QPoint(4, 4))), QPoint(), QPoint(0, -240),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &wheel);
  ASSERT_EQ(child.Count(WM_MOUSEWHEEL), 1u);
  const Msg m = child.Of(WM_MOUSEWHEEL)[0];
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.wParam), -240);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(m.wParam), MK_CONTROL);
  const QPoint global = w->mapToGlobal(QPoint(4, 4));
  EXPECT_EQ(GET_X_LPARAM(m.lParam), global.x());
  EXPECT_EQ(top.Count(WM_MOUSEWHEEL), 1u);
}

TEST(WindowInput, MouseLeaveArrivesOnceAfterTracking) {
  RecordingWindow top;
  MakeTop(top);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(top.GetWidget(), &leave);
  EXPECT_EQ(top.Count(WM_MOUSELEAVE), 0u);
  top.TrackMouseLeave();
  QCoreApplication::sendEvent(top.GetWidget(), &leave);
  QCoreApplication::sendEvent(top.GetWidget(), &leave);
  EXPECT_EQ(top.Count(WM_MOUSELEAVE), 1u);
}

TEST(WindowInput, QtKeysMapToVirtualKeyCodes) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    UINT vk;
  };
  const Case cases[] = {
      {Qt::Key_A, Qt::NoModifier, 'A'},
      {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
      {Qt::Key_5, Qt::NoModifier, '5'},
      {Qt::Key_5, Qt::KeypadModifier, VK_NUMPAD0 + 5},
      {Qt::Key_Tab, Qt::NoModifier, VK_TAB},
      {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
      {Qt::Key_Return, Qt::NoModifier, VK_RETURN},
      {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
      {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE},
      {Qt::Key_Left, Qt::NoModifier, VK_LEFT},
      {Qt::Key_Up, Qt::NoModifier, VK_UP},
      {Qt::Key_Right, Qt::NoModifier, VK_RIGHT},
      {Qt::Key_Down, Qt::NoModifier, VK_DOWN},
      {Qt::Key_PageUp, Qt::NoModifier, VK_PRIOR},
      {Qt::Key_Delete, Qt::NoModifier, VK_DELETE},
      {Qt::Key_F1, Qt::NoModifier, VK_F1},
      {Qt::Key_F12, Qt::NoModifier, VK_F1 + 11},
      {Qt::Key_Plus, Qt::NoModifier, VK_OEM_PLUS},
      {Qt::Key_Equal, Qt::NoModifier, VK_OEM_PLUS},
      {Qt::Key_Minus, Qt::NoModifier, VK_OEM_MINUS},
      {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD},
      {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT},
      {Qt::Key_Shift, Qt::ShiftModifier, VK_SHIFT},
      {Qt::Key_Control, Qt::ControlModifier, VK_CONTROL},
      {Qt::Key_Space, Qt::NoModifier, VK_SPACE},
      {Qt::Key_unknown, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyFromQtKey(c.key, c.modifiers), c.vk) << std::hex << c.key;
  }
}

TEST(WindowInput, KeysArriveAsKeyDownCharAndKeyUpWithTabKeptFromQtFocusChain) {
  RecordingWindow top;
  MakeTop(top);
  RecordingWindow a, b;
  ASSERT_TRUE(a.Create(&top, WS_CHILD | WS_VISIBLE, Rect(0, 0, 50, 50), 1));
  ASSERT_TRUE(b.Create(&top, WS_CHILD | WS_VISIBLE, Rect(60, 0, 50, 50), 2));
  a.SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == &a; }));
  a.Clear();

  SHORT shiftDuringTab = 0;
  a.hook = [&shiftDuringTab](UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_KEYDOWN && w == VK_TAB) shiftDuringTab = GetKeyState(VK_SHIFT);
    return false;
  };
  QWidget* w = a.GetWidget();
  SendKey(w, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  SendKey(w, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
  SendKey(w, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true);  // auto-repeat: no key-up
  SendKey(w, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  SendKey(w, QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, "");

  const auto downs = a.Of(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(LOWORD(downs[0].lParam), 1);
  EXPECT_EQ(downs[0].lParam & (LPARAM{1} << 30), 0);
  EXPECT_NE(downs[1].lParam & (LPARAM{1} << 30), 0);  // repeated: was down before
  EXPECT_EQ(downs[2].wParam, VK_TAB);
  const auto chars = a.Of(WM_CHAR);
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('a'));
  ASSERT_EQ(a.Count(WM_KEYUP), 1u);
  EXPECT_EQ(a.Of(WM_KEYUP)[0].wParam, static_cast<WPARAM>('A'));
  // Shift+Tab reached the window (Qt did not move its own focus) with the
  // Shift state readable while it is handled.
  EXPECT_LT(shiftDuringTab, 0);
  EXPECT_EQ(GetFocus(), &a);
}

TEST(WindowInput, CaptureSendsEveryMouseMessageToTheCapturingWindow) {
  RecordingWindow top;
  MakeTop(top);
  RecordingWindow a, b;
  ASSERT_TRUE(a.Create(&top, WS_CHILD | WS_VISIBLE, Rect(0, 0, 50, 50), 1));
  ASSERT_TRUE(b.Create(&top, WS_CHILD | WS_VISIBLE, Rect(100, 0, 50, 50), 2));
  QWindow* window = top.GetWidget()->windowHandle();
  ASSERT_NE(window, nullptr);
  auto pressAt = [window](QPoint p) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(window->mapToGlobal(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(window->mapToGlobal(p)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
  };
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(a.SetCapture(), nullptr);
  EXPECT_EQ(GetCapture(), &a);
  pressAt({120, 20});  // over b
  ASSERT_EQ(a.Count(WM_LBUTTONDOWN), 1u);
  EXPECT_EQ(b.Count(WM_LBUTTONDOWN), 0u);
  // In a's client coordinates.
  EXPECT_EQ(GET_X_LPARAM(a.Of(WM_LBUTTONDOWN)[0].lParam), 120);

  // Taking the capture away tells the old holder.
  EXPECT_EQ(b.SetCapture(), &a);
  ASSERT_EQ(a.Count(WM_CAPTURECHANGED), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(a.Of(WM_CAPTURECHANGED)[0].lParam), b.GetSafeHwnd());
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(b.Count(WM_CAPTURECHANGED), 1u);
  EXPECT_EQ(GetCapture(), nullptr);
  pressAt({20, 20});
  pressAt({120, 20});
  EXPECT_EQ(a.Count(WM_LBUTTONDOWN), 2u);
  EXPECT_EQ(b.Count(WM_LBUTTONDOWN), 1u);
}

TEST(WindowInput, FocusMessagesNameTheOtherWindow) {
  RecordingWindow top;
  MakeTop(top);
  RecordingWindow a, b;
  ASSERT_TRUE(a.Create(&top, WS_CHILD | WS_VISIBLE, Rect(0, 0, 50, 50), 1));
  ASSERT_TRUE(b.Create(&top, WS_CHILD | WS_VISIBLE, Rect(60, 0, 50, 50), 2));
  a.SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return a.Count(WM_SETFOCUS) == 1; }));
  EXPECT_EQ(b.SetFocus(), &a);
  EXPECT_EQ(GetFocus(), &b);
  ASSERT_EQ(a.Count(WM_KILLFOCUS), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(a.Of(WM_KILLFOCUS)[0].wParam), b.GetSafeHwnd());
  ASSERT_EQ(b.Count(WM_SETFOCUS), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(b.Of(WM_SETFOCUS)[0].wParam), a.GetSafeHwnd());
}

// ---- painting -----------------------------------------------------------------------------------------------------

TEST(WindowPaint, WindowsPaintThroughTheirDeviceContextChildrenOverParents) {
  SolidWindow top;
  top.color = RGB(10, 20, 30);
  top.square = Rect(150, 100, 20, 20);
  top.squareColor = RGB(250, 0, 0);
  MakeTop(top, 200, 150);
  SolidWindow child;
  child.color = RGB(0, 200, 0);
  ASSERT_TRUE(child.Create(&top, WS_CHILD | WS_VISIBLE, Rect(10, 20, 30, 40)));

  const QImage shot = top.GetWidget()->grab().toImage();
  ASSERT_EQ(shot.width(), 200);
  EXPECT_EQ(Pixel(shot, 5, 5), 0x0A141Eu);     // parent's colour
  EXPECT_EQ(Pixel(shot, 10, 20), 0x00C800u);   // child's top-left
  EXPECT_EQ(Pixel(shot, 39, 59), 0x00C800u);   // child's bottom-right
  EXPECT_EQ(Pixel(shot, 40, 60), 0x0A141Eu);
  EXPECT_EQ(Pixel(shot, 155, 105), 0xFA0000u);  // square in COLORREF red
  EXPECT_GT(child.paints, 0);

  // A changed colour shows after Invalidate.
  child.color = RGB(0, 0, 255);
  child.Invalidate(FALSE);
  const QImage again = top.GetWidget()->grab().toImage();
  EXPECT_EQ(Pixel(again, 20, 30), 0x0000FFu);
}

// A child of `top` at (10, 20), 80 x 60, painted red on the screen and
// destroyed: its pixel buffers go to the next windows of its size.
void LeaveRedBuffersBehind(CWindow& top) {
  SolidWindow red;
  red.color = RGB(255, 0, 0);
  red.opaque = true;
  ASSERT_TRUE(red.Create(&top, WS_CHILD | WS_VISIBLE, Rect(10, 20, 80, 60)));
  const QImage shot = top.GetWidget()->grab().toImage();
  ASSERT_EQ(Pixel(shot, 50, 50), 0xFF0000u);
  ASSERT_TRUE(red.DestroyWindow());
  PumpPending();
}

TEST(WindowPaint, WhatAWindowLeavesUnpaintedIsBlackNotWhatItsBufferHeldBefore) {
  SolidWindow top;
  top.color = RGB(10, 20, 30);
  MakeTop(top, 200, 150);
  LeaveRedBuffersBehind(top);

  // The new window of the same size paints its left half only.
  PartWindow part;
  part.part = Rect(0, 0, 40, 60);
  part.color = RGB(0, 0, 255);
  ASSERT_TRUE(part.Create(&top, WS_CHILD | WS_VISIBLE, Rect(10, 20, 80, 60)));
  QImage shot = top.GetWidget()->grab().toImage();
  EXPECT_EQ(Pixel(shot, 10, 20), 0x0000FFu);
  EXPECT_EQ(Pixel(shot, 49, 79), 0x0000FFu);
  for (const QPoint p : {QPoint(50, 20), QPoint(89, 20), QPoint(70, 50), QPoint(89, 79)}) {
    EXPECT_EQ(Pixel(shot, p.x(), p.y()), 0u) << p.x() << "," << p.y();
  }
  EXPECT_EQ(Pixel(shot, 90, 50), 0x0A141Eu);

  // Grown: the added pixels are black too, what it painted stays.
  part.MoveWindow(10, 20, 100, 70);
  shot = top.GetWidget()->grab().toImage();
  EXPECT_EQ(Pixel(shot, 30, 40), 0x0000FFu);
  EXPECT_EQ(Pixel(shot, 100, 50), 0u);
  EXPECT_EQ(Pixel(shot, 70, 85), 0u);
  EXPECT_EQ(Pixel(shot, 109, 89), 0u);
  EXPECT_EQ(Pixel(shot, 110, 50), 0x0A141Eu);
}

TEST(WindowPaint, AWindowThatPaintsOpaqueShowsWhatAnyOtherWindowShows) {
  // The same window drawn each way over a buffer another window left: the
  // same pixels, at the first paint, after a partial repaint and after
  // growing.
  QImage shots[2][3];
  for (const bool opaque : {false, true}) {
    SolidWindow top;
    top.color = RGB(10, 20, 30);
    MakeTop(top, 200, 150);
    LeaveRedBuffersBehind(top);
    SolidWindow child;
    child.color = RGB(0, 200, 0);
    child.square = Rect(5, 5, 10, 10);
    child.squareColor = RGB(1, 2, 3);
    child.opaque = opaque;
    ASSERT_TRUE(child.Create(&top, WS_CHILD | WS_VISIBLE, Rect(10, 20, 80, 60)));
    child.SetKeepsPixels(true);
    shots[opaque][0] = top.GetWidget()->grab().toImage();
    child.color = RGB(0, 0, 200);
    RECT part = Rect(20, 20, 30, 10);
    child.InvalidateRect(&part, FALSE);
    shots[opaque][1] = top.GetWidget()->grab().toImage();
    child.MoveWindow(10, 20, 120, 90);
    shots[opaque][2] = top.GetWidget()->grab().toImage();
    EXPECT_EQ(child.paints, 3) << opaque;
  }
  for (int step = 0; step < 3; ++step) {
    ASSERT_EQ(shots[0][step].size(), shots[1][step].size()) << step;
    EXPECT_TRUE(shots[0][step].convertToFormat(QImage::Format_RGB32) ==
                shots[1][step].convertToFormat(QImage::Format_RGB32))
        << step;
  }
  EXPECT_EQ(Pixel(shots[1][0], 50, 50), 0x00C800u);
  EXPECT_EQ(Pixel(shots[1][0], 16, 26), 0x010203u);
  EXPECT_EQ(Pixel(shots[1][1], 35, 45), 0x0000C8u);
  EXPECT_EQ(Pixel(shots[1][1], 50, 50), 0x00C800u);
  EXPECT_EQ(Pixel(shots[1][2], 120, 100), 0x0000C8u);
}

TEST(WindowPaint, RenderedIntoAnImageAtAnOffsetOrPartlyAWindowShowsWhatAGrabShows) {
  SolidWindow top;
  top.color = RGB(10, 20, 30);
  top.square = Rect(150, 100, 20, 20);
  top.squareColor = RGB(250, 0, 0);
  MakeTop(top, 200, 150);
  SolidWindow child;
  child.color = RGB(0, 200, 0);
  child.square = Rect(3, 4, 5, 6);
  child.squareColor = RGB(1, 2, 3);
  ASSERT_TRUE(child.Create(&top, WS_CHILD | WS_VISIBLE, Rect(10, 20, 60, 40)));
  child.SetKeepsPixels(true);
  PartWindow part;
  part.part = Rect(0, 0, 20, 30);
  part.color = RGB(0, 0, 255);
  ASSERT_TRUE(part.Create(&top, WS_CHILD | WS_VISIBLE, Rect(100, 20, 40, 30)));
  const QImage grabbed = top.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(grabbed.size(), QSize(200, 150));
  ASSERT_EQ(Pixel(grabbed, 13, 24), 0x010203u);
  // The grab shows the windows' pixels as the display composes them.
  for (const auto& [window, place] : {std::pair<CWindow*, QRect>{&child, QRect(10, 20, 60, 40)},
                                      std::pair<CWindow*, QRect>{&part, QRect(100, 20, 40, 30)}}) {
    const QImage composed = ComposeDisplayWindow(window->GetSafeHwnd());
    ASSERT_EQ(composed.size(), place.size());
    int wrong = 0;
    for (int y = 0; y < place.height(); ++y) {
      for (int x = 0; x < place.width(); ++x) {
        wrong += Pixel(composed, x, y) != Pixel(grabbed, place.x() + x, place.y() + y);
      }
    }
    EXPECT_EQ(wrong, 0) << place.x();
  }
  // The screen shows the same (its backing store, filled by the event loop).
  QWidget* widget = top.GetWidget();
  PumpPending();
  const QImage onScreen =
      widget->screen()->grabWindow(widget->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(onScreen.size(), grabbed.size());
  int differing = 0;
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) differing += Pixel(onScreen, x, y) != Pixel(grabbed, x, y);
  }
  EXPECT_EQ(differing, 0);

  // Into images of each format (32-bit ones take the window's pixels
  // straight, others through the composed picture), whole or a part, at an
  // offset: the grab's pixels where the window is rendered, the image's
  // own colour everywhere else.
  struct Case {
    QImage::Format format;
    QPoint offset;
    QRegion source;  // empty: the whole window
  };
  const QRegion someParts = QRegion(0, 0, 50, 50) + QRegion(90, 10, 60, 60) + QRegion(140, 90, 60, 60);
  const Case cases[] = {
      {QImage::Format_RGB32, QPoint(0, 0), QRegion()},
      {QImage::Format_ARGB32_Premultiplied, QPoint(0, 0), QRegion()},
      {QImage::Format_RGB32, QPoint(7, 5), QRegion()},
      {QImage::Format_RGB32, QPoint(7, 5), someParts},
      {QImage::Format_ARGB32_Premultiplied, QPoint(3, 11), someParts},
      {QImage::Format_RGB16, QPoint(7, 5), someParts},
  };
  for (const Case& c : cases) {
    QImage image(220, 170, c.format);
    image.fill(QColor(255, 0, 255));
    top.GetWidget()->render(&image, c.offset, c.source);
    const QImage shown = image.convertToFormat(QImage::Format_RGB32);
    const QRegion rendered = (c.source.isEmpty() ? QRegion(0, 0, 200, 150) : c.source);
    QImage expected(220, 170, QImage::Format_RGB32);
    for (int y = 0; y < 170; ++y) {
      for (int x = 0; x < 220; ++x) {
        const QPoint inWindow = QPoint(x, y) - c.offset;
        expected.setPixel(x, y, rendered.contains(inWindow) ? grabbed.pixel(inWindow) : qRgb(255, 0, 255));
      }
    }
    // In the image's own format (16-bit colours are coarser).
    expected = expected.convertToFormat(c.format).convertToFormat(QImage::Format_RGB32);
    int wrong = 0;
    for (int y = 0; y < 170; ++y) {
      for (int x = 0; x < 220; ++x) wrong += Pixel(shown, x, y) != Pixel(expected, x, y);
    }
    EXPECT_EQ(wrong, 0) << c.format << " at " << c.offset.x() << "," << c.offset.y();
  }
}

TEST(WindowPaint, EraseFillsWithTheBackgroundColourWhenAsked) {
  RecordingWindow top;
  top.SetBackgroundColor(RGB(1, 2, 3));
  MakeTop(top, 40, 30);
  const QImage shot = top.GetWidget()->grab().toImage();
  EXPECT_EQ(Pixel(shot, 20, 15), 0x010203u);
  EXPECT_GE(top.Count(WM_ERASEBKGND), 1u);
  EXPECT_GE(top.Count(WM_PAINT), 1u);
  // WM_PAINT carries the device context.
  EXPECT_NE(top.Of(WM_PAINT).back().wParam, 0u);
}

TEST(WindowPaint, AWindowThatKeepsItsPixelsIsPaintedOnlyWhereInvalidated) {
  SolidWindow top;
  top.color = RGB(10, 20, 30);
  MakeTop(top, 200, 150);
  SolidWindow child;
  child.color = RGB(0, 200, 0);
  ASSERT_TRUE(child.Create(&top, WS_CHILD | WS_VISIBLE, Rect(10, 20, 60, 40)));
  child.SetKeepsPixels(true);

  QImage shot = top.GetWidget()->grab().toImage();
  ASSERT_EQ(child.paints, 1);
  EXPECT_EQ(Pixel(shot, 10, 20), 0x00C800u);
  EXPECT_EQ(Pixel(shot, 69, 59), 0x00C800u);
  EXPECT_EQ(Pixel(shot, 70, 60), 0x0A141Eu);

  // Rendered again without a change: the kept pixels, no WM_PAINT; the
  // parent paints around the child only.
  const int parentPaints = top.paints;
  shot = top.GetWidget()->grab().toImage();
  EXPECT_EQ(child.paints, 1);
  EXPECT_EQ(Pixel(shot, 40, 40), 0x00C800u);
  EXPECT_GT(top.paints, parentPaints);

  // A changed colour shows where invalidated, the rest stays as drawn.
  child.color = RGB(0, 0, 255);
  RECT part = Rect(5, 5, 10, 10);
  child.InvalidateRect(&part, FALSE);
  shot = top.GetWidget()->grab().toImage();
  ASSERT_EQ(child.paints, 2);
  EXPECT_EQ(Pixel(shot, 10 + 5, 20 + 5), 0x0000FFu);
  EXPECT_EQ(Pixel(shot, 10 + 14, 20 + 14), 0x0000FFu);
  EXPECT_EQ(Pixel(shot, 10 + 15, 20 + 15), 0x00C800u);

  // Hidden and shown again: the kept pixels.
  child.ShowWindow(SW_HIDE);
  child.ShowWindow(SW_SHOW);
  shot = top.GetWidget()->grab().toImage();
  EXPECT_EQ(child.paints, 2);
  EXPECT_EQ(Pixel(shot, 10 + 15, 20 + 15), 0x00C800u);

  // A new size, a new text or an invalidation while hidden paint it whole.
  for (int step = 0; step < 3; ++step) {
    child.color = RGB(0, 0, static_cast<BYTE>(100 + step));
    if (step == 0) child.MoveWindow(10, 20, 70, 40);
    if (step == 1) child.SetWindowText("text");
    if (step == 2) {
      child.ShowWindow(SW_HIDE);
      child.Invalidate(FALSE);
      child.ShowWindow(SW_SHOW);
    }
    shot = top.GetWidget()->grab().toImage();
    ASSERT_EQ(child.paints, 3 + step) << step;
    EXPECT_EQ(Pixel(shot, 10 + 15, 20 + 15), static_cast<QRgb>(100 + step)) << step;
    EXPECT_EQ(Pixel(shot, 10 + 69, 20 + 39), static_cast<QRgb>(100 + step)) << step;
  }
  // Moved without a new size and without asking for a repaint: the kept
  // pixels at the new place.
  child.MoveWindow(100, 50, 70, 40, FALSE);
  shot = top.GetWidget()->grab().toImage();
  EXPECT_EQ(child.paints, 5);
  EXPECT_EQ(Pixel(shot, 100, 50), 102u);
  EXPECT_EQ(Pixel(shot, 10, 20), 0x0A141Eu);
}

// ---- geometry and state ----------------------------------------------------------------------------------------------

TEST(WindowGeometry, SizeAndMoveArriveAtOnceEvenWhileHidden) {
  RecordingWindow top;
  MakeTop(top);
  RecordingWindow child;
  ASSERT_TRUE(child.Create(&top, WS_CHILD, Rect(5, 6, 30, 20), 9));
  ASSERT_EQ(child.Count(WM_SIZE), 1u);
  EXPECT_EQ(LOWORD(child.Of(WM_SIZE)[0].lParam), 30);
  EXPECT_EQ(HIWORD(child.Of(WM_SIZE)[0].lParam), 20);
  ASSERT_EQ(child.Count(WM_MOVE), 1u);
  EXPECT_EQ(GET_X_LPARAM(child.Of(WM_MOVE)[0].lParam), 5);
  EXPECT_FALSE(child.IsWindowVisible());

  child.Clear();
  ASSERT_TRUE(child.MoveWindow(Rect(7, 8, 41, 22)));
  ASSERT_EQ(child.Count(WM_SIZE), 1u);
  EXPECT_EQ(LOWORD(child.Of(WM_SIZE)[0].lParam), 41);
  ASSERT_EQ(child.Count(WM_MOVE), 1u);
  EXPECT_EQ(GET_Y_LPARAM(child.Of(WM_MOVE)[0].lParam), 8);
  // Showing does not repeat them; a move alone sends no WM_SIZE.
  EXPECT_FALSE(child.ShowWindow(SW_SHOW));
  EXPECT_EQ(child.Count(WM_SHOWWINDOW), 1u);
  EXPECT_TRUE(child.IsWindowVisible());
  EXPECT_EQ(child.Count(WM_SIZE), 1u);
  ASSERT_TRUE(child.SetWindowPos(HWND_TOP, 1, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  EXPECT_EQ(child.Count(WM_SIZE), 1u);
  EXPECT_EQ(child.Count(WM_MOVE), 2u);

  RECT client, window, parentWindow;
  child.GetClientRect(&client);
  EXPECT_EQ(client, (RECT{0, 0, 41, 22}));
  child.GetWindowRect(&window);
  top.GetWindowRect(&parentWindow);
  EXPECT_EQ(window.left - parentWindow.left, 1);
  EXPECT_EQ(window.top - parentWindow.top, 2);
  POINT p{3, 4};
  child.ClientToScreen(&p);
  EXPECT_EQ(p.x, window.left + 3);
  child.ScreenToClient(&p);
  EXPECT_EQ(p, (POINT{3, 4}));
  EXPECT_TRUE(child.ShowWindow(SW_HIDE));
  EXPECT_FALSE(child.IsWindowVisible());
}

TEST(WindowGeometry, RelationsIdsEnableStyleAndStacking) {
  RecordingWindow top;
  MakeTop(top);
  RecordingWindow a, b;
  ASSERT_TRUE(a.Create(&top, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, Rect(0, 0, 50, 50), 1000, "Back"));
  ASSERT_TRUE(b.Create(&top, WS_CHILD | WS_DISABLED, Rect(10, 10, 50, 50), 1001));
  EXPECT_EQ(a.GetParent(), &top);
  EXPECT_EQ(top.GetParent(), nullptr);
  EXPECT_EQ(top.GetDlgItem(1001), &b);
  EXPECT_EQ(top.GetDlgItem(5), nullptr);
  EXPECT_EQ(a.GetWindowText(), "Back");
  EXPECT_EQ(a.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_TRUE(a.GetStyle() & WS_VISIBLE);
  EXPECT_TRUE(b.GetStyle() & WS_DISABLED);
  EXPECT_FALSE(b.IsWindowEnabled());
  EXPECT_TRUE(b.EnableWindow(TRUE));  // was disabled
  EXPECT_TRUE(b.IsWindowEnabled());
  EXPECT_EQ(b.Count(WM_ENABLE), 1u);
  // An enabled child of a disabled parent keeps its own state.
  top.EnableWindow(FALSE);
  EXPECT_FALSE(top.IsWindowEnabled());
  EXPECT_TRUE(a.IsWindowEnabled());
  top.EnableWindow(TRUE);

  // Without SWP_NOZORDER the window comes to the top of its siblings.
  ASSERT_EQ(top.GetChildren().back(), &b);
  a.SetWindowPos(HWND_TOP, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(top.GetChildren().back(), &a);
  a.ModifyStyle(BS_TYPEMASK, BS_AUTORADIOBUTTON | WS_CHILD);
  EXPECT_EQ(a.GetStyle() & BS_TYPEMASK, BS_AUTORADIOBUTTON);
}

TEST(WindowGeometry, WindowRegionShapesTheWindow) {
  RecordingWindow top;
  MakeTop(top);
  auto region = CRgn::CreateRectRgn(0, 0, 30, 20);
  ASSERT_TRUE(top.SetWindowRgn(region.get()));
  region->SetRectRgn(0, 0, 1, 1);  // the window keeps its own copy
  EXPECT_EQ(top.GetWidget()->mask(), QRegion(0, 0, 30, 20));
  ASSERT_TRUE(top.SetWindowRgn(nullptr));
  EXPECT_TRUE(top.GetWidget()->mask().isEmpty());
  CWindow none;
  EXPECT_FALSE(none.SetWindowRgn(nullptr));
}

TEST(WindowGeometry, ToolTipsByRectangle) {
  RecordingWindow top;
  MakeTop(top);
  RECT left = Rect(0, 0, 50, 50);
  top.AddToolTip(1, &left, "Left part");
  top.AddToolTip(2, nullptr, "Anywhere");
  EXPECT_EQ(top.GetToolTipAt({10, 10}), "Left part");
  EXPECT_EQ(top.GetToolTipAt({100, 10}), "Anywhere");
  CToolTipCtrl tips;
  tips.UpdateTipText("Changed", &top, 1);
  EXPECT_EQ(top.GetToolTipAt({10, 10}), "Changed");
  tips.DelTool(&top, 1);
  EXPECT_EQ(top.GetToolTipAt({10, 10}), "Anywhere");

  QHelpEvent help(QEvent::ToolTip, QPoint(100, 10), top.GetWidget()->mapToGlobal(QPoint(100, 10)));
  QCoreApplication::sendEvent(top.GetWidget(), &help);
  EXPECT_EQ(QToolTip::text(), QString("Anywhere"));
  QToolTip::hideText();
}

TEST(WindowGeometry, CallbackToolTipsAskTheWindowWhenTheyShow) {
  struct Asking : RecordingWindow {
    std::vector<std::pair<UINT, POINT>> asked;
    std::string answer = "First";
    std::string OnToolTipText(UINT id, POINT point) override {
      asked.emplace_back(id, point);
      return answer;
    }
  } top;
  MakeTop(top);
  RECT left = Rect(0, 0, 50, 50);
  CToolTipCtrl tips;
  ASSERT_TRUE(tips.AddCallbackTool(&top, &left, 7));
  top.AddToolTip(2, nullptr, "Anywhere");
  EXPECT_EQ(top.GetToolTipAt({10, 20}), "First");
  ASSERT_EQ(top.asked.size(), 1u);
  EXPECT_EQ(top.asked[0].first, 7u);
  EXPECT_EQ(top.asked[0].second.y, 20);
  top.answer = "Second";
  QHelpEvent help(QEvent::ToolTip, QPoint(12, 30), top.GetWidget()->mapToGlobal(QPoint(12, 30)));
  QCoreApplication::sendEvent(top.GetWidget(), &help);
  EXPECT_EQ(QToolTip::text(), QString("Second"));
  EXPECT_EQ(top.asked.back().second.x, 12);
  QToolTip::hideText();
  EXPECT_EQ(top.GetToolTipAt({100, 10}), "Anywhere");
  EXPECT_FALSE(tips.AddCallbackTool(nullptr, nullptr, 1));
}

// ---- destruction ---------------------------------------------------------------------------------------------------------

TEST(WindowDestroy, ParentsHearWmDestroyBeforeChildrenAndObjectsOutliveTheirWindows) {
  std::vector<int> order;
  struct Logged : RecordingWindow {
    std::vector<int>* order = nullptr;
    int tag = 0;
    void OnDestroy() override { order->push_back(tag); }
  };
  auto top = std::make_unique<Logged>();
  Logged child, grandChild;
  top->order = child.order = grandChild.order = &order;
  top->tag = 1;
  child.tag = 2;
  grandChild.tag = 3;
  ASSERT_TRUE(top->Create(nullptr, WS_POPUP, Rect(0, 0, 100, 100)));
  ASSERT_TRUE(child.Create(top.get(), WS_CHILD, Rect(0, 0, 50, 50)));
  ASSERT_TRUE(grandChild.Create(&child, WS_CHILD, Rect(0, 0, 20, 20)));
  const HWND childHandle = child.GetSafeHwnd();
  child.SetTimer(1, 10);
  ASSERT_TRUE(top->DestroyWindow());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(IsWindow(childHandle));
  EXPECT_EQ(child.GetSafeHwnd(), nullptr);
  EXPECT_EQ(grandChild.GetWidget(), nullptr);
  EXPECT_FALSE(child.KillTimer(1));
  PumpPending();

  // Deleting an object destroys its window.
  RecordingWindow* raw = nullptr;
  HWND handle = nullptr;
  {
    auto temp = std::make_unique<RecordingWindow>();
    ASSERT_TRUE(temp->Create(nullptr, WS_POPUP, Rect(0, 0, 10, 10)));
    handle = temp->GetSafeHwnd();
    raw = temp.get();
  }
  (void)raw;
  EXPECT_FALSE(IsWindow(handle));
}

}  // namespace

TEST(SystemColours, FollowTheApplicationPaletteAndEveryWindowHearsOfAChange) {
  RecordingWindow top;
  RecordingWindow child;
  ASSERT_TRUE(top.Create(nullptr, WS_POPUP, Rect(0, 0, 40, 40)));
  ASSERT_TRUE(child.Create(&top, WS_CHILD | WS_VISIBLE, Rect(0, 0, 10, 10)));
  const QPalette original = QApplication::palette();
  QPalette changed = original;
  changed.setColor(QPalette::Highlight, QColor(1, 2, 3));
  changed.setColor(QPalette::Base, QColor(250, 240, 230));
  QApplication::setPalette(changed);
  PumpPending();
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(1, 2, 3));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(250, 240, 230));
  EXPECT_GE(top.Count(WM_SYSCOLORCHANGE), 1u);
  EXPECT_GE(child.Count(WM_SYSCOLORCHANGE), 1u);
  QApplication::setPalette(original);
  PumpPending();

  // A window that keeps its pixels paints again in the new colours.
  struct SysColourWindow : CWindow {
    int paints = 0;
    void OnPaint(CDC& dc) override {
      ++paints;
      RECT client;
      GetClientRect(&client);
      dc.FillSolidRect(client, GetSysColor(COLOR_HIGHLIGHT));
    }
  } kept;
  ASSERT_TRUE(kept.Create(&top, WS_CHILD | WS_VISIBLE, Rect(10, 10, 20, 20)));
  kept.SetKeepsPixels(true);
  top.GetWidget()->grab();
  ASSERT_EQ(kept.paints, 1);
  QApplication::setPalette(changed);
  PumpPending();
  const QImage shot = top.GetWidget()->grab().toImage();
  EXPECT_EQ(kept.paints, 2);
  EXPECT_EQ(Pixel(shot, 15, 15), 0x010203u);
  QApplication::setPalette(original);
  PumpPending();
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(static_cast<BYTE>(original.color(QPalette::Highlight).red()),
                                              static_cast<BYTE>(original.color(QPalette::Highlight).green()),
                                              static_cast<BYTE>(original.color(QPalette::Highlight).blue())));
}

// A window that ends its own modal loop from a timer, or destroys itself.
class LoopEndingWindow : public CWindow {
 public:
  enum class Act { kEnd, kDestroy };
  Act act = Act::kEnd;
  bool sawLoop = false;

 protected:
  void OnTimer(UINT_PTR id) override {
    KillTimer(id);
    sawLoop = IsInModalLoop();
    if (act == Act::kEnd) {
      EndModalLoop(7);
    } else {
      DestroyWindow();
    }
  }
};

TEST(WindowModalLoop, RunsUntilEndedAndAnEarlierEndOrTheWindowsEndStopsIt) {
  LoopEndingWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 50, 50}));
  EXPECT_FALSE(window.IsInModalLoop());
  window.SetTimer(1, 10);
  EXPECT_EQ(window.RunModalLoop(), 7);
  EXPECT_TRUE(window.sawLoop);
  EXPECT_FALSE(window.IsInModalLoop());
  // An end that comes first ends the next loop at once.
  window.EndModalLoop(3);
  EXPECT_EQ(window.RunModalLoop(), 3);
  EXPECT_FALSE(window.IsInModalLoop());
  // The window's end ends the loop.
  window.act = LoopEndingWindow::Act::kDestroy;
  window.SetTimer(1, 10);
  EXPECT_EQ(window.RunModalLoop(), -1);
  EXPECT_FALSE(window.IsInModalLoop());
  EXPECT_EQ(window.RunModalLoop(), -1);  // no window: no loop
}

// While the application is quitting a nested loop does not run: the call
// answers -1 at once and leaves the window out of any loop (it kept a
// pointer to the ended loop, which the next end of the window used).
TEST(WindowModalLoop, AQuittingApplicationRunsNoLoopAndLeavesNoneBehind) {
  LoopEndingWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 50, 50}));
  QCoreApplication::exit(0);  // no loop runs: the request stays until the next exec
  EXPECT_EQ(window.RunModalLoop(), -1);
  EXPECT_FALSE(window.IsInModalLoop());
  window.EndModalLoop(5);  // no loop: kept for the next one
  EXPECT_EQ(window.RunModalLoop(), 5);
  window.DestroyWindow();
}

namespace {

// A window that records what reaches its own WindowProc.
class SubclassTarget : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_USER) {
      seen.push_back(message);
      return 10;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> seen;
};

std::vector<UINT> g_hooked;
WNDPROC g_previous = nullptr;

// Takes WM_USER + 1, counts WM_SETFOCUS and WM_KEYDOWN, passes the rest on.
LRESULT HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_hooked.push_back(message);
  if (message == WM_USER + 1) return 99;
  return CallWindowProc(g_previous, hwnd, message, wParam, lParam);
}

}  // namespace

TEST(WindowSubclassTest, AProcedureSeesEveryMessageFirstAndPassesTheRestOn) {
  SubclassTarget window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}));
  const HWND hwnd = window.GetSafeHwnd();
  EXPECT_EQ(GetWindowProc(hwnd), &OwnWindowProc);
  g_previous = SetWindowProc(hwnd, &HookProc);
  EXPECT_EQ(g_previous, &OwnWindowProc);
  EXPECT_EQ(GetWindowProc(hwnd), &HookProc);
  g_hooked.clear();

  EXPECT_EQ(::SendMessage(hwnd, WM_USER + 1, 0, 0), 99);  // taken by the hook
  EXPECT_EQ(::SendMessage(hwnd, WM_USER + 2, 0, 0), 10);  // passed on
  ::PostMessage(hwnd, WM_USER + 3, 0, 0);
  PumpPending();
  EXPECT_EQ(window.seen, (std::vector<UINT>{WM_USER + 2, WM_USER + 3}));
  EXPECT_NE(std::find(g_hooked.begin(), g_hooked.end(), WM_USER + 3), g_hooked.end());
  // Input arrives through the procedure too.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QCoreApplication::sendEvent(window.GetWidget(), &press);
  EXPECT_NE(std::find(g_hooked.begin(), g_hooked.end(), WM_KEYDOWN), g_hooked.end());

  // Back to the window's own: the hook hears nothing more.
  EXPECT_EQ(SetWindowProc(hwnd, nullptr), &HookProc);
  g_hooked.clear();
  EXPECT_EQ(::SendMessage(hwnd, WM_USER + 1, 0, 0), 10);
  EXPECT_TRUE(g_hooked.empty());
  window.DestroyWindow();
  EXPECT_EQ(GetWindowProc(hwnd), nullptr);
  EXPECT_EQ(SetWindowProc(hwnd, &HookProc), nullptr);
}

TEST(WindowSubclassTest, PropertiesLiveWithTheWindow) {
  CWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  const HWND hwnd = window.GetSafeHwnd();
  int value = 0;
  EXPECT_EQ(GetProp(hwnd, "Owner"), nullptr);
  EXPECT_TRUE(SetProp(hwnd, "Owner", &value));
  EXPECT_EQ(GetProp(hwnd, "Owner"), &value);
  EXPECT_EQ(GetProp(hwnd, "Other"), nullptr);
  EXPECT_EQ(RemoveProp(hwnd, "Owner"), &value);
  EXPECT_EQ(GetProp(hwnd, "Owner"), nullptr);
  EXPECT_EQ(RemoveProp(hwnd, "Owner"), nullptr);
  SetProp(hwnd, "Owner", &value);
  window.DestroyWindow();
  EXPECT_EQ(GetProp(hwnd, "Owner"), nullptr);
  EXPECT_FALSE(SetProp(hwnd, "Owner", &value));
}

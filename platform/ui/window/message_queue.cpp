// The message queue of the window layer: posted and cross-thread sent
// messages go through one dispatcher object on the UI thread, so that they
// arrive in posting order whatever their target; the payload rule frees the
// heap block of a message that cannot be delivered.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/pending_messages.h"
#include "platform/ui/window/ui_thread_call.h"
#include "platform/ui/window/window.h"
#include "platform/ui/window/window_private.h"
#include "platform/ui/window/window_table.h"

using window_private::DispatchScope;
using window_private::g_dispatchDepth;
using window_private::IsUiThread;
using window_private::LookupWindow;

bool window_private::IsUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

namespace {

// ---- message payloads --------------------------------------------------------------------------

struct PayloadRule {
  MessagePayloadRelease release = nullptr;
  bool inWParam = false;  // the block travels in wParam, not lParam
};

struct PayloadTable {
  std::mutex mutex;
  std::unordered_map<UINT, PayloadRule> rules;
};

// The tables below are never destroyed: a thread may post while the
// process ends (after the statics go), and its post must still find them.
PayloadTable& Payloads() {
  static PayloadTable& table = *new PayloadTable;
  return table;
}

void ReleasePayload(UINT message, WPARAM wParam, LPARAM lParam) {
  PayloadRule rule;
  {
    PayloadTable& table = Payloads();
    std::lock_guard lock(table.mutex);
    auto found = table.rules.find(message);
    if (found != table.rules.end()) rule = found->second;
  }
  const LPARAM block = rule.inWParam ? static_cast<LPARAM>(wParam) : lParam;
  if (rule.release && block != 0) rule.release(block);
}

void SetPayloadRule(UINT message, MessagePayloadRelease release, bool inWParam) {
  PayloadTable& table = Payloads();
  std::lock_guard lock(table.mutex);
  if (release) {
    table.rules[message] = PayloadRule{release, inWParam};
  } else {
    table.rules.erase(message);
  }
}

// ---- dropped messages ------------------------------------------------------------------------------

// Every posted message gets the next number; RemovePendingMessages records,
// per window and message, the number below which such messages are
// dropped when they come to be delivered.
std::atomic<std::uint64_t> g_postSequence{0};

struct DropTable {
  std::mutex mutex;
  std::map<std::pair<HWND, UINT>, std::uint64_t> below;
};

DropTable& Drops() {
  static DropTable& table = *new DropTable;
  return table;
}

bool IsDroppedMessage(HWND hwnd, UINT message, std::uint64_t sequence) {
  DropTable& table = Drops();
  std::lock_guard lock(table.mutex);
  const auto found = table.below.find({hwnd, message});
  return found != table.below.end() && sequence < found->second;
}

// ---- queued messages ------------------------------------------------------------------------------

// Qt's event queue hands a posted event to the UI thread under a lock of
// Qt's own, which the thread sanitizer does not see (Qt is built without
// it). The posting thread publishes each finished event with a release on
// this counter and the UI thread acquires it before it looks at an event,
// so that the hand-over is ordered in this code as well.
std::atomic<std::uint64_t> g_eventsHandedOver{0};

// A cross-thread SendMessage waits on this.
struct SendWait {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  LRESULT result = 0;

  void Finish(LRESULT value) {
    std::lock_guard lock(mutex);
    if (finished) return;
    result = value;
    finished = true;
    done.notify_all();
  }
};

// The installed message filters, newest last (UI thread only).
struct MessageFilterEntry {
  int id = 0;
  std::shared_ptr<MessageFilter> filter;
};
std::vector<MessageFilterEntry>& MessageFilters() {
  static std::vector<MessageFilterEntry> filters;
  return filters;
}

// Offers a posted message to the filters, newest first; true when one took it.
bool FilterPostedMessage(const MSG& message) {
  // A copy: a filter may install or remove filters while it runs.
  const std::vector<MessageFilterEntry> filters = MessageFilters();
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    if ((*it->filter)(message)) return true;
  }
  return false;
}

QEvent::Type MessageEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// A posted (or cross-thread sent) message. When it is destroyed without
// having been delivered, the payload rule runs and a waiting sender is
// released with 0.
class MessageEvent : public QEvent {
 public:
  MessageEvent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendWait> wait)
      : QEvent(MessageEventType()),
        m_hwnd(hwnd),
        m_message(message),
        m_wParam(wParam),
        m_lParam(lParam),
        m_wait(std::move(wait)),
        m_sequence(g_postSequence.fetch_add(1)) {}
  ~MessageEvent() override {
    if (!m_delivered) ReleasePayload(m_message, m_wParam, m_lParam);
    if (m_wait) m_wait->Finish(0);
  }
  MessageEvent(const MessageEvent&) = delete;
  MessageEvent& operator=(const MessageEvent&) = delete;

  void Deliver() {
    if (!m_wait && IsDroppedMessage(m_hwnd, m_message, m_sequence)) return;
    CWindow* window = LookupWindow(m_hwnd);
    if (!window || !window->GetWidget()) return;
    if (!m_wait && !MessageFilters().empty() && FilterPostedMessage(MSG{m_hwnd, m_message, m_wParam, m_lParam})) {
      m_delivered = true;  // the filter owns the payload now
      return;
    }
    m_delivered = true;
    LRESULT result = 0;
    {
      DispatchScope scope;
      result = window->Dispatch(m_message, m_wParam, m_lParam);
    }
    if (m_wait) m_wait->Finish(result);
  }

 private:
  HWND m_hwnd;
  UINT m_message;
  WPARAM m_wParam;
  LPARAM m_lParam;
  std::shared_ptr<SendWait> m_wait;
  std::uint64_t m_sequence;
  bool m_delivered = false;
};

QEvent::Type CallEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// A call for the UI thread (PostToUiThread), or one another thread waits
// for (window_private::RunOnUiThreadAndWait). Destroyed without having run
// (the UI thread ended first), it releases a waiting thread all the same.
class CallEvent : public QEvent {
 public:
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ran = false;
    void Finish(bool hasRun) {
      std::lock_guard lock(mutex);
      if (finished) return;
      ran = hasRun;
      finished = true;
      done.notify_all();
    }
  };
  CallEvent(std::function<void()> call, std::shared_ptr<Wait> wait)
      : QEvent(CallEventType()), m_call(std::move(call)), m_wait(std::move(wait)) {}
  ~CallEvent() override {
    if (m_wait) m_wait->Finish(false);
  }
  CallEvent(const CallEvent&) = delete;
  CallEvent& operator=(const CallEvent&) = delete;
  void Run() {
    m_call();
    if (m_wait) m_wait->Finish(true);
  }

 private:
  std::function<void()> m_call;
  std::shared_ptr<Wait> m_wait;  // none for a call nobody waits for
};

// Receives every queued message on the UI thread, so that they arrive in
// the order they were posted whatever their target.
class MessageDispatcher : public QObject {
 public:
  bool event(QEvent* event) override {
    g_eventsHandedOver.load(std::memory_order_acquire);
    if (event->type() == MessageEventType()) {
      static_cast<MessageEvent*>(event)->Deliver();
      return true;
    }
    if (event->type() == CallEventType()) {
      static_cast<CallEvent*>(event)->Run();
      return true;
    }
    return QObject::event(event);
  }
};

// Constant-initialised and never torn down (its destructor does nothing),
// so it serves threads that post during exit and costs a module that never
// made a dispatcher nothing when it unloads.
std::mutex& DispatcherMutex() {
  static constinit std::mutex mutex;
  return mutex;
}
MessageDispatcher* g_dispatcher = nullptr;  // lives for the process (or the module)

QObject* Dispatcher() {
  std::lock_guard lock(DispatcherMutex());
  if (!g_dispatcher) {
    g_dispatcher = new MessageDispatcher;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && g_dispatcher->thread() != app->thread()) g_dispatcher->moveToThread(app->thread());
  }
  return g_dispatcher;
}

// Queues a finished event for the UI thread.
void HandOver(QEvent* event) {
  g_eventsHandedOver.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(Dispatcher(), event);
}

}  // namespace

void window_private::MakeMessageDispatcher() { Dispatcher(); }

bool window_private::RunOnUiThreadAndWait(const std::function<void()>& call) {
  if (!QCoreApplication::instance()) return false;
  auto wait = std::make_shared<CallEvent::Wait>();
  HandOver(new CallEvent(call, wait));
  std::unique_lock lock(wait->mutex);
  wait->done.wait(lock, [&] { return wait->finished; });
  return wait->ran;
}

bool PostToUiThread(std::function<void()> call) {
  if (!QCoreApplication::instance()) return false;
  HandOver(new CallEvent(std::move(call), nullptr));
  return true;
}

// ---- handle-based functions -------------------------------------------------------------------------------

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!QCoreApplication::instance() || !IsWindow(hwnd)) {
    ReleasePayload(message, wParam, lParam);
    return FALSE;
  }
  HandOver(new MessageEvent(hwnd, message, wParam, lParam, nullptr));
  return TRUE;
}

BOOL CorvalaHostPostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessage(hwnd, message, wParam, lParam);
}

namespace {

// Notices the quit request among the events one pump delivers.
class CQuitWatch final : public QObject {
 public:
  bool quit = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Quit) quit = true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

BOOL CorvalaHostPumpMessage() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !IsUiThread()) return TRUE;
  if (QCoreApplication::closingDown()) return FALSE;
  CQuitWatch watch;
  app->installEventFilter(&watch);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  app->removeEventFilter(&watch);
  return watch.quit || QCoreApplication::closingDown() ? FALSE : TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsUiThread()) {
    CWindow* window = LookupWindow(hwnd);
    if (!window || !window->GetWidget()) {
      ReleasePayload(message, wParam, lParam);
      return 0;
    }
    DispatchScope scope;
    return window->Dispatch(message, wParam, lParam);
  }
  if (!QCoreApplication::instance() || !IsWindow(hwnd)) {
    ReleasePayload(message, wParam, lParam);
    return 0;
  }
  auto wait = std::make_shared<SendWait>();
  HandOver(new MessageEvent(hwnd, message, wParam, lParam, wait));
  std::unique_lock lock(wait->mutex);
  wait->done.wait(lock, [&wait] { return wait->finished; });
  return wait->result;
}

void RemovePendingMessages(HWND hwnd, UINT message) {
  DropTable& table = Drops();
  std::lock_guard lock(table.mutex);
  table.below[{hwnd, message}] = g_postSequence.load();
}

void DropAllQueuedMessages() {
  std::lock_guard lock(DispatcherMutex());
  if (!g_dispatcher) return;
  QCoreApplication::removePostedEvents(g_dispatcher);
  // Gone with its code on the UI thread; from another thread it stays,
  // with nothing queued for it, since only its own thread may delete it.
  if (!QCoreApplication::instance() || IsUiThread()) {
    delete g_dispatcher;
    g_dispatcher = nullptr;
  }
}

void RegisterMessagePayload(UINT message, MessagePayloadRelease release) {
  SetPayloadRule(message, release, false);
}

void RegisterMessageWParamPayload(UINT message, MessagePayloadRelease release) {
  SetPayloadRule(message, release, true);
}

int InstallMessageFilter(MessageFilter filter) {
  static int lastId = 0;
  MessageFilters().push_back({++lastId, std::make_shared<MessageFilter>(std::move(filter))});
  return lastId;
}

void RemoveMessageFilter(int id) {
  auto& filters = MessageFilters();
  std::erase_if(filters, [id](const MessageFilterEntry& entry) { return entry.id == id; });
}

void PumpMessages() {
  if (!IsUiThread()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Widgets of windows destroyed inside handlers go now, unless a handler
  // is still running (then its own widget could be among them).
  if (g_dispatchDepth == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

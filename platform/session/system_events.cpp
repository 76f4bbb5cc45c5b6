/*
 * Passes system events from the added sources to one receiver. Sources and the injection methods
 * meet in Deliver, which calls the receiver directly or, with none set, returns the default
 * answer. The busy flag and the session registration are stored here and handed to the sources on
 * a change, or to a source added later.
 */
#include "platform/session/system_events.h"

#include "platform/win/trace_file.h"
#include "platform/ui/window/window.h"

LRESULT CWindowEventReceiver::OnSystemEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  // The window may be destroyed while sources still run, so its handle is checked for each
  // message.
  if (!IsWindow(m_window)) return 0;
  return ::SendMessage(m_window, message, wParam, lParam);
}

LRESULT DefaultSystemEventResult(UINT message) {
  switch (message) {
    case WM_QUERYENDSESSION:
    case WM_POWERBROADCAST:
    case WM_DEVICECHANGE:
      return TRUE;
    default:
      return 0;
  }
}

CSystemEvents::CSystemEvents() = default;

CSystemEvents::~CSystemEvents() {
  for (auto it = m_sources.rbegin(); it != m_sources.rend(); ++it) (*it)->Stop();
  // Cleared here, because members are destroyed in reverse order and m_windowReceiver would
  // otherwise go before the sources.
  m_sources.clear();
}

void CSystemEvents::AddSource(std::unique_ptr<ISystemEventSource> source) {
  if (!source) return;
  ISystemEventSource& added = *source;
  m_sources.push_back(std::move(source));
  added.Start(*this);
  // A new source is taken to start with both flags off, so just a set flag needs telling.
  if (m_busy) added.OnBusyChanged(true);
  if (m_sessionNotification) added.OnSessionNotification(true);
}

std::vector<ISystemEventSource*> CSystemEvents::GetSources() const {
  std::vector<ISystemEventSource*> sources;
  for (const auto& source : m_sources) sources.push_back(source.get());
  return sources;
}

void CSystemEvents::SetReceiver(ISystemEventReceiver* receiver) {
  m_receiver = receiver;
  // Handing back the current window receiver keeps it; any other value, null included, frees it.
  if (receiver != m_windowReceiver.get()) m_windowReceiver.reset();
}

void CSystemEvents::SetReceiverWindow(HWND window) {
  if (window == nullptr) {
    SetReceiver(nullptr);
    return;
  }
  auto receiver = std::make_unique<CWindowEventReceiver>(window);
  // Switched before the assignment below frees the old wrapper, so m_receiver does not point at a
  // destroyed object.
  m_receiver = receiver.get();
  m_windowReceiver = std::move(receiver);
}

void CSystemEvents::SetBusy(bool busy) {
  if (busy == m_busy) return;
  m_busy = busy;
  for (const auto& source : m_sources) source->OnBusyChanged(busy);
}

BOOL CSystemEvents::RegisterSessionNotification(BOOL registered) {
  const bool on = registered != FALSE;
  if (on != m_sessionNotification) {
    m_sessionNotification = on;
    for (const auto& source : m_sources) source->OnSessionNotification(on);
  }
  return TRUE;
}

BOOL CSystemEvents::RegisterRawInput() {
  if (!m_rawInputTraced) {
    m_rawInputTraced = true;
    WriteTrace(0, "Raw input of usage page 0xFFBC, usage 0x88 is not registered: this system has no such input\n");
  }
  return FALSE;
}

LRESULT CSystemEvents::Inject(UINT message, WPARAM wParam, LPARAM lParam) {
  return Deliver(message, wParam, lParam);
}

LRESULT CSystemEvents::QuerySuspend() { return Deliver(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0); }

LRESULT CSystemEvents::QueryEndSession(LPARAM flags) { return Deliver(WM_QUERYENDSESSION, 0, flags); }

LRESULT CSystemEvents::InjectVolumeChange(WPARAM event, DWORD unitMask, WORD flags) {
  // Lives on the stack, which is enough because Deliver returns after the receiver has handled it;
  // a receiver must not keep the pointer.
  DEV_BROADCAST_VOLUME volume;
  volume.dbcv_unitmask = unitMask;
  volume.dbcv_flags = flags;
  return Deliver(WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume));
}

LRESULT CSystemEvents::Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_receiver == nullptr) return DefaultSystemEventResult(message);
  return m_receiver->OnSystemEvent(message, wParam, lParam);
}

#pragma once
// The system's events as the main window's messages.
//
// What the desktop tells a program (drives and discs that come and go,
// suspend and resume, the end of the session, a lock or switch of the
// session, a change of the display, media keys) reaches one receiver as the
// window messages WM_DEVICECHANGE, WM_POWERBROADCAST, WM_QUERYENDSESSION,
// WM_WTSSESSION_CHANGE, WM_DISPLAYCHANGE and WM_APPCOMMAND, always on the
// UI thread and through a synchronous call, so that a record an lParam
// points at lives for exactly that call.
//
// CSystemEvents is the one object the main window holds. Its sources
// (ISystemEventSource) watch one part of the system each; the live ones are
// made by CreateDesktopSystemEvents (desktop_sources.h), tests add fakes.
// The same object injects messages as if a source had sent them.
//
// UI thread only; no Qt in this header.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window/messages.h"

// Receives the system's events (the main window).
class ISystemEventReceiver {
 public:
  virtual ~ISystemEventReceiver() = default;
  // The handler's result, as the window procedure would return it.
  virtual LRESULT OnSystemEvent(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// A receiver that sends the messages to a window (SendMessage); a window
// that is gone answers 0.
class CWindowEventReceiver final : public ISystemEventReceiver {
 public:
  explicit CWindowEventReceiver(HWND window) : m_window(window) {}
  LRESULT OnSystemEvent(UINT message, WPARAM wParam, LPARAM lParam) override;
  HWND GetWindow() const { return m_window; }

 private:
  HWND m_window;
};

// What a source reports through.
class ISystemEventSink {
 public:
  virtual ~ISystemEventSink() = default;
  // Hands a message to the receiver now (UI thread) and returns its
  // answer; without a receiver the answer that lets everything go on
  // (TRUE for WM_QUERYENDSESSION, WM_POWERBROADCAST and WM_DEVICECHANGE,
  // 0 for the others).
  virtual LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// One watched part of the system.
class ISystemEventSource {
 public:
  virtual ~ISystemEventSource() = default;
  // Starts watching and reporting to the sink, which outlives the source.
  virtual void Start(ISystemEventSink& sink) = 0;
  // Stops watching; nothing is reported afterwards.
  virtual void Stop() = 0;
  // The program's busy flag (a disc is written, a video plays) changed.
  virtual void OnBusyChanged(bool /*busy*/) {}
  // Session notices are asked for (true) or no longer wanted (false).
  virtual void OnSessionNotification(bool /*registered*/) {}
  // A short name for traces.
  virtual const char* GetName() const = 0;
};

class CSystemEvents final : private ISystemEventSink {
 public:
  CSystemEvents();
  ~CSystemEvents() override;  // stops the sources, newest first
  CSystemEvents(const CSystemEvents&) = delete;
  CSystemEvents& operator=(const CSystemEvents&) = delete;

  // Adds and starts a source; it learns the current busy flag and session
  // registration at once.
  void AddSource(std::unique_ptr<ISystemEventSource> source);
  // The sources in the order they were added (for tests and traces).
  std::vector<ISystemEventSource*> GetSources() const;

  // The receiver of every event (not owned; null: none, events are
  // answered with the default). SetReceiverWindow sends to a window.
  void SetReceiver(ISystemEventReceiver* receiver);
  void SetReceiverWindow(HWND window);
  ISystemEventReceiver* GetReceiver() const { return m_receiver; }

  // The program's busy flag: while it is set the login manager source
  // holds the system from suspending and shutting down.
  void SetBusy(bool busy);
  bool IsBusy() const { return m_busy; }

  // Session change notices (WM_WTSSESSION_CHANGE) are delivered only while
  // registered. TRUE: the request was taken (a source without a session bus
  // ignores it, as a missing session service is ignored).
  BOOL RegisterSessionNotification(BOOL registered);
  bool IsSessionNotificationRegistered() const { return m_sessionNotification; }

  // Raw input of the remote control's HID device (usage page 0xFFBC, usage
  // 0x88) is not available on this system: writes one trace line, FALSE.
  BOOL RegisterRawInput();

  // ---- injection: a message as if a source had sent it ----------------------
  LRESULT Inject(UINT message, WPARAM wParam, LPARAM lParam);
  // WM_POWERBROADCAST with PBT_APMQUERYSUSPEND: TRUE lets the suspend go
  // on, BROADCAST_QUERY_DENY refuses it.
  LRESULT QuerySuspend();
  // WM_QUERYENDSESSION: FALSE asks to keep the session.
  LRESULT QueryEndSession(LPARAM flags = 0);
  // WM_DEVICECHANGE with a volume record built for the call.
  LRESULT InjectVolumeChange(WPARAM event, DWORD unitMask, WORD flags);

 private:
  LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam) override;

  std::vector<std::unique_ptr<ISystemEventSource>> m_sources;
  std::unique_ptr<CWindowEventReceiver> m_windowReceiver;
  ISystemEventReceiver* m_receiver = nullptr;
  bool m_busy = false;
  bool m_sessionNotification = false;
  bool m_rawInputTraced = false;
};

// The result a message gets when nobody handles it.
LRESULT DefaultSystemEventResult(UINT message);

#pragma once
// The desktop's own event sources and the set the main window uses.
//
// - CEndSessionSource: the session manager's request to save before the
//   session ends (Qt's commitDataRequest) as WM_QUERYENDSESSION. When the
//   session manager allows interaction the receiver may ask the user and
//   its FALSE cancels the end of the session; without interaction nothing
//   may be asked and the receiver is not called (the program is closed
//   through its normal close afterwards).
// - CDisplayChangeSource: a change of the primary screen's depth or size
//   as WM_DISPLAYCHANGE (wParam bits per pixel, lParam width and height).
// - CMediaKeySource: media and volume keys pressed in any window of the
//   program as WM_APPCOMMAND (wParam the window with the key focus, lParam
//   the command, FAPPCOMMAND_KEY and the MK_SHIFT / MK_CONTROL keys); the
//   key goes nowhere else.
// - CAppActivationSource: the program's windows becoming the active ones,
//   or another program's, as WM_ACTIVATEAPP (wParam TRUE on activation,
//   FALSE on deactivation; lParam 0).
//
// CreateDesktopSystemEvents makes a CSystemEvents with every live source:
// device changes, the login manager (busy text: string 24478), the end of
// the session, the display, the media keys and the activation.

#include <functional>
#include <memory>

#include "platform/session/system_events.h"

class CEndSessionSource final : public ISystemEventSource {
 public:
  CEndSessionSource();
  ~CEndSessionSource() override;
  void Start(ISystemEventSink& sink) override;
  void Stop() override;
  const char* GetName() const override { return "session manager"; }

  // What a save request does: true when the end of the session is to be
  // cancelled. Without interaction the receiver is not asked (false).
  static bool AnswerEndSession(ISystemEventSink& sink, bool interactionAllowed);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

struct DisplayMode {
  int bitsPerPixel = 0;
  int width = 0;
  int height = 0;
  bool operator==(const DisplayMode&) const = default;
};
// The primary screen's mode now (all 0 without a screen).
DisplayMode GetPrimaryDisplayMode();

class CDisplayChangeSource final : public ISystemEventSource {
 public:
  // probe: where the mode is read (default: the primary screen).
  explicit CDisplayChangeSource(std::function<DisplayMode()> probe = {});
  ~CDisplayChangeSource() override;
  void Start(ISystemEventSink& sink) override;
  void Stop() override;
  const char* GetName() const override { return "display"; }

  // Reads the mode again and sends WM_DISPLAYCHANGE when it differs from
  // the last one (the screens' signals call it; tests and callers may).
  void CheckDisplay();

 private:
  struct Impl;
  std::function<DisplayMode()> m_probe;
  std::unique_ptr<Impl> m_impl;
  ISystemEventSink* m_sink = nullptr;
  DisplayMode m_mode;
};

// The WM_APPCOMMAND command of a Qt key code (Qt::Key), 0 for other keys.
short AppCommandOfQtKey(int qtKey);

class CMediaKeySource final : public ISystemEventSource {
 public:
  CMediaKeySource();
  ~CMediaKeySource() override;
  void Start(ISystemEventSink& sink) override;
  void Stop() override;
  const char* GetName() const override { return "media keys"; }

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

class CAppActivationSource final : public ISystemEventSource {
 public:
  CAppActivationSource();
  ~CAppActivationSource() override;
  void Start(ISystemEventSink& sink) override;
  void Stop() override;
  const char* GetName() const override { return "activation"; }

  // The program is active now, or not (the application state's signal
  // calls it; tests and callers may): WM_ACTIVATEAPP when that differs from
  // the state last told.
  void SetActive(bool active);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  ISystemEventSink* m_sink = nullptr;
  bool m_active = false;
};

// The main window's set of sources. A receiver is still to be set.
std::unique_ptr<CSystemEvents> CreateDesktopSystemEvents();

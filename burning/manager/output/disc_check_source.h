#pragma once
// CBurnDiscCheckSource: the insert-disc prompt's view of the burn manager:
// the current recorder's writable media, the disc in it and the project's
// size and kind; the tray; and the window the disc changes go to, handed
// to whatever delivers them (the main frame's disc-change listener).
//
// UI thread only.

#include <functional>

#include "browser/dialogs/check_disc_dlg.h"

class CBurnManager;

class CBurnDiscCheckSource : public IDiscCheckSource {
 public:
  // `setTarget` receives the prompt's window while it waits for a disc and
  // null afterwards (may be empty).
  explicit CBurnDiscCheckSource(CBurnManager& manager, std::function<void(CWindow*)> setTarget = {})
      : m_manager(manager), m_setTarget(std::move(setTarget)) {}

  DiscCheckInfo GetDiscCheckInfo() const override;
  void EjectDisc(bool open) override;
  void SetDiscCheckWindow(CWindow* window) override;
  // The prompt waiting for a disc (null: none).
  CWindow* GetDiscCheckWindow() const { return m_window; }

 private:
  CBurnManager& m_manager;
  std::function<void(CWindow*)> m_setTarget;
  CWindow* m_window = nullptr;
};

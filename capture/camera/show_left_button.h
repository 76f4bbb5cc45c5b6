#pragma once
// CShowLeftButton: the button at a capture device window's top left that
// shows the left tree again once it was hidden. Made on first showing, once
// its parent has a window; hidden buttons are disabled too. UI thread only.

#include <memory>

#include "platform/win/types.h"

class CGraphButton;
class CWindow;

class CShowLeftButton {
 public:
  // `command` is sent to the parent when the button is pressed.
  explicit CShowLeftButton(UINT command);
  ~CShowLeftButton();
  CShowLeftButton(const CShowLeftButton&) = delete;
  CShowLeftButton& operator=(const CShowLeftButton&) = delete;

  void Show(CWindow& parent);
  void Hide();
  CGraphButton* Button() const { return m_button.get(); }
  // The button exists and is visible (it then takes part in the focus order).
  bool IsShown() const;

 private:
  UINT m_command;
  std::unique_ptr<CGraphButton> m_button;
};

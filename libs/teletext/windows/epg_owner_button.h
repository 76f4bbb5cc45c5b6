#pragma once
// The small owner-drawn buttons the guide grid is made of: a child window
// that draws itself through DrawItem (ODS_SELECTED while the left button
// holds it) and tells its parent of a click with WM_COMMAND
// (MAKEWPARAM(id, BN_CLICKED), the button's handle) when the button is
// released over it.
//
// Also what the grid's children call back on the guide window.

#include <string>
#include <string_view>

#include "platform/ui/controls/owner_draw.h"
#include "platform/ui/window/window.h"

// The guide window as its buttons and time bar see it.
class IEPGGridTarget {
 public:
  // The navigation command held down (id | 0x4000), 0 when released.
  virtual void SetPendingCommand(int id) = 0;
  // Steps the grid: 2032/2033 by -/+ minutes (2033 with 0: back to now),
  // 2034/2035 a row up or down. S_OK when something moved, else E_FAIL.
  virtual HRESULT Navigate(UINT id, int minutes) = 0;

 protected:
  ~IEPGGridTarget() = default;
};

class CEPGOwnerButton : public CWindow {
 public:
  // A child of `parent` with the style (WS_CHILD is added), rectangle, id
  // and window text.
  BOOL CreateButton(CWindow* parent, std::string_view text, DWORD style, const RECT& rect, UINT id);
  bool IsPressed() const { return m_pressed; }
  // The tip shown over the button (buttons whose tip depends on the point
  // override OnToolTipText).
  void SetToolTip(std::string text) { m_tip = std::move(text); }

 protected:
  virtual void DrawItem(const DRAWITEMSTRUCT& item) = 0;
  // The click, before the parent hears of it.
  virtual void OnClicked() {}

  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  std::string OnToolTipText(UINT id, POINT point) override;

 private:
  bool m_pressed = false;
  std::string m_tip;
};

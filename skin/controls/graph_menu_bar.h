#pragma once
// CGraphMenuBar: the top level of an owner-drawn menu (CMenuXP) as a strip
// of buttons on the skinned main window, painted over a skin picture.
//
// A click opens the pop-up of an item below it; while a pop-up is open the
// bar follows the mouse from item to item, and Left and Right move to the
// previous and next item that is not greyed (wrapping) unless a sub-menu
// takes them. The keyboard works as on a standard menu bar through an
// application event filter (in place of a thread keyboard hook): Alt
// pressed and released alone enters and leaves keyboard mode (the first
// item highlighted), Left and Right move in keyboard mode, Enter, Down and
// Up open the highlighted item, and an item's mnemonic key opens it in
// keyboard mode or with Alt held. Commands chosen from the pop-ups reach
// the bar's parent as WM_COMMAND.
//
// One bar at a time owns the keyboard filter (the last one given a menu).
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/window/window.h"
#include "skin/pages/skin_messages.h"

class CImageBuffer;
class CMenuXP;

// The text colour of greyed items.
constexpr COLORREF kMenuBarGreyedText = RGB(107, 107, 107);
// Texts of the items hold at most this many bytes.
constexpr std::size_t kMenuBarTextBytes = 80;

class CGraphMenuBar : public CWindow {
 public:
  CGraphMenuBar();
  ~CGraphMenuBar() override;

  // Shows the menu's top level (the bar takes the menu over and deletes
  // the previous one) and takes the keyboard filter. 0 when the bar has no
  // window or the menu is null.
  BOOL SetMenu(std::unique_ptr<CMenuXP> menu);
  CMenuXP* GetMenu() const { return m_menu.get(); }
  void SetFont(const LOGFONT& logFont);
  // 0 for null, else the picture the bar is painted over (taken over).
  BOOL SetBackground(std::unique_ptr<CImageBuffer> picture);
  void SetTextColor(COLORREF colour) { m_textColour = colour; }
  void SetHotTextColor(COLORREF colour) { m_hotTextColour = colour; }
  // The normal and the hot item text colours at once (no redraw).
  void SetTextColors(COLORREF normal, COLORREF hot) {
    m_textColour = normal;
    m_hotTextColour = hot;
  }
  COLORREF GetTextColor() const { return m_textColour; }
  COLORREF GetHotTextColor() const { return m_hotTextColour; }
  // A colour kept for the owner (the main frame sets 0xAE6930); the bar's
  // painting does not use it, and setting it does not redraw.
  void SetBkColor(COLORREF colour) { m_bkColour = colour; }
  COLORREF GetBkColor() const { return m_bkColour; }
  // The virtual key that opens the item (filled by the owner).
  void SetMnemonic(int index, UINT vk);
  // The keyboard filter acts only while this is set (default on).
  void EnableKeyboardHook(BOOL enable) { m_hookEnabled = enable; }

  // Opens the hot item's pop-up below its button and tracks it.
  void OpenItem();
  // Enters or leaves keyboard mode (see the header comment).
  void ToggleKeyboardMode();

  // ---- state ---------------------------------------------------------------------------------------
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  int GetHotItem() const { return m_hot; }
  void SetHotItem(int index);
  int GetKeyboardItem() const { return m_keyboardItem; }
  BOOL IsKeyboardMode() const { return m_keyboardMode; }
  BOOL IsPopupOpen() const { return m_popupOpen; }
  BOOL IsOpenPending() const { return m_openPending; }
  BOOL IsTracking() const { return m_tracking; }
  BOOL IsButtonPressed(int index) const;
  std::string GetItemText(int index) const;
  BOOL IsItemGreyed(int index) const;
  // The item's rectangle in client coordinates (empty when none).
  RECT GetItemRect(int index) const;
  // The item under a client point, -1 when none.
  int ItemAt(POINT point) const;
  // The bar that owns the keyboard filter, null when none.
  static CGraphMenuBar* GetHookBar();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint(CDC& dc) override;
  void OnDestroy() override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnKillFocus(CWindow* newFocus) override;

 private:
  struct Item {
    std::string text;
    CImageBuffer* icon = nullptr;  // the record's, not owned
    UINT mnemonic = 0;
    bool pressed = false;
    RECT rect{};
  };

  void Layout();
  void PressButton(int index, bool pressed);
  void LeaveKeyboardMode();
  void ClearHotLook();
  // The next (previous) item that is not greyed from `from`, wrapping.
  int StepItem(int from, int direction) const;
  // The menu's message filter while a pop-up is tracked.
  bool FilterMenuMessage(const MenuMessage& message);
  // The keyboard filter: true when the key was taken.
  bool FilterKey(UINT vk, bool press, bool altHeld, bool autoRepeat);
  void RemoveKeyFilter();
  HWND OwnerWindow() const;

  std::unique_ptr<CMenuXP> m_menu;
  std::vector<Item> m_items;
  int m_hot = -1;
  POINT m_lastMouse{-1, -1};
  int m_keyboardItem = -1;
  BOOL m_keyboardMode = FALSE;
  BOOL m_popupOpen = FALSE;
  BOOL m_openPending = FALSE;
  BOOL m_hotTracking = FALSE;
  BOOL m_hotDrawing = FALSE;
  BOOL m_skipAltToggle = FALSE;
  BOOL m_tracking = FALSE;
  BOOL m_atSubMenuItem = FALSE;
  BOOL m_insideSubMenu = FALSE;
  BOOL m_hookEnabled = TRUE;
  bool m_altAlone = false;
  LOGFONT m_font{};
  std::unique_ptr<CImageBuffer> m_background;
  COLORREF m_textColour = RGB(0, 0, 0);
  COLORREF m_hotTextColour = RGB(0, 0, 0);
  COLORREF m_bkColour = 0;
  int m_leftPartWidth = 0;
  // Kept for the owner.
  COLORREF m_ownerColours[3] = {RGB(239, 237, 222), RGB(49, 106, 197), RGB(255, 255, 255)};
  int m_keyHook = 0;
};

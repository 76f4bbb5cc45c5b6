#pragma once
// CTaskMenu: the small skinned popup of a task group (skin section
// "TaskMenu": the info area "InfoArea" with its text place "Rect_Info" and
// the button area "BtnArea"): up to 15 items, each a "TaskMenuBtn" button
// with its icon and caption; the info text of the item under the mouse
// (or "Please select an operation to proceed.") shows above them. A chosen
// item closes the menu and posts its command to the owner; losing the
// focus to another window, Alt and Esc close it.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skin/pages/graph_wnd.h"

class CGraphButton;
class CImageBuffer;

inline constexpr int kTaskMenuMaxItems = 15;
inline constexpr UINT_PTR kTaskMenuHoverTimer = 100;
inline constexpr UINT kTaskMenuHoverPeriod = 100;
inline constexpr char kTaskMenuButtonPicture[] = "TaskMenuBtn";
// The caption colour of the task area and its menus.
inline constexpr COLORREF kTaskCaptionColour = RGB(70, 84, 147);

class CTaskMenu : public CGraphWnd {
 public:
  // The skin folder's "TaskMenu" section; `uiFolder` holds the button
  // pictures (empty: the skin folder).
  explicit CTaskMenu(std::string uiFolder = {});
  ~CTaskMenu() override;

  // Appends an item while fewer than 15 exist; further items are dropped.
  // The icon may be null.
  void AddItem(UINT command, UINT captionId, UINT infoId, std::unique_ptr<CImageBuffer> icon);
  // The design height h for fewer than 2 items, else h + 25 x count - 24.
  int GetMenuHeight() const;
  int GetMenuWidth() const;
  // Creates the visible popup above (x, y) (screen coordinates): left x,
  // top y - height - 1, bottom y - 1. The owner receives the chosen
  // command. FALSE when the window cannot be made.
  BOOL Popup(CWindow* owner, int x, int y);

  int GetItemCount() const { return m_count; }
  UINT GetItemCommand(int index) const;
  CGraphButton* GetItemButton(int index) const;
  int GetHoveredItem() const { return m_hovered; }
  // The text drawn in "Rect_Info": the hovered item's info, else 12088.
  std::string GetInfoText() const;
  // The item under the screen point becomes the hovered one (-1 none;
  // a change repaints). The hover timer calls it with the cursor.
  void UpdateHover(POINT screenPoint);
  // The window that takes the focus when the menu has closed (the main
  // window).
  void SetFocusBack(HWND window) { m_focusBack = window; }
  // Whether the popup has closed (its window is gone after being made).
  bool IsClosed() const { return m_created && !GetSafeHwnd(); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnTimer(UINT_PTR id) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnKillFocus(CWindow* newFocus) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void CreateItemButtons();
  void Close();
  bool IsOwnWindow(const CWindow* window) const;

  std::string m_uiFolder;
  std::vector<std::unique_ptr<CGraphButton>> m_buttons;
  int m_count = 0;
  UINT m_commands[16] = {};
  UINT m_captions[16] = {};
  UINT m_infos[16] = {};
  std::unique_ptr<CImageBuffer> m_icons[16];
  int m_hovered = -1;
  HWND m_owner = nullptr;
  HWND m_focusBack = nullptr;
  bool m_created = false;
  bool m_closing = false;
};

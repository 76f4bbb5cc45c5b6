#pragma once
// CGraphCombo: the drop-down list box of the skinned pages.
//
// A combo keeps its items (a text and a record: an optional icon, owned,
// and an int32 value, 0 at first) and its selection, and shows the chosen
// item in its selection field. Created with an owner-draw style
// (CBS_OWNERDRAWFIXED or CBS_OWNERDRAWVARIABLE) it draws itself from skin
// pictures: a frame in the frame colour with the drop button picture of
// the hover state (normal, highlight, down) at the right, or, with the back
// flag, a back picture of the hover state stretched to the width and the
// button at the right edge. Without an owner-draw style it keeps a plain
// standard look and ignores its pictures.
//
// The list drops below the combo on a click (or F4, Alt+Down) as a pop-up
// of the items, each drawn by DrawItem: selected items in the selection
// colour with a focus rectangle and the inverted text colour, others in the
// background colour; the icon at the left and the text 2 pixels after it.
// Choosing an item (click, Enter) or moving the selection with Up and Down
// sends WM_COMMAND with MAKEWPARAM(id, CBN_SELCHANGE) and the combo's
// handle to the parent; a choice from the list (click, Enter) then sends
// CBN_SELENDOK the same way. Tab goes to the focus manager's owner as
// WM_FOCUS_RING; taking the focus makes the combo the focused control of
// its page while the manager has an owner.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/controls/owner_draw.h"
#include "platform/ui/window/window.h"
#include "skin/pages/graph_element.h"

class CEdit;
class CImageBuffer;
class CGraphComboList;

// Combo box styles, notifications and errors.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
// AddItem puts each item in place by its text, compared without case.
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_EDITCHANGE = 5;
// The control id of the edit field of a CBS_DROPDOWN combo.
constexpr UINT kComboEditId = 1001;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;
constexpr UINT CBN_SELENDOK = 9;
constexpr int CB_ERR = -1;

// Hover states of the drop button.
enum GraphComboHover : int { kComboNormal = 0, kComboHighlight = 1, kComboDown = 2 };

// Colours and sizes of a new combo.
constexpr COLORREF kComboBackColour = RGB(241, 244, 246);
constexpr COLORREF kComboFrameColour = RGB(142, 168, 195);
constexpr int kComboItemHeight = 16;
constexpr int kComboItemWidth = 80;
// Items shown at once by the dropped list.
constexpr int kComboVisibleItems = 8;

class CGraphCombo : public CWindow, public CGraphElement {
 public:
  explicit CGraphCombo(int controlId = 0);
  ~CGraphCombo() override;

  // Creates the combo as a child at rect; an owner-draw style makes it draw
  // itself (system-look flag cleared).
  BOOL CreateAt(CWindow* parent, DWORD style, const RECT& rect, UINT id);
  // Element operation: an owner-drawn drop-down list at the element's
  // rectangle with the element's control id, with the skin's combo
  // pictures (kComboPicture) unless pictures were loaded before.
  BOOL CreateWnd(CWindow* parent) override;

  // Reads <name>_normal.UI, _down.UI and _highlight.UI from the folder
  // (empty: the skin folder); the button size is the normal picture's. With
  // the back flag also <name>_back_normal.UI, _back_highlight.UI and
  // _back_down.UI (a missing highlight or down one is a copy of the
  // normal); without it the button pictures get their corner colour
  // replaced by the background colour.
  void LoadImages(std::string_view folder, std::string_view name);
  // Bit 0: draw the back pictures.
  void SetBackFlag(int flags) { m_backFlag = flags; }

  // ---- items ---------------------------------------------------------------------------
  // At the end, or with CBS_SORT before the first item whose text sorts
  // after it (bytes compared without ASCII case); returns the index.
  int AddItem(std::unique_ptr<CImageBuffer> icon, std::string_view text);
  // At index (-1 or past the end: at the end); returns the index.
  int InsertItem(std::unique_ptr<CImageBuffer> icon, std::string_view text, int index);
  // Returns the index, -1 for an index without an item.
  int SetItemValue(int index, std::int32_t value);
  // -1 for an index without an item.
  std::int32_t GetItemValue(int index) const;
  // Deletes every item with its record and icon.
  void ResetContent();
  int GetCount() const { return static_cast<int>(m_items.size()); }
  // CB_ERR for an index without an item.
  std::string GetLBText(int index) const;
  int GetCurSel() const { return m_selection; }
  // Selects the item (-1 clears); CB_ERR, selection unchanged, for an index
  // outside the items. Sends no notification.
  int SetCurSel(int index);

  // ---- look ------------------------------------------------------------------------------
  // The font of the selection field and the items.
  void SetFont(const LOGFONT& logFont);
  const LOGFONT& GetLogFont() const { return m_font; }
  // Drop-down width = text width + average character width + 2 x SM_CXEDGE
  // + SM_CXVSCROLL in the combo's font.
  void SetDroppedWidth(std::string_view text);
  int GetDroppedWidth() const { return m_droppedWidth; }
  void SetColors(COLORREF text, COLORREF background, COLORREF frame);
  // The height of the list's items (at least 1 pixel).
  void SetItemHeight(int height);
  // The dropped list ends `pixels` below the combo's top and shows the
  // items that fit in it (the last may show in part); fewer items give a
  // list just high enough for them. 0, the default: at most
  // kComboVisibleItems items.
  void SetDroppedReach(int pixels);
  int GetDroppedReach() const { return m_droppedReach; }

  // ---- the list --------------------------------------------------------------------------
  // Drops or closes the list (CBN_DROPDOWN, CBN_CLOSEUP to the parent).
  void ShowDropDown(BOOL show);
  BOOL GetDroppedState() const;
  // The dropped list's window, null while closed.
  CWindow* GetDroppedList() const;

  // ---- the edit field (CBS_DROPDOWN) -----------------------------------------------------
  // Made with CBS_DROPDOWN (not CBS_DROPDOWNLIST) the combo has an edit
  // field over its selection field: its text is the combo's window text;
  // typing changes it (CBN_EDITCHANGE to the parent), choosing an item
  // (or SetCurSel) puts the item's text there. Null without it.
  CEdit* GetEdit() const { return m_edit.get(); }
  // The field's text (also the window text); nothing without a field.
  void SetEditText(std::string_view text);

  // ---- state ------------------------------------------------------------------------------
  int GetHoverState() const { return m_hover; }
  BOOL IsSystemLook() const { return m_systemLook; }
  int GetItemHeight() const { return m_itemHeight; }
  // The selection field's height: the font's text height, or what was set
  // after the font (the window keeps its own height).
  int GetSelectionFieldHeight() const { return m_fieldHeight; }
  void SetSelectionFieldHeight(int height) { m_fieldHeight = height > 0 ? height : m_fieldHeight; }
  SIZE GetButtonSize() const { return SIZE{m_buttonWidth, m_buttonHeight}; }
  CImageBuffer* GetButtonPicture(int hover) const;
  CImageBuffer* GetBackPicture(int hover) const;

  // Draws one item (list items and, with ODS_COMBOBOXEDIT, the selection
  // field).
  virtual void DrawItem(const DRAWITEMSTRUCT& item);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;
  void OnKillFocus(CWindow* newFocus) override;

 private:
  friend class CGraphComboList;

  struct Item {
    std::string text;
    std::unique_ptr<CImageBuffer> icon;
    std::int32_t value = 0;
  };

  void SetHover(int hover);
  void PaintSkinned(CDC& dc, const RECT& client);
  void PaintStandard(CDC& dc, const RECT& client);
  void RestretchBacks(int width);
  // Selects the item and tells the parent.
  void ChooseItem(int index);
  void Notify(UINT code);
  void MeasureField();
  RECT EditRect() const;

  std::vector<Item> m_items;
  int m_selection = -1;
  std::unique_ptr<CImageBuffer> m_button[3];
  std::unique_ptr<CImageBuffer> m_back[3];
  std::unique_ptr<CImageBuffer> m_backShown[3];
  int m_buttonWidth = 0;
  int m_buttonHeight = 0;
  int m_hover = kComboNormal;
  COLORREF m_selectionColour;
  COLORREF m_backColour = kComboBackColour;
  COLORREF m_textColour = RGB(0, 0, 0);
  COLORREF m_frameColour = kComboFrameColour;
  int m_itemHeight = kComboItemHeight;
  int m_fieldHeight = kComboItemHeight;
  BOOL m_systemLook = TRUE;
  LOGFONT m_font{};
  int m_backFlag = 0;
  int m_droppedWidth = 0;
  int m_droppedReach = 0;
  bool m_closingList = false;  // the dropped list is being closed
  std::unique_ptr<CGraphComboList> m_list;
  std::unique_ptr<CEdit> m_edit;
};

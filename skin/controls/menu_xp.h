#pragma once
// CMenuXP: the program's owner-drawn pop-up menus.
//
// A CMenuXP turns a registered menu (menu.h, RegisterMenuTemplate) into
// owner-drawn pop-ups with the menu font (the system's, system_fonts.h,
// unless one is given), colours per style, icons, check
// marks, an optional gradient side bar and accelerator texts; the skinned
// menu bar shows its top level. Every item carries a CMenuXPItem record
// (owned by the menu) whose marker field says that it belongs to these
// menus; items of other records are left to the system.
//
// Styles: 0 the icon column with sunken (checked) and raised (selected)
// edges, 2 flat: the selected item framed, the icon column of unselected
// items in the item background colour.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/key_names.h"
#include "platform/ui/controls/menu.h"

class CImageBuffer;

// The marker of a CMenuXPItem record (its second field).
constexpr std::uint32_t kMenuXPItemMarker = 0x0505A0A0;
constexpr int kMenuXPIconSize = 16;
// Side-bar gradient colours.
constexpr COLORREF kMenuSideBarStart = RGB(0, 0, 192);
constexpr COLORREF kMenuSideBarEnd = RGB(0, 0, 0);

// The record of an owner-drawn item.
struct CMenuXPItem {
  CMenuXPItem() = default;
  CMenuXPItem(UINT commandId, std::string_view itemText, std::unique_ptr<CImageBuffer> itemIcon = nullptr);
  ~CMenuXPItem();
  // A separator record.
  static std::unique_ptr<CMenuXPItem> Separator();

  std::uint32_t reserved = 0;
  std::uint32_t marker = kMenuXPItemMarker;
  UINT id = 0;
  bool separator = false;
  bool sideBar = false;
  bool iconOnly = false;
  // "&" marks the mnemonic; a tab comes before the accelerator text.
  std::string text;
  // Drawn with its corner colour transparent; owned.
  std::unique_ptr<CImageBuffer> icon;
  int iconSize = kMenuXPIconSize;
};

// "Ctrl+", "Shift+", "Alt+" (in this order, as the flags say), then the
// key's name for FVIRTKEY, otherwise the character itself (nothing for
// Esc).
std::string FormatAccelerator(const ACCEL& accelerator);

// A vertical (type 0), horizontal (type 2) or diagonal (types 1 and 3)
// ramp of `steps` colours (at most 256) from `from` to `to`, as 32-bit
// pixels (type 0: the bottom row has the first colour).
std::unique_ptr<CImageBuffer> MakeGradientImage(COLORREF from, COLORREF to, int width, int height, int type,
                                                int steps);

class CMenuXP : public CMenu {
 public:
  CMenuXP();
  ~CMenuXP() override;

  // Makes this menu a pop-up whose items are the top-level pop-ups of the
  // registered menu, each a new CMenuXP (style, colours, font when given)
  // filled from the resource, appended as an owner-drawn pop-up item whose
  // record has id = position + 1 and the item's text. FALSE when no menu
  // of that id is registered.
  BOOL LoadMenuBar(UINT menuId, int style, COLORREF background, COLORREF selection, COLORREF itemBackground,
                   const LOGFONT* logFont);

  // Appends an owner-drawn item for the record (taken over): with a
  // pending break the item starts a new column; a separator record makes a
  // separator; an accelerator appends a tab and its text to the record's
  // text.
  BOOL AppendItem(UINT flags, std::unique_ptr<CMenuXPItem> item, const ACCEL* accelerator = nullptr);
  // Appends an owner-drawn pop-up item opening the sub-menu (both taken
  // over).
  BOOL AppendPopup(UINT flags, std::unique_ptr<CMenuXPItem> item, std::unique_ptr<CMenuXP> subMenu);
  BOOL InsertItem(UINT flags, int position, std::unique_ptr<CMenuXPItem> item);
  // The next appended item starts a new column (with a bar).
  void AddBreak() { m_pendingBreak = true; }
  void AddBarBreak() { m_pendingBarBreak = true; }
  // Deletes every record (sub-menus too), the items and the sub-menus.
  void Clear();

  void MeasureItem(MEASUREITEMSTRUCT& item) override;
  void DrawItem(const DRAWITEMSTRUCT& item) override;
  // The answer to WM_MENUCHAR for `menu` (this menu or one of its
  // sub-menus): 0 when no owner-drawn item has the mnemonic; MNC_EXECUTE
  // with its position when one has; MNC_SELECT with the first one after the
  // highlighted item (or the first one) when several have.
  LRESULT OnMenuChar(UINT ch, CMenu* menu);

  // ---- state --------------------------------------------------------------------------------
  int GetStyle() const { return m_style; }
  void SetStyle(int style) { m_style = style; }
  void SetColors(COLORREF background, COLORREF selection, COLORREF itemBackground);
  void SetMenuFont(const LOGFONT& logFont) { m_font = logFont; }
  const LOGFONT& GetMenuFont() const { return m_font; }
  UINT GetMenuId() const { return m_menuId; }
  // The record of an item, null for another kind of item.
  CMenuXPItem* GetItemRecord(int position) const;
  // The sub-menu object of a pop-up item (owned by this menu).
  CMenuXP* GetSubMenuXP(int position) const;
  int GetSubMenuCount() const { return static_cast<int>(m_subMenus.size()); }

 private:
  void CopyFrom(const std::vector<MenuTemplateItem>& items);
  std::unique_ptr<CMenuXP> MakeSubMenu() const;
  UINT TakeBreakFlags();
  // The record of an item data value when it carries the marker.
  static CMenuXPItem* RecordOf(ULONG_PTR data);

  LOGFONT m_font{};
  COLORREF m_background;
  COLORREF m_selection;
  COLORREF m_text;
  COLORREF m_disabledText;
  COLORREF m_sideBarStart = kMenuSideBarStart;
  COLORREF m_sideBarEnd = kMenuSideBarEnd;
  COLORREF m_itemBackground;
  bool m_pendingBreak = false;
  bool m_pendingBarBreak = false;
  int m_style = 0;
  UINT m_menuId = 0;
  std::vector<std::unique_ptr<CMenuXPItem>> m_records;
  std::vector<std::unique_ptr<CMenuXP>> m_subMenus;
};

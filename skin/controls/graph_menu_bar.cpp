/*
 * Draws a row of top-level menu items and opens their pop-ups by mouse, Alt and arrow keys.
 * SetMenu turns the menu's entries into items with text, icon and rectangle, and moves the shared
 * keyboard filter to this bar. The handlers agree on the current item through m_hot, and key
 * handlers post WM_SKIN_SCROLL to have OpenItem called for it. OpenItem tracks the pop-up with a
 * message filter in place; that filter can end the menu, move m_hot and post the same message to
 * open a neighbour. Commands and menu notifications go on to the parent window.
 */
#include "skin/controls/graph_menu_bar.h"

#include <algorithm>
#include <utility>

#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/window/keyboard_hook.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/controls/menu_xp.h"
#include "skin/pages/skin_resources.h"

namespace {

// The bar that currently has the keyboard filter, not owned. SetMenu sets it and RemoveKeyFilter
// clears it, so it doesn't outlive its bar.
CGraphMenuBar* g_hookBar = nullptr;

// Room around an item's text (and its icon).
constexpr int kItemPadding = 14;
constexpr int kIconRoom = 20;

}  // namespace

CGraphMenuBar::CGraphMenuBar() {
  InitLogFont(&m_font, -12, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, kDefaultFaceName);
}

CGraphMenuBar::~CGraphMenuBar() {
  // The hook's callback captures this bar, so it has to go before the object does.
  RemoveKeyFilter();
  DestroyWindow();
}

CGraphMenuBar* CGraphMenuBar::GetHookBar() { return g_hookBar; }

// May be called repeatedly, as OnDestroy and the destructor both do: a handle of 0 means no hook,
// and another bar's claim on g_hookBar is left alone.
void CGraphMenuBar::RemoveKeyFilter() {
  if (m_keyHook) RemoveKeyboardHook(m_keyHook);
  m_keyHook = 0;
  if (g_hookBar == this) g_hookBar = nullptr;
}

void CGraphMenuBar::OnDestroy() {
  if (m_tracking) EndMenu();
  RemoveKeyFilter();
  CWindow::OnDestroy();
}

BOOL CGraphMenuBar::SetMenu(std::unique_ptr<CMenuXP> menu) {
  // The bar needs its window first. A menu passed in too early is destroyed with the argument,
  // since ownership has already moved here.
  if (!GetSafeHwnd() || !menu) return FALSE;
  m_menu = std::move(menu);
  m_items.clear();
  m_hot = -1;
  m_keyboardItem = -1;
  m_keyboardMode = FALSE;
  for (int i = 0; i < m_menu->GetMenuItemCount(); ++i) {
    Item item;
    if (CMenuXPItem* record = m_menu->GetItemRecord(i)) {
      item.text = record->text;
      // Borrowed from the menu's record, which m_menu owns. The items are therefore rebuilt
      // whenever the menu is replaced.
      item.icon = record->icon.get();
    } else {
      item.text = m_menu->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION);
    }
    item.text = CutText(item.text, kMenuBarTextBytes);
    m_items.push_back(std::move(item));
  }
  Layout();
  // One bar owns the keyboard filter.
  if (g_hookBar && g_hookBar != this) g_hookBar->RemoveKeyFilter();
  // A second SetMenu on the same bar keeps its hook, because FilterKey looks up the current menu
  // and items on each call.
  if (!m_keyHook) {
    m_keyHook = InstallKeyboardHook(
        [this](const KeyboardHookEvent& key) { return FilterKey(key.vk, key.down, key.altHeld, key.autoRepeat); });
  }
  g_hookBar = this;
  Invalidate(FALSE);
  return TRUE;
}

void CGraphMenuBar::SetFont(const LOGFONT& logFont) {
  m_font = logFont;
  Layout();
  Invalidate(FALSE);
}

BOOL CGraphMenuBar::SetBackground(std::unique_ptr<CImageBuffer> picture) {
  if (!picture) return FALSE;
  m_background = std::move(picture);
  m_leftPartWidth = m_background->GetWidth() / 2;
  Invalidate(FALSE);
  return TRUE;
}

// Set these keys after SetMenu, which rebuilds the items and drops what was assigned before.
void CGraphMenuBar::SetMnemonic(int index, UINT vk) {
  if (index >= 0 && index < GetItemCount()) m_items[static_cast<size_t>(index)].mnemonic = vk;
}

// ---- items ----

void CGraphMenuBar::Layout() {
  RECT client{};
  if (GetSafeHwnd()) GetClientRect(&client);
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  if (screen && font) screen->SelectObject(font.get());
  int x = 0;
  for (Item& item : m_items) {
    RECT measure{0, 0, 0, 0};
    if (screen) screen->DrawText(item.text, &measure, DT_SINGLELINE | DT_CALCRECT);
    const int width = measure.Width() + kItemPadding + (item.icon ? kIconRoom : 0);
    item.rect = RECT{x, 0, x + width, client.bottom};
    x += width;
  }
}

RECT CGraphMenuBar::GetItemRect(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].rect : RECT{};
}

int CGraphMenuBar::ItemAt(POINT point) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    const RECT& r = m_items[static_cast<size_t>(i)].rect;
    // Right and bottom edges are exclusive, so a point on the border of two items belongs to the
    // right-hand one.
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return i;
  }
  return -1;
}

std::string CGraphMenuBar::GetItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].text : std::string();
}

BOOL CGraphMenuBar::IsItemGreyed(int index) const {
  if (!m_menu) return FALSE;
  const UINT state = m_menu->GetMenuState(static_cast<UINT>(index), MF_BYPOSITION);
  // 0xFFFFFFFF is the answer for an entry that doesn't exist; it has all flag bits set and would
  // otherwise count as greyed.
  return state != 0xFFFFFFFF && (state & (MF_GRAYED | MF_DISABLED)) ? TRUE : FALSE;
}

BOOL CGraphMenuBar::IsButtonPressed(int index) const {
  return index >= 0 && index < GetItemCount() && m_items[static_cast<size_t>(index)].pressed;
}

void CGraphMenuBar::PressButton(int index, bool pressed) {
  if (index < 0 || index >= GetItemCount()) return;
  m_items[static_cast<size_t>(index)].pressed = pressed;
  Invalidate(FALSE);
}

void CGraphMenuBar::SetHotItem(int index) {
  // The old item is released unless its pop-up is open, in which case OpenItem releases it after
  // tracking. An index of -1 leaves no hot item.
  if (m_hot >= 0 && m_hot != index && !m_popupOpen) PressButton(m_hot, false);
  m_hot = index < GetItemCount() ? index : -1;
  m_hotDrawing = m_hot >= 0;
  Invalidate(FALSE);
}

// Finds the next item that isn't greyed, wrapping at both ends. From item 0 of 5, a step of -1
// gives (-1 % 5 + 5) % 5 = 4. After a full round without success it returns the starting item, and
// -1 for an empty bar.
int CGraphMenuBar::StepItem(int from, int direction) const {
  const int count = GetItemCount();
  if (count == 0) return -1;
  int index = from;
  for (int tries = 0; tries < count; ++tries) {
    index = ((index + direction) % count + count) % count;
    if (!IsItemGreyed(index)) return index;
  }
  return from;
}

HWND CGraphMenuBar::OwnerWindow() const {
  CWindow* parent = GetParent();
  return parent ? parent->GetSafeHwnd() : nullptr;
}

// ---- opening ----

void CGraphMenuBar::OpenItem() {
  if (!m_menu || m_hot < 0 || m_hot >= GetItemCount()) return;
  CMenu* popup = m_menu->GetSubMenu(m_hot);
  if (!popup) return;
  // Comes before the press below: leaving keyboard mode releases the keyboard item, which is often
  // the very item about to open.
  LeaveKeyboardMode();
  m_popupOpen = TRUE;
  PressButton(m_hot, true);
  m_hotDrawing = TRUE;
  // Paints the pressed look now, before menu tracking takes over.
  UpdateWindow();

  RECT exclude = GetItemRect(m_hot);
  if (m_hot == 0) exclude.left += 2;
  ClientToScreen(&exclude);

  // The earlier filter is kept and put back at the end, so this bar sees menu messages only while
  // its own pop-up is being handled.
  MenuMessageFilter previous = SetMenuMessageFilter([this](const MenuMessage& m) { return FilterMenuMessage(m); });
  // FilterMenuMessage can change m_hot during tracking, so the opened index is kept to release the
  // right button afterwards.
  const int opened = m_hot;
  if (IsItemGreyed(m_hot)) {
    // A greyed item shows no pop-up. The flag lets OnMouseMove open the next item under the
    // pointer that isn't greyed.
    m_openPending = TRUE;
  } else {
    m_tracking = TRUE;
    m_insideSubMenu = FALSE;
    m_atSubMenuItem = FALSE;
    // A menu that cannot be shown (another one is tracked) leaves the bar
    // in keyboard mode on that item.
    if (!IsMenuTracked()) {
      // Control stays in this call until the pop-up closes, and FilterMenuMessage runs meanwhile.
      // The item's rectangle is passed as the area the pop-up should not cover.
      popup->TrackPopupMenu(TPM_VERTICAL | TPM_RIGHTBUTTON, exclude.left, exclude.bottom, this, &exclude);
    } else {
      m_keyboardMode = TRUE;
      m_keyboardItem = opened;
    }
  }
  m_tracking = FALSE;
  m_popupOpen = FALSE;  // a switch to another item opens it again
  PressButton(opened, false);
  SetMenuMessageFilter(std::move(previous));
}

// ---- the menu's message filter ----

bool CGraphMenuBar::FilterMenuMessage(const MenuMessage& m) {
  switch (m.message) {
    case WM_KEYDOWN:
      switch (m.wParam) {
        case VK_LEFT:
          // Inside a nested pop-up Left doesn't change the bar's item; it does so only from the
          // first level.
          if (m.level > 0) {
            m_atSubMenuItem = TRUE;  // Right may enter again
            return false;
          }
          PressButton(m_hot, false);
          EndMenu();
          m_hot = StepItem(m_hot, -1);
          // Posted rather than called, because OpenItem for the old item is still waiting in
          // TrackPopupMenu. That call has to finish and reset its state before the next item
          // opens.
          PostMessage(WM_SKIN_SCROLL);
          m_openPending = FALSE;
          return true;
        case VK_RIGHT: {
          // Looks at the highlighted entry of the deepest open menu. If it leads to a sub-menu
          // that isn't greyed, Right is left to that menu; otherwise the bar moves on to its next
          // item.
          const int level = GetMenuDepth();
          CMenu* menu = GetTrackedMenu(level);
          const CMenu::Item* item = menu ? menu->GetItem(GetMenuHighlight(level)) : nullptr;
          if (item && (item->flags & MF_POPUP) && !(item->flags & (MF_GRAYED | MF_DISABLED))) {
            m_insideSubMenu = TRUE;
            return false;
          }
          PressButton(m_hot, false);
          EndMenu();
          m_hot = StepItem(m_hot, 1);
          PostMessage(WM_SKIN_SCROLL);
          m_openPending = FALSE;
          return true;
        }
        case VK_ESCAPE:
          EndMenu();
          LeaveKeyboardMode();
          m_popupOpen = FALSE;
          return true;
        default: return false;
      }
    case WM_MENUSELECT: {
      const UINT flags = HIWORD(m.wParam);
      // Flags of 0xFFFF report that the menu has closed and describe no entry, so they must not be
      // taken for a sub-menu.
      m_atSubMenuItem = (flags & MF_POPUP) && !(flags & (MF_GRAYED | MF_DISABLED)) && flags != 0xFFFF;
      ::SendMessage(OwnerWindow(), WM_MENUSELECT, m.wParam, m.lParam);
      return true;
    }
    case WM_MOUSEMOVE: {
      // Repeated messages at one position are dropped. Otherwise a pointer resting on an item
      // would pull the bar back to it just after an arrow key had switched away.
      if (m.screen.x == m_lastMouse.x && m.screen.y == m_lastMouse.y) return true;
      m_lastMouse = m.screen;
      POINT client = m.screen;
      ScreenToClient(&client);
      const int item = ItemAt(client);
      if (item >= 0 && item != m_hot) {
        PressButton(m_hot, false);
        EndMenu();
        m_hot = item;
        PostMessage(WM_SKIN_SCROLL);
        m_openPending = FALSE;
        return true;
      }
      return false;
    }
    case WM_LBUTTONDOWN: {
      POINT client = m.screen;
      ScreenToClient(&client);
      const int item = ItemAt(client);
      // Pressing the open item again closes it. No WM_SKIN_SCROLL is posted, so it stays closed.
      if (item >= 0 && item == m_hot) {
        EndMenu();
        m_popupOpen = FALSE;
        return true;
      }
      m_popupOpen = FALSE;
      return false;
    }
    case WM_LBUTTONUP: {
      // The command under the release: follow the highlighted items down.
      for (int level = 0; level <= GetMenuDepth(); ++level) {
        CMenu* menu = GetTrackedMenu(level);
        const int highlighted = GetMenuHighlight(level);
        const CMenu::Item* item = menu ? menu->GetItem(highlighted) : nullptr;
        if (!item || (item->flags & (MF_GRAYED | MF_DISABLED))) return false;
        if (item->flags & MF_POPUP) continue;
        const RECT r = GetMenuItemRect(level, highlighted);
        const bool over = m.screen.x >= r.left && m.screen.x < r.right && m.screen.y >= r.top && m.screen.y < r.bottom;
        // The highlight alone isn't enough: the release must lie inside the entry's rectangle, or
        // no command is sent.
        if (!over) return false;
        // The id is copied before EndMenu, so the entry isn't used once the menu has been told to
        // close.
        const UINT id = static_cast<UINT>(item->id);
        EndMenu();
        PressButton(m_hot, false);
        m_popupOpen = FALSE;
        ::PostMessage(OwnerWindow(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        return true;
      }
      return false;
    }
    default: return false;
  }
}

// ---- keyboard ----

void CGraphMenuBar::LeaveKeyboardMode() {
  if (!m_keyboardMode) return;
  PressButton(m_keyboardItem, false);
  m_keyboardMode = FALSE;
  m_keyboardItem = -1;
}

void CGraphMenuBar::ToggleKeyboardMode() {
  // While the pointer is over an item the mouse determines the hot look, and Alt leaves it alone.
  if (m_hotTracking) return;
  if (m_skipAltToggle) {
    m_skipAltToggle = FALSE;
    return;
  }
  if (m_keyboardMode) {
    LeaveKeyboardMode();
    SetHotItem(-1);
    return;
  }
  if (GetItemCount() == 0) return;
  m_keyboardMode = TRUE;
  m_keyboardItem = 0;
  PressButton(0, true);
  SetHotItem(0);
}

bool CGraphMenuBar::FilterKey(UINT vk, bool press, bool altHeld, bool autoRepeat) {
  if (!m_hookEnabled || !GetSafeHwnd() || !m_menu || !IsLastActivePopup(*this)) return false;
  // Keys the bar uses also bring it the focus, so that losing the focus later ends keyboard mode
  // through OnKillFocus.
  auto take = [this] {
    if (::GetFocus() != this) SetFocus();
    return true;
  };
  auto mnemonicItem = [this](UINT key) {
    for (int i = 0; i < GetItemCount(); ++i) {
      if (m_items[static_cast<size_t>(i)].mnemonic == key && key != 0) return i;
    }
    return -1;
  };
  if (vk == VK_MENU) {
    if (press) {
      // Only the first press counts, not the repeats of a held key. Alt pressed and released alone
      // toggles keyboard mode; Alt, X and then release does not, as X clears the flag and later
      // repeats don't set it again.
      if (!autoRepeat) m_altAlone = true;
      return false;
    }
    if (m_altAlone) {
      m_altAlone = false;
      ToggleKeyboardMode();
      return take();
    }
    return false;
  }
  if (!press) return false;
  m_altAlone = false;
  const int item = mnemonicItem(vk);
  // In keyboard mode the letter works without Alt. This test precedes the arrow and Enter
  // handling, so an item's own key wins.
  if (m_keyboardMode && item >= 0) {
    SetHotItem(item);
    PostMessage(WM_SKIN_SCROLL);
    return take();
  }
  // Alt with a letter opens the item directly, but not while a pop-up is already being tracked.
  if (altHeld && !m_tracking && item >= 0) {
    m_skipAltToggle = TRUE;
    SetHotItem(item);
    PostMessage(WM_SKIN_SCROLL);
    return take();
  }
  if (m_keyboardMode) {
    switch (vk) {
      case VK_LEFT:
      case VK_RIGHT: {
        PressButton(m_keyboardItem, false);
        const int count = GetItemCount();
        // Wraps at both ends: from item 0 of 4, Left gives 3. Unlike StepItem, this also stops on
        // greyed items.
        m_keyboardItem = ((m_keyboardItem + (vk == VK_RIGHT ? 1 : -1)) % count + count) % count;
        PressButton(m_keyboardItem, true);
        SetHotItem(m_keyboardItem);
        return take();
      }
      case VK_RETURN:
      case VK_DOWN:
      case VK_UP:
        // Opens m_hot, which the arrow keys above keep equal to the keyboard item through
        // SetHotItem.
        PostMessage(WM_SKIN_SCROLL);
        return take();
      default: break;
    }
  }
  return false;
}

// ---- mouse and focus ----

void CGraphMenuBar::ClearHotLook() {
  if (m_hot >= 0) PressButton(m_hot, false);
  m_hot = -1;
  m_hotDrawing = FALSE;
  m_hotTracking = FALSE;
  Invalidate(FALSE);
}

void CGraphMenuBar::OnMouseMove(UINT, POINT point) {
  const int item = ItemAt(point);
  if (item >= 0) {
    if (item != m_hot) {
      // Releases the old item before the new one is pressed, so only one looks pressed as the
      // pointer moves along.
      SetHotItem(item);
      PressButton(item, true);
    }
    m_hotTracking = TRUE;
    // Asked for on each move, since Windows reports leaving once per request.
    TrackMouseLeave();
    if (m_openPending && !IsItemGreyed(item)) PostMessage(WM_SKIN_SCROLL);
  } else {
    m_hotTracking = FALSE;
  }
}

void CGraphMenuBar::OnMouseLeave() {
  // During tracking m_hot still names the open item, so leaving the bar for the pop-up must not
  // clear it.
  if (!m_tracking) ClearHotLook();
}

void CGraphMenuBar::OnLButtonDown(UINT, POINT point) {
  const int item = ItemAt(point);
  if (item < 0) return;
  SetHotItem(item);
  OpenItem();
}

void CGraphMenuBar::OnLButtonUp(UINT, POINT) { Invalidate(FALSE); }

void CGraphMenuBar::OnKillFocus(CWindow*) {
  // A focus change while the pop-up is open must not undo the pressed item.
  if (m_tracking) return;
  LeaveKeyboardMode();
  ClearHotLook();
}

// ---- messages ----

LRESULT CGraphMenuBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SKIN_SCROLL: {
      const int count = GetItemCount();
      if (count == 0) return 0;
      // Brings the index into range before opening: a negative one becomes the last item and one
      // past the end the first.
      if (m_hot < 0) m_hot = count - 1;
      if (m_hot >= count) m_hot = 0;
      OpenItem();
      return 0;
    }
    case WM_INITMENUPOPUP:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_MENUSELECT: return ::SendMessage(OwnerWindow(), message, wParam, lParam);
    case WM_MENUCHAR: return m_menu ? m_menu->OnMenuChar(LOWORD(wParam), reinterpret_cast<CMenu*>(lParam)) : 0;
    // An lParam of 0 marks a command from a menu; commands from child controls carry a window
    // handle and go to the base class.
    case WM_COMMAND:
      // Commands chosen from the pop-ups go on to the parent.
      if (lParam == 0) {
        ::PostMessage(OwnerWindow(), WM_COMMAND, wParam, 0);
        return 0;
      }
      break;
    case WM_CANCELMODE:
      if (m_tracking) EndMenu();
      return 0;
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

// ---- painting ----

void CGraphMenuBar::OnPaint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  // An empty picture must not get here: a width or height of 0 would keep the tiling loops from
  // ever advancing.
  if (m_background && m_background->GetWidth() > 0 && m_background->GetHeight() > 0) {
    // The picture as a pattern: tiled from the top-left corner.
    for (int y = 0; y < client.bottom; y += m_background->GetHeight()) {
      for (int x = 0; x < client.right; x += m_background->GetWidth()) {
        DrawImageToDC(m_background.get(), dc, x, y, nullptr);
      }
    }
  } else {
    dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
  }
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  for (int i = 0; i < GetItemCount(); ++i) {
    const Item& item = m_items[static_cast<size_t>(i)];
    RECT text = item.rect;
    if (item.icon) {
      // The icon starts 4 pixels in and is centred vertically; the text area gives up the same 20
      // pixels that Layout added to the item.
      DrawImageToDC(item.icon, dc, text.left + 4, text.top + (text.Height() - item.icon->GetHeight()) / 2, nullptr);
      text.left += kIconRoom;
    }
    COLORREF colour = m_textColour;
    // Greyed is tested first, so a greyed item under the pointer gets neither the hot colour nor
    // the 2-pixel shift.
    if (IsItemGreyed(i)) {
      colour = kMenuBarGreyedText;
    } else if (i == m_hot && m_hotDrawing) {
      colour = m_hotTextColour;
      text.left += 2;
      text.right += 2;
    }
    dc.SetTextColor(colour);
    dc.DrawText(item.text, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  dc.SetBkMode(oldMode);
  // Puts the old font back while the local one still exists, as that is deleted on return.
  if (oldFont) dc.SelectObject(oldFont);
}

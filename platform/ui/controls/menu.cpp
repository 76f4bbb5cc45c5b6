/*
 * Keeps menus as lists of items and runs a modal loop that shows one as a pop-up window until
 * something is chosen or it is cancelled. TrackPopupMenu builds a Tracker on its stack, publishes
 * it through g_tracker, opens the first level and installs an application-wide event filter. That
 * filter turns Qt key and mouse events into menu messages, offers them to the message filter, and
 * passes what is left to Key, Char, Highlight and Choose. These open and close levels, each a menu
 * with its own MenuWindow, and End records the result and stops the loop. The free functions at
 * the end read or cancel the current tracking through g_tracker, and menu templates are kept in a
 * separate map by id.
 */
#include "platform/ui/controls/menu.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/virtual_keys.h"
#include "platform/ui/window/window_private.h"
#include "platform/ui/window/window_qt.h"

// ---- CMenu ------------------------------------------------------------------------------------------

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

// Fails on a menu that exists already, so its items are kept. After DestroyMenu the same object
// can be created again.
BOOL CMenu::CreatePopupMenu() {
  if (m_created) return FALSE;
  m_created = true;
  return TRUE;
}

BOOL CMenu::CreateMenu() { return CreatePopupMenu(); }

BOOL CMenu::DestroyMenu() {
  if (!m_created) return FALSE;
  m_items.clear();
  m_default = -1;
  m_created = false;
  return TRUE;
}

// Position -1 as a UINT is past the end of the list, so InsertMenu falls back to its default
// index, the end.
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, std::string_view text, ULONG_PTR data) {
  return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text, data);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, std::string_view text, ULONG_PTR data) {
  if (!m_created) return FALSE;
  if ((flags & MF_POPUP) && idOrPopup == 0) return FALSE;
  // The end is the fallback for both ways of addressing: a position past the end, or a command id
  // that Find does not know, appends the item instead of failing.
  int index = static_cast<int>(m_items.size());
  if (flags & MF_BYPOSITION) {
    if (position < m_items.size()) index = static_cast<int>(position);
  } else {
    const int found = Find(position, MF_BYCOMMAND);
    if (found >= 0) index = found;
  }
  Item item;
  // MF_BYPOSITION says how to read this call's position and is no property of the item, so it is
  // not stored.
  item.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) {
    // The pointer is kept without ownership, so the sub-menu must outlive its use here.
    item.popup = reinterpret_cast<CMenu*>(idOrPopup);
  } else {
    item.id = idOrPopup;
  }
  // Text passed for an owner-drawn item is dropped; GetMenuString then returns an empty string for
  // it.
  if (!(flags & MF_OWNERDRAW)) item.text = std::string(text);
  item.data = data;
  m_items.insert(m_items.begin() + index, std::move(item));
  return TRUE;
}

// By command, pop-up items and separators are skipped, since their ids name no command. The search
// covers this menu only, not its sub-menus, and the first of several equal ids wins.
int CMenu::Find(UINT item, UINT flags) const {
  if (flags & MF_BYPOSITION) return item < m_items.size() ? static_cast<int>(item) : -1;
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (!(m_items[i].flags & (MF_POPUP | MF_SEPARATOR)) && m_items[i].id == item) return static_cast<int>(i);
  }
  return -1;
}

BOOL CMenu::RemoveMenu(UINT item, UINT flags) {
  const int index = Find(item, flags);
  if (index < 0) return FALSE;
  m_items.erase(m_items.begin() + index);
  if (m_default == index) m_default = -1;
  // The default is kept as an index, so it moves with its item: with default 3, removing item 1
  // makes it 2. Removing item 3 itself has already set -1, which this test leaves alone.
  if (m_default > index) --m_default;
  return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
  const Item* item = GetItem(position);
  if (!item || (item->flags & MF_POPUP)) return 0xFFFFFFFF;
  return static_cast<UINT>(item->id);
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  const int index = Find(item, flags);
  if (index < 0) return 0xFFFFFFFF;
  UINT state = m_items[static_cast<size_t>(index)].flags;
  // The default item is held in m_default and not in the item's flags, so its bit is added to the
  // result here.
  if (index == m_default) state |= MF_DEFAULT;
  return state;
}

std::string CMenu::GetMenuString(UINT item, UINT flags) const {
  const int index = Find(item, flags);
  return index < 0 ? std::string() : m_items[static_cast<size_t>(index)].text;
}

CMenu* CMenu::GetSubMenu(int position) const {
  const Item* item = GetItem(position);
  return item ? item->popup : nullptr;
}

// The pointer leads into the item vector: inserting or removing items can invalidate it, so do not
// keep it across such calls.
const CMenu::Item* CMenu::GetItem(int position) const {
  return position >= 0 && position < static_cast<int>(m_items.size()) ? &m_items[static_cast<size_t>(position)]
                                                                       : nullptr;
}

CMenu::Item* CMenu::GetItem(int position) {
  return position >= 0 && position < static_cast<int>(m_items.size()) ? &m_items[static_cast<size_t>(position)]
                                                                       : nullptr;
}

UINT CMenu::EnableMenuItem(UINT item, UINT flags) {
  const int index = Find(item, flags);
  if (index < 0) return 0xFFFFFFFF;
  Item& entry = m_items[static_cast<size_t>(index)];
  const UINT previous = entry.flags & (MF_GRAYED | MF_DISABLED);
  // Only the two enabling bits change. An item with MF_CHECKED and MF_GRAYED (0x0009) given
  // MF_ENABLED becomes 0x0008, and the call returns 0x0001.
  entry.flags = (entry.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags) {
  const int index = Find(item, flags);
  if (index < 0) return 0xFFFFFFFF;
  Item& entry = m_items[static_cast<size_t>(index)];
  const UINT previous = entry.flags & MF_CHECKED;
  entry.flags = (entry.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

BOOL CMenu::SetDefaultItem(int position) {
  if (position >= static_cast<int>(m_items.size())) return FALSE;
  // Any negative position clears the default, and -1 is the one value stored for "none".
  m_default = position < 0 ? -1 : position;
  return TRUE;
}

void CMenu::MeasureItem(MEASUREITEMSTRUCT&) {}
void CMenu::DrawItem(const DRAWITEMSTRUCT&) {}

// ---- tracking ---------------------------------------------------------------------------------------

namespace {

class MenuWindow;

// The installed filter lives here between trackings; each Tracker works on its own copy.
MenuMessageFilter& Filter() {
  static MenuMessageFilter filter;
  return filter;
}

// Separators can be neither highlighted nor chosen. Disabled items can be highlighted, but Choose
// turns them down.
bool Selectable(const CMenu::Item& item) { return !(item.flags & MF_SEPARATOR); }
bool Enabled(const CMenu::Item& item) { return !(item.flags & (MF_GRAYED | MF_DISABLED)); }

// The font of plain items.
LOGFONT PlainFont() {
  LOGFONT font{};
  font.lfHeight = -12;
  return font;
}

// The state of one tracking.
struct Tracker {
  // An entry's index in levels is its depth, 0 being the tracked menu. The window is held by
  // pointer, so it stays at its address when the vector grows.
  struct Level {
    CMenu* menu = nullptr;
    std::unique_ptr<MenuWindow> window;
    int hot = -1;
  };
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<Level> levels;
  UINT_PTR chosen = 0;
  bool done = false;
  // Null until the loop is about to run; End tests it because the owner may cancel while the first
  // menu is still opening.
  QEventLoop* loop = nullptr;
  MenuMessageFilter filter;

  void Open(CMenu* menu, POINT at, int parentPosition);
  void CloseFrom(int level);
  void Highlight(int level, int index, bool openSubMenu);
  void Choose(int level, int index);
  // Only records the result and asks the loop to stop. The windows stay open until TrackPopupMenu
  // closes them, so callers further up the stack can still use the levels.
  void End(UINT_PTR id) {
    chosen = id;
    done = true;
    if (loop) loop->quit();
  }
  // Gives -1 when no level is open, which the callers test before indexing.
  int Deepest() const { return static_cast<int>(levels.size()) - 1; }
  // True means the filter took the message and the caller must do nothing more with it. With no
  // filter or no open level the message goes on.
  bool Filtered(UINT message, WPARAM wParam, LPARAM lParam, POINT screen, int level) {
    if (!filter || level < 0) return false;
    MenuMessage m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.screen = screen;
    m.level = level;
    m.menu = levels[static_cast<size_t>(level)].menu;
    return filter(m);
  }
  int LevelAt(POINT screen) const;
  void Key(UINT vk);
  void Char(char32_t ch);
  void Step(int level, int direction);
};

// Points to the Tracker on TrackPopupMenu's stack, and is null outside a tracking. It also serves
// as the guard against a second menu being tracked at the same time.
Tracker* g_tracker = nullptr;

// One open menu: its items measured into rows (and columns at breaks).
class MenuWindow : public CWindow {
 public:
  MenuWindow(Tracker& tracker, int level) : m_tracker(tracker), m_level(level) {}
  ~MenuWindow() override { DestroyWindow(); }

  // Measures the items; the window's size.
  SIZE Layout(CMenu& menu) {
    m_rects.clear();
    std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(PlainFont());
    if (screen && font) screen->SelectObject(font.get());
    int x = 1;
    int y = 1;
    int columnWidth = 0;
    int height = 0;
    std::vector<size_t> column;
    // The column's width is known only after its last row, so the right edges are set afterwards.
    // Rows 50 and 70 wide in the first column both end at 71, which is also where the next column
    // starts.
    auto closeColumn = [&] {
      for (size_t i : column) m_rects[i].right = m_rects[i].left + columnWidth;
      x += columnWidth;
      column.clear();
      columnWidth = 0;
    };
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      const CMenu::Item& item = *menu.GetItem(i);
      // A break on the first item is ignored, as there is no column before it to close.
      if (i > 0 && (item.flags & (MF_MENUBREAK | MF_MENUBARBREAK))) {
        closeColumn();
        y = 1;
      }
      int w = 0;
      int h = 0;
      // Tested before MF_SEPARATOR, so an owner-drawn separator gets its size from MeasureItem
      // too.
      if (item.flags & MF_OWNERDRAW) {
        MEASUREITEMSTRUCT measure;
        measure.CtlType = ODT_MENU;
        measure.itemID = static_cast<UINT>(item.id);
        measure.itemData = item.data;
        menu.MeasureItem(measure);
        // As the system does, the check-mark column's width is added to
        // what the owner measured.
        w = static_cast<int>(measure.itemWidth) + GetSystemMetrics(SM_CXMENUCHECK) - 1;
        h = static_cast<int>(measure.itemHeight);
      } else if (item.flags & MF_SEPARATOR) {
        w = 20;
        h = 8;
      } else {
        // Without a screen DC the text is taken as 8 pixels per byte and 14 high: "Open" then
        // gives a row 72 wide and 20 high.
        const SIZE text = screen ? screen->GetTextExtent(item.text) : SIZE{8 * static_cast<LONG>(item.text.size()), 14};
        w = text.cx + 40;
        h = text.cy + 6;
      }
      m_rects.push_back(RECT{x, y, x + w, y + h});
      column.push_back(m_rects.size() - 1);
      columnWidth = std::max(columnWidth, w);
      y += h;
      height = std::max(height, y);
    }
    closeColumn();
    return SIZE{x + 1, height + 1};
  }
  int ItemAt(POINT client) const {
    for (size_t i = 0; i < m_rects.size(); ++i) {
      const RECT& r = m_rects[i];
      // Right and bottom edges are excluded, so a point on the border of two rows belongs to one
      // of them only. The one-pixel frame belongs to no item.
      if (client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  RECT ItemRect(int index) const {
    return index >= 0 && index < static_cast<int>(m_rects.size()) ? m_rects[static_cast<size_t>(index)] : RECT{};
  }

 protected:
  void OnPaint(CDC& dc) override {
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, GetSysColor(COLOR_MENU));
    // The window finds its menu through its depth in the tracker, which is why Open adds the level
    // before it creates the window.
    if (m_level >= static_cast<int>(m_tracker.levels.size())) return;
    const Tracker::Level& level = m_tracker.levels[static_cast<size_t>(m_level)];
    CMenu& menu = *level.menu;
    // Also bounded by m_rects because layout happens once, when the menu opens: items added later
    // have no rectangle and are not drawn.
    for (int i = 0; i < menu.GetMenuItemCount() && i < static_cast<int>(m_rects.size()); ++i) {
      const CMenu::Item& item = *menu.GetItem(i);
      UINT state = 0;
      if (i == level.hot) state |= ODS_SELECTED;
      if (item.flags & MF_GRAYED) state |= ODS_GRAYED;
      if (item.flags & MF_DISABLED) state |= ODS_DISABLED;
      if (item.flags & MF_CHECKED) state |= ODS_CHECKED;
      if (i == menu.GetDefaultItem()) state |= ODS_DEFAULT;
      const RECT& rect = m_rects[static_cast<size_t>(i)];
      if (item.flags & MF_OWNERDRAW) {
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_MENU;
        draw.itemID = static_cast<UINT>(item.id);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.itemState = state;
        draw.hwndItem = GetSafeHwnd();
        draw.hDC = &dc;
        draw.rcItem = rect;
        draw.itemData = item.data;
        menu.DrawItem(draw);
        // As the system does for owner-drawn items, the arrow of a sub-menu
        // is drawn over what the owner drew.
        if (item.flags & MF_POPUP) DrawSubMenuArrow(dc, rect, GetSysColor(COLOR_MENUTEXT));
      } else {
        DrawPlain(dc, item, rect, state);
      }
    }
    CBrush frame(GetSysColor(COLOR_BTNSHADOW));
    dc.FrameRect(client, frame);
  }

 private:
  // A small solid triangle pointing right, 4 pixels wide and 7 high, centred
  // vertically 6 pixels from the item's right edge.
  static void DrawSubMenuArrow(CDC& dc, const RECT& rect, COLORREF colour) {
    const int x = rect.right - 10;
    const int y = (rect.top + rect.bottom) / 2 - 3;
    // Four one-pixel columns, 7, 5, 3 and 1 high, each starting a pixel lower than the last. For a
    // row from 0 to 20 the first covers 7 to 13, around the middle at 10.
    for (int i = 0; i < 4; ++i) dc.FillSolidRect(x + i, y + i, 1, 7 - 2 * i, colour);
  }
  static void DrawPlain(CDC& dc, const CMenu::Item& item, const RECT& rect, UINT state) {
    if (item.flags & MF_SEPARATOR) {
      const int y = (rect.top + rect.bottom) / 2;
      // A dark line with a light one directly below it makes the groove.
      dc.FillSolidRect(rect.left + 2, y - 1, rect.Width() - 4, 1, GetSysColor(COLOR_BTNSHADOW));
      dc.FillSolidRect(rect.left + 2, y, rect.Width() - 4, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
      return;
    }
    const bool selected = (state & ODS_SELECTED) != 0;
    dc.FillSolidRect(rect, selected ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_MENU));
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(PlainFont());
    CFont* old = font ? dc.SelectObject(font.get()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    const bool greyed = (state & (ODS_GRAYED | ODS_DISABLED)) != 0;
    // Grey wins over the highlight colour, so a disabled item still looks disabled while
    // highlighted.
    dc.SetTextColor(greyed ? GetSysColor(COLOR_GRAYTEXT)
                           : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT));
    if (state & ODS_CHECKED) {
      RECT mark{rect.left + 4, rect.top, rect.left + 20, rect.bottom};
      dc.DrawText("\xE2\x9C\x93", &mark, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    RECT text{rect.left + 22, rect.top, rect.right - 4, rect.bottom};
    const std::string& all = item.text;
    const size_t tab = all.find('\t');
    // Without a tab, find gives npos and substr returns the whole text. With one, the part after
    // it is drawn right-aligned in the same rectangle, as for a shortcut.
    dc.DrawText(all.substr(0, tab), &text, DT_SINGLELINE | DT_VCENTER);
    if (tab != std::string::npos) dc.DrawText(all.substr(tab + 1), &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    if (item.flags & MF_POPUP) {
      RECT arrow{rect.right - 14, rect.top, rect.right - 4, rect.bottom};
      dc.DrawText("\xE2\x96\xB8", &arrow, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    // The old font goes back before the local one is destroyed, so the DC is not left with a
    // deleted font.
    if (old) dc.SelectObject(old);
  }

  Tracker& m_tracker;
  int m_level;
  std::vector<RECT> m_rects;
};

// The owner gets WM_INITMENUPOPUP before the layout, so changes it makes to the items there are
// measured and shown. parentPosition is the index of the pop-up item in its parent, 0 for the
// tracked menu.
void Tracker::Open(CMenu* menu, POINT at, int parentPosition) {
  ::SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                MAKELPARAM(static_cast<WORD>(parentPosition), 0));
  Level level;
  level.menu = menu;
  level.window = std::make_unique<MenuWindow>(*this, static_cast<int>(levels.size()));
  const SIZE size = level.window->Layout(*menu);
  // As the desktop's menus do, a menu stays on the screen of its point: one
  // that would pass the right or bottom edge opens to the left of or above
  // its point (a sub-menu is moved inside), so that no item's text is cut
  // by the screen's edge.
  const QPoint point(at.x, at.y);
  if (const QScreen* screen = QGuiApplication::screenAt(point) ? QGuiApplication::screenAt(point)
                                                               : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    const bool first = levels.empty();
    // With a right edge at 1920 and a menu 200 wide at x 1900, the first menu moves to 1700 and a
    // sub-menu to 1720.
    if (at.x + size.cx > right) at.x = first ? at.x - size.cx : right - size.cx;
    if (at.y + size.cy > bottom) at.y = first ? at.y - size.cy : bottom - size.cy;
    // Applied last, so a menu larger than the screen keeps its top-left corner visible and runs
    // over the far edges.
    at.x = std::max<LONG>(at.x, area.x());
    at.y = std::max<LONG>(at.y, area.y());
  }
  levels.push_back(std::move(level));
  MenuWindow& window = *levels.back().window;
  // Created only once the level is in the list, since painting looks it up there.
  window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{at.x, at.y, at.x + size.cx, at.y + size.cy});
}

// Removes the deepest level first, each taking its window with it. CloseFrom(0) closes all of
// them; CloseFrom(n) keeps n levels.
void Tracker::CloseFrom(int level) {
  while (static_cast<int>(levels.size()) > level && !levels.empty()) levels.pop_back();
}

// Moves the highlight of one level, tells the owner about a change and, if asked, opens the item's
// sub-menu. A separator counts as no item and clears the highlight.
void Tracker::Highlight(int level, int index, bool openSubMenu) {
  if (level < 0 || level > Deepest()) return;
  Level& entry = levels[static_cast<size_t>(level)];
  const CMenu::Item* item = entry.menu->GetItem(index);
  if (item && !Selectable(*item)) {
    item = nullptr;
    index = -1;
  }
  const bool changed = entry.hot != index;
  // Deeper levels belong to the item highlighted before, so they close on a change. Coming back to
  // the same item leaves its sub-menu open.
  if (changed && level < Deepest()) CloseFrom(level + 1);
  entry.hot = index;
  if (changed) {
    entry.window->Invalidate(FALSE);
    const UINT flagsOut = item ? (item->flags | MF_HILITE) : 0;
    // A pop-up item is reported by its position, a command by its id; MF_POPUP in the flags tells
    // the owner which one it got.
    const WORD what = item ? static_cast<WORD>(item->flags & MF_POPUP ? index : static_cast<int>(item->id)) : 0;
    const WPARAM wParam = MAKEWPARAM(what, static_cast<WORD>(flagsOut));
    if (!Filtered(WM_MENUSELECT, wParam, reinterpret_cast<LPARAM>(entry.menu), POINT{}, level)) {
      ::SendMessage(owner, WM_MENUSELECT, wParam, reinterpret_cast<LPARAM>(entry.menu));
    }
  }
  // Outside the change test on purpose: a pop-up item already highlighted by the keyboard still
  // opens when the mouse moves over it. Requiring the deepest level stops repeated moves from
  // opening it twice.
  if (openSubMenu && item && (item->flags & MF_POPUP) && Enabled(*item) && item->popup && level == Deepest()) {
    RECT rect = entry.window->ItemRect(index);
    entry.window->ClientToScreen(&rect);
    RECT box;
    entry.window->GetWindowRect(&box);
    // The first row of a menu starts at y 1, so one pixel up lines it up with the parent item. The
    // two pixels to the left make the windows overlap. Open may reallocate levels, so entry must
    // not be used after this call.
    Open(item->popup, POINT{box.right - 2, rect.top - 1}, index);
  }
}

void Tracker::Choose(int level, int index) {
  if (level < 0 || level > Deepest()) return;
  const CMenu::Item* item = levels[static_cast<size_t>(level)].menu->GetItem(index);
  if (!item || !Selectable(*item) || !Enabled(*item)) return;
  if (item->flags & MF_POPUP) {
    Highlight(level, index, true);
    // The sub-menu may be open already from hovering; either way the highlight moves on inside it.
    // If nothing opened, level is still the deepest and this is skipped.
    if (level < Deepest()) Step(level + 1, 1);
    return;
  }
  End(item->id);
}

// Moves to the next selectable item and wraps: with 3 items, going up from 0 gives (0 - 1 + 3) % 3
// = 2. With no highlight it starts at the first or last item. It makes at most count tries, so a
// menu of separators alone ends the loop without a highlight.
void Tracker::Step(int level, int direction) {
  Level& entry = levels[static_cast<size_t>(level)];
  const int count = entry.menu->GetMenuItemCount();
  if (count <= 0) return;
  int index = entry.hot;
  for (int tries = 0; tries < count; ++tries) {
    index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
    if (Selectable(*entry.menu->GetItem(index))) {
      Highlight(level, index, false);
      return;
    }
  }
}

int Tracker::LevelAt(POINT screen) const {
  // Deepest first, because a sub-menu overlaps its parent and the upper window must win.
  for (int i = Deepest(); i >= 0; --i) {
    RECT box;
    levels[static_cast<size_t>(i)].window->GetWindowRect(&box);
    if (screen.x >= box.left && screen.x < box.right && screen.y >= box.top && screen.y < box.bottom) return i;
  }
  return -1;
}

// Keys act on the deepest open level only.
void Tracker::Key(UINT vk) {
  const int deepest = Deepest();
  if (deepest < 0) return;
  Level& entry = levels[static_cast<size_t>(deepest)];
  switch (vk) {
    case VK_UP: Step(deepest, -1); break;
    case VK_DOWN: Step(deepest, 1); break;
    case VK_RIGHT: {
      // hot may be -1, for which GetItem returns null.
      const CMenu::Item* item = entry.menu->GetItem(entry.hot);
      if (item && (item->flags & MF_POPUP) && Enabled(*item)) Choose(deepest, entry.hot);
      break;
    }
    case VK_LEFT:
      if (deepest > 0) CloseFrom(deepest);
      break;
    case VK_ESCAPE:
      if (deepest > 0) {
        CloseFrom(deepest);
      } else {
        End(0);
      }
      break;
    case VK_RETURN:
      if (entry.hot >= 0) Choose(deepest, entry.hot);
      break;
    default: break;
  }
}

void Tracker::Char(char32_t ch) {
  const int deepest = Deepest();
  // The character travels in the low word of wParam, so anything beyond 16 bits cannot be sent.
  if (deepest < 0 || ch > 0xFFFF) return;
  CMenu* menu = levels[static_cast<size_t>(deepest)].menu;
  const LRESULT answer =
      ::SendMessage(owner, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(ch), static_cast<WORD>(MF_POPUP)),
                    reinterpret_cast<LPARAM>(menu));
  // The code is in the high word and the item position in the low one: 0x00020003 means execute
  // item 3.
  const WORD code = HIWORD(static_cast<DWORD>(answer));
  const int position = LOWORD(static_cast<DWORD>(answer));
  switch (code) {
    case MNC_EXECUTE: Choose(deepest, position); return;
    case MNC_SELECT: Highlight(deepest, position, false); return;
    case MNC_CLOSE: End(0); return;
    default: break;
  }
  // The plain items' mnemonics.
  const QString wanted = QString(QChar(static_cast<char16_t>(ch))).toLower();
  // The owner's answer was none of the three codes, so the texts are searched, ignoring case:
  // "E&xit" matches x. The first match ends the search even if Choose turns it down as disabled.
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const CMenu::Item& item = *menu->GetItem(i);
    if (item.flags & (MF_OWNERDRAW | MF_SEPARATOR)) continue;
    const QString text = QString::fromStdString(item.text);
    const int amp = text.indexOf('&');
    if (amp >= 0 && amp + 1 < text.size() && text.mid(amp + 1, 1).toLower() == wanted) {
      Choose(deepest, i);
      return;
    }
  }
}

// Routes the input of every widget to the tracker while a menu is open.
class MenuInputFilter : public QObject {
 public:
  explicit MenuInputFilter(Tracker& tracker) : m_tracker(tracker) {}

 protected:
  // Returning true keeps the event from its widget, which makes the menu modal for keys and mouse.
  // Painting, timers and other events pass through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Keys and the mouse reach widgets and the windows they sit in; the
    // events other threads post to the message dispatcher are the
    // dispatcher's to read first.
    if (!IsWidgetObject(watched) && !IsWindowObject(watched)) return false;
    // Menu windows closed while an event is delivered go once it is done.
    window_private::DispatchScope scope;
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const UINT vk = VirtualKeyFromQtKey(key->key(), key->modifiers());
        const int level = m_tracker.Deepest();
        if (vk && !m_tracker.Filtered(WM_KEYDOWN, vk, 1, POINT{}, level)) m_tracker.Key(vk);
        // The key may have ended the tracking, and its character must not then act on the menu as
        // well.
        if (m_tracker.done) return true;
        for (char32_t ch : key->text().toUcs4()) {
          // Control characters such as those of Enter, Esc and Tab are skipped, as these keys were
          // already handled by their key code.
          if (ch < 0x20 || ch == 0x7F) continue;
          // The depth is read again for each character, because the key or an earlier character
          // may have opened or closed a level.
          if (!m_tracker.Filtered(WM_CHAR, ch, 1, POINT{}, m_tracker.Deepest())) m_tracker.Char(ch);
          if (m_tracker.done) break;
        }
        return true;
      }
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride: return true;
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        const POINT screen{global.x(), global.y()};
        const int level = m_tracker.LevelAt(screen);
        UINT message = WM_MOUSEMOVE;
        // The second press of a quick pair arrives as a double click and counts as a normal press.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
          message = WM_LBUTTONDOWN;
        } else if (event->type() == QEvent::MouseButtonRelease) {
          message = WM_LBUTTONUP;
        }
        // Other buttons act like the left one only with TPM_RIGHTBUTTON. Without it their presses
        // and releases are swallowed and do not even cancel the menu.
        if (mouse->button() != Qt::LeftButton && message != WM_MOUSEMOVE && !(m_tracker.flags & TPM_RIGHTBUTTON)) {
          return true;
        }
        // A point outside the open menus is reported to the filter under the deepest level, since
        // a message needs some menu to belong to.
        if (m_tracker.Filtered(message, 0, MakePointLParam(screen.x, screen.y), screen,
                               level >= 0 ? level : m_tracker.Deepest())) {
          return true;
        }
        if (m_tracker.done) return true;
        int item = -1;
        if (level >= 0) {
          POINT client = screen;
          m_tracker.levels[static_cast<size_t>(level)].window->ScreenToClient(&client);
          item = m_tracker.levels[static_cast<size_t>(level)].window->ItemAt(client);
        }
        switch (message) {
          case WM_MOUSEMOVE:
            if (level >= 0 && item >= 0) m_tracker.Highlight(level, item, true);
            break;
          case WM_LBUTTONDOWN:
            if (level < 0) m_tracker.End(0);
            break;
          // A release outside the items does nothing, so letting go of the button that brought up
          // the menu does not cancel it.
          case WM_LBUTTONUP:
            if (level >= 0 && item >= 0) m_tracker.Choose(level, item);
            break;
          default: break;
        }
        return true;
      }
      case QEvent::Wheel: return true;
      default: return false;
    }
  }

 private:
  Tracker& m_tracker;
};

}  // namespace

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWindow* owner, const RECT* exclude) {
  if (g_tracker || !m_created || m_items.empty() || !qApp) return FALSE;
  Tracker tracker;
  tracker.owner = owner ? owner->GetSafeHwnd() : nullptr;
  tracker.flags = flags;
  tracker.filter = Filter();
  // Set before the owner hears anything, so its handlers can already call EndMenu and a nested
  // TrackPopupMenu is refused.
  g_tracker = &tracker;
  // The window that had the keys gets them back when the menu closes.
  std::optional<CFocusKeeper> focus(std::in_place);
  QPointer<QWidget> focusBefore = QApplication::focusWidget();

  ::SendMessage(tracker.owner, WM_ENTERMENULOOP, TRUE, 0);
  POINT at{x, y};
  // A point inside the rectangle's vertical range moves to its bottom: with 100 to 120 excluded, y
  // 110 becomes 120 and y 120 stays.
  if ((flags & TPM_VERTICAL) && exclude && y < exclude->bottom && y >= exclude->top) at.y = exclude->bottom;
  tracker.Open(this, at, 0);
  MenuInputFilter input(tracker);
  qApp->installEventFilter(&input);
  // The owner may have cancelled during the messages above, when there was no loop to quit;
  // running one now would wait with the menu already ended.
  if (!tracker.done) {
    QEventLoop loop;
    tracker.loop = &loop;
    loop.exec();
    tracker.loop = nullptr;
  }
  qApp->removeEventFilter(&input);
  tracker.CloseFrom(0);
  // Cleared before the two closing messages, so their handlers find no tracked menu and may start
  // another.
  g_tracker = nullptr;
  ::SendMessage(tracker.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  ::SendMessage(tracker.owner, WM_EXITMENULOOP, TRUE, 0);
  focus.reset();
  // A widget of no window of ours (a line edit of a Qt dialog) takes it back
  // itself.
  if (focusBefore && WindowFromWidget(focusBefore) == nullptr) focusBefore->setFocus();
  // 0 stands for cancelled, so a command item with id 0 cannot be told apart from a cancel.
  // Commands need non-zero ids.
  if (tracker.chosen == 0) return FALSE;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(tracker.chosen);
  // WM_COMMAND is posted, not sent, so the owner handles it from its message queue after the menu
  // has closed. It carries the low 16 bits of the id, while TPM_RETURNCMD does not cut it to a
  // word.
  if (!(flags & TPM_NONOTIFY)) {
    ::PostMessage(tracker.owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(tracker.chosen), 0), 0);
  }
  return TRUE;
}

namespace {
// Built on first use, so menus can be registered during static initialisation in any order.
std::map<UINT, std::vector<MenuTemplateItem>>& Templates() {
  static std::map<UINT, std::vector<MenuTemplateItem>> templates;
  return templates;
}
}  // namespace

void RegisterMenuTemplate(UINT menuId, std::vector<MenuTemplateItem> items) { Templates()[menuId] = std::move(items); }

// The pointer stays valid when other ids are registered. Registering the same id again replaces
// the contents behind it.
const std::vector<MenuTemplateItem>* FindMenuTemplate(UINT menuId) {
  auto found = Templates().find(menuId);
  return found == Templates().end() ? nullptr : &found->second;
}

MenuMessageFilter SetMenuMessageFilter(MenuMessageFilter filter) {
  MenuMessageFilter previous = std::move(Filter());
  Filter() = std::move(filter);
  // A running tracker holds its own copy, so it is updated too and the change takes effect in the
  // open menu at once.
  if (g_tracker) g_tracker->filter = Filter();
  return previous;
}

// Only ends the loop; the windows close once control returns to TrackPopupMenu, which then reports
// a cancel.
void EndMenu() {
  if (g_tracker) g_tracker->End(0);
}

bool IsMenuTracked() { return g_tracker != nullptr; }

// The window belongs to the tracker and goes away when its level closes, so the pointer must not
// be kept.
CWindow* GetMenuWindow(int level) {
  if (!g_tracker || level < 0 || level > g_tracker->Deepest()) return nullptr;
  return g_tracker->levels[static_cast<size_t>(level)].window.get();
}

int GetMenuHighlight(int level) {
  if (!g_tracker || level < 0 || level > g_tracker->Deepest()) return -1;
  return g_tracker->levels[static_cast<size_t>(level)].hot;
}

int GetMenuDepth() { return g_tracker ? g_tracker->Deepest() : -1; }

CMenu* GetTrackedMenu(int level) {
  if (!g_tracker || level < 0 || level > g_tracker->Deepest()) return nullptr;
  return g_tracker->levels[static_cast<size_t>(level)].menu;
}

RECT GetMenuItemRect(int level, int index) {
  if (!g_tracker || level < 0 || level > g_tracker->Deepest()) return RECT{};
  const MenuWindow& window = *g_tracker->levels[static_cast<size_t>(level)].window;
  RECT rect = window.ItemRect(index);
  // An empty rectangle means no such item and is returned unconverted, since mapping it to the
  // screen would give it a position.
  if (!rect.IsEmpty()) window.ClientToScreen(&rect);
  return rect;
}

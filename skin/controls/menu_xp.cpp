/*
 * Builds menus whose entries the program measures and draws itself. Each entry is a record owned
 * by its menu, and the record's address travels as the item data, so measuring, drawing and key
 * lookup find their way back to it through RecordOf. Templates are copied level by level into
 * submenus that take over the parent's style, font and colours. Because menu items hold plain
 * addresses, a record is kept only after its item was inserted and is freed only after the menu is
 * destroyed.
 */
#include "skin/controls/menu_xp.h"

#include <algorithm>
#include <utility>

#include "imaging/display/color_key.h"
#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/controls/system_fonts.h"
#include "skin/pages/skin_bitmap_painter.h"

namespace {

COLORREF Raise(COLORREF colour, int by) {
  // The sum is capped at 255, so a channel of 254 raised by 2 becomes 255 instead of wrapping
  // round to 0.
  auto up = [by](BYTE c) { return static_cast<BYTE>(std::min(255, c + by)); };
  return RGB(up(GetRValue(colour)), up(GetGValue(colour)), up(GetBValue(colour)));
}

// The edges of DrawEdge: top-left in one colour, bottom-right in the other.
void DrawTwoColourFrame(CDC& dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  // The bottom and right edges are drawn last and so own the two corners where both colours meet.
  // A dark top-left colour makes the frame look sunken, a light one raised.
  dc.FillSolidRect(r.left, r.top, r.Width(), 1, topLeft);
  dc.FillSolidRect(r.left, r.top, 1, r.Height(), topLeft);
  dc.FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, bottomRight);
  dc.FillSolidRect(r.right - 1, r.top, 1, r.Height(), bottomRight);
}

// A check mark about 7 x 7 pixels centred in the rectangle.
void DrawCheckMark(CDC& dc, const RECT& r, COLORREF colour) {
  const int x = r.left + (r.Width() - 7) / 2;
  const int y = r.top + (r.Height() - 7) / 2;
  // Two strokes of columns 3 pixels high: the tops lie at 2, 3, 4 below y for the falling one,
  // then at 3, 2, 1, 0 for the rising one.
  for (int i = 0; i < 3; ++i) dc.FillSolidRect(x + i, y + 2 + i, 1, 3, colour);
  for (int i = 0; i < 4; ++i) dc.FillSolidRect(x + 3 + i, y + 3 - i, 1, 3, colour);
}

// Draws a picture with its corner colour transparent; disabled pictures
// embossed: their shape once one pixel down-right in the light colour and
// once in the shadow colour.
void DrawMenuPicture(CDC& dc, CImageBuffer& picture, int x, int y, bool disabled) {
  const DWORD key = GuessBackgroundColor(picture);
  if (disabled) {
    // The light pass comes first and one pixel off, so the shadow pass covers most of it and
    // leaves a light rim at the lower right.
    const std::pair<int, COLORREF> passes[] = {{1, GetSysColor(COLOR_BTNHIGHLIGHT)}, {0, GetSysColor(COLOR_BTNSHADOW)}};
    for (const auto& [offset, colour] : passes) {
      for (int py = 0; py < picture.GetHeight(); ++py) {
        for (int px = 0; px < picture.GetWidth(); ++px) {
          if (GetPixelColor(picture, px, py) != key) dc.SetPixel(x + px + offset, y + py + offset, colour);
        }
      }
    }
    return;
  }
  DrawKeyedPicture(dc, picture, x, y);
}

// The side bar's caption: white, bold, reading bottom-up, 2 pixels from the
// left and ending 4 pixels above the bottom. The text is drawn across into
// a scratch bitmap and turned a quarter counter-clockwise onto the item.
void DrawSideBarText(CDC& dc, const RECT& r, const std::string& text) {
  if (text.empty()) return;
  LOGFONT logFont{};
  InitLogFont(&logFont, 16, FW_BOLD, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Arial");
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(logFont);
  std::unique_ptr<CDC> scratch = CDC::CreateCompatibleDC(&dc);
  if (!font || !scratch) return;
  scratch->SelectObject(font.get());
  const SIZE size = scratch->GetTextExtent(text);
  if (size.cx < 1 || size.cy < 1) return;
  std::unique_ptr<CBitmap> bitmap = CBitmap::CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
  if (!bitmap) return;
  // Measuring above needed only the font; the bitmap has the measured size and must be selected
  // before anything is drawn.
  scratch->SelectObject(bitmap.get());
  scratch->FillSolidRect(0, 0, size.cx, size.cy, RGB(0, 0, 0));
  scratch->SetBkMode(TRANSPARENT);
  scratch->SetTextColor(RGB(255, 255, 255));
  scratch->TextOut(0, 0, text);
  const int top = r.bottom - 4 - size.cx;
  for (int sy = 0; sy < size.cy; ++sy) {
    for (int sx = 0; sx < size.cx; ++sx) {
      // Text is white on black, so one channel is enough to tell how much of a pixel is covered:
      // smoothed edges below half are dropped, the rest become full white.
      if (GetGValue(scratch->GetPixel(sx, sy)) < 128) continue;
      // The quarter turn: a scratch row becomes the distance from the left, and scratch columns
      // run upwards. With a bottom of 200 and a text 60 wide, top is 136, column 0 lands at y 195
      // and column 59 at y 136.
      const int x = r.left + 2 + sy;
      const int y = top + (size.cx - 1 - sx);
      // A caption longer than the item is tall loses its end at the top instead of running into
      // the surroundings.
      if (x < r.right && y >= r.top && y < r.bottom) dc.SetPixel(x, y, RGB(255, 255, 255));
    }
  }
}

}  // namespace

// ---- records and helpers --------------------------------------------------------------------------

CMenuXPItem::CMenuXPItem(UINT commandId, std::string_view itemText, std::unique_ptr<CImageBuffer> itemIcon)
    : id(commandId), text(itemText), icon(std::move(itemIcon)) {}

CMenuXPItem::~CMenuXPItem() = default;

std::unique_ptr<CMenuXPItem> CMenuXPItem::Separator() {
  auto item = std::make_unique<CMenuXPItem>();
  item->separator = true;
  return item;
}

std::string FormatAccelerator(const ACCEL& accelerator) {
  std::string text;
  if (accelerator.fVirt & FCONTROL) text += "Ctrl+";
  if (accelerator.fVirt & FSHIFT) text += "Shift+";
  if (accelerator.fVirt & FALT) text += "Alt+";
  // A virtual key is added by name, a character as itself in 7 bits: FALT with the character x
  // gives "Alt+x". Escape or zero as a character adds nothing, which leaves just the modifiers.
  if (accelerator.fVirt & FVIRTKEY) {
    text += GetKeyNameText(accelerator.key);
  } else if (accelerator.key != VK_ESCAPE && accelerator.key != 0) {
    text += static_cast<char>(accelerator.key & 0x7F);
  }
  return text;
}

// Builds a ramp of colours and picks one for each pixel by its position. Type 0 runs from bottom
// to top, 2 from left to right, 1 from the bottom left to the top right corner, and other values
// from the bottom right to the top left. An empty size gives null, and the step count is held
// between 1 and 256.
std::unique_ptr<CImageBuffer> MakeGradientImage(COLORREF from, COLORREF to, int width, int height, int type,
                                                int steps) {
  if (width < 1 || height < 1) return nullptr;
  steps = std::clamp(steps, 1, 256);
  std::vector<COLORREF> ramp(static_cast<size_t>(steps));
  for (int i = 0; i < steps; ++i) {
    auto channel = [&](BYTE a, BYTE b) {
      // A single step has no span to divide by and takes the start colour. Five steps from 0 to
      // 200 give 0, 50, 100, 150 and 200; the signed difference lets a channel fall as well.
      return static_cast<BYTE>(steps == 1 ? a : a + (static_cast<int>(b) - a) * i / (steps - 1));
    };
    ramp[static_cast<size_t>(i)] = RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
                                       channel(GetBValue(from), GetBValue(to)));
  }
  auto image = std::make_unique<CImageBuffer>(width, height, 32);
  for (int y = 0; y < height; ++y) {
    BYTE* row = image->GetBits() + y * image->GetPitch();
    const int rowFromBottom = height - 1 - y;
    for (int x = 0; x < width; ++x) {
      int index = 0;
      // Scaling by height - 1 makes the top row reach the last step: 5 rows and 256 steps give 0,
      // 63, 127, 191 and 255 from the bottom up. One row or column would divide by zero and takes
      // step 0.
      const int rowIndex = height > 1 ? rowFromBottom * (steps - 1) / (height - 1) : 0;
      const int columnIndex = width > 1 ? x * (steps - 1) / (width - 1) : 0;
      switch (type) {
        case 0: index = rowIndex; break;
        case 2: index = columnIndex; break;
        // Each half is rounded down on its own, so the sum stays inside the ramp: with 256 steps
        // the far corner gets 127 + 127 = 254.
        case 1: index = rowIndex / 2 + columnIndex / 2; break;
        default: index = rowIndex / 2 + (steps - 1 - columnIndex) / 2; break;
      }
      const COLORREF c = ramp[static_cast<size_t>(std::clamp(index, 0, steps - 1))];
      row[4 * x] = GetBValue(c);
      row[4 * x + 1] = GetGValue(c);
      row[4 * x + 2] = GetRValue(c);
      row[4 * x + 3] = 0;
    }
  }
  return image;
}

// ---- CMenuXP ------------------------------------------------------------------------------------------

CMenuXP::CMenuXP()
    : m_background(GetSysColor(COLOR_MENU)),
      m_selection(GetSysColor(COLOR_HIGHLIGHT)),
      m_text(GetSysColor(COLOR_MENUTEXT)),
      m_disabledText(GetSysColor(COLOR_GRAYTEXT)),
      m_itemBackground(GetSysColor(COLOR_MENU)) {
  m_font = GetMenuLogFont();
}

CMenuXP::~CMenuXP() = default;

void CMenuXP::SetColors(COLORREF background, COLORREF selection, COLORREF itemBackground) {
  m_background = background;
  m_selection = selection;
  m_itemBackground = itemBackground;
}

// The look is copied at this moment, so a later SetColors on the parent does not reach submenus
// that already exist.
std::unique_ptr<CMenuXP> CMenuXP::MakeSubMenu() const {
  auto sub = std::make_unique<CMenuXP>();
  sub->m_style = m_style;
  sub->m_font = m_font;
  sub->SetColors(m_background, m_selection, m_itemBackground);
  sub->CreatePopupMenu();
  return sub;
}

BOOL CMenuXP::LoadMenuBar(UINT menuId, int style, COLORREF background, COLORREF selection, COLORREF itemBackground,
                          const LOGFONT* logFont) {
  // The template is looked up before Clear, so an unknown id leaves the present menu as it is.
  const std::vector<MenuTemplateItem>* items = FindMenuTemplate(menuId);
  if (!items) return FALSE;
  Clear();
  CreatePopupMenu();
  m_menuId = menuId;
  // Style, colours and font must be set before the loop, because MakeSubMenu copies them into each
  // submenu.
  m_style = style;
  SetColors(background, selection, itemBackground);
  if (logFont) m_font = *logFont;
  for (size_t i = 0; i < items->size(); ++i) {
    const MenuTemplateItem& entry = (*items)[i];
    // The position plus one serves as a first id, which popups keep; a plain entry takes the
    // template's command id instead.
    auto record = std::make_unique<CMenuXPItem>(static_cast<UINT>(i + 1), entry.text);
    if (entry.flags & MF_POPUP) {
      std::unique_ptr<CMenuXP> sub = MakeSubMenu();
      sub->CopyFrom(entry.children);
      AppendPopup(entry.flags & (MF_GRAYED | MF_DISABLED), std::move(record), std::move(sub));
    } else {
      record->id = entry.id;
      AppendItem(entry.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED), std::move(record));
    }
  }
  return TRUE;
}

void CMenuXP::CopyFrom(const std::vector<MenuTemplateItem>& items) {
  for (const MenuTemplateItem& entry : items) {
    if (entry.flags & MF_MENUBARBREAK) AddBarBreak();
    if (entry.flags & MF_MENUBREAK) AddBreak();
    const UINT state = entry.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (entry.flags & MF_SEPARATOR) {
      AppendItem(0, CMenuXPItem::Separator());
    } else if (entry.flags & MF_POPUP) {
      // The nested popup is filled completely, by the same method, before it is attached to this
      // menu.
      std::unique_ptr<CMenuXP> sub = MakeSubMenu();
      sub->CopyFrom(entry.children);
      AppendPopup(state, std::make_unique<CMenuXPItem>(0, entry.text), std::move(sub));
    } else {
      AppendItem(state, std::make_unique<CMenuXPItem>(entry.id, entry.text));
    }
  }
}

// Hands out the breaks waiting for the next entry and forgets them, so that the entries after it
// do not start a new column too.
UINT CMenuXP::TakeBreakFlags() {
  UINT flags = 0;
  if (m_pendingBreak) flags |= MF_MENUBREAK;
  if (m_pendingBarBreak) flags |= MF_MENUBARBREAK;
  m_pendingBreak = false;
  m_pendingBarBreak = false;
  return flags;
}

BOOL CMenuXP::AppendItem(UINT flags, std::unique_ptr<CMenuXPItem> item, const ACCEL* accelerator) {
  // The tab divides caption and accelerator: DrawItem puts the part after it at the right edge,
  // and MeasureItem counts it as a blank.
  if (item && accelerator) item->text += "\t" + FormatAccelerator(*accelerator);
  return InsertItem(flags, -1, std::move(item));
}

BOOL CMenuXP::InsertItem(UINT flags, int position, std::unique_ptr<CMenuXPItem> item) {
  if (!item || (!IsCreated() && !CreatePopupMenu())) return FALSE;
  flags |= MF_OWNERDRAW | TakeBreakFlags();
  if (item->separator) flags |= MF_SEPARATOR;
  // The address belongs to the record itself, not to the pointer that holds it, so it stays valid
  // when the record moves into m_records and when that vector grows.
  const ULONG_PTR data = reinterpret_cast<ULONG_PTR>(item.get());
  const UINT at = position < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(position);
  // The menu takes ownership only after the insertion worked. On failure the record is freed with
  // `item`, and no menu item refers to it.
  if (!InsertMenu(at, flags | MF_BYPOSITION, item->id, {}, data)) return FALSE;
  m_records.push_back(std::move(item));
  return TRUE;
}

BOOL CMenuXP::AppendPopup(UINT flags, std::unique_ptr<CMenuXPItem> item, std::unique_ptr<CMenuXP> subMenu) {
  if (!item || !subMenu || (!IsCreated() && !CreatePopupMenu())) return FALSE;
  flags |= MF_OWNERDRAW | MF_POPUP | TakeBreakFlags();
  const ULONG_PTR data = reinterpret_cast<ULONG_PTR>(item.get());
  if (!AppendMenu(flags, reinterpret_cast<UINT_PTR>(subMenu.get()), {}, data)) return FALSE;
  m_records.push_back(std::move(item));
  m_subMenus.push_back(std::move(subMenu));
  return TRUE;
}

void CMenuXP::Clear() {
  for (auto& sub : m_subMenus) sub->Clear();
  m_subMenus.clear();
  DestroyMenu();
  // The records go only after DestroyMenu, because the menu's items carry their addresses.
  m_records.clear();
  m_pendingBreak = false;
  m_pendingBarBreak = false;
}

CMenuXPItem* CMenuXP::RecordOf(ULONG_PTR data) {
  auto* record = reinterpret_cast<CMenuXPItem*>(data);
  // The marker tells this class's records from other item data. It is read through the pointer, so
  // a non-zero value must be the address of readable memory.
  return record && record->marker == kMenuXPItemMarker ? record : nullptr;
}

CMenuXPItem* CMenuXP::GetItemRecord(int position) const {
  const Item* item = GetItem(position);
  if (!item || !(item->flags & MF_OWNERDRAW)) return nullptr;
  // Only records this menu owns are read.
  for (const auto& record : m_records) {
    if (reinterpret_cast<ULONG_PTR>(record.get()) == item->data) return record.get();
  }
  return nullptr;
}

CMenuXP* CMenuXP::GetSubMenuXP(int position) const {
  CMenu* sub = GetSubMenu(position);
  for (const auto& own : m_subMenus) {
    // The match is by address, so a submenu that was not added through AppendPopup gives null.
    if (own.get() == sub) return own.get();
  }
  return nullptr;
}

// ---- measuring and drawing ----

void CMenuXP::MeasureItem(MEASUREITEMSTRUCT& item) {
  CMenuXPItem* record = RecordOf(item.itemData);
  if (!record) return;
  int width = 0;
  int height = 0;
  if (record->sideBar) {
    width = record->iconSize;
  } else if (record->separator) {
    height = GetSystemMetrics(SM_CYMENUCHECK) / 2;
  } else {
    std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
    RECT box{0, 0, 0, 0};
    if (screen && font) {
      screen->SelectObject(font.get());
      // The accelerator text counts as if a blank stood for the tab.
      std::string text = record->text;
      std::replace(text.begin(), text.end(), '\t', ' ');
      screen->DrawText(text, &box, DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
    }
    // The row leaves 2 pixels above and below the icon unless the text is taller. An icon size of
    // 16 and a text of 80 x 15 give a height of 20 and a width of 32 + 80 + 18 = 130.
    height = std::max<int>(record->iconSize + 4, box.Height());
    width = record->iconOnly ? height : 2 * record->iconSize + box.Width() + 18;
  }
  // The system adds room for a check mark to an owner-drawn item, so that is taken off beforehand:
  // 130 with a check mark of 15 becomes 116. A separator starts at 0 and would end at -14, which
  // the bound below turns into 0 before the unsigned cast.
  width += 1 - GetSystemMetrics(SM_CXMENUCHECK);
  item.itemWidth = static_cast<UINT>(std::max(width, 0));
  item.itemHeight = static_cast<UINT>(std::max(height, 0));
}

void CMenuXP::DrawItem(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_MENU || !item.hDC) return;
  CMenuXPItem* record = RecordOf(item.itemData);
  if (!record) return;
  CDC& dc = *item.hDC;
  const RECT& r = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool greyed = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  const bool checked = (item.itemState & ODS_CHECKED) != 0;

  if (record->sideBar) {
    // The ramp is made at the item's exact size and runs upwards from m_sideBarStart, and the
    // caption is drawn over it.
    std::unique_ptr<CImageBuffer> ramp = MakeGradientImage(m_sideBarStart, m_sideBarEnd, r.Width(), r.Height(), 0, 256);
    if (ramp) {
      DrawImageToDC(ramp.get(), dc, r.left, r.top, nullptr);
    }
    DrawSideBarText(dc, r, record->text);
    return;
  }
  if (record->separator) {
    dc.FillSolidRect(r, m_background);
    // A dark line directly above a light one looks like a groove: in an item from 10 to 20 they
    // lie at y 14 and 15.
    const int y = (r.top + r.bottom) / 2;
    dc.FillSolidRect(r.left, y - 1, r.Width(), 1, GetSysColor(COLOR_BTNSHADOW));
    dc.FillSolidRect(r.left, y, r.Width(), 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    return;
  }

  // The column for the icon or check mark. Painting goes from back to front from here on: the row,
  // the column, its frame, the picture or mark, and last the text.
  const RECT column{r.left, r.top, r.left + record->iconSize + 4, r.bottom};
  dc.FillSolidRect(r, selected ? m_selection : m_background);
  if (m_style == 2 && !selected) dc.FillSolidRect(column, m_itemBackground);
  if (m_style == 2 && selected) {
    CBrush frame(m_text);
    dc.FrameRect(r, frame);
  }
  if (record->icon || checked) {
    if (m_style == 0) {
      // Style 0 takes the selection colour off the column again and shows the state by a frame:
      // sunken when checked, raised when only selected, none when greyed.
      dc.FillSolidRect(column, checked && !selected ? Raise(m_background, 2) : m_background);
      if (!greyed && checked) {
        DrawTwoColourFrame(dc, column, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
      } else if (!greyed && selected) {
        DrawTwoColourFrame(dc, column, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
      }
    } else if (m_style == 2 && checked && !selected && !greyed) {
      dc.FillSolidRect(column, m_selection);
    }
  }
  // An icon takes the place of the check mark, so a checked entry with an icon can show its state
  // only through the column drawn above.
  if (record->icon) {
    const int x = column.left + (column.Width() - record->icon->GetWidth()) / 2;
    const int y = column.top + (column.Height() - record->icon->GetHeight()) / 2;
    DrawMenuPicture(dc, *record->icon, x, y, greyed);
  } else if (checked) {
    const RECT inner{column.left + 2, column.top + 2, column.right - 2, column.bottom - 2};
    dc.FillSolidRect(inner, selected ? m_selection : m_background);
    DrawCheckMark(dc, inner, greyed ? m_disabledText : m_text);
  }
  if (record->iconOnly) return;

  LOGFONT logFont = m_font;
  if (item.itemState & ODS_DEFAULT) logFont.lfWeight = FW_BOLD;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(logFont);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  // Greyed wins over selected, and a selected entry is written in black whatever the menu's text
  // colour is.
  const COLORREF colour = greyed ? m_disabledText : selected ? RGB(0, 0, 0) : m_text;
  const COLORREF oldColour = dc.SetTextColor(colour);
  RECT text{column.right + 8, r.top, r.right - 4, r.bottom};
  const size_t tab = record->text.find('\t');
  // Without a tab the position is npos, and substr then returns the whole text.
  dc.DrawText(record->text.substr(0, tab), &text, DT_SINGLELINE | DT_VCENTER);
  if (tab != std::string::npos) {
    // Both parts share one rectangle, this one aligned to its right edge; DT_NOPREFIX shows an
    // ampersand in the accelerator as it is.
    dc.DrawText(record->text.substr(tab + 1), &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
  }
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
  if (oldFont) dc.SelectObject(oldFont);
}

// Looks for entries whose text has the typed character after its first ampersand. A single match
// is executed, while several are only selected one after another, so that repeated presses step
// through them. No match gives 0.
LRESULT CMenuXP::OnMenuChar(UINT ch, CMenu* menu) {
  if (!menu) return 0;
  // Only ASCII is folded to lower case; higher values are compared as they are, which also keeps
  // tolower within its valid range.
  auto lower = [](UINT c) { return c < 128 ? static_cast<UINT>(std::tolower(static_cast<int>(c))) : c; };
  std::vector<int> matches;
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    const Item* entry = menu->GetItem(i);
    if (!(entry->flags & MF_OWNERDRAW)) continue;
    const CMenuXPItem* record = RecordOf(entry->data);
    if (!record) continue;
    const size_t amp = record->text.find('&');
    if (amp == std::string::npos || amp + 1 >= record->text.size()) continue;
    if (lower(static_cast<unsigned char>(record->text[amp + 1])) == lower(ch)) matches.push_back(i);
  }
  if (matches.empty()) return 0;
  if (matches.size() == 1) return MakeMenuCharResult(static_cast<WORD>(matches[0]), MNC_EXECUTE);
  // Stays at -1 when the menu is not among the tracked ones, and then the first match is selected.
  int highlighted = -1;
  for (int level = 0; level <= GetMenuDepth(); ++level) {
    if (GetTrackedMenu(level) == menu) highlighted = GetMenuHighlight(level);
  }
  // With matches at 1, 4 and 6 and entry 4 highlighted, 6 is selected; from 6 the loop finds
  // nothing and the line after it wraps round to 1.
  for (int index : matches) {
    if (index > highlighted) return MakeMenuCharResult(static_cast<WORD>(index), MNC_SELECT);
  }
  return MakeMenuCharResult(static_cast<WORD>(matches[0]), MNC_SELECT);
}

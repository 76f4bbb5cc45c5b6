/*
 * Draws a flat column header and keeps its parent scrolled to 0 during divider drags. OnPaint
 * covers the whole client area, asking the header for each column's text and rectangle by message,
 * so no column data is cached here. DrawItem paints one item with the same text helper but no edge
 * lines. The mouse handlers run CHeaderCtrl's handling before they notify the parent.
 */
#include "skin/controls/skin_header_ctrl.h"

#include <algorithm>
#include <string>

#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/region.h"

namespace {

constexpr UINT kTextFormat = DT_SINGLELINE | DT_END_ELLIPSIS;  // 0x8020, always left-aligned
constexpr WPARAM kThumbPositionZero = 4;                          // SB_THUMBPOSITION at 0

// The item's text (at most 260 characters), as the header reports it.
std::string ItemText(CWindow& header, int index) {
  // Zeroed and one byte longer than the limit, so the text stays terminated at 260 characters and
  // is empty if nothing is written.
  char buffer[261] = {};
  HDITEM item;
  item.mask = HDI_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 260;
  header.SendMessage(HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

}  // namespace

CSkinHeaderCtrl::CSkinHeaderCtrl(COLORREF colour) : m_colour(colour) {
  InitLogFont(&m_logFont, -11, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, kDefaultFaceName);
  m_font = CFont::CreateFontIndirect(m_logFont);
}

// Destroying the window here, while the object is still whole, lets messages sent during
// destruction reach these overrides.
CSkinHeaderCtrl::~CSkinHeaderCtrl() { DestroyWindow(); }

BOOL CSkinHeaderCtrl::OnEraseBkgnd(CDC&) { return TRUE; }

void CSkinHeaderCtrl::OnSize(UINT type, int cx, int cy) {
  m_width = cx;
  m_height = cy;
  CHeaderCtrl::OnSize(type, cx, cy);
}

void CSkinHeaderCtrl::OnPaint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(client, kFace);
  const COLORREF oldBack = dc.SetBkColor(kFace);
  CFont* oldFont = m_font ? dc.SelectObject(m_font.get()) : nullptr;
  // Measured after the font is selected, since the indent is two spaces wide in that font.
  const int indent = 2 * dc.GetTextExtent(" ").cx;
  const int count = static_cast<int>(SendMessage(HDM_GETITEMCOUNT));
  CPen outer(PS_SOLID, 1, kOuterEdge);
  CPen inner(PS_SOLID, 1, kInnerEdge);
  for (int i = 0; i < count; ++i) {
    const std::string text = ItemText(*this, i);
    RECT rect{};
    SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect));
    RECT textRect{rect.left + indent, rect.top, rect.right - 2, rect.bottom};
    if (textRect.right > textRect.left && textRect.bottom > textRect.top) dc.DrawText(text, &textRect, kTextFormat);
    for (int j = 0; j < 2; ++j) {
      CPen* oldPen = dc.SelectObject(j == 0 ? &outer : &inner);
      // With right 100 and bottom 20, the outer lines lie at x 98 and y 18, the inner ones at 99
      // and 19.
      const int y = rect.bottom + j - 2;
      dc.MoveTo(rect.left, y);
      // Running on to the client's right edge continues the bottom edge past the last column.
      dc.LineTo(std::max<int>(rect.right, client.right), y);
      const int x = rect.right + j - 2;
      dc.MoveTo(x, rect.top);
      dc.LineTo(x, rect.bottom);
      dc.SelectObject(oldPen);
    }
  }
  if (oldFont) dc.SelectObject(oldFont);
  dc.SetBkColor(oldBack);
}

void CSkinHeaderCtrl::DrawItem(DRAWITEMSTRUCT* item) {
  if (!item || !item->hDC) return;
  CDC& dc = *item->hDC;
  RECT rect = item->rcItem;
  // Clipping to the unshifted rectangle keeps a pressed item, moved one pixel right, out of its
  // neighbour.
  std::unique_ptr<CRgn> clip = CRgn::CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
  dc.SelectClipRgn(clip.get());
  const std::string text = ItemText(*this, static_cast<int>(item->itemID));
  if (item->itemState == ODS_SELECTED) {
    ++rect.left;
    ++rect.right;
    rect.bottom -= 2;
  }
  dc.SetBkColor(kFace);
  dc.FillSolidRect(rect, kFace);
  rect.left += 2 * dc.GetTextExtent(" ").cx;
  if (rect.right > rect.left && rect.bottom > rect.top) dc.DrawText(text, &rect, kTextFormat);
  dc.SelectClipRgn(nullptr);
}

void CSkinHeaderCtrl::ScrollParent() {
  if (CWindow* parent = GetParent()) ::SendMessage(parent->GetSafeHwnd(), WM_HSCROLL, kThumbPositionZero, 0);
}

void CSkinHeaderCtrl::OnLButtonUp(UINT flags, POINT point) {
  CHeaderCtrl::OnLButtonUp(flags, point);
  ScrollParent();
}

void CSkinHeaderCtrl::OnMouseMove(UINT flags, POINT point) {
  CHeaderCtrl::OnMouseMove(flags, point);
  if (flags & MK_LBUTTON) ScrollParent();
}

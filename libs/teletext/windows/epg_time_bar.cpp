// The guide grid's time bar.

#include "libs/teletext/windows/epg_time_bar.h"

#include "libs/teletext/windows/epg_cells.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/pen_brush.h"

void CEPGTimeBar::SetSlots(int slotCount, int margin) {
  // At least one slot, so the shown range spans half an hour or more.
  if (slotCount < 1) slotCount = 1;
  if (slotCount == m_slots && margin == m_margin) return;
  m_slots = slotCount;
  m_margin = margin;
  if (GetSafeHwnd()) Invalidate(TRUE);
}

HRESULT CEPGTimeBar::IsInRange(DWORD time) const {
  // The date is the high word, so a value below 0x10000 has none. The 1 counts as success for
  // SUCCEEDED, which lets the window repaint a row for such a time.
  if (time < 0x10000) return 1;
  if (m_gridTime == 0) return E_FAIL;
  return EpgIsInRange(m_gridTime, m_slots, time) ? S_OK : E_FAIL;
}

// Only the bar repaints here; the caller must pass the new grid time on to the rows. A non-zero
// result may equal the old grid time, so it alone does not prove a move.
DWORD CEPGTimeBar::Shift(int minutes) {
  const DWORD moved = EpgShiftGrid(m_gridTime, m_now, minutes);
  if (moved == 0) return 0;
  m_gridTime = moved;
  if (GetSafeHwnd()) Invalidate(TRUE);
  return moved;
}

// Within one half hour a grid the user has moved stays where it is; passing into the next brings
// it back to now. From 10:10 to 10:25 both round down to 10:00 and 0 is returned; at 10:31 the
// grid goes to 10:30. The first time given has no predecessor and sets the grid directly.
DWORD CEPGTimeBar::SetNow(DWORD time) {
  if (time == 0) return 0;
  const DWORD previous = m_now;
  // The current time never goes back (the guide's earliest start arrives
  // as a time too).
  if (previous != 0 && EpgMinutesBetween(previous, time) < 0) return 0;
  // Stored even when the grid stays, because Shift measures its limit from it.
  m_now = time;
  if (previous != 0 && EpgMinutesBetween(EpgHalfHourFloor(previous), EpgHalfHourFloor(time)) <= 0) return 0;
  const DWORD grid = EpgHalfHourFloor(time);
  if (grid == m_gridTime) return 0;
  m_gridTime = grid;
  if (GetSafeHwnd()) Invalidate(TRUE);
  return grid;
}

void CEPGTimeBar::SetColours(COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text) {
  m_look.SetColours(this, a, b, c, d, text);
}

void CEPGTimeBar::SetFont(int points, const char* face) { m_look.SetFont(points, face, this); }

// DrawItem paints the whole client: erasing first would paint it twice.
BOOL CEPGTimeBar::OnEraseBkgnd(CDC&) { return TRUE; }

void CEPGTimeBar::DrawItem(const DRAWITEMSTRUCT& item) {
  CDC& dc = *item.hDC;
  const RECT& r = item.rcItem;
  m_look.PaintBackground(dc, r);
  m_look.DrawFrame(dc, r);
  if (CFont* font = m_look.Font()) dc.SelectObject(font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_look.TextColour());
  const int width = static_cast<int>(r.right - r.left);
  const std::vector<SEpgSlot> labels =
      EpgTimeBarSlots(m_gridTime, CEPGLook::LocalOffsetHours(), width, m_margin, m_slots);
  CPen pen(PS_SOLID, 1, m_look.TextColour() & 0xFFFFFF);
  CPen* oldPen = dc.SelectObject(&pen);
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const SEpgSlot& slot = labels[k];
    if (k > 0) {
      dc.MoveTo(static_cast<int>(r.left) + slot.x, static_cast<int>(r.top));
      dc.LineTo(static_cast<int>(r.left) + slot.x, static_cast<int>(r.bottom));
    }
    // Slot positions count from the bar's left end, so r.left is added to each.
    RECT label{r.left + slot.labelLeft, r.top, r.left + slot.labelRight, r.bottom};
    dc.DrawText(slot.text, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  // The local pen must leave the DC before it is destroyed.
  dc.SelectObject(oldPen);
}

// Replaces the base handling, which treats a double click as another press, so no capture or
// pressed state starts here. Zero minutes means back to the current time.
void CEPGTimeBar::OnLButtonDblClk(UINT, POINT) {
  if (m_owner) m_owner->Navigate(2033, 0);
}

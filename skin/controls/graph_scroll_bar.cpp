/*
 * Draws a skinned scroll bar or slider and turns mouse, key and timer input into scroll messages
 * for the window above it. The element class loads the pictures and settles orientation and design
 * size; the bar class adds the window, range, limits and thumb. Input changes the position,
 * PlaceThumb derives the thumb rectangle and invalidates the strip that changed, and Post reports
 * to the owner. SizeThumb has to run before PlaceThumb, which builds on the thumb size and inset
 * it leaves. Before CreateWnd or ApplyResize sets the track rectangle, the setters store values
 * without placing a thumb.
 */
#include "skin/controls/graph_scroll_bar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "imaging/display/color_key.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "platform/ui/gdi/dc.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_layout.h"
#include "skin/pages/skin_bitmap_painter.h"
#include "skin/package/skin_requests.h"
#include "skin/package/wui_package.h"

namespace {

std::unique_ptr<CGraphElement> MakeScrollBar(const GraphControlRow& row, CGraphGroup*) {
  return std::make_unique<CGraphScrollBar>(row.controlId);
}

// a * b / c rounded to the nearest integer (halves away from zero).
int MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  return static_cast<int>(std::llround(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c)));
}

// Copies the columns (rows) [from, to) of a picture at the same place of
// the buffer.
void CopyPart(CImageBuffer& buffer, CImageBuffer* picture, bool horizontal, int from, int to) {
  if (!picture) return;
  const int w = std::min(buffer.GetWidth(), picture->GetWidth());
  const int h = std::min(buffer.GetHeight(), picture->GetHeight());
  RECT part = horizontal ? RECT{std::max(from, 0), 0, std::min(to, w), h}
                         : RECT{0, std::max(from, 0), w, std::min(to, h)};
  if (part.IsEmpty()) return;
  BlitImage(buffer, &part, *picture, &part);
}

}  // namespace

const GraphControlRow kScrollBarControls[] = {{"Bars", 3}, {"HScroll", 2, 1}, {"VScroll", 2, 2}, {}};

void InstallGraphScrollBarMaker() { SetGraphControlMaker(2, &MakeScrollBar); }

// ---- CGraphScrollElement ---------------------------------------------------------------------------

CGraphScrollElement::CGraphScrollElement() { SetKind(2); }
CGraphScrollElement::~CGraphScrollElement() = default;

// The base loads first because orientation, design size and track fitting all read the size it
// sets. Its result is passed on unchanged and does not decide whether the pictures are loaded.
int CGraphScrollElement::LoadRecord(const CWuiRecord& record) {
  const int result = CGraphElement::LoadRecord(record);
  const std::int32_t orientation = record.GetScrollOrientation();
  // With -1 the shape decides and a square bar counts as horizontal; otherwise 0 is vertical and
  // any other value horizontal.
  m_horizontal = orientation == -1 ? (GetWidth() >= GetHeight() ? TRUE : FALSE) : (orientation != 0 ? TRUE : FALSE);
  m_designWidth = GetWidth();
  m_designHeight = GetHeight();
  for (int i = 0; i < kPictures; ++i) {
    m_track[i] = CreateImageFromWuiPicture(record.GetScrollTrackPicture(i));
    m_thumb[i] = CreateImageFromWuiPicture(record.GetScrollThumbPicture(i));
    FitTrackToDesignLength(i);
  }
  return result;
}

// A track picture of another length than the bar (a set shared by bars of
// several lengths) would leave the bar's end undrawn or cut its end cap:
// it is stretched to the bar, at the stretch column when the bar has one,
// else in its middle, so both ends keep their look.
void CGraphScrollElement::FitTrackToDesignLength(int index) {
  if (!m_track[index]) return;
  const int length = m_horizontal ? m_designWidth : m_designHeight;
  const int pictureLength = m_horizontal ? m_track[index]->GetWidth() : m_track[index]->GetHeight();
  if (length < 1 || pictureLength == length) return;
  // A stretch position outside the picture falls back to the middle: a 120 pixel track is split at
  // 30 when the position is 30, and at 60 when it is -1.
  const int split = GetStretchPos() >= 0 && GetStretchPos() < pictureLength ? GetStretchPos() : pictureLength / 2;
  std::unique_ptr<CImageBuffer> fitted = StretchSkinImage(*m_track[index], m_horizontal != FALSE, length, split);
  if (fitted) m_track[index] = std::move(fitted);
}

CImageBuffer* CGraphScrollElement::GetTrackPicture(int index) const {
  return index >= 0 && index < kPictures ? m_track[index].get() : nullptr;
}

CImageBuffer* CGraphScrollElement::GetThumbPicture(int index) const {
  return index >= 0 && index < kPictures ? m_thumb[index].get() : nullptr;
}

// The picture is stored as given, without fitting it to the design length. With an index outside 0
// to 7 it is freed on return.
void CGraphScrollElement::SetTrackPicture(int index, std::unique_ptr<CImageBuffer> picture) {
  if (index >= 0 && index < kPictures) m_track[index] = std::move(picture);
}

void CGraphScrollElement::SetThumbPicture(int index, std::unique_ptr<CImageBuffer> picture) {
  if (index >= 0 && index < kPictures) m_thumb[index] = std::move(picture);
}

void CGraphScrollElement::SetDesignSize(int width, int height) {
  SetSize(width, height);
  m_designWidth = GetWidth();
  m_designHeight = GetHeight();
}

// ---- CGraphScrollBar ---------------------------------------------------------------------------------

CGraphScrollBar::CGraphScrollBar(int controlId) { SetControlId(controlId); }

// Done here while the object is still a CGraphScrollBar, so that a call to OnDestroy reaches this
// class's override, which stops the timer.
CGraphScrollBar::~CGraphScrollBar() { DestroyWindow(); }

BOOL CGraphScrollBar::CreateWnd(CWindow* parent) {
  if (GetSafeHwnd()) return TRUE;
  if (!Create(parent, WS_CHILD | WS_VISIBLE, GetRect(), static_cast<UINT>(GetControlId()), GetName())) return FALSE;
  SetHwnd(GetSafeHwnd());
  m_notify = parent ? parent->GetSafeHwnd() : nullptr;
  // From here on the track is not empty for a bar with a size, so the range and page set before
  // creation now shape the thumb.
  m_trackRect = RECT{0, 0, GetWidth(), GetHeight()};
  SizeThumb();
  PlaceThumb();
  if (!IsEnabled()) EnableWindow(FALSE);
  if (!IsVisible()) ShowWindow(SW_HIDE);
  return TRUE;
}

void CGraphScrollBar::ApplyResize(int dx, int dy) {
  if (GetStretchPos() >= 0) {
    // Measured from the design length and not the current one, so successive resizes do not add
    // up: design width 200 gives 250 for dx 50, and then 230 for dx 30.
    const int length = m_horizontal ? m_designWidth + dx : m_designHeight + dy;
    if (length > 0) {
      if (m_horizontal) {
        SetSize(length, GetHeight());
      } else {
        SetSize(GetWidth(), length);
      }
      for (int i = 0; i < 2; ++i) {
        if (m_track[i]) {
          std::unique_ptr<CImageBuffer> stretched =
              StretchSkinImage(*m_track[i], m_horizontal != FALSE, length, GetStretchPos());
          if (stretched) m_track[i] = std::move(stretched);
        }
      }
    }
  }
  CGraphElement::ApplyResize(dx, dy);
  // The base places only anchored controls. A bar that stretches without
  // an anchor stays at its place but takes its new length too: its window
  // at the design length would show a track longer or shorter than the bar
  // drawn on it (the thumb would reach the window's end early, or never).
  if (GetStretchPos() >= 0 && (GetAnchor() & 15) == 0 && GetSafeHwnd()) {
    SetWindowPos(HWND_TOP, GetX(), GetY(), GetWidth(), GetHeight(), SWP_NOACTIVATE);
  }
  // The size is final only now, after the base has placed the control, and the thumb depends on
  // it.
  m_trackRect = RECT{0, 0, GetWidth(), GetHeight()};
  SizeThumb();
  PlaceThumb();
  Invalidate(FALSE);
}

// ---- range and position ----

void CGraphScrollBar::SetRange(int a, int b, BOOL redraw) {
  // SetRange(100, 0) gives minimum 0, maximum 100, position 0 and the reversed flag. The limits
  // are opened to the whole range again, so SetLimits has to follow SetRange, not precede it.
  m_minimum = std::min(a, b);
  m_maximum = std::max(a, b);
  m_lower = m_minimum;
  m_upper = m_maximum;
  m_reversed = b < a ? TRUE : FALSE;
  m_position = m_minimum;
  if (!m_trackRect.IsEmpty()) {
    SizeThumb();
    PlaceThumb();
  }
  if (redraw) Invalidate(FALSE);
}

int CGraphScrollBar::SetPos(int position, BOOL redraw) {
  const int previous = m_position;
  // std::clamp requires its low bound not to exceed its high one, which min and max guarantee. No
  // message goes to the owner from here; handlers that want one call Post afterwards.
  m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
  if (!m_trackRect.IsEmpty()) PlaceThumb();
  if (redraw) UpdateWindow();
  return previous;
}

void CGraphScrollBar::SetPageValue(int page) {
  m_page = std::max(page, 1);
  if (!m_trackRect.IsEmpty()) {
    SizeThumb();
    PlaceThumb();
  }
}

// The two values may come in either order and are cut to the range: with range 0 to 100,
// SetLimits(120, 20) gives 20 to 100. SetPos then pulls a position of 10 up to 20 without telling
// the owner.
void CGraphScrollBar::SetLimits(int lower, int upper) {
  m_lower = std::clamp(std::min(lower, upper), m_minimum, m_maximum);
  m_upper = std::clamp(std::max(lower, upper), m_minimum, m_maximum);
  SetPos(m_position, FALSE);
  Invalidate(FALSE);
}

void CGraphScrollBar::SetDrawFlags(int flags) {
  m_drawFlags = flags;
  if (!m_trackRect.IsEmpty()) {
    SizeThumb();
    PlaceThumb();
  }
  Invalidate(FALSE);
}

void CGraphScrollBar::SetLimitPicture(std::unique_ptr<CImageBuffer> picture) {
  m_limitPicture = std::move(picture);
  Invalidate(FALSE);
}

// ---- the thumb ----

void CGraphScrollBar::SizeThumb() {
  CImageBuffer* thumb = m_thumb[0].get();
  m_thumbWidth = thumb ? thumb->GetWidth() : 0;
  m_thumbHeight = thumb ? thumb->GetHeight() : 0;
  m_inset = 0;
  for (auto& shown : m_thumbShown) shown.reset();
  if (m_drawFlags & kScrollFixedThumb) return;
  const int trackLength = m_horizontal ? m_trackRect.Width() : m_trackRect.Height();
  // The thumb takes the page's share of the track: 200 pixels, page 10 and range 100 give 20. The
  // 64-bit product avoids overflow, and the range counts as at least 1 to avoid dividing by zero.
  int length = static_cast<int>(static_cast<std::int64_t>(trackLength) * m_page / std::max(m_maximum - m_minimum, 1));
  // A length below the minimum is raised to it, and half the added length is kept as the inset
  // that the position formulas take into account. Length 1 gives inset (14 - 1) / 2 = 6 and length
  // 14.
  if (length <= kMinimumThumbLength - 1) {
    m_inset = (kMinimumThumbLength - length) / 2;
    length = kMinimumThumbLength;
  }
  const int pictureLength = m_horizontal ? m_thumbWidth : m_thumbHeight;
  if (m_horizontal) {
    m_thumbWidth = length;
  } else {
    m_thumbHeight = length;
  }
  if (length == pictureLength) return;
  for (int i = 0; i < 3; ++i) {
    if (!m_thumb[i]) continue;
    const int own = m_horizontal ? m_thumb[i]->GetWidth() : m_thumb[i]->GetHeight();
    m_thumbShown[i] = StretchSkinImage(*m_thumb[i], m_horizontal != FALSE, length, own / 2);
  }
}

RECT CGraphScrollBar::ThumbRectFor(int position) const {
  const int trackStart = m_horizontal ? m_trackRect.left : m_trackRect.top;
  const int trackLength = m_horizontal ? m_trackRect.Width() : m_trackRect.Height();
  const int thumbLength = GetThumbLength();
  int along = trackStart;
  if (m_minimum < m_maximum) {
    if (position < m_maximum) {
      // The thumb travels over track length minus thumb length. With track 100, thumb 14, inset 6
      // and range 0 to 100, position 50 gives 43 - 6 = 37, while position 5 gives 4 - 6 = -2,
      // which the clamp turns into 0.
      along = MulDivRound(position - m_minimum, trackLength - thumbLength, m_maximum - m_minimum) + trackStart -
              m_inset;
      along = std::clamp(along, 0, std::max(trackLength - thumbLength, 0));
    } else {
      // The maximum is placed exactly at the far end, since the formula would stop short of it by
      // the inset.
      along = trackStart + trackLength - thumbLength;
    }
  }
  const int acrossSize = m_horizontal ? GetHeight() : GetWidth();
  const int thumbAcross = m_horizontal ? m_thumbHeight : m_thumbWidth;
  const int across = (m_horizontal ? m_trackRect.top : m_trackRect.left) + (acrossSize - thumbAcross) / 2;
  if (m_horizontal) return RECT{along, across, along + m_thumbWidth, across + m_thumbHeight};
  return RECT{across, along, across + m_thumbWidth, along + m_thumbHeight};
}

int CGraphScrollBar::PositionFor(int along) const {
  const int trackStart = m_horizontal ? m_trackRect.left : m_trackRect.top;
  const int trackLength = m_horizontal ? m_trackRect.Width() : m_trackRect.Height();
  const int thumbLength = GetThumbLength();
  if (trackLength <= thumbLength || along <= 0) return m_minimum;
  // Adding the inset undoes the subtraction in ThumbRectFor: with track 100, thumb 14 and inset 6,
  // along 37 gives c = 43, and 100 * 43 / 86 = 50.
  const int c = along + m_inset;
  if (c >= trackLength - thumbLength) return m_maximum;
  return m_minimum + MulDivRound(m_maximum - m_minimum, c - trackStart, trackLength - thumbLength);
}

void CGraphScrollBar::PlaceThumb() {
  const RECT old = m_thumbRect;
  m_thumbRect = ThumbRectFor(m_position);
  if (!GetSafeHwnd() || m_thumbRect == old) return;
  // Only the union of the two places is painted again (the track under
  // the old place, the thumb at the new one and the split between them),
  // across the whole track and cut to it.
  RECT area = m_thumbRect;
  // Before the first placement the old rectangle is empty, and joining it in would stretch the
  // area to the origin.
  if (!old.IsEmpty()) {
    area = RECT{std::min(old.left, m_thumbRect.left), std::min(old.top, m_thumbRect.top),
                std::max(old.right, m_thumbRect.right), std::max(old.bottom, m_thumbRect.bottom)};
  }
  if (m_horizontal) {
    area.top = m_trackRect.top;
    area.bottom = m_trackRect.bottom;
  } else {
    area.left = m_trackRect.left;
    area.right = m_trackRect.right;
  }
  area.left = std::max(area.left, m_trackRect.left);
  area.top = std::max(area.top, m_trackRect.top);
  area.right = std::min(area.right, m_trackRect.right);
  area.bottom = std::min(area.bottom, m_trackRect.bottom);
  InvalidateRect(&area, FALSE);
}

// The result can be null, and OnPaint then draws the track alone.
CImageBuffer* CGraphScrollBar::ShownThumb(int state) const {
  if (state >= 0 && state < 3) {
    if (m_thumbShown[state]) return m_thumbShown[state].get();
    if (m_thumb[state]) return m_thumb[state].get();
  }
  return m_thumbShown[0] ? m_thumbShown[0].get() : m_thumb[0].get();
}

bool CGraphScrollBar::OnThumb(POINT point) const { return m_thumbRect.Contains(point); }

// ---- painting ----

void CGraphScrollBar::OnPaint(CDC& dc) {
  const int width = GetWidth();
  const int height = GetHeight();
  if (width < 1 || height < 1) return;
  CImageBuffer buffer(width, height, 24);
  buffer.Clear();
  const bool horizontal = m_horizontal != FALSE;
  const int length = horizontal ? width : height;
  // Without picture 1 both sides use picture 0, which makes a plain scroll bar with no filled
  // part.
  CImageBuffer* nearPicture = m_track[1] ? m_track[1].get() : m_track[0].get();
  CImageBuffer* farPicture = m_track[0].get();
  if (m_reversed) std::swap(nearPicture, farPicture);

  int from = 0;
  int to = length;
  int split = 0;
  const int range = std::max(m_maximum - m_minimum, 1);
  if ((m_drawFlags & kScrollLimitsMode) && m_limitPicture) {
    CopyPart(buffer, m_limitPicture.get(), horizontal, 0, length);
    // With range 0 to 100, limits 20 to 80, position 50 and length 200, the track covers 40 to 160
    // and splits at 100; outside it the limit picture remains visible.
    from = MulDivRound(m_lower - m_minimum, length, range);
    to = MulDivRound(m_upper - m_minimum, length, range);
    split = MulDivRound(m_position - m_minimum, length, range);
  } else {
    split = horizontal ? (m_thumbRect.left + m_thumbRect.right) / 2 : (m_thumbRect.top + m_thumbRect.bottom) / 2;
  }
  split = std::clamp(split, from, to);
  CopyPart(buffer, nearPicture, horizontal, from, split);
  CopyPart(buffer, farPicture, horizontal, split, to);

  if (CImageBuffer* thumb = ShownThumb(m_thumbState)) {
    if (m_drawFlags & kScrollThumbKeyed) {
      BlitWithColorKey(buffer, m_thumbRect.left, m_thumbRect.top, *thumb, -1, 0);
    } else {
      const RECT source{0, 0, std::min(thumb->GetWidth(), m_thumbRect.Width()),
                        std::min(thumb->GetHeight(), m_thumbRect.Height())};
      RECT target{m_thumbRect.left, m_thumbRect.top, m_thumbRect.left + source.right,
                  m_thumbRect.top + source.bottom};
      RECT clipped{std::max<LONG>(target.left, 0), std::max<LONG>(target.top, 0),
                   std::min<LONG>(target.right, width), std::min<LONG>(target.bottom, height)};
      if (!clipped.IsEmpty()) {
        // Cuts from the source what was cut from the target. A thumb 20 high in a bar 14 high
        // starts at -3, so rows 3 to 17 of the picture go to rows 0 to 14.
        const RECT cut{clipped.left - target.left, clipped.top - target.top, clipped.right - target.left,
                       clipped.bottom - target.top};
        BlitImage(buffer, &clipped, *thumb, &cut);
      }
    }
  }
  DrawImageToDC(&buffer, dc, m_trackRect.left, m_trackRect.top, nullptr);
  if (IsFocused()) {
    RECT client;
    GetClientRect(&client);
    DrawFocus(dc, RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1});
  }
}

// ---- messages to the owner ----

void CGraphScrollBar::Post(WORD code) {
  // Only the low 16 bits of the position fit: 70000 arrives as 4464, so an owner with larger
  // ranges has to read GetPos. The message is posted, not sent, so the owner handles it after the
  // current handler has returned.
  const WPARAM wParam = (static_cast<WPARAM>(static_cast<DWORD>(m_position) & 0xFFFF) << 16) | code;
  ::PostMessage(m_notify, m_horizontal ? WM_HSCROLL : WM_VSCROLL, wParam, reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

// ---- timer ----

UINT_PTR CGraphScrollBar::StartTimer(UINT_PTR id, UINT period) { return SetTimer(id, period); }

void CGraphScrollBar::StopTimer(UINT_PTR id) { KillTimer(id); }

void CGraphScrollBar::OnDestroy() {
  if (m_timer) StopTimer(m_timer);
  m_timer = 0;
  CWindow::OnDestroy();
}

void CGraphScrollBar::OnTimer(UINT_PTR id) {
  if (id != kScrollRepeatTimer) {
    CWindow::OnTimer(id);
    return;
  }
  if (m_pageForward) {
    // Forward stops one short of the maximum.
    if (m_position < m_maximum - 1) ++m_position;
    Post(SB_PAGERIGHT);
  } else if (m_pageBack) {
    // Back stops at the range's minimum (a range that starts above 0 never
    // pages below it).
    if (m_position > m_minimum) --m_position;
    Post(SB_PAGELEFT);
  }
  PlaceThumb();
}

// ---- mouse ----

void CGraphScrollBar::OnLButtonDown(UINT, POINT point) {
  SetFocus();
  SetCapture();
  if (OnThumb(point)) {
    m_dragging = TRUE;
    m_thumbState = 2;
    // Keeps the grabbed point under the pointer: thumb start 37 and a press at 42 give 5, so a
    // move to 52 asks PositionFor for 47.
    m_dragOffset = Along(point) - (m_horizontal ? m_thumbRect.left : m_thumbRect.top);
    InvalidateRect(&m_thumbRect, FALSE);
    return;
  }
  if (!m_trackRect.Contains(point)) return;
  const int thumbStart = m_horizontal ? m_thumbRect.left : m_thumbRect.top;
  m_pageBack = Along(point) < thumbStart ? TRUE : FALSE;
  // A press in the track that is not before the thumb counts as forward. The flags are set for a
  // jump too, but no timer is started then.
  m_pageForward = m_pageBack ? FALSE : TRUE;
  if (m_clickJump) {
    const int position = PositionFor(Along(point) - GetThumbLength() / 2);
    // A click that falls outside the limits is ignored; a drag is clamped instead.
    if (position >= std::min(m_lower, m_upper) && position <= std::max(m_lower, m_upper)) {
      SetPos(position, FALSE);
      Post(SB_THUMBPOSITION);
    }
  } else {
    // The first message carries the unmoved position; the steps begin with the timer's first tick.
    Post(m_pageBack ? SB_PAGELEFT : SB_PAGERIGHT);
    if (m_timer) StopTimer(m_timer);
    m_timer = StartTimer(kScrollRepeatTimer, kScrollRepeatPeriod) ? kScrollRepeatTimer : 0;
  }
}

void CGraphScrollBar::OnMouseMove(UINT flags, POINT point) {
  if (OnThumb(point)) {
    if (m_thumbState == 0) {
      m_thumbState = (flags & MK_LBUTTON) ? 2 : 1;
      InvalidateRect(&m_thumbRect, FALSE);
    }
  } else if (!m_dragging && m_thumbState != 0) {
    m_thumbState = 0;
    InvalidateRect(&m_thumbRect, FALSE);
  }
  TrackMouseLeave();
  if (m_dragging && (flags & MK_LBUTTON)) {
    const int position = std::clamp(PositionFor(Along(point) - m_dragOffset), std::min(m_lower, m_upper),
                                    std::max(m_lower, m_upper));
    if (position != m_position) {
      SetPos(position, FALSE);
      Post(SB_THUMBTRACK);
    }
  }
}

void CGraphScrollBar::OnMouseLeave() {
  // The thumb keeps its held look while a drag goes on outside the window.
  if (m_dragging) return;
  m_thumbState = 0;
  InvalidateRect(&m_thumbRect, FALSE);
}

void CGraphScrollBar::OnLButtonUp(UINT, POINT point) {
  if (::GetCapture() == this) ReleaseCapture();
  // The timer's steps are checked against the range, not the limits, so the position is clamped
  // here before it is reported.
  SetPos(m_position, FALSE);
  m_dragging = FALSE;
  m_thumbState = OnThumb(point) ? 1 : 0;
  InvalidateRect(&m_thumbRect, FALSE);
  Post(SB_THUMBPOSITION);
  Post(SB_ENDSCROLL);
  m_pageBack = FALSE;
  m_pageForward = FALSE;
  if (m_timer) StopTimer(m_timer);
  m_timer = 0;
}

// ---- keyboard and focus ----

void CGraphScrollBar::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  const int count = static_cast<int>(std::max<UINT>(repeat, 1));
  switch (vk) {
    case VK_TAB:
      // The cast to CWindow* matters because the class has two bases: the receiver gets a bare
      // number and has to read it back as the same type.
      if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
        ::SendMessage(owner, WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
      }
      break;
    case VK_LEFT:
    case VK_UP:
      SetPos(m_position - count, FALSE);
      Post(SB_THUMBTRACK);
      break;
    case VK_RIGHT:
    case VK_DOWN:
      SetPos(m_position + count, FALSE);
      Post(SB_THUMBTRACK);
      break;
    default: break;
  }
  CWindow::OnKeyDown(vk, repeat, flags);
}

void CGraphScrollBar::OnSetFocus(CWindow*) {
  if (GetGraphFocusManager().GetOwnerWindow()) GetGraphFocusManager().SetFocusControl(GetParent(), this);
  Invalidate(FALSE);
}

void CGraphScrollBar::OnKillFocus(CWindow*) {
  SetFocused(FALSE);
  Invalidate(FALSE);
}

LRESULT CGraphScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWindow::WindowProc(message, wParam, lParam);
}

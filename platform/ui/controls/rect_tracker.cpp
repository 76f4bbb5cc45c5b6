/*
 * Lets the user resize or move a rectangle with the mouse. GetHandleRect is the one source of the
 * handles' places, so drawing, hit testing and the cursor agree. Track puts TrackProc in front of
 * the window's procedure and runs a modal loop; each mouse move is turned into a rectangle by
 * Resized and reported through OnChangedRect. The loop's result, 1 for a release and 0 for a
 * cancel, decides whether the new rectangle stays.
 */
#include "platform/ui/controls/rect_tracker.h"

#include <algorithm>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/resize_cursors.h"
#include "platform/ui/window/window.h"

namespace {

// The window property that leads TrackProc, a static function, to the state of the running
// tracking. Its presence also marks the window as being tracked.
constexpr char kTrackingProp[] = "CRectTracker.tracking";
constexpr COLORREF kTrackerInk = 0x000000;

// Right and bottom are exclusive, so two rectangles that share an edge never both contain a point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT Normalised(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

}  // namespace

// State of one tracking. It lives on Track's stack, so the property that points to it has to go
// before Track returns while the window still exists.
struct CRectTracker::Tracking {
  CRectTracker* tracker = nullptr;
  CWindow* window = nullptr;
  WNDPROC previous = nullptr;
  // The press point and the rectangle at that moment. Moves are measured from these and not from
  // the last move, so an edge held at the minimum size follows the pointer again only once the
  // pointer is back at that place.
  POINT start{};
  RECT startRect{};
  int hit = kTrackerHitNothing;
};

int TrackerCursorFor(int hit) {
  switch (hit) {
    case kTrackerHitTopLeft:
    case kTrackerHitBottomRight:
      return IDC_SIZENWSE;
    case kTrackerHitTopRight:
    case kTrackerHitBottomLeft:
      return IDC_SIZENESW;
    case kTrackerHitTop:
    case kTrackerHitBottom:
      return IDC_SIZENS;
    case kTrackerHitLeft:
    case kTrackerHitRight:
      return IDC_SIZEWE;
    default:
      return IDC_ARROW;
  }
}

// Places a handle by picking one of three columns and one of three rows. With a rectangle from 10
// to 30 and a handle size of 4, the columns start at 6, 18 and 30 outside the rectangle, or at 10,
// 18 and 26 inside it. An unknown code gives an empty rectangle, which no point can hit.
RECT CRectTracker::GetHandleRect(int hit) const {
  const RECT r = Normalised(m_rect);
  const int s = m_nHandleSize;
  const bool outside = (m_style & kTrackerResizeOutside) != 0;
  // Left, middle and right columns; top, middle and bottom rows.
  const int xs[3] = {outside ? r.left - s : r.left, (r.left + r.right - s) / 2, outside ? r.right : r.right - s};
  const int ys[3] = {outside ? r.top - s : r.top, (r.top + r.bottom - s) / 2, outside ? r.bottom : r.bottom - s};
  int column = 0, row = 0;
  switch (hit) {
    case kTrackerHitTopLeft: column = 0, row = 0; break;
    case kTrackerHitTopRight: column = 2, row = 0; break;
    case kTrackerHitBottomRight: column = 2, row = 2; break;
    case kTrackerHitBottomLeft: column = 0, row = 2; break;
    case kTrackerHitTop: column = 1, row = 0; break;
    case kTrackerHitRight: column = 2, row = 1; break;
    case kTrackerHitBottom: column = 1, row = 2; break;
    case kTrackerHitLeft: column = 0, row = 1; break;
    default: return RECT{};
  }
  return RECT{xs[column], ys[row], xs[column] + s, ys[row] + s};
}

int CRectTracker::HitTestHandles(POINT point) const {
  // Relies on the handle codes running from 0 to 7 without a gap. Corners come before edges, so a
  // corner wins where the handles of a small rectangle overlap.
  for (int hit = kTrackerHitTopLeft; hit <= kTrackerHitLeft; ++hit) {
    if (Inside(GetHandleRect(hit), point)) return hit;
  }
  return kTrackerHitNothing;
}

int CRectTracker::HitTest(POINT point) const {
  // Handles go first because those placed inside the rectangle would otherwise count as its middle
  // and move it instead of resizing it.
  const int hit = HitTestHandles(point);
  if (hit != kTrackerHitNothing) return hit;
  return Inside(Normalised(m_rect), point) ? kTrackerHitMiddle : kTrackerHitNothing;
}

void CRectTracker::Draw(CDC& dc) const {
  const RECT r = Normalised(m_rect);
  if (r.right <= r.left || r.bottom <= r.top) return;
  const bool dotted = (m_style & kTrackerDottedLine) != 0;
  // The outline on the rectangle's outermost pixels; every other pixel when
  // dotted.
  const int step = dotted ? 2 : 1;
  for (int x = r.left; x < r.right; x += step) {
    // The right and bottom edges are exclusive, hence the - 1 for the last column and row.
    dc.SetPixel(x, r.top, kTrackerInk);
    dc.SetPixel(x, r.bottom - 1, kTrackerInk);
  }
  for (int y = r.top; y < r.bottom; y += step) {
    dc.SetPixel(r.left, y, kTrackerInk);
    dc.SetPixel(r.right - 1, y, kTrackerInk);
  }
  if ((m_style & (kTrackerResizeOutside | kTrackerResizeInside)) == 0) return;
  for (int hit = kTrackerHitTopLeft; hit <= kTrackerHitLeft; ++hit) dc.FillSolidRect(GetHandleRect(hit), kTrackerInk);
}

bool CRectTracker::SetCursor(CWindow& window) const {
  POINT point = GetCursorPos();
  window.ScreenToClient(&point);
  const int hit = HitTestHandles(point);
  // Points in the middle also give false, so the caller chooses the cursor there.
  if (hit == kTrackerHitNothing) return false;
  window.SetCursor(TrackerCursorFor(hit));
  return true;
}

// Works out the new rectangle from the starting one without touching the tracker. Only the edges
// that belong to the handle move: dragging the left edge of 10..30 by 50 gives min(60, 30 - 8) =
// 22, which leaves a width of 8. An axis whose edges stay put keeps its size, even one below the
// minimum.
RECT CRectTracker::Resized(const RECT& start, int hit, int dx, int dy) {
  RECT r = Normalised(start);
  if (hit == kTrackerHitMiddle) return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  const bool left = hit == kTrackerHitTopLeft || hit == kTrackerHitBottomLeft || hit == kTrackerHitLeft;
  const bool right = hit == kTrackerHitTopRight || hit == kTrackerHitBottomRight || hit == kTrackerHitRight;
  const bool top = hit == kTrackerHitTopLeft || hit == kTrackerHitTopRight || hit == kTrackerHitTop;
  const bool bottom = hit == kTrackerHitBottomLeft || hit == kTrackerHitBottomRight || hit == kTrackerHitBottom;
  // The moving edge stops kTrackerMinSize short of the fixed one.
  if (left) r.left = std::min<LONG>(r.left + dx, r.right - kTrackerMinSize);
  if (right) r.right = std::max<LONG>(r.right + dx, r.left + kTrackerMinSize);
  if (top) r.top = std::min<LONG>(r.top + dy, r.bottom - kTrackerMinSize);
  if (bottom) r.bottom = std::max<LONG>(r.bottom + dy, r.top + kTrackerMinSize);
  return r;
}

LRESULT CRectTracker::TrackProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* tracking = static_cast<Tracking*>(GetProp(hwnd, kTrackingProp));
  // Without tracking state there is no saved procedure to call, so the message goes to the
  // window's standard one.
  if (tracking == nullptr) return OwnWindowProc(hwnd, message, wParam, lParam);
  CWindow& window = *tracking->window;
  switch (message) {
    case WM_MOUSEMOVE: {
      const int dx = GET_X_LPARAM(lParam) - tracking->start.x;
      const int dy = GET_Y_LPARAM(lParam) - tracking->start.y;
      const RECT before = tracking->tracker->m_rect;
      const RECT now = Resized(tracking->startRect, tracking->hit, dx, dy);
      // Stored before OnChangedRect runs, so the override finds the new rectangle in m_rect and
      // the old one in its argument.
      tracking->tracker->m_rect = now;
      window.SetCursor(TrackerCursorFor(tracking->hit));
      if (now.left != before.left || now.top != before.top || now.right != before.right ||
          now.bottom != before.bottom) {
        tracking->tracker->OnChangedRect(before);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      window.EndModalLoop(1);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) window.EndModalLoop(0);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_CANCELMODE:
      window.EndModalLoop(0);
      return 0;
    case WM_CAPTURECHANGED:
      // lParam names the window that gains the capture; when that is this window itself, tracking
      // goes on.
      if (reinterpret_cast<HWND>(lParam) != hwnd) window.EndModalLoop(0);
      return 0;
    // Other mouse and keyboard input is swallowed, so the window's own handlers do not act on it
    // during a drag. Messages not listed here, such as painting, still reach the previous
    // procedure, which lets the owner redraw.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEWHEEL:
      return 0;
    default:
      return CallWindowProc(tracking->previous, hwnd, message, wParam, lParam);
  }
}

bool CRectTracker::Track(CWindow& window, POINT point) {
  const HWND hwnd = window.GetSafeHwnd();
  const int hit = HitTest(point);
  // A property already on the window means a tracking is running there; a second one would replace
  // its state.
  if (hwnd == nullptr || hit == kTrackerHitNothing || GetProp(hwnd, kTrackingProp) != nullptr) return false;
  Tracking tracking;
  tracking.tracker = this;
  tracking.window = &window;
  tracking.start = point;
  tracking.startRect = Normalised(m_rect);
  tracking.hit = hit;
  SetProp(hwnd, kTrackingProp, &tracking);
  tracking.previous = SetWindowProc(hwnd, &CRectTracker::TrackProc);
  window.SetCapture();
  const int result = window.RunModalLoop();
  // The window may have ended inside the loop.
  if (IsWindow(hwnd)) {
    SetWindowProc(hwnd, tracking.previous);
    RemoveProp(hwnd, kTrackingProp);
    if (GetCapture() == &window) ReleaseCapture();
    window.SetCursor(IDC_ARROW);
  }
  const RECT& r = m_rect;
  const RECT& s = tracking.startRect;
  const bool changed = r.left != s.left || r.top != s.top || r.right != s.right || r.bottom != s.bottom;
  // A cancel puts the rectangle back without calling OnChangedRect, so an owner that drew the
  // changes has to redraw when Track returns false.
  if (result != 1) {
    m_rect = tracking.startRect;
    return false;
  }
  return changed;
}

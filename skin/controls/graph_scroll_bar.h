#pragma once
// CGraphScrollBar: the skinned scroll bar (and slider) of the pages, made
// by the layout for scroll-bar records (kind 2).
//
// Its track and thumb are skin pictures: track picture 0 is the track,
// track picture 1 the track on the near side of the thumb (the filled part
// of a slider), thumb pictures 0, 1, 2 the thumb normal, under the mouse and
// held. The thumb is stretched to a length that follows the page value
// (never shorter than 14 pixels); the track pictures are stretched with
// the bar when the page is resized.
//
// It is dragged, clicked (with click-to-jump the thumb jumps to the click;
// without, the position pages by one every 100 ms while the button is
// held) and moved with the arrow keys, and reports to the window it was
// created under with WM_HSCROLL or WM_VSCROLL: wParam (position << 16) |
// code, lParam the bar's handle. Tab goes to the focus manager's owner as
// WM_FOCUS_RING.
//
// SetRange(a, b) with b < a makes a reversed bar: the position starts at
// the lower value and the two track pictures swap sides.
//
// UI thread only.

#include <cstdint>
#include <memory>

#include "platform/ui/controls/scroll_bars.h"  // SB_ codes of WM_HSCROLL and WM_VSCROLL
#include "platform/ui/window/window.h"
#include "skin/pages/graph_element.h"

class CImageBuffer;
struct GraphControlRow;

// The control table of the skin's standard bars (section kScrollBarSection
// of skin_requests.h: the group and its horizontal and vertical bar).
extern const GraphControlRow kScrollBarControls[];


// The timer of paging while the button is held, and its period.
constexpr UINT_PTR kScrollRepeatTimer = 301;
constexpr UINT kScrollRepeatPeriod = 100;
// The shortest thumb.
constexpr int kMinimumThumbLength = 14;

// Draw flags.
constexpr int kScrollThumbKeyed = 1;    // the thumb's corner colour is transparent
constexpr int kScrollLimitsMode = 2;    // the limit picture under the track
constexpr int kScrollFixedThumb = 4;    // the thumb keeps its picture's length

// Installs the layout's maker of scroll-bar rows (kind hint 2). Call once
// at start-up.
void InstallGraphScrollBarMaker();

// The element part of a scroll-bar record: orientation and the 8 track and
// 8 thumb pictures (owned).
class CGraphScrollElement : public CGraphElement {
 public:
  static constexpr int kPictures = 8;

  CGraphScrollElement();
  ~CGraphScrollElement() override;

  // The base record, the orientation (-1: horizontal when width >= height)
  // and the 8 pairs of pictures.
  int LoadRecord(const CWuiRecord& record) override;

  BOOL IsHorizontal() const { return m_horizontal; }
  void SetHorizontal(BOOL horizontal) { m_horizontal = horizontal; }
  int GetDesignWidth() const { return m_designWidth; }
  int GetDesignHeight() const { return m_designHeight; }
  CImageBuffer* GetTrackPicture(int index) const;
  CImageBuffer* GetThumbPicture(int index) const;
  void SetTrackPicture(int index, std::unique_ptr<CImageBuffer> picture);
  void SetThumbPicture(int index, std::unique_ptr<CImageBuffer> picture);
  // The design size is the size given here (for bars made by code).
  void SetDesignSize(int width, int height);

 protected:
  // Stretches track picture `index` to the bar's design length when its
  // own length differs.
  void FitTrackToDesignLength(int index);

  BOOL m_horizontal = TRUE;
  int m_designWidth = 0;
  int m_designHeight = 0;
  std::unique_ptr<CImageBuffer> m_track[kPictures];
  std::unique_ptr<CImageBuffer> m_thumb[kPictures];
};

class CGraphScrollBar : public CWindow, public CGraphScrollElement {
 public:
  explicit CGraphScrollBar(int controlId = 0);
  ~CGraphScrollBar() override;

  // ---- element operations ---------------------------------------------------------------
  // A visible child at the element's rectangle with the control id; the
  // window it is made under receives its messages.
  BOOL CreateWnd(CWindow* parent) override;
  // With a stretch position, the bar's length becomes the design length +
  // dx (horizontal) or + dy and the track pictures are stretched to it;
  // then it moves by its anchor flags and the thumb is re-sized.
  void ApplyResize(int dx, int dy) override;

  // ---- range and position -----------------------------------------------------------------
  // Range and limits min(a, b) to max(a, b), reversed when b < a; the
  // position goes to the lower value.
  void SetRange(int a, int b, BOOL redraw);
  // Clamped to the limits; returns the previous position.
  int SetPos(int position, BOOL redraw);
  int GetPos() const { return m_position; }
  int GetRangeMin() const { return m_minimum; }
  int GetRangeMax() const { return m_maximum; }
  BOOL IsReversed() const { return m_reversed; }
  // The page value that sets the thumb's length (at least 1).
  void SetPageValue(int page);
  // The limits the thumb may move in (inside the range; limits mode shows
  // them).
  void SetLimits(int lower, int upper);
  int GetLowerLimit() const { return m_lower; }
  int GetUpperLimit() const { return m_upper; }
  void SetClickJump(BOOL flag) { m_clickJump = flag; }
  // kScrollThumbKeyed | kScrollLimitsMode | kScrollFixedThumb.
  void SetDrawFlags(int flags);
  // The picture under the track in limits mode (owned).
  void SetLimitPicture(std::unique_ptr<CImageBuffer> picture);

  // ---- geometry and state --------------------------------------------------------------------
  const RECT& GetTrackRect() const { return m_trackRect; }
  const RECT& GetThumbRect() const { return m_thumbRect; }
  int GetThumbLength() const { return m_horizontal ? m_thumbWidth : m_thumbHeight; }
  int GetThumbInset() const { return m_inset; }
  int GetThumbState() const { return m_thumbState; }
  BOOL IsDragging() const { return m_dragging; }
  // The page direction while the button is held in the track: -1 back, 1
  // forward, 0 none.
  int GetPageDirection() const { return m_pageBack ? -1 : m_pageForward ? 1 : 0; }
  // The thumb's rectangle for a position.
  RECT ThumbRectFor(int position) const;
  // The position for a point along the axis (client coordinates).
  int PositionFor(int along) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The window's own timer; tests count it through these.
  virtual UINT_PTR StartTimer(UINT_PTR id, UINT period);
  virtual void StopTimer(UINT_PTR id);

  void OnPaint(CDC& dc) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnMouseLeave() override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;
  void OnKillFocus(CWindow* newFocus) override;

 private:
  // Thumb length from the page value (and the stretched thumb pictures).
  void SizeThumb();
  // The thumb's rectangle for the current position; repaints the old and
  // new places.
  void PlaceThumb();
  void Post(WORD code);
  CImageBuffer* ShownThumb(int state) const;
  bool OnThumb(POINT point) const;
  int Along(POINT point) const { return m_horizontal ? point.x : point.y; }

  int m_minimum = 0;
  int m_maximum = 100;
  int m_position = 0;
  int m_page = 1;
  int m_lower = 0;
  int m_upper = 100;
  RECT m_trackRect{};
  RECT m_thumbRect{};
  BOOL m_clickJump = TRUE;
  UINT_PTR m_timer = 0;
  int m_thumbWidth = 0;
  int m_thumbHeight = 0;
  int m_inset = 0;
  int m_dragOffset = 0;
  BOOL m_dragging = FALSE;
  BOOL m_pageBack = FALSE;
  BOOL m_pageForward = FALSE;
  BOOL m_reversed = FALSE;
  int m_drawFlags = 0;
  std::unique_ptr<CImageBuffer> m_limitPicture;
  int m_thumbState = 0;
  HWND m_notify = nullptr;
  // The thumb pictures stretched to the thumb's length (null: as loaded).
  std::unique_ptr<CImageBuffer> m_thumbShown[3];
};

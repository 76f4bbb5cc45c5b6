#pragma once
// CWindowScrollBars: the standard vertical and horizontal scroll bars of a
// window, over Qt scroll bars laid along the window's right and bottom
// edges. The owner sets range, page and position (SetScrollInfo) and reads
// them back with the track position (GetScrollInfo); the user's actions on
// a bar arrive at the window as WM_VSCROLL / WM_HSCROLL with the SB_ code in
// the low word of wParam (SB_THUMBTRACK with the track position in the high
// word, then SB_THUMBPOSITION and SB_ENDSCROLL when the thumb is let go).
// The position the handler sets is the one the bar keeps. A bar shows only
// while its range is larger than its page.
//
// The bars lie over the window's client area (GetClientRect is not
// reduced); the owner keeps its content clear of them when it matters.
//
// UI thread only.

#include <memory>

#include "platform/win/types.h"

class CWindow;

constexpr int kScrollBarHorz = 0;
constexpr int kScrollBarVert = 1;

constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

// The bars by their classic names (GetScrollPos, SetScrollInfo and the like).
constexpr int SB_HORZ = kScrollBarHorz;
constexpr int SB_VERT = kScrollBarVert;

// The scroll codes in the low word of WM_VSCROLL / WM_HSCROLL, by their
// classic names; the left/right codes equal the up/down ones.
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;

// The same codes as an enumeration.
enum WindowScrollCode : WORD {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEndScroll = 8,
};

class CWindowScrollBars {
 public:
  // The bars of `window`, made on its widget once the window exists.
  explicit CWindowScrollBars(CWindow& window);
  ~CWindowScrollBars();
  CWindowScrollBars(const CWindowScrollBars&) = delete;
  CWindowScrollBars& operator=(const CWindowScrollBars&) = delete;

  // Sets the fields the mask names; the position is kept within
  // min .. max - page + 1. Returns the position.
  int SetScrollInfo(int bar, const SCROLLINFO& info, BOOL redraw);
  // Fills the fields the mask names; FALSE for an unknown bar.
  BOOL GetScrollInfo(int bar, SCROLLINFO* info) const;
  // The track position as a drag of the thumb would set it (programmatic
  // tracking: the owner then sends itself SB_THUMBTRACK).
  void SetTrackPos(int bar, int position);
  // Lays the bars along the edges again (after the window's size changed).
  void Relayout();
  // Whether the bar shows now.
  bool IsShown(int bar) const;
  // The bar's Qt width (its thickness), 0 without a window.
  int GetThickness() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

#pragma once
// CItemScrollView: the base of every scrolling view that draws its items off
// screen and presents them through the display: the library's thumbnail
// views and the print album's page and template views.
//
// It owns one display for its window and two off-screen surfaces 64 pixels
// wider and higher than the client area: the background (filled with the
// background colour) and the back surface that derived views draw into and
// that WM_PAINT presents. The surfaces are kept while the client area stays
// inside them by less than 128 pixels, made again otherwise, and made again
// whenever the display reports them lost. A paint that fails discards the
// display objects and makes them again; the next paint starts afresh.
//
// The virtual operations below are the contract the derived views share;
// the defaults are what views that do not fill a slot get.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/window/window.h"

class CBaseImage;
class CDDrawDisplay;
class CItemListBase;

class CItemScrollView : public CWindow {
 public:
  CItemScrollView(COLORREF background, BYTE flag);
  ~CItemScrollView() override;

  // Drawing is off while the window is being made.
  BOOL CreateView(CWindow* parent, DWORD style, const RECT& rect, UINT id);

  // ---- the shared slots, in order ------------------------------------------------
  virtual void SetItemList(CItemListBase* list) { m_itemList = list; }
  virtual void Render();
  virtual void SetOpenBlocked(int flag) { m_openBlocked = flag; }
  virtual int RestorePosition() { return 1; }
  virtual void UpdateScrollBars() {}
  virtual void RefreshLayout(int /*redraw*/, int /*mode*/) {}
  virtual void RestoreScroll(int /*redraw*/, int /*mode*/) {}
  virtual void ScrollToEnd(int /*redraw*/) {}
  virtual void ScrollToTop(int /*redraw*/) {}
  virtual int Reset() { return 1; }
  virtual void ReleaseSurfaces();
  virtual int InitState();
  virtual void OnBeforeChange() {}
  virtual void ReadCellSize() {}
  virtual void SetUngrouped(int flag) { m_ungrouped = flag; }
  virtual int IsUngrouped() const { return m_ungrouped; }
  virtual int GetBackgroundFlag() const { return m_backgroundFlag; }
  virtual std::unique_ptr<CBaseImage> CreateBackSizedSurface() { return nullptr; }
  virtual int SelectMedia(std::int32_t /*id*/, int /*notify*/) { return 1; }
  virtual std::int32_t GetFirstSelectedId() { return -1; }
  virtual void SavePosition() {}
  virtual void RefreshMediaCell(std::int32_t /*id*/) {}
  virtual void ShowMedia(std::int32_t /*id*/, int /*notify*/) {}
  virtual int NotifySelectionChanged(int /*flag*/) { return 1; }
  virtual void Redraw() {}
  virtual void ResetAnchor() {}
  virtual int RecheckVisibleFiles() { return 0; }
  virtual void SelectFirst() {}
  virtual void RedrawAnchorCell() {}
  virtual void SetScrollPos(int bar, int position, BOOL redraw);
  virtual std::vector<std::int32_t> GetSelectedIds() { return {}; }
  virtual int IsAtTop() { return 0; }
  virtual void PreviewNeighbour(int /*next*/) {}
  virtual void ClearBackground();

  CItemListBase* GetItemList() const { return m_itemList; }
  CDDrawDisplay* GetDisplay() const { return m_display.get(); }
  void SetDrawEnabled(int flag) { m_drawEnabled = flag; }
  int IsDrawEnabled() const { return m_drawEnabled; }
  CBaseImage* GetBackSurface() const { return m_back.get(); }
  CBaseImage* GetBackgroundSurface() const { return m_background.get(); }
  COLORREF GetBackgroundColor() const { return m_backgroundColor; }
  // The colour the view clears to (the order the constructor took).
  void SetViewBackgroundColor(COLORREF color) { m_backgroundColor = color; }
  int GetClientWidth() const { return m_clientWidth; }
  int GetClientHeight() const { return m_clientHeight; }
  int IsOpenBlocked() const { return m_openBlocked; }
  CWindowScrollBars& GetScrollBars() { return m_scrollBars; }
  // Presents the back surface now (the paint routine without a paint).
  void PresentBack();
  // Tests: how many times the display objects were thrown away after a
  // failed paint.
  int GetPaintRecoveries() const { return m_paintRecoveries; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  // Whether a surface image reports lost.
  static bool IsSurfaceLost(CBaseImage* image);
  // A paint threw: the display objects go and are made again.
  void RecoverFromFailedPaint();

  int m_clientWidth = 0;
  int m_clientHeight = 0;

 private:
  CItemListBase* m_itemList = nullptr;
  int m_drawEnabled = 1;
  std::unique_ptr<CDDrawDisplay> m_display;
  std::unique_ptr<CBaseImage> m_back;
  std::unique_ptr<CBaseImage> m_background;
  COLORREF m_backgroundColor;
  int m_openBlocked = 0;
  int m_ungrouped = 0;
  int m_backgroundFlag = 0;
  BYTE m_flag;
  int m_paintRecoveries = 0;
  CWindowScrollBars m_scrollBars;
};

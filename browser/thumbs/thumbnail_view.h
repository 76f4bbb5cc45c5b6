#pragma once
// CThumbnailView: the media ids of a CMediaItemList as thumbnail cells,
// grouped under group headers or as one run, drawn into the item scroll
// view's back surface. CThumbnailGridView is the icon grid the media pane
// shows for layouts without the list bit.
//
// Geometry: columns and spacing from the client width and the layout's cell
// width; rows of the layout's cell height; a 24-pixel header per group.
// Only the cells of the visible rows (plus a row) exist: the cell window
// follows the scroll position and keeps the cells (and their pictures) that
// stay in it.
//
// Scrolling: WM_VSCROLL with the SB_ codes (thumb tracking draws without
// asking for large thumbnails, every other step with), the media scan
// paused while the user scrolls and resumed 1000 ms after; the grid view
// snaps line and page steps to row starts. The first visible item, the
// group key of a header at the top and the offset are remembered in the
// list, so a view made again reopens at the same place.
//
// Large thumbnails: a paint never decodes one. Cells of large boxes are
// drawn at once with their small thumbnails and ask the loader for the
// large picture when they draw with full loading (the loader reads the
// stored one, or renders it, on its own thread); the view publishes its
// visible media to the loader so that it serves nothing that has left the
// view; each picture the main
// frame hands on (OnThumbnailReady) goes to its cell, and the view then asks
// again for the visible cells still waiting, as many as the loader has room
// for, so every visible cell ends with its large thumbnail without further
// input however many are visible.
//
// UI thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "browser/thumbs/item_scroll_view.h"
#include "browser/thumbs/thumbnail_geometry.h"

class CMediaItemList;
class CMediaLibrary;
class CMediaThumbnailCell;
class CThumbnailGroupHeader;
class CThumbnailLayout;
class IBrowserHost;
class CGraphButton;
class CImageBuffer;
class COleDataObject;
class CLinkStatic;

// Timer of the media scan's resume after scrolling.
constexpr UINT_PTR kScanResumeTimer = 100;
constexpr UINT kScanResumeDelayMs = 1000;
// Commands of the scene buttons in the first header.
constexpr UINT kMovieButtonCommand = 2079;
constexpr UINT kMergeButtonCommand = 2080;
// The web-search link of desktop-search results and its notification.
constexpr UINT kSearchLinkId = 1230;
constexpr UINT kLinkClickedMessage = 0xFBB;
// The media pane's WM_AUDIO_PREVIEW_NEXT, handed on to the view: the
// neighbour (wParam 1 next, 0 previous) starts in the audio bar.
constexpr UINT kPreviewNextMessage = 0x59D;
// The rubber band's timer while the cursor is outside the view.
constexpr UINT_PTR kBandScrollTimer = 123;
constexpr UINT kBandScrollPeriodMs = 10;
// The own drag's auto-scroll timer: first after 400 ms, then every 220 ms.
constexpr UINT_PTR kDragScrollTimer = 101;
constexpr UINT kDragScrollFirstMs = 400;
constexpr UINT kDragScrollNextMs = 220;
// A press turns into a drag past this many pixels.
constexpr int kDragThreshold = 4;
// The rubber band's look.
constexpr COLORREF kBandFrameColor = 0x2BD0FF;
constexpr DWORD kBandBlendColor = 0x7B7B7B;
constexpr int kBandBlendAlpha = 65;
// Commands the view routes (the item menus' own are in media_item_menus.h).
constexpr UINT kViewSelectAll = 2042;
constexpr UINT kViewToggleTagIcons = 2043;
constexpr UINT kViewRevertFixed = 2048;
constexpr UINT kViewRevertFixedToo = 2078;
constexpr UINT kViewOpenWithShell = 2051;
constexpr UINT kViewCopyToFirst = 2124;
constexpr UINT kViewCopyToLast = 2380;

class CThumbnailView : public CItemScrollView {
 public:
  CThumbnailView(IBrowserHost& host, COLORREF background);
  ~CThumbnailView() override;

  BOOL Create(CWindow* parent, DWORD style, const RECT& rect, UINT id);

  // ---- overrides of the shared slots ----------------------------------------
  void SetItemList(CItemListBase* list) override;
  void ReadCellSize() override;
  int RestorePosition() override;
  void SavePosition() override;
  void UpdateScrollBars() override;
  void RefreshLayout(int redraw, int mode) override;
  void ScrollToEnd(int redraw) override;
  int Reset() override;
  int InitState() override;
  void Redraw() override;
  void ShowMedia(std::int32_t id, int notify) override;
  void RefreshMediaCell(std::int32_t id) override;
  int RecheckVisibleFiles() override;
  int IsAtTop() override { return m_lastPosition == 0 ? 1 : 0; }
  std::vector<std::int32_t> GetSelectedIds() override;
  std::int32_t GetFirstSelectedId() override;
  int NotifySelectionChanged(int flag) override;
  void SelectFirst() override;
  void ResetAnchor() override;
  int SelectMedia(std::int32_t id, int notify) override;
  void PreviewNeighbour(int next) override;

  // ---- selection, opening and commands (thumbnail_view_input.cpp) ------------------
  // The item whose picture holds the client point (a cell's margins are
  // empty space); -1 none.
  virtual int HitTest(int x, int y);
  // Marks every visible item whose thumbnail box meets the band; the last
  // one met becomes the anchor.
  virtual void SelectInBand(const RECT& band);
  void Open();
  void EditPicture();
  void ShowFullScreen();
  void OnMediaCommand(UINT id);
  void ShowBackgroundMenu(POINT point);
  int GetAnchor() const { return m_anchor; }
  bool IsButtonDown() const { return m_buttonDown; }
  // The rubber band in client coordinates while one runs (empty otherwise).
  RECT GetBandRect() const { return m_band; }
  // The vertical scroll range's last position (maximum - page + 1, at least 0).
  int GetBottomPosition();

  // ---- drag and drop (thumbnail_view_drag.cpp) -----------------------------------------
  // Drags the selection (the files go on the clipboard too).
  void BeginDrag(int x, int y);
  // The insertion point of a drop at the client point: the item index (-1:
  // append to the group) and the group key (-1: no group).
  void GetInsertionPoint(int x, int y, int* index, std::int32_t* key);
  void UpdateDropMarker(int x, int y);
  void DropReorder(int x, int y);
  // The marker drawn last: (index, group key), (-1, -1) none; and its
  // rectangle (empty when none).
  int GetMarkerIndex() const { return m_markerIndex; }
  std::int32_t GetMarkerKey() const { return m_markerKey; }
  RECT GetMarkerRect() const { return m_markerRect; }

  // ---- the thumbnail view's own slots ------------------------------------------
  virtual int IsItemFullyVisible(int /*index*/) { return 1; }
  int HasLargeCells() const { return m_cellWidth > 100 ? 1 : 0; }
  virtual RECT GetLayoutRect(int offset) const;
  virtual void DrawAll(CBaseImage* target);
  virtual ThumbColumns GetColumns();
  virtual int GetExtent(int bar);
  virtual int GetPage(int bar) const;
  virtual bool LayoutVisible(int y, int code, ScrollState* bar);
  virtual int SnapScroll(int /*code*/, const ScrollState& /*bar*/, int position, int* /*offset*/) {
    return position;
  }

  // The picture the loader finished for the media: taken when a visible
  // cell shows it (then drawn and presented), deleted otherwise.
  void OnThumbnailReady(std::int32_t media);

  // ---- for cells, tests and the pane ---------------------------------------------
  IBrowserHost& GetHost() const { return m_host; }
  CMediaLibrary* GetLibrary() const;
  CThumbnailLayout* GetLayout() const;
  CMediaItemList* GetMediaList() const { return m_list; }
  bool IsFullLoading() const { return m_fullLoading; }
  int GetCellWidth() const { return m_cellWidth; }
  int GetRowHeight() const { return m_rowHeight; }
  int GetSpacing() const { return m_spacing; }
  int GetVerticalPosition();
  int GetFirstVisibleIndex() const;
  int GetVisibleCount() const { return m_visibleCount; }
  // The visible cells in layout order.
  std::vector<CMediaThumbnailCell*> GetVisibleCells() const;
  const std::deque<std::unique_ptr<CThumbnailGroupHeader>>& GetHeaders() const { return m_headers; }
  int GetWindowStart() const { return m_windowEnd - static_cast<int>(m_cells.size()); }
  int GetWindowEnd() const { return m_windowEnd; }
  CGraphButton* GetMovieButton() const { return m_movie.get(); }
  CGraphButton* GetMergeButton() const { return m_merge.get(); }
  CLinkStatic* GetSearchLink() const { return m_link.get(); }
  // Row top of an item; with keepHeader the header of a first-row item.
  int GetRowTop(int index, bool keepHeader, bool* headerKept);
  // The saved position as a scroll position.
  int GetSavedScrollY(bool keepHeader);
  // The number of large-thumbnail requests the view made (tests).
  int GetRequestCount() const { return m_requests; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  // The view becomes the focus ring's current page.
  void OnSetFocus(CWindow* oldFocus) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  void OnVScroll(int code);
  // WM_VIEW_NOTIFY with the window's width to the parent, after a size
  // change.
  void NotifyParentOfWidth();
  void PauseDetection();
  void ScheduleDetectionResume();
  // The background copied into the target, shifted with the position.
  void DrawBackground(CBaseImage* target);
  CThumbGrid MakeGrid();
  // Asks the loader for the visible cells that still wait, as many as fit.
  void RequestWaitingCells();
  // The width of a cell and the spacing between cells, for views whose
  // cells do not follow the layout's cell width (the list view's rows).
  void SetCellWidth(int width) { m_cellWidth = width; }
  void SetSpacing(int spacing) { m_spacing = spacing; }

  int m_lastPosition = -1;
  int m_anchor = -1;

 private:
  class DropTarget;
  friend class DropTarget;
  // Input helpers (thumbnail_view_input.cpp).
  CMediaThumbnailCell* VisibleCellOf(int index) const;
  void UpdateRubberBand(int x, int y);
  void EndRubberBand(int x, int y);
  RECT MakeBand(int x, int y);
  void MoveByOne(bool next);
  void MoveByRow(bool down);
  void ShowAnchor(int index);
  void DeleteSelectionByKey();
  // Rotates the selected pictures (0 right, 1 left); the cell of each turned
  // picture is drawn again from its new thumbnail as soon as it is turned.
  void RotateSelected(int direction);
  bool EnsureFileOrReconnect(std::int32_t id, std::string* path, std::int32_t* kind);
  void ReleaseBand();
  // Drop target handlers (thumbnail_view_drag.cpp).
  DWORD DragEnter(COleDataObject* data, POINT point);
  DWORD DragOver(COleDataObject* data, POINT point);
  void DragLeave();
  BOOL Drop(COleDataObject* data, POINT point);
  void DragScroll(POINT point);
  void OnDragTimer();

  // Selection and input state.
  POINT m_press{};
  POINT m_lastCursor{};
  bool m_buttonDown = false;
  bool m_clickPending = false;
  bool m_dragMayStart = false;
  bool m_dragAllowed = false;
  bool m_clickAutoScroll = true;
  bool m_bandTimer = false;
  RECT m_band{};
  std::unique_ptr<CImageBuffer> m_bandCopy;
  // Drag and drop state.
  std::unique_ptr<DropTarget> m_dropTarget;
  bool m_dragImage = false;
  int m_markerIndex = -1;
  std::int32_t m_markerKey = -1;
  RECT m_markerRect{};
  bool m_firstDragOver = true;
  bool m_tick = false;
  bool m_firstTick = true;
  bool m_dragTimer = false;

  bool EnsureCells(int a, int b);
  std::unique_ptr<CMediaThumbnailCell> CreateCell(int index);
  void LayoutGroups(const RECT& r, int p, int g, bool inHeader, const CThumbGrid& grid);
  void LayoutPlain(const RECT& r, int p);
  void PlaceSceneButtons();
  void PlaceSearchLink();
  void PublishVisible();
  void DrawSeparatorLines(CBaseImage& target);

  IBrowserHost& m_host;
  CMediaItemList* m_list = nullptr;
  std::deque<std::unique_ptr<CMediaThumbnailCell>> m_cells;
  int m_windowEnd = 0;
  int m_firstVisible = 0;
  int m_visibleCount = 0;
  std::int32_t m_savedGroupKey = -1;
  int m_savedOffset = 0;
  std::deque<std::unique_ptr<CThumbnailGroupHeader>> m_headers;
  std::unique_ptr<CGraphButton> m_movie;
  std::unique_ptr<CGraphButton> m_merge;
  std::unique_ptr<CLinkStatic> m_link;
  int m_movieW = 66, m_movieH = 19, m_mergeW = 66, m_mergeH = 19;
  int m_cellWidth = 80;
  int m_rowHeight = 60;
  int m_spacing = 5;
  int m_headerWidth = 0;
  bool m_fullLoading = false;
  bool m_resumeTimer = false;
  int m_requests = 0;
};

// The picture of the view's own drags: 32 x 32 pixels 0xAARRGGBB, two
// stacked photo cards on a transparent ground, the pointer at (16, 16).
constexpr int kDragPictureSide = 32;
std::vector<DWORD> MakeThumbnailDragPicture();

class CThumbnailGridView : public CThumbnailView {
 public:
  using CThumbnailView::CThumbnailView;

  void RestoreScroll(int redraw, int mode) override;
  void ScrollToTop(int redraw) override;
  int IsItemFullyVisible(int index) override;
  int SnapScroll(int code, const ScrollState& bar, int position, int* offset) override;
};

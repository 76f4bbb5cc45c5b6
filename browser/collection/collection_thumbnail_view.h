#pragma once
// CCollectionThumbnailView: one collection list shown as a grid of
// thumbnail cells (no captions), with selection by click, Shift, Ctrl, the
// rubber band and the keys, scrolling, deleting, adding with the task's
// admission rules, reordering by drag and drop, and drops from the
// library's thumbnail view and (in the MPV task) from the file manager.
//
// Modes: 0 the pictures of the first list, 1 the videos of the second
// list, 2 the whole first list. The view tells its parent window about
// changes with WM_COLLECTION_CHANGED, WM_COLLECTION_ITEMS_REMOVED and
// WM_COLLECTION_SELCHANGE (collection_messages.h), all sent.
//
// Each paint draws into the back surface and presents it once (no
// flicker). Library thumbnails come from the small-thumbnail cache; a file
// is decoded only when the library has none.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_view_geometry.h"
#include "browser/thumbs/item_scroll_view.h"

class CBaseImage;
class CCollectionList;
class COleDataObject;
class ICollectionHost;

// Texts of the view's messages.
inline constexpr UINT IDS_CANNOT_ADD = 13008;
inline constexpr UINT IDS_NOT_HIGHMAT = 13019;
inline constexpr UINT IDS_ALREADY_ADDED = 13145;
inline constexpr UINT IDS_SCENE_NOT_ADDED = 13207;
inline constexpr UINT IDS_JPEG_ONLY = 17003;
// The prompt's "OK for all".
inline constexpr int kPromptOkForAll = 1312;
// The auto-scroll timer of the rubber band (10 ms).
inline constexpr UINT_PTR kRubberScrollTimer = 100;
// The frame of a selected cell.
inline constexpr COLORREF kCollectionSelectionColor = RGB(255, 208, 43);
// Videos shorter than this are refused in the DVD video task.
inline constexpr std::int64_t kShortestDvdVideoMs = 2040;

class CCollectionThumbnailView : public CItemScrollView {
 public:
  CCollectionThumbnailView(ICollectionHost& host, int mode = 2);
  ~CCollectionThumbnailView() override;

  BOOL CreateCollectionView(CWindow* parent, DWORD style, const RECT& rect, UINT id = 0);

  // ---- state ----------------------------------------------------------------------------
  // With clear the current list is emptied, else only deselected; then the
  // mode changes and the view starts clean (no anchor) at the top.
  void SetMode(int mode, bool clear);
  int GetMode() const { return m_mode; }
  // Shows the view, tells the parent (WM_COLLECTION_CHANGED), scrolls to
  // the top.
  void Activate();
  // Deselects everything and disables the title bar's Delete (no message).
  void ClearSelection();
  void UpdateDeleteButton();
  CCollectionList* GetList() const { return m_list; }
  CCollectionList* GetSecondList() const { return m_second; }
  CCollectionList* GetCurrentList() const { return m_mode == 1 ? m_second : m_list; }
  void SetRemoveNotify(bool on) { m_removeNotify = on; }
  void SyncFromStoryboard();
  // Re-applies the scroll position and paints.
  void Repaint();
  int GetAnchor() const { return m_anchor; }
  int GetSelectedCount() const { return m_selectedCount; }
  const CCollectionViewGeometry& GetGeometry() const { return m_geometry; }
  int GetScrollPosition() const { return m_geometry.position; }
  bool IsRubberActive() const { return m_rubberActive; }
  bool IsAutoScrolling() const { return m_autoScrolling; }
  // Each presented frame, for tests.
  int GetPaintCount() const { return m_paints; }

  // ---- geometry and selection ------------------------------------------------------------
  int HitTest(int x, int y) const;
  // Scrolls the item into view; true when it scrolled.
  bool EnsureVisible(int index);
  void ScrollTo(int position);
  void SelectAll();
  // VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN.
  void MoveSelection(UINT vk);

  // ---- input with explicit modifiers (the handlers read the key state) ------------------
  void HandleLButtonDown(POINT point, bool shift, bool ctrl);
  void HandleKeyDown(UINT vk, bool ctrl);

  // ---- editing ---------------------------------------------------------------------------
  // Adds media (ids: count first, entries of missing media overwritten with
  // -1) or, without ids, one file path (MPV task) at the index (negative:
  // the end).
  void AddMedia(std::vector<std::int32_t>* ids, int index, const std::string& path, bool sync);
  void DeleteSelected();
  // The view emptied and refilled with the media (after a storyboard
  // project was opened).
  void Reload(std::vector<std::int32_t> ids);
  void BeginDrag(POINT point);
  int HitInsertPosition(int x, int y) const;
  bool CanAdd(std::int32_t media);
  bool IsDuplicate(const std::string& path) const;
  static std::uint32_t GetFileSize(const std::string& path);
  void DropReorder(int x, int y);

  // ---- drops -------------------------------------------------------------------------------
  DWORD OnDragOver(COleDataObject* data, POINT point);
  void OnDragLeave();
  BOOL OnDrop(COleDataObject* data, POINT point);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnTimer(UINT_PTR id) override;
  void OnSetFocus(CWindow* oldFocus) override;

 private:
  class CDropTarget;

  void OnVScroll(int code, int trackPosition);
  void UpdateScrollBar();
  // Draws every laid-out item into the back surface and presents it.
  void PaintView();
  void TrackRubberBand(POINT point);
  // Selects the items whose rectangles meet the band (content coordinates)
  // among [first, first + count); the others there are deselected.
  void ApplyBand(const RECT& band, int first, int count, bool clientRects);
  void DeselectAll();
  void NotifyParent(UINT message, LPARAM lParam);
  void SendSelectionChange();
  void EnableDelete(bool enable);
  bool PromptOnce(UINT textId, const std::string& path, bool* silenced);
  int CountSelected() const;

  ICollectionHost& m_host;
  int m_mode;
  CCollectionViewGeometry m_geometry;
  int m_rowCount = 0;
  bool m_droppedOnSelf = false;
  std::unique_ptr<CBaseImage> m_cellBackground;
  std::unique_ptr<CBaseImage> m_missingMark;
  int m_rubberFirstVisible = -1;
  POINT m_rubberStart{};
  bool m_rubberActive = false;
  bool m_rubberPending = false;
  COLORREF m_backgroundColour = RGB(255, 255, 255);
  int m_anchor = -1;
  int m_scrollBarWidth = 0;
  int m_selectedCount = 0;
  bool m_autoScrolling = false;
  bool m_removeNotify = false;
  std::unique_ptr<CDropTarget> m_dropTarget;
  CCollectionList* m_list = nullptr;
  CCollectionList* m_second = nullptr;
  int m_paints = 0;
};

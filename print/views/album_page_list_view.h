#pragma once
// CAlbumPageListView: the art album page view. Frames and free texts of the
// shown page are selected by click, Ctrl+click (frames), Shift+click (a
// range of frames), rubber band and Ctrl+A; the current frame gets a
// resize tracker; the arrow keys nudge the selection by a pixel; dragging
// moves the selected frames within the page; commands copy, paste (move
// to another page) and align; Delete removes the selected frames or the
// page; an edge style goes to the selected frames (or to every frame).
//
// UI thread only.

#include <memory>

#include "print/views/album_thumbnail_view.h"
#include "platform/ui/controls/rect_tracker.h"

// The commands the view answers.
constexpr UINT ID_ALBUM_COPY = 501;
constexpr UINT ID_ALBUM_PASTE = 502;
constexpr UINT ID_ALBUM_ALIGN_LEFT = 503;
constexpr UINT ID_ALBUM_ALIGN_RIGHT = 504;
constexpr UINT ID_ALBUM_ALIGN_TOP = 505;
constexpr UINT ID_ALBUM_ALIGN_BOTTOM = 506;
// The tracker's style: dotted outline, handles outside.
constexpr UINT kAlbumTrackerStyle = 18;

class CAlbumPageListView : public CAlbumThumbnailView {
 public:
  CAlbumPageListView(IAlbumHost* host, std::unique_ptr<CFrameEdgeRenderer> renderer,
                     DWORD backColor = kAlbumViewBackColor);
  ~CAlbumPageListView() override;

  std::unique_ptr<CAlbumPage> CreatePage(CAlbumPageLayout* layout) override;
  void ApplyTemplate(int /*templateIndex*/) override {}
  int GetPageCount() const override;
  int GetPageSize(SIZE* size) const override;
  int GetScrollMax(int bar) override;
  int SetPosition(int position, int code, SCROLLINFO& info) override;
  void DrawPage(CBaseImage* target) override;
  void BeginDrag(int x, int y) override;
  void ClearSelection() override;
  void OnCtrlClick(int page, int item, int kind, int x, int y) override;
  void OnShiftClick(int page, int item, int kind, int x, int y) override;
  void OnClick(int page, int item, int kind, int x, int y) override;
  void SelectInBand(int x, int y) override;
  // The page release and popup closing of Reset.
  virtual void CloseAll();

  // The edge style on the selected frames of the shown page, or on every
  // frame of every page when none is selected.
  void ApplyToSelectedFrames(int edgeStyle);
  void DeleteSelectedFrames();
  void DeleteCurrentPage();

  const RECT& GetTrackerRect() const { return m_trackerRect; }
  const RECT& GetDragRect() const { return m_dragRect; }
  // The picture shown while a drag is over the view: the page with the
  // focus rectangle (null before the first drag).
  CBaseImage* GetDragImage() const { return m_dragImage.get(); }
  bool IsDragActive() const { return m_dragActive != 0; }

  DWORD OnViewDragEnter(DWORD keyState, POINT point) override;
  DWORD OnViewDragOver(DWORD keyState, POINT point) override;
  void OnViewDragLeave() override;
  BOOL OnViewDrop(POINT point) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // The current frame's client rectangle while it is selected, else empty.
  void ComputeTrackerRect();
  void AfterDeletion(const MediaIdBuffer& removed);
  // Shows the page with the focus rectangle at dragRect, or without it.
  void ShowDragRect(bool shown);
  CAlbumPageLayout* CurrentLayout() const;

  std::unique_ptr<CRectTracker> m_tracker;
  RECT m_trackerRect{};
  RECT m_dragRect{};
  int m_dragActive = 0;
  int m_dragFrames = 0;
  int m_dragNotEntered = 0;
  POINT m_grabOffset{0, 0};
  std::unique_ptr<CBaseImage> m_dragImage;
};

#pragma once
// CAlbumTemplateListView: the page view of the print layouts whose pages are
// cut from a grid of cells (contact sheets, single pictures). Frames are
// selected by click and Ctrl+click; Delete (while the album is printed in
// one copy) removes the selected frames or the page, and the pages are then
// built again from the photos that remain. It starts no drag and refuses
// every drop.
//
// UI thread only.

#include <memory>

#include "print/views/album_thumbnail_view.h"

// The commands the view answers.
constexpr UINT ID_ALBUM_DELETE_FRAMES = 4000;
constexpr UINT ID_ALBUM_DELETE_PAGE = 4001;

class CAlbumTemplateListView : public CAlbumThumbnailView {
 public:
  CAlbumTemplateListView(IAlbumHost* host, std::unique_ptr<CFrameEdgeRenderer> renderer,
                         DWORD backColor = kAlbumViewBackColor);
  ~CAlbumTemplateListView() override;

  int GetPageCount() const override;
  int GetPageSize(SIZE* size) const override;
  int GetScrollMax(int bar) override;
  int SetPosition(int position, int code, SCROLLINFO& info) override;
  void ClearSelection() override;
  void OnCtrlClick(int page, int item, int kind, int x, int y) override;
  void OnShiftClick(int page, int item, int kind, int x, int y) override;
  void OnClick(int page, int item, int kind, int x, int y) override;
  void SelectInBand(int x, int y) override;

  void DeleteSelectedFrames();
  void DeleteCurrentPage();

 protected:
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void AfterDeletion();
};

#pragma once
// CThumbnailToolBar: the small skinned button bar at the top-right corner of
// the media pane ("PictureTool", group "Tool"). It holds no state: Search
// goes to the main frame through the host, every other button to the pane
// (its parent); others set the buttons' enabled states.
//
// UI thread only.

#include "skin/pages/graph_wnd.h"

class CMediaPane;
class IBrowserHost;

constexpr UINT kToolSearch = 900;
constexpr UINT kToolEdit = 901;
constexpr UINT kToolSelectAll = 902;
constexpr UINT kToolLayout = 903;
constexpr UINT kToolDelete = 904;
constexpr UINT kToolZoomIn = 905;
constexpr UINT kToolZoomOut = 906;
constexpr UINT kToolSort = 907;

class CThumbnailToolBar : public CGraphWnd {
 public:
  CThumbnailToolBar(IBrowserHost& host, CMediaPane* pane);

  void EnableEdit(bool enable) { EnableButton("Edit", enable); }
  void EnableDelete(bool enable) { EnableButton("Delete", enable); }
  void EnableButton(const char* name, bool enable);
  bool IsButtonEnabled(const char* name) const;
  // The tab order: Search, Edit, Layout, Sort, SelectAll, Delete, ZoomIn,
  // ZoomOut.
  void RegisterFocus() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // The bottom-right corner of the button in screen coordinates.
  bool ButtonCorner(const char* name, POINT* point) const;

  IBrowserHost& m_host;
  CMediaPane* m_pane;
};

#pragma once
// CAlbumStrip: the strip of album buttons above the media tree (skin
// section "main", group "AlbumContr"): Browse (170) opens the tree's view
// menu under the button, Delete (171) deletes the current album (the
// tree's command 8001), CloseLeftTree (172) hides the module's left pane.
// Delete is enabled only while the tree's selection is a library node or
// nothing.
//
// UI thread only.

#include "skin/pages/graph_wnd.h"

class CMediaTreeView;
class IBrowserHost;

inline constexpr UINT ID_ALBUM_BROWSE = 170;
inline constexpr UINT ID_ALBUM_DELETE = 171;
inline constexpr UINT ID_ALBUM_CLOSE_LEFT_TREE = 172;
inline constexpr UINT ID_DELETE_ALBUM = 8001;
inline constexpr UINT IDS_TIP_ALBUM_BROWSE = 12034;
inline constexpr UINT IDS_TIP_ALBUM_DELETE = 12035;
inline constexpr UINT IDS_TIP_HIDE_LEFT_TREE = 12734;
inline constexpr char kAlbumStripSection[] = "main";

class CAlbumStrip : public CGraphWnd {
 public:
  explicit CAlbumStrip(IBrowserHost& host);
  ~CAlbumStrip() override;

  void SetMediaTreeView(CMediaTreeView* view) { m_view = view; }
  void EnableDelete(BOOL enable);
  // Browse, Delete and CloseLeftTree, in this order.
  void RegisterFocus() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  IBrowserHost& m_host;
  CMediaTreeView* m_view = nullptr;
};

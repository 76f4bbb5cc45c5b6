#pragma once
// CLeftTreePane: the left pane of the library modules (Photo, Video, Music,
// Document), a skinned page over the main frame's package (control table
// "LeftTree": the group "LeftTree" with the Album (160) and Tag (161)
// buttons, "LeftMargin" and the rectangle "TreeRect", whose value is the
// trees' background colour). Album mode shows the album strip over the
// media tree; tag mode the tag strip over the tag tree (made by the
// installed tag pane maker, tree_pane_interfaces.h; empty pages without
// one), with the library tree's grouping captured when
// it is entered and the node that was current kept for the way back.
//
// The tree rectangle: "TreeRect" moved 5 pixels right, grown with the
// client beyond the design size, shortened by the scan window's shown
// height. While the media detection scans, the scan progress window slides
// up from the bottom edge in 5-pixel steps 10 ms apart and stays there,
// glued to the bottom edge, until the scan ends.
//
// A package without "TreeRect" or the group "LeftTree" makes creation throw
// EMyUIError.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "browser/tree/scan_progress.h"
#include "browser/tree/tree_pane_interfaces.h"
#include "library/tree/tree_grouping_state.h"
#include "skin/pages/graph_wnd.h"
#include "skin/pages/panel_slide.h"

class CAlbumStrip;
class CMediaTreeView;
class CWuiPackage;
class IBrowserHost;

inline constexpr UINT ID_LEFT_TREE_ALBUM = 160;
inline constexpr UINT ID_LEFT_TREE_TAG = 161;
inline constexpr UINT IDS_TIP_ALBUM = 12007;
inline constexpr UINT IDS_TIP_TAG = 12008;

class CLeftTreePane : public CGraphWnd, public ILeftTreePane, public IScanProgressPane {
 public:
  // Over the main frame's package (it must outlive the pane); `scanWindows`
  // may be null (no scan window is shown).
  CLeftTreePane(CWuiPackage* package, IBrowserHost& host, IScanProgressWindowFactory* scanWindows);
  ~CLeftTreePane() override;

  // ---- ILeftTreePane -------------------------------------------------------------
  IMediaTreeView* GetMediaTreeView() override;
  // Null until tag mode was first shown (or without a tag pane maker).
  ITagTreeView* GetTagTreeView() override { return m_tagView; }
  void ShowMediaNode(int node) override;
  void UpdateTagButtons(std::int32_t media) override;
  void ShowSearchResult() override;
  // The album strip's Delete button follows the tree's selection kind.
  void UpdateAlbumButtons(int kind);

  // ---- IScanProgressPane -----------------------------------------------------------
  void ShowScanProgress() override;
  void UpdateScanFile(const std::string& folder, int count) override;
  void UpdateScanCounts(int a, int b, int c, CBaseImage* image, const std::string& text, int flag) override;
  void EndScanProgress() override;
  void StopScan() override;
  void ResizeScanProgress(int fromHeight, int toHeight) override;

  // ---- state -------------------------------------------------------------------------
  // The tree rectangle for a client size; false without "TreeRect".
  bool GetTreeRect(int clientWidth, int clientHeight, RECT* rect) const;
  CMediaTreeView* GetMediaTree() const { return m_mediaTree.get(); }
  CAlbumStrip* GetAlbumStrip() const { return m_albumStrip.get(); }
  CWindow* GetTagStrip() const { return m_tagStrip.get(); }
  CWindow* GetTagTree() const { return m_tagTree.get(); }
  bool IsTagMode() const { return m_tagMode; }
  int GetSavedNode() const { return m_savedNode; }
  COLORREF GetBackgroundColor() const { return m_background; }
  IScanProgressWindow* GetScanWindow() const { return m_scanWindow.get(); }
  int GetScanHeight() const { return m_scanHeight; }
  const CTreeGroupingState& GetGroupingSnapshot() const { return m_snapshot; }
  // The pause between slide steps (tests count the steps without waiting).
  void SetSleepForTesting(std::function<void(int ms)> sleep) { m_sleep = std::move(sleep); }

  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowAlbumMode();
  void ShowTagMode();
  void CheckModeButtons(bool album);
  // The scan window's top at y: placed and shown, the trees end there.
  void PlaceScanWindow(int y, int width);
  void ResizeTrees(int bottom);
  void Pause() const;

  IBrowserHost& m_host;
  IScanProgressWindowFactory* m_scanWindows;
  int m_designWidth = 0;
  int m_designHeight = 0;
  int m_savedNode = 0;
  COLORREF m_background = 0xFFFFFF;
  std::unique_ptr<IScanProgressWindow> m_scanWindow;
  int m_scanHeight = 0;
  CTreeGroupingState m_snapshot;
  std::unique_ptr<CMediaTreeView> m_mediaTree;
  std::unique_ptr<CAlbumStrip> m_albumStrip;
  std::unique_ptr<CWindow> m_tagStrip;
  std::unique_ptr<CWindow> m_tagTree;
  bool m_tagMode = false;
  ITagTreeView* m_tagView = nullptr;
  std::function<void(std::int32_t)> m_updateTagButtons;
  std::function<void(int ms)> m_sleep;
};

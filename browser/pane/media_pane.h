#pragma once
// CMediaPane: the right-hand pane of the library modules (Photo, Video,
// Music, Document), a skinned page over the section "Right1". It owns the
// media item list of the current view, the thumbnail view that shows it (a
// grid, or a details list for layouts with the list bit), the layout set of
// the user's layout.cfg (copied from the program's Config folder when
// missing) and the ShowLeft button. It picks the layout of each view,
// makes the view again when the layout switches between grid and list,
// zooms, sorts the current view, and answers the main menu's rules for the
// selection.
//
// Layouts: 0-99 those of layout.cfg (0 "Thumbnail only", 1 "Thumbnail with
// caption" and 4 "Detail view" offered by the Layout menu), 100 the scene
// list, 101 the sorted layout (line 0 shows the sort field), 0xFFFF the
// built-in default list. Every view the pane makes or refreshes shows group
// headers; only the Sort menu's id arrays are shown flat (a list column's
// sort keeps the groups). A view made or reset for another layout is laid
// out at the place remembered before the change and drawn at once, so it
// never waits for some later step to show its items.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skin/controls/graph_popup_menu.h"
#include "skin/pages/graph_wnd.h"

class CGraphButton;
class CMediaItemList;
class CSearchPanel;
class CThumbnailLayout;
class CThumbnailToolBar;
class CThumbnailView;
class IBrowserHost;

// Commands of the pane.
constexpr UINT kLayoutThumbnailOnly = 950;
constexpr UINT kLayoutWithCaption = 951;
constexpr UINT kLayoutDetailView = 952;
constexpr UINT kPaneShowLeftCommand = 958;
// Combine Scene (the context menu) and the Merge button of the scene list.
constexpr UINT kCombineScenesCommand = 2027;
// Properties of the selection: the thumbnail view hands 2041 and 2073-2077
// to the pane as 2041.
constexpr UINT kPropertiesCommand = 2041;
constexpr UINT kMergeScenesCommand = 2080;
constexpr UINT kSortMenuGroup = 3000;
constexpr UINT kSortMenuFileName = 3001;
constexpr UINT kSortMenuTime = 3002;
constexpr UINT kSortMenuFileSize = 3003;
constexpr UINT kSortMenuModified = 3005;
constexpr UINT kSortMenuResolution = 3007;
// The audio preview bar's step to the next (wParam >= 0) or previous item.
constexpr UINT kAudioPreviewNextMessage = 0x59D;
// The pane's own message: delete the search panel closed meanwhile.
constexpr UINT kDeleteClosedSearchPanel = WM_USER + 0x3A1;

// Layout numbers.
constexpr int kSceneLayout = 100;
constexpr int kSortedLayout = 101;
constexpr int kDefaultListLayout = 0xFFFF;
// The library's grouping field of the age view.
constexpr int kAgeGroupField = 270;

// The layout the pane shows for a view: `current` the pane's layout,
// `saved` the saved user layout, `node` the layout stored in the tree node
// (negative or 0xFFFF: none), `groupField` the library's grouping field,
// `viewSource` the library's view source (2 a scene list).
int ChooseViewLayout(int current, int saved, int node, int groupField, int viewSource);
// The layout of a Layout menu command (950-952, or 0, 1, 4); -1 none.
int LayoutOfViewCommand(UINT id);
// The field a sort command shows in line 0 of the sorted layout; -1 none.
int SortFieldOfCommand(UINT id);

class CMediaPane : public CGraphWnd {
 public:
  explicit CMediaPane(IBrowserHost& host);
  ~CMediaPane() override;
  // Where the shipped layout.cfg is copied from (default: Config beside
  // the program).
  void SetConfigFolder(std::string folder) { m_configFolder = std::move(folder); }

  // ---- views ------------------------------------------------------------------------
  void RefreshForLibraryView();
  // Ensures list and view and loads the current node's media; false when
  // there is no view or no library.
  bool LoadNodeMedia();
  void Navigate(int type);
  void SetLayout(int n, int keepPosition, int recreate);
  void UseSpecialLayout(bool special);
  void SelectMedia(std::int32_t id, bool redraw);
  void RefreshMediaCell(std::int32_t id);
  // The ids shown flat (the list takes them).
  void ShowIds(std::vector<std::int32_t> ids);
  void ShowSortedIds(std::vector<std::int32_t> ids, std::int32_t remembered);

  // ---- zoom, layout and sort ---------------------------------------------------------
  void ZoomIn();
  void ZoomOut();
  void SetZoomLevel(int level, bool remember);
  void OnViewModeCommand(UINT id);
  void OnSortCommand(UINT id);
  // The rows of the popups (the checked row out, -1 none).
  GraphPopupItems BuildLayoutMenu(int* checked) const;
  GraphPopupItems BuildSortMenu(int* checked) const;
  void ShowLayoutMenu(int x, int y);
  void ShowSortMenu(int x, int y);
  bool IsLayoutButtonEnabled() const;
  bool IsZoomInEnabled() const;
  bool IsZoomOutEnabled() const;

  // ---- the main menu's rules ---------------------------------------------------------
  bool HasSelection() const;
  bool HasValidSelection() const;
  bool CanPreviewSelection() const;
  bool CanMoveToNewAlbum() const;
  // The selection moves into a new album of the node's album field (the
  // view stops drawing meanwhile).
  void MoveSelectionToNewAlbum();
  // Merges the selected scenes or clips (media_pane_scenes.cpp); 0 when
  // refused.
  int CombineScenes();

  // ---- forwarding to the view --------------------------------------------------------
  // The picture editor opens the first selected picture.
  void EditSelection();
  void SelectAll();
  void DeleteSelection();
  void FocusThumbnailView();
  void UpdateThumbnails();
  void RelayoutCells();
  void SetViewUpdates(bool enable);
  void ShowLeftButton();
  void HideLeftButton();

  // ---- the search panel (media_pane_search.cpp) ------------------------------------------
  // Opens the panel above the view, or closes it when open.
  void ShowSearchPanel();
  void CloseSearchPanel();
  void EnableSearchByPicture(bool enable);
  CSearchPanel* GetSearchPanel() const { return m_searchPanel.get(); }

  // ---- state --------------------------------------------------------------------------
  CThumbnailView* GetThumbnailView() const { return m_view.get(); }
  CMediaItemList* GetItemList() const { return m_list.get(); }
  CThumbnailLayout* GetLayoutSet() const { return m_layout.get(); }
  CGraphButton* GetShowLeftButton() const { return m_showLeft.get(); }
  CThumbnailToolBar* GetToolBar() const { return m_toolBar.get(); }
  void RegisterFocus() override;
  // -1 without layout.
  int GetCurrentLayout() const;
  std::int32_t GetFirstId() const;
  std::int32_t GetFirstSelectedId() const;
  // Properties (2041, and 2073-2077 through the view): the media property
  // sheet of the first selected media (not of a video scene); after OK the
  // Caption page's changes are written (media_pane_properties.cpp).
  void ShowProperties();
  // -1 without view.
  int GetSelectionCount() const;
  // The library's sort mode minus 1.
  int GetSortIndex() const;
  int GetSavedUserLayout() const { return m_savedUserLayout; }
  COLORREF GetBackgroundColour() const { return m_background; }
  int GetMediaTop() const { return m_mediaTop; }
  // The music bar along the pane's bottom edge (a child window of the
  // pane, not owned), at its own height, full width; the view fills the
  // space above it. Null: none.
  void SetBottomBar(CWindow* bar);
  CWindow* GetBottomBar() const { return m_bottomBar; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The tool bar's Layout button (modules 0 and 1) and zoom buttons (by
  // the zoom limits of layouts 0 and 1).
  void UpdateLayoutButtons();
  void UpdateZoomButtons();

 private:
  void OpenLayouts();
  bool EnsureViewAndList();
  bool CreateThumbnailView();
  void ApplyLayout(int recreate, int keepPosition);
  void LayoutChildren();
  void PlaceToolBar();
  bool ListIsEmptyOrScenes() const;
  void StoreNodeLayout(int n);
  // The search panel's height while it is open, else 0.
  int SearchPanelHeight() const;

  IBrowserHost& m_host;
  std::string m_configFolder;
  COLORREF m_background = 0xFFFFFF;
  int m_clientWidth = 0;
  int m_clientHeight = 0;
  int m_mediaTop = 0;
  int m_savedUserLayout = 0;
  int m_sortOrder = 1;
  std::unique_ptr<CGraphButton> m_showLeft;
  std::unique_ptr<CThumbnailLayout> m_layout;
  std::unique_ptr<CMediaItemList> m_list;
  std::unique_ptr<CThumbnailView> m_view;
  std::unique_ptr<CThumbnailToolBar> m_toolBar;
  std::unique_ptr<CSearchPanel> m_searchPanel;
  // A panel closed from its own command, deleted when the message loop
  // comes back (kDeleteClosedSearchPanel).
  std::unique_ptr<CSearchPanel> m_closedSearchPanel;
  // The search mode the user chose last (1 By Picture, 0 By Text): a panel
  // opened again starts in it.
  int m_searchMode = 1;
  CWindow* m_bottomBar = nullptr;
};

#pragma once
// CBurnManagerWnd: the window in which a disc project is shown and edited.
// It owns the folder tree (5001), the MPV data and document lists (5005,
// 5006), the HighMAT music list (5000), the MPV music list (5003), the
// audio track list (5004), the data file list (5002) and the collection's
// picture and video thumbnail views (modes 0 and 1), created in that
// order; binds them to the project made for the task's UI project code,
// shows the views each code needs and lays them out: the tree on the left
// of a collection split bar (first at x = 200, the panes at least 200 and
// 300 wide; the bar stays where the user dragged it when the window is
// resized), the view shown right of the bar. An audio CD shows its track
// list alone. The window relays the views' notices:
// - WM_BURNVIEW_LAYOUT from the tree: the list of the selected node;
// - WM_DISC_CHANGED from the file list: wParam 1 refreshes the tree's
//   selected item, 0 selects the lParam folder's item under it;
// - WM_COLLECTION_CHANGED and WM_COLLECTION_SELCHANGE to the parent in
//   collection mode; WM_COLLECTION_ITEMS_REMOVED to the owner page.
// Two hosts: the library's collection container (mode 0) and a write page
// (mode 1, the views read-only).
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "browser/collection/collection_container.h"

class CAudioCDView;
class CBurnNode;
class CCollectionSplitWnd;
class CCollectionThumbnailView;
class CGraphFocusManager;
class ICollectionHost;
class CBurnProject;
class CDataCDView;
class CDirectoryTree;
class CMpvViewSet;
class CHighMATMusicView;

constexpr UINT IDC_BURN_MANAGER_WND = 1500;

class CBurnManagerWnd : public CCollectionContentPage {
 public:
  static constexpr int kTreeWidth = 200;
  static constexpr int kMinimumViewWidth = 300;

  // The project of a burn kind, made and owned by the burn manager (null:
  // none could be made).
  using ProjectMaker = std::function<CBurnProject*(int kind)>;

  CBurnManagerWnd();
  ~CBurnManagerWnd() override;

  void SetProjectMaker(ProjectMaker maker) { m_makeProject = std::move(maker); }
  // The host of the picture and video thumbnail views (MPV and HighMAT
  // categories 1 and 2); set before Create. Without one they are not made.
  void SetCollectionHost(ICollectionHost* host) { m_collectionHost = host; }
  // Page mode: the write page that shows the project over the same views.
  void SetOwnerPage(CWindow* page) { m_ownerPage = page; }
  // The module hooks of the folder tree (see CDirectoryTree).
  void SetModuleHooks(std::function<int()> current, std::function<void(int)> switchTo);

  // The disc check of a new data project and of RefreshDisc: 1 when the
  // recorder's disc holds a session the user imported into the project,
  // else 0 (the program's is CheckDiscForImport over the burn manager).
  void SetDiscCheck(std::function<int()> check) { m_discCheck = std::move(check); }

  // Tells the Data module's panes that a data project is shown (the
  // program sends WM_DATAPANE_NOTIFY when the Data module is current).
  void SetDataModuleNotice(std::function<void()> notice) { m_dataModuleNotice = std::move(notice); }

  void SetProjectType(int code) override;
  void ShowViews(int mode) override;
  void ClearViews() override;
  void OnDeleteItems() override;
  // The task panel's clear-selection: the view shown loses its selection.
  void ClearSelection();
  // The title bar's Add File with the library's selection (count first):
  // the picture or video thumbnails shown take the media; false when
  // another view is shown (the selection goes through the clipboard).
  bool AddToCurrentView(const std::vector<std::int32_t>& ids);
  // The clipboard's files pasted into the shown list (the track list, the
  // data list); nothing when another view is shown.
  void PasteIntoShownView();
  // The project changed from outside the views (files pasted into it):
  // the tree's selected item and the list shown read it again.
  void RefreshShownView();

  int GetProjectCode() const { return m_code; }
  int GetProjectKind() const { return m_kind; }
  CBurnProject* GetProject() const { return m_project; }
  int GetMode() const { return m_mode; }
  CDirectoryTree& GetTree() { return *m_tree; }
  CDataCDView& GetDataView() { return *m_dataView; }
  CAudioCDView& GetTrackView() { return *m_trackView; }
  // The MPV project's music, document and data views (kind 256).
  CMpvViewSet& GetMpvViews() { return *m_mpvViews; }
  CHighMATMusicView& GetHighMatMusicView() { return *m_highMatMusic; }
  // The disc changed: a disc whose session was imported before and is
  // gone takes the imported nodes out of the project. A folder from the
  // old disc that holds files the user added stays as a new folder with
  // those files only.
  void RefreshDisc();
  int HasImportedSession() const { return m_importedSession; }
  void SetImportedSession(int imported) { m_importedSession = imported; }
  // The list now shown beside the tree (null: none).
  CWindow* GetShownView() const { return m_shown; }
  // The category shown (1 Picture, 2 Video, 3 Music, 4 Document, 5 Data).
  int GetCategory() const { return m_category; }
  // The bar between the tree and the view (null: none, as for an audio CD).
  CCollectionSplitWnd* GetSplitter() const { return m_splitter.get(); }
  CCollectionThumbnailView* GetPictureThumbnails() const { return m_pictureThumbs.get(); }
  CCollectionThumbnailView* GetVideoThumbnails() const { return m_videoThumbs.get(); }
  // Every visible view (the tree and the view beside it) joins the focus
  // ring as a page without controls of its own, after the pages there.
  void RegisterFocusPages(CGraphFocusManager& manager);
  void RegisterFocusPages();
  void RegisterFocus() override { RegisterFocusPages(); }
  // Shows the views for the current type and module again; with
  // `recreate` (not for 37 and 197) the project is made anew first.
  void Relayout(int recreate) override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void ShowNode(CBurnNode* node);
  void Layout();
  void OnDiscChanged(WPARAM wParam, CBurnNode* folder);
  void ShowMpvCategory(int category);
  void ShowHighMatCategory(int category);
  // Categories 1 and 2: the thumbnail view in its mode, activated.
  CWindow* ShowThumbnails(int category);
  bool HasTree() const;
  // The splitter over the tree and `second` (made at x = 200 when none).
  void PlaceSplitter(CWindow* second, int width, int height);

  int m_kind = 130;
  int m_code = 0;
  CBurnProject* m_project = nullptr;
  std::unique_ptr<CDirectoryTree> m_tree;
  std::unique_ptr<CAudioCDView> m_trackView;
  std::unique_ptr<CDataCDView> m_dataView;
  std::unique_ptr<CMpvViewSet> m_mpvViews;
  std::unique_ptr<CHighMATMusicView> m_highMatMusic;
  std::unique_ptr<CCollectionThumbnailView> m_pictureThumbs;
  std::unique_ptr<CCollectionThumbnailView> m_videoThumbs;
  std::unique_ptr<CCollectionSplitWnd> m_splitter;
  ICollectionHost* m_collectionHost = nullptr;
  int m_category = 5;
  CWindow* m_shown = nullptr;
  int m_mode = 0;
  CWindow* m_ownerPage = nullptr;
  ProjectMaker m_makeProject;
  std::function<int()> m_discCheck;
  std::function<void()> m_dataModuleNotice;
  int m_importedSession = 0;
};

#pragma once
// The main frame in the program: the application object as the frame's
// host, the frame as the application's main window, and the factory that
// start-up asks for it.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "app/browser_panes.h"
#include "app/frame/data_module_panes.h"
#include "app/frame/frame_host.h"
#include "app/frame/internet_module_panes.h"
#include "app/frame/main_app_collection.h"
#include "app/frame/main_app_reconnect.h"
#include "app/frame/main_app_viewers.h"
#include "app/frame/main_frame.h"
#include "app/frame/placeholder_pane.h"
#include "app/frame/scan_show_window.h"
#include "app/main_frame_host.h"
#include "app/tasks/main_app_task_host.h"
#include "app/tasks/main_app_task_panel.h"
#include "browser/tree/browser_host.h"

class CAppDataModuleHost;
class CLeftTreePane;
class CBurnManager;
class CMainApp;

// IFrameHost over the application object.
class CMainAppFrameHost : public IFrameHost {
 public:
  explicit CMainAppFrameHost(CMainApp& app) : m_app(app), m_pages(app, *this) {}

  int GetCurrentModule() const override;
  void SetCurrentModule(int module) override;
  int GetCurrentProjectType() const override;
  bool IsBusy() const override;
  bool SupportsTVFunctions() const override;
  // The order of the task configuration; every module in the default
  // order when the application has no module list.
  std::array<std::int32_t, kModuleSlotCount> GetModuleOrder() const override;
  // The library's filter, when the library is open.
  void SetLibraryFilter(int filter) override;
  void RefreshMediaTree(int mode) override;
  // The burn manager comes with disc projects.
  void OnFrameClosing() override {}
  // Through the application object (nothing opens until the storyboard
  // editor provides the collection).
  int OpenCollectionFile(const std::string& path) override;
  CMediaLibrary* GetMediaLibrary() const override;
  CExcludedMediaList* GetExcludedMediaList() const override;
  CMediaDetectManager* CreateMediaDetectManager() override;
  CMediaDetectManager* GetMediaDetectManager() const override;
  void DeleteMediaDetectManager() override;
  void PauseMediaDetection(bool pause) override;
  void SelectTreeMedia(int node) override;
  // The media pane's selection (nothing while the library browser's panes
  // do not exist).
  void ClearMediaSelection() override;
  IThumbnailView* GetThumbnailView() override;
  // While ShowWizardWhenRun is set: the wizard over the application's
  // detection manager, settings and library; the setting is cleared after.
  void RunStartupWizard(CWindow* frame) override;
  // The Options sheet over the application's settings, library and tree.
  void RunOptionsSheet() override;
  void SetCurrentProjectType(int type) override;
  // The task list's Type of the task; -1 without a task list.
  std::int32_t GetTaskModuleMask(int projectType) const override;
  ICollectionHost* GetCollectionHost() override { return m_collection; }
  ICollectionPages* GetCollectionPages() override { return &m_pages; }
  void RefreshMediaView() override;
  // The program's tag icon cache reloads from the settings record.
  void ReloadTagIcons() override;
  void SetCollectionHost(ICollectionHost* host) { m_collection = host; }
  CAppCollectionPages& GetPages() { return m_pages; }
  // The help page beside the program.
  std::string GetHelpFilePath() const override;
  // The table burn services of the collection container's pages.
  IBurnServices* GetBurnServices() override;
  // The application's drive-change flag.
  void SetDriveChangeFlag(bool changed) override;
  bool GetDriveChangeFlag() const override;
  // Every live source of the desktop (udev and the mount table, the login
  // manager, the session manager, the screen, media keys).
  std::unique_ptr<CSystemEvents> CreateSystemEvents() override;
  IReconnectHost* GetReconnectHost() override { return m_reconnect; }
  ILibraryLocationHost* GetLibraryLocationHost() override { return m_reconnect; }
  void SetReconnectHost(CMainAppReconnectHost* host) { m_reconnect = host; }

 private:
  CMainApp& m_app;
  ICollectionHost* m_collection = nullptr;
  CMainAppReconnectHost* m_reconnect = nullptr;
  // The task panel; the burn manager and export windows stand in as empty
  // skinned pages until they are built.
  CAppCollectionPages m_pages;
};

// What the library browser asks of the application object and the main
// frame.
class CMainAppBrowserHost : public IBrowserHost {
 public:
  explicit CMainAppBrowserHost(CMainApp& app) : m_app(app), m_viewers(app, *this) {}
  // What the viewers ask of the application (also the web camera's
  // picture preview page).
  CMainAppViewerHost& GetViewerHost() { return m_viewers; }
  void SetFrame(CMainFrame* frame) {
    m_frame = frame;
    m_viewers.SetFrame(frame);
  }

  CMediaLibrary* GetMediaLibrary() override;
  bool ShowsHiddenMedia() const override;
  int GetCurrentModule() const override;
  std::string GetUserDataFolder() const override;
  void RefreshMediaTree(int mode) override;
  void RefreshMediaPane() override;
  void RefreshMediaView() override;
  void LoadItemThumbnail(CMediaItem& item) override;
  void LoadItemLargeSubstitute(CMediaItem& item) override;
  bool IsDesktopSearchView() const override;
  std::string GetLastSearchText() const override;
  void OpenWebSearchSite() override;
  // The application's video scene commands.
  void DetectVideoScenes(std::int32_t media) override;
  void OpenVideoScenes(int flag) override;
  void SetDragFlag(BrowserDragKind kind, bool set) override;
  bool IsDragFlagSet(BrowserDragKind kind) const override;
  void PauseMediaDetection(bool pause) override;
  // The media detection manager's running scan stops.
  void StopScan() override;
  void StartMediaDetection() override;
  void HideLeftPane() override;
  void ShowLeftPane() override;
  void ToggleSearchPanel() override;
  void InsertTagTreeValue(int field, int value) override;
  bool AskNewAlbumName(int field, std::string* name) override;
  std::string GetConfigFolder() const override;
  void ShowWaitCursor(bool wait) override;
  bool IsScanRunning() const override;
  bool IsFrameBusy() const override;
  bool DeleteMediaItems(const std::vector<std::int32_t>& ids, bool deleteFiles) override;
  void SetMediaFieldValue(std::int32_t media, int field, int value) override;
  void ToggleFieldValueForNode(int field, int value) override;
  void UpdateToolbarForSelection(int count, std::int32_t firstMedia) override;
  void UpdateSelection(int count, std::int32_t firstMedia, bool update) override;
  // The media selected in the media pane, in order.
  std::vector<std::int32_t> GetCurrentViewItems() override;
  // The search panel.
  void ShowSearchResult(const std::vector<std::int32_t>& ids, bool reverse) override;
  void SelectTreeNode(int node) override;
  void SetLastSearchText(const std::string& text) override;
  void NotifyStateChange() override;
  void CloseSearch() override;

  // ---- for the thumbnail view (main_app_frame_thumbs.cpp) -------------------------
  // Dropped or pasted files go to the main frame's import.
  void DropFiles(const std::vector<std::string>& paths) override;
  void RefreshTaskPanel() override;
  void RefreshTreeAfterFieldChange(int field, std::int32_t media) override;
  bool AreTagIconsShown() const override;
  void ToggleTagIcons() override;
  // A modal window of the program over the frame.
  bool IsInModalLoop() const override;
  // The media's pages: the picture preview page for a picture; for a
  // video a placeholder page titled with its file name.
  void ShowPreviewPage(std::int32_t media, int kind) override;
  // A music item in the media pane's music bar (`play` is the bar's hold
  // flag: set when the selection moved to it); Stop quiets the bar.
  void OpenAudioBar(std::int32_t media, int index, bool play) override;
  void StopAudioBar() override;
  void EditPicture(std::int32_t media) override;
  // A picture full screen (the video's full screen comes with its page).
  void ShowFullScreen(std::int32_t media, int kind, int slideShow) override;
  bool IsFolderWatched(const std::string& folder) const override;
  std::int32_t GetCurrentMediaId() const override;
  CTagIconCache* GetTagIconCache() override;
  // The main frame's reconnect dialog for the media (main_app_reconnect.cpp).
  void RequestReconnect(std::int32_t media) override;

 private:
  void ShowMediaPlaceholder(std::int32_t media);

  CMainApp& m_app;
  CMainFrame* m_frame = nullptr;
  CMainAppViewerHost m_viewers;
};

// The panes of the program: the library's left pane is the library
// browser's left tree pane, the task area is CTaskArea; the others stand in
// until they are built.
class CHistoryFile;

class CMainAppPaneFactory : public IModulePaneFactory {
 public:
  CMainAppPaneFactory(IBrowserHost& host, CMainApp& app);
  ~CMainAppPaneFactory() override;
  std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) override;
  // The Data panes' link and the frame's actions for them.
  CAppDataPaneHost& GetDataPaneHost() { return m_dataPanes; }
  // The Capture left pane's close button: the frame hides the left pane.
  void SetCaptureHideLeft(std::function<void()> hideLeft) { m_captureHideLeft = std::move(hideLeft); }

 private:
  IBrowserHost& m_host;
  CMainApp& m_app;
  std::function<void()> m_captureHideLeft;
  CPlaceholderPaneFactory m_placeholders;
  CAppDataPaneHost m_dataPanes;
  // The task area's host.
  CMainAppTaskHost m_taskHost;
  // The Internet module: its right pane while it exists, and the history
  // file of the data folder.
  CInternetPaneLink m_internet;
  std::unique_ptr<CHistoryFile> m_history;
  // The scan progress panels of the library's left pane; it outlives the
  // panes (the frame goes first).
  CScanShowWindowFactory m_scanWindows;
};

// The application's main window: a CMainFrame with its host and panes.
class CMainFrameWindow : public IMainFrame, public IBrowserPanes {
 public:
  CMainFrameWindow(const std::string& skinSection, CMainApp& app);
  ~CMainFrameWindow() override;

  bool Create(const RECT& rect, DWORD style) override;
  HWND GetHwnd() const override;
  void ShowAtStart() override;
  void BeginTaskMode() override;
  void EndTaskMode() override;
  void SetMenuHotKeys(bool enabled) override;
  // To the frame's scan progress panel (any thread).
  bool ReportScan(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                  int faces) override;
  IBrowserPanes* GetBrowserPanes() override { return this; }
  CTagIconCache* GetTagIconCache() override;
  void ActivateFromSecondInstance() override;
  // A modal window of the program over the frame counts as its owner.
  bool HasOwnerWindow() const override;
  // To the frame's system events.
  void OnBusyChanged(bool busy) override;

  // ---- IBrowserPanes -------------------------------------------------------
  ILeftTreePane* GetLeftTreePane() override;
  // The media pane and the collection come with their panes.
  IMediaPane* GetMediaPane() override;
  // The collection container while task mode shows it.
  ICollectionContainer* GetCollectionContainer() override;
  void RepaintFrame() override;
  void RunFrameCommand(UINT command) override;
  void ShowWaitCursor(bool wait) override;
  // The music picture of the program's tag icon cache.
  CBaseImage* GetMusicThumbnail() override;
  // The program's tag icon cache's badges.
  CBaseImage* GetMissingBadge() override;
  CBaseImage* GetMediaKindIcon(int kind) override;
  void UpdateFrameNow() override;

  CMainFrame& GetFrame() { return *m_frame; }
  // The library's left tree pane, null while the container has none.
  CLeftTreePane* GetLeftTreePaneWindow() const;

 private:
  CMainAppFrameHost m_host;
  CMainAppBrowserHost m_browserHost;
  CMainAppPaneFactory m_panes;
  CMainAppCollectionHost m_collectionHost;
  CMainAppReconnectHost m_reconnectHost;
  std::unique_ptr<CMainAppCollectionContainer> m_collectionContainer;
  std::unique_ptr<CMainFrame> m_frame;
  // The task panel's idle step (ends before the frame).
  std::unique_ptr<CTaskPanelIdle> m_taskPanelIdle;
  // The Data module's host (installed at start-up, removed before the frame ends).
  std::unique_ptr<CAppDataModuleHost> m_dataModuleHost;
  int m_waitCursors = 0;
  // The application's burn manager, whose ejects this window broadcasts.
  CBurnManager* m_burnManager = nullptr;
};

// Makes the main window of the running application object (GetMainApp);
// null when there is none.
class CMainFrameFactory : public IMainFrameFactory {
 public:
  std::unique_ptr<IMainFrame> CreateMainFrame(const std::string& skinSection) override;
};

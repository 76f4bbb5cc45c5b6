#pragma once
// CMainApp: the one application object of the program. It owns the
// long-lived services of the process (settings, media library, excluded
// media list, the task lists, the main window), runs start-up
// (InitInstance) and shut-down (ExitInstance), keeps the system awake while
// the program runs and gives the system state back at exit.
//
// Start-up, in order (a step that fails shows its message and ends
// start-up, InitInstance answering FALSE):
//   component services (string 100 when they cannot start); the registry
//   key; the single-instance check (a second instance hands its command
//   line to the running one and start-up ends, CheckSingleInstance); a
//   true-colour display (string 24475 when the display has fewer
//   than 24 bits per pixel and can be switched to neither 32 nor 24); the
//   message-board switch PROMOTION_SERVICE of the product key (created as 0
//   when missing); the UI folder (the skin folder too); the splash (brought up to date
//   between the steps, so it moves while start-up works); the per-user data
//   folder (created when missing); the services (settings loaded from the
//   profile, the excluded media list over BlackList.cfg); with the message
//   board switched on, its store (a store from before deleted first) and
//   one merge run of news, solutions and features; the default
//   configuration files copied from the program's Config folder when
//   missing in the data folder; the media library opened with its
//   callbacks and the host of the library's helpers (string 12001 when it
//   cannot be opened); the help file path;
//   the module list and the task list of Quibtask.xml (string 15031, shown
//   by the loader); the TV switch SupportTVFunc (created as 1 when
//   missing); the main window (made by the factory, created at 0, 0, 800,
//   600, its handle written as the profile value "MainWindow", the
//   helpers' badges copied from its tag icon cache); the
//   splash's fade-out and a wait of 1,000 ms while it fades; the main
//   window's first showing; the channel on which second instances reach this one; the
//   command line posted to the main window (ProcessCommandLine); the
//   system held awake and the screen saver switched off; the
//   inch-unit flag.
//
// The media detection manager is made by the main frame's deferred start
// (CreateMediaDetectManager) and deleted when the frame's window ends; the
// application keeps it meanwhile, with what detection asks of the
// application (the main window, the data folder, the excluded media list,
// the MediaScan settings).
//
// Exit, in order: media detection ends (when the frame has not ended it);
// the main window goes; the message board's store stops its run (joined
// within its bound, a run that does not end is reported) and goes; the
// settings are saved; the
// keep-awake request is dropped and the screen-saver switch given back;
// the library is flushed; the library's hosts are removed; then the
// services are released (library,
// excluded media list, task lists, settings).
//
// Everything runs on the UI thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_profile.h"
#include "app/library_callbacks.h"
#include "imaging/core/owned_ptr_array.h"
#include "platform/win/types.h"

class CBurnManager;
class CDeviceCenter;
class COpticalDriveTable;
struct DeviceCenterServices;
class CAppSettings;
class CCollectionManager;
class ICollectionTaskContext;
class CBaseImage;
class CMediaItem;
class CMediaItemList;
struct CGroupRecord;
class IBrowserPanes;
class ICollectionProject;
class CProjectSettings;
class CRecentProjectList;
class CStoryProject;
class IRecentProjectStore;
class IStoryMediaHost;

class CAppDetectHost;
class CAppLibraryHelperHost;
class ILibraryHelperHost;
class CVideoFrameSource;
class IFrameSourceProgress;
class CAppMediaScanSettings;
class CExcludedMediaList;
class CMediaDetectManager;
class CMediaLibrary;
class CMessageStore;
class CAlbumTemplateSet;
class CAppAlbumHost;
class IAlbumHost;
class IAppSystem;
class IDetectLibrary;
class IInstanceChannel;
class IMainFrame;
class ISplashScreen;
class IMainFrameFactory;
class SupportFunctionList;
class TaskList;

// String ids of start-up's failure notices.
inline constexpr UINT IDS_OLE_INIT_FAILED = 100;
inline constexpr UINT IDS_NOT_TRUE_COLOR = 24475;
inline constexpr UINT IDS_LIBRARY_FATAL = 12001;

// The default configuration files start-up copies into the data folder, in
// copy order.
inline constexpr std::array<const char*, 6> kDefaultConfigFiles = {
    "Collection.cfg", "RoreDoz.cfg", "RoreDoz_Prn.cfg", "RoreDoz_Prn2.cfg", "RoreDoz_PrnR.cfg", "RoreDoz_Prn2R.cfg",
};
inline constexpr const char* kMainFrameSkinSection = "main_tervel";
// WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
inline constexpr DWORD kMainFrameStyle = 0x820B0000;

// No task runs / no module shown yet.
inline constexpr int kNoProjectType = -1;
inline constexpr int kNoModule = -1;

class CMainApp {
 public:
  struct Services {
    IAppSystem* system = nullptr;             // required
    IMainFrameFactory* frames = nullptr;      // required
    // The library's progress windows; empty: none are shown.
    std::function<std::unique_ptr<ILibraryProgressWindow>(LibraryProgressKind, HWND)> progressWindows;
    // The folder of the program's files (UI, Config, Quibtask.xml); empty:
    // the folder of the running executable.
    std::string programFolder;
    // The single-instance lock and the channel to a running instance; null:
    // no check, every process runs on its own.
    IInstanceChannel* instances = nullptr;
    // The arguments after the program name.
    std::vector<std::string> arguments;
    // The splash window; null: none.
    ISplashScreen* splash = nullptr;
  };

  explicit CMainApp(Services services);
  virtual ~CMainApp();
  CMainApp(const CMainApp&) = delete;
  CMainApp& operator=(const CMainApp&) = delete;

  virtual BOOL InitInstance();
  // The exit code (0).
  virtual int ExitInstance();

  // ---- splash ------------------------------------------------------------------
  // 1: the splash pictures of the UI folder ("Splash1_tervel.jp" to
  // "Splash3_tervel.jp", those that decode) fade in and cycle; none: no
  // splash. 0: the fade-out starts.
  void ShowSplash(int on);
  // The splash pictures' paths.
  std::vector<std::string> GetSplashPicturePaths() const;

  // ---- command line and second instance ----------------------------------------
  // True when another instance runs: this one has handed its command line
  // over (the hand-over file and a request on the instance channel) and
  // start-up ends. False for the first instance, which holds the lock from
  // now on.
  bool CheckSingleInstance();
  // Whether start-up ended because another instance runs.
  bool IsSecondInstance() const { return m_secondInstance; }
  // The rules of the command line (the arguments joined by JoinCommandLine)
  // in order: the DVD switch, else a project file, else media files; true
  // when one of the first two applied. Each posts its request to the main
  // window.
  bool ProcessCommandLine(const std::string& line);
  bool CheckDvdSwitch(const std::string& line);
  bool CheckProjectFileArgument(const std::string& line);
  void PostCommandLineFiles(const std::string& line);
  // A second instance asked: the main window is restored or raised and
  // activated, then gets WM_SECOND_INSTANCE (1, 0) (only a beep when it has
  // an owner window).
  void OnSecondInstanceRequest();

  // ---- services ----------------------------------------------------------------
  CMediaLibrary* GetMediaLibrary() const { return m_library.get(); }
  // The album templates of RoreDoz.cfg: made and loaded right after the
  // library opens, destroyed before it closes; null without a library.
  CAlbumTemplateSet* GetAlbumConfig() const { return m_albumConfig.get(); }
  CAppSettings* GetSettings() const { return m_settings.get(); }
  // The one burn manager of the process (made after the library opens):
  // the recorders and discs, the burn options; null before.
  CBurnManager* GetBurnManager() const { return m_burnManager.get(); }
  // Makes the burn manager and its members; 1.
  int CreateBurnManager();
  CExcludedMediaList* GetExcludedMediaList() const { return m_excluded.get(); }
  SupportFunctionList* GetSupportFunctions() const { return m_supportFunctions.get(); }
  TaskList* GetTaskList() const { return m_taskList.get(); }
  IMainFrame* GetMainFrame() const { return m_frame.get(); }
  // The Capture module's device centre: made after the main frame, deleted
  // at exit after it; null before.
  CDeviceCenter* GetDeviceCenter() const { return m_deviceCenter.get(); }
  // The optical drives (and registered disc images) the device centre's
  // CD engine reads.
  const std::shared_ptr<COpticalDriveTable>& GetOpticalDriveTable() const { return m_opticalDrives; }
  // The collection of the current task (its lists follow the current
  // project type); null before the services exist.
  CCollectionManager* GetCollectionManager() const { return m_collection.get(); }
  // The storyboard project the collection manager owns, its settings record
  // (SBProjSetting.cfg) and the recent-projects list; null before the
  // services exist.
  CStoryProject* GetStoryProject() const { return m_storyProject; }
  CProjectSettings* GetStorySettings() const { return m_storySettings; }
  CRecentProjectList* GetRecentProjects() const { return m_recentProjects.get(); }

  // ---- media detection -----------------------------------------------------------
  // The manager; null before the frame's deferred start made it and after
  // the frame's end.
  CMediaDetectManager* GetMediaDetectManager() const { return m_detect.get(); }
  // Makes the manager over the library (once; null without a library).
  CMediaDetectManager* CreateMediaDetectManager();
  // Stops every scan and joins its thread, ends watching, deletes the
  // manager.
  void DeleteMediaDetectManager();

  // ---- folders and texts -------------------------------------------------------
  // A text of the string table ("" for an id it does not hold).
  static std::string LoadText(UINT id);
  // The program folder joined with the relative name (empty: the folder).
  std::string GetModuleFilePath(const std::string& relative) const;
  // The per-user data folder joined with the file name.
  std::string GetUserDataPath(const std::string& name) const;
  const std::string& GetUserDataFolder() const { return m_userDataFolder; }
  // The folder the program runs from (its resources).
  const std::string& GetRunFolder() const { return m_programFolder; }
  const std::string& GetUIFolder() const { return m_uiFolder; }
  const std::string& GetHelpFilePath() const { return m_helpFilePath; }
  // "software\" + registry key + "\" + profile name.
  std::string GetRegistryPath() const;
  const std::string& GetRegistryKey() const { return m_registryKey; }
  // Whether the system is the one release of the old platform whose message
  // board is never started; never on this system.
  static bool IsWindowsVista() { return false; }

  // ---- message board -------------------------------------------------------------
  // The switch read at start-up (PROMOTION_SERVICE on this system).
  bool IsMessageBoardOn() const { return m_messageBoard; }
  // The message board's store: made at start-up when the switch is on,
  // null otherwise and after exit.
  CMessageStore* GetMessageStore() const { return m_messageStore.get(); }
  // With the switch on: deletes a store from before, makes a new one over
  // the registered service (none: no messages) whose merge pages go to the
  // data folder, and starts one run of the three categories.
  void StartMessageBoard();
  // Stops the store's run (a run that does not end within its bound is
  // reported) and deletes the store.
  void StopMessageBoard();

  // ---- state other parts read and change ---------------------------------------
  bool SupportsTVFunctions() const { return m_tvSupport; }
  bool UsesInchUnits() const { return m_inchUnits; }
  // The task that runs (kNoProjectType: none) and the module shown
  // (kNoModule before the first).
  int GetCurrentProjectType() const { return m_currentProjectType; }
  void SetCurrentProjectType(int type) { m_currentProjectType = type; }
  int GetCurrentModule() const { return m_currentModule; }
  void SetCurrentModule(int module) { m_currentModule = module; }
  // The drags that run: each flag is set only while a drag of its kind
  // runs, so that a drop target can tell the drag's source.
  enum class DragKind { kTagTree, kThumbnailView, kMediaTree };
  bool IsDragRunning(DragKind kind) const { return m_drags[static_cast<std::size_t>(kind)]; }
  void SetDragRunning(DragKind kind, bool running) { m_drags[static_cast<std::size_t>(kind)] = running; }
  // The library browser's and viewers' browse state.
  const std::array<std::int32_t, 6>& GetBrowseState() const { return m_browseState; }
  void SetBrowseState(const std::array<std::int32_t, 6>& state) { m_browseState = state; }
  // Set while a disc is written; changed only through SetBusy, which also
  // tells the main window (it keeps the system from suspending meanwhile).
  bool IsBusy() const { return m_busy; }
  void SetBusy(bool busy);
  // Set by a device change; cleared by the main frame in a disc task or by
  // the common task panel when it reads the discs again.
  bool GetDriveChangeFlag() const { return m_driveChanged; }
  void SetDriveChangeFlag(bool changed) { m_driveChanged = changed; }
  // The lower-cased text of the last text search.
  const std::string& GetLastSearchText() const { return m_lastSearchText; }
  void SetLastSearchText(std::string text) { m_lastSearchText = std::move(text); }

  // Task mode on the main window (nothing without one).
  void SetTaskMode(bool on);
  // While a full-screen presentation runs the menu bar ignores its
  // Alt-letter keys.
  void SetFullScreenActive(bool active);
  bool IsFullScreenActive() const { return m_fullScreen; }
  // Called after every view and task change; nothing to do.
  void NotifyStateChange() {}

  // ---- Library view services -------------------------------------------------
  // The switchboard between the library browser's panes: windows that change
  // the library call these so that the tree, the views and the tool bars
  // follow. Each does nothing that needs a pane that does not exist (no
  // main frame, module container or pane). UI thread only.

  // The panes of the main frame's module container; null while there is
  // none.
  virtual IBrowserPanes* GetBrowserPanes() const;
  // The collection of the current task, as far as opening a project file:
  // the storyboard project's load; null before the services exist.
  virtual ICollectionProject* GetCollectionProject() const;
  // Pauses (true) or resumes the running media scan worker; nothing while
  // no detection runs.
  virtual void PauseMediaDetection(bool pause);
  // Whether the outside desktop-search program answers searches.
  virtual bool IsDesktopSearchAvailable() const;

  // The media pane re-picks and re-applies its layout for the current view.
  void RefreshMediaPane();
  // Node texts with their counts rewritten and the media pane's view moved
  // by the mode (0 refresh, 1 top, 2 bottom, 3 and 4 page steps).
  void RefreshMediaTree(int mode);
  // The keyboard focus to the media pane's thumbnail view.
  void RefreshMediaView();
  // The ids of the current view that pass the library's filter (hidden
  // media only when the settings show them); empty when there are none.
  std::vector<std::int32_t> GetCurrentNodeMediaIds() const;
  std::int32_t GetCurrentMediaId() const;
  CMediaItemList* GetCurrentViewItems() const;
  // The tag tree's current field and tag value; -1 each while the tag tree
  // is hidden or absent. Either pointer may be null.
  void GetCurrentTag(int* field, int* tag) const;
  void ClearViewSelection();
  void UpdateMediaFromItem(CMediaItem& item);
  void RebuildMediaThumbnails(std::int32_t media);
  // Fills the item's display image; 1.
  int LoadItemThumbnail(CMediaItem& item, bool large, int extra);
  // Fills it with the picture shown in place of the library's thumbnail
  // when there is one (a face of the Auto Categorize grouping, the music
  // picture); false when the library's thumbnail is the one to show.
  bool LoadItemSubstituteThumbnail(CMediaItem& item, bool large);
  void SetMediaFieldValue(std::int32_t media, int field, int value);
  void ToggleFieldValueForNode(int field, int value);
  // Media -1: every media of the current view (toggle: a media that has
  // exactly the value loses it, the others are left alone).
  void ApplyFieldValue(std::int32_t media, int field, int value, bool toggle);
  void RefreshTreeAfterFieldChange(int field, std::int32_t media);
  void SelectTreeMedia(int node);
  void SelectTreeNode(int node);
  void MoveTreeNode(std::int32_t media, std::int32_t other);
  // The library takes the result (ids in order, reversed with reverse) and
  // its groups; the tree pane shows it. Without ids the library's result
  // (filled by its text search) is only shown again.
  void ShowSearchResult(const std::int32_t* ids, int count,
                        std::unique_ptr<COwnedPtrArray<CGroupRecord>> groups, bool reverse);
  void OpenLibraryFile(const char* mediaTablePath);
  // The load result; 0 without a collection.
  int OpenCollectionFile(const std::string& path);
  void InsertTagTreeValue(int field, int tag);
  void RefreshTagTreeIfVisible();
  // The selection of a view: its count and first media id; update is set
  // when tag values were just given to the selected media, and the media
  // pane's view then redraws its cells too.
  struct CViewSelection {
    int count = 0;
    std::int32_t firstMedia = -1;
    int update = 0;
  };
  void UpdateToolbarForSelection(const CViewSelection* selection);
  void RefreshTaskPanel();
  bool IsDesktopSearchView() const;
  // ---- end of library view services ------------------------------------------

  // ---- video scene commands (main_app_scenes.cpp) -----------------------------
  // Lists the scenes of the video (a media index, or a scene id of it) in
  // the media pane, detecting them first with a progress window when none
  // are stored. Detection keeps the scenes found before a decoder failure in
  // the open list, but writes no scene files then.
  void DetectVideoScenes(std::int32_t media);
  // 0 "Scene Manager": the scene list of the first selected video; 1 "Back
  // To Movie": from a scene list back to its video's tree node and the
  // layout used before the scene list.
  void OpenVideoScenes(int flag);
  // The media pane reloads and scrolls its view to the bottom.
  void ScrollMediaPaneToEnd();

 protected:
  // The scene detector of a video by its extension (null: no detector for
  // it); scene pictures fit 96 x 96.
  virtual std::unique_ptr<CVideoFrameSource> CreateSceneSource(const std::string& path,
                                                               IFrameSourceProgress* progress, int startMs,
                                                               int durationMs);

  // Start-up steps, in order.
  bool EnsureTrueColorDisplay();
  void ReadMessageBoardSetting();
  void SetUpUserDataFolder();
  void CreateServices();
  void CopyDefaultConfigFiles();
  // 1 when the library is open (also after it recovered a damaged file,
  // which its message box has told the user); 0 when it could not be
  // opened (any other exception included); kLibraryRefused when it refused
  // to open a file it could not read, after its message box.
  static constexpr int kLibraryRefused = -1;
  int OpenMediaLibrary();
  void SetHelpFilePath();
  bool LoadTaskConfiguration();
  void ReadTVSupport();
  bool CreateMainFrame();
  // What the device centre is made over: the CD engine over the optical
  // drive table and the drives' volume labels.
  DeviceCenterServices MakeDeviceCenterServices();
  void HoldSystemAwake();

 private:
  // The library's texts and progress windows (library_callbacks.h) and
  // the host of its helpers (library/helpers/library_host.h), installed
  // when the library opens; removed before the services they reach go.
  void InstallLibraryHost();
  void RemoveLibraryHosts();
  // The album template set over the open library and the album's host.
  void CreateAlbumConfig();
  void DestroyAlbumConfig();
  void ReleaseServices();

  Services m_services;
  std::string m_programFolder;
  std::string m_registryKey;
  std::string m_uiFolder;
  std::string m_userDataFolder;
  std::string m_helpFilePath;

  std::unique_ptr<IMainFrame> m_frame;
  std::shared_ptr<COpticalDriveTable> m_opticalDrives;
  std::unique_ptr<CDeviceCenter> m_deviceCenter;
  int m_currentProjectType = kNoProjectType;
  int m_currentModule = kNoModule;
  std::array<bool, 3> m_drags{};
  std::array<std::int32_t, 6> m_browseState = {-1, 2, 0, 60, 0, 0};
  bool m_driveChanged = false;
  std::string m_lastSearchText;
  bool m_busy = false;
  std::unique_ptr<CAppSettings> m_settings;
  std::unique_ptr<CExcludedMediaList> m_excluded;
  std::unique_ptr<CMediaLibrary> m_library;
  std::unique_ptr<CMessageStore> m_messageStore;
  std::unique_ptr<CBurnManager> m_burnManager;
  DWORD m_audioDurationClass = 0;  // its media class table cookie
  std::unique_ptr<CAlbumTemplateSet> m_albumConfig;
  std::unique_ptr<CAppAlbumHost> m_albumHost;
  IAlbumHost* m_previousAlbumHost = nullptr;
  std::unique_ptr<SupportFunctionList> m_supportFunctions;
  std::unique_ptr<TaskList> m_taskList;
  std::unique_ptr<CAppMediaScanSettings> m_scanSettings;
  std::unique_ptr<CAppDetectHost> m_detectHost;
  std::unique_ptr<CAppLibraryHelperHost> m_helperHost;
  ILibraryHelperHost* m_previousHelperHost = nullptr;
  std::unique_ptr<IDetectLibrary> m_detectLibrary;
  std::unique_ptr<CMediaDetectManager> m_detect;
  std::unique_ptr<ICollectionTaskContext> m_collectionContext;
  std::unique_ptr<IRecentProjectStore> m_recentStore;
  std::unique_ptr<CRecentProjectList> m_recentProjects;
  std::unique_ptr<IStoryMediaHost> m_storyHost;
  std::unique_ptr<CCollectionManager> m_collection;
  std::unique_ptr<ICollectionProject> m_collectionProject;
  // Owned by the collection manager.
  CStoryProject* m_storyProject = nullptr;
  CProjectSettings* m_storySettings = nullptr;

  // The main window's handle, for the threads of media detection.
  HWND m_mainWindowHandle = nullptr;
  bool m_oleStarted = false;
  bool m_messageBoard = false;
  bool m_tvSupport = true;
  bool m_inchUnits = false;
  bool m_fullScreen = false;
  // The screen-saver switch found at start, given back at exit.
  bool m_savedScreenSaver = true;
  bool m_systemHeld = false;
  bool m_secondInstance = false;
};

// The application object of the process (null when none lives).
CMainApp* GetMainApp();
// Its main window (null when there is none).
IMainFrame* GetMainFrame();

#pragma once
// CMainFrame: the program's one top-level window. Borderless and skinned
// (section "main_tervel"): it draws its own caption buttons, moves and
// resizes itself from its edges (eight resize zones, never below 800 x 600),
// takes the shape of its two rounded corner pictures, and hosts the menu
// bar, the module buttons (in the order of the task configuration), the
// module container with the panes of the seven modules, and below it the
// task area, a strip of the frame's width (a horizontal split bar between
// them). It receives most private messages of the program, and runs
// the second half of start-up once, from a one-shot timer after its first
// paint (the deferred start): the media detection manager is made (the
// settings file read and the start-up sync started); a pending DVD start
// shows the Capture module and nothing else; otherwise the module the
// command line named (Photo when it named none) is shown, a pending project
// file opens, the files of the command line are imported and the start-up
// wizard runs. The window's end stops the scan and watching and deletes the
// manager.
//
// Import and scans: files dropped on the library (OnDropFiles) and the
// command line's files are imported by the frame's CFileImporter, which
// also handles WM_SCAN_STARTED, WM_SCAN_PROGRESS and WM_SCAN_FINISHED; the
// changes of the watched folders (WM_MEDIA_FOLDER_CHANGE) go to its
// CFolderChangeImporter. The scan progress shows where the user is: in the
// library's left tree pane while it is shown (when that pane hosts a panel,
// IScanProgressHost), otherwise in a CScanProgressPanel at the bottom of the
// module container (CFrameScanProgress follows the module switches).
//
// Commands: 120 minimise, 121 maximise/restore, 122 close, 123 "Help",
// 125 the logo (nothing), 500-506 the module buttons (the current module's
// button leaves the task pages and the single page), 130 the search panel,
// the main menu's 32770-33500 and Exit 57665. Escape leaves a single page
// shown with leaveOnEscape (the pages that stand in for viewers).
//
// Closing asks before it stops a recording or continuous snapshot of the
// Capture module and is refused while a modal window runs or the frame is
// disabled.
//
// UI thread only.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame/frame_host.h"
#include "app/frame/module_pane.h"
#include "platform/ui/window/window.h"
#include "resources/strings/app_title.h"

class CBaseImage;
class CCollectionCommonWnd;
class CFrameScanProgress;
class CFileImporter;
class CFolderChangeImporter;
class CGraphButton;
class CGraphLayout;
class CGraphMenuBar;
class CGraphSplitWnd;
class CMenu;
class CModuleContainer;
class CRgn;
class CScanProgressPanel;
class CSystemEvents;
class IFileImportHost;
class IMediaPaneMenu;
class IScanProgressHost;

// The frame's window title and class name.
inline constexpr const char* kMainFrameTitle = kAppTitle;
inline constexpr char kMainFrameClassName[] = "CorvalaClass";

// Caption commands.
inline constexpr UINT ID_FRAME_MINIMIZE = 120;
inline constexpr UINT ID_FRAME_MAXIMIZE = 121;
inline constexpr UINT ID_FRAME_CLOSE = 122;
inline constexpr UINT ID_FRAME_HELP = 123;
inline constexpr UINT ID_FRAME_LOGO = 125;
inline constexpr UINT ID_FRAME_TOGGLE_SEARCH = 130;
// The task area's DVD playback: the Capture module with its DVD category.
inline constexpr UINT kDvdPlaybackCommand = 2007;

// Module button commands.
inline constexpr UINT ID_MODULE_PHOTO = 500;
inline constexpr UINT ID_MODULE_VIDEO = 501;
inline constexpr UINT ID_MODULE_MUSIC = 502;
inline constexpr UINT ID_MODULE_DOCUMENT = 503;
inline constexpr UINT ID_MODULE_DATA = 504;
inline constexpr UINT ID_MODULE_INTERNET = 505;
inline constexpr UINT ID_MODULE_CAPTURE = 506;

// Texts of the frame.
inline constexpr UINT IDS_TIP_CLOSE = 12002;
inline constexpr UINT IDS_TIP_MAXIMIZE = 12003;
inline constexpr UINT IDS_TIP_MINIMIZE = 12004;
inline constexpr UINT IDS_TIP_RESTORE_DOWN = 24437;
inline constexpr UINT IDS_INTERFACE_ERROR = 12000;
inline constexpr UINT IDS_CLOSE_STOPS_RECORDING = 24470;
inline constexpr UINT IDS_CLOSE_STOPS_SNAPSHOT = 24471;
inline constexpr UINT IDS_SWITCH_STOPS_RECORDING = 24438;
inline constexpr UINT IDS_SWITCH_STOPS_SNAPSHOT = 24461;

// The timer of the deferred start (1 ms, once).
inline constexpr UINT_PTR kDeferredStartTimer = 7;
// The one-shot timer of the watched folders' additions.
inline constexpr UINT_PTR kFolderChangeTimer = 8;
// The Data module's drive list, rebuilt 500 ms after a device change.
inline constexpr UINT_PTR kDriveListTimer = 9;
inline constexpr UINT kDriveListDelay = 500;
// The Capture module's device tree, rebuilt 1 s after a device change.
inline constexpr UINT_PTR kDeviceTreeTimer = 1000;
inline constexpr UINT kDeviceTreeDelay = 1000;
// The TV tuner's channel selection (armed by the tuner window).
inline constexpr UINT_PTR kTunerChannelTimer = 102;

// Texts of the system events.
inline constexpr UINT IDS_DISPLAY_MODE = 24475;
inline constexpr UINT IDS_WILL_BE_CLOSED = 24477;
inline constexpr UINT IDS_BUSY_WARNING = 24478;


// A module button: its module bit, skin name, command and caption.
struct ModuleButtonInfo {
  std::int32_t bit;
  const char* skinName;
  UINT command;
  UINT caption;
};
// The button of a module bit; null for a value that is not one.
const ModuleButtonInfo* FindModuleButtonInfo(std::int32_t bit);

struct ShellProgramFailure;
// The program's handler of late failures of the programs the shell launcher
// starts (SetShellProgramFailureHandler): each is posted to the main window
// `frame` as WM_SHELL_PROGRAM_FAILED, which shows it in a notice that
// blocks nothing and takes no focus (ShowNoticeBox), once while it shows. Any
// thread; a frame that is gone drops the post.
std::function<void(const ShellProgramFailure&)> MakeShellProgramFailurePoster(HWND frame);

class CMainFrame : public CWindow {
 public:
  // The layout of the skin section; the host and the pane factory must
  // outlive the frame.
  CMainFrame(std::string_view skinSection, IFrameHost& host, IModulePaneFactory& panes);
  ~CMainFrame() override;

  // Creates the borderless top-level window with the title; FALSE when it
  // could not be created (message 12000 was shown for a skin fault).
  BOOL CreateFrame(const RECT& rect, DWORD style);

  // The module the deferred start shows (0 Photo ... 6 Capture; -1, the
  // default, shows Photo); a pending DVD start shows Capture whatever it is.
  // The deferred start: once.
  void StartMediaDetection();
  // Stops the scan and watching and deletes the media detection manager
  // (the window's end; again does nothing).
  void StopMediaDetection();

  // ---- import -----------------------------------------------------------------
  // Files dropped on the library's thumbnail view: the existing files among
  // the items are imported (folders and missing items are passed over) and
  // the frame comes to the front.
  void OnDropFiles(const std::vector<std::string>& items);
  // File > Import (32771): the import file dialog, then its chosen files.
  void OnImportFiles();
  // File > Scan Media (32775): the MediaScan limits to the library, then
  // the detection settings dialog.
  void OnDetectSettings();
  CFileImporter& GetFileImporter() const { return *m_import; }
  CFolderChangeImporter& GetFolderChangeImporter() const { return *m_folderChanges; }
  // The host of the scan progress panel (null before the window's parts
  // exist): the frame's CFrameScanProgress. Any thread.
  IScanProgressHost* GetScanProgressHost() const { return m_scanProgress.load(); }
  // The stand-in host at the bottom of the module container, which shows
  // the panel while the library's left tree pane is not shown; null before
  // the window's parts exist.
  CScanProgressPanel* GetScanProgressPanel() const { return m_scanPanel.get(); }
  // The library's report after an added media, for the scan progress
  // panel; false without a host. Any thread.
  bool ReportScan(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path, int faces);
  // Command 121.
  void ToggleMaximize();
  // Maximised over the screen's work area (also where no window manager
  // does it), or back to the rectangle it had before.
  void Maximize();
  void Restore();
  BOOL IsMaximized() const;
  // Forwards to the module container.
  void ShowLeftPane(BOOL show);
  // Command 130: the media pane opens its search panel, or closes it.
  void OnToggleSearch();
  // The media pane closes its search panel.
  void CloseSearch();

  // ---- modules -------------------------------------------------------------
  void SwitchToPhotoModule();
  void SwitchToVideoModule();
  void SwitchToMusicModule();
  void SwitchToDocumentModule();
  void SwitchToDataModule();
  void SwitchToInternetModule();
  void SwitchToCaptureModule();
  // In the Capture module: its tree's DVD category ("-DVD" start, the task
  // area's DVD playback command).
  void SelectDVDCategory();
  // A picture device notice for the Capture module's web camera window.
  LRESULT SendToWebCamera(UINT message, WPARAM wParam, LPARAM lParam);
  // The module button with the command is checked (black caption), the
  // others unchecked (white caption).
  void CheckModuleButton(UINT commandId);
  // Whether the module may be left: outside the Capture module at once;
  // inside it after ConfirmLeaveCapture (not asked after CloseForEnd),
  // stopping the first running of the DV recording, the TV recording (with
  // TV support) and the continuous snapshot.
  BOOL StopCaptureForSwitch(BOOL closing);
  // IDOK or IDCANCEL: asks only while a recording or continuous snapshot
  // runs.
  int ConfirmLeaveCapture(BOOL closing);

  // ---- state ---------------------------------------------------------------
  BOOL IsReady() const { return m_ready; }
  CModuleContainer* GetModuleContainer() const { return m_container.get(); }
  CModulePane* GetTaskArea() const { return m_taskArea.get(); }
  CGraphMenuBar* GetMenuBar() const { return m_menuBar.get(); }
  CGraphLayout* GetLayout() const { return m_layout.get(); }
  // The module button of the command, null when there is none.
  CGraphButton* GetModuleButton(UINT commandId) const;
  const std::vector<std::unique_ptr<CGraphButton>>& GetModuleButtons() const { return m_moduleButtons; }
  const std::array<std::int32_t, 7>& GetModuleOrder() const { return m_moduleOrder; }
  int GetResizeZone() const { return m_zone; }
  const std::string& GetPendingProjectPath() const { return m_pendingProjectPath; }
  BOOL HasPendingDvdStart() const { return m_pendingDvd; }
  // The paths of the command line waiting for the deferred start; null
  // when none wait.
  const std::vector<std::string>* GetPendingFileList() const { return m_pendingFiles.get(); }
  int GetDeferredStartCount() const { return m_deferredStarts; }
  // The WM_SECOND_INSTANCE (1, 0) requests handled so far.
  int GetSecondInstanceCount() const { return m_secondInstances; }
  // The window shape in client coordinates (null: the whole rectangle).
  const CRgn* GetFrameRegion() const { return m_region.get(); }
  // The program ends its event loop when the frame's window is destroyed.
  void SetQuitOnDestroy(bool quit) { m_quitOnDestroy = quit; }
  // Ends the program as closing the window does (WM_CLOSE posted), without
  // the question a close may ask: a running recording or continuous
  // snapshot is stopped unasked (a termination signal, where nobody may be
  // there to answer). The close is still refused while a modal window is up
  // or the window is disabled; the caller ends those and asks again.
  void CloseForEnd();
  bool IsEndRequested() const { return m_endRequested; }

  // ---- task mode and task pages (main_frame_tasks.cpp) ------------------------------
  // The collection container takes the task area's place (made on the
  // first entry, then kept); the bar between it and the module container
  // becomes movable; only the task's module buttons stay usable.
  void BeginTaskMode();
  // The task area comes back with the height it had; project type -1.
  void EndTaskMode();
  // Starts the DVD video task unless it runs; another task is first ended
  // by its task panel's Cancel. True when the collection container shows.
  bool StartDvdVideoTask();
  // After a project was loaded: the clips whose files are gone leave the
  // project and the collection view shows the others in storyboard order.
  void ShowStoryboardInCollection();
  // -1: every module button; else those of the task's module mask.
  void EnableModuleButtons(int projectType);
  // Shows a page over the module container and the bottom pane; the frame
  // owns it from now on and callers keep its window handle. Pages stack up
  // to kMaxTaskPages: a push onto a full stack is refused (null, traced);
  // a push while a lower page is shown drops the pages above it; a push
  // while the stack is hidden shows the stack again and refuses the page.
  // With replace the shown page is destroyed and the new one takes its
  // slot. The page's handle, null when refused.
  HWND PushTaskPage(std::unique_ptr<CWindow> page, bool replace);
  // Back one page, or (closeAll, or from the first page) back to the main
  // panes; pages are hidden, not destroyed.
  void PopTaskPage(bool closeAll);
  void ForwardTaskPage();
  // Destroys every stacked page and shows the main panes.
  void CloseTaskPages(bool refresh);
  // One page over everything, replacing the previous single page; it takes
  // the keyboard focus. With leaveOnEscape the Escape key closes it (a page
  // that stands in for a viewer). Its handle (null when it could not be
  // made).
  HWND ShowSinglePage(std::unique_ptr<CWindow> page, bool leaveOnEscape = false);
  void CloseSinglePage();
  void RestoreMainPanes(bool refresh);
  // Closes every task page (hidden) and the single page: a module switch.
  void CloseAllTaskPages();

  static constexpr int kMaxTaskPages = 4;
  bool IsTaskMode() const;
  CCollectionCommonWnd* GetCollectionContainer() const { return m_collection.get(); }
  int GetTaskPageCount() const { return m_pageCount; }
  int GetCurrentTaskPage() const { return m_currentPage; }
  HWND GetTaskPage(int index) const;
  HWND GetSinglePage() const;
  CGraphSplitWnd* GetMainSplit() const { return m_mainSplit.get(); }
  int GetRememberedTaskAreaSize() const { return m_taskAreaSize; }

  // ---- the main menu (main_frame_menu.cpp) ------------------------------------
  // The main menu's commands 32770-33500.
  void OnCommandRange(UINT id);
  // Before a popup of the menu bar opens: enabled, grayed and checked
  // items, the Help menu rebuilt; nothing without the five popups or a
  // media detection manager.
  void UpdateMenuItems();
  BOOL CanPreview() const;
  BOOL CanDelete() const;
  BOOL CanMoveToNewAlbum() const;
  BOOL CanUpdateThumbnails() const;
  BOOL CanShowProperties() const;
  BOOL CanToggleLeftTree() const;
  BOOL CanMaintainLibrary() const;
  BOOL CanUseLayoutMenu() const;
  BOOL CanUseSortMenu() const;
  // A task page or the single page is shown.
  bool ArePagesShown() const;
  bool IsTaskPageShown() const;
  std::int32_t GetCheckedSort() const { return m_checkedSort; }
  std::int32_t GetCheckedLayout() const { return m_checkedLayout; }
  // Help (32848): the help page opens with the desktop's handler under a
  // wait cursor.
  void OnHelp();

  // ---- the system events (main_frame_system.cpp) ---------------------------------
  // The hub of the system's events (null before creation and without one).
  CSystemEvents* GetSystemEvents() const { return m_events.get(); }
  // The program's busy flag changed: the system is kept from suspending
  // while it is set.
  void OnBusyChanged(bool busy);
  LRESULT OnDeviceChange(WPARAM event, LPARAM header);
  LRESULT OnPowerBroadcast(WPARAM event);
  LRESULT OnQueryEndSession();
  LRESULT OnDisplayChange(WPARAM bitsPerPixel);
  // The program became active (the visible media pane looks at its files
  // again) or inactive (the frame repaints).
  LRESULT OnActivateApp(WPARAM active);
  LRESULT OnSessionChange();
  LRESULT OnAppCommand(WPARAM wParam, LPARAM lParam);
  // The disc-change listener: the window that receives WM_DISC_CHANGED
  // after a disc arrived (the write pages set it) and, in the bootable task,
  // on every device change (its dialog while it runs); null: none.
  void SetDiscChangeTarget(HWND target) { m_discChangeTarget = target; }
  HWND GetDiscChangeTarget() const { return m_discChangeTarget; }
  // 1 while the single page is the picture editor.
  void SetPictureEditorFlag(int flag) { m_pictureEditor = flag; }
  // A device change arrived outside the Capture module.
  BOOL GetDeviceChangeFlag() const { return m_deviceChanged; }
  void SetDeviceChangeFlag(BOOL changed) { m_deviceChanged = changed; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- media reconnect and library maintenance (main_frame_reconnect.cpp) ----
  // WM_LIBRARY_UPDATED: -1 runs the full check (a cancel ends quietly,
  // nothing missing shows 12676), a count with an id block or a single id
  // lists those media; then the reconnect dialog runs modally.
  LRESULT OnLibraryUpdated(WPARAM wParam, LPARAM lParam);
  // "Maintain Media Library": the dialog runs modally over the frame (the
  // main menu's entry point).
  void RunMaintainLibrary();

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnMove(int x, int y) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnCaptureChanged(CWindow* newCapture) override;
  void OnClose() override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  // The private messages of the program (its own source, so that the
  // message table and the skin's constants never meet in one unit).
  LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  // The steps of WM_CREATE that may throw.
  int CreateParts();
  void CreateModuleButtons();
  void CreateMenuBar();
  void UpdateWindowRegion(int width, int height);
  void LoadCornerRegions();
  void EndResize();
  void UpdateZoneCursor(int zone);
  SIZE ScreenSize() const;
  // Whether the module is current already (then a switch does nothing).
  bool IsModule(int module) const { return m_host.GetCurrentModule() == module; }
  // The switch of a module number (nothing for another value).
  void SwitchToModule(int module);
  // The steps shared by the four library modules.
  void SwitchToLibraryModule(int module, UINT command, int filter, int paneLayout, std::int32_t mask);
  // Task pages: the rectangle they cover, making one there, the main panes
  // hidden.
  RECT TaskPageRect() const;
  bool PlacePage(CWindow& page);
  // Every task page and the single page over TaskPageRect again (the
  // frame's size changed).
  void PlaceTaskPages();
  void HideMainPanes();
  // The bottom pane of the split window: the collection container in task
  // mode, else the task area.
  CWindow* BottomPane() const;
  void OnModuleCommand(UINT command);
  // The pending project file goes into the DVD video task: the task starts
  // (StartDvdVideoTask), the project loads, and the collection view shows
  // the clips whose files are there, in storyboard order.
  void OpenPendingProject();
  // WM_SECOND_INSTANCE (1, 0): the hand-over file's project path, if any,
  // is posted as WM_OPEN_PROJECT_FILE.
  void OnSecondInstance();
  // The importers and the host they work through.
  void CreateImporters();
  // The media pane's menu hooks, null without a media pane.
  IMediaPaneMenu* MediaPaneMenu() const;
  // The Delete command: the key to the media pane's view or to every window
  // of the Data module's right pane.
  void SendDeleteKey();
  // The system events at creation and at the window's end.
  void StartSystemEvents();
  void StopSystemEvents();
  // The frame's own timers of the system events; false for another id.
  bool OnSystemTimer(UINT_PTR id);
  // WM_INITMENUPOPUP of a popup of the menu bar.
  bool IsMenuBarPopup(const CMenu* menu) const;
  // The host of the scan progress panel over the left tree pane (when it
  // hosts one) and the stand-in over the module container; and its turn
  // to the place the user now sees after a module or left-pane change.
  void CreateScanProgressHost();
  void FollowScanProgress();

  std::string m_section;
  IFrameHost& m_host;
  IModulePaneFactory& m_paneFactory;
  std::unique_ptr<CGraphLayout> m_layout;

  BOOL m_ready = FALSE;
  std::unique_ptr<std::vector<std::string>> m_pendingFiles;
  BOOL m_pendingDvd = FALSE;
  int m_zone = -1;
  bool m_moving = false;
  POINT m_pressPoint{};
  RECT m_pressRect{};
  // The window rectangle before the frame was maximised.
  RECT m_normalRect{};
  bool m_hasNormalRect = false;
  // Maximised by placing the window over the work area ourselves.
  bool m_placedMaximized = false;
  std::vector<std::unique_ptr<CGraphButton>> m_moduleButtons;
  std::unique_ptr<CGraphMenuBar> m_menuBar;
  int m_taskAreaHeight = 0;
  std::unique_ptr<CRgn> m_region;
  std::unique_ptr<CRgn> m_corner1;
  std::unique_ptr<CRgn> m_corner2;
  SIZE m_corner1Size{};
  std::string m_pendingProjectPath;
  std::unique_ptr<CModulePane> m_taskArea;
  std::unique_ptr<CModuleContainer> m_container;
  // Task mode: the collection container, the stacked pages (the frame owns
  // them; callers hold handles), the single page, the task area's height
  // before task mode.
  std::unique_ptr<CCollectionCommonWnd> m_collection;
  std::array<std::unique_ptr<CWindow>, kMaxTaskPages> m_taskPages;
  int m_pageCount = 0;
  int m_currentPage = -1;
  std::unique_ptr<CWindow> m_singlePage;
  bool m_singlePageLeavesOnEscape = false;
  int m_taskAreaSize = 0;
  std::unique_ptr<CGraphSplitWnd> m_mainSplit;
  std::unique_ptr<CToolTipCtrl> m_toolTip;
  std::array<std::int32_t, 7> m_moduleOrder{};
  std::int32_t m_checkedSort = 32839;
  std::int32_t m_previousSort = 32839;
  std::int32_t m_checkedLayout = 32836;
  std::int32_t m_previousLayout = 32836;
  int m_keyHook = 0;
  bool m_painted = false;
  bool m_deferredStarted = false;
  int m_deferredStarts = 0;
  int m_secondInstances = 0;
  bool m_quitOnDestroy = false;
  // Import, scans and the watched folders' changes.
  std::unique_ptr<IFileImportHost> m_importHost;
  std::unique_ptr<CFileImporter> m_import;
  std::unique_ptr<CFolderChangeImporter> m_folderChanges;
  std::unique_ptr<CScanProgressPanel> m_scanPanel;
  std::unique_ptr<CFrameScanProgress> m_scanRouter;
  std::atomic<IScanProgressHost*> m_scanProgress{nullptr};
  // Set from the window's end: scan messages then do no window work.
  bool m_ending = false;
  // CloseForEnd: the close asks nothing.
  bool m_endRequested = false;
  // The system's events, the device timer's guard, the device-change flag,
  // the disc-change target, the picture-editor flag.
  std::unique_ptr<CSystemEvents> m_events;
  int m_deviceTimerGuard = 1;
  BOOL m_deviceChanged = FALSE;
  HWND m_discChangeTarget = nullptr;
  int m_pictureEditor = 0;
};

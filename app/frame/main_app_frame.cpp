/*
 * Joins the main window, its panes and the library browser to the application object.
 * CMainFrameFactory makes a CMainFrameWindow, whose constructor ties the hosts, the pane factory,
 * the device windows, the burn manager and the Data module together with callbacks; its Create
 * then makes the actual window and points the thumbnail loader at it. The host classes mostly
 * forward to CMainApp and ask it for its library, settings or panes on each call, so a part that
 * is not there shows up as null or a default. The destructor undoes the links in a fixed order
 * around the destruction of the frame.
 */
#include "app/frame/main_app_frame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <atomic>

#include "app/app_settings.h"
#include "internet/panes/history_file.h"
#include "app/browser_panes.h"
#include "app/frame/capture_device_windows.h"
#include "app/frame/capture_web_camera_window.h"
#include "app/frame/capture_module_panes.h"
#include "app/frame/capture_placeholder_pane.h"
#include "app/frame/dvd_device_window.h"
#include "app/frame/data_module_panes.h"
#include "app/frame/data_module_wiring.h"
#include "app/frame/library_left_pane.h"
#include "app/frame/library_right_pane.h"
#include "app/frame/module_container.h"
#include "app/main_app.h"
#include "app/sheets/import_options_sheet.h"
#include "app/sheets/options_sheet.h"
#include "app/task_config.h"
#include "app/tasks/task_area.h"
#include "app/wizard/startup_wizard.h"
#include "burning/jobs/burn_manager.h"
#include "platform/session/system_events.h"
#include "browser/dialogs/album_name_dlg.h"
#include "capture/base/av_control_wrapper.h"
#include "capture/base/av_device_enumerator.h"
#include "capture/devices/device_center.h"
#include "capture/sheet/capture_settings_sheet.h"
#include "components/burnengine/tallyra.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_devices.h"
#include "browser/tags/tag_icon_cache.h"
#include "browser/tags/tag_tree_pane.h"
#include "browser/thumbs/library_thumbnail_renderer.h"
#include "browser/thumbs/media_item_list.h"
#include "platform/ui/transfer/clipboard.h"
#include "browser/tree/left_tree_pane.h"
#include "platform/win/drive_model.h"
#include "app/frame/skin_package_check.h"
#include "platform/win/trace_file.h"
#include "import/detect/media_detect_manager.h"
#include "library/media_library.h"
#include "library/tree/media_tree.h"
#include "platform/session/desktop_sources.h"
#include "platform/session/system_events.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_menu_bar.h"

namespace {

// The main window the loader thread posts its notices to (read from that
// thread), null while there is none.
std::atomic<HWND> g_loaderNoticeWindow{nullptr};

// The loader's renderer lives as long as the process: a loader thread left
// running by a timed-out stop may still call it.
CLibraryThumbnailRenderer& LoaderRenderer() {
  // Neither lambda captures anything: the library and the window are looked up at each call, so
  // the renderer is tied to no particular main window and can outlast one.
  static CLibraryThumbnailRenderer renderer(
      [] {
        CMainApp* app = GetMainApp();
        return app != nullptr ? app->GetMediaLibrary() : nullptr;
      },
      [] { return g_loaderNoticeWindow.load(); });
  return renderer;
}

}  // namespace

// ---- CMainAppFrameHost ----------------------------------------------------------------

int CMainAppFrameHost::GetCurrentModule() const { return m_app.GetCurrentModule(); }
void CMainAppFrameHost::SetCurrentModule(int module) { m_app.SetCurrentModule(module); }
int CMainAppFrameHost::GetCurrentProjectType() const { return m_app.GetCurrentProjectType(); }
bool CMainAppFrameHost::IsBusy() const { return m_app.IsBusy(); }
std::string CMainAppFrameHost::GetHelpFilePath() const { return m_app.GetHelpFilePath(); }
IBurnServices* CMainAppFrameHost::GetBurnServices() { return &m_pages.GetBurnServices(); }
void CMainAppFrameHost::SetDriveChangeFlag(bool changed) { m_app.SetDriveChangeFlag(changed); }
bool CMainAppFrameHost::GetDriveChangeFlag() const { return m_app.GetDriveChangeFlag(); }
std::unique_ptr<CSystemEvents> CMainAppFrameHost::CreateSystemEvents() { return CreateDesktopSystemEvents(); }
bool CMainAppFrameHost::SupportsTVFunctions() const { return m_app.SupportsTVFunctions(); }

std::array<std::int32_t, kModuleSlotCount> CMainAppFrameHost::GetModuleOrder() const {
  if (const SupportFunctionList* modules = m_app.GetSupportFunctions()) return modules->GetModuleOrder();
  // Without a support function list the order is the one a default-made CFrameHostState carries.
  return CFrameHostState().moduleOrder;
}

void CMainAppFrameHost::SetLibraryFilter(int filter) {
  if (CMediaLibrary* library = m_app.GetMediaLibrary()) library->SetFilter(filter);
}

void CMainAppFrameHost::RefreshMediaTree(int mode) { m_app.RefreshMediaTree(mode); }
CMediaLibrary* CMainAppFrameHost::GetMediaLibrary() const { return m_app.GetMediaLibrary(); }
CExcludedMediaList* CMainAppFrameHost::GetExcludedMediaList() const { return m_app.GetExcludedMediaList(); }
CMediaDetectManager* CMainAppFrameHost::CreateMediaDetectManager() { return m_app.CreateMediaDetectManager(); }
CMediaDetectManager* CMainAppFrameHost::GetMediaDetectManager() const { return m_app.GetMediaDetectManager(); }
void CMainAppFrameHost::DeleteMediaDetectManager() { m_app.DeleteMediaDetectManager(); }
void CMainAppFrameHost::PauseMediaDetection(bool pause) { m_app.PauseMediaDetection(pause); }
void CMainAppFrameHost::SelectTreeMedia(int node) { m_app.SelectTreeMedia(node); }

IThumbnailView* CMainAppFrameHost::GetThumbnailView() {
  IBrowserPanes* panes = m_app.GetBrowserPanes();
  IMediaPane* pane = panes ? panes->GetMediaPane() : nullptr;
  // Each link of the chain may be missing, the browser panes, the media pane or its view, and the
  // caller then gets null.
  return pane ? pane->GetThumbnailView() : nullptr;
}

int CMainAppFrameHost::OpenCollectionFile(const std::string& path) {
  WriteTrace(0, "Project file opened: %s\n", path.c_str());
  return m_app.OpenCollectionFile(path);
}

void CMainAppFrameHost::ClearMediaSelection() {
  IBrowserPanes* panes = m_app.GetBrowserPanes();
  if (IMediaPane* pane = panes ? panes->GetMediaPane() : nullptr) pane->SelectMedia(-1, false);
}

void CMainAppFrameHost::RunStartupWizard(CWindow* frame) {
  CAppSettings* settings = m_app.GetSettings();
  CMediaDetectManager* manager = m_app.GetMediaDetectManager();
  // The wizard needs both the settings and the detect manager. If either is missing the method
  // leaves before the flag is cleared, so the wizard stays due.
  if (!settings || !manager || settings->ShowWizardWhenRun == 0) return;
  StartupWizardServices services;
  services.manager = manager;
  services.settings = settings;
  services.library = m_app.GetMediaLibrary();
  services.runImportOptions = [this](CWindow* parent, const std::string& title) {
    // The settings are fetched again because this runs from inside the wizard, later than the
    // check above. The sheet's choices are applied only when it closes with OK; Cancel leaves the
    // import options alone.
    CAppSettings* current = m_app.GetSettings();
    if (!current) return;
    CWizardSheet sheet(title, *current, m_app.GetMediaLibrary());
    if (sheet.DoModal(parent) == IDOK) sheet.ApplyImportOptions();
  };
  CStartupWizard wizard(std::move(services));
  wizard.Run(frame);
  // Shown once; the profile gets the value at exit.
  if (CAppSettings* current = m_app.GetSettings()) current->ShowWizardWhenRun = 0;
}

void CMainAppFrameHost::SetCurrentProjectType(int type) { m_app.SetCurrentProjectType(type); }

std::int32_t CMainAppFrameHost::GetTaskModuleMask(int projectType) const {
  TaskList* tasks = m_app.GetTaskList();
  // Without a task list the result is -1, which has every bit set, so a test of any module's bit
  // against this mask succeeds.
  return tasks ? tasks->FindTypeById(projectType) : -1;
}

void CMainAppFrameHost::RefreshMediaView() { m_app.RefreshMediaView(); }
namespace {
// Declared ahead of its definition further down. Both stand in the unnamed namespace of the same
// source file and so name the same function.
CTagIconCache* ProgramTagIconCache(CMainApp& app);
}  // namespace

void CMainAppFrameHost::ReloadTagIcons() { ProgramTagIconCache(m_app)->Reload(); }

void CMainAppFrameHost::RunOptionsSheet() {
  CAppSettings* settings = m_app.GetSettings();
  if (!settings) return;
  // The services hold only a pointer to this local, which works because the sheet is modal and
  // DoModal returns before the local goes out of scope.
  const CDriveModel drives;
  OptionsSheetServices services;
  services.settings = settings;
  services.setShowHidden = [this](bool show) {
    CMediaLibrary* library = m_app.GetMediaLibrary();
    CMediaTree* tree = library ? library->GetMediaTree() : nullptr;
    if (!tree) return;
    tree->SetShowHidden(show);
    // The flag is set before the rebuild, so that the tree is built with the new value.
    tree->Rebuild();
  };
  services.refreshMediaTree = [this](int mode) { m_app.RefreshMediaTree(mode); };
  services.reloadTagIcons = [this] { ProgramTagIconCache(m_app)->ReloadSettings(); };
  services.browseForFolder = [](CWindow* parent, const std::string& title, const std::string& start,
                                std::string& chosen) {
    return ShowBrowseForFolderDialog(parent ? parent->GetSafeHwnd() : nullptr, title, start, chosen);
  };
  services.drives = &drives;
  services.messageStore = m_app.GetMessageStore();
  services.programFolder = m_app.GetRunFolder();
  COptionsSheet sheet(LoadResString(IDS_OPTIONS_CAPTION), std::move(services));
  sheet.DoModal(nullptr);
}

// ---- CMainAppBrowserHost ----------------------------------------------------------------

CMediaLibrary* CMainAppBrowserHost::GetMediaLibrary() { return m_app.GetMediaLibrary(); }

bool CMainAppBrowserHost::ShowsHiddenMedia() const {
  // Without settings, hidden media count as not shown.
  return m_app.GetSettings() != nullptr && m_app.GetSettings()->ShowHiddenMedia != 0;
}

int CMainAppBrowserHost::GetCurrentModule() const { return m_app.GetCurrentModule(); }

std::string CMainAppBrowserHost::GetUserDataFolder() const { return m_app.GetUserDataFolder(); }

void CMainAppBrowserHost::RefreshMediaTree(int mode) { m_app.RefreshMediaTree(mode); }
void CMainAppBrowserHost::RefreshMediaPane() { m_app.RefreshMediaPane(); }
void CMainAppBrowserHost::RefreshMediaView() { m_app.RefreshMediaView(); }
void CMainAppBrowserHost::LoadItemThumbnail(CMediaItem& item) { m_app.LoadItemThumbnail(item, false, 0); }
void CMainAppBrowserHost::LoadItemLargeSubstitute(CMediaItem& item) { m_app.LoadItemSubstituteThumbnail(item, true); }
bool CMainAppBrowserHost::IsDesktopSearchView() const { return m_app.IsDesktopSearchView(); }
std::string CMainAppBrowserHost::GetLastSearchText() const { return m_app.GetLastSearchText(); }

void CMainAppBrowserHost::OpenWebSearchSite() {
  GetShellLauncher().Open("https://www.google.com/", {});
}

void CMainAppBrowserHost::DetectVideoScenes(std::int32_t media) { m_app.DetectVideoScenes(media); }

void CMainAppBrowserHost::OpenVideoScenes(int flag) { m_app.OpenVideoScenes(flag); }

namespace {

// Maps the browser's drag kinds to the application's. The media tree case leaves the switch and
// shares the final return with any value outside the enumeration; there is no default label, so a
// compiler can still warn when a new kind has no case.
CMainApp::DragKind AppDragKind(BrowserDragKind kind) {
  switch (kind) {
    case BrowserDragKind::kTagTree: return CMainApp::DragKind::kTagTree;
    case BrowserDragKind::kThumbnailView: return CMainApp::DragKind::kThumbnailView;
    case BrowserDragKind::kMediaTree: break;
  }
  return CMainApp::DragKind::kMediaTree;
}

}  // namespace

void CMainAppBrowserHost::SetDragFlag(BrowserDragKind kind, bool set) { m_app.SetDragRunning(AppDragKind(kind), set); }

bool CMainAppBrowserHost::IsDragFlagSet(BrowserDragKind kind) const { return m_app.IsDragRunning(AppDragKind(kind)); }

void CMainAppBrowserHost::PauseMediaDetection(bool pause) { m_app.PauseMediaDetection(pause); }

void CMainAppBrowserHost::StopScan() {
  if (CMediaDetectManager* manager = m_app.GetMediaDetectManager()) manager->StopScan();
}

void CMainAppBrowserHost::StartMediaDetection() {
  // m_frame is handed over by SetFrame in the CMainFrameWindow constructor, after this host has
  // been built, so the methods that use it check it first.
  if (m_frame) m_frame->StartMediaDetection();
}

void CMainAppBrowserHost::HideLeftPane() {
  if (m_frame) m_frame->ShowLeftPane(FALSE);
}

void CMainAppBrowserHost::InsertTagTreeValue(int field, int value) { m_app.InsertTagTreeValue(field, value); }

bool CMainAppBrowserHost::AskNewAlbumName(int field, std::string* name) {
  CMediaLibrary* library = m_app.GetMediaLibrary();
  if (library == nullptr || name == nullptr) return false;
  CNewAlbumNameDlg dialog(library->GetTagTable());
  dialog.m_field = field;
  // The dialog is modal over the main frame. *name is written only after OK; with a cancelled
  // dialog, no library or a null name the method returns false and leaves it untouched.
  if (dialog.DoModal(m_frame) != IDOK) return false;
  *name = dialog.m_name;
  return true;
}

void CMainAppBrowserHost::ToggleSearchPanel() {
  // The toggle goes through WM_COMMAND, so the frame handles it as it would the menu command.
  // SendMessage returns only when the command has been handled.
  if (m_frame && m_frame->GetSafeHwnd()) m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_FRAME_TOGGLE_SEARCH, 0), 0);
}

void CMainAppBrowserHost::ShowLeftPane() {
  if (m_frame) m_frame->ShowLeftPane(TRUE);
}

std::string CMainAppBrowserHost::GetConfigFolder() const { return m_app.GetModuleFilePath("Config"); }

void CMainAppBrowserHost::ShowWaitCursor(bool wait) {
  if (IBrowserPanes* panes = m_app.GetBrowserPanes()) panes->ShowWaitCursor(wait);
}

bool CMainAppBrowserHost::IsScanRunning() const {
  const CMediaDetectManager* manager = m_app.GetMediaDetectManager();
  return manager != nullptr && manager->IsScanRunning();
}

bool CMainAppBrowserHost::DeleteMediaItems(const std::vector<std::int32_t>& ids, bool deleteFiles) {
  CMediaLibrary* library = m_app.GetMediaLibrary();
  if (library == nullptr || ids.empty()) return false;
  // The last argument is true from two ids upward. The method's own true says that the list was
  // passed to the library, not what became of each item.
  library->RemoveMediaList(ids.data(), static_cast<int>(ids.size()), deleteFiles, ids.size() > 1);
  return true;
}

void CMainAppBrowserHost::SetMediaFieldValue(std::int32_t media, int field, int value) {
  m_app.SetMediaFieldValue(media, field, value);
}

void CMainAppBrowserHost::ToggleFieldValueForNode(int field, int value) { m_app.ToggleFieldValueForNode(field, value); }

namespace {

// The program's tag icon cache: made on first use, kept for the process.
CTagIconCache* ProgramTagIconCache(CMainApp& app) {
  // The first call binds its app by reference into the services, and later calls get that same
  // cache whatever app they pass. The CMainApp must therefore outlive every use of the cache. The
  // library and the icon setting are still read at each use through the lambdas.
  static std::unique_ptr<CTagIconCache> cache;
  if (!cache) {
    TagIconCacheServices services;
    services.library = [&app] { return app.GetMediaLibrary(); };
    services.showTagIcons = [&app] { return app.GetSettings() != nullptr ? app.GetSettings()->ShowTagIcons : 0; };
    services.redrawMediaPane = [&app] { app.RefreshMediaPane(); };
    services.programFolder = GetProgramFolder();
    cache = std::make_unique<CTagIconCache>(std::move(services));
  }
  return cache.get();
}

}  // namespace

CTagIconCache* CMainAppBrowserHost::GetTagIconCache() { return ProgramTagIconCache(m_app); }

std::int32_t CMainAppBrowserHost::GetCurrentMediaId() const { return m_app.GetCurrentMediaId(); }

bool CMainAppBrowserHost::IsFolderWatched(const std::string& folder) const {
  const CMediaDetectManager* detect = m_app.GetMediaDetectManager();
  return detect != nullptr && detect->IsFolderWatched(folder);
}

void CMainAppBrowserHost::UpdateToolbarForSelection(int count, std::int32_t firstMedia) {
  // The short form is the full update with the update flag off.
  UpdateSelection(count, firstMedia, false);
}

void CMainAppBrowserHost::UpdateSelection(int count, std::int32_t firstMedia, bool update) {
  CMainApp::CViewSelection selection;
  selection.count = count;
  selection.firstMedia = firstMedia;
  selection.update = update ? 1 : 0;
  m_app.UpdateToolbarForSelection(&selection);
}

std::vector<std::int32_t> CMainAppBrowserHost::GetCurrentViewItems() {
  const CMediaItemList* list = m_app.GetCurrentViewItems();
  // The ids returned are those selected in the current view, not all its items. Without a view
  // list the result is empty.
  return list != nullptr ? list->GetSelectedIds(nullptr, nullptr) : std::vector<std::int32_t>{};
}

// Busy here means that the frame window is disabled, the state a modal dialog puts its owner in. A
// frame that has not been set counts as not busy.
bool CMainAppBrowserHost::IsFrameBusy() const { return m_frame != nullptr && !m_frame->IsWindowEnabled(); }

// ---- CMainAppPaneFactory -------------------------------------------------------------------

namespace {

// Tool > Video Capture Settings: the sheet over the program's capture
// video folder.
void RunCaptureSettingsSheet(CMainApp& app) {
  CAppSettings* settings = app.GetSettings();
  if (!settings) return;
  const CDriveModel drives;
  CaptureSheetServices services;
  // The sheet gets the address of the setting itself rather than a copy, so the settings object
  // must stay in place while the sheet runs. The drive model below is lent in the same way, as a
  // pointer to a local.
  services.captureVideoFolder = &settings->CaptureVideoPath;
  services.programFolder = app.GetRunFolder();
  services.drives = &drives;
  services.browseForFolder = [](CWindow* parent, const std::string& title, const std::string& start,
                                std::string& chosen) {
    return ShowBrowseForFolderDialog(parent ? parent->GetSafeHwnd() : nullptr, title, start, chosen);
  };
  RunVideoCaptureSettingsSheet(nullptr, services);
}

// The capture side's device enumerator and capture control are the
// system's (udev, V4L2, the sound server).
void InstallCaptureDevices() {
  // Installs the factories through which the capture code gets its devices. The control factory
  // makes a new control for each request and reports S_OK.
  SetAvDevicesFactory(CreateAvDevices);
  SetAvControlFactory([](std::shared_ptr<IAvControl>* out) {
    *out = std::make_shared<CAvCaptureControl>();
    return S_OK;
  });
}

}  // namespace

CMainAppPaneFactory::CMainAppPaneFactory(IBrowserHost& host, CMainApp& app)
    : m_host(host),
      m_app(app),
      m_taskHost(app),
      m_history(std::make_unique<CHistoryFile>(GetUserDataFolder() + "/" + kHistoryFileName)) {
  // The task area's grab command searches the page the browser shows.
  m_taskHost.SetSearchPageMedia([this] {
    // The page pane is looked up when the command runs, not when the callback is set: no Internet
    // pane exists yet at this point, and without one the command does nothing.
    if (m_internet.right) m_internet.right->GrabCurrentPage();
  });
}

CMainAppPaneFactory::~CMainAppPaneFactory() = default;

// Gives each module slot its real pane when the slot's needs are met, and otherwise falls through
// to the placeholders at the end. The library's left pane and the task area need a skin package,
// and the Capture panes need a device centre. A new pane kind must be tested before that last
// return, or its slot keeps getting a placeholder.
std::unique_ptr<CModulePane> CMainAppPaneFactory::CreatePane(ModulePaneId id, CWuiPackage* package) {
  if (id == ModulePaneId::kLibraryLeft && package) {
    // Tag mode of the left pane shows the tag strip and the tag tree.
    InstallTagPaneMaker();
    return std::make_unique<CLibraryLeftPane>(package, m_host, &m_scanWindows);
  }
  if (id == ModulePaneId::kLibraryRight) {
    return std::make_unique<CLibraryRightPane>(m_host);
  }
  if (id == ModulePaneId::kTaskArea && package) {
    return std::make_unique<CTaskArea>(package, m_taskHost);
  }
  if (id == ModulePaneId::kInternetLeft) {
    return std::make_unique<CInternetModuleLeftPane>(m_history.get(), &m_internet, [this] {
      // m_captureHideLeft is read when the pane asks to hide, since the CMainFrameWindow
      // constructor sets it only after this factory has been built. The Capture left pane uses the
      // same callback.
      if (m_captureHideLeft) m_captureHideLeft();
    });
  }
  if (id == ModulePaneId::kInternetRight) {
    return std::make_unique<CInternetModuleRightPane>(
        m_app, m_history.get(), &m_internet, [this](const std::vector<std::string>& pictures) {
          // Only the program's own browser host has a viewer host to show the pictures. With
          // another IBrowserHost the cast gives null and the pictures are not shown.
          if (auto* browser = dynamic_cast<CMainAppBrowserHost*>(&m_host)) browser->GetViewerHost().ShowPictureFiles(pictures);
        });
  }
  if (id == ModulePaneId::kDataLeft) return std::make_unique<CDataModuleLeftPane>(m_dataPanes);
  if (id == ModulePaneId::kDataRight) return std::make_unique<CDataModuleRightPane>(m_dataPanes);
  // The Capture panes over the application's device centre; without one
  // (no application object made it) the placeholders stand in.
  if (CDeviceCenter* center = m_app.GetDeviceCenter()) {
    if (id == ModulePaneId::kCaptureLeft) {
      return std::make_unique<CCaptureModuleLeftPane>(*center, [this] {
        if (m_captureHideLeft) m_captureHideLeft();
      });
    }
    if (id == ModulePaneId::kCaptureRight) {
      return std::make_unique<CCaptureModuleRightPane>(*center, [this] { RunCaptureSettingsSheet(m_app); });
    }
  }
  // Reached only without a device centre, as the block above has already returned for this id. The
  // settings sheet needs no devices, so this pane still offers it; the left Capture slot goes on
  // to the general placeholders.
  if (id == ModulePaneId::kCaptureRight) {
    return std::make_unique<CCapturePlaceholderPane>([this] { RunCaptureSettingsSheet(m_app); });
  }
  return m_placeholders.CreatePane(id, package);
}

// ---- CMainFrameWindow ----------------------------------------------------------------------

CMainFrameWindow::CMainFrameWindow(const std::string& skinSection, CMainApp& app)
    : m_host(app),
      m_browserHost(app),
      m_panes(m_browserHost, app),
      m_collectionHost(app, m_browserHost),
      m_reconnectHost(app, m_browserHost),
      m_frame(std::make_unique<CMainFrame>(skinSection, m_host, m_panes)) {
  // From here on the frame object exists but its window does not, as Create makes that later. The
  // callbacks below therefore ask m_frame for its handle, events or container when they are
  // called, and test for null instead of keeping a value taken now.
  InstallCaptureDevices();
  // The Capture module's device windows over the running program; the
  // right pane makes them when the module is first shown.
  CaptureDeviceWindowLinks deviceLinks;
  deviceLinks.settings = [&app] { return app.GetSettings(); };
  deviceLinks.library = [&app] { return app.GetMediaLibrary(); };
  deviceLinks.programFolder = [&app] { return app.GetRunFolder(); };
  deviceLinks.registryPath = [&app] { return app.GetRegistryPath(); };
  // Unlike the links around it, TV support is a plain value taken once here, so a later change in
  // the application does not reach the device windows.
  deviceLinks.tvSupport = app.SupportsTVFunctions();
  deviceLinks.mainWindow = [this] { return m_frame ? m_frame->GetSafeHwnd() : nullptr; };
  deviceLinks.events = [this] { return m_frame ? m_frame->GetSystemEvents() : nullptr; };
  deviceLinks.viewerHost = [this]() -> IViewerHost* { return &m_browserHost.GetViewerHost(); };
  deviceLinks.showSinglePage = [this](std::unique_ptr<CWindow> page) {
    if (m_frame) m_frame->ShowSinglePage(std::move(page));
  };
  InstallCaptureDeviceWindows(deviceLinks);
  InstallWebCameraWindow(deviceLinks);
  // The DVD window takes the same viewer host link as the capture windows, so deviceLinks must
  // still be intact here and is not moved into the calls above.
  InstallProgramDvdWindow(app, deviceLinks.viewerHost);
  m_browserHost.SetFrame(m_frame.get());
  m_reconnectHost.SetFrame(m_frame.get());
  m_host.SetReconnectHost(&m_reconnectHost);
  m_collectionHost.SetFrame(m_frame.get());
  m_host.GetPages().SetFrame(m_frame.get());
  m_taskPanelIdle = std::make_unique<CTaskPanelIdle>(*m_frame);
  // Without a collection (no services) no container is made.
  if (app.GetCollectionManager()) m_host.SetCollectionHost(&m_collectionHost);
  m_dataModuleHost = std::make_unique<CAppDataModuleHost>(
      [&app] { return app.GetCurrentProjectType(); },
      [this] { return m_frame ? m_frame->GetSafeHwnd() : nullptr; }, m_host.GetPages().GetProjectTable(),
      app.GetBurnManager());
  // Paired with StopDataModule in the destructor, which needs the same host object still alive.
  StartDataModule(m_dataModuleHost.get());
  // The burning engine, made by class id by the burn manager and the DVD
  // output step. An ejected disc's volume goes through the system events.
  RegisterTallyraClass();
  // The pointer is kept so that the destructor can reach the same manager and take back the volume
  // callback, which captures this window.
  m_burnManager = app.GetBurnManager();
  if (m_burnManager && m_burnManager->GetDevices()) {
    m_burnManager->GetDevices()->SetVolumeBroadcast([this](std::uint32_t event, std::uint32_t mask, std::uint16_t flags) {
      // A volume notice that arrives while there is no frame or no system events object is
      // dropped.
      if (CSystemEvents* events = m_frame ? m_frame->GetSystemEvents() : nullptr) {
        events->InjectVolumeChange(event, mask, flags);
      }
    });
  }
  // A disc task's Add File: the library's selected files (Photo to
  // Document module) or the Data module's tree or list selection through
  // the clipboard into the project.
  m_host.GetPages().SetModuleSelectionCopy(
      [this, &app](int module) {
        // The Data module copies from its own panes, so it is handled before the range test. That
        // test relies on the library modules having consecutive ids from kModulePhoto to
        // kModuleDocument; a module outside them returns false, and nothing is copied.
        if (module == kModuleData) return m_panes.GetDataPaneHost().CopySelectionForDisc();
        if (module < kModulePhoto || module > kModuleDocument) return false;
        CMediaItemList* list = app.GetCurrentViewItems();
        // An empty result means that no file reached the clipboard. It is turned into false, so
        // the caller can tell that there is nothing to paste.
        return list && !list->CopySelectionToClipboard(std::make_unique<COleDataSource>(), POINT{}).empty();
      },
      [this] {
        if (!m_dataModuleHost) return;
        // The project type is read at the time of the paste, because the user may have changed the
        // task since the callback was set, and it decides which view of the project receives the
        // files.
        const int type = m_dataModuleHost->GetCurrentProjectType();
        if (IDiscProjectPaste* paste = m_dataModuleHost->GetDiscProjectPaste()) {
          paste->PasteFromClipboard(DiscPasteViewOf(type));
        }
      });
  m_host.GetPages().SetDataModuleNotice([this] {
    NotifyDataPaneOfDiscProject(m_frame ? m_frame->GetModuleContainer() : nullptr,
                                m_host.GetCurrentModule() == kModuleData);
  });
  m_panes.SetCaptureHideLeft([this] {
    if (m_frame) m_frame->ShowLeftPane(FALSE);
  });
  m_panes.GetDataPaneHost().SetActions(
      [this](int showLeft) {
        if (m_frame) m_frame->ShowLeftPane(showLeft != 0 ? TRUE : FALSE);
      },
      [this](bool enable) {
        // GetCollectionContainer also returns null while the container is hidden. False then tells
        // the Data pane that the Add File state was not applied.
        ICollectionContainer* container = m_frame ? GetCollectionContainer() : nullptr;
        if (!container) return false;
        container->EnableAddFile(enable);
        return true;
      });
}

void CMainFrameWindow::BeginTaskMode() { m_frame->BeginTaskMode(); }

void CMainFrameWindow::EndTaskMode() { m_frame->EndTaskMode(); }

ICollectionContainer* CMainFrameWindow::GetCollectionContainer() {
  CCollectionCommonWnd* container = m_frame->GetCollectionContainer();
  if (!container || !container->IsWindowVisible()) return nullptr;
  // The adapter is made on first use and then reused. It holds a reference to the container seen
  // on that first call, so it relies on the frame keeping the same container window.
  if (!m_collectionContainer) m_collectionContainer = std::make_unique<CMainAppCollectionContainer>(*container);
  return m_collectionContainer.get();
}

CMainFrameWindow::~CMainFrameWindow() {
  // The burn manager belongs to the application and can outlive this window, so the callback that
  // captures this is removed first.
  if (m_burnManager && m_burnManager->GetDevices()) m_burnManager->GetDevices()->SetVolumeBroadcast(nullptr);
  StopDataModule(m_dataModuleHost.get());
  // Cleared before the frame is destroyed, so that a loader thread asking for the window from now
  // on gets null and not the handle of a dying window.
  g_loaderNoticeWindow.store(nullptr);
  m_taskPanelIdle.reset();
  m_frame.reset();
  // The makers point at this window's program links.
  RemoveCaptureDeviceWindows();
  while (m_waitCursors > 0) ShowWaitCursor(false);
}

CTagIconCache* CMainFrameWindow::GetTagIconCache() { return m_browserHost.GetTagIconCache(); }

CBaseImage* CMainFrameWindow::GetMissingBadge() { return m_browserHost.GetTagIconCache()->GetMissingBadge(); }

CBaseImage* CMainFrameWindow::GetMusicThumbnail() { return m_browserHost.GetTagIconCache()->GetMusicThumbnail(); }

CBaseImage* CMainFrameWindow::GetMediaKindIcon(int kind) {
  return m_browserHost.GetTagIconCache()->GetMediaKindIcon(kind);
}

CLeftTreePane* CMainFrameWindow::GetLeftTreePaneWindow() const {
  CModuleContainer* container = m_frame->GetModuleContainer();
  // The slot may hold a placeholder instead of the library's pane, for instance when no skin
  // package was given. The dynamic_cast then gives null, and callers must expect that.
  auto* pane = container ? dynamic_cast<CLibraryLeftPane*>(container->GetPane(ModulePaneId::kLibraryLeft)) : nullptr;
  return pane ? pane->GetTreePane() : nullptr;
}

ILeftTreePane* CMainFrameWindow::GetLeftTreePane() { return GetLeftTreePaneWindow(); }

IMediaPane* CMainFrameWindow::GetMediaPane() {
  CModuleContainer* container = m_frame->GetModuleContainer();
  return container ? dynamic_cast<CLibraryRightPane*>(container->GetPane(ModulePaneId::kLibraryRight)) : nullptr;
}

void CMainFrameWindow::RepaintFrame() {
  if (m_frame->GetSafeHwnd()) m_frame->Invalidate(FALSE);
}

void CMainFrameWindow::UpdateFrameNow() {
  // Paints what is already marked invalid at once, whereas RepaintFrame only marks the frame and
  // leaves the painting to the message loop.
  if (m_frame->GetSafeHwnd()) m_frame->UpdateWindow();
}

void CMainFrameWindow::RunFrameCommand(UINT command) {
  // The cast keeps the low 16 bits as the command id, and the zero high word marks the message as
  // coming from a menu.
  if (m_frame->GetSafeHwnd()) m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
}

void CMainFrameWindow::ShowWaitCursor(bool wait) {
  if (wait) {
    // Qt keeps override cursors on a stack, so each one set needs one restore. The counter tracks
    // those set here: two waits need two releases, and a surplus release is ignored instead of
    // removing a cursor that other code has set. The destructor releases what is left.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_waitCursors;
  } else if (m_waitCursors > 0) {
    QGuiApplication::restoreOverrideCursor();
    --m_waitCursors;
  }
}

bool CMainFrameWindow::Create(const RECT& rect, DWORD style) {
  // The packages the windows load later are checked now, as the frame's
  // own is by its creation (skin_package_check.h).
  std::string failure;
  // The check comes before any window is made, so a failure shows only the message box and leaves
  // no half-built frame behind. The trace names the package; the box shows a general text.
  if (!CheckStartCheckedSkinPackages(&failure)) {
    WriteTrace(0, "Skin package %s\n", failure.c_str());
    ::MessageBox(nullptr, LoadResString(IDS_INTERFACE_ERROR), kAppTitle, MB_OK | MB_ICONERROR);
    return false;
  }
  if (m_frame->CreateFrame(rect, style) == FALSE) return false;
  // The window handle is stored before the renderer is installed, so that the first picture the
  // loader finishes already has a window to report to. Both steps wait for CreateFrame to succeed,
  // as there is no handle before that.
  g_loaderNoticeWindow.store(m_frame->GetSafeHwnd());
  SetThumbnailRenderer(&LoaderRenderer());
  return true;
}

HWND CMainFrameWindow::GetHwnd() const { return m_frame->GetSafeHwnd(); }

void CMainFrameWindow::ShowAtStart() {
  m_frame->Maximize();
  m_frame->UpdateWindow();
  if (QWidget* widget = m_frame->GetWidget()) {
    widget->raise();
    widget->activateWindow();
  }
}

void CMainFrameWindow::ActivateFromSecondInstance() {
  QWidget* widget = m_frame->GetWidget();
  if (!widget) return;
  if (widget->isMinimized()) {
    // Only the minimised bit is cleared, so the window returns to the state it had before: one
    // that was maximised and then minimised comes back maximised, not at its normal size.
    widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    widget->show();
  } else {
    widget->raise();
  }
  widget->activateWindow();
}

bool CMainFrameWindow::HasOwnerWindow() const {
  // True while any modal widget of the program is open, whether or not the main frame is its
  // parent.
  return QApplication::activeModalWidget() != nullptr;
}

void CMainFrameWindow::OnBusyChanged(bool busy) { m_frame->OnBusyChanged(busy); }

bool CMainFrameWindow::ReportScan(int index, int count, int reserved, CBaseImage* thumbnail, const std::string& path,
                                  int faces) {
  return m_frame->ReportScan(index, count, reserved, thumbnail, path, faces);
}

void CMainFrameWindow::SetMenuHotKeys(bool enabled) {
  if (CGraphMenuBar* bar = m_frame->GetMenuBar()) bar->EnableKeyboardHook(enabled ? TRUE : FALSE);
}

// ---- CMainFrameFactory -----------------------------------------------------------------------

std::unique_ptr<IMainFrame> CMainFrameFactory::CreateMainFrame(const std::string& skinSection) {
  CMainApp* app = GetMainApp();
  // The window keeps references to the application object, so none is made without one, and the
  // caller must handle the null.
  if (!app) return nullptr;
  return std::make_unique<CMainFrameWindow>(skinSection, *app);
}

#include "app/tasks/main_app_task_panel.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "app/frame/frame_host.h"
#include "app/frame/main_frame.h"
#include "app/main_app.h"
#include "app/tasks/app_export_tasks.h"
#include "app/tasks/app_write_page_host.h"
#include "app/tasks/common_area.h"
#include "app/tasks/storyboard_editor_host.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/dialogs/bootable_dlg.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/manager/views/burn_manager_wnd_disc_check.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "burning/project/highmat_document.h"
#include "burning/project/mpv_document.h"
#include "export/backup/export_bk_wnd.h"
#include "browser/collection/collection_messages.h"
#include "browser/collection/collection_list.h"
#include "browser/collection/collection_manager.h"
#include "browser/collection/collection_thumbnail_view.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "storyboard/editor/story_tab_makers.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/music_list.h"

namespace {

constexpr int kBootableProjectType = 197;

}  // namespace

// The burn manager window of the disc tasks: the project comes from the
// burn manager (the table services' project stands in without one), and
// the task panel reads the disc for the new project, which stays open so
// that the collection's later layouts keep it (and the files added to it)
// until the task's views close.
class CAppCollectionPages::CAppBurnManagerPage : public CBurnManagerWnd {
 public:
  explicit CAppBurnManagerPage(CAppCollectionPages& pages) : m_pages(pages) {
    // The picture and video categories show the collection's own lists.
    SetCollectionHost(m_pages.m_panelHost.GetFrameHost().GetCollectionHost());
    SetProjectMaker([this](int kind) -> CBurnProject* {
      if (!m_pages.m_manager) return nullptr;
      m_pages.m_manager->NewTaskProject(kind);
      return m_pages.m_manager->GetBurnProject();
    });
    // Categories are modules plus one (1 Photo ... 5 Data).
    SetModuleHooks(
        [this] {
          const int module = m_pages.m_panelHost.GetCurrentModule();
          return module >= kModulePhoto && module <= kModuleData ? module + 1 : 0;
        },
        [this](int category) { SwitchModule(category); });
    SetDataModuleNotice([this] {
      if (m_pages.m_dataModuleNotice) m_pages.m_dataModuleNotice();
    });
    // A data disc may continue the session on the disc in the recorder.
    SetDiscCheck([this] { return m_pages.m_manager ? CheckDiscForImport(*m_pages.m_manager, this) : 0; });
  }
  void SetProjectType(int type) override {
    if (!m_pages.m_manager) m_pages.m_table.SetProjectType(type);
    CBurnManagerWnd::SetProjectType(type);
    // A bootable disc first needs its boot image: Cancel leaves the task.
    if (type == kBootableProjectType && m_pages.m_manager && !ChooseBootImage()) {
      ClearViews();
      return;
    }
    m_pages.SetDiscProjectOpen(true);
    // The recorders are listed when the first disc project is set up (the
    // panel's fill lists them).
    IBurnDeviceManager& devices = m_pages.m_services.GetDeviceManager();
    const bool unlisted = devices.GetRecorderCount() == 0;
    auto* panel = dynamic_cast<CCommonArea*>(CWindow::FromHandle(m_pages.m_panel));
    const bool panelLists = panel && panel->GetRecorderCombo();
    if (unlisted && !panelLists) devices.EnumRecorders();
    if (panel) {
      if (unlisted && panelLists) panel->FillDeviceCombo();
      panel->ReadDiscInfo();
      panel->FillDiscTypeCombo();
    }
  }
  void ShowViews(int flag) override {
    CBurnManagerWnd::ShowViews(flag);
    m_pages.m_table.GetTableView().ShowViews(flag);
  }

  // Dialog 224 over the new project, with the main frame's disc-change
  // listener pointed at it while it runs; false when it was cancelled.
  bool ChooseBootImage() {
    CMainAppTaskPanelHost& host = m_pages.m_panelHost;
    CMainFrame* frame = host.GetFrame();
    CBootableDlg dialog(frame, m_pages.m_manager->GetBurnProject(), host.GetApp().GetUIFolder());
    dialog.SetListenerHook([frame](CWindow* window) {
      if (frame) frame->SetDiscChangeTarget(window ? window->GetSafeHwnd() : nullptr);
    });
    const INT_PTR answer = dialog.DoModal(frame);
    if (frame) frame->SetDiscChangeTarget(nullptr);
    if (answer == IDOK) return true;
    host.GetApp().SetTaskMode(false);
    return false;
  }
  // The library's items wait for the burn manager; a module's selection
  // copied to the clipboard goes into the project.
  void OnPasteItems(const std::vector<std::int32_t>& ids) override {
    // The picture and video categories take the library's media directly.
    if (AddToCurrentView(ids)) return;
    const int copied = m_pages.TakeCopiedModule();
    if (copied == kModuleData) {
      m_pages.PasteDataSelection();
    } else if (copied >= 0) {
      // The library's files go in through the shown list, with its
      // refusals and add progress.
      PasteIntoShownView();
    }
    // The panel's free space follows the project.
    if (auto* panel = dynamic_cast<CCommonArea*>(CWindow::FromHandle(m_pages.GetPanelWindow()))) panel->ShowSizeBar();
    RefreshShownView();
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The panel's free space and time follow the project.
    if (message == WM_COLLECTION_CHANGED) {
      if (auto* panel = dynamic_cast<CCommonArea*>(CWindow::FromHandle(m_pages.GetPanelWindow()))) panel->ShowSizeBar();
    }
    return CBurnManagerWnd::WindowProc(message, wParam, lParam);
  }

 private:
  void SwitchModule(int category) {
    CMainFrame* frame = m_pages.m_panelHost.GetFrame();
    if (!frame) return;
    switch (category) {
      case 1: frame->SwitchToPhotoModule(); break;
      case 2: frame->SwitchToVideoModule(); break;
      case 3: frame->SwitchToMusicModule(); break;
      case 4: frame->SwitchToDocumentModule(); break;
      case 5: frame->SwitchToDataModule(); break;
      default: break;
    }
  }

  CAppCollectionPages& m_pages;
};

// ---- CMainAppTaskPanelHost -------------------------------------------------------------

CCollectionCommonWnd* CMainAppTaskPanelHost::Container() const {
  return m_frame ? m_frame->GetCollectionContainer() : nullptr;
}

int CMainAppTaskPanelHost::GetProjectType() const { return m_app.GetCurrentProjectType(); }

int CMainAppTaskPanelHost::GetCurrentModule() const { return m_frameHost.GetCurrentModule(); }

bool CMainAppTaskPanelHost::TakeDeviceChangeFlag() {
  const bool changed = m_frameHost.GetDriveChangeFlag();
  m_frameHost.SetDriveChangeFlag(false);
  return changed;
}

std::string CMainAppTaskPanelHost::GetUIFolder() const { return m_app.GetUIFolder(); }

CAppCollectionPages::CAppCollectionPages(CMainApp& app, IFrameHost& frameHost)
    : m_services(app.GetBurnManager() ? static_cast<IBurnServices&>(*app.GetBurnManager()) : m_burn),
      m_table(app.GetBurnManager() ? app.GetBurnManager()->GetProjectStandIn() : m_burn),
      m_manager(app.GetBurnManager()),
      m_panelHost(app, frameHost, m_services) {
  // What the burn views ask of the program.
  BurnViewHooks& hooks = GetBurnViewHooks();
  hooks.clearLibrarySelection = [&app] { app.ClearViewSelection(); };
  hooks.isLibraryDragRunning = [&app] {
    return app.IsDragRunning(CMainApp::DragKind::kThumbnailView) || app.IsDragRunning(CMainApp::DragKind::kMediaTree);
  };
  hooks.mainWindow = [this]() -> CWindow* { return m_panelHost.GetFrame(); };
  m_panelHost.SetPanelWindowSlot(&m_panel);
  // An MPV project's content is its document, with the manifest writer made.
  SetDocumentMaker(kBurnKindMpv, MakeMpvDocument);
  // A HighMAT project's content is its document, with the structure writer made.
  SetDocumentMaker(kBurnKindHighMat, MakeHighMatDocument);
}

CAppCollectionPages::~CAppCollectionPages() {
  SetDocumentMaker(kBurnKindMpv, nullptr);
  SetDocumentMaker(kBurnKindHighMat, nullptr);
  GetBurnViewHooks() = BurnViewHooks{};
}

CMainAppTaskPanelHost::CMainAppTaskPanelHost(CMainApp& app, IFrameHost& frameHost, IBurnServices& burn)
    : m_app(app),
      m_frameHost(frameHost),
      m_burn(burn),
      m_storyboard(std::make_unique<CAppStoryboardHost>(app)),
      m_writePages(std::make_unique<CAppWritePageHost>(app, *this)),
      m_exportTasks(std::make_unique<CAppExportTasks>(*this)) {}

IWritePageHost* CMainAppTaskPanelHost::GetWritePageHost() { return m_app.GetBurnManager() ? m_writePages.get() : nullptr; }

void CMainAppTaskPanelHost::SetPanelWindowSlot(const HWND* panel) { m_writePages->SetPanelWindowSlot(panel); }

CMainAppTaskPanelHost::~CMainAppTaskPanelHost() {
  // The installed tabs reach the application through this host: they go
  // with it.
  for (int index = 0; index < CStoryTabFactory::kTabCount; ++index) GetStoryTabFactory().Install(index, nullptr);
}

void CMainAppTaskPanelHost::SetFrame(CMainFrame* frame) {
  m_frame = frame;
  m_storyboard->SetFrame(frame);
}

std::unique_ptr<CWindow> CMainAppTaskPanelHost::CreateStoryboardEditor() {
  if (!m_frame || !m_app.GetStoryProject()) return nullptr;
  // The editor's five tabs: the field list over the library, the music
  // list of the per-user data folder.
  SStoryTabSources sources;
  sources.library = [this] { return m_app.GetMediaLibrary(); };
  sources.musicListFile = AudioAlbumPath(m_app.GetUserDataFolder());
  InstallStoryTabs(GetStoryTabFactory(), sources);
  return std::make_unique<CStoryboardWnd>(*m_storyboard);
}

HWND CMainAppTaskPanelHost::GetShownTaskPage() const {
  if (!m_frame) return nullptr;
  return m_frame->GetTaskPage(m_frame->GetCurrentTaskPage());
}

HWND CMainAppTaskPanelHost::PushTaskPage(std::unique_ptr<CWindow> page, bool replace) {
  return m_frame ? m_frame->PushTaskPage(std::move(page), replace) : nullptr;
}

void CMainAppTaskPanelHost::CloseTaskPages(bool refresh) {
  if (m_frame) m_frame->CloseTaskPages(refresh);
}

void CMainAppTaskPanelHost::EndTaskMode() { m_app.SetTaskMode(false); }

void CMainAppTaskPanelHost::RefreshMediaView() { m_frameHost.RefreshMediaView(); }

void CMainAppTaskPanelHost::ClearCollection() {
  if (CCollectionManager* collection = m_app.GetCollectionManager()) collection->Clear();
}

void CMainAppTaskPanelHost::CloseProjectViews() {
  if (CCollectionCommonWnd* container = Container()) container->CloseProjectViews();
}

void CMainAppTaskPanelHost::ShowProjectView(int mode) {
  if (CCollectionCommonWnd* container = Container()) container->ShowProjectView(mode);
}

void CMainAppTaskPanelHost::RestartLayoutTimer() {
  if (CCollectionCommonWnd* container = Container()) container->RestartLayoutTimer();
}

void CMainAppTaskPanelHost::EnableContainerBody(bool enable) {
  CCollectionCommonWnd* container = Container();
  if (container && container->GetBody()) container->GetBody()->EnableWindow(enable ? TRUE : FALSE);
}

int CMainAppTaskPanelHost::GetExportItemCount() const {
  const CExportBkWnd* window = FindExportWindow(Container());
  return window ? window->GetTotalCount() : 0;
}

bool CMainAppTaskPanelHost::RunExportTask(int type) { return m_exportTasks->Run(type); }

int CMainAppTaskPanelHost::GetCollectionItemCount() const {
  const CCollectionList* list = GetCollectionList();
  return list ? list->GetCount() : 0;
}

CCollectionList* CMainAppTaskPanelHost::GetCollectionList() const {
  CCollectionCommonWnd* container = Container();
  CCollectionThumbnailView* view =
      container && container->GetBody() ? container->GetBody()->GetThumbnailView() : nullptr;
  return view ? view->GetCurrentList() : nullptr;
}

void CMainAppTaskPanelHost::PopTaskPage() {
  if (m_frame) m_frame->PopTaskPage(false);
}

void CMainAppTaskPanelHost::CancelTask() {
  if (!m_frame) return;
  // The frame's window is the context: a frame gone before the turn drops it.
  QTimer::singleShot(0, m_frame->GetWidget(), [this] {
    CloseTaskPages(true);
    ClearCollection();
    EndTaskMode();
  });
}

std::string CMainAppTaskPanelHost::GetUserDataFolder() const { return m_app.GetUserDataFolder(); }

std::string CMainAppTaskPanelHost::GetConfigFolder() const { return m_app.GetModuleFilePath("Config"); }

void CMainAppTaskPanelHost::ShowMessage(UINT textId) {
  ::MessageBox(m_frame ? m_frame->GetSafeHwnd() : nullptr, LoadResString(textId), kAppTitle,
               MB_OK | MB_ICONINFORMATION);
}

// ---- CAppCollectionPages -----------------------------------------------------------------

std::unique_ptr<CCollectionContentPage> CAppCollectionPages::CreatePage(CollectionPageKind kind) {
  switch (kind) {
    case CollectionPageKind::kTaskPanel: return std::make_unique<CCommonArea>(m_panelHost, &m_panel);
    case CollectionPageKind::kBurnManager: return std::make_unique<CAppBurnManagerPage>(*this);
    case CollectionPageKind::kExport:
      if (std::unique_ptr<CCollectionContentPage> page = CreateAppExportPage(m_panelHost)) return page;
      break;
  }
  return ICollectionPages::CreatePage(kind);
}

void CAppCollectionPages::CopySelectionForDisc(int module) {
  m_copiedModule = m_copySelection && m_copySelection(module) ? module : -1;
}

bool CAppCollectionPages::IsDiscProjectOpen() const {
  return m_openProjectType >= 0 && m_openProjectType == m_panelHost.GetProjectType();
}

void CAppCollectionPages::SetDiscProjectOpen(bool open) {
  m_openProjectType = open ? m_panelHost.GetProjectType() : -1;
}

int CAppCollectionPages::TakeCopiedModule() {
  const int module = m_copiedModule;
  m_copiedModule = -1;
  return module;
}

void CAppCollectionPages::PasteDataSelection() {
  if (m_pasteSelection) m_pasteSelection();
}

// ---- CTaskPanelIdle ----------------------------------------------------------------------------

struct CTaskPanelIdle::Connection {
  QMetaObject::Connection connection;
};

CTaskPanelIdle::CTaskPanelIdle(CMainFrame& frame) : m_frame(frame), m_connection(std::make_unique<Connection>()) {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
    m_connection->connection =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { Run(); });
  }
}

CTaskPanelIdle::~CTaskPanelIdle() { QObject::disconnect(m_connection->connection); }

void CTaskPanelIdle::Run() {
  CCollectionCommonWnd* container = m_frame.GetCollectionContainer();
  if (!container || !container->GetSafeHwnd() || !container->IsWindowVisible()) return;
  if (CCollectionContentPage* panel = container->GetTaskPanel()) panel->UpdateOkButton();
}

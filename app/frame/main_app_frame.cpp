#include "app/frame/main_app_frame.h"

#include <QWidget>

#include "app/browser_panes.h"
#include "app/main_app.h"
#include "app/task_config.h"
#include "library/media_library.h"
#include "skin/controls/graph_menu_bar.h"

// ---- CMainAppFrameHost ----------------------------------------------------------------

int CMainAppFrameHost::GetCurrentModule() const { return m_app.m_currentModule; }
void CMainAppFrameHost::SetCurrentModule(int module) { m_app.m_currentModule = module; }
int CMainAppFrameHost::GetCurrentProjectType() const { return m_app.m_currentProjectType; }
bool CMainAppFrameHost::IsBusy() const { return m_app.m_busy; }
bool CMainAppFrameHost::SupportsTVFunctions() const { return m_app.SupportsTVFunctions(); }

std::array<std::int32_t, kModuleSlotCount> CMainAppFrameHost::GetModuleOrder() const {
  if (const SupportFunctionList* modules = m_app.GetSupportFunctions()) return modules->GetModuleOrder();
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

void CMainAppFrameHost::ClearMediaSelection() {
  IBrowserPanes* panes = m_app.GetBrowserPanes();
  if (IMediaPane* pane = panes ? panes->GetMediaPane() : nullptr) pane->SelectMedia(-1, false);
}

// ---- CMainFrameWindow ----------------------------------------------------------------------

CMainFrameWindow::CMainFrameWindow(const std::string& skinSection, CMainApp& app)
    : m_host(app), m_frame(std::make_unique<CMainFrame>(skinSection, m_host, m_panes)) {}

CMainFrameWindow::~CMainFrameWindow() { m_frame.reset(); }

bool CMainFrameWindow::Create(const RECT& rect, DWORD style) { return m_frame->CreateFrame(rect, style) != FALSE; }

HWND CMainFrameWindow::GetHwnd() const { return m_frame->GetSafeHwnd(); }

void CMainFrameWindow::ShowAtStart() {
  m_frame->Maximize();
  m_frame->UpdateWindow();
  if (QWidget* widget = m_frame->GetWidget()) {
    widget->raise();
    widget->activateWindow();
  }
}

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
  if (!app) return nullptr;
  return std::make_unique<CMainFrameWindow>(skinSection, *app);
}

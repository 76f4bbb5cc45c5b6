/*
 * Creates the wizard's popup, runs it as a modal loop over its owner and turns the way the user
 * leaves it into changes of the folder set-up. Run creates the window, whose OnCreate builds both
 * pages, then handles events until that window is gone. The pages call back into ShowSecondPage
 * and Close. Close records the first outcome, destroys the window, which ends the loop through
 * OnDestroy, and only then drives the media detection manager.
 */
#include "app/wizard/startup_wizard.h"

#include <QEventLoop>
#include <QWidget>

#include "app/app_settings.h"
#include "app/wizard/wizard_pages.h"
#include "import/detect/media_detect_manager.h"
#include "platform/win/trace_file.h"
#include "library/media_library.h"
#include "platform/ui/window/window_shown.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_wnd.h"

namespace {

// WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS
constexpr DWORD kWizardStyle = 0x94000000;

CStartupWizard* g_running = nullptr;

// At most this long for the window system to show the wizard.
constexpr int kShowWaitMs = 1000;

}  // namespace

CStartupWizard::CStartupWizard(StartupWizardServices services) : m_services(std::move(services)) {}

// The window goes here and not in the base destructor: by then virtual calls no longer reach this
// class and the page members are gone.
CStartupWizard::~CStartupWizard() {
  DestroyWindow();
  if (g_running == this) g_running = nullptr;
}

CStartupWizard* CStartupWizard::GetRunning() { return g_running; }

// An owner at 100,50 of 1000 by 800 gives left 100 + (402 >> 1) = 301 and top 50 + (394 >> 1) =
// 247. An owner smaller than the wizard gives a negative offset, so the wizard sticks out evenly.
RECT CStartupWizard::CenterOn(const RECT& owner) {
  const int left = owner.left + ((owner.right - owner.left - kWizardWidth) >> 1);
  const int top = owner.top + ((owner.bottom - owner.top - kWizardHeight) >> 1);
  return RECT{left, top, left + kWizardWidth, top + kWizardHeight};
}

BOOL CStartupWizard::CreateWizard(CWindow* owner) {
  if (!m_services.manager || !m_services.settings) return FALSE;
  m_owner = owner;
  // Without an owner window the wizard is centred on its own size, which puts it at 0,0.
  RECT ownerRect{0, 0, kWizardWidth, kWizardHeight};
  if (owner && owner->GetSafeHwnd()) owner->GetWindowRect(&ownerRect);
  return Create(owner, kWizardStyle, CenterOn(ownerRect), 0, "");
}

void CStartupWizard::Run(CWindow* owner) {
  if (!CreateWizard(owner)) {
    WriteTrace(0, "The start-up wizard could not be created\n");
    return;
  }
  if (owner && owner->GetSafeHwnd()) owner->EnableWindow(FALSE);
  EnableWindow(TRUE);
  if (QWidget* widget = GetWidget()) {
    widget->raise();
    widget->activateWindow();
  }
  // Its pages on the screen before the loop waits for the user: the window
  // would otherwise show black until its first events are handled.
  PaintWhenShown(*this, kShowWaitMs);
  // Set only after the painting wait; should the window go during that wait, the handle test in
  // the loop still ends it.
  m_running = true;
  CStartupWizard* outer = g_running;
  g_running = this;
  QEventLoop loop;
  while (m_running && GetSafeHwnd()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  m_running = false;
  // Puts back the wizard of an enclosing Run, or null.
  g_running = outer;
  if (owner && owner->GetSafeHwnd()) {
    owner->EnableWindow(TRUE);
    if (QWidget* widget = owner->GetWidget()) widget->raise();
  }
}

int CStartupWizard::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) == -1) return -1;
  try {
    m_first = std::make_unique<CWizardFirst>(*this);
    m_second = std::make_unique<CWizardSecond>(*this);
  } catch (...) {
    WriteTrace(0, "The start-up wizard's pages cannot be read from the skin\n");
    return -1;
  }
  // The first page is required: without it the wizard's own creation fails.
  if (!m_first->Create(this, WS_CHILD | WS_VISIBLE, nullptr)) return -1;
  if (!m_second->Create(this, WS_CHILD, nullptr)) {
    // Without its places the second page is not made; the first still
    // offers the recommended set-up.
    m_second.reset();
  }
  // Both pages join the focus ring; the first one shows.
  m_first->RegisterFocus();
  if (m_second) m_second->RegisterFocus();
  GetGraphFocusManager().SetFocusControl(m_first.get(), nullptr);
  HandLimitsToLibrary();
  return 0;
}

void CStartupWizard::OnDestroy() {
  m_running = false;
  CWindow::OnDestroy();
}

void CStartupWizard::HandLimitsToLibrary() {
  if (!m_services.library || !m_services.settings) return;
  const CAppSettings& s = *m_services.settings;
  m_services.library->SetImportMinimums(s.MinPictureWidth, s.MinPictureHeight, s.MinVideoWidth, s.MinVideoHeight,
                                        s.MinAudioDuration);
}

void CStartupWizard::ShowSecondPage(bool show) {
  // Without a second page the first one stays shown.
  if (!m_second || !m_second->GetSafeHwnd()) return;
  ShowAndEnable(m_second.get(), show);
  ShowAndEnable(m_first.get(), !show);
  // The shown page takes the keys and the focus ring.
  CWindow* shown = show ? static_cast<CWindow*>(m_second.get()) : static_cast<CWindow*>(m_first.get());
  GetGraphFocusManager().SetFocusControl(shown, nullptr);
  shown->SetFocus();
}

void CStartupWizard::Close(WizardOutcome outcome) {
  // Only the first way out counts; later calls do nothing.
  if (m_outcome != WizardOutcome::kNone) return;
  m_outcome = outcome;
  CMediaDetectManager& manager = *m_services.manager;
  // The button's handler is still running inside Run's loop, so the manager's work below is done
  // before Run returns.
  DestroyWindow();
  switch (outcome) {
    case WizardOutcome::kRecommended:
      // The defaults replace whatever folders were set up.
      manager.RestoreFolderList({});
      manager.LoadConfig(false, false);
      manager.SaveConfig();
      manager.StartImportScan(3);
      break;
    case WizardOutcome::kFinished:
      manager.LoadConfig(true, false);
      manager.SaveConfig();
      manager.StartImportScan(3);
      break;
    // Folder states changed on the second page stay in the manager's memory; they are just not
    // saved.
    case WizardOutcome::kCancelled:
    case WizardOutcome::kNone:
      break;
  }
  if (m_owner && m_owner->GetSafeHwnd()) {
    if (QWidget* widget = m_owner->GetWidget()) widget->raise();
  }
}

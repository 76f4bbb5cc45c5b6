// What the system tells the frame: drives and discs that come and go, a
// suspend request, the end of the session, a session change, a change of
// the display, media keys; and the frame's timers that these arm.

#include <QApplication>
#include <QDialog>

#include "app/frame/frame_wait_cursor.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/pane_hooks.h"
#include "idl/messages.h"
#include "browser/collection/collection_container.h"
#include "browser/dialogs/hibernation_warning_dlg.h"
#include "burning/burn_services.h"
#include "platform/session/system_events.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"

namespace {

// The project type of the bootable disc task, whose dialog follows the
// floppy drives while it runs.
constexpr int kProjectTypeBootable = 197;

}  // namespace

// ---- the hub ---------------------------------------------------------------------------------------

void CMainFrame::StartSystemEvents() {
  m_events = m_host.CreateSystemEvents();
  if (!m_events) return;
  m_events->SetReceiverWindow(GetSafeHwnd());
  m_events->SetBusy(m_host.IsBusy());
  m_events->RegisterSessionNotification(TRUE);
  m_events->RegisterRawInput();
}

void CMainFrame::StopSystemEvents() {
  if (!m_events) return;
  m_events->RegisterSessionNotification(FALSE);
  // The sources stop and the inhibitor is let go.
  m_events.reset();
}

void CMainFrame::OnBusyChanged(bool busy) {
  if (m_events) m_events->SetBusy(busy);
}

// ---- timers ------------------------------------------------------------------------------------------

bool CMainFrame::OnSystemTimer(UINT_PTR id) {
  CModulePane* devicesPane = m_container ? m_container->GetCaptureRightPane() : nullptr;
  ICaptureDevices* devices = devicesPane ? devicesPane->GetCaptureDevices() : nullptr;
  switch (id) {
    case kDeviceTreeTimer:
      // The guard keeps a second tick from rebuilding while the first runs.
      if (m_deviceTimerGuard) {
        m_deviceTimerGuard = 0;
        if (devices) devices->RebuildDeviceTree();
        KillTimer(kDeviceTreeTimer);
        m_deviceTimerGuard = 1;
      }
      return true;
    case kTunerChannelTimer:
      if (m_host.GetCurrentModule() == kModuleCapture && devices) devices->SyncTunerChannel();
      return true;
    case kDriveListTimer:
      KillTimer(kDriveListTimer);
      if (CModulePane* tree = m_container ? m_container->GetPane(ModulePaneId::kDataLeft) : nullptr) {
        tree->RefreshDriveList();
      }
      return true;
    default: return false;
  }
}

// ---- WM_DEVICECHANGE -------------------------------------------------------------------------------

LRESULT CMainFrame::OnDeviceChange(WPARAM event, LPARAM header) {
  // 1. The Capture module's device tree follows a second later; other
  //    modules remember that something changed.
  if (m_host.GetCurrentModule() == kModuleCapture) {
    if (event == DBT_DEVNODES_CHANGED || event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) {
      SetTimer(kDeviceTreeTimer, kDeviceTreeDelay);
    }
  } else {
    m_deviceChanged = TRUE;
  }
  // 2. The Data module's folder tree reads its drives again.
  if (m_container && m_container->GetPane(ModulePaneId::kDataLeft)) SetTimer(kDriveListTimer, kDriveListDelay);
  // 3. The task panel reads its discs again while the flag is set.
  m_host.SetDriveChangeFlag(true);

  // 4. A disc task follows the discs at once.
  IBurnServices* burn = m_host.GetBurnServices();
  CCollectionContentPage* panel = m_collection ? m_collection->GetTaskPanel() : nullptr;
  const int type = m_host.GetCurrentProjectType();
  // The bootable disc dialog lists its floppy drives again on every change.
  if (type == kProjectTypeBootable && m_discChangeTarget) ::SendMessage(m_discChangeTarget, WM_DISC_CHANGED, 0, 0);
  if (!IsDiscProjectType(type) || !panel || !burn) return TRUE;
  m_host.SetDriveChangeFlag(false);
  const auto* record = reinterpret_cast<const DEV_BROADCAST_HDR*>(header);
  const bool volume = record != nullptr && record->dbch_devicetype == DBT_DEVTYP_VOLUME;
  const bool media = volume && (reinterpret_cast<const DEV_BROADCAST_VOLUME*>(record)->dbcv_flags & DBTF_MEDIA) != 0;
  if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || !media) return TRUE;
  bool refreshed = false;
  {
    CFrameWaitCursor wait;
    refreshed = burn->GetDeviceManager().RefreshAll() == 1;
  }
  // A running burn is never disturbed by a new read of the discs.
  if (refreshed && !burn->IsBurningInProgress() && panel->GetSafeHwnd()) panel->SendMessage(WM_DISC_CHANGED, 0, 0);
  if (type == kProjectTypeBootable) return TRUE;
  if (event == DBT_DEVICEARRIVAL && m_discChangeTarget) ::PostMessage(m_discChangeTarget, WM_DISC_CHANGED, 0, 0);
  return TRUE;
}

// ---- WM_POWERBROADCAST -----------------------------------------------------------------------------

LRESULT CMainFrame::OnPowerBroadcast(WPARAM event) {
  if (event != PBT_APMQUERYSUSPEND) return TRUE;
  const bool busy = m_host.IsBusy();
  // While a disc is written an unanswered warning denies the suspend: an
  // unattended suspend must never ruin the disc. Otherwise the warning
  // approves by itself.
  CHibernationWarningDlg warning(busy ? IDS_BUSY_WARNING : IDS_WILL_BE_CLOSED, busy ? IDCANCEL : IDOK);
  if (warning.DoModal(this) != IDOK) return BROADCAST_QUERY_DENY;
  // The program closes through its ordinary close (which may still be
  // refused, as a running recording can refuse it) once this returns.
  if (!busy) PostMessage(WM_CLOSE);
  return TRUE;
}

// ---- WM_QUERYENDSESSION ------------------------------------------------------------------------------

LRESULT CMainFrame::OnQueryEndSession() {
  if (m_host.GetCurrentModule() == kModuleCapture) {
    if (ConfirmLeaveCapture(FALSE) == IDCANCEL) return FALSE;
    CModulePane* devicesPane = m_container ? m_container->GetCaptureRightPane() : nullptr;
    if (ICaptureDevices* devices = devicesPane ? devicesPane->GetCaptureDevices() : nullptr) {
      devices->StopForSession(m_host.SupportsTVFunctions());
    } else if (devicesPane) {
      devicesPane->StopAllDevices();
    }
  }
  if (m_host.IsBusy() &&
      ::MessageBox(GetSafeHwnd(), LoadResString(IDS_BUSY_WARNING), kAppTitle, MB_YESNO) == IDNO) {
    return FALSE;
  }
  return TRUE;
}

// ---- WM_DISPLAYCHANGE -------------------------------------------------------------------------------

LRESULT CMainFrame::OnDisplayChange(WPARAM bitsPerPixel) {
  // The depth cannot be switched from here: the user is told and the
  // program goes on.
  if (bitsPerPixel < 24) ::MessageBox(GetSafeHwnd(), LoadResString(IDS_DISPLAY_MODE), kAppTitle, MB_OK);
  return 0;
}

// ---- WM_ACTIVATEAPP -----------------------------------------------------------------------------------

LRESULT CMainFrame::OnActivateApp(WPARAM active) {
  if (active) {
    // Files may have come or gone while another program was in front: the
    // media pane the user sees looks at its visible files again.
    CModulePane* pane = m_container ? m_container->GetMediaPane() : nullptr;
    IMediaPaneMenu* media = pane ? pane->GetMediaPaneMenu() : nullptr;
    if (media && pane->IsWindowVisible()) media->RefreshIfDirty();
  } else {
    Invalidate(FALSE);
  }
  return 0;
}

// ---- WM_WTSSESSION_CHANGE ---------------------------------------------------------------------------

LRESULT CMainFrame::OnSessionChange() {
  switch (m_host.GetCurrentModule()) {
    case kModuleMusic:
      if (IMediaPaneMenu* media = MediaPaneMenu()) media->StopAudioBar();
      break;
    case kModuleVideo: {
      // A modal window over the frame ends with the result 0.
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        if (auto* dialog = dynamic_cast<CDialogBase*>(WindowFromWidget(modal))) {
          dialog->EndDialog(0);
        } else {
          modal->done(0);
        }
      }
      if (auto* preview = dynamic_cast<IPreviewPage*>(m_singlePage.get())) preview->StopPreview();
      break;
    }
    case kModuleCapture: {
      CModulePane* devicesPane = m_container ? m_container->GetCaptureRightPane() : nullptr;
      if (ICaptureDevices* devices = devicesPane ? devicesPane->GetCaptureDevices() : nullptr) {
        devices->StopForSession(m_host.SupportsTVFunctions());
        devices->ResetDeviceTree();
      } else if (devicesPane) {
        devicesPane->StopAllDevices();
      }
      break;
    }
    default: break;
  }
  return 0;
}

// ---- WM_APPCOMMAND ---------------------------------------------------------------------------------

LRESULT CMainFrame::OnAppCommand(WPARAM wParam, LPARAM lParam) {
  CWindow* single = m_singlePage.get();
  switch (m_host.GetCurrentModule()) {
    case kModuleMusic:
      if (IMediaPaneMenu* media = MediaPaneMenu()) media->SendAppCommandToAudioBar(wParam, lParam);
      break;
    case kModuleVideo:
    case kModulePhoto:
      // The video preview, the picture editor or the picture preview: the
      // single page shown.
      if (single && single->GetSafeHwnd()) single->SendMessage(WM_APPCOMMAND, wParam, lParam);
      break;
    default: {
      CModulePane* devicesPane = m_container ? m_container->GetCaptureRightPane() : nullptr;
      if (ICaptureDevices* devices = devicesPane ? devicesPane->GetCaptureDevices() : nullptr) {
        devices->RouteAppCommand(wParam, lParam);
      }
      break;
    }
  }
  return 0;
}

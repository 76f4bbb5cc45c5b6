/*
 * Adapts the DVD page to the device window interface. The constructor fills the services the
 * caller left empty with defaults that reach the device tree and the pane, Create makes the page's
 * window and then its player, and the remaining methods forward to the page.
 * InstallDvdDeviceWindow registers the maker that builds these objects.
 */
#include "capture/dvd/dvd_device_window.h"

#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_tree.h"
#include "platform/ui/window/messages.h"

namespace {

// Null while the centre has no left pane; the default services then do nothing.
CDeviceTree* DvdTreeOf(CDeviceCenter& center) {
  CDeviceLeftPane* left = center.GetLeftPane();
  return left != nullptr ? left->GetTree() : nullptr;
}

}  // namespace

CDvdDeviceWindow::CDvdDeviceWindow(CDeviceCenter& center, DvdDeviceServices services, CComPtr<IDravionX> control)
    : m_center(center), m_control(std::move(control)) {
  if (services.driveList == nullptr) services.driveList = center.GetDVDDrives();
  CDeviceCenter* c = &center;
  if (!services.removeSelectedDvdItem) {
    // Captures the centre and looks the tree up at each call, so a tree made after this window is
    // still found. The centre has to outlive the page.
    services.removeSelectedDvdItem = [c] {
      if (CDeviceTree* tree = DvdTreeOf(*c)) tree->DeleteSelectedDVDItem();
    };
  }
  if (!services.selectDvdNode) {
    services.selectDvdNode = [c] {
      if (CDeviceTree* tree = DvdTreeOf(*c)) tree->SelectDVDCategory();
    };
  }
  if (!services.addDvdFolder) {
    services.addDvdFolder = [c](const std::string& folder) {
      if (CDeviceTree* tree = DvdTreeOf(*c)) tree->AddDVDFolderItem(folder);
    };
  }
  if (!services.showLeftPane) {
    // The pane shows the left pane again on its own command.
    services.showLeftPane = [this] {
      // The parent is looked up when the service runs, since the page has none yet at
      // construction. The message imitates a click on the pane's own button.
      if (CWindow* parent = m_wnd ? m_wnd->GetParent() : nullptr) {
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(kDvdPaneShowLeftCommand, BN_CLICKED), 0);
      }
    };
  }
  m_wnd = std::make_unique<CDeviceDVDWnd>(std::move(services));
}

CDvdDeviceWindow::~CDvdDeviceWindow() = default;

bool CDvdDeviceWindow::Create(CWindow* parent) {
  if (!m_wnd->CreateIn(parent)) return false;
  // The player needs the page's window, so it is made second. The drives are refreshed last, as
  // CDravionX is the source the drive list is built from.
  m_wnd->CreatePlayer(m_control);
  if (m_wnd->GetPlayer() == nullptr) return false;
  if (CDVDDriveList* drives = m_center.GetDVDDrives()) drives->Refresh();
  return true;
}

SIZE CDvdDeviceWindow::GetDesignSize() const {
  const RECT design = m_wnd->GetDesignRect();
  return SIZE{design.right - design.left, design.bottom - design.top};
}

void CDvdDeviceWindow::ShowLeftButton() {
  m_wnd->ShowLeftButton();
}

void CDvdDeviceWindow::HideLeftButton() {
  m_wnd->HideLeftButton();
}

void CDvdDeviceWindow::RegisterFocus() {
  m_wnd->RegisterFocus();
}

void CDvdDeviceWindow::StopForSession() {
  // The session ends: full screen is left and the disc stops.
  m_wnd->ExitFullScreen();
  if (m_wnd->GetPlayer() != nullptr) m_wnd->Stop();
}

bool CDvdDeviceWindow::RouteAppCommand(WPARAM /*wParam*/, LPARAM lParam) {
  CPopUpPlayBackBK* playback = m_wnd->GetPlayback();
  // Application commands are taken only while full screen is visible; otherwise false reports the
  // command as not handled.
  if (playback == nullptr || !m_wnd->IsFullScreenVisible()) return false;
  return playback->OnAppCommand(lParam) != FALSE;
}

bool CDvdDeviceWindow::IsFullScreen() const {
  CPopUpPlayBackBK* playback = m_wnd->GetPlayback();
  return playback != nullptr && playback->IsFullScreen();
}

void CDvdDeviceWindow::HidePlayer() {
  m_wnd->HidePlayer();
}

void CDvdDeviceWindow::Resume() {
  m_wnd->ShowPlayer();
}

void CDvdDeviceWindow::PlayDvdSource(bool folder) {
  // The kind of source is set before playback is requested, so that the start finds it in place.
  m_wnd->SetFolderSource(folder);
  m_wnd->ShowPlayer();
  m_wnd->StartPlaybackSoon();
}

bool CDvdDeviceWindow::ShowDiscMenu() {
  if (m_wnd->GetPlayer() == nullptr) return false;
  m_wnd->ShowDiscMenu();
  m_wnd->UpdateButtons(FALSE);
  return true;
}

void InstallDvdDeviceWindow(DvdDeviceServices services, std::function<CComPtr<IDravionX>()> control) {
  SetDeviceWindowMaker(DeviceWindowKind::kDVD,
                       [services, control](CDeviceCenter& center) -> std::unique_ptr<IDeviceWindow> {
                         // Each window gets its own copy of the services, so defaults filled in
                         // for one centre do not reach another. The control function is called
                         // once per window; without it a null control is passed.
                         return std::make_unique<CDvdDeviceWindow>(center, services,
                                                                   control ? control() : CComPtr<IDravionX>{});
                       });
  RegisterDeviceCategory({kDeviceKindDVD, kDvdCategoryTextId, kCategoryAfterRoot});
}

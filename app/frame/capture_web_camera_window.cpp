/*
 * Fits the web camera window into the device pane's IDeviceWindow interface. The installed maker
 * builds a CWebCameraDeviceWindow, which owns a host and the camera window that calls back into
 * it. The host answers by calling the functions in the links at the moment of each request, and an
 * absent function gives null, an empty string or no action. Pictures on the camera's own storage
 * go through the device centre's camera list, under the device name that SetDevice hands to both
 * the window and the picture store.
 */
#include "app/frame/capture_web_camera_window.h"

#include <utility>

#include "app/app_settings.h"
#include "capture/base/av_device_enumerator.h"
#include "capture/devices/device_center.h"

namespace {

// The right pane's ShowLeft command, which its device windows send it.
constexpr UINT kWebCameraShowLeftCommand = 9830;

}  // namespace

// ---- the host ------------------------------------------------------------------------------------------

CMediaLibrary* CAppWebCameraHost::GetMediaLibrary() { return m_links.library ? m_links.library() : nullptr; }

IViewerHost* CAppWebCameraHost::GetViewerHost() { return m_links.viewerHost ? m_links.viewerHost() : nullptr; }

// Ownership of the page passes to the function; if none was given, the page is destroyed on
// return.
void CAppWebCameraHost::ShowSinglePage(std::unique_ptr<CWindow> page) {
  if (m_links.showSinglePage) m_links.showSinglePage(std::move(page));
}

void CAppWebCameraHost::ShowLeftPane() {
  // The window is asked for on each call because the host is built before it. The command goes to
  // the window's parent, and SendMessage returns only after the parent has dealt with it.
  CWindow* window = m_window ? m_window() : nullptr;
  CWindow* pane = window ? window->GetParent() : nullptr;
  if (pane) pane->SendMessage(WM_COMMAND, MAKEWPARAM(kWebCameraShowLeftCommand, 0), 0);
}

std::string CAppWebCameraHost::GetCapturePicPath() {
  CAppSettings* settings = m_links.settings ? m_links.settings() : nullptr;
  return settings ? settings->CapturePicPath : std::string();
}

// ---- the camera's pictures ------------------------------------------------------------------------------

int CAppCameraPictures::OpenCurrentCamera() {
  CCameraImport* cameras = m_centre ? m_centre->GetCameraList() : nullptr;
  if (cameras == nullptr || m_name.empty()) return 0;
  // The name is set before the refresh so that the refresh works with the current camera.
  // GetCamera can still be null after opening, so a result of 0 means either no camera or no
  // pictures.
  cameras->SetDeviceName(m_name);
  if (!cameras->RefreshDevices()) return 0;
  cameras->OpenCamera();
  const ImportDeviceRecord* camera = cameras->GetCamera();
  return camera != nullptr ? camera->pictures : 0;
}

void CAppCameraPictures::TransferPictures(HWND /*owner*/) {
  CCameraImport* cameras = m_centre ? m_centre->GetCameraList() : nullptr;
  // Uses the camera the list already holds and neither sets the name nor refreshes, so
  // OpenCurrentCamera has to come first.
  if (cameras != nullptr && cameras->GetCamera() != nullptr) cameras->Transfer();
}

int CAppCameraPictures::GetCurrentKind() {
  CCameraImport* cameras = m_centre ? m_centre->GetCameraList() : nullptr;
  const ImportDeviceRecord* camera = cameras ? cameras->GetCamera() : nullptr;
  // Kind 0 stands for no camera here, as well as for a record whose kind is 0.
  return camera != nullptr ? camera->kind : 0;
}

bool CAppCameraPictures::DeletePicture(const std::string& path) {
  CCameraImport* cameras = m_centre ? m_centre->GetCameraList() : nullptr;
  return cameras != nullptr && cameras->DeletePicture(path);
}

// ---- the window ----------------------------------------------------------------------------------------

CWebCameraDeviceWindow::CWebCameraDeviceWindow(const CaptureDeviceWindowLinks& links, CDeviceCenter* centre) {
  // The host must exist first because the window takes a reference to it. The lambda reads
  // m_window when called, not now, so it gives null until the next line has run.
  m_host = std::make_unique<CAppWebCameraHost>(links, [this]() -> CWindow* { return m_window.get(); }, centre);
  m_window = std::make_unique<CWebCameraWnd>(*m_host);
}

CWebCameraDeviceWindow::~CWebCameraDeviceWindow() {
  // The window goes before the host it calls.
  m_window.reset();
  m_host.reset();
}

bool CWebCameraDeviceWindow::Create(CWindow* parent) {
  const SIZE size = GetDesignSize();
  return m_window->CreateIn(parent, RECT{0, 0, size.cx, size.cy}) != FALSE;
}

// Gives null until Create has made the window, although the object itself exists from
// construction.
CWindow* CWebCameraDeviceWindow::GetWindow() { return m_window->GetSafeHwnd() ? m_window.get() : nullptr; }

// The design rectangle need not start at the origin: one from (10, 20) to (650, 500) gives 640 by
// 480. Create then places the window at 0, 0 with that size.
SIZE CWebCameraDeviceWindow::GetDesignSize() const {
  const RECT& design = m_window->GetDesignRect();
  return SIZE{design.right - design.left, design.bottom - design.top};
}

void CWebCameraDeviceWindow::ShowLeftButton() { m_window->ShowLeftButton(); }
void CWebCameraDeviceWindow::HideLeftButton() { m_window->HideLeftButton(); }
void CWebCameraDeviceWindow::RegisterFocus() { m_window->RegisterFocus(); }

void CWebCameraDeviceWindow::SetDevice(const std::string& name, CAVDeviceEnumerator* devices) {
  m_window->SetDeviceName(name);
  // The picture store needs the same name as the window, since OpenCurrentCamera looks the camera
  // up by it and returns 0 while it is empty.
  m_host->Pictures().SetCameraName(name);
  m_window->SetDevice(devices ? devices->GetDevices() : nullptr);
}

// The tree stops the web camera before it shows the DV window: a running
// continuous snapshot ends and the preview stops.
void CWebCameraDeviceWindow::Stop() {
  StopContinuousSnapshot();
  m_window->StopPreview();
}

// Shown for the selected camera: the pictures on its own storage come over.
void CWebCameraDeviceWindow::OnShown() { m_window->RefreshCapturedPictures(); }

bool CWebCameraDeviceWindow::IsContinuousSnapshot() const { return m_window->IsContinuousSnapshot(); }

void CWebCameraDeviceWindow::StopContinuousSnapshot() {
  // The window offers a toggle, so without this test a call while no snapshot is running would
  // start one.
  if (m_window->IsContinuousSnapshot()) m_window->ToggleContinuousSnapshot();
}

void CWebCameraDeviceWindow::RunImageCaptureSettings() { m_window->RunSnapshotSettings(); }

// ---- installation --------------------------------------------------------------------------------------

void InstallWebCameraWindow(const CaptureDeviceWindowLinks& links) {
  // The links are captured by copy, so the maker stays usable after the caller's object is gone.
  // The centre is supplied each time a window is made.
  SetDeviceWindowMaker(DeviceWindowKind::kWebCamera, [links](CDeviceCenter& centre) -> std::unique_ptr<IDeviceWindow> {
    return std::make_unique<CWebCameraDeviceWindow>(links, &centre);
  });
}

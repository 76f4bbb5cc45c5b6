/*
 * Adapts the audio CD, DV and TV windows to the interface of the right pane and registers the
 * makers that build them. Each maker keeps its own copy of the links; when it runs, the adapter
 * builds a host from them, then the window over that host, and destroys the two in reverse order.
 * Calls from the pane are mostly forwarded to the window, while the window reaches the settings,
 * the library and the main window through its host. The DV and TV adapters use the same host
 * class.
 */
#include "app/frame/capture_device_windows.h"

#include <filesystem>
#include <utility>

#include "app/app_settings.h"
#include "app/frame/app_audio_cd_host.h"
#include "capture/audiocd/device_audio_wnd.h"
#include "capture/base/av_device_enumerator.h"
#include "capture/base/capture_profiles.h"
#include "capture/devices/device_center.h"
#include "library/helpers/library_import.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"

namespace {

// The right pane's ShowLeft command, which its device windows send it.
constexpr UINT kCaptureWindowsShowLeft = 9830;

// Only the extent is kept, not the rectangle's position: left 10, top 10, right 110, bottom 60
// gives 100 by 50.
SIZE CaptureWindowDesignSize(const RECT& design) { return SIZE{design.right - design.left, design.bottom - design.top}; }

}  // namespace

// ---- the DV window's host --------------------------------------------------------------------------

std::string CAppDVCamcorderHost::CaptureVideoFolder() {
  // The settings are asked for on each call and not kept, so the host follows the running program.
  // Without them the folder is empty.
  CAppSettings* settings = m_links.settings ? m_links.settings() : nullptr;
  return settings ? settings->CaptureVideoPath : std::string();
}

std::string CAppDVCamcorderHost::CapturePictureFolder() {
  CAppSettings* settings = m_links.settings ? m_links.settings() : nullptr;
  return settings ? settings->CapturePicPath : std::string();
}

void CAppDVCamcorderHost::AddFileToLibrary(const std::string& file) {
  CMediaLibrary* library = m_links.library ? m_links.library() : nullptr;
  // The leading :: is needed: inside this class the plain name finds this method and hides the
  // library's function.
  if (library) ::AddFileToLibrary(*library, file.c_str());
}

void CAppDVCamcorderHost::ShowMessage(UINT stringId) {
  // Without a main window the box is shown with no owner.
  HWND owner = m_links.mainWindow ? m_links.mainWindow() : nullptr;
  MessageBox(owner, LoadResString(stringId), kAppTitle, MB_OK);
}

void CAppDVCamcorderHost::ShowLeftTree() {
  // The window is fetched through a callback because the host is built before the window exists.
  // With no window or no parent the request is dropped.
  CWindow* window = m_window ? m_window() : nullptr;
  CWindow* pane = window ? window->GetParent() : nullptr;
  // The low word carries the command and the high word is 0, so the parent sees it like a menu
  // command.
  if (pane) pane->SendMessage(WM_COMMAND, MAKEWPARAM(kCaptureWindowsShowLeft, 0), 0);
}

int CAppDVCamcorderHost::LoadProfiles(CCaptureProfiles& profiles) {
  // Without a program folder callback the base class chooses the folder. With one, a program
  // folder of /opt/app gives /opt/app/Profiles, with the shared folder passed as the second
  // choice.
  if (!m_links.programFolder) return IDVCamcorderHost::LoadProfiles(profiles);
  const std::string folder = (std::filesystem::path(m_links.programFolder()) / "Profiles").string();
  return profiles.Load(folder, kCommonProfilesFolder);
}

// ---- audio CD ------------------------------------------------------------------------------------------

CAudioCdDeviceWindow::CAudioCdDeviceWindow(const CaptureDeviceWindowLinks& links, COpticalDriveList* drives) {
  // The settings and the system events are fetched once here and kept as plain pointers, so both
  // must outlive this window. The library and the main window stay callbacks and are asked for at
  // each use.
  CAppAudioCdHost::Links host;
  host.settings = links.settings ? links.settings() : nullptr;
  host.library = links.library;
  host.mainWindow = links.mainWindow;
  host.events = links.events ? links.events() : nullptr;
  host.masterVolume = links.masterVolume;
  m_host = std::make_unique<CAppAudioCdHost>(std::move(host));
  // The window is given a reference to the host, so the host has to exist first.
  m_window = std::make_unique<CDeviceAudioWnd>(*m_host, drives);
}

CAudioCdDeviceWindow::~CAudioCdDeviceWindow() {
  // The window goes before the host it calls.
  m_window.reset();
  m_host.reset();
}

bool CAudioCdDeviceWindow::Create(CWindow* parent) { return m_window->CreateIn(parent) != FALSE; }
// The window object exists from construction on, but callers get null until Create has given it a
// window handle.
CWindow* CAudioCdDeviceWindow::GetWindow() { return m_window->GetSafeHwnd() ? m_window.get() : nullptr; }
SIZE CAudioCdDeviceWindow::GetDesignSize() const { return m_window->GetDesignSize(); }
void CAudioCdDeviceWindow::ShowLeftButton() { m_window->ShowLeftButton(); }
void CAudioCdDeviceWindow::HideLeftButton() { m_window->HideLeftButton(); }
void CAudioCdDeviceWindow::RegisterFocus() { m_window->RegisterFocus(); }
void CAudioCdDeviceWindow::StopForSession() { m_window->StopForSession(); }

bool CAudioCdDeviceWindow::RouteAppCommand(WPARAM wParam, LPARAM lParam) {
  return m_window->RouteAppCommand(wParam, lParam);
}

void CAudioCdDeviceWindow::Hide() { m_window->Hide(); }
void CAudioCdDeviceWindow::LoadDisc() { m_window->LoadDisc(); }
void CAudioCdDeviceWindow::StopPlayback() { m_window->StopPlayback(); }

// ---- DV camcorder ------------------------------------------------------------------------------------

CDVDeviceWindow::CDVDeviceWindow(const CaptureDeviceWindowLinks& links) {
  // The callback reads m_window when it is called, not now, and so answers null until the next
  // statement has run. It holds this, so it must not be used after the adapter is gone.
  m_host = std::make_unique<CAppDVCamcorderHost>(links, [this]() -> CWindow* { return m_window.get(); });
  m_window = std::make_unique<CDVCamcorderWnd>(*m_host);
}

CDVDeviceWindow::~CDVDeviceWindow() {
  // The window refers to the host and so goes first. reset empties the pointer before it deletes
  // the window, so a ShowLeftTree call during the destruction finds no window and does nothing.
  m_window.reset();
  m_host.reset();
}

bool CDVDeviceWindow::Create(CWindow* parent) {
  const SIZE size = GetDesignSize();
  // The window starts at the pane's origin in its design size.
  return m_window->CreateInPane(parent, RECT{0, 0, size.cx, size.cy}) != FALSE;
}

CWindow* CDVDeviceWindow::GetWindow() { return m_window->GetSafeHwnd() ? m_window.get() : nullptr; }
SIZE CDVDeviceWindow::GetDesignSize() const { return CaptureWindowDesignSize(m_window->GetDesignRect()); }
void CDVDeviceWindow::ShowLeftButton() { m_window->ShowLeftButton(); }
void CDVDeviceWindow::HideLeftButton() { m_window->HideLeftButton(); }
void CDVDeviceWindow::RegisterFocus() { m_window->RegisterFocus(); }

// The end of the session (or a power suspend) stops a recording, the tape
// or the capture, as the Stop button does.
void CDVDeviceWindow::StopForSession() { m_window->StopAll(); }

bool CDVDeviceWindow::RouteAppCommand(WPARAM wParam, LPARAM lParam) {
  // The window hands media keys to its video window, which runs them.
  if (!m_window->GetSafeHwnd() || !m_window->IsWindowVisible()) return false;
  // A nonzero answer counts as handled and is reported as true.
  return m_window->SendMessage(WM_APPCOMMAND, wParam, lParam) != 0;
}

void CDVDeviceWindow::SetDevice(const std::string& name, CAVDeviceEnumerator* devices) {
  m_window->SetDeviceName(name);
  // Without an enumerator the window still gets the name, together with a null device list.
  m_window->SetDevice(devices ? devices->GetDevices() : nullptr);
}

// The tree's stop before it shows the web camera: a recording ends (its
// file added), the tape stops; hiding the window then closes the device.
void CDVDeviceWindow::Stop() { m_window->StopAll(); }
bool CDVDeviceWindow::IsRecording() const { return m_window->IsRecording(); }
void CDVDeviceWindow::StopRecording() { m_window->StopRecording(); }
bool CDVDeviceWindow::IsPreviewRunning() const { return m_window->IsPreviewRunning(); }
void CDVDeviceWindow::StartPreview() { m_window->StartPreview(); }
void CDVDeviceWindow::StopPreview() { m_window->StopPreview(); }
void CDVDeviceWindow::ResetMute() { m_window->Mute(false); }
void CDVDeviceWindow::ShowVideoWindow(bool show) { m_window->ShowVideoWindow(show); }
// The device went away while open (the control reported its removal).
bool CDVDeviceWindow::IsDeviceLost() const { return m_window->IsDeviceRemoved(); }

// ---- TV tuner ------------------------------------------------------------------------------------------------

CTVDeviceWindow::CTVDeviceWindow(const CaptureDeviceWindowLinks& links) {
  // With the same host class as the DV window, the tuner gets the same capture folders, library
  // and profiles.
  m_host = std::make_unique<CAppDVCamcorderHost>(links, [this]() -> CWindow* { return m_window.get(); });
  m_window = std::make_unique<CTVTunerWnd>(*m_host);
}

CTVDeviceWindow::~CTVDeviceWindow() {
  // As for the DV window, the window must go while its host still exists.
  m_window.reset();
  m_host.reset();
}

bool CTVDeviceWindow::Create(CWindow* parent) {
  const SIZE size = GetDesignSize();
  return m_window->CreateInPane(parent, RECT{0, 0, size.cx, size.cy}) != FALSE;
}

CWindow* CTVDeviceWindow::GetWindow() { return m_window->GetSafeHwnd() ? m_window.get() : nullptr; }
SIZE CTVDeviceWindow::GetDesignSize() const { return CaptureWindowDesignSize(m_window->GetDesignRect()); }
void CTVDeviceWindow::ShowLeftButton() { m_window->ShowLeftButton(); }
void CTVDeviceWindow::HideLeftButton() { m_window->HideLeftButton(); }
void CTVDeviceWindow::RegisterFocus() { m_window->RegisterFocus(); }
void CTVDeviceWindow::StopForSession() { m_window->StopAll(); }

bool CTVDeviceWindow::RouteAppCommand(WPARAM wParam, LPARAM lParam) {
  // A window not yet created or hidden gets no media key; false tells the caller that the key was
  // not used.
  if (!m_window->GetSafeHwnd() || !m_window->IsWindowVisible()) return false;
  return m_window->SendMessage(WM_APPCOMMAND, wParam, lParam) != 0;
}

void CTVDeviceWindow::SetDevice(const std::string& name, CAVDeviceEnumerator* devices) {
  m_window->SetDeviceName(name);
  m_window->AttachDevices(devices ? devices->GetDevices() : nullptr);
}

void CTVDeviceWindow::Stop() { m_window->StopAll(); }
bool CTVDeviceWindow::IsRecording() const { return m_window->IsRecording(); }
void CTVDeviceWindow::StopRecording() { m_window->StopRecording(); }
void CTVDeviceWindow::SyncChannel() {
  // In any preview state but running, the request is dropped and the window is not called.
  if (m_window->GetPreviewState() == kTvPreviewRunning) m_window->SyncChannel();
}
bool CTVDeviceWindow::IsPreviewRunning() const {
  // Both are required: a running state alone does not count while the window reports no open
  // device.
  return m_window->IsOpen() && m_window->GetPreviewState() == kTvPreviewRunning;
}
// Back in the module: the preview the pane stopped runs again.
void CTVDeviceWindow::StartPreview() { m_window->PlayPause(); }
void CTVDeviceWindow::StopPreview() {
  // The mark is set before the stop, so that it is already in place while StopAll runs. Stop and
  // StopForSession call StopAll without setting it.
  m_window->SetStoppedByPane();
  m_window->StopAll();
}
void CTVDeviceWindow::ResetMute() { m_window->Unmute(); }
void CTVDeviceWindow::ShowVideoWindow(bool show) { m_window->ShowVideoWindow(show); }
bool CTVDeviceWindow::IsDeviceLost() const { return m_window->IsDeviceLost(); }
// Sets the same mark as StopPreview but stops nothing itself.
void CTVDeviceWindow::SetStoppedByModuleChange() { m_window->SetStoppedByPane(); }
void CTVDeviceWindow::SetDeviceIndex(int index) { m_window->SetDeviceIndex(index); }

// ---- installation --------------------------------------------------------------------------------------

void InstallCaptureDeviceWindows(const CaptureDeviceWindowLinks& links) {
  // The lambda holds a copy of the links, so the caller's struct may go once this returns. The
  // callbacks inside are still called later, and what they refer to must live as long as the
  // makers and the windows made from them.
  SetDeviceWindowMaker(DeviceWindowKind::kAudioCD, [links](CDeviceCenter& center) -> std::unique_ptr<IDeviceWindow> {
    return std::make_unique<CAudioCdDeviceWindow>(links, center.GetCDDrives());
  });
  SetDeviceWindowMaker(DeviceWindowKind::kDV, [links](CDeviceCenter&) -> std::unique_ptr<IDeviceWindow> {
    return std::make_unique<CDVDeviceWindow>(links);
  });
  // With TV support the TV category takes position 2 and the audio CD 3; without it the audio CD
  // moves up to 2, so no gap is left.
  int position = 2;
  if (links.tvSupport) {
    SetDeviceWindowMaker(DeviceWindowKind::kTV, [links](CDeviceCenter&) -> std::unique_ptr<IDeviceWindow> {
      return std::make_unique<CTVDeviceWindow>(links);
    });
    // "My TV" after the camera categories.
    RegisterDeviceCategory({kDeviceKindTV, kTvCategoryText, position++});
  }
  // "My Audio CD" among the root's children, after the camera and TV
  // categories.
  RegisterDeviceCategory({kDeviceKindAudioCD, kAudioCdCategoryText, position});
}

void RemoveCaptureDeviceWindows() {
  // An empty function replaces each maker, and with it go the copies of the links. The web
  // camera's maker is cleared too, although InstallCaptureDeviceWindows does not set it, and the
  // TV maker is cleared whether or not TV support was on.
  SetDeviceWindowMaker(DeviceWindowKind::kWebCamera, {});
  SetDeviceWindowMaker(DeviceWindowKind::kAudioCD, {});
  SetDeviceWindowMaker(DeviceWindowKind::kDV, {});
  SetDeviceWindowMaker(DeviceWindowKind::kTV, {});
}

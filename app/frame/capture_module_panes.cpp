/*
 * Implements two container pages that each own one inner device pane and keep it stretched over
 * their client area. OnCreate builds the inner pane, OnSize refits it, and nearly everything else
 * is forwarded to it after a check that it exists, so a call made too early does nothing or
 * answers false or zero. The pages hold no pointer to each other: what the right page needs from
 * the left one, the device tree, it reaches through the device centre both share. That centre is
 * kept by reference and must outlive both pages.
 */
#include "app/frame/capture_module_panes.h"

#include <utility>

#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_right_pane.h"
#include "capture/devices/device_tree.h"

namespace {

// The holding pages have no controls of their own.
const GraphControlRow kCaptureHolderControls[] = {{}};

// Tolerates a missing pane and one whose window is not created yet, because a size change can
// arrive in either state. SWP_NOZORDER makes the null insert-after argument ignored, so resizing
// leaves the stacking order alone.
void PlaceCapturePane(CWindow* pane, int cx, int cy) {
  if (pane && pane->GetSafeHwnd()) pane->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER);
}

}  // namespace

// ---- the left pane ------------------------------------------------------------------------------------

CCaptureModuleLeftPane::CCaptureModuleLeftPane(CDeviceCenter& center, std::function<void()> hideLeft)
    : CModulePane("DeviceLeft", kCaptureHolderControls), m_center(center), m_hideLeft(std::move(hideLeft)) {}

// The inner pane is released while its parent window still exists. DestroyWindow also destroys
// child windows, so the reverse order would take the inner window away under an object still held
// here.
CCaptureModuleLeftPane::~CCaptureModuleLeftPane() {
  m_pane.reset();
  DestroyWindow();
}

int CCaptureModuleLeftPane::OnCreate(const CREATESTRUCT& create) {
  if (CModulePane::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  m_pane = std::make_unique<CDeviceLeftPane>(&m_center, m_hideLeft);
  // The client rectangle lets the pane fill the page from the start. On failure the pointer is
  // cleared, so the forwarding methods see no pane, and -1 makes the creation of the page's window
  // fail too.
  if (!m_pane->Create(this, WS_CHILD | WS_VISIBLE, &client)) {
    m_pane.reset();
    return -1;
  }
  return 0;
}

void CCaptureModuleLeftPane::OnSize(UINT type, int cx, int cy) {
  CModulePane::OnSize(type, cx, cy);
  PlaceCapturePane(m_pane.get(), cx, cy);
}

void CCaptureModuleLeftPane::SelectDVDCategory() {
  if (m_pane) m_pane->SelectDVDCategory();
}

void CCaptureModuleLeftPane::RegisterFocus() {
  if (m_pane && m_pane->GetSafeHwnd()) m_pane->RegisterFocus();
}

// ---- the right pane -----------------------------------------------------------------------------------

CCaptureModuleRightPane::CCaptureModuleRightPane(CDeviceCenter& center, std::function<void()> runVideoSettings)
    : CModulePane("DeviceRight", kCaptureHolderControls),
      m_center(center),
      m_runVideoSettings(std::move(runVideoSettings)) {}

CCaptureModuleRightPane::~CCaptureModuleRightPane() {
  m_pane.reset();
  DestroyWindow();
}

// Same sequence as the left page: base first, then the inner pane at client size, with -1 and an
// empty m_pane if its window cannot be made.
int CCaptureModuleRightPane::OnCreate(const CREATESTRUCT& create) {
  if (CModulePane::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  m_pane = std::make_unique<CDeviceRightPane>(&m_center);
  if (!m_pane->Create(this, WS_CHILD | WS_VISIBLE, &client)) {
    m_pane.reset();
    return -1;
  }
  return 0;
}

void CCaptureModuleRightPane::OnSize(UINT type, int cx, int cy) {
  CModulePane::OnSize(type, cx, cy);
  PlaceCapturePane(m_pane.get(), cx, cy);
}

BOOL CCaptureModuleRightPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Only the low word, the command id, is compared, so the notification code and the sender in
  // lParam do not matter. The command counts as handled even when there is no parent to pass it
  // to.
  if (LOWORD(wParam) == kShowLeftCommand) {
    // The container shows the left pane again.
    if (CWindow* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(kShowLeftCommand, 0), 0);
    return TRUE;
  }
  return CModulePane::OnCommand(wParam, lParam);
}

void CCaptureModuleRightPane::ShowLeftButton() {
  if (m_pane) m_pane->ShowLeftButtons();
}

void CCaptureModuleRightPane::HideLeftButton() {
  if (m_pane) m_pane->HideLeftButtons();
}

void CCaptureModuleRightPane::OnModuleShownAgain() {
  if (!m_pane || !m_pane->GetSafeHwnd()) return;
  // Leaving the module hid the device pane with its devices.
  m_pane->ShowWindow(SW_SHOW);
  // The pane is visible and enabled again before its current device is resumed.
  m_pane->EnableWindow(TRUE);
  m_pane->ResumeCurrentDevice();
}

// These queries answer false while there is no inner pane, so a caller cannot tell "no pane" from
// "not recording" or "not present".
bool CCaptureModuleRightPane::IsDVRecording() const { return m_pane && m_pane->IsDVRecording(); }
bool CCaptureModuleRightPane::IsTVRecording() const { return m_pane && m_pane->IsTVRecording(); }
bool CCaptureModuleRightPane::IsContinuousSnapshot() const { return m_pane && m_pane->IsContinuousSnapshot(); }
bool CCaptureModuleRightPane::HasWebCamera() const { return m_pane && m_pane->HasWebCamera(); }
bool CCaptureModuleRightPane::HasCamcorder() const { return m_pane && m_pane->HasCamcorder(); }

void CCaptureModuleRightPane::StopDVRecording() {
  if (m_pane) m_pane->StopDVRecording();
}

void CCaptureModuleRightPane::SyncTunerChannel() {
  if (m_pane) m_pane->SyncTVChannel();
}

void CCaptureModuleRightPane::StopTVRecording() {
  if (m_pane) m_pane->StopTVRecording();
}

void CCaptureModuleRightPane::StopContinuousSnapshot() {
  if (m_pane) m_pane->StopContinuousSnapshot();
}

void CCaptureModuleRightPane::StopAllDevices() {
  // A pane the container has already disabled has nothing running.
  if (!GetSafeHwnd() || !IsWindowEnabled() || !m_pane) return;
  m_pane->StopAllDevices();
}

// Works without this page's own pane: the tree is looked up afresh on each call, and a missing
// left pane or tree makes the call do nothing.
void CCaptureModuleRightPane::RebuildDeviceTree() {
  CDeviceLeftPane* left = m_center.GetLeftPane();
  if (CDeviceTree* tree = left ? left->GetTree() : nullptr) tree->Rebuild();
}

void CCaptureModuleRightPane::ResetDeviceTree() {
  CDeviceLeftPane* left = m_center.GetLeftPane();
  if (CDeviceTree* tree = left ? left->GetTree() : nullptr) tree->ResetSelection();
}

void CCaptureModuleRightPane::StopForSession(bool tvSupport) {
  if (m_pane) m_pane->StopForSession(tvSupport);
}

bool CCaptureModuleRightPane::RouteAppCommand(WPARAM wParam, LPARAM lParam) {
  return m_pane && m_pane->RouteAppCommand(wParam, lParam);
}

// Does not depend on the inner pane, so the settings can run before it exists, provided a function
// was given.
void CCaptureModuleRightPane::RunVideoCaptureSettings() {
  if (m_runVideoSettings) m_runVideoSettings();
}

void CCaptureModuleRightPane::RunImageCaptureSettings() {
  // The snapshot settings run on the web camera window's record; without
  // that window there is nothing to set.
  if (m_pane) m_pane->RunImageCaptureSettings();
}

LRESULT CCaptureModuleRightPane::SendToWebCamera(UINT message, WPARAM wParam, LPARAM lParam) {
  // The 0 returned without a pane looks the same as a window procedure answering 0.
  return m_pane ? m_pane->SendToWebCamera(message, wParam, lParam) : 0;
}

void CCaptureModuleRightPane::RegisterFocus() {
  if (m_pane && m_pane->GetSafeHwnd()) m_pane->RegisterFocus();
}

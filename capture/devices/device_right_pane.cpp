/*
 * Holds one window per device kind and decides which of them is visible, stopped or resumed.
 * CreateDeviceWindows fills the slots of m_windows, and a slot may stay empty, so the methods look
 * a window up and do nothing, or answer false or 0, when it is missing. Callers set the current
 * kind first and then call ShowKind, which hides the others and shows that one. StopAllDevices
 * stores which previews ran, and ResumeCurrentDevice reads those flags. The no-device flag couples
 * ShowNoDevice and ShowKind with OnPaint, which draws the notice.
 */
#include "capture/devices/device_right_pane.h"

#include <cstdint>
#include <vector>

#include "capture/devices/device_center.h"
#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_layout.h"

namespace {

// The ShowLeft button's pictures (skin folder) and place.
constexpr const char kDeviceShowLeftPicture[] = "ShowLeft";
constexpr int kDeviceShowLeftX = 10;
constexpr int kDeviceShowLeftY = 0;
constexpr UINT kDeviceNoDeviceText = 24491;

const GraphControlRow* DeviceRightControls() {
  // Static, so that the storage handed to MakeGraphControlTable outlives this call and the base
  // class's constructor.
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
                                          {"TreeRect", 4, 0, 0, 0, 0, 0},
                                      });
}

constexpr DeviceWindowKind kDeviceCreationOrder[] = {DeviceWindowKind::kWebCamera, DeviceWindowKind::kAudioCD,
                                                      DeviceWindowKind::kDV, DeviceWindowKind::kTV,
                                                      DeviceWindowKind::kDVD};
constexpr DeviceWindowKind kDeviceLayoutOrder[] = {DeviceWindowKind::kWebCamera, DeviceWindowKind::kDV,
                                                    DeviceWindowKind::kTV, DeviceWindowKind::kAudioCD,
                                                    DeviceWindowKind::kDVD};

}  // namespace

CDeviceRightPane::CDeviceRightPane(CDeviceCenter* center, const char* section)
    : CGraphWnd(section, DeviceRightControls()), m_currentKind(kDeviceKindWebCamera), m_center(center) {}

CDeviceRightPane::~CDeviceRightPane() {
  // Another pane that has registered with the centre in the meantime is not unregistered.
  if (m_center && m_center->GetRightPane() == this) m_center->SetRightPane(nullptr);
  for (auto& window : m_windows) {
    // Each window is destroyed before the object that owns it is released, and all of them before
    // the page, which is their parent.
    if (window && window->GetWindow() && window->GetWindow()->GetSafeHwnd()) window->GetWindow()->DestroyWindow();
    window.reset();
  }
  if (m_showLeft && m_showLeft->GetSafeHwnd()) m_showLeft->DestroyWindow();
  m_showLeft.reset();
  DestroyWindow();
}

IDeviceWindow* CDeviceRightPane::GetDeviceWindow(DeviceWindowKind kind) const {
  // The kind's numeric value is the slot index, so each kind must lie below kDeviceWindowKinds.
  return m_windows[static_cast<std::size_t>(kind)].get();
}

int CDeviceRightPane::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  // Registered before the device windows are made, so that one which asks the centre for its right
  // pane during creation finds it.
  if (m_center) m_center->SetRightPane(this);
  CreateDeviceWindows();
  return 0;
}

// Makes the windows that are still missing. Filled slots are skipped, so a further call leaves
// existing windows alone and can add, for example, the one whose maker was installed later.
void CDeviceRightPane::CreateDeviceWindows() {
  // Without a centre this counts as TV support, but the loop then makes nothing, because a maker
  // needs a centre to work on.
  const bool tv = !m_center || m_center->HasTVSupport();
  for (DeviceWindowKind kind : kDeviceCreationOrder) {
    auto& slot = m_windows[static_cast<std::size_t>(kind)];
    if (slot) continue;
    if (kind == DeviceWindowKind::kTV && !tv) continue;
    const DeviceWindowMaker& maker = GetDeviceWindowMaker(kind);
    if (!maker || !m_center) continue;
    std::unique_ptr<IDeviceWindow> window = maker(*m_center);
    // A window that cannot be made or created is left out.
    if (!window || !window->Create(this) || !window->GetWindow()) continue;
    // Hidden until ShowKind picks it; the slot takes ownership only after the creation has
    // succeeded.
    window->GetWindow()->ShowWindow(SW_HIDE);
    slot = std::move(window);
  }
}

// Both dimensions must reach the design size before a window is moved. With a design of 400 x 300,
// a page of 500 x 280 leaves the window as it was, while 500 x 300 makes it fill the page.
void CDeviceRightPane::LayoutDeviceWindows(int cx, int cy) {
  for (DeviceWindowKind kind : kDeviceLayoutOrder) {
    IDeviceWindow* window = GetDeviceWindow(kind);
    CWindow* wnd = window ? window->GetWindow() : nullptr;
    if (!wnd || !wnd->GetSafeHwnd()) continue;
    const SIZE design = window->GetDesignSize();
    // Smaller than its design the window keeps its size.
    if (cx >= design.cx && cy >= design.cy) wnd->MoveWindow(0, 0, cx, cy, TRUE);
  }
}

// Hiding the audio CD or DVD window first tells the object to end its own work, then hides the
// window. This happens even if the window was already hidden, since ShowKind hides the other kinds
// without asking which was visible.
void CDeviceRightPane::ShowWindowOf(DeviceWindowKind kind, bool show) {
  IDeviceWindow* window = GetDeviceWindow(kind);
  if (!window) return;
  if (!show && kind == DeviceWindowKind::kAudioCD) window->Hide();
  // The DVD page's picture lies in a window of its own over the page: the
  // page hides it and stops the disc.
  if (!show && kind == DeviceWindowKind::kDVD) window->HidePlayer();
  if (CWindow* wnd = window->GetWindow(); wnd && wnd->GetSafeHwnd()) wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

bool CDeviceRightPane::IsShown(DeviceWindowKind kind) const {
  IDeviceWindow* window = GetDeviceWindow(kind);
  CWindow* wnd = window ? window->GetWindow() : nullptr;
  return wnd && wnd->GetSafeHwnd() && wnd->IsWindowVisible();
}

std::string CDeviceRightPane::NoDeviceText() { return LoadResString(kDeviceNoDeviceText); }

// Hiding gives only the audio CD and DVD windows a chance to stop, so the web camera and DV
// windows are stopped explicitly afterwards. The current kind is left as it was; m_noDevice alone
// makes OnPaint draw the notice, and ShowKind clears it.
void CDeviceRightPane::ShowNoDevice() {
  using K = DeviceWindowKind;
  for (K kind : {K::kWebCamera, K::kDV, K::kTV, K::kAudioCD, K::kDVD}) ShowWindowOf(kind, false);
  if (IDeviceWindow* camera = GetDeviceWindow(K::kWebCamera)) camera->Stop();
  if (IDeviceWindow* dv = GetDeviceWindow(K::kDV)) dv->Stop();
  m_noDevice = true;
  if (GetSafeHwnd()) Invalidate();
}

// Brings the page in line with m_currentKind: the other windows are hidden before the chosen one
// is shown, so two never overlap. For TV and DVD a missing window ends the case early and what was
// visible stays visible. An unknown kind changes nothing but the notice.
void CDeviceRightPane::ShowKind() {
  using K = DeviceWindowKind;
  const bool wasNoDevice = m_noDevice;
  m_noDevice = false;
  // The page is repainted to remove the notice, since a device window need not cover the whole
  // page.
  if (wasNoDevice && GetSafeHwnd()) Invalidate();
  switch (m_currentKind) {
    case kDeviceKindWebCamera:
      for (K kind : {K::kTV, K::kDV, K::kAudioCD, K::kDVD}) ShowWindowOf(kind, false);
      ShowWindowOf(K::kWebCamera, true);
      if (IDeviceWindow* camera = GetDeviceWindow(K::kWebCamera)) camera->OnShown();
      break;
    case kDeviceKindDV:
      for (K kind : {K::kWebCamera, K::kAudioCD, K::kTV, K::kDVD}) ShowWindowOf(kind, false);
      ShowWindowOf(K::kDV, true);
      break;
    case kDeviceKindTV:
      if (!GetDeviceWindow(K::kTV)) break;
      for (K kind : {K::kWebCamera, K::kAudioCD, K::kDV, K::kDVD}) ShowWindowOf(kind, false);
      ShowWindowOf(K::kTV, true);
      break;
    case kDeviceKindAudioCD:
      for (K kind : {K::kTV, K::kDV, K::kDVD, K::kWebCamera}) ShowWindowOf(kind, false);
      ShowWindowOf(K::kAudioCD, true);
      // The disc is loaded after the window is shown, so selecting the audio CD kind again reads
      // the disc again.
      if (IDeviceWindow* audio = GetDeviceWindow(K::kAudioCD)) audio->LoadDisc();
      break;
    case kDeviceKindDVD:
      // Only when a DVD window was made.
      if (!GetDeviceWindow(K::kDVD)) break;
      for (K kind : {K::kWebCamera, K::kAudioCD, K::kDV, K::kTV}) ShowWindowOf(kind, false);
      ShowWindowOf(K::kDVD, true);
      break;
    default:
      break;
  }
}

void CDeviceRightPane::SetWebCameraDevice(const std::string& name, CAVDeviceEnumerator* devices) {
  if (IDeviceWindow* window = GetDeviceWindow(DeviceWindowKind::kWebCamera)) window->SetDevice(name, devices);
}

void CDeviceRightPane::SetDVDevice(const std::string& name, CAVDeviceEnumerator* devices) {
  if (IDeviceWindow* window = GetDeviceWindow(DeviceWindowKind::kDV)) window->SetDevice(name, devices);
}

void CDeviceRightPane::SetTVDevice(const std::string& name, CAVDeviceEnumerator* devices) {
  if (IDeviceWindow* window = GetDeviceWindow(DeviceWindowKind::kTV)) window->SetDevice(name, devices);
}

// Hides the page and quiets the devices when the module is left. Only DV and TV previews are
// remembered for ResumeCurrentDevice; each call overwrites the flags, so they describe the latest
// stop. A page that has no window or is disabled is left untouched, flags included.
void CDeviceRightPane::StopAllDevices() {
  if (!GetSafeHwnd() || !IsWindowEnabled()) return;
  ShowWindow(SW_HIDE);
  if (IDeviceWindow* audio = GetDeviceWindow(DeviceWindowKind::kAudioCD)) audio->StopPlayback();
  if (IDeviceWindow* dv = GetDeviceWindow(DeviceWindowKind::kDV)) {
    // Read before StopPreview, because afterwards the preview would no longer count as running.
    m_dvPreviewWasRunning = dv->IsPreviewRunning();
    if (m_dvPreviewWasRunning) dv->StopPreview();
    dv->ResetMute();
    dv->ShowVideoWindow(false);
  }
  if (IDeviceWindow* tv = GetDeviceWindow(DeviceWindowKind::kTV)) {
    m_tvPreviewWasRunning = tv->IsPreviewRunning();
    if (m_tvPreviewWasRunning) {
      // The mark is set before the preview stops, so that the TV window already knows the reason
      // when StopPreview runs.
      tv->SetStoppedByModuleChange();
      tv->StopPreview();
    }
    tv->ResetMute();
    tv->ShowVideoWindow(false);
  }
  if (IDeviceWindow* dvd = GetDeviceWindow(DeviceWindowKind::kDVD)) dvd->HidePlayer();
}

// Restarts only the device of the current kind, and a DV or TV preview only if StopAllDevices
// found it running. The video window is shown again in either case. The page itself was hidden by
// StopAllDevices and is not shown here; that remains with the caller.
void CDeviceRightPane::ResumeCurrentDevice() {
  if (m_currentKind == kDeviceKindDV) {
    if (IDeviceWindow* dv = GetDeviceWindow(DeviceWindowKind::kDV)) {
      if (m_dvPreviewWasRunning) dv->StartPreview();
      dv->ShowVideoWindow(true);
    }
  } else if (m_currentKind == kDeviceKindTV) {
    if (IDeviceWindow* tv = GetDeviceWindow(DeviceWindowKind::kTV)) {
      if (m_tvPreviewWasRunning) tv->StartPreview();
      tv->ShowVideoWindow(true);
    }
  } else if (m_currentKind == kDeviceKindDVD) {
    if (IDeviceWindow* dvd = GetDeviceWindow(DeviceWindowKind::kDVD)) dvd->Resume();
  }
}

// The page's button is made on first use and reused afterwards. If the page has no window yet, no
// button is made for it, but the device windows are still told to show theirs.
void CDeviceRightPane::ShowLeftButtons() {
  if (m_showLeft && m_showLeft->GetSafeHwnd()) {
    m_showLeft->ShowWindow(SW_SHOW);
    m_showLeft->EnableWindow(TRUE);
  } else if (GetSafeHwnd()) {
    m_showLeft = std::make_unique<CGraphButton>(static_cast<int>(ID_DEVICE_SHOW_LEFT));
    m_showLeft->LoadImages({}, kDeviceShowLeftPicture);
    m_showLeft->SetToolTip(static_cast<int>(IDS_DEVICE_SHOW_LEFT_TIP));
    m_showLeft->CreateAt(this, kDeviceShowLeftX, kDeviceShowLeftY);
  }
  for (auto& window : m_windows) {
    if (window) window->ShowLeftButton();
  }
}

void CDeviceRightPane::HideLeftButtons() {
  if (m_showLeft && m_showLeft->GetSafeHwnd()) {
    // Hidden and disabled rather than destroyed, so the next ShowLeftButtons finds the same
    // button.
    m_showLeft->ShowWindow(SW_HIDE);
    m_showLeft->EnableWindow(FALSE);
  }
  for (auto& window : m_windows) {
    if (window) window->HideLeftButton();
  }
}

bool CDeviceRightPane::IsContinuousSnapshot() const {
  IDeviceWindow* camera = GetDeviceWindow(DeviceWindowKind::kWebCamera);
  return camera && camera->IsContinuousSnapshot();
}

bool CDeviceRightPane::IsDVRecording() const {
  IDeviceWindow* dv = GetDeviceWindow(DeviceWindowKind::kDV);
  return dv && dv->IsRecording();
}

bool CDeviceRightPane::IsTVRecording() const {
  IDeviceWindow* tv = GetDeviceWindow(DeviceWindowKind::kTV);
  return tv && tv->IsRecording();
}

void CDeviceRightPane::StopDVRecording() {
  if (IDeviceWindow* dv = GetDeviceWindow(DeviceWindowKind::kDV)) dv->StopRecording();
}

void CDeviceRightPane::StopTVRecording() {
  if (IDeviceWindow* tv = GetDeviceWindow(DeviceWindowKind::kTV)) tv->StopRecording();
}

void CDeviceRightPane::SyncTVChannel() {
  if (IDeviceWindow* tv = GetDeviceWindow(DeviceWindowKind::kTV)) tv->SyncChannel();
}

void CDeviceRightPane::StopContinuousSnapshot() {
  if (IDeviceWindow* camera = GetDeviceWindow(DeviceWindowKind::kWebCamera)) camera->StopContinuousSnapshot();
}

// The web camera window is not among those stopped here. The caller supplies the TV switch; the
// centre is not asked for it.
void CDeviceRightPane::StopForSession(bool tvSupport) {
  using K = DeviceWindowKind;
  for (K kind : {K::kAudioCD, K::kDV, K::kTV, K::kDVD}) {
    if (kind == K::kTV && !tvSupport) continue;
    if (IDeviceWindow* window = GetDeviceWindow(kind)) window->StopForSession();
  }
}

bool CDeviceRightPane::ShowDvdDiscMenu() {
  IDeviceWindow* dvd = GetDeviceWindow(DeviceWindowKind::kDVD);
  return dvd != nullptr && dvd->ShowDiscMenu();
}

// The first visible window in the order DVD, TV, DV, audio CD decides alone: if it answers false,
// that is the result and the later ones are not asked. The web camera window is not offered the
// key.
bool CDeviceRightPane::RouteAppCommand(WPARAM wParam, LPARAM lParam) {
  using K = DeviceWindowKind;
  // A DVD playing full screen takes the keys even while its pane is
  // hidden behind the full-screen window.
  IDeviceWindow* dvd = GetDeviceWindow(K::kDVD);
  if (dvd && dvd->IsFullScreen()) return dvd->RouteAppCommand(wParam, lParam);
  for (K kind : {K::kDVD, K::kTV, K::kDV, K::kAudioCD}) {
    if (IsShown(kind)) return GetDeviceWindow(kind)->RouteAppCommand(wParam, lParam);
  }
  return false;
}

bool CDeviceRightPane::RunImageCaptureSettings() {
  IDeviceWindow* camera = GetDeviceWindow(DeviceWindowKind::kWebCamera);
  if (!camera) return false;
  camera->RunImageCaptureSettings();
  return true;
}

LRESULT CDeviceRightPane::SendToWebCamera(UINT message, WPARAM wParam, LPARAM lParam) {
  IDeviceWindow* camera = GetDeviceWindow(DeviceWindowKind::kWebCamera);
  CWindow* wnd = camera ? camera->GetWindow() : nullptr;
  return wnd && wnd->GetSafeHwnd() ? wnd->SendMessage(message, wParam, lParam) : 0;
}

void CDeviceRightPane::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  LayoutDeviceWindows(cx, cy);
}

void CDeviceRightPane::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  RECT rect{};
  std::int32_t value = 0;
  RECT client{};
  GetClientRect(&client);
  if (GetLayout().FindRect("TreeRect", &rect, &value)) {
    // The same growth as in the left pane: with a design 600 wide and a client area 640 wide, the
    // right edge moves out by 40.
    rect.right += client.right - GetLayout().GetDesignWidth();
    rect.bottom += client.bottom - GetLayout().GetDesignHeight();
    dc.FillSolidRect(rect, static_cast<COLORREF>(value));
  }
  if (!m_noDevice) return;
  // The notice, in the middle of the page (the device windows are hidden).
  LOGFONT font{};
  InitLogFont(&font, -13, 0, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
  std::unique_ptr<CFont> made = CFont::CreateFontIndirect(font);
  // If no font can be made, the notice is still drawn, in the font the dc already has.
  CFont* previous = made ? dc.SelectObject(made.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  RECT text = client;
  dc.DrawText(NoDeviceText(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The old font goes back before `made` is destroyed at the end of the method, so the dc never
  // holds a deleted font.
  if (previous) dc.SelectObject(previous);
}

BOOL CDeviceRightPane::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == ID_DEVICE_SHOW_LEFT) {
    // The frame shows the left pane again (the pane's button or a
    // window's own).
    if (CWindow* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DEVICE_SHOW_LEFT, 0), 0);
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

// Only windows visible at the moment of the call take part, so the registration fits the kind
// shown then and has to be repeated when another kind is shown.
void CDeviceRightPane::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (m_showLeft && m_showLeft->GetSafeHwnd()) focus.AddControl(this, m_showLeft.get(), nullptr);
  for (auto& window : m_windows) {
    CWindow* wnd = window ? window->GetWindow() : nullptr;
    if (wnd && wnd->GetSafeHwnd() && wnd->IsWindowVisible()) window->RegisterFocus();
  }
}

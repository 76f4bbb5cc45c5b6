/*
 * Runs the window that previews, records and snaps pictures from a DV camcorder or a USB capture
 * device. SetDevice finds the device by name and builds its settings, OpenDevice connects the
 * control and starts the preview, and the commands then act on the tape, the recording or the
 * mixer. Recording state is kept by the m_events object, which also receives the control's events
 * through this window. Ending a recording may pump messages while the writer drains, so m_ending
 * makes closing or reopening wait until that is over. Hiding or destroying the window releases the
 * device.
 */
#include "capture/camera/dv_camcorder_wnd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "capture/base/av_control_wrapper.h"
#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"
#include "capture/camera/capture_snapshot.h"
#include "capture/camera/capture_writer_wait.h"
#include "capture/camera/show_left_button.h"
#include "capture/camera/dv_recording_names.h"
#include "capture/sheet/capture_settings_sheet.h"
#include "components/audio/audio_mixer.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/device_lock.h"
#include "idl/messages.h"
#include "platform/win/drive_model.h"
#include "platform/win/trace_file.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/system/system_state.h"
#include "platform/ui/window/messages.h"
#include "platform/win/temp_file.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

// The window's own message: hide after the device went away (posted, so
// that the control is not closed inside its own event delivery).
constexpr UINT kDvHideAfterRemoval = WM_USER + 0x2D1;
// A close or reopen asked while the writer was awaited: done now.
constexpr UINT kDvCloseAfterWriter = WM_USER + 0x2D6;

constexpr UINT kDvToolTipRecord = 12418;
constexpr UINT kDvToolTipStop = 12309;
constexpr UINT kDvToolTipSnapshot = 12421;
constexpr UINT kDvToolTipMute = 12305;
// Negative, so GDI matches it against the character height and not the cell height.
constexpr LONG kDvTimeFontHeight = -11;

// Control properties used here.
constexpr int kDvPropTimeCodeState = 1;
constexpr int kDvPropCaptureSize = 26;
constexpr int kDvPropAfterPreviewA = 27;
constexpr int kDvPropAfterPreviewB = 28;
constexpr int kDvPropRecordSize = 29;
constexpr int kDvPropAudioIndex = 87;
constexpr int kDvPropAudioInputs = 88;
constexpr int kDvPropRecordVolume = 96;
constexpr int kDvPropHasTape = 100;
constexpr int kDvPropTapeMode = 101;
constexpr int kDvPropWriterWait = 112;
constexpr int kDvPropAudioInput = 355;
constexpr int kDvPropTempFolder = 456;
constexpr int kDvMicrophoneInput = 4099;
// A success code: FAILED() does not catch it, so a caller that must wait for the writer has to
// compare for this value, as EndRecording does.
constexpr HRESULT kDvStopStillWriting = 7;

// The row storage is static so that it outlives this call, whose result goes to the base class
// constructor. The names are what the buttons and rectangles are looked up by later, and the
// command ids are what OnCommand switches on, so a change here has to be made there too.
const GraphControlRow* DvCamcorderTable() {
  static std::vector<GraphControlRow> table;
  InstallGraphScrollBarMaker();
  const auto id = [](UINT value) { return static_cast<std::int32_t>(value); };
  return MakeGraphControlTable(table, {
    {"Top", 3, 0, 0, 0, 0, 0},
    {"ViewRect", 4, 0, 0, 0, 0, 0},
    {"Control", 3, 0, 0, 0, 0, 0},
    {"Scroll_Play", 2, id(kDvTimeElement), 0, 0, 0, 0},
    {"Record", 0, id(kDvCmdRecordButton), id(kDvToolTipRecord), 0, 0, 0},
    {"DVPlayPause", 0, id(kDvCmdPlayPauseButton), id(kIdsPlay), 0, 0, 0},
    {"Stop", 0, id(kDvCmdStopButton), id(kDvToolTipStop), 0, 0, 0},
    {"FastBackward", 0, id(kDvCmdRewindButton), 0, 0, 0, 0},
    {"FastForward", 0, id(kDvCmdFastForwardButton), 0, 0, 0, 0},
    {"SnapShot", 0, id(kDvCmdSnapshot), id(kDvToolTipSnapshot), 0, 0, 0},
    {"Setting", 0, id(kDvCmdSettings), id(IDS_CAPTURE_SETTINGS_CAPTION), 0, 0, 0},
    {"Rect_Time", 4, 0, 0, 0, 0, 0},
    {"Audio", 0, id(kDvCmdMuteButton), id(kDvToolTipMute), 0, 0, 0},
    {"Scroll_AudioControl", 2, id(kDvVolumeBar), 0, 0, 0, 0},
  });
}

LOGFONT DvTimeFont() {
  LOGFONT font{};
  font.lfHeight = kDvTimeFontHeight;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  // The structure starts zeroed and at most size - 1 characters are copied, so the face name stays
  // terminated.
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  return font;
}

// Puts the value together byte by byte, lowest first, so neither alignment nor the machine's byte
// order matters: 78 56 34 12 gives 0x12345678.
std::uint32_t DvReadRecordU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The program's capture control behind IAvControl.
class CDvAvCaptureOps : public IDVCaptureOps {
 public:
  // A null control fails the cast as well and is answered with E_NOINTERFACE, as is a control of
  // another type.
  HRESULT StartRecord(IAvControl* control, const CCaptureProfile* profile, const std::string& file) override {
    auto* capture = dynamic_cast<CAvCaptureControl*>(control);
    if (capture == nullptr) return E_NOINTERFACE;
    if (profile == nullptr) return E_INVALIDARG;
    return capture->StartRecord(file, profile->Data());
  }
  // Ends the recording first and the preview after it. While the writer still drains, the preview
  // is left running and kDvStopStillWriting is returned; the caller then has to wait and call Stop
  // again to get the preview stopped.
  HRESULT Stop(IAvControl* control) override {
    auto* capture = dynamic_cast<CAvCaptureControl*>(control);
    if (capture == nullptr) return E_NOINTERFACE;
    if (capture->StopRecord() == kAvStopDraining) return kDvStopStillWriting;
    return capture->StopPreview();
  }
  HRESULT RecordPercent(IAvControl* control, int* percent) override {
    auto* capture = dynamic_cast<CAvCaptureControl*>(control);
    if (capture == nullptr) return E_NOINTERFACE;
    return capture->GetRecordPercent(percent);
  }
  HRESULT GrabStill(IAvControl* control, std::vector<std::uint8_t>* dib) override {
    auto* capture = dynamic_cast<CAvCaptureControl*>(control);
    if (capture == nullptr) return E_NOINTERFACE;
    return capture->GrabStill(dib);
  }
};

// A tape operation that fails leaves the tape where it was; the trace
// says so.
void DvTraceTape(const char* operation, HRESULT result) {
  if (FAILED(result)) WriteTrace(0, "The tape did not %s (0x%08X)\n", operation, static_cast<unsigned>(result));
}

// GetRecordedFile returns a reference, so its empty answer needs a string that outlives the call.
const std::string& DvEmptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

// ---- the host's defaults ------------------------------------------------------------------------

std::tm IDVCamcorderHost::LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Drops the last character, taken to be the trailing separator: "/tmp/" becomes "/tmp", while a
// path of one character such as "/" is left whole.
std::string IDVCamcorderHost::TemporaryFolder() {
  std::string folder = GetTempPath();  // the user's own temporary folder
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

void IDVCamcorderHost::RefreshFreeSpace(CCaptureSettings& settings) {
  settings.UpdateFreeSpace(CaptureVideoFolder(), CDriveModel());
}

// The sheet works directly on the record passed in, so it may be changed even when false is
// returned; OnSettings therefore passes a copy. The folder string is lent to the sheet by address
// and has to live until DoModal returns.
bool IDVCamcorderHost::RunSettingsSheet(CWindow* owner, CCaptureSettings& edited, CAVControl* control,
                                        const CCaptureProfiles& profiles) {
  CCapSettingSheet sheet(LoadResString(IDS_CAPTURE_SETTINGS_CAPTION), 0, owner);
  sheet.SetSettings(&edited);
  sheet.SetDevice(control);
  sheet.SetFormatObject(&profiles);
  std::string folder = CaptureVideoFolder();
  CaptureSheetServices services;
  services.captureVideoFolder = &folder;
  sheet.SetServices(services);
  return sheet.DoModal() == IDOK;
}

// This is a system-wide setting, not one of this window, so each false must be followed by a true.
// m_screenSaverHeld keeps that pairing. The last argument of 0 leaves the user's profile
// unwritten.
void IDVCamcorderHost::AllowScreenSaver(bool allow) {
  SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, allow ? TRUE : FALSE, nullptr, 0);
}

int IDVCamcorderHost::LoadProfiles(CCaptureProfiles& profiles) { return profiles.Load(); }

std::unique_ptr<IDVCaptureOps> MakeDVCaptureOps() { return std::make_unique<CDvAvCaptureOps>(); }

// ---- construction -----------------------------------------------------------------------------------

CDVCamcorderWnd::CDVCamcorderWnd(IDVCamcorderHost& host)
    : CGraphWnd("DeviceDV", DvCamcorderTable()),
      m_host(host),
      m_ops(MakeDVCaptureOps()),
      m_deviceList(std::make_unique<CAVDeviceList>()) {}

// Destroying the window here, while the object is still a CDVCamcorderWnd, lets its messages reach
// this class's OnDestroy. The two calls after it cover a window that was not created; repeated on
// a closed device they find nothing left to close.
CDVCamcorderWnd::~CDVCamcorderWnd() {
  DestroyWindow();
  CloseDevice();
  m_video.Destroy();
}

// Null brings back the program's own capture operations, so m_ops can be used without a null test.
void CDVCamcorderWnd::SetCaptureOps(std::unique_ptr<IDVCaptureOps> ops) {
  m_ops = ops ? std::move(ops) : MakeDVCaptureOps();
}

// Null when the skin has no such button or the element is of another type; callers have to test
// for it.
CGraphButton* CDVCamcorderWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// Builds the skin's controls through the base class, opens the mixers and leaves the device
// buttons disabled. Answering -1 to WM_CREATE makes the creation of the window fail.
int CDVCamcorderWnd::OnCreate(const CREATESTRUCT& create) {
  m_toolTip = std::make_unique<CToolTipCtrl>();
  m_toolTipScope = std::make_unique<CGraphToolTipScope>(m_toolTip.get());
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();
  if (auto* time = dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kDvTimeElement)))) {
    time->EnableWindow(FALSE);
  }
  m_micMixer = std::make_unique<CAudioMixer>();
  m_micMixerOpen = m_micMixer->Open(GetSafeHwnd(), MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
  m_waveMixer = std::make_unique<CAudioMixer>();
  m_waveMixerOpen = m_waveMixer->Open(GetSafeHwnd(), MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
  m_volumeBar = dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kDvVolumeBar)));
  if (m_volumeBar != nullptr) m_volumeBar->SetRange(0, 100, FALSE);
  // Starts unmuted and writes that to the mixer, which is why the mixers are opened above. The bar
  // stays disabled until ApplyVolumeControls enables it for a device.
  m_muted = 0;
  ApplyMute();
  if (m_volumeBar != nullptr) m_volumeBar->EnableWindow(FALSE);
  // Without this rectangle there is no place for the picture, so the window is refused.
  // "Rect_Time" below is optional: its result is not tested.
  if (!layout.FindRect("ViewRect", &m_video.DesignRect())) {
    WriteTrace(0, "The DV window cannot be made: the skin has no \"ViewRect\"\n");
    return -1;
  }
  layout.FindRect("Rect_Time", &m_designTimeRect);
  m_timeRect = m_designTimeRect;
  // Nothing to drive until a device is open.
  for (const char* name : {"DVPlayPause", "Stop", "FastBackward", "FastForward", "SnapShot", "Record", "Setting"}) {
    EnableButton(name, false);
  }
  return 0;
}

// The device is closed before the video window goes, because the control was given that window's
// handle to show its preview in. Both happen before the base class handles the destruction.
void CDVCamcorderWnd::OnDestroy() {
  CloseDevice();
  m_video.Destroy();
  m_toolTipScope.reset();
  CGraphWnd::OnDestroy();
}

// ---- the pane's calls -----------------------------------------------------------------------------

BOOL CDVCamcorderWnd::CreateInPane(CWindow* parent, const RECT& rect) {
  return Create(parent, WS_CHILD | WS_CLIPCHILDREN, &rect);
}

// Clears the flag that makes OnRecord and RestartPreviewIfShown refuse to work. It opens no
// device; that is left to SetDevice or OpenDevice.
void CDVCamcorderWnd::ShowInPane() {
  if (GetSafeHwnd() == nullptr) return;
  m_hidden = false;
  ShowWindow(SW_SHOW);
}

void CDVCamcorderWnd::HideInPane() {
  if (GetSafeHwnd() == nullptr) return;
  ShowWindow(SW_HIDE);
  // A window already hidden gets no WM_SHOWWINDOW: close the device anyway.
  m_paneFlag = 1;
  // For a window that was visible, OnShowWindow has done these steps already; the second pass
  // finds the device closed.
  Mute(false);
  CloseDevice();
  m_video.Destroy();
}

void CDVCamcorderWnd::FocusWindow() {
  if (GetSafeHwnd() != nullptr) SetFocus();
}

// Registers the page first and then its controls. Elements that the skin lacks are passed over,
// and the button that shows the left pane is added only while it is shown.
void CDVCamcorderWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (m_showLeft.IsShown()) focus.AddControl(this, m_showLeft.Button(), nullptr);
  CGraphLayout& layout = GetLayout();
  if (auto* time = dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kDvTimeElement)))) {
    focus.AddControl(this, time, time);
  }
  for (const char* name :
       {"Record", "DVPlayPause", "Stop", "FastBackward", "FastForward", "SnapShot", "Setting", "Audio"}) {
    if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
  }
  if (m_volumeBar != nullptr) focus.AddControl(this, m_volumeBar, m_volumeBar);
}

// ---- state ------------------------------------------------------------------------------------------------

CAVControl* CDVCamcorderWnd::GetCurrentWrapper() const { return m_deviceList->GetCurrent(); }

// The pointer is borrowed from the current wrapper and is null when no device is open. CloseDevice
// clears the list that owns the wrappers, so code that lets messages run must hold a shared
// reference instead, as EndRecording does.
IAvControl* CDVCamcorderWnd::Control() const {
  CAVControl* wrapper = GetCurrentWrapper();
  return wrapper != nullptr ? wrapper->GetControl() : nullptr;
}

IAvControl* CDVCamcorderWnd::GetCurrentControl() { return Control(); }

// Null without an open device and also when the wrapper has no tape transport to offer, so having
// a control does not imply having a transport.
IAvTransport* CDVCamcorderWnd::Transport() const {
  CAVControl* wrapper = GetCurrentWrapper();
  return wrapper != nullptr ? wrapper->GetTransport() : nullptr;
}

// Until a device has been set up there is no events object, and the answer is false.
bool CDVCamcorderWnd::IsRecording() { return m_events && m_events->IsRecording(); }

const std::string& CDVCamcorderWnd::GetRecordedFile() const {
  return m_events ? m_events->FileName() : DvEmptyText();
}

const std::string& CDVCamcorderWnd::GetTimeText() const { return m_timeText; }

// Answers -1 when no device is open, a property cannot be read or the tape mode is not one listed
// here. A USB device counts as playing, and asking also clears its time text. A camcorder without
// a tape answers the remembered m_cameraState; with a tape the mode is read from the device each
// time.
int CDVCamcorderWnd::GetTransportState() {
  IAvControl* control = Control();
  if (control == nullptr) return -1;
  if (m_deviceKind == kDvKindUsbCapture) {
    SetTimeText("");
    return kTransportPlaying;
  }
  int tape = -1;
  if (FAILED(control->GetValue(kDvPropHasTape, &tape))) return -1;
  if (tape == 0) return m_cameraState;
  if (tape != 1) return -1;
  int mode = 0;
  if (FAILED(control->GetValue(kDvPropTapeMode, &mode))) return -1;
  switch (mode) {
    case kTapeModePlay:
      return kTransportPlaying;
    case kTapeModeStop:
      return kTransportStopped;
    case kTapeModeFreeze:
      return kTransportPaused;
    case kTapeModeFastForward:
      return kTransportFastForward;
    case kTapeModeRewind:
      return kTransportRewind;
    default:
      return -1;
  }
}

// m_cameraState is kept only for devices without a tape to ask, since GetTransportState reads the
// mode of a tape from the control. The events object is told in both cases.
void CDVCamcorderWnd::SetTransportState(int state) {
  if (m_cameraMode != 0 || m_deviceKind == kDvKindUsbCapture) m_cameraState = state;
  if (m_events) m_events->SetTransportState(state);
}

// Returns early on unchanged text, so the same time code arriving again causes no repaint. An
// empty time rectangle, as with a skin that has none, is not invalidated either.
void CDVCamcorderWnd::SetTimeText(const std::string& text) {
  if (text == m_timeText) return;
  m_timeText = text;
  if (GetSafeHwnd() != nullptr && m_timeRect.right > m_timeRect.left) InvalidateRect(&m_timeRect, TRUE);
}

// ---- IDVEventHost -------------------------------------------------------------------------------------------

bool CDVCamcorderWnd::HasTransport() { return Control() != nullptr && Transport() != nullptr; }

// False covers both a missing device and a failed read; the value should be used only when true is
// returned.
bool CDVCamcorderWnd::GetControlProperty(int id, int* value) {
  IAvControl* control = Control();
  return control != nullptr && SUCCEEDED(control->GetValue(id, value));
}

void CDVCamcorderWnd::OnTimeTextChanged(const std::string& text) { SetTimeText(text); }

void CDVCamcorderWnd::AddFileToLibrary(const std::string& file) { m_host.AddFileToLibrary(file); }

void CDVCamcorderWnd::HideWindow() {
  // Set at once, ahead of the posted message, so that OnRecord and RestartPreviewIfShown already
  // refuse to work in the meantime.
  m_hidden = true;
  if (GetSafeHwnd() != nullptr) PostMessage(kDvHideAfterRemoval);
}

void CDVCamcorderWnd::ShowMessage(UINT stringId) { m_host.ShowMessage(stringId); }

void CDVCamcorderWnd::EnableButton(const char* name, bool enable) {
  if (CGraphButton* button = GetButton(name)) button->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

void CDVCamcorderWnd::SetButtonPressed(const char* name, bool pressed, UINT tooltipStringId) {
  CGraphButton* button = GetButton(name);
  if (button == nullptr) return;
  button->SetCheck(pressed ? TRUE : FALSE);
  button->SetToolTip(static_cast<int>(tooltipStringId));
}

void CDVCamcorderWnd::RefreshFreeSpace(CCaptureSettings& settings) { m_host.RefreshFreeSpace(settings); }

void CDVCamcorderWnd::OnControlEvent(UINT code, int value, std::span<const std::uint8_t> data) {
  if (!m_events) return;
  // A device state change ends a recording without adding it; the file the
  // control finished still belongs in the library.
  const bool wasRecording = m_events->IsRecording();
  // Copied, and taken before the event is passed on, since handling it may end the recording and
  // change what m_events reports.
  const std::string file = m_events->FileName();
  m_events->OnControlEvent(code, value, data);
  if (code == AV_EVENT_DEVICE_STATE && wasRecording && !m_events->IsRecording() && !file.empty() && m_settings &&
      m_settings->CaptureTo == 0) {
    m_host.AddFileToLibrary(file);
  }
}

// ---- choosing and opening the device --------------------------------------------------------------------

void CDVCamcorderWnd::SetDeviceName(const std::string& name) { m_deviceName = name; }

// Picks the device named by SetDeviceName from the given list, builds new settings for it and
// opens it. The profiles and settings are made as locals and swapped in only after the device was
// found, so an early return keeps the previous records; m_videoIndex is then -1, which makes
// OpenDevice do nothing.
void CDVCamcorderWnd::SetDevice(IAvDevices* devices) {
  if (IsRecording()) {
    // The recording is ended before the device list changes, and the user is told only after that.
    OnDeviceNotify();
    m_host.ShowMessage(kIdsDvModeChangeStopsRecording);
  }
  m_devices = devices;
  m_noDeviceYet = 0;
  if (m_deviceList->GetCount() == 0) m_video.Destroy();
  m_videoIndex = -1;
  if (devices == nullptr) return;
  // Devices that come and go reach the window as WM_DEVICE_NOTIFY.
  if (GetSafeHwnd() != nullptr) devices->SetNotifyWindow(GetSafeHwnd());

  auto profiles = std::make_unique<CCaptureProfiles>();
  if (m_host.LoadProfiles(*profiles) == 0) {
    WriteTrace(0, "The DV window opens nothing: the encoding profiles cannot be loaded\n");
    return;
  }

  // The picked device: the video device of exactly that name.
  int videoCount = 0;
  if (FAILED(devices->GetVideoDeviceCount(&videoCount)) || videoCount <= 0) return;
  int kind = kDvKindCamcorder;
  // The loop goes on after a match, so when two devices carry the same name the later one is
  // taken.
  for (int i = 0; i < videoCount; ++i) {
    std::string name;
    if (FAILED(devices->GetVideoDeviceName(i, &name)) || name != m_deviceName) continue;
    m_videoIndex = i;
    std::shared_ptr<IAvMoniker> moniker;
    int type = 0;
    if (SUCCEEDED(devices->GetVideoDevice(i, &moniker)) && moniker &&
        SUCCEEDED(devices->GetDeviceKind(*moniker, &type))) {
      kind = (type == kAvDeviceKindUsb || type == kAvDeviceKindUsbOther) ? kDvKindUsbCapture : kDvKindCamcorder;
    }
  }
  if (m_videoIndex < 0) return;

  auto settings = std::make_unique<CCaptureSettings>(
      kind == kDvKindUsbCapture ? kCaptureDeviceWebCamera : kCaptureDeviceDV, 1);
  settings->Profiles = profiles.get();
  int audioCount = 0;
  if (FAILED(devices->GetAudioDeviceCount(&audioCount))) audioCount = 0;
  for (int i = 0; i < audioCount; ++i) {
    std::string name;
    if (SUCCEEDED(devices->GetAudioDeviceName(i, &name)) && !settings->AddAudioDeviceName(name)) break;
  }
  // -1 stands for no audio device chosen yet: the first whose name contains "USB" is taken,
  // otherwise the first in the list. With "Line In" and "USB Mic" the choice is 1.
  if (settings->AudioDevice == -1) {
    settings->AudioDevice = 0;
    for (int i = 0; i < settings->AudioDeviceCount; ++i) {
      if (settings->AudioDeviceNames[static_cast<std::size_t>(i)].find("USB") != std::string::npos) {
        settings->AudioDevice = i;
        break;
      }
    }
  }
  // A stored index may point past the devices present now: 3 with two devices becomes 0. With none
  // it becomes 0 too, and OpenDevice turns a count of zero into -1, meaning no audio.
  if (settings->AudioDevice >= settings->AudioDeviceCount) settings->AudioDevice = 0;
  settings->CurrentProfile = profiles->GetAt(settings->ProfileId);

  // A different device kind or record: the open device is not this one.
  if (m_deviceKind != kind) m_openVideoIndex = -1;
  m_deviceKind = kind;
  // Swapping moves ownership but not the objects, so the profile pointers stored in the settings
  // stay valid. The old records now sit in the locals and live until this function returns, which
  // is after the events object that read them has been replaced.
  m_profiles.swap(profiles);
  m_settings.swap(settings);
  // The events read the new record (the old one is gone).
  m_events = std::make_unique<CDVCaptureEvents>(this, m_settings.get(), m_deviceKind);
  OpenDevice();
}

// Opens the chosen video and audio devices and starts the preview. Each failure after the close
// below leaves no device open; it is safe to call again, since a device that is already open with
// the same indexes is left running.
void CDVCamcorderWnd::OpenDevice() {
  if (m_devices == nullptr || !m_settings || m_videoIndex < 0) return;
  // The wait in EndRecording is still using the old control. The flag makes EndRecording post
  // kDvCloseAfterWriter, and WindowProc then decides between closing and opening.
  if (m_ending) {
    m_closeAfterWriter = true;
    return;
  }
  const int audioIndex = m_settings->AudioDeviceCount > 0 ? m_settings->AudioDevice : -1;
  // Both indexes must match: a new audio device alone, say 1 in place of 0, also closes and
  // reopens the device.
  if (m_deviceList->GetCurrent() != nullptr && m_openVideoIndex == m_videoIndex && m_openAudioIndex == audioIndex) {
    return;
  }
  CloseDevice();
  // Made only after CloseDevice, which still needs the old object to finish a recording. The state
  // fields below are reset for the same fresh start.
  m_events = std::make_unique<CDVCaptureEvents>(this, m_settings.get(), m_deviceKind);
  m_hidden = false;
  m_cameraMode = 0;
  m_cameraState = kTransportStopped;
  m_paneFlag = 1;

  std::shared_ptr<IAvMoniker> video;
  std::shared_ptr<IAvMoniker> audio;
  if (FAILED(m_devices->GetVideoDevice(m_videoIndex, &video)) || !video) return;
  if (audioIndex >= 0) m_devices->GetAudioDevice(audioIndex, &audio);
  // Comes before the control is created, because the control is given this window's handle for its
  // preview.
  m_video.Create(*this, 0, this);

  // Another process holds the device: nothing opens, silently.
  if (auto* named = dynamic_cast<CAvDeviceMoniker*>(video.get())) {
    std::unique_ptr<CDeviceMutex> held;
    // The lock is looked up by LockId, or by Id when that is empty. The handle is only a test and
    // is released at the end of this block.
    OpenDeviceMutex(named->LockId().empty() ? named->Id() : named->LockId(), &held);
    if (held) {
      WriteTrace(0, "OpenControl: the device is in use (0x%08X)\n", static_cast<unsigned>(kDvDeviceInUse));
      m_video.Destroy();
      return;
    }
  }
  auto wrapper = std::make_unique<CAVControl>(m_videoIndex);
  WriteTrace(1, "OpenControl[%d] b\n", m_videoIndex);
  const HRESULT created = wrapper->Create(video, m_videoIndex, audio, audioIndex, GetSafeHwnd(),
                                          m_video.IsOpen() ? m_video.Window()->GetSafeHwnd() : nullptr, m_host.RegistryPath());
  WriteTrace(1, "OpenControl e\n");
  if (FAILED(created)) {
    m_video.Destroy();
    return;
  }
  if (SUCCEEDED(CreateDVCaptureEventSink(this, &m_sink))) wrapper->Advise(m_sink);
  // Add takes the owning pointer by reference and may empty it, so the plain address is noted
  // first. When Add refuses the wrapper and leaves it here, it is closed below.
  CAVControl* current = wrapper.get();
  if (m_deviceList->Add(wrapper) != S_OK) {
    if (wrapper) wrapper->Close();
    m_video.Destroy();
    return;
  }
  m_deviceList->SetCurrent(current->GetId());
  IAvControl* control = current->GetControl();
  control->SetValue(kDvPropAudioIndex, audioIndex);
  // 640 goes into the high 16 bits and 480 into the low ones: 0x028001E0.
  if (m_deviceKind == kDvKindUsbCapture) control->SetValue(kDvPropCaptureSize, (640 << 16) | 480);
  const std::string temp = m_host.TemporaryFolder();
  control->SetValueData(kDvPropTempFolder, temp.data(), temp.size());
  int volume = -1;
  // Written only when the stored volume differs or the current one cannot be read.
  if (FAILED(control->GetValue(kDvPropRecordVolume, &volume)) || volume != m_settings->RecordVolume) {
    control->SetValue(kDvPropRecordVolume, m_settings->RecordVolume);
  }
  WriteTrace(1, "StartPreview b\n");
  const HRESULT previewed = control->StartPreview();
  WriteTrace(1, "StartPreview e\n");
  if (FAILED(previewed)) {
    // Everything is taken down and the window hidden before the message appears, so nothing half
    // open is left behind while the user reads it.
    CloseDevice();
    m_video.Destroy();
    if (GetSafeHwnd() != nullptr) ShowWindow(SW_HIDE);
    m_host.ShowMessage(kIdsDvOpenDeviceFailed);
    return;
  }
  m_previewRunning = true;
  // Noted only once the preview runs. After a failed attempt the indexes are still -1 from
  // CloseDevice, so the next call tries again and does not take the device for open.
  m_openVideoIndex = m_videoIndex;
  m_openAudioIndex = audioIndex;
  ++m_openCount;
  m_video.Place(*this);
  control->SetValue(kDvPropAfterPreviewB, 0);
  control->SetValue(kDvPropAfterPreviewA, 0);
  EnableButton("Setting", true);
  SetButtonsForDevice();

  // The flag tells CloseDevice that the screen saver was turned off here and has to be allowed
  // again.
  m_host.AllowScreenSaver(false);
  m_screenSaverHeld = true;
  if (m_deviceKind == kDvKindUsbCapture) {
    int inputs = 0;
    control->GetValue(kDvPropAudioInputs, &inputs);
    // The first input that reports the microphone type is selected; when none does, the device
    // keeps the input it has.
    for (int i = 0; i < inputs; ++i) {
      int type = 0;
      if (SUCCEEDED(control->GetAudioInputType(i, &type)) && type == kDvMicrophoneInput) {
        control->SetValue(kDvPropAudioInput, i);
        break;
      }
    }
    // Set again because the write above was made before the input was selected.
    control->SetValue(kDvPropRecordVolume, m_settings->RecordVolume);
  }
}

// Sets the buttons to what the opened device can do. A USB device has a live picture and no tape,
// so it gets snapshot and record but no transport or volume. For a camcorder the tape property
// decides: with a tape the buttons follow its mode, and of the tape modes only play enables
// Record; without one the live camera is used. When the property cannot be read the buttons stay
// as they are.
void CDVCamcorderWnd::SetButtonsForDevice() {
  IAvControl* control = Control();
  if (control == nullptr) return;
  if (m_deviceKind == kDvKindUsbCapture) {
    for (const char* name : {"DVPlayPause", "Stop", "FastBackward", "FastForward"}) EnableButton(name, false);
    m_cameraState = kTransportPlaying;
    SetTimeText("");
    EnableButton("SnapShot", true);
    EnableButton("Record", true);
    ApplyVolumeControls(false);
    return;
  }
  int tape = -1;
  if (FAILED(control->GetValue(kDvPropHasTape, &tape))) return;
  if (tape == 1) {
    int mode = 0;
    control->GetValue(kDvPropTapeMode, &mode);
    if (mode == kTapeModePlay) {
      EnableButton("DVPlayPause", true);
      SetButtonPressed("DVPlayPause", true, kIdsPause);
      for (const char* name : {"FastBackward", "FastForward", "Stop", "SnapShot", "Record"}) EnableButton(name, true);
    } else if (mode == kTapeModeFastForward || mode == kTapeModeRewind) {
      SetButtonPressed("DVPlayPause", false, kIdsPlay);
      for (const char* name : {"DVPlayPause", "FastBackward", "FastForward", "Stop"}) EnableButton(name, true);
      EnableButton("Record", false);
    } else {
      SetButtonPressed("DVPlayPause", false, kIdsPlay);
      for (const char* name : {"DVPlayPause", "FastBackward", "FastForward", "Stop"}) EnableButton(name, true);
      EnableButton("SnapShot", false);
      EnableButton("Record", false);
    }
    ApplyVolumeControls(true);
  } else if (tape == 0) {
    for (const char* name : {"FastBackward", "FastForward", "DVPlayPause", "Stop"}) EnableButton(name, false);
    EnableButton("SnapShot", true);
    EnableButton("Record", true);
    // From here on OnPlayPause, StopAll and CloseDevice treat the camcorder as a live source and
    // leave the transport alone. OpenDevice sets the mode back to 0.
    m_cameraMode = 1;
    m_cameraState = kTransportPlaying;
    ApplyVolumeControls(true);
  }
}

// Disabling puts the bar at 0 and leaves the mixer untouched. Enabling first writes the mute state
// to the mixer and then shows the mixer's own volume on the bar.
void CDVCamcorderWnd::ApplyVolumeControls(bool enable) {
  if (m_volumeBar != nullptr) m_volumeBar->EnableWindow(enable ? TRUE : FALSE);
  EnableButton("Audio", enable);
  if (!enable) {
    if (m_volumeBar != nullptr) m_volumeBar->SetPos(0, TRUE);
    return;
  }
  ApplyMute();
  ReadMixerVolume();
}

// Releases the device in a fixed order: the recording is finished while the control still exists,
// the tape and the capture are stopped, the event sink is cut off, and only then are the wrappers
// dropped. With nothing open it only resets the fields, so it may be called repeatedly.
void CDVCamcorderWnd::CloseDevice() {
  if (m_ending) {
    // The wait for the writer below uses the control: closed once it
    // returned.
    m_closeAfterWriter = true;
    return;
  }
  if (IsRecording()) FinishRecording();
  if (m_deviceList->GetCount() > 0) {
    // The device notification's handling: the tape stops, the capture ends.
    IAvControl* control = Control();
    // Only a camcorder playing from tape has a tape to stop; a live camera is skipped through
    // m_cameraMode.
    if (control != nullptr && m_deviceKind == kDvKindCamcorder && m_cameraMode == 0 && Transport() != nullptr) {
      DvTraceTape("stop", Transport()->Stop());
    }
    if (control != nullptr) m_ops->Stop(control);
    if (m_events) m_events->SetTransportState(kTransportStopped);
  }
  // The wrapper was given the same sink, so it is detached before this window's reference is
  // dropped and no event can reach the window through it afterwards.
  if (m_sink) m_sink->Detach();
  m_sink.reset();
  m_deviceList->Clear();
  m_previewRunning = false;
  m_openVideoIndex = -1;
  m_openAudioIndex = -1;
  if (m_screenSaverHeld) {
    m_host.AllowScreenSaver(true);
    m_screenSaverHeld = false;
  }
}

// IsWindowVisible is false also when a parent is hidden, so no preview is started in a pane that
// cannot be seen. A failed start is recorded in m_previewRunning and OnPlayPause tries again for a
// tape.
void CDVCamcorderWnd::RestartPreviewIfShown() {
  IAvControl* control = Control();
  if (control == nullptr || m_hidden || GetSafeHwnd() == nullptr || !IsWindowVisible()) return;
  m_previewRunning = SUCCEEDED(control->StartPreview());
}

// A running recording is finished first, because stopping the capture directly would bypass the
// events object that tracks it.
void CDVCamcorderWnd::StopPreview() {
  IAvControl* control = Control();
  if (control == nullptr) return;
  if (IsRecording()) FinishRecording();
  m_ops->Stop(control);
  m_previewRunning = false;
}

// Starts the preview without asking whether the window is visible, unlike RestartPreviewIfShown.
void CDVCamcorderWnd::StartPreview() {
  IAvControl* control = Control();
  if (control == nullptr) return;
  m_previewRunning = SUCCEEDED(control->StartPreview());
  m_video.Place(*this);
}

// Reads the device record and compares its stream kind field. No device or an unreadable record
// gives 0, so the device is then treated as not MPEG.
int CDVCamcorderWnd::IsMpegDevice() {
  IAvControl* control = Control();
  if (control == nullptr) return 0;
  std::vector<std::uint8_t> record(kAvDeviceRecordBytes, 0);
  if (FAILED(control->GetValueData(kAvPropDeviceRecord, record.data(), record.size()))) return 0;
  return DvReadRecordU32(record.data() + kAvDeviceRecordStreamKindOffset) ==
                 static_cast<std::uint32_t>(kAvStreamKindMpeg)
             ? 1
             : 0;
}

// ---- transport ---------------------------------------------------------------------------------------------

void CDVCamcorderWnd::Wind(bool forward) {
  IAvTransport* transport = Transport();
  if (Control() == nullptr || transport == nullptr) return;
  // From play the tape winds at play speed with the picture going on;
  // otherwise it takes its fastest wind.
  const bool playing = m_events && m_events->TransportState() == kTransportPlaying;
  HRESULT wound = E_FAIL;
  // Once the state below says that the tape winds, a second press no longer counts as playing and
  // takes the fastest wind.
  if (playing) {
    wound = forward ? transport->PlayFastForward(kAvTransportPlaySpeed) : transport->PlayRewind(kAvTransportPlaySpeed);
  } else {
    wound = forward ? transport->FastForward() : transport->Rewind();
  }
  // A refused wind returns before the state is changed, so the state goes on describing what the
  // tape was doing.
  if (FAILED(wound)) {
    DvTraceTape("wind", wound);
    return;
  }
  if (m_events) m_events->SetTransportState(forward ? kTransportFastForward : kTransportRewind);
}

// Toggles between play and pause on a tape. Without a tape there is nothing to pause, so the live
// preview is started again instead.
void CDVCamcorderWnd::OnPlayPause() {
  m_paneFlag = 1;
  IAvControl* control = Control();
  if (control == nullptr) return;
  if (m_cameraMode != 0 || m_deviceKind == kDvKindUsbCapture) {
    RestartPreviewIfShown();
    m_cameraState = kTransportPlaying;
    return;
  }
  const int state = m_events ? m_events->TransportState() : kTransportStopped;
  IAvTransport* transport = Transport();
  if (state == kTransportPlaying) {
    if (transport != nullptr) DvTraceTape("pause", transport->Pause());
    if (m_events) m_events->SetTransportState(kTransportPaused);
    return;
  }
  // StopPreview or an ended recording may have left the preview off, and the tape would then play
  // without a picture.
  if (!m_previewRunning) m_previewRunning = SUCCEEDED(control->StartPreview());
  if (transport != nullptr) DvTraceTape("play", transport->Play());
  if (m_events) m_events->SetTransportState(kTransportPlaying);
  EnableButton("DVPlayPause", true);
  SetButtonPressed("DVPlayPause", true, kIdsPause);
  for (const char* name : {"Stop", "FastBackward", "FastForward", "SnapShot", "Record"}) EnableButton(name, true);
}

// Finishes a recording and then stops what the device does. For a tape only the transport stops
// and the preview is left as it is; for a live source the capture itself is stopped and the
// preview started again if the window is shown.
void CDVCamcorderWnd::StopAll() {
  if (IsRecording()) FinishRecording();
  IAvControl* control = Control();
  if (control == nullptr) return;
  if (m_deviceKind == kDvKindCamcorder && m_cameraMode == 0) {
    if (IAvTransport* transport = Transport()) DvTraceTape("stop", transport->Stop());
    if (m_events) m_events->SetTransportState(kTransportStopped);
    EnableButton("DVPlayPause", true);
    SetButtonPressed("DVPlayPause", false, kIdsPlay);
    return;
  }
  m_ops->Stop(control);
  m_previewRunning = false;
  RestartPreviewIfShown();
}

void CDVCamcorderWnd::StopRecording() {
  if (IsRecording()) FinishRecording();
}

// The argument is true when CaptureTo is 0, the case in which OnRecord gave the recording a file
// name. Without a recording the call does nothing, so callers may repeat it.
void CDVCamcorderWnd::FinishRecording() {
  if (!m_events || !m_events->IsRecording()) return;
  m_events->FinishRecording(m_settings && m_settings->CaptureTo == 0);
  SetTimeText("");
}

// Serves WM_DEVICE_NOTIFY and also SetDevice, which uses it to end a running recording before
// switching to another device.
void CDVCamcorderWnd::OnDeviceNotify() {
  IAvControl* control = Control();
  int timeCodeState = 0;
  if (control != nullptr) control->GetValue(kDvPropTimeCodeState, &timeCodeState);
  if (IsRecording()) FinishRecording();
  if (control == nullptr) return;
  if ((m_deviceKind == kDvKindCamcorder && Transport() != nullptr) || m_deviceKind == kDvKindUsbCapture) {
    StopAll();
    SetTransportState(kTransportStopped);
  }
}

// ---- recording ---------------------------------------------------------------------------------------------

void CDVCamcorderWnd::OnRecord() {
  // The Record command is a toggle: during a recording it finishes it, otherwise it prepares the
  // file name, profile and frame size and starts one. A hidden window refuses both.
  if (m_hidden) return;
  if (IsRecording()) {
    FinishRecording();
    return;
  }
  IAvControl* control = Control();
  if (control == nullptr || !m_settings || !m_events) return;
  const std::string folder = m_host.CaptureVideoFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::tm now = m_host.LocalTime();
  // A USB device given CaptureTo 1 is set back to 0, so it records into a named file. For other
  // values than 0 the name stays empty.
  if (m_deviceKind == kDvKindUsbCapture && m_settings->CaptureTo == 1) m_settings->CaptureTo = 0;
  std::string file;
  if (m_settings->CaptureTo == 0) file = DvFreeFileName(DvRecordingBaseName(folder, now, m_settings->VideoFormat));

  // The order matters here: the stream kind goes into the choice of the profile id, and the
  // profile is looked up by that id.
  const bool mpeg = IsMpegDevice() != 0;
  m_settings->MpegDevice = mpeg ? 1 : 0;
  m_settings->ProfileId =
      DvRecordingProfileId(m_settings->ProfileId, m_settings->VideoFormat, m_deviceKind, mpeg);
  // May be null when the profiles are missing; CDvAvCaptureOps::StartRecord then answers
  // E_INVALIDARG and the failure path below is taken.
  const CCaptureProfile* profile = m_profiles ? m_profiles->GetAt(m_settings->ProfileId) : nullptr;
  m_settings->CurrentProfile = profile;
  if (m_deviceKind == kDvKindUsbCapture && m_settings->VideoFormat == 0) {
    control->SetValue(kDvPropRecordSize, DvRecordFrameSize(m_settings->ProfileCombIndex));
  }

  const HRESULT started = m_ops->StartRecord(control, profile, file);
  if (FAILED(started)) {
    WriteTrace(0, "The recording into \"%s\" did not start (0x%08X)\n", file.c_str(), static_cast<unsigned>(started));
    // BeginRecording has not been called yet, so StopAll sees no recording to finish and only
    // stops the device.
    StopAll();
    m_video.Place(*this);
    m_host.ShowMessage(kIdsDvRecordFailed);
    return;
  }
  m_events->BeginRecording(file, 2);
  m_video.Place(*this);
  // Until EndRecording, Stop is the one of these buttons left enabled, so neither the settings nor
  // the tape position can be changed from them under a running recording.
  for (const char* name : {"DVPlayPause", "Record", "SnapShot", "Setting", "FastBackward", "FastForward"}) {
    EnableButton(name, false);
  }
  EnableButton("Stop", true);
}

// Stops the capture, waits for the writer if it is still busy, restores the preview and enables
// the buttons again. Messages run during the wait, so this may be entered again or the device may
// be asked to close; m_ending turns away the first and defers the second.
void CDVCamcorderWnd::EndRecording() {
  // Held across the wait for the writer, which answers messages.
  CAVControl* wrapper = GetCurrentWrapper();
  const std::shared_ptr<IAvControl> held = wrapper != nullptr ? wrapper->ControlRef() : nullptr;
  IAvControl* control = held.get();
  if (control == nullptr || m_ending) return;
  m_ending = true;
  if (m_ops->Stop(control) == kDvStopStillWriting) {
    control->SetValue(kDvPropWriterWait, 0);
    // The writer is waited for as long as its percent moves: how long the
    // rest of the queue takes depends on the machine (a slow one encodes far
    // behind the device), and a file given up on while still being written
    // would go to the library unfinished and keep the next recording from
    // starting.
    WaitForCaptureWriter(*m_ops, control, m_writerWaitBound, CaptureWriterWait::kWhileMoving);
    // The first Stop left the preview running because the writer was busy; this one goes on to
    // stop it.
    m_ops->Stop(control);
  }
  m_previewRunning = false;
  m_ending = false;
  // Read and cleared in one step, so the request does not carry over to the next recording. The
  // work is posted and not done here, because the callers further up may still be using the
  // device.
  const bool closing = std::exchange(m_closeAfterWriter, false);
  if (closing && GetSafeHwnd() != nullptr) PostMessage(kDvCloseAfterWriter);
  // No preview is started when the device is about to be closed or is gone.
  if (!closing && !IsDeviceRemoved()) RestartPreviewIfShown();
  m_video.Place(*this);

  EnableButton("Setting", true);
  // With a tape, Record and SnapShot are not enabled here; OnPlayPause does that once the tape
  // plays. A live source can record again at once, and has nothing left to stop.
  if (m_deviceKind == kDvKindCamcorder && m_cameraMode == 0) {
    EnableButton("FastBackward", true);
    EnableButton("FastForward", true);
    EnableButton("DVPlayPause", true);
    SetButtonPressed("DVPlayPause", false, kIdsPlay);
  } else {
    EnableButton("Stop", false);
    EnableButton("Record", true);
    EnableButton("SnapShot", true);
  }
}

// ---- snapshot, settings, volume --------------------------------------------------------------------

void CDVCamcorderWnd::OnSnapshot() {
  IAvControl* control = Control();
  if (control == nullptr) return;
  const std::string file =
      TakeCaptureSnapshot(*m_ops, control, m_host, [](const std::string& folder, const std::tm& now) {
        return DvFreeFileName(DvSnapshotBaseName(folder, now));
      });
  if (!file.empty()) m_lastSnapshot = file;
}

// Loads the stored settings again and lets the sheet edit a copy, so cancelling leaves the
// window's own record untouched. The MPEG flag is read afresh from the device before the copy is
// made.
void CDVCamcorderWnd::OnSettings() {
  if (!m_settings || !m_profiles) return;
  m_settings->Load();
  m_settings->MpegDevice = IsMpegDevice();
  CCaptureSettings edited = *m_settings;
  if (m_host.RunSettingsSheet(this, edited, GetCurrentWrapper(), *m_profiles)) {
    *m_settings = edited;
    ApplySettings();
    Invalidate();
  }
  // Done after cancelling too, since the sheet may have covered the picture.
  if (m_video.IsOpen()) m_video.Window()->Invalidate();
}

// Saves the edited settings and brings the running device in line with them. The profile is looked
// up again because its id may have changed, and the volume is written directly because OpenDevice
// returns early when the devices are the same.
void CDVCamcorderWnd::ApplySettings() {
  if (!m_settings) return;
  m_settings->Save();
  if (m_profiles) m_settings->CurrentProfile = m_profiles->GetAt(m_settings->ProfileId);
  if (IAvControl* control = Control()) control->SetValue(kDvPropRecordVolume, m_settings->RecordVolume);
  // Reopens only when the devices changed.
  OpenDevice();
}

// Writes m_muted to the master control or to the wave line, as the host decides. With no wave
// mixer open only the button shows the state.
void CDVCamcorderWnd::ApplyMute() {
  if (m_host.UsesMasterVolume()) {
    CAudioMixer::SetMasterMute(m_muted);
  } else if (m_waveMixerOpen) {
    m_waveMixer->SetMute(m_muted);
  }
  if (CGraphButton* audio = GetButton("Audio")) audio->SetCheck(m_muted != 0 ? TRUE : FALSE);
}

void CDVCamcorderWnd::Mute(bool mute) {
  m_muted = mute ? 1 : 0;
  ApplyMute();
}

// Moves the bar to the mixer's volume, limited to the bar's range of 0 to 100. For the wave line
// the first of the two channel values is shown. If there is nothing to read, the bar stays where
// it is.
void CDVCamcorderWnd::ReadMixerVolume() {
  if (m_volumeBar == nullptr) return;
  int volume = 0;
  if (m_host.UsesMasterVolume()) {
    if (CAudioMixer::GetMasterVolume(&volume) != MMSYSERR_NOERROR) return;
  } else {
    if (!m_waveMixerOpen) return;
    int right = 0;
    m_waveMixer->GetVolume(&volume, &right);
  }
  m_volumeBar->SetPos(std::clamp(volume, 0, 100), TRUE);
}

// Follows changes made outside this window by updating the bar, m_muted and the button. Nothing is
// written back to the mixer, which would only announce another change. In master mode the id is
// not looked at and both values are read again.
void CDVCamcorderWnd::OnMixerChange(LPARAM controlId) {
  if (m_host.UsesMasterVolume()) {
    int mute = 0;
    if (CAudioMixer::GetMasterMute(&mute) == MMSYSERR_NOERROR) m_muted = mute != 0 ? 1 : 0;
    ReadMixerVolume();
    if (CGraphButton* audio = GetButton("Audio")) audio->SetCheck(m_muted != 0 ? TRUE : FALSE);
    return;
  }
  if (!m_waveMixerOpen) return;
  const int id = static_cast<int>(controlId);
  if (id == m_waveMixer->GetVolumeControlId()) {
    ReadMixerVolume();
  } else if (id == m_waveMixer->GetMuteControlId()) {
    m_muted = m_waveMixer->GetMute() != 0 ? 1 : 0;
    if (CGraphButton* audio = GetButton("Audio")) audio->SetCheck(m_muted != 0 ? TRUE : FALSE);
  }
}

// Takes the position from the bar and not from the scroll message, and sets both channels alike,
// so a balance set elsewhere is lost.
void CDVCamcorderWnd::OnVolumeScroll() {
  if (m_volumeBar == nullptr) return;
  const int volume = std::clamp(m_volumeBar->GetPos(), 0, 100);
  if (m_host.UsesMasterVolume()) {
    CAudioMixer::SetMasterVolume(volume);
  } else if (m_waveMixerOpen) {
    m_waveMixer->SetVolume(volume, volume);
  }
}

void CDVCamcorderWnd::StepVolume(bool up) {
  if (m_volumeBar == nullptr) return;
  const int volume = DvSteppedVolume(m_volumeBar->GetPos(), up);
  if (m_host.UsesMasterVolume()) {
    CAudioMixer::SetMasterVolume(volume);
  } else if (m_waveMixerOpen) {
    m_waveMixer->SetVolume(volume, volume);
  }
  // The bar is moved here as well, so the step shows at once and the next one starts from it even
  // when no mixer is open.
  m_volumeBar->SetPos(volume, TRUE);
}

// ---- messages ---------------------------------------------------------------------------------------

void CDVCamcorderWnd::RunCommand(UINT id) { OnCommand(MAKEWPARAM(id, 0), 0); }

BOOL CDVCamcorderWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Only the low word is used, so a notification code in the high word is ignored and RunCommand
  // can pass a bare id.
  const UINT id = LOWORD(wParam);
  switch (id) {
    case kDvCmdPlayPauseButton:
      OnPlayPause();
      return TRUE;
    case kDvCmdStopButton:
      StopAll();
      return TRUE;
    case kDvCmdRecordButton:
      OnRecord();
      return TRUE;
    case kDvCmdFastForwardButton:
    case kDvCmdRewindButton:
      Wind(id == kDvCmdFastForwardButton);
      return TRUE;
    case kDvCmdSnapshot:
      OnSnapshot();
      return TRUE;
    case kDvCmdSettings:
      OnSettings();
      return TRUE;
    case kDvCmdMuteButton:
      // A toggle: unmuted (0) passes true, muted passes false.
      Mute(m_muted == 0);
      return TRUE;
    case kDvCmdShowLeft:
      m_host.ShowLeftTree();
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

void CDVCamcorderWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // The shift is measured from the design size each time, so repeated sizing does not add up. With
  // a design of 400 x 300 and a window of 500 x 360, dx is 100 and dy is 60, and a time rectangle
  // at left 300, top 270 moves to 400, 330.
  const RECT design = GetDesignRect();
  const int dx = cx - design.Width();
  const int dy = cy - design.Height();
  // "Rect_Time" keeps its place against the bottom right corner.
  m_timeRect = RECT{m_designTimeRect.left + dx, m_designTimeRect.top + dy, m_designTimeRect.right + dx,
                    m_designTimeRect.bottom + dy};
  m_video.Place(*this);
}

void CDVCamcorderWnd::OnPaint(CDC& dc) {
  // The base class paints first, so that the time lies on top of the skin.
  CGraphWnd::OnPaint(dc);
  if (m_timeText.empty()) return;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(DvTimeFont());
  CFont* old = font ? dc.SelectObject(font.get()) : nullptr;
  const int mode = dc.SetBkMode(TRANSPARENT);
  RECT rect = m_timeRect;
  dc.DrawText(m_timeText, &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
  dc.SetBkMode(mode);
  // The old font must be selected back before the new one is destroyed at the end of this
  // function, as GDI does not allow deleting a font that is still selected.
  if (old != nullptr) dc.SelectObject(old);
}

// Hiding releases the device, while showing does not open it again. The sound is unmuted first,
// because the mixer is shared with other programs and would otherwise stay silent after this
// window is gone from view.
void CDVCamcorderWnd::OnShowWindow(BOOL show, UINT status) {
  CGraphWnd::OnShowWindow(show, status);
  if (show) return;
  m_paneFlag = 1;
  Mute(false);
  CloseDevice();
  m_video.Destroy();
}

// Handles the window's own posted messages and those of the device and the mixer; cases that
// return 0 do not reach the base class. WM_MOVE breaks out instead, so the video is placed again
// and the base class still sees the message.
LRESULT CDVCamcorderWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kDvHideAfterRemoval:
      HideInPane();
      return 0;
    case kDvCloseAfterWriter:
      // Gone or hidden meanwhile: closed; else the devices asked for open.
      if (IsDeviceRemoved() || GetSafeHwnd() == nullptr || !IsWindowVisible()) {
        HideInPane();
      } else {
        OpenDevice();
      }
      return 0;
    case WM_DEVICE_NOTIFY:
      OnDeviceNotify();
      return 0;
    case WM_DEVICE_ACTION:
      // The device's own button takes a snapshot, but not during a recording, when OnRecord has
      // disabled the on-screen button as well.
      if (wParam != 0 && !IsRecording()) OnSnapshot();
      return 0;
    case WM_APPCOMMAND:
      if (m_video.IsOpen()) return m_video.Window()->SendMessage(message, wParam, lParam);
      return 0;
    case WM_HSCROLL:
      OnVolumeScroll();
      return 0;
    case MM_MIXM_CONTROL_CHANGE:
      OnMixerChange(lParam);
      return 0;
    case WM_MOVE:
      m_video.Place(*this);
      break;
    default:
      break;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

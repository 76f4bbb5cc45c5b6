/*
 * Runs the TV window: it opens a tuner, shows its preview, tunes and scans channels, records,
 * takes snapshots and drives teletext. AttachDevices builds profiles and settings and leads to
 * OpenSelectedDevice; afterwards commands, messages and the control's events act on the current
 * control of m_deviceList. The scan, the settings sheet and the wait for the writer pump messages
 * under CNestedLoop. While m_nestedLoops is above zero, closing or attaching is only noted in
 * m_closePending or m_attachDeferred and carried out later by a posted message. CloseDevice takes
 * an opening down in a fixed order, the recording first and the control after it.
 */
#include "capture/tv/tv_tuner_wnd.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <cstring>
#include <utility>

#include "capture/base/av_control_wrapper.h"
#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"
#include "capture/camera/capture_snapshot.h"
#include "capture/camera/capture_writer_wait.h"
#include "capture/camera/show_left_button.h"
#include "capture/tv/channel_setting_dlg.h"
#include "capture/tv/tv_channel_rules.h"
#include "capture/tv/tv_recording_rules.h"
#include "capture/base/dv_capture_events.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/device_lock.h"
#include "idl/messages.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/trace_file.h"
#include "platform/com/task_memory.h"
#include "platform/ui/gdi/dc.h"
#include "platform/win/clock.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/progress_window.h"

namespace {

// The window's own message: close after the device went away (posted, so
// that the control is not closed inside its own event delivery).
constexpr UINT kTvCloseAfterLoss = WM_USER + 0x2D3;
// The number timer: a typed channel number is taken a second after its
// last digit.
constexpr UINT_PTR kTvNumberTimer = 102;
constexpr UINT kTvNumberTimerMs = 1000;
// The teletext popup was closed: decoding restarts.
constexpr UINT kTvTeletextClosed = WM_USER + 0x2D4;
// Another tuner was picked while a nested loop ran: it opens now.
constexpr UINT kTvAttachAfterLoop = WM_USER + 0x2D5;

constexpr UINT kTvToolTipRecord = 12418;
constexpr UINT kTvToolTipPlay = 12308;
constexpr UINT kTvToolTipStop = 12309;
constexpr UINT kTvToolTipSnapshot = 12421;
constexpr UINT kTvToolTipSetting = 12416;
constexpr UINT kTvToolTipScan = 12425;
constexpr UINT kTvToolTipChannelUp = 12426;
constexpr UINT kTvToolTipChannelDown = 12427;
constexpr UINT kTvToolTipMute = 12305;
constexpr UINT kTvToolTipTeletext = 24533;
constexpr UINT kTvToolTipGuide = 24534;

// Control properties used here.
constexpr int kTvPropInputKind = 18;
constexpr int kTvPropVideoSource = 19;
constexpr int kTvPropMute = 91;
constexpr int kTvPropPlayVolume = 92;
constexpr int kTvPropRecordVolume = 96;
constexpr int kTvPropTempFolder = 456;
constexpr int kTvInputTuner = 1;
// A current channel outside this range is not a channel of any tuner.
constexpr int kTvHighestPlausibleChannel = 1000;
// The volume runs from 0 to 255, so 51 steps lead from silence to full.
constexpr int kTvVolumeStep = 5;
constexpr int kTvComboDropHeight = 200;
// The combo's list keeps the height given, not a whole number of items.
constexpr DWORD kTvCbsNoIntegralHeight = 0x0400;
// The selection field is the combo's place less its frame.
constexpr int kTvComboFieldInset = 6;
constexpr BYTE kTvFontQuality = 6;

// The table is static because the pointer handed to the base class must stay valid after this
// call. The names tie the rows to the skin and to the FindRect, FindButton and EnableButton calls
// below, so a name changed here must change there too. Button rows carry the command id that
// OnCommand receives, then the tool tip id.
const GraphControlRow* TvTunerTable() {
  static std::vector<GraphControlRow> table;
  InstallGraphScrollBarMaker();
  const auto id = [](UINT value) { return static_cast<std::int32_t>(value); };
  return MakeGraphControlTable(table, {
    {"Top", 3, 0, 0, 0, 0, 0},
    {"LeftMargin", 3, 0, 0, 0, 0, 0},
    {"RightMargin", 3, 0, 0, 0, 0, 0},
    {"Control", 3, 0, 0, 0, 0, 0},
    {"Rect_Time", 4, 0, 0, 0, 0, 0},
    {"Record", 0, id(kTvCmdRecord), id(kTvToolTipRecord), 0, 0, 0},
    {"TVPlayPause", 0, id(kTvCmdPlayPause), id(kTvToolTipPlay), 0, 0, 0},
    {"Stop", 0, id(kTvCmdStop), id(kTvToolTipStop), 0, 0, 0},
    {"SnapShot", 0, id(kTvCmdSnapshot), id(kTvToolTipSnapshot), 0, 0, 0},
    {"Setting", 0, id(kTvCmdSettings), id(kTvToolTipSetting), 0, 0, 0},
    {"Rect_ChannelCombo", 4, 0, 0, 0, 0, 0},
    {"ScanChannel", 0, id(kTvCmdScanChannel), id(kTvToolTipScan), 0, 0, 0},
    {"ChannelUp", 0, id(kTvCmdChannelUp), id(kTvToolTipChannelUp), 0, 0, 0},
    {"ChannelDown", 0, id(kTvCmdChannelDown), id(kTvToolTipChannelDown), 0, 0, 0},
    {"Teletext", 0, id(kTvCmdTeletext), id(kTvToolTipTeletext), 0, 0, 0},
    {"Guide", 0, id(kTvCmdGuide), id(kTvToolTipGuide), 0, 0, 0},
    {"Audio", 0, id(kTvCmdMute), id(kTvToolTipMute), 0, 0, 0},
    {"Scroll_AudioControl", 2, id(kTvVolumeBar), 0, 0, 0, 0},
    {"ViewRect", 4, 0, 0, 0, 0, 0},
  });
}

// A negative height asks GDI for the height of the characters, a positive one for that of the
// whole cell; the callers here pass negative ones. The zeroed structure and a copy of one byte
// less than the field keep the face name terminated.
LOGFONT TvFont(LONG height) {
  LOGFONT font{};
  font.lfHeight = height;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = kTvFontQuality;
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  return font;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------------------

CTVTunerWnd::CTVTunerWnd(IDVCamcorderHost& host, std::string settingsFile)
    : CGraphWnd("DeviceTV", TvTunerTable()),
      m_host(host),
      m_ops(MakeDVCaptureOps()),
      m_settingsFile(settingsFile.empty() ? GetCaptureConfigPath() : std::move(settingsFile)),
      m_deviceList(std::make_unique<CAVDeviceList>()) {
  // The channels are read before a device is open, because an empty m_valid is what makes the
  // first opening scan.
  m_valid = ReadValidChannels(m_settingsFile);
  m_currentChannel = ReadCurrentChannel(m_settingsFile);
}

// The window is destroyed here, while the object is still a CTVTunerWnd, so that this class's
// OnDestroy runs. CloseDevice is called once more for an object that has no window; after
// OnDestroy it finds the device already closed. Settings and channels are saved after that.
CTVTunerWnd::~CTVTunerWnd() {
  DestroyWindow();
  CloseDevice();
  m_video.Destroy();
  if (m_settings) m_settings->Save(m_settingsFile);
  SaveChannelOptions();
}

// Returns -1, which makes the creation of the window fail, when the base class fails or the skin
// has no "Rect_Time". A missing volume bar or combo is tolerated, and the other methods test
// m_volumeBar and m_combo for null.
int CTVTunerWnd::OnCreate(const CREATESTRUCT& create) {
  m_toolTip = std::make_unique<CToolTipCtrl>();
  m_toolTipScope = std::make_unique<CGraphToolTipScope>(m_toolTip.get());
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();
  m_volumeBar = dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kTvVolumeBar)));
  if (m_volumeBar != nullptr) {
    m_volumeBar->SetRange(0, 255, FALSE);
    m_volumeBar->SetPos(0, TRUE);
  }
  // Without the video's place or the combo's the window has no combo.
  m_hasCombo = layout.FindRect("ViewRect", &m_video.DesignRect()) && layout.FindRect("Rect_ChannelCombo", &m_comboRect);
  // The lookups above also store the two rectangles; when "ViewRect" is missing the second lookup
  // is not made at all.
  if (m_hasCombo) {
    m_combo = std::make_unique<CGraphCombo>(static_cast<int>(kTvChannelCombo));
    // The back flag first: the pictures it reads depend on it (without it
    // no back is read and the combo shows black behind black text).
    m_combo->SetBackFlag(1);
    m_combo->LoadImages({}, "tvcombo");
    const RECT drop{m_comboRect.left, m_comboRect.top, m_comboRect.right, m_comboRect.bottom + kTvComboDropHeight};
    if (m_combo->CreateAt(this, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | CBS_DROPDOWNLIST |
                                    CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | kTvCbsNoIntegralHeight,
                          drop, kTvChannelCombo)) {
      m_combo->SetFont(TvFont(-13));
      // The move below sets the height of the closed combo, and the reach of the open list is
      // given after it. For a place 22 high the selection field gets 16, the window 22 and the
      // open list reaches to 222.
      m_combo->SetSelectionFieldHeight(m_comboRect.bottom - m_comboRect.top - kTvComboFieldInset);
      m_combo->MoveWindow(m_comboRect.left, m_comboRect.top, m_comboRect.right - m_comboRect.left,
                          m_comboRect.bottom - m_comboRect.top, FALSE);
      m_combo->SetDroppedReach(m_comboRect.bottom - m_comboRect.top + kTvComboDropHeight);
    } else {
      // A combo whose window cannot be made is dropped, so one null test covers both a missing
      // place and a failed creation.
      m_combo.reset();
    }
  }
  if (!layout.FindRect("Rect_Time", &m_designStatusRect)) {
    WriteTrace(0, "The TV window cannot be made: the skin has no \"Rect_Time\"\n");
    return -1;
  }
  m_statusRect = m_designStatusRect;
  // No device is open yet; OpenSelectedDevice enables what the opened tuner allows.
  for (const char* name : {"Record", "TVPlayPause", "Stop", "SnapShot", "ScanChannel", "ChannelUp", "ChannelDown",
                           "Teletext", "Guide"}) {
    EnableButton(name, false);
  }
  if (m_combo) m_combo->EnableWindow(FALSE);
  // Made once the window exists, since its handle is where the closing of the teletext popup is
  // posted.
  m_teletext = std::make_unique<CTVTeletext>(GetSafeHwnd(), kTvTeletextClosed);
  return 0;
}

// CloseDevice stops teletext through m_teletext, so that object goes after it. The video window
// also outlives the device, because the control was given its handle.
void CTVTunerWnd::OnDestroy() {
  CloseDevice();
  m_teletext.reset();
  m_video.Destroy();
  m_combo.reset();
  m_toolTipScope.reset();
  CGraphWnd::OnDestroy();
}

// Created without WS_VISIBLE, so the window stays hidden until it is shown explicitly.
BOOL CTVTunerWnd::CreateInPane(CWindow* parent, const RECT& rect) {
  return Create(parent, WS_CHILD | WS_CLIPCHILDREN, &rect);
}

// Null when the skin has no button of that name; EnableButton and SetMuteCheck then do nothing, so
// callers need not know which buttons a skin offers.
CGraphButton* CTVTunerWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

void CTVTunerWnd::EnableButton(const char* name, bool enable) {
  if (CGraphButton* button = GetButton(name)) button->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

// The pointer is borrowed and good only while the wrapper stays in m_deviceList. ScanChannels and
// EndRecording, which pump messages, use CurrentControlRef instead and so share ownership.
IAvControl* CTVTunerWnd::GetCurrentControl() {
  CAVControl* wrapper = m_deviceList->GetCurrent();
  return wrapper != nullptr ? wrapper->GetControl() : nullptr;
}

IAvTuner* CTVTunerWnd::GetTuner() const {
  CAVControl* wrapper = m_deviceList->GetCurrent();
  return wrapper != nullptr ? wrapper->GetTuner() : nullptr;
}

bool CTVTunerWnd::IsOpen() const { return m_deviceList->GetCurrent() != nullptr; }

std::shared_ptr<IAvControl> CTVTunerWnd::CurrentControlRef() const {
  CAVControl* wrapper = m_deviceList->GetCurrent();
  return wrapper != nullptr ? wrapper->ControlRef() : nullptr;
}

std::shared_ptr<IAvTuner> CTVTunerWnd::CurrentTunerRef() const {
  CAVControl* wrapper = m_deviceList->GetCurrent();
  return wrapper != nullptr ? wrapper->TunerRef() : nullptr;
}

// Drops one level and acts only when the outermost loop has ended: with two loops running, the
// first exit takes the count from 2 to 1 and posts nothing. A deferred attach goes before a
// pending close, since opening the new tuner closes the old one itself.
void CTVTunerWnd::LeaveNestedLoop() {
  if (--m_nestedLoops > 0 || GetSafeHwnd() == nullptr) return;
  // The flags stay set until the posted message is handled, so that
  // nothing new starts on a device about to close.
  if (m_attachDeferred) {
    PostMessage(kTvAttachAfterLoop, 0, 0);
  } else if (m_closePending) {
    PostMessage(kTvCloseAfterLoss, 0, 0);
  }
}

// ---- opening and closing -------------------------------------------------------------------------------

void CTVTunerWnd::AttachDevices(IAvDevices* devices) {
  if (m_nestedLoops > 0) {
    // Opening closes the open tuner, which the running loop still uses.
    m_devices = devices;
    // Only the request is kept; LeaveNestedLoop posts the message whose handler calls
    // AttachDevices again with m_devices.
    m_attachDeferred = true;
    return;
  }
  m_attachDeferred = false;
  // Another tuner: the running recording ends and keeps its file.
  FinishRecording();
  m_devices = devices;
  if (devices == nullptr) return;
  if (GetSafeHwnd() != nullptr) devices->SetNotifyWindow(GetSafeHwnd());
  // Profiles and settings are built in locals and swapped in when complete, so profiles that fail
  // to load leave the earlier pair in place.
  auto profiles = std::make_unique<CCaptureProfiles>();
  if (m_host.LoadProfiles(*profiles) == 0) {
    WriteTrace(0, "The TV window opens nothing: the encoding profiles cannot be loaded\n");
    if (GetSafeHwnd() != nullptr) {
      EnableWindow(FALSE);
      ShowWindow(SW_HIDE);
    }
    // The pane would stay empty: the user is told why.
    m_host.ShowMessage(kIdsTvNoProfiles);
    return;
  }
  auto settings = std::make_unique<CCaptureSettings>(kCaptureDeviceTuner, 1);
  settings->Profiles = profiles.get();
  int audioCount = 0;
  if (FAILED(devices->GetAudioDeviceCount(&audioCount))) audioCount = 0;
  for (int i = 0; i < audioCount; ++i) {
    std::string name;
    // At most the record's names; each UTF-8 text kept whole.
    if (SUCCEEDED(devices->GetAudioDeviceName(i, &name)) && !settings->AddAudioDeviceName(name)) break;
  }
  settings->AudioDevice = 0;
  settings->CurrentProfile = profiles->GetAt(settings->ProfileId);
  // After the swaps the locals hold the earlier objects. The settings were declared later and are
  // destroyed first, before the profiles they point to.
  m_profiles.swap(profiles);
  m_settings.swap(settings);
  // Attaching always opens anew.
  m_openIndex = -1;
  OpenSelectedDevice();
}

// The common end of the failed steps of OpenSelectedDevice. The device is closed and the window
// hidden before the message is shown, so that nothing half open is left while it is up.
void CTVTunerWnd::OpenFailed() {
  CloseDevice();
  m_video.Destroy();
  if (GetSafeHwnd() != nullptr) ShowWindow(SW_HIDE);
  m_host.ShowMessage(kIdsTvOpenDeviceFailed);
}

// Opens the device at m_requestedIndex in steps that build on each other: video window, wrapper,
// event sink, list entry, tuner settings, preview, channels, sound, teletext. When that index is
// already m_openIndex it returns before touching the open device, which is why AttachDevices sets
// m_openIndex to -1.
void CTVTunerWnd::OpenSelectedDevice() {
  m_stoppedByPane = false;
  m_deviceLost = false;
  m_active = true;
  if (m_openIndex == m_requestedIndex || m_devices == nullptr || !m_settings) return;
  m_openIndex = m_requestedIndex;
  CloseDevice();
  std::shared_ptr<IAvMoniker> video;
  std::shared_ptr<IAvMoniker> audio;
  // An index of -1 stands for no audio device; the audio moniker then stays null.
  const int audioIndex = m_settings->AudioDeviceCount > 0 ? m_settings->AudioDevice : -1;
  if (FAILED(m_devices->GetVideoDevice(m_requestedIndex, &video)) || !video) {
    OpenFailed();
    return;
  }
  if (audioIndex >= 0) m_devices->GetAudioDevice(audioIndex, &audio);
  // The video window comes before the wrapper because its handle is passed to the wrapper's
  // Create.
  m_video.Create(*this, 1, this);
  // A device whose mutex can be opened counts as in use and is not opened. The lock id names the
  // mutex, or the plain id when the lock id is empty; monikers of another type skip this test.
  if (auto* named = dynamic_cast<CAvDeviceMoniker*>(video.get())) {
    std::unique_ptr<CDeviceMutex> held;
    OpenDeviceMutex(named->LockId().empty() ? named->Id() : named->LockId(), &held);
    if (held) {
      OpenFailed();
      return;
    }
  }
  auto wrapper = std::make_unique<CAVControl>(m_requestedIndex);
  if (FAILED(wrapper->Create(video, m_requestedIndex, audio, audioIndex, GetSafeHwnd(),
                             m_video.IsOpen() ? m_video.Window()->GetSafeHwnd() : nullptr, m_host.RegistryPath()))) {
    OpenFailed();
    return;
  }
  // Advised before the preview starts, so that events raised by the start already reach
  // OnCaptureEvent.
  m_sink = std::make_shared<CTVEventSink>(this);
  wrapper->Advise(m_sink);
  // The raw pointer is taken first because Add receives the unique_ptr itself and may empty it. If
  // Add fails, the wrapper is closed here only when it is still held, and OpenFailed detaches the
  // sink.
  CAVControl* current = wrapper.get();
  if (m_deviceList->Add(wrapper) != S_OK) {
    if (wrapper) wrapper->Close();
    OpenFailed();
    return;
  }
  m_deviceList->SetCurrent(current->GetId());
  IAvControl* control = current->GetControl();
  const std::string temp = m_host.TemporaryFolder();
  control->SetValueData(kTvPropTempFolder, temp.data(), temp.size());
  ApplyTunerSettings();
  if (FAILED(control->StartPreview())) {
    OpenFailed();
    return;
  }
  ++m_openCount;
  m_previewState = kTvPreviewRunning;
  PlaceVideoWindow();
  EnableButton("TVPlayPause", false);
  EnableButton("Stop", false);
  for (const char* name : {"Record", "SnapShot", "ScanChannel", "Setting"}) EnableButton(name, true);

  int inputKind = 0;
  control->GetValue(kTvPropInputKind, &inputKind);
  control->SetValue(kTvPropInputKind, inputKind);
  // Only a tuner input without known channels is scanned automatically. The scan pumps messages,
  // but a close or attach asked for meanwhile is deferred to a posted message, so `control` is
  // still good afterwards.
  if (inputKind == kTvInputTuner && m_valid.empty() && !m_channelsDirty) ScanChannels();

  // The channel list of the tuner's tuning space names the combo's lines;
  // without one the opening ends here, the combo keeping what it showed.
  std::shared_ptr<IAvChannelList> list;
  std::shared_ptr<IAvTuningSpaces> spaces;
  if (FAILED(control->GetValueData(kAvPropTuningSpaces, &spaces, sizeof spaces)) || !spaces) {
    StartTeletext();
    return;
  }
  m_channelList.reset();
  if (FAILED(spaces->GetChannelList(GetTuningSpaceKind(), &list)) || !list) {
    StartTeletext();
    return;
  }
  m_channelList = std::move(list);

  if (m_combo) m_combo->ResetContent();
  if (!m_valid.empty()) {
    FillChannelCombo();
    // A stored channel missing from the valid list gives way to the first valid one: with 5, 7 and
    // 9 valid and 8 stored, 5 is tuned.
    if (ChannelPosition(m_valid, m_currentChannel) < 0) m_currentChannel = m_valid.front();
    TuneChannel(m_currentChannel);
    SelectCurrentInCombo();
    UpdateChannelButtons();
  } else {
    // Without valid channels a current channel outside 0 to 1000 becomes 0, and the combo shows
    // the channel as its single, disabled line.
    if (m_currentChannel < 0 || m_currentChannel > kTvHighestPlausibleChannel) m_currentChannel = 0;
    if (m_combo) {
      m_combo->AddItem(nullptr, DefaultChannelText(m_currentChannel));
      m_combo->SetCurSel(0);
      m_combo->EnableWindow(FALSE);
    }
    TuneChannel(m_currentChannel);
    EnableButton("ChannelUp", false);
    EnableButton("ChannelDown", false);
  }
  // This must follow FillChannelCombo and UpdateChannelButtons, which enable the controls by the
  // channel list alone; for an input other than the tuner they are turned off again here.
  if (inputKind != kTvInputTuner) {
    if (m_combo) m_combo->EnableWindow(FALSE);
    for (const char* name : {"ChannelUp", "ChannelDown", "ScanChannel"}) EnableButton(name, false);
  }
  // The sound is set after the possible scan, which ends with the mute off, so that the stored
  // state has the last word.
  const bool muted = m_settings->PlayMute != 0;
  control->SetValue(kTvPropMute, muted ? 1 : 0);
  SetMuteCheck(muted);
  control->SetValue(kTvPropPlayVolume, std::clamp(m_settings->PlayVolume, 0, 255));
  if (m_volumeBar != nullptr) m_volumeBar->SetPos(std::clamp(m_settings->PlayVolume, 0, 255), TRUE);
  m_host.AllowScreenSaver(false);
  // Remembered so that CloseDevice allows the screen saver again once, and only after an opening
  // that held it.
  m_screenSaverHeld = true;
  StartTeletext();
}

// Start returns false both when it fails and when a decoder is already bound, so IsRunning is
// asked as well: a second call while teletext runs keeps the two buttons enabled.
void CTVTunerWnd::StartTeletext() {
  const bool running = m_teletext && m_teletext->Start(GetCurrentControl());
  const bool decoding = running || (m_teletext && m_teletext->IsRunning());
  EnableButton("Teletext", decoding);
  EnableButton("Guide", decoding);
}

void CTVTunerWnd::StopTeletext() {
  if (m_teletext) m_teletext->Stop();
  EnableButton("Teletext", false);
  EnableButton("Guide", false);
}

void CTVTunerWnd::ShowTeletext() {
  if (m_teletext) m_teletext->ShowTeletextWindow(this);
}

CTeletextWnd* CTVTunerWnd::GetTeletextWindow() const {
  return m_teletext ? m_teletext->GetTeletextWindow() : nullptr;
}

bool CTVTunerWnd::IsTeletextRunning() const { return m_teletext && m_teletext->IsRunning(); }

// A running timer is stopped before a new one is set, so arming again starts the full second anew.
// m_numberTimer is true only when SetTimer succeeded.
void CTVTunerWnd::ArmNumberTimer(bool on) {
  if (m_numberTimer) KillTimer(kTvNumberTimer);
  m_numberTimer = false;
  if (on && GetSafeHwnd() != nullptr) m_numberTimer = SetTimer(kTvNumberTimer, kTvNumberTimerMs) != 0;
}

// Takes over the typed number: 12 is tuned if it is in the valid list and not already current, and
// an unknown number changes nothing. The entry is emptied either way, so the next digit begins a
// new number.
void CTVTunerWnd::SyncChannel() {
  ArmNumberTimer(false);
  const int entered = m_numberEntry.GetEnteredValue();
  if (entered != m_currentChannel && ChannelPosition(m_valid, entered) >= 0) {
    m_currentChannel = entered;
    TuneChannel(entered);
    SelectCurrentInCombo();
  }
  m_numberEntry.Reset();
}

void CTVTunerWnd::OnTimer(UINT_PTR id) {
  if (id == kTvNumberTimer) SyncChannel();
  CGraphWnd::OnTimer(id);
}

// Can be called again on a closed device, where the steps find their parts already gone. Under a
// nested loop it only sets m_closePending, since the code that runs the loop still uses the
// control.
void CTVTunerWnd::CloseDevice() {
  if (m_nestedLoops > 0) {
    m_closePending = true;
    return;
  }
  // The recording ends while the control is still in the list, because EndRecording works on the
  // current control.
  FinishRecording();
  // Teletext lets go of the control's VBI graph before the control closes.
  StopTeletext();
  // Detached before the list is cleared, so that an event raised while the control closes no
  // longer reaches this window.
  if (m_sink) m_sink->Detach();
  m_sink.reset();
  m_channelList.reset();
  if (m_deviceList->GetCount() > 0) m_deviceList->Clear();
  // Cleared only here, because the wait for the writer inside FinishRecording can set it and post
  // a close; that message then finds nothing to do.
  m_closePending = false;
  if (m_screenSaverHeld) {
    m_host.AllowScreenSaver(true);
    m_screenSaverHeld = false;
  }
}

void CTVTunerWnd::HideWindow() {
  if (GetSafeHwnd() == nullptr) return;
  ShowWindow(SW_HIDE);
  // A window already hidden gets no WM_SHOWWINDOW: close the device anyway.
  m_active = false;
  // The running loop still needs the device. LeaveNestedLoop posts the close, and its handler
  // calls HideWindow again.
  if (m_nestedLoops > 0) {
    m_closePending = true;
    return;
  }
  // Unmute needs the current control, so it comes before the close.
  Unmute();
  CloseDevice();
  m_video.Destroy();
}

// Hiding closes the device, whoever hides the window; showing opens nothing here. HideWindow goes
// through the same steps, and whichever of the two comes second finds the device closed.
void CTVTunerWnd::OnShowWindow(BOOL show, UINT status) {
  CGraphWnd::OnShowWindow(show, status);
  if (show) return;
  m_active = false;
  if (m_nestedLoops > 0) {
    m_closePending = true;
    return;
  }
  Unmute();
  CloseDevice();
  m_video.Destroy();
}

// Brings the control into line with m_settings, on opening and after the settings sheet. Video
// source, input type and record volume are written only if the control reports another value or
// cannot report one, so an unchanged sheet does not switch the input again.
void CTVTunerWnd::ApplyTunerSettings() {
  IAvControl* control = GetCurrentControl();
  if (control == nullptr || !m_settings) return;
  int value = 0;
  if (FAILED(control->GetValue(kTvPropVideoSource, &value)) || value != m_settings->VideoSource) {
    control->SetValue(kTvPropVideoSource, m_settings->VideoSource);
  }
  if (IAvTuner* tuner = GetTuner()) {
    int type = -1;
    if (FAILED(tuner->GetInputType(&type)) || type != m_settings->InputType) {
      tuner->SetInputType(m_settings->InputType != 0 ? 1 : 0);
    }
  }
  if (FAILED(control->GetValue(kTvPropRecordVolume, &value)) || value != m_settings->RecordVolume) {
    control->SetValue(kTvPropRecordVolume, std::clamp(m_settings->RecordVolume, 0, 255));
  }
  int inputKind = 0;
  if (SUCCEEDED(control->GetValue(kTvPropInputKind, &inputKind)) && inputKind == kTvInputTuner) {
    if (m_combo) m_combo->EnableWindow(TRUE);
    EnableButton("ScanChannel", true);
    UpdateChannelButtons();
  } else {
    if (m_combo) m_combo->EnableWindow(FALSE);
    for (const char* name : {"ScanChannel", "ChannelDown", "ChannelUp"}) EnableButton(name, false);
  }
}

// ---- channels ------------------------------------------------------------------------------------------------

void CTVTunerWnd::SaveChannelOptions() {
  // The valid list is written only once it has changed, the current channel on each call.
  if (m_channelsDirty) WriteValidChannels(m_settingsFile, m_valid);
  WriteCurrentChannel(m_settingsFile, m_currentChannel);
}

// Chooses which channel list of the tuning spaces belongs to this tuner. A device with a tuning
// space of its own reports the kind directly. For the others the tuner's value is mapped: 1 gives
// 1, 0 gives 2 and anything else gives 0, as does a failed read.
int CTVTunerWnd::GetTuningSpaceKind() {
  IAvControl* control = GetCurrentControl();
  if (control == nullptr) return 0;
  std::uint8_t record[kAvDeviceRecordBytes] = {};
  if (FAILED(control->GetValueData(kAvPropDeviceRecord, record, sizeof record))) return 0;
  std::uint32_t type = 0;
  // Copied rather than read through a cast pointer, since a byte array need not be aligned for a
  // 32-bit value.
  std::memcpy(&type, record + kAvDeviceRecordAudioInputsOffset, sizeof type);
  int kind = 0;
  if (type == kAvDeviceTypeWithOwnTuningSpace) {
    return SUCCEEDED(control->GetValue(kAvPropDeviceTuningSpaceKind, &kind)) ? kind : 0;
  }
  if (FAILED(control->GetValue(kAvPropTunerSpaceKind, &kind))) return 0;
  return kind == 1 ? 1 : kind == 0 ? 2 : 0;
}

void CTVTunerWnd::FillChannelCombo() {
  if (!m_combo) return;
  m_combo->ResetContent();
  for (std::size_t i = 0; i < m_valid.size() && m_channelList; ++i) {
    std::shared_ptr<IAvChannelEntry> entry;
    m_channelList->GetEntry(static_cast<int>(i) + 1, &entry);
    AddChannelItem(entry.get(), static_cast<int>(i));
  }
  m_combo->EnableWindow(TRUE);
}

// The combo's lines have to stand in the order of m_valid, because a selection is used as an index
// into it. A null entry therefore still gets a line, with the channel's default text, although
// E_POINTER is returned.
HRESULT CTVTunerWnd::AddChannelItem(IAvChannelEntry* entry, int position) {
  if (!m_combo || position < 0 || position >= static_cast<int>(m_valid.size())) return E_INVALIDARG;
  const int channel = m_valid[static_cast<std::size_t>(position)];
  if (entry == nullptr) {
    m_combo->AddItem(nullptr, DefaultChannelText(channel));
    return E_POINTER;
  }
  int stored = 0;
  HRESULT hr = entry->GetPosition(&stored);
  if (FAILED(hr)) return hr;
  AvStationInfo info;
  hr = entry->GetStationInfo(&info);
  if (FAILED(hr)) return hr;
  const std::string station = StationRecordName(info);
  // The station text is memory handed over by GetStationInfo, so it is freed here once the name
  // has been made from it.
  CoTaskMemFree(info.station);
  m_combo->AddItem(nullptr, ChannelComboText(station, channel));
  return S_OK;
}

void CTVTunerWnd::SelectCurrentInCombo() {
  if (!m_combo) return;
  const int position = ChannelPosition(m_valid, m_currentChannel);
  // A current channel that is not in the list selects the first line.
  m_combo->SetCurSel(position < 0 ? 0 : position);
}

// Returns 1 when the tuner is on the channel, 0 when there is no tuner or it refuses.
// m_currentChannel is set only after an actual change, not when the tuner was there already, so
// callers that need it in each case assign it themselves.
int CTVTunerWnd::TuneChannel(int channel) {
  IAvTuner* tuner = GetTuner();
  if (tuner == nullptr) return 0;
  int now = -1;
  if (SUCCEEDED(tuner->GetChannel(&now)) && now == channel) return 1;
  if (tuner->SetChannel(channel) != S_OK) return 0;
  m_currentChannel = channel;
  // The focus leaves the combo or button that caused the change, so that the next keys go to this
  // window.
  if (GetSafeHwnd() != nullptr && IsWindowVisible()) SetFocus();
  // A channel with VBI after one without: its teletext starts now.
  if (m_teletext && !m_teletext->IsRunning() && IsOpen()) StartTeletext();
  return 1;
}

void CTVTunerWnd::NextChannel() {
  const int position = NextChannelPosition(m_valid, m_currentChannel);
  // A negative position means there is no channel to go to. Otherwise m_currentChannel moves on
  // even if the tuner refuses, so another press tries the channel after it and not the same one
  // again.
  if (position < 0) return;
  m_currentChannel = m_valid[static_cast<std::size_t>(position)];
  TuneChannel(m_currentChannel);
  if (m_combo) m_combo->SetCurSel(position);
  UpdateChannelButtons();
}

void CTVTunerWnd::PreviousChannel() {
  const int position = PreviousChannelPosition(m_valid, m_currentChannel);
  if (position < 0) return;
  m_currentChannel = m_valid[static_cast<std::size_t>(position)];
  TuneChannel(m_currentChannel);
  if (m_combo) m_combo->SetCurSel(position);
  UpdateChannelButtons();
}

void CTVTunerWnd::OnChannelSelChange() {
  if (!m_combo) return;
  const int selection = m_combo->GetCurSel();
  // A change without a selection, or past the valid list, does nothing.
  if (selection < 0 || selection >= static_cast<int>(m_valid.size())) return;
  m_combo->SetCurSel(selection);
  const int channel = m_valid[static_cast<std::size_t>(selection)];
  TuneChannel(channel);
  m_currentChannel = channel;
  UpdateChannelButtons();
}

// The channel is assigned whatever TuneChannel returns, and the combo is then set from it.
void CTVTunerWnd::SelectChannel(int channel) {
  TuneChannel(channel);
  m_currentChannel = channel;
  SelectCurrentInCombo();
}

void CTVTunerWnd::ShowChannelDialog() {
  if (m_valid.empty()) return;
  CchannelSetting dialog(*this);
  dialog.DoModal(this);
}

void CTVTunerWnd::UpdateChannelButtons() {
  // With fewer than two channels there is nowhere to step.
  const bool several = m_valid.size() >= 2;
  EnableButton("ChannelUp", several);
  EnableButton("ChannelDown", several);
}

// Empties the tuning space's list, lets ScanTvChannels fill it again while the sound is muted, and
// makes the channels in `found` the new m_valid. The hooks connect the scan to the progress window
// and to the nested-loop flags, through which it can end early; what was found by then is taken
// over all the same.
void CTVTunerWnd::ScanChannels() {
  if (NestedLoopMustStop()) return;
  // Held for the whole scan: its progress window answers messages, among
  // them a close of the device.
  const std::shared_ptr<IAvControl> controlRef = CurrentControlRef();
  const std::shared_ptr<IAvTuner> tunerRef = CurrentTunerRef();
  IAvControl* control = controlRef.get();
  if (control == nullptr) return;
  const int kind = GetTuningSpaceKind();
  // The scan fills the tuning space's list through a reference of its own;
  // a container or list that fails ends it before anything changes.
  std::shared_ptr<IAvTuningSpaces> spaces;
  std::shared_ptr<IAvChannelList> list;
  if (FAILED(control->GetValueData(kAvPropTuningSpaces, &spaces, sizeof spaces)) || !spaces) return;
  if (FAILED(spaces->GetChannelList(kind, &list)) || !list || FAILED(list->RemoveAll())) return;
  IAvTuner* tuner = tunerRef.get();
  if (tuner == nullptr) return;
  control->SetValue(kTvPropMute, 1);
  std::vector<TvChannel> found;
  bool interrupted = false;
  {
    // Until the end of this block a close or an attach is deferred. The progress window is
    // declared later and so is destroyed first, while the loop is still counted.
    CNestedLoop nested(*this);
    CWindow* top = GetParent() != nullptr ? GetParent() : this;
    CProgressWindow progress(top->GetSafeHwnd());
    progress.SetCaptionId(kIdsTvScanChannel, FALSE);
    progress.SetPos(0, 100);
    if (m_combo) m_combo->ResetContent();
    TvScanHooks hooks;
    hooks.step = [&](int channel, int total) {
      // True ends the scan.
      if (NestedLoopMustStop()) return true;
      int lowest = 0, highest = 0;
      tuner->GetChannelRange(&lowest, &highest);
      // The bar starts at the tuner's lowest channel: with 2 as the lowest, channel 10 stands at
      // 8. The total is raised to at least 1 so that the range is not empty. A FALSE from SetPos
      // ends the scan.
      return progress.SetPos(static_cast<DWORD>(std::max(channel - lowest, 0)), static_cast<DWORD>(std::max(total, 1))) ==
             FALSE;
    };
    hooks.wait = [&](int ms) {
      // The control keeps delivering (and the progress window answering)
      // while a station's name is awaited.
      const DWORD until = GetTickCount() + static_cast<DWORD>(ms);
      // The signed difference still works when the tick count wraps at 32 bits: with `until` at 5
      // and the count at 0xFFFFFFFB, 10 ms remain.
      while (static_cast<LONG>(until - GetTickCount()) > 0) {
        if (NestedLoopMustStop() || progress.PumpMessages()) break;
        Sleep(5);
      }
    };
    hooks.found = [&](const TvChannel& channel) {
      if (m_combo) m_combo->AddItem(nullptr, channel.name);
    };
    ScanTvChannels(*control, *tuner, *list, hooks, &found);
    interrupted = NestedLoopMustStop();
    if (!interrupted) progress.SetPos(100, 100);
  }
  control->SetValue(kTvPropMute, 0);
  SetMuteCheck(false);
  if (found.empty()) {
    if (m_combo) m_combo->EnableWindow(FALSE);
    EnableButton("ChannelUp", false);
    EnableButton("ChannelDown", false);
    return;
  }
  m_valid.clear();
  for (const TvChannel& channel : found) m_valid.push_back(channel.channel);
  m_currentChannel = m_valid.front();
  // The first channel is tuned anew (the scan left the tuner on the last);
  // not on a tuner that is going.
  if (!interrupted && tuner->SetChannel(m_currentChannel) == S_OK) TuneChannel(m_currentChannel);
  if (m_combo) {
    m_combo->EnableWindow(TRUE);
    m_combo->SetCurSel(0);
  }
  // Makes SaveChannelOptions write the list, now and in the destructor, and keeps
  // OpenSelectedDevice from scanning by itself again.
  m_channelsDirty = true;
  SaveChannelOptions();
  UpdateChannelButtons();
}

// ---- play, stop, sound -----------------------------------------------------------------------------------

void CTVTunerWnd::PlayPause() {
  m_active = true;
  // With this flag clear, EndRecording may start the preview again after a recording.
  m_stoppedByPane = false;
  IAvControl* control = GetCurrentControl();
  if (control == nullptr) return;
  // Stopped and paused both lead to running, and running leads to paused. Record and SnapShot are
  // enabled on the way into running and disabled on the way into paused.
  switch (m_previewState) {
    case kTvPreviewStopped: {
      control->StartPreview();
      int inputKind = 0;
      control->GetValue(kTvPropInputKind, &inputKind);
      control->SetValue(kTvPropInputKind, inputKind);
      PlaceVideoWindow();
      m_previewState = kTvPreviewRunning;
      EnableButton("SnapShot", true);
      EnableButton("Record", true);
      break;
    }
    case kTvPreviewPaused:
      m_previewState = kTvPreviewRunning;
      EnableButton("SnapShot", true);
      EnableButton("Record", true);
      control->PauseResume();
      break;
    case kTvPreviewRunning:
      // The picture held and the sound silenced; teletext goes on.
      m_previewState = kTvPreviewPaused;
      EnableButton("SnapShot", false);
      EnableButton("Record", false);
      control->PauseResume();
      break;
    default:
      control->PauseResume();
      break;
  }
}

void CTVTunerWnd::StopAll() {
  if (m_recording) {
    SetStatusText("");
    FinishRecording();
  }
  // The preview stops only when m_stoppedByPane is set. FinishRecording has then not restarted it,
  // and PlayPause later starts it anew from kTvPreviewStopped.
  if (!m_stoppedByPane) return;
  auto* capture = dynamic_cast<CAvCaptureControl*>(GetCurrentControl());
  if (capture == nullptr) return;
  capture->StopPreview();
  m_previewState = kTvPreviewStopped;
}

void CTVTunerWnd::SetMuteCheck(bool muted) {
  if (CGraphButton* audio = GetButton("Audio")) audio->SetCheck(muted ? TRUE : FALSE);
}

// Flips the state the control reports, not the stored one, so a mute set elsewhere is lifted by
// one press. Settings, control and button then get the same new state.
void CTVTunerWnd::ToggleMute() {
  IAvControl* control = GetCurrentControl();
  int muted = 0;
  if (control == nullptr || !m_settings || FAILED(control->GetValue(kTvPropMute, &muted))) return;
  m_settings->PlayMute = muted != 0 ? 0 : 1;
  control->SetValue(kTvPropMute, m_settings->PlayMute);
  SetMuteCheck(m_settings->PlayMute != 0);
}

// HideWindow and OnShowWindow call this while there is still a control to unmute. The stored mute
// is cleared too, so an opening with the same settings starts with sound.
void CTVTunerWnd::Unmute() {
  IAvControl* control = GetCurrentControl();
  int muted = 0;
  if (control == nullptr || FAILED(control->GetValue(kTvPropMute, &muted)) || muted == 0) return;
  if (m_settings) m_settings->PlayMute = 0;
  control->SetValue(kTvPropMute, 0);
  SetMuteCheck(false);
}

void CTVTunerWnd::OnVolumeScroll() {
  IAvControl* control = GetCurrentControl();
  if (m_volumeBar == nullptr || control == nullptr || !m_settings) return;
  const int position = m_volumeBar->GetPos();
  // Scroll messages that leave the position where it was write nothing to the control.
  if (position == m_settings->PlayVolume) return;
  control->SetValue(kTvPropPlayVolume, position);
  m_settings->PlayVolume = position;
}

void CTVTunerWnd::StepVolume(bool up) {
  IAvControl* control = GetCurrentControl();
  if (m_volumeBar == nullptr || control == nullptr) return;
  // Kept within the bar's range: from 253 a step up gives 255, from 3 a step down gives 0. The bar
  // moves only if the control takes the value.
  const int value = std::clamp(m_volumeBar->GetPos() + (up ? kTvVolumeStep : -kTvVolumeStep), 0, 255);
  if (SUCCEEDED(control->SetValue(kTvPropPlayVolume, value))) m_volumeBar->SetPos(value, TRUE);
}

// Follows volume and mute changes made in the system mixer. The message names only a mixer
// control, whose id is compared with two ids in the control's mixer record; the new value is then
// read from the control itself. An id that matches neither is ignored.
void CTVTunerWnd::OnMixerControlChange(LPARAM controlId) {
  IAvControl* control = GetCurrentControl();
  std::vector<std::uint8_t> mixer;
  // The size is tested before idAt is used, which reads four bytes without a check of its own.
  if (control == nullptr || !m_settings || FAILED(control->GetMixerInfo(&mixer)) || mixer.size() < kAvMixerInfoBytes) {
    return;
  }
  // Puts an id together from its lowest byte up: 0x34, 0x12, 0, 0 give 0x1234. The unsigned cast
  // of the last byte keeps an id with its top bit set from being sign-extended when it is widened.
  const auto idAt = [&](std::size_t at) {
    return static_cast<LPARAM>(mixer[at] | mixer[at + 1] << 8 | mixer[at + 2] << 16 |
                               static_cast<std::uint32_t>(mixer[at + 3]) << 24);
  };
  if (controlId == idAt(kAvMixerVolumeIdOffset)) {
    int volume = 0;
    if (FAILED(control->GetValue(kTvPropPlayVolume, &volume))) return;
    control->SetValue(kTvPropPlayVolume, volume);
    m_settings->PlayVolume = volume;
    if (m_volumeBar != nullptr) m_volumeBar->SetPos(volume, TRUE);
  } else if (controlId == idAt(kAvMixerMuteIdOffset)) {
    int muted = 0;
    if (FAILED(control->GetValue(kTvPropMute, &muted))) return;
    m_settings->PlayMute = muted != 0 ? 1 : 0;
    SetMuteCheck(muted != 0);
  }
}

void CTVTunerWnd::OnSettings() {
  if (!m_settings || !m_profiles) return;
  m_settings->Load(m_settingsFile);
  // The sheet works on a copy, so a cancel leaves m_settings as just loaded.
  CCaptureSettings edited = *m_settings;
  bool accepted = false;
  bool interrupted = false;
  {
    CNestedLoop nested(*this);
    accepted = m_host.RunSettingsSheet(this, edited, m_deviceList->GetCurrent(), *m_profiles);
    interrupted = NestedLoopMustStop();
  }
  if (accepted) {
    *m_settings = edited;
    m_settings->Save(m_settingsFile);
    // Accepted settings are kept and saved even if the device has to go, but are not written to a
    // control that is about to close.
    if (!interrupted) ApplyTunerSettings();
  }
  if (m_video.IsOpen()) m_video.Window()->Invalidate();
}

// ---- recording and snapshots ------------------------------------------------------------------------

void CTVTunerWnd::SetCaptureOps(std::unique_ptr<IDVCaptureOps> ops) {
  // A null argument puts the default operations back, since m_ops is used without a null test.
  m_ops = ops ? std::move(ops) : MakeDVCaptureOps();
}

void CTVTunerWnd::StopRecording() {
  if (!m_recording) return;
  SetStatusText("");
  FinishRecording();
}

// The Stop and Record commands, a split, a low disk, another tuner and a close all end a recording
// here. EndRecording clears m_recording at once, so a second call made during its wait for the
// writer returns at the first line. The file joins the library only after that wait.
void CTVTunerWnd::FinishRecording() {
  if (!m_recording) return;
  EndRecording();
  PlaceVideoWindow();
  // The file the control finished belongs to the user, however it ended.
  if (!m_recordFile.empty()) m_host.AddFileToLibrary(m_recordFile);
  m_recordFile.clear();
  m_recording = false;
}

void CTVTunerWnd::OnRecord() {
  if (m_valid.empty() || NestedLoopMustStop()) return;
  IAvControl* control = GetCurrentControl();
  if (control == nullptr || !m_settings) return;
  // The same command ends a running recording, so OnRecordProgress has to finish the old file
  // before it calls here for the next.
  if (m_recording) {
    SetStatusText("");
    FinishRecording();
    return;
  }
  const std::string folder = m_host.CaptureVideoFolder();
  std::error_code error;
  // This overload reports through `error` and does not throw for a folder that cannot be made.
  std::filesystem::create_directories(folder, error);
  // A value of 1 becomes 0, the value with which OnRecordProgress splits a long recording.
  if (m_settings->CaptureTo == 1) m_settings->CaptureTo = 0;
  const std::string file = TvRecordingName(folder, m_host.LocalTime(), m_settings->VideoFormat);
  // AVI takes profile 0 whatever was chosen. The profile set below also gives the rate for the
  // size estimate.
  if (m_settings->VideoFormat == kTvFormatAvi) m_settings->ProfileId = 0;
  const CCaptureProfile* profile = m_profiles ? m_profiles->GetAt(m_settings->ProfileId) : nullptr;
  m_settings->CurrentProfile = profile;
  const HRESULT started = m_ops->StartRecord(control, profile, file);
  if (FAILED(started)) {
    WriteTrace(0, "The recording into \"%s\" did not start (0x%08X)\n", file.c_str(), static_cast<unsigned>(started));
    m_host.ShowMessage(kIdsTvRecordFailed);
    return;
  }
  // These change only after a successful start, so a failed one leaves no file name behind for
  // FinishRecording. The split counter begins again with each file.
  m_recordFile = file;
  m_recording = true;
  m_splitCounter = 0;
  PlaceVideoWindow();
  EnableButton("Stop", true);
  for (const char* name : {"Record", "SnapShot", "Setting", "ScanChannel"}) EnableButton(name, false);
}

// Stops the capture, waits if the writer is still draining, and starts the preview again. Returns
// false, with the buttons left as they are, when there is no control or the last step failed.
bool CTVTunerWnd::EndRecording() {
  m_recording = false;
  // Held across the wait for the writer, which answers messages.
  const std::shared_ptr<IAvControl> held = CurrentControlRef();
  IAvControl* control = held.get();
  if (control == nullptr) return false;
  HRESULT stopped = m_ops->Stop(control);
  if (stopped == kAvStopDraining) {
    // A device that goes away meanwhile still has its file finished: the
    // wait goes on, the close waits for it.
    CNestedLoop nested(*this);
    control->SetValue(112, 0);
    WaitForCaptureWriter(*m_ops, control, m_writerWaitBound, CaptureWriterWait::kWithinBound);
    // The first call only began the stop; after the bounded wait this one gives the result that
    // counts.
    stopped = m_ops->Stop(control);
  }
  // The stop ended the capture too: the preview runs again where it may.
  if (!NestedLoopMustStop() && !m_stoppedByPane && GetSafeHwnd() != nullptr && IsWindowVisible()) {
    stopped = control->StartPreview();
    int inputKind = 0;
    control->GetValue(kTvPropInputKind, &inputKind);
    control->SetValue(kTvPropInputKind, inputKind);
    PlaceVideoWindow();
  }
  // This is the result of the last step taken: StartPreview when the preview was started again,
  // otherwise the stop.
  if (FAILED(stopped)) return false;
  EnableButton("Setting", true);
  int inputKind = 0;
  control->GetValue(kTvPropInputKind, &inputKind);
  EnableButton("ScanChannel", inputKind == kTvInputTuner);
  EnableButton("Record", true);
  EnableButton("SnapShot", true);
  EnableButton("Stop", false);
  return true;
}

void CTVTunerWnd::OnRecordProgress(std::span<const std::uint8_t> data) {
  TvProgress progress;
  if (!m_recording || !m_settings || !ReadTvProgress(data, &progress)) return;
  const int format = m_settings->VideoFormat;
  const std::uint32_t seconds = TvElapsedSeconds(format, progress);
  // The free space is read anew for each record. A low disk is tested before a split, since it
  // ends the recording and no further file should begin.
  m_host.RefreshFreeSpace(*m_settings);
  const CCaptureProfile* profile = m_settings->CurrentProfile;
  // Without a profile the rate is 0, so the estimate stays 0 and the file is not split. At a rate
  // of 8,000,000 an AVI estimate grows by 8000 a second and reaches its limit of 3,000,000 after
  // 375 seconds.
  const std::uint32_t rate = profile != nullptr ? static_cast<std::uint32_t>(profile->Data().rate) : 0;
  const std::uint64_t estimate = TvSizeEstimate(format, rate, progress.elapsedMs);
  m_splitCounter = TvNextSplitCounter(m_splitCounter, format, estimate);
  if (TvDiskTooLow(m_settings->FreeBytes)) {
    FinishRecording();
    SetStatusText("");
    m_host.ShowMessage(kIdsTvDiskSpaceLow);
    return;
  }
  if (m_settings->CaptureTo == 0 && TvSplitDue(m_splitCounter, format, estimate)) {
    FinishRecording();
    SetStatusText("");
    // FinishRecording has cleared m_recording, so this call starts a new file and does not end
    // one.
    OnRecord();
  }
  // After a split this still shows the finished file's time until the next record arrives; if the
  // new file did not start, the text is emptied.
  SetStatusText(m_recording ? TvElapsedText(seconds) : std::string());
}

void CTVTunerWnd::TakeSnapshot() {
  if (m_valid.empty()) return;
  IAvControl* control = GetCurrentControl();
  if (control == nullptr) return;
  const std::string file = TakeCaptureSnapshot(*m_ops, control, m_host, TvSnapshotName);
  // A snapshot that gave no file leaves the name of the previous one in place.
  if (!file.empty()) m_lastSnapshot = file;
}

// ---- events ---------------------------------------------------------------------------------------------------

void CTVTunerWnd::OnCaptureEvent(UINT code, int value, std::span<const std::uint8_t> data) {
  if (code == kAvEventProgress) {
    OnRecordProgress(data);
    return;
  }
  // A device state of 1 or more closes the device, whatever the value; only kCaptureEndRemoved
  // also marks it as lost.
  if (code != kAvEventDeviceState || value < 1) return;
  if (value == kCaptureEndRemoved) m_deviceLost = true;
  // Closed once the control's delivery (and any nested loop) has returned.
  m_closePending = true;
  if (GetSafeHwnd() != nullptr) PostMessage(kTvCloseAfterLoss, 0, 0);
}

// ---- video window and layout ---------------------------------------------------------------------------

void CTVTunerWnd::PlaceVideoWindow() {
  // The video window lays the picture out again (the control may be new).
  if (m_video.Place(*this)) m_video.Window()->SendMessage(WM_MOVE, 0, 0);
}

void CTVTunerWnd::SetStatusText(const std::string& text) {
  // Progress records that fall within the same second give the same text and repaint nothing.
  if (text == m_statusText) return;
  m_statusText = text;
  if (GetSafeHwnd() != nullptr) InvalidateRect(&m_statusRect, FALSE);
}

void CTVTunerWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  const RECT design = GetDesignRect();
  // The skin's rectangles hold for the design size. The status text keeps its distance from the
  // right and bottom edges, the combo only from the bottom: a window 40 wider and 20 higher moves
  // the text by 40 and 20, the combo by 0 and 20.
  const int dx = cx - design.Width();
  const int dy = cy - design.Height();
  m_statusRect = RECT{m_designStatusRect.left + dx, m_designStatusRect.top + dy, m_designStatusRect.right + dx,
                      m_designStatusRect.bottom + dy};
  if (m_combo && m_combo->GetSafeHwnd() != nullptr) {
    m_combo->MoveWindow(m_comboRect.left, m_comboRect.top + dy, m_comboRect.right - m_comboRect.left,
                        m_comboRect.bottom - m_comboRect.top, TRUE);
  }
  PlaceVideoWindow();
}

void CTVTunerWnd::OnPaint(CDC& dc) {
  // The base class paints first, as the text has to lie on top of the skin.
  CGraphWnd::OnPaint(dc);
  if (m_statusText.empty()) return;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(TvFont(-11));
  CFont* old = font ? dc.SelectObject(font.get()) : nullptr;
  const int mode = dc.SetBkMode(TRANSPARENT);
  RECT rect = m_statusRect;
  dc.DrawText(m_statusText, &rect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  dc.SetBkMode(mode);
  // The old font goes back before `font` is destroyed at the end of the method, because a GDI font
  // must not be deleted while it is selected.
  if (old != nullptr) dc.SelectObject(old);
}

// Registers the page before its controls, which are added in the order of the calls. Parts that
// the skin does not have, or that were not created, are passed over.
void CTVTunerWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  CGraphLayout& layout = GetLayout();
  if (m_showLeft.IsShown()) focus.AddControl(this, m_showLeft.Button(), nullptr);
  const auto add = [&](const char* name) {
    if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
  };
  for (const char* name : {"Record", "TVPlayPause", "Stop", "SnapShot", "Setting"}) add(name);
  if (m_combo && m_combo->GetSafeHwnd() != nullptr) focus.AddControl(this, m_combo.get(), nullptr);
  for (const char* name : {"ScanChannel", "ChannelUp", "ChannelDown", "Audio"}) add(name);
  if (m_volumeBar != nullptr) focus.AddControl(this, m_volumeBar, m_volumeBar);
}

// ---- messages -----------------------------------------------------------------------------------------------

void CTVTunerWnd::RunCommand(UINT id) { OnCommand(MAKEWPARAM(id, 0), 0); }

// Buttons, the combo and RunCommand all arrive here. A command of this window returns TRUE even if
// its action did nothing, so only other ids reach the base class.
BOOL CTVTunerWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case kTvCmdPlayPause:
      PlayPause();
      return TRUE;
    case kTvCmdStop:
      StopAll();
      return TRUE;
    case kTvCmdRecord:
      OnRecord();
      return TRUE;
    case kTvCmdSnapshot:
      TakeSnapshot();
      return TRUE;
    case kTvCmdSettings:
      OnSettings();
      return TRUE;
    case kTvCmdScanChannel:
      ScanChannels();
      return TRUE;
    case kTvCmdChannelUp:
      NextChannel();
      return TRUE;
    case kTvCmdChannelDown:
      PreviousChannel();
      return TRUE;
    case kTvCmdMute:
      ToggleMute();
      return TRUE;
    case kTvCmdShowLeft:
      m_host.ShowLeftTree();
      return TRUE;
    case kTvChannelCombo:
      // The combo's other notifications are taken and ignored.
      if (HIWORD(wParam) == CBN_SELCHANGE) OnChannelSelChange();
      return TRUE;
    case kTvCmdTeletext:
      ShowTeletext();
      return TRUE;
    case kTvCmdGuide:
      if (m_teletext) m_teletext->ToggleGuide(this);
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

LRESULT CTVTunerWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kTvCloseAfterLoss:
      if (m_nestedLoops > 0) {
        // A nested loop below uses the control: closed once it returned.
        m_closePending = true;
        return 0;
      }
      // Nothing to do when the device was closed meanwhile (the window
      // hidden, another tuner opened).
      if (m_closePending) HideWindow();
      return 0;
    case kTvAttachAfterLoop:
      // Under a further loop the flag stays set, and LeaveNestedLoop posts this message again. A
      // flag already clear means that another AttachDevices has run since.
      if (m_nestedLoops > 0 || !m_attachDeferred) return 0;
      AttachDevices(m_devices);
      return 0;
    case kTvTeletextClosed:
      // The teletext window ended the engine decoding shared with it.
      if (m_teletext) m_teletext->OnTeletextPopupClosed();
      // OnTeletextPopupClosed has already dropped the pointer to the destroyed teletext window,
      // which Stop would otherwise call. Stopping and starting then binds a new decoder.
      StopTeletext();
      StartTeletext();
      return 0;
    case WM_DEVICE_NOTIFY:
      return 0;
    case WM_APPCOMMAND:
      // Application commands such as media keys go on to the video window, and its answer is
      // returned.
      if (m_video.IsOpen()) return m_video.Window()->SendMessage(message, wParam, lParam);
      return 0;
    case WM_HSCROLL:
      OnVolumeScroll();
      return 0;
    case MM_MIXM_CONTROL_CHANGE:
      OnMixerControlChange(lParam);
      return 0;
    case WM_KEYDOWN:
      return 0;
    case WM_MOVE:
      // This case breaks where most return, so the base class handles the move as well.
      PlaceVideoWindow();
      break;
    default:
      break;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

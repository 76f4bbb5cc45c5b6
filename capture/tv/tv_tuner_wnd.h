#pragma once
// CTVTunerWnd: the devices module's window for a TV tuner (skin section
// "DeviceTV"). It opens the tuner picked in the device tree through the
// capture control, shows the live picture in its video window, keeps the
// valid channels of [TVCaptureOption] (scanning them on the first open),
// tunes them from the channel combo and the ChannelUp / ChannelDown
// buttons, plays, pauses and stops the preview, mutes and sets the play
// volume (control properties 91 and 92), and opens the capture settings
// sheet. The control's events reach it through its CTVEventSink; a device
// that goes away closes it through a posted message, never inside the
// control's own event delivery. UI thread only.

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capture/camera/dv_camcorder_wnd.h"
#include "capture/camera/capture_video_slot.h"
#include "capture/camera/show_left_button.h"
#include "capture/dvd/number_entry.h"
#include "capture/tv/tv_channel_scan.h"
#include "capture/tv/tv_event_sink.h"
#include "capture/tv/tv_teletext.h"
#include "capture/video/capture_video_wnd.h"
#include "skin/pages/graph_wnd.h"

class CAVControl;
class CAVDeviceList;
class CCaptureProfiles;
class CGraphButton;
class CGraphCombo;
class CGraphScrollBar;
class CGraphToolTipScope;
class CTeletextWnd;
class CToolTipCtrl;
class IAvDevices;
struct CCaptureSettings;

// Controls of the window (Record 4380, ChannelUp 4386, ChannelDown 4387
// and Audio 4388 are the video window's media-key commands).
inline constexpr UINT kTvCmdPlayPause = 4381;
inline constexpr UINT kTvCmdStop = 4382;
inline constexpr UINT kTvCmdSnapshot = 4383;
inline constexpr UINT kTvCmdSettings = 4384;
inline constexpr UINT kTvCmdScanChannel = 4385;
inline constexpr UINT kTvVolumeBar = 4389;
inline constexpr UINT kTvChannelCombo = 4390;
inline constexpr UINT kTvCmdShowLeft = 4391;
inline constexpr UINT kTvCmdTeletext = 4392;
inline constexpr UINT kTvCmdGuide = 4393;

// Strings the window shows; the device tree's category text.
inline constexpr UINT kTvCategoryText = 12338;
inline constexpr UINT kIdsTvScanChannel = 12425;
inline constexpr UINT kIdsTvOpenDeviceFailed = 16005;
inline constexpr UINT kIdsTvNoProfiles = 24535;
inline constexpr UINT kIdsTvRecordFailed = 13718;
inline constexpr UINT kIdsTvDiskSpaceLow = 17000;

// Preview states.
inline constexpr int kTvPreviewRunning = 1;
inline constexpr int kTvPreviewStopped = 2;
inline constexpr int kTvPreviewPaused = 3;

class CTVTunerWnd : public CGraphWnd, public ITVEventOwner, public ICaptureVideoOwner {
 public:
  // `settingsFile`: CaptureAV.cfg (empty: the user's).
  explicit CTVTunerWnd(IDVCamcorderHost& host, std::string settingsFile = {});
  ~CTVTunerWnd() override;

  // ---- what the device pane calls ----
  BOOL CreateInPane(CWindow* parent, const RECT& rect);
  void SetDeviceName(const std::string& name) { m_deviceName = name; }
  // The tuner's index among the enumerator's tuners (the device tree).
  void SetDeviceIndex(int index) { m_requestedIndex = index; }
  // Opens the requested tuner through `devices` (always anew).
  void AttachDevices(IAvDevices* devices);
  void PlayPause();
  void StopAll();
  // Ends a running recording (its file added to the library).
  void StopRecording();
  // Command 4380: starts a recording or ends the running one.
  void OnRecord();
  // Command 4383: a BMP of the picture into the capture picture folder.
  void TakeSnapshot();
  // Tests: another capture operations object, and the bound of the wait
  // for the writer.
  void SetCaptureOps(std::unique_ptr<IDVCaptureOps> ops);
  void SetWriterWaitBound(std::chrono::milliseconds bound) { m_writerWaitBound = bound; }
  const std::string& GetRecordFile() const { return m_recordFile; }
  const std::string& GetLastSnapshot() const { return m_lastSnapshot; }
  void Unmute();
  void ToggleMute();
  void StepVolume(bool up);
  void HideWindow();
  void ShowLeftButton() { m_showLeft.Show(*this); }
  void HideLeftButton() { m_showLeft.Hide(); }
  void RegisterFocus() override;
  void ApplyTunerSettings();
  void SetStoppedByPane() { m_stoppedByPane = true; }
  // Shows or hides the video window (the pane, when the module is left and
  // entered again).
  void ShowVideoWindow(bool show) { m_video.Show(show); }

  // ---- channels ----
  int TuneChannel(int channel);
  void NextChannel();
  void PreviousChannel();
  void ScanChannels();
  // The tuning-space kind of the open control: the device record's type 28
  // asks property 362, else property 65 gives 1 (for 1) or 2 (for 0); 0
  // without a control or an answer.
  int GetTuningSpaceKind();
  void OnChannelSelChange();
  void UpdateChannelButtons();
  // Tunes `channel`, makes it current and selects it in the combo.
  void SelectChannel(int channel);
  // Dialog 246 over the valid channels; nothing while none is valid.
  void ShowChannelDialog();
  // Typed channel numbers: the number timer (102, a second) ends an entry;
  // SyncChannel tunes the entered channel when it is a valid one other
  // than the current, and empties the entry.
  CNumberEntry& GetNumberEntry() { return m_numberEntry; }
  void ArmNumberTimer(bool on);
  void SyncChannel();

  // ---- teletext ----
  // Binds teletext decoding to the control's VBI graph while the control
  // decodes VBI (the Teletext button enabled then); StopTeletext ends it
  // and closes the teletext popup.
  void StartTeletext();
  void StopTeletext();
  // Command 4392: the teletext popup (nothing without decoding).
  void ShowTeletext();
  bool IsTeletextRunning() const;
  CTeletextWnd* GetTeletextWindow() const;
  CTVTeletext* GetTeletext() const { return m_teletext.get(); }

  // ---- state for the pane and tests ----
  IAvControl* GetCurrentControl() override;
  IAvTuner* GetTuner() const;
  int GetPreviewState() const { return m_previewState; }
  bool IsDeviceLost() const { return m_deviceLost; }
  bool IsOpen() const;
  const std::vector<int>& GetValidChannels() const { return m_valid; }
  int GetCurrentChannel() const { return m_currentChannel; }
  CGraphCombo* GetCombo() const { return m_combo.get(); }
  CGraphButton* GetButton(const char* name) const;
  CGraphScrollBar* GetVolumeBar() const { return m_volumeBar; }
  CCaptureVideoWnd* GetVideoWindow() const { return m_video.Window(); }
  CCaptureSettings* GetSettings() const { return m_settings.get(); }
  const std::string& GetStatusText() const { return m_statusText; }
  int GetOpenCount() const { return m_openCount; }
  // Whether one of the window's own nested message loops (the scan's
  // progress window, the wait for the writer, the settings sheet) runs, and
  // whether a close of the device is pending (asked during such a loop, or
  // posted after the device went away).
  bool InNestedLoop() const { return m_nestedLoops > 0; }
  bool IsClosePending() const { return m_closePending; }

  // ---- ITVEventOwner, ICaptureVideoOwner ----
  void OnCaptureEvent(UINT code, int value, std::span<const std::uint8_t> data) override;
  void RunCommand(UINT id) override;
  void VolumeDown() override { StepVolume(false); }
  void VolumeUp() override { StepVolume(true); }
  bool IsRecording() override { return m_recording; }
  bool IsRecording() const { return m_recording; }
  int GetTransportState() override { return m_previewState; }
  void SetTransportState(int) override {}

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnShowWindow(BOOL show, UINT status) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;

 private:
  // Counts a nested message loop of the window's own for its lifetime.
  // While one runs, closing the device (a loss, the pane hiding the window,
  // another tuner picked) is only noted and the loop is asked to stop; the
  // close is posted once the outermost loop has returned, so that nothing
  // below it on the stack uses a control that is gone.
  class CNestedLoop {
   public:
    explicit CNestedLoop(CTVTunerWnd& wnd) : m_wnd(wnd) { ++m_wnd.m_nestedLoops; }
    ~CNestedLoop() { m_wnd.LeaveNestedLoop(); }
    CNestedLoop(const CNestedLoop&) = delete;
    CNestedLoop& operator=(const CNestedLoop&) = delete;

   private:
    CTVTunerWnd& m_wnd;
  };
  void LeaveNestedLoop();
  // True when a nested loop should end early: the device went away or is to
  // be closed.
  bool NestedLoopMustStop() const { return m_deviceLost || m_closePending || m_attachDeferred; }
  std::shared_ptr<IAvControl> CurrentControlRef() const;
  std::shared_ptr<IAvTuner> CurrentTunerRef() const;
  void OpenSelectedDevice();
  void CloseDevice();
  void OpenFailed();
  void FillChannelCombo();
  // The combo line of the valid channel at `position` from its entry:
  // "Channel %d" without an entry (E_POINTER), or for a station without a
  // name or named for its cable or antenna line; no line when the entry
  // cannot be read.
  HRESULT AddChannelItem(IAvChannelEntry* entry, int position);
  void SaveChannelOptions();
  void EnableButton(const char* name, bool enable);
  void SetMuteCheck(bool muted);
  void OnVolumeScroll();
  void OnMixerControlChange(LPARAM controlId);
  void OnSettings();
  void PlaceVideoWindow();
  void SetStatusText(const std::string& text);
  // Stops the control's recording (the writer's rest awaited, bounded) and
  // restarts the preview when it may; false when the stop failed.
  bool EndRecording();
  // Ends the recording and hands its file to the library.
  void FinishRecording();
  void OnRecordProgress(std::span<const std::uint8_t> data);
  void SelectCurrentInCombo();

  IDVCamcorderHost& m_host;
  std::unique_ptr<IDVCaptureOps> m_ops;
  bool m_recording = false;
  std::string m_recordFile;
  std::string m_lastSnapshot;
  int m_splitCounter = 0;
  std::chrono::milliseconds m_writerWaitBound{60000};
  std::string m_settingsFile;
  CGraphScrollBar* m_volumeBar = nullptr;
  RECT m_comboRect{};
  bool m_hasCombo = false;
  std::unique_ptr<CGraphCombo> m_combo;
  CShowLeftButton m_showLeft{kTvCmdShowLeft};
  std::unique_ptr<CToolTipCtrl> m_toolTip;
  std::unique_ptr<CGraphToolTipScope> m_toolTipScope;
  IAvDevices* m_devices = nullptr;
  std::unique_ptr<CAVDeviceList> m_deviceList;
  std::shared_ptr<CTVEventSink> m_sink;
  CCaptureVideoSlot m_video;
  std::unique_ptr<CCaptureSettings> m_settings;
  std::unique_ptr<CCaptureProfiles> m_profiles;
  std::string m_deviceName;
  int m_requestedIndex = 0;
  int m_openIndex = -1;
  int m_previewState = kTvPreviewRunning;
  bool m_active = true;
  bool m_stoppedByPane = false;
  bool m_deviceLost = false;
  bool m_screenSaverHeld = false;
  int m_openCount = 0;
  int m_nestedLoops = 0;
  bool m_closePending = false;
  bool m_attachDeferred = false;
  std::string m_statusText;
  RECT m_statusRect{};
  RECT m_designStatusRect{};
  // Channels: the valid list of [TVCaptureOption], the open tuner's channel
  // list (its entries name the valid channels by position), the current
  // channel.
  std::vector<int> m_valid;
  std::shared_ptr<IAvChannelList> m_channelList;
  int m_currentChannel = 0;
  bool m_channelsDirty = false;
  std::unique_ptr<CTVTeletext> m_teletext;
  CNumberEntry m_numberEntry;
  bool m_numberTimer = false;
};

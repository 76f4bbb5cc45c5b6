#pragma once
// CDVCamcorderWnd: the devices module's window for a DV camcorder and for
// the USB capture devices shown with it (skin section "DeviceDV"). It opens
// the device picked in the device tree through the capture control, shows
// the live picture in its video window, drives the tape transport (play,
// pause, stop, fast forward, rewind), records to AVI or MPEG files in the
// capture video folder, takes BMP snapshots into the capture picture
// folder, sets the playback volume and mute, and opens the capture
// settings sheet. The control's events reach it through its
// CDVCaptureEventSink and are turned into time text, transport state and
// buttons by CDVCaptureEvents, for which the window is the IDVEventHost.
//
// Recording and snapshot names have one-second resolution; a name already
// taken gets "_2", "_3" ... before its extension. Ending a recording waits
// for the writer at most 60 s (pumping messages), then leaves a trace line
// and keeps the file. UI thread only.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capture/base/dv_capture_events.h"
#include "capture/camera/capture_video_slot.h"
#include "capture/camera/show_left_button.h"
#include "capture/camera/dv_capture_event_sink.h"
#include "capture/camera/dv_recording_names.h"
#include "capture/video/capture_video_wnd.h"
#include "skin/pages/graph_wnd.h"

class CAVControl;
class CAVDeviceList;
class CAudioMixer;
class CCaptureProfile;
class CCaptureProfiles;
class CGraphButton;
class CGraphScrollBar;
class CToolTipCtrl;
class CGraphToolTipScope;
class IAvDevices;
struct CCaptureSettings;

// Controls of the window.
inline constexpr UINT kDvTimeElement = 4350;
inline constexpr UINT kDvCmdPlayPauseButton = 4351;
inline constexpr UINT kDvCmdStopButton = 4352;
inline constexpr UINT kDvCmdRecordButton = 4355;
inline constexpr UINT kDvCmdRewindButton = 4356;
inline constexpr UINT kDvCmdFastForwardButton = 4357;
inline constexpr UINT kDvCmdSnapshot = 4358;
inline constexpr UINT kDvCmdSettings = 4359;
inline constexpr UINT kDvCmdMuteButton = 4360;
inline constexpr UINT kDvVolumeBar = 4361;
inline constexpr UINT kDvCmdShowLeft = 4362;

// Strings the window shows.
inline constexpr UINT kIdsDvModeChangeStopsRecording = 24438;
inline constexpr UINT kIdsDvOpenDeviceFailed = 16005;
inline constexpr UINT kIdsDvRecordFailed = 13718;

// The device is held by another process.
inline constexpr HRESULT kDvDeviceInUse = static_cast<HRESULT>(0x800700B7);

// What the window asks of the program.
class IDVCamcorderHost {
 public:
  virtual ~IDVCamcorderHost() = default;
  // The application's capture folders (settings group Path).
  virtual std::string CaptureVideoFolder() = 0;
  virtual std::string CapturePictureFolder() = 0;
  virtual void AddFileToLibrary(const std::string& file) = 0;
  // A message box with the string of the id.
  virtual void ShowMessage(UINT stringId) = 0;
  // The local time of a new recording or snapshot (the clock by default).
  virtual std::tm LocalTime();
  // The folder the control keeps its temporary files in ($TMPDIR, else
  // /tmp).
  virtual std::string TemporaryFolder();
  // The ShowLeft button: the module's left tree is shown again.
  virtual void ShowLeftTree() {}
  // Volume and mute act on the master line instead of the wave-out line.
  virtual bool UsesMasterVolume() { return false; }
  virtual std::string RegistryPath() { return {}; }
  // Refreshes the free bytes of the recording drive (the capture video
  // folder's file system by default).
  virtual void RefreshFreeSpace(CCaptureSettings& settings);
  // Runs the capture settings sheet titled string 16000 on `edited`; true
  // on OK. The default runs the sheet modally.
  virtual bool RunSettingsSheet(CWindow* owner, CCaptureSettings& edited, CAVControl* control,
                                const CCaptureProfiles& profiles);
  // Switches the screen saver on (allowed) or off while a device is open.
  virtual void AllowScreenSaver(bool allow);
  // Loads the encoding profiles (the program's folders by default); 1 when
  // both kinds were found.
  virtual int LoadProfiles(CCaptureProfiles& profiles);
};

// The capture control's operations beyond its interface: recording, stop,
// the writer's progress and the still picture.
class IDVCaptureOps {
 public:
  virtual ~IDVCaptureOps() = default;
  // Starts recording into `file` with the profile (an empty name asks the
  // control to record without a file of the window's choosing).
  virtual HRESULT StartRecord(IAvControl* control, const CCaptureProfile* profile, const std::string& file) = 0;
  // Stops the recording and the capture; 7 while the writer still writes.
  virtual HRESULT Stop(IAvControl* control) = 0;
  // The writer's progress after a stop that answered 7 (100 when done).
  virtual HRESULT RecordPercent(IAvControl* control, int* percent) = 0;
  // The current picture as a packed DIB.
  virtual HRESULT GrabStill(IAvControl* control, std::vector<std::uint8_t>* dib) = 0;
};

// The operations of the program's capture control.
std::unique_ptr<IDVCaptureOps> MakeDVCaptureOps();

class CDVCamcorderWnd : public CGraphWnd,
                        public IDVEventHost,
                        public IDVCaptureEventTarget,
                        public ICaptureVideoOwner {
 public:
  explicit CDVCamcorderWnd(IDVCamcorderHost& host);
  ~CDVCamcorderWnd() override;

  // ---- what the device pane calls ----
  // Creates the window as a child of `parent` (not visible) at `rect`.
  BOOL CreateInPane(CWindow* parent, const RECT& rect);
  void ShowInPane();
  // Hides the window: unmute, close the device, drop the video window.
  void HideInPane();
  void ShowLeftButton() { m_showLeft.Show(*this); }
  void HideLeftButton() { m_showLeft.Hide(); }
  void FocusWindow();
  // The name picked in the tree; SetDevice opens it through `devices`.
  void SetDeviceName(const std::string& name);
  void SetDevice(IAvDevices* devices);
  // Command 4352: ends a recording, stops the tape or restarts the capture.
  void StopAll();
  // Ends a recording (the file added to the library) before a switch or at
  // exit.
  void StopRecording();
  bool IsRecording() override;
  // -1 without an open device; a tape's state from property 101; 1 for a
  // USB capture device.
  int GetTransportState() override;
  void SetTransportState(int state) override;
  // The pane's flag: set at creation, after play/pause, after opening and
  // when hidden; the pane reads and clears it.
  int GetPaneFlag() const { return m_paneFlag; }
  void ClearPaneFlag() { m_paneFlag = 0; }
  bool IsPreviewRunning() const { return m_previewRunning; }
  // The pane's stop and start of the preview when the module is left and
  // entered again.
  void StopPreview();
  void StartPreview();
  void Mute(bool mute);
  bool IsMuted() const { return m_muted != 0; }
  // Shows or hides the video window (the pane, when the module is left and
  // entered again).
  void ShowVideoWindow(bool show) { m_video.Show(show); }
  // The device went away while open (the window hid itself).
  bool IsDeviceRemoved() const { return m_hidden || (m_events && m_events->DeviceRemoved()); }
  int NoDeviceYet() const { return m_noDeviceYet; }
  // The volume bar's position stepped by 5, within 0..100.
  void StepVolume(bool up);
  // Command 4351 and 4355 (also used by the events).
  void OnPlayPause() override;
  void OnRecord() override;
  // Command 4358.
  void OnSnapshot();
  // Ends the running recording of the control (flag off, the writer
  // drained, the preview restarted unless hidden, buttons reset); the
  // caller adds the file and clears its name.
  void EndRecording() override;
  // 1 when the device's record holds the MPEG stream kind 4500.
  int IsMpegDevice();
  // After the settings sheet's OK: reopens the device when it changed.
  void ApplySettings();
  void OnControlEvent(UINT code, int value, std::span<const std::uint8_t> data) override;

  // ---- state for the pane and tests ----
  CCaptureVideoWnd* GetVideoWindow() const { return m_video.Window(); }
  CAVControl* GetCurrentWrapper() const;
  IAvControl* GetCurrentControl() override;
  CCaptureSettings* GetSettings() const { return m_settings.get(); }
  const std::string& GetRecordedFile() const;
  const std::string& GetTimeText() const;
  int GetDeviceKind() const { return m_deviceKind; }
  bool IsCameraMode() const { return m_cameraMode != 0; }
  int GetOpenVideoIndex() const { return m_openVideoIndex; }
  int GetOpenCount() const { return m_openCount; }
  CGraphButton* GetButton(const char* name) const;
  CGraphButton* GetShowLeftButton() const { return m_showLeft.Button(); }
  CGraphScrollBar* GetVolumeBar() const { return m_volumeBar; }
  const std::string& GetLastSnapshot() const { return m_lastSnapshot; }
  // Tests: another capture operations object, and how long the wait for
  // the writer lasts without its percent moving.
  void SetCaptureOps(std::unique_ptr<IDVCaptureOps> ops);
  void SetWriterWaitBound(std::chrono::milliseconds bound) { m_writerWaitBound = bound; }

  void RegisterFocus() override;

  // ---- IDVEventHost ----
  bool HasTransport() override;
  bool GetControlProperty(int id, int* value) override;
  void OnTimeTextChanged(const std::string& text) override;
  void AddFileToLibrary(const std::string& file) override;
  void HideWindow() override;
  void ShowMessage(UINT stringId) override;
  void EnableButton(const char* name, bool enable) override;
  void SetButtonPressed(const char* name, bool pressed, UINT tooltipStringId) override;
  void RefreshFreeSpace(CCaptureSettings& settings) override;

  // ---- ICaptureVideoOwner ----
  void RunCommand(UINT id) override;
  void VolumeDown() override { StepVolume(false); }
  void VolumeUp() override { StepVolume(true); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnShowWindow(BOOL show, UINT status) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OpenDevice();
  void CloseDevice();
  // WM_DEVICE_NOTIFY: ends a recording and stops the transport or capture.
  void OnDeviceNotify();
  // StopAll's first step: end, clear the time text, add the file when
  // CaptureTo is 0.
  void FinishRecording();
  void SetButtonsForDevice();
  void ApplyVolumeControls(bool enable);
  void ApplyMute();
  void ReadMixerVolume();
  void OnMixerChange(LPARAM control);
  void OnVolumeScroll();
  void OnSettings();
  void RestartPreviewIfShown();
  IAvTransport* Transport() const;
  IAvControl* Control() const;
  // Commands 4357 and 4356: fast forward or rewind the tape.
  void Wind(bool forward);
  void SetTimeText(const std::string& text);

  IDVCamcorderHost& m_host;
  std::unique_ptr<IDVCaptureOps> m_ops;
  CGraphScrollBar* m_volumeBar = nullptr;
  CShowLeftButton m_showLeft{kDvCmdShowLeft};
  std::unique_ptr<CToolTipCtrl> m_toolTip;
  std::unique_ptr<CGraphToolTipScope> m_toolTipScope;
  int m_paneFlag = 1;
  IAvDevices* m_devices = nullptr;
  std::unique_ptr<CAVDeviceList> m_deviceList;
  CCaptureVideoSlot m_video;
  std::unique_ptr<CCaptureSettings> m_settings;
  std::unique_ptr<CCaptureProfiles> m_profiles;
  std::unique_ptr<CDVCaptureEvents> m_events;
  std::shared_ptr<CDVCaptureEventSink> m_sink;
  std::unique_ptr<CAudioMixer> m_waveMixer;
  std::unique_ptr<CAudioMixer> m_micMixer;
  bool m_waveMixerOpen = false;
  bool m_micMixerOpen = false;
  int m_openVideoIndex = -1;
  int m_openAudioIndex = -1;
  int m_videoIndex = -1;
  int m_deviceKind = kDvKindCamcorder;
  bool m_hidden = false;
  std::string m_deviceName;
  int m_noDeviceYet = 1;
  std::string m_timeText;
  RECT m_timeRect{};
  RECT m_designTimeRect{};
  int m_cameraMode = 0;
  int m_muted = 0;
  int m_cameraState = kTransportStopped;
  bool m_previewRunning = false;
  bool m_screenSaverHeld = false;
  bool m_ending = false;
  // A close or reopen was asked while the writer was awaited.
  bool m_closeAfterWriter = false;
  int m_openCount = 0;
  std::string m_lastSnapshot;
  std::chrono::milliseconds m_writerWaitBound{60000};
};

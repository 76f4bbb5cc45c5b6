#pragma once
// CWebCameraWnd: the device window of a USB web camera in the devices
// module. It shows the camera's live preview through the capture control,
// takes snapshots on command or continuously on a timer and writes them as
// picture files in the capture folder, and keeps the strip of captured
// pictures: those on the camera's own storage (brought over by the device
// centre's camera list) and the snapshots taken while it runs. From the
// strip the user previews pictures, deletes them from the camera and
// imports them into the library under a film roll.
//
// The window is a skinned page over the section "DeviceCamera_Tervel";
// inside it live the video window, the strip and a horizontal split bar
// between them. What it needs of the program (main frame, library, folder
// watcher, the camera list) comes through IWebCameraHost.
//
// UI thread only.

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/base/av_control_wrapper.h"
#include "capture/devices/captured_list_view.h"
#include "capture/devices/snapshot_settings_dlg.h"
#include "capture/video/capture_video_wnd.h"
#include "platform/ui/gdi/gdi_types.h"
#include "skin/pages/graph_wnd.h"

class CAcquiringProgressWindow;
class CFont;
class CGraphButton;
class CHorSplitWnd;
class CMediaLibrary;
class IAvDevices;
class IViewerHost;
struct CCaptureSettings;
struct DeviceFileNotify;

// Commands of the window.
inline constexpr UINT kCameraCmdPreview = 4300;
inline constexpr UINT kCameraCmdSelectAll = 4301;
inline constexpr UINT kCameraCmdDelete = 4302;
inline constexpr UINT kCameraCmdImport = 4303;
inline constexpr UINT kCameraCmdShowLeft = 4304;
inline constexpr UINT kCameraCmdContinueSnapshot = 4305;
inline constexpr UINT kCameraCmdPrevious = 4306;
inline constexpr UINT kCameraCmdNext = 4307;
inline constexpr UINT kCameraCmdSnapshot = 4308;
inline constexpr UINT kCameraCmdSetting = 4309;
// The continuous snapshot's timer.
inline constexpr UINT_PTR kCameraSnapshotTimer = 1000;
// Strings the window shows.
inline constexpr UINT IDS_CAMERA_PICTURE_COUNT = 12450;  // "Number of Pictures : %d"
inline constexpr UINT IDS_CAMERA_SHOW_LEFT = 12735;
inline constexpr UINT IDS_CAMERA_OPEN_FAILED = 16005;  // "Open device failed"
// The skin section of the window.
inline constexpr char kWebCameraSection[] = "DeviceCamera_Tervel";
// The strip's height, the button band under it, the split bar's offset.
inline constexpr int kCameraListHeight = 130;
inline constexpr int kCameraButtonBand = 50;
inline constexpr int kCameraVideoTop = 25;
// Still types of a video device: a still-capable USB camera, or another.
inline constexpr int kCameraStillType = 256;
inline constexpr int kCameraVideoType = 16;
// Device kinds of the camera list.
inline constexpr int kCameraListWia = 1;
inline constexpr int kCameraListFlashDisk = 4;
// The preview sizes of a still-capable camera.
inline constexpr int kCameraLowPreviewWidth = 640;
inline constexpr int kCameraLowPreviewHeight = 480;
inline constexpr int kCameraHighPreviewWidth = 1280;
inline constexpr int kCameraHighPreviewHeight = 960;

// The pictures on the current camera's own storage (the device centre's
// camera list).
class ICameraPictureStore {
 public:
  virtual ~ICameraPictureStore() = default;
  // The number of pictures on the current camera; 0 when it has none or
  // is neither a WIA camera nor a flash disk.
  virtual int OpenCurrentCamera() = 0;
  // Starts copying the pictures into the temporary capture folder; each
  // copied picture comes back to `owner` as WM_DEVICE_NOTIFY (sent), the
  // end as WM_DEVICE_IMPORTED (posted).
  virtual void TransferPictures(HWND owner) = 0;
  // The current device's kind (1 WIA camera, 4 flash disk, else other).
  virtual int GetCurrentKind() = 0;
  // Deletes the picture from the camera's storage; false when it stays.
  virtual bool DeletePicture(const std::string& path) = 0;
};

// What the window needs of the program.
class IWebCameraHost {
 public:
  virtual ~IWebCameraHost() = default;
  // The open library; null when none.
  virtual CMediaLibrary* GetMediaLibrary() { return nullptr; }
  // The viewer host the picture preview page is made with; null: no
  // preview.
  virtual IViewerHost* GetViewerHost() { return nullptr; }
  // Asks the user to leave the capture activity; false when declined.
  virtual bool StopCaptureForSwitch() { return true; }
  // Shows a page over the task area.
  virtual void ShowSinglePage(std::unique_ptr<CWindow> /*page*/) {}
  // Shows the module's left pane again.
  virtual void ShowLeftPane() {}
  // The folder of snapshots and captured pictures (CapturePicPath).
  virtual std::string GetCapturePicPath() = 0;
  // The registry path the capture control is opened with.
  virtual std::string GetRegistryPath() { return {}; }
  // The settings file (empty: the per-user CaptureAV.cfg).
  virtual std::string GetCaptureConfigFile() { return {}; }
  // The device centre's camera list; null when there is no device centre.
  virtual ICameraPictureStore* GetCameraPictures() { return nullptr; }
  // The folder watcher.
  virtual bool IsWatching() { return false; }
  virtual void StopWatching() {}
  virtual void StartWatching() {}
  // Today's local date (the import folder's name).
  virtual std::tm LocalDate();
  // The user's My Pictures folder (empty when it cannot be had).
  virtual std::string GetMyPicturesFolder();
  // Runs the import dialog modally; IDOK with the film roll and the target
  // folder filled in. Empty: the dialog itself.
  std::function<INT_PTR(CWindow* parent, std::string* filmRoll, std::string* target)> runImportDialog;
};

// Starts and kills the continuous snapshot's timer: interval 0 kills it.
// Empty: the window's own WM_TIMER.
using CameraTimerStarter = std::function<void(UINT interval)>;

class CWebCameraWnd : public CGraphWnd, public ICapturedListOwner, public ISnapshotCameraWindow,
                      public ICaptureVideoOwner {
 public:
  explicit CWebCameraWnd(IWebCameraHost& host);
  ~CWebCameraWnd() override;

  // ---- what the right pane calls ----
  // Creates the window as a child of the parent at the rectangle.
  BOOL CreateIn(CWindow* parent, const RECT& rect);
  void SetDeviceName(const std::string& name) { m_deviceName = name; }
  // Picks the camera among the enumerator's devices and opens its
  // preview; no preview and no message when none matches.
  void SetDevice(IAvDevices* enumerator);
  void RefreshCapturedPictures();
  void StopPreview();
  void ToggleContinuousSnapshot();
  bool IsContinuousSnapshot() const { return m_continuous; }
  // WM_DEVICE_NOTIFY and WM_DEVICE_IMPORTED forwarded by the main frame.
  LRESULT OnSnapshotTaken(const DeviceFileNotify* record, LPARAM kind);
  LRESULT OnCaptureListChanged(WPARAM count, LPARAM kind);
  void ShowLeftButton();
  void HideLeftButton();
  // The Setting command: the snapshot settings dialog.
  void RunSnapshotSettings();
  void RegisterFocus() override;

  // ---- commands ----
  void TakeSnapshot();
  void OnPreview();
  void OnDelete();
  void OnImport();

  // ---- ISnapshotCameraWindow ----
  CCaptureSettings* GetSnapshotSettings() override { return m_settings.get(); }
  void CheckPreviewSize() override;

  // ---- ICapturedListOwner ----
  void EnableSelectionButtons(bool enable) override;
  void RunDeleteCommand() override { OnDelete(); }
  void RunPreviewCommand() override { OnPreview(); }
  CMediaLibrary* GetMediaLibrary() override;

  // ---- ICaptureVideoOwner (the video window's owner; no media keys) ----
  IAvControl* GetCurrentControl() override;
  void RunCommand(UINT) override {}
  void VolumeDown() override {}
  void VolumeUp() override {}
  bool IsRecording() override { return false; }
  int GetTransportState() override { return 0; }
  void SetTransportState(int) override {}

  // The strip's buttons with SelectAll (the list has pictures).
  void EnableListButtons(bool on);
  void SetTimerStarter(CameraTimerStarter starter) { m_timerStarter = std::move(starter); }

  // ---- state ----
  int GetPictureCount() const { return m_pictureCount; }
  int GetStillType() const { return m_stillType; }
  int GetVideoIndex() const { return m_videoIndex; }
  int GetOpenedIndex() const { return m_openedIndex; }
  bool IsLowSizePreview() const { return m_lowSizePreview != 0; }
  bool IsPreviewRunning() const { return m_previewRunning != 0; }
  // How many times the preview was opened (a control made and started).
  int GetPreviewOpenCount() const { return m_previewOpens; }
  // The interval the continuous snapshot's timer last started with (0: off).
  UINT GetTimerInterval() const { return m_timerInterval; }
  const RECT& GetPreviewRect() const { return m_previewRect; }
  CCapturedPictureView* GetPictureList() const { return m_list.get(); }
  CCaptureVideoWnd* GetVideoWindow() const { return m_video.get(); }
  CHorSplitWnd* GetSplitWindow() const { return m_split.get(); }
  CGraphButton* GetShowLeftButton() const { return m_showLeft.get(); }
  CGraphButton* GetButton(const char* name) const;
  bool IsButtonEnabled(const char* name) const;
  // The counter's text and rectangle as the next paint draws them.
  std::string GetCounterText() const;
  RECT GetCounterRect() const;
  CAVDeviceList& GetControls() { return m_controls; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnMove(int x, int y) override;
  void OnShowWindow(BOOL show, UINT status) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  bool FindVideoDevice();
  void CreatePreviewPanes();
  void DestroyPreviewPanes();
  void OpenPreview();
  void SaveSnapshot(const std::string& name, const std::vector<std::uint8_t>& dib);
  void StartSnapshotTimer(UINT interval);
  void EnableButton(const char* name, bool enable);
  // Delete, Import and Preview (and SelectAll with `withSelectAll`) by
  // `on`, Previous and Next by the strip's position.
  void EnableStripButtons(bool on, bool withSelectAll);
  void SetScreenSaverActive(bool active);

  IWebCameraHost& m_host;
  LOGFONT m_captionLog{};
  std::unique_ptr<CFont> m_captionFont;
  COLORREF m_textColour = 0;
  int m_pictureCount = 0;
  std::unique_ptr<CGraphButton> m_showLeft;
  std::unique_ptr<CHorSplitWnd> m_split;
  IAvDevices* m_enumerator = nullptr;
  CAVDeviceList m_controls;
  int m_stillType = kCameraStillType;
  int m_videoIndex = -1;
  int m_openedIndex = -1;
  std::string m_deviceName;
  int m_lowSizePreview = 0;
  std::unique_ptr<CCaptureVideoWnd> m_video;
  bool m_continuous = false;
  std::unique_ptr<CCaptureSettings> m_settings;
  int m_previewRunning = 0;
  std::unique_ptr<CCapturedPictureView> m_list;
  std::unique_ptr<CAcquiringProgressWindow> m_progress;
  int m_createdWidth = 0;
  int m_createdHeight = 0;
  RECT m_previewRect{};
  CameraTimerStarter m_timerStarter;
  UINT m_timerInterval = 0;
  int m_previewOpens = 0;
  int m_nextControlKey = 0;
};

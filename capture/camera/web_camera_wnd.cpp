/*
 * Runs the page of a web camera: live preview above, a strip of captured pictures below, and a
 * band of buttons. SetDevice loads the settings, matches the stored device name to a video device
 * and opens a control whose picture goes to the video window. A snapshot, from a command or a
 * timer tick, grabs a frame from the current control, writes it to a file and appends it to the
 * strip. Pictures on the camera arrive later through device messages. m_continuous and
 * m_pictureCount are shared by nearly all of this, and SetDeviceName has to come before SetDevice.
 */
#include "capture/camera/web_camera_wnd.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "capture/base/capture_settings.h"
#include "capture/camera/captured_import.h"
#include "capture/camera/import_photo_dlg.h"
#include "capture/camera/web_camera_wnd_snapshot.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/device_lock.h"
#include "idl/messages.h"
#include "imaging/display/font_text.h"
#include "imaging/settings/path_helpers.h"
#include "imaging/settings/special_folders.h"
#include "library/helpers/library_import.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/system/system_state.h"
#include "platform/win/message_box.h"
#include "platform/win/system_flags.h"
#include "platform/win/temp_file.h"
#include "platform/win/text.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/hor_split_wnd.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/progress_window.h"
#include "viewers/picture/preview_picture_wnd.h"

namespace {

constexpr UINT kCameraTipPreview = 12130;
constexpr UINT kCameraTipSelectAll = 12149;
constexpr UINT kCameraTipDelete = 12133;
constexpr UINT kCameraTipContinue = 12453;
constexpr UINT kCameraTipPrevious = 24411;
constexpr UINT kCameraTipNext = 24412;
constexpr UINT kCameraTipSnapshot = 24495;
constexpr UINT kCameraTipSetting = 24496;
constexpr UINT kCameraDeleteFailed = 24497;
// The text has a placeholder that FormatCameraText fills with the name of the file.
constexpr UINT kCameraWriteFailed = 24498;
constexpr char kCameraImportCaption[] = "Import";
// The property ids the preview sets.
constexpr int kCameraPropPictureSize = 26;
// Set with SetValueData, as the bytes of a path and their length, where the other three ids take a
// plain integer through SetValue.
constexpr int kCameraPropTempFolder = 456;
constexpr int kCameraPropReset28 = 28;
constexpr int kCameraPropReset27 = 27;
// The counter's place: from the client's left and bottom.
constexpr int kCameraCounterLeft = 185;
constexpr int kCameraCounterRight = 705;
constexpr int kCameraCounterTop = 36;
constexpr int kCameraCounterBottom = 12;
// The split bar sits this far above the strip's top... and the strip
// begins this far above the button band.
constexpr int kCameraSplitAbove = 135;

// The table is static so that the rows handed to the base class outlive this call. The names are
// the keys GetButton looks up, so a name changed here must change in each lookup too: a name that
// finds no button is ignored without any error.
const GraphControlRow* WebCameraControls() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(
      table, {{"Top", 3, 0, 0, 0, 0, 0},
              {"LeftMargin", 3, 0, 0, 0, 0, 0},
              {"RightMargin", 3, 0, 0, 0, 0, 0},
              {"Action", 3, 0, 0, 0, 0, 0},
              {"Preview", 0, kCameraCmdPreview, kCameraTipPreview, 0, 0, 0},
              {"SelectAll", 0, kCameraCmdSelectAll, kCameraTipSelectAll, 0, 0, 0},
              {"Delete", 0, kCameraCmdDelete, kCameraTipDelete, 0, 0, 0},
              {"ContinueSnapshot", 0, kCameraCmdContinueSnapshot, kCameraTipContinue, 0, 0, 0},
              {"Previous", 0, kCameraCmdPrevious, kCameraTipPrevious, 0, 0, 0},
              {"Next", 0, kCameraCmdNext, kCameraTipNext, 0, 0, 0},
              {"Snapshot", 0, kCameraCmdSnapshot, kCameraTipSnapshot, 0, 0, 0},
              {"Setting", 0, kCameraCmdSetting, kCameraTipSetting, 0, 0, 0},
              {"Import", 0, kCameraCmdImport, 0, 0, -1, -1},
              {"PreviewRect", 4, 0, 0, 0, 0, 0}});
}

// Drops the last character, which is taken to be the separator that GetTempPath ends with, so
// "/tmp/" becomes "/tmp". A path of one character is kept whole, otherwise the root folder would
// turn into an empty string.
std::string CameraTempFolder() {
  std::string folder = GetTempPath();  // the user's own temporary folder
  if (folder.size() > 1) folder.pop_back();
  if (folder.size() > 259) folder.resize(259);
  return folder;
}

std::string FormatCameraText(UINT id, const std::string& value) {
  return FillPlaceholders(LoadResString(id), {value});
}

}  // namespace

std::tm IWebCameraHost::LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own structure, so no other call can overwrite the date through
  // a shared static buffer.
  localtime_r(&now, &local);
  return local;
}

std::string IWebCameraHost::GetMyPicturesFolder() {
  std::string folder;
  // A result of 0 counts as failure, and clearing the string gives callers the empty value that
  // stands for "no folder".
  if (GetShellFolderPath(kShellFolderMyPictures, &folder, false) == 0) folder.clear();
  return folder;
}

CWebCameraWnd::CWebCameraWnd(IWebCameraHost& host) : CGraphWnd(kWebCameraSection, WebCameraControls()), m_host(host) {}

// The window is destroyed here and not left to the base destructor, because by then the overrides
// of this class are gone and OnDestroy below would not run. The panes and the timer are therefore
// released while the members they use still exist.
CWebCameraWnd::~CWebCameraWnd() {
  DestroyWindow();
  m_controls.Clear();
}

BOOL CWebCameraWnd::CreateIn(CWindow* parent, const RECT& rect) { return Create(parent, WS_CHILD, &rect); }

// Returning -1 makes window creation fail, which happens when the base fails, the skin has no
// PreviewRect or the strip cannot be created.
int CWebCameraWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  InitLogFont(&m_captionLog, -12, 700, 1, 0, 0, 6, 0, nullptr);
  m_captionFont = CFont::CreateFontIndirect(m_captionLog);
  m_createdWidth = create.cx;
  m_createdHeight = create.cy;
  std::int32_t background = 0;
  if (!GetLayout().FindRect("PreviewRect", &m_previewRect, &background)) return -1;
  const RECT& design = GetDesignRect();
  // The skin gives the rectangle for its design size, so the right and bottom edges move by the
  // difference to the real size while left and top stay. With a design width of 800 and a created
  // width of 1000, a right edge of 780 becomes 980.
  m_previewRect.right += m_createdWidth - design.Width();
  m_previewRect.bottom += m_createdHeight - design.Height();
  m_list = std::make_unique<CCapturedPictureView>(this, static_cast<COLORREF>(background));
  if (!m_list->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL, m_previewRect, 0)) return -1;
  if (CGraphButton* import = GetButton("Import")) {
    import->SetCaptionFont(m_captionLog, FALSE);
    import->SetTextColor(m_textColour, FALSE);
    import->SetCaption(kCameraImportCaption, TRUE);
  }
  // No picture is known yet. RefreshCapturedPictures, OnCaptureListChanged and SaveSnapshot bring
  // the buttons up to date later.
  EnableListButtons(false);
  return 0;
}

void CWebCameraWnd::OnDestroy() {
  // The timer and the buttons are dealt with while the window still has its handle, and the base
  // class comes last for the same reason.
  if (m_continuous) ToggleContinuousSnapshot();
  StopPreview();
  DestroyPreviewPanes();
  m_progress.reset();
  m_showLeft.reset();
  CGraphWnd::OnDestroy();
}

// Gives null when the skin has no such button or the element is of another class, so callers test
// the result.
CGraphButton* CWebCameraWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

// A button that is missing or has no window yet counts as disabled.
bool CWebCameraWnd::IsButtonEnabled(const char* name) const {
  CGraphButton* button = GetButton(name);
  return button != nullptr && button->GetSafeHwnd() != nullptr && button->IsWindowEnabled();
}

void CWebCameraWnd::EnableButton(const char* name, bool enable) {
  if (CGraphButton* button = GetButton(name)) button->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

// Before turning the screen saver off it asks whether it is on, and leaves the setting alone when
// it is off already or the question fails. OpenPreview calls this with false, StopPreview with
// true.
void CWebCameraWnd::SetScreenSaverActive(bool active) {
  if (!active) {
    BOOL running = FALSE;
    if (!SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &running, 0) || !running) return;
  }
  SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, 0);
}

// ---- device and preview -------------------------------------------------------------------------

void CWebCameraWnd::SetDevice(IAvDevices* enumerator) {
  // The old preview and its panes go first, while the state that describes them is still in place.
  // The enumerator is kept as a plain pointer and not owned, so it has to stay alive until another
  // call replaces it or the window is finished with it.
  if (m_continuous) ToggleContinuousSnapshot();
  StopPreview();
  DestroyPreviewPanes();
  m_enumerator = enumerator;
  m_videoIndex = -1;
  // The enumerator's device notices come here; a notice without a picture
  // record changes nothing in the strip.
  if (enumerator != nullptr && GetSafeHwnd() != nullptr) enumerator->SetNotifyWindow(GetSafeHwnd());
  // The settings must exist before FindVideoDevice, which writes the audio devices into them. The
  // still type passed here is the one from before the search, which is why DeviceType is set again
  // once a device has been found.
  m_settings = std::make_unique<CCaptureSettings>(m_stillType, 1);
  const std::string file = m_host.GetCaptureConfigFile();
  if (file.empty()) {
    m_settings->Load();
  } else {
    m_settings->Load(file);
  }
  // With no match the settings stay loaded, so the settings dialog can still be opened without a
  // preview.
  if (!FindVideoDevice()) return;
  m_settings->DeviceType = m_stillType;
  m_openedIndex = -1;
  OpenPreview();
}

// Sets m_videoIndex and m_stillType from the matching video device, then fills the audio part of
// the settings. The audio part runs even when no video device matched; in that case m_stillType
// keeps its earlier value.
bool CWebCameraWnd::FindVideoDevice() {
  if (m_enumerator == nullptr || !m_settings) return false;
  int count = 0;
  if (FAILED(m_enumerator->GetVideoDeviceCount(&count)) || count <= 0) return false;
  for (int i = 0; i < count; ++i) {
    std::string name;
    // Empty names have to be skipped, because a search for an empty string succeeds in any text
    // and would make this device match.
    if (FAILED(m_enumerator->GetVideoDeviceName(i, &name)) || name.empty()) continue;
    // The enumerator's name has to occur inside m_deviceName, not the other way round: "USB
    // Camera" matches a stored "USB Camera (2)". An empty m_deviceName matches nothing.
    if (m_deviceName.find(name) == std::string::npos) continue;
    std::shared_ptr<IAvMoniker> device;
    int kind = 0;
    // A device whose object cannot be had is taken as a camera without
    // stills.
    if (SUCCEEDED(m_enumerator->GetVideoDevice(i, &device)) && device &&
        SUCCEEDED(m_enumerator->GetDeviceKind(*device, &kind)) &&
        (kind == kAvDeviceKindUsb || kind == kAvDeviceKindUsbOther)) {
      m_stillType = kCameraStillType;
    } else {
      m_stillType = kCameraVideoType;
    }
    // The loop goes on after a match, so when several names fit, the last one decides both the
    // index and the still type.
    m_videoIndex = i;
  }
  CCaptureSettings& s = *m_settings;
  int audioCount = 0;
  if (SUCCEEDED(m_enumerator->GetAudioDeviceCount(&audioCount))) {
    // The name table holds at most kMaxAudioDeviceNames names; the devices
    // past them cannot be chosen.
    if (audioCount > kMaxAudioDeviceNames) audioCount = kMaxAudioDeviceNames;
    // A negative count is treated as no devices, so the loop does not run and the choice from the
    // settings is left as it is.
    if (audioCount < 0) audioCount = 0;
    s.AudioDeviceCount = audioCount;
    for (int j = 0; j < audioCount; ++j) {
      std::string name;
      if (FAILED(m_enumerator->GetAudioDeviceName(j, &name))) name.clear();
      if (name.size() > kCaptureTextMax) name.resize(kCaptureTextMax);
      s.AudioDeviceNames[j] = name;
      // A device with "USB" in its name replaces the choice loaded from the settings, and a later
      // one replaces an earlier one.
      if (name.find("USB") != std::string::npos) s.AudioDevice = j;
      // A saved index past the end falls back to the first device. With 3 saved and two devices,
      // the first pass sets 0; if the second name contains "USB", the next pass then sets 1.
      if (s.AudioDevice >= audioCount && audioCount > 0) s.AudioDevice = 0;
    }
    if (s.AudioDevice < 0 && audioCount > 0) s.AudioDevice = 0;
  }
  // A device name that matches no video device opens nothing.
  return m_videoIndex >= 0;
}

// Does nothing when the video window exists, so a reopened preview keeps its panes. For a client
// of 800 by 600 the height without the button band is 550, the strip starts at 420 and the split
// bar at 550 - 135 = 415. With a bar 5 high the video is 550 - 25 - 130 - 5 = 390 high and ends at
// 415, just where the bar begins.
void CWebCameraWnd::CreatePreviewPanes() {
  if (m_video) return;
  RECT client{};
  GetClientRect(&client);
  client.bottom -= kCameraButtonBand;
  const int height = client.Height();
  const int width = client.Width();
  const int listTop = height - kCameraListHeight;
  m_video = std::make_unique<CCaptureVideoWnd>(0, this);
  m_video->SetControl(nullptr, 1);
  m_video->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, kCameraVideoTop, width, listTop}, 0);
  int barHeight = 0;
  try {
    m_split = std::make_unique<CHorSplitWnd>(this);
    if (m_split->SetPanes(this, FALSE, TRUE, m_video.get(), m_list.get(), 0, height - kCameraSplitAbove, width, 200,
                          100)) {
      ShowAndEnable(m_split.get(), true);
      barHeight = m_split->GetBarHeight();
    } else {
      m_split.reset();
    }
  } catch (...) {
    // Without the bar's skin the panes stay where they are put below.
    m_split.reset();
  }
  if (m_list) {
    m_list->MoveWindow(0, listTop, width, kCameraListHeight, TRUE);
    m_list->ShowWindow(SW_SHOW);
  }
  m_video->MoveWindow(0, kCameraVideoTop, width, height - kCameraVideoTop - kCameraListHeight - barHeight, TRUE);
  m_video->ShowWindow(SW_SHOW);
}

void CWebCameraWnd::DestroyPreviewPanes() {
  // The video window lets go of the control first. The split bar then goes before the video
  // window, since it was given a plain pointer to that pane. The strip is not destroyed here; it
  // lives as long as the page.
  if (m_video) m_video->SetControl(nullptr, 1);
  if (m_split) {
    m_split->DestroyWindow();
    m_split.reset();
  }
  if (m_video) {
    m_video->DestroyWindow();
    m_video.reset();
  }
}

// Null while no control is open. The snapshot code relies on this to do nothing without a preview.
IAvControl* CWebCameraWnd::GetCurrentControl() {
  CAVControl* current = m_controls.GetCurrent();
  return current != nullptr ? current->GetControl() : nullptr;
}

// Closes any current preview, then opens the device at m_videoIndex with the audio device from the
// settings. The video window has to exist before the control is created, because its handle is
// passed along. m_previewRunning starts at 0 and is set again near the end, once the start has
// succeeded.
void CWebCameraWnd::OpenPreview() {
  m_previewRunning = 0;
  m_openedIndex = m_videoIndex;
  UpdateWindow();
  StopPreview();
  // The key counts up with each open, so a reopened device does not get the key of an earlier
  // control.
  auto control = std::make_unique<CAVControl>(m_nextControlKey++);
  std::shared_ptr<IAvMoniker> video;
  std::shared_ptr<IAvMoniker> audio;
  const int audioIndex = m_settings ? m_settings->AudioDevice : -1;
  const bool haveVideo = m_enumerator != nullptr && SUCCEEDED(m_enumerator->GetVideoDevice(m_openedIndex, &video)) &&
                         video != nullptr;
  if (haveVideo && m_enumerator != nullptr && audioIndex >= 0 &&
      FAILED(m_enumerator->GetAudioDevice(audioIndex, &audio))) {
    // A failing audio device does not stop the preview; the control is then created without one.
    audio.reset();
  }
  if (haveVideo) {
    CreatePreviewPanes();
    bool heldElsewhere = false;
    if (auto* moniker = dynamic_cast<CAvDeviceMoniker*>(video.get())) {
      std::unique_ptr<CDeviceMutex> mutex;
      // Getting a mutex back means that the device is already in use, and the control is then not
      // created at all. The device's own id serves as the name when it has no lock id. The mutex
      // object is released at the end of this block, before the control is created.
      OpenDeviceMutex(moniker->LockId().empty() ? moniker->Id() : moniker->LockId(), &mutex);
      heldElsewhere = mutex != nullptr;
    }
    HRESULT hr = heldElsewhere ? HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) : S_OK;
    if (SUCCEEDED(hr)) {
      hr = control->Create(video, m_openedIndex, audio, 0, GetSafeHwnd(), m_video ? m_video->GetSafeHwnd() : nullptr,
                           m_host.GetRegistryPath());
    }
    if (SUCCEEDED(hr)) {
      const int id = control->GetId();
      // The plain pointer is taken before ownership moves. Once Add succeeds the list owns the
      // control and `keep` must not be used; if Add fails, `keep` still holds it and closes it
      // here.
      CAVControl* opened = control.get();
      std::unique_ptr<CAVControl> keep = std::move(control);
      if (m_controls.Add(keep) != S_OK) {
        keep->Close();
      } else {
        m_controls.SetCurrent(id);
        IAvControl* av = opened->GetControl();
        if (m_video) m_video->SetControl(av, 1);
        if (m_stillType == kCameraStillType && av != nullptr) {
          const bool high = m_settings && m_settings->ImageSizeIndex > 4;
          const int w = high ? kCameraHighPreviewWidth : kCameraLowPreviewWidth;
          const int h = high ? kCameraHighPreviewHeight : kCameraLowPreviewHeight;
          // Width goes into the high 16 bits and height into the low ones: 640 by 480 gives
          // 0x028001E0, and 1280 by 960 gives 0x050003C0.
          av->SetValue(kCameraPropPictureSize, (w << 16) | h);
          // Remembers which size was requested, so that CheckPreviewSize can tell when the
          // settings have moved to the other one.
          m_lowSizePreview = high ? 0 : 1;
        }
        if (av != nullptr) {
          const std::string temp = CameraTempFolder();
          av->SetValueData(kCameraPropTempFolder, temp.data(), temp.size());
        }
        // Counted before the start, so a start that fails is included.
        ++m_previewOpens;
        if (av == nullptr || FAILED(av->StartPreview())) {
          // The control is closed and taken from the video window before StopPreview empties the
          // list. Hiding the page then reaches OnShowWindow, which destroys the panes, so nothing
          // may use the control or m_video after this point.
          opened->Close();
          if (m_video) m_video->SetControl(nullptr, 1);
          StopPreview();
          ShowWindow(SW_HIDE);
          MessageBox(GetSafeHwnd(), LoadResString(IDS_CAMERA_OPEN_FAILED), kAppTitle, MB_OK);
          return;
        }
        if (m_video) m_video->SendMessage(WM_MOVE, 0, 0);
        // Stays 0 for a camera of the video type, even while its picture is showing, and
        // CheckPreviewSize therefore leaves such a camera alone.
        if (m_stillType == kCameraStillType) m_previewRunning = 1;
        av->SetValue(kCameraPropReset28, 0);
        av->SetValue(kCameraPropReset27, 0);
      }
    }
  }
  SetScreenSaverActive(false);
}

// May be called with nothing open. The continuous snapshot ends first, so that no timer tick asks
// for a frame from a control that is going away. The video window is detached before the list is
// cleared, because it was given a plain pointer to the control.
void CWebCameraWnd::StopPreview() {
  if (m_continuous) ToggleContinuousSnapshot();
  if (auto* control = dynamic_cast<CAvCaptureControl*>(GetCurrentControl())) control->StopPreview();
  if (m_video) m_video->SetControl(nullptr, 1);
  m_controls.Clear();
  m_previewRunning = 0;
  SetScreenSaverActive(true);
}

void CWebCameraWnd::CheckPreviewSize() {
  if (m_stillType != kCameraStillType || !m_previewRunning || !m_settings) return;
  const bool high = m_settings->ImageSizeIndex > 4;
  // Reopens when the wanted size class differs from the open one. If the preview was opened with
  // index 3 (low) and the settings now say 6, it is opened again at the high size; a change from 5
  // to 6 leaves it running.
  if ((m_lowSizePreview && high) || (!m_lowSizePreview && !high)) OpenPreview();
}

// ---- snapshots ------------------------------------------------------------------------------------

void CWebCameraWnd::TakeSnapshot() {
  auto* control = dynamic_cast<CAvCaptureControl*>(GetCurrentControl());
  if (control == nullptr || !m_settings) return;
  std::vector<std::uint8_t> dib;
  if (FAILED(control->GrabStill(&dib)) || dib.empty()) return;
  const std::string folder = m_host.GetCapturePicPath();
  std::error_code error;
  // The overload with an error code does not throw; a path that cannot be examined counts as
  // missing.
  if (!std::filesystem::is_directory(folder, error)) CreateFolderTree(folder);
  const std::string name =
      NextSnapshotName(folder, m_settings->ImageFileName, GetSnapshotExtension(m_settings->ImageFormatIndex));
  SaveSnapshot(name, dib);
}

void CWebCameraWnd::SaveSnapshot(const std::string& name, const std::vector<std::uint8_t>& dib) {
  const SnapshotWriteResult result = SaveSnapshotDib(dib, name, *m_settings);
  if (result == SnapshotWriteResult::kBadFrame) return;
  if (result == SnapshotWriteResult::kWriteFailed) {
    // A file that could not be written is neither listed nor added; the
    // user hears of it once.
    if (!m_continuous) MessageBox(GetSafeHwnd(), FormatCameraText(kCameraWriteFailed, name), kAppTitle, MB_OK);
    return;
  }
  if (m_list) {
    // Strip positions start at 0, so the count is also the position of the next picture: with
    // three pictures at 0 to 2 the new one goes to 3 and the count becomes 4. A count out of step
    // with the strip would overwrite a picture or leave a gap.
    m_list->SetPicture(m_pictureCount, name);
    ++m_pictureCount;
    m_list->Refresh();
    m_list->UpdateScrollRange();
  }
  EnableSelectionButtons(false);
  EnableButton("SelectAll", true);
  if (m_list) m_list->SetFocus();
  Invalidate(FALSE);
  // The library comes last and is optional: the file is already written and listed, so a missing
  // library costs nothing but the entry there.
  if (m_settings->AddtoMedialibrary != 0) {
    if (CMediaLibrary* library = m_host.GetMediaLibrary()) AddFileToLibrary(*library, name.c_str());
  }
}

void CWebCameraWnd::StartSnapshotTimer(UINT interval) {
  m_timerInterval = interval;
  // A starter that has been set replaces the window's timer for both starting and stopping, so it
  // must handle 0 as "stop".
  if (m_timerStarter) {
    m_timerStarter(interval);
    return;
  }
  if (interval == 0) {
    KillTimer(kCameraSnapshotTimer);
  } else {
    SetTimer(kCameraSnapshotTimer, interval);
  }
}

void CWebCameraWnd::ToggleContinuousSnapshot() {
  if (!m_continuous && !m_settings) return;  // no device yet: no interval
  // The flag changes before the first snapshot is taken, because SaveSnapshot and
  // EnableStripButtons read it: it silences the write error and keeps Previous and Next off.
  m_continuous = !m_continuous;
  if (m_continuous) {
    const UINT interval = GetSnapshotInterval(*m_settings);
    TakeSnapshot();
    if (CGraphButton* button = GetButton("ContinueSnapshot")) button->SetCheck(TRUE);
    for (const char* name : {"Setting", "Snapshot", "Delete", "Import", "Preview"}) EnableButton(name, false);
    EnableButton("Previous", false);
    EnableButton("Next", false);
    // Started after the first snapshot, so the interval counts from the end of that one.
    StartSnapshotTimer(interval);
  } else {
    if (CGraphButton* button = GetButton("ContinueSnapshot")) button->SetCheck(FALSE);
    for (const char* name : {"Setting", "Snapshot", "Delete", "Import", "Preview"}) EnableButton(name, true);
    if (m_list) {
      // These two follow the strip's position, since at either end one of them has nowhere to go.
      EnableButton("Previous", m_list->CanGoPrevious());
      EnableButton("Next", m_list->CanGoNext());
    }
    StartSnapshotTimer(0);
  }
}

void CWebCameraWnd::OnTimer(UINT_PTR id) {
  if (id == kCameraSnapshotTimer && m_continuous) {
    // The timer is stopped while the snapshot is taken, so a slow grab or write cannot cause
    // overlapping ticks. It is started again if continuous mode is still on afterwards, with an
    // interval read afresh from the settings.
    StartSnapshotTimer(0);
    const UINT interval = m_settings ? GetSnapshotInterval(*m_settings) : 10000;
    TakeSnapshot();
    if (m_continuous) StartSnapshotTimer(interval);
  }
  CGraphWnd::OnTimer(id);
}

// ---- the strip ------------------------------------------------------------------------------------

void CWebCameraWnd::RefreshCapturedPictures() {
  ICameraPictureStore* store = m_host.GetCameraPictures();
  m_pictureCount = store != nullptr ? store->OpenCurrentCamera() : 0;
  if (m_pictureCount < 0) m_pictureCount = 0;
  // The strip gets its places before the transfer starts. Each copied picture is sent back to this
  // window and put in by index, so resetting the list after TransferPictures could wipe pictures
  // that had already arrived.
  if (m_list) m_list->ResetList(m_pictureCount);
  EnableListButtons(false);
  Invalidate(FALSE);
  if (store != nullptr) store->TransferPictures(GetSafeHwnd());
}

LRESULT CWebCameraWnd::OnSnapshotTaken(const DeviceFileNotify* record, LPARAM /*kind*/) {
  ICameraPictureStore* store = m_host.GetCameraPictures();
  if (record == nullptr || store == nullptr) return 0;
  int index = -1;
  const int kind = store->GetCurrentKind();
  // Indexes of a WIA camera start at 0 and those of a flash disk at 1, so flash disk record 1 goes
  // to place 0. For another kind the index stays -1 and the strip is unchanged, yet the result is
  // still 1.
  if (kind == kCameraListWia) index = record->index;
  if (kind == kCameraListFlashDisk) index = record->index - 1;
  if (index >= 0 && m_list) m_list->SetPicture(index, record->path);
  return 1;
}

LRESULT CWebCameraWnd::OnCaptureListChanged(WPARAM /*count*/, LPARAM /*kind*/) {
  // The count decides first, then the strip adjusts the buttons to its own state; the order
  // matters because the later call has the last word.
  EnableListButtons(m_pictureCount > 0);
  if (m_list) m_list->UpdateOwnerButtons();
  Invalidate(FALSE);
  return 0;
}

void CWebCameraWnd::EnableListButtons(bool on) { EnableStripButtons(on, true); }

void CWebCameraWnd::EnableSelectionButtons(bool on) { EnableStripButtons(on, false); }

void CWebCameraWnd::EnableStripButtons(bool on, bool withSelectAll) {
  // A continuous snapshot keeps the strip's buttons off until it ends.
  if (m_continuous) {
    EnableButton("Previous", false);
    EnableButton("Next", false);
    // Turning `on` off here covers SelectAll as well as the three buttons below.
    // ToggleContinuousSnapshot brings the buttons back when the mode ends.
    on = false;
  }
  if (withSelectAll) EnableButton("SelectAll", on);
  for (const char* name : {"Delete", "Import", "Preview"}) EnableButton(name, on);
  if (!m_continuous && m_list) {
    EnableButton("Previous", m_list->CanGoPrevious());
    EnableButton("Next", m_list->CanGoNext());
  }
}

CMediaLibrary* CWebCameraWnd::GetMediaLibrary() { return m_host.GetMediaLibrary(); }

void CWebCameraWnd::OnPreview() {
  // The user may decline to leave the capture, in which case no page is made and the buttons are
  // refreshed from the strip.
  if (!m_host.StopCaptureForSwitch()) {
    if (m_list) m_list->UpdateOwnerButtons();
    return;
  }
  if (!m_list) return;
  int first = -1;
  const std::vector<std::string> paths = m_list->GetAllPaths(&first);
  if (paths.empty()) return;
  // The page gets the pictures of the whole strip, not just the selected ones. When the strip
  // names no starting picture, the first is shown.
  if (first < 0) first = 0;
  IViewerHost* viewer = m_host.GetViewerHost();
  if (viewer == nullptr) return;
  auto page = std::make_unique<CPreviewPictureWnd>(*viewer);
  page->SetLibraryMode(false);
  for (std::size_t i = 0; i < paths.size(); ++i) page->AddFile(paths[i].c_str(), static_cast<int>(i) == first);
  m_host.ShowSinglePage(std::move(page));
}

void CWebCameraWnd::OnDelete() {
  ICameraPictureStore* store = m_host.GetCameraPictures();
  if (store == nullptr || !m_list) return;
  std::vector<std::string> selected;
  // The paths are copied because the strip hands out pointers to its own strings, which would not
  // survive the removal of entries further down.
  for (const std::string* path : m_list->GetSelectedPaths()) selected.push_back(*path);
  // A multiset, since the same path may be selected more than once and each failed deletion has to
  // keep one entry.
  std::multiset<std::string> failed;
  int deleted = 0;
  for (const std::string& path : selected) {
    if (store->DeletePicture(path)) {
      ++deleted;
    } else {
      failed.insert(path);
    }
  }
  m_pictureCount -= deleted;
  if (m_pictureCount < 0) m_pictureCount = 0;
  if (failed.empty()) {
    m_list->DeleteSelected();
  } else {
    // Only the pictures that left the camera leave the strip; the others
    // stay, selected, and the user is told once.
    CCapturedPictureList& list = m_list->GetList();
    // Say A, B and C are selected and B cannot be deleted. This pass deselects B, DeleteSelected
    // then removes A and C, and the second pass selects B again. Each match is erased from the
    // set, so one failure accounts for one entry.
    std::multiset<std::string> keep = failed;
    for (int i = 0; i < list.GetCount(); ++i) {
      if (!list.IsSelected(i)) continue;
      auto found = keep.find(list.GetAt(i)->path);
      if (found != keep.end()) {
        keep.erase(found);
        list.SetSelected(i, false);
      }
    }
    if (deleted > 0) m_list->DeleteSelected();
    // A new copy is needed because the first pass used up `keep`. Positions may have shifted after
    // the removal, so entries are found by path again.
    std::multiset<std::string> again = failed;
    for (int i = 0; i < list.GetCount(); ++i) {
      auto found = again.find(list.GetAt(i)->path);
      const bool select = found != again.end();
      if (select) again.erase(found);
      list.SetSelected(i, select);
    }
    m_list->Refresh();
    m_list->UpdateOwnerButtons();
    MessageBox(GetSafeHwnd(), LoadResString(kCameraDeleteFailed), kAppTitle, MB_OK);
  }
  Invalidate(FALSE);
  if (m_pictureCount < 1) EnableListButtons(false);
}

void CWebCameraWnd::OnImport() {
  if (!m_list) return;
  std::vector<std::string> paths;
  // Copied before the dialog opens, so that the import works on the selection as it was when the
  // command was given, whatever happens to the strip while the dialog is up.
  for (const std::string* path : m_list->GetSelectedPaths()) paths.push_back(*path);
  std::string filmRoll;
  std::string target;
  INT_PTR result = IDCANCEL;
  if (m_host.runImportDialog) {
    result = m_host.runImportDialog(this, &filmRoll, &target);
  } else {
    CImportPhotoFrmDevDlg dialog(nullptr, m_host.GetMyPicturesFolder(), [this] { return m_host.LocalDate(); });
    result = dialog.DoModal(this);
    // Read before the dialog object goes out of scope at the end of this block.
    filmRoll = dialog.GetFilmRoll();
    target = dialog.GetTargetFolder();
  }
  if (result != IDOK) return;
  const bool watching = m_host.IsWatching();
  // The folder watcher is paused while the import writes its files.
  if (watching) m_host.StopWatching();
  // An old progress window is destroyed before the new one is created; the assignment alone would
  // build the new one first and have both for a moment.
  m_progress.reset();
  m_progress = std::make_unique<CAcquiringProgressWindow>(GetSafeHwnd());
  const CapturedImportResult imported =
      ImportCapturedPictures(paths, target, filmRoll, m_host.GetMediaLibrary(), m_progress.get());
  // The progress window is gone before any message box about failed pictures appears.
  m_progress.reset();
  if (!m_host.IsWatching()) m_host.StartWatching();
  if (!imported.failed.empty()) {
    std::string list;
    for (const std::string& path : imported.failed) list += path + "\n";
    MessageBox(GetSafeHwnd(), FormatCapturedImportFailure(list), kAppTitle, MB_OK);
  }
}

void CWebCameraWnd::RunSnapshotSettings() {
  if (!m_settings) return;
  // The settings are passed by reference and edited in place. This window is passed twice, once as
  // the parent and once for its ISnapshotCameraWindow side, which offers CheckPreviewSize.
  RunImageSnapshotSettings(*m_settings, this, this, m_host.GetCaptureConfigFile());
}

// ---- the left pane's button and the focus ring ---------------------------------------------------

void CWebCameraWnd::ShowLeftButton() {
  if (m_showLeft) {
    m_showLeft->SetVisible(TRUE);
    m_showLeft->SetEnabled(TRUE, TRUE);
    return;
  }
  m_showLeft = std::make_unique<CGraphButton>(static_cast<int>(kCameraCmdShowLeft));
  m_showLeft->LoadImages("", "ShowLeft");
  m_showLeft->SetToolTip(IDS_CAMERA_SHOW_LEFT);
  m_showLeft->CreateAt(this, 10, 0);
}

void CWebCameraWnd::HideLeftButton() {
  if (!m_showLeft) return;
  m_showLeft->SetVisible(FALSE);
  m_showLeft->SetEnabled(FALSE, TRUE);
}

void CWebCameraWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  // This button is not part of the skin layout, so it stands for both the window and the element.
  // Before the first ShowLeftButton it does not exist and is left out, so the focus has to be
  // registered again to include it.
  if (m_showLeft && m_showLeft->GetSafeHwnd() != nullptr) focus.AddControl(this, m_showLeft.get(), m_showLeft.get());
  for (const char* name : {"Preview", "SelectAll", "Delete", "Import"}) {
    if (CWindow* button = GetLayout().FindButton(name)) {
      focus.AddControl(this, button, GetLayout().FindButtonElement(name));
    }
  }
  // The strip is registered as a page of its own, not as a control of this one.
  if (m_list) focus.RegisterPage(m_list.get(), FALSE);
}

// ---- window messages ------------------------------------------------------------------------------

std::string CWebCameraWnd::GetCounterText() const {
  std::string format = LoadResString(IDS_CAMERA_PICTURE_COUNT);
  const std::size_t at = format.find("%d");
  // The number is put in by replacing text and not by a printf call, so other percent signs in a
  // translated string do no harm. A string without "%d" is shown unchanged.
  if (at != std::string::npos) format.replace(at, 2, std::to_string(m_pictureCount));
  return format;
}

RECT CWebCameraWnd::GetCounterRect() const {
  RECT client{};
  GetClientRect(&client);
  return RECT{client.left + kCameraCounterLeft, client.bottom - kCameraCounterTop, client.left + kCameraCounterRight,
              client.bottom - kCameraCounterBottom};
}

void CWebCameraWnd::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  RECT rect = GetCounterRect();
  CFont* old = m_captionFont ? dc.SelectObject(m_captionFont.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_textColour);
  dc.DrawText(GetCounterText(), &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  // The old font goes back into the device context, so that m_captionFont is not left selected
  // when it is deleted.
  if (old != nullptr) dc.SelectObject(old);
}

void CWebCameraWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  if (m_split && m_split->GetSafeHwnd() != nullptr) m_split->ResizeTo(cx, cy);
}

void CWebCameraWnd::OnMove(int x, int y) {
  CGraphWnd::OnMove(x, y);
  // A child window gets no WM_MOVE when its parent moves, since its place within the parent stays
  // the same. The video window is told here instead.
  if (m_video && m_video->GetSafeHwnd() != nullptr) m_video->SendMessage(WM_MOVE, 0, MAKELPARAM(x, y));
}

// Hiding the page closes the preview and destroys the panes. Showing it again opens nothing here;
// a new SetDevice call does that.
void CWebCameraWnd::OnShowWindow(BOOL show, UINT status) {
  CGraphWnd::OnShowWindow(show, status);
  if (show) return;
  if (m_continuous) ToggleContinuousSnapshot();
  StopPreview();
  DestroyPreviewPanes();
}

BOOL CWebCameraWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kCameraCmdPreview:
      OnPreview();
      return TRUE;
    case kCameraCmdSelectAll:
      if (m_list) m_list->SelectAll();
      return TRUE;
    case kCameraCmdDelete:
      OnDelete();
      return TRUE;
    case kCameraCmdImport:
      OnImport();
      return TRUE;
    case kCameraCmdShowLeft:
      m_host.ShowLeftPane();
      return TRUE;
    case kCameraCmdContinueSnapshot:
      ToggleContinuousSnapshot();
      return TRUE;
    case kCameraCmdPrevious:
      if (m_list) {
        m_list->SelectPrevious();
        // After the selection has moved, the buttons are brought in line with the new position.
        // The Next command does the same.
        m_list->UpdateOwnerButtons();
      }
      return TRUE;
    case kCameraCmdNext:
      if (m_list) {
        m_list->SelectNext();
        m_list->UpdateOwnerButtons();
      }
      return TRUE;
    case kCameraCmdSnapshot:
      TakeSnapshot();
      return TRUE;
    case kCameraCmdSetting:
      RunSnapshotSettings();
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

LRESULT CWebCameraWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 0;
    case WM_DEVICE_ACTION:
      if (wParam != 0) TakeSnapshot();
      return 0;
    case WM_DEVICE_NOTIFY:
      // The record travels as a pointer in wParam and is read during the call, so the sender must
      // keep it alive until the message returns. A null pointer is accepted and gives 0.
      return OnSnapshotTaken(reinterpret_cast<const DeviceFileNotify*>(wParam), lParam);
    case WM_DEVICE_IMPORTED:
      return OnCaptureListChanged(wParam, lParam);
    default:
      return CGraphWnd::WindowProc(message, wParam, lParam);
  }
}

#pragma once
// CCapSettingSheet: the capture settings sheet ("Capture Settings", OK
// only) over one capture settings record, with three pages that edit the
// record in place and talk to the open capture control at once:
//   Input  (CCapDevicePage): the video inputs ("Composite #2" for the second
//          of a type), input type and country of a tuner, video standard,
//          the audio device and input line, the recording volume;
//   Format (CCapFormatPage): AVI or MPEG, TV system, audio format and the
//          quality list of the profile list;
//   Output (CCapOutPutPage): capture to a file (the folder) or to a BDAV
//          folder (on the disk or to a disc).
// Nothing is undone: Cancel is hidden and every change stays.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/base/capture_format_choices.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"

class CAVControl;
class IAvControl;
class IAvTuner;
class CCaptureProfiles;
class CDriveModel;
class CEdit;
class CGraphCombo;
struct CCaptureSettings;

inline constexpr UINT IDS_CAPTURE_SETTINGS_CAPTION = 16000;
inline constexpr UINT kCaptureSheetCommand = 32926;

// Input page.
inline constexpr UINT IDC_CAP_VIDEO_SOURCE = 1248;
inline constexpr UINT IDC_CAP_INPUT_TYPE = 1249;
inline constexpr UINT IDC_CAP_VIDEO_STANDARD = 1250;
inline constexpr UINT IDC_CAP_COUNTRY = 1251;
inline constexpr UINT IDC_CAP_AUDIO_DEVICE = 1252;
inline constexpr UINT IDC_CAP_AUDIO_SOURCE = 1253;
inline constexpr UINT IDC_CAP_RECORD_VOLUME = 1254;
inline constexpr UINT IDC_CAP_STANDARD_LABEL = 1345;
// Format page.
inline constexpr UINT IDC_CAP_VIDEO_FORMAT = 1349;
inline constexpr UINT IDC_CAP_TV_SYSTEM = 1255;
inline constexpr UINT IDC_CAP_VIDEO_QUALITY = 1256;
inline constexpr UINT IDC_CAP_AUDIO_FORMAT = 1257;
inline constexpr UINT IDC_CAP_QUALITY_LABEL = 1396;
// Output page.
inline constexpr UINT IDC_CAP_TO_FILE = 1346;
inline constexpr UINT IDC_CAP_TO_BDAV = 1347;
inline constexpr UINT IDC_CAP_TO_HDD = 1380;
inline constexpr UINT IDC_CAP_TO_DISC = 1381;
inline constexpr UINT IDC_CAP_OUTPUT_FOLDER = 1258;
inline constexpr UINT IDC_CAP_OUTPUT_BROWSE = 1312;
inline constexpr UINT IDC_CAP_BDAV_FOLDER = 1179;
inline constexpr UINT IDC_CAP_BDAV_BROWSE = 1382;
inline constexpr UINT IDC_CAP_RECORDERS = 1348;

// What the sheet needs beyond the record, the control and the profiles.
struct CaptureSheetServices {
  // The application's capture video folder (the Output page copies it into
  // the record and writes a newly chosen folder back). May be null.
  std::string* captureVideoFolder = nullptr;
  // The folder chooser: true with the chosen folder.
  std::function<bool(CWindow* parent, const std::string& title, const std::string& start, std::string& chosen)>
      browseForFolder;
  // Decides which folders lie on a CD-ROM drive (null: none do).
  const CDriveModel* drives = nullptr;
  // The program folder whose "Profiles" the Tool menu's sheet reads (empty:
  // the running executable's folder).
  std::string programFolder;
  // Restarts the TV tuner window's preview after an input or country
  // change (empty: there is no TV tuner window).
  std::function<void()> refreshTunerPreview;
};

// The recording volume track bar: a range, a tick frequency and the
// position; a click or drag moves the position and sends WM_HSCROLL to the
// parent with the bar's handle.
class CCaptureVolumeBar : public CWindow {
 public:
  void SetRange(int low, int high);
  void SetTicFreq(int frequency) { m_tick = frequency; }
  int GetTicFreq() const { return m_tick; }
  void SetPos(int position);
  int GetPos() const { return m_pos; }
  int GetRangeMin() const { return m_low; }
  int GetRangeMax() const { return m_high; }
  // As a click at the position's place would do.
  void MoveTo(int position);

 protected:
  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;

 private:
  int PositionAt(int x) const;
  int m_low = 0;
  int m_high = 100;
  int m_pos = 0;
  int m_tick = 1;
  bool m_dragging = false;
};

class CCapSettingPage : public CPropertyPage {
 public:
  CCapSettingPage(UINT templateId, std::string_view title);
  ~CCapSettingPage() override;

  CGraphCombo* Combo(UINT id) const;
  CButton* Button(UINT id) const;
  CEdit* Edit(UINT id) const;
  void Enable(UINT id, bool enable);
  bool IsEnabled(UINT id) const;

 protected:
  CWindow* AddControl(std::unique_ptr<CWindow> control, DWORD style, const RECT& rect, UINT id,
                      std::string_view text = {});
  CGraphCombo* AddCombo(const RECT& rect, UINT id);

  std::vector<std::unique_ptr<CWindow>> m_controls;
};

class CCapDevicePage : public CCapSettingPage {
 public:
  CCapDevicePage();
  ~CCapDevicePage() override;
  void SetSettings(CCaptureSettings* settings) { m_settings = settings; }
  // Keeps counted references of the wrapper's control and tuner.
  void SetDevice(CAVControl* device);
  void SetServices(const CaptureSheetServices* services) { m_services = services; }
  CCaptureVolumeBar* VolumeBar() const { return m_volume; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool FillLists();
  void SelectCurrent();
  void UpdateTVSystem();
  void OnSourceChange();
  void OnCountryChange();
  void OnStandardChange();
  void OnInputTypeChange();
  void OnAudioSourceChange();
  void OnVolumeScroll();
  void SelectTunerCountryAndStandard(bool storeCountry);
  void RefreshTunerPreview();

  CCaptureSettings* m_settings = nullptr;
  std::shared_ptr<IAvControl> m_control;
  std::shared_ptr<IAvTuner> m_tuner;
  const CaptureSheetServices* m_services = nullptr;
  CCaptureVolumeBar* m_volume = nullptr;
  int m_inputType = 1;
};

class CCapFormatPage : public CCapSettingPage {
 public:
  explicit CCapFormatPage(int showOk);
  ~CCapFormatPage() override;
  void SetSettings(CCaptureSettings* settings) { m_settings = settings; }
  void SetProfiles(const CCaptureProfiles* profiles) { m_profiles = profiles; }
  // The profiles behind the quality list's entries.
  const std::vector<CaptureQualityEntry>& QualityEntries() const { return m_entries; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void FillFormats(int kind);
  void FillProfiles();
  void ShowEntries();

  CCaptureSettings* m_settings = nullptr;
  const CCaptureProfiles* m_profiles = nullptr;
  int m_showOk = 0;
  std::vector<CaptureQualityEntry> m_entries;
};

class CCapOutPutPage : public CCapSettingPage {
 public:
  CCapOutPutPage();
  ~CCapOutPutPage() override;
  void SetSettings(CCaptureSettings* settings) { m_settings = settings; }
  void SetServices(const CaptureSheetServices* services) { m_services = services; }
  void BrowseOutputFolder();
  void BrowseBDAVFolder();

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCaptureToFile();
  void OnCaptureToBdav();
  void OnCaptureToHdd();
  void OnCaptureToDisc();
  bool HasRecorders() const;
  bool Choose(const std::string& start, std::string* chosen);

  CCaptureSettings* m_settings = nullptr;
  const CaptureSheetServices* m_services = nullptr;
};

class CCapSettingSheet : public CPropertySheet {
 public:
  CCapSettingSheet(std::string_view caption, int ownerIsTv, CWindow* owner, int firstPage = 0);
  ~CCapSettingSheet() override;

  // The record the pages edit (and a snapshot copy that nothing reads back).
  void SetSettings(CCaptureSettings* settings);
  // The Input page's control; null is ignored.
  void SetDevice(CAVControl* device);
  void SetFormatObject(const CCaptureProfiles* profiles);
  void SetServices(CaptureSheetServices services);

  CCapDevicePage& DevicePage() { return m_device; }
  CCapFormatPage& FormatPage() { return m_format; }
  CCapOutPutPage& OutputPage() { return m_output; }
  int IsOwnerTv() const { return m_ownerIsTv; }

 protected:
  BOOL OnInitDialog() override;

 private:
  int m_ownerIsTv;
  CWindow* m_owner;
  CCaptureSettings* m_settings = nullptr;
  std::unique_ptr<CCaptureSettings> m_snapshot;
  CaptureSheetServices m_services;
  CCapDevicePage m_device;
  CCapFormatPage m_format;
  CCapOutPutPage m_output;
};

// What the main frame's Tool > Video Capture Settings hands the sheet: a
// DV camcorder window's record and control when the capture pane has one.
struct VideoCaptureSheetSource {
  const CCaptureSettings* camcorderSettings = nullptr;
  CAVControl* camcorderControl = nullptr;
  // Called after OK so that the camcorder window reloads its record.
  std::function<void()> reloadCamcorder;
};

// Runs the sheet for the main frame: a record of its own (a web camera's,
// loaded from CaptureAV.cfg; the camcorder's copied over it when given),
// its own profile list with CurrentProfile from ProfileId. OK saves the
// record. Returns the modal result.
INT_PTR RunVideoCaptureSettingsSheet(CWindow* owner, const CaptureSheetServices& services,
                                     const VideoCaptureSheetSource& source = {});

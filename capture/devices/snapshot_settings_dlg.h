#pragma once
// The snapshot settings of the web camera: the dialog "Still Image Capture
// Settings" (CImageSnapshotSetting, 308) and its two save options dialogs
// "BMP Save Options" (CBmpsaveOption, 309) and "JPG Save Options"
// (CJPGsaveOption, 310).
//
// All three edit the camera window's capture settings record in place:
// every change is written to the record at once. OK of the main dialog
// saves the record (Apply) and has the camera window read it again and
// check its preview size; Cancel puts back the copy taken when the dialog
// opened (RestoreSettings), undoing the options dialogs' changes too.
//
// UI thread only.

#include <memory>
#include <string>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/messages.h"

class CCaptureVolumeBar;
class CEdit;
class CFileNameEdit;
class CGraphCombo;
class CUpDownCtrl;
struct CCaptureSettings;

inline constexpr UINT IDD_IMAGE_SNAPSHOT_SETTING = 308;
inline constexpr UINT IDD_BMP_SAVE_OPTION = 309;
inline constexpr UINT IDD_JPG_SAVE_OPTION = 310;

// Controls of dialog 308.
inline constexpr UINT IDC_SNAP_FORMAT = 1349;
inline constexpr UINT IDC_SNAP_OPTIONS = 1312;
inline constexpr UINT IDC_SNAP_SIZE_LABEL = 1397;
inline constexpr UINT IDC_SNAP_SIZE = 1398;
inline constexpr UINT IDC_SNAP_INTERVAL_LABEL = 1399;
inline constexpr UINT IDC_SNAP_INTERVAL = 1179;
inline constexpr UINT IDC_SNAP_UNIT = 1400;
inline constexpr UINT IDC_SNAP_PREFIX_LABEL = 1401;
inline constexpr UINT IDC_SNAP_PREFIX = 1402;
inline constexpr UINT IDC_SNAP_PREFIX_NOTE = 1403;
inline constexpr UINT IDC_SNAP_ADD_TO_LIBRARY = 1363;
// Controls of dialog 309.
inline constexpr UINT IDC_BMP_WINDOWS = 1380;
inline constexpr UINT IDC_BMP_OS2 = 1381;
// Controls of dialog 310.
inline constexpr UINT IDC_JPG_SLIDER = 1405;
inline constexpr UINT IDC_JPG_LOW_LABEL = 1406;
inline constexpr UINT IDC_JPG_HIGH_LABEL = 1407;
inline constexpr UINT IDC_JPG_QUALITY = 1179;
inline constexpr UINT IDC_JPG_SPIN = 1408;

// The units of the interval ("Second(s)", "Minute(s)", "Hour(s)") and the
// quality warning.
inline constexpr UINT IDS_SNAP_SECONDS = 24458;
inline constexpr UINT IDS_SNAP_MINUTES = 24459;
inline constexpr UINT IDS_SNAP_HOURS = 24460;
inline constexpr UINT IDS_SNAP_QUALITY_RANGE = 24464;

// The longest file name prefix typed.
inline constexpr int kSnapshotPrefixLimit = 30;
// The notification a text box of these dialogs sends its dialog
// (WM_COMMAND, high word) when it loses the focus.
inline constexpr UINT kSnapshotEditKillFocus = 0x0200;

// The web camera window as the main dialog's OK reaches it.
class ISnapshotCameraWindow {
 public:
  virtual ~ISnapshotCameraWindow() = default;
  // The window's settings record, null when it has none.
  virtual CCaptureSettings* GetSnapshotSettings() = 0;
  // Reopens the preview when the snapshot size asks for another one.
  virtual void CheckPreviewSize() = 0;
};

// A text box of these dialogs that tells its dialog when it loses the
// focus (WM_COMMAND with kSnapshotEditKillFocus in the high word).
template <class Base>
class CSnapshotFocusEdit : public Base {
 protected:
  void OnKillFocus(CWindow* newFocus) override {
    Base::OnKillFocus(newFocus);
    if (CWindow* parent = this->GetParent()) {
      parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(this->GetDlgCtrlID()), kSnapshotEditKillFocus),
                          reinterpret_cast<LPARAM>(this->GetSafeHwnd()));
    }
  }
};

// Reads a whole decimal integer (blanks around it allowed) as the dialogs'
// data exchange does; false for anything else.
bool ParseSnapshotInteger(const std::string& text, int* value);

class CImageSnapshotSetting : public CDialogBase {
 public:
  // record: the edited record (the camera window's own); camera: the web
  // camera window that OK reaches (null: none exists).
  CImageSnapshotSetting(CCaptureSettings* record, CWindow* parent, ISnapshotCameraWindow* camera = nullptr);
  ~CImageSnapshotSetting() override;

  // Keeps the record as the edited one and copies it into the backup.
  void SetSettings(CCaptureSettings* record);
  // After OK: the interval into the record, the record saved, the camera
  // window's record read again and its preview size checked.
  void Apply();
  // After Cancel: the backup copied back over the edited record.
  void RestoreSettings();
  // The settings file Apply writes and the camera window reads (empty: the
  // per-user CaptureAV.cfg).
  void SetConfigFile(std::string file) { m_configFile = std::move(file); }

  CGraphCombo* FormatCombo() const { return m_format; }
  CGraphCombo* SizeCombo() const { return m_size; }
  CGraphCombo* UnitCombo() const { return m_unit; }
  CEdit* IntervalEdit() const { return m_interval; }
  CFileNameEdit* PrefixEdit() const { return m_prefix; }
  CButton* OptionsButton() const { return m_options; }
  CButton* AddToLibraryCheck() const { return m_addToLibrary; }
  const std::string& GetIntervalText() const { return m_intervalText; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnDestroy() override;

 private:
  void EnableOptions();
  void RunOptions();
  std::string ConfigFile() const;

  CCaptureSettings* m_record = nullptr;
  std::unique_ptr<CCaptureSettings> m_backup;
  ISnapshotCameraWindow* m_camera = nullptr;
  std::string m_intervalText;
  int m_intervalValue = 10;
  std::string m_configFile;
  CGraphCombo* m_format = nullptr;
  CButton* m_options = nullptr;
  CGraphCombo* m_size = nullptr;
  CEdit* m_interval = nullptr;
  CGraphCombo* m_unit = nullptr;
  CFileNameEdit* m_prefix = nullptr;
  CButton* m_addToLibrary = nullptr;
};

// The web camera window's Setting command: the record read again from the
// settings file (empty: the per-user CaptureAV.cfg), the dialog run
// modally over it, then Apply on OK and RestoreSettings otherwise. Returns
// the dialog's result.
INT_PTR RunImageSnapshotSettings(CCaptureSettings& record, ISnapshotCameraWindow* camera, CWindow* parent,
                                 const std::string& configFile = {});

class CBmpsaveOption : public CDialogBase {
 public:
  CBmpsaveOption(CCaptureSettings* record, CWindow* parent);
  ~CBmpsaveOption() override;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CCaptureSettings* m_record;
};

class CJPGsaveOption : public CDialogBase {
 public:
  CJPGsaveOption(CCaptureSettings* record, CWindow* parent);
  ~CJPGsaveOption() override;

  int GetQuality() const { return m_quality; }
  CCaptureVolumeBar* Slider() const { return m_slider; }
  CEdit* QualityEdit() const { return m_edit; }
  CUpDownCtrl* Spin() const { return m_spin; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnOK() override;
  void OnDestroy() override;

 private:
  // The quality shown by every control and written to the record.
  void ShowQuality(int quality);
  // The edit's text checked: outside 0..100 the controls go back to the
  // quality before (with the warning first when `warn`).
  void TakeEditText(bool warn);

  CCaptureSettings* m_record;
  int m_quality = 0;
  CCaptureVolumeBar* m_slider = nullptr;
  CEdit* m_edit = nullptr;
  CUpDownCtrl* m_spin = nullptr;
};

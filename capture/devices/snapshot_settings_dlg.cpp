/*
 * Runs the still image settings dialog over a capture settings record. RunImageSnapshotSettings
 * loads the record, lets SetSettings copy it as the backup and opens the dialog, whose
 * OnInitDialog fills the controls from the record. OnCommand writes changes straight back, except
 * the interval, which waits as text in m_intervalText until OnOK has checked it and Apply stores
 * it. Apply then saves the record and passes it to the camera window through the settings file;
 * any result other than IDOK copies the backup back. Both steps run after the modal loop, when the
 * control pointers are already cleared, so they use members only.
 */
#include "capture/devices/snapshot_settings_dlg.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "capture/base/capture_settings.h"
#include "capture/devices/file_name_edit.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/edit.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"

namespace {

constexpr DWORD kSnapList = WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
// The record stores the position in this list, not the text, so the order must match the two
// format constants below.
constexpr const char* kSnapFormats[] = {"BMP", "JPG", "TIFF"};
// Stored by position as well: index 4 means 640x480. Inserting an entry in the middle would change
// the meaning of indexes already stored.
constexpr const char* kSnapSizes[] = {"160x120", "176x144", "320x240",  "352x288",  "640x480",
                                      "800x600", "1024x768", "1280x960", "2400x1800"};
constexpr int kSnapFormatBmp = 0;
constexpr int kSnapFormatJpg = 1;

}  // namespace

// Scans blanks, an optional sign, digits and blanks again, and accepts only if that uses up the
// text. " -12 " gives -12; "12a", "-" and empty text fail. On failure *value is left untouched.
bool ParseSnapshotInteger(const std::string& text, int* value) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  std::size_t digits = at;
  if (digits < text.size() && (text[digits] == '-' || text[digits] == '+')) ++digits;
  std::size_t end = digits;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  // At most 9 digits, leading zeros included, so the largest result, 999999999, fits an int and
  // atoi cannot overflow.
  if (end == digits || end - digits > 9) return false;
  std::size_t rest = end;
  while (rest < text.size() && std::isspace(static_cast<unsigned char>(text[rest]))) ++rest;
  if (rest != text.size()) return false;
  *value = std::atoi(text.c_str() + at);
  return true;
}

CImageSnapshotSetting::CImageSnapshotSetting(CCaptureSettings* record, CWindow* /*parent*/,
                                             ISnapshotCameraWindow* camera)
    : CDialogBase(IDD_IMAGE_SNAPSHOT_SETTING, "Still Image Capture Settings", SIZE{330, 282}),
      m_record(record),
      m_camera(camera),
      m_intervalValue(record ? record->ImageCaptureTime : 10) {}

// The window is destroyed while this class's OnDestroy can still be reached by the virtual call.
CImageSnapshotSetting::~CImageSnapshotSetting() { DestroyWindow(); }

// Must run before the dialog opens, since the backup has to hold the values from before any edit.
// A null record drops the backup, which turns RestoreSettings into a no-op.
void CImageSnapshotSetting::SetSettings(CCaptureSettings* record) {
  m_record = record;
  if (!record) {
    m_backup.reset();
    return;
  }
  // The constructor arguments do not matter here: the assignment that follows replaces the
  // contents.
  m_backup = std::make_unique<CCaptureSettings>(0, 0);
  *m_backup = *record;
}

std::string CImageSnapshotSetting::ConfigFile() const {
  return m_configFile.empty() ? GetCaptureConfigPath() : m_configFile;
}

BOOL CImageSnapshotSetting::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{8, 6, 322, 58}, 0, "Capture Format");
  m_format = AddControl(std::make_unique<CGraphCombo>(IDC_SNAP_FORMAT), kSnapList, RECT{20, 26, 180, 46},
                        IDC_SNAP_FORMAT, "");
  m_options = AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{200, 24, 310, 48}, IDC_SNAP_OPTIONS,
                         "Options...");
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{8, 64, 322, 232}, 0, "Still Image Capture");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 86, 150, 102}, IDC_SNAP_SIZE_LABEL, "Size:");
  m_size = AddControl(std::make_unique<CGraphCombo>(IDC_SNAP_SIZE), kSnapList, RECT{160, 82, 310, 102},
                      IDC_SNAP_SIZE, "");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 114, 150, 130}, IDC_SNAP_INTERVAL_LABEL,
             "Capture image every:");
  m_interval = AddControl(std::make_unique<CSnapshotFocusEdit<CEdit>>(), WS_TABSTOP, RECT{160, 110, 220, 130},
                          IDC_SNAP_INTERVAL, "");
  m_unit = AddControl(std::make_unique<CGraphCombo>(IDC_SNAP_UNIT), kSnapList, RECT{228, 110, 310, 130},
                      IDC_SNAP_UNIT, "");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 142, 150, 158}, IDC_SNAP_PREFIX_LABEL, "File name:");
  m_prefix = AddControl(std::make_unique<CSnapshotFocusEdit<CFileNameEdit>>(), WS_TABSTOP,
                        RECT{160, 138, 310, 158}, IDC_SNAP_PREFIX, "");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{160, 162, 310, 192}, IDC_SNAP_PREFIX_NOTE,
             "(Followed by frame number)");
  m_addToLibrary = AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_AUTOCHECKBOX, RECT{20, 198, 310, 216},
                              IDC_SNAP_ADD_TO_LIBRARY, "Add to media library");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{160, 246, 236, 270}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{244, 246, 320, 270}, IDCANCEL, "Cancel");

  m_prefix->SetLimitText(kSnapshotPrefixLimit);
  for (const char* format : kSnapFormats) m_format->AddItem(nullptr, format);
  for (UINT id : {IDS_SNAP_SECONDS, IDS_SNAP_MINUTES, IDS_SNAP_HOURS}) m_unit->AddItem(nullptr, LoadResString(id));
  for (const char* size : kSnapSizes) m_size->AddItem(nullptr, size);
  // Without a record the lists are filled but nothing is selected, and OnCommand leaves everything
  // to the base.
  if (!m_record) return TRUE;
  const CCaptureSettings& s = *m_record;
  m_format->SetCurSel(s.ImageFormatIndex);
  // Has to follow SetCurSel, because it reads the selection from the format list.
  EnableOptions();
  m_unit->SetCurSel(s.ImageTimeIndex);
  m_size->SetCurSel(s.ImageSizeIndex);
  m_prefix->SetText(s.ImageFileName);
  m_addToLibrary->SetCheck(s.AddtoMedialibrary != 0 ? TRUE : FALSE);
  m_intervalValue = s.ImageCaptureTime;
  m_intervalText = std::to_string(s.ImageCaptureTime);
  m_interval->SetText(m_intervalText);
  return TRUE;
}

// Only BMP and JPG have an options dialog, so the button is disabled for TIFF and for no
// selection.
void CImageSnapshotSetting::EnableOptions() {
  if (!m_options || !m_format) return;
  const int format = m_format->GetCurSel();
  m_options->EnableWindow(format == kSnapFormatBmp || format == kSnapFormatJpg ? TRUE : FALSE);
}

BOOL CImageSnapshotSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // The record is dereferenced below, so this test must stay first. The tests of the control
  // pointers matter once OnDestroy has cleared them.
  if (!m_record) return CDialogBase::OnCommand(wParam, lParam);
  CCaptureSettings& s = *m_record;
  if (code == CBN_SELCHANGE && id == IDC_SNAP_FORMAT && m_format) {
    s.ImageFormatIndex = m_format->GetCurSel();
    EnableOptions();
    return TRUE;
  }
  if (code == CBN_SELCHANGE && id == IDC_SNAP_SIZE && m_size) {
    s.ImageSizeIndex = m_size->GetCurSel();
    return TRUE;
  }
  if (code == CBN_SELCHANGE && id == IDC_SNAP_UNIT && m_unit) {
    s.ImageTimeIndex = m_unit->GetCurSel();
    return TRUE;
  }
  if (code == kSnapshotEditKillFocus && id == IDC_SNAP_PREFIX && m_prefix) {
    s.ImageFileName = m_prefix->GetText();
    return TRUE;
  }
  if (code == kSnapshotEditKillFocus && id == IDC_SNAP_INTERVAL && m_interval) {
    // Kept as unchecked text; the number reaches the record only through OnOK and Apply.
    m_intervalText = m_interval->GetText();
    return TRUE;
  }
  if (code == BN_CLICKED && id == IDC_SNAP_ADD_TO_LIBRARY && m_addToLibrary) {
    s.AddtoMedialibrary = m_addToLibrary->GetCheck() ? 1 : 0;
    return TRUE;
  }
  if (code == BN_CLICKED && id == IDC_SNAP_OPTIONS) {
    RunOptions();
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

// The options dialogs get the same record, so their changes land in it directly and are covered by
// this dialog's backup.
void CImageSnapshotSetting::RunOptions() {
  if (!m_record) return;
  if (m_record->ImageFormatIndex == kSnapFormatBmp) {
    CBmpsaveOption options(m_record, this);
    options.DoModal(this);
  } else if (m_record->ImageFormatIndex == kSnapFormatJpg) {
    CJPGsaveOption options(m_record, this);
    options.DoModal(this);
  }
}

// Each failed check returns before the base call, so the dialog stays open with the focus back in
// the interval box. 1 and 1000 are accepted, 0 and 1001 refused, whatever the unit.
void CImageSnapshotSetting::OnOK() {
  int value = 0;
  const std::string text = m_interval ? m_interval->GetText() : std::to_string(m_intervalValue);
  if (!ParseSnapshotInteger(text, &value)) {
    MessageBox(GetSafeHwnd(), "Please enter an integer.", kAppTitle, MB_OK | MB_ICONEXCLAMATION);
    if (m_interval) m_interval->SetFocus();
    return;
  }
  if (value < 1 || value > 1000) {
    MessageBox(GetSafeHwnd(), "Please enter an integer between 1 and 1000.", kAppTitle, MB_OK | MB_ICONEXCLAMATION);
    if (m_interval) m_interval->SetFocus();
    return;
  }
  m_intervalValue = value;
  // OK from the keyboard leaves the focus in its box: the prefix and the
  // interval as they stand now are the ones that count.
  m_intervalText = text;
  if (m_record && m_prefix) m_record->ImageFileName = m_prefix->GetText();
  CDialogBase::OnOK();
}

void CImageSnapshotSetting::OnDestroy() {
  // The boxes may report a focus loss while they go: nothing is read from
  // them any more.
  m_format = m_size = m_unit = nullptr;
  // Null pointers make the focus loss branches in OnCommand fail, so m_intervalText and the file
  // name keep what OnOK took.
  m_interval = nullptr;
  m_prefix = nullptr;
  m_options = m_addToLibrary = nullptr;
  CDialogBase::OnDestroy();
}

// Call it only after OnOK has accepted the interval: atoi checks nothing and would turn bad text
// into 0.
void CImageSnapshotSetting::Apply() {
  if (!m_record) return;
  m_record->ImageCaptureTime = std::atoi(m_intervalText.c_str());
  const std::string file = ConfigFile();
  // The save must come before the camera's Load, which reads the same file.
  m_record->Save(file);
  if (!m_camera) return;
  // A camera window without a settings record gets neither the reload nor the preview check.
  if (CCaptureSettings* settings = m_camera->GetSnapshotSettings()) {
    settings->Load(file);
    m_camera->CheckPreviewSize();
  }
}

void CImageSnapshotSetting::RestoreSettings() {
  if (m_record && m_backup) *m_record = *m_backup;
}

// The order matters: loading first makes the backup equal to the file's values, so cancelling
// returns the record to those and not to what the caller passed in.
INT_PTR RunImageSnapshotSettings(CCaptureSettings& record, ISnapshotCameraWindow* camera, CWindow* parent,
                                 const std::string& configFile) {
  record.Load(configFile.empty() ? GetCaptureConfigPath() : configFile);
  CImageSnapshotSetting dialog(&record, parent, camera);
  dialog.SetConfigFile(configFile);
  dialog.SetSettings(&record);
  const INT_PTR result = dialog.DoModal(parent);
  // Closing the dialog in any way other than OK counts as a cancel.
  if (result == IDOK) {
    dialog.Apply();
  } else {
    dialog.RestoreSettings();
  }
  return result;
}

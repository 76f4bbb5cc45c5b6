// The save options dialogs of the snapshot settings: "BMP Save Options"
// and "JPG Save Options" (declared in snapshot_settings_dlg.h).
#include <algorithm>
#include <string>

#include "capture/base/capture_settings.h"
#include "capture/devices/snapshot_settings_dlg.h"
#include "capture/sheet/capture_settings_sheet.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/up_down_ctrl.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"

namespace {

// Both bounds are inclusive. The group box caption and the message in OnOK spell the same range
// out as text, so a change here must be made there too.
constexpr int kJpgQualityMin = 0;
constexpr int kJpgQualityMax = 100;
constexpr int kJpgTickEvery = 10;

}  // namespace

// ---- CBmpsaveOption ------------------------------------------------------------------------

CBmpsaveOption::CBmpsaveOption(CCaptureSettings* record, CWindow* /*parent*/)
    : CDialogBase(IDD_BMP_SAVE_OPTION, "BMP Save Options", SIZE{220, 122}), m_record(record) {}

CBmpsaveOption::~CBmpsaveOption() { DestroyWindow(); }

BOOL CBmpsaveOption::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{8, 6, 212, 78}, 0, "Bitmap Type");
  // WS_GROUP here and on the OK button encloses the two radio buttons in one group.
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, RECT{20, 26, 200, 44},
             IDC_BMP_WINDOWS, "Windows");
  AddControl(std::make_unique<CButton>(), BS_AUTORADIOBUTTON, RECT{20, 50, 200, 68}, IDC_BMP_OS2, "OS/2");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, RECT{56, 88, 132, 112}, IDOK,
             "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{136, 88, 212, 112}, IDCANCEL, "Cancel");
  // 0 selects Windows and any other value OS/2; without a record the dialog opens on Windows.
  const int type = m_record ? m_record->ImageBMPType : 0;
  CheckRadioButton(IDC_BMP_WINDOWS, IDC_BMP_OS2, type == 0 ? IDC_BMP_WINDOWS : IDC_BMP_OS2);
  return TRUE;
}

BOOL CBmpsaveOption::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && (id == IDC_BMP_WINDOWS || id == IDC_BMP_OS2)) {
    if (m_record) m_record->ImageBMPType = id == IDC_BMP_WINDOWS ? 0 : 1;
    CheckRadioButton(IDC_BMP_WINDOWS, IDC_BMP_OS2, id);
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

// ---- CJPGsaveOption ------------------------------------------------------------------------

CJPGsaveOption::CJPGsaveOption(CCaptureSettings* record, CWindow* /*parent*/)
    : CDialogBase(IDD_JPG_SAVE_OPTION, "JPG Save Options", SIZE{300, 142}),
      m_record(record),
      m_quality(record ? record->ImageJPGQuality : 0) {}

// Destroying the window here, while the object is still a CJPGsaveOption, lets its own OnDestroy
// run; from a base destructor the virtual call would no longer reach it.
CJPGsaveOption::~CJPGsaveOption() { DestroyWindow(); }

BOOL CJPGsaveOption::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{8, 6, 292, 102}, 0, "Image Quality(0..100)");
  m_slider = AddControl(std::make_unique<CCaptureVolumeBar>(), WS_TABSTOP, RECT{20, 24, 280, 54}, IDC_JPG_SLIDER, "");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{20, 56, 140, 72}, IDC_JPG_LOW_LABEL, "High Compression");
  AddControl(std::make_unique<CStaticText>(), 0, RECT{200, 56, 280, 72}, IDC_JPG_HIGH_LABEL, "High Quality");
  m_edit = AddControl(std::make_unique<CSnapshotFocusEdit<CEdit>>(), WS_TABSTOP, RECT{20, 76, 70, 96},
                      IDC_JPG_QUALITY, "");
  m_spin = AddControl(std::make_unique<CUpDownCtrl>(), 0, RECT{72, 76, 88, 96}, IDC_JPG_SPIN, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{130, 110, 206, 134}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{214, 110, 290, 134}, IDCANCEL, "Cancel");

  m_edit->SetLimitText(3);
  // Read again because the record may have changed since the constructor copied it; without a
  // record the quality stays 0.
  if (m_record) m_quality = m_record->ImageJPGQuality;
  m_edit->SetText(std::to_string(m_quality));
  m_spin->SetRange(kJpgQualityMin, kJpgQualityMax);
  m_spin->SetBase(10);
  m_spin->SetPos(m_quality);
  m_slider->SetRange(kJpgQualityMin, kJpgQualityMax);
  m_slider->SetPos(m_quality);
  m_slider->SetTicFreq(kJpgTickEvery);
  return TRUE;
}

// Common path for slider moves, spin steps and refused text: it brings all three controls,
// m_quality and the record to one value. It checks no range, so callers must pass 0 to 100.
void CJPGsaveOption::ShowQuality(int quality) {
  m_quality = quality;
  if (m_spin) m_spin->SetPos(quality);
  if (m_edit) m_edit->SetText(std::to_string(quality));
  if (m_slider) m_slider->SetPos(quality);
  if (m_record) m_record->ImageJPGQuality = quality;
}

LRESULT CJPGsaveOption::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL && m_slider && reinterpret_cast<HWND>(lParam) == m_slider->GetSafeHwnd()) {
    ShowQuality(m_slider->GetPos());
    return CDialogBase::WindowProc(message, wParam, lParam);
  }
  if (message == WM_NOTIFY && lParam != 0) {
    // The cast is made before the sender is known, so only hdr, which every notification starts
    // with, may be read until the code and id match.
    auto* notice = reinterpret_cast<NMUPDOWN*>(lParam);
    if (notice->hdr.code == UDN_DELTAPOS && notice->hdr.idFrom == IDC_JPG_SPIN) {
      // Only the sign of iDelta counts, so an accelerated step of 5 still moves the quality by 1.
      // The two tests below stop it at the ends: 100 + 1 gives 101, which becomes 100, and 0 - 1
      // becomes 0.
      int quality = m_quality + (notice->iDelta >= 1 ? 1 : -1);
      if (quality > 99) quality = kJpgQualityMax;
      if (quality < 1) quality = kJpgQualityMin;
      ShowQuality(quality);
      // The spin already shows the new quality: it takes no step of its own.
      notice->iDelta = 0;
      return 0;
    }
  }
  return CDialogBase::WindowProc(message, wParam, lParam);
}

// Valid text goes to the spin, the slider and the record, while the box keeps what was typed, so
// "007" stays as it is and counts as 7. With 80 in force, "150" or "abc" puts 80 back everywhere,
// the box included.
void CJPGsaveOption::TakeEditText(bool warn) {
  if (!m_edit) return;
  int value = 0;
  const bool number = ParseSnapshotInteger(m_edit->GetText(), &value);
  if (!number || value < kJpgQualityMin || value > kJpgQualityMax) {
    if (warn) MessageBox(GetSafeHwnd(), LoadResString(IDS_SNAP_QUALITY_RANGE), kAppTitle, MB_OK | MB_ICONEXCLAMATION);
    ShowQuality(m_quality);
    return;
  }
  m_quality = value;
  if (m_spin) m_spin->SetPos(value);
  if (m_slider) m_slider->SetPos(value);
  if (m_record) m_record->ImageJPGQuality = value;
}

BOOL CJPGsaveOption::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == kSnapshotEditKillFocus && LOWORD(wParam) == IDC_JPG_QUALITY) {
    TakeEditText(false);
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

// A click on the dialog's own surface checks the typed text with the warning, whereas a focus loss
// checks it silently.
void CJPGsaveOption::OnLButtonDown(UINT flags, POINT point) {
  TakeEditText(true);
  CDialogBase::OnLButtonDown(flags, point);
}

void CJPGsaveOption::OnDestroy() {
  // The quality box may report a focus loss while it goes.
  m_slider = nullptr;
  // With this null, TakeEditText returns at once, so a late focus loss cannot change the record.
  m_edit = nullptr;
  m_spin = nullptr;
  CDialogBase::OnDestroy();
}

// Refused text stays in the box for correction, and returning before the base call keeps the
// dialog open. The range is tested only once parsing has succeeded and set value.
void CJPGsaveOption::OnOK() {
  int value = 0;
  if (m_edit && (!ParseSnapshotInteger(m_edit->GetText(), &value) || value < kJpgQualityMin ||
                 value > kJpgQualityMax)) {
    MessageBox(GetSafeHwnd(), "Please enter an integer between 0 and 100.", kAppTitle, MB_OK | MB_ICONEXCLAMATION);
    m_edit->SetFocus();
    return;
  }
  CDialogBase::OnOK();
}

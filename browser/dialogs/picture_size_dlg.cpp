/*
 * Edits a width and a height that stay in inches whatever unit is shown. Format turns a stored
 * size into text; the edits call Validate when they lose the focus, and ValidateOne brings typed
 * text back into the stored sizes. The shown texts remember what the dialog last displayed or
 * accepted, which tells an edited box from an untouched one.
 */
#include "browser/dialogs/picture_size_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/window/messages.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kPictureSizeSize{300, 140};
constexpr double kCentimetresPerInch = 2.54;
constexpr UINT kCentimetreText = 12785;

}  // namespace

LRESULT CPictureSizeEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) {
    const auto c = static_cast<unsigned>(wParam);
    // 8 is backspace. The filter works on single characters, so "1.2.3" can still be typed; atof
    // later reads it as 1.2.
    if (c != 8 && c != '.' && (c < '0' || c > '9')) return 0;
  }
  const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
  // The base class handles the loss of focus first, as Validate may then replace the text of this
  // same edit.
  if (message == WM_KILLFOCUS && m_dialog != nullptr) m_dialog->Validate();
  return result;
}

CPictureSizeDlg::CPictureSizeDlg(double maxWidth, double maxHeight, double width, double height, bool inches)
    : CDialogBase(IDD_PICTURE_SIZE, "Customize Picture Size", kPictureSizeSize),
      m_maxWidth(maxWidth),
      m_maxHeight(maxHeight),
      m_width(width),
      m_height(height),
      m_inches(inches) {}

CPictureSizeDlg::~CPictureSizeDlg() { DestroyWindow(); }

std::string CPictureSizeDlg::Format(double inches) const {
  char text[64];
  if (m_inches) {
    std::snprintf(text, sizeof(text), "%.3g", inches);
  } else {
    // Whole centimetres lose precision: 4 inches is 10.16 cm and shows as "10", which read back
    // would give about 3.94 inches.
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(std::lround(inches * kCentimetresPerInch)));
  }
  return text;
}

BOOL CPictureSizeDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  const std::string unit = m_inches ? std::string("inch") : LoadSkinText(kCentimetreText);
  const auto label = [&](const RECT& r, UINT id, const std::string& text) {
    auto control = std::make_unique<CStaticText>();
    control->Create(this, WS_CHILD | WS_VISIBLE, r, id, text);
    m_controls.push_back(std::move(control));
  };
  const auto edit = [&](const RECT& r, UINT id, double value) {
    auto control = std::make_unique<CPictureSizeEdit>(this);
    control->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, id, Format(value));
    CPictureSizeEdit* raw = control.get();
    m_controls.push_back(std::move(control));
    return raw;
  };
  label(RECT{12, 14, 90, 32}, 0, "Width:");
  m_widthEdit = edit(RECT{96, 12, 200, 34}, IDC_PICTURE_WIDTH, m_width);
  // Must be the same text the edit was given, or ValidateOne would take an untouched box for an
  // edited one.
  m_widthShown = Format(m_width);
  label(RECT{206, 14, 288, 32}, IDC_PICTURE_WIDTH_UNIT, unit);
  label(RECT{12, 48, 90, 66}, 0, "Height:");
  m_heightEdit = edit(RECT{96, 46, 200, 68}, IDC_PICTURE_HEIGHT, m_height);
  m_heightShown = Format(m_height);
  label(RECT{206, 48, 288, 66}, IDC_PICTURE_HEIGHT_UNIT, unit);
  auto ok = std::make_unique<CButton>();
  ok->Create(this, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{116, 100, 196, 125}, IDOK, "OK");
  m_controls.push_back(std::move(ok));
  auto cancel = std::make_unique<CButton>();
  cancel->Create(this, WS_CHILD | WS_VISIBLE, RECT{208, 100, 288, 125}, IDCANCEL, "Cancel");
  m_controls.push_back(std::move(cancel));
  return TRUE;
}

double CPictureSizeDlg::ValidateOne(CEdit* edit, double stored, std::string* shown, double minimum, double maximum) {
  if (edit == nullptr || edit->GetSafeHwnd() == nullptr) return stored;
  const std::string text = edit->GetText();
  if (text == *shown) return stored;
  // An empty text reads as 0 and so ends at the minimum: in centimetres the box then shows "1",
  // since 0.3 inches is 0.762 cm.
  double entered = std::atof(text.c_str());
  if (!m_inches) entered /= kCentimetresPerInch;
  const double value = std::max(minimum, std::min(maximum, entered));
  *shown = value != entered ? Format(value) : text;
  // A value within the limits leaves the user's own spelling in the box; that text is now the
  // shown one, so the next call returns the stored value at once.
  if (value != entered) edit->SetText(*shown);
  return value;
}

void CPictureSizeDlg::Validate() {
  m_width = ValidateOne(m_widthEdit, m_width, &m_widthShown, m_minWidth, m_maxWidth);
  m_height = ValidateOne(m_heightEdit, m_height, &m_heightShown, m_minHeight, m_maxHeight);
}

void CPictureSizeDlg::OnOK() {
  // Takes in text typed in an edit that still has the focus, before the base call ends the dialog.
  Validate();
  CDialogBase::OnOK();
}

void CPictureSizeDlg::GetSize(double* width, double* height) const {
  if (width != nullptr) *width = m_width;
  if (height != nullptr) *height = m_height;
}

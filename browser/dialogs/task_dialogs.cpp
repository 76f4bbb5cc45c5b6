/*
 * Builds the controls of three small dialogs in code and turns their buttons into results. On
 * opening, each dialog runs the base step, empties its control list and refills it through one
 * shared helper, so the dialog object owns its child windows. The project settings keep their
 * choice in a public member that a caller sets before the modal run and reads after it, while the
 * notice opens modeless.
 */
#include "browser/dialogs/task_dialogs.h"

#include <utility>

#include "resources/strings/app_title.h"

namespace {

// The vector owns the control; the returned pointer is borrowed and dies when the vector is
// cleared.
template <class T>
T* Add(std::vector<std::unique_ptr<CWindow>>& controls, CWindow* parent, DWORD style, const RECT& r, UINT id,
       std::string_view text) {
  auto control = std::make_unique<T>();
  control->Create(parent, WS_CHILD | WS_VISIBLE | style, r, id, text);
  T* raw = control.get();
  controls.push_back(std::move(control));
  return raw;
}

}  // namespace

// ---- about --------------------------------------------------------------------------------

CCorvalaAboutDlg::CCorvalaAboutDlg(std::string version)
    : CDialogBase(IDD_ABOUT, std::string("About ") + kAppTitle, SIZE{340, 150}), m_version(std::move(version)) {}
// Members are destroyed after this body, so the controls still exist while the window goes down.
CCorvalaAboutDlg::~CCorvalaAboutDlg() { DestroyWindow(); }

std::string CCorvalaAboutDlg::TitleLine() { return kAppTitle; }

std::string CCorvalaAboutDlg::VersionLine() const { return m_version.empty() ? std::string() : "Version " + m_version; }

BOOL CCorvalaAboutDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  // Without this, a second run on the same object would append a second set of controls.
  m_controls.clear();
  Add<CStaticText>(m_controls, this, 0, RECT{12, 12, 328, 32}, 0, TitleLine());
  Add<CStaticText>(m_controls, this, 0, RECT{12, 34, 328, 52}, 0, VersionLine());
  Add<CStaticText>(m_controls, this, 0, RECT{12, 58, 328, 104}, 1168,
                   "A media gallery: pictures, videos, music and documents of one library.");
  Add<CButton>(m_controls, this, BS_DEFPUSHBUTTON, RECT{248, 112, 328, 137}, IDOK, "OK");
  return TRUE;
}

// ---- project settings ------------------------------------------------------------------

CPrjApplyDlg::CPrjApplyDlg() : CDialogBase(IDD_PROJECT_APPLY, "Project Settings", SIZE{320, 130}) {}
CPrjApplyDlg::~CPrjApplyDlg() { DestroyWindow(); }

BOOL CPrjApplyDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  Add<CButton>(m_controls, this, BS_AUTORADIOBUTTON | WS_GROUP, RECT{12, 12, 308, 32}, IDC_APPLY_ALL,
               "Apply settings to all clips in collection");
  Add<CButton>(m_controls, this, BS_AUTORADIOBUTTON, RECT{12, 40, 308, 60}, IDC_APPLY_NONE,
               "Do not reset clips in collection");
  Add<CButton>(m_controls, this, BS_DEFPUSHBUTTON, RECT{228, 92, 308, 117}, IDC_APPLY_OK, "OK");
  // Any value but 1 checks the second radio; the member itself changes only on a click.
  CheckRadioButton(IDC_APPLY_ALL, IDC_APPLY_NONE, m_applyToAll == 1 ? IDC_APPLY_ALL : IDC_APPLY_NONE);
  return TRUE;
}

// A radio click is stored at once, so the OK button, which has an id of its own, only has to end
// the dialog with IDOK.
BOOL CPrjApplyDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_APPLY_ALL: m_applyToAll = 1; return TRUE;
    case IDC_APPLY_NONE: m_applyToAll = 0; return TRUE;
    case IDC_APPLY_OK: EndDialog(IDOK); return TRUE;
    default: return CDialogBase::OnCommand(wParam, lParam);
  }
}

// ---- creating image -------------------------------------------------------------------------

CCreatingImageDlg::CCreatingImageDlg() : CDialogBase(IDD_CREATING_IMAGE, "Creating image...", SIZE{260, 70}) {}
CCreatingImageDlg::~CCreatingImageDlg() { DestroyWindow(); }

BOOL CCreatingImageDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  Add<CStaticText>(m_controls, this, 0, RECT{12, 24, 248, 44}, 0, "Creating image...");
  return TRUE;
}

BOOL CCreatingImageDlg::Show() {
  if (!CreateModeless(nullptr)) return FALSE;
  CenterWindow();
  ShowWindow(SW_SHOW);
  // Paints before returning, so the text is visible even if the caller then keeps the UI thread
  // busy.
  UpdateWindow();
  return TRUE;
}

/*
 * Asks for a film roll name and a place, and works out the folder the photos are to go into.
 * m_target starts as the default parent and holds the full dated folder once OnInitDialog has run.
 * A changed name or a browsed parent sends it through ComputeFrom again, and ShowFolder displays
 * it shortened. OnOK creates the folder before the dialog closes.
 */
#include "capture/camera/import_photo_dlg.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "capture/devices/file_name_edit.h"
#include "imaging/settings/path_helpers.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "resources/strings/string_table.h"

namespace {

constexpr std::size_t kImportNameMax = 255;
// The static's width in characters of the dialog font.
constexpr std::size_t kImportShownChars = 48;

bool ImportPathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::tm ImportToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

std::string DefaultImportParent(const std::string& myPictures) {
  std::string base = myPictures;
  if (base.empty()) {
    // An unset or empty HOME falls back to the root, so base is never empty when back() is called
    // below.
    const char* home = std::getenv("HOME");
    base = home != nullptr && *home != '\0' ? home : "/";
  }
  if (base.back() != '/') base += '/';
  return base + kImportCapturesFolder;
}

std::string ComputeImportFolder(const std::string& parent, const std::string& filmRoll, const std::tm& date) {
  std::error_code error;
  // A missing parent is created on each call, so opening the dialog or typing is enough to make
  // it; the dated folder itself is not created here.
  if (!parent.empty() && !std::filesystem::is_directory(parent, error)) CreateFolderTree(parent);
  char day[32];
  std::snprintf(day, sizeof(day), "%4d-%02d-%02d", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
  std::string name = parent;
  if (name.empty() || name.back() != '/') name += '/';
  name += day;
  if (!filmRoll.empty()) name += "_" + filmRoll;
  if (name.size() > kImportNameMax) name.resize(kImportNameMax);
  if (!ImportPathExists(name)) return name;
  // The number follows directly, without an underscore: if 2024-03-05_Trip exists,
  // 2024-03-05_Trip2 is tried next, then 2024-03-05_Trip3.
  for (int n = 2;; ++n) {
    std::string numbered = name + std::to_string(n);
    if (!ImportPathExists(numbered)) return numbered;
  }
}

// Trailing slashes go first, so /a/b/ gives /a; /a gives /, and a path without a slash comes back
// as it is.
std::string ImportParentOf(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string EllipsizeImportPath(const std::string& path, std::size_t maxChars) {
  // Below 4 there is no room for the dots and one character, so the path is returned uncut.
  if (path.size() <= maxChars || maxChars < 4) return path;
  const std::size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash);
  // When the last component alone fills the width, only the path's tail is kept: with 48, the dots
  // and the final 45 characters.
  if (last.size() + 3 >= maxChars) return "..." + path.substr(path.size() - (maxChars - 3));
  // For a 60-character path ending in /2024-03-05_Trip (16 characters) and a limit of 48, head is
  // 29, and 29 + 3 + 16 fills the 48 exactly.
  const std::size_t head = maxChars - 3 - last.size();
  return path.substr(0, head) + "..." + last;
}

CImportPhotoFrmDevDlg::CImportPhotoFrmDevDlg(CWindow* /*parent*/, std::string myPictures,
                                             std::function<std::tm()> today)
    : CDialogBase(IDD_IMPORT_PHOTO_FROM_DEVICE, "Import Photos from Device", SIZE{440, 150}),
      m_target(DefaultImportParent(myPictures)),
      m_today(today ? std::move(today) : std::function<std::tm()>(ImportToday)) {}

CImportPhotoFrmDevDlg::~CImportPhotoFrmDevDlg() { DestroyWindow(); }

BOOL CImportPhotoFrmDevDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CStaticText>(), 0, RECT{12, 14, 90, 32}, 0, "Film Roll:");
  m_edit = AddControl(std::make_unique<CFileNameEdit>(), WS_TABSTOP, RECT{96, 10, 428, 32}, IDC_IMPORT_FILM_ROLL, "");
  AddControl(std::make_unique<CButton>(), BS_GROUPBOX, RECT{8, 42, 432, 102}, 0, "Import to:");
  m_folder = AddControl(std::make_unique<CStaticText>(), 0, RECT{18, 64, 342, 84}, IDC_IMPORT_FOLDER, "");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{350, 60, 424, 84}, IDC_IMPORT_BROWSE, "Browse...");
  m_ok = AddControl(std::make_unique<CButton>(), WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{270, 114, 346, 138}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{354, 114, 430, 138}, IDCANCEL, "Cancel");
  m_edit->SetLimitText(kImportFilmRollLimit);
  // m_target is still the bare parent here; later callers must strip the dated folder first.
  ComputeFrom(m_target);
  ShowFolder();
  // The name starts empty; the EN_CHANGE handler enables OK once there is text.
  m_ok->EnableWindow(FALSE);
  return TRUE;
}

void CImportPhotoFrmDevDlg::ComputeFrom(const std::string& parent) {
  m_filmRoll = m_edit != nullptr ? m_edit->GetText() : std::string();
  if (m_filmRoll.size() > 260) m_filmRoll.resize(260);
  m_target = ComputeImportFolder(parent, m_filmRoll, m_today());
}

void CImportPhotoFrmDevDlg::ShowFolder() { SetDlgItemText(IDC_IMPORT_FOLDER, EllipsizeImportPath(m_target, kImportShownChars)); }

std::string CImportPhotoFrmDevDlg::GetShownFolder() const { return GetDlgItemText(IDC_IMPORT_FOLDER); }

BOOL CImportPhotoFrmDevDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (id == IDC_IMPORT_FILM_ROLL && code == EN_CHANGE && m_edit != nullptr) {
    // Without taking off the previous dated folder, each keystroke would nest a new one inside the
    // last.
    ComputeFrom(ImportParentOf(m_target));
    ShowFolder();
    if (m_ok) m_ok->EnableWindow(m_edit->GetText().empty() ? FALSE : TRUE);
    return TRUE;
  }
  if (id == IDC_IMPORT_BROWSE && code == BN_CLICKED) {
    OnBrowse();
    return TRUE;
  }
  return CDialogBase::OnCommand(wParam, lParam);
}

void CImportPhotoFrmDevDlg::OnBrowse() {
  const std::string start = ImportParentOf(m_target);
  std::string chosen;
  bool accepted = false;
  if (m_browse) {
    accepted = m_browse(start, &chosen);
  } else {
    chosen = start;
    accepted = ShowBrowseForFolderDialog(GetSafeHwnd(), LoadResString(IDS_IMPORT_BROWSE_TITLE), start, chosen);
  }
  std::error_code error;
  // A cancelled dialog, an empty choice or something that is not a directory leaves the current
  // target and its display unchanged.
  if (!accepted || chosen.empty() || !std::filesystem::is_directory(chosen, error)) return;
  ComputeFrom(chosen);
  ShowFolder();
}

void CImportPhotoFrmDevDlg::OnOK() {
  if (m_edit == nullptr || m_edit->GetText().empty()) {
    MessageBox(GetSafeHwnd(), LoadResString(IDS_IMPORT_NEED_FILM_ROLL), kAppTitle, MB_OK);
    if (m_edit) m_edit->SetFocus();
    return;
  }
  m_filmRoll = m_edit->GetText();
  std::error_code error;
  if (!std::filesystem::is_directory(m_target, error)) CreateFolderTree(m_target);
  CDialogBase::OnOK();
}

/*
 * Lets the user move to a library in another folder or ask for a full check of the current one.
 * The radio buttons set m_choice through OnCommand, which also enables or disables the path
 * controls. OnBrowse puts a folder into the edit and sets m_pathChosen; OnOK reads the edit,
 * closes the dialog and then runs ApplyLibraryPath or the host's check. Library work goes through
 * the host, which is held by reference and must outlive the page.
 */
#include "browser/dialogs/reconnect/database_option_page.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/win/drive_model.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/message_box.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr SIZE kDatabasePageSize{400, 170};
constexpr UINT kCannotCreateHere = 12742;
constexpr UINT kChooseLocationTitle = 12743;
constexpr char kMediaTableName[] = "Media.hmd";

// Only a regular file counts, also when reached through a link. A folder of that name or a failing
// stat reads as no file.
bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

UINT ILibraryLocationHost::GetDriveType(const std::string& folder) const {
  return CDriveModel().GetDriveType(folder);
}

// A null result pointer gives false before any dialog is shown.
bool ILibraryLocationHost::BrowseForFolder(HWND owner, const std::string& title, const std::string& start,
                                           std::string* folder) {
  return folder != nullptr && ShowBrowseForFolderDialog(owner, title, start, *folder);
}

CDatabaseOptionPage::CDatabaseOptionPage(ILibraryLocationHost& host)
    : CDialogBase(IDD_DATABASE_OPTION, "Maintain Media Library", kDatabasePageSize), m_host(host) {}

// Destroys the window while the control objects in m_controls still exist, since members go only
// after this body has run.
CDatabaseOptionPage::~CDatabaseOptionPage() { DestroyWindow(); }

BOOL CDatabaseOptionPage::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  auto create = std::make_unique<CButton>();
  create->Create(this, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, RECT{12, 12, 388, 30},
                 IDC_LIBRARY_CREATE_OPEN, "Create or open a media library");
  m_controls.push_back(std::move(create));
  auto edit = std::make_unique<CEdit>();
  edit->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{30, 36, 340, 58}, IDC_LIBRARY_PATH, "");
  // m_controls owns the control; m_edit and m_browse are plain pointers into it.
  m_edit = edit.get();
  m_controls.push_back(std::move(edit));
  auto browse = std::make_unique<CButton>();
  browse->Create(this, WS_CHILD | WS_VISIBLE, RECT{348, 35, 388, 59}, IDC_LIBRARY_BROWSE, "...");
  m_browse = browse.get();
  m_controls.push_back(std::move(browse));
  auto update = std::make_unique<CButton>();
  update->Create(this, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{12, 72, 388, 90}, IDC_LIBRARY_UPDATE,
                 "Update the current media library");
  m_controls.push_back(std::move(update));
  const struct {
    UINT id;
    const char* text;
    int left;
  } buttons[] = {{IDOK, "OK", 208}, {IDCANCEL, "Cancel", 300}};
  for (const auto& spec : buttons) {
    auto button = std::make_unique<CButton>();
    button->Create(this, WS_CHILD | WS_VISIBLE | (spec.id == IDOK ? BS_DEFPUSHBUTTON : 0),
                   RECT{spec.left, 130, spec.left + 88, 155}, spec.id, spec.text);
    m_controls.push_back(std::move(button));
  }
  m_edit->SetText(m_host.GetLibraryFolder());
  // Works on a range of ids, so the two radio buttons need neighbouring ids (1347 and 1348) with
  // no other control between them.
  CheckRadioButton(IDC_LIBRARY_CREATE_OPEN, IDC_LIBRARY_UPDATE,
                   m_choice == 0 ? IDC_LIBRARY_CREATE_OPEN : IDC_LIBRARY_UPDATE);
  EnableControls();
  return TRUE;
}

void CDatabaseOptionPage::EnableControls() {
  const BOOL enable = m_choice == 0 ? TRUE : FALSE;
  if (m_edit != nullptr) m_edit->EnableWindow(enable);
  if (m_browse != nullptr) m_browse->EnableWindow(enable);
}

// A cancelled chooser leaves both the edit and m_pathChosen as they were.
void CDatabaseOptionPage::OnBrowse() {
  std::string folder = m_host.GetLibraryFolder();
  if (!m_host.BrowseForFolder(GetSafeHwnd(), LoadSkinText(kChooseLocationTitle), m_host.GetLibraryFolder(),
                              &folder)) {
    return;
  }
  m_pathChosen = true;
  // The table name is appended directly to the folder, so it needs a trailing separator: "/photos"
  // becomes "/photos/".
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
  m_edit->SetText(folder);
}

void CDatabaseOptionPage::ApplyLibraryPath() {
  // Text typed without using the chooser is ignored. Once a folder was chosen, the text in the
  // edit at OK counts, including later typing.
  if (!m_pathChosen) return;
  std::string folder = m_pathText;
  if (folder.empty()) return;
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  std::error_code error;
  // The error_code form reports a failure in the code instead of throwing.
  std::filesystem::create_directories(folder, error);
  const std::string mediaTable = folder + kMediaTableName;
  const UINT type = m_host.GetDriveType(folder);
  // A read-only or removable drive is refused only when the library would have to be created
  // there; an existing Media.hmd is still opened.
  if (!FileExists(mediaTable) && (type == DRIVE_CDROM || type == DRIVE_REMOVABLE)) {
    MessageBox(GetSafeHwnd(), LoadSkinText(kCannotCreateHere), {}, MB_OK);
    m_pathText = m_host.GetLibraryFolder();
    // OnOK has already closed the dialog by now, so the edit may have no window left.
    if (m_edit != nullptr && m_edit->GetSafeHwnd() != nullptr) m_edit->SetText(m_pathText);
    return;
  }
  m_host.SetLibraryFolder(folder);
  m_host.OpenLibraryFile(mediaTable);
}

void CDatabaseOptionPage::OnOK() {
  // The dialog closes first; the library is opened (or the check started)
  // over the main frame.
  m_pathText = m_edit->GetText();
  CDialogBase::OnOK();
  if (m_choice == 0) {
    ApplyLibraryPath();
  } else {
    m_host.RequestFullCheck();
  }
}

BOOL CDatabaseOptionPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_LIBRARY_BROWSE:
      OnBrowse();
      return TRUE;
    case IDC_LIBRARY_CREATE_OPEN:
    case IDC_LIBRARY_UPDATE:
      CheckRadioButton(IDC_LIBRARY_CREATE_OPEN, IDC_LIBRARY_UPDATE, LOWORD(wParam));
      // EnableControls reads m_choice, so it is set first.
      m_choice = LOWORD(wParam) == IDC_LIBRARY_UPDATE ? 1 : 0;
      EnableControls();
      return TRUE;
    default:
      return CDialogBase::OnCommand(wParam, lParam);
  }
}

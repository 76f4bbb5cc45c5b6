/*
 * Asks the user to confirm a deletion and records whether the files on disk should go too.
 * SetTexts stores the question and the title, OnInitDialog builds the controls from them, and OnOK
 * copies the check box into a member that can still be read once the window is gone.
 */
#include "browser/dialogs/delete_media_dlg.h"

namespace {

constexpr SIZE kDeleteMediaSize{380, 150};
constexpr char kDefaultPrompt[] = "Do you wish to delete the selected media files from Brannock Corvala?";

}  // namespace

std::string FormatDeletePrompt(const std::string& many, const std::string& one, int count) {
  // A count of 0 also takes `many`. With "Delete %d files?" and a count of 3 the result is "Delete
  // 3 files?"; a text without "%d" comes back unchanged.
  std::string prompt = count == 1 && !one.empty() ? one : many;
  const std::size_t at = prompt.find("%d");
  if (at != std::string::npos) prompt.replace(at, 2, std::to_string(count));
  return prompt;
}

CDeleteMediaDlg::CDeleteMediaDlg()
    : CDialogBase(IDD_DELETE_MEDIA, "Delete Media", kDeleteMediaSize), m_prompt(kDefaultPrompt) {}

CDeleteMediaDlg::~CDeleteMediaDlg() { DestroyWindow(); }

void CDeleteMediaDlg::SetTexts(const char* prompt, const char* caption) {
  if (prompt == nullptr) return;
  m_prompt = prompt;
  if (caption != nullptr) m_caption = caption;
  // Before the window exists the texts just wait in the members, and OnInitDialog uses them.
  if (GetSafeHwnd() != nullptr) {
    SetDlgItemText(IDC_DELETE_PROMPT, m_prompt);
    if (caption != nullptr) SetWindowText(m_caption);
  }
}

BOOL CDeleteMediaDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  auto prompt = std::make_unique<CStaticText>();
  prompt->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, 12, 368, 60}, IDC_DELETE_PROMPT, m_prompt);
  m_controls.push_back(std::move(prompt));
  auto disk = std::make_unique<CButton>();
  disk->Create(this, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{12, 70, 368, 90}, IDC_DELETE_FROM_DISK,
               "Also delete from hard disk");
  disk->SetCheck(FALSE);
  m_disk = disk.get();
  m_controls.push_back(std::move(disk));
  auto yes = std::make_unique<CButton>();
  yes->Create(this, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{196, 110, 276, 135}, IDOK, "Yes");
  m_controls.push_back(std::move(yes));
  auto no = std::make_unique<CButton>();
  no->Create(this, WS_CHILD | WS_VISIBLE, RECT{288, 110, 368, 135}, IDCANCEL, "No");
  m_controls.push_back(std::move(no));
  if (!m_caption.empty()) SetWindowText(m_caption);
  return TRUE;
}

void CDeleteMediaDlg::OnOK() {
  // Read before the base call ends the dialog; a check box that was never made counts as
  // unchecked.
  m_deleteFromDisk = m_disk != nullptr && m_disk->GetCheck() ? 1 : 0;
  CDialogBase::OnOK();
}

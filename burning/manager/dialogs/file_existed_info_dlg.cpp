/*
 * Asks what to do about a name that is already taken and keeps the reply in the dialog object. The
 * button commands and a direct cancel all go through Answer, which stores the reply and then ends
 * the dialog. As Cancel takes the OK route too, the value Run returns does not tell the replies
 * apart.
 */
#include "burning/manager/dialogs/file_existed_info_dlg.h"

#include <utility>

CFileExistedInfoDlg::CFileExistedInfoDlg(std::string name, CWindow* parent)
    : CDialogBase(IDD_FILE_EXISTED, "File Already Exists", SIZE{380, 130}),
      m_parent(parent),
      m_name(std::move(name)) {}

BOOL CFileExistedInfoDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{56, 10, 368, 28}, 0, "The file or folder");
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{56, 30, 368, 48}, IDC_FILE_EXISTED_NAME,
             m_name);
  AddControl(std::make_unique<CStaticText>(), WS_CHILD | WS_VISIBLE, RECT{56, 50, 368, 84}, 0,
             "already exists in this folder! Would you like to replace it?");
  // Each button is 72 wide and starts 78 after the one before, which leaves a gap of 6: 56 to 128,
  // then 134 to 206.
  const struct {
    UINT id;
    const char* text;
    int left;
  } buttons[] = {{IDOK, "Yes", 56}, {IDC_FILE_EXISTED_YES_ALL, "Yes to all", 134},
                 {IDC_FILE_EXISTED_NO, "No", 212}, {IDCANCEL, "Cancel", 290}};
  for (const auto& button : buttons) {
    AddControl(std::make_unique<CButton>(), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
               RECT{button.left, 96, button.left + 72, 120}, button.id, button.text);
  }
  CenterWindow();
  return TRUE;
}

void CFileExistedInfoDlg::Answer(int answer) {
  m_answer = answer;
  // Read back before OnOK, while the control still exists.
  m_name = GetDlgItemText(IDC_FILE_EXISTED_NAME);
  CDialogBase::OnOK();
}

BOOL CFileExistedInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDOK: Answer(kYes); return TRUE;
    case IDC_FILE_EXISTED_YES_ALL: Answer(kYesToAll); return TRUE;
    case IDC_FILE_EXISTED_NO: Answer(kNo); return TRUE;
    case IDCANCEL: Answer(kCancel); return TRUE;
    default: return CDialogBase::OnCommand(wParam, lParam);
  }
}

void CFileExistedInfoDlg::OnCancel() { Answer(kCancel); }

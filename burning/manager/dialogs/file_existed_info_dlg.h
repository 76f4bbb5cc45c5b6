#pragma once
// CFileExistedInfoDlg "File Already Exists" (198): a file or folder of the
// same name is already in the project folder. Yes, Yes to all, No and
// Cancel each store their answer (0, 1, 2, 3) and close the dialog through
// OK; the caller reads it with GetAnswer.
//
// UI thread only.

#include <string>

#include "platform/ui/dialogs/dialog.h"

constexpr UINT IDD_FILE_EXISTED = 198;
constexpr UINT IDC_FILE_EXISTED_NAME = 1130;
constexpr UINT IDC_FILE_EXISTED_YES_ALL = 1131;
constexpr UINT IDC_FILE_EXISTED_NO = 1132;

class CFileExistedInfoDlg : public CDialogBase {
 public:
  enum Answer { kYes = 0, kYesToAll = 1, kNo = 2, kCancel = 3 };

  CFileExistedInfoDlg(std::string name, CWindow* parent);
  INT_PTR Run() { return DoModal(m_parent); }
  int GetAnswer() const { return m_answer; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnCancel() override;

 private:
  void Answer(int answer);

  CWindow* m_parent;
  int m_answer = kCancel;
  std::string m_name;
};

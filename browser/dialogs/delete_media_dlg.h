#pragma once
// CDeleteMediaDlg: "Delete Media" (174): asks whether to delete the
// selected media from the library, with the check box "Also delete from
// hard disk" (1002). The prompt and the caption may be set before or after
// the window is made. "Yes" ends with IDOK and keeps the check box's state,
// "No" with IDCANCEL.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

constexpr UINT IDD_DELETE_MEDIA = 174;
constexpr UINT IDC_DELETE_PROMPT = 1000;
constexpr UINT IDC_DELETE_FROM_DISK = 1002;

// The delete prompt for `count` media: `one` (the text for a single media)
// when the count is 1 and `one` is not empty, else `many`; the first "%d"
// of the text becomes the count.
std::string FormatDeletePrompt(const std::string& many, const std::string& one, int count);

class CDeleteMediaDlg : public CDialogBase {
 public:
  CDeleteMediaDlg();
  ~CDeleteMediaDlg() override;

  // A null prompt changes nothing; a null caption keeps the title.
  void SetTexts(const char* prompt, const char* caption);
  bool DeleteFromDisk() const { return m_deleteFromDisk != 0; }
  CButton* GetDiskCheck() const { return m_disk; }
  std::string GetPrompt() const { return m_prompt; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::vector<std::unique_ptr<CWindow>> m_controls;
  CButton* m_disk = nullptr;
  int m_deleteFromDisk = 0;
  std::string m_prompt;
  std::string m_caption;
};

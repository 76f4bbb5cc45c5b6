#pragma once
// CTextInputDlg (dialog 15531 "Text Input"): the title's text typed in a
// multi-line field (15250, Enter makes a new line, both scroll bars), OK
// and Cancel. The field starts from Text(); OK takes it back.
//
// UI thread only.

#include <string>

#include "platform/ui/dialogs/dialog.h"

namespace overlay {

class CTextInputDlg : public CDialogBase {
 public:
  static constexpr UINT kDialogId = 15531;
  static constexpr UINT kTextEdit = 15250;

  CTextInputDlg();
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::string text_;
};

}  // namespace overlay

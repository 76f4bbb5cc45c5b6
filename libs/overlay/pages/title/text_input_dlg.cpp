#include "libs/overlay/pages/title/text_input_dlg.h"

#include <memory>
#include <string>

#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/dialog.h"

namespace overlay {

CTextInputDlg::CTextInputDlg() : CDialogBase(kDialogId, "Text Input", SIZE{300, 170}) {}

BOOL CTextInputDlg::OnInitDialog() {
  AddControl(std::make_unique<CEdit>(),
             WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
             RECT{10, 10, 290, 124}, kTextEdit, text_);
  AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON | WS_TABSTOP, RECT{130, 134, 205, 158}, IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, RECT{215, 134, 290, 158}, IDCANCEL, "Cancel");
  return TRUE;
}

void CTextInputDlg::OnOK() {
  // The field ends its lines with "\r\n"; the title's lines end at "\n".
  std::string text = GetDlgItemText(kTextEdit);
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  text_ = std::move(lines);
  CDialogBase::OnOK();
}

}  // namespace overlay

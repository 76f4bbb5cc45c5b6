#include "libs/overlay/pages/title/text_input_dlg.h"

#include <memory>
#include <string>

#include "libs/overlay/pages/dialog_units.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/dialog.h"

namespace overlay {

namespace {

// The dialog's size: 200 x 100 dialog units of its font.
SIZE DialogSize() {
  const RECT size = MapDialogRect(DialogRect(0, 0, 200, 100), BaseUnitsOf(DefaultDialogFont()));
  return SIZE{size.right, size.bottom};
}

}  // namespace

CTextInputDlg::CTextInputDlg() : CDialogBase(kDialogId, "Text Input", DialogSize()) {}

BOOL CTextInputDlg::OnInitDialog() {
  // Laid out in dialog units of the dialog's font.
  const DialogBaseUnits base = BaseUnitsOf(GetDialogFont());
  const auto place = [&base](int x, int y, int w, int h) { return MapDialogRect(DialogRect(x, y, w, h), base); };
  AddControl(std::make_unique<CEdit>(),
             WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
             place(7, 7, 186, 64), kTextEdit, text_);
  AddControl(std::make_unique<CButton>(), BS_DEFPUSHBUTTON | WS_TABSTOP, place(88, 78, 50, 14), IDOK, "OK");
  AddControl(std::make_unique<CButton>(), WS_TABSTOP, place(143, 78, 50, 14), IDCANCEL, "Cancel");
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

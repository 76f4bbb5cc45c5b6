/*
 * Moves the CD-Text flag and six texts between the project and the page's edits, with the check
 * button deciding whether the edits are enabled. m_rememberedCheck holds the user's choice apart
 * from the button, so that it survives a spell in which CD-Text is not available. The constructor
 * touches no control: LoadFromProject must run once the windows exist.
 */
#include "burning/pages/subpages/cd_text_ctrl.h"

#include "burning/project/burn_project.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/graph_button.h"

CCdTextCtrl::CCdTextCtrl(CBurnProject& project, CGraphEdit* title, CGraphEdit* artist, CGraphEdit* copyright,
                         CGraphEdit* producer, CGraphEdit* code, CGraphEdit* comment, CGraphButton* writeCdText)
    : m_project(project), m_edits{title, artist, copyright, producer, code, comment}, m_writeCdText(writeCdText) {}

void CCdTextCtrl::EnableEdits(bool enable) {
  for (CGraphEdit* edit : m_edits) {
    if (edit != nullptr && edit->GetSafeHwnd() != nullptr) edit->EnableWindow(enable ? TRUE : FALSE);
  }
}

// The edits are filled when the stored flag is on and otherwise keep their text. m_code takes the
// stored code in full, while the edit gets its first 12 characters, so a 13-digit code is shown
// without its check digit.
void CCdTextCtrl::LoadFromProject() {
  if (m_writeCdText == nullptr) return;
  std::string texts[kFieldCount];
  const int flag = m_project.GetCdText(texts) != 0 ? 1 : 0;
  m_code = texts[kCode];
  m_writeCdText->SetCheck(flag ? TRUE : FALSE);
  m_rememberedCheck = flag;
  for (int i = 0; i < kFieldCount; ++i) {
    CGraphEdit* edit = m_edits[static_cast<std::size_t>(i)];
    if (edit == nullptr || edit->GetSafeHwnd() == nullptr) continue;
    if (flag != 0) edit->SetText(i == kCode ? texts[i].substr(0, kCodeDigits) : texts[i]);
  }
  EnableEdits(flag != 0);
}

// The new state is worked out and set here, so the button must not have toggled itself before this
// call.
void CCdTextCtrl::OnWriteCdTextClicked() {
  if (m_writeCdText == nullptr) return;
  const bool checked = !m_writeCdText->GetCheck();
  m_writeCdText->SetCheck(checked ? TRUE : FALSE);
  EnableEdits(checked);
  m_rememberedCheck = checked ? 1 : 0;
}

// Leaves m_rememberedCheck alone: with a remembered 1, passing 0 clears the button and passing 1
// later checks it again.
void CCdTextCtrl::EnableCdText(int enable) {
  if (m_writeCdText == nullptr) return;
  m_writeCdText->SetCheck(enable != 0 && m_rememberedCheck != 0 ? TRUE : FALSE);
  m_writeCdText->SetEnabled(enable != 0 ? TRUE : FALSE, TRUE);
  EnableEdits(m_writeCdText->GetCheck() != FALSE);
}

int CCdTextCtrl::MakeEanCode(std::string_view text, std::string* ean) {
  if (text.empty()) return 1;
  if (text.size() != static_cast<std::size_t>(kCodeDigits)) return 0;
  int sum = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    // Odd positions from the left (1st, 3rd, ...) weigh 1, the others 3.
    sum += (text[i] - '0') * (i % 2 == 0 ? 1 : 3);
  }
  if (ean != nullptr) {
    // For 123456789012 the weighted sum is 92, the remainder 2 and the check digit 8, giving
    // 1234567890128. A remainder of 0 needs its own case, as 10 - 0 is not a single digit.
    const int remainder = sum % 10;
    *ean = std::string(text) + static_cast<char>('0' + (remainder == 0 ? 0 : 10 - remainder));
  }
  return 1;
}

int CCdTextCtrl::ValidateCode() {
  CGraphEdit* code = m_edits[kCode];
  if (code == nullptr || code->GetSafeHwnd() == nullptr || m_validating) return 0;
  const std::string text = code->GetText();
  std::string ean;
  if (MakeEanCode(text, &ean) != 0) {
    if (!text.empty()) m_code = ean;
    return 1;
  }
  m_validating = true;
  MessageBox(code->GetSafeHwnd(), LoadResString(kIncorrectCodeText), {}, MB_OK | MB_ICONERROR);
  // The handle is tested again because the page may be destroyed while the message box runs its
  // own message loop.
  if (code->GetSafeHwnd() != nullptr) {
    code->SetFocus();
    code->SetSel(0, 0);
  }
  m_validating = false;
  return 0;
}

// The code is stored as the 12 typed digits; the null output asks MakeEanCode for the test alone.
// An edit without a window is saved as an empty text.
void CCdTextCtrl::SaveToProject() {
  if (m_writeCdText == nullptr) return;
  std::string texts[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) {
    CGraphEdit* edit = m_edits[static_cast<std::size_t>(i)];
    if (edit != nullptr && edit->GetSafeHwnd() != nullptr) texts[i] = edit->GetText();
  }
  // A code that is not 12 digits would be burnt as typed: it is stored empty.
  if (MakeEanCode(texts[kCode], nullptr) == 0) texts[kCode].clear();
  m_project.SetCdText(m_writeCdText->GetCheck() ? 1 : 0, texts);
}

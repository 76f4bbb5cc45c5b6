/*
 * Shows a message with OK and Cancel and answers by itself when the time runs out. The constructor
 * fixes the automatic answer, OnInitDialog starts the timer once the controls exist, and OnTimer
 * ends the dialog with that answer.
 */
#include "browser/dialogs/hibernation_warning_dlg.h"

#include "skin/pages/skin_resources.h"
#include "resources/strings/app_title.h"

namespace {

constexpr SIZE kHibernationSize{360, 130};

}  // namespace

// The automatic answer is reduced to two values: IDCANCEL stays, and anything else becomes IDOK.
CHibernationWarningDlg::CHibernationWarningDlg(UINT messageId, INT_PTR automaticAnswer)
    : CDialogBase(IDD_HIBERNATION_WARNING, kAppTitle, kHibernationSize),
      m_message(LoadSkinText(messageId)),
      m_automaticAnswer(automaticAnswer == IDCANCEL ? IDCANCEL : IDOK) {}

CHibernationWarningDlg::~CHibernationWarningDlg() { DestroyWindow(); }

BOOL CHibernationWarningDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  m_controls.clear();
  SetWindowText(kAppTitle);
  auto text = std::make_unique<CStaticText>();
  text->Create(this, WS_CHILD | WS_VISIBLE, RECT{12, 12, 348, 70}, 0, m_message);
  m_controls.push_back(std::move(text));
  auto ok = std::make_unique<CButton>();
  ok->Create(this, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, RECT{176, 92, 256, 117}, IDOK, "OK");
  m_controls.push_back(std::move(ok));
  auto cancel = std::make_unique<CButton>();
  cancel->Create(this, WS_CHILD | WS_VISIBLE, RECT{268, 92, 348, 117}, IDCANCEL, "Cancel");
  m_controls.push_back(std::move(cancel));
  SetTimer(kHibernationTimer, kHibernationTimeoutMs);
  return TRUE;
}

void CHibernationWarningDlg::OnTimer(UINT_PTR id) {
  if (id != kHibernationTimer) {
    CDialogBase::OnTimer(id);
    return;
  }
  // Stopped before the dialog ends, so that the timer cannot fire again and end it a second time.
  KillTimer(kHibernationTimer);
  EndDialog(m_automaticAnswer);
}

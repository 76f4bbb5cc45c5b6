#pragma once
// CHibernationWarningDlg (294): the warning the main frame shows on a power
// event, with message 24477 or 24478. When nobody answers within 20 s the
// dialog ends by itself with the answer its caller chose: OK by default,
// but a caller may make it decline (IDCANCEL) while a disc is being
// burned, so that an unattended suspend never ruins the disc.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

constexpr UINT IDD_HIBERNATION_WARNING = 294;
constexpr UINT_PTR kHibernationTimer = 1000;
constexpr UINT kHibernationTimeoutMs = 20000;

class CHibernationWarningDlg : public CDialogBase {
 public:
  explicit CHibernationWarningDlg(UINT messageId, INT_PTR automaticAnswer = IDOK);
  ~CHibernationWarningDlg() override;

  const std::string& GetMessage() const { return m_message; }
  INT_PTR GetAutomaticAnswer() const { return m_automaticAnswer; }

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;

 private:
  std::string m_message;
  INT_PTR m_automaticAnswer;
  std::vector<std::unique_ptr<CWindow>> m_controls;
};

#include "export/backup/dlg_back_up.h"

#include "export/backup/backup_target.h"
#include "skin/pages/progress_window.h"

CDlgBackUp::CDlgBackUp(SBackupContext context)
    : CDialogBase(kBackupDialogId, "Export", SIZE{344, 362}), m_context(std::move(context)) {}

CDlgBackUp::~CDlgBackUp() = default;

void CDlgBackUp::SetBackupName(std::string_view name) { m_backupName = CutUtf8(name, kBackupNameLimit); }
void CDlgBackUp::SetBaseFolder(std::string folder) { m_baseFolder = std::move(folder); }
void CDlgBackUp::SetImagePath(std::string path) { m_imagePath = std::move(path); }
bool CDlgBackUp::IsWriting() const { return false; }
void CDlgBackUp::BrowseFolder() {}
void CDlgBackUp::BrowseImage() {}
void CDlgBackUp::ChooseLocation(int location) { m_location = location; }
void CDlgBackUp::OnBurnDone(LPARAM) {}
BOOL CDlgBackUp::OnInitDialog() { return CDialogBase::OnInitDialog(); }
void CDlgBackUp::OnOK() { CDialogBase::OnOK(); }
void CDlgBackUp::OnCancel() { CDialogBase::OnCancel(); }
BOOL CDlgBackUp::OnCommand(WPARAM wParam, LPARAM lParam) { return CDialogBase::OnCommand(wParam, lParam); }
LRESULT CDlgBackUp::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CDialogBase::WindowProc(message, wParam, lParam);
}

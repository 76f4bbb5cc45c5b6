#include "export/backup/backup_name_edit.h"
CBackupNameEdit::CBackupNameEdit() = default;
CBackupNameEdit::~CBackupNameEdit() = default;
LRESULT CBackupNameEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CGraphEdit::WindowProc(message, wParam, lParam);
}

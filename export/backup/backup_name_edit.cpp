/*
 * Filters what is typed into the backup name and reports input to the owner. A refused character
 * is dropped before CGraphEdit sees it; otherwise the base class handles the message first, so the
 * callback finds the edit already updated.
 */
#include "export/backup/backup_name_edit.h"

#include "library/helpers/supported_extensions.h"
#include "platform/ui/window/messages.h"

CBackupNameEdit::CBackupNameEdit() = default;
CBackupNameEdit::~CBackupNameEdit() = default;

LRESULT CBackupNameEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR: {
      // A character a file name may not hold never reaches the box.
      if (!IsValidFileNameChar(static_cast<int>(wParam))) return 0;
      const LRESULT result = CGraphEdit::WindowProc(message, wParam, lParam);
      if (m_callback) m_callback(*this, kBackupNameCharTyped);
      return result;
    }
    // Delete and the arrow keys send no WM_CHAR, so this is where the owner hears of them.
    case WM_KEYDOWN: {
      const LRESULT result = CGraphEdit::WindowProc(message, wParam, lParam);
      if (m_callback) m_callback(*this, kBackupNameKeyPressed);
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CGraphEdit::WindowProc(message, wParam, lParam);
      if (m_callback) m_callback(*this, kBackupNameFocusLost);
      return result;
    }
    default:
      return CGraphEdit::WindowProc(message, wParam, lParam);
  }
}

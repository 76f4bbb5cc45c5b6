/*
 * Drops typed characters from 0x20 up that IsValidFileNameChar refuses and passes the rest to
 * CGraphEdit.
 */
#include "capture/devices/file_name_edit.h"

#include "library/helpers/supported_extensions.h"

CFileNameEdit::CFileNameEdit() = default;
CFileNameEdit::~CFileNameEdit() = default;

void CFileNameEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch >= 0x20 && IsValidFileNameChar(static_cast<int>(ch)) == 0) return;
  CGraphEdit::OnChar(ch, repeat, flags);
}

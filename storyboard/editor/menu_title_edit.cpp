/*
 * Has the menu page rendered again on Enter, once the base edit has handled the key.
 */
#include "storyboard/editor/menu_title_edit.h"

void CMenuTitleEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    CGraphEdit::OnKeyDown(vk, repeat, flags);
    if (vk == VK_RETURN && m_owner != nullptr) m_owner->RebuildMenuPreview();
}

/*
 * Each key, character and focus event goes to the base edit first, so the number check that
 * follows input sees the text as already changed.
 */
#include "storyboard/tabs/title_size_edit.h"

#include <cstdlib>
#include <string>

#include "platform/ui/window/messages.h"

void CTitleSizeEdit::ShowValue() {
    if (m_value != nullptr && GetSafeHwnd() != nullptr) SetText(std::to_string(*m_value));
}

bool CTitleSizeEdit::Validate() {
    const std::string text = GetText().substr(0, 3);
    // Empty text reads as 0, which the initial minimum of 1 rejects, so the stored value comes
    // back.
    const int number = std::atoi(text.c_str());
    if (number >= m_minimum && number <= m_maximum) {
        if (m_value != nullptr) *m_value = number;
        return true;
    }
    ShowValue();
    return false;
}

void CTitleSizeEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    CGraphEdit::OnKeyDown(vk, repeat, flags);
    if (vk == VK_BACK || vk == VK_SPACE || vk == VK_DELETE) Validate();
}

void CTitleSizeEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    CGraphEdit::OnChar(ch, repeat, flags);
    Validate();
}

void CTitleSizeEdit::OnKillFocus(CWindow* newFocus) {
    CGraphEdit::OnKillFocus(newFocus);
    if (m_onKillFocus) m_onKillFocus(GetParent());
}

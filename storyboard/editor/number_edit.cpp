/*
 * Checks a number box after each edit: the base class changes the text first, then Validate reads
 * the result.
 */
#include "storyboard/editor/number_edit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

bool CNumberEdit::Validate() {
    // Only three characters count: "1234" is read as 123 and, with the default range, stored as
    // 123.
    const std::string text = GetWindowText().substr(0, 3);
    // Empty or non-numeric text reads as 0, which is below the default minimum.
    const int number = std::atoi(text.c_str());
    if (number >= m_minimum && number <= m_maximum) {
        if (m_value != nullptr) *m_value = number;
        return true;
    }
    char shown[16];
    std::snprintf(shown, sizeof shown, "%d", m_value != nullptr ? *m_value : m_minimum);
    SetText(shown);
    return false;
}

void CNumberEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    CGraphEdit::OnChar(ch, repeat, flags);
    Validate();
}

void CNumberEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    CGraphEdit::OnKeyDown(vk, repeat, flags);
    if (vk == VK_BACK || vk == VK_SPACE || vk == VK_DELETE) Validate();
}

void CNumberEdit::OnKillFocus(CWindow* newFocus) {
    CGraphEdit::OnKillFocus(newFocus);
    if (m_callback) m_callback(GetParent());
}

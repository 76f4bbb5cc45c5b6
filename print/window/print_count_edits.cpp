/*
 * Reads a count back from its text after each edit, clamps it through the print window and
 * rewrites it; Notify then tells the window which of the two counts changed.
 */
#include "print/window/print_count_edits.h"

#include <cctype>
#include <string>

#include "platform/ui/window/messages.h"
#include "print/window/print_wnd.h"

int CPrintCountEdit::GetValue() const {
  const std::string text = GetText().substr(0, 260);
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
    // Stopping here keeps a long run of digits from overflowing: the value can reach 10000009 at
    // most.
    if (value > 1000000) break;
  }
  return value;
}

int CPrintCountEdit::SetValue(int value, int silent) {
  SetText(std::to_string(value));
  if (!silent) Notify();
  // Two positions are enough because clamped counts have at most two digits.
  const int caret = value >= 10 ? 2 : 1;
  SetSel(caret, caret);
  return value;
}

void CPrintCountEdit::Reclamp() {
  const int value = m_owner != nullptr ? m_owner->ClampCount(GetValue()) : GetValue();
  SetValue(value, 0);
}

void CPrintCountEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  CGraphEdit::OnChar(ch, repeat, flags);
  Reclamp();
}

void CPrintCountEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  CGraphEdit::OnKeyDown(vk, repeat, flags);
  // Delete sends no character message, so OnChar alone would miss the text it changes.
  if (vk == VK_BACK || vk == VK_SPACE || vk == VK_DELETE) Reclamp();
}

void CPrintCountEdit::OnKillFocus(CWindow* newFocus) {
  CGraphEdit::OnKillFocus(newFocus);
  // Only a text that is not its clamped number is written back: leaving a
  // box as it shows rebuilds nothing.
  const int value = m_owner != nullptr ? m_owner->ClampCount(GetValue()) : GetValue();
  if (GetSafeHwnd() != nullptr && GetText() != std::to_string(value)) SetValue(value, 0);
}

void CCopiesEdit::Notify() {
  if (m_owner != nullptr) m_owner->OnCopiesChanged();
}

void CPrintsPerImageEdit::Notify() {
  if (m_owner != nullptr) m_owner->OnPrintsPerImageChanged();
}

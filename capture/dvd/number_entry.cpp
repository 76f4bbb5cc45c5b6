/*
 * Builds a number digit by digit; -1 marks a part without digits yet, and whole and minor digits
 * count against one shared limit.
 */
#include "capture/dvd/number_entry.h"

int CNumberEntry::GetEnteredValue() const {
  if (!m_point || m_minor < 0) return m_value;
  const int whole = m_value < 0 ? 0 : m_value;
  // The text's length tells a minor "3" (30) from "03" (3), which m_minor alone cannot.
  const int minor = m_minorText.size() == 1 ? m_minor * 10 : m_minor;
  return whole * 100 + minor;
}

bool CNumberEntry::SetMaxDigits(int n) {
  if (n < 0 || n > 9) return false;
  m_limit = n;
  return true;
}

int CNumberEntry::AddDigit(int digit) {
  if (digit < 0 || digit > 9) return -1;
  if (m_count >= m_limit) return m_value;
  // Minor digits past the second are dropped but still counted.
  ++m_count;
  if (!m_point) {
    m_value = m_value < 0 ? digit : m_value * 10 + digit;
    return m_count >= m_limit ? m_value : -1;
  }
  if (m_minorText.size() < 2) {
    m_minor = m_minor < 0 ? digit : m_minor * 10 + digit;
    m_minorText += static_cast<char>('0' + digit);
  }
  return -1;
}

void CNumberEntry::Reset() {
  m_value = -1;
  m_minor = -1;
  m_count = 0;
  m_point = false;
  m_minorText.clear();
}

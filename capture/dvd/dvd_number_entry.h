#pragma once
// CNumberEntry: the digits of a number typed on the keyboard or a remote,
// one at a time (a chapter to play). The value stays below 100000; further
// digits are dropped.

class CNumberEntry {
 public:
  // Appends a digit 0-9; anything else is ignored.
  void AddDigit(int digit) {
    if (digit < 0 || digit > 9 || m_value >= 10000) return;
    m_value = m_value * 10 + digit;
    ++m_digits;
  }
  int GetEnteredValue() const { return m_value; }
  int GetDigitCount() const { return m_digits; }
  void Reset() {
    m_value = 0;
    m_digits = 0;
  }

 private:
  int m_value = 0;
  int m_digits = 0;
};

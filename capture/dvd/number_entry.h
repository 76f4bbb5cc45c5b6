#pragma once
// CNumberEntry: collects typed digits into a number (a channel, a chapter):
// up to a limit of digits (3 unless set, 0..9), with an optional point
// followed by at most two minor digits ("5.3" is 530, "5.03" is 503).

#include <string>

class CNumberEntry {
 public:
  CNumberEntry() = default;
  virtual ~CNumberEntry() = default;

  // The value typed so far, -1 when nothing was; after a point with minor
  // digits, value x 100 + the minor digits (one minor digit counts as tens).
  virtual int GetEnteredValue() const;
  virtual int GetDigitCount() const { return m_count; }
  // n in 0..9 becomes the limit (true), anything else is refused (false).
  virtual bool SetMaxDigits(int n);
  // -1 for anything but 0..9. At the limit the value comes back unchanged;
  // otherwise the digit is taken and the value is returned once the limit
  // is reached, -1 before that.
  virtual int AddDigit(int digit);
  // The point: the digits that follow are minor digits.
  void AddPoint() { m_point = true; }
  void Reset();

  int GetMaxDigits() const { return m_limit; }

 private:
  int m_count = 0;
  int m_limit = 3;
  int m_value = -1;
  int m_minor = -1;
  std::string m_minorText;
  bool m_point = false;
};

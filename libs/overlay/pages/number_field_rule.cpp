/*
 * Decides what a numeric field's text means for its property, without touching a control or the
 * property itself. ApplyNumberFieldRule parses the text with ParseFieldNumber, checks the range
 * and returns an outcome for the caller to carry out.
 */
#include "libs/overlay/pages/number_field_rule.h"

#include <cstdio>

namespace overlay {

std::string RangeMessageText(int lo, int hi) {
  char text[128];
  std::snprintf(text, sizeof text, "The value is out of range. It  must be between %d and %d.", lo, hi);
  return text;
}

// " -12 " gives -12 in a signed field; "12a", "-" and blanks alone fail. On failure *value is left
// as it was.
bool ParseFieldNumber(const std::string& text, bool isSigned, std::int32_t* value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  const std::size_t digitsFrom = i;
  long long v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i] - '0');
    // Checked after each digit, so v cannot overflow however long the text is.
    if (v > 0xFFFFFFFFll) return false;
    ++i;
  }
  if (i == digitsFrom) return false;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i != text.size()) return false;
  if (negative) v = -v;
  // Unsigned fields stop at INT32_MAX too: 3000000000 passes the loop but fails here.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(v);
  return true;
}

NumberFieldOutcome ApplyNumberFieldRule(const NumberField& field, int key, const std::string& text,
                                        std::int32_t property, bool pageReady, bool messageShowing) {
  NumberFieldOutcome outcome;
  if (!pageReady || messageShowing) return outcome;
  const bool apply = key == kNotifyKeyEnter || key == kNotifyKeyFocusLost;
  // Enter on an empty text is not let off: it fails to parse below and comes out as kOutOfRange.
  if (key != kNotifyKeyEnter && (text.empty() || (field.isSigned && text == "-"))) {
    outcome.kind = NumberFieldOutcome::kEnded;
    return outcome;
  }
  std::int32_t value = 0;
  if (!ParseFieldNumber(text, field.isSigned, &value) || value < field.lo || value > field.hi) {
    outcome.kind = NumberFieldOutcome::kOutOfRange;
    outcome.value = property;
    return outcome;
  }
  outcome.value = value;
  if (value == property) {
    outcome.kind = NumberFieldOutcome::kUnchanged;
  } else {
    outcome.kind = apply ? NumberFieldOutcome::kApplied : NumberFieldOutcome::kSpinMoved;
  }
  return outcome;
}

}  // namespace overlay

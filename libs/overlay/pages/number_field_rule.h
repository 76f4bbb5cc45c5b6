#pragma once
// How an effect page turns the text of a numeric field into a property,
// on each notification of the field (Enter, focus loss or another key
// released): Enter and focus loss apply, other keys only validate; an
// empty text (or a lone "-" in a signed field) ends a focus loss or a key
// release; a text that is no number or lies outside the range gets the
// range message, the old value back, the whole text selected and the
// focus.

#include <cstdint>
#include <string>

namespace overlay {

constexpr int kRangeMessageId = 6000;
// The range message with its two bounds.
std::string RangeMessageText(int lo, int hi);

constexpr int kNotifyKeyFocusLost = 0;
constexpr int kNotifyKeyEnter = 13;

struct NumberField {
  int lo = 0;
  int hi = 100;
  bool isSigned = false;
};

struct NumberFieldOutcome {
  enum Kind {
    kIgnored,       // the page is not ready or its range message is showing
    kEnded,         // empty text: nothing changes
    kOutOfRange,    // message, old value back into the field, select, focus
    kUnchanged,     // a valid value equal to the property
    kSpinMoved,     // valid and different: the up-down shows it
    kApplied,       // ... and the property is set, PropertiesUpdated, select
  };
  Kind kind = kIgnored;
  std::int32_t value = 0;
};

// `key` is the notification's key: 0 focus lost, 13 Enter, else a key up.
NumberFieldOutcome ApplyNumberFieldRule(const NumberField& field, int key, const std::string& text,
                                        std::int32_t property, bool pageReady, bool messageShowing);

// The number a field's text holds: digits (a leading '-' when signed)
// between optional blanks; false when there is none or it overflows.
bool ParseFieldNumber(const std::string& text, bool isSigned, std::int32_t* value);

}  // namespace overlay

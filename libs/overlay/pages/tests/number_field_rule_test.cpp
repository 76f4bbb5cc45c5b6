// The numeric field rule over a table of notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/overlay/pages/number_field_rule.h"

namespace overlay {
namespace {

using Kind = NumberFieldOutcome::Kind;

// Rows are independent: the rule gets the field, key, text and current property as arguments, and
// its outcome is compared with kind and value. An applied or spin-moving row expects the number
// read from the text, an out-of-range row the unchanged property, and an ended or ignored row 0.
TEST(NumberFieldRule, NotificationsTable) {
  struct Row {
    const char* name;
    NumberField field;
    int key;
    std::string text;
    std::int32_t property;
    bool ready, messageShowing;
    Kind kind;
    std::int32_t value;
  };
  // The third member admits a minus sign: "-5" is refused for percent, while "-500" is read for
  // position.
  const NumberField percent{0, 100, false};
  const NumberField position{-1000, 1000, true};
  // The key decides as much as the text. An empty text ends the edit at focus loss or backspace,
  // but Enter tries to read it and reports out of range with 60 as the value. 99999999999 does not
  // fit 32 bits and takes the same path rather than wrapping into some other number.
  const std::vector<Row> rows = {
      {"a letter validates at key-up", percent, 'A', "5a", 60, true, false, Kind::kOutOfRange, 60},
      {"a digit typed moves the spin only", percent, '4', "40", 60, true, false, Kind::kSpinMoved, 40},
      {"Enter applies", percent, kNotifyKeyEnter, "40", 60, true, false, Kind::kApplied, 40},
      {"focus loss applies", percent, kNotifyKeyFocusLost, " 40 ", 60, true, false, Kind::kApplied, 40},
      {"the same value changes nothing", percent, kNotifyKeyEnter, "60", 60, true, false, Kind::kUnchanged, 60},
      {"101 is out of range", percent, kNotifyKeyFocusLost, "101", 60, true, false, Kind::kOutOfRange, 60},
      {"leaving an empty field ends", percent, kNotifyKeyFocusLost, "", 60, true, false, Kind::kEnded, 0},
      {"an empty field at key-up ends", percent, '\b', "", 60, true, false, Kind::kEnded, 0},
      {"Enter on an empty field reads it", percent, kNotifyKeyEnter, "", 60, true, false, Kind::kOutOfRange, 60},
      {"unsigned fields refuse a minus", percent, kNotifyKeyEnter, "-5", 60, true, false, Kind::kOutOfRange, 60},
      {"a huge number is no number", percent, kNotifyKeyEnter, "99999999999", 60, true, false, Kind::kOutOfRange, 60},
      {"not ready", percent, kNotifyKeyEnter, "40", 60, false, false, Kind::kIgnored, 0},
      {"while the message shows", percent, kNotifyKeyEnter, "40", 60, true, true, Kind::kIgnored, 0},
      {"a lone minus ends a signed field", position, kNotifyKeyFocusLost, "-", 5, true, false, Kind::kEnded, 0},
      {"signed value applied", position, kNotifyKeyEnter, "-500", 5, true, false, Kind::kApplied, -500},
      {"signed value below range", position, kNotifyKeyEnter, "-1001", 5, true, false, Kind::kOutOfRange, 5},
  };
  for (const Row& r : rows) {
    const NumberFieldOutcome o = ApplyNumberFieldRule(r.field, r.key, r.text, r.property, r.ready, r.messageShowing);
    EXPECT_EQ(o.kind, r.kind) << r.name;
    EXPECT_EQ(o.value, r.value) << r.name;
  }
}

// Whole strings are compared, since the page tests expect the same text letter for letter in their
// message boxes.
TEST(NumberFieldRule, RangeMessageKeepsItsTwoSpaces) {
  EXPECT_EQ(RangeMessageText(0, 100), "The value is out of range. It  must be between 0 and 100.");
  EXPECT_EQ(RangeMessageText(-1000, 1000), "The value is out of range. It  must be between -1000 and 1000.");
}

}  // namespace
}  // namespace overlay

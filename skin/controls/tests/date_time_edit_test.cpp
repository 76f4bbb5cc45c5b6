// The date/time edit: typing over fields in both pictures, stepping a field
// with Up and Down, keys that only move the caret, what it refuses (cut,
// paste, clear, Delete, Insert), reading a text through the picture, and
// the picture by language.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <string>

#include "platform/ui/controls/ole_date_time.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/controls/date_time_edit.h"
#include "skin/controls/tests/control_test_support.h"

namespace {

using namespace control_test;

// Drives a CDateTimeEdit inside a recording parent window and compares its text, caret and
// modified flag after synthetic keys, window messages and input-method commits. The window tests
// start from Make, which fixes the picture, text and caret and clears the flag, so what is seen
// afterwards comes from the action under test. The parsing, integer and date value tests create no
// window at all. The language override outlives the edits built under it, so the test that sets it
// drops it again, and the locale test clears it before it starts. An edit takes its picture when
// it is constructed, so language and locale have to be in place before that.
constexpr char kUs[] = "MM/DD/YYYY hh:mm";
constexpr char kZh[] = "YYYY-MM-DD hh:mm";

class DateTimeEditTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so Make can count on a parent that
  // exists.
  void SetUp() override { ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 100})); }

  // A date/time edit in `picture` showing `text` with the caret at `caret`.
  void Make(CDateTimeEdit& edit, const char* picture, const std::string& text, int caret, DWORD style = 0) {
    // Make returns void because ASSERT_TRUE needs that. A failure here leaves Make only, not the
    // calling test.
    ASSERT_TRUE(edit.CreateAt(&m_parent, WS_VISIBLE | style, RECT{10, 10, 200, 30}, 7));
    // The picture goes in before the text, since SetFormat rewrites the shown text in the new
    // picture.
    edit.SetFormat(picture);
    edit.SetText(text);
    edit.SetSel(caret, caret);
    // Cleared last, so that a set flag later can only come from the keys or calls of the test.
    edit.SetModified(FALSE);
  }
  // Reads the start of the selection, which is the caret as long as nothing is selected.
  static int Caret(CDateTimeEdit& edit) {
    int start = 0;
    edit.GetSel(&start, nullptr);
    return start;
  }

  // Belongs to the fixture, so it outlives the edits, which are locals of the test bodies.
  RecordingWindow m_parent;
};


struct TypingCase {
  const char* name;
  const char* picture;
  const char* text;
  // Counted from 0. Both pictures are 16 characters long, so 16 is the place after the last digit,
  // where no field is left to type over or step.
  int caret;
  int key;
  const char* keyText;  // null: a key without a character
  const char* wantText;
  int wantCaret;
  bool wantModified;
};

// A typed digit replaces the one at the caret and the whole field is then clamped: 3 at 11 turns
// hour 10 into 30, which becomes 23, and 1 at 0 turns year 2005 into 1005, which becomes 1900.
// Stepping does not clamp or carry: month up from 01/31 would give 02/31, so nothing changes. A
// caret on a separator steps the field before it. The flag is set only where the text really
// changes.
const TypingCase kTypingCases[] = {
    // Day 38 is clamped to 31, and 31 February is no date: the text stays.
    {"day_over_february", kUs, "02/28/2005 10:00", 3, Qt::Key_3, "3", "02/28/2005 10:00", 4, false},
    // Month 91 is clamped to 12.
    {"month_clamped", kUs, "01/15/2005 10:00", 0, Qt::Key_9, "9", "12/15/2005 10:00", 1, true},
    // The caret passes the separator after the last digit of a field.
    {"month_second_digit", kUs, "01/15/2005 10:00", 1, Qt::Key_2, "2", "02/15/2005 10:00", 3, true},
    {"same_digit_moves_only", kUs, "01/15/2005 10:00", 1, Qt::Key_1, "1", "01/15/2005 10:00", 3, false},
    {"year_digit", kUs, "01/15/2005 10:00", 6, Qt::Key_9, "9", "01/15/9005 10:00", 7, true},
    {"year_last_digit_skips_space", kUs, "01/15/2005 10:00", 9, Qt::Key_7, "7", "01/15/2007 10:00", 11, true},
    {"hour_clamped", kUs, "01/15/2005 10:00", 11, Qt::Key_3, "3", "01/15/2005 23:00", 12, true},
    {"minute_clamped", kUs, "01/15/2005 10:00", 14, Qt::Key_7, "7", "01/15/2005 10:59", 15, true},
    {"last_digit_to_end", kUs, "01/15/2005 10:00", 15, Qt::Key_5, "5", "01/15/2005 10:05", 16, true},
    {"digit_at_end_stays", kUs, "01/15/2005 10:00", 16, Qt::Key_5, "5", "01/15/2005 10:00", 16, false},
    {"digit_on_separator", kUs, "01/15/2005 10:00", 2, Qt::Key_4, "4", "01/15/2005 10:00", 3, false},
    {"letter_skips_separator", kUs, "01/15/2005 10:00", 2, Qt::Key_X, "x", "01/15/2005 10:00", 3, false},
    {"letter_on_field_stays", kUs, "01/15/2005 10:00", 4, Qt::Key_X, "x", "01/15/2005 10:00", 4, false},
    {"backspace_moves_left", kUs, "01/15/2005 10:00", 3, Qt::Key_Backspace, "\b", "01/15/2005 10:00", 2, false},
    {"backspace_at_start", kUs, "01/15/2005 10:00", 0, Qt::Key_Backspace, "\b", "01/15/2005 10:00", 0, false},
    {"ampersand_moves_left", kUs, "01/15/2005 10:00", 5, Qt::Key_Ampersand, "&", "01/15/2005 10:00", 4, false},
    {"up_on_31_january", kUs, "01/31/2005 10:00", 0, Qt::Key_Up, nullptr, "01/31/2005 10:00", 0, false},
    {"up_day", kUs, "01/30/2005 10:00", 3, Qt::Key_Up, nullptr, "01/31/2005 10:00", 3, true},
    {"down_from_separator", kUs, "03/15/2005 10:00", 2, Qt::Key_Down, nullptr, "02/15/2005 10:00", 2, true},
    {"up_hour_23", kUs, "01/15/2005 23:00", 11, Qt::Key_Up, nullptr, "01/15/2005 23:00", 11, false},
    {"down_minute_0", kUs, "01/15/2005 10:00", 15, Qt::Key_Down, nullptr, "01/15/2005 10:00", 15, false},
    {"up_past_picture", kUs, "01/15/2005 10:00", 16, Qt::Key_Up, nullptr, "01/15/2005 10:00", 16, false},
    {"delete_swallowed", kUs, "01/15/2005 10:00", 0, Qt::Key_Delete, nullptr, "01/15/2005 10:00", 0, false},
    {"insert_swallowed", kUs, "01/15/2005 10:00", 0, Qt::Key_Insert, nullptr, "01/15/2005 10:00", 0, false},
    {"right_moves", kUs, "01/15/2005 10:00", 0, Qt::Key_Right, nullptr, "01/15/2005 10:00", 1, false},
    {"zh_day_over_february", kZh, "2005-02-28 10:00", 8, Qt::Key_3, "3", "2005-02-28 10:00", 9, false},
    {"zh_month_clamped", kZh, "2005-01-15 10:00", 5, Qt::Key_9, "9", "2005-12-15 10:00", 6, true},
    {"zh_year_skips_dash", kZh, "2005-01-15 10:00", 3, Qt::Key_1, "1", "2001-01-15 10:00", 5, true},
    {"zh_year_below_1900", kZh, "2005-01-15 10:00", 0, Qt::Key_1, "1", "1900-01-15 10:00", 1, true},
    {"zh_up_on_31_january", kZh, "2005-01-31 10:00", 6, Qt::Key_Up, nullptr, "2005-01-31 10:00", 6, false},
    {"zh_up_leap_day", kZh, "2004-02-28 10:00", 9, Qt::Key_Up, nullptr, "2004-02-29 10:00", 9, true},
};

// WithParamInterface adds the table row to the existing fixture, so parameterised tests can use
// Make and Caret too.
class DateTimeTyping : public DateTimeEditTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(DateTimeTyping, TextCaretAndModified) {
  const TypingCase& c = GetParam();
  CDateTimeEdit edit;
  Make(edit, c.picture, c.text, c.caret);
  // A null keyText becomes an empty string, so keys such as Up arrive without a character.
  KeyDown(edit, c.key, Qt::NoModifier, c.keyText ? QString::fromLatin1(c.keyText) : QString());
  KeyUp(edit, c.key);
  EXPECT_EQ(edit.GetWindowText(), c.wantText);
  EXPECT_EQ(Caret(edit), c.wantCaret);
  EXPECT_EQ(edit.IsModified() != FALSE, c.wantModified);
}

// The row's name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DateTimeTyping, ::testing::ValuesIn(kTypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DateTimeEditTest, CutPasteAndClearDoNothing) {
  // This has the picture's length and separators, so a paste that got through would show in the
  // text.
  QApplication::clipboard()->setText("99/99/9999 99:99");
  CDateTimeEdit edit;
  Make(edit, kUs, "01/15/2005 10:00", 0);
  // Selects "01/15", so that a cut or a clear would have something to remove.
  edit.SetSel(0, 5);
  KeyDown(edit, Qt::Key_X, Qt::ControlModifier, "\x18");
  KeyDown(edit, Qt::Key_V, Qt::ControlModifier, "\x16");
  // Shift+Insert and Shift+Delete are the older shortcuts for paste and cut.
  KeyDown(edit, Qt::Key_Insert, Qt::ShiftModifier);
  KeyDown(edit, Qt::Key_Delete, Qt::ShiftModifier);
  // The messages ask for the same actions without passing through the key handling.
  edit.SendMessage(WM_CUT);
  edit.SendMessage(WM_PASTE);
  edit.SendMessage(WM_CLEAR);
  EXPECT_EQ(edit.GetWindowText(), "01/15/2005 10:00");

  // A plain edit does them.
  CEdit plain;
  // The comparison shows that these keys and messages do work here, so the unchanged text above is
  // the date edit's own doing.
  ASSERT_TRUE(plain.Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{10, 40, 200, 60}, 8));
  plain.SetText("abc");
  plain.SetSel(0, 1);
  KeyDown(plain, Qt::Key_X, Qt::ControlModifier, "\x18");
  EXPECT_EQ(plain.GetWindowText(), "bc");
  plain.SetSel(2, 2);
  // The clipboard now holds the "a" just cut, no longer the text set at the start, so "bc" becomes
  // "bca".
  KeyDown(plain, Qt::Key_V, Qt::ControlModifier, "\x16");
  EXPECT_EQ(plain.GetWindowText(), "bca");
  // An end of -1 selects the whole text.
  plain.SetSel(0, -1);
  plain.SendMessage(WM_CLEAR);
  EXPECT_EQ(plain.GetWindowText(), "");
}

TEST_F(DateTimeEditTest, InputMethodTextIsTypedLikeKeys) {
  CDateTimeEdit edit;
  Make(edit, kZh, "2005-01-15 10:00", 5);
  QInputMethodEvent commit;
  // One commit carries two characters. The 9 makes month 01 into 91, clamped to 12, and moves the
  // caret to 6; the x then falls on a digit and does nothing.
  commit.setCommitString("9x");
  QCoreApplication::sendEvent(edit.GetWidget(), &commit);
  EXPECT_EQ(edit.GetWindowText(), "2005-12-15 10:00");
  EXPECT_EQ(Caret(edit), 6);

  CEdit plain;
  ASSERT_TRUE(plain.Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{10, 40, 200, 60}, 8));
  plain.SetText("ab");
  plain.SetSel(1, 1);
  QInputMethodEvent text;
  text.setCommitString("xy");
  QCoreApplication::sendEvent(plain.GetWidget(), &text);
  EXPECT_EQ(plain.GetWindowText(), "axyb");
}

// ES_READONLY stops SetDateTime and the keys but not SetText, which Make relies on to put the
// starting text in.
TEST_F(DateTimeEditTest, ReadOnlyIgnoresSetDateTimeAndTyping) {
  CDateTimeEdit edit;
  Make(edit, kUs, "01/15/2005 10:00", 0, ES_READONLY);
  edit.SetDateTime(COleDateTime(2010, 3, 4, 5, 6, 0));
  EXPECT_EQ(edit.GetWindowText(), "01/15/2005 10:00");
  KeyDown(edit, Qt::Key_9, Qt::NoModifier, "9");
  KeyDown(edit, Qt::Key_Up);
  EXPECT_EQ(edit.GetWindowText(), "01/15/2005 10:00");
  EXPECT_FALSE(edit.IsModified());
}

TEST_F(DateTimeEditTest, SetDateTimeKeepsCaretAndSetFormatRepaints) {
  CDateTimeEdit edit;
  Make(edit, kUs, "01/15/2005 10:00", 4);
  // The 7 seconds have no place in this picture and do not show.
  edit.SetDateTime(COleDateTime(2010, 3, 4, 5, 6, 7));
  EXPECT_EQ(edit.GetWindowText(), "03/04/2010 05:06");
  EXPECT_EQ(Caret(edit), 4);
  // An invalid value leaves the text.
  COleDateTime bad(2010, 2, 31, 0, 0, 0);
  EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
  edit.SetDateTime(bad);
  EXPECT_EQ(edit.GetWindowText(), "03/04/2010 05:06");

  edit.SetFormat(kZh);
  EXPECT_EQ(edit.GetFormat(), kZh);
  EXPECT_EQ(edit.GetWindowText(), "2010-03-04 05:06");
  // A picture of its own, with seconds.
  edit.SetFormat("DD.MM.YYYY hh:mm:ss");
  // The first 17 characters end at the last colon. The seconds are left out of the comparison
  // because the earlier pictures had none.
  EXPECT_EQ(edit.GetWindowText().substr(0, 17), "04.03.2010 05:06:");
  const COleDateTime back = edit.GetDateTime();
  EXPECT_EQ(back.GetStatus(), COleDateTime::valid);
  // Day 4 and not 3 shows that the fields are read by their place in the picture, here with the
  // day first.
  EXPECT_EQ(back.GetDay(), 4);
  EXPECT_EQ(back.GetHour(), 5);
}

struct ParseCase {
  const char* text;
  bool valid;
  // Read only when valid is true; the zeros in the refused rows are never compared.
  int year, month, day, hour, minute;
};

// Each field is clamped by itself before the date as a whole is tested. So 13/32/9999 becomes
// 12/31/9990 and is valid, while 02/31 has both fields in range and still fails as a date.
TEST_F(DateTimeEditTest, ParseTextThroughThePicture) {
  const ParseCase cases[] = {
      {"02/28/2005 10:00", true, 2005, 2, 28, 10, 0},
      {"02/29/2004 23:59", true, 2004, 2, 29, 23, 59},
      {"02/29/2005 10:00", false, 0, 0, 0, 0, 0},   // not a leap year
      {"02/31/2005 10:00", false, 0, 0, 0, 0, 0},
      {"00/00/0000 99:99", true, 1900, 1, 1, 23, 59},  // clamped into the ranges
      {"13/32/9999 10:00", true, 9990, 12, 31, 10, 0},
      {"01-15-2005 10:00", false, 0, 0, 0, 0, 0},   // wrong separator
      {"01/15/2005 10", false, 0, 0, 0, 0, 0},      // too short
      {"", false, 0, 0, 0, 0, 0},
      {"0a/15/2005 10:00", false, 0, 0, 0, 0, 0},
      {" 1/15/2005 10:00", true, 2005, 1, 15, 10, 0},  // a trimmed field
      {"+1/15/2005 10:00", true, 2005, 1, 15, 10, 0},
      {"-1/15/2005 10:00", true, 2005, 1, 15, 10, 0},  // clamped up to 1
  };
  CDateTimeEdit edit;
  edit.SetFormat(kUs);
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const COleDateTime value = edit.ParseText(c.text);
    // Fatal, so the fields are not compared when the status is already wrong.
    ASSERT_EQ(value.GetStatus() == COleDateTime::valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(value.GetYear(), c.year);
    EXPECT_EQ(value.GetMonth(), c.month);
    EXPECT_EQ(value.GetDay(), c.day);
    EXPECT_EQ(value.GetHour(), c.hour);
    EXPECT_EQ(value.GetMinute(), c.minute);
  }
  // Fields missing from the picture come from the time now.
  edit.SetFormat("hh:mm");
  const COleDateTime now = COleDateTime::GetCurrentTime();
  const COleDateTime parsed = edit.ParseText("07:08");
  ASSERT_EQ(parsed.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(parsed.GetHour(), 7);
  // Only the year is compared, so a minute or a day passing between the two readings does not
  // matter.
  EXPECT_EQ(parsed.GetYear(), now.GetYear());
}

// Blanks around the number and one leading sign are accepted, blanks inside it are not. A number
// too large for an int still counts as one and gives the largest int.
TEST(DateTimeText, IsIntegerText) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"12", true, 12}, {"  7 ", true, 7}, {"+3", true, 3}, {"-04", true, -4}, {"", false, 0},
               {"  ", false, 0}, {"+", false, 0},  {"1 2", false, 0}, {"1a", false, 0}, {"0x1", false, 0},
               {"99999999999", true, 0x7FFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -99, so a success that left the value unwritten would be noticed.
    int value = -99;
    EXPECT_EQ(IsIntegerText(c.text, &value) != FALSE, c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(DateTimeText, PictureByLanguage) {
  SetSystemLanguageOverride("zh");
  {
    CDateTimeEdit edit;
    EXPECT_EQ(edit.GetFormat(), kZh);
  }
  // A language other than Chinese, here German, gets the month-first picture.
  SetSystemLanguageOverride("de");
  {
    CDateTimeEdit edit;
    EXPECT_EQ(edit.GetFormat(), kUs);
  }
  // Drops the override for the tests that follow. The static calls below are given their language
  // directly.
  SetSystemLanguageOverride(std::nullopt);
  EXPECT_EQ(CDateTimeEdit::PictureForLanguage("zh"), kZh);
  EXPECT_EQ(CDateTimeEdit::PictureForLanguage("en"), kUs);
}

// 2000 has a 29 February because 400 divides it; 1900 has none, as a century year that 400 does
// not divide.
TEST(DateTimeValue, ImpossibleDatesAreInvalid) {
  const struct {
    int y, mo, d, h, mi, s;
    bool valid;
  } cases[] = {{2005, 2, 28, 0, 0, 0, true},   {2005, 2, 29, 0, 0, 0, false}, {2000, 2, 29, 0, 0, 0, true},
               {1900, 2, 29, 0, 0, 0, false},  {2005, 4, 31, 0, 0, 0, false}, {2005, 13, 1, 0, 0, 0, false},
               {2005, 0, 1, 0, 0, 0, false},   {2005, 1, 0, 0, 0, 0, false},  {2005, 1, 1, 24, 0, 0, false},
               {2005, 1, 1, 23, 60, 0, false}, {2005, 1, 1, 0, 0, 60, false}, {9999, 12, 31, 23, 59, 59, true}};
  for (const auto& c : cases) {
    // Starts as a valid date, so an invalid status must come from the SetDateTime call, which
    // returns 0 on success.
    COleDateTime value(2001, 1, 1, 1, 1, 1);
    EXPECT_EQ(value.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s) == 0, c.valid) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(value.GetStatus() == COleDateTime::valid, c.valid);
  }
}

}  // namespace

#include "platform/win/ui_language.h"
#include "testing/date_locale_cases.h"

namespace {

// Under every setting of the locale variables the edit's picture is the
// form the program's date texts take (the system's default language), so
// it shows such a text and takes typing over it.
TEST_F(DateTimeEditTest, PictureFollowsTheDateTextsUnderEveryLocale) {
  // With an override in force the locale variables would not decide the language.
  SetSystemLanguageOverride(std::nullopt);
  for (const auto& c : corvala::testing::kDateLocaleCases) {
    // Declared before the edit, so it is in force when the edit picks its picture and is undone
    // only after the edit is gone.
    const corvala::testing::CScopedDateLocale locale(c);
    EXPECT_EQ(IsChineseSystemDefaultLanguage(), c.yearFirst) << c.name;
    CDateTimeEdit edit;
    EXPECT_EQ(edit.GetFormat(), c.yearFirst ? kZh : kUs) << c.name;
    ASSERT_TRUE(edit.CreateAt(&m_parent, WS_VISIBLE, RECT{10, 10, 200, 30}, 7));
    edit.SetDateTime(COleDateTime(2005, 7, 15, 10, 20, 0));
    EXPECT_EQ(edit.GetWindowText(), c.yearFirst ? "2005-07-15 10:20" : "07/15/2005 10:20") << c.name;
    // The minutes' first digit sits at 14 in both pictures.
    edit.SetSel(14, 14);
    // The 3 replaces the 2 of minute 20 and gives 30, which is in range and so is not clamped.
    KeyDown(edit, Qt::Key_3, Qt::NoModifier, "3");
    KeyUp(edit, Qt::Key_3);
    EXPECT_EQ(edit.GetWindowText(), c.yearFirst ? "2005-07-15 10:30" : "07/15/2005 10:30") << c.name;
    EXPECT_TRUE(edit.IsModified()) << c.name;
    const COleDateTime value = edit.GetDateTime();
    EXPECT_EQ(value.GetStatus(), COleDateTime::valid) << c.name;
    EXPECT_EQ(value.GetMinute(), 30) << c.name;
  }
}

}  // namespace

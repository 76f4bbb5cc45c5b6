// The time-code edit: creation and layout, time arithmetic at 29.97 and 25
// frames per second, steps, validation (bounds, callback, nested calls),
// typing into a field, moving between fields, leaving a field with a
// refused value, change notices, colours, font and painting.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <string>
#include <vector>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/win/message_box.h"
#include "skin/controls/tests/control_test_support.h"
#include "skin/controls/time_code_edit.h"

namespace {

using namespace control_test;

// Each test gets a recording parent window and a beep counter in place of the real message beep.
// Refusals are detected through m_beeps, so tests that expect several compare it with a count
// taken just before the action. Make builds the edit under test in the parent, and Shown and Type
// read and drive its fields as a user would see them.
class TimeCodeEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeTopWindow(m_parent));
    // The handler captures this fixture, so the previous one is kept and TearDown puts it back;
    // otherwise a later beep would call into a destroyed object.
    m_previousBeep = SetMessageBeepHandler([this](UINT) { ++m_beeps; });
  }
  void TearDown() override { SetMessageBeepHandler(m_previousBeep); }

  // 110 x 20 at (10, 10): a unit of 10 pixels with frames.
  void Make(CTimeCodeEdit& edit, bool frames = true) {
    // Seven slots share the width: four fields of two units and three separators of one make 11
    // units, and 110 / 11 gives 10 pixels. Only WS_CHILD is passed, so the other styles seen later
    // come from Create.
    ASSERT_TRUE(edit.Create(&m_parent, RECT{10, 10, 120, 30}, WS_CHILD, 42, frames));
  }
  static std::string Shown(CTimeCodeEdit& edit) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
      // An edit made without frames has no field 3, so the text ends after the seconds, as in
      // "00:00:01".
      if (!edit.GetField(i)) break;
      // The separator goes in front of each field but the first, a dot before the frames and a
      // colon before the others.
      if (i) out += i == 3 ? "." : ":";
      out += edit.GetField(i)->GetWindowText();
    }
    return out;
  }
  static void Type(CWindow& field, char c) {
    // Only digits and backspace get their own key code. Other characters, such as '.', are sent as
    // Key_A, and the text of the key event carries the real character.
    const int key = c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0') : c == '\b' ? Qt::Key_Backspace : Qt::Key_A;
    KeyDown(field, key, Qt::NoModifier, QString(QChar(c)));
    KeyUp(field, key);
  }

  RecordingWindow m_parent;
  int m_beeps = 0;
  MessageBeepHandler m_previousBeep;
};

TEST_F(TimeCodeEditTest, CreateRefusesSmallRectanglesAndLaysOutFields) {
  // The limits lie at a unit of 5 pixels and a height of 5: 55 / 11 gives 5 and is accepted, while
  // 54 / 11 gives only 4.
  const struct {
    int w, h;
    bool ok;
  } sizes[] = {{54, 20, false}, {55, 20, true}, {110, 4, false}, {110, 5, true}};
  for (const auto& s : sizes) {
    CTimeCodeEdit edit;
    EXPECT_EQ(edit.Create(&m_parent, RECT{0, 0, s.w, s.h}, WS_CHILD, 1, TRUE) != FALSE, s.ok) << s.w << "x" << s.h;
  }

  CTimeCodeEdit framed;
  Make(framed);
  const auto& r = framed.GetLayout();
  // Even slots are fields and odd slots separators. The positions are relative to the edit, so the
  // first is 0 although the edit sits at (10, 10) in its parent.
  const int lefts[7] = {0, 20, 30, 50, 60, 80, 90};
  const int rights[7] = {20, 30, 50, 60, 80, 90, 110};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(r[i].left, lefts[i]) << i;
    EXPECT_EQ(r[i].right, rights[i]) << i;
    EXPECT_EQ(r[i].top, 0);
    EXPECT_EQ(r[i].bottom, 20);
  }
  EXPECT_TRUE(framed.GetStyle() & WS_VISIBLE);
  EXPECT_TRUE(framed.GetStyle() & WS_CLIPCHILDREN);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(framed.GetField(i), nullptr);
    EXPECT_EQ(framed.GetField(i)->GetStyle(), 0x50002101u);
    // All four fields have control ID 0, so the ID cannot tell them apart; the 42 given to Create
    // belongs to the edit.
    EXPECT_EQ(framed.GetField(i)->GetDlgCtrlID(), 0u);
    EXPECT_EQ(framed.GetField(i)->GetWindowText(), "00");
  }
  // A limit is the first value refused, not the largest one allowed: hours go up to 98, minutes
  // and seconds up to 59. The frame limit is the rate in whole frames, 30 for 29.97.
  EXPECT_EQ(framed.GetField(0)->GetLimit(), 99);
  EXPECT_EQ(framed.GetField(1)->GetLimit(), 60);
  EXPECT_EQ(framed.GetField(2)->GetLimit(), 60);
  EXPECT_EQ(framed.GetField(3)->GetLimit(), 30);
  // A new rate must also reach the limit of a frames field that already exists.
  framed.SetFrameRate(25);
  EXPECT_EQ(framed.GetField(3)->GetLimit(), 25);
  framed.SetFrameRate(0);  // refused
  EXPECT_EQ(framed.GetFrameRate(), 25);

  // Without frames: a unit of w / 8, three fields.
  CTimeCodeEdit plain;
  Make(plain, false);
  // Three fields and two separators take 8 units, and 110 / 8 in whole pixels is 13. The layout
  // ends at 104 and leaves 6 pixels over at the right.
  EXPECT_EQ(plain.GetLayout()[2].left, 3 * 13);
  EXPECT_EQ(plain.GetLayout()[4].right, 8 * 13);
  EXPECT_EQ(plain.GetField(3), nullptr);
  // Two characters at most.
  plain.GetField(1)->SetText("");
  Type(*plain.GetField(1), '1');
  Type(*plain.GetField(1), '2');
  EXPECT_EQ(plain.GetField(1)->GetWindowText(), "12");
}

// The edit is never created here, so these values have to be in place before there is a window.
// The maximum of 18000000 ms is five hours.
TEST_F(TimeCodeEditTest, Defaults) {
  CTimeCodeEdit edit;
  EXPECT_DOUBLE_EQ(edit.GetFrameRate(), 29.97);
  EXPECT_EQ(edit.GetMaxTime(), 18000000);
  EXPECT_EQ(edit.GetMinTime(), 0);
  EXPECT_EQ(edit.GetBkColor(), 0xFFFFFFu);
  EXPECT_EQ(edit.GetTextColor(), 0u);
  EXPECT_EQ(edit.GetLogFont().lfHeight, -12);
  EXPECT_EQ(edit.GetLogFont().lfQuality, 6);
  EXPECT_EQ(edit.GetLogFont().lfCharSet, DEFAULT_CHARSET);
}

struct ArithmeticCase {
  double rate;
  int ms;
  const char* shown;
  // It can differ from ms because the fields hold whole frames only.
  int readBack;  // GetTimeMs of what is shown
};

TEST_F(TimeCodeEditTest, TimeArithmetic) {
  // Setting rounds to the nearest frame and reading converts back. At 29.97, 456 ms are 13.67
  // frames, shown as 14, and 14 frames read back as 467 ms. Rounding up does not carry into the
  // seconds: at 25, 59999 ms show as 59.25 and read back as 60000.
  const ArithmeticCase cases[] = {
      {29.97, 0, "00:00:00.00", 0},
      {29.97, 1000, "00:00:01.00", 1000},
      {29.97, 999, "00:00:00.30", 1001},  // rounded to frame 30, past the field's own limit
      {29.97, 33, "00:00:00.01", 33},
      {29.97, 3723456, "01:02:03.14", 3723467},
      {29.97, 18000000, "05:00:00.00", 18000000},
      {25.0, 40, "00:00:00.01", 40},
      {25.0, 999, "00:00:00.25", 1000},
      {25.0, 3723456, "01:02:03.11", 3723440},
      {25.0, 59999, "00:00:59.25", 60000},
  };
  for (const ArithmeticCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.ms));
    CTimeCodeEdit edit;
    edit.SetFrameRate(c.rate);
    Make(edit);
    EXPECT_TRUE(edit.SetTimeMs(c.ms, FALSE));
    EXPECT_EQ(Shown(edit), c.shown);
    EXPECT_EQ(edit.GetTimeMs(), c.readBack);
  }
  CTimeCodeEdit edit;
  // This works without a window. Fifteen frames at 29.97 last 500.5 ms, and the fraction is
  // dropped, not rounded up.
  EXPECT_EQ(edit.ComposeMs(1, 2, 3, 15), 3723000 + 500);
}

struct StepCase {
  double rate;
  int from;
  int field;
  bool up;
  int to;  // -1: refused
};

TEST_F(TimeCodeEditTest, Steps) {
  // A frame step is one frame in whole milliseconds, 33 at 29.97 and 40 at 25. The maximum itself
  // can be reached, 17999000 plus a second being accepted, but a step beyond it or below zero is
  // refused.
  const StepCase cases[] = {
      {29.97, 1000, 3, true, 1033},          {29.97, 1000, 3, false, 967},
      {29.97, 1000, 2, true, 2000},          {29.97, 1000, 1, true, 61000},
      {29.97, 1000, 0, true, 3601000},       {29.97, 3601000, 0, false, 1000},
      {25.0, 1000, 3, true, 1040},           {25.0, 1000, 3, false, 960},
      {29.97, 0, 3, false, -1},              {29.97, 17999000, 2, true, 18000000},
      {29.97, 18000000, 3, true, -1},        {29.97, 500, 2, false, -1},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.from) + " field " + std::to_string(c.field));
    CTimeCodeEdit edit;
    edit.SetFrameRate(c.rate);
    Make(edit);
    ASSERT_TRUE(edit.SetTimeMs(c.from, FALSE));
    // Read back from the fields, not taken from c.from, because setting a time may already have
    // rounded it to a frame.
    const int before = edit.GetTimeMs();
    const int beeps = m_beeps;
    if (c.up) {
      edit.StepUp(c.field);
    } else {
      edit.StepDown(c.field);
    }
    if (c.to < 0) {
      // A refused step leaves the time as it was and beeps exactly once.
      EXPECT_EQ(edit.GetTimeMs(), before);
      EXPECT_EQ(m_beeps, beeps + 1);
    } else {
      // What is shown is the step's time rounded to whole frames.
      CTimeCodeEdit expected;
      expected.SetFrameRate(c.rate);
      Make(expected);
      // A second edit set to the target time applies the same rounding: 1033 ms hold 0.99 frames
      // past the second and show as 00:00:01.01.
      expected.SetTimeMs(c.to, FALSE);
      EXPECT_EQ(Shown(edit), Shown(expected));
      EXPECT_EQ(m_beeps, beeps);
    }
  }
}

TEST_F(TimeCodeEditTest, StepWithoutFieldUsesLastFocusedThenFocusThenFrames) {
  CTimeCodeEdit edit;
  Make(edit);
  edit.SetTimeMs(1000, FALSE);
  // No field was focused: frames, which becomes the last focused field.
  edit.StepUp(-1);
  EXPECT_EQ(Shown(edit), "00:00:01.01");
  EXPECT_EQ(edit.GetLastFocusedField(), edit.GetField(3));
  // The minutes field takes the focus.
  edit.GetField(1)->SetFocus();
  // The focus change has to be processed before the edit knows its last focused field.
  PumpPending();
  EXPECT_EQ(edit.GetLastFocusedField(), edit.GetField(1));
  // The same call now steps the minutes, because the focused field has replaced frames as the last
  // one.
  edit.StepUp(-1);
  EXPECT_EQ(Shown(edit), "00:01:01.01");
  // Up and Down in a field step it.
  KeyDown(*edit.GetField(1), Qt::Key_Up);
  EXPECT_EQ(Shown(edit), "00:02:01.01");
  KeyDown(*edit.GetField(1), Qt::Key_Down);
  KeyDown(*edit.GetField(1), Qt::Key_Down);
  EXPECT_EQ(Shown(edit), "00:00:01.01");

  // Without a frames field, seconds.
  CTimeCodeEdit plain;
  Make(plain, false);
  plain.StepUp(-1);
  EXPECT_EQ(Shown(plain), "00:00:01");
}

TEST_F(TimeCodeEditTest, ValidateBoundsCallbackAndNestedCalls) {
  CTimeCodeEdit edit;
  Make(edit);
  edit.SetMinTime(0, 0, 1, 0);
  edit.SetMaxTime(0, 0, 5, 0);
  EXPECT_EQ(edit.GetMinTime(), 1000);
  EXPECT_EQ(edit.GetMaxTime(), 5000);
  const struct {
    int ms;
    int answer;
  } bounds[] = {{999, FALSE}, {1000, TRUE}, {5000, TRUE}, {5001, FALSE}, {-1, FALSE}};
  // Both bounds belong to the allowed range: 1000 and 5000 pass, while 999 and 5001 are refused
  // with one beep each. No field is given, so the number passed in is what gets tested.
  for (const auto& b : bounds) {
    const int beeps = m_beeps;
    EXPECT_EQ(edit.Validate(nullptr, b.ms), b.answer) << b.ms;
    EXPECT_EQ(m_beeps, beeps + (b.answer ? 0 : 1));
  }
  // With TRUE the new time is checked against the bounds first, so 6000 is refused above the
  // maximum of 5000. The 2000 accepted next is the composed time the callback sees below.
  EXPECT_FALSE(edit.SetTimeMs(6000, TRUE));
  EXPECT_TRUE(edit.SetTimeMs(2000, TRUE));

  // The callback sees the parent, the tested and the composed time; its
  // answer is returned.
  struct Call {
    CWindow* parent;
    int tested;
    int composed;
    int nested;
  };
  std::vector<Call> calls;
  // Captured by reference, so assigning to it later changes what the callback answers without
  // setting it again.
  int answer = 7;
  edit.SetValidateCallback([&](CWindow* parent, int tested, int composed) {
    // A nested call (a box shown here would make a field lose the focus)
    // answers TRUE at once, even far out of bounds.
    const int nested = edit.Validate(nullptr, 999999999);
    calls.push_back({parent, tested, composed, nested});
    return answer;
  });
  // The 7 comes back unchanged instead of being turned into TRUE, so callers can tell apart
  // different non-zero answers.
  EXPECT_EQ(edit.Validate(nullptr, 3000), 7);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].parent, &m_parent);
  EXPECT_EQ(calls[0].tested, 3000);
  EXPECT_EQ(calls[0].composed, 2000);
  EXPECT_EQ(calls[0].nested, TRUE);
  // Outside the bounds the callback is not asked.
  EXPECT_FALSE(edit.Validate(nullptr, 9000));
  EXPECT_EQ(calls.size(), 1u);
  // A refusal beeps.
  answer = 0;
  const int beeps = m_beeps;
  EXPECT_FALSE(edit.Validate(nullptr, 3000));
  EXPECT_EQ(m_beeps, beeps + 1);
  // With a field, the time the fields compose is tested.
  answer = 1;
  calls.clear();
  // 12345 would be out of bounds, but with a field given it is ignored and the 2000 ms in the
  // fields are tested instead.
  EXPECT_TRUE(edit.Validate(edit.GetField(1), 12345));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tested, 2000);
  // The guard is released after each call.
  edit.SetValidateCallback(nullptr);
  // If the guard against nested calls were still set, this would answer TRUE at once, as the
  // nested call in the callback did.
  EXPECT_FALSE(edit.Validate(nullptr, 999999999));
}

struct FieldTypingCase {
  const char* name;
  int field;
  double rate;
  const char* text;
  // Character positions, the end not included; equal values mean a caret without a selection.
  int selStart, selEnd;
  char typed;
  const char* want;
  bool beep;
};

// A digit is judged by the text it would produce, which must stay below the limit: '7' over the
// first digit of "12" would give 72, so the text stays and a beep follows. A digit typed into a
// full field with nothing selected is dropped silently, as are letters, dots and a backspace in a
// full field.
const FieldTypingCase kFieldCases[] = {
    {"full_without_selection", 1, 29.97, "12", 2, 2, '3', "12", false},
    {"full_caret_inside", 1, 29.97, "12", 1, 1, '3', "12", false},
    {"all_selected", 1, 29.97, "12", 0, 2, '5', "5", false},
    {"first_selected_over_limit", 1, 29.97, "12", 0, 1, '7', "12", true},
    {"first_selected", 1, 29.97, "12", 0, 1, '4', "42", false},
    {"second_selected", 1, 29.97, "12", 1, 2, '5', "15", false},
    {"one_char_caret_at_start", 1, 29.97, "5", 0, 0, '4', "45", false},
    {"one_char_caret_at_end", 1, 29.97, "5", 1, 1, '4', "54", false},
    {"one_char_over_limit", 1, 29.97, "6", 1, 1, '0', "6", true},
    {"one_char_before_over_limit", 1, 29.97, "5", 0, 0, '6', "5", true},
    {"one_char_selected", 1, 29.97, "5", 0, 1, '7', "7", false},
    {"empty", 1, 29.97, "", 0, 0, '6', "6", false},
    {"letter_dropped", 1, 29.97, "5", 1, 1, 'a', "5", false},
    {"dot_dropped", 1, 29.97, "5", 1, 1, '.', "5", false},
    {"backspace", 1, 29.97, "5", 1, 1, '\b', "", false},
    {"backspace_full_refused", 1, 29.97, "12", 2, 2, '\b', "12", false},
    {"hours_99_refused", 0, 29.97, "9", 1, 1, '9', "9", true},
    {"hours_98", 0, 29.97, "9", 1, 1, '8', "98", false},
    {"frames_30_refused", 3, 29.97, "3", 1, 1, '0', "3", true},
    {"frames_29", 3, 29.97, "2", 1, 1, '9', "29", false},
    {"frames_25_refused_at_25", 3, 25.0, "2", 1, 1, '5', "2", true},
    {"frames_24_at_25", 3, 25.0, "2", 1, 1, '4', "24", false},
};

class TimeCodeFieldTyping : public TimeCodeEditTest, public ::testing::WithParamInterface<FieldTypingCase> {};

TEST_P(TimeCodeFieldTyping, CandidateBelowLimit) {
  const FieldTypingCase& c = GetParam();
  CTimeCodeEdit edit;
  edit.SetFrameRate(c.rate);
  Make(edit);
  // The owner must have its window by now, since the fields are used through it.
  CTimeCodeFieldEdit& field = *edit.GetField(c.field);
  field.SetText(c.text);
  // The selection goes in after the text, because its positions refer to the characters just set.
  field.SetSel(c.selStart, c.selEnd);
  const int beeps = m_beeps;
  Type(field, c.typed);
  EXPECT_EQ(field.GetWindowText(), c.want);
  EXPECT_EQ(m_beeps - beeps, c.beep ? 1 : 0);
}

// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TimeCodeFieldTyping, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimeCodeEditTest, TypingSixThenZeroIntoEmptyMinutes) {
  CTimeCodeEdit edit;
  Make(edit);
  CTimeCodeFieldEdit& minutes = *edit.GetField(1);
  minutes.SetText("");
  Type(minutes, '6');
  EXPECT_EQ(edit.GetMinutes(), 6);  // the owner read the fields again
  // The candidate 60 equals the minutes limit and is refused, so the 6 stays and the only beep of
  // the test sounds.
  Type(minutes, '0');
  EXPECT_EQ(minutes.GetWindowText(), "6");
  EXPECT_EQ(m_beeps, 1);
}

TEST_F(TimeCodeEditTest, LeftAndRightMoveBetweenFields) {
  CTimeCodeEdit edit;
  Make(edit);
  edit.GetField(2)->SetFocus();
  PumpPending();
  // The field's text is selected when it gets the focus: at both ends.
  KeyDown(*edit.GetField(2), Qt::Key_Left);
  PumpPending();
  EXPECT_EQ(GetFocus(), edit.GetField(1));
  edit.GetField(1)->SetSel(1, 1);
  // The caret is between the two digits, so Right only moves it to the end; the next press, made
  // from there, changes the field.
  KeyDown(*edit.GetField(1), Qt::Key_Right);
  PumpPending();
  EXPECT_EQ(GetFocus(), edit.GetField(1));
  KeyDown(*edit.GetField(1), Qt::Key_Right);  // now at index 2
  PumpPending();
  EXPECT_EQ(GetFocus(), edit.GetField(2));
  edit.GetField(2)->SetSel(2, 2);
  KeyDown(*edit.GetField(2), Qt::Key_Right);
  PumpPending();
  EXPECT_EQ(GetFocus(), edit.GetField(3));
  edit.GetField(0)->SetFocus();
  PumpPending();
  edit.GetField(0)->SetSel(0, 0);
  // Hours is the first field, so Left at its start has nowhere to go and the focus does not wrap
  // round to the frames.
  KeyDown(*edit.GetField(0), Qt::Key_Left);
  PumpPending();
  EXPECT_EQ(GetFocus(), edit.GetField(0));

  // Without frames, Right stops at seconds.
  CTimeCodeEdit plain;
  Make(plain, false);
  plain.GetField(2)->SetFocus();
  PumpPending();
  plain.GetField(2)->SetSel(2, 2);
  KeyDown(*plain.GetField(2), Qt::Key_Right);
  PumpPending();
  EXPECT_EQ(GetFocus(), plain.GetField(2));
}

TEST_F(TimeCodeEditTest, LeavingAFieldRestoresARefusedValue) {
  CTimeCodeEdit edit;
  Make(edit);
  // The arguments are hours, minutes, seconds and frames, so the maximum is ten minutes.
  edit.SetMaxTime(0, 10, 0, 0);
  edit.SetTimeMs(3 * 60000, FALSE);
  CTimeCodeFieldEdit& minutes = *edit.GetField(1);
  minutes.SetFocus();
  PumpPending();
  int start = -1;
  int end = -1;
  minutes.GetSel(&start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2);
  // All text is selected, so the 3 replaces "03" and the 0 is added to it. 30 is below the field's
  // limit of 60, so typing accepts it; the ten-minute maximum only takes effect when the field is
  // left.
  Type(minutes, '3');
  Type(minutes, '0');
  EXPECT_EQ(minutes.GetWindowText(), "30");
  edit.GetField(0)->SetFocus();  // 30 minutes is above the maximum
  PumpPending();
  // Leaving brings back the last accepted value, and with it the three minutes that GetTimeMs
  // reports.
  EXPECT_EQ(minutes.GetWindowText(), "03");
  EXPECT_EQ(m_beeps, 1);
  EXPECT_EQ(edit.GetTimeMs(), 3 * 60000);

  // An accepted value stays, printed in two digits.
  minutes.SetFocus();
  PumpPending();
  // Focus has selected the whole text again, so one digit replaces it, and seven minutes are
  // within the maximum.
  Type(minutes, '7');
  edit.GetField(0)->SetFocus();
  PumpPending();
  EXPECT_EQ(minutes.GetWindowText(), "07");
  EXPECT_EQ(m_beeps, 1);
}

TEST_F(TimeCodeEditTest, EveryFieldChangeNotifiesTheParent) {
  CTimeCodeEdit edit;
  Make(edit);
  PumpPending();
  // Creating the edit may already have caused notices. They are delivered and cleared first, so
  // that only those of the change below are counted.
  m_parent.messages.clear();
  // 3723000 ms are 01:02:03 and no frames, so the frames field keeps its text and sends nothing.
  edit.SetTimeMs(3723000, FALSE);  // hours, minutes and seconds change
  ASSERT_TRUE(PumpUntil([&] { return m_parent.Of(WM_PLAYER_CHILD_NOTIFY).size() >= 3; }));
  // Pumping once more after the third notice lets an unwanted fourth arrive before the count is
  // checked.
  PumpPending();
  const auto notices = m_parent.Of(WM_PLAYER_CHILD_NOTIFY);
  EXPECT_EQ(notices.size(), 3u);
  for (const Msg& m : notices) {
    // The notice names the edit, not the field that changed, so the parent deals with one control.
    EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(edit.GetSafeHwnd()));
    EXPECT_EQ(m.lParam, 0);
  }
}

TEST_F(TimeCodeEditTest, ColoursAndFontBeforeAndAfterCreation) {
  CTimeCodeEdit edit;
  LOGFONT font = edit.GetLogFont();
  font.lfHeight = -20;
  // There is no window yet, so the colours and the font have to be kept until Make creates the
  // fields.
  edit.SetBkColor(RGB(10, 20, 30));
  edit.SetTextColor(RGB(200, 210, 220));
  edit.SetFont(font);
  EXPECT_EQ(edit.GetBkColor(), RGB(10, 20, 30));
  Make(edit);
  // At creation only the frames field takes the colours; every field the font.
  EXPECT_EQ(edit.GetField(3)->GetBkColor(), RGB(10, 20, 30));
  EXPECT_EQ(edit.GetField(3)->GetTextColor(), RGB(200, 210, 220));
  EXPECT_EQ(edit.GetField(0)->GetBkColor(), RGB(255, 255, 255));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(edit.GetField(i)->GetLogFont().lfHeight, -20);
  // With the window, every field.
  edit.SetBkColor(RGB(0, 0, 128));
  edit.SetTextColor(RGB(255, 255, 0));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(edit.GetField(i)->GetBkColor(), RGB(0, 0, 128));
    EXPECT_EQ(edit.GetField(i)->GetTextColor(), RGB(255, 255, 0));
  }
  // The fields must follow the enabled state of the edit in both directions.
  edit.EnableWindow(FALSE);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(edit.GetField(i)->IsWindowEnabled());
  edit.EnableWindow(TRUE);
  EXPECT_TRUE(edit.GetField(0)->IsWindowEnabled());
}

TEST_F(TimeCodeEditTest, PaintsSeparatorsOnTheBackground) {
  CTimeCodeEdit edit;
  edit.SetBkColor(RGB(0, 0, 128));
  edit.SetTextColor(RGB(255, 255, 0));
  Make(edit);
  PumpPending();
  const QImage shot = Shot(edit);
  // Colons and the dot: background at the edges, text colour inside.
  for (int slot : {1, 3, 5}) {
    const RECT& r = edit.GetLayout()[static_cast<size_t>(slot)];
    EXPECT_EQ(Pixel(shot, r.left, 0), Rgb(RGB(0, 0, 128))) << slot;
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const QRgb p = Pixel(shot, x, y);
        // The text is yellow on dark blue, so high red and green together mark a text pixel; the
        // background has neither. The glyph's shape depends on the font, so the check below asks
        // only for some ink.
        if (qRed(p) > 128 && qGreen(p) > 128) ++ink;
      }
    }
    EXPECT_GT(ink, 0) << slot;
  }
}

}  // namespace

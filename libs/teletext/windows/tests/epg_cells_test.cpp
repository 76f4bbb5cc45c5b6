// The guide grid's geometry and texts: times, cells, the time bar's
// labels, moving the grid and the texts of cells, clicks and tooltips.

#include "libs/teletext/windows/epg_cells.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/teletext/guide/epg_mjd.h"

namespace {

// A packed time in 2026 (June unless told).
DWORD At(int hour, int minute, int day = 26, int month = 6) {
  // The day number goes in the high word and the time in the low word as decimal digits, so 20:00
  // reads 0x2000 there. Expected values can thus be compared as plain DWORDs, date included.
  return PackGuideTime(static_cast<DWORD>(CEPGMJD::DateToMJD(day, month, 2026)), CEPGMJD::Val2Digits(hour),
                       CEPGMJD::Val2Digits(minute));
}

// The cast keeps only the low word, so a stop time has no date and its day must be derived from
// the start.
WORD Stop(int hour, int minute) { return static_cast<WORD>(At(hour, minute)); }

// Joins the labels with "|" so that one string comparison checks their number, order and wording.
std::string Texts(const std::vector<SEpgSlot>& bar) {
  std::string all;
  for (const SEpgSlot& slot : bar) all += (all.empty() ? "" : "|") + slot.text;
  return all;
}

TEST(EpgCellsTimes, MinutesEndsAndRanges) {
  // Only the low four bits of the day number count. 26 June 2026 is day 61217, whose low bits are
  // 1, so 20:00 gives 1440 + 1200 = 2640 minutes.
  EXPECT_EQ(EpgToMinutes(At(20, 0)), 20 * 60 + 24 * 60 * static_cast<int>((At(0, 0) >> 16) & 0xF));
  // The minute count wraps after 16 * 1440 = 23040. From 24 June 23:00 (22980) to 25 June 1:00
  // (60) the raw difference is -22920, and adding 23040 gives the 120 expected below. Day 31 of
  // June, reached by the last pass, has to count as 1 July.
  EXPECT_EQ(EpgMinutesBetween(At(23, 30), At(0, 15, 27)), 45);
  // Across the 16-day wrap of the short form the difference stays right.
  for (int day = 1; day <= 30; ++day) EXPECT_EQ(EpgMinutesBetween(At(23, 0, day), At(1, 0, day + 1)), 120) << day;

  struct SEnd {
    DWORD start;
    WORD stop;
    DWORD end;
  };
  // A stop earlier in the day than the start belongs to the next day. An equal stop stays on the
  // same day and gives a programme of no length, not one of 24 hours.
  const SEnd ends[] = {
      {At(19, 30), Stop(21, 0), At(21, 0)},
      {At(23, 30), Stop(0, 45), At(0, 45, 27)},  // across midnight
      {At(23, 30, 30), Stop(1, 0), At(1, 0, 1, 7)},  // across a month
      {At(20, 0), Stop(20, 0), At(20, 0)},
  };
  for (const SEnd& e : ends) EXPECT_EQ(EpgEndOf(e.start, e.stop), e.end) << std::hex << e.start;

  struct SRange {
    DWORD time;
    int slotCount;
    DWORD end;
  };
  // A slot is half an hour: 22:30 plus four slots is 0:30 on the next day. No slots give back the
  // start, and 48 give the same time a day later.
  const SRange ranges[] = {
      {At(20, 0), 4, At(22, 0)}, {At(20, 30), 3, At(22, 0)}, {At(22, 30), 4, At(0, 30, 27)},
      {At(23, 30), 1, At(0, 0, 27)}, {At(20, 0), 0, At(20, 0)}, {At(12, 0), 48, At(12, 0, 27)},
  };
  // The hex setting stays on for the slot count too, so a failure with 48 slots prints 30.
  for (const SRange& r : ranges) EXPECT_EQ(EpgRangeEnd(r.time, r.slotCount), r.end) << std::hex << r.time << " " << r.slotCount;
}

TEST(EpgCellsTimes, ShiftHour) {
  struct SCase {
    WORD in;
    int offset;
    bool ok;
    WORD out;
  };
  // The hour wraps at 24 in both directions and the minutes stay as they are. Digits are decimal,
  // so 0x0900 plus one hour is 0x1000, not 0x0A00. An hour of 25 or a minute digit above 9 is
  // refused.
  const SCase cases[] = {
      {0x2230, 2, true, 0x0030},  {0x2330, 1, true, 0x0030}, {0x0015, -1, true, 0x2315},
      {0x1959, 2, true, 0x2159},  {0x1200, 0, true, 0x1200}, {0x125A, 2, false, 0x125A},
      {0x12FF, 1, false, 0x12FF}, {0x2500, 1, false, 0x2500}, {0x0900, 1, true, 0x1000},
  };
  for (const SCase& c : cases) {
    // The function changes its argument in place, so it gets a copy. For refused input the
    // expected output equals the input: a failure must leave the time untouched.
    WORD time = c.in;
    EXPECT_EQ(EpgShiftHour(time, c.offset), c.ok) << std::hex << c.in;
    EXPECT_EQ(time, c.out) << std::hex << c.in;
  }
}

TEST(EpgCellsGeometry, ComputeCell) {
  struct SCase {
    DWORD rangeStart, rangeEnd, start, end;
    int width;
    int left, right;
    DWORD flags;
  };
  // An edge is the width times the minutes since the range start over the minutes of the range,
  // cut to whole pixels: 533 * 30 / 90 = 177 and 533 * 60 / 90 = 355. Times outside the range are
  // clamped to it and flagged; a programme that merely touches an end of the range gets no flag.
  const SCase cases[] = {
      // 19:30-21:00 in 20:00-22:00 at 400 pixels.
      {At(20, 0), At(22, 0), At(19, 30), At(21, 0), 400, 0, 200, kProgBeginsBefore},
      {At(20, 0), At(22, 0), At(20, 0), At(21, 0), 400, 0, 200, 0},
      {At(20, 0), At(22, 0), At(21, 0), At(22, 0), 400, 200, 400, 0},
      {At(20, 0), At(22, 0), At(21, 30), At(23, 0), 400, 300, 400, kProgEndsAfter},
      {At(20, 0), At(22, 0), At(19, 0), At(23, 0), 400, 0, 400, kProgBeginsBefore | kProgEndsAfter},
      // Across midnight and across the 16-day wrap of the short minutes.
      {At(23, 0, 15), At(1, 0, 16), At(23, 30, 15), At(0, 30, 16), 400, 100, 300, 0},
      {At(23, 0, 30), At(1, 0, 1, 7), At(23, 30, 30), At(0, 30, 1, 7), 400, 100, 300, 0},
      // Odd slot counts: three half hours 533 pixels wide.
      {At(20, 0), EpgRangeEnd(At(20, 0), 3), At(20, 30), At(21, 0), 533, 177, 355, 0},
      {At(20, 0), EpgRangeEnd(At(20, 0), 5), At(20, 10), At(22, 30), 500, 33, 500, 0},
  };
  for (const SCase& c : cases) {
    const SEpgCell cell = EpgComputeCell(c.rangeStart, c.rangeEnd, c.start, c.end, c.width);
    EXPECT_EQ(cell.left, c.left) << std::hex << c.start;
    EXPECT_EQ(cell.right, c.right) << std::hex << c.start;
    EXPECT_EQ(cell.flags, c.flags) << std::hex << c.start;
  }
}

TEST(EpgCellsTimeBar, Labels) {
  struct SCase {
    DWORD grid;
    int offset;
    int slotCount;
    const char* texts;
  };
  // The date appears only on the 0:00 label and is that of the local day: 21:30 UTC on 26 June
  // with offset 2 starts at 23:30, and the next label carries 27.6. A bar starting at 0:30 shows
  // no date.
  const SCase cases[] = {
      {At(22, 0), 0, 4, "22:00|22:30|23:00|23:30"},
      {At(23, 30), 0, 4, "23:30|0:00 (27.6)|0:30|1:00"},
      {At(23, 45), 0, 4, "23:30|0:00 (27.6)|0:30|1:00"},  // rounded down
      // The grid holds UTC: Berlin in summer is two hours ahead.
      {At(21, 30), 2, 4, "23:30|0:00 (27.6)|0:30|1:00"},
      {At(22, 30), 2, 2, "0:30|1:00"},
      {At(21, 0, 30), 2, 6, "23:00|23:30|0:00 (1.7)|0:30|1:00|1:30"},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(Texts(EpgTimeBarSlots(c.grid, c.offset, 400, 0, c.slotCount)), c.texts) << std::hex << c.grid;
  }
}

TEST(EpgCellsTimeBar, SlotPositionsWithMargins) {
  // 4 slots over 400 pixels and margins of 21: slots of (400 + 42) / 4.
  const std::vector<SEpgSlot> bar = EpgTimeBarSlots(At(20, 0), 0, 400, 21, 4);
  // The checks below index the slots, so a wrong count has to end the test here.
  ASSERT_EQ(bar.size(), 4u);
  // The slot width is cut to 442 / 4 = 110. Each later slot is moved left by the margin, while the
  // first stays at 0 instead of going to -21.
  const int x[] = {0, 110 - 21, 220 - 21, 330 - 21};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(bar[k].x, x[k]) << k;
    EXPECT_EQ(bar[k].labelLeft, x[k] + 4) << k;
  }
  // The label's right edge is the slot's x + 110 - 1, here 0 + 109.
  EXPECT_EQ(bar[0].labelRight, 109);
  EXPECT_EQ(bar[2].labelRight, 199 + 110 - 1);
  EXPECT_EQ(bar[3].labelRight, 309 + 110 - 1 - 21);  // the last loses the margin
  // Six slots without margins.
  const std::vector<SEpgSlot> six = EpgTimeBarSlots(At(20, 0), 0, 600, 0, 6);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six[5].x, 500);
  EXPECT_EQ(six[5].labelRight, 599);
  // No slots, or a grid time of 0, give an empty bar.
  EXPECT_TRUE(EpgTimeBarSlots(At(20, 0), 0, 600, 0, 0).empty());
  EXPECT_TRUE(EpgTimeBarSlots(0, 0, 600, 0, 4).empty());
}

TEST(EpgCellsTimeBar, ShiftAndRange) {
  // The fixed reference for the cases below: it limits how far back the grid may go and is where a
  // shift of 0 leads.
  const DWORD now = At(20, 0);
  struct SCase {
    DWORD grid;
    int minutes;
    DWORD result;
  };
  // Shifts are cut to whole half hours towards zero: 45 moves by 30, and -45 from 20:30 moves by
  // -30 to 20:00. A shift of 0 returns to the present time, wherever the grid was. Going back to
  // exactly one hour before it is allowed; 18:30 is too early and yields 0.
  const SCase cases[] = {
      {At(20, 0), 30, At(20, 30)},   {At(20, 30), 30, At(21, 0)},   {At(20, 0), -30, At(19, 30)},
      {At(19, 30), -30, At(19, 0)},  {At(19, 0), -30, 0},           // more than an hour before now
      {At(23, 30), 30, At(0, 0, 27)}, {At(0, 0, 27), -30, At(23, 30)}, {At(22, 0), 0, At(20, 0)},
      {At(20, 0), 45, At(20, 30)},   {At(20, 30), -45, At(20, 0)},  {At(20, 0), 120, At(22, 0)},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(EpgShiftGrid(c.grid, now, c.minutes), c.result) << std::hex << c.grid << " " << std::dec << c.minutes;
  }

  // A time without a date is accepted, whereas a grid time of 0 contains nothing. The range
  // includes its end: with four slots from 20:00, 22:00 is still inside.
  EXPECT_TRUE(EpgIsInRange(At(20, 0), 4, 0x2100));  // no date
  EXPECT_FALSE(EpgIsInRange(0, 4, At(20, 0)));
  EXPECT_TRUE(EpgIsInRange(At(20, 0), 4, At(20, 0)));
  EXPECT_TRUE(EpgIsInRange(At(20, 0), 4, At(21, 59)));
  EXPECT_TRUE(EpgIsInRange(At(20, 0), 4, At(22, 0)));
  EXPECT_FALSE(EpgIsInRange(At(20, 0), 4, At(22, 30)));
  EXPECT_FALSE(EpgIsInRange(At(20, 0), 4, At(19, 59)));
  EXPECT_TRUE(EpgIsInRange(At(23, 30), 4, At(0, 45, 27)));
}

// A programme as a chain node carries it.
struct SProgramme {
  // Holds raw pointers into the three strings below. A copied object's pointers would still refer
  // to the strings of its source, so keep each programme in place while its data is in use.
  tProgramming data{};
  std::string info;
  std::string shortInfo;
  std::string longInfo;

  SProgramme(DWORD start, WORD stop, std::string infoText = {}, std::string shortText = {},
             std::string longText = {}, WORD theme = 0, BYTE age = 0)
      : info(std::move(infoText)), shortInfo(std::move(shortText)), longInfo(std::move(longText)) {
    // By now the string members have their final contents, so pointers taken from them below stay
    // valid as long as the object lives unchanged.
    data.start = start;
    data.stop = stop;
    data.firstTheme = theme;
    data.minimumAge = age;
    // An empty text becomes a null pointer, which is how the cases express a missing title or
    // description.
    data.info = info.empty() ? nullptr : info.data();
    data.shortInfo = shortInfo.empty() ? nullptr : shortInfo.data();
    data.longInfo = longInfo.empty() ? nullptr : longInfo.data();
  }
};

TEST(EpgCellsTexts, CellTexts) {
  const SEpgTexts texts{"No info", "Hidden"};
  const SProgramme news(At(20, 0), Stop(20, 15), "News (ST)");
  const SProgramme film(At(20, 15), Stop(22, 0), "Film (16+)", "A story", "", 0x10, 16);
  const SProgramme bare(At(22, 0), Stop(23, 0));
  const SProgramme sport(At(19, 30), Stop(21, 0), "Sport", "", "", 0x0C);
  const SEpgFilter none;
  // The first value is a mask of theme groups, the second an age limit; 0 switches either off. Bit
  // 1 stands for the eight themes from 0x10.
  const SEpgFilter themes{0x02, 0};
  const SEpgFilter ages{0, 12};

  struct SCase {
    const tProgramming* programme;
    DWORD start, end;
    bool leftEdge;
    DWORD flags;
    SEpgFilter filter;
    int offset;
    const char* text;
    bool wordBreak;
  };
  // Start and end matter only for a gap, which has no programme to take times from, so the other
  // cases pass 0. At the left edge a cell without a title drops its time, but a titled one keeps
  // it. Hiding a programme replaces title, short information and the << or >> marks, and word
  // breaks are allowed again.
  const SCase cases[] = {
      // A gap of 30 minutes, in the row and at its left edge.
      {nullptr, At(20, 30), At(21, 0), false, 0, none, 0, "20:30 (30m) No info", true},
      {nullptr, At(20, 30), At(21, 0), true, 0, none, 0, "No info", true},
      {nullptr, At(20, 30), At(21, 0), false, 0, none, 2, "22:30 (30m) No info", true},
      {&news.data, 0, 0, false, 0, none, 0, "20:00 (15m)News (ST)", true},
      {&news.data, 0, 0, true, 0, none, 2, "22:00 (15m)News (ST)", true},
      {&bare.data, 0, 0, false, 0, none, 0, "22:00 (60m) No info", true},
      {&bare.data, 0, 0, true, 0, none, 0, "No info", true},
      // The short information on a line of its own, without word breaks.
      {&film.data, 0, 0, false, 0, none, 0, "20:15 (105m)Film (16+)\n\rA story", false},
      {&film.data, 0, 0, false, kProgEndsAfter, none, 0, "20:15 (105m)(>>,Film (16+)\n\rA story", false},
      {&sport.data, 0, 0, true, kProgBeginsBefore, none, 0, "19:30 (90m)(<<,Sport", true},
      {&sport.data, 0, 0, true, kProgBeginsBefore | kProgEndsAfter, none, 0, "19:30 (90m)(<<,>>,Sport", true},
      // Theme mask 0x02 hides themes 0x10-0x17, not 0x08-0x0F.
      {&film.data, 0, 0, false, kProgEndsAfter, themes, 0, "20:15 (105m)Hidden", true},
      {&sport.data, 0, 0, false, 0, themes, 0, "19:30 (90m)Sport", true},
      // Age limit 12 hides 16.
      {&film.data, 0, 0, true, 0, ages, 0, "20:15 (105m)Hidden", true},
  };
  for (const SCase& c : cases) {
    const SEpgCellText cell = EpgCellText(c.programme, c.start, c.end, c.leftEdge, c.flags, c.filter, texts, c.offset);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.wordBreak, c.wordBreak) << c.text;
  }

  // Both ends of the hidden group are tried, then its neighbours on either side.
  for (WORD theme : {0x10, 0x13, 0x17}) {
    EXPECT_TRUE(EpgSuppressedByTheme(theme, themes)) << theme;
  }
  for (WORD theme : {0x08, 0x0F, 0x20, 0x27}) {
    EXPECT_FALSE(EpgSuppressedByTheme(theme, themes)) << theme;
  }
  EXPECT_FALSE(EpgSuppressedByTheme(0x10, none));
  // The category is the theme's upper hex digit from 1 to 5, so 0x2A gives 2. Themes below 0x10
  // and from 0x60 on have none, which is 0.
  const int categories[][2] = {{0x0F, 0}, {0x10, 1}, {0x2A, 2}, {0x5F, 5}, {0x60, 0}, {0x00, 0}};
  for (const auto& [theme, category] : categories) EXPECT_EQ(EpgCategory(static_cast<WORD>(theme)), category);
}

TEST(EpgCellsTexts, ClickAndToolTipTexts) {
  const SEpgTexts texts{"No info", "Hidden"};
  // Film has only a short description and Docu has both: a click prefers the long one and falls
  // back to the short one, while a tooltip shows the short one.
  const SProgramme film(At(20, 15), Stop(22, 0), "Film (16+)", "A story", "", 0x10, 16);
  const SProgramme docu(At(21, 0), Stop(21, 30), "Docu", "Short", "Long text");
  const SProgramme bare(At(22, 0), Stop(23, 0));
  // The age limit hides nothing in a click or a tooltip; the theme mask does.
  EXPECT_EQ(EpgClickText(film.data, SEpgFilter{0, 12}, texts, 0), "20:15 (105m) Film (16+) (A story)");
  // The hidden title leaves its surrounding spaces behind, hence the two before the bracket.
  EXPECT_EQ(EpgClickText(film.data, SEpgFilter{0x02, 0}, texts, 2), "22:15 (105m)  (Hidden)");
  EXPECT_EQ(EpgClickText(docu.data, {}, texts, 0), "21:00 (30m) Docu (Long text)");
  EXPECT_EQ(EpgClickText(bare.data, {}, texts, 0), "22:00 (60m) No info");

  // Unlike the click text, a tooltip leaves out the duration and ends with a full stop after the
  // bracket.
  EXPECT_EQ(EpgToolTipText(film.data, SEpgFilter{0, 12}, texts, 0), "20:15 Film (16+) (A story).");
  EXPECT_EQ(EpgToolTipText(film.data, SEpgFilter{0x02, 0}, texts, 0), "20:15  (Hidden).");
  EXPECT_EQ(EpgToolTipText(docu.data, {}, texts, 2), "23:00 Docu (Short).");
  EXPECT_EQ(EpgToolTipText(bare.data, {}, texts, 0), "22:00 No info");
}

TEST(EpgCellsTexts, Utf8) {
  // The literals are split because a hex escape takes in every hex digit after it, and the "e"
  // would become part of \xDF. Byte 0x80 is the euro sign in code page 1252; 0x81 has no character
  // there and becomes U+FFFD.
  EXPECT_EQ(EpgToUtf8("Gr\xFC\xDF" "e \x80 \x81"), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xEF\xBF\xBD");
  const std::string text = "ab\xC3\xBC";  // "abü"
  // The last character takes bytes 3 and 4, so a limit of 3 would split it and the cut falls back
  // to 2.
  EXPECT_EQ(EpgCutUtf8(text, 3), "ab");
  EXPECT_EQ(EpgCutUtf8(text, 4), text);
  EXPECT_EQ(EpgCutUtf8(text, 2), "ab");
  // Each euro sign takes three bytes; the second would need 6, so a limit of 5 keeps one.
  EXPECT_EQ(EpgCutUtf8("\xE2\x82\xAC\xE2\x82\xAC", 5), "\xE2\x82\xAC");
}

}  // namespace

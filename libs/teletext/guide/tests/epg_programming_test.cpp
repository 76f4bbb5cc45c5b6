// The programme chain: insertion in any order, refreshing a programme in
// place, the same start with another stop, Find across midnight, the marks
// of the information text, cleaned texts, flags and ages, a long chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libs/teletext/guide/epg_programming.h"
#include "libs/teletext/guide/epg_records.h"

namespace epg_programming_test {

// Feeds hand-made programme records to the Add of a CEPGProgramming head and reads the resulting
// chain back through GetNext, GetPrevious and GetData. SProgramme supplies the records and Titles
// turns a chain into a list that can be compared in one step. The text, flag and age helpers are
// called directly on a bare node without any chain. The constant puts day 54277 in the upper 16
// bits and leaves the lower 16 for the time of day, so kDay | 0x2015 is 20:15 on that day and kDay
// + 0x10000 is the next day.
constexpr DWORD kDay = 54277u << 16;

// Packs two decimal digits into one byte, for values from 0 to 99: 23 gives 2 << 4 | 3, which is
// 0x23.
constexpr int Bcd(int value) { return (value / 10) << 4 | value % 10; }

// A programme with its title; the record owns the texts.
struct SProgramme {
  // The pointer to the title is taken in the body, after the string has reached its final place.
  // The length is stored in a BYTE, so a title must stay within 255 characters.
  SProgramme(DWORD start, WORD stop, std::string titleText, WORD features = 0, BYTE rating = 0)
      : title(std::move(titleText)) {
    pi.start = start;
    pi.stop = stop;
    pi.featureFlags = features;
    pi.parentalRating = rating;
    pi.titleLength = static_cast<BYTE>(title.size());
    pi.title = title.data();
    pi.themes[0] = 0x42;
  }
  // A copied pi still points into the other object's string, so the title pointer is set again.
  // The vectors built from braced lists below depend on this, because they copy their elements out
  // of a temporary list.
  SProgramme(const SProgramme& other) : pi(other.pi), title(other.title) { pi.title = title.data(); }
  SProgramme& operator=(const SProgramme&) = delete;
  tPI pi{};
  std::string title;
};

// Starts behind the head, whose GetData is null. A node without a title yields an empty string, so
// it still takes its place in the list.
std::vector<std::string> Titles(CEPGProgramming& head) {
  std::vector<std::string> titles;
  for (CEPGProgramming* node = head.GetNext(); node; node = node->GetNext()) {
    titles.push_back(node->GetData()->title ? node->GetData()->title : "");
  }
  return titles;
}

TEST(EpgProgrammingTest, ProgrammesComeOutSortedByStartWhateverTheOrder) {
  const std::vector<SProgramme> programmes = {{kDay | 0x0600, 0x0700, "A"}, {kDay | 0x0700, 0x0800, "B"},
                                              {kDay | 0x0800, 0x0900, "C"}, {kDay | 0x2300, 0x0100, "D"},
                                              {(kDay + 0x10000) | 0x0100, 0x0200, "E"}};
  // next_permutation visits all 120 orders only when it starts from the ascending one. D begins at
  // 23:00 and E at 01:00 the next day, so comparing times of day without the date would swap them.
  std::vector<std::size_t> order = {0, 1, 2, 3, 4};
  do {
    CEPGProgramming head;
    for (std::size_t index : order) {
      CEPGProgramming* added = head.Add(&programmes[index].pi, false);
      ASSERT_NE(added, nullptr);
      EXPECT_STREQ(added->GetData()->title, programmes[index].title.c_str());
    }
    EXPECT_TRUE(head.IsHead());
    EXPECT_EQ(head.GetData(), nullptr);
    EXPECT_EQ(Titles(head), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    // Every node knows the one before it.
    CEPGProgramming* previous = &head;
    for (CEPGProgramming* node = head.GetNext(); node; node = node->GetNext()) {
      EXPECT_EQ(node->GetPrevious(), previous);
      previous = node;
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(EpgProgrammingTest, TheSameProgrammeRefreshesInPlace) {
  CEPGProgramming head;
  SProgramme first(kDay | 0x2015, 0x2100, "Old  title");
  CEPGProgramming* node = head.Add(&first.pi, false);
  ASSERT_NE(node, nullptr);
  node->GetData()->displayFlags |= 0x00300000;  // bits the drawing code keeps
  SProgramme again(kDay | 0x2015, 0x2100, "New title", 0x0002);
  // Null here means that no node was created because the programme was already in the chain; the
  // existing node took the new data. A refused Add returns null as well, so the checks that follow
  // tell the two apart.
  EXPECT_EQ(head.Add(&again.pi, false), nullptr);
  EXPECT_EQ(head.GetNext(), node);
  EXPECT_EQ(node->GetNext(), nullptr);
  EXPECT_STREQ(node->GetData()->title, "New title");
  // The stereo flag comes from the new record's features 0x0002, while the two bits set by hand
  // outlive the refresh.
  EXPECT_EQ(node->GetData()->displayFlags, kProgStereo | 0x00300000 | kProgFilled);
  // The same start with another stop is another programme, behind.
  SProgramme longer(kDay | 0x2015, 0x2200, "Longer");
  ASSERT_NE(head.Add(&longer.pi, false), nullptr);
  EXPECT_EQ(Titles(head), (std::vector<std::string>{"New title", "Longer"}));
  SProgramme shorter(kDay | 0x2015, 0x2030, "Shorter");
  ASSERT_NE(head.Add(&shorter.pi, false), nullptr);
  // Programmes with the same start stay in the order they were added; the earlier stop of 20:30
  // does not move the last one forward.
  EXPECT_EQ(Titles(head), (std::vector<std::string>{"New title", "Longer", "Shorter"}));
}

TEST(EpgProgrammingTest, TheNodeKeepsACopyOfItsRecordWithItsOwnTexts) {
  CEPGProgramming head;
  // Features 0x0086 are 0x0080, 0x0004 and 0x0002, which give the marks WH, WS and ST. Rating 8
  // becomes age 16.
  SProgramme programme(kDay | 0x2015, 0x2100, "Title", 0x0086, 8);
  char shortInfo[] = "  Short\tinfo  [x]";
  programme.pi.shortInfo = shortInfo;
  programme.pi.shortInfoLength = static_cast<BYTE>(std::strlen(shortInfo));
  CEPGProgramming* node = head.Add(&programme.pi, false);
  ASSERT_NE(node, nullptr);
  const tProgramming& data = *node->GetData();
  EXPECT_EQ(data.start, kDay | 0x2015);
  EXPECT_EQ(data.stop, 0x2100);
  EXPECT_EQ(data.minimumAge, 16);
  EXPECT_EQ(data.firstTheme, 0x42);
  EXPECT_EQ(data.titleLength, 5u);
  // Cleaning drops the leading blanks, turns the tab into a blank, reduces the double blank to one
  // and replaces the brackets with 0xC4 and 0xDC.
  EXPECT_STREQ(data.shortInfo, "Short info \xC4x\xDC");
  EXPECT_STREQ(data.info, "Title (ST,WS,WH,16+)");
  ASSERT_NE(data.pi, nullptr);
  EXPECT_NE(data.pi, &programme.pi);
  // The texts of the copied record are the node's own cleaned strings, not the caller's buffers. A
  // text the caller left null stays null in the copy.
  EXPECT_EQ(data.pi->title, data.title);
  EXPECT_EQ(data.pi->info, data.info);
  EXPECT_EQ(data.pi->shortInfo, data.shortInfo);
  EXPECT_EQ(data.pi->longInfo, nullptr);
  EXPECT_EQ(data.pi->reserved68, nullptr);
  EXPECT_EQ(data.pi->start, programme.pi.start);
}

// Find: among the programmes starting at or before `to`, the first that
// ends at or after `from`; a stop below the start ends the next day.
TEST(EpgProgrammingTest, FindAcrossMidnight) {
  CEPGProgramming head;
  const std::vector<SProgramme> programmes = {{kDay | 0x2000, 0x2130, "Evening"},
                                              {kDay | 0x2300, 0x0130, "Night"},
                                              {(kDay + 0x10000) | 0x0130, 0x0300, "Early"}};
  for (const SProgramme& programme : programmes) head.Add(&programme.pi, false);
  struct SCase {
    DWORD from;
    DWORD to;
    const char* first;
    int count;
  };
  const SCase cases[] = {
      {kDay | 0x2000, kDay | 0x2359, "Evening", 2},
      {kDay | 0x2200, (kDay + 0x10000) | 0x0100, "Night", 1},           // ends at 01:30 the next day
      {(kDay + 0x10000) | 0x0100, (kDay + 0x10000) | 0x0200, "Night", 2},
      {(kDay + 0x10000) | 0x0131, (kDay + 0x10000) | 0x0500, "Early", 1},
      {(kDay + 0x10000) | 0x0400, (kDay + 0x10000) | 0x0500, nullptr, 0},
      {kDay | 0x0000, kDay | 0x1959, nullptr, 0},
  };
  for (const SCase& c : cases) {
    // Starts at a value no case expects, so Find has to write the count even when nothing matches
    // and the count is 0.
    BYTE count = 99;
    CEPGProgramming* first = nullptr;
    CEPGProgramming* found = head.Find(c.from, c.to, &count, &first);
    // Find hands over the first match twice, as its result and through the last parameter, and
    // both must agree.
    EXPECT_EQ(found, first);
    EXPECT_EQ(count, c.count) << std::hex << c.from;
    if (c.first) {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found->GetData()->title, c.first);
    } else {
      EXPECT_EQ(found, nullptr);
    }
  }
}

TEST(EpgProgrammingTest, InformationTextMarks) {
  CEPGProgramming node;
  // titleLength stays 0 here, yet the whole title is expected, so MakeInfo must go by the
  // terminating zero.
  tProgramming data{};
  char title[] = "Title";
  data.title = title;
  struct SCase {
    DWORD flags;
    BYTE age;
    const char* info;
  };
  // Only one sound mark appears: stereo wins over two-channel, and two-channel over surround. The
  // age comes last, age 0 adds nothing, and without marks the brackets are left out too.
  const SCase cases[] = {
      {0, 0, "Title"},
      {kProgStereo | kProgWideScreen, 16, "Title (ST,WS,16+)"},
      {kProgBeginsBefore | kProgEndsAfter, 0, "Title (<<,>>)"},
      {kProgStereo | kProgTwoChannel | kProgSurround, 0, "Title (ST)"},
      {kProgTwoChannel | kProgSurround, 0, "Title (DT)"},
      {kProgSurround | kProgPalPlus | kProgDigital | kProgEncrypted | kProgLive | kProgRepeat | kProgSubtitles, 4,
       "Title (SU,P+,DI,VS,LV,WH,UT,4+)"},
      {kProgFilled | 0x00F00000, 0, "Title"},
      {0, 12, "Title (12+)"},
  };
  for (const SCase& c : cases) {
    const std::unique_ptr<char[]> info = node.MakeInfo(data, c.flags, c.age, false);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info.get(), c.info);
  }
  data.title = nullptr;
  EXPECT_EQ(node.MakeInfo(data, kProgStereo, 16, false), nullptr);
}

TEST(EpgProgrammingTest, FlagsAgesAndStrings) {
  CEPGProgramming node;
  struct SFlags {
    WORD features;
    DWORD flags;
  };
  // The lowest two feature bits are one number rather than two switches: 3 means surround alone,
  // not two-channel with stereo. The bits in 0xE00 set no flag.
  const SFlags flags[] = {{0x001, kProgTwoChannel}, {0x002, kProgStereo},  {0x003, kProgSurround},
                          {0x004, kProgWideScreen}, {0x008, kProgPalPlus}, {0x010, kProgDigital},
                          {0x020, kProgEncrypted},  {0x040, kProgLive},    {0x080, kProgRepeat},
                          {0x100, kProgSubtitles},  {0xE00, 0}};
  for (const SFlags& f : flags) EXPECT_EQ(node.AddFlags(f.features), f.flags) << std::hex << f.features;
  // Ratings 2 to 8 give twice their value as the age; 0, 1 and 9 to 15 give 0, meaning no age
  // mark.
  const BYTE ages[16] = {0, 0, 4, 6, 8, 10, 12, 14, 16, 0, 0, 0, 0, 0, 0, 0};
  for (BYTE rating = 0; rating < 16; ++rating) EXPECT_EQ(CEPGProgramming::AgeOfRating(rating), ages[rating]);

  EXPECT_EQ(node.NewString(0, "text", false), nullptr);
  EXPECT_EQ(node.NewString(4, nullptr, false), nullptr);
  EXPECT_STREQ(node.NewString(10, "  a\x01\x02 b  ~", false).get(), "a b \xDF");
  // The length counts characters of the source, not of the result. Eight of them end at the first
  // blank after b, and that trailing blank is kept.
  EXPECT_STREQ(node.NewString(8, "  a\x01\x02 b  ~", false).get(), "a b ");
  // With true as the last argument the text is copied unchanged, blanks and control characters
  // included, and cut after four characters.
  EXPECT_STREQ(node.NewString(4, "  a\x01\x02", true).get(), "  a\x01");
  EXPECT_STREQ(node.NewString(9, "short", true).get(), "short");
  char text[] = "a-b-c";
  EXPECT_EQ(node.StringConvert(text, '-', '+'), S_OK);
  EXPECT_STREQ(text, "a+b+c");
  char empty[] = "";
  EXPECT_EQ(node.StringConvert(empty, '-', '+'), S_FALSE);
  EXPECT_EQ(node.StringConvert(nullptr, '-', '+'), S_FALSE);
}

// The context must be the vector given to SetEpgTraceObserver, since the cast cannot check it.
void CollectTrace(const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

TEST(EpgProgrammingTest, BrokenChainsAreTraced) {
  std::vector<std::string> traces;
  SetEpgTraceObserver(&CollectTrace, &traces);
  SProgramme noon(kDay | 0x1200, 0x1300, "Noon");
  SProgramme evening(kDay | 0x2000, 0x2100, "Evening");
  CEPGProgramming head;
  ASSERT_NE(head.Add(&noon.pi, false), nullptr);
  ASSERT_NE(head.Add(&evening.pi, false), nullptr);
  // A node inside the chain cannot become a head.
  CEPGProgramming* inside = head.GetNext();
  EXPECT_EQ(inside->Add(&evening.pi, false), nullptr);
  // A head whose chain was released has nothing to add to.
  head.Done();
  EXPECT_TRUE(head.IsHead());
  // A new node accepts its first Add, but after Done the node remains a head without a successor,
  // and Add refuses it.
  EXPECT_EQ(head.Add(&noon.pi, false), nullptr);
  // The observer is removed while traces still exists, so no later trace can reach a destroyed
  // vector.
  SetEpgTraceObserver(nullptr, nullptr);
  EXPECT_EQ(traces, (std::vector<std::string>{
                        "CEPGProgramming::Add - Chain is broken! Dummy entry already has m_pNext.",
                        "CEPGProgramming::Add - Chain is broken! Dummy entry has no m_pNext."}));
}

TEST(EpgProgrammingTest, ALongChainIsBuiltAndReleasedOneNodeAtATime) {
  // Fifty thousand programmes, each earlier than the one before, so that
  // every one goes to the front; the chain is walked and released without
  // nesting a call per node.
  std::vector<SProgramme> many;
  many.reserve(50000);
  for (int i = 50000; i > 0; --i) {
    // 24 starts share a day, so each i has its own start: 50000 gives day 42083 at 08:00 and 1
    // gives day 40000 at 01:00. At hour 23 the stop wraps to 00:00, which lies on the next day.
    const DWORD day = (40000u + static_cast<DWORD>(i / 24)) << 16;
    const int hour = i % 24;
    many.emplace_back(day | static_cast<DWORD>(Bcd(hour) << 8),
                      static_cast<WORD>(Bcd((hour + 1) % 24) << 8), "P");
  }
  auto chain = std::make_unique<CEPGProgramming>();
  for (const SProgramme& p : many) ASSERT_NE(chain->Add(&p.pi, false), nullptr);
  std::size_t count = 0;
  DWORD previousStart = 0;
  for (CEPGProgramming* node = chain->GetNext(); node; node = node->GetNext()) {
    // The strict comparison also catches a node that appears twice.
    EXPECT_GT(node->GetData()->start, previousStart);
    previousStart = node->GetData()->start;
    ++count;
  }
  EXPECT_EQ(count, many.size());
  chain.reset();
}

}  // namespace epg_programming_test

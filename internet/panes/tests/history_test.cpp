/*
 * Checks the browsing history from its text lines up to the grouped tree. Lines are parsed into
 * visits, visits are named by period and grouped by host, and CHistoryFile loads and appends them
 * on disk. The current time is passed in as kNow throughout, and the fixture sets the time zone to
 * UTC, so the expected day names do not depend on the machine or the day of the run.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>

#include "internet/panes/history_file.h"
#include "internet/panes/history_tree.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;

// Wednesday 2026-12-16 12:00 UTC; the tests read local time as UTC.
constexpr std::int64_t kNow = 1797422400;
constexpr std::int64_t kDay = 86400;

// Switches the process to UTC for one test and puts the old zone back afterwards. The value is
// copied into a string because setenv may invalidate the pointer from getenv.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = getenv("TZ")) saved = tz;
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again; a changed variable alone need not reach localtime.
    tzset();
  }
  void TearDown() override {
    // A zone that was not set is removed again, since an empty TZ is not the same as none.
    if (saved.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", saved.c_str(), 1);
    }
    tzset();
  }
  std::string saved;
};

TEST_F(HistoryTest, DamagedLinesAreSkipped) {
  struct Case {
    const char* line;
    bool ok;
    HistoryVisit visit;
  } cases[] = {
      {"100\thttp://h/a\tA page", true, {100, "http://h/a", "A page"}},
      {"100\thttp://h/a\t", true, {100, "http://h/a", ""}},
      {"100\thttp://h/a\tCaf\xC3\xA9\r", true, {100, "http://h/a", "Caf\xC3\xA9"}},
      {"100\thttp://h/a\ttitle\twith tab", false, {}},
      {"100\thttp://h/a", false, {}},
      {"\thttp://h/a\tt", false, {}},
      {"-5\thttp://h/a\tt", false, {}},
      {"12x\thttp://h/a\tt", false, {}},
      {"100\t\tt", false, {}},
      {"100\thttp://h/a\tbad \xC3", false, {}},
      {"100\thttp://h/a\tover long \xC0\xAF", false, {}},
      {"1234567890123456\thttp://h/a\tt", false, {}},
      {"", false, {}},
  };
  // A line needs exactly three fields parted by tabs, with a time of digits and an address; the
  // title may be empty, but its tab may not be missing. A final \r is dropped. Broken UTF-8 is
  // refused, whether cut short (\xC3) or over long (\xC0\xAF).
  for (const Case& c : cases) {
    HistoryVisit visit;
    EXPECT_EQ(ParseHistoryLine(c.line, &visit), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(visit, c.visit) << c.line;
    }
  }
  // Tabs and line ends of a title never split a line.
  HistoryVisit parsed;
  // Formatting turns the tab and the line end into spaces, so the line still has three fields.
  ASSERT_TRUE(ParseHistoryLine(FormatHistoryLine({7, "http://h/", "a\tb\nc"}), &parsed));
  EXPECT_EQ(parsed.title, "a b c");
}

TEST_F(HistoryTest, PeriodsFollowTheLocalCalendar) {
  struct Case {
    std::int64_t seconds;
    const char* period;
  } cases[] = {
      {kNow, "Today"},
      {kNow - 12 * 3600, "Today"},          // midnight
      {kNow - 12 * 3600 - 1, "Tuesday"},    // one second before it
      {kNow + kDay, "Today"},               // a clock set back
      {kNow - 6 * kDay, "Thursday"},
      {kNow - 7 * kDay, "Last Week"},
      {kNow - 13 * kDay, "Last Week"},
      {kNow - 14 * kDay, "2 Weeks Ago"},
      {kNow - 21 * kDay, "3 Weeks Ago"},
      {kNow - 28 * kDay, ""},
  };
  // Age counts in calendar days, not in spans of 24 hours: 12 hours and 1 second before noon is
  // already Tuesday. Six days back still gives a weekday, 7 and 13 are "Last Week", 14 and 21
  // count the weeks, and 28 has no name.
  for (const Case& c : cases) EXPECT_EQ(HistoryPeriodName(c.seconds, kNow), c.period) << c.seconds;
}

TEST_F(HistoryTest, TheTreeGroupsByPeriodAndHostAndTitlesOpenTheirFirstAddress) {
  const std::vector<HistoryVisit> visits = {
      {kNow - 2 * kDay, "http://news.example/a", "Same"},
      {kNow - 3600, "http://Pics.example:8080/gallery/", "Gallery"},
      {kNow - 60, "http://news.example/b", "Same"},
      {kNow - 30, "file:///home/me/page.html", ""},
      {kNow - 20, "http://pics.example:8080/gallery/", "Gallery, renamed"},
  };
  const HistoryTree tree = BuildHistoryTree(visits, kNow);
  ASSERT_EQ(tree.periods.size(), 2u);
  EXPECT_EQ(tree.periods[0].name, "Today");
  EXPECT_EQ(tree.periods[1].name, "Monday");
  const std::vector<HistoryHost>& today = tree.periods[0].hosts;
  ASSERT_EQ(today.size(), 3u);
  // A file: address has no host and is grouped under this name; its page has no title, so the
  // address stands in.
  EXPECT_EQ(today[0].name, "My Computer");
  EXPECT_EQ(today[0].pages, (std::vector<HistoryPage>{{"file:///home/me/page.html", "file:///home/me/page.html"}}));
  EXPECT_EQ(today[1].name, "news.example");
  // The host is put in lower case and loses its port, so "Pics.example:8080" lands here too.
  EXPECT_EQ(today[2].name, "pics.example");
  // The host folder joins both spellings; each address once.
  EXPECT_EQ(today[2].pages.size(), 2u);
  // Two addresses share this title; the one that comes first in the visits wins, though the other
  // was visited later.
  EXPECT_EQ(tree.urlByTitle.at("Same"), "http://news.example/a");
}

TEST_F(HistoryTest, TheFileKeepsThreeWeeksAndAppendsVisits) {
  const std::filesystem::path folder = MakeTempDir("history");
  const std::string path = (folder / kHistoryFileName).string();
  {
    // The inner block closes the stream, so the text is on disk before Load reads it.
    std::ofstream out(path, std::ios::binary);
    out << (kNow - 30 * kDay) << "\thttp://old/\tOld\n"
        << "garbage line\n"
        << (kNow - kDay) << "\thttp://h/y\tYesterday\n";
  }
  CHistoryFile file(path);
  EXPECT_EQ(file.Load(kNow), (std::vector<HistoryVisit>{{kNow - kDay, "http://h/y", "Yesterday"}}));
  ASSERT_TRUE(file.Append({kNow, "http://h/t", "Now"}, kNow));
  // The stale and damaged lines made the append rewrite the file.
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, std::to_string(kNow - kDay) + "\thttp://h/y\tYesterday\n" + std::to_string(kNow) + "\thttp://h/t\tNow\n");
  // A new object has to read the visits back from disk, not from memory.
  CHistoryFile again(path);
  EXPECT_EQ(again.Load(kNow).size(), 2u);
}

TEST_F(HistoryTest, AFileOfMoreThanTenThousandVisitsKeepsTheLast) {
  std::string text;
  // The times end one second before kNow, so no visit is too old and only the limit on the number
  // cuts: the first 50 of 10050 go, and number 50 becomes the front.
  for (int i = 0; i < 10050; ++i) text += std::to_string(kNow - 10050 + i) + "\thttp://h/" + std::to_string(i) + "\t\n";
  const std::vector<HistoryVisit> visits = ParseHistoryText(text, kNow);
  ASSERT_EQ(visits.size(), kHistoryMaxVisits);
  EXPECT_EQ(visits.front().address, "http://h/50");
  EXPECT_EQ(visits.back().address, "http://h/10049");
}

}  // namespace

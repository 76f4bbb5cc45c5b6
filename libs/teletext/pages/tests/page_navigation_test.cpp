// Navigation: page numbers and commands, the search for a page that has
// not arrived, the clock of row 0, the history, subpages and hold, and the
// coloured keys over FLOF links and the TOP row.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/teletext/pages/tests/page_test_support.h"

namespace page_navigation_test {

using page_test::SDisplayLog;
using page_test::SendHeader;
using page_test::SendPage;
using page_test::SPage;

// Each test drives a fresh store and reads the outcome from a log of what the store told its
// display: pages shown, page numbers announced, headers and status bits. Pages enter either
// directly through Store, or through SendPage and SendHeader as if received. A test then calls
// Navigate and checks both its result code and the log. The log keeps growing through a test, so a
// check that nothing happened needs it cleared, or its size noted, beforehand.
class PageNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<CTtxPageDB>();
    display.Attach(*store);
  }
  // Members are destroyed in reverse order, so the display would go before the store, which still
  // calls its display while being destroyed. Dropping the store here keeps the log alive for those
  // calls.
  void TearDown() override { store.reset(); }

  // A failed ASSERT leaves only this helper, not the test that called it.
  void Store(const std::vector<int>& pages) {
    for (int number : pages) {
      SPage page(number);
      ASSERT_EQ(store->DB_PageStore(page.get()), S_OK) << std::hex << number;
    }
  }
  // 0 stands for nothing shown and cannot be mistaken for a page, since page numbers begin at
  // 0x100.
  int Shown() const { return display.shown.empty() ? 0 : display.Last().pageNumber; }

  std::unique_ptr<CTtxPageDB> store;
  SDisplayLog display;
};

// The result code tells three outcomes apart: S_OK shows a page at once, E_FAIL asks for a page
// that is not stored, and S_FALSE leaves the display alone.
TEST_F(PageNavigationTest, CommandsGoWhereTheTableSays) {
  struct SCase {
    const char* what;
    std::vector<int> stored;
    // With 0 here the command meets a store that has shown no page yet.
    int current;
    int page;
    int command;
    HRESULT result;
    int shown;      // the page shown, 0: none
    int requested;  // the page asked for, 0: none
  };
  // Page numbers are hexadecimal with decimal digits, so stepping carries by tens: 0x109 goes to
  // 0x110, not 0x10A, and 0x199 goes to 0x200. The directions differ when no other page is stored:
  // next from 0x150 asks for 0x100, while previous asks for nothing. A typed target only has to
  // lie in 0x100 to 0x8FF, so 0x8FF is searched for although no step leads to it. The unknown
  // command comes with a valid target, 0x200, which must not be asked for.
  const SCase cases[] = {
      {"a stored page", {0x123}, 0, 0x123, kNavGoTo, S_OK, 0x123, 0},
      {"a missing page", {0x123}, 0, 0x124, kNavGoTo, E_FAIL, 0, 0x124},
      {"next from 899 wraps to 100", {0x100, 0x899}, 0x899, 0, kNavNextPage, S_OK, 0x100, 0},
      {"next finds the later page", {0x100, 0x898, 0x899}, 0x898, 0, kNavNextPage, S_OK, 0x899, 0},
      {"next without a later page asks for 100", {0x150}, 0x150, 0, kNavNextPage, E_FAIL, 0, 0x100},
      {"next carries units into tens", {0x109, 0x110}, 0x109, 0, kNavNextPage, S_OK, 0x110, 0},
      {"next carries tens into the magazine", {0x199, 0x200}, 0x199, 0, kNavNextPage, S_OK, 0x200, 0},
      {"short code 1 is next page", {0x199, 0x200}, 0x199, 0, 1, S_OK, 0x200, 0},
      {"previous from 100 continues at 899", {0x100, 0x899}, 0x100, 0, kNavPreviousPage, S_OK, 0x899, 0},
      {"previous borrows from the tens", {0x109, 0x110}, 0x110, 0, kNavPreviousPage, S_OK, 0x109, 0},
      {"previous borrows from the magazine", {0x199, 0x200}, 0x200, 0, 2, S_OK, 0x199, 0},
      {"previous with nothing before", {0x150}, 0x150, 0, kNavPreviousPage, S_FALSE, 0, 0},
      {"red without key map or TOP row", {0x100}, 0x100, 0, kNavRed, S_FALSE, 0, 0},
      {"link 5 without a link", {0x100}, 0x100, 0, kNavLink5, S_FALSE, 0, 0},
      {"next subpage of a page without", {0x100}, 0x100, 0, kNavNextSubpage, S_FALSE, 0, 0},
      {"history back with one page", {0x100}, 0x100, 0, kNavHistoryBack, S_FALSE, 0, 0},
      {"target 900", {0x100}, 0, 0x900, kNavGoTo, S_FALSE, 0, 0},
      {"target 0FF", {0x100}, 0, 0x0FF, kNavGoTo, S_FALSE, 0, 0},
      {"target 8FF is asked for", {0x100}, 0, 0x8FF, kNavGoTo, E_FAIL, 0, 0x8FF},
      {"command 4005", {0x100}, 0x100, 0, kNavNothing, S_FALSE, 0, 0},
      {"short code 5", {0x100}, 0x100, 0, 5, S_FALSE, 0, 0},
      {"unknown command", {0x100}, 0x100, 0x200, 0x4010, S_FALSE, 0, 0},
  };
  for (const SCase& c : cases) {
    // Called by hand so that no row sees the pages, history or search of the row before. The store
    // made by the framework is simply replaced, and the framework's own TearDown later resets an
    // empty pointer.
    SetUp();
    Store(c.stored);
    if (c.current != 0) {
      ASSERT_EQ(store->Navigate(c.current, kNavGoTo), S_OK) << c.what;
    }
    // Going to the current page has already logged a page and a number. Without clearing, rows
    // that expect nothing would find those entries.
    display.shown.clear();
    display.numbers.clear();
    EXPECT_EQ(store->Navigate(c.page, c.command), c.result) << c.what;
    EXPECT_EQ(Shown(), c.shown) << c.what;
    // A search is announced with its number and the page-shown bit off. A page found is announced
    // with searched at -1 and the bit on.
    if (c.requested != 0) {
      ASSERT_FALSE(display.numbers.empty()) << c.what;
      EXPECT_EQ(display.numbers.back().number, c.requested) << c.what;
      EXPECT_EQ(display.numbers.back().searching, 1) << c.what;
      EXPECT_EQ(display.status & kStatusPageShown, 0u) << c.what;
    } else if (c.shown != 0) {
      EXPECT_EQ(display.numbers.back().number, c.shown) << c.what;
      EXPECT_EQ(display.numbers.back().searched, -1) << c.what;
      EXPECT_EQ(display.status & kStatusPageShown, kStatusPageShown) << c.what;
    } else {
      EXPECT_TRUE(display.numbers.empty()) << c.what;
    }
    TearDown();
  }
}

// The clock goes to row 0 only once two headers in a row carry it; while a
// page is searched for, every header goes out whole.
TEST_F(PageNavigationTest, AClockIsShownOnlyOnceTwoHeadersCarryIt) {
  // The text before the clock is 32 characters long, so the clock fills columns 32 to 39, the end
  // of the 40-column row.
  auto header = [](const std::string& clock) {
    SPage page(0x101);
    page.SetRow(0, "        CORVALA 101  Mon 01 Jan " + clock);
    return page;
  };
  // Each clock differs from the one before, so none is confirmed and no header reaches the
  // display.
  for (const char* clock : {"10:00:00", "10:00:01", "10:00:02", "10:00:03"}) {
    SPage page = header(clock);
    ASSERT_EQ(SendHeader(*store, page), S_OK);
  }
  EXPECT_TRUE(display.headers.empty());
  SPage twice = header("10:00:04");
  twice.record.nationalOption = 2;
  // The first copy differs from 10:00:03 and only becomes the candidate; the second matches it and
  // is shown.
  SendHeader(*store, twice);
  SendHeader(*store, twice);
  ASSERT_EQ(display.headers.size(), 1u);
  EXPECT_EQ(display.headers[0].nationalOption, 2);
  EXPECT_FALSE(display.headers[0].searching);
  EXPECT_EQ(display.headers[0].row, std::vector<BYTE>(twice.cells.begin(), twice.cells.begin() + 40));
  SendHeader(*store, twice);  // already shown
  EXPECT_EQ(display.headers.size(), 1u);
  // A page shown afterwards carries the confirmed clock.
  SPage page(0x150);
  // The page brings an impossible clock of its own, so finding 10:00:04 in the shown row proves
  // that the store wrote over it.
  page.SetRow(0, std::string(32, '-') + "99:99:99");
  ASSERT_EQ(store->DB_PageStore(page.get()), S_OK);
  ASSERT_EQ(store->Navigate(0x150, kNavGoTo), S_OK);
  EXPECT_EQ(page_test::RowOf(display.Last().cells, 0).substr(32), "10:00:04");

  // Page 777 is not stored, so a search begins. The two headers that follow carry different
  // clocks, yet both go out, which makes three with the confirmed one.
  ASSERT_EQ(store->Navigate(0x777, kNavGoTo), E_FAIL);
  for (const char* clock : {"10:00:05", "10:00:06"}) {
    SPage searching = header(clock);
    SendHeader(*store, searching);
  }
  ASSERT_EQ(display.headers.size(), 3u);
  EXPECT_TRUE(display.headers[1].searching);
  EXPECT_EQ(page_test::RowOf(display.headers[2].row, 0).substr(32), "10:00:06");
}

// 100 pages are kept: the oldest goes when a new one comes (it used to be
// refused for good). Back then a new page drops the pages ahead.
TEST_F(PageNavigationTest, HistoryKeepsTheLastHundredPages) {
  std::vector<int> pages;
  // Turns a counter into page numbers with decimal digits: 57 gives 0x157 and 119 gives 0x219. All
  // 120 are distinct, so every visit makes its own history entry.
  for (int i = 0; i < 120; ++i) pages.push_back(0x100 + (i / 10 % 10) * 16 + i % 10 + (i / 100) * 256);
  Store(pages);
  for (int number : pages) ASSERT_EQ(store->Navigate(number, kNavGoTo), S_OK);
  EXPECT_EQ(display.status & (kStatusHistoryBack | kStatusHistoryForward), kStatusHistoryBack);
  // Of 120 visits the entries 20 to 119 remain. The newest is already on display, so 99 steps back
  // lead to pages[20], which is 0x120.
  for (int back = 1; back <= 99; ++back) {
    ASSERT_EQ(store->Navigate(0, kNavHistoryBack), S_OK) << back;
    ASSERT_EQ(Shown(), pages[static_cast<std::size_t>(119 - back)]) << back;
  }
  EXPECT_EQ(Shown(), pages[20]);
  EXPECT_EQ(display.status & (kStatusHistoryBack | kStatusHistoryForward), kStatusHistoryForward);
  display.shown.clear();
  EXPECT_EQ(store->Navigate(0, kNavHistoryBack), S_FALSE);  // the first entry
  EXPECT_TRUE(display.shown.empty());
  for (int forward = 1; forward <= 99; ++forward) ASSERT_EQ(store->Navigate(0, kNavHistoryForward), S_OK);
  EXPECT_EQ(Shown(), pages[119]);
  EXPECT_EQ(display.status & (kStatusHistoryBack | kStatusHistoryForward), kStatusHistoryBack);
  EXPECT_EQ(store->Navigate(0, kNavHistoryForward), S_FALSE);  // the newest

  // Back twice, then a new page: the two ahead are gone.
  ASSERT_EQ(store->Navigate(0, kNavHistoryBack), S_OK);
  ASSERT_EQ(store->Navigate(0, kNavHistoryBack), S_OK);
  EXPECT_EQ(Shown(), pages[117]);
  EXPECT_EQ(display.status & kStatusHistoryForward, kStatusHistoryForward);
  // pages[5] fell out of the history long ago, so it comes in as a new entry after pages[117],
  // replacing 118 and 119.
  ASSERT_EQ(store->Navigate(pages[5], kNavGoTo), S_OK);
  EXPECT_EQ(display.status & kStatusHistoryForward, 0u);
  EXPECT_EQ(store->Navigate(0, kNavHistoryForward), S_FALSE);
  ASSERT_EQ(store->Navigate(0, kNavHistoryBack), S_OK);
  EXPECT_EQ(Shown(), pages[117]);
  ASSERT_EQ(store->Navigate(0, kNavHistoryBack), S_OK);
  EXPECT_EQ(Shown(), pages[116]);
  // A page shown twice in a row is one entry.
  int top = 0;
  // This moves the position from pages[116] on to pages[117], so the push below offers the page
  // that is already current.
  ASSERT_EQ(store->HistoryForward(&top), S_OK);
  EXPECT_EQ(top, pages[117]);
  EXPECT_EQ(store->PushHistory(pages[117]), S_FALSE);
}

// Stepping through subpages holds the one chosen; a page number releases
// hold.
TEST_F(PageNavigationTest, SubpagesHoldAndAPageNumberReleasesIt) {
  // The subpages are received before page 100 is asked for, so all three are there to step
  // through.
  for (int subcode : {1, 2, 3}) {
    SPage page(0x100, subcode);
    ASSERT_EQ(SendPage(*store, page), S_OK);
  }
  ASSERT_EQ(store->Navigate(0x100, kNavGoTo), S_OK);
  ASSERT_EQ(store->Navigate(0, kNavNextSubpage), S_OK);
  EXPECT_EQ(display.Last().subcode, 1);
  ASSERT_EQ(store->Navigate(0, kNavNextSubpage), S_OK);
  EXPECT_EQ(display.Last().subcode, 2);
  const std::size_t shown = display.shown.size();
  // A new copy of subpage 3 arrives while subpage 2 is held, and the display must not change.
  SPage fresh(0x100, 3);
  ASSERT_EQ(SendPage(*store, fresh), S_OK);
  EXPECT_EQ(display.shown.size(), shown);  // held
  ASSERT_EQ(store->Navigate(0, kNavPreviousSubpage), S_OK);
  EXPECT_EQ(display.Last().subcode, 1);
  ASSERT_EQ(store->Navigate(0, 4), S_OK);  // short code: previous subpage, wrapping
  EXPECT_EQ(display.Last().subcode, 3);

  ASSERT_EQ(store->Navigate(0x100, kNavGoTo), S_OK);
  const std::size_t released = display.shown.size();
  // With hold released, a subpage that arrives for the shown page is displayed at once.
  SPage again(0x100, 1);
  ASSERT_EQ(SendPage(*store, again), S_OK);
  EXPECT_EQ(display.shown.size(), released + 1);
  EXPECT_EQ(display.Last().subcode, 1);
}

// FLOF: each key follows its link by the key map; link 5 and 6 their own.
TEST_F(PageNavigationTest, ColouredKeysFollowTheFlofLinks) {
  // Every link target except 0x399 is stored, so link 6 alone ends in a search and leaves page 300
  // on display.
  Store({0x301, 0x200, 0x850, 0x302, 0x100});
  SPage page(0x300);
  page.SetRow(24, "\x01" "NEXT \x02" "NEWS \x03" "TRAVEL \x06" "MORE");
  const int links[6] = {0x301, 0x200, 0x850, 0x302, 0x100, 0x399};
  for (int i = 0; i < 6; ++i) page.record.flofLinks[i] = links[i];
  ASSERT_EQ(store->DB_PageStore(page.get()), S_OK);
  struct SCase {
    int command;
    HRESULT result;
    int shown;
  };
  const SCase cases[] = {{kNavRed, S_OK, 0x301},   {kNavGreen, S_OK, 0x200}, {kNavYellow, S_OK, 0x850},
                         {kNavBlue, S_OK, 0x302},  {kNavLink5, S_OK, 0x100}, {kNavLink6, E_FAIL, 0x300}};
  for (const SCase& c : cases) {
    // Links belong to the shown page, so each key has to start from 300 again.
    ASSERT_EQ(store->Navigate(0x300, kNavGoTo), S_OK);
    // The digits pair red, green, yellow and blue with links 1 to 4 in that order.
    EXPECT_EQ(display.Last().keyMap, 0x1234);
    EXPECT_EQ(store->Navigate(0, c.command), c.result) << std::hex << c.command;
    EXPECT_EQ(Shown(), c.shown) << std::hex << c.command;
  }
  EXPECT_EQ(display.numbers.back().number, 0x399);  // asked for

  // A key whose link is missing does nothing.
  SPage sparse(0x310);
  // Row 24 has a text for green, but only the first link is set.
  sparse.SetRow(24, "\x01" "NEXT \x02" "NEWS");
  sparse.record.flofLinks[0] = 0x301;
  ASSERT_EQ(store->DB_PageStore(sparse.get()), S_OK);
  ASSERT_EQ(store->Navigate(0x310, kNavGoTo), S_OK);
  EXPECT_EQ(store->Navigate(0, kNavGreen), S_FALSE);
  EXPECT_EQ(Shown(), 0x310);
}

// TOP: red and green step pages, yellow and blue go to the titled pages
// around the shown one.
TEST_F(PageNavigationTest, ColouredKeysFollowTheTopRow) {
  // Page 300 gets a title below but is not stored; a title alone makes it a target for blue.
  Store({0x100, 0x149, 0x150, 0x151, 0x200});
  for (auto [number, title] : {std::pair{0x100, "INDEX"}, {0x200, "NEWS"}, {0x300, "SPORT"}}) {
    ASSERT_EQ(store->AddTitle(number >> 8, number & 0xFF, title), S_OK);
  }
  // An AIT page without entries makes TOP count as seen, while the titles still come from
  // AddTitle.
  SPage ait(0x1F2);
  ait.record.rowMask = kRowMaskOpened;
  SendPage(*store, ait);
  struct SCase {
    int command;
    HRESULT result;
    int shown;
  };
  const SCase cases[] = {
      {kNavRed, S_OK, 0x149}, {kNavGreen, S_OK, 0x151}, {kNavYellow, S_OK, 0x100}, {kNavBlue, S_OK, 0x200}};
  for (const SCase& c : cases) {
    ASSERT_EQ(store->Navigate(0x150, kNavGoTo), S_OK);
    // The store itself puts the title of page 100 into row 24; that is the page yellow leads to.
    EXPECT_EQ(page_test::RowOf(display.Last().cells, 24).substr(13, 5), "INDEX");
    EXPECT_EQ(store->Navigate(0, c.command), c.result) << std::hex << c.command;
    EXPECT_EQ(Shown(), c.shown) << std::hex << c.command;
  }
  // On 200 blue wraps to the first titled page... past 300, which is
  // asked for first.
  ASSERT_EQ(store->Navigate(0x200, kNavGoTo), S_OK);
  EXPECT_EQ(store->Navigate(0, kNavBlue), E_FAIL);
  EXPECT_EQ(display.numbers.back().number, 0x300);
}

TEST_F(PageNavigationTest, ShowStoredPageShowsHoldsAndRecords) {
  EXPECT_EQ(store->ShowStoredPage(nullptr, false, true, true), S_FALSE);
  SPage bare(0x123);
  bare.record.data = nullptr;
  EXPECT_EQ(store->ShowStoredPage(bare.get(), false, true, true), S_FALSE);
  Store({0x123, 0x124});
  SPage page(0x123);
  // The store holds its own copy of page 123 without this text, so the check below shows that the
  // caller's cells are displayed.
  page.SetRow(1, "GIVEN BY THE CALLER");
  ASSERT_EQ(store->ShowStoredPage(page.get(), true, true, true), S_OK);
  EXPECT_EQ(display.Last().pageNumber, 0x123);
  EXPECT_EQ(page_test::RowOf(display.Last().cells, 1).substr(0, 19), "GIVEN BY THE CALLER");
  EXPECT_EQ(display.Last().clear, 1u);
  EXPECT_EQ(display.status & kStatusPageShown, kStatusPageShown);
  // It went into the history.
  ASSERT_EQ(store->Navigate(0x124, kNavGoTo), S_OK);
  // Going back from 124 can reach 123 only if ShowStoredPage recorded it, since Navigate was never
  // called for it.
  ASSERT_EQ(store->Navigate(0, kNavHistoryBack), S_OK);
  EXPECT_EQ(Shown(), 0x123);
}

}  // namespace page_navigation_test

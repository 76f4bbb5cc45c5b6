// The page store fed with the decoder's events as the engine routes them:
// storing and its refusals, the index, retrieving, subtitle and newsflash
// lists, links, the shown page on arrival, TOP and FLOF data, stations and
// their files, the busy flag of the chains, and both threads at once.

#include <gtest/gtest.h>
#include <libzvbi.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "libs/teletext/pages/tests/page_test_support.h"
#include "platform/com/task_memory.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/test_support.h"

namespace page_store_test {

using page_test::SDisplayLog;
using page_test::SendHeader;
using page_test::SendPage;
using page_test::SendReset;
using page_test::SendStation;
using page_test::SPage;

class PageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::MakeTempDir("store");
    store = std::make_unique<CTtxPageDB>();
    store->SetDataFolder(m_folder.c_str());
    display.Attach(*store);
  }
  void TearDown() override { store.reset(); }

  std::filesystem::path DbFile(const std::string& name) const { return m_folder / "db" / (name + ".vtx"); }

  std::filesystem::path m_folder;
  std::unique_ptr<CTtxPageDB> store;
  SDisplayLog display;
};

TEST_F(PageStoreTest, StoringRefusesWhatTheIndexCannotHold) {
  struct SCase {
    int magazine;
    int page;
    bool withData;
    HRESULT expected;
    LONG indexed;
  };
  const SCase cases[] = {
      {1, 0x9A, true, E_FAIL, 0},   // page byte above 0x99
      {1, 0x1A, true, E_FAIL, 0},   // units digit 10
      {0, 0x00, true, E_FAIL, 0},   // magazine 0
      {10, 0x00, true, E_FAIL, 0},  // magazine 10
      {1, 0x23, false, E_FAIL, 0},  // no cells
      {9, 0x23, true, S_OK, 0},     // magazine 9 stores, but has no index entry
      {1, 0x23, true, S_OK, 1},
  };
  for (const SCase& c : cases) {
    SPage page;
    page.record.magazine = c.magazine;
    page.record.page = c.page;
    page.record.rowMask = kRowMaskAll;
    if (!c.withData) page.record.data = nullptr;
    EXPECT_EQ(store->DB_PageStore(page.get()), c.expected) << c.magazine << " " << std::hex << c.page;
    EXPECT_EQ(store->GetSubpageCount(c.magazine, c.page), c.indexed);
  }
  EXPECT_EQ(store->GetPage(9, 0x23, 0), nullptr);
  EXPECT_NE(store->GetPage(1, 0x23, 0), nullptr);
  EXPECT_EQ(display.status & kStatusPageStored, kStatusPageStored);
}

TEST_F(PageStoreTest, SubpagesAreCountedAndRetrievedInTurn) {
  for (int subcode : {2, 1, 3}) {
    SPage page(0x100, subcode);
    ASSERT_EQ(SendPage(*store, page), S_OK);
  }
  SPage single(0x101);
  ASSERT_EQ(store->DB_PageStore(single.get()), S_OK);
  EXPECT_EQ(store->GetSubpageCountOf(0x100), 3);
  EXPECT_EQ(store->GetSubpageCountOf(0x101), 1);
  EXPECT_EQ(store->GetSubpageCountOf(0x102), 0);

  LONG index[CTtxPageIndex::kEntries];
  BYTE status = 0xFF;
  ASSERT_EQ(store->GetStatus(index, &status), S_OK);
  EXPECT_EQ(index[0], 3);
  EXPECT_EQ(index[1], 1);
  EXPECT_EQ(status, 1);  // receiving, no TOP

  SPage out;
  BYTE* cells = out.record.data;
  WORD* links = out.record.cellLinks;
  EXPECT_EQ(store->DB_PageRetrieve(1, 0x00, 0, nullptr), S_FALSE);
  EXPECT_EQ(store->DB_PageRetrieve(1, 0x02, 0, out.get()), E_FAIL);
  const int expected[] = {1, 2, 3, 1};
  for (int subpage : expected) {
    ASSERT_EQ(store->DB_PageRetrieve(1, 0x00, -1, out.get()), S_OK);
    EXPECT_EQ(out.record.subcode, subpage);
    EXPECT_EQ(out.Row(1).substr(0, 17), "PAGE 100 SUB 000" + std::to_string(subpage));
    EXPECT_EQ(out.record.data, cells);
    EXPECT_EQ(out.record.cellLinks, links);
  }
  ASSERT_EQ(store->DB_PageRetrieve(1, 0x00, -2, out.get()), S_OK);
  EXPECT_EQ(out.record.subcode, 3);
  ASSERT_EQ(store->DB_PageRetrieve(1, 0x00, 2, out.get()), S_OK);
  EXPECT_EQ(out.record.subcode, 2);
  ASSERT_EQ(store->DB_PageRetrieve(1, 0x00, 0, out.get()), S_OK);
  EXPECT_EQ(out.record.maxSubpage, 3);
  // Retrieving records the page in the history.
  EXPECT_EQ(display.status & kStatusHistoryBack, kStatusHistoryBack);
}

TEST_F(PageStoreTest, RetrievedPagesCarryTheConfirmedClock) {
  SPage page(0x150);
  page.SetRow(0, std::string(32, 'H') + "10:00:00");
  ASSERT_EQ(store->DB_PageStore(page.get()), S_OK);
  SPage out;
  ASSERT_EQ(store->DB_PageRetrieve(1, 0x50, 0, out.get()), S_OK);
  EXPECT_EQ(out.Row(0).substr(32), "10:00:00");  // no clock confirmed yet

  SPage header(0x101);
  header.SetRow(0, std::string(32, 'h') + "21:43:07");
  SendHeader(*store, header);
  SendHeader(*store, header);
  ASSERT_EQ(store->DB_PageRetrieve(1, 0x50, 0, out.get()), S_OK);
  EXPECT_EQ(out.Row(0), std::string(32, 'H') + "21:43:07");
  // The stored page keeps its own clock.
  EXPECT_EQ(page_test::RowOf(std::vector<BYTE>(store->GetPage(1, 0x50, 0)->data,
                                               store->GetPage(1, 0x50, 0)->data + kTextpageDataBytes),
                             0)
                .substr(32),
            "10:00:00");
}

TEST_F(PageStoreTest, SubtitleAndNewsflashPagesAreListedOnce) {
  tSubtitlePages* lists = reinterpret_cast<tSubtitlePages*>(1);
  EXPECT_EQ(store->GetSubtitleLists(&lists), E_FAIL);
  EXPECT_EQ(lists, nullptr);

  SPage subtitle(0x888, 0, kControlSubtitle);
  subtitle.record.nationalOption = 4;
  SPage newsflash(0x150, 0, kControlNewsflash | kControlSubtitle);
  SPage plain(0x100);
  for (SPage* page : {&subtitle, &plain, &subtitle, &newsflash, &newsflash}) ASSERT_EQ(SendPage(*store, *page), S_OK);
  EXPECT_EQ(store->AddSubtitlePage(0x123, 0, kControlUpdate), E_FAIL);
  EXPECT_EQ(store->AddSubtitlePage(0x888, 0, kControlSubtitle), S_FALSE);

  ASSERT_EQ(store->GetSubtitleLists(&lists), S_OK);
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->subtitleCount, 1);
  ASSERT_EQ(lists->newsflashCount, 1);
  EXPECT_EQ(lists->subtitles[0].pageNumber, 0x888);
  EXPECT_EQ(lists->subtitles[0].nationalOption, 4);
  EXPECT_EQ(lists->subtitles[0].controlBits, kControlSubtitle);
  EXPECT_EQ(lists->newsflashes[0].pageNumber, 0x150);
  EXPECT_EQ(lists->newsflashes[0].controlBits, kControlNewsflash | kControlSubtitle);
  CoTaskMemFree(lists->subtitles);
  CoTaskMemFree(lists->newsflashes);
  CoTaskMemFree(lists);

  // Only newsflashes: the subtitle array is none.
  store->Reset(false, false);
  ASSERT_EQ(store->AddSubtitlePage(0x151, 0, kControlNewsflash), S_OK);
  ASSERT_EQ(store->GetSubtitleLists(&lists), S_OK);
  EXPECT_EQ(lists->subtitleCount, 0);
  EXPECT_EQ(lists->subtitles, nullptr);
  EXPECT_EQ(lists->newsflashCount, 1);
  CoTaskMemFree(lists->newsflashes);
  CoTaskMemFree(lists);
}

TEST_F(PageStoreTest, ThreeDigitNumbersOfStoredPagesBecomeLinks) {
  for (int number : {0x123, 0x456, 0x899}) {
    SPage page(number);
    ASSERT_EQ(store->DB_PageStore(page.get()), S_OK);
  }
  SPage page(0x200);
  page.SetRow(3, "SEE 123, 4567, 0123 OR 456 AND 124   899");
  page.SetRow(5, "P123 \xB4" "56 923");  // a parity bit on a digit
  page.SetRow(24, "123 456");
  for (WORD& link : page.links) link = 0x7777;
  SPage copy;
  ASSERT_EQ(store->CopyPage(copy.get(), page.get()), S_OK);
  EXPECT_EQ(copy.Row(3), page.Row(3));
  const std::vector<WORD>& links = copy.links;
  auto at = [&links](int row, int column) { return links[static_cast<std::size_t>(row * 40 + column)]; };
  for (int column : {4, 5, 6}) EXPECT_EQ(at(3, column), 0x4123) << column;
  EXPECT_EQ(at(3, 7), 0);
  for (int column = 9; column <= 18; ++column) EXPECT_EQ(at(3, column), 0) << column;  // 4567 and 0123
  for (int column : {23, 24, 25}) EXPECT_EQ(at(3, column), 0x4456) << column;
  for (int column = 31; column <= 33; ++column) EXPECT_EQ(at(3, column), 0) << column;  // 124 is not stored
  for (int column : {37, 38, 39}) EXPECT_EQ(at(3, column), 0x4899) << column;
  for (int column : {1, 2, 3}) EXPECT_EQ(at(5, column), 0x4123) << column;
  for (int column : {5, 6, 7}) EXPECT_EQ(at(5, column), 0x4456) << column;
  for (int column : {9, 10, 11}) EXPECT_EQ(at(5, column), 0) << column;  // magazine 9
  for (int column = 0; column < 40; ++column) EXPECT_EQ(at(24, column), 0) << column;
  // The copy keeps its own buffers; a record without a link table gets
  // none.
  EXPECT_EQ(copy.record.data, copy.cells.data());
  EXPECT_EQ(copy.record.cellLinks, copy.links.data());
  SPage bare(0x200);
  bare.record.cellLinks = nullptr;
  EXPECT_EQ(store->FindLinks(bare.get()), E_FAIL);
}

// A page that arrives while it is asked for is shown at once; the shown
// page follows its new versions unless hold is set.
TEST_F(PageStoreTest, TheRequestedPageIsShownOnArrivalAndHoldKeepsTheShownOne) {
  EXPECT_EQ(store->Navigate(0x150, kNavGoTo), E_FAIL);
  ASSERT_FALSE(display.numbers.empty());
  EXPECT_EQ(display.numbers.back().number, 0x150);
  EXPECT_EQ(display.numbers.back().searching, 1);
  EXPECT_EQ(display.status & kStatusPageShown, 0u);
  display.shown.clear();

  SPage other(0x151);
  ASSERT_EQ(SendPage(*store, other), S_OK);
  EXPECT_TRUE(display.shown.empty());
  SPage first(0x150);
  ASSERT_EQ(SendPage(*store, first), S_OK);
  ASSERT_EQ(display.shown.size(), 1u);
  EXPECT_EQ(display.Last().pageNumber, 0x150);
  EXPECT_EQ(display.Last().clear, 1u);  // nothing was shown before
  EXPECT_EQ(page_test::RowOf(display.Last().cells, 1), first.Row(1));
  EXPECT_EQ(display.numbers.back().number, 0x150);
  EXPECT_EQ(display.numbers.back().searching, 0);
  EXPECT_EQ(display.status & kStatusPageShown, kStatusPageShown);

  SPage second(0x150);
  second.SetRow(1, "SECOND VERSION");
  ASSERT_EQ(SendPage(*store, second), S_OK);
  ASSERT_EQ(display.shown.size(), 2u);
  EXPECT_EQ(display.Last().clear, 0u);
  EXPECT_EQ(page_test::RowOf(display.Last().cells, 1).substr(0, 14), "SECOND VERSION");

  store->SetHold(3);
  SPage third(0x150);
  third.SetRow(1, "THIRD VERSION");
  ASSERT_EQ(SendPage(*store, third), S_OK);
  EXPECT_EQ(display.shown.size(), 2u);
  // Stored all the same.
  EXPECT_EQ(page_test::RowOf(std::vector<BYTE>(store->GetPage(1, 0x50, 0)->data,
                                               store->GetPage(1, 0x50, 0)->data + kTextpageDataBytes),
                             1)
                .substr(0, 13),
            "THIRD VERSION");
  store->SetHold(2);  // bit 0 clear: released
  ASSERT_EQ(SendPage(*store, third), S_OK);
  EXPECT_EQ(display.shown.size(), 3u);
}

// A version that lacks rows takes them from the stored version before it
// is shown.
TEST_F(PageStoreTest, MissingRowsAreFilledFromTheStoredVersion) {
  SPage whole(0x120);
  ASSERT_EQ(SendPage(*store, whole), S_OK);
  ASSERT_EQ(store->Navigate(0x120, kNavGoTo), S_OK);

  SPage part(0x120);
  part.record.rowMask = kRowMaskOpened | (1u << 1) | (1u << 2) | (1u << 3);
  for (int row = 1; row <= 23; ++row) part.SetRow(row, row <= 3 ? "UPDATED" : "");
  display.shown.clear();
  ASSERT_EQ(SendPage(*store, part), S_OK);
  ASSERT_EQ(display.shown.size(), 1u);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(page_test::RowOf(display.Last().cells, row), row <= 3 ? part.Row(row) : whole.Row(row)) << row;
  }
  // The decoder's record is left as it was sent.
  EXPECT_EQ(part.record.rowMask, kRowMaskOpened | (1u << 1) | (1u << 2) | (1u << 3));

  SPage again = part;
  EXPECT_EQ(store->FillMissingRows(again.get()), S_OK);
  EXPECT_EQ(again.record.rowMask & kRowMaskComplete, kRowMaskComplete);
  EXPECT_EQ(again.Row(10), whole.Row(10));
  EXPECT_EQ(store->FillMissingRows(again.get()), S_FALSE);  // complete
  SPage unknown(0x777);
  unknown.record.rowMask = kRowMaskOpened;
  EXPECT_EQ(store->FillMissingRows(unknown.get()), S_FALSE);
}

// The AIT page: titles, status 0x10, TOP seen, and the shown page gets its
// TOP row at once.
TEST_F(PageStoreTest, TopDataRebuildsTheShownPagesRow) {
  SPage page(0x150);
  ASSERT_EQ(SendPage(*store, page), S_OK);
  ASSERT_EQ(store->Navigate(0x150, kNavGoTo), S_OK);
  display.shown.clear();

  SPage btt(0x1F0);
  EXPECT_EQ(SendPage(*store, btt), E_FAIL);  // not stored, not decoded
  EXPECT_EQ(display.status & kStatusTopData, 0u);
  SPage ait(0x1F2);
  ait.record.rowMask = kRowMaskOpened | 2;
  const int nibbles[2][3] = {{1, 0, 0}, {2, 0, 0}};
  const char* titles[2] = {"INDEX", "NEWS"};
  for (int half = 0; half < 2; ++half) {
    BYTE* at = ait.cells.data() + 40 + 20 * half;
    for (int i = 0; i < 8; ++i) at[i] = static_cast<BYTE>(vbi_ham8(i < 3 ? static_cast<unsigned>(nibbles[half][i]) : 0));
    for (int i = 0; i < 12; ++i) at[8 + i] = i < static_cast<int>(std::strlen(titles[half])) ? titles[half][i] : ' ';
  }
  EXPECT_EQ(SendPage(*store, ait), E_FAIL);
  EXPECT_EQ(display.status & kStatusTopData, kStatusTopData);
  BYTE status = 0;
  store->GetStatus(nullptr, &status);
  EXPECT_EQ(status, 3);
  ASSERT_EQ(display.shown.size(), 1u);
  EXPECT_EQ(page_test::RowOf(display.Last().cells, 24).substr(13, 5), "INDEX");
  EXPECT_EQ(page_test::RowOf(display.Last().cells, 24).substr(28, 4), "NEWS");
  EXPECT_EQ(display.Last().links[24 * 40 + 30], 0x4200);
}

// Packet X/27 fills the decoder's record; the shown page's FLOF row then
// gives the keys their targets.
TEST_F(PageStoreTest, Packet27LinksReachTheShownPage) {
  SPage page(0x300);
  page.SetRow(24, "\x01" "NEXT \x02" "NEWS");
  const TtxPacket packet = MakeX27Links(3, {0x301, 0x200, 0x8FF, 0x8FF, 0x100, 0x8FF}, 8);  // page FF: no link
  ASSERT_EQ(store->OnEvent(VBIDATA_EVENT_PACKET27, 0x0101, reinterpret_cast<std::uintptr_t>(page.get()),
                           reinterpret_cast<std::uintptr_t>(packet.data()), 42),
            S_OK);
  EXPECT_EQ(page.record.flofLinks[0], 0x301);
  EXPECT_EQ(page.record.linkControl, 8);
  EXPECT_EQ(store->OnEvent(VBIDATA_EVENT_PACKET27, 0, reinterpret_cast<std::uintptr_t>(page.get()), 0, 42), E_FAIL);
  ASSERT_EQ(SendPage(*store, page), S_OK);
  ASSERT_EQ(store->Navigate(0x300, kNavGoTo), S_OK);
  EXPECT_EQ(display.Last().keyMap, 0x1200);
  EXPECT_EQ(display.Last().links[24 * 40 + 2], 0x4301);
  EXPECT_EQ(display.Last().links[24 * 40 + 8], 0x4200);
  EXPECT_EQ(store->OnEvent(0x23035F80, 0, 0, 0, 0), S_FALSE);  // captions: nothing for the store
}

// A station named by the decoder: its file is loaded once per name and
// CNI; a channel change saves it.
TEST_F(PageStoreTest, StationsLoadTheirFileOnceAndSaveItOnAChannelChange) {
  EXPECT_EQ(SendStation(*store, 0x0101, ""), S_FALSE);
  EXPECT_EQ(SendReset(*store), S_FALSE);  // no CNI yet: nothing to save
  EXPECT_FALSE(std::filesystem::exists(m_folder / "db"));

  ASSERT_EQ(SendStation(*store, 0x0101, "Corvala One"), S_OK);
  char name[64];
  ASSERT_EQ(store->GetStationName(name, sizeof name), S_OK);
  EXPECT_STREQ(name, "Corvala One");
  ASSERT_EQ(store->GetStationName(name, 4), S_OK);
  EXPECT_STREQ(name, "Cor");
  EXPECT_EQ(store->GetStationName(nullptr, 4), S_FALSE);
  EXPECT_EQ(display.numbers.back().number, 0x100);  // navigated to 100
  SPage page(0x100);
  ASSERT_EQ(SendPage(*store, page), S_OK);

  // A file for the station that the same name and CNI do not load.
  {
    CTtxPageDB other;
    SPage extra(0x777);
    ASSERT_EQ(other.DB_PageStore(extra.get()), S_OK);
    ASSERT_EQ(other.SaveFile(DbFile("Corvala One").c_str()), S_OK);
  }
  EXPECT_EQ(SendStation(*store, 0x0101, "Corvala One"), S_FALSE);
  EXPECT_EQ(store->GetSubpageCountOf(0x777), 0);
  // A new CNI with the same name loads it.
  ASSERT_EQ(SendStation(*store, 0x0102, "Corvala One"), S_OK);
  EXPECT_EQ(store->GetSubpageCountOf(0x777), 1);
  EXPECT_EQ(store->GetSubpageCountOf(0x100), 1);

  // The channel change saves every page and clears the store.
  ASSERT_EQ(SendReset(*store), S_OK);
  EXPECT_EQ(store->GetSubpageCountOf(0x100), 0);
  EXPECT_EQ(store->GetStationName(name, sizeof name), E_FAIL);
  BYTE status = 0xFF;
  store->GetStatus(nullptr, &status);
  EXPECT_EQ(status, 0);
  CTtxPageDB reader;
  ASSERT_EQ(reader.LoadFile(DbFile("Corvala One").c_str()), S_OK);
  EXPECT_EQ(reader.GetSubpageCountOf(0x100), 1);
  EXPECT_EQ(reader.GetSubpageCountOf(0x777), 1);
  ASSERT_EQ(reader.GetStationName(name, sizeof name), S_OK);
  EXPECT_STREQ(name, "Corvala One");
}

// While the chains are busy (here: during the display call that clearing
// makes), storing and retrieving fail at once and clearing gives up after
// its waits.
TEST_F(PageStoreTest, BusyChainsRefuseStoringAndRetrievingAtOnce) {
  SPage page(0x100);
  ASSERT_EQ(store->DB_PageStore(page.get()), S_OK);
  std::vector<HRESULT> during;
  display.during = [&](DWORD event) {
    if (event != kPageEventShowPage || !during.empty()) return;
    SPage again(0x101);
    SPage out;
    during.push_back(store->DB_PageStore(again.get()));
    during.push_back(store->DB_PageRetrieve(1, 0x00, 0, out.get()));
    during.push_back(store->DB_PageDone());
  };
  EXPECT_EQ(store->DB_PageDone(), S_OK);
  display.during = nullptr;
  ASSERT_EQ(during.size(), 3u);
  EXPECT_EQ(during[0], E_FAIL);
  EXPECT_EQ(during[1], E_FAIL);
  EXPECT_EQ(during[2], E_FAIL);
  // Free again afterwards.
  SPage later(0x102);
  EXPECT_EQ(store->DB_PageStore(later.get()), S_OK);
}

TEST_F(PageStoreTest, CallbacksAndReset) {
  SDisplayLog second;
  CTtxPageDB bare;
  EXPECT_EQ(bare.Notify(kPageEventStatus, 1, 1, 0, nullptr, 0), E_NOINTERFACE);
  second.Attach(bare, true);
  EXPECT_EQ(bare.Notify(kPageEventStatus, 0x10, 1, 0, nullptr, 0), E_NOINTERFACE);  // A is selected
  bare.SelectCallback(kCallbackSelectB);
  EXPECT_EQ(bare.Notify(kPageEventStatus, 0x10, 1, 0, nullptr, 0), S_OK);
  EXPECT_EQ(second.status, 0x10u);
  bare.SelectCallback(0x11);  // no change
  EXPECT_EQ(bare.SetStatus(0x20, true), S_OK);
  EXPECT_EQ(second.status, 0x30u);
  bare.SelectCallback(kCallbackSelectA);
  EXPECT_EQ(bare.SetStatus(0x20, true), E_NOINTERFACE);

  tTextpage shown;
  std::memset(&shown, 0xAB, sizeof shown);
  EXPECT_EQ(store->GetShownPage(&shown), S_OK);
  EXPECT_EQ(shown.magazine, 0);
  EXPECT_EQ(shown.data, nullptr);
  EXPECT_EQ(store->GetShownPage(nullptr), E_FAIL);


  // Reset drops the request, the current page and the lists.
  SPage page(0x100, 0, kControlSubtitle);
  ASSERT_EQ(SendPage(*store, page), S_OK);
  ASSERT_EQ(store->Navigate(0x100, kNavGoTo), S_OK);
  EXPECT_EQ(store->Navigate(0x200, kNavGoTo), E_FAIL);
  store->Reset(false, false);
  tSubtitlePages* lists = nullptr;
  EXPECT_EQ(store->GetSubtitleLists(&lists), E_FAIL);
  display.shown.clear();
  SPage later(0x200);
  ASSERT_EQ(SendPage(*store, later), S_OK);
  EXPECT_TRUE(display.shown.empty());  // no request pending any more
  // The next page from none: the first stored.
  ASSERT_EQ(store->Navigate(0, kNavNextPage), S_OK);
  EXPECT_EQ(display.Last().pageNumber, 0x100);
}

// The decoder's thread stores while the window's thread navigates: every
// page shown is whole and is the page it says it is.
TEST_F(PageStoreTest, StoringAndNavigatingOnTwoThreadsShowWholePages) {
  std::atomic<bool> done{false};
  std::thread decoder([&] {
    for (int round = 0; round < 40; ++round) {
      for (int i = 0; i < 50; ++i) {
        SPage page(0x100 + ((i / 10) << 4) + i % 10, 0);
        page.SetRow(1, "PAGE " + std::to_string(0x100 + ((i / 10) << 4) + i % 10) + " ROUND " + std::to_string(round));
        SendPage(*store, page);
      }
    }
    done = true;
  });
  int steps = 0;
  while (!done || steps < 200) {
    store->Navigate(0, (steps % 7 == 6) ? kNavPreviousPage : kNavNextPage);
    ++steps;
  }
  decoder.join();
  ASSERT_FALSE(display.shown.empty());
  for (const SDisplayLog::SShown& shown : display.shown) {
    ASSERT_EQ(shown.cells.size(), static_cast<std::size_t>(kTextpageDataBytes));
    const std::string row = page_test::RowOf(shown.cells, 1);
    EXPECT_EQ(row.substr(0, 8), "PAGE " + std::to_string(shown.pageNumber)) << row;
  }
}

}  // namespace page_store_test

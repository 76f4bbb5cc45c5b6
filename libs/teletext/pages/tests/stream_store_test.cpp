// The decoder and the page store together, as the library's engine joins
// them (the decoder's events through ForwardDecoderEvent to OnEvent), on
// libzvbi-made streams with a station table: the index, a requested page,
// hold, missing rows, the subtitle lists, the station's file saved on a
// channel change and loaded again; and the TOP titles and FLOF links
// against libzvbi's own decoding of the same stream.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/teletext/core/channels.h"
#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/core/vbi_decode.h"
#include "libs/teletext/pages/tests/page_test_support.h"
#include "platform/com/task_memory.h"
#include "testing/teletext/channels_file.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"
#include "testing/teletext/store_routing.h"
#include "testing/test_support.h"

namespace stream_store_test {

using page_test::SDisplayLog;
using page_test::SPage;

constexpr unsigned kCorvalaVps = 0x5A1;
constexpr unsigned kCorvalaRegionalVps = 0x5A2;
constexpr unsigned kOtherVps = 0x5A3;
constexpr const char* kCorvalaName = "Corvala Teletext";

class StreamStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::MakeTempDir("stream");
    SChannelsFile table;
    table.entries.push_back({{0, 0, 0, static_cast<WORD>(kCorvalaVps)}, 0x0101, "CORVALA", kCorvalaName});
    table.entries.push_back({{0, 0, 0, static_cast<WORD>(kCorvalaRegionalVps)}, 0x0102, "CORVALA", kCorvalaName});
    table.entries.push_back({{0, 0, 0, static_cast<WORD>(kOtherVps)}, 0x0103, "OTHER", "Other Station"});
    const std::string tableFolder = (m_folder / "table").string() + "/";
    std::filesystem::create_directories(tableFolder);
    ASSERT_TRUE(WriteChannelsDat(tableFolder, MakeChannelsDat(table)));
    ASSERT_EQ(station.LoadChannels(tableFolder.c_str(), nullptr, nullptr, nullptr), S_OK);

    store = std::make_unique<CTtxPageDB>();
    store->SetDataFolder((m_folder / "data").c_str());
    display.Attach(*store);
    routing = std::make_unique<CStoreRouting>(*store);
    decoder = std::make_unique<CVBIDecode>(station, clock, guide);
    ASSERT_EQ(decoder->Init(&ForwardDecoderEvent), S_OK);
    clock.SetSliced();
  }
  void TearDown() override {
    decoder.reset();
    routing.reset();
    store.reset();
  }

  // Feeds frames as sliced records; `after` runs after each frame and
  // ends the feed when it answers false.
  void Feed(const std::vector<SlicedFrame>& frames, const std::function<bool()>& after = nullptr) {
    for (const SlicedFrame& frame : frames) {
      const std::vector<BYTE> records = SlicedRecords(frame);
      ASSERT_EQ(decoder->Decode(records.data(), records.size(), kVbiKindRawLines), S_OK);
      if (after && !after()) return;
    }
  }
  std::filesystem::path StationFile(const std::string& name) const { return m_folder / "data" / "db" / (name + ".vtx"); }
  std::vector<LONG> Index(CTtxPageDB& of) const {
    std::vector<LONG> index(CTtxPageIndex::kEntries);
    of.GetStatus(index.data(), nullptr);
    return index;
  }
  static std::vector<LONG> ExpectedIndex(const SNavigationStreamFacts& facts, int subpages) {
    std::vector<LONG> index(CTtxPageIndex::kEntries, 0);
    for (int number : facts.pages) {
      index[static_cast<std::size_t>(CTtxPageIndex::EntryOf(number >> 8, number & 0xFF))] =
          number == facts.subpagedPage ? subpages : 1;
    }
    return index;
  }
  // The file of a station with one more page added to it.
  void AddPageToFile(const std::filesystem::path& file, int pageNumber) {
    CTtxPageDB scratch;
    ASSERT_EQ(scratch.LoadFile(file.c_str()), S_OK);
    SPage extra(pageNumber);
    ASSERT_EQ(scratch.DB_PageStore(extra.get()), S_OK);
    ASSERT_EQ(scratch.SaveFile(file.c_str()), S_OK);
  }

  std::filesystem::path m_folder;
  CChannels station;
  CFixedClock clock;
  CNullGuideSink guide;
  SDisplayLog display;
  std::unique_ptr<CTtxPageDB> store;
  std::unique_ptr<CStoreRouting> routing;
  std::unique_ptr<CVBIDecode> decoder;
};

// A page asked for before it is sent is shown when it arrives; hold then
// keeps it; every page lands in the index with its subpages; C6 sent twice
// is listed once, C5 with C6 as a newsflash.
TEST_F(StreamStoreTest, RequestedPageHoldIndexAndSubtitleLists) {
  SNavigationStreamFacts facts;
  const std::vector<SlicedFrame> frames = MakeNavigationStream(3, kCorvalaVps, &facts);
  Feed({frames[0]});
  char name[40];
  ASSERT_EQ(store->GetStationName(name, sizeof name), S_OK);
  EXPECT_STREQ(name, kCorvalaName);
  ASSERT_EQ(store->Navigate(0x201, kNavGoTo), E_FAIL);

  std::size_t shownAtHold = 0;
  Feed(std::vector<SlicedFrame>(frames.begin() + 1, frames.end()), [&] {
    if (shownAtHold == 0 && !display.shown.empty() && display.Last().pageNumber == 0x201) {
      std::string expected = NavigationRowText(0x201, 5, 0);
      expected.resize(kTextpageColumns, ' ');
      EXPECT_EQ(page_test::RowOf(display.Last().cells, 5), expected);
      EXPECT_EQ(display.numbers.back().number, 0x201);
      EXPECT_EQ(display.numbers.back().searching, 0);
      store->SetHold(1);
      shownAtHold = display.shown.size();
    }
    return true;
  });
  ASSERT_NE(shownAtHold, 0u);
  EXPECT_EQ(display.shown.size(), shownAtHold);  // two more versions of 201 came, held

  EXPECT_EQ(Index(*store), ExpectedIndex(facts, 3));
  BYTE status = 0;
  store->GetStatus(nullptr, &status);
  EXPECT_EQ(status, 3);  // receiving, TOP seen

  tSubtitlePages* lists = nullptr;
  ASSERT_EQ(store->GetSubtitleLists(&lists), S_OK);
  ASSERT_EQ(lists->subtitleCount, 1);
  EXPECT_EQ(lists->subtitles[0].pageNumber, facts.subtitlePage);
  ASSERT_EQ(lists->newsflashCount, 1);
  EXPECT_EQ(lists->newsflashes[0].pageNumber, facts.newsflashPage);
  CoTaskMemFree(lists->subtitles);
  CoTaskMemFree(lists->newsflashes);
  CoTaskMemFree(lists);
}

// The page sent whole once and then only with rows 1-3 is shown with all
// its rows, its TOP row and its links.
TEST_F(StreamStoreTest, APageSentInPartIsShownWhole) {
  SNavigationStreamFacts facts;
  const std::vector<SlicedFrame> frames = MakeNavigationStream(3, kCorvalaVps, &facts);
  bool navigated = false;
  Feed(frames, [&] {
    if (!navigated && store->GetSubpageCountOf(facts.partialPage) != 0) {
      EXPECT_EQ(store->Navigate(facts.partialPage, kNavGoTo), S_OK);
      navigated = true;
    }
    return true;
  });
  ASSERT_TRUE(navigated);
  const SDisplayLog::SShown& shown = display.Last();
  ASSERT_EQ(shown.pageNumber, facts.partialPage);
  for (int row = 1; row <= 23; ++row) {
    const std::string expected = NavigationRowText(facts.partialPage, row, row <= 3 ? 2 : 0);
    EXPECT_EQ(page_test::RowOf(shown.cells, row).substr(0, expected.size()), expected) << row;
  }
  // TOP: the titled pages around 120 are 100 and 150.
  const std::string row24 = page_test::RowOf(shown.cells, 24);
  EXPECT_EQ(row24.substr(13, 5), "INDEX");
  EXPECT_EQ(row24.substr(28, 7), "WEATHER");
  // "SEE 101" links to the stored page 101.
  const std::string row5 = page_test::RowOf(shown.cells, 5);
  const std::size_t see = row5.find("SEE 101");
  ASSERT_NE(see, std::string::npos);
  EXPECT_EQ(shown.links[5 * 40 + see + 4], 0x4101);
  EXPECT_EQ(shown.links[5 * 40 + see + 6], 0x4101);
}

// A channel change saves the station's pages; coming back loads them; the
// same name and CNI again does not, a new CNI under the same name does.
TEST_F(StreamStoreTest, ChannelChangesSaveAndVisitsLoadTheStationsFile) {
  SNavigationStreamFacts facts;
  const std::vector<SlicedFrame> corvala = MakeNavigationStream(2, kCorvalaVps, &facts);
  Feed(corvala);
  EXPECT_FALSE(std::filesystem::exists(StationFile(kCorvalaName)));

  decoder->ChannelChanged(false);
  Feed(MakeNavigationStream(1, kOtherVps, nullptr));
  char name[40];
  ASSERT_EQ(store->GetStationName(name, sizeof name), S_OK);
  EXPECT_STREQ(name, "Other Station");
  ASSERT_TRUE(std::filesystem::is_regular_file(StationFile(kCorvalaName)));
  {
    CTtxPageDB saved;
    ASSERT_EQ(saved.LoadFile(StationFile(kCorvalaName).c_str()), S_OK);
    EXPECT_EQ(Index(saved), ExpectedIndex(facts, 2));
    EXPECT_EQ(saved.TitleOf(0x150), "WEATHER");
    ASSERT_EQ(saved.GetStationName(name, sizeof name), S_OK);
    EXPECT_STREQ(name, kCorvalaName);
  }

  // Back to the station: its pages are there before any arrives.
  AddPageToFile(StationFile(kCorvalaName), 0x777);
  decoder->ChannelChanged(false);
  bool checked = false;
  Feed(corvala, [&] {
    if (store->GetStationName(name, sizeof name) != S_OK || std::string(name) != kCorvalaName) return true;
    EXPECT_EQ(store->GetSubpageCountOf(0x777), 1);
    EXPECT_EQ(store->GetSubpageCountOf(0x400), 1);
    checked = true;
    return false;
  });
  EXPECT_TRUE(checked);
  EXPECT_TRUE(std::filesystem::is_regular_file(StationFile("Other Station")));

  // The station record sent again (as the filter's station query does):
  // the same name and CNI, the file is not read again.
  AddPageToFile(StationFile(kCorvalaName), 0x778);
  ASSERT_EQ(decoder->SendStationRecord(), S_OK);
  EXPECT_EQ(store->GetSubpageCountOf(0x778), 0);
  // The same name under a new CNI (a regional switch): the file again.
  Feed(MakeNavigationStream(1, kCorvalaRegionalVps, nullptr));
  EXPECT_EQ(store->GetSubpageCountOf(0x778), 1);
}

// The same stream through libzvbi: the TOP titles equal vbi_page_title
// (apart from a title with a space, which the AIT reader ends there), and
// the coloured keys of the FLOF page lead where libzvbi's navigation links
// point.
TEST_F(StreamStoreTest, TitlesAndFlofLinksAgreeWithLibzvbi) {
  SNavigationStreamFacts facts;
  const std::vector<SlicedFrame> frames = MakeNavigationStream(2, kCorvalaVps, &facts);
  Feed(frames);
  CZvbiReference reference;
  for (const SlicedFrame& frame : frames) reference.Decode(frame);

  int compared = 0;
  for (const auto& [number, sent] : facts.aitEntries) {
    const std::string theirs = reference.PageTitle(number);
    ASSERT_FALSE(theirs.empty()) << std::hex << number;
    const std::string ours = store->TitleOf(number);
    EXPECT_EQ(ours, theirs.substr(0, theirs.find(' '))) << std::hex << number;
    ++compared;
  }
  EXPECT_EQ(compared, 8);
  EXPECT_EQ(store->TitleOf(0x400), "WORD");
  EXPECT_EQ(reference.PageTitle(0x400), "WORD 12");
  EXPECT_EQ(store->TitleOf(0x200), "NEWS");  // the second entry changes nothing
  EXPECT_EQ(reference.PageTitle(0x200), "NEWS");

  const std::vector<int> links = reference.NavigationLinks(facts.flofPage, VBI_ANY_SUBNO);
  ASSERT_EQ(links.size(), 6u);
  EXPECT_EQ(links[2], 0x850);  // relative magazine 3 on a page of magazine 3
  // TOP titles are known, so the shown page's row 24 is the TOP row; the
  // FLOF key map comes from a page without titles: a fresh store.
  CTtxPageDB flof;
  SDisplayLog flofDisplay;
  flofDisplay.Attach(flof);
  const tTextpage* stored = store->GetPage(3, 0x00, 0);
  ASSERT_NE(stored, nullptr);
  SPage copy;
  ASSERT_EQ(store->CopyPage(copy.get(), stored), S_OK);
  ASSERT_EQ(flof.DB_PageStore(copy.get()), S_OK);
  // libzvbi's sixth navigation link is the sixth FLOF link (ours: link 6).
  const std::pair<int, int> keys[] = {{kNavRed, 0}, {kNavGreen, 1}, {kNavYellow, 2}, {kNavBlue, 3}, {kNavLink6, 5}};
  for (auto [command, link] : keys) {
    flof.Navigate(facts.flofPage, kNavGoTo);
    flof.Navigate(0, command);
    EXPECT_EQ(flofDisplay.numbers.back().number, links[static_cast<std::size_t>(link)]) << std::hex << command;
  }
  flof.SetCallback(nullptr, nullptr, false);
}

}  // namespace stream_store_test

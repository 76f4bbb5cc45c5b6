// TOP and FLOF: the Hamming codes against libzvbi, titles from the AIT,
// the TOP row around a page, FLOF links from packet X/27/0 and the key map
// of a transmitted row 24, and the TOP state in the file.

#include <gtest/gtest.h>
#include <libzvbi.h>

#include <array>
#include <filesystem>
#include <string>

#include "libs/teletext/pages/top_nav.h"
#include "libs/teletext/pages/ttx_archive.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/test_support.h"

namespace top_nav_test {

constexpr int kRow24 = 24 * kTextpageColumns;

struct SPageBuffers {
  tTextpage record{};
  std::array<BYTE, kTextpageDataBytes> cells{};
  std::array<WORD, kTextpageLinkEntries> links{};
  SPageBuffers(int pageNumber, bool withLinks = true) {
    record.magazine = pageNumber >> 8;
    record.page = pageNumber & 0xFF;
    record.rowMask = kRowMaskAll;
    record.data = cells.data();
    record.cellLinks = withLinks ? links.data() : nullptr;
    cells.fill(' ');
  }
  std::string Row24() const { return std::string(cells.begin() + kRow24, cells.begin() + kRow24 + 40); }
};

// An AIT entry as sent: magazine, tens, units, four subcode nibbles and a
// type (Hamming 8/4), then 12 characters with odd parity.
void PutAitEntry(BYTE* at, int magazine, int tens, int units, const std::string& title) {
  const int nibbles[8] = {magazine, tens, units, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) at[i] = static_cast<BYTE>(vbi_ham8(static_cast<unsigned>(nibbles[i])));
  for (int i = 0; i < 12; ++i) {
    at[8 + i] = static_cast<BYTE>(vbi_par8(i < static_cast<int>(title.size()) ? static_cast<unsigned char>(title[i]) : ' '));
  }
}

TEST(TopNavTest, HammingEightFourCorrectsOneErrorAndRefusesTwo) {
  CTtxTopNav nav;
  for (unsigned data = 0; data < 16; ++data) {
    const BYTE word = static_cast<BYTE>(vbi_ham8(data));
    EXPECT_EQ(nav.Hamming84(word), data);
    for (int a = 0; a < 8; ++a) {
      EXPECT_EQ(nav.Hamming84(static_cast<BYTE>(word ^ (1 << a))), data) << data << " bit " << a;
      for (int b = a + 1; b < 8; ++b) {
        EXPECT_EQ(nav.Hamming84(static_cast<BYTE>(word ^ (1 << a) ^ (1 << b))), 255) << data << " bits " << a << b;
      }
    }
  }
}

TEST(TopNavTest, HammingTwentyFourEighteenEqualsLibzvbiForEveryValue) {
  CTtxTopNav nav;
  EXPECT_EQ(nav.Hamming2418(0x12345), 0x2FB424u);
  EXPECT_EQ(nav.Hamming2418(0), 0x8B8000u);
  for (unsigned data = 0; data < (1u << 18); ++data) {
    uint8_t bytes[3];
    vbi_ham24p(bytes, data);
    const DWORD ours = nav.Hamming2418(data);
    ASSERT_EQ(ours, (DWORD{bytes[0]} << 16) | (DWORD{bytes[1]} << 8) | bytes[2]) << std::hex << data;
    const uint8_t back[3] = {static_cast<uint8_t>(ours >> 16), static_cast<uint8_t>(ours >> 8), static_cast<uint8_t>(ours)};
    ASSERT_EQ(vbi_unham24p(back), static_cast<int>(data));
  }
}

TEST(TopNavTest, TitlesAreRefusedAsTheRulesSay) {
  struct SCase {
    int magazine;
    int page;
    HRESULT expected;
  };
  CTtxTopNav nav;
  ASSERT_EQ(nav.AddTitle(1, 0x00, "FIRST"), S_OK);
  const SCase cases[] = {
      {9, 0x00, S_FALSE}, {-1, 0x00, S_FALSE}, {1, 0x1A, S_FALSE}, {1, 0xA0, S_FALSE}, {1, 0xF2, S_FALSE},
      {0, 0x00, S_FALSE}, {1, 0x00, S_FALSE},  // already listed
      {0, 0x50, S_OK},    {8, 0x99, S_OK},
  };
  for (const SCase& c : cases) EXPECT_EQ(nav.AddTitle(c.magazine, c.page, "T"), c.expected) << c.magazine << " " << c.page;
  EXPECT_EQ(nav.TitleCount(), 3);
  EXPECT_EQ(nav.TitleOf(0x100), "FIRST");

  // Codes below 0x20 become spaces, the first "^" a "~", 12 characters.
  ASSERT_EQ(nav.AddTitle(2, 0x00, "A\x12^B^CDEFGHIJKLMN"), S_OK);
  EXPECT_EQ(nav.TitleOf(0x200), "A ~B^CDEFGHI");
  // 100 titles at most.
  for (int i = 0; nav.TitleCount() < CTtxTopNav::kMaxTitles; ++i) {
    ASSERT_EQ(nav.AddTitle(3 + i / 100, ((i % 100) / 10) << 4 | (i % 10), "X"), S_OK);
  }
  EXPECT_EQ(nav.AddTitle(8, 0x50, "LAST"), S_FALSE);
  EXPECT_EQ(nav.TitleCount(), 100);
}

TEST(TopNavTest, AitEntriesBecomeTitles) {
  SPageBuffers ait(0x1F2);
  ait.record.rowMask = kRowMaskOpened | (1u << 1) | (1u << 2) | (1u << 3);
  BYTE* row1 = ait.cells.data() + 1 * 40;
  BYTE* row2 = ait.cells.data() + 2 * 40;
  BYTE* row3 = ait.cells.data() + 3 * 40;
  BYTE* row4 = ait.cells.data() + 4 * 40;
  PutAitEntry(row1, 1, 0, 0, "index");       // lower case: capitals
  PutAitEntry(row1 + 20, 2, 3, 4, "WORD 12");  // ends at the space
  PutAitEntry(row2, 3, 0, 0, "A1B2");        // digits become spaces
  PutAitEntry(row2 + 20, 2, 3, 4, "AGAIN");  // listed: the first title stays
  PutAitEntry(row3, 4, 0, 0, "BADMAG");
  row3[0] ^= 0x03;                           // two errors in the magazine
  PutAitEntry(row3 + 20, 5, 0, 0, "BADDIGITS");
  row3[21] ^= 0x03;
  row3[22] ^= 0x03;                          // both digits fail
  PutAitEntry(row4, 6, 0, 0, "NOTINMASK");   // row 4 not received

  CTtxTopNav nav;
  SPageBuffers other(0x1F1);
  std::copy(ait.cells.begin(), ait.cells.end(), other.cells.begin());
  other.record.rowMask = ait.record.rowMask;
  EXPECT_EQ(nav.DecodeAit(&other.record), S_FALSE);
  EXPECT_FALSE(nav.AitSeen());

  EXPECT_EQ(nav.DecodeAit(&ait.record), S_OK);
  EXPECT_TRUE(nav.AitSeen());
  EXPECT_EQ(nav.TitleCount(), 3);
  EXPECT_EQ(nav.TitleOf(0x100), "INDEX");
  EXPECT_EQ(nav.TitleOf(0x234), "WORD");
  EXPECT_EQ(nav.TitleOf(0x300), "A B ");
  EXPECT_EQ(nav.TitleOf(0x400), "");
  EXPECT_EQ(nav.TitleOf(0x500), "");
  EXPECT_EQ(nav.TitleOf(0x600), "");
}

// The TOP row: "-" on red, "+" on green, the previous title on yellow from
// column 13, the next on blue from column 28, and their links.
TEST(TopNavTest, TopRowNamesTheTitledPagesAroundTheShownOne) {
  CTtxTopNav nav;
  for (auto [number, title] : {std::pair{0x300, "SPORT"}, {0x100, "INDEX"}, {0x200, "NEWS"}}) {
    ASSERT_EQ(nav.AddTitle(number >> 8, number & 0xFF, title), S_OK);
  }
  SPageBuffers plain(0x150);
  EXPECT_EQ(nav.BuildNavRow(&plain.record), S_FALSE);  // no AIT decoded yet, no FLOF link

  SPageBuffers ait(0x1F2);
  ait.record.rowMask = kRowMaskOpened;
  ASSERT_EQ(nav.DecodeAit(&ait.record), S_OK);

  struct SCase {
    int shown;
    int previous;
    const char* previousTitle;
    int next;
    const char* nextTitle;
  };
  const SCase cases[] = {
      {0x150, 0x100, "INDEX", 0x200, "NEWS"},
      {0x350, 0x300, "SPORT", 0x100, "INDEX"},  // blue wraps to the first
      {0x100, 0x300, "SPORT", 0x200, "NEWS"},   // yellow wraps to the last
  };
  for (const SCase& c : cases) {
    SPageBuffers page(c.shown);
    page.cells.fill('x');
    page.record.keyMap = 0x1234;  // from a FLOF row shown before
    ASSERT_EQ(nav.BuildNavRow(&page.record), S_OK);
    EXPECT_EQ(page.record.keyMap, 0);
    std::string expected(40, ' ');
    const std::pair<int, char> codes[] = {{0, 0x01}, {1, 0x1D}, {2, 0x00}, {3, '-'},  {4, 0x02},  {6, 0x1D}, {7, 0x00},
                                          {8, '+'},  {10, 0x03}, {11, 0x1D}, {12, 0x04}, {26, 0x1D}, {27, 0x03}};
    for (auto [column, code] : codes) expected[static_cast<std::size_t>(column)] = code;
    expected.replace(13, std::string(c.previousTitle).size(), c.previousTitle);
    expected.replace(28, std::string(c.nextTitle).size(), c.nextTitle);
    EXPECT_EQ(page.Row24(), expected) << std::hex << c.shown;
    for (int column = 0; column < 40; ++column) {
      const WORD link = page.links[static_cast<std::size_t>(kRow24 + column)];
      const WORD wanted = column == 0              ? 0
                          : column <= 5            ? kLinkPreviousPage
                          : column <= 10           ? kLinkNextPage
                          : column <= 25           ? static_cast<WORD>(kCellLink | c.previous)
                                                   : static_cast<WORD>(kCellLink | c.next);
      EXPECT_EQ(link, wanted) << std::hex << c.shown << " column " << std::dec << column;
    }
    // Rows 0-23 stay as they were.
    EXPECT_EQ(std::string(page.cells.begin(), page.cells.begin() + kRow24), std::string(kRow24, 'x'));
    DWORD flags = 0x40000;
    EXPECT_EQ(nav.GetFlags(flags), 0x4100Fu);
    EXPECT_EQ(nav.NextTitlePage(), c.next);
    EXPECT_EQ(nav.PreviousTitlePage(), c.previous);
  }
}

// Packet X/27/0 made with libzvbi's Hamming encoder: the six links with
// their magazines relative to the page's, failed groups left at 0.
TEST(TopNavTest, FlofLinksComeFromPacket27) {
  const std::array<int, 6> links = {0x301, 0x250, 0x899, 0x8FE, 0x100, 0x7AB};
  TtxPacket packet = MakeX27Links(3, links, 0x0B);
  SPageBuffers page(0x300);
  CTtxTopNav nav;
  ASSERT_EQ(nav.DecodeX27(&page.record, packet.data(), 0), S_OK);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(page.record.flofLinks[i], links[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(page.record.linkControl, 0x0B);
  EXPECT_EQ(page.record.linkDesignation, 0);

  // Relative magazine bits equal to the page's own give magazine 8; on a
  // page of magazine 8, bits 0 stay in magazine 8.
  SPageBuffers eight(0x810);
  TtxPacket same = MakeX27Links(8, {0x801, 0x123, 0, 0, 0, 0}, 0);
  ASSERT_EQ(nav.DecodeX27(&eight.record, same.data(), 0), S_OK);
  EXPECT_EQ(eight.record.flofLinks[0], 0x801);
  EXPECT_EQ(eight.record.flofLinks[1], 0x123);

  // A group with two errors in its tens, one with page 0xFF, one with a
  // failed S4: no link.
  packet[3 + 6 * 1 + 1] ^= 0x03;
  packet[3 + 6 * 2 + 0] = static_cast<BYTE>(vbi_ham8(0x0F));
  packet[3 + 6 * 2 + 1] = static_cast<BYTE>(vbi_ham8(0x0F));
  packet[3 + 6 * 3 + 5] ^= 0x30;
  ASSERT_EQ(nav.DecodeX27(&page.record, packet.data(), 0), S_OK);
  EXPECT_EQ(page.record.flofLinks[0], 0x301);
  EXPECT_EQ(page.record.flofLinks[1], 0);
  EXPECT_EQ(page.record.flofLinks[2], 0);
  EXPECT_EQ(page.record.flofLinks[3], 0);
  EXPECT_EQ(page.record.flofLinks[4], 0x100);

  // Another designation: only the code is taken.
  TtxPacket other = MakeX27Links(3, {0x111, 0, 0, 0, 0, 0}, 0);
  other[2] = static_cast<BYTE>(vbi_ham8(4));
  ASSERT_EQ(nav.DecodeX27(&page.record, other.data(), 0), S_OK);
  EXPECT_EQ(page.record.linkDesignation, 4);
  EXPECT_EQ(page.record.flofLinks[0], 0x301);
}

// The colour walk of row 24: each new colour takes the next link (cyan
// counts as blue), its cells link to it, the key map follows.
TEST(TopNavTest, FlofRowMapsTheColourFieldsToTheLinks) {
  struct SCase {
    const char* row;
    std::array<int, 6> links;
    WORD keyMap;
    std::array<int, 4> fieldStarts;  // first column of each colour field, -1 none
    DWORD flags;
    int probeColumn;  // a later cell of a field and its link
    WORD probeLink;
  };
  const SCase cases[] = {
      {"\x01RED \x02GREEN \x03YELLOW \x06" "CYAN", {0x101, 0x102, 0x103, 0x104, 0x100, 0x199}, 0x1234, {0, 5, 12, 20},
       0x303F, 39, 0x4104},
      // Green comes first: it takes link 1, red link 2.
      {"\x02GREEN \x01RED \x01MORE RED \x07WHITE", {0x201, 0x202, 0x203, 0, 0, 0}, 0x2130, {7, 0, -1, -1}, 0x3007, 30, 0x4202},
      // Link 2 is missing: green's key goes, its field links nowhere.
      {"\x01RED \x02GREEN \x03YELLOW", {0x301, 0, 0x303, 0, 0, 0}, 0x1030, {0, 5, 12, -1}, 0x3005, 39, 0x4303},
      // No colour codes: the default map.
      {"PLAIN TEXT", {0x401, 0x402, 0, 0x404, 0, 0x4FF}, 0x1204, {-1, -1, -1, -1}, 0x302B, 5, 0},
  };
  CTtxTopNav nav;
  for (const SCase& c : cases) {
    SPageBuffers page(0x400);
    const std::string row = c.row;
    std::copy(row.begin(), row.end(), page.cells.begin() + kRow24);
    for (int i = 0; i < 6; ++i) page.record.flofLinks[i] = c.links[static_cast<std::size_t>(i)];
    ASSERT_EQ(nav.BuildNavRow(&page.record), S_OK) << c.row;
    EXPECT_EQ(page.record.keyMap, c.keyMap) << c.row;
    DWORD flags = 0;
    EXPECT_EQ(nav.GetFlags(flags), c.flags) << c.row;
    // Each key's field links to the key's link.
    for (int key = 0; key < 4; ++key) {
      const int start = c.fieldStarts[static_cast<std::size_t>(key)];
      if (start < 0) continue;
      const int index = (c.keyMap >> (12 - 4 * key)) & 0x0F;
      const WORD expected = index == 0 ? 0 : static_cast<WORD>(kCellLink | c.links[static_cast<std::size_t>(index - 1)]);
      EXPECT_EQ(page.links[static_cast<std::size_t>(kRow24 + start)], expected) << c.row << " key " << key;
      EXPECT_EQ(page.links[static_cast<std::size_t>(kRow24 + start + 2)], expected) << c.row << " key " << key;
    }
    // A field runs to the next colour change: white does not end one.
    EXPECT_EQ(page.links[static_cast<std::size_t>(kRow24 + c.probeColumn)], c.probeLink) << c.row;
  }
  // Without link 1, a cell buffer or a link table: E_FAIL.
  SPageBuffers none(0x400);
  EXPECT_EQ(nav.BuildFlofRow(&none.record), E_FAIL);
  SPageBuffers noTable(0x400, false);
  noTable.record.flofLinks[0] = 0x401;
  EXPECT_EQ(nav.BuildFlofRow(&noTable.record), E_FAIL);
}

TEST(TopNavTest, GermanCharactersBecomeLatin1) {
  CTtxTopNav nav;
  char text[] = "[\\]^~{|}a\xC1";  // the last one with its parity bit: "A"
  EXPECT_EQ(nav.ToLatin1String(text), text);
  EXPECT_EQ(std::string(text), "\xC4\xD6\xDC\xDF\xDF\xE4\xF6\xFC" "aA");
  EXPECT_EQ(nav.ToLatin1String(nullptr), nullptr);
}

// The TOP state written and read back; a count above 100 or an entry index
// outside the entries ends the read with the titles as they were.
TEST(TopNavTest, TopStateSurvivesTheFileAndRefusesBadCountsAndIndices) {
  const std::filesystem::path folder = corvala::testing::MakeTempDir("top");
  CTtxTopNav nav;
  for (auto [number, title] : {std::pair{0x300, "SPORT"}, {0x100, "INDEX"}, {0x200, "NEWS"}}) {
    ASSERT_EQ(nav.AddTitle(number >> 8, number & 0xFF, title), S_OK);
  }
  SPageBuffers ait(0x1F2);
  ait.record.rowMask = kRowMaskOpened;
  nav.DecodeAit(&ait.record);
  SPageBuffers shown(0x250);
  nav.BuildNavRow(&shown.record);

  const std::string path = (folder / "top.bin").string();
  {
    CTtxArchive archive;
    ASSERT_TRUE(archive.Open(path, CTtxArchive::EMode::kStore));
    ASSERT_EQ(nav.Serialize(archive), S_OK);
    ASSERT_TRUE(archive.Close());
  }
  std::vector<std::uint8_t> bytes = corvala::testing::ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 4 + 420 + 3 * 20u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("TOP\0", 4));
  auto longAt = [&bytes](std::size_t at) { return ReadLongAt(bytes.data() + at); };
  EXPECT_EQ(longAt(4 + 0), 0);   // the reference
  EXPECT_EQ(longAt(4 + 8), 3);   // n
  EXPECT_EQ(longAt(4 + 12), 0x300);
  EXPECT_EQ(longAt(4 + 16), 0x200);
  EXPECT_EQ(longAt(4 + 20), 1);  // 0x100 was added second
  EXPECT_EQ(longAt(4 + 24), 2);
  EXPECT_EQ(longAt(4 + 28), 0);
  EXPECT_EQ(longAt(4 + 420), 0x300);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4 + 420 + 4), "SPORT");

  auto load = [&](const std::vector<std::uint8_t>& file, CTtxTopNav& into) {
    const std::filesystem::path written = corvala::testing::WriteTempFile("top_load.bin", file);
    CTtxArchive archive;
    EXPECT_TRUE(archive.Open(written.string(), CTtxArchive::EMode::kLoad));
    char tag[4];
    EXPECT_TRUE(archive.ReadExact(tag, 4));
    return into.Serialize(archive);
  };
  CTtxTopNav loaded;
  ASSERT_EQ(load(bytes, loaded), S_OK);
  EXPECT_TRUE(loaded.AitSeen());
  EXPECT_EQ(loaded.TitleCount(), 3);
  EXPECT_EQ(loaded.TitleOf(0x200), "NEWS");
  SPageBuffers again(0x250);
  ASSERT_EQ(loaded.BuildNavRow(&again.record), S_OK);
  EXPECT_EQ(again.Row24(), shown.Row24());

  // n above 100, an index outside 0..n-1, entries cut short.
  // 101 entries, all there to be read.
  std::vector<std::uint8_t> tooMany = bytes;
  PutLongAt(tooMany.data() + 4 + 8, 101);
  for (int i = 3; i < 101; ++i) {
    std::uint8_t entry[20] = {};
    PutLongAt(entry, 0x100 + i);
    entry[4] = 'T';
    tooMany.insert(tooMany.end(), entry, entry + 20);
  }
  std::vector<std::uint8_t> badIndex = bytes;
  PutLongAt(badIndex.data() + 4 + 24, 3);
  std::vector<std::uint8_t> negativeIndex = bytes;
  PutLongAt(negativeIndex.data() + 4 + 20, -1);
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 5);
  for (const auto& damaged : {tooMany, badIndex, negativeIndex, cut}) {
    CTtxTopNav kept;
    ASSERT_EQ(kept.AddTitle(7, 0x77, "KEPT"), S_OK);
    EXPECT_EQ(load(damaged, kept), E_FAIL);
    EXPECT_EQ(kept.TitleCount(), 1);
    EXPECT_EQ(kept.TitleOf(0x777), "KEPT");
  }

  nav.Clear();
  EXPECT_EQ(nav.TitleCount(), 0);
  EXPECT_FALSE(nav.AitSeen());
  DWORD flags = 0;
  EXPECT_EQ(nav.GetFlags(flags), 0u);
}

}  // namespace top_nav_test

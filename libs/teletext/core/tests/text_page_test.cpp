// The page chains: order, merging by row mask, subpages, search, and the
// 68-byte file form of the page record.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "libs/teletext/core/text_page.h"

namespace {

// A page record with its own cells: every row of the mask holds `fill`.
struct SPageRecord {
  // record.data points into this object's own cells, so a copied SPageRecord would still refer to
  // the cells of the object it was copied from. Keep the records where they were built. Rows
  // outside the mask stay zero, which later checks rely on.
  SPageRecord(int magazine, int page, int subcode, DWORD mask, char fill) {
    record.magazine = magazine;
    record.page = page;
    record.subcode = subcode;
    record.rowMask = mask;
    record.data = cells.data();
    for (int row = 0; row < kTextpageRows; ++row) {
      if ((mask >> row) & 1u) std::memset(cells.data() + row * kTextpageColumns, fill, kTextpageColumns);
    }
  }
  // Copies the characters without a terminator and does not check that they fit. The row's bit in
  // the mask must already have been given to the constructor, because nothing is added to rowMask
  // here.
  void PutText(int row, int column, const std::string& text) {
    std::memcpy(cells.data() + row * kTextpageColumns + column, text.data(), text.size());
  }
  std::array<BYTE, kTextpageDataBytes> cells{};
  tTextpage record{};
};

// One sample at column 5 stands for the whole row, which holds as long as the row was filled with
// a single character.
char RowFill(const tTextpage* page, int row) { return static_cast<char>(page->data[row * kTextpageColumns + 5]); }

// Starts at the element after the sentinel, so an empty chain gives an empty vector. The numbers
// join magazine and page byte: magazine 1 with page 0x20 reads 0x120.
std::vector<int> ChainOrder(const CTextPage& sentinel) {
  std::vector<int> order;
  for (const CTextPage* element = sentinel.GetNext(); element; element = element->GetNext()) {
    order.push_back(element->GetPageNumber());
  }
  return order;
}

TEST(TextPageTest, ChainIsSortedByPageByte) {
  CTextPage chain;
  // Added out of order, so that 0x20 has to go before an existing element and 0x30 between two.
  // Each record and its cells are gone at the end of its pass, so the chain cannot lean on them.
  for (int page : {0x50, 0x20, 0x30}) {
    SPageRecord p(1, page, 0, kRowMaskOpened, 'A');
    ASSERT_NE(chain.Add(&p.record), nullptr) << page;
  }
  EXPECT_EQ(ChainOrder(chain), (std::vector<int>{0x120, 0x130, 0x150}));
  // 0x25 falls between two stored pages and 0x60 lies beyond the last one; a lookup has to give
  // null in both places instead of a neighbour.
  EXPECT_EQ(chain.GetData(1, 0x25, 0), nullptr);
  ASSERT_NE(chain.GetData(1, 0x30, 0), nullptr);
  EXPECT_EQ(chain.GetData(1, 0x30, 0)->page, 0x30);
  EXPECT_EQ(chain.GetData(1, 0x60, 0), nullptr);
}

TEST(TextPageTest, RowsMergeByMaskAndACompleteMaskCopiesEverything) {
  CTextPage chain;
  SPageRecord full(1, 0x00, 0, kRowMaskAll, 'A');
  ASSERT_NE(chain.Add(&full.record), nullptr);

  // The mask has bits 0, 3 and 24, so just these rows may turn to 'B' while the other rows keep
  // the 'A' of the first record.
  SPageRecord partial(1, 0x00, 0, (1u << 0) | (1u << 3) | (1u << 24), 'B');
  partial.record.controlBits = kControlNewsflash;
  const tTextpage* stored = chain.Add(&partial.record);
  ASSERT_NE(stored, nullptr);
  for (int row = 0; row < kTextpageRows; ++row) {
    EXPECT_EQ(RowFill(stored, row), (row == 0 || row == 3 || row == 24) ? 'B' : 'A') << row;
  }
  EXPECT_EQ(stored->rowMask, kRowMaskAll);
  EXPECT_EQ(stored->controlBits, kControlNewsflash);  // the newer header
  EXPECT_NE(stored->data, partial.record.data);       // its own cells

  // Rows 0-23 (no row 24) count as complete: all 1,000 bytes are taken,
  // row 24 included.
  SPageRecord complete(1, 0x00, 0, kRowMaskComplete, 'C');
  // Row 24 held 'B' until now. It is expected to become 0 because the constructor left that row of
  // the new record unfilled, and a merge by mask would have kept the 'B'.
  stored = chain.Add(&complete.record);
  ASSERT_NE(stored, nullptr);
  for (int row = 0; row < kTextpageRows; ++row) EXPECT_EQ(RowFill(stored, row), row == 24 ? 0 : 'C') << row;
}

TEST(TextPageTest, SubpagesAreKeptInOrderAndSteppedBothWays) {
  CTextPage chain;
  // Of 0x0302 the low byte is the subpage, 2. The extra mask bit 2u marks row 1, the row whose
  // fill tells the two versions apart below.
  SPageRecord second(2, 0x00, 0x0302, kRowMaskOpened | 2u, '2');
  SPageRecord first(2, 0x00, 0x0001, kRowMaskOpened | 2u, '1');
  ASSERT_NE(chain.Add(&second.record), nullptr);
  // The caller's subcode is cut down to the subpage number.
  EXPECT_EQ(second.record.subcode, 0x02);
  ASSERT_NE(chain.Add(&first.record), nullptr);

  const CTextPage* element = chain.GetNext();
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetMaxSubpage(), 2);
  EXPECT_EQ(chain.GetData(2, 0x00, 0)->maxSubpage, 2);  // kept when subpage 1 came later

  std::vector<int> forward;
  // Subcode -1 steps forward and wraps: 1, 2, then 1 again. The chain remembers the position
  // between calls, so these lookups change state and the steps backward below depend on ending at
  // subpage 1.
  for (int i = 0; i < 3; ++i) forward.push_back(chain.GetData(2, 0x00, -1)->subcode);
  EXPECT_EQ(forward, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(chain.GetData(2, 0x00, -2)->subcode, 2);  // from 1 back to the last
  EXPECT_EQ(chain.GetData(2, 0x00, -2)->subcode, 1);
  EXPECT_EQ(RowFill(chain.GetData(2, 0x00, 1), 1), '1');
  EXPECT_EQ(RowFill(chain.GetData(2, 0x00, 2), 1), '2');
  EXPECT_EQ(chain.GetData(2, 0x00, 3), nullptr);
  // The merged page holds the latest version.
  EXPECT_EQ(RowFill(chain.GetData(2, 0x00, 0), 1), '1');
}

TEST(TextPageTest, RefusedRecords) {
  CTextPage chain;
  // The subcode is not zero but its low byte is, which leaves no subpage number; a plain 0 is
  // accepted elsewhere as a page without subpages.
  SPageRecord lowByteZero(1, 0x00, 0x0100, kRowMaskOpened, 'A');
  EXPECT_EQ(chain.Add(&lowByteZero.record), nullptr);

  struct SCase {
    int page;
    bool data;
  };
  // The first three pages have a hexadecimal digit in the units, in the tens and in both; then
  // comes a negative page. The last case has a good page number but no cells.
  for (const SCase& c : {SCase{0x9A, true}, SCase{0xA0, true}, SCase{0xFF, true}, SCase{-1, true}, SCase{0x10, false}}) {
    SPageRecord p(1, c.page, 0, kRowMaskOpened, 'A');
    if (!c.data) p.record.data = nullptr;
    EXPECT_EQ(chain.Add(&p.record), nullptr) << std::hex << c.page;
  }
  // The refused record without cells must not leave an empty element behind for its page.
  EXPECT_EQ(chain.GetData(1, 0x10, 0), nullptr);
}

TEST(TextPageTest, SubcodeMinusOneStoresNothingAfterASingleVersion) {
  CTextPage chain;
  SPageRecord single(1, 0x00, 0, kRowMaskAll, 'S');
  ASSERT_NE(chain.Add(&single.record), nullptr);
  SPageRecord later(1, 0x00, -1, kRowMaskAll, 'L');
  // A non-null result does not prove that anything was stored: the version returned is still the
  // one filled with 'S'.
  const tTextpage* stored = chain.Add(&later.record);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(RowFill(stored, 1), 'S');
}

// Stored versions never take a caller's link table: a caller may free or
// reuse its tables after each Add.
TEST(TextPageTest, StoredPagesNeverKeepACallersLinkTable) {
  CTextPage chain;
  // The subpages run 1, 2, 1, so the last round meets a subpage that already exists, while the
  // earlier ones store new ones. Both the returned version and the merged page of subcode 0 are
  // checked.
  for (int round = 0; round < 3; ++round) {
    auto* links = new WORD[kTextpageLinkEntries]();
    SPageRecord p(3, 0x00, 1 + round % 2, kRowMaskOpened, 'A');
    p.record.cellLinks = links;
    const tTextpage* stored = chain.Add(&p.record);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->cellLinks, nullptr);
    EXPECT_EQ(chain.GetData(3, 0x00, 0)->cellLinks, nullptr);
    links[0] = 0x4123;
    delete[] links;
  }
}

TEST(TextPageTest, SearchIsCaseBlindAndNeverLooksAtTheHeader) {
  CTextPage chain;
  // This page comes first in the chain and holds the word in row 0 alone, so a search that read
  // headers would stop at 0x110.
  SPageRecord header(1, 0x10, 0, kRowMaskOpened, ' ');
  header.PutText(0, 10, "WEATHER");
  SPageRecord body(1, 0x20, 0, kRowMaskOpened | 0x20u, ' ');
  body.PutText(5, 3, "THE WEATHER TODAY");
  // Column 7 is the 'W' of WEATHER, as the text starts at column 3. With bit 7 set it is 0xD7
  // instead of 0x57, and the search still has to match it.
  body.cells[5 * kTextpageColumns + 7] |= 0x80;  // a parity bit
  SPageRecord later(1, 0x30, 0, kRowMaskOpened | 0x20u, ' ');
  later.PutText(5, 0, "Weather");
  for (SPageRecord* p : {&header, &body, &later}) ASSERT_NE(chain.Add(&p->record), nullptr);

  const CTextPage* found = chain.Search("weather", false);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetPageNumber(), 0x120);
  // With true the search goes on behind the element it is called on: page 0x120 contains the word,
  // yet the answer is 0x130, and from there null.
  const CTextPage* next = const_cast<CTextPage*>(found)->Search("weather", true);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetPageNumber(), 0x130);
  EXPECT_EQ(const_cast<CTextPage*>(next)->Search("weather", true), nullptr);
  EXPECT_EQ(chain.Search("", false), nullptr);
  EXPECT_EQ(chain.Search("rainfall", false), nullptr);
}

TEST(TextPageTest, FileFormHasTheFieldOffsetsAndNoReferences) {
  BYTE cells[kTextpageDataBytes] = {};
  WORD links[kTextpageLinkEntries] = {};
  tTextpage page{};
  page.magazine = 8;
  page.page = 0x99;
  page.subcode = 0x3F7F;
  page.maxSubpage = 5;
  page.nationalOption = 4;
  for (int i = 0; i < 6; ++i) page.flofLinks[i] = 0x100 + i;
  page.linkDesignation = 2;
  page.linkControl = 0xF;
  page.keyMap = 0x1234;
  page.controlBits = 0x3FC;
  page.rowMask = kRowMaskAll;
  page.data = cells;
  page.cellLinks = links;
  BYTE out[kTextpageFileBytes];
  // Bytes the writer skipped would keep 0xEE, so the zeros expected at the end must really have
  // been written.
  std::memset(out, 0xEE, sizeof out);
  WriteTextpageFileForm(page, out);
  // Puts the value together from single bytes, lowest first, so the check fixes the byte order of
  // the file whatever the host uses.
  auto u32 = [&out](int at) {
    return static_cast<DWORD>(out[at]) | (static_cast<DWORD>(out[at + 1]) << 8) |
           (static_cast<DWORD>(out[at + 2]) << 16) | (static_cast<DWORD>(out[at + 3]) << 24);
  };
  EXPECT_EQ(u32(0), 8u);
  EXPECT_EQ(u32(4), 0x99u);
  EXPECT_EQ(u32(8), 0x3F7Fu);
  EXPECT_EQ(u32(12), 5u);
  EXPECT_EQ(u32(16), 4u);
  // Six links of four bytes fill offsets 20 to 43, which puts the next field at 44.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(u32(20 + 4 * i), 0x100u + i);
  EXPECT_EQ(u32(44), 2u);
  EXPECT_EQ(u32(48), 0xFu);
  // These two fields take two bytes each, so the row mask follows at 56 and the record ends at 56
  // + 3 * 4 = 68.
  EXPECT_EQ(out[52] | (out[53] << 8), 0x1234);
  EXPECT_EQ(out[54] | (out[55] << 8), 0x3FC);
  EXPECT_EQ(u32(56), kRowMaskAll);
  // Both pointers of the page were set, but addresses mean nothing in a file, so their two slots
  // hold zero.
  EXPECT_EQ(u32(60), 0u);
  EXPECT_EQ(u32(64), 0u);
}

}  // namespace

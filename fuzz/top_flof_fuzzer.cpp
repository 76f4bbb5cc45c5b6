// TOP and FLOF navigation on any bytes: the input is a run of chunks of a
// selector byte and 42 bytes. Selector % 3 = 0 puts the last 40 bytes into
// a row (1-23, from the selector) of an AIT page, 1 hands the 42 bytes to
// DecodeX27 as packet X/27 of a page, 2 puts 40 bytes into that page's
// row 24. After every chunk the AIT page is decoded and both row builders
// run on the page. At most 100 titles are kept, every FLOF link lies in
// magazines 1-8 (or is none), the key map holds link indices 0-4 only,
// and the builders write row 24 alone (cells and links of rows 0-23 stay).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/pages/top_nav.h"
#include "testing/teletext/teletext_stream.h"

namespace {

constexpr std::size_t kChunk = 43;
constexpr int kRow24 = 24 * kTextpageColumns;

// A broken promise names its line, then stops the run.
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  // The AIT rows, the X/27 packet and row 24 of the FLOF page of the
  // navigation stream, as the decoder would have read them.
  const std::vector<SlicedFrame> frames = MakeNavigationStream(1, 0x5A1, nullptr);
  corvala::fuzz::SeedBytes stream;
  bool inAit = false;
  for (const SlicedFrame& frame : frames) {
    for (const vbi_sliced& line : frame) {
      if (line.id != VBI_SLICED_TELETEXT_B) continue;
      const int address = vbi_unham16p(line.data);
      if (address < 0) continue;
      const int magazine = address & 7;
      const int row = address >> 3;
      if (row == 0) inAit = magazine == 1 && vbi_unham16p(line.data + 2) == 0xF2;
      BYTE selector = 0xFF;
      if (inAit && row >= 1 && row <= 23) selector = static_cast<BYTE>(3 * (row - 1));
      if (row == 27) selector = 1;
      if (row == 24 && magazine == 3) selector = 2;
      if (selector == 0xFF) continue;
      stream.push_back(selector);
      stream.insert(stream.end(), line.data, line.data + 42);
    }
  }
  add("navigation_stream", stream);
  // The same with every Hamming byte of the address and link groups hit
  // once more (two errors in some).
  corvala::fuzz::SeedBytes damaged = stream;
  for (std::size_t i = 0; i < damaged.size(); i += 7) damaged[i] ^= static_cast<BYTE>(i % 5 == 0 ? 0x03 : 0x01);
  add("navigation_stream_damaged", damaged);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<BYTE> aitCells(kTextpageDataBytes, 0);
  tTextpage ait{};
  ait.magazine = 1;
  ait.page = 0xF2;
  ait.rowMask = kRowMaskOpened;
  ait.data = aitCells.data();

  // The page: rows 0-23 and their links hold a pattern the builders must
  // leave alone.
  std::vector<BYTE> cells(kTextpageDataBytes);
  std::vector<WORD> links(kTextpageLinkEntries);
  for (int i = 0; i < kTextpageDataBytes; ++i) {
    cells[static_cast<std::size_t>(i)] = static_cast<BYTE>(0x20 + i % 90);
    links[static_cast<std::size_t>(i)] = static_cast<WORD>(0x5000 + i);
  }
  const std::vector<BYTE> pattern(cells.begin(), cells.begin() + kRow24);
  const std::vector<WORD> linkPattern(links.begin(), links.begin() + kRow24);
  tTextpage page{};
  page.magazine = size > 0 ? 1 + data[0] % 8 : 3;
  page.page = 0x00;
  page.rowMask = kRowMaskAll;
  page.data = cells.data();
  page.cellLinks = links.data();

  CTtxTopNav nav;
  for (std::size_t at = 0; at + kChunk <= size; at += kChunk) {
    const BYTE selector = data[at];
    const BYTE* bytes = data + at + 1;
    switch (selector % 3) {
      case 0: {
        const int row = 1 + (selector / 3) % 23;
        std::memcpy(aitCells.data() + row * kTextpageColumns, bytes + 2, kTextpageColumns);
        ait.rowMask |= 1u << row;
        break;
      }
      case 1:
        Check(nav.DecodeX27(&page, bytes, 0) == S_OK);
        for (std::int32_t link : page.flofLinks) Check(link == 0 || (link >> 8 >= 1 && link >> 8 <= 8));
        break;
      default:
        std::memcpy(cells.data() + kRow24, bytes + 2, kTextpageColumns);
        break;
    }
    Check(nav.DecodeAit(&ait) == S_OK);
    Check(nav.TitleCount() <= CTtxTopNav::kMaxTitles);
    const HRESULT built = nav.BuildNavRow(&page);
    Check(built == S_OK || built == S_FALSE || built == E_FAIL);
    const HRESULT flof = nav.BuildFlofRow(&page);
    Check(flof == S_OK || flof == E_FAIL);
    for (int shift = 0; shift < 16; shift += 4) Check(((page.keyMap >> shift) & 0x0F) <= 4);
    DWORD flags = 0;
    Check((nav.GetFlags(flags) & ~0x303Fu) == 0);
    Check(std::equal(pattern.begin(), pattern.end(), cells.begin()));
    Check(std::equal(linkPattern.begin(), linkPattern.end(), links.begin()));
  }
  // The titles read as Latin-1 without a fault.
  for (int number = 0; number < 0x900; ++number) {
    std::string title = nav.TitleOf(number);
    Check(title.size() <= CTtxTopNav::kTitleChars);
    nav.ToLatin1String(title.data());
  }
  return 0;
}

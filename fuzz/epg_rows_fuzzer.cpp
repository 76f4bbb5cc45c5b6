// The teletext guide's block decoder on any rows: the input is cut into
// rows of 43 bytes (a row number, the page's subcode low byte first, the
// 40 data bytes) handed to PutRow, then a header closes the last page.
// Every record the decoder hands out is whole: an application information
// with at most its count of networks, names ending within their 64 bytes,
// a programme's texts ending within their lengths; each programme is also
// serialised (SendPI) and the flat record is as long as its lengths say.
// Nothing is read past the rows given.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/guide/epg_block_decoder.h"
#include "testing/teletext/guide_encoder.h"

namespace {

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

constexpr std::size_t kChunk = 43;

CEPGBlockDecoder* g_decoder = nullptr;

bool Terminated(const char* text, std::size_t within) {
  return text == nullptr || std::memchr(text, 0, within + 1) != nullptr;
}

HRESULT Record(DWORD code, DWORD, DWORD zero, std::uintptr_t record, DWORD value) {
  Check(zero == 0);
  switch (code) {
    case kGuideApplicationInfo: {
      const auto* ai = reinterpret_cast<const tAI*>(record);
      Check(std::memchr(ai->serviceName, 0, sizeof ai->serviceName) != nullptr);
      Check(ai->networkCount == 0 || ai->networks != nullptr);
      for (std::size_t i = 0; i < ai->networkCount; ++i) {
        Check(std::memchr(ai->networks[i].name, 0, sizeof ai->networks[i].name) != nullptr);
        Check(std::strlen(ai->networks[i].name) <= ai->networks[i].nameLength);
      }
      break;
    }
    case kGuideProgrammeInfo: {
      const auto* pi = reinterpret_cast<const tPI*>(record);
      Check(Terminated(pi->title, pi->titleLength));
      Check(Terminated(pi->shortInfo, pi->shortInfoLength));
      Check(Terminated(pi->longInfo, pi->longInfoLength));
      Check(pi->themeCount <= 7 && pi->sortCount <= 7);
      if (g_decoder) g_decoder->SendPI(pi);
      break;
    }
    case kGuideSerialisedPI: {
      const auto* bytes = reinterpret_cast<const BYTE*>(record);
      Check(value >= kPIFileBytes);
      std::size_t expected = kPIFileBytes;
      for (std::size_t at : {std::size_t{31}, std::size_t{35}, std::size_t{39}}) {
        if (bytes[at]) expected += std::size_t{bytes[at]} + 1;
      }
      Check(value == expected);
      unsigned sum = 0;
      for (DWORD i = 0; i < value; ++i) sum += bytes[i];
      (void)sum;
      break;
    }
    case kGuideBundleInventory: {
      const auto* bi = reinterpret_cast<const tBI*>(record);
      for (std::size_t i = 0; i < bi->count && bi->entries; ++i) (void)bi->entries[i];
      break;
    }
    default:
      break;
  }
  return S_OK;
}

// The rows of pages made by the guide encoder as chunks.
void AddPages(corvala::fuzz::SeedBytes& out, const std::vector<SEpgPage>& pages) {
  for (const SEpgPage& page : pages) {
    for (std::size_t row = 0; row <= page.rows.size(); ++row) {
      out.push_back(static_cast<std::uint8_t>(row));
      out.push_back(static_cast<std::uint8_t>(page.subcode));
      out.push_back(static_cast<std::uint8_t>(page.subcode >> 8));
      if (row == 0) {
        out.insert(out.end(), 40, 0x20);
      } else {
        out.insert(out.end(), page.rows[row - 1].begin(), page.rows[row - 1].end());
      }
    }
  }
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  const SEpgGuide guide = MakeGuide(3, 6, 54279);
  const std::vector<std::vector<BYTE>> blocks = GuideBlocks(guide);
  SEpgPageOptions options;
  options.rowsPerPage = 10;
  corvala::fuzz::SeedBytes plain;
  AddPages(plain, PackGuidePages(blocks, options));
  add("guide", plain);
  // Two streams in turn, with gaps between blocks.
  options.blockGap = 2;
  std::vector<SEpgPage> zero = PackGuidePages({blocks[0], blocks[1], blocks[2]}, options);
  options.stream = 1;
  std::vector<SEpgPage> one = PackGuidePages({blocks[3], blocks[4], BundleInventoryBlock({{1, 2}, {3, 4}})}, options);
  corvala::fuzz::SeedBytes streams;
  for (std::size_t i = 0; i < zero.size() || i < one.size(); ++i) {
    if (i < zero.size()) AddPages(streams, {zero[i]});
    if (i < one.size()) AddPages(streams, {one[i]});
  }
  add("streams", streams);
  // A row count of 31, a damaged pointer and a damaged header nibble.
  options.stream = 0;
  options.blockGap = 0;
  options.rowsPerPage = 24;
  std::vector<SEpgPage> pages = PackGuidePages(blocks, options);
  pages[0].subcode = GuideSubcode(0, 31, 0);
  corvala::fuzz::SeedBytes damaged;
  AddPages(damaged, pages);
  if (damaged.size() > 3 * kChunk + 10) {
    damaged[kChunk + 3] ^= 0x03;
    damaged[2 * kChunk + 9] ^= 0x10;
  }
  add("damaged", damaged);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CEPGBlockDecoder decoder;
  g_decoder = &decoder;
  decoder.SetCallback(&Record, 0);
  for (std::size_t at = 0; at + kChunk <= size; at += kChunk) {
    // A copy of exactly the row's 40 bytes: the decoder may read no more.
    std::vector<BYTE> row(data + at + 3, data + at + kChunk);
    const int subcode = data[at + 1] | data[at + 2] << 8;
    decoder.PutRow(row.data(), 1, 0xDF, data[at] & 0x1F, subcode);
  }
  BYTE header[40] = {};
  decoder.PutRow(header, 1, 0xDF, 0, 0);
  g_decoder = nullptr;
  return 0;
}

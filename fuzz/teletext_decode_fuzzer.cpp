// The VBI decoder on any bytes, as the teletext library's frame drives it:
// Init, the buffer (twice, so that pages opened by the first pass finish in
// the second), a channel change and the buffer once more, GetStatus, Done.
// The first byte picks the shape of the rest:
//   0 a PES packet (Decode, kind 0x80)
//   1 one data unit (DecodeData, kind 0x80)
//   2 sliced records (the clock set to 1 line of 0 samples)
//   3 a pre-decoded guide record (DecodeData, kind 0xC0)
//   4 raw lines: the next byte gives the line count (0: no format, the
//     shape is guessed from the size), the rest is the lines.
// Every event's record lies within its bounds (magazine 1-8, page byte,
// row mask within the 25 rows, the page's own buffer of 1,000 bytes), and
// every finished page goes through the page chains.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/core/text_page.h"
#include "libs/teletext/core/vbi_decode.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

CTextPage* g_chains = nullptr;  // nine sentinels of the current input

void Check(bool condition) {
  if (!condition) std::abort();
}

HRESULT OnEvent(DWORD eventId, WORD, std::uintptr_t first, std::uintptr_t second, LONG third) {
  const auto* page = reinterpret_cast<const tTextpage*>(first);
  switch (eventId) {
    case VBIDATA_EVENT_PAGE_DONE: {
      Check(page && page->data && reinterpret_cast<const BYTE*>(second) == page->data && third == kTextpageDataBytes);
      Check(page->magazine >= 1 && page->magazine <= 8);
      Check(page->page >= 0 && page->page <= 0xFF);
      Check(page->rowMask > 1 && page->rowMask <= kRowMaskAll && (page->rowMask & 1u));
      Check((page->controlBits & ~0x3FCu) == 0 && page->nationalOption >= 0 && page->nationalOption <= 7);
      // Every byte of the page is readable.
      unsigned sum = 0;
      for (int i = 0; i < kTextpageDataBytes; ++i) sum += page->data[i];
      (void)sum;
      tTextpage copy = *page;
      CTextPage& chain = g_chains[page->magazine];
      const tTextpage* stored = chain.Add(&copy);
      const bool decimal = page->page <= 0x99 && (page->page & 0x0F) < 10;
      if (stored) {
        Check(decimal);
        Check(stored->rowMask <= kRowMaskAll && stored->data && !stored->cellLinks);
        const tTextpage* merged = chain.GetData(page->magazine, page->page, 0);
        Check(merged && (merged->rowMask & page->rowMask) == page->rowMask);
        chain.GetData(page->magazine, page->page, -1);
        chain.GetData(page->magazine, page->page, -2);
        chain.Search("TEXT", false);
      }
      break;
    }
    case VBIDATA_EVENT_HEADER:
      Check(page && page->magazine >= 1 && page->magazine <= 8 && page->page <= 0x99 && (page->page & 0x0F) < 10);
      Check(page->rowMask == kRowMaskOpened || page->rowMask == kRowMaskAll);
      break;
    case VBIDATA_EVENT_PACKET27:
      Check(page && second != 0 && third == static_cast<LONG>(kPacketBytes));
      break;
    case VBIDATA_EVENT_STATION:
      Check(second != 0 && third == static_cast<LONG>(sizeof(tVTS_TSP_STATION)));
      break;
    case VBIDATA_EVENT_RESET:
      Check(first == 0 && second == 0 && third == 0);
      break;
    default:
      std::abort();
  }
  return S_OK;
}

HRESULT Feed(CVBIDecode& decoder, CFixedClock& clock, BYTE shape, const BYTE* data, std::size_t size) {
  switch (shape) {
    case 0:
      return decoder.Decode(data, size, kVbiKindDataUnit);
    case 1:
      return decoder.DecodeData(data, 1, size, kVbiKindDataUnit);
    case 2:
      clock.SetSliced();
      return decoder.Decode(data, size, kVbiKindRawLines);
    case 3:
      return decoder.DecodeData(data, 1, size, kVbiKindGuideRecord);
    default: {
      if (size == 0) return S_OK;
      const std::size_t lines = data[0];
      const BYTE* raw = data + 1;
      const std::size_t bytes = size - 1;
      if (lines != 0 && bytes / lines <= 0xFFFF) {
        clock.SYNCH_SetFormat(static_cast<WORD>(lines), static_cast<WORD>(bytes / lines), 0);
        return decoder.Decode(raw, lines * (bytes / lines), kVbiKindRawLines);
      }
      return decoder.Decode(raw, bytes, kVbiKindRawLines);
    }
  }
}

// Seeds from the libzvbi-made test stream: each shape of it.
void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  const std::vector<SlicedFrame> frames = MakeTestStream(nullptr);
  auto with = [](BYTE shape, const std::vector<BYTE>& bytes) {
    corvala::fuzz::SeedBytes seed{shape};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
  };
  const std::vector<std::vector<BYTE>> pes = PesPackets(frames);
  for (std::size_t i = 0; i < pes.size() && i < 4; ++i) add("pes_" + std::to_string(i), with(0, pes[i]));
  const std::vector<std::vector<BYTE>> units = DataUnits(frames[0]);
  for (std::size_t i = 0; i < units.size() && i < 12; ++i) add("unit_" + std::to_string(i), with(1, units[i]));
  for (std::size_t i = 0; i < frames.size() && i < 4; ++i) add("records_" + std::to_string(i), with(2, SlicedRecords(frames[i])));
  std::vector<BYTE> guide(46, 0x15);
  guide[0] = 1;
  guide[1] = 0xDF;
  add("guide_record", with(3, guide));
  // The VPS line of a raw image at 27 MHz (1 line of 1440 samples).
  vbi_sampling_par sp{};
  sp.scanning = 625;
  sp.sampling_format = VBI_PIXFMT_YUV420;
  sp.sampling_rate = 27000000;
  sp.bytes_per_line = 1440;
  sp.offset = 256;
  sp.start[0] = 16;
  sp.count[0] = 1;
  sp.start[1] = 329;
  sp.count[1] = 1;
  sp.synchronous = TRUE;
  std::vector<BYTE> raw(2 * 1440);
  const vbi_sliced vps = VpsLine(MakeVps(0x7C5));
  if (vbi_raw_vbi_image(raw.data(), raw.size(), &sp, 0, 0, FALSE, &vps, 1)) {
    std::vector<BYTE> line(1 + 1440);
    line[0] = 1;  // one line
    std::memcpy(line.data() + 1, raw.data(), 1440);
    add("raw_vps_line", with(4, line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const BYTE shape = data[0] % 5;
  const BYTE* rest = data + 1;
  const std::size_t restSize = size - 1;

  CTextPage chains[9];
  g_chains = chains;
  CRecordingStation station;
  station.name = "FUZZ";
  station.channelId = 0x8001;
  station.acceptAnswer = 1;
  CFixedClock clock;
  CNullGuideSink guide;
  {
    CVBIDecode decoder(station, clock, guide);
    Check(decoder.Init(&OnEvent) == S_OK);
    // A fresh copy of exactly the input's size, so that a read past it is
    // seen; the decoder must never write to it.
    std::vector<BYTE> bytes(rest, rest + restSize);
    for (int pass = 0; pass < 2; ++pass) Feed(decoder, clock, shape, bytes.empty() ? nullptr : bytes.data(), bytes.size());
    decoder.ChannelChanged(true);
    Feed(decoder, clock, shape, bytes.empty() ? nullptr : bytes.data(), bytes.size());
    Check(std::equal(bytes.begin(), bytes.end(), rest));
    tVTS_TSP_STATION status{};
    Check(decoder.GetStatus(&status) == S_OK);
    Check(status.name[sizeof status.name - 1] == 0);
    Check((status.flags & ~(kStationVpsSeen | kStationTeletextSeen | kStationGuidePageSeen)) == 0);
    decoder.Done();
  }
  g_chains = nullptr;
  return 0;
}

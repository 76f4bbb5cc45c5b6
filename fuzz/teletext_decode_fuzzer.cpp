// The VBI decoder on any bytes, as the teletext library's frame drives it,
// with its real sampling clock and station part (a small Channels.dat
// loaded from a private folder): Init, the buffer (twice, so that pages
// opened by the first pass finish in the second), a channel change and the
// buffer once more, GetStatus, Done. The first byte picks the shape of the
// rest:
//   0 a PES packet (Decode, kind 0x80)
//   1 one data unit (DecodeData, kind 0x80)
//   2 sliced records (a VBI format without sizes)
//   3 a pre-decoded guide record (DecodeData, kind 0xC0)
//   4 raw lines: the next byte gives the line count (0: no format, the
//     shape is guessed from the size), the rest is the lines
//   5 raw lines with the host's VBI format: 44 bytes of tVbiFormat, then
//     the buffer
// Every event's record lies within its bounds (magazine 1-8, page byte,
// row mask within the 25 rows, the page's own buffer of 1,000 bytes, a
// terminated station name), and every finished page goes through the page
// chains.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <stdlib.h>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/core/channels.h"
#include "libs/teletext/core/text_page.h"
#include "libs/teletext/core/vbi_decode.h"
#include "libs/teletext/core/vbi_synch.h"
#include "testing/teletext/channels_file.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_stream.h"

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
    case VBIDATA_EVENT_STATION: {
      Check(second != 0 && third == static_cast<LONG>(sizeof(tVTS_TSP_STATION)));
      const auto* station = reinterpret_cast<const tVTS_TSP_STATION*>(second);
      Check(strnlen(station->name, sizeof station->name) < sizeof station->name);
      Check(station->channelId != 0);
      break;
    }
    case VBIDATA_EVENT_RESET:
      Check(first == 0 && second == 0 && third == 0);
      break;
    default:
      std::abort();
  }
  return S_OK;
}

HRESULT Feed(CVBIDecode& decoder, CVBISynch& clock, BYTE shape, const BYTE* data, std::size_t size) {
  switch (shape) {
    case 0:
      return decoder.Decode(data, size, kVbiKindDataUnit);
    case 1:
      return decoder.DecodeData(data, 1, size, kVbiKindDataUnit);
    case 2: {
      tVbiFormat sliced{};
      sliced.startLine = 7;
      sliced.endLine = 22;
      clock.SYNCH_SetVbiFormat(&sliced);
      return decoder.Decode(data, size, kVbiKindRawLines);
    }
    case 3:
      return decoder.DecodeData(data, 1, size, kVbiKindGuideRecord);
    case 4: {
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
    default: {
      tVbiFormat format{};
      if (size < sizeof format) return S_OK;
      std::memcpy(&format, data, sizeof format);
      clock.SYNCH_SetVbiFormat(&format);
      return decoder.Decode(data + sizeof format, size - sizeof format, kVbiKindRawLines);
    }
  }
}

// The channel table of every input: stations for the CNIs of the test
// stream, written once into a private folder.
const std::string& TableFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/teletext-decode-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    pattern += "/";
    SChannelsFile file;
    file.entries.push_back({{0x3412, 0x1DC5, 0, 0x7C5}, 0x0101, "CORVALA", "Corvala Television"});
    file.entries.push_back({{0, 0, 0, 0x5A3}, 0x0202, "STATIONB10", "Station B 18 chars"});
    if (!WriteChannelsDat(pattern, MakeChannelsDat(file))) std::abort();
    return pattern;
  }();
  return folder;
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
  const SRawFormat layout1440 = RawFormat1440();
  const std::vector<BYTE> vpsFrame = RenderRawFrame({VpsLine(MakeVps(0x7C5))}, layout1440);
  std::vector<BYTE> line(1 + 1440);
  line[0] = 1;  // one line
  std::memcpy(line.data() + 1, vpsFrame.data() + 9 * 1440, 1440);
  add("raw_vps_line", with(4, line));
  // Raw buffers of the three layouts (16 lines of 1440 and 1600 samples,
  // 32 of 2048), their shape guessed from the size, and with the host's
  // VBI format.
  for (const SRawFormat& layout : {RawFormat1440(), RawFormat1600(), RawFormat2048()}) {
    const std::vector<BYTE> frame = RenderRawFrame(frames[0], layout);
    const std::vector<BYTE> buffer = SplitFrame(frame, layout).at(0);
    std::vector<BYTE> guessed{0};
    guessed.insert(guessed.end(), buffer.begin(), buffer.end());
    add("raw_" + std::to_string(layout.samplesPerLine), with(4, guessed));
    const tVbiFormat format = VbiFormatOf(layout);
    std::vector<BYTE> withFormat(sizeof format);
    std::memcpy(withFormat.data(), &format, sizeof format);
    withFormat.insert(withFormat.end(), buffer.begin(), buffer.end());
    add("raw_format_" + std::to_string(layout.samplesPerLine), with(5, withFormat));
    // Short lines: the first samples of each line only.
    for (std::size_t length : {std::size_t{300}, std::size_t{449}, std::size_t{600}}) {
      std::vector<BYTE> cut{static_cast<BYTE>(layout.linesPerBuffer)};
      for (unsigned i = 0; i < layout.linesPerBuffer; ++i) {
        const BYTE* at = buffer.data() + i * layout.samplesPerLine;
        cut.insert(cut.end(), at, at + length);
      }
      add("raw_short_" + std::to_string(layout.samplesPerLine) + "_" + std::to_string(length), with(4, cut));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const BYTE shape = data[0] % 6;
  const BYTE* rest = data + 1;
  const std::size_t restSize = size - 1;

  CTextPage chains[9];
  g_chains = chains;
  CChannels station;
  station.LoadChannels(TableFolder().c_str(), nullptr, nullptr, nullptr);
  CVBISynch clock;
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

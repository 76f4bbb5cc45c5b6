// The NTSC line-21 decoder (CNTSCDecode) on fields and byte pairs. The
// first byte picks the shape:
//   0 a line: the next byte picks the layout (the eight sizes the decoder
//     knows, or an unknown size), the rest is the samples of line 21 of a
//     field of that layout (the other lines black); the field goes through
//     Decode_VBI as both fields of four frames, and the samples alone, in
//     a copy of exactly their size, through NTSC_SliceLine21
//   1 pairs: groups of three bytes (what to do, first byte, second byte):
//     bit 0 of the first a caption or an XDS pair, bit 1 an XDS -1, bit 2
//     a channel change, bit 3 a change of station information
// Every caption line lies within its 255 characters and is terminated
// where its length says; every XDS event carries the 512-byte block; the
// texts of the block are terminated within their fields; the input is
// never written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/core/ntsc_decode.h"
#include "testing/teletext/line21_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

constexpr std::size_t kSizes[] = {17280, 17820, 17824, 23040, 25600, 19200, 20400, 25920, 23100};
constexpr std::size_t kLinesOf[] = {12, 12, 16, 16, 16, 12, 12, 18, 16};

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckBlock(const BYTE* block) {
  auto terminated = [block](std::size_t at, std::size_t bytes) {
    return strnlen(reinterpret_cast<const char*>(block + at), bytes) < bytes;
  };
  Check(terminated(kXdsNetworkAt, kXdsNetworkBytes));
  Check(terminated(kXdsCallLettersAt, kXdsCallLettersBytes));
  Check(terminated(kXdsTitleAt, kXdsTitleBytes));
  Check(terminated(kXdsDescriptionAt, kXdsDescriptionBytes));
  Check(terminated(kXdsTypeAt, kXdsTypeBytes));
  Check(block[488] == 0 && block[489] == 0 && block[490] == 0 && block[491] == 0);
  Check(block[510] == 0 && block[511] == 0);
}

HRESULT OnEvent(DWORD eventId, WORD, std::uintptr_t first, std::uintptr_t second, LONG third) {
  Check(first == 0 && second != 0);
  const auto* bytes = reinterpret_cast<const BYTE*>(second);
  if (eventId == VBIDATA_EVENT_CAPTION) {
    Check(third > 0 && third <= static_cast<LONG>(kCaptionLineMax));
    Check(bytes[third] == 0);
    return S_OK;
  }
  Check(eventId >= VBIDATA_EVENT_XDS_NETWORK && eventId <= VBIDATA_EVENT_XDS_ADVISORY);
  Check(third == static_cast<LONG>(kXdsBlockBytes));
  CheckBlock(bytes);
  return S_OK;
}

// A line of a rendered field (line 21 of the first or second field).
std::vector<BYTE> RenderedLine(int field1, int field2, const SLine21Layout& layout, bool second) {
  const std::vector<BYTE> frame = RenderLine21Frame(field1, field2, layout);
  const std::size_t at = (second ? layout.FieldBytes() : 0) + 11 * layout.samplesPerLine;
  return std::vector<BYTE>(frame.begin() + static_cast<std::ptrdiff_t>(at),
                           frame.begin() + static_cast<std::ptrdiff_t>(at + layout.samplesPerLine));
}

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  // Lines: a caption pair and an XDS start in the 1440 and 1600 layouts.
  struct SLineSeed {
    const char* name;
    SLine21Layout layout;
    BYTE layoutIndex;
  };
  for (const SLineSeed& s : {SLineSeed{"1440", Line21Layout1440(), 3}, SLineSeed{"1600", Line21Layout1600(), 4},
                             SLineSeed{"1440_12", Line21Layout1440Short(), 0}}) {
    for (bool second : {false, true}) {
      corvala::fuzz::SeedBytes seed{0, s.layoutIndex};
      const std::vector<BYTE> line =
          RenderedLine(Line21Pair(0x14, 0x52), Line21Pair(0x01, 0x03), s.layout, second);
      seed.insert(seed.end(), line.begin(), line.end());
      add(std::string("line_") + s.name + (second ? "_xds" : "_caption"), seed);
    }
  }
  // Pairs: the script, captions and XDS as the fields carry them.
  const SLine21Script script = MakeLine21Script();
  corvala::fuzz::SeedBytes pairs{1};
  for (const SLine21Frame& frame : script.frames) {
    for (int field = 0; field < 2; ++field) {
      const int pair = field == 0 ? frame.field1 : frame.field2;
      pairs.push_back(static_cast<BYTE>(field == 0 ? 1 : 0));
      pairs.push_back(static_cast<BYTE>(pair & 0xFF));
      pairs.push_back(static_cast<BYTE>(pair >> 8));
    }
  }
  add("pairs_script", pairs);
  // A long XDS type and many indents.
  corvala::fuzz::SeedBytes longer{1};
  for (int pair : XdsPacket(0x01, 0x04, std::string(250, 'T'))) {
    longer.insert(longer.end(), {0, static_cast<BYTE>(pair & 0xFF), static_cast<BYTE>(pair >> 8)});
  }
  for (int i = 0; i < 40; ++i) {
    const int pair = Line21Pair(0x14, (i & 1) ? 0x5E : 0x7E);
    longer.insert(longer.end(), {1, static_cast<BYTE>(pair & 0xFF), static_cast<BYTE>(pair >> 8)});
  }
  add("pairs_long", longer);
}

void RunLine(CNTSCDecode& decoder, const BYTE* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t pick = data[0] % (sizeof kSizes / sizeof kSizes[0]);
  const BYTE* samples = data + 1;
  const std::size_t count = size - 1;
  const std::size_t fieldBytes = kSizes[pick];
  const std::size_t perLine = fieldBytes / kLinesOf[pick];
  std::vector<BYTE> field(fieldBytes, 16);
  std::memcpy(field.data() + 11 * perLine, samples, std::min(count, perLine));
  if (pick == 8) decoder.Decode_VBI(field.data(), kSizes[3]);  // a known layout first
  for (int i = 0; i < 8; ++i) decoder.Decode_VBI(field.data(), field.size());
  // The samples alone, exactly their size.
  std::vector<BYTE> line(samples, samples + count);
  WORD bits = 0;
  decoder.NTSC_SliceLine21(line.empty() ? nullptr : line.data(), 0, static_cast<int>(line.size()), &bits);
}

void RunPairs(CNTSCDecode& decoder, const BYTE* data, std::size_t size) {
  for (std::size_t at = 0; at + 3 <= size; at += 3) {
    const BYTE what = data[at];
    const int pair = data[at + 1] | (data[at + 2] << 8);
    if (what & 4) decoder.ChannelChanged(true);
    if (what & 8) decoder.NTSC_StationInformationChanged();
    if (what & 1) {
      decoder.NTSC_CaptionData(pair);
    } else {
      decoder.NTSC_XDSData((what & 2) ? -1 : pair);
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
  CRecordingStation station;
  CFixedClock clock;
  CNullGuideSink guide;
  CNTSCDecode decoder(station, clock, guide);
  Check(decoder.Init(&OnEvent) == S_OK);
  std::vector<BYTE> bytes(data + 1, data + size);
  if (data[0] % 2 == 0) {
    RunLine(decoder, bytes.data(), bytes.size());
  } else {
    RunPairs(decoder, bytes.data(), bytes.size());
  }
  Check(std::equal(bytes.begin(), bytes.end(), data + 1));
  BYTE block[kXdsBlockBytes];
  Check(decoder.NTSC_GetXDSBlock(block) == S_OK);
  CheckBlock(block);
  char name[kXdsTitleBytes + 8];
  Check(decoder.NTSC_GetProgramName(name, sizeof name) == S_OK);
  Check(std::strlen(name) < kXdsTitleBytes);
  decoder.Done();
  return 0;
}

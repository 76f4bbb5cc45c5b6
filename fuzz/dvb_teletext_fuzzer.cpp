// The DVB teletext input on any bytes, as the library's engine drives it:
// the programme on PMT PID 0x100 selected, the input in 188-byte steps
// through DecodeTS (the last, shorter step too), then whole through
// DecodePS on the teletext PID found (or 0x300) and on PID 0x2001 (tables
// by their id). Every PES handed over goes to the VBI decoder's DecodePES;
// a hand-over never exceeds the demultiplexer's 65,536-byte buffer, and
// one from DecodePS lies within the input. The input is never written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "libs/teletext/core/dvb_teletext.h"
#include "libs/teletext/core/vbi_decode.h"
#include "testing/teletext/dvb_ts.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

HRESULT IgnoreEvent(DWORD, WORD, std::uintptr_t, std::uintptr_t, LONG) { return S_OK; }

class CFuzzDvb : public CDVBTeletextDecoder {
 public:
  explicit CFuzzDvb(CVBIDecode& decoder) : m_decoder(decoder) {}
  HRESULT PESComplete(const BYTE* pes, std::size_t length) override {
    if (!pes) return m_decoder.ChannelChanged(false);
    Check(length > 0);
    if (inputBegin) {
      // A hand-over from DecodePS: within the input.
      Check(pes >= inputBegin && length <= static_cast<std::size_t>(inputEnd - pes));
    } else {
      // From DecodeTS: within the collection buffer.
      Check(length <= kCollectBytes);
    }
    // Every byte handed over is readable.
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += pes[i];
    (void)sum;
    return m_decoder.DecodePES(pes, length);
  }
  const BYTE* inputBegin = nullptr;
  const BYTE* inputEnd = nullptr;

 private:
  CVBIDecode& m_decoder;
};

void MakeSeeds(const std::function<void(const std::string&, const corvala::fuzz::SeedBytes&)>& add) {
  const std::vector<SlicedFrame> frames = MakeTestStream(nullptr);
  add("stream", MuxDvbTransportStream("", frames));
  std::vector<SlicedFrame> two(frames.begin(), frames.begin() + 2);
  add("two_frames", MuxDvbTransportStream("", two));
  const std::vector<std::vector<BYTE>> pes = PesPackets(frames);
  add("pes", pes.at(0));
  add("pat", MakePatSection({{1, kDvbPmtPid}, {2, 0x110}}));
  add("pmt", MakePmtSection(1, kDvbVideoPid, {{0x02, kDvbVideoPid, {}}, {0x06, kDvbTeletextPid, TeletextDescriptors()}}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<BYTE> bytes(data, data + size);
  CRecordingStation station;
  CFixedClock clock;
  CNullGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  Check(decoder.Init(&IgnoreEvent) == S_OK);
  {
    CFuzzDvb dvb(decoder);
    dvb.SetPID(kDvbPmtPid);
    for (std::size_t at = 0; at < bytes.size(); at += kTsBytes) {
      const std::size_t step = std::min(kTsBytes, bytes.size() - at);
      // A copy of exactly the step's size, so that a read past it is seen.
      const std::vector<BYTE> packet(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(at + step));
      const HRESULT result = dvb.DecodeTS(packet.data(), packet.size());
      Check(result == S_OK || result == E_FAIL);
      Check(dvb.PidCount() <= CDVBTeletextDecoder::kMaxPids);
      Check(dvb.ProgramCount() <= CDVBTeletextDecoder::kMaxPrograms);
    }
    dvb.inputBegin = bytes.data();
    dvb.inputEnd = bytes.data() + bytes.size();
    const DWORD pid = dvb.TeletextPid() != 0 ? dvb.TeletextPid() : kDvbTeletextPid;
    dvb.DecodePS(bytes.empty() ? nullptr : bytes.data(), bytes.size(), pid);
    dvb.DecodePS(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0x2001);
    dvb.DispatchSection(bytes.empty() ? nullptr : bytes.data(), bytes.size(), kDvbPmtPid);
    dvb.ResetAll();
    Check(dvb.PidCount() == 0 && dvb.ProgramCount() == 0);
  }
  decoder.Done();
  Check(std::equal(bytes.begin(), bytes.end(), data));
  return 0;
}

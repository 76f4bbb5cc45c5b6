// The teletext VBI decoder on raw VBI lines: one minute of fields made by
// libzvbi (testing/teletext) from a teletext carousel with VPS on line 16,
// in two layouts (16 lines of 1440 samples at 27 MHz, a buffer per field;
// 32 lines of 2048 samples at 35.46895 MHz, a buffer per frame), clean and
// with libzvbi's noise. Ours: the whole decoder with its sampling clock
// (teletext slicer, VPS reader, pages); the reference in the same run:
// libzvbi's raw decoder vbi_raw_decode for teletext B and VPS on the same
// frames. Figures: lines per wall second and CPU seconds, medians of kRuns
// runs taken in turns; ours / theirs in lines per second (above 1: ours
// ahead); packets recovered (equal to what was sent) by each, counted
// outside the timing.

#include <libzvbi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "libs/teletext/core/vbi_decode.h"
#include "libs/teletext/core/vbi_synch.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kSeconds = 60;
constexpr int kRuns = 7;
constexpr unsigned kNoise = 35;
constexpr unsigned kFrameLines = 32;

HRESULT IgnoreEvent(DWORD, WORD, std::uintptr_t, std::uintptr_t, LONG) { return S_OK; }

// The clock with a count of the lines its slicer took.
class CCountingSynch : public CVBISynch {
 public:
  HRESULT SYNCH_SliceTeletext(const BYTE* line, BYTE out[kSlicedLineBytes], std::size_t length, DWORD step) override {
    const HRESULT result = CVBISynch::SYNCH_SliceTeletext(line, out, length, step);
    if (result == S_OK) ++taken;
    return result;
  }
  long taken = 0;
};

long Ours(const std::vector<std::vector<BYTE>>& frames, const SRawFormat& layout, long* vps) {
  CRecordingStation station;
  CCountingSynch clock;
  CNullGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  decoder.Init(&IgnoreEvent);
  const std::size_t bytes = layout.BufferBytes();
  for (const std::vector<BYTE>& frame : frames) {
    for (std::size_t at = 0; at + bytes <= frame.size(); at += bytes) {
      decoder.Decode(frame.data() + at, bytes, kVbiKindRawLines);
    }
  }
  decoder.Done();
  *vps = static_cast<long>(station.cnis.size());
  return clock.taken;
}

long Theirs(const std::vector<std::vector<BYTE>>& frames, const SRawFormat& layout, long* vps) {
  CZvbiRawDecoder libzvbi(layout);
  vbi_sliced lines[kFrameLines];
  long teletext = 0;
  *vps = 0;
  for (const std::vector<BYTE>& frame : frames) {
    const int count = libzvbi.Decode(frame.data(), lines);
    for (int i = 0; i < count; ++i) {
      if (lines[i].id & VBI_SLICED_TELETEXT_B) ++teletext;
      if (lines[i].id & VBI_SLICED_VPS) ++*vps;
    }
  }
  return teletext;
}

// Packets equal to what was sent: ours through the clock's slicer (as the
// decoder slices), libzvbi's from its raw decoder.
void CountRecovered(const std::vector<std::vector<BYTE>>& frames, const std::vector<SlicedFrame>& sent,
                    const SRawFormat& layout, long* ours, long* theirs, long* total) {
  CVBISynch clock;
  clock.SYNCH_SetFormat(static_cast<WORD>(layout.linesPerBuffer), static_cast<WORD>(layout.samplesPerLine), 0);
  CZvbiRawDecoder libzvbi(layout);
  *ours = *theirs = *total = 0;
  vbi_sliced lines[kFrameLines];
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const int count = libzvbi.Decode(frames[f].data(), lines);
    for (unsigned index = 0; index < kFrameLines; ++index) {
      const unsigned number = FrameLineNumber(index);
      const vbi_sliced* original = nullptr;
      for (const vbi_sliced& s : sent[f]) {
        if (s.line == number && (s.id & VBI_SLICED_TELETEXT_B)) original = &s;
      }
      if (!original) continue;
      ++*total;
      BYTE out[kSlicedLineBytes];
      if (clock.SYNCH_SliceTeletext(frames[f].data() + index * layout.samplesPerLine, out, layout.samplesPerLine, 0) ==
              S_OK &&
          std::memcmp(out + 3, original->data, 42) == 0) {
        ++*ours;
      }
      for (int i = 0; i < count; ++i) {
        if (lines[i].line == number && (lines[i].id & VBI_SLICED_TELETEXT_B) &&
            std::memcmp(lines[i].data, original->data, 42) == 0) {
          ++*theirs;
        }
      }
    }
  }
}

void Print(const char* what, const STimes& t, double lines, long taken, long vps) {
  std::printf("  %-34s wall %7.3f s  %10.0f lines/s  cpu %7.3f s  teletext %7ld  vps %5ld\n", what, t.wall,
              t.wall > 0 ? lines / t.wall : 0.0, t.cpu, taken, vps);
}

void RunLayout(const std::vector<SlicedFrame>& sent, const SRawFormat& layout, unsigned noise) {
  std::vector<std::vector<BYTE>> frames;
  frames.reserve(sent.size());
  unsigned seed = 1;
  for (const SlicedFrame& frame : sent) {
    frames.push_back(RenderRawFrame(frame, layout));
    if (noise != 0) AddRawNoise(frames.back(), layout, noise, seed++);
  }
  const double lines = static_cast<double>(frames.size()) * kFrameLines;
  STimeSeries ours, theirs;
  long oursTaken = 0, oursVps = 0, theirsTaken = 0, theirsVps = 0;
  for (int run = 0; run < kRuns; ++run) {
    ours.Add(TimeInProcess([&] { oursTaken = Ours(frames, layout, &oursVps); }));
    theirs.Add(TimeInProcess([&] { theirsTaken = Theirs(frames, layout, &theirsVps); }));
  }
  long oursRight = 0, theirsRight = 0, total = 0;
  CountRecovered(frames, sent, layout, &oursRight, &theirsRight, &total);
  const STimes o = ours.Medians();
  const STimes t = theirs.Medians();
  std::printf("%s, %s (%zu buffers of %zu bytes, %.0f lines; medians of %d runs):\n", layout.name,
              noise ? "noisy" : "clean", frames.size() * (kFrameLines / layout.linesPerBuffer), layout.BufferBytes(),
              lines, kRuns);
  Print("ours, CVBIDecode + CVBISynch", o, lines, oursTaken, oursVps);
  Print("libzvbi vbi_raw_decode", t, lines, theirsTaken, theirsVps);
  std::printf("  ours / theirs: %.2f (lines per second; above 1: ours ahead)\n", o.wall > 0 ? t.wall / o.wall : 0.0);
  std::printf("  packets recovered of %ld sent: ours %ld (%.1f%%), libzvbi %ld (%.1f%%)\n", total, oursRight,
              total ? 100.0 * oursRight / total : 0.0, theirsRight, total ? 100.0 * theirsRight / total : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("start");
  const std::vector<SlicedFrame> sent = MakeCarouselStream(kSeconds, 0x7C5);
  std::printf("teletext slicer: %d s of raw VBI (%zu frames, 31 teletext lines and VPS each), noise amplitude %u\n",
              kSeconds, sent.size(), kNoise);
  for (const SRawFormat& layout : {RawFormat1440(), RawFormat2048()}) {
    for (unsigned noise : {0u, kNoise}) RunLayout(sent, layout, noise);
  }
  corvala::bench::PrintMachineLoad("end");
  return 0;
}

// The teletext library's inputs against libzvbi.
//
// (a) NTSC line 21: ten minutes of fields (16 lines of 1440 samples at
// 27 MHz, 23,040 bytes, 60 a second) made by libzvbi (vbi_raw_vbi_image)
// from a caption and XDS script (pop-on captions on CC1 and CC2, roll-up
// captions, XDS network, call letters, programme name, type, description,
// advisory). Ours: the NTSC decoder (CNTSCDecode) on every field, as the
// library's engine hands them over. Theirs, in the same run on the same
// frames: libzvbi's raw decoder for CAPTION_525 (vbi_raw_decode) and
// vbi_decode with its caption and XDS events. Figures: fields per wall
// second and CPU seconds, medians of kRuns runs taken in turns; ours /
// theirs in fields per second (above 1: ours ahead); the caption lines and
// XDS events each side reported, counted in the timed run.

#include "bench/teletext_input_bench.h"

#include <libzvbi.h>

#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "libs/teletext/core/ntsc_decode.h"
#include "testing/teletext/line21_stream.h"
#include "testing/teletext/teletext_test_parts.h"

namespace {

using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kMinutes = 10;
constexpr int kFieldsPerSecond = 60;
constexpr int kRuns = 5;
// Scripts made with different texts; the frames repeat after them.
constexpr int kVariants = 8;

long g_captionLines = 0;
long g_xdsEvents = 0;

HRESULT CountEvent(DWORD eventId, WORD, std::uintptr_t, std::uintptr_t, LONG) {
  if (eventId == VBIDATA_EVENT_CAPTION) ++g_captionLines;
  if (eventId >= VBIDATA_EVENT_XDS_NETWORK && eventId <= VBIDATA_EVENT_XDS_ADVISORY) ++g_xdsEvents;
  return S_OK;
}

void Ours(const std::vector<std::vector<BYTE>>& pool, std::size_t frames, const SLine21Layout& layout) {
  CRecordingStation station;
  CFixedClock clock;
  CNullGuideSink guide;
  CNTSCDecode decoder(station, clock, guide);
  decoder.Init(&CountEvent);
  const std::size_t field = layout.FieldBytes();
  for (std::size_t i = 0; i < frames; ++i) {
    const std::vector<BYTE>& frame = pool[i % pool.size()];
    decoder.Decode(frame.data(), field, kVbiKindRawLines);
    decoder.Decode(frame.data() + field, field, kVbiKindRawLines);
  }
  decoder.Done();
}

void Theirs(const std::vector<std::vector<BYTE>>& pool, std::size_t frames, const SLine21Layout& layout,
            long* captionEvents, long* programEvents) {
  CZvbiLine21Reference libzvbi(layout);
  for (std::size_t i = 0; i < frames; ++i) libzvbi.Decode(pool[i % pool.size()].data());
  *captionEvents = libzvbi.captionEvents;
  *programEvents = libzvbi.programEvents;
}

void Print(const char* what, const STimes& t, double fields) {
  std::printf("  %-50s wall %7.3f s  %10.0f fields/s  cpu %7.3f s\n", what, t.wall, t.wall > 0 ? fields / t.wall : 0.0,
              t.cpu);
}

}  // namespace

int RunNtscFieldsBench() {
  const SLine21Layout layout = Line21Layout1440();
  std::vector<std::vector<BYTE>> pool;
  std::size_t scriptFrames = 0;
  for (int variant = 1; variant <= kVariants; ++variant) {
    const SLine21Script script = MakeLine21Script(variant);
    scriptFrames += script.frames.size();
    for (const SLine21Frame& pairs : script.frames) {
      pool.push_back(RenderLine21Frame(pairs.field1, pairs.field2, layout));
    }
  }
  const std::size_t frames = static_cast<std::size_t>(kMinutes) * 60 * kFieldsPerSecond / 2;
  const double fields = 2.0 * static_cast<double>(frames);
  std::printf("(a) NTSC line 21: %d min of fields (%.0f fields of %zu bytes, %s at 27 MHz), %d scripts of %zu "
              "frames in turn\n",
              kMinutes, fields, layout.FieldBytes(), layout.name, kVariants, scriptFrames);
  STimeSeries ours, theirs;
  long oursLines = 0, oursXds = 0, theirsCaption = 0, theirsProgram = 0;
  for (int run = 0; run < kRuns; ++run) {
    g_captionLines = g_xdsEvents = 0;
    ours.Add(TimeInProcess([&] { Ours(pool, frames, layout); }));
    oursLines = g_captionLines;
    oursXds = g_xdsEvents;
    theirs.Add(TimeInProcess([&] { Theirs(pool, frames, layout, &theirsCaption, &theirsProgram); }));
  }
  const STimes o = ours.Medians();
  const STimes t = theirs.Medians();
  std::printf("  medians of %d runs:\n", kRuns);
  Print("ours, CNTSCDecode (slice, captions, XDS)", o, fields);
  Print("libzvbi vbi_raw_decode (CAPTION_525) + vbi_decode", t, fields);
  std::printf("  ours / theirs: %.2f (fields per second; above 1: ours ahead)\n", o.wall > 0 ? t.wall / o.wall : 0.0);
  std::printf("  reported: ours %ld caption lines, %ld XDS events; libzvbi %ld caption page events, %ld programme "
              "events\n",
              oursLines, oursXds, theirsCaption, theirsProgram);
  std::fflush(stdout);
  return 0;
}

int main() {
  corvala::bench::PrintMachineLoad("start");
  int status = RunNtscFieldsBench();
  status |= RunDvbInputBench();
  corvala::bench::PrintMachineLoad("end");
  return status;
}

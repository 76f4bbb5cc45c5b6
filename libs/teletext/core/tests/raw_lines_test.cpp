// Raw VBI lines made by libzvbi from the test stream (teletext, VPS on
// line 16, a WSS line that is neither) through the decoder with its real
// sampling clock, in the three layouts with and without the host's VBI
// format: the same events and CNIs as the stream handed over as sliced
// records; on noisy lines every packet taken equals libzvbi's raw decoder's
// for that line; with Channels.dat the station event names the table's
// station, without it the header's station word.

#include <gtest/gtest.h>
#include <libzvbi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libs/teletext/core/channels.h"
#include "libs/teletext/core/vbi_decode.h"
#include "libs/teletext/core/vbi_synch.h"
#include "testing/teletext/channels_file.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_stream.h"
#include "testing/teletext/teletext_test_parts.h"
#include "testing/test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

struct SRawRun {
  std::vector<std::string> described;
  std::vector<CZvbiReference::SPage> pages;  // finished decimal pages
  std::vector<CRecordingStation::SCni> cnis;
  tVTS_TSP_STATION status{};
  std::vector<CEventLog::SEvent> stations;
};

SRawRun Collect(const CEventLog& log, CVBIDecode& decoder, const std::vector<CRecordingStation::SCni>& cnis) {
  SRawRun run;
  for (const auto& event : log.Events()) {
    run.described.push_back(DescribeEvent(event));
    const int page = event.page.page;
    if (event.id == VBIDATA_EVENT_PAGE_DONE && (page & 0x0F) < 10 && (page >> 4) < 10) {
      run.pages.push_back({event.page.magazine * 256 + page, event.page.subcode});
    }
  }
  run.stations = log.Events(VBIDATA_EVENT_STATION);
  run.cnis = cnis;
  decoder.GetStatus(&run.status);
  return run;
}

// The stream as 43-byte sliced records, a buffer per frame.
SRawRun DecodeSliced(const std::vector<SlicedFrame>& frames) {
  CEventLog log;
  CRecordingStation station;
  CFixedClock clock;
  CRecordingGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  EXPECT_EQ(decoder.Init(&CEventLog::Callback), S_OK);
  clock.SetSliced();
  for (const SlicedFrame& frame : frames) {
    const Bytes records = SlicedRecords(frame);
    EXPECT_EQ(decoder.Decode(records.data(), records.size(), kVbiKindRawLines), S_OK);
  }
  return Collect(log, decoder, station.cnis);
}

// Raw buffers of the layout (a WSS frame first) through the real clock.
SRawRun DecodeRaw(const std::vector<SlicedFrame>& frames, const SRawFormat& layout, bool withVbiFormat,
               unsigned noise = 0) {
  CEventLog log;
  CRecordingStation station;
  CVBISynch clock;
  CRecordingGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  EXPECT_EQ(decoder.Init(&CEventLog::Callback), S_OK);
  if (withVbiFormat) {
    const tVbiFormat format = VbiFormatOf(layout);
    clock.SYNCH_SetVbiFormat(&format);
  }
  for (const Bytes& buffer : SplitFrame(RenderRawFrame(WssFrame(), layout, 8), layout)) {
    EXPECT_EQ(decoder.Decode(buffer.data(), buffer.size(), kVbiKindRawLines), S_OK);
  }
  EXPECT_TRUE(log.Events().empty());
  EXPECT_EQ(clock.Lines(), layout.linesPerBuffer);
  EXPECT_EQ(clock.SamplesPerLine(), layout.samplesPerLine);
  for (const Bytes& buffer : RenderRawBuffers(frames, layout, noise)) {
    EXPECT_EQ(buffer.size(), layout.BufferBytes());
    EXPECT_EQ(decoder.Decode(buffer.data(), buffer.size(), kVbiKindRawLines), S_OK);
  }
  // With the host's format the steps follow its rate; without, the class
  // of the line length.
  EXPECT_EQ(clock.ClockClass(), withVbiFormat ? 0 : (layout.samplesPerLine == 2048 ? 64 : 16));
  EXPECT_EQ(clock.TeletextStep(), layout.samplesPerLine == 2048 ? kTeletextStep35MHz : kTeletextStep27MHz);
  return Collect(log, decoder, station.cnis);
}

const std::vector<SRawFormat>& Layouts() {
  static const std::vector<SRawFormat> layouts = {RawFormat1440(), RawFormat1600(), RawFormat2048()};
  return layouts;
}

class RawLinesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_frames = new std::vector<SlicedFrame>(MakeTestStream(&s_facts));
    s_sliced = new SRawRun(DecodeSliced(*s_frames));
  }
  static void TearDownTestSuite() {
    delete s_sliced;
    delete s_frames;
    s_sliced = nullptr;
    s_frames = nullptr;
  }
  static std::vector<SlicedFrame>* s_frames;
  static STestStreamFacts s_facts;
  static SRawRun* s_sliced;
};

std::vector<SlicedFrame>* RawLinesTest::s_frames = nullptr;
STestStreamFacts RawLinesTest::s_facts;
SRawRun* RawLinesTest::s_sliced = nullptr;

TEST_F(RawLinesTest, EachLayoutGivesTheEventsOfTheSlicedRun) {
  ASSERT_GT(s_sliced->described.size(), 40u);
  for (const SRawFormat& layout : Layouts()) {
    for (bool withVbiFormat : {false, true}) {
      const SRawRun raw = DecodeRaw(*s_frames, layout, withVbiFormat);
      EXPECT_EQ(raw.described, s_sliced->described) << layout.name << " format " << withVbiFormat;
      EXPECT_EQ(raw.cnis, s_sliced->cnis) << layout.name << " format " << withVbiFormat;
      EXPECT_EQ(std::memcmp(&raw.status, &s_sliced->status, sizeof raw.status), 0) << layout.name;
      EXPECT_EQ(raw.status.cni[kCniVps], s_facts.vpsCni);
      EXPECT_EQ(std::count(raw.cnis.begin(), raw.cnis.end(), CRecordingStation::SCni{kCniVps, 0x7C5}),
                static_cast<long>(s_frames->size()))
          << layout.name;
    }
  }
}

// libzvbi reads the same raw frames (vbi_raw_decode, then vbi_decode):
// the pages it finishes and the VPS CNI it reports are ours.
TEST_F(RawLinesTest, PagesMatchLibzvbiOnTheSameFrames) {
  for (const SRawFormat& layout : Layouts()) {
    CZvbiRawDecoder raw(layout);
    CZvbiReference reference;
    for (const SlicedFrame& frame : *s_frames) reference.Decode(raw.Decode(RenderRawFrame(frame, layout).data()));
    std::vector<CZvbiReference::SPage> theirs;
    for (const auto& page : reference.pages) {
      if ((page.pgno & 0x0F) < 10 && ((page.pgno >> 4) & 0x0F) < 10) theirs.push_back(page);
    }
    const SRawRun ours = DecodeRaw(*s_frames, layout, true);
    ASSERT_FALSE(ours.pages.empty());
    EXPECT_EQ(ours.pages, theirs) << layout.name;
    EXPECT_EQ(reference.cniVps, static_cast<int>(ours.status.cni[kCniVps])) << layout.name;
  }
}

// The WSS line is neither teletext nor VPS.
TEST_F(RawLinesTest, WssLineIsNeitherTeletextNorVps) {
  const SRawFormat layout = RawFormat1440();
  const Bytes frame = RenderRawFrame(WssFrame(), layout, 8);
  const BYTE* wss = frame.data() + 15 * layout.samplesPerLine;  // line 23
  CZvbiRawDecoder libzvbi(layout, 8);
  ASSERT_TRUE(libzvbi.Decode(frame.data()).empty());  // not teletext or VPS for libzvbi either
  ASSERT_GT(*std::max_element(wss, wss + layout.samplesPerLine), 100);
  CVBISynch clock;
  BYTE out[kSlicedLineBytes];
  EXPECT_EQ(clock.SYNCH_SliceTeletext(wss, out, layout.samplesPerLine, 0), S_FALSE);
  CRecordingStation station;
  CRecordingGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  ASSERT_EQ(decoder.Init(nullptr), S_OK);
  EXPECT_EQ(decoder.DecodeVPSLine(wss, layout.samplesPerLine, 15), S_FALSE);
}

// Noise of amplitude 20 leaves every line readable: the same events, and
// every packet the slicer takes equals libzvbi's for that line. At 30
// lines are lost; every packet taken whose data bytes all have odd parity
// (the clock search's test of a clean line) equals libzvbi's.
TEST_F(RawLinesTest, NoisyLinesMatchLibzvbiRawDecoder) {
  for (const SRawFormat& layout : Layouts()) {
    const SRawRun noisy = DecodeRaw(*s_frames, layout, false, 20);
    EXPECT_EQ(noisy.described, s_sliced->described) << layout.name;

    for (unsigned amplitude : {20u, 30u}) {
      CVBISynch clock;
      clock.SYNCH_SetFormat(static_cast<WORD>(layout.linesPerBuffer), static_cast<WORD>(layout.samplesPerLine), 0);
      CZvbiRawDecoder libzvbi(layout);
      int taken = 0;
      int teletextLines = 0;
      unsigned seed = 1;
      for (const SlicedFrame& sliced : *s_frames) {
        Bytes frame = RenderRawFrame(sliced, layout);
        AddRawNoise(frame, layout, amplitude, seed++);
        const SlicedFrame theirs = libzvbi.Decode(frame.data());
        for (unsigned index = 0; index < 32; ++index) {
          const unsigned line = FrameLineNumber(index);
          const auto sent = std::find_if(sliced.begin(), sliced.end(), [&](const vbi_sliced& s) { return s.line == line; });
          if (sent != sliced.end() && (sent->id & VBI_SLICED_TELETEXT_B)) ++teletextLines;
          BYTE out[kSlicedLineBytes];
          if (clock.SYNCH_SliceTeletext(frame.data() + index * layout.samplesPerLine, out, layout.samplesPerLine, 0) !=
              S_OK) {
            continue;
          }
          if (amplitude > 20 && CVBISynch::FirstParityError(out + 5) != 0) continue;
          if (amplitude > 20 && (__builtin_parity(out[3]) == 0 || __builtin_parity(out[4]) == 0)) continue;
          ++taken;
          const auto their = std::find_if(theirs.begin(), theirs.end(), [&](const vbi_sliced& s) {
            return s.line == line && (s.id & VBI_SLICED_TELETEXT_B);
          });
          ASSERT_NE(their, theirs.end()) << layout.name << " line " << line;
          EXPECT_EQ(std::memcmp(out + 3, their->data, 42), 0) << layout.name << " line " << line << " " << amplitude;
          ASSERT_NE(sent, sliced.end());
          EXPECT_EQ(std::memcmp(out + 3, sent->data, 42), 0) << layout.name << " line " << line;
        }
      }
      // Most lines are taken: the check is not an empty one.
      EXPECT_GT(taken, teletextLines * 3 / 4) << layout.name << " " << amplitude;
      if (amplitude == 20) {
        EXPECT_EQ(taken, teletextLines) << layout.name;
      }
    }
  }
}

// A VPS line whose levels fill the whole byte (0 and 255) is read.
TEST_F(RawLinesTest, FullSwingVpsLine) {
  const SRawFormat layout = RawFormat1440();
  Bytes frame = RenderRawFrame({VpsLine(MakeVps(0x5A3))}, layout);
  const std::size_t at = 9 * layout.samplesPerLine;  // line 16
  Bytes line(frame.begin() + static_cast<std::ptrdiff_t>(at),
             frame.begin() + static_cast<std::ptrdiff_t>(at + layout.samplesPerLine));
  const auto [lowest, highest] = std::minmax_element(line.begin(), line.end());
  const int low = *lowest;
  const int span = *highest - low;
  for (BYTE& sample : line) sample = static_cast<BYTE>(std::clamp((sample - low) * 255 / span * 5 / 4, 0, 255));
  ASSERT_EQ(*std::max_element(line.begin(), line.end()), 255);
  CRecordingStation station;
  CVBISynch clock;
  CRecordingGuideSink guide;
  CVBIDecode decoder(station, clock, guide);
  ASSERT_EQ(decoder.Init(nullptr), S_OK);
  EXPECT_EQ(decoder.DecodeVPSLine(line.data(), line.size(), 9), S_OK);
  EXPECT_EQ(station.cnis, (std::vector<CRecordingStation::SCni>{{kCniVps, 0x5A3}}));
}

// ---- stations ------------------------------------------------------------------------------------

SRawRun DecodeWithChannels(const std::vector<SlicedFrame>& frames, const std::string& folder, bool withTable) {
  CEventLog log;
  CChannels channels;
  CVBISynch clock;
  CRecordingGuideSink guide;
  CVBIDecode decoder(channels, clock, guide);
  // Loaded before Init, which then finds the table in place (the test
  // program's folder has none).
  EXPECT_EQ(channels.LoadChannels(folder.c_str(), nullptr, nullptr, nullptr), withTable ? S_OK : E_FAIL);
  EXPECT_EQ(decoder.Init(&CEventLog::Callback), S_OK);
  for (const Bytes& buffer : RenderRawBuffers(frames, RawFormat1440())) {
    EXPECT_EQ(decoder.Decode(buffer.data(), buffer.size(), kVbiKindRawLines), S_OK);
  }
  SRawRun run = Collect(log, decoder, {});
  EXPECT_EQ(run.status.channelId, channels.GetChannelId());
  return run;
}

TEST_F(RawLinesTest, StationFromTheChannelTable) {
  const std::string folder = corvala::testing::MakeTempDir("table").string() + "/";
  SChannelsFile file;
  file.entries.push_back({{0, 0, 0, 0x123}, 0x0111, "OTHER", "Another Station"});
  file.entries.push_back({{0, 0, 0, static_cast<WORD>(s_facts.vpsCni)}, 0x0777, "CORVALA", "Corvala Television"});
  ASSERT_TRUE(WriteChannelsDat(folder, MakeChannelsDat(file)));
  const SRawRun run = DecodeWithChannels(*s_frames, folder, true);
  ASSERT_FALSE(run.stations.empty());
  for (const auto& event : run.stations) {
    ASSERT_EQ(event.bytes.size(), sizeof(tVTS_TSP_STATION));
    tVTS_TSP_STATION record;
    std::memcpy(&record, event.bytes.data(), sizeof record);
    EXPECT_STREQ(record.name, "Corvala Television");
    EXPECT_EQ(record.channelId, 0x0777u);
    EXPECT_EQ(record.cni[kCniVps], s_facts.vpsCni);
    EXPECT_EQ(event.channelId, 0x0777);
  }
  EXPECT_EQ(run.status.channelId, 0x0777u);
}

TEST_F(RawLinesTest, StationFromTheHeaderWithoutATable) {
  const SRawRun run = DecodeWithChannels(*s_frames, corvala::testing::MakeTempDir("none").string() + "/", false);
  ASSERT_EQ(run.stations.size(), 1u);
  tVTS_TSP_STATION record;
  std::memcpy(&record, run.stations[0].bytes.data(), sizeof record);
  EXPECT_STREQ(record.name, "CORVALA");
  // (O - A) x (R - A) x 1296 + (C - A), with bit 15.
  const WORD id = static_cast<WORD>((14 * 17 * 1296 + 2) | 0x8000);
  EXPECT_EQ(record.channelId, id);
  EXPECT_EQ(run.stations[0].channelId, id);
  EXPECT_EQ(record.cni[kCniVps], 0);  // no table: no CNI is confirmed
}

}  // namespace

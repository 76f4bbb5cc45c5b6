// The file source and the MPEG splitters: the stream subtype by the first
// pack header, the packet walk over whole, damaged and cut streams, and
// the splitters in a graph (pins per stream in order of appearance, named
// by kind, payloads in order with their times, end of stream, seeking).

#include <gtest/gtest.h>

#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "components/filters/mpeg_file_source.h"
#include "components/filters/mpeg_pes_walk.h"
#include "components/filters/mpeg_splitter_filter.h"
#include "mpeg/testing/system_stream_builder.h"
#include "mpeg/testing/tone_program_stream.h"
#include "platform/com/com_runtime.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/filter_graph.h"
#include "platform/win/clock.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::SystemStreamBuilder;

constexpr CLSID kPayloadSinkClsid = MakeGuid("{2C6F4A1E-8B3D-4F57-9A0C-1D2E3F405161}");

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t value) { return std::vector<std::uint8_t>(count, value); }

std::filesystem::path WriteStream(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const auto path = corvala::testing::MakeTempDir("splitter") / name;
  // The temporary stream closes at the end of the statement, so the file is written out before a
  // source opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Runs a walk over bytes held in memory and gathers the packets it yields. The reader returns
// fewer bytes than asked near the end, as a file would, and one SPesPacket is reused for each
// call, so a field Next failed to reset would show up in the following packet.
std::vector<SPesPacket> WalkAll(const std::vector<std::uint8_t>& bytes) {
  CMpegPesWalk walk(
      [&](std::int64_t position, std::int64_t count, std::uint8_t* to) {
        const std::int64_t take = std::min<std::int64_t>(count, static_cast<std::int64_t>(bytes.size()) - position);
        std::copy_n(bytes.begin() + position, take, to);
        return take;
      },
      static_cast<std::int64_t>(bytes.size()));
  std::vector<SPesPacket> packets;
  SPesPacket packet;
  while (walk.Next(&packet)) packets.push_back(packet);
  return packets;
}

TEST(MpegFileSourceTest, SubtypeFollowsTheFirstPackHeader) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    GUID subtype;
  };
  // The pack header decides: bits 01 after the start code mean MPEG-2, as in 0x44. It is found
  // behind a stray byte too, while a stream without one, or no bytes at all, counts as MPEG-1.
  const Case cases[] = {
      {SystemStreamBuilder(true).Pack().bytes, MEDIASUBTYPE_MPEG2_PROGRAM},
      {SystemStreamBuilder(false).Pack().bytes, MEDIASUBTYPE_MPEG1System},
      {{0x12, 0x00, 0x00, 0x01, 0xBA, 0x44}, MEDIASUBTYPE_MPEG2_PROGRAM},
      {{0x00, 0x00, 0x01, 0xB3, 0x16}, MEDIASUBTYPE_MPEG1System},
      {{}, MEDIASUBTYPE_MPEG1System},
  };
  for (const Case& c : cases) EXPECT_EQ(MpegStreamSubtype(c.bytes.data(), c.bytes.size()), c.subtype);
}

// Five packets go in and three come out: the padding stream 0xBE and the private stream 0xBD are
// passed over. The pack header in the middle must not stop the walk.
TEST(MpegPesWalkTest, PacketsOfBothFormsWithTheirTimes) {
  for (bool mpeg2 : {false, true}) {
    SystemStreamBuilder stream(mpeg2);
    stream.Pack()
        .Packet(0xC0, Bytes(100, 0xA1), 90000)
        .Packet(0xBE, Bytes(30, 0xFF))
        .Pack()
        .Packet(0xE0, Bytes(200, 0xB2), 93600)
        .Packet(0xBD, Bytes(10, 0x33))
        .Packet(0xE0, Bytes(50, 0xB3))
        .End();
    const auto packets = WalkAll(stream.bytes);
    ASSERT_EQ(packets.size(), 3u) << mpeg2;
    EXPECT_EQ(packets[0].streamId, 0xC0);
    EXPECT_EQ(packets[0].payload, Bytes(100, 0xA1));
    EXPECT_TRUE(packets[0].hasPts);
    EXPECT_EQ(packets[0].pts, 90000);
    EXPECT_EQ(packets[1].streamId, 0xE0);
    EXPECT_EQ(packets[1].pts, 93600);
    EXPECT_EQ(packets[1].payload.size(), 200u);
    // The packet before had a stamp, so this also shows that a time is not carried over.
    EXPECT_FALSE(packets[2].hasPts);
    EXPECT_EQ(packets[2].payload, Bytes(50, 0xB3));
  }
}

TEST(MpegPesWalkTest, DamagedAndCutPacketsAreDropped) {
  SystemStreamBuilder stream(false);
  stream.Pack().Packet(0xE0, Bytes(40, 0x11), 3000);
  // Remembers where the second packet begins; byte 6 of it is the first after the start code and
  // the two length bytes.
  const std::size_t damaged = stream.bytes.size();
  stream.Packet(0xE0, Bytes(40, 0x22), 6000);
  // A header byte that fits neither form.
  stream.bytes[damaged + 6] = 0x00;
  stream.Packet(0xC0, Bytes(40, 0x33), 9000);
  stream.Packet(0xE0, Bytes(400, 0x44));
  // The last packet is cut short: its length runs past the end.
  stream.bytes.erase(stream.bytes.end() - 100, stream.bytes.end());
  const auto packets = WalkAll(stream.bytes);
  // Only the packets stamped 3000 and 9000 survive: a bad header costs its own packet, and the
  // walk picks up again at the next one.
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].payload, Bytes(40, 0x11));
  EXPECT_EQ(packets[1].payload, Bytes(40, 0x33));
  EXPECT_TRUE(WalkAll({}).empty());
  EXPECT_TRUE(WalkAll({0x00, 0x00, 0x01, 0xBA}).empty());
}

TEST(MpegPesWalkTest, TimeStampsNeedTheirMarkerBits) {
  // A 33-bit stamp is spread over five bytes, with a marker bit at the bottom of the first, third
  // and fifth. Both arrays carry the value 0; the second lacks only the first marker. -1 cannot be
  // a real stamp, so it serves as the refusal.
  const std::uint8_t good[5] = {0x21, 0x00, 0x01, 0x00, 0x01};
  const std::uint8_t bad[5] = {0x20, 0x00, 0x01, 0x00, 0x01};
  EXPECT_EQ(ReadPesTimeStamp(good), 0);
  EXPECT_EQ(ReadPesTimeStamp(bad), -1);
}

// Collects what one splitter pin delivers.
class CPayloadSink;
// Accepts any media type and writes what arrives into its owner. The sink owns this pin, so the
// plain back pointer stays valid; the two handlers are defined further down because they need the
// sink's full type.
class CPayloadSinkPin : public CBaseInputPin {
 public:
  CPayloadSinkPin(CBaseFilter* filter, CPayloadSink* owner) : CBaseInputPin(filter, u"In"), m_owner(owner) {}

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }
  HRESULT OnReceive(IMediaSample* sample) override;
  HRESULT OnEndOfStream() override;

 private:
  CPayloadSink* m_owner;
};

// Records samples on the streaming thread for the test thread to compare; the mutex covers the
// fields both touch while the graph runs. The lists grow across runs and are not cleared, so a
// second run appends to the first.
class CPayloadSink : public CBaseFilter {
 public:
  CPayloadSink() : CBaseFilter(kPayloadSinkClsid) { AddPin(std::make_unique<CPayloadSinkPin>(this, this)); }
  // Sets stopped and wakes a held receiver before the base class stops; otherwise the thread that
  // delivers would stay blocked in OnReceive. The lock is given up first, since the woken receiver
  // needs it to go on.
  HRESULT Stop() override {
    {
      std::lock_guard<std::mutex> guard(mutex);
      stopped = true;
    }
    wake.notify_all();
    return CBaseFilter::Stop();
  }
  std::mutex mutex;
  std::condition_variable wake;
  // Set: each sample waits until the sink is stopped.
  bool holdUntilStop = false;
  // Set once a receiver has entered its wait, so a test can stop the graph at exactly that point.
  bool holding = false;
  bool stopped = false;
  std::vector<std::uint8_t> bytes;
  std::vector<REFERENCE_TIME> times;
  // Where each timed sample's bytes begin in `bytes`, and each sample's size.
  std::vector<std::size_t> timeOffsets;
  std::vector<std::size_t> sampleSizes;
  int samples = 0;
  bool ended = false;
  void Ended() { InputEnded(); }
};

HRESULT CPayloadSinkPin::OnReceive(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  std::unique_lock<std::mutex> guard(m_owner->mutex);
  // The wait releases the mutex, which lets Stop set the flag. The held sample is refused and
  // leaves nothing in the lists.
  if (m_owner->holdUntilStop) {
    m_owner->holding = true;
    m_owner->wake.notify_all();
    m_owner->wake.wait(guard, [&] { return m_owner->stopped; });
    return VFW_E_WRONG_STATE;
  }
  // Taken before the bytes are added, so it marks the sample's first byte.
  const std::size_t offset = m_owner->bytes.size();
  m_owner->bytes.insert(m_owner->bytes.end(), data, data + sample->GetActualDataLength());
  m_owner->sampleSizes.push_back(static_cast<std::size_t>(sample->GetActualDataLength()));
  REFERENCE_TIME start = 0, end = 0;
  if (sample->GetTime(&start, &end) == S_OK) {
    m_owner->times.push_back(start);
    m_owner->timeOffsets.push_back(offset);
  }
  ++m_owner->samples;
  return S_OK;
}

HRESULT CPayloadSinkPin::OnEndOfStream() {
  {
    // The flag is set before the filter reports the end, and the lock is released first so that
    // InputEnded runs without it.
    std::lock_guard<std::mutex> guard(m_owner->mutex);
    m_owner->ended = true;
  }
  m_owner->Ended();
  return S_OK;
}

// One built graph with its parts. sinks[i] and pinNames[i] both belong to splitter pin i + 1, as
// pin 0 is the input; connect stays a failure until the source and splitter are joined.
struct SplitGraph {
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> source, splitter;
  std::vector<CComPtr<CPayloadSink>> sinks;
  std::vector<std::u16string> pinNames;
  HRESULT connect = E_FAIL;
};

// Source -> splitter of `clsid` -> one sink per output pin.
SplitGraph BuildSplitGraph(const std::filesystem::path& file, const CLSID& clsid) {
  SplitGraph g;
  EXPECT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&g.graph.p)), S_OK);
  EXPECT_EQ(CreateMpegFileSourceFilter(IID_IBaseFilter, reinterpret_cast<void**>(&g.source.p)), S_OK);
  CComPtr<IFileSourceFilter> load;
  EXPECT_EQ(g.source.QueryInterface(&load.p), S_OK);
  EXPECT_EQ(load->Load(file.u16string().c_str(), nullptr), S_OK);
  EXPECT_EQ(CreateMpegSplitterFilter(clsid, IID_IBaseFilter, reinterpret_cast<void**>(&g.splitter.p)), S_OK);
  g.graph->AddFilter(g.source, u"Source Filter");
  g.graph->AddFilter(g.splitter, u"Splitter");
  CComPtr<IPin> out, in;
  g.source->GetPin(0, &out.p);
  g.splitter->GetPin(0, &in.p);
  // This connection makes the splitter read the stream and create its output pins, so the pins can
  // be counted only afterwards. A failure is returned in g.connect, not reported here, because
  // some tests expect it.
  g.connect = g.graph->ConnectDirect(out, in, nullptr);
  if (FAILED(g.connect)) return g;
  for (int i = 1; i < g.splitter->GetPinCount(); ++i) {
    CComPtr<IPin> pin, sinkPin;
    g.splitter->GetPin(i, &pin.p);
    std::u16string name;
    pin->QueryName(&name);
    g.pinNames.push_back(name);
    CComPtr<CPayloadSink> sink(new CPayloadSink());
    g.graph->AddFilter(sink, u"Sink");
    sink->GetPin(0, &sinkPin.p);
    EXPECT_EQ(g.graph->ConnectDirect(pin, sinkPin, nullptr), S_OK);
    g.sinks.push_back(sink);
  }
  return g;
}

// Runs the graph, blocks until the first event and stops it again. The event's code is returned,
// so a caller that expects EC_COMPLETE also notices an error that came first.
LONG RunToEnd(IGraphBuilder* graph) {
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEventEx> events;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control.p));
  graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p));
  EXPECT_EQ(control->Run(), S_OK);
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, static_cast<LONG>(INFINITE)), S_OK);
  EXPECT_EQ(control->Stop(), S_OK);
  return code;
}

TEST(MpegSplitterTest, PinsFollowTheFirstAppearanceOfEachStream) {
  struct Case {
    bool mpeg2;
    std::vector<std::uint8_t> firstIds;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {false, {0xC0, 0xE0}, {u"Audio", u"Video"}},
      {false, {0xE0, 0xC0}, {u"Video", u"Audio"}},
      {true, {0xE0}, {u"Video"}},
      {true, {0xC0, 0xE0}, {u"Audio", u"Video"}},
  };
  for (const Case& c : cases) {
    SystemStreamBuilder stream(c.mpeg2);
    // Stamps count at 90 kHz: 3600 ticks are 40 ms, or 400000 units of 100 ns. The step is shared
    // by all streams, so the second stream starts one step after the first.
    std::int64_t pts = 9000;
    for (int round = 0; round < 3; ++round) {
      stream.Pack();
      for (std::uint8_t id : c.firstIds) {
        // The fill changes with each round (0xC0, 0xC1, 0xC2 for audio), so payloads out of order
        // would not match.
        stream.Packet(id, Bytes(64, static_cast<std::uint8_t>(id + round)), pts);
        pts += 3600;
      }
    }
    stream.End();
    const auto file = WriteStream(stream.bytes, "part.mpg");
    SplitGraph g = BuildSplitGraph(file, c.mpeg2 ? CLSID_MMSPLITTER : CLSID_MPEG1Splitter);
    ASSERT_EQ(g.connect, S_OK);
    EXPECT_EQ(g.pinNames, c.names);
    EXPECT_EQ(RunToEnd(g.graph), EC_COMPLETE);
    for (std::size_t i = 0; i < c.firstIds.size(); ++i) {
      const std::uint8_t id = c.firstIds[i];
      std::vector<std::uint8_t> expected;
      for (int round = 0; round < 3; ++round) {
        const auto part = Bytes(64, static_cast<std::uint8_t>(id + round));
        expected.insert(expected.end(), part.begin(), part.end());
      }
      EXPECT_EQ(g.sinks[i]->bytes, expected);
      EXPECT_TRUE(g.sinks[i]->ended);
      ASSERT_EQ(g.sinks[i]->times.size(), 3u);
      // Times run from the first stamp of the stream, in 100-ns units.
      EXPECT_EQ(g.sinks[i]->times[0], static_cast<REFERENCE_TIME>(i) * 400000);
    }
    CComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(g.graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking.p)), S_OK);
    LONGLONG duration = 0, current = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
    // pts has moved one step past the last stamp. With two streams it ends at 30600, so the last
    // stamp is 27000 and the duration (27000 - 9000) * 1000 / 9 = 2000000 units, or 0.2 s.
    EXPECT_EQ(duration, (pts - 3600 - 9000) * 1000 / 9);
    EXPECT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, duration);
    LONGLONG zero = 0;
    EXPECT_EQ(seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, 0);
  }
}

// Packets of one stream that follow each other without a time stamp come
// in one sample up to the buffer's 64 KiB; a stamped packet, another
// stream's packet or a full buffer starts the next. Every byte arrives in
// order and every stamp on the sample that begins with its packet.
TEST(MpegSplitterTest, UnstampedPacketsOfAStreamShareASample) {
  struct SPacket {
    std::uint8_t id;
    std::size_t size;
    std::int64_t pts;  // -1: none
  };
  struct Case {
    const char* what;
    std::vector<SPacket> packets;
    std::vector<std::size_t> videoSamples;  // sizes
    std::vector<std::size_t> audioSamples;
  };
  // In the fourth case 40000 + 20000 + 5536 fill 65536 bytes exactly, so the single byte opens a
  // sample; with 30000 more it holds 30001, and another 40000 would not fit. In the third, the
  // audio packet between the video ones splits the video into 1000 and 500.
  const Case cases[] = {
      {"a run of packs after a stamp",
       {{0xE0, 2000, 9000}, {0xE0, 2000, -1}, {0xE0, 2000, -1}, {0xE0, 100, -1}},
       {6100},
       {}},
      {"each stamp opens a sample",
       {{0xE0, 300, 9000}, {0xE0, 300, -1}, {0xE0, 300, 12600}, {0xE0, 300, -1}, {0xE0, 300, 16200}},
       {600, 600, 300},
       {}},
      {"another stream's packet ends the run",
       {{0xE0, 500, 9000}, {0xE0, 500, -1}, {0xC0, 200, 9000}, {0xE0, 500, -1}, {0xC0, 200, -1}, {0xC0, 200, -1}},
       {1000, 500},
       {200, 400}},
      {"the buffer's size ends the run",
       {{0xE0, 40000, 9000}, {0xE0, 20000, -1}, {0xE0, 5536, -1}, {0xE0, 1, -1}, {0xE0, 30000, -1},
        {0xE0, 40000, -1}},
       {65536, 30001, 40000},
       {}},
      {"unstamped packets from the start",
       {{0xC0, 100, -1}, {0xC0, 100, -1}, {0xC0, 100, 9000}, {0xE0, 10, -1}},
       {10},
       {200, 100}},
  };
  for (const Case& c : cases) {
    for (bool mpeg2 : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (mpeg2 ? " (MPEG-2)" : " (MPEG-1)"));
      SystemStreamBuilder stream(mpeg2);
      std::vector<std::uint8_t> expected[2];
      std::vector<std::size_t> stampOffsets[2];
      std::vector<REFERENCE_TIME> stampTimes[2];
      std::int64_t firstPts = -1;
      for (const SPacket& p : c.packets) {
        if (p.pts >= 0 && firstPts < 0) firstPts = p.pts;
      }
      // Counts on across packets and wraps from 255 to 0, so lost or swapped bytes show up. A
      // rising count never has two zero bytes in a row and so cannot form a start code inside a
      // payload.
      std::uint8_t fill = 1;
      for (const SPacket& p : c.packets) {
        const int kind = p.id == 0xE0 ? 0 : 1;
        std::vector<std::uint8_t> payload(p.size);
        for (std::uint8_t& b : payload) b = fill++;
        stream.Pack();
        if (p.pts >= 0) {
          stream.Packet(p.id, payload, p.pts);
          stampOffsets[kind].push_back(expected[kind].size());
          stampTimes[kind].push_back((p.pts - firstPts) * 1000 / 9);
        } else {
          stream.Packet(p.id, payload);
        }
        expected[kind].insert(expected[kind].end(), payload.begin(), payload.end());
      }
      stream.End();
      const auto file = WriteStream(stream.bytes, "runs.mpg");
      SplitGraph g = BuildSplitGraph(file, mpeg2 ? CLSID_MMSPLITTER : CLSID_MPEG1Splitter);
      ASSERT_EQ(g.connect, S_OK);
      EXPECT_EQ(RunToEnd(g.graph), EC_COMPLETE);
      for (std::size_t pin = 0; pin < g.pinNames.size(); ++pin) {
        const int kind = g.pinNames[pin] == u"Video" ? 0 : 1;
        const CPayloadSink& sink = *g.sinks[pin];
        EXPECT_EQ(sink.bytes, expected[kind]) << kind;
        EXPECT_EQ(sink.sampleSizes, kind == 0 ? c.videoSamples : c.audioSamples);
        EXPECT_EQ(sink.timeOffsets, stampOffsets[kind]);
        EXPECT_EQ(sink.times, stampTimes[kind]);
        EXPECT_TRUE(sink.ended);
      }
    }
  }
}

TEST(MpegSplitterTest, EachSplitterTakesItsOwnStreamKind) {
  // Both streams hold a valid video packet, so the refusals below come from the kind of stream
  // alone.
  const auto mpeg1 = WriteStream(SystemStreamBuilder(false).Pack().Packet(0xE0, Bytes(8, 1), 0).bytes, "one.mpg");
  const auto mpeg2 = WriteStream(SystemStreamBuilder(true).Pack().Packet(0xE0, Bytes(8, 1), 0).bytes, "two.mpg");
  EXPECT_EQ(BuildSplitGraph(mpeg1, CLSID_MMSPLITTER).connect, VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_EQ(BuildSplitGraph(mpeg2, CLSID_MPEG1Splitter).connect, VFW_E_NO_ACCEPTABLE_TYPES);
  // A stream with no video or audio packet gives the splitter nothing.
  const auto empty = WriteStream(SystemStreamBuilder(true).Pack().Packet(0xBE, Bytes(8, 0xFF)).bytes, "none.mpg");
  EXPECT_TRUE(FAILED(BuildSplitGraph(empty, CLSID_MMSPLITTER).connect));
  void* none = nullptr;
  EXPECT_EQ(CreateMpegSplitterFilter(kPayloadSinkClsid, IID_IBaseFilter, &none), CLASS_E_CLASSNOTAVAILABLE);
}

TEST(MpegSplitterTest, AnEncodedProgramStreamSplitsIntoItsElementaryStreams) {
  corvala::testing::ToneStreamSpec spec;
  spec.width = 352;
  spec.height = 288;
  spec.frames = 25;
  spec.bitRate = 1500000;
  const auto bytes = corvala::testing::EncodeToneProgramStream(spec, [](int index, std::uint8_t* y, std::uint8_t*,
                                                                         std::uint8_t*) {
    // A luma ramp from 16 to 215 that shifts by 7 levels from picture to picture; the chroma
    // planes are left as they come.
    for (int i = 0; i < 352 * 288; ++i) y[i] = static_cast<std::uint8_t>(16 + (i + index * 7) % 200);
  });
  ASSERT_FALSE(bytes.empty());
  const auto file = WriteStream(bytes, "tone.mpg");
  CComPtr<IBaseFilter> source;
  ASSERT_EQ(CreateMpegFileSourceFilter(IID_IBaseFilter, reinterpret_cast<void**>(&source.p)), S_OK);
  CComPtr<IFileSourceFilter> load;
  ASSERT_EQ(source.QueryInterface(&load.p), S_OK);
  std::u16string name;
  EXPECT_EQ(load->GetCurFile(&name, nullptr), E_FAIL);
  ASSERT_EQ(load->Load(file.u16string().c_str(), nullptr), S_OK);
  AM_MEDIA_TYPE mt;
  ASSERT_EQ(load->GetCurFile(&name, &mt), S_OK);
  EXPECT_EQ(name, file.u16string());
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_MPEG2_PROGRAM);

  SplitGraph g = BuildSplitGraph(file, CLSID_MMSPLITTER);
  ASSERT_EQ(g.connect, S_OK);
  ASSERT_EQ(g.pinNames.size(), 2u);
  EXPECT_EQ(RunToEnd(g.graph), EC_COMPLETE);
  // The order of the two pins follows the stream, so they are told apart by name.
  const int video = g.pinNames[0] == u"Video" ? 0 : 1;
  const auto& pictures = g.sinks[static_cast<std::size_t>(video)]->bytes;
  const auto& sound = g.sinks[static_cast<std::size_t>(1 - video)]->bytes;
  // The video elementary stream opens with its sequence header, the sound
  // with a Layer II frame header.
  ASSERT_GE(pictures.size(), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(pictures.begin(), pictures.begin() + 4),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0xB3}));
  ASSERT_GE(sound.size(), 2u);
  EXPECT_EQ(sound[0], 0xFF);
  // Only the upper four bits belong to the 12-bit sync word; the lower ones describe the version,
  // layer and protection.
  EXPECT_EQ(sound[1] & 0xF0, 0xF0);
  // Every picture came through.
  int pictureCodes = 0;
  // Counts the picture start code 00 00 01 00; the sink has joined the samples, so a code that
  // spans two of them is found too.
  for (std::size_t i = 0; i + 4 <= pictures.size(); ++i) {
    if (pictures[i] == 0 && pictures[i + 1] == 0 && pictures[i + 2] == 1 && pictures[i + 3] == 0x00) ++pictureCodes;
  }
  EXPECT_EQ(pictureCodes, spec.frames);
}

TEST(MpegSplitterTest, AStopWhileAReceiverHoldsASampleEndsWithoutAnError) {
  SystemStreamBuilder stream(true);
  for (int i = 0; i < 20; ++i) stream.Pack().Packet(0xE0, Bytes(100, 7), 9000 + i * 3600);
  const auto file = WriteStream(stream.End().bytes, "held.mpg");
  SplitGraph g = BuildSplitGraph(file, CLSID_MMSPLITTER);
  ASSERT_EQ(g.connect, S_OK);
  ASSERT_EQ(g.sinks.size(), 1u);
  // Must be set before Run, so that the first sample is already held.
  g.sinks[0]->holdUntilStop = true;
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEventEx> events;
  ASSERT_EQ(g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control.p)), S_OK);
  ASSERT_EQ(g.graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p)), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  {
    std::unique_lock<std::mutex> lock(g.sinks[0]->mutex);
    // Waiting for holding makes sure that Stop arrives while a sample is inside OnReceive, not
    // before or after.
    g.sinks[0]->wake.wait(lock, [&] { return g.sinks[0]->holding; });
  }
  EXPECT_EQ(control->Stop(), S_OK);
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // With a timeout of 0, E_ABORT means no event is waiting: the receiver's VFW_E_WRONG_STATE
  // during a stop was not reported as an error.
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  EXPECT_FALSE(g.sinks[0]->ended);
  // Stopped graphs run again from the start.
  g.sinks[0]->holdUntilStop = false;
  g.sinks[0]->stopped = false;
  EXPECT_EQ(RunToEnd(g.graph), EC_COMPLETE);
  // Twenty packets of 100 bytes, all from the second run, as the held sample recorded nothing.
  EXPECT_EQ(g.sinks[0]->bytes.size(), 2000u);
}

TEST(MpegFileSourceTest, MissingFilesAndSecondLoadsAreRefused) {
  CComPtr<IBaseFilter> source;
  ASSERT_EQ(CreateMpegFileSourceFilter(IID_IBaseFilter, reinterpret_cast<void**>(&source.p)), S_OK);
  CComPtr<IFileSourceFilter> load;
  ASSERT_EQ(source.QueryInterface(&load.p), S_OK);
  const auto dir = corvala::testing::MakeTempDir("source_missing");
  EXPECT_EQ(load->Load((dir / "gone.mpg").u16string().c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A directory is refused like a missing file, and both failures leave the source without a pin
  // and still able to load.
  EXPECT_EQ(load->Load(dir.u16string().c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(source->GetPinCount(), 0);
  const auto file = WriteStream(SystemStreamBuilder(false).Pack().bytes, "a.mpg");
  EXPECT_EQ(load->Load(file.u16string().c_str(), nullptr), S_OK);
  EXPECT_EQ(load->Load(file.u16string().c_str(), nullptr), E_UNEXPECTED);
  EXPECT_EQ(source->GetPinCount(), 1);
  CComPtr<IPin> pin;
  ASSERT_EQ(source->GetPin(0, &pin.p), S_OK);
  CComPtr<IAsyncReader> reader;
  ASSERT_EQ(pin.QueryInterface(&reader.p), S_OK);
  LONGLONG total = 0, available = 0;
  EXPECT_EQ(reader->Length(&total, &available), S_OK);
  // An MPEG-1 pack header is 12 bytes long: the start code and 8 more.
  EXPECT_EQ(total, 12);
  BYTE buffer[16];
  // Only 4 of the 8 bytes exist, so the read reports S_FALSE and fills the rest with zeros,
  // checked at the first of them, index 4.
  EXPECT_EQ(reader->SyncRead(8, 8, buffer), S_FALSE);
  EXPECT_EQ(buffer[4], 0);
  EXPECT_EQ(reader->SyncRead(0, 4, buffer), S_OK);
  EXPECT_EQ(buffer[3], 0xBA);
}

}  // namespace

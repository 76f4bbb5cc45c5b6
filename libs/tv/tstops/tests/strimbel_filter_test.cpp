// The filter as an outside program gets it: made by class id from
// strimbel.so, driven through ITsPidControl, run in a graph between a push
// source of transport-stream blocks and a dump renderer.

#include <gtest/gtest.h>

#include <fstream>

#include "idl/strimbel.h"
#include "libs/tv/tstops/tests/graph_parts.h"
#include "libs/tv/tstops/tests/ts_test_support.h"
#include "platform/com/activation.h"
#include "platform/com/task_memory.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/media_types.h"
#include "platform/registry/registry.h"
#include "platform/win/module_path.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

using namespace strimbel_test;

// Creation goes through the registered class id, so the suite's registration has to come first.
CComPtr<IBaseFilter> MakeFilter() {
  CComPtr<IBaseFilter> filter;
  EXPECT_EQ(CobindCoCreateInstance(CLSID_StrimbelTsToPs, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter.p)),
            S_OK);
  return filter;
}

CComPtr<ITsPidControl> ControlOf(IBaseFilter* filter) {
  CComPtr<ITsPidControl> control;
  EXPECT_EQ(filter->QueryInterface(IID_ITsPidControl, reinterpret_cast<void**>(&control.p)), S_OK);
  return control;
}

// Source (replaying `ts`) -> filter -> dump; runs to end of stream.
struct SGraphRun {
  // The filter is kept as a plain pointer, so the caller's CComPtr must outlive the run.
  // Construction only connects the pins; nothing streams until RunToEnd.
  explicit SGraphRun(IBaseFilter* filter, Bytes ts) : filter(filter) {
    EXPECT_EQ(RegisterFilterGraphClass(), S_OK);
    EXPECT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph.p)), S_OK);
    source = new CBlockSource(std::move(ts));
    dump = new CDumpRenderer;
    graph->AddFilter(source, u"Source");
    graph->AddFilter(filter, u"Strimbel");
    graph->AddFilter(dump, u"Dump");
    CComPtr<IPin> out, in, psOut;
    source->GetPin(0, &out.p);
    filter->GetPin(0, &in.p);
    filter->GetPin(1, &psOut.p);
    // The input side is connected first because the filter offers no output type before that.
    EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    EXPECT_EQ(graph->ConnectDirect(psOut, dump->Pin(), nullptr), S_OK);
  }
  // Stops the graph before the members are released, also in tests that never ran it or failed
  // half way.
  ~SGraphRun() { Control()->Stop(); }
  CComPtr<IMediaControl> Control() {
    CComPtr<IMediaControl> media;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&media.p));
    return media;
  }
  Bytes RunToEnd() {
    EXPECT_EQ(Control()->Run(), S_OK);
    // When the end does not come within the wait, the test is marked failed and whatever has
    // arrived is still returned.
    EXPECT_TRUE(dump->WaitForEnd());
    Control()->Stop();
    return dump->Bytes();
  }
  IBaseFilter* filter;
  CComPtr<IGraphBuilder> graph;
  CComPtr<CBlockSource> source;
  CComPtr<CDumpRenderer> dump;
};

// Interleaves 20 video and 20 audio PES. Each PID has its own continuity counter, as transport
// streams require, and the video payloads grow from 3,000 to 4,843 bytes so that packet borders
// fall differently each time. Stamps step by 3,600 ticks (40 ms) for video and 2,160 (24 ms) for
// audio.
Bytes SmallStream() {
  unsigned counters[2] = {};
  Bytes ts;
  for (int i = 0; i < 20; ++i) {
    Bytes payload(3000 + i * 97, static_cast<std::uint8_t>(i + 1));
    const Bytes v = Packetize(0x100, MakePes(0xE0, payload, 90000 + i * 3600), &counters[0]);
    const Bytes a = Packetize(0x101, MakePes(0xC0, Bytes(500, 0x33), 90000 + i * 2160), &counters[1]);
    ts.insert(ts.end(), v.begin(), v.end());
    ts.insert(ts.end(), a.begin(), a.end());
  }
  return ts;
}

// The expected result comes from the same parser run without a graph and fed in one call, so
// equality also shows that the graph's block sizes make no difference. The flush stands for the
// end of stream.
Bytes ParsedByCore(const Bytes& ts, std::initializer_list<std::uint16_t> pids) {
  CCollectingParser parser;
  for (std::uint16_t pid : pids) parser.AddPid(pid);
  parser.Parse(ts.data(), ts.size());
  parser.Flush();
  return Join(parser.samples);
}

class StrimbelFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_STRIMBEL_SERVER, CLSID_StrimbelTsToPs)));
  }
  // The PID file is read at each start, so one left behind would select PIDs in the tests that
  // follow. The error_code makes a missing file harmless.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(GetUserDataFolder()) / "strimbel_add_selected_pid.txt", ec);
  }
};

TEST_F(StrimbelFilterTest, RegistrationWritesClassAndFilterEntry) {
  using corvala::registry::ReadDword;
  using corvala::registry::ReadString;
  const std::string key = "CLSID\\" + FormatGuid(CLSID_StrimbelTsToPs);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""), "Brannock Transport to Program Stream");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), "ThreadingModel"), "Both");
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, key.c_str(), "Merit"), 0x200000u);
  struct SType {
    const char* pin;
    GUID subtype;
  };
  // The input pin is registered for two subtypes and the output pin for one. Only the existence of
  // each key is checked, not any value in it.
  for (const SType& t : {SType{"Input", KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT},
                         SType{"Input", MEDIASUBTYPE_MPEG2_TRANSPORT}, SType{"Output", MEDIASUBTYPE_MPEG2_PROGRAM}}) {
    const std::string typeKey = key + "\\Pins\\" + t.pin + "\\Types\\" + FormatGuid(MEDIATYPE_Stream) + "\\" +
                                FormatGuid(t.subtype);
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, typeKey.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS) << typeKey;
    if (opened) RegCloseKey(opened);
  }
}

TEST_F(StrimbelFilterTest, ParametersAnswerAsDocumented) {
  CComPtr<IBaseFilter> filter = MakeFilter();
  CComPtr<ITsPidControl> control = ControlOf(filter);
  EXPECT_EQ(control->GetParam(TSPID_COUNT, nullptr), E_POINTER);
  // Clearing an empty selection reports failure.
  EXPECT_EQ(control->SetParam(TSPID_CLEAR, 0), E_FAIL);
  // Starts at a value the call cannot leave by accident, so the zero below proves that it was
  // written.
  std::uint32_t count = 99;
  EXPECT_EQ(control->GetParam(TSPID_COUNT, &count), S_OK);
  EXPECT_EQ(count, 0u);
  std::uint16_t* list = nullptr;
  EXPECT_EQ(control->GetParam(TSPID_LIST, &list), S_OK);
  // An empty selection succeeds with a null list instead of an allocation.
  EXPECT_EQ(list, nullptr);

  EXPECT_EQ(control->SetParam(TSPID_ADD, 0x100), S_OK);
  EXPECT_EQ(control->SetParam(TSPID_ADD, 0x101), S_OK);
  EXPECT_EQ(control->GetParam(TSPID_LIST, &list), S_OK);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], 0x100);
  EXPECT_EQ(list[1], 0x101);
  // The list is allocated for the caller, who has to free it.
  CoTaskMemFree(list);

  // The parameter carries a pointer to exactly two PIDs, and they are added to the selection
  // rather than replacing it: 2 + 2 = 4.
  const std::uint16_t pair[2] = {0x200, 0x201};
  EXPECT_EQ(control->SetParam(TSPID_LIST, reinterpret_cast<LONG_PTR>(pair)), S_OK);
  EXPECT_EQ(control->GetParam(TSPID_COUNT, &count), S_OK);
  EXPECT_EQ(count, 4u);
  // Twelve more fill the selection to its limit of 16, so the next single one is refused.
  for (int i = 4; i < 16; ++i) EXPECT_EQ(control->SetParam(TSPID_ADD, 0x300 + i), S_OK);
  EXPECT_EQ(control->SetParam(TSPID_ADD, 0x400), E_FAIL);
  // A pair that no longer fits clears every PID.
  EXPECT_EQ(control->SetParam(TSPID_LIST, reinterpret_cast<LONG_PTR>(pair)), E_FAIL);
  EXPECT_EQ(control->GetParam(TSPID_COUNT, &count), S_OK);
  EXPECT_EQ(count, 0u);

  std::uint32_t discard = 7;
  // The switch is stored as a flag: 5 goes in and 1 comes back.
  EXPECT_EQ(control->SetParam(TSPID_DISCARD, 5), S_OK);
  EXPECT_EQ(control->GetParam(TSPID_DISCARD, &discard), S_OK);
  EXPECT_EQ(discard, 1u);
  std::uint32_t untouched = 42;
  // An unknown parameter is accepted in both directions but writes nothing, while reading the
  // write-only TSPID_ADD is refused.
  EXPECT_EQ(control->GetParam(77, &untouched), S_OK);
  EXPECT_EQ(untouched, 42u);
  EXPECT_EQ(control->SetParam(77, 1), S_OK);
  EXPECT_EQ(control->GetParam(TSPID_ADD, &untouched), E_NOTIMPL);
}

TEST_F(StrimbelFilterTest, OutputTypeOnlyOnceInputIsConnected) {
  CComPtr<IBaseFilter> filter = MakeFilter();
  CComPtr<IPin> output;
  ASSERT_EQ(filter->GetPin(1, &output.p), S_OK);
  AM_MEDIA_TYPE mt;
  EXPECT_EQ(output->GetMediaTypeAt(0, &mt), E_UNEXPECTED);
  // Building the run is enough to connect the input; the graph is not started here.
  SGraphRun run(filter, SmallStream());
  EXPECT_EQ(output->GetMediaTypeAt(0, &mt), S_OK);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_MPEG2_PROGRAM);
  EXPECT_EQ(mt.formattype, FORMAT_None);
  EXPECT_EQ(output->GetMediaTypeAt(1, &mt), VFW_S_NO_MORE_ITEMS);
  // A position past the end just finishes the enumeration, whereas a negative one is an argument
  // error.
  EXPECT_EQ(output->GetMediaTypeAt(-1, &mt), E_INVALIDARG);
}

TEST_F(StrimbelFilterTest, WithoutPidsInputPassesUnchanged) {
  const Bytes ts = SmallStream();
  CComPtr<IBaseFilter> filter = MakeFilter();
  SGraphRun run(filter, ts);
  // The output is the transport stream itself, byte for byte, not a program stream.
  EXPECT_EQ(run.RunToEnd(), ts);
}

TEST_F(StrimbelFilterTest, DiscardDropsEverything) {
  CComPtr<IBaseFilter> filter = MakeFilter();
  ControlOf(filter)->SetParam(TSPID_DISCARD, 1);
  SGraphRun run(filter, SmallStream());
  // RunToEnd also expects the end of stream, which therefore has to pass through although no data
  // does.
  EXPECT_TRUE(run.RunToEnd().empty());
}

TEST_F(StrimbelFilterTest, ChosenPidsComeOutAsPacksIncludingTheLastPes) {
  const Bytes ts = SmallStream();
  CComPtr<IBaseFilter> filter = MakeFilter();
  ControlOf(filter)->SetParam(TSPID_ADD, 0x100);
  ControlOf(filter)->SetParam(TSPID_ADD, 0x101);
  SGraphRun run(filter, ts);
  const Bytes out = run.RunToEnd();
  EXPECT_EQ(out, ParsedByCore(ts, {0x100, 0x101}));
  // 20 PES of each PID, the last ones written at end of stream.
  EXPECT_EQ(run.dump->SampleSizes().size(), 40u);
}

TEST_F(StrimbelFilterTest, PidFileIsReadAtEachStart) {
  std::filesystem::create_directories(GetUserDataFolder());
  // 256 and 257 are 0x100 and 0x101. The temporary stream is closed at the end of the statement,
  // so the file is complete before the graph starts.
  std::ofstream(std::filesystem::path(GetUserDataFolder()) / "strimbel_add_selected_pid.txt") << "256\n 257 x 300";
  const Bytes ts = SmallStream();
  CComPtr<IBaseFilter> filter = MakeFilter();
  {
    SGraphRun run(filter, ts);
    EXPECT_EQ(run.RunToEnd(), ParsedByCore(ts, {0x100, 0x101}));
  }
  std::uint32_t count = 0;
  ControlOf(filter)->GetParam(TSPID_COUNT, &count);
  // Reading ends at the "x", so the 300 behind it is not taken. The PIDs from the file are still
  // selected after the graph has stopped.
  EXPECT_EQ(count, 2u);
}

TEST_F(StrimbelFilterTest, FfmpegStreamThroughTheGraphIsReadByFfprobe) {
  if (!corvala::testing::HaveTool("ffmpeg") || !corvala::testing::HaveTool("ffprobe")) GTEST_SKIP();
  const auto dir = corvala::testing::MakeTempDir("strimbel_graph");
  ASSERT_TRUE(MakeFfmpegTs(dir / "in.ts", 2));
  const Bytes ts = ReadAll(dir / "in.ts");
  CComPtr<IBaseFilter> filter = MakeFilter();
  for (std::uint16_t pid : {0x100, 0x101, 0x102}) ControlOf(filter)->SetParam(TSPID_ADD, pid);
  SGraphRun run(filter, ts);
  const Bytes out = run.RunToEnd();
  // Comparing with the parser alone comes first, so a later ffprobe failure points at the format
  // rather than at the graph.
  EXPECT_EQ(out, ParsedByCore(ts, {0x100, 0x101, 0x102}));
  WriteAll(dir / "out.mpg", out);
  // With errors as the only output level, the exit code alone decides.
  EXPECT_EQ(RunTool("ffprobe", {"-v", "error", "-f", "mpeg", (dir / "out.mpg").string()}), 0);
}

}  // namespace

// The VBI decoder filter as the program gets it: made by class id from
// sordane.so in a graph, fed by a source replaying a libzvbi-made VBI record
// file, its pictures taken by a collecting RGB32 renderer. Registration,
// frames against the page painter's golden pictures in both orientations,
// time stamps, the graph events, a sink leaving mid-stream, two filters at
// once.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>

#include "libs/teletext/pages/tests/canvas_png.h"
#include "libs/tv/vbidecoder/tests/sordane_test_support.h"
#include "platform/com/activation.h"
#include "platform/graph/filter_graph.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"
#include "testing/teletext/line21_stream.h"
#include "testing/test_support.h"

namespace {

using namespace sordane_test;

// A complete graph for one test. The constructor uses EXPECT because the ASSERT macros return from
// the function, which a constructor does not allow; a failed step is reported and the building
// goes on. `control` is borrowed, so it must not be used once `filter` is released.
class CGraphRun {
 public:
  // Source (replaying `file`) -> the filter -> collector of `height`.
  CGraphRun(const SRecordFile& file, LONG height, int loops = -1) : m_height(height) {
    EXPECT_EQ(RegisterFilterGraphClass(), S_OK);
    EXPECT_EQ(CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph.p)), S_OK);
    EXPECT_EQ(CobindCoCreateInstance(CLSID_SordaneVbiDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter.p)),
              S_OK);
    EXPECT_EQ(filter->QueryInterface(IID_IVBIDecoderControl, reinterpret_cast<void**>(&control)), S_OK);
    source = new CReplaySource(file, loops);
    collector = new CFrameCollector;
    graph->AddFilter(source, u"Replay");
    graph->AddFilter(filter, u"VBI Decoder");
    graph->AddFilter(collector, u"Collector");
    CComPtr<IPin> out, in, teletext;
    // The filter lists its output first: index 1 is the VBI input and index 0 the teletext output.
    filter->GetPin(1, &in.p);
    filter->GetPin(0, &teletext.p);
    source->GetPin(0, &out.p);
    EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    // The VBI link above negotiates its own type, while here the type is given, so that the sign
    // of `height` decides the row order of the frames.
    const AM_MEDIA_TYPE mt = Rgb32Type(400, height);
    EXPECT_EQ(graph->ConnectDirect(teletext, collector->Pin(), &mt), S_OK);
  }
  // Stops the streaming before the members release the filters. Tests that have already called
  // Stop simply stop twice.
  ~CGraphRun() { Stop(); }

  void Run() {
    CComPtr<IMediaControl> media;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&media.p));
    // A failure here leaves only Run; the calling test goes on and fails at its next wait.
    ASSERT_EQ(media->Run(), S_OK);
  }
  void Stop() {
    CComPtr<IMediaControl> media;
    if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&media.p)))) media->Stop();
  }
  bool WaitForPicture(const STtxCanvas& expected) {
    std::size_t different = 0;
    STtxCanvas last;
    // Checked anew as frames arrive, since the first ones come before the page has been decoded.
    // `last` and `different` are captured by reference, so after a timeout they describe the last
    // frame looked at.
    const bool shown = collector->WaitFor([&](const std::vector<BYTE>& frame, const std::vector<SFrameStamp>&) {
      last = FramePicture(frame, m_height);
      different = DifferentPixels(last, expected);
      return different == 0;
    });
    if (!shown) {
      // For a look at what was drawn instead.
      const std::filesystem::path path = std::filesystem::temp_directory_path() / "sordane_last_frame.png";
      page_test::WriteCanvasPng(last, path.string());
      ADD_FAILURE() << different << " pixels differ; the last frame is " << path;
    }
    return shown;
  }
  // The next event of the graph, within the bound; false when none came.
  bool NextEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2) {
    CComPtr<IMediaEventEx> events;
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p));
    // Waits up to 10 seconds. The parameters belong to the event, so read them before handing them
    // to FreeEvent.
    return events->GetEvent(code, param1, param2, 10000) == S_OK;
  }
  void FreeEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    CComPtr<IMediaEventEx> events;
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p));
    events->FreeEventParams(code, param1, param2);
  }

  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> filter;
  IVBIDecoderControl* control = nullptr;  // the filter's, not counted
  CComPtr<CReplaySource> source;
  CComPtr<CFrameCollector> collector;

 private:
  LONG m_height;
};

// Both record files are made once per suite and shared. Each CReplaySource gets its own copy, so
// several graphs can replay the same file at once. The orientation suite derived from this one
// runs the set-up again and fills the static pointers anew.
class VbiFilterGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The graph tests create the filter by class id, so the server has to be registered before any
    // of them runs.
    ASSERT_EQ(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_SORDANE_SERVER, CLSID_SordaneVbiDecoder)), true);
    const auto folder = corvala::testing::MakeTempDir("sordane");
    s_colours = new SRecordFile(MakeFile(folder / "colours.vbi", ColoursPage()));
    s_mosaics = new SRecordFile(MakeFile(folder / "mosaics.vbi", MosaicsPage()));
  }
  static void TearDownTestSuite() {
    delete s_colours;
    delete s_mosaics;
  }
  // Goes through a real file, so that the tests replay what the record writer produces. A page of
  // 25 packets sent three times, with its closing header, makes 76 packets, which PackFrames
  // spreads over three frames of 32, 32 and 12 lines.
  static SRecordFile MakeFile(const std::filesystem::path& path, const SPageText& page) {
    WriteRecordFile(path, RawFields(PageStream(page)), VbiFormatOf(RawFormat1440()));
    return ReadRecordFile(path);
  }

  static SRecordFile* s_colours;
  static SRecordFile* s_mosaics;
};

SRecordFile* VbiFilterGraphTest::s_colours = nullptr;
SRecordFile* VbiFilterGraphTest::s_mosaics = nullptr;

TEST_F(VbiFilterGraphTest, RegistrationWritesTheFilterEntry) {
  using corvala::registry::ReadDword;
  using corvala::registry::ReadString;
  const std::string key = "CLSID\\" + FormatGuid(CLSID_SordaneVbiDecoder);
  // The empty value name reads the default value of the key, here the filter's display name.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""), "Brannock VBI Decoder");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), ""),
            std::filesystem::canonical(CORVALA_SORDANE_SERVER).string());
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), "ThreadingModel"), "Both");
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, key.c_str(), "Merit"), 0x200000u);
  // A pin's types are stored as nested keys, major type above subtype; the null subtype stands for
  // any.
  const std::string types = "\\Types\\" + FormatGuid(MEDIATYPE_Video) + "\\" + FormatGuid(GUID_NULL_TYPE);
  struct SPinEntry {
    const char* name;
    DWORD direction;
    const char* other;
  };
  // These are the names in the registration data. The live pins answer QueryName with "Teletext
  // Output" and "VBI Input", as PinsAndInterfaces checks.
  for (const SPinEntry& pin : {SPinEntry{"Input", 0, "Output"}, SPinEntry{"Output", 1, "Input"}}) {
    const std::string pinKey = key + "\\Pins\\" + pin.name;
    EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, pinKey.c_str(), "Direction"), pin.direction) << pin.name;
    EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, pinKey.c_str(), "AllowedZero"), 0u) << pin.name;
    EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, pinKey.c_str(), "AllowedMany"), 0u) << pin.name;
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, pinKey.c_str(), "ConnectsToPin"), pin.other) << pin.name;
    HKEY typeKey = nullptr;
    // The type is recorded by the key's existence alone, so opening it is the whole check.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, (pinKey + types).c_str(), 0, KEY_READ, &typeKey), ERROR_SUCCESS);
    if (typeKey) RegCloseKey(typeKey);
  }

  // Unregistering removes the class with its filter entry; registering
  // again brings both back.
  void* server = dlopen(CORVALA_SORDANE_SERVER, RTLD_NOW | RTLD_LOCAL);
  // The library is loaded directly because the test calls its registration exports itself, not
  // through class activation.
  ASSERT_NE(server, nullptr);
  auto unregister = reinterpret_cast<PFN_DllUnregisterServer>(dlsym(server, "DllUnregisterServer"));
  auto reregister = reinterpret_cast<PFN_DllRegisterServer>(dlsym(server, "DllRegisterServer"));
  ASSERT_EQ(unregister(), S_OK);
  // The readers give an empty result for a missing value, which tells a removed entry from one
  // holding zero.
  EXPECT_FALSE(ReadDword(HKEY_CLASSES_ROOT, key.c_str(), "Merit"));
  EXPECT_FALSE(ReadString(HKEY_CLASSES_ROOT, (key + "\\Pins\\Input").c_str(), "ConnectsToPin"));
  // Also needed by the other tests, which could not create the filter by class id while it is
  // unregistered.
  ASSERT_EQ(reregister(), S_OK);
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, key.c_str(), "Merit"), 0x200000u);
  dlclose(server);
}

TEST_F(VbiFilterGraphTest, PinsAndInterfaces) {
  CComPtr<IBaseFilter> filter;
  ASSERT_EQ(CobindCoCreateInstance(CLSID_SordaneVbiDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter.p)),
            S_OK);
  ASSERT_EQ(filter->GetPinCount(), 2);
  // The order matters beyond this test: CGraphRun fetches the pins by these indexes.
  const struct {
    int index;
    const char16_t* name;
    PIN_DIRECTION direction;
  } kPins[] = {{0, u"Teletext Output", PINDIR_OUTPUT}, {1, u"VBI Input", PINDIR_INPUT}};
  for (const auto& expected : kPins) {
    CComPtr<IPin> pin;
    ASSERT_EQ(filter->GetPin(expected.index, &pin.p), S_OK);
    std::u16string name;
    PIN_DIRECTION direction;
    pin->QueryName(&name);
    pin->QueryDirection(&direction);
    EXPECT_EQ(name, expected.name);
    EXPECT_EQ(direction, expected.direction);
  }
  IVBIDecoderControl* control = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IVBIDecoderControl, reinterpret_cast<void**>(&control)), S_OK);
  // The id that handed out the raw sink is refused, on the filter and on
  // the control object, also with a sink registered.
  CRecordingSink sink;
  control->SetCallback(&sink);
  // Starts as a non-null dummy, so that finding null afterwards proves the refused query cleared
  // it.
  void* raw = reinterpret_cast<void*>(1);
  EXPECT_EQ(filter->QueryInterface(IID_VBIDecoderSinkPointer, &raw), E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  raw = reinterpret_cast<void*>(1);
  EXPECT_EQ(control->QueryInterface(IID_VBIDecoderSinkPointer, &raw), E_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  CComPtr<IBaseFilter> back;
  EXPECT_EQ(control->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&back.p)), S_OK);
  // The control interface leads back to the very same filter pointer, so both belong to one
  // object.
  EXPECT_EQ(back.p, filter.p);
  // The sink is declared after the filter and is destroyed first, so the filter must let go of it
  // here.
  control->SetCallback(nullptr);
}

class VbiFilterOrientationTest : public VbiFilterGraphTest, public ::testing::WithParamInterface<LONG> {};

TEST_P(VbiFilterOrientationTest, FramesShowTheRequestedPageAsThePainterDrawsIt) {
  const LONG height = GetParam();
  CGraphRun run(*s_colours, height);
  // Mode 0 selects teletext. It is set before Run so that the first samples are already decoded
  // that way.
  ASSERT_EQ(run.control->SetMode(VBIPROP_NTSC_MODE, 0), S_OK);
  run.Run();
  // Status field, header, clock (two equal headers) and rows as the golden
  // page shows them.
  EXPECT_TRUE(run.WaitForPicture(GoldenPicture("colours")));
  run.Stop();
  const auto stamps = run.collector->Stamps();
  ASSERT_FALSE(stamps.empty());
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    ASSERT_TRUE(stamps[i].timed) << i;
    // Times count in units of 100 ns, so frame 3 must start at 3,000,000, which is 0.3 s. This
    // holds without gaps only because the collector reports no lateness unless asked to.
    EXPECT_EQ(stamps[i].start, static_cast<REFERENCE_TIME>(i) * 1000000) << i;
    EXPECT_EQ(stamps[i].end, stamps[i].start + 1000000) << i;
  }
}

// A negative height asks for top-down rows, a positive one for bottom-up rows.
INSTANTIATE_TEST_SUITE_P(BothOrientations, VbiFilterOrientationTest, ::testing::Values(-300, 300));

TEST_F(VbiFilterGraphTest, ALateRendererGetsLaterStamps) {
  CGraphRun run(*s_colours, -300, 1);
  // Set before Run, because Take reads these values without taking the lock.
  run.collector->ReportLateOn(1, 2500000);
  run.Run();
  ASSERT_TRUE(run.collector->WaitFor([](const auto&, const auto& stamps) { return stamps.size() >= 4; }));
  const auto stamps = run.collector->Stamps();
  EXPECT_EQ(stamps[0].start, 0);
  EXPECT_EQ(stamps[1].start, 1000000);
  // When frame 1 is reported late, the next start already stands at 2,000,000; adding 2,500,000
  // gives 4,500,000. Frame 3 follows 1,000,000 later at 5,500,000, so the shift is applied once
  // and then stays.
  EXPECT_EQ(stamps[2].start, 2000000 + 2500000);
  EXPECT_EQ(stamps[3].start, 3000000 + 2500000);
}

TEST_F(VbiFilterGraphTest, DisabledOutputLeavesFramesUntouched) {
  CGraphRun run(*s_colours, -300);
  ASSERT_EQ(run.control->SetMode(VBIPROP_NTSC_MODE, 0), S_OK);
  // This property answers 1 here, where the other SetMode calls in these tests answer S_OK.
  EXPECT_EQ(run.control->SetMode(VBIPROP_OUTPUT_ON, 0), 1);
  run.Run();
  ASSERT_TRUE(run.collector->WaitFor([](const auto&, const auto& stamps) { return stamps.size() >= 3; }));
  run.Stop();
  // FillBuffer returns before stamping when it has no picture source.
  for (const SFrameStamp& stamp : run.collector->Stamps()) EXPECT_FALSE(stamp.timed);
  // The allocator's buffer as it came: nothing drawn into it.
  EXPECT_TRUE(run.collector->WaitFor([](const std::vector<BYTE>& frame, const auto&) {
    // Rests on the allocator handing out zeroed memory, since nothing clears the buffer while the
    // output is off. The bound of zero tests the last frame already collected without waiting for
    // another.
    return std::all_of(frame.begin(), frame.end(), [](BYTE b) { return b == 0; });
  }, std::chrono::milliseconds(0)));
}

TEST_F(VbiFilterGraphTest, TwoFiltersDrawTheirOwnPages) {
  // Both graphs run in one process at the same time; decoder state shared between the filters
  // would mix the two pages.
  CGraphRun colours(*s_colours, -300);
  CGraphRun mosaics(*s_mosaics, -300);
  ASSERT_EQ(colours.control->SetMode(VBIPROP_NTSC_MODE, 0), S_OK);
  ASSERT_EQ(mosaics.control->SetMode(VBIPROP_NTSC_MODE, 0), S_OK);
  colours.Run();
  mosaics.Run();
  EXPECT_TRUE(colours.WaitForPicture(GoldenPicture("colours")));
  EXPECT_TRUE(mosaics.WaitForPicture(GoldenPicture("mosaics")));
}

TEST_F(VbiFilterGraphTest, ChannelChangesRaiseTheirEventsWithOwnCopies) {
  // The graph is never run, so no sample adds events: the queue holds what the SetMode calls
  // raise, in their order.
  CGraphRun run(*s_colours, -300, 0);
  // Teletext: 40 zero bytes; NTSC: the XDS record.
  ASSERT_EQ(run.control->SetMode(VBIPROP_NTSC_MODE, 0), S_OK);
  EXPECT_EQ(run.control->SetMode(VBIPROP_TV_CHANNELCHANGE, 1), S_OK);
  ASSERT_EQ(run.control->SetMode(VBIPROP_NTSC_MODE, 1), S_OK);
  EXPECT_EQ(run.control->SetMode(VBIPROP_TV_CHANNELCHANGE, 1), S_OK);
  LONG code = 0;
  LONG_PTR kind = 0, data = 0;
  ASSERT_TRUE(run.NextEvent(&code, &kind, &data));
  EXPECT_EQ(code, EC_VBIDECODER);
  EXPECT_EQ(kind, kVbiEventTeletextChange);
  // The event owns these 40 bytes until FreeEvent, so they are checked first.
  const BYTE* zeros = reinterpret_cast<const BYTE*>(data);
  EXPECT_TRUE(std::all_of(zeros, zeros + 40, [](BYTE b) { return b == 0; }));
  run.FreeEvent(code, kind, data);
  ASSERT_TRUE(run.NextEvent(&code, &kind, &data));
  EXPECT_EQ(code, EC_VBIDECODER);
  EXPECT_EQ(kind, kVbiEventNtscChange);
  run.FreeEvent(code, kind, data);
  // Freed once: a second free of the same parameters does nothing.
  run.FreeEvent(code, kind, data);
}

TEST_F(VbiFilterGraphTest, StationEventsEachKeepTheStationTheyWereRaisedWith) {
  CGraphRun run(*s_colours, -300, 1);
  ASSERT_EQ(run.control->SetMode(VBIPROP_NTSC_MODE, 0), S_OK);
  CRecordingSink sink;
  sink.answer = 0;
  std::strcpy(sink.station.name, "FIRST");
  ASSERT_EQ(run.control->SetCallback(&sink), S_OK);
  std::vector<BYTE> sample(100, 0);
  // Each sample the sink takes tells the graph its station.
  EXPECT_EQ(run.control->ProcessVBI(sample.data(), 100, nullptr), S_OK);
  {
    // The filter reads the station through VBIGetVtsStation, which takes the same mutex.
    std::lock_guard guard(sink.mutex);
    std::strcpy(sink.station.name, "SECOND");
  }
  EXPECT_EQ(run.control->ProcessVBI(sample.data(), 100, nullptr), S_OK);
  run.control->SetCallback(nullptr);
  std::vector<std::string> names;
  LONG code = 0;
  LONG_PTR kind = 0, data = 0;
  // Read only after both samples went in: had the events pointed at one common station, both would
  // now say SECOND. Events of other kinds are freed and passed over, and the loop gives up when
  // none arrives within NextEvent's bound.
  while (names.size() < 2 && run.NextEvent(&code, &kind, &data)) {
    if (code == EC_VBIDECODER && kind == kVbiEventStation) {
      names.emplace_back(reinterpret_cast<const tVTS_TSP_STATION*>(data)->name);
    }
    run.FreeEvent(code, kind, data);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"FIRST", "SECOND"}));
}

TEST_F(VbiFilterGraphTest, DecodedLine21FieldsRaiseTheXdsRecord) {
  // Zero loops, and the graph is not run: the fields go straight to ProcessVBI. No mode is set
  // either, so the test relies on the one a new filter starts with.
  CGraphRun run(*s_colours, -300, 0);
  const SLine21Layout layout = Line21Layout1440();
  const SLine21Script script = MakeLine21Script();
  for (const SLine21Frame& frame : script.frames) {
    std::vector<BYTE> both = RenderLine21Frame(frame.field1, frame.field2, layout);
    for (int field = 0; field < 2; ++field) {
      // The rendered frame holds its two fields back to back, so the second begins FieldBytes()
      // into the buffer.
      run.control->ProcessVBI(both.data() + field * layout.FieldBytes(), static_cast<long>(layout.FieldBytes()),
                              nullptr);
    }
  }
  // The last record raised carries the network the script sent.
  std::string network;
  LONG code = 0;
  LONG_PTR kind = 0, data = 0;
  CComPtr<IMediaEventEx> events;
  run.graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p));
  int records = 0;
  // A timeout of 0 drains what the calls above have queued and ends at once when the queue is
  // empty; NextEvent would sit out its 10 seconds at the end.
  while (events->GetEvent(&code, &kind, &data, 0) == S_OK) {
    if (code == EC_VBIDECODER && kind == kVbiEventXdsDecoded) {
      ++records;
      // The length is bounded because a name that fills the field leaves no room for a terminator.
      // Each record overwrites the one before, so the last remains.
      network = std::string(reinterpret_cast<const char*>(data) + kXdsNetworkAt,
                            strnlen(reinterpret_cast<const char*>(data) + kXdsNetworkAt, kXdsNetworkBytes));
    }
    events->FreeEventParams(code, kind, data);
  }
  EXPECT_GT(records, 0);
  EXPECT_EQ(network, script.network);
}

TEST_F(VbiFilterGraphTest, ASinkLeavingMidStreamGetsNoCallAfterwards) {
  // The default replay without end is needed here, as the test waits for far more samples than the
  // short file holds.
  CGraphRun run(*s_colours, -300);
  CRecordingSink sink;
  sink.answer = 1;
  ASSERT_EQ(run.control->SetCallback(&sink), S_OK);
  run.Run();
  // The sink leaves from a second thread, so that SetCallback can meet a sample that is just being
  // handed to it.
  std::thread host([&] {
    while (sink.samples.load() < 20) std::this_thread::yield();
    run.control->SetCallback(nullptr);
    // Set only once SetCallback has returned. From then on VBICallback counts every call as an
    // error, so SetCallback must not return while a call could still follow.
    sink.detached = true;
  });
  host.join();
  const int before = run.source->stream->delivered.load();
  // More samples pass after the sink left; none reaches it.
  ASSERT_TRUE(run.collector->WaitFor(
      [&](const auto&, const auto&) { return run.source->stream->delivered.load() > before + 20; }));
  run.Stop();
  // Checked after Stop, when no further sample can change the count.
  EXPECT_EQ(sink.callsAfterDetach.load(), 0);
}

}  // namespace

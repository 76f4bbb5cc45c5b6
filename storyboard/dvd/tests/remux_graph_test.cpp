// The remultiplexing graph with the file source and splitters of our
// filter server, pushing into a recording filter that stands in for the
// authoring filter: the factory and setters, the disc kinds and their
// presets, the pin rule with parts whose first packet is video or sound
// and with video alone, the MPEG-2 refusal for a Video CD, the events
// posted to the window, progress, the running object table and Stop.

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "idl/messages.h"
#include "mpeg/testing/system_stream_builder.h"
#include "mpeg/testing/tone_program_stream.h"
#include "platform/com/com_runtime.h"
#include "platform/com/server.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/running_object_table.h"
#include "platform/ui/window/window.h"
#include "platform/win/clock.h"
#include "idl/dvd_author.h"
#include "storyboard/dvd/remux_graph.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using corvala::testing::SystemStreamBuilder;

constexpr CLSID kRecordingMuxerClsid = MakeGuid("{6A1D2E3F-4B5C-4D6E-8F70-819203A4B5C6}");
class CRecordingMuxer;

// An input pin that writes what it sees into its owner's records, at the slot given by its index.
// The owner holds the pin through AddPin, so the plain back pointer needs no reference; counting
// one would make a cycle that keeps both alive.
class CRecordingMuxerPin : public CBaseInputPin {
 public:
  CRecordingMuxerPin(CBaseFilter* filter, CRecordingMuxer* owner, int index, std::u16string name)
      : CBaseInputPin(filter, std::move(name)), m_owner(owner), m_index(index) {}

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
  HRESULT OnReceive(IMediaSample* sample) override;
  HRESULT OnEndOfStream() override;

 private:
  CRecordingMuxer* m_owner;
  int m_index;
};

// Two inputs (pictures, sound); records what each receives and the preset
// calls; answers the preset interface only when asked to.
class CRecordingMuxer : public CBaseFilter, public IDVDMuxPreset {
 public:
  CRecordingMuxer() : CBaseFilter(kRecordingMuxerClsid) {
    // The index given to each pin must match the order of the AddPin calls: slot 0 holds pictures
    // and slot 1 sound, and the tests read the records by these numbers.
    AddPin(std::make_unique<CRecordingMuxerPin>(this, this, 0, u"Video In"));
    AddPin(std::make_unique<CRecordingMuxerPin>(this, this, 1, u"Audio In"));
  }
  CORVALA_FORWARD_UNKNOWN

  HRESULT GetPresetCount(LONG*) override { return E_NOTIMPL; }
  HRESULT GetCurrentPreset(LONG*) override { return E_NOTIMPL; }
  HRESULT ResetPreset() override { return E_NOTIMPL; }
  // Keeps only the first byte, which is where GetPreset leaves its mark; that is enough to tell
  // which record the graph handed back.
  HRESULT SetPreset(const DVDMuxPresetRecord* record) override {
    std::lock_guard<std::mutex> guard(mutex);
    const BYTE* bytes = record->bytes;
    presetsSet.push_back(bytes[0]);
    return S_OK;
  }
  // Notes the number asked for and marks the record with number + 100, so preset 4 comes back to
  // SetPreset as 104. This proves that the graph passes on the record it read instead of a fresh
  // one.
  HRESULT GetPreset(LONG number, DVDMuxPresetRecord* record) override {
    std::lock_guard<std::mutex> guard(mutex);
    presetsRead.push_back(number);
    BYTE* bytes = record->bytes;
    // A cleared 108-byte record comes in; mark it to see it handed back.
    for (int i = 0; i < 108; ++i) recordWasClear = recordWasClear && bytes[i] == 0;
    bytes[0] = static_cast<unsigned char>(number + 100);
    return S_OK;
  }
  HRESULT JoinFilterGraph(IFilterGraph* graph, const char16_t* name) override {
    // A null graph means the filter is leaving. The last graph and name are kept then, so that a
    // test can still check the name after Stop.
    if (graph) {
      lastGraph = graph;
      lastName = name;
    }
    return CBaseFilter::JoinFilterGraph(graph, name);
  }

  void Ended() { InputEnded(); }

  // Guards the records filled by the pin callbacks and the preset calls. The tests read those
  // without it, once a run has completed or failed.
  std::mutex mutex;
  std::vector<std::uint8_t> received[2];
  bool ended[2] = {false, false};
  GUID majorTypes[2] = {};
  std::vector<LONG> presetsRead;
  std::vector<int> presetsSet;
  // Stays true only if every record that came in was all zero; one set byte in any call turns it
  // false for good.
  bool recordWasClear = true;
  // Holds no reference, so it may be followed only between a successful Run and the Stop that ends
  // it.
  IFilterGraph* lastGraph = nullptr;
  std::u16string lastName;

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    // The cast matters: with two base classes the preset interface lies at its own place in the
    // object, and a plain `this` turned into void* would point at the wrong one.
    if (riid == IID_IDVDMuxPreset) return static_cast<IDVDMuxPreset*>(this);
    return CBaseFilter::QueryExtraInterface(riid);
  }
};

// Accepts every type, so the choice of input rests with the graph alone. A later check overwrites
// an earlier one, which leaves the major type offered last.
HRESULT CRecordingMuxerPin::CheckMediaType(const AM_MEDIA_TYPE& mt) {
  std::lock_guard<std::mutex> guard(m_owner->mutex);
  m_owner->majorTypes[m_index] = mt.majortype;
  return S_OK;
}

HRESULT CRecordingMuxerPin::OnReceive(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  std::lock_guard<std::mutex> guard(m_owner->mutex);
  auto& to = m_owner->received[m_index];
  // Samples are joined end to end by their actual length, not their buffer size, so a test sees
  // one continuous stream per input.
  to.insert(to.end(), data, data + sample->GetActualDataLength());
  return S_OK;
}

HRESULT CRecordingMuxerPin::OnEndOfStream() {
  {
    // The inner block releases the lock before Ended runs. The mutex is not recursive, so a call
    // that came back into a locking method of the recorder would otherwise hang.
    std::lock_guard<std::mutex> guard(m_owner->mutex);
    m_owner->ended[m_index] = true;
  }
  m_owner->Ended();
  return S_OK;
}

// Counts the graph's notices.
class CNoticeWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DVDOUT_START) {
      ++notices;
      lastWParam = wParam;
      lastLParam = lParam;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  int notices = 0;
  // Both values start at 1, so that the zeros expected later can only come from a received notice.
  WPARAM lastWParam = 1;
  LPARAM lastLParam = 1;
};

std::vector<std::uint8_t> Fill(std::size_t count, std::uint8_t value) { return std::vector<std::uint8_t>(count, value); }

// A part of three rounds; `ids` in the order of their first packets.
std::vector<std::uint8_t> MakePart(bool mpeg2, const std::vector<std::uint8_t>& ids) {
  SystemStreamBuilder stream(mpeg2);
  // Times are in the 90 kHz units of MPEG streams: 1800 is 20 ms. With two ids the six packets run
  // from 9000 to 18000.
  std::int64_t pts = 9000;
  for (int round = 0; round < 3; ++round) {
    stream.Pack();
    for (std::uint8_t id : ids) {
      // Each payload is filled with its own stream id, so the bytes at a muxer input tell which
      // stream went there. Three rounds of 32 bytes make the 96 the tests expect.
      stream.Packet(id, Fill(32, id), pts);
      pts += 1800;
    }
  }
  return stream.End().bytes;
}

class RemuxGraphTest : public ::testing::Test {
 protected:
  // Loads the filter server once for the whole suite, before any graph needs the source and
  // splitters from it.
  static void SetUpTestSuite() {
    ASSERT_NE(LoadRegisteredServer(CORVALA_FILTERS_SERVER), nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(m_window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    m_folder = corvala::testing::MakeTempDir("remux");
  }
  void TearDown() override { m_window.DestroyWindow(); }

  std::string WritePart(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const auto path = m_folder / name;
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned. Writing to the same name again replaces the old content.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  CComPtr<IDShowRemuxGraph> MakeGraph(CRecordingMuxer* muxer, const std::string& path) {
    CComPtr<IDShowRemuxGraph> graph;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; on failure
    // the caller gets a null graph.
    EXPECT_EQ(CreateRemuxGraph(muxer, path.c_str(), m_window.GetSafeHwnd(), &graph.p), S_OK);
    return graph;
  }

  // Runs until the graph's completion and stops it.
  LONG RunToEnd(IDShowRemuxGraph* graph) {
    EXPECT_EQ(graph->Run(), S_OK);
    LONG code = 0;
    LONG_PTR p1 = -1, p2 = -1;
    // The event must be fetched before Stop, since GetEvent gives E_FAIL once the graph is gone.
    // The wait blocks this thread, so the notice posted to the window is seen only by the pumping
    // that follows.
    EXPECT_EQ(graph->GetEvent(&code, &p1, &p2, static_cast<LONG>(INFINITE)), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return m_window.notices > 0; }));
    EXPECT_EQ(graph->Stop(), S_OK);
    return code;
  }

  CNoticeWindow m_window;
  std::filesystem::path m_folder;
};

TEST_F(RemuxGraphTest, FactoryAndSettersRefuseMissingArguments) {
  CComPtr<CRecordingMuxer> muxer(new CRecordingMuxer());
  const HWND window = m_window.GetSafeHwnd();
  IDShowRemuxGraph* none = nullptr;
  EXPECT_EQ(CreateRemuxGraph(nullptr, "a.mpg", window, &none), E_INVALIDARG);
  EXPECT_EQ(CreateRemuxGraph(muxer, nullptr, window, &none), E_INVALIDARG);
  EXPECT_EQ(CreateRemuxGraph(muxer, "a.mpg", nullptr, &none), E_INVALIDARG);
  EXPECT_EQ(CreateRemuxGraph(muxer, "a.mpg", window, nullptr), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);

  // No such file exists, yet the factory succeeds: the path is not opened before Run.
  auto graph = MakeGraph(muxer, "a.mpg");
  EXPECT_EQ(graph->SetFile(nullptr), E_INVALIDARG);
  EXPECT_EQ(graph->SetNotifyWnd(nullptr), E_INVALIDARG);
  EXPECT_EQ(graph->SetMuxer(nullptr), E_INVALIDARG);
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(graph.QueryInterface(&unknown.p), S_OK);

  // Nothing built yet.
  EXPECT_EQ(graph->Stop(), E_FAIL);
  // The 7, and the 11 and 12 below, are markers that must survive. GetEvent fails without a graph,
  // while GetProgress returns S_OK and still leaves both values alone.
  LONG code = 7;
  EXPECT_EQ(graph->GetEvent(&code, nullptr, nullptr, 0), E_FAIL);
  EXPECT_EQ(code, 7);
  LONGLONG current = 11, duration = 12;
  EXPECT_EQ(graph->GetProgress(&current, &duration), S_OK);
  EXPECT_EQ(current, 11);
  EXPECT_EQ(duration, 12);
}

TEST_F(RemuxGraphTest, DiscKindsChooseTheMuxerPreset) {
  // 0xE0 is an MPEG video stream id and 0xC0 an audio one. The part is MPEG-1 because kind 5
  // refuses MPEG-2, and every kind here has to run to its end.
  const std::string part = WritePart(MakePart(false, {0xE0, 0xC0}), "kinds.mpg");
  struct Case {
    std::vector<LONG> kinds;  // set in order
    std::vector<HRESULT> results;
    std::vector<LONG> presets;  // read by the graph
  };
  // Kinds 1 and 3 share preset 4, while 0 and 6 lie just outside the accepted range. In {4, 6} the
  // refused second call leaves kind 4 in force, so preset 3 is read. With no kind accepted the
  // graph reads no preset and still runs to completion.
  const Case cases[] = {
      {{1}, {S_OK}, {4}},
      {{2}, {S_OK}, {8}},
      {{3}, {S_OK}, {4}},
      {{4}, {S_OK}, {3}},
      {{5}, {S_OK}, {1}},
      {{6}, {E_INVALIDARG}, {}},
      {{0}, {E_INVALIDARG}, {}},
      {{4, 6}, {S_OK, E_INVALIDARG}, {3}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    CComPtr<CRecordingMuxer> muxer(new CRecordingMuxer());
    auto graph = MakeGraph(muxer, part);
    for (std::size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(graph->SetDiscKind(c.kinds[i]), c.results[i]);
    EXPECT_EQ(RunToEnd(graph), EC_COMPLETE);
    EXPECT_EQ(muxer->presetsRead, c.presets);
    std::vector<int> handedBack;
    for (LONG preset : c.presets) handedBack.push_back(static_cast<int>(preset + 100));
    EXPECT_EQ(muxer->presetsSet, handedBack);
    EXPECT_TRUE(muxer->recordWasClear);
  }
}

TEST_F(RemuxGraphTest, PinsGoToTheMuxerInputsByTheVideoName) {
  struct Case {
    bool mpeg2;
    std::vector<std::uint8_t> ids;
    bool audioConnected;
  };
  // In every case the pictures must end at input 0, whichever stream comes first in the part and
  // so takes the splitter's first pin.
  const Case cases[] = {
      {false, {0xE0, 0xC0}, true},   // video first: pin 0 to input 0
      {false, {0xC0, 0xE0}, true},   // sound first: pin 1 to input 0
      {true, {0xC0, 0xE0}, true},    // the same for a program stream
      {true, {0xE0}, false},         // video alone: input 1 stays free
  };
  for (const Case& c : cases) {
    CComPtr<CRecordingMuxer> muxer(new CRecordingMuxer());
    const std::string part = WritePart(MakePart(c.mpeg2, c.ids), "pins.mpg");
    auto graph = MakeGraph(muxer, part);
    // Kind 4 is used because it accepts both the MPEG-1 and the MPEG-2 parts of the table.
    ASSERT_EQ(graph->SetDiscKind(4), S_OK);
    EXPECT_EQ(RunToEnd(graph), EC_COMPLETE);
    EXPECT_EQ(muxer->received[0], Fill(96, 0xE0));
    EXPECT_EQ(muxer->majorTypes[0], MEDIATYPE_Video);
    EXPECT_TRUE(muxer->ended[0]);
    if (c.audioConnected) {
      EXPECT_EQ(muxer->received[1], Fill(96, 0xC0));
      EXPECT_EQ(muxer->majorTypes[1], MEDIATYPE_Audio);
      EXPECT_TRUE(muxer->ended[1]);
    } else {
      // The free input gets neither data nor an end of stream, and the run above must complete
      // without it.
      EXPECT_TRUE(muxer->received[1].empty());
      EXPECT_FALSE(muxer->ended[1]);
    }
    EXPECT_EQ(muxer->lastName, u"Muxer Filter");
  }
}

// A second of CIF pictures with a tone from our encoder and multiplexer.
std::vector<std::uint8_t> EncodedPart(int muxType) {
  corvala::testing::ToneStreamSpec spec;
  spec.width = 352;
  spec.height = 288;
  spec.frames = 25;
  spec.bitRate = 1500000;
  spec.muxType = muxType;
  return corvala::testing::EncodeToneProgramStream(spec, [](int index, std::uint8_t* y, std::uint8_t*, std::uint8_t*) {
    // Brightness is 16 + (row + picture) % 200, so it stays within 16 to 215. Row 10 of picture 0
    // and row 9 of picture 1 both give 26: the pattern moves up one row per picture. The two
    // colour planes are left as they come.
    for (int i = 0; i < 352 * 288; ++i) y[i] = static_cast<std::uint8_t>(16 + (i / 352 + index) % 200);
  });
}

// The splitter the running graph holds, by its name.
bool GraphHolds(CRecordingMuxer* muxer, const char16_t* name) {
  // Call it between Run and Stop only, as lastGraph is not kept alive by the muxer. A muxer that
  // never joined a graph gives false.
  CComPtr<IBaseFilter> filter;
  return muxer->lastGraph && SUCCEEDED(muxer->lastGraph->FindFilterByName(name, &filter.p));
}

TEST_F(RemuxGraphTest, AnEncodedSystemStreamGoesToVideoCd) {
  const auto bytes = EncodedPart(1);
  ASSERT_FALSE(bytes.empty());
  const std::string part = WritePart(bytes, "vcd.mpg");
  CComPtr<CRecordingMuxer> muxer(new CRecordingMuxer());
  auto graph = MakeGraph(muxer, part);
  ASSERT_EQ(graph->SetDiscKind(5), S_OK);
  // Run, GetEvent and Stop are called one by one here, because RunToEnd would stop the graph
  // before its filters could be looked up.
  ASSERT_EQ(graph->Run(), S_OK);
  EXPECT_TRUE(GraphHolds(muxer, u"MPEG1 Splitter"));
  EXPECT_TRUE(GraphHolds(muxer, u"Source Filter"));
  LONG code = 0;
  ASSERT_EQ(graph->GetEvent(&code, nullptr, nullptr, static_cast<LONG>(INFINITE)), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(graph->Stop(), S_OK);
  EXPECT_EQ(muxer->presetsRead, std::vector<LONG>{1});
  ASSERT_GE(muxer->received[0].size(), 4u);
  // An MPEG video stream opens with the sequence header code 00 00 01 B3, and an MPEG audio frame
  // with the sync byte FF. Finding them first shows that the splitter passed on bare streams
  // without packet headers.
  EXPECT_EQ(muxer->received[0][3], 0xB3);
  ASSERT_FALSE(muxer->received[1].empty());
  EXPECT_EQ(muxer->received[1][0], 0xFF);
}

TEST_F(RemuxGraphTest, AnEncodedProgramStreamIsRefusedForVideoCdOnly) {
  const auto bytes = EncodedPart(2);
  ASSERT_FALSE(bytes.empty());
  const std::string part = WritePart(bytes, "tone.mpg");

  CComPtr<CRecordingMuxer> vcdMuxer(new CRecordingMuxer());
  auto vcd = MakeGraph(vcdMuxer, part);
  ASSERT_EQ(vcd->SetDiscKind(5), S_OK);
  // SetDiscKind cannot know the part's format, so the refusal comes from Run. It comes before any
  // preset is read and leaves no graph to stop, hence E_FAIL below.
  EXPECT_EQ(vcd->Run(), E_REMUX_MPEG2_ON_VCD);
  EXPECT_EQ(E_REMUX_MPEG2_ON_VCD, static_cast<HRESULT>(0x80040BC1u));
  EXPECT_EQ(vcd->Stop(), E_FAIL);
  EXPECT_TRUE(vcdMuxer->presetsRead.empty());
  // The failed build left nothing behind: another kind builds.
  ASSERT_EQ(vcd->SetDiscKind(4), S_OK);
  EXPECT_EQ(RunToEnd(vcd), EC_COMPLETE);
  EXPECT_EQ(vcdMuxer->presetsRead, std::vector<LONG>{3});

  CComPtr<CRecordingMuxer> muxer(new CRecordingMuxer());
  auto graph = MakeGraph(muxer, part);
  ASSERT_EQ(graph->SetDiscKind(4), S_OK);
  ASSERT_EQ(graph->Run(), S_OK);
  EXPECT_TRUE(GraphHolds(muxer, u"MPEG2 Splitter"));
  LONG code = 0;
  ASSERT_EQ(graph->GetEvent(&code, nullptr, nullptr, static_cast<LONG>(INFINITE)), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // E_ABORT means that the graph exists but no event is waiting; after Stop the same call gives
  // E_FAIL.
  EXPECT_EQ(graph->GetEvent(&code, nullptr, nullptr, 0), E_ABORT);
  ASSERT_TRUE(PumpUntil([&] { return m_window.notices > 0; }));
  EXPECT_EQ(m_window.lastWParam, 0u);
  EXPECT_EQ(m_window.lastLParam, 0);

  // One second of pictures: the duration and the position at the end.
  LONGLONG current = -1, duration = -1;
  EXPECT_EQ(graph->GetProgress(&current, &duration), S_OK);
  // Times are in units of 100 ns, so one second is 10,000,000 and the accepted range is 0.8 to 1.1
  // seconds.
  EXPECT_GT(duration, 8'000'000);
  EXPECT_LE(duration, 11'000'000);
  EXPECT_EQ(current, duration);
  EXPECT_EQ(graph->GetProgress(nullptr, nullptr), S_OK);
  const auto& pictures = muxer->received[0];
  ASSERT_GE(pictures.size(), 4u);
  EXPECT_EQ(pictures[3], 0xB3);
  ASSERT_FALSE(muxer->received[1].empty());
  EXPECT_EQ(muxer->received[1][0], 0xFF);

  // The running graph is in the table under its address and the process.
  char item[64];
  // Both numbers are cut to 32 bits and print as eight hex digits, so the name has 33 characters
  // and fits the buffer. It must match the graph's own entry exactly, or the lookup below finds
  // nothing.
  std::snprintf(item, sizeof item, "FilterGraph %08x pid %08x",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(muxer->lastGraph)),
                static_cast<unsigned>(::getpid()));
  std::u16string name;
  for (const char* p = item; *p; ++p) name += static_cast<char16_t>(*p);
  CComPtr<IMoniker> moniker;
  ASSERT_EQ(CreateItemMoniker(u"!", name.c_str(), &moniker.p), S_OK);
  CComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, &table.p), S_OK);
  EXPECT_EQ(table->IsRunning(moniker), S_OK);

  EXPECT_EQ(graph->Stop(), S_OK);
  // Stop must take the entry out of the table; S_FALSE is the table's answer for an object that is
  // not registered.
  EXPECT_EQ(table->IsRunning(moniker), S_FALSE);
  EXPECT_EQ(graph->Stop(), E_FAIL);
  EXPECT_EQ(graph->GetEvent(&code, nullptr, nullptr, 0), E_FAIL);
}

TEST_F(RemuxGraphTest, AMissingPartFailsAndTheGraphCanRunAgain) {
  CComPtr<CRecordingMuxer> muxer(new CRecordingMuxer());
  const std::string part = (m_folder / "later.mpg").string();
  auto graph = MakeGraph(muxer, part);
  EXPECT_EQ(graph->Run(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(graph->Stop(), E_FAIL);
  // The file appears under the path the graph already has, so the same object can run without
  // another SetFile.
  WritePart(MakePart(false, {0xE0, 0xC0}), "later.mpg");
  EXPECT_EQ(RunToEnd(graph), EC_COMPLETE);
  // A second run rebuilds the graph from the start.
  muxer->received[0].clear();
  EXPECT_EQ(RunToEnd(graph), EC_COMPLETE);
  // The recorder only appends, so without the clearing above a second run would leave 192 bytes
  // here.
  EXPECT_EQ(muxer->received[0], Fill(96, 0xE0));
}

TEST(RemuxFindPinTest, CountsPinsPerDirectionWithinTheLimit) {
  CComPtr<CRecordingMuxer> muxer(new CRecordingMuxer());
  CComPtr<IEnumPins> pins;
  ASSERT_EQ(CreatePinEnumerator(muxer, &pins.p), S_OK);
  struct Case {
    int limit, index;
    PIN_DIRECTION direction;
    HRESULT result;
    int pin;
  };
  // The limit is the number of pins looked at, the index counts only those of the wanted
  // direction. With limit 1 the search ends before input 1, with limit 0 before input 0, and the
  // recorder has no output pin to find.
  const Case cases[] = {
      {3, 0, PINDIR_INPUT, S_OK, 0},   {3, 1, PINDIR_INPUT, S_OK, 1},     {1, 1, PINDIR_INPUT, E_FAIL, -1},
      {3, 2, PINDIR_INPUT, E_FAIL, -1}, {3, 0, PINDIR_OUTPUT, E_FAIL, -1}, {0, 0, PINDIR_INPUT, E_FAIL, -1},
  };
  for (const Case& c : cases) {
    IPin* found = nullptr;
    // All cases share one enumerator, so each search has to begin again at the first pin;
    // otherwise the second case would already start past input 0.
    EXPECT_EQ(FindPin(pins, c.limit, c.index, c.direction, &found), c.result);
    if (c.pin < 0) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    CComPtr<IPin> expected;
    muxer->GetPin(c.pin, &expected.p);
    EXPECT_EQ(found, expected.p);
    // FindPin hands over a reference along with the pin, and the plain pointer does not release it
    // by itself.
    if (found) found->Release();
  }
}

}  // namespace

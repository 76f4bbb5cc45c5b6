// The library bound to the real VBI decoder filter: sordane.so made by class
// id in a graph (a source replaying a libzvbi-made VBI record file, the
// filter, a collecting RGB32 renderer), the library linked as the program
// links it. The guide object registered with VBI_Decode puts the replayed
// page 100 into the engine whatever the filter's mode (in teletext mode the
// filter's station events carry the engine's record); other attach values and a graph without the
// filter register nothing; unregistering from another thread mid-stream
// leaves no call behind; the filter's notices of its renderer and VBI
// format reach the engine through the teletext window, whose page store
// then draws into the filter's pictures, and no longer once the window has
// unbound (the filter may then go while the engine stays).

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "idl/vbi_decoder.h"
#include "libs/teletext/tests/fake_vbi_decoder.h"
#include "libs/teletext/tests/index_page_stream.h"
#include "libs/teletext/ttx_data_process.h"
#include "libs/teletext/windows/teletext_wnd.h"
#include "libs/tv/vbidecoder/tests/sordane_test_support.h"
#include "platform/com/activation.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace vbi_filter_binding_test {

namespace fs = std::filesystem;
using sordane_test::SRecordFile;

constexpr RECT kGuideRect{0, 0, 400, 300};

// Source (replaying `file`, `loops` times or until stopped) -> the filter
// from sordane.so -> collector of RGB32 400 x -300. Without the filter the
// graph holds the source alone.
class CFilterGraph {
 public:
  explicit CFilterGraph(const SRecordFile& file, int loops = -1, bool withFilter = true) {
    graph = velthar_test::MakeGraph();
    source = new sordane_test::CReplaySource(file, loops);
    graph->AddFilter(source, u"Replay");
    if (!withFilter) return;
    EXPECT_EQ(CobindCoCreateInstance(CLSID_SordaneVbiDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter.p)),
              S_OK);
    EXPECT_EQ(filter->QueryInterface(IID_IVBIDecoderControl, reinterpret_cast<void**>(&control)), S_OK);
    collector = new sordane_test::CFrameCollector;
    graph->AddFilter(filter, u"VBI Decoder");
    graph->AddFilter(collector, u"Collector");
    CComPtr<IPin> out, in, teletext;
    filter->GetPin(1, &in.p);
    filter->GetPin(0, &teletext.p);
    source->GetPin(0, &out.p);
    EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    const AM_MEDIA_TYPE mt = sordane_test::Rgb32Type(400, -300);
    EXPECT_EQ(graph->ConnectDirect(teletext, collector->Pin(), &mt), S_OK);
  }
  ~CFilterGraph() { Stop(); }

  void Run() {
    CComPtr<IMediaControl> media;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&media.p));
    ASSERT_EQ(media->Run(), S_OK);
  }
  void Stop() {
    CComPtr<IMediaControl> media;
    if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&media.p)))) media->Stop();
  }
  int Delivered() const { return source->stream->delivered.load(); }
  // Waits (on the pictures' pace) until the source has delivered `count`
  // samples.
  bool WaitForDelivered(int count) {
    return collector->WaitFor([&](const auto&, const auto&) { return Delivered() >= count; });
  }
  CVBIDecodeInterface* Sink() {
    CVBIDecodeInterface* sink = nullptr;
    EXPECT_EQ(control->GetCallback(&sink), S_OK);
    return sink;
  }

  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> filter;
  IVBIDecoderControl* control = nullptr;  // the filter's, not counted
  CComPtr<sordane_test::CReplaySource> source;
  CComPtr<sordane_test::CFrameCollector> collector;
};

class VbiFilterBindingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_SORDANE_SERVER, CLSID_SordaneVbiDecoder)));
    const fs::path folder = corvala::testing::MakeTempDir("velthar-filter");
    const SRawFormat format = RawFormat1440();
    const std::vector<SlicedFrame> frames = velthar_test::IndexPageStream();
    s_expected = new std::vector<std::string>(velthar_test::ZvbiPageRows(frames));
    sordane_test::WriteRecordFile(folder / "index.vbi", RenderRawBuffers(frames, format), VbiFormatOf(format));
    s_index = new SRecordFile(sordane_test::ReadRecordFile(folder / "index.vbi"));
    sordane_test::WriteRecordFile(folder / "colours.vbi",
                                  sordane_test::RawFields(sordane_test::PageStream(sordane_test::ColoursPage())),
                                  VbiFormatOf(format));
    s_colours = new SRecordFile(sordane_test::ReadRecordFile(folder / "colours.vbi"));
  }
  static void TearDownTestSuite() {
    delete s_index;
    delete s_colours;
    delete s_expected;
  }
  void SetUp() override {
    ASSERT_EQ(s_expected->size(), 25u);
    ASSERT_FALSE(s_index->samples.empty());
    m_folder = corvala::testing::MakeTempDir("velthar-filter-data");
    setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
  }
  void TearDown() override {
    while (TT_Done() == S_OK) {
    }
  }

  // Page 100's rows as the engine exports them as text, once it holds the
  // whole page (empty when it did not within the bound).
  std::vector<std::string> WaitForIndexPage() {
    const fs::path out = m_folder / "page100.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (TT_PageSave(out.c_str(), 0x100, 0, 2) == S_OK) {
        std::vector<std::string> rows = velthar_test::ExportedRows(out);
        if (rows.size() == 24 && rows[23] == velthar_test::IndexRowText(23)) return rows;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }
  void ExpectLibzvbisRows(const std::vector<std::string>& rows) {
    ASSERT_EQ(rows.size(), 24u);
    for (int row = 1; row < 24; ++row) EXPECT_EQ(rows[row], (*s_expected)[row]) << "row " << row;
  }

  static SRecordFile* s_index;
  static SRecordFile* s_colours;
  static std::vector<std::string>* s_expected;
  fs::path m_folder;
};

SRecordFile* VbiFilterBindingTest::s_index = nullptr;
SRecordFile* VbiFilterBindingTest::s_colours = nullptr;
std::vector<std::string>* VbiFilterBindingTest::s_expected = nullptr;

// The filter's mode: line 21 as it starts, or teletext as a host may set it.
class VbiFilterModeTest : public VbiFilterBindingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VbiFilterModeTest, TheGuideObjectBoundToTheFilterGetsThePageTheFilterReceives) {
  const bool filterNtsc = GetParam();
  CFilterGraph run(*s_index);
  ASSERT_EQ(run.control->SetMode(VBIPROP_NTSC_MODE, filterNtsc ? 1 : 0), S_OK);
  CTeletextEPG process;
  // As the TV window starts teletext.
  ASSERT_EQ(process.TtxEPG_Init(nullptr, kGuideRect, run.graph, true, false), S_OK);
  ASSERT_EQ(process.SimVBI_Enable(false), S_OK);
  ASSERT_EQ(process.VBI_Decode(1, 0), S_OK);
  EXPECT_EQ(static_cast<void*>(run.Sink()), static_cast<void*>(&process));
  // Whatever the filter's mode, the samples the library takes are decoded
  // by the library's engine, in teletext mode.
  run.Run();
  ExpectLibzvbisRows(WaitForIndexPage());
  EXPECT_EQ(process.VBI_Decode(0, 0), S_OK);
  EXPECT_EQ(run.Sink(), nullptr);
  run.Stop();
  // In teletext mode the filter tells the graph the station the library
  // knows for every sample it took: the record of the library's engine,
  // which has seen teletext (the filter's own core decoded nothing), up to
  // the last sample before the object unbound.
  CComPtr<IMediaEventEx> events;
  ASSERT_EQ(run.graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p)), S_OK);
  LONG code = 0;
  LONG_PTR kind = 0, data = 0;
  std::string seen;  // a character per station event: 1 teletext seen, 0 not
  while (events->GetEvent(&code, &kind, &data, 0) == S_OK) {
    if (code == EC_VBIDECODER && kind == kVbiEventStation && data) {
      tVTS_TSP_STATION station{};
      std::memcpy(&station, reinterpret_cast<const void*>(data), sizeof station);
      seen += station.flags & kStationTeletextSeen ? '1' : '0';
    }
    events->FreeEventParams(code, kind, data);
  }
  if (filterNtsc) {
    EXPECT_EQ(seen, "");
  } else {
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), '1') << seen;
    EXPECT_EQ(seen.find('0', seen.find('1')), std::string::npos) << seen;
  }
  EXPECT_EQ(process.TtxEPG_Done(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(LineTwentyOneAndTeletext, VbiFilterModeTest, ::testing::Values(true, false));

TEST_F(VbiFilterBindingTest, OnlyAttachOneRegistersAndAGraphWithoutTheFilterGetsNothing) {
  struct SCase {
    const char* what;
    bool withFilter;
    int attach;
    long result;
  };
  const SCase cases[] = {
      {"attach 2", true, 2, S_OK},
      {"attach 0", true, 0, S_OK},
      {"no filter in the graph", false, 1, S_FALSE},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole record file twice.
    CFilterGraph run(*s_index, 2, c.withFilter);
    CTeletextEPG process;
    ASSERT_EQ(process.TtxEPG_Init(nullptr, kGuideRect, run.graph, true, false), S_OK);
    if (c.withFilter) {
      ASSERT_EQ(process.VBI_Decode(1, 0), S_OK);
    }
    EXPECT_EQ(process.VBI_Decode(c.attach, 0), c.result);
    if (c.withFilter) {
      EXPECT_EQ(run.Sink(), nullptr);
      run.Run();
      ASSERT_TRUE(run.WaitForDelivered(2 * static_cast<int>(s_index->samples.size())));
      run.Stop();
    }
    // Nothing reached the engine.
    const fs::path out = m_folder / "none.txt";
    EXPECT_NE(TT_PageSave(out.c_str(), 0x100, 0, 2), S_OK);
    EXPECT_EQ(process.TtxEPG_Done(), S_OK);
  }
}

// A guide object that counts the samples the filter hands it.
class CCountingGuide : public CTeletextEPG {
 public:
  long VBICallback(unsigned char* data, long length, IMediaSample* sample) override {
    if (detached.load()) ++afterDetach;
    ++samples;
    return CTeletextEPG::VBICallback(data, length, sample);
  }
  std::atomic<int> samples{0};
  std::atomic<bool> detached{false};
  std::atomic<int> afterDetach{0};
};

TEST_F(VbiFilterBindingTest, UnbindingFromAnotherThreadMidStreamEndsTheCalls) {
  CFilterGraph run(*s_index);
  CCountingGuide process;
  ASSERT_EQ(process.TtxEPG_Init(nullptr, kGuideRect, run.graph, true, false), S_OK);
  ASSERT_EQ(process.VBI_Decode(1, 0), S_OK);
  run.Run();
  std::thread host([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (process.samples.load() < 40 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(process.VBI_Decode(0, 0), S_OK);
    process.detached = true;
  });
  host.join();
  ASSERT_GE(process.samples.load(), 40);
  // The engine ends while the stream goes on; more samples pass the filter
  // and none reaches the object.
  EXPECT_EQ(process.TtxEPG_Done(), S_OK);
  const int before = run.Delivered();
  ASSERT_TRUE(run.WaitForDelivered(before + 40));
  run.Stop();
  EXPECT_EQ(process.afterDetach.load(), 0);
}

// A teletext window that records the filter's notices and what the
// library answered them.
class CRecordingTeletextWnd : public CTeletextWnd {
 public:
  struct SNotice {
    DWORD eventId;
    int n;
    std::vector<BYTE> q;  // the format's bytes
    HRESULT answer;
  };
  HRESULT VBIDataCallback(DWORD eventId, WORD channelId, void* p, void* q, int n) override {
    const HRESULT answer = CTeletextWnd::VBIDataCallback(eventId, channelId, p, q, n);
    std::lock_guard guard(mutex);
    SNotice notice{eventId, n, {}, answer};
    if (eventId == VBIDATA_EVENT_VBI_FORMAT && q && n > 0) {
      notice.q.assign(static_cast<BYTE*>(q), static_cast<BYTE*>(q) + n);
    }
    notices.push_back(std::move(notice));
    return answer;
  }
  std::vector<SNotice> Notices() {
    std::lock_guard guard(mutex);
    return notices;
  }
  std::mutex mutex;
  std::vector<SNotice> notices;
};

// The rows below the header (1-24) of two pictures: how many pixels differ.
std::size_t DifferentBelowHeader(const STtxCanvas& a, const STtxCanvas& b) {
  std::size_t different = 0;
  for (std::size_t i = static_cast<std::size_t>(STtxCanvas::kWidth) * STtxCanvas::kCellHeight; i < a.pixels.size();
       ++i) {
    different += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
  }
  return different;
}

TEST_F(VbiFilterBindingTest, TheFiltersNoticesReachTheEngineAndItsPagesTheFiltersPictures) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 400}));
  CFilterGraph run(*s_colours);
  auto* window = new CRecordingTeletextWnd;
  ASSERT_TRUE(window->Create(RECT{10, 10, 410, 310}, &parent, run.graph, true));
  ASSERT_EQ(window->VBI_Decode(1, 0), S_OK);
  ASSERT_NE(run.Sink(), nullptr);
  // The first registration: the filter's renderer pair, then the format
  // the filter took from its input's media type; the engine took both.
  const auto notices = window->Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].eventId, static_cast<DWORD>(VBIDATA_EVENT_RENDER_CALLBACKS));
  EXPECT_EQ(notices[0].n, 4);
  EXPECT_EQ(notices[0].answer, S_OK);
  EXPECT_EQ(notices[1].eventId, static_cast<DWORD>(VBIDATA_EVENT_VBI_FORMAT));
  const tVbiFormat format = VbiFormatOf(RawFormat1440());
  ASSERT_EQ(notices[1].q.size(), sizeof format);
  EXPECT_EQ(std::memcmp(notices[1].q.data(), &format, sizeof format), 0);
  EXPECT_EQ(notices[1].answer, S_OK);
  // A second registration sends nothing.
  ASSERT_EQ(window->VBI_Decode(1, 0), S_OK);
  EXPECT_EQ(window->Notices().size(), 2u);

  // With the second pair selected, the library's page store draws page 100
  // (decoded by the library: the filter's core gets no sample) into the
  // filter's renderer, and so into the filter's output.
  ASSERT_EQ(window->TTW_SetDisplayMode(0x12, 0), S_OK);
  run.Run();
  const STtxCanvas golden = sordane_test::GoldenPicture("colours");
  std::size_t different = 0;
  const bool shown = run.collector->WaitFor([&](const std::vector<BYTE>& frame, const auto&) {
    different = DifferentBelowHeader(sordane_test::FramePicture(frame, -300), golden);
    return different == 0;
  });
  EXPECT_TRUE(shown) << different << " pixels differ below the header";
  // The window's end unregisters from the filter and ends the engine.
  window->DestroyWindow();
  ASSERT_TRUE(PumpUntil([&] { return TT_SetMode(0) == E_FAIL; }));
  EXPECT_EQ(run.Sink(), nullptr);
  run.Stop();
  parent.DestroyWindow();
}

TEST_F(VbiFilterBindingTest, AWindowUnboundFromTheFilterNoLongerDrawsIntoIt) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 400}));
  auto* window = new CRecordingTeletextWnd;
  {
    CFilterGraph run(*s_index);
    ASSERT_TRUE(window->Create(RECT{10, 10, 410, 310}, &parent, run.graph, true));
    ASSERT_EQ(window->VBI_Decode(1, 0), S_OK);
    ASSERT_EQ(window->TTW_SetDisplayMode(0x12, 0), S_OK);
    run.Run();
    ASSERT_FALSE(WaitForIndexPage().empty());
    ASSERT_EQ(window->VBI_Decode(0, 0), S_OK);
    run.Stop();
    // The graph and its filter go; the window and its engine stay.
  }
  // Showing the stored page again, and the engine's end, notify through
  // the second pair, which must no longer lead into the filter that is
  // gone (the AddressSanitizer build sees a use after free otherwise).
  EXPECT_EQ(window->TTW_Navigate(0x100, 0), S_OK);
  EXPECT_EQ(window->TTW_Navigate(0x100, 0), S_OK);
  window->DestroyWindow();
  ASSERT_TRUE(PumpUntil([&] { return TT_SetMode(0) == E_FAIL; }));
  parent.DestroyWindow();
}

}  // namespace vbi_filter_binding_test

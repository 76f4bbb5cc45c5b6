// The VBI graph of a tuner's preview on the real VBI decoder filter: each
// channel's record file replayed into the filter, the filter's station
// notices naming the tuned station, channels without a readable file
// without teletext.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "components/capture/av_capture_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/vbi_capture_graph.h"
#include "idl/vbi_decoder.h"
#include "libs/tv/vbidecoder/tests/sordane_test_support.h"
#include "platform/com/activation.h"
#include "platform/com/task_memory.h"
#include "platform/graph/graph_interfaces.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using namespace sordane_test;

// Takes every sample, remembering the bytes of each, and names the
// station the test sets.
class CSampleSink final : public CVBIDecodeInterface {
 public:
  long VBICallback(unsigned char* data, long length, IMediaSample*) override {
    std::lock_guard<std::mutex> guard(mutex);
    samples.emplace_back(data, data + length);
    return 0;
  }
  long VBIDataCallback(unsigned long, unsigned short, void*, void*, int) override { return 0; }
  long VBIGetVtsStation(tVTS_TSP_STATION* station) override {
    std::lock_guard<std::mutex> guard(mutex);
    *station = tVTS_TSP_STATION{};
    std::strncpy(station->name, name.c_str(), sizeof station->name - 1);
    return 0;
  }
  long VBIChannelChanged() override { return 0; }
  long EPG_Process(unsigned short, unsigned long, void*) override { return 0; }

  std::size_t Count() {
    std::lock_guard<std::mutex> guard(mutex);
    return samples.size();
  }
  std::vector<BYTE> Sample(std::size_t i) {
    std::lock_guard<std::mutex> guard(mutex);
    return samples.at(i);
  }
  void SetName(std::string text) {
    std::lock_guard<std::mutex> guard(mutex);
    name = std::move(text);
  }

  std::mutex mutex;
  std::vector<std::vector<BYTE>> samples;
  std::string name;
};

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

SPageText PageOf(const std::string& station) {
  SPageText page;
  page.header = Cells(station + " 100").substr(0, 32);
  for (int row = 1; row <= 24; ++row) page.rows.push_back(Cells(station + " ROW " + std::to_string(row)));
  return page;
}

class VbiCaptureGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(EnsureInprocServerRegistered(CORVALA_SORDANE_SERVER, CLSID_SordaneVbiDecoder)));
    s_folder = new std::filesystem::path(corvala::testing::MakeTempDir("vbi_graph"));
    for (const char* station : {"ALPHA", "BETA"}) {
      auto fields = RawFields(PageStream(PageOf(station)));
      WriteRecordFile(*s_folder / (std::string(station) + ".vbi"), fields, VbiFormatOf(RawFormat1440()));
      (station == std::string("ALPHA") ? s_alpha : s_beta) = new std::set<std::vector<BYTE>>(fields.begin(), fields.end());
    }
    std::ofstream(*s_folder / "broken.vbi") << "not a record file";
  }
  static void TearDownTestSuite() {
    delete s_alpha;
    delete s_beta;
    delete s_folder;
  }

  std::map<int, std::string> Files() const {
    return {{5, (*s_folder / "ALPHA.vbi").string()},
            {12, (*s_folder / "BETA.vbi").string()},
            {20, (*s_folder / "broken.vbi").string()},
            {21, (*s_folder / "missing.vbi").string()}};
  }

  // Binds `sink` to the running graph's decoder filter.
  static CComPtr<IVBIDecoderControl> Bind(CVbiCaptureGraph& graph, CSampleSink* sink) {
    CComPtr<IBaseFilter> filter;
    CComPtr<IVBIDecoderControl> control;
    if (FAILED(graph.Graph()->FindFilterByName(u"VBI Decoder", &filter.p))) return {};
    if (FAILED(filter->QueryInterface(IID_IVBIDecoderControl, reinterpret_cast<void**>(&control.p)))) return {};
    control->SetCallback(sink);
    return control;
  }

  static inline std::filesystem::path* s_folder = nullptr;
  static inline std::set<std::vector<BYTE>>* s_alpha = nullptr;
  static inline std::set<std::vector<BYTE>>* s_beta = nullptr;
};

TEST_F(VbiCaptureGraphTest, TheTunedChannelsFileReachesTheDecoderAndItsStationIsNamed) {
  CVbiCaptureGraph graph(Files());
  ASSERT_EQ(graph.Start(5), S_OK);
  ASSERT_NE(graph.Graph(), nullptr);
  CSampleSink sink;
  sink.SetName("ALPHA");
  auto control = Bind(graph, &sink);
  ASSERT_TRUE(control);
  ASSERT_TRUE(WaitFor([&] { return sink.Count() >= 3; }));
  EXPECT_EQ(s_alpha->count(sink.Sample(sink.Count() - 1)), 1u);
  ASSERT_TRUE(WaitFor([&] { return graph.PollStationName() == std::optional<std::string>("ALPHA"); }));

  // Tuning forgets the name; the new channel's samples follow.
  sink.SetName("BETA");
  ASSERT_EQ(graph.Tune(12), S_OK);
  const std::size_t tuned = sink.Count();
  ASSERT_TRUE(WaitFor([&] {
    const std::size_t n = sink.Count();
    return n > tuned + 2 && s_beta->count(sink.Sample(n - 1)) == 1;
  }));
  ASSERT_TRUE(WaitFor([&] { return graph.PollStationName() == std::optional<std::string>("BETA"); }));

  // A broken file, and a channel without a file, replay nothing and name
  // nothing.
  EXPECT_EQ(graph.Tune(20), E_FAIL);
  EXPECT_FALSE(graph.IsFeeding());
  EXPECT_EQ(graph.Tune(33), E_FAIL);
  EXPECT_EQ(graph.PollStationName(), std::nullopt);
  EXPECT_TRUE(graph.IsRunning());
  EXPECT_FALSE(graph.IsFeeding());
  // The control object lives as long as its filter, which the graph's stop
  // frees: it is let go first, as the graph itself does.
  control->SetCallback(nullptr);
  control.Release();
  graph.Stop();
  EXPECT_EQ(graph.Graph(), nullptr);
  EXPECT_FALSE(graph.IsRunning());
}

TEST_F(VbiCaptureGraphTest, AChannelWithoutAReadableFileHasNoTeletext) {
  CVbiCaptureGraph graph(Files());
  for (int channel : {33, 20, 21}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(graph.Start(channel), E_FAIL);
    EXPECT_EQ(graph.Graph(), nullptr);
    EXPECT_FALSE(graph.IsRunning());
  }
}

// The control runs the graph while a simulated tuner previews: property 77
// is 2, property 317 hands the graph out, tuning moves the teletext to the
// new channel's file, and the station the VBI names is property 361's.
TEST_F(VbiCaptureGraphTest, TheTunersPreviewRunsTheGraphOfTheTunedChannel) {
  PatternDeviceOptions options;
  options.inputTypes = {1, 2};
  options.sound = false;
  options.channelLow = 1;
  options.channelHigh = 40;
  options.stations = {{5, "ALPHA", Files()[5]}, {12, "BETA", Files()[12]}, {33, "", ""}};
  auto moniker = RegisterTestDevice("vbi tuner", options);
  CAvCaptureControl control;
  ASSERT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
  std::shared_ptr<IAvTuner> tuner = control.QueryTuner();
  ASSERT_TRUE(tuner);
  ASSERT_EQ(tuner->SetChannel(5), S_OK);
  const auto vbiState = [&] {
    int state = -1;
    EXPECT_EQ(control.GetValue(kAvPropVbiState, &state), S_OK);
    return state;
  };
  const auto stationName = [&] {
    AvStationInfo info;
    if (control.GetValueData(kAvPropStationInfo, &info, sizeof info) != S_OK || !info.station) return std::string();
    std::string name(reinterpret_cast<const char*>(info.station + kAvStationNameOffset));
    CoTaskMemFree(info.station);
    return name;
  };
  IGraphBuilder* none = nullptr;
  EXPECT_EQ(vbiState(), 0);
  EXPECT_EQ(control.GetValueData(kAvPropVbiGraph, &none, sizeof none), E_FAIL);

  ASSERT_EQ(control.StartPreview(), S_OK);
  EXPECT_EQ(vbiState(), kAvVbiDecoding);
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(control.GetValueData(kAvPropVbiGraph, &graph.p, sizeof graph.p), S_OK);
  CComPtr<IBaseFilter> filter;
  CComPtr<IVBIDecoderControl> decoder;
  ASSERT_EQ(graph->FindFilterByName(u"VBI Decoder", &filter.p), S_OK);
  ASSERT_EQ(filter->QueryInterface(IID_IVBIDecoderControl, reinterpret_cast<void**>(&decoder.p)), S_OK);
  CSampleSink sink;
  sink.SetName("ALPHA TELETEXT");
  decoder->SetCallback(&sink);
  ASSERT_TRUE(WaitFor([&] { return sink.Count() >= 3 && s_alpha->count(sink.Sample(sink.Count() - 1)) == 1; }));
  ASSERT_TRUE(WaitFor([&] { return stationName() == "ALPHA TELETEXT"; }));

  // Tuning: the other file, and until the VBI names it the table's name.
  sink.SetName("BETA TELETEXT");
  ASSERT_EQ(tuner->SetChannel(12), S_OK);
  const std::size_t tuned = sink.Count();
  ASSERT_TRUE(WaitFor([&] {
    const std::size_t n = sink.Count();
    return n > tuned + 2 && s_beta->count(sink.Sample(n - 1)) == 1;
  }));
  ASSERT_TRUE(WaitFor([&] { return stationName() == "BETA TELETEXT"; }));
  // A channel without VBI: the table's (empty) name, nothing decoded; the
  // graph stays for the next channel with VBI.
  ASSERT_EQ(tuner->SetChannel(33), S_OK);
  EXPECT_EQ(stationName(), "");
  EXPECT_EQ(vbiState(), 0);
  ASSERT_EQ(tuner->SetChannel(5), S_OK);
  EXPECT_EQ(vbiState(), kAvVbiDecoding);
  decoder->SetCallback(nullptr);

  ASSERT_EQ(control.StopPreview(), S_OK);
  EXPECT_EQ(vbiState(), 0);
  EXPECT_EQ(control.GetValueData(kAvPropVbiGraph, &none, sizeof none), E_FAIL);
  control.Close();
  // A tuner held past the close tunes nothing into a graph.
  EXPECT_EQ(tuner->SetChannel(5), S_OK);
  UnregisterTestDevice("vbi tuner");
}

}  // namespace

// The VBI graph of a tuner's preview on the real VBI decoder filter: each
// channel's record file replayed into the filter, the filter's station
// notices naming the tuned station, channels without a readable file
// without teletext; a card's raw VBI device (a stand-in of its calls)
// read into the filter, and the device going away mid-read.
#include <gtest/gtest.h>
#include <libzvbi.h>
#include <linux/videodev2.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "components/capture/av_capture_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/v4l2_vbi_reader.h"
#include "components/capture/vbi_capture_graph.h"
#include "idl/vbi_decoder.h"
#include "libs/tv/vbidecoder/tests/sordane_test_support.h"
#include "platform/com/activation.h"
#include "platform/com/task_memory.h"
#include "platform/graph/graph_interfaces.h"
#include "testing/build_paths.h"
#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/station_vbi_file.h"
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

// A card's raw VBI device: the driver's format for 16 lines a field at
// 27 MHz, and the frames given, again and again, 25 a second. Once
// unplugged every call fails with ENODEV.
class CFakeVbiDevice final : public IV4l2VbiDevice {
 public:
  explicit CFakeVbiDevice(std::vector<std::vector<BYTE>> frames) : m_frames(std::move(frames)) {}

  int Ioctl(unsigned long request, void* argument) override {
    if (unplugged) return Fail(ENODEV);
    if (request != VIDIOC_G_FMT) return Fail(ENOTTY);
    auto* format = static_cast<v4l2_format*>(argument);
    if (format->type != V4L2_BUF_TYPE_VBI_CAPTURE) return Fail(EINVAL);
    v4l2_vbi_format& vbi = format->fmt.vbi;
    vbi = v4l2_vbi_format{};
    vbi.sampling_rate = 27000000;
    vbi.offset = 256;
    vbi.samples_per_line = 1440;
    vbi.sample_format = greySamples ? V4L2_PIX_FMT_GREY : V4L2_PIX_FMT_YUYV;
    vbi.start[0] = 7;
    vbi.start[1] = 320;
    vbi.count[0] = 16;
    vbi.count[1] = 16;
    return 0;
  }
  int Wait(int wakeFd, int timeoutMs) override {
    if (unplugged) return Fail(ENODEV);
    pollfd wake{wakeFd, POLLIN, 0};
    if (::poll(&wake, 1, std::min(timeoutMs, 40)) != 0) return 0;
    return unplugged ? Fail(ENODEV) : 1;
  }
  long Read(void* buffer, std::size_t size) override {
    if (unplugged) return Fail(ENODEV);
    const std::vector<BYTE>& frame = m_frames[m_next++ % m_frames.size()];
    const std::size_t length = std::min(size, frame.size());
    std::memcpy(buffer, frame.data(), length);
    ++reads;
    return static_cast<long>(length);
  }
  static int Fail(int error) {
    errno = error;
    return -1;
  }

  std::atomic<bool> unplugged{false};
  std::atomic<bool> greySamples{true};
  std::atomic<int> reads{0};

 private:
  std::vector<std::vector<BYTE>> m_frames;
  std::size_t m_next = 0;
};

// The text rows of teletext lines libzvbi slices out of a 32-line frame
// (parity bits stripped; '?' for a byte with a parity error).
std::set<std::string> TeletextRows(const std::vector<BYTE>& frame) {
  std::set<std::string> rows;
  CZvbiRawDecoder decoder(RawFormat1440());
  for (const vbi_sliced& line : decoder.Decode(frame.data())) {
    std::string text;
    for (int i = 2; i < 42; ++i) {
      const int c = vbi_unpar8(line.data[i]);
      text += c < 0 ? '?' : static_cast<char>(c);
    }
    rows.insert(text);
  }
  return rows;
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

// A card's raw VBI device, handing the frames the simulated stations' VBI
// files hold, read into the decoder filter: its frames reach the filter
// whole, libzvbi reads the station's page rows from them, the filter
// names the station; the device unplugged mid-read ends the
// reading without a crash, and the graph then stops at once.
TEST_F(VbiCaptureGraphTest, ACardsRawVbiDeviceFeedsTheDecoderUntilItGoesAway) {
  std::vector<std::vector<BYTE>> frames;
  for (const SlicedFrame& frame : StationFrames("ALPHA")) {
    frames.push_back(RenderRawFrame(frame, RawFormat1440()));
  }
  const std::set<std::vector<BYTE>> handed(frames.begin(), frames.end());
  auto device = std::make_shared<CFakeVbiDevice>(frames);
  int opened = 0;
  CVbiCaptureGraph graph(VbiDeviceOpener([&]() -> std::shared_ptr<IV4l2VbiDevice> {
    ++opened;
    return device;
  }));
  ASSERT_EQ(graph.Start(5), S_OK);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(graph.IsFeeding());
  CSampleSink sink;
  sink.SetName("ALPHA");
  auto control = Bind(graph, &sink);
  ASSERT_TRUE(control);
  // Every frame of the stream reaches the filter at least once, as the
  // card gave it (both fields, 46,080 bytes).
  std::set<std::vector<BYTE>> seen;
  ASSERT_TRUE(WaitFor([&] {
    for (std::size_t i = 0; i < sink.Count(); ++i) seen.insert(sink.Sample(i));
    return seen.size() >= handed.size();
  }, std::chrono::seconds(30)));
  EXPECT_EQ(seen, handed);
  std::set<std::string> rows;
  for (const auto& sample : seen) {
    const auto some = TeletextRows(sample);
    rows.insert(some.begin(), some.end());
  }
  for (int row = 1; row <= 23; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(rows.count(Cells("ALPHA ROW " + std::to_string(row))), 1u);
  }
  ASSERT_TRUE(WaitFor([&] { return graph.PollStationName() == std::optional<std::string>("ALPHA"); }));

  // Tuning on a card keeps reading whatever it now receives.
  sink.SetName("BETA");
  EXPECT_EQ(graph.Tune(12), S_OK);
  // The old station's name is gone at once; the reading thread may already
  // have found the new one.
  const std::optional<std::string> afterTune = graph.PollStationName();
  EXPECT_TRUE(afterTune == std::nullopt || afterTune == std::optional<std::string>("BETA"));
  ASSERT_TRUE(WaitFor([&] { return graph.PollStationName() == std::optional<std::string>("BETA"); }));

  // Unplugged while it is read: the reading ends, nothing more arrives,
  // the graph stays until stopped.
  device->unplugged = true;
  ASSERT_TRUE(WaitFor([&] { return !graph.IsFeeding(); }));
  const int readsAfter = device->reads.load();
  EXPECT_TRUE(graph.IsRunning());
  EXPECT_EQ(graph.Tune(5), E_FAIL);
  EXPECT_EQ(device->reads.load(), readsAfter);
  control->SetCallback(nullptr);
  control.Release();
  const auto stopAt = std::chrono::steady_clock::now();
  graph.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(3));
  EXPECT_FALSE(graph.IsRunning());

  // Gone for good, or giving samples of another kind than 8 bits: no
  // graph, no teletext.
  EXPECT_EQ(graph.Start(5), E_FAIL);
  device->unplugged = false;
  device->greySamples = false;
  EXPECT_EQ(graph.Start(5), E_FAIL);
  EXPECT_EQ(graph.Graph(), nullptr);
  CVbiCaptureGraph none(VbiDeviceOpener([] { return std::shared_ptr<IV4l2VbiDevice>(); }));
  EXPECT_EQ(none.Start(5), E_FAIL);
}

}  // namespace

#include "components/capture/vbi_capture_graph.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <vector>

#include "components/capture/v4l2_vbi_reader.h"
#include "idl/vbi_decoder.h"
#include "libs/teletext/core/vbi_feeder.h"
#include "platform/com/activation.h"
#include "platform/com/task_memory.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/graph_interfaces.h"
#include "platform/graph/media_sample.h"
#include "platform/graph/media_types.h"
#include "platform/graph/source.h"

namespace {

constexpr CLSID kVbiSourceClsid = MakeGuid("{9B3E41C7-2D6A-4E18-8F05-7A2C61D4E930}");
// Frames of VBI a second, and the most the pin keeps waiting.
constexpr auto kFramePeriod = std::chrono::milliseconds(40);
constexpr std::size_t kQueuedSamples = 8;
// The station record of EC_VBIDECODER 2: the name from byte 8, at most 20
// bytes.
constexpr std::size_t kStationNameOffset = 8;
constexpr std::size_t kStationNameBytes = 20;
constexpr std::size_t kStationRecordBytes = 40;

}  // namespace

// What the source's pin takes its samples from.
class IVbiSamples {
 public:
  virtual ~IVbiSamples() = default;
  // The oldest sample waiting; false when none waits.
  virtual bool TakeSample(std::vector<BYTE>* sample) = 0;
  // One step of the source while no sample waits.
  virtual void Pump() = 0;
  // The largest sample to expect, in bytes.
  virtual std::size_t LargestSample() = 0;
};

// The feeder's decoding hooks keep the newest format and samples for the
// source's pin. Both run under the feeder's lock (VBI_FeedData).
class CVbiReplayFeeder final : public CVBIFeeder, public IVbiSamples {
 public:
  ~CVbiReplayFeeder() override { VBI_Done(); }

  HRESULT VIDTEXT_DecodeVBI(const BYTE* data, WORD count, std::size_t size, BYTE kind) override {
    // Guide records of a side file are not VBI lines.
    if (kind == kKindGuideRecord || data == nullptr || size == 0 || count != 1) return S_OK;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_samples.size() == kQueuedSamples) m_samples.pop_front();
    m_samples.emplace_back(data, data + size);
    return S_OK;
  }
  HRESULT VIDTEXT_SetVbiFormat(const tVbiFormat* format) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_hasFormat = format != nullptr;
    if (format) m_format = *format;
    return S_OK;
  }

  bool Format(tVbiFormat* format) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_hasFormat) *format = m_format;
    return m_hasFormat;
  }
  void Pump() override { VBI_FeedData(); }
  std::size_t LargestSample() override {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::size_t largest = m_hasFormat ? m_format.bufferSize : 0;
    for (const auto& s : m_samples) largest = std::max(largest, s.size());
    return largest;
  }
  bool TakeSample(std::vector<BYTE>* sample) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_samples.empty()) return false;
    *sample = std::move(m_samples.front());
    m_samples.pop_front();
    return true;
  }
  void DropSamples() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_samples.clear();
  }

  // Replays `path` from its start. False when it is not a readable file.
  bool Open(const std::string& path) {
    const std::filesystem::path file(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    SetSimulationFolder(file.parent_path().string());
    if (FAILED(VBI_RegisterFiles())) return false;
    for (int i = 1; i <= FileCount(); ++i) {
      if (std::filesystem::path(FilePath(i)).filename() != file.filename()) continue;
      VIDTEXT_SetVbiFormat(nullptr);
      DropSamples();
      return SUCCEEDED(VBI_ChannelChanged(i));
    }
    return false;
  }

 private:
  std::mutex m_mutex;
  tVbiFormat m_format{};
  bool m_hasFormat = false;
  std::deque<std::vector<BYTE>> m_samples;
};

// The frames a card's raw VBI device gives, as they come.
class CVbiLiveSamples final : public IVbiSamples {
 public:
  explicit CVbiLiveSamples(std::shared_ptr<CV4l2VbiReader> reader) : m_reader(std::move(reader)) {}
  bool TakeSample(std::vector<BYTE>* sample) override { return m_reader->TakeSample(sample); }
  void Pump() override {}
  std::size_t LargestSample() override { return m_reader->FrameBytes(); }

 private:
  std::shared_ptr<CV4l2VbiReader> m_reader;
};

namespace {

// The source's pin: a frame of the samples' source as soon as one waits
// (looked for every 40 ms).
class CVbiSourceStream final : public CSourceStream {
 public:
  CVbiSourceStream(CSource* filter, std::shared_ptr<IVbiSamples> feeder, const tVbiFormat& format)
      : CSourceStream(filter, u"VBI"), m_feeder(std::move(feeder)), m_format(format) {
    SetJoinTimeoutMs(5000);
  }

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override {
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = AM_MEDIA_TYPE{};
    mt->majortype = KSDATAFORMAT_TYPE_VBI;
    mt->subtype = GUID_NULL_TYPE;
    mt->formattype = GUID_NULL_TYPE;
    mt->lSampleSize = m_format.bufferSize;
    mt->SetFormat(m_format);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    request->cbBuffer = static_cast<LONG>(std::max<std::size_t>({m_feeder->LargestSample(), m_format.bufferSize,
                                                                  CVBIFeeder::kSampleBytes}));
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    std::vector<BYTE> bytes;
    while (!m_feeder->TakeSample(&bytes)) {
      {
        std::unique_lock<std::mutex> lock(m_waitMutex);
        if (m_wake.wait_for(lock, kFramePeriod, [&] { return m_stopping || StopRequested(); })) return S_FALSE;
      }
      m_feeder->Pump();
    }
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const std::size_t room = static_cast<std::size_t>(std::max<LONG>(0, sample->GetSize()));
    const std::size_t length = std::min(bytes.size(), room);
    std::memcpy(buffer, bytes.data(), length);
    sample->SetActualDataLength(static_cast<LONG>(length));
    return S_OK;
  }
  HRESULT OnThreadStartPlay() override {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_stopping = false;
    return S_OK;
  }
  void OnThreadStopRequest() override {
    {
      std::lock_guard<std::mutex> lock(m_waitMutex);
      m_stopping = true;
    }
    m_wake.notify_all();
  }

 private:
  // Shared: a streaming thread that outlives a bounded join still has it.
  std::shared_ptr<IVbiSamples> m_feeder;
  tVbiFormat m_format;
  std::mutex m_waitMutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
};

class CVbiSource final : public CSource {
 public:
  CVbiSource(std::shared_ptr<IVbiSamples> feeder, const tVbiFormat& format) : CSource(kVbiSourceClsid) {
    AddPin(std::make_unique<CVbiSourceStream>(this, std::move(feeder), format));
  }
};

}  // namespace

CVbiCaptureGraph::CVbiCaptureGraph(std::map<int, std::string> files) : m_files(std::move(files)) {}

CVbiCaptureGraph::~CVbiCaptureGraph() { Stop(); }

CVbiCaptureGraph::CVbiCaptureGraph(VbiDeviceOpener openDevice) : m_openDevice(std::move(openDevice)) {}

HRESULT CVbiCaptureGraph::Start(int channel) {
  Stop();
  std::shared_ptr<IVbiSamples> samples;
  tVbiFormat format{};
  if (m_openDevice) {
    // A card's VBI device: read whatever channel is tuned.
    std::shared_ptr<IV4l2VbiDevice> device = m_openDevice();
    if (!device) return E_FAIL;
    m_reader = std::make_shared<CV4l2VbiReader>(std::move(device));
    if (FAILED(m_reader->Start(&format))) {
      m_reader.reset();
      return E_FAIL;
    }
    samples = std::make_shared<CVbiLiveSamples>(m_reader);
  } else {
    const auto file = m_files.find(channel);
    if (file == m_files.end()) return E_FAIL;
    m_feeder = std::make_shared<CVbiReplayFeeder>();
    m_feeder->VBI_Init(true, true);
    if (!m_feeder->Open(file->second) || !m_feeder->Format(&format) || format.bufferSize == 0) {
      m_feeder.reset();
      return E_FAIL;
    }
    samples = m_feeder;
  }
  HRESULT hr = CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&m_graph.p));
  CComPtr<IBaseFilter> decoder;
  if (SUCCEEDED(hr)) {
    hr = CobindCoCreateInstance(CLSID_SordaneVbiDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&decoder.p));
  }
  if (SUCCEEDED(hr)) hr = decoder->QueryInterface(IID_IVBIDecoderControl, reinterpret_cast<void**>(&m_decoder.p));
  CComPtr<IBaseFilter> source(new CVbiSource(samples, format));
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(source, u"VBI Source");
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(decoder, u"VBI Decoder");
  CComPtr<IPin> out, in;
  if (SUCCEEDED(hr)) hr = source->GetPin(0, &out.p);
  if (SUCCEEDED(hr)) hr = decoder->GetPin(1, &in.p);
  if (SUCCEEDED(hr)) hr = m_graph->ConnectDirect(out, in, nullptr);
  if (SUCCEEDED(hr)) hr = m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control.p));
  if (SUCCEEDED(hr)) hr = m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_events.p));
  // The VBI carries teletext; the decoder starts in NTSC mode.
  if (SUCCEEDED(hr)) hr = m_decoder->SetMode(VBIPROP_NTSC_MODE, 0);
  if (SUCCEEDED(hr)) hr = m_control->Run();
  if (FAILED(hr)) {
    Stop();
    return hr;
  }
  m_station.reset();
  m_running = true;
  m_feeding = true;
  return S_OK;
}

bool CVbiCaptureGraph::IsFeeding() const {
  if (!m_running || !m_feeding) return false;
  return !m_reader || m_reader->Reading();
}

void CVbiCaptureGraph::Stop() {
  if (m_control) m_control->Stop();
  if (m_events) {
    // Station notices nobody fetched own their copies; free them here.
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (m_events->GetEvent(&code, &p1, &p2, 0) == S_OK) m_events->FreeEventParams(code, p1, p2);
  }
  m_events.Release();
  m_control.Release();
  m_decoder.Release();
  m_graph.Release();
  // The reader's thread ends before the device goes (bounded).
  if (m_reader) m_reader->Stop();
  m_reader.reset();
  m_feeder.reset();
  m_running = false;
  m_feeding = false;
}

HRESULT CVbiCaptureGraph::Tune(int channel) {
  if (!m_running) return E_UNEXPECTED;
  PollStationName();
  m_station.reset();
  if (m_reader) {
    // The card delivers the new channel's VBI by itself: what waits is
    // the old channel's.
    m_reader->DropSamples();
    m_decoder->SetMode(VBIPROP_TV_CHANNELCHANGE, 1);
    m_feeding = m_reader->Reading();
    return m_feeding ? S_OK : E_FAIL;
  }
  const auto file = m_files.find(channel);
  // Only a record file says its VBI format; anything else is not replayed.
  tVbiFormat format{};
  const bool opened = file != m_files.end() && m_feeder->Open(file->second) && m_feeder->Format(&format) &&
                      format.bufferSize != 0;
  if (!opened) {
    // Nothing to replay on this channel: the feeder stops.
    m_feeder->VBI_ChannelChanged(-1);
    m_feeder->DropSamples();
  }
  m_decoder->SetMode(VBIPROP_TV_CHANNELCHANGE, 1);
  m_feeding = opened;
  return opened ? S_OK : E_FAIL;
}

std::optional<std::string> CVbiCaptureGraph::PollStationName() {
  if (!m_events) return m_station;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (m_events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    if (code == EC_VBIDECODER && p1 == kVbiEventStation && p2 != 0) {
      const auto* record = reinterpret_cast<const char*>(p2);
      std::size_t length = 0;
      while (length < kStationNameBytes && record[kStationNameOffset + length] != '\0') ++length;
      static_assert(kStationNameOffset + kStationNameBytes <= kStationRecordBytes);
      std::string name(record + kStationNameOffset, length);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (!name.empty()) m_station = std::move(name);
    }
    m_events->FreeEventParams(code, p1, p2);
  }
  return m_station;
}

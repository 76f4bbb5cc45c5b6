/*
 * Turns Open, Start, Stop and Close into orders on a queue: the calls check their arguments and
 * the published state under one mutex, push an order and return, and a thread in Run takes the
 * orders in turn and answers through the callback. The object and the thread each hold the shared
 * WMReaderCore, so the thread can outlast the object. Between orders the thread decodes and
 * delivers samples, paced by the steady clock. Start, Stop, Pause and the output queries are
 * refused until the thread has finished an open, since they test the flag it publishes.
 */
#include "components/media/wm_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "components/media/class_table.h"
#include "components/media/pcm_stream_reader.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/win/text.h"

namespace {

// How far the delivery may run ahead of the time played since the start.
constexpr int kWMReaderLeadMs = 500;
constexpr int kWMReaderSampleMs = 100;
// Nothing signals that a sample has become due, so the idle thread wakes at this interval to look
// again.
constexpr int kWMReaderPollMs = 10;
constexpr int kWMReaderJoinMs = 5000;

enum class WMReaderCommand { kOpen, kStart, kStop, kClose };

struct WMReaderOrder {
  WMReaderCommand command;
  std::string path;
  QWORD start = 0;
  // The caller's context of a start, carried by its samples and statuses.
  void* context = nullptr;
};

// What the reader thread shares with the reader object.
struct WMReaderCore {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<WMReaderOrder> orders;
  // Tested between orders and between samples; orders still queued when it is set are dropped.
  bool quit = false;
  bool threadDone = false;
  // Set by the thread, read by the object under the lock.
  bool open = false;
  bool hasAudio = false;
  WAVEFORMATEX format{};
  CAsfHeader header;
  // Delivery: on the thread only, apart from `paused`.
  bool paused = false;
  CComPtr<IWMReaderCallback> callback;
  void* context = nullptr;
  // The thread's own.
  CPcmStreamReader pcm;
  // False while `open` and `hasAudio` are true means the header was readable but the audio was
  // not: Start then answers WMT_MISSING_CODEC.
  bool decodable = false;
  bool streaming = false;
  QWORD streamStart = 0;
  void* streamContext = nullptr;
  // Time stamp of the next sample in 100-ns units; it counts from the start position, not from
  // zero.
  QWORD nextTime = 0;
  std::chrono::steady_clock::time_point startedAt;
  std::chrono::steady_clock::duration pausedFor{};
  std::chrono::steady_clock::time_point pausedAt;
  // Reused for each delivery, which is why the data passed to OnSample is valid during that call
  // only.
  std::vector<BYTE> sample;

  // A status with the open's context.
  void Status(WMT_STATUS status, HRESULT hr) {
    // The context is copied and the lock dropped first, because the other overload takes the same
    // mutex, which is not recursive.
    void* openContext = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex);
      openContext = context;
    }
    Status(status, hr, openContext);
  }

  void Status(WMT_STATUS status, HRESULT hr, void* statusContext) {
    // The callback is called without the lock, on a reference of its own: it may call back into
    // the reader, whose methods take the mutex, and a Close cannot free it meanwhile.
    CComPtr<IWMReaderCallback> target;
    {
      std::lock_guard<std::mutex> lock(mutex);
      target = callback;
    }
    if (target) target->OnStatus(status, hr, WMT_TYPE_DWORD, nullptr, statusContext);
  }

  void DoOpen(const std::string& path) {
    streaming = false;
    pcm.Close();
    CAsfHeader parsed;
    HRESULT hr = parsed.ReadFile(path);
    if (SUCCEEDED(hr) && parsed.IsProtected()) hr = E_ACCESSDENIED;
    bool canDecode = false;
    if (SUCCEEDED(hr)) {
      // The header alone does not make a file the demuxer can read (a data
      // object that is missing or damaged): such a file does not open. A
      // file that opens but whose audio has no decoder opens, and its start
      // reports the missing codec.
      const HRESULT demuxed = pcm.Open(path, "asf");
      if (demuxed == E_INVALIDARG) hr = NS_E_INVALID_INPUT_FORMAT;
      canDecode = demuxed == S_OK && parsed.AudioStreamNumber() != 0;
    }
    WAVEFORMATEX pcmFormat{};
    if (SUCCEEDED(hr) && parsed.AudioStreamNumber() != 0) {
      WAVEFORMATEX stored{};
      parsed.GetAudioFormat(&stored);
      // With a decoder, its channels and rate win over those in the header, as they describe the
      // bytes really delivered. Stereo at 44100 Hz gives a block of 4 bytes and 176400 bytes per
      // second. Without audio the format stays all zero.
      pcmFormat.wFormatTag = WAVE_FORMAT_PCM;
      pcmFormat.nChannels = canDecode ? pcm.Format().nChannels : stored.nChannels;
      pcmFormat.nSamplesPerSec = canDecode ? pcm.Format().nSamplesPerSec : stored.nSamplesPerSec;
      pcmFormat.wBitsPerSample = 16;
      pcmFormat.nBlockAlign = static_cast<WORD>(pcmFormat.nChannels * 2);
      pcmFormat.nAvgBytesPerSec = pcmFormat.nSamplesPerSec * pcmFormat.nBlockAlign;
    }
    {
      // The four fields change under one lock, so a query sees either the old file or the new one.
      // They must be in place before WMT_OPENED goes out, since a caller may ask for the outputs
      // as soon as it hears of it.
      std::lock_guard<std::mutex> lock(mutex);
      open = SUCCEEDED(hr);
      header = SUCCEEDED(hr) ? parsed : CAsfHeader();
      hasAudio = SUCCEEDED(hr) && parsed.AudioStreamNumber() != 0;
      format = pcmFormat;
    }
    decodable = canDecode;
    Status(WMT_OPENED, hr);
  }

  void DoStart(QWORD start, void* startContext) {
    streaming = false;
    streamContext = startContext;
    // Checked again although Start did so: a Close queued ahead of this order may have run since.
    // This thread is the sole writer of both flags, so it reads them without the lock.
    if (!open || !hasAudio) {
      Status(WMT_ERROR, NS_E_INVALID_REQUEST, streamContext);
      return;
    }
    if (!decodable) {
      Status(WMT_MISSING_CODEC, S_OK, streamContext);
      return;
    }
    pcm.Seek(static_cast<std::int64_t>(start));
    streamStart = nextTime = start;
    startedAt = std::chrono::steady_clock::now();
    pausedFor = {};
    {
      std::lock_guard<std::mutex> lock(mutex);
      // A new start cancels an earlier Pause; no Resume is needed.
      paused = false;
    }
    Status(WMT_STARTED, S_OK, streamContext);
    streaming = true;
  }

  // Delivers one sample when it is due; false when nothing was due.
  bool DeliverDue() {
    const auto now = std::chrono::steady_clock::now();
    const auto played = std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt - pausedFor).count();
    // Both sides are in milliseconds, and 10000 units of 100 ns make one. With 100 ms samples and
    // nothing played yet, those at 0 to 500 ms go out at once; the one at 600 ms waits until 100
    // ms have been played.
    const auto ahead = static_cast<long long>((nextTime - streamStart) / 10000);
    if (ahead > played + kWMReaderLeadMs) return false;
    const WAVEFORMATEX& pcmFormat = pcm.Format();
    // Rounds down to whole blocks, and to one block at least, so a sample never splits a frame. At
    // 11025 Hz mono, 100 ms is 2205 bytes, or 1102 blocks of 2, giving 2204 bytes.
    const int bytes = std::max(1, static_cast<int>(pcmFormat.nAvgBytesPerSec) * kWMReaderSampleMs / 1000 /
                                      std::max<int>(1, pcmFormat.nBlockAlign)) *
                      std::max<int>(1, pcmFormat.nBlockAlign);
    sample.resize(static_cast<std::size_t>(bytes));
    int got = 0;
    // A failed read ends the stream like the end of the file: both are reported as WMT_EOF.
    if (pcm.Read(sample.data(), bytes, &got) != S_OK || got <= 0) {
      streaming = false;
      Status(WMT_EOF, S_OK, streamContext);
      return true;
    }
    // Taken from the bytes really read, so a short last sample gets a short duration. 4410 blocks
    // at 44100 Hz make 1000000 units, 100 ms; the product before the division exceeds 32 bits,
    // hence the early cast.
    const QWORD duration = static_cast<QWORD>(got / std::max<int>(1, pcmFormat.nBlockAlign)) * 10000000 /
                           std::max<std::uint32_t>(1, pcmFormat.nSamplesPerSec);
    CComPtr<IWMReaderCallback> target;
    {
      std::lock_guard<std::mutex> lock(mutex);
      target = callback;
    }
    if (target) target->OnSample(0, nextTime, duration, 0, sample.data(), static_cast<DWORD>(got), streamContext);
    nextTime += duration;
    return true;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
      // Orders go before samples, and the loop returns here after each sample, so a Stop waits for
      // one delivery at most. The lock is released while an order runs, so callers can queue more.
      if (!orders.empty()) {
        const WMReaderOrder order = orders.front();
        orders.pop_front();
        lock.unlock();
        switch (order.command) {
          case WMReaderCommand::kOpen:
            DoOpen(order.path);
            break;
          case WMReaderCommand::kStart:
            DoStart(order.start, order.context);
            break;
          case WMReaderCommand::kStop:
            streaming = false;
            // Sent with the open's context, unlike the statuses of a start, and also when nothing
            // was streaming.
            Status(WMT_STOPPED, S_OK);
            break;
          case WMReaderCommand::kClose: {
            streaming = false;
            pcm.Close();
            {
              std::lock_guard<std::mutex> guard(mutex);
              open = false;
              hasAudio = false;
            }
            Status(WMT_CLOSED, S_OK);
            // Declared before the guard so that it is destroyed after it: the callback's last
            // reference may go here, and its destructor must not run under the mutex. WMT_CLOSED
            // is sent first, while the callback is still set.
            CComPtr<IWMReaderCallback> released;
            std::lock_guard<std::mutex> guard(mutex);
            released = std::move(callback);
            context = nullptr;
            break;
          }
        }
        lock.lock();
        continue;
      }
      if (streaming && !paused) {
        lock.unlock();
        const bool delivered = DeliverDue();
        lock.lock();
        if (delivered) continue;
      }
      wake.wait_for(lock, std::chrono::milliseconds(kWMReaderPollMs));
    }
    threadDone = true;
    wake.notify_all();
  }
};

class CWMReaderStandIn final : public IWMReader, public IWMHeaderInfo {
 public:
  CWMReaderStandIn() : m_core(std::make_shared<WMReaderCore>()) {
    // The thread captures the core, not `this`, so it never touches the object.
    m_thread = std::thread([core = m_core] { core->Run(); });
  }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // Both bases derive from IUnknown; answering it with the same one each time keeps the object's
    // COM identity stable.
    if (riid == IID_IUnknown || riid == IID_IWMReader) {
      *object = static_cast<IWMReader*>(this);
    } else if (riid == IID_IWMHeaderInfo) {
      *object = static_cast<IWMHeaderInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The count is kept in a local because m_refs is gone after the delete.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Open(const WCHAR* url, IWMReaderCallback* callback, void* context) override {
    if (url == nullptr || callback == nullptr) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->callback = callback;
    m_core->context = context;
    // The path is copied, so the caller's string need not outlive the call. A file that cannot be
    // opened still gives S_OK here; its failure arrives with WMT_OPENED.
    m_core->orders.push_back({WMReaderCommand::kOpen, Utf16ToUtf8(url), 0});
    m_core->wake.notify_all();
    return S_OK;
  }
  HRESULT Close() override {
    {
      std::lock_guard<std::mutex> lock(m_core->mutex);
      // Nothing open and nothing being opened: there is nothing to answer.
      const bool opening = std::any_of(m_core->orders.begin(), m_core->orders.end(),
                                       [](const WMReaderOrder& order) { return order.command == WMReaderCommand::kOpen; });
      if (!m_core->open && !opening) return NS_E_INVALID_REQUEST;
    }
    // The lock above ends before this call, as Order takes it again.
    return Order(WMReaderCommand::kClose, 0);
  }
  HRESULT GetOutputCount(DWORD* outputs) override {
    if (outputs == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->open) return NS_E_INVALID_REQUEST;
    *outputs = m_core->hasAudio ? 1 : 0;
    return S_OK;
  }
  HRESULT GetOutputFormat(DWORD output, GUID* majorType, WAVEFORMATEX* format) override {
    if (majorType == nullptr || format == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->open || !m_core->hasAudio || output != 0) return E_INVALIDARG;
    *majorType = WMMEDIATYPE_Audio;
    *format = m_core->format;
    return S_OK;
  }
  HRESULT Start(QWORD start, QWORD /*duration*/, float rate, void* context) override {
    if (rate != 1.0f) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->open) return NS_E_INVALID_REQUEST;
    // The context travels in the order, so samples of an earlier start keep theirs until the
    // thread reaches this one.
    m_core->orders.push_back({WMReaderCommand::kStart, {}, start, context != nullptr ? context : m_core->context});
    m_core->wake.notify_all();
    return S_OK;
  }
  HRESULT Stop() override {
    {
      std::lock_guard<std::mutex> lock(m_core->mutex);
      if (!m_core->open) return NS_E_INVALID_REQUEST;
    }
    return Order(WMReaderCommand::kStop, 0);
  }
  HRESULT Pause() override {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->open) return NS_E_INVALID_REQUEST;
    // A second Pause must not move pausedAt, or the time already held would count as played.
    if (!m_core->paused) {
      m_core->paused = true;
      m_core->pausedAt = std::chrono::steady_clock::now();
    }
    return S_OK;
  }
  HRESULT Resume() override {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->open) return NS_E_INVALID_REQUEST;
    if (m_core->paused) {
      m_core->paused = false;
      // Takes the pause out of the played time: 3 s after the start with 2 s paused counts as 1 s,
      // so delivery does not rush to catch up.
      m_core->pausedFor += std::chrono::steady_clock::now() - m_core->pausedAt;
      m_core->wake.notify_all();
    }
    return S_OK;
  }

  HRESULT GetAttributeByName(WORD* stream, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                             WORD* length) override {
    if (stream == nullptr || name == nullptr || length == nullptr) return E_POINTER;
    std::vector<std::uint8_t> bytes;
    WMT_ATTR_DATATYPE kind = WMT_TYPE_BINARY;
    HRESULT hr = S_OK;
    {
      std::lock_guard<std::mutex> lock(m_core->mutex);
      if (!m_core->open) return NS_E_INVALID_REQUEST;
      hr = m_core->header.GetAttributeByName(*stream, name, &kind, &bytes);
    }
    if (FAILED(hr)) return hr;
    // The length is returned in a WORD, where 65536 would turn into 0.
    if (bytes.size() > 0xFFFF) return ASF_E_BUFFERTOOSMALL;
    if (type) *type = kind;
    if (value == nullptr) {
      *length = static_cast<WORD>(bytes.size());
      return S_OK;
    }
    if (*length < bytes.size()) return ASF_E_BUFFERTOOSMALL;
    std::memcpy(value, bytes.data(), bytes.size());
    *length = static_cast<WORD>(bytes.size());
    return S_OK;
  }

 private:
  ~CWMReaderStandIn() {
    std::unique_lock<std::mutex> lock(m_core->mutex);
    m_core->quit = true;
    m_core->wake.notify_all();
    // Waits on threadDone because join has no time limit; the wait releases the mutex, which the
    // thread needs to finish.
    const bool ended = m_core->wake.wait_for(lock, std::chrono::milliseconds(kWMReaderJoinMs),
                                             [&] { return m_core->threadDone; });
    lock.unlock();
    if (ended) {
      m_thread.join();
    } else {
      std::fprintf(stderr, "media reader: the reader thread did not end within %d ms; left to end\n",
                   kWMReaderJoinMs);
      // Destroying a thread that is still joinable would terminate the program. The detached
      // thread keeps the core alive through its own pointer.
      m_thread.detach();
    }
  }

  HRESULT Order(WMReaderCommand command, QWORD start) {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->orders.push_back({command, {}, start});
    m_core->wake.notify_all();
    return S_OK;
  }

  std::atomic<ULONG> m_refs{0};
  std::shared_ptr<WMReaderCore> m_core;
  std::thread m_thread;
};

}  // namespace

HRESULT CreateWMReaderInstance(REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  // Owned by its reference count from here on.
  auto* reader = new CWMReaderStandIn();
  // The count starts at 0. This reference makes it 1, a successful QueryInterface 2, and the
  // Release below leaves the caller's one; when the interface is refused, that Release deletes the
  // reader.
  reader->AddRef();
  const HRESULT hr = reader->QueryInterface(riid, out);
  reader->Release();
  return hr;
}

HRESULT WMCreateReader(IUnknown* /*reserved*/, DWORD /*rights*/, IWMReader** reader) {
  if (reader == nullptr) return E_POINTER;
  *reader = nullptr;
  return MediaCoCreateInstance(CLSID_WMReaderStandIn, nullptr, CLSCTX_INPROC_SERVER, IID_IWMReader,
                               reinterpret_cast<void**>(reader));
}

HRESULT ReadWMAttribute(IWMHeaderInfo* info, const WCHAR* name, std::optional<std::vector<BYTE>>* value) {
  if (info == nullptr || value == nullptr) return E_POINTER;
  value->reset();
  WORD stream = 0;
  WORD length = 0;
  WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
  HRESULT hr = info->GetAttributeByName(&stream, name, &type, nullptr, &length);
  if (hr == ASF_E_NOTFOUND) return S_OK;
  if (FAILED(hr)) return hr;
  std::vector<BYTE> bytes(length);
  // For an empty value data() may be null, which this file's reader takes as another length query;
  // the result is still an empty value, distinct from none.
  hr = info->GetAttributeByName(&stream, name, &type, bytes.data(), &length);
  if (hr == ASF_E_NOTFOUND) return S_OK;
  if (FAILED(hr)) return hr;
  bytes.resize(length);
  *value = std::move(bytes);
  return S_OK;
}

/*
 * A source-side filter that pulls a multiplexed MPEG stream from an IAsyncReader and pushes each
 * elementary stream out of its own pin. Connecting the input runs Scan, which finds the streams,
 * creates the output pins and notes the first and last time stamps. Pause from the stopped state
 * starts a thread in Deliver, which walks the stream from its beginning and hands out samples
 * timed from the first stamp. Stop raises m_stop and waits for m_done, which the thread sets under
 * m_doneMutex as it finishes.
 */
#include "components/filters/mpeg_splitter_filter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/filters/mpeg_pes_walk.h"
#include "platform/graph/base_filter.h"

namespace {

// The longest wait for the delivery thread at Stop.
constexpr auto kSplitterJoinTimeout = std::chrono::seconds(30);
// A payload fits in a packet of at most 65,535 + 6 bytes.
constexpr LONG kSplitterBufferSize = 65536;

class CMpegSplitter;

// Offers the one media type fixed at construction. streamId is the key by which Deliver matches a
// packet to its pin.
class CSplitterOutputPin final : public CBaseOutputPin {
 public:
  CSplitterOutputPin(CBaseFilter* filter, std::u16string name, std::uint8_t streamId, const AM_MEDIA_TYPE& type)
      : CBaseOutputPin(filter, std::move(name)), streamId(streamId), m_type(type) {}
  const std::uint8_t streamId;

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_type;
    return S_OK;
  }
  // Compares major type and subtype only, so a differing format block does not refuse the
  // connection.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
    return mt.majortype == m_type.majortype && mt.subtype == m_type.subtype ? S_OK : S_FALSE;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 4;
    request->cbBuffer = kSplitterBufferSize;
    request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant less than was asked; smaller buffers are refused because a single
    // payload can come close to 64 KB.
    return actual.cbBuffer < kSplitterBufferSize ? E_FAIL : S_OK;
  }

 private:
  AM_MEDIA_TYPE m_type;
};

// Connects to a source that is read on demand: the data comes through m_reader, so a sample pushed
// into the pin is an error. m_reader is set once a scan has succeeded and dropped on disconnect,
// and Pause starts no thread without it.
class CSplitterInputPin final : public CBaseInputPin {
 public:
  CSplitterInputPin(CMpegSplitter* splitter, bool mpeg2);
  IAsyncReader* Reader() const { return m_reader.p; }

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
    return mt.majortype == MEDIATYPE_Stream && mt.subtype == m_subtype ? S_OK : S_FALSE;
  }
  HRESULT CompleteConnect(IPin* receivePin) override;
  void BreakConnect() override { m_reader.Release(); }
  HRESULT OnReceive(IMediaSample*) override { return E_UNEXPECTED; }

 private:
  CMpegSplitter* m_splitter;
  GUID m_subtype;
  CComPtr<IAsyncReader> m_reader;
};

// Captures the bare pointer without a reference, so the reader must outlive the returned function
// and the walk that holds it.
CMpegPesWalk::ReadBytes ReaderOf(IAsyncReader* reader) {
  return [reader](std::int64_t position, std::int64_t count, std::uint8_t* to) -> std::int64_t {
    LONGLONG total = 0, available = 0;
    if (FAILED(reader->Length(&total, &available))) return 0;
    // Cuts the request to what is there: with 1000 bytes available, a request at 900 reads 100,
    // and one at or past 1000 reads none.
    const std::int64_t take = std::clamp<std::int64_t>(available - position, 0, count);
    if (take == 0 || FAILED(reader->SyncRead(position, static_cast<LONG>(take), to))) return 0;
    return take;
  };
}

class CMpegSplitter final : public CBaseFilter, public IMediaSeeking {
 public:
  CMpegSplitter(const CLSID& clsid, bool mpeg2) : CBaseFilter(clsid), m_mpeg2(mpeg2) {
    m_input = static_cast<CSplitterInputPin*>(AddPin(std::make_unique<CSplitterInputPin>(this, mpeg2)));
  }
  // The thread's own Release can be the last one, and then this runs on that thread. A thread
  // cannot join itself, so it is detached in that case.
  ~CMpegSplitter() override {
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
      m_thread.detach();
    } else {
      m_thread.join();
    }
  }
  CORVALA_FORWARD_UNKNOWN

  // Walks the start of the stream for its streams and time range.
  HRESULT Scan(IAsyncReader* reader) {
    LONGLONG total = 0, available = 0;
    HRESULT hr = reader->Length(&total, &available);
    if (FAILED(hr)) return hr;
    CMpegPesWalk walk(ReaderOf(reader), available);
    SPesPacket packet;
    std::vector<std::uint8_t> found;
    bool firstTime = false;
    // The limit keeps connecting quick on a large file; a stream whose first packet comes later
    // gets no pin.
    while (walk.Position() < kSplitterScanBytes && walk.Next(&packet)) {
      if (std::find(found.begin(), found.end(), packet.streamId) == found.end()) found.push_back(packet.streamId);
      if (packet.hasPts && !firstTime) {
        firstTime = true;
        m_firstPts = packet.pts;
      }
    }
    if (found.empty()) return VFW_E_TYPE_NOT_ACCEPTED;
    // The last time stamp: the end of the stream, walked from a while back.
    m_lastPts = m_firstPts;
    // This may land in the middle of a packet; the walk finds the next start code by itself. The
    // highest stamp is kept, not the last one met, since stamps need not rise in file order.
    walk.Restart(std::max<std::int64_t>(available - kSplitterScanBytes, 0));
    while (walk.Next(&packet)) {
      if (packet.hasPts) m_lastPts = std::max(m_lastPts, packet.pts);
    }
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    // Outputs are made only while the input is the sole pin, so connecting again does not add a
    // second set.
    if (GetPinCount() == 1) {
      for (std::uint8_t id : found) {
        const bool video = CMpegPesWalk::IsVideoStream(id);
        AM_MEDIA_TYPE type;
        type.majortype = video ? MEDIATYPE_Video : MEDIATYPE_Audio;
        type.subtype = video ? (m_mpeg2 ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Payload)
                             : (m_mpeg2 ? MEDIASUBTYPE_MPEG2_AUDIO : MEDIASUBTYPE_MPEG1AudioPayload);
        type.bFixedSizeSamples = FALSE;
        type.bTemporalCompression = video ? TRUE : FALSE;
        m_outputs.push_back(static_cast<CSplitterOutputPin*>(
            AddPin(std::make_unique<CSplitterOutputPin>(this, video ? u"Video" : u"Audio", id, type))));
      }
    }
    return S_OK;
  }

  // Starts delivery only on the way out of the stopped state; pausing a running filter leaves the
  // thread at work. The base class goes first because the thread asks for delivery buffers at
  // once.
  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    const bool starting = State() == State_Stopped;
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr) || !starting || !m_input->Reader()) return hr;
    if (m_thread.joinable()) {
      std::unique_lock<std::mutex> lock(m_doneMutex);
      // Refuses instead of waiting, as the state lock is held here.
      if (!m_done) return VFW_E_WRONG_STATE;
      lock.unlock();
      m_thread.join();
    }
    m_stop = false;
    {
      std::lock_guard<std::mutex> doneGuard(m_doneMutex);
      m_done = false;
    }
    // This reference belongs to the thread and keeps the filter alive while Deliver runs, even
    // after a detach; Deliver gives it back at its end.
    AddRef();
    m_thread = std::thread([this] { Deliver(); });
    return S_OK;
  }

  HRESULT Stop() override {
    // Set before the base class stops, so that a delivery woken by it finds the flag up and does
    // not report an error.
    m_stop = true;
    // Decommitting the allocators wakes a delivery waiting for a buffer.
    const HRESULT hr = CBaseFilter::Stop();
    if (m_thread.joinable()) {
      std::unique_lock<std::mutex> lock(m_doneMutex);
      const bool ended = m_doneCv.wait_for(lock, kSplitterJoinTimeout, [&] { return m_done; });
      lock.unlock();
      if (ended) {
        m_thread.join();
      } else {
        // Still inside a delivery: the thread holds the filter and ends alone.
        m_thread.detach();
      }
    }
    return hr;
  }

  // ---- IMediaSeeking
  HRESULT GetDuration(LONGLONG* duration) override {
    // From 90 kHz ticks to 100 ns units: 900000 ticks, ten seconds, become 100,000,000.
    if (!duration) return E_POINTER;
    *duration = (m_lastPts - m_firstPts) * 1000 / 9;
    return S_OK;
  }
  HRESULT GetCurrentPosition(LONGLONG* current) override {
    if (!current) return E_POINTER;
    *current = m_position;
    return S_OK;
  }
  // The stop position is ignored, and a call without absolute positioning succeeds without effect.
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override {
    if ((currentFlags & AM_SEEKING_AbsolutePositioning) == 0) return S_OK;
    if (!current) return E_POINTER;
    // Only the start: a stream is always read from its beginning.
    if (*current != 0) return E_NOTIMPL;
    if (State() == State_Stopped) m_position = 0;
    return S_OK;
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    if (riid == IID_IMediaSeeking) return static_cast<IMediaSeeking*>(this);
    return CBaseFilter::QueryExtraInterface(riid);
  }

 private:
  // Body of the delivery thread. At most one sample is pending at a time, and pending, pendingPin
  // and pendingSize describe it together.
  void Deliver() {
    IAsyncReader* reader = m_input->Reader();
    LONGLONG total = 0, available = 0;
    HRESULT hr = reader->Length(&total, &available);
    CMpegPesWalk walk(ReaderOf(reader), SUCCEEDED(hr) ? available : 0);
    SPesPacket packet;
    m_position = 0;
    // Consecutive packets of one stream go out in one sample while none of
    // them after the first carries a time stamp and the buffer has room: a
    // DVD's 2 KB packs made a sample (and its locks and hand-overs) of every
    // 2 KB. A stamped packet always starts a sample, so every time reaches
    // the receiver on the bytes it belongs to; the pending sample goes out
    // before a buffer of another pin is asked for.
    CSplitterOutputPin* pendingPin = nullptr;
    CComPtr<IMediaSample> pending;
    BYTE* pendingBytes = nullptr;
    LONG pendingSize = 0;
    const auto deliverPending = [&]() -> HRESULT {
      if (!pending) return S_OK;
      pending->SetActualDataLength(pendingSize);
      HRESULT delivered = pendingPin->Deliver(pending);
      pending.Release();
      pendingPin = nullptr;
      // A pin whose receiver has had enough (S_FALSE) is passed over from now.
      return delivered == S_FALSE ? S_OK : delivered;
    };
    while (SUCCEEDED(hr) && !m_stop && walk.Next(&packet)) {
      auto it = std::find_if(m_outputs.begin(), m_outputs.end(),
                             [&](CSplitterOutputPin* pin) { return pin->streamId == packet.streamId; });
      if (it == m_outputs.end() || !(*it)->IsConnected() || packet.payload.empty()) continue;
      const LONG payload = static_cast<LONG>(std::min<std::size_t>(packet.payload.size(), kSplitterBufferSize));
      // With 2028-byte payloads and a 65536-byte buffer, 32 fit (64896); the next would make
      // 66924, so the sample goes out first.
      if (pending && (pendingPin != *it || packet.hasPts || pendingSize + payload > pending->GetSize())) {
        hr = deliverPending();
        if (FAILED(hr)) break;
      }
      if (!pending) {
        // Writes straight into the raw pointer, which is right only because pending is empty here.
        // The call can block until a buffer is free.
        hr = (*it)->GetDeliveryBuffer(&pending.p);
        if (FAILED(hr)) break;
        pendingPin = *it;
        pending->GetPointer(&pendingBytes);
        pendingSize = 0;
        if (packet.hasPts) {
          // Times count from the first stamp of the scan, and earlier ones become 0. With a first
          // stamp of 90000, 93003 gives 3003 * 1000 / 9 = 333666.
          const REFERENCE_TIME start = std::max<std::int64_t>(packet.pts - m_firstPts, 0) * 1000 / 9;
          pending->SetTime(&start, nullptr);
          pending->SetSyncPoint(TRUE);
          m_position = start;
        }
      }
      const LONG size = std::min(payload, pending->GetSize() - pendingSize);
      std::memcpy(pendingBytes + pendingSize, packet.payload.data(), static_cast<std::size_t>(size));
      pendingSize += size;
    }
    // The last sample has no successor to push it out, so it is sent here; after a stop or an
    // error it is dropped.
    if (SUCCEEDED(hr) && !m_stop) {
      hr = deliverPending();
    } else {
      pending.Release();
    }
    // A receiver that was stopped first (the graph stops downstream filters
    // before this one) refuses with VFW_E_WRONG_STATE: that is the stop
    // arriving, not a failure of the stream.
    const bool stopping = m_stop || hr == VFW_E_WRONG_STATE || hr == VFW_E_NOT_COMMITTED;
    if (FAILED(hr) && !stopping) NotifyEvent(EC_ERRORABORT, hr, 0);
    // Also reached after a real failure, so the receivers still get their end of stream following
    // the error event.
    if (!stopping) {
      m_position = (m_lastPts - m_firstPts) * 1000 / 9;
      for (CSplitterOutputPin* pin : m_outputs) {
        if (pin->IsConnected()) pin->DeliverEndOfStream();
      }
    }
    {
      // Changed under the mutex so that Stop cannot miss the wake-up between testing m_done and
      // going to sleep.
      std::lock_guard<std::mutex> guard(m_doneMutex);
      m_done = true;
    }
    m_doneCv.notify_all();
    // Must stay last: it may destroy the filter, so no member may be touched after it.
    Release();
  }

  bool m_mpeg2;
  CSplitterInputPin* m_input = nullptr;
  std::vector<CSplitterOutputPin*> m_outputs;
  std::int64_t m_firstPts = 0;
  std::int64_t m_lastPts = 0;
  // Atomic because the delivery thread writes it while GetCurrentPosition reads it from another;
  // in 100 ns units.
  std::atomic<LONGLONG> m_position{0};
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::mutex m_doneMutex;
  std::condition_variable m_doneCv;
  // Guarded by m_doneMutex. True while no delivery is under way, which is also the state before
  // the first start.
  bool m_done = true;
};

// Defined down here because passing the splitter as a CBaseFilter needs the complete class.
CSplitterInputPin::CSplitterInputPin(CMpegSplitter* splitter, bool mpeg2)
    : CBaseInputPin(splitter, u"Input"),
      m_splitter(splitter),
      m_subtype(mpeg2 ? MEDIASUBTYPE_MPEG2_PROGRAM : MEDIASUBTYPE_MPEG1System) {}

// The scan runs before the reader is stored, so a stream without audio or video packets refuses
// the connection and leaves m_reader empty. On success the output pins exist before the base class
// completes the connection.
HRESULT CSplitterInputPin::CompleteConnect(IPin* receivePin) {
  CComPtr<IAsyncReader> reader;
  HRESULT hr = receivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader.p));
  if (FAILED(hr) || !reader) return VFW_E_NO_ACCEPTABLE_TYPES;
  hr = m_splitter->Scan(reader);
  if (FAILED(hr)) return hr;
  m_reader = reader;
  return CBaseInputPin::CompleteConnect(receivePin);
}

}  // namespace

// The class id selects the MPEG-2 or MPEG-1 flavour, which sets the subtype the input accepts and
// the subtypes the outputs offer. *out is null on failure of the class check.
HRESULT CreateMpegSplitterFilter(const CLSID& clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_MMSPLITTER && clsid != CLSID_MPEG1Splitter) return CLASS_E_CLASSNOTAVAILABLE;
  CComPtr<IBaseFilter> filter(new CMpegSplitter(clsid, clsid == CLSID_MMSPLITTER));
  return filter->QueryInterface(riid, out);
}

HRESULT CreateMpeg2SplitterFilter(REFIID riid, void** out) {
  return CreateMpegSplitterFilter(CLSID_MMSPLITTER, riid, out);
}

HRESULT CreateMpeg1SplitterFilter(REFIID riid, void** out) {
  return CreateMpegSplitterFilter(CLSID_MPEG1Splitter, riid, out);
}

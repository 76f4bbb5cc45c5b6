/*
 * Provides the common behaviour of graph filters and their pins: connecting, streaming and
 * reporting events. An output pin drives a connection by offering a media type to the receiver,
 * then settling the allocator, and undoes both sides if a step fails. Connections change only
 * while the filter is stopped; Pause then activates the pins, samples flow from Deliver to the
 * peer's Receive, and Stop deactivates them. The filter's recursive state lock covers connections
 * and state changes, while a separate mutex covers the graph pointer, the name and the completion
 * flag.
 */
#include "platform/graph/base_filter.h"

#include <cstring>

#include "platform/com/task_memory.h"
#include "platform/graph/media_sample.h"

// ---- CBasePin -----------------------------------------------------------------------

CBasePin::CBasePin(CBaseFilter* filter, std::u16string name, PIN_DIRECTION direction)
    : m_filter(filter), m_name(std::move(name)), m_direction(direction) {}

HRESULT CBasePin::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != IID_IUnknown && riid != IID_IPin) return E_NOINTERFACE;
  *out = static_cast<IPin*>(this);
  AddRef();
  return S_OK;
}

// A pin has no count of its own. The filter owns its pins, so a reference to a pin must keep the
// whole filter alive.
ULONG CBasePin::AddRef() { return m_filter->AddRef(); }
ULONG CBasePin::Release() { return m_filter->Release(); }

// Only output pins start a connection; CBaseOutputPin overrides this.
HRESULT CBasePin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
  if (!connector || !mt) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(m_filter->StateLock());
  if (m_direction != PINDIR_INPUT) return E_UNEXPECTED;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (m_filter->State() != State_Stopped) return VFW_E_WRONG_STATE;
  // Compared with S_OK rather than tested for success, so S_FALSE also counts as a refusal.
  if (CheckMediaType(*mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  HRESULT hr = SetMediaType(*mt);
  if (FAILED(hr)) return hr;
  // The peer is stored before CompleteConnect so that an override can already use it; a failure
  // takes it back.
  m_connected = connector;
  hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    m_connected.Release();
    m_mt = AM_MEDIA_TYPE{};
    // Here BreakConnect runs with the peer and type already cleared, while Disconnect calls it
    // with both still set. Overrides must cope with either.
    BreakConnect();
  }
  return hr;
}

HRESULT CBasePin::Disconnect() {
  std::lock_guard<std::recursive_mutex> guard(m_filter->StateLock());
  // S_FALSE means there was nothing to undo. The derived pins compare with S_OK, so they drop
  // their allocator only after a real disconnect.
  if (!IsConnected()) return S_FALSE;
  if (m_filter->State() != State_Stopped) return VFW_E_WRONG_STATE;
  BreakConnect();
  m_connected.Release();
  m_mt = AM_MEDIA_TYPE{};
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  std::lock_guard<std::recursive_mutex> guard(m_filter->StateLock());
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  return m_connected.CopyTo(pin);
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(m_filter->StateLock());
  if (!IsConnected()) {
    *mt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  *mt = m_mt;
  return S_OK;
}

HRESULT CBasePin::QueryFilter(IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = m_filter;
  m_filter->AddRef();
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = m_direction;
  return S_OK;
}

HRESULT CBasePin::QueryName(std::u16string* name) {
  if (!name) return E_POINTER;
  *name = m_name;
  return S_OK;
}

HRESULT CBasePin::GetMediaTypeAt(int position, AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> guard(m_filter->StateLock());
  return GetMediaType(position, mt);
}

// The base pin offers no types. The end marker is a success code, so callers that enumerate must
// compare with S_OK.
HRESULT CBasePin::GetMediaType(int, AM_MEDIA_TYPE*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::SetMediaType(const AM_MEDIA_TYPE& mt) {
  m_mt = mt;
  return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::GetAllocator(IMemAllocator** allocator) {
  if (allocator) *allocator = nullptr;
  return VFW_E_NO_ALLOCATOR;
}
HRESULT CBasePin::NotifyAllocator(IMemAllocator*) { return E_UNEXPECTED; }
HRESULT CBasePin::Receive(IMediaSample*) { return E_UNEXPECTED; }
HRESULT CBasePin::EndOfStream() { return E_UNEXPECTED; }

// ---- CBaseOutputPin ----------------------------------------------------------------

HRESULT CBaseOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
  if (!receivePin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(m_filter->StateLock());
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (m_filter->State() != State_Stopped) return VFW_E_WRONG_STATE;
  // Starts as the wrong direction, so a pin that reports success without writing a value is still
  // refused.
  PIN_DIRECTION other = PINDIR_OUTPUT;
  if (FAILED(receivePin->QueryDirection(&other)) || other != PINDIR_INPUT) return E_INVALIDARG;
  // A type with a major type is tried alone; with none given, the pin's own types are tried in
  // order.
  if (mt && mt->majortype != GUID_NULL_TYPE) return TryConnect(receivePin, *mt);
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int position = 0;; ++position) {
    AM_MEDIA_TYPE offered;
    if (GetMediaType(position, &offered) != S_OK) break;
    const HRESULT hr = TryConnect(receivePin, offered);
    if (SUCCEEDED(hr)) return hr;
    // Keeps the latest error that says more than a plain refusal. If type 0 is not accepted and
    // type 1 fails with VFW_E_NO_ALLOCATOR, the caller gets VFW_E_NO_ALLOCATOR; if every type is
    // merely refused, it gets VFW_E_NO_ACCEPTABLE_TYPES.
    if (hr != VFW_E_TYPE_NOT_ACCEPTED) last = hr;
  }
  return last;
}

HRESULT CBaseOutputPin::TryConnect(IPin* receivePin, const AM_MEDIA_TYPE& mt) {
  if (CheckMediaType(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  // A receiver built on CBasePin takes its own filter's lock here while ours is held, so
  // connecting locks the output side before the input side.
  HRESULT hr = receivePin->ReceiveConnection(this, &mt);
  if (FAILED(hr)) return hr;
  SetMediaType(mt);
  m_connected = receivePin;
  hr = DecideAllocator(receivePin);
  if (SUCCEEDED(hr)) hr = CompleteConnect(receivePin);
  if (FAILED(hr)) {
    // The receiver took the connection; undo both sides.
    receivePin->Disconnect();
    m_connected.Release();
    m_allocator.Release();
    m_mt = AM_MEDIA_TYPE{};
    // This also runs when DecideAllocator failed and CompleteConnect was never called, so
    // BreakConnect must not assume that it was.
    BreakConnect();
  }
  return hr;
}

HRESULT CBaseOutputPin::DecideAllocator(IPin* receivePin) {
  CComPtr<IMemAllocator> allocator;
  // The receiver's allocator is preferred; one of our own is made only if it offers none.
  if (FAILED(receivePin->GetAllocator(&allocator.p)) || !allocator) {
    allocator = CMemAllocator::Make().p;
  }
  ALLOCATOR_PROPERTIES request;
  // Sizes are settled before the receiver is told, and the allocator is stored only once both
  // steps succeed.
  HRESULT hr = DecideBufferSize(allocator, &request);
  if (FAILED(hr)) return hr;
  hr = receivePin->NotifyAllocator(allocator);
  if (FAILED(hr)) return hr;
  m_allocator = allocator;
  return S_OK;
}

HRESULT CBaseOutputPin::Disconnect() {
  std::lock_guard<std::recursive_mutex> guard(m_filter->StateLock());
  // The base class locks again, which works because the state lock is recursive.
  const HRESULT hr = CBasePin::Disconnect();
  if (hr == S_OK) m_allocator.Release();
  return hr;
}

HRESULT CBaseOutputPin::Active() {
  // An unconnected pin has nothing to commit and must not keep the filter from pausing; a
  // connected pin without an allocator is an error.
  if (!m_allocator) return IsConnected() ? VFW_E_NO_ALLOCATOR : S_OK;
  return m_allocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (m_allocator) m_allocator->Decommit();
  return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  if (!m_allocator) return VFW_E_NO_ALLOCATOR;
  return m_allocator->GetBuffer(sample);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  // Read without the state lock: Connect and Disconnect refuse to change the peer unless the
  // filter is stopped.
  IPin* peer = m_connected.p;
  if (!peer) return VFW_E_NOT_CONNECTED;
  return peer->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  IPin* peer = m_connected.p;
  if (!peer) return VFW_E_NOT_CONNECTED;
  return peer->EndOfStream();
}

// ---- CBaseInputPin -----------------------------------------------------------------

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = nullptr;
  // Made on first request and kept, so repeated calls offer the same allocator until the sender
  // names another or the pin disconnects.
  if (!m_allocator) m_allocator = CMemAllocator::Make().p;
  return m_allocator.CopyTo(allocator);
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator) {
  if (!allocator) return E_POINTER;
  // The sender has the final say, so this may replace the allocator offered by GetAllocator.
  m_allocator = allocator;
  return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
  // Samples after the end never reach OnReceive; S_FALSE tells the sender to stop without
  // reporting an error.
  if (m_endOfStream) return S_FALSE;
  return OnReceive(sample);
}

HRESULT CBaseInputPin::EndOfStream() {
  if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
  // The exchange lets one caller through, so OnEndOfStream runs once per activation. The flag is
  // set before the hook, which therefore already sees this input as ended.
  if (m_endOfStream.exchange(true)) return S_OK;
  return OnEndOfStream();
}

HRESULT CBaseInputPin::Disconnect() {
  std::lock_guard<std::recursive_mutex> guard(m_filter->StateLock());
  const HRESULT hr = CBasePin::Disconnect();
  if (hr == S_OK) m_allocator.Release();
  return hr;
}

HRESULT CBaseInputPin::Active() {
  // Pause calls this on leaving the stopped state, so every new start accepts samples again.
  m_endOfStream = false;
  return S_OK;
}

// ---- CBaseFilter -------------------------------------------------------------------

CBaseFilter::CBaseFilter(const CLSID& clsid) : m_clsid(clsid) { ModuleLock(); }

CBaseFilter::~CBaseFilter() { ModuleUnlock(); }

HRESULT CBaseFilter::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IUnknown || riid == IID_IBaseFilter) {
    *out = static_cast<IBaseFilter*>(this);
  } else {
    *out = QueryExtraInterface(riid);
  }
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Overrides return the pointer without adding a reference, because QueryInterface adds it.
void* CBaseFilter::QueryExtraInterface(REFIID) { return nullptr; }

ULONG CBaseFilter::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CBaseFilter::Release() {
  // The ordering makes writes by other threads before their own Release visible to the thread that
  // deletes. The result is kept in a local, as the members are gone after the delete.
  const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  std::lock_guard<std::recursive_mutex> guard(m_stateLock);
  if (m_state == State_Stopped) return S_OK;
  HRESULT result = S_OK;
  // Every pin is deactivated even if one fails. The first failure is returned, but the filter
  // still ends up stopped.
  for (auto& pin : m_pins) {
    const HRESULT hr = pin->Inactive();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  m_state = State_Stopped;
  return result;
}

HRESULT CBaseFilter::Pause() {
  std::lock_guard<std::recursive_mutex> guard(m_stateLock);
  if (m_state == State_Stopped) {
    {
      std::lock_guard<std::mutex> graphGuard(m_graphMutex);
      // Cleared before any pin is activated, so a stream that ends at once can still report
      // completion.
      m_completeSent = false;
    }
    // The state changes first: a source's thread may deliver at once.
    m_state = State_Paused;
    for (auto& pin : m_pins) {
      const HRESULT hr = pin->Active();
      if (FAILED(hr)) {
        // Pins that were never activated are included, so Inactive must be harmless without a
        // matching Active.
        for (auto& other : m_pins) other->Inactive();
        m_state = State_Stopped;
        return hr;
      }
    }
  }
  // Going from running to paused only changes the state; the pins stay active.
  m_state = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME) {
  std::lock_guard<std::recursive_mutex> guard(m_stateLock);
  if (m_state == State_Stopped) {
    // Starting from stopped goes through Pause, which activates the pins and takes the recursive
    // lock a second time.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  m_state = State_Running;
  return S_OK;
}

// The timeout is unused, since state changes complete within the call that makes them.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_state;
  return S_OK;
}

int CBaseFilter::GetPinCount() { return static_cast<int>(m_pins.size()); }

HRESULT CBaseFilter::GetPin(int index, IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (index < 0 || index >= GetPinCount()) return E_INVALIDARG;
  *pin = m_pins[static_cast<std::size_t>(index)].get();
  (*pin)->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::FindPin(const char16_t* name, IPin** pin) {
  if (!name || !pin) return E_POINTER;
  *pin = nullptr;
  for (auto& candidate : m_pins) {
    if (candidate->Name() == name) {
      *pin = candidate.get();
      (*pin)->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterName(std::u16string* name) {
  if (!name) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_graphMutex);
  *name = m_name;
  return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const char16_t* name) {
  std::lock_guard<std::mutex> guard(m_graphMutex);
  // A null graph detaches the filter; later events are then dropped.
  m_graph = graph;
  m_name = name ? name : u"";
  return S_OK;
}

void CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  // Holds a reference of its own, so the sink stays valid once the mutex is released.
  CComPtr<IMediaEventSink> sink;
  {
    std::lock_guard<std::mutex> guard(m_graphMutex);
    if (!m_graph) return;
    if (FAILED(m_graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink.p)))) return;
  }
  // Outside the lock: the graph takes its own lock and may call back.
  if (sink) sink->Notify(code, param1, param2);
}

// Sends a private copy of the data with the event. True means the sink has taken over the block;
// false means nothing was handed over and the caller's data is untouched.
bool CBaseFilter::NotifyEventCopy(LONG code, LONG_PTR param1, const void* data, std::size_t bytes) {
  if (!data && bytes != 0) return false;
  CComPtr<IMediaEventCopySink> sink;
  {
    std::lock_guard<std::mutex> guard(m_graphMutex);
    if (!m_graph) return false;
    if (FAILED(m_graph->QueryInterface(IID_IMediaEventCopySink, reinterpret_cast<void**>(&sink.p)))) return false;
  }
  if (!sink) return false;
  // A zero-byte request still gives a block, so null here means failure even for an event without
  // data.
  void* copy = CoTaskMemAlloc(bytes);
  if (!copy) return false;
  if (bytes != 0) std::memcpy(copy, data, bytes);
  if (FAILED(sink->NotifyCopy(code, param1, copy))) {
    CoTaskMemFree(copy);
    return false;
  }
  return true;
}

CBasePin* CBaseFilter::AddPin(std::unique_ptr<CBasePin> pin) {
  m_pins.push_back(std::move(pin));
  // The pointer is borrowed. It stays valid when the vector grows, since only the owning
  // unique_ptr moves.
  return m_pins.back().get();
}

void CBaseFilter::InputEnded() {
  for (auto& pin : m_pins) {
    // With two connected inputs, the first to end returns here and the second goes on to report
    // completion. Unconnected inputs are ignored. The cast requires every pin with input direction
    // to derive from CBaseInputPin.
    if (pin->Direction() == PINDIR_INPUT && pin->IsConnected() &&
        !static_cast<CBaseInputPin*>(pin.get())->EndOfStreamSeen()) {
      return;
    }
  }
  {
    std::lock_guard<std::mutex> guard(m_graphMutex);
    // Test and set share one lock, so inputs ending on two threads report completion once.
    if (m_completeSent) return;
    m_completeSent = true;
  }
  // Called after the mutex is released, because NotifyEvent locks the same non-recursive mutex.
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

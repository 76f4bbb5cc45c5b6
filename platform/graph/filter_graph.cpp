/*
 * Holds a set of filters, connects their pins, moves them together between stopped, paused and
 * running, and collects the events they raise. Every state change walks the filters in an order
 * computed from the current connections, sinks before sources. Events come in through one queueing
 * function that counts completions, wakes waiting threads and posts a window message. Two locks
 * divide the state: a recursive one covers the filter list and graph state, a plain one the events
 * and completion counts. Event reporting takes only the second, so a streaming thread can still
 * report while another thread is stopping the graph.
 */
#include "platform/graph/filter_graph.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/com/com_runtime.h"
#include "platform/com/server.h"
#include "platform/com/task_memory.h"
#include "platform/ui/window/window.h"
#include "platform/win/clock.h"

namespace {

// The graph's reference to a filter, with the name settled in AddFilter. That name can differ from
// the one the caller asked for.
struct GraphEntry {
  CComPtr<IBaseFilter> filter;
  std::u16string name;
};

// Walks a copy of the filter list made by EnumFilters, so filters added or removed later do not
// disturb it. The copy also keeps its filters alive until the enumerator goes.
class CFilterEnumerator final : public CComObjectBase<CFilterEnumerator, IEnumFilters> {
 public:
  explicit CFilterEnumerator(std::vector<CComPtr<IBaseFilter>> filters) : m_filters(std::move(filters)) {}

  HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
    if (!filters) return E_POINTER;
    ULONG taken = 0;
    while (taken < count && m_position < m_filters.size()) {
      m_filters[m_position++].CopyTo(&filters[taken++]);
    }
    if (fetched) *fetched = taken;
    // With three filters, Next(2) hands out two and returns S_OK; a second Next(2) hands out the
    // last one, sets fetched to 1 and returns S_FALSE.
    return taken == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // Clamped to the list size, so the position never passes the end and a later Next simply finds
    // nothing.
    m_position = std::min(m_filters.size(), m_position + count);
    return m_position < m_filters.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }

 private:
  std::vector<CComPtr<IBaseFilter>> m_filters;
  std::size_t m_position = 0;
};

// The pins of a filter taken by index at creation.
class CPinEnumerator final : public CComObjectBase<CPinEnumerator, IEnumPins> {
 public:
  explicit CPinEnumerator(std::vector<CComPtr<IPin>> pins) : m_pins(std::move(pins)) {}

  HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (!pins) return E_POINTER;
    ULONG taken = 0;
    while (taken < count && m_position < m_pins.size()) {
      m_pins[m_position++].CopyTo(&pins[taken++]);
    }
    // The fetched count is optional here. A caller that passes null learns only from S_FALSE that
    // fewer pins than asked for were stored.
    if (fetched) *fetched = taken;
    return taken == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    m_position = std::min(m_pins.size(), m_position + count);
    return m_position < m_pins.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }

 private:
  std::vector<CComPtr<IPin>> m_pins;
  std::size_t m_position = 0;
};

// When ownsParam2 is set, param2 is the address of a block to be released with CoTaskMemFree.
// While the event is queued the graph must free it; once GetEvent has returned it, the receiver
// does so through FreeEventParams.
struct GraphEvent {
  LONG code;
  LONG_PTR param1;
  LONG_PTR param2;
  bool ownsParam2 = false;  // a task allocator block of the event's
};

// Pins whose lookup or direction query fails are passed over and count as no match. Pause uses
// this to recognise renderers: filters with an input pin and no output pin.
bool HasPinsOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
  for (int i = 0; i < filter->GetPinCount(); ++i) {
    CComPtr<IPin> pin;
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (SUCCEEDED(filter->GetPin(i, &pin.p)) && SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) {
      return true;
    }
  }
  return false;
}

class CFilterGraphManager final
    : public CComObjectBase<CFilterGraphManager, IGraphBuilder, IMediaControl, IMediaEventEx, IMediaEventSink,
                            IMediaEventCopySink, IMediaSeeking> {
 public:
  ~CFilterGraphManager() override {
    // Must come first: the filters are stopped before their connections are broken below.
    Stop();
    // Copies of events nobody fetched go with the graph; those handed out
    // are their receiver's to free.
    for (const GraphEvent& event : m_events) {
      if (event.ownsParam2) CoTaskMemFree(reinterpret_cast<void*>(event.param2));
    }
    // Connections hold their peers: break every one so the filters can go.
    for (auto& entry : m_filters) {
      DisconnectAll(entry.filter);
      // A filter that someone else still references can outlive the graph, so it is told to forget
      // the graph pointer it received in AddFilter.
      entry.filter->JoinFilterGraph(nullptr, nullptr);
    }
  }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    // IFilterGraph and IMediaEvent are parents of interfaces in the base list and not entries of
    // it, so they are answered here. The first cast picks the base through which the parent is
    // reached.
    if (riid == IID_IFilterGraph) {
      if (!out) return E_POINTER;
      *out = static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this));
      AddRef();
      return S_OK;
    }
    if (riid == IID_IMediaEvent) {
      if (!out) return E_POINTER;
      *out = static_cast<IMediaEvent*>(static_cast<IMediaEventEx*>(this));
      AddRef();
      return S_OK;
    }
    return CComObjectBase::QueryInterface(riid, out);
  }

  // ---- IFilterGraph
  HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Adding the same filter object again is refused with the duplicate name error, whatever name
    // is given.
    if (Find(filter) != m_filters.end()) return VFW_E_DUPLICATE_NAME;
    std::u16string unique = name ? name : u"";
    HRESULT result = S_OK;
    if (unique.empty() || NameTaken(unique)) {
      const std::u16string base = unique;
      // Tries suffixes until one is free: if "Video" and "Video 1" are taken, n = 1 fails and n =
      // 2 gives "Video 2". An empty name starts from an empty base, so its first candidate is "
      // 1".
      for (int n = 1; unique.empty() || NameTaken(unique); ++n) {
        const std::string digits = std::to_string(n);
        unique = base + u" " + std::u16string(digits.begin(), digits.end());
      }
      // Only a caller who chose a name is told that it was altered; a generated name for an
      // unnamed filter is plain S_OK.
      if (!base.empty()) result = VFW_S_DUPLICATE_NAME;
    }
    m_filters.push_back(GraphEntry{filter, unique});
    const HRESULT hr = filter->JoinFilterGraph(static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this)),
                                               unique.c_str());
    // A filter that refuses to join is taken off the list again, so a failed call leaves the graph
    // without it.
    if (FAILED(hr)) {
      m_filters.pop_back();
      return hr;
    }
    return result;
  }

  HRESULT RemoveFilter(IBaseFilter* filter) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    auto it = Find(filter);
    if (it == m_filters.end()) return VFW_E_NOT_FOUND;
    // Erasing the entry drops the graph's reference, which may be the last one, yet the filter is
    // still needed for the JoinFilterGraph call after it.
    CComPtr<IBaseFilter> keep = it->filter;
    keep->Stop();
    DisconnectAll(keep);
    m_filters.erase(it);
    keep->JoinFilterGraph(nullptr, nullptr);
    return S_OK;
  }

  HRESULT EnumFilters(IEnumFilters** filters) override {
    if (!filters) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::vector<CComPtr<IBaseFilter>> snapshot;
    for (auto& entry : m_filters) snapshot.push_back(entry.filter);
    // The enumerator receives its own references, and the lock is not held while the caller
    // iterates.
    return CFilterEnumerator::Create(IID_IEnumFilters, reinterpret_cast<void**>(filters), std::move(snapshot));
  }

  HRESULT FindFilterByName(const char16_t* name, IBaseFilter** filter) override {
    if (!name || !filter) return E_POINTER;
    *filter = nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    for (auto& entry : m_filters) {
      if (entry.name == name) return entry.filter.CopyTo(filter);
    }
    return VFW_E_NOT_FOUND;
  }

  // ---- IGraphBuilder
  HRESULT AddSourceFilter(const char16_t* fileName, const char16_t* filterName, IBaseFilter** filter) override {
    if (!fileName || !filter) return E_POINTER;
    *filter = nullptr;
    CComPtr<IBaseFilter> source;
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&source.p));
    if (FAILED(hr)) return hr;
    CComPtr<IFileSourceFilter> file;
    hr = source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file.p));
    if (FAILED(hr)) return hr;
    // The file is loaded before the filter joins, so a file that cannot be opened leaves the graph
    // unchanged.
    hr = file->Load(fileName, nullptr);
    if (FAILED(hr)) return hr;
    // Without a filter name the file name serves. A name that had to be altered is not reported,
    // since success of this method is plain S_OK.
    hr = AddFilter(source, filterName ? filterName : fileName);
    if (FAILED(hr)) return hr;
    *filter = source.Detach();
    return S_OK;
  }

  HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* mt) override {
    if (!output || !input) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Connections change only while the graph is stopped. The media type is passed on as given,
    // and negotiation is left to the output pin.
    if (m_state != State_Stopped) return VFW_E_WRONG_STATE;
    if (!PinInGraph(output) || !PinInGraph(input)) return VFW_E_NOT_IN_GRAPH;
    return output->Connect(input, mt);
  }

  HRESULT Disconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (m_state != State_Stopped) return VFW_E_WRONG_STATE;
    // Only the given pin is asked to disconnect; its peer is not called here, unlike in
    // DisconnectAll.
    return pin->Disconnect();
  }

  // ---- IMediaControl
  HRESULT Run() override {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (m_state == State_Running) return S_OK;
    // Filters are paused before they run, so a stopped graph goes through Pause first. The nested
    // call takes m_mutex again, which is why that mutex is recursive.
    if (m_state == State_Stopped) {
      const HRESULT hr = Pause();
      if (FAILED(hr)) return hr;
    }
    for (auto& filter : DownstreamFirst()) {
      const HRESULT hr = filter->Run(0);
      if (FAILED(hr)) {
        // One filter's failure stops the whole graph, so it is not left half running. The caller
        // gets the original error, not the result of Stop.
        Stop();
        return hr;
      }
    }
    m_state = State_Running;
    return S_OK;
  }

  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Counts start afresh only when leaving Stopped. Pausing a running graph keeps them, so
    // renderers that have already ended remain counted. Filters added after this point are not
    // included in m_renderers until the next start from Stopped.
    if (m_state == State_Stopped) {
      std::lock_guard<std::mutex> eventGuard(m_eventMutex);
      m_completed = 0;
      m_aborted = false;
      m_renderers = 0;
      for (auto& entry : m_filters) {
        if (HasPinsOf(entry.filter, PINDIR_INPUT) && !HasPinsOf(entry.filter, PINDIR_OUTPUT)) ++m_renderers;
      }
    }
    for (auto& filter : DownstreamFirst()) {
      const HRESULT hr = filter->Pause();
      if (FAILED(hr)) {
        Stop();
        return hr;
      }
    }
    m_state = State_Paused;
    return S_OK;
  }

  HRESULT Stop() override {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    HRESULT result = S_OK;
    // Downstream first: a filter that holds a streaming thread inside a
    // delivery lets it go when it stops, so the source's join is quick.
    for (auto& filter : DownstreamFirst()) {
      const HRESULT hr = filter->Stop();
      // The first error is remembered, but the remaining filters are still stopped and the graph
      // still ends up in State_Stopped.
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    m_state = State_Stopped;
    m_eventCv.notify_all();
    return result;
  }

  // The timeout is not used. Run, Pause and Stop hold the lock throughout, so a call from another
  // thread waits until the change is finished.
  HRESULT GetState(LONG, OAFilterState* state) override {
    if (!state) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    *state = m_state;
    return S_OK;
  }

  // ---- IMediaEvent
  HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) override {
    if (!code) return E_POINTER;
    *code = 0;
    std::unique_lock<std::mutex> lock(m_eventMutex);
    // An abort ends the wait at once, even when some renderers have not ended. With no renderers
    // counted, completion can never be reached and only an abort or the timeout ends the wait.
    const auto done = [&] { return m_aborted || (m_renderers > 0 && m_completed >= m_renderers); };
    if (static_cast<DWORD>(timeoutMs) == INFINITE) {
      m_eventCv.wait(lock, done);
    } else if (!m_eventCv.wait_for(lock, std::chrono::milliseconds(std::max<LONG>(timeoutMs, 0)), done)) {
      return E_ABORT;
    }
    *code = m_aborted ? m_abortCode : EC_COMPLETE;
    // Nothing is taken from the event queue here, so the EC_COMPLETE or abort event can still be
    // fetched with GetEvent.
    return S_OK;
  }

  // ---- IMediaEventEx
  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override {
    if (!code || !param1 || !param2) return E_POINTER;
    std::unique_lock<std::mutex> lock(m_eventMutex);
    const auto ready = [&] { return !m_events.empty(); };
    if (static_cast<DWORD>(timeoutMs) == INFINITE) {
      m_eventCv.wait(lock, ready);
    } else if (!m_eventCv.wait_for(lock, std::chrono::milliseconds(std::max<LONG>(timeoutMs, 0)), ready)) {
      return E_ABORT;
    }
    // Copied, not referenced, because the queue element is destroyed by the pop that follows.
    const GraphEvent event = m_events.front();
    m_events.pop_front();
    // From here the destructor no longer frees the block. Recording its address lets
    // FreeEventParams recognise it.
    if (event.ownsParam2) m_handedOut.insert(event.param2);
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
  }

  // The code and first parameter are ignored; the address alone decides. Plain events, whose
  // second parameter is just a number, can be passed too and return S_OK with nothing freed,
  // unless the number equals the address of an outstanding copy.
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR param2) override {
    {
      std::lock_guard<std::mutex> guard(m_eventMutex);
      // Only a copy this graph handed out, and only once.
      if (m_handedOut.erase(param2) == 0) return S_OK;
    }
    CoTaskMemFree(reinterpret_cast<void*>(param2));
    return S_OK;
  }

  HRESULT SetNotifyWindow(HWND window, UINT message, LONG_PTR instance) override {
    std::lock_guard<std::mutex> guard(m_eventMutex);
    m_notifyWindow = window;
    m_notifyMessage = message;
    m_notifyInstance = instance;
    return S_OK;
  }

  // ---- IMediaEventSink
  HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override { return Queue(code, param1, param2, false); }

  // ---- IMediaEventCopySink
  HRESULT NotifyCopy(LONG code, LONG_PTR param1, void* param2) override {
    if (!param2) return E_POINTER;
    // Queue replaces a completion's parameters with its own, so an owned block would be lost. On
    // either error the block has not been taken over and remains the caller's.
    if (code == EC_COMPLETE) return E_INVALIDARG;
    return Queue(code, param1, reinterpret_cast<LONG_PTR>(param2), true);
  }

 private:
  HRESULT Queue(LONG code, LONG_PTR param1, LONG_PTR param2, bool ownsParam2) {
    HWND window = nullptr;
    UINT message = 0;
    LONG_PTR instance = 0;
    bool queued = false;
    {
      std::lock_guard<std::mutex> guard(m_eventMutex);
      if (code == EC_COMPLETE) {
        // One completion for the whole graph, when the last renderer ended.
        ++m_completed;
        // Testing for equality yields a single event: with two renderers the first completion only
        // raises the count to 1, the second queues EC_COMPLETE, and a third would make the count 3
        // and queue nothing.
        if (m_renderers > 0 && m_completed == m_renderers) {
          m_events.push_back(GraphEvent{EC_COMPLETE, S_OK, 0});
          queued = true;
        }
      } else {
        if (code == EC_ERRORABORT || code == EC_USERABORT) {
          // Stays set until Pause next leaves Stopped, so a wait that begins after the abort
          // returns immediately. If several aborts arrive, the last code is the one reported.
          m_aborted = true;
          m_abortCode = code;
        }
        m_events.push_back(GraphEvent{code, param1, param2, ownsParam2});
        queued = true;
      }
      // Copied under the lock so that window, message and instance belong together even if
      // SetNotifyWindow runs at the same time. The message is posted after the lock is released.
      window = m_notifyWindow;
      message = m_notifyMessage;
      instance = m_notifyInstance;
    }
    // GetEvent and WaitForCompletion share this condition variable with different conditions, so
    // waking a single thread could pick one that cannot proceed.
    m_eventCv.notify_all();
    if (queued && window) ::PostMessage(window, message, 0, instance);
    return S_OK;
  }

 public:
  // ---- IMediaSeeking: answered by the first filter that seeks.
  HRESULT GetDuration(LONGLONG* duration) override {
    if (!duration) return E_POINTER;
    CComPtr<IMediaSeeking> seeking = SeekingFilter();
    // The graph lock is already released at this point; the returned pointer keeps the filter
    // alive during the call.
    return seeking ? seeking->GetDuration(duration) : E_NOTIMPL;
  }

  HRESULT GetCurrentPosition(LONGLONG* current) override {
    if (!current) return E_POINTER;
    CComPtr<IMediaSeeking> seeking = SeekingFilter();
    return seeking ? seeking->GetCurrentPosition(current) : E_NOTIMPL;
  }

  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
    CComPtr<IMediaSeeking> seeking = SeekingFilter();
    return seeking ? seeking->SetPositions(current, currentFlags, stop, stopFlags) : E_NOTIMPL;
  }

 private:
  // Takes no lock itself, as do NameTaken, PinInGraph and DownstreamFirst: callers must hold
  // m_mutex, and the iterator is valid only until the list changes.
  std::vector<GraphEntry>::iterator Find(IBaseFilter* filter) {
    return std::find_if(m_filters.begin(), m_filters.end(),
                        [&](const GraphEntry& entry) { return entry.filter.p == filter; });
  }

  // The search follows the order in which filters were added, not the order of the connections, so
  // adding order decides which filter answers when several can seek.
  CComPtr<IMediaSeeking> SeekingFilter() {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    for (auto& entry : m_filters) {
      CComPtr<IMediaSeeking> seeking;
      if (SUCCEEDED(entry.filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking.p))) &&
          seeking) {
        return seeking;
      }
    }
    return {};
  }

  bool NameTaken(const std::u16string& name) const {
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const GraphEntry& e) { return e.name == name; });
  }

  // A pin belongs to the graph if its owning filter does. A pin that cannot name its owner is
  // treated as foreign.
  bool PinInGraph(IPin* pin) {
    CComPtr<IBaseFilter> owner;
    if (FAILED(pin->QueryFilter(&owner.p)) || !owner) return false;
    return Find(owner) != m_filters.end();
  }

  static void DisconnectAll(IBaseFilter* filter) {
    for (int i = 0; i < filter->GetPinCount(); ++i) {
      CComPtr<IPin> pin, peer;
      if (FAILED(filter->GetPin(i, &pin.p))) continue;
      // The peer has to be looked up before this pin lets go, because the connection is the only
      // way to find it. Each side holds a reference to the other, so both must be told.
      if (SUCCEEDED(pin->ConnectedTo(&peer.p)) && peer) peer->Disconnect();
      pin->Disconnect();
    }
  }

  // Filters ordered so that each comes after every filter it feeds.
  std::vector<CComPtr<IBaseFilter>> DownstreamFirst() {
    std::vector<CComPtr<IBaseFilter>> order;
    std::set<IBaseFilter*> visited;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* filter) {
      // Marked on entry, so a filter fed by two others is listed once and a loop of connections
      // cannot recurse forever.
      if (!visited.insert(filter).second) return;
      for (int i = 0; i < filter->GetPinCount(); ++i) {
        CComPtr<IPin> pin, peer;
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (FAILED(filter->GetPin(i, &pin.p)) || FAILED(pin->QueryDirection(&direction))) continue;
        if (direction != PINDIR_OUTPUT || FAILED(pin->ConnectedTo(&peer.p)) || !peer) continue;
        CComPtr<IBaseFilter> next;
        // Peers whose filter was not added to this graph are not followed, so the graph never
        // starts or stops a filter it does not hold.
        if (SUCCEEDED(peer->QueryFilter(&next.p)) && next && Find(next) != m_filters.end()) visit(next);
      }
      order.push_back(filter);
    };
    for (auto& entry : m_filters) visit(entry.filter);
    return order;
  }

  // Guards m_filters and m_state. Where both locks are needed, as in Pause, this one is taken
  // before m_eventMutex; taking them the other way round could deadlock.
  std::recursive_mutex m_mutex;
  std::vector<GraphEntry> m_filters;
  FILTER_STATE m_state = State_Stopped;
  // Guards the members from m_renderers to m_notifyInstance and is not recursive, so no code
  // holding it may call Queue, GetEvent or another method that locks it.
  std::mutex m_eventMutex;
  std::condition_variable m_eventCv;
  int m_renderers = 0;
  int m_completed = 0;
  bool m_aborted = false;
  LONG m_abortCode = EC_ERRORABORT;
  std::deque<GraphEvent> m_events;
  std::set<LONG_PTR> m_handedOut;  // copies handed out and not yet freed
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
  LONG_PTR m_notifyInstance = 0;
};

// The graph manager's class object: one static object per module, never
// deleted, holding no module count (so the module can still unload).
class CFilterGraphFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // Fixed values stand in for a real count: the object is static, so nothing is ever deleted, and
  // QueryInterface need not add a reference.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CFilterGraphManager::Create(riid, out);
  }
  HRESULT LockServer(BOOL lock) override { return ModuleLockServer(lock); }
};

}  // namespace

HRESULT CreateFilterGraph(REFIID riid, void** out) { return CFilterGraphManager::Create(riid, out); }

// Takes the pins as they are now; pins the filter adds later do not appear. An index whose lookup
// fails is left out, so positions in the enumerator can differ from the filter's own pin indexes.
HRESULT CreatePinEnumerator(IBaseFilter* filter, IEnumPins** pins) {
  if (!filter || !pins) return E_POINTER;
  *pins = nullptr;
  std::vector<CComPtr<IPin>> list;
  for (int i = 0; i < filter->GetPinCount(); ++i) {
    CComPtr<IPin> pin;
    if (SUCCEEDED(filter->GetPin(i, &pin.p)) && pin) list.push_back(pin);
  }
  return CPinEnumerator::Create(IID_IEnumPins, reinterpret_cast<void**>(pins), std::move(list));
}

HRESULT RegisterFilterGraphClass() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // Registration runs once, even if several threads call together; the others wait for it. Its
  // result is kept, so after a failure later calls return the same error without trying again.
  std::call_once(once, [] {
    static CFilterGraphFactory factory;
    DWORD cookie = 0;
    result = CoRegisterClassObject(CLSID_FilterGraph, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  });
  return result;
}

// The filter graph: a counting source feeding a collecting renderer through
// the graph manager; type negotiation, allocator refusals, state changes,
// end of stream and completion, the bounded stop of a blocked source, and
// device monikers over the registry.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/com_runtime.h"
#include "platform/graph/device_moniker.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/media_sample.h"
#include "platform/graph/source.h"
#include "platform/win/clock.h"

namespace {

// Runs a source that stamps every sample with its running index and a start time against a sink
// that copies both into vectors, so a lost, repeated or reordered sample shows up as a vector
// difference. The streaming tests add both filters, connect pin 0 of each, run the graph, wait on
// its events and stop it. Only after Stop do they read the results, because the streaming thread
// fills those fields and the tests take no lock. The last test uses no graph and binds device
// names through a class factory that makes sinks.
constexpr CLSID kCountingSourceClsid = MakeGuid("{7D1C2B4A-0F4E-4D11-9A1B-3C5D6E7F8091}");
constexpr CLSID kCollectorClsid = MakeGuid("{7D1C2B4A-0F4E-4D11-9A1B-3C5D6E7F8092}");

// Only the format tag of the wave block is filled in here; the sink's check reads the major type
// alone, so rate and channels play no part in its answer.
AM_MEDIA_TYPE CountingType(LONG sampleSize) {
  AM_MEDIA_TYPE mt;
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MEDIASUBTYPE_PCM;
  mt.formattype = FORMAT_WaveFormatEx;
  mt.lSampleSize = static_cast<ULONG>(sampleSize);
  WAVEFORMATEX wave;
  wave.wFormatTag = WAVE_FORMAT_PCM;
  mt.SetFormat(wave);
  return mt;
}

// Delivers `count` samples holding their index, then ends; with `block`
// set, a fill waits until stop is requested.
class CCountingStream : public CSourceStream {
 public:
  CCountingStream(CSource* filter, int count, LONG bufferSize, bool block)
      : CSourceStream(filter, u"Out"), m_count(count), m_bufferSize(bufferSize), m_block(block) {}

  // Both the number of samples filled and the index the next one will carry. It is a plain int, so
  // tests read it only after Stop.
  int filled = 0;

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override {
    // The stream offers a single type, at position 0. The answer for later positions is a success
    // code, so a FAILED test alone does not detect the end of the list.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = CountingType(4);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    request->cbBuffer = m_bufferSize;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties can succeed and still grant less than was asked, so the granted size decides.
    // A smaller buffer fails the connection here, before any fill could write into it.
    return actual.cbBuffer < m_bufferSize ? E_FAIL : S_OK;
  }
  // S_OK hands the sample on and S_FALSE ends the stream. Each fill copies one int, so the buffers
  // must hold at least sizeof(int) bytes; the default size of 4 fits exactly one.
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (m_block) {
      std::unique_lock<std::mutex> lock(m_mutex);
      // The flag is the wait's predicate, so a stop request that comes before the wait starts is
      // not lost and a spurious wake-up does not end the fill. It is never cleared, so one stop
      // request releases later fills as well.
      m_wake.wait(lock, [&] { return m_woken; });
      return S_FALSE;
    }
    // With a count of 25 the fills carry 0 to 24 and the 26th call ends the stream; with a count
    // of 0 the first call does.
    if (filled == m_count) return S_FALSE;
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    const int value = filled;
    std::memcpy(bytes, &value, sizeof value);
    sample->SetActualDataLength(sizeof value);
    // Sample n covers the times n * 10 to n * 10 + 10, so each one starts where the one before it
    // ended: index 24 runs from 240 to 250.
    REFERENCE_TIME start = filled * 10, end = start + 10;
    sample->SetTime(&start, &end);
    ++filled;
    return S_OK;
  }
  // Runs on another thread than the waiting fill. Without it a blocked fill would never return,
  // and a stop that joins the thread would hang.
  void OnThreadStopRequest() override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_woken = true;
    m_wake.notify_all();
  }
  void OnThreadEnd() override { threadEnded = true; }

 public:
  // Atomic because OnThreadEnd writes it while the test holds a pointer to the same stream.
  std::atomic<bool> threadEnded{false};

 private:
  int m_count;
  LONG m_bufferSize;
  bool m_block;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_woken = false;
};

class CCountingSource : public CSource {
 public:
  CCountingSource(int count, LONG bufferSize = 4, bool block = false) : CSource(kCountingSourceClsid) {
    // The unique_ptr passes ownership of the pin to AddPin, and stream only borrows it, so it must
    // not be used after the source is gone. The downcast is valid because the pin was created as a
    // CCountingStream in this same expression.
    stream = static_cast<CCountingStream*>(AddPin(std::make_unique<CCountingStream>(this, count, bufferSize, block)));
  }
  CCountingStream* stream;
};

// The pin and its filter refer to each other; the pin's OnReceive and OnEndOfStream are therefore
// defined below, where CCollector is complete.
class CCollector;

class CCollectorPin : public CBaseInputPin {
 public:
  CCollectorPin(CBaseFilter* filter, CCollector* owner, bool acceptAudio)
      : CBaseInputPin(filter, u"In"), m_owner(owner), m_acceptAudio(acceptAudio) {}

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
    // The conditional applies to the whole && expression: audio is accepted only while the flag is
    // set. With the flag off every type is refused, which drives the negotiation failure case.
    return mt.majortype == MEDIATYPE_Audio && m_acceptAudio ? S_OK : S_FALSE;
  }
  HRESULT OnReceive(IMediaSample* sample) override;
  HRESULT OnEndOfStream() override;

 private:
  CCollector* m_owner;
  bool m_acceptAudio;
};

class CCollector : public CBaseFilter {
 public:
  explicit CCollector(bool acceptAudio = true) : CBaseFilter(kCollectorClsid) {
    // The same object is passed twice: once as the base filter and once as the CCollector whose
    // vectors the pin fills.
    pin = AddPin(std::make_unique<CCollectorPin>(this, this, acceptAudio));
  }
  // Guards values, starts and ended, which the pin writes while samples are being delivered.
  std::mutex mutex;
  std::vector<int> values;
  std::vector<REFERENCE_TIME> starts;
  bool ended = false;
  // Receive answers S_FALSE (takes no more) once this many were taken.
  std::size_t takeAtMost = SIZE_MAX;
  CBasePin* pin;
  // Lets the pin, a separate class, report its end of stream through the base filter's InputEnded.
  void Ended() { InputEnded(); }
};

HRESULT CCollectorPin::OnReceive(IMediaSample* sample) {
  BYTE* bytes = nullptr;
  sample->GetPointer(&bytes);
  int value = 0;
  std::memcpy(&value, bytes, sizeof value);
  REFERENCE_TIME start = 0, end = 0;
  sample->GetTime(&start, &end);
  std::lock_guard<std::mutex> guard(m_owner->mutex);
  // The limit is checked before storing, so with takeAtMost at 5 the sixth sample is answered with
  // S_FALSE and exactly five values remain.
  if (m_owner->values.size() >= m_owner->takeAtMost) return S_FALSE;
  m_owner->values.push_back(value);
  m_owner->starts.push_back(start);
  return S_OK;
}

// Sets the flag first and reports the end afterwards, so whoever is woken by the completion
// already finds ended set. The inner scope releases the mutex before Ended calls into the base
// class, which keeps foreign code from running under it.
HRESULT CCollectorPin::OnEndOfStream() {
  {
    std::lock_guard<std::mutex> guard(m_owner->mutex);
    m_owner->ended = true;
  }
  m_owner->Ended();
  return S_OK;
}

// Deduces the pointer type from the argument, so the tests keep the concrete class and can reach
// members such as stream and values.
template <class T>
CComPtr<T> Hold(T* object) {
  return CComPtr<T>(object);
}

// Registers the graph class before creating it through COM; since every graph test comes through
// here, a repeated registration must also answer S_OK. The checks are EXPECT and not ASSERT
// because an ASSERT returns without a value, which this return type does not allow.
CComPtr<IGraphBuilder> NewGraph() {
  EXPECT_EQ(RegisterFilterGraphClass(), S_OK);
  CComPtr<IGraphBuilder> graph;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph.p)),
            S_OK);
  return graph;
}

// The returned pointer holds its reference until the end of the full expression, so PinOf can be
// used directly as a call argument.
CComPtr<IPin> PinOf(IBaseFilter* filter, int index) {
  CComPtr<IPin> pin;
  EXPECT_EQ(filter->GetPin(index, &pin.p), S_OK);
  return pin;
}

TEST(FilterGraphTest, SourceDeliversEverySampleThenCompletes) {
  auto graph = NewGraph();
  auto source = Hold(new CCountingSource(25));
  auto sink = Hold(new CCollector());
  ASSERT_EQ(graph->AddFilter(source, u"Source"), S_OK);
  ASSERT_EQ(graph->AddFilter(sink, u"Sink"), S_OK);
  // The null type leaves the choice to negotiation between the pins; the agreed type is checked
  // next.
  ASSERT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr), S_OK);

  AM_MEDIA_TYPE agreed;
  ASSERT_EQ(PinOf(sink, 0)->ConnectionMediaType(&agreed), S_OK);
  EXPECT_EQ(agreed.subtype, MEDIASUBTYPE_PCM);

  CComPtr<IMediaControl> control;
  ASSERT_EQ(graph.QueryInterface(&control.p), S_OK);
  CComPtr<IMediaEvent> events;
  ASSERT_EQ(graph.QueryInterface(&events.p), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  LONG code = 0;
  // INFINITE becomes -1 as a LONG, meaning a wait without a time limit.
  ASSERT_EQ(events->WaitForCompletion(static_cast<LONG>(INFINITE), &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  OAFilterState state = State_Stopped;
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  // Completion does not stop the graph: it stays in the running state until Stop is called.
  EXPECT_EQ(state, State_Running);
  ASSERT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);

  std::vector<int> expected(25);
  for (int i = 0; i < 25; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(sink->values, expected);
  EXPECT_EQ(sink->starts[24], 240);
  EXPECT_TRUE(sink->ended);
  EXPECT_TRUE(source->stream->ThreadJoined());
}

// A renderer that takes no more (Receive answering S_FALSE) ends the
// source's stream: the end of stream still goes down, the graph completes
// and the source learns its thread took no more fills.
TEST(FilterGraphTest, ARendererThatTakesNoMoreStillCompletesTheGraph) {
  auto graph = NewGraph();
  auto source = Hold(new CCountingSource(1000));
  auto sink = Hold(new CCollector());
  // Must be set before Run, since the streaming thread reads it from the first sample on.
  sink->takeAtMost = 5;
  ASSERT_EQ(graph->AddFilter(source, u"Source"), S_OK);
  ASSERT_EQ(graph->AddFilter(sink, u"Sink"), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr), S_OK);
  CComPtr<IMediaControl> control;
  ASSERT_EQ(graph.QueryInterface(&control.p), S_OK);
  CComPtr<IMediaEvent> events;
  ASSERT_EQ(graph.QueryInterface(&events.p), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  LONG code = 0;
  // The limit of ten seconds turns a lost end of stream into a test failure instead of a hang.
  ASSERT_EQ(events->WaitForCompletion(10000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  ASSERT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(sink->values.size(), 5u);
  EXPECT_TRUE(sink->ended);
  EXPECT_TRUE(source->stream->threadEnded);
  // The sink holds indices 0 to 4 and refused the next. The test asks only that filling ended
  // early, not for an exact number of fills.
  EXPECT_LT(source->stream->filled, 1000);
}

TEST(FilterGraphTest, RefusedTypesAndBuffersLeaveThePinsFree) {
  struct Case {
    bool acceptAudio;
    LONG bufferSize;
    HRESULT expected;
  };
  // The two cases fail at different stages: the first while a type is sought, the second after a
  // type was accepted, when buffers are sized. Either way both pins must end up unconnected.
  const Case cases[] = {
      {false, 4, VFW_E_NO_ACCEPTABLE_TYPES},
      // Larger than the allocator grants: the source refuses what it got.
      {true, 1 << 30, E_FAIL},
  };
  for (const Case& c : cases) {
    auto graph = NewGraph();
    auto source = Hold(new CCountingSource(1, c.bufferSize));
    auto sink = Hold(new CCollector(c.acceptAudio));
    graph->AddFilter(source, u"Source");
    graph->AddFilter(sink, u"Sink");
    EXPECT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr), c.expected);
    CComPtr<IPin> peer;
    EXPECT_EQ(PinOf(source, 0)->ConnectedTo(&peer.p), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(PinOf(sink, 0)->ConnectedTo(&peer.p), VFW_E_NOT_CONNECTED);
  }
}

TEST(FilterGraphTest, NamesEnumerationDisconnectAndRemoval) {
  auto graph = NewGraph();
  auto a = Hold(new CCountingSource(1));
  auto b = Hold(new CCollector());
  auto c = Hold(new CCollector());
  EXPECT_EQ(graph->AddFilter(a, u"Filter"), S_OK);
  // A taken name is no failure: the filter is added under a changed name, "Filter 1", and the
  // success code says so.
  EXPECT_EQ(graph->AddFilter(b, u"Filter"), VFW_S_DUPLICATE_NAME);
  // "Other" is free, but b is already in the graph, so adding it again is refused and its name
  // stays as it was.
  EXPECT_EQ(graph->AddFilter(b, u"Other"), VFW_E_DUPLICATE_NAME);
  std::u16string name;
  b->QueryFilterName(&name);
  EXPECT_EQ(name, u"Filter 1");

  // A filter outside the graph cannot be connected.
  EXPECT_EQ(graph->ConnectDirect(PinOf(a, 0), PinOf(c, 0), nullptr), VFW_E_NOT_IN_GRAPH);
  ASSERT_EQ(graph->ConnectDirect(PinOf(a, 0), PinOf(b, 0), nullptr), S_OK);
  EXPECT_EQ(graph->ConnectDirect(PinOf(a, 0), PinOf(b, 0), nullptr), VFW_E_ALREADY_CONNECTED);

  CComPtr<IEnumFilters> list;
  ASSERT_EQ(graph->EnumFilters(&list.p), S_OK);
  IBaseFilter* got[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two exist, so the call answers S_FALSE and fetched gives the valid
  // entries. The filters come in the order they were added, each with a reference that the caller
  // must release.
  EXPECT_EQ(list->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], static_cast<IBaseFilter*>(a.p));
  EXPECT_EQ(got[1], static_cast<IBaseFilter*>(b.p));
  got[0]->Release();
  got[1]->Release();

  // Disconnect frees one end only. A second call on b finds nothing to do and answers S_FALSE,
  // while a still counts as connected and needs its own call.
  EXPECT_EQ(graph->Disconnect(PinOf(b, 0)), S_OK);
  EXPECT_EQ(graph->Disconnect(PinOf(b, 0)), S_FALSE);
  EXPECT_EQ(graph->Disconnect(PinOf(a, 0)), S_OK);
  EXPECT_EQ(graph->RemoveFilter(b), S_OK);
  EXPECT_EQ(graph->RemoveFilter(b), VFW_E_NOT_FOUND);
  CComPtr<IBaseFilter> found;
  EXPECT_EQ(graph->FindFilterByName(u"Filter", &found.p), S_OK);
  EXPECT_EQ(found.p, static_cast<IBaseFilter*>(a.p));
  CComPtr<IBaseFilter> missing;
  // The assigned name left the graph together with b, while "Filter" still finds a.
  EXPECT_EQ(graph->FindFilterByName(u"Filter 1", &missing.p), VFW_E_NOT_FOUND);
  EXPECT_EQ(missing.p, nullptr);
}

TEST(FilterGraphTest, StopWakesAFillThatWaitsForData) {
  auto graph = NewGraph();
  auto source = Hold(new CCountingSource(0, 4, true));
  auto sink = Hold(new CCollector());
  graph->AddFilter(source, u"Source");
  graph->AddFilter(sink, u"Sink");
  ASSERT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr), S_OK);
  CComPtr<IMediaControl> control;
  ASSERT_EQ(graph.QueryInterface(&control.p), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  CComPtr<IMediaEvent> events;
  ASSERT_EQ(graph.QueryInterface(&events.p), S_OK);
  LONG code = 0;
  // A zero time-out only polls; E_ABORT means that no completion has arrived, as expected while
  // the fill is blocked.
  EXPECT_EQ(events->WaitForCompletion(0, &code), E_ABORT);
  ASSERT_EQ(control->Stop(), S_OK);
  // Stop returning with the thread joined shows that the stop request reached the waiting fill.
  EXPECT_TRUE(source->stream->ThreadJoined());
  EXPECT_TRUE(sink->values.empty());
}

TEST(DeviceMonikerTest, DisplayNamesBindThroughTheRegistry) {
  // Differs from the class id the sink reports, so reading kCollectorClsid from a bound filter
  // proves that the object came from the factory below.
  static constexpr CLSID kBoundClass = MakeGuid("{7D1C2B4A-0F4E-4D11-9A1B-3C5D6E7F8093}");
  class CFactory final : public CComObjectBase<CFactory, IClassFactory> {
   public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) override {
      // QueryInterface gives the caller its own reference before the temporary holder lets go of
      // the new sink.
      return Hold(new CCollector())->QueryInterface(riid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
  };
  CComPtr<IClassFactory> factory = CFactory::Make();
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kBoundClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  ASSERT_EQ(RegisterDeviceEntry(CLSID_AudioCompressorCategory, "1PCM", kBoundClass), S_OK);

  CComPtr<IBindCtx> context;
  ASSERT_EQ(CreateBindCtx(0, &context.p), S_OK);
  // Both the cm and the sw form name the same category and entry and must bind alike.
  const char16_t* good[] = {u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\1PCM",
                            u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\1PCM"};
  for (const char16_t* display : good) {
    CComPtr<IMoniker> moniker;
    ULONG eaten = 0;
    ASSERT_EQ(MkParseDisplayName(context, display, &eaten, &moniker.p), S_OK);
    // The whole name must be consumed, counted in char16_t units.
    EXPECT_EQ(eaten, std::u16string(display).size());
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(moniker->BindToObject(context, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter.p)), S_OK);
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, kCollectorClsid);
  }
  // In turn: a device kind that is not accepted, a cut-off class id, no entry name after the
  // category, and no device prefix at all.
  const char16_t* bad[] = {u"@device:pnp:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\1PCM", u"@device:cm:{33D9}\\1PCM",
                           u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}", u"1PCM"};
  for (const char16_t* display : bad) {
    CComPtr<IMoniker> moniker;
    EXPECT_EQ(MkParseDisplayName(context, display, nullptr, &moniker.p), MK_E_SYNTAX);
    EXPECT_FALSE(moniker);
  }
  CComPtr<IMoniker> missing;
  // Parsing checks the form only, so a well-formed name without an entry still gives a moniker;
  // the missing entry shows when it is bound.
  ASSERT_EQ(MkParseDisplayName(context, u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\17IMA ADPCM", nullptr,
                               &missing.p),
            S_OK);
  CComPtr<IBaseFilter> none;
  EXPECT_EQ(missing->BindToObject(context, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&none.p)),
            MK_E_NOOBJECT);
  // Both registrations are made outside the test's own objects, so they are withdrawn by hand.
  UnregisterDeviceEntry(CLSID_AudioCompressorCategory, "1PCM");
  CoRevokeClassObject(cookie);
}

}  // namespace

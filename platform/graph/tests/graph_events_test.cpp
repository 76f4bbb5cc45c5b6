// The graph's second form: its event queue (one completion for all
// renderers, aborts as they come), seeking answered by a seeking filter,
// sources added by file name, pin enumerators and the running object table.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/com/com_runtime.h"
#include "platform/graph/filter_graph.h"
#include "platform/graph/filter_registration.h"
#include "platform/registry/registry.h"
#include "platform/graph/running_object_table.h"
#include "platform/graph/source.h"
#include "platform/win/clock.h"
#include "testing/test_support.h"

namespace {

constexpr CLSID kEventSourceClsid = MakeGuid("{5B0E8D3C-1A2F-4C6E-8B7D-9E0F1A2B3C41}");
constexpr CLSID kEventSinkClsid = MakeGuid("{5B0E8D3C-1A2F-4C6E-8B7D-9E0F1A2B3C42}");
constexpr CLSID kFileProbeClsid = MakeGuid("{5B0E8D3C-1A2F-4C6E-8B7D-9E0F1A2B3C43}");

// The format type stays zeroed. CTickStream offers this type and CFileProbe reports it for a
// loaded file.
AM_MEDIA_TYPE EventStreamType() {
  AM_MEDIA_TYPE mt;
  mt.majortype = MEDIATYPE_Stream;
  mt.subtype = MEDIASUBTYPE_MPEG1System;
  return mt;
}

// Sends `count` one-byte samples, then ends.
class CTickStream : public CSourceStream {
 public:
  CTickStream(CSource* filter, int count) : CSourceStream(filter, u"Output"), m_count(count) {}

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override {
    // Position 0 is the one type on offer. The inherited CheckMediaType asks for position 0 as
    // well and compares a proposed type with it.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = EventStreamType();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    // One buffer of one byte is enough, since the samples carry a length and no content that is
    // looked at.
    request->cBuffers = 1;
    request->cbBuffer = 1;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // With a count of 3, three calls answer S_OK while m_sent goes to 1, 2 and 3. The fourth
    // answers S_FALSE, on which ThreadProc sends the end of stream. m_sent is not set back, so a
    // stream that has finished sends no samples in a later run.
    if (m_sent == m_count) return S_FALSE;
    ++m_sent;
    sample->SetActualDataLength(1);
    return S_OK;
  }

 private:
  int m_count;
  // Touched by FillBuffer alone, on the streaming thread, so it needs no lock.
  int m_sent = 0;
};

// A source that also seeks: a fixed duration and a position it was set to.
class CTickSource : public CSource, public IMediaSeeking {
 public:
  explicit CTickSource(int count) : CSource(kEventSourceClsid) {
    AddPin(std::make_unique<CTickStream>(this, count));
  }
  CORVALA_FORWARD_UNKNOWN
  HRESULT GetDuration(LONGLONG* duration) override {
    *duration = 50'000'000;
    return S_OK;
  }
  HRESULT GetCurrentPosition(LONGLONG* current) override {
    *current = position;
    return S_OK;
  }
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override {
    // The flags must equal absolute positioning exactly: with a further bit set, or a null
    // pointer, the position stays and the answer is still S_OK. The stop position is ignored.
    if (currentFlags == AM_SEEKING_AbsolutePositioning && current) position = *current;
    return S_OK;
  }
  // The start value differs from the -1 and the 0 that the seeking test uses, so a value that was
  // read can be told from one left alone.
  LONGLONG position = 1234;
  // When false, the filter no longer answers for IMediaSeeking and the graph has to look past it.
  bool seeks = true;

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    // The cast selects the IMediaSeeking base. A bare `this` turned into void* would carry the
    // address of the whole object, which need not be that base's.
    if (riid == IID_IMediaSeeking && seeks) return static_cast<IMediaSeeking*>(this);
    return CSource::QueryExtraInterface(riid);
  }
};

// A renderer's input that takes any type and drops every sample; the end of the stream is the one
// thing it passes on.
class CEndSinkPin : public CBaseInputPin {
 public:
  explicit CEndSinkPin(CBaseFilter* filter) : CBaseInputPin(filter, u"Input") {}
  // Must be set before the stream can end: OnEndOfStream calls it without a test, and an empty
  // std::function throws.
  std::function<void()> ended;

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }
  HRESULT OnReceive(IMediaSample*) override { return S_OK; }
  HRESULT OnEndOfStream() override {
    ended();
    return S_OK;
  }
};

class CEndSink : public CBaseFilter {
 public:
  CEndSink() : CBaseFilter(kEventSinkClsid) {
    auto pin = std::make_unique<CEndSinkPin>(this);
    // Ties the end of the pin's stream to the filter's InputEnded. The captured `this` is a plain
    // pointer, which holds because the filter owns the pin.
    pin->ended = [this] { InputEnded(); };
    AddPin(std::move(pin));
  }
};

// Wraps a new object at once, so that it is also released when a failed ASSERT leaves the test
// early.
template <class T>
CComPtr<T> Own(T* object) {
  return CComPtr<T>(object);
}

CComPtr<IGraphBuilder> MakeEventGraph() {
  // ASSERT macros work only in functions returning void, so a failure here is recorded and the
  // test goes on. Registering on each call lets a test run alone, and repeating it must answer
  // S_OK as well.
  EXPECT_EQ(RegisterFilterGraphClass(), S_OK);
  CComPtr<IGraphBuilder> graph;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph.p)),
            S_OK);
  return graph;
}

// Returned by value: when the result is used directly as an argument, its reference lasts until
// the whole call has returned.
CComPtr<IPin> PinAt(IBaseFilter* filter, int index) {
  CComPtr<IPin> pin;
  EXPECT_EQ(filter->GetPin(index, &pin.p), S_OK);
  return pin;
}

// Two separate source and sink pairs share one graph and send 3 and 4 samples, so their streams
// differ in length. The graph has to hold its completion back until both sinks have ended, and
// then queue a single one.
TEST(GraphEventTest, OneCompletionAfterEveryRendererEnded) {
  auto graph = MakeEventGraph();
  for (int i = 0; i < 2; ++i) {
    auto source = Own(new CTickSource(3 + i));
    auto sink = Own(new CEndSink());
    // Any success code will do, because the second round adds filters under names already in use.
    ASSERT_TRUE(SUCCEEDED(graph->AddFilter(source, u"Source")));
    ASSERT_TRUE(SUCCEEDED(graph->AddFilter(sink, u"Sink")));
    // Without a given type the pins settle it themselves: the source has one to offer and the sink
    // takes anything.
    ASSERT_EQ(graph->ConnectDirect(PinAt(source, 0), PinAt(sink, 0), nullptr), S_OK);
  }
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEventEx> events;
  ASSERT_EQ(graph.QueryInterface(&control.p), S_OK);
  ASSERT_EQ(graph.QueryInterface(&events.p), S_OK);
  // The base interface must be answered when asked for by its own id, not only IMediaEventEx.
  CComPtr<IMediaEvent> plain;
  EXPECT_EQ(graph.QueryInterface(&plain.p), S_OK);

  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // With a timeout of 0 an empty queue answers E_ABORT at once.
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  ASSERT_EQ(control->Run(), S_OK);
  // The streams end on their own threads, so the wait has no limit; a lost completion would show
  // as a hang here rather than as a failed check.
  ASSERT_EQ(events->GetEvent(&code, &p1, &p2, static_cast<LONG>(INFINITE)), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(p1, S_OK);
  EXPECT_EQ(events->FreeEventParams(code, p1, p2), S_OK);
  // Both sinks have ended by now, and the completion came once.
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  EXPECT_EQ(control->Stop(), S_OK);
}

// An abort raised by a filter reaches the queue with both parameters unchanged. It also ends
// WaitForCompletion, even after GetEvent has taken the event off the queue, so a wait of 0 ms
// still reports its code.
TEST(GraphEventTest, AbortsArriveWithTheirParametersAndEndTheWait) {
  struct Case {
    LONG code;
  };
  for (const Case& c : {Case{EC_USERABORT}, Case{EC_ERRORABORT}}) {
    // Each code gets a graph of its own, so that the wait cannot be satisfied by the abort of the
    // round before.
    auto graph = MakeEventGraph();
    auto sink = Own(new CEndSink());
    ASSERT_EQ(graph->AddFilter(sink, u"Sink"), S_OK);
    CComPtr<IMediaEventEx> events;
    ASSERT_EQ(graph.QueryInterface(&events.p), S_OK);
    // A null window means no window message is sent; the events must still be queued for GetEvent.
    EXPECT_EQ(events->SetNotifyWindow(nullptr, 0x401, 0), S_OK);
    // 7 and 8 differ, so swapped parameters would be noticed.
    sink->NotifyEvent(c.code, 7, 8);
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(p1, 7);
    EXPECT_EQ(p2, 8);
    LONG waited = 0;
    EXPECT_EQ(events->WaitForCompletion(0, &waited), S_OK);
    EXPECT_EQ(waited, c.code);
  }
}

// A filter that raises events with copies of its data.
class CCopyRaiser : public CBaseFilter {
 public:
  CCopyRaiser() : CBaseFilter(kEventSinkClsid) {}
  using CBaseFilter::NotifyEventCopy;
};

// The data has to be copied at the time of the call. The same buffer is overwritten between the
// two events, yet the first must still read "first" when both are fetched afterwards.
TEST(GraphEventTest, EventCopiesKeepWhatWasRaisedAndAreFreedOnce) {
  auto graph = MakeEventGraph();
  auto raiser = Own(new CCopyRaiser);
  // All 8 bytes are passed each time, so the terminator travels along and the copies can be
  // compared as strings; "second" needs 7 of them.
  char text[8] = "first";
  // Outside a graph nothing is queued.
  EXPECT_FALSE(raiser->NotifyEventCopy(0xC010, 1, text, sizeof text));
  ASSERT_EQ(graph->AddFilter(raiser, u"Raiser"), S_OK);
  EXPECT_TRUE(raiser->NotifyEventCopy(0xC010, 1, text, sizeof text));
  std::strcpy(text, "second");
  EXPECT_TRUE(raiser->NotifyEventCopy(0xC010, 2, text, sizeof text));
  // One more that nobody fetches: it goes with the graph.
  EXPECT_TRUE(raiser->NotifyEventCopy(0xC010, 3, text, sizeof text));

  CComPtr<IMediaEventEx> events;
  ASSERT_EQ(graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p)), S_OK);
  LONG code = 0;
  LONG_PTR first1 = 0, first2 = 0, second1 = 0, second2 = 0;
  ASSERT_EQ(events->GetEvent(&code, &first1, &first2, 0), S_OK);
  ASSERT_EQ(events->GetEvent(&code, &second1, &second2, 0), S_OK);
  EXPECT_EQ(code, 0xC010);
  EXPECT_STREQ(reinterpret_cast<const char*>(first2), "first");
  EXPECT_STREQ(reinterpret_cast<const char*>(second2), "second");
  // A different address shows that the event carries a copy and not the caller's buffer.
  EXPECT_NE(first2, reinterpret_cast<LONG_PTR>(text));
  EXPECT_EQ(events->FreeEventParams(code, first1, first2), S_OK);
  // A second free of the same event and a parameter the graph never gave
  // out do nothing.
  EXPECT_EQ(events->FreeEventParams(code, first1, first2), S_OK);
  EXPECT_EQ(events->FreeEventParams(code, 0, reinterpret_cast<LONG_PTR>(text)), S_OK);
  EXPECT_EQ(events->FreeEventParams(code, second1, second2), S_OK);
}

// A filter with two pins is registered and read back from the registry, registered again with one
// pin, refused with a bad pin name and finally removed.
TEST(FilterRegistrationTest, TheLegacyLayoutUnderTheClassKey) {
  using corvala::registry::ReadDword;
  using corvala::registry::ReadString;
  constexpr CLSID kClsid = MakeGuid("{5B0E8D3C-1A2F-4C6E-8B7D-9E0F1A2B3C44}");
  const std::string key = "CLSID\\" + FormatGuid(kClsid);
  AMOVIESETUP_FILTER setup{kClsid, "Probe", MERIT_NORMAL, {}};
  // "In" has only its second flag set, read back below as AllowedZero 1 with Direction and
  // AllowedMany 0. "Out" sets the first and third, read back as Direction 1 and AllowedMany 1.
  setup.pins.push_back({"In", false, true, false, "Out", {{MEDIATYPE_Video, MEDIASUBTYPE_RGB32}, {MEDIATYPE_Audio, GUID_NULL_TYPE}}});
  setup.pins.push_back({"Out", true, false, true, "", {{MEDIATYPE_Stream, GUID_NULL_TYPE}}});
  ASSERT_EQ(RegisterFilterSetup(setup), S_OK);
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, key.c_str(), "Merit"), MERIT_NORMAL);
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, (key + "\\Pins\\In").c_str(), "Direction"), 0u);
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, (key + "\\Pins\\In").c_str(), "AllowedZero"), 1u);
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, (key + "\\Pins\\In").c_str(), "AllowedMany"), 0u);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\Pins\\In").c_str(), "ConnectsToPin"), "Out");
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, (key + "\\Pins\\Out").c_str(), "Direction"), 1u);
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, (key + "\\Pins\\Out").c_str(), "AllowedMany"), 1u);
  // Any failure to open counts as absent. The handle is closed before answering, so the test holds
  // no key open when the registration is later replaced or removed.
  auto exists = [](const std::string& path) {
    HKEY opened = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
  };
  const std::string inTypes = key + "\\Pins\\In\\Types\\";
  // A media type becomes a key for its major type with the subtype as a key beneath it. A null
  // subtype is written out as the zero GUID, not left out.
  EXPECT_TRUE(exists(inTypes + FormatGuid(MEDIATYPE_Video) + "\\" + FormatGuid(MEDIASUBTYPE_RGB32)));
  EXPECT_TRUE(exists(inTypes + FormatGuid(MEDIATYPE_Audio) + "\\" + FormatGuid(GUID_NULL_TYPE)));

  // Registering again with fewer pins leaves no pin of before.
  setup.pins.pop_back();
  ASSERT_EQ(RegisterFilterSetup(setup), S_OK);
  EXPECT_FALSE(exists(key + "\\Pins\\Out"));
  EXPECT_TRUE(exists(key + "\\Pins\\In"));
  // A pin name that would make a deeper key is refused.
  setup.pins.push_back({"A\\B", true, false, false, "", {}});
  EXPECT_EQ(RegisterFilterSetup(setup), E_INVALIDARG);

  ASSERT_EQ(UnregisterFilterSetup(kClsid), S_OK);
  EXPECT_FALSE(ReadDword(HKEY_CLASSES_ROOT, key.c_str(), "Merit"));
  EXPECT_FALSE(exists(key + "\\Pins"));
  // Removing a class that is already gone succeeds, so cleanup may be repeated.
  EXPECT_EQ(UnregisterFilterSetup(kClsid), S_OK);
}

// The graph offers IMediaSeeking itself and hands the calls on to a filter. While no filter seeks
// it answers E_NOTIMPL; later the filter added first does not seek and must be passed over for the
// second.
TEST(GraphSeekingTest, TheFirstSeekingFilterAnswers) {
  auto graph = MakeEventGraph();
  CComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(graph.QueryInterface(&seeking.p), S_OK);
  LONGLONG value = -1;
  EXPECT_EQ(seeking->GetDuration(&value), E_NOTIMPL);
  EXPECT_EQ(seeking->GetCurrentPosition(&value), E_NOTIMPL);

  auto mute = Own(new CTickSource(1));
  // Cleared before the filter joins the graph, so the graph never meets it as one that seeks.
  mute->seeks = false;
  auto source = Own(new CTickSource(1));
  ASSERT_TRUE(SUCCEEDED(graph->AddFilter(mute, u"Mute")));
  ASSERT_TRUE(SUCCEEDED(graph->AddFilter(source, u"Source")));
  EXPECT_EQ(seeking->GetDuration(&value), S_OK);
  EXPECT_EQ(value, 50'000'000);
  EXPECT_EQ(seeking->GetCurrentPosition(&value), S_OK);
  EXPECT_EQ(value, 1234);
  LONGLONG zero = 0;
  EXPECT_EQ(seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  // The seeking source went from 1234 to 0 while the other kept 1234, so the call reached only the
  // filter that answers for the graph.
  EXPECT_EQ(source->position, 0);
  EXPECT_EQ(mute->position, 1234);
}

// A file source for the test: opens existing files only.
class CFileProbe : public CSource, public IFileSourceFilter {
 public:
  CFileProbe() : CSource(kFileProbeClsid) {}
  CORVALA_FORWARD_UNKNOWN
  HRESULT Load(const char16_t* fileName, const AM_MEDIA_TYPE*) override {
    const std::u16string name = fileName;
    // The name is stored after this check, so a failed Load leaves the filter as it was; with
    // nothing loaded yet, GetCurFile answers E_FAIL.
    if (!std::filesystem::exists(std::filesystem::path(name))) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    m_name = name;
    return S_OK;
  }
  HRESULT GetCurFile(std::u16string* fileName, AM_MEDIA_TYPE* mt) override {
    if (m_name.empty()) return E_FAIL;
    *fileName = m_name;
    if (mt) *mt = EventStreamType();
    return S_OK;
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    if (riid == IID_IFileSourceFilter) return static_cast<IFileSourceFilter*>(this);
    return CSource::QueryExtraInterface(riid);
  }

 private:
  std::u16string m_name;
};

// A factory for CFileProbe is registered under CLSID_AsyncReader, so that AddSourceFilter creates
// the probe when it looks for a file reader. The graph must load the path into it, add it under
// the given name and return that same filter.
TEST(GraphSourceTest, AddSourceFilterOpensTheFileAndNamesTheFilter) {
  class CProbeFactory final : public CComObjectBase<CProbeFactory, IClassFactory> {
   public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) override {
      // The temporary pointer lets go at the end of the statement. By then a successful
      // QueryInterface has added the caller's reference; after a failure nothing else holds the
      // filter and it is destroyed.
      return Own(new CFileProbe())->QueryInterface(riid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
  };
  CComPtr<IClassFactory> factory = CProbeFactory::Make();
  DWORD cookie = 0;
  // Multiple use keeps the factory available after its first object, which matters because the
  // test asks for a second source with the missing file.
  ASSERT_EQ(CoRegisterClassObject(CLSID_AsyncReader, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  const auto file = corvala::testing::MakeTempDir("graph_source") / "part.mpg";
  // The temporary stream closes at the end of the statement. The content does not matter, since
  // Load checks only that the file exists.
  std::ofstream(file) << "x";

  auto graph = MakeEventGraph();
  const std::u16string path = file.u16string();
  CComPtr<IBaseFilter> source;
  ASSERT_EQ(graph->AddSourceFilter(path.c_str(), u"Source Filter", &source.p), S_OK);
  CComPtr<IBaseFilter> found;
  ASSERT_EQ(graph->FindFilterByName(u"Source Filter", &found.p), S_OK);
  EXPECT_EQ(found.p, source.p);
  CComPtr<IFileSourceFilter> fileSource;
  ASSERT_EQ(source.QueryInterface(&fileSource.p), S_OK);
  std::u16string name;
  AM_MEDIA_TYPE mt;
  ASSERT_EQ(fileSource->GetCurFile(&name, &mt), S_OK);
  EXPECT_EQ(name, path);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_MPEG1System);

  // A missing file: its failure, nothing added.
  CComPtr<IBaseFilter> none;
  const std::u16string missing = (file.parent_path() / "gone.mpg").u16string();
  EXPECT_EQ(graph->AddSourceFilter(missing.c_str(), u"Other", &none.p), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(none);
  CComPtr<IBaseFilter> other;
  EXPECT_EQ(graph->FindFilterByName(u"Other", &other.p), VFW_E_NOT_FOUND);
  // Registrations are process-wide, so the factory is withdrawn before other tests ask for this
  // class.
  CoRevokeClassObject(cookie);
}

TEST(GraphPinEnumeratorTest, PinsInIndexOrderWithSkipAndReset) {
  auto sink = Own(new CEndSink());
  CComPtr<IEnumPins> pins;
  ASSERT_EQ(CreatePinEnumerator(sink, &pins.p), S_OK);
  IPin* got[2] = {nullptr, nullptr};
  ULONG fetched = 0;
  // The sink has a single pin, so a request for two answers S_FALSE but still delivers one, and
  // `fetched` tells how many entries of the array are valid.
  EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  // Next hands out a reference. The smart pointer takes its own first, and then the one from Next
  // is given back; the other order could release the pin too early.
  CComPtr<IPin> first(got[0]);
  got[0]->Release();
  EXPECT_EQ(first.p, PinAt(sink, 0).p);
  EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Skip(1), S_FALSE);
  EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(CreatePinEnumerator(nullptr, &pins.p), E_POINTER);
}

// Follows one name through the table: unknown, registered, found, bound, registered twice, and
// unknown again once both cookies are revoked.
TEST(RunningObjectTableTest, ItemMonikersRegisterFindAndRevoke) {
  CComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, &table.p), S_OK);
  auto graph = MakeEventGraph();
  CComPtr<IMoniker> name;
  ASSERT_EQ(CreateItemMoniker(u"!", u"FilterGraph 0000abcd pid 00000042", &name.p), S_OK);
  std::u16string display;
  ASSERT_EQ(name->GetDisplayName(nullptr, nullptr, &display), S_OK);
  EXPECT_EQ(display, u"!FilterGraph 0000abcd pid 00000042");

  EXPECT_EQ(table->IsRunning(name), S_FALSE);
  DWORD cookie = 0;
  ASSERT_EQ(table->Register(0, graph, name, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(table->IsRunning(name), S_OK);
  CComPtr<IUnknown> object;
  ASSERT_EQ(table->GetObject(name, &object.p), S_OK);
  CComPtr<IUnknown> identity;
  // Two COM pointers are known to belong to one object when their IUnknown pointers are equal, so
  // the graph is asked for its IUnknown before comparing.
  graph.QueryInterface(&identity.p);
  EXPECT_EQ(object.p, identity.p);
  CComPtr<IMediaControl> bound;
  // Binding finds the graph through the table and then queries it, so it can ask for an interface
  // other than the one registered.
  EXPECT_EQ(name->BindToObject(nullptr, nullptr, IID_IMediaControl, reinterpret_cast<void**>(&bound.p)), S_OK);

  DWORD second = 0;
  EXPECT_EQ(table->Register(0, graph, name, &second), MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(second, cookie);
  // Each entry has its own cookie, so this leaves the first entry in place. The table outlives the
  // test, and an entry left behind would keep the graph alive and the name taken.
  EXPECT_EQ(table->Revoke(second), S_OK);
  EXPECT_EQ(table->Revoke(cookie), S_OK);
  // A cookie is used up by its first Revoke.
  EXPECT_EQ(table->Revoke(cookie), E_INVALIDARG);
  EXPECT_EQ(table->IsRunning(name), S_FALSE);
  CComPtr<IUnknown> gone;
  EXPECT_EQ(table->GetObject(name, &gone.p), MK_E_UNAVAILABLE);
  EXPECT_EQ(table->Register(0, nullptr, name, &cookie), E_INVALIDARG);
}

}  // namespace

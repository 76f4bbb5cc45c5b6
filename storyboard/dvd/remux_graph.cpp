/*
 * Builds and runs a DirectShow graph that splits an MPEG file into video and sound and feeds both
 * to a given muxer filter. Run builds a new graph from the stored path, window and muxer, rewinds
 * it and starts it, so a disc kind must be set before Run to affect that graph. The window is told
 * when events wait, and GetEvent takes them from the queue. GetProgress reads the position through
 * the seeking interface that Run keeps. Stop halts the graph and releases it, after which Run can
 * build another.
 */
#include "storyboard/dvd/remux_graph.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "idl/messages.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/graph/filter_graph.h"
#include "idl/dvd_author.h"
#include "platform/graph/running_object_table.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "platform/win/text.h"


namespace {

// Disc kind -> muxer preset.
struct RemuxDiscPreset {
  LONG kind;
  LONG preset;
};
// Kinds may share a preset: 1 and 3 both select 4. A kind not listed is refused and leaves the
// earlier choice in place.
constexpr RemuxDiscPreset kRemuxDiscPresets[] = {{1, 4}, {2, 8}, {3, 4}, {4, 3}, {5, 1}};
constexpr LONG kRemuxVcdPreset = 1;

// A failure to enumerate or to find the pin both end up in *result, with a null pin returned.
CComPtr<IPin> RemuxFindPin(IBaseFilter* filter, int limit, int index, PIN_DIRECTION direction, HRESULT* result) {
  CComPtr<IEnumPins> pins;
  *result = CreatePinEnumerator(filter, &pins.p);
  CComPtr<IPin> pin;
  if (SUCCEEDED(*result)) *result = FindPin(pins, limit, index, direction, &pin.p);
  return pin;
}

class CDShowRemuxGraph final : public CComObjectBase<CDShowRemuxGraph, IDShowRemuxGraph> {
 public:
  // The setters' results can be ignored because CreateRemuxGraph has already refused null
  // arguments.
  CDShowRemuxGraph(IBaseFilter* muxer, const char* path, HWND window) {
    SetFile(path);
    SetNotifyWnd(window);
    SetMuxer(muxer);
  }
  ~CDShowRemuxGraph() override { TearDown(); }

  HRESULT SetFile(const char* path) override {
    if (!path) return E_INVALIDARG;
    m_path = path;
    return S_OK;
  }

  HRESULT SetNotifyWnd(HWND window) override {
    if (!window) return E_INVALIDARG;
    m_window = window;
    return S_OK;
  }

  HRESULT SetMuxer(IBaseFilter* muxer) override {
    if (!muxer) return E_INVALIDARG;
    m_muxer = muxer;
    return S_OK;
  }

  HRESULT SetDiscKind(LONG kind) override {
    for (const RemuxDiscPreset& entry : kRemuxDiscPresets) {
      if (entry.kind == kind) {
        m_preset = entry.preset;
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

  HRESULT Run() override {
    HRESULT hr = Build();
    if (FAILED(hr)) return hr;
    CComPtr<IMediaControl> control;
    hr = m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control.p));
    if (FAILED(hr)) return hr;
    m_seeking.Release();
    m_duration = 0;
    if (SUCCEEDED(m_graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_seeking.p))) && m_seeking) {
      // The duration is read once here and kept for GetProgress; it stays 0 when the graph cannot
      // tell it.
      LONGLONG duration = 0;
      if (SUCCEEDED(m_seeking->GetDuration(&duration))) m_duration = duration;
      LONGLONG start = 0;
      // Moves the start to zero and leaves the stop position alone. The result is ignored, so a
      // graph that cannot seek still runs.
      m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    return control->Run();
  }

  HRESULT Stop() override {
    if (!m_graph) return E_FAIL;
    CComPtr<IMediaControl> control;
    HRESULT hr = m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control.p));
    if (FAILED(hr)) return hr;
    // A stop waits for the streaming threads: the window shows the wait
    // cursor meanwhile.
    CWindow* window = CWindow::FromHandle(m_window);
    if (window) window->SetCursor(IDC_WAIT);
    hr = control->Stop();
    if (window) window->SetCursor(IDC_ARROW);
    // After a failed stop the graph is kept, so Stop can be called again.
    if (FAILED(hr)) return hr;
    TearDown();
    return S_OK;
  }

  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override {
    if (!m_graph) return E_FAIL;
    CComPtr<IMediaEventEx> events;
    if (FAILED(m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p))) || !events) {
      return E_ABORT;
    }
    LONG eventCode = 0;
    LONG_PTR first = 0, second = 0;
    const HRESULT hr = events->GetEvent(&eventCode, &first, &second, timeoutMs);
    if (hr == S_OK) {
      // The parameters are freed before they are handed out, so callers may use them as plain
      // values but must not follow them as pointers.
      events->FreeEventParams(eventCode, first, second);
      if (code) *code = eventCode;
      if (param1) *param1 = first;
      if (param2) *param2 = second;
    }
    return hr;
  }

  HRESULT GetProgress(LONGLONG* current, LONGLONG* duration) override {
    // Without a seeking interface both outputs stay untouched and the call still succeeds, so
    // callers should set them beforehand.
    if (m_seeking) {
      LONGLONG position = 0;
      if (current && SUCCEEDED(m_seeking->GetCurrentPosition(&position))) *current = position;
      if (duration) *duration = m_duration;
    }
    return S_OK;
  }

 private:
  // The table entry goes first, so no lookup can find a graph already released. The seeking
  // interface is also a reference to the graph and would keep it alive if it stayed. Calling this
  // with nothing built is harmless.
  void TearDown() {
    if (m_cookie != 0) {
      CComPtr<IRunningObjectTable> table;
      if (SUCCEEDED(GetRunningObjectTable(0, &table.p)) && table) table->Revoke(m_cookie);
      m_cookie = 0;
    }
    m_seeking.Release();
    m_graph.Release();
  }

  HRESULT Build() {
    TearDown();
    RegisterFilterGraphClass();
    // The graph stays local until every step has succeeded. Each early return therefore releases
    // it, and the other methods see a complete graph or none.
    CComPtr<IGraphBuilder> graph;
    HRESULT hr = CobindCoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                        reinterpret_cast<void**>(&graph.p));
    if (FAILED(hr)) return hr;

    // Source, and whether it holds MPEG-2 packs.
    const std::u16string path = Utf8ToUtf16(m_path);
    CComPtr<IBaseFilter> source;
    hr = graph->AddSourceFilter(path.c_str(), u"Source Filter", &source.p);
    if (FAILED(hr)) return hr;
    m_mpeg2 = 0;
    CComPtr<IFileSourceFilter> file;
    if (SUCCEEDED(source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file.p))) && file) {
      std::u16string name;
      AM_MEDIA_TYPE type;
      // When the type cannot be read, the flag stays 0 and the MPEG-1 splitter is used.
      if (SUCCEEDED(file->GetCurFile(&name, &type))) m_mpeg2 = type.subtype == MEDIASUBTYPE_MPEG2_PROGRAM ? 1 : 0;
    }
    // The limit of 1 means that the source's very first pin must be an output.
    CComPtr<IPin> sourceOut = RemuxFindPin(source, 1, 0, PINDIR_OUTPUT, &hr);
    if (FAILED(hr)) return hr;

    // Disc kind 5 selects preset 1, so an MPEG-2 source with that kind ends here with its own
    // error code, before any splitter is made.
    if (m_mpeg2 && m_preset == kRemuxVcdPreset) return E_REMUX_MPEG2_ON_VCD;

    // Splitter of the source's kind.
    CComPtr<IBaseFilter> splitter;
    hr = CobindCoCreateInstance(m_mpeg2 ? CLSID_MMSPLITTER : CLSID_MPEG1Splitter, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&splitter.p));
    if (FAILED(hr)) return hr;
    hr = graph->AddFilter(splitter, m_mpeg2 ? u"MPEG2 Splitter" : u"MPEG1 Splitter");
    if (FAILED(hr)) return hr;
    CComPtr<IPin> splitterIn = RemuxFindPin(splitter, 3, 0, PINDIR_INPUT, &hr);
    if (FAILED(hr)) return hr;
    hr = graph->ConnectDirect(sourceOut, splitterIn, nullptr);
    if (FAILED(hr)) return hr;
    CComPtr<IPin> first = RemuxFindPin(splitter, 3, 0, PINDIR_OUTPUT, &hr);
    if (FAILED(hr)) return hr;
    // The second output has its own result because its absence is no error: a file with one stream
    // leaves this pin null.
    HRESULT secondResult = S_OK;
    CComPtr<IPin> second = RemuxFindPin(splitter, 3, 1, PINDIR_OUTPUT, &secondResult);
    std::u16string firstName;
    hr = first->QueryName(&firstName);
    if (FAILED(hr)) return hr;
    std::string upper;
    // Folding ASCII letters to upper case makes the search ignore case, so "Video" matches. Other
    // characters become '?', which keeps the argument within the range toupper accepts.
    for (char16_t c : firstName) upper += static_cast<char>(std::toupper(c < 0x80 ? static_cast<int>(c) : '?'));
    // Only the first pin's name is examined. Without "VIDEO" in it, the first pin is taken as
    // sound and the second as video.
    const bool firstIsVideo = upper.find("VIDEO") != std::string::npos;
    IPin* video = firstIsVideo ? first.p : second.p;
    IPin* audio = firstIsVideo ? second.p : first.p;

    // The authoring filter: video on input 0, sound on input 1. A failure
    // from here on lets the graph go, which disconnects and releases the
    // muxer again, so a later build can add it.
    hr = graph->AddFilter(m_muxer, u"Muxer Filter");
    if (FAILED(hr)) return hr;
    CComPtr<IPin> muxerVideo = RemuxFindPin(m_muxer, 3, 0, PINDIR_INPUT, &hr);
    if (FAILED(hr)) return hr;
    hr = graph->ConnectDirect(video, muxerVideo, nullptr);
    if (FAILED(hr)) return hr;
    if (audio) {
      CComPtr<IPin> muxerAudio = RemuxFindPin(m_muxer, 3, 1, PINDIR_INPUT, &hr);
      if (FAILED(hr)) return hr;
      hr = graph->ConnectDirect(audio, muxerAudio, nullptr);
      if (FAILED(hr)) return hr;
    }

    // The preset is -1 until a disc kind is set; the muxer then keeps the settings it came with.
    if (m_preset >= 0) {
      // The record is the filter's own; the graph reads it cleared and
      // hands it back unchanged.
      CComPtr<IDVDMuxPreset> presets;
      hr = m_muxer->QueryInterface(IID_IDVDMuxPreset, reinterpret_cast<void**>(&presets.p));
      if (FAILED(hr)) return hr;
      DVDMuxPresetRecord record;
      hr = presets->GetPreset(m_preset, &record);
      if (SUCCEEDED(hr)) hr = presets->SetPreset(&record);
      if (FAILED(hr)) return hr;
    }

    CComPtr<IMediaEventEx> events;
    hr = graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events.p));
    if (SUCCEEDED(hr)) hr = events->SetNotifyWindow(m_window, WM_DVDOUT_START, 0);
    if (FAILED(hr)) return hr;

    // Done after the last step that can fail, so a failed build leaves no entry in the table.
    Register(graph);
    m_graph = graph;
    return S_OK;
  }

  // Best effort: a tool can find the running graph by its name.
  void Register(IGraphBuilder* graph) {
    CComPtr<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, &table.p)) || !table) return;
    char item[64];
    // The pointer is cut to its low 32 bits to fit the eight digits; a process id of 4660 appears
    // as "00001234".
    std::snprintf(item, sizeof item, "FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(graph)), static_cast<unsigned>(::getpid()));
    CComPtr<IMoniker> moniker;
    if (FAILED(CreateItemMoniker(u"!", Utf8ToUtf16(item).c_str(), &moniker.p))) return;
    DWORD cookie = 0;
    // The cookie is kept only on success, since TearDown reads 0 as nothing to revoke.
    if (SUCCEEDED(table->Register(0, graph, moniker, &cookie))) m_cookie = cookie;
  }

  std::string m_path;
  HWND m_window = nullptr;
  DWORD m_cookie = 0;
  CComPtr<IBaseFilter> m_muxer;
  CComPtr<IGraphBuilder> m_graph;
  CComPtr<IMediaSeeking> m_seeking;
  LONG m_mpeg2 = 0;
  LONG m_preset = -1;
  LONGLONG m_duration = 0;
};

}  // namespace

HRESULT CreateRemuxGraph(IBaseFilter* muxer, const char* sourcePath, HWND notifyWnd, IDShowRemuxGraph** out) {
  if (!muxer || !sourcePath || !notifyWnd || !out) return E_INVALIDARG;
  *out = nullptr;
  return CDShowRemuxGraph::Create(IID_IDShowRemuxGraph, reinterpret_cast<void**>(out), muxer, sourcePath, notifyWnd);
}

// The index counts pins of the wanted direction from 0, while the limit counts pins of both
// directions. With pins in, out, out, asking for output 1 with limit 3 passes the input and the
// first output, then returns the third pin; limit 2 would give E_FAIL. The caller owns the
// reference to the returned pin.
HRESULT FindPin(IEnumPins* pins, int limit, int index, PIN_DIRECTION direction, IPin** pin) {
  if (!pins || !pin) return E_POINTER;
  *pin = nullptr;
  // Starts from the first pin wherever an earlier search left the enumerator.
  pins->Reset();
  int counters[2] = {0, 0};
  for (int taken = 0; taken < limit; ++taken) {
    IPin* next = nullptr;
    ULONG fetched = 0;
    const HRESULT hr = pins->Next(1, &next, &fetched);
    if (FAILED(hr)) return hr;
    if (hr != S_OK || fetched == 0 || !next) return E_FAIL;
    PIN_DIRECTION got = PINDIR_INPUT;
    // The direction indexes the two counters, so a pin that reports neither value is passed over
    // uncounted, though it still uses up one of the limit.
    if (SUCCEEDED(next->QueryDirection(&got)) && (got == PINDIR_INPUT || got == PINDIR_OUTPUT)) {
      if (got == direction && counters[got] == index) {
        *pin = next;
        return S_OK;
      }
      ++counters[got];
    }
    // Pins that do not match give back the reference Next added; the match returns above and keeps
    // its own.
    next->Release();
  }
  return E_FAIL;
}

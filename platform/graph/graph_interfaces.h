#pragma once
// The interfaces of the filter graph: samples and their allocators, pins,
// filters, the graph manager with its control and completion events, the
// file sink of writer filters and the set-value configuration of encoder
// filters.
//
// Data flows by push: an output pin takes a sample from the allocator
// agreed at connection, fills it and hands it to the connected input pin's
// Receive on its own thread (a source's streaming thread, or the thread
// that delivered to an in-place filter). EndOfStream follows the last
// sample. Filters with input pins and no output pin report EC_COMPLETE to
// their graph once every input has ended.

#include <string>

#include "platform/com/unknown.h"
#include "platform/graph/media_types.h"
#include "platform/win/types.h"

enum FILTER_STATE : LONG { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION : LONG { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
using OAFilterState = LONG;

// Result codes of the graph.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT VFW_E_NO_ALLOCATOR = static_cast<HRESULT>(0x8004020Au);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NOT_COMMITTED = static_cast<HRESULT>(0x80040211u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);
constexpr HRESULT VFW_E_DUPLICATE_NAME = static_cast<HRESULT>(0x8004023Au);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT VFW_E_SIZENOTSET = static_cast<HRESULT>(0x80040212u);

// Event codes. The graph passes EC_COMPLETE on once every rendering filter
// reported it; the others as they come.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;

struct IBaseFilter;
struct IFilterGraph;

struct ALLOCATOR_PROPERTIES {
  LONG cBuffers = 0;
  LONG cbBuffer = 0;
  LONG cbAlign = 0;
  LONG cbPrefix = 0;
};

struct IMediaSample : IUnknown {
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual LONG GetSize() = 0;
  // Null start: the sample has no time (VFW_E_SAMPLE_TIME_NOT_SET).
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  virtual HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) = 0;
  virtual HRESULT IsSyncPoint() = 0;
  virtual HRESULT SetSyncPoint(BOOL sync) = 0;
  virtual LONG GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(LONG length) = 0;
};
constexpr IID IID_IMediaSample = MakeGuid("{56A8689A-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IMediaSample, IID_IMediaSample);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = static_cast<HRESULT>(0x80040249u);

struct IMemAllocator : IUnknown {
  // The allocator grants what it can; `actual` says what it granted.
  virtual HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT Commit() = 0;
  // Wakes every GetBuffer waiting and refuses later ones until Commit.
  virtual HRESULT Decommit() = 0;
  // Waits for a free buffer; VFW_E_NOT_COMMITTED while decommitted.
  virtual HRESULT GetBuffer(IMediaSample** sample) = 0;
};
constexpr IID IID_IMemAllocator = MakeGuid("{56A8689C-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IMemAllocator, IID_IMemAllocator);

struct IPin : IUnknown {
  // Output pins: connects to `receivePin` with `mt` or, when null, with the
  // first of this pin's types the receiver accepts; then agrees on the
  // allocator.
  virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) = 0;
  // Input pins: accepts or refuses a connection offered by `connector`.
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
  // This side only; S_FALSE when it was not connected.
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT QueryFilter(IBaseFilter** filter) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
  virtual HRESULT QueryName(std::u16string* name) = 0;
  // The types the pin offers, by position (VFW_S_NO_MORE_ITEMS past the
  // last, E_INVALIDARG for a negative one).
  virtual HRESULT GetMediaTypeAt(int position, AM_MEDIA_TYPE* mt) = 0;
  // Input pins: the allocator the pin proposes and the one agreed on.
  virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* allocator) = 0;
  // Input pins: one sample, and the end of the stream.
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  virtual HRESULT EndOfStream() = 0;
};
constexpr IID IID_IPin = MakeGuid("{56A86891-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IPin, IID_IPin);

struct IEnumPins : IUnknown {
  // Up to `count` pins (referenced); S_FALSE when fewer were left.
  virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
};
constexpr IID IID_IEnumPins = MakeGuid("{56A86892-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IEnumPins, IID_IEnumPins);

struct IBaseFilter : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  virtual HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
  virtual int GetPinCount() = 0;
  virtual HRESULT GetPin(int index, IPin** pin) = 0;
  virtual HRESULT FindPin(const char16_t* name, IPin** pin) = 0;
  virtual HRESULT QueryFilterName(std::u16string* name) = 0;
  // Called by the graph when the filter is added (graph and name) and
  // removed (null, null). The filter keeps no reference on the graph.
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const char16_t* name) = 0;
};
constexpr IID IID_IBaseFilter = MakeGuid("{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IBaseFilter, IID_IBaseFilter);

struct IEnumFilters : IUnknown {
  // Up to `count` filters (referenced); S_FALSE when fewer were left.
  virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
};
constexpr IID IID_IEnumFilters = MakeGuid("{56A86893-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IEnumFilters, IID_IEnumFilters);

struct IFilterGraph : IUnknown {
  // Adds a filter under a name unique in the graph (a taken name gets a
  // number; VFW_S_DUPLICATE_NAME). The graph holds a reference.
  virtual HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  // A snapshot of the filters in the order they were added.
  virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
  virtual HRESULT FindFilterByName(const char16_t* name, IBaseFilter** filter) = 0;
  // Connects two pins of filters in this graph, without intermediate filters.
  virtual HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* mt) = 0;
  // Disconnects one side of a connection.
  virtual HRESULT Disconnect(IPin* pin) = 0;
};
constexpr IID IID_IFilterGraph = MakeGuid("{56A8689F-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IFilterGraph, IID_IFilterGraph);
constexpr HRESULT VFW_S_DUPLICATE_NAME = 0x0004022D;

struct IGraphBuilder : IFilterGraph {
  // Creates the file source (CLSID_AsyncReader), opens `fileName` in it
  // (its failure is returned and nothing is added) and adds it as
  // `filterName`; the caller owns *filter.
  virtual HRESULT AddSourceFilter(const char16_t* fileName, const char16_t* filterName, IBaseFilter** filter) = 0;
};
constexpr IID IID_IGraphBuilder = MakeGuid("{56A868A9-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IGraphBuilder, IID_IGraphBuilder);

struct IMediaControl : IUnknown {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // The graph's state; VFW_S_STATE_INTERMEDIATE when a filter has not
  // reached it within `timeoutMs` (INFINITE waits).
  virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) = 0;
};
constexpr IID IID_IMediaControl = MakeGuid("{56A868B1-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IMediaControl, IID_IMediaControl);

struct IMediaEventSink : IUnknown {
  virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};
constexpr IID IID_IMediaEventSink = MakeGuid("{56A868A2-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IMediaEventSink, IID_IMediaEventSink);

// Events whose parameter 2 is a copy of the raiser's data that the event
// owns: a block of the task allocator (platform/com/task_memory.h) handed
// over with the call. The graph frees it in FreeEventParams after GetEvent
// handed the event out, or with the graph when nobody fetched it; on a
// failure the caller keeps the block.
struct IMediaEventCopySink : IUnknown {
  virtual HRESULT NotifyCopy(LONG code, LONG_PTR param1, void* param2) = 0;
};
constexpr IID IID_IMediaEventCopySink = MakeGuid("{3B0D5E6A-8C41-4E9F-B2D7-61A4C9E0F5B3}");
CORVALA_DECLARE_IID(IMediaEventCopySink, IID_IMediaEventCopySink);

// A renderer's report that a sample came late (or early: negative).
struct Quality {
  int Type = 0;  // 0 famine, 1 flood
  LONG Proportion = 1000;
  REFERENCE_TIME Late = 0;
  REFERENCE_TIME TimeStamp = 0;
};
// Asked of an output pin by the pin it feeds.
struct IQualityControl : IUnknown {
  virtual HRESULT Notify(IBaseFilter* self, Quality quality) = 0;
  virtual HRESULT SetSink(IQualityControl* sink) = 0;
};
constexpr IID IID_IQualityControl = MakeGuid("{56A868A5-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IQualityControl, IID_IQualityControl);

struct IMediaEvent : IUnknown {
  // Waits until every rendering filter (inputs, no outputs) reported
  // EC_COMPLETE, or an error ended the run (EC_ERRORABORT); E_ABORT after
  // `timeoutMs` (INFINITE waits). VFW_E_WRONG_STATE while stopped.
  virtual HRESULT WaitForCompletion(LONG timeoutMs, LONG* code) = 0;
};
constexpr IID IID_IMediaEvent = MakeGuid("{56A868B6-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IMediaEvent, IID_IMediaEvent);

struct IMediaEventEx : IMediaEvent {
  // The next event within `timeoutMs` (INFINITE waits); E_ABORT when none
  // came. Each event is handed out once.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
  // Frees what an event's parameters own: the copy of an event raised
  // through IMediaEventCopySink (once; nothing for other events).
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
  // Posts `message` (wParam 0, lParam `instance`) to `window` for each event
  // queued; a null window stops the notices.
  virtual HRESULT SetNotifyWindow(HWND window, UINT message, LONG_PTR instance) = 0;
};
constexpr IID IID_IMediaEventEx = MakeGuid("{56A868C0-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IMediaEventEx, IID_IMediaEventEx);

// Position flags of SetPositions.
constexpr DWORD AM_SEEKING_NoPositioning = 0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;

// Positions in 100-ns units from the start of the media.
struct IMediaSeeking : IUnknown {
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  // Only the current position is taken; the stop stays at the end.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
};
constexpr IID IID_IMediaSeeking = MakeGuid("{36B73880-C2C8-11CF-8B46-00805F6CEF60}");
CORVALA_DECLARE_IID(IMediaSeeking, IID_IMediaSeeking);

// A source filter that reads a file.
struct IFileSourceFilter : IUnknown {
  // Opens the file; `mt` (may be null) overrides the type found in it.
  virtual HRESULT Load(const char16_t* fileName, const AM_MEDIA_TYPE* mt) = 0;
  // The file's name and the type its output pin offers; E_FAIL before Load.
  virtual HRESULT GetCurFile(std::u16string* fileName, AM_MEDIA_TYPE* mt) = 0;
};
constexpr IID IID_IFileSourceFilter = MakeGuid("{56A868A6-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IFileSourceFilter, IID_IFileSourceFilter);

// Random access to a source's bytes, asked of its output pin by the parser
// connected to it (the parser then pulls on its own thread).
struct IAsyncReader : IUnknown {
  // Reads `length` bytes at `position`; S_FALSE when fewer were there (the
  // rest of `buffer` is zeroed).
  virtual HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) = 0;
  virtual HRESULT Length(LONGLONG* total, LONGLONG* available) = 0;
};
constexpr IID IID_IAsyncReader = MakeGuid("{56A868AA-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IAsyncReader, IID_IAsyncReader);

// The file source and the MPEG splitters (program streams; system streams).
constexpr CLSID CLSID_AsyncReader = MakeGuid("{E436EBB5-524F-11CE-9F53-0020AF0BA770}");
constexpr CLSID CLSID_MMSPLITTER = MakeGuid("{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}");
constexpr CLSID CLSID_MPEG1Splitter = MakeGuid("{336475D0-942A-11CE-A870-00AA002FEAB5}");

constexpr CLSID CLSID_FilterGraph = MakeGuid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");

struct IFileSinkFilter : IUnknown {
  virtual HRESULT SetFileName(const char16_t* fileName, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT GetCurFile(std::u16string* fileName) = 0;
};
constexpr IID IID_IFileSinkFilter = MakeGuid("{A2104830-7C70-11CF-8BCE-00AA00A3F1A6}");
CORVALA_DECLARE_IID(IFileSinkFilter, IID_IFileSinkFilter);

struct IFileSinkFilter2 : IFileSinkFilter {
  // Bit 0 (AM_FILE_OVERWRITE): an existing file is replaced, not appended.
  virtual HRESULT SetMode(DWORD flags) = 0;
  virtual HRESULT GetMode(DWORD* flags) = 0;
};
constexpr IID IID_IFileSinkFilter2 = MakeGuid("{00855B90-CE1B-11D0-BD4F-00A0C911CE86}");
CORVALA_DECLARE_IID(IFileSinkFilter2, IID_IFileSinkFilter2);

#pragma once
// The remultiplexing graph: one rendered MPEG part read by a file source,
// split into its video and audio elementary streams and pushed into the
// disc authoring filter's two inputs (video on input 0, sound on input 1).
// Graph events reach the notify window as WM_DVDOUT_START (the graph's
// event message, idl/messages.h); the owner then reads them with GetEvent
// and polls the position with GetProgress.
//
// The object is reference counted from 1 at creation and reports every
// failure as an HRESULT, without a message.

#include "platform/com/unknown.h"
#include "platform/graph/graph_interfaces.h"
#include "platform/win/types.h"

// An MPEG-2 source cannot be remultiplexed for a Video CD.
constexpr HRESULT E_REMUX_MPEG2_ON_VCD = static_cast<HRESULT>(0x80040BC1u);

struct IDShowRemuxGraph : IUnknown {
  // E_INVALIDARG for a null path; keeps a copy.
  virtual HRESULT SetFile(const char* path) = 0;
  // E_INVALIDARG for a null window.
  virtual HRESULT SetNotifyWnd(HWND window) = 0;
  // E_INVALIDARG for a null filter; holds a reference.
  virtual HRESULT SetMuxer(IBaseFilter* muxer) = 0;
  // Disc kinds 1-5 (DVD+VR, DVD-VR, DVD-Video, SVCD, VCD) choose the muxer
  // preset 4, 8, 4, 3, 1; any other kind is E_INVALIDARG and changes nothing.
  virtual HRESULT SetDiscKind(LONG kind) = 0;
  // Builds the graph (tearing down a previous one) and runs it; the first
  // failing result. E_REMUX_MPEG2_ON_VCD for an MPEG-2 part with preset 1.
  virtual HRESULT Run() = 0;
  // E_FAIL without a graph; else stops and tears the graph down.
  virtual HRESULT Stop() = 0;
  // One event of the graph within `timeoutMs`; E_FAIL without a graph.
  // Null out pointers are skipped.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
  // The position and the duration in 100-ns units; S_OK always, the
  // outputs untouched while no graph runs.
  virtual HRESULT GetProgress(LONGLONG* current, LONGLONG* duration) = 0;
};
constexpr IID IID_IDShowRemuxGraph = MakeGuid("{A5676556-8333-422E-8773-6D213247733B}");
CORVALA_DECLARE_IID(IDShowRemuxGraph, IID_IDShowRemuxGraph);

// E_INVALIDARG when the muxer, the path or the window is missing (or `out`
// is null), E_OUTOFMEMORY, else S_OK with a new graph object (count 1).
HRESULT CreateRemuxGraph(IBaseFilter* muxer, const char* sourcePath, HWND notifyWnd, IDShowRemuxGraph** out);

// The pin of `direction` with per-direction position `index` among the
// first `limit` pins of `pins` (reset first); the caller owns it. A failing
// Next returns its result; no such pin within the limit gives E_FAIL.
HRESULT FindPin(IEnumPins* pins, int limit, int index, PIN_DIRECTION direction, IPin** pin);

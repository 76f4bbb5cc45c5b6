#pragma once
// The audio graph stand-in: a filter graph that renders one audio file to
// the sound server. RenderFile opens the file's decoded PCM
// (CPcmStreamReader over FFmpeg) and a playback stream (CPulsePlaybackStream)
// at the file's own rate and channels; a feeder thread of the graph writes
// the PCM between the current and the stop position while the graph is
// paused (cueing) or running. A graph that holds the MPEG-1 stream
// splitter reads its file with FFmpeg's mp3 demuxer; other files are
// probed.
//
// Positions are in 100-ns units. The current position is what was played:
// the stream's read index since the last positioning. Once the last sample
// before the stop position has played, the graph sends EC_COMPLETE (once
// per run to the stop) and stays running at the stop position. Stop keeps
// the position (and drops what was queued); Pause holds the sound. Volume
// is in hundredths of a decibel (0 full, -10000 silent).
//
// The objects are made by class id through MediaCoCreateInstance
// (class_table.h): CLSID_FilterGraph (IGraphBuilder, IMediaControl,
// IMediaSeeking, IMediaPosition, IBasicAudio, IMediaEventEx on one object)
// and CLSID_MPEG1Splitter (IBaseFilter). The graph's last Release ends its
// feeder thread (a bounded wait; a thread still busy after it is reported
// and left to end with the state it uses).

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

using REFTIME = double;  // seconds

constexpr CLSID CLSID_FilterGraph = MakeGuid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
constexpr CLSID CLSID_MPEG1Splitter = MakeGuid("{336475D0-942A-11CE-A870-00AA002FEAB5}");

// Results of graph building and playing.
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = static_cast<HRESULT>(0x80040256u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);

// Events.
constexpr long EC_COMPLETE = 0x01;

enum FILTER_STATE : int { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Seeking capabilities and positioning flags.
enum : DWORD {
  AM_SEEKING_CanSeekAbsolute = 0x1,
  AM_SEEKING_CanSeekForwards = 0x2,
  AM_SEEKING_CanSeekBackwards = 0x4,
  AM_SEEKING_CanGetCurrentPos = 0x8,
  AM_SEEKING_CanGetStopPos = 0x10,
  AM_SEEKING_CanGetDuration = 0x100,
};
enum : DWORD { AM_SEEKING_NoPositioning = 0x0, AM_SEEKING_AbsolutePositioning = 0x1 };

struct IBaseFilter : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IGraphBuilder : IUnknown {
  // Adds a filter under a name; the graph keeps a reference.
  virtual HRESULT AddFilter(IBaseFilter* filter, const WCHAR* name) = 0;
  // Builds the graph that plays the file (UTF-16 path); `playList` unused.
  virtual HRESULT RenderFile(const WCHAR* file, const WCHAR* playList) = 0;
};

struct IMediaControl : IUnknown {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(LONG timeoutMs, FILTER_STATE* state) = 0;
};

struct IMediaSeeking : IUnknown {
  virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
  // Either position may be null or carry AM_SEEKING_NoPositioning.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
};

struct IMediaPosition : IUnknown {
  virtual HRESULT get_Duration(REFTIME* seconds) = 0;
  virtual HRESULT put_CurrentPosition(REFTIME seconds) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* seconds) = 0;
};

struct IBasicAudio : IUnknown {
  // -10000..0 hundredths of a decibel; E_INVALIDARG outside.
  virtual HRESULT put_Volume(long volume) = 0;
  virtual HRESULT get_Volume(long* volume) = 0;
};

struct IMediaEventEx : IUnknown {
  // The next event, waiting at most `timeoutMs` (0: not at all); E_ABORT
  // when there is none.
  virtual HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) = 0;
  virtual HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
};

constexpr IID IID_IBaseFilter = MakeGuid("{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
constexpr IID IID_IGraphBuilder = MakeGuid("{56A868A9-0AD4-11CE-B03A-0020AF0BA770}");
constexpr IID IID_IMediaControl = MakeGuid("{56A868B1-0AD4-11CE-B03A-0020AF0BA770}");
constexpr IID IID_IMediaSeeking = MakeGuid("{36B73880-C2C8-11CF-8B46-00805F6CEF60}");
constexpr IID IID_IMediaPosition = MakeGuid("{56A868B2-0AD4-11CE-B03A-0020AF0BA770}");
constexpr IID IID_IBasicAudio = MakeGuid("{56A868B3-0AD4-11CE-B03A-0020AF0BA770}");
constexpr IID IID_IMediaEventEx = MakeGuid("{56A868C0-0AD4-11CE-B03A-0020AF0BA770}");
CORVALA_DECLARE_IID(IBaseFilter, IID_IBaseFilter);
CORVALA_DECLARE_IID(IGraphBuilder, IID_IGraphBuilder);
CORVALA_DECLARE_IID(IMediaControl, IID_IMediaControl);
CORVALA_DECLARE_IID(IMediaSeeking, IID_IMediaSeeking);
CORVALA_DECLARE_IID(IMediaPosition, IID_IMediaPosition);
CORVALA_DECLARE_IID(IBasicAudio, IID_IBasicAudio);
CORVALA_DECLARE_IID(IMediaEventEx, IID_IMediaEventEx);

// The class table's creators of the two classes.
HRESULT CreateAudioGraphInstance(REFIID riid, void** out);
HRESULT CreateMpegSplitterInstance(REFIID riid, void** out);

// Feeder threads of graphs still running (those left to end included).
int LiveAudioGraphThreads();

#pragma once
// The video framework's class and interfaces, as the video file player
// drives them: open a file, present into a window and a rectangle, set and
// read the play positions (100-ns units), run and pause, report the
// position and the end through a callback object, copy the current frame,
// set the volume.
//
// The framework calls the callback from threads of its own.

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/ui/gdi/dib_types.h"
#include "platform/win/types.h"

constexpr CLSID CLSID_HaldorVideoFramework = MakeGuid("{5DF04EA8-5B64-491E-9B9A-7253D2C62870}");

// The class context the player creates the framework with.
constexpr DWORD kHaldorFrameworkClassContext = 0x17;

struct IWyvPlayerCallback;

// The framework object's main interface.
struct IWyvDSDVD : IUnknown {
  // Opens a media file; a failure leaves the object closed.
  STDMETHOD(OpenFile)(BSTR path) = 0;
  // The object the framework reports to (held until replaced or the end of
  // the framework object); null clears it.
  STDMETHOD(SetCallback)(IWyvPlayerCallback* callback) = 0;
};
constexpr IID IID_IWyvDSDVD = MakeGuid("{DE2F0E9C-AB7B-48DC-84C0-B49414918813}");
CORVALA_DECLARE_IID(IWyvDSDVD, IID_IWyvDSDVD);

// Playback control.
struct IWyvPlaybackControl : IUnknown {
  STDMETHOD(SetOutputWindow)(HWND window) = 0;
  // The rectangle of the output window's client area the picture is fitted
  // into (keeping the video's proportions, black around it).
  STDMETHOD(SetOutputRect)(const RECT* rect) = 0;
  // The play range: `start` is shown at once, play ends at `stop`.
  STDMETHOD(SetPositions)(LONGLONG* start, LONGLONG* stop) = 0;
  // The time of the frame shown and the end of the play range.
  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) = 0;
  // Accepted for the callers' sake; changes nothing.
  STDMETHOD(SetRenderOption)(LONG value) = 0;
  STDMETHOD(Run)() = 0;
  STDMETHOD(Pause)() = 0;
};
constexpr IID IID_IWyvPlaybackControl = MakeGuid("{FAA271E3-06DF-11D3-B649-00A0CC27659B}");
CORVALA_DECLARE_IID(IWyvPlaybackControl, IID_IWyvPlaybackControl);

// What the stream information hands out about the open video.
struct WyvVideoInfo {
  LONGLONG averageFrameTime = 0;  // 100-ns units, 0 when unknown
  // The size the picture is shown at: the stored height, and the width its
  // display aspect gives (a 16:9 MPEG-2 picture of 720 x 576 is 1024 x 576).
  LONG width = 0;
  LONG height = 0;
};

struct IWyvStreamInfo : IUnknown {
  // A pointer into the framework object, valid while it stays open.
  STDMETHOD(GetVideoInfo)(const WyvVideoInfo** info) = 0;
};
constexpr IID IID_IWyvStreamInfo = MakeGuid("{FAA271E0-06DF-11D3-B649-00A0CC27659B}");
CORVALA_DECLARE_IID(IWyvStreamInfo, IID_IWyvStreamInfo);

struct IWyvReadVideo3 : IUnknown {
  // The frame shown as a packed DIB at the size it is shown at (the size of
  // WyvVideoInfo): BITMAPINFOHEADER, then the rows bottom-up (32 bits a
  // pixel, 4-byte aligned rows). With a null buffer
  // *size receives the bytes needed; with a buffer, *size is its capacity
  // on entry (E_OUTOFMEMORY when too small) and the bytes written on return.
  STDMETHOD(GetCurrentImage)(LONG* size, BYTE* buffer) = 0;
};
constexpr IID IID_IWyvReadVideo3 = MakeGuid("{B2D9628E-7184-412E-AE90-E4F1CEB62C38}");
CORVALA_DECLARE_IID(IWyvReadVideo3, IID_IWyvReadVideo3);

struct IWyvVolume : IUnknown {
  // 0 (silent) to 100 (full), by ((100 - v) / 100)^3 x -100 dB.
  STDMETHOD(SetVolume)(LONG volume) = 0;
};
constexpr IID IID_IWyvVolume = MakeGuid("{3A3CFE66-2B45-4E4B-B22F-BED87E0FE4E8}");
CORVALA_DECLARE_IID(IWyvVolume, IID_IWyvVolume);

// What the framework calls on its user, in this order.
struct IWyvPlayerCallback : IUnknown {
  STDMETHOD(OnOpened)() = 0;
  // A frame was shown: its time in units of 1024 x 100 ns.
  STDMETHOD(OnPosition)(DWORD time, DWORD reserved) = 0;
  STDMETHOD(OnStateChanged)(LONG state) = 0;
  STDMETHOD(OnError)(HRESULT error) = 0;
  // Play reached the stop position (or the end of the file).
  STDMETHOD(OnEndOfPlay)() = 0;
  STDMETHOD(GetOutputWindow)(HWND* window, RECT* rect) = 0;
};
constexpr IID IID_IWyvPlayerCallback = MakeGuid("{8EDAB721-0CEB-44D5-A3A7-2CA535C7FD13}");
CORVALA_DECLARE_IID(IWyvPlayerCallback, IID_IWyvPlayerCallback);

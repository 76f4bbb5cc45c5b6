#pragma once
// The audio-duration class: opens an audio file and tells its playing time
// in seconds, read by FFmpeg's demuxers (the container's duration, else the
// streams'). It lives in the media class table once
// RegisterAudioDurationClass has run (at start-up); without it callers
// measure through the audio graph.

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

constexpr CLSID CLSID_AudioDuration = MakeGuid("{65BD0711-24D2-4FF7-9324-ED2E5D3ABAFA}");
constexpr IID IID_IAudioDuration = MakeGuid("{65BD0710-24D2-4FF7-9324-ED2E5D3ABAFA}");
// The class context callers create it with.
constexpr DWORD kAudioDurationClassContext = 23;

// Callers use slot 10 (the duration) and slot 12 (open); the slots between
// keep their places in the table and answer E_NOTIMPL.
struct IAudioDuration : IUnknown {
  virtual HRESULT Unused3() = 0;
  virtual HRESULT Unused4() = 0;
  virtual HRESULT Unused5() = 0;
  virtual HRESULT Unused6() = 0;
  virtual HRESULT Unused7() = 0;
  virtual HRESULT Unused8() = 0;
  virtual HRESULT Unused9() = 0;
  // The open file's duration; E_FAIL before a successful Open or when the
  // file does not tell one.
  virtual HRESULT GetDuration(double* seconds) = 0;
  virtual HRESULT Unused11() = 0;
  // Opens a file (UTF-16 path); E_POINTER for null, E_FAIL when it is not
  // a file with an audio stream.
  virtual HRESULT Open(const WCHAR* path) = 0;
};
CORVALA_DECLARE_IID(IAudioDuration, IID_IAudioDuration);

// Puts the class on the media class table; the cookie for RevokeMediaClass.
DWORD RegisterAudioDurationClass();
HRESULT CreateAudioDurationInstance(REFIID riid, void** out);

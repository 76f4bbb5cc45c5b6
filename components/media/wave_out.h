#pragma once
// The waveOut stand-in: a wave output device over a sound server playback
// stream (CPulsePlaybackStream). Each block written is a pending buffer;
// the device's own thread hands the blocks to the server as it takes them
// and returns each block (WOM_DONE through the callback function, from
// that thread) once the stream's read index has passed its end. Closing
// sends WOM_CLOSE. Reset drops what is queued, returns every pending block
// at once (WOM_DONE from the calling thread) and leaves the device playing
// (not paused); Pause holds the sound, Restart goes on.
//
// Handles are numbers of a table of open devices, so a call with a handle
// that was closed is refused (MMSYSERR_INVALHANDLE), never followed.

#include "components/media/media_types.h"

using HWAVEOUT = struct HWAVEOUT__*;
using MMRESULT = UINT;

struct WAVEHDR {
  BYTE* lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwFlags = 0;
  DWORD dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};

// The callback function: (device, message, instance, parameter 1, parameter 2).
using WaveOutCallback = void (*)(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;
constexpr DWORD WHDR_DONE = 0x1;
constexpr DWORD WHDR_PREPARED = 0x2;
constexpr DWORD WHDR_INQUEUE = 0x10;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Opens the device for the PCM format with a callback function (only
// CALLBACK_FUNCTION); MMSYSERR_NODRIVER without a sound server. WOM_OPEN
// is sent before it returns.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while blocks are pending (Reset first).
MMRESULT waveOutClose(HWAVEOUT device);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// Needs only the header: WAVERR_STILLPLAYING while it is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
MMRESULT waveOutReset(HWAVEOUT device);

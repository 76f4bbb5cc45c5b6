#pragma once
// CAudioMixer: the volume and mute of one mixer line for the players' and
// device windows' sliders and buttons, with change notices to a window, and
// the master (speakers) volume and mute.
//
// Lines are the sound server's default devices: the speakers (component
// type 4) and the wave output (0x1008) are the default sink, the
// microphone (0x1003) the default source. A line's volume control runs
// 0..65535 (the device's volume x 65535 / its normal volume, at most 65535),
// left and right taken from the device's channel map; its name is the
// device's description. Control ids: sink volume 1, sink mute 2, source
// volume 3, source mute 4. While a line is open, a change of its volume or
// mute from anywhere posts MM_MIXM_CONTROL_CHANGE (wParam the mixer handle,
// lParam the control id) to the window given to Open, and a change of the
// default device posts MM_MIXM_LINE_CHANGE.
//
// Failures give the mixer error codes (MMSYSERR_NODRIVER without a server).
// UI thread; the notices are posted from the connection's thread.

#include <memory>
#include <string>

#include "platform/win/types.h"

using MMRESULT = UINT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;

constexpr int kMixerSinkVolumeId = 1;
constexpr int kMixerSinkMuteId = 2;
constexpr int kMixerSourceVolumeId = 3;
constexpr int kMixerSourceMuteId = 4;

// The control scale and its conversions.
constexpr DWORD kMixerValueMax = 0xFFFF;
// A device volume on the 0..65535 scale (rounded, clamped) and back.
DWORD MixerValueFromDevice(std::uint32_t deviceVolume);
std::uint32_t MixerDeviceFromValue(DWORD value);
// Percent of a line control: (value - min) x 100 / (max - min) in floating
// point + 0.5, truncated; 0 when the bounds are equal.
int MixerLinePercent(DWORD value, DWORD minimum, DWORD maximum);
// The value written for a percent: percent x (max - min) / 100 in unsigned
// 32-bit arithmetic.
DWORD MixerLineValue(int percent, DWORD minimum, DWORD maximum);
// The master scale: p x 0xFFFF / 100, and value x 100 / 0xFFFF truncated.
DWORD MixerMasterValue(int percent);
int MixerMasterPercent(DWORD value);

class CAudioMixer {
 public:
  CAudioMixer();
  virtual ~CAudioMixer();
  CAudioMixer(const CAudioMixer&) = delete;
  CAudioMixer& operator=(const CAudioMixer&) = delete;

  // Opens the line of a component type with notices to `notifyWindow`
  // (may be null); false without a server or for a line there is not.
  bool Open(HWND notifyWindow, DWORD componentType);
  // Both channels in percent; the outputs stay untouched on failure.
  void GetVolume(int* left, int* right);
  void SetVolume(int left, int right);
  void SetMute(int value);
  // 1 when the line is muted, else 0 (also when nothing is open).
  int GetMute();
  int GetVolumeControlId() const { return m_volumeControlId; }
  int GetMuteControlId() const { return m_muteControlId; }
  // The mixer handle the notices carry; 0 when nothing is open.
  UINT_PTR GetHandle() const { return m_handle; }
  const char* GetLineName() const { return m_lineName.c_str(); }
  char GetControlTag() const { return m_controlTag; }
  DWORD GetVolumeMin() const { return m_volumeMin; }
  DWORD GetVolumeMax() const { return m_volumeMax; }

  // The master functions use the default sink; no line need be open.
  static MMRESULT SetMasterVolume(int percent);
  static MMRESULT GetMasterVolume(int* percent);
  static MMRESULT SetMasterMute(int value);
  static MMRESULT GetMasterMute(int* value);

  // The open line as the server's notices see it (internal).
  struct Line;

 private:
  void Close();

  UINT_PTR m_handle = 0;
  std::string m_lineName = " ";
  char m_controlTag = ' ';
  DWORD m_volumeMin = 0;
  DWORD m_volumeMax = 0;
  int m_volumeControlId = -1;
  int m_muteControlId = -1;
  std::shared_ptr<Line> m_line;
  int m_listener = 0;
};

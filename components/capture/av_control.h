#pragma once
// The capture control's interfaces as the program uses them: device
// monikers, the control (open on monikers, numbered properties, preview,
// inputs, video position, event sinks), its tuner and tape transport.
// Counted references are shared_ptr.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/win/types.h"

// The moniker class never listed as an open device.
inline constexpr CLSID CLSID_AvExcludedMoniker = {0xE436EBB5, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_RyxAvControl = {0xB24A8541, 0xC949, 0x4AE9, {0xB3, 0x64, 0x13, 0x69, 0xCA, 0xA0, 0x98, 0x05}};

// Properties of the control that the program sets when it opens one.
inline constexpr int kAvPropVideoDeviceIndex = 302;
inline constexpr int kAvPropAudioDeviceIndex = 303;
inline constexpr int kAvPropOpened = 341;

// Property 13: the device record, kAvDeviceRecordBytes bytes of 32-bit
// little-endian fields: its own size at 0, the device kind at 4, the
// number of video inputs at 8 and of audio inputs at 12, the stream kind at
// 16 (kAvStreamKindMpeg for a device that delivers an MPEG stream, else 0),
// and the device name from 20 to the end, NUL-terminated.
inline constexpr int kAvPropDeviceRecord = 13;
inline constexpr std::size_t kAvDeviceRecordBytes = 2068;
inline constexpr std::size_t kAvDeviceRecordKindOffset = 4;
inline constexpr std::size_t kAvDeviceRecordVideoInputsOffset = 8;
inline constexpr std::size_t kAvDeviceRecordAudioInputsOffset = 12;
inline constexpr std::size_t kAvDeviceRecordStreamKindOffset = 16;
inline constexpr std::size_t kAvDeviceRecordNameOffset = 20;
inline constexpr int kAvStreamKindMpeg = 4500;

// The mixer record of GetMixerInfo: the 32-bit little-endian ids of the
// play volume's and the mute's controls at the given offsets.
inline constexpr std::size_t kAvMixerInfoBytes = 42656;
inline constexpr std::size_t kAvMixerVolumeIdOffset = 42648;
inline constexpr std::size_t kAvMixerMuteIdOffset = 42652;
inline constexpr int kAvMixerVolumeId = 0x7101;
inline constexpr int kAvMixerMuteId = 0x7102;

// Property 361 (GetValueData): the station of the tuned channel. The
// control fills `station` with a block of kAvStationRecordBytes from
// CoTaskMemAlloc (the caller frees it with CoTaskMemFree) holding the
// station's NUL-terminated name from byte kAvStationNameOffset; null when
// the tuned channel has no station. The head's other bytes are zero.
inline constexpr int kAvPropStationInfo = 361;
// Property 77: 2 while the VBI graph decodes; 317 (GetValueData): the graph.
inline constexpr int kAvPropVbiState = 77;
inline constexpr int kAvVbiDecoding = 2;
inline constexpr int kAvPropVbiGraph = 317;
inline constexpr std::size_t kAvStationRecordBytes = 48;
inline constexpr std::size_t kAvStationNameOffset = 20;
struct AvStationInfo {
  std::uint8_t head[28] = {};
  std::uint8_t* station = nullptr;
};

class IAvMoniker {
 public:
  virtual ~IAvMoniker() = default;
  virtual CLSID GetClassId() const = 0;
  // The moniker equality test: the same device.
  virtual bool IsEqual(const IAvMoniker& other) const = 0;
};

// The sink of the control's events (code, value, data record).
class IAvControlEvents {
 public:
  virtual ~IAvControlEvents() = default;
  virtual void OnEvent(UINT code, int value, std::span<const std::uint8_t> data) = 0;
};

// A tuner: channels by number within its range, the input type (0 cable,
// 1 antenna), then standards and countries. SetChannel answers S_OK when
// the channel has a signal, S_FALSE when tuned but nothing is received, an
// error when the channel cannot be tuned. Tuners that lack an operation
// answer E_NOTIMPL.
class IAvTuner {
 public:
  virtual ~IAvTuner() = default;
  virtual HRESULT GetChannel(int* /*channel*/) { return E_NOTIMPL; }
  virtual HRESULT SetChannel(int /*channel*/) { return E_NOTIMPL; }
  virtual HRESULT GetInputType(int* /*type*/) { return E_NOTIMPL; }
  virtual HRESULT SetInputType(int type) = 0;
  virtual HRESULT GetChannelRange(int* /*lowest*/, int* /*highest*/) { return E_NOTIMPL; }
  virtual HRESULT GetStandardList(std::vector<std::string>* standards) = 0;
  virtual HRESULT GetStandard(int* index) = 0;
  virtual HRESULT GetCountryList(std::vector<std::string>* countries) = 0;
  virtual HRESULT GetCountry(int* index) = 0;
  virtual HRESULT SetCountry(int index) = 0;
};

// The speed argument of a wind that keeps the picture going, as while
// playing (cue and review), rather than the transport's fastest wind.
inline constexpr int kAvTransportPlaySpeed = 105;

// A camcorder's tape transport. The tape's mode reads back as the
// control's property 101. Transports that lack an operation answer
// E_NOTIMPL.
class IAvTransport {
 public:
  virtual ~IAvTransport() = default;
  virtual HRESULT Play() { return E_NOTIMPL; }
  // Freezes the picture where the tape stands.
  virtual HRESULT Pause() { return E_NOTIMPL; }
  virtual HRESULT Stop() { return E_NOTIMPL; }
  // The fastest wind, without picture.
  virtual HRESULT FastForward() { return E_NOTIMPL; }
  virtual HRESULT Rewind() { return E_NOTIMPL; }
  // Winding from play at `speed` (kAvTransportPlaySpeed): the tape runs in
  // its mode of fast forward or rewind and the picture goes on.
  virtual HRESULT PlayFastForward(int /*speed*/) { return E_NOTIMPL; }
  virtual HRESULT PlayRewind(int /*speed*/) { return E_NOTIMPL; }
};

class IAvControl {
 public:
  virtual ~IAvControl() = default;
  virtual HRESULT Open(const std::shared_ptr<IAvMoniker>& video, const std::shared_ptr<IAvMoniker>& audio, HWND owner,
                       HWND videoWindow, int reserved, const std::string& registryPath) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetValue(int id, int* value) = 0;
  virtual HRESULT SetValue(int id, int value) = 0;
  // A structured property: `size` bytes at `data` (property 11: the video
  // rectangle as left, top, right, bottom).
  virtual HRESULT SetValueData(int id, const void* data, std::size_t size) = 0;
  // Reads a structured property into the caller's `size` bytes at `data`
  // (property 13: the device record). Controls without structured
  // properties to read answer E_NOTIMPL.
  virtual HRESULT GetValueData(int /*id*/, void* /*data*/, std::size_t /*size*/) { return E_NOTIMPL; }
  virtual HRESULT StartPreview() = 0;
  // The mixer record (kAvMixerInfoBytes): the ids of the play volume and
  // mute controls that MM_MIXM_CONTROL_CHANGE names. Controls without a
  // mixer answer E_NOTIMPL.
  virtual HRESULT GetMixerInfo(std::vector<std::uint8_t>* /*record*/) { return E_NOTIMPL; }
  // Holds the running preview's picture and silences its sound, or lets
  // both run again (a toggle). Controls without it answer E_NOTIMPL.
  virtual HRESULT PauseResume() { return E_NOTIMPL; }
  virtual HRESULT GetVideoInputType(int index, int* type) = 0;
  virtual HRESULT GetAudioInputName(int index, std::string* name) = 0;
  virtual HRESULT SetVideoPosition(int left, int top, int width, int height) = 0;
  virtual HRESULT GetAudioInputType(int index, int* type) = 0;
  // The optional interfaces; null when the control does not offer them.
  virtual std::shared_ptr<IAvTuner> QueryTuner() = 0;
  virtual std::shared_ptr<IAvTransport> QueryTransport() = 0;
  // The events connection point.
  virtual HRESULT Advise(const std::shared_ptr<IAvControlEvents>& sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
};

// The capture device enumerator: video and audio capture devices, each
// with a moniker for the control's Open and a friendly name.
inline constexpr DWORD kAvDeviceMaskTuner = 0x101;
inline constexpr DWORD kAvDeviceMaskAll = 0x10106;
// Device kinds of USB video devices (the program's web cameras).
inline constexpr int kAvDeviceKindUsb = 17;
inline constexpr int kAvDeviceKindUsbOther = 18;

class IAvDevices {
 public:
  virtual ~IAvDevices() = default;
  // (Re)builds the device lists for the device class mask.
  virtual HRESULT Enumerate(DWORD mask) = 0;
  virtual HRESULT GetVideoDeviceCount(int* count) = 0;
  virtual HRESULT GetAudioDeviceCount(int* count) = 0;
  virtual HRESULT GetVideoDevice(int index, std::shared_ptr<IAvMoniker>* moniker) = 0;
  virtual HRESULT GetAudioDevice(int index, std::shared_ptr<IAvMoniker>* moniker) = 0;
  virtual HRESULT GetVideoDeviceName(int index, std::string* name) = 0;
  virtual HRESULT GetAudioDeviceName(int index, std::string* name) = 0;
  virtual HRESULT GetDeviceKind(const IAvMoniker& moniker, int* kind) = 0;
  // Lets go of the devices before the enumerator goes.
  virtual HRESULT Shutdown() = 0;
  // The window told of capture devices that come and go: each change
  // posts it WM_DEVICE_NOTIFY (wParam and lParam 0). A later window
  // replaces it; null ends the notices.
  virtual HRESULT SetNotifyWindow(HWND /*window*/) { return E_NOTIMPL; }
};

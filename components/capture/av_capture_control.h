#pragma once
// CAvCaptureControl: the capture control behind `IAvControl`. Opened on a
// device moniker (a V4L2 node, a pattern test device; an audio moniker may
// be given too), it holds the device's lock while open, runs the device on
// its thread, converts each picture to 32-bit RGB and hands the newest to
// the UI thread, where one coalesced paint draws it into the video
// rectangle of the video window (SetVideoPosition or property 11). It
// records into a file by an encoding profile (CAvRecorder; the sound from
// the sound server source given as the audio device, else the device's
// own) and reports its events to the connected sinks, always on the UI
// thread.
//
// Properties (GetValue / SetValue):
//   1   time code state: -1 while no time code is available (0 with a tape)
//   11  the video rectangle (SetValueData: RECT left, top, right, bottom)
//   17  number of video inputs (get)
//   18  type of the current input: 1 TV tuner, 2 Composite, 3 S-Video
//       (setting it selects the first input of that type)
//   19  index of the current input
//   26  the picture size as (width << 16) | height; a set takes the nearest
//       size the device offers
//   13  the device record (GetValueData / SetValueData, kAvDeviceRecordBytes
//       bytes, av_control.h); only its stream kind can be written: 0 for
//       raw pictures, 4500 on a device that offers an MPEG stream
//   65  1 on a device with a tuner (its tuning space kind)
//   91, 92 a tuner's sound while previewing: muted (1), and its volume
//       0..255 onto the sound server's 0..normal volume
//   361 the tuned channel's station (GetValueData, AvStationInfo): the name
//       the VBI reported since the last tune, else the simulated table's
//   77  2 while the VBI graph of a simulated tuner's preview decodes the
//       tuned channel's readable VBI record file, else 0
//   317 that VBI graph (GetValueData, an IGraphBuilder* with a reference of
//       the caller's own); E_FAIL while it does not run
//   318 a tuner's tuning spaces (GetValueData, a std::shared_ptr of
//       IAvTuningSpaces, av_tuning_spaces.h) kept under the registry path
//       given to Open; E_NOTIMPL without a tuner
//   59  the video standard of a non-tuner input, an index into
//       AvVideoStandards(); a V4L2 node is switched with VIDIOC_S_STD
//   88  number of audio inputs (get); 355 the current one
//   92, 96  playback and recording volume (0..255; 96 is the volume of a
//       sound server source given as the audio device)
//   100 1 when a tape transport is there; 101 its mode (4296 play, 4297
//       stop, 4298 freeze, 4300 fast forward, 4301 rewind), set here or
//       moved by the transport's operations
//   302, 303, 341  the device indexes and the opened mark of the wrapper
//   456 the temporary folder (SetValueData: the path's bytes)
// Events: 4100 a tape's time code once a second (a 32-byte record: hours,
// minutes, seconds, frames as 16-bit values at 24), 4103 device state (2: the device was removed; a recording is
// finished first), 4107 recording progress once a second (a 56-byte
// record: elapsed ms at 12, pictures written at 44, 100 x the frame rate at
// 52, all 32-bit little-endian).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "components/capture/av_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/av_recorder.h"
#include "components/capture/av_tuning_spaces.h"
#include "components/capture/capture_frame_source.h"
#include "components/capture/capture_profile.h"

class CAvDeviceMoniker;
class CVbiCaptureGraph;
class CDeviceLock;
class CPulseSoundSource;
class CVideoFramePresenter;
class CWindow;

inline constexpr UINT kAvEventTimeCode = 4100;
inline constexpr UINT kAvEventDeviceState = 4103;
inline constexpr UINT kAvEventProgress = 4107;
inline constexpr std::size_t kAvProgressRecordBytes = 56;
// StopRecord's answer while the file is still being written.
inline constexpr HRESULT kAvStopDraining = 7;

// The video standards property 59 indexes (the same list as a tuner's
// standard list): the name and its V4L2 standard id.
struct AvVideoStandard {
  const char* name;
  std::uint64_t v4l2Id;
};
std::span<const AvVideoStandard> AvVideoStandards();

class CAvCaptureControl : public IAvControl {
 public:
  CAvCaptureControl();
  ~CAvCaptureControl() override;
  CAvCaptureControl(const CAvCaptureControl&) = delete;
  CAvCaptureControl& operator=(const CAvCaptureControl&) = delete;

  HRESULT Open(const std::shared_ptr<IAvMoniker>& video, const std::shared_ptr<IAvMoniker>& audio, HWND owner,
               HWND videoWindow, int reserved, const std::string& registryPath) override;
  HRESULT Close() override;
  HRESULT GetValue(int id, int* value) override;
  HRESULT SetValue(int id, int value) override;
  HRESULT SetValueData(int id, const void* data, std::size_t size) override;
  HRESULT GetValueData(int id, void* data, std::size_t size) override;
  HRESULT StartPreview() override;
  // The tuner's mixer: its play volume and mute controls (E_NOTIMPL on
  // other devices).
  HRESULT GetMixerInfo(std::vector<std::uint8_t>* record) override;
  // E_UNEXPECTED without a running preview. While held, the window keeps
  // the last picture, the tuner's sound is corked, recording and the VBI
  // graph go on.
  HRESULT PauseResume() override;
  bool IsHeld() const;
  HRESULT GetVideoInputType(int index, int* type) override;
  HRESULT GetAudioInputName(int index, std::string* name) override;
  HRESULT SetVideoPosition(int left, int top, int width, int height) override;
  HRESULT GetAudioInputType(int index, int* type) override;
  // The tuner of a device with a TV input (a V4L2 card's, or a pattern
  // test device's fake); a pattern device's tape transport when asked for
  // (null for V4L2 nodes).
  std::shared_ptr<IAvTuner> QueryTuner() override { return m_tuner; }
  std::shared_ptr<IAvTransport> QueryTransport() override { return m_tape; }
  HRESULT Advise(const std::shared_ptr<IAvControlEvents>& sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;

  // The frame rate the preview asks the device for (25 unless set).
  HRESULT SetFrameRate(int numerator, int denominator);
  HRESULT StopPreview();
  // A packed DIB (40-byte header, 24-bit bottom-up rows) of the newest
  // picture. E_FAIL before the first picture.
  HRESULT GrabStill(std::vector<std::uint8_t>* dib);
  // Records the running preview into `path`. E_FAIL without a running
  // preview, E_UNEXPECTED while recording.
  HRESULT StartRecord(const std::string& path, const CaptureProfileData& profile);
  // S_OK when the file is complete, kAvStopDraining while the writer still
  // writes what it has (RecordPercent tells how far); S_FALSE when nothing
  // was recorded.
  HRESULT StopRecord();
  // The writer's progress after StopRecord (100: the file is complete).
  HRESULT GetRecordPercent(int* percent);
  // Whether the last recording's file was written whole (after 100 %).
  bool LastRecordComplete() const { return m_lastRecordOk; }
  // The pictures written into it and skipped.
  const AvRecordProgress& LastRecordProgress() const { return m_lastProgress; }
  bool IsPreviewRunning() const { return m_running; }
  // The sound server's index of the stream playing a tuner's sound
  // (PA_INVALID_INDEX, all ones, when none plays).
  std::uint32_t MonitorServerIndex();
  // The station name the VBI reported on `channel`; property 361 answers
  // it while that channel stays tuned.
  void ReportStation(int channel, const std::string& name);
  // Pictures handed to the window so far, and those drawn.
  std::int64_t FramesDelivered() const { return m_delivered; }
  int FramesPresented() const;

  // Internal: what the device thread shares with the control.
  struct Shared;

 private:
  void StopSource();
  void FinishRecorder();
  HRESULT SetVideoStandard(int index);
  HRESULT SetDeviceRecord(const std::uint8_t* record, std::size_t size);
  HRESULT GetStationInfo(void* data, std::size_t size);
  // A tuner's sound to the sound server while previewing, at the volume of
  // properties 91 (mute) and 92 (0..255).
  void StartMonitorSound();
  void StopMonitorSound();
  void ApplyMonitorVolume();
  // A change of the monitor stream from outside: properties 91 and 92 take
  // it and the owner window is posted MM_MIXM_CONTROL_CHANGE (0, the
  // control id of GetMixerInfo).
  void OnMonitorChanged();

  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<CWindow> m_eventWindow;
  std::unique_ptr<CVideoFramePresenter> m_presenter;
  std::unique_ptr<ICaptureFrameSource> m_source;
  std::unique_ptr<CDeviceLock> m_lock;
  std::unique_ptr<CPulseSoundSource> m_serverSound;
  std::shared_ptr<IAvTuner> m_tuner;
  std::shared_ptr<IAvTuningSpaces> m_tuningSpaces;
  std::shared_ptr<IAvTransport> m_tape;
  // A simulated tuner's stations, and the name reported on a channel.
  std::vector<TunerStation> m_stations;
  // The simulated tuner's VBI graph (channels with a VBI file) and the
  // hook through which the tuner tells of tunes (shared with the tuner,
  // which may outlive the control's opening; emptied at Close).
  std::shared_ptr<std::function<void(int)>> m_onTuned;
  std::unique_ptr<CVbiCaptureGraph> m_vbi;
  void OnTuned(int channel);
  std::string m_reportedStation;
  int m_reportedChannel = -1;
  // The pattern tape's mode (property 101), shared with its transport.
  std::shared_ptr<std::atomic<int>> m_tapeMode;
  std::shared_ptr<CAvDeviceMoniker> m_video;
  std::shared_ptr<CAvDeviceMoniker> m_audio;
  HWND m_videoWindow = nullptr;
  HWND m_owner = nullptr;
  int m_monitorListener = 0;
  bool m_open = false;
  bool m_running = false;
  bool m_lastRecordOk = false;
  AvRecordProgress m_lastProgress;
  std::atomic<std::int64_t> m_delivered{0};
  CaptureFormat m_format;
  std::vector<std::pair<int, int>> m_sizes;
  std::vector<int> m_inputs;
  std::string m_v4l2Node;
  bool m_transport = false;
  // The device offers an MPEG stream, and whether it is the one asked for.
  bool m_mpegCapable = false;
  bool m_mpegStream = false;
  std::map<int, int> m_values;
  std::string m_tempFolder;
  std::vector<std::pair<DWORD, std::shared_ptr<IAvControlEvents>>> m_sinks;
  DWORD m_nextCookie = 1;
};

// Creates the capture control for the wrapper's factory.
std::unique_ptr<IAvControl> CreateAvCaptureControl();

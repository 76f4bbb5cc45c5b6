#pragma once
// CDVCaptureEvents: what the DV camcorder window makes of the capture
// control's events: the tape time code and transport state with the
// transport buttons, device state changes, and the progress of a running
// recording (elapsed time text, stop when the drive runs out of space,
// split into a new file when the estimated size passes a limit). The window
// side (buttons, control properties, starting and ending recordings, the
// media library, messages) is reached through IDVEventHost. UI thread only.
//
// SaveDib writes a packed device-independent bitmap as a BMP file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/win/types.h"

struct CCaptureSettings;

inline constexpr UINT AV_EVENT_TIMECODE = 4100;
inline constexpr UINT AV_EVENT_DEVICE_STATE = 4103;
inline constexpr UINT AV_EVENT_PROGRESS = 4107;
inline constexpr UINT AV_EVENT_PAUSED = 4108;

// Tape transport modes (control property 101).
inline constexpr int kTapeModePlay = 4296;
inline constexpr int kTapeModeStop = 4297;
inline constexpr int kTapeModeFreeze = 4298;
inline constexpr int kTapeModeFastForward = 4300;
inline constexpr int kTapeModeRewind = 4301;

// Transport states of the window.
inline constexpr int kTransportPlaying = 1;
inline constexpr int kTransportStopped = 2;
inline constexpr int kTransportPaused = 3;
inline constexpr int kTransportFastForward = 4;
inline constexpr int kTransportRewind = 5;

inline constexpr UINT kIdsDiskSpaceNotEnough = 17000;  // "Disk space is not enough!"
inline constexpr UINT kIdsPause = 24416;
inline constexpr UINT kIdsPlay = 12308;

// Split limits of the size estimate (AVI, MPEG).
inline constexpr std::uint64_t kAviSplitEstimate = 3000000;
inline constexpr std::uint64_t kMpegSplitEstimate = 1000000;

// Byte sizes of the event records as far as they are read.
inline constexpr std::size_t kTimeCodeRecordBytes = 32;
inline constexpr std::size_t kProgressRecordBytes = 56;

class IDVEventHost {
 public:
  virtual ~IDVEventHost() = default;
  // Whether a capture control is open and has the tape transport interface.
  virtual bool HasTransport() = 0;
  // A control property; false when it cannot be read.
  virtual bool GetControlProperty(int id, int* value) = 0;
  // The elapsed or time code text changed: repaint it.
  virtual void OnTimeTextChanged(const std::string& text) = 0;
  // Ends the running recording of the control.
  virtual void EndRecording() = 0;
  virtual void AddFileToLibrary(const std::string& file) = 0;
  virtual void HideWindow() = 0;
  // The window's play/pause command and record command (4355).
  virtual void OnPlayPause() = 0;
  virtual void OnRecord() = 0;
  virtual void ShowMessage(UINT stringId) = 0;
  // Skinned buttons by name: "DVPlayPause", "FastBackward", "FastForward",
  // "SnapShot", "Record", "Setting".
  virtual void EnableButton(const char* name, bool enable) = 0;
  virtual void SetButtonPressed(const char* name, bool pressed, UINT tooltipStringId) = 0;
  // Refreshes settings.FreeBytes for the recording drive.
  virtual void RefreshFreeSpace(CCaptureSettings& settings) = 0;
};

// "01:05:09": each field at least two digits.
std::string FormatCaptureTime(unsigned hours, unsigned minutes, unsigned seconds);
// The elapsed time of a recording as hours, minutes and seconds.
std::string FormatElapsedSeconds(std::uint64_t seconds);

// The recording's estimated size from the profile rate and the elapsed
// whole seconds: AVI (rate / 1000) x S, MPEG rate x S from an MPEG device
// else (rate / 8) x S, other formats 0. In 64 bits: 32 bits wrapped after
// about nine minutes at 8 Mbit/s.
std::uint64_t EstimateRecordingSize(int videoFormat, bool mpegDevice, UINT rate, std::uint64_t seconds);

class CDVCaptureEvents {
 public:
  CDVCaptureEvents(IDVEventHost* host, CCaptureSettings* settings, int deviceKind);

  // Routes one event of the control; `data` is the event's record.
  void OnControlEvent(UINT code, int value, std::span<const std::uint8_t> data);
  void OnTimeCode(int value, std::span<const std::uint8_t> record);
  void OnRecordProgress(int value, std::span<const std::uint8_t> record);

  // A recording started by the window: the file and the progress reports
  // still shown as 0 seconds. The over-size counter runs on across a split,
  // so that a recording is split once, not at every report.
  void BeginRecording(const std::string& file, int skipReports);

  // Ends the recording, optionally adds its file to the library, and
  // clears the file name, the recording flag and the time text (also the
  // window's own stop paths).
  void FinishRecording(bool addToLibrary);

  bool IsRecording() const { return m_recording; }
  const std::string& FileName() const { return m_fileName; }
  const std::string& TimeText() const { return m_timeText; }
  int OverSizeCounter() const { return m_overSize; }
  int SkipCounter() const { return m_skip; }
  bool DeviceRemoved() const { return m_deviceRemoved; }
  int TransportState() const { return m_transport; }
  void SetTransportState(int state) { m_transport = state; }

 private:
  void SetTimeText(std::string text);

  IDVEventHost* m_host;
  CCaptureSettings* m_settings;
  int m_deviceKind;
  bool m_recording = false;
  std::string m_fileName;
  std::string m_timeText;
  int m_overSize = 0;
  int m_skip = 0;
  bool m_deviceRemoved = false;
  int m_transport = kTransportStopped;
};

// Writes the packed DIB `block` (a 40-byte BITMAPINFOHEADER, the palette of
// 2, 16 or 256 entries for 1, 4 and 8 bits per pixel, then the pixels) as a
// BMP file. A zero image size field is derived from the width, height and
// bit count. 1 when the whole file was written; 0 for a header that is not
// one, an image that does not fit the block, or a file that could not be
// written whole (a partial file is removed).
int SaveDib(const std::string& file, std::span<const std::uint8_t> block);

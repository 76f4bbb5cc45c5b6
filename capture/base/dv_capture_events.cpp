/*
 * Turns the capture control's event records into window state: the time text, the transport state,
 * the buttons, and the end or split of a recording. OnControlEvent hands time codes to OnTimeCode
 * and progress reports to OnRecordProgress. These two share m_recording, which decides who writes
 * the time text: the tape time while idle, the elapsed time while recording. Both can end a
 * recording through FinishRecording, which drops that flag before it calls the host. SaveDib
 * stands apart and writes one still picture from a memory block.
 */
#include "capture/base/dv_capture_events.h"

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <vector>

#include "capture/base/capture_settings.h"

namespace {

// Low byte first; the caller must have checked that at + 1 lies inside the data.
std::uint16_t DvReadU16(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

std::uint32_t DvReadU32(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8) |
         (static_cast<std::uint32_t>(data[at + 2]) << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
}

void DvPutU32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string TwoDigits(std::uint64_t value) {
  std::string text = std::to_string(value);
  return value < 10 ? "0" + text : text;
}

}  // namespace

std::string FormatCaptureTime(unsigned hours, unsigned minutes, unsigned seconds) {
  return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

std::string FormatElapsedSeconds(std::uint64_t seconds) {
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds % 3600 / 60) + ":" + TwoDigits(seconds % 60);
}

std::uint64_t EstimateRecordingSize(int videoFormat, bool mpegDevice, UINT rate, std::uint64_t seconds) {
  switch (videoFormat) {
    case 0:
      return static_cast<std::uint64_t>(rate / 1000) * seconds;
    case 1:
      return static_cast<std::uint64_t>(mpegDevice ? rate : rate >> 3) * seconds;
    default:
      return 0;
  }
}

CDVCaptureEvents::CDVCaptureEvents(IDVEventHost* host, CCaptureSettings* settings, int deviceKind)
    : m_host(host), m_settings(settings), m_deviceKind(deviceKind) {}

void CDVCaptureEvents::BeginRecording(const std::string& file, int skipReports) {
  m_recording = true;
  m_fileName = file;
  m_skip = skipReports;
}

void CDVCaptureEvents::SetTimeText(std::string text) {
  m_timeText = std::move(text);
  m_host->OnTimeTextChanged(m_timeText);
}

void CDVCaptureEvents::FinishRecording(bool addToLibrary) {
  // The recording is over before the control is stopped: stopping waits for
  // the writer and meanwhile dispatches the control's queued events, whose
  // progress reports must not end the same recording a second time.
  const std::string file = std::move(m_fileName);
  // A moved-from string has no guaranteed content, so this clear is what makes FileName() empty.
  m_fileName.clear();
  m_recording = false;
  m_host->EndRecording();
  if (addToLibrary && !file.empty()) m_host->AddFileToLibrary(file);
  // Cleared last, because a time code handled while EndRecording dispatches events already counts
  // as idle and may write the tape time.
  SetTimeText("");
}

void CDVCaptureEvents::OnControlEvent(UINT code, int value, std::span<const std::uint8_t> data) {
  switch (code) {
    case AV_EVENT_TIMECODE:
      OnTimeCode(value, data);
      break;
    case AV_EVENT_DEVICE_STATE:
      if (value <= 0 || value == 6) break;
      if (value == 2) m_deviceRemoved = true;
      // Unlike FinishRecording, this path adds nothing to the library and leaves the time text as
      // it is.
      if (m_recording) {
        // The control has finished the file; it still belongs to the user.
        m_recording = false;
        m_fileName.clear();
        m_host->EndRecording();
      }
      if (value == 2) m_host->HideWindow();
      break;
    case AV_EVENT_PROGRESS:
      OnRecordProgress(value, data);
      break;
    case AV_EVENT_PAUSED:
      m_transport = kTransportPaused;
      break;
    default:
      break;
  }
}

void CDVCaptureEvents::OnTimeCode(int, std::span<const std::uint8_t> record) {
  if (record.size() < kTimeCodeRecordBytes || !m_host->HasTransport()) return;
  unsigned hours = DvReadU16(record, 24);
  unsigned minutes = DvReadU16(record, 26);
  unsigned seconds = DvReadU16(record, 28);
  unsigned frames = DvReadU16(record, 30);
  int available = -1;
  // One field of 0xFFFF, or an availability that is unreadable or negative, blanks the text and
  // leaves the transport state and the buttons untouched.
  if (!m_host->GetControlProperty(1, &available) || available < 0 || hours == 0xFFFF || minutes == 0xFFFF ||
      seconds == 0xFFFF || frames == 0xFFFF) {
    SetTimeText("");
    return;
  }
  if (!m_recording) {
    if (hours > 24) hours = 0;
    if (minutes > 60) minutes = 0;
    if (seconds > 60) seconds = 0;
    SetTimeText(FormatCaptureTime(hours, minutes, seconds));
  }
  if (m_deviceKind != kCaptureDeviceDV) return;
  int tape = 0;
  if (!m_host->GetControlProperty(100, &tape) || tape != 1) return;
  int mode = 0;
  if (!m_host->GetControlProperty(101, &mode)) mode = 0;
  switch (mode) {
    case kTapeModePlay:
      // Time codes keep coming while the tape plays, so the command is sent only on the change
      // into playing.
      if (m_transport != kTransportPlaying) {
        m_host->OnPlayPause();
        m_transport = kTransportPlaying;
      }
      break;
    case kTapeModeStop:
      // This clears m_recording, so the button code below already takes the idle branch and
      // disables Record and SnapShot.
      if (m_recording) FinishRecording(m_settings && m_settings->CaptureTo == 0);
      m_transport = kTransportStopped;
      break;
    case kTapeModeFreeze:
      m_transport = kTransportPaused;
      break;
    case kTapeModeFastForward:
      m_transport = kTransportFastForward;
      break;
    case kTapeModeRewind:
      m_transport = kTransportRewind;
      break;
    default:
      m_transport = kTransportStopped;
      break;
  }
  if (m_recording) {
    for (const char* name : {"Record", "SnapShot", "FastBackward", "FastForward"}) m_host->EnableButton(name, false);
    return;
  }
  const bool playing = mode == kTapeModePlay;
  m_host->EnableButton("Record", playing);
  m_host->EnableButton("SnapShot", playing);
  m_host->SetButtonPressed("DVPlayPause", playing, playing ? kIdsPause : kIdsPlay);
  m_host->EnableButton("FastBackward", true);
  m_host->EnableButton("FastForward", true);
}

void CDVCaptureEvents::OnRecordProgress(int, std::span<const std::uint8_t> record) {
  if (!m_recording || record.size() < kProgressRecordBytes || !m_settings) return;
  const std::uint64_t elapsedMs = DvReadU32(record, 12);
  const std::uint64_t a = DvReadU32(record, 44);
  const std::uint64_t b = DvReadU32(record, 52);
  CCaptureSettings& settings = *m_settings;
  // An MPEG report without its frame counts, or another format, shows 0.
  std::uint64_t elapsed = 0;
  // The quotient is shown as seconds, so b works as a count per hundred seconds: a = 5994 and b =
  // 2997 give 200. Testing b also prevents a division by zero.
  if (settings.VideoFormat == 1 && a != 0 && b != 0) {
    elapsed = a * 100 / b;
  } else if (settings.VideoFormat == 0) {
    elapsed = elapsedMs / 1000;
  }
  if (settings.CaptureTo == 0) {
    m_host->RefreshFreeSpace(settings);
    const std::uint64_t estimate = EstimateRecordingSize(settings.VideoFormat, settings.MpegDevice != 0,
                                                         settings.GetProfileRate(), elapsedMs / 1000);
    const std::uint64_t limit = settings.VideoFormat == 0 ? kAviSplitEstimate : kMpegSplitEstimate;
    const bool over = (settings.VideoFormat == 0 || settings.VideoFormat == 1) && estimate >= limit;
    // Counts consecutive reports at or over the limit: 1 on the first, which splits, 2 and more on
    // the following ones, which do not; one report below the limit sets it back to 0.
    m_overSize = over ? m_overSize + 1 : 0;
    // Nine tenths of the free space in whole MiB: 113 MiB free give 101 and the recording goes on,
    // 112 give 100 and it stops, as it does with a FreeBytes of 0.
    const std::uint64_t freeMiB = settings.FreeBytes / 1048576 * 9 / 10;
    if (freeMiB <= 100) {
      FinishRecording(true);
      m_host->ShowMessage(kIdsDiskSpaceNotEnough);
      return;
    }
    if (m_recording && m_overSize <= 1 && over) {
      // The old file is ended and handed to the library before the record command runs; the return
      // keeps the old elapsed time from overwriting the text.
      FinishRecording(true);
      m_host->OnRecord();
      return;
    }
  }
  if (m_skip > 0) {
    --m_skip;
    elapsed = 0;
  }
  SetTimeText(FormatElapsedSeconds(elapsed));
}

int SaveDib(const std::string& file, std::span<const std::uint8_t> block) {
  if (block.size() < 40 || DvReadU32(block, 0) != 40) return 0;
  const std::int32_t width = static_cast<std::int32_t>(DvReadU32(block, 4));
  const std::int32_t height = static_cast<std::int32_t>(DvReadU32(block, 8));
  const unsigned bitCount = DvReadU16(block, 14);
  std::uint64_t imageSize = DvReadU32(block, 20);
  if (width <= 0 || height == 0 || bitCount == 0 || bitCount > 32) return 0;
  const std::uint64_t entries = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
  const std::uint64_t palette = entries * 4;
  if (imageSize == 0) {
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32 * 4 = 16
    // bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    // A negative height means rows stored top down; widening before the negation keeps the lowest
    // 32-bit value from overflowing.
    const std::uint64_t rows = height < 0 ? 0 - static_cast<std::int64_t>(height) : height;
    imageSize = stride * rows;
  }
  const std::uint64_t body = 40 + palette + imageSize;
  if (body > block.size() || 14 + body > 0xFFFFFFFFu) return 0;
  std::uint8_t header[14] = {'B', 'M'};
  DvPutU32(header + 2, static_cast<std::uint32_t>(imageSize + palette + 54));
  // The pixels start behind both headers (14 + 40) and the palette: at 1078 for 8 bits per pixel,
  // at 54 for 24.
  DvPutU32(header + 10, static_cast<std::uint32_t>(palette + 54));
  std::vector<std::uint8_t> bytes(header, header + 14);
  bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(body));
  // The two differ only when the field was 0; the derived size goes into the copy, and the
  // caller's block stays unchanged.
  if (imageSize != DvReadU32(block, 20)) DvPutU32(bytes.data() + 14 + 20, static_cast<std::uint32_t>(imageSize));
  bool whole = false;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings buffered write errors to light before the state is read; the end of the
    // scope closes the file before it may be removed.
    out.flush();
    whole = static_cast<bool>(out);
  }
  if (!whole) {
    // A half-written picture is removed; a device or anything else that
    // is not a plain file is never unlinked (a write to /dev/full fails,
    // and removing it would take the device away for everyone).
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) {
      std::filesystem::remove(file, ec);
    }
    return 0;
  }
  return 1;
}

#include "components/optical/cd_audio_device.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/read.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <vector>

#include "components/audio/pulse_playback_stream.h"
#include "platform/ui/window/window.h"

namespace {

constexpr int kCdRawSectorBytes = CDIO_CD_FRAMESIZE_RAW;  // 2352: 588 stereo 16-bit samples
// The server keeps about half a second queued: a busy machine does not
// starve the sink.
constexpr std::size_t kCdQueueBytes = 44100 / 2 * 4;
// The most sectors read in one step.
constexpr int kCdReadSectors = 16;
// How long the last queued sound may take to play out.
constexpr auto kCdDrainLimit = std::chrono::seconds(5);

void QuietCdDeviceLog(cdio_log_level_t, const char*) {}

bool CdDeviceEndsWithCue(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".cue";
}

}  // namespace

CCdAudioDevice::CCdAudioDevice() = default;

CCdAudioDevice::~CCdAudioDevice() { Close(); }

bool CCdAudioDevice::Open(const std::string& source, bool image, UINT deviceId) {
  Close();
  cdio_log_set_handler(QuietCdDeviceLog);
  CdIo_t* disc = nullptr;
  if (image) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error)) return false;
    disc = CdDeviceEndsWithCue(source) ? cdio_open_cue(source.c_str()) : cdio_open(source.c_str(), DRIVER_UNKNOWN);
  } else {
    disc = cdio_open(source.c_str(), DRIVER_DEVICE);
  }
  if (disc == nullptr) return false;
  const track_t tracks = cdio_get_num_tracks(disc);
  if (tracks == CDIO_INVALID_TRACK || tracks == 0) {
    cdio_destroy(disc);
    return false;
  }
  m_disc = disc;
  m_deviceId = deviceId;
  m_position = 0;
  return true;
}

void CCdAudioDevice::Close() {
  Halt();
  if (m_disc != nullptr) cdio_destroy(m_disc);
  m_disc = nullptr;
}

int CCdAudioDevice::FirstTrack() const {
  if (m_disc == nullptr) return 0;
  std::lock_guard<std::mutex> hold(m_readLock);
  const track_t first = cdio_get_first_track_num(m_disc);
  return first == CDIO_INVALID_TRACK ? 0 : first;
}

int CCdAudioDevice::TrackCount() const {
  if (m_disc == nullptr) return 0;
  std::lock_guard<std::mutex> hold(m_readLock);
  const track_t count = cdio_get_num_tracks(m_disc);
  return count == CDIO_INVALID_TRACK ? 0 : count;
}

bool CCdAudioDevice::IsAudioTrack(int track) const {
  if (m_disc == nullptr || track < FirstTrack() || track >= FirstTrack() + TrackCount()) return false;
  std::lock_guard<std::mutex> hold(m_readLock);
  return cdio_get_track_format(m_disc, static_cast<track_t>(track)) == TRACK_FORMAT_AUDIO;
}

bool CCdAudioDevice::TrackRange(int track, std::int64_t* first, std::int64_t* sectors) const {
  if (m_disc == nullptr || track < FirstTrack() || track >= FirstTrack() + TrackCount()) return false;
  std::lock_guard<std::mutex> hold(m_readLock);
  const lsn_t start = cdio_get_track_lsn(m_disc, static_cast<track_t>(track));
  // A cue sheet track without its INDEX 01 comes back before the disc's
  // first sector: such a track has no range to play.
  if (start == CDIO_INVALID_LSN || start < 0) return false;
  if (first != nullptr) *first = start;
  if (sectors != nullptr) *sectors = cdio_get_track_sec_count(m_disc, static_cast<track_t>(track));
  return true;
}

bool CCdAudioDevice::ReadSectors(std::int64_t from, int count, std::uint8_t* out) {
  std::lock_guard<std::mutex> hold(m_readLock);
  return cdio_read_audio_sectors(m_disc, out, static_cast<lsn_t>(from), static_cast<std::uint32_t>(count)) ==
         DRIVER_OP_SUCCESS;
}

bool CCdAudioDevice::Play(std::int64_t from, std::int64_t to, HWND notifyWindow) {
  Halt();
  if (m_disc == nullptr || from < 0 || to <= from) return false;
  m_position = from;
  m_stop = false;
  m_playing = true;
  m_thread = std::thread([this, from, to, notifyWindow] { Run(from, to, notifyWindow); });
  return true;
}

void CCdAudioDevice::Halt() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(m_waitLock);
    m_stop = true;
  }
  m_wake.notify_all();
  // Every wait of the playing thread is bounded (the stream's operations
  // by the connection, the others by the stop flag), so the join is too.
  m_thread.join();
  m_playing = false;
}

void CCdAudioDevice::Pause() { Halt(); }

void CCdAudioDevice::Stop() { Halt(); }

void CCdAudioDevice::Seek(std::int64_t sector) {
  Halt();
  m_position = std::max<std::int64_t>(0, sector);
}

std::int64_t CCdAudioDevice::Position() const { return m_position.load(); }

void CCdAudioDevice::Run(std::int64_t from, std::int64_t to, HWND notifyWindow) {
  const auto waitFor = [this](std::chrono::milliseconds ms) {
    std::unique_lock<std::mutex> hold(m_waitLock);
    m_wake.wait_for(hold, ms, [this] { return m_stop.load(); });
  };
  bool reachedEnd = false;
  std::int64_t clockFrom = from;
  auto stream = std::make_unique<CPulsePlaybackStream>();
  const bool server = stream->Open(44100, 2, 16, kCdQueueBytes, 0, [this](std::size_t) { m_wake.notify_all(); });
  m_toServer = server;
  if (server) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kCdReadSectors) * kCdRawSectorBytes);
    std::int64_t written = from;
    bool failed = false;
    const auto played = [&] {
      const std::int64_t index = stream->GetReadIndex();
      return index < 0 ? m_position.load() : from + index / kCdRawSectorBytes;
    };
    while (!m_stop && written < to) {
      const std::size_t writable = stream->WritableSize();
      if (stream->IsFailed()) {
        failed = true;
        break;
      }
      const int room = static_cast<int>(writable / kCdRawSectorBytes);
      if (room == 0) {
        m_position = std::min(played(), to);
        waitFor(std::chrono::milliseconds(5));
        continue;
      }
      const int count = static_cast<int>(std::min<std::int64_t>({room, kCdReadSectors, to - written}));
      if (!ReadSectors(written, count, buffer.data())) {
        // A sector that does not read plays as silence.
        std::fill(buffer.begin(), buffer.begin() + count * kCdRawSectorBytes, 0);
      }
      if (!stream->Write(buffer.data(), static_cast<std::size_t>(count) * kCdRawSectorBytes)) {
        failed = true;
        break;
      }
      written += count;
      if (stream->IsCorked()) stream->Cork(false);
      m_position = std::min(played(), to);
    }
    if (!m_stop && !failed) {
      stream->Trigger();
      const auto limit = std::chrono::steady_clock::now() + kCdDrainLimit;
      while (!m_stop && std::chrono::steady_clock::now() < limit) {
        const std::int64_t index = stream->GetReadIndex();
        if (index < 0 || stream->IsFailed()) break;
        m_position = std::min(from + index / kCdRawSectorBytes, to);
        if (index >= stream->GetWriteIndex()) break;
        waitFor(std::chrono::milliseconds(5));
      }
      reachedEnd = !m_stop;
    } else if (failed) {
      // The server went away: the rest of the range goes by the clock.
      clockFrom = m_position.load();
      m_toServer = false;
    } else {
      m_position = std::min(played(), to);
      stream->Flush();
    }
    stream->Close();
    if (!failed) {
      if (reachedEnd) m_position = to;
      m_playing = false;
      if (reachedEnd && notifyWindow != nullptr) {
        ::PostMessage(notifyWindow, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(m_deviceId));
      }
      return;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  while (!m_stop) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const std::int64_t at = clockFrom + elapsed * kSectorsPerSecond / 1000;
    if (at >= to) {
      reachedEnd = true;
      break;
    }
    m_position = at;
    waitFor(std::chrono::milliseconds(10));
  }
  if (reachedEnd) m_position = to;
  m_playing = false;
  if (reachedEnd && notifyWindow != nullptr) {
    ::PostMessage(notifyWindow, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(m_deviceId));
  }
}

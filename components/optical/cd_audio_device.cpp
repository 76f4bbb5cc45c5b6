#include "components/optical/cd_audio_device.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/read.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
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

// The drive handle; a playing thread holds it too, so that a read that
// hangs past a stop still has it.
struct CCdAudioDevice::Disc {
  explicit Disc(CdIo_t* opened) : handle(opened) {}
  ~Disc() { cdio_destroy(handle); }
  Disc(const Disc&) = delete;
  Disc& operator=(const Disc&) = delete;

  CdIo_t* const handle;
  std::mutex lock;  // libcdio's handle is used by one thread at a time
};

// One play: what its thread touches, shared between the device and the
// thread.
struct CCdAudioDevice::PlayState {
  std::shared_ptr<Disc> disc;
  UINT deviceId = 0;
  ReadHook readHook;
  std::atomic<bool> stop{false};
  std::atomic<bool> playing{true};
  std::atomic<bool> toServer{false};
  std::atomic<std::int64_t> position{0};
  std::mutex waitLock;
  std::condition_variable wake;
  bool finished = false;  // guarded by waitLock: the thread is past its last step

  void WaitFor(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> hold(waitLock);
    wake.wait_for(hold, time, [this] { return stop.load(); });
  }
  bool ReadSectors(std::int64_t from, int count, std::uint8_t* out) {
    if (readHook) readHook(from);
    std::lock_guard<std::mutex> hold(disc->lock);
    return cdio_read_audio_sectors(disc->handle, out, static_cast<lsn_t>(from), static_cast<std::uint32_t>(count)) ==
           DRIVER_OP_SUCCESS;
  }
  void Run(std::int64_t from, std::int64_t to, HWND notifyWindow);
  // Plays to the sound server; false when the server failed and the rest
  // goes by the clock from *clockFrom.
  bool RunToServer(std::int64_t from, std::int64_t to, HWND notifyWindow, std::int64_t* clockFrom);
  void RunByClock(std::int64_t clockFrom, std::int64_t to, HWND notifyWindow);
  void ReachEnd(bool reachedEnd, std::int64_t to, HWND notifyWindow);
};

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
  m_disc = std::make_shared<Disc>(disc);
  m_deviceId = deviceId;
  m_position = 0;
  return true;
}

void CCdAudioDevice::Close() {
  Halt();
  m_disc.reset();
}

int CCdAudioDevice::FirstTrack() const {
  if (m_disc == nullptr) return 0;
  std::lock_guard<std::mutex> hold(m_disc->lock);
  const track_t first = cdio_get_first_track_num(m_disc->handle);
  return first == CDIO_INVALID_TRACK ? 0 : first;
}

int CCdAudioDevice::TrackCount() const {
  if (m_disc == nullptr) return 0;
  std::lock_guard<std::mutex> hold(m_disc->lock);
  const track_t count = cdio_get_num_tracks(m_disc->handle);
  return count == CDIO_INVALID_TRACK ? 0 : count;
}

bool CCdAudioDevice::IsAudioTrack(int track) const {
  if (m_disc == nullptr || track < FirstTrack() || track >= FirstTrack() + TrackCount()) return false;
  std::lock_guard<std::mutex> hold(m_disc->lock);
  return cdio_get_track_format(m_disc->handle, static_cast<track_t>(track)) == TRACK_FORMAT_AUDIO;
}

bool CCdAudioDevice::TrackRange(int track, std::int64_t* first, std::int64_t* sectors) const {
  if (m_disc == nullptr || track < FirstTrack() || track >= FirstTrack() + TrackCount()) return false;
  std::lock_guard<std::mutex> hold(m_disc->lock);
  const lsn_t start = cdio_get_track_lsn(m_disc->handle, static_cast<track_t>(track));
  // A cue sheet track without its INDEX 01 comes back before the disc's
  // first sector: such a track has no range to play.
  if (start == CDIO_INVALID_LSN || start < 0) return false;
  if (first != nullptr) *first = start;
  if (sectors != nullptr) *sectors = cdio_get_track_sec_count(m_disc->handle, static_cast<track_t>(track));
  return true;
}

bool CCdAudioDevice::Play(std::int64_t from, std::int64_t to, HWND notifyWindow) {
  Halt();
  if (m_disc == nullptr || from < 0 || to <= from) return false;
  auto play = std::make_shared<PlayState>();
  play->disc = m_disc;
  play->deviceId = m_deviceId;
  play->readHook = m_readHook;
  play->position = from;
  m_play = play;
  m_thread = std::thread([play, from, to, notifyWindow] {
    play->Run(from, to, notifyWindow);
    std::lock_guard<std::mutex> hold(play->waitLock);
    play->finished = true;
    play->wake.notify_all();
  });
  return true;
}

void CCdAudioDevice::Halt() {
  if (!m_thread.joinable()) return;
  const std::shared_ptr<PlayState> play = std::move(m_play);
  bool finished = false;
  {
    std::unique_lock<std::mutex> hold(play->waitLock);
    play->stop = true;
    play->wake.notify_all();
    // Every wait of the playing thread but a read of the drive is bounded
    // (the stream's operations by the connection, the others by the stop
    // flag); the read is what the limit is for.
    finished = play->wake.wait_for(hold, m_stopLimit, [&] { return play->finished; });
  }
  if (finished) {
    m_thread.join();
  } else {
    std::fprintf(stderr, "cdaudio: a read of the drive did not come back within %lld ms; the device closes\n",
                 static_cast<long long>(m_stopLimit.count()));
    m_thread.detach();
    // The hanging read holds the handle's lock: no later call may wait on it.
    m_disc.reset();
  }
  m_position = play->position.load();
  m_toServer = play->toServer.load();
}

void CCdAudioDevice::Pause() { Halt(); }

void CCdAudioDevice::Stop() { Halt(); }

void CCdAudioDevice::Seek(std::int64_t sector) {
  Halt();
  m_position = std::max<std::int64_t>(0, sector);
}

bool CCdAudioDevice::IsPlaying() const { return m_play != nullptr && m_play->playing.load(); }

std::int64_t CCdAudioDevice::Position() const { return m_play != nullptr ? m_play->position.load() : m_position; }

bool CCdAudioDevice::PlayedToServer() const { return m_play != nullptr ? m_play->toServer.load() : m_toServer; }

void CCdAudioDevice::PlayState::Run(std::int64_t from, std::int64_t to, HWND notifyWindow) {
  std::int64_t clockFrom = from;
  if (RunToServer(from, to, notifyWindow, &clockFrom)) return;
  RunByClock(clockFrom, to, notifyWindow);
}

bool CCdAudioDevice::PlayState::RunToServer(std::int64_t from, std::int64_t to, HWND notifyWindow,
                                            std::int64_t* clockFrom) {
  auto stream = std::make_unique<CPulsePlaybackStream>();
  const bool server = stream->Open(44100, 2, 16, kCdQueueBytes, 0, [this](std::size_t) { wake.notify_all(); });
  toServer = server;
  if (!server) return false;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kCdReadSectors) * kCdRawSectorBytes);
  std::int64_t written = from;
  bool failed = false;
  const auto played = [&] {
    const std::int64_t index = stream->GetReadIndex();
    return index < 0 ? position.load() : from + index / kCdRawSectorBytes;
  };
  while (!stop && written < to) {
    const std::size_t writable = stream->WritableSize();
    if (stream->IsFailed()) {
      failed = true;
      break;
    }
    const int room = static_cast<int>(writable / kCdRawSectorBytes);
    if (room == 0) {
      position = std::min(played(), to);
      WaitFor(std::chrono::milliseconds(5));
      continue;
    }
    const int count = static_cast<int>(std::min<std::int64_t>({room, kCdReadSectors, to - written}));
    if (!ReadSectors(written, count, buffer.data())) {
      // A sector that does not read plays as silence.
      std::fill(buffer.begin(), buffer.begin() + count * kCdRawSectorBytes, 0);
    }
    // A stop while the read was out: what it brought is not played.
    if (stop) break;
    if (!stream->Write(buffer.data(), static_cast<std::size_t>(count) * kCdRawSectorBytes)) {
      failed = true;
      break;
    }
    written += count;
    if (stream->IsCorked()) stream->Cork(false);
    position = std::min(played(), to);
  }
  bool reachedEnd = false;
  if (!stop && !failed) {
    stream->Trigger();
    const auto limit = std::chrono::steady_clock::now() + kCdDrainLimit;
    while (!stop && std::chrono::steady_clock::now() < limit) {
      const std::int64_t index = stream->GetReadIndex();
      if (index < 0 || stream->IsFailed()) break;
      position = std::min(from + index / kCdRawSectorBytes, to);
      if (index >= stream->GetWriteIndex()) break;
      WaitFor(std::chrono::milliseconds(5));
    }
    reachedEnd = !stop;
  } else if (failed) {
    // The server went away: the rest of the range goes by the clock.
    *clockFrom = position.load();
    toServer = false;
  } else {
    position = std::min(played(), to);
    stream->Flush();
  }
  stream->Close();
  if (failed) return false;
  ReachEnd(reachedEnd, to, notifyWindow);
  return true;
}

void CCdAudioDevice::PlayState::RunByClock(std::int64_t clockFrom, std::int64_t to, HWND notifyWindow) {
  bool reachedEnd = false;
  const auto start = std::chrono::steady_clock::now();
  while (!stop) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const std::int64_t at = clockFrom + elapsed * kSectorsPerSecond / 1000;
    if (at >= to) {
      reachedEnd = true;
      break;
    }
    position = at;
    WaitFor(std::chrono::milliseconds(10));
  }
  ReachEnd(reachedEnd, to, notifyWindow);
}

void CCdAudioDevice::PlayState::ReachEnd(bool reachedEnd, std::int64_t to, HWND notifyWindow) {
  if (reachedEnd) position = to;
  playing = false;
  if (reachedEnd && notifyWindow != nullptr) {
    ::PostMessage(notifyWindow, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(deviceId));
  }
}

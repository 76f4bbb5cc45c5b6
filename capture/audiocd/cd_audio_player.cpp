/*
 * Plays one track of a disc through an audio device obtained from the burn engine, and reports
 * lengths and positions in minutes and seconds. Play opens the device on demand, while seeking,
 * pausing and stopping do nothing until it is open. Positions on the device are absolute disc
 * sectors, so each call converts to or from the start of a track. A paused track still counts as
 * playing: both flags are set then, and Stop and Close rely on this.
 */
#include "capture/audiocd/cd_audio_player.h"

#include <algorithm>
#include <atomic>

#include "components/optical/burn_engine.h"
#include "components/optical/cd_audio_device.h"

namespace {

// Starts at 1 because a closed player holds 0 as its device id; atomic, so players opened on
// different threads draw different ids.
std::atomic<UINT> g_nextCdDeviceId{1};

}  // namespace

CCDAudioPlayer::CCDAudioPlayer(IBurnDiscEngine* engine, int drive, int track, HWND notifyWindow)
    : m_engine(engine), m_drive(drive), m_track(track), m_notifyWindow(notifyWindow) {}

CCDAudioPlayer::~CCDAudioPlayer() { Close(); }

int CCDAudioPlayer::Open() {
  // A second call keeps the device, its position and the play state.
  if (m_open) return 1;
  m_playing = false;
  m_paused = false;
  if (m_engine == nullptr) return 0;
  const UINT id = g_nextCdDeviceId.fetch_add(1);
  m_device = m_engine->OpenAudioDevice(m_drive, id);
  if (!m_device) return 0;
  m_deviceId = id;
  m_open = true;
  std::int64_t first = 0;
  // Starts at the first track, or at sector 0 when its range can't be read.
  m_device->Seek(m_device->TrackRange(m_device->FirstTrack(), &first, nullptr) ? first : 0);
  return 1;
}

void CCDAudioPlayer::Close() {
  if (!m_open) return;
  // The device must be stopped before the reset below lets go of it.
  if (m_playing || m_paused) m_device->Stop();
  m_device.reset();
  m_open = false;
  m_playing = false;
  m_paused = false;
  m_deviceId = 0;
}

bool CCDAudioPlayer::IsAudioTrack(int track) const { return m_open && m_device->IsAudioTrack(track); }

// A `seconds` of 0 or more sets the start and overrides `fromStart`. With negative `seconds`,
// `fromStart` 0 continues from the current position and any other value restarts the track.
int CCDAudioPlayer::Play(int fromStart, int seconds) {
  if (!m_open) Open();
  if (!m_open || !IsAudioTrack(m_track)) return 0;
  std::int64_t first = 0;
  std::int64_t sectors = 0;
  if (!m_device->TrackRange(m_track, &first, &sectors) || sectors <= 0) return 0;
  std::int64_t from = first;
  if (seconds >= 0) {
    from = first + static_cast<std::int64_t>(seconds) * CCdAudioDevice::kSectorsPerSecond;
  } else if (fromStart == 0) {
    // From the position, to the whole second as the time format has it.
    from = first + PositionInTrack() / CCdAudioDevice::kSectorsPerSecond * CCdAudioDevice::kSectorsPerSecond;
  }
  // Keeps a start beyond the end on the track's last sector, so the range played is never empty.
  from = std::min(from, first + sectors - 1);
  if (!m_device->Play(from, first + sectors, m_notifyWindow)) return 0;
  m_paused = false;
  m_playing = true;
  return 1;
}

void CCDAudioPlayer::Stop() {
  if (!m_open || !m_playing) return;
  m_device->Stop();
  std::int64_t first = 0;
  m_device->Seek(m_device->TrackRange(m_device->FirstTrack(), &first, nullptr) ? first : 0);
  m_playing = false;
  m_paused = false;
}

void CCDAudioPlayer::Pause() {
  // m_playing stays set, so Stop still works on a paused track and Play(0, -1) resumes it.
  if (!m_open || !m_playing) return;
  m_device->Pause();
  m_paused = true;
}

int CCDAudioPlayer::SeekTo(int track, int minutes, int seconds, int frames) {
  if (!m_open) return 0;
  const bool running = m_playing && !m_paused;
  if (running) m_device->Pause();
  std::int64_t first = 0;
  std::int64_t sectors = 0;
  if (!m_device->TrackRange(track, &first, &sectors)) return 0;
  const std::int64_t offset =
      (static_cast<std::int64_t>(minutes) * 60 + seconds) * CCdAudioDevice::kSectorsPerSecond + frames;
  // At 75 sectors a second, 1 minute, 2 seconds and 10 frames is offset 4660; offsets outside the
  // track land on its start or end.
  m_device->Seek(first + std::clamp<std::int64_t>(offset, 0, sectors));
  // A paused or stopped player only moves its position and stays silent.
  if (running) Play(0, -1);
  return 1;
}

bool CCDAudioPlayer::GetState(bool* paused) const {
  if (paused != nullptr) *paused = m_paused;
  return m_playing;
}

void CCDAudioPlayer::GetTrackLength(int track, int* minutes, int* seconds) const {
  std::int64_t sectors = 0;
  // -1 in both values marks an unknown length, distinct from a real 0:00.
  if (!m_open || !m_device->TrackRange(track, nullptr, &sectors)) {
    if (minutes != nullptr) *minutes = -1;
    if (seconds != nullptr) *seconds = -1;
    return;
  }
  const std::int64_t total = sectors / CCdAudioDevice::kSectorsPerSecond;
  if (minutes != nullptr) *minutes = static_cast<int>(total / 60);
  if (seconds != nullptr) *seconds = static_cast<int>(total % 60);
}

std::int64_t CCDAudioPlayer::PositionInTrack() const {
  std::int64_t first = 0;
  std::int64_t sectors = 0;
  if (!m_open || !m_device->TrackRange(m_track, &first, &sectors)) return 0;
  // The device may stand outside m_track, as after Open, so the offset is held between 0 and the
  // track's length.
  return std::clamp<std::int64_t>(m_device->Position() - first, 0, sectors);
}

int CCDAudioPlayer::GetPositionMinutes() const {
  // -1 means closed; an open device whose track range can't be read gives 0.
  if (!m_open) return -1;
  return static_cast<int>(PositionInTrack() / CCdAudioDevice::kSectorsPerSecond / 60);
}

int CCDAudioPlayer::GetPositionSeconds() const {
  if (!m_open) return -1;
  return static_cast<int>(PositionInTrack() / CCdAudioDevice::kSectorsPerSecond % 60);
}

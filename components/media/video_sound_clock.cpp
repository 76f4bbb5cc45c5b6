#include "components/media/video_sound_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "components/audio/pulse_playback_stream.h"

namespace {
// What the server keeps queued, and the least it asks for at a time. The
// thread that writes the sound decodes the pictures too: on a busy machine
// it can be away for well over 150 ms, and the sound broke up. The clock
// reads the played position and a seek flushes the queue, so its length
// delays neither the pictures nor a jump; a pause corks it at once.
constexpr int kVideoSoundQueueMs = 400;
constexpr int kVideoSoundRequestMs = 20;
// How long the clock runs on from one read of the played position.
constexpr std::chrono::milliseconds kSoundClockReadInterval{20};
}  // namespace

CVideoSoundClock::CVideoSoundClock() = default;
CVideoSoundClock::~CVideoSoundClock() { Close(); }

bool CVideoSoundClock::Open(int rate, int channels) {
  Close();
  if (rate <= 0 || channels <= 0) return false;
  auto stream = std::make_unique<CPulsePlaybackStream>();
  const int bytesPerSecond = rate * channels * 2;
  const auto target = static_cast<std::size_t>(bytesPerSecond) * kVideoSoundQueueMs / 1000;
  const auto request = static_cast<std::size_t>(bytesPerSecond) * kVideoSoundRequestMs / 1000;
  if (!stream->Open(rate, channels, 16, target, request, [](std::size_t) {})) return false;
  m_stream = std::move(stream);
  m_bytesPerSecond = bytesPerSecond;
  m_sound = true;
  m_stream->SetVolumeDb(VolumeToDecibels(m_volume));
  Reset(m_last);
  return true;
}

void CVideoSoundClock::Close() {
  if (m_stream) {
    m_stream->Close();
    m_stream.reset();
  }
  m_sound = false;
}

bool CVideoSoundClock::HasSound() {
  if (m_sound && m_stream->IsFailed()) FallBackToMonotonic();
  return m_sound;
}

void CVideoSoundClock::FallBackToMonotonic() {
  if (!m_sound) return;
  std::fprintf(stderr, "video framework: the sound output failed; the pictures follow the monotonic clock\n");
  m_sound = false;
  m_standing = m_last;
  m_since = std::chrono::steady_clock::now();
}

void CVideoSoundClock::Reset(std::int64_t time) {
  m_readAt = {};
  m_base = time;
  m_last = time;
  m_standing = time;
  m_since = std::chrono::steady_clock::now();
  if (m_sound) {
    m_stream->Flush();
    const std::int64_t index = m_stream->GetReadIndex();
    if (index < 0) {
      FallBackToMonotonic();
      return;
    }
    m_baseIndex = index;
  }
}

void CVideoSoundClock::Resume() {
  if (m_running) return;
  m_running = true;
  m_readAt = {};
  m_standing = m_last;
  m_since = std::chrono::steady_clock::now();
  if (m_sound && !m_stream->Cork(false)) FallBackToMonotonic();
}

void CVideoSoundClock::Pause() {
  if (!m_running) return;
  m_readAt = {};
  m_last = Now();
  m_running = false;
  m_standing = m_last;
  if (m_sound && !m_stream->Cork(true)) FallBackToMonotonic();
}

std::size_t CVideoSoundClock::Writable() {
  if (!HasSound()) return 0;
  return m_stream->WritableSize();
}

void CVideoSoundClock::Write(const std::uint8_t* data, std::size_t bytes) {
  if (!m_sound || bytes == 0) return;
  if (!m_stream->Write(data, bytes)) FallBackToMonotonic();
}

std::int64_t CVideoSoundClock::Now() {
  if (HasSound()) {
    // Between two reads of the played position (a round trip to the
    // server each) the clock runs on from the last one, never past the
    // sound queued.
    const auto now = std::chrono::steady_clock::now();
    if (m_running && m_readAt != std::chrono::steady_clock::time_point{} && now - m_readAt < kSoundClockReadInterval &&
        m_readValue > m_base) {
      const std::int64_t since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_readAt).count() / 100;
      m_last = m_readValue + since;
      return m_last;
    }
    const std::int64_t index = m_stream->GetReadIndex();
    if (index >= 0) {
      const std::int64_t played = std::max<std::int64_t>(0, index - m_baseIndex);
      m_last = m_base + played * 10000000 / m_bytesPerSecond;
      m_readValue = m_last;
      m_readAt = now;
      return m_last;
    }
    FallBackToMonotonic();
  }
  if (!m_running) return m_standing;
  const auto elapsed = std::chrono::steady_clock::now() - m_since;
  m_last = m_standing + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
  return m_last;
}

double CVideoSoundClock::VolumeToDecibels(int volume) {
  const double v = std::clamp(volume, 0, 100);
  const double hundredths = std::pow((100.0 - v) / 100.0, 3) * -10000.0;
  return hundredths / 100.0;
}

void CVideoSoundClock::SetVolume(int volume) {
  m_volume = std::clamp(volume, 0, 100);
  if (m_sound) m_stream->SetVolumeDb(VolumeToDecibels(m_volume));
}

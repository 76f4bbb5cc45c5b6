/*
 * Plays a video file forward from a seek point as 32-bit pictures and PCM sound, each pulled by
 * its own call. Open must come first and ends with a seek to 0; each Seek sets the time that
 * NextPicture and NextSound use to discard what the decoders deliver too early. A file without
 * usable sound still opens.
 */
#include "components/media/ffmpeg_playback_source.h"

#include <algorithm>

#include "components/media/ffmpeg_input.h"

CFfmpegPlaybackSource::CFfmpegPlaybackSource() = default;
CFfmpegPlaybackSource::~CFfmpegPlaybackSource() = default;

bool CFfmpegPlaybackSource::Open(const std::string& path) {
  auto video = std::make_unique<CFfmpegInput>();
  if (!video->Open(path) || !video->OpenVideo()) return false;
  m_info = VideoPlaybackInfo{};
  m_info.duration = video->DurationHns();
  m_info.averageFrameTime = video->AverageFrameHns();
  m_info.width = video->VideoWidth();
  m_info.height = video->VideoHeight();
  m_info.displayWidth = video->VideoDisplayWidth();
  m_info.displayHeight = m_info.height;
  // Sound gets an input of its own because a CFfmpegInput has one read position and drops packets
  // of streams it is not decoding.
  auto audio = std::make_unique<CFfmpegInput>();
  if (audio->Open(path) && audio->OpenAudio()) {
    m_info.audioRate = audio->AudioRate();
    m_info.audioChannels = audio->AudioChannels();
    m_audio = std::move(audio);
  }
  m_video = std::move(video);
  return Seek(0);
}

bool CFfmpegPlaybackSource::Seek(std::int64_t time) {
  if (!m_video) return false;
  m_seekTime = std::max<std::int64_t>(time, 0);
  m_lastPictureTime = -1;
  if (!m_video->SeekVideo(m_seekTime)) return false;
  m_soundAligned = false;
  // If the sound cannot seek, cutting is switched off and it goes on from where its input stands.
  if (m_audio && !m_audio->SeekAudio(m_seekTime)) m_soundAligned = true;
  return true;
}

bool CFfmpegPlaybackSource::NextPicture(std::vector<std::uint8_t>& pixels, std::int64_t* time) {
  if (!m_video) return false;
  const std::int64_t frame = m_info.averageFrameTime > 0 ? m_info.averageFrameTime : 400000;
  for (;;) {
    std::int64_t at = -1;
    if (!m_video->DecodeNextVideo(32, pixels, &at)) return false;
    // Frames without a time follow the last one.
    if (at < 0) at = m_lastPictureTime < 0 ? m_seekTime : m_lastPictureTime + frame;
    m_lastPictureTime = at;
    // The picture shown at the seek time is the last one that starts at or
    // before it: a picture that ends after it is kept.
    if (at + frame > m_seekTime) {
      // At 400000 per frame and a seek time of 1000000, the picture at 400000 is skipped and the
      // one at 800000 is returned, as it lasts until 1200000.
      if (time) *time = at;
      return true;
    }
  }
}

bool CFfmpegPlaybackSource::NextSound(std::vector<std::uint8_t>& pcm) {
  if (!m_audio) return false;
  const std::size_t block = static_cast<std::size_t>(m_info.audioChannels) * 2;
  for (;;) {
    std::vector<std::uint8_t> decoded;
    if (!m_audio->DecodeAudio(decoded)) return false;
    if (!m_soundAligned) {
      // Sound decoded from the seek point's packet starts early: the
      // samples before the seek time are cut.
      const std::int64_t at = m_audio->LastAudioHns();
      if (at >= 0 && at < m_seekTime) {
        // With sound at 9800000, a seek time of 10000000 and 48000 Hz, 960 samples go, which is
        // 3840 bytes in stereo.
        const std::int64_t samples = (m_seekTime - at) * m_info.audioRate / 10000000;
        const std::size_t cut = std::min(decoded.size(), static_cast<std::size_t>(samples) * block);
        decoded.erase(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(cut));
        // A chunk wholly before the seek time leaves m_soundAligned false, so the next one is
        // checked too.
        if (decoded.empty()) continue;
      }
      m_soundAligned = true;
    }
    pcm.insert(pcm.end(), decoded.begin(), decoded.end());
    return true;
  }
}

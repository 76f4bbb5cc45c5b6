/*
 * Opens a movie twice, once for pictures and once for sound, so that fetching a frame and reading
 * sound never move each other's position. Callers give times in units of 1/600 s, which are
 * converted to 100-ns units for pictures and to a byte count for sound. Decoded sound waits in
 * m_pending between reads, and SeekSound leaves it to ReadSound to drop what precedes the target.
 */
#include "components/media/quicktime_movie.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "components/media/ffmpeg_input.h"

CQuickTimeMovie::CQuickTimeMovie() = default;
CQuickTimeMovie::~CQuickTimeMovie() { Close(); }

void CQuickTimeMovie::Close() {
  m_video.reset();
  m_sound.reset();
  m_pending.clear();
  m_track = -1;
  m_samples = 1;
}

HRESULT CQuickTimeMovie::Open(const std::string& path) {
  Close();
  struct stat info{};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return E_FAIL;
  auto video = std::make_unique<CFfmpegInput>();
  if (!video->Open(path)) return E_FAIL;
  // FFmpeg gives this demuxer a comma-separated list of names that includes mov, hence the
  // substring search; MP4 files pass as well.
  const std::string name = video->Format()->iformat->name;
  if (name.find("mov") == std::string::npos) return E_FAIL;
  // The enabled video track with the most samples.
  int best = -1;
  // Starts below zero so that a track with an unknown frame count (taken as 0) can still be
  // chosen; on a tie the earlier track stays.
  std::int64_t bestSamples = -1;
  for (unsigned i = 0; i < video->Format()->nb_streams; ++i) {
    const AVStream* stream = video->Format()->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
      continue;
    const std::int64_t samples = stream->nb_frames > 0 ? stream->nb_frames : 0;
    if (samples > bestSamples) {
      bestSamples = samples;
      best = static_cast<int>(i);
    }
  }
  if (best < 0 || !video->OpenVideo(best)) return E_FAIL;
  m_track = best;
  m_samples = static_cast<int>(std::max<std::int64_t>(1, bestSamples));
  m_timeScale = 600;
  // 5 s is 50000000 x 600 / 10000000 = 3000 units.
  m_duration = video->DurationHns() * m_timeScale / 10000000;
  m_width = video->VideoWidth();
  m_height = video->VideoHeight();
  m_displayWidth = video->VideoDisplayWidth() > 0 ? video->VideoDisplayWidth() : m_width;
  auto sound = std::make_unique<CFfmpegInput>();
  // Sound is optional: when this fails m_sound stays null and the movie still opens.
  if (sound->Open(path) && sound->OpenAudio()) {
    m_soundFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_soundFormat.nChannels = static_cast<std::uint16_t>(sound->AudioChannels());
    m_soundFormat.nSamplesPerSec = static_cast<std::uint32_t>(sound->AudioRate());
    m_soundFormat.wBitsPerSample = 16;
    m_soundFormat.nBlockAlign = static_cast<std::uint16_t>(m_soundFormat.nChannels * 2);
    m_soundFormat.nAvgBytesPerSec = m_soundFormat.nSamplesPerSec * m_soundFormat.nBlockAlign;
    m_sound = std::move(sound);
  }
  m_video = std::move(video);
  return S_OK;
}

HRESULT CQuickTimeMovie::GetFrameAt(std::int64_t movieTime, int bitsPerPixel, std::vector<std::uint8_t>& pixels) {
  if (!m_video) return E_FAIL;
  const std::int64_t hns = movieTime * 10000000 / m_timeScale;
  return m_video->DecodeVideoAt(hns, bitsPerPixel, pixels) ? S_OK : E_FAIL;
}

bool CQuickTimeMovie::SeekSound(std::int64_t movieTime) {
  if (!m_sound || !m_sound->SeekAudio(0)) return false;
  m_pending.clear();
  // The division comes before the block alignment to keep the skip on a frame border: time 301 at
  // 44100 Hz gives 22123 frames, 88492 bytes in stereo.
  m_skipBytes = movieTime * m_soundFormat.nSamplesPerSec / m_timeScale * m_soundFormat.nBlockAlign;
  return true;
}

int CQuickTimeMovie::ReadSound(std::uint8_t* buffer, int byteCount) {
  if (!m_sound || buffer == nullptr) return 0;
  int done = 0;
  while (done < byteCount) {
    // Decodes only once the leftover is used up, so bytes that did not fit the last buffer come
    // out first.
    if (m_pending.empty() && !m_sound->DecodeAudio(m_pending)) break;
    if (m_skipBytes > 0) {
      const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(m_skipBytes, m_pending.size()));
      m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(drop));
      m_skipBytes -= static_cast<std::int64_t>(drop);
      continue;
    }
    const int n = std::min<int>(byteCount - done, static_cast<int>(m_pending.size()));
    std::memcpy(buffer + done, m_pending.data(), static_cast<std::size_t>(n));
    m_pending.erase(m_pending.begin(), m_pending.begin() + n);
    done += n;
  }
  // Less than byteCount means decoding gave no more; 0 also stands for a movie without sound.
  return done;
}

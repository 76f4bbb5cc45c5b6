/*
 * Decodes one file through two separate CFfmpegInput objects, one for pictures and one for sound,
 * so reading sound does not disturb the picture decoder. OpenFile fills the information record and
 * sets m_open last; both read methods fail until then. Frames are fetched by index, while sound is
 * a running stream: m_audioNext holds its position and m_pending the decoded bytes not yet
 * delivered.
 */
#include "components/media/video_file_reader.h"

#include <algorithm>
#include <cstring>

#include "components/media/ffmpeg_input.h"

CVideoFileReader::CVideoFileReader() = default;
CVideoFileReader::~CVideoFileReader() { Close(); }

void CVideoFileReader::Close() {
  m_video.reset();
  m_audio.reset();
  m_open = false;
  m_info = CVideoFileInfo{};
  m_pending.clear();
  // No valid position equals -1, so the first ReadAudio after opening has to seek.
  m_audioNext = -1;
}

HRESULT CVideoFileReader::OpenFile(const std::string& path) {
  Close();
  auto video = std::make_unique<CFfmpegInput>();
  if (!video->Open(path) || !video->OpenVideo()) return E_FAIL;
  m_info.duration = video->DurationHns();
  m_info.averageFrameTime = video->AverageFrameHns();
  m_info.width = video->VideoWidth();
  m_info.height = video->VideoHeight();
  m_info.displayWidth = video->VideoDisplayWidth() > 0 ? video->VideoDisplayWidth() : m_info.width;
  auto audio = std::make_unique<CFfmpegInput>();
  // Sound is optional: when this fails the file still opens, with audioFlag 0 and ReadAudio
  // returning E_FAIL.
  if (audio->Open(path) && audio->OpenAudio()) {
    m_info.audio.wFormatTag = WAVE_FORMAT_PCM;
    m_info.audio.nChannels = static_cast<std::uint16_t>(audio->AudioChannels());
    m_info.audio.nSamplesPerSec = static_cast<std::uint32_t>(audio->AudioRate());
    m_info.audio.wBitsPerSample = 16;
    m_info.audio.nBlockAlign = static_cast<std::uint16_t>(m_info.audio.nChannels * 2);
    m_info.audio.nAvgBytesPerSec = m_info.audio.nSamplesPerSec * m_info.audio.nBlockAlign;
    m_info.audioFlag = 1;
    m_audio = std::move(audio);
  }
  m_video = std::move(video);
  m_path = path;
  m_open = true;
  return S_OK;
}

HRESULT CVideoFileReader::GetFrameBottomUp(int index, int bitsPerPixel, std::vector<std::uint8_t>& pixels) {
  if (!m_open || index < 0) return E_FAIL;
  // With no known frame time, 40 ms (25 frames a second) is assumed, so index 10 is looked up at
  // 4,000,000 units, or 0.4 s.
  const std::int64_t frameTime = m_info.averageFrameTime > 0 ? m_info.averageFrameTime : 400000;
  std::vector<std::uint8_t> topDown;
  if (!m_video->DecodeVideoAt(index * frameTime, bitsPerPixel, topDown)) return E_FAIL;
  const std::size_t row = static_cast<std::size_t>(m_info.width) * static_cast<std::size_t>(bitsPerPixel / 8);
  pixels.resize(topDown.size());
  for (int y = 0; y < m_info.height; ++y)
    std::memcpy(&pixels[static_cast<std::size_t>(m_info.height - 1 - y) * row], &topDown[static_cast<std::size_t>(y) * row], row);
  return S_OK;
}

HRESULT CVideoFileReader::ReadAudio(std::int64_t samplePosition, int byteCount, std::uint8_t* buffer, int* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (!m_open || !m_audio || buffer == nullptr || byteCount <= 0 || samplePosition < 0) return E_FAIL;
  const int block = m_info.audio.nBlockAlign;
  // A read that follows on from the last one skips the seek. Any other position decodes again from
  // time 0, so a jump costs more the further into the file it goes.
  if (samplePosition != m_audioNext) {
    // Reposition: decode from the start of the nearest seek point and drop
    // the samples before the one asked.
    if (!m_audio->SeekAudio(0)) return E_FAIL;
    m_pending.clear();
    m_audioNext = 0;
    while (m_audioNext < samplePosition) {
      if (m_pending.empty() && !m_audio->DecodeAudio(m_pending)) break;
      const std::int64_t have = static_cast<std::int64_t>(m_pending.size()) / block;
      // Only the unwanted part of a chunk goes: for position 1000 and a first chunk of 1152
      // samples, 1000 are dropped and 152 stay for the copy below.
      const std::int64_t drop = std::min(have, samplePosition - m_audioNext);
      m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(drop * block));
      m_audioNext += drop;
    }
  }
  int done = 0;
  while (done < byteCount) {
    if (m_pending.empty() && !m_audio->DecodeAudio(m_pending)) break;
    const int n = std::min<int>(byteCount - done, static_cast<int>(m_pending.size()));
    std::memcpy(buffer + done, m_pending.data(), static_cast<std::size_t>(n));
    m_pending.erase(m_pending.begin(), m_pending.begin() + n);
    done += n;
  }
  m_audioNext += done / block;
  if (bytesRead) *bytesRead = done;
  // A short read at the end still succeeds; only one that delivers nothing fails.
  return done > 0 ? S_OK : E_FAIL;
}

/*
 * Feeds a music file to the output one picture frame at a time. Open keeps the output format,
 * whose frame rate Start uses to set up the chunker, so it comes first; Start then opens the
 * grabber and sizes the read block. For each frame RenderFrame asks the chunker how many samples
 * are due, has Fill decode until that many bytes wait in m_pending, and copies or converts them.
 * m_pendingStart marks how much of that buffer is already used; Seek and Close empty it.
 */
#include "playback/engine/music_clip.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/pcm_samples.h"
#include "library/items/frame_grabber.h"

CMusicClip::CMusicClip(const std::string& path) : m_path(path) {
  kind = kKindMusic;
  m_ownFormat.sourceKind = kClassAudio;
  m_ownFormat.audioRate = 44100;
}

CMusicClip::~CMusicClip() { Close(); }

int CMusicClip::Open(int mode, const COutputPreset* format, int, int, int*, int*) {
  if (format != nullptr) m_outputFormat = *format;
  m_mode = mode;
  return 1;
}

int CMusicClip::GetOutputFormat(COutputPreset* format) {
  if (format == nullptr) return 0;
  *format = m_ownFormat;
  return 1;
}

int CMusicClip::Start(int mode, int, int, int) {
  if (mode != 0) return 0;
  Close();
  m_grabber = std::make_unique<CFrameGrabber>(m_path);
  WAVEFORMATEX info{};
  if (m_grabber->GetState() != 1 || FAILED(m_grabber->GetInfo(&info))) {
    m_grabber.reset();
    return 0;
  }
  const int channels = info.nChannels > 0 ? info.nChannels : 2;
  const int rate = info.nSamplesPerSec >= 1 ? static_cast<int>(info.nSamplesPerSec) : 44100;
  const int bits = info.wBitsPerSample > 0 ? info.wBitsPerSample : 16;
  m_ownFormat.sourceKind = kClassAudio;
  m_ownFormat.channels = channels;
  m_ownFormat.streamChannels = 2;
  m_ownFormat.audioRate = rate;
  m_ownFormat.bits = bits;
  m_ownFormat.playbackChannels = 2;
  m_ownFormat.playbackBits = 16;
  m_chunker.Setup(rate, m_outputFormat.frameRate);
  // Bytes of one sample over all source channels: 4 for 16-bit stereo, 1 for 8-bit mono. The floor
  // keeps depths under 8 bits from giving 0.
  m_frameBytes = std::max(1, bits / 8 * channels);
  m_blockBytes = m_chunker.MaxSamples() * m_frameBytes;
  if (FAILED(m_grabber->Prepare(m_blockBytes))) {
    m_grabber.reset();
    return 0;
  }
  m_block.assign(static_cast<std::size_t>(m_blockBytes), 0);
  m_pending.clear();
  m_pendingStart = 0;
  m_ended = false;
  return 1;
}

bool CMusicClip::Fill(std::size_t bytes) {
  while (m_pending.size() - m_pendingStart < bytes && !m_ended) {
    int got = 0;
    if (FAILED(m_grabber->GetFrame(m_block.data(), &got)) || got <= 0) {
      m_ended = true;
      break;
    }
    // Used bytes are dropped only when another block is read, so frames served from the buffer
    // shift nothing.
    if (m_pendingStart > 0) {
      m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingStart));
      m_pendingStart = 0;
    }
    m_pending.insert(m_pending.end(), m_block.begin(), m_block.begin() + std::min(got, m_blockBytes));
  }
  return m_pending.size() - m_pendingStart >= bytes;
}

int CMusicClip::RenderFrame(CBaseImage*, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int*,
                            int*, int*, int*) {
  if (produced) *produced = 0;
  if (!m_grabber || audio == nullptr || audioBytes == nullptr) return -1;
  *audioBytes = 0;
  const std::size_t wanted = static_cast<std::size_t>(m_chunker.NextSamples()) * static_cast<std::size_t>(m_frameBytes);
  Fill(wanted);
  // The last frame of the music may get less than its share; the end is reported only when nothing
  // is left.
  const std::size_t available = std::min(wanted, m_pending.size() - m_pendingStart);
  if (available == 0) return -1;
  const std::uint8_t* data = m_pending.data() + m_pendingStart;
  const int channels = m_ownFormat.channels;
  const int bits = m_ownFormat.bits;
  if (channels == 2 && bits == 16) {
    const int n = std::min(static_cast<int>(available), std::max(audioCapacity, 0));
    std::memcpy(audio, data, static_cast<std::size_t>(n));
    *audioBytes = n;
  } else {
    ConvertPcmSamples(data, audio, static_cast<int>(available), channels, bits, audioBytes, audioCapacity);
  }
  // Moves on by the whole share even when audioCapacity took less, so the sound keeps pace with
  // the pictures.
  m_pendingStart += available;
  return 1;
}

int CMusicClip::Seek(int ms) {
  if (ms < start || !m_grabber) return 0;
  const int at = std::min(duration, ms - start);
  if (FAILED(m_grabber->Seek(at))) return 0;
  // Bytes decoded at the old place must go, and clearing m_ended lets music that has run out be
  // read again.
  m_pending.clear();
  m_pendingStart = 0;
  m_ended = false;
  const double fps = m_outputFormat.frameRate > 1.0 ? m_outputFormat.frameRate : 25.0;
  // Rounds to the nearest frame, so 1000 ms at 25 fps continues the chunker's sample counts from
  // frame 25.
  m_chunker.SetFrame(static_cast<std::int64_t>(at * fps / 1000.0 + 0.5));
  return 1;
}

int CMusicClip::Close() {
  if (m_grabber) {
    m_grabber->SetRunState(1);
    m_grabber->Close();
    m_grabber->Release();
    m_grabber.reset();
  }
  m_pending.clear();
  m_pendingStart = 0;
  return 1;
}

int CMusicClip::GetFrameSize(int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  return 1;
}

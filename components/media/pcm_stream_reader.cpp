/*
 * Decodes the audio of a file through CFfmpegInput and cuts the decoded chunks into reads of the
 * caller's size. Open fixes the PCM format on which the byte arithmetic of the other calls rests.
 * Seek only rewinds and notes how many bytes to drop; Read does the dropping as it refills
 * m_pending, whose unread part starts at m_pendingAt.
 */
#include "components/media/pcm_stream_reader.h"

#include <algorithm>
#include <cstring>

#include "components/media/ffmpeg_input.h"

CPcmStreamReader::CPcmStreamReader() = default;
CPcmStreamReader::~CPcmStreamReader() { Close(); }

HRESULT CPcmStreamReader::Open(const std::string& path, const char* formatName, int rate, int maxChannels) {
  Close();
  if (rate < 0 || maxChannels < 0) return E_INVALIDARG;
  // Kept local until the audio opens too, so a failed Open leaves the object closed.
  auto input = std::make_unique<CFfmpegInput>();
  if (!input->Open(path, formatName)) return E_INVALIDARG;
  if (!input->OpenAudio(rate, maxChannels)) return E_FAIL;
  m_format.wFormatTag = WAVE_FORMAT_PCM;
  m_format.nChannels = static_cast<std::uint16_t>(input->AudioChannels());
  m_format.nSamplesPerSec = static_cast<std::uint32_t>(input->AudioRate());
  m_format.wBitsPerSample = 16;
  m_format.nBlockAlign = static_cast<std::uint16_t>(m_format.nChannels * 2);
  m_format.nAvgBytesPerSec = m_format.nSamplesPerSec * m_format.nBlockAlign;
  m_format.cbSize = 0;
  m_durationHns = input->DurationHns();
  m_input = std::move(input);
  m_open = true;
  return S_OK;
}

// m_open is tested first because m_input is null while closed.
bool CPcmStreamReader::CanSeek() const { return m_open && m_input->CanSeek(); }

void CPcmStreamReader::Close() {
  m_input.reset();
  m_pending.clear();
  m_pendingAt = 0;
  m_positionHns = 0;
  m_skipBytes = 0;
  m_open = false;
}

HRESULT CPcmStreamReader::Seek(std::int64_t hns) {
  if (!m_open) return E_FAIL;
  if (hns < 0) hns = 0;
  if (!m_input->SeekAudio(0)) return E_FAIL;
  // Decoding from the start and dropping the samples before the target is
  // exact for every format (compressed audio seeks land on frame borders).
  m_pending.clear();
  m_pendingAt = 0;
  // Whole frames first, then bytes, so the cut never splits a sample frame: 1.5 s (15000000) at
  // 44100 Hz stereo is 66150 frames, 264600 bytes.
  const std::int64_t frames = hns * m_format.nSamplesPerSec / 10000000;
  m_skipBytes = frames * m_format.nBlockAlign;
  m_positionHns = hns;
  return S_OK;
}

HRESULT CPcmStreamReader::Read(std::uint8_t* buffer, int size, int* bytes) {
  if (!m_open || buffer == nullptr || bytes == nullptr || size <= 0) return E_FAIL;
  *bytes = 0;
  const int block = std::max<int>(1, m_format.nBlockAlign);
  // Rounded down to whole frames: 1023 bytes with 4-byte frames become 1020; less than one frame
  // fails.
  const std::size_t want = static_cast<std::size_t>(size / block) * static_cast<std::size_t>(block);
  if (want == 0) return E_FAIL;
  std::size_t done = 0;
  while (done < want) {
    if (m_pendingAt >= m_pending.size()) {
      m_pending.clear();
      m_pendingAt = 0;
      if (!m_input->DecodeAudio(m_pending)) break;
      // A chunk wholly before the target is skipped entirely, and the next pass decodes another.
      if (m_skipBytes > 0) {
        const auto skip = static_cast<std::size_t>(std::min<std::int64_t>(m_skipBytes, m_pending.size()));
        m_pendingAt = skip;
        m_skipBytes -= static_cast<std::int64_t>(skip);
      }
      continue;
    }
    const std::size_t n = std::min(want - done, m_pending.size() - m_pendingAt);
    std::memcpy(buffer + done, m_pending.data() + m_pendingAt, n);
    m_pendingAt += n;
    done += n;
  }
  // Data cut short by the end still returns S_OK; only a read that got nothing reports the end.
  if (done == 0) return MS_S_ENDOFSTREAM;
  *bytes = static_cast<int>(done);
  m_positionHns += static_cast<std::int64_t>(done / static_cast<std::size_t>(block)) * 10000000 /
                   std::max<std::uint32_t>(1, m_format.nSamplesPerSec);
  return S_OK;
}

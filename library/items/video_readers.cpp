/*
 * Opens a video file through the media framework or QuickTime, keeps its timing, size and sound
 * facts, and hands out single pictures and blocks of sound. Both readers fetch a picture as packed
 * rows, and CopyFrame brings them into the caller's image, scaled if need be. The framework reader
 * is asked for a frame by index, while the QuickTime one holds a frame index that SetPosition sets
 * and GetNextFrame moves on. Both need a successful Open first, and QuickTime sound also needs
 * SetAudioBlock before ReadAudio.
 */
#include "library/items/video_readers.h"

#include <atomic>
#include <cstring>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_geometry.h"
#include "imaging/pixels/blit.h"
#include "imaging/settings/directx_probe.h"
#include "components/media/quicktime_movie.h"
#include "components/media/video_file_reader.h"

namespace {

// -1 means not asked yet, 0 means no and 1 means yes.
std::atomic<int> g_directX9{-1};

// Copies top-down rows of the movie's size into the image, scaling when
// the sizes differ.
bool CopyFrame(const std::vector<std::uint8_t>& pixels, int width, int height, int bits, CBaseImage& image) {
  CImageBuffer frame(width, height, bits);
  {
    // The inner block ends the lock's life before BlitImage reads the frame.
    CImageLock lock(frame);
    if (lock.Bits() == nullptr) return false;
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits / 8);
    // Keeps the copy from reading past a short buffer: 320 x 240 at 24 bits has rows of 960 bytes
    // and needs 230400.
    if (pixels.size() < row * static_cast<std::size_t>(height)) return false;
    for (int y = 0; y < height; ++y)
      std::memcpy(lock.Bits() + y * frame.GetPitch(), &pixels[static_cast<std::size_t>(y) * row], row);
  }
  return BlitImage(image, nullptr, frame, nullptr) != 0;
}

// Frames are fetched at 24 or 32 bits only, so a 16-bit image is filled from a 32-bit frame.
int FrameBits(const CBaseImage& image) { return image.GetBitsPerPixel() == 24 ? 24 : 32; }

}  // namespace

bool IsDirectX9Available() {
  int known = g_directX9.load();
  if (known < 0) {
    DWORD major = 0, minor = 0;
    // A failed probe counts as no and is kept too, until ForgetDirectX9Answer.
    known = SUCCEEDED(GetDirectXVersion(nullptr, &major, &minor)) && major > 8 ? 1 : 0;
    g_directX9.store(known);
  }
  return known == 1;
}

void ForgetDirectX9Answer() { g_directX9.store(-1); }

// ---- CHaldorVideoReader ----

CHaldorVideoReader::CHaldorVideoReader() = default;
// Defined here because the header only forward-declares the reader type, and unique_ptr needs it
// complete to delete it.
CHaldorVideoReader::~CHaldorVideoReader() { Close(); }

void CHaldorVideoReader::Close() {
  m_reader.reset();
  m_hasAudio = false;
}

// An overlong path is refused before Close, so a file already open stays open. Any later failure
// leaves the reader closed, since m_reader is set only at the end.
HRESULT CHaldorVideoReader::Open(const std::string& path, bool decodeAudio) {
  if (path.size() > 260) return E_INVALIDARG;
  Close();
  auto reader = std::make_unique<CVideoFileReader>();
  const HRESULT hr = reader->OpenFile(path);
  if (FAILED(hr)) return hr;
  const CVideoFileInfo* info = reader->GetVideoInfo();
  if (info == nullptr) return E_FAIL;
  // The framework counts in 100-ns units, 10000 to the millisecond; an average frame time of
  // 400000 gives 10000000 / 400000 = 25 frames per second.
  m_durationMs = static_cast<int>(info->duration / 10000);
  m_averageFrameTime = info->averageFrameTime;
  m_frameRate = m_averageFrameTime > 0 ? 10000000.0 / static_cast<double>(m_averageFrameTime) : 0.0;
  m_width = info->width;
  m_height = info->height;
  m_displayWidth = info->displayWidth > 0 ? info->displayWidth : info->width;
  // Without an average frame time the file is counted at 25 frames per
  // second, as TimeToFrame does.
  m_frameCount = info->duration / (m_averageFrameTime > 0 ? m_averageFrameTime : 400000);
  m_hasAudio = decodeAudio && info->audioFlag > 0;
  if (m_hasAudio) m_audio = info->audio;
  m_position = 0;
  m_reader = std::move(reader);
  return S_OK;
}

// Answers from what the last successful Open stored, which Close does not clear; the QuickTime
// reader fails here once closed.
HRESULT CHaldorVideoReader::GetSize(int* width, int* height) const {
  if (width == nullptr || height == nullptr) return E_FAIL;
  *width = m_width;
  *height = m_height;
  return S_OK;
}

HRESULT CHaldorVideoReader::GetDisplaySize(int* width, int* height) const {
  if (width == nullptr || height == nullptr) return E_FAIL;
  *width = m_displayWidth;
  *height = m_height;
  return S_OK;
}

bool CHaldorVideoReader::GetAudioFormat(WAVEFORMATEX* format) const {
  if (!m_hasAudio || format == nullptr) return false;
  *format = m_audio;
  return true;
}

// Also moves the position, to the exact time and not to the frame's start. With 400000 units a
// frame, 1010 ms gives position 10100000 and index 25; GetFrame(25) then sets the position back to
// 10000000, which is 1000 ms.
HRESULT CHaldorVideoReader::TimeToFrame(int ms, int* index) {
  if (index == nullptr) return E_FAIL;
  m_position = static_cast<std::int64_t>(ms) * 10000;
  const std::int64_t average = m_averageFrameTime > 0 ? m_averageFrameTime : 400000;
  *index = static_cast<int>(m_position / average);
  return S_OK;
}

HRESULT CHaldorVideoReader::GetFrame(int index, CBaseImage& image) {
  if (!m_reader) return E_FAIL;
  const int bits = FrameBits(image);
  std::vector<std::uint8_t> bottomUp;
  if (FAILED(m_reader->GetFrameBottomUp(index, bits, bottomUp))) return E_FAIL;
  // The framework delivers bottom-up rows: turn them over.
  const std::size_t row = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(bits / 8);
  std::vector<std::uint8_t> topDown(bottomUp.size());
  // Rows are taken as packed, without padding; at a height of 240, row 0 comes from row 239.
  for (int y = 0; y < m_height; ++y)
    std::memcpy(&topDown[static_cast<std::size_t>(y) * row], &bottomUp[static_cast<std::size_t>(m_height - 1 - y) * row], row);
  if (!CopyFrame(topDown, m_width, m_height, bits, image)) return E_FAIL;
  m_position = static_cast<std::int64_t>(index) * (m_averageFrameTime > 0 ? m_averageFrameTime : 400000);
  return S_OK;
}

HRESULT CHaldorVideoReader::ReadAudio(std::int64_t samplePosition, int byteCount, std::uint8_t* buffer,
                                      int* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  // No sound is a success with zero bytes, so callers must look at bytesRead and not only at the
  // result.
  if (!m_reader || !m_hasAudio) return 0;
  return m_reader->ReadAudio(samplePosition, byteCount, buffer, bytesRead);
}

// ---- CQuickTimeReader ----

CQuickTimeReader::CQuickTimeReader() = default;
CQuickTimeReader::~CQuickTimeReader() { Close(); }

void CQuickTimeReader::Close() {
  m_movie.reset();
  m_opened = false;
  m_hasAudio = false;
}

// Unlike the framework reader, this one does not close an open movie by itself: call Close before
// opening another.
HRESULT CQuickTimeReader::Open(const std::string& path, int mode) {
  if (m_opened || path.empty()) return E_FAIL;
  auto movie = std::make_unique<CQuickTimeMovie>();
  if (FAILED(movie->Open(path))) return E_FAIL;
  // At least 1, because SetPosition and GetFrame divide by it.
  m_frameCount = std::max(1, movie->GetSampleCount());
  // The movie counts in its own time scale: a duration of 6000 at 600 units a second is 10000 ms,
  // and 300 samples over that give 30 frames per second.
  m_lengthMs = static_cast<int>(movie->GetDuration() * 1000 / std::max(1, movie->GetTimeScale()));
  m_fps = m_lengthMs > 0 ? m_frameCount * 1000.0 / m_lengthMs : 0.0;
  m_width = movie->GetWidth();
  m_height = movie->GetHeight();
  m_displayWidth = movie->GetDisplayWidth() > 0 ? movie->GetDisplayWidth() : m_width;
  m_hasAudio = (mode == 0 || mode == 2) && movie->HasSound();
  m_frameIndex = 0;
  m_movieTime = 0;
  m_movie = std::move(movie);
  m_opened = true;
  return S_OK;
}

HRESULT CQuickTimeReader::SetPosition(int ms) {
  if (!m_opened || ms >= m_lengthMs || ms < 0) return E_FAIL;
  m_frameIndex = static_cast<int>(m_fps * ms / 1000.0);
  m_movieTime = m_frameIndex < 1 ? 0 : (m_frameIndex - 1) * m_movie->GetDuration() / m_frameCount;
  if (m_hasAudio) m_movie->SeekSound(m_movieTime);
  return S_OK;
}

HRESULT CQuickTimeReader::GetFrame(CBaseImage& image) {
  if (!m_opened || m_frameIndex >= m_frameCount) return E_FAIL;
  // Spreads the frames evenly over the duration: frame 150 of 300 in a movie of 6000 units is
  // fetched at time 3000.
  const std::int64_t time = m_frameIndex == 0 ? 0 : m_frameIndex * m_movie->GetDuration() / m_frameCount;
  std::vector<std::uint8_t> pixels;
  const int bits = FrameBits(image);
  if (FAILED(m_movie->GetFrameAt(time, bits, pixels))) return E_FAIL;
  return CopyFrame(pixels, m_width, m_height, bits, image) ? S_OK : E_FAIL;
}

HRESULT CQuickTimeReader::GetNextFrame(CBaseImage& image) {
  const HRESULT hr = GetFrame(image);
  // A failed frame does not advance the index, so the next call tries the same one again.
  if (SUCCEEDED(hr)) ++m_frameIndex;
  return hr;
}

bool CQuickTimeReader::GetAudioFormat(WAVEFORMATEX* format) const {
  if (!m_hasAudio || format == nullptr) return false;
  *format = m_movie->GetSoundFormat();
  return true;
}

HRESULT CQuickTimeReader::GetSize(int* width, int* height) const {
  if (width == nullptr || height == nullptr || !m_opened) return E_FAIL;
  *width = m_width;
  *height = m_height;
  return S_OK;
}

HRESULT CQuickTimeReader::GetDisplaySize(int* width, int* height) const {
  if (width == nullptr || height == nullptr || !m_opened) return E_FAIL;
  *width = m_displayWidth;
  *height = m_height;
  return S_OK;
}

HRESULT CQuickTimeReader::SetAudioBlock(int bytes) {
  // The block size outlives Close; until one is set it is 0 and ReadAudio fails.
  if (!m_hasAudio || bytes <= 0) return E_FAIL;
  m_audioBlock = bytes;
  return S_OK;
}

HRESULT CQuickTimeReader::ReadAudio(std::uint8_t* buffer, int* bytes) {
  if (bytes) *bytes = 0;
  if (!m_hasAudio || buffer == nullptr || m_audioBlock <= 0) return E_FAIL;
  const int got = m_movie->ReadSound(buffer, m_audioBlock);
  if (got < m_audioBlock) {
    std::memset(buffer, 0, static_cast<std::size_t>(m_audioBlock));
    if (bytes) *bytes = m_audioBlock;
    return E_FAIL;
  }
  if (bytes) *bytes = got;
  return S_OK;
}

void CQuickTimeReader::ChooseSize(int* width, int* height, bool exact) const {
  if (width == nullptr || height == nullptr) return;
  LONG w = *width, h = *height;
  ChooseScaleDenominator(m_width, m_height, &w, &h);
  // Halving rounds up: a side of 321 becomes 161. The limit of 1 below keeps a side from reaching
  // zero.
  if (!exact && (w > *width || h > *height)) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  *width = static_cast<int>(std::max<LONG>(1, w));
  *height = static_cast<int>(std::max<LONG>(1, h));
}

/*
 * Checks that a path is a usable file, opens a PCM reader on it and hands out decoded blocks
 * through an internal buffer. Prepare must succeed before GetFrame, because it allocates that
 * buffer. The presence of the reader is what the stream calls test, so they fail after Close
 * although the state stays 1.
 */
#include "library/items/frame_grabber.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "components/media/pcm_stream_reader.h"

CFrameGrabber::CFrameGrabber(const std::string& path) {
  // Stands as the result of both early returns below.
  m_openResult = E_INVALIDARG;
  if (path.size() > 260) return;
  m_path = path;
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
  auto reader = std::make_unique<CPcmStreamReader>();
  m_openResult = reader->Open(path);
  if (FAILED(m_openResult)) return;
  m_format = reader->Format();
  m_reader = std::move(reader);
  m_state = 1;
}

CFrameGrabber::~CFrameGrabber() { Close(); }

HRESULT CFrameGrabber::Prepare(int bufferSize) {
  if (!m_reader || bufferSize <= 0) return E_FAIL;
  try {
    m_buffer.assign(static_cast<std::size_t>(bufferSize), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The reader counts in 100 ns units, 10,000 to the millisecond.
  m_durationMs = static_cast<int>(m_reader->DurationHns() / 10000);
  return Seek(0);
}

HRESULT CFrameGrabber::GetInfo(WAVEFORMATEX* format) const {
  if (format == nullptr) return E_FAIL;
  *format = m_format;
  return S_OK;
}

HRESULT CFrameGrabber::Seek(int ms) {
  if (!m_reader) return E_FAIL;
  m_positionMs = ms;
  const HRESULT hr = m_reader->Seek(static_cast<std::int64_t>(ms) * 10000);
  if (SUCCEEDED(hr)) m_runState = 0;
  return hr;
}

HRESULT CFrameGrabber::SetRunState(int flag) {
  if (!m_reader) return E_FAIL;
  m_runState = flag;
  return S_OK;
}

int CFrameGrabber::GetPosition() {
  if (m_reader) m_positionMs = static_cast<int>(m_reader->CurrentHns() / 10000);
  return m_positionMs;
}

HRESULT CFrameGrabber::GetFrame(std::uint8_t* destination, int* bytes) {
  if (destination == nullptr || bytes == nullptr || m_buffer.empty() || !m_reader) return E_FAIL;
  int got = 0;
  const HRESULT hr = m_reader->Read(m_buffer.data(), static_cast<int>(m_buffer.size()), &got);
  // Any result but S_OK ends the stream, even a success code, as does an empty block.
  if (hr != S_OK || got <= 0) {
    m_positionMs = m_durationMs;
    *bytes = 0;
    return E_FAIL;
  }
  // Only the bytes read are copied; the destination needs room for a full prepared block.
  std::memcpy(destination, m_buffer.data(), static_cast<std::size_t>(got));
  *bytes = got;
  return S_OK;
}

void CFrameGrabber::Close() {
  m_reader.reset();
  m_buffer.clear();
  m_buffer.shrink_to_fit();
}

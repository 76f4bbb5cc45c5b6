#include "components/audio/dsound_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "components/audio/auto_reset_event.h"
#include "components/audio/pulse_connection.h"
#include "components/audio/pulse_playback_stream.h"
#include "platform/win/clock.h"

namespace {
// The server keeps at most this many segments queued.
constexpr long kQueuedSegments = 2;
// The server asks for more each time this part of a segment was played
// (and its sink buffers about as much): the events come within a quarter
// segment of the cursor leaving a segment, at a hundred or so server
// wake-ups a second.
constexpr std::size_t kRequestsPerSegment = 4;
}  // namespace

std::size_t SoundSegmentBytes(int channels, int rate, int bits, double frameRate) {
  if (channels <= 0 || rate <= 0 || bits <= 0 || !(frameRate > 0.0)) return 0;
  const long samples = std::lround(static_cast<double>(rate) / frameRate);
  return static_cast<std::size_t>(bits / 8) * static_cast<std::size_t>(samples) * static_cast<std::size_t>(channels);
}

LONG SoundVolumeLevel(int volume) {
  const double part = (100.0 - volume) / 100.0;
  return static_cast<LONG>(std::lround(part * part * part * -10000.0));
}

CDSoundOutput::CDSoundOutput(HWND window) : m_window(window) {}

CDSoundOutput::~CDSoundOutput() {
  if (m_stream) {
    {
      CPulseLock lock;
      m_running = false;
    }
    m_stream->Close();
  }
}

HRESULT CDSoundOutput::Open(CAutoResetEvent* event, int channels, int rate, int bits, double frameRate) {
  HRESULT hr = Create(m_window, channels, rate, bits, frameRate);
  if (FAILED(hr)) return hr;
  return CreateBuffer(event);
}

HRESULT CDSoundOutput::Create(HWND window, int channels, int rate, int bits, double frameRate) {
  if (m_stream) {
    m_stream->Close();
    m_stream.reset();
  }
  m_created = false;
  m_window = window;
  if (!CPulseConnection::Instance().Connect()) return DSERR_NODRIVER;
  m_created = true;
  m_frameRate = frameRate;
  return SetFormat(channels, rate, bits);
}

HRESULT CDSoundOutput::SetFormat(int channels, int rate, int bits) {
  if (!m_created) return CO_E_NOTINITIALIZED;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return E_INVALIDARG;
  const std::size_t segment = SoundSegmentBytes(channels, rate, bits, m_frameRate);
  if (segment == 0) return E_INVALIDARG;
  m_channels = channels;
  m_rate = rate;
  m_bits = bits;
  m_segmentBytes = segment;
  return S_OK;
}

HRESULT CDSoundOutput::CreateBuffer(CAutoResetEvent* event) {
  if (!m_created || m_segmentBytes == 0) return CO_E_NOTINITIALIZED;
  m_event = event;
  m_ring.assign(m_segmentBytes * kSoundSegmentCount, m_bits == 8 ? 0x80 : 0);
  m_paused = false;
  return OpenStream();
}

HRESULT CDSoundOutput::OpenStream() {
  auto stream = std::make_unique<CPulsePlaybackStream>();
  CPulsePlaybackStream* raw = stream.get();
  {
    CPulseLock lock;
    m_running = false;
    ResetRing();
  }
  const std::size_t frame = static_cast<std::size_t>(m_bits / 8) * static_cast<std::size_t>(m_channels);
  const std::size_t request = std::max(frame, m_segmentBytes / kRequestsPerSegment / frame * frame);
  // The server starts again (after a cork or a dry queue) once a request's
  // worth is queued. The ring hands whole segments only: a start threshold
  // above what the server then holds plus the whole segments it asked for
  // (its own choice is the two segments less a request, and a cork takes
  // back what the sink rendered ahead) would leave it waiting for sound and
  // the ring waiting for room, with no event ever again.
  if (!raw->Open(m_rate, m_channels, m_bits, m_segmentBytes * kQueuedSegments, request,
                 [this](std::size_t writable) { HandSegments(writable); }, request)) {
    return CPulseConnection::Instance().Connect() ? E_FAIL : DSERR_NODRIVER;
  }
  {
    CPulseLock lock;
    m_stream = std::move(stream);
  }
  if (m_volumeSet) m_stream->SetVolumeDb(m_volumeLevel / 100.0);
  return S_OK;
}

void CDSoundOutput::ResetRing() {
  m_handed = 0;
  m_nextHand = 0;
  m_initialSegments = kQueuedSegments;
}

void CDSoundOutput::HandSegments(std::size_t writable) {
  if (!m_running || !m_stream) return;
  while (writable >= m_segmentBytes) {
    if (!m_stream->Write(m_ring.data() + static_cast<std::size_t>(m_nextHand) * m_segmentBytes, m_segmentBytes)) {
      return;
    }
    writable -= m_segmentBytes;
    m_nextHand = (m_nextHand + 1) % kSoundSegmentCount;
    ++m_handed;
    // Past the first fill, each segment the server asks for is one it has
    // played: the cursor left a segment.
    if (m_handed > m_initialSegments && m_event != nullptr) m_event->Set();
  }
}

long CDSoundOutput::GetSegmentsPlayed() const {
  CPulseLock lock;
  return std::max(0L, m_handed - m_initialSegments);
}

std::vector<BYTE> CDSoundOutput::ReadSegment(int index) const {
  if (index < 0 || index >= kSoundSegmentCount || m_ring.empty()) return {};
  CPulseLock lock;
  const auto first = m_ring.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * m_segmentBytes);
  return {first, first + static_cast<std::ptrdiff_t>(m_segmentBytes)};
}

HRESULT CDSoundOutput::Play() {
  if (!m_stream) return CO_E_NOTINITIALIZED;
  m_playWanted = true;
  if (m_stream->IsFailed()) return DSERR_BUFFERLOST;
  if (m_paused) {
    m_paused = false;
    {
      CPulseLock lock;
      m_running = false;
    }
    m_stream->Flush();
    CPulseLock lock;
    ResetRing();
  }
  {
    CPulseLock lock;
    m_running = true;
    HandSegments(m_stream->WritableSize());
  }
  return m_stream->Cork(false) ? S_OK : DSERR_BUFFERLOST;
}

HRESULT CDSoundOutput::Stop() {
  if (!m_stream) return CO_E_NOTINITIALIZED;
  m_playWanted = false;
  {
    CPulseLock lock;
    m_running = false;
  }
  return m_stream->Cork(true) ? S_OK : DSERR_BUFFERLOST;
}

HRESULT CDSoundOutput::Pause() {
  if (!m_stream) return CO_E_NOTINITIALIZED;
  if (m_paused) return S_OK;
  m_paused = true;
  return Stop();
}

BOOL CDSoundOutput::IsPlaying() {
  if (!m_stream) return FALSE;
  bool running = false;
  {
    CPulseLock lock;
    running = m_running;
  }
  return running && !m_stream->IsFailed() && !m_stream->IsCorked() ? TRUE : FALSE;
}

int CDSoundOutput::GetPlaySegment() {
  if (!m_stream) return CO_E_NOTINITIALIZED;
  return GetPlayCursor() / static_cast<int>(m_segmentBytes);
}

int CDSoundOutput::GetPlayCursor() {
  if (!m_stream) return CO_E_NOTINITIALIZED;
  const long played = GetSegmentsPlayed();
  return static_cast<int>((played % kSoundSegmentCount) * static_cast<long>(m_segmentBytes));
}

HRESULT CDSoundOutput::Write(const BYTE* data, std::size_t bytes, int index) {
  if (!m_stream) return CO_E_NOTINITIALIZED;
  if (index < 0 || index >= kSoundSegmentCount) return E_INVALIDARG;
  if (m_stream->IsFailed()) {
    const HRESULT hr = Restore();
    if (FAILED(hr)) return hr;
  }
  const std::size_t frame = static_cast<std::size_t>(m_bits / 8) * static_cast<std::size_t>(m_channels);
  const std::size_t copy = std::min(bytes / frame * frame, m_segmentBytes);
  CPulseLock lock;
  BYTE* segment = m_ring.data() + static_cast<std::size_t>(index) * m_segmentBytes;
  if (copy > 0 && data != nullptr) std::memcpy(segment, data, copy);
  if (copy == 0 || data == nullptr) {
    std::memset(segment, m_bits == 8 ? 0x80 : 0, m_segmentBytes);
  } else {
    // Short sound: hold its last sample frame to the segment's end.
    for (std::size_t at = copy; at < m_segmentBytes; at += frame) std::memcpy(segment + at, data + copy - frame, frame);
  }
  return S_OK;
}

HRESULT CDSoundOutput::Clear(int bits) {
  if (!m_stream) return CO_E_NOTINITIALIZED;
  CPulseLock lock;
  std::fill(m_ring.begin(), m_ring.end(), static_cast<BYTE>(bits == 8 ? 0x80 : 0));
  return S_OK;
}

HRESULT CDSoundOutput::SetVolumePercent(int volume) {
  if (!m_stream) return CO_E_NOTINITIALIZED;
  m_volumeLevel = SoundVolumeLevel(std::clamp(volume, 0, 100));
  m_volumeSet = true;
  return m_stream->SetVolumeDb(m_volumeLevel / 100.0) ? S_OK : DSERR_BUFFERLOST;
}

bool CDSoundOutput::IsLost() { return m_stream && m_stream->IsFailed(); }

HRESULT CDSoundOutput::Restore() {
  if (!m_stream) return CO_E_NOTINITIALIZED;
  if (!m_stream->IsFailed()) return S_OK;
  for (int attempt = 0; attempt < kSoundRestoreTries; ++attempt) {
    if (attempt > 0) Sleep(kSoundRestoreSpacingMs);
    std::unique_ptr<CPulsePlaybackStream> old;
    {
      CPulseLock lock;
      m_running = false;
      old = std::move(m_stream);
    }
    old->Close();
    if (SUCCEEDED(OpenStream())) {
      if (m_playWanted) Play();
      return S_OK;
    }
    CPulseLock lock;
    m_stream = std::move(old);
  }
  std::fprintf(stderr, "sound output: the lost buffer could not be restored\n");
  return DSERR_BUFFERLOST;
}

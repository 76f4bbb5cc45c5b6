/*
 * Records from a PulseAudio source on a thread of its own and passes each fragment to a callback.
 * Start opens the stream, then the thread alternates between a blocking read and the callback
 * until m_stop is set or a read fails. Stop joins before it frees the stream. The volume goes
 * another way, through the shared CPulseConnection.
 */
#include "components/capture/pulse_capture_source.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <vector>

#include "components/audio/pulse_connection.h"
#include "components/capture/capture_frame_source.h"

HRESULT CPulseSoundSource::Start(SoundCallback callback) {
  Stop();
  if (!callback) return E_INVALIDARG;
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = kCaptureAudioRate;
  spec.channels = kCaptureAudioChannels;
  // Reads of 20 ms: small enough to follow the pictures closely.
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  // 20 ms at 48 kHz in 16-bit stereo is 960 frames, or 3840 bytes.
  attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &spec));
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "Corvala capture", PA_STREAM_RECORD, m_source.c_str(), "capture", &spec,
                                    nullptr, &attributes, &error);
  if (stream == nullptr) return E_FAIL;
  m_stream = stream;
  m_stop = false;
  m_thread = std::thread([this, stream, callback = std::move(callback), bytes = attributes.fragsize] {
    std::vector<std::int16_t> samples(bytes / sizeof(std::int16_t));
    int readError = 0;
    while (!m_stop) {
      // A failed read ends the thread, but the stream stays allocated until Stop.
      if (pa_simple_read(stream, samples.data(), samples.size() * sizeof(std::int16_t), &readError) < 0) break;
      // A stop that came during the read drops that fragment instead of delivering it.
      if (m_stop) break;
      callback(samples.data(), samples.size() / kCaptureAudioChannels);
    }
  });
  return S_OK;
}

void CPulseSoundSource::Stop() {
  m_stop = true;
  // A read returns within one fragment (20 ms) of sound.
  if (m_thread.joinable()) m_thread.join();
  // Only after the join, since the thread may still be reading from the stream.
  if (m_stream != nullptr) pa_simple_free(static_cast<pa_simple*>(m_stream));
  m_stream = nullptr;
}

HRESULT CPulseSoundSource::SetSourceVolume(const std::string& sourceName, int volume255) {
  if (volume255 < 0 || volume255 > 255) return E_INVALIDARG;
  CPulseConnection& pulse = CPulseConnection::Instance();
  if (!pulse.Connect()) return E_FAIL;
  CPulseLock lock;
  if (!pulse.IsReady()) return E_FAIL;
  pa_cvolume volume;
  // Scales linearly: 255 gives PA_VOLUME_NORM (65536) and 128 gives 32896.
  pa_cvolume_set(&volume, kCaptureAudioChannels,
                 static_cast<pa_volume_t>(static_cast<std::uint64_t>(volume255) * PA_VOLUME_NORM / 255));
  pa_operation* operation =
      pa_context_set_source_volume_by_name(pulse.Context(), sourceName.c_str(), &volume, nullptr, nullptr);
  return pulse.WaitOperation(operation) ? S_OK : E_FAIL;
}

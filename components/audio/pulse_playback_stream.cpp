/*
 * Plays PCM through one libpulse stream. Open connects, makes the stream and waits until it is
 * ready; from then on the server's requests go through the stored callback to the owner, who
 * answers with Write. The operations take the loop's lock and then ask FailedLocked, so after a
 * lost server they return a failure value instead of using a dead stream. Those that need the
 * server's answer wait for it while the loop runs, so they must not be called from the write
 * callback on the loop's thread; Write and WritableSize do not wait. A failed stream stays held
 * until Close or the next Open releases it.
 */
#include "components/audio/pulse_playback_stream.h"

#include <pulse/pulseaudio.h>

#include <cmath>

#include "components/audio/pulse_connection.h"

// The C callbacks libpulse calls on the loop's thread with the lock held. OnState only wakes the
// wait in Open, which then reads the stream's state itself.
struct PulseStreamCallbacks {
  static void OnState(pa_stream* /*stream*/, void* /*self*/) { CPulseConnection::Instance().Signal(); }

  static void OnWrite(pa_stream* /*stream*/, size_t writable, void* self) {
    auto* stream = static_cast<CPulsePlaybackStream*>(self);
    if (stream->m_onRequest) stream->m_onRequest(writable);
  }

  // Runs once for the entry with eol 0 and again with a non-zero eol and no entry, at the end of
  // the list or on an error. That last call must leave the result alone: after an error it still
  // holds the caller's NAN.
  static void OnVolume(pa_context* /*context*/, const pa_sink_input_info* info, int eol, void* result) {
    if (eol == 0 && info != nullptr) {
      *static_cast<double*>(result) = info->mute ? -INFINITY : pa_sw_volume_to_dB(info->volume.values[0]);
    }
  }
};

namespace {

// 24 bits means packed three-byte samples, so a stereo frame is 6 bytes, not 8. Any other depth
// gives the invalid format, which Open's check of the sample spec refuses.
pa_sample_format_t FormatForBits(int bits) {
  switch (bits) {
    case 8:
      return PA_SAMPLE_U8;
    case 16:
      return PA_SAMPLE_S16LE;
    case 24:
      return PA_SAMPLE_S24LE;
    case 32:
      return PA_SAMPLE_S32LE;
    default:
      return PA_SAMPLE_INVALID;
  }
}

}  // namespace

CPulsePlaybackStream::~CPulsePlaybackStream() { Close(); }

bool CPulsePlaybackStream::Open(int rate, int channels, int bits, std::size_t targetBytes, std::size_t requestBytes,
                                WriteRequest onRequest, std::size_t startBytes) {
  Close();
  CPulseConnection& connection = CPulseConnection::Instance();
  if (!connection.Connect()) return false;
  pa_sample_spec spec;
  spec.format = FormatForBits(bits);
  spec.rate = static_cast<uint32_t>(rate);
  spec.channels = static_cast<uint8_t>(channels);
  // The channel count is checked as an int because the spec holds it in 8 bits: 258 channels would
  // be stored as 2 and pass as valid. A negative rate would likewise turn into a large unsigned
  // one.
  if (rate <= 0 || channels <= 0 || channels > static_cast<int>(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&spec)) return false;

  CPulseLock lock;
  // The context can fail between Connect and taking the lock, so its state is read again once the
  // lock holds it still.
  if (!connection.IsReady()) return false;
  pa_stream* stream = pa_stream_new(connection.Context(), "Corvala playback", &spec, nullptr);
  if (stream == nullptr) return false;
  m_onRequest = std::move(onRequest);
  m_frameBytes = static_cast<int>(pa_frame_size(&spec));
  pa_stream_set_state_callback(stream, &PulseStreamCallbacks::OnState, this);
  pa_stream_set_write_callback(stream, &PulseStreamCallbacks::OnWrite, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  // In these attributes the largest 32-bit value tells the server to choose for itself, so a size
  // of 0 is passed on as that and not as a real length of 0.
  attr.tlength = targetBytes > 0 ? static_cast<uint32_t>(targetBytes) : static_cast<uint32_t>(-1);
  attr.prebuf = startBytes > 0 ? static_cast<uint32_t>(startBytes) : static_cast<uint32_t>(-1);
  attr.minreq = requestBytes > 0 ? static_cast<uint32_t>(requestBytes) : static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  // With a request size the server asks as soon as that much was played
  // and its sink keeps about that much buffered ahead. (Adjusting the
  // latency to the target instead would ask the sink for
  // (target - 2 x request) / 2, nothing at all for a target of two
  // requests, and a sink driven at its smallest blocks wakes thousands of
  // times a second.)
  const auto latencyFlag = requestBytes > 0 ? PA_STREAM_EARLY_REQUESTS : PA_STREAM_ADJUST_LATENCY;
  // Nothing plays before Cork(false), so the owner can queue data first. The automatic timing
  // updates keep the local timing data filled that GetWriteIndex reads without asking the server.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | latencyFlag |
                                                    PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  bool ready = false;
  if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) == 0) {
    ready = connection.WaitUntil(
        [stream] {
          // A state that is no longer good ends the wait at once, so a refused stream does not use
          // up the whole time-out. The wait is therefore also true for a failure, and the state is
          // checked again after it.
          const pa_stream_state_t state = pa_stream_get_state(stream);
          return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        kPulseOperationTimeoutMs);
    ready = ready && pa_stream_get_state(stream) == PA_STREAM_READY;
  }
  if (!ready) {
    // The callbacks go first: they carry a pointer to this object and must not run for a stream it
    // is giving up.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    m_onRequest = nullptr;
    return false;
  }
  // Set only now, so a request that arrived during the wait found no stream and its Write returned
  // false. That is why the writable size is asked for again and handed to the callback below, this
  // time on the thread that called Open.
  m_stream = stream;
  m_generation = connection.Generation();
  // What the server asked for while the stream was being made.
  const std::size_t writable = pa_stream_writable_size(stream);
  if (m_onRequest && writable > 0 && writable != static_cast<std::size_t>(-1)) m_onRequest(writable);
  return true;
}

void CPulsePlaybackStream::Close() {
  if (m_stream == nullptr) return;
  CPulseLock lock;
  pa_stream_set_state_callback(m_stream, nullptr, nullptr);
  pa_stream_set_write_callback(m_stream, nullptr, nullptr);
  // A stream that has failed has nothing left to disconnect, but the reference taken in Open is
  // released either way.
  if (!FailedLocked()) pa_stream_disconnect(m_stream);
  pa_stream_unref(m_stream);
  m_stream = nullptr;
  m_onRequest = nullptr;
}

// Needs the lock held. A ready context is not enough: if the stream was made in generation 1 and
// someone has since reconnected, the context of generation 2 is ready while this stream belongs to
// the dead one.
bool CPulsePlaybackStream::FailedLocked() {
  if (m_stream == nullptr) return true;
  CPulseConnection& connection = CPulseConnection::Instance();
  if (connection.Generation() != m_generation || !connection.IsReady()) return true;
  return pa_stream_get_state(m_stream) != PA_STREAM_READY;
}

bool CPulsePlaybackStream::IsFailed() {
  CPulseLock lock;
  return FailedLocked();
}

bool CPulsePlaybackStream::Write(const void* data, std::size_t bytes) {
  CPulseLock lock;
  if (FailedLocked()) return false;
  return pa_stream_write(m_stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

std::size_t CPulsePlaybackStream::WritableSize() {
  CPulseLock lock;
  if (FailedLocked()) return 0;
  const std::size_t size = pa_stream_writable_size(m_stream);
  return size == static_cast<std::size_t>(-1) ? 0 : size;
}

bool CPulsePlaybackStream::Cork(bool corked) {
  CPulseLock lock;
  if (FailedLocked()) return false;
  return CPulseConnection::Instance().WaitOperation(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
}

// A failed stream counts as corked, since it plays nothing.
bool CPulsePlaybackStream::IsCorked() {
  CPulseLock lock;
  if (FailedLocked()) return true;
  return pa_stream_is_corked(m_stream) == 1;
}

bool CPulsePlaybackStream::Flush() {
  CPulseLock lock;
  if (FailedLocked()) return false;
  return CPulseConnection::Instance().WaitOperation(pa_stream_flush(m_stream, nullptr, nullptr));
}

bool CPulsePlaybackStream::Drain(int timeoutMs) {
  CPulseLock lock;
  if (FailedLocked()) return false;
  return CPulseConnection::Instance().WaitOperation(pa_stream_drain(m_stream, nullptr, nullptr), timeoutMs);
}

bool CPulsePlaybackStream::Trigger() {
  CPulseLock lock;
  if (FailedLocked()) return false;
  return CPulseConnection::Instance().WaitOperation(pa_stream_trigger(m_stream, nullptr, nullptr));
}

// Asks the server for fresh timing first, so each call costs a round trip and can take up to the
// operation bound. The result is in bytes: 7680 at 4 bytes a frame is 1920 frames.
std::int64_t CPulsePlaybackStream::GetReadIndex() {
  CPulseLock lock;
  if (FailedLocked()) return -1;
  if (!CPulseConnection::Instance().WaitOperation(pa_stream_update_timing_info(m_stream, nullptr, nullptr))) {
    return -1;
  }
  const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
  if (timing == nullptr || timing->read_index_corrupt) return -1;
  return timing->read_index;
}

std::int64_t CPulsePlaybackStream::GetWriteIndex() {
  CPulseLock lock;
  if (FailedLocked()) return -1;
  const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
  if (timing == nullptr || timing->write_index_corrupt) return -1;
  return timing->write_index;
}

bool CPulsePlaybackStream::SetVolumeDb(double decibels) {
  CPulseLock lock;
  if (FailedLocked()) return false;
  pa_cvolume volume;
  // Without the cut, -100 dB would still be a faint volume: libpulse's scale is cubic, so it comes
  // out at about 2 % of the normal value and not at 0.
  const pa_volume_t level = decibels <= -100.0 ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(decibels);
  pa_cvolume_set(&volume, pa_stream_get_sample_spec(m_stream)->channels, level);
  CPulseConnection& connection = CPulseConnection::Instance();
  return connection.WaitOperation(pa_context_set_sink_input_volume(
      connection.Context(), pa_stream_get_index(m_stream), &volume, nullptr, nullptr));
}

bool CPulsePlaybackStream::SetMuted(bool muted) {
  CPulseLock lock;
  if (FailedLocked()) return false;
  CPulseConnection& connection = CPulseConnection::Instance();
  return connection.WaitOperation(pa_context_set_sink_input_mute(connection.Context(), pa_stream_get_index(m_stream),
                                                                 muted ? 1 : 0, nullptr, nullptr));
}

bool CPulsePlaybackStream::GetVolumeDb(double* decibels) {
  CPulseLock lock;
  if (FailedLocked()) return false;
  // NAN marks that no answer came, as minus infinity is a real result. The callback writes into
  // this local variable, which works because the wait ends with the operation finished or
  // cancelled.
  double result = NAN;
  CPulseConnection& connection = CPulseConnection::Instance();
  const bool done = connection.WaitOperation(pa_context_get_sink_input_info(
      connection.Context(), pa_stream_get_index(m_stream), &PulseStreamCallbacks::OnVolume, &result));
  if (!done || std::isnan(result)) return false;
  *decibels = result;
  return true;
}

std::uint32_t CPulsePlaybackStream::GetServerIndex() {
  CPulseLock lock;
  if (FailedLocked()) return PA_INVALID_INDEX;
  return pa_stream_get_index(m_stream);
}

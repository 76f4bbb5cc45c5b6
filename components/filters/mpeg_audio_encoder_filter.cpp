/*
 * Prepares sound for a later Layer II coder: the samples stay PCM, and only the output type
 * carries the coding settings. Encode widens each input sample to 16-bit stereo, changes its rate
 * if a different one was set, and delivers it with its original times. Settings should be in place
 * before the output connects, because OutputType copies them into the format at that point.
 */
#include "components/filters/mpeg_audio_encoder_filter.h"

#include <vector>

#include "components/filters/filter_call_log.h"
#include "components/filters/filter_media.h"
#include "components/filters/filter_pins.h"
#include "idl/recorder_filters.h"
#include "imaging/core/pcm_samples.h"

namespace {

class CMpegAudioEncoderFilter final : public CBaseFilter, public IRyxSetValue {
 public:
  CMpegAudioEncoderFilter() : CBaseFilter(CLSID_RyxMpegAudioEncoder) {
    m_input = static_cast<CRecorderInputPin*>(AddPin(std::make_unique<CRecorderInputPin>(
        this, u"Input",
        CRecorderInputPin::Handlers{[this](const AM_MEDIA_TYPE& mt) { return CheckInput(mt); },
                                    [this](CRecorderInputPin*, IMediaSample* s) { return Encode(s); },
                                    [this](CRecorderInputPin*) { return m_output->DeliverEndOfStream(); }})));
    // A buffer holds half a second: 16-bit stereo takes 4 bytes a frame, so 48000 Hz gives 96000
    // bytes. DeliverBytes splits longer output.
    m_output = static_cast<CRecorderOutputPin*>(AddPin(std::make_unique<CRecorderOutputPin>(
        this, u"Output",
        CRecorderOutputPin::Handlers{[this](AM_MEDIA_TYPE* mt) { return OutputType(mt); },
                                     [this] { return static_cast<LONG>(OutputRate() * 4 / 2); }, 4})));
  }

  CORVALA_FORWARD_UNKNOWN

  HRESULT SetValue(DWORD id, LONG_PTR value) override {
    LogFilterCall("MpegAudioEncoder", id, value);
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    // Ids not handled here are logged and accepted without effect.
    if (id == 257) m_coding = static_cast<int>(value);
    if (id == 258) m_bitRate = static_cast<int>(value);
    if (id == 261) m_targetRate = static_cast<int>(value);
    return S_OK;
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    return riid == IID_RyxMpegAudioConfig ? static_cast<IRyxSetValue*>(this) : nullptr;
  }

 private:
  int InputRate() const {
    const auto* wave = m_input->CurrentMediaType().FormatAs<WAVEFORMATEX>();
    return wave ? static_cast<int>(wave->nSamplesPerSec) : 0;
  }
  // The one place that settles the output rate; buffer size, output type and Encode all use it and
  // so agree.
  int OutputRate() const { return m_targetRate > 0 ? m_targetRate : InputRate(); }

  // Admits the PCM layouts Encode is written for: mono or stereo, 8 or 16 bits, 8000 to 96000 Hz.
  // S_FALSE refuses the type.
  HRESULT CheckInput(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Audio || mt.subtype != MEDIASUBTYPE_PCM) return S_FALSE;
    const auto* wave = mt.FormatAs<WAVEFORMATEX>();
    if (!wave || (wave->nChannels != 1 && wave->nChannels != 2)) return S_FALSE;
    if (wave->wBitsPerSample != 8 && wave->wBitsPerSample != 16) return S_FALSE;
    return wave->nSamplesPerSec >= 8000 && wave->nSamplesPerSec <= 96000 ? S_OK : S_FALSE;
  }

  HRESULT OutputType(AM_MEDIA_TYPE* mt) {
    if (!m_input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    *mt = AM_MEDIA_TYPE{};
    mt->majortype = MEDIATYPE_Audio;
    mt->subtype = MEDIASUBTYPE_RyxLayer2Pcm;
    mt->formattype = FORMAT_RyxLayer2Settings;
    RyxLayer2Format format;
    format.sampleRate = OutputRate();
    format.bitRateKbps = m_bitRate;
    format.coding = m_coding;
    mt->SetFormat(format);
    return S_OK;
  }

  HRESULT Encode(IMediaSample* sample) {
    const auto* wave = m_input->CurrentMediaType().FormatAs<WAVEFORMATEX>();
    if (!wave) return E_UNEXPECTED;
    if (!m_ready) {
      // The resampler comes after the widening, so both of its sides are 2 channels of 16 bits
      // whatever the input was. With equal rates it is neither set up nor called.
      if (OutputRate() != InputRate() && !m_resampler.Setup(InputRate(), 2, 16, OutputRate(), 2, 16)) return E_FAIL;
      m_ready = true;
    }
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    const int length = sample->GetActualDataLength();
    // An empty sample is accepted and nothing is delivered, so the stream goes on.
    if (length <= 0) return S_OK;
    // Sized for the largest growth: a byte of 8-bit mono becomes two 16-bit values, so 1000 bytes
    // make 4000. 16-bit stereo does not grow; stereoBytes tells how much was really written.
    m_stereo.resize(static_cast<std::size_t>(length) * 4);
    int stereoBytes = 0;
    ConvertPcmSamples(bytes, m_stereo.data(), length, wave->nChannels, wave->wBitsPerSample, &stereoBytes,
                      static_cast<int>(m_stereo.size()));
    const BYTE* out = m_stereo.data();
    int outBytes = stereoBytes;
    if (OutputRate() != InputRate()) {
      // This is only the capacity; outBytes receives the length actually produced.
      m_resampled.resize(static_cast<std::size_t>(m_resampler.MaxOutputBytes(stereoBytes)));
      if (!m_resampler.Resample(m_stereo.data(), m_resampled.data(), stereoBytes, &outBytes,
                                static_cast<int>(m_resampled.size()))) {
        return E_FAIL;
      }
      out = m_resampled.data();
    }
    REFERENCE_TIME start = 0, end = 0;
    // Only S_OK means that both times are valid. In other cases null pointers go on, and the
    // output samples carry no times.
    const bool timed = sample->GetTime(&start, &end) == S_OK;
    return DeliverBytes(m_output, out, outBytes, timed ? &start : nullptr, timed ? &end : nullptr, true);
  }

  CRecorderInputPin* m_input = nullptr;
  CRecorderOutputPin* m_output = nullptr;
  // The starting values hold until SetValue changes them.
  int m_coding = 2;
  int m_bitRate = 224;
  int m_targetRate = 0;
  // Set on the first sample, also when no resampling is needed, so later samples skip the set-up.
  bool m_ready = false;
  CPcmResampler m_resampler;
  // Work buffers kept as members so that their memory is reused from sample to sample.
  std::vector<BYTE> m_stereo, m_resampled;
};

}  // namespace

HRESULT CreateMpegAudioEncoderFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // The caller's reference comes from QueryInterface; the local pointer only covers the time until
  // then.
  CComPtr<IBaseFilter> filter(new CMpegAudioEncoderFilter());
  return filter->QueryInterface(riid, out);
}

/*
 * Two DirectShow audio filters, each with one input and one output pin. The first sends plain PCM
 * on unchanged; the second gathers 16-bit PCM into blocks and codes them with libavcodec's IMA
 * ADPCM encoder. Pin handlers drive both: a sample or an end of stream arriving at the input leads
 * to a delivery on the output. The output's type is derived from the connected input, so the input
 * has to be connected first.
 */
#include <cstring>
#include <vector>

#include "components/filters/avi_path_filters.h"
#include "components/filters/filter_media.h"
#include "components/filters/filter_pins.h"
#include "idl/recorder_filters.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

bool IsPlainPcm(const AM_MEDIA_TYPE& mt) {
  if (mt.majortype != MEDIATYPE_Audio || mt.subtype != MEDIASUBTYPE_PCM) return false;
  const auto* wave = mt.FormatAs<WAVEFORMATEX>();
  return wave && wave->nChannels >= 1 && wave->nChannels <= 2 && (wave->wBitsPerSample == 8 || wave->wBitsPerSample == 16);
}

// "1PCM": the sound goes through as it came.
class CPcmPassThroughFilter final : public CBaseFilter {
 public:
  CPcmPassThroughFilter() : CBaseFilter(CLSID_PcmPassThrough) {
    // AddPin takes the pin over, so the member is a plain, non-owning pointer. The end-of-stream
    // handler reads m_output when it runs, not here, which is why it may refer to a pin created
    // only in the next statement.
    m_input = static_cast<CRecorderInputPin*>(AddPin(std::make_unique<CRecorderInputPin>(
        this, u"Input",
        CRecorderInputPin::Handlers{[](const AM_MEDIA_TYPE& mt) { return IsPlainPcm(mt) ? S_OK : S_FALSE; },
                                    [this](CRecorderInputPin*, IMediaSample* s) { return Pass(s); },
                                    [this](CRecorderInputPin*) { return m_output->DeliverEndOfStream(); }})));
    m_output = static_cast<CRecorderOutputPin*>(AddPin(std::make_unique<CRecorderOutputPin>(
        this, u"Output",
        CRecorderOutputPin::Handlers{[this](AM_MEDIA_TYPE* mt) {
                                       if (!m_input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
                                       *mt = m_input->CurrentMediaType();
                                       return S_OK;
                                     },
                                     [this] {
                                       const auto* wave = m_input->CurrentMediaType().FormatAs<WAVEFORMATEX>();
                                       // Half a second of sound: 16-bit stereo at 44,100 Hz is
                                       // 176,400 bytes a second, so a buffer holds 88,200.
                                       return static_cast<LONG>(wave ? wave->nAvgBytesPerSec / 2 : 0);
                                     },
                                     4})));
  }

 private:
  HRESULT Pass(IMediaSample* sample) {
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    REFERENCE_TIME start = 0, end = 0;
    // GetTime has another success code for a sample with a start but no stop time. Only S_OK
    // counts as timed, so such a sample goes on with neither time.
    const bool timed = sample->GetTime(&start, &end) == S_OK;
    return DeliverBytes(m_output, bytes, sample->GetActualDataLength(), timed ? &start : nullptr,
                        timed ? &end : nullptr, true);
  }

  CRecorderInputPin* m_input = nullptr;
  CRecorderOutputPin* m_output = nullptr;
};

// "17IMA ADPCM": 16-bit PCM coded in IMA ADPCM blocks.
class CImaAdpcmEncoderFilter final : public CBaseFilter {
 public:
  CImaAdpcmEncoderFilter() : CBaseFilter(CLSID_ImaAdpcmEncoder) {
    m_input = static_cast<CRecorderInputPin*>(AddPin(std::make_unique<CRecorderInputPin>(
        this, u"Input",
        CRecorderInputPin::Handlers{[](const AM_MEDIA_TYPE& mt) {
                                      // The bit depth is read without a null test because
                                      // IsPlainPcm, evaluated first, has already found a format
                                      // block.
                                      return IsPlainPcm(mt) && mt.FormatAs<WAVEFORMATEX>()->wBitsPerSample == 16
                                                 ? S_OK
                                                 : S_FALSE;
                                    },
                                    [this](CRecorderInputPin*, IMediaSample* s) { return Encode(s); },
                                    [this](CRecorderInputPin*) { return End(); }})));
    m_output = static_cast<CRecorderOutputPin*>(AddPin(std::make_unique<CRecorderOutputPin>(
        this, u"Output",
        CRecorderOutputPin::Handlers{[this](AM_MEDIA_TYPE* mt) { return OutputType(mt); },
                                     [this] { return static_cast<LONG>(m_codec ? m_codec->block_align + 64 : 4096); },
                                     8})));
  }
  ~CImaAdpcmEncoderFilter() override { Close(); }

  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    // Only a start from the stopped state drops waiting values and restarts the sample count; any
    // other pause keeps both, so the time stamps run on.
    if (State() == State_Stopped) {
      m_pending.clear();
      m_samples = 0;
    }
    return CBaseFilter::Pause();
  }

 private:
  const WAVEFORMATEX* Wave() const { return m_input->CurrentMediaType().FormatAs<WAVEFORMATEX>(); }

  // Opens the encoder on first need, from either OutputType or Encode, and returns at once when it
  // exists already. OutputType needs it open because avcodec_open2 fills in block_align,
  // frame_size and extradata.
  bool Open() {
    if (m_codec) return true;
    const WAVEFORMATEX* wave = Wave();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_IMA_WAV);
    if (!wave || !codec) return false;
    m_codec = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_codec || !m_frame || !m_packet) return false;
    m_codec->sample_rate = static_cast<int>(wave->nSamplesPerSec);
    av_channel_layout_default(&m_codec->ch_layout, wave->nChannels);
    m_codec->sample_fmt = AV_SAMPLE_FMT_S16P;
    m_codec->time_base = AVRational{1, m_codec->sample_rate};
    if (avcodec_open2(m_codec, codec, nullptr) < 0) {
      avcodec_free_context(&m_codec);
      return false;
    }
    return true;
  }

  void Close() {
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
  }

  HRESULT OutputType(AM_MEDIA_TYPE* mt) {
    if (!m_input->IsConnected() || !Open()) return VFW_S_NO_MORE_ITEMS;
    *mt = AM_MEDIA_TYPE{};
    mt->majortype = MEDIATYPE_Audio;
    mt->subtype = MEDIASUBTYPE_IMA_ADPCM;
    mt->formattype = FORMAT_RyxCodecParameters;
    RyxCodecFormat format;
    format.codecId = AV_CODEC_ID_ADPCM_IMA_WAV;
    format.sampleRate = m_codec->sample_rate;
    format.channels = m_codec->ch_layout.nb_channels;
    format.blockAlign = m_codec->block_align;
    format.bitsPerSample = 4;
    format.frameSize = m_codec->frame_size;
    format.bitRate = m_codec->bit_rate;
    format.extradataSize = std::min(m_codec->extradata_size, static_cast<int>(sizeof format.extradata));
    if (format.extradataSize > 0) std::memcpy(format.extradata, m_codec->extradata, static_cast<std::size_t>(format.extradataSize));
    mt->SetFormat(format);
    return S_OK;
  }

  // Codes every whole block waiting (and, at the end, the last one filled
  // up with silence).
  HRESULT Code(bool last) {
    const int channels = m_codec->ch_layout.nb_channels;
    const auto perBlock = static_cast<std::size_t>(m_codec->frame_size * channels);
    // With a frame_size of 1000 and two channels perBlock is 2000: 4500 waiting values give two
    // blocks and leave 500. These wait for more input or, when `last` is set, are filled up to
    // 2000 with zeros.
    while (m_pending.size() >= perBlock || (last && !m_pending.empty())) {
      if (m_pending.size() < perBlock) m_pending.resize(perBlock, 0);
      // av_frame_get_buffer sizes the planes from these three fields, and av_frame_unref below
      // clears them, so they are set again for each block.
      m_frame->nb_samples = m_codec->frame_size;
      m_frame->format = AV_SAMPLE_FMT_S16P;
      av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
      if (av_frame_get_buffer(m_frame, 0) < 0) return E_OUTOFMEMORY;
      for (int c = 0; c < channels; ++c) {
        auto* plane = reinterpret_cast<std::int16_t*>(m_frame->data[c]);
        // The encoder wants one plane per channel while the input is interleaved: in stereo,
        // sample 3 of channel 1 is value 3 * 2 + 1 = 7.
        for (int i = 0; i < m_codec->frame_size; ++i) plane[i] = m_pending[static_cast<std::size_t>(i * channels + c)];
      }
      m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(perBlock));
      m_frame->pts = m_samples;
      m_samples += m_codec->frame_size;
      const int sent = avcodec_send_frame(m_codec, m_frame);
      // The encoder keeps its own reference to what it needs, so the frame is released before the
      // result is looked at and a failed send leaves nothing in it.
      av_frame_unref(m_frame);
      if (sent < 0) return E_FAIL;
      while (avcodec_receive_packet(m_codec, m_packet) >= 0) {
        // Sample counts become 100 ns units: at 48,000 Hz a pts of 4800 is 0.1 s, or 1,000,000
        // units.
        REFERENCE_TIME start = av_rescale_q(m_packet->pts, m_codec->time_base, AVRational{1, 10000000});
        REFERENCE_TIME end = start + av_rescale_q(m_codec->frame_size, m_codec->time_base, AVRational{1, 10000000});
        const HRESULT hr = DeliverBytes(m_output, m_packet->data, m_packet->size, &start, &end, true);
        av_packet_unref(m_packet);
        if (FAILED(hr)) return hr;
      }
    }
    return S_OK;
  }

  HRESULT Encode(IMediaSample* sample) {
    if (!Open()) return E_FAIL;
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    const auto* values = reinterpret_cast<const std::int16_t*>(bytes);
    m_pending.insert(m_pending.end(), values, values + sample->GetActualDataLength() / 2);
    return Code(false);
  }

  HRESULT End() {
    // The filled-up last block has to go out before the end of stream. Without an encoder nothing
    // was ever queued, as Encode opens it before storing values.
    if (m_codec) Code(true);
    return m_output->DeliverEndOfStream();
  }

  CRecorderInputPin* m_input = nullptr;
  CRecorderOutputPin* m_output = nullptr;
  AVCodecContext* m_codec = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  std::vector<std::int16_t> m_pending;
  std::int64_t m_samples = 0;
};

}  // namespace

HRESULT CreatePcmPassThroughFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // The local pointer gives up its reference on return, so the filter lives on only through the
  // one QueryInterface hands to the caller; if that fails, the filter is destroyed here.
  CComPtr<IBaseFilter> filter(new CPcmPassThroughFilter());
  return filter->QueryInterface(riid, out);
}

HRESULT CreateImaAdpcmEncoderFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  CComPtr<IBaseFilter> filter(new CImaAdpcmEncoderFilter());
  return filter->QueryInterface(riid, out);
}

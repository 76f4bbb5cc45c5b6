/*
 * Codes RGB pictures as MPEG-4 video with libavcodec. Each input sample goes through Encode, which
 * opens the codec if there is none, converts the picture to planar 4:2:0 with libswscale and sends
 * it; Drain then delivers the finished packets. The end of the stream flushes the encoder before
 * it is passed on. Codec, frame, packet and scaler are kept from sample to sample until Close,
 * which runs in the destructor and on a Pause from the stopped state. Bit rate and frame rate must
 * be set before the output connects and the codec opens, as both read them at that moment.
 */
#include <cstring>
#include <vector>

#include "components/filters/avi_path_filters.h"
#include "components/filters/filter_call_log.h"
#include "components/filters/filter_media.h"
#include "components/filters/filter_pins.h"
#include "idl/recorder_filters.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

class CMpeg4VideoEncoderFilter final : public CBaseFilter, public IRyxSetValue {
 public:
  CMpeg4VideoEncoderFilter() : CBaseFilter(CLSID_RyxMpeg4VideoEncoder) {
    m_input = static_cast<CRecorderInputPin*>(AddPin(std::make_unique<CRecorderInputPin>(
        this, u"Input",
        CRecorderInputPin::Handlers{[this](const AM_MEDIA_TYPE& mt) { return CheckInput(mt); },
                                    [this](CRecorderInputPin*, IMediaSample* s) { return Encode(s); },
                                    [this](CRecorderInputPin*) { return End(); }})));
    // The buffer size is worked out when it is asked for, because it needs the connected input's
    // picture size: 640 x 480 gives 921600 + 4096 = 925696 bytes.
    m_output = static_cast<CRecorderOutputPin*>(AddPin(std::make_unique<CRecorderOutputPin>(
        this, u"Output",
        CRecorderOutputPin::Handlers{[this](AM_MEDIA_TYPE* mt) { return OutputType(mt); },
                                     [this] { return static_cast<LONG>(Width() * Height() * 3 + 4096); }, 4})));
  }
  ~CMpeg4VideoEncoderFilter() override { Close(); }

  CORVALA_FORWARD_UNKNOWN

  HRESULT SetValue(DWORD id, LONG_PTR value) override {
    // For this id the value is the address of a zero-terminated string, which is only logged. A
    // null value is logged as a number below.
    if (id == 21 && value) {
      LogFilterCall("Mpeg4VideoEncoder", id, "\"" + std::string(reinterpret_cast<const char*>(value)) + "\"");
      return S_OK;
    }
    LogFilterCall("Mpeg4VideoEncoder", id, value);
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    // Values of zero or less keep the previous setting, so the rate that TimeBase divides by stays
    // positive. Ids not handled here are logged and accepted.
    if (id == 9 && value > 0) m_kbps = static_cast<int>(value);
    if (id == 11 && value > 0) m_rateMilli = static_cast<int>(value);
    return S_OK;
  }

  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    // Leaving the stopped state starts a new run: the next sample opens a fresh codec with the
    // current settings, and picture times start at 0 again. A Pause from the running state keeps
    // the codec.
    if (State() == State_Stopped) Close();
    return CBaseFilter::Pause();
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    return riid == IID_RyxMpeg4VideoConfig ? static_cast<IRyxSetValue*>(this) : nullptr;
  }

 private:
  const VIDEOINFOHEADER* Input() const { return m_input->CurrentMediaType().FormatAs<VIDEOINFOHEADER>(); }
  int Width() const { return Input() ? Input()->bmiHeader.biWidth : 0; }
  // The height is negative for pictures stored top row first, so only its size counts here; Encode
  // reads the sign.
  int Height() const { return Input() ? std::abs(Input()->bmiHeader.biHeight) : 0; }
  // The length of one frame in seconds as a reduced fraction. m_rateMilli is in frames per 1000
  // seconds: 25000 gives 1000/25000 = 1/25, and 29970 gives 100/2997.
  AVRational TimeBase() const {
    int num = 0, den = 0;
    av_reduce(&num, &den, 1000, m_rateMilli, 1 << 30);
    return AVRational{num, den};
  }

  HRESULT CheckInput(const AM_MEDIA_TYPE& mt) {
    if (RecorderFilterRefusalSet() == kRefuseVideoInput) return S_FALSE;
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo) return S_FALSE;
    if (mt.subtype != MEDIASUBTYPE_RGB32 && mt.subtype != MEDIASUBTYPE_RGB24) return S_FALSE;
    const auto* info = mt.FormatAs<VIDEOINFOHEADER>();
    if (!info || info->bmiHeader.biWidth < 16 || std::abs(info->bmiHeader.biHeight) < 16) return S_FALSE;
    // Both sides must be even because 4:2:0 stores one chroma sample for each 2 x 2 block of
    // pixels.
    return (info->bmiHeader.biWidth & 1) == 0 && (std::abs(info->bmiHeader.biHeight) & 1) == 0 ? S_OK : S_FALSE;
  }

  // There is no type to offer until the input is connected, since the picture size comes from
  // there.
  HRESULT OutputType(AM_MEDIA_TYPE* mt) {
    if (!m_input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    *mt = AM_MEDIA_TYPE{};
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = MEDIASUBTYPE_MPEG4_VIDEO;
    mt->formattype = FORMAT_RyxCodecParameters;
    mt->bTemporalCompression = TRUE;
    RyxCodecFormat format;
    format.codecId = AV_CODEC_ID_MPEG4;
    format.width = Width();
    format.height = Height();
    format.timeBaseNum = TimeBase().num;
    format.timeBaseDen = TimeBase().den;
    // Widened before the multiplication so that large rates do not overflow an int; 768 kbit/s
    // becomes 768000 bit/s.
    format.bitRate = static_cast<std::int64_t>(m_kbps) * 1000;
    mt->SetFormat(format);
    return S_OK;
  }

  bool Open() {
    if (m_codec) return true;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    m_codec = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_codec || !m_frame || !m_packet) return false;
    m_codec->width = Width();
    m_codec->height = Height();
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    m_codec->time_base = TimeBase();
    m_codec->framerate = av_inv_q(TimeBase());
    m_codec->bit_rate = static_cast<std::int64_t>(m_kbps) * 1000;
    // A key picture comes at least every 12 frames, which is 0.48 s at 25 frames a second.
    m_codec->gop_size = 12;
    // Without B pictures the packets come out in display order, so the times Drain works out only
    // rise.
    m_codec->max_b_frames = 0;
    m_codec->codec_tag = MKTAG('X', 'V', 'I', 'D');
    if (avcodec_open2(m_codec, codec, nullptr) < 0) return false;
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = Width();
    m_frame->height = Height();
    return av_frame_get_buffer(m_frame, 0) >= 0;
  }

  // The libavcodec calls accept null and clear the pointers themselves, so Close may run twice or
  // before Open. sws_freeContext takes the pointer by value, hence the reset by hand.
  void Close() {
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_frames = 0;
  }

  // Delivers the packets that are ready. EAGAIN means the encoder wants another picture and EOF
  // that a flush is complete; both are normal ends.
  HRESULT Drain() {
    for (;;) {
      const int got = avcodec_receive_packet(m_codec, m_packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return S_OK;
      if (got < 0) return E_FAIL;
      // Converts from frames to units of 100 ns: at 25 frames a second, picture 3 runs from
      // 1200000 to 1600000.
      REFERENCE_TIME start = av_rescale_q(m_packet->pts, m_codec->time_base, AVRational{1, 10000000});
      REFERENCE_TIME end = start + av_rescale_q(1, m_codec->time_base, AVRational{1, 10000000});
      const HRESULT hr = DeliverBytes(m_output, m_packet->data, m_packet->size, &start, &end,
                                      (m_packet->flags & AV_PKT_FLAG_KEY) != 0);
      // Released before the result is tested, so a failed delivery does not keep the packet's
      // data.
      av_packet_unref(m_packet);
      if (FAILED(hr)) return hr;
    }
  }

  HRESULT Encode(IMediaSample* sample) {
    const VIDEOINFOHEADER* info = Input();
    if (!info || !m_output->IsConnected()) return E_UNEXPECTED;
    if (!Open()) return E_FAIL;
    const int width = Width(), height = Height();
    // Bitmap rows are padded to a multiple of 4 bytes: 322 pixels of 24 bits take 966 bytes and
    // are stored in 968.
    const int stride = ((width * info->bmiHeader.biBitCount + 31) / 32) * 4;
    if (sample->GetActualDataLength() < stride * height) return E_INVALIDARG;
    BYTE* pixels = nullptr;
    sample->GetPointer(&pixels);
    // Returns the same context while sizes and formats are unchanged; otherwise it frees the old
    // one and makes a new one, so the result must replace m_scaler.
    m_scaler = sws_getCachedContext(m_scaler, width, height,
                                    info->bmiHeader.biBitCount == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24, width,
                                    height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    if (!m_scaler || av_frame_make_writable(m_frame) < 0) return E_FAIL;
    const bool bottomUp = info->bmiHeader.biHeight > 0;
    // A bottom-up picture is read from its last stored row with a negative stride, which turns it
    // upright without a copy.
    const std::uint8_t* in[1] = {bottomUp ? pixels + static_cast<std::ptrdiff_t>(stride) * (height - 1) : pixels};
    const int inStride[1] = {bottomUp ? -stride : stride};
    sws_scale(m_scaler, in, inStride, 0, height, m_frame->data, m_frame->linesize);
    // Time is counted in pictures; the sample's own times are not used.
    m_frame->pts = m_frames++;
    if (avcodec_send_frame(m_codec, m_frame) < 0) return E_FAIL;
    return Drain();
  }

  // A null picture tells the encoder to give out what it still holds. The end of the stream is
  // passed on whatever the flush gives, and also when no sample came and there is no codec.
  HRESULT End() {
    if (m_codec && avcodec_send_frame(m_codec, nullptr) >= 0) Drain();
    return m_output->DeliverEndOfStream();
  }

  CRecorderInputPin* m_input = nullptr;
  CRecorderOutputPin* m_output = nullptr;
  int m_kbps = 768;
  int m_rateMilli = 25000;
  AVCodecContext* m_codec = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  SwsContext* m_scaler = nullptr;
  std::int64_t m_frames = 0;
};

}  // namespace

HRESULT CreateMpeg4VideoEncoderFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // The local pointer keeps the filter alive during the query; the caller's own reference comes
  // from QueryInterface.
  CComPtr<IBaseFilter> filter(new CMpeg4VideoEncoderFilter());
  return filter->QueryInterface(riid, out);
}

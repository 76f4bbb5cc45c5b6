/*
 * A DirectShow filter that writes an AVI file through libavformat. Its inputs take MPEG-4 video,
 * IMA ADPCM, PCM, or PCM that is coded here as Layer II. Pause from the stopped state builds the
 * muxer with a stream per connected pin, Receive turns samples into packets, and the end of the
 * last input writes the trailer. The muxer's file output comes back through WritePacket and Seek
 * and leaves on the output pin as samples whose times are byte positions. m_mutex keeps streaming
 * and state changes from using the muxer at once.
 */
#include <cstring>
#include <mutex>
#include <vector>

#include "components/filters/avi_path_filters.h"
#include "components/filters/filter_media.h"
#include "components/filters/filter_pins.h"
#include "idl/recorder_filters.h"
#include "mpeg/encoder/audio_encoder.h"
#include "mpeg/encoder/elementary_stream_buffer.h"
#include "mpeg/encoder/mpeg_bit_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kAviIoBuffer = 64 * 1024;

// Gives the 1-based place of the first rate not below kbps: 200 picks 224, index 11. Anything
// above 384 falls back to 384, index 14.
int AviLayer2BitRateIndex(int kbps) {
  static constexpr int kRates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  for (int i = 0; i < 14; ++i) {
    if (kRates[i] >= kbps) return i + 1;
  }
  return 14;
}

// One input pin with its stream state. OpenOutput resets kind, ended, samples and stream for each
// run, so a null stream marks a pin that takes no part in it.
struct AviInput {
  CRecorderInputPin* pin = nullptr;
  AVStream* stream = nullptr;
  enum Kind { kNone, kVideo, kPcm, kCoded, kLayer2 } kind = kNone;
  bool ended = false;
  std::int64_t samples = 0;  // PCM and Layer II: sample frames written
  int blockAlign = 1;
  AVRational codecTimeBase{1, 25};  // video: the encoder's
  // Layer II coding of the audio encoder's PCM.
  std::unique_ptr<CMpegAudioEncoder> layer2;
  std::unique_ptr<CElementaryStreamBuffer> layer2Ring;
  // Writes into layer2Ring through a plain pointer; being declared after the ring, the writer is
  // destroyed before it.
  std::unique_ptr<CMpegBitWriter> layer2Writer;
  std::vector<std::int16_t> layer2Pending;
};

class CAviMuxFilter final : public CBaseFilter,
                            public IPersistMediaPropertyBag,
                            public IConfigInterleaving,
                            public IConfigAviMux {
 public:
  CAviMuxFilter() : CBaseFilter(CLSID_AviDest) {
    for (const char16_t* name : {u"Input 01", u"Input 02"}) {
      auto input = std::make_unique<AviInput>();
      input->pin = static_cast<CRecorderInputPin*>(AddPin(std::make_unique<CRecorderInputPin>(
          this, name,
          CRecorderInputPin::Handlers{[](const AM_MEDIA_TYPE& mt) { return CheckInput(mt); },
                                      [this](CRecorderInputPin* pin, IMediaSample* s) { return Receive(pin, s); },
                                      [this](CRecorderInputPin* pin) { return InputEnd(pin); }})));
      m_inputs.push_back(std::move(input));
    }
    m_output = static_cast<CRecorderOutputPin*>(AddPin(std::make_unique<CRecorderOutputPin>(
        this, u"AVI Out",
        CRecorderOutputPin::Handlers{[](AM_MEDIA_TYPE* mt) {
                                       *mt = AM_MEDIA_TYPE{};
                                       mt->majortype = MEDIATYPE_Stream;
                                       mt->subtype = MEDIASUBTYPE_Avi;
                                       return S_OK;
                                     },
                                     [] { return static_cast<LONG>(kAviIoBuffer); }, 4})));
  }
  ~CAviMuxFilter() override { CloseOutput(); }

  CORVALA_FORWARD_UNKNOWN

  // IPersistMediaPropertyBag
  HRESULT Load(IPropertyBagLite* bag, IUnknown*) override {
    if (!bag) return E_POINTER;
    std::string software;
    if (SUCCEEDED(bag->Read("INFO/ISFT", &software))) m_software = software;
    return S_OK;
  }

  // IConfigInterleaving
  HRESULT put_Mode(InterleavingMode mode) override {
    m_mode = mode;
    return S_OK;
  }
  HRESULT get_Mode(InterleavingMode* mode) override {
    if (!mode) return E_POINTER;
    *mode = m_mode;
    return S_OK;
  }
  HRESULT put_Interleaving(const LONGLONG* period, const LONGLONG* preroll) override {
    if (period) m_period = *period;
    if (preroll) m_preroll = *preroll;
    return S_OK;
  }
  HRESULT get_Interleaving(LONGLONG* period, LONGLONG* preroll) override {
    if (period) *period = m_period;
    if (preroll) *preroll = m_preroll;
    return S_OK;
  }

  // IConfigAviMux
  HRESULT SetMasterStream(LONG) override { return S_OK; }
  HRESULT SetOutputCompatibilityIndex(BOOL oldIndex) override {
    m_oldIndex = oldIndex != FALSE;
    return S_OK;
  }

  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    if (State() != State_Stopped) return CBaseFilter::Pause();
    // The base class changes state first because OpenOutput writes the AVI header, which can
    // already ask the output pin for buffers and deliver them.
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> muxGuard(m_mutex);
    hr = OpenOutput();
    if (FAILED(hr)) {
      CloseOutput();
      // The call has to name the base class: this class's own Stop would lock m_mutex, which is
      // held here and is not recursive.
      CBaseFilter::Stop();
    }
    return hr;
  }

  HRESULT Stop() override {
    const HRESULT hr = CBaseFilter::Stop();
    std::lock_guard<std::mutex> guard(m_mutex);
    CloseOutput();
    return hr;
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    // Each interface base has its own address within the object, so the cast to the exact base
    // must come before the pointer turns into void*.
    if (riid == IID_IPersistMediaPropertyBag) return static_cast<IPersistMediaPropertyBag*>(this);
    if (riid == IID_IConfigInterleaving) return static_cast<IConfigInterleaving*>(this);
    if (riid == IID_IConfigAviMux) return static_cast<IConfigAviMux*>(this);
    return nullptr;
  }

 private:
  // Each accepted case has been tested for its format block, which is what lets AddStream
  // dereference the result of FormatAs without a check.
  static HRESULT CheckInput(const AM_MEDIA_TYPE& mt) {
    if (mt.subtype == MEDIASUBTYPE_MPEG4_VIDEO && mt.FormatAs<RyxCodecFormat>()) return S_OK;
    if (mt.subtype == MEDIASUBTYPE_IMA_ADPCM && mt.FormatAs<RyxCodecFormat>()) return S_OK;
    if (mt.subtype == MEDIASUBTYPE_RyxLayer2Pcm && mt.FormatAs<RyxLayer2Format>()) return S_OK;
    if (mt.majortype == MEDIATYPE_Audio && mt.subtype == MEDIASUBTYPE_PCM && mt.FormatAs<WAVEFORMATEX>()) return S_OK;
    return S_FALSE;
  }

  static int WritePacket(void* opaque, std::uint8_t* bytes, int size) {
    auto* self = static_cast<CAviMuxFilter*>(opaque);
    return self->WriteAt(bytes, size);
  }

  // Sends nothing: it only moves the position that WriteAt gives to its next sample. AVSEEK_SIZE
  // asks for the length and moves nothing either. With an m_size of 5000, SEEK_END and an offset
  // of -100 lead to 4900; a target before the start is refused and the position stays.
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<CAviMuxFilter*>(opaque);
    if (whence & AVSEEK_SIZE) return self->m_size;
    whence &= ~AVSEEK_FORCE;
    std::int64_t target = offset;
    if (whence == SEEK_CUR) target = self->m_position + offset;
    if (whence == SEEK_END) target = self->m_size + offset;
    if (target < 0) return -1;
    self->m_position = target;
    return target;
  }

  // Hands bytes to the writer with their position in the file.
  int WriteAt(const std::uint8_t* bytes, int size) {
    int done = 0;
    while (done < size) {
      CComPtr<IMediaSample> sample;
      if (FAILED(m_output->GetDeliveryBuffer(&sample.p))) return AVERROR(EIO);
      BYTE* target = nullptr;
      sample->GetPointer(&target);
      // A write larger than a sample is split: 150,000 bytes into samples of 65,536 give 65,536,
      // 65,536 and 18,928.
      const int part = std::min(size - done, static_cast<int>(sample->GetSize()));
      std::memcpy(target, bytes + done, static_cast<std::size_t>(part));
      sample->SetActualDataLength(part);
      // The sample's times carry a byte range, not clock time: 500 bytes at position 1000 travel
      // as 1000 to 1500. This tells the receiver where they belong after the muxer has gone back
      // to fill in earlier fields.
      REFERENCE_TIME start = m_position, end = m_position + part;
      sample->SetTime(&start, &end);
      if (m_output->Deliver(sample) != S_OK) return AVERROR(EIO);
      m_position += part;
      m_size = std::max(m_size, m_position);
      done += part;
    }
    return size;
  }

  HRESULT OpenOutput() {
    m_position = m_size = 0;
    m_failed = m_finished = false;
    if (avformat_alloc_output_context2(&m_format, nullptr, "avi", nullptr) < 0 || !m_format) return E_OUTOFMEMORY;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kAviIoBuffer));
    if (!buffer) return E_OUTOFMEMORY;
    // Once this succeeds the buffer belongs to the AVIO context, which may replace it; CloseOutput
    // therefore frees pb->buffer, and `buffer` must not be used again.
    m_format->pb = avio_alloc_context(buffer, kAviIoBuffer, 1, this, nullptr, WritePacket, Seek);
    if (!m_format->pb) {
      av_free(buffer);
      return E_OUTOFMEMORY;
    }
    // Our own software tag instead of the library's.
    m_format->flags |= AVFMT_FLAG_BITEXACT;
    av_dict_set(&m_format->metadata, "ISFT", m_software.c_str(), 0);
    for (auto& input : m_inputs) {
      input->kind = AviInput::kNone;
      input->ended = false;
      input->samples = 0;
      input->stream = nullptr;
      if (!input->pin->IsConnected()) continue;
      HRESULT hr = AddStream(*input);
      if (FAILED(hr)) return hr;
    }
    if (m_format->nb_streams == 0) return VFW_E_NOT_CONNECTED;
    AVDictionary* options = nullptr;
    // No stream can be added once the header is written, so each connected pin gets its stream in
    // the loop above.
    const int opened = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    return opened < 0 ? E_FAIL : S_OK;
  }

  // Describes one pin's media type to the muxer and picks the kind that Receive switches on.
  // input.stream is set last, so a failure on the way leaves it null. The stream itself belongs to
  // m_format and is freed with it.
  HRESULT AddStream(AviInput& input) {
    const AM_MEDIA_TYPE& mt = input.pin->CurrentMediaType();
    AVStream* stream = avformat_new_stream(m_format, nullptr);
    if (!stream) return E_OUTOFMEMORY;
    AVCodecParameters* p = stream->codecpar;
    if (mt.subtype == MEDIASUBTYPE_MPEG4_VIDEO || mt.subtype == MEDIASUBTYPE_IMA_ADPCM) {
      const RyxCodecFormat& f = *mt.FormatAs<RyxCodecFormat>();
      p->codec_id = static_cast<AVCodecID>(f.codecId);
      p->bit_rate = f.bitRate;
      if (mt.subtype == MEDIASUBTYPE_MPEG4_VIDEO) {
        p->codec_type = AVMEDIA_TYPE_VIDEO;
        p->codec_tag = MKTAG('X', 'V', 'I', 'D');
        p->width = f.width;
        p->height = f.height;
        stream->time_base = AVRational{f.timeBaseNum, f.timeBaseDen};
        input.codecTimeBase = stream->time_base;
        stream->avg_frame_rate = AVRational{f.timeBaseDen, f.timeBaseNum};
        input.kind = AviInput::kVideo;
      } else {
        p->codec_type = AVMEDIA_TYPE_AUDIO;
        p->sample_rate = f.sampleRate;
        av_channel_layout_default(&p->ch_layout, f.channels);
        p->block_align = f.blockAlign;
        p->bits_per_coded_sample = f.bitsPerSample;
        p->frame_size = f.frameSize;
        if (f.extradataSize > 0) {
          // libavcodec requires zeroed padding after extradata, and the block must come from its
          // own allocator because the codec parameters take ownership and free it.
          p->extradata = static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(f.extradataSize) +
                                                               AV_INPUT_BUFFER_PADDING_SIZE));
          if (!p->extradata) return E_OUTOFMEMORY;
          std::memcpy(p->extradata, f.extradata, static_cast<std::size_t>(f.extradataSize));
          p->extradata_size = f.extradataSize;
        }
        stream->time_base = AVRational{1, f.sampleRate};
        input.kind = AviInput::kCoded;
      }
    } else if (mt.subtype == MEDIASUBTYPE_RyxLayer2Pcm) {
      const RyxLayer2Format& f = *mt.FormatAs<RyxLayer2Format>();
      SAudioEncoderSettings settings;
      settings.layer = 2;
      settings.sampleRateIndex = f.sampleRate == 44100 ? 0 : f.sampleRate == 32000 ? 2 : 1;
      settings.bitRateIndex = AviLayer2BitRateIndex(f.bitRateKbps);
      try {
        input.layer2 = std::make_unique<CMpegAudioEncoder>();
        input.layer2->Setup(settings);
      } catch (...) {
        return E_INVALIDARG;
      }
      input.layer2Ring = std::make_unique<CElementaryStreamBuffer>(1 << 16);
      input.layer2Writer = std::make_unique<CMpegBitWriter>(input.layer2Ring.get());
      input.layer2Pending.clear();
      p->codec_type = AVMEDIA_TYPE_AUDIO;
      p->codec_id = AV_CODEC_ID_MP2;
      p->sample_rate = f.sampleRate;
      av_channel_layout_default(&p->ch_layout, 2);
      p->bit_rate = static_cast<std::int64_t>(input.layer2->BitRate()) * 1000;
      p->frame_size = 1152;
      stream->time_base = AVRational{1, f.sampleRate};
      input.kind = AviInput::kLayer2;
    } else {
      const WAVEFORMATEX& w = *mt.FormatAs<WAVEFORMATEX>();
      p->codec_type = AVMEDIA_TYPE_AUDIO;
      p->codec_id = w.wBitsPerSample == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
      p->sample_rate = static_cast<int>(w.nSamplesPerSec);
      av_channel_layout_default(&p->ch_layout, w.nChannels);
      p->block_align = w.nBlockAlign;
      p->bits_per_coded_sample = w.wBitsPerSample;
      p->bit_rate = static_cast<std::int64_t>(w.nAvgBytesPerSec) * 8;
      stream->time_base = AVRational{1, static_cast<int>(w.nSamplesPerSec)};
      input.blockAlign = std::max<int>(w.nBlockAlign, 1);
      input.kind = AviInput::kPcm;
    }
    input.stream = stream;
    return S_OK;
  }

  // `pts` and `duration` count in `unit`; the muxer may have chosen
  // another time base for the stream when it wrote the header.
  bool WritePacketOf(AviInput& input, const std::uint8_t* bytes, int size, std::int64_t pts, std::int64_t duration,
                     bool key, AVRational unit) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return false;
    bool ok = av_new_packet(packet, size) >= 0;
    if (ok) {
      // The bytes are copied because the muxer may hold the packet back for interleaving after the
      // input sample has been released.
      std::memcpy(packet->data, bytes, static_cast<std::size_t>(size));
      packet->stream_index = input.stream->index;
      // One stamp serves as both pts and dts, so the packets of a stream have to arrive already in
      // display order.
      packet->pts = packet->dts = av_rescale_q(pts, unit, input.stream->time_base);
      packet->duration = av_rescale_q(duration, unit, input.stream->time_base);
      if (key) packet->flags |= AV_PKT_FLAG_KEY;
      ok = av_interleaved_write_frame(m_format, packet) >= 0;
    }
    av_packet_free(&packet);
    return ok;
  }

  // Codes each whole frame waiting in layer2Pending. If InputValues() is 2304, 5000 values give
  // two frames and leave 392; with `last` set these are filled up with zeros and make a third.
  // False means that the muxer refused a packet.
  bool CodeLayer2(AviInput& input, bool last) {
    const int values = input.layer2->InputValues();
    auto& pending = input.layer2Pending;
    while (static_cast<int>(pending.size()) >= values || (last && !pending.empty())) {
      if (static_cast<int>(pending.size()) < values) pending.resize(static_cast<std::size_t>(values), 0);
      const int bytes = input.layer2->EncodeFrame(pending.data(), *input.layer2Writer);
      input.layer2Writer->Flush();
      pending.erase(pending.begin(), pending.begin() + values);
      const std::uint8_t* data = nullptr;
      // The ring is emptied after each frame, so its fill level is the size of the frame just
      // coded. Flush has to come first, or bits still in the writer would be missing from it.
      const auto got = input.layer2Ring->Read(input.layer2Ring->GetFillLevel(), &data);
      (void)bytes;
      if (!WritePacketOf(input, data, static_cast<int>(got), input.samples, 1152, true,
                         AVRational{1, input.stream->codecpar->sample_rate})) {
        return false;
      }
      // Stamps come from this count and not from the samples' own times; at 48,000 Hz each step of
      // 1152 is 24 ms.
      input.samples += 1152;
    }
    return true;
  }

  HRESULT Receive(CRecorderInputPin* pin, IMediaSample* sample) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // After a failure, or once the file is closed, samples are turned away with S_FALSE, so
    // Receive raises the abort event at most once a run.
    if (!m_format || m_failed) return S_FALSE;
    AviInput* input = Find(pin);
    if (!input || !input->stream) return E_UNEXPECTED;
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    const int length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0, end = 0;
    const bool timed = sample->GetTime(&start, &end) == S_OK;
    bool ok = true;
    switch (input->kind) {
      case AviInput::kVideo: {
        const AVRational tb = input->codecTimeBase;
        // From 100 ns units to the encoder's ticks: a start of 400,000 with a time base of 1/25 s
        // is tick 1.
        const std::int64_t pts = timed ? av_rescale_q(start, AVRational{1, 10000000}, tb) : 0;
        ok = WritePacketOf(*input, bytes, length, pts, 1, sample->IsSyncPoint() == S_OK, tb);
        break;
      }
      case AviInput::kPcm: {
        // PCM is stamped by counting: 4096 bytes with a block align of 4 are 1024 sample frames.
        // The sample's own times are not used, so a gap in them does not appear in the file.
        const std::int64_t frames = length / input->blockAlign;
        ok = WritePacketOf(*input, bytes, length, input->samples, frames, true,
                           AVRational{1, input->stream->codecpar->sample_rate});
        input->samples += frames;
        break;
      }
      case AviInput::kCoded: {
        const AVRational unit{1, input->stream->codecpar->sample_rate};
        // A block without a time follows directly on the one before: for this kind, samples holds
        // the pts expected next, counted in sample frames.
        const std::int64_t pts = timed ? av_rescale_q(start, AVRational{1, 10000000}, unit) : input->samples;
        ok = WritePacketOf(*input, bytes, length, pts, input->stream->codecpar->frame_size, true, unit);
        input->samples = pts + input->stream->codecpar->frame_size;
        break;
      }
      case AviInput::kLayer2: {
        const auto* values = reinterpret_cast<const std::int16_t*>(bytes);
        input->layer2Pending.insert(input->layer2Pending.end(), values, values + length / 2);
        ok = CodeLayer2(*input, false);
        break;
      }
      default:
        break;
    }
    if (!ok) {
      m_failed = true;
      NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
      return E_FAIL;
    }
    return S_OK;
  }

  HRESULT InputEnd(CRecorderInputPin* pin) {
    bool finish = false;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      AviInput* input = Find(pin);
      if (input) input->ended = true;
      bool all = true;
      for (auto& other : m_inputs) {
        // Pins without a stream are not waited for, so a file with sound alone ends when its
        // single input does.
        if (other->stream && !other->ended) all = false;
      }
      // m_finished lets the closing steps run once, even if an input reports its end again.
      if (all && m_format && !m_finished) {
        m_finished = true;
        finish = true;
        bool ok = !m_failed;
        for (auto& other : m_inputs) {
          // Leftover Layer II sound has to become packets before the trailer, which empties the
          // interleaving queue and completes the file. After a failure both steps are skipped, but
          // the muxer is still closed.
          if (other->kind == AviInput::kLayer2 && ok) ok = CodeLayer2(*other, true);
        }
        if (ok) ok = av_write_trailer(m_format) >= 0;
        avio_flush(m_format->pb);
        if (!ok) NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        CloseOutput();
      }
    }
    // Sent after the inner scope has released m_mutex, so the downstream call does not run under
    // the lock.
    if (finish) m_output->DeliverEndOfStream();
    return S_OK;
  }

  AviInput* Find(CRecorderInputPin* pin) {
    for (auto& input : m_inputs) {
      if (input->pin == pin) return input.get();
    }
    return nullptr;
  }

  // Does nothing when already closed, so Stop and the destructor may follow InputEnd. The buffer
  // and the AVIO context are freed by hand because avformat_free_context leaves a caller's own pb
  // alone. The streams go with m_format, so each input's stream pointer is stale until the next
  // OpenOutput; test m_format before following one.
  void CloseOutput() {
    if (!m_format) return;
    if (m_format->pb) {
      av_freep(&m_format->pb->buffer);
      avio_context_free(&m_format->pb);
    }
    avformat_free_context(m_format);
    m_format = nullptr;
  }

  std::vector<std::unique_ptr<AviInput>> m_inputs;
  CRecorderOutputPin* m_output = nullptr;
  std::string m_software;
  InterleavingMode m_mode = INTERLEAVE_NONE;
  LONGLONG m_period = 10000000;
  LONGLONG m_preroll = 0;
  bool m_oldIndex = true;

  // Held while the muxer runs, including the deliveries it causes through WriteAt, so nothing
  // called from there may lock it again.
  std::mutex m_mutex;
  AVFormatContext* m_format = nullptr;
  std::int64_t m_position = 0;
  std::int64_t m_size = 0;
  bool m_failed = false;
  bool m_finished = false;
};

}  // namespace

HRESULT CreateAviMuxFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  CComPtr<IBaseFilter> filter(new CAviMuxFilter());
  return filter->QueryInterface(riid, out);
}

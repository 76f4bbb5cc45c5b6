/*
 * Decodes a WMA file and encodes it again as a row of shorter ASF files on a worker thread. Open
 * reads the source's length, SetCuts stores the part lengths, and Start launches Cut, which opens
 * the source anew, turns the lengths into sample positions and shares the decoded frames out among
 * PartWriter objects, one per part. Samples pass through a FIFO before the encoder, because the
 * pieces cut from decoded frames need not match its frame size. The worker leaves its outcome in
 * m_result and lists the names under m_namesMutex, so that the owner can ask while it runs.
 */
#include "libs/cdaudio/wma_cutter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "components/media/asf_header.h"
#include "libs/cdaudio/file_read_stream.h"
#include "libs/cdaudio/wma_cut_plan.h"

namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;
constexpr int kIoBufferBytes = 64 * 1024;

// libavformat reading through the stream.
int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
  ULONG done = 0;
  if (FAILED(static_cast<IStream*>(opaque)->Read(buffer, static_cast<ULONG>(size), &done))) return AVERROR(EIO);
  // libavformat wants AVERROR_EOF at the end of the data, not a count of 0.
  return done == 0 ? AVERROR_EOF : static_cast<int>(done);
}

std::int64_t SeekStream(void* opaque, std::int64_t offset, int whence) {
  auto* stream = static_cast<IStream*>(opaque);
  // With AVSEEK_SIZE libavformat asks for the total length, and the position must not move.
  if (whence & AVSEEK_SIZE) {
    STATSTG stat;
    return SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) ? static_cast<std::int64_t>(stat.cbSize) : -1;
  }
  std::uint64_t at = 0;
  // The mask drops flag bits such as AVSEEK_FORCE, which may come along with the origin.
  const DWORD origin = (whence & 3) == SEEK_SET ? STREAM_SEEK_SET : (whence & 3) == SEEK_CUR ? STREAM_SEEK_CUR
                                                                                               : STREAM_SEEK_END;
  return SUCCEEDED(stream->Seek(offset, origin, &at)) ? static_cast<std::int64_t>(at) : -1;
}

// The source opened through a CFileReadStream, released in reverse order.
struct SourceReader {
  IStream* stream = nullptr;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  int audio = -1;

  // The format context reads through io and io reads through the stream, so each goes before what
  // it uses. Closing the input leaves a caller-supplied io alone, which is why it is freed here.
  ~SourceReader() {
    if (format) avformat_close_input(&format);
    if (io) {
      // Freed through io and not through the pointer from Open, because libavformat may have
      // replaced the buffer meanwhile.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (stream) stream->Release();
  }

  HRESULT Open(const std::string& path) {
    CFileReadStream* file = CFileReadStream::Create();
    if (!file) return E_OUTOFMEMORY;
    // Stored before anything can fail, so that the destructor releases the stream on every early
    // return.
    stream = file;
    const HRESULT hr = file->Open(path);
    if (FAILED(hr)) return hr;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return E_OUTOFMEMORY;
    io = avio_alloc_context(buffer, kIoBufferBytes, 0, stream, ReadPacket, nullptr, SeekStream);
    // The buffer belongs to io only once io exists; until then it has to be freed by hand.
    if (!io) {
      av_free(buffer);
      return E_OUTOFMEMORY;
    }
    format = avformat_alloc_context();
    if (!format) return E_OUTOFMEMORY;
    // Setting pb beforehand makes libavformat read through the stream, so the open below needs no
    // file name.
    format->pb = io;
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
      format = nullptr;  // freed by the failed open
      return E_FAIL;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) return E_FAIL;
    audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    return audio >= 0 ? S_OK : E_FAIL;
  }
};

struct CodecFree {
  // The libav free functions take the address of a pointer and null it; here that is only the
  // deleter's own copy.
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FifoFree {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// One part being written: an ASF file with one wmav2 stream.
class PartWriter {
 public:
  // A writer dropped before Finish closes its file without a trailer, and the unfinished file
  // stays on disk.
  ~PartWriter() { Abandon(); }

  HRESULT Begin(const std::string& path, const AVCodecContext& source, std::int64_t bitrate) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec) return E_FAIL;
    if (avformat_alloc_output_context2(&m_format, nullptr, "asf", path.c_str()) < 0 || !m_format) return E_FAIL;
    m_encoder.reset(avcodec_alloc_context3(codec));
    if (!m_encoder) return E_OUTOFMEMORY;
    m_encoder->sample_rate = source.sample_rate;
    av_channel_layout_copy(&m_encoder->ch_layout, &source.ch_layout);
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->bit_rate = bitrate > 0 ? bitrate : 128000;
    m_encoder->time_base = AVRational{1, source.sample_rate};
    // Must be set before avcodec_open2, since the encoder prepares its extradata while opening.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_encoder.get(), codec, nullptr) < 0) return E_FAIL;
    AVStream* stream = avformat_new_stream(m_format, nullptr);
    if (!stream) return E_OUTOFMEMORY;
    // This is only a proposal: avformat_write_header may choose another time base, so Drain
    // rescales every packet.
    stream->time_base = m_encoder->time_base;
    if (avcodec_parameters_from_context(stream->codecpar, m_encoder.get()) < 0) return E_FAIL;
    if (avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return E_FAIL;
    if (avformat_write_header(m_format, nullptr) < 0) return E_FAIL;
    // Set only after the header is written, because Finish may write a trailer only to such a
    // file.
    m_open = true;
    m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, source.ch_layout.nb_channels, 4096));
    return m_fifo ? S_OK : E_OUTOFMEMORY;
  }

  // Queues `count` samples of `frame` from sample `first` on.
  HRESULT Add(const AVFrame& frame, int first, int count) {
    void* planes[AV_NUM_DATA_POINTERS] = {};
    const int channels = frame.ch_layout.nb_channels;
    for (int c = 0; c < channels && c < AV_NUM_DATA_POINTERS; ++c) {
      // The samples are planar floats, one plane per channel, so the offset counts samples and not
      // bytes.
      planes[c] = reinterpret_cast<float*>(frame.extended_data[c]) + first;
    }
    if (av_audio_fifo_write(m_fifo.get(), planes, count) < count) return E_OUTOFMEMORY;
    return EncodeWhole(false);
  }

  // Encodes what is left in the queue, flushes the encoder, then writes the trailer; packets could
  // not follow the trailer. The first failure is the one returned, and the file is closed either
  // way.
  HRESULT Finish() {
    HRESULT hr = EncodeWhole(true);
    if (SUCCEEDED(hr)) hr = Drain(nullptr);
    if (m_open && av_write_trailer(m_format) < 0 && SUCCEEDED(hr)) hr = E_FAIL;
    Abandon();
    return hr;
  }

 private:
  // Encodes whole encoder frames from the queue; at the end also the rest.
  HRESULT EncodeWhole(bool last) {
    // An encoder that reports a frame size of 0 sets no fixed size, so 2048 is used.
    const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 2048;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (last && av_audio_fifo_size(m_fifo.get()) > 0)) {
      const int take = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
      std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
      if (!frame) return E_OUTOFMEMORY;
      frame->nb_samples = frameSize;  // a short last frame is padded with silence
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->sample_rate = m_encoder->sample_rate;
      av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
      if (av_frame_get_buffer(frame.get(), 0) < 0) return E_OUTOFMEMORY;
      // Silence goes in before the read: with a frame size of 2048 and 500 samples left, the read
      // fills the first 500 and the other 1548 stay silent.
      av_samples_set_silence(frame->extended_data, 0, frameSize, frame->ch_layout.nb_channels, AV_SAMPLE_FMT_FLTP);
      if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->extended_data), take) < take) {
        return E_FAIL;
      }
      frame->pts = m_nextPts;
      // Time advances by the real samples only, not by the padding.
      m_nextPts += take;
      const HRESULT hr = Drain(frame.get());
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Sends one frame, then writes every packet the encoder has ready. A null frame flushes the
  // encoder, after which it accepts no more frames. EAGAIN means that it wants more input and
  // AVERROR_EOF that the flush is complete; both are normal ends.
  HRESULT Drain(AVFrame* frame) {
    if (avcodec_send_frame(m_encoder.get(), frame) < 0) return E_FAIL;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    for (;;) {
      const int got = avcodec_receive_packet(m_encoder.get(), packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return S_OK;
      if (got < 0) return E_FAIL;
      av_packet_rescale_ts(packet.get(), m_encoder->time_base, m_format->streams[0]->time_base);
      packet->stream_index = 0;
      // This call takes over the packet's data and leaves the packet blank, ready for the next
      // round.
      if (av_interleaved_write_frame(m_format, packet.get()) < 0) return E_FAIL;
    }
  }

  // May run twice, from Finish and again from the destructor, so each step copes with what is
  // already gone. The file is closed first because avformat_free_context does not close it.
  void Abandon() {
    if (m_format) {
      if (m_format->pb) avio_closep(&m_format->pb);
      avformat_free_context(m_format);
      m_format = nullptr;
    }
    m_encoder.reset();
    m_fifo.reset();
    m_open = false;
  }

  AVFormatContext* m_format = nullptr;
  std::unique_ptr<AVCodecContext, CodecFree> m_encoder;
  std::unique_ptr<AVAudioFifo, FifoFree> m_fifo;
  // Counts samples, as the encoder's time base is one over the sample rate. It is not reset, so
  // one writer serves one part.
  std::int64_t m_nextPts = 0;
  bool m_open = false;
};

}  // namespace

// The worker uses the members through `this`, so it has to end before they are destroyed.
CWmaCutter::~CWmaCutter() { m_thread.StopAndJoin(); }

int ProbeWmaFile(const std::string& path, AudioFormatRecord* format, std::int64_t* duration) {
  // Cleared first, so that a failed probe leaves 0 and not an old value.
  if (duration) *duration = 0;
  if (IsRefusedWmaSource(path.c_str())) return 0;
  // The length ("Duration": play duration less preroll) and the audio
  // format come from the ASF header itself.
  CAsfHeader header;
  WAVEFORMATEX wave{};
  if (FAILED(header.ReadFile(path)) || !header.HasFileProperties() || !header.GetAudioFormat(&wave)) return 0;
  // Clamped because the header's unsigned value may not fit in the signed result.
  if (duration) *duration = static_cast<std::int64_t>(std::min<std::uint64_t>(header.Duration(), INT64_MAX));
  if (format) {
    *format = AudioFormatRecord{};
    format->wformattag = static_cast<std::int16_t>(wave.wFormatTag);
    format->wchannels = wave.nChannels;
    format->dwsamplespersec = wave.nSamplesPerSec;
    format->dwavgbytespersec = wave.nAvgBytesPerSec;
    format->wblockalign = wave.nBlockAlign;
    format->wbitspersample = wave.wBitsPerSample;
  }
  return 1;
}

HRESULT CWmaCutter::Open(const char* path, const std::string& outputFolder) {
  if (IsRefusedWmaSource(path)) return E_INVALIDARG;
  SourceReader reader;
  const HRESULT hr = reader.Open(path);
  if (FAILED(hr)) return hr;
  std::int64_t headerDuration = 0;
  // The ASF header's length is preferred. The fallback converts libavformat's microseconds to
  // 100-nanosecond units: 2,500,000 becomes 25,000,000.
  m_duration = ProbeWmaFile(path, nullptr, &headerDuration) == 1 && headerDuration > 0
                   ? headerDuration
                   : (reader.format->duration > 0 ? av_rescale(reader.format->duration, kUnitsPerSecond, AV_TIME_BASE) : 0);
  m_sourcePath = path;
  m_outputFolder = outputFolder;
  return S_OK;
}

HRESULT CWmaCutter::SetCuts(const std::int64_t* cuts, int count) {
  if (!cuts || count < 0) return E_INVALIDARG;
  // Even with a count of 0 one entry is read, so `cuts` must point to at least one value.
  m_cuts.assign(cuts, cuts + (count == 0 ? 1 : count));
  return S_OK;
}

HRESULT CWmaCutter::Start() {
  if (m_thread.Held() && !m_thread.Finished()) return S_FALSE;
  // The earlier thread has finished but may still need joining before m_thread is used again.
  m_thread.StopAndJoin();
  {
    std::lock_guard<std::mutex> lock(m_namesMutex);
    m_outputNames.clear();
  }
  m_result.store(S_OK);
  m_started = m_thread.Start([this](const std::atomic<bool>& stop) { m_result.store(Cut(stop)); });
  return m_started ? S_OK : E_FAIL;
}

// Polls every 2 ms until the thread ends or the time is up; 0 milliseconds makes it a single
// check. S_OK says only that the cut ended, while Result tells how.
HRESULT CWmaCutter::Wait(DWORD milliseconds, BOOL close) {
  if (!m_started) return E_FAIL;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!m_thread.Finished()) {
    if (std::chrono::steady_clock::now() >= deadline) return S_FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (close) m_thread.StopAndJoin();
  return S_OK;
}

std::vector<std::string> CWmaCutter::OutputNames() const {
  std::lock_guard<std::mutex> lock(m_namesMutex);
  return m_outputNames;
}

HRESULT CWmaCutter::Cut(const std::atomic<bool>& stop) {
  SourceReader reader;
  HRESULT hr = reader.Open(m_sourcePath);
  if (FAILED(hr)) return hr;
  // Works on a copy, so that a later Start begins from the cuts as they were given.
  std::vector<std::int64_t> cuts = m_cuts;
  NormaliseWmaCuts(cuts, m_duration);
  AVStream* stream = reader.format->streams[reader.audio];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return E_FAIL;
  std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    return E_FAIL;
  }
  // PartWriter's FIFO and encoder take planar float and nothing here converts samples, so other
  // decoder output is refused.
  if (decoder->sample_fmt != AV_SAMPLE_FMT_FLTP) return E_FAIL;
  const int rate = decoder->sample_rate;
  const std::int64_t bitrate = stream->codecpar->bit_rate;
  // Each part's end, in samples from the start of the file.
  std::vector<std::int64_t> ends;
  std::int64_t sum = 0;
  for (std::int64_t cut : cuts) {
    sum += cut;
    // The running sum is converted, not each cut, so rounding errors do not add up. At 44100 Hz,
    // cuts of 15,000,000 and 0 give the ends 66150 and INT64_MAX, the latter meaning up to the end
    // of the file.
    ends.push_back(cut == 0 ? INT64_MAX : av_rescale(sum, rate, kUnitsPerSecond));
  }
  if (ends.empty()) return S_OK;
  std::size_t part = 0;
  std::int64_t position = 0;  // samples taken so far
  std::unique_ptr<PartWriter> writer;
  auto beginPart = [&]() -> HRESULT {
    // Asked for only when a part begins: the files of earlier parts exist by then, so the number
    // moves on.
    const std::string name = NextWmaOutputName(m_sourcePath);
    writer = std::make_unique<PartWriter>();
    const HRESULT began = writer->Begin(name, *decoder, bitrate);
    if (SUCCEEDED(began)) {
      std::lock_guard<std::mutex> lock(m_namesMutex);
      m_outputNames.push_back(name);
    }
    return began;
  };
  if (FAILED(hr = beginPart())) return hr;
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  bool draining = false;
  while (part < ends.size()) {
    // Checked once per round; the part in progress is then closed unfinished by its writer's
    // destructor.
    if (stop.load()) return E_ABORT;
    if (!draining) {
      const int read = av_read_frame(reader.format, packet.get());
      if (read < 0) {
        draining = true;
        // A null packet makes the decoder give out the frames it still holds and then report
        // AVERROR_EOF.
        avcodec_send_packet(decoder.get(), nullptr);
      } else {
        const bool ours = packet->stream_index == reader.audio;
        if (ours && avcodec_send_packet(decoder.get(), packet.get()) < 0) {
          av_packet_unref(packet.get());
          return E_FAIL;
        }
        av_packet_unref(packet.get());
        if (!ours) continue;
      }
    }
    for (;;) {
      const int got = avcodec_receive_frame(decoder.get(), frame.get());
      if (got == AVERROR(EAGAIN)) break;
      if (got == AVERROR_EOF) {
        // The end of the file ends the last part.
        hr = writer->Finish();
        return hr;
      }
      if (got < 0) return E_FAIL;
      int first = 0;
      // One decoded frame may span several parts. With 2048 samples at position 65000 and a part
      // ending at 66150, 1150 go to that part and 898 open the next.
      while (first < frame->nb_samples) {
        const std::int64_t room = ends[part] - position;
        const int take = static_cast<int>(std::min<std::int64_t>(room, frame->nb_samples - first));
        if (take > 0 && FAILED(hr = writer->Add(*frame, first, take))) return hr;
        first += take;
        position += take;
        if (position >= ends[part]) {
          if (FAILED(hr = writer->Finish())) return hr;
          // After the last part the rest of the source is not read.
          if (++part >= ends.size()) return S_OK;
          if (FAILED(hr = beginPart())) return hr;
        }
      }
      av_frame_unref(frame.get());
    }
  }
  return S_OK;
}

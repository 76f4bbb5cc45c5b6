/*
 * Records captured pictures and sound into an AVI or an MPEG program stream file on a thread of
 * its own. Create opens the writer that fits the profile and starts the thread; PushVideo and
 * PushAudio queue items under a mutex, and Run takes them off in order and hands them to the
 * writer. When the writer falls behind, pictures are either held back or skipped together with
 * their share of sound. EndInput lets the queue drain, after which Run finishes the file and Join
 * gives the result. From the thread's start on, the writer is touched by that thread alone, so the
 * writers have no locks.
 */
#include "components/capture/av_recorder.h"

#include <algorithm>
#include <cstring>

#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/gop_lanes.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/mux/program_multiplexer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// One file format's writing (the writer's thread only).
class CAvRecordWriter {
 public:
  virtual ~CAvRecordWriter() = default;
  // False means the file has failed: the recorder then passes no more items and goes on to Finish.
  virtual bool WriteVideo(const CaptureVideoFrame& frame) = 0;
  // `frames` counts sample frames, each with one value per channel, interleaved.
  virtual bool WriteAudio(const std::int16_t* samples, std::size_t frames) = 0;
  // Ends the file; false when it was not written whole.
  virtual bool Finish() = 0;
};

namespace {

// At most this many seconds of pictures wait for the writer.
constexpr int kRecordQueueSeconds = 2;

// Scales a YUYV picture into planar picture buffers of the target.
class CRecordScaler {
 public:
  ~CRecordScaler() { sws_freeContext(m_context); }
  bool Scale(const CaptureVideoFrame& frame, AVPixelFormat format, int width, int height, std::uint8_t* const planes[],
             const int strides[]) {
    // Returns the same context while sizes and format stay the same, otherwise frees it and makes
    // a new one, so the source size may change during a recording.
    m_context = sws_getCachedContext(m_context, frame.width, frame.height, AV_PIX_FMT_YUYV422, width, height, format,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_context == nullptr) return false;
    const std::uint8_t* in[1] = {frame.yuyv.data()};
    // YUYV takes two bytes a pixel, with no padding between rows: a row of 720 pixels is 1440
    // bytes.
    const int inStride[1] = {frame.width * 2};
    return sws_scale(m_context, in, inStride, 0, frame.height, planes, strides) > 0;
  }

 private:
  SwsContext* m_context = nullptr;
};

// Codes Motion JPEG or DV with libavcodec and writes it beside plain 16-bit PCM. Open may fail at
// any step: the destructor's Close then frees whatever was made up to there.
class CAviRecordWriter : public CAvRecordWriter {
 public:
  ~CAviRecordWriter() override { Close(); }

  bool Open(const std::string& path, const CaptureProfileData& profile, const CaptureFormat& format, bool withSound) {
    if (avformat_alloc_output_context2(&m_output, nullptr, "avi", path.c_str()) < 0 || m_output == nullptr) {
      return false;
    }
    const bool dv = profile.codec == "dvvideo";
    const AVCodec* codec = avcodec_find_encoder(dv ? AV_CODEC_ID_DVVIDEO : AV_CODEC_ID_MJPEG);
    if (codec == nullptr) return false;
    m_video = avcodec_alloc_context3(codec);
    if (m_video == nullptr) return false;
    m_width = profile.width;
    m_height = profile.height;
    AVRational rate{format.fpsNum, format.fpsDen};
    if (dv) {
      // DV has two fixed forms.
      const bool ntsc = profile.height == 480;
      m_width = 720;
      m_height = ntsc ? 480 : 576;
      rate = ntsc ? AVRational{30000, 1001} : AVRational{25, 1};
      m_format = ntsc ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUV420P;
    } else {
      m_format = AV_PIX_FMT_YUVJ422P;
      // The profile's rate is in bytes a second.
      m_video->bit_rate = static_cast<std::int64_t>(profile.rate) * 8;
      m_video->flags |= AV_CODEC_FLAG_QSCALE;
      // global_quality is in lambda units, so a fixed quantiser of 4 has to be scaled by
      // FF_QP2LAMBDA.
      m_video->global_quality = FF_QP2LAMBDA * 4;
    }
    m_video->width = m_width;
    m_video->height = m_height;
    m_video->pix_fmt = m_format;
    // One tick is one picture (1001/30000 s at 30000/1001 pictures a second), so WriteVideo can
    // use a plain picture count as the time stamp.
    m_video->time_base = av_inv_q(rate);
    m_video->framerate = rate;
    m_video->color_range = dv ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER) m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_video, codec, nullptr) < 0) return false;
    m_videoStream = avformat_new_stream(m_output, nullptr);
    if (m_videoStream == nullptr || avcodec_parameters_from_context(m_videoStream->codecpar, m_video) < 0) return false;
    // Only a wish: avformat_write_header may choose another time base, which is why packets are
    // rescaled before they are written.
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = rate;
    if (withSound) {
      m_audioStream = avformat_new_stream(m_output, nullptr);
      if (m_audioStream == nullptr) return false;
      AVCodecParameters* p = m_audioStream->codecpar;
      p->codec_type = AVMEDIA_TYPE_AUDIO;
      p->codec_id = AV_CODEC_ID_PCM_S16LE;
      p->sample_rate = kCaptureAudioRate;
      av_channel_layout_default(&p->ch_layout, kCaptureAudioChannels);
      p->bits_per_coded_sample = 16;
      // Bytes in one sample frame: 4 for stereo.
      p->block_align = 2 * kCaptureAudioChannels;
      p->bit_rate = static_cast<std::int64_t>(kCaptureAudioRate) * 16 * kCaptureAudioChannels;
      m_audioStream->time_base = AVRational{1, kCaptureAudioRate};
    }
    if (avio_open(&m_output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(m_output, nullptr) < 0) return false;
    // Finish writes a trailer only when this is set, as one without a header is not allowed.
    m_headerWritten = true;
    m_picture = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (m_picture == nullptr || m_packet == nullptr) return false;
    m_picture->format = m_format;
    m_picture->width = m_width;
    m_picture->height = m_height;
    return av_frame_get_buffer(m_picture, 0) >= 0;
  }

  bool WriteVideo(const CaptureVideoFrame& frame) override {
    // The encoder may still hold the last picture's buffer; this gives m_picture a buffer of its
    // own before it is overwritten.
    if (av_frame_make_writable(m_picture) < 0) return false;
    if (!m_scaler.Scale(frame, m_format, m_width, m_height, m_picture->data, m_picture->linesize)) return false;
    m_picture->pts = m_frames++;
    return Encode(m_picture);
  }

  bool WriteAudio(const std::int16_t* samples, std::size_t frames) override {
    // Sound for a file without a sound stream is accepted and dropped, not treated as a failure.
    if (m_audioStream == nullptr || frames == 0) return true;
    const int bytes = static_cast<int>(frames * 2 * kCaptureAudioChannels);
    if (av_new_packet(m_packet, bytes) < 0) return false;
    std::memcpy(m_packet->data, samples, static_cast<std::size_t>(bytes));
    m_packet->stream_index = m_audioStream->index;
    m_packet->pts = m_packet->dts = av_rescale_q(m_audioFrames, AVRational{1, kCaptureAudioRate}, m_audioStream->time_base);
    m_packet->duration = static_cast<std::int64_t>(frames);
    m_audioFrames += static_cast<std::int64_t>(frames);
    // The muxer takes over the packet's data and leaves m_packet blank for the next use. It also
    // orders sound and pictures by time stamp.
    return av_interleaved_write_frame(m_output, m_packet) >= 0;
  }

  bool Finish() override {
    // A null picture makes the encoder give up the packets it still holds; they must be in the
    // file before the trailer.
    bool ok = Encode(nullptr);
    // The call stands before `&& ok` so that it runs even when an earlier step failed; the close
    // below does the same.
    if (m_headerWritten) ok = av_write_trailer(m_output) >= 0 && ok;
    m_headerWritten = false;
    // Sets pb to null, so Close does not close the file a second time.
    if (m_output != nullptr && m_output->pb != nullptr) ok = avio_closep(&m_output->pb) >= 0 && ok;
    Close();
    return ok;
  }

 private:
  bool Encode(AVFrame* picture) {
    if (m_video == nullptr || avcodec_send_frame(m_video, picture) < 0) return false;
    for (;;) {
      const int got = avcodec_receive_packet(m_video, m_packet);
      // EAGAIN means the encoder wants another picture, EOF that it has been drained; both are
      // success.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      // From picture counts to the time base the muxer settled on.
      av_packet_rescale_ts(m_packet, m_video->time_base, m_videoStream->time_base);
      m_packet->stream_index = m_videoStream->index;
      if (av_interleaved_write_frame(m_output, m_packet) < 0) return false;
    }
  }

  // Each step accepts what is already null, so this may run after a partial Open, and again from
  // the destructor after Finish.
  void Close() {
    av_packet_free(&m_packet);
    av_frame_free(&m_picture);
    avcodec_free_context(&m_video);
    if (m_output != nullptr) {
      if (m_output->pb != nullptr) avio_closep(&m_output->pb);
      avformat_free_context(m_output);
      m_output = nullptr;
    }
  }

  AVFormatContext* m_output = nullptr;
  AVCodecContext* m_video = nullptr;
  AVStream* m_videoStream = nullptr;
  AVStream* m_audioStream = nullptr;
  AVFrame* m_picture = nullptr;
  AVPacket* m_packet = nullptr;
  AVPixelFormat m_format = AV_PIX_FMT_YUVJ422P;
  CRecordScaler m_scaler;
  int m_width = 0;
  int m_height = 0;
  std::int64_t m_frames = 0;
  std::int64_t m_audioFrames = 0;
  bool m_headerWritten = false;
};

// The multiplexer's output into a file.
class CRecordFileOutput : public CMuxOutput {
 public:
  explicit CRecordFileOutput(FILE* file) : m_file(file) {}
  // Reports the full size even when the write fails; the failure stays in `failed`, which the
  // writer reads after each step.
  int Write(int size, const std::uint8_t* bytes) override {
    if (size > 0 && std::fwrite(bytes, 1, static_cast<std::size_t>(size), m_file) != static_cast<std::size_t>(size)) {
      failed = true;
    }
    return size;
  }
  void End() override {}
  bool failed = false;

 private:
  FILE* m_file;
};

// Codes pictures in parallel lanes and sound in the encoder, which multiplexes both. Coded
// pictures come back later than they were submitted, so sound waits in m_pending until its
// pictures have gone in.
class CMpegRecordWriter : public CAvRecordWriter {
 public:
  ~CMpegRecordWriter() override {
    // The lanes and the encoder go before the file is closed, as the encoder writes into it
    // through m_output.
    m_lanes.reset();
    m_encoder.reset();
    if (m_file != nullptr) std::fclose(m_file);
  }

  bool Open(const std::string& path, const CaptureProfileData& profile, bool withSound) {
    m_width = profile.width;
    m_height = profile.height;
    m_withSound = withSound;
    const bool ntsc = profile.ntsc && !profile.pal;
    // Sample frames for one picture: 48000 * 1001 / 30000 = 1601.6, or 48000 / 25 = 1920.
    m_samplesPerFrame = ntsc ? 1601.6 : kCaptureAudioRate / 25.0;
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) return false;
    m_output = std::make_unique<CRecordFileOutput>(m_file);
    m_audioQueue = std::make_unique<CEncoderAudioQueue>(16, kMpegSlotValues);
    if (m_audioQueue->Allocate() <= 0) return false;
    // The core multiplexes the pictures the lanes code; it codes none.
    auto core = std::make_unique<CMpegEncoderCore>(m_audioQueue.get(), nullptr, m_output.get());
    // The rate is in thousands of bits a second here, unlike the AVI profile's bytes. The cap
    // comes before the multiplication, so the product fits an int: 6000 gives 6000000, and 20000
    // gives 15000000.
    const int bitRate = static_cast<int>(std::min<UINT>(profile.rate, 15000)) * 1000;
    SVideoEncoderSettings video;
    video.horizontalSize = m_width;
    video.verticalSize = m_height;
    video.bitRate = bitRate;
    video.mpegVersion = profile.codec == "mpeg1video" ? 1 : 2;
    if (ntsc) {
      video.frameRateCode = 4;
      video.frameRate = 30000.0 / 1001.0;
      video.gopSize = 15;
    }
    core->SetupVideo(video);
    // GOPs coded side by side, a thread a lane.
    m_lanes = std::make_unique<CGopLaneEncoder>(video);
    SAudioEncoderSettings sound;
    sound.layer = 2;
    sound.sampleRateIndex = 1;
    sound.bitRateIndex = 10;
    core->SetupAudio(sound);
    SMuxSettings mux;
    mux.muxType = 2;
    // The multiplexer is given the same rates as the picture and sound coders; change them
    // together.
    mux.videoBitRate = bitRate;
    mux.audioBitRateIndex = 10;
    core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, mux));
    m_encoder = std::make_unique<CMpegEncoder>(std::move(core));
    const std::size_t pixels = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    m_y.resize(pixels);
    // Chroma is halved both ways: 720 x 576 has 414720 luma values and 103680 in each chroma
    // plane. Create has made sure that both sizes are even.
    m_cb.resize(pixels / 4);
    m_cr.resize(pixels / 4);
    return true;
  }

  bool WriteVideo(const CaptureVideoFrame& frame) override {
    std::uint8_t* planes[3] = {m_y.data(), m_cb.data(), m_cr.data()};
    const int strides[3] = {m_width, m_width / 2, m_width / 2};
    if (!m_scaler.Scale(frame, AV_PIX_FMT_YUV420P, m_width, m_height, planes, strides)) return false;
    m_lanes->Submit(m_y.data(), m_cb.data(), m_cr.data(), m_width, m_width / 2);
    ++m_tag;
    if (!m_withSound) {
      // A device without sound: silence as long as the picture.
      const auto due = static_cast<std::size_t>(m_tag * m_samplesPerFrame);
      m_pending.resize(m_pending.size() + (due - m_silenceFrames) * kCaptureAudioChannels, 0);
      m_silenceFrames = due;
    }
    // Takes only the pictures that are ready, so the thread does not wait for the lanes here.
    MultiplexCoded(false);
    return !m_output->failed;
  }

  bool WriteAudio(const std::int16_t* samples, std::size_t frames) override {
    if (!m_withSound) return true;
    m_pending.insert(m_pending.end(), samples, samples + frames * kCaptureAudioChannels);
    FeedSound(false);
    return !m_output->failed;
  }

  bool Finish() override {
    // The order matters: the lanes are told that no more comes, the pictures still in them are
    // multiplexed, the remaining whole sound slots follow, and only then is the encoder finished.
    m_lanes->End();
    MultiplexCoded(true);
    FeedSound(true);
    m_encoder->Finish(false);
    m_encoder.reset();
    m_lanes.reset();
    // Read after the encoder has gone, so its last writes count. The data may still sit in stdio's
    // buffer, so the result of fclose counts as well.
    const bool ok = !m_output->failed;
    const bool closed = std::fclose(m_file) == 0;
    // Keeps the destructor from closing the file again.
    m_file = nullptr;
    return ok && closed;
  }

 private:
  static constexpr int kMpegSlotValues = 3840;  // 1/25 s of 48 kHz stereo

  // Multiplexes the pictures the lanes have coded (with `wait`, every one
  // to come), each followed by the sound due by its end.
  void MultiplexCoded(bool wait) {
    while (m_lanes->HasPicture(wait) && m_lanes->TakePicture(&m_picture)) {
      // The same picture is offered again after each Finish until the encoder goes on, so it is
      // not lost there and is counted once.
      while (m_encoder->AddCodedPicture(m_picture.data(), static_cast<int>(m_picture.size())) !=
             CMpegEncoder::kGoingOn) {
        m_encoder->Finish(false);
      }
      ++m_multiplexed;
      FeedSound(false);
    }
  }

  // Codes the whole sound slots due by the end of the pictures multiplexed
  // (with `all`, every whole slot held): sound goes in beside its pictures,
  // which the lanes hand over some GOPs after they came.
  void FeedSound(bool all) {
    // In values, not sample frames. After 3 pictures at 1601.6, 4804 sample frames or 9608 values
    // are due: two slots (7680) go in, and a third (11520) waits.
    const auto due = static_cast<std::size_t>(static_cast<double>(m_multiplexed) * m_samplesPerFrame) *
                     kCaptureAudioChannels;
    std::size_t used = 0;
    while (m_pending.size() - used >= kMpegSlotValues && (all || m_soundFed + kMpegSlotValues <= due)) {
      m_encoder->EncodeAudio(reinterpret_cast<const std::uint8_t*>(m_pending.data() + used), kMpegSlotValues * 2, false);
      used += kMpegSlotValues;
      m_soundFed += kMpegSlotValues;
    }
    // Removed in one go after the loop, so the values left over move to the front only once.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
  }

  FILE* m_file = nullptr;
  std::unique_ptr<CRecordFileOutput> m_output;
  std::unique_ptr<CEncoderAudioQueue> m_audioQueue;
  std::unique_ptr<CMpegEncoder> m_encoder;
  std::unique_ptr<CGopLaneEncoder> m_lanes;
  std::vector<std::uint8_t> m_picture;  // the coded picture being multiplexed
  std::int64_t m_multiplexed = 0;       // pictures multiplexed
  std::size_t m_soundFed = 0;           // sound values coded
  CRecordScaler m_scaler;
  std::vector<std::uint8_t> m_y, m_cb, m_cr;
  std::vector<std::int16_t> m_pending;
  int m_width = 0;
  int m_height = 0;
  // Pictures submitted to the lanes; m_multiplexed lags behind it while they are being coded.
  int m_tag = 0;
  bool m_withSound = false;
  double m_samplesPerFrame = 1920;
  std::size_t m_silenceFrames = 0;
};

}  // namespace

CAvRecorder::~CAvRecorder() {
  // Without this, Run would wait for input and the join would never return. What is queued is
  // still written, so destruction can take a while.
  EndInput();
  Join();
}

HRESULT CAvRecorder::Create(const std::string& path, const CaptureProfileData& profile, const CaptureFormat& format,
                            bool withSound, ProgressCallback progress, std::unique_ptr<CAvRecorder>* out) {
  // The rate is used as a divisor later on, so zero must not get past here.
  if (out == nullptr || format.fpsNum <= 0 || format.fpsDen <= 0) return E_INVALIDARG;
  out->reset();
  // Chroma planes are half as wide, and for 4:2:0 half as high, so odd sizes would not divide.
  if (profile.width < 16 || profile.height < 16 || (profile.width & 1) != 0 || (profile.height & 1) != 0) {
    return E_INVALIDARG;
  }
  std::unique_ptr<CAvRecordWriter> writer;
  if (profile.kind == kProfileKindAvi && (profile.codec == "mjpeg" || profile.codec == "dvvideo")) {
    auto avi = std::make_unique<CAviRecordWriter>();
    // The file is opened on the caller's thread, so a bad path or an encoder that will not open is
    // reported here rather than by Join.
    if (!avi->Open(path, profile, format, withSound)) return E_FAIL;
    writer = std::move(avi);
  } else if (profile.kind == kProfileKindMpeg && (profile.codec == "mpeg2video" || profile.codec == "mpeg1video")) {
    auto mpeg = std::make_unique<CMpegRecordWriter>();
    if (!mpeg->Open(path, profile, withSound)) return E_FAIL;
    writer = std::move(mpeg);
  } else {
    return E_INVALIDARG;
  }
  std::unique_ptr<CAvRecorder> recorder(new CAvRecorder());
  recorder->m_writer = std::move(writer);
  recorder->m_progress = std::move(progress);
  recorder->m_format = format;
  recorder->m_withSound = withSound;
  // Pictures a second times 100, cut to a whole number: 30000/1001 gives 2997.
  recorder->m_state.rate100 = static_cast<int>(100LL * format.fpsNum / format.fpsDen);
  // Started last, as Run reads the writer and the format without the mutex. The raw pointer stays
  // good when the unique_ptr is moved, and the destructor joins the thread.
  recorder->m_thread = std::thread([r = recorder.get()] { r->Run(); });
  *out = std::move(recorder);
  return S_OK;
}

void CAvRecorder::PushVideo(std::shared_ptr<const CaptureVideoFrame> frame) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_ended) return;
    // Two seconds of pictures: 50 at 25/1, 59 at 30000/1001, and at least one for very slow rates.
    const int limit = std::max(1, kRecordQueueSeconds * m_format.fpsNum / m_format.fpsDen);
    // The wait also ends on EndInput, so a blocked caller is let go; the frame is then dropped by
    // the check below.
    if (m_waitForRoom) m_room.wait(lock, [&] { return m_ended || m_queuedFrames < limit; });
    if (m_ended) return;
    if (m_queuedFrames >= limit) {
      ++m_state.framesSkipped;
      // Kept in units of 1/fpsNum of a sample frame, so that it stays a whole number: one picture
      // at 30000/1001 adds 48000 * 1001 = 48048000, which stands for 1601.6 sample frames.
      m_soundToDrop += static_cast<std::int64_t>(kCaptureAudioRate) * m_format.fpsDen;
      return;
    }
    ++m_queuedFrames;
    m_queue.push_back(Item{std::move(frame), {}});
  }
  m_wake.notify_one();
}

void CAvRecorder::PushAudio(const std::int16_t* samples, std::size_t frames) {
  if (!m_withSound || frames == 0) return;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_ended) return;
    // The sound of skipped pictures goes with them.
    const std::int64_t perFrame = std::max(1, m_format.fpsNum);
    const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames),
                                                                      m_soundToDrop / perFrame));
    // Only whole sample frames are taken off; the rest carries over. Of 48048000, dropping 1601
    // leaves 18000, the 0.6 still owed.
    m_soundToDrop -= static_cast<std::int64_t>(drop) * perFrame;
    if (drop == frames) return;
    samples += drop * kCaptureAudioChannels;
    frames -= drop;
    // The samples are copied, so the caller may reuse its buffer. Sound does not count towards the
    // picture limit.
    m_queue.push_back(Item{nullptr, std::vector<std::int16_t>(samples, samples + frames * kCaptureAudioChannels)});
  }
  m_wake.notify_one();
}

void CAvRecorder::EndInput() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_ended) return;
    m_ended = true;
    // The measure for DrainPercent; the early return above keeps a second call from overwriting
    // it.
    m_atEnd = m_queue.size();
  }
  m_wake.notify_one();
  m_room.notify_all();
}

int CAvRecorder::DrainPercent() const {
  if (m_finished) return 100;
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!m_ended || m_atEnd == 0) return 0;
  // With 40 items at the end of input and 10 left, this gives 75.
  const std::size_t left = std::min(m_queue.size(), m_atEnd);
  // The file's closing is the last step: 99 at most before it.
  return std::min(99, static_cast<int>(100 * (m_atEnd - left) / m_atEnd));
}

// Does not end the input: without an EndInput before it, this blocks. Later calls return the same
// result.
bool CAvRecorder::Join() {
  if (m_thread.joinable()) m_thread.join();
  return m_ok;
}

AvRecordProgress CAvRecorder::Progress() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_state;
}

void CAvRecorder::Run() {
  bool ok = true;
  // Whole pictures a second, 29 at 30000/1001, and at least 1 because it is a divisor below.
  const std::int64_t framesPerSecond = std::max(1, m_format.fpsNum / m_format.fpsDen);
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_ended || !m_queue.empty(); });
      // The wait returns with an empty queue only once the input has ended, so what was queued
      // before that is handled first.
      if (m_queue.empty()) break;
      item = std::move(m_queue.front());
      m_queue.pop_front();
      if (item.frame) --m_queuedFrames;
    }
    if (item.frame) m_room.notify_all();
    if (!ok) continue;  // a failed file takes nothing more, the queue still drains
    if (!item.frame) {
      ok = m_writer->WriteAudio(item.samples.data(), item.samples.size() / kCaptureAudioChannels);
      continue;
    }
    ok = m_writer->WriteVideo(*item.frame);
    AvRecordProgress report;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      ++m_state.framesWritten;
      // Multiplies before dividing to keep precision: 300 pictures at 30000/1001 give 10010 ms.
      m_state.elapsedMs = m_state.framesWritten * 1000 * m_format.fpsDen / m_format.fpsNum;
      // A copy, so that the callback runs without the mutex and may call Progress itself.
      report = m_state;
    }
    if (report.framesWritten % framesPerSecond == 0 && m_progress) m_progress(report);
  }
  // Called even after a failure, so that the file is still closed; the earlier failure stays in
  // the result.
  ok = m_writer->Finish() && ok;
  m_writer.reset();
  // Set before m_finished, so the result is in place by the time DrainPercent gives 100.
  m_ok = ok;
  m_finished = true;
}

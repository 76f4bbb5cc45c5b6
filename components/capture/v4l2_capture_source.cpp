// A V4L2 capture node through libavdevice's "v4l2" input: packets are
// decoded (raw or MJPEG) and converted to YUYV on the reading thread. A
// node that goes away mid-capture (ENODEV, EIO) ends the source with the
// "removed" reason.
//
// The node is opened non-blocking and the input carries an interrupt
// callback tied to the stop flag, so a camera that sends no frame does not
// hold the reading thread: Stop wakes it and joins it. A read that still
// does not come back (a driver that blocks regardless) is waited for a
// bounded time; the thread is then left to end by itself. It owns all it
// still touches (its state, the input, the decoder) and no longer reaches
// the sink, which its owner may destroy.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "components/capture/capture_frame_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr LONG kV4l2ErrorBusy = 170;  // ERROR_BUSY
// How often a non-blocking node without a frame is asked again.
constexpr auto kAvInputRetry = std::chrono::milliseconds(2);

// What the reading thread shares with its source; each holds a reference,
// so a thread that outlives a stop keeps it.
struct AvReaderState {
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::condition_variable changed;
  bool finished = false;  // guarded by `lock`: the thread is past its last step
  // Guarded by `sinkLock`; cleared by a stop that gives up waiting.
  std::mutex sinkLock;
  ICaptureFrameSink* sink = nullptr;

  // Waits up to `time` unless a stop is asked; true when one is.
  bool WaitForStop(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, time, [this] { return stop.load(); });
  }
  void Deliver(std::shared_ptr<const CaptureVideoFrame> frame) {
    std::lock_guard<std::mutex> hold(sinkLock);
    if (sink != nullptr && !stop) sink->OnVideoFrame(std::move(frame));
  }
  void End(int reason) {
    std::lock_guard<std::mutex> hold(sinkLock);
    if (sink != nullptr && !stop) sink->OnSourceEnded(reason);
  }
  void Finish() {
    std::lock_guard<std::mutex> hold(lock);
    finished = true;
    changed.notify_all();
  }
};

// libavformat asks this between the steps of a read; nonzero ends it.
int AvReaderInterrupted(void* opaque) { return static_cast<AvReaderState*>(opaque)->stop.load() ? 1 : 0; }

// The reading thread's body: it owns `context` and closes it.
void RunAvReader(const std::shared_ptr<AvReaderState>& state, AVFormatContext* context) {
  AVStream* stream = context->streams[0];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  if (decoder == nullptr || avcodec_parameters_to_context(decoder, stream->codecpar) < 0 ||
      avcodec_open2(decoder, codec, nullptr) < 0) {
    avcodec_free_context(&decoder);
    avformat_close_input(&context);
    state->End(kCaptureEndFailed);
    return;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* picture = av_frame_alloc();
  SwsContext* scaler = nullptr;
  std::int64_t index = 0;
  std::int64_t firstPts = AV_NOPTS_VALUE;
  int ended = 0;
  while (!state->stop) {
    const int read = av_read_frame(context, packet);
    if (read == AVERROR(EAGAIN)) {
      state->WaitForStop(kAvInputRetry);
      continue;
    }
    if (read < 0) {
      // A read ended by the stop (AVERROR_EXIT or what the cut read
      // answered) is no fault of the device.
      if (state->stop) break;
      ended = (read == AVERROR(ENODEV) || read == AVERROR(EIO) || read == AVERROR_EOF) ? kCaptureEndRemoved
                                                                                       : kCaptureEndFailed;
      break;
    }
    if (avcodec_send_packet(decoder, packet) >= 0) {
      while (avcodec_receive_frame(decoder, picture) >= 0) {
        const int width = picture->width & ~1;
        auto frame = std::make_shared<CaptureVideoFrame>();
        frame->width = width;
        frame->height = picture->height;
        frame->index = index++;
        if (firstPts == AV_NOPTS_VALUE) firstPts = picture->pts;
        frame->timeUs = picture->pts == AV_NOPTS_VALUE
                            ? 0
                            : av_rescale_q(picture->pts - firstPts, stream->time_base, AVRational{1, 1000000});
        frame->yuyv.resize(static_cast<std::size_t>(width) * 2 * static_cast<std::size_t>(picture->height));
        scaler = sws_getCachedContext(scaler, width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                      width, picture->height, AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr);
        if (scaler == nullptr) continue;
        std::uint8_t* planes[1] = {frame->yuyv.data()};
        const int strides[1] = {width * 2};
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, strides);
        state->Deliver(std::move(frame));
      }
    }
    av_packet_unref(packet);
  }
  sws_freeContext(scaler);
  av_frame_free(&picture);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&context);
  if (ended != 0) state->End(ended);
}

class CAvInputCaptureSource : public ICaptureFrameSource {
 public:
  explicit CAvInputCaptureSource(AvCaptureInput input) : m_input(std::move(input)) {}
  ~CAvInputCaptureSource() override { Stop(); }

  std::vector<std::pair<int, int>> OfferedSizes() const override { return m_input.sizes; }
  bool HasAudio() const override { return false; }

  HRESULT Start(const CaptureFormat& format, ICaptureFrameSink* sink) override {
    Stop();
    if (sink == nullptr) return E_INVALIDARG;
    avdevice_register_all();
    const AVInputFormat* input = av_find_input_format(m_input.format.c_str());
    if (input == nullptr) return E_FAIL;
    auto state = std::make_shared<AvReaderState>();
    AVDictionary* options = nullptr;
    const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
    const std::string rate = std::to_string(format.fpsNum) + "/" + std::to_string(format.fpsDen);
    av_dict_set(&options, "video_size", size.c_str(), 0);
    av_dict_set(&options, "framerate", rate.c_str(), 0);
    for (const auto& [key, value] : m_input.options) av_dict_set(&options, key.c_str(), value.c_str(), 0);
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
      av_dict_free(&options);
      return E_OUTOFMEMORY;
    }
    // A node without a frame answers EAGAIN instead of holding the
    // thread; the callback cuts the waits inside libavformat.
    context->flags |= AVFMT_FLAG_NONBLOCK;
    context->interrupt_callback.callback = AvReaderInterrupted;
    context->interrupt_callback.opaque = state.get();
    const int opened = avformat_open_input(&context, m_input.url.c_str(), input, &options);
    av_dict_free(&options);
    if (opened < 0) {
      if (opened == AVERROR(EBUSY)) return HRESULT_FROM_WIN32(kV4l2ErrorBusy);
      return opened == AVERROR(ENOENT) || opened == AVERROR(ENODEV) ? HRESULT_FROM_WIN32(2) : E_FAIL;
    }
    // The input's header gives the stream's codec and size; probing
    // further would read frames here, on the caller's thread.
    if (context->nb_streams < 1) {
      avformat_close_input(&context);
      return E_FAIL;
    }
    state->sink = sink;
    m_state = state;
    m_thread = std::thread([state, context] {
      RunAvReader(state, context);
      state->Finish();
    });
    return S_OK;
  }

  void Stop() override {
    if (!m_thread.joinable()) return;
    const std::shared_ptr<AvReaderState> state = std::move(m_state);
    {
      std::lock_guard<std::mutex> hold(state->lock);
      state->stop = true;
    }
    state->changed.notify_all();
    bool finished = false;
    {
      std::unique_lock<std::mutex> hold(state->lock);
      finished = state->changed.wait_for(hold, std::chrono::milliseconds(m_input.stopLimitMs),
                                         [&] { return state->finished; });
    }
    if (finished) {
      m_thread.join();
      return;
    }
    // The read does not come back: the thread keeps its state and input
    // and ends when the read does; the sink is no longer its to call.
    {
      std::lock_guard<std::mutex> hold(state->sinkLock);
      state->sink = nullptr;
    }
    std::fprintf(stderr, "capture: the reading thread of %s did not end within %d ms; left to end\n",
                 m_input.url.c_str(), m_input.stopLimitMs);
    m_thread.detach();
  }

 private:
  AvCaptureInput m_input;
  std::shared_ptr<AvReaderState> m_state;
  std::thread m_thread;
};

}  // namespace

std::unique_ptr<ICaptureFrameSource> MakeAvInputCaptureSource(AvCaptureInput input) {
  return std::make_unique<CAvInputCaptureSource>(std::move(input));
}

std::unique_ptr<ICaptureFrameSource> MakeV4l2CaptureSource(const std::string& node) {
  AvCaptureInput input;
  input.url = node;
  input.format = "v4l2";
  // The sizes every UVC camera offers at least one of; the driver picks
  // the nearest it has when asked for another.
  input.sizes = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {1280, 720}, {1280, 960}};
  return MakeAvInputCaptureSource(std::move(input));
}

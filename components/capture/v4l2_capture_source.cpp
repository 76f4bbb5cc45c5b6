// A V4L2 capture node through libavdevice's "v4l2" input: packets are
// decoded (raw or MJPEG) and converted to YUYV on the reading thread. A
// node that goes away mid-capture (ENODEV, EIO) ends the source with the
// "removed" reason.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

class CV4l2CaptureSource : public ICaptureFrameSource {
 public:
  explicit CV4l2CaptureSource(std::string node) : m_node(std::move(node)) {}
  ~CV4l2CaptureSource() override { Stop(); }

  std::vector<std::pair<int, int>> OfferedSizes() const override {
    // The sizes every UVC camera offers at least one of; the driver picks
    // the nearest it has when asked for another.
    return {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {1280, 720}, {1280, 960}};
  }
  bool HasAudio() const override { return false; }

  HRESULT Start(const CaptureFormat& format, ICaptureFrameSink* sink) override {
    Stop();
    if (sink == nullptr) return E_INVALIDARG;
    avdevice_register_all();
    const AVInputFormat* input = av_find_input_format("v4l2");
    if (input == nullptr) return E_FAIL;
    AVDictionary* options = nullptr;
    const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
    const std::string rate = std::to_string(format.fpsNum) + "/" + std::to_string(format.fpsDen);
    av_dict_set(&options, "video_size", size.c_str(), 0);
    av_dict_set(&options, "framerate", rate.c_str(), 0);
    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, m_node.c_str(), input, &options);
    av_dict_free(&options);
    if (opened < 0) {
      if (opened == AVERROR(EBUSY)) return HRESULT_FROM_WIN32(kV4l2ErrorBusy);
      return opened == AVERROR(ENOENT) || opened == AVERROR(ENODEV) ? HRESULT_FROM_WIN32(2) : E_FAIL;
    }
    if (avformat_find_stream_info(context, nullptr) < 0 || context->nb_streams < 1) {
      avformat_close_input(&context);
      return E_FAIL;
    }
    m_context = context;
    m_stop = false;
    m_thread = std::thread([this, sink] { Run(sink); });
    return S_OK;
  }

  void Stop() override {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_context != nullptr) avformat_close_input(&m_context);
  }

 private:
  void Run(ICaptureFrameSink* sink) {
    AVStream* stream = m_context->streams[0];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder == nullptr || avcodec_parameters_to_context(decoder, stream->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
      avcodec_free_context(&decoder);
      sink->OnSourceEnded(kCaptureEndFailed);
      return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::int64_t index = 0;
    std::int64_t firstPts = AV_NOPTS_VALUE;
    int ended = 0;
    while (!m_stop) {
      const int read = av_read_frame(m_context, packet);
      if (read == AVERROR(EAGAIN)) {
        usleep(2000);
        continue;
      }
      if (read < 0) {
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
          sink->OnVideoFrame(std::move(frame));
        }
      }
      av_packet_unref(packet);
    }
    sws_freeContext(scaler);
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    if (ended != 0) sink->OnSourceEnded(ended);
  }

  std::string m_node;
  AVFormatContext* m_context = nullptr;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace

std::unique_ptr<ICaptureFrameSource> MakeV4l2CaptureSource(const std::string& node) {
  return std::make_unique<CV4l2CaptureSource>(node);
}

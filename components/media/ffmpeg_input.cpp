/*
 * Reads one media file through FFmpeg and turns its packets into 16-bit PCM or BGR(A) pictures.
 * Open must succeed first, then OpenAudio or OpenVideo, before sound or frames can be decoded;
 * attached pictures set up their own decoder. Audio goes from demuxer to decoder to resampler,
 * video from demuxer to decoder to scaler. Both paths share one packet, one frame and one read
 * position, and each drops the other stream's packets, so playing sound and pictures side by side
 * takes two inputs.
 */
#include "components/media/ffmpeg_input.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace {
constexpr AVRational kHns = {1, 10000000};
}

CFfmpegInput::~CFfmpegInput() { Close(); }

bool CFfmpegInput::Open(const std::string& path, const char* formatName) {
  Close();
  // The log level is global to the process, so this silences FFmpeg for its other users there as
  // well.
  av_log_set_level(AV_LOG_QUIET);
  const AVInputFormat* forced = nullptr;
  if (formatName != nullptr) {
    forced = av_find_input_format(formatName);
    if (forced == nullptr) return false;
  }
  // m_format must be null here, which Close ensures: FFmpeg would take any other value as a
  // context the caller had allocated.
  if (avformat_open_input(&m_format, path.c_str(), forced, nullptr) < 0) {
    m_format = nullptr;
    return false;
  }
  if (avformat_find_stream_info(m_format, nullptr) < 0) {
    Close();
    return false;
  }
  m_packet = av_packet_alloc();
  m_frame = av_frame_alloc();
  if (!m_packet || !m_frame) {
    Close();
    return false;
  }
  return true;
}

bool CFfmpegInput::CanSeek() const {
  return m_format != nullptr && m_format->pb != nullptr && (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
}

// Works from any half-opened state, since null members are skipped or accepted by the FFmpeg free
// calls; Open relies on this when it fails midway or opens a second file. Indices return to -1 and
// sizes to 0, so the getters answer as on a new object.
void CFfmpegInput::Close() {
  if (m_scaler) sws_freeContext(m_scaler);
  m_scaler = nullptr;
  swr_free(&m_resampler);
  avcodec_free_context(&m_audio);
  avcodec_free_context(&m_video);
  av_packet_free(&m_packet);
  av_frame_free(&m_frame);
  if (m_format) avformat_close_input(&m_format);
  m_format = nullptr;
  m_audioStream = m_videoStream = -1;
  m_audioRate = m_audioChannels = m_width = m_height = m_displayWidth = 0;
  m_audioDrained = false;
  m_resamplerDrained = false;
  m_videoDrained = false;
  m_lastAudioHns = -1;
}

// Picks the given stream, or with a negative `wanted` the one FFmpeg rates best, and opens its
// decoder. `index` is written only on success, and a context that fails to open is freed and left
// null, so a set pointer in the callers still means a ready decoder.
bool CFfmpegInput::OpenDecoder(AVMediaType type, int wanted, int& index, AVCodecContext*& context) {
  if (!m_format) return false;
  const AVCodec* codec = nullptr;
  int found = -1;
  if (wanted >= 0) {
    if (wanted >= static_cast<int>(m_format->nb_streams) || m_format->streams[wanted]->codecpar->codec_type != type)
      return false;
    found = wanted;
    codec = avcodec_find_decoder(m_format->streams[wanted]->codecpar->codec_id);
  } else {
    found = av_find_best_stream(m_format, type, -1, -1, &codec, 0);
  }
  if (found < 0 || codec == nullptr) return false;
  context = avcodec_alloc_context3(codec);
  if (!context) return false;
  if (avcodec_parameters_to_context(context, m_format->streams[found]->codecpar) < 0 ||
      avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return false;
  }
  index = found;
  return true;
}

// Once a decoder exists, a later call returns true and keeps the first output format whatever its
// arguments. For a 44100 Hz stream with 6 channels, OpenAudio(48000, 2) gives 48000 Hz and 2
// channels; a mono stream stays mono, as the limit adds no channels.
bool CFfmpegInput::OpenAudio(int outRate, int maxChannels) {
  if (m_audio) return true;
  if (!OpenDecoder(AVMEDIA_TYPE_AUDIO, -1, m_audioStream, m_audio)) return false;
  const int inRate = m_audio->sample_rate;
  const int inChannels = m_audio->ch_layout.nb_channels;
  if (inRate <= 0 || inChannels <= 0 || outRate < 0 || maxChannels < 0) {
    avcodec_free_context(&m_audio);
    m_audioStream = -1;
    return false;
  }
  m_audioRate = outRate > 0 ? outRate : inRate;
  m_audioChannels = maxChannels > 0 ? std::min(inChannels, maxChannels) : inChannels;
  m_resamplerDrained = false;
  AVChannelLayout out{};
  av_channel_layout_default(&out, m_audioChannels);
  // A stream without a layout of its own gets the default one of its count.
  AVChannelLayout in{};
  if (m_audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&in, inChannels);
  } else if (av_channel_layout_copy(&in, &m_audio->ch_layout) < 0) {
    av_channel_layout_default(&in, inChannels);
  }
  // The output is packed S16, which is what makes one PCM frame channels * 2 bytes in the code
  // below. The resampler keeps its own copies of the layouts, so both locals are released on
  // success and failure alike.
  const bool made = swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_S16, m_audioRate, &in,
                                        m_audio->sample_fmt, inRate, 0, nullptr) >= 0;
  av_channel_layout_uninit(&in);
  if (!made || swr_init(m_resampler) < 0) {
    av_channel_layout_uninit(&out);
    swr_free(&m_resampler);
    avcodec_free_context(&m_audio);
    m_audioStream = -1;
    return false;
  }
  av_channel_layout_uninit(&out);
  return true;
}

bool CFfmpegInput::OpenVideo(int streamIndex) {
  if (m_video) return true;
  if (!OpenDecoder(AVMEDIA_TYPE_VIDEO, streamIndex, m_videoStream, m_video)) return false;
  m_width = m_video->width;
  m_height = m_video->height;
  if (m_width <= 0 || m_height <= 0) {
    avcodec_free_context(&m_video);
    m_videoStream = -1;
    return false;
  }
  m_displayWidth = m_width;
  // Turns non-square pixels into a display width: 720 stored columns at 16:15 are shown as 768.
  // Results outside 180 to 2880 for that width are ignored and the stored width stays.
  const AVRational sample = av_guess_sample_aspect_ratio(m_format, m_format->streams[m_videoStream], nullptr);
  if (sample.num > 0 && sample.den > 0) {
    const std::int64_t shown = av_rescale(m_width, sample.num, sample.den);
    // A ratio far outside what any video uses is taken as damage.
    if (shown >= m_width / 4 && shown <= static_cast<std::int64_t>(m_width) * 4) {
      m_displayWidth = static_cast<int>(std::max<std::int64_t>(1, shown));
    }
  }
  return true;
}

// The container's duration is in microseconds (2500000 becomes 25000000). The stream fallback
// needs a decoder already opened, as the indices are -1 before that, and prefers audio to video.
std::int64_t CFfmpegInput::DurationHns() const {
  if (!m_format) return 0;
  if (m_format->duration > 0) return av_rescale_q(m_format->duration, AV_TIME_BASE_Q, kHns);
  const int index = m_audioStream >= 0 ? m_audioStream : m_videoStream;
  if (index >= 0 && m_format->streams[index]->duration > 0)
    return av_rescale_q(m_format->streams[index]->duration, m_format->streams[index]->time_base, kHns);
  return 0;
}

std::int64_t CFfmpegInput::AverageFrameHns() const {
  if (!m_format || m_videoStream < 0) return 0;
  const AVStream* stream = m_format->streams[m_videoStream];
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return 0;
  // Time per frame is the inverse of the rate: 30000/1001 frames a second give 10000000 * 1001 /
  // 30000, rounded to 333667.
  return av_rescale(10000000, rate.den, rate.num);
}

// Counts from the stream's own start: with a time base of 1/90000 and a start of 9000, timestamp
// 99000 gives 10000000. -1 stands for no timestamp; one before the start also comes out negative.
std::int64_t CFfmpegInput::StreamHns(int stream, std::int64_t timestamp) const {
  if (timestamp == AV_NOPTS_VALUE) return -1;
  const AVStream* s = m_format->streams[stream];
  const std::int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
  return av_rescale_q(timestamp - start, s->time_base, kHns);
}

bool CFfmpegInput::ReceiveAudio(std::vector<std::uint8_t>& pcm) {
  bool got = false;
  while (avcodec_receive_frame(m_audio, m_frame) == 0) {
    // Set anew until a frame yields samples, so the time belongs to the first frame whose output
    // was appended.
    if (!got) m_lastAudioHns = StreamHns(m_audioStream, m_frame->best_effort_timestamp);
    // An upper bound that counts samples the resampler still holds; the buffer is grown to it,
    // then cut to what was converted, so a failed conversion leaves the earlier data as it was.
    const int outSamples = swr_get_out_samples(m_resampler, m_frame->nb_samples);
    if (outSamples > 0) {
      const std::size_t bytesPerFrame = static_cast<std::size_t>(m_audioChannels) * 2;
      const std::size_t old = pcm.size();
      pcm.resize(old + static_cast<std::size_t>(outSamples) * bytesPerFrame);
      std::uint8_t* out = pcm.data() + old;
      const int converted = swr_convert(m_resampler, &out, outSamples,
                                        const_cast<const std::uint8_t**>(m_frame->extended_data),
                                        m_frame->nb_samples);
      pcm.resize(old + static_cast<std::size_t>(converted > 0 ? converted : 0) * bytesPerFrame);
      got = got || converted > 0;
    }
    av_frame_unref(m_frame);
  }
  return got;
}

// Runs once per pass over the stream; SeekAudio arms it again. Null input asks the resampler for
// what it holds, and as the size is only an upper bound, a round that converts nothing ends the
// loop.
bool CFfmpegInput::DrainResampler(std::vector<std::uint8_t>& pcm) {
  if (m_resamplerDrained) return false;
  m_resamplerDrained = true;
  // A rate change keeps a few samples in the filter: they end the stream.
  const std::size_t bytesPerFrame = static_cast<std::size_t>(m_audioChannels) * 2;
  bool got = false;
  for (int rounds = 0; rounds < 64; ++rounds) {
    const int outSamples = swr_get_out_samples(m_resampler, 0);
    if (outSamples <= 0) break;
    const std::size_t old = pcm.size();
    pcm.resize(old + static_cast<std::size_t>(outSamples) * bytesPerFrame);
    std::uint8_t* out = pcm.data() + old;
    const int converted = swr_convert(m_resampler, &out, outSamples, nullptr, 0);
    pcm.resize(old + static_cast<std::size_t>(converted > 0 ? converted : 0) * bytesPerFrame);
    if (converted <= 0) break;
    got = true;
  }
  return got;
}

// Takes finished frames before feeding a packet, so the decoder has room for each packet sent. At
// the end three stages follow: a null packet makes the decoder release delayed frames, then the
// resampler's remainder comes out, then false. A read error counts as the end too.
bool CFfmpegInput::DecodeAudio(std::vector<std::uint8_t>& pcm) {
  if (!m_audio) return false;
  for (;;) {
    if (ReceiveAudio(pcm)) return true;
    if (m_audioDrained) return DrainResampler(pcm);
    const int read = av_read_frame(m_format, m_packet);
    if (read < 0) {
      // End of the file: drain the decoder once.
      avcodec_send_packet(m_audio, nullptr);
      m_audioDrained = true;
      continue;
    }
    if (m_packet->stream_index == m_audioStream) avcodec_send_packet(m_audio, m_packet);
    av_packet_unref(m_packet);
  }
}

bool CFfmpegInput::SeekAudio(std::int64_t hns) {
  if (!m_audio) return false;
  const AVStream* stream = m_format->streams[m_audioStream];
  const std::int64_t ts = av_rescale_q(hns < 0 ? 0 : hns, kHns, stream->time_base);
  if (av_seek_frame(m_format, m_audioStream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(m_format, m_audioStream, ts, AVSEEK_FLAG_ANY) < 0)
    return false;
  // Needed even after the end was reached: a drained decoder accepts no packets until it is
  // flushed.
  avcodec_flush_buffers(m_audio);
  m_audioDrained = false;
  // Samples of the old place still in the resampler are dropped.
  m_resamplerDrained = false;
  if (swr_init(m_resampler) < 0) return false;
  return true;
}

bool CFfmpegInput::DecodeVideoAt(std::int64_t hns, int bitsPerPixel, std::vector<std::uint8_t>& pixels) {
  if (!m_video || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  const AVStream* stream = m_format->streams[m_videoStream];
  const std::int64_t target = av_rescale_q(hns < 0 ? 0 : hns, kHns, stream->time_base);
  const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  av_seek_frame(m_format, m_videoStream, start + target, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(m_video);
  bool drained = false;
  AVFrame* best = av_frame_alloc();
  bool have = false;
  // Decode forward to the frame shown at the target; a bounded number of
  // packets keeps a damaged file from looping for ever.
  for (int packets = 0; packets < 100000; ++packets) {
    int r = avcodec_receive_frame(m_video, m_frame);
    if (r == 0) {
      // A frame without a timestamp counts as the target and ends the search.
      const std::int64_t pts = m_frame->best_effort_timestamp == AV_NOPTS_VALUE ? start + target
                                                                                 : m_frame->best_effort_timestamp;
      // Keeps the newest frame, so a target past the last frame yields that last one. The old
      // reference must be dropped first, because av_frame_move_ref overwrites its destination
      // without releasing it.
      av_frame_unref(best);
      av_frame_move_ref(best, m_frame);
      have = true;
      if (pts >= start + target) break;
      continue;
    }
    if (r == AVERROR_EOF || drained) break;
    if (av_read_frame(m_format, m_packet) < 0) {
      avcodec_send_packet(m_video, nullptr);
      drained = true;
      continue;
    }
    if (m_packet->stream_index == m_videoStream) avcodec_send_packet(m_video, m_packet);
    av_packet_unref(m_packet);
  }
  if (!have) {
    av_frame_free(&best);
    return false;
  }
  const bool converted = ConvertVideoFrame(best, bitsPerPixel, pixels);
  av_frame_free(&best);
  return converted;
}

bool CFfmpegInput::DecodeAttachedPicture(int bitsPerPixel, std::vector<std::uint8_t>& pixels) {
  if (!m_format || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  for (unsigned i = 0; i < m_format->nb_streams; ++i) {
    const AVStream* stream = m_format->streams[i];
    if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 || stream->attached_pic.size <= 0 ||
        stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
      continue;
    }
    // Each picture stream gets a decoder of its own.
    avcodec_free_context(&m_video);
    m_videoStream = -1;
    // Opens this very stream only because m_video was freed above; otherwise OpenVideo would
    // return true at once with the old decoder.
    if (!OpenVideo(static_cast<int>(i))) continue;
    bool decoded = false;
    if (avcodec_send_packet(m_video, &stream->attached_pic) >= 0) {
      // The null packet makes a decoder that delays its output give up the one picture.
      avcodec_send_packet(m_video, nullptr);
      if (avcodec_receive_frame(m_video, m_frame) == 0) {
        decoded = m_frame->width == m_width && m_frame->height == m_height &&
                  ConvertVideoFrame(m_frame, bitsPerPixel, pixels);
        av_frame_unref(m_frame);
      }
    }
    if (decoded) return true;
  }
  return false;
}

// Scales from the frame's own size to m_width x m_height, so a stream that changes size midway
// still gives pictures of the size read at opening.
bool CFfmpegInput::ConvertVideoFrame(AVFrame* frame, int bitsPerPixel, std::vector<std::uint8_t>& pixels) {
  const AVPixelFormat outFormat = bitsPerPixel == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  m_width, m_height, outFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m_scaler) return false;
  const int rowBytes = m_width * (bitsPerPixel / 8);
  // Every byte is written below: a buffer of the right size is reused as
  // it is. The scaler's vector code may store a few bytes past the last
  // row's end (widths that are no multiple of its block), so the buffer has
  // room behind the picture while it writes.
  constexpr std::size_t kScalerSlack = 64;
  const std::size_t size = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(m_height);
  pixels.resize(size + kScalerSlack);
  std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {rowBytes, 0, 0, 0};
  const int rows = sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  pixels.resize(size);
  return rows > 0;
}

bool CFfmpegInput::SeekVideo(std::int64_t hns) {
  if (!m_video) return false;
  const AVStream* stream = m_format->streams[m_videoStream];
  const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  const std::int64_t ts = start + av_rescale_q(hns < 0 ? 0 : hns, kHns, stream->time_base);
  if (av_seek_frame(m_format, m_videoStream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(m_format, m_videoStream, ts, AVSEEK_FLAG_ANY) < 0)
    return false;
  avcodec_flush_buffers(m_video);
  m_videoDrained = false;
  return true;
}

bool CFfmpegInput::DecodeNextVideo(int bitsPerPixel, std::vector<std::uint8_t>& pixels, std::int64_t* hns) {
  if (!m_video || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  // A bounded number of packets keeps a damaged file from looping for ever.
  for (int packets = 0; packets < 100000; ++packets) {
    const int r = avcodec_receive_frame(m_video, m_frame);
    if (r == 0) {
      if (hns) *hns = StreamHns(m_videoStream, m_frame->best_effort_timestamp);
      const bool converted = ConvertVideoFrame(m_frame, bitsPerPixel, pixels);
      av_frame_unref(m_frame);
      return converted;
    }
    // Other results, such as the decoder asking for input, lead to the next packet; once drained
    // there is none to give.
    if (r == AVERROR_EOF || m_videoDrained) return false;
    if (av_read_frame(m_format, m_packet) < 0) {
      avcodec_send_packet(m_video, nullptr);
      m_videoDrained = true;
      continue;
    }
    if (m_packet->stream_index == m_videoStream) avcodec_send_packet(m_video, m_packet);
    av_packet_unref(m_packet);
  }
  return false;
}

/*
 * Writes 16-bit stereo samples at 44.1 kHz to a new file, as plain WAV or through an FFmpeg
 * encoder, with the writer chosen by the path's extension. The calls run Open, Write as often as
 * needed, then Finish. The WAV writer starts with a header for zero bytes, which Finish overwrites
 * with the real length. The encoding writer collects samples into whole frames and passes the
 * resulting packets to the container; Finish encodes the remainder, flushes the encoder and writes
 * the trailer.
 */
#include "components/media/audio_file_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRipSampleRate = 44100;

void PutRipU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutRipU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The extension with its dot: "/a.b/Track.MP3" gives ".mp3", while "/a.b/track" gives nothing, as
// its last dot lies before the last slash.
std::string RipLowerExtension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

class CWavRipWriter : public IAudioFileWriter {
 public:
  ~CWavRipWriter() override {
    // Reached with an open file only when Finish has not run; the header then still tells zero
    // data bytes. Members are destroyed after this body, so the flush in fclose still has
    // m_buffer.
    if (m_file != nullptr) std::fclose(m_file);
  }
  bool Open(const std::string& path, const RippedAudioTags&) override {
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) return false;
    // Writes of a few sectors each go out to the file in large pieces.
    m_buffer.resize(kWavFileBuffer);
    // setvbuf must come before any other operation on the file, and m_buffer must not be resized
    // while the file is open.
    std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
    std::uint8_t header[44];
    MakeCdWavHeader(0, header);
    return std::fwrite(header, 1, sizeof header, m_file) == sizeof header;
  }
  bool Write(const std::int16_t* samples, std::size_t frames) override {
    if (m_file == nullptr) return false;
    // The samples are kept little-endian, as the disc holds them.
    const std::size_t size = frames * 4;
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(samples);
    if constexpr (std::endian::native != std::endian::little) {
      m_bytesOut.resize(size);
      for (std::size_t i = 0; i < frames * 2; ++i) PutRipU16(&m_bytesOut[i * 2], static_cast<std::uint16_t>(samples[i]));
      bytes = m_bytesOut.data();
    }
    m_bytes += size;
    return std::fwrite(bytes, 1, size, m_file) == size;
  }
  bool Finish() override {
    if (m_file == nullptr) return false;
    std::uint8_t header[44];
    // The RIFF size field holds the data size plus 36 in 32 bits; the cap keeps that sum from
    // wrapping for very long recordings.
    MakeCdWavHeader(static_cast<std::uint32_t>(std::min<std::uint64_t>(m_bytes, 0xFFFFFFFFu - 36)), header);
    bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, m_file) == sizeof header;
    // fclose stands first so that it runs even when the header failed. It flushes the last
    // samples, so its result counts too.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
  }

 private:
  static constexpr std::size_t kWavFileBuffer = 1 << 20;
  std::FILE* m_file = nullptr;
  std::uint64_t m_bytes = 0;
  std::vector<char> m_buffer;             // the file's stdio buffer; outlives m_file
  std::vector<std::uint8_t> m_bytesOut;   // little-endian words on a big-endian host
};

// An encoder into a container through libavformat.
class CEncodedRipWriter : public IAudioFileWriter {
 public:
  CEncodedRipWriter(const char* encoder, const char* container, int bitRate)
      : m_encoderName(encoder), m_containerName(container), m_bitRate(bitRate) {}
  ~CEncodedRipWriter() override { Release(); }

  bool Open(const std::string& path, const RippedAudioTags& tags) override {
    const AVCodec* codec = avcodec_find_encoder_by_name(m_encoderName);
    if (codec == nullptr) return false;
    if (avformat_alloc_output_context2(&m_format, nullptr, m_containerName, path.c_str()) < 0) return false;
    m_stream = avformat_new_stream(m_format, nullptr);
    m_codec = avcodec_alloc_context3(codec);
    // A failed Open may leave contexts half built; the destructor's Release frees those that
    // exist.
    if (m_stream == nullptr || m_codec == nullptr) return false;
    m_codec->sample_rate = kRipSampleRate;
    m_codec->bit_rate = m_bitRate;
    av_channel_layout_default(&m_codec->ch_layout, 2);
    // Planar 16-bit when the encoder takes it, else planar float.
    m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // The list ends with AV_SAMPLE_FMT_NONE; an encoder without a list keeps planar float.
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == AV_SAMPLE_FMT_S16P) m_codec->sample_fmt = AV_SAMPLE_FMT_S16P;
    }
    m_codec->time_base = AVRational{1, kRipSampleRate};
    // Must be set before avcodec_open2, which then puts the codec's setup data into the context,
    // from where the stream parameters are copied.
    if ((m_format->oformat->flags & AVFMT_GLOBALHEADER) != 0) m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_codec, codec, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0) return false;
    m_stream->time_base = m_codec->time_base;
    if (!tags.title.empty()) av_dict_set(&m_format->metadata, "title", tags.title.c_str(), 0);
    if (!tags.artist.empty()) av_dict_set(&m_format->metadata, "artist", tags.artist.c_str(), 0);
    if (!tags.album.empty()) av_dict_set(&m_format->metadata, "album", tags.album.c_str(), 0);
    if (avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(m_format, nullptr) < 0) return false;
    m_headerWritten = true;
    // A frame size of 0 means the encoder takes frames of varying length, so a fixed one is
    // chosen.
    m_frameSamples = m_codec->frame_size > 0 ? m_codec->frame_size : 1152;
    m_frame = av_frame_alloc();
    // Allocated last: a null packet tells Write and Finish that Open did not get this far.
    m_packet = av_packet_alloc();
    return m_frame != nullptr && m_packet != nullptr;
  }

  bool Write(const std::int16_t* samples, std::size_t frames) override {
    if (m_packet == nullptr) return false;
    m_pending.insert(m_pending.end(), samples, samples + frames * 2);
    std::size_t used = 0;
    // Counts values of both channels. With frames of 1152 the step is 2304: a first Write of 3000
    // frames brings 6000 values, encodes two steps (4608) and keeps 1392 for the next call.
    const std::size_t step = static_cast<std::size_t>(m_frameSamples) * 2;
    while (m_pending.size() - used >= step) {
      if (!EncodeFrame(&m_pending[used], m_frameSamples)) return false;
      used += step;
    }
    // Erased once after the loop, so the remainder is moved a single time.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
  }

  bool Finish() override {
    if (m_packet == nullptr) return false;
    bool ok = true;
    if (!m_pending.empty()) {
      const int rest = static_cast<int>(m_pending.size() / 2);
      // Encoders with a fixed frame size take a short last frame only when
      // they say so; otherwise it is padded with silence.
      const bool small = (m_codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
      if (!small) m_pending.resize(static_cast<std::size_t>(m_frameSamples) * 2, 0);
      // `rest` was counted before the padding, so a short frame carries only real samples.
      ok = EncodeFrame(m_pending.data(), small ? rest : m_frameSamples);
      m_pending.clear();
    }
    // A null frame tells the encoder that the input has ended, and Drain then collects the packets
    // it held back. They must be written before the trailer. Each step stands before `&& ok` so
    // that it runs even after an earlier failure.
    ok = Drain(nullptr) && ok;
    ok = av_write_trailer(m_format) == 0 && ok;
    // Keeps Release from writing a second trailer.
    m_headerWritten = false;
    Release();
    return ok;
  }

 private:
  bool EncodeFrame(const std::int16_t* interleaved, int count) {
    // Gives up the previous buffer instead of overwriting it, since the encoder may still hold a
    // reference to it.
    av_frame_unref(m_frame);
    m_frame->nb_samples = count;
    m_frame->format = m_codec->sample_fmt;
    m_frame->sample_rate = kRipSampleRate;
    if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0) return false;
    // Sizes the planes from the sample count, format and channel layout, so those are set first.
    if (av_frame_get_buffer(m_frame, 0) < 0) return false;
    for (int ch = 0; ch < 2; ++ch) {
      if (m_codec->sample_fmt == AV_SAMPLE_FMT_S16P) {
        auto* out = reinterpret_cast<std::int16_t*>(m_frame->data[ch]);
        for (int i = 0; i < count; ++i) out[i] = interleaved[i * 2 + ch];
      } else {
        auto* out = reinterpret_cast<float*>(m_frame->data[ch]);
        // Scales to -1.0 up to just under 1.0: -32768 becomes -1.0 and 16384 becomes 0.5.
        for (int i = 0; i < count; ++i) out[i] = static_cast<float>(interleaved[i * 2 + ch]) / 32768.0F;
      }
    }
    // The time base is one sample, so with frames of 1152 the second one starts at 1152.
    m_frame->pts = m_nextPts;
    m_nextPts += count;
    return Drain(m_frame);
  }

  bool Drain(AVFrame* frame) {
    if (avcodec_send_frame(m_codec, frame) < 0) return false;
    for (;;) {
      const int got = avcodec_receive_packet(m_codec, m_packet);
      // Both are normal ends: the encoder wants more input, or it has been flushed completely.
      // Emptying it after each frame keeps it ready to accept the next one.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      // avformat_write_header may change the stream's time base. If it is 1/1000, for example,
      // 44100 becomes 1000.
      av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
      m_packet->stream_index = m_stream->index;
      // Takes over the packet's data and leaves the packet blank for the next round.
      if (av_interleaved_write_frame(m_format, m_packet) < 0) return false;
    }
  }

  void Release() {
    // After an unfinished run the trailer is still written, while the output is open. The pointers
    // freed below become null, so the destructor can call this again after Finish.
    if (m_format != nullptr && m_headerWritten) av_write_trailer(m_format);
    m_headerWritten = false;
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
    if (m_format != nullptr) {
      if (m_format->pb != nullptr) avio_closep(&m_format->pb);
      avformat_free_context(m_format);
      m_format = nullptr;
    }
  }

  // Both names are borrowed, not copied; MakeAudioFileWriter passes string literals.
  const char* m_encoderName;
  const char* m_containerName;
  int m_bitRate;
  AVFormatContext* m_format = nullptr;
  // Owned by m_format and freed with it.
  AVStream* m_stream = nullptr;
  AVCodecContext* m_codec = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  bool m_headerWritten = false;
  int m_frameSamples = 0;
  std::int64_t m_nextPts = 0;
  // Interleaved samples still short of a whole frame.
  std::vector<std::int16_t> m_pending;
};

}  // namespace

void MakeCdWavHeader(std::uint32_t dataBytes, std::uint8_t header[44]) {
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own field and the tag before it: 44 - 8 = 36 header bytes plus
  // the data.
  PutRipU32(header + 4, dataBytes + 36);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutRipU32(header + 16, 16);
  PutRipU16(header + 20, 1);  // PCM
  PutRipU16(header + 22, 2);
  PutRipU32(header + 24, kRipSampleRate);
  // Bytes per second: 44100 frames of 4 bytes, 176400.
  PutRipU32(header + 28, kRipSampleRate * 4);
  PutRipU16(header + 32, 4);
  PutRipU16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutRipU32(header + 40, dataBytes);
}

// Returns null for other extensions or none. The file is not created until Open, and the bit rate
// has no effect on WAV.
std::unique_ptr<IAudioFileWriter> MakeAudioFileWriter(const std::string& path, int bitRate) {
  const std::string ext = RipLowerExtension(path);
  if (ext == ".wav") return std::make_unique<CWavRipWriter>();
  if (ext == ".mp3") return std::make_unique<CEncodedRipWriter>("libmp3lame", "mp3", bitRate);
  if (ext == ".wma") return std::make_unique<CEncodedRipWriter>("wmav2", "asf", bitRate);
  return nullptr;
}

#pragma once
// CFfmpegInput: one media file opened with libavformat, with a decoder for
// its best audio or video stream. Internal to components/media: the public
// classes keep FFmpeg out of their headers.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

class CFfmpegInput {
 public:
  CFfmpegInput() = default;
  ~CFfmpegInput();
  CFfmpegInput(const CFfmpegInput&) = delete;
  CFfmpegInput& operator=(const CFfmpegInput&) = delete;

  // Opens the file and probes its streams; `formatName` (an FFmpeg demuxer
  // name such as "mp3") skips the probing of the container. False when
  // FFmpeg cannot read it.
  bool Open(const std::string& path, const char* formatName = nullptr);
  // Whether the input can be positioned anywhere (a file; not a pipe).
  bool CanSeek() const;
  void Close();

  // Sets up a decoder for the best stream of the type; false when there is
  // none or it cannot be decoded. `outRate` (Hz) resamples the audio to that
  // rate and `maxChannels` mixes more channels down to that many; 0 keeps the
  // stream's own. AudioRate and AudioChannels tell what DecodeAudio gives.
  bool OpenAudio(int outRate = 0, int maxChannels = 0);
  // streamIndex -1: the best video stream.
  bool OpenVideo(int streamIndex = -1);

  // Duration of the file in 100-ns units (0 when unknown).
  std::int64_t DurationHns() const;

  // Decodes the next audio samples as interleaved signed 16-bit PCM at the
  // stream's rate and channel count, appended to `pcm`. False at the end of
  // the stream or on a decoding error that leaves nothing more to read.
  bool DecodeAudio(std::vector<std::uint8_t>& pcm);
  // Seeks the audio to a time in 100-ns units (the decoder is flushed).
  bool SeekAudio(std::int64_t hns);

  // Decodes the video frame shown at `hns` (the first frame at or after it)
  // into `pixels` as top-down rows of `bitsPerPixel` (24 or 32) BGR(A) pixels
  // of the stream's size. False when no frame can be decoded.
  bool DecodeVideoAt(std::int64_t hns, int bitsPerPixel, std::vector<std::uint8_t>& pixels);
  // Seeks the video to the key frame at or before `hns` (the decoder is
  // flushed); the frames before `hns` still come out of DecodeNextVideo.
  bool SeekVideo(std::int64_t hns);
  // Decodes the next video frame in display order into top-down rows, and
  // its time in 100-ns units from the stream's start. False at the end.
  bool DecodeNextVideo(int bitsPerPixel, std::vector<std::uint8_t>& pixels, std::int64_t* hns);
  // Decodes the picture the file carries as an attached picture (the cover
  // art of a music file) into top-down rows of `bitsPerPixel` (24 or 32)
  // BGR(A) pixels of its size (VideoWidth x VideoHeight afterwards). Call on
  // a freshly opened input: it takes the video decoder. False when the file
  // carries none or it cannot be decoded.
  bool DecodeAttachedPicture(int bitsPerPixel, std::vector<std::uint8_t>& pixels);
  // The time (100-ns units from the stream's start) of the first sample the
  // last DecodeAudio appended; -1 when the file does not tell.
  std::int64_t LastAudioHns() const { return m_lastAudioHns; }

  int AudioRate() const { return m_audioRate; }
  int AudioChannels() const { return m_audioChannels; }
  int VideoWidth() const { return m_width; }
  int VideoHeight() const { return m_height; }
  // The width the picture is shown at: the stored width times the sample
  // (pixel) aspect ratio the stream or its codec gives, rounded, at the
  // stored height; the stored width when neither gives one.
  int VideoDisplayWidth() const { return m_displayWidth; }
  // 100-ns units per frame from the stream's average frame rate; 0 when the
  // file does not tell.
  std::int64_t AverageFrameHns() const;
  AVFormatContext* Format() const { return m_format; }
  int VideoStreamIndex() const { return m_videoStream; }

 private:
  bool OpenDecoder(AVMediaType type, int wanted, int& index, AVCodecContext*& context);
  bool ReceiveAudio(std::vector<std::uint8_t>& pcm);
  bool DrainResampler(std::vector<std::uint8_t>& pcm);
  bool ConvertVideoFrame(AVFrame* frame, int bitsPerPixel, std::vector<std::uint8_t>& pixels);
  std::int64_t StreamHns(int stream, std::int64_t timestamp) const;

  AVFormatContext* m_format = nullptr;
  int m_audioStream = -1;
  int m_videoStream = -1;
  AVCodecContext* m_audio = nullptr;
  AVCodecContext* m_video = nullptr;
  SwrContext* m_resampler = nullptr;
  SwsContext* m_scaler = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  int m_audioRate = 0;
  int m_audioChannels = 0;
  int m_width = 0;
  int m_height = 0;
  int m_displayWidth = 0;
  bool m_audioDrained = false;
  bool m_resamplerDrained = false;  // the resampler's delayed samples taken at the end
  bool m_videoDrained = false;
  std::int64_t m_lastAudioHns = -1;
};

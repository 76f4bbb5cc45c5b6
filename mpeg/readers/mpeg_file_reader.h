#pragma once
// CMpegFileReader: the front object through which the program reads MPEG
// files (.mpg, .mpeg, .vob, .dat). It owns the stream, the demultiplexer
// and the video decoder, measures the duration, and offers decoding steps
// (next picture, next I picture, audio and video together), seeking by time
// (approximate or exact), stepping back and the stream properties.
//
// Results: 0 success; 1 end of file, picture not found, or the file cannot
// be opened; E_FAIL any other failure. Every method catches the exceptions
// of the layers below (EMyError and allocation failures).
//
// Times are milliseconds from the time code of the first GOP; positions and
// sizes are 64-bit byte offsets. After every repositioning of the
// demultiplexer the decoder's bit window is emptied, so decoding resumes at
// the new position.
//
// One thread at a time per reader; readers share nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/types.h"

class CBaseImage;
class CMpegDemuxer;
class CMpegVideoDecoder;
class CStream;

class CMpegFileReader {
 public:
  // DecodeAudioVideo modes.
  static constexpr int kVideoOnly = 0;
  static constexpr int kAudioAndVideo = 1;
  static constexpr int kAudioOnly = 2;

  CMpegFileReader();
  ~CMpegFileReader();
  CMpegFileReader(const CMpegFileReader&) = delete;
  CMpegFileReader& operator=(const CMpegFileReader&) = delete;

  // Opens the file (UTF-8 path) and measures it: 0; 1 when the file cannot
  // be opened; E_FAIL without a sequence header or a usable duration (the
  // objects then stay until Close). Leaves the reader at the end of the file.
  HRESULT Open(const std::string& path);
  // The same over a stream the reader takes over.
  HRESULT Open(std::unique_ptr<CStream> stream);
  void Close();

  HRESULT GetVideoSize(int& width, int& height);
  HRESULT SetOutputScale(int shift, int format, int pitch);
  HRESULT GetAudioFormat(int& kind, int& rate, int& layer, int& bitRate, int& channels);
  HRESULT SetAudioLayout(int blockSamples, int factor);
  // The samples of the next blocks, without making the PCM ring again;
  // E_FAIL when they do not fit the ring SetAudioLayout made.
  HRESULT SetAudioBlock(int blockSamples);
  HRESULT SetAudioEnabled(bool enabled);
  HRESULT SelectAudioStream(int number);

  HRESULT DecodeFirstIFrame();
  // Mode 0: one picture into image (or decoded only). Mode 2: one PCM block
  // into pcm. Other modes: a picture while the video is not ahead of the
  // audio (videoDecoded set), then one PCM block. An exception in the audio
  // part sets *endOfData.
  HRESULT DecodeAudioVideo(int* videoDecoded, CBaseImage* image, std::int16_t* pcm, int mode, int* endOfData);
  HRESULT DecodeNextIFrame(CBaseImage* image);
  // Moves to the next picture of the type (1 I, 2 P, 3 B, 5 I or P, 0 any)
  // after the next GOP header: 0 found; 1 at the end.
  HRESULT SkipToPicture(int type);
  HRESULT DecodeDcImage(std::int16_t* y, std::int16_t* cb, std::int16_t* cr);
  HRESULT DecodeInto(std::uint8_t* destination, int format);
  HRESULT GetFrameBuffers(std::uint8_t** y, std::uint8_t** cb, std::uint8_t** cr, bool decodeFirst);

  // approximate 0 and ms >= 1: exact seek; otherwise to the I picture near
  // the estimated byte position. 0; 1 on failure; E_FAIL without a file.
  HRESULT SeekTo(int ms, bool approximate);
  // Frame-exact: positions the reader so that the next picture decoded for
  // display (DecodeAudioVideo) is picture `frame` in display order, counted
  // from the first GOP's time code (or, when the stream lacks that picture,
  // the next one it has). Decodes from an I picture at or before the frame
  // and stops one picture short of it; the audio starts again there. 0; 1
  // when no picture can be found (the stream's time codes do not count its
  // pictures, or the frame lies past the end); E_FAIL without a file.
  HRESULT SeekToFrame(int frame);
  HRESULT SeekToTime(int ms);
  HRESULT StepBack();
  HRESULT GetGopPosition(std::int64_t& position);
  HRESULT SeekToByte(std::int64_t position);
  HRESULT GetCurrentTimeMs(int& ms);
  HRESULT GetFrameRate(double& fps);
  HRESULT GetVideoFormat(int& value);
  HRESULT IsMpeg2(int& flag);
  // The display shape: 1 square pels, 2 4:3, 3 16:9, 4 2.21:1 (an MPEG-1
  // pel shape as the nearest of these; 0 when it gives none); 2 until a
  // sequence header is read.
  HRESULT GetAspectRatioCode(int* code);

  int DurationMs() const { return m_durationMs; }
  int FrameCount() const { return m_frameCount; }
  CMpegDemuxer* Demuxer() const { return m_demuxer.get(); }
  CMpegVideoDecoder* Decoder() const { return m_decoder.get(); }

 private:
  void ComputeDuration();
  // Decodes the references of the next picture and the picture itself.
  // 0 done; 1 no picture or an exception; 2 a reference is missing.
  int DecodeReferenceChain(int flags, int depth = 0);
  // Steps of the current DecodeReferenceChain walk, all levels together.
  int m_chainSteps = 0;
  HRESULT SeekToTimeExact(int ms);
  // The estimated byte position of a time, half a second early.
  std::int64_t EstimatePosition(int ms);
  // The demultiplexer moved: the decoder's bit window starts again.
  void Repositioned();

  std::unique_ptr<CStream> m_stream;
  std::unique_ptr<CMpegDemuxer> m_demuxer;
  std::unique_ptr<CMpegVideoDecoder> m_decoder;
  int m_pcmBlockSamples = 0;
  int m_pcmFactor = 0;
  // The display number of the picture whose header the decoder read last:
  // its GOP's time code in pictures, less the first GOP's, plus its
  // temporal reference.
  int HeaderFrameNumber() const;

  int m_durationMs = 0;
  int m_frameCount = 0;
  int m_firstGopTimeCode = 0;
  // The last GOP's time code lies after the first's: time codes count the
  // stream's pictures.
  bool m_timeCodesCount = false;
};

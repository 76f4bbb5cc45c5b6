#pragma once
// CAudioProgramStream: sound without pictures as an MPEG program stream.
// 16-bit stereo PCM is coded as MPEG-1 Layer II and carried in an MPEG-1
// system stream or an MPEG-2 program stream of fixed-size sectors: each
// sector is a pack (pack header; the system header, naming the audio
// stream alone, in the first) with one audio packet (stream 0xC0) that
// carries the time stamp of the first frame starting in it. The last
// packet is filled up with a padding packet and the stream ends with the
// program end code.
//
// The sectors go at the sound's own pace: a sector's SCR is the time
// stamp of the frame its first byte belongs to, less the time one packet
// takes to play and one sector to arrive, so every frame is in before its
// time and the decoder's audio buffer (8 KiB in the system header) holds
// little more than two packets.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "mpeg/encoder/elementary_stream_buffer.h"
#include "mpeg/encoder/mpeg_bit_writer.h"

class CMpegAudioEncoder;
class CMuxOutput;

struct AudioProgramStreamSettings {
  bool mpeg1 = false;       // an MPEG-1 system stream, else an MPEG-2 program stream
  int sectorSize = 2048;    // 512 .. 4096 bytes
  int sampleRate = 48000;   // 32,000, 44,100 or 48,000 Hz
  int bitRateKbps = 224;    // a Layer II rate for stereo (the next one up when between two)
};

class CAudioProgramStream {
 public:
  // Throws std::invalid_argument for a sector size, rate or bit rate
  // outside the lists above.
  CAudioProgramStream(const AudioProgramStreamSettings& settings, CMuxOutput& output);
  ~CAudioProgramStream();
  CAudioProgramStream(const CAudioProgramStream&) = delete;
  CAudioProgramStream& operator=(const CAudioProgramStream&) = delete;

  // Takes interleaved stereo values (left first; an odd last value waits
  // for its partner) and sends every sector that is complete.
  void Write(const std::int16_t* values, std::size_t count);
  // Codes the sound left, the last frame filled up with silence, sends the
  // remaining sectors and the end code. Nothing is taken after it.
  void Finish();

  std::int64_t FramesCoded() const { return m_framesCoded; }
  int SectorsWritten() const { return m_sectorsWritten; }
  // The mux rate of the pack headers, in units of 50 bytes a second.
  int MuxRate() const { return m_muxRate; }

 private:
  struct Frame {
    std::int64_t offset;  // the frame's first byte in the elementary stream
    double pts;           // 27 MHz ticks
  };

  void CodeFrame(const std::int16_t* pcm);
  // Sends one sector with up to a packet's payload; `last`: whatever is
  // left, however little.
  void WriteSector(bool last);
  int Payload(bool first) const;

  AudioProgramStreamSettings m_settings;
  CMuxOutput& m_output;
  std::unique_ptr<CMpegAudioEncoder> m_encoder;
  CElementaryStreamBuffer m_stream;
  CMpegBitWriter m_writer;
  std::vector<std::int16_t> m_pcm;
  std::deque<Frame> m_frames;
  std::int64_t m_framesCoded = 0;
  std::int64_t m_streamBytes = 0;  // bytes coded
  std::int64_t m_sentBytes = 0;    // bytes put into packets
  int m_sectorsWritten = 0;
  int m_muxRate = 0;
  double m_sectorTicks = 0;
  double m_leadTicks = 0;
  double m_lastScr = 0;
  bool m_finished = false;
};

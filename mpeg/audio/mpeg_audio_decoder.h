#pragma once
// CMpegAudioDecoder: the MPEG audio Layer I and Layer II engine behind
// CAudioDecoder kind 1. It finds frames in a byte stream handed over in
// blocks of any size, decodes Layer I and II frames through the synthesis
// filter bank and writes 16-bit little-endian stereo PCM (a one-channel
// stream is written with each sample in both channels). Layer III frames are
// measured so that the stream stays in step but give no PCM.
//
// Frames are taken on the header alone (the CRC word is skipped, not
// checked). Free-format frames (bit-rate index 0) carry no length in their
// header; they are not taken, so the search goes on and the decoder never
// stalls on them. Frames that cannot be decoded (a mode and bit-rate pair
// without a Layer II allocation table, a grouped code outside its range)
// are dropped without output.

#include <cstdint>

#include "mpeg/audio/mpeg_audio_header.h"
#include "mpeg/audio/synthesis_filter.h"

class CMpegAudioDecoder {
 public:
  static constexpr int kMaxFrameBytes = 4096;
  static constexpr int kMaxDataBytes = 2048;

  CMpegAudioDecoder();

  // Back to the state after construction: sync window and partial frame
  // dropped, synthesis histories zeroed.
  void Reset();

  // Consumes every input byte; returns the bytes of PCM written to output.
  // When the next frame's PCM does not fit in the room left, the call stops
  // there and returns the bytes written so far: that frame and the rest of
  // the input are lost, and nothing past the returned count is written.
  int Decode(const std::uint8_t* input, int inputBytes, std::uint8_t* output, int capacity);

  // The header of the frame taken last (for inspection and tests).
  const MpegAudioHeader& Header() const { return m_header; }

 private:
  // Decodes the collected frame into m_pcm; returns its PCM bytes, 0 when
  // the frame gives none.
  int DecodeFrame();
  int DecodeLayer1();
  int DecodeLayer2();
  // Runs one synthesis step per sample of `count` and writes the pairs at
  // m_pcm + pair * 2.
  void Synthesize(float (*samples)[3][32], int count, int pair);
  std::uint32_t Bits(int count);

  // Search and collection.
  std::uint32_t m_window = 0;
  int m_windowBytes = 0;
  bool m_haveHeader = false;
  MpegAudioHeader m_header;
  std::uint8_t m_frame[kMaxFrameBytes];
  int m_collected = 0;

  // Bit reader over the audio data of the frame.
  std::uint8_t m_data[kMaxDataBytes];
  int m_dataBits = 0;
  int m_bitPosition = 0;

  // Grouping tables: three levels per code for 3, 5 and 9 levels.
  std::int8_t m_group3[27][3];
  std::int8_t m_group5[125][3];
  std::int8_t m_group9[729][3];

  alignas(16) std::int16_t m_pcm[1152 * 2];
  CSynthesisFilter m_synthesis;
};

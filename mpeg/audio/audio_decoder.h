#pragma once
// CAudioDecoder: turns an audio elementary stream, handed over in blocks of
// any size, into signed 16-bit little-endian stereo PCM (left first) at the
// stream's own sampling rate. Kind 0 decodes AC-3, kind 1 MPEG audio Layers
// I and II (MPEG-1 and the low sampling frequency extension); any other kind
// decodes nothing.
//
// PCM per frame: AC-3 6144 bytes, Layer I 1536, Layer II 4608; Layer III
// frames give none. A mono MPEG stream comes out with the same sample left
// and right; AC-3 of every layout is mixed down to two channels. Neither
// rate nor layout is reported: callers read them from the stream headers.
//
// One thread at a time per object; separate objects share nothing.

#include <cstdint>
#include <memory>

class CAc3Decoder;
class CMpegAudioDecoder;

class CAudioDecoder {
 public:
  static constexpr int kAc3 = 0;
  static constexpr int kMpegAudio = 1;

  explicit CAudioDecoder(int kind);
  ~CAudioDecoder();
  CAudioDecoder(const CAudioDecoder&) = delete;
  CAudioDecoder& operator=(const CAudioDecoder&) = delete;

  int Kind() const { return m_kind; }

  // Decodes inputBytes bytes and writes the PCM of every frame completed in
  // this call at the start of output. Bytes of an unfinished frame stay in
  // the decoder for the next call, so a stream cut anywhere decodes to the
  // same PCM as the whole. Returns the PCM bytes written (a multiple of 4).
  // When a frame's PCM does not fit in the room left, the call stops and
  // returns the bytes written before it (never more than were written):
  // that frame and the rest of the input are lost. A capacity of 0 or less
  // returns 0 at once and the input is lost.
  int Decode(const std::uint8_t* input, int inputBytes, std::uint8_t* output, int capacity);

  // Back to the state after construction; called after a seek, when the
  // next block does not continue the previous one.
  void Reset();

  // AC-3 only: how much of the stream's dynamic range words to apply (0
  // none, the default; 1 all). Kept across Reset.
  void SetDynamicRangeScale(double scale);

 private:
  int m_kind;
  std::unique_ptr<CAc3Decoder> m_ac3;
  std::unique_ptr<CMpegAudioDecoder> m_mpeg;
};

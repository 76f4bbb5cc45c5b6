#pragma once
// PCM helpers of the timeline's sound: turning 8-bit or mono samples into
// 16-bit stereo, changing the sampling rate of 16-bit stereo, and mixing up
// to four 16-bit stereo inputs with volumes. Samples are signed 16-bit
// little-endian, left first; 8-bit samples are unsigned around 128.
//
// Every routine is given the room of its target and never writes beyond it.

#include <cstdint>
#include <vector>

// Converts `bytes` bytes of PCM into 16-bit stereo: mono 8-bit samples b
// become (b - 128) * 256 on both channels (4 bytes out per byte in), mono
// 16-bit samples are doubled (2 per byte), stereo 8-bit samples become
// (b - 128) * 256 (2 per byte); any other form is copied. Only whole input
// samples that fit into `capacity` are converted. Returns the bytes written
// (also through outBytes when given).
int ConvertPcmSamples(const std::uint8_t* source, std::uint8_t* target, int bytes, int channels, int bits,
                      int* outBytes, int capacity);

// Changes the sampling rate of 16-bit stereo by repeating and dropping
// frames: step = target rate / source rate * 1000 (truncated); for each
// source frame, while the running accumulator exceeds 1000 the frame is
// written and 1000 taken off, then the step is added; after the last frame
// of a call that frame is written once more. The accumulator runs on from
// call to call.
class CPcmResampler {
 public:
  // True only when both sample widths are 1 or 2 bytes and both rates are
  // positive; a refused setup leaves the resampler unusable (Resample
  // writes nothing) until one succeeds.
  bool Setup(int sourceRate, int sourceChannels, int sourceBits, int targetRate, int targetChannels, int targetBits);
  // Resamples `bytes` bytes of 16-bit stereo into `target`; the frames that
  // do not fit into `capacity` are dropped. False when not set up.
  bool Resample(const std::uint8_t* source, std::uint8_t* target, int bytes, int* outBytes, int capacity);
  // The most bytes Resample can write for `bytes` bytes of input.
  int MaxOutputBytes(int bytes) const;

  int GetStep() const { return m_step; }
  int GetSourceRate() const { return m_sourceRate; }
  int GetTargetRate() const { return m_targetRate; }

 private:
  int m_sourceRate = 0;
  int m_sourceChannels = 0;
  int m_sourceBits = 0;
  int m_targetRate = 0;
  int m_targetChannels = 0;
  int m_targetBits = 0;
  int m_sourceSampleBytes = 0;
  int m_targetSampleBytes = 0;
  int m_step = 0;
  std::int64_t m_accumulator = 0;
};

// Mixes up to four 16-bit stereo inputs: for every sample position up to
// the longest input, each input that still has data adds sample * volume /
// 100 (truncated) to a sum held within -32767..32767 at every step. One
// input at volume 100 is copied unchanged. The sums run input by input
// over the whole length, eight samples at a time at SIMD level 1.
class CPcmMixer {
 public:
  static constexpr int kMaxInputs = 4;

  void Reset();
  // False for a fifth input, bits other than 16, channels other than 2, a
  // null pointer or 0 bytes.
  bool AddInput(const std::uint8_t* data, int bytes, int volume, int bits, int channels);
  // Writes the mix into `out`, at most `capacity` bytes; false without an
  // input or with a null argument.
  bool Mix(std::uint8_t* out, int* outBytes, int capacity);

  int GetInputCount() const { return m_count; }

 private:
  struct Input {
    const std::uint8_t* data = nullptr;
    int bytes = 0;
    int volume = 100;
  };
  Input m_inputs[kMaxInputs];
  int m_count = 0;
  int m_longest = 0;
  std::vector<std::int16_t> m_sum;
  std::vector<std::int16_t> m_scaled;
};

#pragma once
// CSynthesisFilter: the polyphase subband synthesis filter bank of MPEG audio
// Layers I and II (ISO/IEC 11172-3). Each step turns 32 subband samples per
// channel into 32 PCM samples.
//
// Every output sample is the negative of the standard filter's output (the
// window is stored with inverted sign). Subband samples are in 16-bit units
// (a full-scale subband sample is +-32767), so the outputs are rounded to the
// nearest integer (ties to even) and clipped to 16 bits directly.
//
// The filter keeps, per channel, the last 16 matrixing results (the 1024
// values of the standard's V vector) in a ring; both channels share the
// ring position. Single precision throughout; the matrixing runs as a fast
// 32-point transform.

#include <cstdint>

class CSynthesisFilter {
 public:
  CSynthesisFilter();

  // Zeroes both histories and the ring position.
  void Reset();

  // One synthesis step. samples1 null: one channel, 32 consecutive output
  // samples. Otherwise two channels, 32 interleaved pairs (channel 0 first).
  void Step(const float* samples0, const float* samples1, std::int16_t* output);

  // The window D[i] of the standard, i = 0-511, at its published scale.
  static const double* StandardWindow();

 private:
  // Matrixing of one channel into the V slot at the current ring offset.
  void Matrix(const float* samples, float* v) const;
  // Windowing of one channel; writes 32 samples `stride` apart.
  void Window(const float* v, std::int16_t* output, int stride) const;

  // V vectors of both channels, 1024 values each.
  alignas(16) float m_v[2][1024];
  // Start of the newest 64 values in m_v (a multiple of 64).
  int m_offset = 0;
};

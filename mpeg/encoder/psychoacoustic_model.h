#pragma once
// The psychoacoustic models of the MPEG audio encoder (ISO/IEC 11172-3
// Annex D): each gives, per frame and channel, the signal-to-mask ratio of
// the 32 subbands in dB. One object serves one channel and keeps that
// channel's history between frames.
//
// Model 1: tonal and noise maskers found in a 512-point (Layer I) or
// 1024-point (Layer II) spectrum, decimated and spread over a sub-sampled
// frequency scale with the absolute threshold of hearing.
// Model 2: unpredictability-weighted spreading over partitions of about a
// third of a Bark, once per 384-sample block (Layer I) or twice per frame
// (Layer II).

#include <vector>

class CPsychoModel1 {
 public:
  // layer 1 or 2; sampleRate 32000, 44100 or 48000; bitsPerChannel in
  // kbit/s (96 or more lowers the absolute threshold by 12 dB).
  CPsychoModel1(int layer, int sampleRate, int kbitPerChannel);

  // pcm: the frame's 384 or 1152 samples in 16-bit units; largest: the
  // largest scale factor per subband; limit: subbands used.
  void Compute(const double* pcm, const double* largest, int limit, double* smr);

  struct SFrequency {
    int line;
    double bark;
    double absolute;  // dB
  };
  const std::vector<SFrequency>& Frequencies() const { return m_freq; }
  // The critical-band boundaries (FFT lines) of the layer and sampling
  // frequency: the noise maskers are gathered band by band between them.
  const std::vector<int>& BandBoundaries() const { return m_bandEdges; }

 private:
  int m_layer;
  int m_fftSize;
  int m_lines;
  std::vector<double> m_ring;
  int m_offset = 0;
  std::vector<double> m_window;
  std::vector<SFrequency> m_freq;
  std::vector<int> m_lineToFreq;     // map of a line to the nearest sub-sampled entry
  std::vector<int> m_bandEdges;      // critical-band boundaries (lines)
  std::vector<double> m_threshold;   // global threshold per sub-sampled entry
};

class CPsychoModel2 {
 public:
  CPsychoModel2(int layer, int sampleRate);

  // pcm: the frame's 384 or 1152 samples in 16-bit units; writes 32 ratios.
  void Compute(const double* pcm, double* ratios);

  int SampleRateIndex() const { return m_rateIndex; }
  // The absolute threshold (energy) of an FFT line 0..512.
  double AbsoluteThreshold(int line) const { return m_absolute[static_cast<std::size_t>(line)]; }

 private:
  void Block(const double* fresh, double* ratios);

  int m_layer;
  int m_rateIndex = 0;
  int m_shift, m_span, m_kept;
  std::vector<double> m_saved;
  std::vector<double> m_window;
  std::vector<double> m_absolute;     // 513 lines
  std::vector<int> m_partitionOf;     // line -> partition
  std::vector<double> m_centre;       // partition centre Bark
  std::vector<int> m_lineCount;
  std::vector<double> m_spreading;    // [i * partitions + j]
  std::vector<double> m_norm;
  std::vector<double> m_tmn;
  std::vector<double> m_minSnr;       // per partition, dB
  std::vector<double> m_radius[2], m_phase[2];
  int m_slot = 0;
  std::vector<double> m_previousThreshold;
};

// In-place radix-2 FFT of n (power of two) complex values.
void AudioFft(std::vector<double>& re, std::vector<double>& im);

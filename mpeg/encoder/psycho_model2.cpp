// Psychoacoustic model 2: unpredictability and spreading over partitions.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "mpeg/encoder/psychoacoustic_model.h"

namespace {

constexpr double kBandEdges[27] = {0,    100,  200,  300,  400,  510,  630,  770,  920,   1080,  1270,  1480,  1720, 2000,
                                   2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 25000, 30000};
constexpr double kMinSnr[27] = {20, 20, 20, 20, 20, 17, 15, 10, 7, 4.4, 4.5, 4.5, 4.5, 4.5,
                                4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 3.5, 3.5, 3.5};

double LineBark(double hz) {
  for (int b = 0; b < 26; ++b) {
    if (hz < kBandEdges[b + 1]) return b + (hz - kBandEdges[b]) / (kBandEdges[b + 1] - kBandEdges[b]);
  }
  return 26.0;
}

// The threshold in quiet of an FFT line as an energy at the model's scale
// (16-bit input, unscaled 1024-point transform).
double QuietEnergy(int line, double sampleRate) {
  if (line >= 511) return 6.0777e13;
  const double k = std::max(line, 1) * sampleRate / 1024.0 / 1000.0;
  double db = 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) + 0.001 * k * k * k * k;
  db = std::min(db + 41.5, 137.8);
  return std::pow(10.0, db / 10.0);
}

}  // namespace

CPsychoModel2::CPsychoModel2(int layer, int sampleRate) : m_layer(layer == 1 ? 1 : 2) {
  m_rateIndex = sampleRate == 44100 ? 1 : sampleRate == 48000 ? 2 : 0;
  const double fs = m_rateIndex == 1 ? 44100.0 : m_rateIndex == 2 ? 48000.0 : 32000.0;
  if (m_layer == 1) {
    m_shift = 384, m_span = 1024, m_kept = 576;
  } else {
    m_shift = 576, m_span = 1056, m_kept = 480;
  }
  m_saved.assign(static_cast<std::size_t>(m_span), 0.0);
  m_window.resize(1024);
  for (int i = 0; i < 1024; ++i) m_window[static_cast<std::size_t>(i)] = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * (i - 0.5) / 1024.0));
  m_absolute.resize(513);
  for (int i = 0; i <= 512; ++i) m_absolute[static_cast<std::size_t>(i)] = QuietEnergy(i, fs);
  if (m_rateIndex == 0) {
    const int lines[5] = {0, 1, 2, 10, 100};
    const double values[5] = {1.0156e10, 3.3708e7, 3.9878e6, 1.0858e5, 4872.34};
    for (int i = 0; i < 5; ++i) m_absolute[static_cast<std::size_t>(lines[i])] = values[i];
  }
  // Partitions of about a third of a Bark.
  m_partitionOf.resize(513);
  double first = -1.0;
  std::vector<double> barkSum;
  for (int i = 0; i <= 512; ++i) {
    const double z = LineBark(i * fs / 1024.0);
    if (first < 0 || z > first + 0.33) {
      first = z;
      barkSum.push_back(0.0);
      m_lineCount.push_back(0);
    }
    m_partitionOf[static_cast<std::size_t>(i)] = static_cast<int>(barkSum.size()) - 1;
    barkSum.back() += z;
    ++m_lineCount.back();
  }
  const std::size_t parts = barkSum.size();
  m_centre.resize(parts);
  m_tmn.resize(parts);
  m_minSnr.resize(parts);
  for (std::size_t p = 0; p < parts; ++p) {
    m_centre[p] = barkSum[p] / m_lineCount[p];
    m_tmn[p] = std::max(15.5 + m_centre[p], 24.5);
    m_minSnr[p] = kMinSnr[std::clamp(static_cast<int>(std::lround(m_centre[p])), 0, 26)];
  }
  m_spreading.assign(parts * parts, 0.0);
  m_norm.assign(parts, 0.0);
  for (std::size_t i = 0; i < parts; ++i) {
    for (std::size_t j = 0; j < parts; ++j) {
      const double x = 1.05 * (m_centre[i] - m_centre[j]);
      const double t2 = (x >= 0.5 && x <= 2.5) ? 8.0 * ((x - 0.5) * (x - 0.5) - 2.0 * (x - 0.5)) : 0.0;
      const double t3 = 15.811389 + 7.5 * (x + 0.474) - 17.5 * std::sqrt(1.0 + (x + 0.474) * (x + 0.474));
      const double w = t3 <= -100.0 ? 0.0 : std::pow(10.0, (t2 + t3) / 10.0);
      m_spreading[i * parts + j] = w;
      m_norm[i] += w;
    }
  }
  for (int s = 0; s < 2; ++s) {
    m_radius[s].assign(513, 0.0);
    m_phase[s].assign(513, 0.0);
  }
  m_previousThreshold.assign(513, 60802371420160.0);
}

void CPsychoModel2::Compute(const double* pcm, double* ratios) {
  if (m_layer == 1) {
    Block(pcm, ratios);
    return;
  }
  double second[32];
  Block(pcm, ratios);
  Block(pcm + 576, second);
  for (int k = 0; k < 32; ++k) ratios[k] = std::max(ratios[k], second[k]);
}

void CPsychoModel2::Block(const double* fresh, double* ratios) {
  // Keep the tail of the saved block in front, add the new samples behind.
  std::copy(m_saved.end() - m_kept, m_saved.end(), m_saved.begin());
  std::copy(fresh, fresh + (m_span - m_kept), m_saved.begin() + m_kept);
  std::vector<double> re(1024), im(1024, 0.0);
  for (std::size_t i = 0; i < 1024; ++i) re[i] = m_saved[i] * m_window[i];
  AudioFft(re, im);
  m_slot ^= 1;
  std::vector<double>& r1 = m_radius[m_slot];       // previous block
  std::vector<double>& f1 = m_phase[m_slot];
  std::vector<double>& r2 = m_radius[m_slot ^ 1];   // one before; overwritten with the new block
  std::vector<double>& f2 = m_phase[m_slot ^ 1];
  std::vector<double> energy(513), c(513);
  for (std::size_t i = 0; i <= 512; ++i) {
    double e = re[i] * re[i] + im[i] * im[i];
    double phase = std::atan2(im[i], re[i]);
    if (e <= 0.0005) {
      e = 0.0005;
      phase = 0.0;
    }
    energy[i] = e;
    const double r = std::sqrt(e);
    const double rPred = 2.0 * r1[i] - r2[i];
    const double fPred = 2.0 * f1[i] - f2[i];
    const double dx = r * std::cos(phase) - rPred * std::cos(fPred);
    const double dy = r * std::sin(phase) - rPred * std::sin(fPred);
    const double denominator = r + std::fabs(rPred);
    c[i] = denominator != 0.0 ? std::sqrt(dx * dx + dy * dy) / denominator : 0.0;
    r2[i] = r;
    f2[i] = phase;
  }
  // The newest block now sits in the one-before slot; the next call's swap
  // makes it the previous block.
  const std::size_t parts = m_centre.size();
  std::vector<double> eb(parts, 0.0), cb(parts, 0.0);
  for (std::size_t i = 0; i <= 512; ++i) {
    const auto p = static_cast<std::size_t>(m_partitionOf[i]);
    eb[p] += energy[i];
    cb[p] += energy[i] * c[i];
  }
  std::vector<double> noiseAllowed(parts, 0.0);
  for (std::size_t i = 0; i < parts; ++i) {
    double ecb = 0, ct = 0;
    for (std::size_t j = 0; j < parts; ++j) {
      const double w = m_spreading[j * parts + i];
      ecb += w * eb[j];
      ct += w * cb[j];
    }
    double cbb = ecb != 0.0 ? ct / ecb : 0.0;
    cbb = std::clamp(cbb, 0.05, 0.5);
    const double t = -0.434294482 * std::log(cbb) - 0.301029996;
    const double snr = std::max(t * m_tmn[i] + (1.0 - t) * 5.5, m_minSnr[i]);
    const double denominator = m_norm[i] * m_lineCount[i];
    noiseAllowed[i] = (ecb != 0.0 && denominator != 0.0) ? ecb * std::pow(10.0, -snr / 10.0) / denominator : 0.0;
  }
  std::vector<double> threshold(513);
  for (std::size_t i = 0; i <= 512; ++i) {
    double thr = std::max(noiseAllowed[static_cast<std::size_t>(m_partitionOf[i])], m_absolute[i]);
    if (m_layer == 1) thr = std::max(std::min(thr, m_previousThreshold[i]), 0.00316 * thr);
    m_previousThreshold[i] = 32.0 * thr;
    threshold[i] = thr;
  }
  for (int k = 0; k < 32; ++k) {
    double sumEnergy = 0, sumThreshold = 0, minThreshold = 1e300;
    for (int i = 16 * k; i <= 16 * k + 16; ++i) {
      sumEnergy += energy[static_cast<std::size_t>(i)];
      sumThreshold += threshold[static_cast<std::size_t>(i)];
      minThreshold = std::min(minThreshold, threshold[static_cast<std::size_t>(i)]);
    }
    ratios[k] = k <= 12 ? 10.0 * std::log10(sumEnergy / (17.0 * minThreshold))
                        : 10.0 * std::log10(sumEnergy / sumThreshold);
  }
}

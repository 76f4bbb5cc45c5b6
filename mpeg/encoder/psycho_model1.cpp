// Psychoacoustic model 1: maskers from the spectrum, spread over a
// sub-sampled frequency scale.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "mpeg/encoder/psychoacoustic_model.h"

namespace {

constexpr double kFloorDb = -200.0;

double Bark(double hz) { return 13.0 * std::atan(0.00076 * hz) + 3.5 * std::atan((hz / 7500.0) * (hz / 7500.0)); }

// Threshold in quiet (dB, full scale = 96 dB), capped where the curve
// leaves the audible range.
double QuietThreshold(double hz) {
  const double k = hz / 1000.0;
  const double t = 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) + 0.001 * k * k * k * k;
  return std::min(t, 68.0);
}

double Power(double db) { return std::pow(10.0, db / 10.0); }
double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-20)); }

// The critical-band boundaries of ISO/IEC 11172-3 Annex D (tables D.2a to
// D.2f), as FFT lines: Layer I (512-point FFT) and Layer II (1024-point
// FFT) at 32, 44.1 and 48 kHz. Band b holds the lines from entry b up to
// the line before entry b + 1.
constexpr int kLayer1Bands32[] = {1,  3,  5,  7,  9,  11, 13, 15,  18,  21,  24,  27,
                                  32, 37, 44, 52, 62, 74, 88, 104, 124, 148, 184, 240};
constexpr int kLayer1Bands44[] = {1,  2,  3,  5,  6,  8,  9,  11, 13,  15,  17,  20,  23,
                                  27, 32, 37, 45, 52, 62, 74, 88, 108, 132, 180, 232};
constexpr int kLayer1Bands48[] = {1,  2,  3,  4,  5,  6,  7,  9,  10, 12,  14,  16,  19,
                                  21, 25, 29, 35, 41, 50, 58, 68, 82, 100, 124, 164, 216};
constexpr int kLayer2Bands32[] = {1,  3,  6,  10, 13, 17,  21,  25,  30,  35,  41,  47, 54,
                                  64, 74, 88, 104, 124, 148, 176, 208, 248, 296, 368, 480};
constexpr int kLayer2Bands44[] = {1,  2,  3,  5,  7,  10, 13, 16,  19,  22,  26,  30,  35, 40,
                                  46, 54, 64, 76, 90, 104, 124, 148, 176, 216, 264, 360, 464};
constexpr int kLayer2Bands48[] = {1,  2,  3,  5,  7,  9,  12, 14,  17,  20,  24,  27,  32, 37,
                                  42, 50, 58, 70, 82, 100, 116, 136, 164, 200, 248, 328, 432};

template <std::size_t N>
std::vector<int> Bands(const int (&table)[N]) {
  return std::vector<int>(table, table + N);
}

// The table of a layer and sampling frequency; rates other than 32 and 48
// kHz take the 44.1 kHz table.
std::vector<int> CriticalBandBoundaries(int layer, int sampleRate) {
  if (layer == 1) {
    return sampleRate == 48000 ? Bands(kLayer1Bands48) : sampleRate == 32000 ? Bands(kLayer1Bands32)
                                                                            : Bands(kLayer1Bands44);
  }
  return sampleRate == 48000 ? Bands(kLayer2Bands48) : sampleRate == 32000 ? Bands(kLayer2Bands32)
                                                                          : Bands(kLayer2Bands44);
}

}  // namespace

void AudioFft(std::vector<double>& re, std::vector<double>& im) {
  const std::size_t n = re.size();
  // Twiddle factors of the largest size used so far; smaller transforms
  // take every (largest / n)-th entry.
  static thread_local std::vector<double> cosTable, sinTable;
  if (cosTable.size() < n / 2 || (cosTable.size() * 2) % n != 0) {
    cosTable.resize(n / 2);
    sinTable.resize(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
      cosTable[k] = std::cos(-2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
      sinTable[k] = std::sin(-2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    }
  }
  const std::size_t tableSize = cosTable.size() * 2;
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t stride = tableSize / len;
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        const double wr = cosTable[k * stride], wi = sinTable[k * stride];
        const std::size_t a = i + k, b = i + k + len / 2;
        const double xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - xr;
        im[b] = im[a] - xi;
        re[a] += xr;
        im[a] += xi;
      }
    }
  }
}

CPsychoModel1::CPsychoModel1(int layer, int sampleRate, int kbitPerChannel)
    : m_layer(layer == 1 ? 1 : 2), m_fftSize(layer == 1 ? 512 : 1024), m_lines(m_fftSize / 2) {
  m_ring.assign(m_layer == 1 ? 640 : 1408, 0.0);
  m_window.resize(static_cast<std::size_t>(m_fftSize));
  for (int i = 0; i < m_fftSize; ++i) {
    m_window[static_cast<std::size_t>(i)] =
        std::sqrt(8.0 / 3.0) * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / m_fftSize)) / m_fftSize;
  }
  // Sub-sampled frequencies: every line at first, then every 2nd, 4th and
  // (Layer II) 8th line up to the top of the coded range.
  int last;
  if (m_layer == 1) {
    last = sampleRate == 48000 ? 224 : sampleRate == 32000 ? 248 : 240;
  } else {
    last = sampleRate == 48000 ? 448 : sampleRate == 32000 ? 496 : 480;
  }
  const double lowerBy = kbitPerChannel >= 96 ? 12.0 : 0.0;
  for (int line = 1; line <= last;) {
    const double hz = static_cast<double>(line) * sampleRate / m_fftSize;
    m_freq.push_back({line, Bark(hz), QuietThreshold(hz) - lowerBy});
    const int step = line < 48 ? 1 : line < 96 ? 2 : (line < 192 || m_layer == 1) ? 4 : 8;
    line += step;
  }
  m_lineToFreq.assign(static_cast<std::size_t>(m_lines), static_cast<int>(m_freq.size()) - 1);
  std::size_t f = 0;
  for (int line = 0; line < m_lines; ++line) {
    while (f + 1 < m_freq.size() && m_freq[f + 1].line <= line) ++f;
    m_lineToFreq[static_cast<std::size_t>(line)] = static_cast<int>(f);
  }
  m_bandEdges = CriticalBandBoundaries(m_layer, sampleRate);
  m_threshold.assign(m_freq.size(), 0.0);
}

void CPsychoModel1::Compute(const double* pcm, const double* largest, int limit, double* smr) {
  const int frame = m_layer == 1 ? 384 : 1152;
  const int ringSize = static_cast<int>(m_ring.size());
  for (int i = 0; i < frame; ++i) m_ring[static_cast<std::size_t>((m_offset + i) % ringSize)] = pcm[i] / 32768.0;
  std::vector<double> re(static_cast<std::size_t>(m_fftSize)), im(static_cast<std::size_t>(m_fftSize), 0.0);
  const int start = m_offset + (m_layer == 1 ? 448 : 1216);
  for (int i = 0; i < m_fftSize; ++i) {
    re[static_cast<std::size_t>(i)] =
        m_ring[static_cast<std::size_t>((start + i) % ringSize)] * m_window[static_cast<std::size_t>(i)];
  }
  m_offset = (m_offset + frame) % ringSize;
  AudioFft(re, im);

  std::vector<double> level(static_cast<std::size_t>(m_lines));
  for (int k = 0; k < m_lines; ++k) {
    const auto u = static_cast<std::size_t>(k);
    level[u] = Db(re[u] * re[u] + im[u] * im[u]) + 90.309;
  }
  const int perBand = m_lines / 32;
  double subbandLevel[32];
  for (int sb = 0; sb < 32; ++sb) {
    double sum = 1e-20;
    for (int k = sb * perBand; k < (sb + 1) * perBand; ++k) sum += Power(level[static_cast<std::size_t>(k)]);
    subbandLevel[sb] = Db(sum);
  }

  // Tonal components.
  std::vector<double> x = level;
  struct SMasker {
    int line;
    double level;
    bool tonal;
  };
  std::vector<SMasker> tonal;
  const int top = m_layer == 1 ? 250 : 500;
  std::vector<char> isTonal(static_cast<std::size_t>(m_lines), 0);
  for (int k = 2; k < top && k + 1 < m_lines; ++k) {
    const auto u = static_cast<std::size_t>(k);
    if (!(x[u] > x[u - 1] && x[u] >= x[u + 1])) continue;
    int range;
    if (k < 3 || k > top) range = 0;
    else if (k < 63) range = 2;
    else if (k < 127) range = 3;
    else if (k < 255 || m_layer == 1) range = 6;
    else range = 12;
    bool ok = true;
    for (int j = 2; j <= range && ok; ++j) {
      if (k + j < m_lines && x[u] - x[u + static_cast<std::size_t>(j)] < 7.0) ok = false;
      if (k - j >= 0 && x[u] - x[u - static_cast<std::size_t>(j)] < 7.0) ok = false;
    }
    if (!ok) continue;
    const double sum = Power(x[u - 1]) + Power(x[u]) + Power(x[u + 1]);
    tonal.push_back({k, Db(sum), true});
    isTonal[u] = 1;
    for (int j = -std::max(range, 1); j <= std::max(range, 1); ++j) {
      if (k + j >= 0 && k + j < m_lines) x[static_cast<std::size_t>(k + j)] = kFloorDb;
    }
  }
  // Noise components per critical band.
  std::vector<SMasker> noise;
  for (std::size_t b = 0; b + 1 < m_bandEdges.size(); ++b) {
    const int lo = m_bandEdges[b], hi = std::min(m_bandEdges[b + 1], m_lines);
    double sum = 0, weighted = 0;
    for (int k = lo; k < hi; ++k) {
      const auto u = static_cast<std::size_t>(k);
      if (isTonal[u] || x[u] <= kFloorDb) continue;
      const double p = Power(x[u]);
      sum += p;
      weighted += p * k;
      x[u] = kFloorDb;
    }
    if (hi <= lo) continue;
    int centre = sum > 0 ? static_cast<int>(std::lround(weighted / sum)) : (lo + hi) / 2;
    centre = std::clamp(centre, 0, m_lines - 2);
    if (isTonal[static_cast<std::size_t>(centre)]) centre += isTonal[static_cast<std::size_t>(centre + 1)] ? 1 : -1;
    centre = std::max(centre, 0);
    if (sum > 0) noise.push_back({centre, Db(sum), false});
  }
  // Decimation.
  std::vector<SMasker> maskers;
  auto audible = [&](const SMasker& m) {
    return m.level >= m_freq[static_cast<std::size_t>(m_lineToFreq[static_cast<std::size_t>(m.line)])].absolute;
  };
  std::vector<SMasker> keptTonal;
  for (const SMasker& m : tonal) {
    if (!audible(m)) continue;
    if (!keptTonal.empty()) {
      SMasker& prev = keptTonal.back();
      const double dz = m_freq[static_cast<std::size_t>(m_lineToFreq[static_cast<std::size_t>(m.line)])].bark -
                        m_freq[static_cast<std::size_t>(m_lineToFreq[static_cast<std::size_t>(prev.line)])].bark;
      if (dz < 0.5) {
        if (m.level > prev.level) prev = m;
        continue;
      }
    }
    keptTonal.push_back(m);
  }
  for (const SMasker& m : keptTonal) maskers.push_back(m);
  for (const SMasker& m : noise) {
    if (audible(m)) maskers.push_back(m);
  }
  // Global masking threshold.
  for (std::size_t i = 0; i < m_freq.size(); ++i) {
    const double zi = m_freq[i].bark;
    double sum = Power(m_freq[i].absolute);
    for (const SMasker& m : maskers) {
      const double zj = m_freq[static_cast<std::size_t>(m_lineToFreq[static_cast<std::size_t>(m.line)])].bark;
      const double dz = zi - zj;
      if (dz < -3.0 || dz >= 8.0) continue;
      const double X = m.level;
      const double av = m.tonal ? -6.025 - 0.275 * zj : -2.025 - 0.175 * zj;
      double vf;
      if (dz < -1.0) vf = 17.0 * (dz + 1.0) - (0.4 * X + 6.0);
      else if (dz < 0.0) vf = (0.4 * X + 6.0) * dz;
      else if (dz < 1.0) vf = -17.0 * dz;
      else vf = -(dz - 1.0) * (17.0 - 0.15 * X) - 17.0;
      sum += Power(X + av + vf);
    }
    m_threshold[i] = Db(sum);
  }
  // Minimum mask and ratio per subband.
  for (int sb = 0; sb < 32; ++sb) {
    double minimum = 1e9;
    if (sb < limit || m_layer == 1) {
      for (std::size_t i = 0; i < m_freq.size(); ++i) {
        if (m_freq[i].line / perBand == sb) minimum = std::min(minimum, m_threshold[i]);
      }
    }
    if (minimum > 1e8) minimum = m_freq.back().absolute;
    const double scaleLevel = 20.0 * std::log10(std::max(largest[sb] * 32768.0, 1e-20)) - 10.0;
    smr[sb] = std::max(scaleLevel, subbandLevel[sb]) - minimum;
  }
}

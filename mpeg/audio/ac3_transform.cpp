// AC-3 rematrixing, inverse transform with windowing and overlap, and the
// down-mix of every channel layout to 16-bit stereo.
#include <cmath>
#include <cstring>

#include "mpeg/audio/ac3_decoder.h"
#include "mpeg/audio/ac3_tables.h"

namespace {

// Rounds in the current rounding mode, by default ties to even, so 2.5 gives 2. The limits are
// tested before the cast, because converting a double outside the int16 range is undefined.
inline std::int16_t RoundClip(double value) {
  const double rounded = std::nearbyint(value);
  if (rounded >= 32767.0) return 32767;
  if (rounded <= -32768.0) return -32768;
  return static_cast<std::int16_t>(rounded);
}

// The second-order low-pass the surround channels pass through before they
// are mixed in phase opposition.
constexpr double kSurroundB0 = 0.12531781;
// A1 is added and A2 subtracted in the recursion. The gain at zero frequency is 4 x B0 / (1 - A1 +
// A2) = 0.50127124 / 0.50127124 = 1, so changing one coefficient alone also shifts the surround
// level.
constexpr double kSurroundA1 = 0.77997062;
constexpr double kSurroundA2 = 0.28124186;

constexpr double kCentreLevels[4] = {0.2928, 0.2468, 0.2071, 0.2468};

}  // namespace

// Fills the tables that Fft and TransformSlot read, so it must run before either. The twiddle
// angles are pi / M x (k + 1/8) for M = 256 and 128: the 1/8 is half of the DCT-IV's constant
// phase, which lets one table serve both the pre- and the post-twiddle.
void CAc3Decoder::ResetTransform() {
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 128; ++k) {
    m_cos1[k] = std::cos(2.0 * pi * (8 * k + 1) / 4096.0);
    m_sin1[k] = std::sin(2.0 * pi * (8 * k + 1) / 4096.0);
  }
  for (int k = 0; k < 64; ++k) {
    m_cos2[k] = std::cos(2.0 * pi * (8 * k + 1) / 2048.0);
    m_sin2[k] = std::sin(2.0 * pi * (8 * k + 1) / 2048.0);
  }
  // Stage s needs 2^s factors whatever the FFT size, so the 64-point transform shares the first
  // six stages.
  for (int s = 0; s < 7; ++s) {
    const double t = -2.0 * pi / (1 << (s + 1));
    for (int j = 0; j < (1 << s); ++j) {
      m_twiddleRe[s][j] = std::cos(j * t);
      m_twiddleIm[s][j] = std::sin(j * t);
    }
  }
  for (int i = 0; i < 128; ++i) {
    int r = 0;
    // Mirrors the seven index bits: 1 becomes 64 and 3 becomes 96.
    for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
    m_reverse128[i] = r;
  }
  for (int i = 0; i < 64; ++i) {
    int r = 0;
    for (int b = 0; b < 6; ++b) r |= ((i >> b) & 1) << (5 - b);
    m_reverse64[i] = r;
  }
  std::memset(m_delay, 0, sizeof(m_delay));
  m_surroundX1 = m_surroundX2 = m_surroundY1 = m_surroundY2 = 0.0;
}

// Works in place and unscaled, on 128 points for bits = 7 and 64 for bits = 6; other sizes have no
// reversal table.
void CAc3Decoder::Fft(double* re, double* im, int bits) const {
  const int n = 1 << bits;
  const int* reverse = bits == 7 ? m_reverse128 : m_reverse64;
  for (int i = 0; i < n; ++i) {
    const int r = reverse[i];
    if (r > i) {
      std::swap(re[i], re[r]);
      std::swap(im[i], im[r]);
    }
  }
  for (int s = 0; s < bits; ++s) {
    const int half = 1 << s;
    const double* twRe = m_twiddleRe[s];
    const double* twIm = m_twiddleIm[s];
    for (int base = 0; base < n; base += 2 * half) {
      for (int j = 0; j < half; ++j) {
        const int a = base + j;
        const int b = a + half;
        const double br = re[b] * twRe[j] - im[b] * twIm[j];
        const double bi = re[b] * twIm[j] + im[b] * twRe[j];
        re[b] = re[a] - br;
        im[b] = im[a] - bi;
        re[a] += br;
        im[a] += bi;
      }
    }
  }
}

namespace {

// u[j] = sum_k x[k * step] cos(pi / M (j + 1/2)(k + 1/2)), j, k = 0..M-1
// (a DCT-IV of size M = 2L) through one complex FFT of L points:
// pre-twiddle, FFT, post-twiddle.
template <typename FftFn>
void DctIv(const double* x, int step, int m, const double* cosTable, const double* sinTable, FftFn fft, double* u) {
  const int l = m / 2;
  double re[128];
  double im[128];
  for (int q = 0; q < l; ++q) {
    // Even inputs in rising order pair with odd ones in falling order: for M = 256, q = 0 takes
    // x[0] and x[255], q = 127 takes x[254] and x[1].
    const double a = x[(2 * q) * step];
    const double b = x[(m - 1 - 2 * q) * step];
    // (a + ib)(cos - i sin)
    re[q] = a * cosTable[q] + b * sinTable[q];
    im[q] = b * cosTable[q] - a * sinTable[q];
  }
  fft(re, im);
  for (int p = 0; p < l; ++p) {
    const double sr = re[p] * cosTable[p] + im[p] * sinTable[p];
    const double si = im[p] * cosTable[p] - re[p] * sinTable[p];
    u[2 * p] = sr;
    u[m - 1 - 2 * p] = -si;
  }
}

}  // namespace

// Needs one call per slot and block in stream order, since the delay line carries half of each
// block into the next. Rematrixing has to come first, because the coefficients are overwritten
// with samples.
void CAc3Decoder::TransformSlot(int slot, bool shortBlocks) {
  const double* w = ac3::Window();
  double* coef = m_coef[slot];
  double* delay = m_delay[slot];
  double y[512];
  if (!shortBlocks) {
    double u[256];
    DctIv(coef, 1, 256, m_cos1, m_sin1, [this](double* re, double* im) { Fft(re, im, 7); }, u);
    // The 256 values unfold by symmetry into 512 windowed samples: u[128..255] fill the first
    // half, u[0..127] the second. The second half reads the window backwards through 511 - n.
    for (int n = 0; n < 128; ++n) y[n] = -w[n] * u[n + 128];
    for (int n = 128; n < 256; ++n) y[n] = w[n] * u[383 - n];
    for (int n = 256; n < 384; ++n) y[n] = w[511 - n] * u[383 - n];
    for (int n = 384; n < 512; ++n) y[n] = w[511 - n] * u[n - 384];
  } else {
    double u1[128];
    double u2[128];
    auto fft64 = [this](double* re, double* im) { Fft(re, im, 6); };
    // Even bins belong to the first short transform, odd bins to the second. The second fills
    // y[256..511] alone, so it is heard through the delay line with the next block.
    DctIv(coef, 2, 128, m_cos2, m_sin2, fft64, u1);
    DctIv(coef + 1, 2, 128, m_cos2, m_sin2, fft64, u2);
    for (int n = 0; n < 128; ++n) y[n] = -w[n] * u1[n];
    for (int n = 128; n < 256; ++n) y[n] = w[n] * u1[255 - n];
    for (int n = 0; n < 128; ++n) y[256 + n] = w[255 - n] * u2[127 - n];
    for (int n = 128; n < 256; ++n) y[256 + n] = w[255 - n] * u2[n - 128];
  }
  for (int n = 0; n < 256; ++n) {
    coef[n] = 2.0 * (y[n] + delay[n]);
    delay[n] = y[256 + n];
  }
}

void CAc3Decoder::Rematrix() {
  // Rematrix flags not re-sent keep their values from the previous block.
  if (m_bsi.acmod != 2) return;
  static constexpr int kStart[4] = {13, 25, 37, 61};
  static constexpr int kEnd[4] = {25, 37, 61, 253};
  int bands = 4;
  int lastEnd = 253;
  if (m_blk.cplinu) {
    // Coupling limits rematrixing to the bins below 12 x cplbegf + 37: cplbegf = 1 gives three
    // bands, the last being bins 37-48, and cplbegf = 0 gives two, ending at bin 36.
    bands = m_blk.cplbegf > 2 ? 4 : (m_blk.cplbegf > 0 ? 3 : 2);
    lastEnd = 12 * m_blk.cplbegf + 37;
  }
  double* a = m_coef[0];
  double* b = m_coef[1];
  for (int band = 0; band < bands; ++band) {
    if (!m_blk.rematflg[band]) continue;
    const int end = band == bands - 1 ? lastEnd : kEnd[band];
    for (int bin = kStart[band]; bin < end; ++bin) {
      const double left = a[bin] + b[bin];
      const double right = a[bin] - b[bin];
      a[bin] = left;
      b[bin] = right;
    }
  }
}

// block must be 0-5, as each fills 512 of the 3072 values in m_pcm.
void CAc3Decoder::MixBlock(int block, int acmod, int lfeon, int cmixlev) {
  const double g = kOutputGain * 32767.0;
  std::int16_t* out = m_pcm + block * 512;
  const double* s0 = m_coef[0];
  const double* s1 = m_coef[1];
  const double* s2 = m_coef[2];
  const double* s3 = m_coef[3];
  const double* s4 = m_coef[4];
  const double* lfe = m_coef[5];
  const double clev = kCentreLevels[cmixlev & 3];
  // Must run once per sample pair in time order; its history lives in the object and continues
  // across calls.
  auto surround = [this](double u) {
    const double y =
        kSurroundB0 * (u + 2.0 * m_surroundX1 + m_surroundX2) + kSurroundA1 * m_surroundY1 - kSurroundA2 * m_surroundY2;
    m_surroundX2 = m_surroundX1;
    m_surroundX1 = u;
    m_surroundY2 = m_surroundY1;
    m_surroundY1 = y;
    return y;
  };
  for (int n = 0; n < 256; ++n) {
    double left = 0.0;
    double right = 0.0;
    switch (acmod) {
      case 0:
      case 1:
        left = right = 0.7071 * s0[n];
        break;
      case 2:
        left = s0[n];
        right = s1[n];
        break;
      case 3:
        left = 0.4143 * s0[n] + clev * s1[n];
        right = 0.4143 * s2[n] + clev * s1[n];
        break;
      case 4: {
        const double s = surround(s2[n]);
        left = 0.5857 * s0[n] - 0.4143 * s;
        right = 0.5857 * s1[n] + 0.4143 * s;
        break;
      }
      // The centre weight is fixed here; cmixlev acts in layout 3 alone.
      case 5: {
        const double s = surround(s3[n]);
        left = 0.4143 * s0[n] + 0.2928 * (s1[n] - s);
        right = 0.4143 * s2[n] + 0.2928 * (s1[n] + s);
        break;
      }
      case 6: {
        const double s = surround(s2[n] + s3[n]);
        left = 0.4143 * s0[n] - 0.2928 * s;
        right = 0.4143 * s1[n] + 0.2928 * s;
        break;
      }
      // Takes acmod 7 and any value not listed, and is the one case that mixes in the LFE slot.
      default: {
        const double s = surround(s3[n] + s4[n]);
        const double e = lfeon ? lfe[n] : 0.0;
        left = 0.3204 * s0[n] + 0.2265 * (s1[n] + e - s);
        right = 0.3204 * s2[n] + 0.2265 * (s1[n] + e + s);
        break;
      }
    }
    out[2 * n] = RoundClip(left * g);
    out[2 * n + 1] = RoundClip(right * g);
  }
}

#include "mpeg/encoder/audio_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>

#include "mpeg/audio/synthesis_filter.h"
#include "mpeg/encoder/mpeg_bit_writer.h"
#include "mpeg/encoder/psychoacoustic_model.h"

namespace {

constexpr int kSampleRates[3] = {44100, 48000, 32000};
// SNR (dB) of the quantisation classes of the shared class list (index 0:
// no allocation).
constexpr double kClassSnr[18] = {0.00,  7.00,  11.00, 16.00, 20.84, 25.28, 31.59, 37.75, 43.84,
                                  49.89, 55.93, 61.96, 67.98, 74.01, 80.03, 86.05, 92.01, 98.01};

struct SFilterTables {
  double window[512];    // analysis window C[i]
  // The matrixing by columns: columns[i][k] = cos((2k + 1)(16 - i) pi / 64)
  // to nine decimals.
  double columns[64][32];
  // Scale factors by index, falling by a cube root of two per step: scale[0] is 2.0, scale[3] is
  // 1.0, scale[6] is 0.5. A smaller index therefore means a larger factor, which the min calls on
  // indices below rely on.
  double scale[64];
  SFilterTables() {
    // The analysis window is the synthesis window D[i] / 32.
    const double* d = CSynthesisFilter::StandardWindow();
    for (int i = 0; i < 512; ++i) window[i] = d[i] / 32.0;
    for (int k = 0; k < 32; ++k) {
      for (int i = 0; i < 64; ++i) {
        // Scaled by 1e9 here so that the next line can round to nine decimals, halves away from
        // zero, with the sign handled apart so that positive and negative values round alike.
        const double v = std::cos((2 * k + 1) * (16 - i) * std::numbers::pi / 64.0) * 1e9;
        columns[i][k] = (v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)) / 1e9;
      }
    }
    for (int i = 0; i < 63; ++i) scale[i] = std::pow(2.0, 1.0 - i / 3.0);
    // Index 63 marks a band that carries nothing. The value is tiny but not zero, and ScaleIndexOf
    // starts its search at 62, so a measured peak never gets this index.
    scale[63] = 1e-20;
  }
};

// The tables are built on the first call and shared by every encoder. The language makes the
// initialisation of a local static thread-safe, and the tables are const afterwards.
const SFilterTables& Tables() {
  static const SFilterTables tables;
  return tables;
}

// Layer I allocation n (1..14) as an index of the shared class list.
int LayerOneClass(int n) { return n == 0 ? 0 : n == 1 ? 1 : n == 2 ? 3 : n + 3; }

// Finds the smallest factor that still covers the value, searching from the small end. For 0.9,
// scale[4] (about 0.794) is too small and scale[3] (1.0) fits, so the result is 3. A silent band
// gives 62.
int ScaleIndexOf(double value) {
  const double* scale = Tables().scale;
  for (int j = 62; j >= 0; --j) {
    if (scale[j] >= value) return j;
  }
  // Reached when the value exceeds even the largest factor, 2.0; dividing by that factor then
  // gives more than 1.
  return 0;
}

// Sorts the difference of two successive scale factor indices into five classes: -3 and below, -2
// to -1, 0, 1 to 2, 3 and above. The result is a row or column of kPatterns.
int TransmissionClass(int d) { return d <= -3 ? 0 : d < 0 ? 1 : d == 0 ? 2 : d < 3 ? 3 : 4; }

// The row is the class of first minus second index, the column that of second minus third. Each
// hex digit names the part whose factor the first, second or third part will use; 4 stands for the
// smaller index of the first and third. No pattern gives a part a larger index than its own, so
// the factor used still covers its peak.
constexpr int kPatterns[5][5] = {{0x123, 0x122, 0x122, 0x133, 0x123},
                                 {0x113, 0x111, 0x111, 0x444, 0x113},
                                 {0x111, 0x111, 0x111, 0x333, 0x113},
                                 {0x222, 0x222, 0x222, 0x333, 0x123},
                                 {0x123, 0x122, 0x122, 0x133, 0x123}};
// Indexed by the selection value, not by the pattern: 0 sends three factors, 1 and 3 send two, 2
// sends one.
constexpr int kFactorsSent[4] = {3, 2, 1, 2};

// Feeds the low `bits` bits of value into the running CRC, highest bit first. The state is passed
// by reference, so a chain of calls gives the same result as one long bit string.
void Crc16(std::uint16_t& crc, std::uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    const bool top = (crc & 0x8000) != 0;
    const bool bit = ((value >> i) & 1) != 0;
    crc = static_cast<std::uint16_t>(crc << 1);
    // The polynomial is applied when the bit shifted out differs from the incoming bit. From
    // 0xFFFF, a 1 bit gives 0xFFFE and a 0 bit gives 0x7FFB.
    if (top != bit) crc ^= 0x8005;
  }
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the model
// classes, and the unique_ptr members need the complete types to destroy them.
CMpegAudioEncoder::CMpegAudioEncoder() = default;
CMpegAudioEncoder::~CMpegAudioEncoder() = default;

// An index outside the table is clamped, so it yields the first or last entry rather than an
// error.
double CMpegAudioEncoder::ClassSnr(int classIndex) { return kClassSnr[std::clamp(classIndex, 0, 17)]; }

void CMpegAudioEncoder::Setup(const SAudioEncoderSettings& s) {
  auto require = [](bool ok, const char* field, int value) {
    if (!ok) throw std::invalid_argument(std::string("audio setting out of range: ") + field + " = " + std::to_string(value));
  };
  require(s.layer == 1 || s.layer == 2, "layer", s.layer);
  // Indices 0 (free format) and 15 (forbidden) give no fixed rate, and the slot computation below
  // needs one.
  require(s.bitRateIndex >= 1 && s.bitRateIndex <= 14, "bitRateIndex", s.bitRateIndex);
  require(s.sampleRateIndex >= 0 && s.sampleRateIndex <= 2, "sampleRateIndex", s.sampleRateIndex);
  require(s.mode >= 0 && s.mode <= 3, "mode", s.mode);
  require(s.errorProtection == 0 || s.errorProtection == 1, "errorProtection", s.errorProtection);
  require(s.emphasis >= 0 && s.emphasis <= 3 && s.emphasis != 2, "emphasis", s.emphasis);
  m_settings = s;
  // Builds the 32-bit header word so that the shared decoder can derive the remaining fields.
  // Layer is coded as 4 - layer, and the protection bit is inverted: 1 means no CRC. The default
  // settings give 0xFFFD8000. Padding and mode extension stay 0 here, as EncodeFrame sets them for
  // each frame.
  const std::uint32_t word = 0xFFF00000u | 1u << 19 | static_cast<std::uint32_t>(4 - s.layer) << 17 |
                             static_cast<std::uint32_t>(1 - s.errorProtection) << 16 |
                             static_cast<std::uint32_t>(s.bitRateIndex) << 12 |
                             static_cast<std::uint32_t>(s.sampleRateIndex) << 10 |
                             static_cast<std::uint32_t>(s.privateBit & 1) << 8 | static_cast<std::uint32_t>(s.mode) << 6 |
                             static_cast<std::uint32_t>(s.copyright & 1) << 3 |
                             static_cast<std::uint32_t>(s.original & 1) << 2 | static_cast<std::uint32_t>(s.emphasis);
  m_header = DecodeMpegAudioHeader(word);
  m_channels = s.mode == 3 ? 1 : 2;
  m_sampleRate = kSampleRates[s.sampleRateIndex];
  m_bitRate = m_header.bitRate;
  m_protectionBits = s.errorProtection ? 16 : 0;
  if (s.layer == 2) {
    m_table = ChooseTable(m_header);
    require(m_table != nullptr, "bitRateIndex for this mode", s.bitRateIndex);
    m_limit = m_table->limit;
    m_bitsPerSlot = 8;
    m_parts = 3;
  } else {
    m_table = nullptr;
    m_limit = 32;
    m_bitsPerSlot = 32;
    m_parts = 1;
  }
  m_bound = m_limit;
  // The exact frame length in slots, usually not whole. Layer II at 44.1 kHz and 128 kbit/s gives
  // 1152 / 44100 * 128000 / 8 = 417.96, so 417 whole slots and a fraction of about 0.96 that
  // padding must make up.
  const double slots = static_cast<double>(SamplesPerFrame()) / m_sampleRate * m_bitRate * 1000.0 / m_bitsPerSlot;
  m_wholeSlots = static_cast<int>(std::floor(slots));
  m_fraction = slots - m_wholeSlots;
  m_slotLag = -m_fraction;
  for (auto& h : m_history) h.fill(0.0);
  m_historyOffset[0] = m_historyOffset[1] = 0;
  for (auto& in : m_input) in.assign(s.layer == 1 ? 448 : 1152, 0.0);
  // Both kinds of model are dropped before one is created, since a second Setup may switch models
  // and EncodeFrame chooses by testing whether m_model1 is set.
  for (int ch = 0; ch < 2; ++ch) {
    m_model1[ch].reset();
    m_model2[ch].reset();
  }
  for (int ch = 0; ch < m_channels; ++ch) {
    if (s.psychoModel == 1) {
      m_model1[ch] = std::make_unique<CPsychoModel1>(s.layer, m_sampleRate, m_bitRate / m_channels);
    } else {
      m_model2[ch] = std::make_unique<CPsychoModel2>(s.layer, m_sampleRate);
    }
  }
}

// Runs one step of the analysis filter bank: 32 new samples in, one sample for each of the 32
// subbands out. The history and its offset belong to the channel, so each channel's groups must
// arrive in time order and exactly once.
void CMpegAudioEncoder::FilterGroup(int ch, const double* input, double* out32) {
  const SFilterTables& t = Tables();
  auto& history = m_history[static_cast<std::size_t>(ch)];
  int& offset = m_historyOffset[ch];
  // Stored in reverse, with the newest sample at the offset and older ones at rising indices,
  // which matches the order of the window. The division brings 16-bit values into the range -1 to
  // just below 1.
  for (int i = 0; i < 32; ++i) history[static_cast<std::size_t>((offset + 31 - i) & 511)] = input[i] / 32768.0;
  // y[j] = the sum over i = j, j + 64, ..., j + 448 (in that order) of
  // history[(i + offset) mod 512] * window[i]; out32[k] = the sum over
  // i = 0..63 (in that order) of columns[i][k] * y[i]. Each sum is taken
  // in the same order as one sample at a time would, so the results are
  // the same to the last bit; the loops run over 32 independent sums at
  // once (the offset is a multiple of 32, so a run of 32 history values
  // never wraps) rather than along one chain of additions.
  double y[64] = {};
  for (int i = 0; i < 512; i += 32) {
    const double* h = history.data() + ((i + offset) & 511);
    const double* w = t.window + i;
    // Folds the 512 windowed products into 64 sums: i = 0, 64, 128 and so on all land in the first
    // half of y, i = 32, 96 and so on in the second.
    double* sums = y + (i & 63);
    for (int j = 0; j < 32; ++j) sums[j] += h[j] * w[j];
  }
  // Adding 480 modulo 512 steps back by 32, so the next group overwrites the oldest samples: 0,
  // 480, 448 and so on.
  offset = (offset + 480) & 511;
  double sums[32] = {};
  for (int i = 0; i < 64; ++i) {
    const double value = y[i];
    const double* column = t.columns[i];
    for (int k = 0; k < 32; ++k) sums[k] += column[k] * value;
  }
  std::copy(sums, sums + 32, out32);
}

void CMpegAudioEncoder::Analyse(const std::int16_t* pcm) {
  const int n = SamplesPerFrame();
  for (int ch = 0; ch < 2; ++ch) {
    std::vector<double>& buffer = m_input[ch];
    double* fresh = buffer.data();
    if (m_settings.layer == 1) {
      // Moves the last 64 samples of the previous frame to the front before new input overwrites
      // them. Model 2 reads the buffer from its start and so sees them; model 1 and the filter
      // bank begin after them.
      std::copy(buffer.end() - 64, buffer.end(), buffer.begin());
      fresh = buffer.data() + 64;
    }
    // For stereo, sample 5 of the right channel is pcm[11]. A missing second channel is filled
    // with zeros rather than read past the input.
    for (int i = 0; i < n; ++i) fresh[i] = ch < m_channels ? pcm[i * m_channels + ch] : 0.0;
  }
  for (int ch = 0; ch < m_channels; ++ch) {
    const double* fresh = m_input[ch].data() + (m_settings.layer == 1 ? 64 : 0);
    for (int part = 0; part < m_parts; ++part) {
      for (int s = 0; s < 12; ++s) FilterGroup(ch, fresh + (part * 12 + s) * 32, m_subband[ch][part][s]);
    }
  }
}

// Gives each part of each band the index of the smallest factor covering its peak, and records
// each band's largest factor for model 1. Analyse must have run for this frame.
void CMpegAudioEncoder::ComputeScaleFactors() {
  const double* scale = Tables().scale;
  for (int ch = 0; ch < m_channels; ++ch) {
    for (int part = 0; part < m_parts; ++part) {
      for (int sb = 0; sb < 32; ++sb) {
        if (sb >= m_limit) {
          m_scaleIndex[ch][part][sb] = 63;
          continue;
        }
        double peak = 0;
        for (int s = 0; s < 12; ++s) peak = std::max(peak, std::fabs(m_subband[ch][part][s][sb]));
        m_scaleIndex[ch][part][sb] = ScaleIndexOf(peak);
      }
    }
    for (int sb = 0; sb < 32; ++sb) {
      if (m_settings.layer == 1) {
        m_largest[ch][sb] = scale[m_scaleIndex[ch][0][sb]];
      } else if (sb < m_limit) {
        // The smallest index is the largest factor, because the scale table falls.
        const int best = std::min({m_scaleIndex[ch][0][sb], m_scaleIndex[ch][1][sb], m_scaleIndex[ch][2][sb]});
        m_largest[ch][sb] = scale[best];
      } else {
        m_largest[ch][sb] = 1e-20;
      }
    }
  }
  // Prepares the shared signal for every coded band, because the bound where joint coding starts
  // is decided later in the frame. The mean of both channels gets its own peak index, used for
  // normalising it; the factors sent in the stream remain those of the separate channels.
  if (m_settings.mode == 1 && m_channels == 2) {
    for (int part = 0; part < m_parts; ++part) {
      for (int sb = 0; sb < m_limit; ++sb) {
        double peak = 0;
        for (int s = 0; s < 12; ++s) {
          m_joint[part][s][sb] = (m_subband[0][part][s][sb] + m_subband[1][part][s][sb]) / 2.0;
          peak = std::max(peak, std::fabs(m_joint[part][s][sb]));
        }
        m_jointScaleIndex[part][sb] = ScaleIndexOf(peak);
      }
    }
  }
}

// Layer II step that saves side information by letting parts share a factor when their indices lie
// close together. Indices 10, 12, 11 have differences -2 and 1, classes 1 and 3, hence pattern
// 0x444: all three become 10 and one factor is sent.
void CMpegAudioEncoder::SelectScaleFactors() {
  for (int ch = 0; ch < m_channels; ++ch) {
    for (int sb = 0; sb < m_limit; ++sb) {
      int* f = nullptr;
      int idx[3] = {m_scaleIndex[ch][0][sb], m_scaleIndex[ch][1][sb], m_scaleIndex[ch][2][sb]};
      f = idx;
      const int pattern = kPatterns[TransmissionClass(f[0] - f[1])][TransmissionClass(f[1] - f[2])];
      int selection = 0;
      switch (pattern) {
        case 0x123: selection = 0; break;
        case 0x122: selection = 3; f[2] = f[1]; break;
        case 0x133: selection = 3; f[1] = f[2]; break;
        case 0x113: selection = 1; f[1] = f[0]; break;
        case 0x111: selection = 2; f[1] = f[2] = f[0]; break;
        case 0x222: selection = 2; f[0] = f[2] = f[1]; break;
        case 0x333: selection = 2; f[0] = f[1] = f[2]; break;
        default: selection = 2; f[0] = f[1] = f[2] = std::min(f[0], f[2]); break;  // 0x444
      }
      m_selection[ch][sb] = selection;
      // The merged indices replace the measured ones, so WriteFrame normalises with the very
      // factors it sends.
      for (int part = 0; part < 3; ++part) m_scaleIndex[ch][part][sb] = f[part];
    }
  }
}

int CMpegAudioEncoder::LastAllocation(int sb) const {
  if (m_settings.layer == 1) return 14;
  return (1 << GroupOf(*m_table, sb).bits) - 1;
}

int CMpegAudioEncoder::ClassOf(int sb, int allocation) const {
  if (m_settings.layer == 1) return LayerOneClass(allocation);
  return GroupOf(*m_table, sb).classes[allocation];
}

double CMpegAudioEncoder::SnrOf(int sb, int allocation) const { return kClassSnr[ClassOf(sb, allocation)]; }

// In Layer I, allocation n spends n + 1 bits per sample, so allocation 1 costs 6 bits a triple. A
// grouped class packs three samples into one code, so its bit count already covers the triple.
int CMpegAudioEncoder::BitsPerSampleTriple(int sb, int allocation) const {
  if (allocation == 0) return 0;
  if (m_settings.layer == 1) return 3 * (allocation + 1);
  const QuantClass& q = kClasses[ClassOf(sb, allocation)];
  return q.grouped ? q.bits : 3 * q.bits;
}

// For Layer II this reads m_selection, so SelectScaleFactors must have run before any bit
// counting.
int CMpegAudioEncoder::ScaleFactorCount(int ch, int sb) const {
  return m_settings.layer == 1 ? 1 : kFactorsSent[m_selection[ch][sb]];
}

int CMpegAudioEncoder::AllocationFieldBits(int bound) const {
  int bits = 0;
  for (int sb = 0; sb < m_limit; ++sb) {
    const int width = m_settings.layer == 1 ? 4 : GroupOf(*m_table, sb).bits;
    bits += width * (sb < bound ? m_channels : 1);
  }
  return bits;
}

// Counts the bits of a frame in which each band gets the lowest allocation whose SNR reaches its
// signal-to-mask ratio, or its last allocation if none does. It changes no state, so EncodeFrame
// can try several bounds.
int CMpegAudioEncoder::NeededBits(int bound) const {
  int bits = 32 + m_protectionBits + AllocationFieldBits(bound);
  const int samplesTriples = m_settings.layer == 1 ? 4 : 12;  // 12 or 36 samples
  for (int sb = 0; sb < m_limit; ++sb) {
    for (int ch = 0; ch < m_channels; ++ch) {
      const bool joint = sb >= bound;
      if (joint && ch > 0) break;
      double ratio = m_smr[ch][sb];
      // One set of samples serves both channels here, so it must satisfy the more demanding of the
      // two ratios.
      if (joint) ratio = std::max(ratio, m_smr[1][sb]);
      int k = 0;
      const int last = LastAllocation(sb);
      while (k < last && SnrOf(sb, k) - ratio < 0) ++k;
      if (k == 0) continue;
      bits += samplesTriples * BitsPerSampleTriple(sb, k);
      // A joint band shares its samples, yet each channel still sends its own scale factors, and
      // in Layer II its own 2-bit selection.
      const int owners = joint ? m_channels : 1;
      for (int c = 0; c < owners; ++c) {
        const int owner = joint ? c : ch;
        bits += 6 * ScaleFactorCount(owner, sb) + (m_settings.layer == 2 ? 2 : 0);
      }
    }
  }
  return bits;
}

// Spends the frame's bits step by step: each round raises the allocation of the band with the
// lowest mask-to-noise ratio. It goes on after the noise is masked, as long as steps still fit.
// Each round either raises one allocation or retires one band, so the loop ends.
void CMpegAudioEncoder::Allocate() {
  const int samplesTriples = m_settings.layer == 1 ? 4 : 12;
  // What is left for samples and their side information once the header, the CRC and the
  // allocation fields are paid for.
  int budget = m_availableBits - AllocationFieldBits(m_bound) - m_protectionBits - 32;
  double mnr[2][32];
  bool exhausted[2][32] = {};
  for (int ch = 0; ch < 2; ++ch) {
    for (int sb = 0; sb < 32; ++sb) {
      m_allocation[ch][sb] = 0;
      mnr[ch][sb] = kClassSnr[0] - m_smr[ch][sb];
      // Entries that may not compete are retired at once. In joint bands channel 0 competes for
      // both channels.
      if (sb >= m_limit || ch >= m_channels || (sb >= m_bound && ch > 0)) exhausted[ch][sb] = true;
    }
  }
  int spent = 0;
  for (;;) {
    double smallest = 999999.0;
    int pickSb = -1, pickCh = -1;
    for (int sb = 0; sb < m_limit; ++sb) {
      for (int ch = 0; ch < m_channels; ++ch) {
        // The strict comparison settles ties in favour of the lower band, then the left channel.
        if (!exhausted[ch][sb] && mnr[ch][sb] < smallest) {
          smallest = mnr[ch][sb];
          pickSb = sb;
          pickCh = ch;
        }
      }
    }
    if (pickSb < 0) break;
    const int sb = pickSb, ch = pickCh;
    const bool joint = sb >= m_bound && m_channels == 2;
    const int current = m_allocation[ch][sb];
    // Only the extra sample bits of one step are charged. In Layer I, the step from 1 to 2 costs 4
    // * (9 - 6) = 12 bits.
    int cost = samplesTriples * (BitsPerSampleTriple(sb, current + 1) - BitsPerSampleTriple(sb, current));
    if (current == 0) {
      const int owners = joint ? 2 : 1;
      for (int c = 0; c < owners; ++c) {
        cost += 6 * ScaleFactorCount(joint ? c : ch, sb) + (m_settings.layer == 2 ? 2 : 0);
      }
    }
    if (spent + cost <= budget) {
      spent += cost;
      m_allocation[ch][sb] = current + 1;
      // With a joint-stereo ratio the band must cover both channels.
      const double ratio = joint ? std::max(m_smr[0][sb], m_smr[1][sb]) : m_smr[ch][sb];
      mnr[ch][sb] = SnrOf(sb, current + 1) - ratio;
      if (current + 1 >= LastAllocation(sb)) exhausted[ch][sb] = true;
    } else {
      // A step that does not fit retires this band alone; a cheaper step elsewhere may still fit.
      exhausted[ch][sb] = true;
    }
    // Channel 1 must mirror the value, because the selection and scale factor loops of WriteFrame
    // and ComputeCrc test each channel's own allocation.
    if (joint) m_allocation[1][sb] = m_allocation[0][sb];
  }
  for (int ch = 0; ch < 2; ++ch) {
    for (int sb = m_limit; sb < 32; ++sb) m_allocation[ch][sb] = 0;
  }
}

// Covers the last 16 header bits, the allocation fields and, in Layer II, the selections, but not
// the scale factors or samples. Order and field widths must match WriteFrame exactly, or decoders
// will reject the frame.
std::uint16_t CMpegAudioEncoder::ComputeCrc() const {
  std::uint16_t crc = 0xFFFF;
  const MpegAudioHeader& h = m_header;
  Crc16(crc, static_cast<std::uint32_t>(h.bitRateIndex), 4);
  Crc16(crc, static_cast<std::uint32_t>(h.sampleRateIndex), 2);
  Crc16(crc, static_cast<std::uint32_t>(h.padding), 1);
  Crc16(crc, static_cast<std::uint32_t>(h.privateBit), 1);
  Crc16(crc, static_cast<std::uint32_t>(h.mode), 2);
  Crc16(crc, static_cast<std::uint32_t>(h.modeExtension), 2);
  Crc16(crc, static_cast<std::uint32_t>(h.copyright), 1);
  Crc16(crc, static_cast<std::uint32_t>(h.original), 1);
  Crc16(crc, static_cast<std::uint32_t>(h.emphasis), 2);
  for (int sb = 0; sb < m_limit; ++sb) {
    const int width = m_settings.layer == 1 ? 4 : GroupOf(*m_table, sb).bits;
    for (int ch = 0; ch < (sb < m_bound ? m_channels : 1); ++ch) {
      Crc16(crc, static_cast<std::uint32_t>(m_allocation[ch][sb]), width);
    }
  }
  if (m_settings.layer == 2) {
    for (int sb = 0; sb < m_limit; ++sb) {
      for (int ch = 0; ch < m_channels; ++ch) {
        if (m_allocation[ch][sb] != 0) Crc16(crc, static_cast<std::uint32_t>(m_selection[ch][sb]), 2);
      }
    }
  }
  return crc;
}

namespace {

// The code of one normalised sample x for a class of `levels` levels whose
// codes take `bits` bits (sign in the top bit).
std::uint32_t QuantiseSample(double x, int levels, int bits, int maxCode) {
  const double power = std::ldexp(1.0, bits);
  // Maps x from -1..1 so that the top bits of the result number the levels. With 3 levels and 2
  // bits this is 0.75x - 0.25: x = -1 gives code 0, x = 0 gives -0.25 and code 1, and x = 1 gives
  // 0.5 and code 3, which the final limit lowers to 2.
  const double v0 = static_cast<double>(levels) / power * x + (static_cast<double>(levels) - power) / power;
  double v = v0;
  std::uint32_t sign = 1;
  // The top bit is 1 for non-negative values, the reverse of two's complement, so codes rise
  // steadily with x.
  if (v < 0) {
    sign = 0;
    v += 1.0;
  }
  auto magnitude = static_cast<std::int64_t>(std::floor(v * std::ldexp(1.0, bits - 1)));
  // Keeps an x slightly outside -1..1 from spilling into the sign bit.
  magnitude = std::clamp<std::int64_t>(magnitude, 0, (std::int64_t{1} << (bits - 1)) - 1);
  std::uint32_t code = sign << (bits - 1) | static_cast<std::uint32_t>(magnitude);
  // Full scale would otherwise produce a code one above the highest level.
  return std::min<std::uint32_t>(code, static_cast<std::uint32_t>(maxCode));
}

}  // namespace

// Writes the frame in stream order: header, optional CRC, allocations, selections, scale factors,
// samples, filler. It decides nothing itself, so header fields, bound, allocations and indices
// must be final when it is called.
void CMpegAudioEncoder::WriteFrame(CMpegBitWriter& writer) {
  // The writer may already hold earlier frames, so the length of this one is measured from here.
  const double startBits = writer.GetBitCount();
  const MpegAudioHeader& h = m_header;
  writer.PutBits(0xFFF, 12);
  writer.PutBits(1, 1);
  writer.PutBits(static_cast<std::uint32_t>(4 - m_settings.layer), 2);
  writer.PutBits(static_cast<std::uint32_t>(1 - m_settings.errorProtection), 1);
  writer.PutBits(static_cast<std::uint32_t>(h.bitRateIndex), 4);
  writer.PutBits(static_cast<std::uint32_t>(h.sampleRateIndex), 2);
  writer.PutBits(static_cast<std::uint32_t>(h.padding), 1);
  writer.PutBits(static_cast<std::uint32_t>(h.privateBit), 1);
  writer.PutBits(static_cast<std::uint32_t>(h.mode), 2);
  writer.PutBits(static_cast<std::uint32_t>(h.modeExtension), 2);
  writer.PutBits(static_cast<std::uint32_t>(h.copyright), 1);
  writer.PutBits(static_cast<std::uint32_t>(h.original), 1);
  writer.PutBits(static_cast<std::uint32_t>(h.emphasis), 2);
  if (m_settings.errorProtection) writer.PutBits(ComputeCrc(), 16);
  const bool layer1 = m_settings.layer == 1;
  for (int sb = 0; sb < m_limit; ++sb) {
    const int width = layer1 ? 4 : GroupOf(*m_table, sb).bits;
    for (int ch = 0; ch < (sb < m_bound ? m_channels : 1); ++ch) {
      writer.PutBits(static_cast<std::uint32_t>(m_allocation[ch][sb]), width);
    }
  }
  if (!layer1) {
    for (int sb = 0; sb < m_limit; ++sb) {
      for (int ch = 0; ch < m_channels; ++ch) {
        if (m_allocation[ch][sb] != 0) writer.PutBits(static_cast<std::uint32_t>(m_selection[ch][sb]), 2);
      }
    }
  }
  for (int sb = 0; sb < m_limit; ++sb) {
    for (int ch = 0; ch < m_channels; ++ch) {
      if (m_allocation[ch][sb] == 0) continue;
      const int* f = nullptr;
      int idx[3] = {m_scaleIndex[ch][0][sb], m_scaleIndex[ch][1][sb], m_scaleIndex[ch][2][sb]};
      f = idx;
      if (layer1) {
        writer.PutBits(static_cast<std::uint32_t>(f[0]), 6);
        continue;
      }
      switch (m_selection[ch][sb]) {
        case 0: writer.PutBits(static_cast<std::uint32_t>(f[0]), 6); writer.PutBits(static_cast<std::uint32_t>(f[1]), 6); writer.PutBits(static_cast<std::uint32_t>(f[2]), 6); break;
        case 2: writer.PutBits(static_cast<std::uint32_t>(f[0]), 6); break;
        // Selections 1 and 3 both end here: 1 has equal first and second indices, 3 equal second
        // and third, so the first and last carry both distinct values.
        default: writer.PutBits(static_cast<std::uint32_t>(f[0]), 6); writer.PutBits(static_cast<std::uint32_t>(f[2]), 6); break;
      }
    }
  }
  const double* scale = Tables().scale;
  const bool jointMode = m_header.mode == 1;
  // Divides a sample by the factor of its part. Joint bands take the mean signal with its own
  // factor, whatever channel is passed in.
  auto normalised = [&](int ch, int part, int s, int sb) {
    const bool joint = jointMode && sb >= m_bound;
    const double value = joint ? m_joint[part][s][sb] : m_subband[ch][part][s][sb];
    const int index = joint ? m_jointScaleIndex[part][sb] : m_scaleIndex[ch][part][sb];
    const double x = value / scale[index];
    // Notes just the first such sample of a frame, and for Layer II only; encoding carries on,
    // with the quantiser limiting the value.
    if (std::fabs(x) > 1.0 && !layer1 && m_diagnostics.empty()) {
      char text[96];
      std::snprintf(text, sizeof text, "   Not scaled properly %d %d %d %d.", ch, part, s, sb);
      m_diagnostics = text;
    }
    return x;
  };
  if (layer1) {
    for (int s = 0; s < 12; ++s) {
      for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < (sb < m_bound ? m_channels : 1); ++ch) {
          const int n = m_allocation[ch][sb];
          if (n == 0) continue;
          // Allocation n has 2^(n+1) - 1 levels: 3 levels in 2 bits for n = 1, 7 levels in 3 bits
          // for n = 2.
          const int levels = (1 << (n + 1)) - 1;
          writer.PutBits(QuantiseSample(normalised(ch, 0, s, sb), levels, n + 1, levels - 1), n + 1);
        }
      }
    }
  } else {
    for (int part = 0; part < 3; ++part) {
      // Each granule takes three successive samples of every band, so 3 parts of 4 granules cover
      // the 36 samples.
      for (int granule = 0; granule < 4; ++granule) {
        for (int sb = 0; sb < m_limit; ++sb) {
          for (int ch = 0; ch < (sb < m_bound ? m_channels : 1); ++ch) {
            if (m_allocation[ch][sb] == 0) continue;
            const QuantClass& q = kClasses[ClassOf(sb, m_allocation[ch][sb])];
            // The width of a single code is worked out from the level count, since in a grouped
            // class q.bits is the width of the whole triple. For 5 levels it is 3 bits.
            int bits = 0;
            while ((1 << bits) < q.levels) ++bits;
            std::uint32_t codes[3];
            for (int j = 0; j < 3; ++j) {
              codes[j] = QuantiseSample(normalised(ch, part, granule * 3 + j, sb), q.levels, bits, q.levels - 1);
            }
            if (q.grouped) {
              const auto levels = static_cast<std::uint32_t>(q.levels);
              // Packs the codes as digits in base `levels`, the first sample lowest. With 3
              // levels, codes 2, 1, 0 give 2 + 3 * 1 = 5, and the largest value is 26.
              writer.PutBits(codes[0] + levels * (codes[1] + levels * codes[2]), q.bits);
            } else {
              for (int j = 0; j < 3; ++j) writer.PutBits(codes[j], q.bits);
            }
          }
        }
      }
    }
  }
  auto used = static_cast<std::int64_t>(writer.GetBitCount() - startBits);
  // Bits left unspent are filled with zeros, so that the frame reaches the length its header
  // implies and the next sync word falls where a decoder expects it. They go out in runs of at
  // most 32 bits.
  std::int64_t rest = m_availableBits - used;
  while (rest > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(rest, 32));
    writer.PutBits(0, n);
    rest -= n;
  }
}

// Setup must have succeeded first, as it creates the models used here. The return value is the
// padded frame length in bytes.
int CMpegAudioEncoder::EncodeFrame(const std::int16_t* pcm, CMpegBitWriter& writer) {
  m_diagnostics.clear();
  // Padding keeps the average frame length at the exact bit rate.
  int padding = 0;
  if (m_fraction != 0.0) {
    // m_slotLag tracks how far the slots sent trail the exact count and stays above -1 and at most
    // 0. A plain frame lowers it by the fraction, a padded one raises it by the rest. With a
    // fraction of 47/49 (44.1 kHz, 128 kbit/s, Layer II), 47 of 49 frames are padded on average.
    if (m_slotLag > m_fraction - 1.0) {
      m_slotLag -= m_fraction;
    } else {
      padding = 1;
      m_slotLag += 1.0 - m_fraction;
    }
  }
  m_header.padding = padding;
  m_header.frameLength = (m_wholeSlots + padding) * m_bitsPerSlot / 8;
  m_availableBits = (m_wholeSlots + padding) * m_bitsPerSlot;

  Analyse(pcm);
  // Must come before the models, because model 1 takes the m_largest values set here.
  ComputeScaleFactors();
  for (int ch = 0; ch < m_channels; ++ch) {
    const double* buffer = m_input[ch].data();
    if (m_model1[ch]) {
      m_model1[ch]->Compute(buffer + (m_settings.layer == 1 ? 64 : 0), m_largest[ch], m_limit, m_smr[ch]);
    } else {
      m_model2[ch]->Compute(buffer, m_smr[ch]);
    }
  }
  // Allocate reads the ratios of both channels when it starts, so an unused one is given zeros.
  for (int ch = m_channels; ch < 2; ++ch) {
    for (double& r : m_smr[ch]) r = 0;
  }
  // Must precede NeededBits and Allocate, whose costs depend on how many factors each band sends.
  if (m_settings.layer == 2) SelectScaleFactors();

  // The previous frame may have switched these fields, so each frame starts again from the
  // configured mode.
  m_header.mode = m_settings.mode;
  m_header.modeExtension = 0;
  m_bound = m_limit;
  if (m_settings.mode == 1) {
    // Joint stereo only where plain stereo cannot keep the noise inaudible.
    m_header.mode = 0;
    if (NeededBits(m_limit) > m_availableBits) {
      m_header.mode = 1;
      // Tries bounds 16, 12, 8 and 4 in turn, keeping as many bands in true stereo as the frame
      // can afford. If none is enough, extension 0 stands and Allocate shares out what there is.
      // The bound never exceeds m_limit, since a small table may code fewer bands.
      for (int extension = 3; extension >= 0; --extension) {
        m_header.modeExtension = extension;
        m_bound = std::min(4 * (extension + 1), m_limit);
        if (NeededBits(m_bound) <= m_availableBits) break;
      }
    }
  }
  Allocate();
  WriteFrame(writer);
  return m_availableBits / 8;
}

#include "mpeg/audio/mpeg_audio_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/memory_blocks.h"
#include "mpeg/audio/layer2_tables.h"

namespace {

struct Layer2Constants {
  double scale[64];
  Layer2Constants() {
    // Three steps halve the factor: index 0 is 2.0, 3 is 1.0 and 6 is 0.5. Index 63, which a
    // six-bit field can still hold, gets a value near silence.
    for (int i = 0; i < 63; ++i) scale[i] = std::pow(2.0, 1.0 - i / 3.0);
    scale[63] = 1e-20;
  }
};

const Layer2Constants& Consts() {
  static const Layer2Constants constants;
  return constants;
}

// The factor of a class of L levels and a scale factor index, rounded to
// single precision.
inline float Factor(int levels, int index) {
  // 65534 is 2 x 32767, so level x factor lands on the 16-bit scale: 3 levels with index 3 give
  // about 21844.67 per level. levels must not be 0; callers skip unallocated subbands.
  return static_cast<float>(65534.0 / levels * Consts().scale[index]);
}

}  // namespace

CMpegAudioDecoder::CMpegAudioDecoder() { Reset(); }

void CMpegAudioDecoder::Reset() {
  m_window = 0x88888888u;
  m_windowBytes = 0;
  m_haveHeader = false;
  m_header = MpegAudioHeader{};
  m_collected = 0;
  m_dataBits = 0;
  m_bitPosition = 0;
  m_synthesis.Reset();
  // A group code holds three base-3 digits, lowest first, each shifted to centre on 0: code 5 has
  // digits 2, 1, 0 and gives levels 1, 0, -1. The next two tables do the same in base 5 and 9.
  for (int c = 0; c < 27; ++c) {
    for (int i = 0, v = c; i < 3; ++i, v /= 3) m_group3[c][i] = static_cast<std::int8_t>(v % 3 - 1);
  }
  for (int c = 0; c < 125; ++c) {
    for (int i = 0, v = c; i < 3; ++i, v /= 5) m_group5[c][i] = static_cast<std::int8_t>(v % 5 - 2);
  }
  for (int c = 0; c < 729; ++c) {
    for (int i = 0, v = c; i < 3; ++i, v /= 9) m_group9[c][i] = static_cast<std::int8_t>(v % 9 - 4);
  }
  Consts();
}

int CMpegAudioDecoder::Decode(const std::uint8_t* input, int inputBytes, std::uint8_t* output, int capacity) {
  int written = 0;
  int position = 0;
  while (position < inputBytes) {
    if (!m_haveHeader) {
      m_window = m_window << 8 | input[position++];
      if (m_windowBytes < 4) ++m_windowBytes;
      // Until four real bytes are in, the window still holds filler and is not tested. After a
      // rejection the next byte slides in, so the search moves on by one byte.
      if (m_windowBytes < 4 || !IsMpegAudioHeader(m_window)) continue;
      const MpegAudioHeader header = DecodeMpegAudioHeader(m_window);
      // Free format gives no length: not a frame we can take.
      if (header.frameLength <= 4 || header.frameLength - 4 > kMaxFrameBytes || header.dataLength <= 0 ||
          header.dataLength > kMaxDataBytes) {
        continue;
      }
      m_header = header;
      m_haveHeader = true;
      m_collected = 0;
      continue;
    }
    const int need = m_header.frameLength - 4;
    const int take = std::min(inputBytes - position, need - m_collected);
    std::memcpy(m_frame + m_collected, input + position, static_cast<std::size_t>(take));
    m_collected += take;
    position += take;
    if (m_collected < need) break;
    // The frame is complete: the next four bytes are read as a fresh header.
    m_haveHeader = false;
    // The search state is reset before decoding, so a dropped frame or a full output leaves the
    // decoder looking for a new header. m_header itself stays, as DecodeFrame needs it.
    m_windowBytes = 0;
    m_window = 0x88888888u;
    m_collected = 0;
    const int pcmBytes = DecodeFrame();
    if (pcmBytes == 0) continue;
    if (pcmBytes > capacity - written) return written;
    FastMemCopy(output + written, m_pcm, static_cast<std::size_t>(pcmBytes));
    written += pcmBytes;
  }
  return written;
}

// Reads most significant bit first. A read that would pass the end returns 0 and moves the
// position to the end, so later reads give 0 too.
std::uint32_t CMpegAudioDecoder::Bits(int count) {
  if (m_bitPosition + count > m_dataBits) {
    m_bitPosition = m_dataBits;
    return 0;
  }
  std::uint32_t value = 0;
  for (int i = 0; i < count;) {
    const int byte = m_bitPosition >> 3;
    const int offset = m_bitPosition & 7;
    const int take = std::min(8 - offset, count - i);
    const unsigned bits = (m_data[byte] >> (8 - offset - take)) & ((1u << take) - 1);
    value = value << take | bits;
    m_bitPosition += take;
    i += take;
  }
  return value;
}

int CMpegAudioDecoder::DecodeFrame() {
  if (m_header.layer == 3) return 0;
  const int skip = m_header.crcPresent ? 2 : 0;
  std::memcpy(m_data, m_frame + skip, static_cast<std::size_t>(m_header.dataLength));
  m_dataBits = m_header.dataLength * 8;
  m_bitPosition = 0;
  return m_header.layer == 1 ? DecodeLayer1() : DecodeLayer2();
}

// pair counts sample pairs from the frame start and each step yields 32: pair 192 with s = 1
// writes from m_pcm[448].
void CMpegAudioDecoder::Synthesize(float (*samples)[3][32], int count, int pair) {
  for (int s = 0; s < count; ++s) {
    std::int16_t* out = m_pcm + (pair + s * 32) * 2;
    if (m_header.channels == 2) {
      m_synthesis.Step(samples[0][s], samples[1][s], out);
    } else {
      std::int16_t mono[32];
      m_synthesis.Step(samples[0][s], nullptr, mono);
      for (int j = 0; j < 32; ++j) out[2 * j] = out[2 * j + 1] = mono[j];
    }
  }
}

int CMpegAudioDecoder::DecodeLayer1() {
  const int channels = m_header.channels;
  // In mode 1 the extension 0-3 puts the bound at subband 4, 8, 12 or 16; from there on both
  // channels share one code but keep their own scale factors.
  const int bound = m_header.mode == 1 ? 4 * m_header.modeExtension + 4 : 32;
  int alloc[2][32] = {};
  float factor[2][32] = {};
  for (int sb = 0; sb < 32; ++sb) {
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch) alloc[ch][sb] = static_cast<int>(Bits(4));
    } else {
      alloc[0][sb] = alloc[1][sb] = static_cast<int>(Bits(4));
    }
  }
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      const int a = alloc[ch][sb];
      if (a != 0) factor[ch][sb] = Factor((2 << a) - 1, static_cast<int>(Bits(6)));
    }
  }
  alignas(16) float samples[2][3][32];
  for (int slot = 0; slot < 12; ++slot) {
    for (int sb = 0; sb < 32; ++sb) {
      if (sb < bound) {
        for (int ch = 0; ch < channels; ++ch) {
          const int a = alloc[ch][sb];
          if (a == 0) {
            samples[ch][0][sb] = 0.0f;
            continue;
          }
          // Centres the a + 1 bits on 0: for a = 3, codes 0-14 become levels -7 to 7, matching the
          // 15 levels given to Factor.
          const int level = static_cast<int>(Bits(a + 1)) - (1 << a) + 1;
          samples[ch][0][sb] = static_cast<float>(level) * factor[ch][sb];
        }
      } else {
        const int a = alloc[0][sb];
        const int level = a == 0 ? 0 : static_cast<int>(Bits(a + 1)) - (1 << a) + 1;
        for (int ch = 0; ch < channels; ++ch) {
          samples[ch][0][sb] = a == 0 ? 0.0f : static_cast<float>(level) * factor[ch][sb];
        }
      }
    }
    Synthesize(samples, 1, slot * 32);
  }
  return 384 * 4;
}

int CMpegAudioDecoder::DecodeLayer2() {
  const AllocTable* table = ChooseDecodingTable(m_header);
  if (table == nullptr) return 0;
  const int channels = m_header.channels;
  const int limit = table->limit;
  // The cap matters for small tables: with limit 8 and extension 3, 16 becomes 8 and no subband is
  // shared.
  const int bound = std::min(m_header.mode == 1 ? 4 * m_header.modeExtension + 4 : 32, limit);

  // Per subband: field width and class list.
  int width[32] = {};
  const std::uint8_t* classList[32] = {};
  for (int g = 0; g < table->groupCount; ++g) {
    const int end = g + 1 < table->groupCount ? table->groups[g + 1].firstSubband : limit;
    for (int sb = table->groups[g].firstSubband; sb < end; ++sb) {
      width[sb] = table->groups[g].bits;
      classList[sb] = table->groups[g].classes;
    }
  }

  // Allocation codes are turned into kClasses indices at once: in kTableA, subband 0, code 2 gives
  // class 3, which is 7 levels in 3 bits.
  int cls[2][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch) cls[ch][sb] = classList[sb][Bits(width[sb])];
    } else {
      cls[0][sb] = cls[1][sb] = classList[sb][Bits(width[sb])];
    }
  }
  int select[2][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (cls[ch][sb] != 0) select[ch][sb] = static_cast<int>(Bits(2));
    }
  }
  float factor[2][3][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (cls[ch][sb] == 0) continue;
      int index[3];
      // The selector tells which of the frame's three parts share a scale factor: 0 none, 1 the
      // first two, 2 all, 3 the last two.
      switch (select[ch][sb]) {
        case 0:
          index[0] = static_cast<int>(Bits(6));
          index[1] = static_cast<int>(Bits(6));
          index[2] = static_cast<int>(Bits(6));
          break;
        case 1:
          index[0] = index[1] = static_cast<int>(Bits(6));
          index[2] = static_cast<int>(Bits(6));
          break;
        case 2:
          index[0] = index[1] = index[2] = static_cast<int>(Bits(6));
          break;
        default:
          index[0] = static_cast<int>(Bits(6));
          index[1] = index[2] = static_cast<int>(Bits(6));
          break;
      }
      const int levels = kClasses[cls[ch][sb]].levels;
      for (int part = 0; part < 3; ++part) factor[ch][part][sb] = Factor(levels, index[part]);
    }
  }

  alignas(16) float samples[2][3][32];
  // 12 granules of 3 samples in 32 subbands make 1152; granules 0-3, 4-7 and 8-11 use scale
  // factors 0, 1 and 2.
  for (int granule = 0; granule < 12; ++granule) {
    const int part = granule / 4;
    for (int sb = 0; sb < 32; ++sb) {
      const int readChannels = sb < bound ? channels : 1;
      for (int ch = 0; ch < readChannels && sb < limit; ++ch) {
        const QuantClass& qc = kClasses[cls[ch][sb]];
        int level[3] = {0, 0, 0};
        if (qc.levels != 0) {
          if (qc.grouped) {
            const std::uint32_t code = Bits(qc.bits);
            const std::int8_t* g = nullptr;
            if (qc.levels == 3) {
              if (code > 26) return 0;  // no levels defined: the frame is dropped
              g = m_group3[code];
            } else if (qc.levels == 5) {
              if (code > 124) return 0;
              g = m_group5[code];
            } else {
              if (code > 728) return 0;
              g = m_group9[code];
            }
            level[0] = g[0];
            level[1] = g[1];
            level[2] = g[2];
          } else {
            // For 3 bits the offset is 3, so codes 0-6 become levels -3 to 3.
            const int offset = (1 << (qc.bits - 1)) - 1;
            for (int s = 0; s < 3; ++s) level[s] = static_cast<int>(Bits(qc.bits)) - offset;
          }
        }
        const int first = ch;
        const int last = sb < bound ? ch : channels - 1;
        for (int c = first; c <= last; ++c) {
          for (int s = 0; s < 3; ++s) {
            samples[c][s][sb] = qc.levels == 0 ? 0.0f : static_cast<float>(level[s]) * factor[c][part][sb];
          }
        }
      }
      // samples starts uninitialised, so the subbands from the limit up must be zeroed before
      // Synthesize reads them.
      if (sb >= limit) {
        for (int c = 0; c < channels; ++c) samples[c][0][sb] = samples[c][1][sb] = samples[c][2][sb] = 0.0f;
      }
    }
    Synthesize(samples, 3, granule * 96);
  }
  return 1152 * 4;
}

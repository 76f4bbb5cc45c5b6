/*
 * Classifies 32-bit MPEG audio header words and turns them into fields, rates and byte lengths. A
 * caller slides a four-byte window over a stream, tests it with IsMpegAudioHeader, moves on by
 * MpegAudioSyncStep when the test fails, and decodes the word once it passes. Decoding needs the
 * same mpeg25 flag as the test. The functions keep no state and share two constant tables.
 */
#include "mpeg/audio/mpeg_audio_header.h"

namespace {

// Bit rates in kbit/s by ID, layer (1-3) and index (0 free format).
constexpr int kBitRates[2][3][15] = {
    // ID 0: low sampling frequency.
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    // ID 1: MPEG-1.
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
};

constexpr int kSampleRates[3] = {44100, 48000, 32000};

}  // namespace

int MpegAudioBitRate(int id, int layer, int index) {
  if (id < 0 || id > 1 || layer < 1 || layer > 3 || index < 0 || index > 14) return 0;
  return kBitRates[id][layer - 1][index];
}

int MpegAudioSampleRate(int versionBits, int index) {
  if (index < 0 || index > 2) return 0;
  switch (versionBits) {
    case 3: return kSampleRates[index];
    case 2: return kSampleRates[index] / 2;
    case 0: return kSampleRates[index] / 4;
    default: return 0;
  }
}

bool IsMpegAudioHeader(std::uint32_t word, bool mpeg25) {
  if (mpeg25 && (word >> 20) == 0xFFE) {
    if (((word >> 19) & 1) != 0) return false;     // MPEG 2.5 has ID 0
  } else if ((word >> 20) != 0xFFF) {
    return false;                                  // 0xFF and the top four bits of byte 1
  }
  // Layer bits count downwards (3 is Layer I), so 00 would decode as layer 4, which has no table
  // row.
  if (((word >> 17) & 3) == 0) return false;      // layer bits
  // Index 0, free format, passes here; its frame length then stays 0.
  if (((word >> 12) & 15) == 15) return false;    // bit-rate index
  if (((word >> 10) & 3) == 3) return false;      // sampling-rate index
  return true;
}

int MpegAudioSyncStep(std::uint32_t word) {
  const unsigned b1 = (word >> 16) & 0xFF;
  const unsigned b2 = (word >> 8) & 0xFF;
  const unsigned b3 = word & 0xFF;
  if (b1 == 0xFF && b2 >= 0xF0) return 1;
  if (b2 == 0xFF && b3 >= 0xF0) return 2;
  // The byte after b3 is not in the window yet, so 0xFF alone must count as a possible start. For
  // 0x123456FF the step is 3, which brings that 0xFF to the front.
  if (b3 == 0xFF) return 3;
  return 4;
}

MpegAudioHeader DecodeMpegAudioHeader(std::uint32_t word, bool mpeg25) {
  MpegAudioHeader h;
  h.id = static_cast<int>((word >> 19) & 1);
  h.mpeg25 = mpeg25 && ((word >> 20) & 1) == 0 ? 1 : 0;
  h.layer = 4 - static_cast<int>((word >> 17) & 3);
  h.crcPresent = ((word >> 16) & 1) == 0 ? 1 : 0;
  h.bitRateIndex = static_cast<int>((word >> 12) & 15);
  h.sampleRateIndex = static_cast<int>((word >> 10) & 3);
  h.padding = static_cast<int>((word >> 9) & 1);
  h.privateBit = static_cast<int>((word >> 8) & 1);
  h.mode = static_cast<int>((word >> 6) & 3);
  h.modeExtension = static_cast<int>((word >> 4) & 3);
  h.copyright = static_cast<int>((word >> 3) & 1);
  h.original = static_cast<int>((word >> 2) & 1);
  h.emphasis = static_cast<int>(word & 3);
  h.channels = h.mode == 3 ? 1 : 2;
  // Guards the table lookups below; rates and lengths keep their default 0.
  if (h.layer < 1 || h.layer > 3 || h.bitRateIndex > 14 || h.sampleRateIndex > 2) return h;
  h.bitRate = kBitRates[h.id][h.layer - 1][h.bitRateIndex];
  h.sampleRate = kSampleRates[h.sampleRateIndex] >> (h.mpeg25 ? 2 : h.id == 0 ? 1 : 0);
  if (h.bitRate == 0) return h;  // free format: no length from the header
  switch (h.layer) {
    case 1:
      // The division truncates to whole four-byte slots before multiplying: 384 kbit/s at 44100 Hz
      // gives 104 slots, 416 bytes, or 420 with padding.
      h.frameLength = 4 * (12000 * h.bitRate / h.sampleRate) + (h.padding ? 4 : 0);
      break;
    case 2:
      // 192 kbit/s at 44100 Hz gives 626 bytes, or 627 with padding.
      h.frameLength = 144000 * h.bitRate / h.sampleRate + h.padding;
      break;
    default:
      // With ID 0 the factor halves: 64 kbit/s at 22050 Hz gives 208 bytes before padding.
      h.frameLength = (h.id ? 144000 : 72000) * h.bitRate / h.sampleRate + h.padding;
      break;
  }
  h.dataLength = h.frameLength - 4 - (h.crcPresent ? 2 : 0);
  if (h.layer == 3) {
    if (h.id == 1) {
      h.dataLength -= h.channels == 2 ? 32 : 17;
    } else {
      h.dataLength -= h.channels == 2 ? 17 : 9;
    }
  }
  return h;
}

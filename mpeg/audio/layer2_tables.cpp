#include "mpeg/audio/layer2_tables.h"

const AllocTable* ChooseTable(const MpegAudioHeader& h) {
  if (h.id == 0) return &kTableLsf;
  const int b = h.bitRateIndex;
  const int rate = h.sampleRateIndex;  // 0 44.1, 1 48, 2 32 kHz
  const AllocTable* low = rate == 2 ? &kTableD : &kTableC;
  if (h.mode != 3) {
    if (b == 4 || b == 6) return low;
    if (rate == 1) return (b == 0 || (b >= 7 && b <= 14)) ? &kTableA : nullptr;
    if (b >= 7 && b <= 9) return &kTableA;
    if (b == 0 || (b >= 10 && b <= 14)) return &kTableB;
    return nullptr;
  }
  if (b == 1 || b == 2) return low;
  if (rate == 1) return (b == 0 || (b >= 3 && b <= 10)) ? &kTableA : nullptr;
  if (b >= 3 && b <= 5) return &kTableA;
  if (b == 0 || (b >= 6 && b <= 10)) return &kTableB;
  return nullptr;
}

const AllocTable* ChooseDecodingTable(const MpegAudioHeader& h) {
  if (const AllocTable* table = ChooseTable(h)) return table;
  if (h.bitRate <= 0 || h.channels <= 0) return nullptr;
  // The standard's cells, by bit rate per channel: up to 48 kbit/s the
  // small tables (B.2d at 32 kHz, else B.2c); above, B.2a at 48 kHz and up
  // to 80 kbit/s, B.2b from 96 kbit/s at the other rates.
  const int perChannel = h.bitRate / h.channels;
  const int rate = h.sampleRateIndex;  // 0 44.1, 1 48, 2 32 kHz
  if (perChannel <= 48) return rate == 2 ? &kTableD : &kTableC;
  if (rate == 1 || perChannel <= 80) return &kTableA;
  return &kTableB;
}

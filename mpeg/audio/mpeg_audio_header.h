#pragma once
// The 32-bit header of an MPEG audio frame (ISO/IEC 11172-3 and the low
// sampling frequency extension of ISO/IEC 13818-3): the header test, the
// sync search step and the decoded fields. Shared by the Layer I/II decoder
// and the demultiplexer's audio format probe.

#include <cstdint>

struct MpegAudioHeader {
  int id = 0;            // 1 MPEG-1, 0 low sampling frequency
  int mpeg25 = 0;        // 1: MPEG 2.5 (quarter sampling rates), only when asked for
  int layer = 0;         // 1-3
  int crcPresent = 0;    // protection bit 0
  int bitRateIndex = 0;
  int sampleRateIndex = 0;
  int padding = 0;
  int privateBit = 0;
  int mode = 0;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 0;
  int copyright = 0;
  int original = 0;
  int emphasis = 0;
  int channels = 0;      // 1 for mode 3, else 2
  int bitRate = 0;       // kbit/s; 0 for free format
  int sampleRate = 0;    // Hz
  int frameLength = 0;   // bytes, header included; 0 for free format
  int dataLength = 0;    // audio data bytes after the header, CRC word and Layer III side information
};

// Whether four bytes (b0 the oldest, in the top byte of word) form a frame
// header: 0xFF, four set bits, layer bits not 00, bit-rate index not 15,
// sampling-rate index not 3.
// With `mpeg25` an 11-bit sync with a clear bit 20 is MPEG 2.5 (its ID bit
// must then be 0); the decoders keep the 12-bit test.
bool IsMpegAudioHeader(std::uint32_t word, bool mpeg25 = false);

// After a failed header test: how far (1-4 bytes) the four-byte window may
// move so that a possible sync start reaches its first byte.
int MpegAudioSyncStep(std::uint32_t word);

// Decodes a word that passed IsMpegAudioHeader.
// Decodes a word that passed IsMpegAudioHeader with the same `mpeg25`.
MpegAudioHeader DecodeMpegAudioHeader(std::uint32_t word, bool mpeg25 = false);

// The table bit rate in kbit/s by ID (1 MPEG-1, 0 MPEG-2 and 2.5), layer
// (1-3) and index; 0 for free format, index 15 or an argument out of range.
int MpegAudioBitRate(int id, int layer, int index);
// The sampling rate in Hz by the two version bits of the header (3 MPEG-1,
// 2 MPEG-2, 0 MPEG 2.5) and the index; 0 for version 1 or index 3.
int MpegAudioSampleRate(int versionBits, int index);

#pragma once
// CMpegAudioEncoder: MPEG-1 audio Layer I and Layer II encoding of 16-bit
// PCM (ISO/IEC 11172-3): polyphase analysis filter bank, scale factors,
// psychoacoustic model (model 1 or 2), joint-stereo decision, greedy bit
// allocation, quantisation and the frame layout with optional CRC-16.
//
// One frame per EncodeFrame call, written through a CMpegBitWriter. Frame
// sizes follow the slot accounting: a 44.1 kHz stream alternates padded and
// unpadded frames so that the average bit rate is exact.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mpeg/audio/layer2_tables.h"
#include "mpeg/audio/mpeg_audio_header.h"

class CMpegBitWriter;
class CPsychoModel1;
class CPsychoModel2;

struct SAudioEncoderSettings {
  int layer = 2;            // 1 or 2
  int bitRateIndex = 8;     // 1..14
  int sampleRateIndex = 0;  // 0 44.1 kHz, 1 48 kHz, 2 32 kHz
  int mode = 0;             // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int errorProtection = 0;  // 1: CRC-16 after the header
  int psychoModel = 1;      // 1: model 1, other values: model 2
  int privateBit = 0, copyright = 0, original = 0, emphasis = 0;
};

class CMpegAudioEncoder {
 public:
  CMpegAudioEncoder();
  ~CMpegAudioEncoder();
  CMpegAudioEncoder(const CMpegAudioEncoder&) = delete;
  CMpegAudioEncoder& operator=(const CMpegAudioEncoder&) = delete;

  // Takes the settings and resets every history. Throws
  // std::invalid_argument for a value outside its field or a Layer II
  // mode and bit rate without an allocation table.
  void Setup(const SAudioEncoderSettings& settings);

  // Samples per channel in one frame: 384 (Layer I) or 1152 (Layer II).
  int SamplesPerFrame() const { return m_settings.layer == 1 ? 384 : 1152; }
  int Channels() const { return m_channels; }
  // 16-bit values one frame takes from interleaved input.
  int InputValues() const { return SamplesPerFrame() * m_channels; }
  int SampleRate() const { return m_sampleRate; }
  int BitRate() const { return m_bitRate; }  // kbit/s

  // Encodes one frame from InputValues() interleaved samples (left first).
  // Returns the frame's size in bytes.
  int EncodeFrame(const std::int16_t* pcm, CMpegBitWriter& writer);

  // The header of the last frame (its mode and mode extension show the
  // joint-stereo decision) and the signal-to-mask ratios it used.
  const MpegAudioHeader& LastHeader() const { return m_header; }
  const double (&LastRatios() const)[2][32] { return m_smr; }

  // The diagnostic text of the last frame ("" when nothing was noted).
  const std::string& Diagnostics() const { return m_diagnostics; }

  // Quantisation class SNR (dB) by class of the shared class list.
  static double ClassSnr(int classIndex);

 private:
  void Analyse(const std::int16_t* pcm);
  void FilterGroup(int ch, const double* input, double* out32);
  void ComputeScaleFactors();
  void SelectScaleFactors();
  int NeededBits(int bound) const;
  void Allocate();
  std::uint16_t ComputeCrc() const;
  void WriteFrame(CMpegBitWriter& writer);
  int AllocationFieldBits(int bound) const;
  int ClassOf(int sb, int allocation) const;  // Layer II class index, Layer I allocation
  int LastAllocation(int sb) const;
  double SnrOf(int sb, int allocation) const;
  int ScaleFactorCount(int ch, int sb) const;
  int BitsPerSampleTriple(int sb, int allocation) const;  // bits of 3 samples

  SAudioEncoderSettings m_settings;
  MpegAudioHeader m_header;
  const AllocTable* m_table = nullptr;
  int m_channels = 2;
  int m_limit = 32;
  int m_bound = 32;
  int m_sampleRate = 44100;
  int m_bitRate = 128;
  int m_protectionBits = 0;
  int m_wholeSlots = 0;
  double m_fraction = 0;
  double m_slotLag = 0;
  int m_bitsPerSlot = 8;
  int m_availableBits = 0;
  int m_parts = 3;  // 1 for Layer I

  // Filter bank history per channel and its write offset.
  std::array<std::array<double, 512>, 2> m_history{};
  int m_historyOffset[2] = {0, 0};

  // Per-frame work data.
  std::vector<double> m_input[2];                  // PCM per channel (Layer I: 448 with 64 kept)
  double m_subband[2][3][12][32] = {};             // [ch][part][sample][sb]
  double m_joint[3][12][32] = {};
  int m_scaleIndex[2][3][32] = {};
  int m_jointScaleIndex[3][32] = {};
  int m_selection[2][32] = {};
  int m_allocation[2][32] = {};
  double m_largest[2][32] = {};
  double m_smr[2][32] = {};
  std::string m_diagnostics;

  std::unique_ptr<CPsychoModel1> m_model1[2];
  std::unique_ptr<CPsychoModel2> m_model2[2];
};

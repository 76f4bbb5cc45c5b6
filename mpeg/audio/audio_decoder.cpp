/*
 * Forwards each call to the one decoder the constructor made for the kind; for an unknown kind
 * both pointers stay null and Decode returns 0.
 */
#include "mpeg/audio/audio_decoder.h"

#include "mpeg/audio/ac3_decoder.h"
#include "mpeg/audio/mpeg_audio_decoder.h"

CAudioDecoder::CAudioDecoder(int kind) : m_kind(kind) {
  if (kind == kAc3) {
    m_ac3 = std::make_unique<CAc3Decoder>();
  } else if (kind == kMpegAudio) {
    m_mpeg = std::make_unique<CMpegAudioDecoder>();
  }
}

// Defined here because destroying the unique_ptr members needs the complete decoder types, which
// the header just declares.
CAudioDecoder::~CAudioDecoder() = default;

int CAudioDecoder::Decode(const std::uint8_t* input, int inputBytes, std::uint8_t* output, int capacity) {
  if (capacity <= 0 || input == nullptr || inputBytes <= 0) return 0;
  if (m_ac3) return m_ac3->Decode(input, inputBytes, output, capacity);
  if (m_mpeg) return m_mpeg->Decode(input, inputBytes, output, capacity);
  return 0;
}

void CAudioDecoder::Reset() {
  if (m_ac3) m_ac3->Reset();
  if (m_mpeg) m_mpeg->Reset();
}

void CAudioDecoder::SetDynamicRangeScale(double scale) {
  if (m_ac3) m_ac3->SetDynamicRangeScale(scale);
}

/*
 * Forwards calls to the owned core and maps its results to the front object's codes; without a
 * core, input calls answer kStopped and Finish answers 0.
 */
#include "mpeg/encoder/mpeg_encoder.h"

CMpegEncoder::~CMpegEncoder() {
  if (m_core != nullptr) {
    // An exception leaving the destructor would terminate the program.
    try {
      m_core->Close();
    } catch (const std::exception&) {
      // A destructor cannot report; the stream simply ends where it stopped.
    }
  }
  m_core.reset();
}

int CMpegEncoder::Translate(int result) {
  // Tested first, since the core's -1 is nonzero and would pass for going on below, where 1
  // becomes 0 and 0 becomes 1.
  if (result == CMpegEncoderCore::kRefused) return kRefused;
  return result != 0 ? kGoingOn : kStopped;
}

int CMpegEncoder::EncodeAudio(const std::uint8_t* bytes, int size, bool coded) {
  if (m_core == nullptr) return kStopped;
  return Translate(m_core->EncodeAudio(bytes, size, coded));
}

int CMpegEncoder::AddCodedPicture(const std::uint8_t* bytes, int size) {
  if (m_core == nullptr) return kStopped;
  return Translate(m_core->AddCodedPicture(bytes, size));
}

int CMpegEncoder::SubmitFrame(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int lumaStep,
                              int chromaStep, int tag) {
  if (m_core == nullptr) return kStopped;
  return Translate(m_core->SubmitFrame(y, cb, cr, lumaStep, chromaStep, tag));
}

int CMpegEncoder::Finish(bool restart) {
  if (m_core == nullptr) return 0;
  m_core->Finish(restart);
  return 0;
}

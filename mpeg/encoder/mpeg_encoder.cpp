#include "mpeg/encoder/mpeg_encoder.h"

CMpegEncoder::~CMpegEncoder() {
  if (m_core != nullptr) {
    try {
      m_core->EndVideoSequence();
    } catch (const std::exception&) {
      // A destructor cannot report; the stream simply ends where it stopped.
    }
  }
  m_core.reset();
}

int CMpegEncoder::Finish(bool restart) {
  if (m_core == nullptr) {
    return 0;
  }
  m_core->EndVideoSequence();
  if (restart) {
    m_core->BeginVideoSequence();
  }
  return 0;
}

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
  } else {
    // The stream goes on; the next sequence starts with the next frame and
    // its first GOP is marked as following a break.
    m_core->brokenLinkPending = 1;
  }
  return 0;
}

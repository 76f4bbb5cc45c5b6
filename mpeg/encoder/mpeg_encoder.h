#pragma once
// CMpegEncoder: the front object of the MPEG encoder; it owns one
// CMpegEncoderCore and forwards to it.

#include <memory>

#include "mpeg/encoder/mpeg_encoder_core.h"

class CMpegEncoder {
 public:
  explicit CMpegEncoder(std::unique_ptr<CMpegEncoderCore> core) : m_core(std::move(core)) {}
  // Ends an open video sequence (so the stream in the ring is complete),
  // then deletes the core.
  ~CMpegEncoder();
  CMpegEncoder(const CMpegEncoder&) = delete;
  CMpegEncoder& operator=(const CMpegEncoder&) = delete;

  CMpegEncoderCore* GetCore() const { return m_core.get(); }

  // Ends the current video sequence; with restart set a new one begins at
  // once. Always 0.
  int Finish(bool restart);

 private:
  std::unique_ptr<CMpegEncoderCore> m_core;
};

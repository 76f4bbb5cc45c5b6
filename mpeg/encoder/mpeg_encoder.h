#pragma once
// CMpegEncoder: the front object of the MPEG encoder; it owns one
// CMpegEncoderCore, forwards to it and turns its results into 0 (the
// stream goes on) and 1 (the multiplexer has stopped; stop feeding).

#include <memory>

#include "mpeg/encoder/mpeg_encoder_core.h"

class CMpegEncoder {
 public:
  // Results of EncodeAudio and AddCodedPicture.
  static constexpr int kGoingOn = 0;
  static constexpr int kStopped = 1;
  // The input was not taken (full queue or list, malformed input, video
  // input before the video set-up); the stream goes on and the caller may
  // offer it again later.
  static constexpr int kRefused = 2;

  explicit CMpegEncoder(std::unique_ptr<CMpegEncoderCore> core) : m_core(std::move(core)) {}
  // Closes the core (the rest is multiplexed, the stream ends, the timing
  // report is written), then deletes it.
  ~CMpegEncoder();
  CMpegEncoder(const CMpegEncoder&) = delete;
  CMpegEncoder& operator=(const CMpegEncoder&) = delete;

  CMpegEncoderCore* GetCore() const { return m_core.get(); }

  // coded clear: one slot of 16-bit PCM; set: one coded audio frame.
  int EncodeAudio(const std::uint8_t* bytes, int size, bool coded);
  // One coded picture beginning with its picture start code.
  int AddCodedPicture(const std::uint8_t* bytes, int size);
  // One raw frame in display order (4:2:0 planes of the picture size; the
  // tag travels with the frame through the frame queue). Frames are coded as
  // soon as their references are in; kRefused, with every queued frame kept,
  // while the frame queue has no free slot.
  int SubmitFrame(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int lumaStep, int chromaStep,
                  int tag);
  // Multiplexes everything queued (raw frames still waiting are coded first); the stream goes on. With restart a new
  // video sequence begins at once; without, the next GOP is marked broken
  // link. Always 0.
  int Finish(bool restart);

 private:
  static int Translate(int result);
  std::unique_ptr<CMpegEncoderCore> m_core;
};

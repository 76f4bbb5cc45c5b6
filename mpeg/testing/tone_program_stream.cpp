/*
 * Feeds painted pictures and a computed sine tone through the MPEG encoder and a program
 * multiplexer into the caller's output. The queues come first, then the core with its video, sound
 * and multiplexer settings, then the encoder that takes the core over. Each round of the loop
 * submits one picture and the sound that goes with it.
 */
#include "mpeg/testing/tone_program_stream.h"

#include <cmath>
#include <memory>

#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/memory_mux_output.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/mux/program_multiplexer.h"

namespace corvala::testing {

namespace {

using CCollectToneStream = CMemoryMuxOutput;

}  // namespace

bool EncodeToneProgramStream(const ToneStreamSpec& spec, const PaintPicture& paint, CMuxOutput& output) {
  // One picture's time of stereo sound per slot (3840 values: 1/25 s at 48 kHz).
  const double frameRate = spec.ntsc ? 30000.0 / 1001 : 25.0;
  const double sampleRate = spec.sampleRateIndex == 0 ? 44100.0 : 48000.0;
  // Rounded to whole samples before doubling for stereo: 1764 samples and 3528 values for 44.1 kHz
  // at 25 frames, 1602 and 3204 for 48 kHz at 29.97.
  const int kSlotValues = 2 * static_cast<int>(std::lround(sampleRate / frameRate));
  CEncoderAudioQueue audio(16, kSlotValues);
  if (audio.Allocate() <= 0) return false;
  CEncoderFrameQueue queue(4, spec.width, spec.height);
  if (queue.Allocate() <= 0) return false;
  // The core gets the addresses of both queues, which are declared before the encoder and so are
  // destroyed after it.
  auto core = std::make_unique<CMpegEncoderCore>(&audio, &queue, &output);
  SVideoEncoderSettings video;
  video.horizontalSize = spec.width;
  video.verticalSize = spec.height;
  video.bitRate = spec.bitRate;
  if (spec.ntsc) {
    video.frameRateCode = 4;
    video.frameRate = frameRate;
  }
  if (spec.mpegVersion == 1) {
    video.mpegVersion = 1;
    video.maxBitRate = spec.bitRate;
    video.vbvBufferSize = 20;
    video.profileAndLevel = 0;
    video.progressiveSequence = 1;
    video.progressiveFrame = 1;
    video.aspectRatioInformation = 1;
    // MPEG-1 video has no field prediction or field DCT, so all three entries select frame coding.
    video.framePredFrameDct = {1, 1, 1};
  }
  core->SetupVideo(video);
  SAudioEncoderSettings sound;
  sound.layer = 2;
  sound.sampleRateIndex = spec.sampleRateIndex;
  sound.bitRateIndex = 10;
  core->SetupAudio(sound);
  SMuxSettings mux;
  mux.muxType = spec.muxType;
  mux.videoBitRate = spec.bitRate;
  // Has to stay the same index as the sound encoder's above.
  mux.audioBitRateIndex = 10;
  // The multiplexer refers to the core that owns it. Moving the pointer into the encoder later
  // does not move the core, so the reference stays good.
  core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, mux));

  CMpegEncoder encoder(std::move(core));
  const std::size_t pixels = static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.height);
  std::vector<std::uint8_t> y(pixels), cb(pixels / 4, 128), cr(pixels / 4, 128);
  std::vector<std::int16_t> slot(kSlotValues);
  for (int i = 0; i < spec.frames; ++i) {
    paint(i, y.data(), cb.data(), cr.data());
    // Until the encoder answers kGoingOn, Finish(false) runs and the same picture is offered
    // again, so none is dropped.
    while (encoder.SubmitFrame(y.data(), cb.data(), cr.data(), spec.width, spec.width / 2, i) !=
           CMpegEncoder::kGoingOn) {
      encoder.Finish(false);
    }
    for (int k = 0; k < kSlotValues / 2; ++k) {
      // Time counts from the start of the stream, not of the slot, so the sine runs on without a
      // jump between slots.
      const double t = (i * (kSlotValues / 2) + k) / sampleRate;
      slot[static_cast<std::size_t>(2 * k)] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * spec.toneHz * t));
      slot[static_cast<std::size_t>(2 * k + 1)] = slot[static_cast<std::size_t>(2 * k)];
    }
    encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false);
  }
  encoder.Finish(false);
  return true;
}

std::vector<std::uint8_t> EncodeToneProgramStream(const ToneStreamSpec& spec, const PaintPicture& paint) {
  CCollectToneStream output;
  if (!EncodeToneProgramStream(spec, paint, output)) return {};
  // A member is not moved on return by itself; without std::move the whole stream would be copied.
  return std::move(output.data);
}

}  // namespace corvala::testing

#pragma once
// The sound that belongs to each frame: rate / fps samples, which is not
// whole at NTSC rates (29.97 fps at 48 kHz: 1601.6). Frame n gets the
// samples from floor(n * rate / fps) to floor((n + 1) * rate / fps), so the
// sizes alternate between the rounded-down and rounded-up count and the
// sound keeps pace with the pictures; at whole ratios (25 fps at 44.1 kHz:
// 1764) every frame gets the same count.

#include <cmath>
#include <cstdint>

class CFrameChunker {
 public:
  void Setup(int rate, double framesPerSecond) {
    m_rate = rate > 0 ? rate : 44100;
    m_fps = framesPerSecond > 1.0 ? framesPerSecond : 25.0;
    m_frame = 0;
  }
  // Samples of the next frame, and on to the frame after it.
  int NextSamples() {
    const int samples = SamplesOf(m_frame);
    ++m_frame;
    return samples;
  }
  int PeekSamples() const { return SamplesOf(m_frame); }
  // The most samples a frame gets.
  int MaxSamples() const { return static_cast<int>(std::floor(m_rate / m_fps)) + 1; }
  void SetFrame(std::int64_t frame) { m_frame = frame < 0 ? 0 : frame; }
  // Samples of frame `frame`.
  int SamplesOf(std::int64_t frame) const {
    const auto at = [this](std::int64_t n) { return static_cast<std::int64_t>(std::floor(n * m_rate / m_fps + 1e-9)); };
    return static_cast<int>(at(frame + 1) - at(frame));
  }

 private:

  int m_rate = 44100;
  double m_fps = 25.0;
  std::int64_t m_frame = 0;
};

#pragma once
// A 1 kHz stereo test tone at 48 kHz and the search for it in a recording.

#include <cmath>
#include <cstdint>
#include <vector>

namespace audio_test {

// Interleaved 16-bit stereo samples [first, first + frames) of the tone;
// the left channel leads the right by a quarter period so that the
// channels differ, and no frame is all zero.
inline std::vector<std::int16_t> ToneFrames(long first, long frames) {
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(frames) * 2);
  for (long i = first; i < first + frames; ++i) {
    const double phase = 2.0 * M_PI * 1000.0 * (static_cast<double>(i) + 0.5) / 48000.0;
    out.push_back(static_cast<std::int16_t>(std::lround(9000.0 * std::sin(phase))));
    out.push_back(static_cast<std::int16_t>(std::lround(9000.0 * std::cos(phase))));
  }
  return out;
}

// The index of the first sample of a non-silent stereo frame, or -1.
inline long FirstSound(const std::vector<std::int16_t>& samples) {
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    if (samples[i] != 0 || samples[i + 1] != 0) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace audio_test

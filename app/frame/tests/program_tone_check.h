#pragma once
// What a sound server's monitor recording holds of a steady tone: the
// recording (interleaved 16-bit stereo) is cut into blocks of 100 ms, and a
// block holds the tone when it is not silence and the tone's frequency
// carries, by the Goertzel measure of its mid channel, far more power than
// every other probe frequency (the neighbouring tones of the fixture, the
// videos' 1000 Hz, octaves and a few in between).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace sitting_tone {

// The power of `hz` in samples [begin, end) of a mono signal at `rate`.
inline double GoertzelPower(const std::vector<double>& mono, std::size_t begin, std::size_t end, int rate, double hz) {
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
  double previous = 0;
  double beforePrevious = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double current = mono[i] + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

struct ToneHeard {
  // Blocks of 100 ms that hold the tone, and the longest run of them.
  int blocks = 0;
  int longestRun = 0;
  // Blocks that are not silence.
  int soundBlocks = 0;
  // Every block, and the one after the last that held the tone (0 when
  // none did).
  int allBlocks = 0;
  int afterLast = 0;
  // In the blocks that hold the tone, the smallest ratio of the tone's
  // power to the strongest other probe frequency.
  double weakestRatio = 0;
};

// `ratio`: how far the tone must stand above every other probe frequency.
inline ToneHeard HearTone(const std::vector<std::int16_t>& stereo, int rate, double hz, double ratio = 100.0) {
  ToneHeard heard;
  std::vector<double> mono(stereo.size() / 2);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 2.0;
  const std::size_t block = static_cast<std::size_t>(rate / 10);
  const double others[] = {hz * 0.5, hz * 0.75, hz * 1.25, hz * 1.5, hz * 2, hz * 3, 1000, 2000, 3000, 5000};
  int run = 0;
  for (std::size_t at = 0; at + block <= mono.size(); at += block) {
    ++heard.allBlocks;
    double energy = 0;
    for (std::size_t i = at; i < at + block; ++i) energy += mono[i] * mono[i];
    // Quieter than about -50 dB of full scale is silence.
    if (std::sqrt(energy / static_cast<double>(block)) < 100) {
      run = 0;
      continue;
    }
    ++heard.soundBlocks;
    const double tone = GoertzelPower(mono, at, at + block, rate, hz);
    double strongest = 0;
    for (const double other : others) {
      if (std::abs(other - hz) < 20) continue;
      strongest = std::max(strongest, GoertzelPower(mono, at, at + block, rate, other));
    }
    const double measured = strongest > 0 ? tone / strongest : 1e12;
    if (measured < ratio) {
      run = 0;
      continue;
    }
    heard.weakestRatio = heard.blocks == 0 ? measured : std::min(heard.weakestRatio, measured);
    ++heard.blocks;
    heard.afterLast = heard.allBlocks;
    heard.longestRun = std::max(heard.longestRun, ++run);
  }
  return heard;
}

}  // namespace sitting_tone

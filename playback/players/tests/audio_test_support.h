#pragma once
// What the file player tests share: music made by ffmpeg (a chirp, which
// never repeats, so a stretch of it is found at one place only), ffmpeg's own
// decode of a file, the search for a decode in what the sound server's
// monitor recorded, and waiting without a fixed sleep.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "components/media/tests/media_test_files.h"
#include "testing/test_support.h"

namespace players_test {

constexpr int kTestRate = 22050;

// A chirp of `seconds` at 22050 Hz (mono) with the output options.
inline std::string MakeChirp(const std::string& name, double seconds, const std::string& options) {
  return corvala::testing::MakeTestMedia(
      name, "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*(300+400*t)*t):s=22050:d=" + std::to_string(seconds) + "\" " +
                options);
}

// A steady tone of `frequency` Hz at 22050 Hz, stereo.
inline std::string MakeTone(const std::string& name, int frequency, double seconds, const std::string& options) {
  return corvala::testing::MakeTestMedia(name, "-f lavfi -i sine=frequency=" + std::to_string(frequency) +
                                                   ":sample_rate=22050:duration=" + std::to_string(seconds) +
                                                   " -ac 2 " + options);
}

// ffmpeg's decode of a file as interleaved 16-bit samples at the file's
// own rate and channels.
inline std::vector<std::int16_t> DecodeWithFfmpeg(const std::string& path) {
  const std::string raw =
      corvala::testing::MakeTestMedia(std::filesystem::path(path).filename().string() + ".s16", "-i '" + path +
                                                                                             "' -f s16le");
  if (raw.empty()) return {};
  const std::vector<std::uint8_t> bytes = corvala::testing::ReadFileBytes(raw);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

// At most this many frames of the reference may be missing right after a
// gap of silence in the monitor's recording: 50 ms at the tests' rate.
constexpr std::size_t kLostAfterGapFrames = kTestRate / 20;

// Where frames [from, to) of the reference (`channels` 1 or 2) lie in the
// stereo recording, every sample within `tolerance`, in order; -1 when
// nowhere. The frames may be parted by silence: a sound server that finds a
// stream's next data late (the player's thread or the server itself not run
// in time on a loaded machine) plays silence until it comes, and then the
// stream goes on where it was. The server then renders the silent stretch
// again with the stream's data, and what of that stretch its monitor had
// already handed to the recorder stays silence, so the recording loses the
// first frames after such a gap: never more than the gap's own silence, and
// at most kLostAfterGapFrames. Nothing else may be missing, and nothing may
// come twice or out of order. Each run after a gap starts with a stretch
// long enough that a chirp, which never repeats, places it at one point.
// When the first frames of the range were lost so, the answer is where the
// first frame found after them lies.
inline long FindInRecording(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& reference,
                            int channels, std::size_t from, std::size_t to, int tolerance) {
  const std::size_t frames = recorded.size() / 2;
  const std::size_t referenceFrames = reference.size() / static_cast<std::size_t>(channels);
  if (from >= to || to > referenceFrames) return -1;
  // Recording frame `at` against reference frame `i`.
  auto matches = [&](std::size_t at, std::size_t i) {
    for (int side = 0; side < 2; ++side) {
      const int want =
          reference[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channels == 2 ? side : 0)];
      const int got = recorded[at * 2 + static_cast<std::size_t>(side)];
      if (std::abs(want - got) > tolerance) return false;
    }
    return true;
  };
  auto silent = [&](std::size_t at) {
    return std::abs(recorded[at * 2]) <= tolerance && std::abs(recorded[at * 2 + 1]) <= tolerance;
  };
  constexpr std::size_t kAnchor = 256;
  // Whether the reference's next frames from `i` start at `at`: kAnchor of
  // them, fewer only where the reference ends, never fewer than the range
  // still wants.
  auto resumes = [&](std::size_t at, std::size_t i) {
    if (i >= referenceFrames) return false;
    std::size_t n = std::min(kAnchor, referenceFrames - i);
    if (at + n > frames) n = frames - at;
    if (n < std::min(kAnchor, to > i ? to - i : 0) || n == 0) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (!matches(at + k, i + k)) return false;
    }
    return true;
  };
  // The silent frames just before `at`.
  auto silenceBefore = [&](std::size_t at) {
    std::size_t n = 0;
    while (n < at && silent(at - 1 - n)) ++n;
    return n;
  };
  // The reference frame the recording resumes with at `at` after `silence`
  // frames of a gap, the stream having stopped before frame `i`; 0 when
  // none within what a gap may lose.
  auto resumeAfterGap = [&](std::size_t at, std::size_t i, std::size_t silence) -> std::size_t {
    const std::size_t most = std::min(silence, kLostAfterGapFrames);
    for (std::size_t lost = 1; lost <= most; ++lost) {
      if (resumes(at, i + lost)) return i + lost;
    }
    return 0;
  };
  for (std::size_t start = 0; start < frames; ++start) {
    std::size_t i = from;
    if (!resumes(start, from)) {
      // The range's first frames lost after a gap.
      if (start == 0 || !silent(start - 1) || silent(start)) continue;
      i = resumeAfterGap(start, from, silenceBefore(start));
      if (i == 0) continue;
    }
    const std::size_t first = i;
    std::size_t at = start;
    std::size_t lastGap = 0;
    while (i < to && at < frames) {
      if (matches(at, i)) {
        ++at;
        ++i;
        continue;
      }
      if (at <= lastGap) break;  // the same mismatch again: no gap of silence
      lastGap = at;
      // A gap of silence, then the stream where it stopped or a little
      // after. The gap's first frames may have passed for frames of the
      // reference that lie near silence: they are taken back.
      for (std::size_t back = 0; back < 64 && i > first && at > start && silent(at - 1); ++back) {
        --at;
        --i;
      }
      const std::size_t gapStart = at;
      while (at < frames && silent(at) && !resumes(at, i)) ++at;
      if (at >= frames) break;
      if (resumes(at, i)) continue;
      if (at == gapStart) break;  // changed sound, not a gap
      i = resumeAfterGap(at, i, at - gapStart);
      if (i == 0) break;
    }
    if (i >= to) return static_cast<long>(start);
  }
  return -1;
}

// Polls until `done` holds, at most `timeoutMs`.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The dominant frequency of a stretch of the recording's left channel, by
// counting rising zero crossings.
inline double FrequencyOf(const std::vector<std::int16_t>& recorded, std::size_t fromFrame, std::size_t frames,
                          int rate) {
  int crossings = 0;
  for (std::size_t i = fromFrame + 1; i < fromFrame + frames && 2 * i < recorded.size(); ++i) {
    if (recorded[2 * (i - 1)] < 0 && recorded[2 * i] >= 0) ++crossings;
  }
  return static_cast<double>(crossings) * rate / static_cast<double>(frames);
}

}  // namespace players_test

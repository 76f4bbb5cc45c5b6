#pragma once
// What the file player tests share: music made by ffmpeg (a chirp, which
// never repeats, so a piece of it is found at one place only), ffmpeg's own
// decode of a file, the search for a decode in what the sound server's
// monitor recorded, and waiting without a fixed sleep.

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

// Where frames [from, to) of the reference (`channels` 1 or 2) lie in the
// stereo recording, every sample within `tolerance`; -1 when nowhere.
inline long FindInRecording(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& reference,
                            int channels, std::size_t from, std::size_t to, int tolerance) {
  const std::size_t frames = recorded.size() / 2;
  const std::size_t count = to - from;
  auto matches = [&](std::size_t at, std::size_t i) {
    for (int side = 0; side < 2; ++side) {
      const int want = reference[(from + i) * static_cast<std::size_t>(channels) +
                                 static_cast<std::size_t>(channels == 2 ? side : 0)];
      const int got = recorded[(at + i) * 2 + static_cast<std::size_t>(side)];
      if (std::abs(want - got) > tolerance) return false;
    }
    return true;
  };
  for (std::size_t at = 0; at + count <= frames; ++at) {
    std::size_t i = 0;
    while (i < count && matches(at, i)) ++i;
    if (i == count) return static_cast<long>(at);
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

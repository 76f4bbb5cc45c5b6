// Decoding speed of the MPEG audio Layer II and AC-3 decoders next to
// ffmpeg's decoders (`ffmpeg -threads 1`, decoding to 16-bit PCM, AC-3 mixed
// down to two channels as ours is) on the same streams, made with ffmpeg at
// the start of the run. Prints seconds of audio decoded per second and the
// ratio our time / their time (best of three runs each; ffmpeg's time
// includes its start-up, which 120 s of audio makes small). Needs ffmpeg.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "mpeg/audio/audio_decoder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 120;
constexpr int kRuns = 3;

// The best of kRuns runs of a shell command; negative when one fails.
double TimeCommand(const std::string& command) { return corvala::bench::TimeCommand(command, kRuns); }

double TimeOurs(const std::vector<std::uint8_t>& stream, int kind, long long* bytesOut) {
  double best = 1e30;
  std::vector<std::uint8_t> out(1 << 16);
  for (int run = 0; run < kRuns; ++run) {
    CAudioDecoder decoder(kind);
    long long total = 0;
    const auto start = Clock::now();
    // Blocks of 2,048 bytes, as a demultiplexer hands over packets.
    for (std::size_t at = 0; at < stream.size(); at += 2048) {
      const int n = static_cast<int>(std::min<std::size_t>(2048, stream.size() - at));
      total += decoder.Decode(stream.data() + at, n, out.data(), static_cast<int>(out.size()));
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    *bytesOut = total;
  }
  return best;
}

}  // namespace

int main() {
  if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0) {
    std::printf("ffmpeg not found\n");
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / "corvala_audio_bench";
  fs::create_directories(folder);
  struct Case {
    const char* name;
    const char* make;    // encoder arguments
    const char* file;
    const char* decoder;  // ffmpeg decoder
    int kind;
  };
  const Case cases[] = {
      {"Layer II 48 kHz stereo 192 kbit/s", "-ac 2 -c:a mp2 -b:a 192k -f mp2", "layer2.mp2", "mp2float",
       CAudioDecoder::kMpegAudio},
      {"AC-3 48 kHz stereo 192 kbit/s", "-ac 2 -c:a ac3 -b:a 192k -f ac3", "stereo.ac3", "ac3", CAudioDecoder::kAc3},
      {"AC-3 48 kHz 5.1 448 kbit/s", "-ac 6 -c:a ac3 -b:a 448k -f ac3", "surround.ac3", "ac3", CAudioDecoder::kAc3},
  };
  std::printf("%-36s %12s %12s %8s\n", "stream", "ours (x RT)", "ffmpeg (x RT)", "ratio");
  for (const Case& c : cases) {
    const fs::path file = folder / c.file;
    const std::string make = "ffmpeg -v error -nostdin -y -f lavfi -i \"aevalsrc=exprs=0.3*sin(2*PI*440*t)+0.1*sin(2*PI*(100+2000*t)*t)|0.3*sin(2*PI*660*t)+0.05*random(1):s=48000:d=" +
                             std::to_string(kSeconds) + "\" " + c.make + " '" + file.string() + "'";
    if (std::system(make.c_str()) != 0) {
      std::printf("%-36s could not be made\n", c.name);
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long long bytes = 0;
    const double ours = TimeOurs(stream, c.kind, &bytes);
    const double theirs = TimeCommand(std::string("ffmpeg -v error -nostdin -threads 1 -c:a ") + c.decoder + " -i '" +
                                      file.string() + "' -ac 2 -f s16le -y /dev/null");
    std::printf("%-36s %12.1f %12.1f %8.2f   (%lld bytes of PCM)\n", c.name, kSeconds / ours, kSeconds / theirs,
                ours / theirs, bytes);
  }
  fs::remove_all(folder);
  return 0;
}
